/*
 * Checks the small support helpers: the exception's message, decimal formatting, the base and
 * range rules of the two unsigned parsers, and prefix, suffix, padding and splitting of strings.
 * Both parsers are driven through one table runner, which either compares the parsed value or the
 * exact message thrown.
 */
#include "support/errors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using checker::CheckerException;

namespace {

// The message, non-ASCII bytes included, must be intact both when caught through std::exception
// and after copying the derived object.
TEST(CheckerException, WhatSurvivesCatchAsBaseAndCopy) {
    const std::string message = "Cannot open file: [x], with mode: [r], error: [ünïcode]";
    try {
        throw CheckerException(message);
    } catch (const std::exception& caught) {
        EXPECT_EQ(caught.what(), message);
        const CheckerException copy(dynamic_cast<const CheckerException&>(caught));
        EXPECT_EQ(copy.what(), message);
    }
}

// Plain digits only: no thousands separators, bools as 1 and 0, and negatives with a leading
// minus.
TEST(ToString, DecimalWithoutGroupingOrWords) {
    EXPECT_EQ(checker::to_string(0u), "0");
    EXPECT_EQ(checker::to_string(std::numeric_limits<std::uint64_t>::max()),
              "18446744073709551615");
    EXPECT_EQ(checker::to_string(-5), "-5");
    EXPECT_EQ(checker::to_string(true), "1");
    EXPECT_EQ(checker::to_string(false), "0");
}

// Each row: input, expected value, or the message thrown.
struct ParseCase {
    std::string input;
    std::optional<std::uint64_t> value;
    std::string message;
};

// A row with a value must parse to it. A row without one must throw CheckerException with exactly
// that message, and returning normally counts as a failure. Any other exception type is not caught
// here and fails the test.
void check_parse(const std::vector<ParseCase>& cases,
                 const std::function<std::uint64_t(const std::string&)>& parse) {
    for (const auto& row : cases) {
        SCOPED_TRACE("input: [" + row.input + "]");
        if (row.value) {
            EXPECT_EQ(parse(row.input), *row.value);
            continue;
        }
        try {
            parse(row.input);
            ADD_FAILURE() << "no exception";
        } catch (const CheckerException& e) {
            EXPECT_EQ(e.what(), row.message);
        }
    }
}

// Empty text parses to 0, and leading spaces are allowed but trailing ones are not. The base
// follows the prefix: 0x or 0X means hex and a leading 0 means octal, so 08 is rejected.
// 4294967295, which is 2^32 - 1, is the largest value accepted. 4294967296 and -1 give the
// overflow message, while 9223372036854775808, beyond the signed 64-bit range, gives the parse
// message instead.
TEST(ParseUint32, FollowsAutomaticBaseAndRangeRules) {
    const std::string bad = "Cannot parse uint32_t from string: [";
    const std::string overflow = "Value overflow for uint32_t from string: [";
    check_parse(
        {
            {"", 0, ""},
            {" 7", 7, ""},
            {"7 ", std::nullopt, bad + "7 ]"},
            {"abc", std::nullopt, bad + "abc]"},
            {"0x1F", 31, ""},
            {"0X1f", 31, ""},
            {"010", 8, ""},
            {"08", std::nullopt, bad + "08]"},
            {"+5", 5, ""},
            {"-0", 0, ""},
            {"-1", std::nullopt, overflow + "-1]"},
            {"4294967295", 4294967295u, ""},
            {"4294967296", std::nullopt, overflow + "4294967296]"},
            {"9223372036854775808", std::nullopt, bad + "9223372036854775808]"},
        },
        [](const std::string& text) { return checker::parse_uint32(text); });
}

// Only values up to 9223372036854775807 (2^63 - 1) are accepted; one more is a parse error, and a
// negative value has its own message. 10821203004 shows that values above the 32-bit range pass.
TEST(ParseUint64, AcceptsTheSignedRangeOnly) {
    const std::string bad = "Cannot parse uint64_t from string: [";
    check_parse(
        {
            {"", 0, ""},
            {"9223372036854775807", 9223372036854775807u, ""},
            {"9223372036854775808", std::nullopt, bad + "9223372036854775808]"},
            {"-1", std::nullopt, "Invalid negative value for uint64_t from string: [-1]"},
            {"10821203004", 10821203004u, ""},
            {"1x", std::nullopt, bad + "1x]"},
        },
        [](const std::string& text) { return checker::parse_uint64(text); });
}

// An empty prefix matches anything, a needle longer than the text never matches, and the
// comparison is case-sensitive.
TEST(StringHelpers, PrefixAndSuffix) {
    EXPECT_TRUE(checker::starts_with("java-1.8", "java-"));
    EXPECT_TRUE(checker::starts_with("abc", ""));
    EXPECT_FALSE(checker::starts_with("ja", "java-"));
    EXPECT_TRUE(checker::ends_with(".zip", ".zip"));
    EXPECT_FALSE(checker::ends_with("zip", ".zip"));
    EXPECT_FALSE(checker::ends_with("a.ZIP", ".zip"));
}

// The returned reference is the argument itself; text already at or past the width is left as it
// is and never cut.
TEST(StringHelpers, PadLeftChangesInPlace) {
    std::string seven = "7";
    EXPECT_EQ(&checker::pad_left(seven, 3, '0'), &seven);
    EXPECT_EQ(seven, "007");
    std::string wide = "1234";
    EXPECT_EQ(checker::pad_left(wide, 3, '0'), "1234");
}

// Runs of delimiters, and delimiters at either end, yield no empty pieces, so text made only of
// delimiters gives an empty list.
TEST(StringHelpers, SplitDropsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    const std::vector<std::pair<std::string, Pieces>> cases = {
        {"1.8.0", {"1", "8", "0"}}, {"...", {}},
        {"abc", {"abc"}},           {"", {}},
        {".a..b.", {"a", "b"}},     {"1..8.0", {"1", "8", "0"}},
    };
    for (const auto& [text, pieces] : cases) {
        EXPECT_EQ(checker::split(text, '.'), pieces) << "text: [" << text << "]";
    }
}

// With a string argument, each character of it is a delimiter on its own, rather than the string
// as a whole.
TEST(StringHelpers, SplitOnAnyOfSeveralDelimiters) {
    using Pieces = std::vector<std::string>;
    const std::vector<std::pair<std::string, Pieces>> cases = {
        {"a;b c", {"a", "b", "c"}},
        {"; ;", {}},
        {";a,, b;", {"a", "b"}},
        {"abc", {"abc"}},
    };
    for (const auto& [text, pieces] : cases) {
        EXPECT_EQ(checker::split(text, std::string("; ,")), pieces) << "text: [" << text << "]";
    }
}

} // namespace

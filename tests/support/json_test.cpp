/*
 * Exercises the JSON helpers built on jansson's json_t. Typed getters fall back to a default on a
 * wrong type, an out-of-range value or a missing key. Setters replace values in place and throw
 * messages that quote the field and the value. load_json_file enforces a byte limit and passes the
 * parsed value through an optional load hook before checking that the top level is an object.
 * dump_json_file writes a fixed indented layout. JsonFileTest gives each test a fresh TempDir with
 * a doc.json path, and load_error writes content there and returns the message thrown by loading
 * it.
 */
#include "support/json.hpp"

#include "json_text.hpp"
#include "support/errors.hpp"
#include "test_environment.hpp"
#include "test_platform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using checker::JsonPtr;
using test::system_error_text;
using test::thrown_message;

namespace {

TEST(JsonGetters, TakeOnlyTheirOwnTypeAndRange) {
    const JsonPtr doc = test::parse_json(R"({"s": "text", "i": 7, "neg": -1, "max32": 4294967295,
        "top32": 4294967294, "real": 1.5, "t": true, "f": false, "one": 1, "strtrue": "true",
        "big": 9223372036854775807})");
    EXPECT_EQ(checker::get_json_string(doc, "s", "d"), "text");
    // An integer is not turned into text; a member of the wrong type gives the default.
    EXPECT_EQ(checker::get_json_string(doc, "i", "d"), "d");
    EXPECT_EQ(checker::get_json_string(doc, "missing", "d"), "d");

    // max32 (4294967295) is refused and gives the default, while top32, one below it, is returned,
    // so the accepted uint32 range stops short of the type's maximum.
    const std::pair<const char*, std::uint32_t> u32[] = {
        {"i", 7}, {"neg", 99}, {"max32", 99}, {"top32", 4294967294u}, {"real", 99}, {"s", 99}};
    for (const auto& [key, expected] : u32) {
        EXPECT_EQ(checker::get_json_uint32(doc, key, 99), expected) << key;
    }
    EXPECT_EQ(checker::get_json_uint64(doc, "big", 5), 9223372036854775807u);
    // Negative and real numbers fall back to the default for uint64 as well, while big, the
    // largest signed 64-bit value, is returned.
    EXPECT_EQ(checker::get_json_uint64(doc, "neg", 5), 5u);
    EXPECT_EQ(checker::get_json_uint64(doc, "real", 5), 5u);

    // Only JSON true and false count: 1 and "true" give the default, as the later call with a
    // default of true confirms.
    const std::pair<const char*, bool> bools[] = {
        {"t", true}, {"f", false}, {"one", false}, {"strtrue", false}, {"missing", false}};
    for (const auto& [key, expected] : bools) {
        EXPECT_EQ(checker::get_json_bool(doc, key, false), expected) << key;
    }
    EXPECT_TRUE(checker::get_json_bool(doc, "one", true));
}

TEST(JsonGetters, NonObjectDocumentGivesDefaults) {
    const JsonPtr array = test::parse_json("[1, 2]");
    // A lookup in an array and a lookup through a null JsonPtr both return the default without
    // throwing.
    EXPECT_EQ(checker::get_json_string(array, "0", "d"), "d");
    EXPECT_EQ(checker::get_json_uint32(JsonPtr(), "k", 3), 3u);
}

TEST(JsonSetters, StringReplacesAndRefusesInvalidUtf8) {
    const JsonPtr doc = checker::create_json_object();
    checker::set_json_string(doc, "k", "first");
    checker::set_json_string(doc, "k", "second");
    EXPECT_EQ(checker::get_json_string(doc, "k", ""), "second");
    // Setting an existing key replaces its value instead of adding a second member.
    EXPECT_EQ(json_object_size(doc.get()), 1u);

    // \xFF can never occur in valid UTF-8, so creating the string fails; the message quotes the
    // raw bytes and the earlier value stays in place.
    EXPECT_EQ(thrown_message([&] { checker::set_json_string(doc, "k", "bad\xFF"); }),
              "Cannot create JSON string, field: [k], value: [bad\xFF]");
    EXPECT_EQ(checker::get_json_string(doc, "k", ""), "second");
}

TEST(JsonSetters, StoringIntoNonObjectFails) {
    const JsonPtr array = test::parse_json("[]");
    EXPECT_EQ(thrown_message([&] { checker::set_json_string(array, "k", "v"); }),
              "Cannot set JSON string, field: [k], value: [v]");
    // The integer message prints the value as unsigned, here the largest 64-bit unsigned value.
    EXPECT_EQ(thrown_message([&] { checker::set_json_integer(array, "n", 18446744073709551615u); }),
              "Cannot set JSON integer, field: [n], value: [18446744073709551615]");
}

TEST(JsonSetters, IntegerKeepsTheBits) {
    const JsonPtr doc = checker::create_json_object();
    checker::set_json_integer(doc, "n", 18446744073709551615u);
    // The 64-bit unsigned value is stored bit for bit in the signed JSON integer, so the largest
    // unsigned value reads back as -1.
    EXPECT_EQ(json_integer_value(json_object_get(doc.get(), "n")), -1);
}

class JsonFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("doc.json");

    // limit is the number of bytes the load may read; the default of 32768 is far above any
    // content these tests write.
    std::string load_error(const std::string& content, std::uint32_t limit = 32768) {
        test::write_file(path, content);
        return thrown_message([&] { checker::load_json_file(path, limit); });
    }
};

TEST_F(JsonFileTest, LoadsUpToTheLimitAndNotAByteMore) {
    const std::string doc = R"({"key": "value"})";
    test::write_file(path, doc);
    EXPECT_EQ(checker::get_json_string(
                  checker::load_json_file(path, static_cast<std::uint32_t>(doc.size())), "key", ""),
              "value");
    // The 16-byte text with a limit of 15 makes the read callback report the overrun. The parser
    // then reports an error at position 0, and the callback's message is nested inside the parse
    // error.
    EXPECT_EQ(load_error(doc, static_cast<std::uint32_t>(doc.size() - 1)),
              "Error parsing JSON: text: [unexpected token near end of file] line: [1] column: [0] "
              "position: [0], callback error: [Read limit exceeded: [" +
                  std::to_string(doc.size() - 1) + "], filepath: [" + path + "]]");
}

TEST_F(JsonFileTest, ParseFailuresQuotePosition) {
    const std::string empty = load_error("");
    EXPECT_EQ(empty.rfind("Error parsing JSON: text: [", 0), 0u) << empty;
    // An empty file is a parse error at position 0 with an empty callback error, because the read
    // limit was never reached.
    EXPECT_NE(empty.find("] line: [1] column: [0] position: [0], callback error: []"),
              std::string::npos)
        << empty;
    // A repeated key is rejected instead of the last value winning.
    EXPECT_NE(load_error(R"({"a": 1, "a": 2})").find("duplicate object key"), std::string::npos);
}

TEST_F(JsonFileTest, StopsAfterTheFirstValue) {
    test::write_file(path, R"({"a": 1} trailing garbage {)");
    // Text after the first complete value is ignored, so the trailing garbage does not fail the
    // load.
    EXPECT_EQ(checker::get_json_uint32(checker::load_json_file(path, 100), "a", 0), 1u);
}

TEST_F(JsonFileTest, TopLevelMustBeAnObject) {
    // Arrays and null parse without error but are refused afterwards, because the top level must
    // be an object.
    EXPECT_EQ(load_error("[1]"), "Invalid 'non-object' JSON specified");
    EXPECT_EQ(load_error("null"), "Invalid 'non-object' JSON specified");
    test::ScopedLoadHook hook([](JsonPtr) { return JsonPtr(); });
    // A hook that returns an empty pointer gives a separate 'null' message, so the hook runs after
    // parsing and before the object check.
    EXPECT_EQ(load_error("{}"), "Invalid 'null' JSON specified");
}

TEST_F(JsonFileTest, HookSeesEveryLoadedValue) {
    test::ScopedLoadHook hook([](JsonPtr value) {
        // Turning the array into an empty object lets an otherwise refused top level through, as
        // the size of 0 shows.
        return json_is_array(value.get()) ? checker::create_json_object() : std::move(value);
    });
    test::write_file(path, "[1, 2, 3]");
    EXPECT_EQ(json_object_size(checker::load_json_file(path, 100).get()), 0u);
}

TEST_F(JsonFileTest, MissingFileQuotesOpenFailure) {
    // Only the prefix is compared, because the system error text after it is not fixed.
    EXPECT_EQ(thrown_message([&] {
                  checker::load_json_file(dir.file("none"), 10);
              }).rfind("Cannot open file: [" + dir.file("none") + "], with mode: [r], error: [", 0),
              0u);
}

TEST_F(JsonFileTest, DumpUsesTheFixedLayout) {
    const JsonPtr doc = checker::create_json_object();
    // Non-ASCII letters and '/' are written unchanged; only the quote, backslash and newline are
    // escaped.
    checker::set_json_string(doc, "zeta", "ünï/code \"quoted\" back\\slash\nline");
    // Members are written in insertion order, so zeta comes before alpha.
    checker::set_json_integer(doc, "alpha", 10821203004u);
    checker::dump_json_file(doc, path);
    EXPECT_EQ(test::read_file(path),
              test::platform::as_text_file(
                  "{\n"
                  "    \"zeta\": \"ünï/code \\\"quoted\\\" back\\\\slash\\nline\",\n"
                  "    \"alpha\": 10821203004\n"
                  "}"));
    // An empty object is written as {} with no line breaks, and no temporary file is left beside
    // doc.json.
    checker::dump_json_file(checker::create_json_object(), path);
    EXPECT_EQ(test::read_file(path), "{}");
    EXPECT_EQ(test::list_directory(dir.path()), "doc.json");
}

TEST_F(JsonFileTest, DumpOverDirectoryFailsLikeAnOpen) {
    const std::string target = dir.file("version.json");
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(target)));
    // A directory in the target's place fails with the platform's code for replacing a directory,
    // and the directory itself stays.
    EXPECT_EQ(
        thrown_message([&] { checker::dump_json_file(checker::create_json_object(), target); }),
        "Cannot open file: [" + target + "], with mode: [w], error: [" +
            system_error_text(test::platform::replace_directory_code()) + "]");
    EXPECT_EQ(test::list_directory(dir.path()), "version.json");
}

TEST_F(JsonFileTest, DumpIntoMissingDirectoryNamesTheTarget) {
    const std::string target = dir.file("absent/version.json");
    // With a missing parent, the message names the final target path.
    EXPECT_EQ(
        thrown_message([&] { checker::dump_json_file(checker::create_json_object(), target); }),
        "Cannot open file: [" + target + "], with mode: [w], error: [" +
            system_error_text(test::platform::path_not_found_code()) + "]");
}

} // namespace

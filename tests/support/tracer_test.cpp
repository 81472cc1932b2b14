/*
 * Tests checker::Tracer, which records each message as a string member of its JSON document under
 * a numbered key, but only while enabled. members reads the document back in insertion order, and
 * counter_of extracts the number at the end of each key. Together they let the tests check the
 * numbering, the replacement of invalid UTF-8 with U+FFFD, and the escaping used when the document
 * is dumped.
 */
#include "support/tracer.hpp"

#include "support/errors.hpp"
#include "test_environment.hpp"
#include "test_platform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> members(const checker::Tracer& tracer) {
    std::vector<std::pair<std::string, std::string>> result;
    const char* key = nullptr;
    json_t* value = nullptr;
    json_object_foreach(tracer.document().get(), key, value) {
        // The length is passed explicitly so that embedded NUL bytes survive the copy.
        result.emplace_back(key, std::string(json_string_value(value), json_string_length(value)));
    }
    return result;
}

std::string counter_of(const std::string& key) {
    // The counter is everything after the last '_'; a key ending in _11 gives "11".
    return key.substr(key.rfind('_') + 1);
}

TEST(Tracer, DisabledRecordsNothing) {
    checker::Tracer tracer(false);
    tracer.trace("ignored");
    // Invalid UTF-8 causes no failure while tracing is disabled, because the text is not examined.
    tracer.trace("bad \xFF is never looked at");
    EXPECT_TRUE(members(tracer).empty());
    tracer.set_enabled(true);
    tracer.trace("first");
    ASSERT_EQ(members(tracer).size(), 1u);
    // The first enabled call gets counter 1, which shows that disabled calls did not advance it.
    EXPECT_EQ(counter_of(members(tracer)[0].first), "1") << "disabled calls do not count";
}

TEST(Tracer, KeysCountUpInRecordingOrder) {
    checker::Tracer tracer(true);
    for (int i = 1; i <= 11; ++i) {
        tracer.trace("message " + std::to_string(i));
    }
    const auto recorded = members(tracer);
    ASSERT_EQ(recorded.size(), 11u);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(counter_of(recorded[i].first), std::to_string(i + 1));
        EXPECT_EQ(recorded[i].second, "message " + std::to_string(i + 1));
        // Keys are a fixed 20-character prefix plus the counter without zero padding, so counter
        // 11 gives a 22-character key.
        EXPECT_EQ(recorded[i].first.size(), 20 + std::to_string(i + 1).size());
    }
}

TEST(Tracer, IllFormedTextIsRecordedWithReplacements) {
    // U+FFFD, the replacement character, encoded in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain [text]\n", "plain [text]\n"},
        {"f\xC3\xBCr", "f\xC3\xBCr"},
        // The halves of a character split between two chunks.
        {"Tavrik 8 f\xC3", "Tavrik 8 f" + replacement},
        {"\xBCr Windows", replacement + "r Windows"},
        // Latin-1 text.
        {"caf\xE9 cr\xE8me", "caf" + replacement + " cr" + replacement + "me"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    // Each case, including the empty text, gets its own numbered member.
    checker::Tracer tracer(true);
    for (const auto& [text, expected] : cases) {
        tracer.trace(text);
    }
    const auto recorded = members(tracer);
    ASSERT_EQ(recorded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(counter_of(recorded[i].first), std::to_string(i + 1));
        EXPECT_EQ(recorded[i].second, cases[i].second);
    }
}

TEST(Tracer, WrittenTraceEscapesOnlyWhatJsonRequires) {
    test::TempDir dir;
    checker::Tracer tracer(true);
    tracer.trace("EVENT_PID 42");
    // In the written file only the backslash, quote and newline are escaped; '/' and non-ASCII
    // letters stay as they are.
    tracer.trace("path: [C:\\x/y] \"q\"\nnext ünï");
    checker::dump_json_file(tracer.document(), dir.file("trace.json"));
    const auto recorded = members(tracer);
    EXPECT_EQ(test::read_file(dir.file("trace.json")),
              test::platform::as_text_file("{\n    \"" + recorded[0].first +
                                           "\": \"EVENT_PID 42\",\n    \"" + recorded[1].first +
                                           "\": \"path: [C:\\\\x/y] \\\"q\\\"\\nnext ünï\"\n}"));
}

} // namespace

/*
 * Tests decide_update, which reads the shipped version number from the string table, loads
 * version.json from the data directory and answers go only when the stored number is the greater.
 * Each value it reads is traced twice, once as a sentence and once as an EVENT_ line. read_lines
 * rebuilds that full sequence for any descriptor so the tests can compare whole traces. The cases
 * vary the stored number, whether the shipped string is there and what the file contains. On
 * systems other than Windows, a data directory whose name is not UTF-8 is also tried.
 */
#include "notifier/update_decision.hpp"

#include "fake_platform.hpp"
#include "notifier/notifier_state.hpp"
#include "notifier/string_ids.hpp"
#include "support/encoding.hpp"
#include "support/errors.hpp"
#include "support/json.hpp"
#include "support/version_descriptor.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using checker::to_string;

struct Decision {
    bool go;
    std::vector<std::string> trace;
};

// Uses a fresh Notifier with tracing on and returns both the answer and the traced lines.
Decision decide(test::FakePlatform& platform) {
    notifier::Notifier notifier(platform);
    notifier.tracer.set_enabled(true);
    const bool go = notifier::decide_update(notifier);
    return {go, test::trace_lines(notifier.tracer)};
}

// Every line the decision traces when version.json has been read, in order.
std::vector<std::string> read_lines(const test::DataHome& home, const std::string& shipped,
                                    const checker::VersionDescriptor& version) {
    // The order here is fixed: shipped number, path, load, the three texts, the number and then
    // the icon path. The icon is expected next to the test executable.
    const std::string path = home.version_path();
    const std::string number = to_string(version.version_number);
    const std::string icon = test::executable_dir() + "icon.bmp";
    return {
        "shipped version extracted, version_number: [" + shipped + "]",
        "EVENT_SHIPPEDVERSION " + shipped,
        "loading version from file, path: [" + path + "]",
        "EVENT_LOCALPATH " + path,
        "version loaded successfully",
        "version contents, balloon_text: [" + version.ui_balloon_text + "]",
        "EVENT_CONTENTBALLOON " + version.ui_balloon_text,
        "version contents, update_header: [" + version.ui_update_header + "]",
        "EVENT_CONTENTUPDATEHEADER " + version.ui_update_header,
        "version contents, update_text: [" + version.ui_update_text + "]",
        "EVENT_CONTENTUPDATETEXT " + version.ui_update_text,
        "version contents, version_number: [" + number + "]",
        "EVENT_CONTENTVERSION " + number,
        "balloon icon resolved, path: [" + icon + "]",
    };
}

// Uses a text mixing one-unit and two-unit characters, so the check shows that balloon_text holds
// UTF-16 units.
TEST(UpdateDecision, NewerVersionGivesGoAndFillsTheDisplayTexts) {
    test::DataHome home;
    checker::VersionDescriptor version = test::newer_version();
    // U+00FC and U+1D11E: two bytes and four bytes in UTF-8, one unit and two units in UTF-16.
    version.ui_balloon_text = "Tavrik \xC3\xBC \xF0\x9D\x84\x9E";
    home.write_version(version);
    test::FakePlatform platform;
    notifier::Notifier notifier(platform);
    notifier.tracer.set_enabled(true);

    EXPECT_TRUE(notifier::decide_update(notifier));

    // The FakePlatform's shipped string is taken to be 10821203004 here, as in the cases below.
    EXPECT_EQ(test::trace_lines(notifier.tracer), read_lines(home, "10821203004", version));
    // The count is 11 units: "Tavrik " gives 7, U+00FC gives 1, the space gives 1 and U+1D11E
    // gives 2.
    EXPECT_EQ(notifier.balloon_text.size(), 11u);
    EXPECT_EQ(checker::narrow(notifier.balloon_text), version.ui_balloon_text);
    EXPECT_EQ(checker::narrow(notifier.update_header), version.ui_update_header);
    EXPECT_EQ(checker::narrow(notifier.update_text), version.ui_update_text);
    EXPECT_EQ(checker::narrow(notifier.balloon_icon_path), test::executable_dir() + "icon.bmp");
}

// Cases whose version.json has been read: the number decides, a bad shipped number fails last.
TEST(UpdateDecision, ComparesTheStoredNumberWithTheShippedOne) {
    struct Case {
        const char* name;
        std::uint64_t stored;
        std::optional<std::string> shipped; // nullopt: the shipped version's string is missing
        bool go;
        std::string error; // the last line when it is an error
    };
    // Go needs the stored number to be strictly above the shipped one, so 10821203005 against
    // 10821203004 gives go and an equal number does not. A stored 0 gives nogo with no error line.
    const Case cases[] = {
        {"one above", 10821203005, "10821203004", true, ""},
        {"equal", 10821203004, "10821203004", false, ""},
        {"older", 10821203003, "10821203004", false, ""},
        {"no number", 0, "10821203004", false, ""},
        {"shipped number not a number", 10821203005, "abc", false,
         "ERROR: Cannot parse uint64_t from string: [abc]"},
        {"shipped number missing", 10821203005, std::nullopt, false,
         "ERROR: Cannot parse uint64_t from string: [ERROR_LOAD_RESOURCE]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DataHome home;
        checker::VersionDescriptor version = test::newer_version();
        version.version_number = c.stored;
        home.write_version(version);
        test::FakePlatform platform;
        if (c.shipped) {
            platform.strings[notifier::kStringShippedVersion] = *c.shipped;
        } else {
            platform.strings.erase(notifier::kStringShippedVersion);
        }

        const Decision decision = decide(platform);

        std::vector<std::string> expected;
        // With the string missing, the load error is traced first. After that, the text
        // ERROR_LOAD_RESOURCE is traced where the shipped number goes, and it later fails to
        // parse.
        if (!c.shipped) {
            expected.push_back("error loading resource, uid: [146]");
        }
        const auto read = read_lines(home, c.shipped.value_or("ERROR_LOAD_RESOURCE"), version);
        expected.insert(expected.end(), read.begin(), read.end());
        // A parse failure comes after all the read lines, so the file is still read and traced
        // before the decision fails.
        if (!c.error.empty()) {
            expected.push_back(c.error);
        }
        EXPECT_EQ(decision.go, c.go);
        EXPECT_EQ(decision.trace, expected);
    }
}

// "{}" loads as a default descriptor with empty texts and number 0. That gives nogo with the full
// read trace and no error.
TEST(UpdateDecision, EmptyObjectReadsAsNoVersionWithoutError) {
    test::DataHome home;
    home.write_version_text("{}");
    test::FakePlatform platform;

    const Decision decision = decide(platform);

    EXPECT_FALSE(decision.go);
    EXPECT_EQ(decision.trace, read_lines(home, "10821203004", checker::VersionDescriptor{}));
}

// Files that cannot be read end the decision after the path lines with one error line.
TEST(UpdateDecision, UnreadableVersionFileGivesNogoWithOneErrorLine) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // nullopt: no file
        std::string error_start;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "ERROR: Cannot open file: ["},
        {"array", "[1, 2]", "ERROR: Invalid 'non-object' JSON specified"},
        {"null", "null", "ERROR: Invalid 'non-object' JSON specified"},
        {"not JSON", "version", "ERROR: Error parsing JSON: "},
        {"over the read limit", "{\"ui_update_text\": \"" + std::string(40000, 'x') + "\"}",
         "ERROR: Error parsing JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DataHome home;
        if (c.content) {
            home.write_version_text(*c.content);
        }
        test::FakePlatform platform;

        const Decision decision = decide(platform);

        EXPECT_FALSE(decision.go);
        // Five lines are expected: the two shipped-number lines, the two path lines and the error.
        // rfind with position 0 checks only that the error line starts with the expected prefix.
        ASSERT_EQ(decision.trace.size(), 5u);
        EXPECT_EQ(decision.trace[3], "EVENT_LOCALPATH " + home.version_path());
        EXPECT_EQ(decision.trace[4].rfind(c.error_start, 0), 0u) << decision.trace[4];
    }
}

#ifndef _WIN32
// The trace never decides the run: a data directory whose name is not UTF-8 (Linux takes any
// bytes) is traced with U+FFFD in its place, and the decision is the one an untraced run makes.
TEST(UpdateDecision, ADataDirectoryThatIsNotUtf8IsTracedAndDecidedOn) {
    // The data directory is set through XDG_DATA_HOME, and the file is written below it at
    // vendor/application/update/version.json.
    test::TempDir dir;
    test::FakePlatform platform;
    const std::string below_home = "/" + platform.strings[notifier::kStringVendor] + "/" +
                                   platform.strings[notifier::kStringApplication] +
                                   "/update/version.json";
    // The raw byte 0xE9 on its own is not valid UTF-8.
    const std::string data_home = dir.path() + "/caf\xE9";
    std::filesystem::create_directories(
        std::filesystem::path(data_home + below_home).parent_path());
    checker::dump_json_file(checker::version_descriptor_to_json(test::newer_version()),
                            data_home + below_home);
    const test::ScopedEnv data_home_variable("XDG_DATA_HOME", data_home);

    const Decision decision = decide(platform);

    EXPECT_TRUE(decision.go);
    // The trace shows EF BF BD, the UTF-8 form of U+FFFD, in place of the bad byte, while the file
    // itself is still found and gives go.
    const std::string traced = dir.path() + "/caf\xEF\xBF\xBD" + below_home;
    ASSERT_GE(decision.trace.size(), 4u);
    // With the shipped string present, the path lines come right after the two shipped-number
    // lines, at positions 2 and 3.
    EXPECT_EQ(decision.trace[2], "loading version from file, path: [" + traced + "]");
    EXPECT_EQ(decision.trace[3], "EVENT_LOCALPATH " + traced);
}
#endif

} // namespace

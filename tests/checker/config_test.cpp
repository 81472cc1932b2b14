#include "checker/config.hpp"

#include "config_keys.hpp"
#include "file_keys.hpp"
#include "json_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace checker {
namespace {

const std::string kExecutableDir = "/opt/update checker/bin/";

CheckerConfig load(const std::string& text) {
    return load_checker_config(test::parse_json(text), kExecutableDir);
}

TEST(LoadCheckerConfig, AnEmptyObjectGivesEveryDefault) {
    const CheckerConfig c = load("{}");
    for (const test::TextKey& key : test::kConfigTextKeys) {
        EXPECT_EQ(c.*key.member, key.default_value) << key.name;
    }
    for (const test::NumberKey& key : test::kConfigNumberKeys) {
        EXPECT_EQ(c.*key.member, key.default_value) << key.name;
    }
    for (const test::FlagKey& key : test::kConfigFlagKeys) {
        EXPECT_EQ(c.*key.member, key.default_value) << key.name;
    }
}

// Each key lands in its own member and in no other: a misspelt key would silently keep the
// default, a key read into the wrong member would change a neighbour.
TEST(LoadCheckerConfig, ReadsEachKeyIntoItsMemberAlone) {
    struct Case {
        std::string member;
        std::function<bool(const CheckerConfig&)> holds_other_value;
    };
    std::vector<Case> cases;
    for (const test::TextKey& key : test::kConfigTextKeys) {
        cases.push_back(
            {"\"" + std::string(key.name) + "\": \"" + key.other_value + "\"",
             [&key](const CheckerConfig& c) { return c.*key.member == key.other_value; }});
    }
    for (const test::NumberKey& key : test::kConfigNumberKeys) {
        cases.push_back(
            {"\"" + std::string(key.name) + "\": " + std::to_string(key.other_value),
             [&key](const CheckerConfig& c) { return c.*key.member == key.other_value; }});
    }
    for (const test::FlagKey& key : test::kConfigFlagKeys) {
        cases.push_back(
            {"\"" + std::string(key.name) + "\": " + (key.default_value ? "false" : "true"),
             [&key](const CheckerConfig& c) { return c.*key.member != key.default_value; }});
    }
    const std::size_t count = cases.size();
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].member);
        const CheckerConfig c = load("{" + cases[i].member + "}");
        for (std::size_t j = 0; j < count; ++j) {
            EXPECT_EQ(cases[j].holds_other_value(c), i == j) << cases[j].member;
        }
    }
}

TEST(LoadCheckerConfig, ValuesOfTheWrongKindGiveTheDefault) {
    const std::vector<std::pair<std::string, std::uint32_t>> redirects = {
        {"-1", 32},
        {"\"5\"", 32},
        {"10.0", 32},
        {"null", 32},
        {"4294967295", 32},
        {"0", 0},
        {"4294967294", 4294967294u},
    };
    for (const auto& [value, expected] : redirects) {
        SCOPED_TRACE(value);
        EXPECT_EQ(load(R"({"curl_maxredirs": )" + value + "}").curl_maxredirs, expected);
    }
    EXPECT_EQ(load(R"({"curl_max_connects": 4294967295})").curl_max_connects, 1u);
    EXPECT_FALSE(load(R"({"system_trace_enable": 1})").system_trace_enable);
    EXPECT_FALSE(load(R"({"system_trace_enable": "true"})").system_trace_enable);
    EXPECT_TRUE(load(R"({"curl_force_http_10": 0})").curl_force_http_10);
    EXPECT_EQ(load(R"({"vendor_name": 5})").vendor_name, "fennory");
    EXPECT_EQ(load(R"({"vendor_name": ""})").vendor_name, "");
}

TEST(LoadCheckerConfig, PutsRelativeFileNamesBelowTheExecutableDirectory) {
    const test::FileNameCases cases = {
        {"ca.pem", kExecutableDir + "ca.pem"},
        {"certs/ca.pem", kExecutableDir + "certs/ca.pem"},
        {"/etc/ssl/ca.pem", "/etc/ssl/ca.pem"},
        {"", ""},
        // Drive and UNC paths: file_names_test-<platform>.cpp.
        {"certs\\ca.pem", kExecutableDir + "certs\\ca.pem"},
    };
    test::expect_file_keys_resolve(cases, kExecutableDir);
}

TEST(ResolveConfigPath, TakesTheOptionAsTypedOrTheFileBesideTheExecutable) {
    CheckerOptions options;
    EXPECT_EQ(resolve_config_path(options, kExecutableDir), kExecutableDir + "config.json");
    options.config_path = "relative/config.json";
    EXPECT_EQ(resolve_config_path(options, kExecutableDir), "relative/config.json");
    options.config_path = "";
    EXPECT_EQ(resolve_config_path(options, kExecutableDir), "");
}

} // namespace
} // namespace checker

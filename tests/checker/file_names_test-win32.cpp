// How this system resolves the file names of config.json that only Windows takes as absolute.
#include "file_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace checker {
namespace {

const std::string kExecutableDir = "C:\\Program Files\\Update Checker\\";

// A drive or UNC path names its file wherever the executable lies; relative names, and a drive
// letter without a separator, still go below the executable's directory.
TEST(LoadCheckerConfig, TakesDriveAndUncPathsAsTheyAre) {
    const test::FileNameCases cases = {
        {"C:\\certs\\ca.pem", "C:\\certs\\ca.pem"},
        {"D:/certs/ca.pem", "D:/certs/ca.pem"},
        {"\\\\server\\share\\ca.pem", "\\\\server\\share\\ca.pem"},
        {"/certs/ca.pem", "/certs/ca.pem"},
        {"ca.pem", kExecutableDir + "ca.pem"},
        {"certs\\ca.pem", kExecutableDir + "certs\\ca.pem"},
        {"C:ca.pem", kExecutableDir + "C:ca.pem"},
    };
    test::expect_file_keys_resolve(cases, kExecutableDir);
}

} // namespace
} // namespace checker

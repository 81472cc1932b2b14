// How this system resolves the file names of config.json that only Windows takes as absolute.
#include "file_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace checker {
namespace {

const std::string kExecutableDir = "/opt/update checker/bin/";

// Linux knows no drives: a drive or UNC path is a relative name like any other.
TEST(LoadCheckerConfig, PutsWindowsDriveAndUncPathsBelowTheExecutableDirectory) {
    test::FileNameCases cases;
    for (const std::string name :
         {"C:/certs/ca.pem", "C:\\certs\\ca.pem", "\\\\server\\share\\ca.pem"}) {
        cases.emplace_back(name, kExecutableDir + name);
    }
    test::expect_file_keys_resolve(cases, kExecutableDir);
}

} // namespace
} // namespace checker

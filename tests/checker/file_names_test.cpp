#include "checker/file_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace checker {
namespace {

TEST(IsWindowsAbsolutePath, KnowsDriveAndUncPathsFromRelativeNames) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"C:\\certs\\ca.pem", true},
        {"C:/certs/ca.pem", true},
        {"z:\\ca.pem", true},
        {"C:\\", true},
        {"\\\\server\\share\\ca.pem", true},
        {"//server/share/ca.pem", true},
        {"\\\\?\\C:\\certs\\ca.pem", true},
        {"\\/server/share", true},
        // Relative to the current directory of drive C:, not absolute.
        {"C:ca.pem", false},
        {"C:", false},
        // Not a drive letter.
        {"1:\\ca.pem", false},
        {"CC:\\ca.pem", false},
        {":\\ca.pem", false},
        {"ca.pem", false},
        {"certs\\ca.pem", false},
        {"certs/ca.pem", false},
        // Rooted on the current drive only: one separator is not a UNC path.
        {"\\certs\\ca.pem", false},
        {"/etc/ssl/ca.pem", false},
        {"\\", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_windows_absolute_path(name), expected);
    }
}

} // namespace
} // namespace checker

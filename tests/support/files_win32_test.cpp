/*
 * Checks the Windows behaviour of the file helpers. The user data directory must equal
 * %LOCALAPPDATA% with forward slashes and one trailing slash. The executable path must be a
 * drive-letter path with backslashes. open_file errors must quote the system error text for a
 * directory or a missing parent, and a fixed text for a device. Deleting a file must interact with
 * the open handles held by ReplacementFile and FileLock as expected. Each test uses its own
 * TempDir, so the tests share no state.
 */
#include "support/files.hpp"

#include "test_environment.hpp"
#include "test_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

using test::system_error_text;
using test::thrown_message;

namespace {

// The known folder is the one Windows also announces to programs as %LOCALAPPDATA%.
TEST(UserdataDir, IsTheLocalAppDataFolderWithForwardSlashes) {
    const std::string dir = checker::get_userdata_dir();
    EXPECT_EQ(dir.find('\\'), std::string::npos) << dir;
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // Exactly one trailing separator: the string ends in '/' but not in '//'.
    EXPECT_NE(dir.substr(dir.size() - 2), "//") << dir;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(dir))) << dir;

    const auto local_app_data = test::platform::get_env("LOCALAPPDATA");
    ASSERT_TRUE(local_app_data.has_value());
    std::string expected = *local_app_data + "/";
    // The expected value is normalized the same way, so C:\A\B becomes C:/A/B/.
    std::replace(expected.begin(), expected.end(), '\\', '/');
    EXPECT_EQ(dir, expected);
}

TEST(ExecutablePath, NamesTheRunningProgramWithBackslashes) {
    const std::string path = checker::current_executable_path();
    const std::string dir = checker::strip_filename(path);
    // strip_filename keeps the trailing separator, so what remains after dir.size() is only the
    // file name.
    EXPECT_EQ(path.substr(dir.size()), "support_tests.exe");
    ASSERT_GE(path.size(), 3u);
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(path[0]))) << path;
    // A drive-qualified absolute path: a letter, a colon, then a backslash.
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
}

TEST(OpenFileWin32, DirectoryRefusesToOpenWithAccessDenied) {
    test::TempDir dir;
    // The directory exists but cannot be opened as a file, so the message carries the system text
    // for code 5 rather than the fixed text used for NUL below.
    EXPECT_EQ(thrown_message([&] { checker::open_file(dir.path(), "r", 100); }),
              "Cannot open file: [" + dir.path() + "], with mode: [r], error: [" +
                  system_error_text(5) + "]"); // ERROR_ACCESS_DENIED
}

TEST(OpenFileWin32, MissingDirectoryQuotesPathNotFound) {
    test::TempDir dir;
    const std::string path = dir.file("absent/version.json");
    // Mode w could create the file, but its parent folder absent does not exist, so the failure is
    // path-not-found rather than file-not-found.
    EXPECT_EQ(thrown_message([&] { checker::open_file(path, "w", 0); }),
              "Cannot open file: [" + path + "], with mode: [w], error: [" + system_error_text(3) +
                  "]"); // ERROR_PATH_NOT_FOUND
}

} // namespace

namespace {

TEST(OpenFileWin32, ADeviceIsNotARegularFile) {
    // Unlike the directory case, the message here is a fixed 'not a regular file' text with no
    // system error code.
    EXPECT_EQ(thrown_message([] { checker::open_file("NUL", "r", 100); }),
              "Cannot open file: [NUL], with mode: [r], error: [not a regular file]");
}

TEST(ReplacementFileWin32, ATemporaryFileCannotBeDeletedWhileItIsWritten) {
    test::TempDir dir;
    checker::ReplacementFile file(dir.file("version.json"));
    // While the ReplacementFile is alive the directory holds only its temporary file, so the
    // listing is exactly that name.
    const std::string temporary = test::list_directory(dir.path());
    EXPECT_TRUE(checker::is_replacement_leftover(temporary, "version.json")) << temporary;
    // Deleting the temporary while it is held open does not throw, and the file is still listed
    // afterwards.
    checker::delete_file(dir.file(temporary));
    EXPECT_EQ(test::list_directory(dir.path()), temporary);
}

TEST(FileLockWin32, ALockedFileCanBeDeletedByItsHolder) {
    test::TempDir dir;
    const std::string path = dir.file("update.lock");
    {
        const checker::FileLock lock(path);
        // The holder may delete the lock file while its lock object is still alive; the empty
        // listing after the scope confirms the file is gone.
        checker::delete_file(path);
    }
    EXPECT_EQ(test::list_directory(dir.path()), "");
    // Taking the lock again creates the file anew.
    const checker::FileLock again(path);
    EXPECT_EQ(test::list_directory(dir.path()), "update.lock");
}

} // namespace

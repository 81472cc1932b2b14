/*
 * Exercises the portable file helpers inside a temporary directory. It covers FileHandle's read
 * limit and its accumulating error text, open_file's messages and truncation, and directory
 * creation and deletion. It also checks path and time formatting, ReplacementFile and FileLock.
 * Messages that carry a system error are compared against the platform's own text for its
 * path-not-found code, so the same expectations hold on each platform.
 */
#include "support/files.hpp"

#include "support/errors.hpp"
#include "test_environment.hpp"
#include "test_platform.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using checker::FileHandle;
using test::system_error_text;
using test::thrown_message;

namespace {

// Each test gets its own temporary directory and a file path inside it that does not exist until a
// test writes it.
class FileHandleTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("data.txt");
};

TEST_F(FileHandleTest, NullStreamIsRefused) {
    // The constructor throws at once rather than keeping a null FILE pointer.
    EXPECT_EQ(thrown_message([] { FileHandle("x", nullptr, 0); }), "Invalid 'null' FILE specified");
}

// A limit equal to the file size allows the whole file: the 16-byte request returns the 10 bytes
// that are there.
TEST_F(FileHandleTest, FileOfExactlyTheLimitReadsWhole) {
    test::write_file(path, "0123456789");
    FileHandle file = checker::open_file(path, "r", 10);
    char buffer[16];
    EXPECT_EQ(file.read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u); // at end of file: nothing touched
    EXPECT_EQ(file.errors(), "");
}

// Limit 9: the first two reads bring the total to 8, and the third would reach 12. So the third
// read returns kReadError rather than a partial read, and so does every later one. Each failure
// appends the same message, joined to the previous one by a newline.
TEST_F(FileHandleTest, ReadPassingTheLimitFailsEveryTime) {
    test::write_file(path, "0123456789ABCDEF");
    FileHandle file = checker::open_file(path, "r", 9);
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), 4u);
    EXPECT_EQ(file.read(buffer, 4), 4u);
    EXPECT_EQ(file.read(buffer, 4), FileHandle::kReadError);
    EXPECT_EQ(file.read(buffer, 4), FileHandle::kReadError);
    const std::string once = "Read limit exceeded: [9], filepath: [" + path + "]";
    EXPECT_EQ(file.errors(), once + "\n" + once);
}

// A null buffer is refused and recorded for reads and writes alike, while a zero-length write of
// an empty buffer succeeds with 0.
TEST_F(FileHandleTest, NullBuffersAreRecorded) {
    test::write_file(path, "x");
    FileHandle reader = checker::open_file(path, "r", 10);
    EXPECT_EQ(reader.read(nullptr, 1), FileHandle::kReadError);
    EXPECT_EQ(reader.errors(), "'null' buffer specified for 'read', filepath: [" + path + "]");

    FileHandle writer = checker::open_file(dir.file("out"), "w", 0);
    EXPECT_EQ(writer.write("", 0), 0);
    EXPECT_EQ(writer.write(nullptr, 1), -1);
    EXPECT_EQ(writer.errors(),
              "'null' buffer specified for 'write', filepath: [" + dir.file("out") + "]");
}

// Given a null handle, the callbacks return the members' error values.
TEST_F(FileHandleTest, CallbacksRefuseNullHandles) {
    char buffer[1];
    EXPECT_EQ(checker::file_read_callback(buffer, 1, nullptr), FileHandle::kReadError);
    EXPECT_EQ(checker::file_write_callback("x", 1, nullptr), -1);
}

// The message quotes the path, the mode and the platform's text for its path-not-found code.
TEST(OpenFile, MissingDirectoryQuotesPathModeAndSystemText) {
    test::TempDir dir;
    const std::string path = dir.file("absent/version.json");
    EXPECT_EQ(thrown_message([&] { checker::open_file(path, "r", 1); }),
              "Cannot open file: [" + path + "], with mode: [r], error: [" +
                  system_error_text(test::platform::path_not_found_code()) + "]");
}

// The inner scope closes the handle before the file is read back, and mode 'w' replaces the old
// content.
TEST(OpenFile, WriteModeCreatesAndEmpties) {
    test::TempDir dir;
    const std::string path = dir.file("f");
    test::write_file(path, "old content");
    {
        FileHandle file = checker::open_file(path, "w", 0);
        EXPECT_EQ(file.write("new", 3), 0);
    }
    EXPECT_EQ(test::read_file(path), "new");
}

// file_exists is true only for files, and neither kind of deletion reports a missing or non-empty
// target.
TEST(Directories, CreateExistsAndDelete) {
    test::TempDir dir;
    const std::string sub = dir.file("sub");
    checker::create_directory(sub);
    checker::create_directory(sub); // existing is fine
    EXPECT_FALSE(checker::file_exists(sub)) << "a directory is not a file";

    test::write_file(sub + "/keep", "x");
    EXPECT_TRUE(checker::file_exists(sub + "/keep"));
    checker::delete_directory(sub); // not empty: stays, nothing reported
    EXPECT_TRUE(checker::file_exists(sub + "/keep"));

    checker::delete_file(sub + "/keep");
    checker::delete_file(sub + "/keep"); // missing: ignored
    EXPECT_FALSE(checker::file_exists(sub + "/keep"));
    checker::delete_directory(sub);
    EXPECT_EQ(test::list_directory(dir.path()), "");
}

// Missing parents are not created, and the message keeps its exact wording.
TEST(Directories, CreateWithoutParentFails) {
    test::TempDir dir;
    const std::string path = dir.file("a/b");
    EXPECT_EQ(thrown_message([&] { checker::create_directory(path); }),
              "Error getting creating dir, path: [" + path + "], error: [" +
                  system_error_text(test::platform::path_not_found_code()) + "]");
}

// An existing entry of any kind satisfies create_directory, even a regular file.
TEST(Directories, ExistingFileCountsAsExisting) {
    test::TempDir dir;
    test::write_file(dir.file("taken"), "");
    EXPECT_NO_THROW(checker::create_directory(dir.file("taken")));
}

// Everything up to and including the last slash or backslash is kept, whichever kind it is; a name
// with neither comes back unchanged.
TEST(StripFilename, KeepsTheLastSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"name", "name"},
        {"C:\\a\\b.exe", "C:\\a\\"},
        {"x/y/", "x/y/"},
        {"/usr/bin/checker", "/usr/bin/"},
        {"C:/a\\b/c.exe", "C:/a\\b/"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(checker::strip_filename(path), expected) << path;
    }
}

// Nineteen characters: a four-digit year, then five two-digit fields separated in turn by -, -, _,
// : and :.
TEST(CurrentDatetime, HasTheFixedLayout) {
    const std::string now = checker::current_datetime();
    ASSERT_EQ(now.size(), 19u) << now;
    const std::string shape = "dddd-dd-dd_dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(now[i]))) << now;
        } else {
            EXPECT_EQ(now[i], shape[i]) << now;
        }
    }
}

TEST(ProcessId, IsOurs) {
    EXPECT_EQ(checker::current_process_id(), test::platform::own_process_id());
}

// Dropping a ReplacementFile without replacing leaves the target untouched and removes the
// temporary file. After commit and replace_target the new content is in place, and again only the
// target remains.
TEST(ReplacementFile, TargetChangesOnlyWhenReplaced) {
    test::TempDir dir;
    const std::string target = dir.file("target");
    test::write_file(target, "old");
    {
        checker::ReplacementFile abandoned(target);
        EXPECT_EQ(abandoned.handle().write("half", 4), 0);
        EXPECT_EQ(abandoned.handle().path(), target) << "messages name the target";
    }
    EXPECT_EQ(test::read_file(target), "old");
    EXPECT_EQ(test::list_directory(dir.path()), "target") << "the temporary file is gone";
    {
        checker::ReplacementFile written(target);
        EXPECT_EQ(written.handle().write("new", 3), 0);
        EXPECT_TRUE(written.handle().commit());
        written.replace_target();
    }
    EXPECT_EQ(test::read_file(target), "new");
    EXPECT_EQ(test::list_directory(dir.path()), "target");
}

} // namespace

namespace {

// Accepted names are the exact target name, a dot, sixteen lowercase hex digits or a decimal
// process id, then .tmp. Longer or empty middles, uppercase letters, other words, extra suffixes
// and names built on other targets are refused.
TEST(ReplacementFile, LeftoversAreRecognisedByTheirPatternOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"version.json.0123456789abcdef.tmp", true},
        {"version.json.4711.tmp", true}, // the process id that earlier versions used
        {"version.json.0123456789abcdef0.tmp", false},
        {"version.json..tmp", false},
        {"version.json.ABCDEF.tmp", false},
        {"version.json.mine.tmp", false},
        {"version.json.4711.tmp.old", false},
        {"version.json", false},
        {"trace.json.4711.tmp", false}, // another target's
        {"xversion.json.4711.tmp", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(checker::is_replacement_leftover(name, "version.json"), expected) << name;
    }
}

// Locks on one path can be taken one after another, and the lock file stays behind. Deleting it
// while it is held does not stop a later lock, which creates it again.
TEST(FileLock, IsTakenAgainOnceReleasedAndItsFileStays) {
    test::TempDir dir;
    const std::string path = dir.file("update.lock");
    { const checker::FileLock first(path); }
    { const checker::FileLock second(path); }
    EXPECT_EQ(test::list_directory(dir.path()), "update.lock");
    {
        const checker::FileLock held(path);
        checker::delete_file(path); // a deleting run may remove it while it is held
    }
    const checker::FileLock again(path);
    EXPECT_EQ(test::list_directory(dir.path()), "update.lock");
}

// The lock file's directory is not created; the failure is thrown at once, quoting the system
// text.
TEST(FileLock, MissingDirectoryFailsAtOnce) {
    test::TempDir dir;
    const std::string path = dir.file("absent/update.lock");
    EXPECT_EQ(thrown_message([&] { checker::FileLock lock(path); }),
              "Cannot lock file: [" + path + "], error: [" +
                  system_error_text(test::platform::path_not_found_code()) + "]");
}

} // namespace

/*
 * Covers the POSIX side of the file helpers. Read errors must quote the system text, and anything
 * that is not a regular file is refused. New entries get owner-only permissions under any umask,
 * and temporary files never write through planted links and carry unguessable names. The data
 * directory follows the XDG and HOME rules, and the executable's own path is checked. Two RAII
 * helpers, a FIFO unblocker and a umask setter, keep a test from hanging or leaving its settings
 * behind for the next one.
 */
#include "support/files.hpp"

#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using checker::FileHandle;
using test::thrown_message;

namespace {

TEST(FileHandlePosix, ReadErrorQuotesTheRuntimeText) {
    // A regular file whose reads fail: the process's own memory, read at the unmapped address 0.
    const std::string path = "/proc/self/mem";
    FileHandle file = checker::open_file(path, "r", 100);
    char buffer[8];
    // The failing read returns kReadError, and the recorded message quotes strerror(EIO) together
    // with the path.
    EXPECT_EQ(file.read(buffer, sizeof buffer), FileHandle::kReadError);
    EXPECT_EQ(file.errors(),
              "'read' error: [" + std::string(std::strerror(EIO)) + "], filepath: [" + path + "]");
}

// Once a bound has passed, opens the FIFO for reading and writing again and again (which lets an
// open that waits for either end go on) until released, so that an open that waits comes back
// (and the test fails) instead of hanging.
class FifoHangGuard {
public:
    // The thread holds the mutex except while waiting; the first wait lasts 20 seconds and each
    // later one lasts one second. Whenever a wait ends without done_ being set, the thread opens
    // the FIFO at both ends without blocking, which lets any open that is waiting for the other
    // end go on.
    explicit FifoHangGuard(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            auto pause = std::chrono::seconds(20);
            while (!released_.wait_for(lock, pause, [this] { return done_; })) {
                const int both_ends = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
                if (both_ends >= 0) {
                    ::close(both_ends);
                }
                pause = std::chrono::seconds(1);
            }
        });
    }
    // done_ is set under the mutex before notifying, and wait_for rechecks it, so the wakeup
    // cannot be lost; join then waits until the thread has left its loop.
    ~FifoHangGuard() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        released_.notify_one();
        thread_.join();
    }
    FifoHangGuard(const FifoHangGuard&) = delete;
    FifoHangGuard& operator=(const FifoHangGuard&) = delete;

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
    std::thread thread_;
};

// A FIFO in either mode, a directory and /dev/null must each be refused with the same message. The
// guard turns an open that blocks on the FIFO into a late failure instead of a hang.
TEST(OpenFilePosix, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    test::TempDir dir;
    const std::string fifo = dir.file("version.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FifoHangGuard guard(fifo);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "r"}, {fifo, "w"}, {dir.path(), "r"}, {"/dev/null", "r"}, {"/dev/null", "w"},
    };
    for (const auto& [path, mode] : cases) {
        // Structured bindings cannot be captured by a lambda before C++20, hence these named
        // references.
        const std::string& opened = path;
        const std::string& how = mode;
        EXPECT_EQ(thrown_message([&] { checker::open_file(opened, how, 100); }),
                  "Cannot open file: [" + path + "], with mode: [" + mode +
                      "], error: [not a regular file]")
            << path << " " << mode;
    }
}

// Sets the process's umask for one test.
class ScopedUmask {
public:
    // umask returns the mask it replaces, and the destructor puts that mask back.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// lstat describes the entry itself rather than a link's target; masking with 07777 keeps the
// permission, setuid, setgid and sticky bits.
mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// With masks from none up to 077, a new directory must come out as 0700 and a replaced file as
// 0600, whatever the mask.
TEST(FilesPosix, DirectoriesAndFilesAreTheUsersAloneWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        test::TempDir dir;
        const ScopedUmask umask(mask);
        checker::create_directory(dir.file("sub"));
        EXPECT_EQ(permissions(dir.file("sub")), 0700u) << mask;
        checker::ReplacementFile file(dir.file("sub/version.json"));
        EXPECT_EQ(file.handle().write("x", 1), 0);
        file.replace_target();
        EXPECT_EQ(permissions(dir.file("sub/version.json")), 0600u) << mask;
    }
}

TEST(ReplacementFilePosix, NeverWritesThroughAPlantedLink) {
    test::TempDir dir;
    const std::string victim = dir.file("victim");
    test::write_file(victim, "precious");
    const std::string target = dir.file("trace.json");
    // Links at every name an earlier scheme would have picked for this process and its neighbours,
    // and at a few of the present scheme's shape.
    const std::uint32_t pid = checker::current_process_id();
    // The != bound keeps this to exactly seven names, even when pid - 3 wraps around below zero.
    for (std::uint32_t near = pid - 3; near != pid + 4; ++near) {
        const std::string link = target + "." + std::to_string(near) + ".tmp";
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    }
    // Twenty rounds give the temporary name many chances to land on a planted link; lstat
    // afterwards shows that the target is a regular file, not a link.
    for (int round = 0; round < 20; ++round) {
        checker::ReplacementFile file(target);
        EXPECT_EQ(file.handle().write("trace", 5), 0);
        EXPECT_TRUE(file.handle().commit());
        file.replace_target();
    }
    EXPECT_EQ(test::read_file(victim), "precious");
    EXPECT_EQ(test::read_file(target), "trace");
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(ReplacementFilePosix, TemporaryNamesCannotBeGuessed) {
    test::TempDir dir;
    const std::string target = dir.file("version.json");
    std::set<std::string> names;
    for (int round = 0; round < 8; ++round) {
        checker::ReplacementFile file(target);
        // The target has never been replaced, so the only entry is the open temporary file. It
        // must match the leftover pattern and be as long as the sixteen-hex-digit shape.
        const std::string listed = test::list_directory(dir.path());
        EXPECT_TRUE(checker::is_replacement_leftover(listed, "version.json")) << listed;
        EXPECT_EQ(listed.size(), std::string("version.json.0123456789abcdef.tmp").size());
        names.insert(listed);
    }
    EXPECT_EQ(names.size(), 8u) << "the same process picks a new name each time";
    // Each temporary file is removed when its object goes out of scope without being replaced,
    // which leaves the directory empty.
    EXPECT_EQ(test::list_directory(dir.path()), "");
}

// A backslash is an ordinary name character here: one directory named a\b is created, and no
// directory a.
TEST(UserdataDir, KeepsBackslashesWhichAreOrdinaryCharactersHere) {
    test::TempDir dir;
    const std::string data_home = dir.file("a\\b");
    test::ScopedEnv env("XDG_DATA_HOME", data_home);
    EXPECT_EQ(checker::get_userdata_dir(), data_home + "/");
    EXPECT_TRUE(std::filesystem::is_directory(data_home));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}

// Missing parent directories are created, and a trailing slash is not doubled.
TEST(UserdataDir, FollowsXdgDataHomeAndCreatesIt) {
    test::TempDir dir;
    const std::string data_home = dir.file("deep/data/");
    test::ScopedEnv env("XDG_DATA_HOME", data_home);
    EXPECT_EQ(checker::get_userdata_dir(), dir.file("deep/data/"));
    EXPECT_TRUE(std::filesystem::is_directory(data_home));
}

// A relative XDG_DATA_HOME is treated like an unset one; both fall back to HOME followed by
// /.local/share/.
TEST(UserdataDir, FallsBackToHomeWhenXdgIsRelativeOrUnset) {
    test::TempDir dir;
    test::ScopedEnv home("HOME", dir.path());
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>("relative/dir"), std::optional<std::string>()}) {
        test::ScopedEnv env("XDG_DATA_HOME", xdg);
        EXPECT_EQ(checker::get_userdata_dir(), dir.path() + "/.local/share/");
    }
}

TEST(UserdataDir, NoUsableVariableFails) {
    test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(thrown_message([] { checker::get_userdata_dir(); }), "Error getting userdata dir");
}

// A regular file inside the path makes creation fail with the same message as having no usable
// variable.
TEST(UserdataDir, UncreatableFails) {
    test::TempDir dir;
    test::write_file(dir.file("file"), "");
    test::ScopedEnv xdg("XDG_DATA_HOME", dir.file("file/data"));
    EXPECT_EQ(thrown_message([] { checker::get_userdata_dir(); }), "Error getting userdata dir");
}

TEST(ExecutablePath, NamesTheRunningProgram) {
    const std::string path = checker::current_executable_path();
    // Everything after the last separator is the test binary's name, and the path is absolute.
    EXPECT_EQ(path.substr(checker::strip_filename(path).size()), "support_tests");
    EXPECT_EQ(path.front(), '/');
}

} // namespace

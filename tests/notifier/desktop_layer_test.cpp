// The parts of the Linux desktop layer that need no notification server: the lock file (and what
// a spoiled runtime directory or a squatted temporary directory does to it), the compiled string
// table, the picture files, the windows and their queue, the dialog's link, the command line,
// and an add without a session bus.
#include "notifier/desktop_platform-posix.hpp"
#include "notifier/dialogs-posix.hpp"
#include "notifier/lock_file-posix.hpp"
#include "notifier/message_pump-posix.hpp"
#include "notifier/resource_files-posix.hpp"
#include "notifier/shell_constants.hpp"
#include "notifier/string_ids.hpp"
#include "notifier/string_table-posix.hpp"
#include "support/encoding.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace notifier;

const std::string kResources = NOTIFIER_RESOURCE_DIR;

TEST(LockFile, HeldLockReadsAsAlreadyExistsUntilItsHandleCloses) {
    test::TempDir runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    std::uint32_t first_error = 99;
    std::uint32_t second_error = 99;

    auto first = open_lock_file("instance-name", first_error);
    auto second = open_lock_file("instance-name", second_error);

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << "the second handle is returned as CreateMutexW returns one";
    EXPECT_EQ(first_error, 0u);
    EXPECT_EQ(second_error, static_cast<std::uint32_t>(EEXIST));
    EXPECT_TRUE(test::file_exists(runtime.path() + "/instance-name.lock"));

    first.reset();
    second.reset();
    std::uint32_t third_error = 99;
    auto third = open_lock_file("instance-name", third_error);
    EXPECT_EQ(third_error, 0u);

    std::uint32_t other_error = 99;
    auto other = open_lock_file("another-name", other_error);
    EXPECT_EQ(other_error, 0u) << "names are independent";
}

TEST(LockFile, PathFallsBackToADirectoryOfTheUsersOwnInTheTemporaryDirectory) {
    test::TempDir runtime;
    test::TempDir shared;
    ::chmod(shared.path().c_str(), 01777);
    test::TempDir temp;
    test::ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string fallback = temp.path() + "/a_b-" + std::to_string(::geteuid());
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {runtime.path(), runtime.path() + "/a_b.lock"},
        {std::nullopt, fallback + "/a_b.lock"},
        {"relative/dir", fallback + "/a_b.lock"},
        {runtime.path() + "/missing", fallback + "/a_b.lock"},
        {shared.path(), fallback + "/a_b.lock"}, // others may write there
    };
    EXPECT_EQ(fallback_lock_directory("a/b"), fallback);
    for (const auto& [runtime_dir, expected] : cases) {
        test::ScopedEnv env("XDG_RUNTIME_DIR", runtime_dir);
        EXPECT_EQ(lock_file_path("a/b"), expected) << runtime_dir.value_or("(unset)");
    }
}

// Two instances of one name: the first holds the lock, the second finds it held. "" when so,
// otherwise what went wrong.
std::string single_instance(const std::string& name) {
    std::uint32_t first_error = 99;
    std::uint32_t second_error = 99;
    const auto first = open_lock_file(name, first_error);
    const auto second = open_lock_file(name, second_error);
    if (first == nullptr || second == nullptr || first_error != 0 ||
        second_error != static_cast<std::uint32_t>(EEXIST)) {
        return "handles " + std::to_string(first != nullptr) + std::to_string(second != nullptr) +
               ", errors " + std::to_string(first_error) + " " + std::to_string(second_error);
    }
    return "";
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A lock file the runtime directory cannot give is taken from the fallback directory, so that
// the instances still meet one lock instead of each running unlocked.
TEST(LockFile, HostileRuntimeLockFileFallsBackAndStillKeepsOneInstance) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& lock, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](const std::string& lock, const std::string& elsewhere) {
             ::symlink((elsewhere + "/victim").c_str(), lock.c_str());
         }},
        {"a directory",
         [](const std::string& lock, const std::string&) { ::mkdir(lock.c_str(), 0700); }},
        {"a named pipe",
         [](const std::string& lock, const std::string&) { ::mkfifo(lock.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir runtime;
        test::TempDir elsewhere;
        test::TempDir temp;
        test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
        test::ScopedEnv tmpdir("TMPDIR", temp.path());
        c.plant(runtime.path() + "/n.lock", elsewhere.path());

        EXPECT_EQ(single_instance("n"), "");
        EXPECT_TRUE(is_regular_file(fallback_lock_directory("n") + "/n.lock"));
        EXPECT_EQ(test::list_directory(elsewhere.path()), "") << "nothing made through the link";
    }
}

// Runs a check as an unprivileged user (as the caller when that is not root already) in a child
// process, so that permissions bind it; the paths are handed to that user first. The child's exit
// status is the check's result.
int run_unprivileged(const std::vector<std::string>& paths, int (*check)()) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const std::string& path : paths) {
            if (::chown(path.c_str(), kNobody, kNobody) != 0) {
                return -1;
            }
        }
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(100);
        }
        ::_exit(check());
    }
    // Bounded: the check does a few file operations; a child that hangs is killed.
    for (int tries = 0; tries < 6000; ++tries) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -3;
}

TEST(LockFile, ReadOnlyRuntimeDirectoryFallsBackAndStillKeepsOneInstance) {
    test::TempDir root;
    const std::string runtime = root.path() + "/run";
    const std::string temp = root.path() + "/tmp";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0500), 0);
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    test::ScopedEnv tmpdir("TMPDIR", temp);

    const int result = run_unprivileged({root.path(), runtime, temp}, [] {
        const std::string fallback_lock = fallback_lock_directory("n") + "/n.lock";
        return single_instance("n").empty() ? (is_regular_file(fallback_lock) ? 0 : 2) : 1;
    });

    EXPECT_EQ(result, 0) << "1: not one instance, 2: the lock is not in the fallback directory";
}

TEST(LockFile, FallbackDirectoryIsMadePrivate) {
    test::TempDir temp;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    test::ScopedEnv tmpdir("TMPDIR", temp.path());

    EXPECT_EQ(single_instance("n"), "");

    struct stat directory {};
    ASSERT_EQ(::lstat(fallback_lock_directory("n").c_str(), &directory), 0);
    EXPECT_TRUE(S_ISDIR(directory.st_mode));
    EXPECT_EQ(directory.st_uid, ::geteuid());
    EXPECT_EQ(directory.st_mode & 07777, 0700u);
    EXPECT_TRUE(is_regular_file(fallback_lock_directory("n") + "/n.lock"));
}

// Holds a lock on a file that another user could make in the shared temporary directory.
int hold_lock(const std::string& path, mode_t mode) {
    const int held = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    ::fchmod(held, mode);
    ::flock(held, LOCK_EX | LOCK_NB);
    return held;
}

// Another user can make entries in the shared temporary directory, but what is held there must
// never block the notifications: the run goes on unlocked instead.
TEST(LockFile, SquattedFallbackNeverReadsAsAnotherInstance) {
    const std::string user = std::to_string(::geteuid());
    struct Case {
        const char* name;
        // Plants in the shared directory; returns the descriptors that hold locks there.
        std::vector<int> (*plant)(const std::string& temp, const std::string& user);
    };
    const Case cases[] = {
        {"a directory for everyone with a lock file for everyone",
         [](const std::string& temp, const std::string& uid) {
             const std::string directory = temp + "/n-" + uid;
             ::mkdir(directory.c_str(), 0777);
             ::chmod(directory.c_str(), 0777);
             return std::vector<int>{hold_lock(directory + "/n.lock", 0666),
                                     // where the lock file once was
                                     hold_lock(temp + "/n-" + uid + ".lock", 0666)};
         }},
        {"the directory is a link",
         [](const std::string& temp, const std::string& uid) {
             const std::string target = temp + "/elsewhere";
             ::mkdir(target.c_str(), 0700);
             ::symlink(target.c_str(), (temp + "/n-" + uid).c_str());
             return std::vector<int>{hold_lock(target + "/n.lock", 0600)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir temp;
        ::chmod(temp.path().c_str(), 01777);
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        test::ScopedEnv tmpdir("TMPDIR", temp.path());
        const std::vector<int> squatter = c.plant(temp.path(), user);

        std::uint32_t error = 99;
        const auto handle = open_lock_file("n", error);

        EXPECT_NE(error, static_cast<std::uint32_t>(EEXIST));
        EXPECT_EQ(handle, nullptr) << "no lock of the user's own to be had";
        for (const int held : squatter) {
            ::close(held);
        }
    }
}

TEST(StringTable, CopiesLikeLoadString) {
    std::vector<WideChar> buffer(4096, u'#');
    const int count = copy_table_string(kStringTooltip, buffer.data(), 4096);
    EXPECT_EQ(checker::narrow(buffer.data(), static_cast<std::size_t>(count)),
              "Quelvar Tavrik update");
    EXPECT_EQ(buffer[static_cast<std::size_t>(count)], 0);

    // A small buffer gets capacity - 1 characters and the NUL.
    std::vector<WideChar> small(5, u'#');
    EXPECT_EQ(copy_table_string(kStringTooltip, small.data(), 5), 4);
    EXPECT_EQ(checker::narrow(small.data(), 4), "Quel");
    EXPECT_EQ(small[4], 0);

    EXPECT_EQ(copy_table_string(140, buffer.data(), 4096), 0);
    EXPECT_EQ(copy_table_string(152, buffer.data(), 4096), 0);
    EXPECT_EQ(copy_table_string(kStringTooltip, buffer.data(), 0), 0);
}

TEST(StringTable, ReleaseStringsComeFromTheBuild) {
    const std::pair<std::uint32_t, std::string> expected[] = {
        {kStringDownloadUrl, NOTIFIER_DOWNLOAD_URL},
        {kStringShippedVersion, NOTIFIER_SHIPPED_VERSION},
        {kStringVendor, NOTIFIER_VENDOR_NAME},
        {kStringApplication, NOTIFIER_APPLICATION_NAME},
        {kStringMutexName, "fa2f68a3-8a90-46a5-b8dd-6781380566ef"},
    };
    for (const auto& [id, text] : expected) {
        std::vector<WideChar> buffer(4096);
        const int count = copy_table_string(id, buffer.data(), 4096);
        EXPECT_EQ(checker::narrow(buffer.data(), static_cast<std::size_t>(count)), text) << id;
    }
}

TEST(ResourceFiles, AcceptsOnlyReadablePicturesOfTheirKind) {
    test::TempDir dir;
    const std::string truncated = dir.path() + "/truncated.bmp";
    std::ofstream(truncated, std::ios::binary) << "BM\x36\x00";
    struct Case {
        const char* name;
        std::string path;
        std::uint32_t error; // 0: accepted
    };
    const Case cases[] = {
        {"bitmap", kResources + "icon.bmp", 0},
        {"missing", dir.path() + "/icon.bmp", ENOENT},
        {"a PNG is no bitmap", kResources + "notifier.png", EINVAL},
        {"truncated", truncated, EINVAL},
        {"a directory", dir.path(), EISDIR},
    };
    ResourceFiles files(kResources);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t error = 0;
        const ImageHandle image = files.load_bitmap(c.path, error);
        EXPECT_EQ(image != ImageHandle::none, c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(files.image_path(image), c.path);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ResourceFiles, IconResourceIsThePngBesideTheProgram) {
    ResourceFiles present(kResources);
    std::uint32_t error = 0;
    const IconHandle icon = present.load_icon(kNotificationIconId, error);
    ASSERT_NE(icon, IconHandle::none);
    EXPECT_EQ(present.icon_path(icon), kResources + "notifier.png");
    EXPECT_EQ(present.load_icon(122, error), IconHandle::none);

    test::TempDir empty;
    ResourceFiles absent(empty.path() + "/");
    EXPECT_EQ(absent.load_icon(kNotificationIconId, error), IconHandle::none);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
}

// Records the messages a window receives.
class RecordingProcedure final : public WindowProcedure {
public:
    explicit RecordingProcedure(std::intptr_t create_answer) : create_answer_(create_answer) {}
    std::intptr_t handle_message(WindowHandle, std::uint32_t message, std::uintptr_t,
                                 std::intptr_t lparam) override {
        received.emplace_back(message, lparam);
        return message == kWmCreate ? create_answer_ : 0;
    }
    std::vector<std::pair<std::uint32_t, std::intptr_t>> received;

private:
    std::intptr_t create_answer_;
};

WindowClass window_class(const char* name, WindowProcedure& procedure) {
    WindowClass result;
    result.class_name = checker::widen(name);
    result.procedure = &procedure;
    return result;
}

TEST(MessagePump, CreationAndDestructionAreDeliveredBeforeTheyReturn) {
    MessagePump pump;
    RecordingProcedure procedure(0);
    std::uint32_t error = 0;
    ASSERT_TRUE(pump.register_class(window_class("class", procedure), error));
    EXPECT_FALSE(pump.register_class(window_class("class", procedure), error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(EEXIST));

    const WindowHandle window = pump.create_window(checker::widen("class"), error);
    ASSERT_NE(window, WindowHandle::none);
    EXPECT_EQ(procedure.received, (decltype(procedure.received){{kWmCreate, 0}}));

    pump.post(Message{window, kTrayCallbackMessage, 0, kNinSelect});
    EXPECT_TRUE(pump.destroy_window(window));
    EXPECT_EQ(procedure.received.back().first, kWmDestroy);
    EXPECT_FALSE(pump.destroy_window(window));

    // A message for a window that is gone is dropped; the quit message ends the loop.
    pump.post_quit(0);
    Message message;
    ASSERT_EQ(pump.get_message(message), 1);
    pump.dispatch(message);
    EXPECT_EQ(procedure.received.size(), 2u);
    EXPECT_EQ(pump.get_message(message), 0);
    EXPECT_EQ(message.message, kWmQuit);
}

TEST(MessagePump, RefusedCreationDestroysTheWindowAndFails) {
    MessagePump pump;
    RecordingProcedure procedure(-1);
    std::uint32_t error = 0;
    pump.register_class(window_class("class", procedure), error);

    EXPECT_EQ(pump.create_window(checker::widen("class"), error), WindowHandle::none);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ECANCELED));
    EXPECT_EQ(procedure.received, (decltype(procedure.received){{kWmCreate, 0}, {kWmDestroy, 0}}));

    EXPECT_EQ(pump.create_window(checker::widen("unknown"), error), WindowHandle::none);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
}

TEST(Dialogs, ActionKeyIsTheFirstLinkOfTheFooter) {
    const std::pair<std::string, std::string> cases[] = {
        {"<a href=\"https://x.example/a\">https://x.example/a</a>", "https://x.example/a"},
        {"see <a href=\"u1\">one</a> or <a href=\"u2\">two</a>", "u1"},
        {"<a href=\"\">empty</a>", ""},
        {"<a href=\"unterminated", ""},
        {"no link", ""},
    };
    for (const auto& [footer, address] : cases) {
        EXPECT_EQ(first_link_address(footer), address) << footer;
    }
}

TEST(DesktopPlatform, CommandLineIsTheArgumentsJoinedByBlanks) {
    DesktopPlatform platform({"/opt/quelvar/notifier", "-x", "-v"}, kResources);
    EXPECT_EQ(checker::narrow(platform.command_line()), "/opt/quelvar/notifier -x -v");
}

TEST(DesktopPlatform, AddFailsWithoutASessionBus) {
    test::TempDir dir;
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
    DesktopPlatform platform({"notifier"}, kResources);
    NotificationRecord record;
    record.window = static_cast<WindowHandle>(1);
    record.id = 1;
    record.flags = kTrayIconFlags;

    EXPECT_FALSE(platform.shell_notify_icon(kNimAdd, record));
    EXPECT_FALSE(platform.shell_notify_icon(kNimSetVersion, record)) << "no icon was added";
    EXPECT_FALSE(platform.shell_notify_icon(kNimDelete, record));
}

} // namespace

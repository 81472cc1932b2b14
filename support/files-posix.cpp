#include "files-platform.hpp"

#include "descriptor-posix.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace checker::platform {

namespace {

// The open flags of a C runtime mode ("r", "w", "a", each with "+" and "b" allowed). Truncation is
// left out: a "w" file is emptied only once it is known to be a regular file.
int open_flags(const std::string& mode) {
    const bool update = mode.find('+') != std::string::npos;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode.empty() ? 'r' : mode[0]) {
    case 'w':
        return flags | O_CREAT | (update ? O_RDWR : O_WRONLY);
    case 'a':
        return flags | O_CREAT | O_APPEND | (update ? O_RDWR : O_WRONLY);
    default:
        return flags | (update ? O_RDWR : O_RDONLY);
    }
}

// The stream takes the descriptor over; without a stream it is closed.
std::FILE* stream_of(Descriptor descriptor, const char* mode) {
    std::FILE* file = ::fdopen(descriptor.get(), mode);
    if (file != nullptr) {
        descriptor.release();
    }
    return file;
}

} // namespace

OpenedStream open_stream(const std::string& path, const std::string& mode) {
    // Non-blocking, so that a FIFO without a writer cannot hold the open; a regular file reads and
    // writes the same either way, and the flag is cleared before the stream is made.
    Descriptor descriptor(::open(path.c_str(), open_flags(mode), 0666));
    if (!descriptor.valid()) {
        // The answer for a FIFO without a reader, or a device without its hardware.
        return {nullptr, errno == ENXIO};
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        return {nullptr, true};
    }
    const int flags = ::fcntl(descriptor.get(), F_GETFL);
    if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (!mode.empty() && mode[0] == 'w' && ::ftruncate(descriptor.get(), 0) != 0)) {
        return {};
    }
    return {stream_of(std::move(descriptor), mode.c_str()), false};
}

std::FILE* create_new_stream(const std::string& path) {
    Descriptor descriptor(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!descriptor.valid()) {
        return nullptr;
    }
    return stream_of(std::move(descriptor), "w");
}

bool random_bytes(unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::getrandom(buffer, size, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool flush_stream(std::FILE* file) {
    return std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
}

PathKind path_kind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return PathKind::missing;
    }
    return S_ISDIR(info.st_mode) ? PathKind::directory : PathKind::file;
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

void remove_empty_directory(const std::string& path) {
    ::rmdir(path.c_str());
}

// The directories hold the user's own files: nobody else may list, plant or replace anything in
// them, whatever the umask says.
bool make_directory(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0;
}

bool is_already_exists(std::uint32_t code) {
    return code == EEXIST;
}

bool rename_over(const std::string& source, const std::string& target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

void sync_directory(const std::string& path) {
    const Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) {
        ::fsync(directory.get());
    }
}

std::vector<std::string> directory_entries(const std::string& path) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(path.c_str()), ::closedir);
    if (!directory) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    return names;
}

namespace {

class FlockHandle final : public LockHandle {
public:
    explicit FlockHandle(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}
    int get() const { return descriptor_.get(); }

private:
    Descriptor descriptor_;
};

} // namespace

LockAttempt try_lock_file(const std::string& path, std::unique_ptr<LockHandle>& lock) {
    auto handle = std::make_unique<FlockHandle>(Descriptor(::open(
        path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600)));
    const int descriptor = handle->get();
    if (descriptor < 0) {
        return LockAttempt::failed;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? LockAttempt::busy : LockAttempt::failed;
    }
    // A run that deletes the directory's files removes the lock file too: a lock on a file that
    // is no longer at the path excludes nobody, so take the one that is there now.
    struct stat held {};
    struct stat named {};
    if (::fstat(descriptor, &held) != 0) {
        return LockAttempt::failed;
    }
    if (::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        return LockAttempt::busy;
    }
    lock = std::move(handle);
    return LockAttempt::locked;
}

namespace {

// Creates every missing level of an absolute path, as the known-folder call creates its folder.
bool make_directory_chain(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return path_kind(path) == PathKind::directory;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::optional<std::string> userdata_dir() {
    std::string dir;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home != nullptr && data_home[0] == '/') {
        dir = data_home;
    } else if (home != nullptr && home[0] == '/') {
        dir = std::string(home) + "/.local/share";
    } else {
        errno = ENOENT;
        return std::nullopt;
    }
    dir = without_trailing_slashes(dir);
    if (!make_directory_chain(dir)) {
        return std::nullopt;
    }
    return dir == "/" ? std::string() : dir;
}

std::optional<std::string> executable_path() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool local_time(std::time_t when, std::tm& result) {
    return ::localtime_r(&when, &result) != nullptr;
}

void sleep_millis(std::uint32_t millis) {
    timespec pause{static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

std::uint32_t process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

} // namespace checker::platform

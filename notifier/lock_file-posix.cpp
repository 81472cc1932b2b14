#include "lock_file-posix.hpp"

#include "support/descriptor-posix.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace notifier {

namespace {

using checker::platform::Descriptor;

class LockFile final : public MutexHandle {
public:
    explicit LockFile(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

private:
    Descriptor descriptor_;
};

constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::string lock_file_name(const std::string& name) {
    std::string file_name = name;
    std::replace(file_name.begin(), file_name.end(), '/', '_');
    return file_name + ".lock";
}

// Nobody but the user can add, replace or remove its entries.
bool others_cannot_write(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nobody but the user can even look in.
bool others_cannot_enter(const struct stat& info) {
    return others_cannot_write(info) && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

Descriptor open_directory(const std::string& path, int extra_flags,
                          bool (*acceptable)(const struct stat&)) {
    Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags));
    struct stat info {};
    if (directory.valid() && (::fstat(directory.get(), &info) != 0 || !acceptable(info))) {
        errno = EPERM;
        return Descriptor();
    }
    return directory;
}

// The runtime directory named by the environment, open, when it is usable.
Descriptor open_runtime_directory() {
    const char* path = std::getenv("XDG_RUNTIME_DIR");
    if (path == nullptr || path[0] != '/') {
        return Descriptor();
    }
    return open_directory(path, 0, others_cannot_write);
}

// The lock file in a directory: a regular file of the user's own, never reached through a link.
Descriptor open_lock_in(const Descriptor& directory, const std::string& file_name) {
    Descriptor file(
        ::openat(directory.get(), file_name.c_str(), O_RDWR | O_CREAT | kNoFollow, 0600));
    if (!file.valid() && (errno == EACCES || errno == EROFS)) {
        // A lock file that is there already serves in a directory that cannot be written.
        file = Descriptor(::openat(directory.get(), file_name.c_str(), O_RDONLY | kNoFollow));
    }
    struct stat info {};
    if (file.valid() &&
        (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
        errno = EPERM;
        return Descriptor();
    }
    return file;
}

Descriptor open_fallback_lock(const std::string& name) {
    const std::string path = fallback_lock_directory(name);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return Descriptor();
    }
    const Descriptor directory = open_directory(path, O_NOFOLLOW, others_cannot_enter);
    return directory.valid() ? open_lock_in(directory, lock_file_name(name)) : Descriptor();
}

} // namespace

std::string fallback_lock_directory(const std::string& name) {
    std::string directory_name = name;
    std::replace(directory_name.begin(), directory_name.end(), '/', '_');
    // The temporary directory is shared by every user, so the name carries the user's id.
    std::error_code ignored;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ignored);
    if (temp.empty()) {
        temp = "/tmp";
    }
    return (temp / (directory_name + "-" + std::to_string(::geteuid()))).string();
}

std::string lock_file_path(const std::string& name) {
    const std::string directory = open_runtime_directory().valid()
                                      ? std::string(std::getenv("XDG_RUNTIME_DIR"))
                                      : fallback_lock_directory(name);
    return directory + "/" + lock_file_name(name);
}

std::unique_ptr<MutexHandle> open_lock_file(const std::string& name, std::uint32_t& error) {
    Descriptor file;
    const Descriptor runtime = open_runtime_directory();
    if (runtime.valid()) {
        file = open_lock_in(runtime, lock_file_name(name));
    }
    if (!file.valid()) {
        file = open_fallback_lock(name);
    }
    if (!file.valid()) {
        error = static_cast<std::uint32_t>(errno);
        return nullptr;
    }
    const int descriptor = file.get();
    auto handle = std::make_unique<LockFile>(std::move(file));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere reads as "already exists"; any other failure lets the run
        // go on as the single instance, as a failed CreateMutexW does.
        error = errno == EWOULDBLOCK ? EEXIST : static_cast<std::uint32_t>(errno);
        return handle;
    }
    error = 0;
    return handle;
}

} // namespace notifier

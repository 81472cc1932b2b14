// What the file layer needs from the system. Paths arrive as UTF-8; the Windows side widens them.
// Every operation that fails leaves its code for platform::last_error() (system_error.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace checker::platform {

// An open stream of a regular file, or null; no sharing restriction on the file. The open never
// waits (a FIFO or a device at the path): anything that is not a regular file is refused with
// not_regular set.
struct OpenedStream {
    std::FILE* file = nullptr;
    bool not_regular = false;
};
OpenedStream open_stream(const std::string& path, const std::string& mode);
// A new file for writing, opened only when nothing (not even a link) has that name yet, readable
// and writable by the user alone; null when the name is taken or the file cannot be made.
std::FILE* create_new_stream(const std::string& path);
// Fills the buffer from the system's random source.
bool random_bytes(unsigned char* buffer, std::size_t size);
// Flushes the stream's buffer and asks the system to put the bytes on the disk.
bool flush_stream(std::FILE* file);

enum class PathKind { missing, file, directory };
PathKind path_kind(const std::string& path);
void remove_file(const std::string& path);
void remove_empty_directory(const std::string& path);
bool make_directory(const std::string& path);
// The code make_directory fails with when the name is taken.
bool is_already_exists(std::uint32_t code);
// Atomic replace of target by source.
bool rename_over(const std::string& source, const std::string& target);
// Makes a rename in the directory survive a power loss; where the rename itself is written
// through, there is nothing to do. Failures are not reported: the rename has happened.
void sync_directory(const std::string& path);
// The names in a directory ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> directory_entries(const std::string& path);

// An exclusive lock on an open file, released when the object goes.
class LockHandle {
public:
    LockHandle() = default;
    virtual ~LockHandle() = default;
    LockHandle(const LockHandle&) = delete;
    LockHandle& operator=(const LockHandle&) = delete;
};
enum class LockAttempt { locked, busy, failed };
// Opens path (creating it) and tries once, without waiting, to lock it. busy: another process
// holds it, or the file was removed or replaced meanwhile; failed: the code is in last_error().
LockAttempt try_lock_file(const std::string& path, std::unique_ptr<LockHandle>& lock);

// The user's local data directory without a trailing separator, created when missing.
std::optional<std::string> userdata_dir();
std::optional<std::string> executable_path();

bool local_time(std::time_t when, std::tm& result);
void sleep_millis(std::uint32_t millis);
std::uint32_t process_id();

} // namespace checker::platform

/*
 * Turns the platform calls into the portable file layer: failures become CheckerException, built
 * from platform::last_error() read right after the failing call, or collect as text in a
 * FileHandle. FileHandle owns one C stream and counts the bytes read against a limit, and the two
 * callbacks cast their opaque pointer back to it. ReplacementFile creates a new temporary file
 * with a random tag beside its target, writes it through its FileHandle, then renames it over the
 * target and syncs the directory; its destructor deletes the temporary file unless the rename
 * happened. FileLock polls try_lock_file until it succeeds, fails outright or its deadline passes.
 */
#include "files.hpp"

#include "encoding-platform.hpp"
#include "encoding.hpp"
#include "errors.hpp"
#include "files-platform.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

namespace checker {

FileHandle::FileHandle(std::string path, std::FILE* file, std::uint32_t read_limit)
    : path_(std::move(path)), file_(file), read_limit_(read_limit) {
    // Throwing here leaves no stream behind, because the caller only gets a null FILE to this
    // point.
    if (file_ == nullptr) {
        throw CheckerException("Invalid 'null' FILE specified");
    }
}

FileHandle::~FileHandle() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// The moved-from handle keeps a null stream, so its destructor skips fclose and the stream is
// closed only once.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : path_(std::move(other.path_)), file_(std::exchange(other.file_, nullptr)),
      read_limit_(other.read_limit_), bytes_read_(other.bytes_read_),
      errors_(std::move(other.errors_)) {}

// Empty messages are dropped; the others are joined by newlines, so errors() holds every failure
// in order.
void FileHandle::add_error(const std::string& message) {
    if (message.empty()) {
        return;
    }
    if (!errors_.empty()) {
        errors_ += "\n";
    }
    errors_ += message;
}

// A short fread counts only at end of file; otherwise errno is reported. With a limit of 100,
// reads of 60 and then 60 bring bytes_read_ to 120, and the second read returns kReadError even
// though its bytes were copied. A limit of 0 refuses any read that delivers a byte.
std::size_t FileHandle::read(void* buffer, std::size_t size) {
    if (buffer == nullptr) {
        add_error("'null' buffer specified for 'read', filepath: [" + path_ + "]");
        return kReadError;
    }
    if (std::feof(file_)) {
        return 0;
    }
    const std::size_t count = std::fread(buffer, 1, size, file_);
    if (count == size || std::feof(file_)) {
        bytes_read_ += count;
        if (bytes_read_ <= read_limit_) {
            return count;
        }
        add_error("Read limit exceeded: [" + to_string(read_limit_) + "], filepath: [" + path_ +
                  "]");
        return kReadError;
    }
    add_error("'read' error: [" + std::string(std::strerror(errno)) + "], filepath: [" + path_ +
              "]");
    return kReadError;
}

int FileHandle::write(const void* data, std::size_t size) {
    if (data == nullptr) {
        add_error("'null' buffer specified for 'write', filepath: [" + path_ + "]");
        return -1;
    }
    // A partial write is a failure, and errno then names the cause.
    if (std::fwrite(data, 1, size, file_) == size) {
        return 0;
    }
    add_error("'write' error: [" + std::string(std::strerror(errno)) + "], filepath: [" + path_ +
              "]");
    return -1;
}

bool FileHandle::commit() {
    // flush_stream flushes the C buffer and then asks the system to put the data on the disk;
    // either failing gives false.
    if (platform::flush_stream(file_)) {
        return true;
    }
    add_error("'write' error: [" + std::string(std::strerror(errno)) + "], filepath: [" + path_ +
              "]");
    return false;
}

// A null handle fails without touching any FileHandle, in each callback's own failure value.
std::size_t file_read_callback(void* buffer, std::size_t size, void* handle) {
    if (handle == nullptr) {
        return FileHandle::kReadError;
    }
    return static_cast<FileHandle*>(handle)->read(buffer, size);
}

int file_write_callback(const char* data, std::size_t size, void* handle) {
    if (handle == nullptr) {
        return -1;
    }
    return static_cast<FileHandle*>(handle)->write(data, size);
}

FileHandle open_file(const std::string& path, const std::string& mode, std::uint32_t read_limit) {
    const platform::OpenedStream opened = platform::open_stream(path, mode);
    if (opened.file == nullptr) {
        const std::string reason =
            opened.not_regular ? "not a regular file" : errcode_to_string(platform::last_error());
        throw CheckerException("Cannot open file: [" + path + "], with mode: [" + mode +
                               "], error: [" + reason + "]");
    }
    return FileHandle(path, opened.file, read_limit);
}

bool file_exists(const std::string& path) {
    return platform::path_kind(path) == platform::PathKind::file;
}

void delete_file(const std::string& path) {
    platform::remove_file(path);
}

void delete_directory(const std::string& path) {
    platform::remove_empty_directory(path);
}

void create_directory(const std::string& path) {
    if (platform::make_directory(path)) {
        return;
    }
    const std::uint32_t code = platform::last_error();
    if (platform::is_already_exists(code)) {
        return;
    }
    throw CheckerException("Error getting creating dir, path: [" + path + "], error: [" +
                           errcode_to_string(code) + "]");
}

namespace {

// The message is worded as for an in-place open with mode "w", so callers see the target's name
// and never the temporary file's.
[[noreturn]] void throw_cannot_write(const std::string& target) {
    throw CheckerException("Cannot open file: [" + target + "], with mode: [w], error: [" +
                           errcode_to_string(platform::last_error()) + "]");
}

constexpr std::size_t kTemporaryTagBytes = 8;
constexpr const char* kTemporarySuffix = ".tmp";

// The random part of a temporary file's name, in lower-case hexadecimal.
std::optional<std::string> random_tag() {
    unsigned char bytes[kTemporaryTagBytes];
    if (!platform::random_bytes(bytes, sizeof bytes)) {
        return std::nullopt;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string tag;
    // Each byte becomes two digits, high nibble first: 0x3a gives "3a", so the 8 bytes give a
    // 16-character tag.
    for (const unsigned char byte : bytes) {
        tag += kDigits[byte >> 4];
        tag += kDigits[byte & 0x0f];
    }
    return tag;
}

std::string directory_of(const std::string& path) {
    const std::string directory = strip_filename(path);
    // A path with no separator has no directory part, so "data.json" gives "." while
    // "dir/data.json" gives "dir/".
    return directory == path ? std::string(".") : directory;
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
    // A name that is taken (a planted file or link, however unlikely to match) is skipped.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::optional<std::string> tag = random_tag();
        if (!tag) {
            throw_cannot_write(target_);
        }
        temporary_ = target_ + "." + *tag + kTemporarySuffix;
        if (std::FILE* file = platform::create_new_stream(temporary_)) {
            // The handle carries the target's name for its messages and a read limit of 0, since
            // it is only written.
            handle_.emplace(target_, file, 0);
            return;
        }
        if (!platform::is_already_exists(platform::last_error())) {
            break;
        }
    }
    throw_cannot_write(target_);
}

ReplacementFile::~ReplacementFile() {
    // The stream is closed before the delete, because the Windows file was opened without delete
    // sharing.
    handle_.reset();
    if (!replaced_) {
        platform::remove_file(temporary_);
    }
}

void ReplacementFile::replace_target() {
    // Closing first flushes the last buffered bytes; if the rename then fails, replaced_ stays
    // false and the destructor deletes the temporary file.
    handle_.reset();
    // A target that cannot be replaced (a directory, say) fails here as an in-place open would.
    if (!platform::rename_over(temporary_, target_)) {
        throw_cannot_write(target_);
    }
    replaced_ = true;
    // Without this, a power loss soon after could bring back the old name's entry, or none.
    platform::sync_directory(directory_of(target_));
}

bool is_replacement_leftover(const std::string& name, const std::string& target_name) {
    const std::string prefix = target_name + ".";
    const std::size_t suffix_length = std::strlen(kTemporarySuffix);
    // The length test requires a non-empty tag: for target "state.json", "state.json..tmp" is
    // refused while "state.json.0a1b.tmp" passes with tag "0a1b".
    if (name.size() <= prefix.size() + suffix_length || !starts_with(name, prefix) ||
        !ends_with(name, kTemporarySuffix)) {
        return false;
    }
    // The tag: hexadecimal digits, as many as a tag has at most (earlier versions used the
    // process id, decimal, in its place).
    const std::string tag = name.substr(prefix.size(), name.size() - prefix.size() - suffix_length);
    return tag.size() <= 2 * kTemporaryTagBytes &&
           tag.find_first_not_of("0123456789abcdef") == std::string::npos;
}

FileLock::FileLock(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    for (;;) {
        // try_lock_file stores the handle only on success, so handle_ is empty after any other
        // outcome.
        switch (platform::try_lock_file(path, handle_)) {
        case platform::LockAttempt::locked:
            return;
        case platform::LockAttempt::failed:
            throw CheckerException("Cannot lock file: [" + path + "], error: [" +
                                   errcode_to_string(platform::last_error()) + "]");
        case platform::LockAttempt::busy:
            break;
        }
        // The deadline is checked only after a busy attempt, so at least one attempt is always
        // made, with 10 ms between tries until kWaitMillis have passed.
        if (std::chrono::steady_clock::now() >= deadline) {
            throw CheckerException("Cannot lock file: [" + path +
                                   "], error: [held by another process for longer than: [" +
                                   to_string(kWaitMillis) + "] milliseconds]");
        }
        platform::sleep_millis(10);
    }
}

FileLock::~FileLock() = default;

std::vector<std::string> list_directory(const std::string& path) {
    return platform::directory_entries(path);
}

std::string get_userdata_dir() {
    auto dir = platform::userdata_dir();
    if (!dir) {
        throw CheckerException("Error getting userdata dir");
    }
    // The POSIX code returns an empty string for the root directory, so the result there is "/"
    // rather than "//".
    return *dir + "/";
}

std::string current_executable_path() {
    auto path = platform::executable_path();
    if (!path) {
        throw CheckerException("Error getting current executable dir, error: [" +
                               errcode_to_string(platform::last_error()) + "]");
    }
    return *path;
}

std::string strip_filename(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator + 1);
}

std::string current_datetime() {
    std::tm local{};
    if (!platform::local_time(std::time(nullptr), local)) {
        return {};
    }
    char buffer[128];
    // strftime returns 0 when the text does not fit, which gives an empty string, as a failed time
    // conversion does.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d_%H:%M:%S", &local);
    return std::string(buffer, length);
}

void sleep_millis(std::uint32_t millis) {
    platform::sleep_millis(millis);
}

std::uint32_t current_process_id() {
    return platform::process_id();
}

} // namespace checker

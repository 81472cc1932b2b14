#include "files-platform.hpp"

#include "encoding.hpp"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <shlobj.h>
#include <utility>
#include <windows.h>

// After windows.h, whose types it uses.
#include <bcrypt.h>

namespace checker::platform {

OpenedStream open_stream(const std::string& path, const std::string& mode) {
    std::FILE* file = _wfopen(widen(path).c_str(), widen(mode).c_str());
    if (file == nullptr) {
        return {};
    }
    // Devices and pipes open like files here; only a file on a disk is one of ours.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        return {nullptr, true};
    }
    return {file, false};
}

std::FILE* create_new_stream(const std::string& path) {
    // CREATE_NEW fails on any existing name, a link included. Readers may look at the file while
    // it is written; nobody may delete or rename it under the writer.
    HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // Text mode, as the "w" of _wfopen would give.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(handle);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "w");
    if (file == nullptr) {
        _close(descriptor);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return file;
}

bool random_bytes(unsigned char* buffer, std::size_t size) {
    const NTSTATUS status =
        BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

bool flush_stream(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

PathKind path_kind(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return PathKind::missing;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::file;
}

void remove_file(const std::string& path) {
    DeleteFileW(widen(path).c_str());
}

void remove_empty_directory(const std::string& path) {
    RemoveDirectoryW(widen(path).c_str());
}

bool make_directory(const std::string& path) {
    return CreateDirectoryW(widen(path).c_str(), nullptr) != 0;
}

bool is_already_exists(std::uint32_t code) {
    return code == ERROR_ALREADY_EXISTS;
}

bool rename_over(const std::string& source, const std::string& target) {
    const WideString wide_source = widen(source);
    const WideString wide_target = widen(target);
    // A reader that has the target open (the notifier, say) blocks the replace for a moment:
    // try again for about a second before giving up.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(wide_source.c_str(), wide_target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        // A target that is open elsewhere reports either code, depending on how it was opened.
        const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!busy || attempt == 20) {
            SetLastError(error);
            return false;
        }
        Sleep(50);
    }
}

// MOVEFILE_WRITE_THROUGH has already put the rename on the disk.
void sync_directory(const std::string&) {}

std::vector<std::string> directory_entries(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(widen(path + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = narrow(WideString(found.cFileName));
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    return names;
}

namespace {

class LockedFileHandle final : public LockHandle {
public:
    explicit LockedFileHandle(HANDLE file) : file_(file) {}
    ~LockedFileHandle() override { CloseHandle(file_); } // closing releases the lock

private:
    HANDLE file_;
};

} // namespace

LockAttempt try_lock_file(const std::string& path, std::unique_ptr<LockHandle>& lock) {
    // Every sharing mode, so that a run that deletes the directory's files can delete this one.
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A lock file that is being deleted cannot be opened until its last handle is closed.
        return GetLastError() == ERROR_ACCESS_DENIED ? LockAttempt::busy : LockAttempt::failed;
    }
    auto handle = std::make_unique<LockedFileHandle>(file);
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole) ==
        0) {
        const DWORD error = GetLastError();
        handle.reset();
        SetLastError(error);
        return error == ERROR_LOCK_VIOLATION ? LockAttempt::busy : LockAttempt::failed;
    }
    lock = std::move(handle);
    return LockAttempt::locked;
}

namespace {
struct CoTaskMemDeleter {
    void operator()(wchar_t* buffer) const noexcept { CoTaskMemFree(buffer); }
};
} // namespace

std::optional<std::string> userdata_dir() {
    wchar_t* raw = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    const std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);
    if (result != S_OK) {
        return std::nullopt;
    }
    // The programs name the directory with "/" on every platform.
    std::string dir = narrow(WideString(path.get()));
    std::replace(dir.begin(), dir.end(), '\\', '/');
    return dir;
}

std::optional<std::string> executable_path() {
    // A path that fills the buffer may have been cut: retry with a larger one rather than use it.
    // No Windows path is longer than 32767 units, so the last, largest buffer holds any path.
    constexpr DWORD kLargestBuffer = 32768;
    for (DWORD capacity = MAX_PATH;; capacity = (std::min)(capacity * 2, kLargestBuffer)) {
        WideString buffer(capacity, L'\0');
        const DWORD count = GetModuleFileNameW(nullptr, buffer.data(), capacity);
        if (count == 0) {
            return std::nullopt;
        }
        if (count < capacity) {
            return narrow(buffer.data(), count);
        }
        if (capacity == kLargestBuffer) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return std::nullopt;
        }
    }
}

bool local_time(std::time_t when, std::tm& result) {
    return localtime_s(&result, &when) == 0;
}

void sleep_millis(std::uint32_t millis) {
    Sleep(millis);
}

std::uint32_t process_id() {
    return GetCurrentProcessId();
}

} // namespace checker::platform

// The named mutex on Linux: an exclusive lock on a file named after the mutex in a directory that
// only the user can write, held until the handle is closed or the process ends.
#pragma once

#include "notifier-platform.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace notifier {

// The lock file tried first: $XDG_RUNTIME_DIR/<name>.lock when the runtime directory is usable
// (absolute, a directory of the user's own that nobody else may write), otherwise the one in
// fallback_lock_directory. Slashes in the name become underscores.
std::string lock_file_path(const std::string& name);

// <temp>/<name>-<uid>: the directory of the user's own (0700) that holds <name>.lock when the
// runtime directory is not usable or its lock file is not.
std::string fallback_lock_directory(const std::string& name);

// CreateMutexW's contract: a handle, or null when no lock file can be opened. error is EEXIST when
// another open handle holds the lock (the handle is returned all the same), 0 otherwise. The file
// is opened without following links and must be a regular file of the user's own; when the one in
// the runtime directory is not, or cannot be made, the fallback directory holds the lock, so that
// every instance still meets the same lock. A fallback directory that is not the user's own, or
// that others may enter, is refused: the run then goes on unlocked rather than be blocked by
// another user.
std::unique_ptr<MutexHandle> open_lock_file(const std::string& name, std::uint32_t& error);

} // namespace notifier

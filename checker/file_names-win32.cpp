#include "checker/file_names-platform.hpp"

#include "checker/file_names.hpp"

namespace checker::platform {

// A leading "/" names the root of the current drive; a drive or UNC path names its file wherever
// the executable lies, so an installer can point at a shared certificate directory.
bool is_absolute_file_name(const std::string& name) {
    return (!name.empty() && name.front() == '/') || is_windows_absolute_path(name);
}

} // namespace checker::platform

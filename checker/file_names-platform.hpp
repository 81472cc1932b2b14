// Which file names of config.json this system takes as they are.
#pragma once

#include <string>

namespace checker::platform {

// True when name is used as it stands rather than put below the executable's directory: a name
// that begins with "/" everywhere, and on Windows also a drive or UNC path.
bool is_absolute_file_name(const std::string& name);

} // namespace checker::platform

// How the file names of config.json are read: which ones stand for themselves and which ones are
// taken below the executable's directory.
#pragma once

#include <string>

namespace checker {

// Whether Windows takes name as an absolute path: a drive path ("C:\certs\ca.pem",
// "C:/certs/ca.pem") or a name that begins with two separators (a UNC path "\\server\share\ca.pem",
// or "\\?\C:\..."). A drive letter without a separator after the colon ("C:ca.pem") is relative to
// that drive's current directory and does not count. Pure text: the same answer on every system.
bool is_windows_absolute_path(const std::string& name);

} // namespace checker

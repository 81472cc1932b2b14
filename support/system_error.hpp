// The failure code that the system keeps for the calling thread, for the programs' error texts
// (errcode_to_string in encoding.hpp). Implemented with the platform's text functions
// (encoding-posix.cpp, encoding-win32.cpp).
#pragma once

#include <cstdint>

namespace checker::platform {

// The failure code of the preceding platform call on this thread (GetLastError / errno).
std::uint32_t last_error();

} // namespace checker::platform

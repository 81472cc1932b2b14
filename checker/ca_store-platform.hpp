// Where the download's trusted roots come from when config.json names no CA file.
#pragma once

#include <cstdint>

namespace checker::platform {

// libcurl's CURLOPT_SSL_OPTIONS bits that hand the choice of trusted roots to the system:
// CURLSSLOPT_NATIVE_CA on Windows, whose libcurl has no CA bundle of its own; 0 on Linux, where
// libcurl's default bundle is already the system's.
std::uint32_t system_ca_ssl_options();

} // namespace checker::platform

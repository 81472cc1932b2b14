#include "checker/ca_store-platform.hpp"

#include <curl/curl.h>

namespace checker::platform {

// The current user's root store (which includes the machine's), as every other program of the
// user trusts it.
std::uint32_t system_ca_ssl_options() {
    return static_cast<std::uint32_t>(CURLSSLOPT_NATIVE_CA);
}

} // namespace checker::platform

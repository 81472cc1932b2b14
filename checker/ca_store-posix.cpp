/*
 * Returns no SSL option bits, so libcurl's own root choice stands.
 */
#include "checker/ca_store-platform.hpp"

namespace checker::platform {

std::uint32_t system_ca_ssl_options() {
    return 0;
}

} // namespace checker::platform

/*
 * POSIX builds report no system proxy: the result is always empty.
 */
#include "checker/system_proxy-platform.hpp"

namespace checker::platform {

std::string system_proxy(const std::string& /*url*/) {
    return {};
}

} // namespace checker::platform

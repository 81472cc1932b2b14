/*
 * Caps libcurl's requested wait by the socket bound, or by the pause bound when there are no
 * sockets.
 */
#include "checker/pass_wait.hpp"

#include <algorithm>

namespace checker {

std::int64_t pass_wait_millis(long curl_timeout_millis, bool has_sockets,
                              std::uint32_t longest_pause_millis) {
    const std::int64_t bound =
        has_sockets ? kLongestSocketWaitMillis : static_cast<std::int64_t>(longest_pause_millis);
    // Negative means libcurl set no time-out, so the bound alone applies.
    if (curl_timeout_millis < 0) {
        return bound;
    }
    return std::min(static_cast<std::int64_t>(curl_timeout_millis), bound);
}

} // namespace checker

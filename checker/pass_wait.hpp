// How long one pass of the download waits before it performs, decided from libcurl's own answer
// (curl_multi_timeout), so that the loop never waits longer than libcurl asks.
#pragma once

#include <cstdint>

namespace checker {

// The longest a pass waits on its sockets, whatever libcurl answers.
constexpr std::int64_t kLongestSocketWaitMillis = 10000;

// curl_timeout_millis is curl_multi_timeout's answer: 0 = perform now, a positive number = act
// within that many milliseconds, -1 = no time-out set. With sockets the result bounds the wait on
// them; without, it is the pause, whose upper bound is longest_pause_millis (the configured
// curl_fdset_timeout_millis).
std::int64_t pass_wait_millis(long curl_timeout_millis, bool has_sockets,
                              std::uint32_t longest_pause_millis);

} // namespace checker

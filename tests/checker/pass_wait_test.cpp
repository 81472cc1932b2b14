#include "checker/pass_wait.hpp"

#include "checker/http_fetch.hpp"
#include "checker/socket_wait-platform.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <vector>

namespace checker {
namespace {

TEST(PassWait, FollowsLibcurlsAnswerWithinTheBounds) {
    constexpr std::uint32_t kMax = 0xFFFFFFFFu;
    struct Case {
        long curl_timeout;
        bool has_sockets;
        std::uint32_t longest_pause;
        std::int64_t expected;
    };
    const Case cases[] = {
        // "Perform now": no wait on sockets, no pause without them, whatever the bounds.
        {0, true, 100, 0},
        {0, false, 100, 0},
        {0, false, kMax, 0},
        // A time given: at most that long, the bounds still hold.
        {1, true, 100, 1},
        {250, true, 100, 250},
        {9999, true, 100, 9999},
        {10000, true, 100, 10000},
        {10001, true, 100, 10000},
        {15500, true, 100, 10000},
        {1, false, 100, 1},
        {99, false, 100, 99},
        {100, false, 100, 100},
        {250, false, 100, 100},
        {15500, false, 100, 100},
        {15500, false, kMax, 15500},
        {7, false, 0, 0},
        // No time-out set: the bounds themselves.
        {-1, true, 100, 10000},
        {-1, false, 100, 100},
        {-1, false, 0, 0},
        {-1, false, kMax, kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pass_wait_millis(c.curl_timeout, c.has_sockets, c.longest_pause), c.expected)
            << "timeout " << c.curl_timeout << ", sockets " << c.has_sockets << ", pause bound "
            << c.longest_pause;
    }
}

// What the download asked of its pause and of its socket waits.
std::vector<std::uint32_t> g_pauses;
std::vector<std::int64_t> g_socket_waits;

void recording_pause(std::uint32_t millis) {
    g_pauses.push_back(millis);
}

int recording_wait(int count, fd_set& read, fd_set& write, fd_set& except, long seconds,
                   long microseconds) {
    g_socket_waits.push_back(std::int64_t{seconds} * 1000 + microseconds / 1000);
    return platform::wait_for_sockets(count, read, write, except, seconds, microseconds);
}

// libcurl answers "perform now" before the first pass, when the transfer has no socket yet: a
// download that paused for the configured time there would start late by all of it.
TEST(PassWait, TheDownloadDoesNotPauseWhenLibcurlAsksToPerform) {
    CheckerConfig config;
    // Nothing listens there: the connect is refused once libcurl has a socket.
    config.remote_version_url = "https://127.0.0.1:1/dm";
    config.curl_fdset_timeout_millis = 3600000;
    Tracer tracer(false);
    g_pauses.clear();
    g_socket_waits.clear();
    EXPECT_THROW(fetch_remote_json(config, tracer, recording_wait, recording_pause),
                 std::exception);
    for (const std::uint32_t pause : g_pauses) {
        EXPECT_LT(pause, config.curl_fdset_timeout_millis);
    }
    for (const std::int64_t wait : g_socket_waits) {
        EXPECT_LE(wait, kLongestSocketWaitMillis);
    }
}

} // namespace
} // namespace checker

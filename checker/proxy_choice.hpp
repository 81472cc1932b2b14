// The proxy that a download goes through, chosen the way libcurl itself chooses it.
#pragma once

#include <string>

namespace checker {

struct ProxyChoice {
    // Empty: the request goes straight to the server.
    std::string proxy;
    // True when the proxy comes from the system's settings rather than the environment.
    bool from_system = false;
};

// The proxy for url: from the environment variables that libcurl honours (<scheme>_proxy, its
// upper-case form for schemes other than http, then all_proxy / ALL_PROXY), none when no_proxy /
// NO_PROXY names the URL's host. When no variable names a proxy (and none leaves it out), the
// current user's system settings for url decide (Windows; none on Linux): from_system is then true
// for a proxy that libcurl must be given.
ProxyChoice choose_proxy(const std::string& url);

} // namespace checker

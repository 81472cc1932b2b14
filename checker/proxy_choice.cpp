#include "checker/proxy_choice.hpp"

#include "checker/ascii_case.hpp"
#include "checker/system_proxy-platform.hpp"
#include "checker/url_parts.hpp"
#include "support/errors.hpp"

#include <optional>

namespace checker {

namespace {

// libcurl's own reading of the environment, so that both agree on every system. An empty value
// counts as unset.
std::string environment(const std::string& name) {
    const CurlText value(curl_getenv(name.c_str()));
    return value ? std::string(value.get()) : std::string();
}

// The host as no_proxy names hosts: in lower case, an IPv6 literal without its brackets.
std::string no_proxy_host(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return ascii_lowercase(host);
}

// no_proxy: "*", or names separated by commas or blanks; a name matches the host itself and every
// host below it (a leading "." changes nothing).
bool excluded(const std::string& host, const std::string& no_proxy) {
    for (std::string name : split(ascii_lowercase(no_proxy), ", \t")) {
        if (name == "*") {
            return true;
        }
        if (!name.empty() && name[0] == '.') {
            name.erase(0, 1);
        }
        if (name.empty()) {
            continue;
        }
        if (host == name || ends_with(host, "." + name)) {
            return true;
        }
    }
    return false;
}

} // namespace

ProxyChoice choose_proxy(const std::string& url) {
    std::string no_proxy = environment("no_proxy");
    if (no_proxy.empty()) {
        no_proxy = environment("NO_PROXY");
    }
    const std::optional<UrlParts> parts = url_parts(url);
    if (!parts || excluded(no_proxy_host(parts->host), no_proxy)) {
        return {};
    }
    const std::string name = ascii_lowercase(parts->scheme) + "_proxy";
    std::string proxy = environment(name);
    // HTTP_PROXY may be set by a CGI request's Proxy header: only the lower-case name counts.
    if (proxy.empty() && name != "http_proxy") {
        proxy = environment(ascii_uppercase(name));
    }
    if (proxy.empty()) {
        proxy = environment("all_proxy");
    }
    if (proxy.empty()) {
        proxy = environment("ALL_PROXY");
    }
    if (!proxy.empty()) {
        return {proxy, false};
    }
    // No variable names a proxy: the system's settings decide, as for the user's other programs.
    proxy = platform::system_proxy(url);
    return {proxy, !proxy.empty()};
}

} // namespace checker

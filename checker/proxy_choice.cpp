#include "checker/proxy_choice.hpp"

#include "checker/ascii_case.hpp"
#include "checker/system_proxy-platform.hpp"

#include <curl/curl.h>

#include <memory>

namespace checker {

namespace {

// libcurl's own reading of the environment, so that both agree on every system. An empty value
// counts as unset.
std::string environment(const std::string& name) {
    struct Free {
        void operator()(char* text) const noexcept { curl_free(text); }
    };
    const std::unique_ptr<char, Free> value(curl_getenv(name.c_str()));
    return value ? std::string(value.get()) : std::string();
}

std::string scheme_of(const std::string& url) {
    const std::size_t end = url.find("://");
    return end == std::string::npos ? "http" : ascii_lowercase(url.substr(0, end));
}

std::string host_of(const std::string& url) {
    const std::size_t scheme_end = url.find("://");
    std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) {
        end = url.size();
    }
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) {
        start = at + 1;
    }
    if (start < end && url[start] == '[') {
        const std::size_t close = url.find(']', start);
        return ascii_lowercase(
            url.substr(start + 1, (close == std::string::npos ? end : close) - start - 1));
    }
    const std::size_t colon = url.find(':', start);
    return ascii_lowercase(url.substr(start, (colon < end ? colon : end) - start));
}

// no_proxy: "*", or names separated by commas or blanks; a name matches the host itself and every
// host below it (a leading "." changes nothing).
bool excluded(const std::string& host, const std::string& no_proxy) {
    std::size_t position = 0;
    while (position < no_proxy.size()) {
        std::size_t end = no_proxy.find_first_of(", \t", position);
        if (end == std::string::npos) {
            end = no_proxy.size();
        }
        std::string name = ascii_lowercase(no_proxy.substr(position, end - position));
        position = end + 1;
        if (name == "*") {
            return true;
        }
        if (!name.empty() && name[0] == '.') {
            name.erase(0, 1);
        }
        if (name.empty()) {
            continue;
        }
        if (host == name || (host.size() > name.size() &&
                             host.compare(host.size() - name.size(), name.size(), name) == 0 &&
                             host[host.size() - name.size() - 1] == '.')) {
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
    if (excluded(host_of(url), no_proxy)) {
        return {};
    }
    const std::string name = scheme_of(url) + "_proxy";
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

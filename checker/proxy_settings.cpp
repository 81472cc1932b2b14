/*
 * Reads the system's proxy list and bypass list as plain text for one URL. proxy_for_url parses
 * the URL with url_parts and returns empty when bypasses_proxy matches its host. Otherwise it
 * picks the list's proxy for the URL's scheme. Bypass entries are wildcard patterns checked by the
 * local matcher.
 */
#include "checker/proxy_settings.hpp"

#include "checker/ascii_case.hpp"
#include "checker/url_parts.hpp"
#include "support/errors.hpp"

#include <optional>

namespace checker {

namespace {

// Whether text matches pattern, in which "*" stands for any run of characters.
bool matches(const std::string& pattern, const std::string& text) {
    // The matcher is greedy with one backtrack point: star holds the last "*" seen and resume the
    // text position it started from. For "*.corp" against "a.corp", the "." fails at "a", so the
    // star takes one more character and matching goes on.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

std::string proxy_for_scheme(const std::string& proxy_list, const std::string& scheme) {
    const std::string wanted = ascii_lowercase(scheme);
    std::string for_scheme;
    std::string for_all;
    std::string socks;
    for (const std::string& entry : split(proxy_list, "; \t")) {
        const std::size_t equals = entry.find('=');
        // An entry without "=" serves every scheme, and only the first counts, so "a:80;b:80"
        // gives "a:80".
        if (equals == std::string::npos) {
            if (for_all.empty()) {
                for_all = entry;
            }
            continue;
        }
        const std::string entry_scheme = ascii_lowercase(entry.substr(0, equals));
        const std::string proxy = entry.substr(equals + 1);
        if (proxy.empty()) {
            continue;
        }
        if (entry_scheme == wanted && for_scheme.empty()) {
            for_scheme = proxy;
        } else if (entry_scheme == "socks" && socks.empty()) {
            // A socks= entry becomes a SOCKS4 URL that libcurl takes.
            socks = "socks4://" + proxy;
        }
    }
    if (!for_scheme.empty()) {
        return for_scheme;
    }
    return for_all.empty() ? socks : for_all;
}

bool bypasses_proxy(const std::string& bypass_list, const std::string& host) {
    const std::string name = ascii_lowercase(host);
    for (std::string entry : split(bypass_list, ";, \t\r\n")) {
        entry = ascii_lowercase(entry);
        if (entry == "<local>") {
            // "<local>" matches only a non-empty host with no dot and no colon, so dotted names
            // and IPv6 literals never match it.
            if (!name.empty() && name.find('.') == std::string::npos &&
                name.find(':') == std::string::npos) {
                return true;
            }
            continue;
        }
        const std::size_t scheme_end = entry.find("://");
        if (scheme_end != std::string::npos) {
            entry.erase(0, scheme_end + 3);
        }
        if (!entry.empty() && matches(entry, name)) {
            return true;
        }
    }
    return false;
}

std::string proxy_for_url(const std::string& proxy_list, const std::string& bypass_list,
                          const std::string& url) {
    const std::optional<UrlParts> parts = url_parts(url);
    if (!parts || bypasses_proxy(bypass_list, parts->host)) {
        return {};
    }
    return proxy_for_scheme(proxy_list, parts->scheme);
}

} // namespace checker

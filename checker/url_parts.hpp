// The parts of a URL that the checker's choices depend on, read by libcurl's own parser so that
// every choice made for a URL agrees with the transfer that libcurl makes of it.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace checker {

// The owner of a text that libcurl allocated.
struct CurlTextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

struct UrlParts {
    std::string scheme;
    // As written in the URL; an IPv6 literal keeps its brackets.
    std::string host;
};

// A URL without a scheme gets the one libcurl would guess for it. Nothing for a URL that libcurl
// cannot parse (its transfer fails at once).
std::optional<UrlParts> url_parts(const std::string& url);

} // namespace checker

/*
 * Parses a URL with libcurl's URL API and returns its scheme and host, or nothing when parsing
 * fails.
 */
#include "checker/url_parts.hpp"

namespace checker {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// Empty when the part is absent.
std::string url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK) {
        return {};
    }
    // Owns libcurl's allocated copy so that curl_free releases it on return.
    const CurlText owner(value);
    return value ? std::string(value) : std::string();
}

} // namespace

std::optional<UrlParts> url_parts(const std::string& url) {
    const std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return UrlParts{url_part(parsed.get(), CURLUPART_SCHEME),
                    url_part(parsed.get(), CURLUPART_HOST)};
}

} // namespace checker

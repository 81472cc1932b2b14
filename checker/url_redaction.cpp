#include "checker/url_redaction.hpp"

namespace checker {

namespace {

struct PasswordSpan {
    std::size_t start = std::string::npos;
    std::size_t end = std::string::npos;
};

// Where the password of url's user information lies; start is npos when there is none.
PasswordSpan find_password(const std::string& url) {
    const std::size_t scheme_end = url.find("://");
    const std::size_t authority_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    // The authority ends where the path, the query or the fragment begins, as libcurl reads it.
    std::size_t authority_end = url.find_first_of("/?#", authority_start);
    if (authority_end == std::string::npos) {
        authority_end = url.size();
    }
    if (authority_end == authority_start) {
        return {};
    }
    // The last "@" of the authority: a password that holds a raw "@" is masked whole.
    const std::size_t at = url.rfind('@', authority_end - 1);
    if (at == std::string::npos || at < authority_start) {
        return {};
    }
    const std::size_t colon = url.find(':', authority_start);
    if (colon == std::string::npos || colon > at) {
        return {};
    }
    return {colon + 1, at};
}

} // namespace

std::string redact_password(const std::string& url) {
    const PasswordSpan span = find_password(url);
    if (span.start == std::string::npos) {
        return url;
    }
    return url.substr(0, span.start) + kMaskedSecret + url.substr(span.end);
}

std::string mask_password_of(const std::string& url, std::string text) {
    const PasswordSpan span = find_password(url);
    if (span.start == std::string::npos || span.start == span.end) {
        return text;
    }
    const std::string password = url.substr(span.start, span.end - span.start);
    for (std::size_t at = text.find(password); at != std::string::npos;
         at = text.find(password, at + std::string(kMaskedSecret).size())) {
        text.replace(at, password.size(), kMaskedSecret);
    }
    return text;
}

} // namespace checker

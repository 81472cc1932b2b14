// Case folding for the ASCII names of URLs, schemes, hosts and environment variables, whatever the
// locale: std::tolower alone would fold by the C locale of the moment.
#pragma once

#include <algorithm>
#include <string>

namespace checker {

inline std::string ascii_lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

inline std::string ascii_uppercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

} // namespace checker

/*
 * Implements the number parsing and text helpers declared in errors.hpp. Both parsers share one
 * strtoll conversion and throw CheckerException with the offending text quoted.
 */
#include "errors.hpp"

#include <cerrno>
#include <cstdlib>

namespace checker {

namespace {

// Converts like strtoll with base 0; false on a range error or when the text is not consumed whole.
bool convert_signed64(const std::string& text, long long& value) {
    // strtoll sets errno only on error, so a leftover ERANGE must be cleared first.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    // Trailing characters fail the end check, but leading whitespace is accepted. Empty text
    // passes as 0, because nothing is consumed and end equals the start. Base 0 reads "0x1F" as 31
    // and "017" as 15.
    return errno != ERANGE && end == text.c_str() + text.size();
}

} // namespace

std::uint32_t parse_uint32(const std::string& text) {
    long long value = 0;
    if (!convert_signed64(text, value)) {
        throw CheckerException("Cannot parse uint32_t from string: [" + text + "]");
    }
    // A negative value wraps to a huge unsigned one; for example "-1" becomes 2^64-1 and is
    // reported as an overflow.
    const auto unsigned_value = static_cast<std::uint64_t>(value);
    if (unsigned_value > 4294967295ULL) {
        throw CheckerException("Value overflow for uint32_t from string: [" + text + "]");
    }
    return static_cast<std::uint32_t>(unsigned_value);
}

// strtoll reports values above 9223372036854775807 as range errors, so larger numbers fail to
// parse.
std::uint64_t parse_uint64(const std::string& text) {
    long long value = 0;
    if (!convert_signed64(text, value)) {
        throw CheckerException("Cannot parse uint64_t from string: [" + text + "]");
    }
    if (value < 0) {
        throw CheckerException("Invalid negative value for uint64_t from string: [" + text + "]");
    }
    return static_cast<std::uint64_t>(value);
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string& pad_left(std::string& text, std::size_t width, char fill) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), fill);
    }
    return text;
}

std::vector<std::string> split(const std::string& text, char delimiter) {
    return split(text, std::string(1, delimiter));
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Using <= lets a final empty piece be visited and dropped; "a,,b," gives {"a","b"}, and empty
    // text gives an empty vector.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

} // namespace checker

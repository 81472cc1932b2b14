/*
 * Wraps libcurl handles: CurlGlobal brackets the library's global init and cleanup, CurlMulti
 * holds a multi handle, and CurlEasy holds an easy handle that stays attached to a multi handle
 * for its whole life. The setters turn libcurl failures into CheckerException, with messages
 * giving the option's numeric code and the value, hiding passwords. Zero numbers, empty strings
 * and null pointers are skipped, so libcurl keeps its default for them; booleans are always set.
 */
#include "checker/curl_handles.hpp"

#include "checker/url_redaction.hpp"
#include "support/errors.hpp"

namespace checker {

namespace {

// The largest value a 32-bit signed long holds; a bigger uint32 would turn negative where long has
// 32 bits, as on Windows.
constexpr std::uint32_t kLargestLong = 2147483647;

std::string option_code(CURLoption option) {
    return to_string(static_cast<int>(option));
}

// The key pass phrase is never quoted; a URL or a proxy is quoted without its password.
std::string shown_value(CURLoption option, const std::string& value) {
    if (option == CURLOPT_KEYPASSWD) {
        return kMaskedSecret;
    }
    if (option == CURLOPT_URL || option == CURLOPT_PROXY) {
        return redact_password(value);
    }
    return value;
}

// libcurl numbers its options from a base per argument type; those from CURLOPTTYPE_OFF_T up to
// CURLOPTTYPE_BLOB take a curl_off_t, which a variadic call must receive at its exact width.
bool takes_offset(CURLoption option) {
    return option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB;
}

} // namespace

CurlGlobal::CurlGlobal() {
    const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    if (result != CURLE_OK) {
        throw CheckerException("'curl_global_init' error: [" +
                               std::string(curl_easy_strerror(result)) + "]");
    }
}

CurlGlobal::~CurlGlobal() {
    curl_global_cleanup();
}

// Throws on null, so a failed curl_multi_init surfaces here instead of as a null handle used
// later.
CurlMulti::CurlMulti(CURLM* handle) : handle_(handle) {
    if (!handle_) {
        throw CheckerException("Invalid 'null' CURLM specified");
    }
}

void CurlMulti::set_option(CURLMoption option, std::uint32_t value) {
    if (curl_multi_setopt(handle_.get(), option, static_cast<long>(value)) != CURLM_OK) {
        throw CheckerException("Error setting multi option: [" +
                               to_string(static_cast<int>(option)) + "], to value: [" +
                               to_string(value) + "]");
    }
}

// Only the raw multi pointer is kept, so the CurlMulti must outlive this object; fetch_remote_json
// declares them in that order.
CurlEasy::CurlEasy(const CurlMulti& multi, CURL* handle) : multi_(multi.get()), handle_(handle) {
    if (multi_ == nullptr) {
        throw CheckerException("Invalid 'null' CURLM specified");
    }
    if (!handle_) {
        throw CheckerException("Invalid 'null' CURL specified");
    }
    // If adding fails, the constructor throws and the destructor never runs, so no remove is
    // attempted for a handle that was never added.
    const CURLMcode result = curl_multi_add_handle(multi_, handle_.get());
    if (result != CURLM_OK) {
        throw CheckerException("cURL multi_add error: [" + to_string(static_cast<int>(result)) +
                               "]");
    }
}

// Detaches from the multi handle in the body, before the handle_ member is destroyed.
CurlEasy::~CurlEasy() {
    curl_multi_remove_handle(multi_, handle_.get());
}

void CurlEasy::set_long_option(CURLoption option, std::uint32_t value) {
    // Zero stands for unset: for instance a transfer time-out of 0 leaves libcurl's default rather
    // than setting 0.
    if (value == 0) {
        return;
    }
    // For instance 3000000000 is refused here instead of reaching libcurl as a negative long.
    if (value > kLargestLong) {
        throw CheckerException("Error setting option: [" + option_code(option) +
                               "], to invalid overflow value: [" + to_string(value) + "]");
    }
    const CURLcode result =
        takes_offset(option)
            ? curl_easy_setopt(handle_.get(), option, static_cast<curl_off_t>(value))
            : curl_easy_setopt(handle_.get(), option, static_cast<long>(value));
    if (result != CURLE_OK) {
        throw CheckerException("Error setting option: [" + option_code(option) + "], to value: [" +
                               to_string(value) + "]");
    }
}

void CurlEasy::set_bool_option(CURLoption option, bool value) {
    // Unlike the other setters, false is set too, as the long 0 or 1 that libcurl expects.
    if (curl_easy_setopt(handle_.get(), option, value ? 1L : 0L) != CURLE_OK) {
        throw CheckerException("Error setting option: [" + option_code(option) + "], to value: [" +
                               to_string(value) + "]");
    }
}

void CurlEasy::set_string_option(CURLoption option, const std::string& value) {
    if (value.empty()) {
        return;
    }
    if (curl_easy_setopt(handle_.get(), option, value.c_str()) != CURLE_OK) {
        // The message quotes the value through shown_value, so a URL's password or the key pass
        // phrase never reaches the error text.
        const std::string shown = shown_value(option, value);
        throw CheckerException("Error setting option: [" + option_code(option) + "], to value: [" +
                               shown + "]");
    }
}

void CurlEasy::set_pointer_option(CURLoption option, void* value) {
    if (value == nullptr) {
        return;
    }
    if (curl_easy_setopt(handle_.get(), option, value) != CURLE_OK) {
        throw CheckerException("Error setting option: [" + option_code(option) + "]");
    }
}

long CurlEasy::get_long_info(CURLINFO info) const {
    // A failed call throws, so the -1 starting value never reaches the caller as a result.
    long value = -1;
    const CURLcode result = curl_easy_getinfo(handle_.get(), info, &value);
    if (result != CURLE_OK) {
        throw CheckerException("cURL curl_easy_getinfo error: [" +
                               to_string(static_cast<int>(result)) + "], option: [" +
                               to_string(static_cast<int>(info)) + "]");
    }
    return value;
}

} // namespace checker

#include "checker/http_transfer.hpp"

#include "checker/pass_wait.hpp"
#include "checker/url_redaction.hpp"
#include "support/encoding.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/system_error.hpp"

#include <algorithm>
#include <cstring>
#include <exception>

namespace checker {

namespace {

constexpr std::size_t kCallbackError = static_cast<std::size_t>(-1);
constexpr std::chrono::milliseconds kBoundClockSlack{50};

// Results that libcurl gives only before a response to the request at hand has begun: the URL or
// its scheme refused, no name, no connection, no trusted TLS session. After a redirect they belong
// to the request that followed it, whose response never arrived.
bool is_connection_failure(CURLcode result) {
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

template <typename Call> std::size_t guarded(void* user_data, Call&& call) noexcept {
    auto* transfer = static_cast<HttpTransfer*>(user_data);
    try {
        return call(*transfer);
    } catch (const std::exception& e) {
        transfer->add_callback_error(e.what());
    } catch (...) {
        transfer->add_callback_error("");
    }
    return kCallbackError;
}

} // namespace

HttpTransfer::HttpTransfer(const CheckerConfig& config, Tracer& tracer, const CurlMulti& multi,
                           const CurlEasy& easy, SocketWaitFunction wait_for_sockets,
                           PauseFunction pause_function)
    : config_(config), tracer_(tracer), multi_(multi), easy_(easy),
      wait_for_sockets_(wait_for_sockets),
      pause_(pause_function != nullptr ? pause_function : sleep_millis) {
    if (curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, curl_error_text_) != CURLE_OK) {
        throw CheckerException("Error setting option: [CURLOPT_ERRORBUFFER]");
    }
}

HttpTransfer::~HttpTransfer() {
    // The easy handle outlives the transfer: it must not keep writing into the gone buffer.
    curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
}

std::size_t HttpTransfer::read_body(char* destination, std::size_t capacity) {
    // The parser pulls about a kilobyte at a time: the numbers' text is made only for a trace.
    if (tracer_.is_enabled()) {
        tracer_.trace("response chunk read, size: [" + to_string(capacity) + "]");
    }
    if (read_pos_ == buffer_.size()) {
        tracer_.trace("buffer empty");
        if (!running_) {
            tracer_.trace("connection closed");
            return 0;
        }
        fill_buffer();
        if (buffer_.empty()) {
            tracer_.trace("zero read");
            return 0;
        }
    }
    const std::size_t count = std::min(capacity, buffer_.size() - read_pos_);
    std::memcpy(destination, buffer_.data() + read_pos_, count);
    read_pos_ += count;
    if (tracer_.is_enabled()) {
        tracer_.trace("response chunk read finish, size: [" + to_string(count) + "]");
    }
    return count;
}

void HttpTransfer::fill_buffer() {
    read_pos_ = 0;
    buffer_.clear();
    tracer_.trace("fill buffer attempt");
    while (running_ && buffer_.empty()) {
        const Pass pass = perform_pass();
        if (pass == Pass::wait_failed) {
            continue;
        }
        running_ = pass == Pass::running;
        if (!running_) {
            finish_transfer();
        }
    }
}

HttpTransfer::Pass HttpTransfer::perform_pass() {
    if (!wait_for_activity()) {
        return Pass::wait_failed;
    }
    int still_running = -1;
    const CURLMcode result = curl_multi_perform(multi_.get(), &still_running);
    if (result != CURLM_OK) {
        throw CheckerException("cURL multi_perform error: [" + to_string(static_cast<int>(result)) +
                               "]");
    }
    tracer_.trace("perform complete, result: [" + to_string(still_running) + "]");
    return still_running == 1 ? Pass::running : Pass::ended;
}

bool HttpTransfer::wait_for_activity() {
    long timeout = -1;
    CURLMcode result = curl_multi_timeout(multi_.get(), &timeout);
    if (result != CURLM_OK) {
        throw CheckerException("cURL timeout error: [" + to_string(static_cast<int>(result)) + "]");
    }
    fd_set read_set;
    fd_set write_set;
    fd_set except_set;
    platform::clear_socket_set(read_set);
    platform::clear_socket_set(write_set);
    platform::clear_socket_set(except_set);
    int max_fd = -1;
    result = curl_multi_fdset(multi_.get(), &read_set, &write_set, &except_set, &max_fd);
    if (result != CURLM_OK) {
        throw CheckerException("cURL fdset error: [" + to_string(static_cast<int>(result)) + "]");
    }
    if (max_fd == -1) {
        // Nothing to wait on, e.g. while the resolver thread works: pause and perform.
        tracer_.trace("fdset fail, enter sleep branch");
        // Never longer than libcurl asks: it answers 0 before the first perform, when there is
        // no socket yet, and short times while its resolver thread works.
        const std::int64_t millis =
            pass_wait_millis(timeout, false, config_.curl_fdset_timeout_millis);
        if (millis > 0) {
            pause_(static_cast<std::uint32_t>(millis));
        }
        return true;
    }
    tracer_.trace("fdset success, performing select");
    const std::int64_t wait = pass_wait_millis(timeout, true, config_.curl_fdset_timeout_millis);
    const long seconds = static_cast<long>(wait / 1000);
    const long microseconds = static_cast<long>(wait % 1000) * 1000;
    if (wait_for_sockets_(max_fd + 1, read_set, write_set, except_set, seconds, microseconds) ==
        -1) {
        const std::uint32_t code = platform::last_error();
        tracer_.trace("select fail");
        if (++select_failures_ >= kMaxSelectFailures) {
            throw CheckerException("Error waiting for the connection, 'select' failed: [" +
                                   to_string(select_failures_) + "] times in a row, error: [" +
                                   errcode_to_string(code) + "]");
        }
        return false;
    }
    select_failures_ = 0;
    return true;
}

void HttpTransfer::finish_transfer() {
    tracer_.trace("connection closed, headers: [" + to_string(headers_received_) + "]");
    tracer_.trace("connection closed, response_code: [" + to_string(response_code_) + "]");
    const CURLcode result = transfer_result();
    trace_outcome(result);
    // Before the first response header every failure reads the same, time-outs of the connect and
    // of the TLS handshake included; so does a redirect that could not be followed to a server.
    // The outcome traced above tells them apart.
    if (!headers_received_ || is_connection_failure(result)) {
        throw CheckerException("HTTP connection error");
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // libcurl gives the stall, the connect time-out and the whole-transfer bound one result
        // code; the time spent tells the last apart, since it fires only once that time is up.
        // libcurl counts whole milliseconds from its own start and was seen ending a redirect's
        // connect a millisecond before the bound by this clock: the slack takes that in.
        const std::uint32_t bound = config_.curl_transfer_timeout_seconds;
        const auto spent = std::chrono::steady_clock::now() - started_ + kBoundClockSlack;
        if (bound != 0 && spent >= std::chrono::seconds(bound)) {
            throw CheckerException(
                "HTTP transfer took longer than 'curl_transfer_timeout_seconds': [" +
                to_string(bound) + "], error: [" + std::string(curl_easy_strerror(result)) + "]");
        }
        throw CheckerException("HTTP transfer stalled or timed out, error: [" +
                               std::string(curl_easy_strerror(result)) + "]");
    }
    if (result == CURLE_RECV_ERROR) {
        // A connection that broke, or a response that libcurl refused part-way (its headers
        // outgrew libcurl's bound): without the reason the run would read as an empty body.
        throw CheckerException("HTTP transfer failed, error: [" +
                               std::string(curl_easy_strerror(result)) + "], detail: [" +
                               masked_error_text() + "]");
    }
    if (response_code_ >= 400) {
        throw CheckerException("HTTP error returned from server, response_code: [" +
                               to_string(response_code_) + "]");
    }
}

void HttpTransfer::trace_outcome(CURLcode result) {
    if (!tracer_.is_enabled()) {
        return;
    }
    tracer_.trace("transfer ended, result: [" + to_string(static_cast<int>(result)) + "], text: [" +
                  std::string(curl_easy_strerror(result)) + "], error buffer: [" +
                  masked_error_text() + "], proxy: [" + redact_password(proxy_) + "]");
}

std::string HttpTransfer::masked_error_text() const {
    // libcurl may quote the URL or the proxy in its error text.
    return mask_password_of(proxy_, mask_password_of(config_.remote_version_url, curl_error_text_));
}

CURLcode HttpTransfer::transfer_result() const {
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
            return message->data.result;
        }
    }
    return CURLE_OK;
}

std::size_t HttpTransfer::on_body_chunk(const char* data, std::size_t size, std::size_t count) {
    const std::size_t length = size * count;
    if (length > config_.curl_max_bufsize_bytes) {
        throw CheckerException("'curl_max_bufsize_bytes' exceeded: [" + to_string(length) + "]");
    }
    const std::uint32_t body_limit = config_.max_remote_json_size_bytes;
    if (body_limit != 0 && body_bytes_ + length > body_limit) {
        throw CheckerException("HTTP response body larger than 'max_remote_json_size_bytes': [" +
                               to_string(body_limit) + "]");
    }
    body_bytes_ += length;
    // The fill loop ends after the pass, so every piece of that pass must be kept, in order.
    buffer_.insert(buffer_.end(), data, data + length);
    tracer_.trace("data chunk received, size: [" + to_string(length) + "]");
    if (tracer_.is_enabled()) {
        tracer_.trace("EVENT_RESPONSE " + std::string(data, length));
    }
    return length;
}

std::size_t HttpTransfer::on_header_line(const char* /*data*/, std::size_t size,
                                         std::size_t count) {
    headers_received_ = true;
    response_code_ = static_cast<std::int32_t>(easy_.get_long_info(CURLINFO_RESPONSE_CODE));
    return size * count;
}

void HttpTransfer::add_callback_error(const char* message) noexcept {
    try {
        if (message[0] == '\0') {
            return;
        }
        if (!callback_errors_.empty()) {
            callback_errors_ += "\n";
        }
        callback_errors_ += message;
    } catch (...) {
        // Out of memory: the message is lost, the error value still reaches the library.
    }
}

std::size_t transfer_body_function(char* data, std::size_t size, std::size_t count,
                                   void* transfer) {
    return guarded(transfer, [&](HttpTransfer& t) { return t.on_body_chunk(data, size, count); });
}

std::size_t transfer_header_function(char* data, std::size_t size, std::size_t count,
                                     void* transfer) {
    return guarded(transfer, [&](HttpTransfer& t) { return t.on_header_line(data, size, count); });
}

std::size_t transfer_read_function(void* buffer, std::size_t capacity, void* transfer) {
    return guarded(transfer, [&](HttpTransfer& t) {
        return t.read_body(static_cast<char*>(buffer), capacity);
    });
}

} // namespace checker

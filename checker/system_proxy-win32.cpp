#include "checker/system_proxy-platform.hpp"

#include "checker/proxy_settings.hpp"
#include "support/encoding.hpp"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace checker::platform {

namespace {

// Automatic detection asks DHCP and DNS, then downloads and runs a script: any of it can hang.
constexpr std::chrono::seconds kAutomaticProxyBound{10};
// WinHTTP's own bounds for resolving, connecting to and talking to the script's server.
constexpr int kScriptDownloadTimeoutMillis = 5000;

struct GlobalFreeDeleter {
    void operator()(wchar_t* text) const noexcept { GlobalFree(text); }
};
// A text that WinHTTP allocated for the caller.
using GlobalText = std::unique_ptr<wchar_t, GlobalFreeDeleter>;

struct InternetCloser {
    void operator()(void* handle) const noexcept { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

std::string text_of(const GlobalText& text) {
    return text ? narrow(WideString(text.get())) : std::string();
}

// The current user's settings, each text in its owner from the moment WinHTTP hands it over.
struct UserSettings {
    bool automatic_detection = false;
    GlobalText script_url;
    GlobalText proxy;
    GlobalText bypass;
};

UserSettings read_user_settings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    const bool read = WinHttpGetIEProxyConfigForCurrentUser(&config) != FALSE;
    UserSettings settings;
    settings.script_url.reset(config.lpszAutoConfigUrl);
    settings.proxy.reset(config.lpszProxy);
    settings.bypass.reset(config.lpszProxyBypass);
    settings.automatic_detection = read && config.fAutoDetect != FALSE;
    return settings;
}

// One question to the detection or the script: the proxy list it answers with ("" for a direct
// connection), or nothing when it gives no answer.
std::optional<std::string> ask_automatic_proxy(const WideString& url,
                                               WINHTTP_AUTOPROXY_OPTIONS options) {
    const InternetHandle session(WinHttpOpen(L"update checker", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return std::nullopt;
    }
    WinHttpSetTimeouts(session.get(), kScriptDownloadTimeoutMillis, kScriptDownloadTimeoutMillis,
                       kScriptDownloadTimeoutMillis, kScriptDownloadTimeoutMillis);
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const bool answered =
        WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info) != FALSE;
    const GlobalText proxy(info.lpszProxy);
    const GlobalText bypass(info.lpszProxyBypass);
    if (!answered) {
        return std::nullopt;
    }
    return info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? text_of(proxy) : std::string();
}

// The script named in the settings first, then automatic detection where the settings ask for it.
std::optional<std::string> automatic_proxy(const WideString& url, const WideString& script_url,
                                           bool automatic_detection) {
    if (!script_url.empty()) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script_url.c_str();
        if (auto answer = ask_automatic_proxy(url, options)) {
            return answer;
        }
    }
    if (automatic_detection) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        return ask_automatic_proxy(url, options);
    }
    return std::nullopt;
}

// What the waiting thread and the detection's thread share; it lives as long as either needs it.
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::string> proxy_list;
};

// automatic_proxy on a thread of its own, waited for at most kAutomaticProxyBound. WinHTTP offers
// no way to abandon the call, so a thread that is still asking is left to itself: it holds only
// its own copies and handles, and ends with the process.
std::optional<std::string> bounded_automatic_proxy(const WideString& url,
                                                   const WideString& script_url,
                                                   bool automatic_detection) {
    auto pending = std::make_shared<PendingAnswer>();
    std::thread asker([pending, url, script_url, automatic_detection] {
        std::optional<std::string> answer = automatic_proxy(url, script_url, automatic_detection);
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->proxy_list = std::move(answer);
        pending->done = true;
        pending->answered.notify_one();
    });
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->answered.wait_for(lock, kAutomaticProxyBound, [&] { return pending->done; })) {
        asker.detach();
        return std::nullopt;
    }
    lock.unlock();
    asker.join();
    return pending->proxy_list;
}

} // namespace

std::string system_proxy(const std::string& url) {
    const UserSettings settings = read_user_settings();
    if (settings.automatic_detection || settings.script_url) {
        const WideString script_url = settings.script_url ? settings.script_url.get() : L"";
        if (auto answer =
                bounded_automatic_proxy(widen(url), script_url, settings.automatic_detection)) {
            return proxy_for_url(*answer, "", url);
        }
    }
    return proxy_for_url(text_of(settings.proxy), text_of(settings.bypass), url);
}

} // namespace checker::platform

#include "checker/proxy_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace checker {
namespace {

struct SchemeCase {
    std::string list;
    std::string scheme;
    std::string expected;
};

TEST(ProxyForScheme, PicksTheEntryForTheSchemeThenTheCommonOneThenSocks) {
    const std::vector<SchemeCase> cases = {
        {"proxy.example:8080", "https", "proxy.example:8080"},
        {"proxy.example:8080", "http", "proxy.example:8080"},
        {"http://proxy.example:8080", "https", "http://proxy.example:8080"},
        {"http=web:80;https=secure:443", "https", "secure:443"},
        {"http=web:80;https=secure:443", "http", "web:80"},
        {"HTTPS=secure:443", "https", "secure:443"},
        {"http=web:80 https=secure:443", "https", "secure:443"},
        // No entry for the scheme: straight to the server.
        {"http=web:80", "https", ""},
        {"ftp=files:21;common:3128", "https", "common:3128"},
        {"https=secure:443;common:3128", "https", "secure:443"},
        {"socks=sock:1080", "https", "socks4://sock:1080"},
        {"socks=sock:1080;https=secure:443", "https", "secure:443"},
        {"https=;common:3128", "https", "common:3128"},
        // Lists of automatic detection: the first one.
        {"first:80;second:80", "https", "first:80"},
        {" ; first:80", "https", "first:80"},
        {"", "https", ""},
        {";", "https", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " for " + c.scheme);
        EXPECT_EQ(proxy_for_scheme(c.list, c.scheme), c.expected);
    }
}

struct BypassCase {
    std::string list;
    std::string host;
    bool bypassed;
};

TEST(BypassesProxy, MatchesNamesWildcardsAndLocalNames) {
    const std::vector<BypassCase> cases = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.2", "127.0.0.1", false},
        {"127.*", "127.0.0.1", true},
        {"*.example.com", "updates.example.com", true},
        {"*.example.com", "example.com", false},
        {"*.example.com", "updates.example.com.evil", false},
        {"updates.example.com", "UPDATES.Example.COM", true},
        {"*example*", "my.example.org", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*", "anything", true},
        {"intranet;*.corp;10.*", "build.corp", true},
        {"intranet, *.corp", "build.corp", true},
        {"intranet;*.corp", "updates.example.com", false},
        {"https://updates.example.com", "updates.example.com", true},
        {"<local>", "intranet", true},
        {"<local>", "updates.example.com", false},
        {"<local>", "127.0.0.1", false},
        {"<LOCAL>", "intranet", true},
        {"", "intranet", false},
        {";;", "intranet", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " for " + c.host);
        EXPECT_EQ(bypasses_proxy(c.list, c.host), c.bypassed);
    }
}

TEST(ProxyForUrl, LeavesTheProxyOutForABypassedHostOnly) {
    const std::string list = "http=web:80;https=secure:443";
    EXPECT_EQ(proxy_for_url(list, "", "https://updates.example.com/dm"), "secure:443");
    EXPECT_EQ(proxy_for_url(list, "", "HTTP://updates.example.com:8080/dm"), "web:80");
    EXPECT_EQ(proxy_for_url(list, "*.example.com", "https://updates.example.com/dm"), "");
    EXPECT_EQ(proxy_for_url(list, "*.example.org", "https://updates.example.com/dm"), "secure:443");
    // The host, not the user information or the path, is matched.
    EXPECT_EQ(proxy_for_url(list, "updates.example.com",
                            "https://user:pw@updates.example.com:443/updates.example.org"),
              "");
    EXPECT_EQ(proxy_for_url(list, "evil.example", "https://updates.example.com/evil.example"),
              "secure:443");
    EXPECT_EQ(proxy_for_url(list, "127.0.0.1", "https://127.0.0.1:8443/dm"), "");
    EXPECT_EQ(proxy_for_url("", "", "https://updates.example.com/dm"), "");
    EXPECT_EQ(proxy_for_url(list, "", ""), "");
}

} // namespace
} // namespace checker

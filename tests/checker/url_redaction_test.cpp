#include "checker/url_redaction.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace checker {
namespace {

struct Case {
    std::string url;
    std::string shown;
};

TEST(RedactPassword, MasksThePasswordAlone) {
    const std::vector<Case> cases = {
        {"https://user:secret@updates.example/dm", "https://user:********@updates.example/dm"},
        {"https://user:secret@updates.example:8443/a?b=c#d",
         "https://user:********@updates.example:8443/a?b=c#d"},
        {"https://user:secret@updates.example", "https://user:********@updates.example"},
        {"https://user:@updates.example/dm", "https://user:********@updates.example/dm"},
        {"https://:secret@updates.example/dm", "https://:********@updates.example/dm"},
        // A raw "@" or ":" in the password: everything up to the host's "@" is masked.
        {"https://user:se@c:ret@updates.example/dm", "https://user:********@updates.example/dm"},
        {"http://user:secret@127.0.0.1:3128", "http://user:********@127.0.0.1:3128"},
        {"user:secret@proxy.example:3128", "user:********@proxy.example:3128"},
        // Nothing to mask: no user information, a user without a password, an "@" past the host.
        {"https://updates.example/dm", "https://updates.example/dm"},
        {"https://updates.example:8443/dm", "https://updates.example:8443/dm"},
        {"https://user@updates.example/dm", "https://user@updates.example/dm"},
        {"https://updates.example:8443/a@b", "https://updates.example:8443/a@b"},
        {"https://updates.example/dm?user=a:b@c", "https://updates.example/dm?user=a:b@c"},
        {"https://updates.example#a:b@c", "https://updates.example#a:b@c"},
        {"proxy.example:3128", "proxy.example:3128"},
        {"https://", "https://"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(redact_password(c.url), c.shown);
    }
}

TEST(MaskPasswordOf, MasksEveryQuotedCopy) {
    const std::string url = "https://user:p4ss@updates.example/dm";
    EXPECT_EQ(mask_password_of(url, "Unsupported proxy 'https://user:p4ss@x' (p4ss)"),
              "Unsupported proxy 'https://user:********@x' (********)");
    EXPECT_EQ(mask_password_of(url, "Connection refused"), "Connection refused");
    // Without a password nothing is replaced, not even an empty one between every character.
    EXPECT_EQ(mask_password_of("https://user:@updates.example", "text"), "text");
    EXPECT_EQ(mask_password_of("https://updates.example", "updates"), "updates");
    // A password that holds the mask itself still ends.
    EXPECT_EQ(mask_password_of("https://u:*@h", "a*b"), "a********b");
}

} // namespace
} // namespace checker

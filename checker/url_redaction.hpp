// URLs as they may be shown: in the trace, in messages.
#pragma once

#include <string>

namespace checker {

// Written in place of a secret wherever a message or the trace would quote it.
constexpr const char* kMaskedSecret = "********";

// url with the password of its user information ("scheme://user:password@host/...") replaced by
// kMaskedSecret; the user name, the host and the rest stay as they are. A URL without a password,
// a proxy given as "user:password@host:port" without a scheme and the empty text are handled too.
std::string redact_password(const std::string& url);

// text with every occurrence of url's password replaced by kMaskedSecret: for texts that may quote
// the URL in some form of their own, such as libcurl's error messages.
std::string mask_password_of(const std::string& url, std::string text);

} // namespace checker

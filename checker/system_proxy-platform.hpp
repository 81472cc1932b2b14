// The proxy that the system's settings give the current user.
#pragma once

#include <string>

namespace checker::platform {

// The proxy for url from the current user's settings, in a form libcurl takes; empty for a direct
// connection. Never fails and never waits long: settings that cannot be read, and a detection that
// does not answer in time, give the configured proxy or none. Linux has no such settings (the
// desktop's are for the desktop's programs): always empty there.
std::string system_proxy(const std::string& url);

} // namespace checker::platform

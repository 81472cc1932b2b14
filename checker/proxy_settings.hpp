// The user's proxy settings as the system's Internet settings hold them, read for one URL. Pure
// text, so that the Windows layer's reading is tested on every system.
#pragma once

#include <string>

namespace checker {

// The proxy that a proxy list names for a scheme ("http", "https"), in a form libcurl takes, or
// empty when the list names none for it. A list is one proxy for every scheme ("proxy:8080"), or
// entries "scheme=proxy:port" separated by ";" or blanks, or both; an entry for the scheme wins
// over one without a scheme, which wins over a "socks=" entry (a SOCKS4 proxy). Lists that
// automatic detection returns ("a:80;b:80") give their first proxy.
std::string proxy_for_scheme(const std::string& proxy_list, const std::string& scheme);

// Whether a bypass list leaves the proxy out for host. Entries are separated by ";", "," or blanks;
// "*" in an entry stands for any text; "<local>" names every host without a dot. Matching ignores
// case, and an entry's "scheme://" prefix.
bool bypasses_proxy(const std::string& bypass_list, const std::string& host);

// The proxy that the settings give for url: none when the bypass list names its host, else the
// list's proxy for its scheme. Empty for a direct connection, and for a URL that libcurl cannot
// parse (the transfer then fails on its own).
std::string proxy_for_url(const std::string& proxy_list, const std::string& bypass_list,
                          const std::string& url);

} // namespace checker

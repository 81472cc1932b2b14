// Every key of config.json with its member, its default and a value other than the default,
// written out here apart from the checker's own table, so that a key the loader misspells, misses
// or reads into another member shows in the tests and in the fuzz target.
#pragma once

#include "checker/config.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

using checker::CheckerConfig;

struct TextKey {
    const char* name;
    std::string CheckerConfig::*member;
    const char* default_value;
    // Absolute for a file name, so that it is kept as it is.
    const char* other_value;
    bool file_name;
};
struct NumberKey {
    const char* name;
    std::uint32_t CheckerConfig::*member;
    std::uint32_t default_value;
    std::uint32_t other_value;
};
struct FlagKey {
    const char* name;
    bool CheckerConfig::*member;
    bool default_value;
};

inline const std::vector<TextKey> kConfigTextKeys{
    {"remote_version_url", &CheckerConfig::remote_version_url, "", "https://u.example/dm", false},
    {"version_filename", &CheckerConfig::version_filename, "", "v.json", false},
    {"vendor_name", &CheckerConfig::vendor_name, "fennory", "acme", false},
    {"application_name", &CheckerConfig::application_name, "update_checker", "app", false},
    {"curl_accept_encoding", &CheckerConfig::curl_accept_encoding, "gzip", "deflate", false},
    {"curl_useragent", &CheckerConfig::curl_useragent, "", "agent", false},
    {"curl_sslcert_filename", &CheckerConfig::curl_sslcert_filename, "", "/c.pem", true},
    {"curl_sslcertype", &CheckerConfig::curl_sslcertype, "", "PEM", false},
    {"curl_sslkey_filename", &CheckerConfig::curl_sslkey_filename, "", "/k.pem", true},
    {"curl_ssl_key_type", &CheckerConfig::curl_ssl_key_type, "", "DER", false},
    {"curl_ssl_keypasswd", &CheckerConfig::curl_ssl_keypasswd, "", "secret", false},
    {"curl_cainfo_filename", &CheckerConfig::curl_cainfo_filename, "", "/ca.pem", true},
    {"curl_crlfile_filename", &CheckerConfig::curl_crlfile_filename, "", "/crl.pem", true},
    {"curl_ssl_cipher_list", &CheckerConfig::curl_ssl_cipher_list, "", "HIGH", false},
};

inline const std::vector<NumberKey> kConfigNumberKeys{
    {"max_json_size_bytes", &CheckerConfig::max_json_size_bytes, 32768, 5},
    {"max_path_length", &CheckerConfig::max_path_length, 1024, 6},
    {"curl_max_connects", &CheckerConfig::curl_max_connects, 1, 7},
    {"curl_max_bufsize_bytes", &CheckerConfig::curl_max_bufsize_bytes, 32768, 8},
    {"curl_fdset_timeout_millis", &CheckerConfig::curl_fdset_timeout_millis, 100, 9},
    {"curl_connecttimeout_millis", &CheckerConfig::curl_connecttimeout_millis, 10000, 10},
    {"curl_buffersize_bytes", &CheckerConfig::curl_buffersize_bytes, 16384, 11},
    {"curl_maxredirs", &CheckerConfig::curl_maxredirs, 32, 12},
    {"curl_max_sent_speed_large_bytes_per_second",
     &CheckerConfig::curl_max_sent_speed_large_bytes_per_second, 0, 13},
    {"curl_max_recv_speed_large_bytes_per_second",
     &CheckerConfig::curl_max_recv_speed_large_bytes_per_second, 0, 14},
    {"curl_stall_timeout_seconds", &CheckerConfig::curl_stall_timeout_seconds, 60, 0},
    {"curl_transfer_timeout_seconds", &CheckerConfig::curl_transfer_timeout_seconds, 300, 15},
    {"max_remote_json_size_bytes", &CheckerConfig::max_remote_json_size_bytes, 134217728, 16},
};

inline const std::vector<FlagKey> kConfigFlagKeys{
    {"curl_force_http_10", &CheckerConfig::curl_force_http_10, true},
    {"curl_noprogress", &CheckerConfig::curl_noprogress, true},
    {"curl_nosignal", &CheckerConfig::curl_nosignal, true},
    {"curl_tcp_nodelay", &CheckerConfig::curl_tcp_nodelay, false},
    {"curl_followlocation", &CheckerConfig::curl_followlocation, true},
    {"curl_require_tls", &CheckerConfig::curl_require_tls, true},
    {"curl_ssl_verifyhost", &CheckerConfig::curl_ssl_verifyhost, true},
    {"curl_ssl_verifypeer", &CheckerConfig::curl_ssl_verifypeer, true},
    {"system_trace_enable", &CheckerConfig::system_trace_enable, false},
};

} // namespace test

// The configuration keys that name files, checked alike: each must resolve a name the same way.
#pragma once

#include "checker/config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

// {name as written in config.json, the path the configuration must hold}
using FileNameCases = std::vector<std::pair<std::string, std::string>>;

// Loads, for each case, a configuration whose four file keys and curl_sslcertype hold its name:
// every file key must give the expected path, and curl_sslcertype, no file name, the name itself.
inline void expect_file_keys_resolve(const FileNameCases& cases,
                                     const std::string& executable_dir) {
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        checker::JsonPtr document = checker::create_json_object();
        for (const char* key :
             {"curl_sslcert_filename", "curl_sslkey_filename", "curl_cainfo_filename",
              "curl_crlfile_filename", "curl_sslcertype"}) {
            checker::set_json_string(document, key, name);
        }
        const checker::CheckerConfig c = checker::load_checker_config(document, executable_dir);
        EXPECT_EQ(c.curl_sslcert_filename, expected);
        EXPECT_EQ(c.curl_sslkey_filename, expected);
        EXPECT_EQ(c.curl_cainfo_filename, expected);
        EXPECT_EQ(c.curl_crlfile_filename, expected);
        EXPECT_EQ(c.curl_sslcertype, name) << "not a file name, never resolved";
    }
}

} // namespace test

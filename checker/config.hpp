// config.json: where it is found and the record built from it; its keys, with their kinds and
// defaults, are in config_keys.def.
#pragma once

#include "checker/command_line.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <string>

namespace checker {

// The configuration file is read up to this many bytes, whatever it says about other limits.
constexpr std::uint32_t kConfigReadLimit = 32768;

// One member per key of config.json, named after it and holding its default until read.
struct CheckerConfig {
#define CONFIG_TEXT(name, value) std::string name = value;
#define CONFIG_FILE(name, value) std::string name = value;
#define CONFIG_NUMBER(name, value) std::uint32_t name = value;
#define CONFIG_FLAG(name, value) bool name = value;
#include "checker/config_keys.def"
#undef CONFIG_TEXT
#undef CONFIG_FILE
#undef CONFIG_NUMBER
#undef CONFIG_FLAG
};

// The --config value exactly as typed when present, otherwise config.json in executable_dir.
std::string resolve_config_path(const CheckerOptions& options, const std::string& executable_dir);

// Reads every key with its default; relative file names are put below executable_dir.
CheckerConfig load_checker_config(const JsonPtr& document, const std::string& executable_dir);

} // namespace checker

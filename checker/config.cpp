#include "checker/config.hpp"

#include "checker/file_names-platform.hpp"

namespace checker {

namespace {

// A name the system takes as absolute stays as it is; anything else is taken relative to the
// executable.
void resolve_file_name(std::string& file_name, const std::string& executable_dir) {
    if (!file_name.empty() && !platform::is_absolute_file_name(file_name)) {
        file_name.insert(0, executable_dir);
    }
}

} // namespace

std::string resolve_config_path(const CheckerOptions& options, const std::string& executable_dir) {
    if (options.config_path) {
        return *options.config_path;
    }
    return executable_dir + "config.json";
}

CheckerConfig load_checker_config(const JsonPtr& document, const std::string& executable_dir) {
    CheckerConfig c;
    // Each member starts at its default, which a key of the wrong type or range leaves in place.
#define CONFIG_TEXT(name, value) c.name = get_json_string(document, #name, c.name);
#define CONFIG_FILE(name, value)                                                                   \
    c.name = get_json_string(document, #name, c.name);                                             \
    resolve_file_name(c.name, executable_dir);
#define CONFIG_NUMBER(name, value) c.name = get_json_uint32(document, #name, c.name);
#define CONFIG_FLAG(name, value) c.name = get_json_bool(document, #name, c.name);
#include "checker/config_keys.def"
#undef CONFIG_TEXT
#undef CONFIG_FILE
#undef CONFIG_NUMBER
#undef CONFIG_FLAG
    return c;
}

} // namespace checker

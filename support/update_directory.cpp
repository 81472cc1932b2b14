#include "update_directory.hpp"

#include "files.hpp"
#include "json.hpp"

namespace checker {

UpdateDirectory update_directory(const std::string& userdata_dir, const std::string& vendor,
                                 const std::string& application) {
    UpdateDirectory paths;
    paths.vendor_dir = userdata_dir + vendor;
    paths.application_dir = paths.vendor_dir + "/" + application;
    paths.update_dir = paths.application_dir + "/update";
    paths.version_file = paths.update_dir + "/version.json";
    paths.trace_file = paths.update_dir + "/trace.json";
    paths.lock_file = paths.application_dir + "/update.lock";
    return paths;
}

void remove_leftovers(const UpdateDirectory& directory) {
    for (const std::string& name : list_directory(directory.update_dir)) {
        if (is_replacement_leftover(name, "version.json") ||
            is_replacement_leftover(name, "trace.json")) {
            delete_file(directory.update_dir + "/" + name);
        }
    }
}

std::optional<std::string> write_trace(const Tracer& tracer, const std::string& vendor,
                                       const std::string& application) noexcept {
    if (!tracer.is_enabled()) {
        return std::nullopt;
    }
    try {
        const UpdateDirectory paths = update_directory(get_userdata_dir(), vendor, application);
        const FileLock lock(paths.lock_file);
        remove_leftovers(paths);
        dump_json_file(tracer.document(), paths.trace_file);
        return paths.trace_file;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace checker

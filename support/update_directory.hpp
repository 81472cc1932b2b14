// The update directory below the user's data directory, where the two programs meet: its path, its
// files and the lock under which either program changes them.
#pragma once

#include "tracer.hpp"

#include <optional>
#include <string>

namespace checker {

struct UpdateDirectory {
    std::string vendor_dir;
    std::string application_dir;
    std::string update_dir;
    std::string version_file;
    std::string trace_file;
    // Beside the update directory, so that the directory holds the two files alone.
    std::string lock_file;
};

// Plain concatenation onto userdata_dir (which ends in "/"), the names used exactly as given.
UpdateDirectory update_directory(const std::string& userdata_dir, const std::string& vendor,
                                 const std::string& application);

// Removes the temporary files that killed runs left behind for version.json and trace.json, and
// nothing else. Only under the directory's lock: every writer holds it while its temporary file
// exists, so none of the files removed is still being written.
void remove_leftovers(const UpdateDirectory& directory);

// Writes the trace as trace.json under the directory's lock and returns its path; nothing while
// tracing is off. Every failure is swallowed (and gives nothing): the trace is optional. No
// directory is created: only a run that prepared the update directory leaves a trace.
std::optional<std::string> write_trace(const Tracer& tracer, const std::string& vendor,
                                       const std::string& application) noexcept;

} // namespace checker

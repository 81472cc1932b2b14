/*
 * Runs the checker once: it loads config.json from the executable's directory or the given path,
 * then either deletes the update files or compares the stored version descriptor with the
 * downloaded one and stores the newer. check_mode reads the local descriptor and fetches the
 * remote one. When the remote number is higher, it takes the directory's FileLock and reads the
 * file again before writing, so a newer version stored meanwhile by another run is not
 * overwritten. The check mode writes the trace file on success and on failure; errors caught as
 * std::exception become an ERROR line on stderr and exit code 1.
 */
#include "checker/check_run.hpp"

#include "checker/http_fetch.hpp"
#include "checker/json_allocation_watch.hpp"
#include "checker/trace_file.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/tracer.hpp"
#include "support/update_directory.hpp"

#include <exception>
#include <iostream>
#include <optional>

namespace checker {

namespace {

// shown_version stays 0 until a descriptor has been loaded, so an error raised earlier reports
// version 0; after the locked reload it reports what was found on disk.
int check_mode(const CheckerConfig& config, Tracer& tracer) {
    std::string local_path;
    std::uint64_t shown_version = 0;
    try {
        local_path = local_version_path(config);
        tracer.trace("local version path resolved, path: [" + local_path + "]");
        const VersionDescriptor local =
            load_local_descriptor(local_path, config.max_json_size_bytes);
        shown_version = local.version_number;
        const std::string local_number = to_string(local.version_number);
        tracer.trace("local version loaded, version number: [" + local_number + "]");
        tracer.trace("EVENT_LOCALVERSION " + local_number);

        const JsonPtr remote_document = fetch_remote_json(config, tracer);
        const VersionDescriptor remote = version_descriptor_from_json(remote_document);
        const std::string remote_number = to_string(remote.version_number);
        tracer.trace("remote version loaded, version number: [" + remote_number + "]");
        tracer.trace("EVENT_REMOTEVERSION " + remote_number);

        // Only a strictly higher remote number leads on; equal numbers, say 5 and 5, leave the
        // file untouched.
        if (remote.version_number > local.version_number) {
            // Another run may have stored a newer version during the download: compare again
            // with what is there now, under the lock that every writer of the directory takes.
            const UpdateDirectory paths = update_paths(config);
            // The lock is held to the end of this block, so the cleanup, the reload and the write
            // all happen under it.
            const FileLock lock(paths.lock_file);
            remove_leftovers(paths);
            const VersionDescriptor stored =
                load_local_descriptor(local_path, config.max_json_size_bytes);
            // From here on an error message reports the version read under the lock, not the one
            // read before the download.
            shown_version = stored.version_number;
            const std::string stored_number = to_string(stored.version_number);
            if (remote.version_number > stored.version_number) {
                dump_json_file(version_descriptor_to_json(remote), local_path);
                tracer.trace("remote version written, path: [" + local_path + "]");
                tracer.trace("EVENT_WRITTEN " + local_path);
                std::cout << current_datetime() << " INFO: new version descriptor obtained: ["
                          << local_path << "] old version_number: [" << stored_number
                          << "], new version number: [" << remote_number << "]" << std::endl;
            } else {
                tracer.trace("local version changed meanwhile, version number: [" + stored_number +
                             "]");
            }
        }
        write_trace_file(config, tracer);
        return 0;
    } catch (const std::exception& e) {
        tracer.trace(std::string("ERROR: ") + e.what());
        std::cerr << current_datetime() << " ERROR: " << e.what() << "; local version, path: ["
                  << local_path << "], version_number: [" << shown_version << "]" << std::endl;
        // The trace file is written here too, so a failed check still leaves its trace behind.
        write_trace_file(config, tracer);
        return 1;
    }
}

} // namespace

// The check mode and the delete mode both build their paths here, so they work on the same files.
UpdateDirectory update_paths(const CheckerConfig& config) {
    return update_directory(get_userdata_dir(), config.vendor_name, config.application_name);
}

std::string local_version_path(const CheckerConfig& config) {
    const UpdateDirectory paths = update_paths(config);
    // Each call creates one level, parent before child, since a child cannot be made before its
    // parent exists.
    create_directory(paths.vendor_dir);
    create_directory(paths.application_dir);
    create_directory(paths.update_dir);
    return paths.version_file;
}

// A missing file yields a value-initialised descriptor instead of an error, so a first run goes on
// to the download.
VersionDescriptor load_local_descriptor(const std::string& path, std::uint32_t read_limit) {
    if (!file_exists(path)) {
        return VersionDescriptor{};
    }
    return version_descriptor_from_json(load_intact_json_file(path, read_limit));
}

void delete_update_files(const CheckerConfig& config) {
    const UpdateDirectory paths = update_paths(config);
    {
        // Without the lock (none can be had when the directories are gone, say) the files go all
        // the same: deleting is best effort.
        std::optional<FileLock> lock;
        try {
            lock.emplace(paths.lock_file);
        } catch (const std::exception&) {
        }
        delete_file(paths.version_file);
        delete_file(paths.trace_file);
        remove_leftovers(paths);
        // A run waiting for the lock notices that its file is gone and takes a new one.
        delete_file(paths.lock_file);
    }
    // The inner scope has ended, so the lock is released before its directories are removed,
    // innermost first.
    delete_directory(paths.update_dir);
    delete_directory(paths.application_dir);
    delete_directory(paths.vendor_dir);
}

int run_checker(const CheckerOptions& options) {
    try {
        // Paths are formed by appending names straight to executable_dir, as in executable_dir +
        // "config.json".
        const std::string executable_dir = strip_filename(current_executable_path());
        const std::string config_path = resolve_config_path(options, executable_dir);
        // The fixed kConfigReadLimit is used because max_json_size_bytes is known only once this
        // file is parsed.
        const CheckerConfig config = load_checker_config(
            load_intact_json_file(config_path, kConfigReadLimit), executable_dir);
        // The tracer is built only after the config, whose system_trace_enable decides whether it
        // records; errors before this point reach stderr only.
        Tracer tracer(config.system_trace_enable);
        tracer.trace("EVENT_PID " + to_string(current_process_id()));
        tracer.trace("config loaded from path: [" + config_path + "]");
        // Any nonzero value selects the delete mode, which writes no trace file.
        if (options.delete_requested != 0) {
            delete_update_files(config);
            return 0;
        }
        return check_mode(config, tracer);
    } catch (const std::exception& e) {
        // Failures of config loading and of the delete mode end here; check_mode catches its own
        // and writes the trace first.
        std::cerr << current_datetime() << " ERROR: " << e.what() << std::endl;
        return 1;
    }
}

} // namespace checker

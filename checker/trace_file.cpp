/*
 * Hands the trace to write_trace and, only when that yields a path, prints the path to standard
 * output.
 */
#include "checker/trace_file.hpp"

#include "support/update_directory.hpp"

#include <iostream>

namespace checker {

void write_trace_file(const CheckerConfig& config, const Tracer& tracer) noexcept {
    const std::optional<std::string> path =
        checker::write_trace(tracer, config.vendor_name, config.application_name);
    if (!path) {
        return;
    }
    // Output errors are swallowed so the function stays noexcept.
    try {
        std::cout << "Trace written, path: [" << *path << "]" << std::endl;
    } catch (...) {
        // The run's outcome is already decided.
    }
}

} // namespace checker

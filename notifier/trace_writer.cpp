#include "trace_writer.hpp"

#include "resource_loader.hpp"
#include "support/encoding.hpp"
#include "support/update_directory.hpp"

#include <exception>

namespace notifier {

void write_trace_file(Notifier& notifier) {
    if (!notifier.tracer.is_enabled()) {
        return;
    }
    try {
        checker::write_trace(notifier.tracer,
                             checker::narrow(load_resource_string(notifier, kStringVendor)),
                             checker::narrow(load_resource_string(notifier, kStringApplication)));
    } catch (const std::exception&) {
        // A trace that cannot be written is simply absent; the run goes on.
    }
}

} // namespace notifier

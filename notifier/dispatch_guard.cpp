#include "dispatch_guard.hpp"

#include <exception>
#include <string>

namespace notifier {

namespace {

// The text of the exception being handled.
std::string caught_text() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

void trace_caught_exception(checker::Tracer& tracer) noexcept {
    try {
        tracer.trace("ERROR: " + caught_text());
    } catch (...) {
        // The trace of the failure failed too; the message is refused all the same.
    }
}

} // namespace notifier

// The one guard between the system's frames and the notifier's logic. The platform calls the
// window procedure and the update dialog's callback from its own frames (Win32's, or the Linux
// layer's loop), through which nothing may unwind: whatever the logic throws is caught here,
// traced, and the message gets the answer that refuses it.
#pragma once

#include "support/tracer.hpp"

namespace notifier {

// Traces the exception being handled as an ERROR line. Called from a catch handler only; a trace
// that itself fails (no memory left) leaves the failure unrecorded.
void trace_caught_exception(checker::Tracer& tracer) noexcept;

template <typename Result, typename Call>
Result guard_dispatch(checker::Tracer& tracer, Result refusal, const Call& call) noexcept {
    try {
        return call();
    } catch (...) {
        trace_caught_exception(tracer);
        return refusal;
    }
}

} // namespace notifier

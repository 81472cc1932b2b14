// The procedure of the notifier's message-only window: it adds and removes the tray icon and
// turns the tray's events into the update dialog or the end of the run.
#pragma once

#include "notifier_state.hpp"

#include <cstdint>

namespace notifier {

std::intptr_t window_procedure(Notifier& notifier, WindowHandle window, std::uint32_t message,
                               std::uintptr_t wparam, std::intptr_t lparam);

// The window procedure as the platform calls it: window_procedure behind the dispatch guard. A
// message whose handling threw is answered 0, WM_CREATE -1 (a window whose creation failed
// half-way must not live on).
class NotifierWindow final : public WindowProcedure {
public:
    explicit NotifierWindow(Notifier& notifier) : notifier_(notifier) {}

    std::intptr_t handle_message(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                 std::intptr_t lparam) noexcept override;

private:
    Notifier& notifier_;
};

} // namespace notifier

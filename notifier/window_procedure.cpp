/*
 * Dispatches the notifier window's messages. Creation adds the tray icon, destruction removes it
 * and posts quit, and tray callback messages either open the update dialog or, on a balloon
 * timeout before any dialog, destroy the window. NotifierWindow wraps window_procedure in
 * guard_dispatch so no exception leaves a platform callback.
 */
#include "window_procedure.hpp"

#include "dispatch_guard.hpp"
#include "shell_constants.hpp"
#include "tray_notification.hpp"
#include "update_dialog.hpp"

#include <string>

namespace notifier {

namespace {

// The tray events that open the update dialog, with their trace names.
struct DialogRequest {
    std::uint32_t event;
    const char* name;
};
// Any of these opens the dialog; repeats are refused inside show_update_dialog.
constexpr DialogRequest kDialogRequests[] = {
    {kWmContextMenu, "WM_CONTEXTMENU"},
    {kNinSelect, "NIN_SELECT"},
    {kNinBalloonUserClick, "NIN_BALLOONUSERCLICK"},
};

void handle_tray_event(Notifier& notifier, WindowHandle window, std::uint32_t event) {
    for (const DialogRequest& request : kDialogRequests) {
        if (request.event == event) {
            notifier.tracer.trace(std::string("'") + request.name + "' event received");
            show_update_dialog(notifier, window);
            return;
        }
    }
    if (event != kNinBalloonTimeout) {
        return; // mouse movement, keyboard selection, balloon shown or hidden
    }
    notifier.tracer.trace("'NIN_BALLOONTIMEOUT' event received");
    // Once the dialog has been shown only its closing ends the run.
    if (notifier.update_dialog_shown) {
        return;
    }
    notifier.tracer.trace("'NIN_BALLOONTIMEOUT' proceed");
    notifier.platform.destroy_window(window);
}

} // namespace

std::intptr_t window_procedure(Notifier& notifier, WindowHandle window, std::uint32_t message,
                               std::uintptr_t wparam, std::intptr_t lparam) {
    switch (message) {
    case kWmCreate:
        notifier.tracer.trace("'WM_CREATE' event received");
        // Returning -1 from WM_CREATE makes window creation fail, so a failed icon add ends the
        // run before the message loop starts.
        return add_notification(notifier, window) ? 0 : -1;
    case kWmDestroy:
        notifier.tracer.trace("'WM_DESTROY' event received");
        // Its result is ignored; quit is posted either way so the loop always ends.
        delete_notification(notifier, window);
        notifier.platform.post_quit_message(0);
        return 0;
    case kTrayCallbackMessage:
        // Version 4 puts the event in the low word and the icon id in the high word; for example,
        // lparam 0x0001ABCD gives event 0xABCD.
        handle_tray_event(notifier, window, static_cast<std::uint32_t>(lparam) & 0xFFFFu);
        return 0;
    default:
        return notifier.platform.default_window_procedure(window, message, wparam, lparam);
    }
}

std::intptr_t NotifierWindow::handle_message(WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wparam, std::intptr_t lparam) noexcept {
    // This is the answer used when handling throws: -1 refuses creation, while 0 acknowledges any
    // other message.
    const std::intptr_t refusal = message == kWmCreate ? -1 : 0;
    return guard_dispatch(notifier_.tracer, refusal, [&] {
        return window_procedure(notifier_, window, message, wparam, lparam);
    });
}

} // namespace notifier

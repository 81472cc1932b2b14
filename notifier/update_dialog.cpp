/*
 * Shows the update task dialog at most once per run and handles its hyperlink. show_update_dialog
 * fills a TaskDialogConfig from string resources and the texts decide_update stored. It attaches
 * an UpdateDialogEvents object that passes each notification through guard_dispatch to
 * update_dialog_callback, and destroys the notifier window when the modal call returns.
 * update_dialog_callback opens only the offered download link, shows an error dialog if opening
 * fails, and then destroys the dialog.
 */
#include "update_dialog.hpp"

#include "dispatch_guard.hpp"
#include "resource_loader.hpp"
#include "shell_constants.hpp"
#include "support/encoding.hpp"
#include "support/errors.hpp"

#include <string>

namespace notifier {

namespace {

// How much of a link that was not offered goes into the trace.
constexpr std::size_t kTracedLinkLength = 256;

// The footer's link shows its own address.
WideString footer_link(const WideString& url) {
    // For an address u this yields <a href="u">u</a>, so the link text and its target are the
    // same.
    return checker::widen("<a href=\"") + url + checker::widen("\">") + url +
           checker::widen("</a>");
}

// Owned by the still-open update dialog, so it is modal to it; its result is ignored.
void show_browser_error(Notifier& notifier, WindowHandle dialog) {
    MessageDialog error;
    error.owner = dialog;
    error.instance = notifier.instance;
    error.window_title = load_resource_string(notifier, kStringErrorTitle);
    error.main_instruction = load_resource_string(notifier, kStringErrorInstruction);
    error.common_buttons = kTdcbfCloseButton;
    error.icon = kTdErrorIcon;
    notifier.platform.task_dialog(error);
}

// The update dialog's callback as the platform calls it: update_dialog_callback behind the dispatch
// guard; a notification whose handling threw is answered S_OK, like every other.
class UpdateDialogEvents final : public TaskDialogCallback {
public:
    explicit UpdateDialogEvents(Notifier& notifier) : notifier_(notifier) {}

    std::int32_t handle_notification(WindowHandle dialog, std::uint32_t code, std::uintptr_t wparam,
                                     std::intptr_t lparam) noexcept override {
        // kSOk is also the answer when update_dialog_callback throws.
        return guard_dispatch(notifier_.tracer, kSOk, [&] {
            return update_dialog_callback(notifier_, dialog, code, wparam, lparam);
        });
    }

private:
    Notifier& notifier_;
};

} // namespace

void show_update_dialog(Notifier& notifier, WindowHandle window) {
    // The flag is never cleared, so tray events arriving after the first dialog, even while it is
    // still open, are refused.
    if (notifier.update_dialog_shown) {
        notifier.tracer.trace("additional update dialog prevented");
        return;
    }
    // Set before the modal call, because tray events dispatched during the dialog's message loop
    // come back into this function.
    notifier.update_dialog_shown = true;

    TaskDialogConfig config;
    config.footer = footer_link(load_resource_string(notifier, kStringDownloadUrl));
    config.window_title = load_resource_string(notifier, kStringDialogTitle);
    config.expanded_control_text = load_resource_string(notifier, kStringExpandLabel);
    config.parent = window;
    config.instance = notifier.instance;
    config.flags = kUpdateDialogFlags;
    config.common_buttons = kTdcbfCancelButton;
    config.main_icon = kNotificationIconId;
    config.main_instruction = notifier.update_header;
    config.expanded_information = notifier.update_text;
    config.footer_icon = kNotificationIconId;
    // events lives in this frame; task_dialog_indirect is modal, so the pointer stays valid for
    // every notification.
    UpdateDialogEvents events(notifier);
    config.callback = &events;

    notifier.tracer.trace("is due to show update dialog");
    const std::int32_t result = notifier.platform.task_dialog_indirect(config);
    notifier.tracer.trace("update dialog closed, result: [" + checker::to_string(result) + "]");
    // However the dialog closes, destroying the window leads to WM_DESTROY, which removes the icon
    // and posts quit.
    notifier.platform.destroy_window(window);
}

std::int32_t update_dialog_callback(Notifier& notifier, WindowHandle dialog, std::uint32_t code,
                                    std::uintptr_t /*wparam*/, std::intptr_t lparam) {
    // Every other notification is acknowledged and leaves the dialog open.
    if (code != kTdnHyperlinkClicked) {
        notifier.tracer.trace("non-proceed dialog event received, code: [" +
                              checker::to_string(code) + "]");
        return kSOk;
    }
    // For a hyperlink click, lparam carries the href text; a null pointer is read as empty text.
    const auto* href = reinterpret_cast<const WideChar*>(lparam);
    const WideString address = href != nullptr ? WideString(href) : WideString();
    // Only the link the dialog offered is opened; a desktop layer may report whatever its
    // notification server sends, so anything else is traced and the dialog stays.
    if (address != load_resource_string(notifier, kStringDownloadUrl)) {
        notifier.tracer.trace("link not offered ignored, href: [" +
                              checker::narrow(address.substr(0, kTracedLinkLength)) + "]");
        return kSOk;
    }
    notifier.tracer.trace("update proceed selected");
    const std::intptr_t result = notifier.platform.shell_execute(address, kSwShow);
    // Results at or below kShellExecuteLastError are failure codes. The error dialog appears
    // before the update dialog is destroyed, so it still has its owner.
    if (result <= kShellExecuteLastError) {
        notifier.tracer.trace("'ShellExecuteW' fail, error: [" + checker::to_string(result) + "]");
        show_browser_error(notifier, dialog);
    }
    // Destroying the dialog window ends task_dialog_indirect, after which show_update_dialog
    // destroys the notifier window.
    notifier.platform.destroy_window(dialog);
    return kSOk;
}

} // namespace notifier

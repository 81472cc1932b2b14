/*
 * Turns the notifier's platform-neutral dialog descriptions into comctl32 TaskDialog calls, and
 * routes each dialog notification back to a TaskDialogCallback object. run_task_dialog fills a
 * TASKDIALOGCONFIG from TaskDialogConfig and passes the callback object's pointer as the callback
 * data. forward_notification casts that pointer back on every notification. run_message_dialog
 * shows a plain dialog with no callback.
 */
#include "task_dialogs-win32.hpp"

#include "handles-win32.hpp"

#include <commctrl.h>

namespace notifier {

namespace {

HRESULT CALLBACK forward_notification(HWND dialog, UINT code, WPARAM wparam, LPARAM lparam,
                                      LONG_PTR data) {
    // This is the lpCallbackData set from config.callback, so the object must outlive the
    // TaskDialogIndirect call.
    auto* callback = reinterpret_cast<TaskDialogCallback*>(data);
    // With no callback configured, every notification gets the default answer S_OK.
    if (callback == nullptr) {
        return S_OK;
    }
    // The callback lets nothing escape (the notifier's dispatch guard).
    return static_cast<HRESULT>(callback->handle_notification(to_handle<WindowHandle>(dialog), code,
                                                              static_cast<std::uintptr_t>(wparam),
                                                              static_cast<std::intptr_t>(lparam)));
}

// An icon of the instance by resource number (or a standard icon); 0 is no icon.
PCWSTR resource_icon(std::uint16_t id) {
    // MAKEINTRESOURCEW puts the number in the low word of a pointer, so the dialog reads it as a
    // resource identifier rather than as text.
    return id == 0 ? nullptr : MAKEINTRESOURCEW(id);
}

} // namespace

std::int32_t run_task_dialog(const TaskDialogConfig& config) {
    // Value-initialised, so every member not set below stays zero or null, such as custom buttons
    // and radio buttons.
    TASKDIALOGCONFIG record{};
    record.cbSize = sizeof record;
    record.hwndParent = to_hwnd(config.parent);
    record.hInstance = to_hinstance(config.instance);
    record.dwFlags = static_cast<TASKDIALOG_FLAGS>(config.flags);
    record.dwCommonButtons = static_cast<TASKDIALOG_COMMON_BUTTON_FLAGS>(config.common_buttons);
    record.pszWindowTitle = optional_text(config.window_title);
    record.pszMainIcon = resource_icon(config.main_icon);
    record.pszMainInstruction = optional_text(config.main_instruction);
    record.pszContent = optional_text(config.content);
    record.pszExpandedInformation = optional_text(config.expanded_information);
    record.pszExpandedControlText = optional_text(config.expanded_control_text);
    record.pszCollapsedControlText = optional_text(config.collapsed_control_text);
    record.pszFooterIcon = resource_icon(config.footer_icon);
    record.pszFooter = optional_text(config.footer);
    record.pfCallback = forward_notification;
    record.lpCallbackData = reinterpret_cast<LONG_PTR>(config.callback);
    record.cxWidth = config.width;
    // The button, radio and verification outputs are not asked for, so the value returned is the
    // call's HRESULT, not the button that was pressed.
    return static_cast<std::int32_t>(TaskDialogIndirect(&record, nullptr, nullptr, nullptr));
}

std::int32_t run_message_dialog(const MessageDialog& dialog) {
    // The content is given as the empty text, not left out.
    return static_cast<std::int32_t>(TaskDialog(
        to_hwnd(dialog.owner), to_hinstance(dialog.instance), optional_text(dialog.window_title),
        optional_text(dialog.main_instruction), dialog.content.c_str(),
        static_cast<TASKDIALOG_COMMON_BUTTON_FLAGS>(dialog.common_buttons),
        resource_icon(dialog.icon), nullptr));
}

} // namespace notifier

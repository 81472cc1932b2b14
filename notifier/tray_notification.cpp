/*
 * Adds and removes the notifier's single tray icon through the platform layer, using a
 * NotificationRecord with a fixed id, flags and callback message. add_notification loads the small
 * icon, the balloon bitmap at notifier.balloon_icon_path and two string resources, and copies
 * notifier.balloon_text. It then adds the icon and switches it to version 4, tracing and returning
 * false at the first step that fails. delete_notification needs only the window and id, which
 * identify the icon.
 */
#include "tray_notification.hpp"

#include "shell_constants.hpp"
#include "string_ids.hpp"
#include "support/encoding.hpp"
#include "support/errors.hpp"

#include <string>

namespace notifier {

namespace {

// Reads a string resource straight into a record field; the tooltip and the balloon's title are
// reported with the system's error text rather than through the resource loader.
template <std::size_t N>
bool load_field(Notifier& notifier, std::uint32_t id, std::array<WideChar, N>& field,
                const std::string& what) {
    // A count of zero or less is treated as failure: the resource is missing or empty.
    const int count =
        notifier.platform.load_string(notifier.instance, id, field.data(), static_cast<int>(N));
    if (count > 0) {
        return true;
    }
    // The error code is read straight after the failing call, before any tracing can change it.
    const std::uint32_t code = notifier.platform.last_error();
    notifier.tracer.trace("'LoadStringW' for " + what + " fail, error: [" +
                          checker::errcode_to_string(code) + "]");
    return false;
}

} // namespace

bool add_notification(Notifier& notifier, WindowHandle window) {
    NotifierPlatform& platform = notifier.platform;
    notifier.tracer.trace("is due to add notification");

    NotificationRecord record;
    record.window = window;
    record.id = kTrayIconId;
    record.flags = kTrayIconFlags;
    record.callback_message = kTrayCallbackMessage;

    // On success the icon arrives through record.icon; any result other than kSOk ends the add.
    const std::int32_t icon_result =
        platform.load_icon_metric(notifier.instance, kNotificationIconId, kLimSmall, record.icon);
    if (icon_result != kSOk) {
        notifier.tracer.trace("'LoadIconMetric' fail, return: [" + checker::to_string(icon_result) +
                              "]");
        return false;
    }
    record.balloon_icon =
        platform.load_image(notifier.balloon_icon_path, kImageBitmap, kBalloonImageSize,
                            kBalloonImageSize, kLrLoadFromFile);
    // ImageHandle::none marks a failed load; the file path comes from notifier.balloon_icon_path.
    if (record.balloon_icon == ImageHandle::none) {
        const std::uint32_t code = platform.last_error();
        notifier.tracer.trace("'LoadImageW' fail, error: [" + checker::errcode_to_string(code) +
                              "]");
        return false;
    }
    record.info_flags = kBalloonFlags;
    // The operands are evaluated in order and stop early, so the title is not loaded when the
    // tooltip fails.
    if (!load_field(notifier, kStringTooltip, record.tip, "tooltip") ||
        !load_field(notifier, kStringBalloonTitle, record.info_title, "title")) {
        return false;
    }
    // If copy_bounded refuses the balloon text, the add ends here with no trace of its own.
    if (!copy_bounded(record.info, notifier.balloon_text)) {
        return false;
    }
    // The icon must exist before its version can be set; when this fails nothing was added.
    if (!platform.shell_notify_icon(kNimAdd, record)) {
        notifier.tracer.trace("'Shell_NotifyIconW' main fail");
        return false;
    }
    // Version 4 puts the tray event in the low word of the callback lparam, which
    // window_procedure's masking relies on.
    record.version = kNotifyIconVersion4;
    const bool versioned = platform.shell_notify_icon(kNimSetVersion, record);
    notifier.tracer.trace("'Shell_NotifyIconW' version, result: [" + checker::to_string(versioned) +
                          "]");
    // When this is false, window_procedure answers WM_CREATE with -1.
    return versioned;
}

bool delete_notification(Notifier& notifier, WindowHandle window) {
    notifier.tracer.trace("is due to delete notification");
    NotificationRecord record;
    record.window = window;
    record.id = kTrayIconId;
    // Only window and id matter for the delete; flags and texts are left at their defaults.
    const bool deleted = notifier.platform.shell_notify_icon(kNimDelete, record);
    notifier.tracer.trace("'Shell_NotifyIconW' delete, result: [" + checker::to_string(deleted) +
                          "]");
    return deleted;
}

} // namespace notifier

// The process-wide state of one notifier run: the platform it talks through, the tracer, the texts
// the update decision found, and the flag that keeps the update dialog to one. The entry owns it;
// the window procedure and the update dialog's callback work on it.
#pragma once

#include "notifier-platform.hpp"
#include "shell_types.hpp"
#include "support/tracer.hpp"

namespace notifier {

class Notifier final {
public:
    explicit Notifier(NotifierPlatform& platform_interface);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    NotifierPlatform& platform;
    checker::Tracer tracer{false};
    InstanceHandle instance = InstanceHandle::none;
    const WideString window_class_name;
    WideString balloon_text;
    WideString update_header;
    WideString update_text;
    WideString balloon_icon_path;
    bool update_dialog_shown = false;
};

} // namespace notifier

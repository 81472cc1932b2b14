/*
 * Runs one notifier process from start to exit code. Tracing is switched on first, then a named
 * mutex lets only one instance go on, decide_update chooses between exiting and showing the
 * window, and the window run registers a class, creates a message-only window and pumps messages
 * until quit. The trace file is written before the loop and again at the end, and the mutex is
 * released only after that last write.
 */
#include "notifier_entry.hpp"

#include "notifier_state.hpp"
#include "resource_loader.hpp"
#include "shell_constants.hpp"
#include "support/encoding.hpp"
#include "support/errors.hpp"
#include "trace_writer.hpp"
#include "update_decision.hpp"
#include "window_procedure.hpp"

#include <memory>

namespace notifier {

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitWindowFailure = 1;

int run_window(Notifier& notifier) {
    NotifierPlatform& platform = notifier.platform;
    WindowClass window_class;
    window_class.instance = notifier.instance;
    window_class.icon = platform.load_icon(notifier.instance, kNotificationIconId);
    window_class.class_name = notifier.window_class_name;
    // The class keeps a pointer to this stack object, which stays valid because the message loop
    // returns inside this function.
    NotifierWindow procedure(notifier);
    window_class.procedure = &procedure;
    if (!platform.register_window_class(window_class)) {
        const std::uint32_t code = platform.last_error();
        notifier.tracer.trace("'RegisterClassExW' fail, error: [" +
                              checker::errcode_to_string(code) + "]");
        return kExitWindowFailure;
    }
    // Creation adds the tray icon (WM_CREATE); a failed add refuses the window.
    if (platform.create_message_window(notifier.window_class_name, InstanceHandle::none) ==
        WindowHandle::none) {
        const std::uint32_t code = platform.last_error();
        notifier.tracer.trace("'CreateWindowExW' fail, error: [" +
                              checker::errcode_to_string(code) + "]");
        return kExitWindowFailure;
    }
    notifier.tracer.trace("is due to start message loop");
    // The trace so far is on disk while the notifier waits for the user.
    write_trace_file(notifier);

    // The window's destruction posts the quit message.
    Message message;
    // 0 (the quit message) and -1 (failure) both end the loop, and either way the run reports
    // kExitNormal.
    while (platform.get_message(message) > 0) {
        platform.dispatch_message(message);
    }
    return kExitNormal;
}

// The steps after the tracing switch; the mutex stays open until the caller's end of the run.
int run_steps(Notifier& notifier, InstanceHandle instance, std::unique_ptr<MutexHandle>& mutex) {
    NotifierPlatform& platform = notifier.platform;
    // The handle is stored even when another process holds the name, so the caller closes it in
    // either case.
    mutex = platform.create_mutex(load_resource_string(notifier, kStringMutexName));
    // Only the "already exists" code stops the run here. The handle itself is not checked.
    if (platform.is_already_exists(platform.last_error())) {
        notifier.tracer.trace("another instance of notifier is already running");
        return kExitNormal;
    }
    // Set before decide_update and the window run, which read notifier.instance.
    notifier.instance = instance;

    if (!decide_update(notifier)) {
        notifier.tracer.trace("'NOGO' mode exiting");
        notifier.tracer.trace("EVENT_PROCEED 1");
        return kExitNormal;
    }
    notifier.tracer.trace("'GO' mode proceeding");
    notifier.tracer.trace("EVENT_PROCEED 0");
    return run_window(notifier);
}

} // namespace

bool tracing_requested(const WideString& command_line) {
    // For example, "app.exe -v" ends in '-' then 'v' and gives true, while "app.exe -v " or "-V"
    // gives false. There is no check for a separator before the dash.
    const std::size_t size = command_line.size();
    return size >= 2 && command_line[size - 2] == static_cast<WideChar>('-') &&
           command_line[size - 1] == static_cast<WideChar>('v');
}

int run_notifier(NotifierPlatform& platform, InstanceHandle instance) {
    Notifier notifier(platform);
    notifier.tracer.set_enabled(tracing_requested(platform.command_line()));
    notifier.tracer.trace("EVENT_PID " + checker::to_string(platform.process_id()));
    notifier.tracer.trace("tracer initialized");

    std::unique_ptr<MutexHandle> mutex;
    // The mutex is passed by reference so it stays held through the final trace write.
    const int exit_code = run_steps(notifier, instance, mutex);
    write_trace_file(notifier);
    mutex.reset();
    return exit_code;
}

} // namespace notifier

/*
 * Implements the scripted platform the notifier tests run against. Each operation appends a text
 * record to calls, with the operation name first and then its arguments, and checks the public
 * failure switches; a failure stores failure_code in last_error_ through fail(). Window creation
 * and destruction drive the registered window procedure with create and destroy messages, and
 * icon_added_ tracks the tray icon across add, set-version and delete commands. get_message and
 * task_dialog_indirect both consume script steps, so each user action reaches whichever loop is
 * waiting, and an exhausted script closes that loop and sets script_ran_dry.
 */
#include "fake_platform.hpp"

#include "notifier/string_ids.hpp"
#include "support/encoding.hpp"

#include <algorithm>
#include <stdexcept>

namespace test {

using namespace notifier;

// Each step helper fills only the fields its kind uses, leaving event at 0 or address empty.
Step tray_event(std::uint32_t event) {
    return Step{Step::Kind::tray_event, event, {}};
}
Step click_link(const std::string& address) {
    return Step{Step::Kind::click_link, 0, address};
}
Step cancel_dialog() {
    return Step{Step::Kind::cancel_dialog, 0, {}};
}

std::map<std::uint32_t, std::string> default_strings() {
    return {
        {kStringTooltip, "Quelvar Tavrik update"},
        {kStringBalloonTitle, "Quelvar Tavrik update available"},
        {kStringDialogTitle, "Quelvar Tavrik update available"},
        {kStringExpandLabel,
         "To proceed with download and installation please follow a link below"},
        {kStringDownloadUrl, "https://downloads.quelvar.example/tavrik/"},
        {kStringShippedVersion, "10821203004"},
        {kStringVendor, "Quelvar"},
        {kStringApplication, "java-1.8.0-tavrik-1.8.0.212-3.b04.quelvar.windows.x86_64"},
        {kStringMutexName, "fa2f68a3-8a90-46a5-b8dd-6781380566ef"},
        {kStringErrorTitle, "Quelvar Tavrik update error"},
        {kStringErrorInstruction,
         "Default web-browser launch error occured, update application will now exit"},
    };
}

namespace {

// Counts live handles through a reference to the platform's counter: construction increments it
// and destruction decrements it, so a test can check that mutex_handles_open is back to 0 once the
// notifier drops the handle. Copying is deleted so one handle never decrements twice.
class FakeMutex final : public MutexHandle {
public:
    explicit FakeMutex(int& open_handles) : open_handles_(open_handles) { ++open_handles_; }
    ~FakeMutex() override { --open_handles_; }
    FakeMutex(const FakeMutex&) = delete;
    FakeMutex& operator=(const FakeMutex&) = delete;

private:
    int& open_handles_;
};

} // namespace

// Only sets the error code; each caller still returns its own failure value.
void FakePlatform::fail() {
    last_error_ = failure_code;
}

std::size_t FakePlatform::count(const std::string& operation) const {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&operation](const std::string& call) {
            // Matches a record that starts with operation and either ends there or goes on with a
            // space. For operation "load_icon" (9 characters), "load_icon 121" matches, but
            // "load_icon_metric 121 0" has '_' at index 9 and does not. A full record can be
            // passed to count one exact argument list.
            return call.compare(0, operation.size(), operation) == 0 &&
                   (call.size() == operation.size() || call[operation.size()] == ' ');
        }));
}

WideString FakePlatform::command_line() {
    calls.emplace_back("command_line");
    return checker::widen(whole_command_line);
}

std::unique_ptr<MutexHandle> FakePlatform::create_mutex(const WideString& name) {
    calls.push_back("create_mutex " + checker::narrow(name));
    if (mutex_fails) {
        fail();
        return nullptr;
    }
    // A taken mutex still yields a handle and is reported only through last_error, set to the code
    // that is_already_exists accepts; a free mutex clears the error to 0.
    last_error_ = mutex_taken ? kAlreadyExists : 0;
    return std::make_unique<FakeMutex>(mutex_handles_open);
}

int FakePlatform::load_string(InstanceHandle /*instance*/, std::uint32_t id, WideChar* buffer,
                              int capacity) {
    // Every request is recorded by id, including requests that fail.
    loaded_strings.push_back(id);
    const auto found = strings.find(id);
    // A missing entry, an empty entry and a non-positive capacity all fail with 0 before anything
    // is written to buffer.
    if (found == strings.end() || found->second.empty() || capacity <= 0) {
        fail();
        return 0;
    }
    const WideString text = checker::widen(found->second);
    // Keeps one unit for the terminator: a 5000-character entry read into a 4096-unit buffer
    // copies and returns 4095 characters.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

IconHandle FakePlatform::load_icon(InstanceHandle /*instance*/, std::uint16_t id) {
    calls.push_back("load_icon " + std::to_string(id));
    return kIcon;
}

std::int32_t FakePlatform::load_icon_metric(InstanceHandle /*instance*/, std::uint16_t id,
                                            std::int32_t metric, IconHandle& icon) {
    calls.push_back("load_icon_metric " + std::to_string(id) + " " + std::to_string(metric));
    // Any result other than kSOk is returned unchanged and leaves icon untouched; this path does
    // not set last_error.
    if (icon_metric_result != kSOk) {
        return icon_metric_result;
    }
    icon = kIcon;
    return kSOk;
}

ImageHandle FakePlatform::load_image(const WideString& path, std::uint32_t type, int width,
                                     int height, std::uint32_t load_flags) {
    calls.push_back("load_image " + checker::narrow(path) + " " + std::to_string(type) + " " +
                    std::to_string(width) + "x" + std::to_string(height) + " " +
                    std::to_string(load_flags));
    if (image_fails) {
        fail();
        return ImageHandle::none;
    }
    return kImage;
}

bool FakePlatform::register_window_class(const WindowClass& window_class) {
    calls.push_back("register_window_class " + checker::narrow(window_class.class_name));
    if (register_fails) {
        fail();
        return false;
    }
    registered_class = window_class;
    return true;
}

WindowHandle FakePlatform::create_message_window(const WideString& class_name,
                                                 InstanceHandle /*instance*/) {
    calls.push_back("create_message_window " + checker::narrow(class_name));
    // Creation succeeds only for the class name last registered; any other name fails before a
    // procedure is called.
    if (!registered_class || registered_class->class_name != class_name) {
        fail();
        return WindowHandle::none;
    }
    // deliver and destroy_window call this stored procedure from now on.
    procedure_ = registered_class->procedure;
    window_alive_ = true;
    // A create handler that answers -1 aborts creation. The window is marked dead first, still
    // receives the destroy message, and the call returns none.
    if (procedure_->handle_message(kWindow, kWmCreate, 0, 0) == -1) {
        window_alive_ = false;
        procedure_->handle_message(kWindow, kWmDestroy, 0, 0);
        fail();
        return WindowHandle::none;
    }
    return kWindow;
}

bool FakePlatform::destroy_window(WindowHandle window) {
    calls.push_back("destroy_window " + std::to_string(static_cast<std::uintptr_t>(window)));
    // The live message window gets its destroy message once. Destroying it a second time, or
    // destroying kDialog when no dialog is open, fails.
    if (window == kWindow && window_alive_) {
        window_alive_ = false;
        procedure_->handle_message(kWindow, kWmDestroy, 0, 0);
        return true;
    }
    if (window == kDialog && dialog_open_) {
        close_dialog();
        return true;
    }
    fail();
    return false;
}

std::intptr_t FakePlatform::default_window_procedure(WindowHandle /*window*/, std::uint32_t message,
                                                     std::uintptr_t /*wparam*/,
                                                     std::intptr_t /*lparam*/) {
    calls.push_back("default_window_procedure " + std::to_string(message));
    return 0;
}

void FakePlatform::post_quit_message(int exit_code) {
    calls.push_back("post_quit_message " + std::to_string(exit_code));
    Message quit;
    quit.message = kWmQuit;
    quit.wparam = static_cast<std::uintptr_t>(exit_code);
    // The quit message is queued, not delivered, so get_message hands it out after any messages
    // already waiting; wparam carries the exit code.
    queue_.push_back(quit);
}

Message FakePlatform::tray_message(std::uint32_t event) const {
    Message message;
    message.window = kWindow;
    message.message = kTrayCallbackMessage;
    // Version 4 layout: the icon's identifier in the high word.
    message.lparam = static_cast<std::intptr_t>(event | (1u << 16));
    return message;
}

int FakePlatform::get_message(Message& message) {
    // on_loop_start runs only on the first call, before any script step is taken, so it sees the
    // state just before the loop waits.
    if (!loop_started_) {
        loop_started_ = true;
        if (on_loop_start) {
            on_loop_start();
        }
    }
    // Steps are taken only while the queue is empty, so a queued quit goes out first. Each tray
    // step queues one message, which is returned at once.
    while (queue_.empty()) {
        if (script.empty()) {
            // Nothing left to do: end the loop rather than hang, and let the test see it.
            script_ran_dry = true;
            post_quit_message(0);
            break;
        }
        const Step step = script.front();
        script.pop_front();
        if (step.kind == Step::Kind::tray_event) {
            queue_.push_back(tray_message(step.event));
        } else {
            // Link and cancel steps have no dialog to act on here, so they are dropped with a
            // marker in calls and the next step is taken.
            calls.emplace_back("dialog step without a dialog");
        }
    }
    message = queue_.front();
    queue_.pop_front();
    // Returns 0 only for the quit message, so a loop that runs while the result is nonzero stops
    // there.
    return message.message == kWmQuit ? 0 : 1;
}

std::intptr_t FakePlatform::deliver(const Message& message) {
    // Messages for other windows, or messages arriving after the destroy message, are dropped with
    // result 0.
    if (message.window != kWindow || !window_alive_) {
        return 0;
    }
    return procedure_->handle_message(message.window, message.message, message.wparam,
                                      message.lparam);
}

void FakePlatform::dispatch_message(const Message& message) {
    deliver(message);
}

bool FakePlatform::shell_notify_icon(std::uint32_t command, const NotificationRecord& record) {
    calls.push_back("shell_notify_icon " + std::to_string(command));
    shell_calls.emplace_back(command, record);
    bool result = false;
    if (command == kNimAdd) {
        // The throw happens after the call is recorded in calls and shell_calls but before the
        // icon state changes.
        if (add_throws) {
            throw std::runtime_error("scripted failure of NIM_ADD");
        }
        // Add succeeds only while no icon is added, so a second add before a delete fails.
        result = !add_fails && !icon_added_;
        icon_added_ = icon_added_ || result;
    } else if (command == kNimSetVersion) {
        result = icon_added_ && !version_fails;
    } else if (command == kNimDelete) {
        // Delete succeeds only if an icon was added, and it always clears the flag. Any other
        // command keeps result false and fails.
        result = icon_added_;
        icon_added_ = false;
    }
    if (!result) {
        fail();
    }
    return result;
}

void FakePlatform::close_dialog() {
    // The flag is cleared before the destroyed notification so that the modal loop stops after
    // this pass.
    dialog_open_ = false;
    dialog_callback_->handle_notification(kDialog, kTdnDestroyed, 0, 0);
}

std::int32_t FakePlatform::task_dialog_indirect(const TaskDialogConfig& config) {
    calls.emplace_back("task_dialog_indirect");
    task_dialogs.push_back(config);
    // A scripted failure returns its code before any callback is stored or notified.
    if (dialog_failure) {
        return *dialog_failure;
    }
    dialog_callback_ = config.callback;
    dialog_open_ = true;
    dialog_callback_->handle_notification(kDialog, kTdnDialogConstructed, 0, 0);
    dialog_callback_->handle_notification(kDialog, kTdnCreated, 0, 0);
    // The dialog's modal loop: the script goes on, tray events reach the window meanwhile.
    while (dialog_open_) {
        if (script.empty()) {
            script_ran_dry = true;
            close_dialog();
            break;
        }
        const Step step = script.front();
        script.pop_front();
        if (step.kind == Step::Kind::tray_event) {
            deliver(tray_message(step.event));
        } else if (step.kind == Step::Kind::click_link) {
            const WideString href = checker::widen(step.address);
            // href lives only until the end of this iteration, so the pointer in lparam is valid
            // only during the callback.
            dialog_callback_->handle_notification(kDialog, kTdnHyperlinkClicked, 0,
                                                  reinterpret_cast<std::intptr_t>(href.c_str()));
        } else if (dialog_callback_->handle_notification(kDialog, kTdnButtonClicked, kIdCancel,
                                                         0) == kSOk) {
            close_dialog();
        }
    }
    // Returns kSOk whenever the dialog was shown, however it was closed.
    return kSOk;
}

std::int32_t FakePlatform::task_dialog(const MessageDialog& dialog) {
    calls.emplace_back("task_dialog");
    message_dialogs.push_back(dialog);
    // Only records the dialog; it runs no loop and consumes no script steps.
    return kSOk;
}

std::intptr_t FakePlatform::shell_execute(const WideString& address, int show_command) {
    calls.push_back("shell_execute " + checker::narrow(address) + " " +
                    std::to_string(show_command));
    opened_addresses.push_back(address);
    if (shell_execute_throws) {
        // The address is recorded before the throw, so opened_addresses still shows the attempt;
        // the thrown value is an int, not a std::exception.
        throw 7;
    }
    return shell_execute_result;
}

} // namespace test

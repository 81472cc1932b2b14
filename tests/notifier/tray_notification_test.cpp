/*
 * Tests how the tray icon is added and removed, using a FakePlatform that logs each platform call
 * and keeps each record handed to shell_notify_icon. Most tests build a fresh Notifier through
 * add, call add_notification or delete_notification, then check three things: the call log, the
 * fields of each record and the tracer's lines. The last test runs run_notifier end to end, with a
 * version file in a DataHome and one failure scripted per case. It reads the trace file from the
 * add line onward and checks the exit code and that no mutex handle is left open.
 */
#include "notifier/tray_notification.hpp"

#include "fake_platform.hpp"
#include "notifier/notifier_entry.hpp"
#include "notifier/notifier_state.hpp"
#include "notifier/shell_constants.hpp"
#include "notifier/string_ids.hpp"
#include "support/encoding.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using notifier::NotificationRecord;
using test::FakePlatform;

// The balloon text add uses unless a test passes its own.
const char* const kBalloonText = "Tavrik version 1.8.0.222-1.b10 is available for download";

std::string text(const notifier::WideString& wide) {
    return checker::narrow(wide);
}

// The trace is copied out because the Notifier that owns the tracer is local to add and is gone
// once add returns.
struct Added {
    bool result;
    std::vector<std::string> trace;
};

// Each call builds a new Notifier, but the FakePlatform passed in outlives it and keeps what the
// add did. A later Notifier on the same platform therefore sees the added icon.
Added add(FakePlatform& platform, const std::string& balloon_text = kBalloonText) {
    notifier::Notifier notifier(platform);
    notifier.tracer.set_enabled(true);
    notifier.instance = static_cast<notifier::InstanceHandle>(7);
    notifier.balloon_text = checker::widen(balloon_text);
    notifier.balloon_icon_path = checker::widen("/opt/quelvar/icon.bmp");
    const bool result = notifier::add_notification(notifier, FakePlatform::kWindow);
    return {result, test::trace_lines(notifier.tracer)};
}

TEST(TrayNotification, AddFillsTheRecordAndAsksForVersion4) {
    FakePlatform platform;
    const Added added = add(platform);

    EXPECT_TRUE(added.result);
    EXPECT_EQ(added.trace, (std::vector<std::string>{"is due to add notification",
                                                     "'Shell_NotifyIconW' version, result: [1]"}));
    // The icon and the balloon picture are loaded before the first shell call, and the version
    // request comes second. Because of this order, a failed load means the shell is never called.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                  "load_icon_metric 121 0",
                                  "load_image /opt/quelvar/icon.bmp 0 128x128 16",
                                  "shell_notify_icon 0",
                                  "shell_notify_icon 4",
                              }));
    // Two shell calls are expected: the add and the version request. Both must carry the full
    // record.
    ASSERT_EQ(platform.shell_calls.size(), 2u);
    const NotificationRecord& record = platform.shell_calls[0].second;
    EXPECT_EQ(record.window, FakePlatform::kWindow);
    EXPECT_EQ(record.id, 1u);
    EXPECT_EQ(record.flags, 0x97u);
    EXPECT_EQ(record.callback_message, 0x8001u);
    EXPECT_EQ(record.icon, FakePlatform::kIcon);
    EXPECT_EQ(record.balloon_icon, FakePlatform::kImage);
    EXPECT_EQ(record.info_flags, 0x94u);
    EXPECT_EQ(record.version, 0u) << "the version is set for the second call only";
    EXPECT_EQ(text(notifier::field_text(record.tip)), "Quelvar Tavrik update");
    EXPECT_EQ(text(notifier::field_text(record.info_title)), "Quelvar Tavrik update available");
    EXPECT_EQ(text(notifier::field_text(record.info)), kBalloonText);

    const NotificationRecord& versioned = platform.shell_calls[1].second;
    EXPECT_EQ(versioned.version, 4u);
    EXPECT_EQ(versioned.flags, 0x97u);
    EXPECT_EQ(text(notifier::field_text(versioned.info)), kBalloonText);
}

// The texts are cut to their fields, which keep room for a terminating NUL. The 200-character
// tooltip becomes 127 characters and the 100-character title becomes 63.
TEST(TrayNotification, LongResourceTextsAreCutToTheirFields) {
    FakePlatform platform;
    platform.strings[notifier::kStringTooltip] = std::string(200, 't');
    platform.strings[notifier::kStringBalloonTitle] = std::string(100, 'b');

    ASSERT_TRUE(add(platform).result);

    const NotificationRecord& record = platform.shell_calls.at(0).second;
    EXPECT_EQ(text(notifier::field_text(record.tip)), std::string(127, 't'));
    EXPECT_EQ(text(notifier::field_text(record.info_title)), std::string(63, 'b'));
}

// The balloon text's limit counts UTF-16 units: U+1D11E takes two of them.
TEST(TrayNotification, BalloonTextMustFitIn255Units) {
    // U+1D11E counts as two units. So 253 letters plus the clef make 255 units and are accepted,
    // while 254 letters plus the clef make 256 units and are refused.
    const std::string clef = "\xF0\x9D\x84\x9E";
    struct Case {
        const char* name;
        std::string text;
        bool added;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"255 units", std::string(253, 'a') + clef, true},
        {"256 units", std::string(254, 'a') + clef, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        const Added added = add(platform, c.text);
        EXPECT_EQ(added.result, c.added);
        // A refused text stops the add before any shell call. That is why the count is 0 rather
        // than 1.
        EXPECT_EQ(platform.count("shell_notify_icon"), c.added ? 2u : 0u);
        // A text that does not fit has no trace line of its own.
        EXPECT_EQ(added.trace.size(), c.added ? 2u : 1u);
    }
}

TEST(TrayNotification, DeleteNamesTheIconAndReportsWhetherItWasThere) {
    FakePlatform platform;
    notifier::Notifier notifier(platform);
    notifier.tracer.set_enabled(true);

    // A delete with no icon present gets result 0 and returns false. After add has put the icon in
    // through the same platform, the delete gets 1 and returns true.
    EXPECT_FALSE(notifier::delete_notification(notifier, FakePlatform::kWindow));
    ASSERT_TRUE(add(platform).result);
    EXPECT_TRUE(notifier::delete_notification(notifier, FakePlatform::kWindow));

    EXPECT_EQ(test::trace_lines(notifier.tracer),
              (std::vector<std::string>{
                  "is due to delete notification", "'Shell_NotifyIconW' delete, result: [0]",
                  "is due to delete notification", "'Shell_NotifyIconW' delete, result: [1]"}));
    const NotificationRecord& record = platform.shell_calls.back().second;
    // The delete record names only the window and icon id 1, which is enough for the shell to find
    // the icon.
    EXPECT_EQ(platform.shell_calls.back().first, notifier::kNimDelete);
    EXPECT_EQ(record.window, FakePlatform::kWindow);
    EXPECT_EQ(record.id, 1u);
}

// Each failure of the add refuses the window; the run ends with exit code 1 after the removal.
TEST(TrayNotification, FailedAddEndsTheRunWithExitCode1) {
    // Every case ends with CreateWindowExW traced as failing with this same code, after the window
    // has been destroyed.
    const std::string error = "[" + checker::errcode_to_string(5) + "]";
    struct Case {
        const char* name;
        std::function<void(FakePlatform&, test::DataHome&)> arrange;
        std::vector<std::string> lines; // after "is due to add notification"
    };
    // This is the common tail when the icon never got in. The window is destroyed, its delete
    // finds nothing and returns result 0, and the window creation is then reported as failed.
    const std::vector<std::string> removal_of_nothing = {
        "'WM_DESTROY' event received", "is due to delete notification",
        "'Shell_NotifyIconW' delete, result: [0]", "'CreateWindowExW' fail, error: " + error};
    // Joins one case's own lines onto the common tail, which keeps each expectation short.
    auto then = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"icon", [](FakePlatform& p, test::DataHome&) { p.icon_metric_result = -2147024894; },
         then({"'LoadIconMetric' fail, return: [-2147024894]"}, removal_of_nothing)},
        {"image", [](FakePlatform& p, test::DataHome&) { p.image_fails = true; },
         then({"'LoadImageW' fail, error: " + error}, removal_of_nothing)},
        {"tooltip",
         [](FakePlatform& p, test::DataHome&) { p.strings.erase(notifier::kStringTooltip); },
         then({"'LoadStringW' for tooltip fail, error: " + error}, removal_of_nothing)},
        {"title",
         [](FakePlatform& p, test::DataHome&) { p.strings.erase(notifier::kStringBalloonTitle); },
         then({"'LoadStringW' for title fail, error: " + error}, removal_of_nothing)},
        {"balloon text of 256 units",
         [](FakePlatform&, test::DataHome& home) {
             // This case goes through run_notifier, so the balloon text comes from version.json
             // rather than from the Notifier. Its 256 one-unit characters go one past the 255-unit
             // limit. Since such a text has no trace line of its own, only the common tail follows
             // the add line.
             checker::VersionDescriptor version = test::newer_version();
             version.ui_balloon_text = std::string(256, 'x');
             home.write_version(version);
         },
         removal_of_nothing},
        {"shell add", [](FakePlatform& p, test::DataHome&) { p.add_fails = true; },
         then({"'Shell_NotifyIconW' main fail"}, removal_of_nothing)},
        // What the creation throws is traced by the window procedure's guard, which refuses it.
        {"shell add throws", [](FakePlatform& p, test::DataHome&) { p.add_throws = true; },
         then({"ERROR: scripted failure of NIM_ADD"}, removal_of_nothing)},
        {"version",
         [](FakePlatform& p, test::DataHome&) { p.version_fails = true; },
         {"'Shell_NotifyIconW' version, result: [0]", "'WM_DESTROY' event received",
          "is due to delete notification", "'Shell_NotifyIconW' delete, result: [1]",
          "'CreateWindowExW' fail, error: " + error}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DataHome home;
        home.write_version(test::newer_version());
        FakePlatform platform;
        c.arrange(platform, home);

        // Every failing case, including the version request that fails after a successful add,
        // must lead to exit code 1.
        const int exit_code = notifier::run_notifier(platform, notifier::InstanceHandle{1});

        EXPECT_EQ(exit_code, 1);
        const auto trace = test::trace_file_lines(home.trace_path());
        // Only the lines from the add onward are compared, so the earlier decision lines in the
        // trace file do not matter here.
        EXPECT_EQ(test::lines_from(trace, "is due to add notification"),
                  then({"is due to add notification"}, c.lines));
        // Every failure path must still release the mutex handle the run opened.
        EXPECT_EQ(platform.mutex_handles_open, 0);
    }
}

} // namespace

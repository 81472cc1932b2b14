/*
 * Tests the update directory tree derived from a data directory, a vendor name and an application
 * name. It also tests the removal of stale temporary files and write_trace. The vendor,
 * application and update directories nest in that order; the two JSON files live inside update and
 * the lock file sits beside it. WriteTrace points XDG_DATA_HOME at a temporary directory and uses
 * a per-process vendor name. Its TearDown removes the files first, then the directories from the
 * innermost outward.
 */
#include "support/update_directory.hpp"

#include "support/files.hpp"
#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UpdateDirectory, LayoutBelowTheDataDirectory) {
    // The data directory already ends with '/', so the vendor name is appended directly.
    const checker::UpdateDirectory paths =
        checker::update_directory("D/", "fennory", "update_checker");
    EXPECT_EQ(paths.vendor_dir, "D/fennory");
    EXPECT_EQ(paths.application_dir, "D/fennory/update_checker");
    EXPECT_EQ(paths.update_dir, "D/fennory/update_checker/update");
    EXPECT_EQ(paths.version_file, "D/fennory/update_checker/update/version.json");
    EXPECT_EQ(paths.trace_file, "D/fennory/update_checker/update/trace.json");
    EXPECT_EQ(paths.lock_file, "D/fennory/update_checker/update.lock");
}

TEST(UpdateDirectory, LeftoversOfTheTwoFilesGoAndNothingElse) {
    test::TempDir dir;
    const checker::UpdateDirectory paths = checker::update_directory(dir.path() + "/", "v", "a");
    checker::create_directory(paths.vendor_dir);
    checker::create_directory(paths.application_dir);
    checker::create_directory(paths.update_dir);
    for (const char* name :
         {"version.json", "trace.json", "version.json.123.tmp", "trace.json.0123456789abcdef.tmp",
          "notes.json.123.tmp", "version.json.mine.tmp"}) {
        test::write_file(paths.update_dir + "/" + name, "x");
    }
    // Only version.json and trace.json leftovers with a hexadecimal middle part are removed; other
    // base names and non-hex middles such as mine are kept, as are the two real files.
    checker::remove_leftovers(paths);
    EXPECT_EQ(test::list_directory(paths.update_dir),
              "notes.json.123.tmp trace.json version.json version.json.mine.tmp");
}

// On Linux in a data directory of the test's own; on Windows the profile's own, in a vendor
// directory named for this process that the test removes again.
class WriteTrace : public ::testing::Test {
protected:
    // Files go before the update directory, and directories go innermost first, since each must be
    // empty before it can be removed.
    void TearDown() override {
        checker::delete_file(paths.trace_file);
        checker::delete_file(paths.lock_file);
        checker::delete_directory(paths.update_dir);
        checker::delete_directory(paths.application_dir);
        checker::delete_directory(paths.vendor_dir);
    }

    test::TempDir dir;
    // Members are initialized in declaration order, so this variable is set before
    // get_userdata_dir is called for paths.
    test::ScopedEnv data_home{"XDG_DATA_HOME", dir.path()};
    const std::string vendor =
        "update_checker_test_" + std::to_string(checker::current_process_id());
    const checker::UpdateDirectory paths =
        checker::update_directory(checker::get_userdata_dir(), vendor, "a");
    checker::Tracer tracer{true};
};

TEST_F(WriteTrace, StoresTheTraceAndCleansUp) {
    tracer.trace("hello");
    checker::create_directory(paths.vendor_dir);
    checker::create_directory(paths.application_dir);
    checker::create_directory(paths.update_dir);
    // A stale temporary from an earlier run must be cleared by write_trace, which leaves only
    // trace.json.
    test::write_file(paths.update_dir + "/trace.json.99.tmp", "left by a killed run");
    EXPECT_EQ(checker::write_trace(tracer, vendor, "a"), paths.trace_file);
    EXPECT_EQ(test::list_directory(paths.update_dir), "trace.json");
    EXPECT_NE(test::read_file(paths.trace_file).find("hello"), std::string::npos);
}

TEST_F(WriteTrace, NothingWithoutTheDirectoryOrWhileTracingIsOff) {
    // Without the update directory, write_trace returns nullopt instead of creating it.
    EXPECT_EQ(checker::write_trace(tracer, vendor, "a"), std::nullopt);
    checker::create_directory(paths.vendor_dir);
    checker::create_directory(paths.application_dir);
    checker::create_directory(paths.update_dir);
    const checker::Tracer off(false);
    // A disabled tracer writes nothing even when the directory exists, and the application
    // directory then holds only update, with no lock file left.
    EXPECT_EQ(checker::write_trace(off, vendor, "a"), std::nullopt);
    EXPECT_EQ(test::list_directory(paths.update_dir), "");
    EXPECT_EQ(test::list_directory(paths.application_dir), "update");
}

} // namespace

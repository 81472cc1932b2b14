#!/usr/bin/env python3
"""The checker's two files under injected faults (the LD_PRELOAD shim fails write, fsync, rename,
mkdir or the creation of a file with ENOSPC, EACCES or EIO): version.json and trace.json are always
the old or the new whole file, never torn, no temporary file is left, and the messages are the
documented ones. Also a read-only update directory, a directory in version.json's place,
checkers running at once and overlapping, leftovers of killed runs, the update directory's lock
held elsewhere and the permissions of what the checker creates."""

import fcntl
import itertools
import os
import stat
import subprocess
import time

import hardening_harness as hh
from hardening_harness import NEW_VERSION, OLD_VERSION, harness

STRERROR = {"ENOSPC": (28, "No space left on device"), "EACCES": (13, "Permission denied"),
            "EIO": (5, "Input/output error"), "EISDIR": (21, "Is a directory")}
OLD_TRACE = b'{\n    "2020-01-01_00:00:00_1": "an earlier run"\n}'
# Temporary files of the checker's own pattern, as killed runs leave them (the process id of
# earlier versions, the random tag of the present one).
LEFTOVERS = ["version.json.4711.tmp", "trace.json.0123456789abcdef.tmp", "version.json.9f.tmp"]
gates = itertools.count(1)


class FileFaults(hh.HardeningTestCase):

    def setUp(self):
        super().setUp()
        self.old_version = harness.version_json(*OLD_VERSION)
        self.new_version = harness.version_json(*NEW_VERSION)

    def write_error(self, name):
        return f"Error dumping JSON: ['write' error: [{STRERROR[name][1]}], filepath: [{self.version_file}]]"

    def replace_error(self, name, path=None):
        code, text = STRERROR[name]
        return (f"Cannot open file: [{path or self.version_file}], with mode: [w], "
                f"error: [code: [{code}], message: [{text}]]")

    def prepare(self, trace=False):
        self.write_config(system_trace_enable=trace)
        self.write_version_file(self.old_version)
        if trace:
            with open(self.trace_file, "wb") as out:
                out.write(OLD_TRACE)

    def test_version_file_stays_whole_when_its_replacement_fails(self):
        cases = [
            ("write", "1", "ENOSPC", self.write_error("ENOSPC")),
            ("write", "7", "EIO", self.write_error("EIO")),  # part-way through the document
            ("write", "1+", "ENOSPC", self.write_error("ENOSPC")),
            ("fsync", "1", "EIO", self.write_error("EIO")),
            ("rename", "1", "EACCES", self.replace_error("EACCES")),
            ("rename", "1", "ENOSPC", self.replace_error("ENOSPC")),
            ("rename", "1", "EIO", self.replace_error("EIO")),
            # A read-only update directory, as root sees it only through the shim.
            ("create", "1", "EACCES", self.replace_error("EACCES")),
        ]
        for call, at, error, message in cases:
            with self.subTest(call=call, at=at, errno=error):
                self.prepare()
                run = self.run_faulted({"FAULT_CALL": call, "FAULT_AT": at, "FAULT_ERRNO": error,
                                        "FAULT_PATH": "version.json"})
                self.assertTrue(self.injected_faults(), "the fault was never injected")
                self.assert_check_error(run, message, OLD_VERSION[1])
                self.assertEqual(self.read_version_file(), self.old_version)
                self.assertEqual(self.update_dir_entries(), ["version.json"])

    def test_the_trace_records_the_failed_replacement(self):
        self.prepare(trace=True)
        run = self.run_faulted({"FAULT_CALL": "fsync", "FAULT_AT": "1", "FAULT_ERRNO": "EIO",
                                "FAULT_PATH": "version.json"})
        self.assertEqual(run.returncode, 1, run)
        self.assertEqual(self.read_version_file(), self.old_version)
        self.assertEqual(self.trace_messages()[-1], "ERROR: " + self.write_error("EIO"))
        self.assertEqual(run.stdout, f"Trace written, path: [{self.trace_file}]\n")
        self.assert_no_temporary_files()

    def test_trace_file_stays_whole_and_the_run_succeeds(self):
        for call, error in (("write", "ENOSPC"), ("fsync", "EIO"), ("rename", "EACCES"),
                            ("create", "EACCES")):
            with self.subTest(call=call, errno=error):
                self.prepare(trace=True)
                run = self.run_faulted({"FAULT_CALL": call, "FAULT_AT": "1", "FAULT_ERRNO": error,
                                        "FAULT_PATH": "trace.json"})
                self.assertTrue(self.injected_faults(), "the fault was never injected")
                # No "Trace written" line: the INFO line is all of standard output.
                self.assert_info(run, OLD_VERSION[1], NEW_VERSION[1])
                self.assertEqual(self.read_version_file(), self.new_version)
                with open(self.trace_file, "rb") as trace:
                    self.assertEqual(trace.read(), OLD_TRACE)
                self.assertEqual(self.update_dir_entries(), ["trace.json", "version.json"])

    def test_directories_that_cannot_be_created(self):
        cases = [
            (self.update_dir, "EACCES",
             f"Error getting creating dir, path: [{self.update_dir}], error: [code: [13], "
             "message: [Permission denied]]"),
            (self.update_dir, "ENOSPC",
             f"Error getting creating dir, path: [{self.update_dir}], error: [code: [28], "
             "message: [No space left on device]]"),
            # The data directory itself is made by the lookup, which then has no directory.
            (self.data_home, "EIO", "Error getting userdata dir"),
        ]
        for path, error, message in cases:
            with self.subTest(path=path, errno=error):
                self.write_config()
                run = self.run_faulted({"FAULT_CALL": "mkdir", "FAULT_AT": "1", "FAULT_ERRNO": error,
                                        "FAULT_PATH": path})
                self.assertTrue(self.injected_faults(), "the fault was never injected")
                self.assert_error(run, message, local_path="")
                self.assertFalse(os.path.exists(self.version_file))

    def test_read_only_update_directory(self):
        if os.geteuid() == 0:
            self.skipTest("running as root, whom permission bits do not stop; the shim's EACCES "
                          "cases of test_version_file_stays_whole_when_its_replacement_fails "
                          "stand in for it")
        self.prepare()
        os.chmod(self.update_dir, stat.S_IRUSR | stat.S_IXUSR)
        self.addCleanup(os.chmod, self.update_dir, stat.S_IRWXU)
        run = self.run_faulted()
        self.assert_check_error(run, self.replace_error("EACCES"), OLD_VERSION[1])
        self.assertEqual(self.read_version_file(), self.old_version)
        self.assertEqual(self.update_dir_entries(), ["version.json"])

    def test_a_directory_in_place_of_the_version_file(self):
        self.write_config()
        os.makedirs(os.path.join(self.version_file, "inside"))
        run = self.run_faulted()
        self.assert_check_error(run, self.replace_error("EISDIR"))
        self.assertTrue(os.path.isdir(os.path.join(self.version_file, "inside")))
        self.assertEqual(self.update_dir_entries(), ["version.json"])

    def test_checkers_running_at_once(self):
        other_config = os.path.join(self.tmp, "other.json")
        self.write_config(f"dm?version={OLD_VERSION[0]}")
        os.replace(self.config_path, other_config)
        self.write_config()
        for configs, outcomes in (([self.config_path] * 2, [self.new_version]),
                                  ([self.config_path, other_config],
                                   [self.new_version, self.old_version])):
            for _ in range(10):
                self.remove_version_file()
                runs = self.run_at_once(configs)
                for run in runs:
                    self.assertEqual(run.returncode, 0, run)
                self.assertIn(self.read_version_file(), outcomes)
                self.assertEqual(self.update_dir_entries(), ["version.json"])


    def lock_file(self):
        return os.path.join(os.path.dirname(self.update_dir), "update.lock")

    def start_held_run(self, version):
        """A checker whose download the service holds until release() is called; returns once the
        request has arrived, so the run has read the stored file already."""
        gate = f"g{os.getpid()}n{next(gates)}"
        config = os.path.join(self.tmp, f"{gate}.json")
        self.write_config(f"gate/{gate}?version={version[0]}")
        os.replace(self.config_path, config)
        process = subprocess.Popen([harness.checker_path, "--config", config],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=self.environment(), cwd=self.tmp,
                                   text=True)
        release = lambda: open(os.path.join(self.service.directory, gate + ".open"), "w").close()

        def end():
            release()
            try:
                process.communicate(timeout=harness.RUN_LIMIT_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()

        self.addCleanup(end)
        deadline = time.monotonic() + harness.RUN_LIMIT_SECONDS
        while not any(f"/gate/{gate}" in r["target"] for r in self.new_requests()):
            self.assertIsNone(process.poll(), "the held run ended before its download")
            self.assertLess(time.monotonic(), deadline, "the held run never asked")
            time.sleep(0.02)
        return process, release

    def test_overlapping_runs_keep_the_larger_version(self):
        # The held run read the stored file before the other run replaced it and ends after it.
        cases = [(OLD_VERSION, NEW_VERSION, NEW_VERSION), (NEW_VERSION, OLD_VERSION, NEW_VERSION)]
        for held_offer, other_offer, kept in cases:
            with self.subTest(held=held_offer[0], other=other_offer[0]):
                self.remove_version_file()
                held, release = self.start_held_run(held_offer)
                self.write_config(f"dm?version={other_offer[0]}")
                self.assert_info(self.run_faulted(), 0, other_offer[1])
                release()
                stdout, stderr = held.communicate(timeout=harness.RUN_LIMIT_SECONDS)
                self.assertEqual((held.returncode, stderr), (0, ""), stdout)
                if held_offer == kept:
                    self.assertIn(f"old version_number: [{other_offer[1]}]", stdout)
                else:
                    self.assertEqual(stdout, "", "nothing stored over a larger version")
                self.assertEqual(self.read_version_file(), harness.version_json(*kept))
                self.assertEqual(self.update_dir_entries(), ["version.json"])

    def test_leftovers_of_killed_runs_go_and_nothing_else(self):
        self.prepare()
        for name in LEFTOVERS + ["version.json.mine.tmp"]:
            with open(os.path.join(self.update_dir, name), "wb") as out:
                out.write(b"{")
        self.assert_info(self.run_faulted(), OLD_VERSION[1], NEW_VERSION[1])
        self.assertEqual(self.update_dir_entries(), ["version.json", "version.json.mine.tmp"])

        os.remove(os.path.join(self.update_dir, "version.json.mine.tmp"))
        for name in LEFTOVERS:
            with open(os.path.join(self.update_dir, name), "wb") as out:
                out.write(b"{")
        run = harness.run_program([harness.checker_path, "--config", self.config_path, "--delete"],
                                  self.environment(), self.tmp)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        self.assertEqual(os.listdir(self.data_home), [], "every directory of the checker went")

    def test_a_lock_held_for_ever_ends_the_run_within_its_bound(self):
        self.prepare()
        with open(self.lock_file(), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            run = self.run_faulted()
        self.assert_check_error(run, f"Cannot lock file: [{self.lock_file()}], error: [held by "
                                     "another process for longer than: [30000] milliseconds]",
                                OLD_VERSION[1])
        self.assertEqual(self.read_version_file(), self.old_version)

    def test_what_the_checker_creates_is_the_users_alone_whatever_the_umask(self):
        self.write_config(system_trace_enable=True)
        previous = os.umask(0)
        try:
            run = self.run_faulted()
        finally:
            os.umask(previous)
        self.assert_info_and_trace(run)
        application_dir = os.path.dirname(self.update_dir)
        for path, mode in ((os.path.dirname(application_dir), 0o700), (application_dir, 0o700),
                           (self.update_dir, 0o700), (self.version_file, 0o600),
                           (self.trace_file, 0o600), (self.lock_file(), 0o600)):
            self.assertEqual(stat.S_IMODE(os.lstat(path).st_mode), mode, path)

    def assert_info_and_trace(self, run):
        self.assertEqual((run.returncode, run.stderr), (0, ""), run)
        self.assertIn(f"Trace written, path: [{self.trace_file}]", run.stdout)


if __name__ == "__main__":
    hh.main()

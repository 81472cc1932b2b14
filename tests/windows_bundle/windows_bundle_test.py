#!/usr/bin/python3
"""The Windows bundle as an installer gets it: the ZIP that cpack makes from the build, the task
definitions in it against what Task Scheduler requires of its XML, and the scripts that register
and remove the tasks, run under Wine's cmd and schtasks.

Environment: CPACK, CPACK_CONFIG, PACKAGE_FILE_NAME, CHECKER_EXECUTABLE, NOTIFIER_EXECUTABLE,
ICON_BMP, UPDATE_URL, VENDOR_NAME, APPLICATION_NAME, CHECKER_TASK_NAME, NOTIFIER_TASK_NAME, and for
the registration WINE and WINE_PREFIX (the build tree's prefix; skipped without them).
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

CHECKER_TASK = os.environ["CHECKER_TASK_NAME"]
NOTIFIER_TASK = os.environ["NOTIFIER_TASK_NAME"]
TOP = os.environ["PACKAGE_FILE_NAME"]
WINE = os.environ.get("WINE")
WINE_PREFIX = os.environ.get("WINE_PREFIX")

WAIT = 120  # seconds for one cpack or Wine command; a hang guard only

NS = "{http://schemas.microsoft.com/windows/2004/02/mit/task}"
USERS_GROUP = "S-1-5-32-545"
PLACEHOLDER = "{PROGRAM_DIR}"

# The elements the Task Scheduler 1.2 schema allows where these definitions use them.
ALLOWED_CHILDREN = {
    "Task": {"RegistrationInfo", "Triggers", "Settings", "Data", "Principals", "Actions"},
    "RegistrationInfo": {"URI", "SecurityDescriptor", "Source", "Date", "Author", "Version",
                         "Description", "Documentation"},
    "Triggers": {"BootTrigger", "RegistrationTrigger", "IdleTrigger", "TimeTrigger",
                 "EventTrigger", "LogonTrigger", "SessionStateChangeTrigger", "CalendarTrigger"},
    "LogonTrigger": {"Enabled", "StartBoundary", "EndBoundary", "Repetition",
                     "ExecutionTimeLimit", "Delay", "UserId"},
    "CalendarTrigger": {"Enabled", "StartBoundary", "EndBoundary", "Repetition",
                        "ExecutionTimeLimit", "RandomDelay", "ScheduleByDay", "ScheduleByWeek",
                        "ScheduleByMonth", "ScheduleByMonthDayOfWeek"},
    "ScheduleByDay": {"DaysInterval"},
    "Principals": {"Principal"},
    "Principal": {"UserId", "LogonType", "GroupId", "DisplayName", "RunLevel",
                  "ProcessTokenSidType", "RequiredPrivileges"},
    "Settings": {"AllowStartOnDemand", "RestartOnFailure", "MultipleInstancesPolicy",
                 "DisallowStartIfOnBatteries", "StopIfGoingOnBatteries", "AllowHardTerminate",
                 "StartWhenAvailable", "NetworkProfileName", "RunOnlyIfNetworkAvailable",
                 "WakeToRun", "Enabled", "Hidden", "DeleteExpiredTaskAfter", "IdleSettings",
                 "NetworkSettings", "ExecutionTimeLimit", "Priority", "RunOnlyIfIdle",
                 "UseUnifiedSchedulingEngine", "DisallowStartOnRemoteAppSession"},
    "Actions": {"Exec", "ComHandler", "SendEmail", "ShowMessage"},
    "Exec": {"Command", "Arguments", "WorkingDirectory"},
}
BOOLEAN_SETTINGS = {"AllowStartOnDemand", "DisallowStartIfOnBatteries", "StopIfGoingOnBatteries",
                    "AllowHardTerminate", "StartWhenAvailable", "RunOnlyIfNetworkAvailable",
                    "WakeToRun", "Enabled", "Hidden", "RunOnlyIfIdle"}
DURATIONS = {"Delay", "RandomDelay", "ExecutionTimeLimit", "DeleteExpiredTaskAfter", "Interval",
             "Duration"}
DURATION = re.compile(r"P(?!$)(?:(\d+)Y)?(?:(\d+)M)?(?:(\d+)W)?(?:(\d+)D)?"
                      r"(?:T(?=\d)(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?")
DATE_TIME = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$")


def seconds(duration):
    """An xs:duration of days and times in seconds (years and months are not used here)."""
    match = DURATION.fullmatch(duration)
    if match is None:
        raise AssertionError(f"not an ISO 8601 duration: [{duration}]")
    years, months, weeks, days, hours, minutes, secs = (int(part or 0) for part in match.groups())
    if years or months:
        raise AssertionError(f"a duration of years or months: [{duration}]")
    return (((weeks * 7 + days) * 24 + hours) * 60 + minutes) * 60 + secs


def local(element):
    return element.tag[len(NS):] if element.tag.startswith(NS) else element.tag


def child(parent, name):
    found = parent.findall(NS + name)
    if len(found) != 1:
        raise AssertionError(f"{local(parent)} has {len(found)} {name} elements, not one")
    return found[0]


def text(parent, path):
    element = parent.find("/".join(NS + name for name in path.split("/")))
    if element is None:
        raise AssertionError(f"{local(parent)} has no {path}")
    return element.text or ""


class Bundle:
    """The ZIP that cpack makes, in a temporary directory of the module's own."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="windows_bundle.")
        try:
            # The build's install rules run directly: the package target would first bring
            # the whole build up to date, which is the build's job, not the test's.
            config = os.environ["CPACK_CONFIG"]
            install_script = os.path.join(os.path.dirname(config), "cmake_install.cmake")
            subprocess.run([os.environ["CPACK"], "--config", config, "-B", self.root,
                            "-D", "CPACK_INSTALL_CMAKE_PROJECTS=",
                            "-D", f"CPACK_INSTALL_SCRIPTS={install_script}"],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT,
                           check=True)
            self.path = os.path.join(self.root, TOP + ".zip")
            self.zip = zipfile.ZipFile(self.path)
        except subprocess.CalledProcessError as error:
            self.close()
            raise RuntimeError(f"cpack failed: {error.stdout.decode()} {error.stderr.decode()}")
        except BaseException:
            self.close()
            raise

    def read(self, name):
        return self.zip.read(f"{TOP}/{name}")

    def close(self):
        if hasattr(self, "zip"):
            self.zip.close()
        shutil.rmtree(self.root, ignore_errors=True)


BUNDLE = None


def setUpModule():
    global BUNDLE
    BUNDLE = Bundle()


def tearDownModule():
    if BUNDLE is not None:
        BUNDLE.close()


class BundleContentsTest(unittest.TestCase):

    def test_holds_the_programs_their_files_and_the_tasks(self):
        self.assertEqual(sorted(BUNDLE.zip.namelist()), sorted(f"{TOP}/{name}" for name in [
            "checker.exe", "notifier.exe", "icon.bmp", "config.json", f"{CHECKER_TASK}.xml",
            f"{NOTIFIER_TASK}.xml", "install-tasks.cmd", "remove-tasks.cmd"]))

    def test_programs_and_picture_are_those_of_the_build(self):
        for name, built in (("checker.exe", os.environ["CHECKER_EXECUTABLE"]),
                            ("notifier.exe", os.environ["NOTIFIER_EXECUTABLE"]),
                            ("icon.bmp", os.environ["ICON_BMP"])):
            with self.subTest(name), open(built, "rb") as original:
                self.assertEqual(BUNDLE.read(name), original.read())

    def test_config_names_the_notifiers_directories_and_the_update_service(self):
        config = json.loads(BUNDLE.read("config.json").decode("utf-8"))
        self.assertEqual(config.get("remote_version_url"), os.environ["UPDATE_URL"])
        self.assertEqual(config.get("vendor_name"), os.environ["VENDOR_NAME"])
        self.assertEqual(config.get("application_name"), os.environ["APPLICATION_NAME"])
        # The checker trusts the Windows certificate store; the bundle brings no CA file.
        self.assertEqual(config.get("curl_cainfo_filename", ""), "")

    def test_checksum_file_matches_the_zip(self):
        with open(BUNDLE.path + ".sha256", encoding="ascii") as listed, \
                open(BUNDLE.path, "rb") as archive:
            self.assertEqual(listed.read().split(),
                             [hashlib.sha256(archive.read()).hexdigest(), TOP + ".zip"])

    def test_scripts_have_windows_line_ends_and_name_both_tasks(self):
        for name in ("install-tasks.cmd", "remove-tasks.cmd"):
            with self.subTest(name):
                script = BUNDLE.read(name)
                self.assertEqual(script.count(b"\n"), script.count(b"\r\n"))
                self.assertIn(f"{CHECKER_TASK} {NOTIFIER_TASK}".encode(), script)


class TaskDefinitionTest(unittest.TestCase):
    """What Task Scheduler requires of a definition, and what each task is for."""

    def definition(self, task):
        data = BUNDLE.read(task + ".xml")
        declaration = data.split(b"\r\n", 1)[0]
        self.assertEqual(declaration, b'<?xml version="1.0" encoding="UTF-8"?>')
        data.decode("utf-8")  # the declared encoding
        return data, ElementTree.fromstring(data)

    def test_definitions_keep_to_the_schema(self):
        for task in (CHECKER_TASK, NOTIFIER_TASK):
            with self.subTest(task):
                _, root = self.definition(task)
                self.assertEqual(root.tag, NS + "Task")
                self.assertEqual(root.get("version"), "1.2")
                for element in root.iter():
                    self.assertTrue(element.tag.startswith(NS), element.tag)
                    allowed = ALLOWED_CHILDREN.get(local(element), set())
                    for sub in element:
                        if local(sub) not in allowed:
                            self.fail(f"{local(sub)} is not allowed in {local(element)}")
                    if local(element) in DURATIONS:
                        seconds(element.text or "")
                self.assertEqual(text(root, "RegistrationInfo/URI"), "\\" + task)
                self.assertEqual(text(root, "RegistrationInfo/Author"),
                                 os.environ["VENDOR_NAME"])
                for trigger in child(root, "Triggers"):
                    self.assertEqual(text(trigger, "Enabled"), "true")
                    if local(trigger) == "CalendarTrigger":
                        # Local time (no zone), so that the task starts at the same hour of
                        # the day in every zone.
                        self.assertRegex(text(trigger, "StartBoundary"), DATE_TIME)
                        self.assertEqual(text(trigger, "ScheduleByDay/DaysInterval"), "1")
                settings = child(root, "Settings")
                for setting in settings:
                    if local(setting) in BOOLEAN_SETTINGS:
                        self.assertIn(setting.text, ("true", "false"), local(setting))
                self.assertIn(int(text(settings, "Priority")), range(0, 11))
                self.assertEqual(text(settings, "MultipleInstancesPolicy"), "IgnoreNew")
                self.assertEqual(text(settings, "Enabled"), "true")
                # The task runs for whoever of the Users group is logged on, in that user's
                # session and with that user's own rights; no password is stored.
                principal = child(child(root, "Principals"), "Principal")
                self.assertEqual(text(principal, "GroupId"), USERS_GROUP)
                self.assertIsNone(principal.find(NS + "UserId"))
                self.assertIn(principal.findtext(NS + "LogonType"), (None, "InteractiveToken"))
                self.assertEqual(text(principal, "RunLevel"), "LeastPrivilege")
                actions = child(root, "Actions")
                self.assertEqual(actions.get("Context"), principal.get("id"))
                self.assertEqual([local(action) for action in actions], ["Exec"])

    def test_checker_runs_daily_at_a_random_time_and_catches_up(self):
        _, root = self.definition(CHECKER_TASK)
        triggers = child(root, "Triggers")
        self.assertEqual([local(trigger) for trigger in triggers], ["CalendarTrigger"])
        # Spread over an hour, so that a fleet never asks the service at the same second.
        self.assertGreaterEqual(seconds(text(triggers, "CalendarTrigger/RandomDelay")), 3600)
        settings = child(root, "Settings")
        self.assertEqual(text(settings, "StartWhenAvailable"), "true")
        self.assertEqual(text(settings, "RunOnlyIfNetworkAvailable"), "true")
        # A download that hangs is ended; PT0S would mean no limit.
        self.assertIn(seconds(text(settings, "ExecutionTimeLimit")), range(60, 3601))
        self.assertEqual(text(root, "Actions/Exec/Command"), PLACEHOLDER + "checker.exe")
        self.assertEqual(text(root, "Actions/Exec/WorkingDirectory"), PLACEHOLDER)
        self.assertIsNone(root.find(f"{NS}Actions/{NS}Exec/{NS}Arguments"))

    def test_notifier_runs_after_logon_and_daily_in_the_users_session(self):
        _, root = self.definition(NOTIFIER_TASK)
        triggers = child(root, "Triggers")
        self.assertEqual(sorted(local(trigger) for trigger in triggers),
                         ["CalendarTrigger", "LogonTrigger"])
        logon = child(triggers, "LogonTrigger")
        # Any user's logon: the group principal runs it for that user.
        self.assertIsNone(logon.find(NS + "UserId"))
        self.assertIn(seconds(text(logon, "Delay")), range(1, 601))
        # It waits for the user as long as the user takes: no time limit.
        self.assertEqual(seconds(text(child(root, "Settings"), "ExecutionTimeLimit")), 0)
        self.assertEqual(text(root, "Actions/Exec/Command"), PLACEHOLDER + "notifier.exe")
        self.assertEqual(text(root, "Actions/Exec/WorkingDirectory"), PLACEHOLDER)
        self.assertIsNone(root.find(f"{NS}Actions/{NS}Exec/{NS}Arguments"))

    def test_definitions_pass_through_the_scripts_line_copy(self):
        # install-tasks.cmd copies each line through cmd's for /f, split at "{" and "}": it
        # drops empty lines and lines that start with ";", takes any brace for the
        # placeholder's and skips leading ones, and Wine's cmd expands "%" in the copy.
        for task in (CHECKER_TASK, NOTIFIER_TASK):
            with self.subTest(task):
                data, _ = self.definition(task)
                for line in data.decode("utf-8").split("\r\n")[:-1]:
                    self.assertTrue(line.strip(), "an empty line")
                    self.assertNotIn("%", line)
                    self.assertFalse(line.lstrip().startswith(";"), line)
                    self.assertEqual(line.replace(PLACEHOLDER, "").count("{"), 0, line)
                    self.assertEqual(line.replace(PLACEHOLDER, "").count("}"), 0, line)
                    self.assertLessEqual(line.count(PLACEHOLDER), 1, line)
                    self.assertFalse(line.startswith(PLACEHOLDER), line)


# Stands in for schtasks on the PATH: keeps a copy of each definition it is given, then calls the
# real one, or fails when a file "fail" lies beside it.
SCHTASKS_STAND_IN = "\r\n".join([
    "@echo off",
    'if exist "%~dp0fail" exit /b 1',
    'if /i "%~4"=="/xml" copy /y "%~5" "%~dp0%~3.xml" >nul',
    '"%SystemRoot%\\system32\\schtasks.exe" %*',
    ""])


@unittest.skipUnless(WINE and WINE_PREFIX, "needs Wine")
class RegistrationUnderWineTest(unittest.TestCase):
    """The scripts in an unpacked bundle under Wine, in a directory whose name cmd and XML must
    both take literally."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="windows_bundle_wine.")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.environment = {key: value for key, value in os.environ.items()
                            if key not in ("DISPLAY", "WAYLAND_DISPLAY", "WINEARCH")}
        self.environment.update({
            "WINEPREFIX": WINE_PREFIX,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe=",
        })
        self.stand_in = os.path.join(self.root, "stand-in")
        os.makedirs(self.stand_in)
        with open(os.path.join(self.stand_in, "schtasks.cmd"), "w", newline="") as script:
            script.write(SCHTASKS_STAND_IN)
        self.environment["WINEPATH"] = self.windows_path(self.stand_in)
        BUNDLE.zip.extractall(os.path.join(self.root, "Program Files (x86)", "Quelvar & Co"))
        self.program_dir = os.path.join(self.root, "Program Files (x86)", "Quelvar & Co", TOP)
        self.tasks_dir = os.path.join(WINE_PREFIX, "drive_c", "windows", "system32", "tasks")
        self.temp_dir = self.unix_path(self.wine("cmd", "/c", "echo %TEMP%").stdout.strip())
        self.temp_before = set(os.listdir(self.temp_dir))
        self.addCleanup(self.remove_stored_tasks)
        # Wine's cmd keeps the output of "for /f ... in ('command')" in a CMD*.tmp file of its
        # own and leaves it there.
        self.addCleanup(self.remove_new_in_temp)

    def wine(self, *arguments, cwd=None):
        result = subprocess.run([WINE, *arguments], env=self.environment, cwd=cwd,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        result.stdout = result.stdout.decode("utf-8", errors="replace")
        result.stderr = result.stderr.decode("utf-8", errors="replace")
        return result

    def windows_path(self, path):
        return self.wine("winepath", "-w", path).stdout.strip()

    def unix_path(self, path):
        return self.wine("winepath", "-u", path).stdout.strip().rstrip("/")

    def run_script(self, name):
        return self.wine("cmd", "/c", name, cwd=self.program_dir)

    def stored(self, task):
        return os.path.join(self.tasks_dir, task)

    def remove_stored_tasks(self):
        for task in (CHECKER_TASK, NOTIFIER_TASK):
            if os.path.exists(self.stored(task)):
                self.wine("schtasks", "/delete", "/tn", task, "/f")

    def new_in_temp(self):
        return sorted(set(os.listdir(self.temp_dir)) - self.temp_before)

    def remove_new_in_temp(self):
        for name in self.new_in_temp():
            os.remove(os.path.join(self.temp_dir, name))

    def left_in_temp(self):
        return [name for name in self.new_in_temp()
                if name.startswith((CHECKER_TASK + ".", NOTIFIER_TASK + "."))]

    def test_install_registers_the_unpacked_programs_and_remove_removes_them(self):
        directory = self.windows_path(self.program_dir) + "\\"
        self.assertIn("&", directory)

        for attempt in ("install", "install again"):
            with self.subTest(attempt):
                result = self.run_script("install-tasks.cmd")
                self.assertEqual(result.returncode, 0, result.stderr)

                for task in (CHECKER_TASK, NOTIFIER_TASK):
                    # Handed to schtasks: the definition with the directory filled in, XML-escaped.
                    template = BUNDLE.read(task + ".xml")
                    with open(os.path.join(self.stand_in, task + ".xml"), "rb") as given:
                        given = given.read()
                    escaped = directory.replace("&", "&amp;").encode()
                    self.assertEqual(given, template.replace(PLACEHOLDER.encode(), escaped))
                    exec_action = ElementTree.fromstring(given).find(f"{NS}Actions/{NS}Exec")
                    program = "checker.exe" if task == CHECKER_TASK else "notifier.exe"
                    self.assertEqual(text(exec_action, "Command"), directory + program)
                    self.assertEqual(text(exec_action, "WorkingDirectory"), directory)
                    self.assertTrue(os.path.isfile(os.path.join(self.program_dir, program)))

                    # Registered: Wine keeps the information and the settings it reads.
                    with open(self.stored(task), "rb") as stored:
                        kept = ElementTree.fromstring(stored.read())
                    defined = ElementTree.fromstring(template)
                    self.assertEqual(text(kept, "RegistrationInfo/URI"), "\\" + task)
                    self.assertEqual(text(kept, "RegistrationInfo/Description"),
                                     text(defined, "RegistrationInfo/Description"))
                    for setting in child(kept, "Settings"):
                        self.assertEqual(setting.text,
                                         text(defined, "Settings/" + local(setting)),
                                         local(setting))
                self.assertEqual(self.left_in_temp(), [])

        result = self.run_script("remove-tasks.cmd")
        self.assertEqual(result.returncode, 0, result.stderr)
        for task in (CHECKER_TASK, NOTIFIER_TASK):
            self.assertFalse(os.path.exists(self.stored(task)), task)

    def test_failed_registration_is_reported(self):
        open(os.path.join(self.stand_in, "fail"), "w").close()

        result = self.run_script("install-tasks.cmd")

        self.assertEqual(result.returncode, 1)
        for task in (CHECKER_TASK, NOTIFIER_TASK):
            self.assertIn(f"ERROR: cannot register the scheduled task: [{task}]", result.stderr)
            self.assertFalse(os.path.exists(self.stored(task)), task)
        self.assertEqual(self.left_in_temp(), [])

    def test_temporary_directory_that_cannot_be_written_is_reported(self):
        missing = self.windows_path(os.path.join(self.root, "no (such) & directory"))
        wrapper = os.path.join(self.stand_in, "with-temp.cmd")
        with open(wrapper, "w", newline="") as script:
            script.write(f'@echo off\r\nset "TEMP={missing}"\r\ncall install-tasks.cmd\r\n')

        result = self.wine("cmd", "/c", self.windows_path(wrapper), cwd=self.program_dir)

        self.assertEqual(result.returncode, 1)
        for task in (CHECKER_TASK, NOTIFIER_TASK):
            self.assertIn(f"ERROR: cannot write the task definition: [{missing}\\{task}.",
                          result.stderr)
            self.assertFalse(os.path.exists(os.path.join(self.stand_in, task + ".xml")), task)
            self.assertFalse(os.path.exists(self.stored(task)), task)


if __name__ == "__main__":
    unittest.main(verbosity=2)

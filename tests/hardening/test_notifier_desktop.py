#!/usr/bin/python3
"""The notifier on a private desktop (session bus and notification server of the test's own):
text from version.json reaches a server that reads body markup escaped, the notifier reading
version.json over and over while the checker rewrites it a thousand times never meets a torn file,
and a notification server that leaves, changes hands, lies or never answers ends the run (or is
ignored) instead of holding the notifier and its single-instance lock.

Environment: NOTIFIER_EXECUTABLE, CHECKER_EXECUTABLE, DBUS_DAEMON, NOTIFIER_SHIPPED_VERSION,
NOTIFIER_VENDOR_NAME, NOTIFIER_APPLICATION_NAME.
"""

import contextlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "notifier"))
sys.path.insert(0, os.path.join(HERE, "..", "checker", "e2e"))
import recording_browser  # noqa: E402  pylint: disable=wrong-import-position
from expected_trace import ADD_FAILED  # noqa: E402  pylint: disable=wrong-import-position
import harness  # noqa: E402  pylint: disable=wrong-import-position
from gi.repository import GLib  # noqa: E402  pylint: disable=wrong-import-position
from notification_server import (ALLOW_REPLACEMENT, DISMISSED, EXPIRED,  # noqa: E402
                                 REPLACE_EXISTING, NotificationServer, PrivateBus, wait_until)

NOTIFIER = os.environ["NOTIFIER_EXECUTABLE"]
CHECKER = os.environ["CHECKER_EXECUTABLE"]
SHIPPED = int(os.environ["NOTIFIER_SHIPPED_VERSION"])
VENDOR = os.environ["NOTIFIER_VENDOR_NAME"]
APPLICATION = os.environ["NOTIFIER_APPLICATION_NAME"]
WAIT = 30  # seconds; generous for the sanitizer build on a busy machine
REWRITES = 1000

BALLOON = 'Tavrik <b>1.8</b> & "R&D" <a href="https://elsewhere.example">here</a>'
HEADER = "<i>Tavrik</i> & co"
TEXT = "Fixes: <u>many</u> & more > less < all 'quoted'"


class MarkupServer(NotificationServer):
    """A server that, like many desktops' own, reads markup in bodies."""

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "GetCapabilities":
            self.calls.append((method, ()))
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
        else:
            super()._on_call(connection, sender, path, interface, method, parameters, invocation)


class MuteServer(NotificationServer):
    """A server that owns the name and takes every call but never answers Notify."""

    def __init__(self, address):
        super().__init__(address)
        self.unanswered = []

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            self.calls.append((method, parameters.unpack()))
            self.unanswered.append(invocation)  # kept, so that no error answers for it
        else:
            super()._on_call(connection, sender, path, interface, method, parameters, invocation)


class DesktopCase(unittest.TestCase):
    """A private desktop per test: bus, data, configuration and runtime directories."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="notifier-hardening.")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        for name in ("data", "config", "data-dirs", "config-dirs", "home", "bus", "tmp"):
            os.makedirs(self.path(name))
        os.makedirs(self.path("run"), mode=0o700)
        self.bus = PrivateBus(self.path("bus"), os.environ.get("DBUS_DAEMON", "dbus-daemon"))
        self.addCleanup(self.bus.stop)
        self.update_dir = self.path("data", VENDOR, APPLICATION, "update")
        self.version_file = os.path.join(self.update_dir, "version.json")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def serve(self, server_class):
        return server_class(self.bus.address)

    def environment(self, bus_address=None):
        env = {key: value for key, value in os.environ.items()
               if key in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
        env.update({"HOME": self.path("home"), "XDG_DATA_HOME": self.path("data"),
                    "XDG_DATA_DIRS": self.path("data-dirs"), "XDG_CONFIG_HOME": self.path("config"),
                    "XDG_CONFIG_DIRS": self.path("config-dirs"), "XDG_RUNTIME_DIR": self.path("run"),
                    "TMPDIR": self.path("tmp"),
                    "DBUS_SESSION_BUS_ADDRESS": bus_address or self.bus.address,
                    "LANG": "C.UTF-8"})
        return env

    def start_notifier(self, bus_address=None):
        process = subprocess.Popen([NOTIFIER, "-v"], env=self.environment(bus_address),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def finish(self, process):
        wait_until(lambda: process.poll() is not None, WAIT, "the notifier to exit")
        output = process.stdout.read().decode(errors="replace")
        process.stdout.close()
        self.assertEqual(output, "", "the notifier prints nothing (sanitizers would)")
        return process.returncode

    def trace(self):
        with open(os.path.join(self.update_dir, "trace.json"), encoding="utf-8") as trace:
            return list(json.load(trace).values())


class NotifierDesktop(DesktopCase):

    def test_text_from_the_version_file_is_never_read_as_markup(self):
        escaped = {
            BALLOON: "Tavrik &lt;b&gt;1.8&lt;/b&gt; &amp; &quot;R&amp;D&quot; &lt;a "
                     "href=&quot;https://elsewhere.example&quot;&gt;here&lt;/a&gt;",
            TEXT: "Fixes: &lt;u&gt;many&lt;/u&gt; &amp; more &gt; less &lt; all &apos;quoted&apos;",
        }
        os.makedirs(self.update_dir)
        with open(self.version_file, "w", encoding="utf-8") as out:
            json.dump({"version_number": SHIPPED + 1, "ui_balloon_text": BALLOON,
                       "ui_update_header": HEADER, "ui_update_text": TEXT}, out)
        # A server without body markup shows bodies as they are, so they go unescaped.
        for server_class, body in ((MarkupServer, escaped.get), (NotificationServer, str)):
            with self.subTest(server=server_class.__name__):
                server = self.serve(server_class)
                self.addCleanup(server.stop)
                notifier = self.start_notifier()
                wait_until(lambda: len(server.notifications) >= 1, WAIT, "the balloon")
                balloon = server.notifications[0]
                self.assertEqual(balloon.body, body(BALLOON))
                server.invoke(balloon.id, "default")
                wait_until(lambda: len(server.notifications) >= 2, WAIT, "the update dialog")
                dialog = server.notifications[1]
                # The summary is plain text by the protocol: it goes as it is.
                self.assertEqual((dialog.summary, dialog.body), (HEADER, body(TEXT)))
                server.close(balloon.id, DISMISSED)
                server.close(dialog.id, DISMISSED)
                self.assertEqual(self.finish(notifier), 0)
                server.stop()  # the name is free for the next server

    def test_a_fifo_at_the_version_file_is_refused_and_frees_the_lock(self):
        # Before, the open waited for a writer for ever, holding the single-instance lock.
        os.makedirs(self.update_dir)
        os.mkfifo(self.version_file)
        server = self.serve(NotificationServer)
        self.addCleanup(server.stop)
        for run in ("first", "next"):  # the next run finds the lock free again
            with self.subTest(run):
                self.assertEqual(self.finish(self.start_notifier()), 0)
                self.assertIn(f"ERROR: Cannot open file: [{self.version_file}], with mode: [r], "
                              "error: [not a regular file]", self.trace())
                self.assertEqual(server.notifications, [])

    def test_reading_while_the_checker_rewrites_never_meets_a_torn_file(self):
        server = self.serve(NotificationServer)
        self.addCleanup(server.stop)
        # Every balloon expires at once, so that each run of the notifier ends by itself.
        server.on_notify = lambda notification: GLib.idle_add(
            lambda: server.close(notification.id, EXPIRED) and False)
        service = harness.UpdateService()
        self.addCleanup(service.stop)
        versions = [f"1.8.0.{500 + i // 100}-1.b{i % 100 + 1:02d}" for i in range(REWRITES)]
        numbers = {int(f"108{500 + i // 100}01{i % 100 + 1:03d}") for i in range(REWRITES)}
        config = self.path("config.json")
        failures = []
        # How the two loops interleave is the machine's business; that the notifier reads more
        # than once while the checker writes is made sure of: the last rewrite waits for it.
        read_twice = threading.Event()

        def rewrite():
            env = self.environment()
            for version in versions:
                if version == versions[-1] and not read_twice.wait(WAIT):
                    failures.append("the notifier did not read twice while the checker wrote")
                    return
                with open(config, "w", encoding="utf-8") as out:
                    json.dump({"remote_version_url": service.url(f"dm?version={version}"),
                               "curl_cainfo_filename": service.ca_file, "vendor_name": VENDOR,
                               "application_name": APPLICATION}, out)
                run = harness.run_program([CHECKER, "--config", config], env, self.root)
                if run.returncode != 0 or "INFO: new version descriptor obtained" not in run.stdout:
                    failures.append(run)
                    return

        writer = threading.Thread(target=rewrite)
        writer.start()
        # The notifier writes its trace only into an update directory that the checker made.
        wait_until(lambda: os.path.exists(self.version_file) or not writer.is_alive(), WAIT,
                   "the first version.json")
        reads = 0
        while writer.is_alive():
            self.assertEqual(self.finish(self.start_notifier()), 0)
            reads += 1
            if reads == 2:
                read_twice.set()
            trace = self.trace()
            self.assertEqual([m for m in trace if m.startswith("ERROR")], [], trace)
            self.assertIn("version loaded successfully", trace)
            seen = next(int(m.split()[1]) for m in trace if m.startswith("EVENT_CONTENTVERSION"))
            self.assertIn(seen, numbers)
            self.assertIn("'GO' mode proceeding", trace)
        writer.join()
        self.assertEqual(failures, [])
        self.assertGreater(reads, 1, "the notifier never read while the checker wrote")
        self.assertEqual(sorted(os.listdir(self.update_dir)), ["trace.json", "version.json"])
        print(f"{REWRITES} rewrites, {reads} reads", file=sys.stderr)


TIMED_OUT = [
    "'NIN_BALLOONTIMEOUT' event received",
    "'NIN_BALLOONTIMEOUT' proceed",
    "'WM_DESTROY' event received",
    "is due to delete notification",
    "'Shell_NotifyIconW' delete, result: [1]",
]
CANCELLED = [
    "non-proceed dialog event received, code: [2]",
    "non-proceed dialog event received, code: [5]",
    "update dialog closed, result: [0]",
    "'WM_DESTROY' event received",
    "is due to delete notification",
    "'Shell_NotifyIconW' delete, result: [1]",
]


class HostileServer(DesktopCase):
    """What a notification server that goes, changes hands or lies does to a run."""

    def setUp(self):
        super().setUp()
        os.makedirs(self.update_dir)
        with open(self.version_file, "w", encoding="utf-8") as out:
            json.dump({"version_number": SHIPPED + 1, "ui_balloon_text": "balloon",
                       "ui_update_header": "header", "ui_update_text": "text"}, out)

    def waiting_notifier(self, server):
        """A notifier whose balloon is up and that waits in its message loop."""
        notifier = self.start_notifier()
        wait_until(lambda: len(server.notifications) >= 1, WAIT, "the balloon")
        trace = os.path.join(self.update_dir, "trace.json")
        wait_until(lambda: os.path.exists(trace) and
                   self.trace()[-1] == "is due to start message loop", WAIT,
                   "the trace written before the message loop")
        return notifier, server.notifications[0]

    def open_dialog(self, server, balloon):
        server.invoke(balloon.id, "default")
        wait_until(lambda: len(server.notifications) >= 2, WAIT, "the update dialog")
        return server.notifications[1]

    def lose_owner(self, how, server):
        """The server stops owning the name; the bus stays."""
        if how == "leaves the bus":
            server.leave()
        elif how == "gives the name up":
            server.release_name()
        else:
            return NotificationServer(self.bus.address, REPLACE_EXISTING)
        return None

    def test_losing_the_server_ends_the_run_and_frees_the_lock(self):
        # Before, the notifier waited for ever and every later start was "another instance".
        for how in ("leaves the bus", "gives the name up", "passes the name on"):
            for stage in ("balloon", "dialog"):
                with self.subTest(how=how, stage=stage), contextlib.ExitStack() as case:
                    self.lose_the_server(how, stage, case)

    def lose_the_server(self, how, stage, case):
        """One way of losing the server at one stage; everything started ends with the case."""
        server = NotificationServer(self.bus.address, ALLOW_REPLACEMENT)
        case.callback(server.stop)
        notifier, balloon = self.waiting_notifier(server)
        case.callback(lambda: notifier.poll() is None and (notifier.kill(), notifier.wait()))
        if stage == "dialog":
            self.open_dialog(server, balloon)
        successor = self.lose_owner(how, server)
        if successor:
            case.callback(successor.stop)
            # The new owner cannot speak for notifications it never showed.
            successor.invoke(balloon.id, "default")
            successor.signal_closed(balloon.id, DISMISSED)

        self.assertEqual(self.finish(notifier), 0)
        trace = self.trace()
        ending = TIMED_OUT if stage == "balloon" else CANCELLED
        self.assertEqual(trace[-len(ending):], ending)
        self.assertEqual(trace.count("'NIN_BALLOONUSERCLICK' event received"),
                         0 if stage == "balloon" else 1)
        if successor:
            self.assertEqual(successor.calls_of("CloseNotification"), [],
                             "no close reaches a server that showed nothing")
            self.assertEqual(successor.notifications, [])
            successor.stop()
        server.stop()
        # The lock is free: the next run shows its balloon.
        again = NotificationServer(self.bus.address)
        case.callback(again.stop)
        again.on_notify = lambda notification: GLib.idle_add(
            lambda: again.close(notification.id, EXPIRED) and False)
        self.assertEqual(self.finish(self.start_notifier()), 0)
        self.assertEqual(len(again.notifications), 1)

    def test_signals_for_ids_never_shown_are_not_heard(self):
        server = NotificationServer(self.bus.address)
        self.addCleanup(server.stop)
        notifier, balloon = self.waiting_notifier(server)
        stray = balloon.id + 1000
        server.invoke(stray, "default")
        server.signal_closed(stray, EXPIRED)
        # Signals arrive in order: once the real closing has been heard, so have the strays.
        server.close(balloon.id, EXPIRED)

        self.assertEqual(self.finish(notifier), 0)
        trace = self.trace()
        self.assertEqual(trace[trace.index("is due to start message loop") + 1:], TIMED_OUT)
        self.assertEqual(len(server.notifications), 1, "no dialog was opened")

    def test_only_the_offered_link_is_opened(self):
        self.register_browser()
        server = NotificationServer(self.bus.address)
        self.addCleanup(server.stop)
        notifier, balloon = self.waiting_notifier(server)
        dialog = self.open_dialog(server, balloon)
        offered = dialog.actions[0][0]
        for key in ("evil://attacker.example/x", offered + "/../evil", offered[:-1], ""):
            server.invoke(dialog.id, key)
        server.invoke(dialog.id, offered)

        self.assertEqual(self.finish(notifier), 0)
        wait_until(lambda: self.opened_addresses(), WAIT, "the browser to start")
        self.assertEqual(self.opened_addresses(), [offered])
        trace = self.trace()
        self.assertEqual(
            [line for line in trace if line.startswith("link not offered ignored")],
            ["link not offered ignored, href: [evil://attacker.example/x]",
             f"link not offered ignored, href: [{offered}/../evil]",
             f"link not offered ignored, href: [{offered[:-1]}]",
             "link not offered ignored, href: []"])
        self.assertEqual(trace.count("update proceed selected"), 1)

    def test_silence_fails_the_add(self):
        for silent in ("a server that never answers Notify", "a bus that never speaks"):
            with self.subTest(silent), contextlib.ExitStack() as case:
                if silent.startswith("a server"):
                    server = MuteServer(self.bus.address)
                    case.callback(server.stop)
                    address = None
                else:
                    # Accepts connections and never says a word: a stopped bus daemon.
                    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    case.callback(listener.close)
                    listener.bind(self.path("bus", "silent"))
                    listener.listen(8)
                    address = "unix:path=" + self.path("bus", "silent")
                notifier = self.start_notifier(address)
                case.callback(lambda: notifier.poll() is None and (notifier.kill(), notifier.wait()))
                # Bounded by the notifier's own timeouts; the wait only guards against a hang.
                wait_until(lambda: notifier.poll() is not None, 4 * WAIT, "the notifier to give up")
                self.assertEqual(self.finish(notifier), 1)
                self.assertEqual(self.trace()[-len(ADD_FAILED):], ADD_FAILED)
                if address is None:
                    self.assertEqual(len(server.calls_of("Notify")), 1)

    def test_a_spoiled_lock_file_still_keeps_one_instance(self):
        # Before, each run went on unlocked: two notifications in every round.
        lock = self.path("run", "fa2f68a3-8a90-46a5-b8dd-6781380566ef.lock")
        plants = {"a link": lambda: os.symlink(self.path("elsewhere"), lock),
                  "a directory": lambda: os.mkdir(lock)}
        for name, plant in plants.items():
            with self.subTest(name), contextlib.ExitStack() as case:
                plant()
                case.callback(lambda: os.rmdir(lock) if name == "a directory" else os.remove(lock))
                server = NotificationServer(self.bus.address)
                case.callback(server.stop)
                first, balloon = self.waiting_notifier(server)
                case.callback(lambda: first.poll() is None and (first.kill(), first.wait()))

                self.assertEqual(self.finish(self.start_notifier()), 0)
                self.assertEqual(self.trace()[-1], "another instance of notifier is already running")
                self.assertEqual(len(server.notifications), 1)
                self.assertFalse(os.path.lexists(self.path("elsewhere")))

                server.close(balloon.id, EXPIRED)
                self.assertEqual(self.finish(first), 0)

    # --- the browser

    def register_browser(self):
        """A default handler for https and evil addresses that records each address it gets."""
        recording_browser.register(self.root, schemes=("https", "evil"))

    def opened_addresses(self):
        return recording_browser.opened_addresses(self.root)


if __name__ == "__main__":
    unittest.main(verbosity=2)

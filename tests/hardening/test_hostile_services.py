#!/usr/bin/env python3
"""The checker against hostile update services (scripts/update_service.py's hostile paths): a drip
of one byte now and then, an array that never ends, a flood of header lines, a redirect loop and a
gzip bomb. Each run must end by itself within its bound (short bounds from config.json here), with
exit 1, a message that says what happened and no version.json."""

import contextlib
import os
import re
import socket
import threading
import time

import hardening_harness as hh
from hardening_harness import harness

# Every run is killed after this long; a run that needs the kill fails its exit-code check.
harness.RUN_LIMIT_SECONDS = 60
TOOK_TOO_LONG = ("HTTP transfer took longer than 'curl_transfer_timeout_seconds': [3], "
                 "error: [Timeout was reached]")
TOO_LARGE = "HTTP response body larger than 'max_remote_json_size_bytes': [1048576]"
NO_VALUE = ("Error parsing JSON, text: [unexpected token near end of file], line: [1], "
            "column: [0], position: [0], callback error: []")


NO_CONNECTION = "HTTP connection error: [HTTP connection error]"


@contextlib.contextmanager
def hostile_peer(behaviour):
    """A loopback port with a hostile peer behind it; yields the port.

    silent        the system accepts connections, nobody ever reads or answers (a TLS handshake
                  or a proxy's CONNECT that never gets its answer)
    backlog-full  the backlog is taken, so the system answers no new connection at all
    connect-drip  a proxy whose answer to CONNECT arrives one byte every half second
    connect-flood a proxy whose answer to CONNECT is header lines that never end
    """
    stop = threading.Event()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0 if behaviour == "backlog-full" else 8)
    port = listener.getsockname()[1]
    filler = socket.socket()
    threads = []

    def serve(conn):
        with conn:
            try:
                conn.settimeout(30)
                conn.recv(4096)
                if behaviour == "connect-drip":
                    for byte in b"HTTP/1.1 200 Connection established\r\n" * 1000:
                        if stop.wait(0.5):
                            return
                        conn.sendall(bytes([byte]))
                else:
                    conn.sendall(b"HTTP/1.1 200 Connection established\r\n")
                    while not stop.is_set():
                        conn.sendall(b"X-Flood: " + b"f" * 100 + b"\r\n")
            except OSError:
                pass

    def accept_loop():
        while not stop.is_set():
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            thread = threading.Thread(target=serve, args=(conn,), daemon=True)
            thread.start()
            threads.append(thread)

    try:
        if behaviour == "backlog-full":
            filler.connect(("127.0.0.1", port))
        elif behaviour.startswith("connect-"):
            listener.settimeout(0.2)
            threads.append(threading.Thread(target=accept_loop, daemon=True))
            threads[0].start()
        yield port
    finally:
        stop.set()
        for thread in list(threads):
            thread.join(10)
        filler.close()
        listener.close()


def cut_short(callback_error):
    """The message of a body that ended inside the array, with the callback error given."""
    return (r"Error parsing JSON, text: \[']' expected near end of file\], line: \[1\], "
            r"column: \[\d+\], position: \[\d+\], callback error: \[" +
            re.escape(callback_error) + r"\]")


class HostileServices(hh.HardeningTestCase):

    def test_every_hostile_service_is_given_up_within_its_bound(self):
        # path, config keys, message pattern, the bound in seconds the run must have waited for
        cases = [
            # A blank every half second keeps the one-second stall bound from firing.
            ("drip?interval=0.5", {"curl_stall_timeout_seconds": 1,
                                   "curl_transfer_timeout_seconds": 3},
             cut_short(TOOK_TOO_LONG), 3),
            ("endless", {"max_remote_json_size_bytes": 1048576}, cut_short(TOO_LARGE), 0),
            ("endless?rate=64", {"curl_transfer_timeout_seconds": 3,
                                 "max_remote_json_size_bytes": 0}, cut_short(TOOK_TOO_LONG), 3),
            ("header-flood", {},
             re.escape("HTTP connection error: [HTTP transfer failed, error: [Failure when "
                       "receiving data from the peer], detail: [Too large response headers: ") +
             r"\d+ > \d+\]\]", 0),
            # libcurl follows curl_maxredirs redirects, then the last, empty answer is parsed.
            ("redirect-loop", {}, re.escape(NO_VALUE), 0),
            # 0 leaves libcurl's default, no limit: only the time bound ends the loop.
            ("redirect-loop", {"curl_maxredirs": 0, "curl_transfer_timeout_seconds": 3},
             re.escape(f"HTTP connection error: [{TOOK_TOO_LONG}]"), 3),
            ("gzip-bomb", {"max_remote_json_size_bytes": 1048576}, cut_short(TOO_LARGE), 0),
        ]
        for path, keys, pattern, bound in cases:
            with self.subTest(path=path, **keys):
                self.remove_version_file()
                self.write_config(path, **keys)
                started = time.monotonic()
                run = self.run_faulted()
                waited = time.monotonic() - started
                self.assertEqual(run.returncode, 1, run)
                self.assertRegex(run.stderr, rf"\A{harness.TIME} ERROR: {pattern}; local version, "
                                             rf"path: \[{re.escape(self.version_file)}\], "
                                             r"version_number: \[0\]\n\Z")
                self.assertGreaterEqual(waited, bound, "ended before its bound: not by the bound")
                self.assertFalse(os.path.exists(self.version_file))

    def test_connections_that_never_get_going_end_at_the_connect_bound(self):
        # peer, proxy (else the peer is the server), config keys, the bound in seconds
        cases = [
            # The defaults alone bound a TLS handshake that is never answered.
            ("silent", False, {}, 10),
            ("backlog-full", False, {"curl_connecttimeout_millis": 2000}, 2),
            ("silent", True, {"curl_connecttimeout_millis": 2000}, 2),
            ("connect-drip", True, {"curl_connecttimeout_millis": 2000}, 2),
            ("connect-flood", True, {}, 0),
        ]
        for behaviour, proxy, keys, bound in cases:
            with self.subTest(peer=behaviour, proxy=proxy, **keys), \
                    hostile_peer(behaviour) as port:
                env = {"no_proxy": "", "NO_PROXY": ""}
                url = self.service.url("dm")
                if proxy:
                    env["https_proxy"] = f"http://127.0.0.1:{port}"
                else:
                    url = f"https://127.0.0.1:{port}/dm"
                self.write_config(remote_version_url=url, **keys)
                started = time.monotonic()
                run = self.run_checker(env=env)
                waited = time.monotonic() - started
                self.assert_check_error(run, NO_CONNECTION)
                self.assertGreaterEqual(waited, bound, "ended before its bound: not by the bound")
                self.assertFalse(os.path.exists(self.version_file))

    def test_the_redirect_limit_counts_the_requests(self):
        self.write_config("redirect-loop", curl_maxredirs=5)
        self.run_faulted()
        self.assertEqual(len(self.new_requests()), 6)


if __name__ == "__main__":
    hh.main()

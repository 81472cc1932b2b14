#!/usr/bin/env python3
"""Every fault of the update service that the checker must survive, with its message."""

import base64
import contextlib
import os
import re
import socket

import connect_proxy
import harness

service_module = harness.load_service_module()
DM_LENGTH = len(service_module.dm_body("1.8.0.212-3.b04"))
NO_VALUE = ("Error parsing JSON, text: [unexpected token near end of file], line: [1], "
            "column: [0], position: [0], callback error: []")
NO_CONNECTION = "HTTP connection error: [HTTP connection error]"
STALLED = "HTTP transfer stalled or timed out, error: [Timeout was reached]"


def outcome(code, error_text="", proxy=""):
    """The trace line of an ended transfer; error_text is a pattern, the rest is literal."""
    return (re.escape(f"transfer ended, result: [{code}], text: [") + r"[^\]]*" +
            re.escape("], error buffer: [") + error_text + re.escape(f"], proxy: [{proxy}]"))


@contextlib.contextmanager
def closed_port():
    """A loopback port that nobody listens on while the block runs."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        yield probe.getsockname()[1]


@contextlib.contextmanager
def silent_listener(backlog_full=False):
    """A port whose connections the system accepts and nobody ever answers; with backlog_full the
    backlog is taken by a connection of its own, so that the system answers no new connection at
    all."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(0 if backlog_full else 8)
        port = listener.getsockname()[1]
        with socket.socket() as filler:
            if backlog_full:
                filler.connect(("127.0.0.1", port))
            yield port


def status_error(code):
    return f"HTTP connection error: [HTTP error returned from server, response_code: [{code}]]"


class FetchFaults(harness.CheckerTestCase):

    def assert_fails(self, path, message, **keys):
        self.remove_version_file()
        self.write_config(path, **keys)
        run = self.run_checker()
        self.assert_check_error(run, message)
        self.assertFalse(os.path.exists(self.version_file))

    def assert_succeeds(self, path, **keys):
        self.remove_version_file()
        self.write_config(path, **keys)
        self.assert_info(self.run_checker(), 0, 10821203004)

    def test_answers_that_carry_no_descriptor(self):
        cases = [
            ("status/404", status_error(404), {}),
            ("status/500?body=1", status_error(500), {}),
            ("nowhere", status_error(404), {}),
            ("drop", NO_CONNECTION, {}),
            ("empty", NO_VALUE, {}),
            ("notjson", "Error parsing JSON, text: [invalid token near 'this'], line: [1], "
                        "column: [4], position: [4], callback error: []", {}),
            ("dm?version=bogus", "Cannot extract version from DM response", {}),
            ("dm", f"HTTP connection error: ['curl_max_bufsize_bytes' exceeded: "
                   f"[{DM_LENGTH}]]", {"curl_max_bufsize_bytes": DM_LENGTH - 1}),
            # Too many redirects or none followed: the last answer is an empty redirect.
            ("redirect/2", NO_VALUE, {"curl_maxredirs": 1}),
            ("redirect/1", NO_VALUE, {"curl_followlocation": False}),
        ]
        for path, message, keys in cases:
            with self.subTest(path=path, **keys):
                self.assert_fails(path, message, **keys)

    def test_limits_that_are_just_met_pass(self):
        self.assert_succeeds("dm", curl_max_bufsize_bytes=DM_LENGTH)
        self.assert_succeeds("redirect/2", curl_maxredirs=2)
        # 0 leaves libcurl's default, which does not forbid redirects.
        self.assert_succeeds("redirect/3", curl_maxredirs=0)

    def test_a_status_seen_only_after_the_body_is_parsed_does_not_count(self):
        self.assert_succeeds("status/503?body=1&linger=1")

    def test_certificates_that_do_not_prove_the_server(self):
        cases = [
            ("wrong_host", {}, {"curl_ssl_verifyhost": False}),
            ("untrusted", {}, {"curl_ssl_verifypeer": False}),
            ("trusted", {"curl_cainfo_filename": ""}, {"curl_ssl_verifypeer": False}),
        ]
        for listener, refused, accepted in cases:
            with self.subTest(listener=listener, **refused):
                url = self.service.url("dm", listener)
                self.assert_fails("dm", NO_CONNECTION, remote_version_url=url, **refused)
                self.assert_succeeds("dm", remote_version_url=url, **refused, **accepted)

    def test_nobody_listening(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.assert_fails("dm", NO_CONNECTION, remote_version_url=f"https://127.0.0.1:{port}/dm")

    def test_a_redirect_never_leaves_https(self):
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(4)
            listener.setblocking(False)
            port = listener.getsockname()[1]
            for target in (f"http://127.0.0.1:{port}/dm", f"ftp://127.0.0.1:{port}/dm"):
                with self.subTest(target=target):
                    self.assert_fails(f"redirect/1?to={target}", NO_CONNECTION)
                    with self.assertRaises(BlockingIOError, msg="the checker followed"):
                        listener.accept()

    def test_a_server_that_stops_sending_is_given_up(self):
        self.assert_fails("stall", f"HTTP connection error: [{STALLED}]",
                          curl_stall_timeout_seconds=1)
        self.assert_fails("stall?partial=10",
                          "Error parsing JSON, text: [premature end of input near '\"feature'], "
                          f"line: [1], column: [10], position: [10], callback error: [{STALLED}]",
                          curl_stall_timeout_seconds=1)

    def test_requiring_tls_allows_https_alone(self):
        plain = self.service.url("dm", "plain")
        for keys in ({}, {"curl_require_tls": True}):
            with self.subTest(**keys):
                self.assert_fails("dm", NO_CONNECTION, remote_version_url=plain, **keys)
                self.assertEqual(self.new_requests(), [], "a request went out in clear")
        self.assert_succeeds("dm", remote_version_url=plain, curl_require_tls=False)
        # A redirect to plain HTTP is refused even when TLS is not required for the first URL.
        to_plain = f"redirect/1?to={plain}"
        self.earlier_requests = len(self.service.requests())
        self.assert_fails(to_plain, NO_CONNECTION)
        self.assert_fails(to_plain, NO_CONNECTION, curl_require_tls=False)
        self.assertEqual([r["listener"] for r in self.new_requests()], ["trusted", "trusted"])
        self.assert_succeeds(f"redirect/1?to={plain}",
                             remote_version_url=self.service.url(to_plain, "plain"),
                             curl_require_tls=False)

    def test_a_password_in_the_url_is_sent_but_never_written(self):
        password = "s3cret-Pass"
        url = self.service.url("dm").replace("https://", f"https://updater:{password}@")
        cases = [
            (url, 0),
            (url.replace("/dm", "/status/500"), 1),
            (url.replace(str(self.service.ports["trusted"]), str(self.service.ports["untrusted"])),
             1),
        ]
        for remote, returncode in cases:
            with self.subTest(url=remote):
                self.remove_version_file()
                self.write_config(remote_version_url=remote, system_trace_enable=True)
                run = self.run_checker()
                self.assertEqual(run.returncode, returncode, run)
                with open(self.trace_file, encoding="utf-8") as trace:
                    text = trace.read()
                self.assertNotIn(password, text + run.stdout + run.stderr)
                self.assertIn("EVENT_URL " + remote.replace(password, "********"),
                              self.trace_messages())
        self.assertEqual(self.new_requests()[0]["headers"]["authorization"],
                         "Basic " + base64.b64encode(f"updater:{password}".encode()).decode())

    def traced_outcome(self, path, message, env=None, **keys):
        """Runs a traced check that fails with message; its "transfer ended" lines."""
        self.remove_version_file()
        self.write_config(path, system_trace_enable=True, **keys)
        self.assert_error(self.run_checker(env=env), message, self.version_file)
        self.assertFalse(os.path.exists(self.version_file))
        return [m for m in self.trace_messages() if m.startswith("transfer ended, ")]

    def test_every_ended_transfer_traces_its_cause(self):
        no_proxy = {"no_proxy": "", "NO_PROXY": ""}
        with closed_port() as port:
            proxy = f"http://proxy-user:proxy-secret@127.0.0.1:{port}"
            shown_proxy = f"http://proxy-user:********@127.0.0.1:{port}"
            # listener, path, environment, console message, result, error buffer pattern, proxy
            cases = [
                ("untrusted", "dm", {}, NO_CONNECTION, 60, r"SSL certificate problem: .+", ""),
                ("wrong_host", "dm", {}, NO_CONNECTION, 60, r".*certificate.*", ""),
                ("expired", "dm", {}, NO_CONNECTION, 60, r".*certificate has expired.*", ""),
                ("trusted", "dm", dict(no_proxy, https_proxy=proxy), NO_CONNECTION, 7,
                 r".*127\.0\.0\.1.*", shown_proxy),
                ("trusted", "bad-gzip", {}, NO_VALUE, 61, r".+", ""),
                ("trusted", "status/404", {}, status_error(404), 0, "", ""),
            ]
            for listener, path, env, message, code, error_text, shown in cases:
                with self.subTest(listener=listener, path=path, **env):
                    lines = self.traced_outcome(path, message, env=env,
                                                remote_version_url=self.service.url(path, listener))
                    self.assertEqual(len(lines), 1, lines)
                    self.assertRegex(lines[0], r"\A" + outcome(code, error_text, shown) + r"\Z")
                    with open(self.trace_file, encoding="utf-8") as trace:
                        self.assertNotIn("proxy-secret", trace.read())

    def test_failures_before_the_first_header_are_connection_errors(self):
        # listener state, config keys: a connect or a TLS handshake that never completes
        cases = [
            (False, {"curl_connecttimeout_millis": 500}),
            (True, {"curl_connecttimeout_millis": 500}),
            (False, {"curl_transfer_timeout_seconds": 1}),
            (False, {"curl_connecttimeout_millis": 500, "curl_stall_timeout_seconds": 1}),
        ]
        for backlog_full, keys in cases:
            with self.subTest(backlog_full=backlog_full, **keys), \
                    silent_listener(backlog_full) as port:
                lines = self.traced_outcome("dm", NO_CONNECTION,
                                            remote_version_url=f"https://127.0.0.1:{port}/dm",
                                            **keys)
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], r"\A" + outcome(28, r".+") + r"\Z")

    def test_a_redirect_to_a_server_that_cannot_be_reached_is_a_connection_error(self):
        # The 302's headers arrived; the response that failed is the one the redirect asked for.
        with closed_port() as port:
            cases = [(f"https://127.0.0.1:{port}/dm", 7),
                     (self.service.url("dm", "untrusted"), 60),
                     (self.service.url("dm", "expired"), 60),
                     (self.service.url("dm", "wrong_host"), 60)]
            for target, code in cases:
                with self.subTest(target=target):
                    lines = self.traced_outcome(f"redirect/1?to={target}", NO_CONNECTION)
                    self.assertRegex(lines[0], r"\A" + outcome(code, ".+") + r"\Z")

    def test_failures_behind_a_proxy_are_connection_errors(self):
        tunnel = connect_proxy.ConnectProxy()
        self.addCleanup(tunnel.stop)
        env = {"no_proxy": "", "NO_PROXY": "", "https_proxy": f"http://{tunnel.address()}"}
        # listener, host: the proxy's answer to CONNECT is not the server's response
        cases = [("untrusted", "127.0.0.1", 60), ("expired", "127.0.0.1", 60),
                 ("trusted", "localhost", 56)]
        for listener, host, code in cases:
            with self.subTest(listener=listener, host=host):
                url = self.service.url("dm", listener).replace("127.0.0.1", host)
                lines = self.traced_outcome("dm", NO_CONNECTION, env=env, remote_version_url=url)
                self.assertRegex(lines[0], r"\A" + outcome(code, ".+", env["https_proxy"]) + r"\Z")
        self.assertEqual(len(tunnel.targets()), len(cases))
        with silent_listener() as port:
            env["https_proxy"] = f"http://127.0.0.1:{port}"
            lines = self.traced_outcome("dm", NO_CONNECTION, env=env,
                                        curl_connecttimeout_millis=500)
            self.assertRegex(lines[0], r"\A" + outcome(28, ".+", env["https_proxy"]) + r"\Z")

    def test_a_proxy_from_the_environment_is_used(self):
        # The plain listener answers a proxy's request too: it serves the path of the full URL.
        env = {"no_proxy": "", "NO_PROXY": "", "http_proxy": self.service.url("", "plain")}
        self.write_config("dm", remote_version_url="http://updates.invalid/dm",
                          curl_require_tls=False, system_trace_enable=True)
        run = self.run_checker(env=env)
        self.assertEqual(run.returncode, 0, run)
        self.assertEqual(self.read_version_file(), harness.version_json("1.8.0.212-3.b04",
                                                                        10821203004))
        self.assertEqual(self.new_requests()[0]["target"], "http://updates.invalid/dm")
        self.assertIn(f"transfer ended, result: [0], text: [No error], error buffer: [], "
                      f"proxy: [{env['http_proxy']}]", self.trace_messages())


if __name__ == "__main__":
    harness.main()

"""The checker.exe under Wine against the settings a Windows user keeps in the system: the trusted
root certificates and the proxy settings. The suite runs in a Wine prefix of its own, since it
changes the prefix's root store and the user's connection settings, and sets both through
system_settings.exe (tests/checker/system_settings-win32.cpp) before each run."""

import os
import subprocess
import sys

import harness
from connect_proxy import ConnectProxy

settings_tool = None


def system_settings(*arguments):
    """Runs the settings program in the suite's prefix; returns its first output line."""
    result = subprocess.run(harness.wine.command([settings_tool, *arguments]), env=harness.wine.env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=harness.RUN_LIMIT_SECONDS, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"system_settings {' '.join(arguments)}: {result.stderr}")
    return (result.stdout.splitlines() or [""])[0]


# The proxy variables libcurl reads, empty: none of them may decide for the system's settings.
# Windows finds variables whatever their case, so each name is given once.
NO_PROXY_VARIABLES = {name: "" for name in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}


class SystemSettings(harness.CheckerTestCase):

    def setUp(self):
        super().setUp()
        self.ca_file = self.service.ca_file
        self.shown_ca_file = harness.wine.windows_path(self.ca_file)
        system_settings("distrust", self.shown_ca_file)
        system_settings("direct")
        self.addCleanup(system_settings, "direct")
        self.addCleanup(system_settings, "distrust", self.shown_ca_file)
        self.proxy = ConnectProxy()
        self.addCleanup(self.proxy.stop)

    def run_with_ca(self, ca_file, **keys):
        self.write_config(curl_cainfo_filename=ca_file, **keys)
        return self.run_checker(env=NO_PROXY_VARIABLES)

    def assert_obtained(self, run):
        """The descriptor was downloaded and stored (a traced run says more after the INFO
        line)."""
        self.assertEqual((run.returncode, run.stderr), (0, ""), run)
        self.assertIn(" INFO: new version descriptor obtained: ", run.stdout)
        self.assertTrue(os.path.exists(self.version_file))

    def system_proxy_lines(self):
        return [message for message in self.trace_messages()
                if message.startswith("proxy from the system's settings")]

    def test_without_a_ca_file_the_systems_trusted_roots_decide(self):
        self.assertEqual(system_settings("is-trusted", self.shown_ca_file), "not trusted")
        run = self.run_with_ca("")
        self.assert_check_error(run, "HTTP connection error: [HTTP connection error]")
        self.assertFalse(os.path.exists(self.version_file))

        system_settings("trust", self.shown_ca_file)
        self.assertEqual(system_settings("is-trusted", self.shown_ca_file), "trusted")
        run = self.run_with_ca("")
        self.assert_info(run, 0, 10821203004)

    def test_a_named_ca_file_alone_decides(self):
        # The service's CA is trusted by the system, the file names another one: refused.
        system_settings("trust", self.shown_ca_file)
        other_ca = os.path.join(self.service.directory, "rogue-ca.pem")
        run = self.run_with_ca(harness.wine.windows_path(other_ca))
        self.assert_check_error(run, "HTTP connection error: [HTTP connection error]")

    def test_a_drive_or_unc_path_names_the_ca_file(self):
        drive_path = self.shown_ca_file
        unc_path = "\\\\?\\" + drive_path
        for name in (drive_path, drive_path.replace("\\", "/"), unc_path):
            with self.subTest(name=name):
                self.remove_version_file()
                run = self.run_with_ca(name)
                self.assert_info(run, 0, 10821203004)

    def test_the_users_proxy_carries_the_request(self):
        address = self.proxy.address()
        # A password in the setting is never traced.
        for setting, shown in ((address, address),
                               (f"proxy-user:proxy-secret@{address}",
                                f"proxy-user:********@{address}")):
            with self.subTest(setting=setting):
                self.remove_version_file()
                targets_before = len(self.proxy.targets())
                system_settings("proxy", setting, "")
                run = self.run_with_ca(self.ca_file, system_trace_enable=True)
                self.assert_obtained(run)
                self.assertEqual(self.proxy.targets()[targets_before:],
                                 [f"127.0.0.1:{self.service.ports['trusted']}"])
                self.assertEqual(self.system_proxy_lines(),
                                 [f"proxy from the system's settings: [{shown}]"])
                with open(self.trace_file, encoding="utf-8") as trace:
                    self.assertNotIn("proxy-secret", trace.read())

    def test_a_bypass_entry_leaves_the_proxy_out(self):
        for bypass in ("127.0.0.1", "<local>;127.0.0.*", "*"):
            with self.subTest(bypass=bypass):
                self.remove_version_file()
                system_settings("proxy", self.proxy.address(), bypass)
                run = self.run_with_ca(self.ca_file, system_trace_enable=True)
                self.assert_obtained(run)
                self.assertEqual(self.proxy.targets(), [])
                self.assertEqual(self.system_proxy_lines(), [])

    def test_a_proxy_variable_of_the_environment_wins_over_the_settings(self):
        system_settings("proxy", "127.0.0.1:9", "")
        env = dict(NO_PROXY_VARIABLES, https_proxy=f"http://{self.proxy.address()}")
        self.write_config(curl_cainfo_filename=self.ca_file)
        run = self.run_checker(env=env)
        self.assert_info(run, 0, 10821203004)
        self.assertEqual(self.proxy.targets(), [f"127.0.0.1:{self.service.ports['trusted']}"])

        # no_proxy naming the host: straight to the server, the settings are not asked.
        self.remove_version_file()
        run = self.run_checker(env=dict(NO_PROXY_VARIABLES, no_proxy="127.0.0.1"))
        self.assert_info(run, 0, 10821203004)


if __name__ == "__main__":
    settings_tool = harness.take_option(sys.argv, "--system-settings")
    if settings_tool is None:
        sys.exit("usage: test_system_settings.py --checker PATH.exe --system-settings PROGRAM "
                 "[--wine-prefix DIR] [--system-query PROGRAM]")
    harness.main()

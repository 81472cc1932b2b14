#!/usr/bin/env python3
"""The install rules of the build tree, through `cmake --install`.

Two installations: into a temporary prefix, where the configuration goes to <prefix>/etc/<package>/
and the units are checked with systemd-analyze against the installed programs; and with the prefix
/usr into a DESTDIR, the layout the Debian package takes, with /etc/<package>/ for the
configuration. Everything is written below a temporary directory.
"""

import configparser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ENV = os.environ
PACKAGE = ENV["PACKAGE_NAME"]
PROGRAM_DIR = ENV["PROGRAM_DIR"]
UNITS = ("checker.service", "checker.timer", "notifier.service", "notifier.timer")


def install(prefix, destdir=None):
    env = dict(ENV)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    subprocess.run([ENV["CMAKE_COMMAND"], "--install", ENV["BUILD_DIR"], "--prefix", prefix],
                   env=env, check=True, stdout=subprocess.DEVNULL, timeout=240)


def read_unit(path):
    # Units repeat no key in these files; interpolation off for the shell in ExecCondition.
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as unit:
        parser.read_file(unit)
    return parser


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="update-checker-install.")
        self.addCleanup(shutil.rmtree, self.work)

    def check_layout(self, root, prefix, config_dir):
        """Checks one installation below root (the file system's root as the install saw it)."""
        program_dir = os.path.join(prefix, PROGRAM_DIR)
        staged = lambda path: root + path
        for name in ("checker", "notifier"):
            self.assertTrue(os.access(staged(f"{program_dir}/{name}"), os.X_OK), name)
        for name in ("icon.bmp", "notifier.png"):
            self.assertTrue(os.path.isfile(staged(f"{program_dir}/{name}")), name)

        # config.json beside the programs is a link to the one under config_dir, which names the
        # notifier's update directory and the update service of the build.
        link = staged(f"{program_dir}/config.json")
        self.assertEqual(os.readlink(link), f"{config_dir}/config.json")
        with open(staged(f"{config_dir}/config.json"), encoding="utf-8") as config_file:
            config = json.load(config_file)
        self.assertEqual(config, {"remote_version_url": ENV["UPDATE_URL"],
                                  "vendor_name": ENV["VENDOR_NAME"],
                                  "application_name": ENV["APPLICATION_NAME"]})

        # The units start the installed programs; each timer starts its service of the same name.
        unit_dir = staged(f"{prefix}/lib/systemd/user")
        self.assertEqual(sorted(os.listdir(unit_dir)), sorted(f"{PACKAGE}-{u}" for u in UNITS))
        for program in ("checker", "notifier"):
            service = read_unit(f"{unit_dir}/{PACKAGE}-{program}.service")
            self.assertEqual(service["Service"]["ExecStart"], f"{program_dir}/{program}")
            timer = read_unit(f"{unit_dir}/{PACKAGE}-{program}.timer")
            self.assertNotIn("Unit", timer["Timer"])
        return unit_dir

    def test_prefix_install_with_units_that_verify(self):
        prefix = os.path.join(self.work, "prefix")
        install(prefix)
        unit_dir = self.check_layout("", prefix, f"{prefix}/etc/{PACKAGE}")
        if not os.path.isfile(ENV.get("SYSTEMD_ANALYZE", "")):
            self.skipTest("no systemd-analyze: the units are not verified")

        # No user session here: a runtime directory of the test's own for the verifying manager.
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        for unit in UNITS:
            path = f"{unit_dir}/{PACKAGE}-{unit}"
            result = subprocess.run([ENV["SYSTEMD_ANALYZE"], "--user", "verify", path],
                                    env=dict(ENV, XDG_RUNTIME_DIR=runtime), capture_output=True,
                                    text=True, timeout=120)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""), path)

    def test_usr_prefix_puts_the_configuration_under_etc(self):
        destdir = os.path.join(self.work, "stage")
        etc_before = os.path.exists(f"/etc/{PACKAGE}")
        install("/usr", destdir)
        self.check_layout(destdir, "/usr", f"/etc/{PACKAGE}")
        self.assertEqual(sorted(os.listdir(destdir)), ["etc", "usr"])
        self.assertEqual(os.path.exists(f"/etc/{PACKAGE}"), etc_before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

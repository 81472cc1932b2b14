#!/usr/bin/python3
"""Takes the pictures of notifier.exe under Wine for docs/notifier.md: the balloon, and the update
dialog collapsed and expanded, into docs/images/notifier-windows-*.png.

    scripts/notifier-windows-pictures.py [build directory]     (default: build-windows)

It uses the Windows desktop test's set-up (tests/notifier/windows_desktop_test.py): an Xvfb
display, a Wine prefix of its own (<build directory>/wineprefix-pictures) with the shell's
notification area, and the test's probe to select the icon and expand the dialog. It needs a
Windows build with its tests (scripts/build-windows.sh) and ImageMagick's import and convert.
Every wait is bounded; the display and Wine's server are ended on every path.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-windows"))
IMAGES = os.path.join(ROOT, "docs", "images")

WAIT = 60  # seconds for any one step
# Wine draws a window some time after it is created; there is no event to wait for from outside.
SETTLE = 3
# Wine's desktop at 1024x768: its colour, the corner with the notification area and the balloon,
# and the part above the balloon where the dialogs open.
DESKTOP_COLOUR = "#256f95"
TRAY_CORNER = "400x110+624+658"
DIALOG_AREA = "1024x660+0+0"

VERSION = "1.8.0.222-1.b10"
BALLOON = f"Tavrik version {VERSION} is available for download"
UPDATE_TEXT = (
    "This version contains a number of security fixes.\n\n"
    "To proceed with download and installation please follow a link above, download page will "
    "be opened inside your web-browser.\n\n"
    "To change a schedule of this notification please see 'Quelvar_jdk_update_checker' and "
    "'Quelvar_jdk_update_notifier' tasks in 'Task Scheduler'.\n\n"
    "To disable this notification permanently please select the installed application in "
    "'Programs and Features' with a right-click, choose 'Change' and disable 'Update Notifier' "
    "installation feature.")


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise SystemExit(f"{name} is not in {BUILD}/CMakeCache.txt: is it a Windows build?")


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise SystemExit(f"{name} is missing (scripts/install-deps.sh installs it)")
    return path


# The desktop test's module reads its settings from the environment when it is imported.
os.environ.update({
    "NOTIFIER_EXECUTABLE": os.path.join(BUILD, "bin", "notifier.exe"),
    "NOTIFIER_PROBE": os.path.join(BUILD, "bin", "notifier_probe.exe"),
    "WINE": tool("wine"),
    "WINESERVER": tool("wineserver"),
    "XVFB": tool("Xvfb"),
    "NOTIFIER_WINE_PREFIX": os.path.join(BUILD, "wineprefix-pictures"),
    "NOTIFIER_DOWNLOAD_URL": cache_value("NOTIFIER_DOWNLOAD_URL"),
    "NOTIFIER_SHIPPED_VERSION": cache_value("NOTIFIER_SHIPPED_VERSION"),
    "NOTIFIER_VENDOR_NAME": cache_value("NOTIFIER_VENDOR_NAME"),
    "NOTIFIER_APPLICATION_NAME": cache_value("NOTIFIER_APPLICATION_NAME"),
})
for program in ("NOTIFIER_EXECUTABLE", "NOTIFIER_PROBE"):
    if not os.path.isfile(os.environ[program]):
        raise SystemExit(f"{os.environ[program]} is missing: run scripts/build-windows.sh")
IMPORT = tool("import")
CONVERT = shutil.which("convert", path="/usr/bin") or tool("convert")
sys.path.insert(0, os.path.join(ROOT, "tests", "notifier"))
import windows_desktop_test as desktop  # noqa: E402  (after its environment)


def probe(environment, *arguments):
    result = subprocess.run([desktop.WINE, desktop.PROBE, *map(str, arguments)], env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT * 2)
    if result.returncode != 0:
        raise RuntimeError(f"probe {arguments}: window not found")
    return result.stdout.decode("utf-8", errors="replace")


def take(environment, name, crop, trim=False):
    """The display cut to crop (ImageMagick geometry), and with trim cut further to what differs
    from the desktop's colour, with a margin of it; as docs/images/name."""
    time.sleep(SETTLE)
    target = os.path.join(IMAGES, name)
    with tempfile.TemporaryDirectory(prefix="notifier-pictures.") as scratch:
        screen = os.path.join(scratch, "screen.png")
        subprocess.run([IMPORT, "-display", environment["DISPLAY"], "-window", "root", screen],
                       timeout=WAIT, check=True)
        command = [CONVERT, screen, "-crop", crop, "+repage"]
        if trim:
            command += ["-trim", "+repage", "-bordercolor", DESKTOP_COLOUR, "-border", "16"]
        subprocess.run(command + ["-strip", target], timeout=WAIT, check=True)
    print(target)


def use_virtual_desktop():
    """Lets Wine draw its own desktop with a taskbar and window frames, as a Windows user sees
    them; the display has no window manager."""
    screen = desktop.Desktop()
    try:
        screen.wine_output("reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d",
                           "Default", "/f")
        screen.wine_output("reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v",
                           "Default", "/d", "1024x768", "/f")
    finally:
        screen.close()


def main():
    use_virtual_desktop()
    screen = desktop.Desktop()
    notifier = None
    try:
        environment = screen.environment
        update_dir = os.path.join(screen.data_dir, desktop.VENDOR, desktop.APPLICATION, "update")
        shutil.rmtree(os.path.join(screen.data_dir, desktop.VENDOR), ignore_errors=True)
        os.makedirs(update_dir)
        with open(os.path.join(update_dir, "version.json"), "w", encoding="utf-8") as out:
            json.dump({"package_name": "java-1.8.0-tavrik", "version_string": VERSION,
                       "version_number": desktop.SHIPPED + 1, "ui_balloon_text": BALLOON,
                       "ui_update_header": BALLOON, "ui_update_text": UPDATE_TEXT}, out,
                      indent=4, ensure_ascii=False)

        notifier = subprocess.Popen([desktop.WINE, desktop.NOTIFIER, "-v"], env=environment,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        trace = os.path.join(update_dir, "trace.json")
        desktop.wait_until(lambda: os.path.exists(trace), WAIT, "the notifier's trace")
        take(environment, "notifier-windows-balloon.png", TRAY_CORNER)

        probe(environment, "tray-event", hex(desktop.NIN_BALLOONUSERCLICK))
        probe(environment, "describe", desktop.TITLE, WAIT)
        take(environment, "notifier-windows-update-dialog.png", DIALOG_AREA, trim=True)
        probe(environment, "click", desktop.TITLE, desktop.EXPAND_LABEL)
        take(environment, "notifier-windows-update-dialog-expanded.png", DIALOG_AREA, trim=True)

        probe(environment, "press", desktop.TITLE, desktop.IDCANCEL)
        notifier.wait(WAIT)
    finally:
        if notifier is not None and notifier.poll() is None:
            notifier.kill()
            notifier.wait()
        screen.close()


if __name__ == "__main__":
    main()

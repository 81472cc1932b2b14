"""A browser stand-in for the desktop suites: it records each address it is given, one a line, in
the file `opened` of the test's directory."""

import os

DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name=Test browser
Exec={handler} %u
MimeType={mime_types}
NoDisplay=true
"""


def register(root, schemes=("https", "http")):
    """Makes the stand-in the default handler of schemes in the XDG directories below root (data/
    and config/, which the test's environment names)."""
    handler = os.path.join(root, "browser.sh")
    with open(handler, "w", encoding="utf-8") as out:
        out.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {os.path.join(root, 'opened')}\n")
    os.chmod(handler, 0o755)
    os.makedirs(os.path.join(root, "data", "applications"))
    mime_types = "".join(f"x-scheme-handler/{scheme};" for scheme in schemes)
    with open(os.path.join(root, "data", "applications", "test-browser.desktop"), "w",
              encoding="utf-8") as out:
        out.write(DESKTOP_ENTRY.format(handler=handler, mime_types=mime_types))
    with open(os.path.join(root, "config", "mimeapps.list"), "w", encoding="utf-8") as out:
        out.write("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{scheme}=test-browser.desktop\n" for scheme in schemes))


def opened_addresses(root):
    """The addresses the stand-in was given, in order; none while it never ran."""
    try:
        with open(os.path.join(root, "opened"), encoding="utf-8") as opened:
            return opened.read().splitlines()
    except FileNotFoundError:
        return []

"""The notifier's trace lines that the desktop suites expect, written once for the Linux and the
Windows suite: the decision on version.json, the window's start, the update dialog's steps and the
window's end."""

WINDOW_STARTED = [
    "'GO' mode proceeding",
    "EVENT_PROCEED 0",
    "'WM_CREATE' event received",
    "is due to add notification",
    "'Shell_NotifyIconW' version, result: [1]",
    "is due to start message loop",
]
BALLOON_TIMED_OUT = [
    "'NIN_BALLOONTIMEOUT' event received",
    "'NIN_BALLOONTIMEOUT' proceed",
]
DIALOG_SHOWN = [
    "is due to show update dialog",
    "non-proceed dialog event received, code: [7]",
    "non-proceed dialog event received, code: [0]",
]
# The dialog closed by its button or by the desktop, without the link.
DIALOG_CANCELLED = [
    "non-proceed dialog event received, code: [2]",
    "non-proceed dialog event received, code: [5]",
    "update dialog closed, result: [0]",
]
LINK_OPENED = [
    "update proceed selected",
    "non-proceed dialog event received, code: [5]",
    "update dialog closed, result: [0]",
]
# The add of the notification failed (no server, no bus): the window goes and its creation fails.
ADD_FAILED = [
    "is due to add notification",
    "'Shell_NotifyIconW' main fail",
    "'WM_DESTROY' event received",
    "is due to delete notification",
    "'Shell_NotifyIconW' delete, result: [0]",
    "'CreateWindowExW' fail, error: [code: [125], message: [Operation canceled]]",
]
DESTROYED = [
    "'WM_DESTROY' event received",
    "is due to delete notification",
    "'Shell_NotifyIconW' delete, result: [1]",
]


def decision_lines(shipped, version_path, texts, version_number, icon_path):
    """The lines of a decision that read version.json; texts: its balloon text, update header and
    update text."""
    balloon, header, text = texts
    return [
        f"shipped version extracted, version_number: [{shipped}]",
        f"EVENT_SHIPPEDVERSION {shipped}",
        f"loading version from file, path: [{version_path}]",
        f"EVENT_LOCALPATH {version_path}",
        "version loaded successfully",
        f"version contents, balloon_text: [{balloon}]",
        f"EVENT_CONTENTBALLOON {balloon}",
        f"version contents, update_header: [{header}]",
        f"EVENT_CONTENTUPDATEHEADER {header}",
        f"version contents, update_text: [{text}]",
        f"EVENT_CONTENTUPDATETEXT {text}",
        f"version contents, version_number: [{version_number}]",
        f"EVENT_CONTENTVERSION {version_number}",
        f"balloon icon resolved, path: [{icon_path}]",
    ]

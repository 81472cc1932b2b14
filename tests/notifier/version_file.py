"""version.json as the checker stores it, for the desktop suites."""

import json
import os


def write(update_dir, version_number, balloon, header, text):
    """Stores a descriptor of version_number with the balloon's and the dialog's texts."""
    os.makedirs(update_dir, exist_ok=True)
    with open(os.path.join(update_dir, "version.json"), "w", encoding="utf-8") as out:
        json.dump({"package_name": "java-1.8.0-tavrik", "version_number": version_number,
                   "ui_balloon_text": balloon, "ui_update_header": header,
                   "ui_update_text": text}, out, indent=4, ensure_ascii=False)

#!/usr/bin/env python3
"""Every place people decide to watch carries each flashing program's warning from the program
table, and every program the table calls calm under the limit is so by flash_check.

Usage: flash_warnings_test.py SOURCE_DIR BUILD_DIR FLASH_CHECK TABLE
(TABLE: a line a program, its name, calm speed and warning separated by tabs)
"""
import gzip
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def read(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as text:
        return text.read()


def roff_plain(text):
    """The man page's text with its line breaks and font changes undone, as a reader sees it."""
    return " ".join(text.replace("\\fB", "").replace("\\fR", "").replace("\\-", "-").split())


def main():
    source, build, flash_check, table = sys.argv[1:]
    programs = [tuple(line.split("\t")) for line in read(table).splitlines()]
    packaging = os.path.join(build, "packaging")
    metainfo_folder = os.path.join(packaging, "metainfo")
    metainfo = read(os.path.join(metainfo_folder, os.listdir(metainfo_folder)[0]))
    man_page = roff_plain(read(os.path.join(packaging, "man-pages", programs[0][0] + ".6")))
    readme = " ".join(read(os.path.join(source, "README.md")).split())
    failures = []
    for name, calm, warning in programs:
        if not warning:
            continue
        hack = ElementTree.parse(os.path.join(packaging, "xscreensaver", name + ".xml")).getroot()
        theme = read(os.path.join(packaging, "screensavers", name + ".desktop"))
        places = [
            ("the xscreensaver settings file", hack.findtext("_description").endswith(". " + warning)),
            ("the MATE and Xfce theme", any(line.startswith("Comment=") and line.endswith(" " + warning)
                                            for line in theme.splitlines())),
            ("the AppStream description", f"<p>{name}: {warning}</p>" in metainfo),
            ("the manual page", f"{warning[:-1]} (--speed {calm})." in man_page),
            ("the README", f"- `{name}`: {warning}" in readme),
        ]
        failures += [f"{name}: {place} lacks its flash warning" for place, carried in places if not carried]
    control = " ".join(read(os.path.join(source, "debian", "control")).split())
    if any(warning for _, _, warning in programs) and "flash more than three times a second" not in control:
        failures.append("debian/control says nothing of the flashing")
    # The table's calm speed holds by the analysis, and a program it calls flashing does flash.
    for name, calm, warning in programs:
        result = subprocess.run([flash_check, "--speed", calm, name], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append(f"{name}: over the limit at the table's speed {calm}:\n{result.stdout}")
        if bool(warning) == ("under the limit at its own rate" in result.stdout):
            failures.append(f"{name}: the table's warning and flash_check disagree:\n{result.stdout}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

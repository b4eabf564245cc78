#!/usr/bin/env python3
"""Checks the screensaver hacks in an installed tree: for each program, a link in
libexec/xscreensaver that leads to bin/PROGRAM (a link, not a copy) and a settings file
share/xscreensaver/config/PROGRAM.xml that xscreensaver's dialog can list it by.

usage: check_hacks.py PREFIX PROGRAM...   (PREFIX: the tree's /usr, or the install prefix)
Prints one line per problem; exit code 0 when there are none, 1 otherwise.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree


def problems_of(prefix, program):
    hack = os.path.join(prefix, "libexec", "xscreensaver", program)
    binary = os.path.join(prefix, "bin", program)
    if not os.path.islink(hack):
        yield f"libexec/xscreensaver/{program} is not a link"
    elif os.path.isabs(os.readlink(hack)):
        yield (f"libexec/xscreensaver/{program} links to the absolute {os.readlink(hack)}, "
               "which breaks under another prefix")
    elif os.path.realpath(hack) != os.path.realpath(binary) or not os.access(binary, os.X_OK):
        yield f"libexec/xscreensaver/{program} leads to {os.path.realpath(hack)}, not the program bin/{program}"
    config = os.path.join(prefix, "share", "xscreensaver", "config", program + ".xml")
    try:
        root = ElementTree.parse(config).getroot()
    except (OSError, ElementTree.ParseError) as error:
        yield f"share/xscreensaver/config/{program}.xml cannot be read: {error}"
        return
    if root.tag != "screensaver" or root.get("name") != program:
        yield f"{program}.xml is not <screensaver name=\"{program}\">"
    if not root.get("_label"):
        yield f"{program}.xml gives no _label for the settings dialog's list"
    description = root.findtext("_description", "").strip()
    if not description or "\n" in description:
        yield f"{program}.xml has no one-line _description: {description!r}"


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    prefix, programs = sys.argv[1], sys.argv[2:]
    problems = [problem for program in programs for problem in problems_of(prefix, program)]
    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks every #include "..." of the tree against the rules docs/layout.md states under "Who
includes whom", so the picture there cannot drift from the code.

Usage: include_rules_test.py SOURCE_DIR

The rules are the lines of the first fenced block after that heading, `FROM -> TO, TO, ...`
(a line starting with blanks continues the one before). FROM names the files a line is about: a
folder (`picture/`), a folder with one segment standing for any (`host/<name>/`), or a file-name
pattern (`*_test.cpp`, the tests beside the code). TO is what they may include: a folder (all
under it), a file, `*` for any one segment, `<name>` for the including file's own. A file may
include what every line that covers it allows; a file no line covers is an error, so a new folder
needs its line, and a line about nothing the tree holds is stale. The layers (the first line
covering each folder) must form no cycle, and product code (all but tests/, bench/ and
*_test.cpp) never includes tests/ or bench/, whatever the lines say.
"""
import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Rule:
    def __init__(self, source, allowed, line):
        self.source, self.allowed, self.line = source, allowed, line

    def covers(self, path):
        """The segment `<name>` stands for in `path` ("" where none), or None when it does not cover it."""
        if "/" not in self.source:
            return "" if fnmatch.fnmatchcase(os.path.basename(path), self.source) else None
        return prefix_match(self.source, path)

    @property
    def is_folder(self):
        return "/" in self.source


def prefix_match(pattern, path):
    """Whether folder `pattern` (segments, `*` or `<name>` for any one) holds `path`: the segment
    `<name>` matched ("" where it has none), or None."""
    wanted = pattern.rstrip("/").split("/")
    parts = path.split("/")
    if len(parts) <= len(wanted) - (0 if pattern.endswith("/") else 1):
        return None
    name = ""
    for want, part in zip(wanted, parts):
        if want == "<name>":
            name = part
        elif want != "*" and want != part:
            return None
    if not pattern.endswith("/") and len(parts) != len(wanted):
        return None
    return name


def allows(target, included, name):
    """Whether TO entry `target` allows `included` for a file whose `<name>` is `name`."""
    if name:
        target = target.replace("<name>", name)
    return prefix_match(target, included) is not None


def read_rules(layout_path):
    with open(layout_path, encoding="utf-8") as layout:
        text = layout.read()
    section = re.search(r"^## Who includes whom\s*\n.*?^```[^\n]*\n(.*?)^```", text, re.S | re.M)
    if not section:
        raise SystemExit(f"{layout_path}: no fenced block after '## Who includes whom'")
    first_line = text[:section.start(1)].count("\n") + 1
    rules = []
    for number, line in enumerate(section.group(1).splitlines(), first_line):
        if not line.strip():
            continue
        if line[0].isspace():
            if not rules:
                raise SystemExit(f"{layout_path}:{number}: a continuation with no rule before it")
            rules[-1].allowed += [t.strip() for t in line.split(",") if t.strip()]
            continue
        if "->" not in line:
            raise SystemExit(f"{layout_path}:{number}: not a rule (FROM -> TO, ...): {line!r}")
        source, targets = line.split("->", 1)
        rules.append(Rule(source.strip(), [t.strip() for t in targets.split(",") if t.strip()], number))
    return rules


def layer_of(rules, path):
    """The first folder rule covering `path`: its layer."""
    for rule in rules:
        if rule.is_folder and rule.covers(path) is not None:
            return rule.source
    return None


def layer_cycle(rules):
    """A cycle among the layers the rules allow to include each other, as a list, or None."""
    edges = {}
    for rule in rules:
        if not rule.is_folder:
            continue
        source = layer_of(rules, rule.source.replace("<name>", "x").replace("*", "x") + "f")
        for target in rule.allowed:
            layer = layer_of(rules, target.replace("<name>", "x").replace("*", "x").rstrip("/") + "/f")
            if layer is None:
                layer = layer_of(rules, target.replace("<name>", "x").replace("*", "x"))
            if layer is not None and layer != source:
                edges.setdefault(source, set()).add(layer)
    finished = set()

    def visit(node, trail):
        for nxt in sorted(edges.get(node, ())):
            if nxt in trail:
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in finished:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        finished.add(node)
        return None

    for node in sorted(edges):
        found = visit(node, [node]) if node not in finished else None
        if found:
            return found
    return None


def is_product(path):
    return not (path.startswith(("tests/", "bench/")) or os.path.basename(path).endswith("_test.cpp"))


def refusal(rules, path, included):
    """Why `path` may not include `included` (both from the source folder), or None."""
    if is_product(path) and included.startswith(("tests/", "bench/")):
        return "product code never includes tests/ or bench/"
    covering = [(rule, rule.covers(path)) for rule in rules]
    covering = [(rule, name) for rule, name in covering if name is not None]
    if not covering:
        return "no line of 'Who includes whom' covers this file"
    if any(allows(target, included, name) for rule, name in covering for target in rule.allowed):
        return None
    lines = ", ".join(str(rule.line) for rule, _ in covering)
    return f"not allowed by the lines that cover it (docs/layout.md:{lines})"


def stale_rules(rules, root, files):
    """A line about no file of the tree, or allowing a file or folder the tree does not have (a
    generated file counts by its .in template): the page has drifted from the tree."""
    faults = []
    for rule in rules:
        if not any(rule.covers(path) is not None for path in files):
            faults.append(f"docs/layout.md:{rule.line}: {rule.source} covers no source file of the tree")
        for target in rule.allowed:
            if "*" in target or "<name>" in target:
                continue
            where = os.path.join(root, target)
            if not (os.path.exists(where) or os.path.exists(where + ".in")):
                faults.append(f"docs/layout.md:{rule.line}: {target} is not in the tree")
    return faults


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith((".", "build")) and d != "node_modules"
                               and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES) or name.endswith(tuple(s + ".in" for s in SOURCE_SUFFIXES)):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def includes_of(root, path):
    """(line number, included path from the source folder) of each #include "..." in `path`: a
    name beside the file where there is one (as the compiler looks first), else from the root."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            written = match.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), written)).replace(os.sep, "/")
            yield number, beside if os.path.exists(os.path.join(root, beside)) else written


# What the rules must refuse, whatever the tree holds today: each a fault the layering exists to stop.
MUST_REFUSE = [
    ("core/effect.cpp", "picture/layout.h"),            # the core reaches the machine only through its port
    ("core/light_spot.cpp", "system/code_offset.h"),
    ("text/escape_text.cpp", "system/terminal.h"),      # text has no platform
    ("system/posix/atomic_file.cpp", "picture/png_file.h"),
    ("picture/layout.cpp", "host/sdl/presenter.h"),     # the picture has no window
    ("picture/screenshot_file.cpp", "host/win32/console_text.h"),
    ("host/sdl/sdl_host.cpp", "host/win32/launch.h"),   # no host includes another's
    ("host/memory/memory_host.cpp", "tools/capture/capture_core.h"),
    ("programs/bumpxy/bumpxy.cpp", "programs/bumpsoft/bumpsoft.h"),
    ("tools/bumpshot/capture.cpp", "tests/support/effect_harness.h"),
    ("picture/layout.cpp", "bench/baseline_renderers.h"),
]
MUST_ALLOW = [
    ("picture/layout_test.cpp", "tests/support/made_up_home.h"),
    ("host/sdl/presenter.cpp", "picture/crisp_scale.h"),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = sys.argv[1]
    rules = read_rules(os.path.join(root, "docs", "layout.md"))
    faults = []
    cycle = layer_cycle(rules)
    if cycle:
        faults.append("docs/layout.md: the layers include each other in a circle: " + " -> ".join(cycle))
    for path, included in MUST_REFUSE:
        if refusal(rules, path, included) is None:
            faults.append(f"docs/layout.md lets {path} include {included}")
    for path, included in MUST_ALLOW:
        why = refusal(rules, path, included)
        if why:
            faults.append(f"docs/layout.md does not let {path} include {included}: {why}")
    files = list(source_files(root))
    faults += stale_rules(rules, root, files)
    checked = 0
    for path in files:
        for number, included in includes_of(root, path):
            checked += 1
            why = refusal(rules, path, included)
            if why:
                faults.append(f"{path}:{number}: includes {included}: {why}")
    for fault in faults:
        print(fault)
    print(f"{checked} includes checked against {len(rules)} rules: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The GoogleTest cases ctest selects (a test preset, filters), each binary started once per shard instead of
once per case: under QEMU a process start is dear, and gtest's own sharding runs a binary's cases
in parallel. The cases are exactly those ctest selects (its filters applied by ctest itself), every
one must be reported passed or skipped, and a failing shard's output is shown. Selected tests that
are not GoogleTest cases are left to ctest itself.

usage: run_test_binaries.py SOURCE-DIR JOBS CTEST-ARGUMENT...   e.g. --preset arm64
Exit code 0 when every case passed or skipped, 1 otherwise.
"""

import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def selected_cases(source_dir, selection):
    """{(command without the case filter, working directory): [case, ...]} for the GoogleTest cases
    ctest selects, and the names of the other tests it selects."""
    listing = subprocess.run(["ctest", *selection, "--show-only=json-v1"], cwd=source_dir,
                             capture_output=True, text=True, check=True).stdout
    binaries, others = {}, []
    for test in json.loads(listing)["tests"]:
        command = test["command"]
        case = [argument for argument in command if argument.startswith("--gtest_filter=")]
        if len(case) != 1:
            others.append(test["name"])
            continue
        rest = tuple(argument for argument in command if not argument.startswith("--gtest_filter="))
        folder = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"),
                      source_dir)
        binaries.setdefault((rest, folder), []).append(case[0].split("=", 1)[1])
    return binaries, others


def run_shard(command, folder, cases, index, shards):
    environment = dict(os.environ, GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(index))
    result = subprocess.run([*command, "--gtest_filter=" + ":".join(cases)], cwd=folder, env=environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    ran = re.findall(r"^\[ +(?:OK|SKIPPED) +\] (\S+) \(", result.stdout, re.M)
    return result.returncode, ran, result.stdout


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    source_dir, jobs, selection = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    binaries, others = selected_cases(source_dir, selection)
    if not binaries and not others:
        print(f"FAIL: ctest {' '.join(selection)} selects no tests")
        return 1
    failed = False
    if others:  # not GoogleTest cases: ctest runs them as it would
        names = "|".join(re.escape(name) for name in others)
        failed = subprocess.run(["ctest", *selection, "-R", f"^({names})$", "-j", str(jobs)],
                                cwd=source_dir).returncode != 0
    work = []
    for (command, folder), cases in binaries.items():
        shards = max(1, min(jobs, len(cases)))
        work += [(command, folder, cases, index, shards) for index in range(shards)]
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        results = list(pool.map(lambda shard: run_shard(*shard), work))
    for (command, folder, cases, _, shards), group in _grouped(work, results):
        name = os.path.basename([argument for argument in command if os.path.isfile(argument)][-1])
        ran = [case for _, shard_ran, _ in group for case in shard_ran]
        missing = sorted(set(cases) - set(ran))
        broken = [output for code, _, output in group if code != 0]
        for output in broken:
            print(output[-6000:])
        if broken or missing or len(ran) != len(cases):
            failed = True
            print(f"FAIL: {name}: {len(ran)} of {len(cases)} cases passed or skipped in {shards} shard(s)"
                  + (f"; not passed: {', '.join(missing[:20])}" if missing else ""))
        else:
            print(f"ok   {name}: {len(cases)} cases in {shards} shard(s)")
    return 1 if failed else 0


def _grouped(work, results):
    """The shards' results gathered by binary, in the order the binaries came."""
    groups = {}
    for shard, result in zip(work, results):
        groups.setdefault((shard[0], shard[1]), (shard, []))[1].append(result)
    return groups.values()


if __name__ == "__main__":
    sys.exit(main())

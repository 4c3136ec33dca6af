#!/usr/bin/env python3
"""Reads the JUnit file of one CTest run (ctest --output-junit): prints one line per skipped test
with the reason the test gave, "SKIP <name>: <reason>", then the counts "<passed> <failed> <skipped>".

A GoogleTest skip prints its reason between the "Skipped" line of its source and the "[  SKIPPED ]"
line; a skip without such lines is shown with the last line of its output.
"""
import re
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            said = []
            for later in lines[i + 1:]:
                if later.startswith("[  SKIPPED ]"):
                    break
                said.append(later.strip())
            text = " ".join(s for s in said if s)
            if text:
                return text
    rest = [line.strip() for line in lines if line.strip() and not re.match(r"\[\s*(SKIPPED|RUN|OK)", line.strip())]
    return rest[-1] if rest else "(the test gave no reason)"


def main(path):
    passed = failed = skipped = 0
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if case.find("skipped") is not None:
            skipped += 1
            out = case.find("system-out")
            print(f"SKIP {case.get('name')}: {reason(out.text if out is not None and out.text else '')}")
        elif status == "run":
            passed += 1
        else:  # failed, or not run for another reason than a skip
            failed += 1
    print(passed, failed, skipped)


if __name__ == "__main__":
    main(sys.argv[1])

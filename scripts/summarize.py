"""Reads every test result file of a run and prints the failures and one
line "N passed, M failed"; exits non-zero when anything failed."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    results = Path(sys.argv[1])
    passed = failed = 0
    for xml in sorted(results.glob("*.xml")):
        try:
            cases = ET.parse(xml).getroot().iter("testcase")
        except ET.ParseError as err:
            print(f"{xml.stem}: unreadable results ({err})")
            failed += 1
            continue
        for case in cases:
            if case.get("status") == "notrun" or case.get("result") == "skipped":
                continue
            failure = case.find("failure")
            if failure is None:
                passed += 1
            else:
                failed += 1
                message = (failure.get("message") or "").strip().splitlines()
                print(f"FAILED {xml.stem}: {case.get('classname', '')}.{case.get('name')}")
                for line in message[:6]:
                    print(f"    {line}")
    # A test executable that died left no results: count it as a failure.
    for log in sorted(results.glob("*.log")):
        if not (results / f"{log.stem}.xml").exists():
            print(f"FAILED {log.stem}: no results (crashed or timed out)")
            failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

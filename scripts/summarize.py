"""Reads every test result file of a run and prints the failures, the
skipped tests with their reasons, and one line "N passed, M failed" (with
", K skipped" when any were); exits non-zero when anything failed."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    results = Path(sys.argv[1])
    passed = failed = skipped = 0
    for xml in sorted(results.glob("*.xml")):
        try:
            cases = ET.parse(xml).getroot().iter("testcase")
        except ET.ParseError as err:
            print(f"{xml.stem}: unreadable results ({err})")
            failed += 1
            continue
        for case in cases:
            test = ".".join(part for part in (case.get("classname"), case.get("name")) if part)
            name = f"{xml.stem}: {test}"
            # A disabled test is not run on purpose; a skipped one is told.
            if case.get("status") == "notrun":
                continue
            if case.get("result") == "skipped":
                skipped += 1
                reason = case.find("skipped")
                reason = (reason.get("message") or "") if reason is not None else ""
                print(f"SKIPPED {name}" + (f": {reason.strip()}" if reason.strip() else ""))
                continue
            failure = case.find("failure")
            if failure is None:
                passed += 1
            else:
                failed += 1
                message = (failure.get("message") or "").strip().splitlines()
                print(f"FAILED {name}")
                for line in message[:6]:
                    print(f"    {line}")
    # A test executable that died left no results: count it as a failure.
    for log in sorted(results.glob("*.log")):
        if not (results / f"{log.stem}.xml").exists():
            print(f"FAILED {log.stem}: no results (crashed or timed out)")
            failed += 1
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

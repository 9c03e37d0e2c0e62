"""Runs the tools' unittest files and records each outcome in the same XML
form the C++ tests write, so that one summary covers everything."""
import importlib.util
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"


class Recorder(unittest.TextTestResult):
    """Every outcome as (name, outcome, text): a test that passed, failed,
    or was skipped, and each failing subtest on its own, under its own name
    (a test whose subtests fail is reported by them alone)."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.cases.append((test.id(), PASSED, None))

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.cases.append((test.id(), FAILED, self._exc_info_to_string(err, test)))

    def addError(self, test, err):
        super().addError(test, err)
        self.cases.append((test.id(), FAILED, self._exc_info_to_string(err, test)))

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self.cases.append((subtest.id(), FAILED, self._exc_info_to_string(err, test)))

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self.cases.append((test.id(), SKIPPED, reason))

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self.cases.append((test.id(), PASSED, None))

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self.cases.append((test.id(), FAILED, "passed, but is expected to fail"))


def write_results(cases, group, path):
    """The outcomes in the form the C++ tests write: a failure element for
    a failure, the skipped result with its reason for a skip."""
    failed = sum(1 for _, outcome, _ in cases if outcome == FAILED)
    skipped = sum(1 for _, outcome, _ in cases if outcome == SKIPPED)
    root = ET.Element("testsuites", tests=str(len(cases)), failures=str(failed),
                      skipped=str(skipped))
    suite = ET.SubElement(root, "testsuite", name=group)
    for name, outcome, text in cases:
        if outcome == SKIPPED:
            case = ET.SubElement(suite, "testcase", name=name, status="run", result="skipped")
            ET.SubElement(case, "skipped", message=text)
            continue
        case = ET.SubElement(suite, "testcase", name=name, status="run", result="completed")
        if outcome == FAILED:
            ET.SubElement(case, "failure", message=text.splitlines()[-1]).text = text
    ET.ElementTree(root).write(path)


def main():
    results = Path(sys.argv[1])
    names = set()
    for path in map(Path, sys.argv[2:]):
        # Named after the folder, or the folder and the file where the folder
        # has more than one.
        group = path.parent.name
        if group in names:
            group = f"{group}-{path.stem}"
        names.add(group)
        # The log comes first: a group without results is counted as failed.
        log = (results / f"{group}.log").open("w")
        sys.path.insert(0, str(path.parent.resolve()))
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        suite = unittest.defaultTestLoader.loadTestsFromModule(module)
        runner = unittest.TextTestRunner(stream=log, verbosity=2, resultclass=Recorder)
        outcome = runner.run(suite)
        write_results(outcome.cases, group, results / f"{group}.xml")
        sys.path.pop(0)


if __name__ == "__main__":
    main()

"""Runs the tools' unittest files and records each outcome in the same XML
form the C++ tests write, so that one summary covers everything."""
import importlib.util
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path


class Recorder(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.cases.append((test.id(), None))

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.cases.append((test.id(), self._exc_info_to_string(err, test)))

    def addError(self, test, err):
        super().addError(test, err)
        self.cases.append((test.id(), self._exc_info_to_string(err, test)))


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
        failed = sum(1 for _, err in outcome.cases if err)
        root = ET.Element("testsuites", tests=str(len(outcome.cases)), failures=str(failed))
        suite_el = ET.SubElement(root, "testsuite", name=group)
        for name, err in outcome.cases:
            case = ET.SubElement(suite_el, "testcase", name=name, status="run", result="completed")
            if err:
                ET.SubElement(case, "failure", message=err.splitlines()[-1]).text = err
        ET.ElementTree(root).write(results / f"{group}.xml")
        sys.path.pop(0)


if __name__ == "__main__":
    main()

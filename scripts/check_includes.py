"""Checks that the program's own includes point one way.

The folders stand in layers: the program's start (app) above the two
windows (launcher, which opens game), above their parts (browser, controls,
and the page engine's two ends), above the window-class library
(framework) and the engine's line protocol. An #include "..." may name a
file of its own folder or of a lower layer, never one of a higher layer;
folders of one layer may use each other but not both ways round. The
page engine is chosen by the program's start alone: outside the engine's
own folders only app includes them.

Usage: check_includes.py [ROOT] [--junit FILE]

Prints every include that breaks this, with its file and line, and exits 1
if there is one; with --junit also writes the outcome as a test result that
the test summary counts.
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# The layer of each folder under the rule, the higher the nearer the start.
LAYERS = {
    "app": 5,
    "launcher": 4,
    "game": 3,
    "browser": 2,
    "controls": 2,
    "engine-control": 2,
    "webkit-host": 2,
    "framework": 1,
    "engine-protocol": 1,
}
# The page engine's folders: reached from app and from each other only.
ENGINE = {"engine-control", "engine-protocol", "webkit-host"}
ENGINE_CHOOSERS = {"app"}

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Include:
    def __init__(self, path, line, text, source, target):
        self.path = path  # the including file, relative to the root
        self.line = line
        self.text = text  # what stands between the quotes
        self.source = source  # the including file's folder
        self.target = target  # the folder of the included file

    def where(self):
        return f'{self.path}:{self.line}: #include "{self.text}"'


def folder_of_include(root, source_file, text):
    """The layered folder an include names, or None for one outside the rule
    (a generated header, res/, tests/)."""
    beside = (source_file.parent / text).resolve()
    if beside.exists():
        try:
            relative = beside.relative_to(root.resolve())
        except ValueError:
            return None
        return relative.parts[0] if len(relative.parts) > 1 else None
    first = Path(text).parts[0]
    if first in LAYERS:
        return first
    # A bare name not beside the file: a generated header of the build.
    return None


def collect(root):
    includes = []
    for folder in LAYERS:
        base = root / folder
        if not base.is_dir():
            continue
        for source_file in sorted(base.rglob("*")):
            if source_file.suffix not in SOURCE_SUFFIXES or not source_file.is_file():
                continue
            lines = source_file.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                text = match.group(1)
                target = folder_of_include(root, source_file, text)
                if target is None or target == folder:
                    continue
                includes.append(
                    Include(source_file.relative_to(root).as_posix(), number, text, folder, target)
                )
    return includes


def reaches(includes, start, goal):
    """Whether folder `start` includes its way to folder `goal`."""
    edges = {}
    for inc in includes:
        edges.setdefault(inc.source, set()).add(inc.target)
    seen, stack = set(), [start]
    while stack:
        folder = stack.pop()
        if folder == goal:
            return True
        if folder not in seen:
            seen.add(folder)
            stack.extend(edges.get(folder, ()))
    return False


def upward(includes):
    problems = []
    for inc in includes:
        if LAYERS[inc.target] > LAYERS[inc.source]:
            problem = f"{inc.where()}: {inc.source}/ reaches up to {inc.target}/, a higher layer"
            if reaches(includes, inc.target, inc.source):
                problem += f", and closes a circle: {inc.target}/ already reaches {inc.source}/"
            problems.append(problem)
        elif inc.target in ENGINE and inc.source not in ENGINE | ENGINE_CHOOSERS:
            problems.append(
                f"{inc.where()}: {inc.source}/ reaches the page engine's {inc.target}/; "
                f"only the program's start chooses the engine"
            )
    return problems


def circles(includes):
    """Includes between folders of one layer that lie on a circle of such
    folders. A circle through folders of different layers takes at least one
    step up, which is named as such already."""
    level = [inc for inc in includes if LAYERS[inc.target] == LAYERS[inc.source]]
    return [
        f"{inc.where()}: closes a circle: {inc.target}/ includes back into {inc.source}/"
        for inc in level
        if reaches(level, inc.target, inc.source)
    ]


def write_junit(path, problems):
    root = ET.Element("testsuites", tests="1", failures="1" if problems else "0")
    suite = ET.SubElement(root, "testsuite", name="include_layers")
    case = ET.SubElement(
        suite, "testcase", name="IncludesPointDownTheLayers", classname="IncludeLayers",
        status="run", result="completed",
    )
    if problems:
        failure = ET.SubElement(case, "failure", message="\n".join(problems))
        failure.text = "\n".join(problems)
    ET.ElementTree(root).write(path)


def check(root):
    includes = collect(root)
    return upward(includes) + circles(includes)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=Path(__file__).resolve().parent.parent,
                        type=Path)
    parser.add_argument("--junit", type=Path)
    args = parser.parse_args(argv)
    problems = check(args.root)
    for problem in problems:
        print(problem)
    if args.junit:
        write_junit(args.junit, problems)
    if problems:
        print(f"{len(problems)} include(s) against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Runs the libFuzzer programs of a fuzz build, one after the other.

    run_fuzzers.py BUILD SEEDS              fuzz each target for FUZZ_SECONDS
                                            (60) seconds and print its figures
    run_fuzzers.py BUILD SEEDS --seeds OUT  replay each target's committed
                                            seeds, then fuzz it FUZZ_SECONDS (2)
                                            seconds; results as test XML in OUT

Exits non-zero when any target crashed or broke an invariant."""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

STAT = re.compile(r"^stat::(\w+):\s+(\d+)", re.M)
COVERAGE = re.compile(r"\bcov: (\d+) ft: (\d+)")


def environment():
    env = dict(os.environ)
    symbolizer = shutil.which("llvm-symbolizer-14") or shutil.which("llvm-symbolizer")
    if symbolizer:
        env["ASAN_SYMBOLIZER_PATH"] = symbolizer
    # Leaks and undefined behaviour end a run like any other fault.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    return env


def run(program, args, log):
    with open(log, "w") as out:
        status = subprocess.run([str(program), *args], stdout=out, stderr=subprocess.STDOUT,
                                env=environment()).returncode
    return status, Path(log).read_text(errors="replace")


def fuzz(program, seeds, found, seconds, artifacts, log):
    """Fuzzes from the seeds and the inputs in `found`, where new ones go;
    returns the exit status, the log's text and the final figures."""
    found.mkdir(parents=True, exist_ok=True)
    artifacts.mkdir(parents=True, exist_ok=True)
    status, text = run(program, [
        f"-max_total_time={seconds}", "-print_final_stats=1", "-timeout=10",
        "-rss_limit_mb=2048", f"-artifact_prefix={artifacts}/", str(found), str(seeds)], log)
    figures = {k: int(v) for k, v in STAT.findall(text)}
    coverage = COVERAGE.findall(text)
    if coverage:
        figures["cov"], figures["ft"] = map(int, coverage[-1])
    return status, text, figures


def failure_lines(text):
    lines = [l for l in text.splitlines()
             if "ERROR:" in l or "runtime error" in l or "does not hold" in l
             or "cache walk:" in l or "SUMMARY" in l or "Test unit written" in l]
    return lines[:8] or text.splitlines()[-8:]


def main():
    build, seed_root = Path(sys.argv[1]), Path(sys.argv[2])
    results = Path(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--seeds" else None
    seconds = int(os.environ.get("FUZZ_SECONDS", "2" if results else "60"))
    programs = sorted(p for p in build.glob("*_fuzz") if p.is_file())
    # Next to the results only what the summary reads: logs and inputs
    # go into a folder of their own.
    work = results / "fuzzers" if results else build
    logs = work / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    cases = []  # (name, failure text or None)
    print(f"{'target':<18}{'executions':>12}{'exec/s':>9}{'cov':>7}{'ft':>7}{'rss MB':>8}  result")
    for program in programs:
        name = program.name[: -len("_fuzz")]
        seeds = seed_root / name
        if results:
            files = sorted(str(f) for f in seeds.iterdir() if f.is_file())
            status, text = run(program, files, logs / f"{name}_seeds.log")
            cases.append((f"{name}.CommittedSeeds",
                          None if status == 0 else "\n".join(failure_lines(text))))
        # A test run starts from the committed seeds alone; a fuzzing run
        # also from what earlier ones found.
        status, text, figures = fuzz(program, seeds, work / "corpus" / name, seconds,
                                     work / "artifacts" / name, logs / f"{name}.log")
        verdict = "ok" if status == 0 else f"FAILED (status {status})"
        print(f"{name:<18}{figures.get('number_of_executed_units', 0):>12}"
              f"{figures.get('average_exec_per_sec', 0):>9}{figures.get('cov', 0):>7}"
              f"{figures.get('ft', 0):>7}{figures.get('peak_rss_mb', 0):>8}  {verdict}")
        if status != 0:
            for line in failure_lines(text):
                print(f"    {line}")
        cases.append((f"{name}.Fuzz{seconds}s",
                       None if status == 0 else "\n".join(failure_lines(text))))
    if results:
        failed = sum(1 for _, err in cases if err)
        root = ET.Element("testsuites", tests=str(len(cases)), failures=str(failed))
        suite = ET.SubElement(root, "testsuite", name="fuzzers")
        for name, err in cases:
            case = ET.SubElement(suite, "testcase", name=name, classname="fuzzers",
                                 status="run", result="completed")
            if err:
                ET.SubElement(case, "failure", message=err).text = err
        ET.ElementTree(root).write(results / "fuzzers.xml")
    return 1 if any(err for _, err in cases) or not programs else 0


if __name__ == "__main__":
    sys.exit(main())

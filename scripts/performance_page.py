"""Writes docs/performance.md from what `make bench` captured.

    performance_page.py machine DIR    records this machine into DIR/machine.json
    performance_page.py write DIR OUT  writes the page OUT from DIR

DIR holds, for each benchmark NAME, NAME.txt (what it printed), NAME.status
(its exit status) and, for the native ones, NAME.json (their own results);
sizes.txt when there was a release to measure. The page lists each figure
beside its baseline and goal where it has them, then every benchmark's own
output, then the hand-written notes (docs/performance-notes.md): what was
measured and what bought what.
"""
import datetime
import json
import os
import platform
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NOTES = ROOT / "docs" / "performance-notes.md"

# The order the page shows the benchmarks in, and what each measures.
BENCHMARKS = {
    "startup_bench": "Start-up seen from outside: the launcher against a bare window showing the "
    "same bitmap, run alternately",
    "shell_start_bench": "Start-up as the player meets it, from the exec of the start script or "
    "of `wine`, cold and warm, against the bare window started with `wine` the same way, and the "
    "engine's bare native window, run alternately",
    "shell_start_bench_2cpus": "The same start-up with everything measured on two CPUs "
    "(taskset), as on a machine of two cores",
    "frame_bench": "Frames per second of an animated page in the game window against the engine's "
    "bare window, counted on the X screen, run alternately",
    "game_engine_bench": "Game engines' pages in the game window, the engine's bare window and "
    "chromium, frames counted by the pages and on the X screen, run alternately",
    "journey_bench": "200 trips from the server list to a game and back in one run of the launcher",
    "endurance_bench": "30 starts and closes of the real TavemoKelvarn.exe",
    "soak_bench": "The fault soak: a player plays while faults from a seeded schedule hit the "
    "engine, the site, the disk and the windows (`make bench` runs it for 3 minutes, `make soak` "
    "for 30)",
    "engine_bench": "The page engine: start, first paint, navigation, memory",
    "window_shape_bench": "The launcher's outline made from its mask",
    "mask_runs_bench": "The outline's run finder (native)",
    "cache_walk_bench": "The cache purge of 10,000 entries (native)",
    "line_reader_bench": "The engine's line reader on short lines arriving at once (native)",
}

NUMBER = r"(\d+(?:\.\d+)?)"


def machine():
    """What the figures were measured on."""
    memory_kib = 0
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                memory_kib = int(line.split()[1])
    except OSError:
        pass
    try:
        wine = subprocess.run(["wine", "--version"], capture_output=True, text=True,
                              timeout=60).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        wine = ""
    return {
        "date": datetime.date.today().isoformat(),
        "cores": os.cpu_count(),
        "memory_gib": round(memory_kib / (1024 * 1024), 1),
        "kernel": platform.release(),
        "wine": wine or "not found",
    }


def read(capture, name):
    path = capture / f"{name}.txt"
    return path.read_text(errors="replace") if path.exists() else None


def status(capture, name):
    path = capture / f"{name}.status"
    return path.read_text().strip() if path.exists() else None


def find(text, pattern):
    match = re.search(pattern, text or "", re.M)
    return match.groups() if match else None


def ms(value):
    return f"{float(value):.0f} ms"


def kib(value):
    return f"{int(value) / 1024:.1f} MB"


# Each benchmark's figures: rows of (figure, measured, baseline, goal).
def startup_rows(text):
    rows = []
    timing = r"min\s+{n}\s+median\s+{n}\s+max\s+{n} ms".format(n=NUMBER)
    bare = find(text, r"^bare window: bitmap on screen\s+" + timing)
    skin = find(text, r"^launcher: skin on screen\s+" + timing)
    portal = find(text, r"^launcher: portal page painted\s+" + timing)
    bare_median = ms(bare[1]) if bare else "—"
    if bare:
        rows.append(("bare window, bitmap on screen (median; min to max)",
                     f"{ms(bare[1])} ({ms(bare[0])} to {ms(bare[2])})", "—", "—"))
    if skin:
        rows.append(("launcher, skin on screen (median; min to max)",
                     f"{ms(skin[1])} ({ms(skin[0])} to {ms(skin[2])})",
                     f"bare window {bare_median}", "1.3 times the bare window"))
    if portal:
        rows.append(("launcher, portal painted (median; min to max)",
                     f"{ms(portal[1])} ({ms(portal[0])} to {ms(portal[2])})",
                     f"bare window {bare_median}", "2.5 times the bare window"))
    for what, label in (("skin", "skin"), ("portal", "portal")):
        ratio = find(text, rf"^{what} / bare window \(medians\):\s+{NUMBER}\s+\(goal <= {NUMBER}\)")
        if ratio:
            rows.append((f"{label} against the bare window (medians)", ratio[0], "1",
                         f"at most {ratio[1]}"))
    return rows


def shell_start_rows(text):
    rows = []
    cpus = find(text, r"^cpus: (\S+)")
    where = f" on CPUs {cpus[0]}" if cpus and cpus[0] != "all" else ""
    line = (rf"^{{mode}}: bare window {NUMBER} ms; start script: skin {NUMBER} ms \({NUMBER}x, "
            rf"goal <= 1.1x\), portal {NUMBER} ms after the skin \((\d+ to \d+|none), goal <= "
            rf"100 ms\); plain wine: skin {NUMBER} ms \({NUMBER}x\), portal {NUMBER} ms after the "
            rf"skin \((\d+ to \d+|none), goal <= {NUMBER} ms, the floor \+ 50\)")
    floor = find(text, rf"^engine's bare native window, portal painted: {NUMBER} ms \(([^)]*)\)")
    for mode in ("cold", "warm"):
        found = find(text, line.format(mode=mode))
        if not found:
            continue
        bare, skin, skin_x, gap, gap_range, plain_skin, plain_skin_x = found[:7]
        plain_gap, plain_range, plain_goal = found[7:]
        base = f"bare window {ms(bare)}"
        rows += [
            (f"{mode}{where}: bare window, bitmap on screen (median)", ms(bare), "—", "—"),
            (f"{mode}{where}, start script: skin on screen (median)", f"{ms(skin)} ({skin_x}x)",
             base, "at most 1.1 times the bare window"),
            (f"{mode}{where}, start script: portal painted after the skin (median; runs)",
             f"{ms(gap)} ({gap_range} ms)", "—", "at most 100 ms"),
            (f"{mode}{where}, plain wine: skin on screen (median)",
             f"{ms(plain_skin)} ({plain_skin_x}x)", base, "—"),
            (f"{mode}{where}, plain wine: portal painted after the skin (median; runs)",
             f"{ms(plain_gap)} ({plain_range} ms)",
             f"the engine's floor {ms(floor[0])}" if floor else "—",
             f"at most the floor + 50 ms ({ms(plain_goal)})"),
        ]
    if floor:
        rows.append((f"the engine's bare native window{where}: portal painted (median; runs)",
                     f"{ms(floor[0])} ({floor[1]} ms)", "—", "—"))
    return rows


def frame_rows(text):
    rows = []
    for page, game, bare, ratio in re.findall(
            rf"^(\w+) page: game window median {NUMBER} frames/s, bare engine window median "
            rf"{NUMBER} frames/s, ratio {NUMBER}", text or "", re.M):
        goal = "at least 0.95 times the bare window"
        if page == "light":
            goal += ", and 55 frames/s"
        rows.append((f"{page} page in the game window, frames/s (median)", game,
                     f"bare engine window {bare}", goal))
        rows.append((f"{page} page, game window against the bare window", ratio, "1",
                     "at least 0.95"))
    return rows


KINDS = {"game": "game window", "maximised": "game window maximised",
         "bare": "bare engine window", "chromium": "chromium"}


def spread(median, low, high, unit=""):
    return f"{median}{unit} ({low} to {high})"


def engine_page_rows(text):
    text = text or ""
    rows = []
    for page, name in re.findall(r"^page ([\w-]+): (.+)$", text, re.M):
        kinds = {}
        for kind, *figures in re.findall(
                rf"^{re.escape(page)}, (\w+): page {NUMBER} \({NUMBER} to {NUMBER}\) frames/s, "
                rf"screen {NUMBER} \({NUMBER} to {NUMBER}\) frames/s, first frame {NUMBER} "
                rf"\({NUMBER} to {NUMBER}\) ms, memory (-?[\d.]+)", text, re.M):
            kinds[kind] = figures
        ratios = dict(((a, b), (m, lo, hi)) for a, b, m, lo, hi in re.findall(
            rf"^{re.escape(page)}, (\w+) / (\w+): ratio {NUMBER} \({NUMBER} to {NUMBER}\)",
            text, re.M))
        rows += engine_kind_rows(name, kinds, ratios)
    return rows


def engine_kind_rows(name, kinds, ratios):
    rows = []
    chromium = kinds.get("chromium")
    for kind in ("game", "maximised", "bare"):
        if kind not in kinds:
            continue
        f = kinds[kind]
        base = f"chromium {spread(*chromium[0:3])}" if chromium else "—"
        rows.append((f"{name}: {KINDS[kind]}, frames/s (page's count; on the screen)",
                     f"{spread(*f[0:3])}; {f[3]}", base,
                     "at least 0.95 times chromium's" if kind != "bare" else "—"))
    for (a, b), figures in ratios.items():
        goal = "at least 0.95" if (a, b) in (("game", "chromium"), ("game", "bare")) else "—"
        rows.append((f"{name}: {KINDS[a]} / {KINDS[b]}", spread(*figures), "1", goal))
    if "game" in kinds and chromium:
        rows.append((f"{name}: first frame in the game window, ms from the navigation",
                     spread(*kinds["game"][6:9]), f"chromium {spread(*chromium[6:9])}",
                     "no later than chromium's"))
    memory = {kind: f[9] for kind, f in kinds.items() if not f[9].startswith("-")}
    if "game" in memory and "chromium" in memory:
        rows.append((f"{name}: memory with the page open in the game window, MB (proportional "
                     "set, program and engine)", memory["game"], f"chromium {memory['chromium']}",
                     "no more than chromium's"))
    return rows


def footprint(text, when):
    """What the program and its engine held, in all and by process, as journey_bench printed it
    for `when`; the goal it printed, if any."""
    found = find(text, rf"^memory with {when}\s+in all\s+{NUMBER} MB: program\s+{NUMBER}, "
                       rf"engine\s+{NUMBER}, (\d+) renderers?\s+{NUMBER}, network\s+{NUMBER}, "
                       rf"other\s+{NUMBER} MB(?: \(goal <= {NUMBER} MB\))?")
    if not found:
        return None
    total, program, engine, renderers, drawn, network, other, goal = found
    parts = (f"program {program}, engine {engine}, {renderers} "
             f"renderer{'' if renderers == '1' else 's'} {drawn}, network {network}")
    if float(other):
        parts += f", other {other}"
    return {"total": f"{total} MB", "parts": parts + " MB", "goal": goal}


def journey_rows(text):
    rows = []
    alone = footprint(text, "the portal")
    game = footprint(text, "the game open")
    if alone:
        rows.append(("memory with the portal alone: program and engine in all (proportional set "
                     "size)", alone["total"], "—",
                     f"at most {alone['goal']} MB" if alone["goal"] else "—"))
    if game:
        rows.append(("memory with the game open: program and engine in all (proportional set size)",
                     game["total"], f"{alone['total']} with the portal alone" if alone else "—",
                     f"at most {game['goal']} MB" if game["goal"] else "—"))
        rows.append(("memory with the game open, by process", game["parts"],
                     alone["parts"] + " with the portal alone" if alone else "—", "—"))
    line = (r"^{when}\s+GDI objects\s+(\d+)\s+USER objects\s+(\d+)\s+private\s+(\d+) KiB"
            r"\s+engine: private\s+(\d+) KiB, proportional set\s+(\d+) KiB")
    first = find(text, line.format(when="after the first journey"))
    last = find(text, line.format(when="after the last journey"))
    if first and last:
        rows.append(("GDI objects after the last journey", last[0],
                     f"{first[0]} after the first", "no more than after the first"))
        rows.append(("USER objects after the last journey", last[1],
                     f"{first[1]} after the first", "no more than after the first"))
        rows.append(("private memory after the last journey", kib(last[2]),
                     f"{kib(first[2])} after the first", "flat"))
        rows.append(("engine's private memory after the last journey", kib(last[3]),
                     f"{kib(first[3])} after the first", "flat"))
    trip = find(text, rf"^(\d+) journeys, {NUMBER} ms each on average")
    if trip:
        rows.append((f"one journey (average of {trip[0]})", ms(trip[1]), "—", "—"))
    return rows


def endurance_rows(text):
    rows = []
    line = (r"^{when}\s+GDI\s+(\d+)\s+USER\s+(\d+)\s+private\s+(\d+) KiB\s+engine: private\s+"
            r"(\d+) KiB, PSS\s+(\d+) KiB in (\d+) processes")
    first = find(text, line.format(when="first portal shown"))
    last = find(text, line.format(when="last portal shown"))
    if first and last:
        rows.append(("GDI objects, last start", last[0], f"{first[0]} at the first start",
                     "as at the first start"))
        rows.append(("windows, last start", last[1], f"{first[1]} at the first start",
                     "as at the first start"))
        rows.append(("private memory, last start", kib(last[2]),
                     f"{kib(first[2])} at the first start", "flat"))
        rows.append(("engine's private memory, last start", kib(last[3]),
                     f"{kib(first[3])} at the first start", "flat"))
        rows.append(("engine's proportional set size, last start", kib(last[4]),
                     f"{kib(first[4])} at the first start", "—"))
    spread = find(text, r"^program private memory over the (\d+) starts measured: (\d+) to (\d+) KiB")
    if spread:
        rows.append((f"private memory over the {spread[0]} starts measured",
                     f"{kib(spread[1])} to {kib(spread[2])}", "—", "flat"))
    left = find(text, r"^left behind since the first close: (.*)$")
    if left is not None:
        rows.append(("processes of the program or engine left after the last close",
                     left[0].strip() or "none", "—", "none"))
    for when, ended, gone in re.findall(r"^close when (.+?)\s+\d+ closes.*?program ended\s+"
                                        rf"{NUMBER} ms, engine gone\s+{NUMBER} ms", text or "",
                                        re.M):
        rows.append((f"closed when {when}: program ended / engine gone after the close",
                     f"{ms(ended)} / {ms(gone)}", "—", "within seconds"))
    return rows


def soak_rows(text):
    rows = []
    head = find(text, r"^soak: (\d+) minutes, seed (\d+)")
    if head:
        rows.append(("soak: length and schedule's seed", f"{head[0]} min, seed {head[1]}", "—", "—"))
    kind = re.compile(r"^(.{20}) +(\d+) +(\d+) +(-?[\d.]+) +(-?[\d.]+) +(\d+) +(-?\d+) KiB +"
                      r"(-?\d+) KiB$", re.M)
    for name, injected, survived, median, longest, lost, _, _ in kind.findall(text or ""):
        recovery = (f", recovery {float(median):.1f} s median, {float(longest):.1f} s max"
                    if float(median) >= 0 else "")
        rows.append((f"soak: {name.strip()}", f"{survived} of {injected} survived{recovery}, "
                     f"{lost} counters lost", "—", "all survived, none lost"))
    death = find(text, rf"^recovery from an engine's death: median (-?{NUMBER}) s")
    if death:
        rows.append(("soak: recovery from an engine's death, median", f"{float(death[0]):.2f} s",
                     "—", "at most 3 s"))
    memory = find(text, r"^memory of the program and its engine: (\d+) KiB at the start, (\d+) "
                        r"KiB at the end, ([+-]\d+) KiB")
    if memory:
        rows.append(("soak: memory of the program and its engine, end", kib(memory[1]),
                     f"{kib(memory[0])} at the start", "within 10 MB of the start"))
    left = find(text, r"^at the end: .*after the close: (.*)$")
    if left:
        rows.append(("soak: after the last close", left[0], "—",
                     "program ended, no engine, temp and profile clean"))
    goal = find(text, r"^goal (met|NOT met)")
    if goal:
        rows.append(("soak: goal", goal[0], "—", "met"))
    return rows


def engine_rows(text):
    rows = []
    start = find(text, rf"^engine start \(view created, engine admitted\): median {NUMBER} ms")
    if start:
        rows.append(("engine start (view made, engine admitted), median", ms(start[0]), "—", "—"))
    paint = find(text, rf"^first paint after the view's creation:\s+median {NUMBER} ms "
                       rf"\(min {NUMBER}, max {NUMBER}\)")
    if paint:
        rows.append(("first paint after a view is made (median; min to max)",
                     f"{ms(paint[0])} ({ms(paint[1])} to {ms(paint[2])})", "—", "—"))
    navigation = find(text, rf"^navigation to DocumentComplete in a running view: median {NUMBER} ms")
    if navigation:
        rows.append(("a navigation in a running view, median", ms(navigation[0]), "—", "—"))
    one = find(text, rf"^memory of the engine's processes, one view:\s+{NUMBER} MB")
    two = find(text, rf"^memory of the engine's processes, two views:\s+{NUMBER} MB "
                     rf"\({NUMBER} times one view\)")
    if one:
        rows.append(("engine memory, one view (proportional set size)", f"{one[0]} MB", "—", "—"))
    if two:
        rows.append(("engine memory, two views", f"{two[0]} MB ({two[1]} times one view)",
                     f"{one[0]} MB with one view" if one else "—", "—"))
    return rows


def window_shape_rows(text):
    batched = find(text, rf"^RegionFromMaskBitmap \(mask 184, (\d+) runs\): {NUMBER} us")
    single = find(text, rf"^CreateRectRgn \+ CombineRgn per run:\s+{NUMBER} us")
    if not batched:
        return []
    return [(f"outline from the mask ({batched[0]} runs, batched)", f"{batched[1]} µs",
             f"{single[0]} µs one run at a time" if single else "—", "—")]


def google_benchmarks(capture, name):
    path = capture / f"{name}.json"
    if not path.exists():
        return []
    try:
        return json.loads(path.read_text()).get("benchmarks", [])
    except ValueError:
        return []


def duration(entry):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    nanoseconds = entry["cpu_time"] * scale
    if nanoseconds >= 1e6:
        return f"{nanoseconds / 1e6:.2f} ms"
    if nanoseconds >= 1e3:
        return f"{nanoseconds / 1e3:.1f} µs"
    return f"{nanoseconds:.0f} ns"


def mask_runs_rows(capture):
    entries = {e["name"]: e for e in google_benchmarks(capture, "mask_runs_bench")}
    runs = entries.get("BM_MaskRunsOnLauncherMask")
    plain = entries.get("BM_PlainReadOfLauncherMask")
    if not runs:
        return []
    return [("run finder on the launcher's mask", duration(runs),
             f"{duration(plain)} reading the mask plainly" if plain else "—", "—")]


def cache_walk_rows(capture):
    return [("purge of 10,000 cache entries", duration(e), "—", "—")
            for e in google_benchmarks(capture, "cache_walk_bench")
            if e["name"].startswith("BM_PurgeTenThousandEntries")]


def line_reader_rows(capture):
    rows = []
    for e in google_benchmarks(capture, "line_reader_bench"):
        size = e["name"].rsplit("/", 1)[-1]
        rate = e.get("bytes_per_second")
        if rate is None or not size.isdigit():
            continue
        rows.append((f"short lines, {int(size) // 1024} KB at once", f"{rate / 2**30:.2f} GB/s",
                     "—", "flat as the arrival grows"))
    return rows


def sizes_rows(capture):
    path = capture / "sizes.txt"
    if not path.exists():
        return []
    rows = []
    for line in path.read_text().splitlines():
        what, _, size = line.partition("\t")
        if size:
            rows.append((what, size, "—", "—"))
    return rows


def table(rows):
    lines = ["| Figure | Measured | Baseline | Goal |", "|---|---|---|---|"]
    lines += [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in rows]
    return "\n".join(lines)


def figures(capture, name):
    text = read(capture, name)
    by_text = {
        "startup_bench": startup_rows,
        "shell_start_bench": shell_start_rows,
        "shell_start_bench_2cpus": shell_start_rows,
        "frame_bench": frame_rows,
        "game_engine_bench": engine_page_rows,
        "journey_bench": journey_rows,
        "endurance_bench": endurance_rows,
        "soak_bench": soak_rows,
        "engine_bench": engine_rows,
        "window_shape_bench": window_shape_rows,
    }
    by_capture = {
        "mask_runs_bench": mask_runs_rows,
        "cache_walk_bench": cache_walk_rows,
        "line_reader_bench": line_reader_rows,
    }
    if name in by_text:
        return by_text[name](text) if text is not None else []
    return by_capture[name](capture)


def page(capture):
    info_path = capture / "machine.json"
    info = json.loads(info_path.read_text()) if info_path.exists() else machine()
    out = [
        "# Performance",
        "",
        "<!-- Written by `make bench` (scripts/bench.sh); the notes at the end come from "
        "docs/performance-notes.md. -->",
        "",
        f"Measured on {info['date']} on a machine with {info['cores']} cores and "
        f"{info['memory_gib']} GiB of memory, Linux {info['kernel']}, {info['wine']}.",
        "",
    ]
    for name, what in BENCHMARKS.items():
        text = read(capture, name)
        out += [f"## {what}", ""]
        code = status(capture, name)
        if text is None:
            out += [f"`{name}` was not run this time.", ""]
            continue
        if code not in (None, "0"):
            out += [f"`{name}` ended with status {code}: its figures may be missing or partial.",
                    ""]
        rows = figures(capture, name)
        if rows:
            out += [table(rows), ""]
        out += ["<details><summary>What it printed</summary>", "", "```", text.rstrip(), "```",
                "", "</details>", ""]
    sizes = sizes_rows(capture)
    out += ["## Sizes of the release", ""]
    out += [table(sizes), ""] if sizes else ["Not measured this time: `make dist` makes the "
                                             "release that `make bench` measures.", ""]
    if NOTES.exists():
        out += [NOTES.read_text().rstrip(), ""]
    return "\n".join(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "machine":
        Path(argv[2]).mkdir(parents=True, exist_ok=True)
        (Path(argv[2]) / "machine.json").write_text(json.dumps(machine(), indent=1))
        return 0
    if len(argv) == 4 and argv[1] == "write":
        Path(argv[3]).write_text(page(Path(argv[2])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

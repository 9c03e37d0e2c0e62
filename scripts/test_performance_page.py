"""The performance page as written from captured benchmark output."""
import json
import tempfile
import unittest
from pathlib import Path

import performance_page

STARTUP = """12 runs each, alternating, from process creation:
bare window: bitmap on screen      min   234.0  median   260.0  max   475.0 ms
launcher: skin on screen           min   408.0  median   430.0  max   797.0 ms
launcher: portal page painted      min  1096.0  median  1144.0  max  1532.0 ms
skin / bare window (medians):      1.65  (goal <= 1.3)
portal / bare window (medians):    4.39  (goal <= 2.5)
"""

JOURNEY = """memory with the portal      in all  211.3 MB: program  26.0, engine  76.1, 1 renderer    82.0, \
network  27.2, other  0.0 MB (goal <= 170 MB)
memory with the game open   in all  198.4 MB: program  26.1, engine  75.0, 1 renderer    70.1, \
network  27.2, other  0.0 MB (goal <= 200 MB)
after the first journey  GDI objects   125   USER objects    20   private    24000 KiB   \
engine: private  101000 KiB, proportional set  181000 KiB
after the last journey   GDI objects   131   USER objects    20   private    24576 KiB   \
engine: private  101500 KiB, proportional set  181500 KiB
200 journeys, 812 ms each on average (game page drawn, back on the portal)
"""

FRAMES = """light page, round 1: game window 58.2, bare engine window 58.6 frames/s (view 1440x909)
light page: game window median 58.2 frames/s, bare engine window median 58.6 frames/s, ratio 0.99 (goal >= 0.95)
heavy page: game window median 27.5 frames/s, bare engine window median 30.1 frames/s, ratio 0.91 (goal >= 0.95)
"""

ENGINES = """page pixi-2000: PixiJS, 2,000 sprites
pixi-2000, round 1, game: page 23.3 frames/s, screen 22.0 frames/s, first frame 900 ms, view 1440x909
pixi-2000, game: page 23.3 (21.0 to 25.0) frames/s, screen 22.0 (20.0 to 24.0) frames/s, first frame 900.0 (850.0 to 990.0) ms, memory 455.0 (450.0 to 460.0) MB, view 1440x909
pixi-2000, bare: page 20.7 (20.0 to 22.0) frames/s, screen 20.1 (19.0 to 21.0) frames/s, first frame 800.0 (700.0 to 900.0) ms, memory -1.0 (-1.0 to -1.0) MB, view 1440x909
pixi-2000, chromium: page 32.2 (30.0 to 33.0) frames/s, screen 31.0 (29.0 to 32.0) frames/s, first frame 600.0 (550.0 to 700.0) ms, memory 512.0 (500.0 to 520.0) MB, view 1440x909
pixi-2000, game / chromium: ratio 0.72 (0.70 to 0.80) (goal >= 0.95)
pixi-2000, game / bare: ratio 1.12 (1.05 to 1.20) (goal >= 0.95)
"""

SHELL_START = """cpus: 0,1
round 1, cold, bare: skin 1650 ms, portal -1 ms
cold: bare window 1647 ms; start script: skin 1800 ms (1.09x, goal <= 1.1x), portal 90 ms after \
the skin (60 to 140, goal <= 100 ms); plain wine: skin 1850 ms (1.12x), portal 640 ms after the \
skin (600 to 700, goal <= 583 ms, the floor + 50)
engine's bare native window, portal painted: 533 ms (500 to 560)
"""

ENDURANCE_CLOSE = ("close when portal shown      10 closes,  0 before the portal showed, 10 with "
                   "the engine's process there; program ended   35 ms, engine gone  120 ms after "
                   "the close on average\n")

SOAK = """soak: 3 minutes, seed 33

fault                injected survived   median s      max s data lost memory start   memory end
engine killed               2        1       2.95       3.80         0    277520 KiB    258428 KiB
close, start again          1        1       1.53       1.53         2    182030 KiB    257689 KiB
second copy                 1        0      -1.00      -1.00         0    178803 KiB    186825 KiB

recovery from an engine's death: median 2.95 s (goal <= 3.0 s)
memory of the program and its engine: 171545 KiB at the start, 182776 KiB at the end, +11231 KiB \
(goal within 10240 KiB)
at the end: 1 engine(s), 1 renderer(s); after the close: program ended yes, engines left 0, temp \
left [], profile left []
goal NOT met
"""


class PerformancePageTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.capture = Path(self._dir.name)
        (self.capture / "machine.json").write_text(json.dumps(
            {"date": "2026-01-02", "cores": 2, "memory_gib": 24.0, "kernel": "6.1.0",
             "wine": "wine-8.0"}))

    def tearDown(self):
        self._dir.cleanup()

    def captured(self, name, text, status=0):
        (self.capture / f"{name}.txt").write_text(text)
        (self.capture / f"{name}.status").write_text(f"{status}\n")

    def test_the_machine_and_date_head_the_page(self):
        page = performance_page.page(self.capture)
        self.assertIn("Measured on 2026-01-02 on a machine with 2 cores and 24.0 GiB of memory, "
                      "Linux 6.1.0, wine-8.0.", page)

    def test_start_up_figures_stand_beside_the_bare_window_and_their_goals(self):
        self.captured("startup_bench", STARTUP)
        rows = performance_page.figures(self.capture, "startup_bench")
        self.assertIn(("launcher, skin on screen (median; min to max)", "430 ms (408 ms to 797 ms)",
                       "bare window 260 ms", "1.3 times the bare window"), rows)
        self.assertIn(("portal against the bare window (medians)", "4.39", "1", "at most 2.5"),
                      rows)

    def test_the_last_journey_is_set_against_the_first(self):
        self.captured("journey_bench", JOURNEY)
        rows = performance_page.figures(self.capture, "journey_bench")
        self.assertIn(("GDI objects after the last journey", "131", "125 after the first",
                       "no more than after the first"), rows)
        self.assertIn(("private memory after the last journey", "24.0 MB", "23.4 MB after the first",
                       "flat"), rows)
        self.assertIn(("one journey (average of 200)", "812 ms", "—", "—"), rows)

    def test_the_memory_with_the_game_open_stands_beside_the_portal_alone(self):
        self.captured("journey_bench", JOURNEY)
        rows = performance_page.figures(self.capture, "journey_bench")
        self.assertIn(("memory with the portal alone: program and engine in all (proportional "
                       "set size)", "211.3 MB", "—", "at most 170 MB"), rows)
        self.assertIn(("memory with the game open: program and engine in all (proportional set "
                       "size)", "198.4 MB", "211.3 MB with the portal alone", "at most 200 MB"),
                      rows)
        self.assertIn(("memory with the game open, by process",
                       "program 26.1, engine 75.0, 1 renderer 70.1, network 27.2 MB",
                       "program 26.0, engine 76.1, 1 renderer 82.0, network 27.2 MB with the "
                       "portal alone", "—"), rows)

    def test_each_pages_frames_stand_beside_the_bare_engine_window(self):
        self.captured("frame_bench", FRAMES)
        rows = performance_page.figures(self.capture, "frame_bench")
        self.assertEqual([
            ("light page in the game window, frames/s (median)", "58.2",
             "bare engine window 58.6", "at least 0.95 times the bare window, and 55 frames/s"),
            ("light page, game window against the bare window", "0.99", "1", "at least 0.95"),
            ("heavy page in the game window, frames/s (median)", "27.5",
             "bare engine window 30.1", "at least 0.95 times the bare window"),
            ("heavy page, game window against the bare window", "0.91", "1", "at least 0.95"),
        ], rows)

    def test_each_engine_page_stands_beside_chromium_and_the_bare_window(self):
        self.captured("game_engine_bench", ENGINES)
        rows = performance_page.figures(self.capture, "game_engine_bench")
        name = "PixiJS, 2,000 sprites"
        self.assertEqual([
            (f"{name}: game window, frames/s (page's count; on the screen)",
             "23.3 (21.0 to 25.0); 22.0", "chromium 32.2 (30.0 to 33.0)",
             "at least 0.95 times chromium's"),
            (f"{name}: bare engine window, frames/s (page's count; on the screen)",
             "20.7 (20.0 to 22.0); 20.1", "chromium 32.2 (30.0 to 33.0)", "—"),
            (f"{name}: game window / chromium", "0.72 (0.70 to 0.80)", "1", "at least 0.95"),
            (f"{name}: game window / bare engine window", "1.12 (1.05 to 1.20)", "1",
             "at least 0.95"),
            (f"{name}: first frame in the game window, ms from the navigation",
             "900.0 (850.0 to 990.0)", "chromium 600.0 (550.0 to 700.0)",
             "no later than chromium's"),
            (f"{name}: memory with the page open in the game window, MB (proportional set, "
             "program and engine)", "455.0", "chromium 512.0", "no more than chromium's"),
        ], rows)

    def test_start_from_the_shell_stands_beside_the_bare_window_and_its_goals(self):
        self.captured("shell_start_bench", SHELL_START.replace("\\\n", ""))
        rows = performance_page.figures(self.capture, "shell_start_bench")
        base = "bare window 1647 ms"
        self.assertEqual([
            ("cold on CPUs 0,1: bare window, bitmap on screen (median)", "1647 ms", "—", "—"),
            ("cold on CPUs 0,1, start script: skin on screen (median)", "1800 ms (1.09x)", base,
             "at most 1.1 times the bare window"),
            ("cold on CPUs 0,1, start script: portal painted after the skin (median; runs)",
             "90 ms (60 to 140 ms)", "—", "at most 100 ms"),
            ("cold on CPUs 0,1, plain wine: skin on screen (median)", "1850 ms (1.12x)", base,
             "—"),
            ("cold on CPUs 0,1, plain wine: portal painted after the skin (median; runs)",
             "640 ms (600 to 700 ms)", "the engine's floor 533 ms",
             "at most the floor + 50 ms (583 ms)"),
            ("the engine's bare native window on CPUs 0,1: portal painted (median; runs)",
             "533 ms (500 to 560 ms)", "—", "—"),
        ], rows)

    def test_each_kind_of_close_has_its_times(self):
        self.captured("endurance_bench", ENDURANCE_CLOSE + "left behind since the first close: \n")
        rows = performance_page.figures(self.capture, "endurance_bench")
        self.assertIn(("closed when portal shown: program ended / engine gone after the close",
                       "35 ms / 120 ms", "—", "within seconds"), rows)
        self.assertIn(("processes of the program or engine left after the last close", "none", "—",
                       "none"), rows)

    def test_the_soak_has_a_row_per_kind_of_fault_and_its_goals(self):
        self.captured("soak_bench", SOAK)
        rows = performance_page.figures(self.capture, "soak_bench")
        self.assertEqual(rows, [
            ("soak: length and schedule's seed", "3 min, seed 33", "—", "—"),
            ("soak: engine killed", "1 of 2 survived, recovery 3.0 s median, 3.8 s max, "
             "0 counters lost", "—", "all survived, none lost"),
            ("soak: close, start again", "1 of 1 survived, recovery 1.5 s median, 1.5 s max, "
             "2 counters lost", "—", "all survived, none lost"),
            ("soak: second copy", "0 of 1 survived, 0 counters lost", "—",
             "all survived, none lost"),
            ("soak: recovery from an engine's death, median", "2.95 s", "—", "at most 3 s"),
            ("soak: memory of the program and its engine, end", "178.5 MB", "167.5 MB at the start",
             "within 10 MB of the start"),
            ("soak: after the last close", "program ended yes, engines left 0, temp left [], "
             "profile left []", "—", "program ended, no engine, temp and profile clean"),
            ("soak: goal", "NOT met", "—", "met"),
        ])

    def test_native_figures_come_from_the_benchmarks_own_results(self):
        (self.capture / "mask_runs_bench.txt").write_text("console output\n")
        (self.capture / "mask_runs_bench.json").write_text(json.dumps({"benchmarks": [
            {"name": "BM_MaskRunsOnLauncherMask", "cpu_time": 1500.0, "real_time": 1.0,
             "time_unit": "us"},
            {"name": "BM_PlainReadOfLauncherMask", "cpu_time": 400.0, "real_time": 1.0,
             "time_unit": "us"},
        ]}))
        rows = performance_page.figures(self.capture, "mask_runs_bench")
        self.assertEqual(rows, [("run finder on the launcher's mask", "1.50 ms",
                                 "400.0 µs reading the mask plainly", "—")])

    def test_a_benchmark_not_run_or_failed_says_so(self):
        self.captured("startup_bench", "the demo site did not start\n", status=1)
        page = performance_page.page(self.capture)
        self.assertIn("`startup_bench` ended with status 1", page)
        self.assertIn("the demo site did not start", page)
        self.assertIn("`journey_bench` was not run this time.", page)

    def test_the_hand_written_notes_end_the_page(self):
        notes = performance_page.NOTES.read_text().strip()
        page = performance_page.page(self.capture)
        self.assertTrue(page.rstrip().endswith(notes))


if __name__ == "__main__":
    unittest.main()

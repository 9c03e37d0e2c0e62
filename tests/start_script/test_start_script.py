"""The Linux start script, with stand-ins for Wine and the page engine: the
launch token reaches both ends and no process's environment, the engine's
folder goes with the engine however it ends, and a library the engine
lost since the last start is named."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

DIST = Path(__file__).resolve().parents[2] / "scripts" / "dist"

# Notes what it was given and waits, as a waiting engine does.
FAKE_ENGINE = """#!/bin/sh
out=$(dirname "$0")/out
cat "$2/engine-token" >"$out/engine-token.new" 2>/dev/null ||
  printf '%s' "${TK_ENGINE_TOKEN:-}" >"$out/engine-token.new"
rm -f "$2/engine-token"
tr '\\0' '\\n' </proc/$$/environ >"$out/engine-environ"
echo $$ >"$out/engine-pid"
mv "$out/engine-token.new" "$out/engine-token"
exec sleep 60
"""
# Notes its environment and what the script handed the program.
FAKE_WINE = """#!/bin/sh
out=$(dirname "$0")/../out
tr '\\0' '\\n' </proc/$$/environ >"$out/wine-environ"
echo "$TK_ENGINE_WAITING" >"$out/waiting"
cat "$TK_ENGINE_WAITING/pid" >"$out/noted-pid" 2>/dev/null
cat "$TK_ENGINE_WAITING/program-token" >"$out/program-token" 2>/dev/null
rm -f "$TK_ENGINE_WAITING/program-token"
"""
# Counts its runs, then lists as ever.
COUNTING_LDD = """#!/bin/sh
echo run >>"$(dirname "$0")/../out/ldd-runs"
exec /usr/bin/ldd "$@"
"""


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def write(path, text, mode=0o755):
    path.write_text(text)
    path.chmod(mode)


class StartScriptTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="tk-start-script-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.bundle = self.root / "bundle"
        self.out = self.bundle / "out"
        self.bin = self.bundle / "bin"
        for folder in (self.out, self.bin, self.root / "run", self.root / "prefix"):
            folder.mkdir(parents=True)
        (self.root / "run").chmod(0o700)
        (self.root / "prefix" / "system.reg").write_text("")
        for name in ("tavemokelvarn", "start-engine"):
            shutil.copy(DIST / name, self.bundle / name)
        write(self.bin / "wine", FAKE_WINE)
        write(self.bin / "ldd", COUNTING_LDD)
        write(self.bundle / "webkit-host", FAKE_ENGINE)
        self.addCleanup(self.end_engine)

    def end_engine(self):
        pid = self.engine_pid()
        if pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def engine_pid(self):
        note = self.out / "engine-pid"
        return int(note.read_text()) if note.exists() else 0

    def start(self, runtime=True):
        env = {
            "PATH": f"{self.bin}:/usr/bin:/bin",
            "HOME": str(self.root),
            "XDG_DATA_HOME": str(self.root / "data"),
            "WINEPREFIX": str(self.root / "prefix"),
            "DISPLAY": ":99",
        }
        if runtime:
            env["XDG_RUNTIME_DIR"] = str(self.root / "run")
        # Into a file: the engine keeps the script's error output open.
        with tempfile.TemporaryFile("w+") as errors:
            result = subprocess.run([str(self.bundle / "tavemokelvarn")], env=env,
                                    stdout=subprocess.DEVNULL, stderr=errors, timeout=30)
            errors.seek(0)
            result.stderr = errors.read()
        return result

    def test_the_token_reaches_both_ends_and_no_environment(self):
        result = self.start()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(wait_for(lambda: (self.out / "engine-token").exists()))
        token = (self.out / "engine-token").read_text().strip()
        self.assertRegex(token, r"^[0-9a-f]{64}$")
        for name in ("wine-environ", "engine-environ"):
            self.assertNotIn(token, (self.out / name).read_text(), name)
        self.assertEqual((self.out / "program-token").read_text().strip(), token)
        # Each end took its file; the engine's process is noted for the program.
        folder = Path((self.out / "waiting").read_text().strip())
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["pid"])
        holders = []
        for environ in Path("/proc").glob("[0-9]*/environ"):
            try:
                if token.encode() in environ.read_bytes():
                    holders.append(str(environ))
            except OSError:
                pass
        self.assertEqual(holders, [])

    def test_a_killed_waiting_engine_leaves_no_folder(self):
        result = self.start()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(wait_for(lambda: self.engine_pid() != 0))
        folder = Path((self.out / "waiting").read_text().strip())
        self.assertTrue(folder.is_dir())
        os.kill(self.engine_pid(), signal.SIGKILL)
        self.assertTrue(wait_for(lambda: not folder.exists()))

    def test_the_folder_is_made_only_in_the_players_private_folders(self):
        data = self.root / "data" / "TavemoKelvarn"
        cases = [
            ("a private runtime folder", 0o700, True, self.root / "run"),
            ("a runtime folder others may write in", 0o1777, True, data),
            ("no runtime folder", 0o700, False, data),
        ]
        for name, runtime_mode, runtime, place in cases:
            with self.subTest(name):
                (self.root / "run").chmod(runtime_mode)
                result = self.start(runtime)
                self.assertEqual(result.returncode, 0, result.stderr)
                folder = Path((self.out / "waiting").read_text().strip())
                self.assertEqual(folder.parent, place)
                self.assertEqual(place.stat().st_mode & 0o7777, 0o700)
                self.assertEqual(folder.lstat().st_mode & 0o7777, 0o700)
                # The engine's process was noted before the program came.
                self.assertTrue(wait_for(lambda: self.engine_pid() != 0))
                self.assertEqual(int((self.out / "noted-pid").read_text()), self.engine_pid())
                self.end_engine()
                self.assertTrue(wait_for(lambda: not folder.exists()))
                (self.out / "engine-pid").unlink()

    def test_a_library_gone_since_the_last_start_is_named(self):
        if not shutil.which("cc"):
            self.skipTest("no C compiler to build an engine with a library of its own")
        # An engine that links a library of its own, beside it.
        source = self.root / "src"
        source.mkdir()
        (source / "probe.c").write_text("int tk_probe(void) { return 0; }\n")
        (source / "main.c").write_text("int tk_probe(void);\nint main(void) { return tk_probe(); }\n")
        lib = self.bundle / "lib"
        lib.mkdir()
        subprocess.run(["cc", "-shared", "-fPIC", "-o", str(lib / "libtkprobe.so"),
                        str(source / "probe.c")], check=True)
        subprocess.run(["cc", "-o", str(self.bundle / "webkit-host"), str(source / "main.c"),
                        f"-L{lib}", "-ltkprobe", "-Wl,-rpath,$ORIGIN/lib"], check=True)
        runs = self.out / "ldd-runs"
        ldd_runs = lambda: len(runs.read_text().split()) if runs.exists() else 0

        self.assertEqual(self.start().returncode, 0)
        self.assertEqual(ldd_runs(), 1)
        # A normal start does not list the libraries again.
        self.assertEqual(self.start().returncode, 0)
        self.assertEqual(ldd_runs(), 1)

        # Gone: the libraries are listed again, it is named, and Wine is not
        # started (the earlier starts' note of Wine removed first).
        (lib / "libtkprobe.so").unlink()
        (self.out / "wine-environ").unlink()
        result = self.start()
        self.assertEqual(result.returncode, 1)
        self.assertIn("libtkprobe.so", result.stderr)
        self.assertEqual(ldd_runs(), 2)
        self.assertFalse((self.out / "wine-environ").exists())
        # Said again on every start until it is back.
        self.assertIn("libtkprobe.so", self.start().stderr)


if __name__ == "__main__":
    unittest.main()

"""The tools' test runner and the summary, on scratch test files: every
failure is counted, however it fails, and a skip is told, not passed."""
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parent

# A scratch test file's body, and the summary's last line and the names it
# must show for it.
CASES = [
    ("a test that fails only in a subtest", """
        class T(unittest.TestCase):
            def test_sums(self):
                for a, b in ((1, 1), (2, 3)):
                    with self.subTest(a=a):
                        self.assertEqual(a, b)
     """, "0 passed, 1 failed", ["FAILED scratch: scratch.T.test_sums (a=2)"]),
    ("a pass, a failure, an error", """
        class T(unittest.TestCase):
            def test_passes(self):
                pass
            def test_fails(self):
                self.fail("no")
            def test_raises(self):
                raise OSError("gone")
     """, "1 passed, 2 failed", ["FAILED scratch: scratch.T.test_fails",
                                 "FAILED scratch: scratch.T.test_raises"]),
    ("a skip beside a pass", """
        class T(unittest.TestCase):
            def test_passes(self):
                pass
            def test_skips(self):
                self.skipTest("no compiler")
     """, "1 passed, 0 failed, 1 skipped", ["SKIPPED scratch: scratch.T.test_skips: no compiler"]),
    ("passing subtests and an unexpected success", """
        class T(unittest.TestCase):
            def test_sums(self):
                for a in (1, 2):
                    with self.subTest(a=a):
                        self.assertEqual(a, a)
            @unittest.expectedFailure
            def test_was_broken(self):
                pass
     """, "1 passed, 1 failed", ["FAILED scratch: scratch.T.test_was_broken"]),
]


class RunnerCountsTest(unittest.TestCase):
    def summary(self, body):
        with tempfile.TemporaryDirectory(prefix="tk-runner-") as root:
            folder = Path(root) / "scratch"
            folder.mkdir()
            results = Path(root) / "results"
            results.mkdir()
            test = folder / "scratch.py"
            test.write_text("import unittest\n" + textwrap.dedent(body))
            subprocess.run([sys.executable, str(SCRIPTS / "run_pytests.py"), str(results),
                            str(test)], check=True, capture_output=True, timeout=60)
            return subprocess.run([sys.executable, str(SCRIPTS / "summarize.py"), str(results)],
                                  capture_output=True, text=True, timeout=60)

    def test_every_outcome_is_counted_and_named(self):
        for name, body, last_line, shown in CASES:
            with self.subTest(name):
                result = self.summary(body)
                lines = result.stdout.splitlines()
                self.assertEqual(lines[-1], last_line, result.stdout)
                for line in shown:
                    self.assertIn(line, lines, result.stdout)
                self.assertEqual(result.returncode, 0 if " 0 failed" in last_line else 1)


if __name__ == "__main__":
    unittest.main()

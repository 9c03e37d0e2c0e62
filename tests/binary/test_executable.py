"""The shipped executable: a 64-bit GUI program that needs nothing beyond
the DLLs every Windows install has."""
import re
import subprocess
import unittest
from pathlib import Path

EXE = Path(__file__).resolve().parents[2] / "build" / "windows" / "TavemoKelvarn.exe"
ENGINE = EXE.with_name("webkit-host")

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "ole32.dll", "oleaut32.dll",
    "shell32.dll", "shlwapi.dll", "wininet.dll", "advapi32.dll", "msvcrt.dll", "ws2_32.dll",
    "bcrypt.dll",
}


def headers():
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(EXE)], check=True,
                          capture_output=True, text=True).stdout


class ExecutableTest(unittest.TestCase):
    def test_is_a_64_bit_gui_program(self):
        text = headers()
        self.assertIn("file format pei-x86-64", text)
        self.assertRegex(text, r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_imports_only_system_dlls(self):
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers())}
        self.assertTrue(dlls, "no imports found")
        self.assertLessEqual(dlls, SYSTEM_DLLS, f"non-system imports: {dlls - SYSTEM_DLLS}")

    def test_page_engine_sits_beside_it_as_a_native_program(self):
        with open(ENGINE, "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")


if __name__ == "__main__":
    unittest.main()

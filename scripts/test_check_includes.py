"""The include check against small trees made for each case."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import check_includes

SCRIPT = Path(__file__).resolve().parent / "check_includes.py"


class IncludeCheckTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = Path(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()

    def write(self, path, *includes):
        file = self.root / path
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text("".join(f'#include "{name}"\n' for name in includes) + "int x;\n")

    def clean_tree(self):
        """Every kind of include the rule allows."""
        self.write("app/main.cpp", "launcher/launcher_dlg.h", "engine-control/engine_factory.h",
                   "framework/win_app.h", "main.h")
        self.write("app/main.h")
        self.write("launcher/launcher_dlg.cpp", "launcher_dlg.h", "game/game_view_dlg.h",
                   "browser/my_html_view.h", "controls/window_messages.h", "res/resource.h",
                   "operator_hosts.h")
        self.write("launcher/launcher_dlg.h", "browser/portal_owner.h")
        self.write("game/game_view_dlg.h", "controls/skin_button.h", "framework/dialog_ex.h")
        self.write("browser/my_html_view.h", "browser/portal_owner.h", "framework/html_view.h",
                   "controls/no_background_erase.h")
        self.write("browser/portal_owner.h")
        self.write("controls/skin_button.h", "framework/button.h")
        self.write("controls/window_messages.h")
        self.write("controls/no_background_erase.h")
        self.write("framework/win_app.h", "wnd.h")
        self.write("framework/wnd.h")
        self.write("framework/dialog_ex.h", "framework/wnd.h")
        self.write("framework/html_view.h")
        self.write("framework/button.h")
        self.write("engine-control/engine_factory.h", "engine_channel.h", "framework/html_view.h")
        self.write("engine-control/engine_channel.h", "engine-protocol/engine_protocol.h")
        self.write("engine-protocol/engine_protocol.h")
        self.write("webkit-host/main.cpp", "engine-protocol/engine_protocol.h")
        # Outside the rule: tests may include anything.
        self.write("tests/win/launcher_test.cpp", "app/main.h", "launcher/launcher_dlg.h")

    def run_script(self):
        junit = self.root / "result.xml"
        done = subprocess.run(
            [sys.executable, str(SCRIPT), str(self.root), "--junit", str(junit)],
            capture_output=True, text=True,
        )
        return done.returncode, done.stdout, junit.read_text()

    def test_a_tree_whose_includes_point_down_passes(self):
        self.clean_tree()
        code, out, junit = self.run_script()
        self.assertEqual(code, 0, out)
        self.assertEqual(out, "")
        self.assertNotIn("<failure", junit)

    def test_an_include_of_a_higher_layer_fails_naming_file_and_line(self):
        self.clean_tree()
        self.write("browser/my_html_view.cpp", "my_html_view.h", "launcher/launcher_dlg.h")
        code, out, junit = self.run_script()
        self.assertEqual(code, 1)
        self.assertIn('browser/my_html_view.cpp:2: #include "launcher/launcher_dlg.h"', out)
        self.assertIn("reaches up to launcher/", out)
        # The launcher includes the browser: this include closes a circle.
        self.assertIn("closes a circle", out)
        self.assertIn("<failure", junit)

    def test_the_game_window_may_not_include_the_launcher(self):
        self.clean_tree()
        self.write("game/game_view_dlg.cpp", "game_view_dlg.h", "launcher/launcher_dlg.h")
        code, out, _ = self.run_script()
        self.assertEqual(code, 1)
        self.assertIn("game/game_view_dlg.cpp:2:", out)

    def test_a_window_reaching_the_page_engine_fails(self):
        self.clean_tree()
        self.write("game/purge.cpp", "engine-control/engine_connection.h")
        code, out, _ = self.run_script()
        self.assertEqual(code, 1)
        self.assertIn("game/purge.cpp:1:", out)
        self.assertIn("only the program's start chooses the engine", out)

    def test_the_window_library_reaching_the_engine_fails(self):
        self.clean_tree()
        self.write("framework/html_view.cpp", "engine-control/engine_factory.h")
        code, out, _ = self.run_script()
        self.assertEqual(code, 1)
        self.assertIn("framework/html_view.cpp:1:", out)

    def test_a_circle_between_folders_of_one_layer_fails_on_both_sides(self):
        self.clean_tree()
        self.write("controls/skin_button.cpp", "skin_button.h", "browser/my_html_view.h")
        code, out, _ = self.run_script()
        self.assertEqual(code, 1)
        self.assertIn('controls/skin_button.cpp:2: #include "browser/my_html_view.h": closes a circle',
                      out)
        self.assertIn("browser/my_html_view.h:3:", out)

    def test_a_bare_name_is_the_folder_of_the_file_that_includes_it(self):
        self.clean_tree()
        # Beside the file: no folder is crossed, whatever the name.
        self.write("framework/launcher_dlg.h")
        self.write("framework/other.cpp", "launcher_dlg.h")
        self.assertEqual(check_includes.check(self.root), [])

    def test_a_commented_include_line_is_not_an_include(self):
        self.clean_tree()
        (self.root / "game/notes.cpp").write_text('// #include "launcher/launcher_dlg.h"\n')
        self.assertEqual(check_includes.check(self.root), [])


if __name__ == "__main__":
    unittest.main()

"""What `make dist` ships, installed as players install it: the Windows
setup program under Wine (silent install, the Start menu link, the
uninstall entry, the program started from its link, an upgrade, the
uninstall, a running launcher), and the Debian package installed on this
machine with apt, started by its command, its menu entry and the desktop
shortcut the program makes, and removed again.

The release is built once, with the default hosts, in a tree of its own
(build/package-test): an operator's build/dist is left as it is. Each run
has a display, a Wine prefix and a home of its own, and a portal of its
own on the built portal address, which shows a page of one colour, found
on the screen, and hands out a cookie."""
import fcntl
import http.server
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TREE = ROOT / "build" / "package-test"
DIST = TREE / "dist"
VERSION = (ROOT / "packaging" / "version").read_text().strip()
SETUP = DIST / "TavemoKelvarn-setup.exe"
DEB = DIST / f"tavemokelvarn_{VERSION}_amd64.deb"
PORTAL = ("127.0.0.1", 18080)
# The portal page's colour, looked for on the screen.
PORTAL_RGB = (23, 201, 97)
COOKIE = "tk_kept"
DOCUMENT_MODE_KEY = (r"HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl"
                     r"\FEATURE_BROWSER_EMULATION")
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavemoKelvarn"
# Only one package of this name can be installed: runs take turns.
PACKAGE_LOCK = "/tmp/tavemokelvarn-package-test.lock"
PACKAGE = "tavemokelvarn"

_built = None


def build_release():
    """Builds the release and what ships, once per run."""
    global _built
    if _built is None:
        env = {k: v for k, v in os.environ.items() if not k.startswith("TK_")}
        env["TK_DIST_TREE"] = str(TREE)
        result = subprocess.run([str(ROOT / "scripts" / "dist.sh")], env=env,
                                capture_output=True, text=True)
        _built = result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    if not _built[0]:
        raise AssertionError("make dist failed:\n" + _built[1])


def shipped_exe():
    """The program as the zip ships it."""
    with zipfile.ZipFile(DIST / "TavemoKelvarn-windows.zip") as archive:
        return archive.read("TavemoKelvarn.exe")


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


class Portal(http.server.ThreadingHTTPServer):
    """The operator's portal: one page of one colour, a cookie for whoever
    comes without it, and a note of the cookies each request brought."""
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.cookies = []
        # A neighbour's test may hold the portal's port for a while.
        deadline = time.monotonic() + 120
        while True:
            try:
                super().__init__(PORTAL, PortalHandler)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(1)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def visits_with_cookie(self):
        return [c for c in self.cookies if f"{COOKIE}=" in c]


class PortalHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        sent = self.headers.get("Cookie", "")
        self.server.cookies.append(sent)
        colour = "#%02x%02x%02x" % PORTAL_RGB
        body = (f"<!doctype html><html><body style='margin:0;background:{colour}'>"
                f"<div style='height:2000px'></div></body></html>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        if f"{COOKIE}=" not in sent:
            self.send_header("Set-Cookie", f"{COOKIE}={time.time_ns()}; Path=/; Max-Age=86400")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Display:
    """A private X display with a window manager."""

    def __init__(self):
        # A number of its own, well away from a desktop's.
        for number in range(150, 250):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or
                        self.xvfb.poll() is not None, 10) and self.xvfb.poll() is None:
                break
            self.xvfb.kill()
            self.xvfb.wait()
        else:
            raise AssertionError("no free X display")
        self.name = f":{number}"
        env = dict(os.environ, DISPLAY=self.name)
        self.wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True).stdout, 10)

    def portal_pixels(self):
        """How many pixels of the screen show the portal's colour."""
        shot = subprocess.run(["import", "-display", self.name, "-window", "root", "-depth", "8",
                               "rgb:-"],
                              capture_output=True)
        if shot.returncode != 0:
            return 0
        return shot.stdout.count(bytes(PORTAL_RGB))

    def wait_until_clear(self):
        """Waits for the screen to show no portal: a run that ended is gone
        from it before the next one is looked for."""
        assert wait_for(lambda: self.portal_pixels() == 0, 20), "the last run is still on the screen"

    def wait_for_portal(self, seconds=90):
        # A good part of the launcher's portal view: more than a page's
        # scrap, less than a screen.
        return wait_for(lambda: self.portal_pixels() > 100_000, seconds)

    def stop(self):
        for process in (self.wm, self.xvfb):
            process.kill()
            process.wait()


def scratch_env(home, display):
    """A player's environment: a home of their own, this run's display."""
    env = {
        "PATH": "/usr/local/bin:/usr/bin:/bin:/usr/games",
        "HOME": str(home),
        "DISPLAY": display.name,
        "LANG": "C.UTF-8",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree=;mshtml=",
        "XDG_RUNTIME_DIR": str(home / "run"),
    }
    (home / "run").mkdir(parents=True, exist_ok=True)
    (home / "run").chmod(0o700)
    (home / "Desktop").mkdir(exist_ok=True)
    return env


def processes_of(home):
    """(pid, argv) of the processes whose home is `home`."""
    found = []
    needle = f"HOME={home}\0".encode()
    for entry in Path("/proc").glob("[0-9]*"):
        try:
            if needle in (entry / "environ").read_bytes():
                argv = (entry / "cmdline").read_bytes().split(b"\0")
                found.append((int(entry.name), [a.decode(errors="replace") for a in argv if a]))
        except OSError:
            pass
    return found


def engines_of(home):
    return [argv for _, argv in processes_of(home)
            if argv and re.split(r"[\\/]", argv[0])[-1] == "webkit-host"]


def end_everything_of(home, env, prefix):
    """Ends the run's Wine, then waits for its page engine to follow."""
    subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=str(prefix)),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(lambda: not engines_of(home), 30):
        for pid, _ in processes_of(home):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def png_size(path):
    data = Path(path).read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", data[16:24])


def open_desktop(run, scratch_prefix):
    """A private desktop for a test class: the test portal, a scratch
    folder with a player's home in it, and a display of its own."""
    run.portal = Portal()
    run.scratch = Path(tempfile.mkdtemp(prefix=scratch_prefix))
    run.home = run.scratch / "home"
    run.home.mkdir()
    run.display = Display()


def end_desktop(run):
    """Ends what a test class started on its private desktop, as far as it
    got: the programs of its home, its portal, its display, its scratch
    folder."""
    if hasattr(run, "env"):
        end_everything_of(run.home, run.env, run.prefix)
    if hasattr(run, "portal"):
        run.portal.shutdown()
        run.portal.server_close()
    if hasattr(run, "display"):
        run.display.stop()
    if hasattr(run, "scratch"):
        shutil.rmtree(run.scratch, ignore_errors=True)


class WindowsSetupTest(unittest.TestCase):
    """The setup program under Wine, in one prefix for the class."""

    @classmethod
    def setUpClass(cls):
        build_release()
        try:
            cls.set_up_prefix()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def set_up_prefix(cls):
        open_desktop(cls, "tk-setup-test-")
        cls.prefix = cls.scratch / "prefix"
        cls.env = dict(scratch_env(cls.home, cls.display), WINEPREFIX=str(cls.prefix))
        subprocess.run(["wineboot", "-i"], env=cls.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=180)
        appdata = cls.windows_env("LOCALAPPDATA")
        cls.install_dir = cls.unix(appdata + r"\Programs\TavemoKelvarn")
        cls.start_link = cls.unix(cls.windows_env("APPDATA") +
                                  r"\Microsoft\Windows\Start Menu\Programs\TavemoKelvarn.lnk")
        cls.desktop_link = cls.home / "Desktop" / "TavemoKelvarn.lnk"
        cls.profile = cls.home / ".local" / "share" / "TavemoKelvarn"
        # The older build: the same program, told apart by a tail, with an
        # older version.
        cls.old_exe = cls.scratch / "old" / "TavemoKelvarn.exe"
        cls.old_exe.parent.mkdir()
        release = TREE / "release"
        cls.old_exe.write_bytes(shipped_exe() + b"older build")
        cls.old_setup = cls.scratch / "old-setup.exe"
        subprocess.run([str(ROOT / "packaging" / "windows" / "make-setup.sh"), str(cls.old_exe),
                        str(release / "webkit-host"), "0.9.0", str(cls.old_setup)], check=True)

    @classmethod
    def tearDownClass(cls):
        end_desktop(cls)

    @classmethod
    def wine(cls, *args, timeout=120):
        return subprocess.run(["wine", *map(str, args)], env=cls.env, capture_output=True,
                              timeout=timeout)

    @classmethod
    def windows_env(cls, name):
        out = cls.wine("cmd", "/c", f"echo %{name}%").stdout.decode(errors="replace")
        return out.strip().splitlines()[-1].strip()

    @classmethod
    def unix(cls, windows_path):
        out = cls.wine("winepath", "-u", windows_path).stdout.decode().strip()
        return Path(out.splitlines()[-1])

    def registry(self):
        """The uninstall entry's values, or None when there is none."""
        result = self.wine("reg", "query", UNINSTALL_KEY)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode(errors="replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def install(self, setup=SETUP, *options):
        return self.wine(setup, "/S", *options).returncode

    def uninstall(self, *options):
        """Runs the uninstaller as the list of programs does, and waits for
        the copy of itself that it hands over to; its status is 0."""
        self.assertEqual(self.wine(self.install_dir / "uninstall.exe", "/S", *options).returncode, 0)
        self.assertTrue(wait_for(lambda: not self.install_dir.exists(), 30),
                        list(self.install_dir.glob("*")))

    def uninstall_in_place(self):
        """Runs the uninstaller in its folder (_?=), where its status is the
        uninstall's own."""
        return self.wine(self.install_dir / "uninstall.exe", "/S",
                         "_?=" + self.windows_name(self.install_dir)).returncode

    def windows_name(self, path):
        out = self.wine("winepath", "-w", path).stdout.decode(errors="replace").strip()
        return out.splitlines()[-1]

    def start_from_link(self):
        self.display.wait_until_clear()
        # The program keeps what it inherits open: nothing to read from it.
        subprocess.run(["wine", "start", "/unix", str(self.start_link)], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def stop_program(self):
        end_everything_of(self.home, self.env, self.prefix)

    def setUp(self):
        if (self.install_dir / "uninstall.exe").exists():
            self.uninstall()
        self.addCleanup(self.stop_program)

    def test_silent_install_puts_the_program_its_link_and_its_uninstall_entry(self):
        self.assertEqual(self.install(), 0)

        self.assertEqual((self.install_dir / "TavemoKelvarn.exe").read_bytes(), shipped_exe())
        names = sorted(p.name for p in self.install_dir.iterdir())
        # Under Wine, the page engine comes beside the program.
        self.assertEqual(names, ["TavemoKelvarn.exe", "uninstall.exe", "webkit-host"])
        self.assertTrue(os.access(self.install_dir / "webkit-host", os.X_OK))
        link = self.start_link.read_bytes()
        self.assertIn("TavemoKelvarn.exe".encode("utf-16-le"), link)
        values = self.registry()
        self.assertIsNotNone(values, "no uninstall entry")
        install_dir = self.windows_name(self.install_dir)
        self.assertEqual(values["DisplayName"], "TavemoKelvarn")
        self.assertEqual(values["DisplayVersion"], VERSION)
        self.assertEqual(values["Publisher"], "TavemoKelvarn")
        self.assertEqual(values["DisplayIcon"].lower(), (install_dir + r"\TavemoKelvarn.exe,0").lower())
        self.assertEqual(values["UninstallString"].lower(), f'"{install_dir}\\uninstall.exe"'.lower())
        self.assertIn("/S", values["QuietUninstallString"])
        size_kb = int(values["EstimatedSize"], 0)
        on_disk = sum(p.stat().st_size for p in self.install_dir.iterdir()) // 1024
        self.assertLessEqual(abs(size_kb - on_disk), 8, (size_kb, on_disk))

    def test_started_from_its_start_menu_link_it_shows_the_launcher_with_the_portal(self):
        self.assertEqual(self.install(), 0)

        self.start_from_link()

        self.assertTrue(self.display.wait_for_portal(), "the portal did not show")

    def test_an_upgrade_over_an_older_build_replaces_it_and_keeps_the_cookie(self):
        # The cookie is the older build's: no profile before it.
        shutil.rmtree(self.profile, ignore_errors=True)
        seen = len(self.portal.cookies)
        self.assertEqual(self.install(self.old_setup), 0)
        self.assertEqual(self.registry()["DisplayVersion"], "0.9.0")
        self.start_from_link()
        self.assertTrue(self.display.wait_for_portal(), "the older build showed no portal")
        self.stop_program()
        self.assertFalse([c for c in self.portal.cookies[seen:] if COOKIE in c])
        seen = len(self.portal.cookies)

        self.assertEqual(self.install(), 0)

        self.assertEqual((self.install_dir / "TavemoKelvarn.exe").read_bytes(), shipped_exe())
        self.assertEqual(self.registry()["DisplayVersion"], VERSION)
        self.start_from_link()
        self.assertTrue(self.display.wait_for_portal(), "the new build showed no portal")
        self.assertTrue(wait_for(lambda: [c for c in self.portal.cookies[seen:] if COOKIE in c], 10),
                        f"the portal got no cookie back: {self.portal.cookies[seen:]}")

    def test_it_speaks_chinese_on_a_chinese_system_and_english_elsewhere(self):
        # (the system's locale, the setup window's title)
        for locale, title in (("zh_CN.UTF-8", "TavemoKelvarn 安装"),
                              ("C.UTF-8", "TavemoKelvarn Setup"),
                              ("de_DE.UTF-8", "TavemoKelvarn Setup")):
            with self.subTest(locale=locale):
                env = dict(self.env, LC_ALL=locale, LANG=locale)
                setup = subprocess.Popen(["wine", str(SETUP)], env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                try:
                    shown = wait_for(lambda: self.window_titles() & {"TavemoKelvarn 安装",
                                                                     "TavemoKelvarn Setup"}, 60)
                    self.assertEqual(shown, {title})
                finally:
                    self.stop_program()
                    setup.wait(30)

    def window_titles(self):
        found = subprocess.run(["xdotool", "search", "--name", "TavemoKelvarn"],
                               env=self.env, capture_output=True, text=True).stdout.split()
        titles = set()
        for window in found:
            name = subprocess.run(["xdotool", "getwindowname", window], env=self.env,
                                  capture_output=True, text=True).stdout.strip()
            titles.add(name)
        return titles

    def test_silent_uninstall_leaves_only_the_profile_unless_told(self):
        # (options, whether the profile stays)
        for options, profile_stays in (((), True), (("/REMOVEPROFILE",), False)):
            with self.subTest(options=options):
                self.assertEqual(self.install(), 0)
                # The desktop's menu entry that Wine makes of the Start menu link.
                menu_entry = (self.home / ".local/share/applications/wine/Programs" /
                              "TavemoKelvarn.desktop")
                self.assertTrue(wait_for(menu_entry.exists, 30), "Wine made no menu entry")
                # The program's own traces: its desktop shortcut and the
                # engine's profile, beside the start script's Wine prefix.
                self.desktop_link.write_bytes(self.start_link.read_bytes())
                (self.profile / "wine").mkdir(parents=True, exist_ok=True)
                (self.profile / "storage").mkdir(exist_ok=True)
                (self.profile / "cookies.sqlite").write_text("kept")
                (self.home / ".cache" / "TavemoKelvarn").mkdir(parents=True, exist_ok=True)
                self.assertEqual(self.wine("reg", "add", DOCUMENT_MODE_KEY, "/v", "TavemoKelvarn.exe",
                                           "/t", "REG_DWORD", "/d", "11001", "/f").returncode, 0)

                self.uninstall(*options)

                self.assertFalse(self.start_link.exists())
                self.assertFalse(menu_entry.exists())
                self.assertFalse(self.desktop_link.exists())
                self.assertIsNone(self.registry())
                self.assertNotEqual(self.wine("reg", "query", DOCUMENT_MODE_KEY, "/v",
                                              "TavemoKelvarn.exe").returncode, 0)
                self.assertEqual((self.profile / "cookies.sqlite").exists(), profile_stays)
                self.assertEqual((self.home / ".cache" / "TavemoKelvarn").exists(), profile_stays)
                self.assertTrue((self.profile / "wine").is_dir(), "the start script's prefix went")

    def test_a_running_launcher_is_refused_or_closed_when_told(self):
        self.assertEqual(self.install(), 0)
        self.start_from_link()
        self.assertTrue(self.display.wait_for_portal(), "the portal did not show")

        self.assertEqual(self.uninstall_in_place(), 2)
        self.assertTrue((self.install_dir / "TavemoKelvarn.exe").exists())
        self.assertIsNotNone(self.registry())
        self.assertEqual(self.install(), 2)

        self.assertEqual(self.install(SETUP, "/CLOSE"), 0)
        self.assertFalse(self.display.portal_pixels() > 0, "the launcher is still on the screen")


def desktop_exec(path):
    """The command line of a desktop entry, as a launcher runs it."""
    value = None
    for line in Path(path).read_text().splitlines():
        if line.startswith("Exec="):
            value = line[len("Exec="):]
            break
    assert value is not None, f"no Exec in {path}"
    # The string's escapes first, then the command line's own quoting.
    value = re.sub(r"\\([sntr\\])", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r",
                                               "\\": "\\"}[m.group(1)], value)
    return [arg for arg in shlex.split(value) if not re.fullmatch(r"%[fFuUick]", arg)]


def deb_field(name):
    return subprocess.run(["dpkg-deb", "-f", str(DEB), name], capture_output=True,
                          text=True, check=True).stdout.strip()


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build_release()

    def test_holds_the_program_under_usr_with_its_menu_entry_and_icons(self):
        listing = subprocess.run(["dpkg-deb", "-c", str(DEB)], capture_output=True, text=True,
                                 check=True).stdout
        paths = {line.split()[5].lstrip(".") for line in listing.splitlines()}
        for path in ("/usr/lib/tavemokelvarn/TavemoKelvarn.exe",
                     "/usr/lib/tavemokelvarn/webkit-host", "/usr/lib/tavemokelvarn/tavemokelvarn",
                     "/usr/lib/tavemokelvarn/start-engine", "/usr/bin/tavemokelvarn",
                     "/usr/lib/tavemokelvarn/tavemokelvarn.sh",
                     "/usr/share/applications/tavemokelvarn.desktop",
                     "/usr/share/doc/tavemokelvarn/copyright",
                     "/usr/share/doc/tavemokelvarn/README.gz"):
            self.assertIn(path, paths)
        outside = [p for p in paths if not p.startswith("/usr/") and p != "/"]
        self.assertEqual(outside, [])
        self.assertRegex(listing, r"usr/bin/tavemokelvarn -> \.\./lib/tavemokelvarn/tavemokelvarn")
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["dpkg-deb", "-x", str(DEB), unpacked], check=True)
            icons = Path(unpacked) / "usr/share/icons/hicolor"
            sizes = sorted(int(p.parent.parent.name.split("x")[0])
                           for p in icons.glob("*/apps/tavemokelvarn.png"))
            self.assertEqual(sizes, [16, 24, 32, 48, 64, 128, 256])
            for size in sizes:
                self.assertEqual(png_size(icons / f"{size}x{size}/apps/tavemokelvarn.png"),
                                 (size, size))
            entry = Path(unpacked) / "usr/share/applications/tavemokelvarn.desktop"
            check = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                                   text=True)
            self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
            self.assertEqual(desktop_exec(entry), ["tavemokelvarn"])
            # No maintainer scripts: nothing runs at install or removal.
            control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", str(DEB)],
                                     capture_output=True, check=True).stdout
            names = subprocess.run(["tar", "-t"], input=control, capture_output=True,
                                   check=True).stdout.decode().split()
            self.assertEqual(sorted(n.lstrip("./") for n in names if n.strip("./")),
                             ["control", "md5sums"])

    def test_declares_what_the_program_needs(self):
        self.assertEqual(deb_field("Package"), PACKAGE)
        self.assertEqual(deb_field("Version"), VERSION)
        self.assertEqual(deb_field("Architecture"), "amd64")
        depends = {d.split()[0] for d in deb_field("Depends").split(",")}
        for needed in ("wine", "wine64", "libwebkit2gtk-4.1-0", "gstreamer1.0-plugins-bad",
                       "gstreamer1.0-plugins-good", "libc6"):
            self.assertIn(needed, depends)
        self.assertEqual(deb_field("Recommends"), "fonts-wqy-zenhei")

    def test_is_clean_for_lintian(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit",
                                 "0", str(DEB)], capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class StartScriptRun(unittest.TestCase):
    """A player's desktop for the start script: a display, a home, the
    portal; the program started as the desktop starts it."""

    @classmethod
    def start_desktop(cls):
        open_desktop(cls, "tk-package-test-")
        cls.env = scratch_env(cls.home, cls.display)
        cls.prefix = cls.home / ".local/share/TavemoKelvarn/wine"

    @classmethod
    def stop_desktop(cls):
        end_desktop(cls)

    def end_program(self, program):
        end_everything_of(self.home, self.env, self.prefix)
        try:
            program.wait(30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()

    def run_program(self, argv):
        """Starts `argv` as a player's desktop would and waits for the portal."""
        end_everything_of(self.home, self.env, self.prefix)
        self.display.wait_until_clear()
        program = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.end_program, program)
        # The first start prepares the Wine prefix.
        self.assertTrue(self.display.wait_for_portal(180), f"{argv}: no portal on the screen")

    def check_desktop_shortcut(self, script):
        """The desktop shortcut the program made, as the desktop shows it:
        the entry Wine made of it. Run, it starts the program through
        `script`, whose engine waits ahead of Wine and draws for it."""
        shortcut = self.home / "Desktop" / "TavemoKelvarn.desktop"
        self.assertTrue(wait_for(shortcut.exists, 30), "no desktop entry of the shortcut")
        command = desktop_exec(shortcut)
        self.assertIn("Z:" + str(script).replace("/", "\\"), command)
        self.run_program(command)
        engines = engines_of(self.home)
        self.assertTrue(engines, "no page engine")
        self.assertTrue(all(argv[1:2] == ["--waiting"] for argv in engines), engines)
        return shortcut


class BundleTest(StartScriptRun):
    """The Linux bundle, unpacked and started from its folder."""

    @classmethod
    def setUpClass(cls):
        build_release()
        try:
            cls.start_desktop()
        except BaseException:
            cls.stop_desktop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stop_desktop()

    def test_started_by_its_script_its_desktop_shortcut_goes_through_the_script(self):
        # A folder a player might choose, with a space in its name.
        games = self.home / "My games"
        games.mkdir()
        subprocess.run(["tar", "-C", str(games), "-xzf", str(DIST / "TavemoKelvarn-linux.tar.gz")],
                       check=True)
        bundle = games / "TavemoKelvarn"

        self.run_program([str(bundle / "tavemokelvarn")])

        self.check_desktop_shortcut(bundle / "tavemokelvarn.sh")


class InstalledPackageTest(StartScriptRun):
    """The package installed on this machine with apt, and removed again."""

    @classmethod
    def setUpClass(cls):
        build_release()
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package needs root")
        cls.lock = open(PACKAGE_LOCK, "w")
        fcntl.flock(cls.lock, fcntl.LOCK_EX)
        try:
            # A package a crashed run left behind goes first.
            cls.purge()
            cls.start_desktop()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stop_desktop()
        cls.purge()
        fcntl.flock(cls.lock, fcntl.LOCK_UN)
        cls.lock.close()

    @staticmethod
    def apt(*args):
        return subprocess.run(["apt-get", "-y", "-q", "--no-install-recommends", *args],
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                              capture_output=True, text=True, timeout=600)

    @classmethod
    def purge(cls):
        if subprocess.run(["dpkg-query", "-W", PACKAGE], capture_output=True).returncode == 0:
            cls.apt("purge", PACKAGE)

    def test_installed_it_starts_from_its_command_its_menu_entry_and_its_shortcut(self):
        result = self.apt("install", str(DEB))
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        installed = subprocess.run(["dpkg-query", "-L", PACKAGE], capture_output=True, text=True,
                                   check=True).stdout.split("\n")
        self.assertEqual(shutil.which("tavemokelvarn", path=self.env["PATH"]),
                         "/usr/bin/tavemokelvarn")

        self.run_program(["tavemokelvarn"])
        self.run_program(desktop_exec("/usr/share/applications/tavemokelvarn.desktop"))
        shortcut = self.check_desktop_shortcut("/usr/lib/tavemokelvarn/tavemokelvarn.sh")

        end_everything_of(self.home, self.env, self.prefix)
        result = self.apt("purge", PACKAGE)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        left = [p for p in installed if p and os.path.lexists(p) and not os.path.isdir(p)]
        self.assertEqual(left, [])
        for folder in ("/usr/lib/tavemokelvarn", "/usr/share/doc/tavemokelvarn"):
            self.assertFalse(os.path.exists(folder), folder)
        # The player's own files stay.
        self.assertTrue((self.prefix / "system.reg").exists())
        self.assertTrue(shortcut.exists())

if __name__ == "__main__":
    unittest.main()

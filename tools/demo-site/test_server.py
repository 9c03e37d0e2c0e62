#!/usr/bin/env python3
"""Tests for the demo operator site (stdlib unittest).

Run: python3 tools/demo-site/test_server.py
"""

import base64
import gzip
import http.client
import os
import struct
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from html.parser import HTMLParser
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import websocket_echo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "server.py")
NAMES = ("portal", "home", "pay", "forum", "service")
PAY_PATH = "/index/index/yungameid/$yungameid/yunserverid/$yunserverid"
PAY_PATH_ENCODED = "/index/index/yungameid/%24yungameid/yunserverid/%24yunserverid"
PORTAL_PATH = "/orvikwd?site_id=1&page_id=1&subpage_id=1"
START_TIMEOUT = 5


def free_ports_args(host="127.0.0.1"):
    args = []
    for name in NAMES:
        args += ["--" + name, "%s:0" % host]
    return args


def start_server(args, env_extra=None):
    """Start server.py; wait for its ready line. Returns (proc, {name: base url})."""
    env = dict(os.environ)
    env.pop("TK_DEMO_LOG", None)
    env.update(env_extra or {})
    proc = subprocess.Popen([sys.executable, SERVER] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env)
    watchdog = threading.Timer(START_TIMEOUT, proc.kill)
    watchdog.start()
    try:
        line = proc.stdout.readline()
    finally:
        watchdog.cancel()
    if not line.startswith("demo site ready: "):
        proc.kill()
        _out, err = proc.communicate()
        raise AssertionError("server did not become ready: %r %r" % (line, err))
    urls = dict(re.findall(r"(\w+) (http://\S+)", line))
    return proc, urls


def stop_server(proc, sig=signal.SIGTERM):
    proc.send_signal(sig)
    try:
        out, err = proc.communicate(timeout=START_TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        raise AssertionError("server did not exit on signal %d" % sig)
    return proc.returncode, out, err


class Anchors(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []  # (href, target)
        self.handlers = {}  # href -> onclick
        self.tags = []  # every start tag, with its attributes

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        if tag == "a":
            self.links.append((a.get("href", ""), a.get("target")))
            if a.get("onclick"):
                self.handlers[a.get("href", "")] = a["onclick"]


def anchors(body):
    p = Anchors()
    p.feed(body)
    return p.links


def click_handlers(body):
    p = Anchors()
    p.feed(body)
    return p.handlers


def start_tags(body):
    p = Anchors()
    p.feed(body)
    return p.tags


class DemoSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.log_path = os.path.join(cls.tmp.name, "requests.log")
        cls.ready_path = os.path.join(cls.tmp.name, "ready")
        cls.proc, cls.urls = start_server(
            free_ports_args() + ["--ready-file", cls.ready_path],
            {"TK_DEMO_LOG": cls.log_path})
        cls.ports = {n: urlsplit(u).port for n, u in cls.urls.items()}

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            stop_server(cls.proc)
        cls.tmp.cleanup()

    def get(self, name, path, method="GET", headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.ports[name], timeout=5)
        try:
            conn.request(method, path, headers=headers or {})
            resp = conn.getresponse()
            body = resp.read().decode("utf-8")
            return resp, body
        finally:
            conn.close()

    def assert_html(self, resp, body):
        self.assertEqual(resp.getheader("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(int(resp.getheader("Content-Length")), len(body.encode("utf-8")))

    def test_ready_line_names_five_distinct_bound_ports_and_ready_file_has_pid(self):
        self.assertEqual(sorted(self.urls), sorted(NAMES))
        ports = list(self.ports.values())
        self.assertNotIn(0, ports)
        self.assertEqual(len(set(ports)), 5)
        with open(self.ready_path) as f:
            self.assertEqual(f.read().strip(), str(self.proc.pid))

    def test_portal_page_has_in_place_and_new_window_server_links(self):
        host = "localhost:%d" % self.ports["portal"]
        resp, body = self.get("portal", PORTAL_PATH, headers={"Host": host})
        self.assertEqual(resp.status, 200)
        self.assert_html(resp, body)
        self.assertEqual(resp.getheader("Cache-Control"), "no-cache")
        self.assertIn("Choose your server", body)
        links = anchors(body)
        game_prefix = "http://%s/game?server_id=" % host
        handlers = click_handlers(body)
        in_place = [h for h, t in links
                    if t is None and h.startswith(game_prefix) and h not in handlers]
        new_window = [h for h, t in links if t == "_blank" and h.startswith(game_prefix)]
        self.assertTrue(in_place, links)
        self.assertTrue(new_window, links)
        for href in in_place + new_window:
            self.assertGreater(href.find("server_id"), 0)
            self.assertTrue(href[len(game_prefix):].isdigit(), href)
        # One server opens its game from its click handler with window.open;
        # hovering it still shows the server's address.
        scripted = [h for h in handlers if h.startswith(game_prefix)]
        self.assertEqual(len(scripted), 1, handlers)
        self.assertEqual(handlers[scripted[0]], "window.open(this.href); return false;")
        self.assertNotIn((scripted[0], "_blank"), links)
        self.assertTrue(scripted[0][len(game_prefix):].isdigit(), scripted[0])
        # A link that stays in the portal without choosing a server.
        stay = [h for h, t in links
                if t is None and "server_id" not in h and h.startswith("http://%s/" % host)]
        self.assertTrue(stay, links)

    def test_portal_links_fall_back_to_bound_address_for_a_bad_host_header(self):
        resp, body = self.get("portal", PORTAL_PATH, headers={"Host": "evil\"><x"})
        self.assertEqual(resp.status, 200)
        self.assertNotIn("evil", body)
        hrefs = [h for h, _t in anchors(body)]
        self.assertIn(self.urls["portal"] + "/game?server_id=7", hrefs)

    def test_news_page_links_back_to_server_list(self):
        resp, body = self.get("portal", "/orvikwd?site_id=1&page_id=2&subpage_id=1")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Cache-Control"), "max-age=3600")
        hrefs = [h for h, _t in anchors(body)]
        self.assertTrue(any(h.endswith(PORTAL_PATH) for h in hrefs), hrefs)
        self.assertFalse(any("server_id" in h for h in hrefs), hrefs)

    def test_game_page_reacts_to_keys_and_opens_home_in_new_window(self):
        resp, body = self.get("portal", "/game?server_id=7")
        self.assertEqual(resp.status, 200)
        self.assert_html(resp, body)
        self.assertEqual(resp.getheader("Cache-Control"), "no-cache")
        self.assertIn("<title>Server 7</title>", body)
        for text in ("Enter reached the game", "Escape reached the game",
                     "'keydown'", "keyCode", 'id="key-count"'):
            self.assertIn(text, body)
        self.assertIn((self.urls["home"] + "/", "_blank"), anchors(body))
        self.assertRegex(body, r"html,body\{[^}]*height:100%")

    def log_in(self, query):
        resp, _body = self.get("portal", "/login?" + query)
        cookies = {}
        for header in resp.msg.get_all("Set-Cookie") or []:
            name, _, rest = header.partition("=")
            value, _, attributes = rest.partition(";")
            cookies[name] = (value, attributes)
        return resp, cookies

    def test_login_sets_a_session_cookie_and_when_remembered_a_lasting_one(self):
        for query, lasting in (("name=Ada", False), ("name=Ada&remember=1", True)):
            resp, cookies = self.log_in(query)
            self.assertEqual(resp.status, 303, query)
            self.assertEqual(resp.getheader("Location"), PORTAL_PATH)
            self.assertEqual(sorted(cookies),
                             ["tk_remember", "tk_session"] if lasting else ["tk_session"], query)
            session_attributes = cookies["tk_session"][1]
            self.assertNotIn("Max-Age", session_attributes)
            self.assertNotIn("Expires", session_attributes)
            self.assertIn("HttpOnly", session_attributes)
            if lasting:
                self.assertIn("Max-Age=2592000", cookies["tk_remember"][1])
                self.assertNotEqual(cookies["tk_remember"][0], cookies["tk_session"][0])
            # The cookie is a token, not the name.
            self.assertNotIn("Ada", cookies["tk_session"][0])

    def test_game_page_shows_the_player_of_either_cookie_and_no_forged_one(self):
        _resp, cookies = self.log_in("name=%3Cb%3EAda&remember=1")
        cases = (
            ("tk_session=" + cookies["tk_session"][0], "Logged in as <b>&lt;b&gt;Ada</b>"),
            ("tk_remember=" + cookies["tk_remember"][0], "Logged in as <b>&lt;b&gt;Ada</b>"),
            ("tk_session=%3Cb%3EAda", "Not logged in"),
            ("", "Not logged in"),
        )
        for cookie, shown in cases:
            _resp, body = self.get("portal", "/game?server_id=28",
                                   headers={"Cookie": cookie} if cookie else {})
            self.assertIn(shown, body, cookie)

    def test_login_refuses_an_empty_or_long_name(self):
        for query in ("name=", "remember=1", "name=" + "x" * 33):
            resp, cookies = self.log_in(query)
            self.assertEqual(resp.status, 400, query)
            self.assertEqual(cookies, {}, query)

    def test_portal_has_the_login_form(self):
        _resp, body = self.get("portal", PORTAL_PATH)
        self.assertIn('action="/login"', body)
        self.assertIn('name="remember" value="1"', body)

    def test_crest_is_cacheable_and_counts_its_fetches(self):
        _resp, body = self.get("portal", "/game?server_id=28")
        self.assertIn('src="/crest.svg"', body)
        first = self.get("portal", "/crest.svg")
        second = self.get("portal", "/crest.svg")
        self.assertEqual(first[0].getheader("Content-Type"), "image/svg+xml")
        self.assertEqual(first[0].getheader("Cache-Control"), "max-age=86400")
        n = int(re.search(r"fetch (\d+)", first[1]).group(1))
        self.assertIn("fetch %d" % (n + 1), second[1])

    def test_game_page_reports_each_run_of_its_scripts(self):
        _resp, body = self.get("portal", "/game?server_id=28")
        self.assertIn("fetch('/ran?server_id=28'", body)
        resp, body = self.get("portal", "/ran?server_id=28")
        self.assertEqual(resp.status, 204)
        self.assertEqual(resp.getheader("Cache-Control"), "no-store")
        self.assertEqual(body, "")

    def test_request_log_names_the_player_not_the_token(self):
        _resp, cookies = self.log_in("name=Lin")
        token = cookies["tk_session"][0]
        self.get("portal", "/game?server_id=3", headers={"Cookie": "tk_session=" + token})
        with open(self.log_path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("portal GET /game?server_id=3 player=Lin\n", text)
        self.assertNotIn(token, text)

    def test_game_page_looks_like_a_game_with_a_border_and_more_than_a_screen(self):
        resp, body = self.get("portal", "/game?server_id=21")
        self.assertEqual(resp.status, 200)
        tags = start_tags(body)
        # A drawn scene, seeded by the server so that each realm differs.
        canvases = [a for t, a in tags if t == "canvas"]
        self.assertEqual([a.get("id") for a in canvases], ["field"])
        self.assertEqual(canvases[0].get("data-seed"), "21")
        self.assertIn("getContext('2d')", body)
        # The server's name and a HUD.
        self.assertIn("<h1>Server 21</h1>", body)
        self.assertIn("Ironwood", body)
        for hud in ("map", "skills", "status", "chat"):
            self.assertIn(("div", {"class": hud}), tags)
        # A border on the body, and content below the full-height scene, so
        # a view that takes both away shows that it does.
        self.assertRegex(body, r"\nbody\{[^}]*border:\d+px [a-z]+ #[0-9a-f]{6}")
        self.assertRegex(body, r"\.chronicle\{[^}]*min-height:\d{3,}px")
        self.assertIn('<div class="chronicle">', body)

    def test_game_page_refuses_missing_or_bad_server_id(self):
        for path in ("/game", "/game?server_id=", "/game?server_id=x7", "/game?server_id=0"):
            resp, body = self.get("portal", path)
            self.assertEqual(resp.status, 404, path)
            self.assertIsNone(resp.getheader("Cache-Control"), path)

    def test_pay_accepts_literal_and_percent_encoded_placeholders(self):
        for path in (PAY_PATH, PAY_PATH_ENCODED):
            resp, body = self.get("pay", path)
            self.assertEqual(resp.status, 200, path)
            self.assert_html(resp, body)
            self.assertIn("Payment", body)
            self.assertIn("<code>%s</code>" % path, body)

    def test_pay_echo_is_escaped(self):
        resp, body = self.get("pay", PAY_PATH + "?x=<b>\"")
        self.assertEqual(resp.status, 200)
        self.assertIn("?x=&lt;b&gt;&quot;</code>", body)
        self.assertNotIn("<b>\"", body)

    def test_link_endpoints_each_on_own_listener(self):
        for name, path, marker in (("home", "/", "Official site"),
                                   ("forum", "/forum-575-1.html", "Forum"),
                                   ("service", "/", "Customer service")):
            resp, body = self.get(name, path)
            self.assertEqual(resp.status, 200, name)
            self.assert_html(resp, body)
            self.assertIn("<h1>%s</h1>" % marker, body)
        # Paths only answer on their own listener.
        self.assertEqual(self.get("home", "/forum-575-1.html")[0].status, 404)
        self.assertEqual(self.get("forum", PAY_PATH)[0].status, 404)
        self.assertEqual(self.get("pay", "/")[0].status, 404)

    def test_unknown_paths_are_404_html_on_every_listener(self):
        for name in NAMES:
            for path in ("/no/such/page", "/favicon.ico"):
                resp, body = self.get(name, path)
                self.assertEqual(resp.status, 404, (name, path))
                self.assert_html(resp, body)
        resp, body = self.get("portal", "/orvikwd?site_id=1&page_id=9&subpage_id=1")
        self.assertEqual(resp.status, 404)
        resp, body = self.get("home", "/<script>")
        self.assertIn("&lt;script&gt;", body)
        self.assertNotIn("<script>", body)

    def test_hostile_pages_are_not_served_without_the_flag(self):
        for path in HOSTILE_PATHS:
            resp, _body = get_raw(self.ports["portal"], path)
            self.assertEqual(resp.status, 404, path)

    def test_keep_alive_serves_two_requests_on_one_connection(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.ports["portal"], timeout=5)
        try:
            conn.request("GET", PORTAL_PATH)
            first = conn.getresponse()
            first.read()
            sock = conn.sock
            conn.request("GET", "/game?server_id=3")
            second = conn.getresponse()
            body = second.read().decode("utf-8")
            self.assertEqual((first.status, second.status), (200, 200))
            self.assertIs(conn.sock, sock)
            self.assertIn("Server 3", body)
        finally:
            conn.close()

    def test_client_downloads_are_attachments_named_after_their_path(self):
        for path, content_type in (("/client/kelvarn-setup.exe", "application/octet-stream"),
                                   ("/client/release-notes.html", "text/html; charset=utf-8")):
            conn = http.client.HTTPConnection("127.0.0.1", self.ports["portal"], timeout=5)
            try:
                conn.request("GET", path)
                resp = conn.getresponse()
                body = resp.read()
            finally:
                conn.close()
            self.assertEqual(resp.status, 200, path)
            self.assertEqual(resp.getheader("Content-Type"), content_type)
            self.assertEqual(resp.getheader("Content-Disposition"),
                             'attachment; filename="%s"' % path.rsplit("/", 1)[1])
            self.assertEqual(int(resp.getheader("Content-Length")), len(body))
            self.assertGreater(len(body), 0)
        resp, _ = self.get("home", "/client/kelvarn-setup.exe")
        self.assertEqual(resp.status, 404)

    def test_head_sends_headers_only(self):
        resp, body = self.get("forum", "/forum-575-1.html", method="HEAD")
        self.assertEqual(resp.status, 200)
        self.assertEqual(body, "")
        self.assertGreater(int(resp.getheader("Content-Length")), 0)

    def test_request_log_records_listener_method_and_raw_path(self):
        self.get("pay", PAY_PATH_ENCODED)
        self.get("pay", PAY_PATH)
        self.get("service", "/nothing?a=1")
        self.get("forum", "/forum-575-1.html", method="HEAD")
        with open(self.log_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for expected in ("pay GET " + PAY_PATH_ENCODED, "pay GET " + PAY_PATH,
                         "service GET /nothing?a=1", "forum HEAD /forum-575-1.html"):
            self.assertIn(expected, lines)


HOSTILE_PATHS = ("/hostile/", "/hostile/status", "/hostile/long-link", "/hostile/long-location",
                 "/hostile/popups", "/hostile/blank-links", "/hostile/alerts", "/hostile/links",
                 "/hostile/server-ids", "/hostile/endless")


def get_raw(port, path, read=True):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        conn.request("GET", path)
        resp = conn.getresponse()
        return resp, resp.read() if read else resp.read(64)
    finally:
        conn.close()


class HostilePagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc, urls = start_server(free_ports_args() + ["--hostile"])
        cls.port = urlsplit(urls["portal"]).port

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.proc)

    def get(self, path):
        return get_raw(self.port, path, read=path != "/hostile/endless")

    def test_every_hostile_page_is_served_with_the_flag_and_only_on_the_portal(self):
        for path in HOSTILE_PATHS:
            resp, body = self.get(path)
            self.assertEqual(resp.status, 200, path)
            self.assertTrue(body.startswith(b"<!DOCTYPE html>"), path)
        self.assertEqual(self.get("/hostile/nothing")[0].status, 404)
        # The ordinary pages are still there.
        self.assertEqual(self.get(PORTAL_PATH)[0].status, 200)

    def test_long_addresses_are_as_long_as_they_claim(self):
        hrefs = {path: anchors(self.get(path)[1].decode("utf-8"))[0][0]
                 for path in ("/hostile/status", "/hostile/long-link")}
        self.assertEqual(len(hrefs["/hostile/status"]), 64 * 1024)
        self.assertGreater(len(hrefs["/hostile/long-link"]), 256 * 1024)
        body = self.get("/hostile/long-location")[1].decode("utf-8")
        self.assertRegex(body, r"location\.href = .*repeat\((\d{6,})\)")

    def test_a_click_opens_two_hundred_windows_and_the_list_has_ten_thousand_links(self):
        popups = self.get("/hostile/popups")[1].decode("utf-8")
        self.assertIn("i < 200; i++) window.open(", popups)
        blank = self.get("/hostile/blank-links")[1].decode("utf-8")
        self.assertEqual(sum(1 for _href, target in anchors(blank) if target == "_blank"), 200)
        links = self.get("/hostile/links")[1].decode("utf-8")
        self.assertEqual(len(anchors(links)), 10000)

    def test_server_id_links_are_code_page_936_bytes(self):
        resp, body = self.get("/hostile/server-ids")
        self.assertEqual(resp.getheader("Content-Type"), "text/html; charset=gbk")
        for href in (b"/play?server_id=9", b"/play?name=\x81server_id=9", b"/play/\x81server_id=9",
                     b"/play?SERVER_ID=9", b"/play?%73erver_id=9"):
            self.assertIn(b'href="' + href + b'"', body)

    def test_the_endless_page_keeps_its_connection_open_and_trickles(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        try:
            sock.sendall(b"GET /hostile/endless HTTP/1.1\r\nHost: x\r\n\r\n")
            received = b""
            sock.settimeout(3)
            # Three spaces after the page's start: it is still coming.
            while not received.endswith(b">   "):
                chunk = sock.recv(4096)
                self.assertTrue(chunk, "the server ended the endless page")
                received += chunk
            head = received.partition(b"\r\n\r\n")[0]
            self.assertNotIn(b"Content-Length", head)
        finally:
            sock.close()


# ------------------------------------------------------- proving grounds --

TESTBED_GAME = "/testbed?server_id=90"
# The handshake's own worked example: this key is answered with that value.
EXAMPLE_KEY = "dGhlIHNhbXBsZSBub25jZQ=="
EXAMPLE_ACCEPT = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="
MASK = b"\x37\xfa\x21\x3d"


def client_frame(opcode, payload, fin=True, masked=True, rsv=0):
    """A frame as a page sends it: masked unless told otherwise."""
    first = (0x80 if fin else 0) | rsv | opcode
    n = len(payload)
    mask_bit = 0x80 if masked else 0
    if n < 126:
        header = struct.pack("!BB", first, mask_bit | n)
    elif n < 1 << 16:
        header = struct.pack("!BBH", first, mask_bit | 126, n)
    else:
        header = struct.pack("!BBQ", first, mask_bit | 127, n)
    if not masked:
        return header + payload
    return header + MASK + websocket_echo.unmask(payload, MASK)


def recv_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise AssertionError("connection closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


def server_frame(sock):
    """The next frame from the site: (opcode, payload); servers never mask."""
    first, second = recv_exactly(sock, 2)
    if second & 0x80:
        raise AssertionError("the site masked its frame")
    n = second & 0x7F
    if n == 126:
        (n,) = struct.unpack("!H", recv_exactly(sock, 2))
    elif n == 127:
        (n,) = struct.unpack("!Q", recv_exactly(sock, 8))
    return first & 0x0F, recv_exactly(sock, n)


def close_code(payload):
    return struct.unpack("!H", payload[:2])[0]


class TestbedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.log_path = os.path.join(cls.tmp.name, "requests.log")
        cls.proc, urls = start_server(free_ports_args() + ["--testbed"],
                                      {"TK_DEMO_LOG": cls.log_path})
        cls.port = urlsplit(urls["portal"]).port
        cls.origin = "http://127.0.0.1:%d" % cls.port

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.proc)
        cls.tmp.cleanup()

    def get(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            conn.request("GET", path)
            resp = conn.getresponse()
            return resp, resp.read().decode("utf-8")
        finally:
            conn.close()

    def handshake(self, headers):
        """Sends a WebSocket request; gives the socket and the answer's head."""
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        lines = ["GET /testbed/echo HTTP/1.1", "Host: 127.0.0.1:%d" % self.port]
        lines += ["%s: %s" % kv for kv in headers.items()]
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("ascii"))
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = sock.recv(1)
            if not chunk:
                break
            head += chunk
        return sock, head.decode("latin-1")

    def open_socket(self):
        sock, head = self.handshake({
            "Upgrade": "websocket", "Connection": "keep-alive, Upgrade",
            "Sec-WebSocket-Key": EXAMPLE_KEY, "Sec-WebSocket-Version": "13",
            "Origin": self.origin})
        self.assertTrue(head.startswith("HTTP/1.1 101 "), head)
        self.addCleanup(sock.close)
        return sock, head

    def test_the_portal_lists_the_proving_grounds_first_and_in_place(self):
        _resp, body = self.get(PORTAL_PATH)
        links = anchors(body)
        self.assertEqual(len(links), 8 + 1)  # the seven servers, the testbed, the news tab
        servers = [href for href, _target in links if "server_id=" in href]
        self.assertTrue(servers[0].endswith(TESTBED_GAME), servers)
        self.assertIn((servers[0], None), links)
        self.assertIn("Proving Grounds", body)

    def test_the_page_is_never_cached_and_names_its_report_and_echo_paths(self):
        resp, body = self.get(TESTBED_GAME)
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Cache-Control"), "no-store")
        for piece in ("/testbed/seen?", "/testbed/echo", 'getContext(\'webgl\')', "indexedDB.open",
                     "localStorage", "'contextmenu'", "'wheel'", "'keydown'", "'resize'"):
            self.assertIn(piece, body)
        self.assertEqual(self.get("/testbed?server_id=x")[0].status, 404)

    def get_raw(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            conn.request("GET", path)
            resp = conn.getresponse()
            return resp, resp.read()
        finally:
            conn.close()

    def test_the_capability_page_is_isolated_only_when_asked(self):
        # (query, COOP, COEP): the headers both must carry for the page to
        # be cross-origin isolated, and neither without isolated=1.
        cases = [("server_id=90", None, None),
                 ("server_id=90&isolated=0", None, None),
                 ("server_id=90&isolated=1", "same-origin", "require-corp"),
                 ("isolated=1&server_id=90", "same-origin", "require-corp")]
        for query, coop, coep in cases:
            with self.subTest(query=query):
                resp, body = self.get("/testbed/capabilities?" + query)
                self.assertEqual(resp.status, 200)
                self.assertEqual(resp.getheader("Cross-Origin-Opener-Policy"), coop)
                self.assertEqual(resp.getheader("Cross-Origin-Embedder-Policy"), coep)
                self.assertEqual(resp.getheader("Cache-Control"), "no-store")
                self.assertIn("'shared-array-buffer'", body)
                self.assertIn('href="/testbed/capabilities?server_id=90&amp;isolated=1"', body)
        self.assertEqual(self.get("/testbed/capabilities?server_id=0")[0].status, 404)
        self.assertEqual(self.get("/testbed/capabilities")[0].status, 404)

    def test_the_grounds_link_to_the_capability_page(self):
        _resp, body = self.get(TESTBED_GAME)
        self.assertIn('href="/testbed/capabilities?server_id=90"', body)

    def test_the_capability_page_helpers_are_a_worker_and_a_gzip_encoded_script(self):
        resp, body = self.get_raw("/testbed/worker.js")
        self.assertEqual((resp.status, resp.getheader("Content-Type")), (200, "text/javascript"))
        self.assertIn(b"install", body)
        resp, body = self.get_raw("/testbed/packed.js")
        self.assertEqual(resp.getheader("Content-Encoding"), "gzip")
        self.assertEqual(int(resp.getheader("Content-Length")), len(body))
        self.assertEqual(gzip.decompress(body), b"window.tkPacked = 'unpacked';\n")

    def test_reports_are_answered_empty_and_logged_as_sent(self):
        path = "/testbed/seen?load=ab12&n=3&what=keydown&key=%20&code=Space&repeat=0"
        resp, body = self.get(path)
        self.assertEqual((resp.status, body), (204, ""))
        with open(self.log_path) as f:
            self.assertIn("portal GET %s\n" % path, f.readlines())

    def test_the_handshake_is_answered_with_the_accept_value_of_the_key(self):
        _sock, head = self.open_socket()
        self.assertIn("\r\nSec-WebSocket-Accept: %s\r\n" % EXAMPLE_ACCEPT, head)
        self.assertIn("\r\nUpgrade: websocket\r\n", head)
        self.assertIn("\r\nConnection: Upgrade\r\n", head)

    def test_a_request_that_is_no_websocket_handshake_or_from_another_site_is_refused(self):
        good = {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Key": EXAMPLE_KEY,
                "Sec-WebSocket-Version": "13", "Origin": self.origin}
        cases = (
            ("no upgrade", {"Upgrade": "h2c"}, 400),
            ("no connection upgrade", {"Connection": "keep-alive"}, 400),
            ("old version", {"Sec-WebSocket-Version": "8"}, 400),
            ("short key", {"Sec-WebSocket-Key": base64.b64encode(b"short").decode()}, 400),
            ("key not base64", {"Sec-WebSocket-Key": "not base64 at all!!!!!!"}, 400),
            ("another site's page", {"Origin": "http://evil.example"}, 403),
            ("no origin", {"Origin": None}, 403),
        )
        for name, change, status in cases:
            with self.subTest(name):
                headers = {k: v for k, v in dict(good, **change).items() if v is not None}
                sock, head = self.handshake(headers)
                sock.close()
                self.assertTrue(head.startswith("HTTP/1.1 %d " % status), head)

    def test_messages_come_back_as_sent_whatever_their_length_or_fragments(self):
        long_text = ("siege " * 60).encode()  # over 125 bytes: a 16-bit length
        cases = (
            ("short text", [client_frame(1, b"hello")], (1, b"hello")),
            ("long text", [client_frame(1, long_text)], (1, long_text)),
            ("binary", [client_frame(2, b"\x00\xff\x10")], (2, b"\x00\xff\x10")),
            ("utf-8 text", [client_frame(1, "城墙".encode())], (1, "城墙".encode())),
            ("fragments with a ping between",
             [client_frame(1, b"hel", fin=False), client_frame(9, b"p"), client_frame(0, b"lo")],
             (1, b"hello")),
        )
        for name, frames, expected in cases:
            with self.subTest(name):
                sock, _head = self.open_socket()
                sock.sendall(b"".join(frames))
                got = server_frame(sock)
                if frames[1:2] and frames[1][0] & 0x0F == 9:
                    self.assertEqual(got, (10, b"p"))
                    got = server_frame(sock)
                self.assertEqual(got, expected)

    def test_a_ping_is_answered_with_its_pong_and_a_close_with_a_close(self):
        sock, _head = self.open_socket()
        sock.sendall(client_frame(9, b"are you there"))
        self.assertEqual(server_frame(sock), (10, b"are you there"))
        sock.sendall(client_frame(8, struct.pack("!H", 1000) + b"bye"))
        opcode, payload = server_frame(sock)
        self.assertEqual((opcode, close_code(payload)), (8, 1000))
        self.assertEqual(sock.recv(1), b"")

    def test_a_page_breaking_the_protocol_is_closed_with_the_code_that_says_why(self):
        cases = (
            ("unmasked", client_frame(1, b"hi", masked=False), 1002),
            ("reserved bit", client_frame(1, b"hi", rsv=0x40), 1002),
            ("unknown opcode", client_frame(3, b"hi"), 1002),
            ("long ping", client_frame(9, b"p" * 126), 1002),
            ("fragmented ping", client_frame(9, b"p", fin=False), 1002),
            ("continuation of nothing", client_frame(0, b"hi"), 1002),
            ("not utf-8", client_frame(1, b"\xff\xfe"), 1007),
            ("too big", client_frame(2, b"x" * (websocket_echo.MAX_MESSAGE + 1)), 1009),
        )
        for name, frame, code in cases:
            with self.subTest(name):
                sock, _head = self.open_socket()
                sock.sendall(frame)
                opcode, payload = server_frame(sock)
                self.assertEqual((opcode, close_code(payload)), (8, code))
                self.assertEqual(sock.recv(1), b"")

    def test_a_message_too_big_in_fragments_is_closed_too(self):
        sock, _head = self.open_socket()
        half = b"x" * (websocket_echo.MAX_MESSAGE // 2 + 1)
        sock.sendall(client_frame(2, half, fin=False) + client_frame(0, half))
        opcode, payload = server_frame(sock)
        self.assertEqual((opcode, close_code(payload)), (8, 1009))


class BadDaysTest(unittest.TestCase):
    """The faults a test asks the site for through its faults file, and its
    players kept over a restart."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.faults = os.path.join(self.tmp.name, "faults")
        self.env = {"TK_DEMO_FAULTS": self.faults,
                    "TK_DEMO_PLAYERS": os.path.join(self.tmp.name, "players.json")}

    def tearDown(self):
        self.tmp.cleanup()

    def start(self):
        proc, urls = start_server(free_ports_args() + ["--testbed"], self.env)
        self.addCleanup(stop_server, proc)
        return proc, urlsplit(urls["portal"]).port

    def ask(self, port, path, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=START_TIMEOUT + 10)
        try:
            conn.request("GET", path, headers=headers or {})
            resp = conn.getresponse()
            return resp, resp.read().decode("utf-8", "replace")
        finally:
            conn.close()

    def test_a_player_logged_in_is_known_after_the_site_starts_again(self):
        proc, port = self.start()
        resp, _ = self.ask(port, "/login?name=Wren")
        cookie = resp.getheader("Set-Cookie").split(";")[0]
        stop_server(proc)
        _proc, port = self.start()
        _resp, body = self.ask(port, "/game?server_id=3", {"Cookie": cookie})
        self.assertIn("Wren", body)

    def test_game_pages_are_cut_off_mid_answer_while_asked_and_whole_again_after(self):
        _proc, port = self.start()
        with open(self.faults, "w") as f:
            f.write("reset")
        for path in ("/testbed?server_id=90", "/game?server_id=3"):
            with self.assertRaises((ConnectionResetError, http.client.IncompleteRead)):
                self.ask(port, path)
        self.assertEqual(self.ask(port, PORTAL_PATH)[0].status, 200)
        os.remove(self.faults)
        self.assertEqual(self.ask(port, "/testbed?server_id=90")[0].status, 200)

    def test_the_server_list_answers_late_while_asked(self):
        _proc, port = self.start()
        with open(self.faults, "w") as f:
            f.write("slow-portal=1.5")
        started = time.monotonic()
        self.assertEqual(self.ask(port, PORTAL_PATH)[0].status, 200)
        self.assertGreaterEqual(time.monotonic() - started, 1.5)


class StartupAndShutdownTest(unittest.TestCase):
    def run_refused(self, args):
        with tempfile.TemporaryDirectory() as tmp:
            ready = os.path.join(tmp, "ready")
            res = subprocess.run([sys.executable, SERVER] + args + ["--ready-file", ready],
                                 capture_output=True, text=True, timeout=START_TIMEOUT)
            self.assertFalse(os.path.exists(ready))
        self.assertNotIn("Traceback", res.stderr)
        self.assertNotIn("ready", res.stdout)
        return res

    def test_refuses_non_loopback_addresses(self):
        for flag, addr in (("--portal", "0.0.0.0:0"), ("--home", "192.168.1.10:0"),
                           ("--service", "example.com:0"), ("--pay", "[::]:0"),
                           ("--forum", "127.1:0")):
            args = free_ports_args() + [flag, addr]
            res = self.run_refused(args)
            self.assertEqual(res.returncode, 2, (flag, addr, res.stderr))
            self.assertIn("loopback", res.stderr)
            self.assertIn(flag, res.stderr)

    def test_rejects_malformed_address(self):
        for addr in ("127.0.0.1", "127.0.0.1:http", "127.0.0.1:70000", ":80"):
            res = self.run_refused(free_ports_args() + ["--portal", addr])
            self.assertEqual(res.returncode, 2, (addr, res.stderr))
            self.assertIn("HOST:PORT" if "70000" not in addr else "range", res.stderr)

    def test_port_in_use_fails_with_message(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen(1)
            port = s.getsockname()[1]
            res = self.run_refused(free_ports_args() + ["--forum", "127.0.0.1:%d" % port])
        self.assertEqual(res.returncode, 1)
        self.assertIn("cannot listen for forum on 127.0.0.1:%d" % port, res.stderr)

    def test_sigterm_exits_cleanly_and_quietly(self):
        with tempfile.TemporaryDirectory() as tmp:
            ready = os.path.join(tmp, "ready")
            proc, urls = start_server(free_ports_args() + ["--ready-file", ready])
            self.assertTrue(os.path.exists(ready))
            port = urlsplit(urls["portal"]).port
            for path in ("/missing", "/favicon.ico", PORTAL_PATH):
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                conn.request("GET", path)
                conn.getresponse().read()
                conn.close()
            # An idle keep-alive connection must not hold up the exit.
            idle = socket.create_connection(("127.0.0.1", port))
            try:
                rc, out, err = stop_server(proc, signal.SIGTERM)
            finally:
                idle.close()
            self.assertEqual(rc, 0)
            self.assertEqual(err, "")
            self.assertFalse(os.path.exists(ready))

    def test_localhost_is_accepted_and_sigint_exits_cleanly(self):
        proc, urls = start_server(free_ports_args("localhost"))
        self.assertTrue(urls["portal"].startswith("http://localhost:"), urls)
        conn = http.client.HTTPConnection("127.0.0.1", urlsplit(urls["service"]).port, timeout=5)
        conn.request("GET", "/")
        self.assertEqual(conn.getresponse().status, 200)
        conn.close()
        rc, _out, err = stop_server(proc, signal.SIGINT)
        self.assertEqual(rc, 0)
        self.assertNotIn("Traceback", err)
        self.assertNotIn("KeyboardInterrupt", err)


if __name__ == "__main__":
    unittest.main()

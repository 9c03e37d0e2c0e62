#!/usr/bin/env python3
"""Demo operator site for TavemoKelvarn.

One process plays the game operator on loopback: it serves the portal (the
server list and the game pages) and the four link endpoints the launcher
skin points at (official site, payment, forum, customer service), each on
its own listener.

    python3 tools/demo-site/server.py [--portal HOST:PORT] [--home HOST:PORT]
        [--pay HOST:PORT] [--forum HOST:PORT] [--service HOST:PORT]
        [--ready-file PATH] [--verbose] [--hostile] [--testbed]

Only loopback addresses (127.0.0.0/8 or 'localhost') are accepted. Port 0
picks a free port; the ports actually bound are printed in the ready line:

    demo site ready: portal http://127.0.0.1:18080 home http://127.0.0.1:18081 ...

Once every listener is bound, the pid is written to --ready-file (the file
is removed at start and at exit, so its presence means "ready").

If TK_DEMO_LOG names a file, one line per request is appended to it:
"<listener-name> <method> <raw-path>".

The portal also serves pages that play a tone under /sound/ (sound_pages.py).

The portal also offers its game client for download under /client/: answers
a browser saves rather than shows (a program, and a page sent as an
attachment).

With --hostile, the portal also serves the hostile pages under /hostile/
(hostile_pages.py): pages that try to break the launcher's page engine.
Without it those paths are 404 like any other unknown path.

The portal also serves the proving grounds (testbed_page.py), a game-like
page that tells the site what it sees, with its WebSocket echo
(websocket_echo.py) and its capability page (capability_page.py), served
cross-origin isolated when asked; with --testbed the server list links to
it as a server of its own.

Standard library only.
"""

import argparse
import html
import json
import ipaddress
import os
import re
import secrets
import signal
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from http.cookies import CookieError, SimpleCookie
from urllib.parse import parse_qs, unquote, urlsplit

from capability_page import capability_route
from hostile_pages import ENDLESS, ENDLESS_START, TRICKLE_INTERVAL, TRICKLE_LIMIT, hostile_route
from sound_pages import byte_range, sound_route
from testbed_page import ECHO_PATH, SEEN_PATH, TESTBED_PATH, TESTBED_SERVER, testbed_page
from websocket_echo import Echo, accept_key, handshake_problem

LISTENERS = ("portal", "home", "pay", "forum", "service")

DEFAULT_ADDRESSES = {
    "portal": "127.0.0.1:18080",
    "home": "127.0.0.1:18081",
    "pay": "127.0.0.1:18082",
    "forum": "127.0.0.1:18083",
    "service": "127.0.0.1:18084",
}

PORTAL_PATH = "/orvikwd"
PORTAL_QUERY = "site_id=1&page_id=1&subpage_id=1"
NEWS_QUERY = "site_id=1&page_id=2&subpage_id=1"
PAY_PATH = "/index/index/yungameid/$yungameid/yunserverid/$yunserverid"
FORUM_PATH = "/forum-575-1.html"

# The player's login: any name, no password. The cookies carry random
# tokens that only this process maps to names, so a name cannot be forged
# by writing a cookie; the session one ends with the browser, the remembered
# one lasts a month.
SESSION_COOKIE = "tk_session"
REMEMBER_COOKIE = "tk_remember"
REMEMBER_MAX_AGE = 30 * 24 * 3600
MAX_NAME_LENGTH = 32
CREST_MAX_AGE = 86400

EXIT_USAGE = 2
EXIT_FAILURE = 1

# A Host header is only reused in links when it looks like host[:port].
HOST_HEADER_RE = re.compile(r"^(?:[A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?$")

# How a server link opens its game: in place, in a new window by its target,
# or in a new window that its click handler opens with window.open.
IN_PLACE = "in place"
NEW_WINDOW = "new window"
SCRIPTED_WINDOW = "scripted window"

# The realms on the server list: (server_id, name, badge, players, how it opens).
SERVERS = (
    (28, "Dawnspire", "New", 412, IN_PLACE),
    (21, "Ironwood", "Hot", 2318, IN_PLACE),
    (15, "Stormhold", "Smooth", 964, IN_PLACE),
    (12, "Goldmere", "Hot", 1877, IN_PLACE),
    (7, "Crimson Vale", "Smooth", 731, NEW_WINDOW),
    (5, "Frostmarch", "New", 268, SCRIPTED_WINDOW),
    (3, "Ashen Gate", "Smooth", 588, IN_PLACE),
)

# The downloads under /client/: path -> (content type, body). Each is sent as
# an attachment, named after its path.
DOWNLOADS = {
    "/client/kelvarn-setup.exe": ("application/octet-stream", b"MZ" + bytes(range(256)) * 16),
    "/client/release-notes.html": ("text/html; charset=utf-8",
                                   b"<html><body style='background:#c02020'>notes</body></html>"),
}

# A WebSocket that says nothing for this long is let go.
WEBSOCKET_IDLE_SECONDS = 300

# The click handler of a scripted server link: the link's address still
# shows when it is hovered, but the game opens through window.open.
OPEN_SCRIPT = "window.open(this.href); return false;"


class UsageError(Exception):
    """Bad command line value; exits with EXIT_USAGE."""


def is_loopback_host(host):
    if host.lower() == "localhost":
        return True
    try:
        addr = ipaddress.IPv4Address(host)
    except ValueError:
        return False
    return addr in ipaddress.IPv4Network("127.0.0.0/8")


def parse_address(name, text):
    """Split HOST:PORT and insist on a loopback host. Returns (host, port)."""
    host, sep, port_text = text.rpartition(":")
    if not sep or not host or not port_text.isdigit():
        raise UsageError("--%s: expected HOST:PORT, got %r" % (name, text))
    port = int(port_text)
    if port > 65535:
        raise UsageError("--%s: port out of range in %r" % (name, text))
    if not is_loopback_host(host):
        raise UsageError(
            "--%s: refusing to listen on %r: only loopback addresses "
            "(127.0.0.0/8 or localhost) are allowed" % (name, host))
    return host, port


def format_number(n):
    return "{:,}".format(n)


# ---------------------------------------------------------------- pages --

PORTAL_CSS_LOGIN = """
.login{margin:0 0 10px;padding:8px 12px;background:#3d0b0a;border:1px solid #6d4a1c;border-radius:4px;
color:#f1dfbd;font-size:12px}
.login input[name=name]{width:160px;margin-right:10px}
.login button{margin-left:10px}
"""

PORTAL_CSS = """
html,body{margin:0;padding:0}
body{background:#2a0606;background:radial-gradient(ellipse at 50% 0%,#5a1410 0%,#2a0606 60%,#1c0303 100%);
color:#f1dfbd;font:12px Tahoma,Verdana,Arial,sans-serif;min-height:408px}
a{color:#e0b050}
.frame{padding:10px 14px 0}
.head{border-bottom:1px solid #6d4a1c;padding-bottom:6px;margin-bottom:8px;overflow:hidden}
.head h1{float:left;margin:0;font:bold 20px Georgia,'Times New Roman',serif;color:#e0b050;
letter-spacing:1px;text-shadow:0 1px 0 #000,0 0 8px rgba(224,176,80,.35)}
.tabs{float:right;margin-top:3px}
.tabs a,.tabs span{display:inline-block;padding:3px 10px;margin-left:4px;border:1px solid #6d4a1c;
border-radius:3px;text-decoration:none;font-size:11px}
.tabs span{background:#e0b050;color:#2a0606;font-weight:bold}
.tabs a{background:#3a0b0b}
.tabs a:hover{border-color:#e0b050}
.tip{clear:both;color:#b79b70;font-size:11px;padding-top:4px}
ul.servers{list-style:none;margin:0;padding:0}
ul.servers li{margin:0 0 5px}
a.srv{display:table;width:100%;height:38px;text-decoration:none;color:#f1dfbd;
background:#3b0c0b;background:linear-gradient(#4a100e,#300808);
border:1px solid #5e3a16;border-radius:4px;box-sizing:border-box}
a.srv:hover{border-color:#e0b050;background:linear-gradient(#5f1612,#3c0b0a)}
a.srv span{display:table-cell;vertical-align:middle}
.sid{width:46px;text-align:center}
.sid b{display:inline-block;min-width:28px;padding:2px 3px;border:1px solid #e0b050;border-radius:3px;
color:#e0b050;font:bold 12px Georgia,serif;background:#240404}
.name{font:bold 14px Georgia,'Times New Roman',serif;color:#f6e6c4}
.name i{font:normal 10px Tahoma,sans-serif;color:#c9a86a;margin-left:6px}
.badge{width:66px}
.badge em{display:inline-block;width:52px;text-align:center;font:bold 10px Tahoma,sans-serif;
font-style:normal;padding:2px 0;border-radius:9px;color:#fff}
.hot em{background:#c0301c;box-shadow:0 0 6px rgba(255,90,40,.6)}
.new em{background:#2f8a3a}
.smooth em{background:#2d6d8c}
.players{width:112px;color:#d8c39a;font-size:11px}
.players b{color:#f6e6c4}
.go{width:62px;text-align:right;padding-right:8px}
.go u{display:inline-block;text-decoration:none;padding:3px 8px;border-radius:3px;font-weight:bold;
font-size:11px;color:#2a0606;background:#e0b050;background:linear-gradient(#f3d27d,#c9922f)}
.foot{margin-top:2px;color:#9c8160;font-size:10px;text-align:center}
.news{margin:0;padding:0;list-style:none}
.news li{padding:8px 10px;margin-bottom:6px;border:1px solid #5e3a16;border-radius:4px;background:#330909}
.news b{color:#e0b050;font-family:Georgia,serif;font-size:13px}
.news small{float:right;color:#9c8160}
.news p{margin:4px 0 0;color:#d8c39a}
"""


def page(title, css, body, lang="en"):
    return (
        "<!DOCTYPE html>\n"
        "<html lang=\"%s\"><head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>%s</title>\n"
        "<style>%s</style>\n"
        "</head>\n<body>\n%s\n</body></html>\n"
        % (lang, html.escape(title), css, body))


def portal_page(portal_base, testbed=False):
    servers = [(sid, name, badge, players, opens, "/game") for sid, name, badge, players, opens
               in SERVERS]
    if testbed:
        servers.insert(0, TESTBED_SERVER + (IN_PLACE, TESTBED_PATH))
    rows = []
    for sid, name, badge, players, opens, path in servers:
        href = "%s%s?server_id=%d" % (portal_base, path, sid)
        opener = {IN_PLACE: "", NEW_WINDOW: ' target="_blank"',
                  SCRIPTED_WINDOW: ' onclick="%s"' % OPEN_SCRIPT}[opens]
        hint = "" if opens == IN_PLACE else "<i>opens in a new window</i>"
        rows.append(
            '<li><a class="srv" href="%s"%s>'
            '<span class="sid"><b>S%d</b></span>'
            '<span class="name">%s%s</span>'
            '<span class="badge %s"><em>%s</em></span>'
            '<span class="players"><b>%s</b> players</span>'
            '<span class="go"><u>Enter</u></span>'
            "</a></li>"
            % (html.escape(href, quote=True), opener, sid, html.escape(name), hint,
               badge.lower(), html.escape(badge), format_number(players)))
    news_href = "%s%s?%s" % (portal_base, PORTAL_PATH, NEWS_QUERY)
    body = (
        '<div class="frame">'
        '<form class="login" method="get" action="/login">'
        '<input name="name" maxlength="%d" placeholder="Player name" required>'
        '<label><input type="checkbox" name="remember" value="1"> Remember me</label>'
        '<button type="submit">Log in</button></form>'
        '<div class="head"><h1>Choose your server</h1>'
        '<div class="tabs"><span>Servers</span>'
        '<a href="%s">News</a></div>'
        '<div class="tip">Recommended: <b>S21 Ironwood</b> &middot; '
        "last played: S12 Goldmere</div></div>"
        '<ul class="servers">%s</ul>'
        '<div class="foot">New realms open every Friday at 20:00 &middot; '
        "Server times are shown in your local time</div>"
        "</div>"
        % (MAX_NAME_LENGTH, html.escape(news_href, quote=True), "".join(rows)))
    return page("Choose your server", PORTAL_CSS + PORTAL_CSS_LOGIN, body)


def news_page(portal_base):
    back = "%s%s?%s" % (portal_base, PORTAL_PATH, PORTAL_QUERY)
    items = (
        ("S28 Dawnspire is open", "Friday",
         "A fresh realm with double harvest for the first week."),
        ("Ironwood siege weekend", "Wed",
         "Guild sieges run every hour on the hour until Sunday night."),
        ("Maintenance finished", "Mon",
         "All realms are back. Thank you for your patience."),
    )
    lis = "".join(
        "<li><small>%s</small><b>%s</b><p>%s</p></li>"
        % (html.escape(when), html.escape(title), html.escape(text))
        for title, when, text in items)
    body = (
        '<div class="frame">'
        '<div class="head"><h1>News</h1>'
        '<div class="tabs"><a href="%s">Servers</a><span>News</span></div></div>'
        '<ul class="news">%s</ul>'
        '<div class="foot"><a href="%s">&laquo; Back to the server list</a></div>'
        "</div>"
        % (html.escape(back, quote=True), lis, html.escape(back, quote=True)))
    return page("News", PORTAL_CSS, body)


GAME_CSS = """
html,body{margin:0;padding:0;width:100%;height:100%}
body{background:#120303;color:#f1dfbd;font:13px Tahoma,Verdana,Arial,sans-serif;border:6px ridge #c9922f}
a{color:#e0b050}
.screen{position:relative;width:100%;height:100%;min-width:780px;min-height:500px;overflow:hidden;
background:#3a0d08;background:linear-gradient(#1d0705 0%,#4b130c 45%,#7a2a10 62%,#2a0a05 63%,#160402 100%)}
#field{position:absolute;left:0;top:0;width:100%;height:100%;display:block}
.top{position:absolute;left:0;right:0;top:0;height:40px;line-height:40px;padding:0 16px;
background:rgba(10,0,0,.65);border-bottom:1px solid #6d4a1c}
.top h1{display:inline;margin:0;font:bold 20px Georgia,'Times New Roman',serif;color:#e0b050;letter-spacing:1px}
.top .realm{margin-left:10px;color:#c9a86a}
.top .res{float:right;margin-right:104px}
.top .full{position:absolute;right:16px;top:8px;width:88px;height:24px;line-height:24px;text-align:center;
border:1px solid #e0b050;border-radius:4px;background:#5a1410;text-decoration:none;font-size:12px}
.top .res span{margin-left:16px}
.top .res b{color:#f6e6c4}
.panel{position:absolute;left:50%;top:50%;width:440px;margin:-105px 0 0 -220px;padding:16px 20px;text-align:center;
background:rgba(20,2,2,.78);border:2px solid #e0b050;border-radius:8px;box-shadow:0 0 24px rgba(0,0,0,.7)}
.panel .label{font-size:11px;letter-spacing:3px;color:#c9a86a}
#key-name{font:bold 46px Georgia,'Times New Roman',serif;color:#ffd98a;margin:6px 0 2px;
text-shadow:0 0 12px rgba(255,200,90,.55)}
#key-code{font-size:13px;color:#d8c39a}
#key-msg{margin-top:10px;font:bold 18px Tahoma,sans-serif;color:#f6e6c4}
#key-msg.hit{color:#7dff8a}
.count{margin-top:8px;color:#c9a86a}
#key-count{color:#ffd98a;font-weight:bold}
.status{position:absolute;left:0;right:0;bottom:0;height:30px;line-height:30px;padding:0 16px;
background:rgba(10,0,0,.75);border-top:1px solid #6d4a1c;color:#d8c39a;font-size:12px}
.status .dot{display:inline-block;width:8px;height:8px;border-radius:50%;background:#53d35f;margin-right:6px}
.status .right{float:right}
.chat{position:absolute;left:12px;bottom:42px;width:300px;padding:6px 8px;font-size:11px;line-height:16px;
background:rgba(10,0,0,.6);border:1px solid #5e3a16;border-radius:4px;color:#d8c39a}
.chat b{color:#e0b050}.chat .sys{color:#7fc8e8}
.skills{position:absolute;left:50%;bottom:42px;width:376px;margin-left:-188px;height:44px}
.skills span{float:left;width:38px;height:38px;margin-right:6px;border:2px solid #8a6424;border-radius:5px;
background:#2a0a05;background:radial-gradient(circle at 40% 35%,#7a3a18 0%,#2a0a05 75%);
color:#f6e6c4;font:bold 11px Tahoma,sans-serif;text-align:right;line-height:64px;box-sizing:border-box;padding-right:3px}
.skills span.on{border-color:#e0b050;box-shadow:0 0 8px rgba(224,176,80,.6)}
.map{position:absolute;right:12px;top:52px;width:120px;height:120px;border:2px solid #8a6424;border-radius:50%;
background:#3b2410;background:radial-gradient(circle at 45% 55%,#6b5a2a 0%,#3b2410 55%,#1a0c04 100%);overflow:hidden}
.map i{position:absolute;width:6px;height:6px;border-radius:50%;background:#e04a2a}
.map i.me{background:#7dff8a;left:57px;top:57px}
.chronicle{padding:24px 32px 60px;min-height:900px;background:#1a0404;border-top:3px solid #e0b050}
.chronicle h2{margin:0 0 12px;font:bold 18px Georgia,serif;color:#e0b050}
.chronicle li{margin-bottom:10px;color:#d8c39a}
"""

# Draws the realm's battlefield on the scene's canvas: sky, mountains, a
# ground grid in perspective, a keep, and the armies on it. Drawn once and
# again on a resize, never animated, so the page costs nothing while idle.
FIELD_SCRIPT = r"""
(function () {
  var canvas = document.getElementById('field');
  if (!canvas || !canvas.getContext) { return; }
  var seed = parseInt(canvas.getAttribute('data-seed'), 10) || 1;
  function random() {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  }
  function draw() {
    var w = canvas.clientWidth, h = canvas.clientHeight;
    if (!w || !h) { return; }
    canvas.width = w;
    canvas.height = h;
    var g = canvas.getContext('2d');
    var horizon = Math.round(h * 0.55);
    var sky = g.createLinearGradient(0, 0, 0, horizon);
    sky.addColorStop(0, '#1d0705');
    sky.addColorStop(0.7, '#5a1a0c');
    sky.addColorStop(1, '#a2441a');
    g.fillStyle = sky;
    g.fillRect(0, 0, w, horizon);
    var sun = g.createRadialGradient(w * 0.5, horizon - 40, 10, w * 0.5, horizon - 40, 140);
    sun.addColorStop(0, 'rgba(255,217,138,1)');
    sun.addColorStop(0.4, 'rgba(224,144,46,0.8)');
    sun.addColorStop(1, 'rgba(224,120,40,0)');
    g.fillStyle = sun;
    g.fillRect(0, 0, w, horizon);
    var x, y, i;
    for (var layer = 0; layer < 2; layer++) {
      g.fillStyle = layer ? '#2a0a05' : '#3d1409';
      g.beginPath();
      g.moveTo(0, horizon);
      for (x = 0; x <= w; x += 40) {
        g.lineTo(x, horizon - 30 - random() * (layer ? 60 : 110));
      }
      g.lineTo(w, horizon);
      g.closePath();
      g.fill();
    }
    var ground = g.createLinearGradient(0, horizon, 0, h);
    ground.addColorStop(0, '#3a1a08');
    ground.addColorStop(1, '#140602');
    g.fillStyle = ground;
    g.fillRect(0, horizon, w, h - horizon);
    g.strokeStyle = 'rgba(224,176,80,0.18)';
    g.lineWidth = 1;
    for (i = -20; i <= 20; i++) {
      g.beginPath();
      g.moveTo(w / 2 + i * 12, horizon);
      g.lineTo(w / 2 + i * w / 8, h);
      g.stroke();
    }
    for (y = horizon, i = 1; y < h; i++) {
      y = horizon + i * i * 3;
      g.beginPath();
      g.moveTo(0, y);
      g.lineTo(w, y);
      g.stroke();
    }
    var kx = w * 0.68, ky = horizon + 10;
    g.fillStyle = '#1a0503';
    g.fillRect(kx, ky - 90, 80, 90);
    g.fillRect(kx - 20, ky - 120, 28, 120);
    g.fillRect(kx + 72, ky - 120, 28, 120);
    g.fillStyle = '#e0b050';
    g.fillRect(kx - 20, ky - 126, 28, 6);
    g.fillRect(kx + 72, ky - 126, 28, 6);
    g.fillRect(kx + 36, ky - 30, 8, 30);
    var armies = [['#e04a2a', 0.22], ['#53d35f', 0.42]];
    for (var a = 0; a < armies.length; a++) {
      g.fillStyle = armies[a][0];
      for (i = 0; i < 14; i++) {
        x = w * armies[a][1] + (i % 7) * 16 + random() * 6;
        y = horizon + 60 + Math.floor(i / 7) * 22 + random() * 6;
        g.beginPath();
        g.arc(x, y, 5, 0, Math.PI * 2);
        g.fill();
        g.fillRect(x - 1, y - 14, 2, 9);
      }
    }
  }
  draw();
  window.addEventListener('resize', draw, false);
})();
"""

# Tells the site each time the game page's scripts run, as a game that
# logs its player in over the network would: a page that runs twice for one
# pick shows up twice in the request log.
# The game's own full-screen button: the whole screen for the page, and
# back. Hidden where the browser has no full screen to give.
FULL_SCREEN_SCRIPT = r"""
(function () {
  var d = document, root = d.documentElement, button = d.getElementById('full');
  var request = root.requestFullscreen || root.webkitRequestFullscreen || root.msRequestFullscreen;
  if (!button) { return; }
  if (!request || d.fullscreenEnabled === false) { button.style.display = 'none'; return; }
  function current() {
    return d.fullscreenElement || d.webkitFullscreenElement || d.msFullscreenElement;
  }
  button.onclick = function () {
    if (current()) {
      (d.exitFullscreen || d.webkitExitFullscreen || d.msExitFullscreen).call(d);
    } else {
      request.call(root);
    }
    return false;
  };
})();
"""

RUN_SCRIPT = "fetch('/ran?server_id=%d', {cache: 'no-store'});"

GAME_SCRIPT = r"""
(function () {
  var names = {8: 'Backspace', 9: 'Tab', 13: 'Enter', 16: 'Shift', 17: 'Control',
    18: 'Alt', 19: 'Pause', 20: 'CapsLock', 27: 'Escape', 32: 'Space',
    33: 'PageUp', 34: 'PageDown', 35: 'End', 36: 'Home', 37: 'ArrowLeft',
    38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 45: 'Insert', 46: 'Delete'};
  var count = 0;
  function setText(id, text) {
    var el = document.getElementById(id);
    if (!el) { return; }
    if ('textContent' in el) { el.textContent = text; } else { el.innerText = text; }
  }
  function keyName(e, code) {
    var k = e.key;
    if (k && k !== 'Unidentified') {
      if (k === 'Esc') { return 'Escape'; }
      if (k === ' ' || k === 'Spacebar') { return 'Space'; }
      return k;
    }
    if (names[code]) { return names[code]; }
    if (code >= 112 && code <= 123) { return 'F' + (code - 111); }
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
      return String.fromCharCode(code);
    }
    return 'Key ' + code;
  }
  function onKey(e) {
    e = e || window.event;
    var code = e.keyCode || e.which || 0;
    var name = keyName(e, code);
    var msg = 'Key reached the game';
    if (code === 13 || name === 'Enter') { msg = 'Enter reached the game'; }
    else if (code === 27 || name === 'Escape') { msg = 'Escape reached the game'; }
    count += 1;
    setText('key-name', name);
    setText('key-code', 'keyCode ' + code);
    setText('key-msg', msg);
    setText('key-count', String(count));
    var m = document.getElementById('key-msg');
    if (m) { m.className = (msg === 'Key reached the game') ? '' : 'hit'; }
  }
  if (document.addEventListener) {
    document.addEventListener('keydown', onKey, false);
  } else if (document.attachEvent) {
    document.attachEvent('onkeydown', onKey);
  }
})();
"""


def crest_image(fetches):
    """The realm crest: a cacheable image that shows how often it was fetched."""
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="96" height="32" viewBox="0 0 96 32">'
        '<rect width="96" height="32" rx="4" fill="#5a1410" stroke="#e0b050"/>'
        '<text x="48" y="21" fill="#e0b050" font-size="13" text-anchor="middle" '
        'font-family="sans-serif">fetch %d</text></svg>' % fetches)


def game_page(server_id, home_url, player=None):
    realm = "Realm %d" % server_id
    for sid, name, _badge, _players, _new in SERVERS:
        if sid == server_id:
            realm = name
    title = "Server %d" % server_id
    chronicle = "".join(
        "<li><b>Day %d.</b> %s</li>" % (day, html.escape(text))
        for day, text in (
            (1, "The gates of %s open. The first settlers arrive." % realm),
            (2, "The first guild is founded in the capital."),
            (3, "Traders bring gold across the red desert."),
            (5, "The northern tower falls to a night raid."),
            (8, "The realm council sets the siege calendar."),
        ))
    body = (
        '<div class="screen" id="screen">'
        '<canvas id="field" data-seed="%d"></canvas>'
        '<div class="top"><h1>%s</h1><span class="realm">%s</span>'
        '<span class="player" id="player">%s</span>'
        '<img class="crest" id="crest" src="/crest.svg" width="96" height="32" alt="crest">'
        '<span class="res"><span>Gold <b>12,480</b></span><span>Gems <b>320</b></span>'
        '<span><a href="%s" target="_blank">Official site</a></span></span>'
        '<a class="full" id="full" href="#">Full screen</a></div>'
        '<div class="map"><i class="me"></i><i style="left:30px;top:40px"></i>'
        '<i style="left:85px;top:75px"></i><i style="left:70px;top:25px"></i></div>'
        '<div class="chat"><div class="sys">[System] Welcome to %s.</div>'
        '<div><b>Rowan:</b> anyone for the tower raid?</div>'
        '<div><b>Isel:</b> guild hall in 5 minutes</div>'
        '<div class="sys">[System] Siege begins at 21:00.</div></div>'
        '<div class="skills"><span class="on">1</span><span>2</span><span>3</span>'
        '<span>4</span><span>5</span><span>6</span><span>7</span><span>8</span></div>'
        '<div class="panel">'
        '<div class="label">LAST KEY</div>'
        '<div id="key-name">&mdash;</div>'
        '<div id="key-code">press any key</div>'
        '<div id="key-msg">Waiting for the keyboard&hellip;</div>'
        '<div class="count">Keys pressed: <span id="key-count">0</span></div>'
        "</div>"
        '<div class="status"><span class="dot"></span>Connected to %s &middot; %s '
        '&middot; ping 24 ms<span class="right">Enter and Escape are shown when they '
        "reach the game</span></div>"
        "</div>"
        '<div class="chronicle"><h2>Chronicle of %s</h2><ul>%s</ul></div>'
        "<script>%s</script><script>%s</script><script>%s</script><script>%s</script>"
        % (server_id, html.escape(title), html.escape(realm),
           ("Logged in as <b>%s</b>" % html.escape(player)) if player else "Not logged in",
           html.escape(home_url, quote=True),
           html.escape(realm), html.escape(title), html.escape(realm), html.escape(realm), chronicle,
           FIELD_SCRIPT, GAME_SCRIPT, FULL_SCREEN_SCRIPT, RUN_SCRIPT % server_id))
    return page(title, GAME_CSS, body)


GAME_CSS += """
.top .player{margin-left:18px;font-size:12px;color:#f1dfbd}
.top .crest{vertical-align:middle;margin-left:12px}
"""

PLAIN_CSS = """
html,body{margin:0;padding:0}
body{background:#2a0606;color:#f1dfbd;font:14px Tahoma,Verdana,Arial,sans-serif}
.band{background:#3d0b0a;background:linear-gradient(#5a1410,#300808);border-bottom:2px solid #e0b050;padding:18px 28px}
.band h1{margin:0;font:bold 26px Georgia,'Times New Roman',serif;color:#e0b050;letter-spacing:1px}
.band p{margin:4px 0 0;color:#c9a86a;font-size:12px}
.content{padding:20px 28px;max-width:760px}
.content li{margin-bottom:6px}
code{display:inline-block;padding:4px 8px;background:#1a0303;border:1px solid #6d4a1c;border-radius:3px;
color:#ffd98a;word-break:break-all}
a{color:#e0b050}
"""


def plain_page(title, endpoint, content_html):
    body = (
        '<div class="band"><h1>%s</h1><p>Demo operator site &middot; %s endpoint</p></div>'
        '<div class="content">%s</div>'
        % (html.escape(title), html.escape(endpoint), content_html))
    return page(title, PLAIN_CSS, body)


def home_page():
    return plain_page(
        "Official site", "home",
        "<p>Welcome to the official site. This is the <b>home</b> endpoint.</p>"
        "<ul><li>Download the launcher</li><li>Game guide</li><li>Events calendar</li></ul>")


def pay_page(raw_path):
    return plain_page(
        "Payment", "pay",
        "<p>Payment page. This is the <b>pay</b> endpoint.</p>"
        "<p>Received path:</p><p><code>%s</code></p>" % html.escape(raw_path))


def forum_page():
    return plain_page(
        "Forum", "forum",
        "<p>Community forum, board 575, page 1. This is the <b>forum</b> endpoint.</p>"
        "<ul><li>[Guide] First week on a new realm</li>"
        "<li>[Event] Siege weekend results</li>"
        "<li>[Help] Cannot enter the game after the update</li></ul>")


def service_page():
    return plain_page(
        "Customer service", "service",
        "<p>Customer service. This is the <b>service</b> endpoint.</p>"
        "<ul><li>Account and password</li><li>Payments and top-ups</li>"
        "<li>Report a problem</li></ul>")


def not_found_page(endpoint, raw_path):
    return plain_page(
        "Not found", endpoint,
        "<p>Nothing here.</p><p><code>%s</code></p>" % html.escape(raw_path))


# --------------------------------------------------------------- server --

class Site:
    """What the handlers share: the endpoint URLs and the request log."""

    def __init__(self, verbose=False, hostile=False, testbed=False):
        self.verbose = verbose
        self.hostile = hostile
        self.testbed = testbed
        self.stopping = threading.Event()
        self.urls = {}  # listener name -> "http://host:port"
        self._log = None
        self._log_lock = threading.Lock()
        self._players = {}  # cookie token -> player name
        self._players_lock = threading.Lock()
        self._crest_fetches = 0
        # A site that is stopped and started again knows its players still,
        # as an operator's does, when it keeps them in a file.
        self._players_path = os.environ.get("TK_DEMO_PLAYERS")
        self._faults_path = os.environ.get("TK_DEMO_FAULTS")
        if self._players_path:
            try:
                with open(self._players_path, encoding="utf-8") as f:
                    self._players = json.load(f)
            except (OSError, ValueError):
                pass

    def faults(self):
        """The bad day a test asked for: the words of its faults file,
        "reset" (game pages cut off mid-answer) and "slow-portal=S" (the
        server list answered S seconds late)."""
        if not self._faults_path:
            return {}
        try:
            with open(self._faults_path, encoding="utf-8") as f:
                words = f.read().split()
        except OSError:
            return {}
        faults = {}
        for word in words:
            name, _, value = word.partition("=")
            faults[name] = value
        return faults

    def log_in(self):
        """A new token for a player; the caller binds it to the name."""
        return secrets.token_urlsafe(24)

    def bind(self, token, name):
        with self._players_lock:
            self._players[token] = name
            if self._players_path:
                tmp = "%s.%d.tmp" % (self._players_path, os.getpid())
                with open(tmp, "w", encoding="utf-8") as f:
                    json.dump(self._players, f)
                os.replace(tmp, self._players_path)

    def player(self, token):
        with self._players_lock:
            return self._players.get(token)

    def fetch_crest(self):
        with self._players_lock:
            self._crest_fetches += 1
            return self._crest_fetches

    def open_request_log(self, path):
        self._log = open(path, "a", encoding="utf-8")

    def close_request_log(self):
        if self._log is not None:
            self._log.close()
            self._log = None

    def log_request(self, listener, method, raw_path, player=None):
        if self._log is None:
            return
        # The player's name, never a cookie's token.
        suffix = " player=%s" % player.encode("unicode_escape").decode("ascii") if player else ""
        with self._log_lock:
            self._log.write("%s %s %s%s\n" % (listener, method, raw_path, suffix))
            self._log.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "DemoOperator/1.0"
    timeout = 30  # idle keep-alive connections do not hold a thread forever

    # -- plumbing --

    def version_string(self):
        return self.server_version

    def parse_request(self):
        ok = super().parse_request()
        if ok:
            self.server.site.log_request(self.server.listener_name, self.command, self.path,
                                         self._player())
        return ok

    def _player(self):
        """The logged-in player's name from the request's cookies, or None."""
        try:
            cookies = SimpleCookie(self.headers.get("Cookie", ""))
        except CookieError:
            return None
        for name in (SESSION_COOKIE, REMEMBER_COOKIE):
            if name in cookies:
                player = self.server.site.player(cookies[name].value)
                if player:
                    return player
        return None

    def log_message(self, fmt, *args):
        if self.server.site.verbose:
            sys.stderr.write("[%s] %s - %s\n" % (
                self.server.listener_name, self.address_string(), fmt % args))

    def do_GET(self):
        self._respond(send_body=True)

    def do_HEAD(self):
        self._respond(send_body=False)

    def _respond(self, send_body):
        if self.server.listener_name == "portal":
            path = urlsplit(self.path).path
            faults = self.server.site.faults()
            if "reset" in faults and path in ("/game", TESTBED_PATH):
                return self._reset_mid_answer()
            if "slow-portal" in faults and path == PORTAL_PATH:
                try:
                    delay = float(faults["slow-portal"])
                except ValueError:
                    delay = 0
                self.server.site.stopping.wait(min(max(delay, 0), 60))
            if path == "/login":
                return self._login()
            if path == "/crest.svg":
                return self._crest(send_body)
            if path in ("/ran", SEEN_PATH):
                return self._send_status(204)
            if path == ECHO_PATH:
                return self._websocket()
            if path in DOWNLOADS:
                return self._download(path, send_body)
            hostile = hostile_route(path) if self.server.site.hostile else None
            if hostile:
                return self._hostile(*hostile, send_body=send_body)
            sound = sound_route(path, urlsplit(self.path).query)
            if sound:
                return self._sound(*sound, send_body=send_body)
            capability = capability_route(path, urlsplit(self.path).query)
            if capability:
                return self._send_body(*capability, send_body=send_body)
        status, body, cacheable = self._route()
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        if cacheable:
            self.send_header("Cache-Control", "max-age=3600" if cacheable is True else cacheable)
        self.end_headers()
        if send_body:
            self.wfile.write(data)

    def _login(self):
        q = parse_qs(urlsplit(self.path).query)
        name = q.get("name", [""])[0].strip()
        if not name or len(name) > MAX_NAME_LENGTH or not name.isprintable():
            return self._send_plain(400, "a player name of 1 to %d characters" % MAX_NAME_LENGTH)
        site = self.server.site
        self.send_response(303)
        self.send_header("Location", "%s?%s" % (PORTAL_PATH, PORTAL_QUERY))
        self.send_header("Content-Length", "0")
        self.send_header("Cache-Control", "no-store")
        cookie = "%s=%s; Path=/; HttpOnly; SameSite=Lax"
        token = site.log_in()
        site.bind(token, name)
        self.send_header("Set-Cookie", cookie % (SESSION_COOKIE, token))
        if q.get("remember", [""])[0] == "1":
            token = site.log_in()
            site.bind(token, name)
            self.send_header("Set-Cookie", (cookie % (REMEMBER_COOKIE, token)) +
                             "; Max-Age=%d" % REMEMBER_MAX_AGE)
        self.end_headers()

    def _download(self, path, send_body):
        content_type, body = DOWNLOADS[path]
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Disposition",
                         'attachment; filename="%s"' % path.rsplit("/", 1)[1])
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def _crest(self, send_body):
        data = crest_image(self.server.site.fetch_crest()).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "image/svg+xml")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "max-age=%d" % CREST_MAX_AGE)
        self.end_headers()
        if send_body:
            self.wfile.write(data)

    def _hostile(self, body, content_type, send_body):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Cache-Control", "no-store")
        if body is ENDLESS:
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if send_body:
                self._trickle()
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def _sound(self, status, body, content_type, send_body):
        # A media player loops a sound by seeking back to its start, which
        # needs the part of the file it asks for.
        part = byte_range(self.headers.get("Range"), len(body)) if status == 200 else None
        if part is False:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(body))
            body = b""
        elif part:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (part[0], part[1], len(body)))
            body = body[part[0]:part[1] + 1]
        else:
            self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        if status == 200:
            self.send_header("Accept-Ranges", "bytes")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def _reset_mid_answer(self):
        """The start of an answer, then the connection reset (not closed):
        a server that falls over while it answers."""
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", "4096")
        self.end_headers()
        self.wfile.write(b"<!DOCTYPE html><html><head><title>")
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.rfile.close()
        self.wfile.close()
        self.connection.close()

    def _trickle(self):
        """A page that never ends: the start of one, then a space now and
        then, until the client goes away, the site stops, or a long while."""
        stopping = self.server.site.stopping
        deadline = time.monotonic() + TRICKLE_LIMIT
        try:
            self.wfile.write(ENDLESS_START)
            self.wfile.flush()
            while time.monotonic() < deadline and not stopping.wait(TRICKLE_INTERVAL):
                self.wfile.write(b" ")
                self.wfile.flush()
        except OSError:
            pass

    def _websocket(self):
        """The echo for the site's own pages: another site's page is refused."""
        problem = handshake_problem(self.headers)
        if problem:
            return self._send_plain(400, "not a WebSocket handshake: " + problem)
        if self.headers.get("Origin") != self._portal_base():
            return self._send_plain(403, "only the site's own pages")
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept_key(self.headers["Sec-WebSocket-Key"]))
        self.end_headers()
        self.close_connection = True
        self.connection.settimeout(WEBSOCKET_IDLE_SECONDS)
        Echo(self.rfile, self.wfile).run()

    def _send_body(self, body, content_type, headers, send_body):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def _send_status(self, status):
        self.send_response(status)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _send_plain(self, status, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _portal_base(self):
        host = self.headers.get("Host", "")
        if host and HOST_HEADER_RE.match(host):
            return "http://" + host
        return self.server.site.urls["portal"]

    # -- routes: (status, html, cacheable) --

    def _route(self):
        name = self.server.listener_name
        parts = urlsplit(self.path)
        path = parts.path
        if path == "/favicon.ico":
            return 404, not_found_page(name, self.path), False
        if name == "portal":
            return self._route_portal(path, parts.query)
        if name == "home" and path == "/":
            return 200, home_page(), False
        if name == "pay" and unquote(path) == PAY_PATH:
            return 200, pay_page(self.path), False
        if name == "forum" and path == FORUM_PATH:
            return 200, forum_page(), False
        if name == "service" and path == "/":
            return 200, service_page(), False
        return 404, not_found_page(name, self.path), False

    def _route_portal(self, path, query):
        if path == PORTAL_PATH:
            q = parse_qs(query)
            page_id = q.get("page_id", ["1"])[0]
            if page_id == "1":
                # The list's player counts change: asked again every time.
                return 200, portal_page(self._portal_base(), self.server.site.testbed), "no-cache"
            if page_id == "2":
                return 200, news_page(self._portal_base()), True
        elif path == "/game":
            sid = parse_qs(query).get("server_id", [""])[0]
            if sid.isdigit() and 0 < int(sid) < 100000:
                # Shows who is logged in: never served from a cache.
                return 200, game_page(int(sid), self.server.site.urls["home"] + "/",
                                      self._player()), "no-cache"
        elif path == TESTBED_PATH:
            sid = parse_qs(query).get("server_id", [""])[0]
            if sid.isdigit() and 0 < int(sid) < 100000:
                return 200, testbed_page(int(sid)), "no-store"
        return 404, not_found_page("portal", self.path), False


class Listener(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, name, address, site):
        self.listener_name = name
        self.site = site
        super().__init__(address, Handler)

    def handle_error(self, request, client_address):
        # Clients hanging up mid-response are routine; keep stderr quiet.
        if self.site.verbose:
            exc = sys.exc_info()[1]
            sys.stderr.write("[%s] %s: %s\n" % (self.listener_name, client_address[0], exc))


def parse_args(argv):
    ap = argparse.ArgumentParser(
        description="Demo operator site on loopback (portal, home, pay, forum, service).")
    for name in LISTENERS:
        ap.add_argument("--" + name, metavar="HOST:PORT", default=DEFAULT_ADDRESSES[name],
                        help="%s listener (default %s; port 0 picks a free port)"
                        % (name, DEFAULT_ADDRESSES[name]))
    ap.add_argument("--ready-file", metavar="PATH",
                    help="write the pid here once every listener is bound")
    ap.add_argument("--verbose", action="store_true", help="access log to stderr")
    ap.add_argument("--hostile", action="store_true",
                    help="also serve the hostile pages under /hostile/ on the portal")
    ap.add_argument("--testbed", action="store_true",
                    help="list the proving grounds on the portal as a server")
    return ap.parse_args(argv)


def write_ready_file(path):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        f.write("%d\n" % os.getpid())
    os.replace(tmp, path)


def remove_ready_file(path):
    try:
        with open(path) as f:
            if f.read().strip() != str(os.getpid()):
                return
        os.remove(path)
    except OSError:
        pass


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        addresses = {name: parse_address(name, getattr(args, name)) for name in LISTENERS}
    except UsageError as e:
        sys.stderr.write("demo site: %s\n" % e)
        return EXIT_USAGE

    stop = threading.Event()

    def on_signal(_signum, _frame):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    if args.ready_file:
        try:
            os.remove(args.ready_file)
        except FileNotFoundError:
            pass
        except OSError as e:
            sys.stderr.write("demo site: cannot clear ready file %s: %s\n" % (args.ready_file, e))
            return EXIT_FAILURE

    site = Site(verbose=args.verbose, hostile=args.hostile, testbed=args.testbed)
    log_path = os.environ.get("TK_DEMO_LOG")
    if log_path:
        try:
            site.open_request_log(log_path)
        except OSError as e:
            sys.stderr.write("demo site: cannot open request log %s: %s\n" % (log_path, e))
            return EXIT_FAILURE

    servers = []
    try:
        for name in LISTENERS:
            host, port = addresses[name]
            bind_host = "127.0.0.1" if host.lower() == "localhost" else host
            try:
                srv = Listener(name, (bind_host, port), site)
            except OSError as e:
                sys.stderr.write("demo site: cannot listen for %s on %s:%d: %s\n"
                                 % (name, host, port, e.strerror or e))
                return EXIT_FAILURE
            servers.append(srv)
            site.urls[name] = "http://%s:%d" % (host, srv.server_address[1])

        threads = []
        for srv in servers:
            t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2},
                                 name="demo-" + srv.listener_name, daemon=True)
            t.start()
            threads.append(t)

        rc = 0
        if args.ready_file:
            try:
                write_ready_file(args.ready_file)
            except OSError as e:
                sys.stderr.write("demo site: cannot write ready file %s: %s\n"
                                 % (args.ready_file, e))
                rc = EXIT_FAILURE
                stop.set()
        if rc == 0:
            line = "demo site ready: " + " ".join(
                "%s %s" % (name, site.urls[name]) for name in LISTENERS)
            try:
                print(line, flush=True)
            except OSError:
                pass

        while not stop.wait(0.5):
            pass

        site.stopping.set()
        # Stop all listeners at once rather than one poll interval each.
        stoppers = [threading.Thread(target=srv.shutdown, daemon=True) for srv in servers]
        for t in stoppers:
            t.start()
        for t in stoppers:
            t.join(2)
        return rc
    finally:
        for srv in servers:
            srv.server_close()
        site.close_request_log()
        if args.ready_file:
            remove_ready_file(args.ready_file)


if __name__ == "__main__":
    sys.exit(main())

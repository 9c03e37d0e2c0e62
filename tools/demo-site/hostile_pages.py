"""Hostile pages for the demo operator site: what a bad or broken page may
throw at the launcher's page engine. Served under /hostile/ on the portal
listener, and only when the site is started with --hostile.

Every page is laid out the same way so that a test can find its parts: the
body is green (#20c020) and the thing to point at or click is a blue
(#2020c0) block 400x100 at the top left. The server-id page stacks blocks
400x70 instead, in the order of SERVER_ID_LINKS, so that they all fit in
the launcher's portal view.
"""

HOSTILE_PREFIX = "/hostile/"

# The never-ending page: one byte this often, for at most this long.
TRICKLE_INTERVAL = 0.5
TRICKLE_LIMIT = 600

STATUS_TEXT_BYTES = 64 * 1024
# Longer than the longest line the engine's channel carries (256 KB).
LONG_URL_BYTES = 300 * 1024
WINDOWS_PER_CLICK = 200
LINK_COUNT = 10000

# Links whose addresses hold "server_id" in ways the hand-off rule has to
# judge: (name, raw href bytes). The page is code page 936 text.
SERVER_ID_LINKS = (
    ("plain", b"/play?server_id=9"),
    ("lead-byte-in-query", b"/play?name=\x81server_id=9"),
    ("lead-byte-in-path", b"/play/\x81server_id=9"),
    ("capitals", b"/play?SERVER_ID=9"),
    ("escaped", b"/play?%73erver_id=9"),
)

ENDLESS = object()  # the route's body: answered by trickling, never ending

BLOCK = "display:block;width:400px;height:100px;background:#2020c0"
SERVER_ID_BLOCK = "display:block;width:400px;height:70px;background:#2020c0"


# What the never-ending page starts with: enough for an engine to show it
# (engines wait for a first kilobyte or so before they commit a page).
ENDLESS_START = ("<!DOCTYPE html><html><body style=\"margin:0;background:#20c020\">"
                 "<div style=\"%s\"></div><!--%s-->" % (BLOCK, " " * 4096)).encode("utf-8")


def _page(body, head=""):
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%s</head>"
            "<body style=\"margin:0;background:#20c020\">%s</body></html>"
            % (head, body)).encode("utf-8")


def _padded(path, size):
    """A same-site address of exactly `size` bytes."""
    stem = path + "?pad="
    return stem + "a" * (size - len(stem))


def _link_page(href):
    return _page('<a id="block" href="%s" style="%s"></a>' % (href, BLOCK))


def _popups():
    # The link names a server as it is pointed at; its click opens windows.
    script = ("for (var i = 0; i < %d; i++) window.open(this.href + '&n=' + i); return false;"
              % WINDOWS_PER_CLICK)
    return _page('<a id="block" href="/game?server_id=9" onclick="%s" style="%s"></a>'
                 % (script, BLOCK))


def _blank_links():
    links = "".join('<a class="w" target="_blank" href="/hostile/opened?n=%d"></a>' % i
                    for i in range(WINDOWS_PER_CLICK))
    script = ("var all = document.querySelectorAll('a.w');"
              "for (var i = 0; i < all.length; i++) all[i].click();")
    return _page('<div id="block" onclick="%s" style="%s"></div>%s' % (script, BLOCK, links))


def _alerts():
    # A moment after the page has loaded, so that the page is complete first.
    return _page("<div style=\"%s\"></div><script>onload = function () {"
                 "setTimeout(function () { for (;;) alert('again'); }, 500); };</script>"
                 % BLOCK)


def _long_location():
    return _page("<div style=\"%s\"></div><script>setTimeout(function () {"
                 "location.href = '/hostile/x?pad=' + 'a'.repeat(%d); }, 0);</script>"
                 % (BLOCK, LONG_URL_BYTES))


def _links():
    links = "".join('<a href="/hostile/x?n=%d">link %d</a> ' % (i, i) for i in range(LINK_COUNT))
    return _page('<div style="%s"></div><p>%s</p>' % (BLOCK, links))


def _server_ids():
    blocks = b"".join(b'<a target="_blank" href="' + href + b'" style="' + SERVER_ID_BLOCK.encode() +
                      b'"></a>' for _name, href in SERVER_ID_LINKS)
    return (b"<!DOCTYPE html><html><head><meta charset=\"gbk\"></head>"
            b"<body style=\"margin:0;background:#20c020\">" + blocks + b"</body></html>")


def _index():
    items = "".join('<li><a href="%s%s">%s</a></li>' % (HOSTILE_PREFIX, name, name)
                    for name in sorted(PAGES) if name)
    return _page("<ul>%s</ul>" % items)


PAGES = {
    "": _index,
    "status": lambda: _link_page(_padded("/hostile/x", STATUS_TEXT_BYTES)),
    "long-link": lambda: _link_page(_padded("/hostile/x", LONG_URL_BYTES)),
    "long-location": _long_location,
    "popups": _popups,
    "blank-links": _blank_links,
    "alerts": _alerts,
    "links": _links,
    "server-ids": _server_ids,
    "endless": lambda: ENDLESS,
    "x": lambda: _page("<p>x</p>"),
    "opened": lambda: _page("<p>opened</p>"),
}


def hostile_route(path):
    """(body bytes or ENDLESS, content type) for a hostile page, or None."""
    if not path.startswith(HOSTILE_PREFIX):
        return None
    make = PAGES.get(path[len(HOSTILE_PREFIX):])
    if make is None:
        return None
    body = make()
    charset = "gbk" if make is _server_ids else "utf-8"
    return body, "text/html; charset=" + charset

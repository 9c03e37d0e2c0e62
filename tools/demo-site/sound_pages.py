"""Pages that make a sound, for the demo operator site: a game page and a
server list that play a steady tone, with Web Audio or with an <audio>
element on a WAV file the site makes itself. Served under /sound/ on the
portal listener.

    /sound/game?server_id=N[&play=webaudio|audio][&hz=F]
    /sound/list[?play=webaudio|audio][&hz=F][&game=webaudio|audio]
    /sound/tone.wav?hz=F

Without `play` a page is silent. A page that plays asks for
/sound/playing?page=game|list&server_id=N once its sound has started, so
that the request log tells when it did.

The server list is laid out for the launcher's portal view: each server is
a blue (#2020c0) block 400x100, one under another, 4 pixels apart, on a
green body; the first opens a game that plays a tone the `game` way (Web
Audio unless told), the second a silent one, and the third the same silent
one in a new window.
"""

import functools
import html
import json
import math
import re
import struct
from urllib.parse import parse_qs, urlencode

SOUND_PREFIX = "/sound/"

DEFAULT_HZ = 440
MIN_HZ = 100
MAX_HZ = 4000
PLAY_MODES = ("webaudio", "audio")
MAX_SERVER_ID = 99999

# The tone's loudness, as a share of full scale: loud enough to be told
# from silence at a glance, far from clipping.
TONE_LEVEL = 0.25
WAV_RATE = 16000
# Long enough to play on for a while in a view whose loads were stopped,
# which can no longer fetch the file again to loop it; each second holds a
# whole number of cycles, so it loops without a seam.
WAV_SECONDS = 10

# The servers of the list: the one whose game plays, and the silent one.
PLAYING_SERVER = 9
SILENT_SERVER = 10
BLOCK = "display:block;width:400px;height:100px;background:#2020c0;margin-bottom:4px"

# Plays the tone when the page has loaded, with the engine's permission to
# play without a click; should it wait for one all the same, the player's
# first click starts it.
WEBAUDIO_SCRIPT = r"""
(function () {
  var Context = window.AudioContext || window.webkitAudioContext;
  var context = new Context();
  var tone = context.createOscillator();
  var level = context.createGain();
  tone.frequency.value = %(hz)d;
  level.gain.value = %(level)s;
  tone.connect(level);
  level.connect(context.destination);
  tone.start();
  var told = false;
  function tell() {
    if (context.state === 'running' && !told) {
      told = true;
      fetch(%(report)s, {cache: 'no-store'});
    }
  }
  context.onstatechange = tell;
  document.addEventListener('click', function () { context.resume(); }, false);
  context.resume();
  tell();
})();
"""

AUDIO_SCRIPT = r"""
(function () {
  var audio = document.getElementById('tone');
  audio.addEventListener('playing', function once() {
    audio.removeEventListener('playing', once, false);
    fetch(%(report)s, {cache: 'no-store'});
  }, false);
  document.addEventListener('click', function () { audio.play(); }, false);
  var started = audio.play();
  if (started && started.catch) { started.catch(function () {}); }
})();
"""


def _number(query, name, low, high, default):
    """The query's integer `name` in [low, high]; `default` when absent; None when bad."""
    values = query.get(name)
    if not values:
        return default
    text = values[0]
    if not text.isdigit() or len(text) > 6:
        return None
    value = int(text)
    return value if low <= value <= high else None


def _play(query, name="play"):
    """The query's way of playing, None for a silent page, False when bad."""
    values = query.get(name)
    if not values:
        return None
    return values[0] if values[0] in PLAY_MODES else False


def _sound(play, hz, report):
    """The markup and script that play the tone, or nothing for a silent page."""
    if play is None:
        return ""
    # A script's text is not markup: the address goes in as a script string.
    report = json.dumps(report)
    if play == "webaudio":
        return "<script>%s</script>" % (
            WEBAUDIO_SCRIPT % {"hz": hz, "level": TONE_LEVEL, "report": report})
    return ('<audio id="tone" src="/sound/tone.wav?hz=%d" loop preload="auto"></audio>'
            "<script>%s</script>" % (hz, AUDIO_SCRIPT % {"report": report}))


def _page(title, body):
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body style=\"margin:0;background:#20c020\">%s</body></html>"
            % (html.escape(title), body)).encode("utf-8")


def game_page(server_id, play, hz):
    report = "/sound/playing?" + urlencode({"page": "game", "server_id": server_id})
    body = ('<h1 style="margin:0;padding:20px;color:#fff">Server %d</h1>%s'
            % (server_id, _sound(play, hz, report)))
    return _page("Server %d" % server_id, body)


def list_page(play, hz, game_play):
    links = []
    for query, target in (({"server_id": PLAYING_SERVER, "play": game_play}, ""),
                          ({"server_id": SILENT_SERVER}, ""),
                          ({"server_id": SILENT_SERVER}, ' target="_blank"')):
        links.append('<a href="/sound/game?%s"%s style="%s"></a>'
                     % (html.escape(urlencode(query), quote=True), target, BLOCK))
    report = "/sound/playing?" + urlencode({"page": "list", "server_id": 0})
    return _page("Servers", "".join(links) + _sound(play, hz, report))


@functools.lru_cache(maxsize=8)
def tone_wav(hz):
    """WAV_SECONDS of a sine at `hz`, 16-bit mono PCM in a WAV file."""
    second = b"".join(
        struct.pack("<h", int(round(TONE_LEVEL * 32767 * math.sin(2 * math.pi * hz * n / WAV_RATE))))
        for n in range(WAV_RATE))
    samples = second * WAV_SECONDS
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(samples), b"WAVE", b"fmt ", 16,
                         1, 1, WAV_RATE, WAV_RATE * 2, 2, 16, b"data", len(samples))
    return header + samples


RANGE_RE = re.compile(r"^bytes=([0-9]{1,12})-([0-9]{0,12})$")


def byte_range(header, size):
    """The part of a body of `size` bytes that a Range header asks for, as
    (first, last) inclusive; None to send it all (no header, or one of a
    kind not served: several ranges, a suffix); False when the range lies
    past the end."""
    match = RANGE_RE.match(header.strip()) if header else None
    if not match:
        return None
    first = int(match.group(1))
    last = int(match.group(2)) if match.group(2) else size - 1
    if first >= size or last < first:
        return False
    return first, min(last, size - 1)


def sound_route(path, query_text):
    """(status, body bytes, content type) for a path under /sound/, or None
    for one that is not a sound page."""
    if not path.startswith(SOUND_PREFIX):
        return None
    query = parse_qs(query_text)
    name = path[len(SOUND_PREFIX):]
    hz = _number(query, "hz", MIN_HZ, MAX_HZ, DEFAULT_HZ)
    play = _play(query)
    if hz is None or play is False:
        return 400, b"bad tone", "text/plain; charset=utf-8"
    if name == "game":
        server_id = _number(query, "server_id", 1, MAX_SERVER_ID, None)
        if server_id is None:
            return 400, b"bad server_id", "text/plain; charset=utf-8"
        return 200, game_page(server_id, play, hz), "text/html; charset=utf-8"
    if name == "list":
        game_play = _play(query, "game")
        if game_play is False:
            return 400, b"bad game", "text/plain; charset=utf-8"
        return 200, list_page(play, hz, game_play or "webaudio"), "text/html; charset=utf-8"
    if name == "tone.wav":
        return 200, tone_wav(hz), "audio/wav"
    if name == "playing":
        return 204, b"", None
    return None

"""Pages that make a sound, for the demo operator site: a game page and a
server list that play a steady tone, with Web Audio or with an <audio>
element on a WAV file the site makes itself. Served under /sound/ on the
portal listener.

    /sound/game?server_id=N[&play=webaudio|audio][&hz=F]
    /sound/list[?play=webaudio|audio][&hz=F][&game=webaudio|audio]
    /sound/tone.wav?hz=F
    /sound/media/NAME (media_files.py: tone.m4a, tone.mp3, tone.ogg, clip.mp4, clip.webm)

A game page with play=media plays each file of media_files.py to its end,
one after another, the videos drawn side by side; first it asks the engine
which of their kinds it can play and decodes the m4a with Web Audio. It
tells the site what it found:

    /sound/media-report?type=KIND&can=ANSWER&mse=true|false
    /sound/media-report?decoded=tone.m4a&ms=LENGTH&peak=PERCENT
    /sound/media-report?ended=NAME   (or error=NAME&code=N)
    /sound/media-report?done=1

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
import subprocess
from urllib.parse import parse_qs, urlencode

from media_files import BY_NAME, MEDIA, media_file

SOUND_PREFIX = "/sound/"

DEFAULT_HZ = 440
MIN_HZ = 100
MAX_HZ = 4000
PLAY_MODES = ("webaudio", "audio", "media")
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


# The kinds a page asks about before it plays them: what a game's sound
# library checks.
MEDIA_KINDS = (
    ("m4a", 'audio/mp4; codecs="mp4a.40.2"'),
    ("mp4", 'video/mp4; codecs="avc1.42E01E, mp4a.40.2"'),
    ("h264high", 'video/mp4; codecs="avc1.640028"'),
    ("mp3", 'audio/mpeg; codecs="mp3"'),
    ("ogg", 'audio/ogg; codecs="vorbis"'),
    ("webm", 'video/webm; codecs="vp8, opus"'),
)

MEDIA_SCRIPT = r"""
(function () {
  var kinds = %(kinds)s, files = %(files)s;
  function tell(query) {
    return fetch('/sound/media-report?' + query, {cache: 'no-store'});
  }
  kinds.forEach(function (kind) {
    var can = document.createElement('audio').canPlayType(kind[1]);
    var mse = !!(window.MediaSource && MediaSource.isTypeSupported(kind[1]));
    tell('type=' + kind[0] + '&can=' + (can || 'no') + '&mse=' + mse);
  });
  function playFrom(i) {
    if (i === files.length) { tell('done=1'); return; }
    var file = files[i];
    var player = document.getElementById(file.video ? file.name : 'music');
    player.onended = function () { tell('ended=' + file.name).then(function () { playFrom(i + 1); }); };
    player.onerror = function () {
      tell('error=' + file.name + '&code=' + (player.error ? player.error.code : 0));
      playFrom(i + 1);
    };
    player.src = '/sound/media/' + file.name;
    var started = player.play();
    if (started && started.catch) { started.catch(function () {}); }
  }
  var Context = window.AudioContext || window.webkitAudioContext;
  fetch('/sound/media/tone.m4a').then(function (r) { return r.arrayBuffer(); })
    .then(function (data) { return new Context().decodeAudioData(data); })
    .then(function (buffer) {
      var samples = buffer.getChannelData(0), peak = 0;
      for (var n = 0; n < samples.length; ++n) peak = Math.max(peak, Math.abs(samples[n]));
      return tell('decoded=tone.m4a&ms=' + Math.round(buffer.duration * 1000) +
                  '&peak=' + Math.round(peak * 100));
    }, function () { return tell('decoded=tone.m4a&ms=0&peak=0'); })
    .then(function () { playFrom(0); });
})();
"""

# Where the videos are drawn, in the page's pixels: side by side, under the
# heading.
VIDEO_TOP = 120
VIDEO_LEFT_STEP = 200
VIDEO_SIZE = (160, 120)


def _media():
    """The players and the script of a page that plays every file of MEDIA."""
    players = ['<audio id="music" preload="auto"></audio>']
    videos = [m for m in MEDIA if m.colour]
    for i, medium in enumerate(videos):
        players.append('<video id="%s" style="position:absolute;left:%dpx;top:%dpx;'
                       'width:%dpx;height:%dpx"></video>'
                       % ((medium.name, i * VIDEO_LEFT_STEP, VIDEO_TOP) + VIDEO_SIZE))
    files = [{"name": m.name, "video": bool(m.colour)} for m in MEDIA]
    script = MEDIA_SCRIPT % {"kinds": json.dumps(MEDIA_KINDS), "files": json.dumps(files)}
    return "".join(players) + "<script>%s</script>" % script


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
    if play == "media":
        return _media()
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


def _media_route(name):
    medium = BY_NAME.get(name)
    if medium is None:
        return None
    try:
        return 200, media_file(name), medium.content_type
    except (OSError, subprocess.SubprocessError) as e:
        return 500, str(e).encode("utf-8", "replace"), "text/plain; charset=utf-8"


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
    if name.startswith("media/"):
        return _media_route(name[len("media/"):])
    if name in ("playing", "media-report"):
        return 204, b"", None
    return None

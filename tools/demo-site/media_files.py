"""The demo site's music and video files, one of each kind games ship:
made on first use by the machine's ffmpeg (Debian's `ffmpeg`), never
stored. Each is a short steady tone at a frequency of its own, so that a
listener can tell which file it hears; the videos' frames are one colour of
their own, so that a look at the screen tells they are drawn.
"""

import functools
import os
import subprocess
import tempfile

# The files' length: long enough to be heard, short enough for a quick test.
SECONDS = 1.5
# A quarter of full scale, as the site's other tones.
TONE_LEVEL = 0.25


class Medium:
    def __init__(self, name, content_type, hz, colour, codecs):
        self.name = name
        self.content_type = content_type
        self.hz = hz
        self.colour = colour  # "rrggbb" of a video's frames, None for music
        self.codecs = codecs  # ffmpeg's output options


MEDIA = (
    Medium("tone.m4a", "audio/mp4", 500, None, ["-c:a", "aac", "-b:a", "96k", "-f", "ipod"]),
    Medium("tone.mp3", "audio/mpeg", 700, None, ["-c:a", "libmp3lame", "-b:a", "96k", "-f", "mp3"]),
    Medium("tone.ogg", "audio/ogg", 900, None, ["-c:a", "libvorbis", "-f", "ogg"]),
    Medium("clip.mp4", "video/mp4", 1100, "c02080",
           ["-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-b:a", "96k", "-movflags", "+faststart", "-f", "mp4"]),
    Medium("clip.webm", "video/webm", 1300, "e0c020",
           ["-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus", "-f", "webm"]),
)

BY_NAME = {m.name: m for m in MEDIA}


def _inputs(medium):
    rate = 48000 if medium.name.endswith(".webm") else 44100
    tone = "aevalsrc=%s*sin(2*PI*%d*t):s=%d:d=%s" % (TONE_LEVEL, medium.hz, rate, SECONDS)
    inputs = ["-f", "lavfi", "-i", tone]
    if medium.colour:
        frames = "color=c=0x%s:s=160x120:r=25:d=%s" % (medium.colour, SECONDS)
        inputs = ["-f", "lavfi", "-i", frames] + inputs
    return inputs


@functools.lru_cache(maxsize=None)
def media_file(name):
    """The bytes of the file `name` of MEDIA; None for another name.
    Raises OSError when ffmpeg is missing or fails."""
    medium = BY_NAME.get(name)
    if medium is None:
        return None
    # An mp4 is finished by seeking back to its start: a file, not a pipe.
    with tempfile.TemporaryDirectory(prefix="tk-media-") as folder:
        out = os.path.join(folder, name)
        command = (["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] +
                   _inputs(medium) + medium.codecs + ["-shortest", out])
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=120, check=False)
        if done.returncode != 0:
            raise OSError("ffmpeg could not make %s: %s" % (name, done.stderr.decode(errors="replace")))
        with open(out, "rb") as f:
            return f.read()

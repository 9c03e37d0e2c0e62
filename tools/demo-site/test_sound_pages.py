#!/usr/bin/env python3
"""Tests for the demo site's pages that play a tone (stdlib unittest).

Run: python3 tools/demo-site/test_sound_pages.py
"""

import http.client
import io
import math
import os
import sys
import unittest
import wave
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_server import anchors, free_ports_args, start_server, start_tags, stop_server  # noqa: E402

WAV_FRAMES = 10 * 16000
WAV_SIZE = 44 + 2 * WAV_FRAMES


class SoundPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc, urls = start_server(free_ports_args())
        cls.port = urlsplit(urls["portal"]).port

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.proc)

    def get(self, path, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            conn.request("GET", path, headers=headers or {})
            resp = conn.getresponse()
            return resp, resp.read()
        finally:
            conn.close()

    def page(self, path):
        resp, body = self.get(path)
        self.assertEqual(resp.status, 200, path)
        self.assertEqual(resp.getheader("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(resp.getheader("Cache-Control"), "no-store")
        return body.decode("utf-8")

    def test_a_game_page_plays_its_tone_the_way_asked_and_says_when_it_started(self):
        webaudio = self.page("/sound/game?server_id=9&play=webaudio&hz=523")
        self.assertIn("createOscillator()", webaudio)
        self.assertIn("tone.frequency.value = 523;", webaudio)
        self.assertIn('fetch("/sound/playing?page=game&server_id=9"', webaudio)
        audio = self.page("/sound/game?server_id=9&play=audio")
        audio_tags = [a for t, a in start_tags(audio) if t == "audio"]
        self.assertEqual(len(audio_tags), 1)
        self.assertEqual(audio_tags[0]["src"], "/sound/tone.wav?hz=440")
        self.assertIn("loop", audio_tags[0])
        self.assertIn('fetch("/sound/playing?page=game&server_id=9"', audio)
        silent = self.page("/sound/game?server_id=10")
        self.assertNotIn("<script", silent)
        self.assertNotIn("<audio", silent)
        resp, _body = self.get("/sound/playing?page=game&server_id=9")
        self.assertEqual(resp.status, 204)

    def test_the_list_names_a_playing_a_silent_and_a_new_window_server(self):
        body = self.page("/sound/list?game=audio")
        self.assertEqual(anchors(body), [
            ("/sound/game?server_id=9&play=audio", None),
            ("/sound/game?server_id=10", None),
            ("/sound/game?server_id=10", "_blank"),
        ])
        self.assertNotIn("<script", body)
        self.assertEqual(anchors(self.page("/sound/list"))[0][0],
                         "/sound/game?server_id=9&play=webaudio")
        playing = self.page("/sound/list?play=webaudio&hz=660")
        self.assertIn("tone.frequency.value = 660;", playing)
        self.assertIn('fetch("/sound/playing?page=list&server_id=0"', playing)

    def test_the_wav_is_ten_seconds_of_the_tone_at_a_quarter_of_full_scale(self):
        resp, body = self.get("/sound/tone.wav?hz=440")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Content-Type"), "audio/wav")
        self.assertEqual(resp.getheader("Accept-Ranges"), "bytes")
        self.assertEqual(len(body), WAV_SIZE)
        with wave.open(io.BytesIO(body)) as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()),
                             (1, 2, 16000, WAV_FRAMES))
            frames = w.readframes(WAV_FRAMES)
        samples = [int.from_bytes(frames[i:i + 2], "little", signed=True)
                   for i in range(0, len(frames), 2)]
        self.assertAlmostEqual(max(samples) / 32767, 0.25, places=2)
        rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32767
        self.assertAlmostEqual(rms, 0.25 / math.sqrt(2), places=2)
        # 440 cycles a second all around the loop, the last sample leading
        # into the first as into any other: played again and again, it has
        # no seam.
        rises = sum(1 for a, b in zip(samples, samples[1:] + samples[:1]) if a < 0 <= b)
        self.assertEqual(rises, 4400)
        steps = [abs(b - a) for a, b in zip(samples, samples[1:] + samples[:1])]
        self.assertLessEqual(steps[-1], max(steps[:-1]))

    def test_the_wav_is_served_in_parts_as_a_player_seeking_asks(self):
        cases = (
            ("bytes=0-43", 206, "bytes 0-43/%d" % WAV_SIZE, 44),
            ("bytes=44-", 206, "bytes 44-%d/%d" % (WAV_SIZE - 1, WAV_SIZE), WAV_SIZE - 44),
            ("bytes=100-999999", 206, "bytes 100-%d/%d" % (WAV_SIZE - 1, WAV_SIZE),
             WAV_SIZE - 100),
            ("bytes=%d-" % WAV_SIZE, 416, "bytes */%d" % WAV_SIZE, 0),
            ("bytes=9-3", 416, "bytes */%d" % WAV_SIZE, 0),
            # Kinds not served get the whole file.
            ("bytes=-10", 200, None, WAV_SIZE),
            ("bytes=0-1,5-6", 200, None, WAV_SIZE),
        )
        _resp, whole = self.get("/sound/tone.wav?hz=440")
        for header, status, content_range, length in cases:
            with self.subTest(header):
                resp, body = self.get("/sound/tone.wav?hz=440", {"Range": header})
                self.assertEqual(resp.status, status)
                self.assertEqual(resp.getheader("Content-Range"), content_range)
                self.assertEqual(len(body), length)
                if status == 206:
                    first = int(content_range.split()[1].split("-")[0])
                    self.assertEqual(body, whole[first:first + length])

    def test_the_media_page_plays_each_file_which_the_site_makes_in_its_format(self):
        body = self.page("/sound/game?server_id=9&play=media")
        self.assertEqual([a.get("id") for t, a in start_tags(body) if t in ("audio", "video")],
                         ["music", "clip.mp4", "clip.webm"])
        self.assertIn("decodeAudioData", body)
        # Each file begins as its format does.
        starts = {"tone.m4a": (4, b"ftyp"), "tone.mp3": (0, b"ID3"), "tone.ogg": (0, b"OggS"),
                  "clip.mp4": (4, b"ftyp"), "clip.webm": (0, b"\x1a\x45\xdf\xa3")}
        for name, (at, magic) in starts.items():
            with self.subTest(name):
                resp, data = self.get("/sound/media/" + name)
                self.assertEqual(resp.status, 200)
                self.assertEqual(data[at:at + len(magic)], magic)
                self.assertEqual(resp.getheader("Accept-Ranges"), "bytes")
        self.assertEqual(self.get("/sound/media/tone.wma")[0].status, 404)

    def test_bad_parameters_are_refused(self):
        for path in ("/sound/game", "/sound/game?server_id=0", "/sound/game?server_id=x",
                     "/sound/game?server_id=9&play=midi", "/sound/game?server_id=9&hz=99",
                     "/sound/game?server_id=9&hz=4001", "/sound/list?hz=1e3",
                     "/sound/list?game=flash", "/sound/tone.wav?hz=-440"):
            with self.subTest(path):
                resp, _body = self.get(path)
                self.assertEqual(resp.status, 400)
        self.assertEqual(self.get("/sound/other")[0].status, 404)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Tests for the art generator: python3 tools/gen-art/test_gen_art.py"""

import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_art  # noqa: E402


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def mask_rows(data):
    """'0'/'1' strings, top row first, leftmost pixel first ('0' = white)."""
    offset = struct.unpack_from('<I', data, 10)[0]
    w, h = struct.unpack_from('<ii', data, 18)
    stride = (w + 31) // 32 * 4
    rows = []
    for y in range(h):
        raw = data[offset + (h - 1 - y) * stride: offset + (h - y) * stride]
        rows.append(format(int.from_bytes(raw, 'big'), '0%db' % (8 * stride))[:w])
    return rows


def icon_pixels(data):
    """(width, height, [(b, g, r, a)] top-down, [and-bit] top-down) of a 32-bit icon."""
    w, h2, _, bpp = struct.unpack_from('<iiHH', data, 22 + 4)
    h = h2 // 2
    assert bpp == 32
    xor = data[22 + 40: 22 + 40 + w * h * 4]
    and_stride = (w + 31) // 32 * 4
    and_data = data[22 + 40 + w * h * 4:]
    px, bits = [], []
    for y in range(h):
        src = h - 1 - y
        px.extend(tuple(xor[(src * w + x) * 4: (src * w + x) * 4 + 4]) for x in range(w))
        row = int.from_bytes(and_data[src * and_stride:(src + 1) * and_stride], 'big')
        bits.extend(row >> (8 * and_stride - 1 - x) & 1 for x in range(w))
    return w, h, px, bits


class GeneratedArt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix='gen-art-')
        gen_art.generate(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_check_mode_accepts_fresh_output(self):
        self.assertEqual(gen_art.check(self.dir), [])

    def test_output_is_byte_identical_between_runs(self):
        other = tempfile.mkdtemp(prefix='gen-art-')
        try:
            names = gen_art.generate(other)
            self.assertEqual(sorted(os.listdir(other)), names)
            for name in names:
                self.assertEqual(read(os.path.join(other, name)), read(self.path(name)), name)
        finally:
            shutil.rmtree(other)

    def test_mask_has_exact_run_count_and_white_rectangles(self):
        rows = mask_rows(read(self.path('launcher_mask.bmp')))
        self.assertEqual(sum(len(re.findall('0+', r)) for r in rows), 2838)
        for x, y, w, h in ((557, 334, 590, 408), (1108, 254, 31, 29), (1143, 256, 44, 41)):
            for r in range(y, y + h):
                self.assertEqual(rows[r][x:x + w], '0' * w, (x, y, r))
        # the outline is not a plain rectangle: the corners are outside
        self.assertEqual(rows[0][0] + rows[0][-1] + rows[-1][0] + rows[-1][-1], '1111')

    def test_check_mode_rejects_a_damaged_mask(self):
        bad = tempfile.mkdtemp(prefix='gen-art-')
        try:
            for name in os.listdir(self.dir):
                shutil.copy(self.path(name), bad)
            data = bytearray(read(self.path('launcher_mask.bmp')))
            offset = struct.unpack_from('<I', data, 10)[0]
            stride = (1223 + 31) // 32 * 4
            row_from_bottom = 869 - 1 - 500          # a row through the portal
            data[offset + row_from_bottom * stride + 800 // 8] |= 0x80 >> (800 % 8)
            with open(os.path.join(bad, 'launcher_mask.bmp'), 'wb') as f:
                f.write(data)
            problems = gen_art.check(bad)
            self.assertTrue(any('2839 white runs' in p for p in problems), problems)
            self.assertTrue(any('(557, 334, 590, 408) not white' in p for p in problems), problems)
        finally:
            shutil.rmtree(bad)

    def test_skin_bitmap_layout(self):
        data = read(self.path('launcher_bg.bmp'))
        size, _, _, offset = struct.unpack_from('<IHHI', data, 2)
        bi = struct.unpack_from('<IiiHHIIiiII', data, 14)
        self.assertEqual(size, len(data))
        self.assertEqual(bi[:6], (40, 1223, 869, 1, 8, 0))
        self.assertEqual(bi[9], 128)
        self.assertEqual(offset, 14 + 40 + 128 * 4)
        self.assertEqual(len(data) - offset, 1224 * 869)
        # pixels outside the window are the darkest colour of the palette
        palette = [tuple(data[54 + 4 * i: 54 + 4 * i + 3]) for i in range(128)]
        rows = mask_rows(read(self.path('launcher_mask.bmp')))
        outside = {data[offset + (868 - y) * 1224 + x] for y in (0, 100, 868) for x in range(1223)
                   if rows[y][x] == '1'}
        self.assertTrue(outside)
        for idx in outside:
            self.assertLessEqual(sum(palette[idx]), 3 * 12)
        # inside uses the reds and golds, so many distinct indices
        inside = {data[offset + (868 - y) * 1224 + x] for y in range(0, 869, 7) for x in range(1223)
                  if rows[y][x] == '0'}
        self.assertGreater(len(inside), 60)

    def test_band_rows(self):
        data = read(self.path('game_band.bmp'))
        self.assertEqual(struct.unpack_from('<iiHH', data, 18), (5, 27, 1, 24))
        offset = struct.unpack_from('<I', data, 10)[0]
        for y in range(27):
            raw = data[offset + (26 - y) * 16: offset + (26 - y) * 16 + 15]
            colours = {(raw[3 * x + 2], raw[3 * x + 1], raw[3 * x]) for x in range(5)}
            self.assertEqual(colours, {gen_art.band_row_colour(y)}, y)

    def test_icon_files(self):
        for name, (w, h, bpp) in gen_art.ICON_SIZES.items():
            data = read(self.path(name))
            self.assertEqual(struct.unpack_from('<HHH', data, 0), (0, 1, 1), name)
            bw, bh, _, _, planes, bits, nbytes, off = struct.unpack_from('<BBBBHHII', data, 6)
            self.assertEqual((bw, bh, planes, bits, off, off + nbytes), (w, h, 1, bpp, 22, len(data)), name)
            self.assertEqual(struct.unpack_from('<iiHHI', data, 26), (w, 2 * h, 1, bpp, 0), name)
            if bpp == 32:
                _, _, px, and_bits = icon_pixels(data)
                self.assertEqual(and_bits, [1 if p[3] == 0 else 0 for p in px], name)
        # the logo is 24-bit and fully opaque
        data = read(self.path('logo.ico'))
        self.assertEqual(len(data), 22 + 40 + 536 * 27 + 24 * 27)
        self.assertEqual(set(data[22 + 40 + 536 * 27:]), {0})

    def test_caption_buttons_are_round_and_transparent_outside(self):
        for name in ('launcher_min.ico', 'launcher_close.ico'):
            w, h, px, _ = icon_pixels(read(self.path(name)))
            corners = [px[0], px[w - 1], px[(h - 1) * w], px[h * w - 1]]
            self.assertEqual([p[3] for p in corners], [0, 0, 0, 0], name)
            self.assertEqual(px[(h // 2) * w + w // 2][3], 255, name)

    def test_hot_faces_are_brighter(self):
        names = [n for n in gen_art.ICON_SIZES if n.endswith('_hot.ico')]
        self.assertEqual(len(names), 10)

        def brightness(name):
            _, _, px, _ = icon_pixels(read(self.path(name)))
            return sum((p[0] + p[1] + p[2]) * p[3] for p in px) / len(px)
        for hot in names:
            normal = hot.replace('_hot', '')
            self.assertGreater(brightness(hot), 1.3 * brightness(normal), hot)

    def test_cursor(self):
        data = read(self.path('hand.cur'))
        self.assertEqual(struct.unpack_from('<HHH', data, 0), (0, 2, 1))
        bw, bh, _, _, hx, hy, nbytes, off = struct.unpack_from('<BBBBHHII', data, 6)
        self.assertEqual((bw, bh, hx, hy, off + nbytes), (32, 32, 6, 0, len(data)))
        self.assertEqual(struct.unpack_from('<iiHH', data, 26), (32, 64, 1, 1))
        body = data[22 + 40 + 8:]
        xor, mask = body[:128], body[128:]

        def bit(plane, x, y):
            return plane[(31 - y) * 4 + x // 8] >> (7 - x % 8) & 1
        self.assertEqual((bit(xor, 6, 0), bit(mask, 6, 0)), (0, 0))   # black tip at the hot spot
        self.assertEqual((bit(xor, 6, 3), bit(mask, 6, 3)), (1, 0))   # white inside the finger
        self.assertEqual((bit(xor, 0, 0), bit(mask, 0, 0)), (0, 1))   # clear elsewhere
        self.assertEqual((bit(xor, 31, 31), bit(mask, 31, 31)), (0, 1))


class BandFormula(unittest.TestCase):
    def test_matches_round_of_exact_fraction(self):
        for row in range(2, 27):
            want = tuple(round(Fraction(s) + Fraction((e - s) * (row - 2), 24))
                         for s, e in zip((0x63, 0x0F, 0x1A), (0x34, 0x04, 0x03)))
            self.assertEqual(gen_art.band_row_colour(row), want, row)

    def test_fixed_rows_and_ends(self):
        self.assertEqual(gen_art.band_row_colour(0), (0x33, 0x03, 0x00))
        self.assertEqual(gen_art.band_row_colour(1), (0x8A, 0x17, 0x25))
        self.assertEqual(gen_art.band_row_colour(2), (0x63, 0x0F, 0x1A))
        self.assertEqual(gen_art.band_row_colour(26), (0x34, 0x04, 0x03))
        # row 14 is the midpoint: 0x0F..0x04 gives 9.5, which rounds to even
        self.assertEqual(gen_art.band_row_colour(14)[1], 10)
        self.assertRaises(ValueError, gen_art.band_row_colour, 27)


class CommandLine(unittest.TestCase):
    def test_usage_and_check_exit_codes(self):
        empty = tempfile.mkdtemp(prefix='gen-art-')
        try:
            self.assertEqual(gen_art.main(['gen_art.py']), 2)
            self.assertEqual(gen_art.main(['gen_art.py', '--check', empty]), 1)
        finally:
            shutil.rmtree(empty)


if __name__ == '__main__':
    unittest.main()

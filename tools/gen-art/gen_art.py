#!/usr/bin/env python3
"""Draws every picture the launcher's resource script pulls in.

    python3 tools/gen-art/gen_art.py OUTDIR          write the art into OUTDIR
    python3 tools/gen-art/gen_art.py --check OUTDIR  re-read OUTDIR and verify it

Everything is procedural and uses only the standard library, so the build
needs nothing beyond the distribution's python3 and the output is the same
bytes on every run (there is no randomness at all).

Two painting models are used:
  * the 128-colour skin is painted directly in palette indices, with masks
    kept as one Python int per row (bit x = pixel x).  Shapes become runs,
    runs become bytearray slice assignments, and erosion/shift of whole
    masks are a handful of big-int operations per row, which keeps a
    1223x869 picture well under a second;
  * the small true-colour icons are drawn with signed-distance shapes and
    analytic coverage, which gives clean anti-aliased edges at 18-48 px.
"""

import math
import os
import re
import struct
import sys
from fractions import Fraction

# ---------------------------------------------------------------------------
# Geometry the C++ side depends on.  The window code places the browser and
# the two caption buttons at these spots, so the skin and its mask are built
# around them and the generator refuses to write art that would clip them.
# ---------------------------------------------------------------------------
SKIN_W, SKIN_H = 1223, 869
PORTAL = (557, 334, 590, 408)         # x, y, w, h of the embedded page
MIN_BUTTON = (1108, 254, 31, 29)
CLOSE_BUTTON = (1143, 256, 44, 41)
WHITE_RECTS = (PORTAL, MIN_BUTTON, CLOSE_BUTTON)

# White runs (maximal horizontal spans of window pixels, summed over all
# rows) the window mask must have.  The outline is tuned to this number with
# the slit lengths in SLITS, and the generator fails rather than write a mask
# that has drifted from it after a drawing change.
MASK_RUNS = 2838
SKIN_COLOURS = 128

BAND_W, BAND_H = 5, 27
BAND_TOP = (0x33, 0x03, 0x00)
BAND_HIGHLIGHT = (0x8A, 0x17, 0x25)
BAND_START = (0x63, 0x0F, 0x1A)       # row 2
BAND_END = (0x34, 0x04, 0x03)         # row 26
BAND_STEPS = 24                       # rows 2..26 span 24 steps


def band_row_colour(row):
    """RGB of one row of the caption band (row 0 is the top row).

    Rows 2..26 fade evenly from BAND_START to BAND_END:
        channel = round(start + (end - start) * (row - 2) / 24)
    with Python's round() (ties to even) applied to the exact rational
    value.  To stay exact the value is kept as num / 24 with
        num = start * 24 + (end - start) * (row - 2)
    and rounded with integer arithmetic.
    """
    if row == 0:
        return BAND_TOP
    if row == 1:
        return BAND_HIGHLIGHT
    if not 2 <= row < BAND_H:
        raise ValueError("band row out of range: %r" % (row,))
    t = row - 2
    out = []
    for start, end in zip(BAND_START, BAND_END):
        num = start * BAND_STEPS + (end - start) * t
        q, r = divmod(num, BAND_STEPS)      # 0 <= r < 24, so num/24 = q + r/24
        if 2 * r > BAND_STEPS or (2 * r == BAND_STEPS and q % 2 == 1):
            q += 1
        out.append(q)
    return tuple(out)


# ---------------------------------------------------------------------------
# Pixel fonts.  '#' is ink.  Glyph widths are taken from the inked columns so
# the words are proportionally spaced.
# ---------------------------------------------------------------------------
FONT_5X7 = {
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    'a': [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'l': ["##...", ".#...", ".#...", ".#...", ".#...", ".#...", "###.."],
    'm': [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    'n': [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    'o': [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    'r': [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    'v': [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
}

FONT_7X9 = {
    'T': ["#######", "#..#..#", "...#...", "...#...", "...#...",
          "...#...", "...#...", "...#...", "..###.."],
    'K': ["###.###", ".#...#.", ".#..#..", ".#.#...", ".##....",
          ".#.#...", ".#..#..", ".#...#.", "###.###"],
    'a': [".......", ".......", ".......", ".####..", ".....#.",
          ".#####.", "#....#.", "#...##.", ".###.##"],
    'e': [".......", ".......", ".......", "..###..", ".#...#.",
          "#######", "#......", ".#...#.", "..###.."],
    'l': [".##....", "..#....", "..#....", "..#....", "..#....",
          "..#....", "..#....", "..#....", ".###..."],
    'm': [".......", ".......", ".......", "#.#.##.", "##.#..#",
          "#..#..#", "#..#..#", "#..#..#", "#..#..#"],
    'n': [".......", ".......", ".......", "#.###..", "##...#.",
          "#....#.", "#....#.", "#....#.", "#....#."],
    'o': [".......", ".......", ".......", "..###..", ".#...#.",
          "#.....#", "#.....#", ".#...#.", "..###.."],
    'r': [".......", ".......", ".......", "#.###..", "##...#.",
          "#......", "#......", "#......", "#......"],
    'v': [".......", ".......", ".......", "##...##", ".#...#.",
          ".#...#.", "..#.#..", "..#.#..", "...#..."],
}

WORDMARK = "TavemoKelvarn"


def _scale2x(grid):
    """Doubles a boolean grid, rounding off staircase diagonals so large
    pixel-font text reads as smooth strokes rather than blocks."""
    h, w = len(grid), len(grid[0])

    def at(x, y):
        return grid[y][x] if 0 <= x < w and 0 <= y < h else False

    out = [[False] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p, a, b, c, d = at(x, y), at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            out[2 * y][2 * x] = a if (c == a and c != d and a != b) else p
            out[2 * y][2 * x + 1] = b if (a == b and a != c and b != d) else p
            out[2 * y + 1][2 * x] = c if (d == c and d != b and c != a) else p
            out[2 * y + 1][2 * x + 1] = d if (b == d and b != a and d != c) else p
    return out


def text_bitmap(text, font, scale=1, spacing=1, smooth=0):
    """Returns (width, height, rows) with rows as ints, bit x = pixel x.

    The glyphs are scaled by `scale` and then doubled `smooth` times with
    diagonal smoothing, so the final size factor is scale * 2**smooth."""
    glyph_rows = len(next(iter(font.values())))
    cols = []                          # one list per font column
    for i, ch in enumerate(text):
        glyph = font[ch]
        inked = [c for c in range(len(glyph[0])) if any(r[c] == '#' for r in glyph)]
        for c in range(min(inked), max(inked) + 1):
            cols.append([glyph[r][c] == '#' for r in range(glyph_rows)])
        if i != len(text) - 1:
            cols.extend([[False] * glyph_rows] * spacing)
    grid = [[col[r] for col in cols for _ in range(scale)]
            for r in range(glyph_rows) for _ in range(scale)]
    for _ in range(smooth):
        grid = _scale2x(grid)
    rows = [sum(1 << x for x, ink in enumerate(row) if ink) for row in grid]
    return len(grid[0]), len(grid), rows


# ---------------------------------------------------------------------------
# File writers.
# ---------------------------------------------------------------------------
def _stride(width, bpp):
    return (width * bpp + 31) // 32 * 4


def _info_header(width, height, bpp, image_size, colours_used):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bpp, 0,
                       image_size, 2835, 2835, colours_used, 0)


def _bmp_file(info, palette, pixels):
    offset = 14 + len(info) + len(palette)
    return (b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset)
            + info + palette + pixels)


def _palette_bytes(colours):
    return b''.join(bytes((b, g, r, 0)) for r, g, b in colours)


def bmp8(rows, width, palette):
    """Bottom-up 8-bit BI_RGB bitmap from top-down rows of palette indices."""
    pad = bytes(_stride(width, 8) - width)
    pixels = b''.join(bytes(row) + pad for row in reversed(rows))
    info = _info_header(width, len(rows), 8, len(pixels), len(palette))
    return _bmp_file(info, _palette_bytes(palette), pixels)


def bmp24(rows_rgb, width):
    pad = bytes(_stride(width, 24) - width * 3)
    pixels = b''.join(b''.join(bytes((b, g, r)) for r, g, b in row) + pad
                      for row in reversed(rows_rgb))
    return _bmp_file(_info_header(width, len(rows_rgb), 24, len(pixels), 0), b'', pixels)


# Bit x of a mask int is pixel x, but 1-bit bitmaps keep the leftmost pixel
# in the most significant bit, so bytes are bit-reversed on the way out.
_REVERSE_BITS = bytes(int('{:08b}'.format(i)[::-1], 2) for i in range(256))


def _bits_row(bits, width):
    data = bits.to_bytes((width + 7) // 8, 'little').translate(_REVERSE_BITS)
    return data + bytes(_stride(width, 1) - len(data))


def bmp_mask(mask, width):
    """1-bit window mask: palette 0 = white (window), 1 = black (outside)."""
    full = (1 << width) - 1
    pixels = b''.join(_bits_row(~bits & full, width) for bits in reversed(mask))
    info = _info_header(width, len(mask), 1, len(pixels), 2)
    return _bmp_file(info, _palette_bytes([(255, 255, 255), (0, 0, 0)]), pixels)


def _icon_container(kind, width, height, entry_colours, field1, field2, image):
    # field1/field2 are planes/bit count for icons and the hot spot for cursors.
    header = struct.pack('<HHH', 0, kind, 1)
    entry = struct.pack('<BBBBHHII', width & 0xFF, height & 0xFF, entry_colours, 0,
                        field1, field2, len(image), 6 + 16)
    return header + entry + image


def ico_file(width, height, rgba, bpp=32):
    """Single-image icon from top-down rows of (r, g, b, a) tuples.

    bpp 32 keeps the alpha; bpp 24 drops it and the icon is fully opaque.
    The AND mask marks fully transparent pixels, which is what shells that
    ignore alpha fall back on.
    """
    xor_pad = bytes(_stride(width, bpp) - width * bpp // 8)
    xor = bytearray()
    and_bits = []
    for row in reversed(rgba):
        if bpp == 32:
            xor += b''.join(bytes((b, g, r, a)) for r, g, b, a in row)
        else:
            xor += b''.join(bytes((b, g, r)) for r, g, b, a in row)
        xor += xor_pad
        and_bits.append(sum(1 << x for x, px in enumerate(row) if px[3] == 0))
    and_data = b''.join(_bits_row(bits, width) for bits in and_bits)
    body = bytes(xor) + and_data
    image = _info_header(width, height * 2, bpp, len(body), 0) + body
    return _icon_container(1, width, height, 0, 1, bpp, image)


def cur_file(art, hotspot):
    """Monochrome cursor from ASCII art: 'X' black, 'o' white, else clear."""
    height, width = len(art), len(art[0])
    xor_rows, and_rows = [], []
    for line in reversed(art):
        xor_rows.append(_bits_row(sum(1 << x for x, c in enumerate(line) if c == 'o'), width))
        and_rows.append(_bits_row(sum(1 << x for x, c in enumerate(line) if c not in 'Xo'), width))
    body = b''.join(xor_rows) + b''.join(and_rows)
    image = (_info_header(width, height * 2, 1, len(body), 2)
             + _palette_bytes([(0, 0, 0), (255, 255, 255)]) + body)
    return _icon_container(2, width, height, 2, hotspot[0], hotspot[1], image)


# ---------------------------------------------------------------------------
# Skin palette: a few ramps, painted by index so no quantiser is needed.
# ---------------------------------------------------------------------------
def _ramp(keys, count):
    """Interpolates [(position, rgb), ...] with positions 0..count-1."""
    out = []
    for i in range(count):
        for (p0, c0), (p1, c1) in zip(keys, keys[1:]):
            if p0 <= i <= p1:
                t = (i - p0) / (p1 - p0)
                out.append(tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1)))
                break
    return out


RED_N, GOLD_N, STEEL_N, DARK_N = 48, 44, 16, 16
RED = 0
GOLD = RED + RED_N
STEEL = GOLD + GOLD_N
DARK = STEEL + STEEL_N
EXTRA = DARK + DARK_N
BLACK, WHITE, RUBY, RUBY_LIGHT = EXTRA, EXTRA + 1, EXTRA + 2, EXTRA + 3


def skin_palette():
    reds = _ramp([(0, (0x10, 0x02, 0x03)), (12, (0x30, 0x05, 0x06)), (24, (0x5a, 0x0d, 0x15)),
                  (36, (0x8a, 0x17, 0x25)), (47, (0xc8, 0x3c, 0x3c))], RED_N)
    golds = _ramp([(0, (0x22, 0x10, 0x04)), (10, (0x62, 0x38, 0x0a)), (22, (0xae, 0x76, 0x1c)),
                   (33, (0xe6, 0xba, 0x4a)), (39, (0xff, 0xe4, 0x8e)), (43, (0xff, 0xf8, 0xdc))], GOLD_N)
    steels = _ramp([(0, (0x1a, 0x1c, 0x22)), (8, (0x7c, 0x82, 0x8c)), (15, (0xf2, 0xf4, 0xf8))], STEEL_N)
    darks = _ramp([(0, (0x05, 0x01, 0x01)), (15, (0x36, 0x1c, 0x14))], DARK_N)
    extra = [(0, 0, 0), (255, 255, 255), (0xd0, 0x10, 0x20), (0xff, 0x8c, 0x80)]
    pal = reds + golds + steels + darks + extra
    assert len(pal) == SKIN_COLOURS
    return pal


def red(level):
    return RED + max(0, min(RED_N - 1, int(level)))


def gold(level):
    return GOLD + max(0, min(GOLD_N - 1, int(level)))


# ---------------------------------------------------------------------------
# Row-int masks for the skin.
# ---------------------------------------------------------------------------
W, H = SKIN_W, SKIN_H
FULL = (1 << W) - 1


def m_empty():
    return [0] * H


def span_bits(x0, x1):
    x0, x1 = max(0, x0), min(W, x1)
    return ((1 << (x1 - x0)) - 1) << x0 if x1 > x0 else 0


def m_rect(x0, y0, x1, y1):
    m = m_empty()
    bits = span_bits(x0, x1)
    for y in range(max(0, y0), min(H, y1)):
        m[y] = bits
    return m


def m_poly(points):
    """Even-odd scanline fill, sampling pixel centres."""
    m = m_empty()
    ys = [p[1] for p in points]
    edges = list(zip(points, points[1:] + points[:1]))
    for y in range(max(0, int(min(ys))), min(H, int(math.ceil(max(ys))) + 1)):
        yc = y + 0.5
        xs = sorted(x0 + (yc - y0) * (x1 - x0) / (y1 - y0)
                    for (x0, y0), (x1, y1) in edges
                    if (y0 <= yc < y1) or (y1 <= yc < y0))
        bits = 0
        for xa, xb in zip(xs[0::2], xs[1::2]):
            bits |= span_bits(math.ceil(xa - 0.5), math.ceil(xb - 0.5))
        m[y] = bits
    return m


def m_ellipse(cx, cy, rx, ry):
    m = m_empty()
    for y in range(max(0, int(cy - ry)), min(H, int(cy + ry) + 2)):
        t = (y + 0.5 - cy) / ry
        if abs(t) < 1:
            half = rx * math.sqrt(1 - t * t)
            m[y] = span_bits(math.ceil(cx - half - 0.5), math.ceil(cx + half - 0.5))
    return m


def m_or(*masks):
    out = list(masks[0])
    for m in masks[1:]:
        out = [a | b for a, b in zip(out, m)]
    return out


def m_and(a, b):
    return [x & y for x, y in zip(a, b)]


def m_sub(a, b):
    return [x & ~y for x, y in zip(a, b)]


def m_shift(m, dx, dy):
    out = m_empty()
    for y in range(max(0, dy), min(H, H + dy)):
        v = m[y - dy]
        out[y] = (v << dx) & FULL if dx >= 0 else v >> -dx
    return out


def m_erode(m, square):
    """One step of erosion; alternating square and cross steps approximates
    a round (octagonal) distance, so bevels keep an even width on chamfers."""
    h = [v & (v << 1) & (v >> 1) for v in m]
    src = h if square else m
    out = m_empty()
    for y in range(1, H - 1):
        out[y] = h[y] & src[y - 1] & src[y + 1]
    return out


def m_dilate(m, steps):
    for _ in range(steps):
        h = [v | (v << 1) & FULL | (v >> 1) for v in m]
        m = [h[y] | (h[y - 1] if y else 0) | (h[y + 1] if y + 1 < H else 0) for y in range(H)]
    return m


def runs(bits):
    """Yields (x0, x1) for each run of set bits."""
    x = 0
    while bits:
        skip = (bits & -bits).bit_length() - 1
        bits >>= skip
        x += skip
        n = (~bits & (bits + 1)).bit_length() - 1
        yield x, x + n
        bits >>= n
        x += n


def run_count(bits):
    return bin(bits & ~(bits << 1)).count('1')


def m_place(rows, x, y):
    """Puts a small bitmap (rows of ints) into a full-size mask at x, y."""
    m = m_empty()
    for i, bits in enumerate(rows):
        if 0 <= y + i < H:
            m[y + i] = (bits << x) & FULL
    return m


# ---------------------------------------------------------------------------
# Painting into the index canvas.
# ---------------------------------------------------------------------------
BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
_DITHER = [[bytes(1 if BAYER4[y][x & 3] < t else 0 for x in range(W)) for t in range(17)]
           for y in range(4)]
_PAIR_TABLES = {}


def dither_row(y, base, level, lo=0, hi=None):
    """A full-width row between ramp entries base+floor(level) and the next,
    ordered-dithered so long gradients show no bands."""
    if hi is not None:
        level = min(level, hi)
    level = max(level, lo)
    whole = int(level)
    t = int((level - whole) * 16 + 0.5)
    idx = base + whole
    table = _PAIR_TABLES.get(idx)
    if table is None:
        table = bytearray(range(256))
        table[0], table[1] = idx, min(idx + 1, SKIN_COLOURS - 1)
        table = _PAIR_TABLES[idx] = bytes(table)
    return _DITHER[y & 3][t].translate(table)


def paint(canvas, mask, colour):
    """colour: a palette index, or f(y) giving an index or a full-width row."""
    for y, bits in enumerate(mask):
        if not bits:
            continue
        c = colour(y) if callable(colour) else colour
        row = canvas[y]
        if isinstance(c, int):
            for x0, x1 in runs(bits):
                row[x0:x1] = bytes((c,)) * (x1 - x0)
        else:
            for x0, x1 in runs(bits):
                row[x0:x1] = c[x0:x1]


def bevel(canvas, mask, rings):
    """Paints the outer rings of a shape as a raised edge lit from the top
    left.  rings: [(lit, flat, shaded), ...] from the outside in.  Returns
    what is left inside the rings."""
    cur = mask
    for k, (lit, flat, shaded) in enumerate(rings):
        inner = m_erode(cur, square=k % 2 == 1)
        ring = m_sub(cur, inner)
        up_left_out = m_sub(ring, m_shift(cur, 1, 1))
        down_right_out = m_sub(ring, m_shift(cur, -1, -1))
        both = m_and(up_left_out, down_right_out)
        lit_m = m_sub(up_left_out, both)
        shaded_m = m_sub(down_right_out, both)
        paint(canvas, ring, flat)
        paint(canvas, lit_m, lit)
        paint(canvas, shaded_m, shaded)
        cur = inner
    return cur


def emboss(canvas, mask, lit, shaded):
    """One-pixel highlight on top/left edges and shade on bottom/right."""
    paint(canvas, m_sub(mask, m_shift(mask, 1, 1)), lit)
    paint(canvas, m_sub(mask, m_shift(mask, -1, -1)), shaded)


def vertical_fill(canvas, mask, base, top_level, bottom_level, y0, y1, hi):
    def colour(y):
        t = (y - y0) / max(1, y1 - y0)
        return dither_row(y, base, top_level + (bottom_level - top_level) * t, hi=hi)
    paint(canvas, mask, colour)


# ---------------------------------------------------------------------------
# The skin outline.
# ---------------------------------------------------------------------------
TOWER = (18, 522)                  # x range of the left artwork tower
TOWER_TOP = 52                     # solid wall starts here, merlons above
TOWER_MERLON_TOP = 30
BODY = (18, 1206)                  # x range of the main panel
BODY_TOP = 232
BODY_MERLON_TOP = 214
BOTTOM = 850
LEFT_PILLAR = (2, 13, 84, 836)     # x0, x1, y0, y1
RIGHT_PILLAR = (1211, 1222, 236, 836)
BRIDGES = (150, 300, 450, 600, 750)   # y of the rungs tying pillars to the panel
BRIDGE_H = 12
CREST_CX = 270
# Cross-shaped arrow slits through the tower wall.  Each row a slit crosses
# splits that row's span in two, so the slit length is the knob that brings
# the run count to MASK_RUNS: the outline alone (850 rows, the merlon teeth
# and the gaps beside the pillars) gives 2576 runs, and the slits add
# 68 + 68 + 63 + 63 = 262.
SLITS = ((62, 112, 68), (474, 112, 68), (62, 300, 63), (474, 300, 63))  # x, y, length


def merlons(x0, x1, y0, y1, count, gap):
    m = m_empty()
    width = (x1 - x0 - gap * (count - 1)) / count
    for i in range(count):
        a = x0 + round(i * (width + gap))
        m = m_or(m, m_rect(a, y0, a + round(width), y1))
    return m


def slit_mask(x, y, length):
    """A cross slit: 4 px wide, with a short arm a third of the way down."""
    arm = y + length // 3
    return m_or(m_rect(x, y, x + 4, y + length), m_rect(x - 8, arm, x + 12, arm + 4))


def skin_shapes():
    """Builds the window mask: True bits are part of the window."""
    tx0, tx1 = TOWER
    bx0, bx1 = BODY
    c = 16                                               # corner chamfer
    body = m_poly([(bx0, BODY_TOP), (bx1, BODY_TOP), (bx1, BOTTOM - c),
                   (bx1 - c, BOTTOM), (bx0 + c, BOTTOM), (bx0, BOTTOM - c)])
    body_merlons = merlons(tx1 - 10, bx1, BODY_MERLON_TOP, BODY_TOP + 1, 16, 14)
    tower = m_poly([(tx0, TOWER_TOP + c), (tx0 + c, TOWER_TOP), (tx1 - c, TOWER_TOP),
                    (tx1, TOWER_TOP + c), (tx1, BODY_TOP + 1), (tx0, BODY_TOP + 1)])
    tower_merlons = merlons(tx0 + 6, tx1 - 6, TOWER_MERLON_TOP, TOWER_TOP + 1, 11, 16)
    # A pointed gable with a ball finial crowns the tower above the emblem.
    crest = m_or(m_poly([(CREST_CX - 70, TOWER_TOP), (CREST_CX - 70, 34), (CREST_CX, 10),
                         (CREST_CX + 70, 34), (CREST_CX + 70, TOWER_TOP)]),
                 m_ellipse(CREST_CX, 11, 11, 11))
    pillars = m_empty()
    for x0, x1, y0, y1 in (LEFT_PILLAR, RIGHT_PILLAR):
        cx = (x0 + x1) / 2
        pillars = m_or(pillars, m_rect(x0, y0, x1, y1),
                       m_ellipse(cx, y0, 7.5, 9), m_ellipse(cx, y1, 7.5, 9))
    bridges = m_empty()
    for y in BRIDGES:
        bridges = m_or(bridges, m_rect(LEFT_PILLAR[0], y, bx0 + 4, y + BRIDGE_H))
        if y > RIGHT_PILLAR[2] + 20:
            bridges = m_or(bridges, m_rect(bx1 - 4, y, RIGHT_PILLAR[1], y + BRIDGE_H))
    slits = m_empty()
    for x, y, length in SLITS:
        slits = m_or(slits, slit_mask(x, y, length))
    window = m_or(body, body_merlons, tower, tower_merlons, crest, pillars, bridges)
    return m_sub(window, slits)


def mask_runs(mask):
    return sum(run_count(bits) for bits in mask)


def rect_is_white(mask, rect):
    x, y, w, h = rect
    bits = span_bits(x, x + w)
    return all(mask[r] & bits == bits for r in range(y, y + h))


# ---------------------------------------------------------------------------
# The skin picture.
# ---------------------------------------------------------------------------
FRAME_RINGS = [  # (lit, flat, shaded) for a raised gold moulding
    (gold(4), gold(3), gold(2)),
    (gold(40), gold(30), gold(14)),
    (gold(36), gold(27), gold(12)),
    (gold(31), gold(23), gold(10)),
    (gold(24), gold(18), gold(8)),
    (gold(14), gold(10), gold(5)),
    (DARK + 1, DARK + 1, DARK + 1),
]
THIN_RINGS = [
    (gold(3), gold(3), gold(3)),
    (gold(38), gold(26), gold(12)),
    (gold(20), gold(16), gold(8)),
    (DARK + 2, DARK + 2, DARK + 2),
]
PANEL_RINGS = [  # a gold moulding that steps down into a recessed panel
    (gold(3), gold(3), gold(3)),
    (gold(40), gold(30), gold(12)),
    (gold(32), gold(24), gold(9)),
    (gold(18), gold(14), gold(6)),
    (gold(3), gold(3), gold(3)),
    (DARK + 0, DARK + 1, red(22)),   # the recess: its far (lower right) lip catches light
    (DARK + 2, DARK + 3, red(16)),
]


def paint_background(canvas, window):
    # Panel: dark red, slightly lighter towards the top, with a faint
    # diagonal lattice that keeps large areas from looking flat.
    vertical_fill(canvas, window, RED, 20, 11, 0, H, hi=RED_N - 2)
    lattice = m_empty()
    for y in range(H):
        bits = 0
        for x in range((-y) % 28, W, 28):
            bits |= 1 << x
        for x in range(y % 28, W, 28):
            bits |= 1 << x
        lattice[y] = bits
    paint(canvas, m_and(lattice, window), lambda y: red(19 - 8 * y / H))


def paint_glow(canvas, region, cx, cy, radius, gain):
    """Brightens the red behind the emblem, falling off smoothly."""
    for y, bits in enumerate(region):
        if not bits:
            continue
        dy = (y + 0.5 - cy) / radius
        row = canvas[y]
        brow = BAYER4[y & 3]
        for x0, x1 in runs(bits):
            out = bytearray(row[x0:x1])
            for i in range(x1 - x0):
                x = x0 + i
                dx = (x + 0.5 - cx) / radius
                f = 1.0 - (dx * dx + dy * dy)
                if f > 0 and out[i] < GOLD:
                    lvl = out[i] + gain * f * f + brow[x & 3] / 16.0
                    out[i] = red(min(lvl, RED_N - 3))
            row[x0:x1] = out


def shield_outline(cx, top, half_w, shoulder, point):
    pts = [(cx - half_w, top + 10), (cx - half_w + 14, top), (cx - 20, top),
           (cx, top + 10), (cx + 20, top), (cx + half_w - 14, top), (cx + half_w, top + 10),
           (cx + half_w, shoulder)]
    # quadratic curve from the right shoulder to the point, then mirrored
    curve = []
    for i in range(1, 25):
        t = i / 24
        x = (1 - t) ** 2 * (cx + half_w) + 2 * t * (1 - t) * (cx + half_w) + t * t * cx
        y = (1 - t) ** 2 * shoulder + 2 * t * (1 - t) * (point - 40) + t * t * point
        curve.append((x, y))
    pts += curve
    pts += [(2 * cx - x, y) for x, y in reversed(curve[:-1])]
    pts.append((cx - half_w, shoulder))
    return pts


def sword(canvas, hilt, tip, width):
    """A sword lying on the line hilt->tip: two-tone blade, gold guard,
    dark grip and round pommel."""
    (hx, hy), (tx, ty) = hilt, tip
    length = math.hypot(tx - hx, ty - hy)
    ux, uy = (tx - hx) / length, (ty - hy) / length     # along the blade
    vx, vy = -uy, ux                                    # across it

    def at(u, v):
        return (hx + ux * u + vx * v, hy + uy * u + vy * v)

    hw = width / 2
    blade0 = 62
    tip_len = 40
    left = m_poly([at(blade0, 0), at(blade0, -hw), at(length - tip_len, -hw), at(length, 0)])
    right = m_poly([at(blade0, 0), at(blade0, hw), at(length - tip_len, hw), at(length, 0)])
    whole = m_or(left, right)
    paint(canvas, m_dilate(whole, 1), STEEL + 1)
    paint(canvas, left, STEEL + 13)
    paint(canvas, right, STEEL + 7)
    fuller = m_poly([at(blade0 + 10, -1.5), at(length - tip_len - 10, -1.5),
                     at(length - tip_len - 10, 1.5), at(blade0 + 10, 1.5)])
    paint(canvas, fuller, STEEL + 4)
    grip = m_poly([at(14, -5), at(blade0 - 10, -5), at(blade0 - 10, 5), at(14, 5)])
    paint(canvas, m_dilate(grip, 1), DARK + 0)
    paint(canvas, grip, DARK + 9)
    for u in range(20, blade0 - 10, 6):                 # leather wrap
        paint(canvas, m_poly([at(u, -5), at(u + 2, -5), at(u + 2, 5), at(u, 5)]), DARK + 3)
    guard = m_poly([at(blade0 - 10, -hw - 22), at(blade0 - 2, -hw - 26), at(blade0 + 2, -hw - 20),
                    at(blade0 + 2, hw + 20), at(blade0 - 2, hw + 26), at(blade0 - 10, hw + 22)])
    paint(canvas, m_dilate(guard, 1), gold(2))
    inner = bevel(canvas, guard, [(gold(40), gold(30), gold(12))])
    paint(canvas, inner, gold(24))
    px, py = at(8, 0)
    pommel = m_ellipse(px, py, 10, 10)
    paint(canvas, m_dilate(pommel, 1), gold(2))
    inner = bevel(canvas, pommel, [(gold(41), gold(30), gold(12))])
    paint(canvas, inner, gold(24))
    paint(canvas, m_ellipse(px, py, 4, 4), RUBY)


def star(cx, cy, r_out, r_in, points):
    pts = []
    for i in range(points * 2):
        a = math.pi * i / points - math.pi / 2
        r = r_out if i % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def paint_emblem(canvas):
    cx = CREST_CX
    # Swords first so the shield covers their crossing.
    sword(canvas, (cx - 150, 438), (cx + 168, 86), 22)
    sword(canvas, (cx + 150, 438), (cx - 168, 86), 22)
    outline = shield_outline(cx, 122, 118, 270, 452)
    shield = m_poly(outline)
    paint(canvas, m_shift(m_dilate(shield, 3), 5, 7), DARK + 0)   # drop shadow
    paint(canvas, m_dilate(shield, 1), gold(1))
    inner = bevel(canvas, shield, [
        (gold(41), gold(32), gold(16)), (gold(38), gold(29), gold(13)),
        (gold(34), gold(26), gold(11)), (gold(30), gold(23), gold(9)),
        (gold(26), gold(20), gold(8)), (gold(20), gold(16), gold(6)),
        (gold(12), gold(10), gold(5)), (gold(4), gold(4), gold(4)),
        (DARK + 1, DARK + 1, DARK + 1)])
    vertical_fill(canvas, inner, RED, 40, 22, 130, 440, hi=RED_N - 2)
    # A darker pale down the middle gives the field some heraldic structure.
    pale = m_and(inner, m_rect(cx - 34, 0, cx + 34, H))
    vertical_fill(canvas, pale, RED, 30, 14, 130, 440, hi=RED_N - 2)
    emboss(canvas, pale, red(18), red(44))
    # Crown.
    crown_pts = [(cx - 52, 236), (cx - 58, 176), (cx - 30, 206), (cx, 160),
                 (cx + 30, 206), (cx + 58, 176), (cx + 52, 236)]
    crown = m_or(m_poly(crown_pts), m_rect(cx - 54, 236, cx + 54, 252))
    for x, y in ((cx - 58, 172), (cx, 154), (cx + 58, 172)):
        crown = m_or(crown, m_ellipse(x, y, 7, 7))
    paint(canvas, m_shift(crown, 3, 4), DARK + 0)
    paint(canvas, m_dilate(crown, 1), gold(2))
    inner = bevel(canvas, crown, [(gold(42), gold(33), gold(14)), (gold(36), gold(28), gold(12))])
    vertical_fill(canvas, inner, GOLD, 34, 22, 150, 252, hi=GOLD_N - 1)
    for x in (cx - 30, cx, cx + 30):
        gem = m_ellipse(x, 244, 4.5, 4.5)
        paint(canvas, gem, RUBY)
        paint(canvas, m_ellipse(x - 1.5, 242.5, 1.5, 1.5), RUBY_LIGHT)
    # Star below the crown.
    st = m_poly(star(cx, 330, 52, 20, 8))
    paint(canvas, m_shift(st, 3, 4), DARK + 0)
    paint(canvas, m_dilate(st, 1), gold(2))
    inner = bevel(canvas, st, [(gold(42), gold(32), gold(12))])
    vertical_fill(canvas, inner, GOLD, 36, 20, 278, 382, hi=GOLD_N - 1)
    paint(canvas, m_ellipse(cx, 330, 9, 9), RUBY)
    paint(canvas, m_ellipse(cx - 3, 327, 3, 3), RUBY_LIGHT)


def corner_jewel(canvas, cx, cy, r):
    """A gold rosette with a ruby, used on frame corners."""
    diamond = m_poly([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)])
    paint(canvas, m_dilate(diamond, 1), gold(1))
    inner = bevel(canvas, diamond, [(gold(42), gold(32), gold(12)), (gold(34), gold(26), gold(10))])
    paint(canvas, inner, gold(24))
    paint(canvas, m_ellipse(cx, cy, r * 0.38, r * 0.38), RUBY)
    paint(canvas, m_ellipse(cx - r * 0.12, cy - r * 0.12, r * 0.13, r * 0.13), RUBY_LIGHT)


def paint_wordmark(canvas, x, y):
    width, height, rows = text_bitmap(WORDMARK, FONT_7X9, spacing=1, smooth=2)
    text = m_place(rows, x, y)
    paint(canvas, m_shift(m_dilate(text, 2), 3, 4), DARK + 0)
    paint(canvas, m_dilate(text, 2), gold(3))
    paint(canvas, m_sub(m_dilate(text, 1), text), gold(12))

    def metal(yy):
        t = (yy - y) / height        # light top, bright band, deeper base
        lvl = 40 - 22 * t if t < 0.55 else 26 + 14 * (t - 0.55)
        return dither_row(yy, GOLD, lvl, hi=GOLD_N - 1)
    paint(canvas, text, metal)
    emboss(canvas, text, gold(43), gold(10))
    return width, height


def inset_panel(canvas, x0, y0, x1, y1):
    """A recessed panel behind a gold moulding, with a faint diamond
    damask so a large empty area still has texture."""
    c = 10
    panel = m_poly([(x0 + c, y0), (x1 - c, y0), (x1, y0 + c), (x1, y1 - c), (x1 - c, y1),
                    (x0 + c, y1), (x0, y1 - c), (x0, y0 + c)])
    inner = bevel(canvas, panel, PANEL_RINGS)
    vertical_fill(canvas, inner, RED, 7, 13, y0, y1, hi=RED_N - 2)
    step = 24
    damask = m_empty()
    for y in range(y0, y1):
        bits = 0
        for x in range(x0 + (y - y0) % step, x1, step):
            bits |= 1 << x
        for x in range(x0 + (-(y - y0)) % step, x1, step):
            bits |= 1 << x
        damask[y] = bits
    paint(canvas, m_and(damask, inner), lambda y: red(12 + 6 * (y - y0) / (y1 - y0)))
    dots = m_empty()
    for y in range(y0 + step // 2, y1, step):
        for x in range(x0 + step // 2, x1, step):
            dots = m_or(dots, m_poly([(x, y - 3), (x + 3, y), (x, y + 3), (x - 3, y)]))
    paint(canvas, m_and(dots, m_erode(m_erode(inner, False), True)), gold(8))


def paint_skin(window):
    canvas = [bytearray(W) for _ in range(H)]
    paint_background(canvas, window)
    tx0, tx1 = TOWER

    # Tower: its own glow behind the emblem, separated from the main panel
    # by a gold pilaster so the two read as distinct pieces of one frame.
    tower_area = m_and(window, m_rect(tx0, 0, tx1, H))
    paint_glow(canvas, m_and(tower_area, m_rect(0, 0, W, 480)), CREST_CX, 270, 260, 14)
    paint_emblem(canvas)
    pilaster = m_rect(tx1 - 8, BODY_TOP - 2, tx1 + 6, BOTTOM - 8)
    inner = bevel(canvas, pilaster, THIN_RINGS[:3])
    paint(canvas, inner, gold(20))

    # Lower tower: an inset panel the launcher can lay its own widgets on.
    inset_panel(canvas, 46, 498, 494, 826)
    for cx, cy in ((46, 498), (494, 498), (46, 826), (494, 826)):
        corner_jewel(canvas, cx, cy, 11)

    # The crest's pediment carries a jewel.
    corner_jewel(canvas, CREST_CX, 40, 9)

    # Caption plaque: wordmark on the left, the two caption buttons on the
    # right over a plain area, split by a thin gold rule.
    plaque = m_poly([(556, 240), (1189, 240), (1195, 246), (1195, 306), (1189, 312),
                     (556, 312), (550, 306), (550, 246)])
    inner = bevel(canvas, plaque, THIN_RINGS)
    vertical_fill(canvas, inner, RED, 10, 4, 244, 308, hi=RED_N - 2)
    rule = m_rect(1094, 248, 1097, 304)
    paint(canvas, rule, gold(26))
    paint(canvas, m_rect(1094, 248, 1095, 304), gold(38))
    paint(canvas, m_rect(1097, 248, 1098, 304), gold(6))
    text_w = text_bitmap(WORDMARK, FONT_7X9, smooth=2)[0]
    paint_wordmark(canvas, 556 + (1094 - 556 - text_w) // 2, 258)

    # Portal frame: a wide moulding just outside the page rectangle.
    px, py, pw, ph = PORTAL
    frame = m_sub(m_rect(px - 16, py - 16, px + pw + 16, py + ph + 16),
                  m_rect(px, py, px + pw, py + ph))
    paint(canvas, m_shift(m_rect(px - 16, py - 16, px + pw + 16, py + ph + 16), 4, 5), DARK + 0)
    inner = bevel(canvas, frame, [
        (gold(3), gold(3), gold(3)), (gold(42), gold(32), gold(14)),
        (gold(38), gold(29), gold(12)), (gold(33), gold(25), gold(10)),
        (gold(27), gold(21), gold(8)), (gold(20), gold(16), gold(6))])
    paint(canvas, inner, gold(4))
    paint(canvas, m_rect(px, py, px + pw, py + ph), DARK + 1)
    for cx, cy in ((px - 8, py - 8), (px + pw + 7, py - 8),
                   (px - 8, py + ph + 7), (px + pw + 7, py + ph + 7)):
        corner_jewel(canvas, cx, cy, 16)
    corner_jewel(canvas, px + pw // 2, py - 8, 12)
    corner_jewel(canvas, px + pw // 2, py + ph + 7, 12)

    # Status strip under the portal.
    inset_panel(canvas, px - 16, 776, px + pw + 16, 828)
    for cx in (px - 16, px + pw + 15):
        corner_jewel(canvas, cx, 802, 9)

    # The gold edge along the whole outline, including slits and gables.
    bevel(canvas, window, FRAME_RINGS)
    # Pillars are round rods rather than flat mouldings: shade them across.
    rod = [gold(v) for v in (3, 14, 30, 38, 42, 40, 34, 26, 18, 10, 3)]
    for x0, x1, y0, y1 in (LEFT_PILLAR, RIGHT_PILLAR):
        for y in range(y0 - 4, y1 + 5):
            canvas[y][x0:x1] = bytes(rod[:x1 - x0])
    paint(canvas, m_sub([FULL] * H, window), BLACK)
    return canvas


def band_rows():
    return [[band_row_colour(r)] * BAND_W for r in range(BAND_H)]


# ---------------------------------------------------------------------------
# True-colour icon drawing with signed distances.
# ---------------------------------------------------------------------------
class Img:
    """Premultiplied float RGBA; layers are composited with 'over'."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 4)

    def layer(self, sdf, colour, box=None):
        """colour: (r, g, b, a) or f(x, y) -> (r, g, b, a); a in 0..1."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        p = self.px
        fn = colour if callable(colour) else None
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                cx = x + 0.5
                d = sdf(cx, cy)
                if d >= 0.5:
                    continue
                r, g, b, a = fn(cx, cy) if fn else colour
                if d > -0.5:
                    a *= 0.5 - d
                i = (y * self.w + x) * 4
                k = 1.0 - a
                p[i] = r * a + p[i] * k
                p[i + 1] = g * a + p[i + 1] * k
                p[i + 2] = b * a + p[i + 2] * k
                p[i + 3] = a + p[i + 3] * k

    def put(self, x, y, colour):
        """Composites one whole pixel; used for crisp pixel-font text."""
        self.layer(lambda px, py: -1.0, colour, (x, y, x + 1, y + 1))

    def rows(self):
        out = []
        p = self.px
        for y in range(self.h):
            row = []
            for x in range(self.w):
                i = (y * self.w + x) * 4
                a = p[i + 3]
                alpha = int(round(min(1.0, a) * 255))
                if alpha == 0:
                    row.append((0, 0, 0, 0))
                    continue
                row.append(tuple(max(0, min(255, int(round(p[i + c] / a)))) for c in range(3))
                           + (alpha,))
            out.append(row)
        return out


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_seg(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy or 1e-9

    def f(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / l2
        t = 0.0 if t < 0 else 1.0 if t > 1 else t
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r
    return f


def sd_polyline(points, r):
    segs = [sd_seg(a[0], a[1], b[0], b[1], r) for a, b in zip(points, points[1:])]
    return lambda x, y: min(s(x, y) for s in segs)


def sd_box(cx, cy, hw, hh, radius=0.0):
    def f(x, y):
        qx = abs(x - cx) - hw + radius
        qy = abs(y - cy) - hh + radius
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return f


def sd_poly(v):
    n = len(v)

    def f(x, y):
        d = (x - v[0][0]) ** 2 + (y - v[0][1]) ** 2
        s = 1.0
        j = n - 1
        for i in range(n):
            ex, ey = v[j][0] - v[i][0], v[j][1] - v[i][1]
            wx, wy = x - v[i][0], y - v[i][1]
            t = (wx * ex + wy * ey) / (ex * ex + ey * ey)
            t = 0.0 if t < 0 else 1.0 if t > 1 else t
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            c1, c2, c3 = y >= v[i][1], y < v[j][1], ex * wy > ey * wx
            if (c1 and c2 and c3) or not (c1 or c2 or c3):
                s = -s
            j = i
        return s * math.sqrt(d)
    return f


def sd_arc(cx, cy, r, half_width, gap_centre, gap_half):
    """A ring with an opening of +-gap_half radians around gap_centre
    (angles in screen coordinates, 0 = right, -pi/2 = up)."""
    ends = [(cx + r * math.cos(gap_centre + s * gap_half), cy + r * math.sin(gap_centre + s * gap_half))
            for s in (-1, 1)]

    def f(x, y):
        a = math.atan2(y - cy, x - cx) - gap_centre
        a = (a + math.pi) % (2 * math.pi) - math.pi
        if abs(a) > gap_half:
            return abs(math.hypot(x - cx, y - cy) - r) - half_width
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - half_width
    return f


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def sd_sub(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def sd_ring(f, inner, outer):
    """The band inner..outer pixels inside f's edge (inner < outer)."""
    return lambda x, y: max(f(x, y) + inner, -(f(x, y) + outer))


def sd_move(f, dx, dy):
    return lambda x, y: f(x - dx, y - dy)


def sd_grow(f, d):
    return lambda x, y: f(x, y) - d


def vgrad(top, bottom, y0, y1, alpha=1.0):
    def c(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom)) + (alpha,)
    return c


# Two looks for every button: resting and hot (under the mouse).
STYLE = {
    False: dict(plate_top=(0x5e, 0x0e, 0x16), plate_bottom=(0x38, 0x06, 0x08), plate_alpha=0.85,
                rim=(0x9a, 0x6c, 0x22), rim_alpha=0.9,
                glyph_top=(0xe8, 0xc0, 0x62), glyph_bottom=(0xb0, 0x7c, 0x24)),
    True: dict(plate_top=(0xc4, 0x34, 0x36), plate_bottom=(0x84, 0x18, 0x1e), plate_alpha=1.0,
               rim=(0xf4, 0xc4, 0x4e), rim_alpha=1.0,
               glyph_top=(0xff, 0xfc, 0xe0), glyph_bottom=(0xff, 0xd0, 0x5a)),
}


def draw_plate(img, shape, hot, y0, y1):
    s = STYLE[hot]
    img.layer(shape, vgrad(s['plate_top'], s['plate_bottom'], y0, y1, s['plate_alpha']))
    # Gloss: the upper part of the plate catches light.
    gloss = sd_sub(shape, sd_move(shape, 0, (y1 - y0) * 0.45))
    img.layer(gloss, (255, 230, 200, 0.08 if not hot else 0.14))
    img.layer(sd_ring(shape, 0.0, 1.1), vgrad(
        tuple(min(255, c + 30) for c in s['rim']), s['rim'], y0, y1, s['rim_alpha']))


def draw_glyph(img, shape, hot, y0, y1, box=None):
    s = STYLE[hot]
    img.layer(sd_grow(sd_move(shape, 0.6, 0.9), 0.5), (0x1a, 0x02, 0x02, 0.75), box)
    img.layer(shape, vgrad(s['glyph_top'], s['glyph_bottom'], y0, y1), box)


def title_icon(kind, hot):
    w, h = 28, 22
    img = Img(w, h)
    plate = sd_box(14, 11, 12.5, 9.5, 4.0)
    draw_plate(img, plate, hot, 1.5, 20.5)
    t = 0.9                       # half stroke width
    if kind == 'exit':            # power symbol
        glyph = sd_union(sd_arc(14, 11.6, 5.2, t, -math.pi / 2, 0.75),
                         sd_seg(14, 4.6, 14, 10.4, t))
    elif kind == 'totray':        # arrow dropping into a tray
        glyph = sd_union(sd_seg(14, 4.2, 14, 11.5, t),
                         sd_poly([(10.2, 9.6), (17.8, 9.6), (14, 13.8)]),
                         sd_polyline([(8.2, 12.2), (8.2, 16.4), (19.8, 16.4), (19.8, 12.2)], t))
    elif kind == 'max':           # one window with a thick title bar
        glyph = sd_union(sd_ring(sd_box(14, 11, 6.2, 5.4), -0.9, 0.9),
                         sd_box(14, 6.6, 6.2, 1.2))
    elif kind == 'restore':       # two overlapping windows
        back = sd_union(sd_ring(sd_box(15.8, 9.2, 4.6, 3.8), -0.9, 0.9), sd_box(15.8, 6.0, 4.6, 0.9))
        front_box = sd_box(12.2, 13.0, 4.6, 3.8)
        front = sd_union(sd_ring(front_box, -0.9, 0.9), sd_box(12.2, 9.8, 4.6, 0.9))
        glyph = sd_union(sd_sub(back, sd_grow(front_box, 1.2)), front)
    elif kind == 'min':           # bar at the bottom
        glyph = sd_seg(9.2, 14.8, 18.8, 14.8, 1.25)
    else:
        raise ValueError(kind)
    draw_glyph(img, glyph, hot, 4, 17)
    return img


def link_icon(kind, hot):
    w, h = 38, 18
    img = Img(w, h)
    plate = sd_box(19, 9, 18, 8, 5.0)
    draw_plate(img, plate, hot, 1, 17)
    t = 0.85
    if kind == 'home':            # house with chimney and door
        roof = sd_polyline([(12.4, 9.2), (19, 3.2), (25.6, 9.2)], 1.05)
        walls = sd_sub(sd_box(19, 11.6, 4.8, 3.6),
                       sd_box(19, 13.2, 1.3, 2.2))
        chimney = sd_box(23.3, 4.6, 0.9, 1.8)
        glyph = sd_union(roof, walls, chimney)
    elif kind == 'pay':           # bank card with a coin in front of it
        card = sd_ring(sd_box(15.5, 8.6, 7.0, 4.6, 1.3), -0.8, 0.8)
        stripe = sd_box(15.5, 6.6, 6.4, 0.8)
        chip = sd_box(11.6, 10.4, 1.4, 1.1, 0.4)
        coin_d = sd_circle(24.5, 10.8, 4.9)
        dollar = sd_union(sd_arc(24.5, 9.35, 1.45, 0.55, 0.3, 0.95),
                          sd_arc(24.5, 12.25, 1.45, 0.55, math.pi + 0.3, 0.95),
                          sd_seg(24.5, 6.9, 24.5, 14.7, 0.5))
        glyph = sd_union(sd_sub(sd_union(card, stripe, chip), sd_grow(coin_d, 1.1)),
                         sd_sub(coin_d, dollar))
    elif kind == 'service':       # an agent wearing a headset
        head = sd_circle(19, 8.2, 3.3)
        shoulders = sd_sub(sd_box(19, 16.6, 6.0, 3.6, 3.4), sd_box(19, 19.5, 9, 2.2))
        band = sd_arc(19, 8.4, 4.9, 0.7, math.pi / 2, 1.35)
        cups = sd_union(sd_box(14.0, 9.0, 1.3, 1.9, 0.8), sd_box(24.0, 9.0, 1.3, 1.9, 0.8))
        boom = sd_polyline([(24.0, 10.6), (23.2, 12.4), (20.8, 12.4)], 0.55)
        person = sd_sub(sd_union(head, shoulders), sd_grow(sd_union(band, cups), 0.9))
        glyph = sd_union(person, band, cups, boom)
    elif kind == 'forum':         # two speech bubbles
        back = sd_box(22.4, 6.6, 6.0, 3.6, 2.6)
        back_tail = sd_poly([(24.6, 9.6), (27.6, 9.6), (27.8, 12.4)])
        front = sd_box(16.2, 10.0, 6.4, 3.9, 2.8)
        front_tail = sd_poly([(11.8, 12.8), (15.2, 12.8), (11.2, 15.8)])
        front_all = sd_union(front, front_tail)
        back_all = sd_union(back, back_tail)
        dots = sd_union(*[sd_circle(x, 10.0, 0.95) for x in (13.2, 16.2, 19.2)])
        glyph = sd_union(sd_sub(sd_ring(back_all, -0.75, 0.75), sd_grow(front_all, 1.1)),
                         sd_ring(front_all, -0.75, 0.75), dots)
    elif kind == 'menu':          # three lines and a small drop arrow
        lines = sd_union(*[sd_seg(11.6, y, 20.8, y, 0.75) for y in (5.0, 9.0, 13.0)])
        arrow = sd_poly([(23.4, 7.4), (29.2, 7.4), (26.3, 11.2)])
        glyph = sd_union(lines, arrow)
    else:
        raise ValueError(kind)
    draw_glyph(img, glyph, hot, 3, 15)
    return img


def round_button(w, h, glyph, radius):
    """The two large caption buttons: a round plate, transparent outside."""
    img = Img(w, h)
    cx, cy = w / 2, h / 2
    disc = sd_circle(cx, cy, radius)
    img.layer(sd_grow(sd_move(disc, 0.6, 1.0), 0.3), (0x08, 0x01, 0x01, 0.55))
    img.layer(disc, vgrad((0xe0, 0xb4, 0x4c), (0x6a, 0x3e, 0x0c), cy - radius, cy + radius))
    face = sd_grow(disc, -2.0)
    img.layer(face, vgrad((0x8e, 0x1a, 0x22), (0x3a, 0x06, 0x08), cy - radius, cy + radius))
    img.layer(sd_ring(face, 0.0, 1.0), (0x20, 0x02, 0x02, 0.8))
    gloss = sd_sub(sd_grow(face, -1.5), sd_circle(cx, cy + radius * 0.55, radius * 1.05))
    img.layer(gloss, (255, 220, 200, 0.13))
    img.layer(sd_grow(sd_move(glyph, 0.7, 1.0), 0.6), (0x14, 0x01, 0x01, 0.8))
    img.layer(glyph, vgrad((0xff, 0xf0, 0xb0), (0xd8, 0x9c, 0x34), cy - radius * 0.6, cy + radius * 0.6))
    return img


def app_icon():
    img = Img(48, 48)
    tile = sd_box(24, 24, 23, 23, 9)
    img.layer(tile, vgrad((0x9c, 0x1c, 0x26), (0x3a, 0x06, 0x08), 1, 47))
    img.layer(sd_ring(tile, 0.0, 1.6), vgrad((0xff, 0xe2, 0x8a), (0x8a, 0x58, 0x14), 1, 47))
    img.layer(sd_ring(tile, 2.6, 3.3), (0xd8, 0xa8, 0x44, 0.55))
    # crossed swords behind a shield: pommel, grip and guard below, blades
    # crossing up behind the shield with their points showing at the top
    for (px, py), (tx, ty) in (((9.0, 40.5), (39.0, 7.5)), ((39.0, 40.5), (9.0, 7.5))):
        dx, dy = tx - px, ty - py
        length = math.hypot(dx, dy)
        ux, uy = dx / length, dy / length
        nx, ny = -uy, ux
        gx, gy = px + ux * 7.5, py + uy * 7.5            # cross-guard centre
        blade = sd_seg(gx, gy, tx, ty, 1.6)
        img.layer(sd_grow(blade, 0.7), (0x10, 0x02, 0x02, 0.8))
        img.layer(blade, vgrad((0xf8, 0xfa, 0xff), (0x9c, 0xa2, 0xac), 8, 40))
        grip = sd_seg(px, py, gx, gy, 1.2)
        img.layer(sd_grow(grip, 0.6), (0x10, 0x02, 0x02, 0.8))
        img.layer(grip, (0x5a, 0x30, 0x14, 1))
        guard = sd_seg(gx - nx * 4.2, gy - ny * 4.2, gx + nx * 4.2, gy + ny * 4.2, 1.2)
        img.layer(sd_grow(guard, 0.6), (0x10, 0x02, 0x02, 0.8))
        img.layer(guard, (0xf0, 0xc4, 0x58, 1))
        img.layer(sd_circle(px, py, 2.0), (0xf0, 0xc4, 0x58, 1))
    pts = [(14, 13), (24, 10.5), (34, 13), (34, 24), (24, 37.5), (14, 24)]
    shield = sd_grow(sd_poly(pts), 0.0)
    img.layer(sd_grow(sd_move(shield, 0.8, 1.2), 1.4), (0x10, 0x02, 0x02, 0.7))
    img.layer(sd_grow(shield, 1.2), vgrad((0xff, 0xe8, 0x98), (0xa0, 0x68, 0x14), 10, 39))
    img.layer(sd_grow(shield, -0.9), vgrad((0xb4, 0x24, 0x2c), (0x5a, 0x0a, 0x10), 12, 37))
    # a gold "T" monogram on the shield
    t_mark = sd_union(sd_box(24, 16.6, 6.4, 1.6, 0.4), sd_box(24, 23.4, 1.7, 8.0, 0.4))
    img.layer(sd_grow(sd_move(t_mark, 0.6, 0.8), 0.4), (0x20, 0x02, 0x02, 0.7))
    img.layer(t_mark, vgrad((0xff, 0xf4, 0xc0), (0xd0, 0x92, 0x2c), 14, 32))
    return img


def logo_icon():
    w, h = 178, 27
    img = Img(w, h)
    for y in range(h):          # the strip sits on the band, so it repeats it
        for x in range(w):
            img.put(x, y, band_row_colour(y) + (1.0,))
    # small shield mark
    mark = sd_poly([(7, 6.5), (12, 5.2), (17, 6.5), (17, 12.5), (12, 21.5), (7, 12.5)])
    img.layer(sd_grow(sd_move(mark, 0.7, 0.9), 0.8), (0x14, 0x01, 0x00, 0.8))
    img.layer(sd_grow(mark, 0.9), vgrad((0xff, 0xe6, 0x90), (0xa6, 0x6c, 0x18), 5, 22))
    img.layer(sd_grow(mark, -0.6), vgrad((0xb8, 0x2a, 0x30), (0x5a, 0x0a, 0x10), 6, 21))
    img.layer(sd_union(sd_box(12, 9.2, 2.8, 0.8), sd_box(12, 12.6, 0.9, 4.2)),
              (0xff, 0xe0, 0x80, 1.0))
    tw, th, rows = text_bitmap(WORDMARK, FONT_5X7, spacing=1, smooth=1)
    ox, oy = 24, 2 + (BAND_H - 2 - th) // 2
    lit = [(0xff, 0xf6, 0xc8), (0xff, 0xe4, 0x8a), (0xf4, 0xcc, 0x62), (0xe6, 0xb4, 0x48),
           (0xd8, 0x9e, 0x36), (0xc8, 0x8a, 0x2a), (0xb8, 0x78, 0x22)]

    def ink(x, y):
        return 0 <= y < th and 0 <= x < tw and rows[y] >> x & 1

    # A dark halo and a down-right shadow keep thin gold strokes legible on
    # the red; the ink gets a top-to-bottom metal gradient.
    for y in range(-1, th + 2):
        for x in range(-1, tw + 2):
            if ink(x, y):
                img.put(ox + x, oy + y, lit[y // 2] + (1.0,))
            elif ink(x - 1, y - 1):
                img.put(ox + x, oy + y, (0x12, 0x01, 0x00, 0.85))
            elif any(ink(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                img.put(ox + x, oy + y, (0x22, 0x03, 0x02, 0.6))
    return img


HAND = [
    ".....XXX",
    "....XoooX",
    "....XoooX",
    "....XoooX",
    "....XoooX",
    "....XoooXXXX",
    "....XoooXoooXXXX",
    "....XoooXoooXoooXXX",
    "....XoooXoooXoooXooX",
    ".XX.XoooXoooXoooXooX",
    "XooXXooooooooooooooX",
    "XoooXooooooooooooooX",
    ".XoooooooooooooooooX",
    ".XoooooooooooooooooX",
    "..XooooooooooooooooX",
    "..XooooooooooooooooX",
    "...XoooooooooooooooX",
    "...XooooooooooooooX",
    "....XooooooooooooX",
    "....XooooooooooooX",
    ".....XooooooooooX",
    ".....XooooooooooX",
    ".....XXXXXXXXXXXX",
]
HAND_HOTSPOT = (6, 0)


def hand_art():
    rows = [line.ljust(32, '.') for line in HAND]
    return rows + ['.' * 32] * (32 - len(rows))


# ---------------------------------------------------------------------------
# Output list.
# ---------------------------------------------------------------------------
TITLE_ICONS = [('exit', 'exit'), ('totray', 'totray'), ('max', 'max'),
               ('min', 'min'), ('restore', 'restore')]
LINK_ICONS = [('pay', 'pay'), ('home', 'home'), ('service', 'service'),
              ('forum', 'forum'), ('menu', 'menu')]

# name -> (width, height, bpp) for every icon written; the check mode uses it.
ICON_SIZES = {'app.ico': (48, 48, 32), 'launcher_min.ico': (31, 29, 32),
              'launcher_close.ico': (44, 41, 32), 'logo.ico': (178, 27, 24)}
for _name, _ in TITLE_ICONS:
    ICON_SIZES[_name + '.ico'] = ICON_SIZES[_name + '_hot.ico'] = (28, 22, 32)
for _name, _ in LINK_ICONS:
    ICON_SIZES[_name + '.ico'] = ICON_SIZES[_name + '_hot.ico'] = (38, 18, 32)


class ArtError(Exception):
    pass


def build_mask():
    window = skin_shapes()
    count = mask_runs(window)
    if count != MASK_RUNS:
        raise ArtError("window mask has %d runs, the loader expects %d" % (count, MASK_RUNS))
    for rect in WHITE_RECTS:
        if not rect_is_white(window, rect):
            raise ArtError("rectangle %r is not entirely inside the window" % (rect,))
    return window


def generate(outdir):
    os.makedirs(outdir, exist_ok=True)
    files = {}
    window = build_mask()
    files['launcher_mask.bmp'] = bmp_mask(window, W)
    files['launcher_bg.bmp'] = bmp8(paint_skin(window), W, skin_palette())
    files['game_band.bmp'] = bmp24(band_rows(), BAND_W)
    files['app.ico'] = ico_file(48, 48, app_icon().rows())
    files['launcher_min.ico'] = ico_file(31, 29, round_button(
        31, 29, sd_seg(10.2, 18.6, 20.8, 18.6, 1.6), 13.4).rows())
    x = sd_union(sd_seg(16.4, 14.9, 27.6, 26.1, 2.0), sd_seg(27.6, 14.9, 16.4, 26.1, 2.0))
    files['launcher_close.ico'] = ico_file(44, 41, round_button(44, 41, x, 19.4).rows())
    for name, kind in TITLE_ICONS:
        files[name + '.ico'] = ico_file(28, 22, title_icon(kind, False).rows())
        files[name + '_hot.ico'] = ico_file(28, 22, title_icon(kind, True).rows())
    for name, kind in LINK_ICONS:
        files[name + '.ico'] = ico_file(38, 18, link_icon(kind, False).rows())
        files[name + '_hot.ico'] = ico_file(38, 18, link_icon(kind, True).rows())
    logo = logo_icon()
    files['logo.ico'] = ico_file(178, 27, logo.rows(), bpp=24)
    files['hand.cur'] = cur_file(hand_art(), HAND_HOTSPOT)
    for name in sorted(files):
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(files[name])
    return sorted(files)


# ---------------------------------------------------------------------------
# Check mode: re-reads the files from disk without reusing the drawing code.
# ---------------------------------------------------------------------------
def _read_bmp(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ArtError("%s: not a bitmap" % path)
    size, _, _, offset = struct.unpack_from('<IHHI', data, 2)
    if size != len(data):
        raise ArtError("%s: file size field %d, actual %d" % (path, size, len(data)))
    (bi_size, w, h, planes, bpp, compression, image_size, _, _, used, _) = \
        struct.unpack_from('<IiiHHIIiiII', data, 14)
    if bi_size != 40 or planes != 1 or compression != 0 or h <= 0:
        raise ArtError("%s: expected a bottom-up BI_RGB bitmap" % path)
    ncolours = used or (1 << bpp if bpp <= 8 else 0)
    pal = [tuple(data[54 + 4 * i + k] for k in (2, 1, 0)) for i in range(ncolours)]
    stride = _stride(w, bpp)
    if offset != 54 + 4 * ncolours or len(data) - offset != stride * h:
        raise ArtError("%s: pixel data does not match the header" % path)
    rows = [data[offset + (h - 1 - y) * stride: offset + (h - y) * stride] for y in range(h)]
    return dict(w=w, h=h, bpp=bpp, used=used, palette=pal, rows=rows)


def _read_icon(path, kind):
    with open(path, 'rb') as f:
        data = f.read()
    reserved, typ, count = struct.unpack_from('<HHH', data, 0)
    if reserved != 0 or typ != kind or count != 1:
        raise ArtError("%s: bad icon directory" % path)
    bw, bh, colours, _, f1, f2, nbytes, offset = struct.unpack_from('<BBBBHHII', data, 6)
    if offset != 22 or offset + nbytes != len(data):
        raise ArtError("%s: image extent does not match the directory" % path)
    bi_size, w, h2, planes, bpp, compression = struct.unpack_from('<IiiHHI', data, offset)
    if bi_size != 40 or planes != 1 or compression != 0 or h2 % 2:
        raise ArtError("%s: bad image header" % path)
    h = h2 // 2
    if (bw or 256) != w or (bh or 256) != h:
        raise ArtError("%s: directory size %dx%d, image %dx%d" % (path, bw, bh, w, h))
    pal = 4 * (1 << bpp) if bpp <= 8 else 0
    expect = 40 + pal + _stride(w, bpp) * h + _stride(w, 1) * h
    if nbytes != expect:
        raise ArtError("%s: %d image bytes, expected %d" % (path, nbytes, expect))
    return dict(w=w, h=h, bpp=bpp, f1=f1, f2=f2, data=data[offset + 40:])


def check(outdir):
    problems = []

    def expect(cond, message):
        if not cond:
            problems.append(message)

    def guarded(name, fn):
        try:
            fn(os.path.join(outdir, name))
        except (OSError, ArtError, struct.error, IndexError) as e:
            problems.append("%s: %s" % (name, e))

    def check_bg(path):
        bmp = _read_bmp(path)
        expect((bmp['w'], bmp['h'], bmp['bpp']) == (SKIN_W, SKIN_H, 8), "launcher_bg.bmp: size/depth")
        expect(bmp['used'] == SKIN_COLOURS and len(set(bmp['palette'])) == SKIN_COLOURS,
               "launcher_bg.bmp: palette must hold %d distinct colours" % SKIN_COLOURS)
        expect(max(max(r[:SKIN_W]) for r in bmp['rows']) < SKIN_COLOURS,
               "launcher_bg.bmp: pixel index beyond the palette")

    def check_mask(path):
        bmp = _read_bmp(path)
        expect((bmp['w'], bmp['h'], bmp['bpp']) == (SKIN_W, SKIN_H, 1), "launcher_mask.bmp: size/depth")
        expect(bmp['palette'] == [(255, 255, 255), (0, 0, 0)],
               "launcher_mask.bmp: palette must be white, black")
        # One '0'/'1' string per row, leftmost pixel first; '0' = white.
        rows = [format(int.from_bytes(r, 'big'), '0%db' % (8 * len(r)))[:SKIN_W] for r in bmp['rows']]
        total = sum(len(re.findall('0+', r)) for r in rows)
        expect(total == MASK_RUNS, "launcher_mask.bmp: %d white runs, expected %d" % (total, MASK_RUNS))
        for x, y, w, h in WHITE_RECTS:
            expect(all(rows[r][x:x + w] == '0' * w for r in range(y, y + h)),
                   "launcher_mask.bmp: rectangle %r not white" % ((x, y, w, h),))

    def check_band(path):
        bmp = _read_bmp(path)
        expect((bmp['w'], bmp['h'], bmp['bpp']) == (BAND_W, BAND_H, 24), "game_band.bmp: size/depth")
        for y, row in enumerate(bmp['rows']):
            if y < 2:
                want = (BAND_TOP, BAND_HIGHLIGHT)[y]
            else:
                want = tuple(int(round(Fraction(s) + Fraction((e - s) * (y - 2), BAND_STEPS)))
                             for s, e in zip(BAND_START, BAND_END))
            got = {(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(BAND_W)}
            expect(got == {want}, "game_band.bmp: row %d is %r, expected %r" % (y, got, want))

    def check_icon(name, w, h, bpp):
        def fn(path):
            ico = _read_icon(path, 1)
            expect((ico['w'], ico['h'], ico['bpp'], ico['f2']) == (w, h, bpp, bpp),
                   "%s: %dx%d %dbpp, expected %dx%d %dbpp" % (name, ico['w'], ico['h'], ico['bpp'], w, h, bpp))
            if bpp == 32:
                alphas = ico['data'][3:w * h * 4:4]
                expect(0 in alphas or name in ('logo.ico',), "%s: no transparent pixel" % name)
        return fn

    def check_cursor(path):
        cur = _read_icon(path, 2)
        expect((cur['w'], cur['h'], cur['bpp']) == (32, 32, 1), "hand.cur: must be 32x32 monochrome")
        expect((cur['f1'], cur['f2']) == HAND_HOTSPOT, "hand.cur: hot spot %r" % ((cur['f1'], cur['f2']),))

    guarded('launcher_bg.bmp', check_bg)
    guarded('launcher_mask.bmp', check_mask)
    guarded('game_band.bmp', check_band)
    for name, (w, h, bpp) in sorted(ICON_SIZES.items()):
        guarded(name, check_icon(name, w, h, bpp))
    guarded('hand.cur', check_cursor)
    return problems


def main(argv):
    args = argv[1:]
    if len(args) == 2 and args[0] == '--check':
        problems = check(args[1])
        for p in problems:
            print("gen_art: " + p, file=sys.stderr)
        return 1 if problems else 0
    if len(args) != 1 or args[0].startswith('-'):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    try:
        names = generate(args[0])
    except ArtError as e:
        print("gen_art: " + str(e), file=sys.stderr)
        return 1
    print("gen_art: wrote %d files to %s" % (len(names), args[0]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

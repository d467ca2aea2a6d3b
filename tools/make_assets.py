#!/usr/bin/python3
"""Draws, synthesises and writes every built-in asset of Vexa and the sample user files.

Run with Debian's /usr/bin/python3 (it needs python3-pil) and with `lame` on PATH:

    /usr/bin/python3 tools/make_assets.py            # everything
    /usr/bin/python3 tools/make_assets.py bitmaps    # only some groups

Groups: bitmaps, icon, sounds, help, actor, music.

The output is deterministic: every random choice comes from a fixed seed and no file gets a
timestamp, so regenerating on an unchanged tree leaves git clean (the MP3 only as long as the
same lame version encodes it).
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
SAMPLES = os.path.join(ROOT, "samples")

# Drawn at this many times the final size and box-filtered down, which anti-aliases every
# edge and motif without a drawing library that knows about it.
SS = 4


# ---------------------------------------------------------------------------------------------
# Colour helpers


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(round(v))


def mix(a, b, t):
    """Linear blend of two RGB triples, t = 0 gives a, t = 1 gives b."""
    return tuple(clamp8(a[i] + (b[i] - a[i]) * t) for i in range(3))


def scale(c, f):
    return tuple(clamp8(v * f) for v in c)


def hexrgb(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def ensure_dir(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)


# ---------------------------------------------------------------------------------------------
# Bevelled cells


def cell_pixel(x, y, n, base, bevel):
    """Colour of pixel (x, y) of an n x n bevelled cell of colour `base`.

    The rim is one dark pixel so that neighbouring cells in the stack stay apart; inside it
    the bevel is light on the top and left, dark on the bottom and right, split along the
    diagonals, and the face carries a soft top-left to bottom-right gradient.
    """
    rim = n / 26.0
    dl, dt, dr, db = x, y, n - 1 - x, n - 1 - y
    edge = min(dl, dt, dr, db)
    if edge < rim:
        return scale(base, 0.38)
    if edge < rim + bevel:
        depth = (edge - rim) / bevel  # 0 at the outer edge of the bevel, 1 at the face
        if min(dl, dt) <= min(dr, db):
            light = dt if dt <= dl else dl
            c = mix(base, WHITE, 0.55 - 0.25 * depth)
            if light == dl:  # the left side is a touch darker than the top
                c = mix(c, base, 0.15)
            return c
        c = scale(base, 0.52 + 0.18 * depth)
        if min(dr, db) == dr:
            c = scale(c, 0.9)
        return c
    # The face: a diagonal gradient plus a soft glint towards the top-left corner.
    t = (x + y) / (2.0 * (n - 1))
    c = mix(mix(base, WHITE, 0.16), scale(base, 0.82), t)
    gx, gy = x - n * 0.34, y - n * 0.30
    glint = max(0.0, 1.0 - math.hypot(gx, gy * 1.5) / (n * 0.26))
    return mix(c, WHITE, 0.22 * glint * glint)


def render_cell(size, base, bevel_px=3.0):
    """An RGB image of one bevelled cell, `size` pixels square, supersampled."""
    n = size * SS
    bevel = bevel_px * SS * size / 26.0
    big = Image.new("RGB", (n, n))
    px = big.load()
    for y in range(n):
        for x in range(n):
            px[x, y] = cell_pixel(x, y, n, base, bevel)
    return big


def shrink(big, size):
    return big.resize(size if isinstance(size, tuple) else (size, size), Image.BOX)


# One clear colour per family of pieces.
BLOCK_COLOURS = {
    "tt": "#36c4e4",  # the long bar: sky cyan
    "zz": "#e0444e",  # Z: coral red
    "fz": "#4cc45c",  # S: leaf green
    "z7": "#f08c2c",  # L: amber
    "f7": "#3f6fe6",  # J and the small corner pieces: royal blue
    "z3": "#a25ad8",  # T: orchid purple
    "ff": "#e8c83c",  # square and U: sunflower yellow
    "hy": "#8a909c",  # the stack after a game and the second preview: slate grey
}


def pts(points):
    """Scales motif coordinates given on the 26-pixel grid to the supersampled canvas."""
    return [(x * SS, y * SS) for x, y in points]


def motif_filler(big, edge):
    # A bold down arrow dropping onto one cell: what the filler does to the column below.
    d = ImageDraw.Draw(big)
    ink = hexrgb("#4a2800")
    arrow = [(9.5, 3.5), (16.5, 3.5), (16.5, 9.5), (21.5, 9.5), (13, 17.5), (4.5, 9.5), (9.5, 9.5)]
    d.polygon(pts(arrow), fill=ink)
    d.line(pts(arrow + arrow[:1]), fill=edge, width=SS)
    d.rectangle(pts([(7.5, 18.5), (18.5, 22.5)]), fill=ink, outline=edge, width=SS)


def motif_breaker(big, edge):
    # An eight-pointed burst with a hot core: the breaker knocks a cell out.
    d = ImageDraw.Draw(big)
    cx, cy = 13.0, 13.0
    star = []
    for i in range(16):
        r = 10.0 if i % 2 == 0 else 4.6
        a = math.pi * i / 8 - math.pi / 2 
        star.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d.polygon(pts(star), fill=hexrgb("#ffcc30"))
    d.line(pts(star + star[:1]), fill=hexrgb("#4a0408"), width=SS)
    d.ellipse(pts([(cx - 3.6, cy - 3.6), (cx + 3.6, cy + 3.6)]), fill=edge)


def motif_piercer(big, edge):
    # A white diamond run through by a needle: the piercer passes through filled cells.
    d = ImageDraw.Draw(big)
    ink = hexrgb("#1c1048")
    d.rectangle(pts([(11.5, 3.0), (14.5, 23.0)]), fill=ink)
    diamond = [(13, 4.5), (21.5, 13), (13, 21.5), (4.5, 13)]
    d.polygon(pts(diamond), fill=edge)
    d.line(pts(diamond + diamond[:1]), fill=ink, width=2 * SS)
    d.polygon(pts([(13, 9.0), (17, 13), (13, 17), (9, 13)]), fill=hexrgb("#5ee6ff"))


def special_cell(face_a, face_b, edge, motif):
    """A special cell: a two-colour diagonal face under a bold motif outlined in `edge`."""
    n = 26 * SS
    big = Image.new("RGB", (n, n))
    px = big.load()
    a, b = hexrgb(face_a), hexrgb(face_b)
    for y in range(n):
        for x in range(n):
            t = (x + y) / (2.0 * (n - 1))
            base = mix(a, b, t)
            px[x, y] = cell_pixel(x, y, n, base, 3.0 * SS)
    motif(big, hexrgb(edge))
    return big


def save_bmp8(img, path):
    """Saves as an 8-bit palettized BMP; median cut keeps the shading smooth in 256 colours."""
    ensure_dir(path)
    q = img.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    q.save(path, format="BMP")


def save_bmp24(img, path):
    ensure_dir(path)
    img.convert("RGB").save(path, format="BMP")


def make_blocks():
    # Each block also at twice the size ("@2x"), from the same supersampled drawing: a screen
    # scaled by more than 1.3 shrinks that one instead of enlarging the small one.
    out = os.path.join(ASSETS, "bitmaps")
    for name, colour in BLOCK_COLOURS.items():
        big = render_cell(26, hexrgb(colour))
        save_bmp8(shrink(big, 26), os.path.join(out, name + ".bmp"))
        save_bmp8(shrink(big, 52), os.path.join(out, name + "@2x.bmp"))
    specials = {
        "fk49": special_cell("#ffd866", "#c07a10", "#fff6cc", motif_filler),
        "fk50": special_cell("#d8343c", "#5c0c18", "#fff4dc", motif_breaker),
        "fk51": special_cell("#8a4cf0", "#22c8e6", "#ffffff", motif_piercer),
    }
    for name, big in specials.items():
        save_bmp24(shrink(big, 26), os.path.join(out, name + ".bmp"))
        save_bmp24(shrink(big, 52), os.path.join(out, name + "@2x.bmp"))


# ---------------------------------------------------------------------------------------------
# The board background


# The board as the window lays it out, in pixels.
BOARD_SIZE = (240, 420)


def make_back(factor=1):
    """The board background; factor 2 draws the "@2x" picture for scaled screens."""
    w, h = 306 * factor, 549 * factor
    cols, rows = 12, 21
    img = Image.new("RGB", (w, h))
    px = img.load()
    rng = random.Random(4021)
    top, bottom = hexrgb("#16204a"), hexrgb("#080b1e")
    xs = {round(i * w / cols) for i in range(1, cols)}
    ys = {round(j * h / rows) for j in range(1, rows)}
    # Grid lines two pixels wide: the board is shrunk to 240 x 420 and a one pixel line
    # would flicker in and out of existence.
    xline = {x + k for x in xs for k in range(-factor, factor)}
    yline = {y + k for y in ys for k in range(-factor, factor)}
    for y in range(h):
        row = mix(top, bottom, (y / (h - 1)) ** 0.9)
        for x in range(w):
            # Darker towards the side walls, like light falling into a well.
            side = abs(x - (w - 1) / 2) / ((w - 1) / 2)
            c = scale(row, 1.0 - 0.22 * side ** 3)
            on_x, on_y = x in xline, y in yline
            if on_x or on_y:
                c = mix(c, hexrgb("#5a6cc0"), 0.16 if on_x and on_y else 0.09)
            n = rng.randint(-2, 2)  # a breath of grain to hide gradient banding
            px[x, y] = (clamp8(c[0] + n), clamp8(c[1] + n), clamp8(c[2] + n))
    suffix = "" if factor == 1 else "@%dx" % factor
    save_bmp24(img, os.path.join(ASSETS, "bitmaps", "back" + suffix + ".bmp"))
    if factor == 1:
        # Also shrunk ahead to the board's own size, area-averaged as the game's smooth scaling
        # does: on a screen of ratio 1 the game shows it as it stands, and its start-up skips
        # decoding the larger picture and shrinking it (some 4 ms of the first frame).
        w, h = BOARD_SIZE
        save_bmp24(img.resize(BOARD_SIZE, Image.BOX), os.path.join(ASSETS, "bitmaps", "back@%dx%d.bmp" % (w, h)))


# ---------------------------------------------------------------------------------------------
# The window skin
#
# The skin is 363 x 471 and the window stretches it to 365 x 471 by doubling the two columns
# SKIN_SEAM and SKIN_SEAM + 1, which lie between the score column and the board where nothing
# but the plain body runs; they carry no grain, so four equal columns show no trace of the
# stretch. All the places below are given in window coordinates and converted on the way in.

SKIN_W, SKIN_H = 363, 471
WIN_W = 365
SKIN_SEAM = 97

SKIN_BODY_TOP = hexrgb("#242c66")
SKIN_BODY_BOTTOM = hexrgb("#151a42")
SKIN_LIGHT = hexrgb("#7684d8")
SKIN_DARK = hexrgb("#070918")
SKIN_WELL = hexrgb("#0a0e2a")
SKIN_BAR_TOP = hexrgb("#eef1fa")
SKIN_BAR_BOTTOM = hexrgb("#cdd5ee")
SKIN_PLATE = hexrgb("#090c22")
# Window rectangles of the buttons with dark plates: 开始游戏 (fuchsia) and 关闭 (red).
TOP_BAR_PLATES = [(132, 3, 59, 20), (322, 3, 38, 20)]


def sx(wx):
    """The skin column shown at window column wx (for the doubled pair, its first showing)."""
    return wx if wx < SKIN_SEAM + 2 else wx - (WIN_W - SKIN_W)


def box(d, x0, y0, x1, y1, tl, br, width=1):
    """A bevel of `width` pixels around [x0, x1) x [y0, y1) in skin coordinates."""
    for i in range(width):
        a, b = x0 - 1 - i, y0 - 1 - i
        c, e = x1 + i, y1 + i
        d.line([(a, b), (c, b)], fill=tl)
        d.line([(a, b), (a, e)], fill=tl)
        d.line([(a, e), (c, e)], fill=br)
        d.line([(c, b), (c, e)], fill=br)


def sunken(d, wx0, wy0, wx1, wy1, inner=None):
    """A framed, sunken place at window rectangle [wx0, wx1) x [wy0, wy1)."""
    x0, x1 = sx(wx0), sx(wx1)
    if inner is not None:
        d.rectangle([x0, wy0, x1 - 1, wy1 - 1], fill=inner)
    box(d, x0, wy0, x1, wy1, SKIN_DARK, mix(SKIN_LIGHT, SKIN_BODY_TOP, 0.35), 1)
    box(d, x0 - 1, wy0 - 1, x1 + 1, wy1 + 1, mix(SKIN_DARK, SKIN_BODY_TOP, 0.45), SKIN_LIGHT, 1)
    box(d, x0 - 2, wy0 - 2, x1 + 2, wy1 + 2, SKIN_LIGHT, SKIN_DARK, 1)


def well_fill(img, wx0, wy0, wx1, wy1):
    """Fills a preview place with a dark, faintly lit-from-above gradient."""
    px = img.load()
    x0, x1 = sx(wx0), sx(wx1)
    top, bottom = hexrgb("#141a44"), hexrgb("#080a20")
    for y in range(wy0, wy1):
        c = mix(top, bottom, (y - wy0) / max(1, wy1 - wy0 - 1))
        for x in range(x0, x1):
            px[x, y] = c


def star_points(cx, cy, r_out, r_in, n=5):
    out = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.pi * i / n - math.pi / 2
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def make_skin():
    img = Image.new("RGB", (SKIN_W, SKIN_H))
    px = img.load()
    rng = random.Random(363471)
    for y in range(SKIN_H):
        row = mix(SKIN_BODY_TOP, SKIN_BODY_BOTTOM, y / (SKIN_H - 1))
        for x in range(SKIN_W):
            # Faint diagonal brushing gives the metal some life without drawing the eye.
            stripe = 0.03 if ((x + y) // 3) % 2 == 0 else 0.0
            n = rng.randint(-1, 1)
            if x in (SKIN_SEAM, SKIN_SEAM + 1):
                stripe, n = 0.0, 0
            c = mix(row, SKIN_LIGHT, stripe)
            px[x, y] = (clamp8(c[0] + n), clamp8(c[1] + n), clamp8(c[2] + n))
    d = ImageDraw.Draw(img)

    # The title bar: a pale strip with a groove under it, so the blue title and the black
    # captions read clearly (at least 4.5:1) on an even colour. The red and fuchsia captions
    # cannot reach that on a pale ground: their buttons get dark plates of their own.
    for y in range(0, 26):
        d.line([(0, y), (SKIN_W - 1, y)], fill=mix(SKIN_BAR_TOP, SKIN_BAR_BOTTOM, y / 25.0))
    for wx, wy, ww, wh in TOP_BAR_PLATES:
        d.rounded_rectangle([sx(wx), wy, sx(wx + ww) - 1, wy + wh - 1], radius=3, fill=SKIN_PLATE,
                            outline=mix(SKIN_PLATE, SKIN_LIGHT, 0.5))
    d.line([(0, 26), (SKIN_W - 1, 26)], fill=SKIN_DARK)
    d.line([(0, 27), (SKIN_W - 1, 27)], fill=mix(SKIN_LIGHT, SKIN_BODY_TOP, 0.5))
    # A small badge of four cells before the title label (x 33 onwards stays free).
    badge = [("tt", 0, 1), ("z3", 1, 1), ("ff", 1, 0), ("zz", 0, 0)]
    for name, cx, cy in badge:
        cell = shrink(render_cell(9, hexrgb(BLOCK_COLOURS[name])), 9)
        img.paste(cell, (sx(10) + cx * 9, 4 + cy * 9))

    # The outer frame of the whole window.
    d.rectangle([0, 0, SKIN_W - 1, SKIN_H - 1], outline=SKIN_DARK)
    d.line([(1, 1), (SKIN_W - 2, 1)], fill=mix(SKIN_LIGHT, WHITE, 0.2))
    d.line([(1, 1), (1, SKIN_H - 2)], fill=SKIN_LIGHT)
    d.line([(1, SKIN_H - 2), (SKIN_W - 2, SKIN_H - 2)], fill=hexrgb("#0e1230"))
    d.line([(SKIN_W - 2, 1), (SKIN_W - 2, SKIN_H - 2)], fill=hexrgb("#0e1230"))

    # The board: a raised moulding, then a sunken lip just around the place the board
    # background covers (x 109..349, y 38..458).
    bx0, by0, bx1, by1 = 109, 38, 349, 458
    mould = mix(SKIN_BODY_TOP, SKIN_LIGHT, 0.18)
    d.rectangle([sx(bx0) - 6, by0 - 6, sx(bx1) + 5, by1 + 5], fill=mould)
    box(d, sx(bx0) - 5, by0 - 5, sx(bx1) + 5, by1 + 5, mix(SKIN_LIGHT, WHITE, 0.25), SKIN_DARK, 2)
    d.rectangle([sx(bx0), by0, sx(bx1) - 1, by1 - 1], fill=SKIN_WELL)
    sunken(d, bx0, by0, bx1, by1)

    # The next piece and the piece after it: dark framed wells under 15 px cells.
    well_fill(img, 17, 40, 90, 131)
    sunken(d, 17, 40, 90, 131)
    well_fill(img, 17, 142, 88, 228)
    sunken(d, 17, 142, 88, 228)
    # An engraved divider between the previews and the animation.
    for i, c in enumerate((SKIN_DARK, mix(SKIN_LIGHT, SKIN_BODY_TOP, 0.4))):
        d.line([(sx(20), 239 + i), (sx(87), 239 + i)], fill=c)

    # The animation frame, then one dark panel for the level title, the score and the stars.
    well_fill(img, 16, 252, 91, 397)
    sunken(d, 16, 252, 91, 397)
    panel = hexrgb("#0c1034")
    d.rectangle([sx(14), 400, sx(93) - 1, 459], fill=panel)
    box(d, sx(14), 400, sx(93), 460, mix(SKIN_DARK, SKIN_BODY_TOP, 0.3), mix(SKIN_LIGHT, SKIN_BODY_TOP, 0.4), 1)
    # A hairline between the text rows and the stars.
    d.line([(sx(18), 426), (sx(89), 426)], fill=hexrgb("#1c2258"))
    # Ten dim star slots; earned stars are painted over them.
    big = Image.new("RGB", (75 * SS, 30 * SS), panel)
    sd = ImageDraw.Draw(big)
    for i in range(10):
        cx = (i % 5) * 15 + 7.5
        cy = (i // 5) * 15 + 7.5
        sd.polygon([(x * SS, y * SS) for x, y in star_points(cx, cy, 6.2, 2.6)],
                   fill=hexrgb("#1e2560"), outline=hexrgb("#2c3680"))
    slots = shrink(big, (75, 30)).resize((sx(91) - sx(16), 30), Image.BICUBIC)
    img.paste(slots, (sx(16), 427))

    # Rivets in the corners of the body: a touch of hardware.
    for x, y in ((6, 33), (SKIN_W - 8, 33), (6, SKIN_H - 8), (SKIN_W - 8, SKIN_H - 8)):
        d.ellipse([x, y, x + 3, y + 3], fill=mix(SKIN_LIGHT, WHITE, 0.3), outline=SKIN_DARK)

    save_bmp24(img, os.path.join(ASSETS, "bitmaps", "skin.bmp"))


def make_bitmaps():
    make_blocks()
    make_back()
    make_back(2)
    make_skin()


# ---------------------------------------------------------------------------------------------
# The icon: a small well with a stack of bevelled cells and one piece coming down.

# (column, row, family), row 0 at the top. Rows above `falling_rows` belong to the piece
# coming down and are drawn a little apart from the stack. Small sizes get fewer, larger
# cells so that they still read as cells at 16 pixels.
ICON_LAYOUTS = {
    "large": (4, 2, [
        (1, 0, "z3"), (2, 0, "z3"), (3, 0, "z3"), (2, 1, "z3"),
        (0, 2, "tt"), (3, 2, "ff"),
        (0, 3, "tt"), (1, 3, "zz"), (2, 3, "fz"), (3, 3, "ff"),
    ]),
    "small": (2, 1, [
        (1, 0, "z3"),
        (0, 1, "tt"), (1, 1, "ff"),
    ]),
}


def render_icon(size):
    grid, falling_rows, layout = ICON_LAYOUTS["small" if size <= 16 else "large"]
    n = 1024
    inset, radius = (24, 170) if size > 16 else (0, 150)
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    mask = Image.new("L", (n, n), 0)
    md = ImageDraw.Draw(mask)
    md.rounded_rectangle([inset, inset, n - 1 - inset, n - 1 - inset], radius=radius, fill=255)
    tile = Image.new("RGB", (n, n))
    tp = ImageDraw.Draw(tile)
    for y in range(n):
        tp.line([(0, y), (n - 1, y)], fill=mix(hexrgb("#3a46a4"), hexrgb("#111640"), y / (n - 1)))
    # A rim of light along the edge of the tile.
    rim = Image.new("L", (n, n), 0)
    ImageDraw.Draw(rim).rounded_rectangle([inset, inset, n - 1 - inset, n - 1 - inset],
                                          radius=radius, outline=255, width=22)
    tile.paste(Image.new("RGB", (n, n), hexrgb("#8c9aff")), (0, 0),
               Image.eval(rim, lambda v: v * 3 // 5))
    img.paste(tile, (0, 0), mask)
    # The cells, centred, with a gap between the falling piece and the stack.
    gap = 14 if grid == 4 else 24
    apart = 30 if grid == 4 else 40
    span = (n - 2 * inset) * (0.82 if grid == 4 else 0.78)
    cell = int((span - (grid - 1) * gap) / grid)
    ox = (n - (grid * cell + (grid - 1) * gap)) // 2
    oy = (n - (grid * cell + (grid - 1) * gap + apart)) // 2
    cache = {}
    for cx, cy, fam in layout:
        if fam not in cache:
            # A cell drawn at 1024 / SS and used at full 1024 size; the final LANCZOS
            # shrink below does the smoothing.
            c = render_cell(cell // SS, hexrgb(BLOCK_COLOURS[fam]))
            cache[fam] = c.resize((cell, cell), Image.BICUBIC)
        x = ox + cx * (cell + gap)
        y = oy + cy * (cell + gap) + (apart if cy >= falling_rows else 0)
        img.paste(cache[fam], (x, y))
    return img.resize((size, size), Image.LANCZOS)


def make_icon():
    out = os.path.join(ASSETS, "icon")
    sizes = [16, 32, 48, 64, 128, 256]
    renders = {s: render_icon(s) for s in sizes}
    path = os.path.join(out, "vexa.png")
    ensure_dir(path)
    renders[256].save(path, format="PNG", optimize=True)
    for s in sizes:
        p = os.path.join(out, "hicolor", "%dx%d" % (s, s), "vexa.png")
        ensure_dir(p)
        renders[s].save(p, format="PNG", optimize=True)
    ico_sizes = [16, 32, 48, 256]
    renders[256].save(os.path.join(out, "vexa.ico"), format="ICO",
                      sizes=[(s, s) for s in ico_sizes],
                      append_images=[renders[s] for s in ico_sizes if s != 256])


# ---------------------------------------------------------------------------------------------
# Sound


class Track:
    """A mono or stereo float buffer with the few operations the effects need."""

    def __init__(self, rate, seconds, channels=1):
        self.rate = rate
        self.channels = channels
        self.n = int(round(rate * seconds))
        self.data = [[0.0] * self.n for _ in range(channels)]

    def add(self, start, samples, pan=0.5, gain=1.0):
        """Mixes `samples` in from `start` seconds; pan 0 = left, 1 = right (equal power)."""
        i0 = int(round(start * self.rate))
        if self.channels == 1:
            gains = [gain]
        else:
            gains = [gain * math.cos(pan * math.pi / 2) * math.sqrt(2),
                     gain * math.sin(pan * math.pi / 2) * math.sqrt(2)]
        for ch, g in enumerate(gains):
            buf = self.data[ch]
            for k, s in enumerate(samples):
                i = i0 + k
                if i >= self.n:
                    break
                buf[i] += s * g

    def finish(self, peak, fade_in=0.003, fade_out=0.012):
        """Normalises to `peak` (below full scale, so nothing clips) and fades both ends."""
        m = max(max(abs(v) for v in buf) for buf in self.data) or 1.0
        fi, fo = int(fade_in * self.rate), int(fade_out * self.rate)
        for buf in self.data:
            for i in range(self.n):
                g = peak / m
                if i < fi:
                    g *= i / fi
                if i >= self.n - fo:
                    g *= (self.n - 1 - i) / fo
                buf[i] *= g

    def write(self, path):
        ensure_dir(path)
        frames = bytearray()
        for i in range(self.n):
            for buf in self.data:
                frames += struct.pack("<h", max(-32767, min(32767, int(round(buf[i] * 32767)))))
        with wave.open(path, "wb") as w:
            w.setnchannels(self.channels)
            w.setsampwidth(2)
            w.setframerate(self.rate)
            w.writeframes(bytes(frames))


def voice(rate, dur, freq, partials=((1, 1.0),), attack=0.005, tau=0.2, vibrato=0.0,
          vib_rate=5.5, bend=None, release=0.02):
    """One note: additive partials (only those below Nyquist, so nothing aliases), a linear
    attack, an exponential decay and a short release to silence at `dur`.

    freq may be a function of time for sweeps; bend multiplies the frequency over time.
    """
    n = int(dur * rate)
    out = [0.0] * n
    phase = 0.0
    nyq = rate * 0.45
    rel_n = max(1, int(release * rate))
    for i in range(n):
        t = i / rate
        f = freq(t) if callable(freq) else freq
        if bend:
            f *= bend(t)
        if vibrato:
            f *= 1.0 + vibrato * math.sin(2 * math.pi * vib_rate * t) * min(1.0, t / 0.15)
        phase += 2 * math.pi * f / rate
        s = 0.0
        for k, a in partials:
            if k * f < nyq:
                s += a * math.sin(k * phase)
        env = min(1.0, t / attack) if attack > 0 else 1.0
        env *= math.exp(-t / tau)
        if i >= n - rel_n:
            env *= (n - i) / rel_n
        out[i] = s * env
    return out


def noise_burst(rate, dur, tau, seed, smooth=0.0, highpass=0.0):
    """White noise through a one-pole low-pass (`smooth` 0..1) and an optional high-pass."""
    rng = random.Random(seed)
    n = int(dur * rate)
    out = [0.0] * n
    lp = hp_prev_in = hp = 0.0
    for i in range(n):
        x = rng.uniform(-1, 1)
        lp = lp + (1 - smooth) * (x - lp)
        y = lp
        if highpass:
            hp = highpass * (hp + y - hp_prev_in)
            hp_prev_in = y
            y = hp
        out[i] = y * math.exp(-(i / rate) / tau)
    return out


def midi(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


SQUAREISH = ((1, 1.0), (3, 0.30), (5, 0.14), (7, 0.07), (9, 0.035))
TRIANGLE = ((1, 1.0), (3, 1 / 9.0), (5, 1 / 25.0), (7, 1 / 49.0))
BELL = ((1, 1.0), (2.0, 0.45), (3.01, 0.18), (4.23, 0.09), (5.4, 0.04))
BRASS = ((1, 1.0), (2, 0.55), (3, 0.38), (4, 0.22), (5, 0.13), (6, 0.07))


def snd_start():
    # A rising arpeggio that walks from the left to the right.
    r = 16000
    t = Track(r, 0.62, 2)
    notes = [72, 76, 79, 84]
    for i, m in enumerate(notes):
        tau = 0.12 if i < 3 else 0.2
        t.add(i * 0.075, voice(r, 0.62 - i * 0.075, midi(m), SQUAREISH, 0.004, tau),
              pan=0.2 + 0.2 * i)
        t.add(i * 0.075, voice(r, 0.4, midi(m + 12), ((1, 1.0),), 0.004, 0.06),
              pan=0.8 - 0.2 * i, gain=0.25)
    t.finish(0.78)
    return t


def snd_pause():
    # A soft two-note chime, like a small bell struck twice.
    r = 44100
    t = Track(r, 0.62)
    t.add(0.0, voice(r, 0.62, midi(81), BELL, 0.006, 0.22))
    t.add(0.15, voice(r, 0.47, midi(76), BELL, 0.006, 0.24))
    t.finish(0.55)
    return t


def snd_turn():
    # A tiny blip that rises: short enough for a fast player to turn many times a second.
    r = 11025
    t = Track(r, 0.055)
    t.add(0.0, voice(r, 0.055, lambda s: 1100 * (1.6 ** (s / 0.055)), ((1, 1.0), (2, 0.2)),
                     0.002, 0.018, release=0.006))
    t.finish(0.5, fade_in=0.001, fade_out=0.004)
    return t


def snd_down():
    # A soft thud: a falling low sine with a puff of dull noise on top.
    r = 22050
    t = Track(r, 0.2)
    t.add(0.0, voice(r, 0.2, lambda s: 55 + 120 * math.exp(-s / 0.03), ((1, 1.0), (2, 0.15)),
                     0.002, 0.06))
    t.add(0.0, noise_burst(r, 0.06, 0.012, 11, smooth=0.85), gain=0.35)
    t.finish(0.8)
    return t


def snd_xc():
    # A bright upward sweep with a sprinkle of high pings: a row is cleared.
    r = 44100
    dur = 0.6
    t = Track(r, dur)
    t.add(0.0, voice(r, 0.42, lambda s: 520 * (5.5 ** min(1.0, s / 0.3)), ((1, 1.0), (2, 0.3), (3, 0.1)),
                     0.01, 0.16))
    rng = random.Random(2718)
    for _ in range(11):
        at = rng.uniform(0.06, 0.4)
        f = midi(rng.choice([88, 91, 93, 96, 100, 103]))
        t.add(at, voice(r, dur - at, f, ((1, 1.0), (2.76, 0.2)), 0.001, 0.045),
              gain=rng.uniform(0.25, 0.45))
    t.finish(0.72)
    return t


def snd_next():
    # A short fanfare: three pick-up notes and a held major chord (a new level).
    r = 22050
    dur = 0.8
    t = Track(r, dur)
    for i, m in enumerate([67, 72, 76]):
        t.add(i * 0.09, voice(r, 0.12, midi(m), BRASS, 0.012, 0.3, release=0.03))
    for m, g in ((79, 1.0), (76, 0.55), (72, 0.45)):
        t.add(0.27, voice(r, dur - 0.27, midi(m), BRASS, 0.018, 0.5, vibrato=0.006, release=0.08),
              gain=g)
    t.finish(0.75)
    return t


def snd_lose():
    # A descending sad phrase; the right channel is a hair sharper for a gentle chorus.
    r = 44100
    dur = 0.8
    t = Track(r, dur, 2)
    steps = [(0.0, 67, 0.16), (0.17, 66, 0.16), (0.34, 65, 0.16), (0.51, 64, 0.29)]
    for at, m, d in steps:
        last = at > 0.5
        bend = (lambda s: 1.0 - 0.05 * max(0.0, (s - 0.08) / 0.2)) if last else None
        for pan, detune in ((0.15, 1.0), (0.85, 1.004)):
            t.add(at, voice(r, d, midi(m) * detune, TRIANGLE, 0.012, 0.5 if last else 0.25,
                            vibrato=0.012 if last else 0.0, vib_rate=6.0, bend=bend,
                            release=0.05 if last else 0.025), pan=pan)
    t.finish(0.62, fade_out=0.02)
    return t


def snd_xa():
    # A zap that pops: a square-ish tone diving from high to low.
    r = 11025
    t = Track(r, 0.14)
    t.add(0.0, voice(r, 0.14, lambda s: 1700 * (0.11 ** (s / 0.12)), SQUAREISH, 0.002, 0.06,
                     release=0.015))
    t.finish(0.65)
    return t


def snd_ct():
    # A short tick on top of a breath of airy noise.
    r = 44100
    t = Track(r, 0.11)
    t.add(0.0, voice(r, 0.02, 2600, ((1, 1.0),), 0.0005, 0.004, release=0.003))
    whoosh = noise_burst(r, 0.11, 1.0, 31, smooth=0.4, highpass=0.96)
    n = len(whoosh)
    for i in range(n):
        x = i / n
        whoosh[i] *= math.sin(math.pi * x) ** 2
    t.add(0.0, whoosh, gain=0.45)
    t.finish(0.6, fade_in=0.0008, fade_out=0.008)
    return t


SOUNDS = {
    # name: (maker, rate, channels) -- the rates and channel counts are fixed on purpose,
    # the test suite checks them.
    "start": (snd_start, 16000, 2),
    "pause": (snd_pause, 44100, 1),
    "turn": (snd_turn, 11025, 1),
    "down": (snd_down, 22050, 1),
    "xc": (snd_xc, 44100, 1),
    "next": (snd_next, 22050, 1),
    "lose": (snd_lose, 44100, 2),
    "xa": (snd_xa, 11025, 1),
    "ct": (snd_ct, 44100, 1),
}


def make_sounds():
    for name, (maker, rate, channels) in SOUNDS.items():
        t = maker()
        assert (t.rate, t.channels) == (rate, channels), name
        t.write(os.path.join(ASSETS, "sounds", name + ".wav"))


# ---------------------------------------------------------------------------------------------
# Sample files

from help_page import HELP_HTML  # noqa: E402  (kept apart: it is long and all prose)


def make_help():
    # The swatches are the game's own block pictures, inlined, so they cannot differ from them.
    import base64
    import io
    html = HELP_HTML
    for name in ("fk49", "fk50", "fk51"):
        buf = io.BytesIO()
        Image.open(os.path.join(ASSETS, "bitmaps", name + ".bmp")).convert("RGB").save(buf, format="PNG", optimize=True)
        html = html.replace("@swatch_%s@" % name, "data:image/png;base64," + base64.b64encode(buf.getvalue()).decode("ascii"))
    path = os.path.join(SAMPLES, "help.htm")
    ensure_dir(path)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(html)


# The animation: Quib, a small cell creature, hops in place under drifting sparks.

ACTOR_W, ACTOR_H = 73, 143
ACTOR_FRAMES = 12


def draw_quib(d, cx, floor, squash, blink, glow):
    s = SS
    body_w = (34 + 4 * squash) * s
    body_h = (32 - 4 * squash) * s
    x0 = cx * s - body_w / 2
    y1 = floor * s
    y0 = y1 - body_h
    teal, dark = hexrgb("#36c4e4"), hexrgb("#0e3c58")
    # Feet.
    for fx in (-9, 9):
        d.ellipse([cx * s + (fx - 5) * s, y1 - 3 * s, cx * s + (fx + 5) * s, y1 + 3 * s],
                  fill=hexrgb("#1f6f95"))
    # Body: a rounded cell with a lit top-left and a shadowed bottom-right.
    d.rounded_rectangle([x0, y0, x0 + body_w, y1], radius=7 * s, fill=dark)
    d.rounded_rectangle([x0 + s, y0 + s, x0 + body_w - 2 * s, y1 - 2 * s], radius=6 * s,
                        fill=mix(teal, WHITE, 0.35))
    d.rounded_rectangle([x0 + 4 * s, y0 + 4 * s, x0 + body_w - 3 * s, y1 - 3 * s], radius=4 * s,
                        fill=teal)
    # Antenna with a glowing bead.
    ax = cx * s
    d.line([(ax, y0), (ax + 3 * s, y0 - 10 * s)], fill=dark, width=2 * s)
    bead = mix(hexrgb("#ffd866"), WHITE, glow)
    r = (3 + glow) * s
    d.ellipse([ax + 3 * s - r, y0 - 10 * s - r, ax + 3 * s + r, y0 - 10 * s + r], fill=bead,
              outline=hexrgb("#7a5a10"))
    # Eyes: round with a highlight, or a line when blinking.
    ey = y0 + body_h * 0.42
    for ex in (-7, 7):
        exx = cx * s + ex * s
        if blink:
            d.line([(exx - 4 * s, ey), (exx + 4 * s, ey)], fill=hexrgb("#0a1830"), width=2 * s)
        else:
            d.ellipse([exx - 4 * s, ey - 5 * s, exx + 4 * s, ey + 5 * s], fill=WHITE)
            d.ellipse([exx - 2 * s, ey - 2 * s, exx + 3 * s, ey + 4 * s], fill=hexrgb("#0a1830"))
            d.ellipse([exx - 1 * s, ey - 1 * s, exx + 1 * s, ey + 1 * s], fill=WHITE)
    # A small smile.
    my = ey + 8 * s
    d.arc([cx * s - 5 * s, my - 4 * s, cx * s + 5 * s, my + 3 * s], 20, 160,
          fill=hexrgb("#0a1830"), width=max(1, int(1.5 * s)))


def actor_frame(k):
    s = SS
    w, h = ACTOR_W * s, ACTOR_H * s
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w - 1, y)], fill=mix(hexrgb("#161c48"), hexrgb("#0a0d26"), y / (h - 1)))
    phase = k / ACTOR_FRAMES
    floor = 124
    # Three small cells drift down; each falls a whole number of heights per loop, so the
    # last frame runs into the first without a jump.
    drifters = [(12, 1, "z3", 0.0), (40, 1, "ff", 0.45), (60, 2, "fz", 0.7)]
    for x, speed, fam, off in drifters:
        y = ((phase * speed + off) % 1.0) * (floor + 4) - 10  # gone behind the floor
        c = hexrgb(BLOCK_COLOURS[fam])
        d.rectangle([x * s, y * s, (x + 6) * s, (y + 6) * s], fill=mix(c, hexrgb("#161c48"), 0.45))
        d.rectangle([x * s, y * s, (x + 6) * s, (y + 1.2) * s], fill=mix(c, WHITE, 0.1))
    # The floor: a row of dim cells.
    for i in range(6):
        fam = ["tt", "zz", "fz", "z7", "f7", "z3"][i]
        c = mix(hexrgb(BLOCK_COLOURS[fam]), hexrgb("#0a0d26"), 0.55)
        x0 = 1 + i * 12
        d.rectangle([x0 * s, floor * s, (x0 + 11) * s, (floor + 11) * s], fill=c)
        d.rectangle([x0 * s, floor * s, (x0 + 11) * s, (floor + 1.5) * s], fill=mix(c, WHITE, 0.25))
    # The hop: a sine arc, squashed when the feet touch the floor.
    hop = math.sin(math.pi * phase * 2)
    lift = max(0.0, hop) * 26
    squash = max(0.0, -hop)
    # A shadow that shrinks as Quib rises.
    sw = 16 - lift * 0.25
    d.ellipse([(36.5 - sw) * s, (floor - 2) * s, (36.5 + sw) * s, (floor + 1.5) * s],
              fill=hexrgb("#05060f"))
    draw_quib(d, 36.5, floor - 3 - lift, squash, blink=(k == 9), glow=0.5 + 0.5 * math.sin(phase * 4 * math.pi))
    return img.resize((ACTOR_W, ACTOR_H), Image.BOX)


def make_actor():
    frames = [actor_frame(k) for k in range(ACTOR_FRAMES)]
    # One shared palette for every frame, so colours do not shimmer from frame to frame.
    sheet = Image.new("RGB", (ACTOR_W, ACTOR_H * ACTOR_FRAMES))
    for i, f in enumerate(frames):
        sheet.paste(f, (0, i * ACTOR_H))
    pal = sheet.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pframes = [f.quantize(palette=pal, dither=Image.Dither.NONE) for f in frames]
    path = os.path.join(SAMPLES, "actor.gif")
    ensure_dir(path)
    pframes[0].save(path, format="GIF", save_all=True, append_images=pframes[1:], duration=90,
                    loop=0, optimize=False, disposal=1)


# The music loop: eight bars in D major, I vi IV V I vi ii V, so the last bar leads back to
# the first. Notes that ring past the end wrap round to the start, and the echo is computed
# round the loop too, so the seam is inaudible.

BPM = 108
BEAT = 60.0 / BPM
BARS = 8
MUSIC_RATE = 44100

CHORDS = [  # root (MIDI) and chord tones as offsets
    (50, (0, 4, 7)), (47, (0, 3, 7)), (43, (0, 4, 7)), (45, (0, 4, 7)),
    (50, (0, 4, 7)), (47, (0, 3, 7)), (52, (0, 3, 7)), (45, (0, 4, 7)),
]

# (bar, beat, length in beats, MIDI note)
MELODY = [
    (0, 0, 1.5, 78), (0, 1.5, 0.5, 76), (0, 2, 1, 74), (0, 3, 1, 76),
    (1, 0, 2, 78), (1, 2, 1, 81), (1, 3, 1, 78),
    (2, 0, 1.5, 79), (2, 1.5, 0.5, 78), (2, 2, 1, 76), (2, 3, 1, 74),
    (3, 0, 3, 76), (3, 3, 0.5, 73), (3, 3.5, 0.5, 74),
    (4, 0, 1.5, 78), (4, 1.5, 0.5, 81), (4, 2, 1, 83), (4, 3, 1, 81),
    (5, 0, 2, 78), (5, 2, 1, 76), (5, 3, 1, 74),
    (6, 0, 1.5, 76), (6, 1.5, 0.5, 78), (6, 2, 1, 79), (6, 3, 1, 76),
    (7, 0, 2, 73), (7, 2, 1, 76), (7, 3, 1, 69),
]
ARP_PATTERN = [0, 1, 2, 3, 2, 1, 0, 1]  # indices into root, third, fifth, octave


class Loop:
    def __init__(self, seconds):
        self.n = int(round(seconds * MUSIC_RATE))
        self.l = [0.0] * self.n
        self.r = [0.0] * self.n

    def add(self, start, samples, pan=0.5, gain=1.0):
        i0 = int(round(start * MUSIC_RATE))
        gl = gain * math.cos(pan * math.pi / 2) * math.sqrt(2)
        gr = gain * math.sin(pan * math.pi / 2) * math.sqrt(2)
        n = self.n
        for k, s in enumerate(samples):
            i = (i0 + k) % n
            self.l[i] += s * gl
            self.r[i] += s * gr


def circular_echo(buf, delay, fb):
    """Feedback echo computed around the loop; three turns settle it to a steady state."""
    n = len(buf)
    dry = buf[:]
    out = buf[:]
    for _ in range(3):
        for i in range(n):
            out[i] = dry[i] + fb * out[i - delay]
    return out


def render_music():
    loop = Loop(BARS * 4 * BEAT)
    r = MUSIC_RATE
    for bar, (root, tones) in enumerate(CHORDS):
        t0 = bar * 4 * BEAT
        # Bass: root, a fifth on the off-beat, root, octave; kept at D2 or above, where
        # small speakers can still play it.
        bass = root - 12 if root - 12 >= 38 else root
        for beat, length, off in ((0, 1.5, 0), (1.5, 0.5, 7), (2, 1, 0), (3, 1, 12)):
            loop.add(t0 + beat * BEAT, voice(r, length * BEAT * 1.05, midi(bass + off), TRIANGLE,
                                              0.008, 0.5, release=0.04), gain=0.34)
        # Arpeggio in eighths, a soft pulse that ping-pongs between the speakers.
        chord = [root + 12 + tones[0], root + 12 + tones[1], root + 12 + tones[2], root + 24]
        for i, idx in enumerate(ARP_PATTERN):
            loop.add(t0 + i * BEAT / 2, voice(r, BEAT * 0.9, midi(chord[idx]), SQUAREISH[:3],
                                               0.004, 0.14, release=0.03),
                     pan=0.3 if i % 2 == 0 else 0.7, gain=0.085)
        # A pad of the chord, very quiet, for warmth.
        for off in tones:
            loop.add(t0, voice(r, 4 * BEAT, midi(root + 12 + off), ((1, 1.0), (2, 0.1)), 0.25, 3.0,
                               release=0.3), gain=0.03)
        # Soft kick on 1 and 3, a breathy hat on the off-beats.
        for beat in (0, 2):
            loop.add(t0 + beat * BEAT, voice(r, 0.16, lambda s: 48 + 90 * math.exp(-s / 0.025),
                                              ((1, 1.0),), 0.002, 0.05), gain=0.3)
        for beat in (0.5, 1.5, 2.5, 3.5):
            loop.add(t0 + beat * BEAT, noise_burst(r, 0.05, 0.012, bar * 10 + int(beat * 2),
                                                   smooth=0.1, highpass=0.9),
                     pan=0.6, gain=0.05)
    for bar, beat, length, m in MELODY:
        loop.add((bar * 4 + beat) * BEAT, voice(r, length * BEAT, midi(m), SQUAREISH[:3], 0.012,
                                                 0.9, vibrato=0.004, vib_rate=5.0, release=0.05),
                 pan=0.45, gain=0.16)
    delay_l = int(0.75 * BEAT * r)
    delay_r = int(0.5 * BEAT * r)
    left = circular_echo(loop.l, delay_l, 0.22)
    right = circular_echo(loop.r, delay_r, 0.22)
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right)) or 1.0
    g = 0.7 / peak
    frames = bytearray()
    for a, b in zip(left, right):
        frames += struct.pack("<hh", int(round(a * g * 32767)), int(round(b * g * 32767)))
    return bytes(frames)


def make_music():
    lame = shutil.which("lame")
    if not lame:
        sys.exit("make_assets: lame not found (apt-get install lame)")
    pcm = render_music()
    path = os.path.join(SAMPLES, "bg.mp3")
    ensure_dir(path)
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "bg.wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(MUSIC_RATE)
            w.writeframes(pcm)
        subprocess.run([lame, "--silent", "-b", "112", "-m", "j", "-q", "2", "--noreplaygain",
                        wav_path, path], check=True)


GROUPS = {
    "bitmaps": make_bitmaps,
    "icon": make_icon,
    "sounds": make_sounds,
    "help": make_help,
    "actor": make_actor,
    "music": make_music,
}


def main(argv):
    wanted = argv or list(GROUPS)
    unknown = [g for g in wanted if g not in GROUPS]
    if unknown:
        sys.exit("make_assets: unknown group(s) %s; choose from %s" % (unknown, list(GROUPS)))
    for g in wanted:
        print("make_assets: %s" % g, flush=True)
        GROUPS[g]()


if __name__ == "__main__":
    main(sys.argv[1:])

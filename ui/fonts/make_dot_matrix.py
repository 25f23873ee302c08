#!/usr/bin/python3
"""Draws the "LED Dot-Matrix" display font: every glyph a 5 x 7 grid of round dots.

Run with Debian's fontTools (python3-fonttools):
    /usr/bin/python3 ui/fonts/make_dot_matrix.py [output.ttf]
The output defaults to ui/public/fonts/LEDDotMatrix.ttf. The same script gives the same bytes.
"""

import math
import sys
from pathlib import Path

from fontTools.agl import UV2AGL
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "LED Dot-Matrix"
STYLE = "Regular"
VERSION = "Version 1.000"
UNITS_PER_EM = 2048

PITCH = 200  # distance between neighbouring dot centres
RADIUS = 80
COLUMNS, ROWS = 5, 7
ADVANCE = (COLUMNS + 1) * PITCH  # one empty column between characters
LEFT = PITCH  # centre of the first column
ASCENT, DESCENT = 1600, 448
# Fixed so that the file does not change when nothing else did (2024-01-01 in font time).
TIMESTAMP = 3786825600

# Rows from top to bottom; the bottom row sits on the baseline. Letters with descenders are
# drawn lower by the number of rows in DROP, so their tails hang below the baseline.
GLYPHS = {
    " ": ".....|.....|.....|.....|.....|.....|.....",
    "!": "..#..|..#..|..#..|..#..|..#..|.....|..#..",
    '"': ".#.#.|.#.#.|.#.#.|.....|.....|.....|.....",
    "#": ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#.",
    "$": "..#..|.####|#.#..|.###.|..#.#|####.|..#..",
    "%": "##...|##..#|...#.|..#..|.#...|#..##|...##",
    "&": ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#",
    "'": "..#..|..#..|..#..|.....|.....|.....|.....",
    "(": "...#.|..#..|.#...|.#...|.#...|..#..|...#.",
    ")": ".#...|..#..|...#.|...#.|...#.|..#..|.#...",
    "*": ".....|..#..|#.#.#|.###.|#.#.#|..#..|.....",
    "+": ".....|..#..|..#..|#####|..#..|..#..|.....",
    ",": ".....|.....|.....|.....|.##..|..#..|.#...",
    "-": ".....|.....|.....|.###.|.....|.....|.....",
    ".": ".....|.....|.....|.....|.....|.##..|.##..",
    "/": ".....|....#|...#.|..#..|.#...|#....|.....",
    "0": ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.",
    "1": "..#..|.##..|..#..|..#..|..#..|..#..|.###.",
    "2": ".###.|#...#|....#|...#.|..#..|.#...|#####",
    "3": "#####|...#.|..#..|...#.|....#|#...#|.###.",
    "4": "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.",
    "5": "#####|#....|####.|....#|....#|#...#|.###.",
    "6": "..##.|.#...|#....|####.|#...#|#...#|.###.",
    "7": "#####|....#|...#.|..#..|.#...|.#...|.#...",
    "8": ".###.|#...#|#...#|.###.|#...#|#...#|.###.",
    "9": ".###.|#...#|#...#|.####|....#|...#.|.##..",
    ":": ".....|.##..|.##..|.....|.##..|.##..|.....",
    ";": ".....|.##..|.##..|.....|.##..|..#..|.#...",
    "<": "...#.|..#..|.#...|#....|.#...|..#..|...#.",
    "=": ".....|.....|#####|.....|#####|.....|.....",
    ">": ".#...|..#..|...#.|....#|...#.|..#..|.#...",
    "?": ".###.|#...#|....#|...#.|..#..|.....|..#..",
    "@": ".###.|#...#|....#|.##.#|#.#.#|#.#.#|.###.",
    "A": ".###.|#...#|#...#|#...#|#####|#...#|#...#",
    "B": "####.|#...#|#...#|####.|#...#|#...#|####.",
    "C": ".###.|#...#|#....|#....|#....|#...#|.###.",
    "D": "###..|#..#.|#...#|#...#|#...#|#..#.|###..",
    "E": "#####|#....|#....|####.|#....|#....|#####",
    "F": "#####|#....|#....|####.|#....|#....|#....",
    "G": ".###.|#...#|#....|#.###|#...#|#...#|.####",
    "H": "#...#|#...#|#...#|#####|#...#|#...#|#...#",
    "I": ".###.|..#..|..#..|..#..|..#..|..#..|.###.",
    "J": "..###|...#.|...#.|...#.|...#.|#..#.|.##..",
    "K": "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#",
    "L": "#....|#....|#....|#....|#....|#....|#####",
    "M": "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#",
    "N": "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#",
    "O": ".###.|#...#|#...#|#...#|#...#|#...#|.###.",
    "P": "####.|#...#|#...#|####.|#....|#....|#....",
    "Q": ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#",
    "R": "####.|#...#|#...#|####.|#.#..|#..#.|#...#",
    "S": ".####|#....|#....|.###.|....#|....#|####.",
    "T": "#####|..#..|..#..|..#..|..#..|..#..|..#..",
    "U": "#...#|#...#|#...#|#...#|#...#|#...#|.###.",
    "V": "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",
    "W": "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.",
    "X": "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",
    "Y": "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..",
    "Z": "#####|....#|...#.|..#..|.#...|#....|#####",
    "[": ".###.|.#...|.#...|.#...|.#...|.#...|.###.",
    "\\": ".....|#....|.#...|..#..|...#.|....#|.....",
    "]": ".###.|...#.|...#.|...#.|...#.|...#.|.###.",
    "^": "..#..|.#.#.|#...#|.....|.....|.....|.....",
    "_": ".....|.....|.....|.....|.....|.....|#####",
    "`": ".#...|..#..|...#.|.....|.....|.....|.....",
    "a": ".....|.....|.###.|....#|.####|#...#|.####",
    "b": "#....|#....|#.##.|##..#|#...#|#...#|####.",
    "c": ".....|.....|.###.|#....|#....|#...#|.###.",
    "d": "....#|....#|.##.#|#..##|#...#|#...#|.####",
    "e": ".....|.....|.###.|#...#|#####|#....|.###.",
    "f": "..##.|.#..#|.#...|###..|.#...|.#...|.#...",
    "g": ".####|#...#|#...#|.####|....#|#...#|.###.",
    "h": "#....|#....|#.##.|##..#|#...#|#...#|#...#",
    "i": "..#..|.....|.##..|..#..|..#..|..#..|.###.",
    "j": "...#.|.....|..##.|...#.|...#.|#..#.|.##..",
    "k": "#....|#....|#..#.|#.#..|##...|#.#..|#..#.",
    "l": ".##..|..#..|..#..|..#..|..#..|..#..|.###.",
    "m": ".....|.....|##.#.|#.#.#|#.#.#|#...#|#...#",
    "n": ".....|.....|#.##.|##..#|#...#|#...#|#...#",
    "o": ".....|.....|.###.|#...#|#...#|#...#|.###.",
    "p": "####.|#...#|#...#|####.|#....|#....|#....",
    "q": ".####|#...#|#...#|.####|....#|....#|....#",
    "r": ".....|.....|#.##.|##..#|#....|#....|#....",
    "s": ".....|.....|.###.|#....|.###.|....#|####.",
    "t": ".#...|.#...|###..|.#...|.#...|.#..#|..##.",
    "u": ".....|.....|#...#|#...#|#...#|#..##|.##.#",
    "v": ".....|.....|#...#|#...#|#...#|.#.#.|..#..",
    "w": ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#.",
    "x": ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#",
    "y": "#...#|#...#|#...#|.####|....#|#...#|.###.",
    "z": ".....|.....|#####|...#.|..#..|.#...|#####",
    "{": "...#.|..#..|..#..|.#...|..#..|..#..|...#.",
    "|": "..#..|..#..|..#..|..#..|..#..|..#..|..#..",
    "}": ".#...|..#..|..#..|...#.|..#..|..#..|.#...",
    "~": ".....|.....|.#...|#.#.#|...#.|.....|.....",
    "\u00b0": ".###.|.#.#.|.###.|.....|.....|.....|.....",  # degree
    "\u00b7": ".....|.....|.....|..#..|.....|.....|.....",  # middle dot
    "\u2022": ".....|.....|.###.|.###.|.###.|.....|.....",  # bullet
    "\u2013": ".....|.....|.....|#####|.....|.....|.....",  # en dash
    "\u2026": ".....|.....|.....|.....|.....|.....|#.#.#",  # ellipsis
}
DROP = {"g": 2, "p": 2, "q": 2, "y": 2, "j": 1}
PANOSE_FIELDS = (
    "bFamilyType bSerifStyle bWeight bProportion bContrast"
    " bStrokeVariation bArmStyle bLetterForm bMidline bXHeight"
).split()
NOTDEF = "#####|#...#|#...#|#...#|#...#|#...#|#####"


def parse(rows_text):
    rows = rows_text.split("|")
    if len(rows) != ROWS or any(len(row) != COLUMNS or set(row) - {"#", "."} for row in rows):
        raise ValueError(f"not a {COLUMNS} x {ROWS} grid: {rows_text!r}")
    return rows


def draw_dot(pen, cx, cy):
    # Eight off-curve points on a circumscribed octagon: their implied on-curve midpoints lie
    # on the circle. Clockwise, as TrueType wants outer contours.
    r = RADIUS / math.cos(math.pi / 8)
    points = []
    for k in range(8):
        angle = math.pi / 8 - k * math.pi / 4
        points.append((round(cx + r * math.cos(angle)), round(cy + r * math.sin(angle))))
    pen.qCurveTo(*points, None)
    pen.closePath()


def draw_glyph(rows, drop=0):
    pen = TTGlyphPen(None)
    for i, row in enumerate(rows):
        cy = (ROWS - 1 - i - drop) * PITCH + PITCH // 2
        for j, cell in enumerate(row):
            if cell == "#":
                draw_dot(pen, LEFT + j * PITCH, cy)
    return pen.glyph()


def glyph_name(char):
    return UV2AGL.get(ord(char), f"uni{ord(char):04X}")


def build():
    missing = [chr(c) for c in range(0x20, 0x7F) if chr(c) not in GLYPHS]
    if missing:
        raise ValueError(f"no glyph for {missing}")

    names = [".notdef"] + [glyph_name(c) for c in GLYPHS]
    glyphs = {".notdef": draw_glyph(parse(NOTDEF))}
    for char, rows in GLYPHS.items():
        glyphs[glyph_name(char)] = draw_glyph(parse(rows), DROP.get(char, 0))

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.updateHead(created=TIMESTAMP, modified=TIMESTAMP)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({ord(c): glyph_name(c) for c in GLYPHS})
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in names:
        glyph = fb.font["glyf"][name]
        glyph.recalcBounds(fb.font["glyf"])
        metrics[name] = (ADVANCE, glyph.xMin if glyph.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable(
        {
            "familyName": FAMILY,
            "styleName": STYLE,
            "uniqueFontIdentifier": f"{FAMILY} {STYLE} {VERSION}",
            "fullName": f"{FAMILY} {STYLE}",
            "psName": "LEDDotMatrix-Regular",
            "version": VERSION,
        }
    )
    panose = dict.fromkeys(PANOSE_FIELDS, 0) | {"bFamilyType": 2, "bProportion": 9}  # monospaced
    fb.setupOS2(
        usWeightClass=400,
        fsType=0,  # installable
        fsSelection=0x40,  # regular
        sTypoAscender=ASCENT,
        sTypoDescender=-DESCENT,
        sTypoLineGap=0,
        usWinAscent=ASCENT,
        usWinDescent=DESCENT,
        sxHeight=5 * PITCH,
        sCapHeight=ROWS * PITCH,
        panose=panose,
    )
    fb.setupPost(isFixedPitch=1)
    fb.font.recalcTimestamp = False
    return fb.font


def main():
    default = Path(__file__).resolve().parent.parent / "public" / "fonts" / "LEDDotMatrix.ttf"
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    font = build()
    out.parent.mkdir(parents=True, exist_ok=True)
    font.save(str(out))
    print(f"{out}: {len(font.getGlyphOrder())} glyphs")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The page's font of whole cells, for xterm.js's DOM renderer.

    web/cell_font.py OUTPUT.woff

Without WebGL, the browser draws the grid's box-drawing and block characters from a font,
and the machine's monospace font leaves seams: its line and block glyphs stop short of the
cell, or meet it at a fraction of a pixel. The glyphs made here overshoot the cell on every
side that must meet a neighbour. xterm.js clips each row to its height, so above and below
they end exactly at the row's edge; to the left and right they overlap the next cell by a
little, enough to cover the pixel that two glyphs would otherwise share.

The font has a space too, so that the browser takes the line's ascent and descent from it
(the "first available font" of CSS): the cell's height and the place of its middle then
follow from the numbers below, whatever monospace font draws the letters. Those numbers are
those of the common monospace designs, so the grid keeps the proportions it has with WebGL.
Everything else falls through to that monospace font.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Rattletumblekin Cells"
UNITS_PER_EM = 2048
ADVANCE = 1233  # a cell's width
ASCENT = 1901  # baseline to the cell's top
DESCENT = 483  # baseline to the cell's bottom
# The cell's middle, where the lines run and the half blocks meet: the browser puts the
# baseline ASCENT below the top of the line's content, and centres that in the row.
MIDDLE_X = ADVANCE // 2
MIDDLE_Y = (ASCENT - DESCENT) // 2
# Past the cell's top and bottom: cut off at the row's edge by xterm.js, whatever leading
# the browser adds to the line.
OVER_Y = 600
# Past its left and right: at least half a pixel from a font size of 8 pixels up, so that of
# two neighbours one covers the pixel they share in full, wherever their boundary falls in
# it. (Two partial coverages add up to less than a whole pixel: a seam.)
OVER_X = 128
LIGHT = 160  # a light line's thickness
HEAVY = 320
DOUBLE_GAP = 200  # from the middle to the centre of each line of a double line

TOP = ASCENT + OVER_Y
BOTTOM = -DESCENT - OVER_Y
LEFT = -OVER_X
RIGHT = ADVANCE + OVER_X

NONE, LIGHT_ARM, HEAVY_ARM, DOUBLE_ARM = 0, 1, 2, 3

# Each line glyph by its four arms: up, right, down, left.
ARMS = {
    0x2500: "0101", 0x2501: "0202", 0x2502: "1010", 0x2503: "2020",
    0x250C: "0110", 0x250D: "0210", 0x250E: "0120", 0x250F: "0220",
    0x2510: "0011", 0x2511: "0012", 0x2512: "0021", 0x2513: "0022",
    0x2514: "1100", 0x2515: "1200", 0x2516: "2100", 0x2517: "2200",
    0x2518: "1001", 0x2519: "1002", 0x251A: "2001", 0x251B: "2002",
    0x251C: "1110", 0x251D: "1210", 0x251E: "2110", 0x251F: "1120",
    0x2520: "2120", 0x2521: "2210", 0x2522: "1220", 0x2523: "2220",
    0x2524: "1011", 0x2525: "1012", 0x2526: "2011", 0x2527: "1021",
    0x2528: "2021", 0x2529: "2012", 0x252A: "1022", 0x252B: "2022",
    0x252C: "0111", 0x252D: "0112", 0x252E: "0211", 0x252F: "0212",
    0x2530: "0121", 0x2531: "0122", 0x2532: "0221", 0x2533: "0222",
    0x2534: "1101", 0x2535: "1102", 0x2536: "1201", 0x2537: "1202",
    0x2538: "2101", 0x2539: "2102", 0x253A: "2201", 0x253B: "2202",
    0x253C: "1111", 0x253D: "1112", 0x253E: "1211", 0x253F: "1212",
    0x2540: "2111", 0x2541: "1121", 0x2542: "2121", 0x2543: "2112",
    0x2544: "2211", 0x2545: "1122", 0x2546: "1221", 0x2547: "2212",
    0x2548: "1222", 0x2549: "2122", 0x254A: "2221", 0x254B: "2222",
    0x2550: "0303", 0x2551: "3030", 0x2552: "0310", 0x2553: "0130",
    0x2554: "0330", 0x2555: "0013", 0x2556: "0031", 0x2557: "0033",
    0x2558: "1300", 0x2559: "3100", 0x255A: "3300", 0x255B: "1003",
    0x255C: "3001", 0x255D: "3003", 0x255E: "1310", 0x255F: "3130",
    0x2560: "3330", 0x2561: "1013", 0x2562: "3031", 0x2563: "3033",
    0x2564: "0313", 0x2565: "0131", 0x2566: "0333", 0x2567: "1303",
    0x2568: "3101", 0x2569: "3303", 0x256A: "1313", 0x256B: "3131",
    0x256C: "3333",
    0x2574: "0001", 0x2575: "1000", 0x2576: "0100", 0x2577: "0010",
    0x2578: "0002", 0x2579: "2000", 0x257A: "0200", 0x257B: "0020",
    0x257C: "0201", 0x257D: "1020", 0x257E: "0102", 0x257F: "2010",
}


def thickness(weight):
    return HEAVY if weight == HEAVY_ARM else LIGHT


def line_rectangles(up, right, down, left):
    """The rectangles (x0, y0, x1, y1) of a line glyph; y grows upwards."""
    rects = []
    half = LIGHT // 2
    g = DOUBLE_GAP
    cx, cy = MIDDLE_X, MIDDLE_Y
    # The join of single lines: each arm reaches across the middle by half the thickest.
    reach = max(thickness(w) for w in (up, right, down, left) if w) // 2

    def vertical(x, thick, y0, y1):
        rects.append((x - thick // 2, y0, x + thick // 2, y1))

    def horizontal(y, thick, x0, x1):
        rects.append((x0, y - thick // 2, x1, y + thick // 2))

    # Single (light or heavy) arms. Beside a double line an arm ends at one of its two
    # lines: the far one where it closes a corner, the near one where the double line runs
    # on, and it runs straight through where the opposite arm goes on too.
    def single_end(opposite, double_before, double_after):
        if opposite or not (double_before or double_after):
            return 0, reach
        if double_before and double_after:
            return -g, half
        return g, half

    if up in (LIGHT_ARM, HEAVY_ARM):
        shift, extra = single_end(down, left == DOUBLE_ARM, right == DOUBLE_ARM)
        vertical(cx, thickness(up), cy - shift - extra, TOP)
    if down in (LIGHT_ARM, HEAVY_ARM):
        shift, extra = single_end(up, left == DOUBLE_ARM, right == DOUBLE_ARM)
        vertical(cx, thickness(down), BOTTOM, cy + shift + extra)
    if right in (LIGHT_ARM, HEAVY_ARM):
        shift, extra = single_end(left, up == DOUBLE_ARM, down == DOUBLE_ARM)
        horizontal(cy, thickness(right), cx - shift - extra, RIGHT)
    if left in (LIGHT_ARM, HEAVY_ARM):
        shift, extra = single_end(right, up == DOUBLE_ARM, down == DOUBLE_ARM)
        horizontal(cy, thickness(left), LEFT, cx + shift + extra)

    # Double arms: two light lines, each ending where it meets the lines across it. Where
    # (in screen terms) a double line turns a corner, its outer line ends at the outer line
    # of the other arm and its inner line at the inner one; a single line across it meets
    # both at the middle.
    def rail_end(same_side, other_side):
        if same_side == DOUBLE_ARM:
            return g
        if same_side == NONE and other_side == DOUBLE_ARM:
            return -g
        return 0

    if right == DOUBLE_ARM:
        horizontal(cy + g, LIGHT, cx + rail_end(up, down) - half, RIGHT)
        horizontal(cy - g, LIGHT, cx + rail_end(down, up) - half, RIGHT)
    if left == DOUBLE_ARM:
        horizontal(cy + g, LIGHT, LEFT, cx - rail_end(up, down) + half)
        horizontal(cy - g, LIGHT, LEFT, cx - rail_end(down, up) + half)
    if up == DOUBLE_ARM:
        vertical(cx - g, LIGHT, cy + rail_end(left, right) - half, TOP)
        vertical(cx + g, LIGHT, cy + rail_end(right, left) - half, TOP)
    if down == DOUBLE_ARM:
        vertical(cx - g, LIGHT, BOTTOM, cy - rail_end(left, right) + half)
        vertical(cx + g, LIGHT, BOTTOM, cy - rail_end(right, left) + half)
    return rects


def eighth_y(n):
    """n eighths of the cell's height up from its bottom."""
    return -DESCENT + (ASCENT + DESCENT) * n // 8


def eighth_x(n):
    return ADVANCE * n // 8


def shade_rectangles(pattern):
    """A shade as a grid of 4 x 8 dots per cell; pattern(column, row) says which are set."""
    rects = []
    for row in range(8):
        for column in range(4):
            if pattern(column, row):
                x0 = LEFT if column == 0 else eighth_x(2 * column)
                x1 = RIGHT if column == 3 else eighth_x(2 * column + 2)
                y0 = BOTTOM if row == 0 else eighth_y(row)
                y1 = TOP if row == 7 else eighth_y(row + 1)
                rects.append((x0, y0, x1, y1))
    return rects


def block_rectangles():
    """The block elements U+2580 to U+259F by code point."""
    blocks = {
        0x2580: [(LEFT, MIDDLE_Y, RIGHT, TOP)],
        0x2588: [(LEFT, BOTTOM, RIGHT, TOP)],
        0x2590: [(MIDDLE_X, BOTTOM, RIGHT, TOP)],
        0x2594: [(LEFT, eighth_y(7), RIGHT, TOP)],
        0x2595: [(eighth_x(7), BOTTOM, RIGHT, TOP)],
        0x2591: shade_rectangles(lambda column, row: (column + 2 * (row % 2)) % 4 == 0),
        0x2592: shade_rectangles(lambda column, row: (column + row) % 2 == 0),
        0x2593: shade_rectangles(lambda column, row: (column + 2 * (row % 2)) % 4 != 0),
    }
    # Lower one to seven eighths; the lower half is the one at the cell's middle.
    for n in range(1, 8):
        blocks[0x2580 + n] = [(LEFT, BOTTOM, RIGHT, MIDDLE_Y if n == 4 else eighth_y(n))]
    # Left seven eighths down to one eighth; the left half at the middle.
    for n in range(7, 0, -1):
        blocks[0x2589 + 7 - n] = [(LEFT, BOTTOM, MIDDLE_X if n == 4 else eighth_x(n), TOP)]
    quadrants = {
        "upper left": (LEFT, MIDDLE_Y, MIDDLE_X, TOP),
        "upper right": (MIDDLE_X, MIDDLE_Y, RIGHT, TOP),
        "lower left": (LEFT, BOTTOM, MIDDLE_X, MIDDLE_Y),
        "lower right": (MIDDLE_X, BOTTOM, RIGHT, MIDDLE_Y),
    }
    for point, parts in {
        0x2596: ["lower left"],
        0x2597: ["lower right"],
        0x2598: ["upper left"],
        0x2599: ["upper left", "lower left", "lower right"],
        0x259A: ["upper left", "lower right"],
        0x259B: ["upper left", "upper right", "lower left"],
        0x259C: ["upper left", "upper right", "lower right"],
        0x259D: ["upper right"],
        0x259E: ["upper right", "lower left"],
        0x259F: ["upper right", "lower left", "lower right"],
    }.items():
        blocks[point] = [quadrants[part] for part in parts]
    return blocks


def merged(rects):
    """The rectangles, those in line with one another that overlap or touch joined into one:
    a line straight through the cell is one rectangle. Rasterisers add up the coverage of
    overlapping contours at their antialiased edges, so two arms overlapping along a line
    would brighten its edge where they overlap. Where lines meet, their rectangles still
    overlap: cut into pieces that only touch, or drawn as one outline, the corners come out
    with slivers, the hinting moving each piece's edges its own way."""
    rects = [list(r) for r in rects]
    joined = True
    while joined:
        joined = False
        for a in range(len(rects)):
            for b in range(a + 1, len(rects)):
                ra, rb = rects[a], rects[b]
                same_columns = ra[0] == rb[0] and ra[2] == rb[2] and ra[1] <= rb[3] and rb[1] <= ra[3]
                same_rows = ra[1] == rb[1] and ra[3] == rb[3] and ra[0] <= rb[2] and rb[0] <= ra[2]
                if same_columns or same_rows:
                    rects[a] = [min(ra[0], rb[0]), min(ra[1], rb[1]), max(ra[2], rb[2]), max(ra[3], rb[3])]
                    del rects[b]
                    joined = True
                    break
            if joined:
                break
    return [tuple(r) for r in rects]


def glyph_of(rects):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in merged(rects):
        # Clockwise: TrueType's filled direction.
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def build(path):
    shapes = {point: line_rectangles(*(int(arm) for arm in arms)) for point, arms in ARMS.items()}
    shapes.update(block_rectangles())
    names = {0x20: "space"} | {point: f"uni{point:04X}" for point in sorted(shapes)}
    order = [".notdef"] + [names[point] for point in sorted(names)]
    glyphs = {".notdef": glyph_of([]), "space": glyph_of([])}
    glyphs.update({names[point]: glyph_of(rects) for point, rects in shapes.items()})

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    # The same bytes from the same source: no time stamps of the build.
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(names)
    builder.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        glyph = glyphs[name]
        glyph.recalcBounds(builder.font["glyf"])
        metrics[name] = (ADVANCE, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    builder.setupHead(unitsPerEm=UNITS_PER_EM, created=0, modified=0)
    builder.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{FAMILY} Regular",
        "fullName": f"{FAMILY} Regular",
        "psName": FAMILY.replace(" ", "") + "-Regular",
        "version": "Version 1.0",
    })
    builder.setupOS2(
        version=4,
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        # Regular, and the typographic ascent and descent above are the ones to use.
        fsSelection=0x40 | 0x80,
        achVendID="NONE",
    )
    builder.setupPost(isFixedPitch=1)
    builder.font.flavor = "woff"
    builder.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: web/cell_font.py OUTPUT.woff")
    build(sys.argv[1])

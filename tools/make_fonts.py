#!/usr/bin/python3
"""Makes the four embedded UI fonts from Debian's font packages.

Run at authoring time only (CI never installs the font packages):

    apt-get install -y fonts-croscore fonts-noto-extra fonts-noto-cjk-extra python3-fonttools
    /usr/bin/python3 tools/make_fonts.py

Arimo Regular and Noto Sans Light / Medium are copied unchanged. The CJK face is the
Simplified Chinese Medium face of Noto Sans CJK, cut down to the characters the
system shows, converted to TrueType outlines and renamed "LYR UI CJK" so that it can
never be mistaken for (or shadow) an installed Noto font. JUCE on Linux has no font
fall-back, so every character of every text the editor draws in Chinese or Japanese
must be in this face: rerun the script whenever such a text changes.

The output is reproducible: the same packages and the same texts give the same bytes.
"""

import argparse
import os
import shutil
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

COPIED_FONTS = [
    ("/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf", "Arimo-Regular.ttf"),
    ("/usr/share/fonts/truetype/noto/NotoSans-Light.ttf", "NotoSans-Light.ttf"),
    ("/usr/share/fonts/truetype/noto/NotoSans-Medium.ttf", "NotoSans-Medium.ttf"),
]

CJK_COLLECTION = "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc"
CJK_SOURCE_FULL_NAME = "Noto Sans CJK SC Medium"
CJK_OUTPUT = "NotoSansSC-Medium.ttf"

FAMILY = "LYR UI CJK"
SUBFAMILY = "Medium"
FULL_NAME = "LYR UI CJK Medium"
POSTSCRIPT_NAME = "LYR-UI-CJK-Medium"

# Blocks kept whole: Latin and its punctuation (the face also draws mixed texts such
# as "Durid U 440 Hz"), the CJK punctuation, both kana syllabaries and the full-width
# forms.
BASE_RANGES = [
    (0x0020, 0x007E),
    (0x00A0, 0x00FF),
    (0x2010, 0x2027),
    (0x2030, 0x203A),
    (0x2190, 0x2193),
    (0x2212, 0x2212),
    (0x3000, 0x303F),
    (0x3041, 0x309F),
    (0x30A0, 0x30FF),
    (0xFF01, 0xFF5E),
    (0xFFE0, 0xFFE6),
]

# Where the system's own texts live: parameter names and choices (the parameter
# table in shared/), preset and UI texts, vector documents. Every non-ASCII character
# found there is kept. Every folder of the product's code is listed, so that a text
# that moves between layers stays covered.
SCANNED_DIRECTORIES = ["shared", "engine", "library", "processor", "presets", "editor", "plugin",
                       "resources"]
SCANNED_SUFFIXES = (".cpp", ".h", ".json", ".lyrui")
EXTRA_CHARACTERS = os.path.join("resources", "fonts", "ExtraCharacters.txt")


def wanted_characters(repo):
    chars = set()
    for low, high in BASE_RANGES:
        chars.update(range(low, high + 1))

    for directory in SCANNED_DIRECTORIES:
        root_dir = os.path.join(repo, directory)
        for root, dirs, files in os.walk(root_dir):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SCANNED_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                with open(path, "r", encoding="utf-8", errors="ignore") as handle:
                    for line in handle:
                        chars.update(ord(c) for c in line if ord(c) >= 0x80)

    with open(os.path.join(repo, EXTRA_CHARACTERS), "r", encoding="utf-8") as handle:
        for line in handle:
            if not line.startswith("#"):
                chars.update(ord(c) for c in line if ord(c) >= 0x80)

    # Line and format controls never need a glyph.
    return sorted(c for c in chars if c >= 0x20 and not 0xFE00 <= c <= 0xFE0F)


def find_cjk_face(path):
    for index in range(8):
        try:
            font = TTFont(path, fontNumber=index, recalcTimestamp=False)
        except Exception:
            break
        if font["name"].getDebugName(4) == CJK_SOURCE_FULL_NAME:
            return font
    sys.exit("no face named %r in %s" % (CJK_SOURCE_FULL_NAME, path))


def to_truetype_outlines(font):
    """Replaces the CFF outlines by quadratic glyf outlines (at most 1 unit off)."""
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in glyph_order:
        tt_pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(tt_pen, 1.0, reverse_direction=True))
        glyphs[name] = tt_pen.glyph()

    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = glyph_order
    glyf.glyphs = glyphs
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)

    hmtx = font["hmtx"]
    for name, glyph in glyphs.items():
        advance, _ = hmtx.metrics[name]
        hmtx.metrics[name] = (advance, getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0)

    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.numGlyphs = len(glyph_order)

    post = font["post"]
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    font.sfntVersion = "\x00\x01\x00\x00"


def rename(font):
    name = font["name"]
    replaced = {1, 2, 3, 4, 6, 16, 17, 18, 21, 22}
    name.names = [record for record in name.names if record.nameID not in replaced]
    version = font["head"].fontRevision
    for name_id, text in ((1, FAMILY), (2, SUBFAMILY), (3, "%.3f;LYR;%s" % (version, POSTSCRIPT_NAME)),
                          (4, FULL_NAME), (6, POSTSCRIPT_NAME)):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    name.setName("Subset of Noto Sans CJK SC Medium, converted to TrueType outlines and renamed "
                 "for the LYR user interface.", 10, 3, 1, 0x409)


def make_cjk_face(repo, output_path):
    font = find_cjk_face(CJK_COLLECTION)
    cmap = font.getBestCmap()
    characters = [c for c in wanted_characters(repo) if c in cmap]

    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    options.hinting = False
    options.drop_tables += ["VORG", "vhea", "vmtx", "BASE"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=characters)
    subsetter.subset(font)

    to_truetype_outlines(font)
    rename(font)
    font.save(output_path, reorderTables=True)
    return len(characters), len(font.getGlyphOrder())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repo", default=REPO, help="repository root whose texts are scanned")
    parser.add_argument("--output", default=os.path.join(REPO, "resources", "fonts"), help="output folder")
    args = parser.parse_args()

    os.makedirs(args.output, exist_ok=True)
    for source, target in COPIED_FONTS:
        shutil.copyfile(source, os.path.join(args.output, target))
        print("copied %s" % target)

    count, glyphs = make_cjk_face(args.repo, os.path.join(args.output, CJK_OUTPUT))
    print("made %s: %d characters, %d glyphs, %d bytes"
          % (CJK_OUTPUT, count, glyphs, os.path.getsize(os.path.join(args.output, CJK_OUTPUT))))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes assets/fonts/ui-font.ttf: the UI's font (DejaVu Sans Bold, from fonts-dejavu-core) cut
down to the glyphs the game's texts can use, for the browser, which downloads it with the page.

The glyphs kept: printable ASCII (every number, name and message the game makes up), the
ellipsis Dear ImGui ends a cut text with, and every other character that the scene data, the
settings or the game's and the window's sources hold, written out or as escapes. The outlines and metrics of the glyphs kept
are those of the full font, so text is measured and set alike on the desktop and in the browser.
The font's names keep its copyright and licence.

  python3 tools/gen_ui_font.py           write it
  python3 tools/gen_ui_font.py --check   compare it with the committed file
"""

import glob
import io
import re
import os
import sys

import generated

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:  # Debian's python3-fonttools, seen from another Python of the same version
    sys.path.append("/usr/lib/python3/dist-packages")
    from fontTools import subset
    from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
TARGET = "assets/fonts/ui-font.ttf"
TEXTS = ["assets/**/*.json", "game/**/*.cpp", "game/**/*.h", "render/src/*.cpp", "app/**/*.cpp"]


def escaped(text):
    """The characters that C++ strings spell as escapes: UTF-8 bytes (\\xC2\\xB7) or \\u and \\U."""
    chars = set()
    for run in re.findall(r"(?:\\x[0-9A-Fa-f]{2})+", text):
        chars |= set(bytes(int(h, 16) for h in re.findall(r"[0-9A-Fa-f]{2}", run)).decode("utf-8", "ignore"))
    for code in re.findall(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})", text):
        chars.add(chr(int(code[0] or code[1], 16)))
    return chars


def characters():
    chars = {chr(c) for c in range(0x20, 0x7F)} | {"\u2026"}
    for pattern in TEXTS:
        for path in glob.glob(os.path.join(generated.ROOT, pattern), recursive=True):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            chars |= {c for c in text if ord(c) >= 0x80} | escaped(text)
    return {c for c in chars if ord(c) >= 0x20}


def generate():
    # The timestamps stay the source's, so that the same source gives the same bytes.
    font = TTFont(SOURCE, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = []  # Dear ImGui sets glyphs one by one: no shaping
    options.hinting = False       # nor hinting
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]  # the names, the copyright and the licence
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in characters()))
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    return {TARGET: out.getvalue()}


if __name__ == "__main__":
    generated.run(generate, __doc__.splitlines()[0])

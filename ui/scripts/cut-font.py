"""Cuts the pretendard package's variable font into the page's faces; run by subset-font.mjs.

Argument: a JSON file {"source": path, "cuts": [{"path": ..., "unicodes": [...], "jamo": bool}]}.
"""
import json
import re
import sys
import unicodedata

import brotli
from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.woff2 import WOFF2FlavorData

JAMO_BLOCKS = [(0x1100, 0x11FF), (0xA960, 0xA97F), (0xD7B0, 0xD7FF)]


def jamo_letters(cmap):
    """Each conjoining jamo the font has a letter for, with that letter: the compatibility letter of
    the same name (CHOSEONG KIYEOK and JONGSEONG KIYEOK are both LETTER KIYEOK), the fillers the
    blank one. The font draws no conjoining jamo of its own. With them, a decomposed text composes
    into the face's syllables as it is shaped, and a jamo that is no part of a syllable shows as the
    letter it names."""
    letters = {}
    for first, last in JAMO_BLOCKS:
        for cp in range(first, last + 1):
            name = unicodedata.name(chr(cp), '')
            match = re.fullmatch(r'HANGUL (?:CHOSEONG|JUNGSEONG|JONGSEONG) (.+)', name)
            if not match:
                continue
            wanted = 'HANGUL FILLER' if match[1] == 'FILLER' else 'HANGUL LETTER ' + match[1]
            try:
                letter = ord(unicodedata.lookup(wanted))
            except KeyError:
                continue
            if letter in cmap:
                letters[cp] = letter
    return letters


# The licence (SIL OFL 1.1) reserves the name "Pretendard" for the unmodified font, and a cut is a
# modified version: its own names (family, full, PostScript and the instances') say "Orvane Sans"
# instead, while the copyright, licence and credit records stay as they are. The page calls the
# faces by the family name it gives them; that name is the page's, not the file's.
def rename(font):
    for record in font['name'].names:
        if record.nameID in (1, 3, 4, 6, 16, 25) or (256 <= record.nameID and 'Pretendard' in record.toUnicode()):
            record.string = record.toUnicode().replace('PretendardVariable', 'OrvaneSansVariable').replace(
                'Pretendard', 'Orvane Sans')


def cut(source, path, unicodes, jamo):
    # The source's own timestamp is kept, so that the same inputs write the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    wanted = set(unicodes)
    if jamo:
        for table in font['cmap'].tables:
            if table.isUnicode():
                for cp, letter in jamo_letters(table.cmap).items():
                    table.cmap[cp] = table.cmap[letter]
        wanted |= set(jamo_letters(font.getBestCmap()))
    options = subset.Options()
    options.layout_features = ['*']
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(wanted))
    subsetter.subset(font)
    rename(font)
    # Written in the form the web view unpacks fastest, on the page's one thread before it can show
    # the text: glyf and loca stored as they are (WOFF2's null transform; rebuilding transformed
    # outlines cost the view about 3 ms per 600 KB) and brotli at quality 9 (10 and 11 decode about
    # 2 ms slower there, for 10 % fewer bytes). fontTools always compresses at 11, hence the wrapper.
    font.flavor = 'woff2'
    font.flavorData = WOFF2FlavorData(transformedTables=())
    compress = brotli.compress
    brotli.compress = lambda data, **kw: compress(data, **{**kw, 'quality': 9})
    try:
        font.save(path, reorderTables=False)
    finally:
        brotli.compress = compress


def main():
    with open(sys.argv[1]) as f:
        spec = json.load(f)
    for c in spec['cuts']:
        cut(spec['source'], c['path'], c['unicodes'], c.get('jamo', False))


if __name__ == '__main__':
    main()

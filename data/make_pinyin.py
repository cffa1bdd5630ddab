#!/usr/bin/env python3
"""Builds the pinyin table (pinyin.txt, GBK) of the 6,763 GB2312 characters.

One line per character in GB2312 order (lead bytes B0 to F7, trail bytes A1 to FE):
the character, a space, its reading. The reading is the first value of Unihan's
kMandarin with the tone marks dropped, "ü" written "v", and "üe" written "ue".

Usage: make_pinyin.py [Unihan_Readings.txt or .txt.bz2] [output]
"""
import bz2
import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"

INITIALS = "zh ch sh b p m f d t n l g k h j q x r z c s y w".split()
FINALS = ("ang eng an ai ao ou er en ei a o e uang iang iong ing ong uai uan iao ian "
          "ui iu ie ue in un ia ua uo i u v").split()
SYLLABLE = re.compile("(%s)?(%s)" % ("|".join(INITIALS), "|".join(FINALS)))
# Readings outside those initials and finals that are kept as they are.
ACCEPTED = {"嗯": "n"}
TONE_MARKS = "\u0300\u0301\u0304\u030c"  # grave, acute, macron, caron; the diaeresis stays
CHECKS = {"女": "nv", "略": "lue", "学": "xue", "中": "zhong", "新": "xin", "闻": "wen"}


def toneless(reading):
    plain = "".join(c for c in unicodedata.normalize("NFD", reading) if c not in TONE_MARKS)
    plain = unicodedata.normalize("NFC", plain)
    return plain.replace("üe", "ue").replace("ü", "v")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else UNIHAN
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "pinyin.txt")
    opener = bz2.open if source.endswith(".bz2") else open
    mandarin = {}
    with opener(source, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field == "kMandarin":
                mandarin[chr(int(code[2:], 16))] = value.split()[0]

    lines = []
    readings = {}
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                ch = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                continue  # the five unassigned positions at the end of row 55
            if ch not in mandarin:
                sys.exit(f"Unihan has no kMandarin for {ch} (U+{ord(ch):04X})")
            reading = toneless(mandarin[ch])
            if not SYLLABLE.fullmatch(reading) and ACCEPTED.get(ch) != reading:
                sys.exit(f"{ch}: {mandarin[ch]} gives {reading!r}, not a syllable of the table")
            readings[ch] = reading
            lines.append(f"{ch} {reading}\n")
    if len(lines) != 6763:
        sys.exit(f"expected 6763 characters, found {len(lines)}")
    for ch, want in CHECKS.items():
        if readings[ch] != want:
            sys.exit(f"{ch} reads {readings[ch]}, expected {want}")
    with open(out_path, "wb") as f:
        f.write("".join(lines).encode("gbk"))
    print(f"{out_path}: {len(lines)} readings")


if __name__ == "__main__":
    main()

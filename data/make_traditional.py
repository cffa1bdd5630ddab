#!/usr/bin/env python3
"""Builds the simplified-to-traditional table (traditional.txt, GBK).

Every GB2312 character is converted on its own by OpenCC's s2t configuration, which
gives the preferred traditional form (么 -> 麼, 后 -> 後). A mapping is kept only
where the traditional form differs and is one Chinese character of two bytes in
GBK, so that a conversion never changes the length of a text in bytes. One line per
mapping, in GB2312 order: the simplified character, then the traditional one.

Usage: make_traditional.py [opencc command] [output]
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKS = {"么": "麼", "后": "後", "里": "裏", "干": "幹", "发": "發", "国": "國"}


def gbk_pair(ch):
    try:
        raw = ch.encode("gbk")
    except UnicodeEncodeError:
        return None
    return raw if len(raw) == 2 and raw.decode("gbk") == ch else None


def main():
    opencc = sys.argv[1] if len(sys.argv) > 1 else "opencc"
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "traditional.txt")
    chars = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                chars.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    # One character a line: OpenCC then cannot join neighbours into a phrase.
    result = subprocess.run([opencc, "-c", "s2t.json"], input="\n".join(chars) + "\n",
                            capture_output=True, text=True, encoding="utf-8", check=True)
    converted = result.stdout.split("\n")[: len(chars)]
    if len(converted) != len(chars):
        sys.exit("opencc gave fewer lines than it was given")

    lines = []
    mapping = {}
    for simp, trad in zip(chars, converted):
        if trad == simp or len(trad) != 1 or not ("\u4e00" <= trad <= "\u9fff"):
            continue
        if gbk_pair(trad) is None:
            continue
        mapping[simp] = trad
        lines.append(simp + trad + "\n")
    for simp, want in CHECKS.items():
        if mapping.get(simp) != want:
            sys.exit(f"{simp} maps to {mapping.get(simp)}, expected {want}")
    with open(out_path, "wb") as f:
        f.write("".join(lines).encode("gbk"))
    print(f"{out_path}: {len(lines)} mappings")


if __name__ == "__main__":
    main()

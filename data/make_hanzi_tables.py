#!/usr/bin/env python3
"""Converts the three character tables of the random Chinese text generator to GBK.

The sources are UTF-8 files of one line each (see README.md for where they come
from). The outputs hold the characters only, two bytes each, no separators and no
final line break.

Usage: make_hanzi_tables.py <folder with the UTF-8 tables> [output folder]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# source file, output file, count, first characters, last characters
TABLES = [
    ("hanzi-frequent-498.txt", "hanzi_frequent_498.txt", 498,
     "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出", "照参红细引听该铁价严"),
    ("hanzi-common-2500.txt", "hanzi_common_2500.txt", 2500,
     "一乙二十丁厂七卜人入八九几儿了力乃刀又三于干亏士工土才寸下大", "嚼嚷籍魔灌蠢霸露囊罐"),
    ("hanzi-common-1000.txt", "hanzi_common_1000.txt", 1000,
     "匕刁丐歹戈夭仑讥冗邓艾夯凸卢叭叽皿凹囚矢乍尔冯玄邦迂邢芋芍吏", "鳞糯譬霹躏髓蘸镶瓤矗"),
]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    source_dir = sys.argv[1]
    out_dir = sys.argv[2] if len(sys.argv) > 2 else HERE
    for source, output, count, first, last in TABLES:
        with open(os.path.join(source_dir, source), encoding="utf-8") as f:
            chars = f.read().strip()
        if len(chars) != count or len(set(chars)) != count:
            sys.exit(f"{source}: expected {count} distinct characters, found {len(chars)}")
        if not chars.startswith(first) or not chars.endswith(last):
            sys.exit(f"{source}: unexpected first or last characters")
        raw = chars.encode("gbk")
        if len(raw) != 2 * count:
            sys.exit(f"{source}: a character is not two bytes in GBK")
        with open(os.path.join(out_dir, output), "wb") as f:
            f.write(raw)
        print(f"{output}: {count} characters")


if __name__ == "__main__":
    main()

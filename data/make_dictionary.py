#!/usr/bin/env python3
"""Builds the word segmenter's dictionary (dictionary.txt, GBK).

The words are the most frequent words of jieba's dict.txt ("word frequency tag" a
line) that have 2 to 8 characters, all of them Chinese characters of two bytes in
GBK, plus our own ASCII and mixed words from extra_words.list. The output is one GBK
string: a space, then every word followed by a space, the words ordered by their
length in bytes, longest first, and within one length by frequency (our own words
after jieba's, in the order of the list).

Usage: make_dictionary.py [jieba-dict.txt] [extra_words.list] [output]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
JIEBA_DICT = "/usr/lib/python3/dist-packages/jieba/dict.txt"
WORDS_FROM_JIEBA = 40000
MUST_HOLD = ["中华人民共和国", "文化大革命", "一九四九年", "中央人民广播电台", "成立"]

CJK = re.compile(r"[\u4e00-\u9fff]")
ASCII_WORD_CHAR = re.compile(r"[a-z0-9]")


def gbk2(ch):
    try:
        return len(ch.encode("gbk")) == 2
    except UnicodeEncodeError:
        return False


def chinese_word(word):
    return 2 <= len(word) <= 8 and all(CJK.fullmatch(c) and gbk2(c) for c in word)


def own_word(word):
    return 2 <= len(word) <= 8 and all(
        ASCII_WORD_CHAR.fullmatch(c) or (CJK.fullmatch(c) and gbk2(c)) for c in word)


def main():
    jieba_path = sys.argv[1] if len(sys.argv) > 1 else JIEBA_DICT
    extra_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "extra_words.list")
    out_path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(HERE, "dictionary.txt")

    freq = {}
    with open(jieba_path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            word, count = parts[0], int(parts[1])
            if chinese_word(word):
                freq[word] = max(count, freq.get(word, 0))
    # Most frequent first; equal frequencies in GBK byte order, so that the cut
    # inside a run of equal frequencies is the same on every machine.
    ranked = sorted(freq, key=lambda w: (-freq[w], w.encode("gbk")))[:WORDS_FROM_JIEBA]

    extra = []
    with open(extra_path, encoding="utf-8") as f:
        for line in f:
            word = line.strip()
            if not word or word.startswith("#"):
                continue
            if word != word.lower() or not own_word(word):
                sys.exit(f"extra word not of the dictionary's form: {word!r}")
            extra.append(word)

    seen = set()
    words = []  # (rank, word)
    for rank, word in enumerate(ranked + extra):
        if word in seen:
            continue
        seen.add(word)
        words.append((rank, word))
    for word in MUST_HOLD:
        if word not in seen:
            sys.exit(f"the dictionary lacks {word}")

    words.sort(key=lambda rw: (-len(rw[1].encode("gbk")), rw[0]))
    text = " " + "".join(w + " " for _, w in words)
    with open(out_path, "wb") as f:
        f.write(text.encode("gbk"))
    print(f"{out_path}: {len(words)} words, {len(text.encode('gbk'))} bytes")


if __name__ == "__main__":
    main()

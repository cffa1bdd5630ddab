#pragma once

// A long article-like GBK text for segmentation tests and benchmarks: dictionary
// words, loose characters, cut-off long words, Chinese punctuation, Latin words in
// mixed case, numbers, markup, entities and line breaks, in a fixed pseudo-random
// order (the same text for a given size and seed).

#include "text/builtin_data.h"
#include "text/random_text.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::testing {

inline std::string MixedChineseText(size_t bytes, unsigned seed = 20240601) {
    std::vector<std::string_view> words;
    const std::string_view dictionary = builtinDictionary();
    for (size_t pos = 1; pos < dictionary.size();) {
        const size_t space = dictionary.find(' ', pos);
        if (space == std::string_view::npos) break;
        if (space > pos) words.push_back(dictionary.substr(pos, space - pos));
        pos = space + 1;
    }
    const std::string& frequent = HanziTable(0);
    const std::string& common = HanziTable(1);
    static const char* const kPunctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA1\xB0", "\xA1\xB1",
                                               "\xA3\xBB", "\xA3\xBA", "\xA3\xBF", "\xA3\xA1", "\xA1\xA1"};
    static const char* const kLatin[] = {"Windows", "GDP", "The ", "in", "CN", "Linux ", "iPhone",
                                         "http://www.example.cn/a.html", "WWW", " and ", "QQ", "2008",
                                         "1949", "10", "5G", "HTML", "office", "IP", "x", "AbC"};
    static const char* const kMarkup[] = {"<p>", "</p>", "<br />", "&nbsp;", "&amp;nbsp;", "<a href=\"/x\">",
                                          "</a>", ">", "<", "&#20013;", "&LT;", "<img src=x.jpg>", "&hellip;"};
    static const char* const kOddBytes[] = {"\x81\x40", "\xFE\x4F", "\xA3\xC1\xA3\xC2", "\xD7\xFA", "\t", "~"};

    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        const size_t roll = pick(100);
        if (roll < 50) {
            text.append(words[pick(words.size())]);
        } else if (roll < 62) {
            text.append(frequent, pick(frequent.size() / 2) * 2, 2);
        } else if (roll < 68) {
            text.append(common, pick(common.size() / 2) * 2, 2);
        } else if (roll < 72) {
            // A long word without its last character: the matcher must fall back.
            const std::string_view w = words[pick(words.size() / 8)];
            text.append(w.substr(0, w.size() - 2));
        } else if (roll < 82) {
            text.append(kPunctuation[pick(std::size(kPunctuation))]);
        } else if (roll < 88) {
            std::string latin = kLatin[pick(std::size(kLatin))];
            if (pick(2)) for (char& c : latin) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            text.append(latin);
        } else if (roll < 93) {
            text.append(kMarkup[pick(std::size(kMarkup))]);
        } else if (roll < 96) {
            text.append(pick(3) ? "\r\n" : "\n");
        } else {
            text.append(kOddBytes[pick(std::size(kOddBytes))]);
        }
    }
    return text;
}

} // namespace vesk::testing

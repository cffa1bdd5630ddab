#pragma once

// Word segmentation the plain way: one substring search of the flat dictionary string
// per text position and per candidate occurrence, no index. The engine's indexed
// segmenter must give exactly its words; tests and benchmarks compare the two.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::reference {

struct FlatSegmentation {
    std::vector<std::string> words;  // the matched words in order
    std::string joined;              // every word and unmatched character, each followed by the separator
};

// `text` is already cleaned of markup; the lower-casing and the matching are done here.
inline FlatSegmentation FlatSegment(std::string_view dictionary, std::string_view text,
                                    std::string_view separator) {
    constexpr size_t npos = std::string_view::npos;
    std::string work(text);
    for (size_t i = 0; i < work.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(work[i]);
        if (c >= 0x80) ++i;  // the second byte of a GBK character is never a letter
        else if (c >= 'A' && c <= 'Z') work[i] = static_cast<char>(c + 32);
    }

    // 1-based start and end byte of every character.
    auto splitChars = [](std::string_view s, std::vector<std::int32_t>& starts, std::vector<std::int32_t>& ends) {
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            size_t len = 1;
            if (c >= 0x80 && i + 1 < s.size()) len = 2;
            else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') len = 2;
            starts.push_back(static_cast<std::int32_t>(i + 1));
            ends.push_back(static_cast<std::int32_t>(i + len));
            i += len;
        }
    };
    std::vector<std::int32_t> starts, ends;
    splitChars(work, starts, ends);
    const size_t k = starts.size();
    const size_t l = work.size();

    FlatSegmentation out;
    for (size_t u = 0; u < k;) {
        const size_t begin = static_cast<size_t>(starts[u]) - 1;
        const size_t end = static_cast<size_t>(u + 1 < k ? ends[u + 1] : ends[u]);
        const std::string_view window(work.data() + begin, end - begin);
        std::string_view match;
        if (window != " ") {
            size_t from = 0;
            while (true) {
                const size_t p = dictionary.find(window, from);
                if (p == npos) break;
                if (p == 0 || dictionary[p - 1] != ' ') {  // inside a word
                    from = p + 1;
                    continue;
                }
                size_t space = dictionary.find(' ', p);
                if (space == npos) space = dictionary.size();
                const std::string_view word = dictionary.substr(p, space - p);
                from = space;
                if (begin + word.size() > l) continue;
                if (std::string_view(work).substr(begin, word.size()) == word) {
                    match = word;
                    break;
                }
            }
        }
        if (!match.empty()) {
            out.words.emplace_back(match);
            out.joined.append(match);
            out.joined.append(separator);
            std::vector<std::int32_t> ws, we;
            splitChars(match, ws, we);
            u += ws.size();
        } else {
            out.joined.append(work, begin, static_cast<size_t>(ends[u]) - begin);
            out.joined.append(separator);
            ++u;
        }
    }
    return out;
}

} // namespace vesk::reference

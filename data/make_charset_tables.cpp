// Writes the charset tables that stand in for iconv where there is none (Windows):
// every code of GB18030, BIG5 and BIG5-HKSCS and every Unicode character, put through
// glibc's iconv on the build machine, so the program converts with the same bytes on
// both systems.
//
//   make_charset_tables OUT
//
// The file, little-endian 32-bit words:
//   "VKCT" 1, then per charset (GB18030, BIG5, BIG5-HKSCS):
//     256 words: the character of each single byte, or kNone
//     128 * 256 words: the character of each two-byte code 80xx..FFxx (first byte not
//       a character alone), kNone, or kPair | n for the n-th pair of characters
//     count, count * 2 words: the pairs of characters
//     count, count * 3 words: runs of four-byte codes (first index, first character,
//       length); the index of b1 b2 b3 b4 is ((b1-81)*10 + b2-30)*1260 + (b3-81)*10 + b4-30
//     count, count * 2 words: the encoding of characters that have a one- or two-byte
//       code (character, code: the bytes big-endian, 1 to FFFF), by character
//     count, count * 3 words: runs of characters encoded with four-byte codes
//       (first character, first index, length)
//   (the two encoding lists are empty for BIG5-HKSCS)
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kPair = 0x80000000;

struct Decoded {
    bool ok = false;
    std::vector<uint32_t> chars;
};

// The characters of exactly these bytes, all of them consumed, or not ok.
Decoded decode(iconv_t cd, const unsigned char* bytes, size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    size_t inLeft = n;
    uint32_t out[8];
    char* o = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    Decoded d;
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return d;
    if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) return d;
    const size_t count = (sizeof out - outLeft) / 4;
    if (count == 0) return d;
    d.ok = true;
    d.chars.assign(out, out + count);  // UTF-32LE on a little-endian machine
    return d;
}

// The bytes of one character, or empty.
std::string encode(iconv_t cd, uint32_t cp) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(&cp);
    size_t inLeft = 4;
    char out[16];
    char* o = out;
    size_t outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return {};
    if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) return {};
    return std::string(out, sizeof out - outLeft);
}

uint32_t fourByteIndex(const unsigned char* b) {
    return ((b[0] - 0x81u) * 10 + (b[1] - 0x30u)) * 1260 + (b[2] - 0x81u) * 10 + (b[3] - 0x30u);
}

void fail(const char* what) {
    std::fprintf(stderr, "make_charset_tables: %s\n", what);
    std::exit(1);
}

void put(std::vector<uint32_t>& out, uint32_t w) { out.push_back(w); }

void writeCharset(std::vector<uint32_t>& out, const char* name) {
    iconv_t dec = iconv_open("UTF-32LE", name);
    iconv_t enc = iconv_open(name, "UTF-32LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) fail(name);
    const bool gb = std::strcmp(name, "GB18030") == 0;

    bool single[256];
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const Decoded d = decode(dec, &byte, 1);
        single[b] = d.ok && d.chars.size() == 1;
        put(out, single[b] ? d.chars[0] : kNone);
    }
    if (!single[0] || !single[0x7F]) fail("ASCII is not one byte a character");
    std::vector<uint32_t> pairs;
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const Decoded d = single[lead] ? Decoded{} : decode(dec, bytes, 2);
            if (!d.ok || d.chars.size() > 2) {
                put(out, kNone);
            } else if (d.chars.size() == 1) {
                put(out, d.chars[0]);
            } else {
                put(out, kPair | static_cast<uint32_t>(pairs.size() / 2));
                pairs.push_back(d.chars[0]);
                pairs.push_back(d.chars[1]);
            }
        }
    }
    put(out, static_cast<uint32_t>(pairs.size() / 2));
    out.insert(out.end(), pairs.begin(), pairs.end());

    // Four-byte codes: GB18030 only.
    std::vector<uint32_t> runs;
    if (gb) {
        unsigned char b[4];
        for (unsigned b1 = 0x81; b1 <= 0xFE; ++b1)
            for (unsigned b2 = 0x30; b2 <= 0x39; ++b2)
                for (unsigned b3 = 0x81; b3 <= 0xFE; ++b3)
                    for (unsigned b4 = 0x30; b4 <= 0x39; ++b4) {
                        b[0] = static_cast<unsigned char>(b1);
                        b[1] = static_cast<unsigned char>(b2);
                        b[2] = static_cast<unsigned char>(b3);
                        b[3] = static_cast<unsigned char>(b4);
                        const Decoded d = decode(dec, b, 4);
                        if (!d.ok) continue;
                        if (d.chars.size() != 1) fail("a four-byte code of more than one character");
                        const uint32_t index = fourByteIndex(b), cp = d.chars[0];
                        const size_t n = runs.size();
                        if (n && runs[n - 3] + runs[n - 1] == index && runs[n - 2] + runs[n - 1] == cp) ++runs[n - 1];
                        else runs.insert(runs.end(), {index, cp, 1});
                    }
    }
    put(out, static_cast<uint32_t>(runs.size() / 3));
    out.insert(out.end(), runs.begin(), runs.end());

    // The way back, character by character, as iconv writes each. BIG5-HKSCS is only
    // ever read: its writing joins some characters with the next one.
    std::vector<uint32_t> shortCodes, longRuns;
    const bool encodes = std::strcmp(name, "BIG5-HKSCS") != 0;
    for (uint32_t cp = 0; encodes && cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string bytes = encode(enc, cp);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        if (bytes.size() == 1 || bytes.size() == 2) {
            shortCodes.push_back(cp);
            shortCodes.push_back(bytes.size() == 1 ? b[0] : (b[0] << 8) | b[1]);
        } else if (bytes.size() == 4 && gb) {
            const uint32_t index = fourByteIndex(b);
            const size_t n = longRuns.size();
            if (n && longRuns[n - 3] + longRuns[n - 1] == cp && longRuns[n - 2] + longRuns[n - 1] == index)
                ++longRuns[n - 1];
            else longRuns.insert(longRuns.end(), {cp, index, 1});
        } else if (!bytes.empty()) {
            fail("a character encoded in an unexpected number of bytes");
        }
    }
    put(out, static_cast<uint32_t>(shortCodes.size() / 2));
    out.insert(out.end(), shortCodes.begin(), shortCodes.end());
    put(out, static_cast<uint32_t>(longRuns.size() / 3));
    out.insert(out.end(), longRuns.begin(), longRuns.end());
    iconv_close(dec);
    iconv_close(enc);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: make_charset_tables OUT");
    std::vector<uint32_t> words;
    put(words, 0x54434B56);  // "VKCT"
    put(words, 1);
    for (const char* name : {"GB18030", "BIG5", "BIG5-HKSCS"}) writeCharset(words, name);
    const std::string temp = std::string(argv[1]) + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) fail("cannot write the output");
    const bool ok = std::fwrite(words.data(), 4, words.size(), f) == words.size();
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), argv[1]) != 0) fail("cannot write the output");
    return 0;
}

// Any bytes: the indexed segmenter finds exactly the words of the flat dictionary
// search, and the other text conversions keep their length rules.

#include "../tests/support/flat_segmenter.h"
#include "text/builtin_data.h"
#include "text/pinyin.h"
#include "text/random_text.h"
#include "text/word_segmenter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // the flat search is slow; short inputs reach every path
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace vesk;

    std::vector<std::string> words;
    const std::string joined = WordSegmenter::shared().SegmentWords(text, "|", &words, 0, false, false);
    const auto flat = reference::FlatSegment(builtinDictionary(), WordSegmenter::StripMarkup(text), "|");
    if (words != flat.words || joined != flat.joined) std::abort();

    if (ToTraditional(text).size() != text.size()) std::abort();
    (void)ToPinyin(text, 1, false, " ");
    (void)ToFullWidth(text);
    return 0;
}

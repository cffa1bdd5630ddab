/*
 * Hands out the data blobs linked into the program as string views, pairing each start symbol with
 * its size symbol; nothing is copied, parsed or allocated here.
 */
#include "text/builtin_data.h"

// Defined by the assembler stubs that vesk_embed_file generates.
extern "C" {
// The arrays are declared without a length, so sizeof cannot measure them and each needs its
// matching size symbol.
extern const unsigned char vesk_data_dictionary[];
extern const unsigned long vesk_data_dictionary_size;
extern const unsigned char vesk_data_pinyin[];
extern const unsigned long vesk_data_pinyin_size;
extern const unsigned char vesk_data_traditional[];
extern const unsigned long vesk_data_traditional_size;
extern const unsigned char vesk_data_hanzi_frequent[];
extern const unsigned long vesk_data_hanzi_frequent_size;
extern const unsigned char vesk_data_hanzi_common[];
extern const unsigned long vesk_data_hanzi_common_size;
extern const unsigned char vesk_data_hanzi_second[];
extern const unsigned long vesk_data_hanzi_second_size;
}

namespace vesk {
namespace {

// The length comes from the size symbol and not from a terminator, so zero bytes inside the data
// would stay part of the view.
std::string_view view(const unsigned char* data, unsigned long size) {
    return {reinterpret_cast<const char*>(data), static_cast<size_t>(size)};
}

} // namespace

std::string_view builtinDictionary() { return view(vesk_data_dictionary, vesk_data_dictionary_size); }
std::string_view builtinPinyinTable() { return view(vesk_data_pinyin, vesk_data_pinyin_size); }
std::string_view builtinTraditionalTable() { return view(vesk_data_traditional, vesk_data_traditional_size); }

// A further table needs its symbols declared above and a case here; until then its number gives
// the empty view.
std::string_view builtinHanziTable(int table) {
    switch (table) {
    case 0: return view(vesk_data_hanzi_frequent, vesk_data_hanzi_frequent_size);
    case 1: return view(vesk_data_hanzi_common, vesk_data_hanzi_common_size);
    case 2: return view(vesk_data_hanzi_second, vesk_data_hanzi_second_size);
    default: return {};
    }
}

} // namespace vesk

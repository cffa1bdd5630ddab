// A names file for create-columns: any bytes, decoded as the command line decodes it and
// split into names. No name holds a line break, and names joined again give the text
// back, apart from its line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "headless/headless_batch.h"
#include "http/text_decoding.h"
#include "text/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeText(bytes, TextCharset::Detect).text;
    const std::vector<std::string> names = namesFromText(text);
    std::string joined;
    for (const std::string& name : names) {
        if (name.find('\n') != std::string::npos) std::abort();
        joined += name + "\n";
    }
    std::string lines = ReplaceAll(text, "\r\n", "\n");
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
    if (lines == "\n") lines.clear();
    if (joined != lines) std::abort();
    return 0;
}

// Any bytes as a pattern (up to the first NUL) over the rest as subject: the pattern
// translation and the engine must give a defined result, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/regex_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nul = in.find('\0');
    const std::string_view pattern = in.substr(0, nul);
    const std::string_view subject = nul == std::string_view::npos ? "" : in.substr(nul + 1);
    vesk::RegexHelper re;
    re.Create(pattern, size & 1, size & 2, size & 4);
    const int n = re.Execute(subject);
    if (!re.IsValid() && n != 0) std::abort();
    for (int i = 0; i <= n + 1; ++i) {
        int pos = 0;
        re.MatchValueAt(i, &pos, true);
        re.SubMatchAt(i, 1, &pos, true);
    }
    re.Replace(subject, "$1$&$$$'$`$99");
    vesk::RegexHelper::EscapeWildcard(pattern);
    return 0;
}

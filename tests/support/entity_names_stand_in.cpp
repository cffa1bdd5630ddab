// Until the engine's entity table is on this branch: the 40 entity names, so that
// the segmenter links in tests and benchmarks. Weak, so the engine's own definition
// wins as soon as it is there; delete this file (and its two includes under bench/
// and fuzz/) then.

#include "text/entities.h"

namespace vesk {

__attribute__((weak)) const std::string& EntityNameList() {
    static const std::string names =
        "&amp;|&ndash;|&mdash;|&ldquo;|&rdquo;|&nbsp;|&lt;|&gt;|&quot;|&times;|"
        "&divide;|&middot;|&hellip;|&lsquo;|&rsquo;|&permil;|&prime;|&Prime;|&larr;|&uarr;|"
        "&rarr;|&darr;|&radic;|&prop;|&infin;|&ang;|&and;|&or;|&cap;|&cup;|"
        "&int;|&there4;|&sim;|&asymp;|&ne;|&equiv;|&le;|&ge;|&oplus;|&perp;";
    return names;
}

} // namespace vesk

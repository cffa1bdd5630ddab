#pragma once

#include <string>
#include <string_view>

namespace vesk::test {

// `piece` `times` times over: the large inputs of the tests that a reader stays linear.
inline std::string Repeated(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace vesk::test

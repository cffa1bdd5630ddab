#pragma once

// Byte searches that give the C library only a stretch near where the search stands.
// The sanitizers check the whole range handed to memrchr or memmem on every call, so a
// walk over a long text that handed over all the rest of it each time would take
// quadratic time there. The stretch starts small and doubles, which keeps each search
// linear in the distance to its hit.

#include <cstddef>
#include <string_view>

namespace vesk {

// Offset of the last `c` in text[0, end), or npos.
std::size_t lastByteBefore(std::string_view text, char c, std::size_t end);

// Offset of the first `needle` (not empty) in hay at or after `from`, or npos.
std::size_t firstBytesFrom(std::string_view hay, std::string_view needle, std::size_t from);

} // namespace vesk

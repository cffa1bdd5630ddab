#pragma once

// How many times slower than a plain build this one runs: a sanitizer build checks
// every memory access. Bounds that tell linear from quadratic time scale with it.

namespace vesk::test {

#ifndef VESK_BUILD_SLOWDOWN
#define VESK_BUILD_SLOWDOWN 1
#endif
inline constexpr int kBuildSlowdown = VESK_BUILD_SLOWDOWN;

} // namespace vesk::test

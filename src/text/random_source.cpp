/*
 * Keeps one generator for the whole process behind a mutex, so callers on different threads draw
 * from a single sequence. Both public functions reach it through source(), which creates and seeds
 * it on first use, and hold the lock while they touch the engine.
 */
#include "text/random_source.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace vesk {
namespace {

std::uint64_t clockSeed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return static_cast<std::uint64_t>(ticks) ^ (static_cast<std::uint64_t>(thread) << 1);
}

struct Source {
    std::mutex mutex;
    std::mt19937_64 engine{clockSeed()};
};

Source& source() {
    static Source s;
    return s;
}

} // namespace

int RandomBetween(int a, int b) {
    // The distribution requires a <= b, so the bounds must be ordered before it is constructed.
    if (a > b) std::swap(a, b);
    std::uniform_int_distribution<int> dist(a, b);
    Source& s = source();
    std::lock_guard lock(s.mutex);
    return dist(s.engine);
}

void ReseedRandomFromClock() {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    // Mix rather than replace, so two reseeds in the same tick still differ.
    s.engine.seed(s.engine() ^ clockSeed());
}

} // namespace vesk

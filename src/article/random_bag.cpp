/*
 * Deals out integers at random from a shrinking pool, refilled from the given range once it is
 * empty.
 */
#include "article/random_bag.h"

#include "text/random_source.h"

namespace vesk {

int RandomBag::draw(int low, int high) {
    if (pool_.empty()) {
        if (low > high) std::swap(low, high);
        pool_.reserve(static_cast<std::size_t>(high) - low + 1);
        // The wider counter lets the loop end when `high` is the largest int.
        for (long long v = low; v <= high; ++v) pool_.push_back(static_cast<int>(v));
    }
    const int last = static_cast<int>(pool_.size()) - 1;
    const int pos = RandomBetween(0, last);
    const int value = pool_[pos];
    pool_.erase(pool_.begin() + pos);
    return value;
}

} // namespace vesk

#pragma once

#include <vector>

namespace vesk {

// Draws integers of a range without repetition until every one has come out once;
// then it refills. The range only matters when the pool is empty.
class RandomBag {
public:
    int draw(int low, int high);
    void reset() { pool_.clear(); }
    bool empty() const { return pool_.empty(); }
    std::size_t size() const { return pool_.size(); }

private:
    std::vector<int> pool_;
};

} // namespace vesk

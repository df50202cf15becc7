#pragma once
// Sorted runs of one vector (parts sorted each on a thread of its own, then put one after the
// other) merged into one sorted vector.

#include <algorithm>
#include <cstddef>
#include <vector>

// v holds the sorted runs v[bounds[i] .. bounds[i + 1]) (bounds ascending from 0 to v.size());
// afterwards the whole of v is sorted by less. Neighbouring runs are merged two by two until one
// is left, so each element moves about log2(runs) times.
template <class T, class Less> void MergeSortedRuns(std::vector<T>& v, std::vector<size_t> bounds, Less less)
{
    while (bounds.size() > 2) {
        std::vector<size_t> merged{bounds.front()};
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            const bool pair = i + 2 < bounds.size();
            const size_t end = pair ? bounds[i + 2] : bounds[i + 1];
            if (pair)
                std::inplace_merge(v.begin() + std::ptrdiff_t(bounds[i]), v.begin() + std::ptrdiff_t(bounds[i + 1]),
                                   v.begin() + std::ptrdiff_t(end), less);
            merged.push_back(end);
        }
        bounds.swap(merged);
    }
}

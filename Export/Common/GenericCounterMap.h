// Value distribution counters: how often each key occurs, printed as one text line.
//
// Distribution text: one item per key in ascending key order, "(key:count)" followed by the
// separator, or with a bucket width w > 1 one item per non-empty bucket [b*w, b*w + w - 1],
// "(from-to:count)"; then "Total: (different keys: %i, sum(values): %i, sum(key*value): %i)",
// where the last total adds Weight(key, value) over all keys.
#ifndef QVF_GENERICCOUNTERMAP_H
#define QVF_GENERICCOUNTERMAP_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if __has_include("VyCommon/MrString.h")
#include "VyCommon/MrString.h"
#define QVF_COUNTER_HAVE_MRSTRING 1
#endif

template <class K, class V, class W> class GenericCounterMap {
public:
    using Compare = int (*)(const K&, const K&);

    GenericCounterMap(const char* keyFormat, const char* separator, Compare compare)
        : m_keyFormat(keyFormat), m_separator(separator), m_compare(compare)
    {
    }
    virtual ~GenericCounterMap() = default;

    // Contribution of one key to the weighted total.
    virtual W Weight(const K& /*key*/, const V& value) const { return static_cast<W>(value); }

    // The count slot of a key (0 when the key was absent).
    V& operator[](const K& key) { return m_counts[key]; }
    void Add(const K& key, V count = 1) { m_counts[key] += count; }
    // Adds every count of the other map (counts kept apart on threads, summed by one).
    void AddAll(const GenericCounterMap& other)
    {
        for (const auto& [key, count] : other.m_counts)
            m_counts[key] += count;
    }
    size_t GetCount() const { return m_counts.size(); }
    // The sum of the counts, and of the weights (for an IntegerCounterMap: key times count).
    uint64_t TotalCount() const
    {
        uint64_t sum = 0;
        for (const auto& [key, count] : m_counts)
            sum += static_cast<uint64_t>(count);
        return sum;
    }
    uint64_t TotalWeight() const
    {
        uint64_t sum = 0;
        for (const auto& [key, count] : m_counts)
            sum += static_cast<uint64_t>(Weight(key, count));
        return sum;
    }
    void RemoveAll() { m_counts.clear(); }

    std::string GetDistribution(std::string& dest, int bucketWidth = 1) const
    {
        dest.clear();
        if (bucketWidth < 1)
            bucketWidth = 1;
        V sumValues{};
        W sumWeights{};
        bool open = false;
        K bucketStart{};
        V bucketCount{};
        char buf[256];
        auto flush = [&]() {
            if (!open)
                return;
            if (bucketWidth == 1) {
                std::string fmt = "(" + std::string(m_keyFormat) + ":%i)";
                std::snprintf(buf, sizeof buf, fmt.c_str(), bucketStart, static_cast<int>(bucketCount));
            } else {
                std::string fmt = "(" + std::string(m_keyFormat) + "-" + m_keyFormat + ":%i)";
                std::snprintf(buf, sizeof buf, fmt.c_str(), bucketStart, static_cast<K>(bucketStart + bucketWidth - 1),
                              static_cast<int>(bucketCount));
            }
            dest += buf;
            dest += m_separator;
        };
        for (const auto& [key, value] : Sorted()) {
            sumValues += value;
            sumWeights += Weight(key, value);
            K start = key;
            if (bucketWidth > 1) {
                K rem = static_cast<K>(key % bucketWidth);
                if (rem < 0)
                    rem = static_cast<K>(rem + bucketWidth);
                start = static_cast<K>(key - rem);
            }
            if (!open || start != bucketStart) {
                flush();
                open = true;
                bucketStart = start;
                bucketCount = V{};
            }
            bucketCount += value;
        }
        flush();
        std::snprintf(buf, sizeof buf, "Total: (different keys: %i, sum(values): %i, sum(key*value): %i)",
                      static_cast<int>(m_counts.size()), static_cast<int>(sumValues), static_cast<int>(sumWeights));
        dest += buf;
        return dest;
    }

#ifdef QVF_COUNTER_HAVE_MRSTRING
    MrString GetDistribution(MrString& dest, int bucketWidth = 1) const
    {
        std::string text;
        GetDistribution(text, bucketWidth);
        dest = MrString(text.c_str());
        return dest;
    }
#endif

private:
    // Keys in ascending order of the comparison (map order when none is set).
    std::vector<std::pair<K, V>> Sorted() const
    {
        std::vector<std::pair<K, V>> items(m_counts.begin(), m_counts.end());
        if (m_compare != nullptr) {
            Compare c = m_compare;
            std::stable_sort(items.begin(), items.end(),
                             [c](const auto& a, const auto& b) { return c(a.first, b.first) < 0; });
        }
        return items;
    }

    const char* m_keyFormat;
    const char* m_separator;
    Compare m_compare;
    std::map<K, V> m_counts;
};

class IntegerCounterMap : public GenericCounterMap<int32_t, int32_t, int32_t> {
public:
    IntegerCounterMap() : GenericCounterMap("%i", ", ", &Ascending) {}
    int32_t Weight(const int32_t& key, const int32_t& value) const override { return key * value; }

private:
    static int Ascending(const int32_t& a, const int32_t& b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

#endif

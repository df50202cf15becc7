// Value distribution counters: how often each key occurs, printed as one text line.
//
// Distribution text: one item per key in ascending key order, "(key:count)" followed by the
// separator, or with a bucket width w > 1 one item per non-empty bucket [b*w, b*w + w - 1],
// "(from-to:count)" (the first and the last bucket held to the ends of the key range); then
// "Total: (different keys: %i, sum(values): %i, sum(key*value): %lld)", where the last total adds
// Weight(key, value) over all keys.
#ifndef QVF_GENERICCOUNTERMAP_H
#define QVF_GENERICCOUNTERMAP_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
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
    GenericCounterMap(const GenericCounterMap& other)
        : m_keyFormat(other.m_keyFormat), m_separator(other.m_separator), m_compare(other.m_compare),
          m_counts(other.m_counts), m_denseKeys(other.m_denseKeys)
    {
        if (other.m_dense) {
            m_dense = std::make_unique<V[]>(kDense);
            m_present = std::make_unique<bool[]>(kDense);
            std::copy(other.m_dense.get(), other.m_dense.get() + kDense, m_dense.get());
            std::copy(other.m_present.get(), other.m_present.get() + kDense, m_present.get());
        }
    }
    GenericCounterMap& operator=(const GenericCounterMap& other)
    {
        if (this != &other) {
            GenericCounterMap copy(other);
            m_keyFormat = copy.m_keyFormat;
            m_separator = copy.m_separator;
            m_compare = copy.m_compare;
            m_counts.swap(copy.m_counts);
            m_dense.swap(copy.m_dense);
            m_present.swap(copy.m_present);
            m_denseKeys = copy.m_denseKeys;
        }
        return *this;
    }

    // Contribution of one key to the weighted total.
    virtual W Weight(const K& /*key*/, const V& value) const { return static_cast<W>(value); }

    // The count slot of a key (0 when the key was absent). The slot stays where it is while the
    // map lives (until RemoveAll).
    V& operator[](const K& key) { return Slot(key); }
    void Add(const K& key, V count = 1) { Slot(key) += count; }
    // Adds every count of the other map (counts kept apart on threads, summed by one).
    void AddAll(const GenericCounterMap& other)
    {
        for (const auto& [key, count] : other.Items())
            Slot(key) += count;
    }
    size_t GetCount() const { return m_denseKeys + m_counts.size(); }
    // The sum of the counts, and of the weights (for an IntegerCounterMap: key times count).
    uint64_t TotalCount() const
    {
        uint64_t sum = 0;
        for (const auto& [key, count] : Items())
            sum += static_cast<uint64_t>(count);
        return sum;
    }
    uint64_t TotalWeight() const
    {
        uint64_t sum = 0;
        for (const auto& [key, count] : Items())
            sum += static_cast<uint64_t>(Weight(key, count));
        return sum;
    }
    void RemoveAll()
    {
        m_counts.clear();
        m_dense.reset();
        m_present.reset();
        m_denseKeys = 0;
    }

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
                // The first and the last bucket end at the ends of the key range.
                const int64_t rem = ((int64_t(bucketStart) % bucketWidth) + bucketWidth) % bucketWidth;
                const K end = static_cast<K>(std::min<int64_t>(int64_t(bucketStart) - rem + bucketWidth - 1,
                                                               std::numeric_limits<K>::max()));
                std::string fmt = "(" + std::string(m_keyFormat) + "-" + m_keyFormat + ":%i)";
                std::snprintf(buf, sizeof buf, fmt.c_str(), bucketStart, end, static_cast<int>(bucketCount));
            }
            dest += buf;
            dest += m_separator;
        };
        for (const auto& [key, value] : Sorted()) {
            sumValues += value;
            sumWeights += Weight(key, value);
            K start = key;
            if (bucketWidth > 1) {
                // The bucket of a key near the end of the key range reaches past it: its start
                // is held to the lowest key.
                int64_t rem = int64_t(key) % bucketWidth;
                if (rem < 0)
                    rem += bucketWidth;
                start = static_cast<K>(std::max<int64_t>(int64_t(key) - rem, std::numeric_limits<K>::min()));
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
        std::snprintf(buf, sizeof buf, "Total: (different keys: %i, sum(values): %i, sum(key*value): %lld)",
                      static_cast<int>(GetCount()), static_cast<int>(sumValues), static_cast<long long>(sumWeights));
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
    // Integer keys 0 .. kDense - 1 (the common ones: sizes, counts, small house numbers) are
    // counted in an array of their own, made at the first such key; the others in the map.
    static constexpr bool kHasDense = std::is_integral_v<K>;
    static constexpr size_t kDense = 4096;
    static bool IsDense(const K& key)
    {
        if constexpr (kHasDense)
            return key >= K{} && static_cast<uint64_t>(key) < kDense;
        else
            return false;
    }
    V& Slot(const K& key)
    {
        if (!IsDense(key))
            return m_counts[key];
        if (!m_dense) {
            m_dense = std::make_unique<V[]>(kDense);
            m_present = std::make_unique<bool[]>(kDense);
        }
        const size_t at = static_cast<size_t>(key);
        if (!m_present[at]) {
            m_present[at] = true;
            ++m_denseKeys;
        }
        return m_dense[at];
    }
    // Every key with its count in ascending key order.
    std::vector<std::pair<K, V>> Items() const
    {
        std::vector<std::pair<K, V>> items;
        items.reserve(GetCount());
        auto it = m_counts.begin();
        if constexpr (kHasDense) {
            for (; it != m_counts.end() && it->first < K{}; ++it)
                items.push_back(*it);
            if (m_dense)
                for (size_t k = 0; k < kDense; ++k)
                    if (m_present[k])
                        items.emplace_back(static_cast<K>(k), m_dense[k]);
        }
        for (; it != m_counts.end(); ++it)
            items.push_back(*it);
        return items;
    }
    // Keys in ascending order of the comparison (key order when none is set).
    std::vector<std::pair<K, V>> Sorted() const
    {
        std::vector<std::pair<K, V>> items = Items();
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
    std::unique_ptr<V[]> m_dense;
    std::unique_ptr<bool[]> m_present;
    size_t m_denseKeys = 0;
};

// Weights on 64 bits: a key near the end of its range (a house number of 2147483647) times its
// count, and their sum, go beyond 32 bits.
class IntegerCounterMap : public GenericCounterMap<int32_t, int32_t, int64_t> {
public:
    IntegerCounterMap() : GenericCounterMap("%i", ", ", &Ascending) {}
    int64_t Weight(const int32_t& key, const int32_t& value) const override { return int64_t(key) * value; }

private:
    static int Ascending(const int32_t& a, const int32_t& b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

#endif

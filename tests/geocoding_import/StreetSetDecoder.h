#pragma once
// The tests' reader of street sets, written from the layout alone (it shares no code with the
// writer or with OnBStreetSet): every street with its entry edges as packed edge ids, the
// further edges of the edge-list form in stored order.

#include <cstdint>
#include <vector>

struct DecodedStreet {
    std::vector<uint32_t> edges;
    bool flag = false;
    uint32_t kind = 0, index = 0;
};
inline bool DecodeStreetSet(const std::vector<uint8_t>& b, std::vector<DecodedStreet>& out)
{
    out.clear();
    if (b.size() < 3)
        return false;
    const uint32_t s = b[0], x = b[1], c = b[2];
    const size_t simple = 3 + 3 * size_t(c), complex = simple + 2 * s, multi = complex + 5 * x;
    if (multi > b.size())
        return false;
    auto key = [&](uint32_t k) { return uint32_t(b[3 + 3 * k] | (b[4 + 3 * k] << 8) | (b[5 + 3 * k] << 16)); };
    for (uint32_t i = 0; i < s; ++i) {
        const uint8_t* p = &b[simple + 2 * i];
        if ((p[1] & 0x0F) >= c)
            return false;
        out.push_back({{(key(p[1] & 0x0F) << 8) | p[0]}, (p[1] & 0x10) != 0, 0, 0});
    }
    for (uint32_t i = 0; i < x; ++i) {
        const uint8_t* p = &b[complex + 5 * i];
        DecodedStreet d;
        d.kind = p[0] & 3;
        d.index = (p[0] >> 2) & 15;
        d.flag = (p[0] & 0x40) != 0;
        if (p[2] >= c)
            return false;
        d.edges.push_back((key(p[2]) << 8) | p[1]);
        if ((p[0] & 0x80) == 0) {
            if (p[4] >= c)
                return false;
            d.edges.push_back((key(p[4]) << 8) | p[3]);
        } else if (p[3] & 1) {
            size_t at = multi + ((p[3] | (p[4] << 8)) >> 1);
            for (bool more = true; more; at += 2) {
                if (at + 2 > b.size() || (b[at + 1] & 0x7F) >= c)
                    return false;
                d.edges.push_back((key(b[at + 1] & 0x7F) << 8) | b[at]);
                more = (b[at + 1] & 0x80) != 0;
            }
        }
        out.push_back(d);
    }
    return true;
}


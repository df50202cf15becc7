#pragma once
// Identifier ranges per export zone.
//
// Every export zone owns a fixed range of identifiers in a numbering space of
// 0 .. 0x7FFFF. Zones are organised in groups (1-43, 50-69, 90, 101-143, 200,
// 301-378, 400, 500-503, 600-602, 700-705, 800-855, 900-908); within a group
// the ranges follow each other in zone order, and every group starts at 0.
//
// Invariants:
//  1. The range of a zone is the half-open interval
//     [GetBaseOffset(z), GetBaseOffset(z) + GetRangeSize(z)), i.e. its last
//     identifier is GetBaseOffset(z) + GetRangeSize(z) - 1. Neighbouring zones
//     of a group never share an identifier.
//  2. A zone with range size 0 owns no identifier at all.

#include <cstdint>

#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"

class IDProvider : public PSTIDProvider {
public:
    // Checks that the end of every group stays inside the numbering space.
    IDProvider();
    ~IDProvider() override = default;

    uint32_t GetBaseOffset(uint32_t zone) override;
    uint32_t GetRangeSize(uint32_t zone) override;

    // Exclusive end of the zone's range (first identifier of the next zone).
    uint32_t GetRangeEnd(uint32_t zone) { return GetBaseOffset(zone) + GetRangeSize(zone); }
    // Last identifier of the zone's range; only meaningful when the size is not 0.
    uint32_t GetLastId(uint32_t zone) { return GetRangeEnd(zone) - 1; }
    // true when id lies inside the zone's range [base, base + size - 1].
    bool IsInRange(uint32_t zone, uint32_t id)
    {
        uint32_t base = GetBaseOffset(zone);
        return id >= base && id - base < GetRangeSize(zone);
    }

    // Size of the whole numbering space: identifiers are below this value.
    static constexpr uint32_t kIdSpace = 0x80000;

    // First zone of the group the zone belongs to, or 0 when it is in no group.
    static uint32_t GroupFirstZone(uint32_t zone);
};

#include "Configuration/IDProvider.h"

#include "Tailor/AssertionHandler.h"

namespace {
const char* const kIDProviderSource = "Global\\IDProvider";

// Range sizes of zones 1..43 (and 101..143).
uint32_t EuropeSize(uint32_t z)
{
    if (z >= 1 && z <= 4)
        return 15000;
    if (z >= 5 && z <= 26)
        return 10000;
    if (z == 27)
        return 5000;
    if (z == 28)
        return 15000;
    if (z >= 29 && z <= 39)
        return 5000;
    if (z == 40)
        return 15000;
    if (z == 41)
        return 10000;
    if (z == 42 || z == 43)
        return 5000;
    return 0;
}

// Range sizes of zones 800..855.
uint32_t UsaSize(uint32_t z)
{
    switch (z) {
    case 801:
    case 807:
    case 839:
        return 3000;
    case 804:
    case 809:
    case 838:
    case 843:
    case 847:
    case 848:
        return 10000;
    case 808:
    case 811:
        return 1000;
    case 824:
        return 4000;
    case 840:
        return 2000;
    case 844:
    case 852:
        return 15000;
    case 853:
    case 854:
    case 855:
        return 0;
    default:
        return 5000; // 800, 802, 803, 805, 806, 810, 812-823, 825-837, 841, 842, 845, 846, 849-851
    }
}

// The groups: first zone, last zone.
struct Group {
    uint32_t first;
    uint32_t last;
};
constexpr Group kGroups[] = {
    {1, 43},    {50, 69},   {90, 90},   {101, 143}, {200, 200}, {301, 378},
    {400, 400}, {500, 503}, {600, 602}, {700, 705}, {800, 855}, {900, 908},
};
// Source lines of the construction check, one per group in the order above.
constexpr int kCheckLines[] = {45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 92, 96};

// An unnamed zone above a group is walked down to that group, but no further than this.
constexpr uint32_t kMaxWalk = 128;
} // namespace

IDProvider::IDProvider()
{
    int i = 0;
    for (const Group& g : kGroups) {
        uint64_t end = uint64_t(GetRangeSize(g.last)) + GetBaseOffset(g.last);
        // The last identifier of the group is end - 1; it must stay inside the space.
        if (end > kIdSpace)
            AssertionFailed(kIDProviderSource, kCheckLines[i]);
        ++i;
    }
}

uint32_t IDProvider::GroupFirstZone(uint32_t zone)
{
    for (const Group& g : kGroups)
        if (zone >= g.first && zone <= g.last)
            return g.first;
    return 0;
}

uint32_t IDProvider::GetRangeSize(uint32_t zone)
{
    uint32_t first = GroupFirstZone(zone);
    switch (first) {
    case 1:
        return EuropeSize(zone);
    case 101:
        return EuropeSize(zone - 100);
    case 50:
    case 90:
    case 200:
    case 400:
        return 15000;
    case 301:
        return 2000;
    case 500:
    case 600:
    case 700:
        return 10000;
    case 800:
        return UsaSize(zone);
    case 900:
        return 30000;
    default:
        AssertionFailed(kIDProviderSource, 375);
        return 0;
    }
}

uint32_t IDProvider::GetBaseOffset(uint32_t zone)
{
    // Base(z) = Size(z-1) + Base(z-1) down to the first zone of the group, which starts at 0.
    // Sizes are asked through the virtual interface so that a derived provider's sizes count.
    uint64_t sum = 0;
    uint32_t walked = 0;
    uint32_t z = zone;
    for (;;) {
        uint32_t first = GroupFirstZone(z);
        if (first != 0 && z == first)
            break;
        if (first == 0) {
            AssertionFailed(kIDProviderSource, 140);
            if (z == 0 || ++walked > kMaxWalk)
                return z == 0 ? uint32_t(sum) : 0;
        }
        sum += GetRangeSize(z - 1);
        --z;
    }
    return uint32_t(sum);
}

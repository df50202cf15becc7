// The route-number name types of the road names, per country.
//
// GetNameTypePriorities gives the row of six priorities of a numeric country id, read as
// priority[type - 1] for the route-number types 1 to 6: 0 means the country does not use the
// type, a smaller value wins. A country the table does not know is reported through the
// assertion handler ("OnBStorageRoadNameCache" line 360) and gets the default row.
#pragma once

#include <cstdint>

class OnBStorageRoadNameCache {
public:
    static const uint8_t* GetNameTypePriorities(int32_t countryCode);
    // The priority of one type: 0 for a type outside 1 to 6.
    static uint8_t GetNameTypePriority(int32_t countryCode, int type);
};

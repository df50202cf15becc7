// The route-number attribute sets of a GDF line feature, read from the GDF database.
//
// A route-number set is a segmented attribute with a field "&R" (the name record of the route
// number). Its other fields: "@7" the route type (value byte), "#R" a flag (1 in sound data),
// "RC" the four-character route code (text). Within a set the last field of each kind counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DbLineFeature;

namespace gui {

struct RouteNumberSet {
    std::string m_number;
    bool m_hasType = false;
    uint8_t m_type = 0;
    bool m_hasFlag = false;
    int32_t m_flag = 0;
    std::string m_code;
};

// The sets in attribute order; sets without "&R" are left out.
std::vector<RouteNumberSet> ReadRouteNumberSets(const DbLineFeature& feature);

} // namespace gui

// One route number of a GDF feature, as the feature proxies hand it out.
#pragma once

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "VyCommon/VyContainer/VyArray.h"

class RegionalSettingsManagerFI;

class RouteNumber {
public:
    RouteNumber() = default;
    RouteNumber(int type, const GDFName& number) : m_type(type), m_number(number) {}

    // The route-number type (TeleAtlas: the route level 0 to 31).
    int m_type = 0;
    // Set only by the Navteq attribute "#R".
    bool m_flag = false;
    // The route number text.
    GDFName m_number;
    // The direction of the route (first letter N, E, S, W or O; Navteq "@F"), else empty.
    GDFName m_direction;
};

// The route number the name-type priorities of the country (numeric id) rank first, as both
// flavours' line proxies pick it: the first of the smallest non-zero priority (a type outside 1 to
// 6 has priority 0 and never wins); its text normalised by the country's regional settings, its
// type (low 8 bits) in type. Empty and 0 when no route number qualifies.
MrString PreferredRouteNumber(VyArrayExtL<RouteNumber>& routes, int countryCode,
                              const RegionalSettingsManagerFI& settings, unsigned char& type);

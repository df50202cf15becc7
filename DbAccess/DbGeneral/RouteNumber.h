// One route number of a GDF feature, as the feature proxies hand it out.
#pragma once

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"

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

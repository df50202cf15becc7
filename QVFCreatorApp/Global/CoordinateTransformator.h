// WGS84 degrees to the spherical Mercator metres of the GUI compiler's import code.
//
// x = longitude in radians times the earth radius, y = radius * ln(tan(latitude / 2 + pi / 4)),
// both truncated toward zero (the console compiler's MercatorPosition rounds instead).
#pragma once

#include <cstdint>

#include "VyCommon/MercatorGeometry.h"

namespace gui {

class CoordinateTransformator {
public:
    static constexpr double kEarthRadius = 6371000.0;
    static constexpr double kDegreesToRadians = 0.01745329252;
    static constexpr double kHalfDegreesToRadians = 0.00872664625997;
    static constexpr double kQuarterPi = 0.78539816339745;

    CoordinateTransformator() = default;

    // Converts (latitude, longitude) in degrees into result; reports a latitude whose tangent is
    // not positive (at or beyond the poles) as an assertion failure. Always true.
    static bool ToMercator(CoordinateTransformator& result, const GeoPosition& position);
    // A distance in real metres as Mercator units at the ordinate y (truncated toward zero).
    static int32_t MetresToMercatorUnits(double y, uint32_t metres);

    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_valid = false;
    double m_cosine = 1.0; // cosine of the latitude
};

} // namespace gui

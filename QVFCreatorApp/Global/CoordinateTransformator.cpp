/*
 * Projects degrees onto a sphere as whole metres, and converts real distances into the stretched
 * units of that projection at a given ordinate.
 */
#include "QVFCreatorApp/Global/CoordinateTransformator.h"

#include <cmath>
#include <cstdint>

#include "Tailor/AssertionHandler.h"

namespace gui {

bool CoordinateTransformator::ToMercator(CoordinateTransformator& result, const GeoPosition& position)
{
    result.m_x = MercatorPosition::Truncate(position.m_longitude * kDegreesToRadians * kEarthRadius);
    const double t = std::tan(position.m_latitude * kHalfDegreesToRadians + kQuarterPi);
    // The negated comparison also catches a NaN tangent, which "t <= 0.0" would let through.
    if (!(t > 0.0))
        AssertionFailed("CoordinateTransformator", 67);
    result.m_y = MercatorPosition::Truncate(std::log(t) * kEarthRadius);
    result.m_valid = true;
    result.m_cosine = std::cos(position.m_latitude * kDegreesToRadians);
    return true;
}

int32_t CoordinateTransformator::MetresToMercatorUnits(double y, uint32_t metres)
{
    CoordinateTransformator at;
    at.m_y = MercatorPosition::Truncate(y);
    // Not valid: the cosine comes from the ordinate.
    at.m_cosine = MercatorPosition::CosineAt(at.m_y);
    // Mercator stretches lengths by one over the cosine of the latitude: with a cosine of 0.5, 100
    // metres become 200 units.
    return MercatorPosition::Truncate(static_cast<double>(metres) / at.m_cosine);
}

} // namespace gui

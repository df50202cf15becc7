#include "QVFCreatorApp/Global/CoordinateTransformator.h"

#include <cmath>
#include <cstdint>

#include "Tailor/AssertionHandler.h"

namespace gui {

namespace {
// Truncation toward zero that stays defined beyond the 32-bit range (and for NaN).
int32_t Truncate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
} // namespace

bool CoordinateTransformator::ToMercator(CoordinateTransformator& result, const GeoPosition& position)
{
    result.m_x = Truncate(position.m_longitude * kDegreesToRadians * kEarthRadius);
    const double t = std::tan(position.m_latitude * kHalfDegreesToRadians + kQuarterPi);
    if (!(t > 0.0))
        AssertionFailed("CoordinateTransformator", 67);
    result.m_y = Truncate(std::log(t) * kEarthRadius);
    result.m_valid = true;
    result.m_cosine = std::cos(position.m_latitude * kDegreesToRadians);
    return true;
}

int32_t CoordinateTransformator::MetresToMercatorUnits(double y, uint32_t metres)
{
    CoordinateTransformator at;
    at.m_y = Truncate(y);
    // Not valid: the cosine comes from the ordinate.
    at.m_cosine = MercatorPosition::CosineAt(at.m_y);
    return Truncate(static_cast<double>(metres) / at.m_cosine);
}

} // namespace gui

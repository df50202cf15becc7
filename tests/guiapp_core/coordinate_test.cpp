/*
 * Checks the conversion of degrees to Mercator metres and of ground distances to Mercator units at
 * a given y. ToMercator fills the CoordinateTransformator passed to it with x, y, the cosine of
 * the latitude and a valid flag. Results are compared as exact integers because the conversions
 * truncate. Latitudes below the south pole are seen through the assertion counter, as the return
 * value stays true.
 */
#include <gtest/gtest.h>

#include "QVFCreatorApp/Global/CoordinateTransformator.h"
#include "Tailor/AssertionHandler.h"

using gui::CoordinateTransformator;

namespace {

struct DegreesCase {
    double latitude;
    double longitude;
    int32_t x;
    int32_t y;
};

// x = trunc(lon * 0.01745329252 * 6371000), y = trunc(ln(tan(lat * 0.00872664625997 +
// 0.78539816339745)) * 6371000), worked out separately for each row.
class DegreesToMercator : public ::testing::TestWithParam<DegreesCase> {};

TEST_P(DegreesToMercator, MetresTruncatedTowardZero)
{
    const DegreesCase c = GetParam();
    CoordinateTransformator t;
    const uint64_t before = AssertionFailureCount();
    EXPECT_TRUE(CoordinateTransformator::ToMercator(t, GeoPosition(c.latitude, c.longitude)));
    EXPECT_EQ(t.m_x, c.x);
    EXPECT_EQ(t.m_y, c.y);
    EXPECT_TRUE(t.m_valid);
    EXPECT_EQ(AssertionFailureCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, DegreesToMercator,
                         ::testing::Values(DegreesCase{0.0, 0.0, 0, 0}, DegreesCase{48.5, 8.5, 945156, 6183516},
                                           DegreesCase{-33.9, -70.6, -7850361, -4010889},
                                           DegreesCase{60.0, 10.0, 1111949, 8390338},
                                           DegreesCase{0.0, 180.0, 20015086, 0},
                                           // 1e-6 degrees east is 0.111 m: truncated to 0, not rounded
                                           DegreesCase{0.0, 0.000009, 1, 0}, DegreesCase{0.0, -0.000009, -1, 0}));

TEST(CoordinateTransformatorTest, ConstructionAndCosine)
{
    CoordinateTransformator t;
    EXPECT_EQ(t.m_x, 0);
    EXPECT_EQ(t.m_y, 0);
    EXPECT_FALSE(t.m_valid);
    EXPECT_DOUBLE_EQ(t.m_cosine, 1.0);
    CoordinateTransformator::ToMercator(t, GeoPosition(60.0, 0.0));
    // The cosine of 60 degrees is 0.5. The tolerance allows for the rounded factor that turns
    // degrees into radians.
    EXPECT_NEAR(t.m_cosine, 0.5, 1e-9);
}

TEST(CoordinateTransformatorTest, PolesAndBeyondReportTheAssertion)
{
    // tan(90 * 0.00872664625997 + 0.78539816339745) is huge but positive; below -90 the sum
    // passes 0 and the tangent turns negative.
    struct Case {
        double latitude;
        bool reported;
    };
    for (const Case c : {Case{90.0, false}, Case{-90.001, true}, Case{-95.0, true}}) {
        CoordinateTransformator t;
        const uint64_t before = AssertionFailureCount();
        EXPECT_TRUE(CoordinateTransformator::ToMercator(t, GeoPosition(c.latitude, 1.0)));
        // Only the difference is compared, since the counter keeps its value from one case to the
        // next.
        EXPECT_EQ(AssertionFailureCount() - before, c.reported ? 1u : 0u) << c.latitude;
        if (c.reported) {
            EXPECT_EQ(LastAssertionText(), "Assertion failed in 'CoordinateTransformator' line 67");
        }
        // x depends on the longitude alone, so one degree gives 111194 even where the latitude is
        // reported.
        EXPECT_EQ(t.m_x, 111194);
    }
}

TEST(CoordinateTransformatorTest, MetresToMercatorUnits)
{
    struct Case {
        double y;
        uint32_t metres;
        int32_t units;
    };
    // y = 8390338 is 60 degrees north truncated (1000 m give 1999.9998 units); 6183516 is
    // 48.5 degrees north (150.916); 0.9 is truncated to the equator.
    for (const Case c : {Case{0.0, 1000, 1000}, Case{0.9, 1000, 1000}, Case{8390338.0, 1000, 1999},
                         Case{-8390338.0, 1000, 1999}, Case{6183516.0, 100, 150}, Case{8390338.0, 1, 1}}) {
        // The scale is 1 / cos(latitude), the same north and south of the equator. At 60 degrees
        // one metre gives just under 2 units and is truncated to 1.
        EXPECT_EQ(CoordinateTransformator::MetresToMercatorUnits(c.y, c.metres), c.units) << c.y;
    }
}

} // namespace

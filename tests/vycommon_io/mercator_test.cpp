/*
 * Checks the integer map geometry: packed coordinates, the conversion from degrees to Mercator
 * units and back to distances, rectangles, and segments that are intersected or clipped. A
 * MapMercatorPoint keeps a flag in bit 30 of each coordinate word, so the segment tests also prove
 * that flags neither change a result nor get lost. MercatorPosition stores the cosine of its
 * latitude once it is known, and the distance functions fill it in when it is missing. Expected
 * values are worked out by hand or from the formula in the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"

TEST(MapMercatorPoint, DecodesSignFromBit31AndIgnoresTheFlag)
{
    // Bit 31 is the sign and bit 30 only a flag, so decoding copies bit 31 over bit 30. 0x40000005
    // loses its flag and gives 5, while 0x80000005 becomes 0xC0000005, a negative number. Values
    // therefore range from -0x40000000 to 0x3FFFFFFF.
    struct Case {
        uint32_t word;
        int32_t value;
    } cases[] = {
        {0x80000005u, static_cast<int32_t>(0xC0000005u)},
        {0xC0000005u, static_cast<int32_t>(0xC0000005u)},
        {0x40000005u, 5},
        {0x00000005u, 5},
        {0x3FFFFFFFu, 0x3FFFFFFF},
        {0x80000000u, -0x40000000},
        {0xFFFFFFFFu, -1},
        {0xBFFFFFFFu, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapMercatorPoint::Decode(c.word), c.value) << std::hex << c.word;
}

TEST(MapMercatorPoint, EncodingKeepsTheFlagWhenACoordinateIsReplaced)
{
    MapMercatorPoint p(-7, 9);
    // -7 is 0xFFFFFFF9 as a plain integer; with the flag bit cleared it is stored as 0xBFFFFFF9.
    // The raw word must not be used as a number.
    EXPECT_EQ(p.m_x, 0xBFFFFFF9u);
    EXPECT_EQ(p.GetX(), -7);
    p.SetFlagY(true);
    p.SetY(-3);
    EXPECT_TRUE(p.GetFlagY());
    EXPECT_EQ(p.GetY(), -3);
    // With the flag set the stored word for -3 equals the plain integer; without it, it would be
    // 0xBFFFFFFD.
    EXPECT_EQ(p.m_y, 0xFFFFFFFDu);
    MapMercatorPoint q(-7, -3);
    EXPECT_TRUE(p == q); // flags do not count
    EXPECT_EQ(MapMercatorPoint::Encode(5, true), 0x40000005u);
}

TEST(MercatorPosition, SetFromDegrees)
{
    // One degree on a sphere with a radius of 6371000 is 6371000 * pi / 180 = 111194.93, rounded
    // to 111195. At latitude 0 the ordinate is 0.
    struct Case {
        double lat, lon;
        int32_t x, y;
    } cases[] = {
        {0.0, 1.0, 111195, 0},
        {0.0, -1.0, -111195, 0},
        {0.0, 0.0, 0, 0},
        {0.0, 13.4, 1490012, 0},
    };
    for (const Case& c : cases) {
        MercatorPosition p;
        p.SetFromDegrees(GeoPosition(c.lat, c.lon));
        EXPECT_EQ(p.m_x, c.x) << c.lat << "," << c.lon;
        EXPECT_EQ(p.m_y, c.y) << c.lat << "," << c.lon;
        EXPECT_TRUE(p.m_cosValid);
    }
    // Latitude: y = R ln tan(lat/2 + pi/4), rounded half away from zero; symmetric in the sign.
    MercatorPosition north, south;
    north.SetFromDegrees(52.5, 13.4);
    south.SetFromDegrees(-52.5, 13.4);
    const double expected = 6371000.0 * std::log(std::tan(52.5 * 0.00872664625997 + 0.78539816339745));
    // Adding 0.5 and cutting off rounds correctly only for positive values, which is why the
    // southern value is checked against the negated northern one.
    EXPECT_EQ(north.m_y, static_cast<int32_t>(expected + 0.5));
    EXPECT_EQ(south.m_y, -north.m_y);
    EXPECT_NEAR(north.m_cos, std::cos(52.5 * M_PI / 180.0), 1e-9);
    MercatorPosition viaStatic;
    EXPECT_TRUE(MercatorPosition::SetFromDegrees(viaStatic, GeoPosition(52.5, 13.4)));
    EXPECT_EQ(viaStatic, north);
}

TEST(MercatorPosition, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MercatorPosition::Round(2.5), 3);
    EXPECT_EQ(MercatorPosition::Round(-2.5), -3);
    EXPECT_EQ(MercatorPosition::Round(2.4999), 2);
    // The result is the integer 0, though the input is negative.
    EXPECT_EQ(MercatorPosition::Round(-0.4), 0);
}

TEST(MercatorPosition, PoleIsAnAssertionFailure)
{
    // The counter is not reset here, so the test compares with the value it had before.
    const uint64_t before = AssertionFailureCount();
    MercatorPosition p;
    // Half of 100 degrees plus 45 is 95 degrees, where the tangent is negative and has no real
    // logarithm. For -95 the angle is -2.5 degrees, with the same effect.
    p.SetFromDegrees(GeoPosition(100.0, 0.0)); // tangent below zero
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    p.SetFromDegrees(GeoPosition(-95.0, 0.0));
    EXPECT_EQ(AssertionFailureCount(), before + 2);
    p.SetFromDegrees(GeoPosition(45.0, 0.0));
    // A valid latitude afterwards does not raise the counter, so the earlier failures leave
    // nothing behind in the position.
    EXPECT_EQ(AssertionFailureCount(), before + 2);
}

TEST(MercatorPosition, DistanceAndMetresConversion)
{
    // The sides 300 and 400 give a distance of exactly 500. Both positions are built from plain
    // coordinates, so their cosines are not known yet.
    MercatorPosition a(0, 0), b(300, 400);
    EXPECT_FALSE(a.m_cosValid);
    // 500 units at the equator; the cosine computed back from y = 0 is 1 within rounding, and
    // the result is truncated.
    const int32_t equator = MercatorPosition::DistanceCm(a, b);
    EXPECT_GE(equator, 49999);
    EXPECT_LE(equator, 50000);
    // DistanceCm has stored the cosine in both arguments, so it changes the objects passed to it.
    EXPECT_TRUE(a.m_cosValid);
    EXPECT_TRUE(b.m_cosValid);
    // At 60 degrees a Mercator unit is half a metre.
    MercatorPosition c, d;
    c.SetFromDegrees(60.0, 0.0);
    d = c;
    // Moving only x keeps the copied cosine valid, because the cosine depends on y alone. 1000
    // units at cosine 0.5 are 500 m, or 50000 cm.
    d.m_x += 1000;
    EXPECT_NEAR(MercatorPosition::DistanceCm(c, d), 50000, 1);
    EXPECT_EQ(MercatorPosition::MetresToMercator(0.0, 100), 100);
    // The reverse direction divides by the cosine: 100 m at 60 degrees become 200 units.
    EXPECT_NEAR(MercatorPosition::MetresToMercator(c.m_y, 100), 200, 1);
    EXPECT_TRUE(c != MercatorPosition(c.m_x + 1, c.m_y));
}

// Damaged coordinates (an ordinate at the end of the 32-bit range, far beyond the poles) give
// results held to the 32-bit range instead of conversions that are not defined.
TEST(MercatorPosition, ResultsBeyondThe32BitRangeAreHeldToIt)
{
    EXPECT_EQ(MercatorPosition::MetresToMercator(INT32_MAX, 100), INT32_MAX);
    // The far south gives the upper limit too, since the cosine shrinks towards zero but stays
    // positive on both sides of the equator.
    EXPECT_EQ(MercatorPosition::MetresToMercator(INT32_MIN, 100), INT32_MAX);
    // The difference of the two x values is 4294967295, which already does not fit into 32 bits
    // before the conversion to centimetres.
    MercatorPosition a(INT32_MIN, 0), b(INT32_MAX, 0);
    EXPECT_EQ(MercatorPosition::DistanceCm(a, b), INT32_MAX);
    EXPECT_EQ(MercatorPosition::Round(1e20), INT32_MAX);
    EXPECT_EQ(MercatorPosition::Round(-1e20), INT32_MIN);
    // Just inside the range normal rounding still applies.
    EXPECT_EQ(MercatorPosition::Round(2147483646.4), 2147483646);
    // NaN compares false with any limit, so it needs its own answer, which is 0.
    EXPECT_EQ(MercatorPosition::Truncate(std::nan("")), 0);
    MercatorPosition far;
    far.SetFromDegrees(GeoPosition(0.0, 1e20));
    EXPECT_EQ(far.m_x, INT32_MAX);
}

TEST(MercatorRectangle, Operations)
{
    // The arguments are left, top, right and bottom, with the top above the bottom. Edges belong
    // to the rectangle, so the width is 30 + 10 + 1 = 41 and the height 20 + 5 + 1 = 26.
    MercatorRectangle r(-10, 20, 30, -5);
    EXPECT_TRUE(r.Contains(-10, -5));
    EXPECT_TRUE(r.Contains(30, 20));
    EXPECT_FALSE(r.Contains(31, 0));
    EXPECT_EQ(r.Width(), 41);
    EXPECT_EQ(r.Height(), 26);
    EXPECT_EQ(r.CenterX(), 10.0);
    EXPECT_EQ(r.CenterY(), 7.0);                                // 15 / 2 truncated
    EXPECT_EQ(MercatorRectangle(-3, 0, 0, -2).CenterX(), -1.0); // -3 / 2 towards zero

    MercatorRectangle u;
    // If the zero rectangle took part as the point 0, 0, the result would reach down to the
    // origin.
    u.Union(MercatorRectangle(1, 5, 4, 2)); // all zero: takes the other
    EXPECT_EQ(u, MercatorRectangle(1, 5, 4, 2));
    u.Union(MercatorRectangle(-1, 3, 2, 0));
    EXPECT_EQ(u, MercatorRectangle(-1, 5, 4, 0));
    // Left is greater than right here. Minimum and maximum of the edges lead to the same expected
    // result, so this case does not show which way Union takes.
    MercatorRectangle inverted(5, 0, 1, 3);
    inverted.Union(MercatorRectangle(1, 2, 3, 0));
    EXPECT_EQ(inverted, MercatorRectangle(1, 2, 3, 0));
    u.Clear();
    EXPECT_TRUE(u.IsAllZero());
}

TEST(CompareBySecondWord, OrdersSigned)
{
    // Compared as unsigned, -3 would sort last. The two records with 5 may come out in either
    // order, as qsort is not stable, so their first words are not checked.
    int32_t recs[4][2] = {{0, 5}, {1, -3}, {2, 5}, {3, 0}};
    std::qsort(recs, 4, sizeof recs[0], CompareBySecondWord);
    EXPECT_EQ(recs[0][1], -3);
    EXPECT_EQ(recs[1][1], 0);
    EXPECT_EQ(recs[3][1], 5);
    // The sizes follow from head plus entries: 4 + 3 * 20 = 64 and 12 + 2 * 24 = 60.
    EXPECT_EQ(OnBRecordSize::Head4Entries20(3), 64u);
    EXPECT_EQ(OnBRecordSize::Head12Entries24(2), 60u);
}

TEST(MapMercatorLine, IntersectRelationCodes)
{
    const MapMercatorLine a(0, 0, 10, 0);
    // Intersect returns a code, not a yes or no, and the direction of B matters: (5,0)-(5,5) gives
    // 0x104, the same segment reversed 0x108. Overlaps on one line also differ by direction,
    // 0x8006 against 0x1000A. The pairs in this table without a common point give 0.
    struct Case {
        MapMercatorLine b;
        uint32_t code;
    } cases[] = {
        {MapMercatorLine(5, 0, 5, 5), 0x104},     {MapMercatorLine(5, 5, 5, 0), 0x108},
        {MapMercatorLine(0, 0, 5, 5), 0x915},     {MapMercatorLine(-5, 5, 0, 0), 0x529},
        {MapMercatorLine(10, 0, 5, 5), 0x546},    {MapMercatorLine(-5, -5, 10, 0), 0x68A},
        {MapMercatorLine(-5, -5, 5, 5), 0x801},   {MapMercatorLine(5, -5, 5, 5), 0x1000},
        {MapMercatorLine(5, 0, 15, 0), 0x8006},   {MapMercatorLine(15, 0, 5, 0), 0x1000A},
        {MapMercatorLine(0, 0, 5, 0), 0x801D},    {MapMercatorLine(-5, 0, 10, 0), 0x808B},
        {MapMercatorLine(10, 0, 5, 0), 0x1004E},  {MapMercatorLine(0, 0, 10, 0), 0xA09F},
        {MapMercatorLine(10, 0, 0, 0), 0x1406F},  {MapMercatorLine(10, 0, 20, 0), 0x46},
        {MapMercatorLine(-5, 0, 0, 0), 0x29},     {MapMercatorLine(5, 1, 5, 5), 0},
        {MapMercatorLine(11, -1, 20, 5), 0},      {MapMercatorLine(0, 1, 10, 1), 0},
        {MapMercatorLine(3, 0, 3, 0), 0x2000C},   {MapMercatorLine(0, 0, 0, 0), 0x2003C},
        {MapMercatorLine(10, 0, 10, 0), 0x200CC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.Intersect(c.b), c.code) << std::hex << c.b.m_p1.GetX() << "," << c.b.m_p1.GetY() << "-"
                                            << c.b.m_p2.GetX() << "," << c.b.m_p2.GetY();
    // Single point A.
    EXPECT_EQ(MapMercatorLine(3, 0, 3, 0).Intersect(a), 0x20003u);
    EXPECT_EQ(MapMercatorLine(0, 0, 0, 0).Intersect(a), 0x20013u);
    EXPECT_EQ(MapMercatorLine(10, 0, 10, 0).Intersect(a), 0x20023u);
    // Two equal single points still count as contact, while different ones give 0.
    EXPECT_EQ(MapMercatorLine(2, 2, 2, 2).Intersect(MapMercatorLine(2, 2, 2, 2)), 0x260FFu);
    EXPECT_EQ(MapMercatorLine(2, 2, 2, 2).Intersect(MapMercatorLine(2, 3, 2, 3)), 0u);
    // Segments meeting at one end point only: contact and side bits, not 0.
    EXPECT_EQ(MapMercatorLine(0, 0, 5, 5).Intersect(MapMercatorLine(5, 5, 10, 0)), 0xA46u);
}

TEST(MapMercatorLine, IntersectIgnoresTheFlagBits)
{
    MapMercatorLine a(0, 0, 10, 0);
    a.m_p1.SetFlagX(true);
    a.m_p2.SetFlagY(true);
    // The expected code is the one the table above has for the same segments without flags.
    EXPECT_EQ(a.Intersect(MapMercatorLine(0, 0, 10, 0)), 0xA09Fu);
}

TEST(MapMercatorLine, HasIntersection)
{
    // Any common point counts, including a shared end and an overlap on the same line.
    const MapMercatorLine a(0, 0, 10, 0);
    EXPECT_TRUE(a.HasIntersection(MapMercatorLine(5, -5, 5, 5)));
    EXPECT_TRUE(a.HasIntersection(MapMercatorLine(10, 0, 12, 4)));                           // shared end
    EXPECT_FALSE(a.HasIntersection(MapMercatorLine(5, 1, 5, 5)));                            // stops short
    EXPECT_FALSE(a.HasIntersection(MapMercatorLine(0, 1, 10, 1)));                           // parallel
    EXPECT_TRUE(a.HasIntersection(MapMercatorLine(8, 0, 20, 0)));                            // colinear overlap
    EXPECT_FALSE(a.HasIntersection(MapMercatorLine(11, 0, 20, 0)));                          // colinear, apart
    // A vertical A has no finite slope, so it needs handling that does not divide by its width.
    EXPECT_TRUE(MapMercatorLine(0, 0, 0, 10).HasIntersection(MapMercatorLine(-5, 5, 5, 5))); // vertical A
}

TEST(MapMercatorLine, ClipToRectangle)
{
    const MercatorRectangle r(0, 10, 10, 0);
    // The result 2 means the segment was changed, 1 that it was left as it is. A 1 does not mean
    // inside: (-5,2)-(-1,8) lies wholly to the left and gives it too. In the first case the line
    // rises 3 over 20, so y is 0.75 at x = 0 and 2.25 at x = 10, rounded to 1 and 2. The third
    // only touches the corner and shrinks to one point.
    struct Case {
        MapMercatorLine in;
        int result;
        MapMercatorLine out;
    } cases[] = {
        {MapMercatorLine(-5, 0, 15, 3), 2, MapMercatorLine(0, 1, 10, 2)},
        {MapMercatorLine(-3, -2, 12, 13), 2, MapMercatorLine(0, 1, 9, 10)},
        {MapMercatorLine(-5, 5, 5, 15), 2, MapMercatorLine(0, 10, 0, 10)},
        {MapMercatorLine(-20, -20, 30, 12), 1, MapMercatorLine(-20, -20, 30, 12)},
        {MapMercatorLine(2, 2, 8, 8), 1, MapMercatorLine(2, 2, 8, 8)},
        {MapMercatorLine(-5, 2, -1, 8), 1, MapMercatorLine(-5, 2, -1, 8)},
        {MapMercatorLine(5, 5, 5, 20), 2, MapMercatorLine(5, 5, 5, 10)},
    };
    for (const Case& c : cases) {
        // Clipping changes the segment in place, so it works on a copy of the constant case.
        MapMercatorLine l = c.in;
        EXPECT_EQ(l.ClipToRectangle(r), c.result);
        EXPECT_EQ(l.m_p1, c.out.m_p1) << l.m_p1.GetX() << "," << l.m_p1.GetY();
        EXPECT_EQ(l.m_p2, c.out.m_p2) << l.m_p2.GetX() << "," << l.m_p2.GetY();
    }
    // The replaced words keep bit 30.
    MapMercatorLine flagged(-5, 0, 15, 3);
    flagged.m_p1.SetFlagY(true);
    flagged.ClipToRectangle(r);
    EXPECT_TRUE(flagged.m_p1.GetFlagY());
    EXPECT_EQ(flagged.m_p1.GetY(), 1);
}

TEST(MapMercatorLine, BoundingRectLengthAndPointOnLine)
{
    const MapMercatorLine l(5, -2, -3, 7);
    // The ends are given in any order; the rectangle sorts them into left, top, right and bottom.
    EXPECT_EQ(l.GetBoundingRect(), MercatorRectangle(-3, 7, 5, -2));
    // The differences are 8 and 9, and the sum of their squares is returned without a root.
    EXPECT_EQ(MapMercatorLine::SquaredLength(l.m_p1, l.m_p2), 64 + 81);
    const MapMercatorLine v(2, 0, 2, 10), h(0, 3, 10, 3), d(0, 0, 10, 10);
    // The end point belongs to the segment, one unit further does not.
    EXPECT_TRUE(v.IsPointOnLine(MapMercatorPoint(2, 10)));
    EXPECT_FALSE(v.IsPointOnLine(MapMercatorPoint(2, 11)));
    EXPECT_TRUE(h.IsPointOnLine(MapMercatorPoint(0, 3)));
    EXPECT_FALSE(h.IsPointOnLine(MapMercatorPoint(5, 4)));
    EXPECT_FALSE(d.IsPointOnLine(MapMercatorPoint(5, 5))); // only axis-parallel segments
}

/*
 * Derives road class, drawing category, speed and routability from the fields of one line record,
 * without state of its own. IsMotorway is the base of the road class and the drawing category, so
 * a change to it shifts both. The speed is looked up by speed class and network class, then
 * reduced for links and time restrictions.
 */
#include "DbAccess/DbAccessFDTA/RoadClassificationFDTA.h"

#include "DbAccess/DbGeneral/LineFeatureRules.h"
#include "Tailor/AssertionHandler.h"

namespace RoadClassificationFDTA {
namespace {

constexpr int32_t kRoadElement = 4110;
constexpr int32_t kFerryConnection = 4130;

// Base speeds by speed class (rows 1..8) and column (0..5).
constexpr uint8_t kTableA[8][6] = {
    {105, 99, 97, 97, 77, 50}, {100, 97, 95, 95, 75, 50}, {97, 95, 93, 90, 70, 50}, {90, 85, 81, 78, 65, 45},
    {70, 70, 65, 60, 50, 36},  {70, 70, 60, 50, 40, 25},  {70, 70, 60, 50, 25, 15}, {70, 70, 60, 50, 20, 7},
};
constexpr uint8_t kTableC[8][6] = {
    {131, 125, 125, 100, 80, 50}, {130, 123, 123, 95, 75, 50}, {97, 95, 93, 90, 70, 50}, {90, 85, 81, 78, 65, 45},
    {70, 70, 65, 60, 50, 36},     {70, 70, 60, 50, 40, 25},    {70, 70, 60, 50, 25, 15}, {70, 70, 60, 50, 20, 7},
};
// Urban links: rows 3..8 only.
constexpr uint8_t kTableB[6][6] = {
    {100, 72, 51, 40, 26, 20}, {90, 65, 51, 40, 26, 20}, {70, 51, 47, 37, 26, 20},
    {50, 37, 32, 29, 26, 18},  {45, 32, 29, 26, 22, 16}, {45, 29, 26, 22, 18, 11},
};

// Read as signed for the shared rules: a stored 255 becomes -1.
int8_t Net2(const DbLineFeature& line)
{
    return int8_t(line.m_generalAttributes.m_net2Class);
}

} // namespace

bool IsMotorway(const DbLineFeature& line, int32_t worldRegion)
{
    if (worldRegion == 1)
        return line.m_generalAttributes.m_freeway;
    return line.m_generalAttributes.m_functionalRoadClass == 0;
}

uint32_t GetDrawingCategory(const DbLineFeature& line, int32_t worldRegion)
{
    if (line.m_featureClassCode == kFerryConnection)
        return 7;
    if (line.m_featureClassCode != kRoadElement) {
        AssertionFailed("LineFeatureProxyFDTA", 286);
        return 4;
    }
    return RoadDrawingCategory(line, IsMotorway(line, worldRegion), Net2(line));
}

// The order of the tests matters. A motorway gets 0 unless its form of way is 10 and
// m_additionalInfo is not empty, in which case it gets 1. Functional road class 1 with form of way
// 2 also gets 1, and the rest goes to the shared rule.
uint32_t GetRoadClass(const DbLineFeature& line, int32_t worldRegion)
{
    const DbGeneralAttributes& g = line.m_generalAttributes;
    const bool m = IsMotorway(line, worldRegion);
    const uint8_t fow = g.m_formOfWay;
    if (m && fow != 10)
        return 0;
    if (m && fow == 10 && g.m_additionalInfo.size() == 0)
        return 0;
    if ((m || g.m_functionalRoadClass == 1) && fow == 2)
        return 1;
    if (m && fow == 10)
        return 1;
    return RoadClassBelowMotorways(line, Net2(line));
}

// The bounds are exclusive: 131 gives class 1, but 130 gives class 2.
int SpeedClass(int16_t speed)
{
    if (speed > 130)
        return 1;
    if (speed > 100)
        return 2;
    if (speed > 90)
        return 3;
    if (speed > 70)
        return 4;
    if (speed > 50)
        return 5;
    if (speed > 30)
        return 6;
    if (speed > 10)
        return 7;
    return 8;
}

// Example outside region 1, no urban link, kilometres: category 100, network class 2 and form of
// way 10 give row 3 and column 3, so kTableC yields 90. The link cut makes it 72, and a time
// restriction 57, as each division truncates.
uint32_t GetAverageSpeed(const DbLineFeature& line, int32_t worldRegion, bool milesPerHour)
{
    const DbGeneralAttributes& g = line.m_generalAttributes;
    uint32_t speed = 18;
    if (line.m_featureClassCode != kFerryConnection) {
        // Negative classes are above 127 read unsigned, so they count as 4 as well.
        int column = g.m_net2Class > 4 ? 4 : g.m_net2Class;
        // Together with the cap at 4 this keeps the column within 0..5, the width of the tables.
        if (g.m_formOfWay != 1)
            ++column;
        int16_t value = int16_t(g.m_speedCategory);
        // The conversion must precede SpeedClass, whose bounds are in km/h: 65 mph becomes 104 and
        // falls in class 2 instead of 5.
        if (milesPerHour)
            value = int16_t(int32_t(value * 1.6093));
        const int row = SpeedClass(value);
        if (worldRegion == 1)
            speed = kTableA[row - 1][column];
        else if (g.m_urbanLink)
            speed = kTableB[(row < 3 ? 3 : row) - 3][column];
        else
            speed = kTableC[row - 1][column];
    }
    // Both cuts apply to ferries too: a time-restricted ferry drops from 18 to 14.
    if (g.m_formOfWay == 10)
        speed = speed * 4 / 5;
    if (g.m_passengerCarFlow.m_timeRestricted)
        speed = speed * 4 / 5;
    return speed;
}

bool IsRoutable(const DbLineFeature& line)
{
    return (line.m_featureClassCode == kRoadElement || line.m_featureClassCode == kFerryConnection) &&
           !line.m_generalAttributes.m_backRoad;
}

bool CanMergeWith(const DbLineFeature& line, const DbLineFeature& other, const dbReference<DbPointFeature>& node,
                  int32_t worldRegion)
{
    // The auxiliary flag of this flavour is always false on both sides: nothing follows.
    return CanMergeLineFeatures(line, other, node,
                                line.m_generalAttributes.m_net2Class == other.m_generalAttributes.m_net2Class,
                                [&](const DbLineFeature& l) { return GetDrawingCategory(l, worldRegion); });
}

} // namespace RoadClassificationFDTA

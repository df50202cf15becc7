// The classifications the TeleAtlas line proxy derives from the fields of one DbLineFeature
// record alone (road elements 4110 and ferry connections 4130); no segmented attribute is read.
// The world region is that of the GDF database (DbGDFConfig::GetWorldRegion); milesPerHour is the
// flag of the feature's country in the regional settings.
//
//   IsMotorway          world region 1: "freeway" set; elsewhere functional road class 0.
//   GetDrawingCategory  0..7 (7 ferry); another feature class is reported (source
//                       "LineFeatureProxyFDTA", line 286) and gives 4.
//   GetRoadClass        0 (motorway) .. 6.
//   GetAverageSpeed     km/h from the speed category, the network class and the form of way
//                       through one of three tables; ferries 18; links and time-restricted
//                       flows lose a fifth each.
//   IsRoutable          a road element or ferry connection that is not a back road.
//   CanMergeWith        two features meeting at node may form one edge.
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"

namespace RoadClassificationFDTA {

bool IsMotorway(const DbLineFeature& line, int32_t worldRegion);
uint32_t GetDrawingCategory(const DbLineFeature& line, int32_t worldRegion);
uint32_t GetRoadClass(const DbLineFeature& line, int32_t worldRegion);
// The speed class 1 (above 130) .. 8 (10 and below) of a speed value.
int SpeedClass(int16_t speed);
uint32_t GetAverageSpeed(const DbLineFeature& line, int32_t worldRegion, bool milesPerHour);
bool IsRoutable(const DbLineFeature& line);
bool CanMergeWith(const DbLineFeature& line, const DbLineFeature& other, const dbReference<DbPointFeature>& node,
                  int32_t worldRegion);

} // namespace RoadClassificationFDTA

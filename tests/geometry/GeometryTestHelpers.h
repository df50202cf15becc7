/*
 * Translates between the map's line and index types and plain vectors, so a geometry test can
 * write its input as x, y pairs and compare whole results with one EXPECT_EQ.
 */
#pragma once
// Small builders shared by the geometry tests.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "VyCommon/MapMercatorPolyLine.h"

// Points are added in the order given, and an empty list gives an empty line.
inline MapMercatorPolyLine Line(std::initializer_list<std::pair<int32_t, int32_t>> points)
{
    MapMercatorPolyLine line;
    for (const auto& p : points)
        line.Add(MapMercatorPoint(p.first, p.second));
    return line;
}

inline std::vector<std::pair<int32_t, int32_t>> Coordinates(const MapMercatorPolyLine& line)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < line.GetSize(); ++i)
        out.emplace_back(line[i].GetX(), line[i].GetY());
    return out;
}

inline std::vector<uint32_t> Values(const VyIndexArray& a)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < a.GetSize(); ++i)
        out.push_back(a[i]);
    return out;
}

typedef std::vector<std::pair<int32_t, int32_t>> Coords;
typedef std::vector<uint32_t> Indexes;

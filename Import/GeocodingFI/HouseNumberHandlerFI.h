// HouseNumberHandlerFI: the house-number sub-handler of the geocoding import. The flavours read
// the house-number ranges of their road elements (HouseNumberHandlerFDTA, HouseNumberHandlerFDNT);
// the base collects none.
//
// Per routing edge the driver calls a collector for every road element (the North-American one
// for road elements in "USA", "PRI" and "VIR", whose ranges it keeps only when it answers true),
// then MergeRanges, then CheckRanges (a second time when the first check fails). The merge and
// the check are the rule of both flavours and live here:
//  - MergeRanges joins two ranges of one side that DbHouseNumberRange::Merge can join, again and
//    again until no pair can be joined; the joined range takes the place of the first of the two;
//  - CheckRanges counts the edge in the four distributions of the run (ranges per edge, first
//    numbers, last numbers, differences of first and last), then fails when two ranges overlap.
#pragma once

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"
#include "Export/Common/GenericCounterMap.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "VyCommon/VyContainer/VyArray.h"

typedef VyArray<DbHouseNumberRange> HouseNumberRanges;

class HouseNumberHandlerFI {
public:
    HouseNumberHandlerFI() = default;
    HouseNumberHandlerFI(const HouseNumberHandlerFI&) = delete;
    HouseNumberHandlerFI& operator=(const HouseNumberHandlerFI&) = delete;
    virtual ~HouseNumberHandlerFI();

    // Appends the ranges of the road element the proxy stands on, oriented for the routing edge
    // (reversed: the road element runs against the edge). Base: true, nothing added.
    virtual bool CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out);
    virtual bool CollectNorthAmericanRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out);
    // True when no two ranges overlap; counts the ranges first.
    virtual bool CheckRanges(const HouseNumberRanges& ranges);
    virtual void MergeRanges(HouseNumberRanges& ranges);

    IntegerCounterMap m_rangesPerEdgeDistribution;
    IntegerCounterMap m_firstHouseNumberDistribution;
    IntegerCounterMap m_lastHouseNumberDistribution;
    IntegerCounterMap m_houseNumberDifferenceDistribution;
};

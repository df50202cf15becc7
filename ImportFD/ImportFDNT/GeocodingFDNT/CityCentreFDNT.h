// The city centre of a Navteq area, searched when the administrative hierarchy creates the
// administrative of an area that is no order-8 area.
//
// Candidates are the point features of class 7379 among the parts of the area's relationships
// 1016, then 9906 (CollectCityCentres): each with all official names of the point, its position
// (the first corner of the point's rectangle), its population ("$P") and the capital flag ("$T"
// on a point whose smallest "12" value is 0; "Capital of country found."). Each candidate counts
// in the run's distribution under 10 x code + 9 and under 100 x code + 1.
//
// Find: every candidate name equal to name 1 (byte for byte) sets the result, population 1 and
// the capital flag; every one equal to name 2 sets position 2, population 2, the capital flag and
// found 2 (later matches win). Without a match of name 1 the first candidate's position is taken
// (and, when name 1 and name 2 are the same text, is position 2 as well, with the first
// candidate's population). Without any candidate ("Area without 7379 city centre: id(%llu),
// fc(%i)") the centre is estimated: the mean of the rectangle corners of the line features the
// area relates by 1019 and 1011 (counted under 10168), or (0, 0) with "Unable to calc city centre:
// id(%llu), fc(%i)".
#pragma once

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "Export/Common/GenericCounterMap.h"
#include "Import/GeocodingFI/NamedCityCentreFI.h"

class AreaFeatureProxyFDNT;

class CityCentreSearchFDNT {
public:
    struct Result {
        DbCoord position;
        int32_t population1 = 0;
        DbCoord position2;
        int32_t population2 = 0;
        bool found2 = false;
        bool capital = false;
        bool estimated = false;
    };

    // The counts go to the run's distribution.
    explicit CityCentreSearchFDNT(IntegerCounterMap& distribution) : m_distribution(distribution) {}

    // The area proxy stands on the area.
    Result Find(AreaFeatureProxyFDNT& area, const std::string& name1, const std::string& name2);
    // Appends the centres reached through the relationships of the code among uses.
    void CollectCityCentres(const dbArray<DbRelationshipUse>& uses, uint16_t code,
                            VyArray<NamedCityCentreFI>& candidates);
    // The mean of the corners; success false and (0, 0) without line features.
    DbCoord EstimateCityCentre(AreaFeatureProxyFDNT& area, bool& success);

private:
    IntegerCounterMap& m_distribution;
};

// LaneInfoBuilderFDNT: the lane information of Navteq data. A lane connectivity relationship
// (2110) names road elements from a first one to a last one and, in its "7C" values
// ("from/to", lanes counted from 1), which lane of the first leads to which lane of the last.
// Build gives the guidance edges of the first and last road element of every such relationship
// their lane masks, from the road element's segmented attributes "44" (number of lanes), "LD"
// (the pattern: 'R' for lanes from 0 or 'C' for lanes from 9, then one character a lane, '1'
// for a lane it holds) and "7F" (1 both directions, 2 along the road element, 3 against it), and
// appends one DbLaneConnection per "7C" value to the first guidance edge's lane information.
//
// Lane information is made once a guidance edge and never replaced. What cannot be used is
// reported ("LaneInfoBuilderFDNT") and left out, never read through: a relationship whose first,
// third or last part is not a line feature in the routing graph is skipped; a connection whose
// junction node is not found, whose lane number would reach 16, or whose lane cannot be counted
// from the other side (no lanes there) is dropped. A pattern without "7F" is logged
// ("Error: LF ... has no 7F attribute!") and a "7C" without two lane numbers from 1 up
// ("Error: Connectivity relation=... has invalid attribute!").
#pragma once

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbGuidanceEdge;

class LaneInfoBuilderFDNT {
public:
    static constexpr uint16_t kLaneConnectivity = 2110;

    LaneInfoBuilderFDNT() = default;
    virtual ~LaneInfoBuilderFDNT();

    void Build();
    // The lane information of one guidance edge unless it has some (written back when made).
    void CreateLaneInfo(const dbReference<DbGuidanceEdge>& guidance);
};

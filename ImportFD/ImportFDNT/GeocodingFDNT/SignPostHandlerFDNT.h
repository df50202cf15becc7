// The signpost sub-handler of the Navteq flavour. Navteq data describe a sign as a relationship
// 2128 of two line features: part 2 the line the sign stands on, part 1 the line it points to.
// Its segmented attributes hold the sign texts, one each, told apart by the first field's code:
//   "ON" an official name (exactly two fields: a second value "B" gives text type 0, "T" 1);
//   "&R" a route number (exactly three fields: a third "@F" or "@D" value of more than three
//        characters adds a compass-direction text, its first three characters the language);
//   "@X" an exit number; other codes are no sign texts.
//
// ProcessRoutingEdge (once per routing edge, the edge's road name written): every 2128 that stands
// on one of the edge's line features gives its texts, unless the edge is closed both ways
// ("WARNING: AvgSpeed 0 in both directions, but has signposts. Routing edge: id(%i)"); a sign on
// an inner line feature is noted ("WARNING: Signpost declared on inner lineFeature of routingEdge
// with lineFeature[%lld]") and kept. Its direction is found by searching the network backwards from
// each open direction of the edge for the target line (FindSignPostDirection): the direction that
// reaches it in fewer steps is the sign's (along the sign line's orientation for A to B, against it
// for B to A); a tie within 10 steps is searched again within 20, and a second tie drops the sign
// ("ERROR: Direction of signpost not deterministic of target-linefeature[%lld] and
// signpost-linefeature[%lld]"). A text already among the edge's texts (by resolved name) is not
// added again; the compass text is added without that test.
//
// The search (SearchTargetDepth) is breadth-first over the predecessors with a visited set and
// gives the least number of steps back after which a predecessor holds the target (the edge
// itself, or the inner line features of one of its nodes), or the bound when there is none
// below it: what a depth-first walk lowering its bound finds, without its exponential cost. The
// bound belongs to one search. FindSignPostDirection walks both directions side by side, a level
// at a time, up to 20 levels, and stops at the first level where one of them meets the target:
// the same decision as the two passes (a tie below 10 ties again below 20), without walking the
// losing direction to its bound.
//
// The relationships are read in one scan when the first edge comes, the line features they stand
// on found by their ids in one pass over the table (an id of more than one record is reported,
// line 84, and its first record read); only those line features are read again. A relationship of another shape is reported (lines 121 to
// 123) and skipped, a sign text without fields (line 147) too; a third route-number field of
// another code (line 194) or of 3 characters or fewer (line 195) gives no compass text. Reports
// name the source "SignPostHandlerFDNT".
//
// Slot names: ProcessRoutingEdge = CreateSignPosts.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "Import/GeocodingFI/SignPostHandlerFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SignPostHandlerFDTA.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbLineFeature;

// The direction search over the routing network of one geocoding run. The network does not
// change while the signposts are read: the line features each routing edge holds (its own and
// the inner ones of its nodes) and the predecessors of each directed edge are read once and kept.
class SignPostSearchFDNT {
public:
    // See SignPostHandlerFDNT.
    bool FindSignPostDirection(const dbReference<DbRoutingEdge>& edgeRef, const DbRoutingEdge& edge, int64_t signLine,
                               int64_t targetLine, bool orientation, bool& direction);
    int SearchTargetDepth(const DirectedRoutingEdge& start, int64_t targetLine, int bound);
    bool HoldsLineFeature(const dbReference<DbRoutingEdge>& edge, int64_t line);

private:
    // A breadth-first walk back from a directed edge: the edges seen and the level to expand.
    struct Walk {
        explicit Walk(const DirectedRoutingEdge& start);
        std::unordered_set<uint64_t> visited;
        std::vector<DirectedRoutingEdge> frontier;
    };
    // Expands the walk's level; true when a predecessor of it holds the target (the walk then
    // stops there).
    bool Step(Walk& walk, int64_t targetLine);
    const std::vector<int64_t>& LinesOf(const dbReference<DbRoutingEdge>& edge);
    const std::vector<DirectedRoutingEdge>& PredecessorsOf(const DirectedRoutingEdge& edge);

    std::unordered_map<oid_t, std::vector<int64_t>> m_lines;
    std::unordered_map<uint64_t, std::vector<DirectedRoutingEdge>> m_predecessors;
};

class SignPostHandlerFDNT : public SignPostHandlerFI {
public:
    typedef VyArrayExtL<GDFName> Texts;
    typedef VyArray<DbRoadName::SignPostAttribute> Attributes;
    static constexpr int kFirstBound = 10;
    static constexpr int kSecondBound = 20;

    SignPostHandlerFDNT() = default;
    ~SignPostHandlerFDNT() override;

    void ProcessRoutingEdge(dbCursor<DbRoutingEdge>& edge) override;

    // The signs standing on the line feature, appended (orientation: the line's flag in its
    // guidance edge; inner: neither at the start nor at the end of the edge).
    void ReadSignPosts(const dbReference<DbRoutingEdge>& edgeRef, const DbRoutingEdge& edge,
                       const dbReference<DbLineFeature>& lineRef, const DbLineFeature& line, bool orientation,
                       bool inner, Texts& texts, Attributes& attributes);
    // The direction of a sign on the edge pointing to the target; false when it cannot be told.
    static bool FindSignPostDirection(const dbReference<DbRoutingEdge>& edgeRef, const DbRoutingEdge& edge,
                                      int64_t signLine, int64_t targetLine, bool orientation, bool& direction)
    {
        return SignPostSearchFDNT().FindSignPostDirection(edgeRef, edge, signLine, targetLine, orientation, direction);
    }
    // Least steps back from the directed edge after which a predecessor holds the target, or
    // bound when there is none below it.
    static int SearchTargetDepth(const DirectedRoutingEdge& start, int64_t targetLine, int bound)
    {
        return SignPostSearchFDNT().SearchTargetDepth(start, targetLine, bound);
    }
    // The routing edge, or one of its nodes, holds the line feature.
    static bool HoldsLineFeature(const dbReference<DbRoutingEdge>& edge, int64_t line)
    {
        return SignPostSearchFDNT().HoldsLineFeature(edge, line);
    }

private:
    void ScanSignPosts();

    // A line feature some signpost stands on (the first with its id) and the number of line
    // features with that id.
    struct SignedLine {
        oid_t line = 0;
        int count = 0;
    };
    bool m_scanned = false;
    std::unordered_map<int64_t, SignedLine> m_signedLines;
    SignPostSearchFDNT m_search;
    CountryIdCache m_countryIds;
};

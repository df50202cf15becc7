/*
 * Derives lane masks from the attributes of line features and lane-to-lane connections from
 * relationships. Build resolves the parts of a relationship to routing edges and then to guidance
 * edges, has CreateLaneInfo make the lane records of both ends, and only then loads them to append
 * connections to the first end's record. Masks and lane numbers are kept in the guidance edge's
 * own sense, so they are mirrored where the line feature runs against it. The routing graph must
 * be in place before Build, since every lookup starts from it.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/LaneInfoBuilderFDNT.h"

#include <cstdio>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kLaneInfoBuilderFDNTSource = "LaneInfoBuilderFDNT";
constexpr uint8_t kLaneInfoBuilderFDNTLinePart = 2;
// The masks are 16 bits wide, so lanes 0 to 15 are all that can be stored.
constexpr uint32_t kMaxLanes = 16;

// The line feature's reference in the guidance edge; null when it is not there.
const DbLineFeatureRef* RefIn(const DbGuidanceEdge& g, int64_t combinedId)
{
    // The result points into g's own list and lasts only as long as g is alive and its list
    // unchanged.
    for (const DbLineFeatureRef& r : g.m_lineFeatureList)
        if (r.m_combinedID == combinedId)
            return &r;
    return nullptr;
}

// The line feature of a part, with the routing edge holding it; false (reported) when the part
// is no line feature or its line feature is not in the routing graph.
bool PartEdge(const DbFeaturePart& part, DbLineFeature& line, dbReference<DbRoutingEdge>& edge, DbRoutingEdge& record)
{
    if (part.m_featureCategory != kLaneInfoBuilderFDNTLinePart) {
        AssertionFailed(kLaneInfoBuilderFDNTSource, 46);
        return false;
    }
    // The map is asked by the line's object id, not by its combined id. The outputs may be partly
    // filled when a later test fails, so a caller may use them only after true.
    if (!load(part.m_line, line) || !DbRoutingEdgeMap::Find(int32_t(part.m_line.getOid()), edge) || edge.isNull() ||
        !load(edge, record)) {
        AssertionFailed(kLaneInfoBuilderFDNTSource, 51);
        return false;
    }
    return true;
}
} // namespace

LaneInfoBuilderFDNT::~LaneInfoBuilderFDNT() = default;

void LaneInfoBuilderFDNT::CreateLaneInfo(const dbReference<DbGuidanceEdge>& ref)
{
    DbGuidanceEdge guidance;
    if (!load(ref, guidance)) {
        AssertionFailed(kLaneInfoBuilderFDNTSource, 62);
        return;
    }
    // 1, 2.
    if (!guidance.m_laneInfo.isNull())
        return;
    // More than one line feature is reported but still handled, with the first one alone supplying
    // the masks; only an empty list ends the work.
    if (guidance.m_lineFeatureList.size() != 1) {
        AssertionFailed(kLaneInfoBuilderFDNTSource, 69);
        if (guidance.m_lineFeatureList.empty())
            return;
    }
    const DbLineFeatureRef& lineRef = guidance.m_lineFeatureList[0];
    dbCursor<DbLineFeature> lines;
    const int found = lines.select(dbQuery("m_combinedLineFeatureId=", lineRef.m_combinedID));
    // Several matches are reported and the cursor's current one is used; no match leaves the
    // guidance edge without lane information.
    if (found != 1)
        AssertionFailed(kLaneInfoBuilderFDNTSource, 77);
    if (found == 0 || lines.get() == nullptr)
        return;
    const DbLineFeature line = *lines;

    // 3.
    uint32_t lanes = 0;
    uint16_t maskAB = 0, maskBA = 0;
    for (const dbReference<DbSegmentedAttribute>& attributeRef : line.m_segAttributeList) {
        DbSegmentedAttribute attribute;
        if (!load(attributeRef, attribute))
            continue;
        // Direction and pattern start anew for each attribute, and their fields may come in either
        // order within it. The lane count, in contrast, is carried over to the attributes that
        // follow.
        int32_t direction = 0;
        uint32_t pattern = 0;
        for (const DbSegAttributeField& field : attribute.m_fieldList) {
            if (field.m_type == "44") {
                // A repeated count is reported and replaces the earlier one.
                if (lanes != 0)
                    AssertionFailed(kLaneInfoBuilderFDNTSource, 96);
                if (field.m_valueInt < 1 || uint32_t(field.m_valueInt) > kMaxLanes)
                    AssertionFailed(kLaneInfoBuilderFDNTSource, 98);
                lanes = uint32_t(field.m_valueInt);
            } else if (field.m_type == "LD") {
                const std::string& text = field.m_valueString;
                if (text.empty())
                    continue;
                uint32_t bit = 0;
                if (text[0] == 'C')
                    bit = 9;
                else if (text[0] != 'R')
                    AssertionFailed(kLaneInfoBuilderFDNTSource, 108);
                // "R011" sets bits 1 and 2, giving 6; "C1" sets bit 9, giving 512. Any other first
                // letter is reported and then counted from bit 0 like 'R'. The bound on bit keeps
                // the shift inside the 32-bit pattern.
                for (size_t k = 1; k < text.size() && bit < 32; ++k, ++bit)
                    if (text[k] == '1')
                        pattern |= 1u << bit;
            } else if (field.m_type == "7F") {
                direction = field.m_valueInt;
            }
        }
        const uint16_t p = uint16_t(pattern);
        // An attribute that holds no lane ends here, so a missing "7F" is logged only where a
        // pattern needs a direction.
        if (p == 0)
            continue;
        if (direction == 0) {
            XLogger::Instance()->Log(XLOG_ERROR, "Error: LF %llu has no 7F attribute!",
                                     static_cast<unsigned long long>(line.m_combinedLineFeatureId));
            continue;
        }
        uint16_t along = p;
        bool forward = lineRef.m_fromToEqualsAB;
        if (!forward) {
            // Mirroring needs the lane count, so "44" must have been read in this attribute or an
            // earlier one; with 0 lanes the loop does not run and nothing is added to the masks.
            if (lanes == 0)
                AssertionFailed(kLaneInfoBuilderFDNTSource, 129);
            along = 0;
            // Lane i takes the bit of lane lanes - 1 - i: with 3 lanes, pattern 001 (lane 0)
            // becomes 100 (lane 2). The test against 32 keeps the shift defined for a count out of
            // range.
            for (uint32_t i = 0; i < lanes && i < kMaxLanes; ++i)
                if (lanes - 1 - i < 32 && (pattern >> (lanes - 1 - i)) & 1u)
                    along = uint16_t(along | (1u << i));
        }
        // The direction is relative to the line feature, the masks to the guidance edge. Direction
        // 2 on a line running against the edge therefore goes to maskBA, and 3 to maskAB. Lanes
        // are or-ed in, so several attributes add up.
        switch (direction) {
        case 1:
            maskAB = uint16_t(maskAB | along);
            maskBA = uint16_t(maskBA | along);
            break;
        case 2:
            (forward ? maskAB : maskBA) = uint16_t((forward ? maskAB : maskBA) | along);
            break;
        case 3:
            (forward ? maskBA : maskAB) = uint16_t((forward ? maskBA : maskAB) | along);
            break;
        default:
            AssertionFailed(kLaneInfoBuilderFDNTSource, 146);
            break;
        }
    }

    // 4, 5.
    DbLaneInfo info;
    info.m_laneMaskAB = maskAB;
    info.m_laneMaskBA = maskBA;
    // A count that disagrees with "44" is reported, but the record is stored all the same.
    if (info.GetLaneCount() != lanes)
        AssertionFailed(kLaneInfoBuilderFDNTSource, 156);
    // The record is inserted first because the guidance edge has to carry its reference when
    // written back; that reference is also what makes a later call return early.
    guidance.m_laneInfo = insert(info);
    update(ref, guidance);
}

void LaneInfoBuilderFDNT::Build()
{
    XLogger* log = XLogger::Instance();
    dbCursor<DbRelationship> relationships;
    {
        // The selection reads every relationship once: not through the file's memory map (what it
        // read would stay resident). The lane relationships themselves are read as usual.
        const DbStreamedReads streamed(DbRelationship::GetDatabase());
        if (relationships.select(dbQuery("m_relationshipCode=", int32_t(kLaneConnectivity))) == 0)
            return;
    }
    // The selection already stands on the first relationship, hence the test at the end. A
    // continue in the body jumps to that test, so a skipped relationship still moves the cursor
    // on.
    do {
        const DbRelationship rel = *relationships;
        // 1.
        const size_t n = rel.m_partList.size();
        // Parts 0, 2 and n - 1 are read below, which needs at least three; with exactly three, the
        // third and the last are the same part.
        if (n < 3) {
            AssertionFailed(kLaneInfoBuilderFDNTSource, 171);
            continue;
        }
        DbLineFeature first, third, last;
        dbReference<DbRoutingEdge> a, b, c;
        DbRoutingEdge edgeA, edgeB, edgeC;
        if (!PartEdge(rel.m_partList[0], first, a, edgeA) || !PartEdge(rel.m_partList[2], third, b, edgeB) ||
            !PartEdge(rel.m_partList[n - 1], last, c, edgeC))
            continue;
        // 2.
        const dbReference<DbGuidanceEdge> g1 = edgeA.FindGuidanceEdge(first.m_combinedLineFeatureId);
        const dbReference<DbGuidanceEdge> g2 = edgeC.FindGuidanceEdge(last.m_combinedLineFeatureId);
        if (g1.isNull() || g2.isNull()) {
            AssertionFailed(kLaneInfoBuilderFDNTSource, 184);
            continue;
        }
        // Both ends need a lane record before step 4 can load it; for an edge that has one the
        // call changes nothing.
        CreateLaneInfo(g1);
        CreateLaneInfo(g2);
        // 3.
        dbReference<DbRoutingNode> junction;
        // On a shared routing edge, comparing nodes cannot tell which end is meant, so the list
        // order decides: meeting g1 first gives node B, meeting g2 first gives node A. Otherwise
        // it is the node the first and third edges have in common, with node A tried first.
        if (a == b) {
            for (const dbReference<DbGuidanceEdge>& g : edgeA.m_guidanceEdges) {
                if (g == g1) {
                    junction = edgeA.m_nodeB;
                    break;
                }
                if (g == g2) {
                    junction = edgeA.m_nodeA;
                    break;
                }
            }
        } else if (edgeA.m_nodeA == edgeB.m_nodeA || edgeA.m_nodeA == edgeB.m_nodeB)
            junction = edgeA.m_nodeA;
        else if (edgeA.m_nodeB == edgeB.m_nodeA || edgeA.m_nodeB == edgeB.m_nodeB)
            junction = edgeA.m_nodeB;
        if (junction.isNull()) {
            AssertionFailed(kLaneInfoBuilderFDNTSource, 207);
            continue; // no connection can name its node
        }
        // 4.
        DbGuidanceEdge from, to;
        DbLaneInfo fromInfo, toInfo;
        // Loaded only now, so that the references CreateLaneInfo has just written back are seen.
        if (!load(g1, from) || !load(g2, to) || !load(from.m_laneInfo, fromInfo) || !load(to.m_laneInfo, toInfo)) {
            AssertionFailed(kLaneInfoBuilderFDNTSource, 215);
            continue;
        }
        const int64_t fromLanes = fromInfo.GetLaneCount();
        const int64_t toLanes = toInfo.GetLaneCount();
        const DbLineFeatureRef* fromRef = RefIn(from, first.m_combinedLineFeatureId);
        const DbLineFeatureRef* toRef = RefIn(to, last.m_combinedLineFeatureId);
        const bool fromAgainst = fromRef != nullptr && !fromRef->m_fromToEqualsAB;
        const bool toAgainst = toRef != nullptr && !toRef->m_fromToEqualsAB;
        // 5.
        for (const dbReference<DbSegmentedAttribute>& attributeRef : rel.m_segAttributeList) {
            DbSegmentedAttribute attribute;
            if (!load(attributeRef, attribute))
                continue;
            for (const DbSegAttributeField& field : attribute.m_fieldList) {
                if (field.m_type != "7C")
                    continue;
                unsigned fromLane = 0, toLane = 0;
                // Both numbers must be read: "2/1" passes, while "2" and "0/1" are logged and
                // dropped.
                if (std::sscanf(field.m_valueString.c_str(), "%u/%u", &fromLane, &toLane) != 2 || fromLane == 0 ||
                    toLane == 0) {
                    log->Log(XLOG_ERROR, "Error: Connectivity relation=%llu has invalid attribute!",
                             static_cast<unsigned long long>(rel.m_combinedRelationshipId));
                    continue;
                }
                // Lanes become 0-based and are mirrored where the line runs against its edge: lane
                // 1 of 3 becomes 0 and then 2. With no lanes on that side the result is -1, which
                // the signed type keeps visible for the range test below.
                int64_t f = int64_t(fromLane) - 1, t = int64_t(toLane) - 1;
                if (fromAgainst)
                    f = fromLanes - 1 - f;
                if (toAgainst)
                    t = toLanes - 1 - t;
                if (f < 0 || t < 0 || f >= int64_t(kMaxLanes) || t >= int64_t(kMaxLanes)) {
                    AssertionFailed(kLaneInfoBuilderFDNTSource, 249);
                    continue;
                }
                DbLaneConnection connection;
                connection.m_targetNode = junction;
                // The successor is the routing edge of the last part, which need not touch the
                // junction when the relationship has more than three parts.
                connection.m_successor = c;
                connection.m_fromLane = uint8_t(f);
                connection.m_toLane = uint8_t(t);
                fromInfo.m_connections.push_back(connection);
            }
        }
        // 6.
        if (fromInfo.m_connections.empty())
            AssertionFailed(kLaneInfoBuilderFDNTSource, 262);
        // The loaded record still holds the connections of earlier relationships, so writing it
        // back whole lets them accumulate. The last end's record is only read.
        update(from.m_laneInfo, fromInfo);
    } while (relationships.next() != nullptr);
}

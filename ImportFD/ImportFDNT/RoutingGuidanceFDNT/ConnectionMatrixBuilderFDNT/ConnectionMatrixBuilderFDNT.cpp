/*
 * Decides which turns at a routing node are forbidden by Navteq relationships. IsProhibitedTurn
 * judges a single relationship use, while the two Adjust methods lead into CompleteNodeMatrix,
 * which handles divided junctions as a whole. That method collects the node's divided edges, gives
 * all loadable meeting edges with their angles to a DividedJunctionFDNT, and copies the turns it
 * rejects into the node. Turns are only ever taken away here, not allowed again. Both paths share
 * the relationship proxy, whose selected record changes with each SelectAt.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ConnectionMatrixBuilderFDNT/ConnectionMatrixBuilderFDNT.h"

#include <algorithm>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbAccessFDNT/RelationshipProxyFDNT.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ConnectionMatrixBuilderFDNT/DividedJunctionFDNT.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kConnectionMatrixBuilderFDNTSource = "ConnectionMatrixBuilderFDNT";
// Feature categories expected in the parts of a divided-junction relationship: the point comes
// first, the line second.
constexpr uint8_t kConnectionMatrixBuilderFDNTPointPart = 1;
constexpr uint8_t kConnectionMatrixBuilderFDNTLinePart = 2;
} // namespace

ConnectionMatrixBuilderFDNT::ConnectionMatrixBuilderFDNT() : m_relationship(new RelationshipProxyFDNT) {}

// Defined here, where RelationshipProxyFDNT is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ConnectionMatrixBuilderFDNT::~ConnectionMatrixBuilderFDNT() = default;

bool ConnectionMatrixBuilderFDNT::IsProhibitedTurn(const DbRelationshipUse& use)
{
    // Settled by the code alone, without reading the relationship record; only gates need the
    // lookup below.
    if (use.m_relationshipCode == kProhibitedManoeuvre)
        return true;
    if (use.m_relationshipCode != kGate)
        return false;
    const DbRelationship* rel = m_relationship->SelectAt(use.m_relationship);
    if (rel == nullptr) {
        AssertionFailed(kConnectionMatrixBuilderFDNTSource, 41);
        return false;
    }
    // GetGateType takes no argument and reads the record chosen by SelectAt above, so the two
    // calls must stay in this order.
    const ValidInt type = m_relationship->GetGateType();
    if (!type.IsValid()) {
        XLogger::Instance()->Log(XLOG_DETAIL, "Gate type missing using rel id=%llu",
                                 static_cast<unsigned long long>(rel->m_combinedRelationshipId));
        AssertionFailed(kConnectionMatrixBuilderFDNTSource, 48);
        return false;
    }
    return type.Value() == 1 || type.Value() == 3;
}

// Cursor form: both cursors must stand on a record, otherwise nothing is done. The work is the
// same as in AdjustNodeInMemory, which gets the node and the uses directly.
void ConnectionMatrixBuilderFDNT::AdjustNodeMatrix(dbCursor<DbRoutingNode>& node, dbCursor<DbPointFeature>& point)
{
    if (node.get() == nullptr || point.get() == nullptr)
        return;
    const dbArray<DbRelationshipUse> uses = point->m_usedInRelationship;
    CompleteNodeMatrix(*node, node.currentRef(), uses.data(), uses.size(), point->m_combinedPointFeatureId);
}

void ConnectionMatrixBuilderFDNT::AdjustNodeInMemory(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref,
                                                     const DbRelationshipUse* uses, size_t count,
                                                     int64_t pointFeatureId)
{
    CompleteNodeMatrix(node, ref, uses, count, pointFeatureId);
}

// A relationship that cannot be read or does not fit is reported and skipped, so one bad record
// does not stop the others. Without a usable divided edge the node stays as it was.
void ConnectionMatrixBuilderFDNT::CompleteNodeMatrix(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref,
                                                     const DbRelationshipUse* uses, size_t count,
                                                     int64_t pointFeatureId)
{
    // 1. The divided edges, and the side of the road the first one's country drives on.
    std::vector<int> divided;
    bool leftHand = false;
    for (size_t u = 0; u < count; ++u) {
        if (uses[u].m_relationshipCode != kDividedJunction)
            continue;
        const DbRelationship* rel = m_relationship->SelectAt(uses[u].m_relationship);
        if (rel == nullptr) {
            AssertionFailed(kConnectionMatrixBuilderFDNTSource, 85);
            continue;
        }
        // The size is tested first because the two part accesses after it need both entries to
        // exist.
        if (rel->m_partList.size() != 2 ||
            rel->m_partList[0].m_featureCategory != kConnectionMatrixBuilderFDNTPointPart ||
            rel->m_partList[1].m_featureCategory != kConnectionMatrixBuilderFDNTLinePart) {
            AssertionFailed(kConnectionMatrixBuilderFDNTSource, 90);
            continue;
        }
        DbLineFeature line;
        if (!load(rel->m_partList[1].m_line, line)) {
            AssertionFailed(kConnectionMatrixBuilderFDNTSource, 95);
            continue;
        }
        // The result is a position in the node's m_meetingEdges, the same numbering the loop over
        // the meeting edges uses to recognise divided ones; a negative value means the line does
        // not meet this node.
        const int edge = node.FindEdgeWithLineFeature(line.m_combinedLineFeatureId);
        if (edge < 0) {
            AssertionFailed(kConnectionMatrixBuilderFDNTSource, 100);
            continue;
        }
        // Must run before push_back: the empty list marks the first accepted edge, whose country
        // alone sets the driving side.
        if (divided.empty())
            leftHand = RegionalSettingsManagerFDNT::Instance().GetSettings(line.m_isoCountryCode.c_str())
                           .m_leftHandTraffic != 0;
        divided.push_back(edge);
    }
    // 2, 3.
    if (divided.empty())
        return;
    if (divided.size() != 2)
        XLogger::Instance()->Log(XLOG_ROUTING_WARNING, "Warning: Divided junction %llu has %d divided edges",
                                 static_cast<unsigned long long>(pointFeatureId), int(divided.size()));
    // 4. Every meeting edge with the angle in which it leaves the node.
    DividedJunctionFDNT junction;
    const int n = int(node.m_meetingEdges.size());
    for (int i = 0; i < n; ++i) {
        DbRoutingEdge edge;
        // An edge that fails to load is missing from the junction, so it neither blocks turns nor
        // has its own forbidden. The others keep their positions, because i is passed on as the
        // index.
        if (!load(node.m_meetingEdges[size_t(i)], edge)) {
            AssertionFailed(kConnectionMatrixBuilderFDNTSource, 119);
            continue;
        }
        // Tells which end of the edge lies at this node, so that the angle is taken leaving the
        // node and not arriving from the far end.
        const bool fromA = edge.m_nodeA == ref;
        const bool isDivided = std::find(divided.begin(), divided.end(), i) != divided.end();
        junction.AddEdge(i, edge.GetDirectionAngle(fromA, 0), isDivided);
    }
    // 5, 6.
    junction.BuildMatrix(leftHand);
    // Pairs of an edge with itself are included, so a U-turn is forbidden too when BuildMatrix
    // rejects it.
    for (const DividedJunctionFDNT::Edge& from : junction.Edges())
        for (const DividedJunctionFDNT::Edge& to : junction.Edges())
            if (!junction.IsConnectionAllowed(from.m_index, to.m_index))
                node.ForbidConnection(int(from.m_index), int(to.m_index));
}

#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ManoeuvreBuilderFDTA.h"

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/RelationshipProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kSource = "ManoeuvreBuilderFDTA";
constexpr uint8_t kSlipRoad = 10;         // form of way
constexpr uint8_t kPluralJunctionTwo = 2; // plural junction value that needs no manoeuvre
constexpr uint16_t kManoeuvreMark = 9401; // relationship carrying "4B"
constexpr int32_t kUnmarked = 9;          // "4B" value of a junction without mark

// Whether the road element of the combined id is a slip road or of plural junction 2. An id
// that selects no record is reported and answers false.
bool IsJunctionRoad(dbCursor<DbLineFeature>& lines, int64_t combinedId)
{
    const int found = lines.select(dbQuery("m_combinedLineFeatureId=", combinedId));
    if (found != 1)
        AssertionFailed(kSource, 46);
    const DbLineFeature* line = lines.get();
    if (found == 0 || line == nullptr)
        return false;
    return line->m_generalAttributes.m_formOfWay == kSlipRoad ||
           line->m_generalAttributes.m_pluralJunction == kPluralJunctionTwo;
}
} // namespace

ManoeuvreBuilderFDTA::ManoeuvreBuilderFDTA()
    : m_pointProxy(new PointFeatureProxyFDTA), m_relationshipProxy(new RelationshipProxyFDTA)
{
}

ManoeuvreBuilderFDTA::~ManoeuvreBuilderFDTA() = default;

void ManoeuvreBuilderFDTA::ReadGdfForRun()
{
    if (RunPointFeatures() != nullptr)
        return; // given to the run, with every use
    m_points.Load([](const DbRelationshipUse& use) { return use.m_relationshipCode == kManoeuvreMark; });
    m_pointsRun = RunSerial();
}

bool ManoeuvreBuilderFDTA::SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref)
{
    const RoutingEdgeFacts* facts = RunFacts();
    const int n = int(node.m_meetingEdges.size());
    for (int i = 0; i < n; ++i) {
        int continuations = 0;
        for (int j = 0; j < n; ++j) {
            const bool allowed = facts != nullptr ? facts->IsConnectionAllowed(node, ref.getOid(), i, j)
                                                  : node.IsConnectionAllowed(ref, i, j);
            continuations += allowed ? 1 : 0;
        }
        if (continuations > 1)
            return false;
    }
    dbCursor<DbLineFeature> lines;
    for (const dbReference<DbRoutingEdge>& edgeRef : node.m_meetingEdges) {
        DbRoutingEdge edge;
        if (!load(edgeRef, edge))
            continue;
        for (const dbReference<DbGuidanceEdge>& guidanceRef : edge.m_guidanceEdges) {
            DbGuidanceEdge guidance;
            if (!load(guidanceRef, guidance))
                continue;
            for (const DbLineFeatureRef& lineRef : guidance.m_lineFeatureList)
                if (IsJunctionRoad(lines, lineRef.m_combinedID)) {
                    node.m_manoeuvre = kContinuation;
                    return true;
                }
        }
    }
    return false;
}

bool ManoeuvreBuilderFDTA::SetManoeuvreFromPointFeature(DbRoutingNode& node)
{
    if (node.m_sourceType != 0)
        return false;
    if (RunFacts() != nullptr) {
        // During a run the point features are given to it or read once (ReadGdfForRun), keeping
        // their 9401 uses.
        const PointFeatureUses* points = RunPointFeatures();
        if (points == nullptr) {
            if (m_pointsRun != RunSerial())
                ReadGdfForRun();
            points = &m_points;
        }
        const PointFeatureUses::Point* point = points->Find(node.m_sourceId);
        if (point == nullptr || point->records != 1)
            AssertionFailed(kSource, 102);
        return point != nullptr && IsMarked(node, points->Uses(*point), point->useCount);
    }
    const int found = m_pointProxy->Select(dbQuery("m_combinedPointFeatureId=", node.m_sourceId));
    if (found != 1)
        AssertionFailed(kSource, 102);
    const DbPointFeature* point = m_pointProxy->m_cursor.get();
    if (found == 0 || point == nullptr)
        return false;
    const dbArray<DbRelationshipUse> uses = point->m_usedInRelationship;
    return IsMarked(node, uses.data(), uses.size());
}

bool ManoeuvreBuilderFDTA::IsMarked(DbRoutingNode& node, const DbRelationshipUse* uses, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const DbRelationshipUse& use = uses[k];
        if (use.m_relationshipCode != kManoeuvreMark)
            continue;
        if (m_relationshipProxy->SelectAt(use.m_relationship) == nullptr) {
            AssertionFailed(kSource, 112);
            continue;
        }
        const ValidInt mark = m_relationshipProxy->GetAttribute4B();
        if (!mark.IsValid())
            AssertionFailed(kSource, 117);
        if (mark.Value() != kUnmarked) {
            node.m_manoeuvre = kMarkedJunction;
            return true;
        }
    }
    return false;
}

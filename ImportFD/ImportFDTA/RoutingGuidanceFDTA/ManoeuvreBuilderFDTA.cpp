/*
 * Decides the manoeuvre code of routing nodes from TeleAtlas records, handing the shared decision
 * logic of the base two tests: one on the line features at a junction, one on the relationships of
 * its point feature. ReadGdfForRun fills m_points for a run, SetManoeuvreFromPointFeature passes
 * them on, and IsMarked looks up each fitting relationship through the one proxy the builder
 * keeps.
 */
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ManoeuvreBuilderFDTA.h"

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/RelationshipProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kManoeuvreBuilderFDTASource = "ManoeuvreBuilderFDTA";
constexpr uint8_t kManoeuvreBuilderFDTASlipRoad = 10;         // form of way
constexpr uint8_t kManoeuvreBuilderFDTAPluralJunctionTwo = 2; // plural junction value that needs no manoeuvre
constexpr uint16_t kManoeuvreMark = 9401; // relationship carrying "4B"
constexpr int32_t kUnmarked = 9;          // "4B" value of a junction without mark

} // namespace

ManoeuvreBuilderFDTA::ManoeuvreBuilderFDTA()
    : m_relationshipProxy(new RelationshipProxyFDTA)
{
}

// Defined here because the header only declares RelationshipProxyFDTA, and unique_ptr needs the
// complete type to delete it.
ManoeuvreBuilderFDTA::~ManoeuvreBuilderFDTA() = default;

void ManoeuvreBuilderFDTA::ReadGdfForRun()
{
    if (RunPointFeatures() != nullptr)
        return; // given to the run, with every use
    // Only the 9401 uses are kept, as IsMarked looks at no others.
    m_points.Load([](const DbRelationshipUse& use) { return use.m_relationshipCode == kManoeuvreMark; });
    // Stamped after the load, so the number tells which run m_points was read for.
    m_pointsRun = RunSerial();
}

bool ManoeuvreBuilderFDTA::SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref)
{
    return SetContinuationAtJunctionRoad(
        node, ref,
        [](const DbLineFeature& line) {
            return line.m_generalAttributes.m_formOfWay == kManoeuvreBuilderFDTASlipRoad ||
                   line.m_generalAttributes.m_pluralJunction == kManoeuvreBuilderFDTAPluralJunctionTwo;
        },
        kManoeuvreBuilderFDTASource);
}

bool ManoeuvreBuilderFDTA::SetManoeuvreFromPointFeature(DbRoutingNode& node)
{
    // Other source types leave m_manoeuvre untouched.
    if (node.m_sourceType != 0)
        return false;
    return DecideByPointUses(
        node, m_points, m_pointsRun,
        [](const DbRelationshipUse& use) { return use.m_relationshipCode == kManoeuvreMark; },
        kManoeuvreBuilderFDTASource, 102,
        [&](const DbRelationshipUse* uses, size_t count) { return IsMarked(node, uses, count); });
}

bool ManoeuvreBuilderFDTA::IsMarked(DbRoutingNode& node, const DbRelationshipUse* uses, size_t count)
{
    // The first mark other than 9 decides: with marks 9 and then 1, the second use sets code 2 and
    // ends the loop.
    for (size_t k = 0; k < count; ++k) {
        const DbRelationshipUse& use = uses[k];
        // Still needed although m_points is filtered, because point features given to the run
        // carry every use.
        if (use.m_relationshipCode != kManoeuvreMark)
            continue;
        if (m_relationshipProxy->SelectAt(use.m_relationship) == nullptr) {
            AssertionFailed(kManoeuvreBuilderFDTASource, 112);
            // A missing relationship does not end the search; a later use can still mark the
            // junction.
            continue;
        }
        const ValidInt mark = m_relationshipProxy->GetAttribute4B();
        if (!mark.IsValid())
            AssertionFailed(kManoeuvreBuilderFDTASource, 117);
        if (mark.Value() != kUnmarked) {
            node.m_manoeuvre = kMarkedJunction;
            return true;
        }
    }
    return false;
}

/*
 * Supplies two junction tests to the base class, one on the line features meeting there and one on
 * the relationships of the junction's point feature. Both hand the base a small predicate and
 * leave the walk over the data to it. ReadGdfForRun reads the marks for the second test ahead,
 * unless the run already provides point features.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ManoeuvreBuilderFDNT.h"

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"

namespace {
const char* const kManoeuvreBuilderFDNTSource = "ManoeuvreBuilderFDNT";
constexpr uint8_t kPluralJunctionTwo = 2;

bool IsMark(const DbRelationshipUse& use)
{
    return use.m_relationshipCode == ManoeuvreBuilderFDNT::kManoeuvreMark;
}
} // namespace

ManoeuvreBuilderFDNT::~ManoeuvreBuilderFDNT() = default;

void ManoeuvreBuilderFDNT::ReadGdfForRun()
{
    if (RunPointFeatures() != nullptr)
        return; // given to the run, with every use
    m_points.Load(IsMark);
    // The serial ties the loaded points to this run; DecideByPointUses gets both together.
    m_pointsRun = RunSerial();
}

bool ManoeuvreBuilderFDNT::SetManoeuvreFromLineFeatures(DbRoutingNode& node, const dbReference<DbRoutingNode>& ref)
{
    return SetContinuationAtJunctionRoad(
        node, ref,
        [](const DbLineFeature& line) {
            return line.m_generalAttributes.m_ramp || line.m_generalAttributes.m_pluralJunction == kPluralJunctionTwo;
        },
        kManoeuvreBuilderFDNTSource);
}

bool ManoeuvreBuilderFDNT::SetManoeuvreFromPointFeature(DbRoutingNode& node)
{
    // Other source types are turned away before any uses are looked up, and the node stays as it
    // was.
    if (node.m_sourceType != 0)
        return false;
    return DecideByPointUses(node, m_points, m_pointsRun, IsMark, kManoeuvreBuilderFDNTSource, 53,
                             [&](const DbRelationshipUse* uses, size_t count) {
                                 for (size_t k = 0; k < count; ++k)
                                     if (IsMark(uses[k])) {
                                         node.m_manoeuvre = kMarkedJunction;
                                         return true;
                                     }
                                 return false;
                             });
}

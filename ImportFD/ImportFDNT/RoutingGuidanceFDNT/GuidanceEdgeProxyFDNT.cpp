/*
 * Turns one line feature, or several in succession, into a single guidance edge record. Both
 * creating calls first put a fresh record into m_edge and then share FillEdge; AppendLineFeature
 * extends that same record, so it needs a creating call before it. The first line alone sets road
 * class, lane category, speed limits and the internal flag, while a later line adds its reference
 * and points and can raise the ramp and roundabout flags.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/GuidanceEdgeProxyFDNT.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kGuidanceEdgeProxyFDNTSource = "GuidanceEdgeProxyFDNT";
constexpr int32_t kComplexIntersection = 4145;
constexpr uint8_t kRoundabout = 4; // form of way
constexpr int32_t kInternalIntersectionType = 3;
} // namespace

GuidanceEdgeProxyFDNT::~GuidanceEdgeProxyFDNT() = default;

// Goes from the line to its complex features, their segmented attributes and the fields, and stops
// at the first match. What fails to load is passed over, so a failed read can only push the answer
// towards false.
bool GuidanceEdgeProxyFDNT::IsIntersectionInternal(const DbLineFeature& line)
{
    for (const DbComplexFeatureUse& use : line.m_usedInComplexFeature) {
        if (use.m_featureClassCode != kComplexIntersection)
            continue;
        DbComplexFeature complex;
        if (!load(use.m_complexFeature, complex)) {
            AssertionFailed(kGuidanceEdgeProxyFDNTSource, 31);
            continue;
        }
        for (const dbReference<DbSegmentedAttribute>& ref : complex.m_segAttributeList) {
            DbSegmentedAttribute attribute;
            if (!load(ref, attribute))
                continue;
            for (const DbSegAttributeField& field : attribute.m_fieldList)
                if (field.m_type == "IT")
                    if (field.m_valueInt == kInternalIntersectionType)
                        return true;
        }
    }
    return false;
}

DbGuidanceEdge* GuidanceEdgeProxyFDNT::CreateEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point)
{
    HoldNewEdge();
    return FillEdge(line, point);
}

DbGuidanceEdge* GuidanceEdgeProxyFDNT::CreateEdgeIn(DbGuidanceEdge& edge, LineFeatureProxyFDNT& line,
                                                    const dbReference<DbPointFeature>& point)
{
    HoldRenewedEdge(edge);
    return FillEdge(line, point);
}

DbGuidanceEdge* GuidanceEdgeProxyFDNT::FillEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = line.m_cursor.get();
    // Without a current record the held edge is returned unfilled, so a non-null result does not
    // prove that a line was read.
    if (record == nullptr) {
        AssertionFailed(kGuidanceEdgeProxyFDNTSource, 66);
        return m_edge;
    }
    m_edge->m_roadClass = uint8_t(line.GetRoadClass());
    m_edge->m_drawingCategory = uint8_t(line.GetDrawingCategory());
    // The direction is settled once and used for both the reference and the points, which keeps
    // the stored flag and the order of the coordinates in step.
    const bool forward = RoutingEdgeProxyFD::EntersForward(*record, point, kGuidanceEdgeProxyFDNTSource, 71);
    m_edge->m_lineFeatureList.push_back(RefOf(*record, forward));
    AppendPoints(*record, forward, m_edge->m_coordList);
    const DbGeneralAttributes& a = record->m_generalAttributes;
    m_edge->m_laneCategory = a.m_laneCategory;
    m_edge->m_fullyDigitized = a.m_fullyDigitized;
    m_edge->m_ramp = a.m_ramp;
    m_edge->m_roundabout = a.m_formOfWay == kRoundabout;
    m_edge->m_urban = a.m_urbanLink;
    m_edge->m_paved = a.m_paved;
    CreateSpeedLimits(a.m_speedLimits);
    m_edge->m_intersectionInternal = IsIntersectionInternal(*record);
    m_edge->m_pluralJunction = false;
    return m_edge;
}

void GuidanceEdgeProxyFDNT::AppendLineFeature(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = line.m_cursor.get();
    if (m_edge == nullptr || record == nullptr) {
        AssertionFailed(kGuidanceEdgeProxyFDNTSource, 90);
        return;
    }
    const bool forward = RoutingEdgeProxyFD::EntersForward(*record, point, kGuidanceEdgeProxyFDNTSource, 94);
    m_edge->m_lineFeatureList.push_back(RefOf(*record, forward));
    dbArray<DbCoord>& coords = m_edge->m_coordList;
    AppendPoints(*record, forward, coords);
    // Only equal neighbours collapse: A B followed by B C becomes A B C, while a loop A B C A
    // keeps its last A.
    coords.erase(std::unique(coords.begin(), coords.end()), coords.end());
    // Both flags are only ever raised here, so one ramp or roundabout line marks the whole edge
    // wherever it stands in the chain.
    if (record->m_generalAttributes.m_ramp)
        m_edge->m_ramp = true;
    if (record->m_generalAttributes.m_formOfWay == kRoundabout)
        m_edge->m_roundabout = true;
}

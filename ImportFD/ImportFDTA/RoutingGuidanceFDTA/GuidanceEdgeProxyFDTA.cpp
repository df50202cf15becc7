/*
 * Builds one guidance edge out of one or more line features. CreateEdge or CreateEdgeIn first sets
 * the held edge, m_edge, and FillEdge then writes the first line into it; AppendLineFeature can
 * afterwards lengthen that same edge. Each line is turned into the direction of travel, judged
 * from the point at which it is entered, so that line references and coordinates follow the route.
 */
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/GuidanceEdgeProxyFDTA.h"

#include <memory>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingEdgeProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kGuidanceEdgeProxyFDTASource = "GuidanceEdgeProxyFDTA";
constexpr int32_t kGuidanceEdgeProxyFDTAComplexIntersection = 4145;
constexpr uint8_t kGuidanceEdgeProxyFDTARoundabout = 4; // forms of way
constexpr uint8_t kSlipRoad = 10;

} // namespace

GuidanceEdgeProxyFDTA::~GuidanceEdgeProxyFDTA() = default;

// The first complex intersection that qualifies decides: it must load, its IT must not be 1, and
// it must have no valid 4F. An absent IT does not exclude it. The proxy is made at the first use
// with code 4145 and serves the later ones.
bool GuidanceEdgeProxyFDTA::IsIntersectionInternal(const DbLineFeature& line)
{
    std::unique_ptr<ComplexFeatureProxyFDTA> complex;
    for (const DbComplexFeatureUse& use : line.m_usedInComplexFeature) {
        if (use.m_featureClassCode != kGuidanceEdgeProxyFDTAComplexIntersection)
            continue;
        if (complex == nullptr)
            complex.reset(new ComplexFeatureProxyFDTA);
        if (complex->SelectAt(use.m_complexFeature) == nullptr) {
            AssertionFailed(kGuidanceEdgeProxyFDTASource, 101);
            continue;
        }
        const ValidInt& it = complex->GetAttributeIT();
        if (it.IsValid() && it.Value() == 1)
            continue;
        if (!complex->GetAttribute4F().IsValid())
            return true;
    }
    return false;
}

// The edge must be held first, since FillEdge writes through m_edge without testing it.
DbGuidanceEdge* GuidanceEdgeProxyFDTA::CreateEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    HoldNewEdge();
    return FillEdge(line, point);
}

DbGuidanceEdge* GuidanceEdgeProxyFDTA::CreateEdgeIn(DbGuidanceEdge& edge, LineFeatureProxyFDTA& line,
                                                    const dbReference<DbPointFeature>& point)
{
    HoldRenewedEdge(edge);
    return FillEdge(line, point);
}

// Appends to the edge's lists and does not replace them, so anything already there stays in front.
// Without a line record the held edge is returned unfilled.
DbGuidanceEdge* GuidanceEdgeProxyFDTA::FillEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = line.m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kGuidanceEdgeProxyFDTASource, 72);
        return m_edge;
    }
    m_edge->m_roadClass = uint8_t(line.GetRoadClass());
    m_edge->m_drawingCategory = uint8_t(line.GetDrawingCategory());
    const DbLineFeature& lineFeature = *record;
    const bool forward = RoutingEdgeProxyFDTA::EntersForward(lineFeature, point, kGuidanceEdgeProxyFDTASource, 77);
    m_edge->m_lineFeatureList.push_back(RefOf(lineFeature, forward));
    // The points in the direction of travel, neighbouring equal ones once.
    dbArray<DbCoord>& coords = m_edge->m_coordList;
    const size_t n = lineFeature.m_coordList.size();
    if (coords.empty())
        coords.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Against the digitized direction the points are read from the end: with n = 3, i = 0, 1,
        // 2 reads 2, 1, 0. Neighbours are compared by x and y alone.
        const DbXYZ& q = lineFeature.m_coordList[forward ? i : n - 1 - i];
        const DbCoord p(q.m_x, q.m_y);
        if (coords.empty() || !(coords.back() == p))
            coords.push_back(p);
    }
    const DbGeneralAttributes& a = lineFeature.m_generalAttributes;
    m_edge->m_laneCategory = 0;
    m_edge->m_fullyDigitized = true;
    m_edge->m_urban = a.m_urbanLink;
    m_edge->m_roundabout = a.m_formOfWay == kGuidanceEdgeProxyFDTARoundabout;
    m_edge->m_ramp = a.m_formOfWay == kSlipRoad;
    m_edge->m_paved = a.m_paved;
    CreateSpeedLimits(a.m_speedLimits);
    m_edge->m_intersectionInternal = IsIntersectionInternal(lineFeature);
    // Needs the flag set just above: an edge inside an intersection is not marked as a plural
    // junction as well.
    m_edge->m_pluralJunction = !m_edge->m_intersectionInternal && a.m_pluralJunction != 0;
    return m_edge;
}

// Lengthens the held edge, so one of the create methods must have run before. Road class, speed
// limits and the other attributes stay those of the first line; ramp and roundabout are only ever
// switched on here, so a single slip road among the lines makes the whole edge a ramp.
void GuidanceEdgeProxyFDTA::AppendLineFeature(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = line.m_cursor.get();
    if (m_edge == nullptr || record == nullptr) {
        AssertionFailed(kGuidanceEdgeProxyFDTASource, 118);
        return;
    }
    const bool forward = RoutingEdgeProxyFDTA::EntersForward(*record, point, kGuidanceEdgeProxyFDTASource, 122);
    m_edge->m_lineFeatureList.push_back(RefOf(*record, forward));
    AppendPoints(*record, forward, m_edge->m_coordList);
    if (record->m_generalAttributes.m_formOfWay == kSlipRoad)
        m_edge->m_ramp = true;
    if (record->m_generalAttributes.m_formOfWay == kGuidanceEdgeProxyFDTARoundabout)
        m_edge->m_roundabout = true;
}

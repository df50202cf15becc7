/*
 * Fills the guidance edge record held by the proxy with line references, points and speed limits
 * taken from GDF data. Holding a record comes first, as the speed limit conversion writes straight
 * into it. That conversion also reads the direction flag of the last line reference, so the
 * references must be in the list before it runs.
 */
#include "Import/RoutingGuidanceFI/GuidanceEdgeProxyFD.h"

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbTimeDomain.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"
#include "Import/RoutingGuidanceFI/TimeDomainScanner.h"
#include "Tailor/AssertionHandler.h"

void GuidanceEdgeProxyFD::CreateSpeedLimits(const dbArray<DbSpeedLimit>& limits)
{
    if (m_edge == nullptr) {
        AssertionFailed("GuidanceEdgeProxyFD", 52);
        return;
    }
    // The direction is relative to the line feature the guidance edge follows last.
    const bool fromToEqualsAB = !m_edge->m_lineFeatureList.empty() && m_edge->m_lineFeatureList.back().m_fromToEqualsAB;
    if (m_edge->m_lineFeatureList.empty() && !limits.empty())
        AssertionFailed("GuidanceEdgeProxyFD", 58);
    dbCursor<DbTimeDomain> times;
    for (const DbSpeedLimit& in : limits) {
        // The limit is stored in 8 bits, so 255 is the largest that fits; 256 would wrap to 0.
        if (in.m_limit >= 256)
            continue;
        DbGuidanceSpeedLimit out;
        out.m_limit = uint8_t(in.m_limit);
        switch (in.m_direction) {
        case 1:
            out.m_direction = 0;
            break;
        // Directions 2 and 3 swap when the line runs against the edge: 2 becomes 1 if the flag is
        // true, otherwise 2.
        case 2:
            out.m_direction = fromToEqualsAB ? 1 : 2;
            break;
        case 3:
            out.m_direction = fromToEqualsAB ? 2 : 1;
            break;
        default:
            AssertionFailed("GuidanceEdgeProxyFD", 71);
            break;
        }
        static const uint8_t kTypes[9] = {0, 0, 1, 2, 3, 4, 7, 5, 6}; // index: GDF type 1..8
        if (in.m_type >= 1 && in.m_type <= 8)
            out.m_type = kTypes[in.m_type];
        else
            AssertionFailed("GuidanceEdgeProxyFD", 77);
        if (in.m_type == 6) {
            const DbTimeDomain* time = times.at(in.m_time);
            std::optional<ParsedTimeDomain> parsed =
                ParseTimeDomain(time != nullptr ? time->m_timeDomain : std::string());
            // The append comes last, so leaving here drops the whole restriction instead of
            // storing it without its times.
            if (!parsed)
                continue;
            out.m_daymask = parsed->m_daymask;
            out.m_validityPeriods.assign(parsed->m_periods.begin(), parsed->m_periods.end());
        }
        m_edge->m_speedLimits.push_back(out);
    }
}

DbLineFeatureRef GuidanceEdgeProxyFD::RefOf(const DbLineFeature& line, bool forward)
{
    DbLineFeatureRef ref;
    ref.m_combinedID = line.m_combinedLineFeatureId;
    ref.m_fromToEqualsAB = forward;
    return ref;
}

void GuidanceEdgeProxyFD::AppendPoints(const DbLineFeature& line, bool forward, dbArray<DbCoord>& out)
{
    const size_t n = line.m_coordList.size();
    for (size_t i = 0; i < n; ++i) {
        // Backward with n = 3 this reads 2, 1, 0. A point shared by two lines appended in turn is
        // stored twice.
        const DbXYZ& p = line.m_coordList[forward ? i : n - 1 - i];
        out.push_back(DbCoord(p.m_x, p.m_y));
    }
}

void GuidanceEdgeProxyFD::HoldNewEdge()
{
    SetEdge(new DbGuidanceEdge);
    // Must follow SetEdge, which clears the owner flag; in the other order the new record would
    // never be deleted.
    SetOwner(true);
}

void GuidanceEdgeProxyFD::HoldRenewedEdge(DbGuidanceEdge& edge)
{
    RenewKeepingRoom(edge, &DbGuidanceEdge::m_lineFeatureList, &DbGuidanceEdge::m_coordList,
                     &DbGuidanceEdge::m_speedLimits);
    SetEdge(&edge);
}

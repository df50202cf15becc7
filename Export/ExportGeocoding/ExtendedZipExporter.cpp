/*
 * Streams the extended postal codes of Great Britain or the Netherlands from the database and adds
 * each usable one to positions with its coordinates and an administrative cluster id. Candidate
 * areas come from the zip collector by key prefix, so that collector must be complete before the
 * call; the rectangle of the order-8 area at or above each candidate then decides between them. A
 * record with a code ends up as too long, without area or included, and the wrong-area count is a
 * part of the included ones.
 */
#include "Export/ExportGeocoding/ExtendedZipExporter.h"

#include <optional>
#include <unordered_map>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbQuery.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr uint32_t kProgressEvery = 10000;
// Bounds the climb through the parents, so a cycle in the links cannot loop forever.
constexpr int kExtendedZipExporterMaxLevels = 64;

// The rectangle of the first order-8 area at or above each candidate area, kept per area.
class Order8Rects {
public:
    const std::optional<dbRectangle>& Of(dbReference<DbAdministrative> area)
    {
        // Only these three fields are requested from the database; code in the loop that needs
        // another field of the area must add it here.
        static const dbFieldSet<DbAdministrative> kLinks{"m_parent", "m_order8", "m_rect"};
        const auto known = m_rects.find(area.getOid());
        if (known != m_rects.end())
            return known->second;
        // Stays empty when a load fails or no order-8 area is met; that outcome is remembered as
        // well, so the climb is not repeated.
        std::optional<dbRectangle> rect;
        dbReference<DbAdministrative> current = area;
        for (int level = 0; level < kExtendedZipExporterMaxLevels && !current.isNull(); ++level) {
            DbAdministrative a;
            if (!load(current, a, kLinks))
                break;
            if (a.IsOrder8()) {
                rect = a.m_rect;
                break;
            }
            current = a.m_parent;
        }
        // The returned reference survives later insertions, because an unordered_map does not move
        // its elements when it rehashes.
        return m_rects.emplace(area.getOid(), rect).first->second;
    }

private:
    std::unordered_map<oid_t, std::optional<dbRectangle>> m_rects;
};

bool Holds(const dbRectangle& r, int32_t x, int32_t y)
{
    // Edges count as inside, so a point on a border shared by two rectangles lies in both and the
    // earlier candidate gets it.
    return r.lowX() <= x && x <= r.highX() && r.lowY() <= y && y <= r.highY();
}

} // namespace

ExtendedZipCounts ExportExtendedZips(uint8_t countryId, const CityIndexItemCollector& zips,
                                     PositionIndexItemCollector& positions, const std::vector<uint32_t>& exportZones)
{
    ExtendedZipCounts counts;
    if (countryId != kExtendedZipCountryGreatBritain && countryId != kExtendedZipCountryNetherlands)
        return counts;
    XLogger* log = XLogger::Instance();
    const dbQuery query("m_country=", int32_t(countryId));
    // Counts every record of the country, also those skipped below for an empty or overlong code,
    // so it is an upper bound for the reservation.
    counts.m_total = uint32_t(DbExtZip::GetDatabase()->CountRecords(DbExtZip::DbTable(), &query));
    positions.Reserve(positions.GetCount() + counts.m_total);

    Order8Rects rects;
    std::vector<dbReference<DbAdministrative>> areas;
    std::vector<uint32_t> clusterIds;
    dbStream<DbExtZip> records(query);
    uint32_t i = 0;
    // The counter advances in the loop header, so skipped records still move the progress line
    // forward.
    for (const DbExtZip* z = records.next(); z != nullptr; z = records.next(), ++i) {
        if (i % kProgressEvery == 0)
            log->Log(XLOG_PROGRESS, "%d extended zips procecessed. ( of %d extended zips )", int(i),
                     int(counts.m_total));
        if (z->m_zipCode.empty())
            continue;
        if (z->m_zipCode.size() > VariableKeyLengthTree::kMaxNameLength) {
            ++counts.m_tooLong;
            log->Log(XLOG_USER,
                     "Warning: the extended postal code \"%.40s...\" has %llu bytes, longer than a name-index key may "
                     "be (%u bytes); it is left out of the zip index",
                     z->m_zipCode.c_str(), static_cast<unsigned long long>(z->m_zipCode.size()),
                     VariableKeyLengthTree::kMaxNameLength);
            continue;
        }
        // The lookups append to these lists, so what the previous record left must go first.
        areas.clear();
        clusterIds.clear();
        bool found = zips.FindPrefix(z->m_zipCode, areas, clusterIds);
        // Example: \"AB10 1XY\" does not begin with the key \"AB10 9\", but it does begin with
        // that key's first word \"AB10\", so the areas of that item become the candidates.
        if (!found && countryId == kExtendedZipCountryGreatBritain)
            found = zips.FindFirstWordPrefix(z->m_zipCode, areas, clusterIds);
        ONB_ASSERT(areas.size() == clusterIds.size());
        const int32_t x = z->m_position.m_x, y = z->m_position.m_y;
        if (!found || areas.empty()) {
            ++counts.m_withoutAdmin;
            int32_t zone = 0;
            // The miss is always counted, but logged only when exactly one zone is exported and
            // the position lies in it.
            if (exportZones.size() == 1 && DbRoutingCluster::FindExportZoneAt(x, y, countryId, zone) &&
                uint32_t(zone) == exportZones[0])
                log->Log(XLOG_PROGRESS, "Cannot find any Admin for Postal Code:'%s'.", z->m_zipCode.c_str());
            continue;
        }
        std::optional<uint32_t> clusterId;
        // Candidates are tried in entry order and the first whose rectangle holds the position
        // wins; one without a rectangle is passed over.
        for (size_t c = 0; c < areas.size() && !clusterId; ++c) {
            const std::optional<dbRectangle>& rect = rects.Of(areas[c]);
            if (rect && Holds(*rect, x, y))
                clusterId = clusterIds[c];
        }
        // No rectangle holds the position: the code is kept under the first candidate's cluster,
        // so it adds to both the wrong-area and the included count.
        if (!clusterId) {
            clusterId = clusterIds[0];
            ++counts.m_wrongAdmin;
        }
        positions.Add(z->m_zipCode.c_str(), {x, y, *clusterId, 0});
        ++counts.m_included;
    }
    log->Log(XLOG_PROGRESS, "%d extended zips included. ( of %d extended zips )", int(counts.m_included),
             int(counts.m_total));
    log->Log(XLOG_PROGRESS, "%d extended zips assigned to wrong Admin. ( of %d extended zips )",
             int(counts.m_wrongAdmin), int(counts.m_total));
    log->Log(XLOG_PROGRESS, "%d extended zips without Admin. ( of %d extended zips )", int(counts.m_withoutAdmin),
             int(counts.m_total));
    return counts;
}

/*
 * Supplies the map import with a small fixed set of rules for tests: which lines, areas and points
 * are drawn, and which category each gets. The provider selects features from the GDF database,
 * and the three factories turn them into edges, polygons and points that the caller then owns.
 * OpenMapDrawingDatabases has to run first, because it opens and fills the databases that the
 * others query.
 */
#include "tests/map_drawing_import/TestMapFlavour.h"

#include <memory>
#include <utility>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "Import/MapDrawingFD/MapFeatureProxies.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"

// The classes listed besides -1 are the ones CategoryOf knows. A class added here needs a case
// there too, or AcceptAreaFeature turns its features down.
const int32_t TestMapProvider::kAreaTable[] = {7120, 4310, -1, 7170, -1, -1, 3110, -1, -1, -1};
const uint32_t TestMapProvider::kAreaTableSize = sizeof kAreaTable / sizeof kAreaTable[0];

// The same two groups come back at every zoom level, first class 4110, then 4310 and 4210
// together. A group is added even when its query finds nothing, so the positions in the list stay
// fixed.
void TestMapProvider::GetLineFeatureGroups(uint32_t, LineFeatureGroupList& groups)
{
    // The loop uses nothing but the record number, so the stream is given an empty field set.
    static const dbFieldSet<DbLineFeature> kNone{};
    const char* const queries[] = {"m_featureClassCode=4110", "m_featureClassCode in (4310,4210)"};
    for (const char* text : queries) {
        LineFeatureGroup group;
        dbStream<DbLineFeature> lines(dbQuery(text), kNone);
        while (lines.next() != nullptr)
            group.Add(dbReference<DbLineFeature>(lines.currentId()));
        groups.Add(group);
    }
}

void TestMapProvider::GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points)
{
    if (zoomLevel < 4)
        return;
    dbCursor<DbPointFeature> c;
    if (c.select(dbQuery("m_featureClassCode=", 8000)) > 0) {
        do
            points.Add(c.currentRef());
        while (c.next() != nullptr);
    }
}

bool TestMapProvider::CreateAreaQuery(uint32_t zoomLevel, dbQuery& query)
{
    // Starts the count for m_stopAt again with each new query.
    m_scanned = 0;
    return CreateFeatureDbQuery(zoomLevel, kAreaTable, kAreaTableSize, -1, query);
}

bool TestMapProvider::AcceptAreaFeature(uint32_t, AreaFeatureProxyFD& proxy, bool& accept)
{
    // With m_stopAt at 2, the first two calls pass and the third returns false without setting
    // accept. A negative m_stopAt switches the limit off, and m_scanned then does not advance.
    if (m_stopAt >= 0 && m_scanned++ >= m_stopAt)
        return false;
    // The cursor is tested first because the class code is read through it. A feature without a
    // category is refused through accept, while the result stays true.
    accept =
        proxy.m_cursor.get() != nullptr && TestMapPolygonFactory::CategoryOf(proxy.m_cursor->m_featureClassCode) >= 0;
    return true;
}

MapEdge* TestMapEdgeFactory::CreateEdge(const dbReference<DbLineFeature>& ref)
{
    LineFeatureProxyFD* proxy = LineProxy();
    // The lookup is installed on the first call only. It captures this and fills m_countries, so
    // the factory has to outlive any use the proxy makes of it.
    if (!m_countriesKept) {
        // The country of an ISO code asked of the country table once.
        if (auto* ta = dynamic_cast<LineFeatureProxyFDTA*>(proxy))
            ta->SetCountryCodeLookup([this](const std::string& iso3) {
                // try_emplace adds an entry only for a code not seen before, and only then is the
                // country table asked. A second "DEU" is answered from the map, and so is a code
                // that the table did not resolve.
                auto [at, made] = m_countries.try_emplace(iso3, 0);
                if (made)
                    at->second = static_cast<int>(DbCountryCode::GetIdByISO3Code(iso3));
                return at->second;
            });
        m_countriesKept = true;
    }
    const DbLineFeature* line = proxy != nullptr ? proxy->SelectAt(ref) : nullptr;
    if (line == nullptr)
        return nullptr;
    // Roads take their category from the proxy, the two other classes have fixed ones. Any other
    // class leaves before the edge is allocated.
    const bool road = line->m_featureClassCode == 4110;
    uint16_t category = 0;
    if (road)
        category = static_cast<uint16_t>(proxy->GetDrawingCategory());
    else if (line->m_featureClassCode == 4310)
        category = 10;
    else if (line->m_featureClassCode == 4210)
        category = 8;
    else
        return nullptr;
    // The chaining calls below receive only the line reference, so the edge under construction has
    // to be in the member before they run.
    m_edge = new MapEdge(category, static_cast<uint32_t>(line->m_exportZone));
    m_edge->m_flag1 = line->m_generalAttributes.m_tollRoad ? 1 : 0;
    m_edge->m_flag2 = line->m_generalAttributes.m_laneCategory;
    if (road) {
        uint8_t nameType = 0;
        // GetRouteNumber also fills nameType, so it must come before the line that stores it.
        m_edge->m_name = proxy->GetRouteNumber(nameType);
        m_edge->m_nameAttribute = nameType;
        m_edge->m_nameAttributeValue = proxy->GetCountryId();
        CreateNamedChainedEdge(ref);
    } else {
        CreateChainedEdge(ref);
    }
    // Ownership passes to the caller. Clearing the member keeps the factory from holding a pointer
    // to an edge the caller may delete.
    MapEdge* edge = m_edge;
    m_edge = nullptr;
    return edge;
}

// Returns -1 for a class that is not drawn. Class 4310 is 4 here as an area, but 10 as a line in
// TestMapEdgeFactory.
int32_t TestMapPolygonFactory::CategoryOf(int32_t featureClass)
{
    switch (featureClass) {
    case 7120:
        return 10;
    case 4310:
        return 4;
    case 7170:
        return 8;
    case 3110:
        return 9;
    default:
        return -1;
    }
}

void TestMapPolygonFactory::CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                                           VyArray<MapPolygon*>& out)
{
    // The first area decides the category for the whole range. If it cannot be loaded or has no
    // category, nothing is added to out.
    DbAreaFeature head;
    if (!load(areas[static_cast<int>(first)], head) || CategoryOf(head.m_featureClassCode) < 0)
        return;
    BuildPolygons(areas, first, last, static_cast<uint16_t>(CategoryOf(head.m_featureClassCode)), out);
}

MapPoint* TestMapPointFactory::CreatePoint(const dbReference<DbPointFeature>& ref)
{
    DbPointFeature point;
    if (!load(ref, point) || point.m_featureClassCode != 8000)
        return nullptr;
    MapPoint* p = new MapPoint(60030, static_cast<uint32_t>(point.m_exportZone), MrString(""), 0);
    // The position is the low corner of the feature's rectangle.
    p->m_position = MapMercatorPoint(point.m_rect.lowX(), point.m_rect.lowY());
    return p;
}

bool OpenMapDrawingDatabases(const GDFBuilder& b, const std::string& folder, int run, int32_t worldRegion,
                             bool withConfig)
{
    // The GDF file must be written before it is opened, since it is opened read-only. The run
    // number keeps it apart from the files of earlier runs in the same folder.
    const std::string gdf = folder + "/gdf" + std::to_string(run) + ".dbs";
    b.WriteFile(gdf);
    if (!ProDatabase::GDF().open(gdf, dbReadOnly))
        return false;
    ProDatabase::GDF().BindRecordClasses();
    // The truncate flag starts the cluster database empty. If this open fails, the GDF database is
    // still open, and the fixture closes it in TearDown.
    if (!ProDatabase::Cluster().open(folder + "/cluster" + std::to_string(run) + ".dbs", dbAllAccess, 0x2800,
                                     dbOpenParameters::dbTruncate))
        return false;
    ProDatabase::Cluster().BindRecordClasses();
    if (withConfig) {
        DbClusterConfig config;
        config.m_supplier = 1;
        config.m_worldRegion = worldRegion;
        insert(config);
    }
    // The countries of the builder's data.
    for (const auto& [id, iso3] : {std::pair<uint8_t, const char*>{49, "DEU"}, {43, "AUT"}}) {
        // TestMapEdgeFactory resolves ISO codes through this table, so test data from a further
        // country needs its own row here.
        DbCountryCode country;
        country.m_id = id;
        country.m_iso3 = iso3;
        insert(country);
    }
    // Drops a supplier remembered from an earlier database, so that the next use goes by the
    // records just written.
    RegionalSettingsManagerFI::ForgetSupplier();
    return true;
}

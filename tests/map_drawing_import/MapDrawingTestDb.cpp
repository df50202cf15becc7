/*
 * Gives each test a temporary folder with a GDF and a cluster database, and turns import results
 * into values that are easy to compare. SetUp only makes the folder; a test calls Open before it
 * touches a database and Reopen for each further pair. The databases and the regional settings are
 * global state, so TearDown closes and resets them before the files go.
 */
#include "tests/map_drawing_import/MapDrawingTestDb.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Tailor/AssertionHandler.h"

void MapDrawingTestDb::SetUp()
{
    SetAssertionAbort(false);
    // mkdtemp writes the final name over the six X characters, so it needs this writable string.
    std::string folder = ::testing::TempDir() + "qvf_mapimport_XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    m_folder = folder;
}

void MapDrawingTestDb::TearDown()
{
    ProDatabase::GDF().close();
    ProDatabase::Cluster().close();
    RegionalSettingsManagerFI::ForgetSupplier();
    std::error_code ec;
    // With an error code given, a failed removal does not throw out of the teardown.
    std::filesystem::remove_all(m_folder, ec);
}

void MapDrawingTestDb::Open(const GDFBuilder& b, int32_t worldRegion, bool withConfig)
{
    // Counting m_run up gives every pair its own file names, gdf1.dbs, then gdf2.dbs.
    ASSERT_TRUE(OpenMapDrawingDatabases(b, m_folder, ++m_run, worldRegion, withConfig));
}

void MapDrawingTestDb::Reopen(const GDFBuilder& b, int32_t worldRegion, bool withConfig)
{
    ProDatabase::GDF().close();
    ProDatabase::Cluster().close();
    Open(b, worldRegion, withConfig);
}

std::vector<std::vector<std::string>> MapDrawingTestDb::GroupNames(const LineFeatureGroupList& groups,
                                                                   const AsciiNetwork& net)
{
    std::map<oid_t, std::string> name;
    for (const std::string& r : net.Roads())
        name[net.Road(r).getOid()] = r;
    std::vector<std::vector<std::string>> out;
    for (int g = 0; g < groups.GetSize(); ++g) {
        out.emplace_back();
        for (int i = 0; i < groups[g].GetSize(); ++i) {
            const auto it = name.find(groups[g][i].getOid());
            out.back().push_back(it != name.end() ? it->second : "?");
        }
    }
    return out;
}

MapDrawingTestDb::EdgeRun MapDrawingTestDb::RunEdgeFactory(MapEdgeFactoryFD& factory, FeatureProxyFactory& proxies,
                                                           const AsciiNetwork& net, const std::string& start,
                                                           const std::vector<std::string>& group)
{
    UsedLineFeatureMap used;
    // A null entry marks a road of the group that no edge has taken yet.
    for (const std::string& r : group)
        used.emplace(net.Road(r).getOid(), nullptr);
    factory.SetFeatureProxyFactory(&proxies);
    factory.SetZoomLevel(4);
    factory.SetUsedLineFeatures(&used);
    EdgeRun run;
    const uint64_t before = AssertionFailureCount();
    run.edge.reset(factory.CreateEdge(net.Road(start)));
    run.asserts = AssertionFailureCount() - before;
    // Counts the roads whose entry now points to the new edge; without an edge the count stays 0.
    for (const std::string& r : group)
        run.consumed += run.edge != nullptr && *used.find(net.Road(r).getOid()) == run.edge.get() ? 1 : 0;
    // The map is local to this call, so the factory must not keep its address.
    factory.SetUsedLineFeatures(nullptr);
    return run;
}

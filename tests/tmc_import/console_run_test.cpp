// The console front end on the motorway town: `-g` switches the TMC step on, and the driver runs
// it after the routing step, with the catalogue's folders (the German table from the fixture
// folder, the Swiss one missing: only logged).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Configuration/AppConfig.h"
#include "Configuration/QVFCreator.h"
#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "TmcTestSupport.h"
#include "tests/gdf_builder/TeleAtlasMotorwayTown.h"

namespace {

TEST(TmcConsoleRun, GdfDatabaseRunsTheTmcStep)
{
    char templ[] = "/tmp/qvf-tmc-console-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TeleAtlasMotorwayTown town(b);
        b.WriteFile(dir + "/motorway.db");
    }
    // The permanent-ID store of TeleAtlas data in the default folder below the working folder.
    std::filesystem::create_directories(dir + "/work/Celdrith/BorderDB");
    std::ofstream(dir + "/work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg") << "1\n0:sqlite:border.db\n";
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    bool ran = false;
    {
        CustomerApp app({"-g", dir + "/motorway.db", "-o", dir + "/m.qvf"}, dir + "/db.dbs");
        app.Configure();
        ClusterDbConfig& cluster = app.GetConfig().GetClusterDbConfig();
        EXPECT_TRUE(cluster.tmc);
        cluster.ClearLocationTables();
        CountryCodeElement german(13, 1, 1, 2007, 4), swiss(4, 9, 1, 2007, 4);
        german.m_locationTableVersion = swiss.m_locationTableVersion = MrString("5.01");
        cluster.AddLocationTable(
            german, MrString((std::string(QVF_SOURCE_DIR) + "/tests/tmc_import/data/motorway-town/").c_str()));
        cluster.AddLocationTable(swiss, MrString((dir + "/no-such-folder/").c_str()));
        AllLog log;
        ran = app.GetCreator().Run();
        EXPECT_TRUE(log.Contains("TMC finished"));
        EXPECT_TRUE(log.Contains("Inserted 8 DBRoutingEdges"));
        EXPECT_FALSE(log.Contains("ERROR: The TMC locations could not be built!"));
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(std::filesystem::exists(dir + "/m.qvf"));
    ASSERT_TRUE(ProDatabase::Cluster().open(dir + "/db.dbs", dbReadOnly));
    ProDatabase::Cluster().BindRecordClasses();
    EXPECT_EQ(tmctest::Locations().size(), 6u);
    EXPECT_EQ(tmctest::LinearReferences().size(), 3u);
    EXPECT_EQ(tmctest::StartFlags(), std::vector<std::string>{"13/1"});
    ProDatabase::Cluster().close();

    ASSERT_EQ(chdir(previous), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace

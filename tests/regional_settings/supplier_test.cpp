// Which manager answers: the supplier of the cluster database, read when an import starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/regional_settings/AssertionProbe.h"

namespace {

// Source file whose assertions the tests expect, written without its extension.
// AssertionProbe::Text gets it together with a line number, so the numbers in the case table below
// must follow when assertions move in that file.
const char* const kManagerSource = "RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI";

// Directory named after the running test, emptied on construction and deleted on destruction. It
// can only be created inside a test body, because current_test_info() is null elsewhere.
class Scratch {
public:
    Scratch()
    {
        m_path =
            ::testing::TempDir() + "qvf_regional_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~Scratch() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A cluster database holding the given configuration records.
void WriteClusterDb(const std::string& path, const std::vector<int32_t>& suppliers)
{
    // The shared cluster database stays open on return, since Instance() reads the supplier from
    // it. A failed ASSERT_TRUE only leaves this helper; the caller carries on.
    ProDatabase& db = ProDatabase::Cluster();
    ASSERT_TRUE(db.open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    db.BindRecordClasses();
    for (int32_t s : suppliers) {
        DbClusterConfig record;
        record.m_supplier = s;
        insert(record);
    }
    db.commit();
}

const RegionalSettingsManagerFI* TeleAtlas()
{
    return &RegionalSettingsManagerFDTA::Instance();
}

const RegionalSettingsManagerFI* Navteq()
{
    return &RegionalSettingsManagerFDNT::Instance();
}

struct SupplierCase {
    const char* what;
    std::vector<int32_t> records;
    bool teleAtlas;
    // Assertions expected in order: the size is checked as the count, but only the last one's text
    // is compared. {73, 76} expects two assertions and the text for 76.
    std::vector<int> assertionLines;
};

TEST(RegionalSettingsSupplier, ManagerOfTheSupplier)
{
    const std::vector<SupplierCase> cases = {
        {"TeleAtlas", {1}, true, {}},       {"Navteq 0", {0}, false, {}},
        {"supplier 2", {2}, false, {}},     {"supplier 3", {3}, false, {}},
        {"supplier 4", {4}, false, {}},     {"no GDF input", {255}, false, {76}},
        {"no record", {}, false, {73, 76}}, {"two records, the first counts", {1, 0}, true, {73}},
    };
    for (const SupplierCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        WriteClusterDb(scratch.File("db.dbs"), c.records);
        // The supplier outlives each round, so without this the second case would still get the
        // first one's manager.
        RegionalSettingsManagerFI::ForgetSupplier();
        AssertionProbe probe;
        const RegionalSettingsManagerFI* m = &RegionalSettingsManagerFI::Instance();
        EXPECT_EQ(m, c.teleAtlas ? TeleAtlas() : Navteq());
        EXPECT_EQ(probe.Count(), c.assertionLines.size());
        if (!c.assertionLines.empty()) {
            EXPECT_EQ(probe.Last(), AssertionProbe::Text(kManagerSource, c.assertionLines.back()));
        }
        // Later calls keep the supplier read first, without reading again.
        ProDatabase::Cluster().close();
        // A second read would now meet a closed database, which adds two assertions and yields
        // Navteq, as the next test shows; the Tele Atlas cases would then change manager.
        EXPECT_EQ(&RegionalSettingsManagerFI::Instance(), m);
        EXPECT_EQ(probe.Count(), c.assertionLines.size());
    }
    RegionalSettingsManagerFI::ForgetSupplier();
}

TEST(RegionalSettingsSupplier, ClosedClusterDatabaseIsReported)
{
    // Nothing is opened here: the test relies on the cluster database being closed when it starts.
    RegionalSettingsManagerFI::ForgetSupplier();
    AssertionProbe probe;
    EXPECT_EQ(&RegionalSettingsManagerFI::Instance(), Navteq());
    EXPECT_EQ(probe.Count(), 2u);
    // A database that cannot be read leaves the same value as a stored 255, hence the Navteq
    // manager above.
    EXPECT_EQ(RegionalSettingsManagerFI::GetSupplier(), 255);
    RegionalSettingsManagerFI::ForgetSupplier();
}

// A GDF database of the flavour holding only its configuration record.
std::string WriteGdfDb(const Scratch& scratch, const std::string& name, GDFBuilder::Flavour flavour)
{
    const std::string path = scratch.File(name);
    GDFBuilder builder(flavour);
    builder.WriteFile(path);
    return path;
}

// An import of the GDF database with every import step switched off and no export.
bool RunImport(const Scratch& scratch, const std::string& gdfPath)
{
    AppConfig config;
    ClusterDbConfig& c = config.GetClusterDbConfig();
    config.SetClusterDBFileName(MrString::FromUtf8(scratch.File("db.dbs"), MrString::Wide));
    c.SetGdfDatabaseName(MrString::FromUtf8(gdfPath, MrString::Wide));
    c.routing_guidance = c.geocoding = c.geocoding_hierarchy = c.map = c.tmc = false;
    c.poi = c.global_elements = false;
    config.ExportQVF = false;
    QVFCreator creator;
    // The creator is given a pointer to the local config, which is declared first and so outlives
    // it.
    creator.SetConfig(&config);
    return creator.Run();
}

TEST(RegionalSettingsSupplier, OneProcessRunsImportsOfBothFlavours)
{
    Scratch scratch;
    const std::string teleAtlas = WriteGdfDb(scratch, "teleatlas.gdf", GDFBuilder::TeleAtlas);
    const std::string navteq = WriteGdfDb(scratch, "navteq.gdf", GDFBuilder::Navteq);
    SetAssertionAbort(false); // the permanent-ID store is not reachable here

    ASSERT_TRUE(RunImport(scratch, teleAtlas));
    EXPECT_EQ(RegionalSettingsManagerFI::GetSupplier(), 1);
    const RegionalSettingsManagerFI& first = RegionalSettingsManagerFI::Instance();
    EXPECT_EQ(&first, TeleAtlas());
    EXPECT_NE(dynamic_cast<const SettingsUSAFDTA*>(&first.GetSettings("USA")), nullptr);

    // Runs in the same process on the same db.dbs, with no ForgetSupplier() in between: a result
    // of 0 after 1 shows that the import itself renews the supplier.
    ASSERT_TRUE(RunImport(scratch, navteq));
    EXPECT_EQ(RegionalSettingsManagerFI::GetSupplier(), 0);
    const RegionalSettingsManagerFI& second = RegionalSettingsManagerFI::Instance();
    EXPECT_EQ(&second, Navteq());
    EXPECT_NE(dynamic_cast<const SettingsUSA_FDNT*>(&second.GetSettings("USA")), nullptr);
    // Would catch a Navteq settings class derived from the Tele Atlas one, which the check above
    // lets through.
    EXPECT_EQ(dynamic_cast<const SettingsUSAFDTA*>(&second.GetSettings("USA")), nullptr);
    RegionalSettingsManagerFI::ForgetSupplier();
}

} // namespace

// The global import step: the cluster database's country table.

#include <set>

#include "ClusterDbFixture.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "Global/CountryTable.h"
#include "Global/GlobalHandler.h"
#include "Tailor/AssertionHandler.h"

namespace {

using GlobalHandlerTest = ClusterDbTest;

// Runs the handler on the fixture's database and compares the stored rows with
// CountryTable::Rows() index by index, so the order of the rows is checked along with their
// content.
TEST_F(GlobalHandlerTest, FillsTheCountryTableWithTheBuiltInRows)
{
    GlobalHandler handler;
    // Only the change of this counter counts, so its value is taken before the run and compared
    // afterwards.
    const uint64_t before = AssertionFailureCount();
    handler.Run();
    EXPECT_EQ(AssertionFailureCount(), before);
    const std::vector<std::string> expectedLog = {
        "Start GlobalHandler...", "Creating CountryCode-Elements in the database...", "GlobalHandler finished"};
    EXPECT_EQ(log.lines, expectedLog);

    const auto rows = All<DbCountryCode>();
    // This has to be an ASSERT: the loop below uses the index of a stored row to read the built-in
    // table.
    ASSERT_EQ(rows.size(), 88u);
    std::set<int> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CountryTable::Country& c = CountryTable::Rows()[i];
        EXPECT_EQ(rows[i].m_id, c.id);
        EXPECT_EQ(rows[i].m_name, c.name);
        EXPECT_EQ(rows[i].m_iso2, c.iso2);
        EXPECT_EQ(rows[i].m_iso3, c.iso3);
        EXPECT_EQ(rows[i].m_licensePlate, c.licensePlate);
        EXPECT_EQ(rows[i].m_countryIdTMC, c.countryIdTMC);
        EXPECT_EQ(rows[i].m_countryCodeTMC, c.countryCodeTMC);
        // Stops the test before the inner loop could index a stored location table that is not
        // there.
        ASSERT_EQ(rows[i].m_locationTableArray.size(), c.locationTables.size());
        for (size_t j = 0; j < c.locationTables.size(); ++j) {
            EXPECT_EQ(rows[i].m_locationTableArray[j].m_locationTableNumberTMC, c.locationTables[j].number);
            EXPECT_EQ(rows[i].m_locationTableArray[j].m_conditionalAccessType, c.locationTables[j].conditionalAccess);
            EXPECT_FALSE(rows[i].m_locationTableArray[j].m_startTMCExport);
        }
        ids.insert(rows[i].m_id);
    }
    // The set drops duplicates, so 88 entries mean that no two rows share an id.
    EXPECT_EQ(ids.size(), 88u);
}

TEST_F(GlobalHandlerTest, LookupsByTheTableFieldsFindTheStoredRows)
{
    GlobalHandler().Run();
    struct Case {
        const char* field;
        std::string value;
        int id;
    };
    // The names are given as Latin-1 bytes, \xC4 for A-umlaut and \xDF for sharp s, because the
    // lookup has to match the stored bytes.
    const Case cases[] = {
        {"m_iso3 = ", "DEU", 49},
        {"m_iso2 = ", "FR", 33},
        {"m_iso3 = ", "PLA_GZ", 73},
        {"m_licensePlate = ", "CH", 41},
        {"m_name = ",
         "\xC4"
         "gypten",
         20},
        {"m_name = ",
         "Wei\xDF"
         "ru\xDF"
         "land",
         18},
    };
    for (const Case& c : cases) {
        dbCursor<DbCountryCode> cursor;
        ASSERT_EQ(cursor.select(dbQuery(c.field, c.value)), 1) << c.value;
        EXPECT_EQ(cursor.get()->m_id, c.id);
    }
    dbCursor<DbCountryCode> byTmc;
    ASSERT_EQ(byTmc.select(dbQuery("m_countryIdTMC = ", uint16_t(999))), 1);
    EXPECT_EQ(byTmc.get()->m_id, 100);
    EXPECT_EQ(byTmc.get()->m_locationTableArray.size(), 26u);
    dbCursor<DbCountryCode> japan;
    ASSERT_EQ(japan.select(dbQuery("m_id = ", uint8_t(220))), 1);
    // A country without location tables is stored too, and its array reads back empty.
    EXPECT_TRUE(japan.get()->m_locationTableArray.empty());
}

TEST_F(GlobalHandlerTest, ReplacesWhateverTheTableHeldBefore)
{
    DbCountryCode stale;
    stale.m_id = 250;
    stale.m_iso3 = "XXX";
    ASSERT_FALSE(insert(stale).isNull());
    GlobalHandler().Run();
    GlobalHandler().Run(); // twice: still 88, never 176
    // A run that only added rows would leave 1 + 88 + 88 = 177 here.
    const auto rows = All<DbCountryCode>();
    ASSERT_EQ(rows.size(), 88u);
    for (const auto& r : rows) {
        EXPECT_NE(r.m_iso3, "XXX");
    }
}

TEST_F(GlobalHandlerTest, RefusedInsertionsAreReportedAndTheWalkGoesOn)
{
    // A database opened read-only refuses every insert.
    ProDatabase::Cluster().close();
    ASSERT_TRUE(ProDatabase::Cluster().open(dbPath, dbReadOnly));
    ProDatabase::Cluster().BindRecordClasses();
    GlobalHandler handler;
    const uint64_t before = AssertionFailureCount();
    // Called directly instead of through Run() because the return value is wanted.
    EXPECT_FALSE(handler.BuildDbCountryCodeTable());
    // One message and one assertion failure for each of the 88 rows; a walk that stopped at the
    // first refusal would give 1.
    EXPECT_EQ(log.Count("Error : DbCountryCode cannot inserted"), 88);
    EXPECT_EQ(AssertionFailureCount() - before, 88u);
}

} // namespace

// The TMC location-table catalogue, the phoneme lists and the data-root settings of
// ClusterDbConfig.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "Configuration/ClusterDbConfig.h"
#include "Configuration/DataRoots.h"
#include "Configuration/TmcLocationTableCatalogue.h"
#include "Global/CountryTable.h"
#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/LogCapture.h"

namespace {

// Gives the tests a std::string, which can be compared with literals and is printed readably when
// a check fails.
std::string Text(const MrString& s)
{
    return s.ToLatin1();
}

// With no data root configured, built-in folders are relative to the working folder and begin with
// this text; a configured root is put in front of it.
const std::string kTmcRoot = "work\\Celdrith\\";

// The first five fields form the lookup key; the last two are the folder and the version text that
// the key should yield.
struct HitCase {
    uint8_t cc, table;
    uint32_t supplier;
    uint16_t major, minor;
    const char* folder; // below the TMC data root
    const char* version;
};

// This fixture sets the store's path only on the way in, so a test that points the store elsewhere
// has to put it back itself.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini"); }
    LogCapture log;
};

// SetDefaults must replace the tables and not append to them. The second call on a full catalogue
// keeps 174 entries, and the call after clearing builds them again from 0.
TEST_F(CatalogueTest, HoldsExactlyTheBuiltInEntriesAfterEverySetDefaults)
{
    ClusterDbConfig c;
    EXPECT_EQ(c.GetLocationTableCount(), 174u);
    c.SetDefaults();
    EXPECT_EQ(c.GetLocationTableCount(), 174u);
    c.ClearLocationTables();
    EXPECT_EQ(c.GetLocationTableCount(), 0u);
    c.SetDefaults();
    EXPECT_EQ(c.GetLocationTableCount(), 174u);
}

TEST_F(CatalogueTest, ExpandedTableHasOneEntryPerKeyAndTheExpectedSplit)
{
    const auto& entries = TmcCatalogue::BuiltInEntries();
    ASSERT_EQ(entries.size(), 174u);
    // The key leaves out the version text, as the equality of CountryCodeElement does. Two entries
    // that differ only in that text would therefore collide.
    std::set<std::tuple<int, int, uint32_t, int, int>> keys;
    int northAmerican = 0;
    for (const auto& e : entries) {
        // insert reports false in its second member when the key is already present, which turns a
        // duplicate into a failure naming the country code and the table.
        EXPECT_TRUE(
            keys.insert({e.countryCode, e.locationTableNumber, e.supplier, e.majorVersion, e.minorVersion}).second)
            << int(e.countryCode) << "/" << int(e.locationTableNumber);
        EXPECT_FALSE(e.folder.empty());
        EXPECT_EQ(e.folder.back(), '\\');
        EXPECT_GE(e.countryCode, 1);
        EXPECT_LE(e.countryCode, 15);
        // rfind with position 0 looks only at the start, so this is a prefix test. The folder
        // decides because the country code cannot: 12 with table 9 is Canadian, 12 with table 7 is
        // British.
        if (e.folder.rfind("TMC\\USA\\", 0) == 0 || e.folder.rfind("TMC\\Canada\\", 0) == 0) {
            ++northAmerican;
        }
    }
    // The two groups add up to the whole, 64 + 110 = 174, so an added entry changes one of them as
    // well as the total.
    EXPECT_EQ(northAmerican, 64);
    EXPECT_EQ(entries.size() - northAmerican, 110u);
}

// Several countries share one TMC country code, so the search goes through every row with that
// code and looks for the table number in each. Code 12 with table 9, for example, is found in
// Canada's row. Stopping at the first row with the code could miss the right country.
TEST_F(CatalogueTest, EveryCatalogueTableBelongsToACountryOfTheCountryTable)
{
    for (const auto& e : TmcCatalogue::BuiltInEntries()) {
        bool found = false;
        for (const auto& country : CountryTable::Rows()) {
            if (country.countryCodeTMC != e.countryCode) {
                continue;
            }
            for (const auto& t : country.locationTables) {
                found = found || t.number == e.locationTableNumber;
            }
        }
        EXPECT_TRUE(found) << int(e.countryCode) << "/" << int(e.locationTableNumber);
    }
}

TEST_F(CatalogueTest, ExactKeysFindTheirFolderAndVersionText)
{
    // The first two rows share country, table and folder but differ in supplier, release and
    // version text, so the text cannot be derived from the folder. The third shows that an older
    // release of the same table has a folder of its own.
    const HitCase cases[] = {
        {13, 1, 0, 2006, 3, "TMC\\German\\TMC5_01\\", "5.01D"},
        {13, 1, 1, 2006, 10, "TMC\\German\\TMC5_01\\", "5.01"},
        {13, 1, 0, 2005, 4, "TMC4_00\\", "4.0 (2005)"},
        {14, 33, 0, 2006, 1, "TMC\\Sweden\\TMC1_00\\", "1.12004"},
        {14, 33, 1, 2006, 10, "TMC\\Sweden\\TMC2_00\\", "1.2005"},
        {15, 49, 1, 2007, 4, "TMC\\Norway\\TMC1_4_20004\\", "1.4.2004"},
        {8, 17, 0, 2006, 2, "TMC\\Neatherlands\\TMC_17_2003A\\", "2003A"},
        {10, 1, 0, 2006, 2, "TMC\\Austria\\TMC2_00\\", "2.0"},
        {1, 33, 0, 2006, 4, "TMC\\USA\\TMC3_10_2006\\Table33\\", "3.1"},
        {12, 9, 1, 2007, 4, "TMC\\Canada\\TA2007.04\\Table9\\", "3.0"},
        {12, 7, 1, 2006, 10, "TMC\\UK\\Trafficmaster\\TMC2_00\\", "2.0"},
    };
    ClusterDbConfig c;
    // The counter runs for the whole process, so only its difference across the loop means
    // anything.
    const uint64_t assertsBefore = AssertionFailureCount();
    for (const HitCase& hc : cases) {
        CountryCodeElement key(hc.cc, hc.table, hc.supplier, hc.major, hc.minor);
        // Starts as null so that the check after the lookup proves it was set.
        MrString* folder = nullptr;
        ASSERT_TRUE(c.GetLocationTablePath(key, folder)) << hc.folder;
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(Text(*folder), kTmcRoot + hc.folder);
        MrString version;
        // Despite its name this call delivers the version text; the folder comes from
        // GetLocationTablePath above.
        ASSERT_TRUE(c.FindLocationTablePath(key, version));
        EXPECT_EQ(Text(version), hc.version);
    }
    EXPECT_EQ(AssertionFailureCount(), assertsBefore);
    EXPECT_TRUE(log.StartingWith("Error:").empty());
}

// A miss is reported only when country code and table number are known and just the supplier or
// the release is not. A table the catalogue does not have at all is refused silently.
TEST_F(CatalogueTest, KnownTableUnderAnotherReleaseIsReportedOnce)
{
    struct MissCase {
        uint8_t cc, table;
        uint32_t supplier;
        uint16_t major, minor;
        bool reported;
    };
    const MissCase cases[] = {
        {13, 1, 0, 2008, 1, true},  // Germany, unknown release
        {10, 1, 0, 2005, 4, true},  // Austria has later releases only
        {13, 1, 2, 2006, 3, true},  // unknown supplier
        {13, 2, 0, 2006, 3, false}, // no such table
        {3, 1, 0, 2006, 3, false},  // no such country code
    };
    ClusterDbConfig c;
    for (const MissCase& mc : cases) {
        // Captured lines pile up over the loop, so they are cleared for each case to make the
        // count below its own.
        log.Clear();
        const uint64_t before = AssertionFailureCount();
        CountryCodeElement key(mc.cc, mc.table, mc.supplier, mc.major, mc.minor);
        MrString* folder = nullptr;
        EXPECT_FALSE(c.GetLocationTablePath(key, folder));
        EXPECT_EQ(folder, nullptr);
        char expected[256];
        // Rebuilds the whole message, since Count matches complete lines. The first case gives
        // CountryCode 13, LocationTableNumber 1, Supplier 0, MajorVersion 2008 and MinorVersion 1.
        std::snprintf(expected, sizeof expected,
                      "Error: For CountryCode %d with LocationTableNumber %d exists no valid "
                      "CountryCodeElement with Supplier %d (MajorVersion:%d;MinorVersion:%d)",
                      mc.cc, mc.table, int(mc.supplier), mc.major, mc.minor);
        EXPECT_EQ(log.Count(expected), mc.reported ? 1 : 0) << expected;
        // Log line and assertion go together: a reported miss raises exactly one of each, a silent
        // one neither.
        EXPECT_EQ(AssertionFailureCount() - before, mc.reported ? 1u : 0u);
        if (mc.reported) {
            // Both the name and the number have to appear in the assertion text, so a change to
            // either shows up here.
            EXPECT_NE(LastAssertionText().find("ClusterDbConfig"), std::string::npos);
            EXPECT_NE(LastAssertionText().find("84"), std::string::npos);
        }
    }
}

TEST_F(CatalogueTest, FindLocationTablePathIgnoresTheKeysVersionText)
{
    ClusterDbConfig c;
    CountryCodeElement key(5, 1, 1, 2007, 4);
    // This text differs from the stored "2.1", yet the entry is found and the stored text is
    // returned, not the one in the key.
    key.m_locationTableVersion = MrString("anything");
    MrString version("unchanged");
    ASSERT_TRUE(c.FindLocationTablePath(key, version));
    EXPECT_EQ(Text(version), "2.1");

    CountryCodeElement missing(5, 1, 1, 2008, 1);
    // A miss must leave the caller's string alone, so it starts with a recognisable content.
    MrString untouched("unchanged");
    EXPECT_FALSE(c.FindLocationTablePath(missing, untouched));
    EXPECT_EQ(Text(untouched), "unchanged");
}

// The key exists already as German table 1 of release 2006/3, so the count stays at 174 while both
// values change: the folder, and the version text that travels inside the key, from "5.01D" to
// "9.9".
TEST_F(CatalogueTest, AddLocationTableReplacesTheValueOfAnEqualKey)
{
    ClusterDbConfig c;
    CountryCodeElement key(13, 1, 0, 2006, 3);
    key.m_locationTableVersion = MrString("9.9");
    c.AddLocationTable(key, MrString("elsewhere\\"));
    EXPECT_EQ(c.GetLocationTableCount(), 174u);
    MrString* folder = nullptr;
    ASSERT_TRUE(c.GetLocationTablePath(key, folder));
    // The folder comes back exactly as given; no data root is put in front of it as for the
    // built-in ones.
    EXPECT_EQ(Text(*folder), "elsewhere\\");
    MrString version;
    ASSERT_TRUE(c.FindLocationTablePath(key, version));
    EXPECT_EQ(Text(version), "9.9");
}

TEST_F(CatalogueTest, CountryCodeElementEqualityLeavesOutTheVersionText)
{
    CountryCodeElement a(13, 1, 0, 2006, 3), b(13, 1, 0, 2006, 3);
    a.m_locationTableVersion = MrString("x");
    b.m_locationTableVersion = MrString("y");
    EXPECT_TRUE(a == b);
    // Each element departs from a in exactly one of the five key fields, so leaving any one of
    // them out of the comparison fails here.
    const CountryCodeElement differing[] = {
        {12, 1, 0, 2006, 3}, {13, 2, 0, 2006, 3}, {13, 1, 1, 2006, 3}, {13, 1, 0, 2007, 3}, {13, 1, 0, 2006, 4},
    };
    for (const auto& d : differing) {
        EXPECT_FALSE(a == d);
    }
    CountryCodeElement def;
    // No catalogue entry has country code 0, as the codes there begin at 1, so a default element
    // matches none of the built-in tables.
    EXPECT_EQ(def.m_countryCode, 0);
    EXPECT_EQ(def.m_supplier, 255u);
    EXPECT_TRUE(def.m_locationTableVersion.IsEmpty());
}

TEST_F(CatalogueTest, PhonemeListsPerCountry)
{
    const std::string root = "extern\\Navteq\\2007Q1\\MapVoiceData\\";
    struct PhonemCase {
        uint8_t country;
        int count;
        const char* first;
        const char* last;
    };
    // Count, first and last file are fixed together because the numbering has gaps: Spain runs
    // from k1 to k5 with four files.
    const PhonemCase cases[] = {
        {100, 33, "US\\01_vif.txt", "US\\93_vif.txt"},
        {49, 8, "Germany\\data\\g1_vif.txt", "Germany\\data\\g8_vif.txt"},
        {33, 6, "France\\data\\f1_vif.txt", "France\\data\\f6_vif.txt"},
        {34, 4, "Spain\\data\\k1_vif.txt", "Spain\\data\\k5_vif.txt"},
        {32, 3, "Belgium\\data\\lm\\bb_vif.txt", "Belgium\\data\\fr\\bb_vif.txt"},
        {200, 2, "Canada\\02_vif.txt", "Canada\\03_vif.txt"},
        {62, 1, "Andorra\\data\\f5_vif.txt", "Andorra\\data\\f5_vif.txt"},
    };
    ClusterDbConfig c;
    EXPECT_EQ(std::string(c.GetPhonemFolder().c_str()), root);
    for (const PhonemCase& pc : cases) {
        VyArray<VyString> files;
        ASSERT_TRUE(c.GetPhonemFiles(pc.country, files)) << int(pc.country);
        // Stops the test on a wrong count, because the accesses below index up to count - 1.
        ASSERT_EQ(files.GetSize(), pc.count);
        for (int i = 0; i < files.GetSize(); ++i) {
            EXPECT_EQ(std::string(files[i].c_str()).rfind(root, 0), 0u);
        }
        EXPECT_EQ(std::string(files[0].c_str()), root + pc.first);
        EXPECT_EQ(std::string(files[pc.count - 1].c_str()), root + pc.last);
    }
    VyArray<VyString> none;
    // A country without a list gives false and leaves the array empty.
    EXPECT_FALSE(c.GetPhonemFiles(45, none));
    EXPECT_EQ(none.GetSize(), 0);

    VyArray<VyString> mine;
    mine.Add(VyString("x.txt"));
    // Setting a list makes an unknown country known: the same query that failed above now succeeds
    // with one file.
    c.SetPhonemFiles(45, mine);
    ASSERT_TRUE(c.GetPhonemFiles(45, none));
    EXPECT_EQ(none.GetSize(), 1);
}

// The two roots are written differently on purpose. DataRoot has no closing separator and gets a
// backslash before the built-in path; PhonemDataRoot already ends in one, which is not doubled,
// and it replaces the whole default phoneme folder.
TEST_F(CatalogueTest, DataRootSettingMovesEveryBuiltInFolder)
{
    const std::string file = ::testing::TempDir() + "qvf_config_roots.ini";
    {
        std::ofstream out(file);
        out << "[Software\\Tolvane\\QVFCreator\\Paths]\n"
            << "DataRoot=sz:/srv/mapdata\n"
            << "PhonemDataRoot=sz:/opt/voice\\\n";
    }
    // Has to come before the constructor, which fills path members such as m_postalCodeFileNL from
    // the settings.
    SettingsStore::Instance().SetFilePath(file);
    ClusterDbConfig c;
    MrString* folder = nullptr;
    ASSERT_TRUE(c.GetLocationTablePath(CountryCodeElement(13, 1, 0, 2006, 3), folder));
    EXPECT_EQ(Text(*folder), "/srv/mapdata\\work\\Celdrith\\TMC\\German\\TMC5_01\\");
    EXPECT_EQ(Text(c.m_postalCodeFileNL),
              "/srv/mapdata\\extern\\Navteq\\2006Q4\\Europe\\PostalCodes\\NL\\Postal_code_product.txt");
    EXPECT_EQ(std::string(c.GetPhonemFolder().c_str()), "/opt/voice\\");
    EXPECT_NE(Text(c.m_publicTransportFile).find("publictraffic.xml"), std::string::npos);
    EXPECT_EQ(Text(c.m_publicTransportFile).rfind("/srv/mapdata\\", 0), 0u);
    // Puts the shared store back here, since the fixture has no TearDown that would do it.
    SettingsStore::Instance().SetFilePath("/nonexistent/qvf-settings.ini");
    std::remove(file.c_str());
}

TEST_F(CatalogueTest, DefaultsPointBelowTheWorkingFolderNotAShare)
{
    ClusterDbConfig c;
    const MrString paths[] = {c.m_postalCodeFileNL, c.m_postalCodeFileUK, c.m_postalCodeFileNI, c.m_hotelPropertyFile,
                              c.m_publicTransportFile};
    for (const MrString& p : paths) {
        // A network share begins with two backslashes, written as four in the literal; none of the
        // defaults may start that way.
        EXPECT_NE(Text(p).rfind("\\\\", 0), 0u) << Text(p);
        // With position 0, rfind finds the text only at the very beginning, so each path must
        // start with the relative folder.
        EXPECT_NE(Text(p).rfind("extern\\", 0), std::string::npos) << Text(p);
    }
    EXPECT_EQ(Text(c.m_postalCodeFileUK),
              "extern\\Navteq\\2006Q4\\Europe\\PostalCodes\\UK\\UK_Postal_Code_Product_Q2_06.txt");
    EXPECT_EQ(Text(c.m_postalCodeFileNI),
              "extern\\Navteq\\2006Q4\\Europe\\PostalCodes\\UK\\NI_Postal_Code_Product_Q2_06.txt");
}

} // namespace

// The TMC server SQL script and the phoneme XML files written from small cluster databases.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "Global/GlobalHandler.h"
#include "Import/TmcFI/TMCServerSQL/TMCServerSQLHandler.h"
#include "PhonemXMLExporter/PhonemXMLExporter.h"
#include "Platform/SettingsStore.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/SAX/SAXXMLReader.h"
#include "tests/cluster_records/ClusterTestDb.h"
#include "tests/common/FileSizeLimit.h"

namespace {
// Both output folders lie under this one settings key. The tests write to the live settings store,
// so a value set here must also be removed here, or it steers the next test's output.
const char* const kPaths = "Software\\Tolvane\\QVFCreator\\Paths";
typedef dbReference<DbAdministrative> AdminRef;

// Reads in binary, so line ends and bytes above 127 are compared as they lie on disk. A file that
// cannot be opened gives an empty string and no error, so a comparison with expected text is what
// shows that the file was written.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The source folder is compiled in through QVF_SOURCE_DIR, so the tests find their data whatever
// the working folder is. A misspelt name also comes back as an empty string.
std::string Golden(const char* name)
{
    return ReadFile(std::string(QVF_SOURCE_DIR) + "/tests/side_outputs/data/" + name);
}

// Adds an output folder of its own to the test database of the base class. The folder is removed
// with all its content after each test, which lets tests count its entries to find files left
// behind.
class SideOutputTest : public ClusterDbTestBase {
protected:
    void SetUp() override
    {
        ClusterDbTestBase::SetUp();
        // The slash at the end matters: tests build file names by plain appending, and the same
        // text goes into the folder settings.
        folder = path + ".out/";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The settings store is one shared instance that outlives the test, so both values go even
        // when the test set neither.
        SettingsStore::Instance().Remove(kPaths, "PhonemXmlFolder");
        SettingsStore::Instance().Remove(kPaths, "TmcServerSqlFolder");
        // With an error code remove_all reports a failure without throwing, so the base TearDown
        // below still runs.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ClusterDbTestBase::TearDown();
    }
    // Inserts one country code record with a location table for each number in tables. An empty
    // list makes a country without any table, which the script writer reports.
    static void Country(uint8_t id, uint8_t tmc, std::vector<uint8_t> tables, const std::string& name)
    {
        DbCountryCode c;
        c.m_id = id;
        c.m_countryCodeTMC = tmc;
        for (uint8_t t : tables) {
            DbLocationTable lt;
            lt.m_locationTableNumberTMC = t;
            c.m_locationTableArray.push_back(lt);
        }
        c.m_name = name;
        insert(c);
    }
    // The country argument is the TMC country code, not the country's id. A location of Germany is
    // therefore given 13 and not 49, and it finds its table only if some country has both that
    // code and that table number.
    static void Location(uint8_t country, uint8_t table, int32_t id, dbRectangle rect)
    {
        DbLocationId l;
        l.m_countryCode = country;
        l.m_locationTableNumber = table;
        l.m_id = id;
        l.m_rect = rect;
        insert(l);
    }
    // Each call uses a new handler, so nothing is carried over from an earlier run. A null config
    // is allowed and is itself a tested case.
    bool RunSql(const std::string& file, ClusterDbConfig* config)
    {
        TMCServerSQLHandler h;
        h.SetClusterDbConfig(config);
        h.SetFileName(MrString(file.c_str()));
        return h.Run();
    }

    std::string folder;
    ClusterDbConfig config;
};

// ---- TMC server SQL --------------------------------------------------------------------------

TEST_F(SideOutputTest, TmcServerScriptMatchesTheGoldenFile)
{
    Country(49, 13, {1}, "Deutschland");
    Country(100, 1, {33, 34}, "USA");
    Country(81, 0, {}, "Japan");
    // Names go into the script between single quotes, so this one has such a quote inside it.
    Country(99, 5, {7}, "Cote d'Ivoire");
    Location(13, 1, 12345, dbRectangle(10, 20, 30, 40));
    Location(13, 9, 555, dbRectangle(0, 0, 1, 1));         // no country has table 9
    Location(1, 34, 777, dbRectangle(100, 200, 300, 400)); // the second table of the USA
    // Matches the country with TMC code 5 and table 7 above, and has negative values for all four
    // numbers of the rectangle.
    Location(5, 7, 4242, dbRectangle(-5, -6, -1, -2));
    AllLog log;
    Asserts a;
    const std::string file = folder + "tmc.sql";
    EXPECT_TRUE(RunSql(file, &config));
    EXPECT_EQ(ReadFile(file), Golden("tmc_server.sql"));
    // A location without a known table is only warned about; the run as a whole still counts as a
    // success.
    EXPECT_TRUE(log.Contains("Warning: CountryCode 13 with LocationTableNumber 9 unknown"));
    // The USA (two tables) and Japan (none) are reported.
    EXPECT_EQ(a.Count(), 2u);
    // Only the latest assert is compared by its text; the earlier one is covered by the count.
    EXPECT_EQ(Asserts::Last(), Asserts::Text("Import\\TmcFI\\TMCServerSQL\\TMCServerSQLHandler", 188));
}

TEST_F(SideOutputTest, TmcServerScriptOfTheBuiltInCountries)
{
    GlobalHandler().BuildDbCountryCodeTable();
    const std::string file = folder + "builtin.sql";
    EXPECT_TRUE(RunSql(file, &config));
    std::istringstream in(ReadFile(file));
    std::string line;
    int countries = 0, tables = 0;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix.
        if (line.rfind("INSERT INTO CountryTable VALUES ('", 0) == 0) {
            // The text before the bracket is 32 characters long, so the row number must be the
            // first value. The counter is raised inside the check: the first row must hold 1, the
            // second 2, and a gap or a swapped row fails at once.
            EXPECT_EQ(line.find("('" + std::to_string(++countries) + "',"), 32u) << line;
        }
        if (line.rfind("INSERT INTO TMCLocationTable VALUES ('", 0) == 0) {
            ++tables;
            // the third value is the country row of the same position
            EXPECT_NE(line.find("'3.00','" + std::to_string(tables) + "'); "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(countries, 88);
    // Together with the row check in the loop, equal totals mean one location table for each
    // built-in country, in the same order.
    EXPECT_EQ(tables, 88);
}

TEST_F(SideOutputTest, TmcServerScriptFailures)
{
    AllLog log;
    const std::string file = folder + "none.sql";
    EXPECT_FALSE(RunSql(file, nullptr)); // no configuration: nothing happens
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(log.lines.empty());

    const std::string unreachable = folder + "missing/folder/x.sql";
    // The handler does not create missing parent folders; it reports the path and gives up.
    EXPECT_FALSE(RunSql(unreachable, &config));
    EXPECT_TRUE(log.Contains("Error: can't open File " + unreachable));
    EXPECT_TRUE(log.Contains("Error: open File"));
    EXPECT_FALSE(RunSql("", &config));

    // Empty tables: the headings, the warnings, and success.
    log.Clear();
    EXPECT_TRUE(RunSql(file, &config));
    // With no rows, each of the three sections shrinks to its heading. Comparing the whole text
    // also fixes their order and the blank lines between them.
    EXPECT_EQ(
        ReadFile(file),
        "\n #Fill the CountryTable \n\n #Fill the TMCLocationTable \n\n #Fill the TMCLocation and the Rectangle\n");
    EXPECT_TRUE(log.Contains("Warning: no CountryCodes are in the clusterDb"));
    EXPECT_TRUE(log.Contains("Warning: no TMCLocationTable-Elements are in the clusterDb"));
    EXPECT_TRUE(log.Contains("Warning: no LocationId's are in the clusterDb"));
}

TEST_F(SideOutputTest, TmcServerScriptRelativePathLiesInTheFolderSetting)
{
    Country(49, 13, {1}, "Deutschland");
    // The setting is used for the relative name only; the other tests pass full paths and leave it
    // unset.
    SettingsStore::Instance().SetString(kPaths, "TmcServerSqlFolder", folder);
    TMCServerSQLHandler h;
    h.SetClusterDbConfig(&config);
    h.SetFileName(MrString("relative.sql"));
    // The path is asked for before Run, so it must follow from the file name and the setting
    // alone.
    EXPECT_EQ(h.ScriptPath(), folder + "relative.sql");
    EXPECT_TRUE(h.Run());
    EXPECT_NE(ReadFile(folder + "relative.sql").find("'Deutschland'"), std::string::npos);
}

TEST_F(SideOutputTest, TmcServerScriptReportsAFullDisk)
{
    Country(49, 13, {1}, "Deutschland");
    AllLog log;
    // This Linux device can be opened, but writing to it fails for lack of space, so the write
    // error is reached and not the open error. Buffered output may show such an error only at the
    // flush or close, so success cannot be judged from the single write calls.
    EXPECT_FALSE(RunSql("/dev/full", &config));
    EXPECT_TRUE(log.Contains("Error: can't write File /dev/full"));
}

// A script that cannot be written whole leaves the one of the run before as it was, and nothing
// beside it.
TEST_F(SideOutputTest, TmcServerScriptIsWrittenWholeOrNotAtAll)
{
    Country(49, 13, {1}, "Deutschland");
    Location(13, 1, 100, dbRectangle(10, 20, 30, 40));
    const std::string file = folder + "tmc.sql";
    ASSERT_TRUE(RunSql(file, &config));
    const std::string written = ReadFile(file);
    // The script must be longer than the limit of 64 bytes used below, or the second run would
    // succeed and prove nothing. The database does not change in between, so both runs have the
    // same text to write.
    ASSERT_GT(written.size(), 64u);

    AllLog log;
    bool ran = true;
    {
        // The limit lasts only for this block, so the checks after it run without it.
        const FileSizeLimit limit(64); // no more than 64 bytes to a file, as on a full disk
        ran = RunSql(file, &config);
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.Contains("Error: can't write File " + file));
    EXPECT_EQ(ReadFile(file), written);
    // A default directory_iterator is the end mark, so the distance is the number of entries. The
    // one entry is the script of the first run; a half-written helper file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// ---- phoneme XML -----------------------------------------------------------------------------

class PhonemTest : public SideOutputTest {
protected:
    // Inserts an area and links it with its parent in both directions. Kind 0 attaches a country
    // record, 8 an order 8 record and 9 an alternative administrative one; any other kind attaches
    // nothing. The zone is used for kind 0 alone, as the country code, and is cut to 8 bits. A
    // null parent makes a top-level area.
    AdminRef Area(int kind, AdminRef parent, std::vector<std::pair<std::string, uint8_t>> names, int32_t zone = 0)
    {
        DbAdministrative a;
        if (kind == 0) {
            DbCountry c;
            c.m_countryCode = uint8_t(zone);
            a.m_country = insert(c);
        } else if (kind == 8)
            a.m_order8 = insert(DbOrder8());
        else if (kind == 9)
            a.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
        for (const auto& [text, lang] : names) {
            DbString s;
            s.Set(text, lang, 49);
            a.m_names.push_back(insert(s));
        }
        a.m_parent = parent;
        // The area has to be stored first, because the parent's child list needs its reference.
        AdminRef r = insert(a);
        if (!parent.isNull())
            Change(parent, [&](DbAdministrative& p) { p.AddChild(r); });
        return r;
    }
    // Loads a record, lets f alter the copy and stores it again. If f wrote the same record by
    // another way, the update at the end would overwrite that.
    template <class F> static void Change(const AdminRef& r, F f)
    {
        DbAdministrative a;
        load(r, a);
        f(a);
        update(r, a);
    }
    // Adds a smallest unit with this zip to the owner and gives it the streets. With an edgeZone
    // of 0 or more each street gets a new routing edge in that export zone; the default of -1
    // makes streets without an edge.
    dbReference<DbSmallestUnit> Unit(const AdminRef& owner, const std::string& zip,
                                     std::vector<std::string> streets = {}, int32_t edgeZone = -1)
    {
        dbReference<DbSmallestUnit> u;
        // The call fills in u, which is loaded right after, so the owner has to be changed before
        // the unit can be touched.
        Change(owner, [&](DbAdministrative& a) { a.AddSmallestUnit(owner, zip, u); });
        DbSmallestUnit unit;
        load(u, unit);
        for (const std::string& s : streets) {
            dbReference<DbStreet> st;
            if (edgeZone >= 0) {
                DbRoutingEdge e;
                e.m_exportZone = edgeZone;
                unit.AddStreet(u, s, insert(e), 0, st);
            } else
                unit.FindOrCreateStreet(u, s, 0, st);
        }
        // The streets were added to the local copy only, so without this update the stored unit
        // would not have them.
        update(u, unit);
        return u;
    }
    // Stores the release data that the exporter puts in the file head. A lowerCase of false comes
    // out as ONLY_MAJOR_LETTER="Yes", so the sense is turned round.
    void Config(int32_t supplier, bool lowerCase)
    {
        DbClusterConfig c;
        c.m_supplier = supplier;
        c.m_majorContentVersion = 5;
        c.m_minorContentVersion = 2;
        c.m_containsLowerCaseLetters = lowerCase;
        insert(c);
    }
    // Must be called before Run. Without the setting the exporter falls back to a network share,
    // as the last test shows.
    void UseFolder() { SettingsStore::Instance().SetString(kPaths, "PhonemXmlFolder", folder); }
};

// Counts the elements of a document read through the project's XML layer (Expat back end).
class ElementCounter : public SAXContentHandler, public SAXErrorHandler {
public:
    void StartDocument() override {}
    void EndDocument() override {}
    void StartElement(const char*, const char*, const char* name, const SAXAttributes& attributes) override
    {
        ++counts[name];
        // A missing NAME is kept as an empty string, so that cities has one entry for each CITY
        // element counted.
        if (std::string(name) == "CITY")
            cities.push_back(attributes.GetValue("NAME") ? attributes.GetValue("NAME") : "");
    }
    void EndElement(const char*, const char*, const char*) override {}
    void Characters(const char*) override {}
    // Errors are counted and not thrown, so a broken document shows up in the checks after the
    // parse.
    void Error() override { ++errors; }
    std::map<std::string, int> counts;
    std::vector<std::string> cities;
    int errors = 0;
};

TEST_F(PhonemTest, XmlFileMatchesTheGoldenFileAndParses)
{
    Config(1, true);
    AddCountry(49, "DEU", "DE");
    AddCountry(1, "CZE", "CZ");
    auto de = Area(0, {}, {{"Deutschland", 1}, {"Germany", 200}}, 49);
    auto cz = Area(0, {}, {{"Tschechien", 1}}, 1); // not one of the six countries
    auto bayern = Area(1, de, {{"Bayern", 1}});
    auto muenchen = Area(8, bayern,
                         {{"M\xFC"
                           "nchen",
                           1}});
    // A part with the same name as the city it lies in, holding a zip and streets of its own.
    auto sameName = Area(1, muenchen,
                         {{"M\xFC"
                           "nchen",
                           1}});
    auto schwabing = Area(1, muenchen, {{"Schwabing", 1}});
    auto below = Area(1, schwabing, {{"Nord", 1}});
    auto isartal = Area(9, bayern, {{"Isartal", 1}});
    auto augsburg = Area(8, de, {{"Augsburg", 1}});
    auto u1 = Unit(muenchen, "80331", {"Marienplatz"}, 5);
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the e would be one. The two streets bring the apostrophe, angle brackets and double
    // quotes that need escaping in XML.
    auto u2 = Unit(sameName, "80333",
                   {"O'Brien <Stra\xDF"
                    "e>",
                    "\"Am Tor\""});
    auto u3 = Unit(schwabing, "80801");
    auto u4 = Unit(below, "80802");
    auto u5 = Unit(augsburg, "86150 & 86152");
    // Object ids are given in order of insertion, so another unit made before or between these
    // would shift the numbers and break the comparison with the golden file.
    EXPECT_EQ(std::vector<oid_t>({u1.getOid(), u2.getOid(), u3.getOid(), u4.getOid(), u5.getOid()}),
              std::vector<oid_t>({1, 2, 3, 4, 5})); // the UIDs of the golden file
    DbSmallestUnit unit;
    load(u1, unit);
    unit.m_altAdmins = {isartal};
    update(u1, unit);
    Change(isartal, [&](DbAdministrative& a) {
        // u1 and Isartal refer to each other, while u5 is known only from this list and does not
        // point back.
        a.m_smallestUnits = {u1, u5};
        DbAdministrativeCluster c;
        c.m_clusterId = 9;
        a.m_administrativeCluster = insert(c);
    });
    DbAdministrativeCluster cluster;
    cluster.m_clusterId = 70001; // written as its low 16 bits, 4465
    cluster.m_administratives = {bayern, muenchen};
    const auto clusterRef = insert(cluster);
    // The cluster lists both areas, but only this one gets a reference back to it.
    Change(muenchen, [&](DbAdministrative& a) { a.m_administrativeCluster = clusterRef; });
    DbWorld world;
    // The country that is not exported comes first, so skipping it must not end the loop over the
    // countries.
    world.m_countries = {cz, de};
    insert(world);
    UseFolder();

    AllLog log;
    Asserts a;
    PhonemXMLExporter x;
    EXPECT_TRUE(x.Run());
    EXPECT_EQ(a.Count(), 0u);
    const std::string file = folder + "Deutschland.xml";
    const std::string written = ReadFile(file);
    EXPECT_EQ(written, Golden("Deutschland.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "Tschechien.xml"));
    EXPECT_TRUE(log.Contains("Writing File:" + file));

    std::unique_ptr<SAXXMLReader> reader(CreateSAXXMLReader(true));
    ElementCounter counter;
    reader->SetContentHandler(&counter);
    reader->SetErrorHandler(&counter);
    InputStreamMemory source(written);
    InputStreamBuffer in(&source, 256);
    // Parse returns false when the document was read without an error.
    EXPECT_FALSE(reader->Parse(&in));
    EXPECT_EQ(counter.errors, 0);
    EXPECT_EQ(counter.counts["CITY"], 2);
    // Three areas lie below the first city: the one of the same name, Schwabing, and Nord within
    // Schwabing. Only one of them may appear as a CITY_PART.
    EXPECT_EQ(counter.counts["CITY_PART"], 1);
    EXPECT_EQ(counter.counts["AREACODE"], 7);
    EXPECT_EQ(counter.counts["STREET"], 3);
    EXPECT_EQ(counter.counts["ALTERNATIVE_ADMIN"], 1);
    // Stops the test here if the count is wrong, since the next line reads the second entry.
    ASSERT_EQ(counter.cities.size(), 2u);
    EXPECT_EQ(counter.cities[1], "Augsburg");
}

TEST_F(PhonemTest, OnlyTheSixCountriesGetAFile)
{
    Config(0, false);
    // Five of the six exported countries are here; the sixth, with code 49, is covered by the
    // golden file test. The last two rows must give no file.
    const struct {
        uint8_t id;
        const char* name;
        bool written;
    } countries[] = {{33, "Frankreich", true}, {44, "Grossbritannien", true}, {43, "Oesterreich", true},
                     {39, "Italien", true},    {34, "Spanien", true},         {41, "Schweiz", false},
                     {100, "USA", false}};
    DbWorld world;
    for (const auto& c : countries) {
        // The country record has empty names, so the file name can only come from the name of the
        // area.
        AddCountry(c.id, "", "");
        world.m_countries.push_back(Area(0, {}, {{c.name, 1}}, c.id));
    }
    insert(world);
    UseFolder();
    AllLog log;
    EXPECT_TRUE(PhonemXMLExporter().Run());
    for (const auto& c : countries)
        EXPECT_EQ(std::filesystem::exists(folder + c.name + ".xml"), c.written) << c.name;
    EXPECT_EQ(log.StartingWith("Writing File:").size(), 5u);
    const std::string fr = ReadFile(folder + "Frankreich.xml");
    EXPECT_NE(fr.find("<RELEASE SUPPLIER=\"NAVTEQ\" MAJOR=\"5\" MINOR= \"2\"/>\n"), std::string::npos);
    EXPECT_NE(fr.find("<METAINFO ONLY_MAJOR_LETTER=\"Yes\"/>\n"), std::string::npos);
    // A country without any areas below it still gets its element, with nothing inside.
    EXPECT_NE(fr.find("<COUNTRY NAME=\"Frankreich\">\n</COUNTRY>\n"), std::string::npos);
}

TEST_F(PhonemTest, NoSupportedCountryNoFileNoLog)
{
    Config(1, false);
    AddCountry(41, "CHE", "CH");
    DbWorld world;
    world.m_countries = {Area(0, {}, {{"Schweiz", 1}}, 41)};
    insert(world);
    UseFolder();
    AllLog log;
    // Having nothing to export counts as a success.
    EXPECT_TRUE(PhonemXMLExporter().Run());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PhonemTest, UnwritableFolderIsAFailure)
{
    Config(1, false);
    AddCountry(49, "DEU", "DE");
    AddCountry(43, "AUT", "AT");
    DbWorld world;
    world.m_countries = {Area(0, {}, {{"Deutschland", 1}}, 49), Area(0, {}, {{"Oesterreich", 1}}, 43)};
    insert(world);
    // This folder does not exist and the exporter does not create it, so opening fails for both
    // countries. One failure is enough to make the whole run false.
    SettingsStore::Instance().SetString(kPaths, "PhonemXmlFolder", folder + "missing/");
    AllLog log;
    EXPECT_FALSE(PhonemXMLExporter().Run());
    EXPECT_TRUE(log.Contains("FAILED TO OPEN XML FILE:" + folder + "missing/Deutschland.xml"));
    EXPECT_TRUE(log.Contains("FAILED TO OPEN XML FILE:" + folder + "missing/Oesterreich.xml")); // goes on
}

// A country's name is a file name in the folder: its path separators cannot lead the file out
// of it. A file that cannot be written whole leaves the one of the run before as it was.
TEST_F(PhonemTest, AFileIsWrittenWholeInsideItsFolder)
{
    Config(1, false);
    AddCountry(49, "DEU", "DE");
    DbWorld world;
    // In the file name the backslash becomes an underscore, giving .._Deutschland.xml, while the
    // NAME attribute inside the file keeps the name unchanged.
    world.m_countries = {Area(0, {}, {{"..\\Deutschland", 1}}, 49)};
    insert(world);
    UseFolder();
    const std::string file = folder + ".._Deutschland.xml";
    {
        // This log ends with the block, so the one made further down holds only the messages of
        // the second run.
        AllLog log;
        EXPECT_TRUE(PhonemXMLExporter().Run());
        EXPECT_TRUE(log.Contains("Writing File:" + file));
    }
    const std::string written = ReadFile(file);
    EXPECT_NE(written.find("<COUNTRY NAME=\"..\\Deutschland\">"), std::string::npos);
    // The folder ends in a slash, so the first parent_path only drops that slash and the second
    // one goes up: /a/x.out/ becomes /a/x.out and then /a.
    const auto outside = std::filesystem::path(folder).parent_path().parent_path() / "Deutschland.xml";
    EXPECT_FALSE(std::filesystem::exists(outside));
    // Does nothing when the check above holds. If it failed, the stray file lies where TearDown
    // does not clear and would spoil later runs.
    std::filesystem::remove(outside);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    AllLog log;
    bool ran = true;
    {
        const FileSizeLimit limit(64); // no more than 64 bytes to a file, as on a full disk
        ran = PhonemXMLExporter().Run();
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.Contains("FAILED TO WRITE XML FILE:" + file));
    EXPECT_EQ(ReadFile(file), written);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(PhonemTest, UnknownSupplierIsReported)
{
    Config(7, false);
    AddCountry(49, "DEU", "DE");
    DbWorld world;
    world.m_countries = {Area(0, {}, {{"Deutschland", 1}}, 49)};
    insert(world);
    UseFolder();
    Asserts a;
    // An unknown supplier raises an assert, but the file is still written, with the SUPPLIER
    // attribute left empty.
    EXPECT_TRUE(PhonemXMLExporter().Run());
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("PhonemXMLExporter\\PhonemXMLExporter", 369));
    EXPECT_NE(ReadFile(folder + "Deutschland.xml").find("<RELEASE SUPPLIER=\"\" MAJOR="), std::string::npos);
}

TEST(PhonemXml, EscapingAndFolder)
{
    // An ampersand is escaped even where it already starts an entity, so escaping a text twice
    // changes it again. It must not be replaced after the other characters, or the &lt; made from
    // < would become &amp;lt;. Bytes above 127 pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"A & B", "A &amp; B"},
        {"O'Neil", "O&apos;Neil"},
        {"<x>", "&lt;x&gt;"},
        {"\"q\"", "&quot;q&quot;"},
        {"&amp;", "&amp;amp;"},
        {"plain \xE4", "plain \xE4"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PhonemXMLExporter::EscapeXml(in), out);
    // This test has no fixture to clean up after it, so it clears the setting first and removes
    // each value it sets.
    SettingsStore::Instance().Remove(kPaths, "PhonemXmlFolder");
    EXPECT_EQ(PhonemXMLExporter::OutputFolder(), "\\\\fileserver\\Phonem\\");
    // The host replaces only the server name in the default share; the rest of the path stays.
    SettingsStore::Instance().SetString(kPaths, "PhonemXmlHost", "speech01");
    EXPECT_EQ(PhonemXMLExporter::OutputFolder(), "\\\\speech01\\Phonem\\");
    SettingsStore::Instance().Remove(kPaths, "PhonemXmlHost");
    SettingsStore::Instance().SetString(kPaths, "PhonemXmlFolder", "/tmp/phonem");
    // A folder given without a separator at its end gets a backslash added, even after forward
    // slashes. The fixture's folder already ends in a slash and is used as it is.
    EXPECT_EQ(PhonemXMLExporter::OutputFolder(), "/tmp/phonem\\");
    SettingsStore::Instance().Remove(kPaths, "PhonemXmlFolder");
}
} // namespace

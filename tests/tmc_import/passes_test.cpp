// The passes over one location table's exchange files, and the TMC driver over the tables the
// routing edges reference.

#include <gtest/gtest.h>

#include "TmcTestSupport.h"
#include "Import/TmcFI/TmcKeyIndex.h"
#include "VyCommon/MercatorGeometry.h"

namespace {

using namespace tmctest;

// Germany: TMC country id 58, RDS country code 13, table 1.
const Row kGerman = {{"CID", "58"}, {"TABCD", "1"}};
// Completes a row with the German CID and TABCD, so the tables below spell out only the columns
// that matter to them. None of the rows passed in brings either column itself, so the insert meets
// no key that is already there. Rows of another table, such as the Swiss ones with CID 51, write
// both columns out and do not go through here.
Row German(Row row)
{
    row.insert(kGerman.begin(), kGerman.end());
    return row;
}

// Fixture for calling the handler's passes one at a time, without the driver's Run. The offset and
// point passes fill in location records that already exist and count the rows that find none, so a
// test first inserts the records it wants to see filled and leaves out those it wants to see
// counted.
class PassesTest : public TmcLineTest {
protected:
    // Inserts a bare location with nothing but its key. The key holds country code 13, while the
    // rows of the files say CID 58: a pass has to translate the one into the other before it can
    // find this record.
    dbReference<DbLocationId> Location(int32_t id)
    {
        DbLocationId l;
        l.m_id = id;
        l.m_countryCode = 13;
        l.m_locationTableNumber = 1;
        return insert(l);
    }
    // The table of the passes: names, a road 400 and its segment 500, five points.
    void WriteTable()
    {
        // Names 55 and 77 are left out on purpose: point 1003 and road 402 refer to them and take
        // the path of a missing name.
        folder.Write("NAMES.DAT", kNamesColumns,
                     {{{"CID", "58"}, {"NID", "1"}, {"NAME", "Nord"}},
                      {{"CID", "58"}, {"NID", "2"}, {"NAME", "Sued"}},
                      {{"CID", "58"}, {"NID", "3"}, {"NAME", "Kreuz"}},
                      {{"CID", "58"}, {"NID", "9"}, {"NAME", "Autobahn"}}});
        // Road 400 is complete. Road 401 has a type code that class L does not know, and road 402
        // has an unknown class as well as the missing name 77. All three must still become
        // records.
        folder.Write("ROADS.DAT", kRoadsColumns,
                     {German({{"LCD", "400"},
                              {"CLASS", "L"},
                              {"TCD", "1"},
                              {"STCD", "7"},
                              {"ROADNUMBER", "A1"},
                              {"RNID", "9"},
                              {"N1ID", "1"},
                              {"N2ID", "2"}}),
                      German({{"LCD", "401"}, {"CLASS", "L"}, {"TCD", "9"}}),
                      German({{"LCD", "402"}, {"CLASS", "Q"}, {"TCD", "1"}, {"N1ID", "77"}})});
        folder.Write("SEGMENTS.DAT", kSegmentsColumns,
                     {German({{"LCD", "500"},
                              {"CLASS", "L"},
                              {"TCD", "2"},
                              {"STCD", "2"},
                              {"ROADNUMBER", "A1"},
                              {"ROA_LCD", "400"}})});
        // Each point covers one case: 1001 names both a segment and a road, 1002 only a road, 1003
        // neither, and 1004 a road 999 that is in no file. 4711 is a plain row for which the test
        // inserts no location. The coordinates come in two notations, whole numbers in
        // hundred-thousandths of a degree (1340000 is 13.4) and decimal degrees (13.5).
        folder.Write("POINTS.DAT", kPointsColumns,
                     {German({{"LCD", "1001"},
                              {"CLASS", "P"},
                              {"TCD", "1"},
                              {"STCD", "7"},
                              {"N1ID", "3"},
                              {"SEG_LCD", "500"},
                              {"ROA_LCD", "400"},
                              {"XCOORD", "1340000"},
                              {"YCOORD", "5210000"}}),
                      German({{"LCD", "1002"},
                              {"CLASS", "A"},
                              {"TCD", "1"},
                              {"N1ID", "1"},
                              {"ROA_LCD", "400"},
                              {"XCOORD", "13.5"},
                              {"YCOORD", "52.2"}}),
                      German({{"LCD", "1003"}, {"CLASS", "P"}, {"TCD", "3"}, {"STCD", "60"}, {"N1ID", "55"}}),
                      German({{"LCD", "1004"}, {"CLASS", "P"}, {"TCD", "8"}, {"ROA_LCD", "999"}}),
                      German({{"LCD", "4711"}, {"CLASS", "P"}, {"TCD", "1"}})});
    }

    TableFolder folder{"passes"};
};

TEST_F(PassesTest, Offsets)
{
    const auto l1000 = Location(1000), l1001 = Location(1001);
    // The last row repeats code 1000 under another country and table. If the pass matched by code
    // alone, it would give the German location 1000 the negative offset 1001, which the checks
    // below would notice.
    folder.Write("POFFSETS.DAT", kOffsetsColumns,
                 {German({{"LCD", "1001"}, {"NEG_OFF_LCD", "1000"}, {"POS_OFF_LCD", "1002"}}),
                  German({{"LCD", "1000"}, {"NEG_OFF_LCD", "0"}, {"POS_OFF_LCD", "1001"}}),
                  German({{"LCD", "9999"}, {"NEG_OFF_LCD", "1000"}, {"POS_OFF_LCD", "1001"}}),
                  {{"CID", "51"}, {"TABCD", "9"}, {"LCD", "1000"}, {"NEG_OFF_LCD", "1001"}, {"POS_OFF_LCD", "0"}}});
    ASSERT_TRUE(handler.AddLocationOffsets(folder.Path()));
    EXPECT_EQ(Load(l1001).m_negOffLocationId, l1000);
    EXPECT_TRUE(Load(l1001).m_posOffLocationId.isNull()); // 1002 has no record
    EXPECT_TRUE(Load(l1000).m_negOffLocationId.isNull()); // 0: no offset, nothing counted
    EXPECT_EQ(Load(l1000).m_posOffLocationId, l1001);
    // 9999 has no record, nor has 1000 of Switzerland's table.
    EXPECT_EQ(handler.m_mainLocationsNotAdded, 2u);
    EXPECT_EQ(handler.m_positiveLocationsNotAdded, 1u);
    // The Swiss row's negative offset 1001 has no record in that table either, yet this counter
    // stays at 0: a row whose main location is missing is counted once, as a main location, and
    // its offsets are not counted.
    EXPECT_EQ(handler.m_negativeLocationsNotAdded, 0u);
}

TEST_F(PassesTest, LinearReferencesAndPoints)
{
    // Point 4711 gets no record here, which is what the last counter of this test relies on.
    const auto l1001 = Location(1001), l1002 = Location(1002), l1003 = Location(1003), l1004 = Location(1004);
    WriteTable();
    Asserts asserts;
    // The linear references have to be in before AddPointData runs, because the points are linked
    // to these records.
    ASSERT_TRUE(handler.InsertLinearReferences(folder.Path()));
    const std::vector<DbLinearReference> lines = LinearReferences();
    ASSERT_EQ(lines.size(), 4u);
    // SEGMENTS.DAT first, then ROADS.DAT.
    EXPECT_EQ(lines[0].m_id, 500);
    // The type is TCD * 100 + STCD, here 2 * 100 + 2.
    EXPECT_EQ(lines[0].m_type, 202);
    EXPECT_EQ(lines[1].m_id, 400);
    // Subtype 7 is not one a road of type 1 knows, so only the base 1 * 100 remains. Point 1001
    // carries the same two codes and gets 107.
    EXPECT_EQ(lines[1].m_type, 100); // TCD 1, STCD 7 in a road
    EXPECT_EQ(lines[1].m_roadName, "A1");
    EXPECT_EQ(lines[1].m_firstName, "Nord");
    EXPECT_EQ(lines[1].m_secondName, "Sued");
    EXPECT_EQ(lines[1].m_additionalRoadName, "Autobahn");
    EXPECT_EQ(lines[1].m_countryCode, 13);
    EXPECT_EQ(lines[1].m_locationTableNumber, 1);
    EXPECT_EQ(lines[2].m_type, 0); // TCD 9: still a record
    EXPECT_TRUE(log.Contains("Unknown Type 9 in class-Type L ('L')"));
    EXPECT_EQ(lines[3].m_type, 0);
    EXPECT_TRUE(log.Contains("Unknown class-Type Q"));
    EXPECT_EQ(lines[3].m_firstName, ""); // name 77 is missing: reported, left empty
    // Read before AddPointData runs, so it covers the linear references alone.
    EXPECT_EQ(asserts.Count(), 1u);
    // The two counts, 1 and 3, add up to the four records above: rows of unknown type or class are
    // counted as inserted too.
    EXPECT_TRUE(log.Contains("Inserted 1 DbLinearReferences from File " + folder.Path() + "SEGMENTS.DAT"));
    EXPECT_TRUE(log.Contains("Inserted 3 DbLinearReferences from File " + folder.Path() + "ROADS.DAT"));

    ASSERT_TRUE(handler.AddPointData(folder.Path()));
    MercatorPosition at;
    // Latitude comes first here, whereas the file gives XCOORD, the longitude, before YCOORD. The
    // values are those of row 1001: 5210000 is 52.1 and 1340000 is 13.4.
    at.SetFromDegrees(52.1, 13.4);
    const DbLocationId p1 = Load(l1001);
    EXPECT_EQ(p1.m_type, 107); // TCD 1, STCD 7 in a point
    EXPECT_EQ(p1.m_locationName, "Kreuz");
    EXPECT_EQ(p1.m_locationCoordinate, DbCoord(at.m_x, at.m_y));
    // Record ids follow the order of insertion, so 1 is segment 500 and 2 is road 400. The row
    // names both.
    EXPECT_EQ(p1.m_linearReference.getOid(), 1u); // the segment before the road
    // Class 'A': no type, but coordinate, name and the road (no segment).
    const DbLocationId p2 = Load(l1002);
    EXPECT_EQ(p2.m_type, 0);
    EXPECT_EQ(p2.m_locationName, "Nord");
    at.SetFromDegrees(52.2, 13.5);
    EXPECT_EQ(p2.m_locationCoordinate, DbCoord(at.m_x, at.m_y));
    EXPECT_EQ(p2.m_linearReference.getOid(), 2u);
    const DbLocationId p3 = Load(l1003);
    EXPECT_EQ(p3.m_type, 300);        // STCD 60 is beyond the 47 subtypes
    EXPECT_EQ(p3.m_locationName, ""); // name 55 is missing
    EXPECT_TRUE(log.Contains("Error: can't find Name Id 55 for location 1003 "));
    EXPECT_TRUE(p3.m_linearReference.isNull());
    EXPECT_TRUE(log.Contains("Warning: LocationId 1003 with CountryCode 13 and LocationTableNumber 1 has no segment_id "
                             "and no road_id !"));
    EXPECT_EQ(Load(l1004).m_type, 0);
    EXPECT_TRUE(log.Contains("Unknown Type 8 in class-Type P ('P')"));
    EXPECT_TRUE(
        log.Contains("Error: can't find DbLinearReference with id 999 CountryCode 13 and LocationTableNumber 1!"));
    // Points 1003 and 1004 also end up without a linear reference, but they have a location record
    // and are only logged, so they do not add to this counter.
    EXPECT_EQ(handler.m_linearReferencesNotAdded, 1u); // 4711 has no record
}

TEST_F(PassesTest, WithoutSegmentsNoRoadIsRead)
{
    const auto l1001 = Location(1001);
    WriteTable();
    std::filesystem::remove(folder.Path() + "SEGMENTS.DAT");
    // ROADS.DAT is still in the folder and readable, but the segments are read first and their
    // failure ends the pass before any road is inserted.
    EXPECT_FALSE(handler.InsertLinearReferences(folder.Path()));
    EXPECT_TRUE(LinearReferences().empty());
    // The point pass does not depend on the success of the one before: it still returns true and
    // leaves the link of each point it cannot resolve null.
    EXPECT_TRUE(handler.AddPointData(folder.Path()));
    EXPECT_TRUE(Load(l1001).m_linearReference.isNull());
    EXPECT_TRUE(
        log.Contains("Error: can't find DbLinearReference with id 500 CountryCode 13 and LocationTableNumber 1!"));
    EXPECT_TRUE(log.Contains("Error: can't open File " + folder.Path() +
                             "SEGMENTS.DAT for inserting the DbLinearReferences !"));
}

// The keys of a pass answer what a query by the key answers: the smallest record id of the key;
// code, country code and table number all count; a code beyond the signed range is compared as
// the stored m_id.
TEST_F(PassesTest, KeyIndexAnswersTheSmallestIdOfAKey)
{
    const auto first = Location(1000);
    Location(1000); // the same key again: never answered
    // As a signed number this code is -2147483647, and that is what m_id stores. The index is
    // asked with the unsigned code and has to arrive at the same record.
    const auto high = Location(int32_t(0x80000001u));
    // These two records share code 1000 with the first one. The first of them differs from it only
    // in the country code, the second differs from the first of them only in the table number, so
    // a lookup that ignored either field would answer a wrong id.
    DbLocationId swiss;
    swiss.m_id = 1000;
    swiss.m_countryCode = 51;
    swiss.m_locationTableNumber = 1;
    const auto swissRef = insert(swiss);
    swiss.m_locationTableNumber = 9;
    const auto otherTable = insert(swiss);
    // The same key in the other record class: each index must answer from its own class only.
    DbLinearReference road;
    road.m_id = 1000;
    road.m_countryCode = 13;
    road.m_locationTableNumber = 1;
    const auto roadRef = insert(road);

    TmcKeyIndex locations = TmcKeyIndex::Read<DbLocationId>();
    const TmcKeyIndex roads = TmcKeyIndex::Read<DbLinearReference>();
    const struct {
        uint32_t code;
        uint8_t country, table;
        oid_t location, road;
    } cases[] = {
        {1000, 13, 1, first.getOid(), roadRef.getOid()},
        {0x80000001u, 13, 1, high.getOid(), 0},
        {1000, 51, 1, swissRef.getOid(), 0},
        {1000, 51, 9, otherTable.getOid(), 0},
        {1000, 13, 9, 0, 0},
        {1001, 13, 1, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locations.Find(c.code, c.country, c.table), c.location) << c.code << " " << int(c.country);
        EXPECT_EQ(roads.Find(c.code, c.country, c.table), c.road) << c.code << " " << int(c.country);
        // What the query by the key answers.
        dbCursor<DbLocationId> query;
        const int n = query.select(dbQuery("m_id =", int32_t(c.code), " and m_countryCode =", c.country,
                                           " and m_locationTableNumber =", c.table));
        // Without a match the cursor has no current record to ask, so 0 stands for "none", just as
        // Find answers it. For the doubled key 1000 the query stops at the first record, which is
        // the one the index has to give.
        EXPECT_EQ(n > 0 ? query.currentId() : 0, c.location) << c.code;
    }
    // Five locations were inserted, but two share a key, so four keys remain. The lookups of
    // absent keys in the loop have not added entries.
    EXPECT_EQ(locations.Size(), 4u);
    // A record entered later keeps out of a known key and answers a new one.
    locations.Add(99, 1000, 13, 1);
    locations.Add(98, 1001, 13, 1);
    EXPECT_EQ(locations.Find(1000, 13, 1), first.getOid());
    EXPECT_EQ(locations.Find(1001, 13, 1), 98u);
}

TEST_F(PassesTest, TypeCodes)
{
    // A known type gives TCD * 100, plus STCD if the subtype is known for that kind of record. So
    // 6.1 is 601 while 6.3 falls back to 600, and 3.47 is 347 for a point but 300 for a linear
    // reference. Types 4, 5 and 6 exist only for linear references.
    const struct {
        int tcd, stcd, linear, point; // -1: unknown
    } cases[] = {
        {1, 3, 103, 103}, {1, 7, 100, 107},  {1, 15, 100, 115}, {1, 16, 100, 100}, {2, 2, 202, 202},
        {2, 5, 200, 200}, {3, 47, 300, 347}, {3, 48, 300, 300}, {4, 1, 400, -1},   {5, 0, 500, -1},
        {6, 1, 601, -1},  {6, 3, 600, -1},   {7, 0, -1, -1},    {0, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tcd) + "." + std::to_string(c.stcd));
        // Both calls share this flag, so each must write it, also when the type is unknown. For
        // 4.1 the first call leaves it true, and the second has to set it back to false for the
        // expected -1.
        bool known = false;
        const uint16_t linear = TMCHandlerFI::LinearReferenceType(uint8_t(c.tcd), uint8_t(c.stcd), known);
        EXPECT_EQ(known ? int(linear) : -1, c.linear);
        const int32_t point = TMCHandlerFI::PointLocationType(uint8_t(c.tcd), uint8_t(c.stcd), known);
        EXPECT_EQ(known ? point : -1, c.point);
    }
}

TEST_F(PassesTest, StartFlags)
{
    EXPECT_TRUE(handler.SetStartTmcExportFlag(13, 1));
    EXPECT_TRUE(handler.SetStartTmcExportFlag(15, 30));
    // A refused pair must leave no mark behind, which the list below confirms.
    EXPECT_FALSE(handler.SetStartTmcExportFlag(13, 2));
    EXPECT_EQ(StartFlags(), (std::vector<std::string>{"13/1", "15/30"})); // in country table order
}

// --- the driver ---

class DriverTest : public TmcLineTest {
protected:
    // A catalogue entry of this run (supplier 1, release 0.0) for the folder.
    void Catalogue(uint8_t cc, uint8_t tn, const std::string& folderPath)
    {
        // Supplier 1 and release 0.0 are the values the driver looks a table up with, as its
        // "can't find path" message shows. An entry under other values would not be found.
        CountryCodeElement key(cc, tn, 1, 0, 0);
        key.m_locationTableVersion = MrString("1.0");
        config.AddLocationTable(key, MrString(folderPath.c_str()));
    }
};

TEST_F(DriverTest, NoEdgeWithTmcInformation)
{
    OpenGdf(b, {1});
    // An edge without a line feature carries no TMC code, so the driver meets no table. That is a
    // successful run, not an error.
    Edge(Node(0, 1000), Node(1000, 1000));
    ASSERT_TRUE(handler.Run());
    EXPECT_TRUE(Locations().empty());
    EXPECT_EQ(handler.GetLocationTables().GetSize(), 0);
    EXPECT_TRUE(log.StartingWith("Read Version").empty());
    EXPECT_TRUE(log.Contains("Inserted 0 DBRoutingEdges"));
    EXPECT_TRUE(log.Contains("TMC finished"));
}

TEST_F(DriverTest, TablesInTheOrderMetEachWithItsOwnCounters)
{
    // A code starts with a sign, the country code as one hexadecimal digit and the table number in
    // two decimal digits; then come the direction sign and the location. "+D01+01001" is thus
    // location 1001 of table 13/1, and "+F32+00003" location 3 of table 15/32.
    const int64_t swiss = Line({{"+409+00001", ""}}), german = Line({{"+D01+01001", ""}});
    const int64_t french = Line({{"+F32+00003", ""}}), unconfigured = Line({{"+D07+00004", ""}});
    const int64_t missingFolder = Line({{"+A01+00005", ""}});
    OpenGdf(b, {1});
    // The order of these edges decides the order in which the tables are handled. It is
    // deliberately unsorted, and table 13/7 comes after 15/32, so that the list checked below
    // cannot come from sorting.
    TmcEdge({{swiss, true}}, "CHE");
    TmcEdge({{german, true}});
    TmcEdge({{french, true}}, "FRA");
    TmcEdge({{unconfigured, true}});
    TmcEdge({{missingFolder, true}}, "AUT");
    // The French folder exists but is given no files in this test. Its table still counts as
    // imported and is marked at the end.
    TableFolder swissTable("swiss"), germanTable("german"), frenchTable("french");
    Catalogue(4, 9, swissTable.Path());
    Catalogue(13, 1, germanTable.Path());
    Catalogue(15, 32, frenchTable.Path());
    // This folder is never created, in contrast to table 13/7, which has no catalogue entry at
    // all. The two cases are reported with different messages.
    Catalogue(10, 1, swissTable.Path() + "nothing-here/");
    // Two rows of missing locations in Switzerland's table, one in Germany's.
    swissTable.Write("POFFSETS.DAT", kOffsetsColumns,
                     {{{"CID", "51"}, {"TABCD", "9"}, {"LCD", "7"}},
                      {{"CID", "51"}, {"TABCD", "9"}, {"LCD", "8"}},
                      {{"CID", "51"}, {"TABCD", "9"}, {"LCD", "1"}, {"POS_OFF_LCD", "2"}}});
    // A row of too few fields in each of two tables: passed over, counted for the run.
    germanTable.Write("POFFSETS.DAT",
                      Table(kOffsetsColumns, {German({{"LCD", "9"}}), German({{"LCD", "1001"}})}) + "58;1\n");
    germanTable.Write("LOCATIONDATASETS.DAT", kDataSetsColumns, {German({{"VERSION", "5.01"}})});
    swissTable.Write("LOCATIONDATASETS.DAT", Table(kDataSetsColumns, {}) + "51;9;c\n");

    ASSERT_TRUE(handler.Run());
    EXPECT_TRUE(log.Contains("TMC location tables: rows refused (too few fields) 2 (the first: line 2 of " +
                             swissTable.Path() + "LOCATIONDATASETS.DAT)"));
    // One location for each edge's code, including those of the tables that have no folder or no
    // catalogue entry: the records come from the edges, and the files only add to them.
    EXPECT_EQ(Locations().size(), 5u);
    std::vector<std::string> tables;
    for (int i = 0; i < handler.GetLocationTables().GetSize(); ++i)
        tables.push_back(std::to_string(handler.GetLocationTables()[i].m_countryCode) + "/" +
                         std::to_string(handler.GetLocationTables()[i].m_locationTableNumber));
    EXPECT_EQ(tables, (std::vector<std::string>{"4/9", "13/1", "15/32", "13/7", "10/1"}));
    // The counters of each table count its own rows.
    std::vector<std::string> counters;
    for (const std::string& line : log.StartingWith("Warning: "))
        if (line.find("LocationIds couldn't be added") != std::string::npos)
            counters.push_back(line);
    // Counters that are 0 are not logged. Switzerland misses the main locations 7 and 8 and the
    // positive offset 2, Germany only the main location 9. Without a reset between the tables,
    // Germany would report 3 main locations and the positive one again.
    EXPECT_EQ(counters, (std::vector<std::string>{"Warning: 2 main LocationIds couldn't be added",
                                                  "Warning: 1 positive LocationIds couldn't be added",
                                                  "Warning: 1 main LocationIds couldn't be added"}));
    // The version is the one in LOCATIONDATASETS.DAT, not the "1.0" of the catalogue entry.
    EXPECT_TRUE(log.Contains("Info: CountryCode 13, LocationTableNumber 1 with Version 5.01"));
    EXPECT_EQ(log.Count("Error: can't find path for CountryCode 13 with LocationTableNumber 7 (Supplier: 1; "
                        "MajorNumber: 0; MinorNumber: 0) "),
              1);
    EXPECT_EQ(log.Count("Error: the folder " + swissTable.Path() +
                        "nothing-here/ of CountryCode 10 with LocationTableNumber 1 does not exist; the table is not "
                        "imported"),
              1);
    // Country code 15 also marks table 30; the unconfigured table and the one without a folder
    // stay unmarked.
    EXPECT_EQ(StartFlags(), (std::vector<std::string>{"13/1", "15/30", "15/32", "4/9"}));
}

TEST_F(DriverTest, WithoutConfiguration)
{
    const int64_t german = Line({{"+D01+01001", ""}});
    OpenGdf(b, {1});
    TmcEdge({{german, true}});
    handler.SetClusterDbConfig(nullptr);
    Asserts asserts;
    // The run stops before any location is inserted, although an edge with a valid code is there,
    // but it still logs its closing line. That line alone therefore does not tell success from
    // failure; the return value does.
    EXPECT_FALSE(handler.Run());
    EXPECT_GT(asserts.Count(), 0u);
    EXPECT_TRUE(log.Contains("Error: no clusterDbConfig found"));
    EXPECT_TRUE(log.Contains("TMC finished"));
    EXPECT_TRUE(Locations().empty());
}

} // namespace

// The whole geocoding import on the address town of the GDF builder: the TeleAtlas routing import,
// then the geocoding driver with the test flavour, on a permanent store of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Export/ExportGeocoding/AdministrativeExporter.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "GeocodingDump.h"
#include "GeocodingTestDb.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "TestGeocodingFlavour.h"
#include "VyCommon/WorkerPool.h"
#include "tests/gdf_builder/TeleAtlasAddressTown.h"
#include "tests/geocoding_import/StreetSetDecoder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"

namespace {

// The test flavour that loads road elements and routing edges whole (the driver's default).
class EveryFieldGeocodingHandler : public TestGeocodingHandler {
public:
    using TestGeocodingHandler::TestGeocodingHandler;
    const dbFieldSet<DbLineFeature>* GetRoadElementFields() const override { return nullptr; }
    const dbFieldSet<DbRoutingEdge>* GetRoutingEdgeFields() const override { return nullptr; }
};

// Holds what has to outlive a single import: the directory of the permanent store, the
// house-number setup and the roads of the town. A test may call TearDown, SetUp and Import again
// on the same object to run a second import against the same store.
class AddressTownTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        SetAssertionAbort(false);
        RegionalSettingsManagerFI::ForgetSupplier();
        // Only the first SetUp of a test makes the directory; a later one keeps it, and with it
        // the permanent ids already given out. mkdtemp writes the final name into its argument,
        // hence the local array instead of a string literal.
        if (dir.empty()) {
            char templ[] = "/tmp/qvf-geo-town-XXXXXX";
            ASSERT_NE(mkdtemp(templ), nullptr);
            dir = templ;
            std::ofstream(dir + "/BorderDB_Test.cfg") << "1\n0:sqlite:borderdb.sqlite\n";
        }
    }
    // The directory goes in the destructor and not in TearDown, because a test may call TearDown
    // between two imports that share the store. The error_code form keeps a failed removal from
    // throwing out of a destructor.
    ~AddressTownTest() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The routing import, then the geocoding import (supplier as given for the geocoding; with
    // everyField the driver loads whole records).
    void Import(int32_t supplier = 1, bool everyField = false)
    {
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TeleAtlasAddressTown town(b);
        OpenGdf(b, {1});
        WriteClusterConfig(5);
        // The path is the same for each import of one test, so a second import opens the store
        // that the first one filled.
        std::unique_ptr<PSTControl> store = OpenTestStore(dir + "/BorderDB_Test.cfg", ranges);
        ClusterDbConfig settings;
        settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
        HandlerFactoryFDTA factory;
        // A failed ASSERT leaves only Import, not the test that called it, so the test body goes
        // on and its own checks fail as well.
        ASSERT_TRUE(RunTeleAtlasRouting(factory, store.get(), &ranges, &settings));

        // The routing import above has already run with the TeleAtlas supplier of the
        // configuration record. The supplier is changed only now, and the manager is told to
        // forget the one it knows so that geocoding works with the new value.
        dbCursor<DbClusterConfig> c(dbCursorForUpdate);
        c.select();
        c->m_supplier = supplier;
        c.update();
        RegionalSettingsManagerFI::ForgetSupplier();

        // The setup survives a second Import, while the keys are object ids of the database just
        // built, so entries of an earlier run must go.
        setup.ranges.clear();
        // These appear in the expected dump as "houses [L1-9 R2-10]" on the edge from (0,1000) to
        // (1000,1000). The second flag marks mixed numbering: the range on E to G is dumped as
        // "Lm1-20".
        setup.ranges[town.RoadBetween("A", "B").line.getOid()] = {DbHouseNumberRange(true, false, 1, 9),
                                                                  DbHouseNumberRange(false, false, 2, 10)};
        setup.ranges[town.RoadBetween("E", "G").line.getOid()] = {DbHouseNumberRange(true, true, 1, 20)};
        FeatureProxyFactoryFDTA proxies;
        std::unique_ptr<TestGeocodingHandler> geocoding = everyField
                                                              ? std::make_unique<EveryFieldGeocodingHandler>(setup)
                                                              : std::make_unique<TestGeocodingHandler>(setup);
        // The agent belongs to the store, so the store stays open until Run has returned and is
        // closed only after that.
        geocoding->SetCountryAgent(store->GetCountryAgent());
        geocoding->SetFeatureProxyFactory(&proxies);
        geocoding->SetClusterDbConfig(&settings);
        ASSERT_TRUE(geocoding->Run());
        store->Close();
        // The town is local to this function; the copy lets a test compare its results with the
        // drawn roads afterwards.
        roads = town.Roads();
    }

    // Street (name@zip) -> permanent street-name id; administrative hierarchy -> cluster id.
    static std::map<std::string, int32_t> StreetIds()
    {
        // The postal code is part of the key because a name can occur in several units:
        // Hauptstrasse is in both 80331 and 85354 and would otherwise leave one entry.
        std::map<std::string, int32_t> out;
        dbCursor<DbStreet> c;
        if (c.select() > 0)
            do
                out[c->m_name + "@" + Load(c->m_smallestUnit).m_zip] = c->m_major_id;
            while (c.next());
        return out;
    }
    static std::map<std::string, int32_t> ClusterIds()
    {
        // A cluster adds one entry for each member, so the map leads from the area's hierarchy to
        // its id. The hierarchy makes the better key, since countries share ids: 1000 is used by
        // both 040;7;70501 and 276;09;9162000.
        std::map<std::string, int32_t> out;
        dbCursor<DbAdministrativeCluster> c;
        if (c.select() > 0)
            do
                for (const auto& m : c->m_administratives)
                    out[Load(m).m_officialCodeHierarchy] = c->m_clusterId;
            while (c.next());
        return out;
    }

    // Id ranges for the permanent store and the routing import; they have nothing to do with the
    // house-number ranges in setup.ranges.
    TestRanges ranges;
    // The handlers keep a reference to this object, so it has to outlive them.
    TestGeocodingSetup setup;
    std::string dir;
    // Filled at the very end of Import, and therefore still empty when an assertion stopped the
    // import earlier.
    std::vector<TeleAtlasAddressTown::Road> roads;
};

// Written from the drawing of TeleAtlasAddressTown.h: the network is on routing layer 4 (its
// roads' class), in cluster 100 of zone 1 for Germany and 101 for Austria; the order-8 areas of a
// country get the permanent numbers 1000, 1001 in the order their roads are met, the states the
// running number 0.
const char* const kTown =
    "worlds 1\n"
    "country [\"Oesterreich\"/1/43] hierarchy 040 cluster -\n"
    "  area [\"Tirol\"/1/43] hierarchy 040;7 cluster 0\n"
    "    order8 [\"Kufstein\"/1/43] hierarchy 040;7;70501 cluster 1000 zone 1 rect (3000,1000)-(4000,2000) centre -\n"
    "      unit 6330 rect (3000,1000)-(4000,2000) clusters [4/101]\n"
    "        street \"Grenzstrasse\" edges [L4(3000,1000)-(4000,1000)]\n"
    "        street \"Innstrasse\" edges [L4(3000,1000)-(4000,1000)]\n"
    "        street \"Kaiserweg\" edges [L4(4000,1000)-(4000,2000)]\n"
    "country [\"Deutschland\"/1/49] hierarchy 276 cluster -\n"
    "  area [\"Bayern\"/1/49] hierarchy 276;09 cluster 0\n"
    "    order8 [\"Muenchen\"/1/49] hierarchy 276;09;9162000 cluster 1000 zone 1 rect (0,1000)-(2000,2000) centre -\n"
    "      unit 80331 rect (0,1000)-(2000,2000) clusters [4/100]\n"
    "        street \"Hauptstrasse\" edges [L4(0,1000)-(1000,1000) L4(1000,1000)-(2000,1000)]\n"
    "        street \"Kirchgasse\" edges [L4(2000,1000)-(2000,2000)]\n"
    "      unit 80333 rect (1000,1000)-(2000,2000) clusters [4/100]\n"
    "        street \"Seitenweg\" edges [L4(1000,1000)-(2000,2000)]\n"
    "    order8 [\"Freising\"/1/49] hierarchy 276;09;9178124 cluster 1001 zone 1 rect (2000,1000)-(3000,2000) centre "
    "-\n"
    "      unit 85354 rect (2000,1000)-(3000,2000) clusters [4/100]\n"
    "        street \"Hauptstrasse\" edges [L4(2000,1000)-(3000,1000)]\n"
    "edge L4(0,1000)-(1000,1000) official [\"Hauptstrasse\"/1/49] alternate [] info [] route [] exit - "
    "streets [Hauptstrasse@80331] units [] houses [L1-9 R2-10]\n"
    "edge L4(1000,1000)-(2000,1000) official [\"Hauptstrasse\"/1/49] alternate [] info [] route [] exit - "
    "streets [Hauptstrasse@80331] units [] houses []\n"
    "edge L4(1000,1000)-(2000,2000) official [\"Seitenweg\"/1/49] alternate [] info [] route [] exit - "
    "streets [Seitenweg@80333] units [] houses []\n"
    "edge L4(2000,1000)-(2000,2000) official [\"Kirchgasse\"/1/49] alternate [] info [] route [] exit - "
    "streets [Kirchgasse@80331] units [] houses []\n"
    "edge L4(2000,1000)-(3000,1000) official [\"Hauptstrasse\"/1/49] alternate [] info [] route [] exit - "
    "streets [Hauptstrasse@85354] units [] houses []\n"
    "edge L4(3000,1000)-(3000,2000) official [] alternate [] info [] route [] exit - streets [] units [85354] "
    "houses []\n"
    "edge L4(3000,1000)-(4000,1000) official [\"Grenzstrasse\"/1/43] alternate [\"Innstrasse\"/1/43] info [] "
    "route [] exit - streets [Grenzstrasse@6330 Innstrasse@6330] units [] houses [Lm1-20]\n"
    "edge L4(4000,1000)-(4000,2000) official [\"Kaiserweg\"/1/43] alternate [] info [] route [] exit - "
    "streets [Kaiserweg@6330] units [] houses []\n"
    "edge L4(4000,2000)-(5000,2000) official [\"Innfaehre\"/1/43] alternate [] info [] route [] exit - "
    "streets [] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [040;7]\n"
    "admincluster 0 order8 0 alternative 0 members [276;09]\n"
    "admincluster 1000 order8 1 alternative 0 members [040;7;70501]\n"
    "admincluster 1000 order8 1 alternative 0 members [276;09;9162000]\n"
    "admincluster 1001 order8 1 alternative 0 members [276;09;9178124]\n";

// Compares the complete dump, so an extra, missing or changed area, unit, street, edge or cluster
// fails here. A deliberate change to the town or to the dump format needs the same change in
// kTown.
TEST_F(AddressTownTest, HierarchyAsTheFixtureDrawsIt)
{
    Import();
    std::ostringstream out;
    DumpGeocodingTables(out);
    EXPECT_EQ(out.str(), kTown);

    // One string per text, language and country.
    std::set<std::tuple<std::string, int, int>> strings;
    // Rows are counted next to the set of their keys. A text stored twice would raise n but not
    // the size of the set, so equal numbers mean no duplicates, even for Hauptstrasse, which two
    // streets and several edges use.
    int n = 0;
    dbCursor<DbString> c;
    if (c.select() > 0)
        do {
            strings.emplace(c->m_text, c->m_languageCode, c->m_countryCode);
            ++n;
        } while (c.next());
    EXPECT_EQ(size_t(n), strings.size());
    EXPECT_EQ(strings.count({"Hauptstrasse", 1, 49}), 1u);
}

TEST_F(AddressTownTest, WalksFromTheEntryEdgesReachEachStreetsRoadElements)
{
    Import();
    dbCursor<DbStreet> c;
    // Three streets in 6330 (Grenzstrasse, Innstrasse, Kaiserweg), two in 80331 (Hauptstrasse,
    // Kirchgasse), one in 80333 (Seitenweg) and one in 85354 (the other Hauptstrasse).
    ASSERT_EQ(c.select(), 7);
    do {
        const DbStreet street = *c.get();
        const std::string zip = Load(street.m_smallestUnit).m_zip;
        SCOPED_TRACE(street.m_name + "@" + zip);
        // The analyser must run first: its result goes to the checker, which tests it against the
        // same street. An empty result stops the test before the checker is built.
        StreetExporter::StreetAnalyser analyser(street, c.currentRef());
        analyser.Run();
        ASSERT_GE(analyser.GetResult().GetSize(), 1);
        StreetExporter::StreetChecker checker(street, c.currentRef(), analyser.GetResult());
        EXPECT_TRUE(checker.Check());
        // The road elements the walks reach: those of the street's edges; the fixture's roads of
        // that name (or alternate name) and postal code.
        std::set<oid_t> reached, drawn;
        // The path goes from street to routing edges, to guidance edges, to road elements. Only
        // the low 32 bits of the combined id are the object id of the line feature, so the upper
        // part is masked off before comparing.
        for (const auto& e : street.m_edges)
            for (const auto& g : Load(e).m_guidanceEdges)
                for (const DbLineFeatureRef& lf : Load(g).m_lineFeatureList)
                    reached.insert(oid_t(lf.m_combinedID & 0xFFFFFFFF));
        // A drawn road is matched by its one name. Innstrasse is the alternate name of the road
        // from E to G, whose name is Grenzstrasse, so that road is admitted by its end points; the
        // postal code keeps the two Hauptstrassen apart.
        for (const TeleAtlasAddressTown::Road& r : roads)
            if ((r.name == street.m_name || (r.from == "E" && r.to == "G" && street.m_name == "Innstrasse")) &&
                r.zip == zip)
                drawn.insert(r.line.getOid());
        EXPECT_EQ(reached, drawn);
    } while (c.next());
}

// The fields the flavour names for its loads lose nothing: whole records give the same hierarchy.
TEST_F(AddressTownTest, WholeRecordsGiveTheSameHierarchy)
{
    Import(1, true);
    std::ostringstream out;
    DumpGeocodingTables(out);
    EXPECT_EQ(out.str(), kTown);
}

// Runs the import twice on one store, with new ids taken in between. Those extra ids matter: the
// second run has to find its old texts again instead of merely counting from the same start.
TEST_F(AddressTownTest, ASecondRunOnTheSameStoreGivesTheSameIds)
{
    // Supplier 0: the order-8 clusters take their ids from the store as well.
    Import(0);
    const std::map<std::string, int32_t> streets = StreetIds(), clusters = ClusterIds();
    EXPECT_EQ(streets.size(), 7u);
    EXPECT_EQ(clusters.at("276;09;9162000"), 1000);
    {
        // The store keeps what the first run took: the next new texts get the next numbers.
        std::unique_ptr<PSTControl> store = OpenTestStore(dir + "/BorderDB_Test.cfg", ranges);
        // Germany's two order-8 areas took 1000 and 1001, so an unknown text gets 1002. The three
        // German street names took 0 to 2, which makes "Neuweg" number 3.
        EXPECT_EQ(store->GetCountryAgent()->GetAdministrativeClusterId(49, "276;99"), 1002u);
        EXPECT_EQ(store->GetCountryAgent()->GetStreetNameId(49, "Neuweg"), 3u);
        // Closed here because the next Import opens the same store again.
        store->Close();
    }
    // Resets the test databases by hand in the middle of the test. The directory stays, as SetUp
    // makes one only when none is set.
    TearDown();
    SetUp();
    Import(0);
    EXPECT_EQ(StreetIds(), streets);
    EXPECT_EQ(ClusterIds(), clusters);
    // Each country numbers its street names; Hauptstrasse is one name in Germany.
    EXPECT_EQ(streets.at("Hauptstrasse@80331"), streets.at("Hauptstrasse@85354"));
    // Compared as sets because only the numbers used are fixed, not which street gets which. The
    // Austrian names below take 0 to 2 as well, which shows that each country counts by itself.
    EXPECT_EQ((std::set<int32_t>{streets.at("Hauptstrasse@80331"), streets.at("Kirchgasse@80331"),
                                 streets.at("Seitenweg@80333")}),
              (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ((std::set<int32_t>{streets.at("Grenzstrasse@6330"), streets.at("Innstrasse@6330"),
                                 streets.at("Kaiserweg@6330")}),
              (std::set<int32_t>{0, 1, 2}));
}
// Every smallest unit's street set, written and checked by the street export, reads back through
// OnBStreetSet and the tests' decoder alike: each street's entry edges are edges of the unit's
// streets of its name, and the index items list every street under the words of its name.
TEST_F(AddressTownTest, EveryStreetSetReadsBackThroughBothReaders)
{
    Import();
    dbCursor<DbSmallestUnit> units;
    ASSERT_GT(units.select(), 0);
    int sets = 0;
    do {
        const DbSmallestUnit unit = *units.get();
        SCOPED_TRACE(unit.m_zip);
        // Packed edge ids of the unit's streets, by street name.
        std::map<std::string, std::set<uint32_t>> edgesOf;
        // Gathers the expected edges straight from the database records, independently of the
        // exporter, so that the sets read back below have something to be measured against.
        for (const auto& s : unit.m_streets) {
            const DbStreet street = Load(s);
            for (const auto& e : street.m_edges) {
                uint8_t layer = 0;
                uint32_t number = 0, index = 0;
                DbRoutingEdge::GetClusterPosition(e, layer, number, index);
                // The layout of a packed edge id: layer above 21 bits of cluster number, then 8
                // bits of edge index. Layer 4, cluster 100, index 5 gives (4 * 2097152 + 100) *
                // 256 + 5 = 2147509253. The upper 24 bits are the three-byte key that
                // DecodeStreetSet reads.
                edgesOf[street.m_name].insert(((uint32_t(layer) << 21 | number) << 8) | index);
            }
        }
        NameIndexItems<StreetIndexItem> items;
        NameIndexItems<LocalStreetIndexItem> local;
        // The 3 is an arbitrary unit index; the index entries have to carry it back unchanged,
        // which is checked below. The item lists are new for each unit, so the entries counted
        // later belong to this unit alone.
        StreetExporter exporter(items, local, 49, 3, uint32_t(units.currentRef().getOid()));
        std::vector<uint8_t> set;
        std::string reason;
        // Writing also fills the index items, and the verification reads the bytes just written,
        // so the order of the two calls is fixed.
        ASSERT_TRUE(exporter.WriteStreetSet(unit, set, reason)) << reason;
        ASSERT_TRUE(exporter.VerifyStreetSet(unit, set, reason)) << reason;
        std::vector<DecodedStreet> decoded;
        ASSERT_TRUE(DecodeStreetSet(set, decoded));
        EXPECT_EQ(decoded.size(), unit.m_streets.size()); // each street of the town is one piece
        const OnBStreetSet reader(set.data(), uint32_t(set.size()));
        // A street is listed once under each word of its name, so its index can turn up several
        // times. The set folds these, and its size is then the number of streets the index
        // reaches.
        std::set<uint32_t> indexed;
        for (const StreetIndexItem& item : items.Items())
            for (const auto& e : item.GetEntries()) {
                indexed.insert(e.m_streetIndex);
                EXPECT_EQ(e.m_unitIndex, 3u);
            }
        EXPECT_EQ(indexed.size(), decoded.size());
        for (size_t i = 0; i < decoded.size(); ++i) {
            OnBStreetData read;
            ASSERT_TRUE(reader.GetStreet(uint32_t(i), read));
            // The order counts too: both readers have to give the entry edges in the same
            // sequence.
            EXPECT_EQ(read.m_edges, decoded[i].edges);
            // Needed for the check that follows: with no edges at all, the test for "all edges
            // belong to this name" would hold for each name.
            ASSERT_FALSE(read.m_edges.empty());
            bool inOneStreet = false;
            // All entry edges of a street have to belong to one and the same name; edges spread
            // over two names do not pass. Several names may fit, as Grenzstrasse and Innstrasse
            // share the edge from (3000,1000) to (4000,1000).
            for (const auto& [name, edges] : edgesOf) {
                bool all = true;
                for (uint32_t e : read.m_edges)
                    all = all && edges.count(e) != 0;
                inOneStreet = inOneStreet || all;
            }
            EXPECT_TRUE(inOneStreet) << "street " << i;
        }
        ++sets;
    } while (units.next());
    // The units 6330, 80331, 80333 and 85354. The count makes sure that the loop met each of them.
    EXPECT_EQ(sets, 4);
}


// The municipality writer analyses each unit's streets once: the local street-index items it keeps
// for the cluster's check are those a fresh analysis of the unit's streets collects, and the
// street set in each unit record is the one the unit-based street writer gives.
TEST_F(AddressTownTest, UnitItemsKeptByTheWriterAreThoseOfAFreshAnalysis)
{
    Import();
    using Entries = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;
    // Brings the items into a comparable form: street index, major id and minor id by name. The
    // map removes the order of the items, but the order of the entries under one name stays and is
    // compared.
    auto listed = [](const NameIndexItems<LocalStreetIndexItem>& items) {
        std::map<std::string, Entries> out;
        for (const LocalStreetIndexItem& item : items.Items())
            for (const auto& e : item.GetEntries())
                out[item.GetName()].emplace_back(e.m_streetIndex, e.m_majorId, e.m_minorId);
        return out;
    };
    // The same country number goes to the fresh exporters below, so both sides work from equal
    // input, for the Austrian area too.
    GeoCountryContext context;
    context.m_countryId = 49;
    dbCursor<DbAdministrative> areas;
    ASSERT_GT(areas.select(), 0);
    size_t units = 0, withItems = 0;
    do {
        // In a do-while loop, continue goes to the condition, so the cursor still moves on to the
        // next area.
        if (!areas->IsOrder8())
            continue;
        GeoExportFlags flags;
        Order8Exporter order8(areas.currentRef(), flags, context);
        std::vector<uint8_t> record, head, data;
        std::vector<SmallestUnitExporter::SmallestUnitResultData> results;
        NameIndexItems<StreetIndexItem> items;
        std::string reason;
        ASSERT_TRUE(order8.Export(record, head, data, results, items, false, reason)) << reason;
        // The results run parallel to the exporter's unit list: results[k] belongs to
        // Units().GetAt(k). The loop below relies on this to pair each record with its unit.
        ASSERT_EQ(results.size(), size_t(order8.Units().GetSize()));
        for (size_t k = 0; k < results.size(); ++k) {
            const dbReference<DbSmallestUnit> ref = order8.Units().GetAt(int(k));
            const DbSmallestUnit unit = Load(ref);
            SCOPED_TRACE(unit.m_zip);
            VyArray<dbReference<DbStreet>> streets;
            for (const auto& s : unit.m_streets)
                streets.Add(s);
            NameIndexItems<StreetIndexItem> freshItems;
            NameIndexItems<LocalStreetIndexItem> fresh;
            // The position k serves as unit index and the object id as unit, so that the fresh
            // analysis starts from the unit's own identity and place in the municipality.
            StreetExporter again(freshItems, fresh, 49, uint32_t(k), uint32_t(ref.getOid()));
            ASSERT_TRUE(again.CollectIndexItems(streets, reason)) << reason;
            EXPECT_EQ(listed(results[k].m_local), listed(fresh));
            // Two empty lists would compare equal as well. Counting the units that have items lets
            // the end of the test show that the comparison had content.
            withItems += fresh.Size() != 0 ? 1 : 0;

            NameIndexItems<StreetIndexItem> setItems;
            NameIndexItems<LocalStreetIndexItem> setLocal;
            // A second exporter with item lists of its own writes the street set, so nothing
            // collected by the analysis above mixes into it.
            StreetExporter writer(setItems, setLocal, 49, uint32_t(k), uint32_t(ref.getOid()));
            std::vector<uint8_t> set;
            ASSERT_TRUE(writer.WriteStreetSet(unit, set, reason)) << reason;
            const std::vector<uint8_t>& stored = results[k].m_record;
            // The street set is the last part of a unit record and runs from this position to its
            // end. The position is checked against the size first, as an iterator past the end
            // must not be formed.
            const uint32_t at = OnBSmallestUnit::GetStreetSetPos(stored.data(), uint32_t(stored.size()));
            ASSERT_LE(at, stored.size());
            EXPECT_EQ(std::vector<uint8_t>(stored.begin() + at, stored.end()), set);
            ++units;
        }
    } while (areas.next());
    EXPECT_EQ(units, 4u);
    EXPECT_EQ(withItems, 4u);
}


// Writers that share one network read whole (in id ranges, as the export reads it on its
// workers, put together on this thread or on workers) write the unit records and index items of
// writers that read record by record.
TEST_F(AddressTownTest, UnitsWrittenFromTheWholeNetworkAsFromTheirOwnReads)
{
    // The same network is read into two caches that differ only in how their parts are put
    // together, and a third writer uses none. All three have to give identical bytes and index
    // entries.
    Import();
    // Three ranges of each large table, read from the last part to the first.
    StreetExporter::NetworkCache whole, together;
    for (StreetExporter::NetworkCache* cache : {&whole, &together}) {
        cache->PrepareParts(3);
        ASSERT_GT(cache->PartCount(), 5u);
        // Counts down without going below zero in an unsigned type: the comparison sees the old
        // value, the body the reduced one, so six parts are visited as 5 to 0. Reading backwards
        // shows that the result does not depend on the order of the parts.
        for (uint32_t part = cache->PartCount(); part-- > 0;)
            ASSERT_TRUE(cache->ReadPart(part));
    }
    // Joining comes after the last part is read and before a writer uses the cache. One cache is
    // joined on this thread, the other by the three workers of the pool.
    whole.FinishParts();
    WorkerPool pool(3);
    together.FinishParts(&pool);
    using Written = std::vector<std::pair<std::string, std::vector<uint32_t>>>;
    // Exports one municipality and appends its three blocks, then the record of each unit, to one
    // flat list, so a single comparison covers them all. A failed ASSERT in here leaves only the
    // lambda, and the caller goes on to compare.
    auto write = [](const dbReference<DbAdministrative>& area, StreetExporter::NetworkCache* network,
                    std::vector<std::vector<uint8_t>>& records, Written& streets) {
        GeoCountryContext context;
        context.m_countryId = 49;
        // A null network makes the writers read record by record; that output is the yardstick for
        // both caches.
        context.m_network = network;
        GeoExportFlags flags;
        Order8Exporter order8(area, flags, context);
        std::vector<uint8_t> record, head, data;
        std::vector<SmallestUnitExporter::SmallestUnitResultData> results;
        NameIndexItems<StreetIndexItem> items;
        std::string reason;
        ASSERT_TRUE(order8.Export(record, head, data, results, items, true, reason)) << reason;
        records.push_back(record);
        records.push_back(head);
        records.push_back(data);
        for (const auto& r : results)
            records.push_back(r.m_record);
        for (const StreetIndexItem& item : items.Items()) {
            std::vector<uint32_t> entries;
            // Five numbers per entry are appended without separators. The fixed group size keeps
            // the lists comparable, and a difference in any of the fields shows.
            for (const auto& e : item.GetEntries())
                entries.insert(entries.end(), {e.m_unitIndex, e.m_streetIndex, e.m_unit, e.m_majorId, e.m_minorId});
            streets.emplace_back(item.GetName(), entries);
        }
    };
    dbCursor<DbAdministrative> areas;
    ASSERT_GT(areas.select(), 0);
    size_t municipalities = 0, streetsWritten = 0;
    do {
        if (!areas->IsOrder8())
            continue;
        std::vector<std::vector<uint8_t>> own, shared, joined;
        Written ownStreets, sharedStreets, joinedStreets;
        // The same area goes through all three ways before the cursor moves, each into containers
        // of its own, because the lambda only appends.
        write(areas.currentRef(), nullptr, own, ownStreets);
        write(areas.currentRef(), &whole, shared, sharedStreets);
        write(areas.currentRef(), &together, joined, joinedStreets);
        EXPECT_EQ(shared, own);
        EXPECT_EQ(sharedStreets, ownStreets);
        EXPECT_EQ(joined, own);
        EXPECT_EQ(joinedStreets, ownStreets);
        streetsWritten += ownStreets.size();
        ++municipalities;
    } while (areas.next());
    // Guards against a loop that compared nothing, for example when no area was an order-8 area or
    // no street reached the index.
    EXPECT_GT(municipalities, 0u);
    EXPECT_GT(streetsWritten, 0u);
}

} // namespace

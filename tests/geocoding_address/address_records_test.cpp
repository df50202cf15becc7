// Address search over cluster-database records: the state filter of the city items, and the
// extended postal codes of Great Britain and the Netherlands tied to order-8 areas, put into a
// zip index and found there again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "Export/ExportGeocoding/CityIndexItem.h"
#include "Export/ExportGeocoding/CityIndexItemSources.h"
#include "Export/ExportGeocoding/CountryNameIndexes.h"
#include "Export/ExportGeocoding/ExtendedZipExporter.h"
#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "VyCommon/File.h"
#include "VyCommon/MrString.h"
#include "tests/cluster_records/ClusterTestDb.h"
#include "tests/geocoding_address/IndexHits.h"

namespace {

using AreaRef = dbReference<DbAdministrative>;

// The fixture builds small trees of administrative areas in the test database and feeds them to
// the exporters under test. Area stores the nodes and links them to their parents, Edit changes a
// stored record, and Name and Cluster go through Edit to attach names and cluster membership. Zip
// makes index items in memory without touching the database, while ExtZip stores the postal-code
// records that ExportExtendedZips reads. An area has to be stored before it can be named, listed
// in a cluster or used as a parent.
class AddressRecordsTest : public ClusterDbTestBase {
protected:
    // A null parent makes the area the root of a tree, and that root alone gets a new DbCountry
    // record. An area counts as order-8 when m_order8 refers to a record; the content of that
    // record plays no part here.
    AreaRef Area(AreaRef parent, bool order8, dbRectangle rect = {})
    {
        DbAdministrative a;
        if (parent.isNull()) {
            DbCountry c;
            a.m_country = insert(c);
        }
        if (order8)
            a.m_order8 = insert(DbOrder8());
        a.m_parent = parent;
        a.m_rect = rect;
        const AreaRef r = insert(a);
        // The tree is linked both ways: the child names its parent before it is inserted, and the
        // parent can list the child only afterwards, when the reference r exists. A copy of the
        // parent loaded earlier does not show the new child.
        if (!parent.isNull()) {
            DbAdministrative p;
            load(parent, p);
            p.AddChild(r);
            update(parent, p);
        }
        return r;
    }
    static void ExtZip(uint8_t country, const char* code, int32_t x, int32_t y)
    {
        DbExtZip z;
        z.m_country = country;
        z.m_zipCode = code;
        z.m_position = C(x, y);
        insert(z);
    }
    // Builds a key with one entry per pair, in the given order, which matters where the first
    // candidate wins. Both flags are true whatever the area is, so the order-8 flag of an entry
    // says nothing about the area's m_order8 here.
    static CityIndexItem Zip(const char* key, std::vector<std::pair<AreaRef, uint32_t>> areas)
    {
        CityIndexItem item(key);
        for (const auto& [area, cluster] : areas)
            item.AddEntry({cluster, 1, area, true, true, 0});
        return item;
    }
    // Load, change and update in one step, because a change to a loaded record reaches the
    // database only through update. The callback must not edit the same area through another Edit,
    // since the outer update would write its older copy over it.
    template <class F> static void Edit(const AreaRef& r, F change)
    {
        DbAdministrative a;
        load(r, a);
        change(a);
        update(r, a);
    }
    // Names are appended, so the order of the calls is the order of the names; the first one is
    // special, as it is the one that carries the importance taken from the population.
    static void Name(const AreaRef& r, const std::string& text, uint8_t language = 1)
    {
        DbString n;
        n.Set(text, language, 49);
        const dbReference<DbString> ref = insert(n);
        Edit(r, [&](DbAdministrative& a) { a.m_names.push_back(ref); });
    }
    // An administrative cluster of the given id listing the areas, in order.
    static void Cluster(int32_t id, std::vector<AreaRef> areas)
    {
        // Membership is stored on both sides: the cluster lists its areas and each area refers
        // back to the cluster. The place in the list becomes the m_index of the collected entries,
        // so {de, town} gives town the index 1.
        DbAdministrativeCluster c;
        c.m_clusterId = id;
        c.m_administratives.assign(areas.begin(), areas.end());
        const dbReference<DbAdministrativeCluster> ref = insert(c);
        for (const AreaRef& a : areas)
            Edit(a, [&](DbAdministrative& x) { x.m_administrativeCluster = ref; });
    }
    // Returns 0 for a code that was not added, so the tests must give their entries cluster ids
    // other than 0. Where there are several entries, only the first is looked at.
    static uint32_t ClusterOf(const PositionIndexItemCollector& positions, const char* code)
    {
        const PositionIndexItem* item = positions.Find(code);
        return item == nullptr ? 0 : item->GetEntries()[0].m_clusterId;
    }
};

TEST_F(AddressRecordsTest, StateFilterKeepsAreasBelowItsState)
{
    // Two states hang below one country: stateA with county and city in a chain, stateB with cityB
    // directly below it. This gives the filter paths of different length to climb.
    const AreaRef country = Area({}, false);
    const AreaRef stateA = Area(country, false);
    const AreaRef county = Area(stateA, false);
    const AreaRef city = Area(county, true);
    const AreaRef stateB = Area(country, false);
    const AreaRef cityB = Area(stateB, true);
    struct Case {
        const char* what;
        AreaRef area;
        bool accepted;
    };
    const Case cases[] = {
        {"an order-8 area two levels below", city, true},
        {"an area directly below the state", county, true},
        {"the state itself (directly below the country)", stateA, false},
        {"an area of another state", cityB, false},
        {"the country", country, false},
        {"no area", AreaRef(), false},
    };
    // The filter lives across both rounds and the later CopyFiltered call, so a remembered answer
    // that differed from the first one would show up.
    CityIndexItemCollector::Order1IndexItemFilter filter(stateA);
    for (int round = 0; round < 2; ++round) // the second round answers from what the filter kept
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round ? " (again)" : ""));
            EXPECT_EQ(filter.Accept({1, 1, c.area, true, true, 0}), c.accepted);
        }

    CityIndexItemCollector country_items, state_items;
    // SPRINGFIELD has an entry in each state and must keep just the one of cluster 1. SHELBYVILLE
    // lies in stateB alone, so the whole item must vanish rather than stay behind empty, which
    // leaves a count of 1.
    country_items.Add(Zip("SPRINGFIELD", {{city, 1}, {cityB, 2}}));
    country_items.Add(Zip("SHELBYVILLE", {{cityB, 3}}));
    country_items.CopyFiltered(state_items, filter);
    ASSERT_EQ(state_items.GetCount(), 1u);
    EXPECT_EQ(state_items.GetItem(0).GetEntryCount(), 1u);
    EXPECT_EQ(state_items.GetItem(0).GetEntries()[0].m_clusterId, 1u);
}

TEST_F(AddressRecordsTest, ExtendedZipsFindTheirOrder8Area)
{
    const AreaRef gb = Area({}, false);
    const AreaRef region = Area(gb, false);
    const AreaRef aberdeen = Area(region, true, dbRectangle(0, 0, 100, 100));
    // The district has neither an order-8 record nor a rectangle of its own. Codes that reach it
    // through the keys AB1 and AB1 2 have to be checked against its parent, whose rectangle 0 to
    // 100 contains the point 50, 50.
    const AreaRef district = Area(aberdeen, false); // a unit's area below its order-8 area
    const AreaRef banff = Area(region, true, dbRectangle(200, 0, 300, 100));
    const AreaRef cove = Area(region, true, dbRectangle(400, 0, 500, 100));
    AddCountry(44, "GBR", "GB");
    CityIndexItemCollector zips;
    zips.Add(Zip("AB1", {{district, 10}}));
    zips.Add(Zip("AB1 2", {{district, 11}}));
    zips.Add(Zip("CD5 7", {{banff, 20}}));
    // The order of the two candidates is part of the test: a position outside both rectangles
    // falls back to banff with cluster 20, because it is listed first.
    zips.Add(Zip("EF1", {{banff, 20}, {cove, 21}}));
    zips.Add(Zip("1234", {{banff, 20}}));
    struct Record {
        const char* code;
        int32_t x, y;
        uint32_t cluster; // 0: not added
    };
    const Record records[] = {
        {"AB1 2CD", 50, 50, 11},   // the longer of two prefix keys
        {"AB1 9ZZ", 50, 50, 10},   // the outward code alone
        {"CD5 8XY", 250, 50, 20},  // no prefix key: the first word of "CD5 7"
        {"EF1 1AA", 900, 900, 20}, // both rectangles missed: the first candidate
        {"EF1 1AB", 400, 100, 21}, // on the corner of the second candidate's rectangle
        {"1234AB", 250, 50, 20},   // a key without blank
        {"ZZ9 9ZZ", 5, 5, 0},      // no candidate
        {"", 5, 5, 0},             // skipped
    };
    for (const Record& r : records)
        ExtZip(44, r.code, r.x, r.y);
    ExtZip(31, "AB1 2CD", 1, 1); // another country
    insert(DbRoutingCluster(0, 1, 44, false, 5)); // no rectangle at the postal codes

    LogCapture log;
    PositionIndexItemCollector positions;
    // Eight records belong to country 44, the one with the empty code included; the record of
    // country 31 is not counted. The empty zone list also means that ZZ9 9ZZ is counted without
    // being named in the log.
    const ExtendedZipCounts counts = ExportExtendedZips(44, zips, positions, {});
    EXPECT_EQ(counts.m_total, 8u);
    // The counts overlap: the six included codes contain EF1 1AA, which is also the one counted as
    // wrongly assigned. With ZZ9 9ZZ and the skipped empty code the total of eight is reached.
    EXPECT_EQ(counts.m_included, 6u);
    EXPECT_EQ(counts.m_wrongAdmin, 1u);
    EXPECT_EQ(counts.m_withoutAdmin, 1u);
    // The stored position must be that of the record itself, even for EF1 1AA at 900, 900, which
    // lies outside the area it was given to.
    for (const Record& r : records) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(ClusterOf(positions, r.code), r.cluster);
        if (r.cluster != 0) {
            EXPECT_EQ(positions.Find(r.code)->GetEntries()[0].m_x, r.x);
            EXPECT_EQ(positions.Find(r.code)->GetEntries()[0].m_y, r.y);
        }
    }
    // The whole list is compared, so an additional line, a missing one or another order fails the
    // test. The total of 8 in each line still includes the empty code.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0 extended zips procecessed. ( of 8 extended zips )",
                                                   "6 extended zips included. ( of 8 extended zips )",
                                                   "1 extended zips assigned to wrong Admin. ( of 8 extended zips )",
                                                   "1 extended zips without Admin. ( of 8 extended zips )"}));

    // Written into the zip index with the postal codes: every code found with its position and
    // cluster.
    GeocodingNameIndexStatistics stats;
    GeocodingNameIndexWriter writer(stats);
    const GeocodingNameIndex index = writer.Build(1, zips, positions, {"GBR", "zip index"});
    ASSERT_TRUE(index.m_ok) << index.m_error;
    for (const Record& r : records) {
        if (r.cluster == 0)
            continue;
        // The index is searched in its written form, so this covers the key tree and the position
        // node together. Exactly one hit is required before hits[0] may be read.
        const auto hits = addresstest::IndexHits(index.m_head, index.m_data, r.code);
        ASSERT_EQ(hits.size(), 1u) << r.code;
        std::vector<OnBZipNameIndexPositionNode::Entry> read;
        ASSERT_TRUE(OnBZipNameIndexPositionNode::Read(hits[0].data(), uint32_t(hits[0].size()), read)) << r.code;
        EXPECT_EQ(read[0], (OnBZipNameIndexPositionNode::Entry{r.x, r.y, r.cluster, 0})) << r.code;
    }
}

TEST_F(AddressRecordsTest, DutchCodesUsePrefixKeysAlone)
{
    const AreaRef nl = Area({}, false);
    const AreaRef town = Area(nl, true, dbRectangle(0, 0, 10, 10));
    CityIndexItemCollector zips;
    // For 1234 XY the key 1234 AB is no prefix, though both start with the word 1234. The British
    // export would accept that match, while the Dutch one must count the code as without area.
    zips.Add(Zip("1234 AB", {{town, 7}}));
    // A prefix need not end at a blank: 56 is a prefix of 5678 CD, which therefore gets cluster 8.
    zips.Add(Zip("56", {{town, 8}}));
    ExtZip(31, "1234 XY", 1, 1); // only a first word would match
    ExtZip(31, "5678 CD", 1, 1);
    PositionIndexItemCollector positions;
    const ExtendedZipCounts counts = ExportExtendedZips(31, zips, positions, {});
    EXPECT_EQ(counts.m_included, 1u);
    EXPECT_EQ(counts.m_withoutAdmin, 1u);
    EXPECT_EQ(ClusterOf(positions, "5678 CD"), 8u);
    EXPECT_EQ(positions.Find("1234 XY"), nullptr);
}

// A code longer than a key of the zip index may be is left out, counted and named; the codes
// around it, one of the longest key that fits among them, still go into the index.
TEST_F(AddressRecordsTest, CodesTooLongForTheZipIndexAreLeftOut)
{
    const AreaRef nl = Area({}, false);
    const AreaRef town = Area(nl, true, dbRectangle(0, 0, 10, 10));
    CityIndexItemCollector zips;
    zips.Add(Zip("1234", {{town, 7}}));
    // The lengths are derived from the limit of the key tree, so the test follows if the limit
    // changes. The prefix "1234 " takes 5 bytes, so most - 5 letters fill the key exactly and one
    // more X exceeds it by one byte. The limit must be above 5, or the unsigned subtraction wraps.
    const size_t most = VariableKeyLengthTree::kMaxNameLength;
    const std::string longest = "1234 " + std::string(most - 5, 'X'), tooLong = longest + "X";
    ExtZip(31, "1234 AB", 1, 1);
    // The overlong code is stored between two that fit, so an export that stopped at it instead of
    // going on would include fewer than two codes.
    ExtZip(31, tooLong.c_str(), 1, 1);
    ExtZip(31, longest.c_str(), 1, 1);
    LogCapture log;
    PositionIndexItemCollector positions;
    const ExtendedZipCounts counts = ExportExtendedZips(31, zips, positions, {});
    EXPECT_EQ(counts.m_tooLong, 1u);
    EXPECT_EQ(counts.m_included, 2u);
    EXPECT_EQ(positions.Find(tooLong), nullptr);
    EXPECT_EQ(ClusterOf(positions, longest.c_str()), 7u);
    // The message quotes the first 40 bytes of the code followed by dots, and gives the full
    // length, most + 1, next to the limit.
    EXPECT_TRUE(log.Contains("Warning: the extended postal code \"" + tooLong.substr(0, 40) + "...\" has " +
                             std::to_string(most + 1) + " bytes, longer than a name-index key may be (" +
                             std::to_string(most) + " bytes); it is left out of the zip index"));
    GeocodingNameIndexStatistics stats;
    GeocodingNameIndexWriter writer(stats);
    // Building the index shows that the remaining position keys, among them the one of exactly the
    // maximum length, are accepted by the writer.
    const GeocodingNameIndex index = writer.Build(1, zips, positions, {"NLD", "zip index"});
    EXPECT_TRUE(index.m_ok) << index.m_error;
}

TEST_F(AddressRecordsTest, OtherCountriesAddNothingAndLogNothing)
{
    const AreaRef de = Area({}, false);
    const AreaRef town = Area(de, true, dbRectangle(0, 0, 10, 10));
    CityIndexItemCollector zips;
    zips.Add(Zip("80331", {{town, 7}}));
    // The record would match, as 80331 is a prefix of its code and the point lies within the town.
    // A total of 0 thus shows that the country alone decides, before any record is counted.
    ExtZip(49, "80331 A", 1, 1);
    LogCapture log;
    PositionIndexItemCollector positions;
    const ExtendedZipCounts counts = ExportExtendedZips(49, zips, positions, {});
    EXPECT_EQ(counts.m_total, 0u);
    EXPECT_EQ(positions.GetCount(), 0u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AddressRecordsTest, CodesWithoutAreaAreNamedInsideASingleExportZone)
{
    CityIndexItemCollector zips;
    ExtZip(44, "ZZ9 9ZZ", 50, 50);
    // The last argument, 5, is the zone that the cases below ask for, and the rectangle set next
    // contains the code's position 50, 50. Both are needed for the message to appear.
    DbRoutingCluster cluster(0, 1, 44, false, 5);
    cluster.m_rect = dbRectangle(0, 0, 100, 100);
    insert(cluster);
    const std::string line = "Cannot find any Admin for Postal Code:'ZZ9 9ZZ'.";
    struct Case {
        std::vector<uint32_t> zones;
        bool logged;
    };
    // The code is named when the list holds exactly one zone and that zone covers it. No zone,
    // another zone, or two zones including the right one give no message, though the code is
    // counted as without area each time.
    const Case cases[] = {{{}, false}, {{5}, true}, {{6}, false}, {{5, 6}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.zones));
        LogCapture log;
        PositionIndexItemCollector positions;
        EXPECT_EQ(ExportExtendedZips(44, zips, positions, c.zones).m_withoutAdmin, 1u);
        EXPECT_EQ(log.Contains(line), c.logged);
    }
}

TEST(CityIndexImportance, FromPopulation)
{
    // The expected values fit 255 * log10(population) / 8 rounded down: 10 gives 31.875 and so 31,
    // 1000000 gives 191.25 and so 191. Zero and negative populations, which have no logarithm,
    // give 0.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 0},         {1, 0},         {-5, 0},         {10, 31},
                                                  {1000000, 191}, {99999999, 254}, {3500000, 208}};
    for (const auto& [population, importance] : cases)
        EXPECT_EQ(CityIndexImportance(population), importance) << population;
    // Created after the loop, so the one assert counted belongs to the call with 100000000. That
    // population gives the top value 255, where 99999999 still gives 254 and stays below the
    // limit.
    Asserts asserts;
    EXPECT_EQ(CityIndexImportance(100000000), 255u);
    EXPECT_EQ(asserts.Count(), 1u);
}

TEST_F(AddressRecordsTest, AreaNamesBecomeCityItems)
{
    const AreaRef de = Area({}, false);
    const AreaRef town = Area(de, true);
    Name(town, "Frankfurt am Main");
    Name(town, "Frankfurt am Main", 2); // the same text in another language: once
    Name(town, "Mainhattan");
    Edit(town, [](DbAdministrative& a) {
        a.m_population = 1000000;
        a.m_cityCenterValid = true;
    });
    // The country is listed first so that the town has index 1, which tells a real lookup in the
    // list apart from a default of 0.
    Cluster(12, {de, town});

    CityIndexItemCollector cities;
    std::string error;
    ASSERT_TRUE(CollectCityIndexItems(cities, town, 49, false, error)) << error;
    VyArray<VyString> words;
    // The expected keys come from the same normalisation, so the test does not depend on how a
    // name is split. The return value tells how many keys at the end of the list belong to the
    // last word of the name: with 5 keys and a result of 2, those at 3 and 4 do.
    const int fromLast = NormaliseStreetName(49, "Frankfurt am Main", 0, words);
    ASSERT_GT(words.GetCount(), fromLast) << "the name should give words before its last one";
    for (int j = 0; j < words.GetCount(); ++j) {
        SCOPED_TRACE(words[j].c_str());
        const CityIndexItem* item = cities.Find(words[j].c_str());
        ASSERT_NE(item, nullptr);
        // One entry for each key although the text is stored in two languages: the second copy
        // must not add an entry for the same area.
        ASSERT_EQ(item->GetEntryCount(), 1u);
        const CityIndexItem::Entry& e = item->GetEntries()[0];
        EXPECT_EQ(e.m_clusterId, 12u);
        EXPECT_EQ(e.m_index, 1u);
        EXPECT_EQ(e.m_area, town);
        EXPECT_TRUE(e.m_order8);
        EXPECT_EQ(e.m_lastWord, j + fromLast >= words.GetCount());
        // The population of 1000000 gives 191, as in the importance test, and it goes to the keys
        // of the first name.
        EXPECT_EQ(e.m_importance, 191u);
    }
    NormaliseStreetName(49, "Mainhattan", 0, words);
    ASSERT_GT(words.GetCount(), 0);
    const CityIndexItem* other = cities.Find(words[0].c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetEntries()[0].m_importance, 0u); // not the first name
}

TEST_F(AddressRecordsTest, AreasThatGiveNoCityItems)
{
    const AreaRef de = Area({}, false);
    struct Case {
        const char* what;
        bool anonymous, centre, longHaul;
        bool collected;
    };
    // The anonymous area has a valid centre, so its being anonymous is the sole reason to leave it
    // out. The two long-haul cases differ only in the centre, and the first case shows that the
    // centre does not matter without long haul.
    const Case cases[] = {
        {"a named area", false, false, false, true},
        {"an anonymous area", true, true, false, false},
        {"long haul without centre", false, false, true, false},
        {"long haul with centre", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AreaRef town = Area(de, true);
        Name(town, "Ulm");
        Edit(town, [&](DbAdministrative& a) {
            a.m_isAnonymouse = c.anonymous;
            a.m_cityCenterValid = c.centre;
        });
        Cluster(3, {town});
        CityIndexItemCollector cities;
        std::string error;
        // Leaving an area out is no failure: the call returns true in all four cases, and only the
        // number of items differs.
        EXPECT_TRUE(CollectCityIndexItems(cities, town, 49, c.longHaul, error)) << error;
        EXPECT_EQ(cities.GetCount() > 0, c.collected);
    }
    // This area never goes through Cluster, so no cluster id or index can be given for it. That is
    // reported as an error, unlike the cases above, and the message names the object id.
    const AreaRef unlisted = Area(de, true);
    Name(unlisted, "Bonn");
    CityIndexItemCollector cities;
    std::string error;
    EXPECT_FALSE(CollectCityIndexItems(cities, unlisted, 49, false, error));
    EXPECT_EQ(error, "area " + std::to_string(unlisted.getOid()) + " is not listed by its administrative cluster");
}

TEST_F(AddressRecordsTest, PostalCodesOfTheUnits)
{
    const AreaRef de = Area({}, false);
    const AreaRef town = Area(de, true);
    Cluster(4, {de, town});
    // Three units are added, the middle one without a postal code. It must give no item, hence the
    // count of two below instead of an item with an empty key.
    for (const char* zip : {"80331", "", "80333"}) {
        dbReference<DbSmallestUnit> u;
        Edit(town, [&](DbAdministrative& a) { a.AddSmallestUnit(town, zip, std::string("key") + zip, u); });
    }
    CityIndexItemCollector zips;
    std::string error;
    ASSERT_TRUE(CollectZipIndexItems(zips, town, false, error)) << error;
    ASSERT_EQ(zips.GetCount(), 2u);
    for (const char* zip : {"80331", "80333"}) {
        const CityIndexItem* item = zips.Find(zip);
        ASSERT_NE(item, nullptr) << zip;
        const CityIndexItem::Entry& e = item->GetEntries()[0];
        EXPECT_EQ(e.m_clusterId, 4u);
        EXPECT_EQ(e.m_index, 1u);
        EXPECT_TRUE(e.m_order8);
        // A postal code is indexed as a whole, so its entry is marked as the last word, and its
        // importance stays 0.
        EXPECT_TRUE(e.m_lastWord);
        EXPECT_EQ(e.m_importance, 0u);
    }
    CityIndexItemCollector none;
    EXPECT_TRUE(CollectZipIndexItems(none, town, true, error)); // long haul, no valid centre
    EXPECT_EQ(none.GetCount(), 0u);
}

TEST_F(AddressRecordsTest, BuiltUpAreaNamedLikeItsMunicipality)
{
    const AreaRef de = Area({}, false);
    const AreaRef town = Area(de, true);
    Name(town, "Berg");
    const AreaRef level = Area(de, false);
    Name(level, "Berg");
    struct Case {
        const char* what;
        AreaRef parent;
        const char* name; // null: no names
        uint32_t country;
        bool collected;
    };
    // The first case is the one that is refused; each other case changes one condition of it: the
    // country, the name, having a name at all, or the parent being an order-8 area. Berg-Ost shows
    // that sharing the beginning of the name is not enough.
    const Case cases[] = {
        {"named like its order-8 parent", town, "Berg", 49, false},
        {"the same in country 100", town, "Berg", 100, true},
        {"the same in country 102", town, "Berg", 102, true},
        {"another name", town, "Berg-Ost", 49, true},
        {"without names", town, nullptr, 49, true},
        {"below an area that is no order-8 area", level, "Berg", 49, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AreaRef area = Area(c.parent, false);
        if (c.name)
            Name(area, c.name);
        DbAdministrative a;
        // Loaded after Name has run, because the check works on the record passed in and an
        // earlier copy would have no names.
        load(area, a);
        EXPECT_EQ(CollectsBuiltUpAreaNames(a, c.country), c.collected);
    }
}

// The hits of a key in the index at a section of a file.
std::vector<std::vector<uint8_t>> HitsInFile(const std::string& path, const QVFSection& section, const char* key)
{
    const addresstest::StoredIndex stored = addresstest::ReadStoredIndex(path, section);
    return addresstest::IndexHits(stored.m_head, stored.m_data, key);
}

// Extends the fixture by a supplier configuration and an output file, so that whole country
// indexes can be written and then read back from disk by section.
class CountryIndexesTest : public AddressRecordsTest {
protected:
    void SetUp() override
    {
        AddressRecordsTest::SetUp();
        DbClusterConfig config;
        config.m_supplier = 1;
        insert(config);
        // Comes after the configuration is inserted, so that a supplier remembered from an earlier
        // test does not hide the new one. TearDown repeats the call so that supplier 1 does not
        // carry over into later tests.
        RegionalSettingsManagerFI::ForgetSupplier();
        // The name of the running test is part of the path, so the tests of this fixture do not
        // overwrite each other's file.
        out = ::testing::TempDir() + "country_indexes_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        file = std::make_unique<File>(MrString(out.c_str()), File::kGenericRead | File::kGenericWrite, 0,
                                      File::kCreateAlways, File::kAttributeNormal);
        ASSERT_EQ(file->Open(), kStreamOk);
    }
    void TearDown() override
    {
        // The File object goes before the file is removed, since Windows refuses to delete a file
        // that is still open.
        file.reset();
        std::remove(out.c_str());
        RegionalSettingsManagerFI::ForgetSupplier();
        AddressRecordsTest::TearDown();
    }
    std::string out;
    std::unique_ptr<File> file;
    // Handed to the writers and afterwards read by the functions that log sizes and node counts.
    GeocodingNameIndexStatistics stats;
};

TEST_F(CountryIndexesTest, StatesGetTheCityIndexOfTheirAreas)
{
    // Four states cover the possible outcomes: California and Texas get an index, the nameless one
    // gives a warning and an assert, and Nevada has a name but no city items and so gets no
    // section.
    const AreaRef us = Area({}, false);
    const AreaRef california = Area(us, false);
    Name(california, "California");
    const AreaRef county = Area(california, false);
    const AreaRef springfield = Area(county, true);
    const AreaRef texas = Area(us, false);
    Name(texas, "Texas");
    const AreaRef houston = Area(texas, true);
    const AreaRef nameless = Area(us, false);
    const AreaRef nevada = Area(us, false); // no city items below it
    Name(nevada, "Nevada");
    CityIndexItemCollector cities, zips;
    cities.Add(Zip("SPRINGFIELD", {{springfield, 1}}));
    cities.Add(Zip("HOUSTON", {{houston, 2}}));
    // The entry belongs to the state itself, which the state filter rejects, as it accepts only
    // areas below the state. The key is therefore found in the city index of the country but not
    // in that of California.
    cities.Add(Zip("CALIFORNIA", {{california, 3}})); // a state's own name: in no state index
    (void)nameless;

    LogCapture log;
    Asserts asserts;
    GeocodingNameIndexWriter writer(stats);
    CountryNameIndexSections sections;
    std::string error;
    ASSERT_TRUE(WriteCountryNameIndexes(writer, cities, zips, {us, 100, "USA", false, {}}, file.get(), sections, error))
        << error;
    // HitsInFile opens the file by its path, so what was written must have left the buffers first.
    file->Flush();
    EXPECT_EQ(sections.m_zip.m_length, 0u);
    ASSERT_EQ(sections.m_states.size(), 2u);
    // The records hold just the full names, so the abbreviations CA and TX are derived from those.
    EXPECT_EQ(sections.m_states[0].m_abbreviation, "CA");
    EXPECT_EQ(sections.m_states[1].m_abbreviation, "TX");
    EXPECT_EQ(HitsInFile(out, sections.m_city, "HOUSTON").size(), 1u);
    EXPECT_EQ(HitsInFile(out, sections.m_city, "CALIFORNIA").size(), 1u);
    EXPECT_EQ(HitsInFile(out, sections.m_states[0].m_section, "SPRINGFIELD").size(), 1u);
    EXPECT_EQ(HitsInFile(out, sections.m_states[0].m_section, "HOUSTON").size(), 0u);
    EXPECT_EQ(HitsInFile(out, sections.m_states[0].m_section, "CALIFORNIA").size(), 0u);
    EXPECT_EQ(HitsInFile(out, sections.m_states[1].m_section, "HOUSTON").size(), 1u);
    EXPECT_TRUE(log.Contains("# of city name index entries: 3."));
    EXPECT_TRUE(log.Contains("# of zip index entries: 0."));
    EXPECT_TRUE(log.Contains("Warning: state " + std::to_string(nameless.getOid()) +
                             " of USA has no name: it gets no city-name index."));
    // The single assert belongs to the nameless state; Nevada, which is left out as well, must not
    // raise another.
    EXPECT_EQ(asserts.Count(), 1u);

    // Cleared so that the line numbers below count from the summary alone: two lines of sizes,
    // then six of node counts, with the city and zip index in each. The zip values are 0 because
    // no postal codes were given.
    log.Clear();
    LogNameIndexSizes(stats);
    LogNameIndexNodeCounts(stats);
    ASSERT_EQ(log.lines.size(), 8u);
    EXPECT_EQ(log.lines[0], "Complete size of CityNameIndex: " + std::to_string(stats.m_city.m_completeSize));
    EXPECT_EQ(log.lines[1], "Complete size of ZipIndex: 0");
    EXPECT_EQ(log.lines[2], "# of InternalNodes in CityNameIndex: " + std::to_string(stats.m_city.m_internalNodes));
    EXPECT_EQ(log.lines[7], "# of DataNodes in ZipIndex: 0");
}

TEST_F(CountryIndexesTest, BritishExtendedZipsFollowTheSwitch)
{
    const AreaRef gb = Area({}, false);
    const AreaRef town = Area(gb, true, dbRectangle(0, 0, 100, 100));
    CityIndexItemCollector cities, zips;
    zips.Add(Zip("AB1", {{town, 9}}));
    ExtZip(44, "AB1 2CD", 10, 10);
    // Both rounds write into the same open file. The sections returned by each call tell where its
    // own index lies, so the second round does not read the index of the first.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        GeocodingNameIndexWriter writer(stats);
        CountryNameIndexSections sections;
        std::string error;
        ASSERT_TRUE(WriteCountryNameIndexes(writer, cities, zips, {gb, 44, "GBR", on, {}}, file.get(), sections, error))
            << error;
        file->Flush();
        EXPECT_EQ(sections.m_extendedZips.m_included, on ? 1u : 0u);
        EXPECT_EQ(HitsInFile(out, sections.m_zip, "AB1").size(), 1u);
        // A longer code reaches the node of its prefix key; only with the switch a position node.
        int positionHits = 0;
        // The hits are told apart by the bit in their first byte and not by their number, because
        // the node of the prefix key AB1 can be reached with the switch off too.
        for (const auto& hit : HitsInFile(out, sections.m_zip, "AB1 2CD"))
            positionHits += (hit[0] & OnBNameIndexEntryChain::kLongChainBit) != 0 ? 1 : 0;
        EXPECT_EQ(positionHits, on ? 1 : 0);
        // Country 44 gets no state indexes, in contrast to country 100 in the test above.
        EXPECT_TRUE(sections.m_states.empty());
    }
}

} // namespace

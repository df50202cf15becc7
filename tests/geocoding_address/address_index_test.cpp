// City-name and position items of the address search, their collectors, and the city-name and
// zip indexes written into a file and read back through the resolver.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Export/ExportGeocoding/CityIndexItem.h"
#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"
#include "Export/ExportGeocoding/PositionIndexItem.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "VyCommon/File.h"
#include "VyCommon/MrString.h"
#include "tests/common/AssertionCount.h"
#include "tests/geocoding_address/IndexHits.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Entry = CityIndexItem::Entry;
using AreaRef = dbReference<DbAdministrative>;

// The defaults describe an order-8 area matched by its last word, so a test spells out the flags
// or the area only where they matter.
Entry E(uint32_t cluster, uint32_t index, uint32_t importance, bool order8 = true, bool lastWord = true,
        oid_t area = 0)
{
    // The initialisation goes by position, and Entry has the importance last while the parameters
    // have it third. A change in the order of Entry's members has to be followed here.
    return Entry{cluster, index, AreaRef(area), order8, lastWord, importance};
}

// Adding keeps the entries in the order given. Sorting comes with Merge, so a test that needs
// sorted entries has to merge.
CityIndexItem Item(const char* key, std::vector<Entry> entries)
{
    CityIndexItem item(key);
    for (const Entry& e : entries)
        item.AddEntry(e);
    return item;
}

// Lists the importances in stored order, which lets one vector comparison check both the grouping
// and the sorting.
std::vector<uint32_t> Importances(const CityIndexItem& item)
{
    std::vector<uint32_t> out;
    for (const Entry& e : item.GetEntries())
        out.push_back(e.m_importance);
    return out;
}

// Takes the common base, so city items and position items share this helper.
Bytes NodeOf(const VariableKeyLengthIndexItem& item)
{
    Bytes node;
    item.CreateDataNode(node);
    return node;
}

// ---- city items ----------------------------------------------------------------------------

TEST(CityIndexItem, NodesReadBackEntryByEntry)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        Bytes firstBytes; // byte 0 of each entry
    };
    // Byte 0 holds the low four bits of the index in its upper half, and 0x08 when another entry
    // follows. Index 3 alone gives 0x30; index 0 with a successor gives 0x08, 4095 gives 0xF8, and
    // the final entry with index 1 gives 0x10. The second case also takes cluster, index and
    // importance to their largest values.
    const Case cases[] = {
        {"one area", {E(7, 3, 191)}, {0x30}},
        {"three areas", {E(1, 0, 9), E(65535, 4095, 0), E(2, 1, 255)}, {0x08, 0xF8, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CityIndexItem item = Item("KEY", c.entries);
        const Bytes node = NodeOf(item);
        // An entry takes five bytes and the node has no header, so entry i starts at 5 * i.
        ASSERT_EQ(node.size(), 5 * c.entries.size());
        for (size_t i = 0; i < c.firstBytes.size(); ++i)
            EXPECT_EQ(node[5 * i], c.firstBytes[i]) << "entry " << i;
        std::vector<OnBCityNameIndexDataNode::Entry> read;
        ASSERT_TRUE(OnBCityNameIndexDataNode::Read(node.data(), uint32_t(node.size()), read));
        ASSERT_EQ(read.size(), c.entries.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].m_clusterId, c.entries[i].m_clusterId);
            EXPECT_EQ(read[i].m_index, c.entries[i].m_index);
            EXPECT_EQ(read[i].m_importance, c.entries[i].m_importance);
        }
        EXPECT_TRUE(item.VerifyDataNode(node.data(), uint32_t(node.size())));
        // The resolver is given this function to measure a hit, so it has to find the end of the
        // chain from the bytes. A wrong follow mark would cut a hit short or run into the next
        // node.
        EXPECT_EQ(OnBNameIndexEntryChain::GetSize(node.data(), uint32_t(node.size())), node.size());
        // A node of one entry fewer does not match.
        const CityIndexItem shorter = Item("KEY", {c.entries.begin(), c.entries.end() - 1});
        // For the one-entry case the shorter item is empty. The count is tested first so that an
        // empty item is not asked to verify anything.
        EXPECT_FALSE(shorter.GetEntryCount() > 0 && shorter.VerifyDataNode(node.data(), uint32_t(node.size())));
    }
}

TEST(CityIndexItem, EntryNodeAndImportance)
{
    const CityIndexItem item = Item("KEY", {E(1, 2, 30), E(3, 4, 40)});
    Bytes node;
    item.CreateEntryDataNode(1, node);
    ASSERT_EQ(node.size(), 5u);
    std::vector<OnBCityNameIndexDataNode::Entry> read;
    ASSERT_TRUE(OnBCityNameIndexDataNode::Read(node.data(), 5, read));
    // The node's entry lists the index before the cluster, so E(3, 4, 40) is read back as {4, 3,
    // 40}. The single entry reads as a complete node, although it was the second of two in its
    // item.
    EXPECT_EQ(read[0], (OnBCityNameIndexDataNode::Entry{4, 3, 40}));
    EXPECT_EQ(item.GetEntryImportance(0), 30u);
    // The counter is created after the valid query, so the one assertion belongs to entry 2, which
    // is past the end and answers 0.
    Asserts asserts;
    EXPECT_EQ(item.GetEntryImportance(2), 0u);
    EXPECT_EQ(asserts.Count(), 1u);
}

TEST(CityIndexItem, MergeGroupsByFlagsThenImportance)
{
    struct Case {
        const char* what;
        std::vector<Entry> own, other;
        std::vector<uint32_t> importances;
    };
    // Last-word entries come before earlier-word entries, and within both halves order-8 areas
    // come first. Importance sorts inside a group alone: in the first case 200 stays behind 10
    // because its area is not order-8. In the last case the importances 4 to 1 name the groups in
    // their final order.
    const Case cases[] = {
        {"order-8 last-word group first, then the other last-word group",
         {E(1, 0, 10, true, true), E(2, 0, 200, false, true)},
         {E(3, 0, 50, true, true)},
         {50, 10, 200}},
        {"earlier words after last words", {E(1, 0, 90, true, false)}, {E(2, 0, 5, false, true)}, {5, 90}},
        {"all four groups", {E(1, 0, 1, false, false), E(2, 0, 2, true, false)},
         {E(3, 0, 3, false, true), E(4, 0, 4, true, true)}, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CityIndexItem item = Item("KEY", c.own);
        item.Merge(Item("KEY", c.other));
        EXPECT_EQ(Importances(item), c.importances);
    }
}

TEST(CityIndexItem, MergeKeepsEqualImportancesInArrivalOrder)
{
    CityIndexItem item = Item("KEY", {E(1, 0, 7), E(2, 0, 9), E(3, 0, 7)});
    item.Merge(Item("KEY", {E(4, 0, 7), E(5, 0, 9)}));
    std::vector<uint32_t> clusters;
    for (const Entry& e : item.GetEntries())
        clusters.push_back(e.m_clusterId);
    // The nines come first, 2 from the item and then 5 from the merged one, followed by the sevens
    // 1, 3 and 4. An unstable sort could swap equal entries and make the index differ between
    // builds.
    EXPECT_EQ(clusters, (std::vector<uint32_t>{2, 5, 1, 3, 4}));
}

TEST(CityIndexItem, MoreThanHundredEntriesLogOncePerMerge)
{
    LogCapture log;
    const std::string line = "City index with more than 100 entries... BERG";
    CityIndexItemCollector collector;
    // The limit is passed by more than 100 entries, so exactly 100 stay silent and the next one is
    // the first to log.
    for (uint32_t i = 0; i < 100; ++i)
        collector.Add(Item("BERG", {E(i, 0, 0)}));
    EXPECT_EQ(log.Count(line), 0);
    collector.Add(Item("BERG", {E(100, 0, 0)}));
    EXPECT_EQ(log.Count(line), 1);
    // Two entries arrive in one merge, taking the item from 101 to 103, and still give a single
    // line: the message counts merges, not entries.
    collector.Add(Item("BERG", {E(101, 0, 0), E(102, 0, 0)}));
    EXPECT_EQ(log.Count(line), 2);
    EXPECT_EQ(collector.Find("BERG")->GetEntryCount(), 103u);
}

TEST(CityIndexItem, EntriesThatDoNotFitNameTheArea)
{
    struct Case {
        Entry entry;
        const char* says;
    };
    // 4096 and 65536 are the smallest values that no longer fit 12 and 16 bits. The message gives
    // the area's id, because index and cluster alone do not tell a reader which record to look at.
    const Case cases[] = {
        {E(5, 4096, 0, true, true, 77), "area 77 (cluster 5): index 4096 in its cluster is beyond 12 bits"},
        {E(65536, 1, 0, true, true, 78), "area 78 (cluster 65536): cluster id 65536 is beyond 16 bits"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Item("KEY", {c.entry}).CheckEntries(why));
        EXPECT_EQ(why, c.says);
    }
    std::string why;
    // The largest values that fit, 65535, 4095 and 255, have to pass.
    EXPECT_TRUE(Item("KEY", {E(65535, 4095, 255)}).CheckEntries(why)) << why;
}

// ---- city collector ------------------------------------------------------------------------

TEST(CityIndexItemCollector, AddCopiesOrMerges)
{
    CityIndexItemCollector collector;
    CityIndexItem mine = Item("ULM", {E(1, 1, 1)});
    collector.Add(mine);
    mine.AddEntry(E(9, 9, 9)); // the collector holds its own copy
    collector.Add(Item("BONN", {E(2, 2, 2)}));
    collector.Add(Item("ULM", {E(3, 3, 3)}));
    ASSERT_EQ(collector.GetCount(), 2u);
    // Position 0 still belongs to the key added first, although BONN sorts before ULM and ULM was
    // merged into later.
    EXPECT_STREQ(collector.GetItem(0).GetName(), "ULM");
    // 3 comes from the merged item and 1 from the first copy. A 9 here would mean that the
    // collector shares the caller's item.
    EXPECT_EQ(Importances(collector.GetItem(0)), (std::vector<uint32_t>{3, 1}));
    Asserts asserts;
    // An item without entries is refused with an assertion and leaves no key behind, so it cannot
    // produce an empty node later.
    collector.Add(CityIndexItem("EMPTY"));
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(collector.GetCount(), 2u);
}

TEST(CityIndexItemCollector, PrefixSearchesTakeTheLongestKey)
{
    CityIndexItemCollector zips;
    zips.Add(Item("AB1", {E(10, 0, 0, true, true, 1)}));
    zips.Add(Item("AB1 2", {E(11, 0, 0, true, true, 2), E(12, 0, 0, true, true, 3)}));
    zips.Add(Item("1234", {E(20, 0, 0, true, true, 4)}));
    // "CD5 7" is added before "CD5 6", so that taking the smallest key can be told apart from
    // taking the first one added. "CD55" begins with the same letters but is a different first
    // word.
    zips.Add(Item("CD5 7", {E(30, 0, 0, true, true, 5)}));
    zips.Add(Item("CD5 6", {E(31, 0, 0, true, true, 6)}));
    zips.Add(Item("CD55", {E(32, 0, 0, true, true, 7)}));
    struct Case {
        const char* code;
        bool firstWord;
        std::vector<uint32_t> clusters; // empty: not found
    };
    // The key search wants a whole key at the start of the code and prefers the longest. The
    // first-word search cuts the keys at the blank before comparing, so "CD5 8XY" meets "CD5 6"
    // and "CD5 7" through "CD5" and takes the smaller key, cluster 31.
    const Case cases[] = {
        {"AB1 2CD", false, {11, 12}}, // the longer of two prefix keys
        {"AB1 3CD", false, {10}},
        {"AB1", false, {10}},         // a key equal to the whole code
        {"1234AB", false, {20}},
        {"AB", false, {}},
        {"CD5 8XY", false, {}},       // no key is a prefix ...
        {"CD5 8XY", true, {31}},      // ... but first words are: the smallest key of "CD5"
        {"1234AB", true, {20}},       // a key without blank is its own first word
        {"CD55 1", true, {32}},       // the longest first word
        {"C", true, {}},              // first words longer than the code never match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.firstWord ? " by first words" : " by keys"));
        std::vector<AreaRef> areas;
        std::vector<uint32_t> clusters;
        const bool found = c.firstWord ? zips.FindFirstWordPrefix(c.code, areas, clusters)
                                       : zips.FindPrefix(c.code, areas, clusters);
        EXPECT_EQ(found, !c.clusters.empty());
        EXPECT_EQ(clusters, c.clusters);
        // Both results run in parallel: the area at a position belongs to the cluster at the same
        // position.
        EXPECT_EQ(areas.size(), clusters.size());
    }
    // A key added later takes part in the first-word search.
    zips.Add(Item("CD5 0", {E(33, 0, 0)}));
    // "CD5 0" is now the smallest key with the first word "CD5", so the answer changes from 31 to
    // 33. Anything prepared by the earlier searches must not outlive an Add.
    std::vector<AreaRef> areas;
    std::vector<uint32_t> clusters;
    EXPECT_TRUE(zips.FindFirstWordPrefix("CD5 8XY", areas, clusters));
    EXPECT_EQ(clusters, std::vector<uint32_t>{33});
}

// The filter is asked about single entries, not whole items, so one key can be kept in part.
class EvenClusters : public CityIndexItemCollector::IndexItemFilter {
public:
    bool Accept(const Entry& e) override { return e.m_clusterId % 2 == 0; }
};

TEST(CityIndexItemCollector, CopyFilteredKeepsAcceptedEntries)
{
    CityIndexItemCollector all, even;
    all.Add(Item("A", {E(1, 0, 0), E(2, 0, 0), E(4, 0, 0)}));
    all.Add(Item("B", {E(3, 0, 0)}));
    all.Add(Item("C", {E(6, 0, 0)}));
    EvenClusters filter;
    // "A" keeps clusters 2 and 4. "B" loses its one entry and is not created in the target at all,
    // so a later index gets no key without entries.
    all.CopyFiltered(even, filter);
    ASSERT_EQ(even.GetCount(), 2u);
    EXPECT_EQ(even.Find("A")->GetEntryCount(), 2u);
    EXPECT_EQ(even.Find("B"), nullptr);
    EXPECT_EQ(even.Find("C")->GetEntries()[0].m_clusterId, 6u);
}

// ---- position items ------------------------------------------------------------------------

TEST(PositionIndexItem, NodeFlagsAndReadBack)
{
    struct Case {
        std::vector<PositionIndexItem::Entry> entries;
        Bytes firstBytes;
    };
    // In byte 0 the first entry carries 0x04 and an entry with a successor carries 0x20: one entry
    // gives 0x04, three give 0x24, 0x20 and 0x00. The values cover negative coordinates and the
    // 16-bit limits of cluster and extra value.
    const Case cases[] = {
        {{{-5, 7, 3, 0}}, {0x04}},
        {{{1, 2, 3, 0}, {-100000, 400000, 65535, 0}, {5, 6, 7, 65535}}, {0x24, 0x20, 0x00}},
    };
    for (const Case& c : cases) {
        PositionIndexItem item("AB1 2CD");
        for (const auto& e : c.entries)
            item.AddEntry(e);
        const Bytes node = NodeOf(item);
        // A position entry takes 13 bytes, against five for a city entry, so the two kinds of node
        // cannot be read with each other's layout.
        ASSERT_EQ(node.size(), 13 * c.entries.size());
        for (size_t i = 0; i < c.firstBytes.size(); ++i)
            EXPECT_EQ(node[13 * i], c.firstBytes[i]) << "entry " << i;
        std::vector<OnBZipNameIndexPositionNode::Entry> read;
        ASSERT_TRUE(OnBZipNameIndexPositionNode::Read(node.data(), uint32_t(node.size()), read));
        ASSERT_EQ(read.size(), c.entries.size());
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i], (OnBZipNameIndexPositionNode::Entry{c.entries[i].m_x, c.entries[i].m_y,
                                                                    c.entries[i].m_clusterId, c.entries[i].m_extra}));
        EXPECT_EQ(OnBNameIndexEntryChain::GetSize(node.data(), uint32_t(node.size())), node.size());
        EXPECT_TRUE(item.VerifyDataNode(node.data(), uint32_t(node.size())));
    }
}

TEST(PositionIndexItemCollector, AddAnswersOneThenTheMergedCount)
{
    LogCapture log;
    PositionIndexItemCollector positions;
    PositionIndexItem item("1234 AB");
    item.AddEntry({1, 1, 1, 0});
    EXPECT_EQ(positions.Add(item), 1u);
    // Adding the same item again does not drop the equal position. The return value is the number
    // of entries now held under the key.
    EXPECT_EQ(positions.Add(item), 2u);
    EXPECT_EQ(positions.GetCount(), 1u);
    // Two entries are already in, so the loop starts at 3, and its last pass with the 101st entry
    // is the one that logs.
    for (uint32_t i = 3; i <= 101; ++i)
        EXPECT_EQ(positions.Add(item), i);
    EXPECT_EQ(log.Count("Ext Zip index with more than 100 entries... 1234 AB"), 1);
    // An entry added by key merges alike.
    EXPECT_EQ(positions.Add("1234 AB", {2, 2, 2, 0}), 102u);
    EXPECT_EQ(positions.Add("1234 AC", {3, 3, 3, 0}), 1u);
    // The x of 2 belongs to the entry added last, so merged positions stay in order of arrival.
    EXPECT_EQ(positions.Find("1234 AB")->GetEntries().back().m_x, 2);
    // The 102nd entry logged again, while the new key "1234 AC" with its single entry did not.
    EXPECT_EQ(log.Count("Ext Zip index with more than 100 entries... 1234 AB"), 2);
    std::string why;
    // Cluster 70000 is over the 16-bit limit of 65535. Adding it is still possible; the error
    // shows when the entries are checked.
    PositionIndexItem wide("X");
    wide.AddEntry({0, 0, 70000, 0});
    EXPECT_FALSE(wide.CheckEntries(why));
}

// ---- indexes in a file ---------------------------------------------------------------------

struct WrittenIndex {
    // The section covers the head alone. The clusters in data follow directly behind it in the
    // file, and their total size comes from the offset array in the head.
    QVFSection section;
    Bytes head, data;
};

class NameIndexFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name is part of the path, so tests of this fixture do not overwrite
        // each other's file.
        path = ::testing::TempDir() + "address_index_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        file = std::make_unique<File>(MrString(path.c_str()), File::kGenericRead | File::kGenericWrite, 0,
                                      File::kCreateAlways, File::kAttributeNormal);
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // file that did not open.
        ASSERT_EQ(file->Open(), kStreamOk);
        // Something before the index, so that offsets are not 0.
        uint32_t written = 0;
        // The 37 bytes are counted on further down: as the expected section offset, and as the
        // file size after a failed build.
        const Bytes lead(37, 0xEE);
        file->Write(lead.data(), uint32_t(lead.size()), written);
    }
    void TearDown() override
    {
        // The File object goes first, since some platforms refuse to delete a file that is still
        // open.
        file.reset();
        std::remove(path.c_str());
    }
    Bytes FileBytes()
    {
        // The bytes are read through a second stream on the same path, which would miss whatever
        // is still buffered in the File object.
        file->Flush();
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The index at a section: the head, then the clusters its offset array counts.
    WrittenIndex ReadIndex(const QVFSection& section)
    {
        file->Flush();
        const addresstest::StoredIndex stored = addresstest::ReadStoredIndex(path, section);
        // The head comes back empty when the section is shorter than two bytes or reaches past the
        // end of the file. This check reports that before a test indexes into the head.
        EXPECT_FALSE(stored.m_head.empty());
        return WrittenIndex{section, stored.m_head, stored.m_data};
    }
    static std::vector<Bytes> Hits(const WrittenIndex& w, const char* key)
    {
        return addresstest::IndexHits(w.head, w.data, key);
    }

    std::string path;
    std::unique_ptr<File> file;
    // googletest creates a new fixture object for each test, so the statistics start fresh and a
    // test can expect 0 for the index it did not build.
    GeocodingNameIndexStatistics stats;
    CityIndexItemCollector noItems;
    PositionIndexItemCollector noPositions;
};

// n generated city names, several of them carried by two areas.
void FillCities(CityIndexItemCollector& cities, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // 100003 is prime, so the numbers do not repeat for i below 100003, yet they come in
        // scattered order: i = 13 gives 102947 - 100003, that is "ORT2944". Every third key gets a
        // suffix with blanks.
        const std::string key = "ORT" + std::to_string(i * 7919 % 100003) + (i % 3 == 0 ? " AM SEE" : "");
        // The remainders keep cluster, index and importance within 16, 12 and 8 bits, so no
        // generated entry is refused for its range.
        cities.Add(Item(key.c_str(), {E(i % 60000, i % 4096, i % 256, i % 2 == 0, true, i + 1)}));
        // Every fifth key gets a second entry under the same name. The collector merges it, so the
        // number of keys stays n.
        if (i % 5 == 0)
            cities.Add(Item(key.c_str(), {E(i % 1000, 1, 3, false, false, i + 2)}));
    }
}

TEST_F(NameIndexFileTest, EmptyCityIndexIsStillWritten)
{
    GeocodingNameIndexWriter writer(stats);
    QVFSection section;
    // Having no items is not an error. The index gets a head all the same, so a reader finds a
    // valid section instead of a missing one.
    ASSERT_TRUE(writer.BuildCityNameIndex(section, noItems, noPositions, {"DEU", "city-name index"}, file.get()));
    EXPECT_EQ(section.m_offset, 37u);
    EXPECT_GE(section.m_length, 2u);
    const WrittenIndex w = ReadIndex(section);
    EXPECT_EQ(w.head[0] | (w.head[1] << 8), 0); // no further clusters
    EXPECT_TRUE(Hits(w, "BERLIN").empty());
}

TEST_F(NameIndexFileTest, EveryCityKeyFindsItsEntries)
{
    CityIndexItemCollector cities;
    FillCities(cities, 3000);
    GeocodingNameIndexWriter writer(stats);
    QVFSection section;
    // The log has to be captured before the build, because the size line checked below is written
    // during it.
    AllLog log;
    ASSERT_TRUE(writer.BuildCityNameIndex(section, cities, noPositions, {"DEU", "city-name index"}, file.get()));
    const WrittenIndex w = ReadIndex(section);
    // Without clusters outside the head the lookups below would not test the step from the head
    // into the data.
    ASSERT_FALSE(w.data.empty()) << "the fixture should need further clusters";
    for (uint32_t i = 0; i < cities.GetCount(); ++i) {
        const CityIndexItem& item = cities.GetItem(i);
        const std::vector<Bytes> hits = Hits(w, item.GetName());
        bool matched = false;
        // One matching hit is enough. VerifyDataNode compares the item's own entries, so a hit
        // with other content does not count.
        for (const Bytes& h : hits)
            matched = matched || item.VerifyDataNode(h.data(), uint32_t(h.size()));
        ASSERT_TRUE(matched) << item.GetName();
    }
    // The size line counts head and clusters; the section only the head.
    EXPECT_TRUE(log.Contains("Index size is " + std::to_string(w.head.size() + w.data.size()) + " bytes."));
    EXPECT_EQ(stats.m_city.m_completeSize, w.head.size() + w.data.size());
    EXPECT_GT(stats.m_city.m_internalNodes, 0u);
    EXPECT_GT(stats.m_city.m_externalNodes, 0u);
    EXPECT_GE(stats.m_city.m_dataNodes, cities.GetCount());
    // The statistics are kept apart for the two kinds of index, and a city build must leave the
    // zip figures alone.
    EXPECT_EQ(stats.m_zip.m_completeSize, 0u);
    std::string distribution;
    stats.m_city.m_dataNodeSizes.GetDistribution(distribution, 50);
    EXPECT_NE(distribution.find("different keys"), std::string::npos);
    EXPECT_EQ(int(stats.m_city.m_dataNodeSizes.GetCount()) > 0, true);
}

TEST_F(NameIndexFileTest, ZipIndexHoldsPostalCodesAndPositions)
{
    CityIndexItemCollector zips;
    // "AB1", "AB1 2" and "AB1 2CD" are prefixes of one another. The search is exact, so looking up
    // "AB1 2" has to give its own node alone and not those of the longer or shorter keys.
    zips.Add(Item("AB1 2", {E(11, 4, 0, true, true, 1)}));
    zips.Add(Item("AB1", {E(10, 3, 0, true, true, 2)}));
    PositionIndexItemCollector positions;
    PositionIndexItem one("AB1 2CD");
    one.AddEntry({100, -200, 11, 0});
    positions.Add(one);
    PositionIndexItem two("AB1 2CE");
    two.AddEntry({300, 400, 11, 0});
    two.AddEntry({301, 401, 10, 0});
    positions.Add(two);
    GeocodingNameIndexWriter writer(stats);
    QVFSection section;
    ASSERT_TRUE(writer.BuildZipIndex(section, zips, positions, {"GBR", "zip index"}, file.get()));
    const WrittenIndex w = ReadIndex(section);
    const std::vector<Bytes> zipHits = Hits(w, "AB1 2");
    ASSERT_EQ(zipHits.size(), 1u);
    EXPECT_TRUE(zips.Find("AB1 2")->VerifyDataNode(zipHits[0].data(), uint32_t(zipHits[0].size())));
    for (const char* code : {"AB1 2CD", "AB1 2CE"}) {
        const std::vector<Bytes> hits = Hits(w, code);
        ASSERT_EQ(hits.size(), 1u) << code;
        std::vector<OnBZipNameIndexPositionNode::Entry> read;
        ASSERT_TRUE(OnBZipNameIndexPositionNode::Read(hits[0].data(), uint32_t(hits[0].size()), read));
        // Entry counts are compared in full, but the content just for the first entry, which is
        // enough to tell the nodes of the two codes apart.
        const PositionIndexItem& item = *positions.Find(code);
        ASSERT_EQ(read.size(), item.GetEntryCount());
        EXPECT_EQ(read[0].m_x, item.GetEntries()[0].m_x);
        EXPECT_EQ(read[0].m_clusterId, item.GetEntries()[0].m_clusterId);
    }
    EXPECT_GT(stats.m_zip.m_completeSize, 0u);
    EXPECT_EQ(stats.m_city.m_completeSize, 0u);
}

TEST_F(NameIndexFileTest, PostalCodeAndExtendedPostalCodeOfOneKey)
{
    CityIndexItemCollector zips;
    // The same key stands in both collectors, once as a postal code with two areas and once as an
    // extended code with a position. The zip index has to keep both nodes under it.
    zips.Add(Item("1234 AB", {E(8, 2, 0, true, true, 1), E(9, 3, 0, true, true, 2)}));
    zips.Add(Item("1234", {E(8, 1, 0)}));
    PositionIndexItemCollector positions;
    PositionIndexItem p("1234 AB");
    p.AddEntry({10, 20, 8, 0});
    positions.Add(p);
    GeocodingNameIndexWriter writer(stats);
    QVFSection section;
    ASSERT_TRUE(writer.BuildZipIndex(section, zips, positions, {"NLD", "zip index"}, file.get()));
    const WrittenIndex w = ReadIndex(section);
    const std::vector<Bytes> hits = Hits(w, "1234 AB");
    // Both nodes are stored under the key, and the order is fixed: a reader can tell them apart by
    // the first byte, as PositionEntries does.
    ASSERT_EQ(hits.size(), 2u);
    // The postal code's node first, then the position node.
    EXPECT_TRUE(zips.Find("1234 AB")->VerifyDataNode(hits[0].data(), uint32_t(hits[0].size())));
    EXPECT_TRUE(p.VerifyDataNode(hits[1].data(), uint32_t(hits[1].size())));
    EXPECT_EQ(Hits(w, "1234").size(), 1u);
    // The same position twice under the key is one position hit, not two.
    std::string error;
    EXPECT_TRUE(GeocodingNameIndexWriter::CheckNameIndex(w.head, w.data, zips, positions, error)) << error;
    // The city-name index keeps every key once.
    GeocodingNameIndexStatistics other;
    GeocodingNameIndexWriter cityWriter(other);
    CityIndexItemCollector cities;
    cities.Add(Item("1234 AB", {E(8, 2, 0)}));
    // The positions contain "1234 AB" too, so the key would come from both collectors. What
    // BuildZipIndex accepted above is refused here, and the failure is returned in m_ok and
    // m_error instead of a file.
    const GeocodingNameIndex twice = cityWriter.Build(0, cities, positions, {"NLD", "city-name index"});
    EXPECT_FALSE(twice.m_ok);
    EXPECT_NE(twice.m_error.find("occurs twice"), std::string::npos) << twice.m_error;
}

TEST_F(NameIndexFileTest, FailedBuildsWriteNothingAndNameCountryIndexAndKey)
{
    struct Case {
        const char* what;
        CityIndexItem zip;
        const char* positionKey; // null: none
        const char* says;
    };
    // The first case fails in the postal codes, since 5000 is above 4095. In the second the postal
    // code is valid, so the error has to come from the position, whose cluster 70000 is set in the
    // loop.
    const Case cases[] = {
        {"an index past 12 bits", Item("AB1", {E(5, 5000, 0, true, true, 42)}), nullptr,
         "ERROR: zip index of GBR: key \"AB1\": area 42 (cluster 5): index 5000 in its cluster is beyond 12 bits"},
        {"an extended postal code past 16 bits", Item("AB1", {E(5, 1, 0)}), "AB1 2CD",
         "ERROR: zip index of GBR: key \"AB1 2CD\": position (1, 2): cluster id 70000 or extra value 0 is beyond 16 "
         "bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CityIndexItemCollector zips;
        zips.Add(c.zip);
        PositionIndexItemCollector positions;
        if (c.positionKey) {
            PositionIndexItem p(c.positionKey);
            p.AddEntry({1, 2, 70000, 0});
            positions.Add(p);
        }
        GeocodingNameIndexWriter writer(stats);
        LogCapture log;
        Asserts asserts;
        // The section starts with values other than 0, which shows that a failed build resets it.
        // A caller then does not store a section pointing at nothing.
        QVFSection section(9, 9);
        EXPECT_FALSE(writer.BuildZipIndex(section, zips, positions, {"GBR", "zip index"}, file.get()));
        EXPECT_EQ(section.m_offset, 0u);
        EXPECT_EQ(section.m_length, 0u);
        EXPECT_TRUE(log.Contains(c.says)) << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_GE(asserts.Count(), 1u);
        // Only the lead from SetUp is in the file: the check comes before the first byte is
        // written, so no half index is left behind.
        EXPECT_EQ(FileBytes().size(), 37u);
    }
}

TEST_F(NameIndexFileTest, ReadBackFindsWhatDoesNotMatch)
{
    CityIndexItemCollector built;
    built.Add(Item("BONN", {E(1, 1, 0)}));
    built.Add(Item("ULM", {E(2, 2, 0)}));
    PositionIndexItemCollector positions;
    PositionIndexItem p("1234 AB");
    p.AddEntry({5, 6, 7, 0});
    positions.Add(p);
    GeocodingNameIndexWriter writer(stats);
    // Build returns head and data in memory, so the cases can check one index again and again
    // against different items without a file.
    const GeocodingNameIndex index = writer.Build(1, built, positions, {"NLD", "zip index"});
    ASSERT_TRUE(index.m_ok) << index.m_error;

    struct Case {
        const char* what;
        std::vector<CityIndexItem> items;
        std::vector<std::pair<const char*, PositionIndexItem::Entry>> positions;
        const char* says;
    };
    // The check goes from the given items to the index and not back: the first case leaves out
    // "ULM" and still passes, so surplus keys in the index are not reported. "ULM" as a position
    // is found as a key, but its node is a city node, hence 0 position hits.
    const Case cases[] = {
        {"the items the index was built from", {Item("BONN", {E(1, 1, 0)})}, {{"1234 AB", {5, 6, 7, 0}}}, ""},
        {"a key not in the index", {Item("KIEL", {E(1, 1, 0)})}, {}, "key \"KIEL\" is not found"},
        {"other entries", {Item("BONN", {E(1, 2, 0)})}, {}, "no hit of key \"BONN\" matches its 1 entries"},
        {"a city key read as a position", {}, {{"ULM", {1, 1, 2, 0}}},
         "extended postal code \"ULM\" has 0 position hits, not one"},
        {"another position", {}, {{"1234 AB", {5, 6, 8, 0}}},
         "the position hit of \"1234 AB\" does not match: position node of \"1234 AB\" does not match its 1 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CityIndexItemCollector items;
        for (const CityIndexItem& i : c.items)
            items.Add(i);
        PositionIndexItemCollector pos;
        for (const auto& [key, e] : c.positions) {
            PositionIndexItem item(key);
            item.AddEntry(e);
            pos.Add(item);
        }
        std::string error;
        // Success is expected exactly when no message is expected, so the flag and the text cannot
        // contradict each other.
        EXPECT_EQ(GeocodingNameIndexWriter::CheckNameIndex(index.m_head, index.m_data, items, pos, error),
                  std::string(c.says).empty());
        EXPECT_EQ(error, c.says);
    }
}

TEST(NameIndexReadBack, LargeIndexReportsItsFirstFailure)
{
    // Enough keys for the read-back to run in chunks on threads of their own.
    CityIndexItemCollector none;
    PositionIndexItemCollector positions;
    for (uint32_t i = 0; i < 20000; ++i)
        positions.Add(("P" + std::to_string(i)).c_str(), {int32_t(i), -int32_t(i), i % 65536, 0});
    GeocodingNameIndexStatistics stats;
    GeocodingNameIndexWriter writer(stats);
    const GeocodingNameIndex index = writer.Build(1, none, positions, {"GBR", "zip index"});
    ASSERT_TRUE(index.m_ok) << index.m_error;
    // The same keys with two changed positions, one near the end and one near the start.
    PositionIndexItemCollector changed;
    for (uint32_t i = 0; i < 20000; ++i)
        changed.Add(("P" + std::to_string(i)).c_str(),
                    {int32_t(i) + (i == 19000 || i == 1234 ? 1 : 0), -int32_t(i), i % 65536, 0});
    std::string error;
    EXPECT_FALSE(GeocodingNameIndexWriter::CheckNameIndex(index.m_head, index.m_data, none, changed, error));
    // Whichever chunk finishes first, the error has to name P1234 and not P19000, so that the
    // message is the same on every run. rfind with position 0 tests for the beginning of the text,
    // because the details after it do not matter here.
    EXPECT_EQ(error.rfind("the position hit of \"P1234\" does not match", 0), 0u) << error;
}

} // namespace

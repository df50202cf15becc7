// Street sets and street-name index items: written from on-board streets made here, read back by
// the project's reader (OnBStreetSet) and by a decoder of this file written from the layout alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Export/ExportGeocoding/StreetExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h"
#include "tests/common/AssertionCount.h"
#include "tests/common/LogCapture.h"
#include "tests/geocoding_import/StreetSetDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using StreetData = StreetExporter::StreetData;

// Checks how analysed streets are packed into a street set and into the street-name index.
// Hand-made StreetData goes through StreetExporter::WriteStreetSet, which fills a byte vector and,
// in the same call, the two NameIndexItems collections given to the exporter. The bytes are
// compared with literal layouts and read back by DecodeStreetSet and OnBStreetSet, whose answers
// must agree. Index nodes are tested apart from that, on items built entry by entry, by their
// size, flag bits and content.
uint32_t EdgeId(uint32_t layer, uint32_t cluster, uint32_t index)
{
    // Nothing is masked, so a cluster of 2^21 or more, or an index above 255, would spill into the
    // next field. EdgeId(4, 100, 3) gives 0x80006403.
    return ((layer << 21 | cluster) << 8) | index;
}

StreetData Street(const std::vector<uint32_t>& edges, uint8_t flag = 0, uint8_t kind = 0, uint32_t index = 0,
                  const std::string& name = "Weg", int32_t major = 7, int32_t minor = 0)
{
    StreetData s;
    for (uint32_t e : edges) {
        s.m_entryEdges.Add(e);
        // Made-up references, one per packed edge, so that the two arrays stay equally long. Edge
        // index 3 gets 1003.
        s.m_entryEdgeRefs.Add(1000 + (e & 0xFF));
    }
    s.m_directionFlag = flag;
    s.m_nameKind = kind;
    s.m_nameIndex = index;
    s.m_name = name;
    s.m_major_id = major;
    s.m_minor_id = minor;
    return s;
}

struct SetCase {
    const char* name;
    std::vector<StreetData> streets;
    // The expected first three bytes of the set, checked even where the whole set is not compared.
    uint32_t simple, complex, clusters;
    Bytes expected; // the whole set; empty: not compared
};

TEST(StreetSet, FormsOfTheStreetRecords)
{
    // a and b share a cluster and so one entry of the cluster table. Its three bytes hold layer
    // and cluster, low byte first: 4 << 21 | 100 is 0x800064, hence 100, 0, 0x80.
    const uint32_t a = EdgeId(4, 100, 3), b = EdgeId(4, 100, 9), c = EdgeId(0, 7, 1), d = EdgeId(4, 101, 2);
    std::vector<StreetData> seventeen;
    for (uint32_t k = 0; k < 17; ++k)
        seventeen.push_back(Street({EdgeId(1, k, 0)}));
    // After the three counts and the cluster table, a simple street takes two bytes: the edge
    // index, then the direction in bit 4 above the position in the cluster table. In the first
    // case a gives 3, 0x10 and c gives 1, 1. Four bits reach position 15, so the street in the
    // 17th cluster, position 16, needs a complex record.
    const std::vector<SetCase> cases = {
        {"one edge each, first official name: X = 0",
         {Street({a}, 1), Street({c}), Street({b})},
         3, 0, 2,
         {3, 0, 2, 100, 0, 0x80, 7, 0, 0, 3, 0x10, 1, 1, 9, 0}},
        {"second alternate name, one edge: edge-list form without entries",
         {Street({a}, 1, 1, 1)},
         0, 1, 1,
         {0, 1, 1, 100, 0, 0x80, 0x80 | 0x40 | (1 << 2) | 1, 3, 0, 0, 0}},
        {"two entry edges: two-edge form",
         {Street({a, d})},
         0, 1, 2,
         {0, 1, 2, 100, 0, 0x80, 101, 0, 0x80, 0x00, 3, 0, 2, 1}},
        {"four entry edges: the fourth, third and second in the multi-edge area",
         {Street({a, b, c, d}, 0, 2, 3)},
         0, 1, 3,
         {0, 1, 3, 100, 0, 0x80, 7, 0, 0, 101, 0, 0x80, 0x80 | (3 << 2) | 2, 3, 0, 1, 0, 2, 0x82, 1, 0x81, 9, 0x00}},
        {"the 17th cluster: its one-edge street is complex", seventeen, 16, 1, 17, {}},
    };
    for (const SetCase& t : cases) {
        SCOPED_TRACE(t.name);
        VyArray<StreetData> analysed;
        for (const StreetData& s : t.streets)
            analysed.Add(s);
        NameIndexItems<StreetIndexItem> items;
        NameIndexItems<LocalStreetIndexItem> local;
        // The exporter fills items and local too. The values 5 and 77 come back as unit index and
        // unit in the index entries, as StreetsOfOneNameShareTheirIndexItems checks.
        StreetExporter exporter(items, local, 49, 5, 77);
        Bytes set;
        std::string reason;
        ASSERT_TRUE(exporter.WriteStreetSet(analysed, set, reason)) << reason;
        EXPECT_TRUE(exporter.VerifyStreetSet(analysed, set, reason)) << reason;
        // In the edge-list form the first byte is 0x80, plus 0x40 for direction 1, with the name
        // index from bit 2 and the name kind below it. With four edges, a follows as 3, 0, then
        // comes 1, 0 where a single edge has 0, 0. The multi-edge area lists d, c, b. There 0x80
        // on the cluster position says another edge follows, so b ends the list with 0x00.
        if (!t.expected.empty()) {
            EXPECT_EQ(set, t.expected);
        }
        ASSERT_GE(set.size(), 3u);
        EXPECT_EQ(set[0], t.simple);
        EXPECT_EQ(set[1], t.complex);
        EXPECT_EQ(set[2], t.clusters);
        // Both readers give every street with its entry edges (the further ones of the edge-list
        // form in reverse), direction and name.
        std::vector<DecodedStreet> decoded;
        ASSERT_TRUE(DecodeStreetSet(set, decoded));
        ASSERT_EQ(decoded.size(), t.streets.size());
        const OnBStreetSet reader(set.data(), uint32_t(set.size()));
        // Streets come simple first: the 17th cluster's street is the last one.
        for (size_t i = 0; i < decoded.size(); ++i) {
            OnBStreetData read;
            ASSERT_TRUE(reader.GetStreet(uint32_t(i), read));
            EXPECT_EQ(read.m_edges, decoded[i].edges);
            EXPECT_EQ(read.m_flag, decoded[i].flag);
            EXPECT_EQ(read.m_value2, decoded[i].kind);
            EXPECT_EQ(read.m_value4, decoded[i].index);
        }
    }
}

TEST(StreetSet, MoreThan255StreetsFailWithTheLogLine)
{
    LogCapture log;
    VyArray<StreetData> analysed;
    // One street above the limit, as the counts in the set are single bytes. The streets share one
    // cluster, so the number of clusters plays no part in the failure.
    for (uint32_t i = 0; i < 256; ++i)
        analysed.Add(Street({EdgeId(4, 100, i % 256)}));
    NameIndexItems<StreetIndexItem> items;
    NameIndexItems<LocalStreetIndexItem> local;
    StreetExporter exporter(items, local, 49, 0, 0);
    Bytes set;
    std::string reason;
    EXPECT_FALSE(exporter.WriteStreetSet(analysed, set, reason));
    EXPECT_EQ(reason, "256 streets, more than a street set holds (255)");
    EXPECT_TRUE(log.Contains("Smallestunits with more than 255 streets. (256)"));
    EXPECT_TRUE(set.empty());
}

// Two streets of one normalised name in one unit: one item of each kind, both streets' entries.
TEST(StreetSet, StreetsOfOneNameShareTheirIndexItems)
{
    VyArray<StreetData> analysed;
    analysed.Add(Street({EdgeId(4, 100, 1)}, 0, 0, 0, "Hauptstrasse", 11, 3));
    analysed.Add(Street({EdgeId(4, 100, 2)}, 0, 0, 0, "Hauptstrasse", 12, -1));
    NameIndexItems<StreetIndexItem> items;
    NameIndexItems<LocalStreetIndexItem> local;
    StreetExporter exporter(items, local, 49, 5, 77);
    Bytes set;
    std::string reason;
    ASSERT_TRUE(exporter.WriteStreetSet(analysed, set, reason)) << reason;
    // Looked up by the normalised name, here in capitals, not by the name as given.
    const StreetIndexItem* item = items.Find("HAUPTSTRASSE");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetEntries().size(), 2u);
    // Both are one-edge streets with the first official name, so they keep their input order in
    // the set, and the street index is the position there.
    EXPECT_EQ(item->GetEntries()[0].m_streetIndex, 0u);
    EXPECT_EQ(item->GetEntries()[1].m_streetIndex, 1u);
    EXPECT_EQ(item->GetEntries()[0].m_unitIndex, 5u);
    EXPECT_EQ(item->GetEntries()[0].m_unit, 77u);
    EXPECT_EQ(item->GetEntries()[0].m_minorId, 3u);
    EXPECT_EQ(item->GetEntries()[1].m_minorId, 0u); // negative: none
    const LocalStreetIndexItem* localItem = local.Find("HAUPTSTRASSE");
    ASSERT_NE(localItem, nullptr);
    EXPECT_EQ(localItem->GetEntries().size(), 2u);
    EXPECT_EQ(items.Size(), local.Size());
}

struct NodeCase {
    const char* name;
    std::vector<StreetIndexItem::Entry> entries;
    std::vector<uint32_t> nodeSizes; // byte size of each node in order
};

// Unit indexes 15, 16 and 2048 in the first node; 63, 64 and 8192 in a following one; a minor id
// of 0 is not stored.
TEST(StreetIndexNodes, UnitIndexesTakeTheNarrowestForm)
{
    // The narrowest node takes 5 bytes. A first unit index of 16 adds one byte and a minor id two,
    // giving 8, while 2048 adds two bytes, giving 7. In following nodes the steps come at 64 and
    // 8192.
    const NodeCase cases[] = {
        {"first 15, minor 0", {{15, 3, 0, 100, 0}}, {5}},
        {"first 16, with minor", {{16, 3, 0, 100, 9}}, {8}},
        {"first 2048", {{2048, 3, 0, 100, 0}}, {7}},
        {"following 63, 64, 8192", {{0, 0, 0, 1, 0}, {63, 1, 0, 2, 0}, {64, 2, 0, 3, 0}, {8192, 3, 0, 4, 0}},
         {5, 5, 6, 7}},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreetIndexItem item("WEG");
        for (const auto& e : c.entries)
            item.AddEntry(e);
        Bytes node;
        item.CreateDataNode(node);
        uint32_t total = 0;
        for (uint32_t n : c.nodeSizes)
            total += n;
        EXPECT_EQ(node.size(), total);
        EXPECT_EQ(OnBFirstStreetIndexDataNode::GetSize(node.data(), uint32_t(node.size())), total);
        EXPECT_EQ(node[0] & 0x03, 0);
        // Bit 2 of the first node tells whether following nodes exist.
        EXPECT_EQ((node[0] & 0x04) != 0, c.entries.size() > 1);
        std::vector<OnBStreetIndexEntry> read;
        ASSERT_TRUE(ReadStreetIndexDataNode(node.data(), uint32_t(node.size()), false, read));
        ASSERT_EQ(read.size(), c.entries.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].m_unitIndex, c.entries[i].m_unitIndex);
            EXPECT_EQ(read[i].m_majorId, c.entries[i].m_majorId);
            EXPECT_EQ(read[i].m_minorId, c.entries[i].m_minorId);
        }
        // The last node says no other follows.
        uint32_t at = 0;
        // Adds up the nodes before the last: 5 + 5 + 6 puts it at byte 16 in the four-entry case.
        for (size_t i = 0; i + 1 < c.nodeSizes.size(); ++i)
            at += c.nodeSizes[i];
        // With one entry there is no following node, and nodeSizes[0] would index one past the end
        // of the buffer. In a following node, bit 0 says that another comes after it.
        if (c.entries.size() > 1) {
            EXPECT_EQ(node[at] & 0x01, 0);
            EXPECT_EQ(node[c.nodeSizes[0]] & 0x01, c.entries.size() > 2 ? 1 : 0);
        }
        EXPECT_TRUE(item.VerifyDataNode(node));
    }
}

// Local nodes: street index 3 in the following node's bits 2-7, 4 in an extra byte.
TEST(StreetIndexNodes, LocalStreetIndexesThreeAndFour)
{
    LocalStreetIndexItem item("WEG");
    item.AddEntry({20, 1, 0});
    item.AddEntry({3, 2, 0});
    item.AddEntry({4, 3, 5});
    Bytes node;
    item.CreateDataNode(node);
    // First: flag byte and extra byte (20 >= 16), u24; then 1 + 3; then 2 + 3 + 2.
    ASSERT_EQ(node.size(), 5u + 4u + 7u);
    // Bit 2 says that nodes follow, bit 3 that the street index is in the extra byte.
    EXPECT_EQ(node[0], 0x04 | 0x08);
    EXPECT_EQ(node[1], 20);
    // The second node starts after 5 bytes, the third after 5 + 4. Bit 0 is set here because one
    // more follows, and index 3 in bits 2 and up makes the byte 13.
    EXPECT_EQ(node[5], 0x01 | (3 << 2));
    // Bit 0 is clear in the last node, and bit 1 marks the extra byte that holds 4.
    EXPECT_EQ(node[9], 0x02);
    EXPECT_EQ(node[10], 4);
    EXPECT_EQ(OnBLocalStreetIndexDataNode::GetSize(node.data(), uint32_t(node.size())), node.size());
    EXPECT_TRUE(item.VerifyDataNode(node));
}

} // namespace

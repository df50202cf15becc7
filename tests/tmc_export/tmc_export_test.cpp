// Location units, linear reference blocks, location B-trees and block arrays, the country
// table and the checks, read back from a map file written by the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/Common/BTreeBuilder.h"
#include "Export/Common/QVFOffsetArrayExporter.h"
#include "Export/ExportTMC/TMCExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "tests/common/AssertionCount.h"

using namespace OnBTMC;

namespace {

// The map file being written, read back as the device reads it (B-tree descent by hand).
class FileReader : public TMCLocationReader {
public:
    // Just keeps the path and opens nothing, so a reader can exist before its file does, as the
    // fixture's member does with an empty path.
    explicit FileReader(const std::string& path) : m_path(path) {}
    // The file as it stands (read again when its size changed).
    const std::vector<uint8_t>& Bytes()
    {
        // The error_code overload does not throw. For a file that cannot be read the stream below
        // yields nothing, so the result is empty.
        std::error_code ec;
        const auto size = std::filesystem::file_size(m_path, ec);
        // A different size is the one sign of new content, which fits a file that grows as blocks
        // are added. A change in place that keeps the size is not noticed. The returned reference
        // shows new bytes after the next reload, so callers that need a fixed state copy it.
        if (ec || size != m_bytes.size()) {
            std::ifstream in(m_path, std::ios::binary);
            m_bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return m_bytes;
    }
    bool Read(uint32_t offset, uint32_t count, std::vector<uint8_t>& out) override
    {
        const std::vector<uint8_t>& b = Bytes();
        // The sum is taken in 64 bits, since offset 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits
        // and pass the test. On failure out is left untouched.
        if (uint64_t(offset) + count > b.size())
            return false;
        out.assign(b.begin() + offset, b.begin() + offset + count);
        return true;
    }
    bool Find(uint32_t levels, uint32_t root, uint16_t code, uint16_t& unit, uint8_t& element) override
    {
        // Counted before anything is checked, so failed lookups count too. The CA_Lite test
        // compares these numbers.
        ++finds[code];
        const std::vector<uint8_t>& b = Bytes();
        uint32_t off = root;
        // levels includes the leaf level, so the loop goes down levels - 1 times. With one level
        // the root is the leaf and the loop is skipped.
        for (uint32_t level = levels; level > 1; --level) {
            if (off + TMCExporter::kNodeSize > b.size())
                return false;
            const uint8_t* img = b.data() + off;
            // Child 0 holds the codes below the first key, and keys are numbered from 1. The last
            // key not above the code wins, so a code equal to key j goes to child j.
            uint32_t child = OnBBTreeShortKeyInnerNode::GetChild(img, 0);
            for (uint32_t j = 1; j <= OnBBTreeShortKeyInnerNode::GetKeyCount(img); ++j)
                if (OnBBTreeShortKeyInnerNode::GetKey(img, j) <= code)
                    child = OnBBTreeShortKeyInnerNode::GetChild(img, j);
            off = child;
        }
        // Zero levels is what the entry of a table without locations holds; there is no leaf to
        // search then.
        if (levels == 0 || off + TMCExporter::kNodeSize > b.size())
            return false;
        const uint8_t* leaf = b.data() + off;
        // A leaf is a 4-byte count followed by entries of 6 bytes: code in 2, unit in 2, element
        // in 1, and a last byte that is not read here. A node of 4000 bytes thus has room for
        // (4000 - 4) / 6 = 666 entries.
        for (uint32_t i = 0; i < BitMaskAccessor::GetU32(leaf); ++i) {
            const uint8_t* e = leaf + 4 + 6 * i;
            if (BitMaskAccessor::GetU16(e) == code) {
                unit = BitMaskAccessor::GetU16(e + 2);
                element = e[4];
                return true;
            }
        }
        return false;
    }

    std::map<uint16_t, int> finds; // lookups per code

private:
    std::string m_path;
    std::vector<uint8_t> m_bytes;
};

// Gives each test an empty database and a map file. Tests insert routing edges and location
// chains, let the exporter write a table, and read the file back through a reader that the
// exporter's own checks use as well.
class TmcExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name is part of both file names, so tests do not write into each other's files.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dbPath = ::testing::TempDir() + "qvf_tmcx_" + name + ".dbs";
        mapPath = ::testing::TempDir() + "qvf_tmcx_" + name + ".qvf";
        std::remove(dbPath.c_str());
        ASSERT_TRUE(ProDatabase::Cluster().open(dbPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        file = std::make_unique<File>(MrString(mapPath.c_str()), File::kGenericRead | File::kGenericWrite, 0,
                                      File::kCreateAlways, File::kAttributeNormal);
        ASSERT_EQ(file->Open(), 0u);
        uint32_t w = 0;
        const uint8_t lead[16] = {};
        // The offsets checked below build on these 16 bytes: the first unit written starts at
        // offset 16.
        file->Write(lead, 16, w); // blocks do not start at offset 0
        reader = FileReader(mapPath);
        exporter.SetOutputFile(file.get());
        // The exporter gets the address of the member, so a reader installed here has to live as
        // long as exports run. Tests replace it to make the checks fail or to use the built-in
        // reading.
        exporter.SetCheckReader(&reader);
    }
    void TearDown() override
    {
        // Closed before the removal below, because some platforms refuse to delete a file that is
        // still open.
        file->Close();
        ProDatabase::Cluster().close();
        std::remove(dbPath.c_str());
        std::remove(mapPath.c_str());
    }

    // Routing edges in one cluster of the given layer, number and zone.
    std::vector<dbReference<DbRoutingEdge>> Edges(int count, int32_t clusterNumber = 7, int32_t zone = 1,
                                                  uint8_t layer = 0)
    {
        // The cluster is inserted first, since each edge needs its reference. The cluster record
        // then gets the list of edges and is written back.
        auto cluster = insert(DbRoutingCluster(layer, clusterNumber, 49, false, zone));
        DbRoutingCluster c;
        load(cluster, c);
        std::vector<dbReference<DbRoutingEdge>> out;
        for (int i = 0; i < count; ++i) {
            DbRoutingEdge e;
            e.m_cluster = cluster;
            e.m_layer = layer;
            e.m_exportZone = zone;
            out.push_back(insert(e));
            // The position in this list is what units store as an edge's index, so the order of
            // insertion decides the values the tests expect.
            c.m_routingEdges.push_back(out.back());
        }
        update(cluster, c);
        return out;
    }
    // A chain of locations with codes from firstCode, each on the given edges (one list each).
    std::vector<dbReference<DbLocationId>> Chain(int count, int32_t firstCode,
                                                 const std::vector<dbReference<DbRoutingEdge>>& edges,
                                                 const std::string& name = "Loc", bool ring = false)
    {
        // Two passes: neighbours refer to each other, and a reference exists only once its record
        // is inserted. The first pass stores the locations, the second links them.
        std::vector<dbReference<DbLocationId>> refs;
        for (int i = 0; i < count; ++i) {
            DbLocationId l;
            l.m_id = firstCode + i;
            l.m_countryCode = kRds;
            l.m_locationTableNumber = kTable;
            l.m_locationName = name + std::to_string(i);
            DbLocationId::LocationEdge e;
            // The edges are handed out in turn. With three edges location i gets edge i mod 3;
            // with one edge all locations share it.
            e.m_routingEdgeReference = edges[size_t(i) % edges.size()];
            // Directions alternate, starting with true, so a reader that ignored the bit would be
            // caught.
            e.m_directionAB = i % 2 == 0;
            l.m_edgesToNext.push_back(e);
            l.m_nextChainCounter = 1;
            refs.push_back(insert(l));
        }
        for (int i = 0; i < count; ++i) {
            DbLocationId l;
            load(refs[i], l);
            // In an open chain the first location keeps a null previous reference and the last a
            // null next one. In a ring the modulo joins the ends: for i = 0 and count = 200 the
            // previous index is 199.
            if (i > 0 || ring)
                l.m_negOffLocationId = refs[size_t(i + count - 1) % count];
            if (i + 1 < count || ring)
                l.m_posOffLocationId = refs[size_t(i + 1) % count];
            update(refs[i], l);
        }
        return refs;
    }
    uint8_t* Table(std::vector<uint8_t>& entry)
    {
        // Starts from zeros, so fields that the export leaves alone read as 0. The returned
        // pointer is valid as long as the vector is not resized.
        entry.assign(TMCExporter::kEntrySize, 0);
        exporter.ExportLocationTable(entry.data(), kRds, kTable, 0);
        return entry.data();
    }
    // The units of an entry, read back.
    std::vector<std::vector<uint8_t>> Units(const uint8_t* entry)
    {
        std::vector<uint8_t> array;
        // An entry holds the file offset of the block array in bytes 7 to 10 and its size in bytes
        // 11 and 12.
        EXPECT_TRUE(reader.Read(BitMaskAccessor::GetU32(entry + 7), BitMaskAccessor::GetU16(entry + 11), array));
        std::vector<std::vector<uint8_t>> out;
        // An array too short for its 2-byte count means no units; the count is not read then.
        const uint32_t n = array.size() >= 2 ? QVFOffsetArrayExporter::GetCount(array.data()) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<uint8_t> u;
            const uint32_t start = QVFOffsetArrayExporter::GetOffset24(array.data(), i);
            EXPECT_TRUE(reader.Read(start, QVFOffsetArrayExporter::GetSize24(array.data(), i), u));
            // A unit that cannot be read is still added, empty, so the indexes of the others stay
            // right.
            out.push_back(u);
        }
        return out;
    }
    // The value element of a unit (a default one and a failure when it cannot be read).
    static ValueElement ValueOf(const std::vector<uint8_t>& unit, uint32_t element)
    {
        OnBLocationUnitReader r;
        std::string why;
        ValueElement v;
        // ADD_FAILURE instead of an ASSERT macro, since fatal assertions can be used only in
        // functions that return void. The test goes on with a default value.
        if (!r.Open(unit.data(), unit.size(), why) || !r.GetValue(element, v, why))
            ADD_FAILURE() << why;
        return v;
    }
    // The kinds in header order show the shape of a unit: where it starts and ends, and which
    // elements are references to locations outside it.
    static std::vector<uint32_t> Kinds(const std::vector<uint8_t>& unit)
    {
        OnBLocationUnitReader r;
        std::string why;
        EXPECT_TRUE(r.Open(unit.data(), unit.size(), why)) << why;
        std::vector<uint32_t> kinds;
        for (const HeaderEntry& h : r.Header())
            kinds.push_back(h.kind);
        return kinds;
    }

    // The log lines expected below spell out country code 13 and table 1, so a change here has to
    // be made in those texts as well.
    static constexpr uint8_t kRds = 13;
    static constexpr uint8_t kTable = 1;
    std::string dbPath, mapPath;
    std::unique_ptr<File> file;
    // Declared before the exporter and so destroyed after it, because the exporter points to the
    // reader and the file.
    FileReader reader{""};
    TMCExporter exporter;
};

} // namespace

// ---- Location B-tree with 16-bit keys --------------------------------------------------------

TEST_F(TmcExportTest, LocationBTreeOf666And667Codes)
{
    struct Case {
        uint32_t count, levels;
    };
    // 666 codes fill one leaf exactly, as 4 + 666 * 6 = 4000. One more needs a second leaf and a
    // root above the two, which makes three nodes.
    for (const Case c : {Case{1, 1}, Case{666, 1}, Case{667, 2}}) {
        SCOPED_TRACE(c.count);
        // A new exporter for each case, so the list of B-tree entries starts empty and its size
        // can be compared with the count.
        TMCExporter e;
        e.SetOutputFile(file.get());
        uint64_t before = 0;
        // Taken before the units are built. They go into a vector and not into the file, so the
        // growth measured later is that of the B-tree nodes alone.
        file->GetPosition(before);
        // Fill the table's list through a chain would be slow; units of one element each.
        std::vector<dbReference<DbRoutingEdge>> edges = Edges(1, int32_t(c.count));
        std::vector<uint8_t> units;
        for (uint32_t i = 0; i < c.count; ++i) {
            DbLocationId l;
            // Ids fall as i rises, so the codes reach the B-tree unsorted. For 667 the first id is
            // 70667, stored as 5131, the highest code of all.
            l.m_id = int32_t(70000 + c.count - i); // only the low 16 bits are stored
            l.m_countryCode = 99;
            // Gives table numbers 1, 166 and 167. All cases share one database, and this keeps
            // their locations apart.
            l.m_locationTableNumber = uint8_t(c.count % 250);
            insert(l);
        }
        e.BuildChainUnits(units, 99, uint8_t(c.count % 250));
        ASSERT_EQ(e.BTreeInfos().size(), c.count);
        uint32_t levels = 0, root = 0;
        e.WriteLocationBTree(levels, root);
        uint64_t after = 0;
        file->GetPosition(after);
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(after - before, TMCExporter::kNodeSize * (c.levels == 1 ? 1 : 3)) << "every node takes 4000 bytes";
        EXPECT_EQ(after - root, TMCExporter::kNodeSize) << "the root is written last";
        const std::vector<uint8_t> b = reader.Bytes();
        if (c.levels == 2) {
            // Two leaves need one key. It is the lowest code of the second leaf, here 5131, which
            // is left alone there because the first leaf takes 666 entries.
            const uint8_t* img = b.data() + root;
            EXPECT_EQ(OnBBTreeShortKeyInnerNode::GetKeyCount(img), 1u);
            EXPECT_EQ(OnBBTreeShortKeyInnerNode::GetKey(img, 1), (70000 + 667) & 0xFFFF) << "the 667th code";
            EXPECT_EQ(BitMaskAccessor::GetU32(b.data() + before), 666u);
        }
        // The first, a middle and the last location. Units were numbered in the order of
        // insertion, so the unit is i even though the codes run the other way. For i = 0 and 667
        // codes the search has to take the second leaf.
        for (uint32_t i : {0u, c.count / 2, c.count - 1}) {
            uint16_t unit = 0;
            // Preset to a wrong value, so the 0 checked below must come from the lookup.
            uint8_t element = 9;
            EXPECT_TRUE(reader.Find(levels, root, uint16_t((70000 + c.count - i) & 0xFFFF), unit, element));
            EXPECT_EQ(unit, i);
            EXPECT_EQ(element, 0);
        }
    }
}

TEST_F(TmcExportTest, BlockArrayOfThreeUnits)
{
    // Units of 100, 200 and 50 bytes at 0x1000: made by hand through the unit list.
    TMCExporter e;
    std::vector<uint8_t> array;
    // No output file is set on this exporter: without units there is nothing to write.
    e.WriteBlockArray(array);
    EXPECT_TRUE(array.empty()) << "no unit, no array";
    std::vector<uint32_t> sizes = {100, 200, 50};
    ASSERT_TRUE(QVFOffsetArrayExporter::Export(0x1000, sizes, false, array));
    // 15 bytes are a 2-byte count, a 4-byte base and three 3-byte values. Each value is the end of
    // its unit counted from the base, so sizes 100, 200 and 50 become 100, 300 and 350.
    ASSERT_EQ(array.size(), 15u);
    EXPECT_EQ(QVFOffsetArrayExporter::GetCount(array.data()), 3u);
    EXPECT_EQ(QVFOffsetArrayExporter::GetBase(array.data()), 0x1000u);
    EXPECT_EQ(BitMaskAccessor::GetU24(array.data() + 6), 100u);
    EXPECT_EQ(BitMaskAccessor::GetU24(array.data() + 9), 300u);
    EXPECT_EQ(BitMaskAccessor::GetU24(array.data() + 12), 350u);
}

// ---- Linear reference block ----------------------------------------------------------------

TEST_F(TmcExportTest, LinearReferencesSharedInAUnitAndRepeatedPerUnit)
{
    DbLinearReference a;
    a.m_firstName = "Abc";
    a.m_secondName = "De";
    DbLinearReference b;
    b.m_firstName = "";
    b.m_secondName = "X";
    const auto ra = insert(a), rb = insert(b);
    TMCLinearReferenceBlock block;
    // Both names are stored with a closing NUL: 4 bytes for "Abc" and 3 for "De".
    EXPECT_EQ(TMCLinearReferenceBlock::GetEntrySize(ra), 7u);
    EXPECT_EQ(block.Add(ra), 0);
    EXPECT_EQ(block.Add(rb), 7) << "the next entry starts 7 bytes later";
    EXPECT_EQ(block.Add(ra), 0) << "shared";
    std::vector<uint8_t> out;
    EXPECT_TRUE(block.Write(out));
    // The length is given because the text contains NULs. The second entry has an empty first
    // name, which is a single NUL, so it takes 3 bytes and the block 7 + 3 = 10.
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("Abc\0De\0\0X\0", 10));
    block.Clear();
    // Clear forgets the known references as well as the bytes, so the entry is stored again at 0.
    EXPECT_EQ(block.Add(rb), 0) << "written again in the next unit";
    Asserts asserts;
    // A null reference raises an assertion and returns 0, but adds nothing: the size stays at the
    // 3 bytes of the entry before.
    EXPECT_EQ(block.Add(dbReference<DbLinearReference>()), 0);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(block.GetSize(), 3u);
}

// ---- Units, chains and rings ---------------------------------------------------------------

TEST_F(TmcExportTest, ChainOfThreeAndChainOfOneReadBackAndPassTheChecks)
{
    AllLog log;
    const auto edges = Edges(3);
    DbLinearReference road;
    road.m_firstName = "A1";
    road.m_secondName = "Nord";
    const auto roadRef = insert(road);
    const auto chain = Chain(3, 100, edges);
    // All three locations refer to the same road, so the unit should hold its text once.
    for (const auto& r : chain) {
        DbLocationId l;
        load(r, l);
        l.m_linearReference = roadRef;
        update(r, l);
    }
    // The length 5 keeps the NUL inside the name, and Chain appends the digit after it. What is
    // stored ends before the NUL, and a warning names the location.
    const auto single = Chain(1, 200, edges, std::string("So\0lo", 5));
    std::vector<uint8_t> entry;
    const uint8_t* e = Table(entry);
    EXPECT_TRUE(exporter.Ok()) << exporter.Error();
    EXPECT_TRUE(log.Contains("Check Chain from CountryCode 13 with LocationTableNumber 1 OK"));
    EXPECT_TRUE(log.Contains("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"));
    EXPECT_EQ(e[0], kTable);
    EXPECT_EQ(e[2], 1) << "one leaf";
    const auto units = Units(e);
    ASSERT_EQ(units.size(), 2u);
    // Two bytes for the count, four for the base and three for each of the two units.
    EXPECT_EQ(BitMaskAccessor::GetU16(e + 11), 12) << "block array of two units";
    std::vector<uint8_t> array;
    ASSERT_TRUE(reader.Read(BitMaskAccessor::GetU32(e + 7), 12, array));
    EXPECT_EQ(QVFOffsetArrayExporter::GetBase(array.data()), 16u) << "the units follow the bytes before them";
    EXPECT_EQ(BitMaskAccessor::GetU24(array.data() + 9), units[0].size() + units[1].size());
    EXPECT_EQ(BitMaskAccessor::GetU32(e + 7), 16 + units[0].size() + units[1].size() + TMCExporter::kNodeSize)
        << "units, one B-tree leaf, then the array";
    EXPECT_EQ(Kinds(units[0]), (std::vector<uint32_t>{kFirst, kInside, kLast}));
    EXPECT_EQ(Kinds(units[1]), (std::vector<uint32_t>{kSingle}));
    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(units[0].data(), units[0].size(), why)) << why;
    // The three edges lie in one cluster, which the unit lists once; the edges refer to it by its
    // place in this list.
    EXPECT_EQ(r.Clusters(), (std::vector<uint32_t>{7}));
    for (uint32_t i = 0; i < 3; ++i) {
        ValueElement v;
        ASSERT_TRUE(r.GetValue(i, v, why)) << why;
        EXPECT_EQ(v.name, "Loc" + std::to_string(i));
        EXPECT_EQ(v.flags, kFlagName) << "all edges kept: no code";
        ASSERT_EQ(v.toNext.size(), 1u);
        // The index is the edge's place in its cluster's list, and location i was given edge i.
        EXPECT_EQ(v.toNext[0].edgeIndex, i);
        EXPECT_EQ(v.toNext[0].directionAB, i % 2 == 0);
        std::string first, second;
        ASSERT_TRUE(r.GetLinearReference(i, first, second, why)) << why;
        EXPECT_EQ(first + "/" + second, "A1/Nord");
        // The stored value is a distance from the start of the element. It differs from element to
        // element, but added to the element's offset it leads to the same entry each time.
        EXPECT_EQ(r.Header()[i].offset + v.linearReference, r.LinearReferenceStart()) << "one shared entry";
    }
    // The block ends the unit and holds "A1" and "Nord" with their NULs, 3 + 5 = 8 bytes.
    EXPECT_EQ(r.LinearReferenceStart() + 8, units[0].size());
    ASSERT_TRUE(r.Open(units[1].data(), units[1].size(), why)) << why;
    ValueElement v;
    ASSERT_TRUE(r.GetValue(0, v, why));
    EXPECT_EQ(v.linearReference, 0) << "no linear reference";
    EXPECT_EQ(v.name, "So") << "a name is stored up to a NUL";
    EXPECT_TRUE(log.Contains("Warning: LocationId 200 has a NUL in its name; the name is stored up to it"));
    // With no linear reference the block is empty, so its start falls on the end of the unit.
    EXPECT_EQ(r.LinearReferenceStart(), units[1].size());
}

TEST_F(TmcExportTest, ChainEnteringAndLeavingTheExport)
{
    // Locations 1-2 outside zone 1, 3-4 inside, 5-6 outside again.
    const auto inside = Edges(1, 7, 1);
    const auto outside = Edges(1, 8, 2);
    const auto chain = Chain(6, 1, inside);
    // Indexes 0, 1, 4 and 5 are the locations with codes 1, 2, 5 and 6. Their one edge is moved to
    // the cluster of zone 2.
    for (int i : {0, 1, 4, 5}) {
        DbLocationId l;
        load(chain[i], l);
        l.m_edgesToNext[0].m_routingEdgeReference = outside[0];
        update(chain[i], l);
    }
    exporter.SetExportZones({1});
    AllLog log;
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    EXPECT_TRUE(exporter.Ok()) << exporter.Error();
    EXPECT_TRUE(log.Contains("Check Chain from CountryCode 13 with LocationTableNumber 1 OK"));
    ASSERT_EQ(units.size(), 1u);
    // Location 1 is left out altogether. Location 2 becomes the reference in front, 3 and 4 are
    // stored with their values, and 5 and 6 follow as references of two kinds.
    EXPECT_EQ(Kinds(units[0]), (std::vector<uint32_t>{kBefore, kInside, kInside, kOutside, kAfter}));
    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(units[0].data(), units[0].size(), why));
    const struct {
        uint32_t element;
        uint16_t code;
    } refs[] = {{0, 2}, {3, 5}, {4, 6}};
    // Reference elements carry just the code of a location, so the chain can be followed from here
    // through the B-tree.
    for (const auto& t : refs) {
        uint16_t code = 0;
        EXPECT_TRUE(r.GetReference(t.element, code, why));
        EXPECT_EQ(code, t.code);
    }
    // A delta of 0 at an end says that there is no neighbour within the unit.
    EXPECT_EQ(r.Header()[0].previousDelta, 0);
    EXPECT_EQ(r.Header()[4].nextDelta, 0);
}

TEST_F(TmcExportTest, LongChainSplitsAt4096BytesAndPassesBothWays)
{
    AllLog log;
    const auto edges = Edges(200);
    // Each location about 110 bytes: names of 100 letters.
    Chain(100, 1000, edges, std::string(100, 'n'));
    exporter.SetCheckReader(nullptr); // the checks read through the block cache and B-tree reader
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    EXPECT_TRUE(exporter.Ok()) << exporter.Error();
    EXPECT_TRUE(log.Contains("Check Chain from CountryCode 13 with LocationTableNumber 1 OK"));
    EXPECT_TRUE(log.Contains("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"));
    // 100 locations of about 110 bytes make about 11000 bytes, well over what one unit takes.
    ASSERT_GE(units.size(), 2u);
    for (size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE(u);
        const auto kinds = Kinds(units[u]);
        // A unit is closed after it has passed 4096 bytes, so it may be longer than that. The 200
        // bytes allow for the last element and the reference that ends the unit.
        EXPECT_LE(units[u].size(), 4096u + 200) << "split once past 4096 bytes";
        // Inner borders are marked on both sides: a unit that is continued ends with a reference
        // to the next location, and the one after it begins with a reference back. The real ends
        // of the chain keep kFirst and kLast.
        EXPECT_EQ(kinds.front(), u == 0 ? kFirst : kBefore);
        EXPECT_EQ(kinds.back(), u + 1 == units.size() ? kLast : kAfter);
    }
}

TEST_F(TmcExportTest, UnitClosesBefore257thElement)
{
    // Small elements of one location each: about 16 bytes, so 256 fit below 4096 bytes.
    AllLog log;
    const auto edges = Edges(1);
    for (const auto& ref : Chain(300, 1, edges, "")) {
        DbLocationId l;
        load(ref, l);
        // With a name reference the name is not stored, which keeps the elements small enough for
        // the count to be reached before the size limit.
        l.m_locationNameReference = edges[0]; // no name stored
        update(ref, l);
    }
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    EXPECT_TRUE(exporter.Ok()) << exporter.Error();
    EXPECT_TRUE(log.Contains("Check Chain from CountryCode 13 with LocationTableNumber 1 OK"));
    ASSERT_EQ(units.size(), 2u);
    // The B-tree stores the element number in one byte, so a unit can number its elements from 0
    // to 255. The references at its ends count as elements too.
    EXPECT_LE(Kinds(units[0]).size(), 256u);
    EXPECT_GE(Kinds(units[0]).size(), 250u);
    EXPECT_LT(units[0].size(), 4096u) << "closed by the element count, not the size";
}

TEST_F(TmcExportTest, RingOf200StopsWithTheRingCounterWarning)
{
    AllLog log;
    const auto edges = Edges(1);
    // In the ring location 1 follows location 200, so a walk along the next references has no
    // natural end.
    Chain(200, 1, edges, "R", true);
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    ASSERT_EQ(units.size(), 2u) << "the rest starts a ring of its own";
    const auto kinds = Kinds(units[0]);
    EXPECT_EQ(kinds.size(), 128u) << "the first and 127 further locations: deltas are signed bytes";
    // The first unit takes locations 1 to 128. The remaining 200 - 128 = 72 start again with
    // location 129.
    EXPECT_EQ(Kinds(units[1]).size(), 72u);
    // The second ring runs from 129 to 200, whose next location is 1. That one is already stored
    // in the first unit, so the walk ends there.
    EXPECT_TRUE(log.Contains("Warning: ring of LocationId 129 meets LocationId 1 again; the ring stops there"));
    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(units[0].data(), units[0].size(), why)) << why;
    // The deltas close the ring inside the unit: from element 0 forward by 127 to the last, and
    // from element 127 back by 127 to the first. A signed byte cannot hold 128, which sets the
    // limit of 128 elements.
    EXPECT_EQ(r.Header().front().previousDelta, 127);
    EXPECT_EQ(r.Header().back().nextDelta, -127);
    EXPECT_TRUE(log.Contains("Start Element for Ring with Id 1"));
    EXPECT_TRUE(log.Contains("Warning: not all LocationValueElements could be added from LocationId 1 because "
                             "ringCounter is maximum; don't add LocationId 129"));
}

TEST_F(TmcExportTest, EdgeLimitsDroppedEdgesAndCounters)
{
    AllLog log;
    // 300 edges from previous over two clusters, the counter above 255.
    const auto edgesA = Edges(200, 7);
    const auto edgesB = Edges(100, 9);
    const auto chain = Chain(1, 5, edgesA);
    DbLocationId l;
    load(chain[0], l);
    // 200 edges from cluster 7 and 100 from cluster 9. They are added to the location's previous
    // side; the edge to the next location, made by Chain, stays.
    for (size_t i = 0; i < 300; ++i) {
        DbLocationId::LocationEdge e;
        e.m_routingEdgeReference = i < 200 ? edgesA[i] : edgesB[i - 200];
        l.m_edgesFromPrevious.push_back(e);
    }
    l.m_previousChainCounter = 300;
    update(chain[0], l);
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    ASSERT_EQ(units.size(), 1u);
    const ValueElement v = ValueOf(units[0], 0);
    // At most 255 edges are kept per side, so 45 of the 300 are dropped.
    EXPECT_EQ(v.fromPrevious.size(), 255u);
    // The counter is held at the largest value of its byte. Cut to 8 bits, 300 would read as 44.
    EXPECT_EQ(v.previousChainCounter, 255) << "not the low 8 bits of 300";
    // The texts are compared as the exporter writes them, down to spelling and the blank at the
    // end.
    EXPECT_TRUE(log.Contains("Warning: LocationId 5 has to much maxPosEdges 300 "));
    EXPECT_TRUE(log.Contains("Warning: LocationId 5 has to much posEdges 255 "));
    EXPECT_TRUE(log.Contains("Warning: LocationId 5 are cutted with a posChainCounter 300 "));
    EXPECT_TRUE(log.Contains("Warning: LocationId 5 are cutted with a previousCounter 300 "));
    EXPECT_TRUE(log.Contains("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"));
}

TEST_F(TmcExportTest, The65thClusterOfAUnitIsLeftOut)
{
    AllLog log;
    std::vector<dbReference<DbRoutingEdge>> edges;
    // One edge in each of 65 clusters, so every location brings a new cluster into the unit.
    for (int c = 0; c < 65; ++c)
        edges.push_back(Edges(1, 100 + c)[0]);
    Chain(65, 1, edges);
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    ASSERT_EQ(units.size(), 1u);
    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(units[0].data(), units[0].size(), why)) << why;
    EXPECT_EQ(r.Clusters().size(), 64u);
    ValueElement v;
    // Element 64 is location 65, whose only edge lies in the 65th cluster. The location is kept
    // and loses just that edge.
    ASSERT_TRUE(r.GetValue(64, v, why));
    EXPECT_TRUE(v.toNext.empty());
    EXPECT_EQ(v.flags & (kFlagCode | kFlagRoutingCut), kFlagCode | kFlagRoutingCut) << "the edge counts as dropped";
    // The code is stored because an edge was dropped; elements that keep all their edges have no
    // code.
    EXPECT_EQ(v.code, 65);
    // Cluster indexes go up to 63, so index 64 is refused. The warning has to appear exactly once
    // for this edge.
    EXPECT_EQ(log.StartingWith("Warning: RoutingEdge with OID " + std::to_string(edges[64].getOid()) +
                               " could not be added, because the clusterArrayIndex is 64 (max. 63) ")
                  .size(),
              1u);
    EXPECT_TRUE(log.Contains("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"))
        << "its stored count differs from the list: not compared";
}

// ---- Country table -------------------------------------------------------------------------

namespace {

// One location table of a country record: its number, the start flag for the export and the
// conditional access type.
struct TableSpec {
    uint8_t number;
    bool start;
    uint8_t ca;
};

} // namespace

// Adds country records to the fixture. Export then picks the tables to write from such a record,
// and the tests look at the resulting entries.
class TmcCountryTest : public TmcExportTest {
protected:
    dbReference<DbCountryCode> Country(uint8_t id, const std::vector<TableSpec>& tables)
    {
        DbCountryCode c;
        c.m_id = id;
        // Every country gets the same RDS code whatever its id, so locations stored once serve all
        // cases, while the id selects the rules for a country.
        c.m_countryCodeTMC = kRds;
        c.m_countryIdTMC = 4711;
        for (const TableSpec& t : tables) {
            DbLocationTable l;
            l.m_locationTableNumberTMC = t.number;
            l.m_startTMCExport = t.start;
            l.m_conditionalAccessType = t.ca;
            c.m_locationTableArray.push_back(l);
        }
        return insert(c);
    }
    // One location in table number, on an edge of the zone.
    void Location(uint8_t table, int32_t zone)
    {
        // A cluster number of its own for each table, so the edge is index 0 in its cluster.
        const auto edge = Edges(1, 10 + table, zone);
        DbLocationId l;
        // The code follows from the table number, 532 for table 32, which lets later lookups work
        // it out from an entry.
        l.m_id = 500 + table;
        l.m_countryCode = kRds;
        l.m_locationTableNumber = table;
        DbLocationId::LocationEdge e;
        e.m_routingEdgeReference = edge[0];
        l.m_edgesToNext.push_back(e);
        insert(l);
    }
    // Table numbers of the entries, after checking the count and byte 0.
    static std::vector<int> Entries(const std::vector<uint8_t>& table)
    {
        std::vector<int> out;
        EXPECT_GE(table.size(), 2u);
        // EXPECT does not end the function, so a record without its two head bytes has to be left
        // here before byte 1 is used.
        if (table.size() < 2)
            return out;
        EXPECT_EQ(table.size(), 2u + TMCExporter::kEntrySize * table[1]) << "byte 1 counts the entries";
        // The second condition keeps the loop inside the vector when the count in byte 1 is larger
        // than the data.
        for (uint32_t i = 0; i < table[1] && 2 + TMCExporter::kEntrySize * (i + 1) <= table.size(); ++i)
            out.push_back(table[2 + TMCExporter::kEntrySize * i]);
        return out;
    }
    // Compared before and after an export to see whether anything was written.
    uint64_t FileSize()
    {
        uint64_t size = 0;
        file->GetSize(size);
        return size;
    }
};

TEST_F(TmcCountryTest, TableSelection)
{
    // The locations are stored once and shared by all cases below; each case makes its own country
    // record.
    for (uint8_t t : {1, 2, 3, 30, 32})
        Location(t, 1);
    Location(40, 2); // outside zone 1
    // A null line means that no log text is checked for the case. The entries are listed in the
    // order expected in the table, which need not be the order of the record.
    const struct Case {
        const char* what;
        uint8_t id;
        std::vector<TableSpec> tables;
        bool tmc, pay, alias;
        std::vector<int> entries;
        const char* line;
    } cases[] = {
        {"TMC off", 49, {{1, true, 0}}, false, false, false, {}, nullptr},
        {"Great Britain without pay-TMC", 44, {{1, true, 0}}, true, false, false, {},
         "Pay - TMC export from Country 13 (Id=44) not allowed"},
        {"Great Britain with pay-TMC", 44, {{1, true, 2}, {2, true, 1}}, true, true, false, {1, 2}, nullptr},
        {"France's type-1 table", 33, {{32, true, 0}, {30, true, 1}}, true, false, false, {32},
         "For LocationTable 30 from the CountryCode=33 (France) it is not neccessary to build an own LocationBlock"},
        {"start flag 0", 49, {{1, false, 0}}, true, false, false, {},
         "Warning: StartTMCExport not possible; see table DbCountryCode (CountryCode=13)(Id=49) with "
         "LocationTableNumber 1"},
        {"a table outside the zones", 49, {{40, true, 0}}, true, false, false, {}, nullptr},
        {"second of three skipped", 49, {{1, true, 0}, {2, false, 0}, {3, true, 0}}, true, false, false, {1, 3},
         nullptr},
        {"CA_Lite alias after table 32", 33, {{30, true, 1}, {1, true, 0}, {32, true, 0}}, true, false, true,
         {1, 32, 30}, "Check Entry from CountryCode 13 with LocationTableNumber 30 OK"},
        {"CA_Lite alias without table 32", 33, {{30, true, 1}, {1, true, 0}}, true, false, true, {1},
         "Error: Can't add LocationTableEntry from CountryCode 33 for CA_Lite"},
    };
    exporter.SetExportZones({1});
    // All cases use one exporter and append to one file, so each has to work whatever the earlier
    // ones left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllLog log;
        const auto country = Country(c.id, c.tables);
        const uint64_t before = FileSize();
        std::vector<uint8_t> table;
        exporter.Export(table, country, c.tmc, c.pay, c.alias);
        EXPECT_EQ(Entries(table), c.entries);
        // With no table selected the record is two zeros: even the RDS code in byte 0 is left out.
        if (c.entries.empty()) {
            EXPECT_EQ(table, (std::vector<uint8_t>{0, 0}));
            EXPECT_EQ(FileSize(), before) << "nothing written";
        } else {
            EXPECT_EQ(table[0], kRds) << "the RDS country code";
            EXPECT_GT(FileSize(), before);
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(c.line));
        }
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const uint8_t* e = table.data() + 2 + TMCExporter::kEntrySize * i;
            // The alias entry is put last, wherever table 30 stands in the record: tables 30, 1,
            // 32 give entries 1, 32, 30.
            if (c.entries[i] == 30) {
                // The alias shares the blocks of the entry before it.
                EXPECT_EQ(e[1], 1);
                // Bytes 2 to 12 hold the levels, the root and the place of the block array, and
                // they equal those of the entry before. Only the table number and the access type
                // in bytes 0 and 1 are the alias's own. Looking back one entry works because table
                // 32 comes first.
                EXPECT_TRUE(std::equal(e + 2, e + 13, e + 2 - TMCExporter::kEntrySize));
                continue;
            }
            EXPECT_EQ(e[2], 1);
            uint16_t unit = 9;
            uint8_t element = 9;
            // Each table has a single location, so it is found as element 0 of unit 0.
            EXPECT_TRUE(reader.Find(e[2], BitMaskAccessor::GetU32(e + 3), uint16_t(500 + e[0]), unit, element));
            EXPECT_EQ(unit, 0);
            EXPECT_EQ(Units(e).size(), 1u);
        }
        // A table that is skipped, or an alias that cannot be added, leaves a log line but does
        // not count as a failed export.
        EXPECT_TRUE(exporter.Ok()) << exporter.Error();
    }
}

TEST_F(TmcCountryTest, EveryLoadedTableWithoutZones)
{
    // No export zones are set in this test, so the zone of the edge does not matter and zone 2 is
    // exported like the others.
    Location(40, 2);
    const auto country = Country(49, {{40, true, 0}, {41, true, 0}});
    AllLog log;
    std::vector<uint8_t> table;
    exporter.Export(table, country, true, false, false);
    EXPECT_EQ(Entries(table), (std::vector<int>{40, 41}));
    EXPECT_TRUE(log.Contains("Warning: no LocationBlocksData exists")) << "table 41 has no location";
    // Table 41 still gets its entry. It has no B-tree and no block array, so levels, root and
    // array size are 0.
    const uint8_t* empty = table.data() + 2 + TMCExporter::kEntrySize;
    EXPECT_EQ(empty[2], 0);
    EXPECT_EQ(BitMaskAccessor::GetU32(empty + 3), 0u);
    EXPECT_EQ(BitMaskAccessor::GetU16(empty + 11), 0);
    // Without locations there is no chain to follow, so no result of a chain check is logged for
    // this table.
    EXPECT_FALSE(log.HasPrefix("Check Chain from CountryCode 13 with LocationTableNumber 41"));
}

// ---- Checks --------------------------------------------------------------------------------

// A reader whose B-tree answers move one location to another element.
class MisleadingReader : public FileReader {
public:
    using FileReader::FileReader;
    // Looks the code up properly first and then moves the answer by one element. For location 101
    // in a chain of 100 to 102 the checks are led to element 2, which belongs to 102, while the
    // file itself is correct.
    bool Find(uint32_t levels, uint32_t root, uint16_t code, uint16_t& unit, uint8_t& element) override
    {
        const bool found = FileReader::Find(levels, root, code, unit, element);
        if (code == m_code)
            element = uint8_t(element + 1);
        return found;
    }
    uint16_t m_code = 0;
};

TEST_F(TmcExportTest, ChecksFailNamingTheLocation)
{
    const auto edges = Edges(3);
    Chain(3, 100, edges);
    MisleadingReader wrong(mapPath);
    wrong.m_code = 101;
    // Takes the place of the fixture's reader and works on the same file, so the only thing wrong
    // is the answer for one code.
    exporter.SetCheckReader(&wrong);
    AllLog log;
    Asserts asserts;
    std::vector<uint8_t> entry;
    Table(entry);
    EXPECT_TRUE(log.Contains("Error: Check Chain from CountryCode 13 with LocationTableNumber 1 FAILED"));
    EXPECT_TRUE(log.Contains("Error: Check Entry from CountryCode 13 with LocationTableNumber 1 FAILED"));
    EXPECT_FALSE(exporter.Ok());
    EXPECT_NE(exporter.Error().find("TMC country code 13, location table 1, location 101"), std::string::npos)
        << exporter.Error();
    // The first failure is logged as it happens, before the FAILED lines: a console run shows it.
    const std::vector<std::string> errors = log.StartingWith("Error: ");
    // The three lines are the first failure with its details, then the FAILED line of the chain
    // check and that of the entry check.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Error: " + exporter.Error());
    EXPECT_GE(asserts.Count(), 2u);
}

TEST_F(TmcExportTest, JunctionEdgesAndTheLayer7Rule)
{
    AllLog log;
    const auto in = Edges(2, 7, 1);
    const auto out = Edges(1, 8, 2);
    // A layer-7 edge counts as outside only when both its nodes lie in clusters of listed
    // zones; one with a node of no cluster counts as exported.
    const auto zone1 = insert(DbRoutingCluster(0, 20, 49, false, 1));
    DbRoutingNode n;
    n.m_cluster = zone1;
    // The third node gets no cluster, so no zone can be found for it.
    const auto na = insert(n), nb = insert(n), loose = insert(DbRoutingNode());
    auto layer7 = [&](const dbReference<DbRoutingNode>& b) {
        // The edge lies in layer 7 and in zone 5, which is not listed. Its own zone thus cannot be
        // what makes it count as exported. The node's object id gives each edge a cluster number
        // of its own.
        const auto e = Edges(1, 30 + int32_t(b.getOid()), 5, 7)[0];
        DbRoutingEdge r;
        load(e, r);
        r.m_nodeA = na;
        r.m_nodeB = b;
        update(e, r);
        return e;
    };
    const auto outside7 = layer7(nb), inside7 = layer7(loose);
    exporter.SetExportZones({1});
    // Both nodes lie in zone 1, which is listed, so the edge counts as outside. The second edge
    // has a node without a cluster and counts as exported, and the third is an ordinary edge of
    // zone 2.
    EXPECT_FALSE(exporter.IsRoutingEdgeExported(outside7));
    EXPECT_TRUE(exporter.IsRoutingEdgeExported(inside7));
    EXPECT_FALSE(exporter.IsRoutingEdgeExported(out[0]));

    const auto chain = Chain(1, 9, in);
    DbLocationId l;
    load(chain[0], l);
    DbLocationId::LocationEdge e;
    e.m_routingEdgeReference = outside7;
    // The location already has the edge from Chain, so this is its second edge to the next
    // location and the one that is left out.
    l.m_edgesToNext.push_back(e); // dropped without the routing-cut flag
    DbLocationId::JunctionEdge j;
    j.m_routingEdgeReference = out[0];
    j.m_type = 1;
    l.m_posJunctionEdges.push_back(j); // before any junction of the zones: dropped
    j.m_routingEdgeReference = in[1];
    j.m_type = 2;
    j.m_rampNumber = 4;
    j.m_directionAB = true;
    l.m_negJunctionEdges.push_back(j);
    j.m_routingEdgeReference = out[0];
    // The same edge as on the positive side. There it stood first and was dropped; here it follows
    // in[1], which lies in zone 1, so both are kept.
    l.m_negJunctionEdges.push_back(j); // after one in the zones: written
    update(chain[0], l);
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    ASSERT_EQ(units.size(), 1u);
    const ValueElement v = ValueOf(units[0], 0);
    EXPECT_EQ(v.toNext.size(), 1u);
    // Three flags are masked and two expected: the junction cut and the stored code are set, and
    // the routing cut is not, although an edge was dropped.
    EXPECT_EQ(v.flags & (kFlagCode | kFlagRoutingCut | kFlagJunctionCut), kFlagCode | kFlagJunctionCut);
    EXPECT_TRUE(v.posJunctions.empty());
    ASSERT_EQ(v.negJunctions.size(), 2u);
    // Ramp number 4 comes first; the last two values are the cluster index 0, for cluster 7, and
    // the edge index 1, as in[1] is the second edge there.
    EXPECT_EQ(v.negJunctions[0], (JunctionEdgeRef{4, true, true, 0, 1}));
    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(units[0].data(), units[0].size(), why)) << why;
    // Cluster 8 is listed because of the junction edge that was written. The cluster of the
    // dropped layer-7 edge does not appear.
    EXPECT_EQ(r.Clusters(), (std::vector<uint32_t>{7, 8}));
    EXPECT_TRUE(log.Contains("pos JunctionEdge OID " + std::to_string(out[0].getOid()) +
                             " on Position 0 is not added from LocationId 9"));
    EXPECT_TRUE(log.Contains("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"));
}

// ---- Unit reader -----------------------------------------------------------------------------

TEST(LocationUnitReaderTest, EveryPartCheckedAgainstTheUnit)
{
    // A unit of one cluster, a value element with one edge, name "N" and a linear reference,
    // and a reference element; built by the writers, then damaged byte by byte.
    ValueElement v;
    v.toNext.push_back(RoutingEdgeRef{true, false, 0, 3});
    v.flags = kFlagName;
    v.name = "N";
    std::vector<uint8_t> value;
    ASSERT_TRUE(OnBLocationElementValueWriter::Write(v, value));
    ASSERT_EQ(value.size(), 12u);
    // Byte 0 counts the clusters, and the one cluster fills the rest of these four bytes, so the
    // header starts at offset 4.
    std::vector<uint8_t> unit = {1, 7, 0, 0};
    // Two header entries of 4 bytes put the value element at 4 + 8 = 12 and the reference element
    // at 12 + 12 = 24.
    const uint16_t first = uint16_t(unit.size() + 8), second = uint16_t(first + value.size());
    unit.resize(first);
    ASSERT_TRUE(OnBLocationElementHeaderWriter::Write(&unit[4], HeaderEntry{kFirst, first, 1, 0}));
    ASSERT_TRUE(OnBLocationElementHeaderWriter::Write(&unit[8], HeaderEntry{kAfter, second, 0, -1}));
    // The names follow the 2-byte reference element, so they are 12 + 2 = 14 bytes from the start
    // of the value element, at offset 26. The distance is known only once the element's size is,
    // which is why it is set into its first two bytes afterwards.
    const uint16_t distance = uint16_t(value.size() + 2);
    BitMaskAccessor::SetU16(value.data(), distance);
    unit.insert(unit.end(), value.begin(), value.end());
    // The reference element is the location code with its low byte first: 0x2A and 0 give 42.
    unit.push_back(0x2A);
    unit.push_back(0);
    for (char c : std::string("Ab\0C\0", 5))
        unit.push_back(uint8_t(c));

    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(unit.data(), unit.size(), why)) << why;
    EXPECT_EQ(r.LinearReferenceStart(), second + 2u);
    std::string a, b;
    ASSERT_TRUE(r.GetLinearReference(0, a, b, why)) << why;
    EXPECT_EQ(a + "/" + b, "Ab/C");
    uint16_t code = 0;
    EXPECT_TRUE(r.GetReference(1, code, why));
    EXPECT_EQ(code, 42);
    // The kind decides which call may read an element; asking for the wrong one returns false
    // instead of misreading the bytes.
    EXPECT_FALSE(r.GetReference(0, code, why)) << "a value element is no reference";
    EXPECT_FALSE(r.GetValue(1, v, why));

    // Each row overwrites one byte and may shorten the unit. A header entry starts with the offset
    // shifted left by 3 and the kind in the low 3 bits; for offset 24 and kind 7 that is 199,
    // which still fits the byte. The row that cuts the unit writes back the value already there,
    // so the cut alone is tested.
    const struct Case {
        const char* what;
        size_t at;
        uint8_t byte;
        size_t cut; // keep this many bytes (0: all)
        bool opens;
    } cases[] = {
        {"more than 64 clusters", 0, 65, 0, false},
        {"cluster array past the end", 0, 5, 0, false},
        {"header not ended by the first element", 4, uint8_t(((first + 1) << 3) | kFirst), 0, false},
        {"element of unknown kind", 8, uint8_t((second << 3) | 7), 0, false},
        {"delta leaving the header", 10, 2, 0, false},
        {"edge references past the element", size_t(first) + 4, 200, 0, false},
        {"unit cut inside the reference element", 0, 1, size_t(second) + 1, false},
        {"linear reference outside the block", size_t(first), 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Damages a fresh copy, so the rows do not add up.
        std::vector<uint8_t> bad = unit;
        bad[c.at] = c.byte;
        if (c.cut)
            bad.resize(c.cut);
        EXPECT_EQ(r.Open(bad.data(), bad.size(), why), c.opens) << why;
        // A wrong distance to the names is not noticed by Open. It shows when the linear reference
        // is read, and that call has to refuse it.
        if (c.opens) {
            EXPECT_FALSE(r.GetLinearReference(0, a, b, why));
        }
    }
}

TEST(TmcTableReaderTest, EntriesReadBackAndNoneReadPastTheRecord)
{
    // The values fill the fields to different widths, so a swapped byte order or a field written
    // too short would show.
    const TableEntry a{1, 0, 2, 0x12345678, 0x0000ABCD, 15}, b{30, 1, 1, 0x1000, 0x2000, 0xFFFF};
    std::vector<uint8_t> table(2 + 2 * kTableEntrySize, 0);
    // The record starts with the RDS country code and the number of entries; the entries follow at
    // once.
    table[0] = 13;
    table[1] = 2;
    ASSERT_TRUE(OnBTMCTableEntryWriter::Write(&table[2], a));
    ASSERT_TRUE(OnBTMCTableEntryWriter::Write(&table[2 + kTableEntrySize], b));
    // The layout byte by byte: number, access type, levels, root, array offset, array size.
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 2, table.begin() + 15),
              (std::vector<uint8_t>{1, 0, 2, 0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0, 0, 15, 0}));
    uint8_t rds = 0;
    std::vector<TableEntry> entries;
    std::string why;
    ASSERT_TRUE(OnBTMCTableReader::Read(table.data(), table.size(), rds, entries, why)) << why;
    EXPECT_EQ(rds, 13);
    EXPECT_EQ(entries, (std::vector<TableEntry>{a, b}));
    // One byte short of two entries fails the whole read. entries still held two from the read
    // before and has to come back empty, not with the first entry alone.
    EXPECT_FALSE(OnBTMCTableReader::Read(table.data(), table.size() - 1, rds, entries, why));
    EXPECT_TRUE(entries.empty());
    // A single byte cannot hold the code and the count.
    EXPECT_FALSE(OnBTMCTableReader::Read(table.data(), 1, rds, entries, why));
    // The record that an export without any table leaves: a valid one with no entries.
    const uint8_t empty[2] = {0, 0};
    EXPECT_TRUE(OnBTMCTableReader::Read(empty, 2, rds, entries, why));
    EXPECT_TRUE(entries.empty());
}

TEST_F(TmcExportTest, LoopedChainStopsWithItsLogLine)
{
    // 1 -> 2 -> 3 -> 2: the walk meets location 2 again.
    const auto edges = Edges(1);
    const auto chain = Chain(3, 1, edges);
    DbLocationId last;
    load(chain[2], last);
    // Only the next reference of location 3 is changed. Location 2 still names 1 as its previous
    // one, so the two directions no longer agree.
    last.m_posOffLocationId = chain[1];
    update(chain[2], last);
    AllLog log;
    Asserts asserts;
    std::vector<uint8_t> entry;
    const auto units = Units(Table(entry));
    EXPECT_TRUE(log.Contains("Warning: chain of LocationId 1 meets LocationId 2 again; the chain stops there"));
    ASSERT_EQ(units.size(), 1u);
    OnBLocationUnitReader r;
    std::string why;
    ASSERT_TRUE(r.Open(units[0].data(), units[0].size(), why)) << why;
    ASSERT_EQ(r.Header().size(), 3u) << "each location once";
    // The step from 3 back to 2 is not stored: the last element ends the unit like the end of a
    // plain chain.
    EXPECT_EQ(r.Header().back().nextDelta, 0) << "the delta stays inside the unit";
    EXPECT_TRUE(log.Contains("Error: Check Chain from CountryCode 13 with LocationTableNumber 1 FAILED"))
        << "the broken chain is reported";
    EXPECT_FALSE(exporter.Ok());
}

TEST_F(TmcCountryTest, CALiteAliasIsCheckedOnTheLocationsOfTable32)
{
    Location(32, 1);
    const auto country = Country(33, {{32, true, 0}, {30, true, 1}});
    // Indexed by the alias flag: 0 without the alias entry, 1 with it.
    int lookups[2] = {};
    for (bool alias : {false, true}) {
        // The counts add up over exports, so they are reset for each run.
        reader.finds.clear();
        std::vector<uint8_t> table;
        exporter.Export(table, country, true, false, alias);
        EXPECT_EQ(Entries(table), (alias ? std::vector<int>{32, 30} : std::vector<int>{32}));
        // 532 is the code that Location gives to table 32, which is 500 + 32. Table 30 has no
        // location of its own.
        lookups[alias] = reader.finds[532];
    }
    EXPECT_GT(lookups[0], 0);
    // The lookups double because the checks run once for the entry of table 32 and once more for
    // the alias, on the same location.
    EXPECT_EQ(lookups[1], 2 * lookups[0]) << "the alias entry's checks look up table 32's location";
    EXPECT_TRUE(exporter.Ok()) << exporter.Error();
}

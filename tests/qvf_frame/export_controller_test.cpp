// The map file writer: frame, header fields, statistics, temporary file, failures, and a file
// with a POI-like block (test exporter on the real tree builders and compression) walked by
// the independent reader.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/ExportConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "Export/Common/BTreeBuilder.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/ExportController.h"
#include "Export/Common/RTreeBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "VyCommon/File.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/XLogger.h"
#include "qvf_dump.h"
#include "qvf_file_reader.h"
#include "tests/common/LogCapture.h"

#ifdef QVF_HAVE_LZMA_SDK_DECODER
#include QVF_LZMA_SDK_DECODER_HEADER
#endif

namespace fs = std::filesystem;

// fsync of this test program: the system's, or a failure (EIO, as a disk that cannot store the
// data reports it) while g_failFsync is set.
std::atomic<bool> g_failFsync{false};
// Defined in the program with C linkage, so calls to fsync are bound to this function before the C
// library's. The export code needs no hook of its own for the failure test.
extern "C" int fsync(int fd)
{
    if (g_failFsync) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    // RTLD_NEXT looks the symbol up after this program in the search order; a plain lookup would
    // find this function again and recurse. The static is initialised once, on the first call that
    // isn't made to fail.
    static const Fsync system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return system(fd);
}

namespace {

std::string MakeTempDir()
{
    // mkdtemp needs the six X at the end and overwrites them in place, so the template must be a
    // writable string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "qvf_frame_XXXXXX").string();
    char* d = mkdtemp(tmpl.data());
    return d ? std::string(d) : std::string();
}

// Run configuration with every block switched off.
struct RunSetup {
    AppConfig app;
    DbClusterConfig cluster;
    // Each setup gets a folder of its own, which the destructor removes with everything in it.
    // Tests can therefore use the same file name without meeting each other's maps.
    std::string dir = MakeTempDir();

    RunSetup()
    {
        ExportConfig& e = app.GetExportConfig();
        e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = e.poi = false;
        // The folder name holds a space on purpose; the header of form 36 is expected to keep just
        // "db.dbs".
        app.SetClusterDBFileName(MrString("/tmp/some folder/db.dbs"));
        cluster.m_numRoutingLayers = 3;
        // Wider than one byte: the header field takes the low byte, so the tests expect 0x05.
        cluster.m_worldRegion = 0x105;
        cluster.m_supplier = 1;
        cluster.m_majorContentVersion = 7;
        cluster.m_minorContentVersion = 0x0203;
        cluster.m_longHaul = true;
        cluster.m_containsLowerCaseLetters = true;
        e.m_masterType = 0x0005FFFF;
    }
    ~RunSetup() { fs::remove_all(dir); }
    std::string Target(const std::string& name = "content.qvf") const { return dir + "/" + name; }
    void SetTarget(const std::string& path) { app.GetExportConfig().SetOutputFile(MrString(path.c_str())); }
};

// The controller gets pointers into the setup, so s must live until Run returns. Creation time,
// format version and factories have to be set on c before this call.
bool RunExport(RunSetup& s, ExportController& c)
{
    c.SetAppConfig(&s.app);
    c.SetClusterConfig(&s.cluster);
    return c.Run();
}

// True when a temporary map of the target ("<target>.<pid>-XXXXXX.tmp") is left in its folder.
[[maybe_unused]] static bool HasTempMap(const std::string& target)
{
    const fs::path t(target);
    const std::string prefix = t.filename().string() + ".";
    std::error_code ec;
    // With the error code overload a folder that cannot be opened gives an empty range instead of
    // an exception, and the result is then false.
    for (const auto& e : fs::directory_iterator(t.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        // Both ends of the name are compared because the middle, process id and random letters, is
        // not known here. The length test keeps the subtraction of 4 from wrapping.
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            return true;
    }
    return false;
}

TEST(ExportControllerTest, AllBlocksOffGivesTheBareFrame)
{
    RunSetup s;
    s.SetTarget(s.Target());
    LogCapture log;
    ExportController c;
    // A fixed time makes the header field comparable; it is read back below as creationTime.
    c.SetCreationTime(1234567890);
    ASSERT_TRUE(RunExport(s, c));

    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(s.Target())) << r.Error();
    // 492 header bytes and 236 bytes of section table, with no block behind them.
    EXPECT_EQ(r.Bytes().size(), 728u);
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h)) << r.Error();
    EXPECT_EQ(h.word0, 0);
    EXPECT_EQ(h.word2, 0);
    EXPECT_EQ(h.formatVersion, 36u);
    EXPECT_EQ(h.headerSize, 492u);
    EXPECT_EQ(h.sectionTableOffset, 492u);
    EXPECT_EQ(h.geocodingOffset, 0u);
    EXPECT_EQ(h.geocodingLength, 0u);
    EXPECT_EQ(h.zoomTableOffset, 0u);
    EXPECT_EQ(h.zoomTableLength, 0u);
    EXPECT_EQ(h.maxRoutingCluster, 0u);
    EXPECT_EQ(h.routingLayers, 3u);
    EXPECT_EQ(h.layer0Clusters, 0u);
    EXPECT_EQ(h.clusterDbName, "db.dbs");
    EXPECT_EQ(h.fileName, "content.qvf");
    EXPECT_TRUE(h.namePaddingZero);
    EXPECT_EQ(h.bounds.left, 0);
    EXPECT_EQ(h.bounds.top, 0);
    EXPECT_EQ(h.bounds.right, 0);
    EXPECT_EQ(h.bounds.bottom, 0);
    // Default compression switches: map and POI on, geocoding off; long haul and lower case set.
    EXPECT_EQ(h.flags, 0x1Bu);
    EXPECT_EQ(h.worldRegion, 0x05);
    EXPECT_EQ(h.supplier, 1);
    EXPECT_EQ(h.contentKind, 1) << "no POI block: not a POI-only map";
    EXPECT_EQ(h.byte143, 0);
    EXPECT_EQ(h.sectionTableSize, 236u);
    EXPECT_EQ(h.reserved148, 0u);
    EXPECT_EQ(h.reserved14C, 0u);
    EXPECT_EQ(h.layer7Clusters, 0u);
    EXPECT_EQ(h.constant154, 0x187);
    EXPECT_EQ(h.word156, 0);
    EXPECT_EQ(h.exportZone, 0u);
    EXPECT_EQ(h.majorVersion, 7);
    EXPECT_EQ(h.minorVersion, 0x0203);
    EXPECT_EQ(h.reserved160, 0u);
    EXPECT_EQ(h.creationTime, 1234567890u);
    EXPECT_EQ(h.word168, 0u);
    EXPECT_EQ(h.masterType, 0x0005FFFFu);
    EXPECT_TRUE(h.tailZero);
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
    for (uint32_t w : t.words)
        EXPECT_EQ(w, 0u);

    EXPECT_TRUE(log.Contains("Creating QVF " + s.Target()));
    // 0x1EC is 492: the logged offset is where the header ends and the section table begins.
    EXPECT_TRUE(log.Contains("Index block starts at offset 0x000001EC"));
    EXPECT_FALSE(log.HasPrefix("Routing block starts"));
    EXPECT_FALSE(log.HasPrefix("POI block starts"));
    const std::vector<std::string> stats = {
        "Statistics:",
        "File header size           : 728 Bytes (100%)",
        "Index block size           : 0 Bytes (0%)",
        "Routing/Guidance block size: 0 Bytes (0%)",
        "Roadname block size        : 0 Bytes (0%)",
        "Map block size             : 0 Bytes (0%)",
        "GeoCoding/TMC block size   : 0 Bytes (0%)",
        "POI block size             : 0 Bytes (0%)",
    };
    auto it = std::find(log.lines.begin(), log.lines.end(), stats[0]);
    ASSERT_NE(it, log.lines.end());
    // Guards the range built in the next check, which would otherwise run past the end of the log
    // when lines are missing.
    ASSERT_GE(static_cast<size_t>(log.lines.end() - it), stats.size());
    // Compared as one run of lines, so the order of the statistics and the absence of other lines
    // between them are checked too.
    EXPECT_EQ(std::vector<std::string>(it, it + static_cast<long>(stats.size())), stats);
    EXPECT_FALSE(HasTempMap(s.Target()));
}

// Form 32 of the GUI compiler: the same run setup as the bare frame above, the older header.
TEST(ExportControllerTest, Form32BareFrame)
{
    RunSetup s;
    s.SetTarget(s.Target());
    // 6 + 130 = 136 characters, longer than the 127 that fit into the 128-byte name field beside
    // its terminating zero.
    std::string longDbName = "/data/" + std::string(130, 'c');
    s.app.SetClusterDBFileName(MrString(longDbName.c_str()));
    LogCapture log;
    ExportController c;
    // An unknown version is refused by the return value, and the controller still accepts a valid
    // one afterwards.
    EXPECT_FALSE(c.SetFormatVersion(33));
    ASSERT_TRUE(c.SetFormatVersion(32));
    c.SetCreationTime(1234567890);
    ASSERT_TRUE(RunExport(s, c));

    std::ifstream in(s.Target(), std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 712u) << "476 header bytes and the 236-byte section table";
    // Reads a little-endian word. Each char goes through uint8_t first because a negative char
    // would spread its sign bits over the higher bytes; the top byte is widened before the shift
    // so that it cannot overflow int.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint8_t>(b[at + 1]) << 8 |
               static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
    };
    // Four little-endian words: zero, the version 0x20 = 32, then 0x1DC = 476 twice, as header
    // size and as offset of the section table.
    const std::string front = {
        0, 0, 0, 0, 0x20, 0, 0, 0, static_cast<char>(0xDC), 0x01, 0, 0, static_cast<char>(0xDC), 0x01, 0, 0};
    EXPECT_EQ(b.substr(0, 16), front);
    EXPECT_EQ(u32(0x24), 3u);
    EXPECT_EQ(b.substr(0x2C, 128), longDbName.substr(0, 127) + std::string(1, '\0')) << "the name as given, cut to 127";
    // Taking the C string stops at the first zero byte, so the padding behind the name is not
    // compared. The field starts at 0xAC, which is 0x2C + 128, directly behind the database name.
    EXPECT_EQ(std::string(b.c_str() + 0xAC), s.Target()) << "the output file as given";
    // Map and POI compression and long haul; no lower-case bit in this form.
    EXPECT_EQ(u32(0x13C), 0x0Bu);
    EXPECT_EQ(static_cast<uint8_t>(b[0x140]), 0x05);
    EXPECT_EQ(b[0x141], 1);
    EXPECT_EQ(b[0x142], 1);
    EXPECT_EQ(u32(0x144), 236u);
    EXPECT_EQ(u32(0x154), 283u) << "283 and the zero word at 0x156";
    EXPECT_EQ(b.substr(0x158, 476 - 0x158), std::string(476 - 0x158, '\0'))
        << "zone 0; no content version, creation time or master type";
    EXPECT_EQ(b.substr(476), std::string(236, '\0'));
    EXPECT_TRUE(log.Contains("Index block starts at offset 0x000001DC"));
    EXPECT_TRUE(log.Contains("File header size           : 712 Bytes (100%)"));

    // The library's frame reader takes this form too; a 476-byte header of form 36 it refuses.
    std::vector<uint8_t> bytes(b.begin(), b.end());
    OnBQVFFrame frame;
    std::string err;
    ASSERT_TRUE(ReadQVFFrame(bytes.data(), bytes.size(), frame, &err)) << err;
    EXPECT_EQ(frame.m_formatVersion, 32u);
    EXPECT_EQ(frame.m_sectionTableOffset, 476u);
    EXPECT_EQ(frame.m_worldRegion, 5u);
    // Changes the low byte of the version word from 32 to 36 and leaves the header size at 476, so
    // the two fields contradict each other.
    bytes[4] = 36;
    EXPECT_FALSE(ReadQVFFrame(bytes.data(), bytes.size(), frame, &err));
    EXPECT_EQ(err, "QVF file header: header size is not 492");
}

TEST(ExportControllerTest, HeaderNameIsTheLastPathComponent)
{
    struct Case {
        std::string path;
        std::string name;
    };
    const std::string longName(140, 'n');
    // Backslashes separate path components like slashes, also on a system where they are legal in
    // file names. The long name has no separator at all.
    const std::vector<Case> cases = {
        {"maps/europe/content.qvf", "content.qvf"}, {"content.qvf", "content.qvf"},    {"\\content.qvf", "content.qvf"},
        {"maps\\win\\file.qvf", "file.qvf"},        {longName, std::string(127, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // LastPathComponent itself does not shorten: the 140-character name comes back whole, and
        // the cut to 127 happens when the header is written.
        EXPECT_EQ(ExportController::LastPathComponent(MrString(c.path.c_str())).ToLatin1(),
                  c.path.size() > 127 ? c.path : c.name);
    }
    // Written into the header: cut to 127 characters.
    RunSetup s;
    s.SetTarget(s.Target(longName));
    ExportController c;
    ASSERT_TRUE(RunExport(s, c));
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(s.Target(longName)));
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h));
    EXPECT_EQ(h.fileName, std::string(127, 'n'));
    EXPECT_TRUE(h.namePaddingZero);
}

TEST(ExportControllerTest, ExportZoneField)
{
    struct Case {
        const char* name;
        // Goes into ExportConfig::action. The selected zones count in mode 2 but not in mode 0.
        int mode;
        std::vector<int32_t> selected;
        std::vector<int32_t> configured;
        uint32_t expected;
    };
    // The rule behind the rows: in mode 2 a single selected zone is taken; otherwise a single
    // configured zone; anything ambiguous or empty gives 0. Two selected zones with two configured
    // ones therefore end at 0.
    const std::vector<Case> cases = {
        {"one selected zone wins over several configured", 2, {7}, {3, 4}, 7},
        {"none selected, exactly one configured", 2, {}, {12}, 12},
        {"mode 0 ignores the selection", 0, {7}, {12}, 12},
        {"two selected, several configured", 2, {7, 8}, {3, 4}, 0},
        {"nothing anywhere", 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup s;
        s.SetTarget(s.Target());
        s.app.GetExportConfig().action = c.mode;
        for (int32_t z : c.selected)
            s.app.GetExportConfig().selected_zones.Add(DbExportZone(z));
        for (int32_t z : c.configured)
            s.cluster.m_exportZoneList.push_back(DbExportZone(z));
        ExportController ctl;
        ASSERT_TRUE(RunExport(s, ctl));
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(s.Target()));
        qvftest::Header h;
        ASSERT_TRUE(r.ReadHeader(h));
        EXPECT_EQ(h.exportZone, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// A POI-like block for the frame tests: clusters compressed through the block compressor, an
// R-tree over their rectangles (leaf: u32 count, entries of left, top, right, bottom, cluster id)
// and a B-tree by cluster id (leaf: u32 count, entries of id, offset, stored size) whose leaves
// get the final cluster positions in pass 2.

struct TestCluster {
    // The key of the B-tree; MakeClusters stores the same number in rect.m_id, so both trees name
    // a cluster alike.
    uint32_t id;
    RectangleIdPair rect;
    std::vector<uint8_t> payload;
};

std::vector<TestCluster> MakeClusters(uint32_t count)
{
    std::vector<TestCluster> v;
    for (uint32_t i = 0; i < count; ++i) {
        TestCluster c;
        // Gives the ids out of order so that the B-tree input is not sorted: for 61 clusters they
        // start 1000, 1037, 1013. They are distinct as long as count is not a multiple of the
        // prime 37; a duplicate would overwrite a location in the exporter.
        c.id = 1000 + (i * 37) % count;
        // A grid of 30 columns. Cluster 60 starts the third row at x = -5000, y = 2 * 700 + 100 =
        // 1500. The rectangles are 900 by 650 in cells of 1000 by 700, so they never touch, and
        // negative coordinates occur too.
        const int32_t x = static_cast<int32_t>(i % 30) * 1000 - 5000, y = static_cast<int32_t>(i / 30) * 700 + 100;
        c.rect = {x, y, x + 900, y + 650, c.id};
        const std::string text = "POI cluster " + std::to_string(c.id) + " Tankstelle Hauptstrasse ";
        // Between 40 and 89 repetitions, so the payloads differ in length and the stored sizes
        // cannot be taken for a constant.
        for (uint32_t k = 0; k < 40 + i % 50; ++k)
            c.payload.insert(c.payload.end(), text.begin(), text.end());
        v.push_back(c);
    }
    return v;
}

// Works in three steps that must run in order. Pass 1 writes both trees while the cluster
// positions are still unknown, WriteBlock appends the clusters and notes where each went, and pass
// 2 returns to the B-tree leaves to fill in these positions. The file and the section table must
// be set before pass 1.
class TestPOIExporter : public QVFBlockExporter, RTreeNodeReceiver, BTreeNodeReceiver<uint32_t, uint32_t> {
public:
    // Selects the step that reports failure; with both flags false the exporter writes a complete
    // block.
    struct Behaviour {
        bool failPass1 = false;
        bool failBlock = false;
    };
    TestPOIExporter(std::vector<TestCluster> clusters, Behaviour b) : m_clusters(std::move(clusters)), m_behaviour(b) {}

    void SetExportZones(const std::vector<uint32_t>& zones) override { m_zones = zones; }
    void SetOutputFile(File* file) override { m_file = file; }
    void SetSectionTable(uint8_t* table) override { m_table = table; }

    bool CreateIndexPass1(MercatorRectangle& covered) override
    {
        if (m_behaviour.failPass1)
            return false;
        std::vector<RectangleIdPair> rects;
        for (const auto& c : m_clusters)
            rects.push_back(c.rect);
        // At most 4 entries go into a leaf, the limit that the tree walk checks. The builder calls
        // back into WriteNode and GetFilePosition of this object, which do the writing.
        RTreeBuilder rtree(*this, 4);
        const uint32_t rh = rtree.Build(rects.data(), static_cast<uint32_t>(rects.size()));
        SetWord(0xCC, rh);
        // The root is the last node written, so right after Build the last position and size are
        // those of the root. These words must be set before the B-tree is built, because its nodes
        // overwrite both members.
        SetWord(0xD0, m_lastPos);
        SetWord(0xD4, m_lastSize);
        std::vector<KeyValuePair<uint32_t, uint32_t>> pairs;
        // The pairs go in by cluster order, not by id. The value i is not stored: the leaf writer
        // takes only the key.
        for (uint32_t i = 0; i < m_clusters.size(); ++i)
            pairs.emplace_back(m_clusters[i].id, i);
        // Leaves of 5 keys and a fan-out of 3: 61 clusters give 13 leaves, then 5, 2 and 1 inner
        // nodes, which makes the height 4 that the test expects.
        BTreeBuilder<uint32_t, uint32_t> btree(*this, 5, 3, 24);
        const uint32_t bh = btree.Build(pairs.data(), static_cast<uint32_t>(pairs.size()));
        SetWord(0xE0, bh);
        SetWord(0xE4, m_lastPos);
        SetWord(0xE8, m_lastSize);
        const RectangleIdPair hull = RTreeBuilder::Hull(rects.data(), static_cast<uint32_t>(rects.size()));
        // The y axis points up, so the larger y is passed as top and the smaller as bottom.
        covered.Set(hull.m_xMin, hull.m_yMax, hull.m_xMax, hull.m_yMin);
        return true;
    }

    bool WriteBlock(bool compress) override
    {
        if (m_behaviour.failBlock)
            return false;
        for (auto& c : m_clusters) {
            uint64_t pos = 0;
            // The position must be taken before writing, since the write moves it to the end of
            // the cluster.
            m_file->GetPosition(pos);
            uint32_t size = 0;
            if (compress) {
                // Compress writes straight into the file and returns the stored size, which is the
                // size the leaf needs, not the length of the payload.
                size = CompressionSupport::LZMACompression::Instance().Compress(
                    c.payload.data(), static_cast<uint32_t>(c.payload.size()), m_file);
            } else {
                uint32_t w = 0;
                m_file->Write(c.payload.data(), static_cast<uint32_t>(c.payload.size()), w);
                size = w;
            }
            // No payload is empty, so a size of 0 can only mean that nothing was stored; it fails
            // the block in both branches.
            if (size == 0)
                return false;
            m_location[c.id] = {static_cast<uint32_t>(pos), size};
        }
        return true;
    }

    bool CreateIndexPass2() override
    {
        // Each leaf read and rewritten with its own size.
        for (const auto& [pos, count] : m_leaves) {
            // The count comes from the list kept in pass 1, so the size is known without reading
            // the leaf first: a leaf with 5 entries takes 4 + 12 * 5 = 64 bytes.
            const uint32_t size = 4 + 12 * count;
            std::vector<uint8_t> leaf(size);
            uint32_t got = 0;
            // A short read counts as failure too; otherwise zero bytes from the buffer would be
            // taken as ids and written back.
            if (m_file->Seek(pos, 0) != kStreamOk || m_file->Read(leaf.data(), size, got) != kStreamOk || got != size)
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                // Entry i begins at 4 + 12 * i with the id, followed by the offset at 8 + 12 * i
                // and the size at 12 + 12 * i. Just the last two are replaced.
                const uint32_t id = BitMaskAccessor::GetU32(&leaf[4 + 12 * i]);
                BitMaskAccessor::SetU32(&leaf[8 + 12 * i], m_location[id].first);
                BitMaskAccessor::SetU32(&leaf[12 + 12 * i], m_location[id].second);
            }
            uint32_t w = 0;
            // The read has moved the position behind the leaf, so a second seek is needed to write
            // over the same bytes. The size stays the same and the neighbouring nodes are not
            // touched.
            if (m_file->Seek(pos, 0) != kStreamOk || m_file->Write(leaf.data(), size, w) != kStreamOk || w != size)
                return false;
        }
        return true;
    }

    std::vector<uint32_t> m_zones;

private:
    // Takes a byte offset into the section table, not a word index.
    void SetWord(uint32_t byte, uint32_t v) { BitMaskAccessor::SetU32(m_table + byte, v); }
    // Writes at the current file position and returns where the bytes begin. Both tree builders go
    // through here, which is what lets pass 1 read the root's place from m_lastPos and m_lastSize.
    uint32_t Put(const std::vector<uint8_t>& bytes)
    {
        uint64_t pos = 0;
        m_file->GetPosition(pos);
        uint32_t w = 0;
        m_file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), w);
        m_lastPos = static_cast<uint32_t>(pos);
        m_lastSize = static_cast<uint32_t>(bytes.size());
        return m_lastPos;
    }
    uint32_t WriteNode(const RectangleIdPair* e, uint32_t count) override
    {
        // 4 bytes of count and 20 for each entry: four coordinates and the cluster id.
        std::vector<uint8_t> b(4 + 20 * count);
        BitMaskAccessor::SetU32(&b[0], count);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t r[4];
            // Converts to the order of the file, left, top, right, bottom, in which the test reads
            // the leaf back.
            RTreeBuilder::ConvertRectangle(e[i], r);
            for (int k = 0; k < 4; ++k)
                BitMaskAccessor::SetI32(&b[4 + 20 * i + 4 * k], r[k]);
            BitMaskAccessor::SetU32(&b[20 + 20 * i], e[i].m_id);
        }
        return Put(b);
    }
    // The node is stored as the builder laid it out. Since it is written when the builder asks for
    // its position, children stand before their parent in the file.
    uint32_t GetFilePosition(const RTreeInnerNode& n) override
    {
        return Put(std::vector<uint8_t>(n.Image(), n.Image() + n.ImageSize()));
    }
    uint32_t WriteNode(const KeyValuePair<uint32_t, uint32_t>* p, uint32_t count) override
    {
        // Filled with zeros: offset and size stay 0 until pass 2, because the clusters are written
        // after this leaf.
        std::vector<uint8_t> b(4 + 12 * count, 0);
        BitMaskAccessor::SetU32(&b[0], count);
        for (uint32_t i = 0; i < count; ++i)
            BitMaskAccessor::SetU32(&b[4 + 12 * i], p[i].m_key);
        const uint32_t pos = Put(b);
        // Remembers the leaf for pass 2. Inner nodes are not listed, since they hold no cluster
        // positions.
        m_leaves.emplace_back(pos, count);
        return pos;
    }
    uint32_t GetFilePosition(const OnBBTreeSimpleInnerNode& n) override
    {
        return Put(std::vector<uint8_t>(n.Image(), n.Image() + n.ImageSize()));
    }

    std::vector<TestCluster> m_clusters;
    Behaviour m_behaviour;
    // Borrowed from the controller, like the section table below; this class frees neither.
    File* m_file = nullptr;
    uint8_t* m_table = nullptr;
    uint32_t m_lastPos = 0, m_lastSize = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_leaves;
    // Cluster id to file offset and stored size, filled by WriteBlock and read in pass 2.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_location;
};

#ifdef QVF_HAVE_LZMA_SDK_DECODER
// The decoder takes its memory through a pair of callbacks; the first parameter, the allocator
// object, is not needed for malloc.
void* SdkAlloc(void*, size_t size)
{
    return malloc(size);
}
void SdkFree(void*, void* address)
{
    free(address);
}
#endif

// Decodes a stored cluster with the SDK decoder (independent of the writer's liblzma).
std::vector<uint8_t> DecodeCluster(const std::vector<uint8_t>& file, uint32_t offset, uint32_t size)
{
    // Stays empty when the block is too short, reaches past the end of the file or does not
    // decode, so a comparison with a payload fails without a separate error path.
    std::vector<uint8_t> out;
#ifdef QVF_HAVE_LZMA_SDK_DECODER
    // The stored form starts with 13 bytes: 5 of LZMA properties and 8 of uncompressed length. The
    // sum is made in 64 bits so that a large offset cannot wrap around and pass the test.
    if (size < 13 || offset + static_cast<uint64_t>(size) > file.size())
        return out;
    uint64_t n = 0;
    // The length is little-endian, so it is put together from its highest byte down.
    for (int i = 7; i >= 0; --i)
        n = (n << 8) | file[offset + 5 + i];
    out.resize(n);
    SizeT destLen = n, srcLen = size - 13;
    ELzmaStatus status;
    ISzAlloc alloc = {SdkAlloc, SdkFree};
    // LZMA_FINISH_END asks the decoder to finish exactly at the end of the output. A stream that
    // gives fewer bytes than its header promises is caught by the comparison of destLen with n.
    if (LzmaDecode(out.data(), &destLen, file.data() + offset + 13, &srcLen, file.data() + offset, 5, LZMA_FINISH_END,
                   &status, &alloc) != SZ_OK ||
        destLen != n)
        out.clear();
#else
    (void)file;
    (void)offset;
    (void)size;
#endif
    return out;
}

void RunPOIExport(RunSetup& s, const std::vector<TestCluster>& clusters, bool expectOk,
                  TestPOIExporter::Behaviour b = {}, uint32_t time = 77)
{
    s.app.GetExportConfig().poi = true;
    ExportController c;
    c.SetCreationTime(time);
    // The factory captures clusters and b by reference, which holds because Run ends before this
    // function returns. The exporter itself receives copies.
    c.SetPOIExporterFactory([&]() { return std::make_unique<TestPOIExporter>(clusters, b); });
    // No cluster database here: a map block switched on is written as not available.
    c.SetMapExporterFactory({});
    EXPECT_EQ(RunExport(s, c), expectOk);
}

TEST(ExportControllerTest, POIBlockWalkedByTheReader)
{
    RunSetup s;
    s.SetTarget(s.Target());
    s.app.GetExportConfig().action = 2;
    s.app.GetExportConfig().selected_zones.Add(DbExportZone(7));
    // 61 clusters fill two rows of the grid and put one cluster into a third. That sets the bounds
    // checked below: right 29000 - 5000 + 900 = 24900, top 1400 + 100 + 650 = 2150.
    const auto clusters = MakeClusters(61);
    LogCapture log;
    RunPOIExport(s, clusters, true);

    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(s.Target()));
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h)) << r.Error();
    EXPECT_EQ(h.contentKind, 0) << "POI-only map";
    EXPECT_EQ(h.exportZone, 7u);
    EXPECT_EQ(h.bounds.left, -5000);
    EXPECT_EQ(h.bounds.right, 29 * 1000 - 5000 + 900);
    EXPECT_EQ(h.bounds.bottom, 100);
    EXPECT_EQ(h.bounds.top, 2 * 700 + 100 + 650);
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();

    // R-tree: from the root down, every child rectangle holds its node, every cluster once.
    std::map<uint32_t, int> seen;
    // A std::function because the lambda calls itself. A failed ASSERT inside leaves just the
    // current call, so the walk goes on with the other nodes.
    std::function<void(uint32_t, uint32_t, const qvftest::Rect*)> walkR = [&](uint32_t off, uint32_t level,
                                                                              const qvftest::Rect* parent) {
        // Levels count down from the height in the section table, so level 1 is a leaf. The nodes
        // are read by this number alone.
        if (level == 1) {
            uint32_t count = 0;
            ASSERT_TRUE(r.U32(off, count, "leaf count")) << r.Error();
            ASSERT_GE(count, 1u);
            ASSERT_LE(count, 4u);
            for (uint32_t i = 0; i < count; ++i) {
                qvftest::Rect e;
                uint32_t id = 0;
                ASSERT_TRUE(r.I32(off + 4 + 20 * i, e.left, "") && r.I32(off + 8 + 20 * i, e.top, "") &&
                            r.I32(off + 12 + 20 * i, e.right, "") && r.I32(off + 16 + 20 * i, e.bottom, "") &&
                            r.U32(off + 20 + 20 * i, id, ""));
                // Null only for the root, which has no enclosing rectangle to be compared with.
                if (parent) {
                    EXPECT_GE(e.left, parent->left);
                    EXPECT_LE(e.right, parent->right);
                    // Top is the larger y here, so a contained rectangle has a top no higher and a
                    // bottom no lower than its parent's.
                    EXPECT_LE(e.top, parent->top);
                    EXPECT_GE(e.bottom, parent->bottom);
                }
                ++seen[id];
            }
            return;
        }
        std::vector<qvftest::QVFFileReader::RChild> children;
        ASSERT_TRUE(r.ReadRTreeInner(off, children)) << r.Error();
        for (const auto& ch : children) {
            EXPECT_LT(ch.offset, off) << "children lie before their parent";
            walkR(ch.offset, level - 1, &ch.rect);
        }
    };
    // 61 rectangles at 4 or fewer to a leaf need at least 16 leaves, and one root above them makes
    // two levels.
    ASSERT_EQ(t.poiRTree.height, 2u);
    EXPECT_EQ(t.poiBTree.height, 4u) << "13 leaves, fan-out 3";
    walkR(t.poiRTree.rootOffset, t.poiRTree.height, nullptr);
    // Together with the loop below this shows that no cluster is missing and none is listed twice.
    EXPECT_EQ(seen.size(), clusters.size());
    for (const auto& [id, n] : seen)
        EXPECT_EQ(n, 1) << "cluster " << id;
    std::vector<qvftest::QVFFileReader::RChild> root;
    ASSERT_TRUE(r.ReadRTreeInner(t.poiRTree.rootOffset, root));
    EXPECT_EQ(t.poiRTree.third, 4 + 20 * root.size()) << "root size";

    // B-tree: every cluster id found from the root; its block decodes to the payload.
    std::map<uint32_t, const TestCluster*> byId;
    for (const auto& c : clusters)
        byId[c.id] = &c;
    for (const auto& [id, cluster] : byId) {
        uint32_t off = t.poiBTree.rootOffset;
        // Goes down to the leaf that can hold the id. ReadBTreeInner first gives the child for ids
        // below every key; each key not above the id then moves the choice on, so with ascending
        // keys the last match wins.
        for (uint32_t level = t.poiBTree.height; level > 1; --level) {
            uint32_t child = 0;
            std::vector<std::pair<uint32_t, uint32_t>> keyed;
            ASSERT_TRUE(r.ReadBTreeInner(off, child, keyed)) << r.Error();
            for (const auto& [key, c] : keyed)
                if (key <= id)
                    child = c;
            off = child;
        }
        uint32_t count = 0;
        ASSERT_TRUE(r.U32(off, count, "B-tree leaf count"));
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t key = 0, pos = 0, size = 0;
            ASSERT_TRUE(r.U32(off + 4 + 12 * i, key, "") && r.U32(off + 8 + 12 * i, pos, "") &&
                        r.U32(off + 12 + 12 * i, size, ""));
            if (key != id)
                continue;
            found = true;
            // 728 is the end of header and section table; an offset still at 0, as pass 1 leaves
            // it, fails here.
            EXPECT_GE(pos, 728u);
            EXPECT_EQ(DecodeCluster(r.Bytes(), pos, size), cluster->payload) << "cluster " << id;
        }
        EXPECT_TRUE(found) << "cluster " << id;
    }

    EXPECT_TRUE(log.HasPrefix("POI block starts at offset 0x"));
    // Statistics add up to the file size.
    uint64_t sum = 0;
    for (const auto& l : log.lines) {
        // Picks the statistics lines by the word "size" and a colon. std::stoull stops at the
        // first character that is no digit, so "728 Bytes (100%)" counts as 728. Another log line
        // with "size" and ": " would enter the sum too, or throw if no number follows.
        const auto colon = l.find(": ");
        if (l.find("size") != std::string::npos && colon != std::string::npos)
            sum += std::stoull(l.substr(colon + 2));
    }
    EXPECT_EQ(sum, r.Bytes().size());
    EXPECT_TRUE(log.HasPrefix("Index block size           : "));

    // The library's frame reader agrees with the independent one.
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    std::string err;
    ASSERT_TRUE(ReadQVFFile(s.Target(), bytes, frame, &err)) << err;
    EXPECT_EQ(frame.m_contentKind, h.contentKind);
    EXPECT_EQ(frame.m_exportZone, 7u);
    EXPECT_EQ(frame.m_worldRegion, h.worldRegion);
    EXPECT_EQ(frame.m_masterType, h.masterType);
    EXPECT_EQ(frame.m_poiRTree.m_rootOffset, t.poiRTree.rootOffset);
    EXPECT_EQ(frame.m_poiBTree.m_height, t.poiBTree.height);
    EXPECT_EQ(frame.m_left, h.bounds.left);
    EXPECT_EQ(frame.m_fileName, "content.qvf");
    // 700 bytes hold the whole 492-byte header but not the section table, which ends at 728, so
    // the error must name the table.
    EXPECT_FALSE(ReadQVFFrame(bytes.data(), 700, frame, &err));
    EXPECT_NE(err.find("section table"), std::string::npos) << err;

    // The dump tool shows the frame of the same file.
    std::string dump;
    ASSERT_TRUE(qvftest::DumpQVF(s.Target(), dump)) << dump;
    EXPECT_NE(dump.find("0x142 content kind          0 (POI only)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0x158 export zone           7"), std::string::npos) << dump;
    EXPECT_NE(dump.find("POI R-tree             height 2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("POI B-tree             height 4"), std::string::npos) << dump;
    // The temporary stream is destroyed at the end of this statement, so the five bytes are in the
    // file before the dump opens it.
    std::ofstream(s.Target(), std::ios::binary | std::ios::trunc) << "short";
    EXPECT_FALSE(qvftest::DumpQVF(s.Target(), dump));
    EXPECT_NE(dump.find("file header"), std::string::npos) << dump;
}

TEST(ExportControllerTest, ContentKind)
{
    struct Case {
        const char* name;
        // Switches copied into the configuration, except poi, which chooses between the export
        // with the test exporter and the bare one.
        bool poi, map, routing, geocoding, tmc;
        int32_t supplier;
        uint8_t kind;
    };
    // Blocks without a writer in this build count as switched off (the routing block has one:
    // its content kind is tested with the routing export).
    const std::vector<Case> cases = {
        {"POI only", true, false, false, false, false, 1, 0},
        {"POI and map", true, true, false, false, false, 1, 0},
        {"POI with geocoding and TMC switched on", true, false, false, true, true, 1, 0},
        {"no POI block", false, false, false, false, false, 1, 1},
        {"supplier 3", true, false, false, false, false, 3, 2},
        {"supplier 3 without POIs", false, false, false, false, false, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup s;
        s.SetTarget(s.Target());
        ExportConfig& e = s.app.GetExportConfig();
        e.map = c.map;
        e.routing_guidance = c.routing;
        e.geocoding = c.geocoding;
        e.tmc = c.tmc;
        s.cluster.m_supplier = c.supplier;
        if (c.poi) {
            RunPOIExport(s, MakeClusters(3), true);
        } else {
            // RunSetup has switched the POI block off, so this run needs no exporter factory.
            ExportController ctl;
            ASSERT_TRUE(RunExport(s, ctl));
        }
        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(s.Target()));
        qvftest::Header h;
        ASSERT_TRUE(r.ReadHeader(h));
        EXPECT_EQ(h.contentKind, c.kind);
        EXPECT_EQ(h.supplier, static_cast<uint8_t>(c.supplier));
    }
}

TEST(ExportControllerTest, SameInputSameBytes)
{
    const auto clusters = MakeClusters(40);
    // Two folders but the same file name: the header stores the last path component, so the
    // different paths leave no trace in the bytes.
    RunSetup a, b;
    a.SetTarget(a.Target());
    b.SetTarget(b.Target());
    // The times 1 and 2 differ only in the low byte of the little-endian field at 0x164, so
    // exactly one differing position is expected.
    RunPOIExport(a, clusters, true, {}, 1);
    RunPOIExport(b, clusters, true, {}, 2);
    qvftest::QVFFileReader ra, rb;
    ASSERT_TRUE(ra.Load(a.Target()));
    ASSERT_TRUE(rb.Load(b.Target()));
    ASSERT_EQ(ra.Bytes().size(), rb.Bytes().size());
    std::vector<size_t> differ;
    for (size_t i = 0; i < ra.Bytes().size(); ++i)
        if (ra.Bytes()[i] != rb.Bytes()[i])
            differ.push_back(i);
    EXPECT_EQ(differ, std::vector<size_t>{0x164}) << "only the creation time may differ";
}

TEST(ExportControllerTest, FailuresLeaveNoMapBehind)
{
    struct Case {
        const char* name;
        TestPOIExporter::Behaviour behaviour;
        const char* logLine;
    };
    // The two flags are failPass1 and failBlock: one failure comes before any cluster is written,
    // the other when both trees are already in the file.
    const std::vector<Case> cases = {
        {"index pass 1 fails", {true, false}, nullptr},
        {"a cluster fails its check", {false, true}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup s;
        s.SetTarget(s.Target());
        {
            // The inner scope closes the stream, so the old content is on file before the export
            // starts.
            std::ofstream old(s.Target());
            old << "old map";
        }
        LogCapture log;
        RunPOIExport(s, MakeClusters(10), false, c.behaviour);
        std::ifstream in(s.Target());
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "old map") << "an earlier map stays untouched";
        EXPECT_FALSE(HasTempMap(s.Target()));
        // The prefix is enough here; which message follows depends on the step that failed.
        EXPECT_TRUE(log.HasPrefix("ERROR: QVF "));
        EXPECT_FALSE(log.Contains("Statistics:"));
    }
}

// A block whose clusters end past the 4 GB that the file's 32-bit offsets reach (the file is
// sparse: one byte written there).
class BeyondFourGigabytesExporter : public QVFBlockExporter {
public:
    // Zones and section table are ignored: this exporter is there for the file size alone, and
    // both index passes report success without writing.
    void SetExportZones(const std::vector<uint32_t>&) override {}
    void SetOutputFile(File* file) override { m_file = file; }
    void SetSectionTable(uint8_t*) override {}
    bool CreateIndexPass1(MercatorRectangle&) override { return true; }
    bool WriteBlock(bool) override
    {
        const uint8_t last = 1;
        uint32_t written = 0;
        // Seeking to 4294967295 and writing one byte makes the file 4294967296 bytes long, one
        // more than a 32-bit offset can express.
        return m_file->Seek(int64_t(UINT32_MAX), 0) == kStreamOk && m_file->Write(&last, 1, written) == kStreamOk &&
               written == 1;
    }
    bool CreateIndexPass2() override { return true; }

private:
    File* m_file = nullptr;
};

TEST(ExportControllerTest, MapPastFourGigabytesIsRefusedAndTheEarlierMapKept)
{
    RunSetup s;
    s.SetTarget(s.Target());
    {
        std::ofstream old(s.Target());
        old << "old map";
    }
    s.app.GetExportConfig().poi = true;
    LogCapture log;
    ExportController c;
    c.SetPOIExporterFactory([]() { return std::make_unique<BeyondFourGigabytesExporter>(); });
    c.SetMapExporterFactory({});
    EXPECT_FALSE(RunExport(s, c));
    // Must come before the read below and must be an ASSERT: if the large map had replaced the
    // target, the test would otherwise load 4 GB into a string.
    ASSERT_EQ(fs::file_size(s.Target()), 7u) << "the earlier map stays";
    std::ifstream in(s.Target());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old map");
    EXPECT_FALSE(HasTempMap(s.Target()));
    EXPECT_TRUE(log.Contains("ERROR: QVF " + s.Target() +
                             " would be 4294967296 bytes, more than the 4294967295 bytes its 32-bit offsets reach!"));
    EXPECT_FALSE(log.Contains("Statistics:"));
}

// The map must be on the disk before it replaces the target: when the system cannot store it
// the export fails and the earlier map stays.
TEST(ExportControllerTest, MapTheDiskDidNotStoreIsAFailure)
{
    RunSetup s;
    s.SetTarget(s.Target());
    {
        std::ofstream old(s.Target());
        old << "old map";
    }
    LogCapture log;
    // The flag is global to the program, so it is set just around this export and cleared at once.
    // RunPOIExport uses EXPECT and not ASSERT, so a failed check there still reaches the reset.
    g_failFsync = true;
    RunPOIExport(s, MakeClusters(10), false);
    g_failFsync = false;
    std::ifstream in(s.Target());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old map");
    EXPECT_FALSE(HasTempMap(s.Target()));
    EXPECT_TRUE(log.Contains("ERROR: Cannot write file " + s.Target() + "!"));
}

TEST(ExportControllerTest, UnknownModeAndUncreatableFile)
{
    {
        RunSetup s;
        s.SetTarget(s.Target());
        // The tests use modes 0 and 2; mode 1 must be refused before a file appears at the target.
        s.app.GetExportConfig().action = 1;
        LogCapture log;
        ExportController c;
        EXPECT_FALSE(RunExport(s, c));
        EXPECT_FALSE(fs::exists(s.Target()));
        EXPECT_TRUE(log.Contains("ERROR: Unknown export mode 1!"));
    }
    {
        RunSetup s;
        // The folder is never created, and the export is expected to report that instead of making
        // it.
        const std::string target = s.dir + "/no such folder/content.qvf";
        s.SetTarget(target);
        LogCapture log;
        ExportController c;
        EXPECT_FALSE(RunExport(s, c));
        EXPECT_TRUE(log.Contains("ERROR: Cannot create file " + target + "!"));
    }
}

// Runs an export under a file size limit that stands in for a full disk (writes past 4096
// bytes fail); exit code 3 when the export failed and left no file behind.
void ExportOnFullDisk()
{
    // Starts with the failing code, so 3 is returned only when both conditions below have been
    // met.
    int code = 4;
    {
        RunSetup s; // its folder goes before the exit below, which runs no destructor
        s.SetTarget(s.Target());
        // By default a write past the limit ends the process with SIGXFSZ. With the signal ignored
        // the write fails with an error instead, which the export can then handle as it would a
        // full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both lowered, which an ordinary process cannot take back. That
        // is why this function runs in a child process that ends afterwards.
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        s.app.GetExportConfig().poi = true;
        const auto clusters = MakeClusters(30);
        ExportController c;
        c.SetPOIExporterFactory(
            [&]() { return std::make_unique<TestPOIExporter>(clusters, TestPOIExporter::Behaviour{}); });
        const bool ok = RunExport(s, c);
        // Looks for the target and for the temporary map, so a half-written file under either name
        // changes the exit code.
        const bool leftovers = fs::exists(s.Target()) || HasTempMap(s.Target());
        code = !ok && !leftovers ? 3 : 4;
    }
    std::_Exit(code);
}

TEST(ExportControllerTest, DiskFullFailsTheExport)
{
    // EXPECT_EXIT runs the call in a child process, which keeps the size limit and the ignored
    // signal away from the other tests. The empty pattern accepts any output on stderr.
    EXPECT_EXIT(ExportOnFullDisk(), testing::ExitedWithCode(3), "");
}

} // namespace

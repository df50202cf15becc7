// The geocoding block's writers on small cluster databases built here: name blocks, unit
// records, cluster assembly, the cluster index and its block cache, country and world records,
// and the frame's choice of countries and clusters. Stored bytes are read back through the
// on-board readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "Export/ExportGeocoding/AdminClusterExporter.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Export/ExportGeocoding/GeocodingExporter.h"
#include "Export/ExportGeocoding/SyncQVFCache.h"
#include "Export/ExportGeocoding/WorldCountryExporter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBBTree.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "VyCommon/File.h"
#include "tests/geocoding_export/GeocodingStatisticsOrder.h"
#include "tests/cluster_records/ClusterTestDb.h"
#include "tests/common/AssertionCount.h"

namespace {

using AdminRef = dbReference<DbAdministrative>;
using Bytes = std::vector<uint8_t>;

// Selects which sub-record Area attaches to an administrative record. Country, Order8 and
// Alternative each get their own record type; Level gets none and stands for a plain area between
// the others.
enum class Kind { Country, Level, Order8, Alternative };

// One name of an area as Area stores it. The language is the database's code, which differs from
// the stored one: the name-block test expects 1 to become 3 and 2 to become 1.
struct Name {
    std::string text;
    uint8_t language = 1; // internal code; 1 maps to the on-board code 3
};

// A map file being written: a scratch file the writers append to.
class ScratchFile {
public:
    // The path joins the process id and a running number, so test processes running side by side,
    // or two scratch files in one test, do not share a file. kCreateAlways starts it empty even if
    // a file of that name was left behind.
    ScratchFile()
        : m_path((std::filesystem::temp_directory_path() /
                  ("qvf_geo_" + std::to_string(getpid()) + "_" + std::to_string(s_count++)))
                     .string()),
          m_file(MrString(m_path.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
                 File::kAttributeNormal)
    {
        m_file.Open();
    }
    // Closes the file before removing it by name. The bytes are gone after this, so a test has to
    // call Read while the object is still in scope.
    ~ScratchFile()
    {
        m_file.Close();
        std::remove(m_path.c_str());
    }
    File* Get() { return &m_file; }
    void Append(const Bytes& b)
    {
        uint32_t w = 0;
        m_file.Write(b.data(), uint32_t(b.size()), w);
    }
    // The position in the File object that the writers use. Tests compare it before and after a
    // call to see whether the writer's next byte would still land at the end.
    uint64_t Position()
    {
        uint64_t p = 0;
        m_file.GetPosition(p);
        return p;
    }
    // Reads through a stream of its own, opened by path, so the position of m_file does not move
    // and writing can go on afterwards.
    Bytes Read()
    {
        std::ifstream in(m_path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    static inline int s_count = 0;
    // Must stay declared before m_file: members are initialised in declaration order, and m_file
    // is constructed from this string.
    std::string m_path;
    File m_file;
};

// Fixture for the writers: SetUp fills a small database with three country codes and one empty
// world record, Area, Cluster, Unit and Adorn add to it, RunBlock writes the whole block, and
// Countries and Clusters find the written records again. Most tests build a tree from the country
// downwards, then clusters, then units, because each step needs the references returned by the one
// before.
class GeocodingExport : public ClusterDbTestBase {
public:
    // The order matters: the base class prepares the database first, and the supplier is forgotten
    // after the configuration record is in, so a value kept from an earlier test is not used for
    // this one. Two tests call this again in a loop to start from an empty database.
    void SetUp() override
    {
        ClusterDbTestBase::SetUp();
        DbClusterConfig config;
        config.m_supplier = 1;
        insert(config);
        RegionalSettingsManagerFI::ForgetSupplier();
        AddCountry(49, "DEU", "DE");
        AddCountry(43, "AUT", "AT");
        AddCountry(200, "XXX", "XX"); // no settings of its own: no default language, no word lists
        // One world record without countries. Area appends to its country list, and a second world
        // record makes the block fail, as BrokenDatabasesFailWithTheirRecord shows.
        insert(DbWorld());
    }
    void TearDown() override
    {
        ClusterDbTestBase::TearDown();
        RegionalSettingsManagerFI::ForgetSupplier();
    }

    // Builds one administrative record and ties it into the tree. The sub-record and the name
    // strings are inserted first, because the area stores their references; the area follows, and
    // then the parent's child list, which needs the area's own reference. A country is also
    // entered in the world record. Pass an empty reference as parent for a country. No cluster is
    // set here; Cluster does that later.
    AdminRef Area(Kind kind, AdminRef parent, const std::vector<Name>& names, uint8_t countryId = 49)
    {
        DbAdministrative a;
        if (kind == Kind::Country) {
            DbCountry c;
            c.m_countryCode = countryId;
            c.m_streetIndexOnOrder8 = true;
            a.m_country = insert(c);
        } else if (kind == Kind::Order8) {
            DbOrder8 o;
            // Municipalities and alternative areas are in export zone 1 by default. A run with the
            // zone list {1} therefore finds them, while a list such as {7} does not unless a test
            // changes the zone.
            o.m_exportZone = 1;
            a.m_order8 = insert(o);
        } else if (kind == Kind::Alternative) {
            DbAlternativeAdministrative o;
            o.m_exportZone = 1;
            a.m_alternativeAdministrative = insert(o);
        }
        for (const Name& n : names) {
            DbString s;
            s.Set(n.text, n.language, countryId);
            a.m_names.push_back(insert(s));
        }
        a.m_parent = parent;
        // Every area gets the same rectangle, so the rectangle of a country, taken from its
        // municipalities, comes out with these same four values however many there are.
        a.m_rect = dbRectangle(10, 20, 30, 40);
        a.m_cityCenter = C(15, 25);
        const AdminRef r = insert(a);
        // The tree is stored in both directions: the child's m_parent is set above and the
        // parent's child list here. The parent must already be in the database.
        if (!parent.isNull())
            Edit(parent, [&](DbAdministrative& p) { p.AddChild(r); });
        if (kind == Kind::Country) {
            // The cursor must be opened for update, or the new country could not be written back.
            // It works on the first world record selected, which is the one from SetUp.
            dbCursor<DbWorld> w(dbCursorForUpdate);
            w.select();
            w->m_countries.push_back(r);
            w.update();
        }
        return r;
    }
    // Loads a record, lets the callback change the copy and writes the whole copy back. A change
    // made to the same record by other means inside the callback would be overwritten by that
    // update. The return type has to be void because ASSERT_TRUE returns from the function; when
    // the load fails, the test is marked failed but the caller carries on.
    template <class F> static void Edit(const AdminRef& r, F change)
    {
        DbAdministrative a;
        ASSERT_TRUE(load(r, a));
        change(a);
        update(r, a);
    }
    // A cluster of the areas; a municipality cluster holds the municipality first.
    static dbReference<DbAdministrativeCluster> Cluster(const std::vector<AdminRef>& members, int32_t id,
                                                        bool order8 = false, bool alternative = false)
    {
        // The order of members becomes their index in the cluster, which stored parent references
        // use: in {town, district} the town is index 0 and the district index 1.
        DbAdministrativeCluster c;
        c.m_clusterId = id;
        c.m_containsOrder8 = order8;
        c.m_containsAlternativeAdministrative = alternative;
        for (const AdminRef& m : members)
            c.m_administratives.push_back(m);
        // The cluster is inserted before the members are edited, since each member stores a
        // reference back to it. An area that is placed in a second cluster would keep only the
        // later reference.
        const auto ref = insert(c);
        for (const AdminRef& m : members)
            Edit(m, [&](DbAdministrative& a) { a.m_administrativeCluster = ref; });
        return ref;
    }
    // Adds one adornment string to the area. Calling it twice gives the area two, which WriteNames
    // refuses in the single-language form.
    static void Adorn(const AdminRef& area, const std::string& text)
    {
        DbString s;
        s.Set(text, 1, 49);
        const auto a = insert(s);
        Edit(area, [&](DbAdministrative& x) { x.m_adornment.push_back(a); });
    }
    // Creates a unit with this postal code under the owner. AddSmallestUnit hands the new
    // reference back through u, which the callback captures by reference; if the owner cannot be
    // loaded, u stays empty.
    static dbReference<DbSmallestUnit> Unit(const AdminRef& owner, const std::string& zip)
    {
        dbReference<DbSmallestUnit> u;
        Edit(owner, [&](DbAdministrative& a) { a.AddSmallestUnit(owner, zip, u); });
        return u;
    }

    // Runs the whole block into a scratch file: the file's bytes and the world's section.
    bool RunBlock(Bytes& file, QVFSection& world, const std::vector<uint32_t>& zones = {}, bool tmc = false)
    {
        // The 16 bytes put the block at a position other than 0. Stored file positions must
        // include that start, so a writer that counted from the beginning of the block would be
        // off by 16 and the readers below would land in the wrong place.
        ScratchFile out;
        out.Append(Bytes(16, 0xEE)); // something before the block
        GeocodingExporter exporter;
        exporter.SetOutputFile(out.Get());
        // The exporter receives a pointer, not a copy, so the list has to live until Run returns.
        // The default argument does: a temporary bound to the parameter lasts until the end of the
        // full expression that calls RunBlock.
        exporter.SetExportZones(&zones);
        const bool ok = exporter.Run(tmc, false, false, world);
        // The bytes are fetched even when Run failed, and before out leaves scope, because its
        // destructor deletes the file. The caller's old buffer is replaced, so pointers obtained
        // from it by Countries must not be used afterwards.
        file = out.Read();
        return ok;
    }
    // The country records of a written block.
    static std::vector<const uint8_t*> Countries(const Bytes& file, const QVFSection& world)
    {
        // The offsets are relative to the start of the world section, so the section's own file
        // offset is added to each. The returned pointers point into file, which must outlive them
        // unchanged.
        std::vector<uint32_t> offsets;
        EXPECT_TRUE(OnBWorld::GetCountryOffsets(file.data() + world.m_offset, world.m_length, offsets));
        std::vector<const uint8_t*> out;
        for (uint32_t o : offsets)
            out.push_back(file.data() + world.m_offset + o);
        return out;
    }
    // The clusters of a country record (index of height 1): id -> (offset, length).
    static std::map<uint32_t, std::pair<uint32_t, uint32_t>> Clusters(const Bytes& file, const uint8_t* country)
    {
        // Reads the leaf directly instead of searching it. It starts with a 4-byte count, followed
        // by entries of 20 bytes: id, offset, length and 8 more bytes that are skipped here. Entry
        // 1 thus starts at byte 24, with its id at 24, its offset at 28 and its length at 32.
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> out;
        // Height 1 means that the root is itself a leaf. With more clusters than one leaf holds,
        // the loop below would read child entries as if they were clusters.
        EXPECT_EQ(BitMaskAccessor::GetU32(country + OnBCountryRecord::kHeightPos), 1u);
        // The root position is counted from the start of the file, not from the country record or
        // the world section.
        const uint8_t* leaf = file.data() + BitMaskAccessor::GetU32(country + OnBCountryRecord::kRootPos);
        for (uint32_t i = 0; i < BitMaskAccessor::GetU32(leaf); ++i)
            out[BitMaskAccessor::GetU32(leaf + 4 + 20 * i)] = {BitMaskAccessor::GetU32(leaf + 8 + 20 * i),
                                                               BitMaskAccessor::GetU32(leaf + 12 + 20 * i)};
        return out;
    }

    GeoExportFlags flags;
    GeoCountryContext german{49, {}, nullptr}; // the writers' country: Germany, nothing counted
};

// ---- Name blocks --------------------------------------------------------------------------

TEST_F(GeocodingExport, NameBlocksInBothForms)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    struct Case {
        const char* what;
        std::vector<Name> names;
        std::string adornment;
        Bytes single, multi;
    };
    // The single form is a row of zero-ended texts closed by one more zero, so no names give just
    // {0}. The multi form puts language codes behind each text, with the high bit set while
    // another code follows. "Au" in languages 1 and 2 becomes 0x83 (code 3 with the high bit) and
    // 0x01, then the closing zero. An adornment is appended in brackets, as in "X (Y)", and is
    // left out of the multi form.
    const std::vector<Case> cases = {
        {"no names", {}, "", {0}, {0}},
        {"one text in two languages", {{"Au", 1}, {"Au", 2}}, "", {'A', 'u', 0, 0}, {'A', 'u', 0, 0x83, 0x01, 0}},
        {"language 0 stored as 127", {{"Au", 0}}, "", {'A', 'u', 0, 0}, {'A', 'u', 0, 127, 0}},
        {"the adornment in the single-language form only", {{"X", 1}}, "Y", {'X', ' ', '(', 'Y', ')', 0, 0},
         {'X', 0, 0x03, 0}},
        {"a repeated text once, groups by first appearance", {{"B", 1}, {"A", 2}, {"B", 2}}, "",
         {'B', 0, 'A', 0, 0}, {'B', 0, 0x83, 0x01, 'A', 0, 0x01, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AdminRef area = Area(Kind::Level, country, c.names);
        if (!c.adornment.empty())
            Adorn(area, c.adornment);
        // Load has to come before WriteNames and VerifyNames. One loaded writer then produces both
        // forms, which also shows that writing the first leaves nothing behind that changes the
        // second.
        AdministrativeExporter writer(area, flags, german);
        std::string reason;
        ASSERT_TRUE(writer.Load(reason)) << reason;
        for (const bool multi : {false, true}) {
            Bytes block;
            ASSERT_TRUE(writer.WriteNames(block, multi, reason)) << reason;
            EXPECT_EQ(block, multi ? c.multi : c.single) << multi;
            // The reader finds the end of the list by itself. Equality with the block size means
            // that no byte is missing and none is left over, which matters because other data may
            // follow the names in a record.
            EXPECT_EQ(OnBAdministrative::GetNameListSize(block.data(), uint32_t(block.size()), multi), block.size());
            EXPECT_TRUE(writer.VerifyNames(block.data(), uint32_t(block.size()), multi, reason)) << reason;
            std::vector<OnBAdministrativeName> read;
            ASSERT_TRUE(OnBAdministrative::ReadNames(block.data(), uint32_t(block.size()), multi, read));
            if (multi && c.names.size() == 1 && c.names[0].language == 0) {
                ASSERT_EQ(read.size(), 1u);
                EXPECT_EQ(read[0].m_languages, std::vector<uint8_t>{0}); // 127 reads as 0
            }
        }
    }
}

// Each case loads without error and must fail in WriteNames, with a reason that contains the given
// text. The areas differ only in names and adornments, so the reason can come from nothing else.
TEST_F(GeocodingExport, NamesThatCannotBeStoredFailTheWriter)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    struct Case {
        const char* what;
        std::vector<Name> names;
        int adornments;
        bool multi;
        const char* reason;
    };
    // The text with a zero byte is built with an explicit length of 3. Without it the string
    // constructor would stop at the zero and the case would hold the harmless name "A".
    const std::vector<Case> cases = {
        {"a language without on-board code", {{"A", 42}}, 0, true, "no on-board code"},
        {"two adornments", {{"A", 1}}, 2, false, "2 adornments"},
        {"a text with a zero byte", {{std::string("A\0B", 3), 1}}, 0, false, "zero byte"},
        {"an empty text, several languages", {{"A", 1}, {"", 2}}, 0, true, "a name is empty"},
        {"an empty text, one language", {{"", 1}}, 0, false, "a name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AdminRef area = Area(Kind::Level, country, c.names);
        for (int i = 0; i < c.adornments; ++i)
            Adorn(area, "Y");
        AdministrativeExporter writer(area, flags, german);
        std::string reason;
        ASSERT_TRUE(writer.Load(reason));
        Bytes block;
        EXPECT_FALSE(writer.WriteNames(block, c.multi, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// ---- Unit records -------------------------------------------------------------------------

TEST_F(GeocodingExport, PostalCodesOfUnitRecords)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    const AdminRef town = Area(Kind::Order8, country, {{"Stadt"}});
    Cluster({town}, 1000, true);
    struct Case {
        std::string zip;
        uint8_t flag; // kind | length << 4
        Bytes payload;
    };
    // Three ways to store a code. Kinds 0 and 1 are numbers, low byte first: 12345 is 0x3039, so
    // bytes 39 30, length 2, flag 0x20; 99999 is 0x1869F and needs three bytes, so kind 1 and flag
    // 0x31. Kind 3 is text: "01234" would lose its leading zero as a number, so it keeps five
    // characters and gets flag 0x53. The empty code is text of length 0, flag 0x03.
    const std::vector<Case> cases = {
        {"12345", 0x20, {0x39, 0x30}},
        {"99999", 0x31, {0x9F, 0x86, 0x01}},
        {"01234", 0x53, {'0', '1', '2', '3', '4'}},
        {"", 0x03, {}},
        {"AB1 2CD", 0x73, {'A', 'B', '1', ' ', '2', 'C', 'D'}},
    };
    GeoCountryContext context;
    context.m_countryId = 49;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip);
        // The units of all cases pile up in the same town. That does not disturb the check,
        // because each exporter is given the reference of its own unit.
        const auto unit = Unit(town, c.zip);
        NameIndexItems<StreetIndexItem> items;
        NameIndexItems<LocalStreetIndexItem> local;
        Bytes record;
        std::string reason;
        ASSERT_TRUE(SmallestUnitExporter(0, unit, context).Export(record, items, local, reason)) << reason;
        // The fixed part takes 11 bytes: two 16-bit fields, six bytes for the local index and the
        // flag byte. The checks below read past that, so a shorter record has to stop the test
        // here.
        ASSERT_GE(record.size(), 11 + c.payload.size());
        EXPECT_EQ(BitMaskAccessor::GetU16(record.data()), 1000u);
        EXPECT_EQ(BitMaskAccessor::GetU16(record.data() + 2), 0u);
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 10), Bytes(6, 0)); // no local index
        EXPECT_EQ(record[10], c.flag);
        EXPECT_EQ(Bytes(record.begin() + 11, record.begin() + 11 + long(c.payload.size())), c.payload);
        // The street set (none) follows the postal code.
        EXPECT_EQ(OnBSmallestUnit::GetStreetSetPos(record.data(), uint32_t(record.size())), 11 + c.payload.size());
        // The text must come back exactly, whichever kind was chosen: a code stored as a number is
        // turned into its digits again, and "01234" keeps its zero.
        std::string back;
        ASSERT_TRUE(OnBSmallestUnit::GetZipText(record.data(), uint32_t(record.size()), back));
        EXPECT_EQ(back, c.zip);
    }
    // Longer than 15 characters: not stored cut.
    const auto unit = Unit(town, "1234567890ABCDEF");
    NameIndexItems<StreetIndexItem> items;
    NameIndexItems<LocalStreetIndexItem> local;
    Bytes record;
    std::string reason;
    // The length has four bits in the flag byte, so 15 is the largest value that fits. This code
    // has 16 characters and must be refused.
    EXPECT_FALSE(SmallestUnitExporter(0, unit, context).Export(record, items, local, reason));
    EXPECT_NE(reason.find("longer than 15"), std::string::npos) << reason;
}

// A record of 65,535 bytes is quiet; one byte more is warned about and kept whole. The street set
// holds two streets with edge lists over 128 routing clusters; a one- or two-letter postal code
// brings the record to either size.
TEST_F(GeocodingExport, UnitRecordsAtTheWarningSize)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    const AdminRef town = Area(Kind::Order8, country, {{"Stadt"}});
    Cluster({town}, 1000, true);
    VyArray<StreetExporter::StreetData> analysed;
    // The edges are split unevenly: 16,000 for the first street and 16,565 for the second.
    // Changing either number changes the size of the street set and with it the two record sizes
    // the test is about.
    const uint32_t edges = 32565, first = 16000;
    for (uint32_t part = 0; part < 2; ++part) {
        StreetExporter::StreetData s;
        for (uint32_t e = part == 0 ? 0 : first; e < (part == 0 ? first : edges); ++e) {
            // The cluster goes above the low 8 bits and the edge number into them. For e = 300
            // that is cluster 44 and edge 2, giving 44 * 256 + 2 = 11,266. The largest e, 32,564,
            // gives edge number 254, which still fits in 8 bits; 32,768 edges or more in total
            // would run over into the cluster for the last ones.
            s.m_entryEdges.Add(((e % 128) << 8) | (e / 128)); // layer 0, cluster e % 128
            // The references start at 1, so that no edge carries reference 0, and they stay
            // different across both streets.
            s.m_entryEdgeRefs.Add(1 + e);
        }
        s.m_nameKind = 1; // an alternate name: the edge-list form
        s.m_name = part == 0 ? "Weg" : "Gasse";
        s.m_major_id = 7;
        analysed.Add(s);
    }
    NameIndexItems<StreetIndexItem> items;
    NameIndexItems<LocalStreetIndexItem> local;
    StreetExporter streets(items, local, 49, 0, 1);
    Bytes set;
    std::string reason;
    // The set is written straight from the prepared street data, without routing records in the
    // database. VerifyStreetSet then compares the bytes with the same input before their size is
    // relied on.
    ASSERT_TRUE(streets.WriteStreetSet(analysed, set, reason)) << reason;
    ASSERT_TRUE(streets.VerifyStreetSet(analysed, set, reason)) << reason;
    ASSERT_EQ(set.size(), 65523u); // 3 + 3 * 128 + 2 * 5 + 2 * (edges - 2)
    const std::string warning = "!!!!WARNING: SmallestGeoUnit bigger than 65535 bytes";
    // The set takes 65,523 bytes and the fixed part of the record 11, so one letter of postal code
    // gives 65,535 and two give 65,536.
    for (const auto& [zip, size] : std::vector<std::pair<std::string, size_t>>{{"A", 65535}, {"AB", 65536}}) {
        SCOPED_TRACE(zip);
        const auto ref = Unit(town, zip);
        DbSmallestUnit unit;
        ASSERT_TRUE(load(ref, unit));
        // Created inside the loop, before the record is written, so it holds the lines of this
        // case alone and the warning of the second case cannot be mistaken for one in the first.
        AllLog log;
        Bytes record;
        // WriteRecord is called directly and is handed the street set, because the unit in the
        // database has no streets of its own.
        ASSERT_TRUE(SmallestUnitExporter(0, ref, german).WriteRecord(unit, set, 128, 0, record, reason)) << reason;
        ASSERT_EQ(record.size(), size);
        bool warned = false;
        for (const std::string& l : log.lines)
            if (l.find(warning) != std::string::npos)
                warned = true;
        EXPECT_EQ(warned, size > 65535) << testing::PrintToString(log.lines);
        // Nothing is cut: the street set stands whole behind the postal code and reads back.
        const uint32_t at = OnBSmallestUnit::GetStreetSetPos(record.data(), uint32_t(record.size()));
        ASSERT_EQ(at, 11 + zip.size());
        EXPECT_TRUE(std::equal(set.begin(), set.end(), record.begin() + at));
        const OnBStreetSet reader(record.data() + at, uint32_t(record.size() - at));
        size_t read = 0;
        for (uint32_t i = 0; i < 2; ++i) {
            OnBStreetData street;
            ASSERT_TRUE(reader.GetStreet(i, street));
            read += street.m_edges.size();
        }
        // Both streets together must give back 16,000 + 16,565 edges. A 16-bit length that had
        // wrapped at 65,536 would show up here or in the comparison of bytes above.
        EXPECT_EQ(read, edges);
    }
}

// ---- Cluster assembly ---------------------------------------------------------------------

TEST_F(GeocodingExport, ClusterAssembly)
{
    // Just the number of members matters here: the areas are empty references, and their records
    // are passed in by hand as bytes. The assembler can thus be tested without a database.
    DbAdministrativeCluster one;
    one.m_administratives.resize(1);
    Bytes record(19, 0); // an 18-byte head and an empty name block
    {
        SCOPED_TRACE("one area without second language and units");
        // The calls go in this order throughout the test: Init, then for the one area its record,
        // its index data and its index head, then the units, and Export last. Empty data and an
        // empty head are still passed for an area without a street index.
        AdminClusterExporter c;
        c.Init(one, false);
        c.AddAdministrativeRecord(record);
        c.AddIndexData({});
        c.AddIndexHead({});
        std::string reason;
        ASSERT_TRUE(c.Export(reason)) << reason;
        // One flag byte, the 16-bit count 1 and the 16-bit offset 4. Offsets are counted from the
        // count field at byte 1, not from the flag byte, so 4 means byte 5, right after this
        // 5-byte head.
        Bytes expected = {0x00, 0x01, 0x00, 0x04, 0x00};
        expected.insert(expected.end(), record.begin(), record.end());
        EXPECT_EQ(c.Bytes(), expected);
        EXPECT_EQ(c.GetRecordsEnd(), expected.size());
    }
    {
        SCOPED_TRACE("a head without data; units with and without local index");
        AdminClusterExporter c;
        c.Init(one, true);
        c.Flags().m_streetIndex = 1;
        c.AddAdministrativeRecord(record);
        c.AddIndexData({});
        c.AddIndexHead({0xA1, 0xA2, 0xA3});
        // Unit a has no index parts, unit b has a head of one byte and data of two. The output is
        // 55 bytes: 24 for head and record, A1 A2 A3 at 24, B1 at 27, B2 B3 at 28, and the units
        // of 12 and 13 bytes from 30 on.
        SmallestUnitExporter::SmallestUnitResultData a, b;
        a.m_record = Bytes(12, 0);
        b.m_record = Bytes(13, 0);
        b.m_head = {0xB1};
        b.m_data = {0xB2, 0xB3};
        c.Units().push_back(a);
        c.Units().push_back(b);
        std::string reason;
        ASSERT_TRUE(c.Export(reason)) << reason;
        const Bytes& out = c.Bytes();
        // The two low bits are both set: one from the second argument of Init, the other from
        // m_streetIndex.
        EXPECT_EQ(out[0], 0x03);
        const uint8_t* area = out.data() + 5;
        // The area's own fields for its index are filled in by Export: a 32-bit position at byte
        // 12 and a 16-bit head length at byte 16. The position is counted from the start of the
        // cluster, 5 + 19 = 24.
        EXPECT_EQ(BitMaskAccessor::GetU32(area + 12), 24u); // right after the records
        EXPECT_EQ(BitMaskAccessor::GetU16(area + 16), 3u);
        EXPECT_EQ(out[24], 0xA1);
        // Unit a keeps a zero section although unit b has an index.
        const uint32_t unitsAt = uint32_t(out.size()) - 25;
        EXPECT_EQ(Bytes(out.begin() + unitsAt + 4, out.begin() + unitsAt + 10), Bytes(6, 0));
        // Unit b starts 12 bytes after a. Its index fields begin at byte 4 of the unit: position
        // 27, which follows the area's three head bytes, and length 1. The length covers the head
        // alone, not the two data bytes.
        EXPECT_EQ(BitMaskAccessor::GetU32(out.data() + unitsAt + 12 + 4), 27u);
        EXPECT_EQ(BitMaskAccessor::GetU16(out.data() + unitsAt + 12 + 8), 1u);
        EXPECT_EQ(c.GetUnitSize(), 25u);
        // The area's head of 3 bytes, the unit's head of 1 and its data of 2.
        EXPECT_EQ(c.GetIndexSize(), 6u);
        EXPECT_EQ(c.GetTotalSize(), out.size());
    }
    {
        SCOPED_TRACE("data without head");
        AdminClusterExporter c;
        c.Init(one, false);
        c.AddAdministrativeRecord(record);
        c.AddIndexData({1});
        c.AddIndexHead({});
        std::string reason;
        // A head without data was accepted above; the reverse is refused, and the reason has to
        // say so.
        EXPECT_FALSE(c.Export(reason));
        EXPECT_NE(reason.find("without a head"), std::string::npos) << reason;
    }
}

// ---- Cluster index and its cache ----------------------------------------------------------

TEST_F(GeocodingExport, ClusterIndexReadBackFromTheFile)
{
    struct Case {
        uint32_t clusters, height;
    };
    // The sizes sit on the limits of the tree. A 4000-byte leaf holds a 4-byte count and 199
    // entries of 20 bytes, so 199 clusters need one leaf and 200 need two leaves under a root. An
    // inner node takes 499 children, so 199 * 499 = 99,301 clusters still fit height 2 and one
    // more needs a third level.
    for (const Case c : {Case{1, 1}, Case{199, 1}, Case{200, 2}, Case{199 * 499 + 1, 3}}) {
        SCOPED_TRACE(c.clusters);
        ScratchFile out;
        // Ten bytes in front make the node positions differ from multiples of 4000, so a position
        // counted from the first node instead of from the file's start would be noticed.
        out.Append(Bytes(10, 0));
        std::vector<GeocodingExporter::ClusterInfo> infos(c.clusters);
        for (uint32_t i = 0; i < c.clusters; ++i) {
            // 7919 is prime and divides none of the cluster counts, so the remainders run through
            // every id from 0 to clusters - 1 once. For 200 clusters the ids begin 0, 119, 38. The
            // largest product, 99,301 * 7919, is about 786 million and stays within 32 bits.
            infos[i].m_clusterId = (i * 7919) % c.clusters; // unsorted, unique
            infos[i].m_clusterOffset = 100 + i;
            infos[i].m_clusterLength = 200 + i;
            infos[i].m_indexLength = i;
            infos[i].m_unitLength = 2 * i;
        }
        GeocodingExporter exporter;
        exporter.SetOutputFile(out.Get());
        uint32_t height = 0, root = 0;
        std::string reason;
        ASSERT_TRUE(exporter.BuildAdministrativeClusterIndex(infos, height, root, reason)) << reason;
        EXPECT_EQ(height, c.height);
        const uint64_t end = out.Position();
        // After the ten leading bytes the file must consist of whole nodes. A partly filled node
        // is therefore padded to its full 4000 bytes, because the readers are given that size.
        EXPECT_EQ((end - 10) % GeocodingExporter::kIndexNodeSize, 0u) << "nodes of 4000 bytes";
        EXPECT_EQ(root + GeocodingExporter::kIndexNodeSize, end) << "the root is written last";
        // A few entries found again by a reader of the finished file.
        const Bytes file = out.Read();
        // The first, middle and last entry of the input. Since the ids are shuffled, these land in
        // unrelated places of the tree; with one cluster all three are entry 0.
        for (uint32_t i : {0u, c.clusters / 2, c.clusters - 1}) {
            uint32_t offset = root;
            // Goes down one inner level at a time, height - 1 times, and ends with offset at the
            // leaf. With height 1 the loop does not run and the root is searched directly.
            for (uint32_t level = height; level > 1; --level) {
                uint32_t child = 0;
                ASSERT_TRUE((OnBSimplifiedBTreeResolver<int32_t, 16>::Descend(file.data() + offset, 4000,
                                                                               int32_t(infos[i].m_clusterId), child)));
                offset = child;
            }
            uint8_t item[16];
            bool ok = false;
            ASSERT_TRUE((OnBSimplifiedBTreeResolver<int32_t, 16>::FindInLeaf(file.data() + offset, 4000,
                                                                             int32_t(infos[i].m_clusterId), item, ok)));
            EXPECT_EQ(BitMaskAccessor::GetU32(item), infos[i].m_clusterOffset);
            // The item is the 20-byte entry without its 4-byte id, so the cluster offset is at 0
            // and the unit length in the last four bytes, at 12.
            EXPECT_EQ(BitMaskAccessor::GetU32(item + 12), infos[i].m_unitLength);
        }
    }
}

// The block cache reads from the same File that the exporter is still writing to. A read therefore
// has to put the position back, or the next write would land in the middle of finished data.
TEST_F(GeocodingExport, BlockCacheKeepsTheWritePosition)
{
    ScratchFile out;
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    out.Append(data);
    SyncQVFCache cache(out.Get());
    uint8_t* block = nullptr;
    // Asks for ten bytes at offset 40. The return value is 0 for a complete read and 1 for the
    // failed one further down.
    ASSERT_EQ(cache.ReadBlock(OnBCacheRequest(40, 1, 10), &block), 0);
    EXPECT_EQ(Bytes(block, block + 10), Bytes(data.begin() + 40, data.begin() + 50));
    EXPECT_EQ(out.Position(), 100u);
    // If the read had left the position at 50, this byte would replace byte 50 and the file would
    // stay at 100 bytes instead of growing to 101.
    out.Append({0xFF});
    EXPECT_EQ(out.Read().size(), 101u);
    // A block beyond the written end: a short read, reported.
    Asserts asserts;
    // The file now has 101 bytes, so from offset 95 only six of the ten asked for exist. The call
    // must return 1, raise one assertion, hand out ten zeros rather than the six bytes it could
    // get, and again leave the position alone.
    EXPECT_EQ(cache.ReadBlock(OnBCacheRequest(95, 2, 10), &block), 1);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Bytes(block, block + 10), Bytes(10, 0));
    EXPECT_EQ(out.Position(), 101u);
}

// ---- World and country records ------------------------------------------------------------

TEST_F(GeocodingExport, WorldRecords)
{
    // The same buffer is used for every call, which also shows that AssembleWorld replaces its
    // contents instead of appending to them.
    Bytes world;
    std::string reason;
    ASSERT_TRUE(GeocodingExporter::AssembleWorld({}, world, reason));
    EXPECT_EQ(world, (Bytes{1, 0, 0}));
    ASSERT_TRUE(GeocodingExporter::AssembleWorld({Bytes(5, 7), Bytes(3, 8)}, world, reason));
    // A byte 1, the 16-bit count 2, then the 16-bit offsets 6 and 11, counted from the count field
    // at byte 1. The first record is therefore at byte 7 and the second, five bytes later, at byte
    // 12.
    EXPECT_EQ(world, (Bytes{1, 2, 0, 6, 0, 11, 0, 7, 7, 7, 7, 7, 8, 8, 8}));
    // The last record may start at 65,535 at most.
    EXPECT_TRUE(GeocodingExporter::AssembleWorld({Bytes(65535 - 6), Bytes(1)}, world, reason)) << reason;
    // With two records the first offset is 6, so 65,530 bytes push the second to 65,536, which no
    // longer fits in 16 bits. One byte less gives 65,535 and passes above.
    EXPECT_FALSE(GeocodingExporter::AssembleWorld({Bytes(65535 - 5), Bytes(1)}, world, reason));
    EXPECT_NE(reason.find("passes 65,535"), std::string::npos) << reason;
}

// Drives the country writer alone, without the frame. Country 200 was entered in SetUp without
// regional settings, so the fields that depend on them have to come out empty instead of failing
// the writer.
TEST_F(GeocodingExport, CountryRecordWithoutDefaultLanguageOrWordLists)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Nirgendwo", 0}}, 200);
    DbAdministrative area;
    load(country, area);
    GeoCountryContext context;
    context.m_countryId = 200;
    load(area.m_country, context.m_country);
    // The country code is put together here instead of being loaded, so its TMC code 9 does not
    // depend on what SetUp stored.
    DbCountryCode code;
    code.m_id = 200;
    code.m_iso3 = "XXX";
    code.m_countryCodeTMC = 9;
    GeoExportFlags flags;
    WorldCountryExporter writer(country, flags, context, code);
    // Has to be set before Export, which stores the height and the root position. The made-up root
    // 4242 is looked for at byte 46 below.
    writer.SetIndex(1, 4242);
    const int32_t rect[4] = {-5, -6, 7, 8};
    Bytes record;
    std::string reason;
    ASSERT_TRUE(writer.Export({0, 0}, rect, record, reason)) << reason;
    EXPECT_EQ(record[18], 9);
    EXPECT_EQ(record[19], 200);
    EXPECT_EQ(record[24], 0x06);
    EXPECT_EQ(record[25], 0); // no default language
    int32_t back[4];
    OnBCountryRecord::GetRect(record.data(), back);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(rect, rect + 4));
    EXPECT_EQ(BitMaskAccessor::GetU32(record.data() + 46), 4242u);
    EXPECT_EQ(Bytes(record.begin() + 50, record.begin() + 68), Bytes(18, 0)); // no name indexes yet
    // TMC table {0, 0}, the empty table of 8-byte entries, three empty word lists, the names.
    Bytes tail(record.begin() + 68, record.end());
    // Seven zeros for everything between the fixed part and the names. Comparing the whole tail,
    // not just its start, also catches a stray byte behind the names.
    Bytes expected = {0, 0, 0, 0, 0, 0, 0};
    for (char ch : std::string("Nirgendwo"))
        expected.push_back(uint8_t(ch));
    // The first zero ends the name and the second ends the list, as in the single-language form of
    // the name blocks.
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(tail, expected);
    // A TMC table not of 2 + 13 n bytes is not stored.
    EXPECT_FALSE(writer.Export({0, 0, 0}, rect, record, reason));
}

// ---- The frame ----------------------------------------------------------------------------

TEST_F(GeocodingExport, WithoutMunicipalitiesNoCountryIsWritten)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    const AdminRef level = Area(Kind::Level, country, {{"Bezirk"}});
    // A cluster with a plain level but no municipality. It must not be enough to get the country
    // written.
    Cluster({level}, 0);
    Bytes file;
    QVFSection world;
    ASSERT_TRUE(RunBlock(file, world));
    EXPECT_EQ(Bytes(file.begin() + world.m_offset, file.end()), (Bytes{1, 0, 0}));
    // The world section stands at the very end of the file: here it is the three bytes of an empty
    // world and nothing follows it.
    EXPECT_EQ(world.m_offset, file.size() - 3);
    // A zone that holds only an alternative area (the municipality lies in zone 1): no country.
    const AdminRef town = Area(Kind::Order8, level, {{"Stadt"}});
    const AdminRef alternative = Area(Kind::Alternative, level, {{"Verband"}});
    Cluster({town}, 1000, true);
    Cluster({alternative}, 2000, false, true);
    // The zone is kept in the alternative area's sub-record, not in the administrative record, so
    // Edit would not reach it. The sub-record is loaded, changed and updated through its own
    // reference.
    DbAdministrative a;
    load(alternative, a);
    DbAlternativeAdministrative zone;
    load(a.m_alternativeAdministrative, zone);
    zone.m_exportZone = 7;
    update(a.m_alternativeAdministrative, zone);
    ASSERT_TRUE(RunBlock(file, world, {7}));
    EXPECT_EQ(Bytes(file.begin() + world.m_offset, file.end()), (Bytes{1, 0, 0}));
    // The same database with the municipality's zone. The country appears now, so the empty result
    // above came from the choice of zones and not from the data.
    ASSERT_TRUE(RunBlock(file, world, {1}));
    EXPECT_EQ(Countries(file, world).size(), 1u);
}

// Municipalities of two countries created alternating: each country is written once, with its
// municipalities in their order, with and without an export-zone list.
TEST_F(GeocodingExport, CountriesAlternatingInTheListAreEachWrittenOnce)
{
    const AdminRef de = Area(Kind::Country, {}, {{"Deutschland"}}, 49);
    const AdminRef at = Area(Kind::Country, {}, {{"Oesterreich"}}, 43);
    const AdminRef bayern = Area(Kind::Level, de, {{"Bayern"}}, 49);
    const AdminRef tirol = Area(Kind::Level, at, {{"Tirol"}}, 43);
    // The three municipalities are created in the order German, Austrian, German. A frame that
    // started a new country whenever the country changed along the list would write Germany twice.
    const AdminRef a1 = Area(Kind::Order8, bayern, {{"A1"}}, 49);
    const AdminRef b1 = Area(Kind::Order8, tirol, {{"B1"}}, 43);
    const AdminRef a2 = Area(Kind::Order8, bayern, {{"A2"}}, 49);
    Cluster({bayern}, 0);
    Cluster({tirol}, 0);
    Cluster({a1}, 1000, true);
    Cluster({a2}, 1001, true);
    // Id 1000 is used in both countries. Each country record has its own cluster index, so an id
    // has to be unique within its country and not across the database.
    Cluster({b1}, 1000, true);
    Unit(a1, "1");
    Unit(a2, "2");
    Unit(b1, "3");
    // Without a zone list and with {1} the result must be the same, because the municipalities all
    // lie in zone 1.
    for (const std::vector<uint32_t>& zones : {std::vector<uint32_t>{}, std::vector<uint32_t>{1}}) {
        SCOPED_TRACE(zones.size());
        Bytes file;
        QVFSection world;
        ASSERT_TRUE(RunBlock(file, world, zones));
        const auto countries = Countries(file, world);
        ASSERT_EQ(countries.size(), 2u);
        // Byte 19 of a country record is the country id. Germany comes first, as its first
        // municipality was created first.
        EXPECT_EQ(countries[0][19], 49);
        EXPECT_EQ(countries[1][19], 43);
        const auto first = Clusters(file, countries[0]);
        EXPECT_EQ(first.size(), 3u); // 1000, 1001 and Bayern's cluster 0
        EXPECT_EQ(first.count(1001), 1u);
        EXPECT_EQ(Clusters(file, countries[1]).size(), 2u);
        // The clusters lie before the index.
        for (const auto& [id, place] : first)
            EXPECT_LE(place.first + place.second, BitMaskAccessor::GetU32(countries[0] + 46)) << id;
    }
}

// A country with a municipality and its postal code: the name-index statistics print in their
// order after the cluster counts, the city-name and zip indexes counted with their entries.
TEST_F(GeocodingExport, NameIndexStatisticsInTheirOrder)
{
    const AdminRef de = Area(Kind::Country, {}, {{"Deutschland"}}, 49);
    const AdminRef bayern = Area(Kind::Level, de, {{"Bayern"}}, 49);
    const AdminRef town = Area(Kind::Order8, bayern, {{"Stadt"}}, 49);
    Cluster({bayern}, 0);
    Cluster({town}, 1000, true);
    Unit(town, "80331");
    Bytes file;
    QVFSection world;
    // Must exist before RunBlock, because it collects the lines logged while it is alive.
    XLogCapture capture;
    ASSERT_TRUE(RunBlock(file, world));
    const XLogCapture::Lines lines = capture.TakeLines();
    // One municipality and one unit give the counts of 1; the level "Bayern" is not counted as a
    // city name. These are beginnings of lines, and other lines may stand between them.
    const std::vector<std::string> order = {
        "# of city name index entries: 1.", "# of zip index entries: 1.",
        "Name index m_externalBlocksDistribution of cityname tree:", "Name index m_externalBlocksDistribution of zip tree:",
        "Name index m_externalBlocksDistribution of streetname tree:", "Administrative Clusters size:",
        "Name Index: Number of Nodes.", "Number of Nodes in incomplete Trees:", "Number of Nodes in complete Trees:",
        "Complete size of CityNameIndex:", "Complete size of ZipIndex:", "Complete size of StreetNameIndex:",
        "# of InternalNodes in CityNameIndex:", "# of ExternalNodes in CityNameIndex:", "# of DataNodes in CityNameIndex: 1",
        "# of InternalNodes in ZipIndex:", "# of ExternalNodes in ZipIndex:", "# of DataNodes in ZipIndex: 1",
        "# of InternalNodes in StreetNameIndex:", "# of ExternalNodes in StreetNameIndex:",
        "# of DataNodes in StreetNameIndex:", "Geocoding export finished."};
    std::vector<std::string> texts;
    std::string all;
    for (const auto& [id, text] : lines) {
        all += text + "\n";
        texts.push_back(text);
    }
    // The search moves to the next prefix only after finding the current one, so it stops at the
    // first that is missing or came too early. That prefix is the one the failure message prints,
    // followed by the whole log.
    const size_t next = geocodingtest::LinesInOrder(texts, order);
    EXPECT_EQ(next, order.size()) << "missing or out of order: " << order[std::min(next, order.size() - 1)] << "\n"
                                  << all;
    // Both indexes were built: the country record names them.
    const auto countries = Countries(file, world);
    ASSERT_EQ(countries.size(), 1u);
    // An index is stored as a 4-byte position followed by a 2-byte length. The length stays 0 as
    // long as no index is built, so it is what tells the two cases apart.
    EXPECT_NE(BitMaskAccessor::GetU16(countries[0] + OnBCountryRecord::kCityIndexPos + 4), 0u);
    EXPECT_NE(BitMaskAccessor::GetU16(countries[0] + OnBCountryRecord::kZipIndexPos + 4), 0u);
}

TEST_F(GeocodingExport, SharedParentClusterListedOnce)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    const AdminRef level = Area(Kind::Level, country, {{"Bezirk"}});
    const AdminRef other = Area(Kind::Level, country, {{"Kreis"}});
    const AdminRef m1 = Area(Kind::Order8, level, {{"M1"}});
    const AdminRef m2 = Area(Kind::Order8, other, {{"M2"}});
    // The parents of both municipalities share cluster 0, so the walk upwards from each one
    // arrives at the same cluster.
    const auto parents = Cluster({level, other}, 0);
    const auto c1 = Cluster({m1}, 1000, true);
    const auto c2 = Cluster({m2}, 1001, true);
    DbAdministrative::AdminRefs order8s;
    order8s.Add(m1);
    order8s.Add(m2);
    std::vector<GeocodingExporter::ClusterRef> clusters;
    std::string reason;
    ASSERT_TRUE(GeocodingExporter::CollectAdministrativeClusters(order8s, clusters, reason)) << reason;
    // Each municipality's cluster is followed by the clusters of its parents. The walk from m2
    // finds the parents' cluster already listed and does not add it again, so c2 stands last. The
    // country has no cluster here and adds nothing.
    EXPECT_EQ(clusters, (std::vector<GeocodingExporter::ClusterRef>{c1, parents, c2}));
    // A parent walk that comes back to an area fails instead of looping.
    Edit(level, [&](DbAdministrative& a) { a.m_parent = m1; });
    // The parent of m1 is level, and the parent of level is now m1, so the walk would go round for
    // ever without a check for areas it has already passed.
    EXPECT_FALSE(GeocodingExporter::CollectAdministrativeClusters(order8s, clusters, reason));
    EXPECT_NE(reason.find("come back"), std::string::npos) << reason;
}

TEST_F(GeocodingExport, StreetIndexFlagAbove120UnitsAndAlternativeAbove50)
{
    struct Case {
        uint32_t units;
        bool order8Flag, alternativeFlag;
    };
    // The values lie on both sides of each limit. Both limits are exclusive: 50 units leave the
    // alternative area's flag clear and 51 set it, 120 leave the municipality's clear and 121 set
    // it.
    for (const Case c : {Case{50, false, false}, Case{51, false, true}, Case{120, false, true},
                         Case{121, true, true}}) {
        SCOPED_TRACE(c.units);
        // Empties the database between the cases; otherwise the areas and world record of the case
        // before would still be there. The TearDown that the test framework runs at the end pairs
        // with the last SetUp made here.
        ClusterDbTestBase::TearDown();
        SetUp();
        const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
        const AdminRef level = Area(Kind::Level, country, {{"Bezirk"}});
        const AdminRef town = Area(Kind::Order8, level, {{"Stadt"}});
        const AdminRef alternative = Area(Kind::Alternative, level, {{"Gemeinde"}});
        Cluster({level}, 0);
        Cluster({town}, 1000, true);
        Cluster({alternative}, 2000, false, true);
        std::vector<dbReference<DbSmallestUnit>> units;
        for (uint32_t i = 0; i < c.units; ++i)
            units.push_back(Unit(town, std::to_string(10000 + i)));
        // The alternative area refers to the same units as the town and gets none of its own, so
        // its record can point to the town's cluster instead of holding unit data.
        Edit(alternative, [&](DbAdministrative& a) {
            for (const auto& u : units)
                a.m_smallestUnits.push_back(u);
        });
        Bytes file;
        QVFSection world;
        ASSERT_TRUE(RunBlock(file, world));
        const auto countries = Countries(file, world);
        ASSERT_EQ(countries.size(), 1u);
        const auto clusters = Clusters(file, countries[0]);
        ASSERT_EQ(clusters.size(), 3u);
        // The first byte of a cluster holds its flags. Value 2 marks a street index, and value 4,
        // checked below, marks an alternative area.
        const uint8_t* order8 = file.data() + clusters.at(1000).first;
        EXPECT_EQ((order8[0] & 2) != 0, c.order8Flag);
        const uint8_t* alt = file.data() + clusters.at(2000).first;
        EXPECT_EQ(alt[0] & 4, 4);
        EXPECT_EQ((alt[0] & 2) != 0, c.alternativeFlag);
        // The alternative record: no street index (the units have no streets), every reference
        // names the municipality's cluster and the unit's position there.
        EXPECT_EQ(Bytes(alt + 1 + 12, alt + 1 + 18), Bytes(6, 0));
        // An alternative cluster has no count or offset table: its one record starts right after
        // the flag byte, hence alt + 1. The number of units is at byte 34 of the record, and from
        // byte 36 there are 4 bytes per unit, cluster id and then position.
        ASSERT_EQ(BitMaskAccessor::GetU16(alt + 1 + 34), c.units);
        std::set<uint32_t> positions;
        for (uint32_t j = 0; j < c.units; ++j) {
            EXPECT_EQ(BitMaskAccessor::GetU16(alt + 1 + 36 + 4 * j), 1000u);
            positions.insert(BitMaskAccessor::GetU16(alt + 1 + 38 + 4 * j));
        }
        // A set drops repeated values, so its size equals the number of units only if no two
        // references name the same position.
        EXPECT_EQ(positions.size(), c.units);
        // For 50 units that is 1 + 36 + 200 + 10 = 247 bytes, which leaves no room for any unit
        // data in the cluster.
        EXPECT_EQ(clusters.at(2000).second, 1 + 36 + 4 * c.units + 10); // "Gemeinde", two zeros
    }
}

// One country with every kind of cluster: a level, a municipality with a district, a municipality
// without units, and alternative areas with and without units. The bytes of each record are then
// checked against this tree.
TEST_F(GeocodingExport, RecordsOfACountrysClusters)
{
    const AdminRef country = Area(Kind::Country, {}, {{"Land"}});
    const AdminRef level = Area(Kind::Level, country, {{"Bezirk"}});
    const AdminRef town = Area(Kind::Order8, level, {{"Stadt"}});
    const AdminRef district = Area(Kind::Level, town, {{"Ortsteil"}});
    const AdminRef empty = Area(Kind::Order8, level, {{"Leer"}});
    const AdminRef alternative = Area(Kind::Alternative, level, {{"Samtgemeinde"}});
    Cluster({level}, 0);
    // The town comes first and so has index 0, which the district's parent reference points to.
    // The district follows at index 1.
    Cluster({town, district}, 1000, true);
    Cluster({empty}, 1001, true);
    Cluster({alternative}, 2000, false, true);
    const AdminRef lonely = Area(Kind::Alternative, level, {{"Ohne"}});
    Cluster({lonely}, 2001, false, true);
    const auto u1 = Unit(town, "11111");
    Unit(town, "22222");
    Edit(alternative, [&](DbAdministrative& a) { a.m_smallestUnits.push_back(u1); });
    Bytes file;
    QVFSection world;
    ASSERT_TRUE(RunBlock(file, world));
    const auto countries = Countries(file, world);
    ASSERT_EQ(countries.size(), 1u);
    const auto clusters = Clusters(file, countries[0]);
    ASSERT_EQ(clusters.size(), 5u);
    // An alternative area without units: count 0, its name right after it, no street index.
    const uint8_t* none = file.data() + clusters.at(2001).first;
    EXPECT_EQ(none[0], 0x04);
    EXPECT_EQ(BitMaskAccessor::GetU16(none + 1 + 34), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(none + 1 + 36)), "Ohne");
    // Flag byte, 36 bytes up to and including the unit count, then "Ohne" with two zeros: 43 bytes
    // in all.
    EXPECT_EQ(clusters.at(2001).second, 1 + 36 + 6u);
    // Gives the records of a cluster by its id. The offsets read are relative to the cluster, so
    // the cluster's file offset is added; the pointers stay valid as long as file is not changed.
    auto records = [&](uint32_t id) {
        const auto [offset, length] = clusters.at(id);
        std::vector<uint32_t> at;
        EXPECT_TRUE(OnBAdminCluster::GetRecordOffsets(file.data() + offset, length, at));
        std::vector<const uint8_t*> out;
        for (uint32_t a : at)
            out.push_back(file.data() + offset + a);
        return out;
    };
    // The level's record: kind 1, its parent the country (cluster 0, index all ones).
    const auto top = records(0);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(OnBAdministrative::GetKind(top[0]), 1);
    // The index has 14 bits, and all ones marks a parent that is the country itself, which stands
    // in no cluster. The cluster field is 0 then, so the index is what distinguishes this from a
    // real parent in cluster 0.
    EXPECT_EQ(OnBAdministrative::GetParentIndex(top[0]), 0x3FFFu);
    EXPECT_EQ(OnBAdministrative::GetParentCluster(top[0]), 0u);
    // The municipality (kind 2, parent: the level at 0/0, two units) and its district (kind 3
    // without street index, parent: the municipality at 1000/0).
    const auto own = records(1000);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(OnBAdministrative::GetKind(own[0]), 2);
    EXPECT_EQ(OnBAdministrative::GetParentCluster(own[0]), 0u);
    EXPECT_EQ(OnBAdministrative::GetParentIndex(own[0]), 0u);
    EXPECT_EQ(BitMaskAccessor::GetU16(own[0] + 34), 2u);
    int32_t rect[4];
    OnBAdministrative::GetRect(own[0], rect);
    // The area was created with (10, 20, 30, 40). An administrative record gives back the second
    // and fourth value exchanged, while the country record checked at the end gives them in the
    // original order, so the two readers must not be swapped.
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{10, 40, 30, 20}));
    EXPECT_EQ(OnBAdministrative::GetKind(own[1]), 3);
    EXPECT_EQ(OnBAdministrative::GetParentCluster(own[1]), 1000u);
    EXPECT_EQ(Bytes(own[1] + 12, own[1] + 18), Bytes(6, 0));
    // A municipality without units: the 2-byte table, its name right after it.
    const auto bare = records(1001);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(BitMaskAccessor::GetU16(bare[0] + 34), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bare[0] + 36)), "Leer");
    // The alternative record refers to the first unit of the municipality.
    const uint8_t* alt = file.data() + clusters.at(2000).first;
    EXPECT_EQ(BitMaskAccessor::GetU16(alt + 1), 0u); // parent index (the level at 0/0)
    // The first reference, at byte 36 of the record, is cluster 1000 and unit position 0, since
    // "11111" was added to the town before "22222".
    EXPECT_EQ(BitMaskAccessor::GetU16(alt + 1 + 36), 1000u);
    EXPECT_EQ(BitMaskAccessor::GetU16(alt + 1 + 38), 0u);
    // The country rectangle is that of the municipalities.
    int32_t countryRect[4];
    OnBCountryRecord::GetRect(countries[0], countryRect);
    EXPECT_EQ(std::vector<int32_t>(countryRect, countryRect + 4), (std::vector<int32_t>{10, 20, 30, 40}));
}

// The TMC part of a country: with it on, the blocks of Germany's loaded location table come
// before the country's clusters and its record's table points to them; with it off the table is
// empty and nothing is written; a location table whose check fails fails the block naming the
// country, the table and the location.
TEST_F(GeocodingExport, TmcPartBeforeTheClustersAndItsChecksFailTheBlock)
{
    const AdminRef de = Area(Kind::Country, {}, {{"Deutschland"}});
    const AdminRef town = Area(Kind::Order8, de, {{"Stadt"}});
    Cluster({town}, 1000, true);
    Unit(town, "80331");
    {
        // Changes the country code that SetUp stored. Select must find exactly one record,
        // otherwise the table would be added to the wrong country or to none.
        dbCursor<DbCountryCode> codes(dbCursorForUpdate);
        ASSERT_EQ(codes.select(dbQuery("m_id =", uint8_t(49))), 1);
        codes->m_countryCodeTMC = 13;
        DbLocationTable table;
        table.m_locationTableNumberTMC = 1;
        table.m_startTMCExport = true;
        codes->m_locationTableArray.push_back(table);
        codes.update();
    }
    // The routing cluster and its edge refer to each other. The cluster is inserted first so that
    // the edge can name it, and is then loaded again and updated with the edge's reference.
    const auto routing = insert(DbRoutingCluster(4, 7, 49, false, 1));
    DbRoutingEdge edge;
    edge.m_cluster = routing;
    edge.m_layer = 4;
    edge.m_exportZone = 1;
    const auto edgeRef = insert(edge);
    DbRoutingCluster rc;
    load(routing, rc);
    rc.m_routingEdges.push_back(edgeRef);
    update(routing, rc);
    // A chain of two locations on the edge.
    std::vector<dbReference<DbLocationId>> chain;
    for (uint32_t code : {100u, 101u}) {
        DbLocationId l;
        l.m_id = code;
        // Locations carry the TMC country code 13 and not the country id 49. This pair of 13 and
        // table number 1 is what connects them with the table added above.
        l.m_countryCode = 13;
        l.m_locationTableNumber = 1;
        l.m_locationName = "Ort " + std::to_string(code);
        DbLocationId::LocationEdge e;
        e.m_routingEdgeReference = edgeRef;
        l.m_edgesToNext.push_back(e);
        l.m_nextChainCounter = 1;
        chain.push_back(insert(l));
    }
    // Joins two locations in both directions. One record is written back before the other is
    // loaded, so neither update works on an outdated copy.
    auto link = [&](const dbReference<DbLocationId>& from, const dbReference<DbLocationId>& to) {
        DbLocationId a, b;
        load(from, a);
        a.m_posOffLocationId = to;
        update(from, a);
        load(to, b);
        b.m_negOffLocationId = from;
        update(to, b);
    };
    link(chain[0], chain[1]);

    Bytes off, on;
    QVFSection worldOff, worldOn;
    // The run without TMC gives the file to compare with. Both runs use the same database, so any
    // difference between the files comes from the TMC part.
    ASSERT_TRUE(RunBlock(off, worldOff));
    {
        AllLog log;
        ASSERT_TRUE(RunBlock(on, worldOn, {}, true));
        EXPECT_TRUE(log.Contains("Check Chain from CountryCode 13 with LocationTableNumber 1 OK"));
        EXPECT_TRUE(log.Contains("Check Entry from CountryCode 13 with LocationTableNumber 1 OK"));
    }
    const uint8_t* recordOff = Countries(off, worldOff).at(0);
    const uint8_t* recordOn = Countries(on, worldOn).at(0);
    EXPECT_EQ(Bytes(recordOff + OnBCountryRecord::kTmcTablePos, recordOff + OnBCountryRecord::kTmcTablePos + 2),
              (Bytes{0, 0}));
    // The table starts with the country code and the number of location tables, followed by 13
    // bytes for each one: the table number first, a 32-bit file position at byte 7 and a 16-bit
    // size at byte 11.
    const uint8_t* table = recordOn + OnBCountryRecord::kTmcTablePos;
    ASSERT_EQ(table[1], 1);
    EXPECT_EQ(table[0], 13);
    EXPECT_EQ(table[2], 1); // location table 1
    // The units start where the block starts; the TMC part is all that was added.
    const uint32_t array = BitMaskAccessor::GetU32(table + 2 + 7);
    const uint16_t arraySize = BitMaskAccessor::GetU16(table + 2 + 11);
    EXPECT_EQ(BitMaskAccessor::GetU32(on.data() + array + 2), 16u) << "the first unit";
    // The TMC part runs from byte 16, where the block starts, to the end of the array the table
    // points to, so its size is that end minus 16.
    const uint32_t tmcBytes = array + arraySize - 16;
    // The 13 extra bytes are the one entry in the country record's table. The empty table has its
    // two leading bytes in either case, so they do not count as a difference.
    EXPECT_EQ(on.size(), off.size() + tmcBytes + 13);
    const auto clusterOn = Clusters(on, recordOn), clusterOff = Clusters(off, recordOff);
    ASSERT_EQ(clusterOn.size(), 1u);
    ASSERT_EQ(clusterOff.size(), 1u);
    const auto [at, length] = clusterOn.begin()->second;
    EXPECT_EQ(at, clusterOff.begin()->second.first + tmcBytes) << "the cluster follows the TMC part";
    // The cluster has moved but its bytes are the same, so what it stores must not depend on its
    // place in the file; positions inside it are relative.
    EXPECT_EQ(Bytes(on.begin() + at, on.begin() + at + length),
              Bytes(off.begin() + clusterOff.begin()->second.first,
                    off.begin() + clusterOff.begin()->second.first + length));

    // The chain looped back to its start: the chain check fails, and with it the block.
    link(chain[1], chain[0]);
    {
        // The call above also gave location 100 a backward link to 101. Removing it leaves 100 as
        // a start without predecessor, from which the forward walk goes 100, 101 and back to 100.
        // The expected message names 101, whose forward link closes the loop.
        DbLocationId first;
        load(chain[0], first);
        first.m_negOffLocationId = dbReference<DbLocationId>();
        update(chain[0], first);
    }
    AllLog log;
    Asserts asserts;
    // This run replaces the bytes in on, so recordOn and table, which point into the old buffer,
    // must not be used from here on.
    EXPECT_FALSE(RunBlock(on, worldOn, {}, true));
    EXPECT_TRUE(log.Contains("Error: Check Chain from CountryCode 13 with LocationTableNumber 1 FAILED"));
    EXPECT_TRUE(log.HasPrefix("Error: TMC country code 13, location table 1, location 101: chain check forward: "))
        << testing::PrintToString(log.lines);
    bool named = false;
    // A search that may match only at position 0 tests for a prefix. The line has to name the
    // country, the TMC part, the table and a location; which location is left open here.
    for (const std::string& l : log.lines)
        named = named || (l.rfind("ERROR: Geocoding block cannot be written: country Deutschland, TMC part: TMC "
                                  "country code 13, location table 1, location ",
                                  0) == 0);
    EXPECT_TRUE(named) << testing::PrintToString(log.lines);
}

TEST_F(GeocodingExport, BrokenDatabasesFailWithTheirRecord)
{
    struct Case {
        const char* what;
        // Builds the damaged database. The fixture is passed in because Area is an ordinary member
        // function, while Cluster and Edit are static and can be called without an object.
        std::function<void(GeocodingExport&)> build;
        const char* line;
    };
    // Each case puts one thing wrong in a small database. The last column is the part of the error
    // line that names the record or the rule concerned.
    const std::vector<Case> cases = {
        {"two world records",
         [](GeocodingExport&) { insert(DbWorld()); }, "2 world records"},
        {"a cluster id above 65,535",
         [](GeocodingExport& t) {
             const AdminRef country = t.Area(Kind::Country, {}, {{"Land"}});
             const AdminRef town = t.Area(Kind::Order8, country, {{"Stadt"}});
             // 65,536 is the first id that does not fit in the 16 bits that stored references have
             // for a cluster.
             Cluster({town}, 65536, true);
         },
         "administrative cluster 65536: the id is above 65,535"},
        {"a parent index past 14 bits",
         [](GeocodingExport& t) {
             const AdminRef country = t.Area(Kind::Country, {}, {{"Land"}});
             const AdminRef county = t.Area(Kind::Level, country, {{"Kreis"}});
             const AdminRef town = t.Area(Kind::Order8, county, {{"Stadt"}});
             Cluster({town}, 1000, true);
             // The county stands at index 16,384 of its cluster, behind entries never read first.
             DbAdministrativeCluster c;
             c.m_clusterId = 2000;
             // 16,384 placeholder references fill the indexes 0 to 16,383, so the county gets
             // 16,384, the first value that needs a 15th bit.
             c.m_administratives.assign(16384, AdminRef(999999));
             c.m_administratives.push_back(county);
             // Cluster cannot be used here: it would edit every member, and the placeholder
             // references have no record to load. The link from the county back to its cluster is
             // therefore set by hand.
             const auto ref = insert(c);
             Edit(county, [&](DbAdministrative& a) { a.m_administrativeCluster = ref; });
         },
         "the parent: index 16384 in its cluster above 16383"},
        {"an alternative cluster of two areas",
         [](GeocodingExport& t) {
             const AdminRef country = t.Area(Kind::Country, {}, {{"Land"}});
             const AdminRef town = t.Area(Kind::Order8, country, {{"Stadt"}});
             const AdminRef a = t.Area(Kind::Alternative, country, {{"A"}});
             const AdminRef b = t.Area(Kind::Alternative, country, {{"B"}});
             Cluster({town}, 1000, true);
             Cluster({a, b}, 2000, false, true);
         },
         "not a cluster of exactly one alternative area"},
        {"a municipality without its order-8 record",
         [](GeocodingExport& t) {
             const AdminRef country = t.Area(Kind::Country, {}, {{"Land"}});
             const AdminRef town = t.Area(Kind::Order8, country, {{"Stadt"}});
             Cluster({town}, 1000, true);
             // The reference is not empty but leads to no record, so the area still looks like a
             // municipality and the failure comes when its sub-record is loaded.
             Edit(town, [](DbAdministrative& a) { a.m_order8 = dbReference<DbOrder8>(99999); });
         },
         "has no order-8 record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh database with one world record. Without this the second
        // world record of the first case would make the later ones fail for the wrong reason.
        ClusterDbTestBase::TearDown();
        SetUp();
        c.build(*this);
        // Created after the database is built, so it holds just the lines of the run itself.
        AllLog log;
        Bytes file;
        QVFSection world;
        EXPECT_FALSE(RunBlock(file, world));
        // Both conditions have to hold for the same line: the fixed beginning shows that the block
        // was given up, and the text of the case shows that it was for the expected reason.
        bool found = false;
        for (const std::string& l : log.lines)
            if (l.rfind("ERROR: Geocoding block cannot be written", 0) == 0 && l.find(c.line) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << testing::PrintToString(log.lines);
    }
}

} // namespace

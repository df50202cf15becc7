/*
 * Takes POI rows through a CSV file, the cluster database and an exported map, and reads the
 * result back for comparison. ClusterDb opens the process-wide database that import and export
 * both work on, so it has to live from before the import until after the export, and only one can
 * be in use at a time. The reader parses the file's bytes itself and follows both indexes from
 * their roots; only decompression and cluster decoding are shared with the program.
 */
#include "PoiBlockFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Configuration/AppConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/Schemas.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/ExportController.h"

namespace fs = std::filesystem;

namespace poitest {

namespace {

// Reads a little-endian word: the bytes 2C 01 00 00 give 300. The index is not checked, so callers
// first make sure that pos + 4 lies within the buffer.
uint32_t U32(const std::vector<uint8_t>& b, size_t pos)
{
    return uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
}

// CSV rows name a country by its ISO-3 code, and clusters carry the numeric id: DEU in a row is 49
// in the map. Tests compare against these ids, so the two must change together.
const Country kCountries[] = {{49, "DEU", "D"}, {33, "FRA", "F"}, {43, "AUT", "A"}, {39, "ITA", "I"}};

// 13.4 becomes "13.400000". One step of the last digit is about 0.11 map units in x, so this
// rounding is small beside the whole units positions are compared in.
std::string Degrees(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

} // namespace

// Returns an empty string when the folder cannot be made. The caller owns the folder; handing it
// to ClusterDb passes on its removal.
std::string MakeTempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "poi_block_XXXXXX").string();
    char* d = mkdtemp(tmpl.data());
    return d ? std::string(d) : std::string();
}

// Fields are written as they are, without quoting, so a value must not contain a semicolon or a
// line break. The order of the values has to follow the header's 14 columns.
void WriteCsv(const std::string& path, const std::vector<CsvRow>& rows)
{
    std::ofstream out(path, std::ios::binary);
    out << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
           "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\r\n";
    for (const CsvRow& r : rows) {
        out << r.country << ';' << r.type << ';' << r.name << ';' << r.postalCode << ';' << r.city << ';' << r.street
            << ';' << r.houseNumber << ';' << Degrees(r.longitude) << ';' << Degrees(r.latitude) << ';' << r.telephone
            << ';' << r.importance << ';' << r.sourceId << ';' << r.extType << ';' << r.extContent << "\r\n";
    }
}

ClusterDb::ClusterDb(const std::string& dir) : m_dir(dir)
{
    // The database object is shared by the whole process, so one left open is closed before it is
    // opened on the new folder.
    ProDatabase& db = ProDatabase::Cluster();
    if (db.isOpen())
        db.close();
    if (!db.open(dir + "/db.dbs", dbAllAccess, 0x2800, dbOpenParameters::dbTruncate))
        std::abort();
    db.BindRecordClasses();
    for (const Country& c : kCountries) {
        DbCountryCode cc;
        cc.m_id = c.id;
        cc.m_iso3 = c.iso3;
        cc.m_licensePlate = c.plate;
        insert(cc);
    }
    DbClusterConfig cfg;
    cfg.m_exportZoneList.push_back(DbExportZone(1));
    insert(cfg);
    db.commit();
}

ClusterDb::~ClusterDb()
{
    // The database file lies in the folder, so it is closed before the folder is deleted.
    ProDatabase::Cluster().close();
    fs::remove_all(m_dir);
}

ProDatabase& ClusterDb::Db()
{
    return ProDatabase::Cluster();
}

bool ExportPoiMap(const std::string& target, bool compress)
{
    AppConfig app;
    ExportConfig& e = app.GetExportConfig();
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = false;
    e.poi = true;
    e.compress_poi = compress;
    e.SetOutputFile(MrString(target.c_str()));
    DbClusterConfig cluster;
    // The controller is given the addresses of app and cluster; both are declared before it and so
    // outlive it.
    ExportController c;
    c.SetAppConfig(&app);
    c.SetClusterConfig(&cluster);
    // A fixed creation time keeps the clock out of the export.
    c.SetCreationTime(1);
    return c.Run();
}

// Checks every offset and size before following it and stops at the first fault. On failure, out
// may already hold the clusters read up to that point.
bool ReadPoiBlock(const std::string& path, PoiBlock& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The minimum of 492 + 236 = 728 bytes covers every fixed read below: the last one, at bt + 8
    // = 724, ends exactly at byte 728.
    const size_t kHeader = 492, kSection = 236;
    if (f.size() < kHeader + kSection) {
        error = "file shorter than its frame";
        return false;
    }
    out = PoiBlock();
    out.compressed = (U32(f, 0x13C) & 2) != 0;
    const size_t rt = kHeader + 0xCC, bt = kHeader + 0xE0;
    out.rtreeHeight = U32(f, rt);
    out.btreeHeight = U32(f, bt);
    // The sum is formed in size_t, so a position near the top of the 32-bit range does not wrap
    // round to a small one.
    auto inFile = [&](uint32_t pos, uint32_t n) { return size_t(pos) + n <= f.size(); };
    // R-tree: walk from the root down to the leaves.
    std::vector<std::pair<uint32_t, uint32_t>> level; // (offset, height)
    if (out.rtreeHeight > 0)
        level.emplace_back(U32(f, rt + 4), out.rtreeHeight);
    std::vector<uint32_t> leaves;
    // Goes down one level at a time and keeps the nodes in order, so the leaves come out left to
    // right, as the chain check needs. The height falls by one per level, which ends the walk even
    // if offsets form a loop.
    while (!level.empty()) {
        std::vector<std::pair<uint32_t, uint32_t>> next;
        for (auto [pos, h] : level) {
            if (h == 1) {
                leaves.push_back(pos);
                continue;
            }
            if (!inFile(pos, 4))
                return error = "inner R-tree node outside the file", false;
            uint32_t count = U32(f, pos);
            if (!inFile(pos, 4 + 20 * count))
                return error = "inner R-tree node runs past the file", false;
            // An inner entry has 20 bytes: 16 that are skipped here, then the child's offset.
            for (uint32_t i = 0; i < count; ++i)
                next.emplace_back(U32(f, pos + 4 + 20 * i + 16), h - 1);
        }
        level.swap(next);
    }
    uint32_t previous = 0;
    for (uint32_t pos : leaves) {
        if (!inFile(pos, 12))
            return error = "R-tree leaf outside the file", false;
        // The second word of a leaf is the offset of the leaf before it, 0 for the first. With
        // leaves at 1000 and 2000, the word at 1004 is 0 and the one at 2004 is 1000.
        if (U32(f, pos + 4) != previous)
            return error = "R-tree leaf chain broken", false;
        previous = pos;
        uint32_t count = U32(f, pos + 8);
        if (!inFile(pos, 12 + 28 * count))
            return error = "R-tree leaf runs past the file", false;
        for (uint32_t i = 0; i < count; ++i) {
            // After the 12-byte leaf head, an entry has 28 bytes: four rectangle values, then
            // offset, size and id.
            size_t e = pos + 12 + 28 * i;
            FileCluster c;
            for (int k = 0; k < 4; ++k)
                c.rect[k] = int32_t(U32(f, e + 4 * k));
            c.offset = U32(f, e + 16);
            c.size = U32(f, e + 20);
            c.id = U32(f, e + 24);
            if (!inFile(c.offset, c.size))
                return error = "POI cluster outside the file", false;
            std::vector<uint8_t> plain(f.begin() + c.offset, f.begin() + c.offset + c.size);
            if (out.compressed) {
                uint32_t n =
                    CompressionSupport::LZMACompression::GetUncompressedSize(plain.data(), uint32_t(plain.size()));
                std::vector<uint8_t> d(n);
                if (!CompressionSupport::LZMACompression::Instance().Decompress(d.data(), &n, plain.data(),
                                                                                uint32_t(plain.size())))
                    return error = "POI cluster cannot be decompressed", false;
                // n goes in as the room available and comes back as the length written, so the
                // buffer is cut to it.
                d.resize(n);
                plain.swap(d);
            }
            if (!onbpoi::DecodePOICluster(plain.data(), plain.size(), c.image, error))
                return false;
            out.clusters.push_back(std::move(c));
        }
    }
    // B-tree.
    level.clear();
    // An empty index still has height 1, so this word and not the height decides whether there is
    // a root to visit.
    if (U32(f, bt + 8) != 0)
        level.emplace_back(U32(f, bt + 4), out.btreeHeight);
    while (!level.empty()) {
        std::vector<std::pair<uint32_t, uint32_t>> next;
        for (auto [pos, h] : level) {
            if (!inFile(pos, 4))
                return error = "B-tree node outside the file", false;
            uint32_t count = U32(f, pos);
            if (h == 1) {
                if (!inFile(pos, 4 + 12 * count))
                    return error = "B-tree leaf runs past the file", false;
                for (uint32_t i = 0; i < count; ++i) {
                    size_t e = pos + 4 + 12 * i;
                    out.btree.push_back({U32(f, e), {U32(f, e + 4), U32(f, e + 8)}});
                }
                continue;
            }
            // An inner node with count 2 has three children, at bytes 4, 12 and 20, and ends at 24
            // = 8 * (2 + 1). The words at 8 and 16 are not needed for a full walk.
            if (!inFile(pos, 8 * (count + 1)))
                return error = "B-tree inner node runs past the file", false;
            next.emplace_back(U32(f, pos + 4), h - 1);
            for (uint32_t j = 1; j <= count; ++j)
                next.emplace_back(U32(f, pos + 8 * j + 4), h - 1);
        }
        level.swap(next);
    }
    return true;
}

} // namespace poitest

// A map of 300,000 POIs: the export runs on the worker pool with many clusters in flight, and the
// tests' own reader of the POI block decodes every POI of the file again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "PoiBlockFixture.h"

using namespace poitest;

namespace {

constexpr uint32_t kPOIs = 300000;

// Row i: name "P<i>", type i % 40, telephone "030 <i>" on every third row, spread over
// 6..15 E and 47.5..54.5 N by two fixed strides.
std::vector<CsvRow> Rows()
{
    std::vector<CsvRow> rows(kPOIs);
    for (uint32_t i = 0; i < kPOIs; ++i) {
        CsvRow& r = rows[i];
        r.country = "DEU";
        r.type = uint16_t(i % 40);
        r.name = "P" + std::to_string(i);
        r.longitude = 6.0 + double(uint64_t(i) * 7919 % 900000) / 1e5;
        r.latitude = 47.5 + double(uint64_t(i) * 104729 % 700000) / 1e5;
        if (i % 3 == 0)
            r.telephone = "030 " + std::to_string(i);
    }
    return rows;
}

} // namespace

TEST(PoiBlockLarge, EveryPOIOfA300000POIMapDecodes)
{
    ClusterDb db(MakeTempDir());
    const std::string csv = db.Dir() + "/pois-300000.csv";
    WriteCsv(csv, Rows());
    {
        VyArray<ImportFileSettings> files;
        files.Add(ImportFileSettings{MrString(csv.c_str())});
        ClusterDbConfig config;
        POIHandlerFI handler;
        handler.SetClusterDbConfig(&config);
        handler.SetImportFiles(files);
        ASSERT_TRUE(handler.Run());
        ASSERT_TRUE(ExportPoiMap(db.Dir() + "/large.qvf", true));
    }
    PoiBlock block;
    std::string error;
    ASSERT_TRUE(ReadPoiBlock(db.Dir() + "/large.qvf", block, error)) << error;
    // At most 255 POIs per cluster.
    EXPECT_GE(block.clusters.size(), kPOIs / 255);
    EXPECT_EQ(block.btree.size(), block.clusters.size());
    std::vector<uint8_t> seen(kPOIs, 0);
    size_t decoded = 0, wrong = 0;
    for (const FileCluster& c : block.clusters) {
        for (const onbpoi::OnBPOIImage& p : c.image.pois) {
            ++decoded;
            const uint32_t i = uint32_t(std::strtoul(p.name.c_str() + 1, nullptr, 10));
            if (p.name.empty() || p.name[0] != 'P' || i >= kPOIs || seen[i]) {
                ++wrong;
                continue;
            }
            seen[i] = 1;
            const std::string telephone = i % 3 == 0 ? "030 " + std::to_string(i) : "";
            // Inside the cluster's rectangle (left, top, right, bottom), within one unit.
            const bool inside = p.x >= c.rect[0] - c.image.unit && p.x <= c.rect[2] + c.image.unit &&
                                p.y >= c.rect[3] - c.image.unit && p.y <= c.rect[1] + c.image.unit;
            if (p.type != i % 40 || p.telephone != telephone || !inside || c.image.countryCode != 49)
                ++wrong;
        }
    }
    EXPECT_EQ(decoded, size_t(kPOIs));
    EXPECT_EQ(wrong, 0u);
    size_t missing = 0;
    for (uint8_t s : seen)
        missing += s == 0;
    EXPECT_EQ(missing, 0u);
}

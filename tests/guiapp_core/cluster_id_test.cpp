/*
 * Checks the byte record that ClusterIdArrayExporter builds from a list of cluster ids: one count
 * byte, then three bytes per id, lowest byte first. The Export helper converts between standard
 * vectors and the Vy arrays. The tests compare the bytes and also the assertion counter, because
 * bad input is reported there while a record is still produced.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QVFCreatorApp/Export/Common/ClusterIdArrayExporter.h"
#include "Tailor/AssertionHandler.h"

using gui::ClusterIdArrayExporter;

namespace {

std::vector<uint8_t> Export(const std::vector<int32_t>& ids)
{
    VyArrayExtL<int32_t> in;
    for (int32_t id : ids)
        in.Add(id);
    VyArrayExtL<uint8_t> out;
    ClusterIdArrayExporter::Export(in, out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

struct RecordCase {
    std::vector<int32_t> ids;
    std::vector<uint8_t> bytes;
};

class ClusterIdRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ClusterIdRecord, CountThenLittleEndian24BitIds)
{
    const RecordCase& c = GetParam();
    // The counter runs on across tests, so only its difference to an earlier reading says
    // something about this call.
    const uint64_t before = AssertionFailureCount();
    EXPECT_EQ(Export(c.ids), c.bytes);
    EXPECT_EQ(AssertionFailureCount(), before);
}

// In the second row 515 is 0x000203 and is stored as 03 02 00. 0xFFFFFF in the third row is the
// largest id that fits in 24 bits.
INSTANTIATE_TEST_SUITE_P(Table, ClusterIdRecord,
                         ::testing::Values(RecordCase{{}, {0x00}},
                                           RecordCase{{1, 515}, {0x02, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00}},
                                           RecordCase{{0xFFFFFF}, {0x01, 0xFF, 0xFF, 0xFF}},
                                           RecordCase{{0x123456, 0, 0x010000},
                                                      {0x03, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}}));

TEST(ClusterIdArrayExporterTest, IdsOutOfRangeAreReportedAndStoredWithTheirLowBits)
{
    const uint64_t before = AssertionFailureCount();
    // 0x1000000 has only bit 24 set, so its low 24 bits are 0 and it is stored as three zero
    // bytes. The 7 after it is unaffected.
    const std::vector<uint8_t> bytes = Export({0x1000000, 7});
    // The store reports the value, the read-back check line 75.
    EXPECT_GE(AssertionFailureCount() - before, 2u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}));
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'ClusterIdArrayExporter' line 75");
}

TEST(ClusterIdArrayExporterTest, MoreThan255IdsWrapTheCountAndAreReported)
{
    std::vector<int32_t> ids;
    // Ids start at 10, so the one id that is kept can be recognized: 10 is stored as 0A 00 00.
    for (int i = 0; i < 257; ++i)
        ids.push_back(i + 10);
    const uint64_t before = AssertionFailureCount();
    const std::vector<uint8_t> bytes = Export(ids);
    EXPECT_EQ(AssertionFailureCount() - before, 1u);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'ClusterIdArrayExporter' line 71");
    // 257 & 0xFF = 1: the record holds the count byte and the first id.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x0A, 0x00, 0x00}));
}

TEST(ClusterIdArrayExporterTest, ListLongerThanTheWorkingAreaDoesNotOverrun)
{
    std::vector<int32_t> ids(4000, 0x0A0B0C);
    const std::vector<uint8_t> bytes = Export(ids);
    // 4000 & 0xFF = 160 ids kept.
    ASSERT_EQ(bytes.size(), 1u + 3u * 160u);
    // 4000 is 15 * 256 + 160, which leaves 160 in the count byte.
    EXPECT_EQ(bytes[0], 160);
    // The last kept id starts at 1 + 3 * 159 = 478, so these three bytes are the end of the
    // record, again lowest byte first.
    EXPECT_EQ(bytes[478], 0x0C);
    EXPECT_EQ(bytes[479], 0x0B);
    EXPECT_EQ(bytes[480], 0x0A);
}

} // namespace

// QVFSection stored form and the two offset array writers.
#include <gtest/gtest.h>

#include <vector>

#include "Export/Common/QVFOffsetArrayExporter.h"
#include "Export/Common/QVFSection.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One section, its six stored bytes, and whether the length fits the 16 bits it gets.
struct SectionCase {
    uint32_t offset;
    uint32_t length;
    Bytes stored;
    bool fits;
};

TEST(QVFSectionTest, StoredBytesAndReadBack)
{
    // The offset takes four little-endian bytes and the length two: 492 = 0x01EC is stored as EC
    // 01 00 00. For 65536 the low 16 bits are 0, so the length bytes are zero.
    const std::vector<SectionCase> cases = {
        {492, 65535, {0xEC, 0x01, 0x00, 0x00, 0xFF, 0xFF}, true},
        {0, 0, {0, 0, 0, 0, 0, 0}, true},
        {0x12345678, 0x0102, {0x78, 0x56, 0x34, 0x12, 0x02, 0x01}, true},
        {0xFFFFFFFF, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, true},
        // A length beyond 16 bits is refused (and asserted): only its low bits would be kept.
        {7, 65536, {0x07, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
        QVFSection s(c.offset, c.length, true);
        uint8_t out[QVFSection::kStoredSize + 1];
        out[QVFSection::kStoredSize] = 0xA5;
        const uint64_t before = AssertionFailureCount();
        EXPECT_EQ(s.Write(out), c.fits);
        EXPECT_EQ(AssertionFailureCount() > before, !c.fits);
        EXPECT_EQ(Bytes(out, out + QVFSection::kStoredSize), c.stored);
        EXPECT_EQ(out[QVFSection::kStoredSize], 0xA5) << "wrote past the 6 bytes";

        QVFSection back;
        // The six bytes hold only offset and length, so the flag is set beforehand to show that
        // Read leaves it as it was.
        back.m_compressed = 1;
        back.Read(out);
        EXPECT_EQ(back.m_offset, c.offset);
        EXPECT_EQ(back.m_length, c.length & 0xFFFF);
        EXPECT_EQ(back.m_compressed, 1) << "Read must not touch the compressed flag";
        // Verify compares the section with its stored form, so it is tried only where the whole
        // length was stored.
        if (c.fits) {
            const uint64_t b2 = AssertionFailureCount();
            EXPECT_TRUE(s.Verify(out));
            EXPECT_EQ(AssertionFailureCount(), b2);
        }
    }
}

TEST(QVFSectionTest, VerifyReportsADifference)
{
    QVFSection s(1000, 20);
    uint8_t out[QVFSection::kStoredSize];
    ASSERT_TRUE(s.Write(out));
    // Byte 4 is the low byte of the length, so the stored length becomes 21 instead of 20.
    out[4] = 21;
    const uint64_t before = AssertionFailureCount();
    EXPECT_FALSE(s.Verify(out));
    EXPECT_GT(AssertionFailureCount(), before);
    QVFSection fresh;
    EXPECT_EQ(fresh.m_offset, 0u);
    EXPECT_EQ(fresh.m_length, 0u);
    EXPECT_EQ(fresh.m_compressed, 0);
}

struct OffsetArrayCase {
    const char* name;
    uint32_t base;
    std::vector<uint32_t> sizes;
    bool relative;
    bool use32;
    Bytes stored;
};

// The stored form is a 16-bit count, a 32-bit base and one cumulative end offset per element in 3
// or 4 bytes. The start of element 0 is not stored because it is the base itself. An empty array
// is the count alone, without a base.
TEST(QVFOffsetArrayExporterTest, StoredForms)
{
    // Relative means that the data follows the array, so the array's own size is added to the
    // base: 1000 + 6 + 3 * 3 = 1015 = 0x03F7, or 1000 + 6 + 3 * 4 = 1018 in the 32-bit form. Sizes
    // 10, 20, 30 are stored as the ends 10, 30, 60.
    const std::vector<OffsetArrayCase> cases = {
        {"empty 24", 1000, {}, true, false, {0x00, 0x00}},
        {"empty 32", 1000, {}, false, true, {0x00, 0x00}},
        {"relative 24",
         1000,
         {10, 20, 30},
         true,
         false,
         {0x03, 0x00, 0xF7, 0x03, 0x00, 0x00, 10, 0, 0, 30, 0, 0, 60, 0, 0}},
        {"relative 32",
         1000,
         {10, 20, 30},
         true,
         true,
         {0x03, 0x00, 0xFA, 0x03, 0x00, 0x00, 10, 0, 0, 0, 30, 0, 0, 0, 60, 0, 0, 0}},
        {"absolute 24",
         0x01020304,
         {0x100, 0xFFFF},
         false,
         false,
         {0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x01}},
        {"zero sizes", 5, {0, 0}, false, false, {0x02, 0x00, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        const uint64_t before = AssertionFailureCount();
        QVFOffsetArrayExporter exporter(c.base, c.sizes, c.relative, out, c.use32);
        EXPECT_TRUE(exporter.Ok());
        EXPECT_EQ(AssertionFailureCount(), before);
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(out.size(), QVFOffsetArrayExporter::StoredSize(static_cast<uint32_t>(c.sizes.size()), c.use32));
        // Walk the elements back: starts and sizes.
        ASSERT_EQ(QVFOffsetArrayExporter::GetCount(out.data()), c.sizes.size());
        // The expected start is rebuilt from the input sizes and not from the stored offsets, so
        // it checks the getters independently. For an empty array the loop does not run and the
        // missing base is not read.
        uint32_t start = c.base + (c.relative ? static_cast<uint32_t>(out.size()) : 0);
        for (uint32_t i = 0; i < c.sizes.size(); ++i) {
            const uint32_t got = c.use32 ? QVFOffsetArrayExporter::GetOffset32(out.data(), i)
                                         : QVFOffsetArrayExporter::GetOffset24(out.data(), i);
            const uint32_t size = c.use32 ? QVFOffsetArrayExporter::GetSize32(out.data(), i)
                                          : QVFOffsetArrayExporter::GetSize24(out.data(), i);
            EXPECT_EQ(got, start) << "element " << i;
            EXPECT_EQ(size, c.sizes[i]) << "element " << i;
            start += c.sizes[i];
        }
    }
}

TEST(QVFOffsetArrayExporterTest, ElementTwoOfTheRelativeExample)
{
    Bytes out;
    ASSERT_TRUE(QVFOffsetArrayExporter::Export(1000, {10, 20, 30}, true, out));
    // Element 2 starts where element 1 ends: 1015 + 30 = 1045.
    EXPECT_EQ(QVFOffsetArrayExporter::GetOffset24(out.data(), 2), 1045u);
    EXPECT_EQ(QVFOffsetArrayExporter::GetBase(out.data()), 1015u);
}

TEST(QVFOffsetArrayExporterTest, ValuesOutsideTheFormatAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        bool use32;
    };
    // 0xFFFFFF + 1 needs a 25th bit. The other two rows fail on the array size although their sums
    // are small: 6 + 3 * 21844 and 6 + 4 * 16383 are both 65538, above 65535.
    const std::vector<Case> cases = {
        // Cumulative end offset past 24 bits.
        {"sum over 24 bits", {0xFFFFFF, 1}, false},
        // Array larger than its 16-bit stored size: 21844 entries of 3 bytes.
        {"too many 24-bit entries", std::vector<uint32_t>(21844, 1), false},
        {"too many 32-bit entries", std::vector<uint32_t>(16383, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        const uint64_t before = AssertionFailureCount();
        EXPECT_FALSE(QVFOffsetArrayExporter::Export(0, c.sizes, false, out, c.use32));
        EXPECT_GT(AssertionFailureCount(), before);
    }
    // The largest arrays that still fit are written.
    Bytes out;
    // One entry fewer gives 6 + 3 * 21843 = 65535, exactly the limit; in the 32-bit form 6 + 4 *
    // 16382 = 65534 is the nearest size below it.
    EXPECT_TRUE(QVFOffsetArrayExporter::Export(0, std::vector<uint32_t>(21843, 1), false, out, false));
    EXPECT_EQ(out.size(), 6u + 3u * 21843u);
    EXPECT_TRUE(QVFOffsetArrayExporter::Export(0, std::vector<uint32_t>(16382, 1), false, out, true));
    EXPECT_EQ(out.size(), 6u + 4u * 16382u);
}

struct CondensedCase {
    const char* name;
    std::vector<uint32_t> offsets;
    uint32_t base;
    bool relative;
    Bytes stored;
    bool ok;
};

// The condensed form is a 16-bit count and then 16-bit values that already include the base, which
// is not stored separately.
TEST(CondensedOffsetArrayExporterTest, StoredForms)
{
    // In the relative example the array takes 2 + 2 * 2 = 6 bytes, so offset 5 becomes 100 + 6 + 5
    // = 111. For 0xFFFF + 1 the entry stays in the array as 0, and only Ok() and the assertion
    // tell that it does not fit.
    const std::vector<CondensedCase> cases = {
        {"example", {0, 5}, 100, true, {0x02, 0x00, 106, 0x00, 111, 0x00}, true},
        {"absolute", {0, 5}, 100, false, {0x02, 0x00, 100, 0x00, 105, 0x00}, true},
        {"empty", {}, 7, true, {0x00, 0x00}, true},
        {"largest value", {0xFFFF}, 0, false, {0x01, 0x00, 0xFF, 0xFF}, true},
        {"value past 16 bits", {0xFFFF}, 1, false, {0x01, 0x00, 0x00, 0x00}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        const uint64_t before = AssertionFailureCount();
        CondensedOffsetArrayExporter exporter(c.offsets, c.base, c.relative, out);
        EXPECT_EQ(exporter.Ok(), c.ok);
        EXPECT_EQ(AssertionFailureCount() > before, !c.ok);
        EXPECT_EQ(out, c.stored);
    }
}

TEST(CondensedOffsetArrayExporterTest, CapacityOfThePreparedBuffer)
{
    Bytes out;
    // 4999 entries need 2 + 2 * 4999 = 10000 bytes, the largest size accepted; one more entry
    // would need 10002 and is refused.
    EXPECT_TRUE(CondensedOffsetArrayExporter::Export(std::vector<uint32_t>(4999, 3), 0, false, out));
    EXPECT_EQ(out.size(), 10000u);
    EXPECT_EQ(CondensedOffsetArrayExporter::GetOffset(out.data(), 4998), 3u);
    const uint64_t before = AssertionFailureCount();
    EXPECT_FALSE(CondensedOffsetArrayExporter::Export(std::vector<uint32_t>(5000, 3), 0, false, out));
    EXPECT_GT(AssertionFailureCount(), before);
}

} // namespace

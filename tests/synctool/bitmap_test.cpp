/*
 * Feeds hand-built bitmap files to `DibBitmap` and checks what it reads, refuses and keeps. A
 * `Bmp` holds the header fields and raw bytes of one image; a test changes a few of them,
 * `Bytes()` serialises the result, `WriteBytes` puts it in a scratch folder and `Load` reads it
 * back. Nothing in `Bmp` checks that the fields agree, so the same builder makes valid and broken
 * files. The last test goes without a file and hands header, colour table and pixel bytes to
 * `Create`.
 */
#include "synctool/DibBitmap.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace SyncTool;
using synctool_test::ScratchDir;
using synctool_test::WriteBytes;

namespace {

void Le16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first to keep little-endian order: a height of -2 arrives as 0xFFFFFFFE and is
// stored as FE FF FF FF.
void Le32(std::string& s, uint32_t v)
{
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

// A bitmap file assembled field by field. `table` and `rows` are the bytes as stored.
struct Bmp {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    // Only the number written into the header: `Bytes()` lays out 40 bytes whatever it says.
    uint32_t infoSize = 40;
    std::string table;
    // Must already contain the padding of each row to 4 bytes; `Bytes()` adds none.
    std::string rows;
    int64_t offsetDelta = 0; // added to the true pixel offset
    std::string Bytes() const
    {
        std::string info;
        Le32(info, infoSize);
        Le32(info, static_cast<uint32_t>(width));
        Le32(info, static_cast<uint32_t>(height));
        Le16(info, 1);
        Le16(info, bits);
        Le32(info, compression);
        Le32(info, 0); // image size: 0, computed on load
        Le32(info, 2835);
        Le32(info, 2835);
        Le32(info, colorsUsed);
        Le32(info, 0);
        // A plain 2 x 2 image at 24 bits has its pixels at 14 + 40 = 54. A delta changes this
        // field alone and leaves the pixels where they are.
        const uint32_t offset = static_cast<uint32_t>(14 + info.size() + table.size() + offsetDelta);
        std::string file = "BM";
        Le32(file, static_cast<uint32_t>(14 + info.size() + table.size() + rows.size()));
        Le32(file, 0);
        Le32(file, offset);
        return file + info + table + rows;
    }
};

std::string Entry(uint8_t r, uint8_t g, uint8_t b)
{
    // The file order is blue, green, red, reserved. The braces build the string from single
    // characters, which keeps the zero as a fourth byte.
    return std::string{char(b), char(g), char(r), '\0'};
}

std::string Mask(uint32_t m)
{
    std::string s;
    Le32(s, m);
    return s;
}

} // namespace

TEST(DibBitmapTest, EveryBitCountIsReadPixelForPixel)
{
    const DibRgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    struct Case {
        const char* what;
        Bmp bmp;
        size_t stride;
        // Expected number of colour table entries; bit-field masks in `table` do not count.
        size_t colours;
        DibRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    std::vector<Case> cases;
    { // 1 bit: rows bottom-up, the top row "10", the bottom row "01"
        Bmp b;
        b.bits = 1;
        b.table = Entry(0, 0, 0) + Entry(255, 255, 255);
        // The explicit length keeps the zero bytes, at which a plain C string would end. The lower
        // row comes first: 0x40 starts with the bits 01, black then white, and 0x80 with 10, white
        // then black.
        b.rows = std::string("\x40\0\0\0\x80\0\0\0", 8);
        cases.push_back({"1 bit", b, 4, 2, white, black, black, white});
    }
    { // 4 bits: indexes 1 2 on top, 3 0 below
        Bmp b;
        b.bits = 4;
        for (int i = 0; i < 16; ++i)
            b.table += i == 1   ? Entry(255, 0, 0)
                       : i == 2 ? Entry(0, 255, 0)
                       : i == 3 ? Entry(0, 0, 255)
                                : Entry(0, 0, 0);
        // The high half of a byte is the left pixel, so 0x12 gives index 1, then 2.
        b.rows = std::string("\x30\0\0\0\x12\0\0\0", 8);
        cases.push_back({"4 bits", b, 4, 16, red, green, blue, black});
    }
    { // 8 bits with a colour table of three entries (colours used)
        Bmp b;
        b.bits = 8;
        b.colorsUsed = 3;
        b.table = Entry(255, 255, 255) + Entry(255, 0, 0) + Entry(0, 0, 255);
        b.rows = std::string("\x02\x00\0\0\x01\x02\0\0", 8);
        cases.push_back({"8 bits", b, 4, 3, red, blue, blue, white});
    }
    { // 16 bits, 5-5-5
        Bmp b;
        b.bits = 16;
        // 0x7C00 has just the five red bits set and 0x03E0 the five green ones. A full field of 31
        // must come out as 255, not as 31 * 8 = 248.
        b.rows = std::string("\x1F\x00\x00\x00", 4) + std::string("\x00\x7C\xE0\x03", 4);
        cases.push_back({"16 bits", b, 4, 0, red, green, blue, black});
    }
    { // 16 bits, bit fields 5-6-5
        Bmp b;
        b.bits = 16;
        b.compression = 3;
        b.table = Mask(0xF800) + Mask(0x07E0) + Mask(0x001F);
        b.rows = std::string("\xFF\xFF\x00\x00", 4) + std::string("\x00\xF8\xE0\x07", 4);
        cases.push_back({"16 bits, bit fields", b, 4, 0, red, green, white, black});
    }
    { // 24 bits, 2 pixels a row: 6 bytes padded to 8
        Bmp b;
        b.rows = std::string("\xFF\x00\x00\x00\x00\x00\0\0", 8) + std::string("\x00\x00\xFF\x00\xFF\x00\0\0", 8);
        cases.push_back({"24 bits", b, 8, 0, red, green, blue, black});
    }
    { // 32 bits, blue green red unused
        Bmp b;
        b.bits = 32;
        b.rows =
            std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8) + std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
        cases.push_back({"32 bits", b, 8, 0, red, green, white, black});
    }
    { // 32 bits, bit fields with red in the low byte
        Bmp b;
        b.bits = 32;
        b.compression = 3;
        b.table = Mask(0x000000FF) + Mask(0x0000FF00) + Mask(0x00FF0000);
        b.rows =
            std::string("\x00\x00\xFF\x00\x00\x00\x00\x00", 8) + std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00", 8);
        cases.push_back({"32 bits, bit fields", b, 8, 0, red, green, blue, black});
    }
    { // 32 bits, a red field over all 32 bits (its top 8 bits count): a mask no icon should have
        Bmp b;
        b.bits = 32;
        b.compression = 3;
        b.table = Mask(0xFFFFFFFF) + Mask(0x0000FF00) + Mask(0x000000FF);
        // The top left pixel 0xFF000000 gives red 255 from its highest byte. The lower left
        // 0x000000FF also lies inside the red mask, but its highest byte is 0, so red stays 0 and
        // only blue is set.
        b.rows =
            std::string("\xFF\x00\x00\x00\x00\x00\x00\x00", 8) + std::string("\x00\x00\x00\xFF\x00\xFF\x00\x00", 8);
        cases.push_back({"32 bits, a bit field of all 32 bits", b, 8, 0, red, green, blue, black});
    }
    { // 24 bits top-down (negative height): the first row in the file is the top one
        Bmp b;
        b.height = -2;
        b.rows = std::string("\x00\x00\xFF\x00\xFF\x00\0\0", 8) + std::string("\xFF\x00\x00\x00\x00\x00\0\0", 8);
        cases.push_back({"24 bits top-down", b, 8, 0, red, green, blue, black});
    }
    ScratchDir dir("bmp");
    for (const Case& c : cases) {
        WriteBytes(dir / "i.bmp", c.bmp.Bytes());
        DibBitmap bmp;
        ASSERT_TRUE(bmp.Load(dir / "i.bmp")) << c.what << ": " << bmp.Error();
        EXPECT_EQ(bmp.Width(), 2) << c.what;
        EXPECT_EQ(bmp.Height(), 2) << c.what;
        EXPECT_EQ(bmp.Stride(), c.stride) << c.what;
        EXPECT_EQ(bmp.ColourCount(), c.colours) << c.what;
        EXPECT_EQ(bmp.PixelAt(0, 0), c.topLeft) << c.what;
        EXPECT_EQ(bmp.PixelAt(1, 0), c.topRight) << c.what;
        EXPECT_EQ(bmp.PixelAt(0, 1), c.bottomLeft) << c.what;
        EXPECT_EQ(bmp.PixelAt(1, 1), c.bottomRight) << c.what;
        EXPECT_EQ(bmp.Header().imageSize, c.stride * 2) << c.what;
        // Asked of the cases without a colour table too: the bitmap then has to supply a palette
        // itself.
        EXPECT_FALSE(bmp.Palette().empty()) << c.what;
    }
}

TEST(DibBitmapTest, TheIconSize)
{
    Bmp b;
    b.width = 22;
    b.height = 22;
    // 22 pixels of 3 bytes are 66, padded to 68 a row, and 68 * 22 = 1496.
    b.rows = std::string(1496, '\x7F');
    ScratchDir dir("icon");
    WriteBytes(dir / "icon.bmp", b.Bytes());
    DibBitmap bmp;
    ASSERT_TRUE(bmp.Load(dir / "icon.bmp")) << bmp.Error();
    EXPECT_EQ(bmp.Stride(), 68u);
    EXPECT_EQ(bmp.Pixels().size(), 1496u);
    EXPECT_EQ(bmp.Header().imageSize, 1496u);
    EXPECT_EQ(bmp.PixelAt(21, 21), (DibRgb{127, 127, 127}));
    EXPECT_EQ(DibBitmap::StrideFor(22, 24), 68u);
    EXPECT_EQ(DibBitmap::StrideFor(1, 1), 4u);
    // 33 bits need 5 bytes, which round up to 8.
    EXPECT_EQ(DibBitmap::StrideFor(33, 1), 8u);
}

// One `DibBitmap` loads a good image and is then given each broken file in turn. After every
// refusal its width and first pixel must still be those of the good image.
TEST(DibBitmapTest, BrokenFilesAreRefusedAndTheOldImageStays)
{
    Bmp good;
    // Two rows of 8 bytes, exactly what 2 x 2 pixels at 24 bits need, so one byte less is already
    // too short.
    good.rows = std::string(16, '\x10');
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        Bmp b = good;
        change(b);
        cases.push_back({what, b.Bytes()});
    };
    with("old-style 12-byte info header", [](Bmp& b) { b.infoSize = 12; });
    with("pixel rows shorter than declared", [](Bmp& b) { b.rows.resize(15); });
    with("height larger than the rows", [](Bmp& b) { b.height = 3; });
    with("negative height larger than the rows", [](Bmp& b) { b.height = -3; });
    // The positive counterpart does not fit in an int32_t, so a plain negation would overflow.
    with("height of INT32_MIN", [](Bmp& b) { b.height = INT32_MIN; });
    // One row would take about 6.4e9 bytes, past 32 bits, and the whole image about 1.4e19, past a
    // signed 64-bit number.
    with("width and height that overflow", [](Bmp& b) {
        b.width = 0x7FFFFFFF;
        b.height = 0x7FFFFFFF;
    });
    with("zero width", [](Bmp& b) { b.width = 0; });
    with("negative width", [](Bmp& b) { b.width = -2; });
    with("zero height", [](Bmp& b) { b.height = 0; });
    with("bit count 3", [](Bmp& b) { b.bits = 3; });
    with("run-length compression", [](Bmp& b) {
        b.bits = 8;
        b.compression = 1;
        // A full table of 256 * 4 bytes, so that the compression is the only reason to refuse.
        b.table = std::string(1024, '\0');
    });
    with("bit fields on 24 bits", [](Bmp& b) { b.compression = 3; });
    with("colour table cut short", [](Bmp& b) {
        b.bits = 8;
        // With `colorsUsed` at 0, 8 bits call for 256 entries, or 1024 bytes; these are 10
        // entries.
        b.table = std::string(40, '\0');
        b.rows = "";
    });
    with("pixel offset past the end", [](Bmp& b) { b.offsetDelta = 1000; });
    with("pixel offset inside the colour table", [](Bmp& b) {
        b.bits = 1;
        b.table = std::string(8, '\0');
        // The table ends at 14 + 40 + 8 = 62, but the pixels are declared to start at 58, on its
        // second entry.
        b.offsetDelta = -4;
    });
    cases.push_back({"not BM", "XM" + good.Bytes().substr(2)});
    cases.push_back({"only a file header", good.Bytes().substr(0, 14)});
    cases.push_back({"empty file", ""});

    ScratchDir dir("broken");
    WriteBytes(dir / "good.bmp", good.Bytes());
    DibBitmap bmp;
    ASSERT_TRUE(bmp.Load(dir / "good.bmp"));
    for (const Case& c : cases) {
        WriteBytes(dir / "bad.bmp", c.bytes);
        EXPECT_FALSE(bmp.Load(dir / "bad.bmp")) << c.what;
        EXPECT_NE(bmp.Error().find(dir / "bad.bmp"), std::string::npos) << c.what;
        EXPECT_EQ(bmp.Width(), 2) << c.what;
        EXPECT_EQ(bmp.PixelAt(0, 0), (DibRgb{16, 16, 16})) << c.what;
    }
    EXPECT_FALSE(bmp.Load(dir / "missing.bmp"));
    bmp.Release();
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 0);
}

TEST(DibBitmapTest, CreateFromMemoryChecksTheSizes)
{
    DibInfoHeader h;
    h.size = 40;
    h.width = 3;
    h.height = 1;
    h.planes = 1;
    h.bitCount = 8;
    h.colorsUsed = 2;
    // Entry 0 is red and entry 1 is blue, in the file's blue, green, red order.
    const std::vector<uint8_t> table = {0, 0, 255, 0, 255, 0, 0, 0};
    const uint8_t bits[4] = {1, 0, 1, 0};
    DibBitmap bmp;
    ASSERT_TRUE(bmp.Create(h, table, bits, 4));
    EXPECT_EQ(bmp.PixelAt(0, 0), (DibRgb{0, 0, 255}));
    EXPECT_EQ(bmp.PixelAt(1, 0), (DibRgb{255, 0, 0}));
    EXPECT_EQ(bmp.Palette().size(), 2u);
    EXPECT_FALSE(bmp.Create(h, table, bits, 3)); // one row needs 4 bytes
    // Four bytes hold one entry where the header declares two.
    EXPECT_FALSE(bmp.Create(h, std::vector<uint8_t>(table.begin(), table.begin() + 4), bits, 4));
    EXPECT_EQ(bmp.PixelAt(1, 0), (DibRgb{255, 0, 0})); // still the first image
    h.bitCount = 24;
    // Three pixels of 3 bytes are 9, padded to 12. At 24 bits an empty table is accepted although
    // `colorsUsed` is still 2.
    ASSERT_TRUE(bmp.Create(h, {}, std::vector<uint8_t>(12, 0).data(), 12));
    EXPECT_EQ(bmp.Palette().size(), 256u); // the built-in palette
}

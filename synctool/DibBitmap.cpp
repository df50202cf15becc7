/*
 * Reads a Windows bitmap into memory and answers for the colour of single pixels. Load takes
 * headers, colour table and rows from the file, checks the declared sizes against the file length
 * before it allocates, and hands everything to Create, which checks again because it can also be
 * called directly. Create changes the image only after its last check, so a failure sets just the
 * error text. The rows stay as stored; PixelAt resolves row order, bit packing and masks on each
 * call.
 */
#include "synctool/DibBitmap.h"

#include "synctool/TextFile.h"

#include <climits>

namespace SyncTool {

namespace {

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p)
{
    // Put together byte by byte from little-endian data, so neither the alignment of p nor the
    // byte order of the host matters.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool KnownBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The value of `mask`'s bits in `value`, scaled to 0..255.
uint8_t Channel(uint32_t value, uint32_t mask)
{
    // A mask of 0 has no lowest set bit, and the loop below would never find one to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    // A field may reach the top bit (a mask of all 32 bits has width 32).
    int width = 0;
    while (width < 32 && (mask & (1u << width)))
        ++width;
    // mask was shifted down along with shift, so it now covers the low bits. Wider fields keep
    // their top 8 bits; narrower ones are stretched so that all ones give 255. With mask 0x03E0
    // shift and width are 5, and the value 0x0200 becomes 16, then 16 * 255 / 31 = 131.
    const uint32_t v = (value >> shift) & mask;
    if (width >= 8)
        return static_cast<uint8_t>(v >> (width - 8));
    return static_cast<uint8_t>(v * 255u / ((1u << width) - 1u));
}

// Built-in palettes for images whose colour table cannot serve as one.
std::vector<DibRgb> DefaultPalette(int bitCount)
{
    std::vector<DibRgb> palette;
    if (bitCount <= 1) {
        palette = {{0, 0, 0}, {255, 255, 255}};
    } else if (bitCount <= 4) {
        palette = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
                   {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
                   {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    } else {
        // A 6 x 6 x 6 colour cube, then a grey ramp.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(
                        {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)});
        // The cube gives 6 * 6 * 6 = 216 colours; 40 greys from 0 to 255 fill the palette up to
        // 256 entries.
        for (int i = 0; i < 40; ++i) {
            const auto v = static_cast<uint8_t>(i * 255 / 39);
            palette.push_back({v, v, v});
        }
    }
    return palette;
}

} // namespace

uint64_t DibBitmap::StrideFor(int64_t width, int bitCount)
{
    // Rows are padded to whole 4-byte units: 22 pixels of 24 bits are 528 bits, rounded up to 544,
    // so 68 bytes of which 66 are used. The 64-bit types hold the product for the largest 32-bit
    // width.
    return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) & ~uint64_t{31}) / 8;
}

uint32_t DibBitmap::ColourTableEntries(const DibInfoHeader& header)
{
    uint32_t n = 0;
    switch (header.bitCount) {
    case 1:
        n = 2;
        break;
    case 4:
        n = 16;
        break;
    case 8:
        n = 256;
        break;
    case 16:
    case 32:
        // The three masks lie where a colour table would and take 4 bytes each like its entries,
        // so they are counted as 3 entries.
        n = header.compression == kBitFields ? 3 : 0;
        break;
    default:
        n = 0;
    }
    // colorsUsed can shorten the table but not lengthen it: at 4 bits a value of 5 gives 5
    // entries, while 0 or 20 gives 16.
    if (header.bitCount <= 8 && header.colorsUsed != 0 && header.colorsUsed <= n)
        n = header.colorsUsed;
    return n;
}

// Touches nothing but the error text, so the image held before stays readable; returning false
// lets a check report and leave in one statement.
bool DibBitmap::Fail(std::string why)
{
    error_ = std::move(why);
    return false;
}

// Leaves error_ alone. Emptying pixels_ is what makes IsLoaded false, and with it Width and Height
// 0.
void DibBitmap::Release()
{
    header_ = DibInfoHeader{};
    colours_.clear();
    palette_.clear();
    pixels_.clear();
    masks_[0] = masks_[1] = masks_[2] = 0;
    stride_ = 0;
}

namespace {

// The header checks shared by Load and Create; "" when the header is usable.
std::string CheckHeader(const DibInfoHeader& h)
{
    if (h.size != 40)
        return "info header of " + std::to_string(h.size) + " bytes (only 40 is read)";
    if (h.width <= 0)
        return "width " + std::to_string(h.width);
    // INT32_MIN has no positive counterpart in 32 bits, and Height() negates the stored value
    // without widening it, so it must not get past this check.
    if (h.height == 0 || h.height == INT32_MIN)
        return "height " + std::to_string(h.height);
    if (!KnownBitCount(h.bitCount))
        return "bit count " + std::to_string(h.bitCount);
    if (h.compression != 0 && !(h.compression == DibBitmap::kBitFields && (h.bitCount == 16 || h.bitCount == 32)))
        return "compression " + std::to_string(h.compression);
    return {};
}

} // namespace

bool DibBitmap::Load(const std::string& path)
{
    SyncFile file;
    if (!file.Open(path, SyncFile::Mode::Read))
        return Fail(path + ": cannot be opened");
    const int64_t fileSize = file.Length();
    uint8_t head[54];
    // 54 is the 14-byte file header plus the 40-byte info header, which starts at head + 14.
    if (fileSize < 54 || file.Read(head, sizeof head) != sizeof head)
        return Fail(path + ": shorter than the bitmap headers");
    // Read as little-endian, 'B' (0x42) is the low byte and 'M' (0x4D) the high one.
    if (U16(head) != 0x4D42)
        return Fail(path + ": no \"BM\" bitmap file");
    const uint32_t bitsOffset = U32(head + 10);
    DibInfoHeader h;
    const uint8_t* ih = head + 14;
    h.size = U32(ih);
    h.width = static_cast<int32_t>(U32(ih + 4));
    h.height = static_cast<int32_t>(U32(ih + 8));
    h.planes = U16(ih + 12);
    h.bitCount = U16(ih + 14);
    h.compression = U32(ih + 16);
    h.imageSize = U32(ih + 20);
    h.xPelsPerMeter = static_cast<int32_t>(U32(ih + 24));
    h.yPelsPerMeter = static_cast<int32_t>(U32(ih + 28));
    h.colorsUsed = U32(ih + 32);
    h.colorsImportant = U32(ih + 36);
    if (std::string why = CheckHeader(h); !why.empty())
        return Fail(path + ": " + why);

    const uint32_t entries = ColourTableEntries(h);
    const int64_t tableEnd = 54 + 4 * static_cast<int64_t>(entries);
    if (tableEnd > fileSize)
        return Fail(path + ": colour table of " + std::to_string(entries) + " entries runs past the end of the file");
    std::vector<uint8_t> table(4 * static_cast<size_t>(entries));
    if (file.Read(table.data(), table.size()) != table.size())
        return Fail(path + ": colour table cannot be read");
    // A gap between the table and the pixels is allowed, an overlap is not. The upper bound also
    // keeps the subtraction for the available bytes below from going negative.
    if (bitsOffset < tableEnd || bitsOffset > fileSize)
        return Fail(path + ": pixel offset " + std::to_string(bitsOffset) + " outside the file");

    const uint64_t stride = StrideFor(h.width, h.bitCount);
    const uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    const uint64_t available = static_cast<uint64_t>(fileSize - bitsOffset);
    // The division gives the number of whole rows the file can hold: with rows of 68 bytes, 1495
    // bytes hold 21, so 22 declared rows are refused.
    if (rows > available / (stride ? stride : 1) || stride * rows > available)
        return Fail(path + ": " + std::to_string(rows) + " rows of " + std::to_string(stride) +
                    " bytes declared, the file holds " + std::to_string(available) + " pixel bytes");
    std::vector<uint8_t> bits(static_cast<size_t>(stride * rows));
    if (!file.Seek(bitsOffset) || file.Read(bits.data(), bits.size()) != bits.size())
        return Fail(path + ": pixel rows cannot be read");
    return Create(h, table, bits.data(), bits.size());
}

bool DibBitmap::Create(const DibInfoHeader& header, const std::vector<uint8_t>& colourTable, const uint8_t* bits,
                       size_t bitsSize)
{
    if (std::string why = CheckHeader(header); !why.empty())
        return Fail(why);
    const uint32_t entries = ColourTableEntries(header);
    const uint64_t stride = StrideFor(header.width, header.bitCount);
    const uint64_t rows =
        static_cast<uint64_t>(header.height < 0 ? -static_cast<int64_t>(header.height) : header.height);
    // The masks and colours are picked out of the table further down without another check, so it
    // has to hold all its entries here.
    if (colourTable.size() < 4 * static_cast<size_t>(entries))
        return Fail("colour table of " + std::to_string(colourTable.size() / 4) + " entries, " +
                    std::to_string(entries) + " needed");
    if (!bits || rows > bitsSize / (stride ? stride : 1))
        return Fail("pixel rows do not fit the " + std::to_string(bitsSize) + " bytes given");
    // Neither header nor bits may refer to this object's own header or pixels: they are cleared
    // here, before the copies below are made.
    Release();
    header_ = header;
    stride_ = static_cast<size_t>(stride);
    // Uncompressed bitmaps may state an image size of 0, so the real size is filled in for users
    // of Header().
    if (header_.imageSize == 0)
        header_.imageSize = static_cast<uint32_t>(stride * rows);
    if (header.compression == kBitFields) {
        for (int i = 0; i < 3; ++i)
            masks_[i] = U32(colourTable.data() + 4 * i);
    } else if (header.bitCount == 16) {
        // Without masks of its own a 16-bit pixel has 5 bits for each colour, red highest, and its
        // top bit is unused.
        masks_[0] = 0x7C00;
        masks_[1] = 0x03E0;
        masks_[2] = 0x001F;
    } else {
        // These serve uncompressed 32-bit pixels; for 24 bits and for indexed images they are set
        // as well, but PixelAt does not use them.
        masks_[0] = 0x00FF0000;
        masks_[1] = 0x0000FF00;
        masks_[2] = 0x000000FF;
    }
    // For bit fields the table holds masks rather than colours, so colours_ must stay empty there.
    if (header.bitCount <= 8)
        for (uint32_t i = 0; i < entries; ++i)
            colours_.push_back({colourTable[4 * i + 2], colourTable[4 * i + 1], colourTable[4 * i]});
    pixels_.assign(bits, bits + static_cast<size_t>(stride * rows));
    MakePalette();
    error_.clear();
    return true;
}

void DibBitmap::MakePalette()
{
    // Images of 16 bits and more have no colour table and get the 256-entry default. PixelAt does
    // not read this palette; it uses colours_ and the masks.
    palette_ = colours_.empty() ? DefaultPalette(header_.bitCount) : colours_;
}

DibRgb DibBitmap::PixelAt(int x, int y) const
{
    if (!IsLoaded() || x < 0 || y < 0 || x >= Width() || y >= Height())
        return {};
    // A positive height means the bottom row is stored first: with height 22 the top row, y = 0,
    // is stored row 21.
    const size_t row = header_.height > 0 ? static_cast<size_t>(Height() - 1 - y) : static_cast<size_t>(y);
    const uint8_t* p = pixels_.data() + row * stride_;
    // A shortened colour table may have fewer entries than the pixels can name; an index past its
    // end gives black.
    auto indexed = [&](uint32_t index) { return index < colours_.size() ? colours_[index] : DibRgb{}; };
    switch (header_.bitCount) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it right by
        // 5. With 4 bits a pixel the even columns likewise take the high half of the byte.
        return indexed((p[x / 8] >> (7 - x % 8)) & 1u);
    case 4:
        return indexed((p[x / 2] >> (x % 2 ? 0 : 4)) & 0xFu);
    case 8:
        return indexed(p[x]);
    case 24:
        return {p[3 * x + 2], p[3 * x + 1], p[3 * x]};
    case 16: {
        const uint32_t v = U16(p + 2 * x);
        return {Channel(v, masks_[0]), Channel(v, masks_[1]), Channel(v, masks_[2])};
    }
    case 32: {
        const uint32_t v = U32(p + 4 * x);
        return {Channel(v, masks_[0]), Channel(v, masks_[1]), Channel(v, masks_[2])};
    }
    default:
        return {};
    }
}

} // namespace SyncTool

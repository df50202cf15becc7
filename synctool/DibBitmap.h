// `DibBitmap`: a Windows bitmap file (.bmp) read into memory: the info header, the colour table,
// the pixel rows as stored, and a palette. The table list draws the category icons from it.
//
// Accepted: the 14-byte file header "BM" with the 40-byte info header; 1, 4, 8, 24 bits a pixel
// uncompressed, 16 and 32 bits uncompressed or with bit-field masks; rows bottom-up (positive
// height) or top-down (negative height). Every size in the file is checked against the file
// before it is used: a file that does not hold what its headers declare is refused, and a
// refused file leaves the previous image in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SyncTool {

struct DibInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

struct DibRgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const DibRgb&) const = default;
};

class DibBitmap {
public:
    static constexpr uint32_t kBitFields = 3;

    // True when the file was read and the image made; on false `Error()` says why.
    bool Load(const std::string& path);
    // From memory: header, colour table (entries as in a file: blue, green, red, 0) and the
    // pixel rows; false when the sizes do not agree.
    bool Create(const DibInfoHeader& header, const std::vector<uint8_t>& colourTable, const uint8_t* bits,
                size_t bitsSize);
    void Release();

    bool IsLoaded() const { return !pixels_.empty(); }
    int Width() const { return IsLoaded() ? header_.width : 0; }
    int Height() const { return IsLoaded() ? (header_.height < 0 ? -header_.height : header_.height) : 0; }
    const DibInfoHeader& Header() const { return header_; }
    size_t Stride() const { return stride_; }
    size_t ColourCount() const { return colours_.size(); }
    const std::vector<DibRgb>& ColourTable() const { return colours_; }
    const std::vector<DibRgb>& Palette() const { return palette_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    const std::string& Error() const { return error_; }

    // Colour of the pixel in column x of row y, row 0 at the top.
    DibRgb PixelAt(int x, int y) const;

    // Row length in bytes for a width and bit count: ((width * bits + 31) & ~31) / 8.
    static uint64_t StrideFor(int64_t width, int bitCount);
    // Colour-table entries the header calls for (masks for bit fields included).
    static uint32_t ColourTableEntries(const DibInfoHeader& header);

private:
    bool Fail(std::string why);
    void MakePalette();

    DibInfoHeader header_;
    std::vector<DibRgb> colours_;
    uint32_t masks_[3] = {};
    std::vector<DibRgb> palette_;
    std::vector<uint8_t> pixels_;
    size_t stride_ = 0;
    std::string error_;
};

} // namespace SyncTool

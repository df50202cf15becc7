/*
 * Loads a map file into memory and decodes its fixed-position header, then the section table that
 * the header points to. ReadQVFFile gathers the bytes and hands them to ReadQVFFrame, which stops
 * at the first failed check and reports it through FailFrame. The order of the checks matters: the
 * section table is read without further tests, because its offset and size were verified first.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"

#include <cstdio>
#include <cstring>

#include "Export/Common/QVFFileLayout.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"

using namespace QVFFileLayout;

namespace {

std::string Name(const uint8_t* p)
{
    // Stops at the first zero byte or at the field's width, so a name that fills the whole field
    // needs no terminator.
    size_t n = 0;
    while (n < kNameFieldSize && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

bool FailFrame(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    // The fixed result lets a caller report and leave in one return statement; a null error just
    // drops the text.
    return false;
}

} // namespace

bool ReadQVFFrame(const uint8_t* b, uint64_t size, OnBQVFFrame& f, std::string* error)
{
    // Clears values from an earlier read. After a failure the frame keeps whatever was decoded
    // before the failing check.
    f = OnBQVFFrame();
    // The fixed-position header reads below rely on this minimum, which also applies to files of
    // form 32.
    if (b == nullptr || size < kHeaderSize)
        return FailFrame(error, "QVF file header: file shorter than 492 bytes");
    using A = BitMaskAccessor;
    f.m_formatVersion = A::GetU32(b + kFormatVersionPos);
    // The older form 32 has a shorter header; its fields stand where they stand in form 36.
    const uint32_t headerSize = A::GetU32(b + kHeaderSizePos);
    // Both the version and the size must match, so the shorter header size under another version
    // is still rejected.
    const bool form32 = f.m_formatVersion == kForm32.version && headerSize == kForm32.headerSize;
    if (headerSize != kHeaderSize && !form32)
        return FailFrame(error, "QVF file header: header size is not 492");
    f.m_sectionTableOffset = A::GetU32(b + kSectionTablePos);
    if (A::GetU32(b + kSectionTableSizePos) != kSectionTableSize)
        return FailFrame(error, "QVF file header: section table size is not 236");
    // The sum is made in 64 bits because it could wrap in 32: 0xFFFFFFF0 + 236 would become 220
    // and pass the test.
    if (static_cast<uint64_t>(f.m_sectionTableOffset) + kSectionTableSize > size)
        return FailFrame(error, "QVF file header: section table offset passes the end of the file");
    f.m_geocodingOffset = A::GetU32(b + kGeocodingOffsetPos);
    f.m_geocodingLength = A::GetU32(b + kGeocodingLengthPos);
    f.m_zoomTableOffset = A::GetU32(b + kZoomTableOffsetPos);
    f.m_zoomTableLength = A::GetU32(b + kZoomTableLengthPos);
    f.m_maxRoutingClusterSize = A::GetU32(b + kMaxRoutingClusterPos);
    f.m_routingLayers = A::GetU32(b + kRoutingLayersPos);
    f.m_layer0Clusters = A::GetU32(b + kLayer0ClustersPos);
    f.m_layer7Clusters = A::GetU32(b + kLayer7ClustersPos);
    f.m_clusterDbName = Name(b + kClusterDbNamePos);
    f.m_fileName = Name(b + kFileNamePos);
    f.m_left = A::GetI32(b + kRectanglePos);
    f.m_top = A::GetI32(b + kRectanglePos + 4);
    f.m_right = A::GetI32(b + kRectanglePos + 8);
    f.m_bottom = A::GetI32(b + kRectanglePos + 12);
    f.m_flags = A::GetU32(b + kFlagsPos);
    f.m_worldRegion = b[kWorldRegionPos];
    f.m_supplier = b[kSupplierPos];
    f.m_contentKind = b[kContentKindPos];
    f.m_exportZone = A::GetU32(b + kExportZonePos);
    f.m_majorContentVersion = A::GetU16(b + kMajorVersionPos);
    f.m_minorContentVersion = A::GetU16(b + kMinorVersionPos);
    f.m_creationTime = A::GetU32(b + kCreationTimePos);
    f.m_masterType = A::GetU32(b + kMasterTypePos);

    const uint8_t* t = b + f.m_sectionTableOffset;
    auto entry = [&](uint32_t pos, bool three) {
        OnBQVFTreeEntry e;
        e.m_height = A::GetU32(t + pos);
        e.m_rootOffset = A::GetU32(t + pos + 4);
        // An entry of two words leaves m_third at 0 instead of picking up bytes that belong to the
        // next field.
        e.m_third = three ? A::GetU32(t + pos + 8) : 0;
        return e;
    };
    f.m_routingBTree = entry(kRoutingBTreePos, false);
    for (uint32_t i = 0; i < 8; ++i) {
        f.m_routingRTree[i] = entry(kRoutingRTreePos + kTreeEntrySize * i, true);
        f.m_mapRTree[i] = entry(kMapRTreePos + kTreeEntrySize * i, true);
    }
    f.m_poiRTree = entry(kPOIRTreePos, true);
    f.m_poiBTree = entry(kPOIBTreePos, true);
    f.m_routingKeyMin = A::GetU32(t + kRoutingKeyRangePos);
    f.m_routingKeyMax = A::GetU32(t + kRoutingKeyRangePos + 4);
    const OnBQVFTreeEntry* trees[] = {&f.m_poiRTree, &f.m_poiBTree};
    for (const OnBQVFTreeEntry* e : trees) {
        // A root offset of 0 skips the check. For these two trees m_third is the root's size, so
        // offset plus size must stay within the file.
        if (e->m_rootOffset != 0 && static_cast<uint64_t>(e->m_rootOffset) + e->m_third > size)
            return FailFrame(error, "QVF section table: POI tree root passes the end of the file");
    }
    return true;
}

bool ReadQVFFile(const std::string& path, std::vector<uint8_t>& bytes, OnBQVFFrame& frame, std::string* error)
{
    bytes.clear();
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return FailFrame(error, "cannot open " + path);
    uint8_t buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and
    // must be asked before fclose.
    const bool readError = std::ferror(fp) != 0;
    std::fclose(fp);
    if (readError)
        return FailFrame(error, "cannot read " + path);
    // An empty file arrives here with size 0 and is turned down by the header length check.
    return ReadQVFFrame(bytes.data(), bytes.size(), frame, error);
}

#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"

#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "VyCommon/XLogger.h"

namespace {

using Items = std::vector<const VariableKeyLengthIndexItem*>;

std::string Quoted(const char* key)
{
    return std::string("\"") + key + "\"";
}

OnBNameIndexBlock BlockOf(const std::vector<uint8_t>& head, const std::vector<uint8_t>& data)
{
    return OnBNameIndexBlock{head.data(), uint32_t(head.size()), data.data(), uint32_t(data.size())};
}

// The hits of a key: the data nodes the exact search reaches.
bool Search(const char* key, const OnBNameIndexBlock& block, OnBNameIndexDataNodeSize size, OnBTreeSearchState& state,
            std::string& error)
{
    OnBNameIndexResolver resolver(size);
    OnBNameIndexResolver::ExternalNodesProviderMemory provider(block);
    state.Clear();
    resolver.StartSearch(key, block, provider, state);
    if (resolver.WasCutShort()) {
        error = "the search for key " + Quoted(key) + " stopped in a broken index";
        return false;
    }
    if (state.GetCount() == 0) {
        error = "key " + Quoted(key) + " is not found";
        return false;
    }
    for (uint32_t h = 0; h < state.GetCount(); ++h)
        if ((state.GetHit(h)[0] & onbnameindex::kKindMask) != 0) {
            error = "a hit of key " + Quoted(key) + " has bits 0-1 set";
            return false;
        }
    return true;
}

} // namespace

bool GeocodingNameIndexWriter::CheckNameIndex(const std::vector<uint8_t>& head, const std::vector<uint8_t>& data,
                                              const CityIndexItemCollector& items,
                                              const PositionIndexItemCollector& positions, std::string& error)
{
    const OnBNameIndexBlock block = BlockOf(head, data);
    OnBTreeSearchState state;
    for (uint32_t i = 0; i < items.GetCount(); ++i) {
        const CityIndexItem& item = items.GetItem(i);
        if (!Search(item.GetName(), block, OnBNameIndexEntryChain::GetSize, state, error))
            return false;
        bool matched = false;
        for (uint32_t h = 0; h < state.GetCount() && !matched; ++h)
            matched = item.VerifyDataNode(state.GetHit(h), state.GetHitSize(h));
        if (!matched) {
            error = "no hit of key " + Quoted(item.GetName()) + " matches its " + std::to_string(item.GetEntryCount()) +
                    " entries";
            return false;
        }
    }
    for (uint32_t i = 0; i < positions.GetCount(); ++i) {
        const PositionIndexItem& item = positions.GetItem(i);
        if (!Search(item.GetName(), block, OnBNameIndexEntryChain::GetSize, state, error))
            return false;
        uint32_t found = 0, at = 0;
        for (uint32_t h = 0; h < state.GetCount(); ++h)
            if ((state.GetHit(h)[0] & OnBNameIndexEntryChain::kLongChainBit) != 0) {
                ++found;
                at = h;
            }
        if (found != 1) {
            error = "extended postal code " + Quoted(item.GetName()) + " has " + std::to_string(found) +
                    " position hits, not one";
            return false;
        }
        std::string why;
        if (!item.VerifyDataNode(state.GetHit(at), state.GetHitSize(at), &why)) {
            error = "the position hit of " + Quoted(item.GetName()) + " does not match: " + why;
            return false;
        }
    }
    return true;
}

GeocodingNameIndex GeocodingNameIndexWriter::Build(uint32_t mode, const CityIndexItemCollector& items,
                                                   const PositionIndexItemCollector& positions,
                                                   const GeocodingNameIndexLabel& label)
{
    GeocodingNameIndex out;
    const std::string where = label.m_index + " of " + label.m_country + ": ";
    if (mode > 1) {
        out.m_error = where + "no index mode " + std::to_string(mode);
        return out;
    }
    // Entries that do not fit.
    for (uint32_t i = 0; i < items.GetCount(); ++i) {
        std::string why;
        if (!items.GetItem(i).CheckEntries(why)) {
            out.m_error = where + "key " + Quoted(items.GetItem(i).GetName()) + ": " + why;
            return out;
        }
    }
    for (uint32_t i = 0; i < positions.GetCount(); ++i) {
        const PositionIndexItem& p = positions.GetItem(i);
        std::string why;
        if (!p.CheckEntries(why)) {
            out.m_error = where + "key " + Quoted(p.GetName()) + ": " + why;
            return out;
        }
    }

    Items list;
    list.reserve(items.GetCount() + positions.GetCount());
    for (uint32_t i = 0; i < items.GetCount(); ++i)
        list.push_back(&items.GetItem(i));
    for (uint32_t i = 0; i < positions.GetCount(); ++i)
        list.push_back(&positions.GetItem(i));
    // A postal code of the smallest units may also be an extended postal code: the zip index
    // then holds both nodes under the key, the postal code's first.
    NameIndexBuilderMode1<VariableKeyLengthIndexItem> zipBuilder;
    zipBuilder.AllowRepeatedNames(true);
    VariableKeyLengthIndexResult index =
        mode == 0 ? NameIndexBuilderMode0<VariableKeyLengthIndexItem>().Build(list) : zipBuilder.Build(list);
    if (!index.m_ok) {
        out.m_error = where + index.m_error;
        return out;
    }
    GeocodingNameIndexStatistics::Slot& slot = mode == 0 ? m_statistics.m_city : m_statistics.m_zip;
    slot.m_internalNodes = index.m_counts.m_indexNodes;
    slot.m_externalNodes = index.m_counts.m_clusters;
    slot.m_dataNodes = index.m_counts.m_dataNodes;
    m_statistics.m_completeTreeNodes += index.m_counts.m_builtIndexNodes + index.m_counts.m_builtDataNodes;

    if (!AssembleNameIndexBlock(index.m_root, index.m_clusters, out.m_head, out.m_data)) {
        out.m_error = where + "the offset array cannot count " + std::to_string(index.m_clusters.size()) + " clusters";
        return out;
    }
    for (const auto& cluster : index.m_clusters)
        slot.m_dataNodeSizes.Add(int32_t(cluster.size()));
    index.m_clusters = VariableKeyLengthClusterList(); // the data holds them now
    slot.m_completeSize += out.m_head.size() + out.m_data.size();
    if (out.m_head.size() > QVFSection::kMaxLength) {
        out.m_error = where + "the head of " + std::to_string(out.m_head.size()) +
                      " bytes does not fit the 16-bit section length";
        return out;
    }
    std::string error;
    if (!CheckNameIndex(out.m_head, out.m_data, items, positions, error)) {
        out.m_error = where + error;
        return out;
    }
    out.m_ok = true;
    return out;
}

bool GeocodingNameIndexWriter::WriteNameIndex(const GeocodingNameIndex& index, QVFSection& section, File* file,
                                              std::string& error)
{
    section = QVFSection();
    const uint64_t start = BlockFileOutput::Position(file);
    if (start > UINT32_MAX) {
        error = "the index would start past 4 GB";
        return false;
    }
    bool failed = false;
    BlockFileOutput::Write(file, index.m_head.data(), uint32_t(index.m_head.size()), failed);
    if (!failed && !index.m_data.empty())
        BlockFileOutput::Write(file, index.m_data.data(), uint32_t(index.m_data.size()), failed);
    if (failed) {
        error = "the index cannot be written to the map file";
        return false;
    }
    section = QVFSection(uint32_t(start), uint32_t(index.m_head.size()));
    XLogger::Instance()->Log(kLogOffsets, "Index size is %u bytes.",
                             uint32_t(BlockFileOutput::Position(file) - start));
    return true;
}

bool GeocodingNameIndexWriter::BuildAndWrite(uint32_t mode, QVFSection& section, const CityIndexItemCollector& items,
                                             const PositionIndexItemCollector& positions,
                                             const GeocodingNameIndexLabel& label, File* file)
{
    section = QVFSection();
    const GeocodingNameIndex index = Build(mode, items, positions, label);
    std::string error = index.m_error;
    if (index.m_ok && WriteNameIndex(index, section, file, error))
        return true;
    if (index.m_ok)
        error = label.m_index + " of " + label.m_country + ": " + error;
    AssertionFailed(__FILE__, __LINE__);
    XLogger::Instance()->Log(kLogMain, "ERROR: %s", error.c_str());
    return false;
}

bool GeocodingNameIndexWriter::BuildCityNameIndex(QVFSection& section, const CityIndexItemCollector& items,
                                                  const PositionIndexItemCollector& positions,
                                                  const GeocodingNameIndexLabel& label, File* file)
{
    return BuildAndWrite(0, section, items, positions, label, file);
}

bool GeocodingNameIndexWriter::BuildZipIndex(QVFSection& section, const CityIndexItemCollector& zips,
                                             const PositionIndexItemCollector& positions,
                                             const GeocodingNameIndexLabel& label, File* file)
{
    return BuildAndWrite(1, section, zips, positions, label, file);
}

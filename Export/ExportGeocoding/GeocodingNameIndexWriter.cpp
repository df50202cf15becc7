/*
 * Turns the city or postal code items of a country, together with position items, into one name
 * index in memory, proves it by searching every key in the finished bytes, and only then writes it
 * to the map file. BuildAndWrite drives this: Build checks the entries, has a builder make the
 * clusters, joins them into a head and a data part and reads these back through CheckNameIndex;
 * WriteNameIndex then stores both parts. Errors travel upward as text, and BuildAndWrite alone
 * logs them. An index that fails its check therefore leaves no bytes in the file.
 */
#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"

#include <cstdint>
#include <future>
#include <memory>

#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {

using Items = std::vector<const VariableKeyLengthIndexItem*>;

// Indexes of this many keys and more are read back on threads of their own.
constexpr size_t kParallelCheckFrom = 1 << 14;

std::string Quoted(const char* key)
{
    return std::string("\"") + key + "\"";
}

// The block only points into the two vectors. Both must outlive every reader made from it and must
// not be resized meanwhile.
OnBNameIndexBlock BlockOf(const std::vector<uint8_t>& head, const std::vector<uint8_t>& data)
{
    return OnBNameIndexBlock{head.data(), uint32_t(head.size()), data.data(), uint32_t(data.size())};
}

// The exact search of one reader of an index: the data nodes a key reaches.
class IndexReader {
public:
    explicit IndexReader(const OnBNameIndexBlock& block)
        : m_block(block), m_resolver(OnBNameIndexEntryChain::GetSize), m_provider(block)
    {
    }
    // The hits of the key in state; false with the reason when there is none, the search was
    // cut short or a hit has bits 0-1 set.
    bool Search(const char* key, OnBTreeSearchState& state, std::string& error)
    {
        // The state is reused from key to key, so hits of the previous key have to go before the
        // next search adds its own.
        state.Clear();
        m_resolver.StartSearch(key, m_block, m_provider, state);
        // Asked before the hit count, so that a search which stopped early is reported as a broken
        // index, not as a missing key, and so that hits gathered before the stop are not accepted.
        if (m_resolver.WasCutShort()) {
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

private:
    OnBNameIndexBlock m_block;
    OnBNameIndexResolver m_resolver;
    OnBNameIndexResolver::ExternalNodesProviderMemory m_provider;
};

} // namespace

namespace {

// One matching hit is enough, because a key may reach more than one data node: in a postal code
// index the same key can also carry a position node, which is not expected to match the city item.
bool CheckCityItem(const CityIndexItem& item, IndexReader& reader, OnBTreeSearchState& state, std::string& error)
{
    if (!reader.Search(item.GetName(), state, error))
        return false;
    for (uint32_t h = 0; h < state.GetCount(); ++h)
        if (item.VerifyDataNode(state.GetHit(h), state.GetHitSize(h)))
            return true;
    error = "no hit of key " + Quoted(item.GetName()) + " matches its " + std::to_string(item.GetEntryCount()) +
            " entries";
    return false;
}

bool CheckPositionItem(const PositionIndexItem& item, IndexReader& reader, OnBTreeSearchState& state,
                       std::string& error)
{
    if (!reader.Search(item.GetName(), state, error))
        return false;
    // The position node is told from the others by kLongChainBit in the first byte of the hit. If
    // a key is both a postal code and an extended one, two hits come back, but just the one with
    // the bit counts: found is 1 and at is its place in the state. Zero or several such hits fail,
    // since the item could not be paired with one node.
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
    return true;
}

} // namespace

bool GeocodingNameIndexWriter::CheckNameIndex(const std::vector<uint8_t>& head, const std::vector<uint8_t>& data,
                                              const CityIndexItemCollector& items,
                                              const PositionIndexItemCollector& positions, std::string& error)
{
    // From here on the checks use the assembled bytes, not the builder's clusters, so mistakes
    // made while joining them show up as well.
    const OnBNameIndexBlock block = BlockOf(head, data);
    const size_t cities = items.GetCount(), total = cities + positions.GetCount();
    // Item k: the city items first, then the positions. Large indexes are read back in chunks on
    // threads of their own; the failure reported is that of the first item that fails.
    const std::unique_ptr<WorkerPool> pool = total >= kParallelCheckFrom ? MakeIndexBuildPool(total) : nullptr;
    // More chunks than threads keeps the workers evenly busy when some keys take longer. Without a
    // pool a single chunk covers everything.
    const size_t chunks = pool ? 4 * size_t(pool->Threads()) : 1;
    std::vector<size_t> firstFailure(chunks, SIZE_MAX);
    std::vector<std::string> errors(chunks);
    // Each chunk has its own state and reader, because a search changes both; the block is shared
    // for reading only. A chunk writes just its own slots of firstFailure and errors, so no lock
    // is needed.
    const auto check = [&](size_t chunk) {
        OnBTreeSearchState state;
        IndexReader reader(block);
        // The bounds meet without gap or overlap even when the division leaves a rest: 20,000
        // items in 16 chunks give chunk 1 the items 1,250 to 2,499. With no items the loop does
        // not run and the check passes.
        for (size_t k = total * chunk / chunks; k < total * (chunk + 1) / chunks; ++k) {
            const bool ok = k < cities ? CheckCityItem(items.GetItem(uint32_t(k)), reader, state, errors[chunk])
                                       : CheckPositionItem(positions.GetItem(uint32_t(k - cities)), reader, state,
                                                           errors[chunk]);
            if (!ok) {
                firstFailure[chunk] = k;
                return;
            }
        }
    };
    if (!pool) {
        check(0);
    } else {
        std::vector<std::future<void>> done;
        for (size_t c = 0; c < chunks; ++c)
            done.push_back(pool->Submit([&check, c] { check(c); }));
        // Waits for the tasks before the results are read; they refer to locals of this function.
        for (auto& f : done)
            f.get();
    }
    // Chunks cover ascending item ranges and each stops at its first failure, so the first failed
    // chunk holds the lowest failing item. The message is thus the same for any number of threads.
    for (size_t c = 0; c < chunks; ++c)
        if (firstFailure[c] != SIZE_MAX) {
            error = errors[c];
            return false;
        }
    return true;
}

GeocodingNameIndex GeocodingNameIndexWriter::Build(uint32_t mode, const CityIndexItemCollector& items,
                                                   const PositionIndexItemCollector& positions,
                                                   const GeocodingNameIndexLabel& label)
{
    GeocodingNameIndex out;
    const std::string where = label.m_index + " of " + label.m_country + ": ";
    // Mode 0 builds the city name index, mode 1 the postal code index; the choice of builder and
    // statistics slot below relies on no other value getting through.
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

    // The list holds pointers into the two collectors, which must stay unchanged until the builder
    // is done. City or postal code items go in before the positions.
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
    // The sizes are taken before the cluster list is dropped. Dropping it before the read-back
    // avoids holding the index twice during the check.
    for (const auto& cluster : index.m_clusters)
        slot.m_dataNodeSizes.Add(int32_t(cluster.size()));
    index.m_clusters = VariableKeyLengthClusterList(); // the data holds them now
    slot.m_completeSize += out.m_head.size() + out.m_data.size();
    // The section stores the length of the head alone, so only the head is bound by this limit;
    // the data part may be larger.
    if (out.m_head.size() > QVFSection::kMaxLength) {
        out.m_error = where + "the head of " + std::to_string(out.m_head.size()) +
                      " bytes does not fit the 16-bit section length";
        return out;
    }
    // Last step before m_ok is set: a caller sees a usable index only if every key was found
    // again.
    std::string error;
    if (!CheckNameIndex(out.m_head, out.m_data, items, positions, error)) {
        out.m_error = where + error;
        return out;
    }
    out.m_ok = true;
    return out;
}

// Expects an index that Build marked as good, since the head length is not checked again here. The
// section stays at its default value unless both parts were written.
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
    // The section covers the head only. The data follows directly behind it in the file, so
    // nothing may be written between the two parts.
    section = QVFSection(uint32_t(start), uint32_t(index.m_head.size()));
    XLogger::Instance()->Log(kLogOffsets, "Index size is %u bytes.",
                             uint32_t(BlockFileOutput::Position(file) - start));
    return true;
}

bool GeocodingNameIndexWriter::BuildAndWrite(uint32_t mode, QVFSection& section, const CityIndexItemCollector& items,
                                             const PositionIndexItemCollector& positions,
                                             const GeocodingNameIndexLabel& label, File* file)
{
    // Reset here too, because a failed Build never reaches WriteNameIndex and the caller's old
    // section would otherwise remain.
    section = QVFSection();
    const GeocodingNameIndex index = Build(mode, items, positions, label);
    std::string error = index.m_error;
    if (index.m_ok && WriteNameIndex(index, section, file, error))
        return true;
    // Messages from Build already start with the index and country; those from WriteNameIndex do
    // not, so the prefix is added only when Build succeeded.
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

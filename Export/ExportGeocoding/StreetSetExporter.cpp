// Street export: street sets and street-name index items (StreetExporter.h).

#include <algorithm>
#include <cstring>

#include "Export/ExportGeocoding/StreetExporter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "VyCommon/XLogger.h"

using BM = BitMaskAccessor;

namespace {

// These limits follow from the record layout: the street counts are single bytes, a simple record
// has 4 bits for its cluster, a list element 7 bits beside its continuation bit, and a list offset
// 15 bits beside its flag. kOffsetWarning only triggers a log line.
constexpr uint32_t kMaxStreets = 255;
constexpr uint32_t kSimpleClusters = 16;
constexpr uint32_t kListClusters = 128;
constexpr uint32_t kMaxOffset = 0x7FFF;
constexpr uint32_t kOffsetWarning = 127;

// The number is the position in Split::streets, simple streets first, not the position in the
// analysed list.
std::string StreetName(uint32_t i, const StreetExporter::StreetData& s)
{
    return "street " + std::to_string(i) + " (\"" + s.m_name + "\")";
}

} // namespace

// A private cache is made only when the caller passes none; a passed one stays the caller's and
// must outlive the exporter. m_network reads m_ownNetwork, so m_ownNetwork has to be declared
// earlier in the class: members are initialised in declaration order, not in the order of this
// list.
StreetExporter::StreetExporter(NameIndexItems<StreetIndexItem>& items, NameIndexItems<LocalStreetIndexItem>& localItems,
                               uint32_t countryId, uint32_t value1, uint32_t value2, NetworkCache* network)
    : m_items(items), m_localItems(localItems), m_countryId(countryId), m_value1(value1), m_value2(value2),
      m_ownNetwork(network == nullptr ? std::make_unique<NetworkCache>() : nullptr),
      m_network(network != nullptr ? network : m_ownNetwork.get())
{
}

StreetExporter::~StreetExporter() = default;

VyArray<dbReference<DbStreet>> StreetExporter::Streets(const DbSmallestUnit& unit)
{
    VyArray<dbReference<DbStreet>> streets;
    for (const auto& s : unit.m_streets)
        streets.Add(s);
    return streets;
}

bool StreetExporter::MakeSplit(const VyArray<StreetData>& analysed, Split& split, std::string& reason)
{
    split = Split();
    auto indexOf = [&](uint32_t key) {
        const auto it = std::find(split.clusters.begin(), split.clusters.end(), key);
        return uint32_t(it - split.clusters.begin());
    };
    // Clusters of complex streets take up low numbers too. With 20 single-edge streets in 20
    // different clusters, the first 16 can be simple and the last four become complex.
    for (const StreetData& s : analysed)
        for (uint32_t edge : s.m_entryEdges)
            if (indexOf(ClusterKey(edge)) == split.clusters.size())
                split.clusters.push_back(ClusterKey(edge));
    std::vector<const StreetData*> complex;
    for (const StreetData& s : analysed) {
        // Later steps read m_entryEdges[0] without a check, so one street without edges fails the
        // whole split.
        if (s.m_entryEdges.IsEmpty()) {
            reason = "a street of \"" + s.m_name + "\" has no entry edge";
            return false;
        }
        // A simple record has room for one edge, a cluster below 16 and the direction flag, but
        // none for a name kind or name index.
        const bool simple = s.m_entryEdges.GetSize() == 1 && s.m_nameKind == 0 && s.m_nameIndex == 0 &&
                            indexOf(ClusterKey(s.m_entryEdges[0])) < kSimpleClusters;
        if (simple)
            split.streets.push_back(&s);
        else
            complex.push_back(&s);
    }
    // Must be taken before the complex streets are appended, since it marks the border between the
    // two groups.
    split.simple = uint32_t(split.streets.size());
    split.streets.insert(split.streets.end(), complex.begin(), complex.end());
    return true;
}

// Writes 2 bytes per simple street and 5 per complex one, so a record's place follows from the two
// counts alone. Edges that do not fit a complex record go to a separate list area, which is
// appended behind the last record.
bool StreetExporter::WriteStreetRecords(const Split& split, std::vector<uint8_t>& records, std::string& reason)
{
    records.clear();
    records.reserve(20000);
    std::vector<uint8_t> multi;
    multi.reserve(4000);
    auto clusterIndex = [&](uint32_t edge) {
        return uint32_t(std::find(split.clusters.begin(), split.clusters.end(), ClusterKey(edge)) -
                        split.clusters.begin());
    };
    for (uint32_t i = 0; i < split.streets.size(); ++i) {
        const StreetData& s = *split.streets[i];
        const uint32_t first = s.m_entryEdges[0];
        const uint32_t firstCluster = clusterIndex(first);
        if (i < split.simple) {
            // Only the low byte of an edge is stored; together with the cluster key it has to give
            // back the whole edge, which is what VerifyStreetSet compares. Cluster 3 with the
            // direction flag gives 0x13 as the second byte.
            records.push_back(uint8_t(first & 0xFF));
            records.push_back(uint8_t(firstCluster | (s.m_directionFlag ? 0x10 : 0)));
            m_sizeCount += 1;
            continue;
        }
        if (s.m_nameIndex > 15 || s.m_nameKind > 3) {
            reason = StreetName(i, s) + ": name index " + std::to_string(s.m_nameIndex) + " of kind " +
                     std::to_string(s.m_nameKind) + " beyond its bits";
            return false;
        }
        // WriteStreetSet admits at most 255 clusters, so an index coming from there is 254 or
        // less.
        if (firstCluster > 255) {
            reason = StreetName(i, s) + ", entry edge 0: cluster index " + std::to_string(firstCluster) +
                     " beyond 8 bits";
            return false;
        }
        const uint32_t count = uint32_t(s.m_entryEdges.GetSize());
        // Exactly two edges fit into the record itself. One edge, or three and more, use the list
        // form. Kind 1, name index 2, direction flag and list form give 0x01 + 0x08 + 0x40 + 0x80
        // = 0xC9.
        const bool list = count != 2;
        records.push_back(uint8_t((s.m_nameKind & 0x03) | ((s.m_nameIndex & 0x0F) << 2) |
                                  (s.m_directionFlag ? 0x40 : 0) | (list ? 0x80 : 0)));
        records.push_back(uint8_t(first & 0xFF));
        records.push_back(uint8_t(firstCluster));
        if (!list) {
            const uint32_t second = s.m_entryEdges[1];
            const uint32_t secondCluster = clusterIndex(second);
            if (secondCluster > 255) {
                reason = StreetName(i, s) + ", entry edge 1: cluster index " + std::to_string(secondCluster) +
                         " beyond 8 bits";
                return false;
            }
            records.push_back(uint8_t(second & 0xFF));
            records.push_back(uint8_t(secondCluster));
            m_sizeCount += 10;
            continue;
        }
        // Counted from the start of the list area, not of the set. A single-edge street stores the
        // current offset as well, so the 15-bit limit applies to it too.
        const uint32_t offset = uint32_t(multi.size());
        if (offset > kOffsetWarning)
            XLogger::Instance()->Log(XLOG_PROGRESS, "WARNING: multiEdgesOffset = %d, Complex Edge OID = %d",
                                     int(offset), int(s.m_entryEdgeRefs[0]));
        if (offset > kMaxOffset) {
            reason = StreetName(i, s) + ": multi-edge offset " + std::to_string(offset) + " beyond 15 bits";
            return false;
        }
        const size_t at = records.size();
        records.resize(at + 2, 0);
        // The low bit says whether the list has any elements: offset 6 with three edges is stored
        // as 13, with one edge as 12.
        BM::SetU16(&records[at], int64_t((offset << 1) | (count > 1 ? 1 : 0)));
        // Edge 0 is already in the record. The others are written from the last to the second, and
        // the top bit of the cluster byte marks that more follow: of four edges, 3 and 2 carry it
        // and 1 does not. With one edge the loop does not run.
        for (uint32_t k = count - 1; k >= 1; --k) {
            const uint32_t edge = s.m_entryEdges[int(k)];
            const uint32_t cluster = clusterIndex(edge);
            if (cluster >= kListClusters) {
                reason = StreetName(i, s) + ", entry edge " + std::to_string(k) + ": cluster index " +
                         std::to_string(cluster) + " beyond 7 bits";
                return false;
            }
            multi.push_back(uint8_t(edge & 0xFF));
            multi.push_back(uint8_t(cluster | (k > 1 ? 0x80 : 0)));
        }
        m_sizeCount += count + 100;
    }
    // Joined only now because the list area has to start after the last record, wherever that
    // ends.
    records.insert(records.end(), multi.begin(), multi.end());
    return true;
}

// Adds one entry per street and search word to both indexes. Streets handled before a failing one
// have already left their entries in the items, so a false result does not undo them.
bool StreetExporter::CollectStreetIndexItems(const Split& split, std::string& reason)
{
    m_items.Reserve(split.streets.size());
    m_localItems.Reserve(split.streets.size());
    for (uint32_t i = 0; i < split.streets.size(); ++i) {
        const StreetData& s = *split.streets[i];
        // A negative minor id becomes 0, which means none. A negative major id is refused below,
        // before its converted value is looked at.
        const uint32_t major = uint32_t(s.m_major_id), minor = uint32_t(std::max(s.m_minor_id, 0));
        const StreetIndexItem::Entry entry{m_value1, i, m_value2, major, minor};
        const LocalStreetIndexItem::Entry local{i, major, minor};
        // Any entry may become the first node of its word's item, whose unit index holds 19 bits.
        if (s.m_major_id < 0 || !StreetIndexItem::CheckEntry(entry, true, reason) ||
            !LocalStreetIndexItem::CheckEntry(local, reason)) {
            // The right side is built before the assignment, so the text from CheckEntry survives
            // behind the street's name.
            reason = StreetName(i, s) + ": " + (s.m_major_id < 0 ? "negative major id" : reason);
            return false;
        }
        VyArray<VyString> forms;
        NormaliseStreetName(m_countryId, s.m_name.c_str(), 1, forms);
        for (int f = 0; f < forms.GetSize(); ++f) {
            const size_t bytes = std::strlen(forms[f].c_str());
            // The limit counts bytes, not characters. A form that is too long is noted with the
            // street's name and left out, while the street's other forms are still indexed.
            if (bytes > VariableKeyLengthTree::kMaxNameLength) {
                m_leftOutKeys.push_back({s.m_name, bytes});
                continue;
            }
            // Add merges by name, so a word shared by several streets ends up as one item with all
            // their entries.
            StreetIndexItem item(forms[f].c_str());
            item.AddEntry(entry);
            m_items.Add(item);
            LocalStreetIndexItem localItem(forms[f].c_str());
            localItem.AddEntry(local);
            m_localItems.Add(localItem);
        }
    }
    return true;
}

// Analyses the unit's streets afresh on each call. A caller that also verifies can run Analyse
// once and hand the result to the overloads taking StreetData.
bool StreetExporter::WriteStreetSet(const DbSmallestUnit& unit, std::vector<uint8_t>& set, std::string& reason)
{
    VyArray<StreetData> analysed;
    AnalyseStreets(Streets(unit), analysed, m_network);
    return WriteStreetSet(analysed, set, reason);
}

void StreetExporter::Analyse(const DbSmallestUnit& unit, VyArray<StreetData>& analysed)
{
    AnalyseStreets(Streets(unit), analysed, m_network);
}

bool StreetExporter::VerifyStreetSet(const DbSmallestUnit& unit, const std::vector<uint8_t>& set, std::string& reason)
{
    VyArray<StreetData> analysed;
    AnalyseStreets(Streets(unit), analysed, m_network);
    return VerifyStreetSet(analysed, set, reason);
}

// Fills the name indexes without writing a street set. WriteStreetSet collects the same entries
// itself, and merging does not drop duplicates, so calling both for the same streets would list
// each street twice.
bool StreetExporter::CollectIndexItems(const VyArray<dbReference<DbStreet>>& streets, std::string& reason)
{
    VyArray<StreetData> analysed;
    AnalyseStreets(streets, analysed, m_network);
    Split split;
    if (!MakeSplit(analysed, split, reason))
        return false;
    m_clusterCount += uint32_t(split.clusters.size());
    return CollectStreetIndexItems(split, reason);
}

// Lays out three count bytes, the cluster keys of 3 bytes each, the records and the list area. The
// index items are collected last, so a set that cannot be written adds nothing to the indexes; the
// cluster count has been raised by then.
bool StreetExporter::WriteStreetSet(const VyArray<StreetData>& analysed, std::vector<uint8_t>& set,
                                    std::string& reason)
{
    set.clear();
    Split split;
    if (!MakeSplit(analysed, split, reason))
        return false;
    m_clusterCount += uint32_t(split.clusters.size());
    const uint32_t total = uint32_t(split.streets.size());
    if (total > kMaxStreets) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Smallestunits with more than 255 streets. (%i)", int(total));
        reason = std::to_string(total) + " streets, more than a street set holds (255)";
        return false;
    }
    if (split.clusters.size() > 255) {
        reason = std::to_string(split.clusters.size()) + " routing clusters, more than a street set holds (255)";
        return false;
    }
    std::vector<uint8_t> records;
    if (!WriteStreetRecords(split, records, reason))
        return false;
    const uint32_t c = uint32_t(split.clusters.size());
    // With 5 streets, 3 of them simple, and 2 clusters, the set starts with 3, 2, 2 and the
    // records begin at byte 9.
    set.assign(3 + 3 * c, 0);
    set[0] = uint8_t(split.simple);
    set[1] = uint8_t(total - split.simple);
    set[2] = uint8_t(c);
    for (uint32_t k = 0; k < c; ++k) {
        BM::SetU24(&set[3 + 3 * k], split.clusters[k]);
        // Catches a key that does not fit 24 bits.
        if (BM::GetU24(&set[3 + 3 * k]) != split.clusters[k]) {
            reason = "cluster key " + std::to_string(k) + " does not read back";
            return false;
        }
    }
    set.insert(set.end(), records.begin(), records.end());
    return CollectStreetIndexItems(split, reason);
}

// Repeats MakeSplit, so analysed must hold the same streets in the same order as when the set was
// written.
bool StreetExporter::VerifyStreetSet(const VyArray<StreetData>& analysed, const std::vector<uint8_t>& set,
                                     std::string& reason)
{
    Split split;
    if (!MakeSplit(analysed, split, reason))
        return false;
    const OnBStreetSet reader(set.data(), uint32_t(set.size()));
    // Compared before the streets, because the loop takes its indexes from the split and not from
    // the set.
    if (reader.GetSimpleCount() != split.simple || reader.GetSimpleCount() + reader.GetComplexCount() !=
                                                       split.streets.size() ||
        reader.GetReferenceCount() != split.clusters.size()) {
        reason = "street-set counts do not read back";
        return false;
    }
    for (uint32_t i = 0; i < split.streets.size(); ++i) {
        const StreetData& s = *split.streets[i];
        OnBStreetData read;
        std::string error;
        if (!reader.GetStreet(i, read, &error)) {
            reason = StreetName(i, s) + " does not read back: " + error;
            return false;
        }
        bool same = read.m_edges.size() == size_t(s.m_entryEdges.GetSize()) &&
                    read.m_flag == (s.m_directionFlag != 0) && read.m_value2 == s.m_nameKind &&
                    read.m_value4 == s.m_nameIndex;
        // Edges are looked up rather than compared by position, since the list area holds them in
        // reverse.
        for (size_t k = 0; same && k < read.m_edges.size(); ++k) {
            bool found = false;
            for (uint32_t e : s.m_entryEdges)
                found = found || e == read.m_edges[k];
            same = found;
        }
        if (!same) {
            reason = StreetName(i, s) + " does not read back: entry edges, direction or name";
            return false;
        }
    }
    return true;
}

/*
 * Turns test entries into the data nodes that an index builder stores, and reads stored clusters
 * back with separate code, so that tests can compare what came out with what went in. ListPaths
 * decodes the root with DecodeCluster, then ListFrom walks the tree and decodes a referenced
 * cluster when it meets the reference. Data nodes carry no length that this reader knows, so the
 * caller passes a size function that must fit the item type. Failures come back as false, and the
 * results may then be partly filled.
 */
#include "tests/name_index/name_index_test_items.h"

#include <cstring>
#include <unordered_set>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"

namespace nametest {

namespace onb = onbnameindex;

void ShortChainItem::WriteEntry(const ShortEntry& e, bool more, uint8_t* out)
{
    // The index shares its 16 bits with the flags: index 0x123 with a follower is stored as
    // 0x1238. The mask cuts an index above 4095, so 4096 would be stored as 0.
    BitMaskAccessor::SetU16(out, (static_cast<int64_t>(e.m_index & 0x0FFF) << 4) |
                                     (more ? OnBNameIndexEntryChain::kShortMoreBit : 0));
    BitMaskAccessor::SetU16(out + 2, e.m_cluster);
    out[4] = e.m_importance;
}

void ShortChainItem::CreateDataNode(std::vector<uint8_t>& node) const
{
    node.assign(OnBNameIndexEntryChain::kShortEntrySize * m_entries.size(), 0);
    // The more bit goes on every entry but the last, which is how a reader finds the end of the
    // chain. Three entries give 15 bytes with the bit set at 0 and 5 and clear at 10.
    for (size_t i = 0; i < m_entries.size(); ++i)
        WriteEntry(m_entries[i], i + 1 < m_entries.size(), &node[OnBNameIndexEntryChain::kShortEntrySize * i]);
}

void ShortChainItem::CreateEntryDataNode(uint32_t entry, std::vector<uint8_t>& node) const
{
    node.assign(OnBNameIndexEntryChain::kShortEntrySize, 0);
    // The entry stands alone in its node, so its more bit is clear even if it has followers in the
    // full chain. The entry number must be below GetEntryCount(); it is not checked here.
    WriteEntry(m_entries[entry], false, node.data());
}

bool ShortChainItem::Decode(const uint8_t* node, uint32_t size, std::vector<ShortEntry>& entries)
{
    entries.clear();
    // The size function must find that the chain fills the node exactly. This is why the loop
    // below can step through by size and never look at the more bits.
    if (size == 0 || size % OnBNameIndexEntryChain::kShortEntrySize != 0 ||
        OnBNameIndexEntryChain::GetSize5(node, size) != size)
        return false;
    for (uint32_t at = 0; at < size; at += OnBNameIndexEntryChain::kShortEntrySize) {
        // Bits 0-1 would mark another node kind and bit 2 is the mark of the long form. Entries
        // read before a bad one stay in the output.
        if ((node[at] & 0x07) != 0)
            return false;
        entries.push_back({static_cast<uint16_t>(BitMaskAccessor::GetU16(node + at) >> 4),
                           BitMaskAccessor::GetU16(node + at + 2), node[at + 4]});
    }
    return true;
}

void LongChainItem::CreateDataNode(std::vector<uint8_t>& node) const
{
    const uint32_t w = OnBNameIndexEntryChain::kLongEntrySize;
    node.assign(w * m_entries.size(), 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        uint8_t* out = &node[w * i];
        // The flags have a byte of their own here, so the four fields after it keep their full
        // width, unlike the 12-bit index of the short form.
        out[0] = static_cast<uint8_t>(OnBNameIndexEntryChain::kLongChainBit |
                                      (i + 1 < m_entries.size() ? OnBNameIndexEntryChain::kLongMoreBit : 0));
        BitMaskAccessor::SetI32(out + 1, m_entries[i].m_x);
        BitMaskAccessor::SetI32(out + 5, m_entries[i].m_y);
        BitMaskAccessor::SetU16(out + 9, m_entries[i].m_cluster);
        BitMaskAccessor::SetU16(out + 11, m_entries[i].m_extra);
    }
}

bool LongChainItem::Decode(const uint8_t* node, uint32_t size, std::vector<LongEntry>& entries)
{
    const uint32_t w = OnBNameIndexEntryChain::kLongEntrySize;
    entries.clear();
    if (size == 0 || size % w != 0 || OnBNameIndexEntryChain::GetSize13(node, size) != size)
        return false;
    for (uint32_t at = 0; at < size; at += w) {
        // One comparison checks two rules: bits 0-1 clear for a data node, and bit 2 set for the
        // long form. The more bit lies outside the mask.
        if ((node[at] & 0x07) != OnBNameIndexEntryChain::kLongChainBit)
            return false;
        entries.push_back({BitMaskAccessor::GetI32(node + at + 1), BitMaskAccessor::GetI32(node + at + 5),
                           BitMaskAccessor::GetU16(node + at + 9), BitMaskAccessor::GetU16(node + at + 11)});
    }
    return true;
}

std::vector<uint8_t> ShortChainBytes(uint32_t n, uint16_t tag)
{
    const uint32_t w = OnBNameIndexEntryChain::kShortEntrySize;
    std::vector<uint8_t> bytes(n, 0);
    // An entry gets the more bit if another whole entry fits behind it: with n = 15, at = 5 gives
    // 15 <= 15 and has it, at = 10 gives 20 and has not. With n = 12 two entries are written and
    // the last two bytes stay 0.
    for (uint32_t at = 0; at + w <= n; at += w)
        ShortChainItem::WriteEntry({static_cast<uint16_t>(at / w & 0x0FFF), tag, 0}, at + 2 * w <= n, &bytes[at]);
    return bytes;
}

// Reads an index node with its whole subtree by recursion, but only records a reference. Children
// are appended, so the node passed in must be a fresh one.
bool DecodeCluster(const std::vector<uint8_t>& cluster, uint32_t offset, OnBNameIndexDataNodeSize size,
                   DecodedNode& node, std::string& error)
{
    // Has to come first: it guarantees a first byte to read the kind from and keeps the
    // subtraction for the available bytes from wrapping. An empty cluster fails here even at
    // offset 0.
    if (offset >= cluster.size()) {
        error = "node at " + std::to_string(offset) + " is outside the cluster";
        return false;
    }
    const uint8_t* p = cluster.data() + offset;
    const uint32_t available = static_cast<uint32_t>(cluster.size() - offset);
    node.m_kind = onb::Kind(p);
    node.m_offset = offset;
    switch (node.m_kind) {
    case onb::kDataNode: {
        const uint32_t n = size(p, available);
        // A size of 0 is taken as a node that does not end within the available bytes.
        if (n == 0) {
            error = "data node at " + std::to_string(offset) + " runs past the cluster";
            return false;
        }
        node.m_data.assign(p, p + n);
        return true;
    }
    case onb::kReferenceNode:
        if (available < onb::kReferenceSize) {
            error = "reference at " + std::to_string(offset) + " is cut";
            return false;
        }
        node.m_cluster = onb::ReferenceClusterIndex(p);
        node.m_hits = onb::ReferenceHits(p);
        return true;
    case onb::kIndexNode:
        for (uint32_t pos = 0;; pos += onb::kEntrySize) {
            if (pos + onb::kEntrySize > available) {
                error = "index node at " + std::to_string(offset) + " runs past the cluster";
                return false;
            }
            const uint8_t* entry = p + pos;
            // The kind of the node sits in its first entry, so these bits must be clear in the
            // later ones.
            if (pos > 0 && (entry[0] & onb::kKindMask) != 0) {
                error = "entry " + std::to_string(pos / 3) + " at " + std::to_string(offset) + " has kind bits";
                return false;
            }
            DecodedNode child;
            // The key is known to the parent's entry and not to the child node. It can be set
            // before the call because DecodeCluster leaves m_key alone.
            child.m_key = onb::EntryKey(entry);
            if (!DecodeCluster(cluster, onb::EntryOffset(entry), size, child, error))
                return false;
            node.m_children.push_back(std::move(child));
            if (!onb::HasMoreEntries(entry))
                return true;
        }
    default:
        error = "node kind 3 at " + std::to_string(offset);
        return false;
    }
}

namespace {

// Walks depth first in stored order, so the output follows the order of the entries. An index
// entry adds its key byte to the path and a reference adds nothing: key A, a reference, then key B
// gives "AB".
bool ListFrom(const DecodedNode& node, const std::string& path, const VariableKeyLengthClusterList& clusters,
              OnBNameIndexDataNodeSize size, std::vector<PathAndData>& out, std::string& error, int depth)
{
    // The depth grows by one for index levels as well as for references, so a chain of references
    // that comes back to itself ends here with an error.
    if (depth > 4096) {
        error = "references loop";
        return false;
    }
    switch (node.m_kind) {
    case onb::kDataNode:
        out.push_back({path, node.m_data});
        return true;
    case onb::kReferenceNode: {
        if (node.m_cluster >= clusters.size()) {
            error = "reference to cluster " + std::to_string(node.m_cluster) + " of " + std::to_string(clusters.size());
            return false;
        }
        DecodedNode target;
        // A reference names a cluster and no position, so reading starts at offset 0. The cluster
        // is decoded anew for each reference, and one that is referenced twice is listed under
        // both paths.
        if (!DecodeCluster(clusters[node.m_cluster], 0, size, target, error))
            return false;
        return ListFrom(target, path, clusters, size, out, error, depth + 1);
    }
    default:
        for (const DecodedNode& child : node.m_children)
            if (!ListFrom(child, path + static_cast<char>(child.m_key), clusters, size, out, error, depth + 1))
                return false;
        return true;
    }
}

} // namespace

bool ListPaths(const std::vector<uint8_t>& root, const VariableKeyLengthClusterList& clusters,
               OnBNameIndexDataNodeSize size, std::vector<PathAndData>& out, std::string& error)
{
    out.clear();
    // An empty root stands for an index without items, which is a valid result with no paths.
    // DecodeCluster would reject it.
    if (root.empty())
        return true;
    DecodedNode top;
    if (!DecodeCluster(root, 0, size, top, error))
        return false;
    return ListFrom(top, "", clusters, size, out, error, 0);
}

VariableKeyLengthIndexResult BuildInMode(int mode, const std::vector<const VariableKeyLengthIndexItem*>& items)
{
    switch (mode) {
    case 0:
        return NameIndexBuilderMode0<VariableKeyLengthIndexItem>().Build(items);
    case 1:
        return NameIndexBuilderMode1<VariableKeyLengthIndexItem>().Build(items);
    // Any mode other than 0 and 1 builds in mode 2.
    default:
        return NameIndexBuilderMode2<VariableKeyLengthIndexItem>().Build(items);
    }
}

std::vector<std::string> GenerateNames(uint32_t n, uint64_t seed)
{
    // Syllables of place and street names, with the accented letters of Latin-1.
    static const char* const kSyllables[] = {
        "BER",  "LIN",  "HAM",    "BURG", "M\xDCN", "CHEN", "K\xD6LN", "STADT", "DORF",  "HAUS",   "EN",
        "AU",   "BACH", "FELD",   "WALD", "HEIM",   "KIRCH", "M\xDCHL", "BR\xDC", "\xC9T\xC9", "SAINT", "MONT",
        "VILLE", "SUR", "LE",     "LA",   "\xC5S",  "G\xC5RD", "S\xD8", "N\xC6S", "STRA\xDF", "GASSE", "WEG",
        "PLATZ", "\xD1O", "OS",   "AR",   "IN",     "UN",   "TER",     "OBER",  "NIE",   "DER",    "ALT",
        "NEU",  "ROT",  "SCH\xD6N", "GR\xDCN", "BAD", "HOF", "LIND",   "EICH",  "BUCH",  "TAL",    "SEE",
        "MOOS", "RIED", "ZELL",   ("\xC7" "A"), "\xC8RE", "O",   "I",       "A",     "E"};
    constexpr uint32_t kCount = sizeof kSyllables / sizeof kSyllables[0];
    uint64_t state = seed;
    // The splitmix64 generator. It uses plain 64-bit arithmetic, so a seed gives the same names on
    // every platform, which the standard distributions do not promise.
    const auto next = [&state]() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::unordered_set<std::string> seen;
    seen.reserve(n * 2);
    std::vector<std::string> names;
    names.reserve(n);
    while (names.size() < n) {
        std::string name;
        // About 70% of the names get one word, 24% two (80% of the remaining 30%) and 6% three.
        // The second draw is made only when the first is 70 or more, so changing this line shifts
        // all later names of a seed.
        const uint32_t words = 1 + static_cast<uint32_t>(next() % 100 < 70 ? 0 : (next() % 100 < 80 ? 1 : 2));
        for (uint32_t w = 0; w < words; ++w) {
            if (w > 0)
                name += next() % 4 == 0 ? '-' : ' ';
            const uint32_t syllables = 2 + static_cast<uint32_t>(next() % 3);
            for (uint32_t s = 0; s < syllables; ++s)
                name += kSyllables[next() % kCount];
        }
        // Different syllables can give the same name, as O + BER + LIN and OBER + LIN do, so whole
        // names are compared. A repeat is dropped and the loop draws again; a longer list
        // therefore begins with the shorter list of the same seed.
        if (seen.insert(name).second)
            names.push_back(name);
    }
    return names;
}

} // namespace nametest

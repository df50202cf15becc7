/*
 * Keeps the areas that share one city-name key, writes them as an index data node and finds keys
 * by prefix. The collector holds one item per key: a key added again is merged, and the entry
 * order the merge sets is the order in which the node stores them. CheckEntries belongs before
 * CreateDataNode, because it names the value that does not fit, while the writer only asserts.
 * CopyFiltered can cut a collector down to one order-1 area; that filter climbs each area's
 * parents and remembers the result in its lookup.
 */
#include "Export/ExportGeocoding/CityIndexItem.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "VyCommon/XLogger.h"

namespace node = OnBCityNameIndexDataNode;

namespace {

// Parents followed at most from an area up to its country (a loop in the hierarchy ends there).
constexpr int kMaxLevels = 64;

node::Entry Stored(const CityIndexItem::Entry& e)
{
    return node::Entry{e.m_index, e.m_clusterId, e.m_importance};
}

// Group of an entry in the merge order: (order-8, last word), (other, last word), (order-8,
// earlier word), (other, earlier word).
int GroupOf(const CityIndexItem::Entry& e)
{
    // The last-word test weighs 2 and the order-8 test 1, so the word decides first: an area of
    // another order on its last word gets 0 + 1 = 1 and comes before an order-8 area on an earlier
    // word with 2 + 0 = 2.
    return (e.m_lastWord ? 0 : 2) + (e.m_order8 ? 0 : 1);
}

} // namespace

// ---- CityIndexItem -------------------------------------------------------------------------

void CityIndexItem::Merge(const CityIndexItem& other)
{
    std::vector<Entry> groups[4];
    for (const Entry& e : m_entries)
        groups[GroupOf(e)].push_back(e);
    for (const Entry& e : other.m_entries)
        groups[GroupOf(e)].push_back(e);
    m_entries.clear();
    for (auto& g : groups) {
        // The sort must be stable: entries of equal importance keep their order, this item's own
        // before those of the other. Equal entries are not removed.
        std::stable_sort(g.begin(), g.end(),
                         [](const Entry& a, const Entry& b) { return a.m_importance > b.m_importance; });
        m_entries.insert(m_entries.end(), g.begin(), g.end());
    }
    ONB_ASSERT(m_entries.size() >= 2);
    // Only a message is logged; the entries are all kept.
    if (m_entries.size() > kMergeWarning)
        XLogger::Instance()->Log(XLOG_PROGRESS, "City index with more than 100 entries... %s", GetName());
}

// Stops at the first entry with a value too wide for its field and names the area in the reason.
// An item without entries fails too.
bool CityIndexItem::CheckEntries(std::string& reason) const
{
    if (m_entries.empty()) {
        reason = "no entries";
        return false;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        std::string what;
        if (e.m_index > node::kMaxIndex)
            what = "index " + std::to_string(e.m_index) + " in its cluster is beyond 12 bits";
        else if (e.m_clusterId > node::kMaxCluster)
            what = "cluster id " + std::to_string(e.m_clusterId) + " is beyond 16 bits";
        else if (e.m_importance > 255)
            what = "importance " + std::to_string(e.m_importance) + " is beyond 8 bits";
        if (!what.empty()) {
            reason = "area " + std::to_string(e.m_area.getOid()) + " (cluster " + std::to_string(e.m_clusterId) +
                     "): " + what;
            return false;
        }
    }
    return true;
}

void CityIndexItem::CreateDataNode(std::vector<uint8_t>& out) const
{
    ONB_ASSERT(!m_entries.empty());
    out.assign(node::kEntrySize * m_entries.size(), 0);
    bool ok = true;
    // The flag is true for all entries but the last, which is how a reader finds the end of the
    // node. WriteEntry stands before "&& ok" so that the remaining entries are still written after
    // one has failed.
    for (size_t i = 0; i < m_entries.size(); ++i)
        ok = node::WriteEntry(Stored(m_entries[i]), i + 1 < m_entries.size(), &out[node::kEntrySize * i]) && ok;
    ONB_ASSERT(ok);
    ONB_ASSERT(m_entries.empty() || VerifyDataNode(out.data(), uint32_t(out.size())));
}

// Writes a single entry as a node of its own, so its flag says that no other follows, whatever its
// place in the item.
void CityIndexItem::CreateEntryDataNode(uint32_t entry, std::vector<uint8_t>& out) const
{
    if (entry >= m_entries.size()) {
        ONB_ASSERT(entry < m_entries.size());
        out.clear();
        return;
    }
    out.assign(node::kEntrySize, 0);
    ONB_ASSERT(node::WriteEntry(Stored(m_entries[entry]), false, out.data()));
}

uint32_t CityIndexItem::GetEntryImportance(uint32_t entry) const
{
    if (entry >= m_entries.size()) {
        ONB_ASSERT(entry < m_entries.size());
        return 0;
    }
    return m_entries[entry].m_importance;
}

// Reads the node back and compares it with the entries in their stored form. A failed read is
// handed on in readOk, not returned here.
bool CityIndexItem::VerifyDataNode(const uint8_t* bytes, uint32_t size, std::string* reason) const
{
    std::vector<node::Entry> read;
    const bool readOk = node::Read(bytes, size, read, reason);
    return StoredEntriesMatch(readOk, read, m_entries, Stored, "city", GetName(), reason);
}

// ---- CityIndexItemCollector ----------------------------------------------------------------

void CityIndexItemCollector::Add(const CityIndexItem& item)
{
    bool fresh = false;
    // Only a new key can change the first-word map; a merge adds entries to an item whose name and
    // position stay the same.
    if (m_items.AddOrMerge(item, fresh) != nullptr && fresh)
        m_firstWordsValid = false;
}

void CityIndexItemCollector::CopyFiltered(CityIndexItemCollector& target, IndexItemFilter& filter) const
{
    for (uint32_t i = 0; i < m_items.GetCount(); ++i) {
        const CityIndexItem& item = m_items.GetItem(i);
        CityIndexItem copy(item.GetName());
        for (const CityIndexItem::Entry& e : item.GetEntries())
            if (filter.Accept(e))
                copy.AddEntry(e);
        // An item whose entries were all refused is left out, so the target gets no key without
        // areas.
        if (copy.GetEntryCount() > 0)
            target.Add(copy);
    }
}

// Appends without clearing; the same position in both vectors belongs to the same entry.
void CityIndexItemCollector::AppendEntries(const CityIndexItem& item, std::vector<dbReference<DbAdministrative>>& areas,
                                           std::vector<uint32_t>& clusterIds)
{
    for (const CityIndexItem::Entry& e : item.GetEntries()) {
        areas.push_back(e.m_area);
        clusterIds.push_back(e.m_clusterId);
    }
}

// Finds the longest key that starts the name by cutting one byte at a time from its end. With the
// keys "BAD" and "BAD HOMBURG", the name "BAD HOMBURG V" finds the second. Word ends are not
// regarded, so "BADEN" finds "BAD". An empty name finds nothing.
bool CityIndexItemCollector::FindPrefix(std::string_view name, std::vector<dbReference<DbAdministrative>>& areas,
                                        std::vector<uint32_t>& clusterIds) const
{
    for (size_t n = name.size(); n > 0; --n) {
        if (const CityIndexItem* item = m_items.Find(name.substr(0, n))) {
            AppendEntries(*item, areas, clusterIds);
            return true;
        }
    }
    return false;
}

bool CityIndexItemCollector::FindFirstWordPrefix(std::string_view name,
                                                 std::vector<dbReference<DbAdministrative>>& areas,
                                                 std::vector<uint32_t>& clusterIds) const
{
    // The map is built at the first lookup after a new key, so this const method may rewrite it.
    if (!m_firstWordsValid) {
        m_byFirstWord.clear();
        for (uint32_t i = 0; i < m_items.GetCount(); ++i) {
            const std::string_view key(m_items.GetItem(i).GetName());
            const std::string_view word = key.substr(0, key.find(' '));
            const auto [it, fresh] = m_byFirstWord.emplace(word, i);
            // Of several keys with the same first word the smallest in byte order wins, whatever
            // the order of adding: "NEU" leads to "NEU ISENBURG", not "NEU ULM".
            if (!fresh && key < std::string_view(m_items.GetItem(it->second).GetName()))
                it->second = i;
        }
        m_firstWordsValid = true;
    }
    for (size_t n = name.size(); n > 0; --n) {
        const auto it = m_byFirstWord.find(name.substr(0, n));
        if (it != m_byFirstWord.end()) {
            AppendEntries(m_items.GetItem(it->second), areas, clusterIds);
            return true;
        }
    }
    return false;
}

// ---- Order1IndexItemFilter -----------------------------------------------------------------

dbReference<DbAdministrative> CityIndexItemCollector::Order1Lookup::Order1Of(dbReference<DbAdministrative> area)
{
    static const dbFieldSet<DbAdministrative> kLinks{"m_parent", "m_country"};
    // An area directly below the country is its own order-1 area, but no state holds it.
    const auto below = [&](oid_t order1) {
        return order1 == area.getOid() ? dbReference<DbAdministrative>() : dbReference<DbAdministrative>(order1);
    };
    const auto known = m_known.find(area.getOid());
    if (known != m_known.end())
        return below(known->second);
    // The path from the area up to the area whose parent is the country.
    std::vector<oid_t> path;
    dbReference<DbAdministrative> current = area;
    dbReference<DbAdministrative> found;
    // Climbs until the parent is the country or a remembered area is met. A failed load, or
    // reaching the level limit, leaves found null.
    for (int level = 0; level < kMaxLevels && !current.isNull(); ++level) {
        const auto seen = m_known.find(current.getOid());
        if (seen != m_known.end()) {
            found = dbReference<DbAdministrative>(seen->second);
            break;
        }
        DbAdministrative a;
        if (!load(current, a, kLinks) || a.IsCountry())
            break;
        path.push_back(current.getOid());
        DbAdministrative parent;
        if (!load(a.m_parent, parent, kLinks))
            break;
        if (parent.IsCountry()) {
            found = current;
            break;
        }
        current = a.m_parent;
    }
    // Every area passed gets the same result, also a null one, so a failed climb is not repeated.
    // For district, municipality, state, country, all three areas below the country are stored
    // with the state.
    for (oid_t o : path)
        m_known[o] = found.getOid();
    return below(found.getOid());
}

bool CityIndexItemCollector::Order1IndexItemFilter::Accept(const CityIndexItem::Entry& entry)
{
    const dbReference<DbAdministrative> order1 = m_lookup->Order1Of(entry.m_area);
    // The null test refuses areas without an order-1 area even if m_order1 is null. The order-1
    // area itself is refused too, since its lookup gives null.
    return !order1.isNull() && order1 == m_order1;
}

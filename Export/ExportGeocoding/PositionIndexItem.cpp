/*
 * Turns the positions gathered for an extended postal code into a position node of the name index,
 * and gathers such items by key. The collector keeps one item per key; a later item of that key
 * adds its entries behind those already there. CheckEntries tests that the values fit their stored
 * width, which has to hold before CreateDataNode writes them. CreateDataNode then reads its own
 * bytes back and compares them with the entries.
 */
#include "Export/ExportGeocoding/PositionIndexItem.h"

#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "VyCommon/XLogger.h"

namespace zipnode = OnBZipNameIndexPositionNode;

namespace {

zipnode::Entry StoredPosition(const PositionIndexItem::Entry& e)
{
    return zipnode::Entry{e.m_x, e.m_y, e.m_clusterId, e.m_extra};
}

} // namespace

// Entries are appended as they come, duplicates included. The line is logged again at each merge
// that leaves more than 100 entries: 100 stay silent, 101 do not.
void PositionIndexItem::Merge(const PositionIndexItem& other)
{
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    if (m_entries.size() > kMergeWarning)
        XLogger::Instance()->Log(XLOG_PROGRESS, "Ext Zip index with more than 100 entries... %s", GetName());
}

bool PositionIndexItem::CheckEntries(std::string& reason) const
{
    if (m_entries.empty()) {
        reason = "no entries";
        return false;
    }
    for (const Entry& e : m_entries) {
        if (e.m_clusterId > zipnode::kMaxValue || e.m_extra > zipnode::kMaxValue) {
            reason = "position (" + std::to_string(e.m_x) + ", " + std::to_string(e.m_y) + "): cluster id " +
                     std::to_string(e.m_clusterId) + " or extra value " + std::to_string(e.m_extra) +
                     " is beyond 16 bits";
            return false;
        }
    }
    return true;
}

void PositionIndexItem::CreateDataNode(std::vector<uint8_t>& out) const
{
    ONB_ASSERT(!m_entries.empty());
    out.assign(zipnode::kEntrySize * m_entries.size(), 0);
    bool ok = true;
    // The two flags tell WriteEntry whether the entry is the first and whether another follows:
    // three entries get true/true, false/true and false/false. The call stands before "&& ok" so
    // that later entries are still written after one has failed.
    for (size_t i = 0; i < m_entries.size(); ++i)
        ok = zipnode::WriteEntry(StoredPosition(m_entries[i]), i == 0, i + 1 < m_entries.size(),
                                 &out[zipnode::kEntrySize * i]) &&
             ok;
    ONB_ASSERT(ok);
    ONB_ASSERT(m_entries.empty() || VerifyDataNode(out.data(), uint32_t(out.size())));
}

bool PositionIndexItem::VerifyDataNode(const uint8_t* bytes, uint32_t size, std::string* reason) const
{
    std::vector<zipnode::Entry> read;
    const bool readOk = zipnode::Read(bytes, size, read, reason);
    return StoredEntriesMatch(readOk, read, m_entries, StoredPosition, "position", GetName(), reason);
}

uint32_t PositionIndexItemCollector::Add(const PositionIndexItem& item)
{
    bool fresh = false;
    const PositionIndexItem* holder = m_items.AddOrMerge(item, fresh);
    return holder == nullptr ? 0 : fresh ? 1 : holder->GetEntryCount();
}

uint32_t PositionIndexItemCollector::Add(const char* key, const PositionIndexItem::Entry& entry)
{
    // Goes through Merge instead of adding the entry directly, so that the warning about large
    // items is logged on this path too.
    if (PositionIndexItem* known = m_items.Find(key)) {
        PositionIndexItem one(key);
        one.AddEntry(entry);
        known->Merge(one);
        return known->GetEntryCount();
    }
    m_items.Append(key).AddEntry(entry);
    return 1;
}

#include "Import/POIFI/POIStaging.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/ExportPOI/POIClusterLoader.h"
#include "VyCommon/HugePages.h"
#include "VyCommon/WorkerPool.h"

namespace {
// The folder of the database file: the scratch file lives beside the data it stands for.
std::string FolderOf(const ProDatabase& db)
{
    const std::string& name = db.fileName();
    if (name.empty() || name == ":memory:")
        return std::string();
    std::filesystem::path folder = std::filesystem::path(name).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Groups that get room for the whole file (see MakeRoom).
constexpr size_t kGroupsWithRoom = 8;

// Room for 'count' entries in a group, backed by large pages where the system offers them on
// request: a fault per 2 MiB instead of one per 4 KiB page while the entries are written. Only
// a wish: where the system grants no such room (strict accounting of memory), the group grows
// as it goes.
void MakeRoom(std::vector<POIClusterEntry>& entries, uint64_t count)
{
    constexpr uint64_t kWorthIt = 1u << 16; // entries; below this the faults do not matter
    if (count < kWorthIt || count > entries.max_size())
        return;
    try {
        entries.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        return;
    }
    AdviseHugePages(entries.data(), entries.capacity() * sizeof(entries[0]));
}
} // namespace

POIStaging::POIStaging(ProDatabase& db) : m_db(db), m_firstId(NextPOIRowId(db)), m_file(FolderOf(db)) {}

POIStaging::~POIStaging()
{
    Uninstall();
}

void POIStaging::Install()
{
    DbPOIStore::Install(this);
    m_installed = true;
}

void POIStaging::Uninstall()
{
    if (m_installed && DbPOIStore::Installed() == this)
        DbPOIStore::Install(nullptr);
    m_installed = false;
}

void POIStaging::Prepare(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared& out) const
{
    out.made = false;
    // A record that refers to an extension not at hand would need the database for its size.
    if (!poi.m_hotelExtension.isNull() || (!poi.m_genericExtension.isNull() && extension == nullptr))
        return;
    DbPOIScratchFile::Pack(poi, out);
    if (!out.made)
        return;
    out.withExtension = extension != nullptr;
    out.recordSize = POIRecordSizeBound(poi, out.extensionSize, extension);
}

oid_t POIStaging::Keep(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared* prepared)
{
    const uint64_t id = uint64_t(m_firstId) + Count();
    if (m_written || id >= 0x80000000ULL)
        return 0;
    uint32_t recordSize = 0, extensionSize = 0;
    // What was prepared holds for this POI as it is now only when it has the extension it was
    // prepared with.
    if (prepared && prepared->made && prepared->withExtension == (extension != nullptr) &&
        poi.m_hotelExtension.isNull()) {
        DbPOIScratchFile::Patch(poi, *prepared);
        if (!m_file.AppendPacked(prepared->bytes))
            return 0;
        recordSize = prepared->recordSize;
        extensionSize = prepared->extensionSize;
    } else {
        if (!m_file.Append(poi))
            return 0;
        // The extension at hand is the row the POI refers to: no lookup of it.
        recordSize = POIRecordSizeBound(poi, extensionSize, extension);
    }
    POIClusterEntry entry;
    entry.x = poi.m_position.m_x;
    entry.y = poi.m_position.m_y;
    entry.ref = oid_t(id);
    entry.type = poi.m_type;
    entry.recordSize = recordSize;
    entry.extensionSize = extensionSize;
    entry.index = Count() - 1;
    // POIs of one file mostly share zone and country: the group of the previous POI first.
    if (m_lastGroup >= m_groups.size() || m_groups[m_lastGroup].zone != poi.m_exportZone ||
        m_groups[m_lastGroup].country != poi.m_countryCode) {
        auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const Group& g) {
            return g.zone == poi.m_exportZone && g.country == poi.m_countryCode;
        });
        if (it == m_groups.end()) {
            Group g;
            g.zone = poi.m_exportZone;
            g.country = poi.m_countryCode;
            g.bounds = POIClusterBounds{entry.x, entry.y, entry.x, entry.y};
            // The first few groups only: a file names few countries, and the room of each is
            // reserved for the whole file.
            if (m_expected >= Count() && m_groups.size() < kGroupsWithRoom)
                MakeRoom(g.entries, m_expected - Count() + 1);
            m_groups.push_back(std::move(g));
            it = m_groups.end() - 1;
        }
        m_lastGroup = size_t(it - m_groups.begin());
    }
    Group& g = m_groups[m_lastGroup];
    g.bounds.minX = std::min(g.bounds.minX, entry.x);
    g.bounds.maxX = std::max(g.bounds.maxX, entry.x);
    g.bounds.minY = std::min(g.bounds.minY, entry.y);
    g.bounds.maxY = std::max(g.bounds.maxY, entry.y);
    g.entries.push_back(entry);
    return oid_t(id);
}

bool POIStaging::Load(oid_t id, DbPOI& poi)
{
    return Holds(id) && m_file.Load(id - m_firstId, poi);
}

void POIStaging::WriteRows(const std::vector<uint32_t>& clusterOf)
{
    if (m_written)
        return;
    m_written = true;
    Uninstall();
    std::vector<Group>().swap(m_groups);
    // Large stagings are built in parts side by side, each part worth a thread's start. As many
    // parts as the rows allow, whatever the pool's size: while this thread copies one part into
    // the table the workers build the next ones, so with few workers the copy does not first
    // wait for half of the rows to be built.
    WorkerPool& pool = m_pool ? *m_pool : WorkerPool::Shared();
    const uint32_t parts = pool.Threads() > 0 ? std::min(DbPOIScratchFile::kMaxParts, Count() / m_rowsPerPart) : 0;
    if (parts >= 2)
        m_file.InsertAllInParts(m_db, m_firstId, clusterOf, pool, parts);
    else
        m_file.InsertAll(m_db, m_firstId, clusterOf);
}

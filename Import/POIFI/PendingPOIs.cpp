/*
 * Gathers new POIs in a fixed group of reused slots and passes them on together, to the installed
 * store or else to the table. Ids can be given out before the rows exist; Flush then holds the
 * rows to them.
 */
#include "Import/POIFI/PendingPOIs.h"

#include <string>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOIStore.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

PendingPOIs::PendingPOIs() : m_pois(kGroup) {}

DbPOI& PendingPOIs::Next()
{
    if (m_used == kGroup)
        Flush();
    // Clears what an earlier group left in the slot. The slot is not counted here, so until m_used
    // advances another call returns the same one, emptied again.
    m_pois[m_used] = DbPOI();
    return m_pois[m_used];
}

oid_t PendingPOIs::NextId()
{
    if (m_firstId == 0)
        m_firstId = NextNewPOIId(); // nothing of this group is written yet
    // With m_firstId 500 and three POIs pending this gives 503. A flush moves the 3 from m_used
    // into m_firstId, so the answer stays 503.
    return m_firstId + oid_t(m_used);
}

void PendingPOIs::Flush()
{
    if (m_used == 0)
        return;
    ProDatabase* db = DbPOI::GetDatabase();
    if (DbPOIStore::Installed() != nullptr) {
        // Kept aside by the import's staging, to be written once with their clusters.
        for (size_t i = 0; i < m_used; ++i) {
            const dbReference<DbPOI> ref = StoreNewPOI(m_pois[i]);
            if (ref.isNull())
                throw dbException(dbException::SqlError,
                                  "the POI \"" + m_pois[i].m_officialName + "\" cannot be kept for its cluster");
            if (m_firstId != 0 && ref.getOid() != m_firstId + oid_t(i))
                throw dbException(dbException::SqlError, "the POI \"" + m_pois[i].m_officialName +
                                                             "\" is kept under another id than it was given");
        }
    } else if (db != nullptr) {
        std::vector<const void*> rows(m_used);
        for (size_t i = 0; i < m_used; ++i)
            rows[i] = &m_pois[i];
        if (m_firstId != 0) {
            // The rows take the ids they were given (an id taken fails the insert).
            std::vector<oid_t> ids(m_used);
            for (size_t i = 0; i < m_used; ++i)
                ids[i] = m_firstId + oid_t(i);
            db->InsertRecords(DbPOI::DbTable(), rows.data(), ids.data(), rows.size());
        } else {
            db->InsertRecords(DbPOI::DbTable(), rows.data(), rows.size());
        }
    }
    // Zero means no id was asked for, and must stay zero so that the next NextId fetches a fresh
    // start.
    if (m_firstId != 0)
        m_firstId += oid_t(m_used);
    m_used = 0;
}

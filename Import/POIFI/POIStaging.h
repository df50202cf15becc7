// The POIs of the import files on their way to the DbPOI table.
//
// While installed (DbPOIStore), a staging takes every new POI in place of the table: the record
// goes to a scratch file and the clusterer's compact entry (position, record size, id) into the
// group of its export zone and country. The POI gets the object id the table would have given
// it (the ids continue those of the table as it was when the staging was made, in the order the
// POIs come). The clusterer takes the groups from the staging instead of reading the table, and
// the rows are written once, after the clustering, in object id order with their cluster
// reference, through one prepared statement in the open transaction.
//
// No other POI may be inserted into DbPOI from the making of the staging to the writing of its
// rows (the writing checks that every row gets its id).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOIStore.h"
#include "Import/POIFI/POIClusterer.h"

class ProDatabase;
class WorkerPool;

class POIStaging : public DbPOIStore {
public:
    // The POIs of one export zone and one country, in object id order.
    struct Group {
        int32_t zone = 0;
        uint8_t country = 0;
        std::vector<POIClusterEntry> entries; // index: the POI's position in the staging
        POIClusterBounds bounds;
    };

    // For the DbPOI table of 'db' (open, writable) as it is now. Throws dbException when the
    // table cannot be read or no scratch file can be made.
    explicit POIStaging(ProDatabase& db);
    ~POIStaging() override;
    POIStaging(const POIStaging&) = delete;
    POIStaging& operator=(const POIStaging&) = delete;

    // New POIs go here until Uninstall (or the destruction).
    void Install();
    void Uninstall();

    // With a prepared record (the record packed and its size bound worked out on the reading
    // threads of a file), Keep only patches the country and the extension reference into it and
    // appends it.
    oid_t Keep(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared* prepared) override;
    void Prepare(const DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared& out) const override;
    oid_t NextId() const override { return m_firstId + Count(); }
    // About this many POIs come next (the lines of the file about to be read): a group made
    // from now on takes room for all of them at once, so that its entries are never moved while
    // it grows (untouched room costs no memory).
    void Expect(uint32_t pois) { m_expected = uint64_t(Count()) + pois; }

    oid_t FirstId() const { return m_firstId; }
    uint32_t Count() const { return m_file.Count(); }
    bool Holds(oid_t id) const { return id >= m_firstId && id - m_firstId < Count(); }
    // Groups in the order of their first POI.
    std::vector<Group>& Groups() { return m_groups; }
    // A kept POI by its object id; false when the staging does not hold it.
    bool Load(oid_t id, DbPOI& poi);

    // Writes every kept POI into DbPOI, in object id order; the k-th gets the cluster
    // clusterOf[k] (0 or past the end: none). Once; later calls write nothing. Throws
    // dbException when a row cannot be written or a kept POI cannot be read back.
    void WriteRows(const std::vector<uint32_t>& clusterOf);
    bool Written() const { return m_written; }
    // Rows are written in parts side by side from this many POIs per part on (see
    // DbPOIScratchFile::InsertAllInParts), on the shared pool unless another is set.
    static constexpr uint32_t kRowsPerPart = 32768;
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    void SetRowsPerPart(uint32_t rows) { m_rowsPerPart = rows > 0 ? rows : kRowsPerPart; }
    // After the commit that follows WriteRows: lets go of the parts the rows were built in.
    void ReleaseParts() { m_file.ReleaseParts(); }

private:
    ProDatabase& m_db;
    oid_t m_firstId = 1;
    DbPOIScratchFile m_file;
    std::vector<Group> m_groups;
    size_t m_lastGroup = 0;
    uint64_t m_expected = 0;
    bool m_installed = false;
    bool m_written = false;
    WorkerPool* m_pool = nullptr;
    uint32_t m_rowsPerPart = kRowsPerPart;
};

// The POI rows of the exported clusters, read by sequential scans of the POI table instead of one
// lookup per POI, and kept in a compact form until their cluster is converted.
//
// Use: AddCluster for every exported cluster in file order (its POI list fixes the slots of its
// POIs: cluster i owns slots FirstSlot(i) .. FirstSlot(i + 1) - 1, in list order); Prepare; then
// Ranges cuts the listed object ids into ranges of about equal counts, and one thread per range
// runs Scan over it, each through its own connection: one prepared SELECT of the columns the
// on-board cluster needs, walked row by row in object id order. Row then gives the record of a
// slot.
//
// Invariants:
//  1. A scan keeps only rows listed by an added cluster; each row fills the one slot its object
//     id was first listed in. A slot no scan filled (its POI is listed twice, is missing, or a
//     scan failed) answers false from Row: the caller looks it up by id.
//  2. Scans of different ranges may run at the same time (each writes its own rows and slots);
//     Row is called only after every scan has ended.
//  3. Row gives back what DbPOI's fields hold that the on-board cluster uses (type, flags,
//     texts, position, source id and the references); the cluster, country and export zone
//     of the record are left at their defaults.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPOI;
struct sqlite3;

class POIRowScan {
public:
    POIRowScan();
    ~POIRowScan();

    // Object ids above this many times the listed POIs (plus a margin) make the id index too
    // sparse to keep: Usable() is then false and the rows are to be looked up one by one.
    static constexpr uint32_t kSparseFactor = 8;

    // The next exported cluster (file order): its database reference and POI list.
    void AddCluster(uint32_t clusterRef, const dbArray<dbReference<DbPOI>>& pois);
    // Builds the object id index; call once after the last AddCluster. False when not usable.
    bool Prepare();
    bool Usable() const { return m_usable; }

    uint32_t ClusterCount() const { return uint32_t(m_firstSlot.size()) - 1; }
    uint32_t FirstSlot(uint32_t cluster) const { return m_firstSlot[cluster]; }
    uint32_t SlotCount() const { return uint32_t(m_slotRef.size()); }
    uint32_t SlotRef(uint32_t slot) const { return m_slotRef[slot]; }

    // Inclusive ranges of object ids, at most 'parts', each with about the same number of listed
    // POIs; together they hold every listed id. Readies one row store per range.
    std::vector<std::pair<uint32_t, uint32_t>> Ranges(unsigned parts);
    // Streams the POI rows of range 'part' of 'ranges' through the connection 'db' (used by the
    // calling thread alone) and keeps the listed ones. Throws dbException.
    void Scan(sqlite3* db, unsigned part, const std::vector<std::pair<uint32_t, uint32_t>>& ranges);
    // The record of a slot; false when no scan found it.
    bool Row(uint32_t slot, DbPOI& out) const;
    // Rows kept by the scans.
    uint32_t RowsFound() const;
    // Bytes the kept rows take (their chunks' capacity).
    uint64_t KeptBytes() const;

    // The compact form of a record (exposed for tests).
    static void Encode(const DbPOI& p, std::vector<uint8_t>& out);
    static void Decode(const uint8_t* data, DbPOI& out);

private:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr uint32_t kChunkBytes = 1u << 16;
    static constexpr uint32_t kMaxChunks = 65535;
    struct Where {
        uint32_t part = kNoSlot; // kNoSlot: not found
        uint32_t pos = 0;        // chunk * kChunkBytes + offset in the chunk
    };
    std::vector<uint32_t> m_firstSlot{0};
    std::vector<uint32_t> m_slotRef;        // POI object id of every slot
    std::vector<uint32_t> m_clusterRef;     // database reference of every cluster
    std::vector<uint32_t> m_slotOfId;       // first slot of every object id, kNoSlot when unlisted
    std::vector<Where> m_where;             // where the row of every slot is kept
    std::vector<std::vector<std::vector<uint8_t>>> m_rows; // rows kept by each part's scan, in chunks
    bool m_usable = false;
};

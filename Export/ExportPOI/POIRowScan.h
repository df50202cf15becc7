// The POI rows of the exported clusters, read by sequential scans of the POI table instead of one
// lookup per POI, and kept in a compact form until their cluster is converted.
//
// Use: AddCluster for every exported cluster in file order (its POI list fixes the slots of its
// POIs: cluster i owns slots FirstSlot(i) .. FirstSlot(i + 1) - 1, in list order); Prepare; then
// Ranges cuts the listed object ids into ranges of about equal counts, and one thread per range
// runs Scan over it, each through its own connection: one prepared SELECT of the columns the
// on-board cluster needs, walked row by row in object id order. Row then gives the record of a
// slot. The generic extensions the rows refer to are scanned the same way afterwards.
//
// Invariants:
//  1. A scan keeps only rows listed by an added cluster in the slots its Ranges call named (a run
//     of clusters in file order: the export may take them in groups to bound the memory); each
//     row fills the one slot its object id was first listed in. A slot no scan filled (its POI is listed twice, is missing, or a
//     scan failed) answers false from Row: the caller looks it up by id.
//  2. Scans of different ranges may run at the same time (each writes its own rows and slots);
//     Row is called only after every scan has ended.
//  3. Row gives back what DbPOI's fields hold that the on-board cluster uses (type, flags,
//     texts, position, source id and the references); the cluster, country and export zone
//     of the record passed in are left as they are.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPOI;
struct sqlite3;

// Object ids of one table listed for a scan, each with a slot, and the bytes the scans keep for
// them, in chunks per scanning part.
class POIKeptRows {
public:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    // Object ids above this many times the listed ones (plus a margin) make the id index too
    // sparse to keep.
    static constexpr uint32_t kSparseFactor = 8;

    // Slot i belongs to ids[i]; an id listed twice keeps its first slot. False (and nothing
    // indexed) when the ids are too sparse.
    bool Index(const std::vector<uint32_t>& ids);
    // Inclusive ranges of the ids listed in slots firstSlot .. endSlot - 1, at most 'parts', of
    // about equal slot counts; drops what was kept before and readies one store per range.
    std::vector<std::pair<uint32_t, uint32_t>> Ranges(unsigned parts, uint32_t firstSlot = 0,
                                                      uint32_t endSlot = kNoSlot);
    uint32_t SlotOf(int64_t id) const
    {
        return id < 0 || uint64_t(id) >= m_slotOfId.size() ? kNoSlot : m_slotOfId[size_t(id)];
    }
    // Keeps bytes for a slot in the store of 'part' (one thread per part). Throws dbException
    // when the store cannot index more.
    void Keep(unsigned part, uint32_t slot, const std::vector<uint8_t>& bytes, const char* table);
    // The bytes kept for a slot; null when none.
    const uint8_t* At(uint32_t slot) const;
    uint32_t Found() const;
    uint64_t Bytes() const;

private:
    static constexpr uint32_t kChunkBytes = 1u << 16;
    static constexpr uint32_t kMaxChunks = 65535;
    struct Where {
        uint32_t part = kNoSlot; // kNoSlot: nothing kept
        uint32_t pos = 0;        // chunk * kChunkBytes + offset in the chunk
    };
    uint64_t m_slots = 0;
    std::vector<uint32_t> m_slotOfId;
    std::vector<Where> m_where;
    std::vector<std::vector<std::vector<uint8_t>>> m_parts;
};

class POIRowScan {
public:
    POIRowScan();
    ~POIRowScan();

    // The next exported cluster (file order): its database reference and POI list.
    void AddCluster(uint32_t clusterRef, const dbArray<dbReference<DbPOI>>& pois);
    // Builds the object id index; call once after the last AddCluster. False when the ids are
    // too sparse (the rows are then to be looked up one by one).
    bool Prepare();

    uint32_t ClusterCount() const { return uint32_t(m_firstSlot.size()) - 1; }
    uint32_t FirstSlot(uint32_t cluster) const { return m_firstSlot[cluster]; }
    uint32_t SlotCount() const { return uint32_t(m_slotRef.size()); }
    uint32_t SlotRef(uint32_t slot) const { return m_slotRef[slot]; }

    // Inclusive ranges of object ids, at most 'parts', each with about the same number of POIs
    // listed in slots firstSlot .. endSlot - 1 (all by default); together they hold every such
    // id. Only rows of these slots are kept by the scans that follow; what earlier scans kept
    // (rows and extensions) goes. Readies one row store per range.
    std::vector<std::pair<uint32_t, uint32_t>> Ranges(unsigned parts, uint32_t firstSlot = 0,
                                                      uint32_t endSlot = 0xFFFFFFFFu);
    // Streams the POI rows of range 'part' of 'ranges' through the connection 'db' (used by the
    // calling thread alone) and keeps the listed ones. Throws dbException.
    void Scan(sqlite3* db, unsigned part, const std::vector<std::pair<uint32_t, uint32_t>>& ranges);
    // The record of a slot; false when no scan found it.
    bool Row(uint32_t slot, DbPOI& out) const;
    // Asks the processor to fetch the record of a slot ahead of its Row: the rows of one cluster
    // lie all over the kept bytes, and reading them one after the other waits on memory.
    void Prefetch(uint32_t slot) const
    {
        if (slot < m_slotRef.size())
            if (const uint8_t* bytes = m_rows.At(slot)) {
                __builtin_prefetch(bytes);
                __builtin_prefetch(bytes + 64);
            }
    }
    // Rows kept by the scans and the bytes they take (their chunks' capacity).
    uint32_t RowsFound() const { return m_rows.Found(); }
    uint64_t KeptBytes() const { return m_rows.Bytes() + m_generic.Bytes(); }

    // The generic extensions the kept rows refer to, the same way, after every row scan has
    // ended: PrepareExtensions (false when there are none, or their ids are too sparse), then
    // one ScanExtensions per range of ExtensionRanges; Extension gives the data of an id.
    bool PrepareExtensions();
    std::vector<std::pair<uint32_t, uint32_t>> ExtensionRanges(unsigned parts) { return m_generic.Ranges(parts); }
    void ScanExtensions(sqlite3* db, unsigned part, const std::vector<std::pair<uint32_t, uint32_t>>& ranges);
    // False when no scan found the extension (then look it up).
    bool Extension(uint32_t id, std::vector<uint8_t>& data) const;
    uint32_t ExtensionsFound() const { return m_generic.Found(); }

    // True when the scans keep the row of this object id (listed in a slot of the present group).
    bool Keeps(int64_t id) const
    {
        const uint32_t slot = m_rows.SlotOf(id);
        return slot != POIKeptRows::kNoSlot && slot >= m_firstKept && slot < m_endKept;
    }

    // The compact form of a record (exposed for tests).
    static void Encode(const DbPOI& p, std::vector<uint8_t>& out);
    static void Decode(const uint8_t* data, DbPOI& out);

private:
    std::vector<uint32_t> m_firstSlot{0};
    std::vector<uint32_t> m_slotRef;    // POI object id of every slot
    std::vector<uint32_t> m_clusterRef; // database reference of every cluster
    POIKeptRows m_rows;
    std::vector<std::vector<uint32_t>> m_genericIds; // generic extensions seen by each row scan
    std::vector<uint32_t> m_genericSlotIds;
    POIKeptRows m_generic;
    uint32_t m_firstKept = 0, m_endKept = 0; // the slots the scans keep rows of
};

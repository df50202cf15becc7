// The POIs a flavour's GDF POI import has made but not yet written (POIHandlerFDTA,
// POIHandlerFDNT). They go out in groups, in the order they were kept: while a DbPOIStore is
// installed (the import's staging, which writes every row once, with its cluster) into that
// store, one by one; else straight into the DbPOI table, a group through one statement of many
// rows. Either way the POIs get the object ids single inserts would give, one after the other.
//
// NextId tells the id a POI will get before it is written (a virtual POI names its real POI,
// which is kept after it): once asked, the ids of the POIs still to be written are fixed (the
// table rows are inserted under them, and a store that would give another id fails the write),
// so no other POI may be stored meanwhile.
#pragma once

#include <cstddef>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"

class PendingPOIs {
public:
    static constexpr size_t kGroup = 1024;

    PendingPOIs();
    PendingPOIs(const PendingPOIs&) = delete;
    PendingPOIs& operator=(const PendingPOIs&) = delete;

    // The record of the next POI, reset to a fresh one (a full group is written first).
    DbPOI& Next();
    // Keeps the POI of the last Next(); one not kept is overwritten by the next.
    void Keep() { ++m_used; }
    // The object id the POI of the next Next() gets when it is kept. Throws dbException when the
    // ids cannot be read.
    oid_t NextId();
    // Writes the kept POIs. Throws dbException when one is refused or a row cannot be written.
    void Flush();

private:
    std::vector<DbPOI> m_pois;
    size_t m_used = 0;
    oid_t m_firstId = 0; // the id of m_pois[0] once NextId was asked; 0: not fixed
};

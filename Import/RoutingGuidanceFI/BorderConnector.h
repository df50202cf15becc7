// BorderConnector: the border crossings between export zones, kept in the permanent-ID store
// under permanent numbers, turned into short border edges of routing layer 7.
//
// Phase 1 connects every crossing the store knows for the zones of the GDF database; phase 2
// pairs the remaining border nodes of this run (equal position and level, different zones),
// adds each pair to the store (get-or-create: runs compiling neighbouring zones apart, even at
// once, share one border point) and connects it. A node or edge of a crossing that lies in a
// zone of another run is written as an outside reference to its permanent address
// ((7 << 29) | (cluster number << 8) | index). The layer-7 clusters carry the store's numbers.
//
// The border node list is sorted, consumed and left empty; every BorderNodeInfo in it is deleted.
#pragma once

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyArray.h"

class BorderNodeInfo;
class DbRoutingCluster;
class DbRoutingNode;
class PSTBorderPoint;
class PSTControl;
struct PSTPosition;

class BorderConnector {
public:
    static constexpr uint8_t kBorderLayer = 7;

    BorderConnector() = default;
    BorderConnector(const BorderConnector&) = delete;
    BorderConnector& operator=(const BorderConnector&) = delete;
    virtual ~BorderConnector();

    void SetGdfDatabaseName(const MrString& name) { m_gdfDatabaseName = name; }
    void SetBorderNodes(VyArray<BorderNodeInfo*>* nodes) { m_borderNodes = nodes; }
    void SetPSTControl(PSTControl* store) { m_store = store; }

    // The whole connection. false when the store is missing or a call to it failed (nothing
    // the store did not return is connected), or when a layer-7 cluster keeps an empty slot.
    bool Run();
    // Phase 1 and phase 2; false when the store failed.
    bool ConnectStoredBorderPoints();
    bool AddNewBorderPoints();
    // Writes one crossing; a point without positions is skipped (false). A point whose cluster
    // numbers do not all fit the 19 bits of an element identifier is refused with an error line
    // naming the cluster (false); Run then fails.
    bool ConnectBorderPoint(const PSTBorderPoint* point);
    // The border node of the zone within 1 of a position (x and y) at its level; the last of
    // several matches (reported).
    bool FindBorderNode(const VyArray<PSTPosition>& positions, uint32_t zone, dbReference<DbRoutingNode>& node,
                        int& index);

    // The name the store records as source: the last path component at '/' or '\'.
    static std::string SourceName(const std::string& gdfDatabaseName);
    static constexpr uint32_t kMaxClusterNumber = 0x7FFFF; // 19 bits
    // The permanent address of a layer-7 element: (7 << 29) | (cluster number << 8) | index;
    // false (id 0) for a cluster number that does not fit its 19 bits.
    static bool TargetId(uint32_t clusterNumber, uint8_t index, uint32_t& id)
    {
        const bool fits = clusterNumber <= kMaxClusterNumber;
        id = fits ? (uint32_t(kBorderLayer) << 29) | (clusterNumber << 8) | index : 0;
        return fits;
    }

private:
    dbReference<DbRoutingCluster> BorderCluster(uint32_t number, uint32_t zone);
    void RemoveBorderNode(int index);
    void SortBorderNodes();

    dbCursor<DbGDFConfig> m_configCursor;
    MrString m_gdfDatabaseName;
    VyArray<BorderNodeInfo*>* m_borderNodes = nullptr;
    PSTControl* m_store = nullptr;
    // The pair phase 2 connects: an entry RemoveBorderNode deletes is set to null here, so that
    // what is left is removed afterwards by a live pointer.
    BorderNodeInfo* m_pair[2] = {nullptr, nullptr};
    bool m_refused = false; // a border point with a cluster number beyond 19 bits
};

// What the map file writer needs of a block exporter that has its own index trees.
//
// Calls, in this order, each at most once: the Set... references, CreateIndexPass1 (build the
// trees, write or reserve their nodes at the file's current position, fill the exporter's
// section-table entries, return the rectangle its clusters cover, all 0 when none), WriteBlock
// (write the clusters at the current position), CreateIndexPass2 (rewrite the index nodes with
// the final positions; writes only inside the index block). A false result fails the export.
//
// The routing and guidance exporter takes more from the frame than the other blocks: the switches
// of its block writer beyond the compression switch (SetBlockSwitches, before WriteBlock), the
// three values its block writer returns for the file header (GetHeaderValues, after WriteBlock)
// and the road-name section of every routing cluster (SetRoutingClusterSections, before
// CreateIndexPass2; null when the road-name block is off). After WriteBlock it may also hand
// the road-name block what it found of every routing cluster's edges (GetRoadNameEdgeChecks),
// so that block need not read the edges again. Before WriteBlock it may take work of a later
// block to do with every routing cluster right after converting it, on the thread that converted
// it (SetConvertedClusterHook), so that block's clusters are built beside the routing block's.
// The defaults ignore them.
#ifndef QVF_QVFBLOCKEXPORTER_H
#define QVF_QVFBLOCKEXPORTER_H

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbRoutingCluster;
class DbRoutingEdge;
class File;
class MercatorRectangle;
class QVFSection;

// Switches of a block writer besides its compression switch.
struct QVFBlockSwitches {
    bool compressGuidance = true;      // guidance records of the routing block
    uint32_t firstCompressedLayer = 0; // routing records of lower layers are stored raw
};

// Values a block writer returns for the file header.
struct QVFHeaderValues {
    uint32_t largestRoutingCluster = 0; // 0x020
    uint32_t layer0Clusters = 0;        // 0x028
    uint32_t layer7Clusters = 0;        // 0x150
    uint32_t zoomTableOffset = 0;       // 0x018, map block
    uint32_t zoomTableLength = 0;       // 0x01C, map block
};

// The first routing edge of a routing cluster that the road-name block must read: one that is
// missing, or has a road name or house numbers; edge -1 when there is none (the cluster's
// road-name cluster is then made from its edge count alone).
struct RoadNameEdgeCheck {
    int32_t edge = -1;
    bool missing = false;
};
// By database reference of the routing cluster.
using RoadNameEdgeChecks = std::unordered_map<uint32_t, RoadNameEdgeCheck>;

// The records of a converted routing cluster's edges as the routing block read them: an edge's
// record (every field a load gives), null when it is missing. Offered to the hook on the thread
// that converted the cluster, valid during the call only.
class ConvertedEdges {
public:
    virtual const DbRoutingEdge* Edge(const dbReference<DbRoutingEdge>& ref) = 0;

protected:
    ~ConvertedEdges() = default;
};

// Work done with a converted routing cluster: its database reference, its record, the check of
// its edges and their records (null: none offered; the hook reads what it needs itself). Called
// on worker threads at once, each time with another cluster; reads of the cluster database go
// through the calling thread's connection.
using ConvertedClusterHook = std::function<void(uint32_t cluster, const DbRoutingCluster& record,
                                                const RoadNameEdgeCheck& check, ConvertedEdges* edges)>;

class QVFBlockExporter {
public:
    virtual ~QVFBlockExporter() = default;
    virtual void SetExportZones(const std::vector<uint32_t>& zones) = 0;
    virtual void SetOutputFile(File* file) = 0;
    // The 236-byte section table image of the file.
    virtual void SetSectionTable(uint8_t* table) = 0;
    virtual bool CreateIndexPass1(MercatorRectangle& covered) = 0;
    virtual bool WriteBlock(bool compress) = 0;
    virtual bool CreateIndexPass2() = 0;

    virtual void SetBlockSwitches(const QVFBlockSwitches& switches) { (void)switches; }
    virtual QVFHeaderValues GetHeaderValues() const { return {}; }
    // Sections per OnBClusterID, owned by the caller; they live until CreateIndexPass2 returns.
    virtual void SetRoutingClusterSections(const std::map<uint32_t, QVFSection>* sections) { (void)sections; }
    // The edge checks of the clusters WriteBlock wrote; null when the exporter has none. They
    // live as long as the exporter.
    virtual const RoadNameEdgeChecks* GetRoadNameEdgeChecks() const { return nullptr; }
    // Called by WriteBlock with every routing cluster it converted (an empty hook: none). The
    // hook must stay valid until WriteBlock returns.
    virtual void SetConvertedClusterHook(ConvertedClusterHook hook) { (void)hook; }
};

#endif

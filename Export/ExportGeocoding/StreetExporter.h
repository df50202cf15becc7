// Street export, the street analysis: a DbStreet (one street name within a smallest unit, with
// the routing edges that carry it) is stored on the device as a few entry edges, from which the
// device finds the rest of the street by walking through neighbouring routing edges of the same
// name. The analysis splits the edges of one DbStreet into connected pieces and chooses the entry
// edges of each piece; each piece becomes one on-board street (StreetData).
//
// The geocoding import runs the same analysis while it builds its smallest units, to learn how
// many on-board streets a DbStreet becomes (a smallest unit holds at most 255 of them).
//
//     StreetExporter::StreetAnalyser analyser(street, streetRef);
//     analyser.Run();
//     const int onBoardStreets = analyser.GetResult().GetSize();
//
// Walk rules:
//  - the neighbours of an edge at one end are the meeting edges of that end's node, from the last
//    to the first, without the edge itself; only those whose road name lists the street's name
//    among its official or alternate names count (an edge without road name outside the border
//    layer 7 is logged and left out);
//  - an edge whose same-name neighbour at an end belongs to no edge of this DbStreet borders the
//    same name in another smallest unit there (end flags bit 0 at node A, bit 1 at node B); an end
//    without same-name neighbours is a dead end;
//  - a piece with borders has every border edge as entry edge (direction flag = the border at
//    node A), an edge bordering at both ends twice (flags 1 and 0); a piece without borders has
//    its first dead end (flag 1 at node A), a closed ring its start edge (flag 1).
// Start edges, dead ends and borders are taken in the hash order of VyMap (unsigned keys hashed
// as key >> 4 over 17 buckets), so the entry edges are the same from run to run.
//
// Failures (assertion handler, the work goes on): no dead end to build a piece from, a both-ends
// border that is not alone, an end-flag value above 3, a neighbour not attached at the node, a
// street without any on-board street, an edge reached twice or outside the street by the checker.
//
// Street export: the street set of a smallest unit (layout in OnBRecordUtilities.h) and the
// street-name index items of its streets.
//
//     NameIndexItems<StreetIndexItem> items;
//     NameIndexItems<LocalStreetIndexItem> local;
//     StreetExporter exporter(items, local, countryId, unitIndex, unitRef);
//     std::vector<uint8_t> set;
//     std::string reason;
//     if (!exporter.WriteStreetSet(unit, set, reason) || !exporter.VerifyStreetSet(unit, set, reason)) ...
//
// Street i of the set (its index in the name indexes) is simple record i for i < S, else complex
// head i - S; streets keep the analysis order (the last DbStreet first), simple ones first. A
// street is simple with one entry edge in one of the first 16 clusters, named by the road name's
// first official name. Nothing is stored cut: more than 255 streets, more than 255 clusters, a
// cluster index or name index beyond its bits, a multi-edge offset past 32,767 or an index entry
// beyond its bits fails the set, the reason naming the unit's street, edge and field. A
// multi-edge offset above 127 is logged ("WARNING: multiEdgesOffset ...") and stored. A search
// key longer than a name-index key may be (VariableKeyLengthTree::kMaxNameLength) gets no index
// item: the street keeps its place in the set and its other keys, and the key is listed in
// GetLeftOutKeys for the caller to report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "Export/ExportGeocoding/StreetIndexItem.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "VyCommon/VyContainer/VyMap.h"

class WorkerPool;

class StreetExporter {
public:
    class StreetData;
    class NetworkCache;

    // The items are filled by every call; value1 and value2 go into every area index entry (the
    // unit's index in its area and its database reference). countryId selects the name rules.
    // The analyses read the network through the given cache (kept by the caller for the
    // exporters of many units), or through one of the exporter's own.
    StreetExporter(NameIndexItems<StreetIndexItem>& items, NameIndexItems<LocalStreetIndexItem>& localItems,
                   uint32_t countryId, uint32_t value1, uint32_t value2, NetworkCache* network = nullptr);
    StreetExporter(const StreetExporter&) = delete;
    StreetExporter& operator=(const StreetExporter&) = delete;
    virtual ~StreetExporter();

    // The street set of the unit's streets, each field read back; also fills the index items.
    bool WriteStreetSet(const DbSmallestUnit& unit, std::vector<uint8_t>& set, std::string& reason);
    // Analyses the streets again (the records they read cached by the exporter) and reads every
    // street back from the set through OnBStreetSet.
    bool VerifyStreetSet(const DbSmallestUnit& unit, const std::vector<uint8_t>& set, std::string& reason);
    // The analysis of the unit's streets through the exporter's cache: one analysis serves the
    // street set and its check (WriteStreetSet and VerifyStreetSet of the analysed streets).
    void Analyse(const DbSmallestUnit& unit, VyArray<StreetData>& analysed);
    // The index items of a street list alone, without a street set.
    bool CollectIndexItems(const VyArray<dbReference<DbStreet>>& streets, std::string& reason);
    // The same from on-board streets analysed before (in analysis order).
    bool WriteStreetSet(const VyArray<StreetData>& analysed, std::vector<uint8_t>& set, std::string& reason);
    bool VerifyStreetSet(const VyArray<StreetData>& analysed, const std::vector<uint8_t>& set, std::string& reason);

    // Statistics of the calls so far: clusters referenced, weighted record sizes (+1 simple, +10
    // complex of two edges, + edges + 100 complex with an edge list).
    uint32_t GetClusterCount() const { return m_clusterCount; }
    uint32_t GetSizeCount() const { return m_sizeCount; }
    // The search keys left out of the index items so far, each with its street's name.
    struct LeftOutKey {
        std::string street;
        size_t bytes = 0;
    };
    const std::vector<LeftOutKey>& GetLeftOutKeys() const { return m_leftOutKeys; }

    // Cluster key of a packed on-board edge id: layer bits 21-23, cluster number bits 0-18.
    static uint32_t ClusterKey(uint32_t edgeId) { return (edgeId >> 8) & 0xE7FFFF; }

    // One on-board street.
    class StreetData {
    public:
        StreetData() = default;
        StreetData(const StreetData&) = default;
        StreetData& operator=(const StreetData&) = default;
        virtual ~StreetData();

        // Entry edges as packed on-board edge ids, ((layer & 0xFF) << 21 | cluster number) << 8
        // | index in the routing cluster, and as database references, in the same order.
        VyArray<uint32_t> m_entryEdges;
        VyArray<uint32_t> m_entryEdgeRefs;
        // 1 when the piece ends, or meets the same name of another street, at the first entry
        // edge's node A.
        uint8_t m_directionFlag = 0;
        // Where the name stands in the first entry edge's road name: kind 0 official, 1 alternate,
        // 2 route number, and the index in that list.
        uint8_t m_nameKind = 0;
        uint32_t m_nameIndex = 0;
        // The street's name (the key of its street-name index item).
        std::string m_name;
        int32_t m_major_id = 0;
        int32_t m_minor_id = 0; // a negative minor id of the DbStreet is stored as 0
    };

    // What the analysis reads of the routing network: the end nodes, layer and road name of each
    // edge, the meeting edges of each node, the official, alternate and route-number name texts of
    // each road name, and where an entry edge stands in its routing cluster, each read once. One
    // cache serves the analyses of many streets while the network and its road names stay as they
    // are. A cache reads what it is asked for record by record; after ReadAll it holds the whole
    // network, read in one streamed pass per table into arrays indexed by object id, and reads
    // nothing more.
    class NetworkCache {
    public:
        struct Edge {
            uint32_t nodeA = 0, nodeB = 0;
            uint32_t roadName = 0; // 0: none
            uint8_t layer = 0;
        };
        NetworkCache() = default;
        NetworkCache(const NetworkCache&) = delete;
        NetworkCache& operator=(const NetworkCache&) = delete;

        // Reads every routing edge, routing node, routing cluster, road name and string of the
        // cluster database (each table in one pass); afterwards a record missing there counts as
        // missing, as a failed read does.
        void ReadAll();
        // ReadAll in parts, for several threads at once: PrepareParts splits the large tables
        // into the given number of id ranges each; every part may then be read on a thread of its
        // own (each through its own connection), each into storage of its own (false: the range
        // cannot be streamed); FinishParts, once every part is read, puts them together as one
        // pass over each table would have. From then on the cache only reads itself: one cache
        // serves any number of threads.
        void PrepareParts(uint32_t ranges);
        uint32_t PartCount() const { return uint32_t(m_parts.size()); }
        bool ReadPart(uint32_t part);
        // With a pool the tables are put together at once, each on a worker of it; without one,
        // table by table on the calling thread.
        void FinishParts(WorkerPool* pool = nullptr);
        Edge GetEdge(uint32_t edge);
        // Appends the meeting edges of the node, from the last to the first, leaving out one edge.
        void AppendMeetingEdges(uint32_t node, uint32_t leaveOut, std::vector<uint32_t>& out);
        // The road name lists the text among its official or alternate names.
        bool ListsName(uint32_t roadName, const std::string& text);
        // DbRoadName::FindNameIndex of the text in the road name (the same failure when it is not
        // there).
        void FindNameIndex(uint32_t roadName, const std::string& text, uint32_t& kind, uint32_t& index);
        // DbRoutingEdge::GetClusterPosition of the edge.
        void GetClusterPosition(uint32_t edge, uint8_t& layer, uint32_t& clusterNumber, uint32_t& index);

    private:
        struct Span {
            uint32_t first = 0, count = 0;
        };
        // A road name's strings (in m_nameStrings): official, then alternate, then route-number
        // names.
        struct Names {
            uint32_t first = 0;
            uint32_t counts[3] = {0, 0, 0};
        };
        // Where an edge stands: outside its cluster (target id), or its cluster.
        struct Place {
            uint32_t cluster = 0, targetId = 0;
            bool outside = false;
        };
        struct Cluster {
            uint8_t layer = 0;
            uint32_t number = 0;
            Span edges; // in m_clusterEdges
        };
        // Values by object id: dense arrays once the whole table is read, else a map of the
        // records read so far.
        template <class V> class Table {
        public:
            const V* Find(oid_t id)
            {
                if (!m_dense)
                    return m_read.find(id);
                return id < m_known.size() && m_known[id] != 0 ? &m_values[id] : nullptr;
            }
            const V& Add(oid_t id, const V& value);
            // Room for the ids up to last, every one known to be missing until it is added.
            void MakeDense(oid_t last);
            bool Complete() const { return m_dense; }

        private:
            bool m_dense = false;
            IdMap<V> m_read;
            std::vector<V> m_values;
            std::vector<uint8_t> m_known;
        };
        static constexpr uint32_t kNoText = 0xFFFFFFFF;
        enum : uint32_t { kEdgeTable, kNodeTable, kClusterTable, kStringTable, kRoadNameTable, kTables };
        struct PartEdge {
            oid_t id;
            Edge facts;
            Place place;
        };
        // One part read: its table's id range, the values by id and the lists they point into.
        struct Part {
            uint32_t table = 0;
            bool whole = true;
            oid_t first = 0, last = 0;
            std::vector<PartEdge> edges;
            std::vector<std::pair<oid_t, Span>> spans;
            std::vector<std::pair<oid_t, Cluster>> clusters;
            std::vector<std::pair<oid_t, uint32_t>> strings;
            std::vector<std::string> texts;
            std::vector<std::pair<oid_t, Names>> names;
            std::vector<uint32_t> flat;
        };
        std::vector<Part> m_parts;
        // The parts of one table put together (the largest id of each table given).
        void FinishTable(uint32_t table, const oid_t (&last)[kTables]);
        const Names& NamesOf(uint32_t roadName);
        // The text of a string (an index into m_texts), kNoText when the string cannot be read.
        uint32_t TextOf(uint32_t string);
        const Place& PlaceOf(uint32_t edge);
        const Cluster& ClusterOf(uint32_t cluster);

        Table<Edge> m_edges;
        Table<Span> m_nodes;
        std::vector<uint32_t> m_meeting;
        Table<Names> m_roadNames;
        std::vector<uint32_t> m_nameStrings;
        Table<uint32_t> m_strings;
        std::vector<std::string> m_texts;
        Table<Place> m_places;
        Table<Cluster> m_clusters;
        std::vector<uint32_t> m_clusterEdges;
    };

    class StreetAnalyser {
    public:
        // A routing edge and the end ('A' or 'B') at which the walk goes on.
        class DirectedEdge {
        public:
            DirectedEdge() = default;
            DirectedEdge(uint32_t edge, char direction) : m_edge(edge), m_direction(direction) {}
            DirectedEdge(const DirectedEdge&) = default;
            DirectedEdge& operator=(const DirectedEdge&) = default;
            virtual ~DirectedEdge();

            uint32_t m_edge = 0;
            char m_direction = 'A';
        };

        // The street is read from the record given; ref names it in log lines. The network is read
        // through the cache given, or through one of the analyser's own.
        StreetAnalyser(const DbStreet& street, const dbReference<DbStreet>& ref, NetworkCache* cache = nullptr);
        StreetAnalyser(const StreetAnalyser&) = delete;
        StreetAnalyser& operator=(const StreetAnalyser&) = delete;
        ~StreetAnalyser();

        // Splits the street into its on-board streets (at least one when it has an edge).
        void Run();
        const VyArray<StreetData>& GetResult() const { return m_result; }

    protected:
        typedef VyMap<uint32_t, uint32_t, char, char> EdgeMap;
        struct EdgeFacts {
            uint32_t nodeA = 0, nodeB = 0;
            uint8_t layer = 0;
            bool hasRoadName = false;
            bool sameName = false; // the road name lists the street's name
        };

        // Every edge of the street with end flags 0 and in the unvisited set.
        void Init();
        // The node at end d of e and its meeting edges from the last to the first, without e.
        uint32_t GetNeighbours(uint32_t e, char d, std::vector<uint32_t>& out);
        // Keeps the edges whose road name carries the street's name.
        void FilterSameName(std::vector<uint32_t>& edges);
        // The end of n at which the walk goes on after reaching n at node k.
        char DirectionAtNode(uint32_t n, uint32_t k);
        EdgeFacts Facts(uint32_t edge);

        DbStreet m_street;
        dbReference<DbStreet> m_ref;
        EdgeMap m_endFlags{10};
        EdgeMap m_unvisited{10};

    private:
        void ProcessComponent(uint32_t start);
        void BuildStreetData(EdgeMap& deadEnds, EdgeMap& borders);
        void AddEdge(StreetData& street, uint32_t edge, uint8_t directionFlag);

        VyArray<StreetData> m_result;
        std::unique_ptr<NetworkCache> m_ownCache;
        NetworkCache* m_cache;
    };

    // Walks a finished result again and reports edges of the street that it does not reach.
    class StreetChecker : public StreetAnalyser {
    public:
        StreetChecker(const DbStreet& street, const dbReference<DbStreet>& ref, const VyArray<StreetData>& result,
                      NetworkCache* cache = nullptr);
        // True when every edge was reached exactly once; otherwise logged / reported.
        bool Check();

    private:
        VyArray<StreetData> m_toCheck;
    };

    // For the streets from the last to the first: the analysis appended to result, each street
    // checked to yield at least one on-board street and checked by the StreetChecker. The network
    // is read through the cache given, or through one of the call's own.
    static void AnalyseStreets(const VyArray<dbReference<DbStreet>>& streets, VyArray<StreetData>& result,
                               NetworkCache* cache = nullptr);

private:
    struct Split {
        std::vector<uint32_t> clusters; // cluster keys in order of first use
        std::vector<const StreetData*> streets; // simple streets, then complex ones
        uint32_t simple = 0;
    };
    // Builds the cluster list and splits the analysed streets.
    static bool MakeSplit(const VyArray<StreetData>& analysed, Split& split, std::string& reason);
    bool WriteStreetRecords(const Split& split, std::vector<uint8_t>& records, std::string& reason);
    bool CollectStreetIndexItems(const Split& split, std::string& reason);
    static VyArray<dbReference<DbStreet>> Streets(const DbSmallestUnit& unit);

    uint32_t m_clusterCount = 0;
    uint32_t m_sizeCount = 0;
    std::vector<LeftOutKey> m_leftOutKeys;
    NameIndexItems<StreetIndexItem>& m_items;
    NameIndexItems<LocalStreetIndexItem>& m_localItems;
    uint32_t m_countryId;
    uint32_t m_value1, m_value2;
    // The network as the exporter's analyses read it: a street set and its check analyse the same
    // streets, the second time without reading the records again.
    std::unique_ptr<NetworkCache> m_ownNetwork;
    NetworkCache* m_network;
};

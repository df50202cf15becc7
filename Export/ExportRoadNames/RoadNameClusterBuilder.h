// One road-name cluster built from the database: the road names of a routing cluster's edges,
// their smallest-unit references and the house-number part, in the layout of
// OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h, then read back through the on-board
// readers and compared with what was read from the database.
//
//     RoadNameClusterBuilder b(cluster, defaultLanguage);
//     if (!b.Load(check, reason) || !b.Encode(bytes, reason) || !b.Verify(bytes, reason)) ...
//
// Rules:
//  1. Road names are collected in edge order; an edge shares the record of an earlier one only
//     when both road names are the same by DbRoadName::IsSameName and their records are equal
//     byte for byte (IsSameName ignores exits, route types and directions, sign-post attributes
//     and name order, which the record stores). An edge without road name has a record of its
//     own, 0x00 0xFF 0x00.
//  2. Language scan over the road names in edge order, their official, alternate and sign-post
//     names: the first name's language is the cluster's (byte 4), any other language makes the
//     cluster multi-language (bit 0: those entries carry their on-board language byte), any
//     phoneme sets bit 2 (those entries carry a phoneme text, empty when they have none). Without
//     names byte 4 is the country's default language.
//  3. Route numbers are sorted by type (exchange sort: a later smaller type is swapped forward;
//     equal types are not swapped); equal sign posts (text and attribute) are kept once.
//  4. Nothing is stored cut: a list of 255 or more names, a text with a zero byte, a value beyond
//     its bits, a position past 65,535, a smallest unit missing from its order-8 area or a
//     language without on-board code fails the cluster, the reason naming the edge and the field.
#ifndef QVF_ROADNAMECLUSTERBUILDER_H
#define QVF_ROADNAMECLUSTERBUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "Export/ExportRoadNames/HouseNumberExporter.h"

class DbRoutingEdge;
class DbStreet;
class DbString;
struct RoadNameEdgeCheck;

// Where a builder reads the records it needs most: the routing edges' road names and house
// numbers, the road-name records, the streets' smallest units and the texts. By default each one
// is loaded from the database.
class RoadNameRecords {
public:
    virtual ~RoadNameRecords() = default;
    // The edge's m_roadName and m_houseNumbers (its other fields are left as they are); false
    // when the edge is missing. The others: the whole record, the street's m_smallestUnit alone.
    virtual bool Edge(const dbReference<DbRoutingEdge>& ref, DbRoutingEdge& edge) const;
    virtual bool RoadName(const dbReference<DbRoadName>& ref, DbRoadName& record) const;
    virtual bool Street(const dbReference<DbStreet>& ref, DbStreet& street) const;
    virtual bool String(const dbReference<DbString>& ref, DbString& text) const;

    // The loads themselves.
    static const RoadNameRecords& Database();
};

class RoadNameClusterBuilder {
public:
    struct Name {
        std::string text;
        uint8_t language = 0; // internal language code
        bool hasPhoneme = false;
        std::string phoneme;
    };
    // What a road name's record holds, in stored order.
    struct Content {
        bool present = false; // the edge has a road name
        DbRoadName record;
        std::vector<Name> official, alternate, routes, signPosts;
        std::vector<uint8_t> routeInfo, signPostInfo;
        bool hasAdditional = false, hasExit = false;
        Name additional, exit;
        bool hasUnit = false;
        dbReference<DbSmallestUnit> unit; // the first smallest unit (DbRoadName::GetFirstSmallestUnit)
        uint32_t unitId = 0;    // database object id of the first smallest unit
        uint32_t unitValue = 0; // its reference: cluster id low 16 bits << 16 | index
    };
    // What the writing thread counts of a built cluster.
    struct Counts {
        std::vector<uint32_t> recordSizes; // one per record, in record order
        bool multiLanguage = false;
        HouseNumberExporter::Counts houseNumbers;
    };

    struct Lookups;

    // records: where the edges and road names are read (null: loaded); lookups: what the
    // builders of one thread read of the names, smallest units and streets once, kept from
    // cluster to cluster of one export (null: kept for this cluster alone).
    RoadNameClusterBuilder(const DbRoutingCluster& cluster, uint8_t defaultLanguage,
                           const RoadNameRecords* records = nullptr, Lookups* lookups = nullptr);

    // Reads the edges, their road names and house numbers. With a check that finds every edge
    // without road name and ranges, nothing is read.
    bool Load(const RoadNameEdgeCheck* check, std::string& reason);
    bool Encode(std::vector<uint8_t>& out, std::string& reason);
    // Reads every edge's record and the house-number part back from the bytes.
    bool Verify(const std::vector<uint8_t>& bytes, std::string& reason) const;

    const Counts& GetCounts() const { return m_counts; }

    // Info bytes of a route number and a sign post; false when a value does not fit its bits.
    static bool RouteInfo(uint8_t type, uint8_t direction, uint8_t& info);
    static uint8_t SignPostInfo(const DbRoadName::SignPostAttribute& a);

private:
    bool LoadName(const dbReference<DbString>& ref, Name& out, std::string& reason);
    bool LoadRoadName(uint32_t edge, const dbReference<DbRoadName>& ref, Content& out, std::string& reason);
    bool UnitValue(const dbReference<DbSmallestUnit>& unit, uint32_t& value, std::string& reason);
    // DbRoadName::GetFirstSmallestUnit with each street's unit read once per cluster.
    dbReference<DbSmallestUnit> FirstSmallestUnit(const DbRoadName& name);
    bool ScanLanguages(std::string& reason);
    bool OnBLanguage(uint8_t internal, uint8_t& onb) const;
    bool WriteRecord(uint32_t edge, const Content& c, std::vector<uint8_t>& rec, std::string& reason) const;
    bool WriteEntry(const Name& n, bool withLanguage, std::vector<uint8_t>& rec, std::string& reason) const;
    bool CheckRecord(uint32_t edge, const std::vector<uint8_t>& bytes, const Content& c, std::string& reason) const;

public:
    // Texts, smallest-unit references and street units as read, by object id.
    struct Lookups {
        std::unordered_map<uint64_t, Name> names;                            // DbString
        std::unordered_map<uint64_t, uint32_t> values;                       // unit -> reference value
        std::unordered_map<uint64_t, dbReference<DbSmallestUnit>> streetUnits; // street -> its unit
    };

private:
    const DbRoutingCluster& m_cluster;
    uint8_t m_defaultLanguage;
    const RoadNameRecords& m_records;
    Lookups m_ownLookups;
    Lookups& m_lookups;
    std::vector<Content> m_edges;
    std::vector<HouseNumberExporter::EdgeRanges> m_ranges;
    std::vector<uint32_t> m_units; // reference values in table order
    std::map<uint32_t, uint32_t> m_unitSlot; // unit object id -> position in m_units
    bool m_multi = false, m_phonemes = false;
    uint8_t m_language = 0; // byte 4
    Counts m_counts;
};

#endif

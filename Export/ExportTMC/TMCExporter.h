// The TMC part of one country: per exported location table its location unit blocks, the
// location B-tree (16-bit code to unit and element) and the location block array, and the
// country TMC table that points to them.
//
// Country TMC table: u8 RDS country code (0 without entries), u8 n, then n entries of 13 bytes:
//   0 u8 location table number, 1 u8 conditional access type, 2 u8 B-tree levels,
//   3 u32 B-tree root offset, 7 u32 block array offset, 11 u16 block array size.
// Location B-tree nodes are 4000 bytes each: a leaf u32 m and m entries of u16 code, u16 unit,
// u8 element, u8 0; an inner node u32 n, u32 child 0, then n pairs of u16 key, u32 child.
// Location block array: the 24-bit offset array of the units (base = the first unit's offset).
//
// Use: SetOutputFile, SetExportZones, then Export once per country (the geocoding exporter does so
// before writing the country's clusters). Each table written and checked gives one console line
// "TMC part: location table C/T: locations L, units U, B bytes" (B: units, B-tree and block array).
#ifndef QVF_TMCEXPORTER_H
#define QVF_TMCEXPORTER_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "Export/Common/GenericCounterMap.h"
#include "Export/ExportTMC/TMCLinearReferenceBlock.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStorageTMC.h"
#include "VyCommon/File.h"

class TMCHeaderElement {
public:
    virtual ~TMCHeaderElement() = default;
    uint32_t m_kind = 0;
    uint16_t m_offset = 0; // from the start of the unit's elements until the unit is closed
    int8_t m_nextDelta = 0;
    int8_t m_previousDelta = 0;
};

class TMCUnitInfo {
public:
    virtual ~TMCUnitInfo() = default;
    uint32_t m_offset = 0;
    uint16_t m_size = 0;
};

class TMCBTreeInfo {
public:
    virtual ~TMCBTreeInfo() = default;
    uint16_t m_code = 0;
    uint16_t m_unit = 0;
    uint8_t m_element = 0;
};

// How the checks read what was written: the B-tree lookup and the file's bytes.
class TMCLocationReader {
public:
    virtual ~TMCLocationReader() = default;
    // Unit and element index of a code in the B-tree of the given levels and root offset.
    virtual bool Find(uint32_t levels, uint32_t root, uint16_t code, uint16_t& unit, uint8_t& element) = 0;
    // count bytes at a file offset.
    virtual bool Read(uint32_t offset, uint32_t count, std::vector<uint8_t>& out) = 0;
};

class TMCExporter {
public:
    static constexpr uint32_t kEntrySize = 13;
    static constexpr uint32_t kNodeSize = 4000;
    static constexpr uint32_t kChainSplitSize = 4096;
    static constexpr uint32_t kMaxUnitElements = 256; // the B-tree's element index has 8 bits
    static constexpr uint32_t kMaxRingSteps = 127;     // further ring elements: deltas are signed bytes
    static constexpr uint8_t kFrance = 33; // internal country number (m_id)
    static constexpr uint8_t kGreatBritain = 44;
    static constexpr uint8_t kCALiteSharedTable = 32;

    TMCExporter() = default;
    virtual ~TMCExporter() = default;
    TMCExporter(const TMCExporter&) = delete;
    TMCExporter& operator=(const TMCExporter&) = delete;

    void SetOutputFile(File* file) { m_file = file; }
    // Export-zone numbers of the map file; empty: no zone filter.
    void SetExportZones(const std::vector<uint32_t>& zones) { m_zones = zones; }
    // Reader for the checks after each table; without one they read the output file through
    // the block cache and the B-tree reader.
    void SetCheckReader(TMCLocationReader* reader) { m_reader = reader; }

    // Writes the country's tables at the file's position and fills the country TMC table.
    void Export(std::vector<uint8_t>& table, const dbReference<DbCountryCode>& country, bool tmc, bool payTmc,
                bool caLiteAlias);
    // Writes the three blocks of one table, fills its 13-byte entry and runs the checks.
    void ExportLocationTable(uint8_t* entry, uint8_t countryCode, uint8_t tableNumber, uint8_t caType);

    // False after a failed check or write; Error() names country, table and location code.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    bool HasLocationInExport(uint8_t countryCode, uint8_t tableNumber);
    bool IsLocationInExport(const dbReference<DbLocationId>& ref);
    bool IsLocationInExport(const DbLocationId& location) const;
    // Zone test of a routing edge (a layer-7 edge is outside only when both its nodes' clusters
    // are in zones of the list).
    bool IsRoutingEdgeExported(const dbReference<DbRoutingEdge>& ref) const;

    // Unit building (append to units).
    void BuildChainUnits(std::vector<uint8_t>& units, uint8_t countryCode, uint8_t tableNumber);
    void BuildRingUnits(std::vector<uint8_t>& units, uint8_t countryCode, uint8_t tableNumber);
    void FinishUnit(std::vector<uint8_t>& units);

    bool WriteRoutingEdgeRef(OnBTMC::RoutingEdgeRef& out, const DbLocationId::LocationEdge& edge);
    bool WriteJunctionEdgeRef(OnBTMC::JunctionEdgeRef& out, const DbLocationId::JunctionEdge& edge);
    bool WriteValueElement(std::vector<uint8_t>& element, const DbLocationId& location);

    void WriteLocationBTree(uint32_t& levels, uint32_t& root);
    void WriteBlockArray(std::vector<uint8_t>& array);

    // The checks of a written entry; for a CA_Lite alias entry they read the locations of the
    // shared table 32.
    bool CheckChains(uint8_t countryCode, const uint8_t* entry);
    bool CheckEntries(uint8_t countryCode, const uint8_t* entry);
    static bool CheckRoutingEdgeRef(const OnBTMC::RoutingEdgeRef& ref, const std::vector<uint32_t>& clusters,
                                    const DbLocationId::LocationEdge& edge);
    static bool CheckJunctionEdgeRef(const OnBTMC::JunctionEdgeRef& ref, const std::vector<uint32_t>& clusters,
                                     const DbLocationId::JunctionEdge& edge);

    // State of the table being written (for tests and the dump).
    const std::vector<TMCUnitInfo>& UnitInfos() const { return m_unitInfos; }
    const std::vector<TMCBTreeInfo>& BTreeInfos() const { return m_btreeInfos; }
    uint32_t UnitCount() const { return m_unitCount; }

private:
    struct Location {
        dbReference<DbLocationId> ref;
        DbLocationId record;
    };
    bool AddChainElement(uint32_t kind, const Location& location, const Location* previous);
    bool AddReferenceElement(uint32_t kind, const Location& location);
    void AddHeader(uint32_t kind);
    void AddReference(const DbLocationId& location);
    uint32_t UnitSize() const;
    void ResetChainFlags();
    bool InZones(int32_t zone) const;
    // Both checks with their OK or FAILED lines.
    void RunChecks(uint8_t countryCode, const uint8_t* entry);
    void Fail(uint8_t countryCode, uint8_t table, int32_t code, const std::string& what);
    // The unit of a code (unit index and bytes); false with a failure.
    bool ReadUnitOf(const uint8_t* entry, uint16_t code, uint16_t& unit, uint8_t& element,
                    std::vector<uint8_t>& bytes, OnBLocationUnitReader& reader, std::string& why);
    bool ReadUnit(const uint8_t* entry, uint16_t unit, std::vector<uint8_t>& bytes, OnBLocationUnitReader& reader,
                  std::string& why);
    // The same read from the reader (ReadUnit keeps what it read for the rest of the checks).
    bool ReadUnitOnce(const uint8_t* entry, uint16_t unit, std::vector<uint8_t>& bytes,
                      OnBLocationUnitReader& reader, std::string& why);
    std::vector<Location> SelectLocations(uint8_t countryCode, uint8_t tableNumber, bool chainStarts,
                                          bool chainEnds) const;
    bool WalkChain(uint8_t countryCode, uint8_t table, const uint8_t* entry, const Location& start, bool forward);

    uint32_t m_unitCount = 0;
    uint32_t m_runningOffset = 0;
    uint32_t m_elementCount = 0;
    IntegerCounterMap m_blockUnitSizeDistribution;
    IntegerCounterMap m_locationIdCounterDistribution;
    bool m_valueAdded = false;
    bool m_startOutside = false;
    bool m_leftExport = false;
    std::vector<TMCBTreeInfo> m_btreeInfos;
    std::vector<TMCUnitInfo> m_unitInfos;
    File* m_file = nullptr;
    std::vector<uint32_t> m_clusters;
    std::vector<TMCHeaderElement> m_header;
    std::vector<uint8_t> m_elements;
    TMCLinearReferenceBlock m_linear;
    std::vector<uint32_t> m_zones;
    std::set<oid_t> m_written; // locations with a value element in the table
    TMCLocationReader* m_reader = nullptr;
    // The units read back by one run of the checks, each read and opened once (the reader's
    // copy holds its unit's bytes).
    struct ReadBackUnit {
        std::vector<uint8_t> bytes;
        OnBLocationUnitReader reader;
    };
    std::map<uint16_t, std::unique_ptr<ReadBackUnit>> m_readBack;
    bool m_aliasCheck = false; // the entry being checked is a CA_Lite alias
    std::string m_error;
};

#endif

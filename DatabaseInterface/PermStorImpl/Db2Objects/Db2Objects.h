// Persistent objects of the permanent-ID store.
//
// Each Db2 class is a view of its rows in the store's tables (see Db2Root::Initialize for the
// tables); the objects are read by the Find operations, created by the GetOrCreate/Create
// operations and written back by the operation that changes them. Every operation runs inside a
// transaction of the caller (the agents) and throws Db2Failure when the store fails, so that the
// agent rolls the whole call back.
//
// Invariants kept by the tables' keys, whatever runs concurrently:
//   1. A country code has one country; a text has one entry per country and kind; an identifier
//      is handed out once per country and kind.
//   2. An export zone holds one border point per position key.
//   3. (zone, cluster, number) names one border node, and one border edge.
// Nothing is ever deleted, except a zone's member when a point moves to another key.
#ifndef DATABASEINTERFACE_PERMSTORIMPL_DB2OBJECTS_DB2OBJECTS_H
#define DATABASEINTERFACE_PERMSTORIMPL_DB2OBJECTS_DB2OBJECTS_H

#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"
#include "VyCommon/VyContainer/VyArray.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class PSTBorderPoint;
class Db2Country;
class Db2ExportZone;

class Db2Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stores a level into an 8-bit field; a value outside -128..127 is reported and cut to 8 bits.
int8_t Db2SecureCastInt8(int32_t value);

class Db2Root {
public:
    explicit Db2Root(Db2Store* store) : m_store(store) {}

    Db2Store* GetStore() const { return m_store; }

    // Called once after opening: a fresh store gets its (empty) tables; a store of earlier runs
    // is left as it is. A store that has only some of the tables is damaged and left alone.
    // Returns false with the reason in error on failure.
    bool Initialize(std::string* error);

    // Transactions of one agent call (throw Db2Failure).
    void BeginRead();
    void BeginWrite();
    void Commit();
    void Rollback();

    // Batches: between Hold and Release the agent calls that write share one transaction of the
    // store, so that the entries a compile step creates cost one commit (one sync of the file)
    // instead of one each. The first call that writes takes the store's writer lock and keeps it;
    // every call is a savepoint inside it (its Commit releases the savepoint, its Rollback undoes
    // that call alone). The transaction is committed by Release, and on the way whenever it has
    // been open longer than the hold limit, so that other runs on the store wait for the lock no
    // longer than that. Calls that only read, while nothing is written yet, read as before.
    // What the batch wrote is in the store only once it is committed: a run that dies before
    // leaves nothing of it, and a rerun hands out the same identifiers again.
    // When the store fails inside the batch, what is not yet committed is rolled back and every
    // later call of the batch fails: its identifiers were handed out already and may not be given
    // again. Holds nest; Release answers false when the batch failed (and ends that failure).
    void Hold();
    bool Release();
    // Commits what the running batch wrote so far (false when the batch failed); the batch goes on.
    bool CommitHeld();
    bool IsHeld() const { return m_holds > 0; }
    // Why the last batch failed (kept until the next one begins).
    const std::string& HeldError() const { return m_heldError; }
    // Seconds a batch keeps the writer lock at most before it commits on the way (default 1 s).
    void SetHoldLimit(double seconds) { m_holdLimit = seconds; }

    std::vector<Db2Row> Query(const std::string& sql, const Db2Params& params = {});
    void Exec(const std::string& sql, const Db2Params& params = {});
    // Next free row id of one of the store's tables (inside a write transaction).
    int64_t NewRowId(const char* table);
    // Log lines of objects created by the running transaction; written once it has committed.
    void LogAfterCommit(const std::string& line) { m_pendingLog.push_back(line); }

    std::optional<Db2Country> FindCountry(uint32_t code);
    Db2Country GetOrCreateCountry(uint32_t code, uint32_t firstStreetNameId, uint32_t firstAdministrativeClusterId);
    std::optional<Db2ExportZone> FindExportZone(uint32_t zone);
    Db2ExportZone GetOrCreateExportZone(uint32_t zone, uint32_t firstClusterNumber, int64_t maxClusterNumber);

private:
    // Inside the held transaction: the savepoint of one call.
    bool Joined() const { return m_holds > 0 && m_heldOpen; }
    void FailHeld(const std::string& why);
    // Writes the log lines of the objects the call created.
    void LogPending();

    Db2Store* m_store;
    std::vector<std::string> m_pendingLog;
    int m_holds = 0;
    bool m_heldOpen = false;   // the batch's transaction is open (the writer lock held)
    bool m_heldFailed = false; // the store failed inside the batch
    std::string m_heldError;   // why
    double m_heldSince = 0;    // when the open transaction began (steady clock, seconds)
    double m_holdLimit = 1.0;
};

class Db2Country {
public:
    Db2Root* m_root = nullptr;
    uint32_t m_countryCode = 0;
    uint32_t m_nextStreetNameID = 0;
    uint32_t m_nextAdministrativeClusterID = 0;

    std::optional<uint32_t> FindStreetName(const std::string& text);
    uint32_t GetOrCreateStreetName(const std::string& text);
    std::optional<uint32_t> FindAdministrativeCluster(const std::string& text);
    uint32_t GetOrCreateAdministrativeCluster(const std::string& text);
};

struct Db2Position {
    int32_t m_x = 0;
    int32_t m_y = 0;
    int8_t m_z = 0;

    Db2Position() = default;
    Db2Position(int32_t x, int32_t y, int32_t level) : m_x(x), m_y(y), m_z(Db2SecureCastInt8(level)) {}
};

struct Db2BorderNode {
    int64_t m_rowId = 0;
    uint32_t m_exportZone = 0;
    uint32_t m_clusterNumber = 0;
    uint8_t m_nodeNumber = 0;
};

struct Db2BorderEdge {
    int64_t m_rowId = 0;
    uint32_t m_exportZone = 0;
    uint32_t m_clusterNumber = 0;
    uint8_t m_edgeNumber = 0;
};

// A growable array of texts; Create stores one and returns its row id.
struct Db2StringArray {
    static int64_t Create(Db2Root* root, const VyArray<const char*>& texts);
    static std::vector<std::string> Load(Db2Root* root, int64_t id);
};

class Db2BorderPoint {
public:
    int64_t m_id = 0;
    std::vector<Db2Position> m_positions;
    Db2BorderNode m_node1;
    Db2BorderNode m_node2;
    Db2BorderEdge m_edge;
    std::string m_source;
    int64_t m_names1 = 0; // Db2StringArray row, 0 = none
    int64_t m_names2 = 0;

    // Position key: y in the high word; x in the low word with bits 27..30 replaced by the low
    // four bits of the level. Reports a level outside -4..5 and an x outside -0x2000000..0x1FFFFFF.
    static uint64_t MakeKey(int32_t x, int32_t y, int32_t level);
    // The same key without the range reports (used for the neighbours of a window search).
    static uint64_t PackKey(int32_t x, int32_t y, int32_t level);
    // The key of the first position.
    uint64_t GetKey() const;

    static Db2BorderPoint Create(Db2Root* root, int32_t x, int32_t y, int32_t level, const Db2BorderNode& node1,
                                 const Db2BorderNode& node2, const Db2BorderEdge& edge, int64_t names1, int64_t names2,
                                 const std::string& source);
    static std::optional<Db2BorderPoint> Load(Db2Root* root, int64_t id);
    // Sets the level of the first position.
    void SetLevel(Db2Root* root, int32_t level);
    void SetNames(Db2Root* root, int64_t names1, int64_t names2);
    // A new transfer object for the caller (who owns it).
    PSTBorderPoint* CreatePSTBorderPoint(Db2Root* root) const;
};

class Db2ExportZone {
public:
    Db2Root* m_root = nullptr;
    uint32_t m_zone = 0;
    uint32_t m_nextClusterNumber = 0;
    int64_t m_maxClusterNumber = 0; // last cluster of the range; below the first for an empty range
    uint8_t m_nextEdgeNumber = 0;
    uint8_t m_nextNodeNumber = 0;

    // Point with the key of (x, y, level); else the first found in the window, x outer and y
    // inner, both ascending. Returns the point's row id, 0 when there is none.
    int64_t FindBorderPoint(int32_t x, int32_t xTolerance, int32_t y, int32_t yTolerance, int32_t level);
    void AddBorderPoint(const Db2BorderPoint& point);
    // Moves the point stored under the plain pair (y, x) to the key of (x, y, level); returns its
    // row id, 0 when there is none.
    int64_t RekeyBorderPoint(int32_t x, int32_t y, int32_t level);
    Db2BorderNode CreateBorderNode();
    Db2BorderEdge CreateBorderEdge();
    // Row ids of the zone's points in key order (unsigned).
    std::vector<int64_t> GetBorderPointIds();

private:
    int64_t LookUp(uint64_t key);
    void Save();
    void NextCluster(int assertionLine);
};

#endif

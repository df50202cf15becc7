/*
 * Maps countries, export zones and border points to rows of an SQL store and gives out their ids
 * and numbers. Db2Root runs the transactions and turns store errors into Db2Failure; the other
 * objects send their SQL through it and hold copies of the row they were read from. Ids come from
 * counters or from the highest id in use, so code that creates anything must run between
 * BeginWrite and Commit. Inside a batch each call becomes a savepoint in one shared transaction,
 * and log lines wait until their call succeeds.
 */
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Objects.h"

#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgent.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

#include <chrono>
#include <cstring>

namespace {

// Table definitions; %B stands for the back end's byte-string type. Integers are 64-bit so that
// unsigned 32-bit values and bit patterns of 64-bit keys fit.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS db2_root (id BIGINT PRIMARY KEY, schema_version BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS db2_country (country_code BIGINT PRIMARY KEY,"
    " next_street_name_id BIGINT NOT NULL, next_administrative_cluster_id BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS db2_street_name (country_code BIGINT NOT NULL REFERENCES db2_country,"
    " text %B NOT NULL, id BIGINT NOT NULL, PRIMARY KEY (country_code, text), UNIQUE (country_code, id))",
    "CREATE TABLE IF NOT EXISTS db2_administrative_cluster (country_code BIGINT NOT NULL REFERENCES db2_country,"
    " text %B NOT NULL, id BIGINT NOT NULL, PRIMARY KEY (country_code, text), UNIQUE (country_code, id))",
    "CREATE TABLE IF NOT EXISTS db2_export_zone (zone BIGINT PRIMARY KEY, next_cluster_number BIGINT NOT NULL,"
    " max_cluster_number BIGINT NOT NULL, next_edge_number BIGINT NOT NULL, next_node_number BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS db2_border_node (id BIGINT PRIMARY KEY, export_zone BIGINT NOT NULL,"
    " cluster_number BIGINT NOT NULL, node_number BIGINT NOT NULL, UNIQUE (export_zone, cluster_number, node_number))",
    "CREATE TABLE IF NOT EXISTS db2_border_edge (id BIGINT PRIMARY KEY, export_zone BIGINT NOT NULL,"
    " cluster_number BIGINT NOT NULL, edge_number BIGINT NOT NULL, UNIQUE (export_zone, cluster_number, edge_number))",
    "CREATE TABLE IF NOT EXISTS db2_string_array (id BIGINT PRIMARY KEY, used BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS db2_string (array_id BIGINT NOT NULL REFERENCES db2_string_array,"
    " seq BIGINT NOT NULL, text %B NOT NULL, PRIMARY KEY (array_id, seq))",
    "CREATE TABLE IF NOT EXISTS db2_border_point (id BIGINT PRIMARY KEY,"
    " node1 BIGINT NOT NULL REFERENCES db2_border_node, node2 BIGINT NOT NULL REFERENCES db2_border_node,"
    " edge BIGINT NOT NULL REFERENCES db2_border_edge, source %B NOT NULL,"
    " names1 BIGINT REFERENCES db2_string_array, names2 BIGINT REFERENCES db2_string_array)",
    "CREATE TABLE IF NOT EXISTS db2_position (point_id BIGINT NOT NULL REFERENCES db2_border_point,"
    " seq BIGINT NOT NULL, x BIGINT NOT NULL, y BIGINT NOT NULL, z BIGINT NOT NULL, PRIMARY KEY (point_id, seq))",
    "CREATE TABLE IF NOT EXISTS db2_zone_point (export_zone BIGINT NOT NULL REFERENCES db2_export_zone,"
    " position_key BIGINT NOT NULL, point_id BIGINT NOT NULL REFERENCES db2_border_point,"
    " PRIMARY KEY (export_zone, position_key))",
    "INSERT INTO db2_root (id, schema_version) VALUES (1, 1) ON CONFLICT (id) DO NOTHING",
};

// The table a schema statement creates; empty for the statement of the root row.
std::string CreatedTable(const char* statement)
{
    static const std::string kCreate = "CREATE TABLE IF NOT EXISTS ";
    const std::string text = statement;
    // With start position 0, rfind only tests whether the statement begins with the prefix.
    if (text.rfind(kCreate, 0) != 0)
        return std::string();
    // The name runs from the end of the prefix to the next blank, so "CREATE TABLE IF NOT EXISTS
    // db2_root (id ..." gives "db2_root".
    return text.substr(kCreate.size(), text.find(' ', kCreate.size()) - kCreate.size());
}

// The savepoint of one agent call inside a batch's transaction.
const char* const kCallSavepoint = "SAVEPOINT db2_call";
// Releasing keeps the call's changes as part of the surrounding transaction; they become durable
// only when that one commits.
const char* const kReleaseCall = "RELEASE SAVEPOINT db2_call";
// Rolling back to a savepoint undoes the changes but leaves the savepoint itself in place, which
// is why Rollback sends the release after it.
const char* const kRollbackCall = "ROLLBACK TO SAVEPOINT db2_call";

double SteadySeconds()
{
    // A steady clock is used because only differences matter and a change of the system time must
    // not distort them.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Db2Value Int(int64_t v)
{
    return Db2Value::Int(v);
}

Db2Value Bytes(const std::string& s)
{
    return Db2Value::Blob(s);
}

// Keeps the bit pattern, so a key with its top bit set is stored as a negative number. That
// happens for every negative y, because y fills the upper half of the key.
int64_t KeyValue(uint64_t key)
{
    return static_cast<int64_t>(key);
}

// Entries of a country, street names or administrative clusters.
struct EntryKind {
    // Table and column names cannot be bound as SQL parameters, so they are joined into the
    // statement text; they must stay fixed literals as in the two constants below.
    const char* table;
    const char* counterColumn;
    // Pointer to the member that mirrors counterColumn; the two must name the same counter, or the
    // object and its row drift apart.
    uint32_t Db2Country::*counter;
};

const EntryKind kStreetNames = {"db2_street_name", "next_street_name_id", &Db2Country::m_nextStreetNameID};
const EntryKind kAdministrativeClusters = {"db2_administrative_cluster", "next_administrative_cluster_id",
                                           &Db2Country::m_nextAdministrativeClusterID};

std::optional<uint32_t> FindEntry(Db2Country& country, const EntryKind& kind, const std::string& text)
{
    auto rows =
        country.m_root->Query(std::string("SELECT id FROM ") + kind.table + " WHERE country_code = ? AND text = ?",
                              {Int(country.m_countryCode), Bytes(text)});
    if (rows.empty())
        return std::nullopt;
    return static_cast<uint32_t>(rows[0][0].AsInt());
}

// Returns the stored id or takes the next one from the country's counter. With the counter at 100,
// a new text gets 100 and both the object and its row move on to 101. The country must have been
// read in the same writing transaction: with an outdated counter the id would already be taken,
// and UNIQUE (country_code, id) would reject the insert.
uint32_t GetOrCreateEntry(Db2Country& country, const EntryKind& kind, const std::string& text)
{
    if (auto id = FindEntry(country, kind, text))
        return *id;
    uint32_t id = country.*kind.counter;
    country.*kind.counter = id + 1;
    country.m_root->Exec(std::string("UPDATE db2_country SET ") + kind.counterColumn + " = ? WHERE country_code = ?",
                         {Int(country.*kind.counter), Int(country.m_countryCode)});
    country.m_root->Exec(std::string("INSERT INTO ") + kind.table + " (country_code, text, id) VALUES (?, ?, ?)",
                         {Int(country.m_countryCode), Bytes(text), Int(id)});
    return id;
}

} // namespace

// Reports a value outside -128 to 127 and otherwise keeps just its low eight bits. For values in
// range this changes nothing: -4 becomes 0xFC and reads back as -4.
int8_t Db2SecureCastInt8(int32_t value)
{
    if (value < -128)
        AssertionFailed("SecureCast", 94);
    else if (value > 127)
        AssertionFailed("SecureCast", 95);
    return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
}

// ---------------------------------------------------------------------------------------------
// Db2Root

bool Db2Root::Initialize(std::string* error)
{
    try {
        // Counting the tables and creating them happen under one writer lock, so another run
        // cannot create tables in between.
        BeginWrite();
        // A store of earlier runs has every table. One that lacks some has lost what they held:
        // made afresh, they would give its texts and crossings new identifiers and numbers.
        int tables = 0;
        int present = 0;
        std::string missing;
        for (const char* statement : kSchema) {
            const std::string table = CreatedTable(statement);
            if (table.empty())
                continue;
            ++tables;
            auto rows = Query(m_store->TableExistsSql(), {Bytes(table)});
            if (rows.empty() || rows[0].empty())
                throw Db2Failure("cannot tell whether the table " + table + " exists");
            if (rows[0][0].AsInt() != 0)
                ++present;
            else
                missing += (missing.empty() ? "" : ", ") + table;
        }
        // Two states are accepted: no table at all, which is a new store, and all of them, which
        // is one from earlier runs. Anything between is refused before a single table is created.
        if (present != 0 && present != tables) {
            Rollback();
            *error = "the store is damaged: it lacks the table(s) " + missing + " (restore it from its backup)";
            return false;
        }
        // On a complete store these statements change nothing, because of IF NOT EXISTS and ON
        // CONFLICT DO NOTHING. A table named in a REFERENCES clause stands earlier in the list
        // than the table that refers to it; keep that order when adding one.
        for (const char* statement : kSchema) {
            std::string sql = statement;
            // The search restarts at the beginning after each replacement, so the type name of a
            // back end must not itself contain %B.
            for (size_t at = sql.find("%B"); at != std::string::npos; at = sql.find("%B"))
                sql.replace(at, 2, m_store->BytesType());
            Exec(sql);
        }
        Commit();
        return true;
    } catch (const Db2Failure& failure) {
        Rollback();
        *error = failure.what();
        return false;
    }
}

void Db2Root::BeginRead()
{
    // Lines left over from a call that never reached its commit must not be logged with this one.
    m_pendingLog.clear();
    // After a batch has failed, further calls are refused with the same error until the outermost
    // Release, so nobody gets ids that build on work already rolled back.
    if (m_holds > 0 && m_heldFailed)
        throw Db2Failure(m_heldError);
    if (Joined()) {
        Exec(kCallSavepoint);
        return;
    }
    // A read in a batch that has not written yet comes here and is a plain read transaction; the
    // batch takes the writer lock only with its first write.
    if (!m_store->BeginRead())
        throw Db2Failure(m_store->LastError());
}

void Db2Root::BeginWrite()
{
    m_pendingLog.clear();
    if (m_holds > 0 && m_heldFailed)
        throw Db2Failure(m_heldError);
    if (Joined()) {
        Exec(kCallSavepoint);
        return;
    }
    // Taken outside a batch, and by the first writing call inside one. Later calls of that batch
    // join the open transaction above.
    if (!m_store->BeginWrite())
        throw Db2Failure(m_store->LastError());
    // The transaction now belongs to the batch and stays open after this call. The call still gets
    // its own savepoint, so that Commit has one to release and Rollback can undo this call alone.
    if (m_holds > 0) {
        m_heldOpen = true;
        m_heldSince = SteadySeconds();
        Exec(kCallSavepoint);
    }
}

void Db2Root::Commit()
{
    if (Joined()) {
        Exec(kReleaseCall);
        // The lines go out with the call that created their objects (as without a batch); a
        // batch whose commit fails later logs that as an error and fails its step.
        LogPending();
        // A batch transaction open for m_holdLimit seconds or longer is committed here, between
        // two calls, which frees the writer lock for other runs. The batch itself goes on: its
        // next writing call opens a new transaction. What was committed this way stays stored even
        // if the batch fails later.
        if (SteadySeconds() - m_heldSince >= m_holdLimit && !CommitHeld())
            throw Db2Failure(m_heldError);
        return;
    }
    if (!m_store->Commit()) {
        // The objects these lines announce were not stored, so the lines are dropped.
        m_pendingLog.clear();
        throw Db2Failure(m_store->LastError());
    }
    LogPending();
}

// Undoes the current call. Outside a batch that is the whole transaction; inside one, the ids
// given out by earlier calls of the batch remain valid.
void Db2Root::Rollback()
{
    m_pendingLog.clear();
    if (Joined()) {
        // That call alone is undone; a store that cannot even do that fails the batch.
        if (!m_store->Execute(kRollbackCall, {}, nullptr) || !m_store->Execute(kReleaseCall, {}, nullptr))
            FailHeld(m_store->LastError());
        return;
    }
    m_store->Rollback();
}

void Db2Root::LogPending()
{
    std::vector<std::string> lines;
    // The list is emptied before anything is logged, so no line can go out twice.
    lines.swap(m_pendingLog);
    // Lines can contain stored texts, so they are passed as an argument to "%s"; a percent sign in
    // a name would otherwise be read as a format.
    for (const std::string& line : lines)
        XLogger::Instance()->Log(XLOG_PROGRESS, "%s", line.c_str());
}

// Only counts; no transaction is opened here. The outermost Hold clears the error of the previous
// batch, while a nested one must leave it, since it belongs to the batch still running.
void Db2Root::Hold()
{
    if (m_holds++ == 0) {
        m_heldFailed = false;
        m_heldError.clear();
    }
}

// Ends one level of the batch. After two Holds the first Release commits nothing and just tells
// whether the batch has failed so far; the second one commits. A Release without a Hold answers
// true and does nothing.
bool Db2Root::Release()
{
    if (m_holds == 0)
        return true;
    if (--m_holds > 0)
        return !m_heldFailed;
    const bool ok = CommitHeld();
    // The flag is reset so that calls after the batch work again; m_heldError is kept for the
    // caller to report.
    m_heldFailed = false;
    return ok;
}

bool Db2Root::CommitHeld()
{
    if (m_heldFailed)
        return false;
    // A batch that wrote nothing, or whose last piece was already committed, has no transaction to
    // end.
    if (!m_heldOpen)
        return true;
    // Cleared before the attempt, because the transaction is over either way and no later call may
    // join it.
    m_heldOpen = false;
    if (m_store->Commit())
        return true;
    // The reason is fetched first, since the rollback is another operation on the same store and
    // may replace its last error.
    const std::string why = m_store->LastError();
    m_store->Rollback();
    m_heldFailed = true;
    m_heldError = "the batch of this step could not be committed: " + why;
    return false;
}

// Gives up the whole batch, including calls that had already succeeded in it. The flag then makes
// BeginRead and BeginWrite throw until the batch ends.
void Db2Root::FailHeld(const std::string& why)
{
    m_store->Rollback();
    m_heldOpen = false;
    m_heldFailed = true;
    m_heldError = "the batch of this step was rolled back: " + why;
}

std::vector<Db2Row> Db2Root::Query(const std::string& sql, const Db2Params& params)
{
    std::vector<Db2Row> rows;
    if (!m_store->Execute(sql, params, &rows))
        throw Db2Failure(m_store->LastError());
    return rows;
}

void Db2Root::Exec(const std::string& sql, const Db2Params& params)
{
    if (!m_store->Execute(sql, params, nullptr))
        throw Db2Failure(m_store->LastError());
}

// One more than the highest id in the table, so 41 is followed by 42 and an empty table starts at
// 1. No row therefore gets id 0, which leaves 0 free to mean "none" in LookUp and for name arrays.
// Needs the writer lock: two runs reading the same maximum would choose the same id.
int64_t Db2Root::NewRowId(const char* table)
{
    auto rows = Query(std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table);
    return rows.at(0).at(0).AsInt();
}

std::optional<Db2Country> Db2Root::FindCountry(uint32_t code)
{
    auto rows = Query("SELECT next_street_name_id, next_administrative_cluster_id FROM db2_country"
                      " WHERE country_code = ?",
                      {Int(code)});
    if (rows.empty())
        return std::nullopt;
    Db2Country country;
    // The object needs the root for its own queries and does not own it. Its counters are a copy,
    // correct only as long as the transaction that read them.
    country.m_root = this;
    country.m_countryCode = code;
    country.m_nextStreetNameID = static_cast<uint32_t>(rows[0][0].AsInt());
    country.m_nextAdministrativeClusterID = static_cast<uint32_t>(rows[0][1].AsInt());
    return country;
}

// The first ids are used only when the country is new; a stored country keeps the counters it has
// reached, whatever the caller passes.
Db2Country Db2Root::GetOrCreateCountry(uint32_t code, uint32_t firstStreetNameId, uint32_t firstAdministrativeClusterId)
{
    if (auto found = FindCountry(code))
        return *found;
    Exec("INSERT INTO db2_country (country_code, next_street_name_id, next_administrative_cluster_id)"
         " VALUES (?, ?, ?)",
         {Int(code), Int(firstStreetNameId), Int(firstAdministrativeClusterId)});
    // Held back until the commit, so that a rolled-back creation is never announced.
    LogAfterCommit("Permanent DB: Creating country with code " + std::to_string(code));
    Db2Country country;
    country.m_root = this;
    country.m_countryCode = code;
    country.m_nextStreetNameID = firstStreetNameId;
    country.m_nextAdministrativeClusterID = firstAdministrativeClusterId;
    return country;
}

std::optional<Db2ExportZone> Db2Root::FindExportZone(uint32_t zone)
{
    auto rows = Query("SELECT next_cluster_number, max_cluster_number, next_edge_number, next_node_number"
                      " FROM db2_export_zone WHERE zone = ?",
                      {Int(zone)});
    if (rows.empty())
        return std::nullopt;
    Db2ExportZone z;
    z.m_root = this;
    z.m_zone = zone;
    z.m_nextClusterNumber = static_cast<uint32_t>(rows[0][0].AsInt());
    z.m_maxClusterNumber = rows[0][1].AsInt();
    z.m_nextEdgeNumber = static_cast<uint8_t>(rows[0][2].AsInt());
    z.m_nextNodeNumber = static_cast<uint8_t>(rows[0][3].AsInt());
    return z;
}

// As with countries, the first and maximum cluster numbers apply only to a new zone. For a stored
// one the values in its row win, even if the caller now passes others.
Db2ExportZone Db2Root::GetOrCreateExportZone(uint32_t zone, uint32_t firstClusterNumber, int64_t maxClusterNumber)
{
    if (auto found = FindExportZone(zone))
        return *found;
    Exec("INSERT INTO db2_export_zone (zone, next_cluster_number, max_cluster_number, next_edge_number,"
         " next_node_number) VALUES (?, ?, ?, 0, 0)",
         {Int(zone), Int(firstClusterNumber), Int(maxClusterNumber)});
    Db2ExportZone z;
    z.m_root = this;
    z.m_zone = zone;
    z.m_nextClusterNumber = firstClusterNumber;
    z.m_maxClusterNumber = maxClusterNumber;
    return z;
}

// ---------------------------------------------------------------------------------------------
// Db2Country

std::optional<uint32_t> Db2Country::FindStreetName(const std::string& text)
{
    return FindEntry(*this, kStreetNames, text);
}

uint32_t Db2Country::GetOrCreateStreetName(const std::string& text)
{
    return GetOrCreateEntry(*this, kStreetNames, text);
}

std::optional<uint32_t> Db2Country::FindAdministrativeCluster(const std::string& text)
{
    return FindEntry(*this, kAdministrativeClusters, text);
}

uint32_t Db2Country::GetOrCreateAdministrativeCluster(const std::string& text)
{
    // Looking first keeps the log line below for clusters that are really new; GetOrCreateEntry
    // does not tell whether it found or created the id.
    if (auto id = FindAdministrativeCluster(text))
        return *id;
    uint32_t id = GetOrCreateEntry(*this, kAdministrativeClusters, text);
    m_root->LogAfterCommit("Permanent DB: Creating administrative cluster " + text + " with id=" + std::to_string(id));
    return id;
}

// ---------------------------------------------------------------------------------------------
// Db2StringArray

int64_t Db2StringArray::Create(Db2Root* root, const VyArray<const char*>& texts)
{
    // An empty list still gets a row and an id, so it differs from id 0, which means no list at
    // all.
    int64_t id = root->NewRowId("db2_string_array");
    root->Exec("INSERT INTO db2_string_array (id, used) VALUES (?, ?)", {Int(id), Int(texts.GetSize())});
    for (int i = 0; i < texts.GetSize(); ++i) {
        // A null entry is stored as an empty text instead of being skipped, so that seq stays
        // equal to the index in the array.
        const char* text = texts[i] ? texts[i] : "";
        root->Exec("INSERT INTO db2_string (array_id, seq, text) VALUES (?, ?, ?)",
                   {Int(id), Int(i), Bytes(std::string(text))});
    }
    return id;
}

std::vector<std::string> Db2StringArray::Load(Db2Root* root, int64_t id)
{
    std::vector<std::string> texts;
    // 0 stands for a NULL reference in the point's row, that is, a node without stored names.
    if (id == 0)
        return texts;
    for (const Db2Row& row : root->Query("SELECT text FROM db2_string WHERE array_id = ? ORDER BY seq", {Int(id)}))
        texts.push_back(row[0].AsBytes());
    return texts;
}

// ---------------------------------------------------------------------------------------------
// Db2BorderPoint

uint64_t Db2BorderPoint::PackKey(int32_t x, int32_t y, int32_t level)
{
    uint32_t low = (static_cast<uint32_t>(x) & ~0x78000000u) | ((static_cast<uint32_t>(level) & 0xFu) << 27);
    return (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | low;
}

uint64_t Db2BorderPoint::MakeKey(int32_t x, int32_t y, int32_t level)
{
    // Levels -4 to 5 stay distinct in four bits: -4 becomes 0xC and 5 stays 5. Levels 16 apart
    // would share a key.
    if (level < -4 || level > 5)
        AssertionFailed("Db2BorderPoint", 59);
    if (x < -0x2000000 || x > 0x1FFFFFF)
        AssertionFailed("Db2BorderPoint", 60);
    return PackKey(x, y, level);
}

// Only the first position counts for the key; a point without positions answers 0.
uint64_t Db2BorderPoint::GetKey() const
{
    if (m_positions.empty())
        return 0;
    return MakeKey(m_positions[0].m_x, m_positions[0].m_y, m_positions[0].m_z);
}

// Stores a point with a single position. The nodes, the edge and any name arrays must already have
// their rows, since the point refers to them by id. The point is not yet found by position
// afterwards: that takes AddBorderPoint on each zone concerned.
Db2BorderPoint Db2BorderPoint::Create(Db2Root* root, int32_t x, int32_t y, int32_t level, const Db2BorderNode& node1,
                                      const Db2BorderNode& node2, const Db2BorderEdge& edge, int64_t names1,
                                      int64_t names2, const std::string& source)
{
    Db2BorderPoint point;
    point.m_id = root->NewRowId("db2_border_point");
    point.m_positions.emplace_back(x, y, level);
    point.m_node1 = node1;
    point.m_node2 = node2;
    point.m_edge = edge;
    point.m_names1 = names1;
    point.m_names2 = names2;
    point.m_source = source;
    // Name array 0 is written as NULL, because the column refers to db2_string_array, where no row
    // has id 0. This row also has to precede its position, which refers to it.
    root->Exec("INSERT INTO db2_border_point (id, node1, node2, edge, source, names1, names2)"
               " VALUES (?, ?, ?, ?, ?, ?, ?)",
               {Int(point.m_id), Int(node1.m_rowId), Int(node2.m_rowId), Int(edge.m_rowId), Bytes(source),
                names1 ? Int(names1) : Db2Value(), names2 ? Int(names2) : Db2Value()});
    // The values are taken from the position object and not from the arguments, so the row holds
    // exactly what the object holds.
    const Db2Position& p = point.m_positions[0];
    root->Exec("INSERT INTO db2_position (point_id, seq, x, y, z) VALUES (?, 0, ?, ?, ?)",
               {Int(point.m_id), Int(p.m_x), Int(p.m_y), Int(p.m_z)});
    return point;
}

std::optional<Db2BorderPoint> Db2BorderPoint::Load(Db2Root* root, int64_t id)
{
    auto rows = root->Query(
        "SELECT p.source, p.names1, p.names2,"
        " n1.id, n1.export_zone, n1.cluster_number, n1.node_number,"
        " n2.id, n2.export_zone, n2.cluster_number, n2.node_number,"
        " e.id, e.export_zone, e.cluster_number, e.edge_number"
        " FROM db2_border_point p JOIN db2_border_node n1 ON n1.id = p.node1"
        " JOIN db2_border_node n2 ON n2.id = p.node2 JOIN db2_border_edge e ON e.id = p.edge WHERE p.id = ?",
        {Int(id)});
    if (rows.empty())
        return std::nullopt;
    // The indexes follow the SELECT list: 0 to 2 the point, 3 to 6 the first node, 7 to 10 the
    // second, 11 to 14 the edge. A column added in the middle shifts all those after it.
    const Db2Row& r = rows[0];
    Db2BorderPoint point;
    point.m_id = id;
    point.m_source = r[0].AsBytes();
    point.m_names1 = r[1].IsNull() ? 0 : r[1].AsInt();
    point.m_names2 = r[2].IsNull() ? 0 : r[2].AsInt();
    point.m_node1 = {r[3].AsInt(), static_cast<uint32_t>(r[4].AsInt()), static_cast<uint32_t>(r[5].AsInt()),
                     static_cast<uint8_t>(r[6].AsInt())};
    point.m_node2 = {r[7].AsInt(), static_cast<uint32_t>(r[8].AsInt()), static_cast<uint32_t>(r[9].AsInt()),
                     static_cast<uint8_t>(r[10].AsInt())};
    point.m_edge = {r[11].AsInt(), static_cast<uint32_t>(r[12].AsInt()), static_cast<uint32_t>(r[13].AsInt()),
                    static_cast<uint8_t>(r[14].AsInt())};
    // Ordered by seq so that m_positions[0] is the row with seq 0, the one GetKey and SetLevel
    // work on.
    for (const Db2Row& p : root->Query("SELECT x, y, z FROM db2_position WHERE point_id = ? ORDER BY seq", {Int(id)})) {
        Db2Position pos;
        pos.m_x = static_cast<int32_t>(p[0].AsInt());
        pos.m_y = static_cast<int32_t>(p[1].AsInt());
        pos.m_z = static_cast<int8_t>(p[2].AsInt());
        point.m_positions.push_back(pos);
    }
    return point;
}

// Changes the level of the first position in the object and its row. The level is also part of the
// key in db2_zone_point, which is not touched here; RekeyBorderPoint moves that entry.
void Db2BorderPoint::SetLevel(Db2Root* root, int32_t level)
{
    if (m_positions.empty())
        return;
    m_positions[0].m_z = Db2SecureCastInt8(level);
    root->Exec("UPDATE db2_position SET z = ? WHERE point_id = ? AND seq = 0", {Int(m_positions[0].m_z), Int(m_id)});
}

// Only switches the references; both arrays must already be stored, and 0 writes NULL.
void Db2BorderPoint::SetNames(Db2Root* root, int64_t names1, int64_t names2)
{
    m_names1 = names1;
    m_names2 = names2;
    root->Exec("UPDATE db2_border_point SET names1 = ?, names2 = ? WHERE id = ?",
               {names1 ? Int(names1) : Db2Value(), names2 ? Int(names2) : Db2Value(), Int(m_id)});
}

// Builds the point handed to callers, who take ownership of it.
PSTBorderPoint* Db2BorderPoint::CreatePSTBorderPoint(Db2Root* root) const
{
    // Both name lists are loaded before the allocation, because loading can throw Db2Failure and
    // the new object would then be lost.
    std::vector<std::string> names1 = Db2StringArray::Load(root, m_names1);
    std::vector<std::string> names2 = Db2StringArray::Load(root, m_names2);
    auto* result = new PSTBorderPoint;
    for (const Db2Position& p : m_positions) {
        PSTPosition out;
        out.m_x = p.m_x;
        out.m_y = p.m_y;
        out.m_z = p.m_z;
        result->m_positions.Add(out);
    }
    result->m_edge.m_exportZone = m_edge.m_exportZone;
    result->m_edge.m_clusterNumber = m_edge.m_clusterNumber;
    result->m_edge.m_edgeNumber = m_edge.m_edgeNumber;
    result->m_node1.m_exportZone = m_node1.m_exportZone;
    result->m_node1.m_clusterNumber = m_node1.m_clusterNumber;
    result->m_node1.m_nodeNumber = m_node1.m_nodeNumber;
    for (const std::string& n : names1)
        result->m_node1.AddName(n.c_str());
    result->m_node2.m_exportZone = m_node2.m_exportZone;
    result->m_node2.m_clusterNumber = m_node2.m_clusterNumber;
    result->m_node2.m_nodeNumber = m_node2.m_nodeNumber;
    for (const std::string& n : names2)
        result->m_node2.AddName(n.c_str());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Db2ExportZone

int64_t Db2ExportZone::LookUp(uint64_t key)
{
    auto rows = m_root->Query("SELECT point_id FROM db2_zone_point WHERE export_zone = ? AND position_key = ?",
                              {Int(m_zone), Int(KeyValue(key))});
    return rows.empty() ? 0 : rows[0][0].AsInt();
}

// Tries the exact position first and then every position in the tolerance rectangle, x ascending
// and y ascending within it. The first hit wins, which need not be the nearest point, and the
// level must match exactly. Each position costs one query: tolerances of 2 and 2 mean up to 25
// after the exact one.
int64_t Db2ExportZone::FindBorderPoint(int32_t x, int32_t xTolerance, int32_t y, int32_t yTolerance, int32_t level)
{
    if (int64_t id = LookUp(Db2BorderPoint::MakeKey(x, y, level)))
        return id;
    // A negative tolerance switches the search around the position off; 0 and 0 would just repeat
    // the exact lookup.
    if (xTolerance < 0 || yTolerance < 0)
        return 0;
    // Counted in 64 bits so that the bounds cannot overflow near the ends of the 32-bit range.
    // With x=10 and a tolerance of 2 this visits 8 to 12.
    for (int64_t xi = int64_t(x) - xTolerance; xi <= int64_t(x) + xTolerance; ++xi) {
        // Such a value would wrap to the opposite end when cast back and match an unrelated point.
        if (xi < INT32_MIN || xi > INT32_MAX)
            continue;
        for (int64_t yi = int64_t(y) - yTolerance; yi <= int64_t(y) + yTolerance; ++yi) {
            if (yi < INT32_MIN || yi > INT32_MAX)
                continue;
            // PackKey is used instead of MakeKey because neighbours of a valid x may lie just
            // outside its range, which is no error of the caller.
            if (int64_t id = LookUp(Db2BorderPoint::PackKey(static_cast<int32_t>(xi), static_cast<int32_t>(yi), level)))
                return id;
        }
    }
    return 0;
}

// The primary key allows one point per zone and key, so adding a second one at the same place
// throws Db2Failure. Look for an existing point first.
void Db2ExportZone::AddBorderPoint(const Db2BorderPoint& point)
{
    m_root->Exec("INSERT INTO db2_zone_point (export_zone, position_key, point_id) VALUES (?, ?, ?)",
                 {Int(m_zone), Int(KeyValue(point.GetKey())), Int(point.m_id)});
}

// Moves an entry stored under the plain key, with x unchanged and no level in it, to the key that
// includes the level. Answers the point's id, or 0 when there is no plain entry.
int64_t Db2ExportZone::RekeyBorderPoint(int32_t x, int32_t y, int32_t level)
{
    uint64_t plain = (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
    int64_t id = LookUp(plain);
    if (id == 0)
        return 0;
    // Deleting has to come first, as the two keys can be equal: for a valid x of 0 or more and
    // level 0 the level bits are zero anyway, and inserting first would violate the primary key.
    m_root->Exec("DELETE FROM db2_zone_point WHERE export_zone = ? AND position_key = ?",
                 {Int(m_zone), Int(KeyValue(plain))});
    m_root->Exec("INSERT INTO db2_zone_point (export_zone, position_key, point_id) VALUES (?, ?, ?)",
                 {Int(m_zone), Int(KeyValue(Db2BorderPoint::MakeKey(x, y, level))), Int(id)});
    return id;
}

std::vector<int64_t> Db2ExportZone::GetBorderPointIds()
{
    // As y forms the upper half of the key, points with y of 0 or more come first in ascending
    // order, followed by those with negative y.
    std::vector<int64_t> ids;
    // Keys are unsigned: the bit patterns with the top bit set come last.
    for (const Db2Row& row : m_root->Query("SELECT point_id FROM db2_zone_point WHERE export_zone = ?"
                                           " ORDER BY CASE WHEN position_key < 0 THEN 1 ELSE 0 END, position_key",
                                           {Int(m_zone)}))
        ids.push_back(row[0].AsInt());
    return ids;
}

// Writes the three counters back. The maximum cluster number is left out because it is fixed when
// the zone is created.
void Db2ExportZone::Save()
{
    m_root->Exec("UPDATE db2_export_zone SET next_cluster_number = ?, next_edge_number = ?, next_node_number = ?"
                 " WHERE zone = ?",
                 {Int(m_nextClusterNumber), Int(m_nextEdgeNumber), Int(m_nextNodeNumber), Int(m_zone)});
}

// Nodes and edges share the cluster number, so both counters restart even if only one of them was
// used up. The change is in memory only and the caller has to Save it. assertionLine tells which
// caller ran past the maximum.
void Db2ExportZone::NextCluster(int assertionLine)
{
    ++m_nextClusterNumber;
    m_nextNodeNumber = 0;
    m_nextEdgeNumber = 0;
    if (static_cast<int64_t>(m_nextClusterNumber) > m_maxClusterNumber)
        AssertionFailed("Db2ExportZone", assertionLine);
}

// The zone's counters hold the next free number, so the node takes the current values and then
// they advance. In cluster 7, node 254 is the last one given out; the next node is number 0 of
// cluster 8. Number 255 is never used.
Db2BorderNode Db2ExportZone::CreateBorderNode()
{
    Db2BorderNode node;
    node.m_rowId = m_root->NewRowId("db2_border_node");
    node.m_exportZone = m_zone;
    node.m_clusterNumber = m_nextClusterNumber;
    node.m_nodeNumber = m_nextNodeNumber;
    m_root->Exec("INSERT INTO db2_border_node (id, export_zone, cluster_number, node_number) VALUES (?, ?, ?, ?)",
                 {Int(node.m_rowId), Int(m_zone), Int(node.m_clusterNumber), Int(node.m_nodeNumber)});
    if (m_nextNodeNumber < 254)
        ++m_nextNodeNumber;
    else
        NextCluster(63);
    // Saved in the same transaction as the node, so the number and the advanced counter are stored
    // or undone together. Otherwise the next run would try the same number again and fail on the
    // UNIQUE constraint.
    Save();
    return node;
}

// Works like CreateBorderNode with the edge counter. An edge made right after a node can lie in
// another cluster: if the node was number 254 of cluster 7, the edge becomes number 0 of cluster
// 8. That is why nodes and edges each carry their own cluster number.
Db2BorderEdge Db2ExportZone::CreateBorderEdge()
{
    Db2BorderEdge edge;
    edge.m_rowId = m_root->NewRowId("db2_border_edge");
    edge.m_exportZone = m_zone;
    edge.m_clusterNumber = m_nextClusterNumber;
    edge.m_edgeNumber = m_nextEdgeNumber;
    m_root->Exec("INSERT INTO db2_border_edge (id, export_zone, cluster_number, edge_number) VALUES (?, ?, ?, ?)",
                 {Int(edge.m_rowId), Int(m_zone), Int(edge.m_clusterNumber), Int(edge.m_edgeNumber)});
    if (m_nextEdgeNumber < 254)
        ++m_nextEdgeNumber;
    else
        NextCluster(83);
    Save();
    return edge;
}

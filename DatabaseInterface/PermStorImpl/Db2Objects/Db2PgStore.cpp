// PostgreSQL back end of the permanent-ID store: a server shared by the compile hosts of a site.
//
// Writers are serialised by one transaction-scoped advisory lock, taken right after BEGIN; it
// stands for the lock on the store's root object and exists before any table does, so even the
// creation of the tables is serialised. The transactions run at READ COMMITTED: every statement
// after the lock sees all that earlier writers committed. Readers take a REPEATABLE READ snapshot.
//
// Statements use '?' placeholders; they are turned into $1, $2, ... here. Integers travel as
// int8 text, byte strings as binary bytea; results come back as text (bytea in hex form).
#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace {

// Key of the store's writer lock ("QVFP").
constexpr long long kWriterLockKey = 0x51564650;
constexpr Oid kInt8Oid = 20;
constexpr Oid kByteaOid = 17;

std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Db2PgStore final : public Db2Store {
public:
    ~Db2PgStore() override { Close(); }

    bool Open(const std::vector<std::pair<std::string, std::string>>& params)
    {
        // libpq keeps the last value of a keyword, and the parameters of a connection URI count
        // where its "dbname" stands: the default timeout goes first, so that a connect_timeout of
        // the configuration file (a keyword or in its URI) wins.
        std::vector<const char*> keys = {"connect_timeout"};
        std::vector<const char*> values = {"10"};
        for (const auto& kv : params) {
            keys.push_back(kv.first.c_str());
            values.push_back(kv.second.c_str());
        }
        keys.push_back("application_name");
        values.push_back("QVFCreator permanent-ID store");
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // expand_dbname = 1: a "dbname" holding a URI is expanded.
        PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            m_lastError = "cannot connect to the PostgreSQL store: " +
                          (conn ? Trimmed(PQerrorMessage(conn)) : std::string("out of memory"));
            PQfinish(conn);
            return false;
        }
        m_conn = conn;
        // Keep server notices (e.g. "relation already exists, skipping") out of stderr.
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
        if (!Plain("SET client_min_messages TO warning") || !Plain("SET bytea_output TO hex")) {
            std::string err = m_lastError;
            Close();
            m_lastError = err;
            return false;
        }
        return true;
    }

    const char* BackEndName() const override { return "postgresql"; }
    bool IsOpen() const override { return m_conn != nullptr; }
    const char* BytesType() const override { return "BYTEA"; }
    // Looked up as the store's statements find their tables (by the search path).
    const char* TableExistsSql() const override
    {
        return "SELECT CASE WHEN to_regclass(convert_from(?, 'UTF8')) IS NULL THEN 0 ELSE 1 END";
    }

    void Close() override
    {
        if (m_conn) {
            if (m_inTransaction)
                Plain("ROLLBACK");
            PQfinish(m_conn);
            m_conn = nullptr;
        }
        m_inTransaction = false;
    }

    bool BeginRead() override { return Begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", false); }

    bool BeginWrite() override { return Begin("BEGIN ISOLATION LEVEL READ COMMITTED", true); }

    bool Commit() override
    {
        if (!CheckCanCommit())
            return false;
        m_inTransaction = false;
        PGresult* res = PQexec(m_conn, "COMMIT");
        bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
        // A failed transaction answers COMMIT with ROLLBACK; that is a failure too.
        if (ok && std::strcmp(PQcmdStatus(res), "ROLLBACK") == 0) {
            ok = false;
            m_lastError = "the transaction was rolled back by the server";
        } else if (!ok) {
            m_lastError = "COMMIT: " + Trimmed(PQerrorMessage(m_conn));
        }
        PQclear(res);
        return ok;
    }

    void Rollback() override
    {
        if (m_inTransaction && m_conn)
            Plain("ROLLBACK");
        m_inTransaction = false;
    }

    bool InTransaction() const override { return m_inTransaction; }

    bool Execute(const std::string& sql, const Db2Params& params, std::vector<Db2Row>* rows) override
    {
        if (!CheckOpen())
            return false;
        std::string text;
        text.reserve(sql.size() + 8);
        size_t count = 0;
        for (char c : sql) {
            if (c == '?')
                text += "$" + std::to_string(++count);
            else
                text += c;
        }
        if (count != params.size()) {
            m_lastError = "wrong number of parameters for: " + sql;
            return false;
        }
        std::vector<std::string> ints(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        std::vector<Oid> types(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const Db2Value& v = params[i];
            switch (v.GetKind()) {
            case Db2Value::Kind::Null:
                values[i] = nullptr;
                types[i] = kInt8Oid;
                break;
            case Db2Value::Kind::Integer:
                ints[i] = std::to_string(v.AsInt());
                values[i] = ints[i].c_str();
                types[i] = kInt8Oid;
                break;
            case Db2Value::Kind::Bytes:
                values[i] = v.AsBytes().data();
                lengths[i] = static_cast<int>(v.AsBytes().size());
                formats[i] = 1;
                types[i] = kByteaOid;
                break;
            }
        }
        PGresult* res = PQexecParams(m_conn, text.c_str(), static_cast<int>(params.size()), types.data(), values.data(),
                                     lengths.data(), formats.data(), 0);
        ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            m_lastError = Trimmed(PQerrorMessage(m_conn)) + " in: " + sql;
            PQclear(res);
            return false;
        }
        bool ok = true;
        if (rows && status == PGRES_TUPLES_OK) {
            int n = PQntuples(res);
            int m = PQnfields(res);
            for (int r = 0; r < n && ok; ++r) {
                Db2Row row;
                row.reserve(static_cast<size_t>(m));
                for (int c = 0; c < m; ++c) {
                    if (PQgetisnull(res, r, c)) {
                        row.emplace_back();
                        continue;
                    }
                    const char* value = PQgetvalue(res, r, c);
                    if (PQftype(res, c) == kByteaOid) {
                        std::string bytes;
                        if (!DecodeBytea(value, &bytes)) {
                            m_lastError = "unreadable bytea value in: " + sql;
                            ok = false;
                            break;
                        }
                        row.push_back(Db2Value::Blob(std::move(bytes)));
                    } else {
                        row.push_back(Db2Value::Int(std::strtoll(value, nullptr, 10)));
                    }
                }
                rows->push_back(std::move(row));
            }
        }
        PQclear(res);
        return ok;
    }

private:
    bool Begin(const char* sql, bool writer)
    {
        if (!CheckCanBegin())
            return false;
        if (!Plain(sql))
            return false;
        m_inTransaction = true;
        if (writer && !Execute("SELECT pg_advisory_xact_lock(?)", {Db2Value::Int(kWriterLockKey)}, nullptr)) {
            std::string err = m_lastError;
            Rollback();
            m_lastError = err;
            return false;
        }
        return true;
    }

    bool Plain(const char* sql)
    {
        PGresult* res = PQexec(m_conn, sql);
        bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok)
            m_lastError = std::string(sql) + ": " + Trimmed(PQerrorMessage(m_conn));
        PQclear(res);
        return ok;
    }

    // bytea output in hex form: "\x" followed by two hex digits per byte.
    static bool DecodeBytea(const char* text, std::string* out)
    {
        if (text[0] != '\\' || text[1] != 'x')
            return false;
        size_t len = std::strlen(text + 2);
        if (len % 2 != 0)
            return false;
        out->resize(len / 2);
        for (size_t i = 0; i < len / 2; ++i) {
            int hi = HexDigit(text[2 + 2 * i]);
            int lo = HexDigit(text[3 + 2 * i]);
            if (hi < 0 || lo < 0)
                return false;
            (*out)[i] = static_cast<char>(hi * 16 + lo);
        }
        return true;
    }

    PGconn* m_conn = nullptr;
    bool m_inTransaction = false;
};

} // namespace

std::unique_ptr<Db2Store> Db2OpenPgStore(const std::vector<std::pair<std::string, std::string>>& params,
                                         std::string* error)
{
    auto store = std::make_unique<Db2PgStore>();
    if (!store->Open(params)) {
        if (error)
            *error = store->LastError();
        return nullptr;
    }
    return store;
}

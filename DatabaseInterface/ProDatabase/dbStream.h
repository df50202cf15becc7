#pragma once
// Forward-only stream over the records of one table: one prepared SELECT walked row by row.
//
//     dbStream<DbPOI> s(dbQuery("m_exportZone=", zone));   // or dbStream<DbPOI> s; for all
//     while (const DbPOI* p = s.next())
//         use(*p, s.currentId());
//
// Records come in the order of the query (insertion order without "order by"). Unlike
// dbCursor, nothing is collected up front and no record is looked up by its id: the table is
// read once, in step with the caller. The current record is owned by the stream and reused:
// every field is overwritten by the next row.
// A stream must end (be destroyed) before its database is closed.
//
// Given a set of fields (dbFields.h), the stream SELECTs and decodes those columns alone:
//     static const dbFieldSet<DbRoutingEdge> kEnds{"m_nodeA", "m_nodeB"};
//     dbStream<DbRoutingEdge> s(dbQuery("m_cluster=", c), kEnds);
// The other fields of the current record keep their default values (unless the caller changes
// them: the stream never touches them).
//
// A stream of a part of the object ids (first..last) reads the records of the query that lie
// there, for a table read in parts on several connections at once (see StreamInParts in
// DbReaderShelf.h); Parted() tells whether the query's order allows it (the order of the ids).

#include <optional>
#include <utility>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"

template <class T> class dbStream {
public:
    dbStream() : dbStream(nullptr) {}
    explicit dbStream(const dbQuery& q) : dbStream(&q) {}
    explicit dbStream(const dbFieldSet<T>& fields) : dbStream(nullptr, &fields) {}
    dbStream(const dbQuery& q, const dbFieldSet<T>& fields) : dbStream(&q, &fields) {}
    dbStream(const dbQuery* q, oid_t first, oid_t last) : m_db(Database())
    {
        m_stmt = m_db->StartStream(T::DbTable(), q, first, last);
        m_parted = m_stmt != nullptr;
    }
    dbStream(const dbQuery* q, const dbFieldSet<T>& fields, oid_t first, oid_t last) : m_db(Database())
    {
        m_fields.emplace(fields);
        m_stmt = m_db->StartStream(T::DbTable(), q, *m_fields, first, last);
        m_parted = m_stmt != nullptr;
    }
    ~dbStream() { ProDatabase::FinishStream(m_stmt); }
    dbStream(const dbStream&) = delete;
    dbStream& operator=(const dbStream&) = delete;

    // Moves to the next record; null at the end.
    T* next()
    {
        if (m_stmt == nullptr)
            return nullptr;
        m_id = m_fields ? m_db->StepStream(m_stmt, T::DbTable(), *m_fields, &m_record)
                        : m_db->StepStream(m_stmt, T::DbTable(), &m_record);
        if (m_id == 0) {
            ProDatabase::FinishStream(m_stmt);
            m_stmt = nullptr;
            return nullptr;
        }
        return &m_record;
    }
    oid_t currentId() const { return m_id; }
    dbReference<T> currentRef() const { return dbReference<T>(m_id); }
    bool Parted() const { return m_parted; }

private:
    static ProDatabase* Database()
    {
        ProDatabase* db = T::GetDatabase();
        if (db == nullptr)
            throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
        return db;
    }
    explicit dbStream(const dbQuery* q, const dbFields* fields = nullptr) : m_db(Database())
    {
        if (fields) {
            m_fields.emplace(*fields);
            m_stmt = m_db->StartStream(T::DbTable(), q, *m_fields);
        } else
            m_stmt = m_db->StartStream(T::DbTable(), q);
    }

    ProDatabase* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::optional<dbFields> m_fields; // none: every field
    oid_t m_id = 0;
    bool m_parted = false;
    T m_record;
};

// Reads the records of the ids (ascending, each once) in their order and calls found(id, record)
// for each one stored, as load() would find them one by one: ids close together are read by one
// stream over their range (the rows between them passed over), the others one at a time. A range
// with a row that does not read (a value its field cannot hold) is read id by id instead, so that
// only the records asked for can fail the read.
template <class T, class Found> void ReadRecordsOf(const std::vector<oid_t>& ids, Found&& found)
{
    // A row streamed costs about an eighth of a record loaded alone: ids at most this many rows
    // apart stay in one range, and a range of fewer ids is read id by id.
    constexpr oid_t kGap = 16;
    constexpr size_t kFewest = 8;
    T one;
    auto byId = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (ids[i] != 0 && load(dbReference<T>(ids[i]), one))
                found(ids[i], one);
    };
    for (size_t from = 0; from < ids.size();) {
        size_t to = from + 1;
        while (to < ids.size() && ids[to] - ids[to - 1] <= kGap)
            ++to;
        if (to - from < kFewest || ids[from] == 0) {
            byId(from, to);
            from = to;
            continue;
        }
        // The records of the range, kept until the whole range is read.
        std::vector<std::pair<oid_t, T>> read;
        bool streamed = false;
        try {
            dbStream<T> s(nullptr, ids[from], ids[to - 1]);
            streamed = s.Parted();
            size_t at = from;
            while (const T* r = streamed ? s.next() : nullptr) {
                while (at < to && ids[at] < s.currentId())
                    ++at;
                if (at < to && ids[at] == s.currentId())
                    read.emplace_back(ids[at], *r);
            }
        } catch (const dbException& e) {
            if (e.getErrCode() != dbException::BadValue)
                throw;
            streamed = false;
        }
        if (streamed)
            for (auto& [id, record] : read)
                found(id, record);
        else
            byId(from, to);
        from = to;
    }
}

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

#include <optional>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"

template <class T> class dbStream {
public:
    dbStream() : dbStream(nullptr) {}
    explicit dbStream(const dbQuery& q) : dbStream(&q) {}
    explicit dbStream(const dbFieldSet<T>& fields) : dbStream(nullptr, &fields) {}
    dbStream(const dbQuery& q, const dbFieldSet<T>& fields) : dbStream(&q, &fields) {}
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

private:
    explicit dbStream(const dbQuery* q, const dbFields* fields = nullptr) : m_db(T::GetDatabase())
    {
        if (m_db == nullptr)
            throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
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
    T m_record;
};

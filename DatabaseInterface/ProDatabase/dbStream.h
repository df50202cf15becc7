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

#include "DatabaseInterface/ProDatabase/ProDatabase.h"

template <class T> class dbStream {
public:
    dbStream() : dbStream(nullptr) {}
    explicit dbStream(const dbQuery& q) : dbStream(&q) {}
    ~dbStream() { ProDatabase::FinishStream(m_stmt); }
    dbStream(const dbStream&) = delete;
    dbStream& operator=(const dbStream&) = delete;

    // Moves to the next record; null at the end.
    T* next()
    {
        if (m_stmt == nullptr)
            return nullptr;
        m_id = m_db->StepStream(m_stmt, T::DbTable(), &m_record);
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
    explicit dbStream(const dbQuery* q) : m_db(T::GetDatabase())
    {
        if (m_db == nullptr)
            throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
        m_stmt = m_db->StartStream(T::DbTable(), q);
    }

    ProDatabase* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    oid_t m_id = 0;
    T m_record;
};

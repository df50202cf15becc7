#pragma once
// Typed cursor over the records of one table.
//
//     dbCursor<DbPOI> c;                      // view only; dbCursorForUpdate allows update/remove
//     dbQuery q("m_exportZone=", zone);
//     if (c.select(q) > 0)
//         do { use(*c); } while (c.next());
//
// select() collects the matching object ids (insertion order unless the query orders) and
// positions on the first; the current record is loaded on demand and owned by the cursor.
//
// After setFields(set) (dbFields.h) the cursor loads the fields of the set alone, and update()
// writes them alone; the other fields of the current record keep what they held (their
// defaults, unless the caller changed them).

#include <optional>

#include <utility>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"

enum dbCursorType { dbCursorViewOnly = 0, dbCursorForUpdate = 1 };

template <class T> class dbCursor {
public:
    explicit dbCursor(dbCursorType type = dbCursorViewOnly) : m_type(type) {}

    // Loads and updates from now on cover the fields of the set alone; clearFields() undoes.
    void setFields(const dbFieldSet<T>& fields)
    {
        m_fields.emplace(fields);
        m_loaded = false;
    }
    void clearFields()
    {
        m_fields.reset();
        m_loaded = false;
    }
    // The set the loads cover; null: whole records.
    const dbFields* fieldSet() const { return m_fields ? &*m_fields : nullptr; }

    int select() { return Run(nullptr); }
    int select(const dbQuery& q) { return Run(&q); }
    int select(const dbQuery& q, dbCursorType type)
    {
        m_type = type;
        return Run(&q);
    }
    // Number of records selected by the last select.
    int getNumberOfRecords() const { return int(m_ids.size()); }
    bool isEmpty() const { return m_ids.empty(); }

    // Current record, null when there is none.
    T* get() { return Current(); }
    T* operator->() { return Current(); }
    T& operator*() { return *Current(); }
    oid_t currentId() const { return m_pos < m_ids.size() ? m_ids[m_pos] : 0; }
    dbReference<T> currentRef() const { return dbReference<T>(currentId()); }
    size_t position() const { return m_pos; }

    // Moves on; returns the new current record, or null (staying put) at the end.
    T* next()
    {
        if (m_pos + 1 >= m_ids.size())
            return nullptr;
        ++m_pos;
        m_loaded = false;
        return Current();
    }
    T* prev()
    {
        if (m_pos == 0 || m_ids.empty())
            return nullptr;
        --m_pos;
        m_loaded = false;
        return Current();
    }
    T* first()
    {
        if (m_ids.empty())
            return nullptr;
        m_pos = 0;
        m_loaded = false;
        return Current();
    }
    T* last()
    {
        if (m_ids.empty())
            return nullptr;
        m_pos = m_ids.size() - 1;
        m_loaded = false;
        return Current();
    }

    // Positions on a record the caller read itself under the id (the selection becomes that
    // record alone, as with at()). The cursor takes the record's contents; record gets the
    // cursor's previous ones (for its next read to reuse).
    T* adopt(oid_t id, T& record)
    {
        m_ids.assign(1, id);
        m_pos = 0;
        std::swap(m_record, record);
        m_loaded = true;
        return &m_record;
    }

    // Positions on the record of a reference (the selection becomes that record alone).
    T* at(const dbReference<T>& ref)
    {
        m_ids.clear();
        m_pos = 0;
        m_loaded = false;
        if (!ref.isNull() && Load(ref.getOid())) {
            m_ids.push_back(ref.getOid());
            m_loaded = true;
            return &m_record;
        }
        return nullptr;
    }

    // Writes the current record back.
    void update()
    {
        RequireCurrentForUpdate();
        if (m_fields)
            Db().UpdateFields(T::DbTable(), m_ids[m_pos], *m_fields, &m_record);
        else
            Db().UpdateRecord(T::DbTable(), m_ids[m_pos], &m_record);
    }
    // Removes the current record; the cursor moves to the next one (or the previous at the end).
    void remove()
    {
        RequireCurrentForUpdate();
        Db().RemoveRecord(T::DbTable(), m_ids[m_pos]);
        m_ids.erase(m_ids.begin() + long(m_pos));
        if (m_pos >= m_ids.size() && m_pos > 0)
            --m_pos;
        m_loaded = false;
    }
    // Removes every selected record.
    void removeAllSelected()
    {
        RequireUpdate();
        for (oid_t id : m_ids)
            Db().RemoveRecord(T::DbTable(), id);
        m_ids.clear();
        m_pos = 0;
        m_loaded = false;
    }
    // Removes every record of the table.
    void removeAll()
    {
        RequireUpdate();
        Db().RemoveAll(T::DbTable());
        m_ids.clear();
        m_pos = 0;
        m_loaded = false;
    }

private:
    ProDatabase& Db() const
    {
        ProDatabase* db = T::GetDatabase();
        if (db == nullptr)
            throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
        return *db;
    }
    int Run(const dbQuery* q)
    {
        m_ids = Db().SelectIds(T::DbTable(), q);
        m_pos = 0;
        m_loaded = false;
        return int(m_ids.size());
    }
    T* Current()
    {
        if (m_pos >= m_ids.size())
            return nullptr;
        if (!m_loaded) {
            if (!m_fields)
                m_record = T();
            if (!Load(m_ids[m_pos]))
                return nullptr;
            m_loaded = true;
        }
        return &m_record;
    }
    bool Load(oid_t oid)
    {
        return m_fields ? Db().LoadFields(T::DbTable(), oid, *m_fields, &m_record)
                        : Db().LoadRecord(T::DbTable(), oid, &m_record);
    }
    void RequireUpdate() const
    {
        if (m_type != dbCursorForUpdate)
            throw dbException(dbException::ReadOnly, std::string("view-only cursor on ") + T::DbTableName());
    }
    void RequireCurrentForUpdate()
    {
        RequireUpdate();
        if (Current() == nullptr)
            throw dbException(dbException::NoCurrentRecord, std::string("no current record in ") + T::DbTableName());
    }

    dbCursorType m_type;
    std::vector<oid_t> m_ids;
    size_t m_pos = 0;
    bool m_loaded = false;
    std::optional<dbFields> m_fields; // none: whole records
    T m_record;
};

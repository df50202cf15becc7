#pragma once
// Some fields of a record class, read and written alone: a phase that needs three of thirty
// fields SELECTs and decodes those three columns, not the whole record.
//
//     static const dbFieldSet<DbRoutingEdge> kEnds{"m_nodeA", "m_nodeB", "m_length"};
//
//     dbStream<DbRoutingEdge> s(dbQuery("m_cluster=", c), kEnds); // or s(kEnds) for all rows
//     while (const DbRoutingEdge* e = s.next())                    // the other fields stay
//         use(e->m_nodeA, e->m_nodeB, e->m_length);                // default
//
//     load(ref, edge, kEnds);    // reads the three fields into edge, leaves its others alone
//     update(ref, edge, kEnds);  // writes the three fields alone (the other columns keep theirs)
//
//     dbCursor<DbRoutingEdge> c;
//     c.setFields(kEnds);        // its loads (current record, at()) and update() use the set
//
// Names are field paths: "m_rect", or "m_generalAttributes.m_ramp" for a component of an
// embedded structure; a structure named whole brings all its components. Arrays are read and
// written whole (they are one column). The order of the names does not matter: the fields are
// read in stored order. A name that is no field of the class throws dbException(QueryError)
// when the set is made. An empty set reads no field (a stream then gives the object ids alone).
// A set does not change once made and may be shared by threads.
//
// Reads through a set always ask SQLite (records a connection keeps for repeated loads are not
// consulted); a write through a set makes a kept copy of the row old, as any write does.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"

namespace dbstore {
struct Selection;
}

class dbFields {
public:
    dbFields(const dbmeta::TableDesc& table, const std::vector<std::string>& names);

    const dbmeta::TableDesc& Table() const { return *m_table; }
    const dbstore::Selection& Selected() const { return *m_selection; }
    // The selected columns in stored order, one per line: equal for sets of the same columns.
    const std::string& Key() const { return m_key; }
    size_t ColumnCount() const { return m_columns; }

private:
    const dbmeta::TableDesc* m_table;
    std::shared_ptr<const dbstore::Selection> m_selection;
    std::string m_key;
    size_t m_columns = 0;
};

// A set of fields of record class T.
template <class T> class dbFieldSet : public dbFields {
public:
    dbFieldSet(std::initializer_list<const char*> names)
        : dbFields(T::DbTable(), std::vector<std::string>(names.begin(), names.end()))
    {
    }
    explicit dbFieldSet(const std::vector<std::string>& names) : dbFields(T::DbTable(), names) {}
};

// Loads the fields of the set from the record a reference points to; the other members of
// record are left as they are. false for the null reference or a missing record.
template <class T> bool load(const dbReference<T>& ref, T& record, const dbFieldSet<T>& fields)
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr || ref.isNull())
        return false;
    return db->LoadFields(T::DbTable(), ref.getOid(), fields, &record);
}

// Writes the fields of the set of a record back under its reference; its other columns stay.
template <class T> void update(const dbReference<T>& ref, const T& record, const dbFieldSet<T>& fields)
{
    ProDatabase* db = T::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + T::DbTableName());
    db->UpdateFields(T::DbTable(), ref.getOid(), fields, &record);
}

#pragma once
// Value types of the persistent records and the declarative field lists.
//
// A record class lists its fields once, in stored order, with QVF_DB_TABLE (tables) or
// QVF_DB_STRUCT_FIELDS (embedded structures) in its .cpp file. From that list the layer
// derives the table definition, the binding of inserts, updates and reads, the query
// translation and the checks of ProDatabase::CreateIndex.
//
// Field kinds and their storage in SQLite (column names are the field names; a component of
// an embedded structure is named by its path, "m_position.m_x"):
//   bool, int1, int2, int4, int8  INTEGER column, the value as signed integer of its width
//   string                        TEXT column (8-bit text, stored byte for byte)
//   reference to T                INTEGER column holding the object id (rowid) of T, NULL when null
//   rectangle                     four INTEGER columns "<name>.lowX", "<name>.lowY",
//                                 "<name>.highX", "<name>.highY"; with an index also an
//                                 rtree_i32 table "<Table>.<name>" kept by triggers
//   array of integer/bool/ref     BLOB column: packed little-endian elements of the element width
//                                 (references 4 bytes, 0 = null)
//   array of anything else        TEXT column holding the compact list as a BLOB (DbStorage.h:
//                                 a shape hash, a count and varints); a JSON text there (what
//                                 files written before hold: structures as objects keyed by field
//                                 name, references as numbers or null, rectangles as [lx,ly,hx,hy])
//                                 reads as well. SQL looking into the elements takes the JSON of
//                                 qvf_json(column, 'Table', 'field path'), as queries do.
//   embedded structure            its components in line

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class ProDatabase;

typedef uint32_t oid_t;

// Reference to a record of table T of the same database; object id 0 is the null reference.
template <class T> class dbReference {
public:
    dbReference() = default;
    explicit dbReference(oid_t oid) : m_oid(oid) {}
    oid_t getOid() const { return m_oid; }
    bool isNull() const { return m_oid == 0; }
    void setNull() { m_oid = 0; }
    bool operator==(const dbReference& o) const { return m_oid == o.m_oid; }
    bool operator!=(const dbReference& o) const { return m_oid != o.m_oid; }
    bool operator<(const dbReference& o) const { return m_oid < o.m_oid; }
    typedef T Target;

private:
    oid_t m_oid = 0;
};

// Variable-length array of a record; owns its elements.
template <class E> class dbArray : public std::vector<E> {
public:
    using std::vector<E>::vector;
    size_t length() const { return this->size(); }
    const E& get(size_t i) const { return (*this)[i]; }
    void append(const E& e) { this->push_back(e); }
};

// Rectangle: lower corner (x, y), then upper corner (x, y).
struct dbRectangle {
    int32_t boundary[4] = {0, 0, 0, 0};
    dbRectangle() = default;
    dbRectangle(int32_t lowX, int32_t lowY, int32_t highX, int32_t highY) : boundary{lowX, lowY, highX, highY} {}
    int32_t lowX() const { return boundary[0]; }
    int32_t lowY() const { return boundary[1]; }
    int32_t highX() const { return boundary[2]; }
    int32_t highY() const { return boundary[3]; }
    // Closed rectangles: touching counts as overlapping.
    bool overlaps(const dbRectangle& r) const
    {
        return boundary[0] <= r.boundary[2] && r.boundary[0] <= boundary[2] && boundary[1] <= r.boundary[3] &&
               r.boundary[1] <= boundary[3];
    }
    bool operator==(const dbRectangle& o) const
    {
        return boundary[0] == o.boundary[0] && boundary[1] == o.boundary[1] && boundary[2] == o.boundary[2] &&
               boundary[3] == o.boundary[3];
    }
};

namespace dbmeta {
enum class Kind { Bool, Int1, Int2, Int4, Int8, String, Reference, Rectangle, Struct, Array };

struct FieldDesc;
typedef std::vector<FieldDesc> FieldList;

struct TypeDesc {
    Kind kind;
    int width = 0;                              // integers and bool: bytes; reference: 4
    bool isUnsigned = false;                    // integers: the member's type has no sign
    const char* structName = nullptr;           // Struct
    const FieldList& (*fields)() = nullptr;     // Struct
    const TypeDesc* element = nullptr;          // Array
    size_t (*arraySize)(const void*) = nullptr; // Array
    void (*arrayResize)(void*, size_t) = nullptr;
    void* (*arrayAt)(void*, size_t) = nullptr;
    void (*arraySwap)(void*, void*) = nullptr;
    const char* (*targetTable)() = nullptr; // Reference
};

struct FieldDesc {
    const char* name;
    const TypeDesc* type;
    void* (*access)(void*);
    bool indexed;
};

// Library type name of a field type, as the schema listing shows it.
std::string TypeName(const TypeDesc* t);
// true for integers, bools and references (the kinds stored as INTEGER columns).
bool IsIntegerType(const TypeDesc* t);
// true for arrays stored as packed BLOB (integer, bool and reference elements).
bool IsPackedArray(const TypeDesc* t);

template <class T, class = void> struct HasFields : std::false_type {
};
template <class T> struct HasFields<T, std::void_t<decltype(T::DbFields())>> : std::true_type {
};

template <class T> struct IsReference : std::false_type {
};
template <class T> struct IsReference<dbReference<T>> : std::true_type {
};
template <class T> struct IsArray : std::false_type {
};
template <class E> struct IsArray<dbArray<E>> : std::true_type {
};

template <class M> const TypeDesc* TypeOf();

template <class M> struct TypeDescFor {
    static TypeDesc Make()
    {
        TypeDesc d{Kind::Bool};
        if constexpr (std::is_same_v<M, bool>) {
            d.kind = Kind::Bool;
            d.width = 1;
        } else if constexpr (std::is_integral_v<M>) {
            static_assert(sizeof(M) == 1 || sizeof(M) == 2 || sizeof(M) == 4 || sizeof(M) == 8);
            d.kind = sizeof(M) == 1   ? Kind::Int1
                     : sizeof(M) == 2 ? Kind::Int2
                     : sizeof(M) == 4 ? Kind::Int4
                                      : Kind::Int8;
            d.width = int(sizeof(M));
            d.isUnsigned = std::is_unsigned_v<M>;
        } else if constexpr (std::is_same_v<M, std::string>) {
            d.kind = Kind::String;
        } else if constexpr (std::is_same_v<M, dbRectangle>) {
            d.kind = Kind::Rectangle;
        } else if constexpr (IsReference<M>::value) {
            d.kind = Kind::Reference;
            d.width = 4;
            d.targetTable = &M::Target::DbTableName;
        } else if constexpr (IsArray<M>::value) {
            typedef typename M::value_type E;
            d.kind = Kind::Array;
            d.element = TypeOf<E>();
            d.arraySize = [](const void* a) { return static_cast<const M*>(a)->size(); };
            d.arrayResize = [](void* a, size_t n) { static_cast<M*>(a)->resize(n); };
            d.arrayAt = [](void* a, size_t i) -> void* { return &(*static_cast<M*>(a))[i]; };
            d.arraySwap = [](void* a, void* b) { static_cast<M*>(a)->swap(*static_cast<M*>(b)); };
        } else {
            static_assert(HasFields<M>::value, "a field type must be a database type or a described structure");
            d.kind = Kind::Struct;
            d.structName = M::DbStructName();
            d.fields = &M::DbFields;
        }
        return d;
    }
};

template <class M> const TypeDesc* TypeOf()
{
    static const TypeDesc d = TypeDescFor<M>::Make();
    return &d;
}

template <class P> struct MemberTraits;
template <class C, class M> struct MemberTraits<M C::*> {
    typedef C Class;
    typedef M Member;
};

template <auto MP> void* AccessMember(void* o)
{
    typedef typename MemberTraits<decltype(MP)>::Class C;
    return &(static_cast<C*>(o)->*MP);
}

template <auto MP> FieldDesc MakeField(const char* name, bool indexed)
{
    return FieldDesc{name, TypeOf<typename MemberTraits<decltype(MP)>::Member>(), &AccessMember<MP>, indexed};
}

// Everything the layer needs to know of one table.
struct TableDesc {
    const char* name;
    const FieldList& (*fields)();
    void* (*create)();
    void (*destroy)(void*);
    void (*assign)(void*, const void*);
    ProDatabase* database = nullptr;
    size_t recordSize = 0; // sizeof the record class
};
} // namespace dbmeta

// Declarations inside a record class (table) or an embedded structure.
#define QVF_DB_RECORD(Class)                                                                                           \
public:                                                                                                                \
    static const char* DbTableName()                                                                                   \
    {                                                                                                                  \
        return #Class;                                                                                                 \
    }                                                                                                                  \
    static const char* DbStructName()                                                                                  \
    {                                                                                                                  \
        return #Class;                                                                                                 \
    }                                                                                                                  \
    static const ::dbmeta::FieldList& DbFields();                                                                      \
    static ::dbmeta::TableDesc& DbTable();                                                                             \
    static ProDatabase* GetDatabase()                                                                                  \
    {                                                                                                                  \
        return DbTable().database;                                                                                     \
    }                                                                                                                  \
    static void SetDatabase(ProDatabase* db)                                                                           \
    {                                                                                                                  \
        DbTable().database = db;                                                                                       \
    }

#define QVF_DB_STRUCT(Name)                                                                                            \
public:                                                                                                                \
    static const char* DbStructName()                                                                                  \
    {                                                                                                                  \
        return Name;                                                                                                   \
    }                                                                                                                  \
    static const ::dbmeta::FieldList& DbFields();

// Field list entries (in stored order) for the definitions below.
#define QVF_FIELD(member) ::dbmeta::MakeField<&Self::member>(#member, false)
#define QVF_INDEXED(member) ::dbmeta::MakeField<&Self::member>(#member, true)

#define QVF_DB_STRUCT_FIELDS(Class, ...)                                                                               \
    const ::dbmeta::FieldList& Class::DbFields()                                                                       \
    {                                                                                                                  \
        typedef Class Self;                                                                                            \
        static const ::dbmeta::FieldList f = {__VA_ARGS__};                                                            \
        return f;                                                                                                      \
    }

#define QVF_DB_TABLE(Class, ...)                                                                                       \
    QVF_DB_STRUCT_FIELDS(Class, __VA_ARGS__)                                                                           \
    ::dbmeta::TableDesc& Class::DbTable()                                                                              \
    {                                                                                                                  \
        static ::dbmeta::TableDesc t{                                                                                  \
            #Class,                                                                                                    \
            &Class::DbFields,                                                                                          \
            []() -> void* { return new Class(); },                                                                     \
            [](void* p) { delete static_cast<Class*>(p); },                                                            \
            [](void* d, const void* s) { *static_cast<Class*>(d) = *static_cast<const Class*>(s); },                   \
            nullptr,                                                                                                   \
            sizeof(Class)};                                                                                            \
        return t;                                                                                                      \
    }

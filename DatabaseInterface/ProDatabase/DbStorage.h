#pragma once
// Internal: mapping of field lists onto SQLite columns, values, compact lists and JSON texts.

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dbstore {
struct Column {
    std::string name; // field path, rectangle corners as "<path>.lowX" etc.
    std::string decl; // declared SQLite type
};

// A stored value its field cannot hold: NULL, a real number, a text or a blob where an integer
// is stored, an integer beyond the field's width, a packed array of a broken length, or an array
// text that does not parse or holds such a value. The reads throw it with the statement's column;
// ProDatabase turns it into a dbException naming the table, the row and the column.
struct BadValue {
    int column;
    std::string reason;
};

// Whether an integer fits a field of type t (an integer, bool or reference type): its own range;
// for an unsigned member also the negative values of its width, as the layer stores an unsigned
// value (the signed integer of the same bits). A reference is 0 (null) or a positive 32-bit id.
bool IntegerFits(const dbmeta::TypeDesc* t, int64_t v);
// The stored integers a field of type t takes, as IntegerFits counts them; false for a type that
// is no integer, bool or reference.
bool IntegerRange(const dbmeta::TypeDesc* t, int64_t& low, int64_t& high);
// "the 32-bit signed range" and the like, for messages.
std::string RangeName(const dbmeta::TypeDesc* t);
// What is wrong with column col of the current row for an integer field of type t (as a read
// would throw it); empty when the value is good.
std::string IntegerProblem(sqlite3_stmt* stmt, int col, const dbmeta::TypeDesc* t);

// Columns of a field list in stored order.
void Flatten(const dbmeta::FieldList& fields, const std::string& prefix, std::vector<Column>& out);

// Binds the fields of obj to parameters first, first+1, ...; returns the next parameter.
int BindFields(sqlite3_stmt* stmt, int first, const dbmeta::FieldList& fields, const void* obj);
// Reads the fields of obj from columns first, first+1, ...; returns the next column.
int ReadFields(sqlite3_stmt* stmt, int first, const dbmeta::FieldList& fields, void* obj);

// The columns of a table's records as one flat sequence of steps, each at a fixed offset in the
// record (embedded structures resolved): a whole record is read or bound by walking it, without
// the field list's recursion and accessor calls. Made once per table and connection.
struct Layout {
    enum Op : uint8_t { Bool, Int1, Int2, Int4, Int8, Reference, String, Rectangle, Packed, Json };
    struct Step {
        Op op;
        uint32_t offset;
        const dbmeta::TypeDesc* type; // Packed and Json: the array type
    };
    std::vector<Step> steps;
};
// false when a member of the record does not lie inside the record object (the field list is
// then read and bound as it is).
bool MakeLayout(const dbmeta::TableDesc& table, Layout& out);
// The same for some fields of a record class: sample is a record of recordSize bytes that the
// fields' accessors reach into.
bool MakeLayout(const dbmeta::FieldList& fields, void* sample, size_t recordSize, Layout& out);
// As ReadFields and BindFields, for the whole record.
int ReadLayout(sqlite3_stmt* stmt, int first, const Layout& layout, void* obj);
int BindLayout(sqlite3_stmt* stmt, int first, const Layout& layout, const void* obj);
// The arrays (Packed and Json steps) of a layout.
size_t ArraySteps(const Layout& layout);
// As BindLayout, with the bytes of the record's arrays made in arrays[0 .. ArraySteps) and bound
// from there without a copy: they must stay as they are until the statement has run (a string
// keeps its room for the next record bound through it).
int BindLayoutKept(sqlite3_stmt* stmt, int first, const Layout& layout, const void* obj, std::string* arrays);
// The bytes of the record's arrays as BindLayoutKept makes them, into arrays[0 .. ArraySteps).
void PackArrays(const Layout& layout, const void* obj, std::string* arrays);
// As BindLayoutKept with the arrays made already (PackArrays of the same record).
int BindLayoutPacked(sqlite3_stmt* stmt, int first, const Layout& layout, const void* obj, const std::string* arrays);
// What a parameter of a kept statement holds since it was last bound (SQLite keeps bindings
// across runs of a statement), so that a value it holds already is not bound again.
struct BoundValue {
    enum Kind : uint8_t { kUnknown, kNull, kInteger, kText, kBlob };
    Kind kind = kUnknown;
    int64_t value = 0;           // kInteger; kText and kBlob: the length
    const void* bytes = nullptr; // kText and kBlob: bound without a copy
};
// As BindLayoutPacked, for a statement kept with its bindings: bound[i] tells what parameter i
// holds (kept by the caller for the statement, at least as many as its parameters and one).
// Parameters that hold the value already stay as they are; bytes bound without a copy count as
// the same when their room and length are (SQLite reads them when the statement runs).
int BindLayoutChanged(sqlite3_stmt* stmt, int first, const Layout& layout, const void* obj, const std::string* arrays,
                      std::vector<BoundValue>& bound);

// Some fields of a field list, for reading or writing them alone: each item is a field of the
// list or a component of an embedded structure (reached through path), in stored order.
struct Selection {
    struct Item {
        std::vector<const dbmeta::FieldDesc*> path; // outermost field first; the chosen one last
    };
    std::vector<Item> items;
    std::vector<Column> columns; // of the items, in order
    // When every item is a whole field of the list: their flat layout (ReadSelected walks it);
    // empty otherwise.
    Layout layout;
};
// The items named by field paths ("a", or "a.b" into embedded structures); a structure named
// whole takes in its components named besides it. false (and the name in unknown) for a name
// that is no field of the list.
bool Select(const dbmeta::FieldList& fields, const std::vector<std::string>& names, Selection& out,
            std::string& unknown);
// As BindFields and ReadFields, for the selected fields alone.
int BindSelected(sqlite3_stmt* stmt, int first, const Selection& selection, const void* obj);
int ReadSelected(sqlite3_stmt* stmt, int first, const Selection& selection, void* obj);

// Exchanges the stored fields of a and b (members outside the field list, or outside the
// selection, stay where they are): what a read into a gave moves to b without a copy.
void SwapFields(const dbmeta::FieldList& fields, void* a, void* b);
void SwapSelected(const Selection& selection, void* a, void* b);

// Copies the stored fields of src to dst (what a write of src and a read into dst would give;
// members outside the field list are left alone). Returns an estimate of the bytes the copy
// holds outside the object itself (texts and array elements).
size_t CopyFields(const dbmeta::FieldList& fields, const void* src, void* dst);
// The same for the selected fields alone.
void CopySelected(const Selection& selection, const void* src, void* dst);

// JSON form of a value of type t (arrays of structures and other non-packed arrays).
void ToJson(const dbmeta::TypeDesc* t, const void* v, std::string& out);
// Parses a JSON text into a value of type t; false on a malformed text or a value its field
// cannot hold (what is wrong, with the element and field, in why when given).
bool FromJson(const dbmeta::TypeDesc* t, const char* text, size_t len, void* v, std::string* why = nullptr);

// Compact binary form of the arrays that are not packed (structures, texts, rectangles and
// arrays as elements), the form the layer stores them in (as BLOB; a TEXT value of such a column
// is the JSON form of files written before, read as well):
//   4 bytes   shape of the array type (a hash of its kinds, widths and field names, little-endian):
//             a list stored for another form of the type is refused, not misread
//   varint    number of elements, then the elements: integers and bools as zigzag varints,
//             references as varints of the object id (0 = null), texts as a varint length and
//             the bytes, rectangles as four zigzag varints, structures as their fields in order,
//             arrays as a varint count and the elements.
// FromCompact fails (what is wrong, with the element and field, in why) on a list that breaks
// off, holds bytes behind its end, a value its field cannot hold, or another shape.
void ToCompact(const dbmeta::TypeDesc* arrayType, const void* v, std::string& out);
bool FromCompact(const dbmeta::TypeDesc* arrayType, const void* data, size_t len, void* v, std::string* why = nullptr);
uint32_t CompactShape(const dbmeta::TypeDesc* arrayType);
// Number of elements of a list in the compact form (0 for bytes that do not start one).
size_t CompactLength(const void* data, size_t len);
// Number of elements of a JSON array text (its top-level values).
size_t JsonLength(const char* text, size_t len);

// Packed little-endian form of an array of integers, bools or references.
void ToPacked(const dbmeta::TypeDesc* arrayType, const void* v, std::string& out);
bool FromPacked(const dbmeta::TypeDesc* arrayType, const void* data, size_t len, void* v);

// Registers the table-valued function qvf_each(blob, width) that lists the elements of a
// packed array (width < 0: references, 0 listed as NULL).
int RegisterEach(sqlite3* db);
// Registers the function qvf_json(value, table, field path) that gives the JSON text of a stored
// array of one of the tables (a compact list converted, a text as it is, NULL as NULL), for SQL
// that looks into the elements (json_each, json_extract). tables must outlive the connection.
int RegisterJson(sqlite3* db, const dbSchema& tables);

std::string Quote(const std::string& identifier);
} // namespace dbstore

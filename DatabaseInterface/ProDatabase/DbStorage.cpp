/*
 * Moves records between C++ memory and SQLite rows, driven by field descriptors instead of code
 * for each table. Flatten fixes the column order; the bind and read functions walk the same fields
 * in that order, either through the accessors or through a Layout of precomputed offsets.
 * Integers, texts and rectangles take plain columns, integer arrays become packed bytes, and other
 * arrays take the compact form, with JSON still readable as an older form. A stored value that
 * does not fit its field is thrown as BadValue with its column and reason. The rest copies and
 * swaps records in memory and registers the SQL helpers qvf_each and qvf_json, which open stored
 * arrays to queries.
 */
#include "DatabaseInterface/ProDatabase/DbStorage.h"

#include "DatabaseInterface/ProDatabase/dbColumnScan.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

using dbmeta::FieldDesc;
using dbmeta::FieldList;
using dbmeta::Kind;
using dbmeta::TypeDesc;

namespace dbmeta {
// Besides messages, this text becomes the declared type of plain integer columns in Flatten and
// part of the text ComputeShape hashes. Changing a spelling therefore changes the table
// declarations and makes compact lists already stored be refused as another shape. An array
// recurses into its element, giving for example "array of int4".
std::string TypeName(const TypeDesc* t)
{
    switch (t->kind) {
    case Kind::Bool:
        return "bool";
    case Kind::Int1:
        return "int1";
    case Kind::Int2:
        return "int2";
    case Kind::Int4:
        return "int4";
    case Kind::Int8:
        return "int8";
    case Kind::String:
        return "string";
    case Kind::Reference:
        return std::string("reference to ") + t->targetTable();
    case Kind::Rectangle:
        return "rectangle";
    case Kind::Struct:
        return t->structName;
    case Kind::Array:
        return "array of " + TypeName(t->element);
    }
    return "?";
}

// Reference counts as an integer here, so an array of references is packed just like an array of
// int4.
bool IsIntegerType(const TypeDesc* t)
{
    switch (t->kind) {
    case Kind::Bool:
    case Kind::Int1:
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8:
    case Kind::Reference:
        return true;
    default:
        return false;
    }
}

// This choice runs through the whole storage code: a packed array is stored as bare element bytes,
// other arrays in the compact form with a shape in front. Flatten, OpOf, CopyValue and
// JsonFunction all rely on it giving the same answer for the same type.
bool IsPackedArray(const TypeDesc* t)
{
    return t->kind == Kind::Array && IsIntegerType(t->element);
}
} // namespace dbmeta

namespace dbstore {

// Gives the inclusive limits of the integers a field accepts, or false for a type that holds none,
// in which case low and high stay as they were. Bool accepts any 64-bit value because reading
// turns non-zero into true. An unsigned field keeps the signed lower limit: with one byte it
// accepts -128 to 255, since the byte 200 is read out of memory as -56 and written to the file
// that way.
bool IntegerRange(const TypeDesc* t, int64_t& low, int64_t& high)
{
    switch (t->kind) {
    case Kind::Bool:
    case Kind::Int8:
        low = INT64_MIN;
        high = INT64_MAX;
        return true;
    case Kind::Reference:
        low = 0;
        high = int64_t(UINT32_MAX);
        return true;
    case Kind::Int1:
    case Kind::Int2:
    case Kind::Int4: {
        // For a width of 2, bits is 16 and the range is -32768 to 32767, or to 65535 when
        // unsigned. Int8 has its own case above because a shift by 64 would be undefined; here the
        // largest shift is 32, which fits the 64-bit constant.
        const int bits = 8 * t->width;
        low = -(int64_t(1) << (bits - 1));
        high = t->isUnsigned ? (int64_t(1) << bits) - 1 : (int64_t(1) << (bits - 1)) - 1;
        return true;
    }
    default:
        return false;
    }
}

// A type that holds no integer fits nothing, because IntegerRange then returns false before the
// limits are compared.
bool IntegerFits(const TypeDesc* t, int64_t v)
{
    int64_t low = 0, high = 0;
    return IntegerRange(t, low, high) && v >= low && v <= high;
}

// Worded to follow "lies outside", giving for example "the 16-bit signed range". The callers build
// the full sentence.
std::string RangeName(const TypeDesc* t)
{
    if (t->kind == Kind::Reference)
        return "the object ids";
    return "the " + std::to_string(8 * t->width) + "-bit " + (t->isUnsigned ? "unsigned" : "signed") + " range";
}

namespace {
// What a column holds, for messages: "NULL", "the text 'abc'", "the real number 1.5", "a blob".
std::string Holding(sqlite3_stmt* stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_FLOAT: {
        // 17 significant digits are enough to tell any two doubles apart, so the message shows the
        // stored value and not a rounded neighbour.
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(stmt, col));
        return std::string("the real number ") + buf;
    }
    case SQLITE_TEXT: {
        // The text is fetched before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then counts the bytes of the converted form. The message shows at
        // most the first 40 bytes, so a huge text does not flood it.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        std::string shown(text ? text : "", size_t(std::min(sqlite3_column_bytes(stmt, col), 40)));
        return "the text '" + shown + "'";
    }
    case SQLITE_BLOB:
        return "a blob";
    default:
        return std::to_string(sqlite3_column_int64(stmt, col));
    }
}

// The integer of a column for a field of type t; a NULL (unless it is a null reference), another
// kind of value, or an integer beyond the field's range is thrown as BadValue.
// The column is looked up once, through its value (every column call locks the connection).
inline int64_t IntegerAt(sqlite3_stmt* stmt, int col, const TypeDesc* t)
{
    sqlite3_value* value = sqlite3_column_value(stmt, col);
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_INTEGER) {
        // A null reference is stored as NULL and stands as 0 in memory; BindScalarStep makes the
        // opposite turn. For other types NULL is a bad value and not a silent zero.
        if (type == SQLITE_NULL && t->kind == Kind::Reference)
            return 0;
        // The good path makes no text at all; the reason is worked out from the column again once
        // the value is known to be bad.
        throw BadValue{col, IntegerProblem(stmt, col, t)};
    }
    const int64_t v = sqlite3_value_int64(value);
    if (!IntegerFits(t, v))
        throw BadValue{col, IntegerProblem(stmt, col, t)};
    return v;
}
} // namespace

// Applies the rules of IntegerAt without throwing and returns the reason, or an empty text when
// the value is acceptable. The two must be changed together: if IntegerAt refused something that
// passes here, it would throw a BadValue with no reason in it.
std::string IntegerProblem(sqlite3_stmt* stmt, int col, const TypeDesc* t)
{
    const int type = sqlite3_column_type(stmt, col);
    if (type == SQLITE_NULL && t->kind == Kind::Reference)
        return std::string();
    if (type != SQLITE_INTEGER)
        return Holding(stmt, col) + " where an integer is stored";
    const int64_t v = sqlite3_column_int64(stmt, col);
    if (!IntegerFits(t, v))
        return std::to_string(v) + " lies outside " + RangeName(t);
    return std::string();
}

namespace {

// Widens the integer at p to 64 bits. Sizes below 8 bytes are sign-extended whatever isUnsigned
// says, so an unsigned byte 200 comes out as -56; a reference is the exception and is widened
// without a sign. The copies through memcpy need no alignment. A type that holds no integer gives
// 0.
int64_t ReadInt(const TypeDesc* t, const void* p)
{
    switch (t->kind) {
    case Kind::Bool:
        return *static_cast<const bool*>(p) ? 1 : 0;
    case Kind::Int1: {
        int8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    case Kind::Int2: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case Kind::Int4: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case Kind::Int8: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case Kind::Reference: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0;
    }
}

// Counterpart of ReadInt. The value is narrowed to its low bits with no check here, so callers
// test the range first. For an unsigned byte both 200 and -56 leave the byte 0xC8, which is why
// IntegerRange may accept either.
void WriteInt(const TypeDesc* t, void* p, int64_t v)
{
    switch (t->kind) {
    case Kind::Bool:
        *static_cast<bool*>(p) = v != 0;
        break;
    case Kind::Int1: {
        int8_t x = int8_t(v);
        std::memcpy(p, &x, 1);
        break;
    }
    case Kind::Int2: {
        int16_t x = int16_t(v);
        std::memcpy(p, &x, 2);
        break;
    }
    case Kind::Int4: {
        int32_t x = int32_t(v);
        std::memcpy(p, &x, 4);
        break;
    }
    case Kind::Int8:
        std::memcpy(p, &v, 8);
        break;
    case Kind::Reference: {
        uint32_t x = uint32_t(v);
        std::memcpy(p, &x, 4);
        break;
    }
    default:
        break;
    }
}

// The bytes one element takes in the packed form. Bool is stored as one byte whatever its
// descriptor gives as width.
int ElementBytes(const TypeDesc* e)
{
    return e->kind == Kind::Bool ? 1 : e->width;
}

// The order is that of dbRectangle::boundary: index 0 is bound to the .lowX column, index 3 to
// .highY. Reading and binding count on it.
const char* const kCorner[4] = {".lowX", ".lowY", ".highX", ".highY"};

void AppendJsonString(const std::string& s, std::string& out)
{
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += char(c);
    }
    out += '"';
}

// Minimal JSON reader for the texts ToJson writes (and SQLite's own json functions accept).
// A value its field cannot hold (a fraction, an integer beyond the field's width, null where no
// reference is stored) fails the read like a syntax error; why tells what and where.
// What is wrong with a stored list and where, for its readers: the first fault found, with the
// elements and fields it lies in put before it on the way out.
struct ListProblem {
    std::string why;

    // Keeps the first reason and ignores later ones, since the first fault is the one nearest the
    // cause. It returns false so that a reader can report and fail in one statement.
    bool Why(std::string text)
    {
        if (why.empty())
            why = std::move(text);
        return false;
    }
    // Puts the element ("element 3, ") or field ("m_x: ") a failure lies in before what was wrong.
    bool Within(const std::string& where)
    {
        // The prefixes are added from the inside out while the failed reads return. A bad member
        // of the fourth element first sets "300 lies outside the 8-bit signed range", then gets
        // "m_x: " and last "element 3, " in front. An empty reason stays empty, which is how
        // FromJson recognises a plain syntax error.
        if (!why.empty())
            why = where + why;
        return false;
    }
    // Whether x lies in the range of the integer type t.
    bool Fits(const TypeDesc* t, int64_t x)
    {
        return IntegerFits(t, x) || Why(std::to_string(x) + " lies outside " + RangeName(t));
    }
};

// Reads forward through the characters from p to end without needing a terminating nul; the text
// must outlive the reader. A method that returns true has moved p behind what it read. False comes
// either with why set, for a value that cannot be held, or with why empty, for a syntax error that
// FromJson describes from the position of p.
struct JsonReader : ListProblem {
    const char* p;
    const char* end;

    JsonReader(const char* from, const char* to) : p(from), end(to) {}

    void Ws()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
            ++p;
    }
    // On false nothing but white space has been passed, so the caller can go on to try another
    // character at the same place. The loops over lists depend on this: they try a comma and then
    // the closing bracket.
    bool Lit(char c)
    {
        Ws();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    bool Word(const char* w)
    {
        Ws();
        size_t n = std::strlen(w);
        // The remaining length is compared first, since memcmp would otherwise run past the end of
        // a text that breaks off in the middle of a word.
        if (size_t(end - p) >= n && std::memcmp(p, w, n) == 0) {
            p += n;
            return true;
        }
        return false;
    }
    // An integer is read in place; a number with a fraction or an exponent (not written by
    // ToJson, but valid JSON) is truncated towards zero.
    bool Number(int64_t& v)
    {
        Ws();
        const char* s = p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        bool plain = true;
        // Takes the whole run of characters a number may contain, in whatever order, and leaves
        // the judgement to the conversions below and to Integer. The flag plain stays true when
        // nothing but digits followed the optional sign.
        while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '-' || *p == '+')) {
            plain = plain && *p >= '0' && *p <= '9';
            ++p;
        }
        if (p == s)
            return false;
        const char* d = s + ((*s == '-' || *s == '+') ? 1 : 0);
        // The largest number of 18 digits is below 2^63, so neither the sum nor its negation can
        // overflow. Longer numbers take the slower way through strtoll.
        if (plain && d < p && p - d <= 18) {
            int64_t x = 0;
            for (; d < p; ++d)
                x = x * 10 + (*d - '0');
            v = *s == '-' ? -x : x;
            return true;
        }
        // The text is not nul-terminated at p, while strtoll and strtod need a terminator; hence
        // the copy, cut to 63 characters.
        char buf[64];
        const size_t n = std::min(size_t(p - s), sizeof buf - 1);
        std::memcpy(buf, s, n);
        buf[n] = '\0';
        char* e = nullptr;
        v = std::strtoll(buf, &e, 10);
        if (e && *e != '\0') {
            // Outside the 64-bit range (or not finite) there is no value to truncate to: 0, which
            // Integer() then refuses with its reason.
            const double f = std::strtod(buf, nullptr);
            // The limit 9.2e18 lies a little below 2^63 (about 9.223e18). Converting a double
            // outside the 64-bit range to an integer is undefined, so the cast is made within
            // these bounds alone.
            v = std::isfinite(f) && f > -9.2e18 && f < 9.2e18 ? int64_t(f) : 0;
        }
        return true;
    }
    // An integer: digits, or a number with a fraction or an exponent whose value is a whole
    // number of the 64-bit signed range; anything else sets why.
    bool Integer(int64_t& v)
    {
        Ws();
        // Remembers the start because Number moves p on, and its value may be a truncated one.
        // Beyond 18 plain digits the same characters are judged again: 1e3 is accepted as 1000,
        // while 2.9 is refused as no integer although Number gave 2.
        const char* s = p;
        if (!Number(v)) // at the end of the text: it breaks off, a syntax error
            return p < end ? Why("no number where an integer is stored") : false;
        const char* d = s + ((*s == '-' || *s == '+') ? 1 : 0);
        bool plain = d < p;
        for (const char* c = d; c < p && plain; ++c)
            plain = *c >= '0' && *c <= '9';
        if (plain && p - d <= 18)
            return true; // read exactly by Number
        const std::string text(s, size_t(p - s));
        char* e = nullptr;
        // strtoll sets errno when it fails but does not clear it on success, so a value left from
        // an earlier call would look like an overflow.
        errno = 0;
        const long long x = std::strtoll(text.c_str(), &e, 10);
        // The whole text was digits, so strtoll has the exact value or reports ERANGE.
        // 9223372036854775807 passes with its 19 digits; one more is out of range.
        if (e != nullptr && *e == '\0') {
            if (errno == ERANGE)
                return Why(text + " lies outside the 64-bit signed range");
            v = x;
            return true;
        }
        const double f = std::strtod(text.c_str(), &e);
        // Catches runs that Number collected but that form no number, such as a lone minus sign or
        // 1-2, where strtod stops before the end of the text.
        if (e == nullptr || *e != '\0' || !std::isfinite(f))
            return Why(text + " is no number");
        if (f != std::trunc(f))
            return Why(text + " is no integer");
        if (f < -9.2e18 || f > 9.2e18)
            return Why(text + " lies outside the 64-bit signed range");
        v = int64_t(f);
        return true;
    }
    // Reads a quoted text into out, replacing what was there. False means that no quote opens here
    // or that the text ends before the closing quote; out then holds whatever was read so far.
    bool String(std::string& out)
    {
        out.clear();
        if (!Lit('"'))
            return false;
        while (p < end && *p != '"') {
            // A run of plain characters at once.
            const char* run = p;
            while (p < end && *p != '"' && *p != '\\')
                ++p;
            out.append(run, size_t(p - run));
            // The run ended at the closing quote or at the end of the text. Both are sorted out
            // behind the loop, so that what follows here deals with a backslash alone.
            if (p >= end || *p == '"')
                break;
            ++p; // the backslash
            if (p >= end)
                return false;
            char e = *p++;
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (end - p < 4)
                    return false;
                // Four hex digits; a malformed escape reads as far as its digits go.
                unsigned code = 0;
                std::from_chars(p, p + 4, code, 16);
                p += 4;
                if (code < 0x100)
                    out += char(code);
                else if (code < 0x800) {
                    out += char(0xC0 | (code >> 6));
                    out += char(0x80 | (code & 0x3F));
                } else {
                    out += char(0xE0 | (code >> 12));
                    out += char(0x80 | ((code >> 6) & 0x3F));
                    out += char(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                // Covers the escaped quote, backslash and slash, which stand for themselves; an
                // unknown escape likewise gives its letter.
                out += e;
                break;
            }
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }
    // name (nul-terminated) equals the len characters at key.
    static bool NameIs(const char* name, const char* key, size_t len)
    {
        size_t i = 0;
        // The test for a nul inside the key keeps the loop within name: it stops at the latest at
        // the end of name, because a key character equal to the terminator ends it first. Without
        // it a key holding a nul could match the terminator and run on.
        while (i < len && key[i] != '\0' && name[i] == key[i])
            ++i;
        return i == len && name[len] == '\0';
    }
    // A key without escapes, in place (what ToJson writes for field names); false otherwise.
    bool PlainKey(const char*& key, size_t& len)
    {
        // On false p has passed white space at most and still stands at the quote, so that Value
        // can read the same key again with String, which resolves escapes.
        Ws();
        if (p >= end || *p != '"')
            return false;
        const char* s = p + 1;
        const char* q = s;
        while (q < end && *q != '"' && *q != '\\')
            ++q;
        if (q >= end || *q != '"')
            return false;
        key = s;
        len = size_t(q - s);
        p = q + 1;
        return true;
    }
    // Passes over one value of whatever kind without storing it. Value uses it for keys the
    // structure has no field for, so a text written with a field that has since been removed can
    // still be read. Nested lists and objects are skipped by recursion.
    bool Skip()
    {
        Ws();
        if (p >= end)
            return false;
        if (*p == '"') {
            std::string s;
            return String(s);
        }
        if (*p == '[' || *p == '{') {
            char open = *p, close = open == '[' ? ']' : '}';
            ++p;
            // An empty list or object has to be recognised before the loop, which expects at least
            // one value.
            if (Lit(close))
                return true;
            do {
                if (open == '{') {
                    std::string k;
                    if (!String(k) || !Lit(':'))
                        return false;
                }
                if (!Skip())
                    return false;
            } while (Lit(','));
            return Lit(close);
        }
        if (Word("null") || Word("true") || Word("false"))
            return true;
        int64_t v;
        return Number(v);
    }

    // Reads one value of type t into the object at v, recursing through structures and arrays.
    // Members already written stay written when a later one fails, so after false the target is
    // partly filled.
    bool Value(const TypeDesc* t, void* v)
    {
        Ws();
        if (p < end && *p == 'n' && Word("null")) {
            // ToJson writes null for a null reference alone; an empty text may come so too.
            if (t->kind == Kind::Reference || t->kind == Kind::String)
                return true; // stays default (null reference, empty text)
            return Why("null where a value is stored");
        }
        switch (t->kind) {
        case Kind::Bool:
        case Kind::Int1:
        case Kind::Int2:
        case Kind::Int4:
        case Kind::Int8:
        case Kind::Reference: {
            int64_t x = 0;
            // A digit or sign goes straight to the number reader, and the words true and false are
            // tried for the rest. What is neither reaches Integer in the last branch, which fails
            // with the reason that no number is stored there.
            if (p < end && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+')) {
                if (!Integer(x))
                    return false;
            } else if (Word("true"))
                x = 1;
            else if (Word("false"))
                x = 0;
            else if (!Integer(x))
                return false;
            if (!Fits(t, x))
                return false;
            WriteInt(t, v, x);
            return true;
        }
        case Kind::String:
            return String(*static_cast<std::string*>(v));
        case Kind::Rectangle: {
            dbRectangle* r = static_cast<dbRectangle*>(v);
            // Four numbers in the order of boundary, each held to the signed 32-bit range. There
            // must be exactly four: the comma is required before all but the first, and the
            // closing bracket follows the fourth.
            if (!Lit('['))
                return false;
            for (int i = 0; i < 4; ++i) {
                int64_t x;
                if ((i > 0 && !Lit(',')) || !Integer(x) || !Fits(dbmeta::TypeOf<int32_t>(), x))
                    return false;
                r->boundary[i] = int32_t(x);
            }
            return Lit(']');
        }
        case Kind::Struct: {
            if (!Lit('{'))
                return false;
            if (Lit('}'))
                return true;
            // Fields are found by name, so their order in the text does not matter, and a field
            // the text does not name keeps the value it had. In a list that is the default, since
            // the elements are made anew.
            const FieldList& fl = t->fields();
            size_t expected = 0; // keys come in field order: try the next field first
            do {
                const char* key = nullptr;
                size_t len = 0;
                std::string escaped;
                if (!PlainKey(key, len)) {
                    if (!String(escaped))
                        return false;
                    key = escaped.data();
                    len = escaped.size();
                }
                if (!Lit(':'))
                    return false;
                const FieldDesc* fd = nullptr;
                for (size_t k = 0; k < fl.size() && !fd; ++k) {
                    // The search starts at the field after the last match and wraps around. With
                    // the fields a, b and c and b just read, expected is 2 and the key c matches
                    // at the first comparison. For a structure without fields the loop is not
                    // entered, so there is no division by zero.
                    const FieldDesc& f = fl[(expected + k) % fl.size()];
                    if (NameIs(f.name, key, len)) {
                        fd = &f;
                        expected = (expected + k + 1) % fl.size();
                    }
                }
                // A known key has its value read into the field, an unknown one has it skipped.
                // The field name is put before the reason in the first case alone; a failed Skip
                // is a syntax error and has no reason to extend.
                if (fd ? !Value(fd->type, fd->access(v)) : !Skip())
                    return fd ? Within(std::string(fd->name) + ": ") : false;
            } while (Lit(','));
            return Lit('}');
        }
        case Kind::Array: {
            if (!Lit('['))
                return false;
            // Dropped before the test for an empty list, so that reading [] into a filled array
            // empties it, and so that the elements made below start from their defaults.
            t->arrayResize(v, 0);
            if (Lit(']'))
                return true;
            size_t n = 0;
            do {
                // The text does not tell its number of elements in advance, so the array grows one
                // at a time. The address is asked for after each resize, because growing may move
                // the elements.
                t->arrayResize(v, n + 1);
                if (!Value(t->element, t->arrayAt(v, n)))
                    return Within("element " + std::to_string(n) + ", ");
                ++n;
            } while (Lit(','));
            return Lit(']');
        }
        }
        return false;
    }
};
} // namespace

// Makes an SQL identifier that may hold dots, as the flattened column names do: pos.x becomes
// "pos.x" in quotes. A quote inside the name is doubled, which is how SQL writes it within a
// quoted name.
std::string Quote(const std::string& identifier)
{
    std::string q = "\"";
    for (char c : identifier) {
        if (c == '"')
            q += '"';
        q += c;
    }
    q += '"';
    return q;
}

// Defines the column order the rest of the storage code keeps: field order, with an embedded
// structure expanded in place and a rectangle as four columns. A structure pos with an int4 x
// gives pos.x, a rectangle box gives box.lowX to box.highY. Adding a kind or changing a count here
// needs the same change in ReadStep and BindScalarStep, or the columns after it shift.
void Flatten(const FieldList& fields, const std::string& prefix, std::vector<Column>& out)
{
    for (const FieldDesc& f : fields) {
        std::string path = prefix + f.name;
        switch (f.type->kind) {
        case Kind::Struct:
            Flatten(f.type->fields(), path + ".", out);
            break;
        case Kind::Rectangle:
            for (const char* c : kCorner)
                out.push_back(Column{path + c, "int4"});
            break;
        case Kind::Array:
            // An array that is not packed is declared TEXT although it is written as a blob.
            // SQLite's TEXT affinity leaves blobs unconverted, so both the compact form and older
            // JSON texts live in the same column, and ReadStep tells them apart by the type of the
            // stored value.
            out.push_back(Column{path, dbmeta::IsPackedArray(f.type) ? "BLOB" : "TEXT"});
            break;
        case Kind::String:
            out.push_back(Column{path, "TEXT"});
            break;
        case Kind::Reference:
            out.push_back(Column{path, "reference"});
            break;
        default:
            out.push_back(Column{path, dbmeta::TypeName(f.type)});
            break;
        }
    }
}

namespace {
// Put and Get move an integer of one fixed width through memcpy, so they need no aligned address.
// Put keeps the low bits; the range has been tested by then. Get widens by the signedness of I,
// which is why references use uint32_t and come back without a sign.
template <class I> void Put(char* at, int64_t v)
{
    const I x = I(v);
    std::memcpy(at, &x, sizeof x);
}
template <class I> int64_t Get(const char* at)
{
    I x;
    std::memcpy(&x, at, sizeof x);
    return int64_t(x);
}

// The step of a value that is not a structure.
Layout::Op OpOf(const TypeDesc* t)
{
    switch (t->kind) {
    case Kind::Bool:
        return Layout::Bool;
    case Kind::Int1:
        return Layout::Int1;
    case Kind::Int2:
        return Layout::Int2;
    case Kind::Int4:
        return Layout::Int4;
    case Kind::Int8:
        return Layout::Int8;
    case Kind::Reference:
        return Layout::Reference;
    case Kind::String:
        return Layout::String;
    case Kind::Rectangle:
        return Layout::Rectangle;
    default:
        // A structure would land here and be taken for a list. Callers therefore expand structures
        // into their fields before they ask for a step.
        return dbmeta::IsPackedArray(t) ? Layout::Packed : Layout::Json;
    }
}

// Reads the column(s) of one value at m; returns the next column.
inline int ReadStep(sqlite3_stmt* stmt, int col, Layout::Op op, const TypeDesc* t, char* m)
{
    switch (op) {
    case Layout::Bool:
        *reinterpret_cast<bool*>(m) = IntegerAt(stmt, col, t) != 0;
        return col + 1;
    case Layout::Int1:
        Put<int8_t>(m, IntegerAt(stmt, col, t));
        return col + 1;
    case Layout::Int2:
        Put<int16_t>(m, IntegerAt(stmt, col, t));
        return col + 1;
    case Layout::Int4:
        Put<int32_t>(m, IntegerAt(stmt, col, t));
        return col + 1;
    case Layout::Int8:
        Put<int64_t>(m, IntegerAt(stmt, col, t));
        return col + 1;
    case Layout::Reference:
        Put<uint32_t>(m, IntegerAt(stmt, col, t));
        return col + 1;
    case Layout::String: {
        // The length is asked for after the text, so that it counts the bytes of the UTF-8 form.
        // SQLite's pointer holds good only until the row is left or the column converted; assign
        // copies the bytes out. A NULL column gives an empty text.
        const unsigned char* text = sqlite3_column_text(stmt, col);
        const int n = sqlite3_column_bytes(stmt, col);
        std::string& out = *reinterpret_cast<std::string*>(m);
        if (text)
            out.assign(reinterpret_cast<const char*>(text), size_t(n));
        else
            out.clear();
        return col + 1;
    }
    case Layout::Rectangle: {
        dbRectangle& r = *reinterpret_cast<dbRectangle*>(m);
        // The column number passed on is col + i, so a BadValue names the corner that failed and
        // not the first one.
        for (int i = 0; i < 4; ++i)
            r.boundary[i] = int32_t(IntegerAt(stmt, col + i, dbmeta::TypeOf<int32_t>()));
        return col + 4;
    }
    case Layout::Packed: {
        const int type = sqlite3_column_type(stmt, col);
        // NULL is let through as an empty list: its blob is null and its length 0, from which
        // FromPacked makes no elements. A text or number in the column would be taken for element
        // bytes, so it is refused.
        if (type != SQLITE_BLOB && type != SQLITE_NULL)
            throw BadValue{col, Holding(stmt, col) + " where a packed list is stored"};
        const void* b = sqlite3_column_blob(stmt, col);
        const int n = sqlite3_column_bytes(stmt, col);
        if (!FromPacked(t, b, size_t(n), m))
            throw BadValue{col, "a packed list of " + std::to_string(n) + " bytes, no whole number of " +
                                    std::to_string(t->element->width) + "-byte elements"};
        return col + 1;
    }
    case Layout::Json: {
        // Emptied first, so that a NULL or an empty value leaves an empty list and not the
        // elements the record held before.
        t->arrayResize(m, 0);
        std::string why;
        if (sqlite3_column_type(stmt, col) == SQLITE_BLOB) {
            // The compact form (what the layer writes).
            const void* b = sqlite3_column_blob(stmt, col);
            const int n = sqlite3_column_bytes(stmt, col);
            if (b && n > 0 && !FromCompact(t, b, size_t(n), m, &why))
                throw BadValue{col, why};
            return col + 1;
        }
        // A JSON text (the form of files written before the compact one).
        const unsigned char* text = sqlite3_column_text(stmt, col);
        const int n = sqlite3_column_bytes(stmt, col);
        if (text && n > 0 && !FromJson(t, reinterpret_cast<const char*>(text), size_t(n), m, &why))
            throw BadValue{col, why};
        return col + 1;
    }
    }
    return col;
}

// The value at m of a step that is not an array, bound through binder from idx (binder.Integer,
// Null, Text without a copy); returns the next parameter.
template <class Binder> inline int BindScalarStep(Binder& binder, int idx, Layout::Op op, const char* m)
{
    // Consumes exactly as many parameters as Flatten made columns for the type: four for a
    // rectangle, one otherwise. The binder is a template argument, so the same cases serve binding
    // directly and binding only what changed.
    switch (op) {
    case Layout::Bool:
        binder.Integer(idx, *reinterpret_cast<const bool*>(m) ? 1 : 0);
        return idx + 1;
    case Layout::Int1:
        binder.Integer(idx, Get<int8_t>(m));
        return idx + 1;
    case Layout::Int2:
        binder.Integer(idx, Get<int16_t>(m));
        return idx + 1;
    case Layout::Int4:
        binder.Integer(idx, Get<int32_t>(m));
        return idx + 1;
    case Layout::Int8:
        binder.Integer(idx, Get<int64_t>(m));
        return idx + 1;
    case Layout::Reference: {
        const int64_t oid = Get<uint32_t>(m);
        // A null reference goes to the file as NULL, and IntegerAt turns it back into 0.
        if (oid == 0)
            binder.Null(idx);
        else
            binder.Integer(idx, oid);
        return idx + 1;
    }
    case Layout::String: {
        const std::string& text = *reinterpret_cast<const std::string*>(m);
        binder.Text(idx, text.data(), int(text.size()));
        return idx + 1;
    }
    case Layout::Rectangle: {
        const dbRectangle& r = *reinterpret_cast<const dbRectangle*>(m);
        for (int i = 0; i < 4; ++i)
            binder.Integer(idx + i, r.boundary[i]);
        return idx + 4;
    }
    case Layout::Packed:
    case Layout::Json:
        break;
    }
    return idx;
}

// Binds every value as it comes.
struct DirectBinder {
    sqlite3_stmt* stmt;
    void Integer(int idx, int64_t v) { sqlite3_bind_int64(stmt, idx, v); }
    void Null(int idx) { sqlite3_bind_null(stmt, idx); }
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy. The record's text must stay
    // in place and unchanged until the statement has run or the parameter is bound anew.
    void Text(int idx, const char* p, int n) { sqlite3_bind_text(stmt, idx, p, n, SQLITE_STATIC); }
};

// Binds one value at m to parameter(s) from idx; returns the next parameter.
inline int BindStep(sqlite3_stmt* stmt, int idx, Layout::Op op, const TypeDesc* t, const char* m)
{
    if (op == Layout::Packed || op == Layout::Json) {
        // SQLite copies the bytes at binding: one buffer serves every array of the thread.
        thread_local std::string buf;
        // Needed because ToCompact appends to the buffer; without it the previous array would
        // remain in front.
        buf.clear();
        if (op == Layout::Packed)
            ToPacked(t, m, buf);
        else
            ToCompact(t, m, buf);
        // SQLITE_TRANSIENT has SQLite copy at once, which the shared buffer requires, as the next
        // array overwrites it. An empty packed list is bound as a blob of length 0 and not as
        // NULL, since data() of a string is not a null pointer.
        sqlite3_bind_blob(stmt, idx, buf.data(), int(buf.size()), SQLITE_TRANSIENT);
        return idx + 1;
    }
    DirectBinder binder{stmt};
    return BindScalarStep(binder, idx, op, m);
}

// Binds one field of whatever type: a structure goes back to BindFields, the mutual recursion that
// mirrors Flatten, and the rest is one step. It returns the next free parameter, which the caller
// must carry on.
int BindValue(sqlite3_stmt* stmt, int idx, const TypeDesc* t, void* m)
{
    if (t->kind == Kind::Struct)
        return BindFields(stmt, idx, t->fields(), m);
    return BindStep(stmt, idx, OpOf(t), t, static_cast<const char*>(m));
}

// Reading counterpart of BindValue. It returns the next column, so a structure can take as many as
// its fields need.
int ReadValue(sqlite3_stmt* stmt, int col, const TypeDesc* t, void* m)
{
    if (t->kind == Kind::Struct)
        return ReadFields(stmt, col, t->fields(), m);
    return ReadStep(stmt, col, OpOf(t), t, static_cast<char*>(m));
}

// The member a selected item names, reached through its embedded structures.
void* Reach(const Selection::Item& item, void* obj)
{
    void* m = obj;
    for (const FieldDesc* f : item.path)
        m = f->access(m);
    return m;
}

// Adds the fields of 'fields' named in 'names' (paths below prefix) to out, in stored order.
void SelectFrom(const FieldList& fields, const std::string& prefix, std::vector<const FieldDesc*>& chain,
                const std::vector<std::string>& names, std::vector<bool>& matched, Selection& out)
{
    // The order of the items and columns comes from this walk over the fields and not from the
    // order of the names asked for. The path chain holds the fields from the record down to the
    // current one and is copied into an item when the field is selected.
    for (const FieldDesc& f : fields) {
        const std::string path = prefix + f.name;
        bool whole = false, below = false;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == path) {
                whole = true;
                matched[i] = true;
            } else if (names[i].size() > path.size() && names[i].compare(0, path.size(), path) == 0 &&
                       names[i][path.size()] == '.')
                below = true;
        }
        chain.push_back(&f);
        if (whole) {
            out.items.push_back(Selection::Item{chain});
            // Flattening a list of this one field gives its columns under their full names,
            // including the several columns of a structure or a rectangle.
            Flatten(FieldList{f}, prefix, out.columns);
            // A component named besides its whole structure is read with it.
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i].size() > path.size() && names[i].compare(0, path.size(), path) == 0 &&
                    names[i][path.size()] == '.' && f.type->kind == Kind::Struct)
                    matched[i] = true;
        } else if (below && f.type->kind == Kind::Struct)
            SelectFrom(f.type->fields(), path + ".", chain, names, matched, out);
        chain.pop_back();
    }
}
} // namespace

// Binds the fields in the order Flatten lists them, starting at parameter idx. SQLite counts
// parameters from 1, while ReadFields counts columns from 0. Texts are bound without a copy, so
// the record must outlive the step of the statement.
int BindFields(sqlite3_stmt* stmt, int idx, const FieldList& fields, const void* cobj)
{
    void* obj = const_cast<void*>(cobj); // the accessors are shared by reading and writing
    for (const FieldDesc& f : fields)
        idx = BindValue(stmt, idx, f.type, f.access(obj));
    return idx;
}

// Fills the record field by field. When a value is bad the BadValue leaves this function with the
// earlier fields already overwritten, so the record should not be used as if it were whole.
int ReadFields(sqlite3_stmt* stmt, int col, const FieldList& fields, void* obj)
{
    for (const FieldDesc& f : fields)
        col = ReadValue(stmt, col, f.type, f.access(obj));
    return col;
}

namespace {
bool AddSteps(const FieldList& fields, void* base, const char* record, size_t recordSize, Layout& out)
{
    for (const FieldDesc& f : fields) {
        char* m = static_cast<char*>(f.access(base));
        // An offset is usable only for a member inside the record itself. An accessor that leads
        // elsewhere makes the whole layout fail, and the record has to be read through its field
        // list.
        if (m < record || m >= record + recordSize)
            return false;
        if (f.type->kind == Kind::Struct) {
            if (!AddSteps(f.type->fields(), m, record, recordSize, out))
                return false;
            continue;
        }
        // The steps of an embedded structure are appended with offsets from the start of the
        // outermost record, so reading them later needs no recursion. The order is again that of
        // Flatten.
        out.steps.push_back(Layout::Step{OpOf(f.type), uint32_t(m - record), f.type});
    }
    return true;
}
} // namespace

// The offsets are found by calling the accessors on sample and subtracting its address; sample
// must therefore be a live record of recordSize bytes. On failure the steps are cleared, because a
// partial layout would bind or read too few columns. ReadSelected takes an empty layout as the
// sign to go through the fields.
bool MakeLayout(const dbmeta::FieldList& fields, void* sample, size_t recordSize, Layout& out)
{
    out.steps.clear();
    const bool ok = AddSteps(fields, sample, static_cast<const char*>(sample), recordSize, out);
    if (!ok)
        out.steps.clear();
    return ok;
}

bool MakeLayout(const dbmeta::TableDesc& table, Layout& out)
{
    // The record exists just to give the accessors something to point into. The layout keeps
    // offsets and type descriptors, no address inside the record, so it can be destroyed right
    // away.
    void* sample = table.create();
    const bool ok = MakeLayout(table.fields(), sample, table.recordSize, out);
    table.destroy(sample);
    return ok;
}

// Reads the same columns as ReadFields, but with precomputed operations and offsets in place of
// accessor calls. The object must be of the record type the layout was made from, and the BadValue
// behaviour is that of ReadFields.
int ReadLayout(sqlite3_stmt* stmt, int col, const Layout& layout, void* obj)
{
    char* base = static_cast<char*>(obj);
    for (const Layout::Step& s : layout.steps)
        col = ReadStep(stmt, col, s.op, s.type, base + s.offset);
    return col;
}

// Binds as BindFields does, using the layout. Arrays are copied by SQLite, texts are not, so the
// record must stay unchanged until the statement has run.
int BindLayout(sqlite3_stmt* stmt, int idx, const Layout& layout, const void* obj)
{
    const char* base = static_cast<const char*>(obj);
    for (const Layout::Step& s : layout.steps)
        idx = BindStep(stmt, idx, s.op, s.type, base + s.offset);
    return idx;
}

// The number of strings that the array buffers of PackArrays, BindLayoutPacked, BindLayoutChanged
// and BindLayoutKept must have.
size_t ArraySteps(const Layout& layout)
{
    size_t n = 0;
    for (const Layout::Step& s : layout.steps)
        n += s.op == Layout::Packed || s.op == Layout::Json ? 1 : 0;
    return n;
}

// Encodes the arrays of a record without touching a statement, one string per array in layout
// order. The caller provides ArraySteps(layout) strings; other steps take none. Each string is
// cleared first because ToCompact appends.
void PackArrays(const Layout& layout, const void* obj, std::string* arrays)
{
    const char* base = static_cast<const char*>(obj);
    for (const Layout::Step& s : layout.steps) {
        if (s.op != Layout::Packed && s.op != Layout::Json)
            continue;
        std::string& buf = *arrays++;
        buf.clear();
        if (s.op == Layout::Packed)
            ToPacked(s.type, base + s.offset, buf);
        else
            ToCompact(s.type, base + s.offset, buf);
    }
}

// Takes the arrays encoded by PackArrays for the same object and layout, and consumes them in the
// same order. They are bound without a copy, so the strings as well as the record's texts must
// live unchanged until the statement has run.
int BindLayoutPacked(sqlite3_stmt* stmt, int idx, const Layout& layout, const void* obj, const std::string* arrays)
{
    const char* base = static_cast<const char*>(obj);
    for (const Layout::Step& s : layout.steps) {
        if (s.op == Layout::Packed || s.op == Layout::Json) {
            const std::string& buf = *arrays++;
            sqlite3_bind_blob(stmt, idx++, buf.data(), int(buf.size()), SQLITE_STATIC);
        } else
            idx = BindStep(stmt, idx, s.op, s.type, base + s.offset);
    }
    return idx;
}

namespace {
// Binds a value only where the parameter does not hold it already (bound[idx] tells what it holds).
struct ChangedBinder {
    sqlite3_stmt* stmt;
    std::vector<BoundValue>& bound;
    void Integer(int idx, int64_t v)
    {
        // The vector is indexed by SQLite's parameter number, so it must reach up to the last
        // parameter bound. It is true only while all binding of these parameters goes through it:
        // a bind or sqlite3_clear_bindings elsewhere would leave stale entries, and a needed bind
        // would be skipped. Resetting a statement keeps its bindings and does no harm.
        BoundValue& b = bound[size_t(idx)];
        if (b.kind == BoundValue::kInteger && b.value == v)
            return;
        sqlite3_bind_int64(stmt, idx, v);
        b.kind = BoundValue::kInteger;
        b.value = v;
    }
    void Null(int idx)
    {
        BoundValue& b = bound[size_t(idx)];
        if (b.kind == BoundValue::kNull)
            return;
        sqlite3_bind_null(stmt, idx);
        b.kind = BoundValue::kNull;
    }
    void Text(int idx, const char* p, int n) { Static(idx, BoundValue::kText, p, n); }
    void Blob(int idx, const char* p, int n) { Static(idx, BoundValue::kBlob, p, n); }
    void Static(int idx, BoundValue::Kind kind, const char* p, int n)
    {
        BoundValue& b = bound[size_t(idx)];
        // Pointer and length are compared, not contents. That suffices because the binding is
        // static: SQLite holds the address and reads the bytes when the statement runs, so a
        // buffer refilled in place with the same length is seen without a new bind. The kind is
        // compared too, as value holds a length here but the number itself for integers.
        if (b.kind == kind && b.bytes == p && b.value == n)
            return;
        if (kind == BoundValue::kBlob)
            sqlite3_bind_blob(stmt, idx, p, n, SQLITE_STATIC);
        else
            sqlite3_bind_text(stmt, idx, p, n, SQLITE_STATIC);
        b.kind = kind;
        b.bytes = p;
        b.value = n;
    }
};
} // namespace

// Binds like BindLayoutPacked but leaves out parameters that hold the value already. Over a run of
// rows with an equal column, that column is bound once. The vector bound belongs to one statement
// and must be carried from row to row along with it.
int BindLayoutChanged(sqlite3_stmt* stmt, int idx, const Layout& layout, const void* obj, const std::string* arrays,
                      std::vector<BoundValue>& bound)
{
    ChangedBinder binder{stmt, bound};
    const char* base = static_cast<const char*>(obj);
    for (const Layout::Step& s : layout.steps) {
        if (s.op == Layout::Packed || s.op == Layout::Json) {
            const std::string& buf = *arrays++;
            binder.Blob(idx++, buf.data(), int(buf.size()));
        } else
            idx = BindScalarStep(binder, idx, s.op, base + s.offset);
    }
    return idx;
}

int BindLayoutKept(sqlite3_stmt* stmt, int idx, const Layout& layout, const void* obj, std::string* arrays)
{
    // The encoded arrays stay in the caller's strings and are bound from there, which saves the
    // copy BindLayout has SQLite make. In return the strings must be left alone until the
    // statement has run.
    PackArrays(layout, obj, arrays);
    return BindLayoutPacked(stmt, idx, layout, obj, arrays);
}

// Turns a list of field paths into the columns to query and the members to fill. On false unknown
// holds the first name that matched nothing, and out already contains the others, so it should be
// dropped. Naming a field twice selects it once.
bool Select(const FieldList& fields, const std::vector<std::string>& names, Selection& out, std::string& unknown)
{
    out = Selection();
    std::vector<bool> matched(names.size(), false);
    std::vector<const FieldDesc*> chain;
    SelectFrom(fields, "", chain, names, matched, out);
    for (size_t i = 0; i < names.size(); ++i)
        if (!matched[i]) {
            unknown = names[i];
            return false;
        }
    return true;
}

// Binds the selected members in the order of selection.items, which is that of selection.columns.
// The type of an item is that of the last field on its path; the fields before it are the
// structures it lies in.
int BindSelected(sqlite3_stmt* stmt, int idx, const Selection& selection, const void* cobj)
{
    void* obj = const_cast<void*>(cobj);
    for (const Selection::Item& item : selection.items)
        idx = BindValue(stmt, idx, item.path.back()->type, Reach(item, obj));
    return idx;
}

int ReadSelected(sqlite3_stmt* stmt, int col, const Selection& selection, void* obj)
{
    // With a layout the columns are read by offset, without following the paths. The layout must
    // describe the same members in the same order as items, since both read the same columns.
    if (!selection.layout.steps.empty())
        return ReadLayout(stmt, col, selection.layout, obj);
    for (const Selection::Item& item : selection.items)
        col = ReadValue(stmt, col, item.path.back()->type, Reach(item, obj));
    return col;
}

namespace {
void AppendInt(int64_t x, std::string& out)
{
    // The longest 64-bit number, -9223372036854775808, has 20 characters, so to_chars cannot run
    // out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, size_t(r.ptr - buf));
}

// Heap bytes of an array element counted on top of its own contents (structures and strings).
constexpr size_t kElementOverhead = 16;

// Copies one value and returns an estimate of the heap bytes the copy takes, not counting the
// object itself. Three int4 elements count 12; a list of two texts of 20 characters counts 2 * (16
// + 21) = 74.
size_t CopyValue(const TypeDesc* t, const void* src, void* dst)
{
    void* s = const_cast<void*>(src); // the accessors are shared by reading and writing
    switch (t->kind) {
    case Kind::Bool:
        *static_cast<bool*>(dst) = *static_cast<const bool*>(src);
        return 0;
    case Kind::Int1:
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8:
    case Kind::Reference:
        std::memcpy(dst, src, size_t(t->width));
        return 0;
    case Kind::String: {
        const std::string& from = *static_cast<const std::string*>(src);
        *static_cast<std::string*>(dst) = from;
        // Texts of up to 15 characters are counted as lying inside the string object and cost
        // nothing; a longer one counts its characters and the closing nul. This is an estimate,
        // since the limit depends on the standard library.
        return from.size() > 15 ? from.size() + 1 : 0;
    }
    case Kind::Rectangle:
        *static_cast<dbRectangle*>(dst) = *static_cast<const dbRectangle*>(src);
        return 0;
    case Kind::Struct:
        return CopyFields(t->fields(), src, dst);
    case Kind::Array: {
        const size_t n = t->arraySize(src);
        const TypeDesc* e = t->element;
        if (dbmeta::IsPackedArray(t) && e->kind != Kind::Bool) {
            // Elements of one width, stored contiguously: as a read of the packed form gives.
            t->arrayResize(dst, n);
            // The guard keeps arrayAt from being asked for element 0 of an empty array. Bool
            // elements are left out of this branch and copied one at a time below.
            if (n > 0)
                std::memcpy(t->arrayAt(dst, 0), t->arrayAt(s, 0), n * size_t(e->width));
            return n * size_t(e->width);
        }
        // A read builds the elements afresh: default values, then the stored fields.
        t->arrayResize(dst, 0);
        t->arrayResize(dst, n);
        size_t bytes = 0;
        for (size_t i = 0; i < n; ++i)
            bytes += kElementOverhead + CopyValue(e, t->arrayAt(s, i), t->arrayAt(dst, i));
        return bytes;
    }
    }
    return 0;
}
} // namespace

namespace {
// Exchanges two values of the same type without a round trip through stored form. Arrays change
// hands as a whole through arraySwap, not element by element. The buffer of 8 bytes holds the
// widest integer.
void SwapValue(const TypeDesc* t, void* a, void* b)
{
    switch (t->kind) {
    case Kind::Bool:
        std::swap(*static_cast<bool*>(a), *static_cast<bool*>(b));
        return;
    case Kind::Int1:
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8:
    case Kind::Reference: {
        char x[8];
        std::memcpy(x, a, size_t(t->width));
        std::memcpy(a, b, size_t(t->width));
        std::memcpy(b, x, size_t(t->width));
        return;
    }
    case Kind::String:
        static_cast<std::string*>(a)->swap(*static_cast<std::string*>(b));
        return;
    case Kind::Rectangle:
        std::swap(*static_cast<dbRectangle*>(a), *static_cast<dbRectangle*>(b));
        return;
    case Kind::Struct:
        SwapFields(t->fields(), a, b);
        return;
    case Kind::Array:
        t->arraySwap(a, b);
        return;
    }
}
} // namespace

// Both records must be of the type the field list describes. Members no field describes stay where
// they are, unlike with a swap of the whole objects.
void SwapFields(const FieldList& fields, void* a, void* b)
{
    for (const FieldDesc& f : fields)
        SwapValue(f.type, f.access(a), f.access(b));
}

// Carries over the selected members alone and leaves the others in dst as they were. The byte
// count CopyValue returns is not used here.
void CopySelected(const Selection& selection, const void* src, void* dst)
{
    for (const Selection::Item& item : selection.items)
        CopyValue(item.path.back()->type, Reach(item, const_cast<void*>(src)), Reach(item, dst));
}

void SwapSelected(const Selection& selection, void* a, void* b)
{
    for (const Selection::Item& item : selection.items)
        SwapValue(item.path.back()->type, Reach(item, a), Reach(item, b));
}

// Returns the sum of the heap estimates of CopyValue, so a caller learns the rough size of the
// copy without a second walk. Members that no field describes are not copied.
size_t CopyFields(const FieldList& fields, const void* src, void* dst)
{
    size_t bytes = 0;
    for (const FieldDesc& f : fields)
        bytes += CopyValue(f.type, f.access(const_cast<void*>(src)), f.access(dst));
    return bytes;
}

// Appends to out what JsonReader::Value reads back. A null reference becomes null, a rectangle a
// list of four numbers, a structure an object with its fields in order. Bool is written as 0 or 1,
// and an unsigned field in its signed reading, so a byte of 200 appears as -56, which its range
// accepts again. Field names go out unescaped, which the in-place reading of keys benefits from.
void ToJson(const TypeDesc* t, const void* cv, std::string& out)
{
    void* v = const_cast<void*>(cv);
    switch (t->kind) {
    case Kind::Bool:
    case Kind::Int1:
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8:
        AppendInt(ReadInt(t, v), out);
        break;
    case Kind::Reference: {
        int64_t oid = ReadInt(t, v);
        if (oid == 0)
            out += "null";
        else
            AppendInt(oid, out);
        break;
    }
    case Kind::String:
        AppendJsonString(*static_cast<const std::string*>(v), out);
        break;
    case Kind::Rectangle: {
        const dbRectangle* r = static_cast<const dbRectangle*>(v);
        out += '[';
        for (int i = 0; i < 4; ++i) {
            if (i)
                out += ',';
            AppendInt(r->boundary[i], out);
        }
        out += ']';
        break;
    }
    case Kind::Struct: {
        out += '{';
        bool first = true;
        for (const FieldDesc& f : t->fields()) {
            if (!first)
                out += ',';
            first = false;
            out += '"';
            out += f.name;
            out += "\":";
            ToJson(f.type, f.access(v), out);
        }
        out += '}';
        break;
    }
    case Kind::Array: {
        out += '[';
        size_t n = t->arraySize(v);
        for (size_t i = 0; i < n; ++i) {
            if (i)
                out += ',';
            ToJson(t->element, t->arrayAt(v, i), out);
        }
        out += ']';
        break;
    }
    }
}

// The text must hold one value and nothing but white space after it. On failure v may be partly
// filled.
bool FromJson(const TypeDesc* t, const char* text, size_t len, void* v, std::string* why)
{
    JsonReader r(text, text + len);
    bool ok = r.Value(t, v);
    if (ok) {
        r.Ws();
        if (r.p != r.end)
            ok = r.Why("text behind the end of the value at character " + std::to_string(r.p - text + 1));
    }
    if (!ok && why != nullptr) {
        // A reason set by the reader is the most exact. Without one it was a syntax error, told
        // apart by the position: at the end the text breaks off, before it something does not
        // parse. Positions are counted from 1.
        if (!r.why.empty())
            *why = r.why;
        else if (r.p >= r.end)
            *why = "a text that breaks off (after character " + std::to_string(len) + ")";
        else
            *why = "a text that does not parse (at character " + std::to_string(r.p - text + 1) + ")";
    }
    return ok;
}

// Replaces out with the bare element bytes, lowest byte first and without any count, so the length
// of the blob gives the number of elements. The int2 value 258 is stored as the bytes 02 01.
void ToPacked(const TypeDesc* t, const void* cv, std::string& out)
{
    void* v = const_cast<void*>(cv);
    size_t n = t->arraySize(v);
    int w = ElementBytes(t->element);
    out.resize(n * size_t(w));
    if (n == 0)
        return;
    // Integers and references lie in memory as they are stored (little-endian, their width).
    if (std::endian::native == std::endian::little && t->element->kind != Kind::Bool) {
        std::memcpy(out.data(), t->arrayAt(v, 0), n * size_t(w));
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        uint64_t x = uint64_t(ReadInt(t->element, t->arrayAt(v, i)));
        for (int b = 0; b < w; ++b)
            out[i * size_t(w) + size_t(b)] = char((x >> (8 * b)) & 0xFF);
    }
}

// Whole elements are read even when bytes are left over: 10 bytes at a width of 4 give two
// elements and the result false. ReadStep turns that false into a BadValue.
bool FromPacked(const TypeDesc* t, const void* data, size_t len, void* v)
{
    int w = ElementBytes(t->element);
    size_t n = len / size_t(w);
    t->arrayResize(v, n);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (std::endian::native == std::endian::little && t->element->kind != Kind::Bool) {
        if (n > 0)
            std::memcpy(t->arrayAt(v, 0), p, n * size_t(w));
        return len % size_t(w) == 0;
    }
    for (size_t i = 0; i < n; ++i) {
        uint64_t x = 0;
        for (int b = 0; b < w; ++b)
            x |= uint64_t(p[i * size_t(w) + size_t(b)]) << (8 * b);
        int64_t s;
        switch (w) {
        case 1:
            // The bytes were gathered without a sign, so the narrow casts restore it: the byte
            // 0xFF becomes -1. A reference is kept unsigned.
            s = int8_t(x);
            break;
        case 2:
            s = int16_t(x);
            break;
        case 4:
            s = t->element->kind == Kind::Reference ? int64_t(uint32_t(x)) : int64_t(int32_t(x));
            break;
        default:
            s = int64_t(x);
            break;
        }
        WriteInt(t->element, t->arrayAt(v, i), s);
    }
    return len % size_t(w) == 0;
}

// ---------------------------------------------------------------------------------------------
// Compact form of the arrays that are not packed.
namespace {
// One canonical text of a type's shape: kinds, widths and field names, structures in braces.
void Describe(const TypeDesc* t, std::string& out)
{
    switch (t->kind) {
    case Kind::Struct:
        out += '{';
        for (const FieldDesc& f : t->fields()) {
            out += f.name;
            out += ':';
            Describe(f.type, out);
            out += ';';
        }
        out += '}';
        break;
    case Kind::Array:
        out += '[';
        Describe(t->element, out);
        out += ']';
        break;
    // The target table is left out, so pointing a reference at another table keeps stored lists
    // readable. Names of structures are left out as well, whereas field names and their order
    // count.
    case Kind::Reference:
        out += 'r';
        break;
    default:
        out += dbmeta::TypeName(t);
        // TypeName gives the same text for signed and unsigned fields, so the suffix is what makes
        // a change of signedness a new shape.
        if (t->isUnsigned)
            out += 'u';
        break;
    }
}

uint32_t ComputeShape(const TypeDesc* t)
{
    // The text in front is hashed too, so changing it gives every type a new shape. That is the
    // lever for a change of the encoding itself: lists stored before would then be refused and not
    // misread.
    std::string text = "qvf compact 1 ";
    Describe(t, text);
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Writes 7 bits per byte, lowest first, with the top bit set on each byte that has a successor.
// 300 becomes 0xAC 0x02: the low seven bits 0x2C with the mark, then 2. A 64-bit value needs at
// most 10 bytes, the size of the buffer.
void PutVarint(uint64_t v, std::string& out)
{
    char buf[10];
    size_t n = 0;
    while (v >= 0x80) {
        buf[n++] = char(uint8_t(v) | 0x80);
        v >>= 7;
    }
    buf[n++] = char(v);
    out.append(buf, n);
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. Without it -1 would take the full 10 bytes as a varint.
uint64_t ZigZag(int64_t v)
{
    return (uint64_t(v) << 1) ^ uint64_t(v >> 63);
}

int64_t UnZigZag(uint64_t u)
{
    return int64_t(u >> 1) ^ -int64_t(u & 1);
}

// Writes no names, type marks or separators; the reader must walk the same type in the same order,
// which the shape in front of the list ensures. Signed numbers are folded with ZigZag, references
// and counts are not. An integer array inside an element is written here as a count and varints,
// not in the packed form.
void PutCompact(const TypeDesc* t, const void* cv, std::string& out)
{
    void* v = const_cast<void*>(cv); // the accessors are shared by reading and writing
    switch (t->kind) {
    case Kind::Bool:
    case Kind::Int1:
    case Kind::Int2:
    case Kind::Int4:
    case Kind::Int8:
        PutVarint(ZigZag(ReadInt(t, v)), out);
        break;
    case Kind::Reference:
        PutVarint(uint64_t(ReadInt(t, v)), out);
        break;
    case Kind::String: {
        const std::string& s = *static_cast<const std::string*>(v);
        PutVarint(s.size(), out);
        out += s;
        break;
    }
    case Kind::Rectangle:
        for (int32_t b : static_cast<const dbRectangle*>(v)->boundary)
            PutVarint(ZigZag(b), out);
        break;
    case Kind::Struct:
        for (const FieldDesc& f : t->fields())
            PutCompact(f.type, f.access(v), out);
        break;
    case Kind::Array: {
        const size_t n = t->arraySize(v);
        PutVarint(n, out);
        for (size_t i = 0; i < n; ++i)
            PutCompact(t->element, t->arrayAt(v, i), out);
        break;
    }
    }
}

// The fewest bytes a value of type t takes in the compact form.
size_t LeastBytes(const TypeDesc* t)
{
    switch (t->kind) {
    // Four numbers of at least one byte each. A text or a list counts 1 for its length, which is
    // there even when it is empty. A structure adds up its fields, so one without fields comes to
    // 0, and callers must not divide by that.
    case Kind::Rectangle:
        return 4;
    case Kind::Struct: {
        size_t n = 0;
        for (const FieldDesc& f : t->fields())
            n += LeastBytes(f.type);
        return n;
    }
    default:
        return 1;
    }
}

// Reads what PutCompact writes; a value its field cannot hold or bytes that break off fail the
// read, why telling what and where (as the JSON reader does).
struct CompactReader : ListProblem {
    const unsigned char* p;
    const unsigned char* end;
    // Where the positions in messages are counted from. It can lie before the first byte read, so
    // that the four bytes of the shape are counted in.
    const unsigned char* begin;

    CompactReader(const unsigned char* from, const unsigned char* to, const unsigned char* start)
        : p(from), end(to), begin(start) {}
    bool Varint(uint64_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end)
                return Why("a list that breaks off after " + std::to_string(end - begin) + " bytes");
            const unsigned char b = *p++;
            // Nine bytes give 63 bits, so the tenth may add just one. A tenth byte that asks for a
            // further one also ends the loop and is reported as too long.
            if (shift == 63 && (b & 0x7E) != 0)
                break; // bits beyond the 64th
            v |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return Why("a number of more than 64 bits at byte " + std::to_string(p - begin));
    }
    bool Value(const TypeDesc* t, void* v)
    {
        switch (t->kind) {
        case Kind::Bool:
        case Kind::Int1:
        case Kind::Int2:
        case Kind::Int4:
        case Kind::Int8:
        case Kind::Reference: {
            uint64_t u = 0;
            if (!Varint(u))
                return false;
            // Tested before the cast: a number from 2^63 up would turn negative as int64_t, and
            // the message would then show a value that is not stored.
            if (t->kind == Kind::Reference && u > UINT32_MAX)
                return Why(std::to_string(u) + " lies outside " + RangeName(t));
            const int64_t x = t->kind == Kind::Reference ? int64_t(u) : UnZigZag(u);
            if (!Fits(t, x))
                return false;
            WriteInt(t, v, x);
            return true;
        }
        case Kind::String: {
            uint64_t n = 0;
            if (!Varint(n))
                return false;
            // Comparing with the bytes left, and not adding n to p, avoids a pointer beyond the
            // buffer when n is huge.
            if (n > uint64_t(end - p))
                return Why("a text of " + std::to_string(n) + " bytes where " + std::to_string(end - p) + " are left");
            static_cast<std::string*>(v)->assign(reinterpret_cast<const char*>(p), size_t(n));
            p += n;
            return true;
        }
        case Kind::Rectangle: {
            dbRectangle* r = static_cast<dbRectangle*>(v);
            for (int i = 0; i < 4; ++i) {
                uint64_t u = 0;
                if (!Varint(u))
                    return false;
                const int64_t x = UnZigZag(u);
                if (!Fits(dbmeta::TypeOf<int32_t>(), x))
                    return false;
                r->boundary[i] = int32_t(x);
            }
            return true;
        }
        case Kind::Struct:
            // The fields are taken in list order with none left out, since the bytes name no
            // fields. This differs from the JSON reader, which matches by name.
            for (const FieldDesc& f : t->fields())
                if (!Value(f.type, f.access(v)))
                    return Within(std::string(f.name) + ": ");
            return true;
        case Kind::Array: {
            uint64_t n = 0;
            if (!Varint(n))
                return false;
            const size_t least = LeastBytes(t->element);
            // Refuses a count that cannot be true before memory is asked for: 1000 rectangles need
            // at least 4000 bytes. Dividing the bytes left avoids an overflow in the product.
            if (least > 0 && n > uint64_t(end - p) / least)
                return Why(std::to_string(n) + " elements where " + std::to_string(end - p) + " bytes are left");
            // Going through 0 makes the elements afresh, so nothing of an earlier read, such as a
            // failed attempt by FastCompact, remains in them.
            t->arrayResize(v, 0);
            t->arrayResize(v, size_t(n));
            for (size_t i = 0; i < n; ++i)
                if (!Value(t->element, t->arrayAt(v, i)))
                    return Within("element " + std::to_string(i) + ", ");
            return true;
        }
        }
        return false;
    }
};

// The compact reading of one element type as flat steps: the members of a described structure
// (and of the structures inside it) lie at fixed offsets from the element's start, so an element
// is read by walking its steps, without the field list's recursion and accessor calls. The steps
// are taken from the first element a thread reads of the type. Arrays inside an element are read
// as a whole by FastCompact again.
struct FlatElement {
    struct Step {
        Layout::Op op;         // as a row's column would be read; Packed and Json: a list inside
        uint32_t offset;
        int64_t low, high;     // integers: the field's range
        const TypeDesc* type;  // a list: the array type
    };
    std::vector<Step> steps;
    size_t least = 0; // LeastBytes of the element
};

void AddFlatSteps(const TypeDesc* t, const char* element, char* at, std::vector<FlatElement::Step>& out)
{
    if (t->kind == Kind::Struct) {
        for (const FieldDesc& f : t->fields())
            AddFlatSteps(f.type, element, static_cast<char*>(f.access(at)), out);
        return;
    }
    // The limits stay 0 for a type that is no integer, as IntegerRange does not touch them then;
    // Element does not look at them for such steps. An element that is itself no structure gives a
    // single step at offset 0.
    FlatElement::Step step{OpOf(t), uint32_t(at - element), 0, 0, t};
    IntegerRange(t, step.low, step.high);
    out.push_back(step);
}

// The steps of element type t, made from an element of it at first when the thread has none.
const FlatElement& FlatElementOf(const TypeDesc* t, char* first)
{
    // Kept per thread, so no lock is needed. The entries are held by pointer because reading a
    // list inside an element adds new ones while the outer reading still uses its reference;
    // growth of the vector moves the pointers but not the FlatElement objects.
    thread_local std::vector<std::pair<const TypeDesc*, std::unique_ptr<FlatElement>>> known;
    for (const auto& k : known)
        if (k.first == t)
            return *k.second;
    auto made = std::make_unique<FlatElement>();
    AddFlatSteps(t, first, first, made->steps);
    made->least = LeastBytes(t);
    known.emplace_back(t, std::move(made));
    return *known.back().second;
}

// The reading of CompactReader without the texts of what is wrong: false on anything the careful
// reader fails on (which then reads the list again to tell why), the same values otherwise.
struct FastCompact {
    const unsigned char* p;
    const unsigned char* end;

    // Most numbers of a list take one byte: that case is read in place, the longer ones by the
    // loop out of line (a call for every number cost more than the reading of the byte).
    [[gnu::always_inline]] bool Varint(uint64_t& v)
    {
        // A byte below 0x80 has no successor and is the whole number. At the end of the data
        // LongVarint is called as well and returns false.
        if (p < end && *p < 0x80) {
            v = *p++;
            return true;
        }
        return LongVarint(v);
    }
    [[gnu::noinline]] bool LongVarint(uint64_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end)
                return false;
            const unsigned char b = *p++;
            if (shift == 63 && (b & 0x7E) != 0)
                return false;
            v |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
    // Folds back the sign and tests the range in one go, with the limits taken from the step.
    // Failing here costs no message; CompactReader makes it.
    bool Integer(const FlatElement::Step& s, int64_t& x)
    {
        uint64_t u = 0;
        if (!Varint(u))
            return false;
        x = UnZigZag(u);
        return x >= s.low && x <= s.high;
    }
    // Reads one element by its steps in written order. The element must have been constructed by
    // arrayResize, because strings and inner lists are assigned to and not created here.
    bool Element(const FlatElement& flat, char* element)
    {
        for (const FlatElement::Step& s : flat.steps) {
            char* m = element + s.offset;
            int64_t x = 0;
            switch (s.op) {
            case Layout::Bool:
                if (!Integer(s, x))
                    return false;
                *reinterpret_cast<bool*>(m) = x != 0;
                break;
            case Layout::Int1:
                if (!Integer(s, x))
                    return false;
                Put<int8_t>(m, x);
                break;
            case Layout::Int2:
                if (!Integer(s, x))
                    return false;
                Put<int16_t>(m, x);
                break;
            case Layout::Int4:
                if (!Integer(s, x))
                    return false;
                Put<int32_t>(m, x);
                break;
            case Layout::Int8:
                if (!Integer(s, x))
                    return false;
                Put<int64_t>(m, x);
                break;
            case Layout::Reference: {
                uint64_t u = 0;
                if (!Varint(u) || u > UINT32_MAX)
                    return false;
                Put<uint32_t>(m, int64_t(u));
                break;
            }
            case Layout::String: {
                uint64_t n = 0;
                if (!Varint(n) || n > uint64_t(end - p))
                    return false;
                reinterpret_cast<std::string*>(m)->assign(reinterpret_cast<const char*>(p), size_t(n));
                p += n;
                break;
            }
            case Layout::Rectangle: {
                dbRectangle* r = reinterpret_cast<dbRectangle*>(m);
                for (int i = 0; i < 4; ++i) {
                    uint64_t u = 0;
                    if (!Varint(u))
                        return false;
                    const int64_t c = UnZigZag(u);
                    if (c < INT32_MIN || c > INT32_MAX)
                        return false;
                    r->boundary[i] = int32_t(c);
                }
                break;
            }
            // A list inside an element has a count in front in both cases, whether or not its type
            // would be packed in a column of its own. List reads either.
            case Layout::Packed:
            case Layout::Json:
                if (!List(s.type, m))
                    return false;
                break;
            }
        }
        return true;
    }
    bool List(const TypeDesc* t, void* v)
    {
        uint64_t n = 0;
        if (!Varint(n))
            return false;
        t->arrayResize(v, 0);
        if (n == 0)
            return true;
        // The fewest bytes of an element are known once the steps are: a count beyond what is
        // left fails before the elements are made.
        if (n > uint64_t(end - p))
            return false;
        t->arrayResize(v, size_t(n));
        char* first = static_cast<char*>(t->arrayAt(v, 0));
        // The distance between two neighbours is measured instead of taken from a descriptor, so
        // that the other elements are reached without a call. It presumes that the array lies in
        // one piece. With a single element there is no second to measure, and no stride is needed.
        const size_t stride = n > 1 ? size_t(static_cast<char*>(t->arrayAt(v, 1)) - first) : 0;
        const FlatElement& flat = FlatElementOf(t->element, first);
        if (flat.least > 0 && n > uint64_t(end - p) / flat.least)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (!Element(flat, first + i * stride))
                return false;
        return true;
    }
};
} // namespace

uint32_t CompactShape(const TypeDesc* t)
{
    // Each thread keeps the shapes it met: a handful of array types, found by their descriptor.
    thread_local std::vector<std::pair<const TypeDesc*, uint32_t>> known;
    for (const auto& k : known)
        if (k.first == t)
            return k.second;
    // Reached once per type and thread. The descriptor's address is the key, so a type must keep
    // both its descriptor and its fields unchanged while threads use them.
    const uint32_t shape = ComputeShape(t);
    known.emplace_back(t, shape);
    return shape;
}

// Appends the shape in four bytes, lowest first, and then the list itself. An empty list therefore
// takes five bytes: the shape and a count of 0. Callers that reuse a buffer clear it first.
void ToCompact(const TypeDesc* t, const void* v, std::string& out)
{
    const uint32_t shape = CompactShape(t);
    for (int b = 0; b < 4; ++b)
        out += char((shape >> (8 * b)) & 0xFF);
    PutCompact(t, v, out);
}

bool FromCompact(const TypeDesc* t, const void* data, size_t len, void* v, std::string* why)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    CompactReader r(p, p + len, p);
    bool ok = false;
    if (len < 4)
        r.Why("a list of " + std::to_string(len) + " bytes, shorter than its shape");
    else if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) != CompactShape(t))
        r.Why("a list stored for another shape of " + dbmeta::TypeName(t));
    else {
        FastCompact fast{p + 4, p + len};
        // The fast reading counts when it succeeded and used up all bytes; bytes left over send
        // the list to the careful reader as well. That one starts again behind the shape and
        // decides the result.
        if (fast.List(t, v) && fast.p == fast.end)
            return true;
        // Something is wrong with the list: the careful reader reads it again to tell what.
        r.p += 4;
        ok = r.Value(t, v);
        if (ok && r.p != r.end)
            ok = r.Why("bytes behind the end of the list at byte " + std::to_string(r.p - p + 1));
    }
    if (!ok && why != nullptr)
        *why = r.why;
    return ok;
}

// Reads the count behind the four bytes of the shape and decodes no element. Data too short for a
// shape or with a count that breaks off gives 0.
size_t CompactLength(const void* data, size_t len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (len < 4)
        return 0;
    CompactReader r(p + 4, p + len, p);
    uint64_t n = 0;
    return r.Varint(n) ? size_t(n) : 0;
}

// Counts the elements of a JSON list without building them: the commas at depth 1, plus one. For
// [[1,2],[3]] the one comma between the inner lists counts and the result is 2.
size_t JsonLength(const char* text, size_t len)
{
    size_t elements = 0;
    int depth = 0;
    bool inString = false, any = false;
    for (size_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (inString) {
            // The character behind a backslash is skipped, so an escaped quote does not end the
            // string. Commas and brackets inside strings are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
        else if (c == ',' && depth == 1)
            ++elements;
        // Tells whether there is anything inside the outer brackets, so that [] and [ ] give 0 and
        // not 1. The opening bracket itself and separating commas do not count as content.
        if (depth >= 1 && c != ' ' && c != '\n' && c != '\t' && c != '\r' && !(depth == 1 && (c == '[' || c == ',')))
            any = true;
    }
    return any ? elements + 1 : 0;
}
} // namespace dbstore

size_t ColumnScan::Elements(int c) const
{
    const unsigned char* bytes = Bytes(c);
    const size_t size = Size(c);
    if (bytes == nullptr || size == 0)
        return 0;
    // The type of the stored value decides how to count, as in ReadStep: a blob is the compact
    // form, anything else a JSON text. This suits lists that are not packed; a packed column has
    // neither a shape nor a count. NULL and empty values have been answered above.
    if (m_scan.Type(c + 1) == SQLITE_BLOB)
        return dbstore::CompactLength(bytes, size);
    return dbstore::JsonLength(reinterpret_cast<const char*>(bytes), size);
}

namespace dbstore {
// ---------------------------------------------------------------------------------------------
// qvf_each(blob, width): one row (value, key) per element of a packed array.
namespace {
// SQLite hands back pointers to base, and the functions below cast them to EachCursor. base must
// stay the first member for that.
struct EachCursor {
    sqlite3_vtab_cursor base;
    std::string* data;
    int width;
    sqlite3_int64 index;
};

int EachConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    // The position of a column in this text is the number used elsewhere: value 0, key 1, arr 2,
    // width 3. The two hidden columns take the arguments of qvf_each(blob, width) in this order.
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value, key, arr HIDDEN, width HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_vtab* tab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!tab)
        return SQLITE_NOMEM;
    // SQLite manages the fields of this structure itself and expects them zeroed. It was taken
    // from sqlite3_malloc, so EachDisconnect must give it back with sqlite3_free.
    std::memset(tab, 0, sizeof *tab);
    *out = tab;
    return SQLITE_OK;
}
int EachDisconnect(sqlite3_vtab* tab)
{
    sqlite3_free(tab);
    return SQLITE_OK;
}
int EachOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    // Created zeroed and deleted, with its string, in EachClose. The width of 4 makes the division
    // in EachEof valid before a filter has been run.
    EachCursor* c = new EachCursor();
    c->data = new std::string();
    c->width = 4;
    c->index = 0;
    *out = &c->base;
    return SQLITE_OK;
}
int EachClose(sqlite3_vtab_cursor* cur)
{
    EachCursor* c = reinterpret_cast<EachCursor*>(cur);
    delete c->data;
    delete c;
    return SQLITE_OK;
}
int EachBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    int arr = -1, width = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (c.iColumn == 2)
            arr = i;
        if (c.iColumn == 3)
            width = i;
    }
    // Both arguments are needed to produce rows. When one is missing, or depends on a table not
    // yet read in the join order tried, SQLITE_CONSTRAINT makes the planner look for another plan.
    if (arr < 0 || width < 0)
        return SQLITE_CONSTRAINT;
    // argvIndex counts from 1, so the blob arrives in EachFilter as argv[0] and the width as
    // argv[1]. omit tells SQLite not to test the equality again; EachColumn returns NULL for the
    // hidden columns, and such a test would drop the rows.
    info->aConstraintUsage[arr].argvIndex = 1;
    info->aConstraintUsage[arr].omit = 1;
    info->aConstraintUsage[width].argvIndex = 2;
    info->aConstraintUsage[width].omit = 1;
    // Fixed guesses, as the length of the blob is not known while planning. They make the function
    // look cheap and short beside a table scan.
    info->estimatedCost = 10;
    info->estimatedRows = 10;
    return SQLITE_OK;
}
// Starts a scan and may be called repeatedly on one cursor, once per outer row of a join, so the
// data and index of the previous run are cleared first. The bytes are copied because the argument
// values need not outlive this call. A NULL or empty blob gives no rows.
int EachFilter(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv)
{
    EachCursor* c = reinterpret_cast<EachCursor*>(cur);
    c->data->clear();
    c->index = 0;
    if (argc < 2)
        return SQLITE_ERROR;
    const void* b = sqlite3_value_blob(argv[0]);
    int n = sqlite3_value_bytes(argv[0]);
    if (b && n > 0)
        c->data->assign(static_cast<const char*>(b), size_t(n));
    c->width = sqlite3_value_int(argv[1]);
    // A width of 0 would divide by zero in EachEof, and one beyond 8 does not fit the 64-bit value
    // EachColumn builds; these fall back to 4. Negative widths down to -8 are kept, as they mark
    // references.
    if (c->width == 0 || c->width > 8 || c->width < -8)
        c->width = 4;
    return SQLITE_OK;
}
int EachNext(sqlite3_vtab_cursor* cur)
{
    reinterpret_cast<EachCursor*>(cur)->index++;
    return SQLITE_OK;
}
int EachEof(sqlite3_vtab_cursor* cur)
{
    EachCursor* c = reinterpret_cast<EachCursor*>(cur);
    int w = c->width < 0 ? -c->width : c->width;
    // The division counts whole elements: 10 bytes at a width of 4 end after two rows, and the two
    // bytes left over are not read. EachColumn can thus read a full element at the current index.
    return sqlite3_int64(c->data->size() / size_t(w)) <= c->index;
}
int EachColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col)
{
    EachCursor* c = reinterpret_cast<EachCursor*>(cur);
    int w = c->width < 0 ? -c->width : c->width;
    // The key is the index of the element, counted from 0.
    if (col == 1) {
        sqlite3_result_int64(ctx, c->index);
        return SQLITE_OK;
    }
    if (col != 0) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c->data->data()) + c->index * w;
    uint64_t x = 0;
    for (int b = 0; b < w; ++b)
        x |= uint64_t(p[b]) << (8 * b);
    // A negative width means references: the value is not sign-extended, and 0 becomes NULL, just
    // as a reference column stores it. A join on the value therefore finds no row for null
    // references.
    if (c->width < 0) {
        if (x == 0)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int64(ctx, sqlite3_int64(x));
        return SQLITE_OK;
    }
    // Restores the sign for widths of 1, 2 and 4, so the byte 0xFF gives -1. The conversion
    // follows the signed reading ReadInt uses.
    int64_t s = w == 1 ? int8_t(x) : w == 2 ? int16_t(x) : w == 4 ? int32_t(x) : int64_t(x);
    sqlite3_result_int64(ctx, s);
    return SQLITE_OK;
}
int EachRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = reinterpret_cast<EachCursor*>(cur)->index;
    return SQLITE_OK;
}

sqlite3_module MakeEachModule()
{
    sqlite3_module m;
    // Callbacks not set below stay null, which is meaningful to SQLite: without xCreate the module
    // is used by its name directly as a table function, and without xUpdate it cannot be written
    // to.
    std::memset(&m, 0, sizeof m);
    m.iVersion = 0;
    m.xConnect = EachConnect;
    m.xBestIndex = EachBestIndex;
    m.xDisconnect = EachDisconnect;
    m.xOpen = EachOpen;
    m.xClose = EachClose;
    m.xFilter = EachFilter;
    m.xNext = EachNext;
    m.xEof = EachEof;
    m.xColumn = EachColumn;
    m.xRowid = EachRowid;
    return m;
}
// SQLite keeps the pointer to the module, not a copy, so the object has static lifetime.
const sqlite3_module kEachModule = MakeEachModule();
} // namespace

// Has to be called for each connection that uses qvf_each in its queries. The result is SQLite's
// code, which the caller must check.
int RegisterEach(sqlite3* db)
{
    return sqlite3_create_module(db, "qvf_each", &kEachModule, nullptr);
}

// ---------------------------------------------------------------------------------------------
// qvf_json(value, table, field path): the JSON text of a stored array.
namespace {
// The fields from the record down to a field path ("a" or "a.b" into embedded structures).
bool FieldChain(const FieldList& fields, const std::string& path, std::vector<const FieldDesc*>& chain)
{
    // The path is split at the first dot and the rest handed down: for a.b the field a is found
    // here and b among the fields of its structure. A further part behind a field that is no
    // structure fails, and so does an unknown name; chain may then hold the fields found before.
    const size_t dot = path.find('.');
    const std::string head = path.substr(0, dot);
    for (const FieldDesc& f : fields) {
        if (head != f.name)
            continue;
        chain.push_back(&f);
        if (dot == std::string::npos)
            return true;
        return f.type->kind == Kind::Struct && FieldChain(f.type->fields(), path.substr(dot + 1), chain);
    }
    return false;
}

void JsonFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 3) {
        sqlite3_result_error(ctx, "qvf_json(value, table, field) takes three arguments", -1);
        return;
    }
    // Lets one query handle both stored forms: the compact blob is turned into JSON, and a value
    // that is JSON already, or NULL, is returned as it is. The table and field are not looked at
    // in that case.
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
        sqlite3_result_value(ctx, argv[0]); // a JSON text already, or NULL
        return;
    }
    // The schema was registered as the user data of the function. It is needed because the blob
    // holds just a hash of its shape, not the names and types to decode it with.
    const dbSchema& schema = *static_cast<const dbSchema*>(sqlite3_user_data(ctx));
    const char* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const char* field = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const dbmeta::TableDesc* owner = nullptr;
    for (const dbmeta::TableDesc* t : schema)
        if (table != nullptr && std::strcmp(t->name, table) == 0)
            owner = t;
    std::vector<const FieldDesc*> chain;
    // Asks for an array that is not packed. Packed arrays are refused as they have no shape in
    // front; qvf_each opens those.
    if (owner == nullptr || field == nullptr || !FieldChain(owner->fields(), field, chain) ||
        chain.back()->type->kind != Kind::Array || dbmeta::IsPackedArray(chain.back()->type)) {
        sqlite3_result_error(ctx, "qvf_json: no list field of that name", -1);
        return;
    }
    // The list is decoded into the field of a record of its table (its type has no factory of
    // its own) and written out as JSON.
    void* record = owner->create();
    void* member = record;
    // Follows the chain through the embedded structures to the array inside the fresh record, as
    // Reach does for a selected item.
    for (const FieldDesc* f : chain)
        member = f->access(member);
    const TypeDesc* t = chain.back()->type;
    std::string why;
    if (FromCompact(t, sqlite3_value_blob(argv[0]), size_t(sqlite3_value_bytes(argv[0])), member, &why)) {
        std::string json;
        ToJson(t, member, json);
        // SQLite copies the text at this call, since json ends with the block. The same holds for
        // the error text below.
        sqlite3_result_text(ctx, json.data(), int(json.size()), SQLITE_TRANSIENT);
    } else {
        const std::string text = std::string("qvf_json: ") + table + "." + field + ": " + why;
        sqlite3_result_error(ctx, text.c_str(), int(text.size()));
    }
    // Reached after success as well as after a failed decode. The record belongs to this call and
    // must be destroyed by its own table, which created it.
    owner->destroy(record);
}
} // namespace

int RegisterJson(sqlite3* db, const dbSchema& tables)
{
    // SQLite keeps the address of tables and hands it to JsonFunction at every call, so the schema
    // must outlive the connection. The function is declared deterministic: equal arguments must
    // give equal results, which holds as long as the schema is not changed while the connection is
    // open.
    return sqlite3_create_function_v2(db, "qvf_json", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      const_cast<dbSchema*>(&tables), JsonFunction, nullptr, nullptr, nullptr);
}
} // namespace dbstore

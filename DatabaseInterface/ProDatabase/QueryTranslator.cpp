/*
 * Turns a query made of text pieces and parameter values into an SQL condition, an ORDER BY list
 * and the values to bind, in one pass over the tokens and without a syntax tree. Translate creates
 * a Translator for a single call; Run tokenizes the query, and then Or, And, Not, Predicate and
 * ParseOperand descend into each other, consuming tokens and returning finished SQL text. They
 * share the token position, the list of bound values and the map of exists variables, so a token
 * must be consumed before the next method is called. The SQL calls the root row t0, so the
 * enclosing statement must give the root table that alias. Errors in the query end the translation
 * with a dbException.
 */
#include "DatabaseInterface/ProDatabase/QueryTranslator.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/ProDatabase/dbException.h"

using dbmeta::FieldDesc;
using dbmeta::Kind;
using dbmeta::TypeDesc;

namespace dbquery {
namespace {
// One lexical unit. The number field is filled for Number tokens and param, an index into the
// collected parameter list, for Param tokens; elsewhere both stay 0.
struct Token {
    enum Type { Ident, Number, String, Param, Punct, End } type;
    std::string text;
    int64_t number = 0;
    size_t param = 0;
};

// The cast matters: passing a negative char to the cctype functions is undefined, and bytes above
// 127 are negative where char is signed.
bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Being noreturn, it can stand at the end of methods such as Predicate and ParseOperand that have
// no value to return there.
[[noreturn]] void Error(const std::string& what)
{
    throw dbException(dbException::QueryError, "query error: " + what);
}

// Splits the text pieces into tokens and moves parameter values into params. Each piece is scanned
// on its own, so a name or a text literal cannot continue across a parameter. The list closes with
// an End token, which Peek and Next rely on when they clamp their index.
std::vector<Token> Tokenize(const dbQuery& q, std::vector<dbQueryValue>& params)
{
    std::vector<Token> out;
    for (const dbQuery::Element& e : q.Elements()) {
        if (e.isParam) {
            Token t{Token::Param, "?"};
            t.param = params.size();
            params.push_back(e.value);
            out.push_back(t);
            continue;
        }
        const std::string& s = e.text;
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (IsIdentStart(c)) {
                size_t j = i;
                while (j < s.size() && IsIdentChar(s[j]))
                    ++j;
                out.push_back(Token{Token::Ident, s.substr(i, j - i)});
                i = j;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t j = i;
                int base = 10;
                // Without the 0x prefix a number is decimal even with leading zeros, so 010 is ten
                // and not eight.
                if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                    base = 16;
                    j += 2;
                }
                while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])) &&
                       (base == 16 || std::isdigit(static_cast<unsigned char>(s[j]))))
                    ++j;
                Token t{Token::Number, s.substr(i, j - i)};
                // Parsing as unsigned lets a hex literal use all 64 bits: 0xFFFFFFFFFFFFFFFF
                // becomes -1 after the cast.
                t.number = int64_t(std::strtoull(t.text.c_str(), nullptr, base));
                out.push_back(t);
                i = j;
                continue;
            }
            if (c == '\'') {
                std::string v;
                size_t j = i + 1;
                for (;;) {
                    if (j >= s.size())
                        Error("unterminated text literal");
                    // A doubled quote stands for one quote inside the literal, so 'it''s' yields
                    // it's; a single one ends it.
                    if (s[j] == '\'') {
                        if (j + 1 < s.size() && s[j + 1] == '\'') {
                            v += '\'';
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    v += s[j++];
                }
                out.push_back(Token{Token::String, v});
                i = j + 1;
                continue;
            }
            // Two-character operators are tried first, otherwise "<=" would be split into "<" and
            // "=". At the last character compare sees a one-character substring, which equals none
            // of them.
            static const char* const two[] = {"<>", "!=", "<=", ">=", "=="};
            bool matched = false;
            for (const char* op : two)
                if (s.compare(i, 2, op) == 0) {
                    out.push_back(Token{Token::Punct, op});
                    i += 2;
                    matched = true;
                    break;
                }
            if (matched)
                continue;
            if (std::string("()[],.:=<>-").find(c) != std::string::npos) {
                out.push_back(Token{Token::Punct, std::string(1, c)});
                ++i;
                continue;
            }
            Error(std::string("unexpected character '") + c + "'");
        }
    }
    out.push_back(Token{Token::End, ""});
    return out;
}

// Compares without regard to case, but lowers only a, so b must be given in lower case. The final
// length check rejects a longer a, such as "order" against "or".
bool IEq(const std::string& a, const char* b)
{
    size_t n = 0;
    for (; b[n]; ++n)
        if (n >= a.size() || std::tolower(static_cast<unsigned char>(a[n])) != b[n])
            return false;
    return n == a.size();
}

// Narrows an integer to what a field of type t can hold, so that it is compared in the field's own
// range. For a one-byte field 200 becomes -56; for a Bool any non-zero value becomes 1. References
// are taken as unsigned 32-bit, so -1 becomes 4294967295.
int64_t Coerce(int64_t v, const TypeDesc* t)
{
    switch (t->kind) {
    case Kind::Bool:
        return v != 0 ? 1 : 0;
    case Kind::Int1:
        return int8_t(v);
    case Kind::Int2:
        return int16_t(v);
    case Kind::Int4:
        return int32_t(v);
    case Kind::Reference:
        return int64_t(uint32_t(v));
    default:
        return v;
    }
}

bool IsIntKind(const TypeDesc* t)
{
    return t && (t->kind == Kind::Bool || t->kind == Kind::Int1 || t->kind == Kind::Int2 || t->kind == Kind::Int4 ||
                 t->kind == Kind::Int8 || t->kind == Kind::Reference);
}

// One side of a comparison, with its SQL text and what is known about its origin. A field has a
// type and no bind; a non-null parameter or literal has a bind and no type; a null has neither.
struct Operand {
    std::string sql;
    // Not owned: it points into the table descriptions.
    const TypeDesc* type = nullptr; // a field value
    long bind = -1;                 // index into binds of a parameter or literal
    bool isNull = false;            // null literal or null parameter
    // Rectangle field in a table: for "overlaps".
    const dbmeta::TableDesc* rectTable = nullptr;
    std::string rectAlias, rectPath;
};

// Position while walking a path.
struct Ctx {
    // False while the path is still in table columns, true once an array has been indexed and the
    // value comes from a JSON element.
    bool json = false;
    std::string alias; // column mode
    const dbmeta::TableDesc* table = nullptr;
    std::string colPath;
    std::string jsonBase, jsonPath = "$"; // json mode
    std::string wrapPre, wrapPost;        // scalar subquery around the value (after a reference)
};

// State of one exists variable. It is entered unbound, and the first path that uses it as an index
// supplies the array to iterate over.
struct VarInfo {
    std::string source; // table-valued source: json_each(...) or qvf_each(...)
    std::string path;   // the field path that names the array, as written
    bool bound = false;
};

// Holds the state of one translation. Nothing resets the position, the binds or the alias counter,
// so an object serves for one Run. The root table is kept by reference and must outlive the
// object.
class Translator {
public:
    Translator(const dbmeta::TableDesc& root, const std::function<const dbmeta::TableDesc*(const std::string&)>& find,
               const std::function<bool(const std::string&, const std::string&)>& hasRTree)
        : m_root(root), m_find(find), m_hasRTree(hasRTree)
    {
    }

    Translation Run(const dbQuery* q)
    {
        Translation t;
        std::vector<dbQueryValue> params;
        // An empty query selects every row in rowid order; the condition 1 is true for each of
        // them.
        if (q == nullptr || q->IsEmpty()) {
            t.where = "1";
            t.orderBy = "t0.rowid";
            return t;
        }
        m_tokens = Tokenize(*q, params);
        m_params = params;
        // A query may consist of an order clause alone, in which case there is no condition to
        // parse.
        if (Peek().type == Token::End || IsKw("order"))
            t.where = "1";
        else
            t.where = Or();
        std::string order;
        if (IsKw("order")) {
            Next();
            ExpectKw("by");
            do {
                Operand o = ParseOperand();
                // Parameters and literals carry no type, so this test rejects ordering by a
                // constant.
                if (!o.type)
                    Error("order by needs a field");
                order += o.sql;
                if (IsKw("desc")) {
                    Next();
                    order += " DESC";
                } else if (IsKw("asc"))
                    Next();
                order += ", ";
            } while (Accept(","));
        }
        // The grammar stops at the first token it cannot use; without this check the rest of the
        // query would be silently ignored.
        if (Peek().type != Token::End)
            Error("unexpected '" + Peek().text + "'");
        // The rowid comes last as a tie-breaker, so rows with equal keys have a fixed order:
        // "order by name desc" gives name DESC, then t0.rowid.
        t.orderBy = order + "t0.rowid";
        t.binds = m_binds;
        return t;
    }

private:
    // Looking past the end gives the End token, so lookahead needs no bounds check by the caller.
    const Token& Peek(size_t k = 0) const { return m_tokens[std::min(m_pos + k, m_tokens.size() - 1)]; }
    Token Next() { return m_tokens[std::min(m_pos++, m_tokens.size() - 1)]; }
    // The token type is tested as well as the text, so the literal 'or' is not taken for the
    // keyword.
    bool IsKw(const char* kw, size_t k = 0) const { return Peek(k).type == Token::Ident && IEq(Peek(k).text, kw); }
    bool IsPunct(const char* p, size_t k = 0) const { return Peek(k).type == Token::Punct && Peek(k).text == p; }
    bool Accept(const char* p)
    {
        if (IsPunct(p)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void Expect(const char* p)
    {
        if (!Accept(p))
            Error(std::string("expected '") + p + "' before '" + Peek().text + "'");
    }
    void ExpectKw(const char* kw)
    {
        if (!IsKw(kw))
            Error(std::string("expected '") + kw + "'");
        ++m_pos;
    }

    // Appends a value and returns its numbered placeholder. Placeholders count from 1 while index
    // counts from 0: the first value is ?1 with index 0. Because the number is explicit, a
    // placeholder may be repeated or appear out of order in the SQL, which Overlaps makes use of.
    std::string Bind(const dbQueryValue& v, long* index = nullptr)
    {
        m_binds.push_back(v);
        if (index)
            *index = long(m_binds.size() - 1);
        return "?" + std::to_string(m_binds.size());
    }
    std::string BindInt(int64_t v)
    {
        dbQueryValue x;
        x.type = dbQueryValue::Int;
        x.i = v;
        return Bind(x);
    }

    // Lowest precedence level. Each step wraps the result so far, so a or b or c becomes ((a OR b)
    // OR c), and the grouping never depends on SQL's own precedence.
    std::string Or()
    {
        std::string s = And();
        while (IsKw("or")) {
            Next();
            s = "(" + s + " OR " + And() + ")";
        }
        return s;
    }
    std::string And()
    {
        std::string s = Not();
        while (IsKw("and")) {
            Next();
            s = "(" + s + " AND " + Not() + ")";
        }
        return s;
    }
    // Binds tighter than and: "not a = 1 and b = 2" negates just the first comparison. The
    // recursion accepts repeated not.
    std::string Not()
    {
        if (IsKw("not")) {
            Next();
            return "(NOT " + Not() + ")";
        }
        return Predicate();
    }

    // Translates one condition: exists, a parenthesised condition, or an operand followed by an
    // operator. A Bool field may also stand alone as a condition.
    std::string Predicate()
    {
        if (IsKw("exists"))
            return Exists();
        if (IsPunct("(")) {
            // A parenthesised condition (operands are never parenthesised on their own here).
            Next();
            std::string s = Or();
            Expect(")");
            return "(" + s + ")";
        }
        Operand lhs = ParseOperand();
        bool negate = false;
        // A not after the operand is consumed only when in, like or between follows, which needs
        // one token of lookahead.
        if (IsKw("not") && (IsKw("in", 1) || IsKw("like", 1) || IsKw("between", 1))) {
            Next();
            negate = true;
        }
        const std::string neg = negate ? "NOT " : "";
        if (Peek().type == Token::Punct) {
            std::string op = Peek().text;
            if (op == "=" || op == "==" || op == "<>" || op == "!=" || op == "<" || op == "<=" || op == ">" ||
                op == ">=") {
                Next();
                Operand rhs = ParseOperand();
                return Compare(lhs, op, rhs);
            }
        }
        if (IsKw("in")) {
            Next();
            Expect("(");
            std::string list;
            // An empty list is accepted. SQLite allows IN () and treats it as false, so with not
            // it is true for every row.
            if (!IsPunct(")")) {
                do {
                    Operand e = ParseOperand();
                    // Must come before Value, since coercing 0 to a reference type turns the
                    // element into NULL.
                    CoerceTo(e, lhs.type);
                    if (!list.empty())
                        list += ",";
                    list += Value(e);
                } while (Accept(","));
            }
            Expect(")");
            return "(" + Value(lhs) + " " + neg + "IN (" + list + "))";
        }
        if (IsKw("between")) {
            Next();
            Operand a = ParseOperand();
            // This and belongs to between. ParseOperand stops in front of it, so And never sees it
            // as a connective.
            ExpectKw("and");
            Operand b = ParseOperand();
            CoerceTo(a, lhs.type);
            CoerceTo(b, lhs.type);
            return "(" + Value(lhs) + " " + neg + "BETWEEN " + Value(a) + " AND " + Value(b) + ")";
        }
        if (IsKw("like")) {
            Next();
            Operand p = ParseOperand();
            // The SQL text gets a single backslash as escape character, so \% in a pattern matches
            // a real percent sign.
            return "(" + Value(lhs) + " " + neg + "LIKE " + Value(p) + " ESCAPE '\\')";
        }
        if (IsKw("is")) {
            Next();
            bool isNot = false;
            if (IsKw("not")) {
                Next();
                isNot = true;
            }
            ExpectKw("null");
            return "(" + Value(lhs) + (isNot ? " IS NOT NULL)" : " IS NULL)");
        }
        if (IsKw("overlaps")) {
            Next();
            Operand r = ParseOperand();
            return Overlaps(lhs, r);
        }
        if (lhs.type && lhs.type->kind == Kind::Bool)
            return "(" + Value(lhs) + " <> 0)";
        Error("expected a comparison after '" + lhs.sql + "'");
    }

    // Translates "exists i: condition" into a subquery over the elements of the array that i
    // indexes. The body is translated first, because only a path inside it reveals the array. With
    // a packed array a of four-byte integers, "exists i: (a[i] = 5)" gives EXISTS (SELECT 1 FROM
    // qvf_each(t0.a, 4) AS v_i WHERE (v_i.value = ?1)).
    std::string Exists()
    {
        Next(); // exists
        Token var = Next();
        if (var.type != Token::Ident)
            Error("exists needs a variable");
        Expect(":");
        // An inner exists may reuse the name of an outer variable; the outer entry is set aside
        // here and put back after the body.
        VarInfo saved;
        bool hadSaved = m_vars.count(var.text) > 0;
        if (hadSaved)
            saved = m_vars[var.text];
        m_vars[var.text] = VarInfo{};
        std::string body;
        if (IsPunct("(")) {
            Next();
            body = Or();
            // Without parentheses the body is one Not-level condition, so in "exists i: a[i] = 1
            // and b = 2" the part after and lies outside the exists.
            Expect(")");
        } else
            body = Not();
        // Copied before the entry is restored or erased, as the source that Path recorded is still
        // needed below.
        VarInfo info = m_vars[var.text];
        if (hadSaved)
            m_vars[var.text] = saved;
        else
            m_vars.erase(var.text);
        if (!info.bound)
            Error("variable " + var.text + " does not index an array");
        return "EXISTS (SELECT 1 FROM " + info.source + " AS " + Alias(var.text) + " WHERE " + body + ")";
    }

    // The prefix keeps variable names apart from the table aliases t0, t1 and so on.
    static std::string Alias(const std::string& var) { return "v_" + var; }

    std::string Value(const Operand& o)
    {
        if (o.isNull)
            return "NULL";
        if (o.rectTable)
            Error("a rectangle can only be tested with overlaps");
        return o.sql;
    }

    // Fits an integer parameter or literal to the type of the field it meets, changing the bound
    // value in place. Other operands, and a null t, are left alone. Zero as a reference means no
    // target and becomes null; its entry stays in the list so that later placeholder numbers
    // remain right.
    void CoerceTo(Operand& o, const TypeDesc* t)
    {
        if (o.bind >= 0 && IsIntKind(t) && m_binds[size_t(o.bind)].type == dbQueryValue::Int) {
            dbQueryValue& v = m_binds[size_t(o.bind)];
            if (t->kind == Kind::Reference && v.i == 0) {
                v.type = dbQueryValue::Null;
                o.isNull = true;
            } else
                v.i = Coerce(v.i, t);
        }
    }

    // Builds a comparison with either side allowed to be the field, hence the coercion in both
    // directions. Equality with null must be written as IS NULL, because = NULL is never true in
    // SQL. A reference field compared with 0 takes the same route: "ref = 0" becomes (t0.ref IS
    // NULL).
    std::string Compare(Operand& lhs, const std::string& op, Operand& rhs)
    {
        CoerceTo(rhs, lhs.type);
        CoerceTo(lhs, rhs.type);
        bool eq = op == "=" || op == "==";
        bool ne = op == "<>" || op == "!=";
        if (rhs.isNull || lhs.isNull) {
            const Operand& other = rhs.isNull ? lhs : rhs;
            if (eq)
                return "(" + Value(other) + " IS NULL)";
            if (ne)
                return "(" + Value(other) + " IS NOT NULL)";
            Error("null can only be compared with = or <>");
        }
        std::string sqlOp = eq ? "=" : ne ? "<>" : op;
        return "(" + Value(lhs) + " " + sqlOp + " " + Value(rhs) + ")";
    }

    // Tests whether a rectangle field and a rectangle parameter intersect. Bounds are inclusive,
    // so rectangles that merely share an edge coordinate overlap: stored X from 0 to 10 meets a
    // query from 10 to 20.
    std::string Overlaps(const Operand& lhs, const Operand& rhs)
    {
        if (!lhs.rectTable)
            Error("overlaps needs a rectangle field");
        if (rhs.bind < 0 || m_binds[size_t(rhs.bind)].type != dbQueryValue::Rect)
            Error("overlaps needs a rectangle parameter");
        dbRectangle r = m_binds[size_t(rhs.bind)].r;
        // The corners are bound as four new integers; the rectangle itself keeps its earlier slot,
        // unused in the SQL. If it was ?1, the corners are ?2 to ?5.
        std::string lx = BindInt(r.lowX()), ly = BindInt(r.lowY()), hx = BindInt(r.highX()), hy = BindInt(r.highY());
        const std::string& a = lhs.rectAlias;
        const std::string& p = lhs.rectPath;
        // With an index, the matching row ids come from the R-tree named after the table and field
        // path.
        if (m_hasRTree(lhs.rectTable->name, p)) {
            return "(" + a + ".rowid IN (SELECT id FROM " + dbstore::Quote(std::string(lhs.rectTable->name) + "." + p) +
                   " WHERE minX <= " + hx + " AND maxX >= " + lx + " AND minY <= " + hy + " AND maxY >= " + ly + "))";
        }
        // Without an index the four corner columns are compared directly. The last two conditions
        // drop rows with inverted corners: a stored X from 5 down to 3 would otherwise pass
        // against a query from 0 to 10.
        auto c = [&](const char* corner) { return a + "." + dbstore::Quote(p + corner); };
        return "(" + c(".lowX") + " <= " + hx + " AND " + c(".highX") + " >= " + lx + " AND " + c(".lowY") +
               " <= " + hy + " AND " + c(".highY") + " >= " + ly + " AND " + c(".lowX") + " <= " + c(".highX") +
               " AND " + c(".lowY") + " <= " + c(".highY") + ")";
    }

    // Reads one value. Every non-null parameter or literal gets its own bound entry, so a later
    // CoerceTo on one operand cannot alter another.
    Operand ParseOperand()
    {
        Operand o;
        Token t = Peek();
        if (t.type == Token::Param) {
            Next();
            const dbQueryValue& v = m_params[t.param];
            // A null parameter gets no placeholder, since Compare has to choose IS NULL while the
            // text is being built.
            if (v.type == dbQueryValue::Null) {
                o.isNull = true;
                return o;
            }
            o.sql = Bind(v, &o.bind);
            return o;
        }
        // The tokenizer knows no negative numbers, so the sign is joined to its number here. A
        // minus before anything else ends in the error below.
        if (t.type == Token::Number || (IsPunct("-") && Peek(1).type == Token::Number)) {
            bool minus = IsPunct("-");
            if (minus)
                Next();
            int64_t v = Next().number;
            dbQueryValue x;
            x.type = dbQueryValue::Int;
            x.i = minus ? -v : v;
            o.sql = Bind(x, &o.bind);
            return o;
        }
        if (t.type == Token::String) {
            Next();
            dbQueryValue x;
            x.type = dbQueryValue::Text;
            x.s = t.text;
            o.sql = Bind(x, &o.bind);
            return o;
        }
        if (t.type == Token::Ident) {
            // null, true and false are recognised before field names, so a path cannot begin with
            // a field of such a name.
            if (IEq(t.text, "null")) {
                Next();
                o.isNull = true;
                return o;
            }
            if (IEq(t.text, "true") || IEq(t.text, "false")) {
                Next();
                dbQueryValue x;
                x.type = dbQueryValue::Int;
                x.i = IEq(t.text, "true") ? 1 : 0;
                o.sql = Bind(x, &o.bind);
                return o;
            }
            return Path();
        }
        Error("unexpected '" + t.text + "'");
    }

    // A name of the program's own as an SQL text literal.
    static std::string Literal(const std::string& name)
    {
        std::string q = "'";
        for (char ch : name) {
            if (ch == '\'')
                q += '\'';
            q += ch;
        }
        return q + "'";
    }

    // Turns a position into the SQL for its value. In JSON mode the path $ means the element
    // itself, as v_i.value; a longer one is extracted, as json_extract(v_i.value, '$.x'). The
    // names in it came from identifier tokens, so they hold no quotes. After a reference the
    // result is enclosed in the scalar subquery.
    std::string Finalize(const Ctx& c)
    {
        std::string v;
        if (c.json)
            v = c.jsonPath == "$" ? c.jsonBase : "json_extract(" + c.jsonBase + ", '" + c.jsonPath + "')";
        else
            v = c.alias + "." + dbstore::Quote(c.colPath);
        return c.wrapPre + v + c.wrapPost;
    }

    // A path of field names, "." into structures and through references, "[v]" into arrays.
    Operand Path()
    {
        // The root table is treated as a structure, so its fields are looked up like those of any
        // nested one.
        TypeDesc recordType{Kind::Struct};
        recordType.fields = m_root.fields;
        Ctx c;
        c.alias = "t0";
        c.table = &m_root;
        const TypeDesc* t = &recordType;
        // Owns the record types made for referenced tables. t points at them, and the unique_ptr
        // keeps their addresses fixed while the vector grows.
        std::vector<std::unique_ptr<TypeDesc>> records;
        std::string written; // the path as written so far
        for (;;) {
            Token name = Next();
            if (name.type != Token::Ident)
                Error("expected a field name");
            written += "." + name.text;
            const FieldDesc* fd = nullptr;
            for (const FieldDesc& f : t->fields())
                if (name.text == f.name)
                    fd = &f;
            if (!fd)
                Error("no field " + name.text);
            if (c.json)
                c.jsonPath += "." + name.text;
            else
                c.colPath = c.colPath.empty() ? name.text : c.colPath + "." + name.text;
            t = fd->type;
            for (;;) {
                if (IsPunct(".") && t->kind == Kind::Struct) {
                    Next();
                    break; // next name
                }
                // Follows a reference through a scalar subquery on the target table. A path a.b
                // becomes (SELECT t1.b FROM target AS t1 WHERE t1.rowid = t0.a), and further
                // references nest inside the WHERE. A null reference, or one without a matching
                // row, makes the value NULL.
                if (IsPunct(".") && t->kind == Kind::Reference) {
                    Next();
                    const dbmeta::TableDesc* target = m_find(t->targetTable());
                    if (!target)
                        Error(std::string("no table ") + t->targetTable());
                    // Taken before c is reset, because it describes how to reach the reference
                    // itself. The new alias number keeps nested subqueries from capturing each
                    // other's columns.
                    std::string ref = Finalize(c);
                    std::string alias = "t" + std::to_string(++m_aliases);
                    c = Ctx{};
                    c.alias = alias;
                    c.table = target;
                    c.wrapPre = "(SELECT ";
                    c.wrapPost = " FROM " + dbstore::Quote(target->name) + " AS " + alias + " WHERE " + alias +
                                 ".rowid = " + ref + ")";
                    records.push_back(std::make_unique<TypeDesc>(TypeDesc{Kind::Struct}));
                    records.back()->fields = target->fields;
                    t = records.back().get();
                    break;
                }
                if (IsPunct("[") && t->kind == Kind::Array) {
                    Next();
                    Token var = Next();
                    // The variable must already have been entered by an enclosing Exists; plain
                    // numbers are not accepted as indexes.
                    if (var.type != Token::Ident || !m_vars.count(var.text))
                        Error("array index must be a variable of exists");
                    Expect("]");
                    std::string src = Finalize(c);
                    // The packed form applies to columns; inside a JSON element an array is itself
                    // JSON.
                    bool packed = !c.json && dbmeta::IsPackedArray(t);
                    if (packed) {
                        int w = t->element->kind == Kind::Bool ? 1 : t->element->width;
                        // The negative sign tells qvf_each that the elements are references rather
                        // than integers of that width.
                        if (t->element->kind == Kind::Reference)
                            w = -w;
                        src = "qvf_each(" + src + ", " + std::to_string(w) + ")";
                    } else if (c.json)
                        src = "json_each(" + src + ")";
                    else // a column of its table: stored in the compact form (or as a JSON text)
                        src = "json_each(qvf_json(" + src + ", " + Literal(c.table->name) + ", " + Literal(c.colPath) +
                              "))";
                    VarInfo& vi = m_vars[var.text];
                    // A variable may index the same array repeatedly, so that a[i].x and a[i].y
                    // test the same element. The written paths are compared rather than the
                    // sources, because a path through a reference gets a fresh alias each time and
                    // its SQL text would differ.
                    if (vi.bound && vi.path != written)
                        Error("variable " + var.text + " indexes two arrays");
                    if (!vi.bound) {
                        vi.bound = true;
                        vi.source = src;
                        vi.path = written;
                    }
                    written += "[" + var.text + "]";
                    // From here the value comes from the current element, not a column. The inner
                    // loop goes on with the element type, so a[i].x and a[i][j] both work.
                    c = Ctx{};
                    c.json = true;
                    c.jsonBase = Alias(var.text) + ".value";
                    t = t->element;
                    continue;
                }
                // End of the path.
                Operand o;
                o.type = t;
                // Overlaps needs direct access to the corner columns, so the rectangle details are
                // recorded only for a field in a column of the root table. One behind a reference
                // or in an array goes on as an ordinary value, which overlaps rejects.
                if (t->kind == Kind::Rectangle && !c.json && c.wrapPre.empty()) {
                    o.rectTable = c.table;
                    o.rectAlias = c.alias;
                    o.rectPath = c.colPath;
                    o.sql = c.colPath;
                    return o;
                }
                if (t->kind == Kind::Struct)
                    Error("a structure cannot be compared as a whole");
                o.sql = Finalize(c);
                return o;
            }
            if (t->kind != Kind::Struct)
                Error("expected a field name");
        }
    }

    const dbmeta::TableDesc& m_root;
    std::function<const dbmeta::TableDesc*(const std::string&)> m_find;
    std::function<bool(const std::string&, const std::string&)> m_hasRTree;
    std::vector<Token> m_tokens;
    // Index of the next token; it may run past the end, as Peek and Next clamp it.
    size_t m_pos = 0;
    std::vector<dbQueryValue> m_params;
    // Values in placeholder order, with entry n belonging to ?n+1.
    std::vector<dbQueryValue> m_binds;
    std::map<std::string, VarInfo> m_vars;
    int m_aliases = 0;
};
} // namespace

// The entry point. A null query is allowed and selects all rows. findTable resolves the targets of
// references and may return null for an unknown table, which is reported as an error; hasRTree
// receives a table name and a field path.
Translation Translate(const dbmeta::TableDesc& root, const dbQuery* query,
                      const std::function<const dbmeta::TableDesc*(const std::string&)>& findTable,
                      const std::function<bool(const std::string&, const std::string&)>& hasRTree)
{
    Translator t(root, findTable, hasRTree);
    return t.Run(query);
}
} // namespace dbquery

// A parameter counts as content even with no text around it; otherwise only white space may be
// present.
bool dbQuery::IsEmpty() const
{
    for (const Element& e : m_elements) {
        if (e.isParam)
            return false;
        for (char c : e.text)
            if (!std::isspace(static_cast<unsigned char>(c)))
                return false;
    }
    return true;
}

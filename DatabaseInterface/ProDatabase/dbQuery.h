#pragma once
// A query of the library's query language with bound parameters.
//
// The query is a sequence of fixed texts and parameters; a parameter follows the text that
// names its field, as in
//     dbQuery q("m_layer=", layer, " and m_clusterNumber=", clusterNumber);
// (arguments alternate: text, parameter, text, parameter, ...) or, step by step,
//     q.Add("m_rect overlaps").Bind(rect);
// Values are never pasted into the SQL text; the translation binds every one of them.
//
// Supported forms: comparisons = <> != < <= > >= of fields, parameters and literals (numbers,
// 'text', true, false, null); and, or, not, parentheses; "in (a,b,...)"; "between a and b";
// "like"; "is [not] null"; "f = null" / "f <> null" for references; components of embedded
// structures "a.b"; reference fields followed into their record "m_cluster.m_exportZone";
// "exists j:(arr[j].field ...)" over array elements (nested exists and arrays reached through
// references included); "m_rect overlaps" with a rectangle parameter (touching counts);
// and a trailing "order by f [asc|desc], ...". Without "order by" records come in insertion order.

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

struct dbQueryValue {
    enum Type { Null, Int, Text, Rect } type = Null;
    int64_t i = 0;
    std::string s;
    dbRectangle r;
};

class dbQuery {
public:
    struct Element {
        bool isParam;
        std::string text;
        dbQueryValue value;
    };

    dbQuery() = default;
    template <class... A> explicit dbQuery(const char* text, const A&... rest)
    {
        Add(text);
        AddRest<false>(rest...);
    }

    dbQuery& Reset()
    {
        m_elements.clear();
        return *this;
    }
    dbQuery& Add(const char* text)
    {
        m_elements.push_back(Element{false, text ? text : "", {}});
        return *this;
    }
    dbQuery& Add(const std::string& text) { return Add(text.c_str()); }

    dbQuery& Bind(bool v) { return BindInt(v ? 1 : 0); }
    dbQuery& Bind(int8_t v) { return BindInt(v); }
    dbQuery& Bind(uint8_t v) { return BindInt(v); }
    dbQuery& Bind(char v) { return BindInt(v); }
    dbQuery& Bind(int16_t v) { return BindInt(v); }
    dbQuery& Bind(uint16_t v) { return BindInt(v); }
    dbQuery& Bind(int32_t v) { return BindInt(v); }
    dbQuery& Bind(uint32_t v) { return BindInt(v); }
    dbQuery& Bind(long v) { return BindInt(int64_t(v)); }
    dbQuery& Bind(unsigned long v) { return BindInt(int64_t(v)); }
    dbQuery& Bind(long long v) { return BindInt(int64_t(v)); }
    dbQuery& Bind(unsigned long long v) { return BindInt(int64_t(v)); }
    dbQuery& Bind(const std::string& v)
    {
        dbQueryValue x;
        x.type = dbQueryValue::Text;
        x.s = v;
        return BindValue(x);
    }
    dbQuery& Bind(const char* v) { return Bind(std::string(v ? v : "")); }
    dbQuery& Bind(const dbRectangle& v)
    {
        dbQueryValue x;
        x.type = dbQueryValue::Rect;
        x.r = v;
        return BindValue(x);
    }
    dbQuery& Bind(std::nullptr_t) { return BindValue(dbQueryValue{}); }
    template <class T> dbQuery& Bind(const dbReference<T>& v)
    {
        return v.isNull() ? BindValue(dbQueryValue{}) : BindInt(v.getOid());
    }

    const std::vector<Element>& Elements() const { return m_elements; }
    bool IsEmpty() const;

private:
    dbQuery& BindInt(int64_t v)
    {
        dbQueryValue x;
        x.type = dbQueryValue::Int;
        x.i = v;
        return BindValue(x);
    }
    dbQuery& BindValue(const dbQueryValue& v)
    {
        m_elements.push_back(Element{true, {}, v});
        return *this;
    }
    template <bool TextNext> void AddRest() {}
    template <bool TextNext, class F, class... A> void AddRest(const F& first, const A&... rest)
    {
        if constexpr (TextNext)
            Add(first);
        else
            Bind(first);
        AddRest<!TextNext>(rest...);
    }

    std::vector<Element> m_elements;
};

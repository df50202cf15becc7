// MrString: the reference-counted string of every interface of the compiler.
//
// A string is a handle onto a shared representation holding either UTF-16 units (type
// MrString::Wide = 1, char16_t) or 8-bit Latin-1 characters (type MrString::Narrow = 2).
// Copies share the representation; writing copies first. Operations that take a text of the
// other type convert it into the string's own type (one unit per character; UTF-16 units above
// 0xFF become '?' in 8-bit text).
//
//     MrString name("roads.qvf");                 // narrow
//     MrString msg(MrString::Narrow);
//     msg.Format("ERROR: Cannot create file %s!", name.GetNarrow());
//     if (name.CompareNoCase(MrString("ROADS.QVF")) == 0) ...
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "VyCommon/Strings/Latin1.h"

struct MrStringRepresentation {
    void* text; // points at the characters behind this header
    std::atomic<int32_t> refCount;
    int32_t type;         // 1 wide, 2 narrow, other: undefined
    uint32_t length;      // characters
    uint32_t allocLength; // characters the block can hold (without the terminator)
    void* pending;        // conversion buffer handed out by GetBuffer, or null
};

// A constant text of a known type; owns nothing.
class ConstRep {
public:
    ConstRep(const char* text) : m_text(text), m_type(2) {}
    ConstRep(const char16_t* text) : m_text(text), m_type(1) {}
    ConstRep(const void* text, int type) : m_text(text), m_type(type) {}
    virtual ~ConstRep() = default;
    const void* Text() const { return m_text; }
    int Type() const { return m_type; }

private:
    const void* m_text;
    int m_type;
};

class MrString {
public:
    enum Type : int { Undefined = 0, Wide = 1, Narrow = 2 };

    MrString();                     // empty narrow string
    explicit MrString(int type);    // empty string of the type
    MrString(const char* text);     // narrow
    MrString(const char16_t* text); // wide
    MrString(const MrString& other);
    MrString(MrString&& other) noexcept;
    MrString(int type, const MrString& other);
    MrString(int type, const char* text);
    MrString(int type, const char16_t* text);
    MrString(int type, const ConstRep& text);
    virtual ~MrString();

    void Release();

    MrString& operator=(const MrString& other);
    MrString& operator=(MrString&& other) noexcept;
    MrString& operator=(const ConstRep& text);
    MrString& operator=(const char* text);
    MrString& operator=(const char16_t* text);

    // Reading.
    const void* GetString(int type) const; // text when the string has that type, else null
    const char* GetNarrow() const { return static_cast<const char*>(GetString(Narrow)); }
    const char16_t* GetWide() const { return static_cast<const char16_t*>(GetString(Wide)); }
    unsigned GetLength() const { return m_rep->length; }
    bool IsEmpty() const { return m_rep->length == 0; }
    int GetType() const { return m_rep->type; }
    char16_t GetAt(unsigned index) const;
    void SetAt(unsigned index, char16_t ch);

    // Formatting: printf-style, 8-bit result (bounded to 1023 characters), converted when wide.
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    MrString& operator+=(const MrString& other);
    MrString& operator+=(const ConstRep& other);
    friend MrString operator+(const MrString& left, const MrString& right);
    friend MrString operator+(const MrString& left, const ConstRep& right);

    MrString Mid(unsigned start, unsigned count) const;
    MrString Left(unsigned count) const { return Mid(0, count); }
    MrString Right(unsigned count) const { return Mid(GetLength() - count, count); }

    // Upper-cases in place by the Latin-1 rule (a-z and 0xE0-0xFE except 0xF7; wide characters
    // above 0xFF stay); the string keeps its type.
    void MakeUpper();
    // Removes trailing white space (isspace for 8-bit text, iswspace for wide text).
    void TrimRight();

    int Find(const ConstRep& text, int start = 0) const; // index or -1
    int ReverseFind(char16_t ch) const;                  // index or -1

    int Compare(const MrString& other) const;       // -1, 0, 1
    int CompareNoCase(const MrString& other) const; // 0 or +/- 1-based position of the difference
    bool operator==(const MrString& other) const { return Compare(other) == 0; }
    bool operator!=(const MrString& other) const { return Compare(other) != 0; }
    bool operator<(const MrString& other) const { return Compare(other) < 0; }

    // Copies out, whatever the type: the 8-bit (Latin-1) text, UTF-16, or UTF-8 for the OS.
    std::string ToLatin1() const;
    std::u16string ToUtf16() const;
    std::string ToUtf8() const;
    static MrString FromUtf8(std::string_view utf8, int type = Narrow);

    MrStringRepresentation* GetRepresentation() const { return m_rep; }

private:
    friend class MrStringUtilities;
    MrStringRepresentation* m_rep;
};

class MrStringUtilities {
public:
    static MrStringRepresentation* CreateString(int wantedType, const void* text, int length, int sourceType);
    static MrStringRepresentation* CreateRepresentation(int type);
    static bool IsStaticRepresentation(const MrStringRepresentation* rep);
    static MrStringRepresentation* NewRepresentation(int type, uint32_t length);
    static void FreeRepresentation(MrStringRepresentation* rep);

    static char16_t GetAt(const MrString& s, unsigned index);
    static void SetAt(MrString& s, unsigned index, char16_t ch);
    static void Assign(MrString& s, const void* text, int length, int textType);
    static void Assign(MrString& s, const char* text, int length = -1) { Assign(s, text, length, 2); }
    static void Assign(MrString& s, const char16_t* text, int length = -1) { Assign(s, text, length, 1); }
    static void Assign(MrString& s, const ConstRep& text) { Assign(s, text.Text(), -1, text.Type()); }

    static int Compare(const MrString& a, const MrString& b);
    static int CompareNoCase(const MrString& a, const MrString& b);

    static void SetAllocatedSize(MrString& s, uint32_t n);
    static void* GetBuffer(MrString& s, int type, int minimum);
    static void ReleaseBuffer(MrString& s, int type, int newLength);

    // Position of the first occurrence of ch at or after start (pointer into the text), or null.
    static const void* Find(const MrString& s, char16_t ch, unsigned start);

    static void NCpy(MrString& result, const MrString& source, unsigned start, unsigned count);
    static void ConcatCopy(uint32_t leftLength, const void* left, int leftType, uint32_t rightLength, const void* right,
                           int rightType, MrString& result);
};

// Folder of the running program as a wide string with the trailing separator.
MrString ProgramFolder();

// Hash for VyMap keys: the map's string hash over the 8-bit (Latin-1) text.
uint32_t VyHashKey(const MrString& key);

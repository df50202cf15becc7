// VyString: the owning 8-bit string of the navigation code base.
//
// Every VyString owns one byte buffer (at most 65535 bytes). A new string has no buffer and no
// encoding; it takes the encoding of the first text appended. Results of changing operations:
// 0 success, 1 other encoding (nothing changed), 2 a shrinking Reserve could not keep the text
// (or a size beyond 65535 bytes), 4 position outside the text.
//
//     VyString s("abc");  s.Append("de");  s.Replace("a", "bb");  const char* p = s.c_str();
#pragma once

#include <cstdint>

#include "VyCommon/Strings/VyStringBase.h"

class VyString {
public:
    enum Result : int { Ok = 0, EncodingMismatch = 1, TextCut = 2, OutOfRange = 4 };
    static constexpr uint32_t kMaxCapacity = 65535;

    VyString() = default;
    VyString(const char* text);
    VyString(const VyString& other);
    VyString(VyString&& other) noexcept;
    VyString(const VyStringBase& base, int byteLength);
    virtual ~VyString();

    VyString& operator=(const VyString& other);
    VyString& operator=(VyString&& other) noexcept;
    VyString& operator=(const char* text);

    void FreeBuffer();

    int GetLength(); // cached, computed when unknown
    int GetLength() const { return Length(); }
    int Length() const; // computed, not stored
    int ByteLength() const;
    int ByteLengthWithTerminator() const;
    int CharSize() const;
    char GetAt(int index) const;
    int GetCapacity() const { return m_capacity; }
    int32_t GetEncoding() const { return m_base.m_encoding; }
    const VyStringBase& GetBase() const { return m_base; }
    // The text ("" when there is no buffer).
    const char* c_str() const { return m_base.m_pBuffer ? m_base.m_pBuffer : ""; }
    // Raw buffer (null when none); bytes up to the capacity.
    const char* GetBuffer() const { return m_base.m_pBuffer; }

    int Compare(const VyString& other) const;
    int Compare(const char* other) const;
    bool Equals(const VyString& other) const;
    bool Equals(const char* other) const;
    bool operator==(const VyString& other) const { return Equals(other); }
    bool operator!=(const VyString& other) const { return !Equals(other); }
    bool operator<(const VyString& other) const { return Compare(other) < 0; }

    int Reserve(uint32_t capacity);
    int EnsureCapacity(uint32_t capacity);

    int Append(const VyString& other);
    int Append(const char* text);
    // byteLength includes the terminator; -1: the text's length plus one.
    int Append(const VyStringBase& text, int byteLength);

    friend VyString operator+(const VyString& left, const VyString& right);

    int Truncate(int n);
    void Delete(int position, int count);
    int Insert(int position, const char* text);

    void Mid(int start, int count, VyString& result) const;
    VyString Mid(int start, int count) const;
    VyString Mid(int start) const;
    VyString Left(int n) const;
    VyString Right(int n) const;

    int Replace(const VyString& find, const VyString& with);
    int Replace(const char* find, const char* with);
    void ToUpper();
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    uint16_t m_capacity = 0;
    int16_t m_length = 0;
    VyStringBase m_base;

    void SetCachedLength(int n) { m_length = (n >= 0 && n <= 32767) ? static_cast<int16_t>(n) : -1; }
};

// Hash for VyMap keys (the string hash of the map).
uint32_t VyHashKey(const VyString& key);

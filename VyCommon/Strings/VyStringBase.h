// The text description under VyString and the 8-bit string primitives.
//
// A VyStringBase is a buffer pointer plus its character encoding (1 = 8-bit; 0 = not set) and
// a flag telling whether the buffer belongs to a VyString (0) or is borrowed (1, wrapping a
// char* argument). Only the 8-bit encoding is implemented: every primitive answers a neutral
// value (0, -1, false, no change) for any other encoding.
#pragma once

#include <cstddef>
#include <cstdint>

class VyStringBase {
public:
    enum : int32_t { EncodingNone = 0, Encoding8Bit = 1 };

    VyStringBase() = default;
    // Wraps an outside 8-bit text (borrowed).
    VyStringBase(const char* text) : m_pBuffer(const_cast<char*>(text)), m_encoding(Encoding8Bit), m_borrowed(1) {}
    VyStringBase(char* buffer, int32_t encoding, int32_t borrowed)
        : m_pBuffer(buffer), m_encoding(encoding), m_borrowed(borrowed)
    {
    }

    char* m_pBuffer = nullptr;
    int32_t m_encoding = EncodingNone;
    int32_t m_borrowed = 0;

    bool Is8Bit() const { return m_encoding == Encoding8Bit; }

    // Sizes (8-bit: characters = bytes).
    static int CharCount(const VyStringBase& text);
    static int ByteLength(const VyStringBase& text, int length = -1);
    static int ByteLengthWithTerminator(const VyStringBase& text, int length = -1);
    static int ByteOffset(const VyStringBase& text, int index);
    static int CharSize(const VyStringBase& text);

    // Case folding by the Latin-1 rule.
    static char LowerLatin1(char c);

    // identical 0; null a -1; null b 1; case-sensitive: strncmp; ignoring case: Latin-1 folded,
    // first differing pair compared as signed 8-bit values. Result -1, 0, 1.
    static int CompareN(const VyStringBase& a, const VyStringBase& b, int n, bool ignoreCase);
    // Index of the first occurrence at or after start, -1 when absent.
    static int FindChar(const VyStringBase& text, char ch, bool ignoreCase, int start);
    static int FindText(const VyStringBase& text, const VyStringBase& pattern, bool ignoreCase, int start);
    // Copies source into target (targetSize bytes) replacing every occurrence of find by with.
    // Returns true; false when the result does not fit (target then holds what fitted).
    static bool ReplaceAllNoCase(const VyStringBase& source, char* target, size_t targetSize, const VyStringBase& find,
                                 const VyStringBase& with, bool ignoreCase);
    // strchr from start on this base: index or -1.
    int FindChar(char ch, int start) const;
    // Copies at most size - 1 bytes and a terminator; false when the source did not fit.
    // A null source copies nothing and succeeds.
    static bool CopyBounded(char* target, const char* source, size_t size);
};

// ---- Generic algorithms over character-access callbacks ---------------------------------------
// The iterator holds the text and the current position; the callbacks read the current character,
// move by one (dir +1 / -1), compare two characters (-1, 0, 1) and test for the end.
struct VyStrIterator {
    char* text;
    int position;
    int length;
};

struct VyStrCallbacks {
    char (*getChar)(const VyStrIterator&);
    void (*advance)(VyStrIterator&, int direction);
    int (*compareChar)(char, char);
    bool (*atEnd)(const VyStrIterator&);
};

// Callbacks of the 8-bit encoding (case-sensitive / ignoring case).
const VyStrCallbacks& VyStr8BitCallbacks(bool ignoreCase);

// Successive, non-overlapping occurrences of pattern from the iterator's position.
int VyStrCountOccurrences(const VyStrCallbacks& cb, VyStrIterator it, const char* pattern, int patternLength);
// Characters from the position backwards until ch (exclusive); the whole way when absent.
int VyStrCountBackUntil(const VyStrCallbacks& cb, VyStrIterator it, char ch);
// First occurrence of pattern at or after the position: index or -1.
int VyStrFindPattern(const VyStrCallbacks& cb, VyStrIterator it, const char* pattern, int patternLength);
// Replace every occurrence in text (length bytes, zero-terminated, capacity bytes of room).
// Returns the new length; the caller guarantees room for the longer form.
int VyStrReplaceSameLength(char* text, int length, const char* find, const char* with, int patternLength);
int VyStrReplaceShorter(char* text, int length, const char* find, int findLength, const char* with, int withLength);
int VyStrReplaceLonger(char* text, int length, const char* find, int findLength, const char* with, int withLength,
                       int occurrences);
// Applies step to each position until it reports the end (returns false).
void VyStrApply(VyStrIterator it, bool (*step)(VyStrIterator&));

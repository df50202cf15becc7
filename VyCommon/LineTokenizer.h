#pragma once
// Splits a line at a separator character (and at line feeds) into at most 511 tokens, in place:
// separators become zeros and the tokens point into the line. After the 511th token the
// splitting stops and that token holds the rest of the line. The entry behind the last token
// is null. Set m_separator before splitting.
//
//     LineTokenizer t; t.m_separator = ';';
//     int n = t.TokenizeCopy("a;;b");   // 3: "a", "", "b"

#include <cstdint>

class LineTokenizer {
public:
    static constexpr int kMaxTokens = 512; // slots; the last one in use is always null

    LineTokenizer() = default;
    virtual ~LineTokenizer();
    LineTokenizer(const LineTokenizer&) = delete;
    LineTokenizer& operator=(const LineTokenizer&) = delete;

    // Splits the writable line itself; the token count, -1 for a null line.
    int TokenizeInPlace(char* line);
    // Copies the line (owned) and splits the copy; -1 for a null line or a failed copy.
    int TokenizeCopy(const char* line);
    // The i-th token, null outside 0 .. count - 1.
    const char* GetToken(int i) const;
    int GetTokenCount() const { return m_count; }
    // Zero-fills and frees the owned copy; count 0.
    void Reset();

    char m_separator = ';';

private:
    void FreeCopy();

    char* m_tokens[kMaxTokens] = {};
    int m_count = 0;
    char* m_copy = nullptr;
    uint32_t m_copyLength = 0;
};

// Walkers over tables of packed zero-terminated entries (the road-name tables of the map file).
// Each entry is a string, optionally a byte, optionally a second string. With an end pointer
// the walk is bounded: null comes back when an entry runs past the end.
class StringTableWalker {
public:
    // Steps over n entries (string [+ second string]); returns the entry reached and, when
    // withSecond and second is given, its second string.
    static const char* Skip(uint32_t n, const char* table, const char** second, bool withSecond,
                            const char* end = nullptr);
    // Entries of string, one byte, [second string]; the reached entry's byte through 'byte'.
    static const char* SkipWithByte(uint32_t n, const char* table, const char** second, bool withSecond, uint8_t* byte,
                                    const char* end = nullptr);
};

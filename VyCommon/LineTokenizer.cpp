/*
 * Cuts a line into tokens by overwriting separators with zeros, and steps through packed tables of
 * zero-terminated strings. Both tokenizing calls end in the same in-place splitter; the copying
 * one first takes ownership of a duplicate, so its tokens stay valid only until the next copying
 * call, a reset or destruction. The table walkers keep no state and advance string by string
 * through StepString, which turns a missing terminator into null when an end pointer is given.
 */
#include "VyCommon/LineTokenizer.h"

#include <cstring>
#include <new>

LineTokenizer::~LineTokenizer()
{
    FreeCopy();
}

void LineTokenizer::FreeCopy()
{
    if (m_copy) {
        std::memset(m_copy, 0, m_copyLength);
        delete[] m_copy;
        m_copy = nullptr;
        m_copyLength = 0;
    }
}

void LineTokenizer::Reset()
{
    FreeCopy();
    m_count = 0;
    m_tokens[0] = nullptr;
}

int LineTokenizer::TokenizeInPlace(char* line)
{
    m_count = 0;
    m_tokens[0] = nullptr;
    if (line == nullptr)
        return -1;
    char* p = line;
    for (;;) {
        m_tokens[m_count++] = p;
        // Stopping at 511 tokens leaves slot 511 free for the closing null.
        if (m_count == kMaxTokens - 1)
            break; // the last token keeps the rest of the line
        while (*p != '\0' && *p != m_separator && *p != '\n')
            ++p;
        // A line feed at the very end still opens one more token: "a\n" yields "a" and an empty
        // string.
        if (*p == '\0')
            break;
        *p++ = '\0';
    }
    m_tokens[m_count] = nullptr;
    return m_count;
}

int LineTokenizer::TokenizeCopy(const char* line)
{
    FreeCopy();
    if (line == nullptr) {
        m_count = 0;
        m_tokens[0] = nullptr;
        return -1;
    }
    const size_t n = std::strlen(line) + 1;
    m_copy = new (std::nothrow) char[n];
    if (m_copy == nullptr) {
        m_count = 0;
        return -1;
    }
    m_copyLength = static_cast<uint32_t>(n);
    std::memcpy(m_copy, line, n);
    return TokenizeInPlace(m_copy);
}

const char* LineTokenizer::GetToken(int i) const
{
    if (i < 0 || i >= m_count)
        return nullptr;
    return m_tokens[i];
}

namespace {
// End of the zero-terminated string at p (the byte after its zero), or null past 'end'.
const char* StepString(const char* p, const char* end)
{
    // Null passes straight through, so callers can chain two steps and test the result once.
    if (p == nullptr)
        return nullptr;
    if (end == nullptr)
        return p + std::strlen(p) + 1;
    if (p >= end)
        return nullptr;
    const void* z = std::memchr(p, 0, static_cast<size_t>(end - p));
    return z ? static_cast<const char*>(z) + 1 : nullptr;
}
} // namespace

const char* StringTableWalker::Skip(uint32_t n, const char* table, const char** second, bool withSecond,
                                    const char* end)
{
    const char* p = table;
    for (uint32_t i = 0; i < n && p; ++i) {
        p = StepString(p, end);
        if (withSecond)
            p = StepString(p, end);
    }
    if (p == nullptr || (end && p >= end))
        return nullptr;
    if (withSecond && second)
        *second = StepString(p, end);
    return p;
}

const char* StringTableWalker::SkipWithByte(uint32_t n, const char* table, const char** second, bool withSecond,
                                            uint8_t* byte, const char* end)
{
    const char* p = table;
    for (uint32_t i = 0; i < n && p; ++i) {
        p = StepString(p, end);
        // A string may finish exactly at the end pointer, which leaves no byte to step over.
        if (p && end && p >= end)
            p = nullptr;
        if (p)
            ++p; // the byte
        if (withSecond)
            p = StepString(p, end);
    }
    if (p == nullptr || (end && p >= end))
        return nullptr;
    const char* b = StepString(p, end);
    if (b == nullptr || (end && b >= end))
        return nullptr;
    if (byte)
        *byte = static_cast<uint8_t>(*b);
    // When the table stops right behind the byte, the second string comes back as null.
    if (withSecond && second)
        *second = (end && b + 1 >= end) ? nullptr : b + 1;
    return p;
}

/*
 * Keeps each string in one heap buffer held by a VyStringBase, with the capacity and a cached
 * length beside it. New buffers come from Reserve, which replaces the old one, so a pointer taken
 * from c_str() may be stale after a call that changes the text. Append, Insert and Replace copy
 * their arguments first because these may point into that same buffer. A cached length of -1 means
 * unknown: readers then measure with strlen, and code that does not work out the new length stores
 * -1.
 */
#include "VyCommon/Strings/VyString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "VyCommon/VyContainer/VyMap.h"

namespace {
// Reserve fills a new buffer with this value before copying text in, so bytes behind the
// terminator hold it until overwritten. It is not zero, so it never ends a text.
constexpr unsigned char kFreshByte = 0xDF;

// Upper-cases one character and moves on; false at the terminator.
bool UpperStep(VyStrIterator& it)
{
    unsigned char c = static_cast<unsigned char>(it.text[it.position]);
    if (c == 0)
        return false;
    // The gap at 0xF7 skips the division sign, and 0xFF stays as it is because its capital lies
    // outside Latin-1. 0xDF becomes a single 'S', so the text keeps its length. Example: 0xE4
    // becomes 0xC4.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE))
        c = static_cast<unsigned char>(c - 0x20);
    else if (c == 0xDF)
        c = 'S';
    it.text[it.position] = static_cast<char>(c);
    ++it.position;
    return true;
}
} // namespace

// Only the text is hashed, not the encoding or capacity, which matches what Equals compares.
uint32_t VyHashKey(const VyString& key)
{
    return VyHashString(key.c_str());
}

// An empty text allocates no buffer, yet the string is already 8-bit, unlike a default-constructed
// one.
VyString::VyString(const char* text)
{
    m_base.m_encoding = VyStringBase::Encoding8Bit;
    Append(text);
}

VyString::VyString(const VyString& other)
{
    m_base.m_encoding = other.m_base.m_encoding;
    Append(other);
}

VyString::VyString(VyString&& other) noexcept
    : m_capacity(other.m_capacity), m_length(other.m_length), m_base(other.m_base)
{
    // The source must let go of the buffer, or both destructors would delete it.
    other.m_base = VyStringBase();
    other.m_capacity = 0;
    other.m_length = 0;
}

// Here byteLength excludes the terminator, unlike in Append, and is not checked against the text,
// so the source must have that many readable bytes. A null or non-8-bit source, or a size that
// Reserve refuses, gives an empty string that still takes over the encoding.
VyString::VyString(const VyStringBase& base, int byteLength)
{
    m_base.m_encoding = base.m_encoding;
    if (!base.m_pBuffer || byteLength <= 0 || !base.Is8Bit())
        return;
    const int n = byteLength;
    if (Reserve(static_cast<uint32_t>(n) + 1) != Ok)
        return;
    memcpy(m_base.m_pBuffer, base.m_pBuffer, static_cast<size_t>(n));
    m_base.m_pBuffer[n] = 0;
    // The copied bytes may contain an earlier zero, so the length is left to strlen.
    m_length = -1;
}

VyString::~VyString()
{
    FreeBuffer();
}

// Gives up the encoding along with the buffer, whereas Truncate(0) keeps both. A borrowed buffer
// belongs to someone else and is only forgotten.
void VyString::FreeBuffer()
{
    if (m_base.m_pBuffer && !m_base.m_borrowed)
        delete[] m_base.m_pBuffer;
    m_base = VyStringBase();
    m_capacity = 0;
    m_length = 0;
}

VyString& VyString::operator=(const VyString& other)
{
    if (this == &other)
        return *this;
    Truncate(0);
    Append(other);
    return *this;
}

VyString& VyString::operator=(VyString&& other) noexcept
{
    if (this == &other)
        return *this;
    FreeBuffer();
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_base = other.m_base;
    other.m_base = VyStringBase();
    other.m_capacity = 0;
    other.m_length = 0;
    return *this;
}

VyString& VyString::operator=(const char* text)
{
    // Covers s = s.c_str(): Truncate(0) would put a zero at the start of the very text that Append
    // is about to read.
    if (text && m_base.m_pBuffer && text >= m_base.m_pBuffer && text < m_base.m_pBuffer + m_capacity) {
        const std::string copy(text);
        Truncate(0);
        Append(copy.c_str());
        return *this;
    }
    Truncate(0);
    Append(text);
    return *this;
}

int VyString::Length() const
{
    if (!m_base.m_pBuffer || !m_base.Is8Bit())
        return 0;
    if (m_length >= 0)
        return m_length;
    return static_cast<int>(strlen(m_base.m_pBuffer));
}

int VyString::GetLength()
{
    if (!m_base.m_pBuffer)
        return 0;
    // SetCachedLength stores lengths up to 32767 only. A text of 40000 bytes keeps -1 and is
    // measured again on each call.
    if (m_length < 0)
        SetCachedLength(static_cast<int>(strlen(m_base.m_pBuffer)));
    return m_length >= 0 ? m_length : static_cast<int>(strlen(m_base.m_pBuffer));
}

int VyString::ByteLength() const
{
    return m_base.Is8Bit() ? Length() : 0;
}
int VyString::ByteLengthWithTerminator() const
{
    return m_base.Is8Bit() ? Length() + 1 : 0;
}
int VyString::CharSize() const
{
    return m_base.Is8Bit() ? 1 : 0;
}

char VyString::GetAt(int index) const
{
    // The limit is the capacity, not the length, so an index behind the terminator returns
    // whatever byte the buffer holds there.
    if (!m_base.Is8Bit() || !m_base.m_pBuffer || index < 0 || index >= m_capacity)
        return 0;
    return m_base.m_pBuffer[index];
}

// A null argument counts as an empty text. strcmp orders bytes as unsigned, so 0xE4 sorts after
// 'z', and its result is narrowed to -1, 0 or 1.
int VyString::Compare(const char* other) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other ? other : "");
    const int r = strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int VyString::Compare(const VyString& other) const
{
    return Compare(other.c_str());
}

bool VyString::Equals(const VyString& other) const
{
    return ByteLength() == other.ByteLength() && Compare(other) == 0;
}

bool VyString::Equals(const char* other) const
{
    const int len = other ? static_cast<int>(strlen(other)) : 0;
    return ByteLength() == len && Compare(other) == 0;
}

// Sets the capacity exactly, growing or shrinking, and always by way of a new buffer. The size
// includes the terminator. A request above kMaxCapacity changes nothing. When a string without a
// buffer grows, the new one holds no terminator yet, so the caller has to write the text and its
// zero, as Append, Mid and Format do.
int VyString::Reserve(uint32_t capacity)
{
    if (capacity == m_capacity)
        return Ok;
    if (capacity > kMaxCapacity)
        return TextCut;
    int result = Ok;
    char* fresh = nullptr;
    int16_t length = m_length;
    if (capacity > m_capacity) {
        fresh = new char[capacity];
        memset(fresh, kFreshByte, capacity);
        if (m_capacity != 0 && m_base.m_pBuffer) {
            const size_t n = strnlen(m_base.m_pBuffer, m_capacity);
            // The terminator is copied too if strnlen found one within the old capacity.
            memcpy(fresh, m_base.m_pBuffer, n < m_capacity ? n + 1 : n);
        }
    } else {
        const uint32_t charSize = static_cast<uint32_t>(CharSize());
        // A single byte could hold nothing but the terminator, so the buffer is dropped and
        // c_str() falls back to "".
        if (capacity <= charSize) {
            fresh = nullptr;
            capacity = 0;
            length = 0;
        } else {
            fresh = new char[capacity];
            memset(fresh, kFreshByte, capacity);
            // A false result means the text was longer than capacity - 1. The shortened text is
            // still installed, and its length has to be measured anew.
            if (!VyStringBase::CopyBounded(fresh, m_base.m_pBuffer, capacity)) {
                result = TextCut;
                length = -1;
            }
            if (!m_base.m_pBuffer)
                fresh[0] = 0;
        }
    }
    if (m_base.m_pBuffer && !m_base.m_borrowed)
        delete[] m_base.m_pBuffer;
    m_base.m_pBuffer = fresh;
    // The fresh buffer is owned even if the previous one was borrowed.
    m_base.m_borrowed = 0;
    m_capacity = static_cast<uint16_t>(capacity);
    m_length = length;
    return result;
}

// Never shrinks, so a string that is emptied and refilled can reuse its buffer.
int VyString::EnsureCapacity(uint32_t capacity)
{
    if (m_capacity < capacity)
        return Reserve(capacity);
    return Ok;
}

// Both the encoding and the size are checked before anything is written, so a refused text leaves
// the string as it was. Example: "abc" plus "de" with -1 gives bytes = 3 and own = 3, a capacity
// of at least 6, two bytes copied to offset 3, a zero at index 5 and a cached length of 5.
int VyString::Append(const VyStringBase& text, int byteLength)
{
    if (m_base.m_encoding != VyStringBase::EncodingNone && text.m_encoding != VyStringBase::EncodingNone &&
        m_base.m_encoding != text.m_encoding)
        return EncodingMismatch;
    if (text.m_pBuffer && text.Is8Bit()) {
        const int chars = static_cast<int>(strlen(text.m_pBuffer));
        int bytes = byteLength < 0 ? chars + 1 : byteLength;
        if (bytes > chars + 1)
            bytes = chars + 1;
        if (bytes > 1 || !m_base.m_pBuffer) {
            if (chars > 0) {
                // The text may live in the own buffer, which Reserve may replace.
                const std::string copy(text.m_pBuffer, static_cast<size_t>(bytes - 1));
                const int own = ByteLength();
                if (static_cast<uint32_t>(own) + static_cast<uint32_t>(bytes) > kMaxCapacity)
                    return TextCut;
                const int r = EnsureCapacity(static_cast<uint32_t>(own + bytes));
                if (r != Ok)
                    return r;
                memcpy(m_base.m_pBuffer + own, copy.data(), copy.size());
                m_base.m_pBuffer[own + static_cast<int>(copy.size())] = 0;
                SetCachedLength(own + static_cast<int>(copy.size()));
            }
        }
    }
    if (m_base.m_encoding == VyStringBase::EncodingNone)
        m_base.m_encoding = text.m_encoding;
    return Ok;
}

int VyString::Append(const char* text)
{
    return Append(VyStringBase(text), -1);
}

int VyString::Append(const VyString& other)
{
    VyStringBase base(other.m_base.m_pBuffer, other.m_base.m_encoding, 1);
    return Append(base, other.m_base.m_pBuffer ? other.ByteLengthWithTerminator() : -1);
}

VyString operator+(const VyString& left, const VyString& right)
{
    VyString result(left);
    result.Append(right);
    return result;
}

// Can only shorten: n above the length is OutOfRange. The capacity stays unchanged.
int VyString::Truncate(int n)
{
    const int length = Length();
    if (n == length)
        return Ok;
    if (n > length || n < 0)
        return OutOfRange;
    if (!m_base.m_pBuffer)
        return n == 0 ? Ok : OutOfRange;
    m_base.m_pBuffer[n] = 0;
    SetCachedLength(n);
    return Ok;
}

void VyString::Delete(int position, int count)
{
    const int length = Length();
    if (!m_base.m_pBuffer || position < 0 || count <= 0 || position >= length)
        return;
    if (count > length - position)
        count = length - position;
    // The extra byte moves the terminator along. Deleting 2 at position 1 of "abcdef" moves the 4
    // bytes "def" and zero to index 1, giving "adef".
    memmove(m_base.m_pBuffer + position, m_base.m_pBuffer + position + count,
            static_cast<size_t>(length - position - count + 1));
    if (m_length >= 0)
        m_length = static_cast<int16_t>(m_length - count);
}

int VyString::Insert(int position, const char* text)
{
    const int length = Length();
    if (position < 0 || position > length)
        return OutOfRange;
    if (m_base.m_encoding != VyStringBase::EncodingNone && m_base.m_encoding != VyStringBase::Encoding8Bit)
        return EncodingMismatch;
    if (!text || !*text)
        return Ok;
    // Both pieces are saved before Truncate, which cuts off the right part and may also cut into
    // text if that lies in this buffer.
    const std::string insert(text);
    const std::string right(c_str() + position);
    Truncate(position);
    Append(insert.c_str());
    Append(right.c_str());
    return Ok;
}

void VyString::Mid(int start, int count, VyString& result) const
{
    // The result is cleared before the source is read, so it must be a different string. With a
    // start outside the text it stays empty but has the source's encoding.
    result.FreeBuffer();
    result.m_base.m_encoding = m_base.m_encoding;
    const int length = Length();
    if (count < 1 || start < 0 || start >= length)
        return;
    if (count > length - start)
        count = length - start;
    if (result.Reserve(static_cast<uint32_t>(count) + 1) != Ok)
        return;
    memcpy(result.m_base.m_pBuffer, m_base.m_pBuffer + start, static_cast<size_t>(count));
    result.m_base.m_pBuffer[count] = 0;
    result.SetCachedLength(count);
}

VyString VyString::Mid(int start, int count) const
{
    VyString r;
    Mid(start, count, r);
    return r;
}

VyString VyString::Mid(int start) const
{
    return Mid(start, Length() - start);
}
VyString VyString::Left(int n) const
{
    return Mid(0, n);
}
// With n above the length, the start turns negative and Mid returns an empty string. Left instead
// clamps: for "abc", Left(4) is "abc" and Right(4) is "".
VyString VyString::Right(int n) const
{
    return Mid(Length() - n, n);
}

int VyString::Replace(const char* find, const char* with)
{
    if (m_base.m_encoding != VyStringBase::EncodingNone && m_base.m_encoding != VyStringBase::Encoding8Bit)
        return EncodingMismatch;
    if (!find || !*find || !m_base.m_pBuffer)
        return Ok;
    const std::string f(find);
    const std::string w(with ? with : "");
    const int lf = static_cast<int>(f.size());
    const int lw = static_cast<int>(w.size());
    int length = ByteLength();
    if (lf == lw) {
        VyStrReplaceSameLength(m_base.m_pBuffer, length, f.c_str(), w.c_str(), lf);
    } else if (lw < lf) {
        VyStrReplaceShorter(m_base.m_pBuffer, length, f.c_str(), lf, w.c_str(), lw);
    } else {
        const VyStrIterator it{m_base.m_pBuffer, 0, length};
        const int n = VyStrCountOccurrences(VyStr8BitCallbacks(false), it, f.c_str(), lf);
        if (n > 0) {
            // Room for the final text and its terminator. Replacing "X" by "YYY" in "aXbX" needs 4
            // + 1 + 2 * 2 = 9 bytes. The check comes before any change, so TextCut leaves the text
            // intact.
            const uint32_t need = static_cast<uint32_t>(length + 1 + (lw - lf) * n);
            if (need > kMaxCapacity)
                return TextCut;
            if (EnsureCapacity(need) != Ok)
                return TextCut;
            // The buffer pointer is read again here because EnsureCapacity may have replaced the
            // one stored in the iterator.
            VyStrReplaceLonger(m_base.m_pBuffer, length, f.c_str(), lf, w.c_str(), lw, n);
        }
    }
    m_length = -1;
    return Ok;
}

int VyString::Replace(const VyString& find, const VyString& with)
{
    if ((find.m_base.m_encoding != VyStringBase::EncodingNone && find.m_base.m_encoding != m_base.m_encoding &&
         m_base.m_encoding != VyStringBase::EncodingNone) ||
        (with.m_base.m_encoding != VyStringBase::EncodingNone && with.m_base.m_encoding != m_base.m_encoding &&
         m_base.m_encoding != VyStringBase::EncodingNone))
        return EncodingMismatch;
    return Replace(find.c_str(), with.c_str());
}

void VyString::ToUpper()
{
    if (!m_base.Is8Bit() || !m_base.m_pBuffer)
        return;
    VyStrApply(VyStrIterator{m_base.m_pBuffer, 0, Length()}, &UpperStep);
}

// Replaces the whole text. Output is limited to the capacity, at least 2048 bytes with the
// terminator, while the return value is the full length vsnprintf wanted, so a result not below
// the capacity means the text was cut. A null format gives an empty text.
int VyString::Format(const char* format, ...)
{
    if (m_base.m_encoding != VyStringBase::EncodingNone && m_base.m_encoding != VyStringBase::Encoding8Bit)
        return EncodingMismatch;
    if (EnsureCapacity(2048) != Ok)
        return -1;
    if (m_base.m_encoding == VyStringBase::EncodingNone)
        m_base.m_encoding = VyStringBase::Encoding8Bit;
    // Formatting may read the own text: format into a copy first.
    std::string buffer(m_capacity, '\0');
    va_list args;
    va_start(args, format);
    const int n = format ? vsnprintf(buffer.data(), m_capacity, format, args) : 0;
    va_end(args);
    if (n < 0)
        buffer[0] = 0;
    memcpy(m_base.m_pBuffer, buffer.data(), strnlen(buffer.data(), m_capacity - 1u) + 1);
    // n may exceed what was stored, so it cannot serve as the length.
    m_length = -1;
    return n;
}

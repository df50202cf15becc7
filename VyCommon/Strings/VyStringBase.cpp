/*
 * Measures, compares, searches and copies zero-terminated 8-bit text, first through VyStringBase
 * methods and then through free functions that walk a VyStrIterator with a table of callbacks.
 * VyStrFindPattern is the core of the second group: counting and the three in-place replacers call
 * it repeatedly and continue behind each hit, so matches do not overlap and inserted text is not
 * searched again. The replacers never allocate room for the text, so the caller must provide a
 * buffer large enough.
 */
#include "VyCommon/Strings/VyStringBase.h"

#include <cstring>

#include "VyCommon/Strings/Latin1.h"

int VyStringBase::CharCount(const VyStringBase& text)
{
    if (!text.Is8Bit() || !text.m_pBuffer)
        return 0;
    return static_cast<int>(strlen(text.m_pBuffer));
}

// A negative length asks for the text to be measured; any other value is returned unchecked.
int VyStringBase::ByteLength(const VyStringBase& text, int length)
{
    if (!text.Is8Bit())
        return 0;
    return length < 0 ? CharCount(text) : length;
}

int VyStringBase::ByteLengthWithTerminator(const VyStringBase& text, int length)
{
    if (!text.Is8Bit())
        return 0;
    return ByteLength(text, length) + 1;
}

int VyStringBase::ByteOffset(const VyStringBase& text, int index)
{
    return text.Is8Bit() ? index : 0;
}

int VyStringBase::CharSize(const VyStringBase& text)
{
    return text.Is8Bit() ? 1 : 0;
}

char VyStringBase::LowerLatin1(char c)
{
    // The leading :: selects the global function; without it the method would call itself.
    return ::LowerLatin1(c);
}

// Null sorts before any text, and two equal pointers, null included, compare equal at once. Texts
// that are not both 8-bit, or an n of 0 or less, also give 0.
int VyStringBase::CompareN(const VyStringBase& a, const VyStringBase& b, int n, bool ignoreCase)
{
    if (a.m_pBuffer == b.m_pBuffer)
        return 0;
    if (!a.m_pBuffer)
        return -1;
    if (!b.m_pBuffer)
        return 1;
    if (!a.Is8Bit() || !b.Is8Bit() || n <= 0)
        return 0;
    if (!ignoreCase) {
        const int r = strncmp(a.m_pBuffer, b.m_pBuffer, static_cast<size_t>(n));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    for (int i = 0; i < n; ++i) {
        // Folded bytes are ordered as signed values, unlike strncmp above. 0xE4 is -28 here and
        // sorts before 'z', while the exact branch puts it after.
        const signed char ca = static_cast<signed char>(::LowerLatin1(a.m_pBuffer[i]));
        const signed char cb = static_cast<signed char>(::LowerLatin1(b.m_pBuffer[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both characters are equal at this point, so a zero ends both texts and reading on would
        // leave them.
        if (ca == 0)
            break;
    }
    return 0;
}

// The terminator is outside the searched range, so looking for character 0 gives -1.
int VyStringBase::FindChar(const VyStringBase& text, char ch, bool ignoreCase, int start)
{
    if (!text.Is8Bit() || !text.m_pBuffer || start < 0)
        return -1;
    const int len = CharCount(text);
    const char want = ignoreCase ? ::LowerLatin1(ch) : ch;
    for (int i = start; i < len; ++i) {
        const char c = ignoreCase ? ::LowerLatin1(text.m_pBuffer[i]) : text.m_pBuffer[i];
        if (c == want)
            return i;
    }
    return -1;
}

// FindChar locates candidates for the first character, then CompareN checks the rest. For "ab" in
// "aabc", position 0 fails on the second character and position 1 matches. An empty pattern is
// never found.
int VyStringBase::FindText(const VyStringBase& text, const VyStringBase& pattern, bool ignoreCase, int start)
{
    if (!text.Is8Bit() || !pattern.Is8Bit() || !text.m_pBuffer || !pattern.m_pBuffer)
        return -1;
    const int plen = CharCount(pattern);
    if (plen == 0)
        return -1;
    const int tlen = CharCount(text);
    int pos = start;
    while (pos >= 0 && pos + plen <= tlen) {
        pos = FindChar(text, pattern.m_pBuffer[0], ignoreCase, pos);
        if (pos < 0 || pos + plen > tlen)
            return -1;
        const VyStringBase restText(text.m_pBuffer + pos + 1);
        const VyStringBase restPattern(pattern.m_pBuffer + 1);
        if (plen == 1 || CompareN(restText, restPattern, plen - 1, ignoreCase) == 0)
            return pos;
        ++pos;
    }
    return -1;
}

// The target must not overlap the source, because its first byte is cleared before the source is
// read. If the result does not fit, the target keeps the part that did, terminated, and the result
// is false. An empty find text makes this a plain copy.
bool VyStringBase::ReplaceAllNoCase(const VyStringBase& source, char* target, size_t targetSize,
                                    const VyStringBase& find, const VyStringBase& with, bool ignoreCase)
{
    if (!target || targetSize == 0)
        return false;
    target[0] = 0;
    if (!source.Is8Bit() || !source.m_pBuffer || !source.m_pBuffer[0])
        return true;
    const int flen = CharCount(find);
    const int wlen = with.m_pBuffer ? static_cast<int>(strlen(with.m_pBuffer)) : 0;
    const int slen = CharCount(source);
    size_t out = 0;
    int pos = 0;
    auto put = [&](const char* p, int n) {
        for (int i = 0; i < n; ++i) {
            // One byte stays reserved for the terminator: with targetSize 4, "abcd" stores "abc"
            // and fails on the fourth character.
            if (out + 1 >= targetSize)
                return false;
            target[out++] = p[i];
        }
        return true;
    };
    bool ok = true;
    while (ok && pos < slen) {
        const int hit = flen > 0 ? FindText(source, find, ignoreCase, pos) : -1;
        if (hit < 0) {
            ok = put(source.m_pBuffer + pos, slen - pos);
            break;
        }
        ok = put(source.m_pBuffer + pos, hit - pos) && put(with.m_pBuffer, wlen);
        pos = hit + flen;
    }
    target[out] = 0;
    return ok;
}

// Unlike the static search, strchr also matches the terminator, so character 0 yields the text
// length. The start check keeps strchr from beginning behind it.
int VyStringBase::FindChar(char ch, int start) const
{
    if (!Is8Bit() || !m_pBuffer || start < 0 || start > static_cast<int>(strlen(m_pBuffer)))
        return -1;
    const char* p = strchr(m_pBuffer + start, ch);
    return p ? static_cast<int>(p - m_pBuffer) : -1;
}

// True means the whole text fitted: with size 3, "ab" fits, while "abc" is cut to "ab" and gives
// false. A null source also gives true but leaves the target untouched, so Reserve writes the zero
// itself in that case.
bool VyStringBase::CopyBounded(char* target, const char* source, size_t size)
{
    if (!source)
        return true;
    if (!target || size == 0)
        return source[0] == 0 && false;
    size_t i = 0;
    for (; i + 1 < size && source[i]; ++i)
        target[i] = source[i];
    target[i] = 0;
    return source[i] == 0;
}

// ---- generic algorithms ---------------------------------------------------------------------------

namespace {

char Get8(const VyStrIterator& it)
{
    return it.text[it.position];
}
void Advance8(VyStrIterator& it, int direction)
{
    it.position += direction;
}
int CompareExact(char a, char b)
{
    return a == b ? 0 : (static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1);
}
int CompareFolded(char a, char b)
{
    return CompareExact(LowerLatin1(a), LowerLatin1(b));
}
bool AtEnd8(const VyStrIterator& it)
{
    // Both ends are checked because the iterator can also walk backwards, as in
    // VyStrCountBackUntil.
    return it.position < 0 || it.position >= it.length;
}

const VyStrCallbacks kExact{&Get8, &Advance8, &CompareExact, &AtEnd8};
const VyStrCallbacks kFolded{&Get8, &Advance8, &CompareFolded, &AtEnd8};

} // namespace

const VyStrCallbacks& VyStr8BitCallbacks(bool ignoreCase)
{
    return ignoreCase ? kFolded : kExact;
}

// Returns the index from the start of the text, not from the iterator's position. The iterator is
// passed by value, so the caller's own does not move.
int VyStrFindPattern(const VyStrCallbacks& cb, VyStrIterator it, const char* pattern, int patternLength)
{
    if (!pattern || patternLength <= 0)
        return -1;
    for (; !cb.atEnd(it); cb.advance(it, 1)) {
        if (cb.compareChar(cb.getChar(it), pattern[0]) != 0)
            continue;
        // Later positions have even less room, so the search can end here.
        if (it.position + patternLength > it.length)
            return -1;
        if (patternLength == 1 ||
            strncmp(it.text + it.position + 1, pattern + 1, static_cast<size_t>(patternLength - 1)) == 0)
            return it.position;
    }
    return -1;
}

// Counts without overlap: "aa" occurs twice in "aaaa". VyString::Replace sizes its buffer from
// this count, so it must skip matches the same way as VyStrReplaceLonger.
int VyStrCountOccurrences(const VyStrCallbacks& cb, VyStrIterator it, const char* pattern, int patternLength)
{
    int count = 0;
    for (;;) {
        const int hit = VyStrFindPattern(cb, it, pattern, patternLength);
        if (hit < 0)
            return count;
        ++count;
        it.position = hit + patternLength;
    }
}

// Counts from the current position back to ch, which is not counted, or to the start if ch is
// absent. From index 4 of "a/bcd" to '/' gives 3.
int VyStrCountBackUntil(const VyStrCallbacks& cb, VyStrIterator it, char ch)
{
    int count = 0;
    while (!cb.atEnd(it) && cb.compareChar(cb.getChar(it), ch) != 0) {
        ++count;
        cb.advance(it, -1);
    }
    return count;
}

int VyStrReplaceSameLength(char* text, int length, const char* find, const char* with, int patternLength)
{
    VyStrIterator it{text, 0, length};
    for (;;) {
        const int hit = VyStrFindPattern(kExact, it, find, patternLength);
        if (hit < 0)
            return length;
        memcpy(text + hit, with, static_cast<size_t>(patternLength));
        it.position = hit + patternLength;
    }
}

int VyStrReplaceShorter(char* text, int length, const char* find, int findLength, const char* with, int withLength)
{
    // Copy forwards, closing the gaps as we go.
    int read = 0;
    int write = 0;
    VyStrIterator it{text, 0, length};
    for (;;) {
        it.position = read;
        const int hit = VyStrFindPattern(kExact, it, find, findLength);
        const int end = hit < 0 ? length : hit;
        // The write position never passes the read position because each replacement is shorter
        // than its match, so the unread text stays intact. "aXXbXXc" with "XX" replaced by "-"
        // ends with write = 5 and "a-b-c".
        if (write != read)
            memmove(text + write, text + read, static_cast<size_t>(end - read));
        write += end - read;
        if (hit < 0)
            break;
        memcpy(text + write, with, static_cast<size_t>(withLength));
        write += withLength;
        read = hit + findLength;
    }
    text[write] = 0;
    return write;
}

// The buffer must hold length + growth * occurrences + 1 bytes. Example: "aXbX" with "X" replaced
// by "YYY" has hits 1 and 3 and growth 2. The last "YYY" goes to 5, "b" moves from 2 to 4, and the
// first "YYY" goes to 1, giving "aYYYbYYY".
int VyStrReplaceLonger(char* text, int length, const char* find, int findLength, const char* with, int withLength,
                       int occurrences)
{
    // Record the occurrences, then rebuild from the end towards the start, moving each piece by
    // the growth accumulated in front of it.
    if (occurrences <= 0)
        return length;
    int* hits = new int[occurrences];
    int n = 0;
    VyStrIterator it{text, 0, length};
    while (n < occurrences) {
        const int hit = VyStrFindPattern(kExact, it, find, findLength);
        if (hit < 0)
            break;
        hits[n++] = hit;
        it.position = hit + findLength;
    }
    const int growth = withLength - findLength;
    const int newLength = length + growth * n;
    text[newLength] = 0;
    int tailEnd = length;
    // Pieces move to the right, so starting at the end means each move overwrites only bytes that
    // have already been relocated or replaced.
    for (int k = n - 1; k >= 0; --k) {
        const int pieceStart = hits[k] + findLength;
        const int shift = growth * (k + 1);
        memmove(text + pieceStart + shift, text + pieceStart, static_cast<size_t>(tailEnd - pieceStart));
        memcpy(text + hits[k] + growth * k, with, static_cast<size_t>(withLength));
        tailEnd = hits[k];
    }
    delete[] hits;
    return newLength;
}

// The step function must advance the iterator itself and return false at the end; the iterator's
// length is not checked here.
void VyStrApply(VyStrIterator it, bool (*step)(VyStrIterator&))
{
    while (step(it)) {
    }
}

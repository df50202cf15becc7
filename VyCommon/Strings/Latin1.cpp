/*
 * Changes case, compares, copies and converts text in Latin-1, UTF-16 and UTF-8. Latin-1 bytes
 * equal the first 256 Unicode code points, so between Latin-1 and UTF-16 each unit is just widened
 * or narrowed, with '?' for what does not fit. The UTF-8 conversions go code point by code point:
 * DecodeUtf8 reads one, AppendUtf8 writes one. Malformed UTF-8 does not fail there but is passed
 * on byte by byte; IsValidUtf8 is the strict test.
 */
#include "VyCommon/Strings/Latin1.h"

#include <cstring>

// The capitals from 0xC0 lie 0x20 below their small letters, so 0xC4 becomes 0xE4; 0xD7 is the
// multiplication sign and stays. The ranges are tested on an unsigned copy because char may be
// signed.
char LowerLatin1(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    return c;
}

// Units above 0xDE, and so everything outside Latin-1, come back unchanged.
char16_t LowerLatin1(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// 0xDF and 0xFF are small letters without a capital in Latin-1 and stay as they are, like the
// division sign 0xF7.
char UpperLatin1(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return static_cast<char>(u - 0x20);
    return c;
}

char16_t UpperLatin1(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

void UpperLatin1String(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = UpperLatin1(*text);
}

void LowerLatin1String(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = LowerLatin1(*text);
}

// Null sorts before every text, even the empty one, and two nulls are equal. Callers should use
// only the sign: "Ab" against "aC" gives 'b' - 'c', which is -1. A text that is the beginning of
// the other sorts first, because its terminator is the smaller byte.
int CompareNoCaseNullSafe(const char* a, const char* b)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(LowerLatin1(*a));
        const int cb = static_cast<unsigned char>(LowerLatin1(*b));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

// The copy comes from new[], so the caller frees it with delete[]. Null gives null.
char* DuplicateNullSafe(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    return copy;
}

size_t WideLength(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

namespace {
// Copies a terminated string unit by unit into a bounded buffer, cut to fit and always
// terminated; returns the number of units copied.
template <typename To, typename From, typename Convert>
size_t CopyTerminated(To* target, size_t targetSize, const From* source, Convert convert)
{
    // targetSize counts units, including the terminator: "abcd" into 3 units gives "ab" and the
    // result 2.
    if (!target || targetSize == 0)
        return 0;
    // Done before the null check, so a null source leaves an empty string.
    target[0] = 0;
    if (!source)
        return 0;
    size_t i = 0;
    for (; source[i] && i + 1 < targetSize; ++i)
        target[i] = convert(source[i]);
    target[i] = 0;
    return i;
}
} // namespace

// A character beyond U+FFFF takes two units and so becomes two question marks, whereas
// Utf8ToLatin1 writes one.
size_t WideToNarrow(char* target, size_t targetSize, const char16_t* source)
{
    return CopyTerminated(target, targetSize, source,
                          [](char16_t c) { return c <= 0xFF ? static_cast<char>(c) : '?'; });
}

size_t NarrowToWide(char16_t* target, size_t targetSize, const char* source)
{
    // Without the step through unsigned char, a signed 0xE4 would widen to 0xFFE4.
    return CopyTerminated(target, targetSize, source,
                          [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
}

std::u16string Latin1ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string Utf16ToLatin1(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

namespace {

// Writes one to four bytes; 0xE4 gives 0xC3 0xA4. The caller must keep out surrogates and values
// above 0x10FFFF, which are not checked here.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at text[i]; advances i. Invalid sequences yield the byte itself.
uint32_t DecodeUtf8(std::string_view text, size_t& i)
{
    const unsigned char b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return b0;
    }
    // The sequence is cut off by the end of the text. Only its first byte is consumed, so decoding
    // resumes at the very next one.
    if (i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return b0;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        // For 0xE2 0x82 0xAC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest value that needs 1, 2 or 3 follow bytes. 0xC0 0x80 decodes to 0, which is below
    // 0x80, so 0xC0 is returned as a single byte.
    static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return b0;
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        size_t follow = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences need no range check
        // below.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + follow >= bytes.size())
            return false; // cut off at the end
        for (size_t k = 1; k <= follow; ++k) {
            const auto f = static_cast<uint8_t>(bytes[i + k]);
            if ((f & 0xC0) != 0x80)
                return false;
            code = code << 6 | (f & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are no UTF-8.
        if ((follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string Utf8ToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // A malformed byte keeps its value, so a Latin-1 0xE4 followed by 't' comes through
        // unchanged.
        const uint32_t cp = DecodeUtf8(text, i);
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment
            // then steps over the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form and becomes the replacement
            // character.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const uint32_t cp = DecodeUtf8(text, i);
        if (cp >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits
            // 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

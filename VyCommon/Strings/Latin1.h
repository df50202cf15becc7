// Character and text helpers of the 8-bit code page (Latin-1) and UTF-16 (char16_t).
//
// Case folding follows the Latin-1 rule: A-Z and 0xC0-0xDE except 0xD7 are upper case and map to
// the same value + 0x20. Conversions between the 8-bit code page and UTF-16 are one unit per
// character; a UTF-16 unit above 0xFF becomes '?' in 8-bit text. UTF-8 is used only at the
// operating-system boundary (file names, command-line arguments).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

char LowerLatin1(char c);
char16_t LowerLatin1(char16_t c);
char UpperLatin1(char c);
char16_t UpperLatin1(char16_t c);
// Upper-cases a zero-terminated 8-bit text in place (null is ignored).
void UpperLatin1String(char* text);
// Lower-cases a zero-terminated 8-bit text in place (null is ignored).
void LowerLatin1String(char* text);

// Case-insensitive comparison (Latin-1 folding) with null before any text and two nulls equal.
// Result <0, 0, >0.
int CompareNoCaseNullSafe(const char* a, const char* b);
// Duplicate of an 8-bit text with new[]; null stays null. Free with delete[].
char* DuplicateNullSafe(const char* text);

// Length of a zero-terminated UTF-16 text (0 for null).
size_t WideLength(const char16_t* text);

// UTF-16 to 8-bit: converts the whole text up to its terminator into target (size bytes
// including the terminator). target[0] is set to 0 first; returns the number of bytes written
// without the terminator. A text that does not fit is cut.
size_t WideToNarrow(char* target, size_t targetSize, const char16_t* source);
// 8-bit to UTF-16, likewise (targetSize in units).
size_t NarrowToWide(char16_t* target, size_t targetSize, const char* source);

std::u16string Latin1ToUtf16(std::string_view text);
std::string Utf16ToLatin1(std::u16string_view text);

// Operating-system boundary: UTF-8 <-> Latin-1 (characters above 0xFF become '?';
// invalid UTF-8 bytes are taken as Latin-1 bytes).
std::string Latin1ToUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates, values beyond
// U+10FFFF or sequences cut short).
bool IsValidUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

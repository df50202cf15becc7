/*
 * Converts telephone numbers between text and two 4-bit codes per byte. Pack and Unpack walk the
 * characters with one index, whose half picks the byte and whose lowest bit picks the nibble, and
 * both finish after the end code. CanPack checks a text beforehand with the same CodeOf mapping.
 */
#include "VyCommon/TelephoneCodec.h"

namespace {
// The position in the table is the code, so the order must stay the inverse of CodeOf.
const char kCodeChars[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '(', ')', '+', '-', ' ', '\0'};
}

int PhoneNumberCodec::CodeOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c) {
    case '(':
        return 10;
    case ')':
        return 11;
    case '+':
        return 12;
    case '-':
        return 13;
    case ' ':
        return 14;
    case '\0':
        return kEndCode;
    default:
        return -1;
    }
}

char PhoneNumberCodec::CharOf(uint8_t code)
{
    return kCodeChars[code & 0x0F];
}

bool PhoneNumberCodec::Pack(const char* text, uint8_t* output, int32_t capacity, int32_t& byteCount)
{
    byteCount = 0;
    if (text == nullptr)
        return false;
    for (int32_t i = 0;; ++i) {
        const char c = text[i];
        if (i / 2 >= capacity)
            return false;
        const int code = CodeOf(c);
        if (code < 0)
            return false;
        if ((i & 1) == 0) {
            // Assigning the whole byte clears the high nibble, which the next character fills by
            // OR: "+49" gives 0x0C, 0x4C, then 0x09, 0xF9.
            output[i / 2] = static_cast<uint8_t>(code);
            ++byteCount;
        } else {
            output[i / 2] = static_cast<uint8_t>(output[i / 2] | (code << 4));
        }
        if (c == '\0')
            return true;
    }
}

bool PhoneNumberCodec::Unpack(const uint8_t* packed, char* output, uint32_t capacity, int32_t& byteCount)
{
    byteCount = 0;
    if (capacity == 0 || packed == nullptr)
        return false;
    for (uint32_t i = 0;; ++i) {
        // Checked before the nibble is read, so at most (capacity + 1) / 2 packed bytes are
        // touched.
        if (i >= capacity)
            return false;
        uint8_t code;
        if ((i & 1) == 0) {
            code = packed[i / 2] & 0x0F;
            ++byteCount;
        } else {
            code = static_cast<uint8_t>(packed[i / 2] >> 4);
        }
        output[i] = CharOf(code);
        if (code == kEndCode)
            return true;
    }
}

bool PhoneNumberCodec::CanPack(const char* text, uint32_t length)
{
    if (length > kMaxRecordCharacters)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        // Pack would stop at an inner zero, so length must not count the terminator.
        if (text[i] == '\0' || CodeOf(text[i]) < 0)
            return false;
    }
    return true;
}

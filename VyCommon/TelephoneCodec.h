#pragma once
// Packed telephone numbers of the on-board POI records.
//
// One 4-bit code per character, two characters per byte:
//   character i (0-based, the terminating zero included) -> byte i / 2,
//   even i -> low nibble, odd i -> high nibble.
//
//   code | character          code | character
//   0-9  | "0".."9"           13   | "-"
//   10   | "("                14   | space
//   11   | ")"                15   | end of the number
//   12   | "+"
//
// The terminator is always stored, so a text of L characters takes (L + 2) / 2 bytes:
// "12" -> 0x21 0x0F, "123" -> 0x21 0xF3.

#include <cstdint>

class PhoneNumberCodec {
public:
    static constexpr uint8_t kEndCode = 15;

    // Packs a zero-terminated text. Fails on the first character outside the table and when the
    // output (capacity bytes) cannot hold the text and its terminator. byteCount tells how many
    // output bytes were started, also on failure (the bytes written up to there stay).
    static bool Pack(const char* text, uint8_t* output, int32_t capacity, int32_t& byteCount);

    // Unpacks up to the terminator into a zero-terminated text of at most capacity characters
    // (terminator included). Fails only when the capacity is reached before the terminator.
    static bool Unpack(const uint8_t* packed, char* output, uint32_t capacity, int32_t& byteCount);

    // The longest number an on-board POI record holds: 100 packed bytes, terminator included.
    static constexpr uint32_t kMaxRecordCharacters = 199;
    // True when every character has a code and the text fits a record.
    static bool CanPack(const char* text, uint32_t length);

    // The nibble code of a character, or -1 when it has none. The terminating zero has code 15.
    static int CodeOf(char c);
    // The character of a nibble code (15 gives the terminating zero).
    static char CharOf(uint8_t code);
};

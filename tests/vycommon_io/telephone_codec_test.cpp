/*
 * These tests pack phone number text into half bytes and unpack it again. Digits keep their value,
 * the characters ( ) + - and space take 0xA to 0xE, and 0xF ends the number. The first character
 * of each pair goes into the low half. Pack and Unpack both check a capacity, return false when it
 * is too small, and report a count of packed bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VyCommon/TelephoneCodec.h"

namespace {
// The count starts at -1, so if Pack did not set it, the resize would throw instead of passing
// unnoticed.
std::vector<uint8_t> PackAll(const std::string& text, bool expectOk = true)
{
    std::vector<uint8_t> out(64, 0xEE);
    int32_t bytes = -1;
    EXPECT_EQ(PhoneNumberCodec::Pack(text.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes), expectOk)
        << text;
    out.resize(static_cast<size_t>(bytes));
    return out;
}
} // namespace

TEST(PhoneNumberCodec, PacksTheDocumentedLayouts)
{
    // "123" puts 1 low and 2 high for 0x21, then 3 low and the end mark high for 0xF3. "12" fills
    // its byte, so the end mark needs another one, with 0 in the unused high half: 0x0F.
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"", {0x0F}},         {"1", {0xF1}}, {"12", {0x21, 0x0F}}, {"123", {0x21, 0xF3}}, {"()+- ", {0xBA, 0xDC, 0xFE}},
        {"09", {0x90, 0x0F}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackAll(c.text), c.bytes) << c.text;
}

TEST(PhoneNumberCodec, RoundTripsEveryCharacterOfTheTable)
{
    const char* texts[] = {"", "0", "+49 (0)89-1234", "0123456789", "((()))", "+ - + -", "030 1234567 89"};
    for (const char* text : texts) {
        const size_t len = std::strlen(text);
        std::vector<uint8_t> packed(64);
        int32_t packedBytes = 0;
        ASSERT_TRUE(PhoneNumberCodec::Pack(text, packed.data(), 64, packedBytes)) << text;
        // The end mark adds one half byte and the total is rounded up: 3 characters take 2 bytes,
        // 4 take 3.
        EXPECT_EQ(packedBytes, static_cast<int32_t>((len + 2) / 2)) << text;
        char out[64];
        std::memset(out, 'x', sizeof out);
        int32_t unpackedBytes = 0;
        ASSERT_TRUE(PhoneNumberCodec::Unpack(packed.data(), out, sizeof out, unpackedBytes)) << text;
        EXPECT_STREQ(out, text);
        // Unpack reports how many packed bytes it consumed, not the text length, so a caller can
        // step to the data behind the number.
        EXPECT_EQ(unpackedBytes, packedBytes) << text;
    }
}

TEST(PhoneNumberCodec, FourteenCharacterNumberTakesEightBytes)
{
    const char* text = "+49 (0)89-1234";
    ASSERT_EQ(std::strlen(text), 14u);
    // Both buffers have the exact size needed: 8 bytes packed, and 14 characters plus the
    // terminator for the text.
    uint8_t packed[8];
    int32_t bytes = 0;
    ASSERT_TRUE(PhoneNumberCodec::Pack(text, packed, 8, bytes));
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(packed[7], 0x0F); // even length: terminator low, high nibble 0
    char out[15];
    int32_t outBytes = 0;
    ASSERT_TRUE(PhoneNumberCodec::Unpack(packed, out, 15, outBytes));
    EXPECT_STREQ(out, text);
    EXPECT_EQ(outBytes, 8);
}

TEST(PhoneNumberCodec, PackCapacityIsExactlyEnough)
{
    for (const char* text : {"", "1", "12", "123", "1234567"}) {
        const int32_t need = static_cast<int32_t>((std::strlen(text) + 2) / 2);
        uint8_t buf[16];
        int32_t bytes = 0;
        EXPECT_TRUE(PhoneNumberCodec::Pack(text, buf, need, bytes)) << text;
        // For "12" with one byte, both characters fit and only the end mark does not; that must
        // fail too.
        EXPECT_FALSE(PhoneNumberCodec::Pack(text, buf, need - 1, bytes)) << text;
        EXPECT_EQ(bytes, need - 1) << text; // bytes started before the capacity ran out
    }
}

TEST(PhoneNumberCodec, PackRejectsCharactersOutsideTheTable)
{
    for (const char* text : {"089\t123", "0301234/5", "12.3", "abc", "+49#"}) {
        uint8_t buf[16];
        int32_t bytes = 0;
        EXPECT_FALSE(PhoneNumberCodec::Pack(text, buf, 16, bytes)) << text;
    }
    // The bytes before the bad character stay written.
    uint8_t buf[16] = {};
    int32_t bytes = 0;
    EXPECT_FALSE(PhoneNumberCodec::Pack("123/", buf, 16, bytes));
    // The 3 has already started the second byte when the slash is refused, so that byte counts.
    // Only its low half is checked below, as the high half was never given a character.
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(buf[0], 0x21);
    EXPECT_EQ(buf[1] & 0x0F, 0x03);
}

TEST(PhoneNumberCodec, UnpackNeedsRoomForTheTerminator)
{
    uint8_t packed[8];
    int32_t bytes = 0;
    ASSERT_TRUE(PhoneNumberCodec::Pack("12345", packed, 8, bytes));
    char out[8];
    int32_t outBytes = 0;
    // The capacity counts the closing null, so five digits need six characters.
    EXPECT_FALSE(PhoneNumberCodec::Unpack(packed, out, 5, outBytes)); // text length only
    EXPECT_TRUE(PhoneNumberCodec::Unpack(packed, out, 6, outBytes));
    EXPECT_STREQ(out, "12345");
    EXPECT_FALSE(PhoneNumberCodec::Unpack(packed, out, 0, outBytes));
}

TEST(PhoneNumberCodec, UnpackMapsEveryNibble)
{
    // Each half byte from 0 to 0xF occurs once, with the end mark last, so this shows the whole
    // table in order.
    const uint8_t packed[] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    char out[20];
    int32_t bytes = 0;
    ASSERT_TRUE(PhoneNumberCodec::Unpack(packed, out, sizeof out, bytes));
    EXPECT_STREQ(out, "0123456789()+- ");
    EXPECT_EQ(bytes, 8);
}

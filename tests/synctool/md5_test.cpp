/*
 * Checks MD5 at two levels: Md5Digest, which hashes a whole text at once, and the Md5Init,
 * Md5Update and Md5Final calls, which share a context. Known digests are compared as lower-case
 * hex and as raw bytes. The context has to be initialised first and can't be used again after the
 * final call.
 */
#include "synctool/Md5Digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace SyncTool;

TEST(Md5DigestTest, Rfc1321TestSuiteAndMore)
{
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"pw15", "9a69a7c09034c8941a4241f272f8eb98"}, // first digest byte 0x9A
        {"\xE4", "c15bcc5577f9fade4b4a3256190a59b0"}, // one 8-bit character, hashed as it is
    };
    for (const Case& c : cases) {
        Md5Digest digest(c.text);
        ASSERT_NE(digest.Hex(), nullptr) << c.text;
        EXPECT_STREQ(digest.Hex(), c.hex) << c.text;
        EXPECT_EQ(std::strlen(digest.Hex()), 32u);
        // The std::string constructor must agree with the one for C strings. The temporary lives
        // until the end of the full expression, so its Hex pointer is still valid in the
        // comparison.
        EXPECT_STREQ(Md5Digest(std::string(c.text)).Hex(), c.hex);
    }
    EXPECT_EQ(Md5Digest("pw15").Digest()[0], 0x9A);
}

TEST(Md5DigestTest, NoTextNoDigestAndTheTextEndsAtItsZero)
{
    EXPECT_EQ(Md5Digest(static_cast<const char*>(nullptr)).Hex(), nullptr);
    EXPECT_EQ(Md5Digest(static_cast<const char*>(nullptr)).Digest(), nullptr);
    // The string holds seven bytes, but hashing stops at the zero after "abc", so the digest is
    // that of "abc" alone.
    EXPECT_STREQ(Md5Digest(std::string("abc\0def", 7)).Hex(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5DigestTest, UpdatesInPiecesGiveTheSameDigestAndFinalClears)
{
    Md5Context context;
    ASSERT_TRUE(Md5Init(context));
    ASSERT_TRUE(Md5Update(context, "message ", 8));
    // An empty piece succeeds and leaves the running hash as it was.
    ASSERT_TRUE(Md5Update(context, "", 0));
    ASSERT_TRUE(Md5Update(context, "digest", 6));
    uint8_t digest[16];
    ASSERT_TRUE(Md5Final(digest, context));
    const uint8_t expected[16] = {0xf9, 0x6b, 0x69, 0x7d, 0x7c, 0xb7, 0x93, 0x8d,
                                  0x52, 0x5a, 0x2f, 0x31, 0xaa, 0xf1, 0x61, 0xd0};
    EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
    EXPECT_FALSE(Md5Update(context, "x", 1)); // cleared by final
    EXPECT_FALSE(Md5Final(digest, context));
}

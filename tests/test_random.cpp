/*
 * SHA-1 and the random generator: both are part of what makes one seed
 * give one puzzle everywhere, so their outputs are pinned here.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "orvanix.h"

// Hashes the whole message in one call. The hex text from bin2hex is on the heap, so it is copied
// into a string and then freed.
static std::string sha_hex(const std::string &msg)
{
    unsigned char d[20];
    SHA_Simple(msg.data(), (int)msg.size(), d);
    char *h = bin2hex(d, 20);
    std::string r = h;
    sfree(h);
    return r;
}

TEST(Sha1, StandardVectors)
{
    EXPECT_EQ(sha_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

    /* A million "a"s, fed in uneven pieces to exercise block boundaries. */
    sha1_context s;
    SHA_Init(&s);
    std::string chunk(997, 'a');
    // 997 is no multiple of the 64-byte block, so the pieces meet block ends at shifting offsets.
    // 1003 full pieces make 999991 bytes and the last one has 9.
    int left = 1000000;
    while (left > 0) {
        int n = left < 997 ? left : 997;
        SHA_Bytes(&s, chunk.data(), n);
        left -= n;
    }
    unsigned char d[20];
    SHA_Final(&s, d);
    char *h = bin2hex(d, 20);
    EXPECT_STREQ(h, "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    sfree(h);
}

TEST(Sha1, ContextCopyForksTheComputation)
{
    sha1_context a;
    SHA_Init(&a);
    SHA_Bytes(&a, "ab", 2);
    // Plain assignment must copy the whole running state: b goes on from "ab", takes "c" and has
    // to end with the digest of "abc". A context that shared data through a pointer would fail
    // here.
    sha1_context b = a;
    SHA_Bytes(&b, "c", 1);
    unsigned char d[20];
    SHA_Final(&b, d);
    char *h = bin2hex(d, 20);
    EXPECT_STREQ(h, "a9993e364706816aba3e25717850c26c9cd0d89d");
    sfree(h);
}

TEST(Random, PinnedSequences)
{
    random_state *rs = random_new("12345", 5);
    EXPECT_EQ(random_bits(rs, 8), 202u);
    EXPECT_EQ(random_bits(rs, 8), 239u);
    EXPECT_EQ(random_bits(rs, 8), 239u);
    EXPECT_EQ(random_bits(rs, 8), 20u);
    random_free(rs);

    rs = random_new("12345", 5);
    // The same seed as above, so the bytes are known: 202 keeps its low 7 bits, 74, and 74 / 12 =
    // 6; 239 gives 111 / 12 = 9; 20 / 12 = 1.
    const unsigned long expect[20] = {6, 9, 9, 1, 6, 8, 3, 4, 4, 5, 7, 0, 8, 6, 1, 1, 3, 0, 8, 0};
    for (unsigned long e : expect)
        EXPECT_EQ(random_upto(rs, 10), e);
    random_free(rs);

    /* A longer pinned run over several limits and bit counts: any change
     * to the generator's byte order or rejection rule breaks this. */
    rs = random_new("orvanix", 7);
    sha1_context s;
    SHA_Init(&s);
    for (int i = 0; i < 1000; i++) {
        // Each third draw asks for 1 to 32 bits, the others for a limit from 1 to 100000. The
        // second draw, i = 1, has the limit 7920.
        unsigned long v = (i % 3 == 0) ? random_bits(rs, 1 + i % 32)
                        : random_upto(rs, (unsigned long)(1 + (i * 7919) % 100000));
        char buf[32];
        int n = snprintf(buf, sizeof(buf), "%lu,", v);
        // The values are hashed as decimal text with commas, so the digest does not depend on the
        // width or byte order of unsigned long.
        SHA_Bytes(&s, buf, n);
    }
    random_free(rs);
    unsigned char d[20];
    SHA_Final(&s, d);
    char *h = bin2hex(d, 20);
    EXPECT_STREQ(h, "bb9c3bc4e637776ad533dd888fa8039e53d0660c");
    sfree(h);
}

TEST(Random, BitsTakeWholeBytesMostSignificantFirst)
{
    random_state *a = random_new("x", 1), *b = random_new("x", 1);
    unsigned long b0 = random_bits(a, 8), b1 = random_bits(a, 8);
    // Twelve bits use up two bytes and keep the low end of the pair: bytes 0xAB and 0xCD would
    // give 0xBCD.
    EXPECT_EQ(random_bits(b, 12), ((b0 * 256) + b1) & 0xFFF);
    EXPECT_EQ(random_bits(b, 0), 0u);
    EXPECT_EQ(random_bits(b, -3), 0u);
    random_free(a);
    random_free(b);
}

TEST(Random, EncodeDecodeAndBlockRefresh)
{
    random_state *rs = random_new("12345", 5);
    char *enc = random_state_encode(rs);
    // Sixty bytes as hex take 120 characters; the last two hold the position in the current block.
    ASSERT_EQ(strlen(enc), 122u);
    EXPECT_EQ(std::string(enc + 120), "00");
    sfree(enc);

    for (int i = 0; i < 20; i++)
        random_bits(rs, 8);
    enc = random_state_encode(rs);
    // Twenty bytes are used up, and 20 is 14 in hex. The block is not refreshed until the next
    // byte is asked for.
    EXPECT_EQ(std::string(enc + 120), "14");

    random_state *copy = random_state_decode(enc);
    char *enc2 = random_state_encode(copy);
    EXPECT_STREQ(enc, enc2);
    /* The 21st byte comes from a refreshed block, the same in both. */
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(random_bits(rs, 8), random_bits(copy, 8));
    sfree(enc);
    sfree(enc2);
    random_free(rs);
    random_free(copy);
}

TEST(Random, DecodeAcceptsAnyText)
{
    const char *inputs[] = {"", "z", "zz", "0", "ffffffff",
                            "not hex at all, but long enough to reach the block and beyond it "
                            "and more and more and more and more text here to pass 122 chars",
                            "00000000000000000000000000000000000000000000000000000000000000000000"
                            "00000000000000000000000000000000000000000000000000000015ff"};
    // Short, non-hex and overlong texts must all give a generator that can be drawn from and
    // freed.
    for (const char *in : inputs) {
        random_state *rs = random_state_decode(in);
        random_bits(rs, 32);
        random_upto(rs, 1000);
        random_free(rs);
    }
    /* A position above 20 is ignored; 0x15 = 21 is such a value. */
    random_state *rs = random_state_decode(inputs[6]);
    char *enc = random_state_encode(rs);
    EXPECT_EQ(std::string(enc + 120), "00");
    sfree(enc);
    random_free(rs);
}

TEST(Random, UptoOneStillTakesAByte)
{
    // Two generators with one seed stay in step only while they use up the same number of bytes.
    random_state *a = random_new("q", 1), *b = random_new("q", 1);
    EXPECT_EQ(random_upto(a, 1), 0u);
    // Drops the byte that the draw with limit 1 must have taken from a, though its result could
    // only be 0.
    random_bits(b, 8);
    EXPECT_EQ(random_bits(a, 8), random_bits(b, 8));
    random_free(a);
    random_free(b);
}

TEST(Random, UptoNineRejectsTheTopOfTheWindow)
{
    /* bits 7, divisor 14, window 126: replay the bytes by hand. */
    random_state *a = random_new("seed9", 5), *b = random_new("seed9", 5);
    for (int i = 0; i < 200; i++) {
        unsigned long expect;
        while (true) {
            unsigned long v = random_bits(b, 8) & 0x7F;
            // 126 and 127 are thrown away and a new byte is drawn. The largest value kept, 125,
            // gives 125 / 14 = 8, the top result for limit 9.
            if (v < 126) {
                expect = v / 14;
                break;
            }
        }
        // A byte too many or too few in any draw would shift the two streams apart, so later draws
        // check the earlier rejections too.
        ASSERT_EQ(random_upto(a, 9), expect);
    }
    random_free(a);
    random_free(b);
}

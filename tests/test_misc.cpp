/*
 * Small shared helpers: hexadecimal texts, bit-map scrambling, shuffling,
 * cursor movement, the border ring, highlight colours and outlines.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Checks small helpers that other code relies on to the exact bit or number, because saved texts
// and generated puzzles depend on them. Most tests compare with fixed results; the bitmap and ring
// tests also run an operation and its inverse over many sizes, and the shuffle test repeats the
// work by hand from a second generator with the same seed. Memory handed out by a helper is
// released in the test that asked for it.
std::string hex(const unsigned char *b, int n)
{
    char *h = bin2hex(b, n);
    std::string r = h;
    sfree(h);
    return r;
}

TEST(Hex, EncodeAndDecode)
{
    EXPECT_EQ(hex(nullptr, 0), "");
    const unsigned char b[] = {0x0A, 0xFF};
    EXPECT_EQ(hex(b, 2), "0aff");

    // The 2 counts bytes, not digits, and both letter cases are accepted.
    unsigned char *d = hex2bin("0AfF", 2);
    EXPECT_EQ(d[0], 0x0A);
    EXPECT_EQ(d[1], 0xFF);
    sfree(d);
    d = hex2bin("zz", 1); /* non-digits count as 0 */
    EXPECT_EQ(d[0], 0x00);
    sfree(d);
}

TEST(ObfuscateBitmap, KnownValues)
{
    unsigned char b[3] = {0xFF, 0x00, 0xAA};
    obfuscate_bitmap(b, 24, false);
    EXPECT_EQ(hex(b, 3), "8f6ebf");
    obfuscate_bitmap(b, 24, true);
    EXPECT_EQ(hex(b, 3), "ff00aa");

    /* 0 bits: nothing changes. */
    unsigned char z = 0x5A;
    obfuscate_bitmap(&z, 0, false);
    EXPECT_EQ(z, 0x5A);

    /* One byte: the first half is empty, so the byte is xored with the
     * first byte of SHA-1("0"), then masked to the bit count. */
    unsigned char digest[20];
    SHA_Simple("0", 1, digest);
    for (int bits = 1; bits <= 8; bits++) {
        unsigned char v = 0;
        obfuscate_bitmap(&v, bits, false);
        // The mask keeps the top bits of the byte: for 3 bits, 0xFF00 >> 3 is 0x1FE0, whose low
        // byte is 0xE0.
        EXPECT_EQ(v, (unsigned char)(digest[0] & (0xFF00 >> bits))) << bits;
    }
}

TEST(ObfuscateBitmap, RoundTripsForEveryBitCount)
{
    random_state *rs = random_new("bitmap", 6);
    for (int bits = 0; bits <= 400; bits++) {
        int n = (bits + 7) / 8;
        // One zero byte more than the bitmap needs. The final comparison includes it, so a write
        // just past the end shows up.
        std::vector<unsigned char> orig((size_t)n + 1), buf;
        for (int i = 0; i < n; i++)
            orig[(size_t)i] = (unsigned char)random_bits(rs, 8);
        // Clears the unused low bits of the last byte. Scrambling leaves them zero, so random
        // values there could not come back and the round trip would fail.
        if (bits % 8)
            orig[(size_t)(n - 1)] &= (unsigned char)(0xFF00 >> (bits % 8));
        buf = orig;
        obfuscate_bitmap(buf.data(), bits, false);
        if (bits % 8) {
            EXPECT_EQ(buf[(size_t)(n - 1)] & (0xFF >> (bits % 8)), 0) << bits;
        }
        obfuscate_bitmap(buf.data(), bits, true);
        EXPECT_EQ(buf, orig) << bits;
    }
    random_free(rs);
}

TEST(Shuffle, DrawsExactlyTheSpecifiedNumbers)
{
    /* Replays the draws: limits count, count-1, ..., 2. */
    for (int n : {0, 1, 2, 3, 10}) {
        random_state *a = random_new("shuf", 4), *b = random_new("shuf", 4);
        std::vector<int> v((size_t)n), expect((size_t)n);
        for (int i = 0; i < n; i++)
            v[(size_t)i] = expect[(size_t)i] = i;
        shuffle(v.data(), n, sizeof(int), a);
        // For n = 3 this draws below 3, then below 2, and swaps the chosen element with the last
        // one not yet fixed. Sizes 0 and 1 draw nothing.
        for (int i = n; i >= 2; i--) {
            int j = (int)random_upto(b, (unsigned long)i);
            std::swap(expect[(size_t)j], expect[(size_t)(i - 1)]);
        }
        EXPECT_EQ(v, expect);
        // Equal next outputs show that both generators are at the same point, so shuffle() took no
        // extra numbers.
        EXPECT_EQ(random_bits(a, 32), random_bits(b, 32)) << n;
        random_free(a);
        random_free(b);
    }
}

TEST(Shuffle, MovesLargeElementsWhole)
{
    // Over 1500 bytes each, with the same number stored at the front, through the padding and at
    // the end. An element copied only in part would disagree with itself.
    struct big {
        int id;
        char pad[1500];
        int tail;
    };
    std::vector<big> v(6);
    for (int i = 0; i < 6; i++) {
        v[(size_t)i].id = v[(size_t)i].tail = i;
        std::memset(v[(size_t)i].pad, 'a' + i, sizeof(v[0].pad));
    }
    random_state *rs = random_new("big", 3);
    shuffle(v.data(), 6, sizeof(big), rs);
    random_free(rs);
    std::vector<bool> seen(6);
    for (auto &e : v) {
        EXPECT_EQ(e.id, e.tail);
        EXPECT_EQ(e.pad[0], 'a' + e.id);
        EXPECT_EQ(e.pad[sizeof(e.pad) - 1], 'a' + e.id);
        seen[(size_t)e.id] = true;
    }
    // Six elements with all six numbers seen means that none was lost or doubled.
    for (bool s : seen)
        EXPECT_TRUE(s);
}

TEST(MoveCursor, ClampsOrWraps)
{
    int x = 0, y = 0;
    move_cursor(CURSOR_LEFT, &x, &y, 5, 3, false);
    EXPECT_EQ(x, 0);
    // On a board 5 wide and 3 high, left from column 0 wraps to 4 and up from row 0 wraps to 2.
    // Without wrapping the cursor stays at the edge.
    move_cursor(CURSOR_LEFT, &x, &y, 5, 3, true);
    EXPECT_EQ(x, 4);
    move_cursor(CURSOR_UP, &x, &y, 5, 3, true);
    EXPECT_EQ(y, 2);
    move_cursor(CURSOR_DOWN, &x, &y, 5, 3, false);
    EXPECT_EQ(y, 2);
    move_cursor(CURSOR_RIGHT, &x, &y, 5, 3, true);
    EXPECT_EQ(x, 0);
    // A button that is not a cursor key leaves both coordinates alone.
    move_cursor('a', &x, &y, 5, 3, true);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 2);
}

TEST(BorderRing, PositionsAndCellsAgree)
{
    for (int w = 1; w <= 5; w++)
        for (int h = 1; h <= 4; h++)
            for (int pos = -3 * (w + h); pos < 3 * (w + h); pos++) {
                int x, y;
                pos2c(w, h, pos, &x, &y);
                int m = 2 * (w + h);
                // The ring has 2 * (w + h) cells, and the loop covers one and a half turns each
                // way. The remainder of a negative number is negative in C++, so m is added before
                // the second one: for 4 by 3, -1 becomes 13.
                EXPECT_EQ(c2pos(w, h, x, y), ((pos % m) + m) % m);
            }
    int x, y;
    pos2c(4, 3, -1, &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(c2pos(4, 3, -1, 0), 2 * 4 + 2 * 3 - 1);
    // Positions run clockwise from the top left: 0 to 3 above, 4 to 6 on the right, and from 7
    // along the bottom from right to left.
    pos2c(4, 3, 4 + 3, &x, &y); /* first bottom cell is the right end */
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 3);
}

TEST(BorderRing, CursorStepsAroundTheRing)
{
    const int w = 4, h = 3;
    // diff is +1 for a clockwise step and -1 for the other way. A press towards the board turns
    // the corner from an end cell, as from (3, -1) down to the right side, but does nothing from
    // the middle of a side. Presses away from the board, and cells inside it, give 0.
    struct {
        int x, y, button, diff;
    } cases[] = {
        {1, -1, CURSOR_RIGHT, +1}, {1, -1, CURSOR_LEFT, -1}, {1, -1, CURSOR_UP, 0},
        {0, -1, CURSOR_DOWN, -1},  {3, -1, CURSOR_DOWN, +1}, {1, -1, CURSOR_DOWN, 0},
        {4, 1, CURSOR_DOWN, +1},   {4, 1, CURSOR_UP, -1},    {4, 0, CURSOR_LEFT, -1},
        {4, 2, CURSOR_LEFT, +1},   {4, 1, CURSOR_LEFT, 0},   {4, 1, CURSOR_RIGHT, 0},
        {2, 3, CURSOR_LEFT, +1},   {2, 3, CURSOR_RIGHT, -1}, {0, 3, CURSOR_UP, +1},
        {3, 3, CURSOR_UP, -1},     {2, 3, CURSOR_DOWN, 0},   {-1, 1, CURSOR_UP, +1},
        {-1, 1, CURSOR_DOWN, -1},  {-1, 0, CURSOR_RIGHT, +1}, {-1, 2, CURSOR_RIGHT, -1},
        {-1, 1, CURSOR_LEFT, 0},   {1, 1, CURSOR_UP, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(c2diff(w, h, c.x, c.y, c.button), c.diff)
            << c.x << "," << c.y << " " << c.button;
    /* One row: the y = 0 test comes first on both sides. */
    EXPECT_EQ(c2diff(4, 1, 4, 0, CURSOR_LEFT), -1);
    EXPECT_EQ(c2diff(4, 1, -1, 0, CURSOR_RIGHT), +1);
}

TEST(Highlight, DefaultAndWhiteBackgrounds)
{
    float c[9];
    // A null front end gives the default background 0.75, with the highlight at 1.2 times and the
    // lowlight at 0.8 times that.
    game_mkhighlight(nullptr, c, 0, 1, 2);
    EXPECT_FLOAT_EQ(c[0], 0.75F);
    EXPECT_FLOAT_EQ(c[3], 0.9F);
    EXPECT_FLOAT_EQ(c[6], 0.6F);

    float w[9] = {1, 1, 1};
    game_mkhighlight_specific(nullptr, w, 0, 1, 2);
    // White leaves no room for a brighter highlight, so the background is lowered to 1/1.2 first.
    // The highlight then comes out at exactly 1.
    EXPECT_FLOAT_EQ(w[0], 1.0F / 1.2F);
    EXPECT_FLOAT_EQ(w[3], 1.0F);
    EXPECT_FLOAT_EQ(w[6], 0.8F / 1.2F);
}

TEST(Outlines, RectangleAndText)
{
    RecordingDrawing rec;
    drawing *dr = drawing_new(&RecordingDrawing::api, nullptr, rec.handle());
    draw_rect_outline(dr, 10, 20, 5, 4, 3);
    ASSERT_EQ(rec.count("polygon"), 1);
    // Four points, no fill (-1), outline colour 3, then the corners. The far corner is inside the
    // rectangle: 10 + 5 - 1 = 14 and 20 + 4 - 1 = 23.
    EXPECT_EQ(rec.calls[0].args,
              (std::vector<int>{4, -1, 3, 10, 20, 10, 23, 14, 23, 14, 20}));

    rec.clear();
    draw_text_outline(dr, 50, 60, FONT_FIXED, 12, ALIGN_HCENTRE, 1, 2, "Hi");
    ASSERT_EQ(rec.count("text"), 5);
    // Four copies shifted by one pixel in the outline colour, then the text itself in colour 1. It
    // must come last to lie on top.
    const int expect[5][3] = {{49, 60, 2}, {51, 60, 2}, {50, 59, 2}, {50, 61, 2}, {50, 60, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(rec.calls[(size_t)i].args[0], expect[i][0]);
        EXPECT_EQ(rec.calls[(size_t)i].args[1], expect[i][1]);
        EXPECT_EQ(rec.calls[(size_t)i].args[5], expect[i][2]);
    }
    rec.clear();
    draw_text_outline(dr, 50, 60, FONT_FIXED, 12, ALIGN_HCENTRE, 1, -1, "Hi");
    EXPECT_EQ(rec.count("text"), 1);
    drawing_free(dr);
}

TEST(FreeCfg, ReleasesTextRowsOnly)
{
    config_item *c = snewn(4, config_item);
    c[0] = {"A", C_STRING, dupstr("text"), 0};
    // The choices text is a literal and must not be freed, which is why only C_STRING rows own
    // their text.
    c[1] = {"B", C_CHOICES, const_cast<char *>(":x:y"), 1};
    c[2] = {"C", C_BOOLEAN, nullptr, 1};
    c[3] = {nullptr, C_END, nullptr, 0};
    free_cfg(c); /* the sanitizer reports a leak or a bad free */
}

TEST(AtoiSat, SaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(atoi_sat("42x"), 42);
    EXPECT_EQ(atoi_sat("  -7"), -7);
    EXPECT_EQ(atoi_sat(""), 0);
    EXPECT_EQ(atoi_sat("x1"), 0);
    EXPECT_EQ(atoi_sat("99999999999999999999999"), 2147483647);
    // Written as a subtraction because 2147483648 by itself does not fit in an int.
    EXPECT_EQ(atoi_sat("-99999999999999999999999"), -2147483647 - 1);
}

}  // namespace

/*
 * The shared parameter helpers for a difficulty letter after the size and
 * for parameters that are only a size: what a letter sets, what is left
 * as it was, and that a size comes back from its text and its rows.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "difficulty_param.h"
#include "orvanix.h"
#include "size_params.h"

TEST(DifficultyParam, AKnownLetterSetsTheLevelAnythingElseKeepsIt)
{
    struct Case {
        const char *text;
        int diff;        /* after reading, from 9 */
        size_t consumed;
    } cases[] = {
        {"de", 0, 2}, {"dh", 3, 2}, {"dnx", 1, 2},
        {"dq", 9, 2},   /* unknown letter: level kept, letter passed */
        {"d", 9, 1},    /* no letter */
        {"x", 9, 0},    /* no 'd' */
        {"", 9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int diff = 9;
        const char *after = read_difficulty(c.text, "enth", &diff);
        EXPECT_EQ(diff, c.diff);
        EXPECT_EQ((size_t)(after - c.text), c.consumed);
    }
}

TEST(DifficultyParam, EncodingWritesTheLetterOnlyInTheFullFormOfAKnownLevel)
{
    struct Case {
        bool full;
        int diff;
        const char *want;
    } cases[] = {
        {true, 1, "7x5dn"}, {false, 1, "7x5"}, {true, 4, "7x5"}, {true, -1, "7x5"},
    };
    for (const Case &c : cases) {
        char *s = encode_wxh_difficulty(7, 5, c.full, "enth", c.diff);
        EXPECT_STREQ(s, c.want) << c.diff;
        sfree(s);
    }
}

namespace {
struct two_ints {
    int w, h;
};
}  // namespace

TEST(SizeParams, TheSizeComesBackFromItsTextAndFromItsRows)
{
    two_ints p{1, 1};
    game_params *gp = reinterpret_cast<game_params *>(&p);
    decode_size_params(gp, "12x9");
    EXPECT_EQ(p.w, 12);
    EXPECT_EQ(p.h, 9);
    decode_size_params(gp, "6");
    EXPECT_EQ(p.h, 6);
    char *text = encode_size_params(gp, true);
    EXPECT_STREQ(text, "6x6");
    sfree(text);

    p = {13, 4};
    config_item *rows = configure_size_params(gp);
    EXPECT_STREQ(rows[0].name, "Width");
    EXPECT_STREQ(rows[1].sval, "4");
    EXPECT_EQ(rows[2].type, C_END);
    game_params *back = custom_size_params(rows);
    two_ints b;
    std::memcpy(&b, back, sizeof(b));
    EXPECT_EQ(b.w, 13);
    EXPECT_EQ(b.h, 4);
    sfree(back);
    free_cfg(rows);
}

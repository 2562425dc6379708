/*
 * The shared parsing helpers every game reads its parameters with: where
 * a number ends, how a too-large one reads, and what a bad size gives.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "orvanix.h"

// Checks the shared number and size parsing, the grid-size limits and the width and height rows of
// a configuration form. The parsing cases pin where reading stops as well as the value, because
// what follows a size, such as "d2" in "5x3d2", is left for the caller.
TEST(ReadDecimal, StopsAfterTheDigitsAndReadsAnOverflowAsOneAboveTheLimit)
{
    struct Case {
        const char *text;
        int max;
        bool read;
        int value;
        // Digits past the limit are still consumed: twenty nines with max 100 read as 101 and
        // advance 20.
        size_t consumed;
    } cases[] = {
        {"12x", 100, true, 12, 2},
        {"0", 100, true, 0, 1},
        {"100", 100, true, 100, 3},
        {"101", 100, true, 101, 3},
        {"99999999999999999999", 100, true, 101, 20},
        {"2147483647", INT_MAX - 1, true, INT_MAX, 10},
        {"x12", 100, false, -7, 0},
        {"-3", 100, false, -7, 0},
        {"", 100, false, -7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const char *p = c.text;
        // No case parses to -7, so finding it afterwards shows that a failed read left v alone.
        int v = -7;
        EXPECT_EQ(read_decimal(&p, c.max, &v), c.read);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ((size_t)(p - c.text), c.consumed);
    }
}

TEST(ReadWxh, ReadsASquareOrAPairAndLeavesTheRest)
{
    struct Case {
        const char *text;
        int w, h;
        const char *rest;
    } cases[] = {
        {"7", 7, 7, ""},
        {"5x3d2", 5, 3, "d2"},
        {"x4", 0, 4, ""},
        {"-3x4", -3, 4, ""},
        {"99999999999x1", INT_MAX, 1, ""},
        {"", 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 1 shows that the zeros expected for "" and "x4" were really written.
        int w = 1, h = 1;
        const char *rest = read_wxh(c.text, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_STREQ(rest, c.rest);
    }
}

TEST(CheckGridSize, RefusesSmallAndOverflowingSizesWithTheirMessages)
{
    const char *small = "too small";
    EXPECT_EQ(check_grid_size(3, 3, 3, 100, small), nullptr);
    EXPECT_EQ(check_grid_size(10, 10, 3, 100, small), nullptr);
    EXPECT_EQ(check_grid_size(2, 9, 3, 100, small), small);
    // The product, 25, is within the limit, so the sides must be compared one by one.
    EXPECT_EQ(check_grid_size(-5, -5, 3, 100, small), small);
    EXPECT_STREQ(check_grid_size(11, 10, 3, 100, small),
                 "Width and height must not be unreasonably large");
    // This area does not fit in an int, so a wrapped product must not pass.
    EXPECT_STREQ(check_grid_size(INT_MAX, INT_MAX, 1, 100, small),
                 "Width and height must not be unreasonably large");
}

TEST(ConfigSizeRows, ReadBackWhatTheyShow)
{
    config_item rows[3];
    cfg_size_rows(rows, 12, 7);
    rows[2] = cfg_end();
    EXPECT_STREQ(rows[0].name, "Width");
    EXPECT_STREQ(rows[1].name, "Height");
    int w = 0, h = 0;
    read_cfg_size(rows, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 7);
    // The array is on the stack; only its strings need freeing.
    sfree(rows[0].sval);
    sfree(rows[1].sval);
}

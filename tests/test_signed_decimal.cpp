/*
 * The signed reader the move texts with steps and turns use: a sign, where
 * the number ends, and how a too-large one reads on either side of zero.
 */
#include <gtest/gtest.h>

#include "signed_decimal.h"

TEST(ReadSignedDecimal, TakesOneMinusAndReadsAnOverflowAsOnePastTheLimit)
{
    struct Case {
        const char *text;
        bool read;
        int value;
        size_t consumed;
    } cases[] = {
        {"12,", true, 12, 2},
        {"-1", true, -1, 2},
        {"-0", true, 0, 2},
        {"1000", true, 1000, 4},
        {"1001", true, 1001, 4},
        {"-99999999999999", true, -1001, 15},
        {"--1", false, -7, 0},
        {"+1", false, -7, 0},
        {"-", false, -7, 0},
        {"-x", false, -7, 0},
        {"", false, -7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const char *p = c.text;
        int v = -7;
        EXPECT_EQ(read_signed_decimal(&p, 1000, &v), c.read);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ((size_t)(p - c.text), c.consumed);
    }
}

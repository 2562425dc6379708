/*
 * The numbered fields of parameter strings: a field is read only after its
 * own letter, a number too large saturates, and the text after the digits
 * is left for the next field.
 */
#include <climits>

#include <gtest/gtest.h>

#include "param_field.h"

TEST(ReadParamField, ReadsTheNumberAfterItsLetterOnly)
{
    struct Case {
        const char *text;
        bool read;
        int value;
        int consumed;
    } cases[] = {
        {"m25e10", true, 25, 3},
        {"m", true, 0, 1},
        {"mx", true, 0, 1},
        {"m99999999999", true, INT_MAX, 12},
        {"m-3e1", true, -3, 1},
        {"e10", false, -7, 0},
        {"", false, -7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const char *p = c.text;
        int v = -7;
        EXPECT_EQ(read_param_field(&p, 'm', &v), c.read);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(p - c.text, c.consumed);
    }
}

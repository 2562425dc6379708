/*
 * The click highlight of digit grids: which clicks select, switch mode or
 * hide, starting from a digit highlight shown on cell (1, 1).
 */
#include <gtest/gtest.h>

#include "cell_select.h"

namespace {

struct Case {
    int x, y;
    bool pencil_click, given, filled;
    bool shown, pencil; /* afterwards */
    int sx, sy;         /* the highlighted cell afterwards */
};

TEST(CellSelect, ClicksFromADigitHighlight)
{
    const Case cases[] = {
        {2, 0, false, false, false, true, false, 2, 0}, /* another cell: moves */
        {1, 1, false, false, false, false, false, 1, 1}, /* same cell, same mode: hides */
        {1, 1, true, false, false, true, true, 1, 1},    /* same cell, pencil: switches */
        {2, 0, false, true, true, false, false, 1, 1},   /* a given cell takes no digit */
        {2, 0, true, false, true, false, false, 1, 1},   /* a filled cell takes no mark */
        {2, 0, true, true, false, true, true, 2, 0},     /* given but empty: marks allowed */
    };
    for (const Case &c : cases) {
        int x = 1, y = 1;
        bool shown = true, pencil = false;
        click_select_cell({&x, &y, &shown, &pencil}, c.x, c.y, c.pencil_click, c.given,
                          c.filled);
        EXPECT_EQ(shown, c.shown) << c.x << "," << c.y << " pencil " << c.pencil_click;
        if (shown) {
            EXPECT_EQ(pencil, c.pencil);
            EXPECT_EQ(x, c.sx);
            EXPECT_EQ(y, c.sy);
        }
    }
}

TEST(CellSelect, HiddenHighlightComesBackOnTheSameCell)
{
    int x = 1, y = 1;
    bool shown = false, pencil = false;
    click_select_cell({&x, &y, &shown, &pencil}, 1, 1, false, false, false);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(pencil);
}

} // namespace

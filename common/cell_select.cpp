/*
 * cell_select.cpp: the highlight a mouse click leaves on a digit grid
 * (see cell_select.h).
 */
#include "cell_select.h"

void click_select_cell(const cell_selection &sel, int x, int y, bool pencil_click, bool given,
                       bool filled)
{
    bool refused = pencil_click ? filled : given;
    bool same = x == *sel.x && y == *sel.y && *sel.shown && *sel.pencil == pencil_click;
    if (refused || same) {
        *sel.shown = false;
        return;
    }
    *sel.x = x;
    *sel.y = y;
    *sel.shown = true;
    *sel.pencil = pencil_click;
}

/*
 * cell_select.h: the highlight a mouse click leaves on a digit grid.
 *
 * A grid where the player types digits into one highlighted cell: the left
 * button highlights a cell for a digit, the right button for pencil marks.
 * A given cell takes no digit and a filled cell takes no pencil mark, so
 * such a click only hides the highlight; a click on the highlight already
 * shown, in the same mode, hides it too.
 */
#ifndef ORVANIX_CELL_SELECT_H
#define ORVANIX_CELL_SELECT_H

struct cell_selection {
    int *x, *y;   /* the highlighted cell */
    bool *shown;  /* whether the highlight is shown */
    bool *pencil; /* whether it is for pencil marks */
};

/* Applies a click at (x, y); pencil_click for the right button. given: the
 * cell's digit is part of the puzzle; filled: the cell holds a digit. */
void click_select_cell(const cell_selection &sel, int x, int y, bool pencil_click, bool given,
                       bool filled);

#endif

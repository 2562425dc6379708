/*
 * sapper_solver.h: Sapper's mine layout generator and its deductive solver.
 *
 * The solver clears a grid the way a careful player does: it keeps sets of
 * unknown squares (each within a 3 x 3 window) with the number of mines
 * among them, made from the open squares' numbers, and subtracts and
 * compares overlapping sets to find squares that must be clear (it opens
 * them through the caller) or must be mines; it can also count the mines
 * left over the whole unknown area. When it is stuck it may ask the caller
 * to move mines (a perturbation) so that a deduction becomes possible. The
 * generator lays mines at random away from the first opening and, for a
 * layout that must need no guess, solves it and lets the solver rearrange
 * mines until it clears the whole grid. Tests use this interface to check
 * layouts against the solver directly.
 */
#ifndef ORVANIX_SAPPER_SOLVER_H
#define ORVANIX_SAPPER_SOLVER_H

#include "orvanix.h"

namespace sapper_mines {

struct perturb_change {
    int x, y;
    int delta; /* +1: a mine was put there, -1: a mine was taken away */
};

struct perturb_changes {
    int n;
    perturb_change *changes;
};

/* The solver's grid: -2 unknown, -1 known mine, 0..8 known clear square. */
typedef int (*open_fn)(void *ctx, int x, int y);
typedef perturb_changes *(*perturb_fn)(void *ctx, signed char *grid,
                                       int setx, int sety, int mask);

/* Runs the solver on grid in place; gives the number of perturbations it
 * needed, or -1 when squares remain unknown. n < 0: total unknown. */
int minesolve(int w, int h, int n, signed char *grid, open_fn open,
              perturb_fn perturb, void *ctx, random_state *rs);

/* A new w*h layout (1 = mine) with exactly n mines, none within one square
 * of (sx, sy); with unique it can be cleared from there by deduction. */
char *minegen(int w, int h, int n, int sx, int sy, bool unique,
              random_state *rs);

/* "x,y,m<hex>" (scrambled) or "x,y,u<hex>" (plain) of a layout. */
char *describe_layout(const char *grid, int area, int x, int y, bool obfuscate);

}  // namespace sapper_mines

#endif

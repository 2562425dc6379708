/*
 * numarea_solver.h: Numarea's deduction solver and its generator.
 *
 * A board is w * h ints in row-major order, each a digit 1 to 9 or 0 for
 * an empty cell. numarea_solve decides what it can from the clues and
 * writes the board it reached (0 where undecided) to out when out is not
 * null; true when every cell was decided. numarea_generate gives a newly
 * allocated description (one digit character per cell, '0' empty) whose
 * clues the solver finishes alone. Both are pure functions of their
 * inputs and the random state.
 */
#ifndef ORVANIX_NUMAREA_SOLVER_H
#define ORVANIX_NUMAREA_SOLVER_H

struct random_state;

/* Beyond this the grid cannot be shown, and sizes would overflow. */
#define MAX_CELLS 10000

bool numarea_solve(int w, int h, const int *clues, int *out);
char *numarea_generate(int w, int h, random_state *rs);

#endif

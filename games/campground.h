/*
 * campground.h: the Campground solver, exposed so that tests can check a
 * puzzle's difficulty against it directly.
 */
#ifndef ORVANIX_CAMPGROUND_H
#define ORVANIX_CAMPGROUND_H

enum { CAMP_BLANK = 0, CAMP_TREE = 1, CAMP_TENT = 2, CAMP_GRASS = 3 };

/* Solves a w x h grid of cell values against the numbers (w column
 * numbers, then h row numbers) at difficulty -1 (links only), 0 (Easy) or
 * 1 (Tricky), writing the deduced grid to soln. Gives 0 when the puzzle
 * contradicts itself, 1 when solved, 2 when the deductions run out. */
int campground_solve(int w, int h, const unsigned char *grid, const int *numbers,
                     unsigned char *soln, int diff);

#endif

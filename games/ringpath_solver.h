/*
 * ringpath_solver.h: the deduction solver and the puzzle generator behind
 * Ringpath.
 *
 * The solver decides edges of a tiling from the face clues alone, with the
 * rules of a difficulty level and nothing else (no guessing); it reports
 * whether those rules reach the one loop. The generator draws a random
 * loop, writes every face's clue and removes clues while the solver at the
 * difficulty asked for still finishes, and refuses a puzzle the level below
 * already solves. Both are pure functions of their arguments (and of the
 * random state), so a seed gives the same puzzle everywhere.
 */
#ifndef ORVANIX_RINGPATH_SOLVER_H
#define ORVANIX_RINGPATH_SOLVER_H

struct grid;
struct random_state;

/* Difficulty levels; each adds rules to the ones below. */
enum { DIFF_EASY, DIFF_NORMAL, DIFF_TRICKY, DIFF_HARD, DIFF_MAX };

/* An edge's line: on the loop, undecided, certainly empty. */
enum { LINE_YES = 0, LINE_UNKNOWN = 1, LINE_NO = 2 };
#define OPP(line) (2 - (line))

/* What a solving run reached. */
enum { SOLVER_SOLVED, SOLVER_MISTAKE, SOLVER_AMBIGUOUS, SOLVER_INCOMPLETE };

/* One solving run at difficulty diff (DIFF_MAX for every rule) on grid g,
 * from clues (one per face, -1 for none) and the lines decided so far (one
 * per edge). Writes the lines it ends with into lines_out (one per edge;
 * undecided lines of a solved or ambiguous run become LINE_NO) and gives
 * its status. */
int ringpath_solve(const grid *g, const signed char *clues, const char *lines, int diff,
                   char *lines_out);

/* A new puzzle's clues on grid g (one per face, -1 for none) that the
 * solver at difficulty diff finishes from no lines, and the solver at
 * diff - 1 does not. */
void ringpath_generate(const grid *g, int diff, random_state *rs, signed char *clues);

#endif

/*
 * lessmore_solver.h: Lessmore's solver, generator and description format.
 *
 * solver_grid_state fills grid (the position's digits, 0 for empty) using
 * the position's signs with techniques up to maxdiff and gives the grade
 * it needed, or DIFF_IMPOSSIBLE / DIFF_AMBIGUOUS / DIFF_UNFINISHED.
 * generate makes a description whose grade is the one asked for (or, after
 * many attempts that came out too easy, one below it) and its solve move.
 * Both are pure functions of their inputs and the random state.
 */
#ifndef ORVANIX_LESSMORE_SOLVER_H
#define ORVANIX_LESSMORE_SOLVER_H

#include "latin.h"

struct random_state;

enum {
    DIFF_TRIVIAL,
    DIFF_EASY,
    DIFF_TRICKY,
    DIFF_EXTREME,
    DIFF_RECURSIVE,
    DIFF_MAX = DIFF_RECURSIVE,
    DIFF_IMPOSSIBLE = 10,
    DIFF_AMBIGUOUS,
    DIFF_UNFINISHED
};

#define F_IMMUTABLE 1
#define F_ADJ_UP 2
#define F_ADJ_RIGHT 4
#define F_ADJ_DOWN 8
#define F_ADJ_LEFT 16
#define F_ERROR 32
#define F_ERROR_UP 64
#define F_ERROR_RIGHT 128
#define F_ERROR_DOWN 256
#define F_ERROR_LEFT 512
#define F_ADJ_MASK (F_ADJ_UP | F_ADJ_RIGHT | F_ADJ_DOWN | F_ADJ_LEFT)
#define F_ERROR_MASK (F_ERROR | F_ERROR_UP | F_ERROR_RIGHT | F_ERROR_DOWN | F_ERROR_LEFT)

/* The four sign directions, always taken in this order. */
struct gtthan_dir {
    int f, fo, fe, dx, dy;
    char c;
};
inline constexpr gtthan_dir gtthan[4] = {
    {F_ADJ_UP, F_ADJ_DOWN, F_ERROR_UP, 0, -1, '^'},
    {F_ADJ_RIGHT, F_ADJ_LEFT, F_ERROR_RIGHT, 1, 0, '>'},
    {F_ADJ_DOWN, F_ADJ_UP, F_ERROR_DOWN, 0, 1, 'v'},
    {F_ADJ_LEFT, F_ADJ_RIGHT, F_ERROR_LEFT, -1, 0, '<'},
};

struct game_state {
    int order;
    bool completed, cheated;
    digit *nums;          /* nums[y*o + x], 0 for empty */
    unsigned char *hints; /* hints[(x*o + y)*o + n-1]: pencil mark n */
    int *flags;           /* cell_flags */
};

namespace lessmore_solver {

/* The character showing digit n (' ' for 0): 1-9 below order 10, else
 * 0-9 then A-Z for 1 to order. */
char n2c(int n, int order);

game_state *blank_game(int order);
game_state *dup_game(const game_state *state);
void free_game(game_state *state);

/* 1 when the grid is full and correct, 0 when a cell is empty, -1 when
 * something is wrong; with mark set, the error bits are brought up to
 * date. */
int check_complete(const digit *nums, game_state *state, bool mark);

/* Whether a digit is repeated in a row or column (or above the order). */
bool has_repeats(const digit *grid, int o);
int solver_grid_state(digit *grid, int o, int maxdiff, game_state *state);

/* Reads a description into state (only checks it when state is null);
 * gives the error message or null. */
const char *read_desc(int o, const char *desc, game_state *state);
char *write_desc(const game_state *state);
/* The "S" move that fills in grid. */
char *solution_move(const digit *grid, int o);

char *generate(int o, int diff, random_state *rs, char **aux);

}  // namespace lessmore_solver

/* For the tests: the solver on a description, and views of a position. */
int lessmore_grade(const char *params_text, const char *desc, int maxdiff, unsigned char *grid);
const int *lessmore_cell_flags(const game_state *state);
const unsigned char *lessmore_pencil(const game_state *state);
/* Whether the last puzzle generated was accepted although too easy. */
bool lessmore_last_too_easy();

#endif

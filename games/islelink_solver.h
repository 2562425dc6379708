/*
 * islelink_solver.h: Islelink's board model, its deductive solver and its
 * generator.
 *
 * A board is a grid of flag words (the flags below) with its islands; each
 * island keeps the squares next to it in its four directions, and each
 * square how many lines may still run through it across and down
 * (possibles) and at most (maximum). The solver deduces in three stages,
 * a harder one tried only when the easier ones are stuck: stage 1 what one
 * island's clue and room force (level 0), stage 2 what the neighbours'
 * room and a loop ban force (level 1), stage 3 which line counts a trial
 * shows to strand an island or close off a group (level 2). The generator
 * grows a connected set of islands from one seed island and keeps a board
 * only when the solver finishes it at the requested level and, for a
 * while, not at the level below.
 */
#ifndef ORVANIX_ISLELINK_SOLVER_H
#define ORVANIX_ISLELINK_SOLVER_H

#include "orvanix.h"

/* Square flags of a board (the game's drawing keeps its own flags above
 * these in the same words). */
#define ISLAND 0x1
#define LINE_V 0x2
#define LINE_H 0x4
#define MARK_V 0x8
#define MARK_H 0x10
#define NOLINE_V 0x20
#define NOLINE_H 0x40
#define DRAG_PATH 0x80
#define REDRAWN 0x100
#define FLASHING 0x200
#define WARNING 0x400
#define CURSOR_ON 0x800
#define SWEPT 0x1000

#define LINE_FLAGS (LINE_V | LINE_H)
#define MARK_FLAGS (MARK_V | MARK_H)

struct game_params {
    int w, h, maxb;
    int island_percent;
    int expansion;
    int allow_loops;
    int difficulty;
};

namespace islelink_solver {

struct surrounds_point {
    int x, y, dx, dy, off;
};

struct surrounds {
    surrounds_point points[4];
    int npoints, nneighbours;
};

struct island {
    game_state *state;
    int x, y, clue;
    surrounds adj;
};

struct solver_state {
    int *dsf, *saved_dsf;
    int refcount;
};

}  // namespace islelink_solver

struct game_state {
    int w, h, maxb, allow_loops;
    bool completed, cheated;
    game_params params;
    int *grid;
    int *scratch;
    signed char *gridi; /* the five byte arrays in one block */
    signed char *vert_possible, *horiz_possible, *line_count, *vert_max, *horiz_max;
    islelink_solver::island *islands;
    int n_islands, n_islands_alloc;
    int *island_at; /* index into islands, or -1 */
    islelink_solver::solver_state *solver;
};

#define INGRID(s, x, y) ((x) >= 0 && (x) < (s)->w && (y) >= 0 && (y) < (s)->h)
#define IDX(s, x, y) ((y) * (s)->w + (x))
#define GRID(s, x, y) ((s)->grid[IDX(s, x, y)])
#define POSSIBLES(s, vert, x, y) \
    ((vert) ? (s)->vert_possible[IDX(s, x, y)] : (s)->horiz_possible[IDX(s, x, y)])
#define MAXIMUM(s, vert, x, y) \
    ((vert) ? (s)->vert_max[IDX(s, x, y)] : (s)->horiz_max[IDX(s, x, y)])
#define INDEX(s, x, y) ((s)->island_at[IDX(s, x, y)])
#define ISLAND_AT(s, x, y) (INDEX(s, x, y) >= 0 ? &(s)->islands[INDEX(s, x, y)] : nullptr)

namespace islelink_solver {

/* The board of a valid description, with every line still possible. */
game_state *new_board(const game_params *params, const char *desc);
game_state *dup_game(const game_state *state);
void free_game(game_state *state);

/* Sets the span between two islands in one row or column to n lines (0
 * takes them away, -1 toggles the span's no-line mark); with is_max, n is
 * only the most the span may hold. */
void island_join(island *i1, island *i2, int n, bool is_max);
/* Marks or unmarks an island as done. */
void island_togglemark(island *is);
/* Recomputes every square's possible and maximum line counts. */
void update_possibles(game_state *state);
/* Groups the islands joined by lines (the solver's sets). */
void group_islands(game_state *state);
/* Whether every clue is met and the islands are one group (without loops
 * where the board forbids them); flags the groups that cannot be finished
 * with WARNING. */
bool check_solved(game_state *state);
/* Whether an island can no longer meet its clue (strict: a marked island
 * short of it counts as well). */
bool island_impossible(const island *is, bool strict);
/* Drops every line and mark, leaving the bare islands (possibles stale). */
void map_clear(game_state *state);

/* Solves in place with deductions up to difficulty (0 to 2); nonzero when
 * the board is finished. The board must be grouped and its possibles up to
 * date (map_clear, group_islands, update_possibles). */
int solve_sub(game_state *state, int difficulty);

/* The move ("S" then "L" and "N" commands) that turns src into dest. */
char *game_state_diff(const game_state *src, const game_state *dest);

/* new_game_desc of the game record: a description and, in *aux, the
 * solving move. */
char *new_game_desc(const game_params *params, random_state *rs, char **aux, bool interactive);

}  // namespace islelink_solver

/* Whether the solver finishes the puzzle (a valid description for the
 * parameters) with deductions up to the difficulty level 0, 1 or 2. */
bool islelink_solves_at(const game_params *params, const char *desc, int difficulty);

#endif

/*
 * dotregion_solver.h: the space grid Dotregion's rules, solver and
 * generator share, and the solver's and generator's interface.
 *
 * A w x h puzzle lives on a grid of (2w + 1) x (2h + 1) spaces: tiles at
 * odd coordinates, edges between two tiles, vertices at the corners; the
 * outer frame is edges and vertices too. A dot sits on any interior space.
 * A tile may be tied to a dot (its "assoc"); the solver ties every tile of
 * a region to its dot, and always the tile opposite across the dot with it.
 * The grid functions are in dotregion.cpp, the solver and the generator in
 * dotregion_solver.cpp.
 */
#ifndef ORVANIX_DOTREGION_SOLVER_H
#define ORVANIX_DOTREGION_SOLVER_H

struct random_state;

enum { s_tile, s_edge, s_vertex };

#define SPACE_DOT 1
#define SPACE_EDGE_SET 2
#define SPACE_ASSOC 4
#define SPACE_DOT_BLACK 8
#define SPACE_SCRATCH 16
#define SPACE_REACHABLE 32
#define SPACE_MULTIPLE 128
#define SPACE_DOT_HELD 256

enum {
    DIFF_NORMAL,
    DIFF_UNREASONABLE,
    DIFF_IMPOSSIBLE,
    DIFF_AMBIGUOUS,
    DIFF_UNFINISHED,
    DIFF_MAX
};

struct space {
    int x, y, type;
    unsigned flags;
    int dotx, doty;
    int assoc_count;
};

struct game_state {
    int w, h, sx, sy;
    space *grid;
    bool completed, solve_used;
    int *dots; /* space indices of the dots, in index order */
    int ndots;
};

namespace dotregion_grid {

bool in_grid(const game_state *s, int x, int y);
bool interior(const game_state *s, int x, int y);
space *sp(const game_state *s, int x, int y);
/* Null outside the grid. */
space *sp_or_null(const game_state *s, int x, int y);
/* The space opposite sp0 across the dot, null outside the grid. */
space *space_opposite_dot(const game_state *s, const space *sp0, const space *dot);
bool tied_to(const space *t, const space *dot);
/* Untied, or tied to the dot. */
bool free_for(const space *t, const space *dot);
void remove_assoc(const game_state *s, space *t);
void add_assoc(const game_state *s, space *t, space *dot);
void add_dot(space *s);
void remove_dot(space *s);
/* Lists the dots again after dots were added or removed. */
void rebuild_dots(game_state *s);
/* A w x h board with its frame and no dot. */
game_state *blank_game(int w, int h);
game_state *dup_game(const game_state *state);
void free_game(game_state *state);

/*
 * Whether every region is correct. colours, when given, receives per tile
 * 1 (correct region, white dot), 2 (correct, black dot) or 0.
 */
bool check_complete(const game_state *state, int *colours);

/* Ties the tiles touching the dot to it (each with its opposite): 1 when
 * it tied any, 0 when there was nothing to do, -1 when a tile cannot be
 * tied (the dots stand too close). */
int solver_obvious_dot(game_state *state, space *dot);

/* Solves the position in place with the rules up to maxdiff (DIFF_NORMAL
 * or DIFF_UNREASONABLE, the latter with guessing), tying every tile it
 * places; gives the difficulty the position needed, or DIFF_IMPOSSIBLE,
 * DIFF_AMBIGUOUS or DIFF_UNFINISHED. */
int solver_state(game_state *state, int maxdiff);

/* A new w x h board, finished: its dots, every tile tied and every region
 * edge set, whose dots alone the solver solves at difficulty want (or,
 * after 49 tries that come out easier, at an easier level). */
game_state *generate_board(int w, int h, int want, random_state *rs);

}  // namespace dotregion_grid

#endif

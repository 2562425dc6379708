/*
 * skidgem_solver.h: Skidgem's generator and its route solver.
 *
 * A grid is one character per cell in row-major order: 'w' wall, 's' stop,
 * 'm' mine, 'g' gem, 'b' blank, and in a generated description 'S' the
 * starting stop. Directions are 0 to 7 clockwise from up (north).
 *
 * skidgem_generate gives a description (newly allocated) in which every
 * gem lies on a cell the player can skid through and still get back to
 * the start. skidgem_route gives a solve move "S" followed by one
 * direction digit per skid that collects every gem from the given place
 * without touching a mine, or null with *error set when some gem cannot
 * be collected and returned from. Both are pure functions of their inputs
 * (and, for the generator, of the random state).
 */
#ifndef ORVANIX_SKIDGEM_SOLVER_H
#define ORVANIX_SKIDGEM_SOLVER_H

struct random_state;

/* The column and row step of direction d (taken modulo 8); y grows down. */
inline int skid_dx(int d)
{
    d &= 7;
    return (d % 4 == 0) ? 0 : (d < 5 ? +1 : -1);
}
inline int skid_dy(int d)
{
    return skid_dx(d + 6);
}

/* A position for the solver: the grid (stops as 's', no 'S') and the
 * player's column and row. */
struct skid_board {
    int w, h;
    const char *grid;
    int px, py;
};

char *skidgem_generate(int w, int h, random_state *rs);
char *skidgem_route(const skid_board &board, const char **error);

#endif

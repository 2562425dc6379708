/*
 * wirespin_solver.h: the tile model, solver and generator behind Wirespin.
 *
 * A grid of w x h tiles in row-major order; each tile is a byte whose low
 * four bits are the directions its wires point in (R, U, L, D; up is
 * towards row 0) and whose LOCKED bit marks a tile fixed in place. A
 * barriers array holds per tile the directions in which a barrier closes
 * its side. On a wrapping grid the opposite edges are neighbours.
 *
 * The solver deduces the orientation of every tile it can from the
 * rule that the wires form one tree (no loops, no loose ends, all tiles
 * joined). The generator grows a random spanning tree from the centre,
 * changes it until the solver determines it alone (when a unique solution
 * is asked for), turns every tile at random and places barriers. Both draw
 * only on their arguments, so a seed gives one grid on every machine.
 */
#ifndef ORVANIX_WIRESPIN_SOLVER_H
#define ORVANIX_WIRESPIN_SOLVER_H

#include <vector>

#include "wire_grid.h"

struct random_state;

/* Tile flags above the wire bits of wire_grid.h. */
#define LOCKED 0x10
#define ACTIVE 0x20

namespace wirespin_grid {

const int dirs[4] = {R, U, L, D};

inline int count_dirs(int t)
{
    return ((t >> 0) & 1) + ((t >> 1) & 1) + ((t >> 2) & 1) + ((t >> 3) & 1);
}

struct xyd {
    int x, y, direction;
};

} // namespace wirespin_grid

/*
 * Deduces tile orientations. Determined tiles come back in their
 * orientation with the LOCKED bit, the others keep their wires with the
 * bit cleared. barriers may be null (none). Gives 1 when everything was
 * determined, 0 when not, and -1 when no orientation of some tile fits
 * (the tiles are then left as they were, unlocked).
 */
int wirespin_solve(int w, int h, unsigned char *tiles, const unsigned char *barriers,
                   bool wrapping);

/* A new puzzle: the turned tiles to play into tiles, the same tiles in
 * their solved orientation into solution, and the barriers (each one
 * recorded on both tiles it separates) into barriers. barrier_chance is
 * the share, 0 to 1, of the sides without a wire that get a barrier. The
 * caller checks the parameters (a wrapping grid with a side of 2 cannot
 * be unique). */
void wirespin_generate(int w, int h, bool wrapping, bool unique, float barrier_chance,
                       random_state *rs, std::vector<unsigned char> &tiles,
                       std::vector<unsigned char> &solution,
                       std::vector<unsigned char> &barriers);

#endif

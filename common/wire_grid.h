/*
 * wire_grid.h: the grid of wire tiles and barriers that Wireshift and
 * Wirespin share: direction bits, the wrapping step, adding a barrier, and
 * the description that lists the tiles with their barriers.
 *
 * A tile is a set of direction bits, the directions its wires leave in. A
 * barrier byte holds the directions that are walled off; a barrier between
 * two neighbours is set in both of them (d in one, F(d) in the other).
 *
 * Tiles are bytes in row-major order whose low four bits are their wires;
 * games keep their own flags in the high bits.
 *
 * Description: one hexadecimal digit a tile, row by row, each followed by
 * 'v' when a barrier stands on its right and 'h' when one stands below it.
 * The outer edges of a grid that does not wrap are walls without being
 * written.
 *
 * Include after the standard headers: the direction macros have short
 * names.
 */
#ifndef ORVANIX_WIRE_GRID_H
#define ORVANIX_WIRE_GRID_H

/* Direction bits; up is towards row 0. */
#define R 0x01
#define U 0x02
#define L 0x04
#define D 0x08

/* The direction turned anticlockwise (A), clockwise (C) and round (F). */
#define A(x) ((((x) & 0x07) << 1) | (((x) & 0x08) >> 3))
#define C(x) ((((x) & 0x0E) >> 1) | (((x) & 0x01) << 3))
#define F(x) ((((x) & 0x0C) >> 2) | (((x) & 0x03) << 2))

/* The column and row step of a direction. */
#define X(d) (((d) == R) - ((d) == L))
#define Y(d) (((d) == D) - ((d) == U))

/* The neighbour of (x, y) in direction d, wrapping round the edges.
 * Inline: the solvers take this step in their innermost loops. */
inline void wire_step(int x, int y, int d, int w, int h, int *ox, int *oy)
{
    *ox = (x + X(d) + w) % w;
    *oy = (y + Y(d) + h) % h;
}

/* Walls off direction d of (x, y) and the opposite side of its
 * neighbour there. */
void wire_add_barrier(unsigned char *barriers, int w, int h, int x, int y, int d);

/* The description of the w*h tiles (low four bits written) and their
 * barriers; without wrapping, the barriers on the outer edges are left
 * out. */
char *wire_write_desc(const unsigned char *tiles, const unsigned char *barriers, int w, int h,
                      bool wrapping);

/* Null when desc describes n tiles, else the message. */
const char *wire_validate_desc(int n, const char *desc);

/* Reads a valid description into tiles and barriers (both w*h, zeroed by
 * the caller); without wrapping, walls off the outer edges as well. */
void wire_read_desc(const char *desc, int w, int h, bool wraps, unsigned char *tiles,
                    unsigned char *barriers);

#endif

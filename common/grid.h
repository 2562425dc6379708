/*
 * grid.h: planar tilings as graphs of faces, edges and dots.
 *
 * Games number their per-face and per-edge data by the positions in these
 * arrays, and those numbers appear in game descriptions and moves, so the
 * order in which a constructor emits faces, dots and edges is fixed and
 * every coordinate is an integer (the same grid on every machine).
 *
 * A grid never changes once built; holders share it by raising refcount
 * and let go of it with grid_free.
 */
#ifndef ORVANIX_GRID_H
#define ORVANIX_GRID_H

struct grid_face;
struct grid_edge;
struct grid_dot;

struct grid_face {
    int order;          /* number of sides */
    grid_dot **dots;    /* clockwise on a y-down screen */
    grid_edge **edges;  /* edges[k] joins dots[k] and dots[(k+1) % order] */
};

struct grid_edge {
    grid_dot *dot_a, *dot_b;   /* in the order of face_a's dot list */
    grid_face *face_a;         /* the face the edge was first met in */
    grid_face *face_b;         /* the other side; null on the outer boundary */
};

struct grid_dot {
    int order;           /* number of edges ending here */
    grid_edge **edges;   /* cyclic: edges[i] separates faces[i], faces[i+1] */
    grid_face **faces;   /* one null entry at a boundary dot (the outside) */
    int x, y;
};

struct grid {
    int num_faces;
    grid_face *faces;
    int num_edges;
    grid_edge *edges;
    int num_dots;
    grid_dot *dots;
    grid_face *centre_face;
    int min_x, min_y, max_x, max_y;   /* bounding box of the dots */
    int tile_size;                    /* length unit of the coordinates */
    int refcount;
};

/* Tiling numbers as games store them. */
enum {
    GRID_SQUARE, GRID_TRIANGULAR, GRID_HONEYCOMB, GRID_SNUBSQUARE,
    GRID_CAIRO, GRID_GREATHEXAGONAL, GRID_OCTAGONAL, GRID_KITE,
    GRID_TYPE_COUNT
};

grid *grid_new_square(int w, int h);
grid *grid_new_triangular(int w, int h);
grid *grid_new_honeycomb(int w, int h);
grid *grid_new_snubsquare(int w, int h);
grid *grid_new_cairo(int w, int h);
grid *grid_new_greathexagonal(int w, int h);
grid *grid_new_octagonal(int w, int h);
grid *grid_new_kites(int w, int h);

/* Drops one reference; the last one frees the grid. */
void grid_free(grid *g);

/* The edge nearest to (x, y) in grid units, or null when the point is not
 * close enough to any edge around the nearest dot. */
grid_edge *grid_nearest_edge(grid *g, int x, int y);

#endif

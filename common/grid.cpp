/*
 * grid.cpp: the eight tilings and the edge/face/dot wiring shared by all.
 *
 * Each constructor visits its cells row by row and appends faces; a dot
 * is known by its exact coordinates, so neighbouring faces that name the
 * same point share one dot. grid_make_consistent then derives the edges
 * and the cyclic order around every dot.
 */
#include <cassert>
#include <cmath>
#include <cstdint>

#include "grid.h"
#include "orvanix.h"
#include "tree234.h"

namespace {

/* ---------------------------------------------------------------------- */
/* Construction helpers.                                                  */

struct grid_builder {
    grid *g;
    // Capacities of the arrays that builder_init allocates. Those arrays are not resized later, so
    // pointers to faces and dots stay valid while the grid is being built.
    int max_faces, max_dots;
    tree234 *points;     /* dots seen so far, by coordinates */
    grid_face *current;  /* face whose dots are being filled in */
    int next_dot;        /* position in current's dot list */
};

// Orders dots by y, then by x. Only the coordinates are read, so a lookup key needs nothing else
// set.
int grid_point_cmp(void *av, void *bv)
{
    const grid_dot *a = static_cast<const grid_dot *>(av);
    const grid_dot *b = static_cast<const grid_dot *>(bv);
    if (a->y != b->y)
        return a->y < b->y ? -1 : 1;
    if (a->x != b->x)
        return a->x < b->x ? -1 : 1;
    return 0;
}

// Allocates the face and dot arrays at their full bounds and leaves the edges for
// grid_make_consistent. With with_points false there is no coordinate index, so the faces must be
// built from dots that add_dot made, as grid_new_triangular does, and not through get_dot.
void builder_init(grid_builder *b, int max_faces, int max_dots, int tile_size,
                  bool with_points)
{
    assert(max_faces >= 0 && max_dots >= 0);
    grid *g = snew(grid);
    g->num_faces = 0;
    g->faces = snewn(max_faces > 0 ? max_faces : 1, grid_face);
    g->num_edges = 0;
    g->edges = nullptr;
    g->num_dots = 0;
    g->dots = snewn(max_dots > 0 ? max_dots : 1, grid_dot);
    g->centre_face = nullptr;
    g->min_x = g->min_y = g->max_x = g->max_y = 0;
    g->tile_size = tile_size;
    // This one reference belongs to whoever receives the finished grid, and grid_free gives it
    // back.
    g->refcount = 1;
    b->g = g;
    b->max_faces = max_faces;
    b->max_dots = max_dots;
    b->points = with_points ? newtree234(grid_point_cmp) : nullptr;
    b->current = nullptr;
    b->next_dot = 0;
}

// Appends a dot without looking for one already at (x, y); get_dot does that check. The order and
// the two lists around the dot stay empty until grid_make_consistent fills them.
grid_dot *add_dot(grid_builder *b, int x, int y)
{
    grid *g = b->g;
    assert(g->num_dots < b->max_dots && "g->num_dots <= max_dots");
    grid_dot *d = &g->dots[g->num_dots++];
    d->order = 0;
    d->edges = nullptr;
    d->faces = nullptr;
    d->x = x;
    d->y = y;
    return d;
}

/* The dot at (x, y), created on first use. */
grid_dot *get_dot(grid_builder *b, int x, int y)
{
    grid_dot key;
    key.x = x;
    key.y = y;
    grid_dot *d = static_cast<grid_dot *>(find234(b->points, &key, nullptr));
    if (d)
        return d;
    d = add_dot(b, x, y);
    add234(b->points, d);
    return d;
}

// Opens a face with `order` empty corner slots. Exactly `order` calls of face_dot must follow
// before the next face starts, because grid_make_consistent uses every slot.
void start_face(grid_builder *b, int order)
{
    grid *g = b->g;
    assert(g->num_faces < b->max_faces && "g->num_faces <= max_faces");
    grid_face *f = &g->faces[g->num_faces++];
    f->order = order;
    f->dots = snewn(order, grid_dot *);
    f->edges = snewn(order, grid_edge *);
    for (int k = 0; k < order; k++) {
        f->dots[k] = nullptr;
        f->edges[k] = nullptr;
    }
    b->current = f;
    b->next_dot = 0;
}

// The order of these calls is the order of the corners round the face. Every tiling lists them
// clockwise (y growing downward), so two neighbouring faces run along their shared edge in
// opposite directions. The walk round each dot in grid_make_consistent depends on that.
void face_dot(grid_builder *b, grid_dot *d)
{
    assert(b->current && b->next_dot < b->current->order);
    b->current->dots[b->next_dot++] = d;
}

/* A face given by its corner coordinates: x0, y0, x1, y1, ... */
void add_face(grid_builder *b, int order, const int *coords)
{
    start_face(b, order);
    for (int k = 0; k < order; k++)
        face_dot(b, get_dot(b, coords[2 * k], coords[2 * k + 1]));
}

// The hexagon is nearly regular in whole numbers: the flat sides are 30 long and the slanted ones
// sqrt(15*15 + 26*26), about 30.02. Neighbours meet exactly: the corners (15, 26) and (30, 0) of a
// hexagon at (0, 0) are also corners of one at (45, 26).
void add_hexagon(grid_builder *b, int cx, int cy)
{
    const int c[12] = {cx - 15, cy - 26, cx + 15, cy - 26, cx + 30, cy,
                       cx + 15, cy + 26, cx - 15, cy + 26, cx - 30, cy};
    add_face(b, 6, c);
}

/* ---------------------------------------------------------------------- */
/* Edges and the order around each dot.                                   */

struct edge_key {
    int lo, hi;   /* the two dot indices, smaller first */
    // Null in a lookup probe; set in the entries held by the tree. The comparison ignores it.
    grid_edge *edge;
};

int edge_key_cmp(void *av, void *bv)
{
    const edge_key *a = static_cast<const edge_key *>(av);
    const edge_key *b = static_cast<const edge_key *>(bv);
    if (a->lo != b->lo)
        return a->lo < b->lo ? -1 : 1;
    if (a->hi != b->hi)
        return a->hi < b->hi ? -1 : 1;
    return 0;
}

// The position of d among the corners of f. The dot must belong to the face; otherwise the
// assertion fires.
int dot_index_in_face(const grid_face *f, const grid_dot *d)
{
    int k;
    for (k = 0; k < f->order; k++)
        if (f->dots[k] == d)
            break;
    assert(k != f->order && "k != f->order");
    return k;
}

// The face across edge e from f. Null means the outside, since a boundary edge never receives a
// face_b.
grid_face *other_face(const grid_edge *e, const grid_face *f)
{
    if (e->face_a == f)
        return e->face_b;
    assert(e->face_b == f && "Grid broken: bad edge-face relationship");
    return e->face_a;
}

// Turns a bare list of faces into a linked grid: it creates the edges, counts them at each dot,
// sorts edges and faces round each dot, and takes the bounding box. The faces must form one
// connected patch without holes, share one winding direction and leave no dot unused, or the
// assertions below fail.
void grid_make_consistent(grid *g)
{
    /* A connected plane graph: V - E + (F + 1) = 2. */
    assert(g->num_faces > 0);
    // The added 1 in the formula is the outside face. Two squares side by side have 6 dots and 2
    // faces, which gives 6 + 2 - 1 = 7 edges.
    g->num_edges = g->num_dots + g->num_faces - 1;
    g->edges = snewn(g->num_edges, grid_edge);

    /* Edges in order of first meeting; an edge waits for its second face. */
    tree234 *waiting = newtree234(edge_key_cmp);
    // Storage for the tree's entries, one per edge. The tree keeps pointers to them, so the probe
    // on the stack has to be copied here before it is added.
    edge_key *keys = snewn(g->num_edges, edge_key);
    int next_new_edge = 0;
    for (int fi = 0; fi < g->num_faces; fi++) {
        grid_face *f = &g->faces[fi];
        for (int k = 0; k < f->order; k++) {
            // Edge k of a face joins its corner k to the next one, and the last edge returns to
            // corner 0. The walk round the dots relies on this numbering.
            grid_dot *d1 = f->dots[k], *d2 = f->dots[(k + 1) % f->order];
            int i1 = (int)(d1 - g->dots), i2 = (int)(d2 - g->dots);
            edge_key probe;
            // The two faces of an edge name its ends in opposite orders, so sorting the indices
            // gives both the same key.
            probe.lo = i1 < i2 ? i1 : i2;
            probe.hi = i1 < i2 ? i2 : i1;
            probe.edge = nullptr;
            edge_key *found = static_cast<edge_key *>(find234(waiting, &probe, nullptr));
            grid_edge *e;
            if (found) {
                e = found->edge;
                assert(e->face_b == nullptr);
                e->face_b = f;
                // An edge has at most two faces, so it stops waiting once the second is known. A
                // third face on the same pair of dots would not find it and would count as a new
                // edge.
                del234(waiting, found);
            } else {
                assert(next_new_edge < g->num_edges &&
                       "next_new_edge - g->edges < g->num_edges");
                e = &g->edges[next_new_edge];
                e->dot_a = d1;
                e->dot_b = d2;
                e->face_a = f;
                e->face_b = nullptr;
                keys[next_new_edge] = probe;
                keys[next_new_edge].edge = e;
                add234(waiting, &keys[next_new_edge]);
                next_new_edge++;
            }
            assert(f->edges[k] == nullptr && "f->edges[k] == ((void *)0)");
            f->edges[k] = e;
        }
    }
    // Fewer edges than the formula predicts means the faces do not form one simple connected
    // patch.
    assert(next_new_edge == g->num_edges);
    // What is still waiting is the boundary, and those edges keep a null face_b. The tree goes
    // before the keys it points into.
    freetree234(waiting);
    sfree(keys);

    for (int i = 0; i < g->num_dots; i++)
        g->dots[i].order = 0;
    for (int i = 0; i < g->num_edges; i++) {
        // Each edge counts once at both of its ends, so a dot's order is its number of edges. It
        // is also its number of face slots, the outside taking one slot as a null.
        g->edges[i].dot_a->order++;
        g->edges[i].dot_b->order++;
    }

    /* Each dot's starting face is the last face that contains it. */
    grid_face **start = snewn(g->num_dots, grid_face *);
    for (int i = 0; i < g->num_dots; i++)
        start[i] = nullptr;
    for (int fi = 0; fi < g->num_faces; fi++) {
        grid_face *f = &g->faces[fi];
        for (int k = 0; k < f->order; k++)
            start[f->dots[k] - g->dots] = f;
    }

    // The rule kept for every dot is that edges[i] lies between faces[i] and faces[i + 1],
    // wrapping round at the end. At the corner of a square grid the order is 2: faces[0] is the
    // single square, edges[0] arrives at the dot, faces[1] is null for the outside, and edges[1]
    // leaves the dot.
    for (int di = 0; di < g->num_dots; di++) {
        grid_dot *d = &g->dots[di];
        assert(d->order >= 2 && "d->order >= 2");
        d->edges = snewn(d->order, grid_edge *);
        d->faces = snewn(d->order, grid_face *);
        grid_face *f = start[di];
        assert(f != nullptr && "f != ((void *)0)");
        d->faces[0] = f;

        /* Walk round the dot, entering each face by the edge that arrives
         * at the dot; stop at the outside. */
        int i, reached_outside = -1;
        for (i = 0; i < d->order; i++) {
            int k = dot_index_in_face(f, d);
            // The edge before corner k is the one that arrives at the dot. In the next face the
            // same edge leaves the dot, so the arriving edge there is a new one and the walk keeps
            // turning clockwise.
            grid_edge *e = f->edges[(k + f->order - 1) % f->order];
            d->edges[i] = e;
            grid_face *next = other_face(e, f);
            if (i + 1 < d->order) {
                d->faces[i + 1] = next;
            } else {
                // An inner dot must come back to its starting face after exactly `order` steps.
                assert(next == d->faces[0] && "j != f->order");
            }
            if (!next) {
                reached_outside = i;
                break;
            }
            f = next;
        }

        /* Boundary dot: fill the rest walking the other way from the
         * starting face, by the edges that leave the dot. */
        if (reached_outside >= 0) {
            // A boundary dot has a second boundary edge, not yet visited, on the far side of the
            // outside gap, so at least one slot must remain.
            assert(reached_outside + 1 < d->order);
            f = start[di];
            // Slots are filled from the end downward. Here faces[j] and faces[j + 1] lie on either
            // side of edges[j], where the slot after the last is faces[0], so both walks keep the
            // same rule.
            for (int j = d->order - 1; j > reached_outside; j--) {
                assert(f && "d->faces[current_face2]");
                int k = dot_index_in_face(f, d);
                grid_edge *e = f->edges[k];
                d->edges[j] = e;
                grid_face *next = other_face(e, f);
                d->faces[j] = next;
                // The outside must turn up exactly at the last free slot. Meeting it earlier or
                // later would mean that the dot touches the outside in more than one place.
                assert((j == reached_outside + 1) == (next == nullptr));
                f = next;
            }
        }
    }
    sfree(start);

    // The box need not start at zero. A single hexagon centred on (0, 0) gives x from -30 to 30
    // and y from -26 to 26.
    g->min_x = g->max_x = g->dots[0].x;
    g->min_y = g->max_y = g->dots[0].y;
    for (int i = 1; i < g->num_dots; i++) {
        const grid_dot *d = &g->dots[i];
        if (d->x < g->min_x)
            g->min_x = d->x;
        if (d->x > g->max_x)
            g->max_x = d->x;
        if (d->y < g->min_y)
            g->min_y = d->y;
        if (d->y > g->max_y)
            g->max_y = d->y;
    }
}

// Drops the coordinate index, links the grid and returns it; the builder must not be used
// afterwards. centre_index counts faces in the order they were appended, and the chosen face is
// where grid_nearest_edge begins its search.
grid *builder_finish(grid_builder *b, int centre_index)
{
    grid *g = b->g;
    if (b->points)
        freetree234(b->points);
    assert(g->num_faces <= b->max_faces && "g->num_faces <= max_faces");
    assert(g->num_dots <= b->max_dots && "g->num_dots <= max_dots");
    grid_make_consistent(g);
    assert(centre_index >= 0 && centre_index < g->num_faces);
    g->centre_face = &g->faces[centre_index];
    return g;
}

// A squared distance, kept exact and free of square roots for comparisons. The 64-bit parameters
// widen the coordinates before they are multiplied.
int64_t sqdist(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

}  // namespace

/* ---------------------------------------------------------------------- */
/* The tilings.                                                           */

grid *grid_new_square(int w, int h)
{
    grid_builder b;
    // These bounds are exact: one face per cell and one dot per lattice point. A size of zero
    // leaves no faces and fails in grid_make_consistent.
    builder_init(&b, w * h, (w + 1) * (h + 1), 20, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int ox = 20 * x, oy = 20 * y;
            const int c[8] = {ox, oy, ox + 20, oy, ox + 20, oy + 20, ox, oy + 20};
            add_face(&b, 4, c);
        }
    // Cells are appended row by row, so in a 3 x 3 grid this is 3 * 1 + 1 = 4, the middle square.
    return builder_finish(&b, w * (h / 2) + w / 2);
}

// The dots form a regular lattice with every odd row moved 15 to the right, so each one is found
// by its index, row * (w + 1) + column, and no coordinate lookup is needed.
grid *grid_new_triangular(int w, int h)
{
    grid_builder b;
    builder_init(&b, 2 * w * h, (w + 1) * (h + 1), 18, false);
    for (int r = 0; r <= h; r++)
        for (int c = 0; c <= w; c++)
            add_dot(&b, 30 * c + (r % 2 ? 15 : 0), 26 * r);
    grid_dot *dots = b.g->dots;
    for (int r = 0; r < h; r++)
        for (int k = 0; k < w; k++) {
            grid_dot *t0 = &dots[r * (w + 1) + k], *t1 = &dots[r * (w + 1) + k + 1];
            grid_dot *b0 = &dots[(r + 1) * (w + 1) + k];
            grid_dot *b1 = &dots[(r + 1) * (w + 1) + k + 1];
            // Each cell is a slanted parallelogram cut along its short diagonal. In an even row
            // the lower dots lie further right, so the cut runs from t1 to b0, an offset of (-15,
            // 26); in an odd row they lie further left and it runs from t0 to b1. The other
            // diagonal would give long, thin triangles.
            if (r % 2 == 0) {
                start_face(&b, 3);
                face_dot(&b, t0);
                face_dot(&b, t1);
                face_dot(&b, b0);
                start_face(&b, 3);
                face_dot(&b, t1);
                face_dot(&b, b1);
                face_dot(&b, b0);
            } else {
                start_face(&b, 3);
                face_dot(&b, t0);
                face_dot(&b, b1);
                face_dot(&b, b0);
                start_face(&b, 3);
                face_dot(&b, t0);
                face_dot(&b, t1);
                face_dot(&b, b1);
            }
        }
    // Two faces per cell, so half a row of cells is w faces. For 4 x 4 this is 16 + 4 = 20, the
    // first triangle of the third cell in the third row.
    return builder_finish(&b, 2 * w * (h / 2) + w);
}

grid *grid_new_honeycomb(int w, int h)
{
    grid_builder b;
    // The dot count is an upper bound; for 1 x 1 it allows 8 where 6 are used.
    builder_init(&b, w * h, 2 * w + 2 * (w + 1) * h + 2, 45, true);
    // Columns are 45 apart, and odd ones sit 26 lower, half the row height of 52, so that the
    // hexagons interlock.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            add_hexagon(&b, 45 * x, 52 * y + (x % 2 ? 26 : 0));
    return builder_finish(&b, w * (h / 2) + w / 2);
}

grid *grid_new_snubsquare(int w, int h)
{
    grid_builder b;
    builder_init(&b, 3 * w * h, (2 * w + 2) * (h + 1), 18, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int ox = 41 * x, oy = 41 * y;
            // The tilted squares lean one way or the other in a checkerboard pattern. The parity
            // decides which, and the triangles below must follow it for their corners to fall on
            // existing dots.
            int p = (x + y) % 2;
            if (p == 0) {
                const int c[8] = {ox + 26, oy, ox + 41, oy + 26, ox + 15, oy + 41, ox, oy + 15};
                add_face(&b, 4, c);
            } else {
                const int c[8] = {ox + 15, oy, ox + 41, oy + 15, ox + 26, oy + 41, ox, oy + 26};
                add_face(&b, 4, c);
            }
            // This triangle fills the gap beside the left neighbour and the next one the gap
            // beside the upper neighbour. The first column and row have no such neighbour, so they
            // leave the gap out.
            if (x > 0) {
                if (p == 1) {
                    const int c[6] = {ox + 15, oy, ox, oy + 26, ox - 15, oy};
                    add_face(&b, 3, c);
                } else {
                    const int c[6] = {ox, oy + 15, ox + 15, oy + 41, ox - 15, oy + 41};
                    add_face(&b, 3, c);
                }
            }
            if (y > 0) {
                if (p == 1) {
                    const int c[6] = {ox + 15, oy, ox + 41, oy - 15, ox + 41, oy + 15};
                    add_face(&b, 3, c);
                } else {
                    const int c[6] = {ox, oy - 15, ox + 26, oy, ox, oy + 15};
                    add_face(&b, 3, c);
                }
            }
        }
    return builder_finish(&b, w * (h / 2) + w / 2);
}

// The pentagons straddle the lines between cells, not the cells themselves: one for each inner
// horizontal line segment and one for each inner vertical one. A size of w x h therefore gives w *
// (h - 1) + (w - 1) * h faces, 12 for 3 x 3. A size of 1 x 1 gives none and fails the assertion in
// grid_make_consistent.
grid *grid_new_cairo(int w, int h)
{
    grid_builder b;
    builder_init(&b, 2 * w * h, (3 * w + 3) * (h + 1), 40, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int ox = 62 * x, oy = 62 * y;
            int p = (x + y) % 2;
            if (y > 0) {
                // The parity decides which side of the line holds the pentagon's body: this cell
                // for 0, the cell above for 1. For the vertical lines below it is the reverse,
                // with the left cell for 0.
                if (p == 0) {
                    const int c[10] = {ox, oy, ox + 31, oy - 14, ox + 62, oy,
                                       ox + 48, oy + 31, ox + 14, oy + 31};
                    add_face(&b, 5, c);
                } else {
                    const int c[10] = {ox + 14, oy - 31, ox + 48, oy - 31, ox + 62, oy,
                                       ox + 31, oy + 14, ox, oy};
                    add_face(&b, 5, c);
                }
            }
            if (x > 0) {
                if (p == 0) {
                    const int c[10] = {ox, oy, ox + 14, oy + 31, ox, oy + 62,
                                       ox - 31, oy + 48, ox - 31, oy + 14};
                    add_face(&b, 5, c);
                } else {
                    const int c[10] = {ox, oy, ox + 31, oy + 14, ox + 31, oy + 48,
                                       ox, oy + 62, ox - 14, oy + 31};
                    add_face(&b, 5, c);
                }
            }
        }
    return builder_finish(&b, w * (h / 2) + w / 2);
}

grid *grid_new_greathexagonal(int w, int h)
{
    grid_builder b;
    // Each dot is a corner of exactly one hexagon, hence 6 * w * h. The squares and triangles only
    // join corners of hexagons, so they must not be added where one of those hexagons does not
    // exist.
    builder_init(&b, 6 * (w + 1) * (h + 1), 6 * w * h, 18, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int cx = 71 * x, cy = 82 * y + (x % 2 ? 41 : 0);
            add_hexagon(&b, cx, cy);
            if (y < h - 1) {
                const int c[8] = {cx - 15, cy + 26, cx + 15, cy + 26,
                                  cx + 15, cy + 56, cx - 15, cy + 56};
                add_face(&b, 4, c);
            }
            // The lower right neighbour is in the same row for an even column but in the next row
            // for an odd one, because odd columns sit 41 lower. An odd column therefore needs
            // another row below. The same holds for the lower left neighbour.
            if (x < w - 1 && (x % 2 == 0 || y < h - 1)) {
                const int c[8] = {cx + 30, cy, cx + 56, cy + 15,
                                  cx + 41, cy + 41, cx + 15, cy + 26};
                add_face(&b, 4, c);
            }
            if (x > 0 && (x % 2 == 0 || y < h - 1)) {
                const int c[8] = {cx - 30, cy, cx - 15, cy + 26,
                                  cx - 41, cy + 41, cx - 56, cy + 15};
                add_face(&b, 4, c);
            }
            // This triangle touches three hexagons: this one, the one below and the lower right
            // one.
            if (x < w - 1 && y < h - 1) {
                const int c[6] = {cx + 15, cy + 26, cx + 41, cy + 41, cx + 15, cy + 56};
                add_face(&b, 3, c);
            }
            if (x > 0 && y < h - 1) {
                const int c[6] = {cx - 15, cy + 26, cx - 15, cy + 56, cx - 41, cy + 41};
                add_face(&b, 3, c);
            }
        }
    return builder_finish(&b, w * (h / 2) + w / 2);
}

grid *grid_new_octagonal(int w, int h)
{
    grid_builder b;
    builder_init(&b, 2 * w * h, 4 * w + 4 * (w + 1) * h + 4, 40, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int ox = 99 * x, oy = 99 * y;
            const int c[16] = {ox + 29, oy, ox + 70, oy, ox + 99, oy + 29,
                               ox + 99, oy + 70, ox + 70, oy + 99, ox + 29, oy + 99,
                               ox, oy + 70, ox, oy + 29};
            add_face(&b, 8, c);
            // The small tilted square fills the hole where four octagons meet, so it needs
            // neighbours to the left and above. Its sides are the cut corners of those octagons.
            if (x > 0 && y > 0) {
                const int s[8] = {ox, oy - 29, ox + 29, oy, ox, oy + 29, ox - 29, oy};
                add_face(&b, 4, s);
            }
        }
    return builder_finish(&b, w * (h / 2) + w / 2);
}

grid *grid_new_kites(int w, int h)
{
    // Outline of a hexagon around its centre: even entries are the middles of its sides, odd
    // entries its corners. Opposite entries are exact negatives, so hexagons placed 104 apart, or
    // at (52, 90) from each other, share their dots.
    static const int ring[12][2] = {
        {52, 0}, {52, 30}, {26, 45}, {0, 60}, {-26, 45}, {-52, 30},
        {-52, 0}, {-52, -30}, {-26, -45}, {0, -60}, {26, -45}, {52, -30},
    };
    grid_builder b;
    builder_init(&b, 6 * w * h, (6 * w + 6) * (h + 1), 40, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int cx = 104 * x + (y % 2 ? 52 : 0), cy = 90 * y;
            for (int k = 0; k < 6; k++) {
                const int *r0 = ring[2 * k], *r1 = ring[2 * k + 1];
                // The last kite closes the outline: for k = 5 the index 12 wraps to entry 0.
                const int *r2 = ring[(2 * k + 2) % 12];
                const int c[8] = {cx, cy, cx + r0[0], cy + r0[1],
                                  cx + r1[0], cy + r1[1], cx + r2[0], cy + r2[1]};
                add_face(&b, 4, c);
            }
        }
    return builder_finish(&b, 6 * (w * (h / 2) + w / 2));
}

/* ---------------------------------------------------------------------- */

void grid_free(grid *g)
{
    // Gives up one reference, and only the last one frees the memory. Null is accepted.
    if (!g)
        return;
    assert(g->refcount && "g->refcount");
    if (--g->refcount > 0)
        return;
    // The lists inside faces and dots point into the grid's own arrays, so only the lists are
    // freed here and their targets go with those arrays.
    for (int i = 0; i < g->num_faces; i++) {
        sfree(g->faces[i].dots);
        sfree(g->faces[i].edges);
    }
    for (int i = 0; i < g->num_dots; i++) {
        sfree(g->dots[i].edges);
        sfree(g->dots[i].faces);
    }
    sfree(g->faces);
    sfree(g->edges);
    sfree(g->dots);
    sfree(g);
}

// The edge that a point selects, or null when none is close enough. Only edges meeting at the dot
// where the descent ends are considered.
grid_edge *grid_nearest_edge(grid *g, int x, int y)
{
    /* Descend from the centre to the nearest dot, hopping through the
     * faces around the current dot. */
    grid_dot *cur = g->centre_face->dots[0];
    int64_t best = sqdist(cur->x, cur->y, x, y);
    bool moved = true;
    // Every hop makes the distance strictly smaller, so the loop must end; a dot at equal distance
    // does not cause a move.
    while (moved) {
        moved = false;
        // After a hop the list of faces belongs to the old dot, so the scan stops and begins again
        // from the new one.
        for (int i = 0; i < cur->order && !moved; i++) {
            const grid_face *f = cur->faces[i];
            if (!f)
                continue;
            for (int k = 0; k < f->order; k++) {
                grid_dot *d = f->dots[k];
                if (d == cur)
                    continue;
                int64_t dist = sqdist(d->x, d->y, x, y);
                if (dist < best) {
                    cur = d;
                    best = dist;
                    moved = true;
                    break;
                }
            }
        }
    }

    grid_edge *ret = nullptr;
    double best_dist = 0;
    for (int i = 0; i < cur->order; i++) {
        grid_edge *e = cur->edges[i];
        const grid_dot *a = e->dot_a, *b = e->dot_b;
        // If the squared distance to one end is at least the sum of the other two squares, the
        // angle at the other end is 90 degrees or more and the point lies beyond it. For the edge
        // (0, 0)-(20, 0) and the point (25, 5), 650 >= 50 + 400, so the edge is skipped.
        int64_t da = sqdist(a->x, a->y, x, y);
        int64_t db = sqdist(b->x, b->y, x, y);
        int64_t dab = sqdist(a->x, a->y, b->x, b->y);
        /* Only edges the point projects onto. */
        if (da >= db + dab || db >= da + dab)
            continue;
        // Twice the signed area of the triangle formed by the edge and the point; divided by the
        // edge's length it gives the height. For the edge (0, 0)-(20, 0) and the point (10, 5) it
        // is 100, and 100 / 20 = 5.
        int64_t num = (int64_t)x * (a->y - b->y) + (int64_t)y * (b->x - a->x) +
            (int64_t)a->x * b->y - (int64_t)a->y * b->x;
        double dist = std::fabs((double)num) / std::sqrt((double)dab);
        /* Farther from the line than half the edge's length is too far. */
        if ((double)dab < 4.0 * dist * dist)
            continue;
        // On a tie the edge that comes first round the dot wins.
        if (!ret || dist < best_dist) {
            ret = e;
            best_dist = dist;
        }
    }
    // Still null in the middle of a large face: the centre of an octagon is about 49 from its
    // sides, more than half their length of 41.
    return ret;
}

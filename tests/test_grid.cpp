/*
 * Planar grids: every tiling must be a proper plane graph whose face,
 * edge and dot numbering never changes, because game descriptions and
 * moves are written in those numbers.
 */
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "grid.h"
#include "orvanix.h"

namespace {

typedef grid *(*grid_ctor)(int, int);

// Every constructor takes a width and a height and hands back a grid that the test releases with
// grid_free.
struct tiling {
    const char *name;
    grid_ctor make;
    int min_w, min_h;   /* smallest size worth building */
};

// The pinned hashes in NumberingIsPinned are matched to these entries by position, so a new tiling
// goes in at the same place in both lists.
const tiling tilings[] = {
    {"square", grid_new_square, 2, 2},
    {"triangular", grid_new_triangular, 2, 2},
    {"honeycomb", grid_new_honeycomb, 2, 2},
    {"snubsquare", grid_new_snubsquare, 2, 2},
    {"cairo", grid_new_cairo, 2, 2},
    {"greathexagonal", grid_new_greathexagonal, 2, 2},
    {"octagonal", grid_new_octagonal, 2, 2},
    {"kites", grid_new_kites, 2, 2},
};

// The number is the element's offset in the grid's own array, so the pointer must belong to g. A
// null face stands for the outside and becomes -1; dots and edges have no such case.
int fidx(const grid *g, const grid_face *f) { return f ? (int)(f - g->faces) : -1; }
int didx(const grid *g, const grid_dot *d) { return (int)(d - g->dots); }
int eidx(const grid *g, const grid_edge *e) { return (int)(e - g->edges); }

/* Twice the signed area of a polygon; positive when clockwise on a y-down
 * screen. */
int64_t area2(const std::vector<const grid_dot *> &pts)
{
    // The shoelace sum. For the square (0,0), (20,0), (20,20), (0,20) the terms are 0, 400, 400
    // and 0, giving 800, twice its area of 400. Leaving it doubled keeps it an exact integer, and
    // the casts make the products 64-bit.
    int64_t a = 0;
    size_t n = pts.size();
    for (size_t i = 0; i < n; i++) {
        const grid_dot *p = pts[i], *q = pts[(i + 1) % n];
        a += (int64_t)p->x * q->y - (int64_t)q->x * p->y;
    }
    return a;
}

/* Checks that the grid is a consistent plane graph; returns a description
 * of the first fault, or "" when there is none. */
std::string check_grid(const grid *g)
{
    char buf[200];
// Formats the fault and returns from check_grid at once. The result is a std::string, so buf is
// copied before it goes out of scope.
#define GFAIL(...) do { std::snprintf(buf, sizeof(buf), __VA_ARGS__); return buf; } while (0)
    if (g->num_faces <= 0)
        GFAIL("no faces");
    // Euler's formula without the outside face. A 3x3 square grid has 16 dots and 9 faces, so it
    // needs 24 edges.
    if (g->num_edges != g->num_dots + g->num_faces - 1)
        GFAIL("Euler: %d edges, %d dots, %d faces", g->num_edges, g->num_dots, g->num_faces);
    // Holds only for a grid with a single owner, so extra references have to be given back before
    // this check is called.
    if (g->refcount != 1)
        GFAIL("refcount %d", g->refcount);
    if (!g->centre_face || fidx(g, g->centre_face) >= g->num_faces)
        GFAIL("centre face");

    int64_t faces_area = 0;
    for (int fi = 0; fi < g->num_faces; fi++) {
        const grid_face *f = &g->faces[fi];
        // Three sides are the least a polygon can have. A tiling with faces of more than eight
        // sides would need the upper limit raised.
        if (f->order < 3 || f->order > 8)
            GFAIL("face %d order %d", fi, f->order);
        std::set<const grid_dot *> seen;
        std::vector<const grid_dot *> pts;
        for (int k = 0; k < f->order; k++) {
            const grid_dot *d1 = f->dots[k], *d2 = f->dots[(k + 1) % f->order];
            const grid_edge *e = f->edges[k];
            if (!seen.insert(d1).second)
                GFAIL("face %d repeats a dot", fi);
            pts.push_back(d1);
            // Edge k joins dot k to dot k + 1, and the last edge leads back to dot 0. The stored
            // direction may be either way round.
            bool fwd = e->dot_a == d1 && e->dot_b == d2;
            bool rev = e->dot_a == d2 && e->dot_b == d1;
            if (!fwd && !rev)
                GFAIL("face %d edge %d does not join its dots", fi, k);
            /* Both faces of an edge run clockwise, so they see it in
             * opposite directions; the first one sees it as stored. */
            if (e->face_a == f && !fwd)
                GFAIL("face %d is face_a of edge %d but sees it reversed", fi, eidx(g, e));
            if (e->face_b == f && !rev)
                GFAIL("face %d is face_b of edge %d but sees it forwards", fi, eidx(g, e));
            // The two checks above say nothing when the edge names neither side as this face, so
            // that case is caught here.
            if (e->face_a != f && e->face_b != f)
                GFAIL("face %d not on its edge %d", fi, eidx(g, e));
        }
        int64_t a = area2(pts);
        // Zero is refused too, so a face squashed flat fails along with one listed the wrong way
        // round.
        if (a <= 0)
            GFAIL("face %d not clockwise", fi);
        faces_area += a;
    }

    std::set<std::pair<int, int>> pairs;
    int boundary_edges = 0;
    for (int ei = 0; ei < g->num_edges; ei++) {
        const grid_edge *e = &g->edges[ei];
        if (!e->face_a)
            GFAIL("edge %d has no face_a", ei);
        if (e->dot_a == e->dot_b)
            GFAIL("edge %d is a loop", ei);
        int a = didx(g, e->dot_a), b = didx(g, e->dot_b);
        // The smaller dot number goes first, so an edge from 3 to 5 and one from 5 to 3 count as
        // the same pair.
        if (!pairs.insert({a < b ? a : b, a < b ? b : a}).second)
            GFAIL("edge %d doubles another", ei);
        if (e->face_a == e->face_b)
            GFAIL("edge %d has one face on both sides", ei);
        // On the border only face_b is null, since an edge without face_a has been refused above.
        if (!e->face_b)
            boundary_edges++;
    }
    /* Edges are numbered in order of first meeting. */
    int next = 0;
    for (int fi = 0; fi < g->num_faces; fi++)
        for (int k = 0; k < g->faces[fi].order; k++) {
            const grid_edge *e = g->faces[fi].edges[k];
            // An edge is counted only from face_a, the face that meets it first. Walking the faces
            // in order must then give 0, 1, 2 and so on, and the second meeting, from face_b, is
            // passed over.
            if (e->face_a == &g->faces[fi]) {
                if (eidx(g, e) != next)
                    GFAIL("edge %d out of order (expected %d)", eidx(g, e), next);
                next++;
            }
        }

    int min_x = g->dots[0].x, max_x = min_x, min_y = g->dots[0].y, max_y = min_y;
    std::set<std::pair<int, int>> coords;
    std::map<const grid_dot *, std::vector<const grid_edge *>> outer;
    for (int di = 0; di < g->num_dots; di++) {
        const grid_dot *d = &g->dots[di];
        if (!coords.insert({d->x, d->y}).second)
            GFAIL("dot %d shares its coordinates", di);
        min_x = std::min(min_x, d->x);
        max_x = std::max(max_x, d->x);
        min_y = std::min(min_y, d->y);
        max_y = std::max(max_y, d->y);
        if (d->order < 2)
            GFAIL("dot %d order %d", di, d->order);
        int nulls = 0, incident = 0;
        // Counts by scanning all edges rather than trusting the dot's own list, which is what is
        // being checked.
        for (int ei = 0; ei < g->num_edges; ei++)
            if (g->edges[ei].dot_a == d || g->edges[ei].dot_b == d)
                incident++;
        if (incident != d->order)
            GFAIL("dot %d order %d but %d edges", di, d->order, incident);
        std::set<const grid_edge *> es;
        for (int i = 0; i < d->order; i++) {
            const grid_edge *e = d->edges[i];
            if (e->dot_a != d && e->dot_b != d)
                GFAIL("dot %d edge %d does not end there", di, i);
            if (!es.insert(e).second)
                GFAIL("dot %d repeats an edge", di);
            // Around a dot, edge i lies between faces i and i + 1, wrapping at the end. Either
            // face may be face_a, because that depends on the edge and not on the dot.
            const grid_face *f1 = d->faces[i], *f2 = d->faces[(i + 1) % d->order];
            bool ok = (e->face_a == f1 && e->face_b == f2) || (e->face_a == f2 && e->face_b == f1);
            if (!ok)
                GFAIL("dot %d edge %d does not separate faces %d and %d", di, i,
                     fidx(g, f1), fidx(g, f2));
            if (!f1)
                nulls++;
            if (!e->face_b)
                outer[d].push_back(e);
        }
        // Two gaps around one dot would mean that the grid is pinched there and the border touches
        // itself.
        if (nulls > 1)
            GFAIL("dot %d meets the outside %d times", di, nulls);
        // The dot's face list and the edges' face_b are separate records of where the outside is,
        // and they have to agree.
        if ((nulls == 1) != (outer.count(d) == 1))
            GFAIL("dot %d boundary mismatch", di);
    }
    if (min_x != g->min_x || max_x != g->max_x || min_y != g->min_y || max_y != g->max_y)
        GFAIL("bounding box");

    /* The outer boundary is one cycle, and the faces exactly fill it. */
    if (outer.empty())
        GFAIL("no boundary");
    // Exactly two border edges at each border dot give the walk below one way in and one way out.
    for (const auto &kv : outer)
        if (kv.second.size() != 2)
            GFAIL("boundary dot %d has %d boundary edges", didx(g, kv.first),
                 (int)kv.second.size());
    std::vector<const grid_dot *> ring;
    const grid_dot *start = outer.begin()->first, *cur = start;
    const grid_edge *prev = nullptr;
    do {
        // The loop also stops once the ring holds more dots than the border has, so a walk that
        // never returns to its start still ends.
        ring.push_back(cur);
        const auto &es = outer[cur];
        // At the start prev is null and the first edge is taken. After that it is whichever edge
        // the walk did not arrive by.
        const grid_edge *e = es[0] == prev ? es[1] : es[0];
        cur = e->dot_a == cur ? e->dot_b : e->dot_a;
        prev = e;
    } while (cur != start && ring.size() <= outer.size());
    // If the border were several separate loops, the walk would go round only one and come out
    // short.
    if ((int)ring.size() != boundary_edges)
        GFAIL("boundary is not a single cycle (%d of %d edges)", (int)ring.size(),
             boundary_edges);
    int64_t outer_area = area2(ring);
    // The walk may go round either way, so the sign means nothing here.
    if (outer_area < 0)
        outer_area = -outer_area;
    // Both sides are doubled areas and compare directly. A gap between faces, or an overlap, would
    // make them differ.
    if (outer_area != faces_area)
        GFAIL("faces cover %lld, boundary encloses %lld", (long long)faces_area,
             (long long)outer_area);
    return "";
#undef GFAIL
}

/* A text of everything numbered, for pinning. */
std::string grid_signature(const grid *g)
{
    // The pinned hashes are taken over this exact text, so any change to the format or to the
    // order of the sections changes all of them.
    std::string s;
    char buf[64];
    for (int i = 0; i < g->num_dots; i++) {
        std::snprintf(buf, sizeof(buf), "d%d,%d;", g->dots[i].x, g->dots[i].y);
        s += buf;
    }
    for (int i = 0; i < g->num_faces; i++) {
        s += "f";
        for (int k = 0; k < g->faces[i].order; k++) {
            std::snprintf(buf, sizeof(buf), "%d,", didx(g, g->faces[i].dots[k]));
            s += buf;
        }
    }
    for (int i = 0; i < g->num_edges; i++) {
        const grid_edge *e = &g->edges[i];
        std::snprintf(buf, sizeof(buf), "e%d,%d,%d,%d;", didx(g, e->dot_a),
                      didx(g, e->dot_b), fidx(g, e->face_a), fidx(g, e->face_b));
        s += buf;
    }
    // The starting point and direction of the list around each dot are covered as well, not just
    // which edges and faces are in it.
    for (int i = 0; i < g->num_dots; i++) {
        s += "o";
        for (int k = 0; k < g->dots[i].order; k++) {
            std::snprintf(buf, sizeof(buf), "%d/%d,", eidx(g, g->dots[i].edges[k]),
                          fidx(g, g->dots[i].faces[k]));
            s += buf;
        }
    }
    std::snprintf(buf, sizeof(buf), "c%d", fidx(g, g->centre_face));
    return s + buf;
}

std::string sha(const std::string &s)
{
    unsigned char d[20];
    SHA_Simple(s.data(), (int)s.size(), d);
    // bin2hex returns an allocated string, two digits per byte, which is copied before being
    // released with sfree.
    char *h = bin2hex(d, 20);
    std::string r = h;
    sfree(h);
    return r;
}

}  // namespace

TEST(Grid, EveryTilingIsAConsistentPlaneGraph)
{
    // Widths and heights vary separately up to 9, so wide, tall and square shapes are all built.
    for (const tiling &t : tilings)
        for (int w = t.min_w; w <= 9; w++)
            for (int h = t.min_h; h <= 9; h++) {
                if (t.make == grid_new_cairo && w == 1 && h == 1)
                    continue;
                grid *g = t.make(w, h);
                EXPECT_EQ(check_grid(g), "") << t.name << " " << w << "x" << h;
                grid_free(g);
            }
}

TEST(Grid, CountsAndBoxes)
{
    struct row {
        grid_ctor make;
        int w, h, faces, dots, edges, centre;
        int x0, y0, x1, y1;   /* bounding box; x1 < x0 when not pinned */
    };
    const row rows[] = {
        {grid_new_square, 3, 3, 9, 16, 24, 4, 0, 0, 60, 60},
        {grid_new_triangular, 3, 3, 18, 16, 33, 9, 0, 0, 105, 78},
        {grid_new_honeycomb, 3, 3, 9, 30, 38, 4, -30, -26, 120, 156},
        {grid_new_snubsquare, 3, 3, 21, 24, 44, 4, 0, 0, -1, -1},
        {grid_new_cairo, 3, 3, 12, 30, 41, 4, 0, 0, -1, -1},
        {grid_new_greathexagonal, 3, 3, 33, 54, 86, 4, 0, 0, -1, -1},
        {grid_new_octagonal, 3, 3, 13, 48, 60, 4, 0, 0, -1, -1},
        {grid_new_kites, 3, 3, 54, 77, 130, 24, 0, 0, -1, -1},
    };
    for (const row &r : rows) {
        grid *g = r.make(r.w, r.h);
        SCOPED_TRACE(fidx(g, g->centre_face));
        EXPECT_EQ(g->num_faces, r.faces);
        EXPECT_EQ(g->num_dots, r.dots);
        EXPECT_EQ(g->num_edges, r.edges);
        EXPECT_EQ(fidx(g, g->centre_face), r.centre);
        // Rows with x1 of -1 and x0 of 0 leave the box unchecked here; check_grid still compares
        // the stored box with the dots.
        if (r.x1 >= r.x0) {
            EXPECT_EQ(g->min_x, r.x0);
            EXPECT_EQ(g->min_y, r.y0);
            EXPECT_EQ(g->max_x, r.x1);
            EXPECT_EQ(g->max_y, r.y1);
        }
        grid_free(g);
    }
}

TEST(Grid, SquareNumbering)
{
    grid *g = grid_new_square(1, 1);
    /* Top, right, bottom, left. */
    const int ends[4][4] = {{0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 0, 20}, {0, 20, 0, 0}};
    // Stops the test if the count is wrong, since the loop below indexes four edges.
    ASSERT_EQ(g->num_edges, 4);
    for (int i = 0; i < 4; i++) {
        const grid_edge *e = &g->edges[i];
        // The direction is checked as well as the place: each edge runs from dot_a to dot_b,
        // clockwise round the face.
        EXPECT_EQ(e->dot_a->x, ends[i][0]);
        EXPECT_EQ(e->dot_a->y, ends[i][1]);
        EXPECT_EQ(e->dot_b->x, ends[i][2]);
        EXPECT_EQ(e->dot_b->y, ends[i][3]);
        EXPECT_EQ(e->face_b, nullptr);
    }
    for (int i = 0; i < g->num_dots; i++) {
        int nulls = 0;
        for (int k = 0; k < g->dots[i].order; k++)
            nulls += g->dots[i].faces[k] == nullptr;
        // Each corner has two edges, with the square on one side and the outside on the other.
        EXPECT_EQ(nulls, 1);
    }
    grid_free(g);

    g = grid_new_square(3, 2);
    // Edge 1 is the right side of the first square, numbered when face 0 meets it and shared with
    // face 1 beside it.
    EXPECT_EQ(fidx(g, g->edges[1].face_a), 0);
    EXPECT_EQ(fidx(g, g->edges[1].face_b), 1);
    grid_free(g);
}

/* Descriptions and moves name faces and edges by number: the numbering,
 * the coordinates and the order around dots must never change. */
TEST(Grid, NumberingIsPinned)
{
    const char *want[] = {
        "8f24a8a9b419ef94a07e46620232cc0f1c7493c7",
        "13dc6961d022380bc459a9837121445a4931ffe3",
        "b129941a4f224d8d207076469d54b0a2688d493b",
        "9242b7e11655ce410de36fcf521470d1ce4ea05c",
        "5ca4980b6aaf6b2e443a2d9137c255befa4f7a63",
        "a398a90293d9fa8a55d03ebd44b6b4764a33eeb6",
        "259e4b58d3baa0d7141a15c06f9a4fdd3a2a3a01",
        "c5e2f3b0443421e7105e1981de5fdad003d95889",
    };
    int i = 0;
    for (const tiling &t : tilings) {
        // Width and height differ so that mixing them up would change the result.
        grid *g = t.make(5, 4);
        EXPECT_EQ(sha(grid_signature(g)), want[i]) << t.name;
        grid_free(g);
        i++;
    }
}

TEST(Grid, NearestEdge)
{
    grid *g = grid_new_square(3, 3);
    grid_edge *e = grid_nearest_edge(g, 30, 20);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dot_a->y, 20);
    EXPECT_EQ(e->dot_b->y, 20);
    // The point lies on the edge from (20,20) to (40,20). Adding the two x values accepts that
    // edge whichever end is dot_a.
    EXPECT_EQ(e->dot_a->x + e->dot_b->x, 60);
    // The grid spans 0 to 60, so this point is far from every edge and there is nothing to return.
    EXPECT_EQ(grid_nearest_edge(g, 1000, 1000), nullptr);
    grid_free(g);

    /* Every edge of every tiling is found from its own midpoint. */
    for (const tiling &t : tilings) {
        grid *gg = t.make(4, 4);
        for (int ei = 0; ei < gg->num_edges; ei++) {
            const grid_edge *ed = &gg->edges[ei];
            // Integer division can put the point slightly off the true midpoint, and the edge must
            // still be the nearest one.
            int mx = (ed->dot_a->x + ed->dot_b->x) / 2, my = (ed->dot_a->y + ed->dot_b->y) / 2;
            EXPECT_EQ(grid_nearest_edge(gg, mx, my), ed) << t.name << " edge " << ei;
        }
        grid_free(gg);
    }
}

TEST(Grid, SharedByReference)
{
    grid *g = grid_new_kites(2, 2);
    g->refcount++;
    grid_free(g);
    // With two references the first grid_free only lowers the count. The grid is still whole,
    // which the full check then confirms.
    EXPECT_EQ(g->refcount, 1);
    EXPECT_EQ(check_grid(g), "");
    grid_free(g);   /* the sanitizer reports a leak if this does not free */
}

/*
 * crossfree.cpp: the planar-graph untangling puzzle.
 *
 * Points joined by lines start out on a circle with lines crossing; the
 * player drags the points until no two lines cross. The generator joins
 * random grid points into a planar graph, keeps that layout as the
 * solution and numbers the points so that the circle is tangled.
 *
 * All geometry is exact integer arithmetic on rational points, so that a
 * seed gives the same puzzle on every machine; the circle layout uses a
 * fixed-point sine instead of the C library's.
 *
 * Parameters: "N", the number of points (4 to 100). The points live in a
 * square of side S = floor(sqrt(3N)) units.
 *
 * Description: the lines as "A-B" pairs of point numbers (0 to N-1, never
 * a point to itself) joined by ','; empty for no lines.
 *
 * Moves: "PI:X,Y/D" puts point I at (X/D, Y/D), with 0 < D <= 4096 and the
 * point inside the square; several are joined by ';'. A solve is "S"
 * followed by ';' and one such element per point; the solution kept with a
 * new puzzle has the same form, the points in order.
 */
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "tree234.h"

#define CIRCLE_DENOM 64
#define POINT_RADIUS 6
#define NUMBER_RADIUS 12
#define NUMBER_FONT 12
#define PICK_DISTANCE_SQ 144 /* 12 pixels */
#define MOVE_ANIM_TIME 0.13F
#define SOLVE_ANIM_TIME 0.5F
#define FLASH_TIME 0.3F

/*
 * Limits that keep every product of the exact geometry inside 64 bits:
 * coordinates lie in [0, w*d] with d <= MAX_DENOM, so a coordinate times
 * another point's denominator stays below 2^30 (w is at most 17). Beyond
 * MAX_POINTS nothing is legible on the screen anyway.
 */
#define MAX_POINTS 100
#define MAX_DENOM 4096

enum {
    COL_BACKGROUND,
    COL_LINE,
    COL_OUTLINE,
    COL_POINT,
    COL_DRAGPOINT,
    COL_NEIGHBOUR,
    COL_FLASH1,
    COL_FLASH2,
    NCOLOURS
};

namespace {

struct point {
    long x, y, d;
};

struct edge {
    int a, b; /* a < b */
};

int edge_cmp(void *av, void *bv)
{
    const edge *a = static_cast<const edge *>(av), *b = static_cast<const edge *>(bv);
    if (a->a != b->a)
        return a->a < b->a ? -1 : 1;
    if (a->b != b->b)
        return a->b < b->b ? -1 : 1;
    return 0;
}

} // namespace

struct game_params {
    int n;
};

/* The edges never change during play, so positions share them. */
struct crossfree_graph {
    int refcount;
    tree234 *edges; /* edge records, sorted by a then b */
    int nedges;
    edge *list;     /* the same edges in the same order, for quick scans */
};

struct game_state {
    int n, w, h;
    point *pts;
    crossfree_graph *graph;
    bool completed, used_solve, just_solved;
};

struct game_ui {
    int dragpoint;
    point newpoint;
    bool just_dragged, just_moved;
    float anim_length;
    int cursor_point;
    int cursor_x, cursor_y;
    bool show_numbers;
};

struct game_drawstate {
    int tilesize;
    int bg;
    int dragpoint;
    bool show_numbers;
    int n;
    int *drawn_x, *drawn_y;
};

/* ---------------------------------------------------------------------- */
/* Exact geometry.                                                        */

namespace {

int sign64(int64_t v)
{
    return (v > 0) - (v < 0);
}

/* Side of r relative to the directed line p->q: +1, -1, or 0 on it. */
int orientation(const point &p, const point &q, const point &r)
{
    int64_t qx = (int64_t)q.x * p.d - (int64_t)p.x * q.d;
    int64_t qy = (int64_t)q.y * p.d - (int64_t)p.y * q.d;
    int64_t rx = (int64_t)r.x * p.d - (int64_t)p.x * r.d;
    int64_t ry = (int64_t)r.y * p.d - (int64_t)p.y * r.d;
    /* Both products have the same sign of scale (p.d^2 q.d r.d > 0). */
    int64_t a = qx * ry, b = qy * rx;
    return (a > b) - (a < b);
}

/* Compares a/ad with b/bd. */
int ratcmp(long a, long ad, long b, long bd)
{
    return sign64((int64_t)a * bd - (int64_t)b * ad);
}

/* Whether r, known to lie on the line p-q, lies within segment p-q. */
bool within(const point &p, const point &q, const point &r)
{
    auto between = [](long a, long ad, long b, long bd, long c, long cd) {
        int lo = ratcmp(a, ad, b, bd) <= 0;
        if (lo)
            return ratcmp(a, ad, c, cd) <= 0 && ratcmp(c, cd, b, bd) <= 0;
        return ratcmp(b, bd, c, cd) <= 0 && ratcmp(c, cd, a, ad) <= 0;
    };
    return between(p.x, p.d, q.x, q.d, r.x, r.d) && between(p.y, p.d, q.y, q.d, r.y, r.d);
}

/* Whether segments a1-a2 and b1-b2 meet; touching counts. A segment may
 * be a single point. */
bool segments_cross(const point &a1, const point &a2, const point &b1, const point &b2)
{
    int o1 = orientation(a1, a2, b1), o2 = orientation(a1, a2, b2);
    int o3 = orientation(b1, b2, a1), o4 = orientation(b1, b2, a2);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return (o1 == 0 && within(a1, a2, b1)) || (o2 == 0 && within(a1, a2, b2)) ||
        (o3 == 0 && within(b1, b2, a1)) || (o4 == 0 && within(b1, b2, a2));
}

/* Whether any two edges without a shared end cross in this layout. */
bool any_crossing(const point *pts, const edge *edges, int nedges)
{
    for (int i = 0; i < nedges; i++) {
        const edge &e = edges[i];
        for (int j = i + 1; j < nedges; j++) {
            const edge &f = edges[j];
            if (e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b)
                continue;
            if (segments_cross(pts[e.a], pts[e.b], pts[f.a], pts[f.b]))
                return true;
        }
    }
    return false;
}

int isqrt(int v)
{
    int r = 0;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

int grid_size(int n)
{
    return isqrt(3 * n);
}

/* ---------------------------------------------------------------------- */
/* Fixed-point sine and cosine for the circle layout: 60 fraction bits.   */

const uint64_t FIX_ONE = (uint64_t)1 << 60;
const uint64_t FIX_HALF_PI = 0x1921fb54442d1846ULL; /* floor(pi/2 * 2^60) */

/* (a * b) >> 60 for a, b below 2^61, without a 128-bit type. */
uint64_t fixmul(uint64_t a, uint64_t b)
{
    uint64_t a1 = a >> 32, a0 = a & 0xFFFFFFFFu, b1 = b >> 32, b0 = b & 0xFFFFFFFFu;
    uint64_t hi = a1 * b1, mid = a1 * b0 + a0 * b1, lo = a0 * b0;
    return (hi << 4) + ((mid + (lo >> 32)) >> 28);
}

/* Sine and cosine of phi (fixed point, 0 <= phi <= pi/4) by their series. */
void fix_sincos(uint64_t phi, int64_t *s, int64_t *c)
{
    uint64_t phi2 = fixmul(phi, phi);
    int64_t ssum = (int64_t)phi, csum = (int64_t)FIX_ONE;
    uint64_t sterm = phi, cterm = FIX_ONE;
    for (int k = 1; sterm || cterm; k++) {
        sterm = fixmul(sterm, phi2) / (uint64_t)((2 * k) * (2 * k + 1));
        cterm = fixmul(cterm, phi2) / (uint64_t)((2 * k - 1) * (2 * k));
        if (k & 1) {
            ssum -= (int64_t)sterm;
            csum -= (int64_t)cterm;
        } else {
            ssum += (int64_t)sterm;
            csum += (int64_t)cterm;
        }
    }
    *s = ssum;
    *c = csum;
}

/* floor(c + r * v + 1/2) for v a fixed-point value in [-1, 1]. */
long round_offset(long c, long r, int64_t v)
{
    int64_t mag = (v < 0 ? -v : v) >> 12; /* 48 fraction bits */
    int64_t prod = (int64_t)r * mag;
    int64_t total = ((int64_t)c << 48) + (v < 0 ? -prod : prod) + ((int64_t)1 << 47);
    return (long)(total >> 48); /* total stays positive: r < c */
}

/*
 * The circle position of slot i of n: angle 2*pi*i/n clockwise from the
 * top, centre c = w*64/2, radius (w*192)/7, denominator 64. The values
 * are those of the exact formula; where a coordinate lands exactly half
 * way between two integers (sine or cosine exactly 1/2) the exact value
 * decides, so no rounding error can tip it.
 */
point circle_point(int i, int n, int w)
{
    const long c = (long)w * CIRCLE_DENOM / 2, r = ((long)w * 192) / 7;
    point p;
    p.d = CIRCLE_DENOM;

    int t = i % n;
    int k = (int)(((int64_t)4 * t) / n);
    int64_t rem = (int64_t)4 * t - (int64_t)k * n; /* angle within the quadrant: rem/n of pi/2 */
    bool complement = 2 * rem > n;
    int64_t num = complement ? n - rem : rem;
    uint64_t phi = (FIX_HALF_PI / (uint64_t)n) * (uint64_t)num +
        ((FIX_HALF_PI % (uint64_t)n) * (uint64_t)num) / (uint64_t)n;
    int64_t s, co;
    fix_sincos(phi, &s, &co);
    if (complement)
        std::swap(s, co);
    int64_t sn, cs;
    switch (k) {
    case 0: sn = s; cs = co; break;
    case 1: sn = co; cs = -s; break;
    case 2: sn = -s; cs = -co; break;
    default: sn = -co; cs = s; break;
    }
    p.x = round_offset(c, r, sn);
    p.y = round_offset(c, r, -cs);

    /* Angles that are multiples of 30 degrees: twice the sine or cosine
     * may be a whole number, and then the result is computed exactly. */
    if (((int64_t)12 * t) % n == 0) {
        int m = (int)(((int64_t)12 * t) / n);
        static const int twice_sin[12] = {0, 1, 99, 2, 99, 1, 0, -1, 99, -2, 99, -1};
        static const int twice_cos[12] = {2, 99, 1, 0, -1, 99, -2, 99, -1, 0, 1, 99};
        if (twice_sin[m] != 99)
            p.x = (2 * c + r * twice_sin[m] + 1) / 2;
        if (twice_cos[m] != 99)
            p.y = (2 * c - r * twice_cos[m] + 1) / 2;
    }
    return p;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->n = 10;
    return ret;
}

static const int crossfree_presets[] = {6, 10, 15, 20, 25};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(crossfree_presets) / sizeof(*crossfree_presets)))
        return false;
    game_params *ret = default_params();
    ret->n = crossfree_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%d points", ret->n);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *params, const char *string)
{
    params->n = atoi_sat(string);
}

static char *encode_params(const game_params *params, bool)
{
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%d", params->n);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(2, config_item);
    ret[0] = cfg_int("Number of points", params->n);
    ret[1] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->n = atoi_sat(cfg[0].sval);
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (params->n < 4)
        return "Number of points must be at least four";
    if (params->n > MAX_POINTS)
        return "Number of points must not be unreasonably large";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

namespace {

/*
 * Joins the points into a planar graph: repeatedly the point of lowest
 * degree (then lowest index) that can still take an edge is joined to its
 * nearest admissible partner later in that order. A pair once blocked
 * stays blocked (points never move and edges are only added), so the
 * pair's verdict is cached along with how many edges it has been checked
 * against; the result is the same as checking afresh every time.
 */
std::vector<edge> make_planar_graph(const std::vector<point> &pts)
{
    const int n = (int)pts.size();
    std::vector<int> degree((size_t)n, 0);
    std::vector<unsigned char> joined((size_t)n * n, 0), blocked((size_t)n * n, 0);
    std::vector<int> checked((size_t)n * n, 0);
    std::vector<edge> edges;

    auto pair = [n](int a, int b) { return (size_t)std::min(a, b) * n + std::max(a, b); };

    /* A line through a third point is never allowed. */
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int p = 0; p < n && !blocked[pair(a, b)]; p++)
                if (p != a && p != b &&
                    segments_cross(pts[(size_t)a], pts[(size_t)b], pts[(size_t)p], pts[(size_t)p]))
                    blocked[pair(a, b)] = 1;

    auto admissible = [&](int a, int b) {
        size_t pi = pair(a, b);
        if (blocked[pi])
            return false;
        for (int e = checked[pi]; e < (int)edges.size(); e++) {
            const edge &f = edges[(size_t)e];
            if (f.a == a || f.a == b || f.b == a || f.b == b)
                continue;
            if (segments_cross(pts[(size_t)a], pts[(size_t)b], pts[(size_t)f.a],
                               pts[(size_t)f.b])) {
                blocked[pi] = 1;
                return false;
            }
        }
        checked[pi] = (int)edges.size();
        return true;
    };

    std::vector<int> order((size_t)n);
    for (;;) {
        for (int i = 0; i < n; i++)
            order[(size_t)i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            if (degree[(size_t)a] != degree[(size_t)b])
                return degree[(size_t)a] < degree[(size_t)b];
            return a < b;
        });

        bool added = false;
        for (int pos = 0; pos < n && !added; pos++) {
            int j = order[(size_t)pos];
            if (degree[(size_t)j] >= 4)
                break;
            std::vector<std::pair<int64_t, int>> cands;
            for (int q = pos + 1; q < n; q++) {
                int k = order[(size_t)q];
                if (degree[(size_t)k] >= 4 || joined[pair(j, k)] || blocked[pair(j, k)])
                    continue;
                int64_t dx = pts[(size_t)k].x - pts[(size_t)j].x;
                int64_t dy = pts[(size_t)k].y - pts[(size_t)j].y;
                cands.push_back({dx * dx + dy * dy, k});
            }
            std::sort(cands.begin(), cands.end());
            for (const auto &cand : cands) {
                int k = cand.second;
                if (!admissible(j, k))
                    continue;
                edges.push_back(edge{std::min(j, k), std::max(j, k)});
                joined[pair(j, k)] = 1;
                degree[(size_t)j]++;
                degree[(size_t)k]++;
                added = true;
                break;
            }
        }
        if (!added)
            break;
    }
    return edges;
}

/* Whether some two edges share no end point: only then can any layout
 * make lines cross. */
bool has_disjoint_edges(const std::vector<edge> &edges)
{
    for (size_t i = 0; i < edges.size(); i++)
        for (size_t j = i + 1; j < edges.size(); j++) {
            const edge &e = edges[i], &f = edges[j];
            if (e.a != f.a && e.a != f.b && e.b != f.a && e.b != f.b)
                return true;
        }
    return false;
}

void append_point_move(std::string &s, int i, long x, long y, long d)
{
    char buf[120];
    std::snprintf(buf, sizeof(buf), ";P%d:%ld,%ld/%ld", i, x, y, d);
    s += buf;
}

} // namespace

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int n = params->n, w = grid_size(n), h = w;
    std::vector<point> pts((size_t)n);
    std::vector<edge> edges;

    for (;;) {
        std::vector<int> cells((size_t)(w * h));
        for (int i = 0; i < w * h; i++)
            cells[(size_t)i] = i;
        shuffle(cells.data(), w * h, sizeof(int), rs);
        for (int i = 0; i < n; i++) {
            pts[(size_t)i].x = cells[(size_t)i] % w;
            pts[(size_t)i].y = cells[(size_t)i] / w;
            pts[(size_t)i].d = 1;
        }
        edges = make_planar_graph(pts);
        /* Without two separate edges nothing could ever cross: try other
         * points rather than shuffle for ever. */
        if (has_disjoint_edges(edges))
            break;
    }

    /* Number the points so that the circle layout has a crossing. */
    std::vector<point> circle((size_t)n), placed((size_t)n);
    for (int i = 0; i < n; i++)
        circle[(size_t)i] = circle_point(i, n, w);
    std::vector<int> perm((size_t)n);
    for (int i = 0; i < n; i++)
        perm[(size_t)i] = i;
    for (;;) {
        shuffle(perm.data(), n, sizeof(int), rs);
        for (int i = 0; i < n; i++)
            placed[(size_t)i] = circle[(size_t)perm[(size_t)i]];
        if (any_crossing(placed.data(), edges.data(), (int)edges.size()))
            break;
    }

    std::vector<edge> renumbered;
    for (const edge &e : edges) {
        int a = perm[(size_t)e.a], b = perm[(size_t)e.b];
        renumbered.push_back(edge{std::min(a, b), std::max(a, b)});
    }
    std::sort(renumbered.begin(), renumbered.end(), [](const edge &x, const edge &y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    std::string desc;
    char buf[40];
    for (size_t i = 0; i < renumbered.size(); i++) {
        std::snprintf(buf, sizeof(buf), "%s%d-%d", i ? "," : "", renumbered[i].a,
                      renumbered[i].b);
        desc += buf;
    }

    std::vector<point> solution((size_t)n);
    for (int i = 0; i < n; i++) {
        point &s = solution[(size_t)perm[(size_t)i]];
        s.x = 2 * pts[(size_t)i].x + 1;
        s.y = 2 * pts[(size_t)i].y + 1;
        s.d = 2;
    }
    std::string auxs = "S";
    for (int i = 0; i < n; i++)
        append_point_move(auxs, i, solution[(size_t)i].x, solution[(size_t)i].y,
                          solution[(size_t)i].d);
    *aux = dupstr(auxs.c_str());
    return dupstr(desc.c_str());
}

/* ---------------------------------------------------------------------- */
/* Descriptions and positions.                                            */

static const char *validate_desc(const game_params *params, const char *desc)
{
    const int n = params->n;
    const char *p = desc;
    if (!*p)
        return nullptr;
    for (;;) {
        int a, b;
        if (!read_decimal(&p, n, &a))
            return "Expected a number in game description";
        if (a >= n)
            return "Number out of range in game description";
        if (*p != '-')
            return "Expected '-' after number in game description";
        p++;
        if (!read_decimal(&p, n, &b))
            return "Expected a number in game description";
        if (b >= n)
            return "Number out of range in game description";
        if (a == b)
            return "Point joined to itself in game description";
        if (!*p)
            return nullptr;
        if (*p != ',')
            return "Expected ',' after number in game description";
        p++;
    }
}

static void free_graph(crossfree_graph *g)
{
    if (--g->refcount > 0)
        return;
    edge *e;
    while ((e = static_cast<edge *>(delpos234(g->edges, 0))) != nullptr)
        sfree(e);
    freetree234(g->edges);
    sfree(g->list);
    sfree(g);
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    game_state *state = snew(game_state);
    state->n = params->n;
    state->w = state->h = grid_size(params->n);
    state->pts = snewn(state->n, point);
    for (int i = 0; i < state->n; i++)
        state->pts[i] = circle_point(i, state->n, state->w);

    crossfree_graph *g = snew(crossfree_graph);
    g->refcount = 1;
    g->edges = newtree234(edge_cmp);
    const char *p = desc;
    while (*p) {
        int a, b;
        if (!read_decimal(&p, state->n, &a) || *p++ != '-' || !read_decimal(&p, state->n, &b))
            break;
        edge *e = snew(edge);
        e->a = std::min(a, b);
        e->b = std::max(a, b);
        assert(e->a != e->b && e->b < state->n);
        if (add234(g->edges, e) != e)
            sfree(e); /* a repeated pair is stored once */
        if (*p == ',')
            p++;
    }
    g->nedges = count234(g->edges);
    g->list = snewn(g->nedges > 0 ? g->nedges : 1, edge);
    for (int i = 0; i < g->nedges; i++)
        g->list[i] = *static_cast<edge *>(index234(g->edges, i));
    state->graph = g;
    state->completed = state->used_solve = state->just_solved = false;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->pts = snewn(state->n, point);
    std::memcpy(ret->pts, state->pts, (size_t)state->n * sizeof(point));
    ret->graph->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    free_graph(state->graph);
    sfree(state->pts);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

namespace {

/* A possibly signed decimal number, saturated well beyond any valid
 * coordinate; false when there is none. */
bool read_long(const char **pp, long *out)
{
    const char *p = *pp;
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        p++;
    }
    int v;
    if (!read_decimal(&p, 1 << 30, &v))
        return false;
    *out = neg ? -v : v;
    *pp = p;
    return true;
}

/*
 * Reads one "P<index>:<x>,<y>/<d>" at *pp. Positions must lie inside the
 * area with a denominator the exact geometry can take; anything else
 * would be off the board or overflow the crossing test.
 */
bool read_point_move(const char **pp, int n, int w, int h, int *index, point *pt)
{
    const char *p = *pp;
    long i, x, y, d;
    if (*p++ != 'P' || !read_long(&p, &i) || *p++ != ':' || !read_long(&p, &x) ||
        *p++ != ',' || !read_long(&p, &y) || *p++ != '/' || !read_long(&p, &d))
        return false;
    if (i < 0 || i >= n || d <= 0 || d > MAX_DENOM)
        return false;
    if (x < 0 || x >= w * d || y < 0 || y >= h * d)
        return false;
    *index = (int)i;
    pt->x = x;
    pt->y = y;
    pt->d = d;
    *pp = p;
    return true;
}

} // namespace

static game_state *execute_move(const game_state *from, const char *move)
{
    const char *p = move;
    bool solve = false;
    if (*p == 'S') {
        solve = true;
        p++;
        if (*p == ';')
            p++;
    }
    /* At least one point move, separated by ";". */
    std::vector<std::pair<int, point>> moves;
    for (;;) {
        int index;
        point pt;
        if (!read_point_move(&p, from->n, from->w, from->h, &index, &pt))
            return nullptr;
        moves.push_back({index, pt});
        if (!*p)
            break;
        if (*p++ != ';')
            return nullptr;
    }

    game_state *ret = dup_game(from);
    ret->just_solved = false;
    if (solve)
        ret->used_solve = ret->just_solved = true;
    for (const auto &m : moves)
        ret->pts[m.first] = m.second;
    if (!ret->completed &&
        !any_crossing(ret->pts, ret->graph->list, ret->graph->nedges))
        ret->completed = true;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Solving: the stored layout, turned to fit the current one.             */

static char *solve_game(const game_state *, const game_state *curr, const char *aux,
                        const char **error)
{
    const int n = curr->n, w = curr->w, h = curr->h;
    if (!aux) {
        *error = "Solution not known for this puzzle";
        return nullptr;
    }

    std::vector<point> sol((size_t)n);
    const char *p = aux;
    if (*p++ != 'S') {
        *error = "Internal error: aux_info badly formatted";
        return nullptr;
    }
    for (int i = 0; i < n; i++) {
        int index;
        if (*p++ != ';' || !read_point_move(&p, n, w, h, &index, &sol[(size_t)i]) ||
            index != i) {
            *error = "Internal error: aux_info badly formatted";
            return nullptr;
        }
    }
    if (*p) {
        *error = "Internal error: aux_info badly formatted";
        return nullptr;
    }

    /*
     * Twice a transformed coordinate, about the centre (w/2, h/2), is
     * (w*d + a*(2x - w*d) + b*(2y - h*d)) / d for the matrix row (a, b).
     * The squared distances to the current points are summed in fixed
     * point (20 fraction bits), which is exact enough to rank the eight
     * candidates and the same on every machine.
     */
    int best = 0;
    int64_t best_score = 0;
    for (int s = 0; s < 8; s++) {
        int m[2][2] = {{0, 0}, {0, 0}};
        m[0][s & 1] = (s & 2) ? 1 : -1;
        m[1][1 - (s & 1)] = (s & 4) ? 1 : -1;
        int64_t score = 0;
        for (int i = 0; i < n; i++) {
            const point &sp = sol[(size_t)i], &cp = curr->pts[i];
            int64_t ox = 2 * sp.x - (int64_t)w * sp.d, oy = 2 * sp.y - (int64_t)h * sp.d;
            int64_t nx = (int64_t)w * sp.d + m[0][0] * ox + m[0][1] * oy;
            int64_t ny = (int64_t)h * sp.d + m[1][0] * ox + m[1][1] * oy;
            /* (nx / 2d) - (cx / cd), over 2 d cd */
            int64_t q = 2 * sp.d * cp.d;
            int64_t dx = ((nx * cp.d - 2 * sp.d * cp.x) * ((int64_t)1 << 20)) / q;
            int64_t dy = ((ny * cp.d - 2 * sp.d * cp.y) * ((int64_t)1 << 20)) / q;
            score += dx * dx + dy * dy;
        }
        if (s == 0 || score < best_score) {
            best = s;
            best_score = score;
        }
    }

    int m[2][2] = {{0, 0}, {0, 0}};
    m[0][best & 1] = (best & 2) ? 1 : -1;
    m[1][1 - (best & 1)] = (best & 4) ? 1 : -1;
    std::string ret = "S";
    for (int i = 0; i < n; i++) {
        const point &sp = sol[(size_t)i];
        int64_t ox = 2 * sp.x - (int64_t)w * sp.d, oy = 2 * sp.y - (int64_t)h * sp.d;
        int64_t nx = (int64_t)w * sp.d + m[0][0] * ox + m[0][1] * oy;
        int64_t ny = (int64_t)h * sp.d + m[1][0] * ox + m[1][1] * oy;
        /* Rounded to the nearest half unit; kept inside the area, where a
         * point at the very edge would otherwise be mirrored onto it. */
        int64_t x = (2 * nx + sp.d) / (2 * sp.d), y = (2 * ny + sp.d) / (2 * sp.d);
        x = std::max<int64_t>(0, std::min<int64_t>(x, 2 * (int64_t)w - 1));
        y = std::max<int64_t>(0, std::min<int64_t>(y, 2 * (int64_t)h - 1));
        append_point_move(ret, i, (long)x, (long)y, 2);
    }
    return dupstr(ret.c_str());
}

static bool game_can_format_as_text_now(const game_params *)
{
    return false;
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->dragpoint = -1;
    ui->newpoint.x = ui->newpoint.y = 0;
    ui->newpoint.d = 1;
    ui->just_dragged = ui->just_moved = false;
    ui->anim_length = 0.0F;
    ui->cursor_point = 0;
    ui->cursor_x = ui->cursor_y = 0;
    ui->show_numbers = false;
    return ui;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    ui->just_moved = ui->just_dragged;
    ui->just_dragged = false;
    ui->dragpoint = -1;
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->used_solve)
        game_completed();
}

namespace {

long pixel(long v, long d, int ts)
{
    return (long)((int64_t)v * ts / d);
}

} // namespace

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int n = state->n;
    const int ts = ds ? ds->tilesize : 0;
    button &= ~KEYMOD_MASK;

    if (ts <= 0)
        return nullptr;

    if (button == MOUSE_PRESS_MIDDLE) {
        ui->show_numbers = !ui->show_numbers;
        return MOVE_UI_UPDATE;
    }

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        int best = -1;
        int64_t bestd = 0;
        for (int i = 0; i < n; i++) {
            int64_t dx = pixel(state->pts[i].x, state->pts[i].d, ts) - (int64_t)x;
            int64_t dy = pixel(state->pts[i].y, state->pts[i].d, ts) - (int64_t)y;
            int64_t dist = dx * dx + dy * dy;
            if (best < 0 || dist < bestd) {
                best = i;
                bestd = dist;
            }
        }
        if (best < 0 || bestd > PICK_DISTANCE_SQ)
            return nullptr;
        ui->dragpoint = best;
        ui->newpoint.x = x;
        ui->newpoint.y = y;
        ui->newpoint.d = ts;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button) && ui->dragpoint < 0) {
        ui->cursor_point += button == CURSOR_SELECT ? 1 : -1;
        if (ui->cursor_point < 0)
            ui->cursor_point = n - 1;
        ui->cursor_point %= n;
        int i = ui->cursor_point;
        ui->dragpoint = i;
        ui->cursor_x = (int)pixel(state->pts[i].x, state->pts[i].d, ts);
        ui->cursor_y = (int)pixel(state->pts[i].y, state->pts[i].d, ts);
        ui->newpoint.x = ui->cursor_x;
        ui->newpoint.y = ui->cursor_y;
        ui->newpoint.d = ts;
        return MOVE_UI_UPDATE;
    }

    if (ui->dragpoint < 0)
        return nullptr;

    if (IS_MOUSE_DRAG(button)) {
        ui->newpoint.x = x;
        ui->newpoint.y = y;
        ui->newpoint.d = ts;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_MOVE(button)) {
        /* Steps of one grid unit. Left and up stop at pixel 0, which lines
         * every point up on the same corners; right and down take no step
         * that would reach the far edge, so the point stays on the board
         * (on that lattice when it was lined up) and drops where it is. */
        const int sizex = state->w * ts, sizey = state->h * ts;
        if (button == CURSOR_LEFT)
            ui->cursor_x = std::max(0, ui->cursor_x - ts);
        else if (button == CURSOR_RIGHT) {
            if (ui->cursor_x + ts < sizex)
                ui->cursor_x += ts;
        } else if (button == CURSOR_UP)
            ui->cursor_y = std::max(0, ui->cursor_y - ts);
        else if (ui->cursor_y + ts < sizey)
            ui->cursor_y += ts;
        ui->newpoint.x = ui->cursor_x;
        ui->newpoint.y = ui->cursor_y;
        ui->newpoint.d = ts;
        return MOVE_UI_UPDATE;
    }

    if (IS_MOUSE_RELEASE(button) || IS_CURSOR_SELECT(button)) {
        int p = ui->dragpoint;
        ui->dragpoint = -1;
        const point &np = ui->newpoint;
        if (np.x >= 0 && np.x < state->w * np.d && np.y >= 0 && np.y < state->h * np.d &&
            np.d <= MAX_DENOM) {
            char buf[120];
            std::snprintf(buf, sizeof(buf), "P%d:%ld,%ld/%ld", p, np.x, np.y, np.d);
            ui->just_dragged = true;
            return dupstr(buf);
        }
        return MOVE_UI_UPDATE;
    }

    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    int w = grid_size(params->n);
    *x = *y = w * tilesize;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    ds->bg = -1; /* everything moves: draw afresh */
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    set_colour(ret, COL_LINE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_OUTLINE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_POINT, 0.0F, 0.0F, 1.0F);
    set_colour(ret, COL_DRAGPOINT, 1.0F, 1.0F, 1.0F);
    set_colour(ret, COL_NEIGHBOUR, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_FLASH1, 0.5F, 0.5F, 0.5F);
    set_colour(ret, COL_FLASH2, 1.0F, 1.0F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->bg = -1;
    ds->dragpoint = -1;
    ds->show_numbers = false;
    ds->n = state->n;
    ds->drawn_x = snewn(state->n, int);
    ds->drawn_y = snewn(state->n, int);
    for (int i = 0; i < state->n; i++)
        ds->drawn_x[i] = ds->drawn_y[i] = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->drawn_x);
    sfree(ds->drawn_y);
    sfree(ds);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int, const game_ui *ui, float anim_time,
                        float flash_time)
{
    const int n = state->n, ts = ds->tilesize, size = state->w * ts;
    if (ts <= 0)
        return;

    int bg = COL_BACKGROUND;
    if (flash_time > 0)
        bg = ((int)(flash_time * 4 / FLASH_TIME)) % 2 ? COL_FLASH2 : COL_FLASH1;

    float f = 1.0F;
    if (oldstate && ui->anim_length > 0)
        f = std::min(1.0F, std::max(0.0F, anim_time / ui->anim_length));

    std::vector<int> px((size_t)n), py((size_t)n);
    for (int i = 0; i < n; i++) {
        point p = state->pts[i];
        if (i == ui->dragpoint) {
            p = ui->newpoint;
        } else if (oldstate) {
            /* Interpolated over the product of the two denominators. */
            const point &o = oldstate->pts[i], &q = state->pts[i];
            int64_t dd = (int64_t)o.d * q.d;
            int64_t ox = (int64_t)o.x * q.d, oy = (int64_t)o.y * q.d;
            int64_t nx = (int64_t)q.x * o.d, ny = (int64_t)q.y * o.d;
            int64_t ix = ox + (int64_t)((double)(nx - ox) * f);
            int64_t iy = oy + (int64_t)((double)(ny - oy) * f);
            px[(size_t)i] = (int)(ix * ts / dd);
            py[(size_t)i] = (int)(iy * ts / dd);
            continue;
        }
        px[(size_t)i] = (int)pixel(p.x, p.d, ts);
        py[(size_t)i] = (int)pixel(p.y, p.d, ts);
    }

    bool same = ds->bg == bg && ds->dragpoint == ui->dragpoint &&
        ds->show_numbers == ui->show_numbers;
    for (int i = 0; same && i < n; i++)
        if (ds->drawn_x[i] != px[(size_t)i] || ds->drawn_y[i] != py[(size_t)i])
            same = false;
    if (same)
        return;

    clip(dr, 0, 0, size, size);
    draw_rect(dr, 0, 0, size, size, bg);

    const crossfree_graph *g = state->graph;
    std::vector<unsigned char> neighbour((size_t)n, 0);
    for (int e = 0; e < g->nedges; e++) {
        int a = g->list[e].a, b = g->list[e].b;
        draw_line(dr, px[(size_t)a], py[(size_t)a], px[(size_t)b], py[(size_t)b], COL_LINE);
        if (a == ui->dragpoint)
            neighbour[(size_t)b] = 1;
        if (b == ui->dragpoint)
            neighbour[(size_t)a] = 1;
    }

    /* Plain points, then those joined to the dragged one, then that one,
     * so that the ones that matter are on top. */
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < n; i++) {
            int colour;
            if (i == ui->dragpoint)
                colour = COL_DRAGPOINT;
            else if (neighbour[(size_t)i])
                colour = COL_NEIGHBOUR;
            else
                colour = COL_POINT;
            if ((colour == COL_POINT && round != 0) || (colour == COL_NEIGHBOUR && round != 1) ||
                (colour == COL_DRAGPOINT && round != 2))
                continue;
            int x = px[(size_t)i], y = py[(size_t)i];
            if (ui->show_numbers) {
                char buf[20];
                std::snprintf(buf, sizeof(buf), "%d", i);
                draw_circle(dr, x, y, NUMBER_RADIUS, bg, colour);
                draw_text(dr, x, y, FONT_VARIABLE, NUMBER_FONT, ALIGN_VCENTRE | ALIGN_HCENTRE,
                          colour, buf);
            } else {
                draw_circle(dr, x, y, POINT_RADIUS, colour, COL_OUTLINE);
            }
        }
    }

    unclip(dr);
    draw_update(dr, 0, 0, size, size);

    ds->bg = bg;
    ds->dragpoint = ui->dragpoint;
    ds->show_numbers = ui->show_numbers;
    for (int i = 0; i < n; i++) {
        ds->drawn_x[i] = px[(size_t)i];
        ds->drawn_y[i] = py[(size_t)i];
    }
}

static float game_anim_length(const game_state *oldstate, const game_state *newstate, int dir,
                              game_ui *ui)
{
    float len;
    if (ui->just_moved)
        len = 0.0F;
    else if ((dir < 0 ? oldstate : newstate)->just_solved)
        len = SOLVE_ANIM_TIME;
    else
        len = MOVE_ANIM_TIME;
    ui->anim_length = len;
    return len;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate, int,
                               game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->used_solve &&
        !newstate->used_solve)
        return FLASH_TIME;
    return 0.0F;
}

extern const game crossfree;
const game crossfree = {
    .name = "Crossfree",
    .help_topic = "games.crossfree",
    .help_id = "crossfree",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
    .dup_params = dup_flat_params<sizeof(game_params)>,
    .game_configure = game_configure,
    .custom_params = custom_params,
    .validate_params = validate_params,
    .new_game_desc = new_game_desc,
    .validate_desc = validate_desc,
    .new_game = new_game,
    .dup_game = dup_game,
    .free_game = free_game,
    .can_solve = true,
    .solve_game = solve_game,
    .game_can_format_as_text_now = game_can_format_as_text_now,
    .new_ui = new_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 64,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_anim_length = game_anim_length,
    .game_flash_length = game_flash_length,
    .flags = SOLVE_ANIMATES,
};

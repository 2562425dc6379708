/*
 * tumbler.cpp: roll a solid over a grid to collect coloured faces.
 *
 * A regular solid stands on one cell of a grid whose cells have the shape
 * of its faces: a cube on squares; a tetrahedron, an octahedron or an
 * icosahedron on triangles. As many cells are coloured as the solid has
 * faces. The player tips the solid over an edge of the face it stands on
 * onto the neighbouring cell. When it lands, the colours of that cell and
 * of the face now at the bottom are exchanged: a coloured cell paints a
 * plain face and turns plain, a coloured face leaves its colour on a plain
 * cell, and two coloured or two plain ones stay as they are. The puzzle is
 * solved when every face is coloured. The solid starts with plain faces.
 *
 * Parameters: "SWxH": S the solid, 'c' cube, 't' tetrahedron, 'o'
 * octahedron, 'i' icosahedron; W and H the width and height in cells.
 * On a triangle grid a row holds W triangles, pointing up and down in
 * turn; the cell at column x, row y points up when x + y is even.
 *
 * Description: "X,Y,CELLS": the solid's column and row, then one
 * character per cell in row-major order, '1' coloured and '0' plain.
 *
 * Moves: "MX,Y" rolls the solid onto the neighbouring cell at column X,
 * row Y.
 */
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

#define ROLL_TIME 0.22F
#define FLASH_FRAME 0.12F

/* Larger grids could neither be shown nor played on the screen. */
#define MAX_SIDE 30

enum {
    COL_BACKGROUND,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_CELL,
    COL_GRID,
    COL_PAINT,
    COL_PAINT_DARK,
    COL_FACE,
    COL_FACE_DARK,
    COL_OUTLINE,
    NCOLOURS
};

enum { SOLID_CUBE, SOLID_TETRA, SOLID_OCTA, SOLID_ICOSA, NSOLIDS };

static const char solid_letters[] = "ctoi";
static const char *const solid_names[NSOLIDS] = {"Cube", "Tetrahedron", "Octahedron",
                                                 "Icosahedron"};

struct game_params {
    int solid; /* -1 for an unknown letter */
    int w, h;
};

struct game_state {
    int solid, w, h;
    int pos;          /* cell the solid stands on */
    int face, rot;    /* orientation: see solid_model */
    unsigned long faces; /* bit f set: face f coloured */
    unsigned char *cells; /* 1 coloured, 0 plain */
    int rolls;
    int completed; /* roll count at completion, 0 while not complete */
};

/* ---------------------------------------------------------------------- */
/* The solids.                                                            */

namespace {

struct vec3 {
    double x, y, z;
};

vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator*(vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/*
 * A solid: its vertices, and its faces as vertex cycles, all turning the
 * same way seen from outside. The orientation of a solid on a cell is a
 * face f and a rotation r: face f is at the bottom, and its vertex
 * (k + r) mod n stands on corner k of the cell. The cell corners are
 * listed turning the same way on every cell (see cell_corners), so a roll
 * is pure bookkeeping: adj gives, for edge e of face f (from its vertex e
 * to vertex e + 1), the face g across it and the index m at which g lists
 * the same edge the other way round.
 */
struct solid_model {
    int nfaces, nsides;
    std::vector<vec3> verts;
    std::vector<std::vector<int>> faces;
    std::vector<std::vector<std::pair<int, int>>> adj;
    double edge;
    double depth; /* perspective depth of the drawing, in edge lengths */
};

solid_model build_solid(int kind)
{
    solid_model s;
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    if (kind == SOLID_CUBE) {
        for (int v = 0; v < 8; v++)
            s.verts.push_back({v & 1 ? 1.0 : -1.0, v & 2 ? 1.0 : -1.0, v & 4 ? 1.0 : -1.0});
        s.faces = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                   {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        s.depth = 0.8;
    } else {
        if (kind == SOLID_TETRA) {
            s.verts = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
            s.depth = 0.8;
        } else if (kind == SOLID_OCTA) {
            s.verts = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            s.depth = 0.65;
        } else {
            for (int i = 0; i < 4; i++) {
                double a = i & 1 ? -1.0 : 1.0, b = i & 2 ? -phi : phi;
                s.verts.push_back({0, a, b});
                s.verts.push_back({a, b, 0});
                s.verts.push_back({b, 0, a});
            }
            s.depth = 0.25;
        }
        /* Faces: the triples of mutually nearest vertices. */
        int nv = (int)s.verts.size();
        double best = 1e9;
        for (int a = 0; a < nv; a++)
            for (int b = a + 1; b < nv; b++) {
                vec3 d = s.verts[(size_t)a] - s.verts[(size_t)b];
                if (dot(d, d) < best)
                    best = dot(d, d);
            }
        auto near = [&](int a, int b) {
            vec3 d = s.verts[(size_t)a] - s.verts[(size_t)b];
            return std::fabs(dot(d, d) - best) < 1e-6;
        };
        for (int a = 0; a < nv; a++)
            for (int b = a + 1; b < nv; b++)
                for (int c = b + 1; c < nv; c++)
                    if (near(a, b) && near(b, c) && near(a, c))
                        s.faces.push_back({a, b, c});
    }
    s.nfaces = (int)s.faces.size();
    s.nsides = (int)s.faces[0].size();
    {
        vec3 d = s.verts[(size_t)s.faces[0][0]] - s.verts[(size_t)s.faces[0][1]];
        s.edge = std::sqrt(dot(d, d));
    }
    /* Every face turning anticlockwise seen from outside (the centre of
     * each solid is the origin). */
    for (auto &f : s.faces) {
        vec3 a = s.verts[(size_t)f[0]], b = s.verts[(size_t)f[1]], c = s.verts[(size_t)f[2]];
        if (dot(cross(b - a, c - a), a) < 0) {
            for (size_t i = 1, j = f.size() - 1; i < j; i++, j--)
                std::swap(f[i], f[j]);
        }
    }
    int n = s.nsides;
    s.adj.assign((size_t)s.nfaces, std::vector<std::pair<int, int>>((size_t)n, {-1, -1}));
    for (int f = 0; f < s.nfaces; f++)
        for (int e = 0; e < n; e++) {
            int a = s.faces[(size_t)f][(size_t)e], b = s.faces[(size_t)f][(size_t)((e + 1) % n)];
            for (int g = 0; g < s.nfaces; g++)
                for (int m = 0; m < n; m++)
                    if (g != f && s.faces[(size_t)g][(size_t)m] == b &&
                        s.faces[(size_t)g][(size_t)((m + 1) % n)] == a)
                        s.adj[(size_t)f][(size_t)e] = {g, m};
            assert(s.adj[(size_t)f][(size_t)e].first >= 0);
        }
    return s;
}

const solid_model &solid(int kind)
{
    static const solid_model models[NSOLIDS] = {build_solid(0), build_solid(1),
                                                build_solid(2), build_solid(3)};
    return models[kind];
}

int solid_nfaces(int kind)
{
    static const int n[NSOLIDS] = {6, 4, 8, 20};
    return n[kind];
}

bool triangular(int kind)
{
    return kind != SOLID_CUBE;
}

/*
 * The neighbour of cell (x, y) across its edge `slot`, and the slot of the
 * same edge seen from the neighbour; false when it lies off the grid.
 * Squares: 0 left, 1 bottom, 2 right, 3 top. Triangles pointing up: 0
 * upper left, 1 bottom, 2 upper right; pointing down: 0 lower left,
 * 1 lower right, 2 top. Edge k runs from corner k to corner k + 1.
 */
bool neighbour(int kind, int w, int h, int x, int y, int slot, int *nx, int *ny, int *nslot)
{
    int dx = 0, dy = 0, ns;
    if (!triangular(kind)) {
        static const int sdx[4] = {-1, 0, 1, 0}, sdy[4] = {0, 1, 0, -1};
        dx = sdx[slot];
        dy = sdy[slot];
        ns = (slot + 2) % 4;
    } else if ((x + y) % 2 == 0) {
        static const int udx[3] = {-1, 0, 1}, udy[3] = {0, 1, 0}, uns[3] = {1, 2, 0};
        dx = udx[slot];
        dy = udy[slot];
        ns = uns[slot];
    } else {
        static const int ddx[3] = {-1, 1, 0}, ddy[3] = {0, 0, -1}, dns[3] = {2, 0, 1};
        dx = ddx[slot];
        dy = ddy[slot];
        ns = dns[slot];
    }
    x += dx;
    y += dy;
    if (x < 0 || x >= w || y < 0 || y >= h)
        return false;
    *nx = x;
    *ny = y;
    *nslot = ns;
    return true;
}

/* The orientation after rolling across cell edge `slot` onto a cell that
 * sees the same edge as `nslot`. */
void roll(const solid_model &s, int face, int rot, int slot, int nslot, int *nface, int *nrot)
{
    int n = s.nsides;
    int e = (slot + rot) % n;
    std::pair<int, int> gm = s.adj[(size_t)face][(size_t)e];
    *nface = gm.first;
    *nrot = ((gm.second - nslot) % n + n) % n;
}

/* Exchanges the colours of the cell under the solid and its bottom face. */
void land(game_state *st)
{
    unsigned long bit = 1UL << st->face;
    bool face_col = (st->faces & bit) != 0;
    bool cell_col = st->cells[st->pos] != 0;
    if (face_col == cell_col)
        return;
    st->faces ^= bit;
    st->cells[st->pos] = face_col ? 1 : 0;
}

unsigned long all_faces(int kind)
{
    return (1UL << solid_nfaces(kind)) - 1;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->solid = SOLID_CUBE;
    ret->w = ret->h = 4;
    return ret;
}

/* No icosahedron: in a triangle small enough for a grid of the cells it
 * needs to fit the screen, its twenty faces cannot be told apart. It can
 * still be chosen in the configuration. */
static const struct {
    int solid, w, h;
} tumbler_presets[] = {
    {SOLID_CUBE, 4, 4},  {SOLID_CUBE, 5, 5}, {SOLID_CUBE, 6, 6},
    {SOLID_TETRA, 7, 4}, {SOLID_OCTA, 9, 5},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(tumbler_presets) / sizeof(*tumbler_presets)))
        return false;
    game_params *ret = snew(game_params);
    ret->solid = tumbler_presets[i].solid;
    ret->w = tumbler_presets[i].w;
    ret->h = tumbler_presets[i].h;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%s %dx%d", solid_names[ret->solid], ret->w, ret->h);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    const char *p = string;
    ret->solid = SOLID_CUBE;
    if (*p && !(*p >= '0' && *p <= '9')) {
        const char *q = std::strchr(solid_letters, *p);
        ret->solid = q ? (int)(q - solid_letters) : -1;
        p++;
    }
    read_wxh(p, &ret->w, &ret->h);
}

static char *encode_params(const game_params *params, bool)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%dx%d",
                  params->solid >= 0 && params->solid < NSOLIDS ? solid_letters[params->solid] : '?',
                  params->w, params->h);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(4, config_item);
    ret[0] = cfg_choices("Solid", ":Cube:Tetrahedron:Octahedron:Icosahedron",
                         params->solid >= 0 && params->solid < NSOLIDS ? params->solid : 0);
    cfg_size_rows(ret + 1, params->w, params->h);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->solid = cfg[0].ival;
    read_cfg_size(cfg + 1, &ret->w, &ret->h);
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (params->solid < 0 || params->solid >= NSOLIDS)
        return "Unknown solid";
    if (!triangular(params->solid) && (params->w < 3 || params->h < 3))
        return "Width and height must both be at least three";
    if (triangular(params->solid) && (params->w < 3 || params->h < 2))
        return "Width must be at least three and height at least two";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Width and height must not be unreasonably large";
    if (params->w * params->h < solid_nfaces(params->solid) + 3)
        return "Grid must have at least three cells more than the solid has faces";
    /* With fewer, the generator's walk seldom finds a way to put all
     * twenty colours down and takes seconds. */
    if (params->solid == SOLID_ICOSA && params->w * params->h < 40)
        return "An icosahedron needs a grid of at least 40 cells";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

/*
 * Plays backwards from a solved position: the solid, all faces coloured,
 * stands on a plain grid. Undoing a roll exchanges the colours of the cell
 * and the bottom face, then rolls back to the previous cell, so every
 * position the walk passes through leads forwards to the solved one. A
 * free walk first scatters the colours; then the walk prefers steps after
 * which a coloured bottom face meets a plain cell and leaves its colour,
 * and avoids those after which a plain face would take a colour back,
 * until every face is plain and the solid stands on a plain cell. The start orientation does
 * not matter: with all faces plain, any orientation is as good as any
 * other by the symmetry of the solid, so the puzzle always starts in the
 * same one.
 */
static char *new_game_desc(const game_params *params, random_state *rs, char **,
                           bool)
{
    const solid_model &s = solid(params->solid);
    int w = params->w, h = params->h, n = w * h;
    std::vector<unsigned char> cells((size_t)n);
    int pos = 0;

    for (;;) {
        std::fill(cells.begin(), cells.end(), 0);
        pos = (int)random_upto(rs, (unsigned long)n);
        int face = (int)random_upto(rs, (unsigned long)s.nfaces);
        int rot = (int)random_upto(rs, (unsigned long)s.nsides);
        unsigned long faces = all_faces(params->solid);
        int free_steps = 6 * n, limit = free_steps + 40 * n;
        bool done = false;
        for (int step = 0; step < limit; step++) {
            unsigned long bit = 1UL << face;
            bool fc = (faces & bit) != 0, cc = cells[(size_t)pos] != 0;
            if (fc != cc) {
                faces ^= bit;
                cells[(size_t)pos] = fc ? 1 : 0;
            }
            int x = pos % w, y = pos / w;
            /* Each neighbour with the orientation on arriving there, and
             * what the exchange before leaving it would do: 2 leave a
             * colour there, 1 nothing, 0 pick one up again. */
            int cand[4][4], ncand = 0, nbest = 0, best = -1;
            for (int k = 0; k < s.nsides; k++) {
                int nx = 0, ny = 0, ns = 0;
                if (!neighbour(params->solid, w, h, x, y, k, &nx, &ny, &ns))
                    continue;
                int nf, nr, d = ny * w + nx;
                roll(s, face, rot, k, ns, &nf, &nr);
                bool nfc = (faces >> nf) & 1, ncc = cells[(size_t)d] != 0;
                cand[ncand][0] = d;
                cand[ncand][1] = nf;
                cand[ncand][2] = nr;
                cand[ncand][3] = nfc && !ncc ? 2 : nfc == ncc ? 1 : 0;
                if (cand[ncand][3] > best) {
                    best = cand[ncand][3];
                    nbest = 0;
                }
                if (cand[ncand][3] == best)
                    nbest++;
                ncand++;
            }
            assert(ncand > 0);
            /* The free walk goes anywhere. Then a step that picks up no
             * colour; one that puts a colour down only now and then, so
             * that the colours end up spread out rather than along the
             * last few steps. */
            int pick;
            if (step >= free_steps && best == 2 && random_upto(rs, 3) != 0) {
                int nok = 0;
                for (int i = 0; i < ncand; i++)
                    nok += cand[i][3] > 0;
                int k = (int)random_upto(rs, (unsigned long)nok);
                for (pick = 0;; pick++)
                    if (cand[pick][3] > 0 && k-- == 0)
                        break;
            } else if (step >= free_steps) {
                int k = (int)random_upto(rs, (unsigned long)nbest);
                for (pick = 0;; pick++)
                    if (cand[pick][3] == best && k-- == 0)
                        break;
            } else {
                pick = (int)random_upto(rs, (unsigned long)ncand);
            }
            face = cand[pick][1];
            rot = cand[pick][2];
            pos = cand[pick][0];
            if (step >= free_steps && faces == 0 && !cells[(size_t)pos]) {
                done = true;
                break;
            }
        }
        if (done)
            break;
    }

    std::string ret = std::to_string(pos % w) + "," + std::to_string(pos / w) + ",";
    for (int i = 0; i < n; i++)
        ret += cells[(size_t)i] ? '1' : '0';
    return dupstr(ret.c_str());
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    const char *p = desc;
    int x, y;
    if (!read_decimal(&p, MAX_SIDE, &x) || *p != ',')
        return "Expected the solid's position as column,row";
    p++;
    if (!read_decimal(&p, MAX_SIDE, &y))
        return "Expected the solid's position as column,row";
    if (x >= params->w || y >= params->h)
        return "Solid position lies outside the grid";
    if (*p != ',')
        return "Expected a comma after the solid's position";
    p++;
    int n = params->w * params->h, count = 0;
    for (int i = 0; i < n; i++, p++) {
        if (!*p)
            return "Not enough cells in description";
        if (*p != '0' && *p != '1')
            return "Cells must be given as 0 and 1";
        count += *p == '1';
    }
    if (*p)
        return "Too many cells in description";
    if (count != solid_nfaces(params->solid))
        return "Number of coloured cells must equal the number of faces of the solid";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    game_state *st = snew(game_state);
    st->solid = params->solid;
    st->w = params->w;
    st->h = params->h;
    const char *p = desc;
    int x = 0, y = 0;
    read_decimal(&p, MAX_SIDE, &x);
    p++;
    read_decimal(&p, MAX_SIDE, &y);
    p++;
    st->pos = y * st->w + x;
    st->face = st->rot = 0;
    st->faces = 0;
    int n = st->w * st->h;
    st->cells = snewn(n, unsigned char);
    for (int i = 0; i < n; i++)
        st->cells[i] = p[i] == '1';
    st->rolls = 0;
    st->completed = 0;
    return st;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    int n = state->w * state->h;
    ret->cells = snewn(n, unsigned char);
    std::memcpy(ret->cells, state->cells, (size_t)n);
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->cells);
    sfree(state);
}

static char *solve_game(const game_state *, const game_state *, const char *,
                        const char **error)
{
    *error = "Tumbler cannot solve puzzles";
    return nullptr;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->completed && newstate->completed)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Geometry on the screen.                                                */

struct game_drawstate {
    int tilesize;
};

/* Square grids: ts a side; triangle grids: ts (even) a side, th the
 * height of a row. */
static int tri_height(int ts)
{
    return (ts * 866 + 500) / 1000;
}

static int border_of(int kind, int ts)
{
    return triangular(kind) ? ts / 4 : ts / 2;
}

/* Corner k of the cell, in pixels; the corners turn the same way on every
 * cell, edge k joining corner k to corner k + 1 (slots as in neighbour). */
static int cell_corners(int kind, int ts, int x, int y, int *xy)
{
    int b = border_of(kind, ts);
    if (!triangular(kind)) {
        int x0 = b + x * ts, y0 = b + y * ts;
        int c[8] = {x0, y0, x0, y0 + ts, x0 + ts, y0 + ts, x0 + ts, y0};
        std::memcpy(xy, c, sizeof(c));
        return 4;
    }
    int half = ts / 2, th = tri_height(ts);
    int left = b + x * half, top = b + y * th;
    if ((x + y) % 2 == 0) {
        int c[6] = {left + half, top, left, top + th, left + 2 * half, top + th};
        std::memcpy(xy, c, sizeof(c));
    } else {
        int c[6] = {left, top, left + half, top + th, left + 2 * half, top};
        std::memcpy(xy, c, sizeof(c));
    }
    return 3;
}

static void area_size(int kind, int w, int h, int ts, int *x, int *y)
{
    int b = border_of(kind, ts);
    if (!triangular(kind)) {
        *x = w * ts + 2 * b;
        *y = h * ts + 2 * b;
    } else {
        *x = (w + 1) * (ts / 2) + 2 * b;
        *y = h * tri_height(ts) + 2 * b;
    }
}

/* The cell under a point, or -1. */
static int cell_at(int kind, int w, int h, int ts, int px, int py)
{
    int b = border_of(kind, ts);
    if (!triangular(kind)) {
        if (px < b || py < b)
            return -1;
        int x = (px - b) / ts, y = (py - b) / ts;
        return x < w && y < h ? y * w + x : -1;
    }
    int th = tri_height(ts), half = ts / 2;
    if (py < b || px < b)
        return -1;
    int y = (py - b) / th;
    if (y >= h)
        return -1;
    int u = (px - b) / half;
    for (int x = u - 1; x <= u; x++) {
        if (x < 0 || x >= w)
            continue;
        int c[6];
        cell_corners(kind, ts, x, y, c);
        bool inside = true;
        for (int k = 0; k < 3 && inside; k++) {
            int ax = c[2 * k], ay = c[2 * k + 1];
            int bx = c[2 * ((k + 1) % 3)], by = c[2 * ((k + 1) % 3) + 1];
            long cr = (long)(bx - ax) * (py - ay) - (long)(by - ay) * (px - ax);
            /* Corners turn anticlockwise on the screen: inside is on the
             * right of each edge in screen terms. */
            inside = cr <= 0;
        }
        if (inside)
            return y * w + x;
    }
    return -1;
}

/* The slot of the solid's cell that leads to cell `target`, or -1. */
static int slot_towards(const game_state *st, int target)
{
    int x = st->pos % st->w, y = st->pos / st->w;
    int n = triangular(st->solid) ? 3 : 4;
    for (int k = 0; k < n; k++) {
        int nx, ny, ns;
        if (neighbour(st->solid, st->w, st->h, x, y, k, &nx, &ny, &ns) &&
            ny * st->w + nx == target)
            return k;
    }
    return -1;
}

static char *interpret_move(const game_state *state, game_ui *, const game_drawstate *ds,
                            int x, int y, int button)
{
    int w = state->w, h = state->h;
    int px = state->pos % w, py = state->pos / w;
    int target = -1;
    bool tri = triangular(state->solid);
    bool up = (px + py) % 2 == 0;

    if (button == LEFT_BUTTON) {
        target = cell_at(state->solid, w, h, ds->tilesize, x, y);
        if (target < 0)
            return nullptr;
    } else {
        int keypad = button & KEYMOD_KEYPAD;
        button &= ~KEYMOD_MASK;
        int dx = 0, dy = 0;
        if (button == CURSOR_LEFT || (keypad && button == '4'))
            dx = -1;
        else if (button == CURSOR_RIGHT || (keypad && button == '6'))
            dx = 1;
        else if (button == CURSOR_UP || (keypad && button == '8'))
            dy = -1;
        else if (button == CURSOR_DOWN || (keypad && button == '2'))
            dy = 1;
        else if (tri && keypad && (button == '7' || button == '9') && up)
            dx = button == '7' ? -1 : 1;
        else if (tri && keypad && (button == '1' || button == '3') && !up)
            dx = button == '1' ? -1 : 1;
        else
            return nullptr;
        /* A triangle has no edge pointing away from its tip. */
        if (tri && dy != 0 && (dy < 0) == up)
            return nullptr;
        int nx = px + dx, ny = py + dy;
        if (nx < 0 || nx >= w || ny < 0 || ny >= h)
            return nullptr;
        target = ny * w + nx;
    }
    if (slot_towards(state, target) < 0)
        return nullptr;
    char buf[40];
    std::snprintf(buf, sizeof(buf), "M%d,%d", target % w, target / w);
    return dupstr(buf);
}

static game_state *execute_move(const game_state *from, const char *move)
{
    const char *p = move;
    int x, y;
    if (*p++ != 'M' || !read_decimal(&p, MAX_SIDE, &x) || *p++ != ',' ||
        !read_decimal(&p, MAX_SIDE, &y) || *p)
        return nullptr;
    if (x >= from->w || y >= from->h)
        return nullptr;
    int target = y * from->w + x;
    int slot = slot_towards(from, target);
    if (slot < 0)
        return nullptr;
    int nx = 0, ny = 0, ns = 0;
    neighbour(from->solid, from->w, from->h, from->pos % from->w, from->pos / from->w, slot,
              &nx, &ny, &ns);
    game_state *ret = dup_game(from);
    roll(solid(from->solid), from->face, from->rot, slot, ns, &ret->face, &ret->rot);
    ret->pos = target;
    land(ret);
    ret->rolls++;
    if (!ret->completed && ret->faces == all_faces(ret->solid))
        ret->completed = ret->rolls;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    int kind = params->solid >= 0 && params->solid < NSOLIDS ? params->solid : 0;
    area_size(kind, params->w, params->h, tilesize & ~1, x, y);
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize & ~1;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    float bg = ret[COL_BACKGROUND * 3];
    float cell = bg * 1.15F > 1 ? 1 : bg * 1.15F;
    set_colour(ret, COL_CELL, cell, cell, cell);
    set_colour(ret, COL_GRID, bg * 0.5F, bg * 0.5F, bg * 0.5F);
    set_colour(ret, COL_PAINT, 0.15F, 0.45F, 0.95F);
    set_colour(ret, COL_PAINT_DARK, 0.08F, 0.28F, 0.70F);
    set_colour(ret, COL_FACE, 1.0F, 1.0F, 0.92F);
    set_colour(ret, COL_FACE_DARK, 0.80F, 0.80F, 0.70F);
    set_colour(ret, COL_OUTLINE, 0.0F, 0.0F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds);
}

namespace {

struct placed {
    std::vector<vec3> w; /* vertices on the screen, z upwards, in pixels */
    double cx, cy;       /* centre of the cell below */
};

/* The solid standing on a cell in an orientation: an affine map taking
 * the bottom face's vertices exactly onto the cell's corners. */
placed place(const solid_model &s, int kind, int ts, int cellw, int pos, int face, int rot)
{
    int xy[8];
    int n = cell_corners(kind, ts, pos % cellw, pos / cellw, xy);
    const std::vector<int> &f = s.faces[(size_t)face];
    vec3 v0 = s.verts[(size_t)f[(size_t)rot]];
    vec3 b1 = s.verts[(size_t)f[(size_t)((rot + 1) % n)]] - v0;
    vec3 b2 = s.verts[(size_t)f[(size_t)((rot + n - 1) % n)]] - v0;
    vec3 nrm = cross(b1, b2);
    double nl = std::sqrt(dot(nrm, nrm));
    nrm = nrm * (1.0 / nl);
    if (dot(nrm, v0) > 0) /* inwards, towards the origin */
        nrm = nrm * -1.0;
    vec3 c0 = {(double)xy[0], (double)xy[1], 0};
    vec3 t1 = vec3{(double)xy[2], (double)xy[3], 0} - c0;
    vec3 t2 = vec3{(double)xy[2 * (n - 1)], (double)xy[2 * (n - 1) + 1], 0} - c0;
    vec3 t3 = {0, 0, (double)ts / s.edge};
    double g11 = dot(b1, b1), g12 = dot(b1, b2), g22 = dot(b2, b2);
    double det = g11 * g22 - g12 * g12;
    placed ret;
    ret.cx = ret.cy = 0;
    for (int k = 0; k < n; k++) {
        ret.cx += xy[2 * k];
        ret.cy += xy[2 * k + 1];
    }
    ret.cx /= n;
    ret.cy /= n;
    for (const vec3 &v : s.verts) {
        vec3 d = v - v0;
        double p1 = dot(d, b1), p2 = dot(d, b2);
        double a = (p1 * g22 - p2 * g12) / det, b = (p2 * g11 - p1 * g12) / det;
        double c = dot(d, nrm);
        ret.w.push_back(c0 + t1 * a + t2 * b + t3 * c);
    }
    return ret;
}

/* Turns point p by angle t about the axis through o along unit u. */
vec3 turn(vec3 p, vec3 o, vec3 u, double t)
{
    vec3 d = p - o;
    vec3 par = u * dot(d, u);
    vec3 perp = d - par;
    return o + par + perp * std::cos(t) + cross(u, perp) * std::sin(t);
}

} // namespace

static void draw_solid(drawing *dr, const game_drawstate *ds, const solid_model &s,
                       const std::vector<vec3> &wv, double cx, double cy,
                       const game_state *st, const unsigned long faces)
{
    int ts = ds->tilesize;
    double depth = s.depth * ts;
    /* The solid is drawn as seen through its bottom from just below the
     * board and mirrored back: the bottom face becomes a rim around the
     * picture, every other face lies inside it, the top in the middle. */
    bool tri = triangular(st->solid);
    double outer = tri ? 0.88 : 0.82, inner = outer * (tri ? 0.8 : 0.72);
    vec3 centroid = {0, 0, 0};
    for (const vec3 &v : wv)
        centroid = centroid + v;
    centroid = centroid * (1.0 / (double)wv.size());
    vec3 eye = {cx, cy, -depth};
    for (int pass = 0; pass < 2; pass++) {
        for (int f = 0; f < s.nfaces; f++) {
            const std::vector<int> &fv = s.faces[(size_t)f];
            vec3 a = wv[(size_t)fv[0]], b = wv[(size_t)fv[1]], c = wv[(size_t)fv[2]];
            vec3 nrm = cross(b - a, c - a);
            if (dot(nrm, a - centroid) < 0)
                nrm = nrm * -1.0;
            bool facing_eye = dot(eye - a, nrm) > 0;
            if (facing_eye != (pass == 0))
                continue;
            double scale = pass == 0 ? outer : inner;
            int coords[8];
            int n = (int)fv.size();
            for (int k = 0; k < n; k++) {
                vec3 p = wv[(size_t)fv[(size_t)k]];
                double sz = depth / (depth + (p.z > 0 ? p.z : 0)) * scale;
                coords[2 * k] = (int)std::lround(cx + (p.x - cx) * sz);
                coords[2 * k + 1] = (int)std::lround(cy + (p.y - cy) * sz);
            }
            bool col = (faces >> f) & 1;
            /* Faces standing steeply are shaded darker. */
            double steep = std::fabs(nrm.z) / std::sqrt(dot(nrm, nrm));
            bool dark = steep < 0.75;
            int fill = col ? (dark ? COL_PAINT_DARK : COL_PAINT) : (dark ? COL_FACE_DARK : COL_FACE);
            draw_polygon(dr, coords, n, fill, COL_OUTLINE);
        }
    }
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int, const game_ui *, float animtime,
                        float flashtime)
{
    int ts = ds->tilesize;
    int kind = state->solid;
    int aw, ah;
    area_size(kind, state->w, state->h, ts, &aw, &ah);
    const solid_model &s = solid(kind);

    bool flash = flashtime > 0 && ((int)(flashtime / FLASH_FRAME)) % 2 == 0;
    draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);

    /* Cells: while rolling, the cell being left keeps its colours until
     * the solid lands. */
    const game_state *cellsrc = oldstate ? oldstate : state;
    for (int y = 0; y < state->h; y++)
        for (int x = 0; x < state->w; x++) {
            int xy[8];
            int n = cell_corners(kind, ts, x, y, xy);
            int fill = cellsrc->cells[y * state->w + x] ? COL_PAINT : COL_CELL;
            if (flash && fill == COL_CELL)
                fill = COL_HIGHLIGHT;
            draw_polygon(dr, xy, n, fill, COL_GRID);
        }

    if (oldstate && oldstate->pos != state->pos) {
        double t = animtime / ROLL_TIME;
        if (t < 0)
            t = 0;
        if (t > 1)
            t = 1;
        placed a = place(s, kind, ts, state->w, oldstate->pos, oldstate->face, oldstate->rot);
        placed b = place(s, kind, ts, state->w, state->pos, state->face, state->rot);
        /* The hinge: the corners the two cells share. */
        int xa[8], xb[8];
        int n = cell_corners(kind, ts, oldstate->pos % state->w, oldstate->pos / state->w, xa);
        cell_corners(kind, ts, state->pos % state->w, state->pos / state->w, xb);
        std::vector<vec3> hinge;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (xa[2 * i] == xb[2 * j] && xa[2 * i + 1] == xb[2 * j + 1])
                    hinge.push_back({(double)xa[2 * i], (double)xa[2 * i + 1], 0});
        std::vector<vec3> wv = a.w;
        if (hinge.size() == 2) {
            vec3 u = hinge[1] - hinge[0];
            u = u * (1.0 / std::sqrt(dot(u, u)));
            /* The turn that takes the old placement to the new one, found
             * from the vertex farthest from the hinge. */
            double best = -1, angle = 0;
            for (size_t v = 0; v < a.w.size(); v++) {
                vec3 pa = a.w[v] - hinge[0], pb = b.w[v] - hinge[0];
                pa = pa - u * dot(pa, u);
                pb = pb - u * dot(pb, u);
                if (dot(pa, pa) > best) {
                    best = dot(pa, pa);
                    angle = std::atan2(dot(cross(pa, pb), u), dot(pa, pb));
                }
            }
            for (size_t v = 0; v < wv.size(); v++)
                wv[v] = turn(a.w[v], hinge[0], u, angle * t);
        }
        double cx = a.cx + (b.cx - a.cx) * t, cy = a.cy + (b.cy - a.cy) * t;
        draw_solid(dr, ds, s, wv, cx, cy, state, oldstate->faces);
    } else {
        placed a = place(s, kind, ts, state->w, state->pos, state->face, state->rot);
        draw_solid(dr, ds, s, a.w, a.cx, a.cy, state, state->faces);
    }
    draw_update(dr, 0, 0, aw, ah);

    const game_state *st = oldstate ? oldstate : state;
    char buf[80];
    if (st->completed)
        std::snprintf(buf, sizeof(buf), "COMPLETED! Rolls: %d", st->completed);
    else
        std::snprintf(buf, sizeof(buf), "Rolls: %d", st->rolls);
    status_bar(dr, buf);
}

static float game_anim_length(const game_state *oldstate, const game_state *newstate, int,
                              game_ui *)
{
    return oldstate->pos != newstate->pos ? ROLL_TIME : 0.0F;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate, int,
                               game_ui *)
{
    if (!oldstate->completed && newstate->completed)
        return 3 * FLASH_FRAME;
    return 0.0F;
}

extern const game tumbler;
const game tumbler = {
    .name = "Tumbler",
    .help_topic = "games.tumbler",
    .help_id = "tumbler",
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
    .solve_game = solve_game,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 48,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_anim_length = game_anim_length,
    .game_flash_length = game_flash_length,
    .wants_statusbar = true,
};

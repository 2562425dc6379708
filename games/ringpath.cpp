/*
 * ringpath.cpp: draw one closed loop along the edges of a tiling.
 *
 * Some faces carry a number: how many of that face's edges the loop uses.
 * The player marks edges as on the loop or as certainly empty; the puzzle
 * is solved when the marked edges form exactly one loop, with no branches
 * or crossings, that meets every number.
 *
 * The generator grows a random region of faces whose border is a single
 * loop, writes every face's number, and then removes numbers while a
 * deduction solver limited to the chosen difficulty can still finish the
 * puzzle.
 */
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dsf.h"
#include "grid.h"
#include "orvanix.h"
#include "tree234.h"

enum { DIFF_EASY, DIFF_NORMAL, DIFF_TRICKY, DIFF_HARD, DIFF_MAX };
enum { LINE_YES = 0, LINE_UNKNOWN = 1, LINE_NO = 2 };
#define OPP(line) (2 - (line))
/* Drawn value of an edge shown as an error. */
#define LINE_ERROR 3

enum {
    COL_BACKGROUND, COL_FOREGROUND, COL_LINEUNKNOWN, COL_HIGHLIGHT,
    COL_MISTAKE, COL_SATISFIED, COL_CURSOR, NCOLOURS
};

/* Beyond this no screen shows the board and generation would take hours;
 * it also keeps every size product far from overflow. */
#define MAX_GRID_SIDE 100

#define FLASH_TIME 0.5F

struct game_params {
    int w, h;
    int diff;
    int type;
    grid *game_grid;   /* built on first use, shared with the states */
};

struct game_state {
    grid *game_grid;
    signed char *clues;          /* per face: 0..9, or -1 for none */
    char *lines;                 /* per edge: LINE_YES, LINE_UNKNOWN, LINE_NO */
    unsigned char *line_errors;  /* per edge: shown as an error */
    bool solved;
    bool cheated;
    int grid_type;
};

struct game_ui {
    int x, y;   /* keyboard cursor point in grid units */
    bool cursor_visible;
};

struct game_drawstate {
    bool started;
    int tilesize;
    int num_edges, num_faces;
    char *lines;                  /* per edge: value last drawn, -1 for none */
    unsigned char *clue_error;    /* per face */
    unsigned char *clue_satisfied;
    unsigned char *edge_redraw;   /* scratch for one redraw */
    unsigned char *face_redraw;
    int cursor_edge;              /* last drawn, -1 for none */
    bool cross_drawn;
    int cross_x0, cross_y0;       /* top left of the patch under the cross */
    bool flashing;
    blitter *cursor_bl;
};

namespace {

typedef grid *(*grid_ctor)(int w, int h);

const grid_ctor grid_constructors[] = {
    grid_new_square, grid_new_triangular, grid_new_honeycomb,
    grid_new_snubsquare, grid_new_cairo, grid_new_greathexagonal,
    grid_new_octagonal, grid_new_kites,
};
#define NUM_GRID_TYPES ((int)(sizeof(grid_constructors) / sizeof(*grid_constructors)))

const char *const grid_names[] = {
    "Squares", "Triangular", "Honeycomb", "Snub-Square", "Cairo",
    "Great-Hexagonal", "Octagonal", "Kites",
};
const char *const diff_names[] = {"Easy", "Normal", "Tricky", "Hard"};
const char diff_chars[] = "enth";

/* Smallest side, and the size at least one side must reach. */
const int grid_min_side[] = {3, 3, 3, 3, 3, 3, 3, 3};
const int grid_one_side_min[] = {3, 3, 3, 3, 4, 3, 3, 3};
/* The largest side the generator finishes in reasonable time for each
 * grid type (the types with more faces per unit come lower). */
const int grid_gen_side_max[] = {30, 30, 30, 25, 25, 15, 25, 15};

struct preset {
    int w, h, diff, type;
};
const preset ringpath_presets[] = {
    {4, 4, DIFF_EASY, 0}, {4, 4, DIFF_NORMAL, 0}, {4, 4, DIFF_HARD, 0},
    {7, 7, DIFF_NORMAL, 0}, {7, 7, DIFF_HARD, 0}, {7, 7, DIFF_HARD, 1},
    {7, 7, DIFF_HARD, 2}, {5, 5, DIFF_HARD, 3}, {7, 7, DIFF_HARD, 4},
    {5, 4, DIFF_HARD, 5}, {5, 5, DIFF_HARD, 6}, {5, 5, DIFF_HARD, 7},
    {7, 7, DIFF_EASY, 0}, {10, 10, DIFF_EASY, 0}, {7, 7, DIFF_NORMAL, 0},
    {10, 10, DIFF_NORMAL, 0}, {10, 10, DIFF_HARD, 0}, {10, 10, DIFF_HARD, 1},
    {12, 10, DIFF_HARD, 2}, {7, 7, DIFF_HARD, 0}, {7, 7, DIFF_HARD, 3},
    {9, 9, DIFF_HARD, 4}, {5, 4, DIFF_HARD, 5}, {7, 7, DIFF_HARD, 6},
    {5, 5, DIFF_HARD, 7},
};

int face_index(const grid *g, const grid_face *f) { return (int)(f - g->faces); }
int edge_index(const grid *g, const grid_edge *e) { return (int)(e - g->edges); }
int dot_index(const grid *g, const grid_dot *d) { return (int)(d - g->dots); }

/* The parameters' grid, built when first needed (parameters must have
 * passed validation). */
grid *params_grid(const game_params *params)
{
    if (!params->game_grid) {
        assert(params->type >= 0 && params->type < NUM_GRID_TYPES);
        const_cast<game_params *>(params)->game_grid =
            grid_constructors[params->type](params->w, params->h);
    }
    return params->game_grid;
}

}  // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    ret->diff = DIFF_EASY;
    ret->type = 0;
    ret->game_grid = nullptr;
    return ret;
}

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    int n = (int)(sizeof(ringpath_presets) / sizeof(*ringpath_presets));
    if (i < 0 || i >= n)
        return false;
    const preset &p = ringpath_presets[i];
    game_params *ret = snew(game_params);
    ret->w = p.w;
    ret->h = p.h;
    ret->diff = p.diff;
    ret->type = p.type;
    ret->game_grid = nullptr;
    char buf[100];
    std::snprintf(buf, sizeof(buf), "%dx%d %s - %s", p.h, p.w, grid_names[p.type],
                  diff_names[p.diff]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void free_params(game_params *params)
{
    if (params->game_grid)
        grid_free(params->game_grid);
    sfree(params);
}

static game_params *dup_params(const game_params *params)
{
    game_params *ret = snew(game_params);
    *ret = *params;
    if (ret->game_grid)
        ret->game_grid->refcount++;
    return ret;
}

static void decode_params(game_params *params, const char *string)
{
    if (params->game_grid) {
        grid_free(params->game_grid);
        params->game_grid = nullptr;
    }
    params->w = params->h = atoi_sat(string);
    params->diff = DIFF_EASY;
    while (*string >= '0' && *string <= '9')
        string++;
    if (*string == 'x') {
        string++;
        params->h = atoi_sat(string);
        while (*string >= '0' && *string <= '9')
            string++;
    }
    if (*string == 't') {
        string++;
        params->type = atoi_sat(string);
        while (*string >= '0' && *string <= '9')
            string++;
    }
    if (*string == 'd') {
        string++;
        for (int i = 0; i < DIFF_MAX; i++)
            if (*string == diff_chars[i])
                params->diff = i;
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%dt%d", params->w, params->h, params->type);
    if (full && params->diff >= 0 && params->diff < DIFF_MAX) {
        size_t len = std::strlen(buf);
        std::snprintf(buf + len, sizeof(buf) - len, "d%c", diff_chars[params->diff]);
    }
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(5, config_item);
    ret[0] = cfg_int("Width", params->w);
    ret[1] = cfg_int("Height", params->h);
    ret[2] = cfg_choices(
        "Grid type",
        ":Squares:Triangular:Honeycomb:Snub-Square:Cairo:Great-Hexagonal:Octagonal:Kites",
        params->type);
    ret[3] = cfg_choices("Difficulty", ":Easy:Normal:Tricky:Hard", params->diff);
    ret[4] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->w = atoi_sat(cfg[0].sval);
    ret->h = atoi_sat(cfg[1].sval);
    ret->type = cfg[2].ival;
    ret->diff = cfg[3].ival;
    ret->game_grid = nullptr;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (params->type < 0 || params->type >= NUM_GRID_TYPES)
        return "Illegal grid type";
    int a = grid_min_side[params->type], o = grid_one_side_min[params->type];
    if (params->w < a || params->h < a)
        return "Width and height for this grid type must both be at least 3";
    if (params->w < o && params->h < o)
        return o == 4 ? "At least one dimension for this grid type must be at least 4"
                      : "At least one dimension for this grid type must be at least 3";
    if (params->w > MAX_GRID_SIDE || params->h > MAX_GRID_SIDE)
        return "Width and height must not be unreasonably large";
    /* A settings file can hand back any choice number. */
    if (params->diff < 0 || params->diff >= DIFF_MAX)
        return "Illegal difficulty level";
    /* A description of a larger grid is still accepted. */
    if (full) {
        int m = grid_gen_side_max[params->type];
        if (params->w > m || params->h > m)
            return m == 30   ? "Width and height for this grid type must be at most 30"
                   : m == 25 ? "Width and height for this grid type must be at most 25"
                             : "Width and height for this grid type must be at most 15";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* States.                                                                */

namespace {

game_state *blank_state(grid *g, int type)
{
    game_state *state = snew(game_state);
    state->game_grid = g;
    g->refcount++;
    state->clues = snewn(g->num_faces, signed char);
    state->lines = snewn(g->num_edges, char);
    state->line_errors = snewn(g->num_edges, unsigned char);
    for (int i = 0; i < g->num_faces; i++)
        state->clues[i] = -1;
    for (int i = 0; i < g->num_edges; i++) {
        state->lines[i] = LINE_UNKNOWN;
        state->line_errors[i] = 0;
    }
    state->solved = state->cheated = false;
    state->grid_type = type;
    return state;
}

/* Clues in face order: a digit per clue, a letter per run of 1 to 26
 * faces without one. */
char *encode_clues(const grid *g, const signed char *clues)
{
    std::string ret;
    int run = 0;
    for (int i = 0; i < g->num_faces; i++) {
        if (clues[i] < 0) {
            if (++run == 26) {
                ret += 'z';
                run = 0;
            }
            continue;
        }
        if (run)
            ret += (char)('a' - 1 + run);
        run = 0;
        ret += (char)('0' + clues[i]);
    }
    if (run)
        ret += (char)('a' - 1 + run);
    return dupstr(ret.c_str());
}

}  // namespace

static const char *validate_desc(const game_params *params, const char *desc)
{
    const char *err = validate_params(params, false);
    if (err)
        return err;
    const grid *g = params_grid(params);
    /* Count no further than one past the board, so that no length of
     * input can overflow the count. */
    int count = 0;
    for (const char *p = desc; *p; p++) {
        if (*p >= '0' && *p <= '9')
            count++;
        else if (*p >= 'a' && *p <= 'z')
            count += *p - 'a' + 1;
        else
            return "Unknown character in description";
        if (count > g->num_faces)
            count = g->num_faces + 1;
    }
    if (count < g->num_faces)
        return "Description too short for board size";
    if (count > g->num_faces)
        return "Description too long for board size";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    grid *g = params_grid(params);
    game_state *state = blank_state(g, params->type);
    int i = 0;
    for (const char *p = desc; *p; p++) {
        if (*p >= '0' && *p <= '9') {
            assert(i < g->num_faces);
            state->clues[i++] = (signed char)(*p - '0');
        } else {
            assert(*p >= 'a' && *p <= 'z');
            int n = *p - 'a' + 1;
            assert(i + n <= g->num_faces);
            i += n;   /* blank_state left these without a clue */
        }
    }
    assert(i == g->num_faces);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    const grid *g = state->game_grid;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->game_grid->refcount++;
    ret->clues = snewn(g->num_faces, signed char);
    std::memcpy(ret->clues, state->clues, (size_t)g->num_faces);
    ret->lines = snewn(g->num_edges, char);
    std::memcpy(ret->lines, state->lines, (size_t)g->num_edges);
    ret->line_errors = snewn(g->num_edges, unsigned char);
    std::memcpy(ret->line_errors, state->line_errors, (size_t)g->num_edges);
    return ret;
}

static void free_game(game_state *state)
{
    grid_free(state->game_grid);
    sfree(state->clues);
    sfree(state->lines);
    sfree(state->line_errors);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Completion check: one loop, every clue met; errors for display.        */

namespace {

void check_completion(game_state *state)
{
    const grid *g = state->game_grid;
    int nf = g->num_faces, outside = nf;
    std::memset(state->line_errors, 0, (size_t)g->num_edges);
    state->solved = false;

    /* Faces joined across every edge that is not on the loop: each loop
     * then separates two classes, and a loop edge with one class on both
     * sides does not close anything. */
    std::vector<int> dsf((size_t)nf + 1);
    dsf_init(dsf.data(), nf + 1);
    auto side = [&](const grid_face *f) { return f ? face_index(g, f) : outside; };
    for (int i = 0; i < g->num_edges; i++)
        if (state->lines[i] != LINE_YES)
            dsf_merge(dsf.data(), side(g->edges[i].face_a), side(g->edges[i].face_b));

    int loops = 0, finite = -1;
    bool loose = false;
    int outside_class = dsf_canonify(dsf.data(), outside);
    for (int i = 0; i < g->num_edges; i++) {
        if (state->lines[i] != LINE_YES)
            continue;
        int ca = dsf_canonify(dsf.data(), side(g->edges[i].face_a));
        int cb = dsf_canonify(dsf.data(), side(g->edges[i].face_b));
        if (ca == cb) {
            loose = true;
            continue;
        }
        state->line_errors[i] = 1;
        if (loops == 0) {
            loops = 1;
            finite = ca == outside_class ? cb : ca;
        } else if (loops == 1) {
            bool ok_a = ca == outside_class || ca == finite;
            bool ok_b = cb == outside_class || cb == finite;
            if (!ok_a || !ok_b)
                loops = 2;
        }
    }

    if (loops == 1 && !loose) {
        bool clues_ok = true;
        for (int f = 0; f < nf && clues_ok; f++) {
            if (state->clues[f] < 0)
                continue;
            int yes = 0;
            for (int k = 0; k < g->faces[f].order; k++)
                yes += state->lines[edge_index(g, g->faces[f].edges[k])] == LINE_YES;
            clues_ok = yes == state->clues[f];
        }
        if (clues_ok) {
            std::memset(state->line_errors, 0, (size_t)g->num_edges);
            state->solved = true;
            return;
        }
    }

    /* Dead ends and branches. */
    for (int d = 0; d < g->num_dots; d++) {
        const grid_dot *dot = &g->dots[d];
        int yes = 0, unknown = 0;
        for (int k = 0; k < dot->order; k++) {
            int l = state->lines[edge_index(g, dot->edges[k])];
            yes += l == LINE_YES;
            unknown += l == LINE_UNKNOWN;
        }
        if ((yes == 1 && unknown == 0) || yes > 2)
            for (int k = 0; k < dot->order; k++) {
                int e = edge_index(g, dot->edges[k]);
                if (state->lines[e] == LINE_YES)
                    state->line_errors[e] = 1;
            }
    }
}

}  // namespace

static game_state *execute_move(const game_state *state, const char *move)
{
    const grid *g = state->game_grid;
    game_state *ret = dup_game(state);
    const char *p = move;
    if (*p == 'S') {
        ret->cheated = true;
        p++;
    }
    while (*p) {
        if (*p < '0' || *p > '9')
            goto fail;
        {
            long i = 0;
            while (*p >= '0' && *p <= '9') {
                if (i <= g->num_edges)
                    i = i * 10 + (*p - '0');
                p++;
            }
            if (i >= g->num_edges)
                goto fail;
            switch (*p) {
            case 'y': ret->lines[i] = LINE_YES; break;
            case 'n': ret->lines[i] = LINE_NO; break;
            case 'u': ret->lines[i] = LINE_UNKNOWN; break;
            default: goto fail;
            }
            p++;
        }
    }
    check_completion(ret);
    return ret;

fail:
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

namespace {

enum { SOLVER_SOLVED, SOLVER_MISTAKE, SOLVER_AMBIGUOUS, SOLVER_INCOMPLETE };

/* dlines bits for a pair of edges meeting at a corner. */
#define DL_AT_LEAST_ONE 1
#define DL_AT_MOST_ONE 2

/*
 * What the corner rules did at one face or one dot, keyed by everything
 * they read there (the order, the clue, the difficulty band and, per
 * position, the edge's line and the corner's bits). They read and change
 * nothing else, so the same key always gives the same result; the same few
 * hundred situations come back thousands of times in one generation.
 */
struct dline_memo_entry {
    uint64_t key;        /* 0: empty (a real key has the order in it) */
    uint32_t lines;      /* per position, two bits: the edge's line after */
    uint32_t bits;       /* per position, two bits: the corner's bits added */
    uint32_t changed;    /* positions whose line or bits changed */
};

struct dline_memo {
    static const int SIZE_BITS = 12;
    std::vector<dline_memo_entry> table;
    dline_memo_entry *find(uint64_t key)
    {
        if (table.empty())
            table.assign((size_t)1 << SIZE_BITS, dline_memo_entry{0, 0, 0, 0});
        return &table[(size_t)((key * 0x9E3779B97F4A7C15ull) >> (64 - SIZE_BITS))];
    }
};

/* Positions a memo key can describe. */
const int MEMO_MAX_ORDER = 8;

/* The grid as flat index tables, built once for all the solving runs of
 * one generation. A corner slot is 2 * edge + 1 at the edge's dot_a and
 * 2 * edge at its dot_b; it stands for the edge and the next edge round
 * that dot. */
struct solver_grid {
    int num_faces, num_edges, num_dots;
    std::vector<int> face_start, face_edges;
    std::vector<int> face_slots;   /* at face position i: corner of edges i-1, i */
    std::vector<int> dot_start, dot_edges;
    std::vector<int> dot_slots;    /* at dot position k: corner of edges k, k+1 */
    std::vector<int> edge_dots;    /* two per edge: dot_a, dot_b */
    std::vector<int> edge_faces;   /* two per edge: face_a, face_b (-1 outside) */
    std::vector<int> slot_faces;   /* two per corner slot: the faces having that corner, -1 for none */
    mutable dline_memo face_memo, dot_memo;
};

void build_solver_grid(solver_grid *sg, const grid *g)
{
    sg->num_faces = g->num_faces;
    sg->num_edges = g->num_edges;
    sg->num_dots = g->num_dots;
    sg->face_start.assign(1, 0);
    sg->face_edges.clear();
    sg->face_slots.clear();
    for (int i = 0; i < g->num_faces; i++) {
        const grid_face *f = &g->faces[i];
        for (int k = 0; k < f->order; k++) {
            const grid_edge *e = f->edges[k];
            sg->face_edges.push_back(edge_index(g, e));
            sg->face_slots.push_back(2 * edge_index(g, e) + (e->dot_a == f->dots[k] ? 1 : 0));
        }
        sg->face_start.push_back((int)sg->face_edges.size());
    }
    sg->dot_start.assign(1, 0);
    sg->dot_edges.clear();
    sg->dot_slots.clear();
    for (int i = 0; i < g->num_dots; i++) {
        const grid_dot *d = &g->dots[i];
        for (int k = 0; k < d->order; k++) {
            const grid_edge *e = d->edges[k];
            sg->dot_edges.push_back(edge_index(g, e));
            sg->dot_slots.push_back(2 * edge_index(g, e) + (e->dot_a == d ? 1 : 0));
        }
        sg->dot_start.push_back((int)sg->dot_edges.size());
    }
    sg->edge_dots.resize((size_t)2 * g->num_edges);
    sg->edge_faces.resize((size_t)2 * g->num_edges);
    for (int i = 0; i < g->num_edges; i++) {
        const grid_edge *e = &g->edges[i];
        sg->edge_dots[(size_t)2 * i] = dot_index(g, e->dot_a);
        sg->edge_dots[(size_t)2 * i + 1] = dot_index(g, e->dot_b);
        sg->edge_faces[(size_t)2 * i] = e->face_a ? face_index(g, e->face_a) : -1;
        sg->edge_faces[(size_t)2 * i + 1] = e->face_b ? face_index(g, e->face_b) : -1;
    }
    sg->slot_faces.assign((size_t)4 * g->num_edges, -1);
    for (int f = 0; f < g->num_faces; f++)
        for (int k = sg->face_start[(size_t)f]; k < sg->face_start[(size_t)f + 1]; k++) {
            int *sf = &sg->slot_faces[(size_t)2 * sg->face_slots[(size_t)k]];
            sf[sf[0] < 0 ? 0 : 1] = f;
        }
}

/* A set of indices, walked in increasing order; new members ahead of the
 * walk are met by the same walk. */
struct dirty_set {
    std::vector<uint64_t> words;
    void fill(int n)
    {
        words.assign((size_t)(n + 63) / 64, ~(uint64_t)0);
        if (n % 64)
            words.back() = ((uint64_t)1 << (n % 64)) - 1;
    }
    void add(int i) { words[(size_t)i >> 6] |= (uint64_t)1 << (i & 63); }
    void remove(int i) { words[(size_t)i >> 6] &= ~((uint64_t)1 << (i & 63)); }
    /* The first member from 'from' on, or -1. */
    int next(int from) const
    {
        size_t k = (size_t)from >> 6;
        if (k >= words.size())
            return -1;
        uint64_t m = words[k] & (~(uint64_t)0 << (from & 63));
        while (!m) {
            if (++k >= words.size())
                return -1;
            m = words[k];
        }
        return (int)(k * 64 + (size_t)__builtin_ctzll(m));
    }
};

/* i + k taken round a cycle of n (0 <= i < n, 0 <= k <= n). */
inline int cyc(int i, int k, int n)
{
    i += k;
    return i >= n ? i - n : i;
}

/* The class of an element of an extended forest; most elements already
 * point straight at their root, so those are read without the call. */
inline int canon(int *dsf, int i, int *inv)
{
    int v = dsf[i];
    if (v & 2) {
        *inv = 0;
        return i;
    }
    int r = v >> 2;
    if (dsf[r] & 2) {
        *inv = v & 1;
        return r;
    }
    return edsf_canonify(dsf, i, inv);
}

inline int canon(int *dsf, int i)
{
    int inv;
    return canon(dsf, i, &inv);
}

/* Joins two different classes given by their roots and the parities of
 * the two elements related by inverse, exactly as edsf_merge does (the
 * larger class's root stays the root, the first one on a tie). */
inline void merge_roots(int *dsf, int r1, int i1, int r2, int i2, int inverse)
{
    inverse ^= i1 ^ i2;
    if ((dsf[r2] >> 2) > (dsf[r1] >> 2))
        std::swap(r1, r2);
    dsf[r1] += (dsf[r2] >> 2) << 2;
    dsf[r2] = (r1 << 2) | inverse;
}

struct solver_state {
    const solver_grid *sg;
    const signed char *clues;
    std::vector<char> lines;
    int solver_status;
    int diff;
    std::vector<int> dot_yes, dot_no;
    std::vector<char> dot_solved;
    std::vector<int> dotdsf;
    std::vector<char> dot_joined;        /* loop edge whose dots are joined in dotdsf */
    std::vector<int> face_yes, face_no;
    std::vector<char> face_solved;
    std::vector<unsigned char> dlines;   /* only when diff > 0 */
    std::vector<int> linedsf;            /* only when diff >= DIFF_HARD */
    std::vector<int> class_next;         /* each linedsf class as a ring of its edges */
    /* Faces and dots whose lines or corners changed since the routine
     * last looked at them; one with nothing changed gives nothing new.
     * For the class rules also edges, and a change of class counts. */
    dirty_set trivial_face_dirty, trivial_dot_dirty;
    dirty_set dline_face_dirty, dline_dot_dirty;
    dirty_set lds_face_dirty, lds_dot_dirty, lds_edge_dirty;
};

void new_solver_state(solver_state *ss, const solver_grid *sg, const game_state *state,
                      int diff)
{
    ss->sg = sg;
    ss->clues = state->clues;
    ss->lines.assign(state->lines, state->lines + sg->num_edges);
    ss->solver_status = SOLVER_INCOMPLETE;
    ss->diff = diff;
    ss->dot_yes.assign((size_t)sg->num_dots, 0);
    ss->dot_no.assign((size_t)sg->num_dots, 0);
    ss->dot_solved.assign((size_t)sg->num_dots, 0);
    ss->dotdsf.assign((size_t)sg->num_dots, 0);
    dsf_init(ss->dotdsf.data(), sg->num_dots);
    ss->dot_joined.assign((size_t)sg->num_edges, 0);
    ss->face_yes.assign((size_t)sg->num_faces, 0);
    ss->face_no.assign((size_t)sg->num_faces, 0);
    ss->face_solved.assign((size_t)sg->num_faces, 0);
    if (diff > DIFF_EASY)
        ss->dlines.assign((size_t)2 * sg->num_edges, 0);
    if (diff >= DIFF_HARD) {
        ss->linedsf.assign((size_t)sg->num_edges, 0);
        dsf_init(ss->linedsf.data(), sg->num_edges);
        ss->class_next.resize((size_t)sg->num_edges);
        for (int i = 0; i < sg->num_edges; i++)
            ss->class_next[(size_t)i] = i;
        ss->lds_face_dirty.fill(sg->num_faces);
        ss->lds_dot_dirty.fill(sg->num_dots);
        ss->lds_edge_dirty.fill(sg->num_edges);
    }
    ss->trivial_face_dirty.fill(sg->num_faces);
    ss->dline_face_dirty.fill(sg->num_faces);
    ss->trivial_dot_dirty.fill(sg->num_dots);
    ss->dline_dot_dirty.fill(sg->num_dots);
}

inline bool set_dline_bit(solver_state *ss, int slot, int bit)
{
    if (ss->dlines[(size_t)slot] & bit)
        return false;
    ss->dlines[(size_t)slot] |= (unsigned char)bit;
    const solver_grid *sg = ss->sg;
    int e = slot / 2;
    int d = sg->edge_dots[(size_t)(2 * e + 1 - (slot & 1))];
    ss->dline_dot_dirty.add(d);
    if (ss->diff >= DIFF_HARD)
        ss->lds_dot_dirty.add(d);
    for (int s = 0; s < 2; s++) {
        int f = sg->slot_faces[(size_t)(2 * slot + s)];
        if (f >= 0 && ss->clues[f] >= 0)
            ss->dline_face_dirty.add(f);
    }
    return true;
}

/* An edge's line or class changed: the class rules look again at the
 * edge and at its faces and dots. */
void lds_touch_edge(solver_state *ss, int e)
{
    const solver_grid *sg = ss->sg;
    ss->lds_edge_dirty.add(e);
    for (int s = 0; s < 2; s++) {
        ss->lds_dot_dirty.add(sg->edge_dots[(size_t)(2 * e + s)]);
        int f = sg->edge_faces[(size_t)(2 * e + s)];
        if (f >= 0 && ss->clues[f] >= 0)
            ss->lds_face_dirty.add(f);
    }
}

bool solver_set_line(solver_state *ss, int i, int line_new)
{
    assert(line_new != LINE_UNKNOWN);
    if (ss->lines[(size_t)i] == line_new)
        return false;
    assert(ss->lines[(size_t)i] == LINE_UNKNOWN);
    ss->lines[(size_t)i] = (char)line_new;
    const solver_grid *sg = ss->sg;
    std::vector<int> &dc = line_new == LINE_YES ? ss->dot_yes : ss->dot_no;
    std::vector<int> &fc = line_new == LINE_YES ? ss->face_yes : ss->face_no;
    for (int s = 0; s < 2; s++) {
        int d = sg->edge_dots[(size_t)(2 * i + s)];
        dc[(size_t)d]++;
        ss->trivial_dot_dirty.add(d);
        ss->dline_dot_dirty.add(d);
        int f = sg->edge_faces[(size_t)(2 * i + s)];
        if (f >= 0) {
            fc[(size_t)f]++;
            /* Faces without a clue give no deductions (whether one
             * counts as solved is never asked). */
            if (ss->clues[f] >= 0) {
                ss->trivial_face_dirty.add(f);
                ss->dline_face_dirty.add(f);
            }
        }
    }
    if (ss->diff >= DIFF_HARD) {
        lds_touch_edge(ss, i);
        /* A class takes its value from its root. */
        if (ss->linedsf[(size_t)i] & 2)
            for (int j = ss->class_next[(size_t)i]; j != i; j = ss->class_next[(size_t)j])
                ss->lds_edge_dirty.add(j);
    }
    return true;
}

/* Sets every undecided edge of the face; true if any changed. */
bool face_setall(solver_state *ss, int face, int line_new)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    bool ret = false;
    for (int k = face_start[face]; k < face_start[face + 1]; k++) {
        int e = face_edges[k];
        if (lines[e] == LINE_UNKNOWN)
            ret |= solver_set_line(ss, e, line_new);
    }
    return ret;
}

int trivial_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *face_start = sg->face_start.data();
    const int *dot_start = sg->dot_start.data();
    const int *dot_edges = sg->dot_edges.data();
    char *face_solved = ss->face_solved.data();
    char *dot_solved = ss->dot_solved.data();
    const int *face_yes = ss->face_yes.data();
    const int *face_no = ss->face_no.data();
    const int *dot_yes = ss->dot_yes.data();
    const int *dot_no = ss->dot_no.data();
    bool progress = false;

    for (int i = ss->trivial_face_dirty.next(0); i >= 0; i = ss->trivial_face_dirty.next(i + 1)) {
        ss->trivial_face_dirty.remove(i);
        if (face_solved[i])
            continue;
        int order = face_start[i + 1] - face_start[i];
        int yes = face_yes[i], no = face_no[i];
        if (yes + no == order) {
            face_solved[i] = 1;
            continue;
        }
        int c = ss->clues[i];
        if (c < 0)
            continue;
        if (c < yes) {
            ss->solver_status = SOLVER_MISTAKE;
            return progress ? DIFF_EASY : DIFF_MAX;
        }
        if (c == yes) {
            progress |= face_setall(ss, i, LINE_NO);
            face_solved[i] = 1;
            continue;
        }
        if (order - c < no) {
            ss->solver_status = SOLVER_MISTAKE;
            return progress ? DIFF_EASY : DIFF_MAX;
        }
        if (order - c == no) {
            progress |= face_setall(ss, i, LINE_YES);
            face_solved[i] = 1;
        }
    }

    for (int i = ss->trivial_dot_dirty.next(0); i >= 0; i = ss->trivial_dot_dirty.next(i + 1)) {
        ss->trivial_dot_dirty.remove(i);
        if (dot_solved[i])
            continue;
        int k0 = dot_start[i], k1 = dot_start[i + 1];
        int yes = dot_yes[i];
        int unknown = k1 - k0 - yes - dot_no[i];
        int last_unknown = -1; /* only looked at when it is the only one */
        if (unknown == 1)
            for (int k = k0; k < k1; k++)
                if (lines[dot_edges[k]] == LINE_UNKNOWN)
                    last_unknown = dot_edges[k];
        if (yes == 0) {
            if (unknown == 0) {
                dot_solved[i] = 1;
            } else if (unknown == 1) {
                progress |= solver_set_line(ss, last_unknown, LINE_NO);
                dot_solved[i] = 1;
            }
        } else if (yes == 1) {
            if (unknown == 0) {
                ss->solver_status = SOLVER_MISTAKE;
                return progress ? DIFF_EASY : DIFF_MAX;
            }
            if (unknown == 1)
                progress |= solver_set_line(ss, last_unknown, LINE_YES);
        } else if (yes == 2) {
            for (int k = k0; k < k1; k++) {
                int e = dot_edges[k];
                if (lines[e] == LINE_UNKNOWN)
                    progress |= solver_set_line(ss, e, LINE_NO);
            }
            dot_solved[i] = 1;
        } else {
            ss->solver_status = SOLVER_MISTAKE;
            return progress ? DIFF_EASY : DIFF_MAX;
        }
    }
    return progress ? DIFF_EASY : DIFF_MAX;
}

/* The memo key of a face or a dot: positions' lines and corner bits. */
inline uint64_t memo_key(const char *lines, const unsigned char *dlines, const int *edges,
                         const int *slots, int n, uint64_t extra)
{
    uint64_t key = extra | ((uint64_t)n << 32);
    for (int k = 0; k < n; k++)
        key |= (uint64_t)(lines[edges[k]] | (dlines[slots[k]] << 2)) << (4 * k);
    return key;
}

/* Remembers what processing the face or dot of that key did. */
void memo_store(dline_memo_entry *en, uint64_t key, const char *lines,
                const unsigned char *dlines, const int *edges, const int *slots, int n)
{
    en->key = key;
    en->lines = en->bits = en->changed = 0;
    for (int k = 0; k < n; k++) {
        int before = (int)((key >> (4 * k)) & 15);
        int line = lines[edges[k]], added = dlines[slots[k]] & ~(before >> 2);
        en->lines |= (uint32_t)line << (2 * k);
        en->bits |= (uint32_t)added << (2 * k);
        if (line != (before & 3) || added)
            en->changed |= 1u << k;
    }
}

/* Makes a remembered result happen again: the same lines and corner bits
 * set, through the same calls. */
void memo_apply(solver_state *ss, const dline_memo_entry *en, const int *edges,
                const int *slots, bool *lines_set, bool *bits_set)
{
    for (uint32_t m = en->changed; m; m &= m - 1) {
        int k = __builtin_ctz(m);
        int add = (int)((en->bits >> (2 * k)) & 3);
        if (add & DL_AT_MOST_ONE)
            *bits_set |= set_dline_bit(ss, slots[k], DL_AT_MOST_ONE);
        if (add & DL_AT_LEAST_ONE)
            *bits_set |= set_dline_bit(ss, slots[k], DL_AT_LEAST_ONE);
    }
    for (uint32_t m = en->changed; m; m &= m - 1) {
        int k = __builtin_ctz(m);
        int l = (int)((en->lines >> (2 * k)) & 3);
        if (l != ss->lines[(size_t)edges[k]])
            *lines_set |= solver_set_line(ss, edges[k], l);
    }
}

int dline_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const unsigned char *dlines = ss->dlines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    const int *face_slots = sg->face_slots.data();
    const int *dot_start = sg->dot_start.data();
    const int *dot_edges = sg->dot_edges.data();
    const int *dot_slots = sg->dot_slots.data();
    const char *face_solved = ss->face_solved.data();
    const char *dot_solved = ss->dot_solved.data();
    const int *dot_yes = ss->dot_yes.data();
    const int *dot_no = ss->dot_no.data();
    bool lines_set = false, bits_set = false;
    /* Least and greatest number of loop edges in the run of len edges
     * that starts at the face's edge i. */
    int mins[8][8], maxs[8][8];

    for (int fi = ss->dline_face_dirty.next(0); fi >= 0; fi = ss->dline_face_dirty.next(fi + 1)) {
        ss->dline_face_dirty.remove(fi);
        int c = ss->clues[fi];
        if (face_solved[fi] || c < 0)
            continue;
        const int *fe = &face_edges[face_start[fi]];
        const int *fs = &face_slots[face_start[fi]];
        int N = face_start[fi + 1] - face_start[fi];
        assert(N <= 8 && "N <= 8");

        uint64_t key = memo_key(lines, dlines, fe, fs, N,
                                ((uint64_t)c << 40) | ((uint64_t)(ss->diff >= DIFF_TRICKY) << 36));
        dline_memo_entry *en = sg->face_memo.find(key);
        if (en->key == key) {
            memo_apply(ss, en, fe, fs, &lines_set, &bits_set);
            continue;
        }

        for (int i = 0; i < N; i++) {
            int l = lines[fe[i]];
            mins[i][1] = l == LINE_YES ? 1 : 0;
            maxs[i][1] = l == LINE_NO ? 0 : 1;
        }
        for (int i = 0; i < N; i++) {
            int j = cyc(i, 1, N);
            int dl = dlines[fs[j]];
            if (lines[fe[j]] == LINE_YES)
                mins[i][2] = mins[i][1] + 1;
            else if (mins[i][1] == 1)
                mins[i][2] = 1;
            else
                mins[i][2] = (dl & DL_AT_LEAST_ONE) ? 1 : 0;
            maxs[i][2] = maxs[i][1] + maxs[j][1];
            if (maxs[i][2] == 2 && (dl & DL_AT_MOST_ONE))
                maxs[i][2] = 1;
        }
        for (int len = 3; len < N; len++)
            for (int i = 0; i < N; i++) {
                int i1 = cyc(i, 1, N), i2 = cyc(i, 2, N);
                int a = mins[i][1] + mins[i1][len - 1];
                int b = mins[i][2] + mins[i2][len - 2];
                mins[i][len] = a > b ? a : b;
                a = maxs[i][1] + maxs[i1][len - 1];
                b = maxs[i][2] + maxs[i2][len - 2];
                maxs[i][len] = a < b ? a : b;
            }

        for (int j = 0; j < N; j++) {
            int e = fe[j];
            if (lines[e] != LINE_UNKNOWN)
                continue;
            int j1 = cyc(j, 1, N);
            int L = mins[j1][N - 1], G = maxs[j1][N - 1];
            if (c < L || G < c - 1) {
                ss->solver_status = SOLVER_MISTAKE;
                return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
            }
            if (c == L)
                lines_set |= solver_set_line(ss, e, LINE_NO);
            else if (G == c - 1)
                lines_set |= solver_set_line(ss, e, LINE_YES);

            if (ss->diff >= DIFF_TRICKY) {
                if (lines[fe[j1]] == LINE_UNKNOWN) {
                    int j2 = cyc(j, 2, N);
                    int L2 = mins[j2][N - 2], G2 = maxs[j2][N - 2];
                    if (L2 > c - 2)
                        bits_set |= set_dline_bit(ss, fs[j1], DL_AT_MOST_ONE);
                    if (G2 < c)
                        bits_set |= set_dline_bit(ss, fs[j1], DL_AT_LEAST_ONE);
                }
            }
        }
        memo_store(en, key, lines, dlines, fe, fs, N);
    }
    if (lines_set)
        return DIFF_EASY;

    for (int di = ss->dline_dot_dirty.next(0); di >= 0; di = ss->dline_dot_dirty.next(di + 1)) {
        ss->dline_dot_dirty.remove(di);
        if (dot_solved[di])
            continue;
        const int *de = &dot_edges[dot_start[di]];
        const int *ds = &dot_slots[dot_start[di]];
        int N = dot_start[di + 1] - dot_start[di];
        dline_memo_entry *en = nullptr;
        uint64_t key = 0;
        if (N <= MEMO_MAX_ORDER) {
            key = memo_key(lines, dlines, de, ds, N, (uint64_t)(ss->diff >= DIFF_TRICKY) << 36);
            en = sg->dot_memo.find(key);
            if (en->key == key) {
                memo_apply(ss, en, de, ds, &lines_set, &bits_set);
                continue;
            }
        }
        int y = dot_yes[di];
        int u = N - y - dot_no[di];
        for (int l = 0; l < N; l++) {
            int lnext = cyc(l, 1, N), lprev = cyc(l, N - 1, N);
            int e1 = de[l], e2 = de[lnext];
            int slot = ds[l];
            int l1 = lines[e1], l2 = lines[e2];
            bool both_unknown = l1 == LINE_UNKNOWN && l2 == LINE_UNKNOWN;

            if (l1 == LINE_NO || l2 == LINE_NO)
                bits_set |= set_dline_bit(ss, slot, DL_AT_MOST_ONE);
            if (l1 == LINE_YES || l2 == LINE_YES)
                bits_set |= set_dline_bit(ss, slot, DL_AT_LEAST_ONE);

            int dl = dlines[slot];
            if (dl & DL_AT_MOST_ONE) {
                if (l1 == LINE_YES && l2 == LINE_YES) {
                    ss->solver_status = SOLVER_MISTAKE;
                    return bits_set ? DIFF_NORMAL : DIFF_MAX;
                }
                if (l1 == LINE_YES && l2 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e2, LINE_NO);
                if (l2 == LINE_YES && l1 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e1, LINE_NO);
            }
            l1 = lines[e1];
            l2 = lines[e2];
            if (dl & DL_AT_LEAST_ONE) {
                if (l1 == LINE_NO && l2 == LINE_NO) {
                    ss->solver_status = SOLVER_MISTAKE;
                    return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
                }
                if (l1 == LINE_NO && l2 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e2, LINE_YES);
                if (l2 == LINE_NO && l1 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e1, LINE_YES);
            }

            if (both_unknown) {
                if (u == 2 && y == 0) {
                    /* The dot takes both of its last two edges or neither. */
                    if ((dl & DL_AT_MOST_ONE) && (dl & DL_AT_LEAST_ONE)) {
                        ss->solver_status = SOLVER_MISTAKE;
                        return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
                    }
                    if (dl & DL_AT_MOST_ONE) {
                        lines_set |= solver_set_line(ss, e1, LINE_NO);
                        lines_set |= solver_set_line(ss, e2, LINE_NO);
                    }
                    if (dl & DL_AT_LEAST_ONE) {
                        lines_set |= solver_set_line(ss, e1, LINE_YES);
                        lines_set |= solver_set_line(ss, e2, LINE_YES);
                    }
                }
                if (y == 1) {
                    bits_set |= set_dline_bit(ss, slot, DL_AT_MOST_ONE);
                    if (u == 2)
                        bits_set |= set_dline_bit(ss, slot, DL_AT_LEAST_ONE);
                }
            }

            dl = dlines[slot];
            if (ss->diff >= DIFF_TRICKY && both_unknown && (dl & DL_AT_LEAST_ONE)) {
                /* One of this pair is on the loop, so the dot has room
                 * for at most one more. */
                for (int k = 0; k < N; k++) {
                    if (k == l || k == lnext || k == lprev)
                        continue;
                    bits_set |= set_dline_bit(ss, ds[k], DL_AT_MOST_ONE);
                }
                if (y == 0 && (dl & DL_AT_MOST_ONE)) {
                    if (u == 3) {
                        for (int k = 0; k < N; k++) {
                            int e = de[k];
                            if (e != e1 && e != e2 && lines[e] == LINE_UNKNOWN)
                                lines_set |= solver_set_line(ss, e, LINE_YES);
                        }
                    } else if (u == 4) {
                        for (int k = 0; k < N; k++) {
                            if (k == l || k == lnext || k == lprev)
                                continue;
                            if (lines[de[k]] == LINE_UNKNOWN &&
                                lines[de[cyc(k, 1, N)]] == LINE_UNKNOWN) {
                                bits_set |= set_dline_bit(ss, ds[k], DL_AT_LEAST_ONE);
                                break;
                            }
                        }
                    }
                }
            }
        }
        if (en)
            memo_store(en, key, lines, dlines, de, ds, N);
    }
    return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
}

/* Records that two edges are equal (inverse 0) or opposite (1); true when
 * the relation is new. A contradiction is a mistake. */
bool merge_lines(solver_state *ss, int a, int b, int inverse)
{
    int ia, ib;
    int ca = canon(ss->linedsf.data(), a, &ia);
    int cb = canon(ss->linedsf.data(), b, &ib);
    if (ca == cb) {
        if ((ia ^ ib) != inverse)
            ss->solver_status = SOLVER_MISTAKE;
        return false;
    }
    /* Every edge of both classes now relates to new ones. */
    for (int j = a;;) {
        lds_touch_edge(ss, j);
        if ((j = ss->class_next[(size_t)j]) == a)
            break;
    }
    for (int j = b;;) {
        lds_touch_edge(ss, j);
        if ((j = ss->class_next[(size_t)j]) == b)
            break;
    }
    std::swap(ss->class_next[(size_t)a], ss->class_next[(size_t)b]);
    merge_roots(ss->linedsf.data(), ca, ia, cb, ib, inverse);
    return true;
}

/* Two undecided edges known equal cannot both take line_new without
 * breaking the face's clue: set them both to the other value. */
bool face_setall_identical(solver_state *ss, int face, int line_new)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    const int *fe = &face_edges[face_start[face]];
    int N = face_start[face + 1] - face_start[face];
    /* Setting lines merges no classes, so the classes can be read once. */
    int cls[8], inv[8];
    for (int i = 0; i < N; i++)
        if (lines[fe[i]] == LINE_UNKNOWN)
            cls[i] = canon(ss->linedsf.data(), fe[i], &inv[i]);
    bool ret = false;
    for (int i = 0; i < N; i++) {
        int a = fe[i];
        if (lines[a] != LINE_UNKNOWN)
            continue;
        for (int j = i + 1; j < N; j++) {
            int b = fe[j];
            if (lines[b] != LINE_UNKNOWN)
                continue;
            if (cls[i] == cls[j] && inv[i] == inv[j]) {
                ret |= solver_set_line(ss, a, line_new);
                ret |= solver_set_line(ss, b, line_new);
                break;
            }
        }
    }
    return ret;
}

/* The undecided edges of a face or a dot must have a known parity of loop
 * edges. Gives the difficulty of any progress, DIFF_MAX for none. */
int parity_deductions(solver_state *ss, const int *edges, int count, int parity,
                      int unknown)
{
    const char *lines = ss->lines.data();
    int e[4], n = 0;
    if (unknown < 2 || unknown > 4)
        return DIFF_MAX;
    for (int i = 0; i < count && n < unknown; i++)
        if (lines[edges[i]] == LINE_UNKNOWN)
            e[n++] = edges[i];
    if (n != unknown)
        return DIFF_MAX;

    if (n == 2)
        return merge_lines(ss, e[0], e[1], parity) ? DIFF_HARD : DIFF_MAX;

    int inv[4], cls[4];
    for (int i = 0; i < n; i++)
        cls[i] = canon(ss->linedsf.data(), e[i], &inv[i]);

    if (n == 3) {
        static const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
        for (const auto &p : pairs) {
            if (cls[p[0]] != cls[p[1]])
                continue;
            int rel = inv[p[0]] ^ inv[p[1]];
            solver_set_line(ss, e[p[2]], parity == rel ? LINE_NO : LINE_YES);
            return DIFF_EASY;
        }
        return DIFF_MAX;
    }

    static const int pairs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                    {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
    for (const auto &p : pairs) {
        if (cls[p[0]] != cls[p[1]])
            continue;
        int rel = inv[p[0]] ^ inv[p[1]];
        return merge_lines(ss, e[p[2]], e[p[3]], parity ^ rel) ? DIFF_HARD : DIFF_MAX;
    }
    return DIFF_MAX;
}

int linedsf_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const unsigned char *dlines = ss->dlines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    const int *dot_start = sg->dot_start.data();
    const int *dot_edges = sg->dot_edges.data();
    const int *dot_slots = sg->dot_slots.data();
    const char *face_solved = ss->face_solved.data();
    const int *face_yes = ss->face_yes.data();
    const int *face_no = ss->face_no.data();
    const int *dot_yes = ss->dot_yes.data();
    const int *dot_no = ss->dot_no.data();
    int diff = DIFF_MAX;
    auto note = [&diff](int d) {
        if (d < diff)
            diff = d;
    };

    for (int fi = ss->lds_face_dirty.next(0); fi >= 0; fi = ss->lds_face_dirty.next(fi + 1)) {
        ss->lds_face_dirty.remove(fi);
        if (face_solved[fi])
            continue;
        int c = ss->clues[fi];
        if (c < 0)
            continue;
        int N = face_start[fi + 1] - face_start[fi];
        if (N - face_yes[fi] - face_no[fi] < 2)
            continue; /* every rule here needs two undecided edges */
        if (face_yes[fi] + 1 == c && face_setall_identical(ss, fi, LINE_NO))
            note(DIFF_EASY);
        if (face_no[fi] + 1 == N - c && face_setall_identical(ss, fi, LINE_YES))
            note(DIFF_EASY);
        int yes = face_yes[fi], no = face_no[fi];
        note(parity_deductions(ss, &face_edges[face_start[fi]], N,
                               ((c - yes) % 2 + 2) % 2, N - yes - no));
        if (ss->solver_status == SOLVER_MISTAKE)
            return diff;
    }

    for (int di = ss->lds_dot_dirty.next(0); di >= 0; di = ss->lds_dot_dirty.next(di + 1)) {
        ss->lds_dot_dirty.remove(di);
        const int *de = &dot_edges[dot_start[di]];
        const int *ds = &dot_slots[dot_start[di]];
        int N = dot_start[di + 1] - dot_start[di];
        if (N - dot_yes[di] - dot_no[di] < 2)
            continue; /* every rule here needs two undecided edges */
        for (int k = 0; k < N; k++) {
            int kprev = cyc(k, N - 1, N);
            int a = de[kprev], b = de[k];
            if (lines[a] != LINE_UNKNOWN || lines[b] != LINE_UNKNOWN)
                continue;
            int slot = ds[kprev];
            int ia, ib;
            int ca = canon(ss->linedsf.data(), a, &ia);
            int cb = canon(ss->linedsf.data(), b, &ib);
            if (ca == cb && ia != ib) {
                bool nb = set_dline_bit(ss, slot, DL_AT_LEAST_ONE);
                nb |= set_dline_bit(ss, slot, DL_AT_MOST_ONE);
                if (nb)
                    note(DIFF_NORMAL);
            } else if ((dlines[slot] & (DL_AT_LEAST_ONE | DL_AT_MOST_ONE)) ==
                       (DL_AT_LEAST_ONE | DL_AT_MOST_ONE)) {
                if (merge_lines(ss, a, b, 1))
                    note(DIFF_HARD);
            }
        }
        int yes = dot_yes[di], no = dot_no[di];
        note(parity_deductions(ss, de, N, yes % 2, N - yes - no));
        if (ss->solver_status == SOLVER_MISTAKE)
            return diff;
    }

    /* Spread known values through the classes. */
    for (int i = ss->lds_edge_dirty.next(0); i >= 0; i = ss->lds_edge_dirty.next(i + 1)) {
        ss->lds_edge_dirty.remove(i);
        int inv;
        int r = canon(ss->linedsf.data(), i, &inv);
        if (r == i)
            continue;
        int lr = lines[r], li = lines[i];
        if (lr != LINE_UNKNOWN) {
            int want = inv ? OPP(lr) : lr;
            if (li == LINE_UNKNOWN) {
                solver_set_line(ss, i, want);
                note(DIFF_EASY);
            } else if (li != want) {
                ss->solver_status = SOLVER_MISTAKE;
                return diff;
            }
        } else if (li != LINE_UNKNOWN) {
            solver_set_line(ss, r, inv ? OPP(li) : li);
            note(DIFF_EASY);
        }
    }
    return diff;
}

int loop_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *edge_dots = sg->edge_dots.data();
    const int *edge_faces = sg->edge_faces.data();
    const int *face_yes = ss->face_yes.data();
    int *dsf = ss->dotdsf.data();
    char *joined = ss->dot_joined.data();
    int edgecount = 0;
    for (int i = 0; i < sg->num_edges; i++) {
        if (lines[i] != LINE_YES)
            continue;
        edgecount++;
        if (joined[i])
            continue; /* joined by an earlier call */
        joined[i] = 1;
        int a = edge_dots[2 * i], b = edge_dots[2 * i + 1];
        int ia, ib;
        int ra = canon(dsf, a, &ia), rb = canon(dsf, b, &ib);
        if (ra != rb)
            merge_roots(dsf, ra, ia, rb, ib, 0);
    }

    int clues = 0, satclues = 0, sm1clues = 0;
    for (int i = 0; i < sg->num_faces; i++) {
        int c = ss->clues[i];
        if (c < 0)
            continue;
        clues++;
        if (face_yes[i] == c)
            satclues++;
        else if (face_yes[i] == c - 1)
            sm1clues++;
    }

    int shortest = sg->num_dots, classes = 0;
    for (int i = 0; i < sg->num_dots; i++) {
        if (!(dsf[i] & 2))
            continue; /* not a class root */
        int len = dsf[i] >> 2;
        if (len >= 2) {
            classes++;
            if (len < shortest)
                shortest = len;
        }
    }

    /* Two separate single edges also have as many edges as the smaller
     * class has dots; only one class of loop edges can be the loop. */
    if (satclues == clues && edgecount == shortest && classes == 1) {
        ss->solver_status = SOLVER_SOLVED;
        return DIFF_EASY;
    }

    bool progress = false;
    for (int i = 0; i < sg->num_edges; i++) {
        if (lines[i] != LINE_UNKNOWN)
            continue;
        int ca = canon(dsf, edge_dots[2 * i]);
        if (ca != canon(dsf, edge_dots[2 * i + 1]))
            continue;
        /* This edge would close a loop. That is only right if the loop
         * holds every loop edge and meets every clue. */
        if ((dsf[ca] >> 2) == edgecount + 1) {
            int sm1_near = 0;
            for (int s = 0; s < 2; s++) {
                int fi = edge_faces[(2 * i + s)];
                if (fi < 0)
                    continue;
                int c = ss->clues[fi];
                if (c >= 0 && face_yes[fi] == c - 1)
                    sm1_near++;
            }
            if (sm1_near == sm1clues && satclues + sm1clues == clues) {
                solver_set_line(ss, i, LINE_YES);
                ss->solver_status = SOLVER_AMBIGUOUS;
                return DIFF_EASY;
            }
        }
        progress |= solver_set_line(ss, i, LINE_NO);
    }
    return progress ? DIFF_EASY : DIFF_MAX;
}

typedef int (*solver_fn)(solver_state *);
const solver_fn solver_fns[] = {
    trivial_deductions, dline_deductions, linedsf_deductions, loop_deductions,
};
const int solver_diffs[] = {DIFF_EASY, DIFF_NORMAL, DIFF_HARD, DIFF_EASY};
const int NUM_SOLVER_FNS = (int)(sizeof(solver_fns) / sizeof(*solver_fns));

/* One solving run from the given position (every line undecided). */
void solve_game_rec(solver_state *ss)
{
    int threshold_diff = 0, threshold_index = 0, i = 0;
    while (i < NUM_SOLVER_FNS) {
        if (ss->solver_status == SOLVER_MISTAKE || ss->solver_status == SOLVER_SOLVED ||
            ss->solver_status == SOLVER_AMBIGUOUS)
            break;
        if ((solver_diffs[i] >= threshold_diff || i >= threshold_index) &&
            solver_diffs[i] <= ss->diff) {
            int ret = solver_fns[i](ss);
            if (ret != DIFF_MAX) {
                threshold_diff = ret;
                threshold_index = i;
                i = 0;
                continue;
            }
        }
        i++;
    }
    if (ss->solver_status == SOLVER_SOLVED || ss->solver_status == SOLVER_AMBIGUOUS)
        for (char &l : ss->lines)
            if (l == LINE_UNKNOWN)
                l = LINE_NO;
}

int solver_run(const solver_grid *sg, const game_state *state, int diff,
               std::vector<char> *lines_out)
{
    solver_state ss;
    new_solver_state(&ss, sg, state, diff);
    solve_game_rec(&ss);
    if (lines_out)
        *lines_out = ss.lines;
    return ss.solver_status;
}

bool game_has_unique_soln(const solver_grid *sg, const game_state *state, int diff)
{
    int status = solver_run(sg, state, diff, nullptr);
    assert(status != SOLVER_MISTAKE && "sstate_new->solver_status != SOLVER_MISTAKE");
    return status == SOLVER_SOLVED;
}

}  // namespace

/* For the tests: what a position holds (lines and error marks one per
 * edge, clues one per face). */
void ringpath_state_view(const game_state *state, const grid **g, std::string *clues,
                         std::string *lines, std::string *errors, bool *solved,
                         bool *cheated);
void ringpath_state_view(const game_state *state, const grid **g, std::string *clues,
                         std::string *lines, std::string *errors, bool *solved,
                         bool *cheated)
{
    const grid *gr = state->game_grid;
    *g = gr;
    clues->assign((const char *)state->clues, (size_t)gr->num_faces);
    lines->assign(state->lines, (size_t)gr->num_edges);
    errors->assign((const char *)state->line_errors, (size_t)gr->num_edges);
    *solved = state->solved;
    *cheated = state->cheated;
}

/* For the tests: one solving run at a difficulty from the position's
 * clues; fills lines (one per edge) and gives the solver status (0 solved,
 * 1 mistake, 2 ambiguous, 3 incomplete). */
int ringpath_solver_run(const game_state *state, int diff, char *lines);
int ringpath_solver_run(const game_state *state, int diff, char *lines)
{
    game_state *blank = dup_game(state);
    std::memset(blank->lines, LINE_UNKNOWN, (size_t)blank->game_grid->num_edges);
    solver_grid sg;
    build_solver_grid(&sg, blank->game_grid);
    std::vector<char> out;
    int status = solver_run(&sg, blank, diff, &out);
    std::memcpy(lines, out.data(), out.size());
    free_game(blank);
    return status;
}

static char *solve_game(const game_state *orig, const game_state *,
                        const char *, const char **)
{
    solver_grid sg;
    build_solver_grid(&sg, orig->game_grid);
    std::vector<char> lines;
    solver_run(&sg, orig, DIFF_MAX, &lines);
    std::string ret = "S";
    char buf[32];
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i] == LINE_UNKNOWN)
            continue;
        std::snprintf(buf, sizeof(buf), "%d%c", (int)i, lines[i] == LINE_YES ? 'y' : 'n');
        ret += buf;
    }
    return dupstr(ret.c_str());
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

namespace {

enum { FACE_WHITE, FACE_GREY, FACE_BLACK };

struct face_score {
    int index;
    int white_score, black_score;
    unsigned long random;
};

int white_sort_cmpfn(void *av, void *bv)
{
    const face_score *a = static_cast<const face_score *>(av);
    const face_score *b = static_cast<const face_score *>(bv);
    if (a->white_score != b->white_score)
        return a->white_score > b->white_score ? -1 : 1;
    if (a->random != b->random)
        return a->random < b->random ? -1 : 1;
    if (a->index != b->index)
        return a->index < b->index ? -1 : 1;
    return 0;
}

int black_sort_cmpfn(void *av, void *bv)
{
    const face_score *a = static_cast<const face_score *>(av);
    const face_score *b = static_cast<const face_score *>(bv);
    if (a->black_score != b->black_score)
        return a->black_score > b->black_score ? -1 : 1;
    if (a->random != b->random)
        return a->random < b->random ? -1 : 1;
    if (a->index != b->index)
        return a->index < b->index ? -1 : 1;
    return 0;
}

inline int colour_of(const grid *g, const std::vector<int> &colours, const grid_face *f)
{
    return f ? colours[(size_t)face_index(g, f)] : FACE_BLACK;
}

const grid_face *across(const grid_edge *e, const grid_face *f)
{
    return e->face_a == f ? e->face_b : e->face_a;
}

/* Whether the face may take the colour without splitting either colour's
 * region or closing one round the other: it must touch the colour across
 * an edge, and the colour must occupy one unbroken stretch of the ring of
 * faces around it. */
bool can_colour_face(const grid *g, const std::vector<int> &colours,
                     const grid_face *f, int colour)
{
    bool touches = false;
    for (int k = 0; k < f->order && !touches; k++)
        touches = colour_of(g, colours, across(f->edges[k], f)) == colour;
    if (!touches)
        return false;

    int changes = 0;
    int first = -1, prev = -1;
    for (int k = 0; k < f->order; k++) {
        const grid_dot *d = f->dots[k];
        int j;
        for (j = 0; j < d->order; j++)
            if (d->faces[j] == f)
                break;
        assert(j < d->order);
        for (int t = 1; t < d->order; t++) {
            int in = colour_of(g, colours, d->faces[(j + t) % d->order]) == colour;
            if (first < 0)
                first = in;
            else if (in != prev)
                changes++;
            prev = in;
        }
    }
    if (first >= 0 && prev != first)
        changes++;
    return changes == 2;
}

int face_num_neighbours(const grid *g, const std::vector<int> &colours,
                        const grid_face *f, int colour)
{
    int n = 0;
    for (int k = 0; k < f->order; k++) {
        const grid_face *o = across(f->edges[k], f);
        if (o ? colours[(size_t)face_index(g, o)] == colour : colour == FACE_BLACK)
            n++;
    }
    return n;
}

/* Draws a random single loop and writes every face's clue. */
void add_full_clues(const grid *g, signed char *clues, random_state *rs)
{
    int nf = g->num_faces;
    std::vector<int> colours((size_t)nf, FACE_GREY);
    std::vector<face_score> scores((size_t)nf);
    std::vector<char> in_white((size_t)nf, 0), in_black((size_t)nf, 0);
    for (int i = 0; i < nf; i++) {
        scores[(size_t)i].index = i;
        scores[(size_t)i].white_score = scores[(size_t)i].black_score = 0;
        scores[(size_t)i].random = random_bits(rs, 31);
    }
    colours[(size_t)random_upto(rs, (unsigned long)nf)] = FACE_WHITE;

    tree234 *lightable = newtree234(white_sort_cmpfn);
    tree234 *darkable = newtree234(black_sort_cmpfn);

    auto evaluate = [&](int i) {
        face_score *fs = &scores[(size_t)i];
        if (in_white[(size_t)i]) {
            del234(lightable, fs);
            in_white[(size_t)i] = 0;
        }
        if (in_black[(size_t)i]) {
            del234(darkable, fs);
            in_black[(size_t)i] = 0;
        }
        if (colours[(size_t)i] != FACE_GREY)
            return;
        const grid_face *f = &g->faces[i];
        if (can_colour_face(g, colours, f, FACE_WHITE)) {
            fs->white_score = -face_num_neighbours(g, colours, f, FACE_WHITE);
            add234(lightable, fs);
            in_white[(size_t)i] = 1;
        }
        if (can_colour_face(g, colours, f, FACE_BLACK)) {
            fs->black_score = -face_num_neighbours(g, colours, f, FACE_BLACK);
            add234(darkable, fs);
            in_black[(size_t)i] = 1;
        }
    };

    for (int i = 0; i < nf; i++)
        evaluate(i);

    while (count234(lightable) > 0) {
        face_score *fw = static_cast<face_score *>(index234(lightable, 0));
        face_score *fb = static_cast<face_score *>(index234(darkable, 0));
        int chosen;
        bool white = random_upto(rs, 2) == 1;
        if (white || !fb) {
            chosen = fw->index;
            colours[(size_t)chosen] = FACE_WHITE;
        } else {
            chosen = fb->index;
            colours[(size_t)chosen] = FACE_BLACK;
        }
        evaluate(chosen);
        const grid_face *f = &g->faces[chosen];
        for (int k = 0; k < f->order; k++) {
            const grid_dot *d = f->dots[k];
            for (int j = 0; j < d->order; j++) {
                const grid_face *o = d->faces[j];
                if (o && colours[(size_t)face_index(g, o)] == FACE_GREY)
                    evaluate(face_index(g, o));
            }
        }
    }
    assert(count234(darkable) == 0 && "c_darkable == 0");
    freetree234(lightable);
    freetree234(darkable);

    /* Lengthen the loop: a face with exactly one neighbour of the other
     * colour goes over to it. */
    std::vector<int> order((size_t)nf);
    for (int i = 0; i < nf; i++)
        order[(size_t)i] = i;
    shuffle(order.data(), nf, sizeof(int), rs);
    bool changed;
    do {
        changed = false;
        for (int i : order) {
            int opp = colours[(size_t)i] == FACE_WHITE ? FACE_BLACK : FACE_WHITE;
            const grid_face *f = &g->faces[i];
            if (!can_colour_face(g, colours, f, opp))
                continue;
            if (face_num_neighbours(g, colours, f, opp) == 1) {
                colours[(size_t)i] = opp;
                changed = true;
            }
        }
    } while (changed);
    for (int i : order) {
        int opp = colours[(size_t)i] == FACE_WHITE ? FACE_BLACK : FACE_WHITE;
        if (can_colour_face(g, colours, &g->faces[i], opp) && random_upto(rs, 10) == 0)
            colours[(size_t)i] = opp;
    }

    for (int i = 0; i < nf; i++) {
        const grid_face *f = &g->faces[i];
        int n = 0;
        for (int k = 0; k < f->order; k++)
            if (colour_of(g, colours, across(f->edges[k], f)) != colours[(size_t)i])
                n++;
        assert(colours[(size_t)i] != FACE_GREY);
        clues[i] = (signed char)n;
    }
}

}  // namespace

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    grid *g = params_grid(params);
    int diff = params->diff;
    game_state *state = blank_state(g, params->type);
    std::vector<int> order((size_t)g->num_faces);
    solver_grid sg;
    build_solver_grid(&sg, g);

    for (;;) {
        do {
            add_full_clues(g, state->clues, rs);
        } while (!game_has_unique_soln(&sg, state, diff));

        for (int i = 0; i < g->num_faces; i++)
            order[(size_t)i] = i;
        shuffle(order.data(), g->num_faces, sizeof(int), rs);
        for (int i : order) {
            signed char saved = state->clues[i];
            state->clues[i] = -1;
            if (!game_has_unique_soln(&sg, state, diff))
                state->clues[i] = saved;
        }

        if (diff > DIFF_EASY && game_has_unique_soln(&sg, state, diff - 1))
            continue;   /* too easy for the difficulty asked for */
        break;
    }

    char *ret = encode_clues(g, state->clues);
    free_game(state);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Text picture (squares only).                                           */

static bool game_can_format_as_text_now(const game_params *params)
{
    return params->type == 0;
}

static char *game_text_format(const game_state *state)
{
    const grid *g = state->game_grid;
    if (state->grid_type != 0)
        return dupstr("");
    const grid_face *f0 = &g->faces[0];
    int u = f0->dots[2]->x - f0->dots[0]->x;
    int W = (g->max_x - g->min_x) / u, H = (g->max_y - g->min_y) / u;
    int cols = 2 * W + 1, rows = 2 * H + 1;
    std::string pic((size_t)(cols + 1) * rows, ' ');
    for (int r = 0; r < rows; r++)
        pic[(size_t)r * (cols + 1) + cols] = '\n';
    auto put = [&](int col, int row, char c) {
        pic[(size_t)row * (cols + 1) + col] = c;
    };
    for (int i = 0; i < g->num_edges; i++) {
        const grid_edge *e = &g->edges[i];
        int col = (e->dot_a->x + e->dot_b->x - 2 * g->min_x) / u;
        int row = (e->dot_a->y + e->dot_b->y - 2 * g->min_y) / u;
        switch (state->lines[i]) {
        case LINE_YES: put(col, row, e->dot_a->y == e->dot_b->y ? '-' : '|'); break;
        case LINE_NO: put(col, row, 'x'); break;
        default: break;
        }
    }
    for (int i = 0; i < g->num_faces; i++) {
        const grid_face *f = &g->faces[i];
        int col = (f->dots[0]->x + f->dots[2]->x - 2 * g->min_x) / u;
        int row = (f->dots[0]->y + f->dots[2]->y - 2 * g->min_y) / u;
        put(col, row, state->clues[i] < 0 ? ' ' : (char)('0' + state->clues[i]));
    }
    return dupstr(pic.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    const grid_edge *e = state->game_grid->centre_face->edges[0];
    ui->x = (e->dot_a->x + e->dot_b->x) / 2;
    ui->y = (e->dot_a->y + e->dot_b->y) / 2;
    ui->cursor_visible = false;
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui);
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->solved && newstate->solved && !oldstate->cheated &&
        !newstate->cheated)
        game_completed();
}

namespace {

char *edge_move(const grid *g, const grid_edge *e, char letter)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d%c", edge_index(g, e), letter);
    return dupstr(buf);
}

}  // namespace

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    grid *g = state->game_grid;
    button &= ~KEYMOD_MASK;

    if (IS_CURSOR_MOVE(button)) {
        int dx = button == CURSOR_LEFT ? -1 : button == CURSOR_RIGHT ? 1 : 0;
        int dy = button == CURSOR_UP ? -1 : button == CURSOR_DOWN ? 1 : 0;
        const grid_edge *start = grid_nearest_edge(g, ui->x, ui->y);
        int px = ui->x, py = ui->y;
        for (;;) {
            px += dx;
            py += dy;
            if (px < g->min_x || px > g->max_x || py < g->min_y || py > g->max_y)
                break;
            const grid_edge *e = grid_nearest_edge(g, px, py);
            if (e && e != start) {
                ui->x = px;
                ui->y = py;
                break;
            }
        }
        ui->cursor_visible = true;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button)) {
        if (!ui->cursor_visible) {
            ui->cursor_visible = true;
            return MOVE_UI_UPDATE;
        }
        const grid_edge *e = grid_nearest_edge(g, ui->x, ui->y);
        if (!e)
            return nullptr;
        bool undecided = state->lines[edge_index(g, e)] == LINE_UNKNOWN;
        if (button == CURSOR_SELECT)
            return edge_move(g, e, undecided ? 'y' : 'u');
        return edge_move(g, e, undecided ? 'n' : 'u');
    }

    if (IS_MOUSE_DOWN(button)) {
        int t = ds->tilesize, gs = g->tile_size;
        if (t <= 0)
            return nullptr;
        bool was_visible = ui->cursor_visible;
        ui->cursor_visible = false;
        int gx = gs * (x - t / 2) / t + g->min_x;
        int gy = gs * (y - t / 2) / t + g->min_y;
        const grid_edge *e = grid_nearest_edge(g, gx, gy);
        if (!e)
            return was_visible ? MOVE_UI_UPDATE : nullptr;
        bool undecided = state->lines[edge_index(g, e)] == LINE_UNKNOWN;
        char letter;
        if (button == LEFT_BUTTON)
            letter = undecided ? 'y' : 'u';
        else if (button == RIGHT_BUTTON)
            letter = undecided ? 'n' : 'u';
        else
            letter = 'u';
        return edge_move(g, e, letter);
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

namespace {

inline int pixel_x(const game_drawstate *ds, const grid *g, int gx)
{
    return (int)((long long)ds->tilesize * (gx - g->min_x) / g->tile_size) + ds->tilesize / 2;
}

inline int pixel_y(const game_drawstate *ds, const grid *g, int gy)
{
    return (int)((long long)ds->tilesize * (gy - g->min_y) / g->tile_size) + ds->tilesize / 2;
}

void window_size(const grid *g, int t, int *w, int *h)
{
    *w = (int)((long long)t * (g->max_x - g->min_x) / g->tile_size) + 2 * (t / 2) + 1;
    *h = (int)((long long)t * (g->max_y - g->min_y) / g->tile_size) + 2 * (t / 2) + 1;
}

void face_centre(const game_drawstate *ds, const grid *g, const grid_face *f,
                 int *cx, int *cy)
{
    long long sx = 0, sy = 0;
    for (int k = 0; k < f->order; k++) {
        sx += f->dots[k]->x;
        sy += f->dots[k]->y;
    }
    *cx = pixel_x(ds, g, (int)(sx / f->order));
    *cy = pixel_y(ds, g, (int)(sy / f->order));
}

/* A line three pixels wide between p1 and p2 percent of the way along. */
void draw_thickline_perc(drawing *dr, int x1, int y1, int x2, int y2,
                         int p1, int p2, int colour)
{
    int ax = x1 + (x2 - x1) * p1 / 100, ay = y1 + (y2 - y1) * p1 / 100;
    int bx = x1 + (x2 - x1) * p2 / 100, by = y1 + (y2 - y1) * p2 / 100;
    int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    int coords[8] = {ax + sy, ay - sx, ax - sy, ay + sx,
                     bx - sy, by + sx, bx + sy, by - sx};
    draw_polygon(dr, coords, 4, colour, colour);
}

}  // namespace

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    window_size(params_grid(params), tilesize, x, y);
}

static void game_set_size(drawing *dr, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    if (ds->cursor_bl)
        blitter_free(dr, ds->cursor_bl);
    int size = (tilesize / 8) * 2 + 1;
    ds->cursor_bl = blitter_new(dr, size, size);
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    static const float fixed[NCOLOURS - 1][3] = {
        {0.0F, 0.0F, 0.0F},   /* loop lines, clues, dots */
        {0.8F, 0.8F, 0.0F},   /* undecided lines */
        {1.0F, 1.0F, 1.0F},   /* loop during the flash */
        {1.0F, 0.0F, 0.0F},   /* errors */
        {0.0F, 0.0F, 0.0F},   /* satisfied clues */
        {0.5F, 0.5F, 1.0F},   /* keyboard cursor */
    };
    for (int i = 1; i < NCOLOURS; i++)
        for (int k = 0; k < 3; k++)
            ret[i * 3 + k] = fixed[i - 1][k];
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const grid *g = state->game_grid;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->tilesize = 0;
    ds->num_edges = g->num_edges;
    ds->num_faces = g->num_faces;
    ds->lines = snewn(g->num_edges, char);
    ds->edge_redraw = snewn(g->num_edges, unsigned char);
    for (int i = 0; i < g->num_edges; i++)
        ds->lines[i] = -1;
    ds->clue_error = snewn(g->num_faces, unsigned char);
    ds->clue_satisfied = snewn(g->num_faces, unsigned char);
    ds->face_redraw = snewn(g->num_faces, unsigned char);
    for (int i = 0; i < g->num_faces; i++)
        ds->clue_error[i] = ds->clue_satisfied[i] = 0;
    ds->cursor_edge = -1;
    ds->cross_drawn = false;
    ds->cross_x0 = ds->cross_y0 = 0;
    ds->flashing = false;
    ds->cursor_bl = nullptr;
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    if (ds->cursor_bl)
        blitter_free(dr, ds->cursor_bl);
    sfree(ds->lines);
    sfree(ds->edge_redraw);
    sfree(ds->clue_error);
    sfree(ds->clue_satisfied);
    sfree(ds->face_redraw);
    sfree(ds);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    grid *g = state->game_grid;
    int t = ds->tilesize;
    int ne = g->num_edges, nf = g->num_faces;
    char buf[8];

    if (ds->cross_drawn) {
        blitter_load(dr, ds->cursor_bl, BLITTER_FROMSAVED, BLITTER_FROMSAVED);
        int r = t / 8;
        draw_update(dr, ds->cross_x0, ds->cross_y0, 2 * r + 1, 2 * r + 1);
        ds->cross_drawn = false;
    }

    int cursor_edge = -1;
    if (ui->cursor_visible) {
        const grid_edge *ce = grid_nearest_edge(g, ui->x, ui->y);
        if (ce)
            cursor_edge = edge_index(g, ce);
    }

    bool first = !ds->started;
    if (first) {
        int ww, wh;
        window_size(g, t, &ww, &wh);
        draw_rect(dr, 0, 0, ww, wh, COL_BACKGROUND);
        for (int i = 0; i < nf; i++) {
            int cx, cy;
            face_centre(ds, g, &g->faces[i], &cx, &cy);
            buf[0] = state->clues[i] < 0 ? ' ' : (char)('0' + state->clues[i]);
            buf[1] = '\0';
            draw_text(dr, cx, cy, FONT_VARIABLE, t / 2, ALIGN_VCENTRE | ALIGN_HCENTRE,
                      COL_FOREGROUND, buf);
        }
        draw_update(dr, 0, 0, ww, wh);
    }

    /* Light, dark, light. */
    bool flashing = flashtime > 0 &&
        (flashtime <= 1.0F / 6.0F || flashtime >= 1.0F / 3.0F);

    std::memset(ds->edge_redraw, 0, (size_t)ne);
    std::memset(ds->face_redraw, 0, (size_t)nf);

    auto edge_value = [&](int i) {
        return state->line_errors[i] ? LINE_ERROR : state->lines[i];
    };
    auto end_pixels = [&](const grid_edge *e, int *x1, int *y1, int *x2, int *y2) {
        *x1 = pixel_x(ds, g, e->dot_a->x);
        *y1 = pixel_y(ds, g, e->dot_a->y);
        *x2 = pixel_x(ds, g, e->dot_b->x);
        *y2 = pixel_y(ds, g, e->dot_b->y);
    };

    /* Rub out edges whose look changes (one drawn in the background
     * colour needs no rubbing out); what the rubbing touches is drawn
     * again. */
    if (!first)
        for (int i = 0; i < ne; i++) {
            int v = edge_value(i);
            if (v == ds->lines[i] || ds->lines[i] == LINE_NO)
                continue;
            const grid_edge *e = &g->edges[i];
            int x1, y1, x2, y2;
            end_pixels(e, &x1, &y1, &x2, &y2);
            int xl = x1 < x2 ? x1 : x2, xh = x1 < x2 ? x2 : x1;
            int yl = y1 < y2 ? y1 : y2, yh = y1 < y2 ? y2 : y1;
            draw_rect(dr, xl - 2, yl - 2, xh - xl + 5, yh - yl + 5, COL_BACKGROUND);
            draw_update(dr, xl - 2, yl - 2, xh - xl + 5, yh - yl + 5);
            const grid_dot *ends[2] = {e->dot_a, e->dot_b};
            for (const grid_dot *d : ends)
                for (int k = 0; k < d->order; k++)
                    ds->edge_redraw[edge_index(g, d->edges[k])] = 1;
            if (e->face_a)
                ds->face_redraw[face_index(g, e->face_a)] = 1;
            if (e->face_b)
                ds->face_redraw[face_index(g, e->face_b)] = 1;
        }

    for (int i = 0; i < nf; i++) {
        int c = state->clues[i];
        if (c < 0)
            continue;
        const grid_face *f = &g->faces[i];
        int yes = 0, no = 0;
        for (int k = 0; k < f->order; k++) {
            int l = state->lines[edge_index(g, f->edges[k])];
            yes += l == LINE_YES;
            no += l == LINE_NO;
        }
        unsigned char err = yes > c || no > f->order - c;
        unsigned char sat = yes == c && no == f->order - c;
        if (err == ds->clue_error[i] && sat == ds->clue_satisfied[i] && !ds->face_redraw[i])
            continue;
        int cx, cy;
        face_centre(ds, g, f, &cx, &cy);
        int rx = cx - t / 4 - 1, ry = cy - t / 4 - 3, rw = t / 2 + 2, rh = t / 2 + 5;
        draw_rect(dr, rx, ry, rw, rh, COL_BACKGROUND);
        buf[0] = (char)('0' + c);
        buf[1] = '\0';
        draw_text(dr, cx, cy, FONT_VARIABLE, t / 2, ALIGN_VCENTRE | ALIGN_HCENTRE,
                  err ? COL_MISTAKE : sat ? COL_SATISFIED : COL_FOREGROUND, buf);
        draw_update(dr, rx, ry, rw, rh);
        ds->clue_error[i] = err;
        ds->clue_satisfied[i] = sat;
        for (int k = 0; k < f->order; k++)
            ds->edge_redraw[edge_index(g, f->edges[k])] = 1;
    }

    for (int i = 0; i < ne; i++) {
        int v = edge_value(i);
        bool redraw = first || ds->edge_redraw[i] || v != ds->lines[i] ||
            i == cursor_edge || i == ds->cursor_edge ||
            (v == LINE_YES && flashing != ds->flashing);
        if (!redraw)
            continue;
        const grid_edge *e = &g->edges[i];
        int x1, y1, x2, y2;
        end_pixels(e, &x1, &y1, &x2, &y2);
        int colour;
        if (v == LINE_ERROR)
            colour = COL_MISTAKE;
        else if (v == LINE_UNKNOWN)
            colour = COL_LINEUNKNOWN;
        else if (v == LINE_NO)
            colour = COL_BACKGROUND;
        else
            colour = flashing ? COL_HIGHLIGHT : COL_FOREGROUND;
        draw_thickline_perc(dr, x1, y1, x2, y2, 0, 100, colour);
        if (i == cursor_edge)
            draw_thickline_perc(dr, x1, y1, x2, y2, 25, 75, COL_CURSOR);
        if (!first) {
            int dc = i == cursor_edge ? COL_CURSOR : COL_FOREGROUND;
            draw_circle(dr, x1, y1, 2, dc, dc);
            draw_circle(dr, x2, y2, 2, dc, dc);
        }
        int xl = x1 < x2 ? x1 : x2, xh = x1 < x2 ? x2 : x1;
        int yl = y1 < y2 ? y1 : y2, yh = y1 < y2 ? y2 : y1;
        /* Up to and including the far edge of the end dots. */
        draw_update(dr, xl - 2, yl - 2, xh - xl + 5, yh - yl + 5);
        ds->lines[i] = (char)v;
    }

    if (first) {
        for (int i = 0; i < g->num_dots; i++)
            draw_circle(dr, pixel_x(ds, g, g->dots[i].x), pixel_y(ds, g, g->dots[i].y), 2,
                        COL_FOREGROUND, COL_FOREGROUND);
        ds->started = true;
    }
    ds->flashing = flashing;

    if (ui->cursor_visible) {
        int r = t / 8;
        int cx = pixel_x(ds, g, ui->x), cy = pixel_y(ds, g, ui->y);
        ds->cross_x0 = cx - r;
        ds->cross_y0 = cy - r;
        blitter_save(dr, ds->cursor_bl, cx - r, cy - r);
        draw_rect(dr, cx - r, cy - 1, 2 * r + 1, 3, COL_CURSOR);
        draw_rect(dr, cx - 1, cy - r, 3, 2 * r + 1, COL_CURSOR);
        draw_update(dr, cx - r, cy - r, 2 * r + 1, 2 * r + 1);
        ds->cross_drawn = true;
    }
    ds->cursor_edge = cursor_edge;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->solved && newstate->solved && !oldstate->cheated && !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

extern const game ringpath;
const game ringpath = {
    .name = "Ringpath",
    .help_topic = "games.ringpath",
    .help_id = "ringpath",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
    .free_params = free_params,
    .dup_params = dup_params,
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
    .can_format_as_text_ever = true,
    .game_can_format_as_text_now = game_can_format_as_text_now,
    .game_text_format = game_text_format,
    .new_ui = new_ui,
    .free_ui = free_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 32,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
};

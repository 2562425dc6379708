/*
 * islelink.cpp: the island-and-bridge puzzle.
 *
 * Numbered islands sit on a grid. The player joins them with straight
 * bridges of one or more parallel lines along rows and columns so that
 * every island has exactly its number of lines, no bridges cross, and all
 * islands form one connected group (optionally without loops).
 */
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsf.h"
#include "islelink.h"
#include "orvanix.h"

/* Beyond this the clues are barely legible on the screen, and with more
 * parallel bridges the generator can search for a very long time before
 * its solver finishes a board. */
#define MAX_SIDE 20

#define ISLAND 0x1
#define LINE_V 0x2
#define LINE_H 0x4
#define MARK_V 0x8
#define MARK_H 0x10
#define NOLINE_V 0x20
#define NOLINE_H 0x40
#define DRAG_PATH 0x80
#define REDRAWN 0x100
#define FLASHING 0x200
#define WARNING 0x400
#define CURSOR_ON 0x800
#define SWEPT 0x1000

#define LINE_FLAGS (LINE_V | LINE_H)
#define MARK_FLAGS (MARK_V | MARK_H)

#define FLASH_TIME 0.5F

/* Boards the generator throws away for being easier than asked before it
 * accepts an easier one. */
#define MAX_TOO_EASY 1000

enum {
    COL_BACKGROUND,
    COL_FOREGROUND,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_SELECTED,
    COL_MARK,
    COL_HINT,
    COL_GRID,
    COL_WARNING,
    COL_CURSOR,
    NCOLOURS
};

struct game_params {
    int w, h, maxb;
    int island_percent;
    int expansion;
    int allow_loops;
    int difficulty;
};

struct surrounds_point {
    int x, y, dx, dy, off;
};

struct surrounds {
    surrounds_point points[4];
    int npoints, nneighbours;
};

struct island {
    game_state *state;
    int x, y, clue;
    surrounds adj;
};

struct solver_state {
    int *dsf, *saved_dsf;
    int refcount;
};

struct game_state {
    int w, h, maxb, allow_loops;
    bool completed, cheated;
    game_params params;
    int *grid;
    int *scratch;
    signed char *gridi; /* the five byte arrays in one block */
    signed char *vert_possible, *horiz_possible, *line_count, *vert_max, *horiz_max;
    island *islands;
    int n_islands, n_islands_alloc;
    int *island_at; /* index into islands, or -1 */
    solver_state *solver;
};

#define INGRID(s, x, y) ((x) >= 0 && (x) < (s)->w && (y) >= 0 && (y) < (s)->h)
#define IDX(s, x, y) ((y) * (s)->w + (x))
#define GRID(s, x, y) ((s)->grid[IDX(s, x, y)])
#define POSSIBLES(s, vert, x, y) \
    ((vert) ? (s)->vert_possible[IDX(s, x, y)] : (s)->horiz_possible[IDX(s, x, y)])
#define MAXIMUM(s, vert, x, y) \
    ((vert) ? (s)->vert_max[IDX(s, x, y)] : (s)->horiz_max[IDX(s, x, y)])
#define INDEX(s, x, y) ((s)->island_at[IDX(s, x, y)])
#define ISLAND_AT(s, x, y) (INDEX(s, x, y) >= 0 ? &(s)->islands[INDEX(s, x, y)] : nullptr)

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static const struct {
    int w, h, diff;
} islelink_presets[] = {
    {7, 7, 0}, {7, 7, 1}, {7, 7, 2},
    {10, 10, 0}, {10, 10, 1}, {10, 10, 2},
    {15, 15, 0}, {15, 15, 1}, {15, 15, 2},
};

static const char *const difficulty_names[] = {"easy", "medium", "hard"};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    ret->maxb = 2;
    ret->island_percent = 30;
    ret->expansion = 10;
    ret->allow_loops = 1;
    ret->difficulty = 0;
    return ret;
}

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(islelink_presets) / sizeof(islelink_presets[0])))
        return false;
    game_params *ret = default_params();
    ret->w = islelink_presets[i].w;
    ret->h = islelink_presets[i].h;
    ret->difficulty = islelink_presets[i].diff;
    char buf[80];
    snprintf(buf, sizeof(buf), "%dx%d %s", ret->w, ret->h, difficulty_names[ret->difficulty]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static const char *skip_digits(const char *p)
{
    while (*p >= '0' && *p <= '9')
        p++;
    return p;
}

static void decode_params(game_params *params, const char *string)
{
    const char *p = string;
    if (*p >= '0' && *p <= '9') {
        params->w = params->h = atoi_sat(p);
        p = skip_digits(p);
    }
    if (*p == 'x') {
        p++;
        params->h = atoi_sat(p);
        p = skip_digits(p);
    }
    if (*p == 'i') {
        p++;
        params->island_percent = atoi_sat(p);
        p = skip_digits(p);
    }
    if (*p == 'e') {
        p++;
        params->expansion = atoi_sat(p);
        p = skip_digits(p);
    }
    if (*p == 'm') {
        p++;
        params->maxb = atoi_sat(p);
        p = skip_digits(p);
    }
    params->allow_loops = 1;
    if (*p == 'L') {
        p++;
        params->allow_loops = 0;
    }
    if (*p == 'd') {
        p++;
        params->difficulty = atoi_sat(p);
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[200];
    if (full)
        snprintf(buf, sizeof(buf), "%dx%di%de%dm%d%sd%d", params->w, params->h,
                 params->island_percent, params->expansion, params->maxb,
                 params->allow_loops ? "" : "L", params->difficulty);
    else
        snprintf(buf, sizeof(buf), "%dx%dm%d%s", params->w, params->h, params->maxb,
                 params->allow_loops ? "" : "L");
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(8, config_item);
    ret[0] = cfg_int("Width", params->w);
    ret[1] = cfg_int("Height", params->h);
    ret[2] = cfg_choices("Difficulty", ":Easy:Medium:Hard",
                         std::max(0, std::min(2, params->difficulty)));
    ret[3] = cfg_bool("Allow loops", params->allow_loops != 0);
    ret[4] = cfg_choices("Max. bridges per direction", ":1:2:3:4",
                         std::max(0, std::min(3, params->maxb - 1)));
    ret[5] = cfg_choices("%age of island squares", ":5%:10%:15%:20%:25%:30%",
                         std::max(0, std::min(5, params->island_percent / 5 - 1)));
    ret[6] = cfg_choices("Expansion factor (%age)",
                         ":0%:10%:20%:30%:40%:50%:60%:70%:80%:90%:100%",
                         std::max(0, std::min(10, params->expansion / 10)));
    ret[7] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->w = atoi_sat(cfg[0].sval);
    ret->h = atoi_sat(cfg[1].sval);
    ret->difficulty = cfg[2].ival;
    ret->allow_loops = cfg[3].ival ? 1 : 0;
    ret->maxb = cfg[4].ival + 1;
    ret->island_percent = 5 * cfg[5].ival + 5;
    ret->expansion = 10 * cfg[6].ival;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (params->w < 3 || params->h < 3)
        return "Width and height must be at least 3";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Width and height must not be unreasonably large";
    if (params->maxb < 1 || params->maxb > 4)
        return "Too many bridges.";
    if (full) {
        if (params->island_percent < 1 || params->island_percent > 30)
            return "%age of island squares must be between 1% and 30%";
        if (params->expansion < 0 || params->expansion > 100)
            return "Expansion factor must be between 0 and 100";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Board model.                                                           */

static void fixup_islands_for_realloc(game_state *state)
{
    for (int i = 0; i < state->w * state->h; i++)
        state->island_at[i] = -1;
    for (int i = 0; i < state->n_islands; i++) {
        island *is = &state->islands[i];
        is->state = state;
        INDEX(state, is->x, is->y) = i;
    }
}

static void island_set_surrounds(island *is)
{
    game_state *state = is->state;
    int x = is->x, y = is->y;
    is->adj.npoints = is->adj.nneighbours = 0;
    auto add = [&](bool cond, int dx, int dy) {
        if (!cond)
            return;
        surrounds_point &p = is->adj.points[is->adj.npoints++];
        p.x = x + dx;
        p.y = y + dy;
        p.dx = dx;
        p.dy = dy;
        p.off = 0;
    };
    add(x > 0, -1, 0);
    add(x < state->w - 1, 1, 0);
    add(y > 0, 0, -1);
    add(y < state->h - 1, 0, 1);
}

static void island_find_orthogonal(island *is)
{
    game_state *state = is->state;
    is->adj.nneighbours = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        surrounds_point &p = is->adj.points[i];
        int x = is->x + p.dx, y = is->y + p.dy, off = 1;
        p.off = 0;
        while (INGRID(state, x, y)) {
            if (GRID(state, x, y) & ISLAND) {
                p.off = off;
                is->adj.nneighbours++;
                break;
            }
            off++;
            x += p.dx;
            y += p.dy;
        }
    }
}

static void island_add(game_state *state, int x, int y, int clue)
{
    assert(!(GRID(state, x, y) & ISLAND));
    GRID(state, x, y) |= ISLAND;
    bool realloced = false;
    if (state->n_islands >= state->n_islands_alloc) {
        state->n_islands_alloc = (state->n_islands + 1) * 2;
        state->islands = sresize(state->islands, state->n_islands_alloc, island);
        realloced = true;
    }
    island *is = &state->islands[state->n_islands++];
    std::memset(is, 0, sizeof(*is));
    is->state = state;
    is->x = x;
    is->y = y;
    is->clue = clue;
    island_set_surrounds(is);
    if (realloced)
        fixup_islands_for_realloc(state);
    else
        INDEX(state, x, y) = state->n_islands - 1;
}

static bool point_vertical(const surrounds_point &p)
{
    return p.dy != 0;
}

/* Lines on the span an island's neighbour record leads into. */
static int point_lines(const game_state *state, const surrounds_point &p)
{
    int f = point_vertical(p) ? LINE_V : LINE_H;
    return (GRID(state, p.x, p.y) & f) ? state->line_count[IDX(state, p.x, p.y)] : 0;
}

static int island_countbridges(const island *is)
{
    int c = 0;
    for (int i = 0; i < is->adj.npoints; i++)
        c += point_lines(is->state, is->adj.points[i]);
    return c;
}

static island *point_neighbour(const island *is, int i)
{
    const surrounds_point &p = is->adj.points[i];
    if (p.off < 1)
        return nullptr;
    return ISLAND_AT(is->state, is->x + p.dx * p.off, is->y + p.dy * p.off);
}

static void island_join(island *i1, island *i2, int n, bool is_max)
{
    game_state *state = i1->state;
    assert(i1->state == i2->state);
    assert(n >= -1 && n <= state->maxb);
    if (i1->x == i2->x) {
        int x = i1->x, s = std::min(i1->y, i2->y) + 1, e = std::max(i1->y, i2->y) - 1;
        for (int y = s; y <= e; y++) {
            int k = IDX(state, x, y);
            if (is_max) {
                state->vert_max[k] = (signed char)n;
            } else if (n == -1) {
                state->grid[k] ^= NOLINE_V;
            } else if (n == 0) {
                state->grid[k] &= ~LINE_V;
            } else {
                state->grid[k] |= LINE_V;
                state->line_count[k] = (signed char)n;
            }
        }
    } else {
        assert(i1->y == i2->y);
        int y = i1->y, s = std::min(i1->x, i2->x) + 1, e = std::max(i1->x, i2->x) - 1;
        for (int x = s; x <= e; x++) {
            int k = IDX(state, x, y);
            if (is_max) {
                state->horiz_max[k] = (signed char)n;
            } else if (n == -1) {
                state->grid[k] ^= NOLINE_H;
            } else if (n == 0) {
                state->grid[k] &= ~LINE_H;
            } else {
                state->grid[k] |= LINE_H;
                state->line_count[k] = (signed char)n;
            }
        }
    }
}

static void island_togglemark(island *is)
{
    game_state *state = is->state;
    GRID(state, is->x, is->y) ^= MARK_FLAGS;
    for (int i = 0; i < state->w * state->h; i++)
        if (!(state->grid[i] & ISLAND))
            state->grid[i] &= ~MARK_FLAGS;
    for (int n = 0; n < state->n_islands; n++) {
        island *o = &state->islands[n];
        if (!(GRID(state, o->x, o->y) & MARK_FLAGS))
            continue;
        for (int i = 0; i < o->adj.npoints; i++) {
            const surrounds_point &p = o->adj.points[i];
            int f = point_vertical(p) ? MARK_V : MARK_H;
            for (int k = 1; k < p.off; k++)
                GRID(state, o->x + p.dx * k, o->y + p.dy * k) |= f;
        }
    }
}

static void update_possibles(game_state *state)
{
    const int w = state->w, h = state->h, maxb = state->maxb;
    for (int pass = 0; pass < 2; pass++) {
        const bool vert = pass == 0;
        const int outer = vert ? w : h, inner = vert ? h : w;
        const int block = vert ? (NOLINE_V | LINE_H) : (NOLINE_H | LINE_V);
        signed char *poss = vert ? state->vert_possible : state->horiz_possible;
        for (int a = 0; a < outer; a++) {
            int last = -1;
            for (int b = 0; b < inner; b++) {
                int k = vert ? b * w + a : a * w + b;
                poss[k] = 0;
                if (!(state->grid[k] & ISLAND))
                    continue;
                if (last >= 0 && b > last + 1) {
                    int kl = vert ? last * w + a : a * w + last;
                    bool blocked = false;
                    for (int c = last + 1; c < b; c++) {
                        int kc = vert ? c * w + a : a * w + c;
                        if (state->grid[kc] & block)
                            blocked = true;
                    }
                    int n = 0;
                    if (!blocked) {
                        n = std::min(state->islands[state->island_at[kl]].clue,
                                     state->islands[state->island_at[k]].clue);
                        n = std::min(n, maxb);
                    }
                    for (int c = last + 1; c < b; c++)
                        poss[vert ? c * w + a : a * w + c] = (signed char)n;
                }
                last = b;
            }
        }
    }
}

static void group_islands(game_state *state)
{
    int *dsf = state->solver->dsf;
    dsf_init(dsf, state->w * state->h);
    for (int i = 0; i < state->w * state->h; i++)
        state->grid[i] &= ~(WARNING | SWEPT);
    for (int n = 0; n < state->n_islands; n++) {
        island *is = &state->islands[n];
        for (int i = 0; i < is->adj.npoints; i++) {
            const surrounds_point &p = is->adj.points[i];
            if (p.dx < 0 || p.dy < 0 || p.off < 1)
                continue;
            int f = p.dx ? LINE_H : LINE_V;
            if (!(GRID(state, p.x, p.y) & f))
                continue;
            island *o = point_neighbour(is, i);
            assert(o);
            int root = IDX(state, is->x, is->y);
            for (int y = is->y; y <= o->y; y++)
                for (int x = is->x; x <= o->x; x++)
                    dsf_merge(dsf, root, IDX(state, x, y));
        }
    }
}

static bool check_group(game_state *state, int root, bool warn, int *nislands_r)
{
    int *dsf = state->solver->dsf;
    int nislands = 0;
    bool complete = true;
    for (int n = 0; n < state->n_islands; n++) {
        island *is = &state->islands[n];
        if (dsf_canonify(dsf, IDX(state, is->x, is->y)) != root)
            continue;
        GRID(state, is->x, is->y) |= SWEPT;
        nislands++;
        if (island_countbridges(is) != is->clue)
            complete = false;
    }
    if (warn && complete && nislands != state->n_islands) {
        for (int i = 0; i < state->w * state->h; i++)
            if (dsf_canonify(dsf, i) == root)
                state->grid[i] |= WARNING;
    }
    if (nislands_r)
        *nislands_r = nislands;
    return complete;
}

/* Degree of a square in the loop-finding copy; *next gets where to go. */
static int grid_degree(const game_state *state, const int *sc, int x, int y, int *nx, int *ny)
{
    int g = sc[IDX(state, x, y)], c = 0;
    *nx = *ny = -1;
    if (g & ISLAND) {
        const island *is = &state->islands[INDEX(state, x, y)];
        for (int i = 0; i < is->adj.npoints; i++) {
            const surrounds_point &p = is->adj.points[i];
            int f = point_vertical(p) ? LINE_V : LINE_H;
            if (sc[IDX(state, p.x, p.y)] & f) {
                c++;
                *nx = p.x;
                *ny = p.y;
            }
        }
    } else if (g & LINE_FLAGS) {
        const bool vert = (g & LINE_V) != 0;
        const int f = vert ? LINE_V : LINE_H;
        const int dx = vert ? 0 : 1, dy = vert ? 1 : 0;
        int x1 = x - dx, y1 = y - dy, x2 = x + dx, y2 = y + dy;
        bool c1 = INGRID(state, x1, y1) && (sc[IDX(state, x1, y1)] & (f | ISLAND));
        bool c2 = INGRID(state, x2, y2) && (sc[IDX(state, x2, y2)] & (f | ISLAND));
        c = (c1 ? 1 : 0) + (c2 ? 1 : 0);
        if (c2) {
            *nx = x2;
            *ny = y2;
        } else if (c1) {
            *nx = x1;
            *ny = y1;
        }
    }
    return c;
}

static bool map_hasloops(game_state *state)
{
    const int w = state->w, h = state->h;
    int *sc = state->scratch;
    std::memcpy(sc, state->grid, sizeof(int) * w * h);
    for (int y0 = 0; y0 < h; y0++) {
        for (int x0 = 0; x0 < w; x0++) {
            int x = x0, y = y0;
            for (;;) {
                int nx, ny;
                if (grid_degree(state, sc, x, y, &nx, &ny) != 1)
                    break;
                sc[IDX(state, x, y)] &= ~(ISLAND | LINE_V | LINE_H);
                x = nx;
                y = ny;
            }
        }
    }
    bool loops = false;
    for (int i = 0; i < w * h; i++) {
        if (state->grid[i] & ISLAND)
            continue;
        if (sc[i] & LINE_FLAGS) {
            state->grid[i] |= WARNING;
            loops = true;
        } else {
            state->grid[i] &= ~WARNING;
        }
    }
    return loops;
}

static bool check_solved(game_state *state)
{
    if (!state->allow_loops && map_hasloops(state))
        return false;
    group_islands(state);
    int ngroups = 0;
    bool complete = false;
    for (int n = 0; n < state->n_islands; n++) {
        island *is = &state->islands[n];
        if (GRID(state, is->x, is->y) & SWEPT)
            continue;
        ngroups++;
        complete = check_group(state, dsf_canonify(state->solver->dsf, IDX(state, is->x, is->y)),
                               true, nullptr);
    }
    return ngroups == 1 && complete;
}

static bool island_impossible(const island *is, bool strict)
{
    const game_state *state = is->state;
    int curr = island_countbridges(is);
    if (curr > is->clue)
        return true;
    int nleft = is->clue - curr, nsurrpossible = 0, nsurrspaces = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        const bool vert = point_vertical(p);
        int poss = POSSIBLES(state, vert, p.x, p.y);
        int c = point_lines(state, p);
        int m = MAXIMUM(state, vert, p.x, p.y);
        nsurrpossible += std::min(poss, std::min(nleft, m - c));
    }
    if (curr + nsurrpossible < is->clue)
        return true;
    if (strict && curr < is->clue)
        return true;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        if (p.off < 1)
            continue;
        const bool vert = point_vertical(p);
        if (POSSIBLES(state, vert, p.x, p.y) == 0)
            continue;
        const island *o = point_neighbour(is, i);
        if (!o)
            continue;
        int need = o->clue - island_countbridges(o);
        if (need > 0)
            nsurrspaces += std::min(need, (int)MAXIMUM(state, vert, p.x, p.y));
    }
    return nsurrspaces < nleft;
}

/* ---------------------------------------------------------------------- */
/* State lifecycle.                                                       */

static game_state *new_state(const game_params *params)
{
    const int wh = params->w * params->h;
    game_state *ret = snew(game_state);
    std::memset(ret, 0, sizeof(*ret));
    ret->w = params->w;
    ret->h = params->h;
    ret->maxb = params->maxb;
    ret->allow_loops = params->allow_loops;
    ret->params = *params;
    ret->grid = snewn(wh, int);
    std::memset(ret->grid, 0, sizeof(int) * wh);
    ret->scratch = snewn(wh, int);
    std::memset(ret->scratch, 0, sizeof(int) * wh);
    ret->gridi = snewn(5 * wh, signed char);
    std::memset(ret->gridi, 0, 5 * wh);
    ret->vert_possible = ret->gridi;
    ret->horiz_possible = ret->gridi + wh;
    ret->line_count = ret->gridi + 2 * wh;
    ret->vert_max = ret->gridi + 3 * wh;
    ret->horiz_max = ret->gridi + 4 * wh;
    std::memset(ret->vert_max, params->maxb, wh);
    std::memset(ret->horiz_max, params->maxb, wh);
    ret->islands = nullptr;
    ret->n_islands = ret->n_islands_alloc = 0;
    ret->island_at = snewn(wh, int);
    for (int i = 0; i < wh; i++)
        ret->island_at[i] = -1;
    ret->solver = snew(solver_state);
    ret->solver->dsf = snew_dsf(wh);
    ret->solver->saved_dsf = snewn(wh, int);
    std::memset(ret->solver->saved_dsf, 0, sizeof(int) * wh);
    ret->solver->refcount = 1;
    return ret;
}

static game_state *dup_game(const game_state *state)
{
    const int wh = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->grid = snewn(wh, int);
    std::memcpy(ret->grid, state->grid, sizeof(int) * wh);
    ret->scratch = snewn(wh, int);
    std::memcpy(ret->scratch, state->scratch, sizeof(int) * wh);
    ret->gridi = snewn(5 * wh, signed char);
    std::memcpy(ret->gridi, state->gridi, 5 * wh);
    ret->vert_possible = ret->gridi;
    ret->horiz_possible = ret->gridi + wh;
    ret->line_count = ret->gridi + 2 * wh;
    ret->vert_max = ret->gridi + 3 * wh;
    ret->horiz_max = ret->gridi + 4 * wh;
    ret->n_islands_alloc = state->n_islands;
    ret->islands = state->n_islands ? snewn(state->n_islands, island) : nullptr;
    if (state->n_islands)
        std::memcpy(ret->islands, state->islands, sizeof(island) * state->n_islands);
    ret->island_at = snewn(wh, int);
    fixup_islands_for_realloc(ret);
    ret->solver->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    if (--state->solver->refcount <= 0) {
        sfree(state->solver->dsf);
        sfree(state->solver->saved_dsf);
        sfree(state->solver);
    }
    sfree(state->islands);
    sfree(state->island_at);
    sfree(state->gridi);
    sfree(state->scratch);
    sfree(state->grid);
    sfree(state);
}

static void map_find_orthogonal(game_state *state)
{
    for (int i = 0; i < state->n_islands; i++)
        island_find_orthogonal(&state->islands[i]);
}

/* Everything but the islands removed, as before any play. */
static void map_clear(game_state *state)
{
    const int wh = state->w * state->h;
    for (int i = 0; i < wh; i++) {
        state->grid[i] &= ISLAND;
        state->line_count[i] = 0;
        state->vert_max[i] = state->horiz_max[i] = (signed char)state->maxb;
    }
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

struct solver_terms {
    bool marked;
    int lines, poss, max, room;
    bool open;
};

static solver_terms point_terms(const island *is, int i, int missing)
{
    const game_state *state = is->state;
    const surrounds_point &p = is->adj.points[i];
    const bool vert = point_vertical(p);
    solver_terms t;
    t.marked = (GRID(state, p.x, p.y) & (vert ? MARK_V : MARK_H)) != 0;
    t.lines = point_lines(state, p);
    t.poss = POSSIBLES(state, vert, p.x, p.y);
    t.max = MAXIMUM(state, vert, p.x, p.y);
    t.room = t.marked ? 0 : std::min(t.poss, std::min(missing, t.max - t.lines));
    t.open = (!t.marked && t.poss != 0) || (t.marked && t.lines != 0);
    return t;
}

static void solve_join(island *is, int direction, int n, bool is_max)
{
    game_state *state = is->state;
    island *o = point_neighbour(is, direction);
    assert(o);
    island_join(is, o, n, is_max);
    if (n > 0 && !is_max) {
        int *dsf = state->solver->dsf;
        int d1 = dsf_canonify(dsf, IDX(state, is->x, is->y));
        int d2 = dsf_canonify(dsf, IDX(state, o->x, o->y));
        if (d1 != d2)
            dsf_merge(dsf, d1, d2);
    }
}

/* 1 on progress, 0 without, -1 on a contradiction. */
static int solve_island_stage1(island *is)
{
    game_state *state = is->state;
    int curr = island_countbridges(is);
    if (curr > is->clue)
        return -1;
    bool is_marked = (GRID(state, is->x, is->y) & MARK_FLAGS) != 0;
    if (curr == is->clue) {
        if (!is_marked) {
            island_togglemark(is);
            return 1;
        }
        return 0;
    }
    if (is_marked)
        return -1;
    const int missing = is->clue - curr;
    int nroom = 0, nopen = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        solver_terms t = point_terms(is, i, missing);
        nroom += t.room;
        if (t.open)
            nopen++;
    }
    bool progress = false;
    if (is->clue == curr + nroom) {
        for (int i = 0; i < is->adj.npoints; i++) {
            solver_terms t = point_terms(is, i, missing);
            if (t.room > 0) {
                solve_join(is, i, t.lines + t.room, false);
                progress = true;
            }
        }
    } else if (is->clue > state->maxb * (nopen - 1)) {
        for (int i = 0; i < is->adj.npoints; i++) {
            solver_terms t = point_terms(is, i, missing);
            if (!t.marked && t.poss != 0 && t.lines == 0) {
                solve_join(is, i, 1, false);
                progress = true;
            }
        }
    }
    return progress ? 1 : 0;
}

static bool solve_stage1(game_state *state)
{
    for (;;) {
        bool progress = false;
        for (int n = 0; n < state->n_islands; n++) {
            int r = solve_island_stage1(&state->islands[n]);
            if (r < 0)
                return false;
            if (r > 0) {
                update_possibles(state);
                progress = true;
            }
        }
        if (!progress)
            return true;
    }
}

static bool solve_island_stage2(island *is)
{
    game_state *state = is->state;
    int *dsf = state->solver->dsf;
    bool progress = false;
    int total = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        const bool vert = point_vertical(p);
        const int g = GRID(state, p.x, p.y);
        const bool marked = (g & (vert ? MARK_V : MARK_H)) != 0;
        const int poss = POSSIBLES(state, vert, p.x, p.y);
        if (!state->allow_loops && !(g & (vert ? LINE_V : LINE_H)) && !marked && poss != 0) {
            island *o = point_neighbour(is, i);
            if (o && dsf_canonify(dsf, IDX(state, is->x, is->y)) ==
                         dsf_canonify(dsf, IDX(state, o->x, o->y))) {
                solve_join(is, i, -1, false);
                update_possibles(state);
                progress = true;
                continue;
            }
        }
        total += marked ? point_lines(state, p) : poss;
    }
    bool joined = false;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        const bool vert = point_vertical(p);
        const int g = GRID(state, p.x, p.y);
        const bool marked = (g & (vert ? MARK_V : MARK_H)) != 0;
        const int poss = POSSIBLES(state, vert, p.x, p.y);
        if (!(g & (vert ? LINE_V : LINE_H)) && !marked && poss > 0 && total - poss < is->clue) {
            solve_join(is, i, 1, false);
            joined = true;
        }
    }
    if (joined) {
        update_possibles(state);
        progress = true;
    }
    return progress;
}

static bool solve_stage2(game_state *state)
{
    bool progress = false;
    for (int n = 0; n < state->n_islands; n++)
        if (solve_island_stage2(&state->islands[n]))
            progress = true;
    return progress;
}

static bool solve_island_subgroup(island *is)
{
    game_state *state = is->state;
    int nislands = 0;
    int root = dsf_canonify(state->solver->dsf, IDX(state, is->x, is->y));
    if (check_group(state, root, false, &nislands) && nislands < state->n_islands)
        return true;
    return false;
}

static bool solve_island_impossible(game_state *state)
{
    for (int n = 0; n < state->n_islands; n++)
        if (island_impossible(&state->islands[n], false))
            return true;
    return false;
}

static bool solve_island_stage3(island *is)
{
    game_state *state = is->state;
    const int wh = state->w * state->h;
    int *dsf = state->solver->dsf, *saved = state->solver->saved_dsf;
    bool progress = false;
    int missing = is->clue - island_countbridges(is);
    if (missing <= 0)
        return false;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        if (p.dx < 0 || p.dy < 0)
            continue;
        missing = is->clue - island_countbridges(is);
        solver_terms t = point_terms(is, i, missing);
        if (t.marked || t.room <= 0)
            continue;
        island *o = point_neighbour(is, i);
        assert(o);
        const int base = t.lines;
        std::memcpy(saved, dsf, sizeof(int) * wh);
        int bad = -1;
        for (int n = base + 1; n <= base + t.room; n++) {
            solve_join(is, i, n, false);
            update_possibles(state);
            if (n >= is->clue && island_countbridges(o) >= o->clue &&
                solve_island_subgroup(is)) {
                bad = n;
                break;
            }
            if (solve_island_impossible(state)) {
                bad = n;
                break;
            }
        }
        solve_join(is, i, base, false);
        std::memcpy(dsf, saved, sizeof(int) * wh);
        if (bad >= 0) {
            if (bad - 1 == 0) {
                solve_join(is, i, -1, false);
                progress = true;
            } else {
                solve_join(is, i, bad - 1, true);
            }
        }
        update_possibles(state);
    }
    return progress;
}

static bool solve_stage3(game_state *state)
{
    bool progress = false;
    for (int n = 0; n < state->n_islands; n++)
        if (solve_island_stage3(&state->islands[n]))
            progress = true;
    return progress;
}

static int solve_sub(game_state *state, int difficulty)
{
    for (;;) {
        if (!solve_stage1(state))
            return 0;
        if (difficulty < 1)
            break;
        if (solve_stage2(state))
            continue;
        if (difficulty < 2)
            break;
        if (solve_stage3(state))
            continue;
        break;
    }
    return check_solved(state) ? 1 : 0;
}

/* ---------------------------------------------------------------------- */
/* Differences between positions.                                         */

static char *game_state_diff(const game_state *src, const game_state *dest)
{
    assert(src->n_islands == dest->n_islands);
    std::string ret = "S";
    char buf[80];
    for (int n = 0; n < src->n_islands; n++) {
        const island *is_s = &src->islands[n], *is_d = &dest->islands[n];
        assert(is_s->x == is_d->x && is_s->y == is_d->y);
        assert(is_s->adj.npoints == is_d->adj.npoints);
        for (int i = 0; i < is_s->adj.npoints; i++) {
            const surrounds_point &p = is_s->adj.points[i];
            assert(p.off == is_d->adj.points[i].off);
            if (p.dx < 0 || p.dy < 0 || p.off < 1)
                continue;
            const island *o = point_neighbour(is_d, i);
            assert(o);
            const int nf = p.dx ? NOLINE_H : NOLINE_V;
            const int ls = point_lines(src, p), ld = point_lines(dest, p);
            if (ls != ld) {
                snprintf(buf, sizeof(buf), ";L%d,%d,%d,%d,%d", is_s->x, is_s->y, o->x, o->y, ld);
                ret += buf;
            }
            if ((GRID(src, p.x, p.y) ^ GRID(dest, p.x, p.y)) & nf) {
                snprintf(buf, sizeof(buf), ";N%d,%d,%d,%d", is_s->x, is_s->y, o->x, o->y);
                ret += buf;
            }
        }
        if ((GRID(src, is_s->x, is_s->y) ^ GRID(dest, is_d->x, is_d->y)) & MARK_FLAGS) {
            snprintf(buf, sizeof(buf), ";M%d,%d", is_s->x, is_s->y);
            ret += buf;
        }
    }
    return dupstr(ret.c_str());
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

static char *encode_game(const game_state *state)
{
    const int wh = state->w * state->h;
    std::string ret;
    int run = 0;
    for (int i = 0; i < wh; i++) {
        if (!(state->grid[i] & ISLAND)) {
            if (run == 26) {
                ret += 'z';
                run = 1;
            } else {
                run++;
            }
            continue;
        }
        if (run > 0)
            ret += (char)('a' + run - 1);
        int clue = state->islands[state->island_at[i]].clue;
        ret += clue < 10 ? (char)('0' + clue) : (char)('A' + clue - 10);
        run = 0;
    }
    if (run > 0)
        ret += (char)('a' + run - 1);
    assert((int)ret.size() <= wh);
    return dupstr(ret.c_str());
}

/* Resets a generated board to its bare islands and groups it for a run. */
static void prepare_for_solve(game_state *state)
{
    map_clear(state);
    group_islands(state);
    update_possibles(state);
}

static game_state *new_game(midend *me, const game_params *params, const char *desc);

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int w = params->w, h = params->h, wh = w * h;
    int ni_req = wh * params->island_percent / 100;
    if (wh * params->island_percent < 400)
        ni_req = 3;
    game_state *tobuild = nullptr;
    int too_easy = 0;

    for (;;) {
        if (tobuild)
            free_game(tobuild);
        tobuild = new_state(params);
        /* Two draws in one argument list would come in an order the
         * compiler chooses (x86 and ARM builds differ): draw them apart. */
        int x0 = (int)random_upto(rs, w);
        int y0 = (int)random_upto(rs, h);
        island_add(tobuild, x0, y0, 0);
        int ni_curr = 1, ni_bad = 0;
        bool restart = false;
        while (ni_curr < ni_req) {
            island *is = &tobuild->islands[random_upto(rs, tobuild->n_islands)];
            int is_idx = (int)(is - tobuild->islands);
            int j = (int)random_upto(rs, is->adj.npoints);
            const int dx = is->adj.points[j].dx, dy = is->adj.points[j].dy;
            int x = is->adj.points[j].x, y = is->adj.points[j].y;
            bool fail = false;
            if (GRID(tobuild, x, y) & LINE_FLAGS) {
                fail = true;
            } else {
                int fx, fy; /* far end */
                bool met = false, joined = false;
                if (GRID(tobuild, x, y) & ISLAND) {
                    met = true;
                } else {
                    for (;;) {
                        x += dx;
                        y += dy;
                        if (!INGRID(tobuild, x, y))
                            break;
                        if (GRID(tobuild, x, y) & ISLAND) {
                            met = true;
                            break;
                        }
                        if (GRID(tobuild, x, y) & LINE_FLAGS)
                            break;
                    }
                }
                if (met) {
                    if (params->allow_loops &&
                        (int)random_upto(rs, 100) < params->expansion) {
                        island *e = ISLAND_AT(tobuild, x, y);
                        island_join(is, e, (int)random_upto(rs, params->maxb) + 1, false);
                        joined = true;
                    }
                    fx = x - 2 * dx;
                    fy = y - 2 * dy;
                } else {
                    fx = x - dx;
                    fy = y - dy;
                }
                if (!joined) {
                    const int nx = is->x + 2 * dx, ny = is->y + 2 * dy;
                    /* the far end before the near end along the direction */
                    if ((fx - nx) * dx + (fy - ny) * dy < 0) {
                        fail = true;
                    } else {
                        int px, py;
                        if ((int)random_upto(rs, 100) < params->expansion) {
                            px = fx;
                            py = fy;
                        } else {
                            px = nx + dx * (int)random_upto(rs, dx * (fx - nx) + 1);
                            py = ny + dy * (int)random_upto(rs, dy * (fy - ny) + 1);
                        }
                        const int ax = px + dy, ay = py + dx, bx = px - dy, by = py - dx;
                        if ((INGRID(tobuild, ax, ay) && (GRID(tobuild, ax, ay) & ISLAND)) ||
                            (INGRID(tobuild, bx, by) && (GRID(tobuild, bx, by) & ISLAND))) {
                            fail = true;
                        } else {
                            island_add(tobuild, px, py, 0);
                            ni_curr++;
                            ni_bad = 0;
                            is = &tobuild->islands[is_idx];
                            island *ni = ISLAND_AT(tobuild, px, py);
                            island_join(is, ni, (int)random_upto(rs, params->maxb) + 1, false);
                        }
                    }
                }
            }
            if (fail) {
                ni_bad++;
                if (ni_bad > 50) {
                    if (ni_curr == 1)
                        restart = true;
                    break;
                }
            }
        }
        if (restart)
            continue;

        bool top = false, bottom = false, left = false, right = false;
        for (int n = 0; n < tobuild->n_islands; n++) {
            const island *is = &tobuild->islands[n];
            top |= is->y == 0;
            bottom |= is->y == h - 1;
            left |= is->x == 0;
            right |= is->x == w - 1;
        }
        if (!top || !bottom || !left || !right)
            continue;

        for (int n = 0; n < tobuild->n_islands; n++) {
            island *is = &tobuild->islands[n];
            is->clue = island_countbridges(is);
        }
        map_find_orthogonal(tobuild);

        /* The solver's result depends on the order it visits islands in,
         * so judge the board as the player gets it: islands row by row,
         * as the description lists them. */
        char *desc = encode_game(tobuild);
        game_state *puzzle = new_game(nullptr, params, desc);
        /* Some shapes (a narrow strip with single bridges, say) never give
         * a board that needs the requested level; rather than search
         * forever, settle for one no harder than asked after a while. */
        if (params->difficulty > 0 && ni_curr > 3 && too_easy < MAX_TOO_EASY) {
            prepare_for_solve(puzzle);
            if (solve_sub(puzzle, params->difficulty - 1)) {
                too_easy++;
                free_game(puzzle);
                sfree(desc);
                continue;
            }
        }
        prepare_for_solve(puzzle);
        if (!solve_sub(puzzle, params->difficulty)) {
            free_game(puzzle);
            sfree(desc);
            continue;
        }
        game_state *clean = dup_game(puzzle);
        map_clear(clean);
        update_possibles(clean);
        *aux = game_state_diff(clean, puzzle);
        free_game(clean);
        free_game(puzzle);
        free_game(tobuild);
        return desc;
    }
}

/* Whether the solver finishes a puzzle with deductions up to a difficulty
 * level (0 to 2); exposed so that tests can check the generator's grading. */
bool islelink_solves_at(const game_params *params, const char *desc, int difficulty)
{
    game_state *puzzle = new_game(nullptr, params, desc);
    prepare_for_solve(puzzle);
    bool solved = solve_sub(puzzle, difficulty) != 0;
    free_game(puzzle);
    return solved;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    const long wh = (long)params->w * params->h;
    long count = 0;
    const char *p = desc;
    while (count < wh) {
        char c = *p++;
        if (c == '\0')
            return "Game description shorter than expected";
        if ((c >= '1' && c <= '9') || (c >= 'A' && c <= 'G'))
            count++;
        else if (c >= 'a' && c <= 'z')
            count += c - 'a' + 1;
        else
            return "Game description containers unexpected character";
    }
    if (count > wh || *p)
        return "Game description longer than expected";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    game_state *state = new_state(params);
    const int wh = params->w * params->h;
    int pos = 0;
    const char *p = desc;
    while (pos < wh && *p) {
        char c = *p++;
        if (c >= 'a' && c <= 'z') {
            pos += c - 'a' + 1;
            continue;
        }
        int clue = (c >= '1' && c <= '9') ? c - '0' : c - 'A' + 10;
        island_add(state, pos % params->w, pos / params->w, clue);
        pos++;
    }
    map_find_orthogonal(state);
    update_possibles(state);
    return state;
}

static game_state *execute_move(const game_state *state, const char *move);

/* ---------------------------------------------------------------------- */
/* Solve and text.                                                        */

static char *solve_game(const game_state *orig, const game_state *curr, const char *aux,
                        const char **error)
{
    game_state *solved;
    if (aux) {
        solved = execute_move(orig, aux);
        if (!solved) {
            *error = "Generated aux string is not a valid move (!).";
            return nullptr;
        }
    } else {
        solved = dup_game(orig);
        map_clear(solved);
        group_islands(solved);
        update_possibles(solved);
        if (!solve_sub(solved, 10)) {
            free_game(solved);
            *error = "Game does not have a (non-recursive) solution.";
            return nullptr;
        }
    }
    char *ret = game_state_diff(curr, solved);
    free_game(solved);
    return ret;
}

static char *game_text_format(const game_state *state)
{
    std::string ret;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            int g = GRID(state, x, y);
            int lc = state->line_count[IDX(state, x, y)];
            char c;
            if (g & ISLAND)
                c = (char)('0' + state->islands[INDEX(state, x, y)].clue);
            else if (g & LINE_V)
                c = lc > 1 ? '"' : lc == 1 ? '|' : '!';
            else if (g & LINE_H)
                c = lc > 1 ? '=' : lc == 1 ? '-' : '~';
            else
                c = '.';
            ret += c;
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

struct game_ui {
    int dragx_src, dragy_src;
    int dragx_dst, dragy_dst;
    int todraw;
    bool dragging, drag_is_noline;
    int nlines;
    int cur_x, cur_y;
    bool cur_visible;
    bool show_hints;
};

static void ui_cancel_drag(game_ui *ui)
{
    ui->dragx_src = ui->dragy_src = -1;
    ui->dragx_dst = ui->dragy_dst = -1;
    ui->dragging = false;
}

static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    ui_cancel_drag(ui);
    ui->todraw = 0;
    ui->drag_is_noline = false;
    ui->nlines = 0;
    /* a board without islands has nowhere for the cursor */
    ui->cur_x = state->n_islands ? state->islands[0].x : -1;
    ui->cur_y = state->n_islands ? state->islands[0].y : -1;
    ui->cur_visible = false;
    ui->show_hints = false;
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui);
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->completed && newstate->completed && !oldstate->cheated &&
        !newstate->cheated)
        game_completed();
}

struct game_drawstate {
    int tilesize;
    int w, h;
    int *grid;
    int *lv, *lh;
    bool started;
    bool show_hints;
};

#define TILE_SIZE (ds->tilesize)
#define BORDER (TILE_SIZE / 2)
#define COORD(x) ((x) * TILE_SIZE + BORDER)
#define FROMCOORD(x) (((x) + TILE_SIZE - BORDER) / TILE_SIZE - 1)

static void update_drag_dst(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int nx, int ny)
{
    if (ui->dragx_src == -1 || ui->dragy_src == -1)
        return;
    ui->dragx_dst = ui->dragy_dst = -1;
    const int ox = nx - (COORD(ui->dragx_src) + TILE_SIZE / 2);
    const int oy = ny - (COORD(ui->dragy_src) + TILE_SIZE / 2);
    int dx = 0, dy = 0;
    if (std::abs(ox) < std::abs(oy))
        dy = oy < 0 ? -1 : 1;
    else
        dx = ox < 0 ? -1 : 1;
    const int sx = ui->dragx_src + dx, sy = ui->dragy_src + dy;
    if (!INGRID(state, sx, sy))
        return;
    const bool vert = dy != 0;
    const int g = GRID(state, sx, sy);
    const int lflag = vert ? LINE_V : LINE_H;
    if (ui->drag_is_noline) {
        ui->todraw = vert ? NOLINE_V : NOLINE_H;
    } else if (!(g & lflag)) {
        ui->nlines = 1;
        ui->todraw = lflag;
    } else {
        int k = state->line_count[IDX(state, sx, sy)];
        if (k == MAXIMUM(state, vert, sx, sy)) {
            ui->nlines = 0;
            ui->todraw = 0;
        } else {
            ui->nlines = k + 1;
            ui->todraw = lflag;
        }
    }
    const island *is = ISLAND_AT(state, ui->dragx_src, ui->dragy_src);
    if (!is)
        return;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        if (p.dx != dx || p.dy != dy)
            continue;
        if (p.off < 1)
            return;
        if (g & (vert ? MARK_V : MARK_H))
            return;
        if (ui->drag_is_noline) {
            if (g & lflag)
                return;
        } else {
            if (POSSIBLES(state, vert, sx, sy) == 0)
                return;
            if (g & (vert ? NOLINE_V : NOLINE_H))
                return;
        }
        ui->dragx_dst = ui->dragx_src + dx * p.off;
        ui->dragy_dst = ui->dragy_src + dy * p.off;
        return;
    }
}

static char *finish_drag(const game_state *, game_ui *ui)
{
    char buf[80];
    if (ui->dragx_src == -1 || ui->dragy_src == -1)
        return nullptr;
    if (ui->dragx_dst == -1 || ui->dragy_dst == -1) {
        ui_cancel_drag(ui);
        return MOVE_UI_UPDATE;
    }
    if (ui->drag_is_noline)
        snprintf(buf, sizeof(buf), "N%d,%d,%d,%d", ui->dragx_src, ui->dragy_src,
                 ui->dragx_dst, ui->dragy_dst);
    else
        snprintf(buf, sizeof(buf), "L%d,%d,%d,%d,%d", ui->dragx_src, ui->dragy_src,
                 ui->dragx_dst, ui->dragy_dst, ui->nlines);
    ui_cancel_drag(ui);
    return dupstr(buf);
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int gx = FROMCOORD(x), gy = FROMCOORD(y);
    char buf[80];

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        if (!INGRID(state, gx, gy))
            return nullptr;
        ui->cur_visible = false;
        const int g = GRID(state, gx, gy);
        if ((g & ISLAND) && !(g & MARK_FLAGS)) {
            ui->dragx_src = gx;
            ui->dragy_src = gy;
            ui->dragx_dst = ui->dragy_dst = -1;
            ui->dragging = false;
        } else {
            ui_cancel_drag(ui);
        }
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_DRAG_LEFT || button == MOUSE_DRAG_RIGHT) {
        if (gx == ui->dragx_src && gy == ui->dragy_src) {
            ui->dragx_dst = ui->dragy_dst = -1;
            return MOVE_UI_UPDATE;
        }
        ui->dragging = true;
        ui->drag_is_noline = button == MOUSE_DRAG_RIGHT;
        if (ui->dragx_src == -1 || ui->dragy_src == -1)
            return nullptr;
        update_drag_dst(state, ui, ds, x, y);
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_RELEASE_LEFT || button == MOUSE_RELEASE_RIGHT) {
        if (!ui->dragging) {
            ui_cancel_drag(ui);
            if (INGRID(state, gx, gy) && (GRID(state, gx, gy) & ISLAND)) {
                snprintf(buf, sizeof(buf), "M%d,%d", gx, gy);
                return dupstr(buf);
            }
            return nullptr;
        }
        return finish_drag(state, ui);
    }
    if (button == 'H' || button == 'h') {
        game_state *solved = dup_game(state);
        group_islands(solved);
        solve_sub(solved, 10);
        char *ret = game_state_diff(state, solved);
        free_game(solved);
        return ret;
    }
    if (button == 'G' || button == 'g') {
        ui->show_hints = !ui->show_hints;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_MOVE(button)) {
        if (state->n_islands == 0 || !INGRID(state, ui->cur_x, ui->cur_y))
            return nullptr;
        ui->cur_visible = true;
        if (ui->dragging) {
            int nx = ui->cur_x, ny = ui->cur_y;
            move_cursor(button, &nx, &ny, state->w, state->h, false);
            update_drag_dst(state, ui, ds, nx * TILE_SIZE + 2 * (TILE_SIZE / 2),
                            ny * TILE_SIZE + 2 * (TILE_SIZE / 2));
            return finish_drag(state, ui);
        }
        int dx = 0, dy = 0, ex = 0, ey = 0;
        switch (button) {
        case CURSOR_RIGHT: dx = 1; ey = -1; break;
        case CURSOR_LEFT: dx = -1; ey = 1; break;
        case CURSOR_DOWN: dy = 1; ex = -1; break;
        default: dy = -1; ex = 1; break;
        }
        assert(GRID(state, ui->cur_x, ui->cur_y) & ISLAND);
        for (int k = 0;; k++) {
            bool any_in = false;
            for (int s = std::max(1, k);; s++) {
                const int ax = ui->cur_x + s * dx + k * ex, ay = ui->cur_y + s * dy + k * ey;
                const int bx = ui->cur_x + s * dx - k * ex, by = ui->cur_y + s * dy - k * ey;
                const bool ain = INGRID(state, ax, ay), bin = INGRID(state, bx, by);
                if (!ain && !bin)
                    break;
                any_in = true;
                if (ain && (GRID(state, ax, ay) & ISLAND)) {
                    ui->cur_x = ax;
                    ui->cur_y = ay;
                    return MOVE_UI_UPDATE;
                }
                if (bin && (GRID(state, bx, by) & ISLAND)) {
                    ui->cur_x = bx;
                    ui->cur_y = by;
                    return MOVE_UI_UPDATE;
                }
            }
            if (!any_in)
                return MOVE_UI_UPDATE;
        }
    }
    if (IS_CURSOR_SELECT(button)) {
        if (state->n_islands == 0 || !INGRID(state, ui->cur_x, ui->cur_y))
            return nullptr;
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        if (ui->dragging) {
            ui_cancel_drag(ui);
            snprintf(buf, sizeof(buf), "M%d,%d", ui->cur_x, ui->cur_y);
            return dupstr(buf);
        }
        if (!(GRID(state, ui->cur_x, ui->cur_y) & ISLAND))
            return nullptr;
        ui->dragx_src = ui->cur_x;
        ui->dragy_src = ui->cur_y;
        ui->dragx_dst = ui->dragy_dst = -1;
        ui->dragging = true;
        ui->drag_is_noline = button == CURSOR_SELECT2;
        return MOVE_UI_UPDATE;
    }
    return nullptr;
}

/* Reads a decimal number that must fit an int; advances *pp. */
static bool read_num(const char **pp, int *out)
{
    const char *p = *pp;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        p++;
    }
    if (*p < '0' || *p > '9')
        return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 1000000)
            return false;
        p++;
    }
    *out = (int)(neg ? -v : v);
    *pp = p;
    return true;
}

static bool read_nums(const char **pp, int *out, int n)
{
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            if (**pp != ',')
                return false;
            (*pp)++;
        }
        if (!read_num(pp, &out[i]))
            return false;
    }
    return true;
}

/* Both squares islands in one row or column; the second of them the first
 * island met from the first (so the command acts on a real span). */
static bool valid_span(const game_state *state, int x1, int y1, int x2, int y2)
{
    if (!INGRID(state, x1, y1) || !INGRID(state, x2, y2))
        return false;
    if (!(GRID(state, x1, y1) & ISLAND) || !(GRID(state, x2, y2) & ISLAND))
        return false;
    if (x1 != x2 && y1 != y2)
        return false;
    if (x1 == x2 && y1 == y2)
        return false;
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    for (int x = x1 + dx, y = y1 + dy; x != x2 || y != y2; x += dx, y += dy)
        if (GRID(state, x, y) & ISLAND)
            return false;
    return true;
}

static game_state *execute_move(const game_state *state, const char *move)
{
    if (!move || !*move)
        return nullptr;
    game_state *ret = dup_game(state);
    const char *p = move;
    for (;;) {
        char c = *p++;
        int v[5];
        if (c == 'S') {
            ret->cheated = true;
        } else if (c == 'L') {
            if (!read_nums(&p, v, 5) || !valid_span(ret, v[0], v[1], v[2], v[3]) ||
                v[4] < 0 || v[4] > ret->maxb)
                goto badmove;
            island_join(ISLAND_AT(ret, v[0], v[1]), ISLAND_AT(ret, v[2], v[3]), v[4], false);
        } else if (c == 'N') {
            if (!read_nums(&p, v, 4) || !valid_span(ret, v[0], v[1], v[2], v[3]))
                goto badmove;
            island_join(ISLAND_AT(ret, v[0], v[1]), ISLAND_AT(ret, v[2], v[3]), -1, false);
        } else if (c == 'M') {
            if (!read_nums(&p, v, 2) || !INGRID(ret, v[0], v[1]) ||
                !(GRID(ret, v[0], v[1]) & ISLAND))
                goto badmove;
            island_togglemark(ISLAND_AT(ret, v[0], v[1]));
        } else {
            goto badmove;
        }
        if (*p == ';')
            p++;
        else if (*p)
            goto badmove;
        else
            break;
    }
    update_possibles(ret);
    if (check_solved(ret))
        ret->completed = true;
    return ret;

badmove:
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = 2 * (tilesize / 2) + tilesize * params->w;
    *y = 2 * (tilesize / 2) + tilesize * params->h;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    for (int i = 0; i < 3; i++) {
        ret[COL_FOREGROUND * 3 + i] = 0.0F;
        ret[COL_HINT * 3 + i] = ret[COL_LOWLIGHT * 3 + i];
        ret[COL_GRID * 3 + i] =
            (ret[COL_HINT * 3 + i] + ret[COL_BACKGROUND * 3 + i]) * 0.5F;
        ret[COL_MARK * 3 + i] = ret[COL_HIGHLIGHT * 3 + i];
    }
    ret[COL_WARNING * 3 + 0] = 1.0F;
    ret[COL_WARNING * 3 + 1] = 0.25F;
    ret[COL_WARNING * 3 + 2] = 0.25F;
    ret[COL_SELECTED * 3 + 0] = 0.25F;
    ret[COL_SELECTED * 3 + 1] = 1.0F;
    ret[COL_SELECTED * 3 + 2] = 0.25F;
    ret[COL_CURSOR * 3 + 0] = std::min(ret[COL_BACKGROUND * 3 + 0] * 1.4F, 1.0F);
    ret[COL_CURSOR * 3 + 1] = ret[COL_BACKGROUND * 3 + 1] * 0.8F;
    ret[COL_CURSOR * 3 + 2] = ret[COL_BACKGROUND * 3 + 2] * 0.8F;
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const int wh = state->w * state->h;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->w = state->w;
    ds->h = state->h;
    ds->started = false;
    ds->show_hints = false;
    ds->grid = snewn(wh, int);
    ds->lv = snewn(wh, int);
    ds->lh = snewn(wh, int);
    for (int i = 0; i < wh; i++) {
        ds->grid[i] = -1;
        ds->lv[i] = ds->lh[i] = 0;
    }
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->lh);
    sfree(ds->lv);
    sfree(ds->grid);
    sfree(ds);
}

static void lines_vert(drawing *dr, game_drawstate *ds, int ox, int oy, int lv, int col,
                       int v)
{
    const int lw = TILE_SIZE / 8;
    int gw = lw;
    while (gw > 0 && lv * lw + (lv + 1) * gw > TILE_SIZE)
        gw--;
    const int bw = lv * lw + (lv + 1) * gw;
    const int loff = TILE_SIZE / 2 - bw / 2;
    if (v & MARK_V)
        draw_rect(dr, ox + loff, oy, bw, TILE_SIZE, COL_MARK);
    for (int i = 0; i < lv; i++)
        draw_rect(dr, ox + loff + gw + i * (lw + gw), oy, lw, TILE_SIZE, col);
}

static void lines_horiz(drawing *dr, game_drawstate *ds, int ox, int oy, int lh, int col,
                        int v)
{
    const int lw = TILE_SIZE / 8;
    int gw = lw;
    while (gw > 0 && lh * lw + (lh + 1) * gw > TILE_SIZE)
        gw--;
    const int bw = lh * lw + (lh + 1) * gw;
    const int loff = TILE_SIZE / 2 - bw / 2;
    if (v & MARK_H)
        draw_rect(dr, ox, oy + loff, TILE_SIZE, bw, COL_MARK);
    for (int i = 0; i < lh; i++)
        draw_rect(dr, ox, oy + loff + gw + i * (lw + gw), TILE_SIZE, lw, col);
}

static void draw_cross(drawing *dr, game_drawstate *ds, int ox, int oy, int col)
{
    const int sz = TILE_SIZE / 4;
    draw_line(dr, ox, oy, ox + sz, oy + sz, col);
    draw_line(dr, ox, oy + sz, ox + sz, oy, col);
}

static void draw_general_square(drawing *dr, game_drawstate *ds, const game_ui *ui, int x,
                                int y, int lv, int lh, int v)
{
    const int ox = COORD(x), oy = COORD(y), t = TILE_SIZE;
    int hcol, vcol;
    hcol = vcol = (v & FLASHING) ? COL_HIGHLIGHT : (v & WARNING) ? COL_WARNING : COL_FOREGROUND;
    if (v & DRAG_PATH) {
        if (ui->todraw & (LINE_H | NOLINE_H))
            hcol = COL_SELECTED;
        if (ui->todraw & (LINE_V | NOLINE_V))
            vcol = COL_SELECTED;
        v |= ui->todraw & (NOLINE_V | NOLINE_H);
    }
    /* hint lines come from the drawing's own counts: islands both ways */
    const bool hintv = ui->show_hints && !(v & LINE_V) && lv > 0;
    const bool hinth = ui->show_hints && !(v & LINE_H) && lh > 0;
    if (hintv)
        vcol = COL_HINT;
    if (hinth)
        hcol = COL_HINT;

    draw_rect(dr, ox, oy, t, t, COL_BACKGROUND);
    if (v & NOLINE_V) {
        draw_cross(dr, ds, ox + 3 * t / 8, oy + t / 8, vcol);
        draw_cross(dr, ds, ox + 3 * t / 8, oy + 5 * t / 8, vcol);
    }
    if (v & NOLINE_H) {
        draw_cross(dr, ds, ox + t / 8, oy + 3 * t / 8, hcol);
        draw_cross(dr, ds, ox + 5 * t / 8, oy + 3 * t / 8, hcol);
    }
    if (lv > 0 && vcol == COL_HINT)
        lines_vert(dr, ds, ox, oy, lv, vcol, v);
    if (lh > 0)
        lines_horiz(dr, ds, ox, oy, lh, hcol, v);
    if (lv > 0 && vcol != COL_HINT)
        lines_vert(dr, ds, ox, oy, lv, vcol, v);
    draw_update(dr, ox, oy, t, t);
}

static void draw_island(drawing *dr, game_drawstate *ds, const island *is, int v)
{
    const int t = TILE_SIZE;
    const int cx = is->x * t + 2 * (t / 2), cy = is->y * t + 2 * (t / 2);
    const int r = 12 * t / 20;
    const int tcol = (v & FLASHING) ? COL_HIGHLIGHT : (v & WARNING) ? COL_WARNING : COL_FOREGROUND;
    const int bgcol = (v & CURSOR_ON) ? COL_CURSOR : (v & MARK_FLAGS) ? COL_MARK : COL_BACKGROUND;
    const int ring = (v & DRAG_PATH) ? COL_SELECTED : tcol;
    draw_circle(dr, cx, cy, r, ring, ring);
    draw_circle(dr, cx, cy, r - t / 8, bgcol, bgcol);
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", is->clue);
    draw_text(dr, cx, cy, FONT_VARIABLE, is->clue < 10 ? 7 * t / 10 : t / 2,
              ALIGN_VCENTRE | ALIGN_HCENTRE, tcol, buf);
    draw_update(dr, cx - r, cy - r, 2 * r + 1, 2 * r + 1);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui, float,
                        float flashtime)
{
    const int w = state->w, h = state->h;
    int flash = 0;
    if (flashtime) {
        int f = (int)(flashtime * 10);
        if (f == 1 || f == 3)
            flash = FLASHING;
    }
    bool force = false;
    if (!ds->started) {
        int aw, ah;
        game_params p = state->params;
        game_compute_size(&p, TILE_SIZE, &aw, &ah);
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);
        ds->started = true;
        force = true;
    }
    if (ui->show_hints != ds->show_hints) {
        force = true;
        ds->show_hints = ui->show_hints;
    }

    /* the pending drag's rectangle, for this redraw only */
    std::vector<char> onpath((size_t)w * h, 0);
    bool src_set = ui->dragx_src != -1 && ui->dragy_src != -1 &&
                   INGRID(state, ui->dragx_src, ui->dragy_src) &&
                   (GRID(state, ui->dragx_src, ui->dragy_src) & ISLAND);
    bool dst_set = src_set && ui->dragx_dst != -1 && ui->dragy_dst != -1 &&
                   INGRID(state, ui->dragx_dst, ui->dragy_dst) &&
                   (GRID(state, ui->dragx_dst, ui->dragy_dst) & ISLAND);
    if (dst_set) {
        for (int y = std::min(ui->dragy_src, ui->dragy_dst);
             y <= std::max(ui->dragy_src, ui->dragy_dst); y++)
            for (int x = std::min(ui->dragx_src, ui->dragx_dst);
                 x <= std::max(ui->dragx_src, ui->dragx_dst); x++)
                onpath[IDX(state, x, y)] = 1;
    }

    /* islands present left/right/above/below each square, for hints */
    std::vector<int> above((size_t)w * h, 0), below((size_t)w * h, 0), leftof((size_t)w * h, 0),
        rightof((size_t)w * h, 0);
    if (ui->show_hints) {
        for (int x = 0; x < w; x++) {
            int seen = 0;
            for (int y = 0; y < h; y++) {
                above[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
            seen = 0;
            for (int y = h - 1; y >= 0; y--) {
                below[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
        }
        for (int y = 0; y < h; y++) {
            int seen = 0;
            for (int x = 0; x < w; x++) {
                leftof[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
            seen = 0;
            for (int x = w - 1; x >= 0; x--) {
                rightof[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
        }
    }

    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++) {
            const int k = IDX(state, x, y);
            int v = state->grid[k];
            if (v & ISLAND)
                continue;
            v |= flash;
            if (onpath[k])
                v |= DRAG_PATH;
            int lv = (v & LINE_V) ? state->line_count[k] : 0;
            int lh = (v & LINE_H) ? state->line_count[k] : 0;
            if (ui->show_hints) {
                if (above[k] && below[k] && lv == 0)
                    lv = 1;
                if (leftof[k] && rightof[k] && lh == 0)
                    lh = 1;
            }
            if (force || v != (ds->grid[k] & ~REDRAWN) || lv != ds->lv[k] || lh != ds->lh[k]) {
                ds->grid[k] = v | REDRAWN;
                ds->lv[k] = lv;
                ds->lh[k] = lh;
                draw_general_square(dr, ds, ui, x, y, lv, lh, v);
            } else {
                ds->grid[k] &= ~REDRAWN;
            }
        }
    }

    for (int n = 0; n < state->n_islands; n++) {
        const island *is = &state->islands[n];
        const int k = IDX(state, is->x, is->y);
        int v = state->grid[k] | flash;
        if ((is->x == ui->dragx_src && is->y == ui->dragy_src && src_set) ||
            (is->x == ui->dragx_dst && is->y == ui->dragy_dst && dst_set))
            v |= DRAG_PATH;
        if (island_impossible(is, (v & MARK_FLAGS) != 0))
            v |= WARNING;
        if (ui->cur_visible && ui->cur_x == is->x && ui->cur_y == is->y)
            v |= CURSOR_ON;
        bool redraw = force || v != ds->grid[k];
        for (int i = 0; i < is->adj.npoints && !redraw; i++) {
            const surrounds_point &p = is->adj.points[i];
            const int pk = IDX(state, p.x, p.y);
            if (!(state->grid[pk] & ISLAND) && (ds->grid[pk] & REDRAWN))
                redraw = true;
        }
        if (redraw) {
            ds->grid[k] = v;
            draw_island(dr, ds, is, v);
        }
    }
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate, int,
                               game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->cheated &&
        !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

extern const game islelink;
const game islelink = {
    .name = "Islelink",
    .help_topic = "games.islelink",
    .help_id = "islelink",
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
    .can_format_as_text_ever = true,
    .game_text_format = game_text_format,
    .new_ui = new_ui,
    .free_ui = free_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 24,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
};

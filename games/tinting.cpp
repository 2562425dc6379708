/*
 * tinting.cpp: the four-colour map puzzle.
 *
 * A w x h grid of cells is cut into n regions; some regions come coloured
 * (clues) and the player colours the rest with four colours so that no two
 * neighbouring regions match. Colours are dragged from region to region
 * (from the margin: no colour); a second button places pencil marks
 * instead. A boundary may cut a cell along a diagonal, so that regions look
 * less blocky; that is drawing only. The map, solver and generator are in
 * tinting_solver.cpp.
 *
 * Parameters: "WxHnN" then, in the full form, "dD": W and H the width and
 * height in cells ("W" alone: a square), N the number of regions (left
 * out: W*H/8), D the difficulty letter, 'e' Easy, 'n' Normal, 'h' Hard,
 * 'u' Unreasonable.
 *
 * Description: "EDGES,CLUES". The 2*W*H - W - H boundaries between
 * neighbouring cells are numbered: first the one below cell (x, y) as
 * y*W + x, then the one right of it as W*(H-1) + x*H + y. EDGES is a run
 * length code over a filler position and these, starting open (same
 * region): 'a'..'y' is a run of 1..25 positions, after which open and edge
 * change places; 'z' is 25 positions without a change. The regions are
 * the cells joined through open positions, numbered by their first cell in
 * row-major order. CLUES runs over the regions in order: '0'..'3' gives
 * the next region that colour, 'a'..'z' leaves the next 1..26 plain.
 *
 * Moves: items joined by ';'. "C:R" sets region R to colour C ('0'..'3',
 * or 'C' for none) and clears its pencil marks; "pC:R" toggles pencil mark
 * C on the uncoloured region R ("pC:R" with C 'C' clears them all); "S"
 * marks the position as solved by the solver.
 */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "difficulty_param.h"
#include "dsf.h"
#include "orvanix.h"
#include "tinting_solver.h"

/* Bigger grids would make the adjacency codes (a*n + b) and the trial
 * solver's per-depth copies grow out of hand. */
#define MAX_CELLS 4096
// Both limits are repeated as plain numbers in the messages of validate_params, so a change here
// has to be made there too.
#define MAX_GEN_SIDE 64
#define MAX_GEN_REGIONS 1000

// Indexed by the difficulty value, as is diffchars below. The choice string in game_configure
// lists the same four names in the same order, so all three lists have to change together.
static const char *const diffnames[] = {"Easy", "Normal", "Hard", "Unreasonable"};
static const char diffchars[] = "enhu";

enum {
    // COL_0 to COL_3 must stay consecutive and in this order: drawing code turns region colour c
    // into COL_0 + c.
    COL_BACKGROUND, COL_GRID, COL_0, COL_1, COL_2, COL_3,
    COL_ERROR, COL_ERRTEXT, COL_CURSOR, NCOLOURS
};

// Plain values only. Copies are made by struct assignment and by a flat copy of
// sizeof(game_params) bytes, so a pointer member would end up shared between copies.
struct game_params {
    int w, h, n, diff;
};

// The part of a position that moves don't change. new_game builds it once; every dup_game shares
// it and counts itself in refcount, and free_game gives it up. Writing to it after new_game would
// alter all positions of the same game at once.
struct tinting_layout {
    int refcount;
    // Which region owns each side of a cell; cell (x, y) in layer l is at l*w*h + y*w + x. The
    // four values agree in an undivided cell. In a cut cell top and bottom differ, and left and
    // right each match one of them, so "top != bottom" is the test for a cut.
    int *cell_region; /* 4 layers of w*h: top, bottom, left, right */
    // Neighbouring pairs coded as a*n + b, taken apart with / n and % n. With n = 30, regions 2
    // and 7 give 67, and 7 and 2 give 217. For an entry with a > b, compute_anchors looks up the
    // mirrored one and uses its index unchecked, so that one must be in the list.
    int *graph;
    int n, ngraph;
    // True for regions coloured by a clue; drop_at refuses to change these.
    bool *immutable;
    // Parallel to graph: where the error mark for entry j goes, in half-cell units. Cell x runs
    // from 2x to 2x + 2 with its centre at 2x + 1.
    int *edgex, *edgey;
    // Where the number of each region is written, in the same half-cell units.
    int *regionx, *regiony;
};

struct game_state {
    game_params p;
    tinting_layout *map;
    // colouring holds -1 or 0..3 for each region, and bit c of pencil is mark c. A coloured region
    // has no pencil marks: execute_move clears them on colouring and refuses to add them later.
    // Each state owns its two arrays.
    int *colouring, *pencil;
    // Both flags are only ever switched on and pass to later positions through dup_game, so a
    // completed game stays completed whatever is recoloured afterwards.
    bool completed, cheated;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = 20;
    ret->h = 15;
    ret->n = 30;
    ret->diff = DIFF_NORMAL;
    return ret;
}

static const game_params tinting_presets[] = {
    {20, 15, 30, DIFF_EASY},   {20, 15, 30, DIFF_NORMAL},
    {20, 15, 30, DIFF_HARD},   {20, 15, 30, DIFF_RECURSE},
    {30, 25, 75, DIFF_NORMAL}, {30, 25, 75, DIFF_HARD},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // The caller gets both the name and the parameters as fresh allocations, set only when the
    // index is in range.
    if (i < 0 || i >= (int)(sizeof(tinting_presets) / sizeof(*tinting_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = tinting_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d, %d regions, %s", ret->w, ret->h,
                  ret->n, diffnames[ret->diff]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *params, const char *string)
{
    // "20x15n30dh" gives 20, 15, 30 and Hard. "20x15" has no count and gets 300 / 8 = 37 regions.
    // Nothing is rejected here; values out of range are left for validate_params.
    const char *p = read_wxh(string, &params->w, &params->h);
    if (*p == 'n') {
        p++;
        /* A count past the largest grid reads as one too many to fit. */
        if (!read_decimal(&p, MAX_CELLS, &params->n))
            params->n = 0;
        /* A fraction after the count is passed over. */
        while (*p == '.' || (*p >= '0' && *p <= '9'))
            p++;
    } else {
        /* Guard the product: the width and height may be anything here. */
        long long cells = (long long)params->w * params->h / 8;
        // Clamped so that the quotient fits an int. A count this far out fails validate_params in
        // either direction.
        params->n = cells > 1000000000LL ? 1000000000 :
            cells < -1000000000LL ? -1000000000 : (int)cells;
    }
    read_difficulty(p, diffchars, &params->diff);
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%dn%d", params->w, params->h, params->n);
    // The range test guards the index into diffchars, since parameters may be encoded before they
    // are validated; a difficulty out of range is simply left out.
    if (full && params->diff >= 0 && params->diff < DIFFCOUNT) {
        size_t len = std::strlen(buf);
        std::snprintf(buf + len, sizeof(buf) - len, "d%c", diffchars[params->diff]);
    }
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // cfg_size_rows fills the first two entries. custom_params reads the rows back by position,
    // regions from 2 and difficulty from 3, so the order is fixed by both functions.
    config_item *ret = snewn(5, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("Regions", params->n);
    ret[3] = cfg_choices("Difficulty", ":Easy:Normal:Hard:Unreasonable", params->diff);
    ret[4] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->n = atoi_sat(cfg[2].sval);
    ret->diff = cfg[3].ival;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    // The size test has to come first: w * h is multiplied in int below, and later code sizes its
    // arrays by that product.
    const char *err = check_grid_size(params->w, params->h, 2, MAX_CELLS,
                                      "Width and height must be at least two");
    if (err)
        return err;
    if (params->n < 5)
        return "Must have at least five regions";
    if (params->n > params->w * params->h)
        return "Too many regions to fit in grid";
    if (params->diff < 0 || params->diff >= DIFFCOUNT)
        return "Unknown difficulty rating";
    /* Past these the generator can run for minutes (grids much wider than
     * high, or thousands of regions); a description is still accepted. */
    if (full) {
        if (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE)
            return "Width and height must be at most 64";
        // The sides are at most 64 by now, so the product with ten can't overflow.
        if (params->w > 10 * params->h)
            return "Width must be at most ten times the height";
        if (params->n > MAX_GEN_REGIONS)
            return "Must have at most 1000 regions";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Boundary positions.                                                    */

/* The two cells either side of boundary position pos. */
static void boundary_cells(int w, int h, int pos, int *c1, int *c2)
{
    // On a grid 4 wide and 3 high, positions 0..7 lie below cells and 8..16 to the right of them.
    // Position 5 separates cells 5 and 9. Position 12 gives q = 4, so x = 1, y = 1, and separates
    // cells 5 and 6. The second group runs down the columns, hence the division by h and not by w.
    if (pos < w * (h - 1)) {
        *c1 = pos;
        *c2 = pos + w;
    } else {
        int q = pos - w * (h - 1);
        int x = q / h, y = q % h;
        *c1 = y * w + x;
        *c2 = y * w + x + 1;
    }
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static std::string encode_description(int w, int h, const int *grid, int n,
                                      const int *clues)
{
    std::string ret;
    int E = 2 * w * h - w - h;
    bool state = false;
    // The count starts at one for the filler position, which counts as open. It lets a description
    // begin with an edge: a 2x2 grid cut into an upper and a lower half becomes "abb", where 'a'
    // is the filler alone, the first 'b' two edges and the second 'b' two open positions.
    int count = 1;
    for (int pos = 0; pos < E; pos++) {
        int c1, c2;
        boundary_cells(w, h, pos, &c1, &c2);
        bool edge = grid[c1] != grid[c2];
        if (edge == state) {
            // A full run is written only when one more position of the same kind turns up, and
            // that position starts the new count. So 25 alike are 'y' and 26 are "za", and the
            // count is never zero when a letter is made from it.
            if (count == 25) {
                ret += 'z';
                count = 1;
            } else {
                count++;
            }
        } else {
            ret += (char)('a' + count - 1);
            state = edge;
            count = 1;
        }
    }
    // The last run is still pending when the loop ends; the decoder insists on having every
    // position covered.
    ret += (char)('a' + count - 1);
    ret += ',';
    // There is no filler among the clues, so this count starts at zero. Clues -1, -1, 2, 0, -1
    // come out as "b20a". Here 'z' is an ordinary run of 26, not a marker without a change as in
    // the edge list.
    count = 0;
    for (int i = 0; i < n; i++) {
        if (clues[i] < 0) {
            if (count == 26) {
                ret += 'z';
                count = 1;
            } else {
                count++;
            }
        } else {
            if (count > 0)
                ret += (char)('a' + count - 1);
            ret += (char)('0' + clues[i]);
            count = 0;
        }
    }
    if (count > 0)
        ret += (char)('a' + count - 1);
    return ret;
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **aux, bool)
{
    int w = params->w, h = params->h, n = params->n;
    std::vector<int> grid, clues, colouring;
    tinting_generate(w, h, n, params->diff, rs, grid, clues, colouring);

    /* The solution of the accepted map only: writing one for every map
     * tried cost more than some of the tries. */
    std::string sol = "S";
    // This is a complete move for execute_move, which solve_game can hand out as it stands. It
    // names every region, clues included, with the colour first and the region second.
    for (int i = 0; i < n; i++) {
        char buf[40];
        std::snprintf(buf, sizeof(buf), ";%d:%d", colouring[(size_t)i], i);
        sol += buf;
    }
    // Any earlier solution is released before its pointer is replaced.
    if (*aux)
        sfree(*aux);
    *aux = dupstr(sol.c_str());

    // Clues are written by region index, while parse_edge_list numbers regions by their first
    // cell. The grid must already be numbered that way, or the clues would land on other regions
    // when the description is read back.
    std::string desc = encode_description(w, h, grid.data(), n, clues.data());
    return dupstr(desc.c_str());
}

/* ---------------------------------------------------------------------- */
/* Description.                                                           */

/* Decodes the edge list into a region grid; gives a message on failure and
 * leaves p after the edge list. */
static const char *parse_edge_list(const game_params *params, const char **pp,
                                   int *grid)
{
    int w = params->w, h = params->h, wh = w * h;
    int E = 2 * w * h - w - h;
    const char *p = *pp;
    // Every cell starts as a set of its own; each open position merges the two cells beside it, so
    // the sets left at the end are the regions.
    std::vector<int> dsf((size_t)wh);
    dsf_init(dsf.data(), wh);
    // Minus one stands for the filler position. The filler and the E real positions together bring
    // pos exactly to E at the end of a complete list.
    int pos = -1;
    bool state = false;

    while (*p && *p != ',') {
        int c = *p++;
        if (c < 'a' || c > 'z')
            return "Unexpected character in edge list";
        int len = (c == 'z') ? 25 : c - 'a' + 1;
        // Tested before the run is walked, so that boundary_cells is never asked for a position of
        // E or more, which would lie outside the grid.
        if (pos + len > E)
            return "Too much data in edge list";
        for (int k = 0; k < len; k++, pos++) {
            // The filler position is stepped over because it has no cells; edge positions merge
            // nothing.
            if (pos >= 0 && !state) {
                int c1, c2;
                boundary_cells(w, h, pos, &c1, &c2);
                dsf_merge(dsf.data(), c1, c2);
            }
        }
        if (c != 'z')
            state = !state;
    }
    // Without this a short list would pass, with the missing positions taken as edges.
    if (pos != E)
        return "Too little data in edge list";

    // Numbers go out in the order in which the row-major scan first meets each set. This ties a
    // region index to the clue list and to stored moves, so another order would change the meaning
    // of existing descriptions.
    std::vector<int> num((size_t)wh, -1);
    int next = 0;
    for (int i = 0; i < wh; i++) {
        int r = dsf_canonify(dsf.data(), i);
        if (num[(size_t)r] < 0)
            num[(size_t)r] = next++;
        grid[i] = num[(size_t)r];
    }
    // Callers size their per-region arrays by params->n, so the count has to match exactly before
    // the grid values are used as indices.
    if (next != params->n)
        return "Edge list defines the wrong number of regions";
    *pp = p;
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    // The parameters must have passed validate_params, as the grid is sized from them here.
    int wh = params->w * params->h;
    std::vector<int> grid((size_t)wh);
    const char *p = desc;
    const char *err = parse_edge_list(params, &p, grid.data());
    if (err)
        return err;
    if (*p != ',')
        return "Expected comma before clue list";
    p++;
    // A digit accounts for one region and a letter for 1 to 26. The sum has to be exactly n, so
    // "b20a" fits five regions: 2 + 1 + 1 + 1.
    int count = 0, n = params->n;
    for (; *p; p++) {
        if (*p >= '0' && *p <= '3')
            count++;
        else if (*p >= 'a' && *p <= 'z')
            count += *p - 'a' + 1;
        else
            return "Unexpected character in clue list";
        if (count > n)
            count = n + 1; /* stays "too much" without overflowing */
    }
    if (count < n)
        return "Too little data in clue list";
    if (count > n)
        return "Too much data in clue list";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Starting position.                                                     */

static void free_layout(tinting_layout *map)
{
    // Called by free_game once the last position using the layout is gone.
    sfree(map->cell_region);
    sfree(map->graph);
    sfree(map->immutable);
    sfree(map->edgex);
    sfree(map->edgey);
    sfree(map->regionx);
    sfree(map->regiony);
    sfree(map);
}

/* Anchor points: for each region and each boundary the candidate point
 * nearest the mean of all candidates, in half-cell units. */
static void compute_anchors(const game_params *params, tinting_layout *map)
{
    // Two passes over the same candidates: the first sums them per entry for the mean, the second
    // keeps the one closest to it. Taking a real candidate, not the mean itself, keeps the point
    // on the region or boundary even when that is curved like a C. The four layers must be final
    // before this runs.
    int w = params->w, h = params->h, wh = w * h, n = map->n;
    const int *cr = map->cell_region;
    int ng = map->ngraph;
    int nent = n + ng; /* regions first, then graph entries */
    std::vector<long long> sx((size_t)nent, 0), sy((size_t)nent, 0);
    std::vector<int> cnt((size_t)nent, 0), bx((size_t)nent, -1), by((size_t)nent, -1);
    // Larger than the distance between any two points of the grid, so the first candidate of an
    // entry is always accepted. Later ones must be strictly closer, so on a tie the first in scan
    // order stays.
    std::vector<double> bestd((size_t)nent, 2.0 * (w + h) + 1);

    auto T = [&](int layer, int x, int y) { return cr[layer * wh + y * w + x]; };
    // Says what a point belongs to when regions a and b lie on its two sides: the region itself if
    // they are the same, otherwise the boundary between them, offset by n. The smaller region goes
    // first, so both orders of a pair collect in one entry.
    auto entry = [&](int a, int b) -> int {
        if (a == b)
            return a;
        int idx = tinting_edge_index(map->graph, n, ng, std::min(a, b), std::max(a, b));
        return idx < 0 ? -1 : n + idx;
    };

    for (int pass = 0; pass < 2; pass++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Each cell offers up to four points: the middle of its right side, the middle of
                // its lower side, its centre and its lower right corner. For cell (2, 3) these are
                // (6, 7), (5, 8), (5, 7) and (6, 8). Left and upper sides come from the
                // neighbours, so no point is counted twice.
                int cand[4][3], nc = 0;
                if (x + 1 < w) {
                    cand[nc][0] = 2 * x + 2;
                    cand[nc][1] = 2 * y + 1;
                    cand[nc++][2] = entry(T(3, x, y), T(2, x + 1, y));
                }
                if (y + 1 < h) {
                    cand[nc][0] = 2 * x + 1;
                    cand[nc][1] = 2 * y + 2;
                    cand[nc++][2] = entry(T(0, x, y + 1), T(1, x, y));
                }
                cand[nc][0] = 2 * x + 1;
                cand[nc][1] = 2 * y + 1;
                // The centre of a cut cell lies on the diagonal, so it counts for the boundary
                // between the two halves; in a whole cell it counts for the region.
                cand[nc++][2] = entry(T(1, x, y), T(0, x, y));
                if (x + 1 < w && y + 1 < h) {
                    // The eight cell sides that meet at the corner, clockwise from the one just
                    // left of the line going up. Neighbouring entries are either the two faces of
                    // one side or two sides of the same cell.
                    int ring[8] = {
                        T(3, x, y), T(2, x + 1, y), T(1, x + 1, y), T(0, x + 1, y + 1),
                        T(2, x + 1, y + 1), T(3, x, y + 1), T(0, x, y + 1), T(1, x, y),
                    };
                    int r1 = ring[0], r2 = -1, changes = 0;
                    bool ok = true;
                    for (int i = 0; i < 8; i++) {
                        if (ring[i] != r1) {
                            if (r2 < 0)
                                r2 = ring[i];
                            else if (ring[i] != r2)
                                ok = false;
                        }
                        if (ring[i] != ring[(i + 1) % 8])
                            changes++;
                    }
                    // The corner is used if a single region surrounds it, or if exactly two do and
                    // each forms one unbroken arc, which gives two changes round the ring. Four
                    // changes mean a chequered corner where the regions cross, and a third region
                    // makes the point ambiguous; neither belongs clearly to one boundary.
                    if (ok && (r2 < 0 || changes == 2)) {
                        cand[nc][0] = 2 * x + 2;
                        cand[nc][1] = 2 * y + 2;
                        cand[nc++][2] = entry(r1, r2 < 0 ? r1 : r2);
                    }
                }
                for (int k = 0; k < nc; k++) {
                    int e = cand[k][2];
                    if (e < 0)
                        continue;
                    if (pass == 0) {
                        sx[(size_t)e] += cand[k][0];
                        sy[(size_t)e] += cand[k][1];
                        cnt[(size_t)e]++;
                    } else {
                        // The count can't be zero: the first pass has already counted this same
                        // candidate.
                        double mx = (double)sx[(size_t)e] / cnt[(size_t)e];
                        double my = (double)sy[(size_t)e] / cnt[(size_t)e];
                        double dx = cand[k][0] - mx, dy = cand[k][1] - my;
                        double d = std::sqrt(dx * dx + dy * dy);
                        if (d < bestd[(size_t)e]) {
                            bestd[(size_t)e] = d;
                            bx[(size_t)e] = cand[k][0];
                            by[(size_t)e] = cand[k][1];
                        }
                    }
                }
            }
    }

    // From here on the points are moved into the layout. Regions come first because the boundary
    // fallback below borrows their points.
    for (int r = 0; r < n; r++) {
        if (bx[(size_t)r] < 0) {
            /* No whole cell or corner of its own: fall back to the centre
             * of its first cell so that the drawing still has a place. */
            for (int i = 0; i < 4 * wh; i++)
                if (cr[i] == r) {
                    // The index runs over all four layers, so % wh brings it back to a cell before
                    // it is split into column and row.
                    bx[(size_t)r] = 2 * ((i % wh) % w) + 1;
                    by[(size_t)r] = 2 * ((i % wh) / w) + 1;
                    break;
                }
        }
        map->regionx[r] = bx[(size_t)r];
        map->regiony[r] = by[(size_t)r];
    }
    for (int j = 0; j < ng; j++) {
        map->edgex[j] = bx[(size_t)(n + j)];
        map->edgey[j] = by[(size_t)(n + j)];
    }
    for (int j = 0; j < ng; j++) {
        int a = map->graph[j] / n, b = map->graph[j] % n;
        // Entries with the larger region first received no candidates, because entry() always
        // looks up the smaller one first. They take over the point of their mirror entry, so that
        // both draw the same error mark.
        if (a > b) {
            int k = tinting_edge_index(map->graph, n, ng, b, a);
            map->edgex[j] = map->edgex[k];
            map->edgey[j] = map->edgey[k];
        }
        if (map->edgex[j] < 0) {
            /* A boundary without a point of its own: use a region's. */
            map->edgex[j] = map->regionx[a];
            map->edgey[j] = map->regiony[a];
        }
    }
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    // Both params and desc must have passed validation. Everything about the map that later
    // positions share is made here, in a fixed order: regions, clues, neighbour list, diagonal
    // cuts, anchor points.
    int w = params->w, h = params->h, wh = w * h, n = params->n;
    game_state *state = snew(game_state);
    state->p = *params;
    state->colouring = snewn(n, int);
    state->pencil = snewn(n, int);
    for (int i = 0; i < n; i++) {
        state->colouring[i] = -1;
        state->pencil[i] = 0;
    }
    state->completed = state->cheated = false;

    tinting_layout *map = snew(tinting_layout);
    state->map = map;
    map->refcount = 1;
    map->n = n;
    map->cell_region = snewn(4 * wh, int);
    map->immutable = snewn(n, bool);
    for (int i = 0; i < n; i++)
        map->immutable[i] = false;

    const char *p = desc;
    // The call stays outside the assert, so that the first layer is still filled in when NDEBUG
    // removes the check.
    const char *err = parse_edge_list(params, &p, map->cell_region);
    assert(!err && *p == ',');
    // All cells start undivided, with every side in the same region.
    for (int l = 1; l < 4; l++)
        std::memcpy(map->cell_region + l * wh, map->cell_region, (size_t)wh * sizeof(int));

    p++;
    int r = 0;
    // A digit colours the current region and fixes it; a letter skips a run. "b20a" leaves regions
    // 0 and 1 plain, gives 2 the colour 2 and 3 the colour 0, and leaves 4 plain.
    for (; *p && r < n; p++) {
        if (*p >= '0' && *p <= '3') {
            state->colouring[r] = *p - '0';
            map->immutable[r] = true;
            r++;
        } else {
            r += *p - 'a' + 1;
        }
    }

    // Taken before any cell is cut. The cuts rewrite the first layer, so building the list later
    // would let a matter of drawing change which regions count as neighbours.
    std::vector<int> g = tinting_region_graph(map->cell_region, w, h, n);
    map->ngraph = (int)g.size();
    map->graph = snewn(std::max(map->ngraph, 1), int);
    std::copy(g.begin(), g.end(), map->graph);

    /* Split some cells along a diagonal so that boundaries look less
     * blocky; seeded by the description so every copy draws alike. */
    {
        int *cr = map->cell_region;
        random_state *rs = random_new(desc, (int)std::strlen(desc));
        std::vector<int> order((size_t)wh);
        for (int i = 0; i < wh; i++)
            order[(size_t)i] = i;
        shuffle(order.data(), wh, sizeof(int), rs);
        bool changed = true;
        // A cut changes the sides that the cells around it see, which can make another cell fit,
        // so passes repeat until one changes nothing. It ends because a cut cell has different top
        // and bottom and is skipped from then on, so each repeat needs a fresh cut.
        while (changed) {
            changed = false;
            for (int k = 0; k < wh; k++) {
                int i = order[(size_t)k];
                int x = i % w, y = i / w;
                // Cells on the rim lack a neighbour on some side, and the four lookups below would
                // read outside the row or the layer.
                if (x <= 0 || x >= w - 1 || y <= 0 || y >= h - 1)
                    continue;
                if (cr[i] != cr[wh + i])
                    continue;
                // The sides of the four neighbours that face this cell: above, below, left and
                // right.
                int A = cr[wh + i - w];
                int B = cr[i + w];
                int G = cr[3 * wh + i - 1];
                int H = cr[2 * wh + i + 1];
                // The cell has to belong to one of the two regions, otherwise the cut would take
                // it away from its owner altogether.
                if (A == B || (cr[i] != A && cr[i] != B))
                    continue;
                // Left and right must pair up with above and below so that one diagonal separates
                // the two regions. With 1 above and left and 2 below and right, the upper left
                // triangle becomes 1 and the lower right one 2.
                if (!((G == A && H == B) || (G == B && H == A)))
                    continue;
                cr[i] = A;
                cr[wh + i] = B;
                cr[2 * wh + i] = G;
                cr[3 * wh + i] = H;
                changed = true;
            }
        }
        random_free(rs);
    }

    int ng = std::max(map->ngraph, 1);
    map->edgex = snewn(ng, int);
    map->edgey = snewn(ng, int);
    map->regionx = snewn(n, int);
    map->regiony = snewn(n, int);
    // Has to follow the cuts, because it reads all four layers and treats the centre of a cut cell
    // as boundary.
    compute_anchors(params, map);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct assignment copied the layout pointer, so the shared layout gains a user. The two
    // array pointers were copied as well and are replaced by private arrays just below; otherwise
    // a move would also change the old position.
    ret->map->refcount++;
    int n = state->p.n;
    ret->colouring = snewn(n, int);
    ret->pencil = snewn(n, int);
    std::memcpy(ret->colouring, state->colouring, (size_t)n * sizeof(int));
    std::memcpy(ret->pencil, state->pencil, (size_t)n * sizeof(int));
    return ret;
}

static void free_game(game_state *state)
{
    if (--state->map->refcount <= 0)
        free_layout(state->map);
    sfree(state->colouring);
    sfree(state->pencil);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Solve, moves.                                                          */

static char *solve_game(const game_state *orig, const game_state *curr,
                        const char *aux, const char **error)
{
    // A stored solution is already a move string and needs no solving.
    if (aux)
        return dupstr(aux);
    int n = orig->p.n;
    // Solving starts from the original position with its clues alone, so wrong colours placed by
    // the player can't make the puzzle look inconsistent.
    std::vector<int> colouring(orig->colouring, orig->colouring + n);
    int ret = tinting_solve(orig->map->graph, n, orig->map->ngraph, colouring.data(),
                            DIFF_RECURSE);
    if (ret == 0) {
        *error = "Puzzle is inconsistent";
        return nullptr;
    }
    if (ret == 2) {
        *error = "Unable to find a unique solution for this puzzle";
        return nullptr;
    }
    // Only regions that differ from the current position are listed; the leading 'S' is what sets
    // the cheated flag.
    std::string move = "S";
    for (int i = 0; i < n; i++)
        if (colouring[(size_t)i] != curr->colouring[i]) {
            char buf[40];
            std::snprintf(buf, sizeof(buf), ";%d:%d", colouring[(size_t)i], i);
            move += buf;
        }
    return dupstr(move.c_str());
}

static game_state *execute_move(const game_state *from, const char *move)
{
    int n = from->p.n;
    // Work goes into a duplicate. On any syntax error the whole duplicate is freed at "bad" and
    // null returned, so a move is applied completely or not at all and the old position is
    // untouched.
    game_state *ret = dup_game(from);
    const char *p = move;

    // Items take effect from left to right, which matters within one move: "C:5;p1:5" clears
    // region 5 and then marks it, while the other way round it is refused if region 5 is coloured.
    // A semicolon after the last item is accepted.
    while (*p) {
        if (*p == 'S') {
            ret->cheated = true;
            p++;
        } else {
            bool pencil = false;
            if (*p == 'p') {
                pencil = true;
                p++;
            }
            int c;
            if (*p >= '0' && *p <= '3')
                c = *p - '0';
            else if (*p == 'C')
                c = -1;
            else
                goto bad;
            p++;
            if (*p != ':')
                goto bad;
            p++;
            int r;
            // The second test catches a number above the limit, so r can be used as an index from
            // here on.
            if (!read_decimal(&p, n - 1, &r) || r >= n)
                goto bad;
            if (pencil) {
                if (ret->colouring[r] >= 0)
                    goto bad;
                if (c < 0)
                    ret->pencil[r] = 0;
                else
                    ret->pencil[r] ^= 1 << c;
            } else {
                ret->colouring[r] = c;
                ret->pencil[r] = 0;
            }
        }
        if (*p == ';')
            p++;
        else if (*p)
            goto bad;
    }

    // A finished map has every region coloured and no neighbouring pair alike. The colours are
    // tested first: without that, two plain neighbours, both -1, would be compared as if they
    // matched. The pair loop stops at the first clash.
    if (!ret->completed) {
        bool ok = true;
        for (int i = 0; i < n; i++)
            if (ret->colouring[i] < 0)
                ok = false;
        const tinting_layout *map = ret->map;
        for (int j = 0; ok && j < map->ngraph; j++) {
            int a = map->graph[j] / n, b = map->graph[j] % n;
            if (ret->colouring[a] == ret->colouring[b])
                ok = false;
        }
        if (ok)
            ret->completed = true;
    }
    return ret;

bad:
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

struct game_ui {
    int drag_colour; /* -2 nothing carried, -1 no colour, 0..3 a colour */
    // The carried pencil marks, one bit per colour; pick_up fills them only from an uncoloured
    // region.
    int drag_pencil;
    // Pixel position of the carried blob, or of the cursor's dot when the keyboard is in use.
    int dragx, dragy;
    bool show_numbers;
    // The cursor's cell, counted without the margin.
    int cur_x, cur_y;
    // cur_moved tells whether the cursor has moved since the last pick-up. Selecting twice on the
    // same spot uses it to mean "clear this region".
    bool cur_visible, cur_moved;
    // The last cursor key, which decides the half of a cut cell that the cursor points at; see
    // cursor_point.
    int cur_lastmove;
};

struct game_drawstate {
    int tilesize;
    // One packed word per cell: what is on the screen, and what the current redraw wants there. A
    // cell is painted only when the two differ, so everything that affects its look must be in the
    // word.
    unsigned *drawn, *todraw;
    bool started;
    // Upper left corner of the area saved under the blob, not the blob's centre as in game_ui.
    int dragx, dragy;
    // True while bl holds a picture that has to be put back before the next drawing.
    bool drag_visible;
    blitter *bl;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->drag_colour = -2;
    ui->drag_pencil = 0;
    ui->dragx = ui->dragy = -1;
    ui->show_numbers = false;
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = ui->cur_moved = false;
    ui->cur_lastmove = 0;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reported only on the step from unfinished to finished, and not when the solver was used.
    // Later moves in a finished game don't report it again.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->cheated)
        game_completed();
}

/* The region under a pixel, or -1 outside the puzzle. */
static int region_from_coords(const game_state *state, int ts, int px, int py)
{
    int w = state->p.w, h = state->p.h, wh = w * h;
    if (px < 0 || py < 0)
        return -1;
    // The puzzle is surrounded by a margin one tile wide, so tile 1 is column 0.
    int tx = px / ts, ty = py / ts;
    int x = tx - 1, y = ty - 1;
    if (x < 0 || x >= w || y < 0 || y >= h)
        return -1;
    int ox = px - tx * ts, oy = py - ty * ts;
    // The two diagonals divide the tile into four triangles, one per layer. A means above the
    // diagonal rising to the right, B above the one falling to the right. With ts = 20 and the
    // point (15, 10), A is 10 < 5, false, and B is 10 < 15, true, so the layer is 3, the right
    // side.
    bool A = oy < ts - ox, B = oy < ox;
    int layer = (A && B) ? 0 : (!A && !B) ? 1 : A ? 2 : 3;
    return state->map->cell_region[layer * wh + y * w + x];
}

static void key_direction(int key, int *dx, int *dy)
{
    *dx = *dy = 0;
    if (key == CURSOR_UP)
        *dy = -1;
    else if (key == CURSOR_DOWN)
        *dy = 1;
    else if (key == CURSOR_LEFT)
        *dx = -1;
    else if (key == CURSOR_RIGHT)
        *dx = 1;
}

static void cursor_point(const game_ui *ui, int ts, int *px, int *py)
{
    int dx, dy;
    // The centre of the cell is moved one pixel the way the cursor last went. The exact centre
    // sits where the four triangles of region_from_coords meet; at ts = 20, moving right makes ox
    // 11 and selects the right side. So arriving from different directions can reach both regions
    // of a cut cell.
    key_direction(ui->cur_lastmove, &dx, &dy);
    *px = (ui->cur_x + 1) * ts + ts / 2 + dx;
    *py = (ui->cur_y + 1) * ts + ts / 2 + dy;
}

static void pick_up(const game_state *state, game_ui *ui, int ts, int px, int py)
{
    // From the margin the blob carries "no colour", which clears the region it is dropped on. From
    // an uncoloured region it carries that region's pencil marks.
    int r = region_from_coords(state, ts, px, py);
    if (r < 0) {
        ui->drag_colour = -1;
        ui->drag_pencil = 0;
    } else {
        ui->drag_colour = state->colouring[r];
        ui->drag_pencil = state->colouring[r] < 0 ? state->pencil[r] : 0;
    }
}

static char *drop_at(const game_state *state, game_ui *ui, int ts, int px, int py,
                     bool pencil_mode)
{
    int f = ui->drag_colour, u = ui->drag_pencil;
    // Reset before any return, so the drag ends even when the drop does nothing.
    ui->drag_colour = -2;
    int t = region_from_coords(state, ts, px, py);
    if (t < 0)
        return MOVE_UI_UPDATE;
    int v = state->colouring[t], wv = state->pencil[t];
    // Clue regions are fixed, and dropping something equal to what is there would add an empty
    // step.
    if (state->map->immutable[t] || (f == v && u == wv))
        return MOVE_UI_UPDATE;
    // In pencil mode a carried colour flips just that mark and leaves the region uncoloured, hence
    // f = -1. If marks are carried instead, u is left alone and the target takes over exactly
    // those marks.
    if (pencil_mode) {
        if (v >= 0)
            return MOVE_UI_UPDATE;
        if (f >= 0) {
            u = wv ^ (1 << f);
            f = -1;
        }
    }
    std::string move;
    char buf[40];
    // The colour item goes first, because execute_move refuses marks on a coloured region. Setting
    // a colour also wipes the marks there, so wv is zeroed to match and no needless toggles
    // follow.
    if (v != f) {
        std::snprintf(buf, sizeof(buf), "%c:%d", f < 0 ? 'C' : '0' + f, t);
        move += buf;
        if (f >= 0)
            wv = 0;
    }
    // Marks can only be toggled, so one item is written for each bit that differs. From marks 0
    // and 1 to marks 1 and 2 on region 7, the difference is bits 0 and 2, giving "p0:7;p2:7".
    for (int c = 0; c < FOUR; c++)
        if ((u ^ wv) & (1 << c)) {
            if (!move.empty())
                move += ';';
            std::snprintf(buf, sizeof(buf), "p%c:%d", '0' + c, t);
            move += buf;
        }
    if (move.empty())
        return MOVE_UI_UPDATE;
    return dupstr(move.c_str());
}

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int ts = ds->tilesize;
    // Modifier bits are removed first, or the comparisons below would fail while a modifier key is
    // held.
    button &= ~KEYMOD_MASK;

    if (button == 'L' || button == 'l' || button == MOUSE_PRESS_MIDDLE) {
        ui->show_numbers = !ui->show_numbers;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, state->p.w, state->p.h, false);
        ui->cur_visible = ui->cur_moved = true;
        ui->cur_lastmove = button;
        // The blob's position follows the cursor, so something picked up with the keyboard travels
        // along.
        cursor_point(ui, ts, &ui->dragx, &ui->dragy);
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        // With the cursor hidden, the first select only shows it, so no region is changed at a
        // place the player can't see.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            cursor_point(ui, ts, &ui->dragx, &ui->dragy);
            return MOVE_UI_UPDATE;
        }
        if (ui->drag_colour != -2) {
            // Selected again without moving: the blob becomes "no colour", so the drop clears the
            // region it came from. A colour dropped on its own region would otherwise do nothing.
            if (!ui->cur_moved)
                ui->drag_colour = -1;
            int px, py;
            cursor_point(ui, ts, &px, &py);
            return drop_at(state, ui, ts, px, py, button == CURSOR_SELECT2);
        }
        pick_up(state, ui, ts, ui->dragx, ui->dragy);
        ui->cur_moved = false;
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        pick_up(state, ui, ts, x, y);
        // The mouse takes over the drag position, so the keyboard cursor is hidden.
        ui->cur_visible = false;
        ui->dragx = x;
        ui->dragy = y;
        return MOVE_UI_UPDATE;
    }
    // Drag and release count only while something is carried. The button at release, not at the
    // press, decides between colour and pencil.
    if ((button == MOUSE_DRAG_LEFT || button == MOUSE_DRAG_RIGHT) &&
        ui->drag_colour > -2) {
        ui->dragx = x;
        ui->dragy = y;
        return MOVE_UI_UPDATE;
    }
    if ((button == MOUSE_RELEASE_LEFT || button == MOUSE_RELEASE_RIGHT) &&
        ui->drag_colour > -2)
        return drop_at(state, ui, ts, x, y, button == MOUSE_RELEASE_RIGHT);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = tilesize * (params->w + 2) + 1;
    *y = tilesize * (params->h + 2) + 1;
}

static void game_set_size(drawing *dr, game_drawstate *ds,
                          const game_params *params, int tilesize)
{
    ds->tilesize = tilesize;
    /* The mid-end sizes a live drawstate again when the window changes:
     * the blob's save area must follow the new tile size. */
    if (ds->bl)
        blitter_free(dr, ds->bl);
    // Room for a blob of radius ts / 2 with its outline; game_redraw places the area with the same
    // margin. The old contents are gone, so drag_visible is cleared below to stop them being
    // restored.
    ds->bl = blitter_new(dr, tilesize + 3, tilesize + 3);
    ds->drag_visible = false;
    ds->started = false;
    int wh = params->w * params->h;
    // A word no cell can have: its low 14 bits would be 16383, while the colour code there is at
    // most 24. Every cell is therefore painted on the next redraw.
    for (int i = 0; i < wh; i++)
        ds->drawn[i] = 0xFFFFU;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    // Three floats per colour, indexed by the COL_ values; the background is asked of the front
    // end.
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    set_colour(ret, COL_GRID, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_0, 0.7F, 0.5F, 0.4F);
    set_colour(ret, COL_1, 0.8F, 0.7F, 0.4F);
    set_colour(ret, COL_2, 0.5F, 0.6F, 0.4F);
    set_colour(ret, COL_3, 0.55F, 0.45F, 0.35F);
    set_colour(ret, COL_ERROR, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_ERRTEXT, 1.0F, 1.0F, 1.0F);
    /* The cursor: a dark blue, far from the light map colours. */
    set_colour(ret, COL_CURSOR, 0.0F, 0.15F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int wh = state->p.w * state->p.h;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->drawn = snewn(wh, unsigned);
    ds->todraw = snewn(wh, unsigned);
    for (int i = 0; i < wh; i++)
        ds->drawn[i] = 0xFFFFU;
    ds->started = false;
    ds->dragx = ds->dragy = -1;
    ds->drag_visible = false;
    // No save area yet: its size depends on the tile size, which game_set_size brings. That call
    // must come before the first redraw.
    ds->bl = nullptr;
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    sfree(ds->drawn);
    sfree(ds->todraw);
    if (ds->bl)
        blitter_free(dr, ds->bl);
    sfree(ds);
}

// Layout of a cell's word: bits 0-13 hold 5 * top + bottom colour, with 4 for none; 14 says that
// numbers are shown; 15-18 are the marks of the bottom region and 19-22 those of the top one;
// 23-31 are nine error positions, three by three. All 32 bits are taken.
#define BIT_NUMBERS (1U << 14)
#define BOTTOM_PENCIL_SHIFT 15
#define TOP_PENCIL_SHIFT 19
#define ERR_SHIFT 23

static void draw_error(drawing *dr, int ts, int cx, int cy)
{
    // A diamond with an exclamation mark in it. At ts = 20, d = 8, s = 1 and e = 4: the stroke
    // covers rows cy - 4 to cy + 1 and the dot rows cy + 3 and cy + 4, leaving one row between
    // them.
    int d = (2 * ts) / 5;
    int coords[8] = {cx - d, cy, cx, cy - d, cx + d, cy, cx, cy + d};
    draw_polygon(dr, coords, 4, COL_ERROR, COL_GRID);
    int s = ts / 16, e = d - 2 * s - 2;
    draw_rect(dr, cx - s, cy - e, 2 * s + 1, 2 * e + 1 - 3 * s, COL_ERRTEXT);
    draw_rect(dr, cx - s, cy + e + 1 - 2 * s, 2 * s + 1, 2 * s, COL_ERRTEXT);
}

static void draw_cell(drawing *dr, game_drawstate *ds, const game_state *state,
                      int x, int y, unsigned word)
{
    int ts = ds->tilesize, w = state->p.w, wh = w * state->p.h;
    const tinting_layout *map = state->map;
    const int *cr = map->cell_region;
    int i = y * w + x;
    int X = (x + 1) * ts, Y = (y + 1) * ts;
    int v = (int)(word & 0x3FFF);
    int t = v / 5, b = v % 5;
    int top = cr[i], bottom = cr[wh + i], left = cr[2 * wh + i];

    // Error marks and region numbers may straddle several cells. Each of these cells draws the
    // full shape and the clip keeps its own share, so a cell can be repainted without touching its
    // neighbours.
    clip(dr, X, Y, ts, ts);
    draw_rect(dr, X, Y, ts, ts, t == 4 ? COL_BACKGROUND : COL_0 + t);
    // The whole tile already has the top colour, so only the bottom half is laid over it. If left
    // belongs with top, the diagonal rises from lower left to upper right; otherwise it falls from
    // upper left. The corners lie a pixel outside the tile so that the clip hides the triangle's
    // other two outlines.
    if (top != bottom) {
        int coords[6];
        coords[0] = X - 1;
        coords[1] = Y + ts + 1;
        if (left == top) {
            coords[2] = X + ts + 1;
            coords[3] = Y - 1;
        } else {
            coords[2] = X - 1;
            coords[3] = Y - 1;
        }
        coords[4] = X + ts + 1;
        coords[5] = Y + ts + 1;
        draw_polygon(dr, coords, 3, b == 4 ? COL_BACKGROUND : COL_0 + b, COL_GRID);
    }

    // Places of the four marks in fifths of a tile, one in each side's triangle: 0 at the top, 1
    // right, 2 left, 3 at the bottom. In a cut cell a mark shows only if its side belongs to the
    // region that has it.
    static const int pxy[FOUR][2] = {{2, 1}, {4, 2}, {1, 3}, {3, 4}};
    for (int c = 0; c < FOUR; c++) {
        int reg = cr[c == 0 ? i : c == 1 ? 3 * wh + i : c == 2 ? 2 * wh + i : wh + i];
        unsigned marks = (reg == top) ? (word >> TOP_PENCIL_SHIFT) : (word >> BOTTOM_PENCIL_SHIFT);
        if (marks & (1U << c))
            draw_circle(dr, X + (pxy[c][0] * ts) / 5, Y + (pxy[c][1] * ts) / 5,
                        ts / 7, COL_0 + c, COL_0 + c);
    }

    // A cell draws only its left and upper borders, one pixel wide; the next cell draws the
    // others. The outermost right and lower lines come from the black frame in game_redraw. The x
    // and y tests go first so that no neighbour outside the grid is read.
    if (x == 0 || cr[3 * wh + i - 1] != cr[2 * wh + i])
        draw_rect(dr, X, Y, 1, ts, COL_GRID);
    if (y == 0 || cr[wh + i - w] != cr[i])
        draw_rect(dr, X, Y, ts, 1, COL_GRID);
    // A boundary may pass through this corner without running along the left or upper side of this
    // cell, so the single pixel is compared with the cell diagonally above and filled in
    // separately.
    if (x == 0 || y == 0 || cr[3 * wh + i - w - 1] != cr[i] ||
        cr[wh + i - w - 1] != cr[2 * wh + i])
        draw_rect(dr, X, Y, 1, 1, COL_GRID);

    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            if (word & (1U << (ERR_SHIFT + col + 3 * row)))
                draw_error(dr, ts, (ts * (2 * x + 2 + col)) / 2,
                           (ts * (2 * y + 2 + row)) / 2);

    if (word & BIT_NUMBERS) {
        for (int k = 0; k < 2; k++) {
            int reg = k == 0 ? top : bottom;
            if (k == 1 && bottom == top)
                break;
            // The number is drawn if its point lies in this cell or on its rim, that is 0 to 2
            // half-cells from the left and upper sides. A number on a shared side is thus drawn by
            // both cells, each clipped to its part.
            int rx = map->regionx[reg], ry = map->regiony[reg];
            if (rx - 2 * x < 0 || rx - 2 * x > 2 || ry - 2 * y < 0 || ry - 2 * y > 2)
                continue;
            char buf[20];
            std::snprintf(buf, sizeof(buf), "%d", reg);
            draw_text(dr, (ts * (rx + 2)) / 2, (ts * (ry + 2)) / 2, FONT_VARIABLE,
                      (3 * ts) / 5, ALIGN_HCENTRE | ALIGN_VCENTRE,
                      map->immutable[reg] ? COL_ERROR : COL_GRID, buf);
        }
    }

    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
}

// Minus one until game_flash_length has read the setting; kept for the rest of the run and shared
// by all games.
static int flash_type = -1;
static float flash_length;

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int ts = ds->tilesize, w = state->p.w, h = state->p.h, wh = w * h, n = state->p.n;
    const tinting_layout *map = state->map;
    const int *cr = map->cell_region;

    // This has to happen before any cell is painted: the saved picture shows the old cells and
    // would otherwise be put back over new ones.
    if (ds->drag_visible) {
        blitter_load(dr, ds->bl, ds->dragx, ds->dragy);
        draw_update(dr, ds->dragx, ds->dragy, ts + 3, ts + 3);
        ds->drag_visible = false;
    }

    if (!ds->started) {
        int aw = ts * (w + 2) + 1, ah = ts * (h + 2) + 1;
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        // Black, and one pixel wider than the cells, which leaves the closing line at the right
        // and at the bottom.
        draw_rect(dr, ts, ts, w * ts + 1, h * ts + 1, COL_GRID);
        draw_update(dr, 0, 0, aw, ah);
        ds->started = true;
    }

    // Type 1 counts from 0 and blanks one of the four colours in each phase; type 2 blanks
    // everything in odd phases; the default counts from 1 and rotates the colours. Halfway through
    // a default flash the phase is 2, and colour 3 is shown as (3 + 2) % 4 = 1.
    int phase = -1;
    if (flashtime > 0) {
        float len = flash_length > 0 ? flash_length : 0.3F;
        if (flash_type == 1)
            phase = (int)(flashtime * 4 / len);
        else
            phase = (int)(flashtime * 3 / len) + 1;
    }

    for (int i = 0; i < wh; i++) {
        int top = cr[i], bottom = cr[wh + i];
        int t = state->colouring[top], b = state->colouring[bottom];
        if (t < 0)
            t = 4;
        if (b < 0)
            b = 4;
        if (phase >= 0) {
            if (flash_type == 1) {
                if (t == phase)
                    t = 4;
                if (b == phase)
                    b = 4;
            } else if (flash_type == 2) {
                if (phase % 2)
                    t = b = 4;
            } else {
                if (t != 4)
                    t = (t + phase) % 4;
                if (b != 4)
                    b = (b + phase) % 4;
            }
        }
        // Both values are 0 to 4, so draw_cell can separate them again: top 2 and bottom plain
        // give 14, and 14 / 5 = 2, 14 % 5 = 4.
        unsigned word = (unsigned)(5 * t + b);
        if (state->colouring[top] < 0)
            word |= (unsigned)state->pencil[top] << TOP_PENCIL_SHIFT;
        if (state->colouring[bottom] < 0)
            word |= (unsigned)state->pencil[bottom] << BOTTOM_PENCIL_SHIFT;
        if (ui->show_numbers)
            word |= BIT_NUMBERS;
        ds->todraw[i] = word;
    }

    // Coloured neighbours that match get a mark at their boundary's point. Uncoloured pairs are
    // skipped, since -1 equals -1. A pair listed both ways sets the same bits twice, which does no
    // harm.
    for (int j = 0; j < map->ngraph; j++) {
        int a = map->graph[j] / n, b = map->graph[j] % n;
        if (state->colouring[a] < 0 || state->colouring[a] != state->colouring[b])
            continue;
        int ex = map->edgex[j], ey = map->edgey[j];
        int cx = ex / 2, cy = ey / 2;
        auto set = [&](int x, int y, int bit) {
            if (x >= 0 && x < w && y >= 0 && y < h)
                ds->todraw[y * w + x] |= 1U << bit;
        };
        set(cx, cy, ERR_SHIFT + (ex % 2) + 3 * (ey % 2));
        if (ex % 2 == 0)
            set(cx - 1, cy, ERR_SHIFT + 2 + 3 * (ey % 2));
        if (ey % 2 == 0)
            set(cx, cy - 1, ERR_SHIFT + 6 + (ex % 2));
        if (ex % 2 == 0 && ey % 2 == 0)
            set(cx - 1, cy - 1, 31);
    }

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            if (ds->todraw[i] == ds->drawn[i])
                continue;
            draw_cell(dr, ds, state, x, y, ds->todraw[i]);
            ds->drawn[i] = ds->todraw[i];
        }

    if (ui->drag_colour > -2 || ui->cur_visible) {
        ds->dragx = ui->dragx - ts / 2 - 2;
        ds->dragy = ui->dragy - ts / 2 - 2;
        // Saved after the cells are up to date, so the picture holds no blob. Anything drawn from
        // here on must stay within this square, or traces of it would remain after the next
        // restore.
        blitter_save(dr, ds->bl, ds->dragx, ds->dragy);
        if (ui->drag_colour > -2) {
            int col = ui->drag_colour >= 0 ? COL_0 + ui->drag_colour : COL_BACKGROUND;
            draw_circle(dr, ui->dragx, ui->dragy, ts / 2, col, COL_GRID);
        } else {
            // With nothing carried, a smaller dot shows the colour of the region the keyboard
            // cursor points at, which tells the two halves of a cut cell apart.
            int r = region_from_coords(state, ts, ui->dragx, ui->dragy);
            int col = (r >= 0 && state->colouring[r] >= 0) ?
                COL_0 + state->colouring[r] : COL_BACKGROUND;
            draw_circle(dr, ui->dragx, ui->dragy, ts / 4, col, COL_GRID);
        }
        // The places used for marks in draw_cell, given in tenths of a tile from the centre.
        static const int oxy[FOUR][2] = {{-1, -3}, {3, -1}, {-3, 1}, {1, 3}};
        for (int c = 0; c < FOUR; c++)
            if (ui->drag_pencil & (1 << c))
                draw_circle(dr, ui->dragx + (oxy[c][0] * ts) / 10,
                            ui->dragy + (oxy[c][1] * ts) / 10, ts / 8, COL_0 + c,
                            COL_0 + c);
        /* The cursor's square: a frame two pixels thick just inside it,
         * which stands out on every colour a region can have. */
        if (ui->cur_visible && ts >= 6) {
            int X = (ui->cur_x + 1) * ts, Y = (ui->cur_y + 1) * ts;
            draw_rect_outline(dr, X + 1, Y + 1, ts - 1, ts - 1, COL_CURSOR);
            draw_rect_outline(dr, X + 2, Y + 2, ts - 3, ts - 3, COL_CURSOR);
        }
        draw_update(dr, ds->dragx, ds->dragy, ts + 3, ts + 3);
        ds->drag_visible = true;
    }
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    // Flashes only on the step to a finished map that was reached without the solver.
    if (oldstate->completed || !newstate->completed || oldstate->cheated ||
        newstate->cheated)
        return 0.0F;
    if (flash_type < 0) {
        // Read once, on the first flash; changing the variable later has no effect in a running
        // program.
        const char *env = std::getenv("TINTING_ALTERNATIVE_FLASH");
        flash_type = env ? atoi_sat(env) : 0;
        flash_length = flash_type == 1 ? 0.5F : 0.3F;
    }
    return flash_length;
}

// A const object at namespace scope is local to its source file in C++ unless it was first
// declared extern.
extern const game tinting;
const game tinting = {
    .name = "Tinting",
    .help_topic = "games.tinting",
    .help_id = "tinting",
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
    .new_ui = new_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 20,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
};

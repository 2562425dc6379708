/*
 * beacon.cpp: the lighting puzzle.
 *
 * A grid of white and black squares; some black squares carry a number
 * from 0 to 4. Place lights on white squares so that every white square is
 * lit (a light shines along its row and column until a black square or the
 * edge), no light shines on another, and each numbered square has exactly
 * that many lights on its four neighbours.
 *
 * Parameters: "WxHbPsSdD": P the percentage of black squares, S the
 * symmetry of the black squares (0 none, 1 left-right mirror, 2 rotation
 * by a half turn, 3 rotation by a quarter turn, square grids only), D the
 * difficulty, 'e' (direct deductions) or 'h' (trying a square and finding
 * a contradiction). The short form is "WxH"; a lone "W" is a square.
 *
 * Description, row by row: 'a'..'z' a run of 1..26 white squares, 'B' an
 * unnumbered black square, '0'..'4' a numbered black square.
 *
 * Moves: "Lx,y" toggles a light, "Dx,y" toggles a no-light dot, "S" and
 * one character per square ('L' light, '-' none) is the solution.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "beacon.h"
#include "orvanix.h"
#include "param_field.h"

#define FLASH_TIME 0.4F
// Bounds the area handed to check_grid_size in validate_params, and is also passed to read_decimal
// when execute_move parses a coordinate. The two generator limits below are side lengths instead,
// and apply only to a full parameter check.
#define MAX_SQUARES 400
#define MAX_GEN_SIDE 20
#define MAX_GEN_SIDE_HARD 16

enum {
    COL_BACKGROUND,
    COL_GRID,
    COL_BLACK,
    COL_WHITE,
    COL_LIT,
    COL_LIGHT,
    COL_ERROR,
    COL_CURSOR,
    NCOLOURS
};

// The numeric values matter outside the code: they are written after 's' in parameter strings and
// they index the "Symmetry" choices in game_configure. Reordering them changes the meaning of
// existing strings.
enum { SYM_NONE, SYM_MIRROR, SYM_ROT2, SYM_ROT4, SYM_COUNT };
enum { DIFF_EASY, DIFF_HARD, DIFF_COUNT };
// Indexed by the DIFF_ values, so 'e' is 0 and 'h' is 1. A new level needs a letter here at the
// same position, as well as an entry in the "Difficulty" choices.
static const char diffchars[] = "eh";

/* Square kinds in the description. */
#define WHITE (-2)
// Both kinds without a number are negative, so "cells[i] >= 0" is the test for a numbered square
// throughout, and the number itself is the stored value.
#define BLACK (-1)

/* Player and solver marks. */
enum { M_NONE = 0, M_LIGHT = 1, M_DOT = 2 };

// A flat structure with no pointers, which is what lets the game table duplicate it with
// dup_flat_params by size alone. Adding an owned pointer would need a real copy function.
struct game_params {
    int w, h, blackpc, symm, diff;
};

// One position in the move history. Both arrays have w * h entries in row order and belong to this
// state alone. completed is set but never cleared by later moves, and used_solve is likewise
// carried along by dup_game.
struct game_state {
    int w, h;
    bool completed, used_solve;
    signed char *cells; /* WHITE, BLACK or the number */
    unsigned char *marks;
};

// The keyboard cursor lives outside game_state, so moving it changes no game position;
// interpret_move reports such changes with MOVE_UI_UPDATE.
struct game_ui {
    int cx, cy;
    bool cursor_shown;
};

struct game_drawstate {
    bool started;
    int tilesize;
    // The flags each square was last drawn with, or -1 before its first drawing. game_redraw
    // compares against these to skip unchanged squares.
    int *tiles;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    ret->blackpc = 20;
    ret->symm = SYM_ROT2;
    ret->diff = DIFF_EASY;
    return ret;
}

static const game_params beacon_presets[] = {
    {7, 7, 20, SYM_ROT2, DIFF_EASY},   {7, 7, 20, SYM_ROT2, DIFF_HARD},
    {10, 10, 20, SYM_ROT2, DIFF_EASY}, {10, 10, 20, SYM_ROT2, DIFF_HARD},
};

// Returns false once i runs past the table. On success both the name and the parameters are fresh
// allocations, so changing the returned structure leaves the preset table alone.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(beacon_presets) / sizeof(*beacon_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = beacon_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d %s", ret->w, ret->h,
                  ret->diff == DIFF_EASY ? "Easy" : "Hard");
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    const char *p = read_wxh(string, &ret->w, &ret->h);
    read_param_field(&p, 'b', &ret->blackpc);
    read_param_field(&p, 's', &ret->symm);
    // With no 'd' field diff keeps the value it had on entry. A letter not in diffchars, or none
    // at all, becomes DIFF_COUNT, which a full validate_params rejects; "dh" gives 1, DIFF_HARD.
    if (*p == 'd') {
        p++;
        const char *d = *p ? std::strchr(diffchars, *p) : nullptr;
        ret->diff = d ? (int)(d - diffchars) : DIFF_COUNT;
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[80];
    // The default parameters encode as "7x7b20s2de" in full and "7x7" in short. An out-of-range
    // difficulty is written as '?' rather than used as an index, and decode_params turns that back
    // into DIFF_COUNT.
    if (full)
        std::snprintf(buf, sizeof(buf), "%dx%db%ds%dd%c", params->w, params->h,
                      params->blackpc, params->symm,
                      params->diff >= 0 && params->diff < DIFF_COUNT ? diffchars[params->diff]
                                                                      : '?');
    else
        std::snprintf(buf, sizeof(buf), "%dx%d", params->w, params->h);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // Six entries: the two size rows, three settings and the end marker. custom_params reads the
    // settings back by position, so the two functions must keep the same order. The choice lists
    // follow the SYM_ and DIFF_ order because the chosen index is stored unchanged.
    config_item *ret = snewn(6, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("%age of black squares", params->blackpc);
    ret[3] = cfg_choices("Symmetry", ":None:Mirror:2-way rotation:4-way rotation", params->symm);
    ret[4] = cfg_choices("Difficulty", ":Easy:Hard", params->diff);
    ret[5] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    // Values are copied without range checks; validate_params is where a percentage such as 90
    // gets turned down.
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->blackpc = atoi_sat(cfg[2].sval);
    ret->symm = cfg[3].ival;
    ret->diff = cfg[4].ival;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (const char *err = check_grid_size(params->w, params->h, 2, MAX_SQUARES,
                                          "Width and height must be at least 2"))
        return err;
    // The remaining limits concern only generation. A description played with the short parameters
    // therefore isn't held to the percentage, symmetry, difficulty or side limits.
    if (full) {
        if (params->blackpc < 5 || params->blackpc > 50)
            return "Percentage of black squares must be between 5% and 50%";
        if (params->symm < 0 || params->symm >= SYM_COUNT)
            return "Unknown symmetry type";
        // A quarter turn swaps rows with columns, so on a grid that isn't square the image of a
        // square could fall outside the grid.
        if (params->symm == SYM_ROT4 && params->w != params->h)
            return "4-way rotation needs a square grid";
        if (params->diff < 0 || params->diff >= DIFF_COUNT)
            return "Unknown difficulty level";
        /* No 2x2 grid has a puzzle that needs the hard deductions, and
         * larger grids take the generator minutes; a description of any
         * size is still accepted. */
        if (params->diff == DIFF_HARD && params->w * params->h < 5)
            return "Hard puzzles must be larger than 2x2";
        if (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE)
            return "Width and height must be at most 20";
        if (params->diff == DIFF_HARD &&
            (params->w > MAX_GEN_SIDE_HARD || params->h > MAX_GEN_SIDE_HARD))
            return "Width and height must be at most 16 at Hard difficulty";
        /* Few black squares on a large grid leave the generator almost
         * no unique puzzles to find. */
        if (params->blackpc < 20 && (params->w > 7 || params->h > 7))
            return "Width and height must be at most 7 below 20% black squares";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

namespace {

enum { S_STUCK, S_SOLVED, S_CONTRA };

/* The fixed facts of a grid: every white square lies in one row run and
 * one column run of white squares, and a light lights exactly its two
 * runs, so the solver keeps its counts per run. */
struct beacon_grid {
    // The cells are borrowed, not copied, so the array must outlive the grid. Once built, a black
    // square may be changed to a number or back without harm, since runs depend only on which
    // squares are white.
    int w, h;
    const signed char *cells;
    std::vector<int> run; /* per square: row run, column run; -1 when black */
    std::vector<short> runlen;

    beacon_grid(int w_, int h_, const signed char *c) : w(w_), h(h_), cells(c)
    {
        const int wh = w * h;
        // Entry 2i is the row run of square i and 2i + 1 its column run, both numbered from one
        // sequence. In a single row of white, black, white the row runs are 0 and 1 and the column
        // runs 2 and 3, giving run = 0,2,-1,-1,1,3 and four runs of length 1.
        run.assign((size_t)(2 * wh), -1);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int i = y * w + x;
                if (cells[i] != WHITE)
                    continue;
                // A white square to the left has already been visited, so its run number can be
                // inherited; otherwise a new run starts here with length 0 and is counted just
                // below.
                if (x > 0 && cells[i - 1] == WHITE) {
                    run[(size_t)(2 * i)] = run[(size_t)(2 * (i - 1))];
                } else {
                    run[(size_t)(2 * i)] = (int)runlen.size();
                    runlen.push_back(0);
                }
                runlen[(size_t)run[(size_t)(2 * i)]]++;
            }
        // Column runs continue the numbering after the row runs, so one runlen vector, and one
        // pair of count vectors in the solver, serves both directions.
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++) {
                const int i = y * w + x;
                if (cells[i] != WHITE)
                    continue;
                if (y > 0 && cells[i - w] == WHITE) {
                    run[(size_t)(2 * i + 1)] = run[(size_t)(2 * (i - w) + 1)];
                } else {
                    run[(size_t)(2 * i + 1)] = (int)runlen.size();
                    runlen.push_back(0);
                }
                runlen[(size_t)run[(size_t)(2 * i + 1)]]++;
            }
    }
};

// Holds one tentative position. The marks in st and the per-run counts must agree, so st is
// changed only through set. Copies share the grid through the pointer g, which makes trial copies
// cheap but means the grid must outlive every copy.
struct beacon_solver {
    int w, h;
    const signed char *cells;
    const beacon_grid *g;
    std::vector<unsigned char> st; /* M_NONE unknown, M_LIGHT, M_DOT no light */
    /* Per run: its lights, and its squares still unknown. */
    std::vector<short> lights, unknown;

    // Nothing is marked at first, so each run has no lights and all of its squares are unknown:
    // the run lengths serve directly as the starting unknown counts.
    explicit beacon_solver(const beacon_grid &grid)
        : w(grid.w), h(grid.h), cells(grid.cells), g(&grid),
          st((size_t)(grid.w * grid.h), M_NONE), lights(grid.runlen.size(), 0),
          unknown(grid.runlen)
    {
    }

    // Valid for white squares only. A black square yields -1, which must not be used to index the
    // counts, so callers test the cell kind first.
    int rrun(int i) const { return g->run[(size_t)(2 * i)]; }
    int crun(int i) const { return g->run[(size_t)(2 * i + 1)]; }

    /* The squares a light at i would shine on, excluding i. */
    template <class F> void sight(int i, F f) const
    {
        // Walks outward in each of the four directions until the edge or a black square. Marks
        // don't stop the walk, so squares beyond another light are visited too, which the clash
        // test in check_complete can rely on.
        static const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        const int x0 = i % w, y0 = i / w;
        for (int d = 0; d < 4; d++)
            for (int x = x0 + dx[d], y = y0 + dy[d];
                 x >= 0 && x < w && y >= 0 && y < h && cells[y * w + x] == WHITE;
                 x += dx[d], y += dy[d])
                f(y * w + x);
    }

    // Passes on up to four adjacent squares of whatever kind, leaving out those beyond the edge.
    // Black ones are included, so a caller that goes on to set or place a mark must filter them
    // out.
    template <class F> void neighbours(int i, F f) const
    {
        const int x = i % w, y = i / w;
        if (x > 0) f(i - 1);
        if (x < w - 1) f(i + 1);
        if (y > 0) f(i - w);
        if (y < h - 1) f(i + w);
    }

    /* Sets a white square's mark, keeping the run counts. */
    void set(int i, unsigned char m)
    {
        const unsigned char old = st[(size_t)i];
        if (old == m)
            return;
        // The old mark is withdrawn from both runs before the new one is added. M_DOT belongs to
        // neither count: turning an unknown square into a dot lowers unknown by one in each run
        // and leaves lights as they were.
        const int r = rrun(i), c = crun(i);
        if (old == M_NONE) {
            unknown[(size_t)r]--;
            unknown[(size_t)c]--;
        } else if (old == M_LIGHT) {
            lights[(size_t)r]--;
            lights[(size_t)c]--;
        }
        if (m == M_NONE) {
            unknown[(size_t)r]++;
            unknown[(size_t)c]++;
        } else if (m == M_LIGHT) {
            lights[(size_t)r]++;
            lights[(size_t)c]++;
        }
        st[(size_t)i] = m;
    }

    // Puts a light at white square i and dots everything it shines on. Returns false if the square
    // was ruled out or another light already sees it. In the second case the light is placed all
    // the same, so after a false result the position is contradictory and callers give it up.
    bool place(int i)
    {
        if (st[(size_t)i] == M_DOT)
            return false;
        /* Another light in either run shines on this one. */
        const int own = st[(size_t)i] == M_LIGHT ? 1 : 0;
        // Must be read before set changes the counts. For a new light both runs have to hold 0
        // lights; for one already there, both have to hold exactly 1, namely itself.
        const bool ok = lights[(size_t)rrun(i)] == own && lights[(size_t)crun(i)] == own;
        set(i, M_LIGHT);
        // Dotting the sight keeps a lit square from staying unknown. The final test in easy
        // depends on this: once every white square is lit, no open square remains beside a number.
        // Lights already in view are left alone so that the counts stay true.
        sight(i, [&](int j) {
            if (st[(size_t)j] != M_LIGHT)
                set(j, M_DOT);
        });
        return ok;
    }

    // True also for a square that holds a light itself, since that light is counted in its own two
    // runs.
    bool lit(int i) const
    {
        return lights[(size_t)rrun(i)] > 0 || lights[(size_t)crun(i)] > 0;
    }

    /* Direct deductions until nothing changes. */
    int easy()
    {
        const int wh = w * h;
        bool changed = true;
        while (changed) {
            changed = false;
            // First the numbers. Black neighbours count neither as lights nor as unknown squares,
            // so a 2 with one light and one open neighbour has 1 + 1 = 2 and that neighbour must
            // be a light.
            for (int i = 0; i < wh; i++) {
                const int n = cells[i];
                if (n < 0)
                    continue;
                int nlights = 0, nunknown = 0;
                neighbours(i, [&](int j) {
                    if (cells[j] != WHITE)
                        return;
                    if (st[(size_t)j] == M_LIGHT)
                        nlights++;
                    else if (st[(size_t)j] == M_NONE)
                        nunknown++;
                });
                // Either there are already too many lights, or too few squares are left to reach
                // the number: a 3 with one light and one unknown neighbour can reach only 2.
                if (nlights > n || nlights + nunknown < n)
                    return S_CONTRA;
                if (nunknown == 0)
                    continue;
                // Decided before any neighbour is changed. Neighbours of a black square never see
                // one another, being either diagonal to each other or separated by that square, so
                // placing one light can't spoil the count for the next.
                bool all = nlights + nunknown == n;
                bool ok = true;
                neighbours(i, [&](int j) {
                    if (cells[j] != WHITE || st[(size_t)j] != M_NONE)
                        return;
                    // place stands to the left of && so that it runs for each neighbour even after
                    // an earlier failure.
                    if (all)
                        ok = place(j) && ok;
                    else if (nlights == n)
                        set(j, M_DOT);
                });
                if (!ok)
                    return S_CONTRA;
                if (all || nlights == n)
                    changed = true;
            }
            // Then the unlit squares: each needs a light somewhere in its two runs, so if just one
            // open square is left there, that square must take it.
            for (int i = 0; i < wh; i++) {
                if (cells[i] != WHITE || lit(i))
                    continue;
                /* The square itself and its sight: both runs, with the
                 * square counted in each. */
                const int ncand = unknown[(size_t)rrun(i)] + unknown[(size_t)crun(i)] -
                                  (st[(size_t)i] == M_NONE ? 1 : 0);
                // With 3 unknown squares in the row run and 2 in the column run, an open square
                // has 3 + 2 - 1 = 4 candidates. Zero means nothing can ever light this square.
                if (ncand == 0)
                    return S_CONTRA;
                if (ncand == 1) {
                    // If the square itself is open it is the one counted, so it is the candidate.
                    // Otherwise it is dotted and the candidate has to be found along its sight.
                    int cand = st[(size_t)i] == M_NONE ? i : -1;
                    if (cand < 0)
                        sight(i, [&](int j) {
                            if (st[(size_t)j] == M_NONE)
                                cand = j;
                        });
                    if (!place(cand))
                        return S_CONTRA;
                    changed = true;
                }
            }
        }
        // The last pass changed nothing and found every number still attainable. If every white
        // square is also lit, nothing near a number is open, so each number is met exactly.
        for (int i = 0; i < wh; i++)
            if (cells[i] == WHITE && !lit(i))
                return S_STUCK;
        return S_SOLVED;
    }

    /* Easy deductions, then suppose a light or its absence at each open
     * square in turn and keep what leads to a contradiction. */
    int hard()
    {
        // Each trial is followed only by the direct deductions, so suppositions aren't nested.
        // Every mark kept is forced, which means a solved result still proves the solution unique.
        const int wh = w * h;
        beacon_solver t = *this; /* the trial's room, reused */
        while (true) {
            int r = easy();
            if (r != S_STUCK)
                return r;
            bool progress = false;
            for (int i = 0; i < wh && !progress; i++) {
                if (cells[i] != WHITE || st[(size_t)i] != M_NONE)
                    continue;
                // Relies on M_LIGHT and M_DOT being consecutive. Both suppositions start from a
                // fresh copy of the current position, so nothing from a trial leaks into the real
                // marks.
                for (int guess = M_LIGHT; guess <= M_DOT && !progress; guess++) {
                    t = *this;
                    int tr = guess == M_LIGHT ? (t.place(i) ? t.easy() : S_CONTRA)
                                              : (t.set(i, M_DOT), t.easy());
                    // A refuted light becomes a dot, and a refuted dot becomes a light. If that
                    // light can't be placed either, the position itself has no solution. Any
                    // progress ends the scan, so the cheap deductions run again before further
                    // trials.
                    if (tr == S_CONTRA) {
                        if (guess == M_LIGHT)
                            set(i, M_DOT);
                        else if (!place(i))
                            return S_CONTRA;
                        progress = true;
                    }
                }
            }
            if (!progress)
                return S_STUCK;
        }
    }

    /* Any solution at all, for positions no deduction finishes. */
    int search(int depth)
    {
        int r = hard();
        if (r != S_STUCK || depth > 64)
            return r;
        const int wh = w * h;
        for (int i = 0; i < wh; i++) {
            if (cells[i] != WHITE || st[(size_t)i] != M_NONE)
                continue;
            // The light is tried on a copy, so when that branch fails the current position is
            // intact and can go on with a dot in the same square. Only the first open square is
            // branched on; the recursive call deals with the others.
            beacon_solver t = *this;
            if (t.place(i) && t.search(depth + 1) == S_SOLVED) {
                *this = t;
                return S_SOLVED;
            }
            set(i, M_DOT);
            return search(depth + 1);
        }
        return S_STUCK;
    }
};

// Runs the solver from an unmarked grid. Any diff other than DIFF_EASY or DIFF_HARD selects the
// full search, and solve_game passes DIFF_COUNT for that. When out is given it receives the marks
// whatever the result, so check the return value before using them.
int solve_at(int w, int h, const signed char *cells, int diff, std::vector<unsigned char> *out)
{
    beacon_grid grid(w, h, cells);
    beacon_solver s(grid);
    int r = diff == DIFF_EASY ? s.easy() : diff == DIFF_HARD ? s.hard() : s.search(0);
    if (out)
        *out = s.st;
    return r;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generator and descriptions.                                            */

static std::string encode_cells(int wh, const signed char *cells)
{
    std::string desc;
    int run = 0;
    // The extra step at i == wh writes out a white run that reaches the end of the grid. No square
    // is read at that step.
    for (int i = 0; i <= wh; i++) {
        if (i < wh && cells[i] == WHITE) {
            // A letter covers at most 26 squares, so the run is written and restarted: 28 white
            // squares followed by a 2 become "zb2". Resetting to 0 avoids an empty run when
            // exactly 26 were counted.
            if (++run == 26) {
                desc += 'z';
                run = 0;
            }
            continue;
        }
        if (run)
            desc += (char)('a' + run - 1);
        run = 0;
        if (i < wh)
            desc += cells[i] == BLACK ? 'B' : (char)('0' + cells[i]);
    }
    return desc;
}

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    // Each attempt draws a black pattern, finds one arrangement of lights, numbers the black
    // squares from it and checks that the solver gets there by deduction. Any failure starts again
    // with a new pattern, so the running time has no fixed bound.
    const int w = params->w, h = params->h, wh = w * h;
    std::vector<signed char> cells((size_t)wh);
    std::vector<int> order;

    while (true) {
        /* Black squares, an orbit at a time. */
        std::fill(cells.begin(), cells.end(), (signed char)WHITE);
        for (int i = 0; i < wh; i++) {
            const int x = i % w, y = i / w;
            // The orbit is the set of squares that the symmetry maps onto one another. A square on
            // the axis or at the centre may appear in it more than once, which does no harm as
            // they all get the same value.
            int orbit[4], n = 0;
            orbit[n++] = i;
            if (params->symm == SYM_MIRROR)
                orbit[n++] = y * w + (w - 1 - x);
            else if (params->symm == SYM_ROT2)
                orbit[n++] = (h - 1 - y) * w + (w - 1 - x);
            else if (params->symm == SYM_ROT4) {
                // Row x, column w - 1 - y is a quarter turn; the next two lines are the half and
                // three-quarter turns. On a 5x5 grid (1,0) goes to (4,1), (3,4) and (0,3), as x,y.
                orbit[n++] = x * w + (w - 1 - y);
                orbit[n++] = (h - 1 - y) * w + (w - 1 - x);
                orbit[n++] = (h - 1 - x) * w + y;
            }
            // Only the lowest-numbered square of an orbit decides, so the orbit is drawn once.
            // Without this a later member would draw again and raise the share of black squares.
            if (*std::min_element(orbit, orbit + n) != i)
                continue;
            // One draw per orbit, so blackpc is a probability and the actual percentage varies
            // from grid to grid.
            if ((int)random_upto(rs, 100) < params->blackpc)
                for (int k = 0; k < n; k++)
                    cells[(size_t)orbit[k]] = BLACK;
        }

        /* A solution: lights on unlit squares in random order. */
        beacon_grid grid(w, h, cells.data());
        beacon_solver s(grid);
        order.clear();
        for (int i = 0; i < wh; i++)
            if (cells[(size_t)i] == WHITE)
                order.push_back(i);
        // An entirely black grid has nothing to light, so draw another pattern.
        if (order.empty())
            continue;
        shuffle(order.data(), (int)order.size(), sizeof(int), rs);
        // A square still unlit can't be seen by any light, so place succeeds here. At the end each
        // white square was either lit already or got its own light, which makes this a valid
        // solution whatever the order.
        for (int i : order)
            if (!s.lit(i))
                s.place(i);

        order.clear();
        for (int i = 0; i < wh; i++) {
            if (cells[(size_t)i] == WHITE)
                continue;
            int n = 0;
            s.neighbours(i, [&](int j) { n += s.st[(size_t)j] == M_LIGHT; });
            // The solver still points at this array, but swapping BLACK for a number leaves its
            // runs valid. With four neighbours at most, n stays within 0 to 4.
            cells[(size_t)i] = (signed char)n;
            order.push_back(i);
        }
        // The arrangement above needn't be the only one that fits the numbers. Solving by forced
        // deductions alone shows that it is, at the requested level.
        if (solve_at(w, h, cells.data(), params->diff, nullptr) != S_SOLVED)
            continue;

        /* Take away every number the solver can do without. */
        shuffle(order.data(), (int)order.size(), sizeof(int), rs);
        // Each number is blanked in turn and put back if the solver then fails, so the puzzle is
        // solvable after every step. The shuffled order keeps the surviving numbers from favouring
        // one part of the grid.
        for (int i : order) {
            signed char keep = cells[(size_t)i];
            cells[(size_t)i] = BLACK;
            if (solve_at(w, h, cells.data(), params->diff, nullptr) != S_SOLVED)
                cells[(size_t)i] = keep;
        }
        // A puzzle that falls to the direct deductions is too easy for the hard level and is
        // thrown away.
        if (params->diff == DIFF_HARD &&
            solve_at(w, h, cells.data(), DIFF_EASY, nullptr) == S_SOLVED)
            continue;
        break;
    }
    *aux = nullptr;
    return dupstr(encode_cells(wh, cells.data()).c_str());
}

/* Decodes into cells (wh entries) or returns an error text. */
static const char *decode_cells(int wh, const char *desc, signed char *cells)
{
    int i = 0;
    for (const char *p = desc; *p; p++) {
        int run = 1;
        signed char v;
        if (*p >= 'a' && *p <= 'z') {
            run = *p - 'a' + 1;
            v = WHITE;
        } else if (*p == 'B') {
            v = BLACK;
        } else if (*p >= '0' && *p <= '4') {
            v = (signed char)(*p - '0');
        } else {
            return "Unexpected character in grid description";
        }
        // Tested before anything is written, so cells never receives more than wh entries: with 4
        // squares and 2 already filled, 'c' asks for 3 and is refused.
        if (run > wh - i)
            return "Grid description is too long";
        if (cells)
            for (int k = 0; k < run; k++)
                cells[i + k] = v;
        i += run;
    }
    if (i < wh)
        return "Grid description is too short";
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    // A null array makes decode_cells check the text without storing it.
    return decode_cells(params->w * params->h, desc, nullptr);
}

/* Whether the solver finishes a puzzle with deductions up to a difficulty
 * level; exposed so that tests can check the generator's grading. */
bool beacon_solves_at(const game_params *params, const char *desc, int difficulty)
{
    const int wh = params->w * params->h;
    std::vector<signed char> cells((size_t)wh);
    // decode_cells returns null on success, so a non-null error text makes the condition true and
    // the answer false.
    if (difficulty < 0 || difficulty >= DIFF_COUNT || decode_cells(wh, desc, cells.data()))
        return false;
    return solve_at(params->w, params->h, cells.data(), difficulty, nullptr) == S_SOLVED;
}

/* Per white square: lit, and whether its light sees another. Per number:
 * too many lights. */
static bool check_complete(const game_state *state, std::vector<unsigned char> *errors)
{
    const int w = state->w, h = state->h, wh = w * h;
    beacon_grid grid(w, h, state->cells);
    beacon_solver s(grid);
    // Uses set rather than place, because the player's lights may clash and must be recorded
    // exactly as they stand, with no dots added.
    for (int i = 0; i < wh; i++)
        if (state->cells[i] == WHITE && state->marks[i] == M_LIGHT)
            s.set(i, M_LIGHT);
    bool done = true;
    if (errors)
        errors->assign((size_t)wh, 0);
    for (int i = 0; i < wh; i++) {
        if (state->cells[i] == WHITE) {
            if (!s.lit(i))
                done = false;
            if (s.st[(size_t)i] == M_LIGHT) {
                bool clash = false;
                // Every clashing light is marked, so both ends of a conflicting pair show as
                // errors.
                s.sight(i, [&](int j) { clash = clash || s.st[(size_t)j] == M_LIGHT; });
                if (clash) {
                    done = false;
                    if (errors)
                        (*errors)[(size_t)i] = 1;
                }
            }
        } else if (state->cells[i] >= 0) {
            int n = 0;
            s.neighbours(i, [&](int j) { n += s.st[(size_t)j] == M_LIGHT; });
            // Any mismatch keeps the puzzle unfinished, but only too many lights is shown as an
            // error, since too few is normal during play.
            if (n != state->cells[i])
                done = false;
            if (n > state->cells[i] && errors)
                (*errors)[(size_t)i] = 1;
        }
    }
    return done;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int wh = params->w * params->h;
    game_state *state = snew(game_state);
    state->w = params->w;
    state->h = params->h;
    state->used_solve = false;
    state->cells = snewn(wh, signed char);
    state->marks = snewn(wh, unsigned char);
    // The result isn't looked at, so desc must already have passed validate_desc; a short
    // description would leave the last squares unset.
    decode_cells(wh, desc, state->cells);
    std::memset(state->marks, 0, (size_t)wh);
    // A grid can be complete with no moves: "BBBB" on 2x2 has no white square and no number to
    // satisfy.
    state->completed = check_complete(state, nullptr);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    const int wh = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    // The structure copy above also copied the array pointers. They must be replaced, or both
    // states would share their marks and free the same memory.
    ret->cells = snewn(wh, signed char);
    ret->marks = snewn(wh, unsigned char);
    std::memcpy(ret->cells, state->cells, (size_t)wh);
    std::memcpy(ret->marks, state->marks, (size_t)wh);
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->cells);
    sfree(state->marks);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *, const char *,
                        const char **error)
{
    std::vector<unsigned char> st;
    // Works from the cells alone, so wrong lights placed by the player can't affect the answer.
    if (solve_at(orig->w, orig->h, orig->cells, DIFF_COUNT, &st) != S_SOLVED) {
        *error = "This puzzle has no solution";
        return nullptr;
    }
    // Dots and black squares both come out as '-', so the move has 'S' plus exactly w * h
    // characters, as execute_move requires.
    std::string move = "S";
    for (unsigned char m : st)
        move += m == M_LIGHT ? 'L' : '-';
    return dupstr(move.c_str());
}

static char *game_text_format(const game_state *state)
{
    std::string out;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            const int i = y * state->w + x;
            const int c = state->cells[i];
            out += c == BLACK ? '#' : c >= 0 ? (char)('0' + c)
                 : state->marks[i] == M_LIGHT ? 'L' : state->marks[i] == M_DOT ? 'x' : '.';
        }
        out += '\n';
    }
    return dupstr(out.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->cx = ui->cy = 0;
    ui->cursor_shown = false;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // oldstate may be null, in which case nothing is reported. Since completed stays set, only the
    // first move that finishes the puzzle counts, and not one made by the solver.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->used_solve)
        game_completed();
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int w = state->w, h = state->h;
    button &= ~KEYMOD_MASK;
    int tx, ty;
    bool light;
    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        const int ts = ds->tilesize, b = ts / 2;
        // Division rounds toward zero, so the margin is tested first: with 32-pixel tiles the
        // border is 16, and a click at x = 10 would otherwise give -6 / 32 = 0 and hit the first
        // column.
        tx = x >= b ? (x - b) / ts : -1;
        ty = y >= b ? (y - b) / ts : -1;
        light = button == MOUSE_PRESS_LEFT;
        ui->cursor_shown = false;
    } else if (button == CURSOR_SELECT || button == CURSOR_SELECT2) {
        // The first press only reveals the cursor, so the player sees which square will change
        // before anything does.
        if (!ui->cursor_shown) {
            ui->cursor_shown = true;
            return MOVE_UI_UPDATE;
        }
        tx = ui->cx;
        ty = ui->cy;
        light = button == CURSOR_SELECT;
    } else if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cx, &ui->cy, w, h, false);
        ui->cursor_shown = true;
        return MOVE_UI_UPDATE;
    } else {
        return nullptr;
    }
    // Also catches clicks in the far border, where tx can equal w. It still asks for a redraw
    // because a mouse press may just have hidden the cursor.
    if (tx < 0 || tx >= w || ty < 0 || ty >= h || state->cells[ty * w + tx] != WHITE)
        return MOVE_UI_UPDATE;
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%c%d,%d", light ? 'L' : 'D', tx, ty);
    return dupstr(buf);
}

static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->w, h = from->h, wh = w * h;
    game_state *ret;
    if (move[0] == 'L' || move[0] == 'D') {
        const char *p = move + 1;
        int x, y;
        // The text must be fully used up: the final *p test refuses trailing characters. All
        // checks come before dup_game, so a refused move has nothing to free.
        if (!read_decimal(&p, MAX_SQUARES, &x) || *p++ != ',' ||
            !read_decimal(&p, MAX_SQUARES, &y) || *p)
            return nullptr;
        if (x >= w || y >= h || from->cells[y * w + x] != WHITE)
            return nullptr;
        ret = dup_game(from);
        unsigned char want = move[0] == 'L' ? M_LIGHT : M_DOT;
        unsigned char &m = ret->marks[y * w + x];
        // Repeating a mark clears it, while the other kind replaces it: 'L' on a dotted square
        // gives a light in one move.
        m = m == want ? (unsigned char)M_NONE : want;
    } else if (move[0] == 'S') {
        // The length is checked first so that the loops can index move[1 + i] for every square.
        if (std::strlen(move + 1) != (size_t)wh)
            return nullptr;
        for (int i = 0; i < wh; i++)
            if ((move[1 + i] != 'L' && move[1 + i] != '-') ||
                (move[1 + i] == 'L' && from->cells[i] != WHITE))
                return nullptr;
        ret = dup_game(from);
        // The whole board is overwritten, so the player's dots disappear along with any wrong
        // lights.
        for (int i = 0; i < wh; i++)
            ret->marks[i] = move[1 + i] == 'L' ? M_LIGHT : M_NONE;
        ret->used_solve = true;
    } else {
        return nullptr;
    }
    // Only ever set to true. Taking a light away after finishing leaves completed on, so finishing
    // again causes no second flash.
    if (check_complete(ret, nullptr))
        ret->completed = true;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = (tilesize / 2) * 2 + tilesize * params->w + 1;
    *y = (tilesize / 2) * 2 + tilesize * params->h + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    static const float fixed[NCOLOURS][3] = {
        {0, 0, 0},          {0.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.0F}, {1.0F, 1.0F, 1.0F},
        {1.0F, 1.0F, 0.55F}, {0.1F, 0.1F, 0.1F}, {1.0F, 0.0F, 0.0F}, {0.0F, 0.3F, 1.0F},
    };
    // Starts at 1 because the background comes from the front end; row 0 of the table is just a
    // filler. The other rows must follow the order of the COL_ values.
    for (int c = 1; c < NCOLOURS; c++)
        for (int k = 0; k < 3; k++)
            ret[c * 3 + k] = fixed[c][k];
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const int wh = state->w * state->h;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->tilesize = 0;
    ds->tiles = snewn(wh, int);
    // Real flags are never negative, so -1 forces every square to be drawn the first time.
    for (int i = 0; i < wh; i++)
        ds->tiles[i] = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->tiles);
    sfree(ds);
}

/* Tile flags. */
#define F_LIT 0x100
// The low byte holds the number of a black square, or 0xFF when there is none, so all flags start
// at 0x100 and above to stay clear of it.
#define F_LIGHT 0x200
#define F_DOT 0x400
#define F_ERROR 0x800
#define F_CURSOR 0x1000
#define F_BLACK 0x2000

static void draw_tile(drawing *dr, const game_drawstate *ds, int x, int y, int flags, bool blobs)
{
    const int ts = ds->tilesize;
    // The border is half a tile. With ts = 32 the first square has its corner at 16,16, its
    // interior is 31 pixels wide from 17, and its centre is at 32,32.
    const int bx = ts / 2 + x * ts, by = ts / 2 + y * ts, cx = bx + ts / 2, cy = by + ts / 2;
    // Drawing stays inside the grid lines, which are painted once by game_redraw and would not be
    // restored if a tile covered them.
    clip(dr, bx + 1, by + 1, ts - 1, ts - 1);
    if (flags & F_BLACK) {
        draw_rect(dr, bx + 1, by + 1, ts - 1, ts - 1, COL_BLACK);
        int n = flags & 0xFF;
        if (n != 0xFF) {
            char buf[4] = {(char)('0' + n), 0};
            draw_text(dr, cx, cy, FONT_VARIABLE, ts * 3 / 5, ALIGN_VCENTRE | ALIGN_HCENTRE,
                      (flags & F_ERROR) ? COL_ERROR : COL_WHITE, buf);
        }
    } else {
        // Lit squares are shown either by a filled background or, with blobs, by a small circle on
        // white. The circle is left out under a light, which would cover it.
        bool fill = (flags & F_LIT) && !blobs;
        draw_rect(dr, bx + 1, by + 1, ts - 1, ts - 1, fill ? COL_LIT : COL_WHITE);
        /* Big enough to show round a no-light dot. */
        if ((flags & F_LIT) && blobs && !(flags & F_LIGHT))
            draw_circle(dr, cx, cy, std::max(2, ts / 5), COL_LIT, COL_GRID);
        if (flags & F_LIGHT)
            draw_circle(dr, cx, cy, ts * 3 / 10, (flags & F_ERROR) ? COL_ERROR : COL_LIGHT,
                        COL_GRID);
        else if (flags & F_DOT)
            draw_circle(dr, cx, cy, std::max(1, ts / 12), COL_GRID, COL_GRID);
    }
    if (flags & F_CURSOR) {
        // Drawn last so that it lies over the contents; two nested outlines make a border two
        // pixels thick.
        draw_rect_outline(dr, bx + 2, by + 2, ts - 3, ts - 3, COL_CURSOR);
        draw_rect_outline(dr, bx + 3, by + 3, ts - 5, ts - 5, COL_CURSOR);
    }
    unclip(dr);
    draw_update(dr, bx + 1, by + 1, ts - 1, ts - 1);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flash_time)
{
    const int w = state->w, h = state->h, ts = ds->tilesize;
    // The environment is read once, on the first redraw, so changing the variable later has no
    // effect on a running program.
    static const bool blobs = getenv("BEACON_LIT_BLOBS") != nullptr;

    if (!ds->started) {
        int ww, hh;
        // Only the width and height matter to game_compute_size, so the rest can be zero.
        game_params p = {w, h, 0, 0, 0};
        game_compute_size(&p, ts, &ww, &hh);
        draw_rect(dr, 0, 0, ww, hh, COL_BACKGROUND);
        // The whole board is filled with the grid colour, one pixel larger than the tiles. Each
        // tile then covers its interior, and the uncovered pixels form the lines.
        draw_rect(dr, ts / 2, ts / 2, w * ts + 1, h * ts + 1, COL_GRID);
        draw_update(dr, 0, 0, ww, hh);
        ds->started = true;
    }

    std::vector<unsigned char> errors;
    check_complete(state, &errors);
    beacon_grid grid(w, h, state->cells);
    beacon_solver s(grid);
    for (int i = 0; i < w * h; i++)
        if (state->cells[i] == WHITE && state->marks[i] == M_LIGHT)
            s.set(i, M_LIGHT);
    /* The flash turns the lighting off and on again. */
    bool dark = flash_time > 0 && (int)(flash_time / (FLASH_TIME / 4)) % 2 == 0;

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int i = y * w + x;
            int flags;
            if (state->cells[i] != WHITE) {
                flags = F_BLACK | (state->cells[i] >= 0 ? (int)state->cells[i] : 0xFF);
            } else {
                flags = 0xFF;
                // During the flash lit squares turn plain for roughly the intervals 0 to 0.1 and
                // 0.2 to 0.3 seconds. Only F_LIT is affected; lights and dots stay visible.
                if (!dark && s.lit(i))
                    flags |= F_LIT;
                if (state->marks[i] == M_LIGHT)
                    flags |= F_LIGHT;
                if (state->marks[i] == M_DOT)
                    flags |= F_DOT;
            }
            if (errors[(size_t)i])
                flags |= F_ERROR;
            if (ui->cursor_shown && ui->cx == x && ui->cy == y)
                flags |= F_CURSOR;
            // Anything that changes a square's look must therefore be part of flags, or the square
            // won't be redrawn.
            if (ds->tiles[i] != flags) {
                draw_tile(dr, ds, x, y, flags, blobs);
                ds->tiles[i] = flags;
            }
        }
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    // The same condition as in game_changed_state, except that oldstate must not be null here.
    if (!oldstate->completed && newstate->completed && !newstate->used_solve)
        return FLASH_TIME;
    return 0.0F;
}

extern const game beacon;
const game beacon = {
    .name = "Beacon",
    .help_topic = "games.beacon",
    .help_id = "beacon",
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

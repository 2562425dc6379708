/*
 * diagonals.cpp: the diagonal-line puzzle.
 *
 * Every square of a w x h grid takes one diagonal, '\' or '/'. Some of the
 * (w+1) x (h+1) grid corners carry a number from 0 to 4: how many
 * diagonals touch that corner. The diagonals must form no closed loop.
 *
 * Parameters: "WxH" ("W" alone: a square) and, in the full form, "de"
 * (easy) or "dh" (hard); e.g. "8x8dh". Easy puzzles need only the
 * clue-count and loop-avoidance deductions one square or corner at a time;
 * hard puzzles also need one-step trials (assume a diagonal, propagate,
 * reject on contradiction).
 *
 * Description: the corners in reading order, a digit '0'-'4' for a clue
 * and a letter 'a'-'z' for a run of 1-26 corners without one.
 *
 * Moves: ';'-separated items "Bx,y" ('\'), "Fx,y" ('/') and "Cx,y"
 * (clear) for the square at column x, row y; the solve move is "S"
 * followed by one 'B' or 'F' per square in reading order.
 *
 * Buttons: the first cycles a square through '\', '/', blank; the second
 * the reverse; the environment variable DIAGONALS_SWAP_BUTTONS swaps them.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diagonals.h"
#include "difficulty_param.h"
#include "orvanix.h"

// Generates, checks, solves and draws the puzzle through the callback table at the end. Solver is
// the shared core: its corner geometry and joined-corner sets serve the solving, the random
// filling, the clue counting and the error check. new_game_desc fills a grid, strips clues while
// diagonals_solve still succeeds, and writes the rest as text that parse_desc turns back into
// clues. In play, interpret_move turns input into move text without touching the state, and
// execute_move applies that text to a copy and has check_errors refresh the error marks and the
// finished flag. game_redraw then paints from the state and those marks alone.
#define FLASH_TIME 0.7F
#define FLASH_FRAME 0.1F
/* Larger grids cannot be shown on the screen, and the description and the
 * solver's work grow with the area. */
#define MAX_SIDE 30

// Each entry owns three consecutive floats in the array built by game_colours, which has to set
// every one of them. NCOLOURS sizes that array, so it stays last.
enum {
    COL_BACKGROUND,
    COL_GRID,
    COL_LINE,
    COL_ERROR,
    COL_CLUEFILL,
    COL_CLUETEXT,
    COL_CURSOR,
    COL_FLASH,
    NCOLOURS
};

enum { DIFF_EASY = 0, DIFF_HARD = 1 };
/* The levels' letters in parameter strings. */
static const char diff_letters[] = "eh";
// The numbers matter: 3 - v gives the other diagonal, adding modulo 3 cycles a square, and the
// value indexes the letters "CBF" in interpret_move.
enum { EMPTY = 0, BACK = 1, FWD = 2 };

struct game_params {
    int w, h;
    int diff;
};

// Each state owns its three arrays. The err array is derived from clues and grid, so any change to
// grid must be followed by check_errors. The completed and used_solve flags are carried into
// copies and no move clears them, so a game once finished stays finished.
struct game_state {
    int w, h;
    bool completed, used_solve;
    signed char *clues; /* (w+1)*(h+1), -1 for none */
    unsigned char *grid; /* w*h: EMPTY, BACK, FWD */
    unsigned char *err;  /* w*h squares on a loop, then the corners in error */
};

// The cursor is a square position, not a corner. It keeps its place while hidden, so it reappears
// where it was left.
struct game_ui {
    int cx, cy;
    bool cursor_shown;
    bool swap;
};

// The vector is held by pointer because the struct itself comes from snew and goes back through
// sfree; the vector needs its own new and delete.
struct game_drawstate {
    int tilesize;
    bool started;
    std::vector<int> *last; /* everything drawn last time */
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 5;
    ret->diff = DIFF_EASY;
    return ret;
}

static const game_params diagonals_presets[] = {
    {5, 5, DIFF_EASY},  {5, 5, DIFF_HARD},  {8, 8, DIFF_EASY},
    {8, 8, DIFF_HARD},  {12, 10, DIFF_EASY}, {12, 10, DIFF_HARD},
};

// An index outside the table returns false and leaves both outputs untouched. Otherwise name and
// params receive fresh allocations, for example "8x8 Hard" for index 3.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(diagonals_presets) / sizeof(*diagonals_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = diagonals_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d %s", ret->w, ret->h,
                  ret->diff == DIFF_HARD ? "Hard" : "Easy");
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    read_difficulty(read_wxh(string, &ret->w, &ret->h), diff_letters, &ret->diff);
}

static char *encode_params(const game_params *params, bool full)
{
    return encode_wxh_difficulty(params->w, params->h, full, diff_letters, params->diff);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_choices("Difficulty", ":Easy:Hard", params->diff);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->diff = cfg[2].ival == DIFF_HARD ? DIFF_HARD : DIFF_EASY;
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (params->w < 2 || params->h < 2)
        return "Width and height must both be at least two";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Width and height must be at most 30";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

namespace {

/* The clued corners of a puzzle with the squares around each and the
 * diagonal in each square that touches the corner; fixed while solving. */
struct ClueList {
    struct Entry {
        int clue, n;
        int sq[4], val[4];
    };
    std::vector<Entry> entries;
    /* Per square, the entries around it (-1 when fewer than four). */
    std::vector<int> by_square;
};

/* Deductions over a partly filled grid; corners joined by the placed
 * diagonals are kept in a disjoint-set forest, so a diagonal whose ends
 * are already joined would close a loop. */
struct Solver {
    int w = 0, h = 0;
    const signed char *clues = nullptr;
    const ClueList *list = nullptr;
    std::vector<unsigned char> grid;
    /* Union-find over the corners: a parent, or minus the size at a root. */
    std::vector<int> uf;
    /* Per clue entry: a square around it changed since it was last looked
     * at. An entry whose squares are unchanged would conclude the same as
     * last time, which was nothing. */
    std::vector<uint64_t> dirty;
    /* The corners of each joined group as a ring, and per square whether
     * a join since it was last looked at may have put both ends of one of
     * its diagonals in one group (both only kept while solving). */
    std::vector<int> ring;
    std::vector<uint64_t> sqdirty;

    static void mark(std::vector<uint64_t> &bits, int i)
    {
        bits[(size_t)(i >> 6)] |= (uint64_t)1 << (i & 63);
    }

    /* The lowest marked index from i on, unmarked, or -1. Marks made below
     * i wait for the next pass, as a plain scan in order would have it. */
    static int take_from(std::vector<uint64_t> &bits, int i)
    {
        for (size_t k = (size_t)(i >> 6); k < bits.size(); k++) {
            uint64_t word = bits[k];
            if (k == (size_t)(i >> 6))
                word &= ~(uint64_t)0 << (i & 63);
            if (word) {
                int b = __builtin_ctzll(word);
                bits[k] &= ~((uint64_t)1 << b);
                return (int)(k << 6) + b;
            }
        }
        return -1;
    }

    Solver(int w_, int h_, const signed char *c) : w(w_), h(h_), clues(c)
    {
        grid.assign((size_t)(w * h), EMPTY);
        uf.assign((size_t)((w + 1) * (h + 1)), -1);
    }

    int find(int a)
    {
        while (uf[(size_t)a] >= 0) {
            const int p = uf[(size_t)a];
            if (uf[(size_t)p] >= 0)
                uf[(size_t)a] = uf[(size_t)p];
            a = p;
        }
        return a;
    }

    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        if (uf[(size_t)a] > uf[(size_t)b])
            std::swap(a, b);
        if (list) {
            /* A square whose loop test changes has a corner in each
             * group: marking the squares at the smaller group's corners
             * catches it. */
            const int W = w + 1;
            int c = b;
            do {
                const int cx = c % W, cy = c / W;
                for (int y = cy - 1; y <= cy; y++)
                    for (int x = cx - 1; x <= cx; x++)
                        if (x >= 0 && x < w && y >= 0 && y < h)
                            mark(sqdirty, y * w + x);
                c = ring[(size_t)c];
            } while (c != b);
            std::swap(ring[(size_t)a], ring[(size_t)b]);
        }
        uf[(size_t)a] += uf[(size_t)b];
        uf[(size_t)b] = a;
    }

    // Gives the two corner indices a diagonal v would join in square s. Corners are numbered with
    // a row length of w + 1. With w = 5, square 7 is at x = 2, y = 1, so BACK joins corners 8 and
    // 15 and FWD joins 9 and 14.
    void ends(int s, int v, int *a, int *b) const
    {
        int x = s % w, y = s / w, W = w + 1;
        if (v == BACK) {
            *a = y * W + x;
            *b = (y + 1) * W + x + 1;
        } else {
            *a = y * W + x + 1;
            *b = (y + 1) * W + x;
        }
    }

    bool closes_loop(int s, int v)
    {
        int a, b;
        ends(s, v, &a, &b);
        return find(a) == find(b);
    }

    bool place(int s, int v)
    {
        if (closes_loop(s, v))
            return false;
        int a, b;
        ends(s, v, &a, &b);
        join(a, b);
        grid[(size_t)s] = (unsigned char)v;
        if (list)
            for (int k = 0; k < 4; k++) {
                const int e = list->by_square[(size_t)(4 * s + k)];
                if (e >= 0)
                    mark(dirty, e);
            }
        return true;
    }

    /* Squares around a corner and the value of each that touches it. */
    int around(int c, int *sq, int *val) const
    {
        // The number of squares returned is 4 inside the grid, 2 on an edge and 1 at an outer
        // corner, so the caller's arrays need room for four.
        int W = w + 1, cx = c % W, cy = c / W, n = 0;
        static const int dx[4] = {-1, 0, -1, 0}, dy[4] = {-1, -1, 0, 0};
        // Matches the order of dx and dy: upper left, upper right, lower left, lower right. The
        // upper-left and lower-right squares reach the corner with '\', the other two with '/'.
        static const int tv[4] = {BACK, FWD, FWD, BACK};
        for (int k = 0; k < 4; k++) {
            int x = cx + dx[k], y = cy + dy[k];
            if (x >= 0 && x < w && y >= 0 && y < h) {
                sq[n] = y * w + x;
                val[n] = tv[k];
                n++;
            }
        }
        return n;
    }

    /* Builds the clue list for an empty grid and starts using it. */
    void use_list(ClueList &cl)
    {
        const int nc = (w + 1) * (h + 1);
        cl.entries.clear();
        cl.by_square.assign((size_t)(4 * w * h), -1);
        for (int c = 0; c < nc; c++) {
            if (clues[c] < 0)
                continue;
            ClueList::Entry e;
            e.clue = clues[c];
            e.n = around(c, e.sq, e.val);
            for (int k = 0; k < e.n; k++) {
                int *slot = &cl.by_square[(size_t)(4 * e.sq[k])];
                while (*slot >= 0)
                    slot++;
                *slot = (int)cl.entries.size();
            }
            cl.entries.push_back(e);
        }
        list = &cl;
        dirty.assign((cl.entries.size() + 63) / 64, 0);
        for (int i = 0; i < (int)cl.entries.size(); i++)
            mark(dirty, i);
        ring.resize((size_t)nc);
        for (int c = 0; c < nc; c++)
            ring[(size_t)c] = c;
        sqdirty.assign((size_t)(w * h + 63) / 64, 0);
        for (int i = 0; i < w * h; i++)
            mark(sqdirty, i);
    }

    /* Applies the single-step deductions until none applies; false on a
     * contradiction. The clued corners come from the list, in corner
     * order. */
    bool propagate()
    {
        bool changed = true;
        while (changed) {
            changed = false;
            for (int i = take_from(dirty, 0); i >= 0; i = take_from(dirty, i + 1)) {
                const ClueList::Entry &e = list->entries[(size_t)i];
                const int n = e.n, clue = e.clue;
                int t = 0, u = 0;
                for (int k = 0; k < n; k++) {
                    int g = grid[(size_t)e.sq[k]];
                    if (g == EMPTY)
                        u++;
                    else if (g == e.val[k])
                        t++;
                }
                if (t > clue || t + u < clue)
                    return false;
                if (u == 0 || (t != clue && t + u != clue))
                    continue;
                bool touch = t + u == clue;
                for (int k = 0; k < n; k++)
                    if (grid[(size_t)e.sq[k]] == EMPTY &&
                        !place(e.sq[k], touch ? e.val[k] : 3 - e.val[k]))
                        return false;
                changed = true;
            }
            for (int s = take_from(sqdirty, 0); s >= 0; s = take_from(sqdirty, s + 1)) {
                if (grid[(size_t)s] != EMPTY)
                    continue;
                bool lb = closes_loop(s, BACK), lf = closes_loop(s, FWD);
                if (lb && lf)
                    return false;
                if (lb || lf) {
                    place(s, lb ? FWD : BACK);
                    changed = true;
                }
            }
        }
        return true;
    }

    bool full() const
    {
        return std::find(grid.begin(), grid.end(), EMPTY) == grid.end();
    }
};

} // namespace

// The first two values equal DIFF_EASY and DIFF_HARD, which lets new_game_desc compare a result
// with the wanted difficulty directly.
enum { SOLVED_EASY = 0, SOLVED_HARD = 1, NO_SOLUTION = -1, UNRESOLVED = 2 };

/* Solves with deductions up to maxdiff: the difficulty needed, or
 * NO_SOLUTION, or UNRESOLVED. Every deduction is sound, so a grid filled
 * this way is the only solution. */
static int diagonals_solve(int w, int h, const signed char *clues, int maxdiff,
                           std::vector<unsigned char> *out)
{
    ClueList cl;
    Solver sv(w, h, clues);
    sv.use_list(cl);
    if (!sv.propagate())
        return NO_SOLUTION;
    int result = SOLVED_EASY;
    while (!sv.full()) {
        if (maxdiff < DIFF_HARD)
            return UNRESOLVED;
        bool progress = false;
        Solver trial = sv; /* the trials' room, reused */
        for (int s = 0; s < w * h; s++) {
            if (sv.grid[(size_t)s] != EMPTY)
                continue;
            for (int v = BACK; v <= FWD; v++) {
                trial = sv;
                if (trial.place(s, v) && trial.propagate())
                    continue;
                if (!sv.place(s, 3 - v) || !sv.propagate())
                    return NO_SOLUTION;
                progress = true;
                break;
            }
            if (sv.full())
                break;
        }
        if (!progress)
            return UNRESOLVED;
        result = SOLVED_HARD;
    }
    if (out)
        *out = sv.grid;
    return result;
}

/* ---------------------------------------------------------------------- */
/* Generation and descriptions.                                           */

static void compute_clues(int w, int h, const std::vector<unsigned char> &grid,
                          std::vector<signed char> &clues)
{
    // Used only for around, which reads no clues, so the null pointer is fine here.
    Solver tmp(w, h, nullptr);
    const int nc = (w + 1) * (h + 1);
    clues.assign((size_t)nc, 0);
    for (int c = 0; c < nc; c++) {
        int sq[4], val[4], n = tmp.around(c, sq, val), t = 0;
        for (int k = 0; k < n; k++)
            if (grid[(size_t)sq[k]] == val[k])
                t++;
        clues[(size_t)c] = (signed char)t;
    }
}

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int w = params->w, h = params->h, ns = w * h, nc = (w + 1) * (h + 1);
    std::vector<unsigned char> solution;
    std::vector<signed char> clues;
    while (true) {
        /* A random loop-free filling: one of the two diagonals of a square
         * never closes a loop, since both closing would need two crossing
         * paths. */
        Solver fill(w, h, nullptr);
        std::vector<int> order((size_t)ns);
        for (int i = 0; i < ns; i++)
            order[(size_t)i] = i;
        shuffle(order.data(), ns, sizeof(int), rs);
        for (int s : order) {
            int v = random_upto(rs, 2) ? BACK : FWD;
            if (!fill.place(s, v))
                fill.place(s, 3 - v);
        }
        solution = fill.grid;
        compute_clues(w, h, solution, clues);

        std::vector<int> corners((size_t)nc);
        for (int i = 0; i < nc; i++)
            corners[(size_t)i] = i;
        shuffle(corners.data(), nc, sizeof(int), rs);
        for (int c : corners) {
            signed char keep = clues[(size_t)c];
            clues[(size_t)c] = -1;
            int r = diagonals_solve(w, h, clues.data(), DIFF_EASY, nullptr);
            if (r != SOLVED_EASY && params->diff == DIFF_HARD)
                r = diagonals_solve(w, h, clues.data(), DIFF_HARD, nullptr);
            if (r != SOLVED_EASY && r != SOLVED_HARD)
                clues[(size_t)c] = keep;
        }
        if (diagonals_solve(w, h, clues.data(), params->diff, nullptr) == params->diff)
            break;
    }

    std::string desc;
    int run = 0;
    for (int c = 0; c <= nc; c++) {
        if (c < nc && clues[(size_t)c] < 0) {
            run++;
            if (run < 26)
                continue;
        }
        if (run > 0) {
            desc += (char)('a' + run - 1);
            run = 0;
        }
        if (c < nc && clues[(size_t)c] >= 0)
            desc += (char)('0' + clues[(size_t)c]);
    }
    std::string sol = "S";
    for (unsigned char g : solution)
        sol += g == BACK ? 'B' : 'F';
    *aux = dupstr(sol.c_str());
    return dupstr(desc.c_str());
}

/* Parses a description into clues; a static message on error. */
static const char *parse_desc(int w, int h, const char *desc, std::vector<signed char> &clues)
{
    const int W = w + 1, nc = W * (h + 1);
    clues.clear();
    for (const char *p = desc; *p; p++) {
        if (*p >= 'a' && *p <= 'z') {
            int run = *p - 'a' + 1;
            // Checked before inserting, so clues never grows past nc whatever the text holds.
            if ((int)clues.size() + run > nc)
                return "Too much data to fill grid";
            clues.insert(clues.end(), (size_t)run, (signed char)-1);
        } else if (*p >= '0' && *p <= '4') {
            if ((int)clues.size() >= nc)
                return "Too much data to fill grid";
            int c = (int)clues.size(), cx = c % W, cy = c / W;
            // The highest possible clue is the number of squares around the corner: 1 at the four
            // outer corners, 2 along an edge, 4 inside. A '3' on an edge is therefore refused.
            int most = (cx > 0 && cx < w ? 2 : 1) * (cy > 0 && cy < h ? 2 : 1);
            if (*p - '0' > most)
                return "Clue is too large for its corner";
            clues.push_back((signed char)(*p - '0'));
        } else {
            return "Invalid character in grid description";
        }
    }
    if ((int)clues.size() < nc)
        return "Not enough data to fill grid";
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    std::vector<signed char> clues;
    return parse_desc(params->w, params->h, desc, clues);
}

/* Whether the solver finishes a puzzle with deductions up to a difficulty
 * level; exposed so that tests can check the generator's grading. */
bool diagonals_solves_at(const game_params *params, const char *desc, int difficulty)
{
    std::vector<signed char> clues;
    if (difficulty < DIFF_EASY || difficulty > DIFF_HARD ||
        parse_desc(params->w, params->h, desc, clues))
        return false;
    int r = diagonals_solve(params->w, params->h, clues.data(), difficulty, nullptr);
    return r == SOLVED_EASY || r == SOLVED_HARD;
}

/* Marks squares whose diagonal lies on a loop and clues that are exceeded
 * or can no longer be reached; true when the grid is a finished solution. */
static bool check_errors(game_state *st)
{
    const int w = st->w, h = st->h, ns = w * h, nc = (w + 1) * (h + 1);
    std::memset(st->err, 0, (size_t)(ns + nc));
    bool ok = true;
    /* A diagonal is on a loop when its ends are joined without it. */
    Solver base(w, h, st->clues);
    for (int s = 0; s < ns; s++) {
        int g = st->grid[s];
        if (g == EMPTY) {
            ok = false;
            continue;
        }
        Solver without(w, h, st->clues);
        for (int t = 0; t < ns; t++)
            if (t != s && st->grid[t] != EMPTY) {
                int a, b;
                without.ends(t, st->grid[t], &a, &b);
                without.join(a, b);
            }
        if (without.closes_loop(s, g)) {
            st->err[s] = 1;
            ok = false;
        }
    }
    for (int c = 0; c < nc; c++) {
        if (st->clues[c] < 0)
            continue;
        int sq[4], val[4], n = base.around(c, sq, val), t = 0, u = 0;
        for (int k = 0; k < n; k++) {
            if (st->grid[sq[k]] == EMPTY)
                u++;
            else if (st->grid[sq[k]] == val[k])
                t++;
        }
        if (t > st->clues[c] || t + u < st->clues[c]) {
            st->err[ns + c] = 1;
            ok = false;
        }
        if (t != st->clues[c])
            ok = false;
    }
    return ok;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int w = params->w, h = params->h, ns = w * h, nc = (w + 1) * (h + 1);
    std::vector<signed char> clues;
    parse_desc(w, h, desc, clues);
    game_state *st = snew(game_state);
    st->w = w;
    st->h = h;
    st->completed = st->used_solve = false;
    st->clues = snewn(nc, signed char);
    std::memcpy(st->clues, clues.data(), (size_t)nc);
    st->grid = snewn(ns, unsigned char);
    std::memset(st->grid, EMPTY, (size_t)ns);
    st->err = snewn(ns + nc, unsigned char);
    check_errors(st);
    return st;
}

// The struct assignment also copies the three pointers, so each must be replaced by its own copy;
// otherwise two states would share an array and free_game would release it twice.
static game_state *dup_game(const game_state *state)
{
    const int ns = state->w * state->h, nc = (state->w + 1) * (state->h + 1);
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->clues = snewn(nc, signed char);
    std::memcpy(ret->clues, state->clues, (size_t)nc);
    ret->grid = snewn(ns, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)ns);
    ret->err = snewn(ns + nc, unsigned char);
    std::memcpy(ret->err, state->err, (size_t)(ns + nc));
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->clues);
    sfree(state->grid);
    sfree(state->err);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *, const char *aux,
                        const char **error)
{
    std::vector<unsigned char> sol;
    int r = diagonals_solve(orig->w, orig->h, orig->clues, DIFF_HARD, &sol);
    if (r == SOLVED_EASY || r == SOLVED_HARD) {
        std::string move = "S";
        for (unsigned char g : sol)
            move += g == BACK ? 'B' : 'F';
        return dupstr(move.c_str());
    }
    if (aux && *aux)
        return dupstr(aux);
    *error = r == NO_SOLUTION ? "This puzzle has no solution"
                              : "Unable to find a unique solution for this puzzle";
    return nullptr;
}

// Gives 2h + 1 lines of 2w + 1 characters, corner rows alternating with square rows. A corner
// without a clue prints as '+', and error marks do not appear.
static char *game_text_format(const game_state *st)
{
    const int w = st->w, h = st->h;
    std::string out;
    for (int y = 0; y <= h; y++) {
        for (int x = 0; x <= w; x++) {
            int c = st->clues[y * (w + 1) + x];
            out += c < 0 ? '+' : (char)('0' + c);
            if (x < w)
                out += '-';
        }
        out += '\n';
        if (y == h)
            break;
        for (int x = 0; x <= w; x++) {
            out += '|';
            if (x < w) {
                int g = st->grid[y * w + x];
                out += g == BACK ? '\\' : g == FWD ? '/' : ' ';
            }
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
    const char *env = std::getenv("DIAGONALS_SWAP_BUTTONS");
    ui->swap = env && *env;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->used_solve)
        game_completed();
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int w = state->w, h = state->h;
    // Modifier bits are removed first so that a click or key with a modifier held still matches
    // the comparisons below.
    button &= ~KEYMOD_MASK;
    int tx, ty;
    bool forward;
    if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        const int ts = ds->tilesize, b = ts / 2;
        /* Floor division so points left of or above the grid stay out. */
        tx = x - b >= 0 ? (x - b) / ts : -1;
        ty = y - b >= 0 ? (y - b) / ts : -1;
        // The swap setting flips which mouse button cycles forward. The cursor select keys further
        // down do not consult it.
        forward = (button == LEFT_BUTTON) != ui->swap;
        bool had = ui->cursor_shown;
        ui->cursor_shown = false;
        // A click outside the grid makes no move, but it has already hidden the cursor, so a
        // redraw is requested if the cursor was visible.
        if (tx < 0 || tx >= w || ty < 0 || ty >= h)
            return had ? MOVE_UI_UPDATE : nullptr;
    } else if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cx, &ui->cy, w, h, false);
        ui->cursor_shown = true;
        return MOVE_UI_UPDATE;
    } else if (IS_CURSOR_SELECT(button)) {
        // The first press only reveals the cursor, so the player does not change a square without
        // seeing which one is selected.
        if (!ui->cursor_shown) {
            ui->cursor_shown = true;
            return MOVE_UI_UPDATE;
        }
        tx = ui->cx;
        ty = ui->cy;
        forward = button == CURSOR_SELECT;
    } else {
        return nullptr;
    }
    int g = state->grid[ty * w + tx];
    /* Forward: blank, '\', '/', blank. */
    int next = forward ? (g + 1) % 3 : (g + 2) % 3;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%c%d,%d", "CBF"[next], tx, ty);
    return dupstr(buf);
}

static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->w, h = from->h, ns = w * h;
    game_state *ret = dup_game(from);
    if (move[0] == 'S') {
        if (std::strlen(move + 1) != (size_t)ns) {
            free_game(ret);
            return nullptr;
        }
        for (int i = 0; i < ns; i++) {
            char c = move[1 + i];
            if (c != 'B' && c != 'F') {
                free_game(ret);
                return nullptr;
            }
            ret->grid[i] = c == 'B' ? BACK : FWD;
        }
        ret->used_solve = true;
    } else {
        const char *p = move;
        while (true) {
            char c = *p++;
            int x, y;
            if ((c != 'B' && c != 'F' && c != 'C') || !read_decimal(&p, MAX_SIDE, &x) ||
                *p++ != ',' || !read_decimal(&p, MAX_SIDE, &y) || x >= w || y >= h) {
                free_game(ret);
                return nullptr;
            }
            ret->grid[y * w + x] = c == 'B' ? BACK : c == 'F' ? FWD : EMPTY;
            if (!*p)
                break;
            if (*p++ != ';') {
                free_game(ret);
                return nullptr;
            }
        }
    }
    if (check_errors(ret))
        ret->completed = true;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = params->w * tilesize + 2 * (tilesize / 2) + 1;
    *y = params->h * tilesize + 2 * (tilesize / 2) + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    ds->started = false;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    scale_colour(ret, COL_GRID, COL_BACKGROUND, 0.7F);
    set_colour(ret, COL_LINE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_ERROR, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CLUEFILL, 1.0F, 1.0F, 1.0F);
    set_colour(ret, COL_CLUETEXT, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CURSOR, 0.0F, 0.4F, 1.0F);
    set_colour(ret, COL_FLASH, 1.0F, 1.0F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->started = false;
    ds->last = new std::vector<int>();
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    delete ds->last;
    sfree(ds);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *st, int, const game_ui *ui, float,
                        float flash_time)
{
    const int w = st->w, h = st->h, ns = w * h, nc = (w + 1) * (h + 1);
    const int ts = ds->tilesize, b = ts / 2;
    const bool flash = flash_time > 0 && ((int)(flash_time / FLASH_FRAME)) % 2 == 0;

    /* The grid is small: when anything changed, draw all of it. */
    std::vector<int> now;
    now.reserve((size_t)(2 * ns + 2 * nc + 4));
    for (int i = 0; i < ns; i++)
        now.push_back(st->grid[i] | (st->err[i] << 2));
    for (int c = 0; c < nc; c++)
        now.push_back(st->clues[c] | (st->err[ns + c] << 4));
    now.push_back(ui->cursor_shown ? ui->cy * w + ui->cx : -1);
    now.push_back(flash);
    if (ds->started && now == *ds->last)
        return;
    *ds->last = now;
    ds->started = true;

    int aw, ah;
    game_params p = {w, h, DIFF_EASY};
    game_compute_size(&p, ts, &aw, &ah);
    draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
    if (flash)
        draw_rect(dr, b, b, w * ts, h * ts, COL_FLASH);
    if (ui->cursor_shown) {
        int cx = b + ui->cx * ts, cy = b + ui->cy * ts;
        draw_rect(dr, cx + 1, cy + 1, ts - 1, ts - 1, COL_CURSOR);
        draw_rect(dr, cx + 3, cy + 3, ts - 5, ts - 5, flash ? COL_FLASH : COL_BACKGROUND);
    }
    for (int x = 0; x <= w; x++)
        draw_line(dr, b + x * ts, b, b + x * ts, b + h * ts, COL_GRID);
    for (int y = 0; y <= h; y++)
        draw_line(dr, b, b + y * ts, b + w * ts, b + y * ts, COL_GRID);
    for (int s = 0; s < ns; s++) {
        int g = st->grid[s];
        if (g == EMPTY)
            continue;
        int x0 = b + (s % w) * ts, y0 = b + (s / w) * ts;
        int col = st->err[s] ? COL_ERROR : COL_LINE;
        /* Three strokes thick so the line reads on a small screen. */
        for (int d = -1; d <= 1; d++) {
            if (g == BACK)
                draw_line(dr, x0 + std::max(d, 0), y0 + std::max(-d, 0),
                          x0 + ts - std::max(-d, 0), y0 + ts - std::max(d, 0), col);
            else
                draw_line(dr, x0 + ts - std::max(d, 0), y0 + std::max(-d, 0),
                          x0 + std::max(-d, 0), y0 + ts - std::max(d, 0), col);
        }
    }
    const int r = std::max(ts / 3, 3);
    for (int c = 0; c < nc; c++) {
        if (st->clues[c] < 0)
            continue;
        int cx = b + (c % (w + 1)) * ts, cy = b + (c / (w + 1)) * ts;
        int col = st->err[ns + c] ? COL_ERROR : COL_CLUETEXT;
        draw_circle(dr, cx, cy, r, COL_CLUEFILL, col);
        char buf[4] = {(char)('0' + st->clues[c]), 0, 0, 0};
        draw_text(dr, cx, cy, FONT_VARIABLE, std::max(r * 3 / 2, 6),
                  ALIGN_HCENTRE | ALIGN_VCENTRE, col, buf);
    }
    draw_update(dr, 0, 0, aw, ah);
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->used_solve &&
        !newstate->used_solve)
        return FLASH_TIME;
    return 0.0F;
}

extern const game diagonals;
const game diagonals = {
    .name = "Diagonals",
    .help_topic = "games.diagonals",
    .help_id = "diagonals",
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

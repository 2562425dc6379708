/*
 * areacut.cpp: divide the grid into rectangles, each holding exactly one
 * number, which equals the rectangle's area.
 *
 * Parameters: "WxH" then "e" and the expansion factor as a decimal with at
 * most two places ("7x7e0.25"), then "a" when ambiguous puzzles are allowed.
 * The short form leaves out expansion and "a".
 *
 * Description: the cells in reading order; a clue is written as its decimal
 * value, a run of 1 to 26 empty cells as one letter 'a' to 'z', and two
 * clues in a row are separated by '_'.
 *
 * Moves: "Ex,y,d" toggles the edge to the right (d 'r') or below (d 'b') of
 * cell x,y; "Rx0,y0,x1,y1" draws the outline of that box and clears its
 * inside; "Dx0,y0,x1,y1" clears the inside of the box and those sides of
 * its outline that no closed rectangle outside the box shares; "C" with the
 * same numbers clears the whole outline too and is kept so that older saves
 * replay as they were played; "S" followed by one digit 0-3 per cell (bit 0
 * right edge, bit 1 bottom edge) sets the solved division.
 */
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clue_runs.h"
#include "orvanix.h"

// Implements a puzzle of cutting a grid into rectangles as a set of callbacks, gathered in the
// table at the end. Parameters go to new_game_desc, which cuts a random division, puts a clue in
// each piece and keeps it once areacut_count accepts it; new_game turns the resulting text into a
// state. interpret_move changes just the game_ui and answers with a move string; execute_move
// parses that string and returns a new state, leaving the old one alone, with completion worked
// out afresh by check_complete. Each inner line is stored once, with the cell to its left or above
// it, so the code that walks regions reads a cell's own bits and those of two neighbours.
// game_redraw paints from state and interface together and skips the work when its key is
// unchanged.
#define FLASH_TIME 0.5F
/* Rectangles never grow past this many cells, so clues stay two digits at
 * most and small grids keep several rectangles. */
#define MAX_AREA 12
// Handed to check_grid_size as its limit and to read_decimal by read_num. A 10x40 grid has exactly
// this many cells and also stays within MAX_GEN_SIDE.
#define MAX_CELLS 400
/* Numbers in descriptions and moves: more digits are refused, leading
 * zeros included. */
#define MAX_DIGITS 4
// Applied to full parameters alone, the ones a puzzle is generated from; validate_params lets a
// longer side through when it checks without the full flag.
#define MAX_GEN_SIDE 40
/* Search nodes the uniqueness check may spend before it calls a puzzle
 * ambiguous; a fixed count keeps generation identical everywhere. */
#define SOLVE_BUDGET 20000

// Values are indexes into the palette that game_colours fills, three floats to an entry. A colour
// added here needs its own line there, and NCOLOURS has to stay last because it sizes the array.
enum {
    COL_BACKGROUND,
    COL_GRID,
    COL_LINE,
    COL_TEXT,
    COL_CURSOR,
    COL_DRAG,
    COL_FLASH,
    COL_ERROR,
    COL_ERRORBG,
    NCOLOURS
};

// Plain values without pointers, which is what lets the table copy it with dup_flat_params. A
// member that owned memory would need a copying function of its own.
struct game_params {
    int w, h;
    // 25 stands for 0.25. parse_hundredths puts -1 here for malformed text, which validate_params
    // refuses when asked for a full check, while the code that prints the value shows it as 0.
    int expand; /* hundredths */
    bool unique;
};

// The clues do not change after new_game, so dup_game shares one record among states and counts
// the holders. Writing to it later would alter the clues of each state that shares it.
struct areacut_clues {
    int refcount;
    int *clue; /* 0 for an empty cell */
};

// One position of the game. The edge array belongs to this state alone, while clues is shared
// through its count.
struct game_state {
    int w, h;
    // w*h entries in reading order, so the line to the left of cell c is bit 0 of c - 1 and the
    // line above it is bit 1 of c - w. The grid's own border is not stored: bit 0 stays clear in
    // the last column and bit 1 in the last row, and a move that would set either is refused.
    unsigned char *edge; /* bit 0: line to the right, bit 1: line below */
    areacut_clues *clues;
    // completed is recomputed after each move and can fall back to false; cheated is set by an 'S'
    // move and copied into the states made from it.
    bool completed, cheated;
};

// Cursor and half-made box, which live outside the moves. Mouse and keyboard share ax, ay and dx,
// dy, so a box begun with one can be carried on with the other.
struct game_ui {
    int cx, cy;
    bool cursor_shown;
    // ax >= 0 is the test for a box in progress. A release or a finishing key press sets both back
    // to -1 before the move is returned.
    int ax, ay;      /* anchor of a box being made, -1 when none */
    bool erasing;    /* the box erases instead of drawing */
    int dx, dy;      /* the box's other corner */
    // In pixels, not cells: a click needs the exact spot to tell which side of the cell was meant.
    int px, py;      /* mouse press point */
};

// What the last painting showed. key holds the values the picture was made from, and started is
// false until the margin has been painted at the present tile size.
struct game_drawstate {
    int tilesize;
    bool started;
    std::vector<int> key;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    // With no expansion random_division cuts pieces of at most 6 cells.
    ret->expand = 0;
    ret->unique = true;
    return ret;
}

// The presets differ in size alone, so the size is enough for the name game_fetch_preset builds. A
// preset with another expansion or with ambiguity allowed would need more in its name.
static const game_params areacut_presets[] = {
    {7, 7, 0, true}, {9, 9, 0, true}, {11, 11, 0, true}, {13, 9, 0, true},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // The bound comes from the array itself, so a new preset needs no count changed. An index past
    // the end answers false before anything is allocated.
    if (i < 0 || i >= (int)(sizeof(areacut_presets) / sizeof(*areacut_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = areacut_presets[i];
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->w, ret->h);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

/* A decimal with at most two places, in hundredths; -1 when malformed.
 * Places past the second are read and ignored. */
static int parse_hundredths(const char **pp)
{
    const char *p = *pp;
    int whole = 0;
    bool any = read_decimal(&p, 100, &whole);
    int v = whole * 100;
    if (*p == '.') {
        p++;
        // The weights run 10, 1, 0: "0.257" gives 0 + 20 + 5 + 7 * 0 = 25, so later digits are
        // consumed without counting. They have to be consumed, or custom_params would take them
        // for trailing rubbish.
        for (int scale = 10; std::isdigit((unsigned char)*p); p++, scale /= 10) {
            v += (*p - '0') * scale;
            any = true;
        }
    }
    *pp = p;
    // One digit on either side of the point is enough: ".5" gives 50 and "1." gives 100, but a
    // lone "." or empty text gives -1, which differs from a real 0.
    return any ? v : -1;
}

static void decode_params(game_params *ret, const char *string)
{
    const char *p = read_wxh(string, &ret->w, &ret->h);
    // Uniqueness is the default and an 'a' switches it off. The expansion is not reset, so a
    // string without 'e' leaves the value ret came with.
    ret->unique = true;
    while (*p) {
        if (*p == 'e') {
            p++;
            ret->expand = parse_hundredths(&p);
        } else if (*p == 'a') {
            ret->unique = false;
            p++;
        } else {
            // Unknown letters are stepped over one at a time, which also makes sure the loop ends.
            p++;
        }
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[80];
    int n = std::snprintf(buf, sizeof(buf), "%dx%d", params->w, params->h);
    // The short form is the size alone. In the full form 25 is written as "e0.25" and 5 as
    // "e0.05"; the padding to two places matters, since "0.5" would be read back as 50.
    if (full) {
        int e = params->expand < 0 ? 0 : params->expand;
        std::snprintf(buf + n, sizeof(buf) - (size_t)n, "e%d.%02d%s", e / 100, e % 100,
                      params->unique ? "" : "a");
    }
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // custom_params reads this array by position, so the two must change together: the size rows
    // come first, then the expansion at 2, the uniqueness switch at 3 and the end mark at 4.
    config_item *ret = snewn(5, config_item);
    cfg_size_rows(ret, params->w, params->h);
    char buf[40];
    int e = params->expand < 0 ? 0 : params->expand;
    std::snprintf(buf, sizeof(buf), "%d.%02d", e / 100, e % 100);
    ret[2] = cfg_text("Expansion factor", buf);
    ret[3] = cfg_bool("Ensure unique solution", params->unique);
    ret[4] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    const char *p = cfg[2].sval;
    ret->expand = parse_hundredths(&p);
    // Text left after the number spoils the whole entry: "0.25x" stops at 'x' and becomes -1, so
    // it is reported by validate_params instead of being taken as 0.25.
    if (*p)
        ret->expand = -1;
    ret->unique = cfg[3].ival != 0;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    // The size is checked in both modes, as a typed description needs a valid grid too. The tests
    // below concern generation and are skipped when full is false.
    if (const char *err = check_grid_size(params->w, params->h, 2, MAX_CELLS,
                                          "Width and height must both be at least two"))
        return err;
    if (full && (params->expand < 0 || params->expand > 100))
        return "Expansion factor must be between 0 and 1";
    /* Wide, low grids take the generator minutes; a description of one
     * is still accepted. */
    if (full && (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE))
        return "Width and height must be at most 40";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Solver: count divisions, up to a limit.                                 */

namespace {

// A placed or possible rectangle by its top-left cell and size. In the solver clue is the index of
// the cell that holds its number, not the number; the generator leaves it 0 and does not read it.
struct rect {
    int x, y, w, h, clue;
};

// State of one backtracking search. The fields are set up by areacut_count, and search leaves
// covered, used and chosen as it found them, also when it stops early.
struct counter {
    int w, h;
    const int *clue;
    // Filled before the search and not changed during it, so the references search holds into
    // these lists stay valid through the recursion.
    std::vector<std::vector<rect>> at; /* candidates by top-left cell */
    std::vector<unsigned char> covered;
    // Indexed by the clue's cell, hence as long as the grid.
    std::vector<unsigned char> used;
    // chosen is the stack of rectangles placed at the moment; first is a copy of it taken at the
    // first full division, because the unwinding empties chosen.
    std::vector<rect> chosen, first;
    int found, limit;
    // nodes counts calls of search that got past the stop test, not rectangles. Counting calls
    // instead of time makes the outcome the same on a slow and a fast machine.
    long nodes, budget;
    bool aborted;

    bool fits(const rect &r) const
    {
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                if (covered[(size_t)(y * w + x)])
                    return false;
        return true;
    }
    void mark(const rect &r, unsigned char v)
    {
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                covered[(size_t)(y * w + x)] = v;
    }
    // Fills the grid in reading order. The first uncovered cell must be the top-left corner of its
    // rectangle, since a corner further up or left would lie on a cell already covered, so only
    // candidates starting there are tried. This also reaches each division by one path, so none is
    // counted twice.
    void search(int start)
    {
        if (found >= limit || aborted)
            return;
        if (++nodes > budget) {
            aborted = true;
            return;
        }
        int c = start;
        while (c < w * h && covered[(size_t)c])
            c++;
        // A full grid is a solution without a look at the clues: each candidate holds exactly one,
        // the rectangles do not overlap, and together they cover every clue cell.
        if (c == w * h) {
            if (found++ == 0)
                first = chosen;
            return;
        }
        for (const rect &r : at[(size_t)c]) {
            // Two candidates of one clue both contain its cell, so fits would refuse the second as
            // well; the flag gives the answer without scanning the cells.
            if (used[(size_t)r.clue] || !fits(r))
                continue;
            used[(size_t)r.clue] = 1;
            mark(r, 1);
            chosen.push_back(r);
            // Cells up to and including c are covered now, so the scan need not start again from
            // 0. The three lines after the call undo the three before it and must run even when
            // the search is being abandoned.
            search(c + 1);
            chosen.pop_back();
            mark(r, 0);
            used[(size_t)r.clue] = 0;
            if (found >= limit || aborted)
                return;
        }
    }
};

} // namespace

/* Number of divisions (0, 1 or 2 meaning "several"; -1 when the budget ran
 * out). The first one found goes to edges when asked. */
static int areacut_count(int w, int h, const int *clue, int limit, long budget,
                         unsigned char *edges)
{
    // The fields have no initial values of their own, so each one that search reads has to be set
    // here before the first call.
    counter s;
    s.w = w;
    s.h = h;
    s.clue = clue;
    s.at.assign((size_t)(w * h), {});
    s.covered.assign((size_t)(w * h), 0);
    s.used.assign((size_t)(w * h), 0);
    s.found = 0;
    s.limit = limit;
    s.nodes = 0;
    s.budget = budget;
    s.aborted = false;
    for (int i = 0; i < w * h; i++) {
        int n = clue[i];
        if (!n)
            continue;
        int cx = i % w, cy = i / w;
        // Tries each width that divides the clue and fits the grid. For a 6 on a 7x7 grid these
        // are 1, 2, 3 and 6, giving the shapes 1x6, 2x3, 3x2 and 6x1.
        for (int rw = 1; rw <= n && rw <= w; rw++) {
            if (n % rw)
                continue;
            int rh = n / rw;
            if (rh > h)
                continue;
            // Slides the shape over the positions that still contain the clue's cell. With cx = 4
            // and rw = 3, x0 runs from 2 to 4; positions hanging over the border are dropped next.
            for (int y0 = cy - rh + 1; y0 <= cy; y0++)
                for (int x0 = cx - rw + 1; x0 <= cx; x0++) {
                    if (x0 < 0 || y0 < 0 || x0 + rw > w || y0 + rh > h)
                        continue;
                    // A rectangle with a second number in it can't be part of a solution. Dropping
                    // it here, once, spares the search from meeting it over and over.
                    bool alone = true;
                    for (int y = y0; y < y0 + rh && alone; y++)
                        for (int x = x0; x < x0 + rw; x++)
                            if (clue[y * w + x] && y * w + x != i) {
                                alone = false;
                                break;
                            }
                    if (alone)
                        s.at[(size_t)(y0 * w + x0)].push_back({x0, y0, rw, rh, i});
                }
        }
    }
    s.search(0);
    // With a limit of 2, one division found before the budget ran out still gives -1: a second one
    // may exist, so the puzzle must not pass as unique.
    if (s.aborted && s.found < limit)
        return -1;
    if (s.found && edges) {
        // Numbers the cells by rectangle and draws a line wherever neighbours differ. Neighbours
        // past the border are not asked for, so the border bits stay clear as game_state and the
        // 'S' move require.
        std::vector<int> region((size_t)(w * h));
        int k = 0;
        for (const rect &r : s.first) {
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++)
                    region[(size_t)(y * w + x)] = k;
            k++;
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int e = 0, r = region[(size_t)(y * w + x)];
                if (x + 1 < w && region[(size_t)(y * w + x + 1)] != r)
                    e |= 1;
                if (y + 1 < h && region[(size_t)((y + 1) * w + x)] != r)
                    e |= 2;
                edges[y * w + x] = (unsigned char)e;
            }
    }
    return s.found;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

static void random_division(const game_params *params, random_state *rs,
                            std::vector<rect> &rects)
{
    // Takes the first free cell in reading order as a top-left corner, lists the rectangles that
    // fit there and draws one by chance. The result covers the grid without overlap.
    const int w = params->w, h = params->h;
    std::vector<unsigned char> covered((size_t)(w * h), 0);
    rects.clear();
    // Grows from 6 to MAX_AREA with the expansion, rounding down: 25 gives 6 + 150 / 100 = 7, and
    // 100 gives 12.
    const int maxarea = 6 + (params->expand * (MAX_AREA - 6)) / 100;
    // Number of draws of which the largest is kept: 1 below 40, 2 from 40 and 3 from 80. A higher
    // expansion thus favours big pieces as well as permitting them.
    const int tries = 1 + params->expand / 40;
    for (int c = 0; c < w * h; c++) {
        if (covered[(size_t)c])
            continue;
        int cx = c % w, cy = c / w;
        std::vector<rect> cands;
        int maxw = 0;
        while (cx + maxw < w && !covered[(size_t)(cy * w + cx + maxw)])
            maxw++;
        // maxw is the width free in all rows down to this one, so it can shrink but not grow. Each
        // width up to it gives a free rectangle of rh rows, and no cell needs testing twice.
        for (int rh = 1; cy + rh <= h; rh++) {
            int rowfree = 0;
            while (rowfree < maxw && !covered[(size_t)((cy + rh - 1) * w + cx + rowfree)])
                rowfree++;
            maxw = rowfree;
            if (!maxw)
                break;
            for (int rw = 1; rw <= maxw; rw++) {
                int a = rw * rh;
                // Single cells are left out, so a clue of 1 arises just when nothing larger fits.
                if (a >= 2 && a <= maxarea)
                    cands.push_back({cx, cy, rw, rh, 0});
            }
        }
        // Fallback for a cell with no free neighbour to the right or below. That happens in the
        // bottom row alone: earlier pieces start no lower than this row, so a cell free here has
        // free cells beneath it.
        rect pick = {cx, cy, 1, 1, 0};
        if (!cands.empty()) {
            pick = cands[random_upto(rs, cands.size())];
            // The first draw is already in pick, so this makes tries - 1 more. On equal areas the
            // earlier draw stays.
            for (int t = 1; t < tries; t++) {
                const rect &o = cands[random_upto(rs, cands.size())];
                if (o.w * o.h > pick.w * pick.h)
                    pick = o;
            }
        }
        for (int y = pick.y; y < pick.y + pick.h; y++)
            for (int x = pick.x; x < pick.x + pick.w; x++)
                covered[(size_t)(y * w + x)] = 1;
        rects.push_back(pick);
    }
}

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int w = params->w, h = params->h;
    std::vector<int> clue((size_t)(w * h));
    std::vector<rect> rects;
    std::vector<unsigned char> edges((size_t)(w * h));
    // Has no upper bound on rounds: with unique set it goes on until a division passes. Each
    // verdict decides how many random numbers are drawn next, so a change to the solver's answers
    // or its budget gives different puzzles from the same seed.
    while (true) {
        random_division(params, rs, rects);
        bool ok = false;
        /* A division that stays ambiguous wherever its clues sit is thrown
         * away; another clue placement often settles it. */
        for (int attempt = 0; attempt < 4 && !ok; attempt++) {
            // Clears the previous attempt's clues; they would otherwise remain beside the new
            // ones, at other cells of the same rectangles.
            std::fill(clue.begin(), clue.end(), 0);
            for (const rect &r : rects) {
                // Picks a cell of the rectangle by number, counted row by row. In one 3 wide and 2
                // high, k = 4 is row 4 / 3 = 1 and column 4 % 3 = 1.
                int k = (int)random_upto(rs, (unsigned long)(r.w * r.h));
                clue[(size_t)((r.y + k / r.w) * w + r.x + k % r.w)] = r.w * r.h;
            }
            if (!params->unique)
                ok = true;
            else
                ok = areacut_count(w, h, clue.data(), 2, SOLVE_BUDGET, nullptr) == 1;
        }
        if (ok)
            break;
    }
    std::string desc;
    encode_clue_runs(desc, clue.data(), w * h);
    *aux = nullptr;
    return dupstr(desc.c_str());
}

/* Reads a description into clue (w*h cells); a message when malformed. */
static const char *parse_desc(int w, int h, const char *desc, int *clue)
{
    // Fills the grid from left to right with i as the next cell. Errors are returned at once, so
    // clue may be half written then and should not be used.
    const int wh = w * h;
    int i = 0;
    const char *p = desc;
    bool last_num = false;
    while (*p) {
        if (*p >= 'a' && *p <= 'z') {
            int run = *p - 'a' + 1;
            // Compared before writing, against the room that is left, so a run can't write past
            // the array. With 3 cells left 'c' fits and 'd' is refused.
            if (run > wh - i)
                return "Too much data to fill grid";
            for (int k = 0; k < run; k++)
                if (clue)
                    clue[i + k] = 0;
            i += run;
            p++;
            last_num = false;
        } else if (std::isdigit((unsigned char)*p)) {
            if (i >= wh)
                return "Too much data to fill grid";
            const char *start = p;
            int v;
            read_decimal(&p, wh, &v);
            // Zero is refused because it marks an empty cell in the clue array. Digits are counted
            // as well as the value, so "00007" fails although it means 7.
            if (p - start > MAX_DIGITS || v < 1 || v > wh)
                return "Clue number out of range";
            if (clue)
                clue[i] = v;
            i++;
            last_num = true;
        } else if (*p == '_') {
            // Allowed just between two numbers, where "12" and "1_2" must be told apart. A
            // leading, trailing or doubled separator, or one beside a letter, is refused.
            if (!last_num || !std::isdigit((unsigned char)p[1]))
                return "Misplaced separator in game description";
            p++;
            last_num = false;
        } else {
            return "Unexpected character in game description";
        }
    }
    // Too many cells are caught as they are read; too few show up here, once the text has ended.
    if (i < wh)
        return "Not enough data to fill grid";
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    const int w = params->w, h = params->h;
    std::vector<int> clue((size_t)(w * h));
    const char *err = parse_desc(w, h, desc, clue.data());
    if (err)
        return err;
    // Every rectangle's area equals its clue and together they fill the grid, so the clues of a
    // solvable puzzle sum to w*h. This is a necessary condition and does not prove that a division
    // exists.
    long sum = 0;
    for (int v : clue)
        sum += v;
    if (sum != (long)w * h)
        return "Clue numbers do not add up to the grid area";
    return nullptr;
}

/* Complete when every region the lines cut out is a rectangle with no line
 * inside it and exactly one clue, equal to its area. */
static bool check_complete(const game_state *s)
{
    // Flood fills the regions between the lines and judges each as it is finished, then looks for
    // lines that separate nothing.
    const int w = s->w, h = s->h;
    std::vector<int> region((size_t)(w * h), -1);
    std::vector<int> stack;
    int nreg = 0;
    for (int start = 0; start < w * h; start++) {
        if (region[(size_t)start] >= 0)
            continue;
        int minx = w, miny = h, maxx = -1, maxy = -1, count = 0, clues = 0, val = 0;
        stack.push_back(start);
        // A cell is marked when it is pushed, here and below, not when it is popped. Otherwise two
        // neighbours could push it twice and count would come out too high.
        region[(size_t)start] = nreg;
        while (!stack.empty()) {
            int c = stack.back();
            stack.pop_back();
            int x = c % w, y = c / w;
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
            maxy = std::max(maxy, y);
            count++;
            if (s->clues->clue[c]) {
                clues++;
                // Keeps the last clue met, which is meaningful because the test below demands that
                // there be exactly one.
                val = s->clues->clue[c];
            }
            int nb[4] = {-1, -1, -1, -1};
            if (x + 1 < w && !(s->edge[c] & 1))
                nb[0] = c + 1;
            if (x > 0 && !(s->edge[c - 1] & 1))
                nb[1] = c - 1;
            if (y + 1 < h && !(s->edge[c] & 2))
                nb[2] = c + w;
            if (y > 0 && !(s->edge[c - w] & 2))
                nb[3] = c - w;
            for (int n : nb)
                if (n >= 0 && region[(size_t)n] < 0) {
                    region[(size_t)n] = nreg;
                    stack.push_back(n);
                }
        }
        // A region is a rectangle when it fills its bounding box: an L of 3 cells has a 2x2 box
        // and 4 != 3, so it fails.
        if (clues != 1 || val != count || (maxx - minx + 1) * (maxy - miny + 1) != count)
            return false;
        nreg++;
    }
    // A loose line that ends inside a rectangle does not split it, so the fill walks round it and
    // the tests above pass. Such a line has the same region on both sides, which is what this pass
    // looks for.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c = y * w + x;
            if (x + 1 < w && (s->edge[c] & 1) && region[(size_t)c] == region[(size_t)(c + 1)])
                return false;
            if (y + 1 < h && (s->edge[c] & 2) && region[(size_t)c] == region[(size_t)(c + w)])
                return false;
        }
    return true;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int w = params->w, h = params->h;
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->edge = snewn(w * h, unsigned char);
    // A new game has no lines, and the first check_complete below reads these bytes.
    std::memset(state->edge, 0, (size_t)(w * h));
    state->clues = snew(areacut_clues);
    state->clues->refcount = 1;
    state->clues->clue = snewn(w * h, int);
    // Must come before check_complete, which reads the clues. The description is expected to have
    // passed validate_desc; an error here is treated as a programming mistake.
    const char *err = parse_desc(w, h, desc, state->clues->clue);
    assert(!err);
    state->cheated = false;
    // Can be true at the outset: a 2x2 grid described as "4c" is one rectangle of 4 cells with a 4
    // in it and needs no lines.
    state->completed = check_complete(state);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The structure copy above made both states point at the same edge array. It is replaced at
    // once, or a move would change the old position too and free_game would release the array
    // twice.
    ret->edge = snewn(state->w * state->h, unsigned char);
    std::memcpy(ret->edge, state->edge, (size_t)(state->w * state->h));
    ret->clues->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    // The clues go with the last state that holds them; edge and the state itself belong to this
    // one and are released in any case.
    if (--state->clues->refcount <= 0) {
        sfree(state->clues->clue);
        sfree(state->clues);
    }
    sfree(state->edge);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *, const char *,
                        const char **error)
{
    const int w = orig->w, h = orig->h;
    std::vector<unsigned char> edges((size_t)(w * h));
    // Solves from the clues of the starting position, so the player's lines have no influence. A
    // limit of 1 stops at the first division found, which for an ambiguous puzzle is one of
    // several.
    int n = areacut_count(w, h, orig->clues->clue, 1, 5000000L, edges.data());
    if (n < 0) {
        /* Only a hand-made puzzle can take this long. */
        *error = "The solver gave up on this puzzle";
        return nullptr;
    }
    if (n == 0) {
        *error = "No solution exists for this puzzle";
        return nullptr;
    }
    // One digit per cell, the edge bits written as '0' to '3', which is the form the 'S' branch of
    // execute_move reads back.
    std::string move = "S";
    for (unsigned char e : edges)
        move += (char)('0' + e);
    return dupstr(move.c_str());
}

static char *game_text_format(const game_state *state)
{
    const int w = state->w, h = state->h;
    std::string out;
    // Runs one step past the last row to draw the bottom border, then leaves before there are
    // cells to write. A 7x7 grid gives 15 lines of 22 characters each.
    for (int y = 0; y <= h; y++) {
        /* Line above row y. */
        for (int x = 0; x < w; x++) {
            out += '+';
            // The line above row y is stored as the bottom bit of row y - 1; the outer border has
            // no stored bits and is drawn always.
            bool line = y == 0 || y == h || (state->edge[(y - 1) * w + x] & 2);
            out += line ? "--" : "  ";
        }
        out += "+\n";
        if (y == h)
            break;
        for (int x = 0; x < w; x++) {
            bool line = x == 0 || (state->edge[y * w + x - 1] & 1);
            out += line ? '|' : ' ';
            int v = state->clues->clue[y * w + x];
            char buf[8];
            // Two columns wide even when empty, matching the "--" of the horizontal lines so that
            // the corners stay aligned.
            if (v)
                std::snprintf(buf, sizeof(buf), "%2d", v);
            else
                std::snprintf(buf, sizeof(buf), "  ");
            out += buf;
        }
        out += "|\n";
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
    // No box yet. The zeros in dx and dy have no meaning until an anchor is set.
    ui->ax = ui->ay = -1;
    ui->dx = ui->dy = 0;
    ui->erasing = false;
    ui->px = ui->py = -1;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reports a win just on the step from unfinished to finished, so further drawing of a finished
    // position stays quiet, as do a first state with no predecessor and a division filled in by
    // the solver.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->cheated)
        game_completed();
}

#define BORDER(ts) ((ts) / 2)

static int cell_of(int p, int ts, int n)
{
    // Pixel to cell, forced into the grid so that a drag may leave it and still select up to the
    // edge. With ts = 24 and n = 7, p = 40 gives 28 / 24 = 1, p = 5 gives 0 and p = 300 gives 12,
    // cut to 6.
    int q = p - BORDER(ts);
    int c = q >= 0 ? q / ts : -1;
    return c < 0 ? 0 : c >= n ? n - 1 : c;
}

static char *box_move(char kind, int x0, int y0, int x1, int y1)
{
    // Sorts the corners, because a box may be dragged in any direction and execute_move refuses
    // one whose first corner is not the upper left.
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%d,%d,%d,%d", kind, std::min(x0, x1), std::min(y0, y1),
                  std::max(x0, x1), std::max(y0, y1));
    return dupstr(buf);
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int w = state->w, h = state->h, ts = ds->tilesize;
    // Held modifier keys make no difference here; left in the value, they would make the
    // comparisons below fail.
    button &= ~KEYMOD_MASK;

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        int gx = x - BORDER(ts), gy = y - BORDER(ts);
        // Unlike a drag, a press is not pulled into the grid, so the margin doesn't start a box.
        // Testing for negatives before dividing matters too: -5 / 24 is 0 and would pass for the
        // first cell.
        if (gx < 0 || gy < 0 || gx >= w * ts || gy >= h * ts) {
            /* Outside the grid: only a half-made box goes away. */
            bool had_box = ui->ax >= 0;
            ui->ax = ui->ay = -1;
            return had_box ? MOVE_UI_UPDATE : nullptr;
        }
        ui->cursor_shown = false;
        ui->px = x;
        ui->py = y;
        // Both corners start on the pressed cell, so the box shows as one cell before the first
        // drag event.
        ui->ax = ui->dx = gx / ts;
        ui->ay = ui->dy = gy / ts;
        ui->erasing = button == MOUSE_PRESS_RIGHT;
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_DRAG_LEFT || button == MOUSE_DRAG_RIGHT) {
        // Without an anchor there is no box, for example after a press in the margin; the drag and
        // the release that follow are ignored.
        if (ui->ax < 0)
            return nullptr;
        ui->dx = cell_of(x, ts, w);
        ui->dy = cell_of(y, ts, h);
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_RELEASE_LEFT || button == MOUSE_RELEASE_RIGHT) {
        if (ui->ax < 0)
            return nullptr;
        int ax = ui->ax, ay = ui->ay;
        // The far corner is taken from the release point itself, not from the last drag event,
        // which may have been somewhere else.
        int dx = cell_of(x, ts, w), dy = cell_of(y, ts, h);
        bool erase = ui->erasing;
        // Cleared before any of the returns below, so the box disappears whether or not a move
        // results.
        ui->ax = ui->ay = -1;
        if (ax == dx && ay == dy) {
            /* A click: toggle the nearest inner grid line when it is near. */
            int gx = ui->px - BORDER(ts), gy = ui->py - BORDER(ts);
            // Press position within the cell, from 0 to ts - 1. Both buttons toggle in the same
            // way here; erase matters for boxes alone.
            int ox = gx - ax * ts, oy = gy - ay * ts;
            int best = -1, bx = 0, by = 0;
            char dir = 0;
            // The outer quarter on each side reacts. With ts = 24, a press at ox = 20, oy = 3 is 4
            // from the right line and 3 from the top one, so best goes from 4 to 3 and the top
            // line is toggled. On a tie the side tested first wins.
            const int near = ts / 4;
            if (ox >= ts - near && ax + 1 < w) {
                best = ts - ox, bx = ax, by = ay, dir = 'r';
            }
            // The line to the left is the right edge of the cell before it, hence ax - 1; the top
            // line is named through the cell above in the same way. The tests on ax and ay keep
            // the outer border from being chosen.
            if (ox < near && ax > 0 && (best < 0 || ox < best)) {
                best = ox, bx = ax - 1, by = ay, dir = 'r';
            }
            if (oy >= ts - near && ay + 1 < h && (best < 0 || ts - oy < best)) {
                best = ts - oy, bx = ax, by = ay, dir = 'b';
            }
            if (oy < near && ay > 0 && (best < 0 || oy < best)) {
                best = oy, bx = ax, by = ay - 1, dir = 'b';
            }
            // A click in the middle of a cell toggles nothing, but the one-cell box shown since
            // the press has to be wiped, so a redraw is asked for.
            if (best < 0)
                return MOVE_UI_UPDATE;
            char buf[40];
            std::snprintf(buf, sizeof(buf), "E%d,%d,%c", bx, by, dir);
            return dupstr(buf);
        }
        return box_move(erase ? 'D' : 'R', ax, ay, dx, dy);
    }
    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cx, &ui->cy, w, h, false);
        ui->cursor_shown = true;
        // The far corner of a pending box follows the cursor, so game_redraw shows what a second
        // select will do.
        if (ui->ax >= 0) {
            ui->dx = ui->cx;
            ui->dy = ui->cy;
        }
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        bool erase = button == CURSOR_SELECT2;
        // The first select merely reveals the cursor, so that no box is anchored at a place the
        // player can't see.
        if (!ui->cursor_shown) {
            ui->cursor_shown = true;
            return MOVE_UI_UPDATE;
        }
        if (ui->ax < 0) {
            ui->ax = ui->dx = ui->cx;
            ui->ay = ui->dy = ui->cy;
            ui->erasing = erase;
            return MOVE_UI_UPDATE;
        }
        int ax = ui->ax, ay = ui->ay;
        ui->ax = ui->ay = -1;
        // The key that began the box decides between drawing and erasing; which select key ends it
        // makes no difference.
        return box_move(ui->erasing ? 'D' : 'R', ax, ay, ui->cx, ui->cy);
    }
    return nullptr;
}

/* A number of at most MAX_DIGITS digits, as moves write them. */
static bool read_num(const char **pp, int *out)
{
    // Works on a copy of the pointer, so *pp moves on just when the number is accepted.
    const char *p = *pp;
    if (!read_decimal(&p, MAX_CELLS, out) || p - *pp > MAX_DIGITS)
        return false;
    *pp = p;
    return true;
}

static void set_edge(game_state *s, int x, int y, int bit, bool on)
{
    // bit is the mask itself, 1 for the right line or 2 for the lower one, not a bit number.
    unsigned char &e = s->edge[y * s->w + x];
    e = (unsigned char)(on ? (e | bit) : (e & ~bit));
}

/* For every cell, whether it lies in a region closed by lines (or the
 * border) that is a whole rectangle and keeps clear of the box: a
 * neighbour whose sides erasing the box must leave alone. */
static std::vector<char> closed_outside(const game_state *s, int x0, int y0, int x1, int y1)
{
    // Must be given the position before any line is cleared: once the box's outline is gone, a
    // neighbour would run together with the box and no longer count as closed.
    const int w = s->w, h = s->h;
    std::vector<int> comp((size_t)(w * h), -1);
    std::vector<char> closed((size_t)(w * h), 0);
    std::vector<int> cells;
    for (int start = 0; start < w * h; start++) {
        if (comp[(size_t)start] >= 0)
            continue;
        cells.assign(1, start);
        comp[(size_t)start] = start;
        int minx = w, miny = h, maxx = -1, maxy = -1;
        bool touches_box = false;
        // cells is list and queue in one, growing while it is walked. It is indexed rather than
        // iterated because push_back may move the storage.
        for (size_t k = 0; k < cells.size(); k++) {
            int c = cells[k], x = c % w, y = c / w;
            minx = std::min(minx, x), maxx = std::max(maxx, x);
            miny = std::min(miny, y), maxy = std::max(maxy, y);
            // One shared cell is enough. A region reaching into the box loses part of its shape by
            // the move, so its sides need no protection.
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                touches_box = true;
            auto reach = [&](int n) {
                if (comp[(size_t)n] < 0) {
                    comp[(size_t)n] = start;
                    cells.push_back(n);
                }
            };
            if (x + 1 < w && !(s->edge[c] & 1))
                reach(c + 1);
            if (x > 0 && !(s->edge[c - 1] & 1))
                reach(c - 1);
            if (y + 1 < h && !(s->edge[c] & 2))
                reach(c + w);
            if (y > 0 && !(s->edge[c - w] & 2))
                reach(c - w);
        }
        // Shape alone counts: the clues are not consulted, so a neighbour with the wrong number in
        // it keeps its sides as well.
        bool rect = (int)cells.size() == (maxx - minx + 1) * (maxy - miny + 1);
        if (rect && !touches_box)
            for (int c : cells)
                closed[(size_t)c] = 1;
    }
    return closed;
}

static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->w, h = from->h;
    // Stays null until the move has passed its tests; the copy is made after them, so a refused
    // move leaves nothing to release.
    game_state *ret = nullptr;
    if (move[0] == 'E') {
        const char *p = move + 1;
        int x, y;
        if (!read_num(&p, &x) || *p++ != ',' || !read_num(&p, &y) || *p++ != ',')
            return nullptr;
        char d = *p++;
        if (*p || x >= w || y >= h)
            return nullptr;
        // The border is no line of the puzzle, so the last column has no right edge and the last
        // row no bottom edge to toggle. XOR makes the same move undo itself.
        if (d == 'r' && x + 1 < w) {
            ret = dup_game(from);
            ret->edge[y * w + x] ^= 1;
        } else if (d == 'b' && y + 1 < h) {
            ret = dup_game(from);
            ret->edge[y * w + x] ^= 2;
        } else {
            return nullptr;
        }
    } else if (move[0] == 'R' || move[0] == 'C' || move[0] == 'D') {
        const char *p = move + 1;
        int x0, y0, x1, y1;
        if (!read_num(&p, &x0) || *p++ != ',' || !read_num(&p, &y0) || *p++ != ',' ||
            !read_num(&p, &x1) || *p++ != ',' || !read_num(&p, &y1) || *p)
            return nullptr;
        // Corners must come sorted, as box_move writes them, and lie in the grid; the loops below
        // index the edge array without further checks.
        if (x0 > x1 || y0 > y1 || x1 >= w || y1 >= h)
            return nullptr;
        const bool draw = move[0] == 'R';
        std::vector<char> keep;
        // Take closed 2x2 rectangles at columns 0-1 and 2-3. "D0,0,1,1" keeps the line between
        // them, as the right one is closed without the box, while "C0,0,1,1" removes it. 'R' and
        // 'C' protect nothing, hence the zeros.
        if (move[0] == 'D')
            keep = closed_outside(from, x0, y0, x1, y1);
        else
            keep.assign((size_t)(w * h), 0);
        ret = dup_game(from);
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                /* Inside the box: no lines. */
                if (x < x1)
                    set_edge(ret, x, y, 1, false);
                // Stops short of the last row, as the x test stops short of the last column: the
                // lines there belong to the outline and are dealt with below, where keep has a
                // say.
                if (y < y1)
                    set_edge(ret, x, y, 2, false);
            }
        /* Each side of the outline, with the outside cell it faces. */
        auto side = [&](int x, int y, int bit, int ox, int oy) {
            // Drawing sets a side whatever lies beyond it; erasing passes over one that a closed
            // neighbour still needs.
            if (draw || !keep[(size_t)(oy * w + ox)])
                set_edge(ret, x, y, bit, draw);
        };
        // The left side is stored in column x0 - 1 and the top side in row y0 - 1, outside the
        // box. At the border there is neither a cell nor a line, and the tests also keep the index
        // into keep within the grid.
        for (int y = y0; y <= y1; y++) {
            if (x0 > 0)
                side(x0 - 1, y, 1, x0 - 1, y);
            if (x1 + 1 < w)
                side(x1, y, 1, x1 + 1, y);
        }
        for (int x = x0; x <= x1; x++) {
            if (y0 > 0)
                side(x, y0 - 1, 2, x, y0 - 1);
            if (y1 + 1 < h)
                side(x, y1, 2, x, y1 + 1);
        }
    } else if (move[0] == 'S') {
        // The length is settled first, so the loops can index the text by cell.
        if (std::strlen(move + 1) != (size_t)(w * h))
            return nullptr;
        // Reads the whole string before copying the state. Digits that would put a line on the
        // outer border are refused, which keeps the border bits clear: on a 7x7 grid cell 6 may be
        // '0' or '2', not '1' or '3'.
        for (int i = 0; i < w * h; i++) {
            char c = move[1 + i];
            if (c < '0' || c > '3')
                return nullptr;
            if (((c - '0') & 1) && i % w == w - 1)
                return nullptr;
            if (((c - '0') & 2) && i / w == h - 1)
                return nullptr;
        }
        ret = dup_game(from);
        for (int i = 0; i < w * h; i++)
            ret->edge[i] = (unsigned char)(move[1 + i] - '0');
        // Marks the position as solved by the program, which suppresses the win report and the
        // flash, also for positions made from it later.
        ret->cheated = true;
    } else {
        return nullptr;
    }
    // Done for every kind of move, as erasing a line can end a finished state just as drawing one
    // can reach it.
    ret->completed = check_complete(ret);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = BORDER(tilesize) * 2 + tilesize * params->w + 1;
    *y = BORDER(tilesize) * 2 + tilesize * params->h + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    // A new tile size invalidates the whole picture, margin included, so the next redraw has to be
    // a full one.
    ds->started = false;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    // The background comes first because the grid colour is derived from it in the next call.
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    scale_colour(ret, COL_GRID, COL_BACKGROUND, 0.8F);
    set_colour(ret, COL_LINE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_TEXT, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_FLASH, 1.0F, 1.0F, 1.0F);
    set_colour(ret, COL_CURSOR, 0.9F, 0.1F, 0.1F);
    set_colour(ret, COL_DRAG, 0.55F, 0.75F, 0.95F);
    set_colour(ret, COL_ERROR, 0.8F, 0.0F, 0.0F);
    set_colour(ret, COL_ERRORBG, 1.0F, 0.7F, 0.7F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *)
{
    // Made with new, and released with delete, because the vector inside needs its constructor and
    // destructor run; the other records are plain data.
    game_drawstate *ds = new game_drawstate;
    ds->tilesize = 0;
    ds->started = false;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    delete ds;
}

/*
 * Cells of the areas the lines drawn so far enclose that no more lines can
 * make right. Lines only split an area, and every piece must end up a
 * rectangle holding one number equal to its size: so an area whose size
 * is not the sum of its numbers is wrong, and so is an area with a single
 * number that is not a rectangle of that size.
 */
static std::vector<char> wrong_areas(const game_state *state)
{
    // Walks the regions as closed_outside does and adds up their clues. A fresh grid is one area
    // whose clues sum to its size, so nothing is marked before the player draws.
    const int w = state->w, h = state->h, n = w * h;
    std::vector<char> wrong((size_t)n, 0);
    std::vector<int> area((size_t)n, -1), cells;
    for (int start = 0; start < n; start++) {
        if (area[(size_t)start] >= 0)
            continue;
        cells.assign(1, start);
        area[(size_t)start] = start;
        int sum = 0, clues = 0, x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (size_t k = 0; k < cells.size(); k++) {
            const int i = cells[k], x = i % w, y = i / w;
            if (state->clues->clue[i]) {
                sum += state->clues->clue[i];
                clues++;
            }
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
            const int next[4] = {x + 1 < w && !(state->edge[i] & 1) ? i + 1 : -1,
                                 y + 1 < h && !(state->edge[i] & 2) ? i + w : -1,
                                 x > 0 && !(state->edge[i - 1] & 1) ? i - 1 : -1,
                                 y > 0 && !(state->edge[i - w] & 2) ? i - w : -1};
            for (int j : next)
                if (j >= 0 && area[(size_t)j] < 0) {
                    area[(size_t)j] = start;
                    cells.push_back(j);
                }
        }
        const int size = (int)cells.size();
        const bool rect = size == (x1 - x0 + 1) * (y1 - y0 + 1);
        // An area of 10 cells holding 4 and 6 may still be split correctly and is left alone; cut
        // into 5 and 5, both parts are marked. An area without a number sums to 0 and is always
        // marked, and so is an L of 4 cells holding just a 4.
        if (size != sum || (clues == 1 && !rect))
            for (int i : cells)
                wrong[(size_t)i] = 1;
    }
    return wrong;
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flash_time)
{
    const int w = state->w, h = state->h, ts = ds->tilesize, b = BORDER(ts);
    // Divides the flash into sixths of a second, lit in the even ones: times of 0.1 and 0.4 give 0
    // and 2 and are lit, 0.2 gives 1 and is not.
    const bool flash = flash_time > 0 && (int)(flash_time * 6.0F) % 2 == 0;

    /* The grid is small: redraw it whole whenever anything shown changed. */
    std::vector<int> key;
    // Has to hold whatever the picture depends on and can change: w*h edges and the 8 values
    // appended below. Anything new that is drawn from state or interface must be added, or its
    // changes won't appear. The clues are left out because they stay fixed.
    key.reserve((size_t)(w * h + 8));
    for (int i = 0; i < w * h; i++)
        key.push_back(state->edge[i]);
    int bx0 = -1, by0 = -1, bx1 = -1, by1 = -1;
    if (ui->ax >= 0) {
        bx0 = std::min(ui->ax, ui->dx);
        bx1 = std::max(ui->ax, ui->dx);
        by0 = std::min(ui->ay, ui->dy);
        by1 = std::max(ui->ay, ui->dy);
    }
    key.insert(key.end(), {bx0, by0, bx1, by1, ui->erasing ? 1 : 0,
                           ui->cursor_shown ? ui->cx : -1, ui->cy, flash ? 1 : 0});
    // The status line is set even when the picture is current, because completed and cheated are
    // not in the key. The drawing below sits in a block of its own so that this jump does not pass
    // initialised variables still in scope at the label, which C++ forbids.
    if (ds->started && key == ds->key)
        goto status;
    ds->key = key;

    {
        /* The margin is painted once: the front end writes the status line
         * over the screen's top corner, and later frames must not wipe it. */
        int ww, hh;
        // Just w and h matter here; game_compute_size does not read the other two.
        game_params p = {w, h, 0, true};
        game_compute_size(&p, ts, &ww, &hh);
        const bool whole = !ds->started;
        ds->started = true;
        if (whole)
            draw_rect(dr, 0, 0, ww, hh, COL_BACKGROUND);
        else
            draw_rect(dr, b - 1, b - 1, w * ts + 3, h * ts + 3, COL_BACKGROUND);
        if (flash)
            draw_rect(dr, b, b, w * ts, h * ts, COL_FLASH);
        // The painting order counts from here on: shading first, the box over it, then lines,
        // frame, cursor and numbers, so that later things stay visible on earlier ones.
        const std::vector<char> wrong = wrong_areas(state);
        for (int i = 0; i < w * h; i++)
            if (wrong[(size_t)i])
                draw_rect(dr, b + (i % w) * ts, b + (i / w) * ts, ts, ts, COL_ERRORBG);
        if (bx0 >= 0)
            draw_rect(dr, b + bx0 * ts, b + by0 * ts, (bx1 - bx0 + 1) * ts,
                      (by1 - by0 + 1) * ts, ui->erasing ? COL_GRID : COL_DRAG);
        for (int i = 1; i < w; i++)
            draw_line(dr, b + i * ts, b, b + i * ts, b + h * ts, COL_GRID);
        for (int i = 1; i < h; i++)
            draw_line(dr, b, b + i * ts, b + w * ts, b + i * ts, COL_GRID);
        // Odd or even, t / 2 is 1, so a thick line starts one pixel before the grid line it
        // covers. Its length is ts + t so that lines meeting at a corner join without a notch.
        const int t = ts >= 20 ? 3 : 2;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int e = state->edge[y * w + x];
                if (e & 1)
                    draw_rect(dr, b + (x + 1) * ts - t / 2, b + y * ts - t / 2, t, ts + t,
                              COL_LINE);
                if (e & 2)
                    draw_rect(dr, b + x * ts - t / 2, b + (y + 1) * ts - t / 2, ts + t, t,
                              COL_LINE);
            }
        // The frame is 3 pixels wide and reaches from b - 1 to b + w * ts + 1, which is why the
        // partial repaint and its update use a width of w * ts + 3.
        draw_rect(dr, b - 1, b - 1, w * ts + 3, 3, COL_LINE);
        draw_rect(dr, b - 1, b + h * ts - 1, w * ts + 3, 3, COL_LINE);
        draw_rect(dr, b - 1, b - 1, 3, h * ts + 3, COL_LINE);
        draw_rect(dr, b + w * ts - 1, b - 1, 3, h * ts + 3, COL_LINE);
        if (ui->cursor_shown) {
            int cx = b + ui->cx * ts, cy = b + ui->cy * ts;
            // Two nested outlines give a cursor two pixels thick, set in from the cell's sides so
            // the thick lines stay readable.
            draw_rect_outline(dr, cx + 3, cy + 3, ts - 5, ts - 5, COL_CURSOR);
            draw_rect_outline(dr, cx + 4, cy + 4, ts - 7, ts - 7, COL_CURSOR);
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int v = state->clues->clue[y * w + x];
                if (!v)
                    continue;
                char buf[8];
                std::snprintf(buf, sizeof(buf), "%d", v);
                // Two-digit clues are set smaller to fit the cell: at ts = 24 they get size 12,
                // single digits 14.
                draw_text(dr, b + x * ts + ts / 2, b + y * ts + ts / 2, FONT_VARIABLE,
                          v >= 10 ? ts * 5 / 10 : ts * 6 / 10, ALIGN_HCENTRE | ALIGN_VCENTRE,
                          wrong[(size_t)(y * w + x)] ? COL_ERROR : COL_TEXT, buf);
            }
        if (whole)
            draw_update(dr, 0, 0, ww, hh);
        else
            draw_update(dr, b - 1, b - 1, w * ts + 3, h * ts + 3);
    }

status:
    // "Auto-solver used." appears when a division filled in by the solver has since been changed
    // and is no longer complete.
    status_bar(dr, state->completed ? (state->cheated ? "Auto-solved." : "COMPLETED!")
                   : state->cheated ? "Auto-solver used."
                                    : "");
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    // The same condition as in game_changed_state, so flash and win report go together; a solver's
    // answer gets neither.
    if (!oldstate->completed && newstate->completed && !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

// In C++ a const object at file level is private to its source file unless declared extern first;
// without this line the table could not be linked from elsewhere.
extern const game areacut;

// The functions above are static and reach the rest of the program through these entries. The move
// strings and descriptions they exchange are also what saves hold, so a change of format must keep
// reading the old forms, as the 'C' move shows.
const game areacut = {
    .name = "Areacut",
    .help_topic = "games.areacut",
    .help_id = "areacut",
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
    .preferred_tilesize = 24,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
    .wants_statusbar = true,
};

/*
 * campground.cpp: the tents-beside-trees puzzle.
 *
 * A w x h grid holds trees. The player pitches a tent beside every tree
 * so that trees and tents pair off one to one, orthogonally adjacent; no
 * two tents touch, even diagonally; and every row and column holds as many
 * tents as its number says. Cells known to be empty can be marked grass.
 *
 * Puzzles are accepted by a deductive solver at two levels, and the
 * pairing of trees with tents is decided by a maximum flow.
 *
 * Parameters: "WxHdD": W and H the width and height ("W" alone for a
 * square); D the difficulty, 'e' Easy or 't' Tricky (only in the full
 * form; left out: the difficulty stays as it was).
 *
 * Description: the trees over the cells in row-major order, then the
 * numbers. '_' puts a tree on the next cell; 'a' to 'y' skip 1 to 25
 * cells, then a tree; 'z' skips 25 cells; '!' or '-' turns the tree just
 * placed into a tent or grass. The runs end with a tree on the virtual
 * cell after the last. Then ",N" for each of the w column numbers and the
 * h row numbers.
 *
 * Moves: elements joined by ';': "S" turns every cell but the trees into
 * grass (the solve move, followed by the tents); "TX,Y", "BX,Y", "NX,Y"
 * make the cell at column X, row Y a tent, blank or grass.
 */
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "array_copy.h"
#include "campground.h"
#include "difficulty_param.h"
#include "maxflow.h"
#include "orvanix.h"

// BLANK also has to suit the byte-wise std::memset that clears a new grid. TENT and GRASS must
// differ from 0, because the solver's verdict table uses 0 for "nothing known".
#define BLANK CAMP_BLANK
#define TREE CAMP_TREE
#define TENT CAMP_TENT
#define GRASS CAMP_GRASS

#define PREFERRED_TILE_SIZE 32
// game_redraw cuts this time into three equal parts: trees and tents are hidden in the first and
// last part and shown in the middle one.
#define FLASH_TIME 0.3F
/* Larger grids would take unbounded time and memory to describe or solve. */
#define MAX_SIDE 1000
// Applies to generation only: validate_params tests it when asked for a full check, while the
// description parser works up to MAX_SIDE.
#define MAX_GEN_SIDE 20

// The order carries meaning. The solver tests diff >= DIFF_TRICKY, the generator asks for the
// level below with diff - 1 (which gives -1 for Easy), and the values index the name and letter
// tables, the latter inside the shared parameter helpers.
enum { DIFF_EASY, DIFF_TRICKY, DIFFCOUNT };

static const char *const campground_diffnames[] = {"Easy", "Tricky"};
static const char campground_diffchars[] = "et";

// Each value is the index of a triple of floats in the array game_colours builds, so a new colour
// goes before NCOLOURS and needs a matching entry there. COL_GRID also serves for the numbers and
// the cursor frame.
enum {
    COL_BACKGROUND, COL_GRID, COL_GRASS, COL_TREETRUNK, COL_TREELEAF, COL_TENT, COL_ERROR,
    NCOLOURS
};

// Holds no pointers, which is why the game table can duplicate it with a flat copy of
// sizeof(game_params) bytes. A member that owned memory would need its own dup function.
struct game_params {
    int w, h;
    int diff;
};

// The numbers never change after new_game fills them, so all states of one game share a single
// copy. dup_game raises the count and free_game lowers it; the count is a plain int without
// locking.
struct numbers_shared {
    int refcount;
    int *numbers; /* w column numbers, then h row numbers */
};

// The grid belongs to this state alone, while numbers is shared through its reference count. Once
// set, completed and solve_used are carried into each later state by dup_game, so undoing a
// solution by hand does not clear them.
struct game_state {
    int w, h, diff;
    unsigned char *grid;
    numbers_shared *numbers;
    bool completed, solve_used;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 8;
    ret->diff = DIFF_EASY;
    return ret;
}

static const game_params campground_presets[] = {
    {8, 8, DIFF_EASY},   {8, 8, DIFF_TRICKY},   {10, 10, DIFF_EASY},
    {10, 10, DIFF_TRICKY}, {15, 15, DIFF_EASY}, {15, 15, DIFF_TRICKY},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // The index may be any int; returning false past either end leaves name and params untouched.
    // On success the caller receives both the new name string and the new parameters.
    if (i < 0 || i >= (int)(sizeof(campground_presets) / sizeof(campground_presets[0])))
        return false;
    game_params *ret = snew(game_params);
    *ret = campground_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d %s", ret->w, ret->h, campground_diffnames[ret->diff]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *params, const char *string)
{
    // The two readers are chained: what read_wxh returns after the size is where read_difficulty
    // goes on, so the size has to be read first.
    read_difficulty(read_wxh(string, &params->w, &params->h), campground_diffchars,
                    &params->diff);
}

static char *encode_params(const game_params *params, bool full)
{
    return encode_wxh_difficulty(params->w, params->h, full, campground_diffchars,
                                 params->diff);
}

static config_item *game_configure(const game_params *params)
{
    // Four entries: the size takes the first two, then the difficulty, then the end marker.
    // custom_params reads the difficulty back from index 2, so the two functions must change
    // together.
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    // The choices must be listed in the order of the difficulty enum, because the chosen index is
    // stored as diff without translation.
    ret[2] = cfg_choices("Difficulty", ":Easy:Tricky", params->diff);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->diff = cfg[2].ival;
    return ret;
}

// Returns null when the parameters are usable, else the message to show. The upper bound also
// keeps w * h at no more than 1,000,000, so the int cell indexes used throughout cannot overflow.
static const char *validate_params(const game_params *params, bool full)
{
    if (params->w < 4 || params->h < 4)
        return "Width and height must both be at least four";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Width and height must not be unreasonably large";
    if (params->diff < 0 || params->diff >= DIFFCOUNT)
        return "Unknown difficulty rating";
    /* Past this the generator's search for a unique puzzle runs for
     * minutes; a description of a larger grid is still accepted. */
    if (full && (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE))
        return "Width and height must be at most 20";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

static const int DX[4] = {0, -1, 1, 0}; /* up, left, right, down */
// The order makes 3 - d the opposite of direction d: up 0 and down 3, left 1 and right 2. The
// solver relies on this twice: a partner's link is stored as 4 - d, and two candidates are
// opposite exactly when their indexes add up to 3. It also visits neighbours in ascending cell
// index.
static const int DY[4] = {-1, 0, 0, 1};

namespace {

// Works in place on the caller's solution buffer. Cells only ever go from blank to tent or grass,
// and links are only added, so the repeated deductions must come to an end. A diff below 0
// switches off all deductions except linking the tents already present.
struct Solver {
    int w, h, diff;
    // Not owned: points at the soln buffer handed to campground_solve, which keeps whatever was
    // filled in even when the run ends in a contradiction or undecided.
    unsigned char *g;
    const int *numbers;
    std::vector<unsigned char> link; /* 0 none, 1 + direction index */
    /* line deductions */
    std::vector<int> blanks;
    // verdict holds three stretches of one line length each: the line before, the line itself and
    // the line after. fwd and bwd are the placement tables addressed by fb and are rebuilt for
    // each line.
    std::vector<unsigned char> verdict, fwd, bwd;

    bool in(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    // Does no range check, so a neighbour has to pass in() before it is looked up here.
    int at(int x, int y) const { return g[y * w + x]; }

    /* Links every tent that has exactly one unlinked tree beside it;
     * false on a tent with none. */
    bool tent_links()
    {
        // Passes repeat because each link uses up a tree: a tent that had two unlinked trees
        // beside it may have only one left after its neighbour was linked.
        bool changed;
        do {
            changed = false;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    int i = y * w + x;
                    if (g[i] != TENT || link[(size_t)i])
                        continue;
                    int found = -1, count = 0;
                    for (int d = 0; d < 4; d++) {
                        int nx = x + DX[d], ny = y + DY[d];
                        if (in(nx, ny) && at(nx, ny) == TREE && !link[(size_t)(ny * w + nx)]) {
                            count++;
                            found = d;
                        }
                    }
                    // Each unlinked tent needs a tree of its own, so having none free is a
                    // contradiction. With two or more the choice is still open and the tent stays
                    // unlinked for now.
                    if (count == 0)
                        return false;
                    if (count == 1) {
                        int j = (y + DY[found]) * w + x + DX[found];
                        link[(size_t)i] = (unsigned char)(found + 1);
                        // Both ends record the way to their partner. For a tree to the left of the
                        // tent, found is 1: the tent stores 2 (left) and the tree stores 4 - 1 =
                        // 3, which is 1 + 2 (right).
                        link[(size_t)j] = (unsigned char)(4 - found);
                        changed = true;
                    }
                }
        } while (changed);
        return true;
    }

    // Decides a blank cell and tells whether it did. A cell that already has a value is left
    // alone, so callers can add up the results to learn whether a pass made progress. The
    // coordinates must lie inside the grid.
    bool set(int x, int y, int v)
    {
        if (at(x, y) != BLANK)
            return false;
        g[y * w + x] = (unsigned char)v;
        return true;
    }

    // A tent needs a tree that is not yet taken, so a blank with no unlinked tree beside it
    // becomes grass. Trees already linked do not count, which is why new links can lead to more
    // grass here. Only trees and links are consulted, so one pass finds all such blanks.
    bool lonely_blanks()
    {
        bool changed = false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (at(x, y) != BLANK)
                    continue;
                bool tree = false;
                for (int d = 0; d < 4; d++) {
                    int nx = x + DX[d], ny = y + DY[d];
                    if (in(nx, ny) && at(nx, ny) == TREE && !link[(size_t)(ny * w + nx)])
                        tree = true;
                }
                if (!tree)
                    changed |= set(x, y, GRASS);
            }
        return changed;
    }

    // Turns blanks next to a tent, diagonals included, into grass. Writing grass creates no new
    // tents, so the order of the cells within the pass does not matter.
    bool touching_blanks()
    {
        bool changed = false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (at(x, y) != BLANK)
                    continue;
                bool tent = false;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        if ((dx || dy) && in(x + dx, y + dy) && at(x + dx, y + dy) == TENT)
                            tent = true;
                if (tent)
                    changed |= set(x, y, GRASS);
            }
        return changed;
    }

    /* 0 contradiction, 1 changed, 2 nothing changed. */
    int tree_candidates()
    {
        bool changed = false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int i = y * w + x;
                if (g[i] != TREE || link[(size_t)i])
                    continue;
                // A tree's partner can be a blank cell or a tent that has no tree yet. A tent
                // already linked belongs to another tree and is no candidate.
                int cand[4], n = 0;
                for (int d = 0; d < 4; d++) {
                    int nx = x + DX[d], ny = y + DY[d];
                    if (!in(nx, ny))
                        continue;
                    int v = at(nx, ny);
                    if (v == BLANK || (v == TENT && !link[(size_t)(ny * w + nx)]))
                        cand[n++] = d;
                }
                if (n == 0)
                    return 0;
                // With one place left the tent must stand there. The cell may be blank or an
                // unlinked tent already; in both cases the pair is linked at once, so neither side
                // is offered to another partner. The new link guarantees progress even if the
                // cell's value does not change.
                if (n == 1) {
                    int d = cand[0], j = (y + DY[d]) * w + x + DX[d];
                    g[j] = TENT;
                    link[(size_t)i] = (unsigned char)(d + 1);
                    link[(size_t)j] = (unsigned char)(4 - d);
                    changed = true;
                } else if (n == 2 && diff >= DIFF_TRICKY && cand[0] + cand[1] != 3) {
                    /* One vertical and one horizontal candidate: the cell
                     * diagonally between them touches both. */
                    int dx = DX[cand[0]] + DX[cand[1]], dy = DY[cand[0]] + DY[cand[1]];
                    // Example: candidates up (0) and right (2) add up to 2, not 3, and give dx =
                    // 1, dy = -1, the cell up and to the right. Whichever candidate gets the tent,
                    // that cell touches it. It is inside the grid because it shares its column
                    // with one candidate and its row with the other.
                    changed |= set(x + dx, y + dy, GRASS);
                }
            }
        return changed ? 1 : 2;
    }

    /* Line k of a direction: cells (x, y) of column k or row k. */
    int line_len(bool row) const { return row ? w : h; }
    // Translates position p along line k into a cell index, so that the line deductions can be
    // written once for rows and columns.
    int line_cell(bool row, int k, int p) const { return row ? k * w + p : p * w + k; }

    /* The verdict over every placement of r tents on the n blanks of a
     * line, no two on blanks adjacent in the line: a blank is a tent (or
     * grass) when every placement makes it one, and at Tricky a cell of a
     * neighbouring line is grass when every placement has a tent beside
     * it. Listing the placements would take time exponential in the line
     * length, so the same verdict comes from which partial placements can
     * be completed: fwd says whether r0 tents fit on the blanks before
     * index i (c: whether blank i-1 took one), bwd the same for the
     * blanks from i on (c: whether blank i took one). False when no
     * placement exists. */
    size_t fb(int i, int k, int c, int r) const
    {
        // The layout is i, then the tent count k from 0 to r, then the flag c; r itself only sets
        // the stride and must be the same for all accesses to one table. With r = 2, the entry i =
        // 1, k = 0, c = 1 is at (1 * 3 + 0) * 2 + 1 = 7.
        return ((size_t)i * (size_t)(r + 1) + (size_t)k) * 2 + (size_t)c;
    }
    bool adjacent(int i, int j) const
    {
        // i and j are indexes into blanks, with j = i + 1, not positions in the line. Two
        // neighbouring entries may still be far apart on the grid if trees, tents or grass lie
        // between them, and then both can take a tent.
        return blanks[(size_t)j] == blanks[(size_t)i] + 1;
    }
    /* Some placement leaves blanks lo to hi-1 (lo < hi) without a tent. */
    bool fits_without(int lo, int hi, int r) const
    {
        // Splits the r tents into k before lo and r - k from hi on. Either flag will do on both
        // sides, because at least one empty blank separates the two parts and no tents can meet
        // across it.
        for (int k = 0; k <= r; k++)
            if ((fwd[fb(lo, k, 0, r)] || fwd[fb(lo, k, 1, r)]) &&
                (bwd[fb(hi, r - k, 0, r)] || bwd[fb(hi, r - k, 1, r)]))
                return true;
        return false;
    }
    /* Some placement puts a tent on blank i. */
    bool fits_with(int i, int r, int n) const
    {
        // One tent stands on blank i, so k tents go before it and r - k - 1 after it; with r = 0
        // the loop does not run and the answer is false. A part whose nearest blank took a tent
        // counts only when that blank does not border on blank i.
        for (int k = 0; k < r; k++) {
            bool before = fwd[fb(i, k, 0, r)] ||
                (fwd[fb(i, k, 1, r)] && !(i > 0 && adjacent(i - 1, i)));
            bool after = bwd[fb(i + 1, r - k - 1, 0, r)] ||
                (bwd[fb(i + 1, r - k - 1, 1, r)] && !(i + 1 < n && adjacent(i, i + 1)));
            if (before && after)
                return true;
        }
        return false;
    }
    // Expects blanks[0] to blanks[n - 1] in ascending order and 0 <= r <= n. Example: blanks at 2,
    // 3, 4 and r = 2 allow only tents at 2 and 4, so the verdict is tent, grass, tent. At Tricky,
    // positions 1 to 5 of both neighbouring lines become grass as well, as far as they exist.
    bool line_verdict(bool row, int k, int n, int r)
    {
        int len = line_len(row), lines = row ? h : w;
        size_t size = (size_t)(n + 1) * (size_t)(r + 1) * 2;
        fwd.assign(size, 0);
        bwd.assign(size, 0);
        // The single starting point: no blanks looked at, no tents placed. A flag of 1 is
        // therefore never set at index 0, which keeps adjacent(i - 1, i) below from being asked
        // about index -1.
        fwd[fb(0, 0, 0, r)] = 1;
        for (int i = 0; i < n; i++)
            for (int t = 0; t <= r; t++)
                for (int c = 0; c < 2; c++) {
                    if (!fwd[fb(i, t, c, r)])
                        continue;
                    // From each reachable state blank i is either left empty, which is always
                    // possible, or given a tent, if one remains and the blank just before it did
                    // not take one right beside it.
                    fwd[fb(i + 1, t, 0, r)] = 1;
                    if (t < r && !(c && adjacent(i - 1, i)))
                        fwd[fb(i + 1, t + 1, 1, r)] = 1;
                }
        // The mirror image, built from the end. Here the flag speaks of the first blank of the
        // part, so the adjacency test looks at blanks i and i + 1.
        bwd[fb(n, 0, 0, r)] = 1;
        for (int i = n; i-- > 0;)
            for (int t = 0; t <= r; t++)
                for (int c = 0; c < 2; c++) {
                    if (!bwd[fb(i + 1, t, c, r)])
                        continue;
                    bwd[fb(i, t, 0, r)] = 1;
                    if (t < r && !(c && adjacent(i, i + 1)))
                        bwd[fb(i, t + 1, 1, r)] = 1;
                }
        // All n blanks are used up and exactly r tents placed in these two entries; if neither can
        // be reached, the line's number cannot be met.
        if (!fwd[fb(n, r, 0, r)] && !fwd[fb(n, r, 1, r)])
            return false;

        std::fill(verdict.begin(), verdict.begin() + 3 * len, 0);
        for (int i = 0; i < n; i++) {
            // At least one placement exists here, so with and without cannot both be false. If
            // both are true the blank stays open and its verdict is 0.
            bool with = fits_with(i, r, n), without = fits_without(i, i + 1, r);
            verdict[(size_t)(len + blanks[(size_t)i])] = with && !without ? TENT
                : !with ? GRASS : 0;
        }
        if (diff >= DIFF_TRICKY) {
            for (int q = 0, lo = 0, hi = 0; q < len; q++) {
                // lo and hi bound the blanks at positions q - 1 to q + 1, the ones that touch
                // position q of a neighbouring line. As q grows both only move forward, so the
                // windows cost one walk along the line in total.
                while (lo < n && blanks[(size_t)lo] < q - 1)
                    lo++;
                while (hi < n && blanks[(size_t)hi] <= q + 1)
                    hi++;
                if (lo >= hi || fits_without(lo, hi, r))
                    continue;
                // Sides 0 and 2 are the lines before and after; side 1, the line itself, already
                // has its verdict. Lines beyond the edge of the grid are skipped.
                for (int side = 0; side < 3; side += 2) {
                    int other = k + side - 1;
                    if (other >= 0 && other < lines)
                        verdict[(size_t)(side * len + q)] = GRASS;
                }
            }
        }
        return true;
    }

    /* 0 contradiction, 1 changed, 2 nothing changed. */
    int line(bool row, int k)
    {
        int len = line_len(row), lines = row ? h : w;
        // Column numbers come first in the array, row numbers after the w columns. From here r is
        // what remains after the tents already standing, and it may go below 0.
        long long r = numbers[row ? w + k : k];
        int n = 0;
        for (int p = 0; p < len; p++) {
            int v = g[line_cell(row, k, p)];
            if (v == TENT)
                r--;
            else if (v == BLANK)
                blanks[(size_t)n++] = p;
        }
        // A full line is passed over without comparing its tents with its number; final_test makes
        // that comparison at the end.
        if (n == 0)
            return 2;
        // The range tests must come first: line_verdict sizes its tables by r and converts it to
        // an index, so it may only see values from 0 to n.
        if (r < 0 || r > n || !line_verdict(row, k, n, (int)r))
            return 0;
        bool changed = false;
        for (int side = 0; side < 3; side++) {
            int other = k + side - 1;
            if (other < 0 || other >= lines || (side != 1 && diff < DIFF_TRICKY))
                continue;
            for (int p = 0; p < len; p++) {
                int v = verdict[(size_t)(side * len + p)];
                int c = line_cell(row, other, p);
                // A verdict for a neighbouring line covers all its positions, including trees and
                // decided cells, so only blanks may be overwritten.
                if (v && g[c] == BLANK) {
                    g[c] = (unsigned char)v;
                    changed = true;
                }
            }
        }
        return changed ? 1 : 2;
    }

    /* 0 contradiction, 1 changed, 2 nothing changed. */
    int lines()
    {
        // Lines are handled one after another on the same grid, so each one already sees what the
        // earlier ones filled in. A contradiction ends the pass at once.
        bool changed = false;
        for (int k = 0; k < w; k++) {
            int r = line(false, k);
            if (r == 0)
                return 0;
            changed |= r == 1;
        }
        for (int k = 0; k < h; k++) {
            int r = line(true, k);
            if (r == 0)
                return 0;
            changed |= r == 1;
        }
        return changed ? 1 : 2;
    }

    // Returns 2 while a cell is blank or a tree or tent has no partner, 0 when a row or column
    // misses its number, and 1 otherwise.
    int final_test()
    {
        for (int i = 0; i < w * h; i++) {
            if (g[i] == BLANK)
                return 2;
            if ((g[i] == TREE || g[i] == TENT) && !link[(size_t)i])
                return 2;
        }
        /* A grid filled by links alone can still miss a number that no
         * line step looked at: that is no solution. */
        for (int k = 0; k < w + h; k++) {
            bool row = k >= w;
            int idx = row ? k - w : k, count = 0;
            for (int p = 0; p < line_len(row); p++)
                count += g[line_cell(row, idx, p)] == TENT;
            if (count != numbers[k])
                return 0;
        }
        return 1;
    }

    // Repeats the deductions from the cheapest to the most costly and starts over after any
    // change, so the line tables are built only when the simpler steps find nothing more. Tents
    // are linked first in each round because the steps after it ask which trees and tents are
    // still free.
    int run()
    {
        for (;;) {
            if (!tent_links())
                return 0;
            // Below the Easy level nothing is deduced, so a grid that still has blanks ends as
            // undecided here unless linking already failed.
            if (diff < 0)
                return final_test();
            if (lonely_blanks() || touching_blanks())
                continue;
            int r = tree_candidates();
            if (r == 0)
                return 0;
            if (r == 1)
                continue;
            r = lines();
            if (r == 0)
                return 0;
            if (r == 1)
                continue;
            return final_test();
        }
    }
};

} // namespace

// Returns 0 for a contradiction, 1 for a solved grid and 2 when the deductions of this level get
// stuck. grid and soln must be separate arrays of w * h cells. For 0 and 2 soln holds the partial
// result, so callers should use it only after a 1.
int campground_solve(int w, int h, const unsigned char *grid, const int *numbers,
                     unsigned char *soln, int diff)
{
    int n = std::max(w, h);
    std::memcpy(soln, grid, (size_t)w * (size_t)h);
    Solver s;
    s.w = w;
    s.h = h;
    s.diff = diff;
    s.g = soln;
    s.numbers = numbers;
    s.link.assign((size_t)w * (size_t)h, 0);
    s.blanks.assign((size_t)n, 0);
    // Sized for the longer side, so that the same buffers serve rows and columns; a line uses only
    // the first 3 * len entries of verdict.
    s.verdict.assign((size_t)(3 * n), 0);
    return s.run();
}

/* ---------------------------------------------------------------------- */
/* Completion.                                                            */

/* Counts, no touching tents, and a one-to-one pairing of trees and tents
 * found by a maximum flow. */
static bool check_completion(int w, int h, const unsigned char *grid, const int *numbers)
{
    int n = w * h, trees = 0, tents = 0;
    for (int i = 0; i < n; i++) {
        trees += grid[i] == TREE;
        tents += grid[i] == TENT;
    }
    // The cheap tests come before the flow. Equal totals matter for its result too: a flow as
    // large as the number of trees then leaves no tent without a partner.
    if (trees != tents)
        return false;
    for (int x = 0; x < w; x++) {
        int c = 0;
        for (int y = 0; y < h; y++)
            c += grid[y * w + x] == TENT;
        if (c != numbers[x])
            return false;
    }
    for (int y = 0; y < h; y++) {
        int c = 0;
        for (int x = 0; x < w; x++)
            c += grid[y * w + x] == TENT;
        if (c != numbers[w + y])
            return false;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (grid[y * w + x] != TENT)
                continue;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && nx < w && ny >= 0 && ny < h &&
                        grid[ny * w + nx] == TENT)
                        return false;
                }
        }

    // Consecutive pairs of from and to. The nodes are the n cells, the source n and the sink n +
    // 1, with edges from source to tree, tree to neighbouring tent and tent to sink. The list is
    // ordered by from node: cells first, the source's edges last.
    std::vector<int> edges;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            if (grid[i] == TREE) {
                for (int d = 0; d < 4; d++) {
                    int nx = x + DX[d], ny = y + DY[d];
                    if (nx >= 0 && nx < w && ny >= 0 && ny < h && grid[ny * w + nx] == TENT) {
                        edges.push_back(i);
                        edges.push_back(ny * w + nx);
                    }
                }
            } else if (grid[i] == TENT) {
                edges.push_back(i);
                edges.push_back(n + 1);
            }
        }
    for (int i = 0; i < n; i++)
        if (grid[i] == TREE) {
            edges.push_back(n);
            edges.push_back(i);
        }
    int ne = (int)edges.size() / 2;
    // Without edges there are no tents, and so no trees either after the test of the totals. Such
    // a grid counts as complete, as its numbers have already been found to be 0.
    if (ne == 0)
        return trees == 0;
    // Capacity 1 on each edge lets a tree send one unit and a tent pass on one unit, so the flow
    // is a one-to-one pairing. It reaches the number of trees exactly when each tree gets its own
    // tent.
    std::vector<int> capacity((size_t)ne, 1), flow((size_t)ne, 0);
    return maxflow(n + 2, n, n + 1, ne, edges.data(), capacity.data(), flow.data(), nullptr) ==
        trees;
}

/* ---------------------------------------------------------------------- */
/* Generation and descriptions.                                           */

static char *solve_text(int w, int h, const unsigned char *grid)
{
    // The leading "S" clears everything but the trees to grass, so the listed tents give the full
    // solution whatever the player had entered. A solution with tents at column 1, row 0 and
    // column 3, row 2 becomes "S;T1,0;T3,2".
    std::string s = "S";
    char buf[40];
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (grid[y * w + x] == TENT) {
                std::snprintf(buf, sizeof(buf), ";T%d,%d", x, y);
                s += buf;
            }
    return dupstr(s.c_str());
}

static char *new_game_desc(const game_params *params_in, random_state *rs, char **aux,
                           bool)
{
    /* Tricky deductions need room: small grids are always Easy, and the
     * parameters say so afterwards. */
    if (params_in->w <= 4 && params_in->h <= 4)
        const_cast<game_params *>(params_in)->diff = DIFF_EASY;
    // Read only after the adjustment above, so that the level tested below is the one the
    // parameters now name.
    int w = params_in->w, h = params_in->h, diff = params_in->diff;
    // One tree for every five cells, rounded down: 12 on an 8x8 grid and 3 on a 4x4 one.
    int n = w * h, ntrees = n / 5;
    // order lists the cells in shuffled order and where is its inverse, giving the position of a
    // cell in that list.
    std::vector<int> order((size_t)n), where((size_t)n);
    std::vector<unsigned char> grid((size_t)n), puzzle((size_t)n), soln((size_t)n);
    std::vector<int> numbers((size_t)(w + h));
    std::vector<int> edges, capacity, flow;

    // Each failed test goes back to a fresh shuffle. The loop has no limit on attempts, so its
    // running time depends on how often random layouts pass the solver.
    for (;;) {
        for (int i = 0; i < n; i++)
            order[(size_t)i] = i;
        shuffle(order.data(), n, sizeof(int), rs);
        for (int i = 0; i < n; i++)
            where[(size_t)order[(size_t)i]] = i;

        std::fill(grid.begin(), grid.end(), BLANK);
        int placed = 0;
        for (int i = 0; i < n && placed < ntrees; i++) {
            // Tents are placed greedily: a cell takes one if there is none in the 3x3 block around
            // it. Its own square is part of the scan but is still blank, because each cell comes
            // up once.
            int c = order[(size_t)i], x = c % w, y = c / w;
            bool free = true;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < w && ny >= 0 && ny < h && grid[ny * w + nx] == TENT)
                        free = false;
                }
            if (free) {
                grid[(size_t)c] = TENT;
                placed++;
            }
        }
        // The greedy pass can run out of free cells before all tents are placed.
        if (placed < ntrees)
            continue;

        /* Pair tents with trees over positions in the shuffled list, so
         * that the choice among possible pairings follows the shuffle. */
        edges.clear();
        for (int i = 0; i < n; i++) {
            int c = order[(size_t)i], x = c % w, y = c / w;
            // Only tents and blanks exist at this point. A tent may send its unit to any neighbour
            // that is not a tent, and each such cell can pass one unit on to the sink, so no two
            // tents get the same tree.
            if (grid[(size_t)c] == TENT) {
                int js[4], nj = 0;
                for (int d = 0; d < 4; d++) {
                    int nx = x + DX[d], ny = y + DY[d];
                    if (nx >= 0 && nx < w && ny >= 0 && ny < h && grid[ny * w + nx] != TENT)
                        js[nj++] = where[(size_t)(ny * w + nx)];
                }
                // An insertion sort of at most four entries. It puts a tent's targets in ascending
                // list position, where the direction order alone would follow the geometry of the
                // grid.
                for (int a = 1; a < nj; a++)
                    for (int b = a; b > 0 && js[b - 1] > js[b]; b--)
                        std::swap(js[b - 1], js[b]);
                for (int k = 0; k < nj; k++) {
                    edges.push_back(i);
                    edges.push_back(js[k]);
                }
            } else {
                edges.push_back(i);
                edges.push_back(n);
            }
        }
        for (int i = 0; i < n; i++)
            if (grid[(size_t)order[(size_t)i]] == TENT) {
                // The source is n + 1 and the sink n here, the other way round from
                // check_completion, so the source's edges again come last in the list.
                edges.push_back(n + 1);
                edges.push_back(i);
            }
        int ne = (int)edges.size() / 2;
        capacity.assign((size_t)ne, 1);
        flow.assign((size_t)ne, 0);
        // A smaller flow means some tent could not get a tree of its own.
        if (maxflow(n + 2, n + 1, n, ne, edges.data(), capacity.data(), flow.data(), nullptr) <
            ntrees)
            continue;
        for (int e = 0; e < ne; e++) {
            int from = edges[(size_t)(2 * e)], to = edges[(size_t)(2 * e + 1)];
            // Edges from the source or into the sink also carry flow; the tests against n leave
            // only those from a tent to a cell, and that cell becomes the tent's tree.
            if (flow[(size_t)e] > 0 && from < n && to < n &&
                grid[(size_t)order[(size_t)from]] == TENT)
                grid[(size_t)order[(size_t)to]] = TREE;
        }

        // Layouts with a row or column that has neither tree nor tent are rejected. The numbers
        // are counted in the same pass, columns first and then rows.
        bool lines_ok = true;
        std::fill(numbers.begin(), numbers.end(), 0);
        std::vector<bool> col_used((size_t)w, false), row_used((size_t)h, false);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int v = grid[(size_t)(y * w + x)];
                if (v != BLANK) {
                    col_used[(size_t)x] = row_used[(size_t)y] = true;
                }
                if (v == TENT) {
                    numbers[(size_t)x]++;
                    numbers[(size_t)(w + y)]++;
                }
            }
        for (int x = 0; x < w; x++)
            lines_ok &= col_used[(size_t)x];
        for (int y = 0; y < h; y++)
            lines_ok &= row_used[(size_t)y];
        if (!lines_ok)
            continue;

        for (int i = 0; i < n; i++)
            puzzle[(size_t)i] = grid[(size_t)i] == TREE ? TREE : BLANK;
        // The level below must get stuck, or the puzzle would be too easy for its rating. For Easy
        // this asks for level -1, which returns 2 on a grid of trees and blanks, so the test only
        // has an effect for Tricky.
        if (campground_solve(w, h, puzzle.data(), numbers.data(), soln.data(), diff - 1) != 2)
            continue;
        // The requested level must reach the end by deduction alone, without guessing.
        if (campground_solve(w, h, puzzle.data(), numbers.data(), soln.data(), diff) != 1)
            continue;
        break;
    }

    std::string desc;
    int run = 0;
    // Runs one step past the last cell: the virtual tree there writes out the final run, even when
    // it is empty.
    for (int i = 0; i <= n; i++) {
        if (i == n || grid[(size_t)i] == TREE) {
            // Strictly more than 25, because a run of exactly 25 still fits in the letter 'y'. A
            // run of 30 becomes "ze": 25 cells skipped, then 5 and a tree. A 4x4 grid with trees
            // on cells 0 and 5 gives "_dj".
            while (run > 25) {
                desc += 'z';
                run -= 25;
            }
            desc += run == 0 ? '_' : (char)('a' + run - 1);
            run = 0;
        } else {
            run++;
        }
    }
    char buf[40];
    for (int k = 0; k < w + h; k++) {
        std::snprintf(buf, sizeof(buf), ",%d", numbers[(size_t)k]);
        desc += buf;
    }
    // The generated layout is handed over as a ready-made solve move, which solve_game returns
    // without running the solver.
    if (aux)
        *aux = solve_text(w, h, grid.data());
    return dupstr(desc.c_str());
}

/* Reads a description into grid and numbers (either may be null); null on
 * success, else the message. */
static const char *parse_desc(int w, int h, const char *desc, unsigned char *grid, int *numbers)
{
    long long area = (long long)w * h, pos = 0;
    const char *p = desc;
    // A grid that does not fit is only noted here, so that the number list is still read and a
    // malformed character is reported first.
    bool ended = false, fits = true;
    for (; *p && *p != ','; p++) {
        char c = *p;
        if (c == '_' || (c >= 'a' && c <= 'y')) {
            // pos is the next cell to fill. On a 4x4 grid "_dj" puts trees on cells 0 and 5, then
            // adds 10 to 6 and reaches 16, the virtual cell, which sets ended.
            pos += c == '_' ? 0 : c - 'a' + 1;
            if (ended || pos > area) {
                fits = false;
            } else if (pos == area) {
                ended = true; /* the virtual tree after the last cell */
            } else if (grid) {
                grid[pos] = TREE;
            }
            pos++;
        } else if (c == 'z') {
            // Skips cells without placing a tree. Landing exactly on area is still fine, since the
            // virtual tree may follow.
            pos += 25;
            if (ended || pos > area)
                fits = false;
        } else if (c == '!' || c == '-') {
            /* Only a tree just placed inside the grid can be changed. */
            bool after_tree = p > desc && p[-1] != 'z' && p[-1] != '!' && p[-1] != '-';
            if (!after_tree || ended || pos > area)
                fits = false;
            else if (grid)
                grid[pos - 1] = c == '!' ? TENT : GRASS;
        } else {
            return "Invalid character in grid specification";
        }
        if (pos > area + 1)
            pos = area + 1; /* keeps long runs of letters from overflowing */
    }
    // Exactly w + h numbers are required, each with its comma in front; anything after the last
    // one is rejected below.
    for (int k = 0; k < w + h; k++) {
        if (*p != ',')
            return *p ? "Invalid character in number list"
                      : "Not enough numbers given after grid specification";
        p++;
        /* No line holds more tents than cells, so a larger number is
         * as impossible as MAX_SIDE + 1. */
        int number;
        if (!read_decimal(&p, MAX_SIDE, &number))
            return *p ? "Invalid character in number list"
                      : "Not enough numbers given after grid specification";
        if (numbers)
            numbers[k] = number;
    }
    if (*p)
        return "Unexpected additional data at end of game description";
    if (!fits || !ended)
        return "Grid description does not fit the grid size";
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    // Runs the same parser as new_game, with no arrays to fill, so a description accepted here
    // also gets through the assert there.
    return parse_desc(params->w, params->h, desc, nullptr, nullptr);
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int w = params->w, h = params->h;
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->diff = params->diff;
    state->grid = snewn(w * h, unsigned char);
    // The parser writes only the cells that the description names, so all others have to be blank
    // beforehand.
    std::memset(state->grid, BLANK, (size_t)(w * h));
    state->numbers = snew(numbers_shared);
    state->numbers->refcount = 1;
    state->numbers->numbers = snewn(w + h, int);
    std::memset(state->numbers->numbers, 0, sizeof(int) * (size_t)(w + h));
    // The description must already have passed validate_desc. The assert does not replace that
    // check, because it vanishes when NDEBUG is defined.
    const char *err = parse_desc(w, h, desc, state->grid, state->numbers->numbers);
    assert(!err);
    state->completed = state->solve_used = false;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int n = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    // The structure copy above makes both states point at the same grid, so the copy gets its own
    // here. The numbers stay shared and only gain a reference.
    ret->grid = dup_array(state->grid, (size_t)n);
    ret->numbers->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    // The shared numbers go with the last state that uses them, while the grid is freed with each
    // state.
    if (--state->numbers->refcount == 0) {
        sfree(state->numbers->numbers);
        sfree(state->numbers);
    }
    sfree(state->grid);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *, const char *aux,
                        const char **error)
{
    // The generator's solution is used when there is one. Otherwise the solver starts from the
    // original position, not the player's, and at the highest level, since a typed-in description
    // may need more than its stated difficulty.
    if (aux)
        return dupstr(aux);
    int w = orig->w, h = orig->h;
    std::vector<unsigned char> soln((size_t)(w * h));
    int r = campground_solve(w, h, orig->grid, orig->numbers->numbers, soln.data(), DIFF_TRICKY);
    if (r == 0) {
        *error = "This puzzle is not self-consistent";
        return nullptr;
    }
    if (r == 2) {
        *error = "Unable to find a unique solution for this puzzle";
        return nullptr;
    }
    return solve_text(w, h, soln.data());
}

/* ---------------------------------------------------------------------- */
/* Interface state.                                                       */

struct game_ui {
    // A drag is running while drag_button is not -1; drag_ok turns false while the pointer is off
    // the grid. interpret_move keeps the start and current cell in one row or column. The cursor
    // keeps its place while hidden.
    int drag_start_x, drag_start_y, drag_x, drag_y;
    int drag_button;
    bool drag_ok;
    int cur_x, cur_y;
    bool cur_visible;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->drag_start_x = ui->drag_start_y = ui->drag_x = ui->drag_y = -1;
    ui->drag_button = -1;
    ui->drag_ok = false;
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Announces the win only on the step from unfinished to finished, and not when the solve move
    // was used. oldstate may be null, in which case nothing is announced.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->solve_used)
        game_completed();
}

// Remembers what is on the screen, so that game_redraw can leave unchanged tiles and numbers
// alone. drawn holds the cell value together with the error bit.
struct game_drawstate {
    int tilesize;
    bool started;
    int w, h;
    unsigned char *drawn;
    int cur_x, cur_y;
    unsigned char *num_err; /* per column then per row: its number last drawn in red */
};

/* The grid as a release of the running drag would leave it (into out,
 * which starts as a copy of the position); false when the drag would
 * change nothing or none is running. */
static bool drag_result(const game_state *state, const game_ui *ui, unsigned char *out)
{
    if (ui->drag_button < 0 || !ui->drag_ok)
        return false;
    int w = state->w;
    // A left-button drag affects only the cell where it began, wherever the pointer goes; the
    // right button covers the whole stretch up to the current cell.
    int x0 = ui->drag_start_x, y0 = ui->drag_start_y, x1 = x0, y1 = y0;
    if (ui->drag_button == RIGHT_BUTTON) {
        x1 = ui->drag_x;
        y1 = ui->drag_y;
    }
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // A single cell is toggled: a blank becomes a tent (left) or grass (right), anything else but
    // a tree becomes blank. A longer stretch only turns blanks into grass, so sweeping across a
    // row does not remove its tents.
    bool single = x0 == x1 && y0 == y1, changed = false;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            int i = y * w + x, v = state->grid[i], nv = v;
            if (v == TREE)
                continue;
            if (single)
                nv = v == BLANK ? (ui->drag_button == LEFT_BUTTON ? TENT : GRASS) : BLANK;
            else if (v == BLANK)
                nv = GRASS;
            if (nv != v) {
                out[i] = (unsigned char)nv;
                changed = true;
            }
        }
    return changed;
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int px, int py, int button)
{
    int w = state->w, h = state->h, ts = ds ? ds->tilesize : PREFERRED_TILE_SIZE;
    char buf[80];
    if (ts <= 0)
        return nullptr;
    /* In long long: pointer positions far outside cannot overflow. */
    long long lx = ((long long)px + ts - ts / 2) / ts - 1;
    // One tile is added before the division and taken off after it, because integer division
    // rounds towards 0 and would count the margin as cell 0. With ts = 32, pixel 15 gives 31 / 32
    // - 1 = -1, pixel 16 gives 0 and pixel 48 gives 1.
    long long ly = ((long long)py + ts - ts / 2) / ts - 1;
    bool on_grid = lx >= 0 && lx < w && ly >= 0 && ly < h;
    int x = (int)lx, y = (int)ly;

    if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        if (!on_grid)
            return nullptr;
        ui->drag_start_x = ui->drag_x = x;
        ui->drag_start_y = ui->drag_y = y;
        ui->drag_button = button;
        ui->drag_ok = true;
        ui->cur_visible = false;
        return MOVE_UI_UPDATE;
    }
    // Drag and release events without a press on the grid before them are not handled here.
    if ((IS_MOUSE_DRAG(button) || IS_MOUSE_RELEASE(button)) && ui->drag_button >= 0) {
        if (on_grid) {
            // The drag snaps to the longer axis, and to the row on a tie. From (2,3) with the
            // pointer at (5,4) the distances are 3 and 1, so it ends at (5,3).
            int dx = std::abs(x - ui->drag_start_x), dy = std::abs(y - ui->drag_start_y);
            if (dx >= dy) {
                ui->drag_x = x;
                ui->drag_y = ui->drag_start_y;
            } else {
                ui->drag_x = ui->drag_start_x;
                ui->drag_y = y;
            }
            ui->drag_ok = true;
        } else {
            // Leaving the grid only suspends the drag: coming back makes it valid again, while a
            // release outside cancels it.
            ui->drag_ok = false;
        }
        if (IS_MOUSE_DRAG(button))
            return MOVE_UI_UPDATE;
        if (!ui->drag_ok) {
            ui->drag_button = -1;
            return MOVE_UI_UPDATE;
        }
        // The move is the difference between the present grid and the previewed one, so what is
        // shown during the drag is what the release does.
        std::vector<unsigned char> after(state->grid, state->grid + w * h);
        drag_result(state, ui, after.data());
        // Cleared only after drag_result has run, since that function reports no change when no
        // button is held.
        ui->drag_button = -1;
        std::string move;
        for (int i = 0; i < w * h; i++) {
            if (after[(size_t)i] == state->grid[i])
                continue;
            char c = after[(size_t)i] == TENT ? 'T' : after[(size_t)i] == GRASS ? 'N' : 'B';
            std::snprintf(buf, sizeof(buf), "%s%c%d,%d", move.empty() ? "" : ";", c, i % w,
                          i / w);
            move += buf;
        }
        if (move.empty())
            return MOVE_UI_UPDATE;
        return dupstr(move.c_str());
    }
    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }
    int key = button & ~KEYMOD_MASK;
    if (IS_CURSOR_SELECT(button) || key == 'T' || key == 'N' || key == 'B') {
        /* The letters are taken even where they do nothing: left to the
         * mid-end, "N" would start a new game and lose the position. */
        bool letter = !IS_CURSOR_SELECT(button);
        // The first press while the cursor is hidden changes no cell, so the player does not alter
        // one without seeing which. The select keys bring the cursor up; the letters do nothing.
        if (!ui->cur_visible) {
            if (letter)
                return MOVE_UI_UPDATE;
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        int v = state->grid[ui->cur_y * w + ui->cur_x];
        if (v == TREE)
            return letter ? MOVE_UI_UPDATE : nullptr;
        char c;
        // The select keys toggle: anything but a blank is cleared, a blank becomes a tent or
        // grass. The letters set their value whatever the cell holds.
        if (button == CURSOR_SELECT)
            c = v != BLANK ? 'B' : 'T';
        else if (button == CURSOR_SELECT2)
            c = v != BLANK ? 'B' : 'N';
        else
            c = (char)key;
        std::snprintf(buf, sizeof(buf), "%c%d,%d", c, ui->cur_x, ui->cur_y);
        return dupstr(buf);
    }
    return nullptr;
}

static game_state *execute_move(const game_state *from, const char *move)
{
    int w = from->w, h = from->h;
    // All changes go into a copy, which is freed on any malformed element, so a rejected move
    // leaves no trace in the position it started from.
    game_state *ret = dup_game(from);
    const char *p = move;
    for (;;) {
        char c = *p;
        if (c == 'S') {
            ret->solve_used = true;
            for (int i = 0; i < w * h; i++)
                if (ret->grid[i] != TREE)
                    ret->grid[i] = GRASS;
            p++;
        } else if (c == 'T' || c == 'B' || c == 'N') {
            int x, y;
            p++;
            bool ok = read_decimal(&p, MAX_SIDE, &x) && *p == ',';
            if (ok) {
                p++;
                // The range tests stand before the grid lookup and guard it. Trees cannot be
                // overwritten by any move.
                ok = read_decimal(&p, MAX_SIDE, &y) && x < w && y < h && ret->grid[y * w + x] != TREE;
            }
            if (!ok) {
                free_game(ret);
                return nullptr;
            }
            ret->grid[y * w + x] = c == 'T' ? TENT : c == 'B' ? BLANK : GRASS;
        } else {
            free_game(ret);
            return nullptr;
        }
        if (*p == '\0')
            break;
        // After a ';' another element must follow: a trailing one leads to the end of the string
        // at the top of the loop and is rejected there, as is an empty move.
        if (*p++ != ';') {
            free_game(ret);
            return nullptr;
        }
    }
    // Checked only until the first success, which spares the flow computation on later moves;
    // completed stays set even if the player goes on changing cells.
    if (!ret->completed && check_completion(w, h, ret->grid, ret->numbers->numbers))
        ret->completed = true;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    // Half a tile of margin goes to the left and top, one and a half tiles to the right and
    // bottom, where the numbers stand. An 8x8 grid at 32 pixels gives 256 + 16 + 48 = 320 each
    // way.
    int ts = tilesize;
    *x = params->w * ts + ts / 2 + 3 * ts / 2;
    *y = params->h * ts + ts / 2 + 3 * ts / 2;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    set_colour(ret, COL_GRID, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_GRASS, 0.7F, 1.0F, 0.5F);
    set_colour(ret, COL_TREETRUNK, 0.6F, 0.4F, 0.0F);
    set_colour(ret, COL_TREELEAF, 0.0F, 0.7F, 0.0F);
    set_colour(ret, COL_TENT, 0.8F, 0.7F, 0.0F);
    set_colour(ret, COL_ERROR, 1.0F, 0.0F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    ds->drawn = snewn(state->w * state->h, unsigned char);
    std::memset(ds->drawn, 4, (size_t)(state->w * state->h));
    ds->num_err = snewn(state->w + state->h, unsigned char);
    std::memset(ds->num_err, 0, (size_t)(state->w + state->h));
    // No cell has these coordinates, so the first redraw finds no old cursor to erase.
    ds->cur_x = ds->cur_y = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->drawn);
    sfree(ds->num_err);
    sfree(ds);
}

/* The rules a glance at the grid can judge, as the player sees it: a tent
 * touching another tent (diagonals too) or with no tree beside it; a row
 * or column with more tents than its number, or too few tents and blank
 * cells left to reach it. Marks go into cell_err (per cell) and num_err
 * (per column, then per row). */
static void find_errors(int w, int h, const unsigned char *grid, const int *numbers,
                        std::vector<unsigned char> &cell_err,
                        std::vector<unsigned char> &num_err)
{
    cell_err.assign((size_t)(w * h), 0);
    num_err.assign((size_t)(w + h), 0);
    // Cells outside the grid read as grass, which is neither tent nor tree, so the scans below
    // need no edge cases.
    auto at = [&](int x, int y) {
        return x >= 0 && x < w && y >= 0 && y < h ? grid[y * w + x] : (unsigned char)GRASS;
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (at(x, y) != TENT)
                continue;
            bool touching = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if ((dx || dy) && at(x + dx, y + dy) == TENT)
                        touching = true;
            bool tree = at(x - 1, y) == TREE || at(x + 1, y) == TREE || at(x, y - 1) == TREE ||
                        at(x, y + 1) == TREE;
            // Only asks whether some tree is near. Two tents sharing one tree are not marked; that
            // is left to the flow in check_completion.
            if (touching || !tree)
                cell_err[(size_t)(y * w + x)] = 1;
        }
    for (int k = 0; k < w + h; k++) {
        bool col = k < w;
        int len = col ? h : w, tents = 0, blanks = 0;
        for (int t = 0; t < len; t++) {
            unsigned char v = col ? at(k, t) : at(t, k - w);
            tents += v == TENT;
            blanks += v == BLANK;
        }
        // Example for the second case: with number 3, one tent and one blank, at most 1 + 1 = 2
        // can be reached, so the number is marked before the line is full.
        if (tents > numbers[k] || tents + blanks < numbers[k])
            num_err[(size_t)k] = 1;
    }
}

/* A row's (k >= w) or column's number, in red when its rule is broken. */
static void draw_number(drawing *dr, const game_drawstate *ds, const game_state *state, int k,
                        bool err)
{
    int ts = ds->tilesize, w = state->w, h = state->h;
    char buf[20];
    std::snprintf(buf, sizeof(buf), "%d", state->numbers->numbers[k]);
    int bx, by;
    if (k >= w) {
        bx = ts / 2 + w * ts + 1;
        by = ts / 2 + (k - w) * ts + 1;
    } else {
        bx = ts / 2 + k * ts + 1;
        by = ts / 2 + h * ts + 1;
    }
    // The old number is wiped before it is drawn again in another colour. The box starts one pixel
    // in and is ts - 1 wide, which leaves the grid lines around it intact.
    draw_rect(dr, bx, by, ts - 1, ts - 1, COL_BACKGROUND);
    if (k >= w)
        draw_text(dr, ts / 2 + (w + 1) * ts, ts + (k - w) * ts, FONT_VARIABLE, ts / 2,
                  ALIGN_HRIGHT | ALIGN_VCENTRE, err ? COL_ERROR : COL_GRID, buf);
    else
        draw_text(dr, ts + k * ts, ts / 2 + (h + 1) * ts, FONT_VARIABLE, ts / 2,
                  ALIGN_HCENTRE | ALIGN_VNORMAL, err ? COL_ERROR : COL_GRID, buf);
    draw_update(dr, bx, by, ts - 1, ts - 1);
}

/* v: the cell's value, plus ERROR_BIT for a tent breaking a rule. */
#define ERROR_BIT 8

static void draw_tile(drawing *dr, const game_drawstate *ds, int x, int y, int v, bool cursor)
{
    const bool err = (v & ERROR_BIT) != 0;
    // The error bit must be removed before the value is compared with the cell types; otherwise a
    // marked tent would not be recognised as one.
    v &= ~ERROR_BIT;
    int ts = ds->tilesize, X = ts / 2 + x * ts, Y = ts / 2 + y * ts;
    int cx = X + ts / 2, cy = Y + ts / 2;
    // Keeps the drawing off the grid lines, which are drawn once at the start and not repaired
    // later.
    clip(dr, X + 1, Y + 1, ts - 1, ts - 1);
    draw_rect(dr, X + 1, Y + 1, ts - 1, ts - 1, v == BLANK ? COL_BACKGROUND : COL_GRASS);
    if (v == TREE) {
        // The trunk is drawn before the leaves so that they cover its top. At 32 pixels it is 2 *
        // 2 + 1 = 5 wide and 28 - 9 = 19 high.
        draw_rect(dr, cx - ts / 15, Y + ts * 3 / 10, 2 * (ts / 15) + 1,
                  ts * 9 / 10 - ts * 3 / 10, COL_TREETRUNK);
        draw_circle(dr, cx, Y + 4 * ts / 10, ts / 4, COL_TREELEAF, COL_TREELEAF);
        draw_circle(dr, cx + ts / 5, Y + ts / 4, ts / 8, COL_TREELEAF, COL_TREELEAF);
        draw_circle(dr, cx - ts / 5, Y + ts / 4, ts / 8, COL_TREELEAF, COL_TREELEAF);
        draw_circle(dr, cx + ts / 4, Y + ts * 6 / 13, ts / 8, COL_TREELEAF, COL_TREELEAF);
        draw_circle(dr, cx - ts / 4, Y + ts * 6 / 13, ts / 8, COL_TREELEAF, COL_TREELEAF);
    } else if (v == TENT) {
        int coords[6] = {cx - ts / 3, cy + ts / 3, cx + ts / 3, cy + ts / 3, cx, cy - ts / 3};
        draw_polygon(dr, coords, 3, err ? COL_ERROR : COL_TENT, err ? COL_ERROR : COL_TENT);
    }
    /* The cursor: a black frame two pixels thick, inset by ts/8. */
    if (cursor) {
        // At 32 pixels the inset is 4 and the outer frame 24 wide, with a second one of 22 just
        // inside it. On very small tiles the second frame is left out, as no room remains for it.
        int in = ts / 8, side = ts - 2 * in;
        draw_rect_outline(dr, X + in, Y + in, side, side, COL_GRID);
        if (side > 4)
            draw_rect_outline(dr, X + in + 1, Y + in + 1, side - 2, side - 2, COL_GRID);
    }
    unclip(dr);
    draw_update(dr, X + 1, Y + 1, ts - 1, ts - 1);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int w = state->w, h = state->h, ts = ds->tilesize;
    const int *numbers = state->numbers->numbers;

    // The background, lines and numbers are drawn in full only once. All numbers come out in the
    // normal colour, so num_err is reset to match and the comparison further down turns the broken
    // ones red.
    if (!ds->started) {
        int aw, ah;
        game_params p = {w, h, state->diff};
        game_compute_size(&p, ts, &aw, &ah);
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        for (int i = 0; i <= w; i++)
            draw_line(dr, ts / 2 + i * ts, ts / 2, ts / 2 + i * ts, ts / 2 + h * ts, COL_GRID);
        for (int j = 0; j <= h; j++)
            draw_line(dr, ts / 2, ts / 2 + j * ts, ts / 2 + w * ts, ts / 2 + j * ts, COL_GRID);
        char buf[20];
        for (int j = 0; j < h; j++) {
            std::snprintf(buf, sizeof(buf), "%d", numbers[w + j]);
            draw_text(dr, ts / 2 + (w + 1) * ts, ts + j * ts, FONT_VARIABLE, ts / 2,
                      ALIGN_HRIGHT | ALIGN_VCENTRE, COL_GRID, buf);
        }
        for (int i = 0; i < w; i++) {
            std::snprintf(buf, sizeof(buf), "%d", numbers[i]);
            draw_text(dr, ts + i * ts, ts / 2 + (h + 1) * ts, FONT_VARIABLE, ts / 2,
                      ALIGN_HCENTRE | ALIGN_VNORMAL, COL_GRID, buf);
        }
        draw_update(dr, 0, 0, aw, ah);
        std::memset(ds->num_err, 0, (size_t)(w + h));
        ds->started = true;
    }

    // A copy of the position with the running drag applied, so the player sees the outcome before
    // letting go.
    std::vector<unsigned char> shown(state->grid, state->grid + w * h);
    drag_result(state, ui, shown.data());
    // With FLASH_TIME 0.3, a time of 0.05 gives part 0, 0.15 part 1 and 0.25 part 2; parts 0 and 2
    // show grass in place of trees and tents.
    if (flashtime > 0 && (int)(flashtime * 3 / FLASH_TIME) != 1)
        for (unsigned char &v : shown)
            if (v == TREE || v == TENT)
                v = GRASS;

    std::vector<unsigned char> cell_err, num_err;
    // Errors are judged on the shown cells, so the marks follow a drag while it is still in
    // progress.
    find_errors(w, h, shown.data(), numbers, cell_err, num_err);
    for (int k = 0; k < w + h; k++)
        if (num_err[(size_t)k] != ds->num_err[k]) {
            draw_number(dr, ds, state, k, num_err[(size_t)k] != 0);
            ds->num_err[k] = num_err[(size_t)k];
        }

    // A hidden cursor becomes (-1, -1), which matches no cell, so hiding it is handled like moving
    // it away.
    int cx = ui->cur_visible ? ui->cur_x : -1, cy = ui->cur_visible ? ui->cur_y : -1;
    bool cursor_moved = cx != ds->cur_x || cy != ds->cur_y;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            int v = shown[(size_t)i] | (cell_err[(size_t)i] ? ERROR_BIT : 0);
            bool is_cursor = x == cx && y == cy;
            bool was_cursor = x == ds->cur_x && y == ds->cur_y;
            // A tile is redrawn when its value or error mark changed, or when the cursor has just
            // left or entered it; the value alone would not reveal a cursor move.
            if (v != ds->drawn[i] || (cursor_moved && (is_cursor || was_cursor))) {
                draw_tile(dr, ds, x, y, v, is_cursor);
                ds->drawn[i] = (unsigned char)v;
            }
        }
    // Stored after the loop, which still needs the old position to erase the frame there.
    ds->cur_x = cx;
    ds->cur_y = cy;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    // Flashes only when the player finishes the puzzle; a position reached through the solve move,
    // before or now, does not.
    if (!oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        return FLASH_TIME;
    return 0.0F;
}

// A const object at namespace scope has internal linkage in C++; this declaration gives the table
// external linkage so that other source files can refer to it.
extern const game campground;
// The table through which the mid-end reaches the functions above, which are themselves static.
// C++ requires designated initialisers in the order in which the structure declares its members,
// so new entries cannot go just anywhere.
const game campground = {
    .name = "Campground",
    .help_topic = "games.campground",
    .help_id = "campground",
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
    .preferred_tilesize = PREFERRED_TILE_SIZE,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
};

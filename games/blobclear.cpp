/*
 * blobclear.cpp: remove groups of same-coloured tiles.
 *
 * A w x h grid is full of coloured tiles. The player selects a group of two
 * or more orthogonally connected tiles of one colour and removes it; tiles
 * above fall into the gaps and empty columns close up to the left. Each
 * removal scores by the group's size. The game ends when the grid is empty
 * (complete) or no group of two is left (impossible). The optional
 * generator builds the grid backwards from removable pairs, so that the
 * whole grid can always be cleared.
 *
 * Parameters: "WxHcCsSr": W and H the width and height ("W" alone for a
 * square); C the number of colours, 2 to 9 (left out: 3); S the score
 * offset, 1 or 2, a group of k scoring (k - S)^2 (left out: 2); a final
 * 'r' for a random grid that need not be clearable (the short form writes
 * it only where a clearable grid cannot be made).
 *
 * Description: the w * h colours in row-major order, decimal, joined by
 * ','; 0 is an empty cell, 1 to C a tile.
 *
 * Moves: "M" and the cell indices (row-major) of the group to remove,
 * joined by ','.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "array_copy.h"
#include "orvanix.h"

#define FLASH_FRAME 0.13F

/* Beyond this the description, the moves and the drawing state grow past
 * anything a screen could show (and w*h could overflow). */
#define MAX_CELLS 10000

#define MAX_COLOURS 9

/* The clearable-grid generator starts again from nothing at every dead
 * end, and with three colours dead ends grow exponentially likely with the
 * area: 12x12 takes tens of milliseconds, 20x15 never finishes. */
#define MAX_SOLUBLE_3 144

// These flags share an int with the tile's colour, which sits in the low byte, so they must stay
// clear of 0xff. In game_ui the selected array uses the SELECTED bit alone; the F_ flags exist in
// the drawing words built by game_redraw.
#define SELECTED 0x100
#define F_JOIN_R 0x200
#define F_JOIN_D 0x400
#define F_JOIN_DR 0x800
#define F_IMPOSSIBLE 0x2000
#define F_CURSOR 0x1000

// The order matters twice. COL_1 to COL_9 have the values 1 to 9, so a tile's number serves
// directly as its palette index, and COL_1 to COL_HIGHLIGHT must stay in step with the rgb table
// in game_colours.
enum {
    COL_BACKGROUND,
    COL_1, COL_2, COL_3, COL_4, COL_5, COL_6, COL_7, COL_8, COL_9,
    COL_IMPOSSIBLE,
    COL_SEL,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    NCOLOURS
};

struct game_params {
    int w, h;
    int colours;
    int score_offset;
    bool ensure_soluble;
    /* Set by decoding when a text without "r" asked for a clearable grid
     * that cannot be built, so ensure_soluble was turned off: a game ID
     * with a description reopens (it needs no generator), while such
     * parameters offered for generation are refused, not quietly
     * changed. */
    bool soluble_refused;
};

// One position. tiles holds n = w*h ints row by row, so (x, y) is index y*w + x; 0 is an empty
// cell and 1 to colours a tile. The array belongs to the state and is freed with it. complete and
// impossible are derived from the tiles by check_state and must be refreshed after a change to
// them.
struct game_state {
    game_params params;
    int n;
    int *tiles;
    int score;
    bool complete, impossible;
};

// The selection and the keyboard cursor, neither of which is part of a move's history. selected
// runs parallel to the state's tiles, and selection_size is either 0 or at least 2, because
// select_group undoes a selection of one.
struct game_ui {
    game_params params;
    int *selected;
    int selection_size;
    int cur_x, cur_y;
    bool cur_visible;
};

// What is on the screen now. drawn keeps the last word painted for each cell and bgcolour the
// background it was painted with; a mismatch in either makes game_redraw paint the cell again.
struct game_drawstate {
    game_params params;
    int n;
    bool started;
    int bgcolour;
    int tileinner, tilegap;
    int tilesize;
    int *drawn;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 5;
    ret->colours = 3;
    ret->score_offset = 2;
    ret->ensure_soluble = true;
    ret->soluble_refused = false;
    return ret;
}

// The three-colour sizes stay within the 144-tile limit of the clearable generator, which
// default_params leaves switched on. 15x10 is already 150 tiles, so from there on the presets use
// four colours.
static const struct {
    int w, h, colours;
} blobclear_presets[] = {
    {5, 5, 3}, {10, 5, 3}, {10, 10, 3}, {15, 10, 4}, {20, 15, 4},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // Out of range ends the list of presets; name and params are then left unwritten.
    if (i < 0 || i >= (int)(sizeof(blobclear_presets) / sizeof(blobclear_presets[0])))
        return false;
    game_params *ret = default_params();
    ret->w = blobclear_presets[i].w;
    ret->h = blobclear_presets[i].h;
    ret->colours = blobclear_presets[i].colours;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d, %d colours", ret->w, ret->h, ret->colours);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    const char *p = read_wxh(string, &ret->w, &ret->h);
    ret->colours = 3;
    ret->score_offset = 2;
    ret->soluble_refused = false;
    /* A letter without its number reads as 0, which validation refuses. */
    if (*p == 'c') {
        p++;
        if (!read_decimal(&p, MAX_COLOURS, &ret->colours))
            ret->colours = 0;
    }
    if (*p == 's') {
        p++;
        if (!read_decimal(&p, 2, &ret->score_offset))
            ret->score_offset = 0;
    }
    if (*p == 'r')
        ret->ensure_soluble = false;
    /* The short form leaves the "r" out, so a game ID from the unchecked
     * generator would otherwise come back asking for a clearable grid
     * that cannot be built, and the long-term parameters taken from it
     * could never make a new game. Sizes and colours that the clearable
     * generator cannot take can only have come from the other one; the
     * mark makes validation for generation refuse them all the same. */
    long long n = (long long)ret->w * ret->h;
    if (ret->ensure_soluble &&
        (ret->colours < 3 || n == 1 || (ret->colours == 3 && n > MAX_SOLUBLE_3))) {
        ret->ensure_soluble = false;
        ret->soluble_refused = true;
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[100];
    /* The short form keeps the "r" of a grid the clearable generator
     * cannot make: the long-term parameters an ID of it leaves behind must
     * still make a new puzzle. */
    long long n = (long long)params->w * params->h;
    bool needs_r = params->colours < 3 || n == 1 ||
                   (params->colours == 3 && n > MAX_SOLUBLE_3);
    std::snprintf(buf, sizeof(buf), "%dx%dc%ds%d%s", params->w, params->h,
                  params->colours, params->score_offset,
                  !params->ensure_soluble && (full || needs_r) ? "r" : "");
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(6, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("No. of colours", params->colours);
    ret[3] = cfg_choices("Scoring system", ":(n-1)^2:(n-2)^2", params->score_offset - 1);
    ret[4] = cfg_bool("Ensure solubility", params->ensure_soluble);
    ret[5] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->colours = atoi_sat(cfg[2].sval);
    ret->score_offset = cfg[3].ival + 1;
    ret->ensure_soluble = cfg[4].ival != 0;
    ret->soluble_refused = false;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (const char *err = check_grid_size(params->w, params->h, 1, MAX_CELLS,
                                          "Width and height must both be positive"))
        return err;
    if (params->colours > MAX_COLOURS)
        return "Maximum of 9 colours";
    int n = params->w * params->h;
    /* Asked for generation, a clearable grid that decoding had to give up
     * is refused with the reason. */
    if (params->ensure_soluble || (full && params->soluble_refused)) {
        if (params->colours < 3)
            return "Number of colours must be at least three";
        if (n == 1)
            return "Grid area must be greater than 1";
        if (params->colours == 3 && n > MAX_SOLUBLE_3)
            return "Soluble grids of three colours must not exceed 144 tiles";
    } else {
        if (params->colours < 2)
            return "Number of colours must be at least two";
        if (n < 2 * params->colours)
            return "Too many colours makes given grid size impossible";
    }
    if (params->score_offset < 1 || params->score_offset > 2)
        return "Scoring system not recognised";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Grid rules.                                                            */

/* Tiles fall into the gaps below them, then empty columns close up to the
 * left; the order of the tiles within a column is kept. */
static void settle(int *tiles, int w, int h)
{
    // One pass runs from the bottom up, so a whole stack drops by one row: from top to bottom, A,
    // B, empty becomes empty, A, B. A gap of several rows takes as many passes, and no tile can
    // overtake another.
    bool moved;
    do {
        moved = false;
        for (int x = 0; x < w; x++)
            for (int y = h - 1; y > 0; y--) {
                int i = y * w + x;
                if (tiles[i] == 0 && tiles[i - w] != 0) {
                    tiles[i] = tiles[i - w];
                    tiles[i - w] = 0;
                    moved = true;
                }
            }
    } while (moved);

    // An empty column changes places with a filled one on its right, so empty columns drift to the
    // right edge while the filled ones keep their order. This runs after the falling, but a column
    // counts as empty only when its full height is 0, so the two steps do not disturb each other.
    do {
        moved = false;
        for (int x = 0; x < w - 1; x++) {
            bool empty = true, next = false;
            for (int y = 0; y < h; y++) {
                empty = empty && tiles[y * w + x] == 0;
                next = next || tiles[y * w + x + 1] != 0;
            }
            if (empty && next) {
                for (int y = 0; y < h; y++)
                    std::swap(tiles[y * w + x], tiles[y * w + x + 1]);
                moved = true;
            }
        }
    } while (moved);
}

// Sets both end flags from the tiles. An empty grid has no pair either, so it comes out as
// complete and impossible at once; code that tells the two apart must test complete first.
static void check_state(game_state *state)
{
    int w = state->params.w, h = state->params.h;
    bool any = false, pair = false;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c = state->tiles[y * w + x];
            if (!c)
                continue;
            any = true;
            // Looking right and down is enough, because an adjacent pair is met from its left or
            // upper tile.
            if ((x + 1 < w && state->tiles[y * w + x + 1] == c) ||
                (y + 1 < h && state->tiles[(y + 1) * w + x] == c))
                pair = true;
        }
    state->complete = !any;
    state->impossible = !pair;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static void gen_random(int *tiles, const game_params *params, random_state *rs)
{
    int n = params->w * params->h;
    for (int i = 0; i < n; i++)
        tiles[i] = 0;
    // Two of each colour go in at random free cells first, so that no colour is missing or has a
    // lone tile. They need not touch, so the grid may still have no move at all.
    for (int c = 1; c <= params->colours; c++)
        for (int k = 0; k < 2; k++) {
            int i;
            do {
                i = (int)random_upto(rs, (unsigned long)n);
            } while (tiles[i]);
            tiles[i] = c;
        }
    for (int i = 0; i < n; i++)
        if (!tiles[i])
            tiles[i] = 1 + (int)random_upto(rs, (unsigned long)params->colours);
}

namespace {

/* Builds a clearable grid backwards: each step inserts a pair of one
 * colour, chosen so that removing the pair gives back the grid before it,
 * and so that the empty space left keeps a shape that pairs can fill. */
struct soluble_builder {
    // tc is colours + 1, a value that no real tile has. It marks the pair being inserted, so that
    // it can be told from older tiles that happen to share its final colour.
    int w, h, n, colours, tc;
    random_state *rs;
    // grid is the last accepted position and stays settled. work is the trial copy, which run
    // swaps in on success, and list holds the insertion positions still to be tried.
    std::vector<int> grid, work, list;

    int &at(std::vector<int> &g, int x, int y) { return g[(size_t)(y * w + x)]; }

    /* Opens a cell at (x, y): the column's cells at rows 1..y move up. */
    void insert_cell(std::vector<int> &g, int x, int y)
    {
        // The old content of row 0 is overwritten, so the column must have an empty top cell. Row
        // y keeps its old value as well until the caller writes the new tile there.
        for (int r = 1; r <= y; r++)
            at(g, x, r - 1) = at(g, x, r);
    }

    void start()
    {
        std::fill(grid.begin(), grid.end(), 0);
        // Later steps add two cells at a time, so an odd area has to begin with three. A 5x5 grid
        // is 3 cells and then 11 pairs, 25 in all.
        int j = 2 + n % 2;
        int c = 1 + (int)random_upto(rs, (unsigned long)colours);
        if (j <= w) {
            for (int x = 0; x < j; x++)
                at(grid, x, h - 1) = c;
        } else {
            // When the row is too short for the group it stands upright in the first column.
            // Either way it rests on the floor at the left, as a settled grid must.
            for (int y = h - j; y < h; y++)
                at(grid, 0, y) = c;
        }
    }

    // Lists where the first cell of a pair may go. A value below n is an ordinary cell index; n +
    // x means opening a new column at x.
    void build_list()
    {
        list.clear();
        // Filled columns are packed to the left, so an empty bottom right cell proves that there
        // is a spare column to push off the edge. New columns may open before a filled one or
        // directly after the last, which is why the loop stops at the first empty one.
        if (grid[(size_t)(n - 1)] == 0) {
            for (int x = 0; x < w; x++) {
                list.push_back(n + x);
                if (at(grid, x, h - 1) == 0)
                    break;
            }
        }
        for (int x = 0; x < w && at(grid, x, h - 1) != 0; x++) {
            // A full column has no room for its tiles to move up.
            if (at(grid, x, 0) != 0)
                continue;
            for (int y = h - 1; y >= 0; y--) {
                // Cells are listed from the floor up to the first empty one, which is the place on
                // top of the stack. Anything higher would float.
                list.push_back(y * w + x);
                if (at(grid, x, y) == 0)
                    break;
            }
        }
    }

    // Full columns cut the empty space into regions, and a region with an odd number of cells
    // cannot be filled by pairs. An empty column of odd height can still be opened where needed
    // and mend one such region. With height 4 and 1, 0 and 2 free cells in the columns, the first
    // region is odd and nothing can mend it, so the grid is refused.
    bool parity_ok(const std::vector<int> &g)
    {
        int fixes = 0, errors = 0, total = 0;
        for (int x = 0; x < w; x++) {
            if (g[(size_t)((h - 1) * w + x)] == 0) {
                if (h % 2)
                    fixes++;
                continue;
            }
            int j = 0;
            while (j < h && g[(size_t)(j * w + x)] == 0)
                j++;
            if (j == 0) {
                if (total % 2)
                    errors++;
                total = 0;
            } else {
                total += j;
            }
        }
        if (total % 2)
            errors++;
        return errors <= fixes;
    }

    /* Steps 4 to 7 for one insertion position, on work. */
    bool try_position(int pos)
    {
        work = grid;
        int x, y;
        if (pos >= n) {
            x = pos - n;
            // Columns move right from the far end backwards, so that none is overwritten before it
            // has been copied. The last one is lost, which build_list has made sure is empty.
            for (int col = w - 1; col > x; col--)
                for (int r = 0; r < h; r++)
                    at(work, col, r) = at(work, col - 1, r);
            for (int r = 0; r < h; r++)
                at(work, x, r) = 0;
            y = h - 1;
        } else {
            x = pos % w;
            y = pos / w;
        }
        // The neighbours are read after this shift: the tile that stood at (x, y) is now the one
        // above the new cell.
        insert_cell(work, x, y);

        /* The colour: none of the neighbours' colours. */
        int excl[4], nexcl = 0;
        auto add_excl = [&](int v) {
            if (!v)
                return;
            for (int k = 0; k < nexcl; k++)
                if (excl[k] == v)
                    return;
            excl[nexcl++] = v;
        };
        if (x > 0)
            add_excl(at(work, x - 1, y));
        if (x + 1 < w)
            add_excl(at(work, x + 1, y));
        if (y > 0)
            add_excl(at(work, x, y - 1));
        if (y + 1 < h)
            add_excl(at(work, x, y + 1));
        // Ascending order is needed by the stepping below, which compares the colour with one
        // excluded value after another.
        for (int a = 1; a < nexcl; a++)
            for (int k = a; k > 0 && excl[k - 1] > excl[k]; k--)
                std::swap(excl[k - 1], excl[k]);
        if (nexcl >= colours)
            return false;
        // Draws among the allowed colours and steps over the excluded ones. With five colours and
        // 2 and 4 excluded, the draw is 1 to 3: 1 stays 1, 2 becomes 3, and 3 becomes 4 and then
        // 5. The allowed colours are thus equally likely.
        int c = 1 + (int)random_upto(rs, (unsigned long)(colours - nexcl));
        for (int k = 0; k < nexcl; k++)
            if (c >= excl[k])
                c++;
        at(work, x, y) = tc;

        /* The second cell of the pair. */
        int dirs[4], ndirs = 0;
        // The second cell goes into the left column at the same row. That column needs a free top
        // cell, the new cell needs a tile or the floor below it, and the tiles that will lie
        // above, below and beyond it must not have the colour c, or they would join the pair. The
        // right side is tested in the same way.
        if (x > 0 && at(work, x - 1, y) != c && at(work, x - 1, 0) == 0 &&
            (y + 1 == h || (at(work, x - 1, y + 1) != c && at(work, x - 1, y + 1) != 0)) &&
            (x <= 1 || at(work, x - 2, y) != c))
            dirs[ndirs++] = -1;
        if (x + 1 < w && at(work, x + 1, y) != c && at(work, x + 1, 0) == 0 &&
            (y + 1 == h || (at(work, x + 1, y + 1) != c && at(work, x + 1, y + 1) != 0)) &&
            (x >= w - 2 || at(work, x + 2, y) != c))
            dirs[ndirs++] = +1;
        if (y > 0 && at(work, x, 0) == 0 &&
            (x == 0 || at(work, x - 1, y - 1) != c) &&
            (x + 1 == w || at(work, x + 1, y - 1) != c)) {
            // Entered twice, so that an upright pair is as likely as both sideways ones together
            // when they are all possible.
            dirs[ndirs++] = 0;
            dirs[ndirs++] = 0;
        }
        if (ndirs == 0)
            return false;
        int d = dirs[random_upto(rs, (unsigned long)ndirs)];
        // With d = 0 this opens the same cell again, which pushes the first marker up a row and
        // leaves the two standing on each other.
        insert_cell(work, x + d, y);
        at(work, x + d, y) = tc;

        if (!parity_ok(work))
            return false;

        /* The pair must come out again cleanly. */
        std::vector<int> tcs;
        // If an older tile of colour c touched the pair, selecting the pair would take that tile
        // along and the way back to grid would be lost.
        for (int cx = 0; cx < w; cx++)
            for (int cy = h - 1; cy >= 0; cy--)
                if (at(work, cx, cy) == tc) {
                    tcs.push_back(cy * w + cx);
                    static const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
                    for (int k = 0; k < 4; k++) {
                        int nx = cx + dx[k], ny = cy + dy[k];
                        if (nx >= 0 && nx < w && ny >= 0 && ny < h && at(work, nx, ny) == c)
                            return false;
                    }
                }
        std::vector<int> back = work;
        for (int i : tcs)
            back[(size_t)i] = 0;
        // Plays the removal forwards with the game's own rule. Unless it gives exactly the
        // previous grid, the chain of removals that clears the finished grid would be broken here.
        settle(back.data(), w, h);
        if (back != grid)
            return false;

        // Recolours the markers by spreading from the first one. A marker that is not reached is
        // not connected to it, so the two could not be removed as one group.
        std::vector<int> queue;
        queue.push_back(tcs[0]);
        work[(size_t)tcs[0]] = c;
        for (size_t q = 0; q < queue.size(); q++) {
            int i = queue[q], cx = i % w, cy = i / w;
            const int nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (auto &p : nb) {
                if (p[0] < 0 || p[0] >= w || p[1] < 0 || p[1] >= h)
                    continue;
                if (at(work, p[0], p[1]) == tc) {
                    at(work, p[0], p[1]) = c;
                    queue.push_back(p[1] * w + p[0]);
                }
            }
        }
        for (int i : tcs)
            if (work[(size_t)i] != c)
                return false;
        return true;
    }

    // Adds pairs until no position works, then accepts the grid if it has no empty cell and
    // otherwise starts afresh. A full grid gives an empty list, so success leaves the inner loop
    // by the same path as a dead end.
    void run()
    {
        grid.assign((size_t)n, 0);
        list.reserve((size_t)(n + w));
        for (;;) {
            start();
            for (;;) {
                build_list();
                bool inserted = false;
                int remaining = (int)list.size();
                while (remaining > 0) {
                    int i = (int)random_upto(rs, (unsigned long)remaining);
                    int pos = list[(size_t)i];
                    // The last untried entry fills the hole, so a position is not drawn twice in a
                    // round.
                    list[(size_t)i] = list[(size_t)(remaining - 1)];
                    remaining--;
                    if (try_position(pos)) {
                        // work becomes the accepted grid; the old one left in work is overwritten
                        // at the next try.
                        grid.swap(work);
                        inserted = true;
                        break;
                    }
                }
                if (!inserted)
                    break;
            }
            if (std::find(grid.begin(), grid.end(), 0) == grid.end())
                return;
        }
    }
};

} // namespace

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int n = params->w * params->h;
    std::vector<int> tiles((size_t)n);
    if (params->ensure_soluble) {
        soluble_builder b;
        b.w = params->w;
        b.h = params->h;
        b.n = n;
        b.colours = params->colours;
        b.tc = params->colours + 1;
        b.rs = rs;
        b.run();
        tiles = b.grid;
    } else {
        gen_random(tiles.data(), params, rs);
    }
    std::string ret;
    for (int i = 0; i < n; i++) {
        if (i)
            ret += ',';
        ret += std::to_string(tiles[(size_t)i]);
    }
    return dupstr(ret.c_str());
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    int n = params->w * params->h;
    const char *p = desc;
    for (int i = 0; i < n; i++) {
        int v;
        if (!read_decimal(&p, MAX_COLOURS, &v))
            return "Not enough numbers in string";
        if (i < n - 1) {
            if (*p != ',')
                return "Expected comma after number";
            p++;
        } else if (*p) {
            return "Excess junk at end of string";
        }
        if (v > params->colours)
            return "Colour out of range";
    }
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    game_state *state = snew(game_state);
    state->params = *params;
    state->n = params->w * params->h;
    state->tiles = snewn(state->n, int);
    const char *p = desc;
    for (int i = 0; i < state->n; i++) {
        state->tiles[i] = atoi_sat(p);
        while (*p && *p != ',')
            p++;
        if (*p == ',')
            p++;
    }
    state->score = 0;
    check_state(state);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->tiles = dup_array(state->tiles, (size_t)state->n);
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->tiles);
    sfree(state);
}

static char *game_text_format(const game_state *state)
{
    int w = state->params.w, h = state->params.h;
    std::string ret;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int c = state->tiles[y * w + x];
            ret += c == 0 ? ' ' : c <= 9 ? (char)('0' + c) : (char)('a' + c - 10);
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    ui->params = state->params;
    ui->selected = snewn(state->n, int);
    for (int i = 0; i < state->n; i++)
        ui->selected[i] = 0;
    ui->selection_size = 0;
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui->selected);
    sfree(ui);
}

static void clear_selection(game_ui *ui)
{
    int n = ui->params.w * ui->params.h;
    for (int i = 0; i < n; i++)
        ui->selected[i] &= ~SELECTED;
    ui->selection_size = 0;
}

/* Selects the group of the tile at index i (a lone tile stays unselected). */
static void select_group(const game_state *state, game_ui *ui, int i)
{
    int w = state->params.w, h = state->params.h;
    int colour = state->tiles[i];
    // The SELECTED bit doubles as the visited mark of the search below, so old marks have to go
    // first, or parts of the new group could be skipped.
    clear_selection(ui);
    std::vector<int> queue;
    queue.push_back(i);
    ui->selected[i] |= SELECTED;
    // The queue grows while it is read and ends up holding the whole group, so its final length is
    // the group's size. The caller must pass a tile and not an empty cell, since a 0 would spread
    // over the empty space.
    for (size_t q = 0; q < queue.size(); q++) {
        int j = queue[q], x = j % w, y = j / w;
        const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto &p : nb) {
            if (p[0] < 0 || p[0] >= w || p[1] < 0 || p[1] >= h)
                continue;
            int k = p[1] * w + p[0];
            if (!(ui->selected[k] & SELECTED) && state->tiles[k] == colour) {
                ui->selected[k] |= SELECTED;
                queue.push_back(k);
            }
        }
    }
    if (queue.size() == 1) {
        ui->selected[i] &= ~SELECTED;
        ui->selection_size = 0;
    } else {
        ui->selection_size = (int)queue.size();
    }
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    // The selection refers to cell indices, which mean other tiles once the grid has settled anew.
    clear_selection(ui);
    if (newstate->complete || newstate->impossible)
        ui->cur_visible = false;
    // Reports the win on the step from unfinished to complete. With no old state, as the test
    // allows for, nothing is reported.
    if (oldstate && newstate->complete && !oldstate->complete)
        game_completed();
}

static int border_of(int tilesize)
{
    /* Below four pixels a tile the frame would leave the area. */
    return std::max(tilesize / 2, 2);
}

// A first click or key press selects the group under it; a second one on the selected group
// removes it with the left button and deselects it with the right. Changes to the selection or the
// cursor return MOVE_UI_UPDATE, and only a removal returns a move string.
static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int w = state->params.w, h = state->params.h;
    int tx, ty;
    bool left;

    // Hidden for a start, and shown again by the two keyboard branches, so that using the mouse
    // puts the cursor away.
    ui->cur_visible = false;
    button &= ~KEYMOD_MASK;

    if (IS_CURSOR_MOVE(button)) {
        ui->cur_visible = true;
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, true);
        return MOVE_UI_UPDATE;
    } else if (IS_CURSOR_SELECT(button)) {
        ui->cur_visible = true;
        tx = ui->cur_x;
        ty = ui->cur_y;
        // The other select key acts as the right button.
        left = button == CURSOR_SELECT;
    } else if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        /* In wide arithmetic, so that no pointer position can overflow. */
        long long ts = ds->tilesize, b = border_of(ds->tilesize);
        // Tested before the division, which rounds towards zero: with a tile size of 32 and a
        // border of 16, x = 15 would give -1 / 32 = 0 and hit column 0 from outside the grid.
        if (ts <= 0 || x < b || y < b)
            return nullptr;
        long long cx = ((long long)x - b) / ts, cy = ((long long)y - b) / ts;
        if (cx >= w || cy >= h)
            return nullptr;
        tx = (int)cx;
        ty = (int)cy;
        left = button == LEFT_BUTTON;
    } else {
        return nullptr;
    }

    int i = ty * w + tx;
    // The range tests come first in the chain, so the tile is not read with a bad index.
    if (tx < 0 || tx >= w || ty < 0 || ty >= h || state->tiles[i] == 0)
        return nullptr;

    if (ui->selected[i] & SELECTED) {
        if (!left) {
            clear_selection(ui);
            return MOVE_UI_UPDATE;
        }
        // Produces "M" and the indices in ascending order, such as "M3,4,9". execute_move reads
        // the same form.
        std::string move = "M";
        const char *sep = "";
        for (int k = 0; k < state->n; k++)
            if (ui->selected[k] & SELECTED) {
                move += sep;
                move += std::to_string(k);
                sep = ",";
            }
        clear_selection(ui);
        return dupstr(move.c_str());
    }
    select_group(state, ui, i);
    return MOVE_UI_UPDATE;
}

static game_state *execute_move(const game_state *from, const char *move)
{
    if (move[0] != 'M')
        return nullptr;
    std::vector<bool> seen((size_t)from->n, false);
    const char *p = move + 1;
    int k = 0;
    for (;;) {
        int v;
        if (!read_decimal(&p, from->n, &v))
            return nullptr;
        /* An index twice, or of an empty cell, would score tiles that
         * are not there. */
        if (v >= from->n || seen[(size_t)v] || from->tiles[v] == 0)
            return nullptr;
        seen[(size_t)v] = true;
        k++;
        if (*p == '\0')
            break;
        if (*p != ',')
            return nullptr;
        p++;
    }

    game_state *ret = dup_game(from);
    for (int i = 0; i < ret->n; i++)
        if (seen[(size_t)i])
            ret->tiles[i] = 0;
    int offset = from->params.score_offset;
    if (k > offset)
        ret->score += (k - offset) * (k - offset);
    settle(ret->tiles, ret->params.w, ret->params.h);
    check_state(ret);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    // The 2 taken off is the gap after the last tile, which is not drawn. Five tiles of 32 pixels
    // with a border of 16 need 160 + 32 - 2 = 190, which leaves the same margin on both sides.
    int b = border_of(tilesize);
    *x = params->w * tilesize + 2 * b - 2;
    *y = params->h * tilesize + 2 * b - 2;
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
    /* Tiny tiles keep at least one pixel of tile. */
    ds->tileinner = std::max(tilesize - 2, 1);
    ds->tilegap = tilesize - ds->tileinner;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    static const float rgb[][3] = {
        {0.0F, 0.0F, 1.0F}, {0.0F, 0.5F, 0.0F}, {1.0F, 0.0F, 0.0F},
        {1.0F, 1.0F, 0.0F}, {1.0F, 0.0F, 1.0F}, {0.0F, 1.0F, 1.0F},
        {0.5F, 0.5F, 1.0F}, {0.5F, 1.0F, 0.5F}, {1.0F, 0.5F, 0.5F},
        {0.0F, 0.0F, 0.0F}, {1.0F, 1.0F, 1.0F}, {1.0F, 1.0F, 1.0F},
    };
    // The table starts at COL_1, hence the shift in its index. Background and lowlight are absent
    // from it because they follow the frontend's own colour, the lowlight at two thirds of its
    // brightness.
    for (int c = COL_1; c <= COL_HIGHLIGHT; c++)
        for (int k = 0; k < 3; k++)
            ret[c * 3 + k] = rgb[c - COL_1][k];
    for (int k = 0; k < 3; k++)
        ret[COL_LOWLIGHT * 3 + k] = ret[COL_BACKGROUND * 3 + k] * 2.0F / 3.0F;
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->params = state->params;
    ds->n = state->n;
    ds->started = false;
    ds->bgcolour = -1;
    ds->tilesize = 0;
    ds->tileinner = ds->tilegap = 0;
    ds->drawn = snewn(state->n, int);
    for (int i = 0; i < state->n; i++)
        ds->drawn[i] = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->drawn);
    sfree(ds);
}

// Paints a tile as an outer square with a smaller one in its centre, then the gaps to its right
// and below. dright and dbelow are false in the last column and row, where the frame begins
// instead of a gap.
static void tile_redraw(drawing *dr, game_drawstate *ds, int x, int y,
                        bool dright, bool dbelow, int tile, int bgcolour)
{
    int ts = ds->tilesize, b = border_of(ts);
    int inner = ds->tileinner, gap = ds->tilegap;
    int px = b + x * ts, py = b + y * ts;
    int outer, col;

    if ((tile & 0xff) == 0) {
        outer = col = bgcolour;
    } else {
        // A selected tile keeps its colour in the centre and gets COL_SEL around it. When no move
        // is left it is the other way about: the colour stays outside and the centre turns to
        // COL_IMPOSSIBLE.
        col = (tile & F_IMPOSSIBLE) ? COL_IMPOSSIBLE : (tile & 0xff);
        outer = ((tile & SELECTED) && !(tile & F_IMPOSSIBLE)) ? COL_SEL : (tile & 0xff);
    }

    draw_rect(dr, px, py, inner, inner, outer);
    if (inner / 2 > 0)
        draw_rect(dr, px + inner / 4, py + inner / 4, inner / 2, inner / 2, col);
    // Gaps between joined tiles take the outer colour, so a group looks like one piece. The small
    // corner square belongs to the tile at its upper left.
    if (gap > 0) {
        if (dright)
            draw_rect(dr, px + inner, py, gap, inner,
                      (tile & F_JOIN_R) ? outer : bgcolour);
        if (dbelow)
            draw_rect(dr, px, py + inner, inner, gap,
                      (tile & F_JOIN_D) ? outer : bgcolour);
        if (dright && dbelow)
            draw_rect(dr, px + inner, py + inner, gap, gap,
                      (tile & F_JOIN_DR) ? outer : bgcolour);
    }
    // The outline needs a tile of at least 6 pixels to have a positive size. On a selected tile it
    // is dark, because COL_HIGHLIGHT and COL_SEL are both white.
    if ((tile & F_CURSOR) && inner > 5)
        draw_rect_outline(dr, px + 2, py + 2, inner - 5, inner - 5,
                          outer == COL_SEL ? COL_LOWLIGHT : COL_HIGHLIGHT);
    draw_update(dr, px, py, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *ui, float,
                        float flashtime)
{
    int w = state->params.w, h = state->params.h;
    int ts = ds->tilesize, b = border_of(ts);

    if (!ds->started) {
        int aw, ah;
        game_compute_size(&state->params, ts, &aw, &ah);
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);

        /* The recessed frame around the grid. */
        int r = b + w * ts - 1, bt = b + h * ts - 1, l = b - 2;
        int coords[10] = {r, bt, r, l, r - ts, l + ts, l + ts, bt - ts, l, bt};
        draw_polygon(dr, coords, 5, COL_HIGHLIGHT, COL_HIGHLIGHT);
        coords[0] = coords[1] = l;
        draw_polygon(dr, coords, 5, COL_LOWLIGHT, COL_LOWLIGHT);
        ds->started = true;
    }

    int bgcolour = COL_BACKGROUND;
    if (flashtime > 0.0F)
        bgcolour = ((int)(flashtime / FLASH_FRAME)) % 2 ? COL_LOWLIGHT : COL_HIGHLIGHT;

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            int c = state->tiles[i];
            int tile = c;
            if (c) {
                if (ui->selected[i] & SELECTED)
                    tile |= SELECTED;
                if (state->impossible)
                    tile |= F_IMPOSSIBLE;
                bool right = x + 1 < w && state->tiles[i + 1] == c;
                bool down = y + 1 < h && state->tiles[i + w] == c;
                if (right)
                    tile |= F_JOIN_R;
                if (down)
                    tile |= F_JOIN_D;
                if (right && down && state->tiles[i + w + 1] == c)
                    tile |= F_JOIN_DR;
            }
            if (ui->cur_visible && ui->cur_x == x && ui->cur_y == y)
                tile |= F_CURSOR;
            if (ds->bgcolour != bgcolour || ds->drawn[i] != tile) {
                tile_redraw(dr, ds, x, y, x + 1 < w, y + 1 < h, tile, bgcolour);
                ds->drawn[i] = tile;
            }
        }
    ds->bgcolour = bgcolour;

    char score[80], status[200];
    std::snprintf(score, sizeof(score), "Score: %d", state->score);
    if (state->complete) {
        std::snprintf(status, sizeof(status), "COMPLETE! %s", score);
    } else if (state->impossible) {
        std::snprintf(status, sizeof(status), "Cannot move! %s", score);
    } else if (ui->selection_size) {
        int k = ui->selection_size - state->params.score_offset;
        std::snprintf(status, sizeof(status), "%s  Selected: %d (%d)", score,
                      ui->selection_size, k > 0 ? k * k : 0);
    } else {
        std::snprintf(status, sizeof(status), "%s", score);
    }
    status_bar(dr, status);
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    if ((newstate->complete && !oldstate->complete) ||
        (newstate->impossible && !oldstate->impossible))
        return 2 * FLASH_FRAME;
    return 0.0F;
}

extern const game blobclear;
const game blobclear = {
    .name = "Blobclear",
    .help_topic = "games.blobclear",
    .help_id = "blobclear",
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
    .can_format_as_text_ever = true,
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
    .wants_statusbar = true,
};

/*
 * rotablock.cpp: the block-rotation tile puzzle.
 *
 * A w x h grid of numbered tiles; a move turns an n x n block of tiles a
 * quarter turn. The grid is solved when the numbers read in non-decreasing
 * row-major order and, when orientation matters, every tile is upright.
 *
 * Parameters: "W[xH][nN][r][o][mM]": W and H the width and height (a
 * single number a square), N the size of the block a move turns (2 when
 * left out), "r" when every row holds one number only, "o" when the tiles'
 * orientation matters, M the number of random turns the shuffle makes (0:
 * as many as the size asks for).
 *
 * Description: the w*h tile numbers in row-major order, separated by
 * commas; when orientation matters each number is followed instead by the
 * way its tile faces, 'u', 'l', 'd' or 'r'.
 *
 * Moves: "MX,Y,D" turns the block whose top-left tile is at column X,
 * row Y by D quarter turns, anticlockwise when positive; "S" puts every
 * tile in place.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "param_field.h"
#include "signed_decimal.h"

// Multiplied by sqrt(n - 1), so larger blocks turn for longer: 0.13 for n = 2, 0.26 for n = 5.
// game_redraw and game_anim_length both use this product and must agree, or a turn would stop
// short of its end angle or overshoot it.
#define ANIM_PER_RADIUS_UNIT 0.13F
#define FLASH_FRAME 0.13F
// Two frames: game_redraw shows frame 0 in the highlight colour and frame 1 in the lowlight
// colour.
#define FLASH_TIME (FLASH_FRAME * 2)

#ifndef PI
#define PI 3.14159265358979323846
#endif

/* Larger grids cannot be shown, and their scrambles take too long. */
#define MAX_CELLS 10000
/* Bound on the scramble's work (turns times cells per turn). */
#define MAX_SCRAMBLE_WORK 100000000LL

// The order matters: the table in edge_colour holds these values as plain numbers, so moving an
// entry changes the shading of the tiles.
enum {
    COL_BACKGROUND,
    COL_TEXT,
    COL_HIGHLIGHT,
    COL_HIGHLIGHT_GENTLE,
    COL_LOWLIGHT,
    COL_LOWLIGHT_GENTLE,
    COL_HICURSOR,
    COL_LOCURSOR,
    NCOLOURS
};

// Holds no pointers, because rotablock copies it with dup_flat_params. A movetarget of 0 lets the
// size decide the number of scrambling turns.
struct game_params {
    int w, h, n;
    bool rowsonly, orientable;
    int movetarget;
};

// One position in the game. States are not changed once made: execute_move works on a copy from
// dup_game, and each state owns its grid.
struct game_state {
    int w, h, n;
    bool orientable;
    // w * h tiles in row-major order, each stored as number * 4 + orientation, where 0 is upright
    // and each step is a quarter turn anticlockwise. Tile 5 facing down is 5 * 4 + 2 = 22.
    int *grid;
    // The move count at which the grid was first solved, or 0 while it has not been. Later turns
    // leave it alone, even if they spoil the grid.
    int completed;
    bool used_solve;
    int movecount, movetarget;
    // The turn that led to this state, kept for the animation. All three are -1 when no turn did,
    // as in a new game or after "S".
    int lastx, lasty, lastr;
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 3;
    ret->n = 2;
    ret->rowsonly = ret->orientable = false;
    ret->movetarget = 0;
    return ret;
}

// Hands the caller newly allocated copies of the title and parameters. For an index out of range
// it returns false and leaves both outputs untouched.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    static const struct {
        const char *title;
        game_params params;
    } presets[] = {
        {"3x3 rows only", {3, 3, 2, true, false, 0}},
        {"3x3 normal", {3, 3, 2, false, false, 0}},
        {"3x3 orientable", {3, 3, 2, false, true, 0}},
        {"4x4 normal", {4, 4, 2, false, false, 0}},
        {"4x4 orientable", {4, 4, 2, false, true, 0}},
        {"4x4 radius 3", {4, 4, 3, false, false, 0}},
        {"5x5 radius 3", {5, 5, 3, false, false, 0}},
        {"6x6 radius 4", {6, 6, 4, false, false, 0}},
    };
    if (i < 0 || i >= (int)(sizeof(presets) / sizeof(*presets)))
        return false;
    *name = dupstr(presets[i].title);
    *params = snew(game_params);
    **params = presets[i].params;
    return true;
}

// Sets defaults for whatever the string may leave out, then reads the size, the block size
// directly after it, and the remaining letters in any order. "5x5n3rm20" gives a 5 x 5 grid, n =
// 3, one number per row and 20 shuffling turns. Nothing is range-checked here; that is the job of
// validate_params.
static void decode_params(game_params *ret, const char *string)
{
    ret->n = 2;
    ret->rowsonly = ret->orientable = false;
    ret->movetarget = 0;
    string = read_wxh(string, &ret->w, &ret->h);
    read_param_field(&string, 'n', &ret->n);
    while (*string) {
        if (read_param_field(&string, 'm', &ret->movetarget))
            continue;
        if (*string == 'r')
            ret->rowsonly = true;
        else if (*string == 'o')
            ret->orientable = true;
        // Steps over the letter just handled and also over an unknown one, so the loop gets to the
        // end of the string.
        string++;
    }
}

// Writes the fields in the order decode_params needs, with 'n' straight after the size. The block
// size is written even when it is the default, the move target only when it is not 0: "4x4n3o".
static char *encode_params(const game_params *params, bool)
{
    char buf[120];
    int len = std::snprintf(buf, sizeof(buf), "%dx%dn%d%s%s", params->w, params->h,
                            params->n, params->rowsonly ? "r" : "",
                            params->orientable ? "o" : "");
    if (params->movetarget)
        std::snprintf(buf + len, sizeof(buf) - (size_t)len, "m%d", params->movetarget);
    return dupstr(buf);
}

// The item positions are a contract with custom_params, which reads them back by index: the size
// comes first, then items 2 to 5, then the end marker.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(7, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("Rotation radius", params->n);
    ret[3] = cfg_bool("One number per row", params->rowsonly);
    ret[4] = cfg_bool("Orientation matters", params->orientable);
    ret[5] = cfg_int("Number of shuffling moves", params->movetarget);
    ret[6] = cfg_end();
    return ret;
}

// Reads the items in the order game_configure laid them out. Values are taken as typed, so the
// result has to pass validate_params before it is used.
static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->n = atoi_sat(cfg[2].sval);
    ret->rowsonly = cfg[3].ival != 0;
    ret->orientable = cfg[4].ival != 0;
    ret->movetarget = atoi_sat(cfg[5].sval);
    return ret;
}

/* Number of scrambling turns the generator makes (the largest, when chosen
 * automatically). */
static long long scramble_turns(const game_params *params)
{
    // The automatic count takes the larger of the two totals new_game_desc can draw: a 3 x 3 grid
    // with n = 2 gives 1 + 2 * 4 * 9 = 73. The 2LL makes the whole product 64 bits wide.
    if (params->movetarget)
        return params->movetarget;
    return 1 + 2LL * params->n * params->n * params->w * params->h;
}

// The order of the checks matters. Once n is at least 2 and h at least n, h is positive and can be
// divided by; once the cell count is bounded, n is at most 100 and the work product below fits in
// 64 bits.
static const char *validate_params(const game_params *params, bool)
{
    if (params->n < 2)
        return "Rotation radius must be at least two";
    if (params->w < params->n)
        return "Width must be at least the rotation radius";
    if (params->h < params->n)
        return "Height must be at least the rotation radius";
    // Dividing avoids the overflow that w * h could have. 100 x 100 passes, since 10000 / 100 is
    // 100; 101 x 100 is refused.
    if (params->w > MAX_CELLS / params->h)
        return "Width and height must not be unreasonably large";
    /* A negative count would never scramble, and the generator would wait
     * for ever for an unsolved grid. */
    if (params->movetarget < 0)
        return "Number of shuffling moves must not be negative";
    // Work is turns times the n * n cells each one moves. For n = 20 on a 20 x 20 grid that is
    // 320001 * 400 = 128000400, over the bound, so it is refused.
    if (scramble_turns(params) * params->n * params->n > MAX_SCRAMBLE_WORK)
        return params->movetarget ? "Number of shuffling moves must not be unreasonably large"
                                  : "Rotation radius must not be unreasonably large";
    return nullptr;
}

/* Turns the n x n block at (x, y) by dir quarter turns, +1 anticlockwise. */
static void do_rotate(int *grid, int w, int, int n, bool orientable, int x, int y,
                      int dir)
{
    // Brings dir into 0..3. The remainder of a negative number is negative or zero in C++, hence
    // the added 4: -1 becomes 3, and -5 becomes 3 too.
    dir = ((dir % 4) + 4) % 4;
    if (!dir)
        return;
    int *base = grid + y * w + x;
    // Each pass moves one ring of four cells, and the bounds visit each ring once. For n = 4 that
    // is 2 * 2 rings, or 16 cells; for n = 3 it is 2 * 1 rings, or 8 cells, with the centre left
    // over.
    for (int i = 0; i < (n + 1) / 2; i++) {
        for (int j = 0; j < n / 2; j++) {
            int p[4];
            // The four places that a quarter turn maps onto each other, listed clockwise. For n =
            // 3 and i = j = 0 they are the corners, from the top left to the bottom left.
            p[0] = j * w + i;
            p[1] = i * w + (n - 1 - j);
            p[2] = (n - 1 - j) * w + (n - 1 - i);
            p[3] = (n - 1 - i) * w + j;
            // All four values are read before any is written, as each place is both a source and a
            // target.
            int g[4];
            for (int k = 0; k < 4; k++)
                g[k] = base[p[k]];
            for (int k = 0; k < 4; k++) {
                // Each place takes the value dir steps further clockwise, which moves the tiles
                // anticlockwise. With dir = 1 the block 1 2 / 3 4 becomes 2 4 / 1 3.
                int v = g[(k + dir) % 4];
                // Only the low two bits turn, wrapping without a carry into the number: tile 1
                // facing right is 7, and one more turn makes it 4, tile 1 upright.
                if (orientable)
                    v = (v & ~3) | ((v + dir) & 3);
                base[p[k]] = v;
            }
        }
    }
    // The centre tile of an odd block is in no ring. It stays where it is but still has to turn.
    if (orientable && (n & 1)) {
        int c = (n / 2) * w + n / 2;
        base[c] = (base[c] & ~3) | ((base[c] + dir) & 3);
    }
}

// Dividing by 4 drops the orientation from the comparison. Equal neighbours pass, which the
// one-number-per-row grids depend on. Orientation counts only when orientable is set.
static bool grid_complete(const int *grid, int wh, bool orientable)
{
    for (int i = 1; i < wh; i++)
        if (grid[i] / 4 < grid[i - 1] / 4)
            return false;
    if (orientable)
        for (int i = 0; i < wh; i++)
            if (grid[i] & 3)
                return false;
    return true;
}

// Starts from the solved grid and applies random turns, so the puzzle can be solved by undoing
// them. It relies on parameters that passed validate_params, since bw and bh must be positive.
static char *new_game_desc(const game_params *params, random_state *rs, char **,
                           bool)
{
    int w = params->w, h = params->h, n = params->n, wh = w * h;
    // The number of columns and rows in which a block's top-left tile can lie; counts has one
    // entry for each such position.
    int bw = w - n + 1, bh = h - n + 1;
    std::vector<int> grid((size_t)wh);
    std::vector<int> counts((size_t)(bw * bh));

    // The automatic total varies by 0 or 1. A 2 x 2 turn is one cycle of four tiles, an odd
    // permutation, so a fixed total would reach arrangements of only one parity when the tiles are
    // distinct.
    long long total;
    if (params->movetarget)
        total = params->movetarget;
    else
        total = (long long)random_upto(rs, 2) + 2LL * n * n * w * h;

    // Random turns can end on a solved grid again. In that case the scramble starts over, with the
    // random state further along.
    do {
        for (int i = 0; i < wh; i++)
            grid[(size_t)i] = (params->rowsonly ? i / w + 1 : i + 1) * 4;
        // counts holds the net turns each block has made since a block overlapping it last turned.
        std::fill(counts.begin(), counts.end(), 0);
        // With a single block position there is no overlapping block to reset its count. The limit
        // below would then reject both directions after two turns and the loop would never end, so
        // it is skipped.
        bool single = (w == n && h == n);
        for (long long done = 0; done < total;) {
            int x = (int)random_upto(rs, (unsigned long)bw);
            int y = (int)random_upto(rs, (unsigned long)bh);
            int d = (int)random_upto(rs, 2) * 2 - 1;
            int &c = counts[(size_t)(y * bw + x)];
            if (!single) {
                // Rejects a turn that takes back an earlier one, and a third turn the same way,
                // which equals one turn back. From a count of 1, -1 is refused and +1 gives 2; at
                // 2 both ways are refused until an overlapping block turns. A rejected draw does
                // not add to done.
                int nc = c + d;
                if (std::abs(nc) < std::abs(c) || std::abs(nc) > 2)
                    continue;
            }
            do_rotate(grid.data(), w, h, n, params->orientable, x, y, d);
            // Saved first because the loop below clears this block's own entry as well, and c
            // refers to that entry.
            int keep = c + d;
            /* Turning this block undoes nothing of an overlapping one's
             * history any more, so those may turn either way again. */
            for (int yy = std::max(0, y - n + 1); yy <= std::min(bh - 1, y + n - 1); yy++)
                for (int xx = std::max(0, x - n + 1); xx <= std::min(bw - 1, x + n - 1); xx++)
                    counts[(size_t)(yy * bw + xx)] = 0;
            counts[(size_t)(y * bw + x)] = keep;
            done++;
        }
    } while (grid_complete(grid.data(), wh, params->orientable));

    std::string ret;
    // Indexed by the low two bits of a tile; orient_of is its inverse, so the two must change
    // together.
    static const char orient[] = "uldr";
    for (int i = 0; i < wh; i++) {
        ret += std::to_string(grid[(size_t)i] / 4);
        // The letter also separates the numbers, so no comma is needed: "1u2l" against "1,2".
        if (params->orientable)
            ret += orient[grid[(size_t)i] & 3];
        else if (i < wh - 1)
            ret += ',';
    }
    return dupstr(ret.c_str());
}

// Gives -1 for any other character, including the end of the string, which lets validate_desc
// notice a missing letter.
static int orient_of(char c)
{
    switch (c) {
    case 'u': return 0;
    case 'l': return 1;
    case 'd': return 2;
    case 'r': return 3;
    default: return -1;
    }
}

// Accepts the format new_game_desc writes, with w * h numbers and nothing after the last. Repeated
// numbers pass, as one-number-per-row grids contain them.
static const char *validate_desc(const game_params *params, const char *desc)
{
    int wh = params->w * params->h;
    const char *p = desc;
    for (int i = 0; i < wh; i++) {
        int v;
        if (!read_decimal(&p, wh, &v))
            return "Not enough numbers in string";
        /* Tiles carry 1 .. w*h; anything larger could only overflow. */
        if (v > wh)
            return "Number out of range";
        if (params->orientable) {
            if (orient_of(*p) < 0)
                return "Expected orientation letter after number";
            p++;
        } else if (i < wh - 1) {
            if (*p != ',')
                return "Expected comma after number";
            p++;
        }
    }
    if (*p)
        return "Excess junk at end of string";
    return nullptr;
}

// Reads a description that validate_desc has accepted, so the result of read_decimal is not
// checked here.
static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    game_state *state = snew(game_state);
    state->w = params->w;
    state->h = params->h;
    state->n = params->n;
    state->orientable = params->orientable;
    int wh = state->w * state->h;
    state->grid = snewn(wh, int);
    const char *p = desc;
    for (int i = 0; i < wh; i++) {
        int v = 0;
        read_decimal(&p, wh, &v);
        int o = 0;
        if (params->orientable) {
            o = orient_of(*p);
            if (o < 0)
                o = 0;
        }
        // Skips the one character after the number, either the orientation letter or the comma.
        // Without orientation the last tile has nothing after it, and p must stay on the
        // terminator.
        if (*p)
            p++;
        state->grid[i] = v * 4 + o;
    }
    state->completed = 0;
    state->used_solve = false;
    state->movecount = 0;
    state->movetarget = params->movetarget;
    state->lastx = state->lasty = state->lastr = -1;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    int wh = state->w * state->h;
    // The structure copy above also copied the grid pointer. The new state needs an array of its
    // own, or free_game would free the same one twice.
    ret->grid = snewn(wh, int);
    std::memcpy(ret->grid, state->grid, (size_t)wh * sizeof(int));
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->grid);
    sfree(state);
}

// Needs no search: execute_move answers "S" by sorting the tiles, so neither the states nor the
// error output are used.
static char *solve_game(const game_state *, const game_state *, const char *,
                        const char **)
{
    return dupstr("S");
}

// Pads each number to the width of the largest so the columns line up, and follows it with an
// arrow when orientation matters. Every row ends in a newline.
static char *game_text_format(const game_state *state)
{
    int wh = state->w * state->h;
    int maxnum = 0;
    for (int i = 0; i < wh; i++)
        maxnum = std::max(maxnum, state->grid[i] / 4);
    char buf[40];
    int width = std::snprintf(buf, sizeof(buf), "%d", maxnum);
    static const char marks[] = "^<v>";
    std::string ret;
    for (int y = 0; y < state->h; y++)
        for (int x = 0; x < state->w; x++) {
            int v = state->grid[y * state->w + x];
            std::snprintf(buf, sizeof(buf), "%*d", width, v / 4);
            ret += buf;
            if (state->orientable)
                ret += marks[v & 3];
            ret += (x < state->w - 1 ? ' ' : '\n');
        }
    return dupstr(ret.c_str());
}

// The cursor is the top-left tile of the block it would turn, so it stays within 0..w-n and
// 0..h-n.
struct game_ui {
    int cur_x, cur_y;
    bool cur_visible;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

// True only for the step from unsolved to solved when neither state used "S". Undoing a winning
// move gives false, as the old state is then the completed one. Both the completion notice and the
// flash depend on it.
static bool reached_by_play(const game_state *oldstate, const game_state *newstate)
{
    return !oldstate->completed && newstate->completed && !oldstate->used_solve &&
        !newstate->used_solve;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && reached_by_play(oldstate, newstate))
        game_completed();
}

// Remembers what is on screen, so that game_redraw can leave out tiles that have not changed.
struct game_drawstate {
    bool started;
    int w, h, bgcolour;
    // For each tile, the drawn value * 16 plus its cursor edge flags, or -1 when it must be drawn
    // again.
    int *grid;
    int tilesize;
    int cur_x, cur_y;
};

// These macros need a variable named ds in scope. COORD gives the pixel at which a tile column or
// row starts, after a border of half a tile.
#define TILE_SIZE (ds->tilesize)
#define BORDER (TILE_SIZE / 2)
#define HIGHLIGHT_WIDTH (TILE_SIZE / 20)
#define COORD(x) ((x) * TILE_SIZE + BORDER)

// Turns input into a move string for execute_move, MOVE_UI_UPDATE when only the cursor changed, or
// null when there is nothing to do. The game state itself is not touched.
static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    int w = state->w, h = state->h, n = state->n;
    int dir = 0, bx = -1, by = -1;
    char buf[80];

    // button keeps the keypad flag, which the digit branch below tests; plain has no modifier bits
    // at all.
    button &= ~(KEYMOD_FIRST | KEYMOD_SECOND);
    int plain = button & ~KEYMOD_MASK;

    if (IS_CURSOR_MOVE(plain)) {
        int nx = ui->cur_x, ny = ui->cur_y;
        if (plain == CURSOR_LEFT)
            nx--;
        else if (plain == CURSOR_RIGHT)
            nx++;
        else if (plain == CURSOR_UP)
            ny--;
        else
            ny++;
        // A step that would push the block off the grid leaves the cursor where it is, but still
        // makes it visible.
        if (nx >= 0 && nx <= w - n && ny >= 0 && ny <= h - n) {
            ui->cur_x = nx;
            ui->cur_y = ny;
        }
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        int ts = TILE_SIZE;
        // Picks the block whose centre is nearest the click. With 48-pixel tiles and n = 2 this is
        // x / 48 - 1, so x from 48 to 95 gives column 0, whose centre is at 72. Adding ts and
        // subtracting 1 at the end matters because division rounds towards zero: a click at x = 30
        // gives -1 and is refused instead of landing on column 0.
        bx = (x + ts - ts / 2 - ts * (n - 1) / 2) / ts - 1;
        by = (y + ts - ts / 2 - ts * (n - 1) / 2) / ts - 1;
        if (bx < 0 || bx > w - n || by < 0 || by > h - n)
            return nullptr;
        ui->cur_visible = false;
        dir = (button == MOUSE_PRESS_LEFT ? 1 : -1);
    } else if (IS_CURSOR_SELECT(plain)) {
        // The first press only shows the cursor, so a block the player cannot see marked is not
        // turned.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        bx = ui->cur_x;
        by = ui->cur_y;
        dir = (plain == CURSOR_SELECT ? 1 : -1);
    } else if ((plain >= 'a' && plain <= 'd') || (plain >= 'A' && plain <= 'D')) {
        // The letters name the corner blocks: bit 0 of k means right and bit 1 means bottom, so
        // 'a' is top left and 'd' bottom right. Lower case turns anticlockwise, upper case
        // clockwise.
        int k = (plain | 0x20) - 'a';
        bx = (k & 1) ? w - n : 0;
        by = (k & 2) ? h - n : 0;
        dir = (plain >= 'a' ? 1 : -1);
    } else if ((button & KEYMOD_KEYPAD) && plain >= '1' && plain <= '9') {
        int k = plain - '1';
        int col = k % 3, row = 2 - k / 3; /* keypad: 7 8 9 on the top row */
        // A middle column exists only if a block can sit exactly in the centre. For w = 4 and n =
        // 2 it starts at column 1; for w = 3 and n = 2 there is none and the key does nothing.
        // Rows work the same way.
        if (col == 1) {
            if ((w - n) % 2)
                return nullptr;
            bx = (w - n) / 2;
        } else {
            bx = col ? w - n : 0;
        }
        if (row == 1) {
            if ((h - n) % 2)
                return nullptr;
            by = (h - n) / 2;
        } else {
            by = row ? h - n : 0;
        }
        dir = 1;
    } else {
        return nullptr;
    }

    std::snprintf(buf, sizeof(buf), "M%d,%d,%d", bx, by, dir);
    return dupstr(buf);
}

// Returns a new state and leaves from unchanged, or returns null for a move that does not parse or
// does not fit the grid.
static game_state *execute_move(const game_state *from, const char *move)
{
    if (!std::strcmp(move, "S")) {
        game_state *ret = dup_game(from);
        int wh = ret->w * ret->h;
        // Sorting the stored values orders them by number first, with orientation only breaking
        // ties, so clearing the orientation bits afterwards cannot upset the order.
        std::sort(ret->grid, ret->grid + wh);
        for (int i = 0; i < wh; i++)
            ret->grid[i] &= ~3;
        ret->used_solve = true;
        // Equal counts make the status bar start at 0 moves since the solve. The nonzero completed
        // also keeps later turns from counting as a win.
        ret->completed = ret->movecount = 1;
        /* Nothing turned: no animation for this step. */
        ret->lastx = ret->lasty = ret->lastr = -1;
        return ret;
    }

    // The chain of tests stops at the first mismatch, so a short string is not read past its end
    // and x, y and dir are used only when all three were read.
    const char *p = move;
    int x, y, dir;
    /* Any number of quarter turns reads, so that only a whole number of
     * full turns is refused below. */
    if (*p++ != 'M' || !read_signed_decimal(&p, MAX_CELLS, &x) || *p++ != ',' ||
        !read_signed_decimal(&p, MAX_CELLS, &y) || *p++ != ',' ||
        !read_signed_decimal(&p, 999999999, &dir) || *p)
        return nullptr;
    // do_rotate does no bounds checking, so a block reaching outside the grid has to be stopped
    // here.
    if (x < 0 || x > from->w - from->n || y < 0 || y > from->h - from->n)
        return nullptr;
    /* A whole number of full turns changes nothing; refuse it rather than
     * count it. */
    if (dir % 4 == 0)
        return nullptr;

    game_state *ret = dup_game(from);
    do_rotate(ret->grid, ret->w, ret->h, ret->n, ret->orientable, x, y, dir);
    ret->movecount++;
    ret->lastx = x;
    ret->lasty = y;
    // Stored as given, not reduced to 0..3, so a move of 3 is animated as three quarter turns
    // anticlockwise rather than one clockwise.
    ret->lastr = dir;
    if (!ret->completed && grid_complete(ret->grid, ret->w * ret->h, ret->orientable))
        ret->completed = ret->movecount;
    return ret;
}

// The border is halved and then doubled to match the rounding in BORDER: with 49-pixel tiles and w
// = 3 the width is 48 + 147 = 195.
static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = (tilesize / 2) * 2 + tilesize * params->w;
    *y = (tilesize / 2) * 2 + tilesize * params->h;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

// Returns three floats per colour, in the order of the colour enum.
static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    // Fills in the background, highlight and lowlight first; the loop derives the others from that
    // background.
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    for (int i = 0; i < 3; i++) {
        float bg = ret[COL_BACKGROUND * 3 + i];
        ret[COL_TEXT * 3 + i] = 0.0F;
        ret[COL_HIGHLIGHT_GENTLE * 3 + i] = std::min(1.0F, bg * 1.1F);
        ret[COL_LOWLIGHT_GENTLE * 3 + i] = bg * 0.9F;
        // Keeps the red part and halves green and blue, which gives a reddish cursor. The darker
        // cursor shade on the next line is computed from this one, so it has to come second.
        ret[COL_HICURSOR * 3 + i] = (i == 0 ? bg : bg * 0.5F);
        ret[COL_LOCURSOR * 3 + i] = 0.6F * ret[COL_HICURSOR * 3 + i];
    }
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    int wh = state->w * state->h;
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    ds->bgcolour = COL_BACKGROUND;
    ds->grid = snewn(wh, int);
    // -1 equals no value game_redraw can ask for, so the first redraw draws every tile.
    for (int i = 0; i < wh; i++)
        ds->grid[i] = -1;
    ds->tilesize = 0;
    ds->cur_x = ds->cur_y = -state->n;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->grid);
    sfree(ds);
}

/* Cursor outline flags of a tile's edges. */
enum { EDGE_TOP = 1, EDGE_LEFT = 2, EDGE_RIGHT = 4, EDGE_BOTTOM = 8 };

// Gives the sides of tile (x, y) that lie on the outline of the n x n block at (cx, cy), and 0 for
// a tile outside it. Corner tiles get two flags. The flags fit in four bits, which game_redraw
// relies on when it packs them.
static int cursor_edges(int x, int y, int cx, int cy, int n)
{
    if (x < cx || x >= cx + n || y < cy || y >= cy + n)
        return 0;
    int e = 0;
    if (y == cy)
        e |= EDGE_TOP;
    if (x == cx)
        e |= EDGE_LEFT;
    if (x == cx + n - 1)
        e |= EDGE_RIGHT;
    if (y == cy + n - 1)
        e |= EDGE_BOTTOM;
    return e;
}

/* Rotates (px, py) anticlockwise on screen about (cx, cy). */
static void rotate_point(int &px, int &py, double cx, double cy, double c, double s)
{
    // Screen y grows downwards, hence these signs: with c = 0 and s = 1, a point one pixel to the
    // right of the centre moves to one pixel above it.
    double dx = px - cx, dy = py - cy;
    double rx = dx * c + dy * s, ry = -dx * s + dy * c;
    px = (int)(rx + cx + 0.5);
    py = (int)(ry + cy + 0.5);
}

// Picks the shade of a side from the direction it faces, in steps of a sixteenth of a half turn.
// At rest, the top and left sides get COL_HIGHLIGHT and the right and bottom ones COL_LOWLIGHT.
// The entries on both sides of those four directions are equal, so a rounding error in phi does
// not change the colour.
static int edge_colour(double phi)
{
    static const int shades[32] = {4, 5, 5, 5, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                   2, 3, 3, 3, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    int idx = (int)std::floor((phi + 2 * PI) / (PI / 16));
    // The double remainder keeps the index in 0..31 even when the angle is more than a full turn
    // below zero.
    return shades[((idx % 32) + 32) % 32];
}

/*
 * Draws one tile with its top-left corner at (x, y), turned by angle
 * (anticlockwise, radians) about (cx, cy). edges marks cursor outline.
 */
static void draw_tile(drawing *dr, game_drawstate *ds, const game_state *state, int x,
                      int y, int tile, int facecolour, double cx, double cy, double angle,
                      int edges)
{
    int ts = TILE_SIZE;
    double c = std::cos(angle), s = std::sin(angle);
    auto pt = [&](int px, int py, int *out) {
        rotate_point(px, py, cx, cy, c, s);
        out[0] = px;
        out[1] = py;
    };

    int tl[2], tr[2], br[2], bl[2], mid[2];
    pt(x, y, tl);
    pt(x + ts - 1, y, tr);
    pt(x + ts - 1, y + ts - 1, br);
    pt(x, y + ts - 1, bl);
    pt(x + ts / 2, y + ts / 2, mid);

    // Each side is a triangle from two corners to the middle of the tile. phi is the direction it
    // faces, including the current turn, so the shading changes as the block moves.
    struct {
        const int *a, *b;
        double phi;
        int edge;
    } sides[4] = {
        {tr, br, angle, EDGE_RIGHT},
        {br, bl, angle - PI / 2, EDGE_BOTTOM},
        {bl, tl, angle + PI, EDGE_LEFT},
        {tl, tr, angle + PI / 2, EDGE_TOP},
    };
    for (auto &sd : sides) {
        int col = edge_colour(sd.phi);
        // The cursor colours replace only the shades the sides have at rest. Turning tiles are
        // drawn with edges 0 and show no cursor.
        if (edges & sd.edge) {
            if ((sd.edge & (EDGE_TOP | EDGE_LEFT)) && col == COL_HIGHLIGHT)
                col = COL_HICURSOR;
            if ((sd.edge & (EDGE_RIGHT | EDGE_BOTTOM)) && col == COL_LOWLIGHT)
                col = COL_LOCURSOR;
        }
        int coords[6] = {sd.a[0], sd.a[1], sd.b[0], sd.b[1], mid[0], mid[1]};
        draw_polygon(dr, coords, 3, col, col);
    }

    // The face is drawn over the four triangles, leaving only a rim hw pixels wide visible, so it
    // must come after them.
    int hw = HIGHLIGHT_WIDTH;
    int f[8];
    pt(x + hw, y + hw, f);
    pt(x + ts - 1 - hw, y + hw, f + 2);
    pt(x + ts - 1 - hw, y + ts - 1 - hw, f + 4);
    pt(x + hw, y + ts - 1 - hw, f + 6);
    draw_polygon(dr, f, 4, facecolour, facecolour);

    if (state->orientable) {
        /* A small triangle on the side the tile faces. */
        double oa = angle + (tile & 3) * (PI / 2);
        double tcx = x + ts / 2, tcy = y + ts / 2;
        // With 48-pixel tiles the tip lies 4 pixels from the edge, the base 16, and the base
        // reaches 12 pixels to each side. It is laid out pointing up and then rotated.
        int near_d = hw + 2, far_d = ts / 3;
        int half = (far_d - near_d);
        int tri[6] = {x + ts / 2, y + near_d, x + ts / 2 - half, y + far_d,
                      x + ts / 2 + half, y + far_d};
        for (int k = 0; k < 3; k++) {
            /* First by the tile's own orientation about its centre, then by
             * the turn in progress about the block centre. */
            rotate_point(tri[2 * k], tri[2 * k + 1], tcx, tcy, std::cos(oa - angle),
                         std::sin(oa - angle));
            rotate_point(tri[2 * k], tri[2 * k + 1], cx, cy, c, s);
        }
        draw_polygon(dr, tri, 3, COL_LOWLIGHT_GENTLE, COL_LOWLIGHT_GENTLE);
    }

    char str[40];
    std::snprintf(str, sizeof(str), "%d", tile / 4);
    // Only the position of the number is rotated; the digits stay upright during a turn.
    int tx = x + ts / 2, ty = y + ts / 2;
    rotate_point(tx, ty, cx, cy, c, s);
    draw_text(dr, tx, ty, FONT_VARIABLE, ts / 3, ALIGN_VCENTRE | ALIGN_HCENTRE, COL_TEXT, str);
}

// Draws the block in motion afresh on every frame, then only those other tiles that differ from
// what ds->grid remembers.
static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int dir, const game_ui *ui, float animtime,
                        float flashtime)
{
    int w = state->w, h = state->h, n = state->n, ts = TILE_SIZE;
    int bgcolour;
    // The faces of all tiles take this colour, so a change of flash frame redraws the whole grid.
    if (flashtime > 0) {
        int frame = (int)(flashtime / FLASH_FRAME);
        bgcolour = (frame % 2 ? COL_LOWLIGHT : COL_HIGHLIGHT);
    } else {
        bgcolour = COL_BACKGROUND;
    }

    if (!ds->started) {
        int total_w = (ts / 2) * 2 + ts * w, total_h = (ts / 2) * 2 + ts * h;
        draw_rect(dr, 0, 0, total_w, total_h, COL_BACKGROUND);
        draw_update(dr, 0, 0, total_w, total_h);

        int X0 = ts / 2 - ts / 20, Y0 = X0;
        int X1 = ts / 2 + ts * w + ts / 20 - 1, Y1 = ts / 2 + ts * h + ts / 20 - 1;
        int coords[10] = {X1, Y1, X1, Y0, X1 - ts, Y0 + ts, X0 + ts, Y1 - ts, X0, Y1};
        draw_polygon(dr, coords, 5, COL_HIGHLIGHT, COL_HIGHLIGHT);
        // Replacing the first corner turns the lower right shape into the upper left one, so the
        // second polygon covers the other half of the frame.
        coords[0] = X0;
        coords[1] = Y0;
        draw_polygon(dr, coords, 5, COL_LOWLIGHT, COL_LOWLIGHT);
        ds->started = true;
    }

    /* The block turning in this frame, if any. */
    int rx = -1, ry = -1, rdir = 0;
    double angle = 0;
    if (oldstate) {
        // Going forward, the turn is recorded in the new state. On an undo it is in the state
        // being left, and it is played in the opposite direction.
        const game_state *src = (dir > 0 ? state : oldstate);
        if (src->lastx >= 0) {
            rx = src->lastx;
            ry = src->lasty;
            rdir = (dir > 0 ? src->lastr : -src->lastr);
            float T = (float)std::sqrt((double)(n - 1)) * ANIM_PER_RADIUS_UNIT;
            // The tiles in state are already in their final places, so they start turned back and
            // settle at 0. With rdir = 1 and n = 2 the angle runs from -90 degrees through -45 at
            // time 0.065 to 0 at 0.13.
            angle = -rdir * (PI / 2) * (1.0 - animtime / T);
        }
    }

    // At -n the cursor block ends just before column 0 and row 0, so a hidden cursor touches no
    // tile.
    int cx = ui->cur_visible ? ui->cur_x : -n, cy = ui->cur_visible ? ui->cur_y : -n;

    if (rx >= 0) {
        int bx = COORD(rx), by = COORD(ry);
        // The square is cleared because turned tiles do not cover it fully, and clipped because
        // their corners swing out over the neighbours.
        draw_rect(dr, bx, by, ts * n, ts * n, bgcolour);
        clip(dr, bx, by, ts * n, ts * n);
        double ccx = bx + ts * n / 2.0, ccy = by + ts * n / 2.0;
        for (int yy = ry; yy < ry + n; yy++)
            for (int xx = rx; xx < rx + n; xx++) {
                draw_tile(dr, ds, state, COORD(xx), COORD(yy), state->grid[yy * w + xx],
                          bgcolour, ccx, ccy, angle, 0);
                // Marks the tile as out of date, so it is drawn at rest with its cursor edges once
                // the turn is over.
                ds->grid[yy * w + xx] = -1;
            }
        unclip(dr);
        draw_update(dr, bx, by, ts * n, ts * n);
    }

    for (int yy = 0; yy < h; yy++)
        for (int xx = 0; xx < w; xx++) {
            if (rx >= 0 && xx >= rx && xx < rx + n && yy >= ry && yy < ry + n)
                continue;
            int i = yy * w + xx;
            int edges = cursor_edges(xx, yy, cx, cy, n);
            // Packs the tile and its edge flags into one number: tile 5 facing down with the top
            // and left edges marked is 22 * 16 + 3 = 355.
            int want = state->grid[i] * 16 + edges;
            if (ds->grid[i] == want && ds->bgcolour == bgcolour)
                continue;
            draw_tile(dr, ds, state, COORD(xx), COORD(yy), state->grid[i], bgcolour, 0, 0,
                      0.0, edges);
            draw_update(dr, COORD(xx), COORD(yy), ts, ts);
            ds->grid[i] = want;
        }
    // Stored only after the loop, as each tile in it is compared with the colour of the previous
    // redraw.
    ds->bgcolour = bgcolour;
    ds->cur_x = cx;
    ds->cur_y = cy;

    // During an animation the old state supplies the text, so the move count changes only when the
    // turn has finished.
    const game_state *st = oldstate ? oldstate : state;
    char statusbuf[256];
    int len;
    if (st->used_solve)
        len = std::snprintf(statusbuf, sizeof(statusbuf), "Moves since auto-solve: %d",
                            st->movecount - st->completed);
    else
        len = std::snprintf(statusbuf, sizeof(statusbuf), "%sMoves: %d",
                            st->completed ? "COMPLETED! " : "",
                            st->completed ? st->completed : st->movecount);
    // Appended at len, directly after whichever text was written above.
    if (st->movetarget)
        std::snprintf(statusbuf + len, sizeof(statusbuf) - (size_t)len, " (target %d)",
                      st->movetarget);
    status_bar(dr, statusbuf);
}

// Chooses the state that recorded the turn in the same way as game_redraw. A step without a turn,
// such as "S", has length 0 and appears at once.
static float game_anim_length(const game_state *oldstate, const game_state *newstate,
                              int dir, game_ui *)
{
    const game_state *src = (dir > 0 ? newstate : oldstate);
    if (src->lastx < 0)
        return 0.0F;
    return (float)std::sqrt((double)(newstate->n - 1)) * ANIM_PER_RADIUS_UNIT;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    return reached_by_play(oldstate, newstate) ? FLASH_TIME : 0.0F;
}

// A const object at namespace scope is local to its file in C++; this declaration gives the table
// external linkage so that other files can refer to it.
extern const game rotablock;
// The functions above are static and are reached from outside through this table. Designated
// initialisers must follow the order in which game declares its members.
const game rotablock = {
    .name = "Rotablock",
    .help_topic = "games.rotablock",
    .help_id = "rotablock",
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

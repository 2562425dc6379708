/*
 * sapper.cpp: the mine-finding game.
 *
 * A w x h grid of covered squares hides n mines. Opening a square shows how
 * many of its neighbours hold mines, or kills the player. The layout is
 * made only when the first square is opened, around that square, and (when
 * asked for) so that the whole grid can be cleared by deduction alone. The
 * generated layout then replaces the game's description, so that saving or
 * restarting replays the same mines. The generator and the solver are
 * sapper_solver.cpp.
 *
 * Parameters: "W[xH][nN][a]": W and H the width and height (a single
 * number a square), N the number of mines (a tenth of the squares when
 * left out), "a" when the layout need not be clearable by deduction.
 *
 * Description: either "rN,U,RS", a layout still to be made at the first
 * opening: N mines, U 'u' (clearable by deduction) or 'a', RS the encoded
 * random state; or "X,Y,MHEX", a layout made: (X,Y) the square opened
 * first, then 'm' (the bitmap scrambled) or 'u' (plain) and the mine
 * bitmap in hex digits, one bit a square row by row (the "X,Y," part and
 * the letter may be left out).
 *
 * Moves: "S" shows the whole layout; otherwise elements separated by ';',
 * each a letter and "X,Y": "F" toggles a flag, "O" opens a square, "C"
 * opens every covered, unflagged neighbour of the square.
 */
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvanix.h"
#include "sapper_solver.h"

using namespace sapper_mines;

// Runs a game whose mines may not exist yet when play begins. new_game either reads a bitmap of
// mines or keeps a random state, from which the first open_square generates the layout. The
// positions of a game share that layout through a counted object, while each owns its grid of
// shown values. interpret_move turns input into a text move, execute_move applies it to a copy,
// and game_redraw paints the squares whose shown value changed. Deaths and completion live in the
// ui, so they outlast an undo.
#define FLASH_FRAME 0.13F

/* Larger grids cannot be shown on any screen we run on. */
#define MAX_CELLS 10000

// COL_1 to COL_8 must stay in sequence, since draw_tile computes COL_1 + digit - 1, and NCOLOURS
// must stay last, as it sizes the colour array.
enum {
    COL_BACKGROUND, COL_BACKGROUND2,
    COL_1, COL_2, COL_3, COL_4, COL_5, COL_6, COL_7, COL_8,
    COL_MINE, COL_BANG, COL_CROSS, COL_FLAG, COL_FLAGBASE, COL_QUERY,
    COL_HIGHLIGHT, COL_LOWLIGHT, COL_WRONGNUMBER, COL_CURSOR,
    NCOLOURS
};

struct game_params {
    int w, h, n;
    bool unique;
};

/* The mine layout, shared by every position of one game. */
struct shared_layout {
    // Number of states pointing here: dup_game raises it, and free_game lowers it and releases the
    // layout at zero.
    int refcount;
    char *mines;       /* w*h, 1 = mine; null until the first opening */
    int n;             /* requested mines, from a deferred description */
    bool unique;
    random_state *rs;  /* generates the layout; freed once it has */
    midend *me;        /* told of the description that replaces ours */
};

// One position. The grid is its own but the layout is shared, so mines generated from one position
// appear in the others too.
struct game_state {
    int w, h;
    bool dead, won, solve_used;
    shared_layout *layout;
    signed char *grid; /* -2 covered, -1 flagged, 0..8 opened, 65 the fatal mine */
};

// Kept apart from the positions, so undo leaves it alone. press_x and press_y name the square held
// down, -1 for none; a press_radius of 1 presses its neighbours as well. chord_ok tells a release
// whether it may open the neighbours of a number.
struct game_ui {
    int press_x, press_y, press_radius;
    bool chord_ok;
    bool death_flash;
    int deaths;
    bool completed;
    int cur_x, cur_y;
    bool cur_visible;
};

// grid holds the values last painted, among them codes that game_state does not use: -22 for a
// square held down, 0x21 .. 0x28 for a number with too many flags around it, and -99 for nothing
// painted yet.
struct game_drawstate {
    int w, h;
    bool started;
    int tilesize;
    int bg;
    signed char *grid;
    int cur_x, cur_y;
};

namespace {

const game_params sapper_presets[] = {
    {9, 9, 10, true},
    {9, 9, 35, true},
    {16, 16, 40, true},
    {16, 16, 99, true},
    {30, 16, 99, true},
    {30, 16, 170, true},
};

// Saturates instead of wrapping, so that an oversized product stays huge and cannot turn into a
// plausible mine count.
int clamp_int(long long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

const char *skip_digits(const char *p)
{
    while (is_digit(*p))
        p++;
    return p;
}

// A character that is not a hex digit counts as 0.
int hexval(char c)
{
    int v = hexdigit_value(c);
    return v < 0 ? 0 : v;
}

}  // namespace

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 9;
    ret->n = 10;
    ret->unique = true;
    return ret;
}

// An index outside the table gives false and leaves both outputs unwritten. On success the caller
// owns the name and the params.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(sapper_presets) / sizeof(sapper_presets[0])))
        return false;
    game_params *ret = snew(game_params);
    *ret = sapper_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d, %d mines", ret->w, ret->h, ret->n);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *params, const char *p)
{
    p = read_wxh(p, &params->w, &params->h);
    if (*p == 'n') {
        p++;
        params->n = atoi_sat(p);
        // atoi_sat does not move p, so the number is stepped over here, with any decimal point,
        // before the letters are scanned.
        while (*p && (*p == '.' || is_digit(*p)))
            p++;
    } else {
        // A tenth rounded down: 9x9 gives 8. The product is formed in long long because the sizes
        // have not been validated at this point.
        params->n = clamp_int((long long)params->w * params->h / 10);
    }
    /* Decoding only ever clears the solubility guarantee. */
    for (; *p; p++)
        if (*p == 'a')
            params->unique = false;
}

// The short form carries the size alone. The full form adds the mines and, for a layout without
// the guarantee, the letter, as in "9x9n10a".
static char *encode_params(const game_params *params, bool full)
{
    char buf[100];
    int len = std::snprintf(buf, sizeof(buf), "%dx%d", params->w, params->h);
    if (full) {
        len += std::snprintf(buf + len, sizeof(buf) - (size_t)len, "n%d", params->n);
        if (!params->unique)
            std::snprintf(buf + len, sizeof(buf) - (size_t)len, "a");
    }
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // The size takes the first two items; custom_params relies on the mines being at index 2 and
    // the switch at index 3.
    config_item *ret = snewn(5, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("Mines", params->n);
    ret[3] = cfg_bool("Ensure solubility", params->unique);
    ret[4] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    // For "20%" on a 16x16 grid the number read here is 20, and the share taken below makes it 20
    // * 256 / 100 = 51.
    ret->n = atoi_sat(cfg[2].sval);
    /* "20%" asks for that share of the squares. */
    if (std::strchr(cfg[2].sval, '%'))
        ret->n = clamp_int((long long)ret->n * ret->w * ret->h / 100);
    ret->unique = cfg[3].ival != 0;
    return ret;
}

// Returns null for usable parameters, else the message. Nine squares must stay free and n may not
// be negative, so a grid of fewer than nine squares is refused whatever n is, while 9x9 takes at
// most 72 mines.
static const char *validate_params(const game_params *params, bool full)
{
    /* A two-wide strip has pairs of squares nothing can tell apart, so a
     * layout needing no guess may not exist. */
    if (full && params->unique && (params->w <= 2 || params->h <= 2))
        return "Width and height must both be greater than two";
    if (const char *err = check_grid_size(params->w, params->h, 1, MAX_CELLS,
                                          "Width and height must both be at least one"))
        return err;
    if (params->n < 0)
        return "Mine count may not be negative";
    /* Nine squares stay free for the first opening's neighbourhood. */
    if (params->n > params->w * params->h - 9)
        return "Too many mines for grid size";
    return nullptr;
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool interactive)
{
    // Both draws come before the branch, so the random state saved in an interactive description
    // is the one that follows them. Moving or dropping them would change the layout a given seed
    // leads to.
    int x = (int)random_upto(rs, (unsigned long)params->w);
    int y = (int)random_upto(rs, (unsigned long)params->h);

    if (interactive) {
        /* The layout waits for the player's first opening. */
        char *rsdesc = random_state_encode(rs);
        std::string ret = "r" + std::to_string(params->n) + "," +
            (params->unique ? "u" : "a") + "," + rsdesc;
        sfree(rsdesc);
        return dupstr(ret.c_str());
    }

    // With no player to wait for, the random square stands in for the first opening and the layout
    // is made at once.
    char *grid = minegen(params->w, params->h, params->n, x, y, params->unique, rs);
    char *ret = describe_layout(grid, params->w * params->h, x, y, true);
    sfree(grid);
    return ret;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    int w = params->w, h = params->h, area = w * h;
    const char *p = desc;

    // Neither a coordinate nor a hex digit starts with 'r', so this one letter tells the two forms
    // apart.
    if (*p == 'r') {
        p++;
        int n;
        if (!read_decimal(&p, MAX_CELLS, &n))
            return "No initial mine count in game description";
        if (*p != ',')
            return "No ',' after initial x-coordinate in game description";
        p++;
        if (*p != 'u' && *p != 'a')
            return "No uniqueness specifier in game description";
        bool unique = (*p == 'u');
        p++;
        if (*p != ',')
            return "No ',' after uniqueness specifier in game description";
        /* Only what the generator can make: anything else would stop it
         * or never let it finish at the first opening. */
        if (n > area - 9)
            return "Too many mines for grid size";
        if (unique && (w <= 2 || h <= 2))
            return "Width and height must both be greater than two";
        return nullptr;
    }

    int x;
    // The coordinates are optional, so a failed read is no error here. Once x is present, though,
    // y and both commas are required.
    if (read_decimal(&p, MAX_CELLS, &x)) {
        if (x >= w)
            return "Initial x-coordinate was out of range";
        if (*p != ',')
            return "No ',' after initial x-coordinate in game description";
        p++;
        int y;
        if (!read_decimal(&p, MAX_CELLS, &y))
            return "No initial y-coordinate in game description";
        if (y >= h)
            return "Initial y-coordinate was out of range";
        if (*p != ',')
            return "No ',' after initial y-coordinate in game description";
        p++;
    }
    if (*p == 'u' || *p == 'm')
        p++;
    // One hex digit covers four squares, rounded up: 81 squares take (81 + 3) / 4 = 21 digits.
    if (std::strlen(p) != (size_t)((area + 3) / 4))
        return "Game description is wrong length";
    return nullptr;
}

// The square itself is counted along with its neighbours. That adds nothing, because the callers
// ask only about squares without a mine, and so the result is 0 .. 8. The layout must exist.
static int count_neighbour_mines(const game_state *state, int x, int y)
{
    const char *mines = state->layout->mines;
    int n = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int xx = x + dx, yy = y + dy;
            if (xx >= 0 && xx < state->w && yy >= 0 && yy < state->h &&
                mines[yy * state->w + xx])
                n++;
        }
    return n;
}

/* Opens a square: -1 when it held a mine, else 0. */
static int open_square(game_state *state, int x, int y)
{
    // Changes the state in place, so it is used on one that nobody else holds yet: the state
    // new_game is building or the copy made by execute_move. The square must lie inside the grid.
    int w = state->w, h = state->h;
    shared_layout *layout = state->layout;

    if (!layout->mines) {
        /* The first opening: make the layout around it, and let the
         * description name it from now on. */
        layout->mines = minegen(w, h, layout->n, x, y, layout->unique, layout->rs);
        char *desc = describe_layout(layout->mines, w * h, x, y, true);
        // strchr yields the tail from 'm' on, the same bitmap without its "X,Y," part; new_game
        // opens no square when given that tail.
        if (layout->me)
            midend_supersede_game_desc(layout->me, desc, std::strchr(desc, 'm'));
        sfree(desc);
        // The random state has served its one use. Clearing the pointer keeps free_game from
        // freeing it a second time.
        random_free(layout->rs);
        layout->rs = nullptr;
    }

    // Hitting a mine changes this one square and sets dead; the rest of the grid stays as it was.
    if (layout->mines[y * w + x]) {
        state->dead = true;
        state->grid[y * w + x] = 65;
        return -1;
    }

    /* Open the square and, through squares showing 0, its whole mine-free
     * region. Flagged squares are left alone. */
    std::vector<int> pending{y * w + x};
    // -10 marks a square as waiting. It differs from -2, so no square is queued twice, and a
    // waiting square gets its number when popped, so no mark remains at the end.
    state->grid[y * w + x] = -10;
    while (!pending.empty()) {
        int i = pending.back();
        pending.pop_back();
        int px = i % w, py = i / w;
        int v = count_neighbour_mines(state, px, py);
        state->grid[i] = (signed char)v;
        // The opening spreads through a 0 alone. Such a square has no mine around it, so nothing
        // pushed below can be a mine.
        if (v != 0)
            continue;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int xx = px + dx, yy = py + dy;
                if (xx >= 0 && xx < w && yy >= 0 && yy < h &&
                    state->grid[yy * w + xx] == -2) {
                    state->grid[yy * w + xx] = -10;
                    pending.push_back(yy * w + xx);
                }
            }
    }

    /* Won when only mines remain covered. */
    int ncovered = 0, nmines = 0;
    // Flagged squares count as covered too, so correct flags are not required: on 9x9 with 10
    // mines, opening the 71 free squares wins.
    for (int i = 0; i < w * h; i++) {
        if (state->grid[i] < 0)
            ncovered++;
        if (layout->mines[i])
            nmines++;
    }
    if (ncovered == nmines) {
        // Whatever is still covered gets a flag, including squares the player never marked.
        for (int i = 0; i < w * h; i++)
            if (state->grid[i] < 0)
                state->grid[i] = -1;
        state->won = true;
    }
    return 0;
}

// Expects a description that validate_desc has accepted. The form starting with 'r' returns early
// with no mines; the other fills the layout and, if a first square is given, opens it again.
static game_state *new_game(midend *me, const game_params *params, const char *desc)
{
    int w = params->w, h = params->h, area = w * h;
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->dead = state->won = state->solve_used = false;
    state->grid = snewn(area, signed char);
    // An element is one byte, so memset can store the value -2.
    std::memset(state->grid, -2, (size_t)area);

    shared_layout *layout = snew(shared_layout);
    layout->refcount = 1;
    layout->mines = nullptr;
    layout->n = 0;
    layout->unique = true;
    layout->rs = nullptr;
    layout->me = nullptr;
    state->layout = layout;

    const char *p = desc;
    if (*p == 'r') {
        p++;
        read_decimal(&p, MAX_CELLS, &layout->n);
        if (*p == ',')
            p++;
        layout->unique = (*p != 'a');
        if (*p)
            p++;
        if (*p == ',')
            p++;
        layout->rs = random_state_decode(p);
        // Set just for a layout still to be made, since that is when the description has to be
        // replaced.
        layout->me = me;
        return state;
    }

    // -1 stands for no first opening, in which case the test at the end opens nothing.
    int x = -1, y = -1;
    if (read_decimal(&p, MAX_CELLS, &x)) {
        if (*p)
            p++;
        read_decimal(&p, MAX_CELLS, &y);
        if (*p)
            p++;
    }
    bool masked = false;
    if (*p == 'm') {
        masked = true;
        p++;
    } else if (*p == 'u') {
        p++;
    }

    int ndigits = (area + 3) / 4;
    assert(std::strlen(p) >= (size_t)ndigits);
    std::vector<unsigned char> bmp((size_t)((area + 7) / 8 + 1), 0);
    // Two digits share a byte, the first in the high half: "a5" becomes 0xA5.
    for (int i = 0; i < ndigits; i++)
        bmp[(size_t)(i / 2)] |= (unsigned char)(hexval(p[i]) << ((i % 2) ? 0 : 4));
    // Works on the packed bitmap, so it has to follow the last digit and come before the first bit
    // is read.
    if (masked)
        obfuscate_bitmap(bmp.data(), area, true);

    layout->mines = snewn(area, char);
    // The first square is the top bit of the first byte. Square 10 is found in byte 1 with the
    // mask 0x80 >> 2.
    for (int i = 0; i < area; i++)
        layout->mines[i] = (bmp[(size_t)(i / 8)] & (0x80 >> (i % 8))) ? 1 : 0;

    // The mines are in place by now, so open_square uses them and does not generate any.
    if (x >= 0 && y >= 0 && x < w && y < h)
        open_square(state, x, y);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The grid is copied, whereas the layout pointer stays shared and is accounted for by the
    // raised count below.
    ret->grid = snewn(state->w * state->h, signed char);
    std::memcpy(ret->grid, state->grid, (size_t)(state->w * state->h));
    ret->layout->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    // The last position to go releases the layout, along with the random state if it was not used
    // up by a first opening.
    if (--state->layout->refcount <= 0) {
        sfree(state->layout->mines);
        if (state->layout->rs)
            random_free(state->layout->rs);
        sfree(state->layout);
    }
    sfree(state->grid);
    sfree(state);
}

static char *solve_game(const game_state *, const game_state *curr,
                        const char *, const char **error)
{
    // Before the first opening there are no mines to reveal. execute_move makes the same check for
    // an "S" that arrives by another way.
    if (!curr->layout->mines) {
        *error = "Game has not been started yet";
        return nullptr;
    }
    return dupstr("S");
}

static char *game_text_format(const game_state *state)
{
    std::string ret;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            int v = state->grid[y * state->w + x];
            if (v == 0)
                ret += '-';
            else if (v >= 1 && v <= 8)
                ret += (char)('0' + v);
            else if (v == -1)
                ret += '*';
            else if (v == -2)
                ret += '?';
            else
                ret += '!';
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->press_x = ui->press_y = -1;
    ui->press_radius = 0;
    ui->chord_ok = false;
    ui->death_flash = false;
    ui->deaths = 0;
    ui->completed = false;
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

// Saves the deaths and the completion mark, as in "D3C"; the cursor and a held press are left out.
static char *encode_ui(const game_ui *ui)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "D%d%s", ui->deaths, ui->completed ? "C" : "");
    return dupstr(buf);
}

static void decode_ui(game_ui *ui, const char *encoding)
{
    const char *p = encoding;
    // A null or unrecognised encoding leaves the ui as it was.
    if (!p || *p != 'D')
        return;
    p++;
    ui->deaths = atoi_sat(p);
    // atoi_sat did not move p, so a sign and the digits are stepped over to reach a possible 'C'.
    if (*p == '-' || *p == '+')
        p++;
    p = skip_digits(p);
    if (*p == 'C')
        ui->completed = true;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    // Set here and not cleared on undo, which keeps the clock stopped after the player steps back
    // from a win.
    if (newstate->won)
        ui->completed = true;
    // Signals the step into a won position reached by play, not a later visit between won
    // positions or a solved layout.
    if (oldstate && newstate->won && !newstate->solve_used && !oldstate->won)
        game_completed();
}

#define PREFERRED_TILE_SIZE 20
#define TILE_SIZE (ds->tilesize)
#define BORDER (TILE_SIZE * 3 / 2)
#define COORD(x) ((x) * TILE_SIZE + BORDER)
// One tile is added before dividing because integer division truncates towards zero. At tile size
// 20 the border is 30, so pixel 29 gives 19 / 20 - 1 = -1 and pixel 30 gives 0.
#define FROMCOORD(x) (((x) - BORDER + TILE_SIZE) / TILE_SIZE - 1)

static char *move_text(char type, int x, int y)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%d,%d", type, x, y);
    return dupstr(buf);
}

/* Opening a covered square: a mine hit is counted now, so that the count
 * survives undoing the death. */
static char *open_move(const game_state *state, game_ui *ui, int x, int y)
{
    const char *mines = state->layout->mines;
    // Before the first opening there is no layout to look at, so no death is counted.
    if (mines && mines[y * state->w + x])
        ui->deaths++;
    return move_text('O', x, y);
}

// Acts on a number whose surrounding flags match it. The result is a "C" move when no unflagged
// neighbour is a mine, "O" elements when some are, and a mere ui update when the conditions are
// not met.
static char *chord_move(const game_state *state, game_ui *ui, int x, int y)
{
    int w = state->w, h = state->h;
    int v = state->grid[y * w + x];
    if (!(v > 0 && ui->chord_ok))
        return MOVE_UI_UPDATE;

    int flags = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int xx = x + dx, yy = y + dy;
            if (xx >= 0 && xx < w && yy >= 0 && yy < h && state->grid[yy * w + xx] == -1)
                flags++;
        }
    if (flags != v)
        return MOVE_UI_UPDATE;

    /* A wrong flag: the chord uncovers the mines it left unflagged. */
    std::string kill;
    // Say a 1 has its flag on a free square: the count matches, yet the real mine is still
    // covered. The move then opens that mine, and the free neighbours stay covered.
    const char *mines = state->layout->mines;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int xx = x + dx, yy = y + dy;
            if (xx < 0 || xx >= w || yy < 0 || yy >= h)
                continue;
            if (state->grid[yy * w + xx] != -1 && mines && mines[yy * w + xx]) {
                if (!kill.empty())
                    kill += ';';
                kill += "O" + std::to_string(xx) + "," + std::to_string(yy);
            }
        }
    if (!kill.empty()) {
        // One death for the chord, however many mines it uncovers.
        ui->deaths++;
        return dupstr(kill.c_str());
    }
    return move_text('C', x, y);
}

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int w = state->w, h = state->h;

    // A finished position takes no input here, not even the cursor keys.
    if (state->dead || state->won)
        return nullptr;

    button &= ~KEYMOD_MASK;

    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button)) {
        // The first press just reveals the cursor, so nothing opens at an unseen place.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        int cx = ui->cur_x, cy = ui->cur_y;
        int v = state->grid[cy * w + cx];
        if (button == CURSOR_SELECT2) {
            if (v == -2 || v == -1)
                return move_text('F', cx, cy);
            return nullptr;
        }
        if (v == -2)
            return open_move(state, ui, cx, cy);
        // The keyboard has no separate press that could arm the chord, so it is armed here. On a
        // flagged square chord_move does nothing, as the value is negative.
        ui->chord_ok = true;
        return chord_move(state, ui, cx, cy);
    }

    bool mouse = (button == LEFT_BUTTON || button == LEFT_DRAG ||
                  button == MIDDLE_BUTTON || button == MIDDLE_DRAG ||
                  button == RIGHT_BUTTON || button == LEFT_RELEASE ||
                  button == MIDDLE_RELEASE);
    if (!mouse)
        return nullptr;
    if (!ds || ds->tilesize <= 0)
        return nullptr; /* never sized: no squares to point at */

    int tx = FROMCOORD(x), ty = FROMCOORD(y);
    bool inside = (tx >= 0 && tx < w && ty >= 0 && ty < h);

    if (button == LEFT_BUTTON || button == LEFT_DRAG ||
        button == MIDDLE_BUTTON || button == MIDDLE_DRAG) {
        if (!inside)
            return nullptr;
        ui->press_x = tx;
        ui->press_y = ty;
        // On an opened square the neighbours are shown pressed as well, since a release there may
        // chord.
        ui->press_radius = (state->grid[ty * w + tx] >= 0) ? 1 : 0;
        // The button press decides, and a drag leaves chord_ok alone. Dragging with the left
        // button from a number to a covered square and letting go there therefore opens nothing.
        if (button == LEFT_BUTTON)
            ui->chord_ok = (ui->press_radius != 0);
        else if (button == MIDDLE_BUTTON)
            ui->chord_ok = true;
        ui->cur_visible = false;
        return MOVE_UI_UPDATE;
    }

    if (button == RIGHT_BUTTON) {
        if (!inside)
            return nullptr;
        // Flags change on the press itself, without waiting for a release. An opened square has no
        // flag to toggle.
        int v = state->grid[ty * w + tx];
        if (v == -2 || v == -1)
            return move_text('F', tx, ty);
        return nullptr;
    }

    /* Left or middle release. */
    ui->press_x = ui->press_y = -1;
    ui->press_radius = 0;
    // Letting go outside the grid cancels: the press is already cleared, and the repaint raises
    // the squares again.
    if (!inside)
        return MOVE_UI_UPDATE;
    // A plain opening needs a covered, unflagged square and a press that did not arm the chord.
    // Any other release is left to chord_move, which checks its own conditions.
    if (button == LEFT_RELEASE && state->grid[ty * w + tx] == -2 && !ui->chord_ok)
        return open_move(state, ui, tx, ty);
    return chord_move(state, ui, tx, ty);
}

/* One "F", "O" or "C" element: the letter, then x and y. */
static bool parse_element(const char *&p, char &type, int &x, int &y)
{
    type = *p;
    if (type != 'F' && type != 'O' && type != 'C')
        return false;
    p++;
    for (int k = 0; k < 2; k++) {
        int v;
        if (!read_decimal(&p, MAX_CELLS, &v))
            return false;
        if (k == 0) {
            x = v;
            if (*p != ',')
                return false;
            p++;
        } else {
            y = v;
        }
    }
    // Leaves p on the separator or the end, so that the caller can tell whether another element
    // follows.
    return *p == ';' || *p == '\0';
}

// Returns a new state, or null for a bad move. The grid of from is not touched, but a first
// opening fills the layout that both states share.
static game_state *execute_move(const game_state *from, const char *move)
{
    int w = from->w, h = from->h;

    if (!std::strcmp(move, "S")) {
        /* Only a generated layout can be solved. */
        if (!from->layout->mines)
            return nullptr;
        game_state *ret = dup_game(from);
        // Puts a flag on each mine and the count on the other squares, replacing whatever the
        // player had marked.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ret->grid[y * w + x] = from->layout->mines[y * w + x]
                    ? (signed char)-1
                    : (signed char)count_neighbour_mines(from, x, y);
        ret->won = ret->solve_used = true;
        return ret;
    }

    /* Parse the whole move first, so that a bad one changes nothing. */
    struct element {
        char type;
        int x, y;
    };
    std::vector<element> elements;
    const char *p = move;
    while (true) {
        element e;
        if (!parse_element(p, e.type, e.x, e.y))
            return nullptr;
        if (e.x < 0 || e.x >= w || e.y < 0 || e.y >= h)
            return nullptr;
        elements.push_back(e);
        // A separator at the very end leads to another round, where parse_element finds no letter
        // and the whole move is refused.
        if (!*p)
            break;
        p++;
    }

    game_state *ret = dup_game(from);
    for (const element &e : elements) {
        int i = e.y * w + e.x;
        if (e.type == 'F') {
            /* Toggling any other square would corrupt what it shows. */
            if (ret->grid[i] != -2 && ret->grid[i] != -1) {
                // The copy already exists at this point, so it has to be freed before the move is
                // refused.
                free_game(ret);
                return nullptr;
            }
            // Flipping the lowest bit turns -2 into -1 and back, since in two's complement they
            // end in ...10 and ...11.
            ret->grid[i] = (signed char)(ret->grid[i] ^ 1);
        } else if (e.type == 'O') {
            open_square(ret, e.x, e.y);
        } else {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int xx = e.x + dx, yy = e.y + dy;
                    // Tested afresh for each neighbour, because an earlier opening in this loop
                    // may already have spread over it.
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h &&
                        ret->grid[yy * w + xx] == -2)
                        open_square(ret, xx, yy);
                }
        }
    }
    return ret;
}

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    // Has to agree with BORDER, or the drawing and the click positions would not fit the window.
    int border = tilesize * 3 / 2;
    *x = params->w * tilesize + 2 * border;
    *y = params->h * tilesize + 2 * border;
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

    // Both shades follow the frontend's background: a component of 0.9 gives 0.855 for opened
    // squares and 0.6 for the dark edges.
    for (int k = 0; k < 3; k++) {
        float c = ret[COL_BACKGROUND * 3 + k];
        ret[COL_BACKGROUND2 * 3 + k] = c * 19.0F / 20.0F;
        ret[COL_LOWLIGHT * 3 + k] = (c + c) / 3.0F;
    }
    set_colour(ret, COL_1, 0.0F, 0.0F, 1.0F);
    set_colour(ret, COL_2, 0.0F, 0.5F, 0.0F);
    set_colour(ret, COL_3, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_4, 0.0F, 0.0F, 0.5F);
    set_colour(ret, COL_5, 0.5F, 0.0F, 0.0F);
    set_colour(ret, COL_6, 0.0F, 0.5F, 0.5F);
    set_colour(ret, COL_7, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_8, 0.5F, 0.5F, 0.5F);
    set_colour(ret, COL_MINE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_BANG, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CROSS, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_FLAG, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_FLAGBASE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_QUERY, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_HIGHLIGHT, 1.0F, 1.0F, 1.0F);
    set_colour(ret, COL_WRONGNUMBER, 1.0F, 0.6F, 0.6F);
    set_colour(ret, COL_CURSOR, 0.0F, 0.0F, 0.6F);

    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->w = state->w;
    ds->h = state->h;
    ds->started = false;
    ds->tilesize = 0;
    ds->bg = -1;
    ds->grid = snewn(state->w * state->h, signed char);
    // -99 matches no value that game_redraw produces, so the first redraw paints each square.
    std::memset(ds->grid, -99, (size_t)(state->w * state->h));
    ds->cur_x = ds->cur_y = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->grid);
    sfree(ds);
}

static void draw_mine(drawing *dr, game_drawstate *ds, int x0, int y0)
{
    int cx = x0 + TILE_SIZE / 2, cy = y0 + TILE_SIZE / 2;
    // At tile size 20 this gives r = 7, then a = 1, b = 4 and d = 5: four spikes reach out to r,
    // with the body between them at b and d.
    int r = TILE_SIZE / 2 - 3;
    int a = r / 6, b = (r * 3) / 5, d = (r * 4) / 5;
    int coords[] = {
        cx - a, cy + d, cx - a, cy + r, cx + a, cy + r, cx + a, cy + d,
        cx + b, cy + b, cx + d, cy + a, cx + r, cy + a, cx + r, cy - a,
        cx + d, cy - a, cx + b, cy - b, cx + a, cy - d, cx + a, cy - r,
        cx - a, cy - r, cx - a, cy - d, cx - b, cy - b, cx - d, cy - a,
        cx - r, cy - a, cx - r, cy + a, cx - d, cy + a, cx - b, cy + b,
    };
    draw_polygon(dr, coords, 20, COL_MINE, COL_MINE);
    draw_rect(dr, cx - r / 3, cy - r / 3, r / 3, r / 4, COL_HIGHLIGHT);
}

static void draw_flag(drawing *dr, game_drawstate *ds, int x0, int y0)
{
    float s = (float)TILE_SIZE;
    // The flag's corners are fractions of the tile side, measured from the tile's upper left
    // corner, so it scales with the tile.
    auto px = [&](float f) { return x0 + (int)(f * s); };
    auto py = [&](float f) { return y0 + (int)(f * s); };
    int pole[] = {
        px(0.6F), py(0.35F), px(0.6F), py(0.7F), px(0.8F), py(0.8F),
        px(0.25F), py(0.8F), px(0.55F), py(0.7F), px(0.55F), py(0.35F),
    };
    draw_polygon(dr, pole, 6, COL_FLAGBASE, COL_FLAGBASE);
    int cloth[] = {
        px(0.6F), py(0.2F), px(0.6F), py(0.5F), px(0.2F), py(0.35F),
    };
    draw_polygon(dr, cloth, 3, COL_FLAG, COL_FLAG);
}

static void draw_tile(drawing *dr, game_drawstate *ds, int x0, int y0, int v, int bg,
                      bool cursor)
{
    int ts = TILE_SIZE;

    if (v == -2 || v == -1) {
        /* Raised, still covered. */
        int coords[6] = {x0 + ts - 1, y0 + ts - 1, x0 + ts - 1, y0, x0, y0 + ts - 1};
        draw_polygon(dr, coords, 3, COL_LOWLIGHT, COL_LOWLIGHT);
        // Replacing one corner turns the lower right triangle into the upper left one; the
        // diagonal is shared.
        coords[0] = x0;
        coords[1] = y0;
        draw_polygon(dr, coords, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);
        /* The bevel is what tells a covered square from an opened one:
         * on the small tiles of the wide boards a tenth of a tile is no
         * pixel at all, so it keeps at least one (two from 8 pixels). */
        int bevel = std::max(ts / 10, ts >= 8 ? 2 : 1);
        draw_rect(dr, x0 + bevel, y0 + bevel, ts - 2 * bevel, ts - 2 * bevel, bg);
        if (v == -1)
            draw_flag(dr, ds, x0, y0);
    } else if (v == 65) {
        draw_rect(dr, x0, y0, ts, ts, COL_BANG);
        draw_line(dr, x0, y0, x0 + ts - 1, y0, COL_LOWLIGHT);
        draw_line(dr, x0, y0, x0, y0 + ts - 1, COL_LOWLIGHT);
        draw_mine(dr, ds, x0, y0);
    } else {
        /* Flat: opened, or pressed in. */
        draw_rect(dr, x0, y0, ts, ts, bg == COL_BACKGROUND ? COL_BACKGROUND2 : bg);
        draw_line(dr, x0, y0, x0 + ts - 1, y0, COL_LOWLIGHT);
        draw_line(dr, x0, y0, x0, y0 + ts - 1, COL_LOWLIGHT);
        // Maps 0x21 .. 0x28 back to 1 .. 8. An opened 0 and the -22 of a held square fall outside
        // that range and stay blank.
        int digit = (v >= 0x21 && v <= 0x28) ? v - 0x20 : v;
        if (digit >= 1 && digit <= 8) {
            char str[2] = {(char)('0' + digit), '\0'};
            draw_text(dr, x0 + ts / 2, y0 + ts / 2, FONT_VARIABLE, ts * 7 / 8,
                      ALIGN_VCENTRE | ALIGN_HCENTRE, COL_1 + digit - 1, str);
        }
    }
    /* The cursor: a frame two pixels thick round the square, dark on the
     * light squares, light on the red one of a lost game. */
    if (cursor) {
        int c = v == 65 ? COL_HIGHLIGHT : COL_CURSOR;
        draw_rect_outline(dr, x0, y0, ts, ts, c);
        draw_rect_outline(dr, x0 + 1, y0 + 1, ts - 2, ts - 2, c);
    }
    draw_update(dr, x0, y0, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int w = state->w, h = state->h;
    int bg;

    if (flashtime > 0) {
        // A death flash alternates red and plain, starting with red; a win alternates light and
        // dark, starting with light.
        int frame = (int)(flashtime / FLASH_FRAME);
        if (frame % 2)
            bg = ui->death_flash ? COL_BACKGROUND : COL_LOWLIGHT;
        else
            bg = ui->death_flash ? COL_BANG : COL_HIGHLIGHT;
    } else {
        bg = COL_BACKGROUND;
    }

    if (!ds->started) {
        int ww = w * TILE_SIZE + 2 * BORDER, wh = h * TILE_SIZE + 2 * BORDER;
        draw_rect(dr, 0, 0, ww, wh, COL_BACKGROUND);
        draw_update(dr, 0, 0, ww, wh);

        /* The recessed frame around the grid. */
        int e = TILE_SIZE * 3 / 20;
        int x0 = BORDER - e, y0 = BORDER - e;
        int x1 = w * TILE_SIZE + BORDER + e - 1, y1 = h * TILE_SIZE + BORDER + e - 1;
        int coords[10] = {
            x1, y1, x1, y0, x1 - TILE_SIZE, y0 + TILE_SIZE,
            x0 + TILE_SIZE, y1 - TILE_SIZE, x0, y1,
        };
        // Paints the lower right half of the frame. Swapping the first corner then gives the upper
        // left half, and the squares drawn later cover the middle.
        draw_polygon(dr, coords, 5, COL_HIGHLIGHT, COL_HIGHLIGHT);
        coords[0] = x0;
        coords[1] = y0;
        draw_polygon(dr, coords, 5, COL_LOWLIGHT, COL_LOWLIGHT);
        ds->started = true;
    }

    int ccx = ui->cur_visible ? ui->cur_x : -1;
    int ccy = ui->cur_visible ? ui->cur_y : -1;
    // The cursor is not part of the values stored in ds->grid, so a move of it needs its own test
    // to repaint the square it left and the one it reached.
    bool cmoved = (ccx != ds->cur_x || ccy != ds->cur_y);

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int v = state->grid[y * w + x];

            if (v >= 1 && v <= 8) {
                int flags = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int xx = x + dx, yy = y + dy;
                        if (xx >= 0 && xx < w && yy >= 0 && yy < h &&
                            state->grid[yy * w + xx] == -1)
                            flags++;
                    }
                // More flags than the number allows: a 2 with three flags around it becomes 0x22
                // and is painted on the COL_WRONGNUMBER background.
                if (flags > v)
                    v += 0x20;
            } else if (v == -2 && ui->press_x >= 0 &&
                       std::abs(x - ui->press_x) <= ui->press_radius &&
                       std::abs(y - ui->press_y) <= ui->press_radius) {
                // Affects the display alone; the state still holds -2, so the square rises again
                // when the press ends.
                v = -22;
            }

            bool is_cursor = (x == ccx && y == ccy);
            if (ds->grid[y * w + x] == v && ds->bg == bg &&
                !(cmoved && (is_cursor || (x == ds->cur_x && y == ds->cur_y))))
                continue;

            int c = bg;
            if (v >= 0x21 && v <= 0x28)
                c = COL_WRONGNUMBER;
            draw_tile(dr, ds, COORD(x), COORD(y), v, c, is_cursor);
            ds->grid[y * w + x] = (signed char)v;
        }
    }
    // Stored after the loop, since the loop compares each square with the background and cursor
    // painted before.
    ds->bg = bg;
    ds->cur_x = ccx;
    ds->cur_y = ccy;

    char buf[100];
    if (state->dead) {
        std::snprintf(buf, sizeof(buf), "DEAD!");
    } else if (state->won) {
        std::snprintf(buf, sizeof(buf), "%s",
                      state->solve_used ? "Auto-solved." : "COMPLETED!");
    } else {
        int marked = 0, mines = 0;
        for (int i = 0; i < w * h; i++) {
            if (state->grid[i] == -1)
                marked++;
            if (state->layout->mines && state->layout->mines[i])
                mines++;
        }
        // With no layout yet, the requested number stands in for the count.
        if (!state->layout->mines)
            mines = state->layout->n;
        std::snprintf(buf, sizeof(buf), "Marked: %d / %d", marked, mines);
    }
    // Added behind whichever text was chosen, so a won or lost game shows its deaths as well.
    if (ui->deaths) {
        size_t len = std::strlen(buf);
        std::snprintf(buf + len, sizeof(buf) - len, "  Deaths: %d", ui->deaths);
    }
    status_bar(dr, buf);
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int dir, game_ui *ui)
{
    if (oldstate->solve_used || newstate->solve_used)
        return 0.0F;
    // dir must be positive, so stepping back into a finished position does not flash, and neither
    // does a move from one.
    if (dir > 0 && !oldstate->dead && !oldstate->won) {
        if (newstate->dead) {
            // Tells game_redraw which pair of colours to use. Three frames give red, plain, red,
            // while a win takes two.
            ui->death_flash = true;
            return 3 * FLASH_FRAME;
        }
        if (newstate->won) {
            ui->death_flash = false;
            return 2 * FLASH_FRAME;
        }
    }
    return 0.0F;
}

static bool game_timing_state(const game_state *state, game_ui *ui)
{
    /* From the first opening to death or completion; once completed, the
     * clock never runs again in this game. */
    return !state->dead && !state->won && !ui->completed && state->layout->mines;
}

// A const object is local to its file in C++ unless it was declared extern first, as here.
extern const game sapper;
const game sapper = {
    .name = "Sapper",
    .help_topic = "games.sapper",
    .help_id = "sapper",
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
    .encode_ui = encode_ui,
    .decode_ui = decode_ui,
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
    .wants_statusbar = true,
    .is_timed = true,
    .game_timing_state = game_timing_state,
    .flags = BUTTON_BEATS(LEFT_BUTTON, RIGHT_BUTTON),
};

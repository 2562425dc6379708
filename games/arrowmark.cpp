/*
 * arrowmark.cpp: the arrow-placing puzzle.
 *
 * A w x h grid of cells is ringed by border cells, each showing a number.
 * The player puts one of eight arrows into every cell; an arrow points at
 * the first border cell its ray reaches. The puzzle is solved when every
 * border number equals the number of arrows pointing at it and no
 * direction is used more than w*h/8 times.
 *
 * The puzzle is a random arrangement of w*h/8 arrows of each direction,
 * counted into the border numbers; any arrangement that meets the numbers
 * and the direction limit completes it.
 *
 * Cells are addressed by column x and row y of the board including its
 * border, 0..w+1 and 0..h+1; the cells to fill are 1..w by 1..h. The
 * directions are 0 up, then every 45 degrees anticlockwise: 1 up-left,
 * 2 left, ... 7 up-right.
 *
 * Parameters: "wWhH", W and H the width and height of the cells to fill;
 * a missing one is 4, other characters are skipped.
 *
 * Description: one byte per board cell in two hexadecimal digits, column
 * by column (x * (h + 2) + y): a border cell holds its number, a cell to
 * fill the direction of the arrangement the puzzle was made from, which
 * uses each direction w*h/8 times and gives every border number.
 *
 * Moves, numbers read as C's "%i" reads them (decimal, "0x" hexadecimal
 * or "0" octal) and separated by '-': "Gx-y" turns the arrow in a cell
 * to the next direction (an empty cell gets direction 1); "Zx-y" empties
 * a cell; "Hx-y-b" empties a cell and toggles the pencilled directions of
 * the bits in b (bit d for direction d); "Ax-y" marks the border cell and
 * every cell whose arrow could point at it in place of the marks before,
 * or clears every mark when it was marked; "S" and a whole board as the description writes it fills
 * every cell (the border numbers must stay as they are).
 */
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

// One above the highest direction index, 7. Code that looks for an arrow tests for a value below
// 8, so an empty cell and an out-of-range byte are both taken as no arrow.
#define EMPTY 8
// Seconds per flash phase; game_redraw divides by it to pick the phase and game_flash_length
// multiplies by it.
#define FLASH_FRAME 0.2F
#define PREFERRED_TILE_SIZE 32

enum {
    COL_BACKGROUND,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_ARROW,
    COL_WHITE,
    COL_CELL,
    COL_LEFTRIGHT,
    COL_DLEFT_URIGHT,
    COL_ULEFT_DRIGHT,
    COL_UPDOWN,
    COL_ERROR,
    COL_CURSOR,
    NCOLOURS
};

/* Steps of the eight directions, turning 45 degrees anticlockwise from
 * up; y grows downwards. */
static const int dir_dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// The index is the direction number stored in grid cells and used as the pencil bit position: 0 is
// up, 2 left, 4 down, 6 right, with the diagonals between. Reordering the table would change the
// meaning of existing descriptions.
static const int dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Opposite directions, d and d + 4, share a colour, so the tint shows the axis of an arrow and the
// arrowhead shows which way along it.
static const int dir_colour[8] = {COL_UPDOWN,  COL_ULEFT_DRIGHT, COL_LEFTRIGHT,
                                  COL_DLEFT_URIGHT, COL_UPDOWN, COL_ULEFT_DRIGHT,
                                  COL_LEFTRIGHT, COL_DLEFT_URIGHT};

// Counts of arrow cells; the border ring adds one cell on each side, so arrays hold (w + 2) * (h +
// 2) entries.
struct game_params {
    int w, h;
};

/* The generated arrangement never changes during play, so positions share
 * it; only the solve move reads it. */
struct arrowmark_solution {
    // Number of game_state objects pointing here: new_game starts it at 1, dup_game raises it, and
    // free_game lowers it and frees the struct at zero.
    int refcount;
    // A full board in IDX order, border numbers included, so solve_game can turn it into a move
    // without rebuilding anything.
    unsigned char *grid;
};

// One position in the history. The three byte arrays belong to this state alone and have (w + 2) *
// (h + 2) entries in IDX order; the solution is shared by reference count. Moves work on a copy
// made by dup_game, so earlier positions stay intact.
struct game_state {
    int w, h;
    unsigned char *grid;   /* arrows (or EMPTY) inside, clues on the border */
    unsigned char *pencil; /* bit 1 << d for each pencilled direction d */
    // Nonzero for the border number chosen by an 'A' move and for the cells that could point at
    // it. It affects the background colour, not whether the puzzle is solved.
    unsigned char *marked;
    // Set when a cell move finishes the board, and carried along by dup_game. Later moves do not
    // clear it, so code that needs to know about the present board calls check_if_finished
    // instead.
    bool completed;
    // Set by the 'S' move and inherited by later positions, which keeps them from flashing or
    // being counted as completed by play.
    bool solve_used;
    arrowmark_solution *solution;
};

/* Column-major board addressing, border included. */
#define IDX(st, x, y) ((x) * ((st)->h + 2) + (y))

// Interior coordinates start at 1; row and column 0, w + 1 and h + 1 form the border.
static bool is_interior(int w, int h, int x, int y)
{
    return x >= 1 && x <= w && y >= 1 && y <= h;
}

// Like is_interior but with the border ring and its corners accepted, so a press on a number
// counts as on the board.
static bool on_board(int w, int h, int x, int y)
{
    return x >= 0 && x <= w + 1 && y >= 0 && y <= h + 1;
}

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 4;
    return ret;
}

static const game_params arrowmark_presets[] = {
    {4, 4}, {6, 4}, {8, 4}, {8, 8}, {16, 16},
};

// Past either end of the list it returns false and leaves the outputs unwritten. Otherwise the
// name and the parameters are fresh allocations handed over to the caller.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(arrowmark_presets) / sizeof(arrowmark_presets[0])))
        return false;
    game_params *ret = snew(game_params);
    *ret = arrowmark_presets[i];
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->w, ret->h);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    ret->w = ret->h = 4;
    const char *p = string;
    while (*p) {
        char c = *p++;
        int v;
        /* Any size an int holds, saturated as atoi_sat reads it. */
        if ((c == 'w' || c == 'h') && read_decimal(&p, INT_MAX - 1, &v)) {
            if (c == 'w')
                ret->w = v;
            else
                ret->h = v;
        }
    }
}

static char *encode_params(const game_params *params, bool)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "w%dh%d", params->w, params->h);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(3, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (params->w < 4 || params->h < 4)
        return "Width and height must both be at least four";
    /* In long long: both may be as large as an int. */
    if (((long long)params->w * (long long)params->h) % 8 != 0)
        return "w * h must be a multiple of 8.";
    if (params->w > 255 || params->h > 255)
        return "Widths and heights greater than 255 are not supported";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Rays and counts.                                                       */

/* The border cell the ray of direction d from interior cell (x, y) meets
 * first: a diagonal stops at whichever border comes first, at a corner
 * when both come at once. */
static void ray_end(int w, int h, int x, int y, int d, int *ex, int *ey)
{
    // d must be 0 to 7 and (x, y) an interior cell, which makes the step count at least 1.
    int dx = dir_dx[d], dy = dir_dy[d];
    // Steps needed to reach the border column, or -1 when the ray does not move sideways; ky is
    // the same for rows. On a 4x4 board, cell (2, 3) with direction 1 (up and left) has kx = 2 and
    // ky = 3, so it stops after 2 steps at (0, 1). From (2, 2) both are 2 and it ends in the
    // corner (0, 0).
    int kx = dx > 0 ? w + 1 - x : dx < 0 ? x : -1;
    int ky = dy > 0 ? h + 1 - y : dy < 0 ? y : -1;
    int k;
    if (kx < 0)
        k = ky;
    else if (ky < 0)
        k = kx;
    else
        k = std::min(kx, ky);
    *ex = x + dx * k;
    *ey = y + dy * k;
}

/* How many arrows of a board point at each border cell (0 elsewhere).
 * Counted in ints so that an over-filled clue cannot wrap round. */
static std::vector<int> arrow_counts(int w, int h, const unsigned char *grid)
{
    // Laid out like the board itself, so an index made by IDX works for both.
    std::vector<int> counts((size_t)((w + 2) * (h + 2)), 0);
    for (int x = 1; x <= w; x++)
        for (int y = 1; y <= h; y++) {
            int v = grid[x * (h + 2) + y];
            // Empty cells cast no ray, which lets this run on half-filled positions as well as
            // finished ones.
            if (v >= 8)
                continue;
            int ex, ey;
            ray_end(w, h, x, y, v, &ex, &ey);
            counts[(size_t)(ex * (h + 2) + ey)]++;
        }
    return counts;
}

/* One border cell with the cells (and their directions) whose arrows would
 * point at it. */
struct affected_tile {
    int x, y, direction;
};

// Built for the border by generate_clue_lists with an empty affected list; generate_affected_tiles
// fills that list for the one entry it is given.
struct clue_entry {
    int x, y;
    unsigned char value;
    std::vector<affected_tile> affected;
};

static std::vector<clue_entry> generate_clue_lists(const game_state *state)
{
    std::vector<clue_entry> ret;
    int w = state->w, h = state->h;
    for (int y = 0; y <= h + 1; y++)
        for (int x = 0; x <= w + 1; x++) {
            if (is_interior(w, h, x, y))
                continue;
            clue_entry e;
            e.x = x;
            e.y = y;
            e.value = state->grid[IDX(state, x, y)];
            ret.push_back(e);
        }
    // The full rectangle minus the interior: (w + 2)(h + 2) - wh = 2(w + h) + 4, which is 20 for a
    // 4x4 board.
    assert((int)ret.size() == 2 * (w + h) + 4);
    return ret;
}

// Inverts ray_end: rather than following rays outwards, it tests which interior cells line up with
// the border cell (a, c). The entry must be a border cell and its list should be empty, since
// results are appended.
static void generate_affected_tiles(const game_state *state, clue_entry *e)
{
    int w = state->w, h = state->h, a = e->x, c = e->y;
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++) {
            // A cell qualifies by sharing the row of a side number, the column of a top or bottom
            // number, or a diagonal. No distance test is needed, because the points between an
            // interior cell and a border cell on such a line are interior. For (0, 2) on a 4x4
            // board this gives the four cells of row 2 plus (1, 1), (1, 3) and (2, 4).
            bool hit = ((a == 0 || a == w + 1) && y == c) ||
                ((c == 0 || c == h + 1) && x == a) || std::abs(x - a) == std::abs(y - c);
            if (!hit)
                continue;
            // The direction from the cell towards the number, in dir_dx numbering. With y growing
            // downwards, c < y means the number is above, so a number up and to the left gives 1.
            int d;
            if (c < y)
                d = a < x ? 1 : a > x ? 7 : 0;
            else if (c > y)
                d = a < x ? 3 : a > x ? 5 : 4;
            else
                d = a > x ? 6 : 2;
            e->affected.push_back(affected_tile{x, y, d});
        }
}

/* Whether a board is complete: every border count equals its clue, every
 * cell holds an arrow and no direction is used more than w*h/8 times. */
static bool check_if_finished(const game_state *state)
{
    // A full board has w * h arrows, so when no direction exceeds an eighth of them, each has
    // exactly that share. Testing the upper limit is therefore enough.
    int w = state->w, h = state->h, limit = w * h / 8;
    std::vector<int> counts = arrow_counts(w, h, state->grid);
    int tally[8] = {0};
    for (int x = 0; x <= w + 1; x++)
        for (int y = 0; y <= h + 1; y++) {
            int i = IDX(state, x, y);
            if (is_interior(w, h, x, y)) {
                int v = state->grid[i];
                // An empty cell ends the check at once, even if the numbers already match.
                if (v >= 8)
                    return false;
                if (++tally[v] > limit)
                    return false;
            } else if (counts[(size_t)i] != state->grid[i]) {
                return false;
            }
        }
    return true;
}

/* Where the numbers of a board and its arrows disagree, or where a board
 * breaks the rules its description must keep; null when it is sound. */
static const char *check_board(int w, int h, const unsigned char *grid, bool need_arrows)
{
    // Interior bytes are checked first, whatever need_arrows says. With need_arrows false that is
    // the whole check, and execute_move compares the border itself; with it true the tallies and
    // counts below are checked as well.
    int tally[8] = {0};
    for (int x = 1; x <= w; x++)
        for (int y = 1; y <= h; y++) {
            int v = grid[x * (h + 2) + y];
            // EMPTY is refused too: a description or a solve move has to carry an arrow in every
            // cell.
            if (v >= 8)
                return "Game description holds an invalid arrow";
            tally[v]++;
        }
    if (!need_arrows)
        return nullptr;
    // Exact equality, where check_if_finished uses a limit; for a full board the two amount to the
    // same.
    for (int d = 0; d < 8; d++)
        if (tally[d] != w * h / 8)
            return "Game description does not use every direction equally";
    std::vector<int> counts = arrow_counts(w, h, grid);
    for (int x = 0; x <= w + 1; x++)
        for (int y = 0; y <= h + 1; y++)
            if (!is_interior(w, h, x, y) &&
                counts[(size_t)(x * (h + 2) + y)] != grid[x * (h + 2) + y])
                return "Game description's numbers do not match its arrows";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generation and descriptions.                                           */

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    int w = params->w, h = params->h, n = w * h;
    std::vector<unsigned char> arrows((size_t)n);
    std::vector<unsigned char> board((size_t)((w + 2) * (h + 2)));

    for (;;) {
        for (int i = 0; i < n; i++)
            arrows[(size_t)i] = (unsigned char)(i % 8);
        shuffle(arrows.data(), n, 1, rs);

        std::fill(board.begin(), board.end(), 0);
        for (int i = 0; i < n; i++) {
            int x = 1 + i / h, y = 1 + i % h;
            unsigned v = arrows[(size_t)i];
            if (v >= 8) {
                std::printf("Hit an invalid arrow type: %u at %u,%u\n", v, (unsigned)x,
                            (unsigned)y);
                fatal("Hit an invalid arrow type\n");
            }
            board[(size_t)(x * (h + 2) + y)] = (unsigned char)v;
        }
        std::vector<int> counts = arrow_counts(w, h, board.data());
        bool fits = true;
        for (size_t i = 0; i < counts.size(); i++)
            if (counts[i] > 255)
                fits = false;
        /* A clue is one byte: a layout needing a larger one (possible only
         * on very large boards, and improbable there) is drawn again. */
        if (!fits)
            continue;
        for (int x = 0; x <= w + 1; x++)
            for (int y = 0; y <= h + 1; y++)
                if (!is_interior(w, h, x, y))
                    board[(size_t)(x * (h + 2) + y)] =
                        (unsigned char)counts[(size_t)(x * (h + 2) + y)];
        break;
    }

    char *desc = bin2hex(board.data(), (int)board.size());
    if (aux)
        *aux = dupstr(desc);
    return desc;
}

/* The bytes of a hexadecimal text of exactly len bytes, or a message. */
static const char *read_hex(const char *text, int len, std::vector<unsigned char> *out)
{
    // Characters are checked before the length, so a stray character is reported as such even in a
    // text of the wrong size. The output vector is written only after both checks pass.
    size_t tl = std::strlen(text);
    for (size_t i = 0; i < tl; i++)
        if (hexdigit_value(text[i]) < 0)
            return "Game description contains a character that is not a hexadecimal digit";
    if (tl < (size_t)len * 2)
        return "Game description is too short";
    if (tl > (size_t)len * 2)
        return "Game description is too long";
    if (out) {
        out->assign((size_t)len, 0);
        // High digit first: "1f" becomes 1 * 16 + 15 = 31.
        for (int i = 0; i < len; i++)
            (*out)[(size_t)i] = (unsigned char)(hexdigit_value(text[2 * i]) * 16 +
                                                hexdigit_value(text[2 * i + 1]));
    }
    return nullptr;
}

// Expects sizes already accepted by validate_params, since the board length is computed from them.
// Arrows are required here, so a description whose numbers do not follow from its arrows is
// refused.
static const char *validate_desc(const game_params *params, const char *desc)
{
    int w = params->w, h = params->h;
    std::vector<unsigned char> board;
    const char *err = read_hex(desc, (w + 2) * (h + 2), &board);
    if (err)
        return err;
    return check_board(w, h, board.data(), true);
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int w = params->w, h = params->h, size = (w + 2) * (h + 2);
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->grid = hex2bin(desc, size);
    state->pencil = snewn(size, unsigned char);
    state->marked = snewn(size, unsigned char);
    std::memset(state->pencil, 0, (size_t)size);
    std::memset(state->marked, 0, (size_t)size);
    state->completed = false;
    state->solve_used = false;

    state->solution = snew(arrowmark_solution);
    state->solution->refcount = 1;
    state->solution->grid = snewn(size, unsigned char);
    std::memcpy(state->solution->grid, state->grid, (size_t)size);

    for (int x = 1; x <= w; x++)
        for (int y = 1; y <= h; y++)
            state->grid[IDX(state, x, y)] = EMPTY;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int size = (state->w + 2) * (state->h + 2);
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct assignment above copied the pointers too. The three arrays are replaced by fresh
    // ones, as otherwise two positions would edit the same bytes and free_game would release them
    // twice.
    ret->grid = snewn(size, unsigned char);
    ret->pencil = snewn(size, unsigned char);
    ret->marked = snewn(size, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)size);
    std::memcpy(ret->pencil, state->pencil, (size_t)size);
    std::memcpy(ret->marked, state->marked, (size_t)size);
    // The solution pointer stays shared, so the new holder has to be counted.
    ret->solution->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    // The solution goes with the last position that refers to it; the arrays below belong to this
    // state and are freed each time.
    if (--state->solution->refcount == 0) {
        sfree(state->solution->grid);
        sfree(state->solution);
    }
    sfree(state->grid);
    sfree(state->pencil);
    sfree(state->marked);
    sfree(state);
}

static char *solve_game(const game_state *, const game_state *curr, const char *,
                        const char **error)
{
    if (curr->completed || check_if_finished(curr)) {
        *error = "Game already complete.";
        return nullptr;
    }
    /* The arrangement the puzzle was made from: the same as the stored
     * solution text, and present also when the game came from a bare
     * description. */
    int size = (curr->w + 2) * (curr->h + 2);
    char *hex = bin2hex(curr->solution->grid, size);
    char *ret = snewn(std::strlen(hex) + 2, char);
    ret[0] = 'S';
    std::strcpy(ret + 1, hex);
    sfree(hex);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Interface state.                                                       */

struct game_ui {
    // The one field that encode_ui and decode_ui carry; the cursor is not kept with a saved game.
    int saved;
    // A board cell with the border included, so x runs from 0 to w + 1 and y from 0 to h + 1. It
    // starts hidden on the top-left corner.
    int cur_x, cur_y;
    bool cur_visible;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->saved = 0;
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static char *encode_ui(const game_ui *ui)
{
    char buf[40];
    std::snprintf(buf, sizeof(buf), "E%d", ui->saved);
    return dupstr(buf);
}

// Accepts 'E', an optional minus sign and at least one digit. A null or different text leaves the
// interface state as it was.
static void decode_ui(game_ui *ui, const char *encoding)
{
    if (!encoding || encoding[0] != 'E')
        return;
    const char *p = encoding + 1;
    if (*p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return;
    // p served to check the form; the conversion starts at the sign so that "E-3" keeps it.
    ui->saved = atoi_sat(encoding + 1);
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    /* Once for each completion by play, not on every redraw of it. */
    if (oldstate && !oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

struct game_drawstate {
    int tilesize;
};

// Turns input into a move string for execute_move: G steps the arrow, Z clears the cell, H toggles
// a pencil mark and A highlights a number. The position is not changed here; cursor changes go
// straight into the interface state.
static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int px, int py, int button)
{
    int w = state->w, h = state->h, ts = ds ? ds->tilesize : PREFERRED_TILE_SIZE;
    char buf[80];

    if (IS_CURSOR_MOVE(button)) {
        // The cursor covers w + 2 by h + 2 cells, since the border numbers can be selected too.
        move_cursor(button, &ui->cur_x, &ui->cur_y, w + 2, h + 2, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        // The first select press only reveals the cursor, so no cell changes while the player
        // cannot see which one it is.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        /* The top-left pixel of the cursor cell: a press on the cell. */
        button = button == CURSOR_SELECT ? MOUSE_PRESS_LEFT : MOUSE_PRESS_MIDDLE;
        px = ui->cur_x * ts;
        py = ui->cur_y * ts;
    }
    // Negative pixels are refused before dividing: integer division rounds towards zero, so with
    // 32-pixel tiles -5 would land in column 0.
    if (!IS_MOUSE_DOWN(button) || ts <= 0 || px < 0 || py < 0)
        return nullptr;

    int x = px / ts, y = py / ts;
    if (!on_board(w, h, x, y))
        return nullptr;
    // On a number, every mouse button and both cursor selects mean the same thing.
    if (!is_interior(w, h, x, y)) {
        std::snprintf(buf, sizeof(buf), "A%d-%d", x, y);
        return dupstr(buf);
    }
    if (button == MOUSE_PRESS_LEFT) {
        std::snprintf(buf, sizeof(buf), "G%d-%d", x, y);
    } else if (button == MOUSE_PRESS_MIDDLE) {
        std::snprintf(buf, sizeof(buf), "Z%d-%d", x, y);
    } else {
        // The remaining buttons pick a pencil mark by the third of the cell they hit. With
        // 32-pixel tiles the middle band is 10 to 21. Pixel (70, 40) is cell (2, 1) at offset (6,
        // 8), top left, and gives "H2-1-2".
        int dx = px - x * ts, dy = py - y * ts, t1 = ts / 3, t2 = 2 * ts / 3;
        int col = dx < t1 ? 0 : dx > t2 ? 2 : 1;
        int row = dy < t1 ? 0 : dy > t2 ? 2 : 1;
        // The bit lies where its arrow points: top left is direction 1, bit 2. The centre gives 0,
        // which clears the main arrow in execute_move but toggles no mark.
        static const int bits[3][3] = {{2, 1, 128}, {4, 0, 64}, {8, 16, 32}};
        std::snprintf(buf, sizeof(buf), "H%d-%d-%d", x, y, bits[row][col]);
    }
    return dupstr(buf);
}

/* Reads the numbers of a move as "%i" would, separated by '-'; the move
 * must end after the last one. */
static bool read_numbers(const char *p, int count, long *out)
{
    // "3-4" read with a count of 2 gives 3 and 4. Missing numbers, extra text and values too large
    // for a long are refused.
    for (int i = 0; i < count; i++) {
        if (i > 0 && *p++ != '-')
            return false;
        /* A sign would make "-" ambiguous with the separator. */
        if (!(*p >= '0' && *p <= '9'))
            return false;
        char *end;
        // strtol reports overflow through errno but does not reset it, so an older error must be
        // cleared first.
        errno = 0;
        // Base 0 follows C prefixes: "0x10" is 16 and "010" is 8.
        long v = std::strtol(p, &end, 0);
        if (end == p || errno == ERANGE)
            return false;
        out[i] = v;
        p = end;
    }
    return *p == '\0';
}

// Applies a move string to a copy and returns it, leaving the given position untouched. A
// malformed or out-of-range move returns null, and the checks come before the copy is made, so
// nothing has to be released on those paths.
static game_state *execute_move(const game_state *from, const char *move)
{
    int w = from->w, h = from->h, size = (w + 2) * (h + 2);
    long nums[3];

    switch (move[0]) {
    case 'G':
    case 'Z':
    case 'H': {
        int count = move[0] == 'H' ? 3 : 2;
        if (!read_numbers(move + 1, count, nums))
            return nullptr;
        // Compared as longs before narrowing, so a huge number cannot wrap round into a valid
        // cell.
        if (nums[0] < 1 || nums[0] > w || nums[1] < 1 || nums[1] > h)
            return nullptr;
        if (move[0] == 'H' && (nums[2] < 0 || nums[2] > 255))
            return nullptr;
        game_state *ret = dup_game(from);
        int i = IDX(ret, (int)nums[0], (int)nums[1]);
        if (move[0] == 'G') {
            // Steps to the next direction anticlockwise, wrapping from 7 to 0. An empty cell holds
            // 8, and (8 + 1) % 8 = 1, so its first arrow points up and left.
            ret->grid[i] = (unsigned char)((ret->grid[i] + 1) % 8);
            // A cell shows either a main arrow or pencil marks: placing an arrow drops the marks,
            // and the H branch empties the arrow.
            ret->pencil[i] = 0;
        } else if (move[0] == 'Z') {
            ret->grid[i] = EMPTY;
            ret->pencil[i] = 0;
        } else {
            ret->grid[i] = EMPTY;
            // Exclusive or makes a second identical move take the mark off again. A mask with
            // several bits toggles all of them.
            if (nums[2] > 0)
                ret->pencil[i] ^= (unsigned char)nums[2];
        }
        // The flag is raised but not lowered here, so changing a cell after completion keeps it
        // set.
        if (check_if_finished(ret))
            ret->completed = true;
        return ret;
    }
    case 'A': {
        if (!read_numbers(move + 1, 2, nums))
            return nullptr;
        int x = (int)nums[0], y = (int)nums[1];
        // Here the border is what is wanted: corners count, interior cells do not. The range tests
        // come first, so is_interior sees coordinates that fit the board.
        if (nums[0] < 0 || nums[0] > w + 1 || nums[1] < 0 || nums[1] > h + 1 ||
            is_interior(w, h, x, y))
            return nullptr;
        std::vector<clue_entry> clues = generate_clue_lists(from);
        // Points into the vector, which is not resized while the pointer is in use.
        clue_entry *entry = nullptr;
        for (clue_entry &e : clues)
            if (e.x == x && e.y == y)
                entry = &e;
        // The coordinates were checked to be on the border, and the list covers the entire border,
        // so a match exists.
        assert(entry);
        generate_affected_tiles(from, entry);
        // Read before the marks are wiped. Choosing the marked number again clears the highlight,
        // and choosing another one replaces it, but a highlighted interior cell does not count as
        // chosen.
        bool was_marked = from->marked[IDX(from, x, y)] != 0;
        game_state *ret = dup_game(from);
        std::memset(ret->marked, 0, (size_t)size);
        if (!was_marked) {
            ret->marked[IDX(ret, x, y)] = 1;
            for (const affected_tile &t : entry->affected)
                ret->marked[IDX(ret, t.x, t.y)] = 1;
        }
        return ret;
    }
    case 'S': {
        // Takes a full board in hex, as solve_game writes it. The border must equal the present
        // numbers, while the arrows need only be valid directions; they are not counted against
        // the numbers here.
        std::vector<unsigned char> board;
        if (read_hex(move + 1, size, &board))
            return nullptr;
        /* The solution may only fill the cells: the numbers stay. */
        if (check_board(w, h, board.data(), false))
            return nullptr;
        for (int x = 0; x <= w + 1; x++)
            for (int y = 0; y <= h + 1; y++)
                if (!is_interior(w, h, x, y) &&
                    board[(size_t)IDX(from, x, y)] != from->grid[IDX(from, x, y)])
                    return nullptr;
        game_state *ret = dup_game(from);
        // Copying the border along with the cells is harmless, since it was just found equal.
        std::memcpy(ret->grid, board.data(), (size_t)size);
        std::memset(ret->pencil, 0, (size_t)size);
        // completed keeps its old value: solving this way is not a completion by play, and the
        // status line judges the board itself.
        ret->solve_used = true;
        return ret;
    }
    default:
        return nullptr;
    }
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = (params->w + 2) * tilesize;
    *y = (params->h + 2) * tilesize;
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
    float r = ret[0], g = ret[1], b = ret[2];
    set_colour(ret, COL_ARROW, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_WHITE, 1.0F, 1.0F, 1.0F);
    scale_colour(ret, COL_CELL, COL_BACKGROUND, 0.9F);
    set_colour(ret, COL_LEFTRIGHT, 0.9F * r, 0.5F * g, 0.5F * b);
    set_colour(ret, COL_DLEFT_URIGHT, 0.9F * r, 0.9F * g, 0.5F * b);
    set_colour(ret, COL_ULEFT_DRIGHT, 0.5F * r, 0.9F * g, 0.3F * b);
    set_colour(ret, COL_UPDOWN, 0.5F * r, 0.5F * g, 0.9F * b);
    set_colour(ret, COL_ERROR, 1.0F, 0.0F, 0.0F);
    /* Dark blue: stands out on every light cell and is not the red of
     * errors. */
    set_colour(ret, COL_CURSOR, 0.1F, 0.35F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = PREFERRED_TILE_SIZE;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds);
}

/* A main arrow (main true, value a direction or EMPTY) or the pencil
 * marks of a set of direction bits in the cell at (x, y). */
static void draw_arrow(drawing *dr, const game_drawstate *ds, int x, int y, bool main,
                       int value)
{
    int ts = ds->tilesize, X = x * ts, Y = y * ts, c = ts / 2, e = ts - 1;
    // Strokes reach the edge of the tile, so drawing is clipped to it and cannot spill into
    // neighbours. The matching unclip is at the end, on the path for an empty cell too.
    clip(dr, X, Y, ts, ts);
    if (main) {
        if (value >= 0 && value < 8) {
            /* tip, shaft end, two head stroke ends, as offsets */
            static const int lines[8][8] = {
                {'c', 1, 'c', 'e', 1, 'c', 'e', 'c'},
                {1, 1, 'e', 'e', 1, 'c', 'c', 1},
                {1, 'c', 'e', 'c', 'c', 1, 'c', 'e'},
                {1, 'e', 'e', 1, 'c', 'e', 1, 'c'},
                {'c', 'e', 'c', 1, 1, 'c', 'e', 'c'},
                {'e', 'e', 1, 1, 'c', 'e', 'e', 'c'},
                {'e', 'c', 1, 'c', 'c', 'e', 'c', 1},
                {'e', 1, 1, 'e', 'c', 1, 'e', 'c'},
            };
            // The letters stand for the centre and the far edge and other entries are plain pixel
            // offsets. At 32 pixels c is 16 and e is 31, so direction 0 has its tip at (16, 1),
            // its shaft down to (16, 31) and head strokes to (1, 16) and (31, 16).
            auto off = [&](int v) { return v == 'c' ? c : v == 'e' ? e : v; };
            const int *l = lines[value];
            // The coloured square is inset by 3 pixels on each side, so at 6 pixels or less it
            // would have no size.
            if (ts > 6)
                draw_rect(dr, X + 3, Y + 3, ts - 6, ts - 6, dir_colour[value]);
            int tx = X + off(l[0]), ty = Y + off(l[1]);
            draw_line(dr, tx, ty, X + off(l[2]), Y + off(l[3]), COL_ARROW);
            draw_line(dr, tx, ty, X + off(l[4]), Y + off(l[5]), COL_ARROW);
            draw_line(dr, tx, ty, X + off(l[6]), Y + off(l[7]), COL_ARROW);
        }
    } else {
        // Runs through the bits by position, top row to bottom and left to right, as in the table
        // of interpret_move.
        static const int order[8] = {2, 1, 128, 4, 64, 8, 16, 32};
        for (int bit : order) {
            if (!(value & bit))
                continue;
            // The tip and the far ends of three strokes from it. Their lengths are fixed in
            // pixels, so pencil arrows stay small near the edge however large the tile is.
            int t[2], p[3][2];
            switch (bit) {
            case 1:
                t[0] = X + c, t[1] = Y + 1;
                p[0][0] = X + c, p[0][1] = Y + 6;
                p[1][0] = X + c - 3, p[1][1] = Y + 4;
                p[2][0] = X + c + 3, p[2][1] = Y + 4;
                break;
            case 2:
                t[0] = X + 1, t[1] = Y + 1;
                p[0][0] = X + 6, p[0][1] = Y + 1;
                p[1][0] = X + 1, p[1][1] = Y + 6;
                p[2][0] = X + 6, p[2][1] = Y + 6;
                break;
            case 4:
                t[0] = X + 1, t[1] = Y + c;
                p[0][0] = X + 6, p[0][1] = Y + c;
                p[1][0] = X + 4, p[1][1] = Y + c + 3;
                p[2][0] = X + 4, p[2][1] = Y + c - 3;
                break;
            case 8:
                t[0] = X + 1, t[1] = Y + e;
                p[0][0] = X + 6, p[0][1] = Y + ts - 6;
                p[1][0] = X + 6, p[1][1] = Y + e;
                p[2][0] = X + 1, p[2][1] = Y + ts - 6;
                break;
            case 16:
                t[0] = X + c, t[1] = Y + e;
                p[0][0] = X + c, p[0][1] = Y + ts - 6;
                p[1][0] = X + c + 3, p[1][1] = Y + ts - 4;
                p[2][0] = X + c - 3, p[2][1] = Y + ts - 4;
                break;
            case 32:
                t[0] = X + e, t[1] = Y + e;
                p[0][0] = X + ts - 6, p[0][1] = Y + ts - 6;
                p[1][0] = X + ts - 6, p[1][1] = Y + e;
                p[2][0] = X + e, p[2][1] = Y + ts - 6;
                break;
            case 64:
                t[0] = X + e, t[1] = Y + c;
                p[0][0] = X + ts - 6, p[0][1] = Y + c;
                p[1][0] = X + ts - 4, p[1][1] = Y + c + 3;
                p[2][0] = X + ts - 4, p[2][1] = Y + c - 3;
                break;
            default: /* 128 */
                t[0] = X + e, t[1] = Y + 1;
                p[0][0] = X + ts - 6, p[0][1] = Y + 6;
                p[1][0] = X + e, p[1][1] = Y + 6;
                p[2][0] = X + ts - 6, p[2][1] = Y + 1;
                break;
            }
            for (auto &q : p)
                draw_line(dr, t[0], t[1], q[0], q[1], COL_ARROW);
        }
    }
    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int w = state->w, h = state->h, ts = ds->tilesize, limit = w * h / 8;
    int aw = (w + 2) * ts, ah = (h + 2) * ts;
    bool red = flashtime > 0 && ((int)(flashtime / FLASH_FRAME)) % 2 == 0;

    int tally[8] = {0};
    for (int x = 1; x <= w; x++)
        for (int y = 1; y <= h; y++)
            if (state->grid[IDX(state, x, y)] < 8)
                tally[state->grid[IDX(state, x, y)]]++;
    std::vector<int> counts = arrow_counts(w, h, state->grid);

    for (int x = 0; x <= w + 1; x++)
        for (int y = 0; y <= h + 1; y++) {
            int X = x * ts, Y = y * ts, i = IDX(state, x, y);
            bool cursor = ui && ui->cur_visible && ui->cur_x == x && ui->cur_y == y;
            int bg = red ? COL_ERROR
                : cursor ? COL_HIGHLIGHT
                : state->marked[i] ? COL_LOWLIGHT
                : COL_CELL;
            /* Neighbouring cells share their outlines; the last row and
             * column stop at the edge of the area. */
            int cw = std::min(ts + 1, aw - X), ch = std::min(ts + 1, ah - Y);
            draw_rect(dr, X, Y, cw, ch, bg);
            draw_rect_outline(dr, X, Y, cw, ch, COL_LOWLIGHT);
            if (is_interior(w, h, x, y)) {
                int v = state->grid[i];
                draw_arrow(dr, ds, x, y, true, v);
                draw_arrow(dr, ds, x, y, false, state->pencil[i]);
                if (v < 8 && tally[v] > limit)
                    draw_rect_outline(dr, X, Y, ts, ts, COL_ERROR);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof(buf), "%u", (unsigned)state->grid[i]);
                int count = counts[(size_t)i], clue = state->grid[i];
                int colour = count == clue ? COL_ULEFT_DRIGHT : count > clue ? COL_ERROR
                                                                            : COL_ARROW;
                draw_text(dr, X + ts / 4, Y + ts, FONT_VARIABLE, ts / 2,
                          ALIGN_HLEFT | ALIGN_VNORMAL, colour, buf);
            }
        }
    /* The cursor: a frame two pixels thick over the cell's outline and
     * the pixel inside it, drawn last so no neighbour covers it; it keeps
     * clear of the arrow's coloured square and of most of a pencil mark. */
    if (ui && ui->cur_visible && on_board(w, h, ui->cur_x, ui->cur_y)) {
        int X = ui->cur_x * ts, Y = ui->cur_y * ts;
        int cw = std::min(ts + 1, aw - X), ch = std::min(ts + 1, ah - Y);
        draw_rect_outline(dr, X, Y, cw, ch, COL_CURSOR);
        draw_rect_outline(dr, X + 1, Y + 1, cw - 2, ch - 2, COL_CURSOR);
    }
    draw_update(dr, 0, 0, aw, ah);

    /* The status line follows the displayed position, so a puzzle that is
     * no longer (or not yet) complete does not keep an old message. */
    if (check_if_finished(state))
        status_bar(dr, state->solve_used ? "Completed (Auto-solve was used)!" : "Completed!");
    else
        status_bar(dr, "");
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        return FLASH_FRAME * (float)(std::max(newstate->w, newstate->h) + 4);
    return 0.0F;
}

extern const game arrowmark;
const game arrowmark = {
    .name = "Arrowmark",
    .help_topic = "games.arrowmark",
    .help_id = "arrowmark",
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
};

/*
 * lessmore.cpp: a latin square with inequality signs between cells.
 *
 * Every row and column of an o x o grid holds the digits 1 to o once;
 * some digits are given, and signs between neighbouring cells say which
 * of the two is greater. The puzzle is solved when the grid is full and
 * every row, column and sign holds. Solver and generator:
 * lessmore_solver.cpp.
 *
 * Parameters: "O" or "OdD": O the order (3 to 32), D the difficulty, 't'
 * Trivial, 'e' Easy, 'k' Tricky, 'x' Extreme, 'r' Recursive.
 *
 * Description: the o * o cells in row-major order, each a decimal digit
 * (0 empty, else given) followed by any of 'U', 'R', 'D', 'L' (this cell
 * is greater than its neighbour up, right, down, left), cells separated
 * by ','; a lower-case letter stands for a run of that many empty cells
 * ('a' one, 'z' 26) and takes the place of cells and their commas.
 *
 * Moves: "RX,Y,N" puts digit N (0 clears) in column X, row Y; "PX,Y,N"
 * toggles pencil mark N there; "S" and o * o digit characters (1-9 below
 * order 10, else 0-9 and A-Z for 1 to o) is a full solution; "M" marks
 * every candidate in every cell; "H" fills in what the Easy techniques
 * deduce.
 */
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cell_select.h"
#include "latin.h"
#include "lessmore_solver.h"
#include "orvanix.h"

using namespace lessmore_solver;

enum {
    COL_BACKGROUND,
    COL_GRID,
    COL_TEXT,
    COL_GUESS,
    COL_ERROR,
    COL_PENCIL,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_CURSOR,
    NCOLOURS
};

static const char *const lessmore_diffnames[] = {"Trivial", "Easy", "Tricky", "Extreme",
                                                 "Recursive"};
static const char lessmore_diffchars[] = "tekxr";
#define DIFFCONFIG ":Trivial:Easy:Tricky:Extreme:Recursive"

/* What a "d" without a known letter decodes to; validation refuses it. */
#define DIFF_UNKNOWN 7

#define FLASH_TIME 0.4F

#define MIN_ORDER 3
#define MAX_ORDER 32

struct game_params {
    int order;
    int diff;
};

/* ---------------------------------------------------------------------- */
/* Digits as characters.                                                  */

/* The digit a solve-move character stands for, or 0. */
static int c2n(char c, int order)
{
    int n = 0;
    if (order < 10) {
        if (c >= '1' && c <= '9')
            n = c - '0';
    } else {
        if (c >= '0' && c <= '9')
            n = c - '0' + 1;
        else if (c >= 'A' && c <= 'Z')
            n = c - 'A' + 11;
    }
    // A character beyond the order gives 0 as well, such as '7' at order 4, so one test for 0
    // catches both foreign characters and digits that are too large.
    return n <= order ? n : 0;
}

/* The digit a key enters: 0 clears, -1 is not a digit key. */
static int key2n(int button, int order)
{
    if (button == '\b' || button == ' ' || button == 127 || button == MIDDLE_BUTTON)
        return 0;
    if (order < 10) {
        if (button >= '1' && button <= '9')
            return button - '0';
    } else {
        // The result is not held to the order: at order 12 the key 'Z' gives 36. interpret_move
        // refuses such values.
        if (button >= '0' && button <= '9')
            return button - '0' + 1;
        if (button >= 'A' && button <= 'Z')
            return button - 'A' + 11;
        if (button >= 'a' && button <= 'z')
            return button - 'a' + 11;
    }
    return -1;
}

// Sets the front end's globals for the digit keys. They belong to no particular game state, so
// this runs whenever a description is validated, loaded or generated.
static void set_digit_range(int order)
{
    if (order < 10) {
        min_digit_to_input = 1;
        max_digit_to_input = order;
    } else {
        /* The front end offers 0 to o-1; the key for v enters v+1. */
        min_digit_to_input = 0;
        max_digit_to_input = order - 1;
    }
}

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->order = 4;
    ret->diff = DIFF_EASY;
    return ret;
}

static const game_params lessmore_presets[] = {
    {4, DIFF_EASY},   {5, DIFF_EASY},    {5, DIFF_TRICKY}, {5, DIFF_EXTREME}, {6, DIFF_EASY},
    {6, DIFF_TRICKY}, {6, DIFF_EXTREME}, {7, DIFF_TRICKY}, {7, DIFF_EXTREME},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // The count comes from the array, so a preset added there needs no change here. On success the
    // caller receives both the name, such as "5x5 Tricky", and a params block of its own.
    if (i < 0 || i >= (int)(sizeof(lessmore_presets) / sizeof(*lessmore_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = lessmore_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d %s", ret->order, ret->order,
                  lessmore_diffnames[ret->diff]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// Reads texts such as "5dk", order 5 and Tricky. Without a 'd' part ret->diff keeps the value it
// came in with, so ret must already be filled in.
static void decode_params(game_params *ret, const char *string)
{
    const char *p = string;
    ret->order = atoi_sat(p);
    while (*p && std::isdigit((unsigned char)*p))
        p++;
    if (*p == 'd') {
        p++;
        ret->diff = DIFF_UNKNOWN;
        // The end of the string has to be ruled out first: strchr also finds the terminating zero,
        // which would give index 5 instead of leaving DIFF_UNKNOWN in place.
        if (*p) {
            const char *c = std::strchr(lessmore_diffchars, *p);
            if (c)
                ret->diff = (int)(c - lessmore_diffchars);
        }
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char ret[80];
    std::snprintf(ret, sizeof(ret), "%d", params->order);
    if (full) {
        // A level out of range is written as '?', which decode_params reads back as DIFF_UNKNOWN,
        // so the bad value is still refused after a round trip.
        char c = params->diff >= 0 && params->diff <= DIFF_MAX
            ? lessmore_diffchars[params->diff]
            : '?';
        std::snprintf(ret + std::strlen(ret), sizeof(ret) - std::strlen(ret), "d%c", c);
    }
    return dupstr(ret);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(3, config_item);
    ret[0] = cfg_int("Size (s*s)", params->order);
    ret[1] = cfg_choices("Difficulty", DIFFCONFIG, params->diff);
    ret[2] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    // Reads the items by position, so the indexes must match the order in which game_configure
    // lays them out. The values are taken as entered; validate_params does the range checks.
    game_params *ret = snew(game_params);
    ret->order = atoi_sat(cfg[0].sval);
    ret->diff = cfg[1].ival;
    return ret;
}

/* The largest order the generator finishes in reasonable time at each
 * difficulty: stripping runs the solver once per clue, and the harder
 * levels cost far more per run (Recursive searches). Descriptions of
 * larger orders are still accepted; only generating them is refused. */
static const int lessmore_max_gen_order[] = {24, 16, 13, 13, 7};
static const char *const lessmore_max_gen_message[] = {
    "Order must be at most 24 at Trivial difficulty",
    "Order must be at most 16 at Easy difficulty",
    "Order must be at most 13 at Tricky difficulty",
    "Order must be at most 13 at Extreme difficulty",
    "Order must be at most 7 at Recursive difficulty"};

static const char *validate_params(const game_params *params, bool full)
{
    if (params->order < MIN_ORDER || params->order > MAX_ORDER)
        return "Order must be between 3 and 32";
    /* Recursive is the highest level the solver has; anything above it
     * would reach the solver as an impossible limit. */
    if (params->diff < 0 || params->diff > DIFF_MAX)
        return "Unknown difficulty rating.";
    if (full && params->order > lessmore_max_gen_order[params->diff])
        return lessmore_max_gen_message[params->diff];
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Descriptions.                                                          */

static const char *validate_desc(const game_params *params, const char *desc)
{
    set_digit_range(params->order);
    return read_desc(params->order, desc, nullptr);
}

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    set_digit_range(params->order);
    return generate(params->order, params->diff, rs, aux);
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int o = params->order;
    set_digit_range(o);
    game_state *state = blank_game(o);
    const char *err = read_desc(o, desc, state);
    assert(!err && "new_game on an unvalidated description");
    return state;
}

/* ---------------------------------------------------------------------- */
/* Solving, moves and the text picture.                                   */

/* The grid an "S" move gives, if the move is one that fits the state. */
static bool read_solve_move(const game_state *state, const char *move, std::vector<digit> &out)
{
    int o = state->order, o2 = o * o;
    if (move[0] != 'S')
        return false;
    const char *p = move + 1;
    out.assign((size_t)o2, 0);
    for (int i = 0; i < o2; i++) {
        // Stops at an early end of the string; the check after the loop refuses extra characters.
        // The move must therefore be exactly o2 characters long after the 'S'.
        if (!p[i])
            return false;
        int n = c2n(p[i], o);
        if (n < 1)
            return false;
        /* A solution never overrules a given digit. */
        if ((state->flags[i] & F_IMMUTABLE) && state->nums[i] != n)
            return false;
        out[(size_t)i] = (digit)n;
    }
    if (p[o2])
        return false;
    // check_complete wants a state it may write to, so a copy stands in for the const one. It
    // tests the proposed digits against the signs as well as the rows and columns.
    game_state *tmp = dup_game(state);
    int ret = check_complete(out.data(), tmp, false);
    free_game(tmp);
    return ret == 1;
}

static char *solve_game(const game_state *orig, const game_state *, const char *aux,
                        const char **)
{
    int o = orig->order;
    if (aux) {
        std::vector<digit> grid;
        if (read_solve_move(orig, aux, grid))
            return dupstr(aux);
    }

    game_state *solved = dup_game(orig);
    std::vector<digit> grid((size_t)o * o, 0);
    for (int i = 0; i < o * o; i++)
        if (orig->flags[i] & F_IMMUTABLE)
            grid[(size_t)i] = orig->nums[i];
    int ret = solver_grid_state(grid.data(), o, DIFF_RECURSIVE, solved);
    free_game(solved);
    if (ret >= DIFF_IMPOSSIBLE)
        return nullptr;
    return solution_move(grid.data(), o);
}

static char *game_text_format(const game_state *state)
{
    int o = state->order;
    // There are o rows of digits and o - 1 rows of vertical signs, each 2 * o - 1 characters and a
    // newline. At order 4 that is 8 * 7 = 56.
    int len = 2 * o * (2 * o - 1);
    char *ret = snewn(len + 1, char), *p = ret;

    for (int y = 0; y < o; y++) {
        for (int x = 0; x < o; x++) {
            int n = state->nums[y * o + x];
            *p++ = n ? n2c(n, o) : '.';
            if (x < o - 1) {
                // A sign may be stored on either side of the gap, depending on which cell is
                // greater, so both cells are asked.
                if (state->flags[y * o + x] & F_ADJ_RIGHT)
                    *p++ = '>';
                else if (state->flags[y * o + x + 1] & F_ADJ_LEFT)
                    *p++ = '<';
                else
                    *p++ = ' ';
            }
        }
        *p++ = '\n';
        if (y < o - 1) {
            for (int x = 0; x < o; x++) {
                if (state->flags[y * o + x] & F_ADJ_DOWN)
                    *p++ = 'v';
                else if (state->flags[(y + 1) * o + x] & F_ADJ_UP)
                    *p++ = '^';
                else
                    *p++ = ' ';
                if (x < o - 1)
                    *p++ = ' ';
            }
            *p++ = '\n';
        }
    }
    *p = '\0';
    assert(p - ret == len && "p - ret == len");
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

struct game_ui {
    int x, y;
    // keyboard tells how the cursor was last used. A cursor placed by the pointer disappears after
    // one entry, while one moved by keys stays for the next.
    bool visible, pencil, keyboard;
};

// What is on the screen now. game_redraw compares the state and cursor with it and repaints a cell
// when something visible differs.
struct game_drawstate {
    int tilesize, order;
    bool started;
    digit *nums;
    int *flags;
    unsigned char *hints;
    int cx, cy;
    bool cvisible, cpencil;
    bool flash;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->x = ui->y = 0;
    ui->visible = ui->pencil = ui->keyboard = false;
    return ui;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    int o = newstate->order;
    /* A pencil cursor put there by the pointer is no use on a filled cell. */
    if (ui->visible && ui->pencil && !ui->keyboard && ui->x < o && ui->y < o &&
        newstate->nums[ui->y * o + ui->x])
        ui->visible = false;
    // Reports the moment a grid becomes complete by play: not for a solve move, not again when the
    // old state was already complete, and not when there is no old state.
    if (newstate->completed && oldstate && !newstate->cheated && !oldstate->completed)
        game_completed();
}

#define TILE_SIZE (ds->tilesize)
#define GAP_SIZE (TILE_SIZE / 2)
#define SQUARE_SIZE (TILE_SIZE + GAP_SIZE)
// Left or top edge of a cell. With a tile size of 32 the gap is 16 and the pitch 48, so cells
// begin at 16, 64, 112 and so on.
#define COORD(x) ((x) * SQUARE_SIZE + GAP_SIZE)

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int ox, int oy, int button)
{
    int o = state->order;
    button &= ~KEYMOD_MASK;

    if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        int t = ds->tilesize;
        if (t <= 0)
            return nullptr;
        int x = (ox + t) / SQUARE_SIZE - 1, y = (oy + t) / SQUARE_SIZE - 1;
        if (x < 0 || y < 0 || x >= o || y >= o || ox - GAP_SIZE - x * SQUARE_SIZE > t ||
            oy - GAP_SIZE - y * SQUARE_SIZE > t || ox + t < 0 || oy + t < 0)
            return nullptr;
        int loc = y * o + x;
        click_select_cell({&ui->x, &ui->y, &ui->visible, &ui->pencil}, x, y,
                          button != LEFT_BUTTON, (state->flags[loc] & F_IMMUTABLE) != 0,
                          state->nums[loc] != 0);
        ui->keyboard = false;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->x, &ui->y, o, o, false);
        ui->visible = true;
        ui->keyboard = true;
        return MOVE_UI_UPDATE;
    }

    /* Filling in and pencilling everywhere act on the whole grid, so a
     * cursor shown (always, in cursor mode) does not stand in their way:
     * only keys that are digits of this order go to the cursor's cell. */
    int n = key2n(button, o);
    if (ui->visible && IS_CURSOR_SELECT(button)) {
        ui->pencil = !ui->pencil;
        ui->keyboard = true;
        return MOVE_UI_UPDATE;
    }
    if (ui->visible && n >= 0 && n <= o) {
        int loc = ui->y * o + ui->x;
        if (state->flags[loc] & F_IMMUTABLE)
            return nullptr;
        if (ui->pencil && n > 0 && state->nums[loc])
            return nullptr;
        char buf[80];
        std::snprintf(buf, sizeof(buf), "%c%d,%d,%d", (ui->pencil && n > 0) ? 'P' : 'R', ui->x,
                      ui->y, n);
        if (!ui->keyboard)
            ui->visible = false;
        return dupstr(buf);
    }
    if (button == 'h' || button == 'H') {
        /* Clashing digits give deduction nothing to start from, and the
         * move would be refused. */
        if (has_repeats(state->nums, o))
            return nullptr;
        return dupstr("H");
    }
    if (button == 'm' || button == 'M')
        return dupstr("M");
    return nullptr;
}

namespace {

// A copy for a move to change. Since completed starts out false, the move itself has to establish
// it again.
game_state *next_state(const game_state *from)
{
    game_state *ret = dup_game(from);
    ret->completed = ret->cheated = false;
    return ret;
}

}  // namespace

static game_state *execute_move(const game_state *from, const char *move)
{
    int o = from->order, o2 = o * o;

    if (move[0] == 'R' || move[0] == 'P') {
        const char *p = move + 1;
        int x, y, n;
        if (!read_decimal(&p, MAX_ORDER, &x) || *p++ != ',' ||
            !read_decimal(&p, MAX_ORDER, &y) || *p++ != ',' ||
            !read_decimal(&p, MAX_ORDER, &n) || *p)
            return nullptr;
        if (x < 0 || y < 0 || x >= o || y >= o || n < 0 || n > o)
            return nullptr;
        int loc = y * o + x;
        /* Given digits stay what the puzzle says. */
        if (from->flags[loc] & F_IMMUTABLE)
            return nullptr;
        game_state *ret = next_state(from);
        if (move[0] == 'P' && n > 0) {
            ret->hints[(x * o + y) * o + n - 1] ^= 1;
        } else {
            ret->nums[loc] = (digit)n;
            std::memset(ret->hints + (x * o + y) * o, 0, (size_t)o);
            if (check_complete(ret->nums, ret, true) == 1)
                ret->completed = true;
        }
        return ret;
    }

    if (move[0] == 'S') {
        std::vector<digit> grid;
        if (!read_solve_move(from, move, grid))
            return nullptr;
        game_state *ret = next_state(from);
        std::memcpy(ret->nums, grid.data(), (size_t)o2);
        check_complete(ret->nums, ret, true);
        ret->completed = ret->cheated = true;
        return ret;
    }

    if (move[0] == 'M' && !move[1]) {
        game_state *ret = next_state(from);
        std::memset(ret->hints, 1, (size_t)o2 * o);
        return ret;
    }

    if (move[0] == 'H' && !move[1]) {
        /* Entered digits that clash cannot go into the candidate table. */
        if (has_repeats(from->nums, o))
            return nullptr;
        game_state *ret = next_state(from);
        solver_grid_state(ret->nums, o, DIFF_EASY, ret);
        check_complete(ret->nums, ret, true);
        return ret;
    }

    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    // A gap on both sides of each cell: at order 4 and tile size 32 this is 5 * 16 + 4 * 32 = 208.
    int gap = tilesize / 2;
    *x = *y = gap * (params->order + 1) + tilesize * params->order;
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
    const float *bg = ret + 3 * COL_BACKGROUND;
    auto set = [&](int c, float r, float g, float b) {
        ret[c * 3 + 0] = r;
        ret[c * 3 + 1] = g;
        ret[c * 3 + 2] = b;
    };
    set(COL_GRID, 0.5F, 0.5F, 0.5F);
    set(COL_TEXT, 0.0F, 0.0F, 0.0F);
    set(COL_GUESS, 0.0F, 0.6F * bg[1], 0.0F);
    set(COL_ERROR, 1.0F, 0.0F, 0.0F);
    set(COL_PENCIL, 0.5F * bg[0], 0.5F * bg[1], bg[2]);
    /* A dark orange, clear of the light cell and of the pencil blue that
     * frames the cursor in pencil mode. */
    set(COL_CURSOR, 0.8F, 0.3F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int o = state->order, o2 = o * o;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->order = o;
    ds->started = false;
    ds->nums = snewn(o2, digit);
    ds->flags = snewn(o2, int);
    ds->hints = snewn(o2 * o, unsigned char);
    std::memset(ds->nums, 0, (size_t)o2);
    std::memset(ds->flags, 0, (size_t)o2 * sizeof(int));
    std::memset(ds->hints, 0, (size_t)o2 * o);
    ds->cx = ds->cy = 0;
    ds->cvisible = ds->cpencil = false;
    ds->flash = false;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->nums);
    sfree(ds->flags);
    sfree(ds->hints);
    sfree(ds);
}

// Draws the sign belonging to the greater cell at (cx, cy) in the gap on side dir, with its point
// towards the lesser cell. It clears that gap first, so a change of colour leaves no trace.
static void draw_sign(drawing *dr, game_drawstate *ds, int cx, int cy, int dir, bool error)
{
    int t = TILE_SIZE, g = GAP_SIZE;
    // At tile size 32 the gap is 16, so h is 4 and s is 8: the upward sign runs from (cx + 8, cy -
    // 4) through (cx + 16, cy - 12) to (cx + 24, cy - 4), centred on the cell.
    int h = (g + 1) / 4, s = (g + 1) / 2;
    int col = error ? COL_ERROR : COL_TEXT;
    int gx, gy, gw, gh; /* the gap the sign sits in */
    int pts[6];

    switch (dir) {
    case 0:
        gx = cx, gy = cy - g, gw = t, gh = g;
        pts[0] = cx + s, pts[1] = cy - h;
        pts[2] = cx + 2 * s, pts[3] = cy - h - s;
        pts[4] = cx + 3 * s, pts[5] = cy - h;
        break;
    case 1: {
        int X = cx + t + h;
        gx = cx + t, gy = cy, gw = g, gh = t;
        pts[0] = X, pts[1] = cy + s;
        pts[2] = X + s, pts[3] = cy + 2 * s;
        pts[4] = X, pts[5] = cy + 3 * s;
        break;
    }
    case 2: {
        int Y = cy + t + h;
        gx = cx, gy = cy + t, gw = t, gh = g;
        pts[0] = cx + s, pts[1] = Y;
        pts[2] = cx + 2 * s, pts[3] = Y + s;
        pts[4] = cx + 3 * s, pts[5] = Y;
        break;
    }
    default: {
        int X = cx - h;
        gx = cx - g, gy = cy, gw = g, gh = t;
        pts[0] = X, pts[1] = cy + s;
        pts[2] = X - s, pts[3] = cy + 2 * s;
        pts[4] = X, pts[5] = cy + 3 * s;
        break;
    }
    }
    // At a tile size of 1 the gap rounds down to 0, leaving nothing to draw in.
    if (gw <= 0 || gh <= 0)
        return;
    clip(dr, gx, gy, gw, gh);
    draw_rect(dr, gx, gy, gw, gh, COL_BACKGROUND);
    draw_line(dr, pts[0], pts[1], pts[2], pts[3], col);
    draw_line(dr, pts[2], pts[3], pts[4], pts[5], col);
    unclip(dr);
    draw_update(dr, gx, gy, gw, gh);
}

static void draw_cell(drawing *dr, game_drawstate *ds, const game_state *state, int x, int y,
                      bool cursor, bool pencil, bool flash)
{
    int o = state->order, t = TILE_SIZE, loc = y * o + x;
    int cx = COORD(x), cy = COORD(y);
    int f = state->flags[loc];

    clip(dr, cx, cy, t, t);
    if (cursor && !pencil) {
        draw_rect(dr, cx, cy, t, t, COL_HIGHLIGHT);
    } else {
        draw_rect(dr, cx, cy, t, t, flash && !cursor ? COL_HIGHLIGHT : COL_BACKGROUND);
        if (cursor) {
            int tri[6] = {cx, cy, cx + t / 2, cy, cx, cy + t / 2};
            draw_polygon(dr, tri, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);
        }
    }
    draw_rect_outline(dr, cx, cy, t, t, COL_GRID);
    /* The cursor: a frame two pixels thick inside the cell's outline, in
     * the pencil marks' blue in pencil mode; digits and marks are drawn
     * over it. */
    if (cursor && t > 6) {
        int c = pencil ? COL_PENCIL : COL_CURSOR;
        draw_rect_outline(dr, cx + 1, cy + 1, t - 2, t - 2, c);
        draw_rect_outline(dr, cx + 2, cy + 2, t - 4, t - 4, c);
    }

    int n = state->nums[loc];
    if (n) {
        char str[2] = {n2c(n, o), '\0'};
        int col = (f & F_IMMUTABLE) ? COL_TEXT : (f & F_ERROR) ? COL_ERROR : COL_GUESS;
        draw_text(dr, cx + t / 2, cy + t / 2, FONT_VARIABLE, 3 * t / 4,
                  ALIGN_VCENTRE | ALIGN_HCENTRE, col, str);
    } else {
        const unsigned char *marks = state->hints + (x * o + y) * o;
        int m = 0;
        for (int i = 0; i < o; i++)
            m += marks[i];
        if (m) {
            int N = 3;
            while (N * N < m)
                N++;
            int R = std::max((m + N - 1) / N, 2);
            int M = std::max(N, R);
            int fs = t * 8 / (M * (11 - M));
            int k = 0;
            for (int i = 0; i < o; i++) {
                if (!marks[i])
                    continue;
                char str[2] = {n2c(i + 1, o), '\0'};
                draw_text(dr, cx + t * (4 * (k % N) + 3) / (4 * N + 2),
                          cy + t * (4 * (k / N) + 3) / (4 * R + 2), FONT_VARIABLE, fs,
                          ALIGN_VCENTRE | ALIGN_HCENTRE, COL_PENCIL, str);
                k++;
            }
        }
    }
    unclip(dr);
    draw_update(dr, cx, cy, t, t);

    for (int d = 0; d < 4; d++)
        if (f & gtthan[d].f)
            draw_sign(dr, ds, cx, cy, d, (f & gtthan[d].fe) != 0);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui, float,
                        float flash_time)
{
    int o = state->order;
    bool redraw_all = !ds->started;

    if (!ds->started) {
        int w, h;
        game_params p = {o, 0};
        game_compute_size(&p, ds->tilesize, &w, &h);
        draw_rect(dr, 0, 0, w, h, COL_BACKGROUND);
        draw_update(dr, 0, 0, w, h);
    }

    bool flash = flash_time > 0 &&
        (flash_time <= FLASH_TIME / 3 || flash_time > FLASH_TIME * 2 / 3);
    if (flash != ds->flash)
        redraw_all = true;
    bool cursor_changed = ds->cx != ui->x || ds->cy != ui->y || ds->cvisible != ui->visible ||
        ds->cpencil != ui->pencil;

    for (int y = 0; y < o; y++)
        for (int x = 0; x < o; x++) {
            int loc = y * o + x;
            bool is_cursor = ui->visible && ui->x == x && ui->y == y;
            bool redraw = redraw_all;
            if (cursor_changed && ((ui->x == x && ui->y == y) || (ds->cx == x && ds->cy == y)))
                redraw = true;
            if (ds->nums[loc] != state->nums[loc] || ds->flags[loc] != state->flags[loc])
                redraw = true;
            if (!state->nums[loc] && std::memcmp(ds->hints + (x * o + y) * o,
                                                 state->hints + (x * o + y) * o, (size_t)o))
                redraw = true;
            if (!redraw)
                continue;
            draw_cell(dr, ds, state, x, y, is_cursor, ui->pencil, flash);
            ds->nums[loc] = state->nums[loc];
            ds->flags[loc] = state->flags[loc];
            std::memcpy(ds->hints + (x * o + y) * o, state->hints + (x * o + y) * o, (size_t)o);
        }

    ds->cx = ui->x;
    ds->cy = ui->y;
    ds->cvisible = ui->visible;
    ds->cpencil = ui->pencil;
    ds->flash = flash;
    ds->started = true;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate, int,
                               game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->cheated &&
        !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

/* ---------------------------------------------------------------------- */
/* For the tests: the solver on a description, and views of a position.  */

int lessmore_grade(const char *params_text, const char *desc, int maxdiff, unsigned char *grid)
{
    game_params *params = default_params();
    decode_params(params, params_text);
    if (validate_params(params, false) || read_desc(params->order, desc, nullptr) ||
        maxdiff < 0 || maxdiff > DIFF_MAX) {
        free_flat_params(params);
        return -1;
    }
    game_state *state = new_game(nullptr, params, desc);
    int o = state->order;
    std::vector<digit> g(state->nums, state->nums + o * o);
    int ret = solver_grid_state(g.data(), o, maxdiff, state);
    if (grid)
        std::memcpy(grid, g.data(), (size_t)o * o);
    free_game(state);
    free_flat_params(params);
    return ret;
}

const int *lessmore_cell_flags(const game_state *state)
{
    // The array belongs to the state, in row order, and is gone once free_game has run on that
    // state.
    return state->flags;
}

const unsigned char *lessmore_pencil(const game_state *state)
{
    // Also owned by the state, and indexed with columns outer, unlike the cell flags.
    return state->hints;
}

extern const game lessmore;
const game lessmore = {
    .name = "Lessmore",
    .help_topic = "games.lessmore",
    .help_id = "lessmore",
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
    .flags = REQUIRE_NUMPAD,
};

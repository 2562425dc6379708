/*
 * islelink.cpp: the island-and-bridge puzzle.
 *
 * Numbered islands sit on a grid. The player joins them with straight
 * bridges of one or more parallel lines along rows and columns so that
 * every island has exactly its number of lines, no bridges cross, and all
 * islands form one connected group (optionally without loops).
 * The board model, the solver and the generator are islelink_solver.cpp.
 *
 * Parameters: "W[xH][iP][eE][mB][L][dD]": W and H the width and height (a
 * single number a square), P the percentage of island squares and E the
 * expansion factor (percent) the generator uses, B the most parallel lines
 * between two islands, "L" when loops are not allowed, D the difficulty
 * (0 easy, 1 medium, 2 hard). The short form is "WxHmB[L]".
 *
 * Description: the squares row by row: '1'-'9' an island with that
 * number, 'A'-'G' one with 10-16, 'a'-'z' a run of 1-26 squares without
 * island (runs continue across row ends).
 *
 * Moves: commands separated by ';': "S" marks the position as solved by
 * the solver; "LX1,Y1,X2,Y2,N" gives the bridge between the islands at
 * (X1,Y1) and (X2,Y2) N lines (0 removes it); "NX1,Y1,X2,Y2" toggles
 * that span's no-bridge mark; "MX,Y" toggles the mark of the island at
 * (X,Y).
 */
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "islelink_solver.h"
#include "orvanix.h"
#include "param_field.h"

using namespace islelink_solver;

/* Beyond this the clues are barely legible on the screen, and with more
 * parallel bridges the generator can search for a very long time before
 * its solver finishes a board. */
#define MAX_SIDE 20

// game_redraw cuts this into tenths of a second and highlights the second and fourth of them,
// which gives two blinks.
#define FLASH_TIME 0.5F

// Indices into the array game_colours builds, with three floats per entry. NCOLOURS has to stay
// last because it sizes that array.
enum {
    COL_BACKGROUND,
    COL_FOREGROUND,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_SELECTED,
    COL_MARK,
    COL_HINT,
    COL_GRID,
    COL_WARNING,
    COL_CURSOR,
    NCOLOURS
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static const struct {
    // diff indexes difficulty_names and must stay within 0 to 2.
    int w, h, diff;
} islelink_presets[] = {
    {7, 7, 0}, {7, 7, 1}, {7, 7, 2},
    {10, 10, 0}, {10, 10, 1}, {10, 10, 2},
    {15, 15, 0}, {15, 15, 1}, {15, 15, 2},
};

static const char *const difficulty_names[] = {"easy", "medium", "hard"};

// Allocates the starting parameters. game_fetch_preset relies on it too, since the preset table
// has no values for bridges, loops, island percentage or expansion.
static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    ret->maxb = 2;
    ret->island_percent = 30;
    ret->expansion = 10;
    ret->allow_loops = 1;
    ret->difficulty = 0;
    return ret;
}

// Builds preset i on top of default_params, so the nine presets differ only in size and
// difficulty. An index outside the table returns false and leaves *name and *params untouched,
// which is how a caller finds the end of the list.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(islelink_presets) / sizeof(islelink_presets[0])))
        return false;
    game_params *ret = default_params();
    ret->w = islelink_presets[i].w;
    ret->h = islelink_presets[i].h;
    ret->difficulty = islelink_presets[i].diff;
    char buf[80];
    snprintf(buf, sizeof(buf), "%dx%d %s", ret->w, ret->h, difficulty_names[ret->difficulty]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// Each field is tried once, in the order encode_params writes them, so the two functions have to
// change together. A string that doesn't start with a digit leaves the size as it was.
static void decode_params(game_params *params, const char *string)
{
    const char *p = string;
    if (*p >= '0' && *p <= '9')
        p = read_wxh(p, &params->w, &params->h);
    read_param_field(&p, 'i', &params->island_percent);
    read_param_field(&p, 'e', &params->expansion);
    read_param_field(&p, 'm', &params->maxb);
    // Reset on each call, because "L" can only switch loops off. Without this a string lacking "L"
    // would inherit the setting already in params.
    params->allow_loops = 1;
    if (*p == 'L') {
        p++;
        params->allow_loops = 0;
    }
    read_param_field(&p, 'd', &params->difficulty);
}

// The short form leaves out what only the generator needs: island percentage, expansion and
// difficulty. The defaults give "7x7i30e10m2d0" in full and "7x7m2" in short.
static char *encode_params(const game_params *params, bool full)
{
    char buf[200];
    if (full)
        snprintf(buf, sizeof(buf), "%dx%di%de%dm%d%sd%d", params->w, params->h,
                 params->island_percent, params->expansion, params->maxb,
                 params->allow_loops ? "" : "L", params->difficulty);
    else
        snprintf(buf, sizeof(buf), "%dx%dm%d%s", params->w, params->h, params->maxb,
                 params->allow_loops ? "" : "L");
    return dupstr(buf);
}

// Builds the dialogue rows that custom_params reads back by position: the size takes rows 0 and 1,
// then come five settings and the end marker, eight in all. A new row shifts the indices in both
// functions. The choice rows hold a menu index, clamped so that parameters outside the menu still
// select an existing entry.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(8, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_choices("Difficulty", ":Easy:Medium:Hard",
                         std::max(0, std::min(2, params->difficulty)));
    ret[3] = cfg_bool("Allow loops", params->allow_loops != 0);
    // The menu starts at 1, so its index is one less than the bridge count.
    ret[4] = cfg_choices("Max. bridges per direction", ":1:2:3:4",
                         std::max(0, std::min(3, params->maxb - 1)));
    // Steps of five starting at 5%, so 30 gives 30 / 5 - 1 = 5, the last entry. A value between
    // steps is rounded down: 12 gives index 1, and comes back from custom_params as 10.
    ret[5] = cfg_choices("%age of island squares", ":5%:10%:15%:20%:25%:30%",
                         std::max(0, std::min(5, params->island_percent / 5 - 1)));
    // Steps of ten starting at 0%, so 10 gives index 1.
    ret[6] = cfg_choices("Expansion factor (%age)",
                         ":0%:10%:20%:30%:40%:50%:60%:70%:80%:90%:100%",
                         std::max(0, std::min(10, params->expansion / 10)));
    ret[7] = cfg_end();
    return ret;
}

// Inverse of game_configure: turns menu indices back into values, for example index 5 of the
// island menu into 5 * 5 + 5 = 30 percent. The ranges are not checked here; that is the job of
// validate_params.
static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->difficulty = cfg[2].ival;
    ret->allow_loops = cfg[3].ival ? 1 : 0;
    ret->maxb = cfg[4].ival + 1;
    ret->island_percent = 5 * cfg[5].ival + 5;
    ret->expansion = 10 * cfg[6].ival;
    return ret;
}

// Returns a message for the first limit broken, or null when the parameters are acceptable. The
// two percentages matter only to the generator, so they are checked only when full is set.
static const char *validate_params(const game_params *params, bool full)
{
    if (params->w < 3 || params->h < 3)
        return "Width and height must be at least 3";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Width and height must not be unreasonably large";
    if (params->maxb < 1 || params->maxb > 4)
        return "Too many bridges.";
    if (full) {
        if (params->island_percent < 1 || params->island_percent > 30)
            return "%age of island squares must be between 1% and 30%";
        if (params->expansion < 0 || params->expansion > 100)
            return "Expansion factor must be between 0 and 100";
    }
    return nullptr;
}

// Checks that the description covers exactly w * h squares and returns null if so. On a 3x3 board
// "1a1f" counts 1 + 1 + 1 + 6 = 9 and passes, while "1a1g" counts 10 and is too long.
static const char *validate_desc(const game_params *params, const char *desc)
{
    const long wh = (long)params->w * params->h;
    long count = 0;
    const char *p = desc;
    while (count < wh) {
        char c = *p++;
        // Tested before anything else so that p never moves on past the end of a short string.
        if (c == '\0')
            return "Game description shorter than expected";
        if ((c >= '1' && c <= '9') || (c >= 'A' && c <= 'G'))
            count++;
        else if (c >= 'a' && c <= 'z')
            count += c - 'a' + 1;
        else
            return "Game description containers unexpected character";
    }
    // Two ways to be too long: the last run of empty squares overshoots the board, or characters
    // are left once the board is full.
    if (count > wh || *p)
        return "Game description longer than expected";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    return new_board(params, desc);
}

// Declared ahead because solve_game replays a stored solution through it.
static game_state *execute_move(const game_state *state, const char *move);

/* ---------------------------------------------------------------------- */
/* Solve and text.                                                        */

static char *solve_game(const game_state *orig, const game_state *curr, const char *aux,
                        const char **error)
{
    // Solved position, owned by this function and freed on the way out. It comes either from
    // replaying aux or from running the solver.
    game_state *solved;
    if (aux) {
        // aux is applied to the starting position, not to what the player has built since.
        solved = execute_move(orig, aux);
        if (!solved) {
            *error = "Generated aux string is not a valid move (!).";
            return nullptr;
        }
    } else {
        // Works on a copy of the starting position, so orig stays unchanged. The board is cleared
        // first, then the groups and the possible bridge counts are recomputed, since the solver
        // starts from both.
        solved = dup_game(orig);
        map_clear(solved);
        group_islands(solved);
        update_possibles(solved);
        if (!solve_sub(solved, 10)) {
            free_game(solved);
            *error = "Game does not have a (non-recursive) solution.";
            return nullptr;
        }
    }
    // Taken against curr rather than orig: the returned string has to lead from the position the
    // player is in now to the solution.
    char *ret = game_state_diff(curr, solved);
    free_game(solved);
    return ret;
}

// Writes one character per square and a newline after each row, so the text has (w + 1) * h
// characters. The caller owns the returned copy.
static char *game_text_format(const game_state *state)
{
    std::string ret;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            int g = GRID(state, x, y);
            // Two or more parallel lines share one symbol, so a triple bridge looks like a double
            // one. A square flagged as bridged but with a count of zero gets '!' or '~'.
            int lc = state->line_count[IDX(state, x, y)];
            char c;
            if (g & ISLAND)
                c = (char)('0' + state->islands[INDEX(state, x, y)].clue);
            else if (g & LINE_V)
                c = lc > 1 ? '"' : lc == 1 ? '|' : '!';
            else if (g & LINE_H)
                c = lc > 1 ? '=' : lc == 1 ? '-' : '~';
            else
                c = '.';
            ret += c;
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

struct game_ui {
    // Island the drag started from, or -1 in both when there is none.
    int dragx_src, dragy_src;
    // Island the drag would connect to, or -1 while the pointer gives no permitted target.
    int dragx_dst, dragy_dst;
    // Line or no-bridge flag that the squares on the drag path preview; 0 when the drag would
    // remove the bridge.
    int todraw;
    // dragging becomes true only when the pointer leaves the source square, which is how a click
    // is told from a drag. The keyboard sets it at once.
    bool dragging, drag_is_noline;
    // Line count the finished drag will set on the span; not used for a no-bridge drag.
    int nlines;
    // Keyboard cursor. It rests on an island, or is -1,-1 on a board without any.
    int cur_x, cur_y;
    bool cur_visible;
    bool show_hints;
};

// todraw, nlines and drag_is_noline may keep old values, because they are used only once a source
// and a target are set again.
static void ui_cancel_drag(game_ui *ui)
{
    ui->dragx_src = ui->dragy_src = -1;
    ui->dragx_dst = ui->dragy_dst = -1;
    ui->dragging = false;
}

// Starts the cursor on the first island, since interpret_move only moves it from island to island
// and asserts that it stands on one.
static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    ui_cancel_drag(ui);
    ui->todraw = 0;
    ui->drag_is_noline = false;
    ui->nlines = 0;
    /* a board without islands has nowhere for the cursor */
    ui->cur_x = state->n_islands ? state->islands[0].x : -1;
    ui->cur_y = state->n_islands ? state->islands[0].y : -1;
    ui->cur_visible = false;
    ui->show_hints = false;
    return ui;
}

// Reports a win only on the step from unfinished to finished, so moving between two finished
// positions doesn't count again. Positions reached with the solver's help don't count either.
static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->completed && newstate->completed && !oldstate->cheated &&
        !newstate->cheated)
        game_completed();
}

// Remembers what was last drawn, so that game_redraw can skip squares that look the same.
struct game_drawstate {
    int tilesize;
    int w, h;
    // Flags last drawn per square. Squares without an island also carry REDRAWN if the latest pass
    // painted them.
    int *grid;
    // Vertical and horizontal line counts last drawn per square, including hint lines, which don't
    // show in the flags.
    int *lv, *lh;
    bool started;
    bool show_hints;
};

// These macros need a variable named ds in the function that uses them.
#define TILE_SIZE (ds->tilesize)
#define BORDER (TILE_SIZE / 2)
// Left or top pixel of a square, not its centre.
#define COORD(x) ((x) * TILE_SIZE + BORDER)
// Inverse of COORD. The extra tile is added before dividing because integer division rounds
// towards zero: with 24-pixel tiles, x = 5 in the border gives 17 / 24 - 1 = -1 rather than square
// 0, x = 12 gives 0 and x = 36 gives 1.
#define FROMCOORD(x) (((x) + TILE_SIZE - BORDER) / TILE_SIZE - 1)

// Works out from the pointer position in pixels what the drag would do, and stores it in ui. The
// target stays at -1 when the span can't take the change, and finish_drag then makes no move.
static void update_drag_dst(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int nx, int ny)
{
    if (ui->dragx_src == -1 || ui->dragy_src == -1)
        return;
    // Cleared first, so that each early return below leaves the drag without a target.
    ui->dragx_dst = ui->dragy_dst = -1;
    // Offset from the centre of the source island. The larger component picks the direction, and a
    // tie counts as horizontal.
    const int ox = nx - (COORD(ui->dragx_src) + TILE_SIZE / 2);
    const int oy = ny - (COORD(ui->dragy_src) + TILE_SIZE / 2);
    int dx = 0, dy = 0;
    if (std::abs(ox) < std::abs(oy))
        dy = oy < 0 ? -1 : 1;
    else
        dx = ox < 0 ? -1 : 1;
    // The first square next to the source stands for the whole span: its flags and line count are
    // taken as those of the bridge.
    const int sx = ui->dragx_src + dx, sy = ui->dragy_src + dy;
    if (!INGRID(state, sx, sy))
        return;
    const bool vert = dy != 0;
    const int g = GRID(state, sx, sy);
    const int lflag = vert ? LINE_V : LINE_H;
    if (ui->drag_is_noline) {
        ui->todraw = vert ? NOLINE_V : NOLINE_H;
    } else if (!(g & lflag)) {
        ui->nlines = 1;
        ui->todraw = lflag;
    } else {
        // Dragging again along the same span cycles the count. With a maximum of 2 it goes from
        // none to 1, then 2, then back to 0.
        int k = state->line_count[IDX(state, sx, sy)];
        if (k == MAXIMUM(state, vert, sx, sy)) {
            ui->nlines = 0;
            ui->todraw = 0;
        } else {
            ui->nlines = k + 1;
            ui->todraw = lflag;
        }
    }
    const island *is = ISLAND_AT(state, ui->dragx_src, ui->dragy_src);
    if (!is)
        return;
    // Finds the neighbour entry for the chosen direction. Its off is the distance to the next
    // island: from column 2, going right with off 3, the target is column 5.
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        if (p.dx != dx || p.dy != dy)
            continue;
        // No island lies in this direction.
        if (p.off < 1)
            return;
        // A marked span is locked against both kinds of drag.
        if (g & (vert ? MARK_V : MARK_H))
            return;
        // A no-bridge mark can't be put on a span that carries lines, and lines can't be put on
        // one with a no-bridge mark or with no possible bridge left.
        if (ui->drag_is_noline) {
            if (g & lflag)
                return;
        } else {
            if (POSSIBLES(state, vert, sx, sy) == 0)
                return;
            if (g & (vert ? NOLINE_V : NOLINE_H))
                return;
        }
        ui->dragx_dst = ui->dragx_src + dx * p.off;
        ui->dragy_dst = ui->dragy_src + dy * p.off;
        return;
    }
}

// Turns the drag into a move string for execute_move and ends it. A drag without a target only
// refreshes the display.
static char *finish_drag(const game_state *, game_ui *ui)
{
    char buf[80];
    if (ui->dragx_src == -1 || ui->dragy_src == -1)
        return nullptr;
    if (ui->dragx_dst == -1 || ui->dragy_dst == -1) {
        ui_cancel_drag(ui);
        return MOVE_UI_UPDATE;
    }
    if (ui->drag_is_noline)
        snprintf(buf, sizeof(buf), "N%d,%d,%d,%d", ui->dragx_src, ui->dragy_src,
                 ui->dragx_dst, ui->dragy_dst);
    else
        snprintf(buf, sizeof(buf), "L%d,%d,%d,%d,%d", ui->dragx_src, ui->dragy_src,
                 ui->dragx_dst, ui->dragy_dst, ui->nlines);
    // Only after the string is written, because this wipes the coordinates it was made from.
    ui_cancel_drag(ui);
    return dupstr(buf);
}

// Maps input to a move string, MOVE_UI_UPDATE when only ui changed, or null when nothing is to be
// done. The board itself is never altered here.
static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int gx = FROMCOORD(x), gy = FROMCOORD(y);
    char buf[80];

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        if (!INGRID(state, gx, gy))
            return nullptr;
        ui->cur_visible = false;
        const int g = GRID(state, gx, gy);
        // A marked island can't be the start of a mouse drag. It can still be clicked to remove
        // the mark, because the release code looks at the square under the pointer, not at the
        // source.
        if ((g & ISLAND) && !(g & MARK_FLAGS)) {
            ui->dragx_src = gx;
            ui->dragy_src = gy;
            ui->dragx_dst = ui->dragy_dst = -1;
            // Stays false until the pointer leaves the square, so a plain click ends up as a mark
            // toggle on release.
            ui->dragging = false;
        } else {
            ui_cancel_drag(ui);
        }
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_DRAG_LEFT || button == MOUSE_DRAG_RIGHT) {
        // Back on the source square the target is dropped but dragging is left alone. Releasing
        // here after having left the square therefore cancels the drag instead of toggling the
        // mark.
        if (gx == ui->dragx_src && gy == ui->dragy_src) {
            ui->dragx_dst = ui->dragy_dst = -1;
            return MOVE_UI_UPDATE;
        }
        ui->dragging = true;
        // The left button draws lines, the right button no-bridge marks.
        ui->drag_is_noline = button == MOUSE_DRAG_RIGHT;
        if (ui->dragx_src == -1 || ui->dragy_src == -1)
            return nullptr;
        update_drag_dst(state, ui, ds, x, y);
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_RELEASE_LEFT || button == MOUSE_RELEASE_RIGHT) {
        // No movement since the press: a click, which toggles the mark if it ended on an island.
        if (!ui->dragging) {
            ui_cancel_drag(ui);
            if (INGRID(state, gx, gy) && (GRID(state, gx, gy) & ISLAND)) {
                snprintf(buf, sizeof(buf), "M%d,%d", gx, gy);
                return dupstr(buf);
            }
            return nullptr;
        }
        return finish_drag(state, ui);
    }
    if (button == 'H' || button == 'h') {
        // Unlike solve_game, this continues from the current position without clearing it, and
        // ignores whether the solver finishes. The player gets whatever progress it made.
        game_state *solved = dup_game(state);
        group_islands(solved);
        solve_sub(solved, 10);
        char *ret = game_state_diff(state, solved);
        free_game(solved);
        return ret;
    }
    if (button == 'G' || button == 'g') {
        ui->show_hints = !ui->show_hints;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_MOVE(button)) {
        if (state->n_islands == 0 || !INGRID(state, ui->cur_x, ui->cur_y))
            return nullptr;
        ui->cur_visible = true;
        // After a select key, one cursor key gives the direction and completes the bridge at once;
        // the cursor itself stays where it is.
        if (ui->dragging) {
            int nx = ui->cur_x, ny = ui->cur_y;
            move_cursor(button, &nx, &ny, state->w, state->h, false);
            // update_drag_dst expects pixels, so this passes the centre of the square: COORD(nx) +
            // TILE_SIZE / 2, written out.
            update_drag_dst(state, ui, ds, nx * TILE_SIZE + 2 * (TILE_SIZE / 2),
                            ny * TILE_SIZE + 2 * (TILE_SIZE / 2));
            return finish_drag(state, ui);
        }
        // (dx, dy) is the direction of travel, (ex, ey) a unit step sideways from it.
        int dx = 0, dy = 0, ex = 0, ey = 0;
        switch (button) {
        case CURSOR_RIGHT: dx = 1; ey = -1; break;
        case CURSOR_LEFT: dx = -1; ey = 1; break;
        case CURSOR_DOWN: dy = 1; ex = -1; break;
        default: dy = -1; ex = 1; break;
        }
        assert(GRID(state, ui->cur_x, ui->cur_y) & ISLAND);
        // Searches a wedge that widens 45 degrees to each side, k squares off the axis and s
        // squares ahead. Moving right from (3,3), k = 0 tries (4,3), (5,3) and on to the edge; k =
        // 1 tries (4,2), (4,4), (5,2), (5,4); k = 2 starts at (5,1) and (5,5). An island straight
        // ahead thus wins over a nearer one off the axis.
        for (int k = 0;; k++) {
            bool any_in = false;
            for (int s = std::max(1, k);; s++) {
                const int ax = ui->cur_x + s * dx + k * ex, ay = ui->cur_y + s * dy + k * ey;
                const int bx = ui->cur_x + s * dx - k * ex, by = ui->cur_y + s * dy - k * ey;
                const bool ain = INGRID(state, ax, ay), bin = INGRID(state, bx, by);
                // Both sides have left the board, and going further ahead can't bring them back.
                if (!ain && !bin)
                    break;
                any_in = true;
                if (ain && (GRID(state, ax, ay) & ISLAND)) {
                    ui->cur_x = ax;
                    ui->cur_y = ay;
                    return MOVE_UI_UPDATE;
                }
                if (bin && (GRID(state, bx, by) & ISLAND)) {
                    ui->cur_x = bx;
                    ui->cur_y = by;
                    return MOVE_UI_UPDATE;
                }
            }
            // Not one square of this pair of rows was on the board, so wider ones won't be either.
            // The cursor stays put, and the endless loop ends here.
            if (!any_in)
                return MOVE_UI_UPDATE;
        }
    }
    if (IS_CURSOR_SELECT(button)) {
        if (state->n_islands == 0 || !INGRID(state, ui->cur_x, ui->cur_y))
            return nullptr;
        // The first press only reveals the cursor, so the player sees where it is before anything
        // changes.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        // A second press without a direction in between toggles the island's mark instead.
        if (ui->dragging) {
            ui_cancel_drag(ui);
            snprintf(buf, sizeof(buf), "M%d,%d", ui->cur_x, ui->cur_y);
            return dupstr(buf);
        }
        if (!(GRID(state, ui->cur_x, ui->cur_y) & ISLAND))
            return nullptr;
        ui->dragx_src = ui->cur_x;
        ui->dragy_src = ui->cur_y;
        ui->dragx_dst = ui->dragy_dst = -1;
        ui->dragging = true;
        ui->drag_is_noline = button == CURSOR_SELECT2;
        return MOVE_UI_UPDATE;
    }
    return nullptr;
}

// Reads exactly n numbers separated by commas and moves *pp past them. On failure *pp and part of
// out may already have changed, so the caller has to give up on the whole string.
static bool read_nums(const char **pp, int *out, int n)
{
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            if (**pp != ',')
                return false;
            (*pp)++;
        }
        if (!read_decimal(pp, 1000000, &out[i]))
            return false;
    }
    return true;
}

/* Both squares islands in one row or column; the second of them the first
 * island met from the first (so the command acts on a real span). */
static bool valid_span(const game_state *state, int x1, int y1, int x2, int y2)
{
    // Has to come before the GRID lookups, as the coordinates come straight from the move string.
    if (!INGRID(state, x1, y1) || !INGRID(state, x2, y2))
        return false;
    if (!(GRID(state, x1, y1) & ISLAND) || !(GRID(state, x2, y2) & ISLAND))
        return false;
    if (x1 != x2 && y1 != y2)
        return false;
    if (x1 == x2 && y1 == y2)
        return false;
    // Signs of the differences. The checks above leave exactly one of them non-zero, so the walk
    // is sure to reach the second island: from (1,2) to (4,2) it steps by (1,0) and looks at
    // columns 2 and 3.
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    for (int x = x1 + dx, y = y1 + dy; x != x2 || y != y2; x += dx, y += dy)
        if (GRID(state, x, y) & ISLAND)
            return false;
    return true;
}

// Applies a whole move string to a copy and returns it; state is unchanged. If any command is
// malformed or not allowed the copy is freed and null returned, so a move is never half applied.
static game_state *execute_move(const game_state *state, const char *move)
{
    if (!move || !*move)
        return nullptr;
    game_state *ret = dup_game(state);
    const char *p = move;
    for (;;) {
        // A trailing ';' is refused: the next round reads the terminator as a command and ends at
        // badmove.
        char c = *p++;
        int v[5];
        if (c == 'S') {
            // Nothing here sets it back, so later wins from this position aren't celebrated.
            ret->cheated = true;
        } else if (c == 'L') {
            // The commands are checked against ret, the board as left by the earlier commands of
            // the same string, before any island is looked up.
            if (!read_nums(&p, v, 5) || !valid_span(ret, v[0], v[1], v[2], v[3]) ||
                v[4] < 0 || v[4] > ret->maxb)
                goto badmove;
            island_join(ISLAND_AT(ret, v[0], v[1]), ISLAND_AT(ret, v[2], v[3]), v[4], false);
        } else if (c == 'N') {
            if (!read_nums(&p, v, 4) || !valid_span(ret, v[0], v[1], v[2], v[3]))
                goto badmove;
            // A count of -1 tells island_join to toggle the no-bridge mark rather than set lines.
            island_join(ISLAND_AT(ret, v[0], v[1]), ISLAND_AT(ret, v[2], v[3]), -1, false);
        } else if (c == 'M') {
            if (!read_nums(&p, v, 2) || !INGRID(ret, v[0], v[1]) ||
                !(GRID(ret, v[0], v[1]) & ISLAND))
                goto badmove;
            island_togglemark(ISLAND_AT(ret, v[0], v[1]));
        } else {
            goto badmove;
        }
        if (*p == ';')
            p++;
        else if (*p)
            goto badmove;
        else
            break;
    }
    // Once after all commands rather than after each. update_drag_dst consults these numbers for
    // the next drag.
    update_possibles(ret);
    // Only ever sets the flag, so undoing a bridge in a finished game doesn't make it unfinished
    // again.
    if (check_solved(ret))
        ret->completed = true;
    return ret;

badmove:
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = 2 * (tilesize / 2) + tilesize * params->w;
    *y = 2 * (tilesize / 2) + tilesize * params->h;
}

// Must run before anything is drawn or a pointer position converted: a new drawstate has tile size
// 0, and FROMCOORD divides by it.
static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

// Returns three floats (red, green, blue) per colour index, in an array the caller owns.
static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    // Has to come first, since several colours below are derived from the background, highlight
    // and lowlight it fills in.
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    for (int i = 0; i < 3; i++) {
        ret[COL_FOREGROUND * 3 + i] = 0.0F;
        ret[COL_HINT * 3 + i] = ret[COL_LOWLIGHT * 3 + i];
        // Halfway between the hint colour and the background.
        ret[COL_GRID * 3 + i] =
            (ret[COL_HINT * 3 + i] + ret[COL_BACKGROUND * 3 + i]) * 0.5F;
        ret[COL_MARK * 3 + i] = ret[COL_HIGHLIGHT * 3 + i];
    }
    ret[COL_WARNING * 3 + 0] = 1.0F;
    ret[COL_WARNING * 3 + 1] = 0.25F;
    ret[COL_WARNING * 3 + 2] = 0.25F;
    ret[COL_SELECTED * 3 + 0] = 0.25F;
    ret[COL_SELECTED * 3 + 1] = 1.0F;
    ret[COL_SELECTED * 3 + 2] = 0.25F;
    // The background shifted towards red. From a background of 0.8 in each channel, red would be
    // 1.12 and is capped at 1.0, while green and blue drop to 0.64.
    ret[COL_CURSOR * 3 + 0] = std::min(ret[COL_BACKGROUND * 3 + 0] * 1.4F, 1.0F);
    ret[COL_CURSOR * 3 + 1] = ret[COL_BACKGROUND * 3 + 1] * 0.8F;
    ret[COL_CURSOR * 3 + 2] = ret[COL_BACKGROUND * 3 + 2] * 0.8F;
    *ncolours = NCOLOURS;
    return ret;
}

// started = false makes the first game_redraw paint the whole board, whatever the cached values
// say.
static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const int wh = state->w * state->h;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->w = state->w;
    ds->h = state->h;
    ds->started = false;
    ds->show_hints = false;
    ds->grid = snewn(wh, int);
    ds->lv = snewn(wh, int);
    ds->lh = snewn(wh, int);
    for (int i = 0; i < wh; i++) {
        ds->grid[i] = -1;
        ds->lv[i] = ds->lh[i] = 0;
    }
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->lh);
    sfree(ds->lv);
    sfree(ds->grid);
    sfree(ds);
}

// Draws lv parallel lines centred in the square, with a gap before, between and after them. The
// gap shrinks until the bundle fits. With 24-pixel tiles a line is 3 wide: two lines with gaps of
// 3 take 15 pixels, while four would take 27, so the gap drops to 2 and they take 22.
static void lines_vert(drawing *dr, game_drawstate *ds, int ox, int oy, int lv, int col,
                       int v)
{
    const int lw = TILE_SIZE / 8;
    int gw = lw;
    while (gw > 0 && lv * lw + (lv + 1) * gw > TILE_SIZE)
        gw--;
    const int bw = lv * lw + (lv + 1) * gw;
    const int loff = TILE_SIZE / 2 - bw / 2;
    // The mark is a band as wide as the bundle, painted before the lines so that they stay visible
    // on it.
    if (v & MARK_V)
        draw_rect(dr, ox + loff, oy, bw, TILE_SIZE, COL_MARK);
    for (int i = 0; i < lv; i++)
        draw_rect(dr, ox + loff + gw + i * (lw + gw), oy, lw, TILE_SIZE, col);
}

// The same layout as lines_vert with the axes exchanged; a change to the spacing belongs in both.
static void lines_horiz(drawing *dr, game_drawstate *ds, int ox, int oy, int lh, int col,
                        int v)
{
    const int lw = TILE_SIZE / 8;
    int gw = lw;
    while (gw > 0 && lh * lw + (lh + 1) * gw > TILE_SIZE)
        gw--;
    const int bw = lh * lw + (lh + 1) * gw;
    const int loff = TILE_SIZE / 2 - bw / 2;
    if (v & MARK_H)
        draw_rect(dr, ox, oy + loff, TILE_SIZE, bw, COL_MARK);
    for (int i = 0; i < lh; i++)
        draw_rect(dr, ox, oy + loff + gw + i * (lw + gw), TILE_SIZE, lw, col);
}

// (ox, oy) is the top left corner of the cross, which is a quarter tile in size.
static void draw_cross(drawing *dr, game_drawstate *ds, int ox, int oy, int col)
{
    const int sz = TILE_SIZE / 4;
    draw_line(dr, ox, oy, ox + sz, oy + sz, col);
    draw_line(dr, ox, oy + sz, ox + sz, oy, col);
}

// Repaints one square without an island from the flags in v and the line counts lv and lh, which
// may include hint lines added by game_redraw.
static void draw_general_square(drawing *dr, game_drawstate *ds, const game_ui *ui, int x,
                                int y, int lv, int lh, int v)
{
    const int ox = COORD(x), oy = COORD(y), t = TILE_SIZE;
    int hcol, vcol;
    // Flash wins over warning, and warning over the normal colour. A drag and then a hint may
    // replace it below.
    hcol = vcol = (v & FLASHING) ? COL_HIGHLIGHT : (v & WARNING) ? COL_WARNING : COL_FOREGROUND;
    if (v & DRAG_PATH) {
        if (ui->todraw & (LINE_H | NOLINE_H))
            hcol = COL_SELECTED;
        if (ui->todraw & (LINE_V | NOLINE_V))
            vcol = COL_SELECTED;
        // Shows the crosses of a no-bridge drag before the move is made. v is a local copy, so the
        // board doesn't change.
        v |= ui->todraw & (NOLINE_V | NOLINE_H);
    }
    /* hint lines come from the drawing's own counts: islands both ways */
    const bool hintv = ui->show_hints && !(v & LINE_V) && lv > 0;
    // A positive count without the matching line flag can only be a hint, because game_redraw
    // takes real counts only where the flag is set.
    const bool hinth = ui->show_hints && !(v & LINE_H) && lh > 0;
    if (hintv)
        vcol = COL_HINT;
    if (hinth)
        hcol = COL_HINT;

    draw_rect(dr, ox, oy, t, t, COL_BACKGROUND);
    // Two crosses along the span, centred across it: with 24-pixel tiles they start 9 pixels in,
    // at heights 3 and 15.
    if (v & NOLINE_V) {
        draw_cross(dr, ds, ox + 3 * t / 8, oy + t / 8, vcol);
        draw_cross(dr, ds, ox + 3 * t / 8, oy + 5 * t / 8, vcol);
    }
    if (v & NOLINE_H) {
        draw_cross(dr, ds, ox + t / 8, oy + 3 * t / 8, hcol);
        draw_cross(dr, ds, ox + 5 * t / 8, oy + 3 * t / 8, hcol);
    }
    // Vertical lines go under the horizontal ones when they are hints and over them otherwise, so
    // a hint never covers a real bridge.
    if (lv > 0 && vcol == COL_HINT)
        lines_vert(dr, ds, ox, oy, lv, vcol, v);
    if (lh > 0)
        lines_horiz(dr, ds, ox, oy, lh, hcol, v);
    if (lv > 0 && vcol != COL_HINT)
        lines_vert(dr, ds, ox, oy, lv, vcol, v);
    draw_update(dr, ox, oy, t, t);
}

// Draws an island as a filled disc with a smaller one on top, which leaves a ring an eighth of a
// tile wide.
static void draw_island(drawing *dr, game_drawstate *ds, const island *is, int v)
{
    const int t = TILE_SIZE;
    const int cx = is->x * t + 2 * (t / 2), cy = is->y * t + 2 * (t / 2);
    // Slightly more than half a tile, so the disc spills into the four adjacent squares: 14 pixels
    // against 12 for a 24-pixel tile. This is why game_redraw paints islands last and watches
    // their neighbours.
    const int r = 12 * t / 20;
    const int tcol = (v & FLASHING) ? COL_HIGHLIGHT : (v & WARNING) ? COL_WARNING : COL_FOREGROUND;
    // The cursor hides the colour of the mark, not the mark itself.
    const int bgcol = (v & CURSOR_ON) ? COL_CURSOR : (v & MARK_FLAGS) ? COL_MARK : COL_BACKGROUND;
    const int ring = (v & DRAG_PATH) ? COL_SELECTED : tcol;
    draw_circle(dr, cx, cy, r, ring, ring);
    draw_circle(dr, cx, cy, r - t / 8, bgcol, bgcol);
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", is->clue);
    // Clues of 10 and more get a smaller font so that two digits fit the disc.
    draw_text(dr, cx, cy, FONT_VARIABLE, is->clue < 10 ? 7 * t / 10 : t / 2,
              ALIGN_VCENTRE | ALIGN_HCENTRE, tcol, buf);
    draw_update(dr, cx - r, cy - r, 2 * r + 1, 2 * r + 1);
}

// Draws in two passes, first the squares without islands and then the islands, whose discs overlap
// those squares. Only what differs from the cache in ds is painted, unless force is set.
static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui, float,
                        float flashtime)
{
    const int w = state->w, h = state->h;
    int flash = 0;
    if (flashtime) {
        // Tenths of a second: 0.15 gives 1 and is highlighted, 0.25 gives 2 and is not, 0.35 gives
        // 3 and is again.
        int f = (int)(flashtime * 10);
        if (f == 1 || f == 3)
            flash = FLASHING;
    }
    bool force = false;
    if (!ds->started) {
        int aw, ah;
        game_params p = state->params;
        game_compute_size(&p, TILE_SIZE, &aw, &ah);
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);
        ds->started = true;
        force = true;
    }
    // Toggling the hints repaints everything once.
    if (ui->show_hints != ds->show_hints) {
        force = true;
        ds->show_hints = ui->show_hints;
    }

    /* the pending drag's rectangle, for this redraw only */
    std::vector<char> onpath((size_t)w * h, 0);
    // The bounds are tested before GRID is used, and an end that is not an island is ignored.
    bool src_set = ui->dragx_src != -1 && ui->dragy_src != -1 &&
                   INGRID(state, ui->dragx_src, ui->dragy_src) &&
                   (GRID(state, ui->dragx_src, ui->dragy_src) & ISLAND);
    bool dst_set = src_set && ui->dragx_dst != -1 && ui->dragy_dst != -1 &&
                   INGRID(state, ui->dragx_dst, ui->dragy_dst) &&
                   (GRID(state, ui->dragx_dst, ui->dragy_dst) & ISLAND);
    if (dst_set) {
        // Both ends share a row or column, so this rectangle is one square wide. min and max allow
        // for drags to the left or upwards.
        for (int y = std::min(ui->dragy_src, ui->dragy_dst);
             y <= std::max(ui->dragy_src, ui->dragy_dst); y++)
            for (int x = std::min(ui->dragx_src, ui->dragx_dst);
                 x <= std::max(ui->dragx_src, ui->dragx_dst); x++)
                onpath[IDX(state, x, y)] = 1;
    }

    /* islands present left/right/above/below each square, for hints */
    std::vector<int> above((size_t)w * h, 0), below((size_t)w * h, 0), leftof((size_t)w * h, 0),
        rightof((size_t)w * h, 0);
    // Four sweeps, one from each side. A square stores what was seen before it and only then adds
    // itself, so an island doesn't count as lying beside itself.
    if (ui->show_hints) {
        for (int x = 0; x < w; x++) {
            int seen = 0;
            for (int y = 0; y < h; y++) {
                above[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
            seen = 0;
            for (int y = h - 1; y >= 0; y--) {
                below[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
        }
        for (int y = 0; y < h; y++) {
            int seen = 0;
            for (int x = 0; x < w; x++) {
                leftof[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
            seen = 0;
            for (int x = w - 1; x >= 0; x--) {
                rightof[IDX(state, x, y)] = seen;
                if (GRID(state, x, y) & ISLAND)
                    seen = 1;
            }
        }
    }

    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++) {
            const int k = IDX(state, x, y);
            int v = state->grid[k];
            if (v & ISLAND)
                continue;
            v |= flash;
            if (onpath[k])
                v |= DRAG_PATH;
            // The single count per square belongs to whichever direction has its line flag set.
            int lv = (v & LINE_V) ? state->line_count[k] : 0;
            int lh = (v & LINE_H) ? state->line_count[k] : 0;
            // Islands on both sides and no bridge in that direction give a single hint line.
            if (ui->show_hints) {
                if (above[k] && below[k] && lv == 0)
                    lv = 1;
                if (leftof[k] && rightof[k] && lh == 0)
                    lh = 1;
            }
            // REDRAWN is masked out because it records the previous pass and is not part of how
            // the square looks. The counts are compared separately, as hints and changed line
            // counts don't show in v.
            if (force || v != (ds->grid[k] & ~REDRAWN) || lv != ds->lv[k] || lh != ds->lh[k]) {
                ds->grid[k] = v | REDRAWN;
                ds->lv[k] = lv;
                ds->lh[k] = lh;
                draw_general_square(dr, ds, ui, x, y, lv, lh, v);
            } else {
                // Drops the note from an earlier pass; otherwise the adjacent islands would be
                // repainted on each redraw.
                ds->grid[k] &= ~REDRAWN;
            }
        }
    }

    for (int n = 0; n < state->n_islands; n++) {
        const island *is = &state->islands[n];
        const int k = IDX(state, is->x, is->y);
        int v = state->grid[k] | flash;
        if ((is->x == ui->dragx_src && is->y == ui->dragy_src && src_set) ||
            (is->x == ui->dragx_dst && is->y == ui->dragy_dst && dst_set))
            v |= DRAG_PATH;
        // Warns when the island can no longer be satisfied. The check is told whether the player
        // has marked the island.
        if (island_impossible(is, (v & MARK_FLAGS) != 0))
            v |= WARNING;
        if (ui->cur_visible && ui->cur_x == is->x && ui->cur_y == is->y)
            v |= CURSOR_ON;
        bool redraw = force || v != ds->grid[k];
        // Repainting an adjacent square wipes the part of the disc that lies over it, so the
        // island must be drawn again even if it looks the same. The four direct neighbours are
        // enough: the disc, at 0.6 of a tile, doesn't reach the corners of its own square at about
        // 0.7.
        for (int i = 0; i < is->adj.npoints && !redraw; i++) {
            const surrounds_point &p = is->adj.points[i];
            const int pk = IDX(state, p.x, p.y);
            if (!(state->grid[pk] & ISLAND) && (ds->grid[pk] & REDRAWN))
                redraw = true;
        }
        if (redraw) {
            ds->grid[k] = v;
            draw_island(dr, ds, is, v);
        }
    }
}

// Flashes under the same conditions as the win in game_changed_state, so the two should be kept in
// step. Zero means no flash.
static float game_flash_length(const game_state *oldstate, const game_state *newstate, int,
                               game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->cheated &&
        !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

// A const object at namespace scope is local to its file in C++. This declaration gives the table
// external linkage, so other files can refer to it.
extern const game islelink;
// The entry points of the puzzle. Designated initialisers in C++ must follow the order in which
// game declares its members, so a new entry goes in its declared place. new_game_desc, dup_game
// and free_game come from the solver's side.
const game islelink = {
    .name = "Islelink",
    .help_topic = "games.islelink",
    .help_id = "islelink",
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
};

/*
 * skidgem.cpp: skid across an icy grid collecting gems, avoiding mines.
 *
 * The player moves in one of eight directions and keeps sliding until a
 * wall or the grid edge stops it, or it enters a stop square. Gems passed
 * over are collected; sliding onto a mine kills the player (undoable).
 * The puzzle is solved when every gem is collected.
 *
 * Parameters: "WxH" (or "W" for a square), the width and height in cells.
 *
 * Description: W * H characters in row-major order: 'w' wall, 's' stop,
 * 'S' the stop the player starts on (exactly one), 'm' mine, 'g' gem (at
 * least one), 'b' blank ice.
 *
 * Moves: "D", one digit 0 to 7, skids in direction D (0 up, then
 * clockwise: 2 right, 4 down, 6 left). "SD...", "S" and then any number
 * of direction digits, records the solver's route, which the select
 * button then plays one skid at a time.
 */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "size_params.h"
#include "skidgem_solver.h"

/* Larger grids would only make the picture illegible and the search slow. */
#define MAX_CELLS 10000
#define MAX_GEN_SIDE 60

// These index the array game_colours builds, three floats to a colour, so NCOLOURS must stay last
// to hold the count.
enum {
    COL_BACKGROUND,
    COL_OUTLINE,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_PLAYER,
    COL_DEAD_PLAYER,
    COL_MINE,
    COL_GEM,
    COL_WALL,
    COL_HINT,
    NCOLOURS
};

// Both flash bits lie above the low byte, so they can be or-ed with a cell's letter in one
// unsigned short. 'g' is 0x67 and becomes 0x267 in a win flash, which differs from the stored
// value and so makes game_redraw paint the cell again.
#define FLASH_DEAD 0x100
#define FLASH_WIN 0x200
#define FLASH_TIME 0.3F

struct game_params {
    int w, h;
};
static_assert(sizeof(game_params) == 2 * sizeof(int), "read and written by size_params");

// A solver route shared by the positions that follow it. Each game_state pointing here holds one
// count in refcount. The list has len directions, 0 to 7, and is not changed once execute_move has
// filled it.
struct soln {
    int refcount;
    int len;
    unsigned char *list;
};

// One position. The grid belongs to this state alone, while sol may be shared or null. gems counts
// the 'g' cells still in grid, distance_moved is the length in cells of the skid that led here,
// and solnpos is the index in sol->list of the next skid to play.
struct game_state {
    int w, h;
    int px, py;
    int gems;
    char *grid;
    int distance_moved;
    bool dead;
    bool cheated;
    int solnpos;
    soln *sol;
};

// State kept outside the undo history. just_made_move is raised by interpret_move and consumed by
// game_changed_state. anim_length and flashtype are left here by the two length functions for
// game_redraw to read.
struct game_ui {
    float anim_length;
    int flashtype;
    int deaths;
    bool just_made_move;
    bool just_died;
};

// What is on the screen now. grid holds the value last painted for each cell, and
// player_background holds the pixels hidden by the player at (pbgx, pbgy), valid while
// player_bg_saved is true.
struct game_drawstate {
    int w, h, tilesize;
    bool started;
    unsigned short *grid;
    blitter *player_background;
    bool player_bg_saved;
    int pbgx, pbgy;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = 10;
    ret->h = 8;
    return ret;
}

static const game_params presets[] = {{10, 8}, {15, 12}, {20, 16}};

// Hands the caller a newly allocated name and parameter set. An index outside the table gives
// false and leaves both outputs untouched.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(presets) / sizeof(presets[0])))
        return false;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", presets[i].w, presets[i].h);
    *name = dupstr(buf);
    game_params *p = snew(game_params);
    *p = presets[i];
    *params = p;
    return true;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (const char *err = check_grid_size(params->w, params->h, 2, MAX_CELLS,
                                          "Width and height must both be at least two"))
        return err;
    if (params->w * params->h < 6)
        return "Grid area must be at least six squares";
    /* The generator takes minutes past this; a description of a larger
     * grid is still accepted. */
    if (full && (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE))
        return "Width and height must be at most 60";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    return skidgem_generate(params->w, params->h, rs);
}

// new_game reads w * h letters without checking them and expects a start, so the exact length, the
// letters, the single 'S' and the presence of a gem are all settled here.
static const char *validate_desc(const game_params *params, const char *desc)
{
    int area = params->w * params->h;
    size_t len = std::strlen(desc);
    for (size_t i = 0; i < len; i++)
        if (!std::strchr("wbgmsS", desc[i]))
            return "Unrecognised character in game description";
    if ((long)len < area)
        return "Not enough data to fill grid";
    if ((long)len > area)
        return "Too much data to fill grid";
    int starts = 0, gems = 0;
    for (size_t i = 0; i < len; i++) {
        if (desc[i] == 'S')
            starts++;
        if (desc[i] == 'g')
            gems++;
    }
    if (starts == 0)
        return "No starting square specified";
    if (starts > 1)
        return "More than one starting square specified";
    if (gems == 0)
        return "No gems specified";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Positions.                                                             */

static void soln_release(soln *s)
{
    if (s && --s->refcount == 0) {
        sfree(s->list);
        sfree(s);
    }
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int w = params->w, h = params->h, area = w * h;
    game_state *s = snew(game_state);
    s->w = w;
    s->h = h;
    s->grid = snewn(area, char);
    s->gems = 0;
    s->px = s->py = 0;
    for (int i = 0; i < area; i++) {
        char c = desc[i];
        // The start is kept only as the player's position, and its cell becomes an ordinary stop,
        // so the rest of the code has no 'S' to handle. With w = 10, index 23 gives px = 3 and py
        // = 2.
        if (c == 'S') {
            s->px = i % w;
            s->py = i / w;
            c = 's';
        }
        if (c == 'g')
            s->gems++;
        s->grid[i] = c;
    }
    s->distance_moved = 0;
    s->dead = false;
    s->cheated = false;
    s->solnpos = 0;
    s->sol = nullptr;
    return s;
}

// The struct copy brings over the grid and route pointers. The grid is then replaced by a copy of
// its own, because execute_move writes to it, while the route stays shared and gains a reference.
// The copy starts out alive, and execute_move sets dead again if the skid ends on a mine.
static game_state *dup_game(const game_state *state)
{
    game_state *s = snew(game_state);
    *s = *state;
    s->grid = snewn(state->w * state->h, char);
    std::memcpy(s->grid, state->grid, (size_t)(state->w * state->h));
    s->dead = false;
    if (s->sol)
        s->sol->refcount++;
    return s;
}

static void free_game(game_state *state)
{
    soln_release(state->sol);
    sfree(state->grid);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Route solver.                                                          */

static char *solve_game(const game_state *, const game_state *curr,
                        const char *, const char **error)
{
    if (curr->gems == 0) {
        *error = "Game is already solved";
        return nullptr;
    }
    // The route starts from the current position, not the initial one, and the board borrows the
    // state's grid instead of copying it.
    skid_board board = {curr->w, curr->h, curr->grid, curr->px, curr->py};
    return skidgem_route(board, error);
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->anim_length = 0.0F;
    ui->flashtype = 0;
    ui->deaths = 0;
    ui->just_made_move = false;
    ui->just_died = false;
    return ui;
}

// The death count is the one field saved. The others describe a move or animation in progress.
static char *encode_ui(const game_ui *ui)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "D%d", ui->deaths);
    return dupstr(buf);
}

static void decode_ui(game_ui *ui, const char *encoding)
{
    // A missing, malformed or negative count leaves the present value alone, so "D-1" changes
    // nothing.
    int d;
    if (encoding && std::sscanf(encoding, "D%d", &d) == 1 && d >= 0)
        ui->deaths = d;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    // A death counts when a live position turns into a dead one straight after a move from
    // interpret_move. Redoing a fatal skid finds just_made_move false and is not counted twice.
    if (oldstate && !oldstate->dead && newstate->dead && ui->just_made_move &&
        oldstate->gems) {
        ui->deaths++;
        ui->just_died = true;
    } else {
        ui->just_died = false;
    }
    // Cleared on every change of state, so the flag covers just the one change that follows the
    // player's input.
    ui->just_made_move = false;
    if (oldstate && !newstate->gems && !newstate->cheated && oldstate->gems)
        game_completed();
}

// Tests the first step alone: the player is alive and the neighbouring cell is on the grid and not
// a wall. interpret_move and execute_move share it, so an offered move is one that will be
// accepted. The bounds must be tested before the grid is indexed.
static bool move_possible(const game_state *s, int d)
{
    int nx = s->px + skid_dx(d), ny = s->py + skid_dy(d);
    return !s->dead && nx >= 0 && nx < s->w && ny >= 0 && ny < s->h &&
           s->grid[ny * s->w + nx] != 'w';
}

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int d = -1;
    int mods = button & KEYMOD_MASK;
    int b = button & ~KEYMOD_MASK;

    if (b == CURSOR_UP)
        d = 0;
    else if (b == CURSOR_DOWN)
        d = 4;
    else if (b == CURSOR_LEFT)
        d = 6;
    else if (b == CURSOR_RIGHT)
        d = 2;
    else if ((mods & KEYMOD_KEYPAD) && b >= '1' && b <= '9' && b != '5') {
        // Indexed by the keypad digit, giving directions clockwise from up: 8 is 0, 9 is 1, 6 is 2
        // and so on round to 7, which is 7. The entries for 0 and 5 are fillers, as the test above
        // excludes both keys.
        static const int pad[10] = {-1, 5, 4, 3, 6, -1, 2, 7, 0, 1};
        d = pad[b - '0'];
    } else if (b == MOUSE_PRESS_LEFT) {
        int ts = ds->tilesize;
        if (ts <= 0)
            return nullptr;
        // The grid is drawn one tile in from the window's edge, hence the minus one. With 32-pixel
        // tiles, x = 70 is in column 1. Clicks in the border give cells off the grid, which still
        // serve to show a direction.
        int cx = x / ts - 1, cy = y / ts - 1;
        if (cx == state->px && cy == state->py)
            return nullptr;
        // Screen rows grow downwards, so dy is negated to point up. Passing dx first to atan2 then
        // measures the angle clockwise from up, the same way the directions are numbered.
        int dx = cx - state->px, dy = state->py - cy;
        const float pi = 3.14159265358979F;
        float a = std::atan2((float)dx, (float)dy);
        // Adding half of a 45-degree sector centres each sector on its direction. A click up and
        // to the right at 45 degrees gives q = 1.5 and direction 1.
        float q = (a + pi / 8.0F) / (pi / 4.0F);
        // Conversion to int truncates towards zero, so the sum is made positive first. Up and to
        // the left gives q = -0.5, which would truncate to 0 (up), but 15.5 becomes 15, and 15 % 8
        // is 7.
        float sum = q + 16.0F;
        d = ((int)sum) % 8;
    } else if (IS_CURSOR_SELECT(b)) {
        // The select button plays the next skid of a recorded route and does nothing when there is
        // none.
        if (state->sol && state->solnpos < state->sol->len)
            d = state->sol->list[state->solnpos];
        else
            return nullptr;
    } else {
        return nullptr;
    }

    if (d < 0 || !move_possible(state, d))
        return nullptr;
    // Set only once the move is known to be possible, so a refused key cannot make a later change
    // look like the player's own move.
    ui->just_made_move = true;
    char buf[2] = {(char)('0' + d), '\0'};
    return dupstr(buf);
}

// Applies a move string to a copy and returns it. The given state is not altered, and a malformed
// or impossible move gives null before anything is allocated.
static game_state *execute_move(const game_state *state, const char *move)
{
    if (move[0] == 'S') {
        size_t len = std::strlen(move + 1);
        // The bound is 720000 skids, which keeps the length within an int for sol->len.
        if (len > (size_t)8 * MAX_CELLS * 9)
            return nullptr;
        for (size_t i = 1; i <= len; i++)
            if (move[i] < '0' || move[i] > '7')
                return nullptr;
        game_state *ret = dup_game(state);
        // dup_game took a reference to the old route for this copy, so it has to be dropped before
        // the pointer is replaced.
        soln_release(ret->sol);
        soln *sol = snew(soln);
        sol->refcount = 1;
        sol->len = (int)len;
        // One element more than needed, so a bare "S" with no digits does not ask for an empty
        // allocation.
        sol->list = snewn(len + 1, unsigned char);
        for (size_t i = 0; i < len; i++)
            sol->list[i] = (unsigned char)(move[i + 1] - '0');
        ret->sol = sol;
        ret->solnpos = 0;
        // Recording a route does not move the player, but it marks the position as cheated.
        // dup_game copies the mark, so positions reached from here keep it and game_changed_state
        // does not report a completion for them.
        ret->cheated = true;
        return ret;
    }

    if (move[0] < '0' || move[0] > '7' || move[1] != '\0')
        return nullptr;
    int d = move[0] - '0';
    if (!move_possible(state, d))
        return nullptr;

    game_state *ret = dup_game(state);
    int w = ret->w, h = ret->h;
    ret->distance_moved = 0;
    // move_possible has vouched for the first step, so each pass steps first and looks ahead
    // afterwards. A mine or stop ends the skid on its own cell, while a wall or edge ends it one
    // cell short. From column 2 moving right over a gem, blank ice and then a wall, the player
    // rests in column 4 with distance_moved 2 and one gem fewer.
    while (true) {
        ret->px += skid_dx(d);
        ret->py += skid_dy(d);
        ret->distance_moved++;
        // A reference, so that collecting a gem blanks the cell in the new grid.
        char &c = ret->grid[ret->py * w + ret->px];
        if (c == 'g') {
            c = 'b';
            ret->gems--;
        } else if (c == 'm') {
            ret->dead = true;
            break;
        } else if (c == 's') {
            break;
        }
        int nx = ret->px + skid_dx(d), ny = ret->py + skid_dy(d);
        if (nx < 0 || nx >= w || ny < 0 || ny >= h || ret->grid[ny * w + nx] == 'w')
            break;
    }

    if (ret->sol) {
        // The route survives while the player follows it and steps remain. With three skids,
        // solnpos goes 0, 1, 2 and the third skid drops the route, as does a skid in another
        // direction. Testing the position first keeps the list from being read past its end.
        if (ret->solnpos + 1 < ret->sol->len && ret->sol->list[ret->solnpos] == d) {
            ret->solnpos++;
        } else {
            soln_release(ret->sol);
            ret->sol = nullptr;
            ret->solnpos = 0;
        }
    }
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = tilesize * (params->w + 2) + 1;
    *y = tilesize * (params->h + 2) + 1;
}

static void game_set_size(drawing *dr, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    /* A new size starts the picture afresh. */
    if (ds->player_background)
        blitter_free(dr, ds->player_background);
    ds->tilesize = tilesize;
    // The blitter has to match the tile size, and the new one holds no pixels yet, so the saved
    // flag is cleared to stop game_redraw from loading it.
    ds->player_background = blitter_new(dr, tilesize, tilesize);
    ds->player_bg_saved = false;
    ds->pbgx = ds->pbgy = -1;
    ds->started = false;
    // No cell letter, with or without flash bits, equals 63, so the next redraw finds each cell
    // changed and paints it.
    for (int i = 0; i < ds->w * ds->h; i++)
        ds->grid[i] = 63;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    set_colour(ret, COL_OUTLINE, 0, 0, 0);
    set_colour(ret, COL_PLAYER, 0, 1, 0);
    set_colour(ret, COL_DEAD_PLAYER, 1, 0, 0);
    set_colour(ret, COL_MINE, 0, 0, 0);
    set_colour(ret, COL_GEM, 0.6F, 1, 1);
    // Walls are three parts background to one part highlight: 0.8 and 1.0 mix to 0.85.
    for (int i = 0; i < 3; i++)
        ret[COL_WALL * 3 + i] =
            (3 * ret[COL_BACKGROUND * 3 + i] + ret[COL_HIGHLIGHT * 3 + i]) / 4;
    set_colour(ret, COL_HINT, 1, 1, 0);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->w = state->w;
    ds->h = state->h;
    // The tile size stays zero and the blitter null until game_set_size runs. interpret_move
    // ignores clicks and game_redraw returns early until then.
    ds->tilesize = 0;
    ds->started = false;
    ds->grid = snewn(state->w * state->h, unsigned short);
    for (int i = 0; i < state->w * state->h; i++)
        ds->grid[i] = 63;
    ds->player_background = nullptr;
    ds->player_bg_saved = false;
    ds->pbgx = ds->pbgy = -1;
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    if (ds->player_background)
        blitter_free(dr, ds->player_background);
    sfree(ds->grid);
    sfree(ds);
}

// Paints one cell from v, the letter in the low byte with the flash bits above it. The clip starts
// one pixel in from the top left, which keeps the grid lines drawn by game_redraw intact.
static void draw_cell(drawing *dr, int ts, int X, int Y, int v)
{
    int flash = v & (FLASH_DEAD | FLASH_WIN);
    char c = (char)(v & 0xFF);
    int fill = flash == FLASH_DEAD ? COL_DEAD_PLAYER
               : flash == FLASH_WIN ? COL_HIGHLIGHT
                                    : COL_BACKGROUND;
    clip(dr, X + 1, Y + 1, ts - 1, ts - 1);
    draw_rect(dr, X + 1, Y + 1, ts - 1, ts - 1, fill);
    if (c == 'w') {
        // Two triangles, dark at the lower right and light at the upper left, cover the cell. The
        // rectangle over them leaves a rim of each showing as a bevel, about 3 pixels wide on a
        // 32-pixel tile.
        int c1[6] = {X + ts, Y + ts, X + ts, Y + 1, X + 1, Y + ts};
        draw_polygon(dr, c1, 3, COL_LOWLIGHT, COL_LOWLIGHT);
        int c2[6] = {X + 1, Y + 1, X + ts, Y + 1, X + 1, Y + ts};
        draw_polygon(dr, c2, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);
        int e = ts / 10;
        draw_rect(dr, X + 1 + e, Y + 1 + e, ts - 2 * e, ts - 2 * e, COL_WALL);
    } else if (c == 's') {
        int r = 3 * ts / 7;
        draw_circle(dr, X + ts / 2, Y + ts / 2, r, -1, COL_OUTLINE);
        // The two bands wipe out the middle of the circle in both directions, leaving four corner
        // arcs. They use fill so that a flash shows through.
        draw_rect(dr, X + r, Y + 1, ts - 2 * r + 1, ts - 1, fill);
        draw_rect(dr, X + 1, Y + r, ts - 1, ts - 2 * r + 1, fill);
    } else if (c == 'g') {
        int cx = X + ts / 2, cy = Y + ts / 2, r = 5 * ts / 14;
        int co[8] = {cx, cy - r, cx - r, cy, cx, cy + r, cx + r, cy};
        draw_polygon(dr, co, 4, COL_GEM, COL_OUTLINE);
    } else if (c == 'm') {
        int cc = ts / 2, cx = X + cc, cy = Y + cc;
        // v2 is the reach of the four spikes and k half their width. The points at (B, B) and
        // those D away along an axis are nearly equally far from the centre, so the body looks
        // round. A 32-pixel tile gives v2 = 13, k = 2, B = 7 and D = 10.
        int v2 = cc - 3, k = v2 / 6, B = 3 * v2 / 5, D = 4 * v2 / 5;
        int co[40] = {cx - k, cy + D, cx - k, cy + v2, cx + k, cy + v2, cx + k, cy + D,
                      cx + B, cy + B, cx + D, cy + k, cx + v2, cy + k, cx + v2, cy - k,
                      cx + D, cy - k, cx + B, cy - B, cx + k, cy - D, cx + k, cy - v2,
                      cx - k, cy - v2, cx - k, cy - D, cx - B, cy - B, cx - D, cy - k,
                      cx - v2, cy - k, cx - v2, cy + k, cx - D, cy + k, cx - B, cy + B};
        draw_polygon(dr, co, 20, COL_MINE, COL_MINE);
        /* The glint only where it can be seen: a speck of a pixel or two
         * on a small mine reads as dirt. */
        if (v2 / 4 >= 3)
            draw_rect(dr, cx - v2 / 3, cy - v2 / 3, v2 / 3, v2 / 4, COL_HIGHLIGHT);
    }
    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
}

static void draw_player(drawing *dr, int ts, int px, int py, bool dead, int hint)
{
    int cx = px + ts / 2, cy = py + ts / 2;
    if (dead) {
        int co[32];
        int R = 3 * ts / 7;
        // Scales the diagonal directions to unit length, so that all eight tips of the star lie on
        // the same circle.
        const float s2 = 0.70710678F;
        auto ux = [&](int d) { return (d % 2) ? skid_dx(d) * s2 : (float)skid_dx(d); };
        auto uy = [&](int d) { return (d % 2) ? skid_dy(d) * s2 : (float)skid_dy(d); };
        for (int j = 0; j < 8; j++) {
            co[j * 4 + 0] = cx + (int)(R * ux(j));
            co[j * 4 + 1] = cy + (int)(R * uy(j));
            // The notch between two tips lies along the sum of their unit vectors, at a little
            // under half of R from the centre.
            co[j * 4 + 2] = cx + (int)(R / 4.0F * (ux(j) + ux(j + 1)));
            co[j * 4 + 3] = cy + (int)(R / 4.0F * (uy(j) + uy(j + 1)));
        }
        draw_polygon(dr, co, 16, COL_DEAD_PLAYER, COL_OUTLINE);
        return;
    }
    draw_circle(dr, cx, cy, ts / 3, COL_PLAYER, COL_OUTLINE);
    if (hint >= 0) {
        float L = (2.0F * ts) / 5.0F;
        // L is applied to each axis, so an unscaled diagonal arrow would be about 1.4 times as
        // long as a straight one. The cut brings that down to about 1.1.
        if (hint % 2)
            L *= 0.8F;
        int vx = (int)(skid_dx(hint) * L), vy = (int)(skid_dy(hint) * L);
        // (qx, qy) is the arrow turned by a quarter turn and gives the direction of its width.
        int qx = -vy, qy = vx;
        /* The shaft at least two pixels each side of the middle and the
         * head two more beyond it, so that the yellow between the black
         * outlines stays three pixels wide on small tiles. */
        auto widen = [](int q, int div, int least) {
            int s = q / div;
            if (q > 0 && s < least)
                return least;
            if (q < 0 && s > -least)
                return -least;
            return s;
        };
        // For a hint to the right on a 32-pixel tile, vx = 12 and qy = 12. The shaft's 12 / 9 = 1
        // is raised to 2, the head is 4 pixels either side, its base is at 8 and its tip at 12.
        int sx = widen(qx, 9, 2), sy = widen(qy, 9, 2);
        int hx = widen(qx, 3, std::abs(sx) + 2), hy = widen(qy, 3, std::abs(sy) + 2);
        /* The head's base two thirds of the way out, but at least three
         * pixels short of the tip so that the head shows as one. */
        auto base = [](int v) {
            if (std::abs(v) / 3 >= 3 || v == 0)
                return 2 * v / 3;
            // The minimum stops a very short arrow's base from passing the centre: v = 2 gives 0,
            // not -1.
            int back = std::min(3, std::abs(v));
            return v > 0 ? v - back : v + back;
        };
        int bx = base(vx), by = base(vy);
        int co[14] = {cx + sx,      cy + sy,      cx + sx + bx, cy + sy + by, cx + hx + bx,
                      cy + hy + by, cx + vx,      cy + vy,      cx - hx + bx, cy - hy + by,
                      cx - sx + bx, cy - sy + by, cx - sx,      cy - sy};
        draw_polygon(dr, co, 7, COL_HINT, COL_OUTLINE);
    }
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int dir, const game_ui *ui,
                        float animtime, float flashtime)
{
    int ts = ds->tilesize, w = state->w, h = state->h;
    /* Nothing can be drawn before a size is set. */
    if (ts <= 0 || !ds->player_background)
        return;

    // The pixels under the player go back before any cell is painted. Done later, this would cover
    // newly painted cells with their old look.
    if (ds->player_bg_saved) {
        blitter_load(dr, ds->player_background, ds->pbgx, ds->pbgy);
        draw_update(dr, ds->pbgx, ds->pbgy, ts, ts);
        ds->player_bg_saved = false;
    }

    if (!ds->started) {
        int aw = ts * (w + 2) + 1, ah = ts * (h + 2) + 1;
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);
        for (int i = 1; i <= h + 1; i++)
            draw_line(dr, ts, i * ts, (w + 1) * ts, i * ts, COL_LOWLIGHT);
        for (int i = 1; i <= w + 1; i++)
            draw_line(dr, i * ts, ts, i * ts, (h + 1) * ts, COL_LOWLIGHT);
        ds->started = true;
    }

    int flashbits = 0;
    // Divides the flash into three parts of 0.1 seconds: on, off, on.
    if (flashtime > 0 && ((int)(flashtime * 3 / FLASH_TIME)) % 2 == 0)
        flashbits = ui->flashtype;

    float alen = ui->anim_length;
    // With no animation, or one of zero length, the picture is the finished move, and the division
    // by zero is avoided.
    float frac = (oldstate && alen > 0) ? animtime / alen : 1.0F;
    if (frac > 1.0F)
        frac = 1.0F;
    if (frac < 0.0F)
        frac = 0.0F;
    int G = 0;
    if (oldstate) {
        // When a move is undone, the skid being shown is the one that led to oldstate, so its
        // length is used. G is the number of cells covered so far.
        int dist = dir > 0 ? state->distance_moved : oldstate->distance_moved;
        G = (int)(dist * frac);
    }

    int gems = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            char c = state->grid[i];
            if (oldstate && oldstate->grid[i] != c) {
                // Where the grids differ, the old content stays until the player has got that far.
                // Each step of a skid adds one to the larger of the two axis distances, so that is
                // the count of steps. With G = 2, a gem three cells away is still shown and one
                // two cells away is gone.
                int ax = std::abs(x - oldstate->px), ay = std::abs(y - oldstate->py);
                if ((ax > ay ? ax : ay) > G)
                    c = oldstate->grid[i];
            } else if (!oldstate && state->dead && c == 'm' && x == state->px &&
                       y == state->py) {
                // Once at rest, a dead player's star replaces the mine it hit, so the cell beneath
                // is drawn as blank ice.
                c = 'b';
            }
            // Counts gems as displayed, not as stored in the state, so the status text falls in
            // step with the animation.
            if (c == 'g')
                gems++;
            int v = (unsigned char)c | flashbits;
            if (ds->grid[i] != v) {
                draw_cell(dr, ts, (x + 1) * ts, (y + 1) * ts, v);
                ds->grid[i] = (unsigned short)v;
            }
        }

    /* Status text. */
    {
        char buf[256];
        std::string st;
        if (state->dead && (!oldstate || oldstate->dead)) {
            st = "DEAD!";
        } else if (state->gems || (oldstate && oldstate->gems)) {
            std::snprintf(buf, sizeof(buf), "%sGems: %d",
                          state->cheated ? "Auto-solver used. " : "", gems);
            st = buf;
        } else {
            st = state->cheated ? "Auto-solved." : "COMPLETED!";
        }
        // game_changed_state has already counted a fresh death, so it is held back while the skid
        // is still moving. The total then rises when the player is seen to hit the mine.
        int D = ui->deaths;
        if (oldstate && ui->just_died)
            D--;
        if (D > 0) {
            std::snprintf(buf, sizeof(buf), "   Deaths: %d", D);
            st += buf;
        }
        status_bar(dr, st.c_str());
    }

    int px = (state->px + 1) * ts, py = (state->py + 1) * ts;
    if (oldstate) {
        int ox = (oldstate->px + 1) * ts, oy = (oldstate->py + 1) * ts;
        px = ox + (int)((px - ox) * frac);
        py = oy + (int)((py - oy) * frac);
    }
    // Saved after the cells are painted and before the player is drawn, so the next redraw can
    // lift the player off cleanly.
    blitter_save(dr, ds->player_background, px, py);
    ds->pbgx = px;
    ds->pbgy = py;
    int hint = -1;
    // The arrow appears only when the player is at rest, and points along the next skid the select
    // button would play.
    if (!oldstate && state->sol && state->solnpos < state->sol->len)
        hint = state->sol->list[state->solnpos];
    draw_player(dr, ts, px, py, state->dead && !oldstate, hint);
    draw_update(dr, px, py, ts, ts);
    ds->player_bg_saved = true;
}

static float game_anim_length(const game_state *oldstate, const game_state *newstate,
                              int dir, game_ui *ui)
{
    int dist = dir > 0 ? newstate->distance_moved : oldstate->distance_moved;
    // The square root lets long skids look faster without ending too abruptly: 4 cells take 0.2
    // seconds and 9 take 0.3.
    float len = 0.1F * std::sqrt((float)dist);
    ui->anim_length = len;
    return len;
}

// Chooses the flash by comparing the two positions and leaves its colour bits in ui for
// game_redraw. Going from dead to alive, or regaining gems, gives none.
static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *ui)
{
    if (!oldstate->dead && newstate->dead) {
        ui->flashtype = FLASH_DEAD;
        return FLASH_TIME;
    }
    if (oldstate->gems && !newstate->gems) {
        ui->flashtype = FLASH_WIN;
        return FLASH_TIME;
    }
    return 0.0F;
}

// A const object at namespace scope has internal linkage in C++, so this declaration is needed to
// make the definition below visible to other source files.
extern const game skidgem;
const game skidgem = {
    .name = "Skidgem",
    .help_topic = "games.skidgem",
    .help_id = "skidgem",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_size_params,
    .encode_params = encode_size_params,
    .dup_params = dup_flat_params<sizeof(game_params)>,
    .game_configure = configure_size_params,
    .custom_params = custom_size_params,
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
    .preferred_tilesize = 32,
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

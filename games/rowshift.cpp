/*
 * rowshift.cpp: the row-and-column shifting tile puzzle.
 *
 * A w x h grid holds the tiles 1 .. w*h. A move cycles one whole row or
 * column by one place, the tile pushed off one end coming back in at the
 * other. Arrows in a one-tile border around the grid are the click
 * targets. Solved when the tiles read 1, 2, 3, ... in row-major order.
 *
 * Parameters: "W[xH][mN]": W and H the width and height (a single number
 * a square), N the number of random shuffling moves (0: a random
 * arrangement, of a reachable parity when both sides are odd).
 *
 * Description: the w*h tile numbers in row-major order, separated by
 * commas.
 *
 * Moves: "RY,S" cycles row Y and "CX,S" column X by S, which is 1 (to the
 * right or down) or -1; "S" puts every tile in place.
 */
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "param_field.h"
#include "signed_decimal.h"

// Plays a puzzle in which whole rows and columns are cycled. new_game reads a description without
// checking it, so validate_desc has to accept it first. interpret_move turns a click or key into a
// short move string, and execute_move turns that string into a fresh state, leaving the old one as
// it was. game_redraw compares the two states to slide the tiles, and its drawstate remembers what
// each cell last showed, so that cells at rest are not painted again.
#define ANIM_TIME 0.13F
#define FLASH_FRAME 0.13F

/* Larger grids cannot be shown, and would make generation crawl. */
#define MAX_CELLS 10000
/* A scramble longer than this is no more random, only slower. */
#define MAX_SCRAMBLE 1000000

// Indices into the colour array, three floats each. NCOLOURS must stay last, because game_colours
// sizes its allocation from it.
enum { COL_BACKGROUND, COL_TEXT, COL_HIGHLIGHT, COL_LOWLIGHT, NCOLOURS };

struct game_params {
    int w, h;
    int scramble_moves;
};

struct game_state {
    int w, h, n;
    int *tiles;
    // Zero until solved, then the move count at which the tiles first came into order. It stays
    // set when later moves disturb them again.
    int solved_at;
    // Set by the "S" move and copied into the states that follow, where it silences the completion
    // signal and the flash.
    int solve_used;
    int move_count;
    int scramble_moves;
    // The +1 or -1 of the move that led here, kept so that game_redraw can tell which way a
    // wrapped tile left the grid.
    int last_step;
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 4;
    ret->scramble_moves = 0;
    return ret;
}

static const struct {
    int w, h;
} rowshift_presets[] = {{3, 3}, {4, 3}, {4, 4}, {5, 4}, {5, 5}};

// Returns false for an index outside the table and then writes neither output. On success the name
// and the params are fresh allocations handed to the caller.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(rowshift_presets) / sizeof(*rowshift_presets)))
        return false;
    game_params *ret = snew(game_params);
    ret->w = rowshift_presets[i].w;
    ret->h = rowshift_presets[i].h;
    ret->scramble_moves = 0;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->w, ret->h);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    // Cleared first, so that a string without an "m" part does not keep the count ret held before.
    ret->scramble_moves = 0;
    string = read_wxh(string, &ret->w, &ret->h);
    read_param_field(&string, 'm', &ret->scramble_moves);
}

// The bool is ignored: the shuffling count is written whenever it is not zero, giving "4x4" for 0
// and "4x4m20" for 20.
static char *encode_params(const game_params *params, bool)
{
    char data[80];
    int k = std::snprintf(data, sizeof(data), "%dx%d", params->w, params->h);
    if (params->scramble_moves != 0)
        std::snprintf(data + k, sizeof(data) - (size_t)k, "m%d", params->scramble_moves);
    return dupstr(data);
}

static config_item *game_configure(const game_params *params)
{
    // The size takes the first two items, which puts the shuffling count at index 2, where
    // custom_params reads it back.
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("Number of shuffling moves", params->scramble_moves);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->scramble_moves = atoi_sat(cfg[2].sval);
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (const char *err = check_grid_size(params->w, params->h, 2, MAX_CELLS,
                                          "Width and height must both be at least two"))
        return err;
    if (params->scramble_moves < 0)
        return "Number of shuffling moves may not be negative";
    if (params->scramble_moves > MAX_SCRAMBLE)
        return "Number of shuffling moves must not be unreasonably large";
    return nullptr;
}

/* Parity of a permutation of 0 .. n-1, by counting its cycles. */
static int perm_parity(const std::vector<int> &perm)
{
    size_t n = perm.size();
    std::vector<bool> seen(n, false);
    size_t cycles = 0;
    for (size_t i = 0; i < n; i++) {
        if (seen[i])
            continue;
        cycles++;
        // Walks one cycle until it meets a seen place. perm must hold each of 0 .. n-1 once, or
        // the index could leave the vector.
        for (size_t j = i; !seen[j]; j = (size_t)perm[j])
            seen[j] = true;
    }
    // A cycle of length c is worth c - 1 swaps, so n minus the number of cycles gives the parity.
    // The identity on 9 places has 9 cycles and yields 0; with one pair swapped there are 8 and it
    // yields 1.
    return (int)((n - cycles) & 1);
}

// Works on the values 0 .. n-1, either shifting lines at random from the solved order or drawing
// an arrangement directly, and adds 1 to each when writing. The caller owns the returned string.
static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int w = params->w, h = params->h, n = w * h;
    std::vector<int> tiles((size_t)n);
    for (int i = 0; i < n; i++)
        tiles[(size_t)i] = i;

    if (params->scramble_moves > 0) {
        // Net shift of each line since the orientation last changed. One array as long as the
        // longer side serves rows and columns alike, because it is cleared at each change.
        std::vector<int> used((size_t)(w > h ? w : h), 0);
        int prev_orient = -1;
        int made = 0;
        while (made < params->scramble_moves) {
            // One draw picks among all the lines: on a 4x3 grid 0 .. 3 are the columns and 4 .. 6
            // the rows 0 .. 2.
            int r = (int)random_upto(rs, (unsigned long)(w + h));
            int d = (int)random_upto(rs, 2) * 2 - 1;
            int orient, start, stride, len, index;
            // The line's cells are start + k * stride for k below len, so the shifting code
            // further down serves both orientations.
            if (r < w) {
                orient = 0;
                start = r;
                stride = w;
                len = h;
                index = r;
            } else {
                orient = 1;
                start = w * (r - w);
                stride = 1;
                len = w;
                index = r - w;
            }
            int &u = used[(size_t)index];
            // A shift across the earlier ones is accepted without a test, so the loop cannot run
            // out of acceptable draws.
            if (orient != prev_orient) {
                for (int &c : used)
                    c = 0;
            } else {
                // In a line of 4, a net shift of 1 may grow to 2 but not fall back to 0, and 2 may
                // not grow to 3, since 2 * 3 exceeds 4. A refused draw does not count in made.
                int nu = u + d;
                int anu = nu < 0 ? -nu : nu, au = u < 0 ? -u : u;
                /* Neither undo earlier shifts of this line nor take it more
                 * than half way round. */
                if (2 * anu > len || anu < au)
                    continue;
            }
            prev_orient = orient;
            u += d;
            if (d >= 0) {
                int first = tiles[(size_t)start];
                for (int k = 0; k < len - 1; k++)
                    tiles[(size_t)(start + k * stride)] = tiles[(size_t)(start + (k + 1) * stride)];
                tiles[(size_t)(start + (len - 1) * stride)] = first;
            } else {
                int last = tiles[(size_t)(start + (len - 1) * stride)];
                for (int k = len - 1; k > 0; k--)
                    tiles[(size_t)(start + k * stride)] = tiles[(size_t)(start + (k - 1) * stride)];
                tiles[(size_t)start] = last;
            }
            made++;
        }
    } else {
        /* Every shift of an odd-length line is an even permutation, so
         * with both sides odd only even arrangements can be reached. */
        bool both_odd = (w & 1) && (h & 1);
        // With both sides odd the last two tiles are held back for the parity step; otherwise the
        // loop fills the whole grid.
        int stop = both_odd ? 2 : 0;
        std::vector<bool> placed((size_t)n, false);
        int cell = 0;
        for (int j = n; j > stop; j--, cell++) {
            int k = j < 2 ? 0 : (int)random_upto(rs, (unsigned long)j);
            int v;
            // Finds the k-th value not yet placed, counting from 0. The && keeps k from falling on
            // placed values: with 0 and 2 of five values placed, k = 1 stops at v = 3.
            for (v = 0; v < n; v++)
                if (!placed[(size_t)v] && k-- == 0)
                    break;
            assert(v < n);
            placed[(size_t)v] = true;
            tiles[(size_t)cell] = v;
        }
        if (both_odd) {
            int p, q;
            for (p = 0; placed[(size_t)p]; p++)
                ;
            for (q = p + 1; placed[(size_t)q]; q++)
                ;
            // perm_parity needs the whole permutation, so the two are put in place before the
            // test. Exchanging two entries flips the parity, hence just one of the two orders is
            // even.
            tiles[(size_t)(n - 2)] = p;
            tiles[(size_t)(n - 1)] = q;
            if (perm_parity(tiles)) {
                tiles[(size_t)(n - 2)] = q;
                tiles[(size_t)(n - 1)] = p;
            }
        }
    }

    std::string ret;
    for (int i = 0; i < n; i++) {
        if (i)
            ret += ',';
        ret += std::to_string(tiles[(size_t)i] + 1);
    }
    return dupstr(ret.c_str());
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    int n = params->w * params->h;
    // One slot more than n, as the values 1 .. n themselves serve as indices.
    std::vector<bool> used((size_t)n + 1, false);
    const char *p = desc;

    for (int i = 0; i < n; i++) {
        int v;
        if (!read_decimal(&p, n, &v))
            return "Not enough numbers in string";
        if (i < n - 1) {
            if (*p != ',')
                return "Expected comma after number";
            p++;
        } else if (*p) {
            return "Excess junk at end of string";
        }
        // Must come before the lookup in used, which a value out of range would overrun.
        if (v < 1 || v > n)
            return "Number out of range";
        if (used[(size_t)v])
            return "Number used twice";
        used[(size_t)v] = true;
    }
    return nullptr;
}

// Expects a description that validate_desc has accepted, since the result of read_decimal goes
// untested here. The state owns its tiles array, which free_game releases.
static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    game_state *state = snew(game_state);
    state->w = params->w;
    state->h = params->h;
    state->n = params->w * params->h;
    state->tiles = snewn(state->n, int);

    const char *p = desc;
    for (int i = 0; i < state->n; i++) {
        read_decimal(&p, state->n, &state->tiles[i]);
        while (*p && *p != ',')
            p++;
        if (*p == ',')
            p++;
    }
    state->solved_at = 0;
    state->solve_used = 0;
    state->move_count = 0;
    state->scramble_moves = params->scramble_moves;
    state->last_step = 0;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct copy above leaves ret pointing at the source's array. It needs its own, or
    // changing or freeing one state would hit the other.
    ret->tiles = snewn(state->n, int);
    std::memcpy(ret->tiles, state->tiles, (size_t)state->n * sizeof(int));
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->tiles);
    sfree(state);
}

// No search is needed, since the solved order is the same for any arrangement; execute_move
// carries out the "S".
static char *solve_game(const game_state *, const game_state *,
                        const char *, const char **)
{
    return dupstr("S");
}

static char *game_text_format(const game_state *state)
{
    char buf[40];
    // snprintf returns the number of digits in the largest tile, which aligns the columns: n = 16
    // gives width 2, and tile 7 is written as " 7".
    int width = std::snprintf(buf, sizeof(buf), "%d", state->n);
    std::string ret;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            std::snprintf(buf, sizeof(buf), "%*d", width, state->tiles[y * state->w + x]);
            if (x)
                ret += ' ';
            ret += buf;
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

// The cursor stands on the arrow border: coordinate -1, w or h is the border itself, and the other
// coordinate names the row or column.
struct game_ui {
    int cur_x, cur_y;
    bool cur_visible;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->cur_x = 0;
    ui->cur_y = -1;
    ui->cur_visible = false;
    return ui;
}

static bool is_solved(const game_state *state)
{
    for (int i = 0; i < state->n; i++)
        if (state->tiles[i] != i + 1)
            return false;
    return true;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Signals only the step from unsolved to solved, so moving on from a solved position does not
    // signal again.
    if (oldstate && !oldstate->solved_at && newstate->solved_at &&
        !newstate->solve_used)
        game_completed();
}

// What the window shows now. tiles holds the number drawn at rest in each cell, or -1 for a cell
// to be painted at the next redraw. cur_x and cur_y are both -1 when no arrow is highlighted; that
// corner has no arrow of its own.
struct game_drawstate {
    bool started;
    int w, h, bg_colour;
    int *tiles;
    int tilesize;
    int cur_x, cur_y;
};

#define TILE_SIZE (ds->tilesize)
#define HIGHLIGHT_WIDTH (TILE_SIZE / 20)
// Cell -1 is the border: at tile size 48 it starts at pixel 0, and cell 0 at pixel 48.
#define COORD(x) (((x) + 1) * TILE_SIZE)
/* Floor division, so that pixels left of or above the area are not cell 0. */
#define FROMCOORD(x) ((x) >= 0 ? (x) / TILE_SIZE - 1 : ((x) + 1) / TILE_SIZE - 2)

// Returns a move string such as "R2,-1", MOVE_UI_UPDATE when at most the ui changed, or null for
// input it does not use. Mouse and keyboard both end up with a cell (cx, cy), from which the move
// is derived.
static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int w = state->w, h = state->h;
    int cx, cy;
    bool reverse = false;

    button &= ~KEYMOD_MASK;
    if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        if (!ds || ds->tilesize <= 0)
            return nullptr; /* never sized: no pixel means anything */
        cx = FROMCOORD(x);
        cy = FROMCOORD(y);
        ui->cur_visible = false;
        reverse = button == RIGHT_BUTTON;
    } else if (button == CURSOR_SELECT || button == CURSOR_SELECT2) {
        // The first press just reveals the cursor, so that no line shifts at a place the player
        // cannot see.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        cx = ui->cur_x;
        cy = ui->cur_y;
        reverse = button == CURSOR_SELECT2;
    } else if (IS_CURSOR_MOVE(button)) {
        int pos = c2pos(w, h, ui->cur_x, ui->cur_y);
        pos += c2diff(w, h, ui->cur_x, ui->cur_y, button);
        pos2c(w, h, pos, &ui->cur_x, &ui->cur_y);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    } else {
        return nullptr;
    }

    char kind;
    int line, step;
    // An arrow pushes its line towards the side it stands on: the left one at row 2 gives "R2,-1",
    // the bottom one at column 0 gives "C0,1".
    if (cx == -1 && cy >= 0 && cy < h) {
        kind = 'R';
        line = cy;
        step = -1;
    } else if (cx == w && cy >= 0 && cy < h) {
        kind = 'R';
        line = cy;
        step = +1;
    } else if (cy == -1 && cx >= 0 && cx < w) {
        kind = 'C';
        line = cx;
        step = -1;
    } else if (cy == h && cx >= 0 && cx < w) {
        kind = 'C';
        line = cx;
        step = +1;
    } else {
        // A corner or a cell inside the grid has no arrow, but a click may just have hidden the
        // cursor, so a repaint is still asked for.
        return MOVE_UI_UPDATE;
    }
    if (reverse)
        step = -step;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%d,%d", kind, line, step);
    return dupstr(buf);
}

// Returns a new state, or null for a malformed or out-of-range move. The checks all come before
// the copy, so the failing paths have nothing to free.
static game_state *execute_move(const game_state *from, const char *move)
{
    if (!std::strcmp(move, "S")) {
        game_state *ret = dup_game(from);
        for (int i = 0; i < ret->n; i++)
            ret->tiles[i] = i + 1;
        // With both counts at 1, solved_at is not zero and the "Moves since auto-solve" difference
        // starts at 0.
        ret->solved_at = ret->solve_used = ret->move_count = 1;
        return ret;
    }

    char kind = move[0];
    if (kind != 'R' && kind != 'C')
        return nullptr;
    const char *p = move + 1;
    int line, step;
    if (!read_signed_decimal(&p, MAX_CELLS, &line) || *p++ != ',' ||
        !read_signed_decimal(&p, MAX_CELLS, &step) || *p)
        return nullptr;
    /* The buttons only ever step by one place; anything else comes from
     * an edited file and is refused. */
    if (step != 1 && step != -1)
        return nullptr;

    int w = from->w, h = from->h;
    int start, stride, len;
    if (kind == 'R') {
        if (line < 0 || line >= h)
            return nullptr;
        start = line * w;
        stride = 1;
        len = w;
    } else {
        if (line < 0 || line >= w)
            return nullptr;
        start = line;
        stride = w;
        len = h;
    }

    game_state *ret = dup_game(from);
    // Reads the old state and writes the copy, so no tile is overwritten before it has been moved.
    for (int k = 0; k < len; k++) {
        // A C++ remainder can be negative, hence the added len: k = 0 with step -1 in a line of 4
        // gives -1 and then 3.
        int dest = ((k + step) % len + len) % len;
        ret->tiles[start + dest * stride] = from->tiles[start + k * stride];
    }
    ret->last_step = step;
    ret->move_count++;
    // The count has to be raised before this, because solved_at stores it and 0 would read as
    // unsolved.
    if (!ret->solved_at && is_solved(ret))
        ret->solved_at = ret->move_count;
    return ret;
}

static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    *x = tilesize * (params->w + 2);
    *y = tilesize * (params->h + 2);
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    set_colour(ret, COL_TEXT, 0.0F, 0.0F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    ds->bg_colour = COL_BACKGROUND;
    ds->tiles = snewn(state->n, int);
    // No tile has the number -1, so the first redraw paints each cell.
    for (int i = 0; i < state->n; i++)
        ds->tiles[i] = -1;
    // Zero marks a window not yet sized; interpret_move ignores clicks until game_set_size has
    // run.
    ds->tilesize = 0;
    ds->cur_x = ds->cur_y = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->tiles);
    sfree(ds);
}

/* Draws the arrow whose tile origin is (x, y), pointing along (dx, dy). */
static void draw_arrow(drawing *dr, game_drawstate *ds, int x, int y, int dx,
                       int dy, bool cur)
{
    int ts = TILE_SIZE;
    // The corners as pairs (a, b): a runs across the arrow and b along it, from ts / 4 at the tail
    // to 3 * ts / 4 at the tip.
    const int ab[7][2] = {
        {ts / 2, 3 * ts / 4},     {3 * ts / 4, ts / 2}, {5 * ts / 8, ts / 2},
        {5 * ts / 8, ts / 4},     {3 * ts / 8, ts / 4}, {3 * ts / 8, ts / 2},
        {ts / 4, ts / 2},
    };
    int coords[14];
    for (int i = 0; i < 7; i++) {
        int a = ab[i][0], b = ab[i][1];
        // Turns the outline so that a follows (dx, dy) and b follows (dy, -dx). With (1, 0) a
        // corner lands at (x + a, y - b): the arrow points up, and (x, y) is the lower left corner
        // of its cell.
        coords[2 * i] = x + dx * a + dy * b;
        coords[2 * i + 1] = y + dy * a - dx * b;
    }
    draw_polygon(dr, coords, 7, cur ? COL_HIGHLIGHT : COL_LOWLIGHT, COL_TEXT);
}

/* Draws the arrow at border cell (cx, cy) and reports its tile square. */
static void draw_arrow_at(drawing *dr, game_drawstate *ds, int cx, int cy, bool cur)
{
    int ts = TILE_SIZE, w = ds->w, h = ds->h;
    if (cy == -1)
        draw_arrow(dr, ds, (cx + 1) * ts, ts, 1, 0, cur);
    else if (cy == h)
        draw_arrow(dr, ds, (cx + 2) * ts, ts * (h + 1), -1, 0, cur);
    else if (cx == w)
        draw_arrow(dr, ds, ts * (w + 1), (cy + 1) * ts, 0, 1, cur);
    else if (cx == -1)
        draw_arrow(dr, ds, ts, (cy + 2) * ts, 0, -1, cur);
    else
        return;
    draw_update(dr, COORD(cx), COORD(cy), ts, ts);
}

static void draw_tile(drawing *dr, game_drawstate *ds, int x, int y, int tile,
                      int bg)
{
    int ts = TILE_SIZE;
    int coords[6];

    // Two triangles split the square along a diagonal, dark at the lower right and light at the
    // upper left. The face painted over them leaves a bevel showing.
    coords[0] = x + ts - 1;
    coords[1] = y + ts - 1;
    coords[2] = x + ts - 1;
    coords[3] = y;
    coords[4] = x;
    coords[5] = y + ts - 1;
    draw_polygon(dr, coords, 3, COL_LOWLIGHT, COL_LOWLIGHT);

    coords[0] = x;
    coords[1] = y;
    draw_polygon(dr, coords, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);

    draw_rect(dr, x + HIGHLIGHT_WIDTH, y + HIGHLIGHT_WIDTH,
              ts - 2 * HIGHLIGHT_WIDTH, ts - 2 * HIGHLIGHT_WIDTH, bg);

    char str[40];
    std::snprintf(str, sizeof(str), "%d", tile);
    draw_text(dr, x + ts / 2, y + ts / 2, FONT_VARIABLE, ts / 3,
              ALIGN_VCENTRE | ALIGN_HCENTRE, COL_TEXT, str);

    /* A sliding tile may stick out of the grid, but the clip keeps its
     * pixels inside; report only what can have changed. */
    int x0 = x < ts ? ts : x, y0 = y < ts ? ts : y;
    int x1 = x + ts > ts * (ds->w + 1) ? ts * (ds->w + 1) : x + ts;
    int y1 = y + ts > ts * (ds->h + 1) ? ts * (ds->h + 1) : y + ts;
    if (x1 > x0 && y1 > y0)
        draw_update(dr, x0, y0, x1 - x0, y1 - y0);
}

// Returns the cell index, or -1 if absent. Moves merely rearrange the tiles, so a number taken
// from one state of a game is found in the other.
static int find_tile(const game_state *state, int tile)
{
    for (int i = 0; i < state->n; i++)
        if (state->tiles[i] == tile)
            return i;
    return -1;
}

// Paints what differs from ds. With an oldstate, the tiles that moved are drawn part way along
// their path; without one they settle in their cells.
static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *oldstate, const game_state *state,
                        int dir, const game_ui *ui, float animtime,
                        float flashtime)
{
    int ts = TILE_SIZE, w = state->w, h = state->h;
    int bg_colour;

    if (flashtime > 0) {
        // Below 0.13 the frame is 0 and light; from there to 0.26 it is 1 and dark.
        int frame = (int)(flashtime / FLASH_FRAME);
        bg_colour = (frame % 2 ? COL_LOWLIGHT : COL_HIGHLIGHT);
    } else {
        bg_colour = COL_BACKGROUND;
    }

    if (!ds->started) {
        int coords[10];
        int aw = ts * (w + 2), ah = ts * (h + 2);

        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);

        /* The recessed frame around the grid. */
        int X0 = ts - ts / 20, Y0 = X0;
        int X1 = ts * (w + 1) + ts / 20 - 1, Y1 = ts * (h + 1) + ts / 20 - 1;
        // Five corners cover the lower right half; replacing the first one then gives the upper
        // left half. The tiles painted later hide all but a rim ts / 20 wide.
        coords[0] = X1;
        coords[1] = Y1;
        coords[2] = X1;
        coords[3] = Y0;
        coords[4] = X1 - ts;
        coords[5] = Y0 + ts;
        coords[6] = X0 + ts;
        coords[7] = Y1 - ts;
        coords[8] = X0;
        coords[9] = Y1;
        draw_polygon(dr, coords, 5, COL_HIGHLIGHT, COL_HIGHLIGHT);
        coords[0] = X0;
        coords[1] = Y0;
        draw_polygon(dr, coords, 5, COL_LOWLIGHT, COL_LOWLIGHT);

        for (int i = 0; i < 2 * (w + h); i++) {
            int cx, cy;
            pos2c(w, h, i, &cx, &cy);
            draw_arrow_at(dr, ds, cx, cy, false);
        }
        // The arrows were all just drawn plain, so the cursor is forgotten here and the code below
        // highlights it again.
        ds->cur_x = ds->cur_y = -1;
        ds->started = true;
    }

    int ncx = ui->cur_visible ? ui->cur_x : -1;
    int ncy = ui->cur_visible ? ui->cur_y : -1;
    if (ncx != ds->cur_x || ncy != ds->cur_y) {
        if (ncx != -1 || ncy != -1)
            draw_arrow_at(dr, ds, ncx, ncy, true);
        if (ds->cur_x != -1 || ds->cur_y != -1)
            draw_arrow_at(dr, ds, ds->cur_x, ds->cur_y, false);
        ds->cur_x = ncx;
        ds->cur_y = ncy;
    }

    // Keeps tiles that slide out of or into the grid from painting over the arrows, which for
    // their part are drawn before the clip is set.
    clip(dr, ts, ts, w * ts, h * ts);
    for (int i = 0; i < state->n; i++) {
        int t = state->tiles[i];
        // A tile that differs from the previous position is in motion; -1 gets it repainted at
        // each frame.
        int want = (oldstate && oldstate->tiles[i] != t) ? -1 : t;
        if (ds->bg_colour == bg_colour && ds->tiles[i] == want && want != -1)
            continue;

        int x1 = COORD(i % w), y1 = COORD(i / w);
        if (want != -1) {
            draw_tile(dr, ds, x1, y1, t, bg_colour);
            ds->tiles[i] = t;
            continue;
        }

        int j = find_tile(oldstate, t);
        int x0 = COORD(j % w), y0 = COORD(j / w);
        int dx = x1 - x0, dy = y1 - y0;
        // An undo plays the abandoned move backwards, so the step comes from oldstate and is
        // negated.
        int sense = dir < 0 ? -oldstate->last_step : state->last_step;
        if (dx != 0 && dy != 0) {
            /* Not one shift apart: nothing sensible slides, so show the
             * tile where it ends up. */
            dx = dy = 0;
            x0 = x1;
            y0 = y1;
        }
        // A tile that went round the end takes the short way instead. With w = 4, tile size 48 and
        // step 1, going from column 3 to 0 gives dx = -144, which becomes -144 + 192 = 48.
        if (dx != 0 && dx != ts * sense)
            dx += dx < 0 ? w * ts : -w * ts;
        if (dy != 0 && dy != ts * sense)
            dy += dy < 0 ? h * ts : -h * ts;

        float c = animtime / ANIM_TIME;
        if (c < 0.0F)
            c = 0.0F;
        if (c > 1.0F)
            c = 1.0F;
        int ox = (int)((float)dx * c), oy = (int)((float)dy * c);
        draw_tile(dr, ds, x0 + ox, y0 + oy, t, bg_colour);
        // The copy that comes in. In the example above it starts at x1 - dx, one tile left of the
        // grid, while the first copy slides off to the right. Without a wrap x1 - dx equals x0 and
        // the two coincide.
        draw_tile(dr, ds, x1 + ox - dx, y1 + oy - dy, t, bg_colour);
        // Leaves the cell marked as unsettled, so that a later redraw without oldstate paints the
        // tile at rest.
        ds->tiles[i] = -1;
    }
    unclip(dr);
    // Stored after the loop, which compares each cell against the previous background.
    ds->bg_colour = bg_colour;

    /* The status line describes the position being left while moving. */
    const game_state *st = oldstate ? oldstate : state;
    char statusbuf[256];
    int k;
    if (st->solve_used)
        k = std::snprintf(statusbuf, sizeof(statusbuf), "Moves since auto-solve: %d",
                          st->move_count - st->solved_at);
    else
        k = std::snprintf(statusbuf, sizeof(statusbuf), "%sMoves: %d",
                          st->solved_at ? "COMPLETED! " : "",
                          st->solved_at ? st->solved_at : st->move_count);
    if (st->scramble_moves)
        std::snprintf(statusbuf + k, sizeof(statusbuf) - (size_t)k, " (target %d)",
                      st->scramble_moves);
    status_bar(dr, statusbuf);
}

static float game_anim_length(const game_state *,
                              const game_state *, int, game_ui *)
{
    return ANIM_TIME;
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    // Two frames, one light and one dark, and only when this step solved the grid by play.
    if (!oldstate->solved_at && newstate->solved_at && !oldstate->solve_used &&
        !newstate->solve_used)
        return 2 * FLASH_FRAME;
    return 0.0F;
}

// A const object at namespace scope has internal linkage in C++; this extern declaration ahead of
// the definition makes it visible to other files.
extern const game rowshift;
const game rowshift = {
    .name = "Rowshift",
    .help_topic = "games.rowshift",
    .help_id = "rowshift",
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

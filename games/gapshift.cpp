/*
 * gapshift.cpp: the one-gap sliding tile puzzle.
 *
 * A w x h tray holds the tiles 1 .. w*h-1 and one gap. Choosing a tile in
 * the gap's row or column slides every tile between it and the gap one
 * cell towards the gap. The tray is solved when the tiles read 1, 2, 3,
 * ... in row-major order with the gap in the bottom-right corner.
 *
 * Parameters: "WxH" ("W" alone: a square), each side at least 2.
 *
 * Description: the W*H cells in row-major order as decimal numbers joined
 * by ',': each of 1 .. W*H-1 once for the tiles and 0 for the gap.
 *
 * Moves: "MX,Y" slides the tile at column X, row Y (in the gap's row or
 * column) and those between it and the gap; "S" puts the tray in order.
 */
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "size_params.h"

// Play runs through short move strings: interpret_move turns a key or click into one, and
// execute_move applies it to a copy, leaving the old position intact. game_redraw compares the two
// positions to slide the tiles that differ, and the draw state remembers what each cell shows so
// that resting tiles are not painted again. New trays are shuffled at random, with the last two
// tiles placed to match the parity of the solved tray.
#define ANIM_TIME 0.13F
#define FLASH_FRAME 0.13F

/* Larger trays cannot be shown or generated in reasonable time. */
#define MAX_CELLS 10000

enum { COL_BACKGROUND, COL_TEXT, COL_HIGHLIGHT, COL_LOWLIGHT, NCOLOURS };

// Must stay plain data without pointers, since dup_flat_params is given nothing but its size.
struct game_params {
    int w, h;
};
static_assert(sizeof(game_params) == 2 * sizeof(int), "read and written by size_params");

// tiles has n entries in row-major order, 0 being the gap, and gap_pos is the index of that 0;
// whoever changes one must change the other. Each state owns its own array.
struct game_state {
    int w, h, n;
    int *tiles;
    int gap_pos;
    // Zero until the tray is solved, then the move count at that moment, so it serves as both flag
    // and number. Later moves leave it alone.
    int completed;
    bool used_solve;
    int movecount;
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 4;
    return ret;
}

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i != 0)
        return false;
    *name = dupstr("4x4");
    *params = default_params();
    return true;
}

static const char *validate_params(const game_params *params, bool)
{
    return check_grid_size(params->w, params->h, 2, MAX_CELLS,
                           "Width and height must both be at least two");
}

/* Parity of the arrangement: the number of inversions, modulo 2. */
static int perm_parity(const int *perm, int n)
{
    int ret = 0;
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n; j++)
            if (perm[j] < perm[i])
                ret = !ret;
    return ret;
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int w = params->w, h = params->h, n = w * h;
    std::vector<int> tiles((size_t)n, -1);
    std::vector<bool> used((size_t)n, false);

    int gap = (int)random_upto(rs, (unsigned long)n);
    tiles[(size_t)gap] = 0;
    used[0] = true;

    int pos = 0;
    // i is the number of values not yet placed, so k picks the k-th unused one with equal chance.
    // Counting down from n - 1 to 3 leaves exactly two values over; a 2 x 2 tray runs the loop
    // once.
    for (int i = n - 1; i >= 3; i--) {
        int k = (int)random_upto(rs, (unsigned long)i);
        int v;
        for (v = 0; v < n; v++)
            if (!used[(size_t)v] && k-- == 0)
                break;
        assert(v < n);
        used[(size_t)v] = true;
        while (tiles[(size_t)pos] >= 0)
            pos++;
        assert(pos < n);
        tiles[(size_t)pos] = v;
    }

    /* The last two values go into the last two empty cells, in whichever
     * order gives a solvable arrangement. */
    int c1, c2, p, q;
    for (c1 = 0; tiles[(size_t)c1] >= 0; c1++)
        ;
    for (c2 = c1 + 1; tiles[(size_t)c2] >= 0; c2++)
        ;
    for (p = 0; used[(size_t)p]; p++)
        ;
    for (q = p + 1; used[(size_t)q]; q++)
        ;

    int gx = gap % w, gy = gap / w;
    // Sliding one tile swaps it with the gap, which flips the parity and moves the gap one step,
    // so parity and gap distance from the corner stay linked. The solved order has n - 1
    // inversions, as the 0 comes last, with the same parity as n + 1. For 4 x 4 with the gap in
    // the corner, 0 ^ 0 ^ 17 is odd, matching the 15 inversions.
    int parity = ((gx - (w - 1)) ^ (gy - (h - 1)) ^ (n + 1)) & 1;

    tiles[(size_t)c1] = p;
    tiles[(size_t)c2] = q;
    // Exchanging two entries always flips the parity, so one of the two orders is bound to fit.
    if (perm_parity(tiles.data(), n) != parity) {
        tiles[(size_t)c1] = q;
        tiles[(size_t)c2] = p;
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
    std::vector<bool> used((size_t)n, false);
    const char *p = desc;

    // n different numbers, all below n, must be 0 to n - 1 once each, so the gap is sure to be
    // there without a test of its own.
    for (int i = 0; i < n; i++) {
        int v;
        if (!read_decimal(&p, n, &v))
            return "Not enough numbers in string";
        if (v >= n)
            return "Number out of range";
        if (used[(size_t)v])
            return "Number used twice";
        used[(size_t)v] = true;
        if (i < n - 1) {
            if (*p != ',')
                return "Expected comma after number";
            p++;
        }
    }
    if (*p)
        return "Excess junk at end of string";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    game_state *state = snew(game_state);
    state->w = params->w;
    state->h = params->h;
    state->n = params->w * params->h;
    state->tiles = snewn(state->n, int);
    state->gap_pos = 0;

    const char *p = desc;
    // Relies on validate_desc having accepted the string: neither the count nor the range is
    // checked again.
    for (int i = 0; i < state->n; i++) {
        state->tiles[i] = atoi_sat(p);
        if (state->tiles[i] == 0)
            state->gap_pos = i;
        while (*p && *p != ',')
            p++;
        if (*p == ',')
            p++;
    }
    state->completed = 0;
    state->used_solve = false;
    state->movecount = 0;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct copy above also copied the pointer, so the new state needs an array of its own
    // before either is changed or freed.
    ret->tiles = snewn(state->n, int);
    std::memcpy(ret->tiles, state->tiles, (size_t)state->n * sizeof(int));
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->tiles);
    sfree(state);
}

static char *solve_game(const game_state *, const game_state *,
                        const char *, const char **)
{
    return dupstr("S");
}

static char *game_text_format(const game_state *state)
{
    char buf[40];
    // The largest tile sets the column width: 15 gives 2. The gap becomes that many blanks, which
    // keeps the columns straight.
    int width = std::snprintf(buf, sizeof(buf), "%d", state->n - 1);
    std::string ret;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            int v = state->tiles[y * state->w + x];
            if (v)
                std::snprintf(buf, sizeof(buf), "%*d", width, v);
            else
                std::snprintf(buf, sizeof(buf), "%*s", width, "");
            if (x)
                ret += ' ';
            ret += buf;
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

static bool is_solved(const game_state *state)
{
    for (int i = 0; i < state->n - 1; i++)
        if (state->tiles[i] != i + 1)
            return false;
    return state->tiles[state->n - 1] == 0;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reports only the step from unsolved to solved, and not when the solve command produced it.
    if (oldstate && !oldstate->completed && newstate->completed &&
        !newstate->used_solve)
        game_completed();
}

// What is on the screen at present, as opposed to what the game state says. bgcolour is the
// background the tiles were last painted with, which changes during the flash.
struct game_drawstate {
    bool started;
    int w, h, bgcolour;
    int *tiles;
    int tilesize;
};

#define TILE_SIZE (ds->tilesize)
#define BORDER (TILE_SIZE / 2)
#define HIGHLIGHT_WIDTH (TILE_SIZE / 20)
#define COORD(x) ((x) * TILE_SIZE + BORDER)
// The extra TILE_SIZE and the final - 1 make the border come out as -1, where plain division would
// round towards zero and give cell 0. With 48-pixel tiles, x = 10 gives 34 / 48 - 1 = -1 and x =
// 24 gives 48 / 48 - 1 = 0.
#define FROMCOORD(x) (((x) + TILE_SIZE - BORDER) / TILE_SIZE - 1)

static char *interpret_move(const game_state *state, game_ui *,
                            const game_drawstate *ds, int x, int y, int button)
{
    int gx = state->gap_pos % state->w, gy = state->gap_pos / state->w;
    int nx, ny;
    char buf[80];

    button &= ~KEYMOD_MASK;
    // The arrow names the way the tile travels, so the gap goes the opposite way: right moves the
    // tile to the left of the gap. At the tray's edge no branch matches and the key is ignored.
    if (button == CURSOR_RIGHT && gx > 0) {
        nx = gx - 1;
        ny = gy;
    } else if (button == CURSOR_LEFT && gx < state->w - 1) {
        nx = gx + 1;
        ny = gy;
    } else if (button == CURSOR_DOWN && gy > 0) {
        nx = gx;
        ny = gy - 1;
    } else if (button == CURSOR_UP && gy < state->h - 1) {
        nx = gx;
        ny = gy + 1;
    } else if (button == LEFT_BUTTON) {
        nx = FROMCOORD(x);
        ny = FROMCOORD(y);
        if (nx < 0 || nx >= state->w || ny < 0 || ny >= state->h)
            return nullptr;
        if ((nx == gx) == (ny == gy))
            return nullptr; /* the gap itself, or off its row and column */
    } else {
        return nullptr;
    }
    std::snprintf(buf, sizeof(buf), "M%d,%d", nx, ny);
    return dupstr(buf);
}

static game_state *execute_move(const game_state *from, const char *move)
{
    int gx = from->gap_pos % from->w, gy = from->gap_pos / from->w;

    if (!std::strcmp(move, "S")) {
        game_state *ret = dup_game(from);
        // The remainder turns the last value, n, into 0 for the gap.
        for (int i = 0; i < ret->n; i++)
            ret->tiles[i] = (i + 1) % ret->n;
        ret->gap_pos = ret->n - 1;
        ret->used_solve = true;
        // Setting both to 1 makes their difference 0, from which the status line counts moves made
        // after solving. A nonzero completed also stops later play from being recorded as a
        // completion.
        ret->completed = ret->movecount = 1;
        return ret;
    }

    /* Plain digits only: a number too big for an int must not wrap round
     * into the grid. */
    const char *q = move;
    int x, y;
    if (*q++ != 'M' || !read_decimal(&q, MAX_CELLS, &x) || *q++ != ',' ||
        !read_decimal(&q, MAX_CELLS, &y) || *q != '\0')
        return nullptr;
    if ((x == gx) == (y == gy))
        return nullptr;
    if (x < 0 || x >= from->w || y < 0 || y >= from->h)
        return nullptr;

    // One of sx and sy is 0 here, so step is 1 or -1 along a row and w or -w along a column. With
    // the gap in column 3 and a move to column 0, step is -1 and the loop shifts three tiles
    // right, adding 3 to movecount. Starting at the gap matters: each tile is copied before its
    // own cell is overwritten.
    int sx = (x > gx) - (x < gx), sy = (y > gy) - (y < gy);
    int step = sx + from->w * sy;
    int target = y * from->w + x;

    game_state *ret = dup_game(from);
    int p = ret->gap_pos;
    while (p != target) {
        ret->tiles[p] = ret->tiles[p + step];
        p += step;
        ret->movecount++;
    }
    ret->tiles[target] = 0;
    ret->gap_pos = target;

    if (!ret->completed && is_solved(ret))
        ret->completed = ret->movecount;
    return ret;
}

static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    int border = tilesize / 2;
    *x = params->w * tilesize + 2 * border;
    *y = params->h * tilesize + 2 * border;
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
    ds->bgcolour = COL_BACKGROUND;
    ds->tiles = snewn(state->n, int);
    // No cell can show -1 as a tile, so the first redraw paints them all.
    for (int i = 0; i < state->n; i++)
        ds->tiles[i] = -1;
    ds->tilesize = 0;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->tiles);
    sfree(ds);
}

static void draw_tile(drawing *dr, game_drawstate *ds, int x, int y, int tile,
                      int bg)
{
    if (tile == 0) {
        draw_rect(dr, x, y, TILE_SIZE, TILE_SIZE, bg);
    } else {
        int coords[6];

        // Two triangles sharing a diagonal form the bevel, dark at the lower right and light at
        // the upper left. Only the first corner changes between them, and the face drawn on top
        // leaves a rim of HIGHLIGHT_WIDTH.
        coords[0] = x + TILE_SIZE - 1;
        coords[1] = y + TILE_SIZE - 1;
        coords[2] = x + TILE_SIZE - 1;
        coords[3] = y;
        coords[4] = x;
        coords[5] = y + TILE_SIZE - 1;
        draw_polygon(dr, coords, 3, COL_LOWLIGHT, COL_LOWLIGHT);

        coords[0] = x;
        coords[1] = y;
        draw_polygon(dr, coords, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);

        draw_rect(dr, x + HIGHLIGHT_WIDTH, y + HIGHLIGHT_WIDTH,
                  TILE_SIZE - 2 * HIGHLIGHT_WIDTH, TILE_SIZE - 2 * HIGHLIGHT_WIDTH,
                  bg);

        char str[40];
        std::snprintf(str, sizeof(str), "%d", tile);
        draw_text(dr, x + TILE_SIZE / 2, y + TILE_SIZE / 2, FONT_VARIABLE,
                  TILE_SIZE / 3, ALIGN_VCENTRE | ALIGN_HCENTRE, COL_TEXT, str);
    }
    draw_update(dr, x, y, TILE_SIZE, TILE_SIZE);
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *oldstate, const game_state *state,
                        int, const game_ui *, float animtime,
                        float flashtime)
{
    int bgcolour;

    if (flashtime > 0) {
        // The flash lasts two frames: light for frame 0, dark for frame 1. Resting tiles are
        // redrawn at each change because the colour no longer matches the draw state's.
        int frame = (int)(flashtime / FLASH_FRAME);
        bgcolour = (frame % 2 ? COL_LOWLIGHT : COL_HIGHLIGHT);
    } else {
        bgcolour = COL_BACKGROUND;
    }

    if (!ds->started) {
        int coords[10];

        draw_rect(dr, 0, 0, TILE_SIZE * state->w + 2 * BORDER,
                  TILE_SIZE * state->h + 2 * BORDER, COL_BACKGROUND);
        draw_update(dr, 0, 0, TILE_SIZE * state->w + 2 * BORDER,
                    TILE_SIZE * state->h + 2 * BORDER);

        /* The recessed frame around the tray. */
        coords[0] = COORD(state->w) + HIGHLIGHT_WIDTH - 1;
        coords[1] = COORD(state->h) + HIGHLIGHT_WIDTH - 1;
        coords[2] = COORD(state->w) + HIGHLIGHT_WIDTH - 1;
        coords[3] = COORD(0) - HIGHLIGHT_WIDTH;
        coords[4] = coords[2] - TILE_SIZE;
        coords[5] = coords[3] + TILE_SIZE;
        coords[8] = COORD(0) - HIGHLIGHT_WIDTH;
        coords[9] = COORD(state->h) + HIGHLIGHT_WIDTH - 1;
        // Points 6 and 7 derive from 8 and 9, so those have to be set first.
        coords[6] = coords[8] + TILE_SIZE;
        coords[7] = coords[9] - TILE_SIZE;
        draw_polygon(dr, coords, 5, COL_HIGHLIGHT, COL_HIGHLIGHT);

        // Moving just the first point from bottom right to top left turns the light half into the
        // dark one.
        coords[1] = COORD(0) - HIGHLIGHT_WIDTH;
        coords[0] = COORD(0) - HIGHLIGHT_WIDTH;
        draw_polygon(dr, coords, 5, COL_LOWLIGHT, COL_LOWLIGHT);

        ds->started = true;
    }

    std::vector<int> want((size_t)state->n);
    // Cells that differ between the two positions get -1, meaning something passes through them.
    // Without an old position nothing moves, and each cell simply wants its own tile.
    for (int i = 0; i < state->n; i++) {
        if (!oldstate || oldstate->tiles[i] == state->tiles[i])
            want[(size_t)i] = state->tiles[i];
        else
            want[(size_t)i] = -1;
    }

    auto unchanged = [&](int i) {
        return ds->bgcolour == bgcolour && ds->tiles[i] == want[(size_t)i] &&
            want[(size_t)i] != -1;
    };

    /* Pass 1: clear every cell something moves through. */
    for (int i = 0; i < state->n; i++) {
        // Clearing is a pass of its own, since a sliding tile overlaps two cells and clearing one
        // later would wipe out part of it. Recording -1 makes the cell be painted again once the
        // movement is over.
        if (want[(size_t)i] != -1)
            continue;
        int x = COORD(i % state->w), y = COORD(i / state->w);
        draw_rect(dr, x, y, TILE_SIZE, TILE_SIZE, bgcolour);
        draw_update(dr, x, y, TILE_SIZE, TILE_SIZE);
        ds->tiles[i] = -1;
    }

    /* Pass 2: tiles at rest, then the moving ones over them. */
    for (int i = 0; i < state->n; i++) {
        if (unchanged(i))
            continue;
        int t = want[(size_t)i];
        if (t != -1) {
            draw_tile(dr, ds, COORD(i % state->w), COORD(i / state->w), t, bgcolour);
            ds->tiles[i] = t;
            continue;
        }
        int t0 = state->tiles[i];
        // The gap's new cell was cleared in the first pass and needs nothing more.
        if (t0 == 0)
            continue;
        int j;
        for (j = 0; j < oldstate->n; j++)
            if (oldstate->tiles[j] == t0)
                break;
        assert(j < oldstate->n);

        float c = animtime / ANIM_TIME;
        if (c < 0.0F)
            c = 0.0F;
        if (c > 1.0F)
            c = 1.0F;
        int x0 = COORD(j % state->w), y0 = COORD(j / state->w);
        int x1 = COORD(i % state->w), y1 = COORD(i / state->w);
        // Straight-line movement from the old cell to the new. Halfway through the animation c is
        // 0.5, so a tile going one 48-pixel cell to the right is drawn 24 pixels from its start.
        int x = x0 + (int)((float)(x1 - x0) * c);
        int y = y0 + (int)((float)(y1 - y0) * c);
        draw_tile(dr, ds, x, y, t0, bgcolour);
        ds->tiles[i] = -1;
    }
    ds->bgcolour = bgcolour;

    /* The status line describes the position being left while moving. */
    const game_state *st = oldstate ? oldstate : state;
    char statusbuf[256];
    // After the solve command completed holds the count at that point, so the difference starts at
    // 0. Otherwise a finished game goes on showing the number of moves it took, even if tiles are
    // moved afterwards.
    if (st->used_solve)
        std::snprintf(statusbuf, sizeof(statusbuf), "Moves since auto-solve: %d",
                      st->movecount - st->completed);
    else
        std::snprintf(statusbuf, sizeof(statusbuf), "%sMoves: %d",
                      st->completed ? "COMPLETED! " : "",
                      st->completed ? st->completed : st->movecount);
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
    // Only a tray solved by play flashes, and only on the move that completes it first.
    if (!oldstate->completed && newstate->completed && !oldstate->used_solve &&
        !newstate->used_solve)
        return 2 * FLASH_FRAME;
    return 0.0F;
}

// A const object at namespace scope is private to its source file in C++; this declaration gives
// it external linkage so that other files can refer to it.
extern const game gapshift;
const game gapshift = {
    .name = "Gapshift",
    .help_topic = "games.gapshift",
    .help_id = "gapshift",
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
    .can_format_as_text_ever = true,
    .game_text_format = game_text_format,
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

/*
 * wirespin.cpp: the network rotation puzzle.
 *
 * Every tile carries wire stubs towards some of its four sides. Turned the
 * right way, the wires form one tree that reaches every tile from the
 * source. The player turns tiles until all of them are powered; tiles can
 * be locked against accidental turns, the source can be moved, and on a
 * wrapping grid the view can be scrolled. Barriers between tiles block
 * wires. The solver and generator are in wirespin_solver.cpp.
 *
 * Parameters: "WxH" ("W" alone: a square), then any of: 'w' the grid wraps
 * round; "bP" barrier probability P, a decimal fraction 0 to 1 (full form
 * only, left out when 0); 'a' ambiguous puzzles allowed (full form, and
 * the short one of a wrapping grid with a side of 2).
 *
 * Description: per tile in row-major order one hexadecimal digit of its
 * wires (bit 1 right, 2 up, 4 left, 8 down), then 'v' for a barrier on its
 * right and 'h' for one below it, in that order, each where present. The
 * outer edge of a grid that does not wrap is closed without letters.
 *
 * Moves: "DX,Y" turns the tile at column X, row Y: D 'A' anticlockwise,
 * 'C' clockwise, 'F' a half turn; "LX,Y" locks or unlocks it. A solve
 * ("S") or a jumble ("J") is the letter followed by any number of
 * ";" elements of those kinds.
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
#include "tree234.h"
#include "wirespin_solver.h"

using namespace wirespin_grid;

// Length of one turn animation. game_anim_length returns it and game_redraw divides anim_time by
// it, so the two must use the same value for the turn to end at its full angle.
#define ROTATE_TIME 0.13F
// Length of one step of the completion flash. game_flash_length multiplies by it and game_redraw
// divides by it to get the frame number back.
#define FLASH_FRAME 0.07F

// Margin in pixels on each side of the grid. Sizes, drawing and mouse decoding all count from it.
#define WINDOW_OFFSET 16

/* Beyond this the description, the jumble move and the drawing state grow
 * past anything a screen could show. */
#define MAX_CELLS 10000
// Applies only when a puzzle is to be generated, as validate_params tests it with full set.
#define MAX_GEN_SIDE 100

// Indices into the array built by game_colours, which holds three floats for each entry. NCOLOURS
// has to stay last, because it gives the array its size.
enum {
    COL_BACKGROUND,
    COL_LOCKED,
    COL_BORDER,
    COL_WIRE,
    COL_ENDPOINT,
    COL_POWERED,
    COL_BARRIER,
    COL_CURSOR,
    NCOLOURS
};

// Plain values without pointers, so the game table can duplicate it from its size alone. The last
// two fields matter to generation; a position made from a description keeps only the size and
// wrapping.
struct game_params {
    int width;
    int height;
    bool wraps;
    bool unique;
    float barrier_chance;
};

/* The barriers never change during play, so positions share them. */
struct wirespin_barriers {
    // Number of positions that point here: new_game starts it at 1, dup_game adds one, and
    // free_game takes one off and frees the block at zero.
    int refcount;
    // One byte per tile in row-major order, with the same direction bits as the wires.
    // compute_active looks only at the tile it is leaving, so a barrier blocks both ways only when
    // it is set on both tiles beside it.
    unsigned char *barriers;
};

struct game_state {
    int width, height;
    bool wraps;
    // Stays set once reached: execute_move copies it and only ever sets it, so breaking the
    // network later does not clear it.
    bool completed;
    // The last single move, for the animation. The coordinates are -1 when there is none; turn_dir
    // is 1 for anticlockwise, -1 for clockwise, 2 for a half turn and 0 for nothing to animate.
    int turned_x, turned_y, turn_dir;
    // Copied into every position that follows a solve, which keeps the flash and the completion
    // count away from them.
    bool solve_used;
    // Wires in the low four bits plus the LOCKED bit, owned by this position. Which tiles are
    // powered is worked out by compute_active when needed.
    unsigned char *tiles;
    wirespin_barriers *shared;
};

// What the player can change without making a move. All coordinates except the view offset name
// grid tiles, so scrolling does not shift the source or the cursor to another tile.
struct game_ui {
    int width, height;
    bool wraps;
    // Grid column and row shown at the top left of the display. Both stay 0 on a grid that does
    // not wrap.
    int view_x, view_y;
    int src_x, src_y;
    int cur_x, cur_y;
    bool cur_visible;
    // Used for jumbles only, apart from the generator that makes puzzles.
    random_state *rs;
};

struct game_drawstate {
    bool started;
    int width, height;
    int view_x, view_y;
    int tilesize;
    // The tile value last drawn at each display position, not grid position. 255 means the tile
    // has to be drawn again whatever its value.
    unsigned char *visible;
};

namespace {

/* Order of the to-do set of the powered-set search: x, then y. */
int xy_cmp(void *av, void *bv)
{
    // Two entries compare equal exactly when they name the same tile; the third member of xyd
    // plays no part.
    const xyd *a = static_cast<const xyd *>(av), *b = static_cast<const xyd *>(bv);
    if (a->x != b->x)
        return a->x < b->x ? -1 : 1;
    if (a->y != b->y)
        return a->y < b->y ? -1 : 1;
    return 0;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->width = 5;
    ret->height = 5;
    ret->wraps = false;
    ret->unique = true;
    ret->barrier_chance = 0.0F;
    return ret;
}

// Only size and wrapping differ between presets; the remaining fields come from default_params.
static const struct {
    int w, h;
    bool wraps;
} wirespin_presets[] = {
    {5, 5, false}, {7, 7, false}, {9, 9, false}, {11, 11, false}, {13, 11, false},
    {5, 5, true},  {7, 7, true},  {9, 9, true},  {11, 11, true},  {13, 11, true},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // An index outside the table leaves both outputs untouched.
    if (i < 0 || i >= (int)(sizeof(wirespin_presets) / sizeof(*wirespin_presets)))
        return false;
    game_params *ret = default_params();
    ret->width = wirespin_presets[i].w;
    ret->height = wirespin_presets[i].h;
    ret->wraps = wirespin_presets[i].wraps;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d%s", ret->width, ret->height,
                  ret->wraps ? " wrapping" : "");
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    const char *p = string;

    /* "w" is written in both forms, so an encoding without it means a
     * grid that does not wrap, whatever the parameters held before. The
     * generation-only fields keep their values when absent. */
    ret->wraps = false;

    // Reading goes on from where the size ended, so the letters may follow in any order.
    p = read_wxh(p, &ret->width, &ret->height);

    while (*p) {
        if (*p == 'w') {
            p++;
            ret->wraps = true;
        } else if (*p == 'b') {
            p++;
            // atof stops by itself at the next letter, and the loop then steps over what it read.
            // A tiny chance may be written as 1e-05: atof takes it whole, the loop stops at the
            // 'e', and the rest is skipped as unknown characters.
            ret->barrier_chance = (float)std::atof(p);
            while (*p == '.' || (*p >= '0' && *p <= '9'))
                p++;
        } else if (*p == 'a') {
            p++;
            ret->unique = false;
        } else {
            // Unknown characters are skipped, so the loop moves on at every pass and ends at the
            // terminator.
            p++;
        }
    }
}

static char *encode_params(const game_params *params, bool full)
{
    // For a 5x5 wrapping grid with barrier chance 0.25 and ambiguity allowed, the full form is
    // "5x5wb0.25a" and the short form "5x5w". The 'w' is in both, because play depends on it.
    char ret[400];
    int len = std::snprintf(ret, sizeof(ret), "%dx%d", params->width, params->height);
    if (params->wraps)
        ret[len++] = 'w';
    ret[len] = '\0';
    if (full && params->barrier_chance != 0.0F)
        len += std::snprintf(ret + len, sizeof(ret) - (size_t)len, "b%g",
                             (double)params->barrier_chance);
    /* A wrapping grid with a side of 2 cannot have a unique solution, so
     * a puzzle on one was made without: the short form says so too, or
     * the parameters of its ID would ask for what cannot be made. */
    bool never_unique = params->wraps && (params->width == 2 || params->height == 2);
    if ((full || never_unique) && !params->unique) {
        ret[len++] = 'a';
        ret[len] = '\0';
    }
    assert(len < (int)sizeof(ret));
    return dupstr(ret);
}

static config_item *game_configure(const game_params *params)
{
    // Two size rows, three settings and the end marker. custom_params reads the rows by these same
    // positions, so a change of order has to be made in both.
    config_item *ret = snewn(6, config_item);
    char buf[80];
    cfg_size_rows(ret, params->width, params->height);
    ret[2] = cfg_bool("Walls wrap around", params->wraps);
    std::snprintf(buf, sizeof(buf), "%g", (double)params->barrier_chance);
    ret[3] = cfg_text("Barrier probability", buf);
    ret[4] = cfg_bool("Ensure unique solution", params->unique);
    ret[5] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->width, &ret->height);
    ret->wraps = cfg[2].ival != 0;
    // Text that is not a number gives 0 here. The range is checked in validate_params, not at this
    // point.
    ret->barrier_chance = (float)std::atof(cfg[3].sval);
    ret->unique = cfg[4].ival != 0;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    const char *err = check_grid_size(params->width, params->height, 1, MAX_CELLS,
                                      "Width and height must both be greater than zero");
    if (err)
        return err;
    // A 1x1 grid has no neighbour to connect to, while 1x2 is accepted.
    if (params->width <= 1 && params->height <= 1)
        return "At least one of width and height must be greater than one";
    if (params->barrier_chance < 0)
        return "Barrier probability may not be negative";
    /* Written so that a probability that is not a number is refused too. */
    if (!(params->barrier_chance <= 1))
        return "Barrier probability may not be greater than 1";
    // Asked only for generation. A description of such a grid can still be played, since loading
    // it promises nothing about uniqueness.
    if (full && params->unique && params->wraps &&
        (params->width == 2 || params->height == 2))
        return "No wrapping puzzle with a width or height of 2 can have a unique solution";
    /* Long narrow grids take the generator minutes; a description of a
     * larger grid is still accepted. */
    if (full && (params->width > MAX_GEN_SIDE || params->height > MAX_GEN_SIDE))
        return "Width and height must be at most 100";
    return nullptr;
}


/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **aux, bool)
{
    // Generates a puzzle and returns its description. The solution goes out separately through
    // aux, in the form solve_game checks and reads.
    const int w = params->width, h = params->height, n = w * h;
    const bool wrapping = params->wraps;
    std::vector<unsigned char> tiles, solution, barriers;
    wirespin_generate(w, h, wrapping, params->unique, params->barrier_chance, rs, tiles,
                      solution, barriers);

    {
        // One hexadecimal digit per tile in row-major order, so its length equals the number of
        // tiles. The mask drops all but the wires and keeps the index inside the 16 digits.
        std::string sol((size_t)n, '0');
        for (int i = 0; i < n; i++)
            sol[(size_t)i] = "0123456789abcdef"[solution[(size_t)i] & 0xF];
        *aux = dupstr(sol.c_str());
    }

    return wire_write_desc(tiles.data(), barriers.data(), w, h, wrapping);
}

/* ---------------------------------------------------------------------- */
/* Descriptions and positions.                                            */


static const char *validate_desc(const game_params *params, const char *desc)
{
    return wire_validate_desc(params->width * params->height, desc);
}

// Builds the starting position. It owns its tiles and holds the first reference to the barriers.
// The description is expected to have passed validate_desc.
static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int w = params->width, h = params->height, n = w * h;
    game_state *state = snew(game_state);
    state->width = w;
    state->height = h;
    state->wraps = params->wraps;
    state->completed = false;
    state->turned_x = state->turned_y = -1;
    state->turn_dir = 0;
    state->solve_used = false;
    state->tiles = snewn(n, unsigned char);
    state->shared = snew(wirespin_barriers);
    state->shared->refcount = 1;
    state->shared->barriers = snewn(n, unsigned char);
    unsigned char *barriers = state->shared->barriers;
    // Cleared first, so that whatever the reading leaves unset is zero and not leftover memory.
    std::memset(state->tiles, 0, (size_t)n);
    std::memset(barriers, 0, (size_t)n);
    wire_read_desc(desc, w, h, state->wraps, state->tiles, barriers);

    if (state->wraps) {
        /* A wrapping grid whose barriers close it all round plays exactly
         * like a grid that does not wrap. */
        state->wraps = false;
        // One open side on the outer edge is enough to keep the grid wrapping. The opposite edges
        // are both tested, and the result decides whether the view may scroll.
        for (int x = 0; x < w; x++)
            if (!(barriers[x] & U) || !(barriers[(h - 1) * w + x] & D))
                state->wraps = true;
        for (int y = 0; y < h; y++)
            if (!(barriers[y * w] & L) || !(barriers[y * w + w - 1] & R))
                state->wraps = true;
    }

    return state;
}

// The structure copy takes over the pointers too. The tiles change with moves and so get an array
// of their own; the barriers stay shared and only gain a reference.
static game_state *dup_game(const game_state *state)
{
    int n = state->width * state->height;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->tiles = snewn(n, unsigned char);
    std::memcpy(ret->tiles, state->tiles, (size_t)n);
    ret->shared->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    // The barriers go with the last position that uses them, in whatever order positions are
    // freed.
    if (--state->shared->refcount <= 0) {
        sfree(state->shared->barriers);
        sfree(state->shared);
    }
    sfree(state->tiles);
    sfree(state);
}

/*
 * The tiles connected to (cx, cy): ACTIVE where powered, 0 elsewhere. A
 * wire joins two tiles when both point at each other and no barrier lies
 * between them.
 */
static std::vector<unsigned char> compute_active(const game_state *state, int cx, int cy)
{
    // Spreads outwards from the start tile: each tile taken from the to-do set adds those
    // neighbours it is joined to and that are not yet marked. The start tile counts as powered
    // even if it joins nothing.
    const int w = state->width, h = state->height;
    std::vector<unsigned char> active((size_t)(w * h), 0);
    // One slot per tile. The tree keeps pointers into this vector, so it must not be resized while
    // the search runs.
    std::vector<xyd> positions((size_t)(w * h));
    const unsigned char *barriers = state->shared->barriers;

    tree234 *todo = newtree234(xy_cmp);
    active[(size_t)(cy * w + cx)] = ACTIVE;
    positions[(size_t)(cy * w + cx)] = xyd{cx, cy, 0};
    add234(todo, &positions[(size_t)(cy * w + cx)]);

    xyd *e;
    // Takes the first entry in xy_cmp order until none is left. The order does not affect the
    // result, only which tile is looked at next.
    while ((e = static_cast<xyd *>(delpos234(todo, 0))) != nullptr) {
        int x1 = e->x, y1 = e->y;
        int t1 = state->tiles[y1 * w + x1];
        for (int d : dirs) {
            int x2, y2;
            // The step is not told whether the grid wraps and its result is used as an index
            // unchecked. A closed outer edge therefore has to be present in the barrier bits.
            wire_step(x1, y1, d, w, h, &x2, &y2);
            int i2 = y2 * w + x2;
            // F(d) is the opposite side: a step to the right needs the right wire here and the
            // left wire there.
            if ((t1 & d) && (state->tiles[i2] & F(d)) && !(barriers[y1 * w + x1] & d) &&
                !active[(size_t)i2]) {
                // Marked when added rather than when taken out, so a tile enters the set once even
                // if several wires, or a loop, lead to it.
                active[(size_t)i2] = ACTIVE;
                positions[(size_t)i2] = xyd{x2, y2, 0};
                add234(todo, &positions[(size_t)i2]);
            }
        }
    }
    assert(count234(todo) == 0);
    freetree234(todo);
    return active;
}

/* ---------------------------------------------------------------------- */
/* Solve.                                                                 */

static char *solve_game(const game_state *orig, const game_state *curr,
                        const char *aux, const char **error)
{
    // Finds a target for every tile, from the stored solution if it fits or else from the solver,
    // and then writes a move that leads there from the current position rather than from the
    // start.
    const int w = curr->width, h = curr->height, n = w * h;
    std::vector<unsigned char> target((size_t)n);

    /* A solution text is used only when it describes this grid: one read
     * from a save file may be anything. */
    bool aux_ok = aux && std::strlen(aux) == (size_t)n;
    // The length is known to match before any digit is read, and one bad character rejects the
    // whole text.
    for (int i = 0; aux_ok && i < n; i++)
        if (hexdigit_value(aux[i]) < 0)
            aux_ok = false;

    if (aux_ok) {
        // Every tile of a stored solution is to end up locked.
        for (int i = 0; i < n; i++)
            target[(size_t)i] = (unsigned char)(hexdigit_value(aux[i]) | LOCKED);
    } else {
        // The solver works in place on a copy of the starting tiles, so turns and locks made by
        // the player do not influence it. A negative result means there is no arrangement, and
        // then no move is returned.
        std::memcpy(target.data(), orig->tiles, (size_t)n);
        if (wirespin_solve(w, h, target.data(), orig->shared->barriers, orig->wraps) < 0) {
            *error = "No arrangement of these tiles forms a single network";
            return nullptr;
        }
    }

    std::string move = "S";
    char buf[80];
    for (int i = 0; i < n; i++) {
        // The lock bit is part of the comparison, so a tile that is turned rightly but not yet
        // locked still gets an element.
        int from = curr->tiles[i], to = target[(size_t)i];
        if (from == to)
            continue;
        int x = i % w, y = i / w;
        // 'L' toggles, so a locked tile is unlocked first and its state is known when the last
        // step locks it. A locked tile with wires 1 and target 2 at column 3, row 0 gives
        // ";L3,0;A3,0;L3,0".
        if (from & LOCKED) {
            std::snprintf(buf, sizeof(buf), ";L%d,%d", x, y);
            move += buf;
        }
        int fd = from & 0xF, td = to & 0xF;
        // The first turn that fits is taken. A straight piece going from 5 to 10 fits both quarter
        // turns and gets 'A'. If the wires already match, either no turn fits, or one is written
        // that maps the piece to itself, as 'F' does for 5.
        char c = A(fd) == td ? 'A' : C(fd) == td ? 'C' : F(fd) == td ? 'F' : 0;
        if (c) {
            std::snprintf(buf, sizeof(buf), ";%c%d,%d", c, x, y);
            move += buf;
        }
        if (to & LOCKED) {
            std::snprintf(buf, sizeof(buf), ";L%d,%d", x, y);
            move += buf;
        }
    }
    return dupstr(move.c_str());
}

static bool game_can_format_as_text_now(const game_params *)
{
    return false;
}

/* ---------------------------------------------------------------------- */
/* Interface state.                                                       */

static game_ui *new_ui(const game_state *state)
{
    // Source and cursor start on the middle tile: column 2 of 5, or column 3 of 6.
    game_ui *ui = snew(game_ui);
    ui->width = state->width;
    ui->height = state->height;
    ui->wraps = state->wraps;
    ui->view_x = ui->view_y = 0;
    ui->src_x = ui->cur_x = state->width / 2;
    ui->src_y = ui->cur_y = state->height / 2;
    ui->cur_visible = false;
    void *seed;
    int seedsize;
    // The seed is allocated by the call and belongs to this function, which frees it once the
    // generator is made.
    get_random_seed(&seed, &seedsize);
    ui->rs = random_new(seed, seedsize);
    sfree(seed);
    return ui;
}

static void free_ui(game_ui *ui)
{
    random_free(ui->rs);
    sfree(ui);
}

static char *encode_ui(const game_ui *ui)
{
    // A new 5x5 grid gives "O0,0;C2,2". The cursor and its visibility are not kept.
    char buf[120];
    std::snprintf(buf, sizeof(buf), "O%d,%d;C%d,%d", ui->view_x, ui->view_y, ui->src_x,
                  ui->src_y);
    return dupstr(buf);
}

static void decode_ui(game_ui *ui, const char *encoding)
{
    // Read into locals first, so an encoding that fails part of the way leaves the interface state
    // as it was.
    int vx, vy, sx, sy;
    const char *p = encoding;
    // The tests run from left to right and stop at the first mismatch, so nothing is read beyond
    // an early end of the text.
    if (!p || *p++ != 'O' || !read_decimal(&p, MAX_CELLS, &vx) || *p++ != ',' ||
        !read_decimal(&p, MAX_CELLS, &vy) || *p++ != ';' || *p++ != 'C' ||
        !read_decimal(&p, MAX_CELLS, &sx) || *p++ != ',' || !read_decimal(&p, MAX_CELLS, &sy))
        return;
    /* Values from a save file index the grid, so they are taken only
     * when all lie inside it; the view moves only on a wrapping grid. */
    if (vx < 0 || vx >= ui->width || vy < 0 || vy >= ui->height ||
        (!ui->wraps && (vx != 0 || vy != 0)) || sx < 0 || sx >= ui->width || sy < 0 ||
        sy >= ui->height)
        return;
    ui->view_x = vx;
    ui->view_y = vy;
    ui->src_x = sx;
    ui->src_y = sy;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reports only the step from unfinished to finished, and only without a solve. The old
    // position can be null, in which case there is no step to judge.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->solve_used)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    // Turns input into a move string, or changes the interface state directly and returns
    // MOVE_UI_UPDATE. Null means that nothing happened. The position itself is not touched; that
    // is left to execute_move.
    const int w = state->width, h = state->height;
    int modifiers = button & KEYMOD_MASK;
    button &= ~KEYMOD_MASK;

    int tx, ty;
    int action; /* 'A', 'C', 'F' or 'L' */
    bool changed = false;

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_MIDDLE ||
        button == MOUSE_PRESS_RIGHT) {
        // A click hides the keyboard cursor. changed remembers this, so that a click which does
        // nothing else still leads to a redraw.
        if (ui->cur_visible) {
            ui->cur_visible = false;
            changed = true;
        }
        int ts = ds->tilesize;
        // The extra 1 skips the border line at the left and top of each tile, so pixel 0 is now
        // the first one inside.
        x -= WINDOW_OFFSET + 1;
        y -= WINDOW_OFFSET + 1;
        // At tile size 32 the remainders 0 to 30 lie inside a tile and 31 is the border line,
        // which belongs to none. Negative values are refused before their quotient is used, as -5
        // / 32 is 0 and would pass for the first column.
        if (ts <= 0 || x < 0 || y < 0 || x / ts >= w || y / ts >= h ||
            x % ts >= ts - 1 || y % ts >= ts - 1)
            return changed ? MOVE_UI_UPDATE : nullptr;
        // From display to grid position: with width 5 and the view at column 3, display column 4
        // is (4 + 3) % 5 = 2.
        tx = (x / ts + ui->view_x) % w;
        ty = (y / ts + ui->view_y) % h;
        action = button == MOUSE_PRESS_LEFT ? 'A' : button == MOUSE_PRESS_RIGHT ? 'C' : 'L';
    } else if (IS_CURSOR_MOVE(button)) {
        int dx = button == CURSOR_LEFT ? -1 : button == CURSOR_RIGHT ? +1 : 0;
        int dy = button == CURSOR_UP ? -1 : button == CURSOR_DOWN ? +1 : 0;
        bool move_origin = (modifiers & KEYMOD_SECOND) != 0;
        bool move_source = (modifiers & KEYMOD_FIRST) != 0;
        // With both modifiers held the view and the source move together. On a grid that does not
        // wrap, asking for the view ends here, before the source is moved.
        if (move_origin) {
            if (!state->wraps)
                return nullptr;
            ui->view_x = (ui->view_x + dx + w) % w;
            ui->view_y = (ui->view_y + dy + h) % h;
        }
        if (move_source) {
            // Adding w keeps the remainder from going negative: left from column 0 of 5 gives (0 -
            // 1 + 5) % 5 = 4. Source and cursor go round the edges even on a grid that does not
            // wrap.
            ui->src_x = (ui->src_x + dx + w) % w;
            ui->src_y = (ui->src_y + dy + h) % h;
        }
        if (!move_origin && !move_source) {
            ui->cur_x = (ui->cur_x + dx + w) % w;
            ui->cur_y = (ui->cur_y + dy + h) % h;
            ui->cur_visible = true;
        }
        return MOVE_UI_UPDATE;
    } else if (button == 'a' || button == 'A' || button == CURSOR_SELECT ||
               button == 'd' || button == 'D' || button == CURSOR_SELECT2 ||
               button == 'f' || button == 'F' || button == 's' || button == 'S') {
        // The key acts at once, even when the cursor was hidden until now. changed matters only if
        // the tile turns out to be locked.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            changed = true;
        }
        tx = ui->cur_x;
        ty = ui->cur_y;
        if (button == 'a' || button == 'A' || button == CURSOR_SELECT)
            action = 'A';
        else if (button == 'd' || button == 'D' || button == CURSOR_SELECT2)
            action = 'C';
        else if (button == 'f' || button == 'F')
            action = 'F';
        else
            action = 'L';
    } else if (button == 'j' || button == 'J') {
        std::string move = "J";
        char buf[80];
        // The turns are drawn here and written into the move, so execute_move gives the same
        // result each time the move is replayed.
        for (int i = 0; i < w * h; i++) {
            if (state->tiles[i] & LOCKED)
                continue;
            // The four results stand for the four ways round: 0 leaves the tile alone, and the
            // others are one quarter turn, a half turn and the opposite quarter turn.
            int k = (int)random_upto(ui->rs, 4);
            if (k == 0)
                continue;
            std::snprintf(buf, sizeof(buf), ";%c%d,%d", k == 1 ? 'A' : k == 2 ? 'F' : 'C',
                          i % w, i / w);
            move += buf;
        }
        return dupstr(move.c_str());
    } else {
        return nullptr;
    }

    // This test is what makes a lock hold. execute_move does not look for one, and a turn there
    // clears the lock bit.
    if (action != 'L' && (state->tiles[ty * w + tx] & LOCKED))
        return changed ? MOVE_UI_UPDATE : nullptr;

    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%d,%d", action, tx, ty);
    return dupstr(buf);
}

static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->width, h = from->height;
    // Works on a copy, so the old position stays as it was whether the move succeeds or fails.
    game_state *ret = dup_game(from);
    // The copy brought the previous move's turn with it; left in place, that tile would be
    // animated again.
    ret->turned_x = ret->turned_y = -1;
    ret->turn_dir = 0;

    const char *p = move;
    bool prefixed = false;
    // Both prefixes lead through the same element loop; only 'S' marks the position as solved by
    // the program.
    if (*p == 'S' || *p == 'J') {
        if (*p == 'S')
            ret->solve_used = true;
        prefixed = true;
        p++;
        if (*p == ';')
            p++;
    }

    /* Only a prefix may stand without elements. */
    bool need_element = !prefixed;
    // An empty move enters the loop and fails on the terminator, and so does a move ending in ';'.
    // "S" or "J" alone passes and changes no tile.
    while (*p || need_element) {
        char c = *p;
        int x, y;
        if (c != 'A' && c != 'C' && c != 'F' && c != 'L')
            goto fail;
        p++;
        if (!read_decimal(&p, MAX_CELLS, &x) || *p != ',')
            goto fail;
        p++;
        if (!read_decimal(&p, MAX_CELLS, &y))
            goto fail;
        // The limit given to read_decimal only bounds the number. This test ties it to the grid,
        // before it is used as an index.
        if (x < 0 || x >= w || y < 0 || y >= h)
            goto fail;
        if (*p == ';') {
            p++;
            need_element = true;
        } else if (*p) {
            goto fail;
        } else {
            need_element = false;
        }

        unsigned char &t = ret->tiles[y * w + x];
        if (c == 'L') {
            t ^= LOCKED;
        } else {
            // Only the wires go into the turn, so the result carries no lock bit. A solve
            // therefore locks a tile after turning it.
            int dirs_now = t & 0xF;
            t = (unsigned char)(c == 'A' ? A(dirs_now) : c == 'C' ? C(dirs_now) : F(dirs_now));
            // Solves and jumbles leave turn_dir at 0, so their many turns appear at once without
            // animation.
            if (!prefixed)
                ret->turn_dir = c == 'A' ? 1 : c == 'C' ? -1 : 2;
        }
        if (!prefixed) {
            ret->turned_x = x;
            ret->turned_y = y;
        }
    }

    {
        // The player's source is not part of the position, so the search starts from a fixed
        // corner. Joins work both ways, and in a network that reaches everything the starting tile
        // makes no difference.
        std::vector<unsigned char> active = compute_active(ret, 0, 0);
        bool complete = true;
        // Tiles without wires cannot be powered and do not count against completion.
        for (int i = 0; i < w * h; i++)
            if ((ret->tiles[i] & 0xF) && !active[(size_t)i])
                complete = false;
        if (complete)
            ret->completed = true;
    }
    return ret;

fail:
    // Drops the half-changed copy together with its reference to the barriers. Null tells the
    // caller that the move was refused.
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = WINDOW_OFFSET * 2 + tilesize * params->width + 1;
    *y = WINDOW_OFFSET * 2 + tilesize * params->height + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    // The background has to come first, since the locked and border shades are scaled from its
    // values.
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    scale_colour(ret, COL_LOCKED, COL_BACKGROUND, 0.75F);
    scale_colour(ret, COL_BORDER, COL_BACKGROUND, 0.5F);
    set_colour(ret, COL_WIRE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_ENDPOINT, 0.0F, 0.0F, 1.0F);
    set_colour(ret, COL_POWERED, 0.0F, 1.0F, 1.0F);
    set_colour(ret, COL_BARRIER, 1.0F, 0.0F, 0.0F);
    /* Unlike anything else on the board, on light and dark tiles alike. */
    set_colour(ret, COL_CURSOR, 0.85F, 0.0F, 0.85F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int n = state->width * state->height;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->width = state->width;
    ds->height = state->height;
    // No real view offset is -1, so the first redraw paints the whole window.
    ds->view_x = ds->view_y = -1;
    ds->tilesize = 0;
    ds->visible = snewn(n, unsigned char);
    std::memset(ds->visible, 255, (size_t)n);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->visible);
    sfree(ds);
}

namespace {

/* Everything one redraw needs to know about the grid on show. */
struct view {
    drawing *dr;
    int ts;
    int w, h;
    int view_x, view_y;
    const game_state *state;

    // x and y are display positions. Adding the view offset and taking the remainder finds the
    // grid tile, so callers do not deal with scrolling themselves.
    int tile_at(int x, int y) const
    {
        return state->tiles[((y + view_y) % h) * w + (x + view_x) % w];
    }
    int barrier_at(int x, int y) const
    {
        return state->shared->barriers[((y + view_y) % h) * w + (x + view_x) % w];
    }
    // Tests against the edges of the display. Tiles that are neighbours only by wrapping round do
    // not count as adjacent on screen.
    bool in_display(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
};

void draw_corner(const view &v, int x, int y, int dx, int dy, int phase)
{
    // dx and dy, each +1 or -1, choose one of the tile's four corners.
    int px = WINDOW_OFFSET + v.ts * x + (dx > 0 ? v.ts : 0);
    int py = WINDOW_OFFSET + v.ts * y + (dy > 0 ? v.ts : 0);
    // Phase 0 draws a black cross and phase 1 its red centre. Callers finish phase 0 for
    // everything nearby before phase 1, or a later black part would cover red already drawn.
    if (phase == 0) {
        draw_rect(v.dr, px - 1, py, 3, 1, COL_WIRE);
        draw_rect(v.dr, px, py - 1, 1, 3, COL_WIRE);
    } else {
        draw_rect(v.dr, px, py, 1, 1, COL_BARRIER);
    }
}

void draw_barrier(const view &v, int x, int y, int d, int phase)
{
    int bx = WINDOW_OFFSET + v.ts * x, by = WINDOW_OFFSET + v.ts * y;
    int xo = d == R ? v.ts : (d == U || d == D) ? 1 : 0;
    int yo = d == D ? v.ts : (d == L || d == R) ? 1 : 0;
    int bw = X(d) ? 1 : v.ts - 1;
    int bh = Y(d) ? 1 : v.ts - 1;
    if (phase == 0)
        draw_rect(v.dr, bx + xo - X(d), by + yo - Y(d), bw, bh, COL_WIRE);
    else
        draw_rect(v.dr, bx + xo, by + yo, bw, bh, COL_BARRIER);
}

/* A point of the tile turned by angle (degrees, anticlockwise on screen)
 * about its centre. */
void rotated(double angle, double ex, double ey, double *ox, double *oy)
{
    // Screen y grows downwards, hence the signs: at 90 degrees the point (1, 0) becomes (0, -1),
    // so a wire to the right points up.
    double r = angle * 3.14159265358979323846 / 180.0;
    *ox = std::cos(r) * ex + std::sin(r) * ey;
    *oy = -std::sin(r) * ex + std::cos(r) * ey;
}

void draw_tile(const view &v, int x, int y, int c, bool is_source, bool is_cursor,
               bool turning, double angle)
{
    drawing *dr = v.dr;
    const int ts = v.ts;
    const int bx = WINDOW_OFFSET + ts * x, by = WINDOW_OFFSET + ts * y;
    const int barrier = v.barrier_at(x, y);

    // Neighbouring tiles share their border lines, so the square is ts + 1 wide. The clip cuts off
    // wires that swing past it during a turn.
    clip(dr, bx, by, ts + 1, ts + 1);

    // The inner square leaves a border one pixel wide on all four sides. This also wipes what
    // neighbours had drawn on the shared lines, so their wire marks and barriers are drawn again
    // below.
    draw_rect(dr, bx, by, ts + 1, ts + 1, COL_BORDER);
    draw_rect(dr, bx + 1, by + 1, ts - 1, ts - 1, (c & LOCKED) ? COL_LOCKED : COL_BACKGROUND);

    if (is_cursor) {
        /* A thin grey outline is lost at a handheld's tile size: a frame
         * of its own colour, a tenth of the tile thick. */
        int a = ts / 8, b = ts - ts / 8;
        // At tile size 32 the frame runs from offset 4 to 28 and is 3 pixels thick; below 30 the
        // minimum of 2 applies.
        int t = std::max(2, ts / 10);
        draw_rect(dr, bx + a, by + a, b - a + 1, t, COL_CURSOR);
        draw_rect(dr, bx + a, by + b - t + 1, b - a + 1, t, COL_CURSOR);
        draw_rect(dr, bx + a, by + a, t, b - a + 1, COL_CURSOR);
        draw_rect(dr, bx + b - t + 1, by + a, t, b - a + 1, COL_CURSOR);
    }

    // At tile size 32 the centre is 16 and the length 15, so an unturned wire ends at offset 31 or
    // 1, the last pixel inside the border.
    const double cx = 1 + (ts - 1) * 0.5 - 0.5, cy = cx;
    const double len = (ts - 1 - 1) * 0.5;
    const bool powered = (c & ACTIVE) != 0;

    // All the black outlines come first and the coloured cores second. In a single pass the
    // outline of a later wire would cut through the core of an earlier one at the centre.
    for (int pass = 0; pass < 2; pass++) {
        for (int d : dirs) {
            if (!(c & d))
                continue;
            double ex, ey;
            rotated(angle, len * X(d), len * Y(d), &ex, &ey);
            int x1 = bx + (int)cx, y1 = by + (int)cy;
            int x2 = bx + (int)(cx + ex), y2 = by + (int)(cy + ey);
            if (pass == 0) {
                draw_line(dr, x1 - 1, y1, x2 - 1, y2, COL_WIRE);
                draw_line(dr, x1 + 1, y1, x2 + 1, y2, COL_WIRE);
                draw_line(dr, x1, y1 - 1, x2, y2 - 1, COL_WIRE);
                draw_line(dr, x1, y1 + 1, x2, y2 + 1, COL_WIRE);
                draw_line(dr, x1, y1, x2, y2, COL_WIRE);
            } else {
                draw_line(dr, x1, y1, x2, y2, powered ? COL_POWERED : COL_WIRE);
            }
        }
    }

    // A box marks the source and every tile with a single wire. The source keeps its black fill
    // although it is powered.
    if (is_source || count_dirs(c & 0xF) == 1) {
        int fill = is_source ? COL_WIRE : powered ? COL_POWERED : COL_ENDPOINT;
        // The corners are listed in order round the square, so the outline does not cross itself.
        // They turn with the wires.
        static const int signs[4][2] = {{+1, +1}, {+1, -1}, {-1, -1}, {-1, +1}};
        int coords[8];
        for (int k = 0; k < 4; k++) {
            double ex, ey;
            rotated(angle, signs[k][0] * 0.24 * ts, signs[k][1] * 0.24 * ts, &ex, &ey);
            coords[2 * k] = bx + (int)(cx + ex);
            coords[2 * k + 1] = by + (int)(cy + ey);
        }
        draw_polygon(dr, coords, 4, fill, COL_WIRE);
    }

    /* Marks where this tile's wires meet its neighbours'. */
    for (int d : dirs) {
        int x2 = x + X(d), y2 = y + Y(d);
        if (!v.in_display(x2, y2) || !(v.tile_at(x2, y2) & F(d)))
            continue;
        int px = bx + (d == R ? ts : d == L ? 0 : (int)cx);
        int py = by + (d == D ? ts : d == U ? 0 : (int)cy);
        // A full contact needs a wire from both sides and a tile at rest. Otherwise one black
        // pixel shows that only the neighbour's wire arrives here.
        if (!turning && (c & d)) {
            if (X(d))
                draw_rect(dr, px, py - 1, 1, 3, COL_WIRE);
            else
                draw_rect(dr, px - 1, py, 3, 1, COL_WIRE);
            draw_rect(dr, px, py, 1, 1, powered ? COL_POWERED : COL_WIRE);
        } else {
            draw_rect(dr, px, py, 1, 1, COL_WIRE);
        }
    }

    for (int phase = 0; phase < 2; phase++) {
        for (int d : dirs) {
            // d and the next direction anticlockwise enclose one corner, such as right and up for
            // the top right one. The corner is marked if a barrier on any of the four lines
            // meeting there ends at it: two belong to this tile, one to each neighbour.
            int a = A(d);
            bool mark = (barrier & d) || (barrier & a);
            if (v.in_display(x + X(d), y + Y(d)) && (v.barrier_at(x + X(d), y + Y(d)) & a))
                mark = true;
            if (v.in_display(x + X(a), y + Y(a)) && (v.barrier_at(x + X(a), y + Y(a)) & d))
                mark = true;
            if (mark)
                draw_corner(v, x, y, X(d) ? X(d) : X(a), Y(d) ? Y(d) : Y(a), phase);
        }
        for (int d : dirs)
            if (barrier & d)
                draw_barrier(v, x, y, d, phase);
    }

    unclip(dr);
    draw_update(dr, bx, by, ts + 1, ts + 1);
}

} // namespace

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int dir, const game_ui *ui,
                        float anim_time, float flash_time)
{
    const int w = state->width, h = state->height, ts = ds->tilesize;
    bool redraw_all = false;

    // Scrolling moves every tile on the display, so it is handled like the first draw.
    if (!ds->started || ds->view_x != ui->view_x || ds->view_y != ui->view_y) {
        ds->started = true;
        int ww, wh;
        // Only the size is filled in, which is all that game_compute_size reads.
        game_params p;
        p.width = w;
        p.height = h;
        game_compute_size(&p, ts, &ww, &wh);
        draw_rect(dr, 0, 0, ww, wh, COL_BACKGROUND);
        draw_update(dr, 0, 0, ww, wh);
        ds->view_x = ui->view_x;
        ds->view_y = ui->view_y;
        redraw_all = true;

        view v{dr, ts, w, h, ds->view_x, ds->view_y, state};
        // Barrier parts on the rim reach outside the grid, where the clip in draw_tile cuts them
        // off. They are drawn here once per full redraw, as the tiles do not paint over that
        // margin and barriers do not change.
        for (int phase = 0; phase < 2; phase++) {
            for (int x = 0; x < w; x++) {
                // A barrier between two columns ends at the rim, so its end there needs a corner
                // mark as well.
                if (v.barrier_at(x, 0) & R)
                    draw_corner(v, x, 0, +1, -1, phase);
                if (v.barrier_at(x, h - 1) & R)
                    draw_corner(v, x, h - 1, +1, +1, phase);
                if (v.barrier_at(x, 0) & U) {
                    draw_corner(v, x, 0, -1, -1, phase);
                    draw_corner(v, x, 0, +1, -1, phase);
                    draw_barrier(v, x, 0, U, phase);
                }
                if (v.barrier_at(x, h - 1) & D) {
                    draw_corner(v, x, h - 1, -1, +1, phase);
                    draw_corner(v, x, h - 1, +1, +1, phase);
                    draw_barrier(v, x, h - 1, D, phase);
                }
            }
            for (int y = 0; y < h; y++) {
                if (v.barrier_at(0, y) & D)
                    draw_corner(v, 0, y, -1, +1, phase);
                if (v.barrier_at(w - 1, y) & D)
                    draw_corner(v, w - 1, y, +1, +1, phase);
                if (v.barrier_at(0, y) & L) {
                    draw_corner(v, 0, y, -1, -1, phase);
                    draw_corner(v, 0, y, -1, +1, phase);
                    draw_barrier(v, 0, y, L, phase);
                }
                if (v.barrier_at(w - 1, y) & R) {
                    draw_corner(v, w - 1, y, +1, -1, phase);
                    draw_corner(v, w - 1, y, +1, +1, phase);
                    draw_barrier(v, w - 1, y, R, phase);
                }
            }
        }
    }

    /* A turning tile is drawn from the position being left, turned part
     * of the way. */
    int tx = -1, ty = -1;
    double angle = 0.0;
    if (oldstate && anim_time < ROTATE_TIME) {
        // On undo the turn is recorded in the position being left, otherwise in the new one.
        const game_state *turned = dir < 0 ? oldstate : state;
        if (turned->turn_dir) {
            tx = turned->turned_x;
            ty = turned->turned_y;
            // A quarter turn is at 45 degrees halfway through, a half turn at 90. On undo dir is
            // -1, which reverses the direction.
            angle = dir * turned->turn_dir * 90.0 * ((double)anim_time / ROTATE_TIME);
            // Power, locks and status text also come from the old position until the turn has
            // ended, so this has to come before compute_active below.
            state = oldstate;
        }
    }

    int frame = flash_time > 0 ? (int)(flash_time / FLASH_FRAME) : -1;

    std::vector<unsigned char> active = compute_active(state, ui->src_x, ui->src_y);
    view v{dr, ts, w, h, ds->view_x, ds->view_y, state};
    // The source's place on the display: source column 0 with the view at 3 on a width of 5 gives
    // (0 - 3 + 5) % 5 = 2.
    int sdx = (ui->src_x - ds->view_x + w) % w, sdy = (ui->src_y - ds->view_y + h) % h;

    /* A network that is whole is shown as done, without the lock shading:
     * the solve locks every tile it sets, and a solved grid all in the
     * dark of locked tiles looks stuck rather than solved. The locks
     * still hold, and show again as soon as the network is broken. */
    bool whole = true;
    for (int i = 0; i < w * h && whole; i++)
        if ((state->tiles[i] & 0xF) && !active[(size_t)i])
            whole = false;

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int gx = (x + ds->view_x) % w, gy = (y + ds->view_y) % h;
            int gi = gy * w + gx;
            int c = state->tiles[gi] | active[(size_t)gi];
            if (whole)
                c &= ~LOCKED;
            bool is_source = gx == ui->src_x && gy == ui->src_y;
            bool is_anim = gx == tx && gy == ty;
            bool is_cursor = ui->cur_visible && gx == ui->cur_x && gy == ui->cur_y;

            if (frame >= 0) {
                // The larger of the two distances makes the flash spread from the source in square
                // rings.
                int dist = std::max(std::abs(x - sdx), std::abs(y - sdy));
                // A tile flashes for four frames from the moment the ring reaches it, dark on the
                // odd ones: at distance 2 it is dark in frames 3 and 5. The lock bit is borrowed
                // for the shade and only in this local value.
                if (dist <= frame && frame < dist + 4)
                    c = (c & ~LOCKED) | (((frame - dist) & 1) ? LOCKED : 0);
            }

            int di = y * w + x;
            if (redraw_all || c != ds->visible[di] || ds->visible[di] == 255 || is_source ||
                is_anim || is_cursor) {
                draw_tile(v, x, y, c, is_source, is_cursor, is_anim, is_anim ? angle : 0.0);
                // Source, cursor and turning tile look different from what c alone says. Storing
                // 255 makes sure the position is drawn once more after they have moved on.
                ds->visible[di] = (unsigned char)((is_source || is_anim || is_cursor) ? 255 : c);
            }
        }
    }

    int powered = 0, wired = 0;
    for (int i = 0; i < w * h; i++) {
        if (active[(size_t)i])
            powered++;
        if (state->tiles[i] & 0xF)
            wired++;
    }
    char buf[200];
    // The solve text takes precedence, since a solved position is normally completed too.
    std::snprintf(buf, sizeof(buf), "%sActive: %d/%d",
                  state->solve_used ? "Auto-solved. " : state->completed ? "COMPLETED! " : "",
                  powered, wired);
    status_bar(dr, buf);
}

static float game_anim_length(const game_state *oldstate, const game_state *newstate,
                              int dir, game_ui *)
{
    // Picks the position the same way as game_redraw. A lock, a solve or a jumble has no turn
    // recorded and is shown without delay.
    const game_state *turned = dir < 0 ? oldstate : newstate;
    return turned->turn_dir ? ROTATE_TIME : 0.0F;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used) {
        // The farthest tile is at most size - 1 away and flashes for four frames, so size + 4
        // frames cover it wherever the source is. A 5x5 grid takes 9 frames.
        int size = std::max(newstate->width, newstate->height);
        return FLASH_FRAME * (float)(size + 4);
    }
    return 0.0F;
}

// A const object at file scope is local to its file in C++; this declaration makes the table
// visible to the rest of the program.
extern const game wirespin;
const game wirespin = {
    .name = "Wirespin",
    .help_topic = "games.wirespin",
    .help_id = "wirespin",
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
    .game_can_format_as_text_now = game_can_format_as_text_now,
    .new_ui = new_ui,
    .free_ui = free_ui,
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

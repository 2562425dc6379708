/*
 * depthwalk.cpp: a first-person walk through a three-dimensional maze.
 *
 * The player sees the corridor ahead in perspective, steps, turns, pitches
 * and rolls, may mark cells, and looks for the target cell. The maze itself
 * (depthwalk_maze.cpp) is generated from the seed in the description and
 * shared by every position; each position carries its own place,
 * orientation and counters and writes them back into the maze when it
 * becomes current.
 *
 * The game is drawn on the doubled-resolution screen: all geometry below
 * is in a 450-unit frame (a 450 x 450 view and a 150-unit panel to its
 * right) scaled to the tile size.
 *
 * Parameters: "WxLxH", then letters in any order (either case): the
 * target 'c' corner, 'e' edge, 'f' face or 'a' anywhere; the display 'n'
 * nothing, 'l' coordinates or 'w' direction and distance; 'd' double
 * routes and circles or 's' single routes; then the maze seed in digits
 * (0 or none: a random one when a game is made). "W" alone is a cube,
 * "WxL" is one level high; missing letters are c, w and s.
 *
 * Description: the parameter string with its seed, e.g. "4x4x4cws12345";
 * nothing may follow the seed's digits.
 *
 * Moves: one letter, the move types of maze_move: 'A' step, 'B' turn
 * around, 'C' left, 'D' right, 'E' pitch up, 'F' pitch down, 'G' roll,
 * 'H' roll back, 'I' step back, 'J' mark; '=' shows or hides the guide.
 */
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "depthwalk_maze.h"
#include "orvanix.h"

#define FRAME 450
#define PANEL_W 150
#define TARGET_FLASH_TIME 1.0F
#define TARGET_FLASH_FRAME 0.1F

/* Sizes beyond these are clamped anyway; stopping the digits here keeps
 * overlong numbers from overflowing. */
#define SIZE_DIGIT_CAP 100000
// Seeds stay below this, so they have at most nine digits and fit an int. Both parse_params and
// encode_params reduce by it.
#define SEED_MODULUS 1000000000

// The order is the row order of the table in game_colours, and NCOLOURS sizes that table. Adding
// or moving a colour means changing the same row there.
enum {
    COL_BACKGROUND,
    COL_VIEW,
    COL_TEXT,
    COL_MARKED,
    COL_TARGET,
    COL_GUIDE,
    COL_NS,
    COL_WE,
    COL_UP,
    COL_DOWN,
    COL_FAR,
    NCOLOURS
};

// A parameter set. The description uses the same grammar, so new_game rebuilds one of these from
// the description alone.
struct game_params {
    int width, length, height;
    int target; /* 0 corner, 1 edge, 2 face, 3 anywhere */
    int loops;
    int display; /* 0 nothing, 1 coordinates, 2 direction and distance */
    // 0 means that no maze has been chosen yet: new_game_desc then draws a seed, while any other
    // value is kept.
    int seed;
    // Cleared by parse_params when something other than a digit follows the start of the seed;
    // validate_desc turns that into an error.
    int valid;
};

// One position in the history. The numbers belong to the position itself, while mz is a handle to
// the shared maze, which may at the moment stand somewhere else; call sync_maze before asking the
// maze anything about this position.
struct game_state {
    maze *mz;
    unsigned char pos[3];
    unsigned char orient;
    signed char marked;
    // Nonzero starts the blinking animation, and a change to 1 reports the game as completed.
    unsigned char status;
    long moves, turns;
};

struct game_ui {
    int unused;
};

struct game_drawstate {
    int tilesize;
    // Set by full_redraw and read again by later animation frames, which take the disc's radius
    // from it as FRAME / 2 - inset.
    int inset; /* of the target disc; 0 when no target cell is in view */
    bool drawn;
    /* What the last full redraw showed, so animation frames can draw just
     * the disc over it. */
    int key_pos[3], key_orient, key_marked, key_mode;
    // These three come from the maze view and not from the game_state, so a change in the maze's
    // own counters also forces a full redraw.
    long key_moves, key_turns, key_marks;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->width = ret->length = ret->height = 4;
    ret->target = 0;
    ret->loops = 0;
    ret->display = 2;
    ret->seed = 0;
    ret->valid = 1;
    return ret;
}

static const struct {
    const char *name;
    int w, l, h, target, loops, display;
} depthwalk_presets[] = {
    {"Easy (3x3x3)", 3, 3, 3, 0, 0, 2},
    {"Basic (4x4x4)", 4, 4, 4, 0, 0, 2},
    {"More Challenging (5x5x5)", 5, 5, 5, 0, 0, 2},
    {"Flat (8x8)", 8, 8, 1, 0, 0, 2},
    {"Big flat (20x20)", 20, 20, 1, 0, 0, 1},
    {"Difficult (5x5x5 no hints)", 5, 5, 5, 3, 0, 1},
    {"Impossible (10x10x10 with doubles)", 10, 10, 10, 3, 1, 0},
};

// Returning false past the last entry is what ends the list of presets. On success the caller
// receives a fresh name and a fresh parameter set.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(depthwalk_presets) / sizeof(*depthwalk_presets)))
        return false;
    // Starting from the defaults fills in seed and valid, which the preset table does not hold.
    game_params *ret = default_params();
    ret->width = depthwalk_presets[i].w;
    ret->length = depthwalk_presets[i].l;
    ret->height = depthwalk_presets[i].h;
    ret->target = depthwalk_presets[i].target;
    ret->loops = depthwalk_presets[i].loops;
    ret->display = depthwalk_presets[i].display;
    *name = dupstr(depthwalk_presets[i].name);
    *params = ret;
    return true;
}

/* Parses a parameter string or a description (the same grammar). */
static void decode_params(game_params *ret, const char *string)
{
    int w = 0, l = 0, h = 0;
    bool have_w = false, have_l = false, have_h = false;
    ret->seed = 0;
    ret->target = 0;
    ret->loops = 0;
    ret->display = 2;
    ret->valid = 1;

    enum { WIDTH, LENGTH, HEIGHT, LETTERS, SEED } st = WIDTH;
    for (const char *p = string; *p; p++) {
        const int c = std::tolower((unsigned char)*p);
        const bool digit = c >= '0' && c <= '9';
        switch (st) {
        case WIDTH:
        case LENGTH:
        case HEIGHT: {
            int *v = st == WIDTH ? &w : st == LENGTH ? &l : &h;
            bool *have = st == WIDTH ? &have_w : st == LENGTH ? &have_l : &have_h;
            if (digit) {
                if (*v < SIZE_DIGIT_CAP)
                    *v = *v * 10 + (c - '0');
                *have = true;
                continue;
            }
            if (c == 'x' && st != HEIGHT) {
                st = st == WIDTH ? LENGTH : HEIGHT;
                continue;
            }
            st = LETTERS;
            break; /* the letter is read below */
        }
        default:
            break;
        }
        if (st == LETTERS) {
            switch (c) {
            case 'c': ret->target = 0; break;
            case 'e': ret->target = 1; break;
            case 'f': ret->target = 2; break;
            case 'a': ret->target = 3; break;
            case 'd': ret->loops = 1; break;
            case 's': ret->loops = 0; break;
            case 'n': ret->display = 0; break;
            case 'l': ret->display = 1; break;
            case 'w': ret->display = 2; break;
            default:
                if (digit) {
                    st = SEED;
                    ret->seed = c - '0';
                }
                break;
            }
        } else if (st == SEED) {
            if (!digit) {
                ret->valid = 0;
                break;
            }
            ret->seed = (int)(((int64_t)ret->seed * 10 + (c - '0')) % SEED_MODULUS);
        }
    }

    if (have_l && !have_h)
        h = 1;
    if (have_w && !have_l) {
        if (have_h)
            l = 1;
        else
            l = h = w;
    } else if (!have_w && have_l) {
        w = 1;
    } else if (!have_w && !have_l) {
        w = l = h = 4;
    }
    ret->width = w;
    ret->length = l;
    ret->height = h;
}

// Writes the form that parse_params reads: sizes, target, display, loops, seed. The defaults give
// "4x4x4cws0". Without full the seed is written as 0, which makes new_game_desc draw one later.
static char *encode_params(const game_params *params, bool full)
{
    char buf[100];
    int t = params->target, d = params->display;
    // The letters are picked by indexing the strings with the stored number, so "cefa" and "nlw"
    // must agree with the cases in parse_params. The range checks keep a bad number from reading
    // outside them.
    std::snprintf(buf, sizeof(buf), "%dx%dx%d%c%c%c%d", params->width % 100,
                  params->length % 100, params->height % 100,
                  t >= 0 && t <= 3 ? "cefa"[t] : 'c', d >= 0 && d <= 2 ? "nlw"[d] : 'w',
                  params->loops ? 'd' : 's', full ? params->seed % SEED_MODULUS : 0);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // Six items and the end marker. custom_params reads them back by index, so the order here and
    // there must change together.
    config_item *ret = snewn(7, config_item);
    ret[0] = cfg_int("Width", params->width);
    ret[1] = cfg_int("Length", params->length);
    ret[2] = cfg_int("Height", params->height);
    ret[3] = cfg_choices("Target location", ":Corner:Edge:Face:Anywhere", params->target);
    ret[4] = cfg_bool("Double Routes/Circles", params->loops != 0);
    ret[5] = cfg_choices("Display", ":Nothing:Coordinates:Direction/Distance",
                         params->display);
    ret[6] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = default_params();
    ret->width = atoi_sat(cfg[0].sval);
    ret->length = atoi_sat(cfg[1].sval);
    ret->height = atoi_sat(cfg[2].sval);
    ret->target = cfg[3].ival;
    ret->loops = cfg[4].ival ? 1 : 0;
    ret->display = cfg[5].ival;
    // A seed of 0 makes new_game_desc draw a new maze for the custom size.
    ret->seed = 0;
    ret->valid = 1;
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (params->width <= 1 ||
        (params->length <= 2 && !(params->length == 2 && params->width >= 3)))
        return "Minimum size is 3 x 2 x 1";
    if (params->width > MAZE_MAX_DIM)
        return "Width must not be >20";
    if (params->length > MAZE_MAX_DIM)
        return "Length must not be >20";
    if (params->height > MAZE_MAX_DIM)
        return "Height must not be >20";
    if (params->height < 1)
        return "Height must be at least 1.";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Descriptions and positions.                                            */

static char *new_game_desc(const game_params *params, random_state *rs, char **,
                           bool)
{
    game_params p = *params;
    if (p.width < 0)
        p.width = -p.width;
    if (p.length < 0)
        p.length = -p.length;
    if (p.height < 0)
        p.height = -p.height;
    if (p.seed == 0)
        p.seed = 1 + (int)random_upto(rs, 268435454UL);
    return encode_params(&p, true);
}

static const char *validate_desc(const game_params *, const char *desc)
{
    game_params p;
    decode_params(&p, desc);
    if (!p.valid)
        return "Format needs to be something like '4x4x4AS12345' - see docs for details";
    return nullptr;
}

static int clamp_size(int v)
{
    return v < 1 ? 1 : v > MAZE_MAX_DIM ? MAZE_MAX_DIM : v;
}

/* Copies the maze's place, orientation and counters into a position. */
static void take_maze_pos(game_state *s)
{
    maze_pos mp;
    maze_getpos(s->mz, &mp);
    s->pos[0] = (unsigned char)mp.a;
    s->pos[1] = (unsigned char)mp.b;
    s->pos[2] = (unsigned char)mp.c;
    s->orient = (unsigned char)mp.orient;
    s->marked = (signed char)mp.marked;
    s->status = (unsigned char)mp.status;
    s->moves = mp.moves;
    s->turns = mp.turns;
}

/* Makes the shared maze agree with a position (a no-op when it does). */
static void sync_maze(const game_state *s)
{
    int r = maze_setpos(s->mz, s->pos[0], s->pos[1], s->pos[2], s->orient, s->marked,
                        s->moves, s->turns);
    assert(r == 0);
}

static game_state *new_game(midend *, const game_params *, const char *desc)
{
    game_params p;
    decode_params(&p, desc);
    int w = clamp_size(p.width), l = clamp_size(p.length), h = clamp_size(p.height);
    if ((w == 1) + (l == 1) + (h == 1) > 1 || (w < 3 && l <= 2 && h < 3)) {
        w = 3;
        l = 2;
        h = 1;
    }
    game_state *s = snew(game_state);
    s->mz = maze_new(w, l, h, p.target, p.loops, p.seed);
    assert(s->mz);
    maze_setmode(s->mz, p.display);
    take_maze_pos(s);
    return s;
}

// The plain copy also copies the mz pointer, so that is replaced at once by a handle from
// maze_copy. Each state then has its own handle to give to maze_free.
static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->mz = maze_copy(state->mz);
    return ret;
}

static void free_game(game_state *state)
{
    maze_free(state->mz);
    sfree(state);
}

static char *solve_game(const game_state *, const game_state *, const char *,
                        const char **)
{
    return dupstr("=");
}

static bool game_can_format_as_text_now(const game_params *)
{
    return false;
}

/* ---------------------------------------------------------------------- */
/* Interface state: nothing to keep.                                      */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->unused = 0;
    return ui;
}

static char *encode_ui(const game_ui *)
{
    return dupstr("0");
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    sync_maze(newstate);
    if (oldstate && oldstate->status != 1 && newstate->status == 1)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Scaling: the 450-unit frame to pixels.                                 */

namespace {

/* At a tile size of 450 or more the frame is drawn at a whole multiple
 * (so exactly at scale 1 on the doubled screen); smaller areas (previews,
 * ordinary screens) get the frame shrunk in proportion. */
struct scaler {
    int num, den;
    bool shrunk;
    // Multiplies before dividing, or the fraction would be lost, and rounds down. At tile size
    // 300, frame unit 100 becomes pixel 66, and to_frame turns 66 back into 99.
    int operator()(int v) const { return v * num / den; }
    long long to_frame(int v) const { return (long long)v * den / num; }
    // At a whole multiple the size is passed on as it is. A shrunk frame scales it, so size 13 at
    // tile size 150 becomes 4, with 1 as the least.
    int font(int size) const
    {
        if (!shrunk)
            return size;
        int s = size * num / den;
        return s < 1 ? 1 : s;
    }
};

scaler make_scaler(int tilesize)
{
    // A draw state that has not been given a tile size yet holds 0; it is read as the full frame,
    // which also avoids a division by zero in to_frame.
    if (tilesize <= 0)
        tilesize = FRAME;
    // Rounds down to a whole multiple, so tile size 1000 gives scale 2 and a 900-pixel view,
    // leaving the rest unused.
    if (tilesize >= FRAME)
        return scaler{tilesize / FRAME, 1, false};
    return scaler{tilesize, FRAME, true};
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

static char *interpret_move(const game_state *, game_ui *, const game_drawstate *ds,
                            int x, int y, int button)
{
    const char *move = nullptr;
    button &= ~KEYMOD_MASK;
    switch (button) {
    case ' ': case '+': case '5': case CURSOR_SELECT:
        move = "A";
        break;
    case '*': case 'T': case 't':
        move = "B";
        break;
    case '4': case CURSOR_LEFT:
        move = "C";
        break;
    case '6': case CURSOR_RIGHT:
        move = "D";
        break;
    case '8': case CURSOR_UP:
        move = "E";
        break;
    case '2': case CURSOR_DOWN:
        move = "F";
        break;
    case '1': case '9': case 'C': case 'c':
        move = "G";
        break;
    case '3': case '7': case 'A': case 'a':
        move = "H";
        break;
    case '-': case 'B': case 'b':
        move = "I";
        break;
    case '0': case 'M': case 'm': case MOUSE_PRESS_RIGHT: case CURSOR_SELECT2:
        move = "J";
        break;
    case MOUSE_PRESS_LEFT: {
        if (x < 0 || y < 0)
            return nullptr;
        scaler sc = make_scaler(ds ? ds->tilesize : FRAME);
        const long long fx = sc.to_frame(x), fy = sc.to_frame(y);
        if (fx >= FRAME || fy >= FRAME)
            return nullptr;
        const bool xlo = fx < 100, xhi = fx >= 350, ylo = fy < 100, yhi = fy >= 350;
        if ((xlo && ylo) || (xhi && yhi))
            move = "H";
        else if ((xlo && yhi) || (xhi && ylo))
            move = "G";
        else if (ylo)
            move = "E";
        else if (yhi)
            move = "F";
        else if (xlo)
            move = "C";
        else if (xhi)
            move = "D";
        else
            move = "A";
        break;
    }
    default:
        return nullptr;
    }
    return dupstr(move);
}

static game_state *execute_move(const game_state *from, const char *move)
{
    if (!move || std::strlen(move) != 1)
        return nullptr;
    /* The maze may have been left at another position (a move executed
     * and then discarded): put it back first. */
    sync_maze(from);
    // Both kinds of move act on the shared maze, not on a state. The guide switch flips one bit of
    // the mode and leaves the display bits alone. Any other single character changes nothing and
    // yields an equal position.
    const char c = move[0];
    if (c == '=')
        maze_setmode(from->mz, maze_getmode(from->mz) ^ MAZE_MODE_GUIDE);
    else if (c >= 'A' && c <= 'J')
        (void)maze_move(from->mz, c - 'A'); /* a blocked move changes nothing */
    // The copy still has the old numbers; take_maze_pos then overwrites them with the maze's
    // result. Afterwards the maze stands at the new position and no longer at from.
    game_state *ret = dup_game(from);
    take_maze_pos(ret);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *, int tilesize, int *x, int *y)
{
    *x = tilesize + tilesize / 3;
    *y = tilesize;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    ds->drawn = false;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    set_colour(ret, COL_VIEW, 1, 1, 1);
    set_colour(ret, COL_TEXT, 0, 0, 0);
    set_colour(ret, COL_MARKED, 1, 0.5F, 0.5F);
    set_colour(ret, COL_TARGET, 1, 1, 0);
    set_colour(ret, COL_GUIDE, 1, 1, 0);
    /* Walls by the axis of the direction they face. */
    set_colour(ret, COL_NS, 0.7F, 1, 0.7F);
    set_colour(ret, COL_WE, 1, 0.7F, 0.7F);
    set_colour(ret, COL_UP, 0.7F, 0.7F, 1);
    set_colour(ret, COL_DOWN, 0.7F, 0.7F, 1);
    set_colour(ret, COL_FAR, 0.7F, 0.7F, 0.7F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *)
{
    game_drawstate *ds = snew(game_drawstate);
    std::memset(ds, 0, sizeof(*ds));
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds);
}

namespace {

/* Insets of the nested frames of the corridor: cell i spans frames 2i and
 * 2i + 1. */
const int T[17] = {0, 25, 40, 65, 77, 99, 109, 127, 135, 150, 157, 170, 176, 188, 194, 205, 209};
// Thickness of the guide bar by cell number, shrinking with distance like the frames in T.
const int guide_width[9] = {20, 16, 13, 11, 10, 9, 8, 7, 6};
// Eight cells use T[0] to T[15], and the loops index T and guide_width by cell, so raising this
// needs longer tables. It also sizes the array of bars in draw_guide.
const int VIEW_CELLS_DRAWN = 8;

// Directions 0 and 1 share a colour, as do 2 and 3; 4 and 5 have separate entries. A surface is
// coloured by the absolute direction it lies in, which helps the player keep their bearings after
// a turn.
int axis_colour(int dir)
{
    switch (dir) {
    case 0: case 1: return COL_NS;
    case 2: case 3: return COL_WE;
    case 4: return COL_UP;
    default: return COL_DOWN;
    }
}

// Draws in frame units, so that callers need not know the tile size.
struct painter {
    drawing *dr;
    scaler sc;

    void rect(int x, int y, int w, int h, int col) const
    {
        // Scales both edges instead of the width, so that neighbours meet without a gap. At tile
        // size 150 a box from 20 to 40 covers pixels 6 to 13, and the next one starts at 13. Boxes
        // that shrink to nothing are skipped.
        int x0 = sc(x), y0 = sc(y), x1 = sc(x + w), y1 = sc(y + h);
        if (x1 > x0 && y1 > y0)
            draw_rect(dr, x0, y0, x1 - x0, y1 - y0, col);
    }
    void outline(int x, int y, int w, int h, int col) const
    {
        int x0 = sc(x), y0 = sc(y), x1 = sc(x + w), y1 = sc(y + h);
        if (x1 > x0 && y1 > y0)
            draw_rect_outline(dr, x0, y0, x1 - x0, y1 - y0, col);
    }
    /* Frame coordinates name pixel boundaries: the far edges (450, 600)
     * become the last pixel inside the area. */
    int px(int x) const
    {
        int v = sc(x), last = sc(FRAME + PANEL_W) - 1;
        return v > last ? last : v;
    }
    int py(int y) const
    {
        int v = sc(y), last = sc(FRAME) - 1;
        return v > last ? last : v;
    }
    void line(int x1, int y1, int x2, int y2, int col) const
    {
        draw_line(dr, px(x1), py(y1), px(x2), py(y2), col);
    }
    void poly(const int *xy, int n, int col) const
    {
        // Room for four corners, so n must not exceed 4.
        int c[8];
        for (int i = 0; i < n; i++) {
            c[2 * i] = px(xy[2 * i]);
            c[2 * i + 1] = py(xy[2 * i + 1]);
        }
        draw_polygon(dr, c, n, col, col);
    }
    void text(int x, int y, int font, int size, int align, const char *s) const
    {
        draw_text(dr, sc(x), sc(y), font, sc.font(size), align, COL_TEXT, s);
    }
    /* A filled box with a black edge and its text centred in it. */
    void box(int x, int y, int w, int h, int col, const char *s) const
    {
        rect(x, y, w, h, col);
        outline(x, y, w, h, COL_TEXT);
        if (s) {
            // The text is sized from the scaled height of the box, so it keeps fitting: a 20-unit
            // box at scale 1 gets size 18.
            int size = sc(h) - 2;
            if (size < 1)
                size = 1;
            draw_text(dr, sc(x + w / 2), sc(y + h / 2), FONT_FIXED, size,
                      ALIGN_HCENTRE | ALIGN_VCENTRE, COL_TEXT, s);
        }
    }
};

/* A side of the corridor seen from inside. Coordinates are given for the
 * top side, u along it and v towards the centre, and turned into place. */
struct side {
    int rel;              /* relative direction of the side */
    // On the top and bottom u grows to the right, so before is the left side; on the left and
    // right it grows downwards, so before is the top.
    int before, after;    /* the sides at small and large u */
    // For the right side, u = 40 and v = 25 give x = 425, y = 40. One set of drawing code thus
    // serves all four sides.
    void at(int u, int v, int *x, int *y) const
    {
        switch (rel) {
        case REL_UP: *x = u, *y = v; break;
        case REL_DOWN: *x = u, *y = FRAME - v; break;
        case REL_LEFT: *x = v, *y = u; break;
        default: *x = FRAME - v, *y = u; break;
        }
    }
};

const side sides[4] = {
    {REL_UP, REL_LEFT, REL_RIGHT},
    {REL_RIGHT, REL_UP, REL_DOWN},
    {REL_DOWN, REL_LEFT, REL_RIGHT},
    {REL_LEFT, REL_UP, REL_DOWN},
};

// Fills the strip between a cell's near frame n and far frame f where a side has no wall. The
// middle part is the passage's wall facing the viewer, so it takes the forward colour; the two
// triangles left at the corners are its side walls. For the top of cell 0, with n = 0 and f = 25,
// the middle part spans x 25 to 425 and y 0 to 25.
void draw_opening(const painter &pt, const maze_sight &v, const side &s, int n, int f)
{
    int q[8];
    /* The far wall of the side passage. */
    s.at(f, n, &q[0], &q[1]);
    s.at(FRAME - f, n, &q[2], &q[3]);
    s.at(FRAME - f, f, &q[4], &q[5]);
    s.at(f, f, &q[6], &q[7]);
    pt.poly(q, 4, axis_colour(v.dirs[REL_FORWARD]));
    /* Its side walls, in the corners. */
    s.at(n, n, &q[0], &q[1]);
    s.at(f, f, &q[2], &q[3]);
    s.at(f, n, &q[4], &q[5]);
    pt.poly(q, 3, axis_colour(v.dirs[s.before]));
    s.at(FRAME - n, n, &q[0], &q[1]);
    s.at(FRAME - f, f, &q[2], &q[3]);
    s.at(FRAME - f, n, &q[4], &q[5]);
    pt.poly(q, 3, axis_colour(v.dirs[s.after]));
    // The upright edges between the middle part and the triangles, drawn after the fills so that
    // they stay visible.
    s.at(f, n, &q[0], &q[1]);
    s.at(f, f, &q[2], &q[3]);
    pt.line(q[0], q[1], q[2], q[3], COL_TEXT);
    s.at(FRAME - f, n, &q[0], &q[1]);
    s.at(FRAME - f, f, &q[2], &q[3]);
    pt.line(q[0], q[1], q[2], q[3], COL_TEXT);
}

// Draws one cell over the plain corridor that full_redraw has filled in. The openings of all sides
// come first because they are filled shapes and would cover edge lines already drawn along their
// borders.
void draw_cell(const painter &pt, const maze_sight &v, int i)
{
    const maze_sight_cell &c = v.cells[i];
    const int n = T[2 * i], f = T[2 * i + 1];
    const int edge = c.marked ? COL_MARKED : COL_TEXT;
    for (const side &s : sides)
        if (!c.wall[s.rel])
            draw_opening(pt, v, s, n, f);
    for (const side &s : sides) {
        int q[8];
        if (!c.wall[s.rel])
            continue;
        /* The wall's near and far edges, and the corner edge where the
         * next side round is a wall too. */
        s.at(n, n, &q[0], &q[1]);
        s.at(FRAME - n, n, &q[2], &q[3]);
        s.at(FRAME - f, f, &q[4], &q[5]);
        s.at(f, f, &q[6], &q[7]);
        // The near edge of cell 0 lies on the border of the view, at T[0] = 0, so there is nothing
        // to draw.
        if (i > 0)
            pt.line(q[0], q[1], q[2], q[3], edge);
        pt.line(q[6], q[7], q[4], q[5], edge);
        // Each corner edge belongs to two sides and is drawn only if both are walls.
        if (c.wall[s.after])
            pt.line(q[2], q[3], q[4], q[5], edge);
        if (c.wall[s.before])
            pt.line(q[0], q[1], q[6], q[7], edge);
        // A marked cell has a cross on each of its walls, including the one ahead if there is one.
        if (c.marked) {
            pt.line(q[0], q[1], q[4], q[5], COL_MARKED);
            pt.line(q[2], q[3], q[6], q[7], COL_MARKED);
        }
    }
    if (c.marked && c.wall[REL_FORWARD]) {
        pt.line(f, f, FRAME - f, FRAME - f, COL_MARKED);
        pt.line(FRAME - f, f, f, FRAME - f, COL_MARKED);
    }
}

void draw_guide(const painter &pt, const maze_sight &v, int ncells, bool target_seen)
{
    const maze_sight_cell &here = v.cells[0];
    if (!target_seen) {
        struct bar {
            int x, y, w, h;
        } bars[VIEW_CELLS_DRAWN];
        int nbars = 0;
        bool crossing = false;
        for (int i = 0; i < ncells; i++) {
            const maze_sight_cell &c = v.cells[i];
            const int t = T[2 * i], w = guide_width[i], half = FRAME / 2 - t;
            const int r = c.way_rel;
            if (r == REL_LEFT || r == REL_RIGHT || r == REL_UP || r == REL_DOWN) {
                const int opp = r == REL_LEFT ? REL_RIGHT : r == REL_RIGHT ? REL_LEFT
                              : r == REL_UP   ? REL_DOWN  : REL_UP;
                const bool full = crossing && !c.wall[opp];
                bar b;
                if (r == REL_LEFT || r == REL_RIGHT) {
                    b.y = FRAME / 2 - w / 2;
                    b.h = w;
                    b.x = full || r == REL_LEFT ? t : FRAME / 2;
                    b.w = full ? 2 * half : half;
                } else {
                    b.x = FRAME / 2 - w / 2;
                    b.w = w;
                    b.y = full || r == REL_UP ? t : FRAME / 2;
                    b.h = full ? 2 * half : half;
                }
                bars[nbars++] = b;
                crossing = true;
            } else if (r == REL_BACK) {
                crossing = true;
            }
        }
        for (int i = nbars - 1; i >= 0; i--) {
            pt.rect(bars[i].x, bars[i].y, bars[i].w, bars[i].h, COL_GUIDE);
            pt.outline(bars[i].x, bars[i].y, bars[i].w, bars[i].h, COL_TEXT);
        }
    }
    if (here.way_rel == REL_FORWARD) {
        /* Straight ahead: an arrow pointing up, not a disc, which would
         * pass for the target far down the corridor. */
        const int c = FRAME / 2;
        const int arrow[14] = {c,      c - 16, c + 16, c,      c + 6,  c,      c + 6,
                               c + 16, c - 6,  c + 16, c - 6,  c,      c - 16, c};
        int xy[14];
        for (int i = 0; i < 7; i++) {
            xy[2 * i] = pt.px(arrow[2 * i]);
            xy[2 * i + 1] = pt.py(arrow[2 * i + 1]);
        }
        draw_polygon(pt.dr, xy, 7, COL_GUIDE, COL_TEXT);
    }
}

void draw_panel(const painter &pt, const maze_sight &v, bool guide)
{
    /* Every text 16 units high: 8 pixels on the handheld, which shows the
     * doubled-resolution surface at half size. Eight short lines keep the
     * instructions inside the panel at that size. */
    const int size = 16;
    static const struct {
        const char *text;
        int y;
    } help[] = {
        {"Click centre to", 21}, {"move forward.", 38}, {"Edges to rotate", 57},
        {"(pitch, yaw).", 74},   {"Corners to spin", 93}, {"(roll).", 110},
        {"Right click", 129},    {"to mark.", 146},
    };
    for (const auto &h : help)
        pt.text(525, h.y, FONT_VARIABLE, size, ALIGN_HCENTRE, h.text);
    pt.text(460, 178, FONT_VARIABLE, size, ALIGN_HLEFT, "Moves:");
    pt.text(460, 202, FONT_VARIABLE, size, ALIGN_HLEFT, "Turns:");
    pt.text(460, 226, FONT_VARIABLE, size, ALIGN_HLEFT, "Marks:");
    char buf[80];
    std::snprintf(buf, sizeof(buf), "Size - %dx%dx%d", v.dim[0], v.dim[1], v.dim[2]);
    pt.text(525, 256, FONT_VARIABLE, size, ALIGN_HCENTRE, buf);
    for (int y : {152, 232, 330})
        pt.line(FRAME, y, FRAME + PANEL_W, y, COL_TEXT);

    std::snprintf(buf, sizeof(buf), "%ld", v.moves);
    pt.box(524, 158, 66, 20, COL_VIEW, buf);
    std::snprintf(buf, sizeof(buf), "%ld", v.turns);
    pt.box(524, 182, 66, 20, COL_VIEW, buf);
    std::snprintf(buf, sizeof(buf), "%ld", v.marks);
    pt.box(524, 206, 66, 20, COL_VIEW, buf);

    switch (v.mode & MAZE_MODE_DISPLAY) {
    case 1:
        pt.text(525, 282, FONT_VARIABLE, size, ALIGN_HCENTRE, "Current location");
        std::snprintf(buf, sizeof(buf), "%d-%d-%d", v.pos[0], v.pos[1], v.pos[2]);
        pt.box(460, 288, 130, 20, COL_VIEW, buf);
        break;
    case 2:
        pt.text(460, 282, FONT_VARIABLE, size, ALIGN_HLEFT, "Distance:");
        pt.text(460, 308, FONT_VARIABLE, size, ALIGN_HLEFT, "Direction:");
        std::snprintf(buf, sizeof(buf), "%d", (int)v.distance);
        pt.box(547, 262, 43, 20, COL_VIEW, buf);
        pt.box(547, 288, 43, 20, COL_VIEW, v.compass);
        break;
    default:
        break;
    }

    pt.line(525, 360, 525, 420, COL_TEXT);
    pt.line(495, 390, 555, 390, COL_TEXT);
    pt.line(504, 369, 546, 411, COL_TEXT);
    static const struct {
        int rel, x, y;
    } cross[] = {
        {REL_UP, 515, 340},   {REL_DOWN, 515, 420},    {REL_LEFT, 475, 380},
        {REL_RIGHT, 555, 380}, {REL_FORWARD, 484, 349}, {REL_BACK, 546, 411},
    };
    const maze_sight_cell &here = v.cells[0];
    for (const auto &c : cross) {
        char letter[2] = {maze_dir_letters[v.dirs[c.rel]], '\0'};
        bool lit = guide && !here.target && here.way_rel == c.rel;
        pt.box(c.x, c.y, 20, 20, lit ? COL_GUIDE : COL_VIEW, letter);
    }
}

} // namespace

// Paints from back to front: the end wall, the four long sides, the cells, the target disc, then
// the guide. Each layer covers part of the one before, so the order matters. It also sets
// ds->inset for the animation.
static void full_redraw(drawing *dr, game_drawstate *ds, const maze_sight &v)
{
    const painter pt{dr, make_scaler(ds->tilesize)};
    const bool guide = (v.mode & MAZE_MODE_GUIDE) != 0;

    pt.rect(0, 0, FRAME + PANEL_W, FRAME, COL_BACKGROUND);
    pt.rect(0, 0, FRAME, FRAME, COL_VIEW);
    draw_panel(pt, v, guide);

    /* The wall at the end of the corridor, then its four sides. */
    pt.rect(0, 0, FRAME, FRAME, axis_colour(v.dirs[REL_FORWARD]));
    const int k = v.ncells;
    if (k > 0) {
        // The corridor ends at the far frame of its last cell: 3 cells give T[5] = 99 and so e =
        // 351. From 9 cells on it stays at T[16], the last entry.
        const int d = T[k < 9 ? 2 * k - 1 : 16], e = FRAME - d;
        // Each side is a trapezium from the border of the view to the end square, given as x, y
        // pairs.
        const int top[8] = {0, 0, d, d, e, d, FRAME, 0};
        const int right[8] = {FRAME, 0, e, d, e, e, FRAME, FRAME};
        const int bottom[8] = {0, FRAME, d, e, e, e, FRAME, FRAME};
        const int left[8] = {0, 0, d, d, d, e, 0, FRAME};
        pt.poly(top, 4, axis_colour(v.dirs[REL_UP]));
        pt.poly(right, 4, axis_colour(v.dirs[REL_RIGHT]));
        pt.poly(bottom, 4, axis_colour(v.dirs[REL_DOWN]));
        pt.poly(left, 4, axis_colour(v.dirs[REL_LEFT]));
    }

    // Must be cleared first, or a disc from an earlier view would go on blinking after the target
    // is out of sight.
    ds->inset = 0;
    int drawn = 0;
    for (int i = 0; i < k && i < VIEW_CELLS_DRAWN; i++) {
        const maze_sight_cell &c = v.cells[i];
        draw_cell(pt, v, i);
        drawn = i + 1;
        // The disc sits halfway between the cell's two frames. In cell 2 that is (77 + 99) / 2 =
        // 88, giving a radius of 225 - 88 = 137.
        if (c.target)
            ds->inset = (T[2 * i] + T[2 * i + 1]) / 2;
        // Nothing beyond a wall ahead can be seen, so drawn stops at this cell and the guide
        // covers no cells further on.
        if (c.wall[REL_FORWARD])
            break;
        if (i == VIEW_CELLS_DRAWN - 1) {
            /* Too far to make out: a grey haze. */
            pt.rect(T[15], T[15], FRAME - 2 * T[15], FRAME - 2 * T[15], COL_FAR);
        } else {
            // Joins the far frame of this cell to the near frame of the next at the four corners,
            // from 25 to 40 after cell 0.
            const int a = T[2 * i + 1], b = T[2 * i + 2];
            pt.line(a, a, b, b, COL_TEXT);
            pt.line(FRAME - a, a, FRAME - b, b, COL_TEXT);
            pt.line(a, FRAME - a, b, FRAME - b, COL_TEXT);
            pt.line(FRAME - a, FRAME - a, FRAME - b, FRAME - b, COL_TEXT);
        }
    }
    if (ds->inset > 0) {
        draw_circle(dr, pt.sc(FRAME / 2), pt.sc(FRAME / 2), pt.sc(FRAME / 2 - ds->inset),
                    COL_TARGET, COL_TEXT);
    }
    // The k > 0 test guards the use of cells[0]. The guide gets only the cells really drawn, which
    // also keeps it within its array.
    if (guide && k > 0 && !v.cells[0].target)
        draw_guide(pt, v, drawn, ds->inset > 0);
    // Drawn late because the fills of the view reach up to this border.
    pt.line(FRAME, 0, FRAME, FRAME, COL_TEXT);
    draw_update(dr, 0, 0, pt.sc(FRAME + PANEL_W), pt.sc(FRAME));
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *newstate, int, const game_ui *,
                        float anim_time, float)
{
    sync_maze(newstate);
    maze_sight v;
    if (maze_view(newstate->mz, &v) < 0)
        return;

    const bool same = ds->drawn && ds->key_pos[0] == newstate->pos[0] &&
                      ds->key_pos[1] == newstate->pos[1] && ds->key_pos[2] == newstate->pos[2] &&
                      ds->key_orient == newstate->orient && ds->key_marked == newstate->marked &&
                      ds->key_mode == v.mode && ds->key_moves == v.moves &&
                      ds->key_turns == v.turns && ds->key_marks == v.marks;
    if (!oldstate || !same) {
        full_redraw(dr, ds, v);
        ds->drawn = true;
        for (int i = 0; i < 3; i++)
            ds->key_pos[i] = newstate->pos[i];
        ds->key_orient = newstate->orient;
        ds->key_marked = newstate->marked;
        ds->key_mode = v.mode;
        ds->key_moves = v.moves;
        ds->key_turns = v.turns;
        ds->key_marks = v.marks;
    }
    if (oldstate && ds->inset > 0) {
        /* Reaching the target: the disc blinks. */
        const scaler sc = make_scaler(ds->tilesize);
        const int col = ((int)(anim_time / TARGET_FLASH_FRAME)) % 2 ? COL_VIEW : COL_TARGET;
        const int r = FRAME / 2 - ds->inset;
        draw_circle(dr, sc(FRAME / 2), sc(FRAME / 2), sc(r), col, COL_TEXT);
        const int x0 = sc(ds->inset), x1 = sc(FRAME - ds->inset);
        draw_update(dr, x0, x0, x1 - x0 + 1, x1 - x0 + 1);
    }
}

static float game_anim_length(const game_state *, const game_state *newstate, int,
                              game_ui *)
{
    return newstate->status != 0 ? TARGET_FLASH_TIME : 0.0F;
}

/* Declared first so that the record has external linkage. */
extern const game depthwalk;
const game depthwalk = {
    .name = "Depthwalk",
    .help_topic = "games.depthwalk",
    .help_id = "depthwalk",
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
    .encode_ui = encode_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = FRAME,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_anim_length = game_anim_length,
    .flags = REQUIRE_LARGE_SCREEN,
};

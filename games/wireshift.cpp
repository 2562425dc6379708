/*
 * wireshift.cpp: the wiring puzzle played by shifting rows and columns.
 *
 * The tiles keep their orientation; the player shifts a whole row or
 * column by one place, the tile pushed off one end coming back at the
 * other, until every tile is joined to the centre tile. The centre row
 * and the centre column never move.
 *
 * Parameters: "WxH[w][bP][mN]" (or "W" alone, a square without the rest):
 * W and H the width and height, "w" when the edges wrap round, P the
 * probability of a barrier on each free edge, N the number of random
 * shuffling moves (0: 2(W-1)(H-1) of them).
 *
 * Description: one hexadecimal digit a tile (its wire directions, bits
 * right 1, up 2, left 4, down 8), row by row, each followed by 'v' for a
 * barrier on its right and 'h' for one below it (wire_grid.h).
 *
 * Moves: "RY,D" shifts row Y and "CX,D" column X by one place, D 1
 * towards column or row 0 and -1 the other way; "STILES" puts down the
 * solution, one hexadecimal digit a tile.
 */
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "param_field.h"
#include "signed_decimal.h"
#include "tree234.h"
#include "wire_grid.h"

/* Corner marks of the barrier byte: the corner between d and A(d). */
#define CORNER(d) ((d) << 4)

// game_redraw divides by both of these lengths, so neither may become zero.
#define ANIM_TIME 0.13F
#define FLASH_FRAME 0.07F

/* Beyond this the description and the drawing state grow past anything a
 * screen could show, and w*h could overflow. */
#define MAX_CELLS 10000
// Bounds only a count given by the player. The count worked out for 0 stays below 2*w*h, far under
// this.
#define MAX_SHUFFLES 100000

// Indexes into the array built by game_colours, which keeps three floats for each entry starting
// at 3 * index. NCOLOURS has to stay last, as it gives the array its size.
enum {
    COL_BACKGROUND,
    COL_FLASH,
    COL_BORDER,
    COL_WIRE,
    COL_ENDPOINT,
    COL_POWERED,
    COL_BARRIER,
    COL_ARROW,
    COL_ARROW_OUTLINE,
    NCOLOURS
};

// Holds no pointers, so the game table can copy it with dup_flat_params and its plain size. A
// field that owns memory would need its own copy function.
struct game_params {
    int width, height;
    bool wraps;
    // Used as a proportion: new_game_desc places (int)(barrier_chance * free edges) barriers
    // rather than deciding edge by edge.
    float barrier_chance;
    // Besides steering the generator, this becomes the target in the status bar. 0 means that the
    // generator works out a count itself and no target is shown.
    int shuffle_moves;
};

// One position of the game. Each position owns its two arrays, and execute_move changes only a
// fresh copy, so earlier positions stay as they were.
struct game_state {
    int width, height;
    int cx, cy;
    bool wraps;
    // 0 while unfinished, otherwise the value of move_count when the puzzle was finished. It is
    // both a flag and a number, which works because a finishing move makes move_count at least 1.
    int completed;
    bool solve_used;
    int move_count;
    int move_target;
    // The shift that led to this position, kept for the animation. After a shift one of last_row
    // and last_col is an index and the other is -1; at the start and after a solve both are -1 and
    // last_dir is 0.
    int last_row, last_col, last_dir;
    unsigned char *tiles;
    // Low four bits: walls on the square's sides. High four bits: the corner marks added by
    // new_game. They belong to the grid squares and do not travel with shifted tiles.
    unsigned char *barriers;
};

// The cursor walks the border cells round the grid, so cur_x may be -1 or w and cur_y may be -1 or
// h.
struct game_ui {
    int cur_x, cur_y;
    bool cur_visible;
};

struct game_drawstate {
    bool started;
    int width, height;
    int tilesize;
    // The value last drawn for each square, or 255 to force a redraw.
    unsigned char *visible;
    int cur_x, cur_y; /* the arrow last drawn highlighted; -2 for none */
};

namespace {

// The generator adds its extensions to a sorted tree, so this order does not affect which puzzle a
// seed gives.
const int dirs[4] = {R, U, L, D};

// Turns the direction bits 1, 2, 4, 8 into 0 to 3 for indexing. Anything that is not R, U or L
// comes out as 3, so callers must pass a single direction.
int dir_index(int d)
{
    return d == R ? 0 : d == U ? 1 : d == L ? 2 : 3;
}

// Looks at the low four bits only, so flags above them do not disturb the count.
int count_dirs(int t)
{
    return (t & 1) + ((t >> 1) & 1) + ((t >> 2) & 1) + ((t >> 3) & 1);
}

struct xyd {
    int x, y, d;
};

// A total order by value: only equal triples compare as 0. The order of the trees, and so the
// element found at a random index, depends on the coordinates and not on where the slots lie in
// memory.
int xyd_cmp(void *av, void *bv)
{
    const xyd *a = static_cast<const xyd *>(av), *b = static_cast<const xyd *>(bv);
    if (a->x != b->x)
        return a->x < b->x ? -1 : 1;
    if (a->y != b->y)
        return a->y < b->y ? -1 : 1;
    if (a->d != b->d)
        return a->d < b->d ? -1 : 1;
    return 0;
}

/* Elements of the generator's sets live here, one slot per (x, y, d),
 * so the trees hold stable pointers. */
struct xyd_pool {
    int w;
    // Sized once in the constructor and never grown, since a reallocation would leave the trees
    // pointing at freed memory.
    std::vector<xyd> slots;
    explicit xyd_pool(int w_, int h_) : w(w_), slots((size_t)(w_ * h_ * 4)) {}
    // The slot follows from the triple: with w = 5, (2, 1, L) lands in (1 * 5 + 2) * 4 + 2 = 30.
    // Asking again for a triple already in a tree rewrites the same values, so the tree's order is
    // kept.
    xyd *get(int x, int y, int d)
    {
        xyd *e = &slots[(size_t)((y * w + x) * 4 + dir_index(d))];
        *e = xyd{x, y, d};
        return e;
    }
};

// Does nothing when the triple is absent, so callers may try to remove extensions that were never
// added. The key is compared by value and can live on the stack.
void delete_ext(tree234 *t, int x, int y, int d)
{
    xyd key{x, y, d};
    void *found = find234(t, &key, nullptr);
    if (found)
        del234(t, found);
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->width = 3;
    ret->height = 3;
    ret->wraps = false;
    ret->barrier_chance = 1.0F;
    ret->shuffle_moves = 0;
    return ret;
}

// Three sizes with three levels each: i = 5 gives size 3 + 5 / 3 = 4 and level 2, a 4x4 hard
// puzzle with wrapping and no barriers. An index out of range leaves name and params untouched.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    static const char *const suffixes[3] = {" easy", " medium", " hard"};
    if (i < 0 || i >= 9)
        return false;
    game_params *ret = default_params();
    ret->width = ret->height = 3 + i / 3;
    int level = i % 3;
    ret->wraps = level == 2;
    ret->barrier_chance = level == 0 ? 1.0F : 0.0F;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d%s", ret->width, ret->height, suffixes[level]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// Reports no errors; validate_params judges the result. The optional parts are looked for once
// each in the order w, b, m. "5x4wb0.5m10" gives 5 by 4, wrapping, probability 0.5 and 10
// shuffles.
static void decode_params(game_params *ret, const char *string)
{
    const char *p = string;
    // Parts left out of the string must not keep old values. Zero is also what encode_params
    // stands for when it omits the barrier or shuffle part.
    ret->wraps = false;
    ret->barrier_chance = 0.0F;
    ret->shuffle_moves = 0;

    ret->width = atoi_sat(p);
    while (*p && std::isdigit((unsigned char)*p))
        p++;
    /* The square form "N" carries nothing else. */
    if (*p != 'x') {
        ret->height = ret->width;
        return;
    }
    p++;
    ret->height = atoi_sat(p);
    while (*p && std::isdigit((unsigned char)*p))
        p++;
    if (*p == 'w') {
        p++;
        ret->wraps = true;
    }
    if (*p == 'b') {
        p++;
        ret->barrier_chance = (float)std::atof(p);
        while (*p && (*p == '.' || std::isdigit((unsigned char)*p)))
            p++;
    }
    read_param_field(&p, 'm', &ret->shuffle_moves);
}

// Writes the parts in the order decode_params reads them.
static char *encode_params(const game_params *params, bool full)
{
    char ret[400];
    int len = std::snprintf(ret, sizeof(ret), "%dx%d", params->width, params->height);
    if (params->wraps)
        ret[len++] = 'w';
    ret[len] = '\0';
    // The probability matters only while a puzzle is being generated, so the short form leaves it
    // out. The shuffle count is written in both forms because new_game takes the target from it.
    if (full && params->barrier_chance != 0.0F)
        len += std::snprintf(ret + len, sizeof(ret) - (size_t)len, "b%g",
                             (double)params->barrier_chance);
    if (params->shuffle_moves != 0)
        len += std::snprintf(ret + len, sizeof(ret) - (size_t)len, "m%d",
                             params->shuffle_moves);
    // snprintf returns the length it wanted to write, so a len this large would mean that the text
    // had been cut short.
    assert(len < (int)sizeof(ret));
    return dupstr(ret);
}

// The positions of the items are a contract with custom_params, which reads entries 2, 3 and 4 by
// index. A new item has to be added in both, and the allocation enlarged.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(6, config_item);
    char buf[80];
    cfg_size_rows(ret, params->width, params->height);
    ret[2] = cfg_bool("Walls wrap around", params->wraps);
    std::snprintf(buf, sizeof(buf), "%g", (double)params->barrier_chance);
    ret[3] = cfg_text("Barrier probability", buf);
    ret[4] = cfg_int("Number of shuffling moves", params->shuffle_moves);
    ret[5] = cfg_end();
    return ret;
}

// Only converts the texts; ranges are left to validate_params.
static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->width, &ret->height);
    ret->wraps = cfg[2].ival != 0;
    ret->barrier_chance = (float)std::atof(cfg[3].sval);
    ret->shuffle_moves = atoi_sat(cfg[4].sval);
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    // The minimum of 2 matters to the generator: it draws a line from h - 1 rows or w - 1 columns,
    // and a size of 1 would leave nothing to draw from.
    if (const char *err = check_grid_size(params->width, params->height, 2, MAX_CELLS,
                                          "Width and height must both be greater than one"))
        return err;
    if (params->barrier_chance < 0)
        return "Barrier probability may not be negative";
    /* Written so that a probability that is not a number is refused too. */
    if (!(params->barrier_chance <= 1))
        return "Barrier probability may not be greater than 1";
    /* A negative count would leave the puzzle solved, a huge one would
     * keep the generator busy for ever. */
    if (params->shuffle_moves < 0)
        return "Number of shuffling moves may not be negative";
    if (params->shuffle_moves > MAX_SHUFFLES)
        return "Number of shuffling moves must not be unreasonably large";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Lines.                                                                 */

/* Shifts row y (d = +1 towards column 0, -1 towards the last column). */
static void shift_row(unsigned char *tiles, int w, int y, int d)
{
    // Example with the row a b c: d = 1 gives b c a, d = -1 gives c a b.
    unsigned char *row = tiles + y * w;
    if (d > 0)
        std::rotate(row, row + 1, row + w);
    else
        std::rotate(row, row + w - 1, row + w);
}

/* Shifts column x (d = +1 towards row 0, -1 towards the last row). */
static void shift_col(unsigned char *tiles, int w, int h, int x, int d)
{
    // The tiles of a column lie w bytes apart, so they are gathered into one run for std::rotate
    // and then written back.
    std::vector<unsigned char> col((size_t)h);
    for (int y = 0; y < h; y++)
        col[(size_t)y] = tiles[y * w + x];
    if (d > 0)
        std::rotate(col.begin(), col.begin() + 1, col.end());
    else
        std::rotate(col.begin(), col.end() - 1, col.end());
    for (int y = 0; y < h; y++)
        tiles[y * w + x] = col[(size_t)y];
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    // The steps depend on their order: grow the solved layout, note its unused edges, record the
    // solution, then shuffle, then place barriers. All random draws come from rs, so adding,
    // dropping or reordering a draw changes the puzzle that a given seed produces.
    const int w = params->width, h = params->height, n = w * h;
    // Must agree with the centre worked out in new_game, otherwise the generator would shuffle a
    // line that the game takes as fixed. For even sizes the centre lies past the middle: w = 4
    // gives 2.
    const int cx = w / 2, cy = h / 2;
    const bool wrapping = params->wraps;
    std::vector<unsigned char> tiles((size_t)n, 0), barriers((size_t)n, 0);
    // Shared by both trees in turn; the first is freed before the second is filled.
    xyd_pool pool(w, h);

    /* A tree grown from the centre, at random among the possible
     * extensions, never giving a tile all four wires. */
    tree234 *possible = newtree234(xyd_cmp);
    // The seeds stay inside the grid even when the edges wrap. With w = 2 the centre column is 1,
    // so there is no seed to the right.
    if (cx + 1 < w)
        add234(possible, pool.get(cx, cy, R));
    if (cy > 0)
        add234(possible, pool.get(cx, cy, U));
    if (cx > 0)
        add234(possible, pool.get(cx, cy, L));
    if (cy + 1 < h)
        add234(possible, pool.get(cx, cy, D));

    // Invariant: each entry leads from a tile of the tree to a tile still without wires. Each pass
    // therefore joins one new tile and can never close a loop, and there are at most n - 1 passes.
    while (count234(possible) > 0) {
        int i = (int)random_upto(rs, (unsigned long)count234(possible));
        xyd *e = static_cast<xyd *>(delpos234(possible, i));
        int x1 = e->x, y1 = e->y, d1 = e->d, x2, y2;
        wire_step(x1, y1, d1, w, h, &x2, &y2);
        assert(tiles[(size_t)(y2 * w + x2)] == 0);
        tiles[(size_t)(y1 * w + x1)] |= (unsigned char)d1;
        tiles[(size_t)(y2 * w + x2)] |= (unsigned char)F(d1);

        // Only the tile grown from can reach three wires here, as the new one has just one. With
        // wires 1, 2 and 4 the tile is 7, so fourth is 0xF & ~7 = 8, and that extension is
        // dropped.
        if (count_dirs(tiles[(size_t)(y1 * w + x1)]) == 3) {
            int fourth = 0xF & ~tiles[(size_t)(y1 * w + x1)];
            delete_ext(possible, x1, y1, fourth);
        }
        // The new tile is now taken, so extensions from its neighbours into it are withdrawn;
        // keeping one would trip the assertion above. Without wrapping, a neighbour found across
        // the edge has no such entry and the removal does nothing.
        for (int d : dirs) {
            int x3, y3;
            wire_step(x2, y2, d, w, h, &x3, &y3);
            delete_ext(possible, x3, y3, F(d));
        }
        for (int d : dirs) {
            if (d == F(d1))
                continue;
            // These sums are not folded, so they reveal a step over the edge. The result of
            // wire_step is used directly as an index and cannot be tested that way.
            int nx = x2 + X(d), ny = y2 + Y(d);
            if (!wrapping && (nx < 0 || nx >= w || ny < 0 || ny >= h))
                continue;
            int x3, y3;
            wire_step(x2, y2, d, w, h, &x3, &y3);
            // A tile that already has wires is in the tree, and joining it again would make a
            // loop.
            if (tiles[(size_t)(y3 * w + x3)])
                continue;
            add234(possible, pool.get(x2, y2, d));
        }
    }
    freetree234(possible);

    // The edges free of wires in the solved layout. They must be gathered before the shuffle:
    // barriers stand still, and one placed across a wire of the solution would make that solution
    // impossible.
    tree234 *candidates = newtree234(xyd_cmp);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int t = tiles[(size_t)(y * w + x)];
            // Looking only right and down meets each edge once. A wire is recorded in both tiles
            // it joins, so testing this side is enough.
            if (!(t & R) && (wrapping || x < w - 1))
                add234(candidates, pool.get(x, y, R));
            if (!(t & D) && (wrapping || y < h - 1))
                add234(candidates, pool.get(x, y, D));
        }

    static const char hex[] = "0123456789abcdef";
    // Built while the tiles are still solved, in the form execute_move accepts: 'S' and one digit
    // a tile, so 10 characters for a 3x3 grid.
    std::string solution = "S";
    for (int i = 0; i < n; i++)
        solution += hex[tiles[(size_t)i]];

    /* Shuffle by shifts, never undoing the previous one nor turning the
     * same line more than about half its length the same way. */
    int nshuffles = params->shuffle_moves ? params->shuffle_moves : 2 * (w - 1) * (h - 1);
    // p is the line shifted last, q the kind of shift and r how many times running it was made. No
    // line has index -1, so the first shift is never refused.
    int p = -1, q = -1, r = 0;
    for (int made = 0; made < nshuffles;) {
        // Odd values shift a row (1 towards column 0, 3 away), even values a column (0 towards row
        // 0, 2 away). A refused draw goes round again without counting in made.
        int k = (int)random_upto(rs, 4);
        int i;
        if (k & 1) {
            // Draws from one line fewer and steps over the centre: with h = 5 and cy = 2, the
            // draws 0, 1, 2, 3 become rows 0, 1, 3, 4.
            i = (int)random_upto(rs, (unsigned long)(h - 1));
            if (i >= cy)
                i++;
            // 4 - q is the opposite row shift, 1 against 3. The second part limits a run: with w =
            // 5 a second equal shift passes (5 < 4 is false) but a third is refused (5 < 6), since
            // three places one way equal two the other. If the last shift was a column, q is even
            // and neither part matches.
            if (i == p && (k == 4 - q || (k == q && w < 2 * (r + 1))))
                continue;
            shift_row(tiles.data(), w, i, k == 1 ? +1 : -1);
        } else {
            i = (int)random_upto(rs, (unsigned long)(w - 1));
            if (i >= cx)
                i++;
            // The same rule for columns, where the opposites are 0 and 2, hence 2 - q. An equal
            // index from a preceding row shift does not match, as q is then odd.
            if (i == p && (k == 2 - q || (k == q && h < 2 * (r + 1))))
                continue;
            shift_col(tiles.data(), w, h, i, k == 0 ? +1 : -1);
        }
        // Compares with the previous shift, so it has to come before q and p are overwritten.
        r = (k == q && i == p) ? r + 1 : 1;
        q = k;
        p = i;
        made++;
    }

    // Rounded down: a probability of 0.5 with 9 free edges places 4. As the probability is at most
    // 1, the count never exceeds the candidates, and delpos234 takes each one out, so no edge is
    // chosen twice.
    int nbarriers = (int)(params->barrier_chance * (float)count234(candidates));
    for (int b = 0; b < nbarriers; b++) {
        int i = (int)random_upto(rs, (unsigned long)count234(candidates));
        xyd *e = static_cast<xyd *>(delpos234(candidates, i));
        wire_add_barrier(barriers.data(), w, h, e->x, e->y, e->d);
    }
    freetree234(candidates);

    *aux = dupstr(solution.c_str());
    return wire_write_desc(tiles.data(), barriers.data(), w, h, wrapping);
}

/* ---------------------------------------------------------------------- */
/* Descriptions and positions.                                            */

static const char *validate_desc(const game_params *params, const char *desc)
{
    return wire_validate_desc(params->width * params->height, desc);
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int w = params->width, h = params->height, n = w * h;
    game_state *state = snew(game_state);
    state->width = w;
    state->height = h;
    state->cx = w / 2;
    state->cy = h / 2;
    state->wraps = params->wraps;
    state->completed = 0;
    state->solve_used = false;
    state->move_count = 0;
    // Stays 0 when the generator chose the number of shuffles, and the status bar then shows no
    // target.
    state->move_target = params->shuffle_moves;
    state->last_row = state->last_col = -1;
    state->last_dir = 0;
    state->tiles = snewn(n, unsigned char);
    state->barriers = snewn(n, unsigned char);
    std::memset(state->tiles, 0, (size_t)n);
    std::memset(state->barriers, 0, (size_t)n);
    unsigned char *barriers = state->barriers;

    wire_read_desc(desc, w, h, state->wraps, state->tiles, barriers);

    /* Corner marks where barriers meet, for drawing the joins. */
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int d : dirs) {
                int a = A(d);
                // Only the walls count here. The corner marks set during this same pass go into
                // the high bits, so they cannot be mistaken for walls when later squares look at
                // this one.
                int b = barriers[y * w + x] & 0xF;
                // The corner between sides d and a is marked if a wall of this square touches it,
                // or if the neighbour across d has a wall on its side a, or the neighbour across a
                // has one on its side d. This square then draws its own piece of a barrier that
                // merely ends at its corner.
                bool mark = (b & d) || (b & a);
                int x2, y2;
                wire_step(x, y, d, w, h, &x2, &y2);
                if (barriers[y2 * w + x2] & a)
                    mark = true;
                wire_step(x, y, a, w, h, &x2, &y2);
                if (barriers[y2 * w + x2] & d)
                    mark = true;
                if (mark)
                    barriers[y * w + x] |= (unsigned char)CORNER(d);
            }
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int n = state->width * state->height;
    game_state *ret = snew(game_state);
    *ret = *state;
    // The assignment above copied the pointers too. Without fresh arrays a move would alter the
    // earlier position as well, and freeing both would free the same memory twice.
    ret->tiles = snewn(n, unsigned char);
    std::memcpy(ret->tiles, state->tiles, (size_t)n);
    ret->barriers = snewn(n, unsigned char);
    std::memcpy(ret->barriers, state->barriers, (size_t)n);
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->tiles);
    sfree(state->barriers);
    sfree(state);
}

/*
 * The tiles joined to the centre: 1 where powered. The row skip_row and
 * the column skip_col (-1 for none) are left out, as a line in motion
 * carries no power.
 */
static std::vector<unsigned char> compute_powered(const game_state *state, int skip_row,
                                                  int skip_col)
{
    const int w = state->width, h = state->height;
    std::vector<unsigned char> powered((size_t)(w * h), 0);
    // One entry for each square, sized beforehand, so that the pointers held by the tree stay
    // valid. The direction is unused and kept at 0.
    std::vector<xyd> positions((size_t)(w * h));
    tree234 *todo = newtree234(xyd_cmp);
    int ci = state->cy * w + state->cx;
    powered[(size_t)ci] = 1;
    positions[(size_t)ci] = xyd{state->cx, state->cy, 0};
    add234(todo, &positions[(size_t)ci]);

    xyd *e;
    // Spreads outwards from the centre until the tree is empty, when delpos234 returns null. A
    // tile is marked as it is added, so none is visited twice and loops of wire do no harm.
    while ((e = static_cast<xyd *>(delpos234(todo, 0))) != nullptr) {
        int x1 = e->x, y1 = e->y;
        int t1 = state->tiles[y1 * w + x1];
        for (int d : dirs) {
            int x2, y2;
            wire_step(x1, y1, d, w, h, &x2, &y2);
            // Coordinates are never negative, so -1 matches nothing and leaves the whole grid in
            // play.
            if (y2 == skip_row || x2 == skip_col)
                continue;
            int i2 = y2 * w + x2;
            // Power passes only if both tiles have a wire towards each other and no wall lies
            // between. The wall is looked up on the near side alone, which relies on a barrier
            // being recorded in both squares it separates.
            if ((t1 & d) && (state->tiles[i2] & F(d)) &&
                !(state->barriers[y1 * w + x1] & d) && !powered[(size_t)i2]) {
                powered[(size_t)i2] = 1;
                positions[(size_t)i2] = xyd{x2, y2, 0};
                add234(todo, &positions[(size_t)i2]);
            }
        }
    }
    freetree234(todo);
    return powered;
}

// Works as a plain sum because the entries are 0 or 1.
static int count_powered(const std::vector<unsigned char> &powered)
{
    int c = 0;
    for (unsigned char v : powered)
        c += v;
    return c;
}

static char *solve_game(const game_state *, const game_state *curr, const char *aux,
                        const char **error)
{
    /* A solution read from a save file may be anything: it is used only
     * when it is a solve move for this grid. */
    const int n = curr->width * curr->height;
    // The length is settled before the digits are read, so the loop below cannot run past the end
    // of the string.
    bool ok = aux && aux[0] == 'S' && std::strlen(aux + 1) == (size_t)n;
    for (int i = 0; ok && i < n; i++)
        if (hexdigit_value(aux[1 + i]) < 0)
            ok = false;
    if (!ok) {
        *error = "Solution not known for this puzzle";
        return nullptr;
    }
    // The solution is already a move; execute_move checks it again before applying it.
    return dupstr(aux);
}

/* ---------------------------------------------------------------------- */
/* Interface state.                                                       */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    // The cell above column 0. With a width of at least 2 the centre column is 1 or more, so the
    // cursor starts on a cell that has an arrow.
    ui->cur_x = 0;
    ui->cur_y = -1;
    ui->cur_visible = false;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reports only the step from unfinished to finished. A solve also sets completed, hence the
    // test of solve_used.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->solve_used)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int px, int py, int button)
{
    const int w = state->width, h = state->height;
    button &= ~KEYMOD_MASK;
    int x, y;
    bool changed = false;

    if (IS_CURSOR_MOVE(button)) {
        // The border cells form a ring of 2 * (w + h) places without the corners. The cursor
        // becomes a place on it, moves by diff and is turned back into coordinates; pos itself is
        // not folded, so pos2c gets the sum as it is.
        int pos = c2pos(w, h, ui->cur_x, ui->cur_y);
        /* The centre row and column have no arrows: step over them. */
        for (int guard = 0; guard < 2 * (w + h); guard++) {
            int diff = c2diff(w, h, ui->cur_x, ui->cur_y, button);
            if (diff == 0)
                break;
            pos += diff;
            pos2c(w, h, pos, &ui->cur_x, &ui->cur_y);
            // A cell level with the centre row or column has no arrow, so the step is repeated in
            // the same direction. The guard ends the walk after at most one round.
            if (ui->cur_x != state->cx && ui->cur_y != state->cy)
                break;
        }
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    } else if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        int ts = ds->tilesize;
        if (ts <= 0)
            return nullptr;
        // Rounds up, so a shared border line counts with the cell before it. With ts = 48, pixels
        // 1 to 48 give -1, 49 to 96 give 0, and pixel 0 gives -2, which matches no arrow.
        x = (px + ts - 1) / ts - 2;
        y = (py + ts - 1) / ts - 2;
        // A click hides the keyboard cursor. That needs a redraw even if the click hits nothing,
        // which is what changed records.
        if (ui->cur_visible) {
            ui->cur_visible = false;
            changed = true;
        }
    } else if (button == CURSOR_SELECT || button == CURSOR_SELECT2) {
        // The first press only brings the cursor into view, so no line moves from a place the
        // player cannot see.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        x = ui->cur_x;
        y = ui->cur_y;
        button = MOUSE_PRESS_LEFT;
    } else {
        return nullptr;
    }

    char buf[80];
    // The right button reverses whatever shift the arrow stands for.
    int sign = button == MOUSE_PRESS_RIGHT ? -1 : 1;
    // Outside the rows, or level with the fixed row, only a column arrow can be meant. Corners
    // fail the test on x, and clicks inside the grid fail one of the tests on x or y.
    if (y < 0 || y >= h || y == state->cy) {
        if (x < 0 || x >= w || x == state->cx || (y != -1 && y != h))
            return changed ? MOVE_UI_UPDATE : nullptr;
        // The arrow above a column moves it towards row 0. A left click above column 2 gives
        // "C2,1", a right click there "C2,-1".
        int dy = y == -1 ? +1 : -1;
        std::snprintf(buf, sizeof(buf), "C%d,%d", x, dy * sign);
    } else {
        int dx;
        if (x == -1)
            dx = +1;
        else if (x == w)
            dx = -1;
        else
            return changed ? MOVE_UI_UPDATE : nullptr;
        std::snprintf(buf, sizeof(buf), "R%d,%d", y, dx * sign);
    }
    return dupstr(buf);
}

// Returns null for anything that is not a well-formed move. All checks come before dup_game, so a
// refusal leaves nothing to free, and the position passed in is never changed.
static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->width, h = from->height, n = w * h;

    if (move[0] == 'S') {
        if (std::strlen(move + 1) != (size_t)n)
            return nullptr;
        for (int i = 0; i < n; i++)
            if (hexdigit_value(move[1 + i]) < 0)
                return nullptr;
        game_state *ret = dup_game(from);
        for (int i = 0; i < n; i++)
            ret->tiles[i] = (unsigned char)hexdigit_value(move[1 + i]);
        ret->solve_used = true;
        // Equal values make the difference shown as moves since the solve start at 0; each later
        // shift raises move_count alone.
        ret->move_count = 1;
        ret->completed = 1;
        // Forgets the last shift, so a solve appears at once instead of sliding a line.
        ret->last_row = ret->last_col = -1;
        ret->last_dir = 0;
        return ret;
    }

    if (move[0] != 'R' && move[0] != 'C')
        return nullptr;
    const char *p = move + 1;
    int index, d;
    // The tests run in order: p steps over the comma only once a number has been read, and the
    // final *p refuses trailing text, so "R1,1x" is no move.
    if (!read_signed_decimal(&p, MAX_CELLS, &index) || *p++ != ',' ||
        !read_signed_decimal(&p, MAX_CELLS, &d) || *p)
        return nullptr;
    /* Only a step of one place either way is a shift. */
    if (d != 1 && d != -1)
        return nullptr;
    bool row = move[0] == 'R';
    if (index < 0 || index >= (row ? h : w))
        return nullptr;

    game_state *ret = dup_game(from);
    if (row) {
        shift_row(ret->tiles, w, index, d);
        ret->last_row = index;
        ret->last_col = -1;
    } else {
        shift_col(ret->tiles, w, h, index, d);
        ret->last_row = -1;
        ret->last_col = index;
    }
    ret->last_dir = d;
    ret->move_count++;
    // Tested only until the first success, so completed keeps the count of the finishing move if
    // play goes on. The -1 arguments leave no line out.
    if (!ret->completed && count_powered(compute_powered(ret, -1, -1)) == n)
        ret->completed = ret->move_count;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = tilesize * (params->width + 2) + 1;
    *y = tilesize * (params->height + 2) + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    // The greys scale with the frontend's background, so they keep their contrast to it. This
    // needs the background colour to be filled in first.
    for (int i = 0; i < 3; i++) {
        float bg = ret[COL_BACKGROUND * 3 + i];
        ret[COL_FLASH * 3 + i] = bg * 0.75F;
        ret[COL_BORDER * 3 + i] = bg * 0.5F;
        ret[COL_WIRE * 3 + i] = 0.0F;
        ret[COL_ARROW * 3 + i] = bg * 0.8F;
        ret[COL_ARROW_OUTLINE * 3 + i] = 0.0F;
    }
    set_colour(ret, COL_ENDPOINT, 0.0F, 0.0F, 1.0F);
    set_colour(ret, COL_POWERED, 0.0F, 1.0F, 1.0F);
    set_colour(ret, COL_BARRIER, 1.0F, 0.0F, 0.0F);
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
    // 0 until game_set_size is called; interpret_move ignores clicks while it is not positive.
    ds->tilesize = 0;
    ds->visible = snewn(n, unsigned char);
    std::memset(ds->visible, 255, (size_t)n);
    ds->cur_x = ds->cur_y = -2;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->visible);
    sfree(ds);
}

namespace {

/* Tile value bits beyond the wires, for the drawn-state record. */
const int V_POWERED = 0x10;
// With all bits set a drawn value reaches 0x3F at most, so the marker 255 in visible never equals
// a real one.
const int V_FLASH = 0x20;

/* A tile's square at pixel (bx, by) without its barriers. */
void draw_tile_body(drawing *dr, int ts, int bx, int by, int v, bool centre)
{
    // One pixel larger than ts, so neighbouring squares share their border line.
    draw_rect(dr, bx, by, ts + 1, ts + 1, COL_BORDER);
    draw_rect(dr, bx + 1, by + 1, ts - 1, ts - 1, (v & V_FLASH) ? COL_FLASH : COL_BACKGROUND);

    const bool powered = (v & V_POWERED) != 0;
    const int mid = ts / 2;
    const int t = std::max(1, ts / 12);           /* half the wire width */
    // The first pass draws all arms in black and one pixel wider, the second the fill, which
    // leaves an outline. Finishing all outlines first keeps the black of one arm from cutting
    // through the fill of another at the middle. With ts = 48, t is 4 and the outline reaches 5
    // pixels from the middle.
    for (int pass = 0; pass < 2; pass++) {
        int o = pass == 0 ? t + 1 : t;
        int col = pass == 0 ? COL_WIRE : powered ? COL_POWERED : COL_WIRE;
        for (int d : dirs) {
            if (!(v & d))
                continue;
            int x0 = bx + mid - o, y0 = by + mid - o, x1 = bx + mid + o, y1 = by + mid + o;
            if (d == R)
                x1 = bx + ts;
            else if (d == L)
                x0 = bx + 1;
            else if (d == U)
                y0 = by + 1;
            else
                y1 = by + ts;
            if (pass == 0 && (d == R || d == L)) {
                x0 = std::max(x0, bx + 1);
                x1 = std::min(x1, bx + ts);
            }
            draw_rect(dr, x0, y0, x1 - x0, y1 - y0 + 1, col);
        }
    }
    // A box marks the centre and each tile with a single wire. With ts = 48, s is 288 / 25 = 11, a
    // black box of 23 pixels around a fill of 21; the centre gets a further black block inside.
    if (centre || count_dirs(v & 0xF) == 1) {
        int s = std::max(3, ts * 6 / 25);
        int fill = centre ? (powered ? COL_POWERED : COL_WIRE) : powered ? COL_POWERED
                                                                         : COL_ENDPOINT;
        draw_rect(dr, bx + mid - s, by + mid - s, 2 * s + 1, 2 * s + 1, COL_WIRE);
        draw_rect(dr, bx + mid - s + 1, by + mid - s + 1, 2 * s - 1, 2 * s - 1, fill);
        if (centre)
            draw_rect(dr, bx + mid - s / 2, by + mid - s / 2, s + 1, s + 1, COL_WIRE);
    }
}

/* The barriers of grid square (x, y), which stay put while tiles move. */
void draw_barriers(drawing *dr, int ts, int x, int y, int b)
{
    const int bx = (x + 1) * ts, by = (y + 1) * ts;
    const int bt = std::max(2, ts / 12);
    for (int d : dirs) {
        if (!(b & d))
            continue;
        // The strip ends on the shared border line: with ts = 48 and bt = 4, a wall on the right
        // covers bx + 45 to bx + 48.
        int rx = d == R ? bx + ts + 1 - bt : bx;
        int ry = d == D ? by + ts + 1 - bt : by;
        int rw = (d == R || d == L) ? bt : ts + 1;
        int rh = (d == U || d == D) ? bt : ts + 1;
        draw_rect(dr, rx, ry, rw, rh, COL_BARRIER);
    }
    for (int d : dirs) {
        if (!(b & CORNER(d)))
            continue;
        int a = A(d);
        // Takes the horizontal side from whichever of d and a has a nonzero X, and the vertical
        // side in the same way, to find the corner between the two.
        int dx = X(d) ? X(d) : X(a), dy = Y(d) ? Y(d) : Y(a);
        int rx = dx > 0 ? bx + ts + 1 - bt : bx;
        int ry = dy > 0 ? by + ts + 1 - bt : by;
        draw_rect(dr, rx, ry, bt, bt, COL_BARRIER);
    }
}

/* The arrow in border cell (x, y), pointing the way a left click moves
 * the line. */
void draw_arrow(drawing *dr, int ts, int w, int h, int x, int y, bool cur)
{
    // (ox, oy) is the corner the arrow is measured from and (dx, dy) the unit step along the edge.
    // Turning these lets one set of points serve all four sides.
    int ox, oy, dx, dy;
    if (y == -1) {
        ox = (x + 1) * ts; oy = ts; dx = 1; dy = 0;
    } else if (y == h) {
        ox = (x + 2) * ts; oy = ts * (h + 1); dx = -1; dy = 0;
    } else if (x == w) {
        ox = ts * (w + 1); oy = (y + 1) * ts; dx = 0; dy = 1;
    } else if (x == -1) {
        ox = ts; oy = (y + 2) * ts; dx = 0; dy = -1;
    } else {
        return;
    }
    /* Points in arrow coordinates: a along the edge, b away from it. */
    const int ab[7][2] = {
        {ts / 2, 3 * ts / 4}, {3 * ts / 4, ts / 2}, {5 * ts / 8, ts / 2},
        {5 * ts / 8, ts / 4}, {3 * ts / 8, ts / 4}, {3 * ts / 8, ts / 2},
        {ts / 4, ts / 2},
    };
    // Example for the arrow above column 0 with ts = 48: ox = oy = 48, dx = 1, dy = 0, so the tip
    // (24, 36) lands at (72, 12), pointing up and away from the grid.
    int coords[14];
    for (int i = 0; i < 7; i++) {
        int a = ab[i][0], b = ab[i][1];
        coords[2 * i] = ox + dx * a + dy * b;
        coords[2 * i + 1] = oy + dy * a - dx * b;
    }
    int cellx = (x + 1) * ts, celly = (y + 1) * ts;
    // Starts one pixel in and stops short of the far lines, so the grid's border next to the arrow
    // survives.
    draw_rect(dr, cellx + 1, celly + 1, ts - 1, ts - 1, COL_BACKGROUND);
    draw_polygon(dr, coords, 7, cur ? COL_POWERED : COL_ARROW, COL_ARROW_OUTLINE);
    draw_update(dr, cellx, celly, ts + 1, ts + 1);
}

// Also answers false for (-2, -2), so the redraw can pass the "none" position without a separate
// test.
bool has_arrow(const game_state *s, int x, int y)
{
    const int w = s->width, h = s->height;
    if (y == -1 || y == h)
        return x >= 0 && x < w && x != s->cx;
    if (x == -1 || x == w)
        return y >= 0 && y < h && y != s->cy;
    return false;
}

} // namespace

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int dir, const game_ui *ui,
                        float anim_time, float flash_time)
{
    const int w = state->width, h = state->height, ts = ds->tilesize;

    if (!ds->started) {
        ds->started = true;
        int ww, wh;
        // Only the two sizes are set, as game_compute_size reads nothing else.
        game_params p;
        p.width = w;
        p.height = h;
        game_compute_size(&p, ts, &ww, &wh);
        draw_rect(dr, 0, 0, ww, wh, COL_BACKGROUND);
        draw_update(dr, 0, 0, ww, wh);
        for (int i = 0; i < 2 * (w + h); i++) {
            int x, y;
            pos2c(w, h, i, &x, &y);
            if (has_arrow(state, x, y))
                draw_arrow(dr, ts, w, h, x, y, false);
        }
        // All arrows have just been drawn plain. Forgetting the old cursor makes the comparison
        // below draw the highlighted one again.
        ds->cur_x = ds->cur_y = -2;
        std::memset(ds->visible, 255, (size_t)(w * h));
    }

    /* The highlighted arrow follows the keyboard cursor. */
    int ncx = ui->cur_visible ? ui->cur_x : -2, ncy = ui->cur_visible ? ui->cur_y : -2;
    if (ncx != ds->cur_x || ncy != ds->cur_y) {
        // The old arrow is put back to plain before the new one is lit, leaving at most one
        // highlighted.
        if (has_arrow(state, ds->cur_x, ds->cur_y))
            draw_arrow(dr, ts, w, h, ds->cur_x, ds->cur_y, false);
        if (has_arrow(state, ncx, ncy))
            draw_arrow(dr, ts, w, h, ncx, ncy, true);
        ds->cur_x = ncx;
        ds->cur_y = ncy;
    }

    /* A line in motion: the newer position's moved line, drawn part of a
     * place back towards where it came from. */
    int mrow = -1, mcol = -1, offset = 0;
    const game_state *shown = state;
    if (oldstate && anim_time < ANIM_TIME) {
        // A negative dir is an undo, where the position being left is the newer one. Both ways the
        // slide is drawn from the position after the shift.
        const game_state *newer = dir < 0 ? oldstate : state;
        if (newer->last_dir != 0) {
            // The fraction falls from 1 to 0 for a move and rises from 0 to 1 for an undo. Halfway
            // with ts = 48 the offset is 24 * last_dir: a line shifted towards column 0 is drawn
            // 24 pixels to the right of its new place.
            float frac = dir < 0 ? anim_time / ANIM_TIME : 1.0F - anim_time / ANIM_TIME;
            offset = (int)(frac * (float)ts) * newer->last_dir;
            mrow = newer->last_row;
            mcol = newer->last_col;
            shown = newer;
        }
    }

    int frame = flash_time > 0 ? (int)(flash_time / FLASH_FRAME) : -1;
    std::vector<unsigned char> powered = compute_powered(shown, mrow, mcol);

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            if (y == mrow || x == mcol) {
                // The sliding line is drawn below. Its squares are marked unknown so that they are
                // drawn afresh once the line has come to rest.
                ds->visible[i] = 255;
                continue;
            }
            int v = shown->tiles[i] | (powered[(size_t)i] ? V_POWERED : 0);
            if (frame >= 0) {
                // Squares flash in rings round the centre. One at distance dist is lit in frames
                // dist + 1 and dist + 3, so the flash travels outwards.
                int dist = std::max(std::abs(x - state->cx), std::abs(y - state->cy));
                if (dist <= frame && frame < dist + 4 && ((frame - dist) & 1))
                    v |= V_FLASH;
            }
            if (v == ds->visible[i])
                continue;
            int bx = (x + 1) * ts, by = (y + 1) * ts;
            draw_tile_body(dr, ts, bx, by, v, x == state->cx && y == state->cy);
            // Has to follow the tile, whose background covers the whole square including the space
            // of the barriers.
            draw_barriers(dr, ts, x, y, shown->barriers[i]);
            draw_update(dr, bx, by, ts + 1, ts + 1);
            ds->visible[i] = (unsigned char)v;
        }
    }

    if (mrow >= 0 || mcol >= 0) {
        /* Every tile of the line moves by offset pixels along it; the
         * one pushed across an end shows again at the other. */
        bool row = mrow >= 0;
        int len = row ? w : h;
        int lx = row ? ts : (mcol + 1) * ts, ly = row ? (mrow + 1) * ts : ts;
        int lw = row ? w * ts + 1 : ts + 1, lh = row ? ts + 1 : h * ts + 1;
        // Keeps tiles that hang over an end of the line from painting over the arrows.
        clip(dr, lx, ly, lw, lh);
        for (int k = 0; k < len; k++) {
            int i = row ? mrow * w + k : k * w + mcol;
            int v = shown->tiles[i];
            // Copies one line length to either side supply the tile coming in at the other end.
            // With len = 5, ts = 48 and offset 24, tile 4 appears at 216 and, as copy -1, at -24,
            // half of it visible at each end.
            for (int copy = -1; copy <= 1; copy++) {
                int pos = (k + copy * len) * ts + offset;
                if (pos <= -ts || pos >= len * ts)
                    continue;
                int bx = row ? ts + pos : lx, by = row ? ly : ts + pos;
                // The value carries no power flag, matching compute_powered, which left this line
                // out.
                draw_tile_body(dr, ts, bx, by, v, false);
            }
        }
        // A separate pass after all the tiles, because the barriers stand still and lie on top of
        // whatever slides beneath them.
        for (int k = 0; k < len; k++) {
            int x = row ? k : mcol, y = row ? mrow : k;
            draw_barriers(dr, ts, x, y, shown->barriers[y * w + x]);
        }
        unclip(dr);
        draw_update(dr, lx, ly, lw, lh);
    }

    // Counted from the current position with no line left out, so the figure does not drop while a
    // line is moving.
    std::vector<unsigned char> full = compute_powered(state, -1, -1);
    char buf[200];
    int len;
    if (state->solve_used)
        len = std::snprintf(buf, sizeof(buf), "Moves since auto-solve: %d",
                            state->move_count - state->completed);
    else
        len = std::snprintf(buf, sizeof(buf), "%sMoves: %d",
                            state->completed ? "COMPLETED! " : "",
                            state->completed ? state->completed : state->move_count);
    // len is the offset for the next piece, so the parts must be appended in this order.
    if (state->move_target)
        len += std::snprintf(buf + len, sizeof(buf) - (size_t)len, " (target %d)",
                             state->move_target);
    std::snprintf(buf + len, sizeof(buf) - (size_t)len, " Active: %d/%d", count_powered(full),
                  w * h);
    status_bar(dr, buf);
}

static float game_anim_length(const game_state *oldstate, const game_state *newstate,
                              int dir, game_ui *)
{
    // Chooses the newer position as game_redraw does. Its last_dir is 0 after a solve, so neither
    // making nor undoing a solve is animated.
    const game_state *newer = dir < 0 ? oldstate : newstate;
    return newer->last_dir ? ANIM_TIME : 0.0F;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (oldstate->completed || !newstate->completed || oldstate->solve_used ||
        newstate->solve_used)
        return 0.0F;
    const game_state *s = newstate;
    // One more than the distance from the centre to the farthest square. A 5x5 grid gives 3, so
    // the flash lasts 7 frames, and the outermost ring, lit in frames 3 and 5, has time to finish.
    int size = std::max(std::max(s->cx + 1, s->cy + 1),
                        std::max(s->width - s->cx, s->height - s->cy));
    return FLASH_FRAME * (float)(size + 4);
}

static bool game_timing_state(const game_state *, game_ui *)
{
    return false;
}

// A const object at namespace scope is private to its source file in C++ unless it has been
// declared extern first.
extern const game wireshift;
// The static functions above are reached from outside through this table. Designated initialisers
// must follow the order in which the members of game are declared.
const game wireshift = {
    .name = "Wireshift",
    .help_topic = "games.wireshift",
    .help_id = "wireshift",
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
    .game_timing_state = game_timing_state,
};

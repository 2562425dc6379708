/*
 * hopjump.cpp: peg solitaire.
 *
 * A peg jumps over an orthogonally adjacent peg into the empty hole two
 * places away, and the jumped peg is removed. The board is solved when
 * one peg is left. Boards are the classic cross, the octagon, or a shape
 * grown at random by playing the game backwards from a single peg, which
 * makes every random board solvable by construction.
 *
 * Parameters: "WxH" ("W" alone: a square), then in the full form the board
 * type, "cross", "octagon" or "random"; cross and octagon are 7x7 only.
 *
 * Description: one letter per place in row-major order: 'P' a peg, 'H' an
 * empty hole, 'O' no hole (off the board).
 *
 * Moves: "SX,SY-TX,TY" jumps the peg at column SX, row SY to the hole at
 * TX, TY, two places away in a line, over the peg between.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "tree234.h"

// Seconds per flash colour. game_flash_length asks for two of these, and game_redraw divides the
// flash time by it to pick the colour.
#define FLASH_FRAME 0.13F

/* Larger boards cannot be shown; the cap also keeps w*h far from overflow. */
#define MAX_SIDE 100
// Checked only under full validation, so a board with a ready description may be larger, up to
// MAX_SIDE.
#define MAX_GEN_SIDE 20

// Values stay below 10 because game_redraw adds 10 or 20 for the cursor and draw_tile splits the
// sum again with % 10 and / 10.
enum { GRID_HOLE = 0, GRID_PEG = 1, GRID_OBST = 2 };
// The order is shared with the two name arrays below, the choices string in game_configure and the
// index custom_params reads back, so a new type must be added at the same place in each.
enum { TYPE_CROSS, TYPE_OCTAGON, TYPE_RANDOM, NTYPES };

static const char *const hopjump_lowertypes[] = {"cross", "octagon", "random"};
static const char *const hopjump_titletypes[] = {"Cross", "Octagon", "Random"};

enum { COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT, COL_PEG, COL_CURSOR, NCOLOURS };

// Plain values with no pointers, which lets the game table copy it with dup_flat_params; a member
// that owned memory would need a real copy function.
struct game_params {
    int w, h;
    int type;
};

// One position. The grid is a separately allocated w*h array in row-major order, owned by this
// state. Once completed is set, later moves copy it along and do not recount.
struct game_state {
    int w, h;
    int completed;
    unsigned char *grid;
};

static const game_params hopjump_presets[] = {
    {7, 7, TYPE_CROSS},  {7, 7, TYPE_OCTAGON}, {5, 5, TYPE_RANDOM},
    {7, 7, TYPE_RANDOM}, {9, 9, TYPE_RANDOM},
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    ret->type = TYPE_CROSS;
    return ret;
}

// On success the caller receives a newly allocated name and parameter block; for an index outside
// the table both outputs are left untouched.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(hopjump_presets) / sizeof(*hopjump_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = hopjump_presets[i];
    char buf[80];
    if (ret->type == TYPE_RANDOM)
        std::snprintf(buf, sizeof(buf), "%s %dx%d", hopjump_titletypes[ret->type],
                      ret->w, ret->h);
    else
        std::snprintf(buf, sizeof(buf), "%s", hopjump_titletypes[ret->type]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// Updates ret in place, so ret->type must already hold a value: it survives when the text after
// the size is not exactly a type name. For "9x9random" the remainder "random" picks the type,
// while plain "9x9" on top of a Cross setting becomes Random by the rule at the end.
static void decode_params(game_params *ret, const char *string)
{
    string = read_wxh(string, &ret->w, &ret->h);
    bool named = false;
    for (int i = 0; i < NTYPES; i++)
        if (!std::strcmp(string, hopjump_lowertypes[i])) {
            ret->type = i;
            named = true;
        }
    /* The short form names no type, and Cross and Octagon boards exist
     * only at 7x7: at another size a board can have, the puzzle was a
     * Random one, and so is the next game made from its parameters. */
    if (!named && ret->type != TYPE_RANDOM && (ret->w != 7 || ret->h != 7) &&
        ret->w > 3 && ret->h > 3)
        ret->type = TYPE_RANDOM;
}

// The short form carries the size alone, since the letters of a description already fix the shape
// of the board. The full form appends the type with no separator, as in "7x7cross", which is what
// decode_params compares against.
static char *encode_params(const game_params *params, bool full)
{
    char data[80];
    std::snprintf(data, sizeof(data), "%dx%d", params->w, params->h);
    if (full && params->type >= 0 && params->type < NTYPES)
        std::snprintf(data + std::strlen(data), sizeof(data) - std::strlen(data),
                      "%s", hopjump_lowertypes[params->type]);
    return dupstr(data);
}

// Rows 0 and 1 hold the size, row 2 the type and row 3 the end marker. custom_params relies on
// these positions.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_choices("Board type", ":Cross:Octagon:Random", params->type);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->type = cfg[2].ival;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    /* These hold even without full validation: a game ID may bring any
     * size, and a board must be allocatable and drawable. */
    if (params->w < 1 || params->h < 1)
        return "Width and height must both be greater than zero";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Width and height must not be unreasonably large";
    if (params->type < 0 || params->type >= NTYPES)
        return "Unknown board type";
    if (full) {
        // Random growth also needs this. At width 3 the first peg stands in column 1 and a
        // sideways reverse move would need column -1 or 3, so the side edges could never be
        // reached and grow_random_board would retry forever.
        if (params->w <= 3 || params->h <= 3)
            return "Width and height must both be greater than three";
        if (params->type != TYPE_RANDOM && (params->w != 7 || params->h != 7))
            return "This board type is only supported at 7x7";
        /* Growing a random board takes minutes past this. */
        if (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE)
            return "Width and height must be at most 20";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Random boards, grown by reverse moves.                                 */

namespace {

// A move played backwards: the peg at (x, y) becomes a hole, and the next two cells in direction
// (dx, dy) become pegs. The cost, 0 to 2, counts how many of those two cells are still off the
// board and would be opened by the move. The present flag says whether the slot is currently in
// the trees.
struct RevMove {
    int x, y, dx, dy;
    int cost;
    bool present;
};

// Orders by row, column and direction. No two slots agree in all four fields, so 0 means the very
// same slot.
int movecmp(void *av, void *bv)
{
    const RevMove *a = (const RevMove *)av, *b = (const RevMove *)bv;
    if (a->y != b->y)
        return a->y < b->y ? -1 : 1;
    if (a->x != b->x)
        return a->x < b->x ? -1 : 1;
    if (a->dy != b->dy)
        return a->dy < b->dy ? -1 : 1;
    if (a->dx != b->dx)
        return a->dx < b->dx ? -1 : 1;
    return 0;
}

// Cost comes first, so moves of equal cost lie next to each other in the tree and can be picked by
// index. The fall back to movecmp keeps different moves of equal cost distinct, as the tree needs.
int movecmpcost(void *av, void *bv)
{
    const RevMove *a = (const RevMove *)av, *b = (const RevMove *)bv;
    if (a->cost != b->cost)
        return a->cost < b->cost ? -1 : 1;
    return movecmp(av, bv);
}

const int dirs[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

// Tracks which reverse moves are possible on a grid that the caller owns and edits. After changing
// a cell the caller must call cell_changed for it, otherwise the trees offer moves that no longer
// fit the grid.
struct Grower {
    int w, h;
    std::vector<unsigned char> &grid;
    // The trees store pointers into this vector, so it must keep its size and place while they
    // exist. That is also why copying a Grower is deleted: the copy's trees would point into the
    // original's slots and be freed twice.
    std::vector<RevMove> slots; /* one per start cell and direction */
    tree234 *bymove, *bycost;

    Grower(int w_, int h_, std::vector<unsigned char> &g)
        : w(w_), h(h_), grid(g), slots((size_t)w_ * (size_t)h_ * 4)
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int d = 0; d < 4; d++) {
                    RevMove &m = slots[((size_t)y * (size_t)w + (size_t)x) * 4 + (size_t)d];
                    m.x = x;
                    m.y = y;
                    m.dx = dirs[d][0];
                    m.dy = dirs[d][1];
                    m.cost = 0;
                    m.present = false;
                }
        bymove = newtree234(movecmp);
        bycost = newtree234(movecmpcost);
    }
    // Frees only the tree nodes; the moves themselves belong to the slots vector.
    ~Grower()
    {
        freetree234(bymove);
        freetree234(bycost);
    }
    Grower(const Grower &) = delete;
    Grower &operator=(const Grower &) = delete;

    bool inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    unsigned char at(int x, int y) const { return grid[(size_t)(y * w + x)]; }

    // Brings one slot and its tree entries into line with the grid. A start outside the board is
    // ignored, which lets cell_changed pass coordinates without checking them. The move is
    // possible if the start is a peg and the next two cells are inside and hold no peg; the inside
    // tests come before the reads they guard.
    void examine(int x, int y, int d)
    {
        if (!inside(x, y))
            return;
        RevMove &m = slots[((size_t)y * (size_t)w + (size_t)x) * 4 + (size_t)d];
        int x1 = x + m.dx, y1 = y + m.dy, x2 = x + 2 * m.dx, y2 = y + 2 * m.dy;
        bool possible = at(x, y) == GRID_PEG && inside(x1, y1) && inside(x2, y2) &&
            at(x1, y1) != GRID_PEG && at(x2, y2) != GRID_PEG;
        // A hole followed by an off-board cell costs 1; two holes cost 0.
        int cost = possible ? (at(x1, y1) == GRID_OBST) + (at(x2, y2) == GRID_OBST) : 0;
        // The entry must leave the trees while the slot still holds its old cost. bycost finds
        // elements by comparing costs, so changing the cost first would make the deletion search
        // in the wrong place.
        if (m.present && (!possible || cost != m.cost)) {
            del234(bymove, &m);
            del234(bycost, &m);
            m.present = false;
        }
        if (possible && !m.present) {
            m.cost = cost;
            add234(bymove, &m);
            add234(bycost, &m);
            m.present = true;
        }
    }

    // A cell can be the start, middle or end of a reverse move in each direction, so 12 slots
    // depend on it. Stepping back k cells finds the starts: for (3,3) and direction (-1,0) these
    // are (3,3), (4,3) and (5,3).
    void cell_changed(int x, int y)
    {
        for (int d = 0; d < 4; d++)
            for (int k = 0; k < 3; k++)
                examine(x - k * dirs[d][0], y - k * dirs[d][1], d);
    }
};

} // namespace

// Fills grid, which must already have w*h cells. From one peg in the centre it plays random
// reverse moves until none is allowed, then keeps the result if it touches all four edges and
// otherwise starts again. Each reverse move adds one peg, and playing them forwards in the
// opposite order solves the board.
static void grow_random_board(int w, int h, std::vector<unsigned char> &grid,
                              random_state *rs)
{
    for (;;) {
        std::fill(grid.begin(), grid.end(), (unsigned char)GRID_OBST);
        grid[(size_t)((h / 2) * w + w / 2)] = GRID_PEG;
        {
            Grower g(w, h, grid);
            // Enters the first moves into the trees. With everything else off the board they cost
            // 2, so the limit below has to start at 2 for growth to begin.
            g.cell_changed(w / 2, h / 2);
            int nmoves = 0;
            for (;;) {
                // Moves that open two new cells are allowed only for the first w*h/2 moves, 24 on
                // a 7x7 board. After that growth ends once no move of cost 0 or 1 is left. The
                // loop below tries the cheapest cost first, so holes are refilled before the board
                // is widened.
                int maxcost = nmoves < w * h / 2 ? 2 : 1;
                RevMove *chosen = nullptr;
                for (int k = 0; k <= maxcost; k++) {
                    // A probe that sorts after every real move of cost k, because its row h lies
                    // beyond the board. The search for the last element below it gives that
                    // element's index. Lower costs were already found empty, so entries 0 to pos
                    // all have cost k: with three such moves pos is 2 and random_upto(3) picks
                    // evenly among them.
                    RevMove key;
                    key.x = 0;
                    key.y = h; /* past every row */
                    key.dx = key.dy = 0;
                    key.cost = k;
                    int pos;
                    if (findrelpos234(g.bycost, &key, movecmpcost, REL234_LT, &pos)) {
                        chosen = (RevMove *)index234(
                            g.bycost, (int)random_upto(rs, (unsigned long)pos + 1));
                        break;
                    }
                }
                if (!chosen)
                    break;
                int x = chosen->x, y = chosen->y, dx = chosen->dx, dy = chosen->dy;
                // All three cells are written before slots are examined again, so no slot is
                // judged on a half-made move.
                grid[(size_t)(y * w + x)] = GRID_HOLE;
                grid[(size_t)((y + dy) * w + x + dx)] = GRID_PEG;
                grid[(size_t)((y + 2 * dy) * w + x + 2 * dx)] = GRID_PEG;
                g.cell_changed(x, y);
                g.cell_changed(x + dx, y + dy);
                g.cell_changed(x + 2 * dx, y + 2 * dy);
                nmoves++;
            }
        }
        // A shape that misses an edge would really be a smaller board than the size asked for, so
        // it is thrown away.
        bool left = false, right = false, top = false, bottom = false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (grid[(size_t)(y * w + x)] != GRID_OBST) {
                    left |= x == 0;
                    right |= x == w - 1;
                    top |= y == 0;
                    bottom |= y == h - 1;
                }
        if (left && right && top && bottom)
            return;
    }
}

// Builds the grid for the type and turns it into letters. Random draws come from rs alone, so
// changing their number or order changes the board a given seed produces. The octagon's hole
// positions are written for 7x7, which full validation guarantees for that type.
static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int w = params->w, h = params->h;
    std::vector<unsigned char> grid((size_t)w * (size_t)h);

    if (params->type == TYPE_CROSS || params->type == TYPE_OCTAGON) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Offsets from the centre cell. On the 7x7 cross, (1,1) has distances 2 and 2 and
                // is cut off, while (2,1) has 1 and 2 and stays, so each corner loses a 2x2 block.
                int dx = x - w / 2, dy = y - h / 2;
                int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
                unsigned char v;
                if (params->type == TYPE_CROSS) {
                    if (dx == 0 && dy == 0)
                        v = GRID_HOLE;
                    else if (adx > 1 && ady > 1)
                        v = GRID_OBST;
                    else
                        v = GRID_PEG;
                } else {
                    // The limit is 7 / 2 + 1 = 4 at 7x7. Corner (0,0) has distance sum 6 and its
                    // neighbour (1,0) has 5, so both are cut, while (2,0) and (1,1) have 4 and
                    // stay; each corner loses three cells.
                    v = adx + ady > (w > h ? w : h) / 2 + 1 ? GRID_OBST : GRID_PEG;
                }
                grid[(size_t)(y * w + x)] = v;
            }
        if (params->type == TYPE_OCTAGON) {
            int hx, hy;
            // Chooses one of three groups of starting holes with equal odds. Group 0 is the eight
            // edge cells next to the middle of a side, such as (2,0) or (6,4). Groups 1 and 2 lie
            // on the centre lines, two cells and one cell from the centre.
            int c = (int)random_upto(rs, 3);
            if (c == 0) {
                int a = (int)random_upto(rs, 2) * 2 - 1;
                int b = (int)random_upto(rs, 2) * 2 - 1;
                int s = (int)random_upto(rs, 2);
                if (s) {
                    hx = 3 + a;
                    hy = 3 + 3 * b;
                } else {
                    hx = 3 + 3 * a;
                    hy = 3 + b;
                }
            } else {
                // Group 1 gives 0 or 4 plus 1, so coordinate 1 or 5; group 2 gives 0 or 2 plus 2,
                // so 2 or 4. The other coordinate is 3, and s decides which axis varies.
                int k = (int)random_upto(rs, 2) * (c == 1 ? 4 : 2);
                int s = (int)random_upto(rs, 2);
                int off = c == 1 ? 1 : 2;
                if (s) {
                    hx = k + off;
                    hy = 3;
                } else {
                    hx = 3;
                    hy = k + off;
                }
            }
            grid[(size_t)(hy * w + hx)] = GRID_HOLE;
        }
    } else {
        grow_random_board(w, h, grid, rs);
    }

    std::string ret;
    ret.reserve(grid.size());
    for (unsigned char v : grid)
        ret += v == GRID_PEG ? 'P' : v == GRID_HOLE ? 'H' : 'O';
    return dupstr(ret.c_str());
}

// new_game reads w*h letters without checking them and takes anything other than 'P' or 'H' as off
// the board, so length and alphabet must be settled here.
static const char *validate_desc(const game_params *params, const char *desc)
{
    size_t len = std::strlen(desc);
    if (len != (size_t)params->w * (size_t)params->h)
        return "Game description is wrong length";
    for (size_t i = 0; i < len; i++)
        if (desc[i] != 'P' && desc[i] != 'H' && desc[i] != 'O')
            return "Invalid character in game description";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    game_state *state = snew(game_state);
    int n = params->w * params->h;
    state->w = params->w;
    state->h = params->h;
    // Only execute_move sets this, after a jump, so a description that already has a single peg
    // does not start as completed.
    state->completed = 0;
    state->grid = snewn(n, unsigned char);
    for (int i = 0; i < n; i++)
        state->grid[i] = desc[i] == 'P' ? GRID_PEG : desc[i] == 'H' ? GRID_HOLE : GRID_OBST;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The structure copy above also copied the grid pointer. Without a grid of its own the new
    // state would change the old one's cells, and free_game would release the same array twice.
    ret->grid = snewn(state->w * state->h, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)(state->w * state->h));
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->grid);
    sfree(state);
}

static char *game_text_format(const game_state *state)
{
    std::string ret;
    for (int y = 0; y < state->h; y++) {
        for (int x = 0; x < state->w; x++) {
            unsigned char v = state->grid[y * state->w + x];
            ret += v == GRID_HOLE ? '-' : v == GRID_PEG ? '*' : ' ';
        }
        ret += '\n';
    }
    return dupstr(ret.c_str());
}

// Input state that is not part of the position: a mouse drag or a keyboard cursor. sx, sy, dx and
// dy matter only while dragging is set. With jumping set, the next cursor key is read as the
// direction of a jump instead of a cursor step.
struct game_ui {
    bool dragging;
    int sx, sy; /* cell the drag started from */
    int dx, dy; /* current pointer pixel */
    int cur_x, cur_y;
    bool cur_visible, jumping;
};

// Puts the cursor on the first board cell, searching column by column; on the cross this is (0,2).
// interpret_move then never moves it onto an off-board cell. If there are no board cells at all it
// stays at (0,0).
static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    ui->dragging = false;
    ui->sx = ui->sy = ui->dx = ui->dy = 0;
    ui->cur_x = ui->cur_y = 0;
    bool found = false;
    for (int x = 0; x < state->w && !found; x++)
        for (int y = 0; y < state->h && !found; y++)
            if (state->grid[y * state->w + x] != GRID_OBST) {
                ui->cur_x = x;
                ui->cur_y = y;
                found = true;
            }
    ui->cur_visible = false;
    ui->jumping = false;
    return ui;
}

// A drag is dropped on a state change because its starting cell may no longer hold a peg.
static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    ui->dragging = false;
    if (oldstate && !oldstate->completed && newstate->completed)
        game_completed();
}

// Remembers what is on screen so that game_redraw can paint only differences. grid holds the last
// drawn value of each cell, cursor offset included, and drag_x, drag_y is where the pixels in
// drag_background were taken from while dragging is set.
struct game_drawstate {
    int tilesize;
    blitter *drag_background;
    bool dragging;
    int drag_x, drag_y;
    int w, h;
    unsigned char *grid;
    bool started;
    int bg_colour;
};

// These macros need a variable named ds in scope.
#define TILESIZE (ds->tilesize)
#define BORDER (TILESIZE / 2)
#define HIGHLIGHT_WIDTH (TILESIZE / 16)
#define COORD(x) ((x) * TILESIZE + BORDER)
// Adding a whole tile before the division and subtracting 1 after it keeps border pixels from
// rounding up to cell 0. With tile size 33 and border 16, pixel 10 gives 27 / 33 - 1 = -1, and
// pixel 16 gives 33 / 33 - 1 = 0.
#define FROMCOORD(x) (((x) + TILESIZE - BORDER) / TILESIZE - 1)

/* Whether jumping from (sx, sy) to (tx, ty) is a legal move. */
static bool legal_jump(const game_state *state, int sx, int sy, int tx, int ty)
{
    int w = state->w, h = state->h;
    // Must come before the grid reads below. The middle cell needs no test of its own, as it lies
    // between two cells that are inside.
    if (sx < 0 || sx >= w || sy < 0 || sy >= h || tx < 0 || tx >= w || ty < 0 || ty >= h)
        return false;
    int ddx = tx - sx, ddy = ty - sy;
    if (!((ddx == 0 && (ddy == 2 || ddy == -2)) || (ddy == 0 && (ddx == 2 || ddx == -2))))
        return false;
    // One of the differences is 0 and the other 2 or -2, so halving is exact: from (3,1) to (3,3)
    // the middle is (3,2).
    int mx = sx + ddx / 2, my = sy + ddy / 2;
    return state->grid[sy * w + sx] == GRID_PEG && state->grid[my * w + mx] == GRID_PEG &&
        state->grid[ty * w + tx] == GRID_HOLE;
}

static char *move_text(int sx, int sy, int tx, int ty)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%d,%d-%d,%d", sx, sy, tx, ty);
    return dupstr(buf);
}

// Turns input into one of three results: move text for execute_move, MOVE_UI_UPDATE when only ui
// changed and a redraw is needed, or null when the input has no effect. The position itself is
// never changed here.
static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int w = state->w, h = state->h;
    // Modifier bits are removed so that the plain comparisons below also match with a modifier
    // held.
    button &= ~KEYMOD_MASK;

    if (button == MOUSE_PRESS_LEFT) {
        int tx = FROMCOORD(x), ty = FROMCOORD(y);
        if (tx >= 0 && tx < w && ty >= 0 && ty < h &&
            state->grid[ty * w + tx] == GRID_PEG) {
            ui->dragging = true;
            ui->sx = tx;
            ui->sy = ty;
            ui->dx = x;
            ui->dy = y;
            ui->cur_visible = false;
            ui->jumping = false;
            return MOVE_UI_UPDATE;
        }
        return nullptr;
    }
    if (button == MOUSE_DRAG_LEFT && ui->dragging) {
        ui->dx = x;
        ui->dy = y;
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_RELEASE_LEFT && ui->dragging) {
        // The drag ends whatever the outcome. After an illegal drop the update makes game_redraw
        // take the floating peg away and show it in its old cell again.
        ui->dragging = false;
        int tx = FROMCOORD(x), ty = FROMCOORD(y);
        if (legal_jump(state, ui->sx, ui->sy, tx, ty))
            return move_text(ui->sx, ui->sy, tx, ty);
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_MOVE(button)) {
        if (ui->jumping) {
            int ddx = 0, ddy = 0;
            if (button == CURSOR_UP)
                ddy = -1;
            else if (button == CURSOR_DOWN)
                ddy = 1;
            else if (button == CURSOR_LEFT)
                ddx = -1;
            else
                ddx = 1;
            // One direction key uses up the jump mode, legal or not. On a legal jump the cursor
            // goes along to the landing cell, so the same peg can be selected again at once.
            ui->jumping = false;
            int sx = ui->cur_x, sy = ui->cur_y;
            int tx = sx + 2 * ddx, ty = sy + 2 * ddy;
            if (legal_jump(state, sx, sy, tx, ty)) {
                ui->cur_x = tx;
                ui->cur_y = ty;
                return move_text(sx, sy, tx, ty);
            }
            return MOVE_UI_UPDATE;
        }
        // Works on copies so that a step onto an off-board cell can be refused; the cursor then
        // stays put but still becomes visible.
        int cx = ui->cur_x, cy = ui->cur_y;
        move_cursor(button, &cx, &cy, w, h, false);
        ui->cur_visible = true;
        if (state->grid[cy * w + cx] != GRID_OBST) {
            ui->cur_x = cx;
            ui->cur_y = cy;
        }
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        // The first press merely reveals the cursor, so a jump is not started from a cell the
        // player could not see marked. A further press on a peg arms the jump, and another one
        // cancels it.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        if (ui->jumping) {
            ui->jumping = false;
            return MOVE_UI_UPDATE;
        }
        if (state->grid[ui->cur_y * w + ui->cur_x] == GRID_PEG) {
            ui->jumping = true;
            return MOVE_UI_UPDATE;
        }
        return nullptr;
    }
    return nullptr;
}

/* Reads a whole jump move "SX,SY-TX,TY"; coordinates past any board read
 * as MAX_SIDE + 1, which legal_jump refuses. */
static bool read_jump(const char *p, int *sx, int *sy, int *tx, int *ty)
{
    // The chain stops at the first mismatch, so p is not read past the end of a short string. The
    // last test rejects trailing text.
    return read_decimal(&p, MAX_SIDE, sx) && *p++ == ',' && read_decimal(&p, MAX_SIDE, sy) &&
        *p++ == '-' && read_decimal(&p, MAX_SIDE, tx) && *p++ == ',' &&
        read_decimal(&p, MAX_SIDE, ty) && *p == '\0';
}

// Checks the text and the jump itself instead of relying on interpret_move, and returns null if
// either fails. The old state is left as it was; changes go into a duplicate.
static game_state *execute_move(const game_state *from, const char *move)
{
    int sx, sy, tx, ty;
    if (!read_jump(move, &sx, &sy, &tx, &ty))
        return nullptr;
    if (!legal_jump(from, sx, sy, tx, ty))
        return nullptr;
    int w = from->w;
    game_state *ret = dup_game(from);
    ret->grid[sy * w + sx] = GRID_HOLE;
    // The two ends differ by 0 or 2 on each axis, so the sums are even: rows 1 and 3 give row 2.
    ret->grid[((sy + ty) / 2) * w + (sx + tx) / 2] = GRID_HOLE;
    ret->grid[ty * w + tx] = GRID_PEG;
    // A jump removes one peg, so the count can reach 1 only through this function.
    if (!ret->completed) {
        int pegs = 0;
        for (int i = 0; i < ret->w * ret->h; i++)
            pegs += ret->grid[i] == GRID_PEG;
        if (pegs == 1)
            ret->completed = 1;
    }
    return ret;
}

// The border is halved first and then doubled, to match BORDER when the tile size is odd: at 33 a
// 7-wide board needs 32 + 231 = 263 pixels, not 264. game_redraw repeats this formula and must
// agree with it.
static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    *x = (tilesize / 2) * 2 + tilesize * params->w;
    *y = (tilesize / 2) * 2 + tilesize * params->h;
}

static void game_set_size(drawing *dr, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    /* A blitter of an older tile size would restore only part of the
     * square under the dragged peg, so it is made again for the new one. */
    if (ds->drag_background && tilesize != ds->tilesize) {
        blitter_free(dr, ds->drag_background);
        ds->drag_background = nullptr;
    }
    // Set only after the comparison above, which needs the old size. A new drawstate has size 0
    // and no blitter, so its first blitter is made here.
    ds->tilesize = tilesize;
    if (tilesize > 0 && !ds->drag_background)
        ds->drag_background = blitter_new(dr, tilesize, tilesize);
    /* Everything is drawn afresh, so no saved background is put back. */
    ds->dragging = false;
    // Makes the next game_redraw repaint the whole area and forget its cached cells.
    ds->started = false;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    set_colour(ret, COL_PEG, 0.0F, 0.0F, 1.0F);
    set_colour(ret, COL_CURSOR, 0.5F, 0.5F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->drag_background = nullptr;
    ds->dragging = false;
    ds->drag_x = ds->drag_y = 0;
    ds->w = state->w;
    ds->h = state->h;
    ds->grid = snewn(state->w * state->h, unsigned char);
    // Real cell values run up to 21, a peg under a jumping cursor, so 255 matches none of them and
    // each board cell is painted on the first redraw. The background of -1 below serves the same
    // end.
    std::memset(ds->grid, 255, (size_t)(state->w * state->h));
    ds->started = false;
    ds->bg_colour = -1;
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    if (ds->drag_background)
        blitter_free(dr, ds->drag_background);
    sfree(ds->grid);
    sfree(ds);
}

// The tens of v give the cursor state (0 none, 1 cursor, 2 about to jump) and the units the cell
// content. A negative bgcolour leaves the existing pixels around the peg, which the dragged peg
// needs.
static void draw_tile(drawing *dr, game_drawstate *ds, int x, int y, int v, int bgcolour)
{
    int cx = x + TILESIZE / 2, cy = y + TILESIZE / 2;
    if (bgcolour >= 0)
        draw_rect(dr, x, y, TILESIZE, TILESIZE, bgcolour);
    if (v % 10 == GRID_HOLE) {
        draw_circle(dr, cx, cy, TILESIZE / 4, v / 10 ? COL_HIGHLIGHT : COL_LOWLIGHT,
                    v / 10 ? COL_HIGHLIGHT : COL_LOWLIGHT);
    } else {
        // A peg under the cursor is wholly in the cursor colour, while one about to jump keeps its
        // own colour inside a cursor-coloured ring. For v = 21, 21 / 10 is 2, giving outer
        // COL_CURSOR and inner COL_PEG.
        int outer = v / 10 ? COL_CURSOR : COL_PEG;
        int inner = v / 10 == 1 ? COL_CURSOR : COL_PEG;
        draw_circle(dr, cx, cy, TILESIZE / 3, outer, outer);
        draw_circle(dr, cx, cy, TILESIZE / 4, inner, inner);
    }
    draw_update(dr, x, y, TILESIZE, TILESIZE);
}

// The order of steps matters: lift the floating peg off, repaint everything if needed, update
// changed cells, then save the pixels under the pointer and draw the floating peg last.
static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *ui, float,
                        float flashtime)
{
    int w = state->w, h = state->h;
    int bgcolour;

    if (flashtime > 0) {
        // At 0.13 seconds per frame, a time of 0.05 is frame 0 in highlight and 0.20 is frame 1 in
        // lowlight.
        int frame = (int)(flashtime / FLASH_FRAME);
        bgcolour = frame % 2 ? COL_LOWLIGHT : COL_HIGHLIGHT;
    } else {
        bgcolour = COL_BACKGROUND;
    }

    if (ds->dragging) {
        // Must happen before cells are drawn, because the saved pixels are from the previous
        // redraw and would cover newer ones.
        blitter_load(dr, ds->drag_background, ds->drag_x, ds->drag_y);
        draw_update(dr, ds->drag_x, ds->drag_y, TILESIZE, TILESIZE);
        ds->dragging = false;
    }

    if (!ds->started) {
        int aw = (TILESIZE / 2) * 2 + TILESIZE * w, ah = (TILESIZE / 2) * 2 + TILESIZE * h;
        int hw = HIGHLIGHT_WIDTH;
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);

        /* The raised rim: every on-board cell paints its grown square in
         * highlight and lowlight, then all cell interiors are painted
         * over, leaving only the outer bevel visible. */
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (state->grid[y * w + x] == GRID_OBST)
                    continue;
                int x0 = COORD(x) - hw, y0 = COORD(y) - hw;
                int x1 = COORD(x) + TILESIZE + hw - 1, y1 = COORD(y) + TILESIZE + hw - 1;
                int coords[6];
                // The first triangle covers the top-left half of the grown square. Replacing its
                // third point with the bottom-right corner gives the other half.
                coords[0] = x1;
                coords[1] = y0;
                coords[2] = x0;
                coords[3] = y1;
                coords[4] = x0;
                coords[5] = y0;
                draw_polygon(dr, coords, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);
                coords[4] = x1;
                coords[5] = y1;
                draw_polygon(dr, coords, 3, COL_LOWLIGHT, COL_LOWLIGHT);
            }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (state->grid[y * w + x] == GRID_OBST)
                    continue;
                // These shifted squares make the straight edges solid, light at the top and left
                // and dark at the bottom and right. The diagonal split from the triangles survives
                // at the top-right and bottom-left corners. They reach into neighbouring cells, so
                // interiors need a separate pass afterwards.
                draw_rect(dr, COORD(x) - hw, COORD(y) - hw, TILESIZE, TILESIZE, COL_HIGHLIGHT);
                draw_rect(dr, COORD(x) + hw, COORD(y) + hw, TILESIZE, TILESIZE, COL_LOWLIGHT);
            }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (state->grid[y * w + x] != GRID_OBST)
                    draw_rect(dr, COORD(x), COORD(y), TILESIZE, TILESIZE, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);
        // The fill above wiped the pegs and holes too, so the cached values no longer describe the
        // screen.
        std::memset(ds->grid, 255, (size_t)(w * h));
        ds->started = true;
    }

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int v = state->grid[y * w + x];
            if (v == GRID_OBST)
                continue;
            // The peg being dragged is drawn at the pointer, so its own cell looks empty although
            // the state still has a peg there.
            if (ui->dragging && ui->sx == x && ui->sy == y && v == GRID_PEG)
                v = GRID_HOLE;
            if (ui->cur_visible && ui->cur_x == x && ui->cur_y == y)
                v += ui->jumping ? 20 : 10;
            // A change of background, as at each flash step, repaints all board cells; otherwise
            // only those whose value differs are drawn.
            if (ds->bg_colour != bgcolour || ds->grid[y * w + x] != v) {
                draw_tile(dr, ds, COORD(x), COORD(y), v, bgcolour);
                ds->grid[y * w + x] = (unsigned char)v;
            }
        }

    if (ui->dragging && ds->drag_background) {
        /* Kept inside the puzzle area so that a pointer dragged beyond it
         * neither draws nor saves outside. */
        int aw = (TILESIZE / 2) * 2 + TILESIZE * w, ah = (TILESIZE / 2) * 2 + TILESIZE * h;
        // Centres the peg on the pointer before clamping. On a 7-wide board at tile size 33,
        // pointer 260 gives 244, which is cut back to 263 - 33 = 230.
        int px = ui->dx - TILESIZE / 2, py = ui->dy - TILESIZE / 2;
        if (px > aw - TILESIZE)
            px = aw - TILESIZE;
        if (py > ah - TILESIZE)
            py = ah - TILESIZE;
        if (px < 0)
            px = 0;
        if (py < 0)
            py = 0;
        ds->dragging = true;
        ds->drag_x = px;
        ds->drag_y = py;
        // Saved before the peg is drawn, so that loading it at the next redraw removes the peg.
        blitter_save(dr, ds->drag_background, px, py);
        draw_tile(dr, ds, px, py, GRID_PEG, -1);
    }

    // Stored after the loop, which compares every cell against the previous background.
    ds->bg_colour = bgcolour;
}

// Flashes only on the step from unfinished to finished, for two frames or 0.26 seconds.
static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    if (!oldstate->completed && newstate->completed)
        return 2 * FLASH_FRAME;
    return 0.0F;
}

// A const object at namespace scope has internal linkage in C++; this declaration makes hopjump
// visible to other source files.
extern const game hopjump;
// The designated initialisers must follow the order in which the game structure declares its
// members, as C++ requires.
const game hopjump = {
    .name = "Hopjump",
    .help_topic = "games.hopjump",
    .help_id = "hopjump",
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
    .can_format_as_text_ever = true,
    .game_text_format = game_text_format,
    .new_ui = new_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 33,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
};

/*
 * cratepush.cpp: the warehouse puzzle.
 *
 * The player walks through a walled grid and pushes crates, one at a
 * time, onto target squares. Warehouses are made by playing backwards:
 * a random walk of pulls carves floor out of solid rock, creates crates
 * on what become their targets and drags them away, so every generated
 * warehouse can be solved by undoing the pulls. Hand-made descriptions may
 * also hold pits (a crate pushed in fills one), deep pits (they swallow
 * crates) and lettered crates.
 *
 * Parameters: "WxH": the width and height in cells, outer walls included
 * ("W" alone for a square).
 *
 * Description: the cells in row-major order as runs: a cell code, then
 * the run's length in decimal when it is longer than one. Codes: 'w' wall,
 * 's' floor, 't' target, 'b' crate, 'f' crate on a target, 'p' pit, 'd'
 * deep pit, 'i' rock (generation only), 'u' the player on floor, 'v' the
 * player on a target, 'A' to 'Z' a lettered crate and the bytes 1 to 26
 * that crate on a target. Exactly one player.
 *
 * Moves: one keypad digit, the direction of the step (or push): '8' up,
 * '2' down, '4' left, '6' right, '7', '9', '1', '3' the diagonals.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "array_copy.h"
#include "cratepush.h"
#include "orvanix.h"
#include "size_params.h"

/* Far beyond anything that fits a screen; keeps allocations sane. */
#define MAX_CELLS 10000

// Seconds the completion flash lasts. game_redraw also divides by it to split the flash into three
// equal phases, so both follow a change here.
#define FLASH_TIME 0.3F

enum {
    COL_BACKGROUND,
    COL_TARGET,
    COL_PIT,
    COL_DEEP_PIT,
    COL_CRATE,
    COL_PLAYER,
    COL_LETTER,
    COL_UNUSED,
    COL_OUTLINE,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_WALL,
    NCOLOURS
};

// These codes serve both as description bytes and as the values kept in the grid. Two are
// exceptions in a game_state: the player codes are replaced by the floor or target beneath when a
// description is loaded, and come back only as values to draw.
#define WALL 'w'
#define FLOOR 's'
#define TARGET 't'
#define CRATE 'b'
#define CRATE_ON_TARGET 'f'
#define PIT 'p'
#define DEEP_PIT 'd'
#define ROCK 'i'
#define PLAYER 'u'
#define PLAYER_ON_TARGET 'v'

// Lettered crates use two ranges 64 apart: 'A' is 65 off target and 1 on target, 'Z' is 90 and 26.
// Adding or subtracting 64 moves a crate between them without losing its letter.
static bool is_letter_crate(int c) { return c >= 'A' && c <= 'Z'; }
static bool is_letter_crate_on_target(int c) { return c >= 1 && c <= 26; }
static bool is_crate(int c)
{
    return c == CRATE || c == CRATE_ON_TARGET || is_letter_crate(c) ||
        is_letter_crate_on_target(c);
}
// PLAYER_ON_TARGET is not covered, because a stored grid holds the plain TARGET under the player.
// Code that handles drawing values has to test for it separately.
static bool on_target(int c)
{
    return c == TARGET || c == CRATE_ON_TARGET || is_letter_crate_on_target(c);
}

// The size_params callbacks in the table at the end work on this struct as two ints. The assertion
// below stops the build if a field is added, since those callbacks would not know about it.
struct game_params {
    int w, h;
};
static_assert(sizeof(game_params) == 2 * sizeof(int), "read and written by size_params");

// The position of the player is held in px and py, apart from the grid, which keeps whatever lies
// under the player. Each state owns its grid array. Once completed is set, execute_move carries it
// into later states and does not clear it.
struct game_state {
    int w, h;
    unsigned char *grid;
    int px, py;
    int completed;
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = 12;
    ret->h = 10;
    return ret;
}

// Returns false for an index outside the table, which is how the end of the presets shows. The
// name and the params are both freshly allocated for the caller.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    static const int sizes[][2] = {{12, 10}, {16, 12}, {20, 16}};
    if (i < 0 || i >= 3)
        return false;
    game_params *ret = snew(game_params);
    ret->w = sizes[i][0];
    ret->h = sizes[i][1];
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->w, ret->h);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static const char *validate_params(const game_params *params, bool)
{
    return check_grid_size(params->w, params->h, 4, MAX_CELLS,
                           "Width and height must both be at least 4");
}

/* ---------------------------------------------------------------------- */
/* Generation */

namespace cratepush_gen {

// Cells the backwards walk may enter. Rock counts because it can be carved into floor; walls and
// crates block.
static bool gen_passable(int c) { return c == ROCK || c == FLOOR || c == TARGET; }

/* Distances and predecessors from the player over rock, floor and
 * targets; stepping onto rock costs one, anything else nothing, so the
 * carved paths prefer floor that already exists. The heap discipline is
 * fixed exactly: ties decide which path gets carved. */
static void reach(int w, int h, const std::vector<unsigned char> &grid, int start,
                  std::vector<int> &dist, std::vector<int> &prev)
{
    int n = w * h;
    dist.assign((size_t)n, -1);
    prev.assign((size_t)n, -1);
    std::vector<int> heap;
    // A cell gets its distance before it is pushed and is then skipped, so it enters the heap at
    // most once and n slots are enough.
    heap.reserve((size_t)n);
    dist[(size_t)start] = 0;
    heap.push_back(start);
    auto key = [&](size_t i) { return dist[(size_t)heap[i]]; };
    while (!heap.empty()) {
        int cell = heap[0];
        // Pop the root: the last entry takes its place and sinks below. With a single entry this
        // copies it onto itself and leaves the heap empty, and the sink loop stops at once.
        heap[0] = heap.back();
        heap.pop_back();
        size_t i = 0;
        for (;;) {
            size_t l = 2 * i + 1, r = l + 1, c;
            if (l >= heap.size())
                break;
            // On equal keys the left child is taken, and an entry does not swap with an equal
            // child. Changing either comparison to accept ties would change the paths and so the
            // generated warehouses.
            c = (r < heap.size() && key(r) < key(l)) ? r : l;
            if (key(i) > key(c)) {
                std::swap(heap[i], heap[c]);
                i = c;
            } else {
                break;
            }
        }
        int x = cell % w, y = cell / w;
        static const int dxs[4] = {-1, 0, 1, 0}, dys[4] = {0, -1, 0, 1};
        for (int d = 0; d < 4; d++) {
            int nx = x + dxs[d], ny = y + dys[d];
            if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                continue;
            int nc = ny * w + nx;
            if (!gen_passable(grid[(size_t)nc]) || dist[(size_t)nc] >= 0)
                continue;
            // For example, from a cell at distance 2, a rock neighbour gets 3 and a floor or
            // target neighbour gets 2.
            dist[(size_t)nc] = dist[(size_t)cell] + (grid[(size_t)nc] == ROCK ? 1 : 0);
            prev[(size_t)nc] = cell;
            heap.push_back(nc);
            size_t j = heap.size() - 1;
            while (j > 0) {
                size_t p = (j - 1) / 2;
                if (key(p) > key(j)) {
                    std::swap(heap[p], heap[j]);
                    j = p;
                } else {
                    break;
                }
            }
        }
    }
}

// Each round lists the geometrically possible pulls, keeps those whose near side the player can
// walk to, picks one at random, carves the walk and performs the pull. The player then stands
// where the matching push starts, so replaying the pulls in reverse order as pushes brings the
// crates back to their targets. If pulls is not null, the chosen pulls are appended to it in the
// order made.
std::string generate(int w, int h, random_state *rs, std::vector<pull> *pulls)
{
    int n = w * h;
    std::vector<unsigned char> grid((size_t)n, ROCK);
    for (int x = 0; x < w; x++)
        grid[(size_t)x] = grid[(size_t)((h - 1) * w + x)] = WALL;
    for (int y = 0; y < h; y++)
        grid[(size_t)(y * w)] = grid[(size_t)(y * w + w - 1)] = WALL;

    // Pick a start inside the outer wall. In a 12x10 grid the interior is 10x8, so r runs from 0
    // to 79; r = 37 gives px = 8 and py = 4. Sizes of at least 4 keep the range above zero.
    int r = (int)random_upto(rs, (unsigned long)((w - 2) * (h - 2)));
    int px = r % (w - 2) + 1, py = r / (w - 2) + 1;
    grid[(size_t)(py * w + px)] = FLOOR;

    std::vector<pull> cands, kept;
    std::vector<int> dist, prev;
    static const int dxs[4] = {-1, 0, 1, 0}, dys[4] = {0, -1, 0, 1};
    // At most n + 1 pulls are made; the loop ends sooner when no pull is possible.
    for (int iter = 0; iter < n + 1; iter++) {
        cands.clear();
        // The order of this scan, and of the directions inside it, decides which pull a random
        // index selects, so reordering it changes the result for the same random state.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int c = grid[(size_t)(y * w + x)];
                // Rock is a candidate too: pulling a crate out of rock is how a new crate and its
                // target come into being.
                if (c != CRATE && c != CRATE_ON_TARGET && c != ROCK)
                    continue;
                for (int d = 0; d < 4; d++) {
                    // The crate would move from (x, y) to (x1, y1) while the player backs from
                    // (x1, y1) to (x2, y2), so both of those cells must be enterable.
                    int x1 = x + dxs[d], y1 = y + dys[d];
                    int x2 = x1 + dxs[d], y2 = y1 + dys[d];
                    if (x2 < 0 || x2 >= w || y2 < 0 || y2 >= h)
                        continue; /* x1, y1 lies between, so inside too */
                    if (!gen_passable(grid[(size_t)(y1 * w + x1)]) ||
                        !gen_passable(grid[(size_t)(y2 * w + x2)]))
                        continue;
                    cands.push_back({y * w + x, y1 * w + x1});
                }
            }
        if (cands.empty())
            break;

        reach(w, h, grid, py * w + px, dist, prev);
        kept.clear();
        // A crate still inside rock looks passable to reach, so a path through its cell must be
        // refused. Checking the last step is enough: crate and dest are neighbours, so if the
        // search had expanded the crate cell before finding dest, it would have recorded the crate
        // as the predecessor of dest.
        for (const pull &c : cands)
            if (dist[(size_t)c.dest] >= 0 && prev[(size_t)c.dest] != c.crate)
                kept.push_back(c);
        if (kept.empty())
            break;

        pull p = kept[random_upto(rs, (unsigned long)kept.size())];
        // Walk back from dest to the player, whose prev is -1, turning rock on the way into floor.
        // Existing floor and targets stay as they are.
        for (int c = p.dest; c >= 0; c = prev[(size_t)c])
            if (grid[(size_t)c] == ROCK && c != py * w + px)
                grid[(size_t)c] = FLOOR;

        // The cell beyond dest, seen from the crate. With w = 12, a crate at 30 pulled to 31
        // leaves the player at 32; pulled down to 42, it leaves the player at 54.
        int far = 2 * p.dest - p.crate;
        px = far % w;
        py = far / w;
        if (grid[(size_t)far] == ROCK)
            grid[(size_t)far] = FLOOR;
        // Dest is floor or target by now, because the path to it has just been carved.
        grid[(size_t)p.dest] = grid[(size_t)p.dest] == TARGET ? CRATE_ON_TARGET : CRATE;
        // A plain crate leaves floor behind. A crate on a target uncovers that target, and a pull
        // out of rock creates a new one, so both of those cases give TARGET.
        grid[(size_t)p.crate] = grid[(size_t)p.crate] == CRATE ? FLOOR : TARGET;
        if (pulls)
            pulls->push_back(p);
    }

    // During the walk the player was only a position; the description needs it as a cell code.
    int pc = py * w + px;
    grid[(size_t)pc] = grid[(size_t)pc] == TARGET ? PLAYER_ON_TARGET : PLAYER;

    std::string out;
    for (int i = 0; i < n;) {
        // Rock that was never carved is written as wall, and the run test below applies the same
        // mapping, so neighbouring rock and wall merge into one run. Five such cells become "w5",
        // a single one just "w".
        int c = grid[(size_t)i] == ROCK ? WALL : grid[(size_t)i];
        int j = i + 1;
        while (j < n && (grid[(size_t)j] == ROCK ? WALL : grid[(size_t)j]) == c)
            j++;
        out += (char)c;
        if (j - i > 1)
            out += std::to_string(j - i);
        i = j;
    }
    return out;
}

}  // namespace cratepush_gen

// The list of pulls is not wanted here, so null is passed. The string is copied to the heap
// because the result has to outlive d.
static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    std::string d = cratepush_gen::generate(params->w, params->h, rs, nullptr);
    return dupstr(d.c_str());
}

/* ---------------------------------------------------------------------- */
/* Descriptions */

static bool desc_code(int c)
{
    return c == FLOOR || c == ROCK || c == TARGET || c == WALL || c == DEEP_PIT ||
        c == PIT || c == CRATE_ON_TARGET || c == CRATE || c == PLAYER ||
        c == PLAYER_ON_TARGET || is_letter_crate(c) || is_letter_crate_on_target(c);
}

/* Reads one run: a cell code and its count (1 when left out); an
 * overlong count reads as MAX_CELLS + 1, so it is caught as too much
 * data, not overflow. */
static const char *read_run(const char *p, int *code, int *count)
{
    *code = (unsigned char)*p++;
    if (!read_decimal(&p, MAX_CELLS, count))
        *count = 1;
    return p;
}

// Checks that the runs fill the grid exactly and hold one player. Bad codes are reported during
// the scan, sizes and player counts after it, so an invalid character takes precedence over a
// wrong length.
static const char *validate_desc(const game_params *params, const char *desc)
{
    long total = 0, players = 0;
    const char *p = desc;
    while (*p) {
        int code, k;
        p = read_run(p, &code, &k);
        if (!desc_code(code))
            return "Invalid character in game description";
        total += k;
        // Capping keeps a very long description from overflowing the sum. With valid parameters n
        // is at most MAX_CELLS, so the capped total still counts as too much.
        if (total > MAX_CELLS + 1)
            total = MAX_CELLS + 1;
        // The run length is added, not one, so "u2" is refused as two players.
        if (code == PLAYER || code == PLAYER_ON_TARGET)
            players += k;
        if (players > 2)
            players = 2;
    }
    long n = (long)params->w * params->h;
    if (total > n)
        return "Too much data in game description";
    if (total < n)
        return "Too little data in game description";
    if (players == 0)
        return "No starting player position specified";
    if (players > 1)
        return "More than one starting player position specified";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    game_state *state = snew(game_state);
    state->w = params->w;
    state->h = params->h;
    int n = state->w * state->h;
    state->grid = snewn(n, unsigned char);
    std::memset(state->grid, WALL, (size_t)n);
    state->px = state->py = 0;
    state->completed = 0;
    int i = 0;
    const char *p = desc;
    while (*p && i < n) {
        int code, k;
        p = read_run(p, &code, &k);
        // Take the player out of the grid: i is the row-major index of the cell about to be
        // written, so with w = 12, i = 30 gives px = 6 and py = 2. The cell itself is stored as
        // the floor or target beneath.
        if (code == PLAYER || code == PLAYER_ON_TARGET) {
            state->px = i % state->w;
            state->py = i / state->w;
            code = code == PLAYER ? FLOOR : TARGET;
        }
        // The bound on i keeps a run from writing past the end of the grid, whatever its count.
        for (int j = 0; j < k && i < n; j++)
            state->grid[i++] = (unsigned char)code;
    }
    return state;
}

// Copies the cells out with an explicit length. The player does not appear among them, as a stored
// grid shows only what is underneath.
void cratepush_gen::view(const game_state *s, std::string *cells, int *px, int *py,
                         bool *completed)
{
    cells->assign((const char *)s->grid, (size_t)(s->w * s->h));
    *px = s->px;
    *py = s->py;
    *completed = s->completed != 0;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct copy above shares the grid pointer, so it is replaced at once with a copy of the
    // array; otherwise a push would alter the old state and both states would free the same
    // memory.
    ret->grid = dup_array(state->grid, (size_t)(state->w * state->h));
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->grid);
    sfree(state);
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reports only the change from unfinished to finished. The old state may be null, and then
    // nothing is reported.
    if (oldstate && !oldstate->completed && newstate->completed)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Moves */

enum step_kind { STEP_IMPOSSIBLE, STEP_WALK, STEP_PUSH };

// Holds the movement rules for both interpret_move and execute_move, so a move offered to the
// player and a move replayed from text are judged alike. It changes nothing; dx and dy are
// expected to be -1, 0 or 1 and not both zero.
static step_kind classify(const game_state *s, int dx, int dy)
{
    int w = s->w, h = s->h;
    int nx = s->px + dx, ny = s->py + dy;
    if (nx < 0 || nx >= w || ny < 0 || ny >= h)
        return STEP_IMPOSSIBLE;
    int c = s->grid[ny * w + nx];
    if (c == WALL || c == PIT || c == DEEP_PIT)
        return STEP_IMPOSSIBLE;
    if (!is_crate(c)) {
        // A diagonal step needs at least one of the two cells beside it to be floor or target, so
        // the player cannot slip between two blocked corners. Both lookups are in range because
        // the destination already is.
        if (dx && dy) {
            int a = s->grid[(s->py + dy) * w + s->px];
            int b = s->grid[s->py * w + s->px + dx];
            if (a != FLOOR && a != TARGET && b != FLOOR && b != TARGET)
                return STEP_IMPOSSIBLE;
        }
        return STEP_WALK;
    }
    // Crates move only along rows and columns.
    if (dx && dy)
        return STEP_IMPOSSIBLE;
    int bx = nx + dx, by = ny + dy;
    if (bx < 0 || bx >= w || by < 0 || by >= h)
        return STEP_IMPOSSIBLE;
    // Another crate or a wall behind the crate blocks the push, so one crate moves at a time. Pits
    // block walking but accept a crate.
    int b = s->grid[by * w + bx];
    if (b == PIT || b == FLOOR || b == TARGET || b == DEEP_PIT)
        return STEP_PUSH;
    return STEP_IMPOSSIBLE;
}

// The cache holds the value last drawn for each cell, flash bit 0x100 included, which is why its
// entries are wider than a grid byte.
struct game_drawstate {
    int w, h;
    int tilesize;
    bool started;
    unsigned short *cache;
};

// Turns a key or click into a direction, and returns the move digit if classify allows it. Null
// means there is no move to make.
static char *interpret_move(const game_state *state, game_ui *,
                            const game_drawstate *ds, int x, int y, int button)
{
    int dx = 0, dy = 0;
    int b = button & ~KEYMOD_MASK;
    bool keypad = (button & KEYMOD_KEYPAD) != 0;
    if (b == CURSOR_UP) {
        dy = -1;
    } else if (b == CURSOR_DOWN) {
        dy = 1;
    } else if (b == CURSOR_LEFT) {
        dx = -1;
    } else if (b == CURSOR_RIGHT) {
        dx = 1;
    } else if (keypad && b >= '1' && b <= '9' && b != '5') {
        // '.' is three below '1', so the digits give 3 to 11: the remainder by 3 is the column and
        // the quotient the row. '1' gives 3, so dx = -1 and dy = 1 (down left); '9' gives 11, so
        // dx = 1 and dy = -1 (up right).
        dx = (b - '.') % 3 - 1;
        dy = 2 - (b - '.') / 3;
    } else if (b == MOUSE_PRESS_LEFT) {
        int ts = ds->tilesize;
        // The grid is drawn one tile in from the edge, so the player's cell spans ts * (px + 1) to
        // ts * (px + 2). A click beyond it on one axis steps that way, on both axes diagonally,
        // however far off it is; a click inside it does nothing.
        if (x < ts * (state->px + 1))
            dx = -1;
        else if (x > ts * (state->px + 2))
            dx = 1;
        if (y < ts * (state->py + 1))
            dy = -1;
        else if (y > ts * (state->py + 2))
            dy = 1;
        if (!dx && !dy)
            return nullptr;
    } else {
        return nullptr;
    }
    if (classify(state, dx, dy) == STEP_IMPOSSIBLE)
        return nullptr;
    // The inverse of the keypad formula: up right (1, -1) gives '5' + 1 + 3 = '9', and left (-1,
    // 0) gives '4'.
    char buf[2] = {(char)('5' + dx - 3 * dy), '\0'};
    return dupstr(buf);
}

// Work remains while a crate is off target and there is also somewhere for it to go. The warehouse
// is therefore done when no crate is loose, or when no target or pit is left open, so surplus
// crates or surplus targets do not prevent completion. A deep pit stays open for good, so with one
// present all loose crates must go.
static bool unfinished(const game_state *s)
{
    bool loose = false, open = false;
    for (int i = 0; i < s->w * s->h; i++) {
        int c = s->grid[i];
        if (c == CRATE || is_letter_crate(c))
            loose = true;
        if (c == PIT || c == DEEP_PIT || c == TARGET)
            open = true;
    }
    return loose && open;
}

// Applies a move to a copy and leaves the given state alone. Malformed text and impossible steps
// are refused before the copy is made, so nothing has to be freed on those paths. An empty string
// fails the first test, before the second byte is read.
static game_state *execute_move(const game_state *from, const char *move)
{
    int c = (unsigned char)move[0];
    if (c < '1' || c > '9' || c == '5' || move[1] != '\0')
        return nullptr;
    // The same decoding as for keypad digits in interpret_move; the two must stay in step with the
    // digit built there.
    int dx = (c - '.') % 3 - 1, dy = 2 - (c - '.') / 3;
    step_kind k = classify(from, dx, dy);
    if (k == STEP_IMPOSSIBLE)
        return nullptr;
    game_state *ret = dup_game(from);
    int w = ret->w;
    ret->px += dx;
    ret->py += dy;
    if (k == STEP_PUSH) {
        // The player has already been moved, so src is the cell the player now stands on, where
        // the crate was, and dst is one step further. classify has checked that both are inside
        // the grid.
        unsigned char *src = &ret->grid[ret->py * w + ret->px];
        unsigned char *dst = &ret->grid[(ret->py + dy) * w + ret->px + dx];
        int crate = *src;
        *src = on_target(crate) ? TARGET : FLOOR;
        bool lettered = is_letter_crate(crate) || is_letter_crate_on_target(crate);
        // The capital form of the letter, whichever form the crate had. The value has meaning only
        // when lettered is true.
        int letter = is_letter_crate(crate) ? crate : crate + 64;
        // A crate that fills a pit vanishes and the pit becomes floor. On a target or floor, the
        // crate takes the form for that cell: 'C' (67) pushed onto a target is stored as 3, and
        // pushed off again it becomes 67.
        if (*dst == PIT)
            *dst = FLOOR;
        else if (*dst == DEEP_PIT)
            ; /* the crate falls in; the pit stays open */
        else if (*dst == TARGET)
            *dst = (unsigned char)(lettered ? letter - 64 : CRATE_ON_TARGET);
        else
            *dst = (unsigned char)(lettered ? letter : CRATE);
    }
    // Completion is sticky: pushing a crate off its target afterwards does not undo it.
    if (!ret->completed && !unfinished(ret))
        ret->completed = 1;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = tilesize * (params->w + 2) + 1;
    *y = tilesize * (params->h + 2) + 1;
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    // This call must come first, as the loop below derives other colours from the background,
    // highlight and lowlight entries.
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    for (int i = 0; i < 3; i++) {
        float low = ret[COL_LOWLIGHT * 3 + i];
        ret[COL_TARGET * 3 + i] = low;
        ret[COL_PIT * 3 + i] = low * 0.5F;
        ret[COL_DEEP_PIT * 3 + i] = 0.0F;
        ret[COL_LETTER * 3 + i] = 1.0F;
        ret[COL_UNUSED * 3 + i] = low;
        ret[COL_OUTLINE * 3 + i] = 0.0F;
        // Three parts background to one part highlight, so the face of a wall is a little nearer
        // the highlight than the floor is.
        ret[COL_WALL * 3 + i] =
            (3 * ret[COL_BACKGROUND * 3 + i] + ret[COL_HIGHLIGHT * 3 + i]) / 4;
    }
    set_colour(ret, COL_CRATE, 0.6F, 0.3F, 0.0F);
    set_colour(ret, COL_PLAYER, 0.0F, 1.0F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->w = state->w;
    ds->h = state->h;
    // The tile size is unknown until game_set_size stores it, which has to happen before any
    // drawing or mouse handling uses it.
    ds->tilesize = 0;
    ds->started = false;
    int n = state->w * state->h;
    ds->cache = snewn(n, unsigned short);
    for (int i = 0; i < n; i++)
        ds->cache[i] = 33; /* no cell draws as this */
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->cache);
    sfree(ds);
}

// Repaints one cell from a drawing value: a cell code in the low byte, with 0x100 for the flash.
// Drawing stays inside the grid lines, and the value is stored in the cache at the end so that
// game_redraw can skip the cell next time.
static void draw_cell(drawing *dr, game_drawstate *ds, int x, int y, int v)
{
    int ts = ds->tilesize;
    int X = (x + 1) * ts, Y = (y + 1) * ts;
    bool flash = (v & 0x100) != 0;
    int c = v & 0xFF;
    clip(dr, X + 1, Y + 1, ts - 1, ts - 1);
    draw_rect(dr, X + 1, Y + 1, ts - 1, ts - 1, flash ? COL_HIGHLIGHT : COL_BACKGROUND);
    int cx = X + ts / 2, cy = Y + ts / 2;
    if (c == WALL) {
        // The first triangle covers the lower right half in lowlight. Replacing its first corner
        // with the top left one gives the upper left half in highlight, and the face drawn over
        // both leaves a raised edge. With 32-pixel tiles d is 3 and the face is 26 pixels wide.
        int coords[6] = {X + ts, Y + ts, X + ts, Y + 1, X + 1, Y + ts};
        draw_polygon(dr, coords, 3, COL_LOWLIGHT, COL_LOWLIGHT);
        coords[0] = X + 1;
        coords[1] = Y + 1;
        draw_polygon(dr, coords, 3, COL_HIGHLIGHT, COL_HIGHLIGHT);
        int d = ts / 10;
        draw_rect(dr, X + 1 + d, Y + 1 + d, ts - 2 * d, ts - 2 * d, COL_WALL);
    } else if (c == PIT || c == DEEP_PIT) {
        draw_circle(dr, cx, cy, ts * 3 / 7, c == PIT ? COL_PIT : COL_DEEP_PIT, COL_OUTLINE);
    } else {
        // Layers go from the bottom up: the target disc is larger than the player or crate disc,
        // so a ring of it stays visible around them.
        if (on_target(c) || c == PLAYER_ON_TARGET)
            draw_circle(dr, cx, cy, ts * 3 / 7, COL_TARGET, COL_OUTLINE);
        if (c == PLAYER || c == PLAYER_ON_TARGET)
            draw_circle(dr, cx, cy, ts / 3, COL_PLAYER, COL_OUTLINE);
        if (is_crate(c)) {
            draw_circle(dr, cx, cy, ts / 3, COL_CRATE, COL_OUTLINE);
            if (is_letter_crate(c) || is_letter_crate_on_target(c)) {
                char buf[2] = {(char)(is_letter_crate(c) ? c : c + 64), '\0'};
                draw_text(dr, cx, cy, FONT_VARIABLE, ts / 2,
                          ALIGN_VCENTRE | ALIGN_HCENTRE, COL_LETTER, buf);
            }
        }
    }
    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
    ds->cache[y * ds->w + x] = (unsigned short)v;
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *, float, float flashtime)
{
    int w = state->w, h = state->h, ts = ds->tilesize;
    // The flash has three phases of a third each: highlighted, normal, highlighted. At 0.05
    // seconds the quotient is 0 and the flash is on, at 0.15 it is 1 and off, at 0.25 it is 2 and
    // on again.
    bool flash = flashtime > 0 && ((int)(flashtime * 3 / FLASH_TIME)) % 2 == 0;

    // The background and grid lines are drawn once. Later redraws touch only the insides of cells,
    // so the lines survive. There is one more line than there are cells in each direction.
    if (!ds->started) {
        draw_rect(dr, 0, 0, ts * (w + 2) + 1, ts * (h + 2) + 1, COL_BACKGROUND);
        draw_update(dr, 0, 0, ts * (w + 2) + 1, ts * (h + 2) + 1);
        for (int i = 1; i <= h + 1; i++)
            draw_line(dr, ts, ts * i, (w + 1) * ts, ts * i, COL_LOWLIGHT);
        for (int i = 1; i <= w + 1; i++)
            draw_line(dr, ts * i, ts, ts * i, (h + 1) * ts, COL_LOWLIGHT);
        ds->started = true;
    }

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int v = state->grid[y * w + x];
            // Put the player back as a cell code for drawing, choosing the target form when a
            // target lies underneath.
            if (x == state->px && y == state->py)
                v = on_target(v) ? PLAYER_ON_TARGET : PLAYER;
            // The extra bit makes the value differ from the cached one, so every cell is repainted
            // when the flash turns on and again when it turns off.
            if (flash)
                v |= 0x100;
            if (ds->cache[y * w + x] != v)
                draw_cell(dr, ds, x, y, v);
        }
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    // Flashes only on the step that completes the warehouse, not on moves between two finished
    // states or back to an unfinished one.
    if (!oldstate->completed && newstate->completed)
        return FLASH_TIME;
    return 0.0F;
}

// A const object at namespace scope has internal linkage in C++ by default; this declaration gives
// the table external linkage so that other source files can refer to it.
extern const game cratepush;
const game cratepush = {
    .name = "Cratepush",
    .help_topic = "games.cratepush",
    .help_id = "cratepush",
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
};

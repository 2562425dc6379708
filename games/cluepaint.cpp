/*
 * cluepaint.cpp: the run-length picture puzzle.
 *
 * Beside every row and above every column stand the lengths of its runs of
 * filled cells, in order. The player marks cells filled or empty until the
 * picture matches every clue. Generated pictures are random blobs that a
 * line-by-line deduction solves completely, so each has one answer.
 *
 * Parameters: "WxH" (or "W" for a square), the width and height in cells.
 *
 * Description: W + H clue lists separated by '/', the W columns left to
 * right and then the H rows top to bottom. A list is its run lengths in
 * order joined by '.', e.g. "3.1"; an empty list (or "0") is a line
 * without filled cells.
 *
 * Moves: "FX,Y,W,H", "EX,Y,W,H" and "UX,Y,W,H" set the W x H rectangle
 * whose top left cell is column X, row Y to filled, empty or undecided;
 * "S" and one character per cell in row-major order, '1' filled and '0'
 * empty, is the solution.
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
#include "size_params.h"

/* Cell values of a position. */
#define EMPTY 0
#define FILLED 1
#define UNKNOWN 2

#define FLASH_TIME 0.13F

/* Beyond this the grid, its description and the drawing would be far
 * larger than any screen shows. */
#define MAX_CELLS 10000
#define MAX_GEN_SIDE 80

/* Random pictures that the line deduction solves grow rare quickly with
 * size, and on long thin grids; after this many cells' worth of attempts
 * the generator mends its last picture instead of drawing new ones. */
#define ATTEMPT_CELLS 100000
#define MIN_ATTEMPTS 20

enum {
    COL_BACKGROUND,
    COL_EMPTY,
    COL_FULL,
    COL_TEXT,
    COL_UNKNOWN,
    COL_GRID,
    COL_CURSOR,
    COL_ERROR,
    NCOLOURS
};

struct game_params {
    int w, h;
};
static_assert(sizeof(game_params) == 2 * sizeof(int), "read and written by size_params");

/* The clues never change during play, so positions share them. */
struct cluepaint_clues {
    int refcount;
    std::vector<std::vector<int>> lines; /* columns left to right, then rows */
};

struct game_state {
    int w, h;
    unsigned char *grid;
    cluepaint_clues *clues;
    bool completed;
    bool used_solve;
};

struct game_ui {
    bool dragging;
    int drag_start_x, drag_start_y, drag_end_x, drag_end_y;
    int drag_code, release_code;
    int drag_value;
    int cur_x, cur_y;
    bool cur_visible;
};

struct game_drawstate {
    bool started;
    int w, h;
    int tilesize;
    unsigned char *visible;
    unsigned char *clue_error; /* per line, as last drawn; 255 = not drawn */
    int cur_x, cur_y;
};

/* Width in tiles of the clue margin beside a dimension of d cells. */
#define TLBORDER(d) ((d) / 5 + 2)

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 15;
    return ret;
}

static const int cluepaint_presets[] = {10, 15, 20};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(cluepaint_presets) / sizeof(*cluepaint_presets)))
        return false;
    game_params *ret = snew(game_params);
    ret->w = ret->h = cluepaint_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->w, ret->h);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static const char *validate_params(const game_params *params, bool full)
{
    const int w = params->w, h = params->h;
    if (w <= 0 || h <= 0)
        return "Width and height must both be greater than zero";
    if (w > MAX_CELLS / h)
        return "Width and height must not be unreasonably large";
    /* Long narrow grids take the generator minutes; a description of a
     * larger grid is still accepted. */
    if (full && (w > MAX_GEN_SIDE || h > MAX_GEN_SIDE))
        return "Width and height must be at most 80";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Line deduction and solver.                                             */

/* Knowledge of a cell while solving. */
enum { K_UNKNOWN = 0, K_FULL = 1, K_EMPTY = 2 };

namespace {

/*
 * Deduces what every arrangement of the runs that agrees with the known
 * cells has in common. Rather than listing the arrangements (their number
 * grows exponentially with the line), it finds for each cell whether some
 * agreeing arrangement fills it and whether some leaves it empty, from the
 * arrangements of the runs before and after it; that decides exactly the
 * cells the listing would. Gives whether any cell changed.
 */
class line_solver {
  public:
    bool do_row(unsigned char *cells, int n, int stride, const std::vector<int> &runs)
    {
        const int k = (int)runs.size();
        line.resize((size_t)n);
        for (int i = 0; i < n; i++)
            line[(size_t)i] = cells[(size_t)i * (size_t)stride];
        const size_t cols = (size_t)n + 1;
        fwd.assign((size_t)(k + 1) * cols, 0);
        bwd.assign((size_t)(k + 1) * cols, 0);
        /* Cells known filled at or before i, for "can [s, e) all fill". */
        empties.assign(cols, 0);
        for (int i = 0; i < n; i++)
            empties[(size_t)i + 1] = empties[(size_t)i] + (line[(size_t)i] == K_EMPTY);

        auto can_empty = [&](int i) { return line[(size_t)i] != K_FULL; };
        auto can_fill = [&](int s, int e) { return empties[(size_t)e] == empties[(size_t)s]; };
        auto F = [&](int j, int i) -> unsigned char & { return fwd[(size_t)j * cols + (size_t)i]; };
        auto B = [&](int j, int i) -> unsigned char & { return bwd[(size_t)j * cols + (size_t)i]; };

        /* F(j, i): cells [0, i) agree with runs 0..j-1 placed in them and
         * every other cell of them empty. */
        F(0, 0) = 1;
        for (int i = 1; i <= n; i++)
            F(0, i) = F(0, i - 1) && can_empty(i - 1);
        for (int j = 1; j <= k; j++) {
            int r = runs[(size_t)j - 1];
            for (int i = 1; i <= n; i++) {
                bool ok = F(j, i - 1) && can_empty(i - 1);
                int s = i - r;
                if (!ok && s >= 0 && can_fill(s, i)) {
                    if (j == 1)
                        ok = F(0, s);
                    else
                        ok = s >= 1 && can_empty(s - 1) && F(j - 1, s - 1);
                }
                F(j, i) = ok;
            }
        }
        /* B(j, i): cells [i, n) agree with runs j..k-1 placed in them. */
        B(k, n) = 1;
        for (int i = n - 1; i >= 0; i--)
            B(k, i) = B(k, i + 1) && can_empty(i);
        for (int j = k - 1; j >= 0; j--) {
            int r = runs[(size_t)j];
            for (int i = n - 1; i >= 0; i--) {
                bool ok = B(j, i + 1) && can_empty(i);
                int e = i + r;
                if (!ok && e <= n && can_fill(i, e)) {
                    if (j == k - 1)
                        ok = B(k, e);
                    else
                        ok = e < n && can_empty(e) && B(j + 1, e + 1);
                }
                B(j, i) = ok;
            }
        }

        may_fill.assign(cols, 0); /* difference array of fillable spans */
        may_empty.assign((size_t)n, 0);
        for (int c = 0; c < n; c++) {
            if (!can_empty(c))
                continue;
            for (int j = 0; j <= k; j++)
                if (F(j, c) && B(j, c + 1)) {
                    may_empty[(size_t)c] = 1;
                    break;
                }
        }
        for (int j = 0; j < k; j++) {
            int r = runs[(size_t)j];
            for (int s = 0; s + r <= n; s++) {
                int e = s + r;
                if (!can_fill(s, e))
                    continue;
                bool left = j == 0 ? F(0, s) != 0 : (s >= 1 && can_empty(s - 1) && F(j, s - 1));
                if (!left)
                    continue;
                bool right = j == k - 1 ? B(k, e) != 0
                                        : (e < n && can_empty(e) && B(j + 1, e + 1));
                if (!right)
                    continue;
                may_fill[(size_t)s]++;
                may_fill[(size_t)e]--;
            }
        }

        bool changed = false;
        int depth = 0;
        for (int i = 0; i < n; i++) {
            depth += may_fill[(size_t)i];
            if (line[(size_t)i] != K_UNKNOWN)
                continue;
            bool f = depth > 0, e = may_empty[(size_t)i] != 0;
            if (f != e) {
                cells[(size_t)i * (size_t)stride] = f ? K_FULL : K_EMPTY;
                changed = true;
            }
        }
        return changed;
    }

  private:
    std::vector<unsigned char> line, fwd, bwd, may_empty;
    std::vector<int> empties, may_fill;
};

} // namespace

/*
 * Solves from the clues alone: passes over every row, then every column,
 * until a whole pass learns nothing. Gives the knowledge grid (row-major);
 * true when every cell was decided.
 */
static bool solve_puzzle(int w, int h, const std::vector<std::vector<int>> &lines,
                         std::vector<unsigned char> &grid)
{
    grid.assign((size_t)(w * h), K_UNKNOWN);
    line_solver ls;
    bool changed;
    do {
        changed = false;
        for (int y = 0; y < h; y++)
            changed |= ls.do_row(grid.data() + (size_t)y * (size_t)w, w, 1,
                                 lines[(size_t)(w + y)]);
        for (int x = 0; x < w; x++)
            changed |= ls.do_row(grid.data() + x, h, w, lines[(size_t)x]);
    } while (changed);
    for (unsigned char c : grid)
        if (c == K_UNKNOWN)
            return false;
    return true;
}

/* The runs of filled cells of a line of a picture (1 = filled). */
static std::vector<int> runs_of(const unsigned char *cells, int n, int stride)
{
    std::vector<int> runs;
    int run = 0;
    for (int i = 0; i <= n; i++) {
        if (i < n && cells[(size_t)i * (size_t)stride] == FILLED) {
            run++;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

/*
 * A random picture of blobs: random values, each replaced by the mean of
 * its neighbourhood, filled where at or above the median. The means are
 * kept as exact integers (scaled by 36, a multiple of every possible
 * neighbour count) so that every machine sorts and compares them alike.
 */
static void generate_picture(int w, int h, random_state *rs, std::vector<unsigned char> &pic)
{
    const int n = w * h;
    std::vector<long long> raw((size_t)n), smooth((size_t)n);
    for (int i = 0; i < n; i++)
        raw[(size_t)i] = (long long)random_upto(rs, 100000000UL);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            long long sum = 0;
            int count = 0;
            for (int dy = -1; dy <= 1; dy++) {
                if (h == 2 && dy != 0)
                    continue;
                for (int dx = -1; dx <= 1; dx++) {
                    if (w == 2 && dx != 0)
                        continue;
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || xx >= w || yy < 0 || yy >= h)
                        continue;
                    sum += raw[(size_t)(yy * w + xx)];
                    count++;
                }
            }
            smooth[(size_t)(y * w + x)] = sum * (36 / count);
        }
    }
    std::vector<long long> sorted = smooth;
    std::sort(sorted.begin(), sorted.end());
    long long threshold = sorted[(size_t)(n / 2)];
    pic.resize((size_t)n);
    for (int i = 0; i < n; i++)
        pic[(size_t)i] = smooth[(size_t)i] >= threshold ? FILLED : EMPTY;
}

/* Every row (unless w <= 2) and every column (unless h <= 2) holds both a
 * filled and an empty cell. */
static bool picture_is_mixed(int w, int h, const std::vector<unsigned char> &pic)
{
    if (w > 2) {
        for (int y = 0; y < h; y++) {
            int filled = 0;
            for (int x = 0; x < w; x++)
                filled += pic[(size_t)(y * w + x)] == FILLED;
            if (filled == 0 || filled == w)
                return false;
        }
    }
    if (h > 2) {
        for (int x = 0; x < w; x++) {
            int filled = 0;
            for (int y = 0; y < h; y++)
                filled += pic[(size_t)(y * w + x)] == FILLED;
            if (filled == 0 || filled == h)
                return false;
        }
    }
    return true;
}

static std::vector<std::vector<int>> clues_of(int w, int h, const std::vector<unsigned char> &pic)
{
    std::vector<std::vector<int>> lines((size_t)(w + h));
    for (int x = 0; x < w; x++)
        lines[(size_t)x] = runs_of(pic.data() + x, h, w);
    for (int y = 0; y < h; y++)
        lines[(size_t)(w + y)] = runs_of(pic.data() + (size_t)y * (size_t)w, w, 1);
    return lines;
}

/*
 * A random row whose clue leaves no freedom: runs separated by single
 * empty cells, reaching both ends. Rows of three or more cells get at least
 * two runs, so they hold both colours.
 */
static void decided_row(unsigned char *row, int w, random_state *rs)
{
    int i = 0;
    while (i < w) {
        const int left = w - i;
        int r = 1;
        if (left > 1) {
            /* Not one short of the end: that would leave a lone empty
             * cell there, and a run could then slide into it. */
            do {
                r = 1 + (int)random_upto(rs, (unsigned long)left);
            } while (r == left - 1 || (i == 0 && w >= 3 && r == left));
        }
        for (int k = 0; k < r; k++)
            row[i + k] = FILLED;
        i += r;
        if (i < w)
            row[i++] = EMPTY;
    }
}

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int w = params->w, h = params->h, n = w * h;
    std::vector<unsigned char> pic, solved;
    std::vector<std::vector<int>> lines;
    const int max_attempts = std::max(MIN_ATTEMPTS, ATTEMPT_CELLS / n);
    bool found = false;
    for (int attempt = 0; attempt < max_attempts && !found; attempt++) {
        generate_picture(w, h, rs, pic);
        if (!picture_is_mixed(w, h, pic))
            continue;
        lines = clues_of(w, h, pic);
        found = solve_puzzle(w, h, lines, solved);
    }
    /* Large or long thin grids may go without a solvable picture for a
     * very long time: then rows the deduction cannot finish are replaced,
     * one at a time, by rows their clue alone decides. Each row is
     * replaced at most once, so this ends within h steps. */
    while (!found) {
        lines = clues_of(w, h, pic);
        if (solve_puzzle(w, h, lines, solved))
            break;
        std::vector<int> open_rows;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (solved[(size_t)(y * w + x)] == K_UNKNOWN) {
                    open_rows.push_back(y);
                    break;
                }
        assert(!open_rows.empty());
        int y = open_rows[(size_t)random_upto(rs, (unsigned long)open_rows.size())];
        decided_row(pic.data() + (size_t)y * (size_t)w, w, rs);
    }

    std::string a = "S";
    for (int i = 0; i < n; i++)
        a += pic[(size_t)i] == FILLED ? '1' : '0';
    *aux = dupstr(a.c_str());

    std::string desc;
    char buf[40];
    for (size_t i = 0; i < lines.size(); i++) {
        for (size_t j = 0; j < lines[i].size(); j++) {
            std::snprintf(buf, sizeof(buf), "%s%d", j ? "." : "", lines[i][j]);
            desc += buf;
        }
        if (i + 1 < lines.size())
            desc += '/';
    }
    return dupstr(desc.c_str());
}

/* ---------------------------------------------------------------------- */
/* Descriptions.                                                          */

static const char *validate_desc(const game_params *params, const char *desc)
{
    const int w = params->w, h = params->h;
    const char *p = desc;
    for (int i = 0; i < w + h; i++) {
        const int len = i < w ? h : w;
        if (std::isdigit((unsigned char)*p)) {
            int room = len + 1;
            for (;;) {
                int num;
                read_decimal(&p, MAX_CELLS, &num);
                if (num >= room)
                    return i < w ? "at least one column contains more numbers than will fit"
                                 : "at least one row contains more numbers than will fit";
                room -= num + 1;
                if (*p != '.')
                    break;
                p++;
                /* A dot must lead to another number. */
                if (!std::isdigit((unsigned char)*p))
                    return "unrecognised character in game specification";
            }
        }
        if (i < w + h - 1) {
            if (*p == '/')
                p++;
            else if (!*p)
                return "too few row/column specifications";
            else
                return "unrecognised character in game specification";
        } else {
            if (*p == '/')
                return "too many row/column specifications";
            if (*p)
                return "unrecognised character in game specification";
        }
    }
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int w = params->w, h = params->h;
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->grid = snewn(w * h, unsigned char);
    std::memset(state->grid, UNKNOWN, (size_t)(w * h));
    state->clues = new cluepaint_clues;
    state->clues->refcount = 1;
    state->clues->lines.resize((size_t)(w + h));
    const char *p = desc;
    for (int i = 0; i < w + h; i++) {
        std::vector<int> &line = state->clues->lines[(size_t)i];
        if (std::isdigit((unsigned char)*p)) {
            for (;;) {
                int num;
                read_decimal(&p, MAX_CELLS, &num);
                /* A zero run is no run: "0" is a way of writing an empty
                 * line, which the completion check must see as one. */
                if (num > 0)
                    line.push_back(num);
                if (*p != '.')
                    break;
                p++;
            }
        }
        if (*p)
            p++;
    }
    state->completed = state->used_solve = false;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->grid = snewn(state->w * state->h, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)(state->w * state->h));
    ret->clues->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    if (--state->clues->refcount <= 0)
        delete state->clues;
    sfree(state->grid);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Solve.                                                                 */

static char *solve_game(const game_state *orig, const game_state *, const char *aux,
                        const char **error)
{
    const int w = orig->w, h = orig->h, n = w * h;
    /* The stored solution comes back from save files too, so it is used
     * only when it has this grid's shape. */
    bool aux_ok = aux && aux[0] == 'S' && std::strlen(aux) == (size_t)n + 1;
    for (int i = 1; aux_ok && i <= n; i++)
        if (aux[i] != '0' && aux[i] != '1')
            aux_ok = false;
    if (aux_ok)
        return dupstr(aux);

    std::vector<unsigned char> grid;
    bool solved = solve_puzzle(w, h, orig->clues->lines, grid);
    /* Clues that no picture meets can still leave every cell decided
     * (lines without a fitting placement learn nothing), so the result is
     * checked against every clue before it is offered. */
    if (solved) {
        std::vector<unsigned char> pic((size_t)n);
        for (int i = 0; i < n; i++)
            pic[(size_t)i] = grid[(size_t)i] == K_FULL ? FILLED : EMPTY;
        solved = clues_of(w, h, pic) == orig->clues->lines;
    }
    if (!solved) {
        *error = "Solving algorithm cannot complete this puzzle";
        return nullptr;
    }
    std::string move = "S";
    for (int i = 0; i < n; i++)
        move += grid[(size_t)i] == K_FULL ? '1' : '0';
    return dupstr(move.c_str());
}

static bool game_can_format_as_text_now(const game_params *)
{
    return false;
}

/* ---------------------------------------------------------------------- */
/* Interface state.                                                       */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->dragging = false;
    ui->drag_start_x = ui->drag_start_y = ui->drag_end_x = ui->drag_end_y = 0;
    ui->drag_code = ui->release_code = 0;
    ui->drag_value = UNKNOWN;
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->used_solve)
        game_completed();
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

/* Floor division: a pointer left of or above the grid is outside it, not
 * in its first column or row. */
static int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

static void drag_to(const game_state *state, game_ui *ui, int x, int y)
{
    const int w = state->w, h = state->h;
    x = std::max(0, std::min(w - 1, x));
    y = std::max(0, std::min(h - 1, y));
    if (ui->drag_value != UNKNOWN) {
        /* Filled and empty are painted along a straight line only. */
        if (std::abs(y - ui->drag_start_y) < std::abs(x - ui->drag_start_x))
            y = ui->drag_start_y;
        else
            x = ui->drag_start_x;
    }
    ui->drag_end_x = x;
    ui->drag_end_y = y;
}

static char *rect_move(int value, int x, int y, int rw, int rh)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%d,%d,%d,%d",
                  value == FILLED ? 'F' : value == EMPTY ? 'E' : 'U', x, y, rw, rh);
    return dupstr(buf);
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int w = state->w, h = state->h;
    button &= ~KEYMOD_MASK;

    const int ts = ds ? ds->tilesize : 0;
    int cx = -1, cy = -1;
    if (ts > 0) {
        const int b = 3 * ts / 4, g = ts / 2;
        cx = floor_div(x - (b + g + ts * TLBORDER(w)), ts);
        cy = floor_div(y - (b + g + ts * TLBORDER(h)), ts);
    }

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT ||
        button == MOUSE_PRESS_MIDDLE) {
        if (ts <= 0 || cx < 0 || cx >= w || cy < 0 || cy >= h)
            return nullptr;
        ui->dragging = true;
        if (button == MOUSE_PRESS_LEFT) {
            ui->drag_value = FILLED;
            ui->drag_code = MOUSE_DRAG_LEFT;
            ui->release_code = MOUSE_RELEASE_LEFT;
        } else if (button == MOUSE_PRESS_RIGHT) {
            ui->drag_value = EMPTY;
            ui->drag_code = MOUSE_DRAG_RIGHT;
            ui->release_code = MOUSE_RELEASE_RIGHT;
        } else {
            ui->drag_value = UNKNOWN;
            ui->drag_code = MOUSE_DRAG_MIDDLE;
            ui->release_code = MOUSE_RELEASE_MIDDLE;
        }
        ui->drag_start_x = ui->drag_end_x = cx;
        ui->drag_start_y = ui->drag_end_y = cy;
        ui->cur_visible = false;
        return MOVE_UI_UPDATE;
    }

    if (ui->dragging && button == ui->drag_code) {
        if (ts > 0)
            drag_to(state, ui, cx, cy);
        return MOVE_UI_UPDATE;
    }

    if (ui->dragging && button == ui->release_code) {
        if (ts > 0)
            drag_to(state, ui, cx, cy);
        ui->dragging = false;
        int x1 = std::min(ui->drag_start_x, ui->drag_end_x);
        int x2 = std::max(ui->drag_start_x, ui->drag_end_x);
        int y1 = std::min(ui->drag_start_y, ui->drag_end_y);
        int y2 = std::max(ui->drag_start_y, ui->drag_end_y);
        bool changes = false;
        for (int yy = y1; yy <= y2; yy++)
            for (int xx = x1; xx <= x2; xx++)
                if (state->grid[yy * w + xx] != ui->drag_value)
                    changes = true;
        if (!changes)
            return MOVE_UI_UPDATE;
        return rect_move(ui->drag_value, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    }

    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button)) {
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        int now = state->grid[ui->cur_y * w + ui->cur_x], next;
        if (button == CURSOR_SELECT)
            next = now == UNKNOWN ? FILLED : now == FILLED ? EMPTY : UNKNOWN;
        else
            next = now == UNKNOWN ? EMPTY : now == EMPTY ? FILLED : UNKNOWN;
        return rect_move(next, ui->cur_x, ui->cur_y, 1, 1);
    }

    return nullptr;
}

/* Whether every line's runs equal its clue; a line with an undecided
 * cell never matches. */
static bool grid_matches_clues(const game_state *state)
{
    const int w = state->w, h = state->h;
    for (int i = 0; i < w + h; i++) {
        const unsigned char *start = i < w ? state->grid + i : state->grid + (i - w) * w;
        int n = i < w ? h : w, stride = i < w ? w : 1;
        for (int j = 0; j < n; j++)
            if (start[(size_t)j * (size_t)stride] == UNKNOWN)
                return false;
        if (runs_of(start, n, stride) != state->clues->lines[(size_t)i])
            return false;
    }
    return true;
}

static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->w, h = from->h, n = w * h;
    if (move[0] == 'S') {
        if (std::strlen(move + 1) != (size_t)n)
            return nullptr;
        game_state *ret = dup_game(from);
        for (int i = 0; i < n; i++)
            ret->grid[i] = move[i + 1] == '1' ? FILLED : EMPTY;
        ret->completed = ret->used_solve = true;
        return ret;
    }
    if (move[0] != 'F' && move[0] != 'E' && move[0] != 'U')
        return nullptr;
    const int value = move[0] == 'F' ? FILLED : move[0] == 'E' ? EMPTY : UNKNOWN;
    const char *p = move + 1;
    int x, y, rw, rh;
    if (!read_decimal(&p, MAX_CELLS, &x) || *p++ != ',' || !read_decimal(&p, MAX_CELLS, &y) ||
        *p++ != ',' || !read_decimal(&p, MAX_CELLS, &rw) || *p++ != ',' ||
        !read_decimal(&p, MAX_CELLS, &rh) || *p)
        return nullptr;
    if (x + rw > w || y + rh > h)
        return nullptr;
    game_state *ret = dup_game(from);
    for (int yy = y; yy < y + rh; yy++)
        for (int xx = x; xx < x + rw; xx++)
            ret->grid[yy * w + xx] = (unsigned char)value;
    if (!ret->completed && grid_matches_clues(ret))
        ret->completed = true;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    const int ts = tilesize, b = 3 * ts / 4, g = ts / 2;
    *x = 2 * b + g + ts * (TLBORDER(params->w) + params->w);
    *y = 2 * b + g + ts * (TLBORDER(params->h) + params->h);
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
    set_colour(ret, COL_EMPTY, 1.0F, 1.0F, 1.0F);
    set_colour(ret, COL_FULL, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_TEXT, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_UNKNOWN, 0.5F, 0.5F, 0.5F);
    set_colour(ret, COL_GRID, 0.3F, 0.3F, 0.3F);
    set_colour(ret, COL_CURSOR, 1.0F, 0.25F, 0.25F);
    /* Clues a line can no longer meet. */
    set_colour(ret, COL_ERROR, 0.8F, 0.0F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const int n = state->w * state->h;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    ds->tilesize = 0;
    ds->visible = snewn(n, unsigned char);
    std::memset(ds->visible, 255, (size_t)n);
    ds->clue_error = snewn(state->w + state->h, unsigned char);
    std::memset(ds->clue_error, 255, (size_t)(state->w + state->h));
    ds->cur_x = ds->cur_y = -1;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->visible);
    sfree(ds->clue_error);
    sfree(ds);
}

static void draw_cell(drawing *dr, game_drawstate *ds, int x, int y, int value, bool cursor)
{
    const int ts = ds->tilesize, b = 3 * ts / 4, g = ts / 2;
    const int px = b + g + ts * (TLBORDER(ds->w) + x);
    const int py = b + g + ts * (TLBORDER(ds->h) + y);
    draw_rect(dr, px, py, ts, ts, COL_GRID);

    /* Thicker lines between groups of five. */
    int ix = px + 1, iy = py + 1, iw = ts - 1, ih = ts - 1;
    if (x % 5 == 0) {
        ix++;
        iw--;
    }
    if (x % 5 == 4 || x == ds->w - 1)
        iw--;
    if (y % 5 == 0) {
        iy++;
        ih--;
    }
    if (y % 5 == 4 || y == ds->h - 1)
        ih--;
    draw_rect(dr, ix, iy, iw, ih,
              value == FILLED ? COL_FULL : value == EMPTY ? COL_EMPTY : COL_UNKNOWN);
    if (cursor) {
        draw_rect_outline(dr, ix, iy, iw, ih, COL_CURSOR);
        draw_rect_outline(dr, ix + 1, iy + 1, iw - 2, ih - 2, COL_CURSOR);
    }
    draw_update(dr, px, py, ts, ts);
}

/*
 * The clue numbers of line i, the last one next to the grid. They are
 * spaced across the clue margin of their own side: the margin beside the
 * rows is as wide as the row length calls for, so a row's numbers are
 * fitted to it rather than to the margin above the columns.
 */
static void draw_clues(drawing *dr, const game_drawstate *ds, int i,
                       const std::vector<int> &clue, bool error)
{
    const int ts = ds->tilesize, b = 3 * ts / 4, g = ts / 2;
    const int w = ds->w, h = ds->h, k = (int)clue.size();
    const bool column = i < w;
    /* The line's strip of the clue margin, up to the grid's frame. */
    int sx, sy, sw, sh;
    if (column) {
        sx = b + g + ts * (TLBORDER(w) + i), sy = 0, sw = ts;
        sh = b + g + ts * TLBORDER(h) - 1;
    } else {
        sx = 0, sy = b + g + ts * (TLBORDER(h) + (i - w)), sh = ts;
        sw = b + g + ts * TLBORDER(w) - 1;
    }
    clip(dr, sx, sy, sw, sh);
    draw_rect(dr, sx, sy, sw, sh, COL_BACKGROUND);
    const int margin = column ? TLBORDER(h) : TLBORDER(w);
    const int nfit = std::max(std::max(k, margin) - 1, 1);
    /* Half a tile is too small to read once the tiles shrink to fit a
     * large grid on the small screen: small tiles get up to 9 pixels, as
     * far as the spacing of this line's numbers leaves room. */
    const int spacing = ts * (margin - 1) / nfit;
    const int fontsize = std::max(ts / 2, std::min(std::min(ts - 1, 9), spacing));
    char buf[40];
    for (int j = 0; j < k; j++) {
        int x, y;
        int back = ((k - 1 - j) * ts * (margin - 1)) / nfit;
        if (column) {
            x = b + g + ts * (TLBORDER(w) + i);
            y = b + ts * (margin - 1) - back;
        } else {
            y = b + g + ts * (TLBORDER(h) + (i - w));
            x = b + ts * (margin - 1) - back;
        }
        std::snprintf(buf, sizeof(buf), "%d", clue[(size_t)j]);
        /* Two digits in the enlarged font would run into the neighbours. */
        int size = clue[(size_t)j] >= 10 ? std::max(ts / 2, fontsize * 3 / 4) : fontsize;
        draw_text(dr, x + ts / 2, y + ts / 2, FONT_VARIABLE, size,
                  ALIGN_HCENTRE | ALIGN_VCENTRE, error ? COL_ERROR : COL_TEXT, buf);
    }
    unclip(dr);
    draw_update(dr, sx, sy, sw, sh);
}

/*
 * Whether the runs of a line can still be placed over what the player has
 * decided: every filled cell inside a run, no run over an empty cell. Only
 * then can the line still meet its clue; too many filled cells, a run too
 * long or runs in the wrong order all fail here.
 */
static bool line_possible(const unsigned char *cells, int n, int stride,
                          const std::vector<int> &runs)
{
    const int k = (int)runs.size();
    /* can[j][i]: runs j.. fit into cells i.. */
    std::vector<std::vector<char>> can((size_t)k + 1, std::vector<char>((size_t)n + 2, 0));
    auto at = [&](int i) { return cells[(size_t)i * (size_t)stride]; };
    can[(size_t)k][(size_t)n] = can[(size_t)k][(size_t)n + 1] = 1;
    for (int i = n - 1; i >= 0; i--)
        can[(size_t)k][(size_t)i] = at(i) != FILLED && can[(size_t)k][(size_t)i + 1];
    for (int j = k - 1; j >= 0; j--) {
        const int r = runs[(size_t)j];
        for (int i = n - 1; i >= 0; i--) {
            bool ok = at(i) != FILLED && can[(size_t)j][(size_t)i + 1];
            if (!ok && i + r <= n) {
                bool fits = true;
                for (int c = i; c < i + r && fits; c++)
                    fits = at(c) != EMPTY;
                if (fits) {
                    if (i + r == n)
                        ok = j == k - 1;
                    else
                        ok = at(i + r) != FILLED && can[(size_t)j + 1][(size_t)(i + r + 1)];
                }
            }
            can[(size_t)j][(size_t)i] = ok;
        }
    }
    return can[0][0] != 0;
}


static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flash_time)
{
    const int w = state->w, h = state->h, ts = ds->tilesize;
    const int b = 3 * ts / 4, g = ts / 2;

    if (!ds->started) {
        game_params p{w, h};
        int aw, ah;
        game_compute_size(&p, ts, &aw, &ah);
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        const int gx = b + g + ts * TLBORDER(w), gy = b + g + ts * TLBORDER(h);
        draw_rect(dr, gx - 1, gy - 1, w * ts + 3, h * ts + 3, COL_GRID);
        draw_update(dr, 0, 0, aw, ah);
        ds->started = true;
        std::memset(ds->clue_error, 255, (size_t)(w + h));
    }

    /* Clues in red where the line can no longer meet them. */
    for (int i = 0; i < w + h; i++) {
        const std::vector<int> &runs = state->clues->lines[(size_t)i];
        const bool error = i < w ? !line_possible(state->grid + i, h, w, runs)
                                 : !line_possible(state->grid + (size_t)(i - w) * (size_t)w, w,
                                                  1, runs);
        if (ds->clue_error[i] != (unsigned char)error) {
            draw_clues(dr, ds, i, runs, error);
            ds->clue_error[i] = (unsigned char)error;
        }
    }

    int x1 = 0, x2 = -1, y1 = 0, y2 = -1;
    if (ui->dragging) {
        x1 = std::min(ui->drag_start_x, ui->drag_end_x);
        x2 = std::max(ui->drag_start_x, ui->drag_end_x);
        y1 = std::min(ui->drag_start_y, ui->drag_end_y);
        y2 = std::max(ui->drag_start_y, ui->drag_end_y);
    }
    const bool swap = flash_time > 0 &&
                      (flash_time <= FLASH_TIME / 3 || flash_time >= 2 * FLASH_TIME / 3);
    const int cur_x = ui->cur_visible ? ui->cur_x : -1;
    const int cur_y = ui->cur_visible ? ui->cur_y : -1;
    const bool cur_moved = cur_x != ds->cur_x || cur_y != ds->cur_y;

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int v = state->grid[y * w + x];
            if (x >= x1 && x <= x2 && y >= y1 && y <= y2)
                v = ui->drag_value;
            if (swap && v != UNKNOWN)
                v = v == FILLED ? EMPTY : FILLED;
            const bool here = x == cur_x && y == cur_y;
            const bool was = x == ds->cur_x && y == ds->cur_y;
            if (v != ds->visible[y * w + x] || (cur_moved && (here || was))) {
                draw_cell(dr, ds, x, y, v, here);
                ds->visible[y * w + x] = (unsigned char)v;
            }
        }
    }
    ds->cur_x = cur_x;
    ds->cur_y = cur_y;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->used_solve &&
        !newstate->used_solve)
        return FLASH_TIME;
    return 0.0F;
}

extern const game cluepaint;
const game cluepaint = {
    .name = "Cluepaint",
    .help_topic = "games.cluepaint",
    .help_id = "cluepaint",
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
    .game_can_format_as_text_now = game_can_format_as_text_now,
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

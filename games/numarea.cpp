/*
 * numarea.cpp: the region-size number puzzle.
 *
 * Every cell of a w x h grid holds a digit, and every maximal group of
 * orthogonally connected cells holding the same digit must have exactly
 * that many cells. Some digits are given; the player fills the rest,
 * several selected cells at once if wanted. Solver and generator:
 * numarea_solver.cpp.
 *
 * Parameters: "WxH" (or "W" for a square), the width and height in cells.
 *
 * Description: W * H digit characters in row-major order, '0' an empty
 * cell, else a given digit no larger than the largest of W, H and 3.
 *
 * Moves: "I,I,..._V" sets every listed cell to V (0 clears, at most 9);
 * each cell I is a row-major index written as a C integer literal
 * (decimal, 0x hexadecimal or 0 octal), the list ended by '_'. "s" and
 * W * H digits is the solver's full board.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsf.h"
#include "numarea_solver.h"
#include "orvanix.h"
#include "size_params.h"

/* The board maker starts again whenever a region outgrows the largest
 * digit, and the chance of getting through falls fast with the area:
 * beyond this a new puzzle takes seconds to minutes. */
#define MAX_GENERATED_CELLS 300

// In seconds. game_flash_length returns it and game_redraw splits it into thirds, so both must use
// this one constant.
#define FLASH_TIME 0.4F

enum {
    COL_BACKGROUND,
    COL_GRID,
    COL_SELECTED,
    COL_CORRECT,
    COL_OVERSIZED,
    COL_USER,
    COL_CURSOR,
    COL_ERROR,
    // Stays last, because its value is the number of colours: game_colours sizes its array from
    // it, and the entries above index that array in steps of three floats.
    NCOLOURS
};

/* Cell flags of the draw cache. */
#define F_TOP 1
#define F_BOTTOM 2
#define F_LEFT 4
#define F_RIGHT 8
#define F_CORNER_TR 0x10
#define F_CORNER_BR 0x20
#define F_CORNER_TL 0x40
#define F_CORNER_BL 0x80
#define F_SELECTED 0x100
#define F_CORRECT 0x200
#define F_OVERSIZED 0x400
#define F_USER 0x800
#define F_CURSOR 0x1000
#define F_ERROR 0x2000 /* the cell's region breaks its number */

/* Border bits between a cell and its right / lower neighbour. */
#define BORDER_RIGHT 1
#define BORDER_DOWN 2

struct game_params {
    int w, h;
};
static_assert(sizeof(game_params) == 2 * sizeof(int), "read and written by size_params");

// The givens, held once for all states of a game. dup_game adds a reference and free_game drops
// one; the last state to go frees both the array and this struct. Nothing may write to clues after
// new_game, since every position of the game reads it.
struct shared_clues {
    int refcount;
    int h, w;
    int *clues;
};

// One position in the undo history. board belongs to this state alone and starts as a copy of the
// clues, with 0 for an empty cell. Both flags are carried forward by dup_game, so once set they
// hold for every later move.
struct game_state {
    int *board;
    shared_clues *shared;
    bool completed;
    bool cheated;
};

// Selection and cursor, kept apart from game_state so that changing them adds nothing to the undo
// history. n repeats the cell count because clear_selection and any_selected get no state to take
// it from.
struct game_ui {
    unsigned char *sel; /* w*h flags */
    int n;
    int cur_x, cur_y;
    bool cur_visible;
};

/* The largest digit a w x h grid can use (and that input accepts). */
static int max_digit(int w, int h)
{
    // The floor of 3 matters on tiny grids and the cap of 9 on large ones, as a cell is stored and
    // typed as one character: 2x2 gives 3, 7x9 gives 9 and 13x17 also gives 9.
    int m = std::max(std::max(w, h), 3);
    return std::min(m, 9);
}

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = 13;
    ret->h = 9;
    return ret;
}

static const struct {
    int h, w;
} presets[] = {{7, 9}, {9, 13}, {13, 17}};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(presets) / sizeof(presets[0])))
        return false;
    game_params *ret = snew(game_params);
    ret->h = presets[i].h;
    ret->w = presets[i].w;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->h, ret->w);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (params->w < 1)
        return "Width must be at least one";
    if (params->h < 1)
        return "Height must be at least one";
    // Dividing instead of multiplying keeps the test itself from overflowing, and the height check
    // above rules out division by zero. With h = 9 the widest grid let through is 1111. The
    // products w * h elsewhere rely on this bound.
    if (params->w > MAX_CELLS / params->h)
        return "Width and height must not be unreasonably large";
    // Applies only when a puzzle is to be generated, so a larger grid can still be played from a
    // ready description. The product cannot overflow here because the previous test has passed.
    if (full && params->w * params->h > MAX_GENERATED_CELLS)
        return "Width times height must be at most 300 for a new puzzle";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                             */

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    min_digit_to_input = 1;
    max_digit_to_input = 9;
    return numarea_generate(params->w, params->h, rs);
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    int w = params->w, h = params->h, n = w * h;
    int limit = std::max(std::max(w, h), 3);
    for (int i = 0; i < n; i++) {
        char c = desc[i];
        // The terminator is tested before anything else, so the loop stops at the end of a short
        // string. After a full loop desc[n] can be read, because n characters before it were not
        // the terminator.
        if (!c)
            return "string too short";
        if (c < '0' || c > '9')
            return "non-digit in string";
        if (c - '0' > limit)
            return "too large digit in string";
    }
    if (desc[n])
        return "string too long";
    min_digit_to_input = 1;
    max_digit_to_input = 9;
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    int w = params->w, h = params->h, n = w * h;
    shared_clues *sh = snew(shared_clues);
    sh->refcount = 1;
    sh->w = w;
    sh->h = h;
    sh->clues = snewn(n, int);
    for (int i = 0; i < n; i++)
        sh->clues[i] = desc[i] - '0';
    game_state *state = snew(game_state);
    state->shared = sh;
    state->board = snewn(n, int);
    std::memcpy(state->board, sh->clues, (size_t)n * sizeof(int));
    state->completed = state->cheated = false;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int n = state->shared->w * state->shared->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct copy has duplicated two pointers. The shared clues get one more reference, and
    // board is replaced by a new array; otherwise both states would edit and later free the same
    // one.
    ret->shared->refcount++;
    ret->board = snewn(n, int);
    std::memcpy(ret->board, state->board, (size_t)n * sizeof(int));
    return ret;
}

static void free_game(game_state *state)
{
    if (--state->shared->refcount == 0) {
        sfree(state->shared->clues);
        sfree(state->shared);
    }
    sfree(state->board);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *,
                        const char *, const char **error)
{
    int w = orig->shared->w, h = orig->shared->h, n = w * h;
    std::vector<int> out((size_t)n);
    if (!numarea_solve(w, h, orig->shared->clues, out.data())) {
        /* A partial board would be marked as solved by the player's own
         * undo history; say plainly that the deduction ran out instead. */
        *error = "Sorry, I couldn't find a solution";
        return nullptr;
    }
    std::string move = "s";
    for (int i = 0; i < n; i++)
        move += (char)('0' + out[(size_t)i]);
    return dupstr(move.c_str());
}

static char *game_text_format(const game_state *state)
{
    int w = state->shared->w, h = state->shared->h;
    std::string border;
    for (int x = 0; x < w; x++)
        border += "+---";
    border += "+\n";
    std::string ret = border;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Each cell takes four characters, a bar, a space, the digit or a blank, and a space,
            // to line up with the +--- pieces of the border.
            int v = state->board[y * w + x];
            ret += "| ";
            ret += v ? (char)('0' + v) : ' ';
            ret += ' ';
        }
        ret += "|\n";
        ret += border;
    }
    return dupstr(ret.c_str());
}

static game_ui *new_ui(const game_state *state)
{
    int n = state->shared->w * state->shared->h;
    game_ui *ui = snew(game_ui);
    ui->n = n;
    ui->sel = snewn(n, unsigned char);
    std::memset(ui->sel, 0, (size_t)n);
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui->sel);
    sfree(ui);
}

static void clear_selection(game_ui *ui)
{
    std::memset(ui->sel, 0, (size_t)ui->n);
}

static bool any_selected(const game_ui *ui)
{
    for (int i = 0; i < ui->n; i++)
        if (ui->sel[i])
            return true;
    return false;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    // The selection goes with any change of position, undo and redo included, so a digit typed
    // next cannot land in cells picked for an earlier board.
    clear_selection(ui);
    // Fires on the step from unfinished to finished, unless the solution was filled in by the
    // solver. oldstate may be null, hence the test before its flag is read.
    if (newstate->completed && oldstate && !oldstate->completed &&
        !newstate->cheated)
        game_completed();
}

/* Whether every cell holds the size of its group. */
static bool board_complete(int w, int h, const int *board)
{
    int n = w * h;
    int *dsf = snew_dsf(n);
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w;
        // Empty cells are kept out of the merging by the board[i] test, so a pair of blanks does
        // not form a group.
        if (x + 1 < w && board[i] && board[i] == board[i + 1])
            dsf_merge(dsf, i, i + 1);
        if (y + 1 < h && board[i] && board[i] == board[i + w])
            dsf_merge(dsf, i, i + w);
    }
    bool ok = true;
    for (int i = 0; i < n && ok; i++)
        ok = board[i] != 0 && dsf_size(dsf, i) == board[i];
    sfree(dsf);
    return ok;
}

// drawn_value and drawn_flags record what is on screen for each cell, with -1 for a cell not drawn
// yet. dsf and border are work arrays that game_redraw fills anew each time; they live here to
// avoid allocating them for every frame.
struct game_drawstate {
    int tilesize;
    bool started;
    int h, w;
    int *drawn_value;
    int *drawn_flags;
    int *dsf;
    int *border;
};

#define TILESIZE (ds->tilesize)
#define BORDER (TILESIZE / 2)
#define COORD(x) ((x) * TILESIZE + BORDER)
// Inverse of COORD. Adding a tile before the division and taking 1 off afterwards keeps the margin
// out of column 0, because C++ division rounds towards zero. With 32-pixel tiles, x = 16 gives 0
// and x = 48 gives 1, while x = 15 gives -1.
#define FROMCOORD(x) (((x) + TILESIZE - BORDER) / TILESIZE - 1)

// Selecting and moving the cursor alter only ui and return MOVE_UI_UPDATE. A digit or a clearing
// key becomes a move string for execute_move, with cell numbers joined by commas, an underscore
// and the value: cells 7 and 8 set to 4 give "7,8_4".
static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int mx, int my,
                            int button)
{
    int w = state->shared->w, h = state->shared->h;
    const int *clues = state->shared->clues;
    button &= ~KEYMOD_MASK;

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_DRAG_LEFT) {
        // A press starts a new selection, while dragging adds to it. Given cells are passed over,
        // so a drag may cross them without selecting them.
        if (button == MOUSE_PRESS_LEFT)
            clear_selection(ui);
        int x = FROMCOORD(mx), y = FROMCOORD(my);
        if (x >= 0 && x < w && y >= 0 && y < h && !clues[y * w + x])
            ui->sel[y * w + x] = 1;
        ui->cur_visible = false;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        // The first press merely shows the cursor; from the second on it toggles the cell, so the
        // player does not change a cell without seeing which one.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
        } else {
            int i = ui->cur_y * w + ui->cur_x;
            if (!clues[i])
                ui->sel[i] = !ui->sel[i];
        }
        return MOVE_UI_UPDATE;
    }

    int value;
    // A typed 0 passes this test as well and clears cells like the erasing keys below, since 0
    // stands for an empty cell.
    if (button >= '0' && button <= '9' &&
        button - '0' <= max_digit(w, h))
        value = button - '0';
    else if (button == 8 || button == 127 || button == MOUSE_PRESS_MIDDLE)
        value = 0;
    else
        return nullptr;

    bool had_selection = any_selected(ui);
    std::string move;
    // Leaves out cells that already hold the value, so a key that changes nothing adds no step to
    // the undo history. The clue test is needed for the cursor, which can stand on a given cell
    // even though the selection cannot contain one.
    auto consider = [&](int i) {
        if (clues[i] || state->board[i] == value)
            return;
        if (!move.empty())
            move += ',';
        move += std::to_string(i);
    };
    if (had_selection) {
        for (int i = 0; i < w * h; i++)
            if (ui->sel[i])
                consider(i);
        clear_selection(ui);
    } else if (ui->cur_visible) {
        consider(ui->cur_y * w + ui->cur_x);
    }
    // With a selection there is still something to redraw, because it has just been cleared, even
    // if no cell changes its digit.
    if (move.empty())
        return had_selection ? MOVE_UI_UPDATE : nullptr;
    move += '_';
    move += std::to_string(value);
    return dupstr(move.c_str());
}

/* A C integer literal (decimal, 0x hexadecimal or 0 octal) starting at
 * p; -1 when there is none or it is out of range. */
static long read_literal(const char *p, const char **end)
{
    // strtol alone would accept leading spaces and a sign, so the first character must be a digit.
    if (*p < '0' || *p > '9') {
        *end = p;
        return -1;
    }
    // strtol sets errno on overflow but does not reset it on success, so an old value would look
    // like a range error.
    errno = 0;
    char *e;
    long v = std::strtol(p, &e, 0);
    *end = e;
    if (errno == ERANGE || e == p)
        return -1;
    return v;
}

// Applies either form of move to a copy of from and returns null for a malformed string. All
// parsing is finished before dup_game is called, so a rejected move leaves nothing to free.
static game_state *execute_move(const game_state *from, const char *move)
{
    int w = from->shared->w, h = from->shared->h, n = w * h;
    game_state *ret = nullptr;

    if (move[0] == 's') {
        if ((int)std::strlen(move + 1) != n)
            return nullptr;
        for (int i = 0; i < n; i++)
            if (move[1 + i] < '0' || move[1 + i] > '9')
                return nullptr;
        ret = dup_game(from);
        for (int i = 0; i < n; i++)
            ret->board[i] = move[1 + i] - '0';
        ret->cheated = true;
    } else {
        std::vector<int> cells;
        const char *p = move;
        for (;;) {
            const char *e;
            long idx = read_literal(p, &e);
            // Requiring a comma or underscore after each number also stops the scan at the end of
            // the string, before p could step past the terminator.
            if (idx < 0 || idx >= n || (*e != ',' && *e != '_'))
                return nullptr;
            cells.push_back((int)idx);
            p = e + 1;
            if (*e == '_')
                break;
        }
        const char *e;
        long value = read_literal(p, &e);
        if (value < 0 || value > 9 || *e)
            return nullptr;
        ret = dup_game(from);
        for (int i : cells)
            ret->board[i] = (int)value;
    }
    // The flag is set once and not taken back: later states inherit it through dup_game, even if
    // the player then alters the finished board.
    if (!ret->completed && board_complete(w, h, ret->board))
        ret->completed = true;
    return ret;
}

// One tile more than the grid in each direction leaves a margin of half a tile on every side,
// matching BORDER. A 13x9 grid with 32-pixel tiles needs 448x320.
static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    *x = (params->w + 1) * tilesize;
    *y = (params->h + 1) * tilesize;
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    float bg[3];
    frontend_default_colour(fe, bg);
    set_colour(ret, COL_BACKGROUND, bg[0], bg[1], bg[2]);
    set_colour(ret, COL_GRID, 0.0F, 0.0F, 0.0F);
    scale_colour(ret, COL_SELECTED, COL_BACKGROUND, 0.85F);
    scale_colour(ret, COL_CORRECT, COL_BACKGROUND, 0.9F);
    scale_colour(ret, COL_CURSOR, COL_BACKGROUND, 0.5F);
    set_colour(ret, COL_OVERSIZED, 1.0F, 0.85F * bg[1], 0.85F * bg[2]);
    set_colour(ret, COL_USER, 0.0F, 0.6F * bg[1], 0.0F);
    set_colour(ret, COL_ERROR, 0.9F, 0.0F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int w = state->shared->w, h = state->shared->h, n = w * h;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 32;
    ds->started = false;
    ds->w = w;
    ds->h = h;
    ds->drawn_value = snewn(n, int);
    ds->drawn_flags = snewn(n, int);
    for (int i = 0; i < n; i++)
        ds->drawn_value[i] = ds->drawn_flags[i] = -1;
    ds->dsf = snew_dsf(n);
    ds->border = snewn(n, int);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->drawn_value);
    sfree(ds->drawn_flags);
    sfree(ds->dsf);
    sfree(ds->border);
    sfree(ds);
}

static void draw_cell(drawing *dr, game_drawstate *ds, int x, int y, int value,
                      int flags)
{
    int ts = TILESIZE, T = ts < 64 ? 1 : ts / 32;
    int X = COORD(x), Y = COORD(y);
    int bg = (flags & F_SELECTED) ? COL_SELECTED
        : (flags & F_CORRECT)     ? COL_CORRECT
        : (flags & F_OVERSIZED)   ? COL_OVERSIZED
                                  : COL_BACKGROUND;

    clip(dr, X, Y, ts, ts);
    draw_rect(dr, X, Y, ts, ts, bg);
    draw_line(dr, X, Y, X + ts, Y, COL_GRID);
    draw_line(dr, X, Y, X, Y + ts, COL_GRID);
    if (value) {
        char buf[2] = {(char)('0' + value), '\0'};
        draw_text(dr, X + ts / 2, Y + ts / 2, FONT_VARIABLE, ts / 2,
                  ALIGN_VCENTRE | ALIGN_HCENTRE,
                  (flags & F_ERROR) ? COL_ERROR : (flags & F_USER) ? COL_USER : COL_GRID,
                  buf);
    }
    if (flags & F_LEFT)
        draw_rect(dr, X + 1, Y + 1, T, ts - 1, COL_GRID);
    if (flags & F_TOP)
        draw_rect(dr, X + 1, Y + 1, ts - 1, T, COL_GRID);
    if (flags & F_RIGHT)
        draw_rect(dr, X + ts - T, Y + 1, T, ts - 1, COL_GRID);
    if (flags & F_BOTTOM)
        draw_rect(dr, X + 1, Y + ts - T, ts - 1, T, COL_GRID);
    if (flags & F_CORNER_TL)
        draw_rect(dr, X + 1, Y + 1, T, T, COL_GRID);
    if (flags & F_CORNER_TR)
        draw_rect(dr, X + ts - T, Y + 1, T, T, COL_GRID);
    if (flags & F_CORNER_BL)
        draw_rect(dr, X + 1, Y + ts - T, T, T, COL_GRID);
    if (flags & F_CORNER_BR)
        draw_rect(dr, X + ts - T, Y + ts - T, T, T, COL_GRID);
    if (flags & F_CURSOR) {
        int off = ts / 8;
        draw_rect_outline(dr, X + off, Y + off, ts - 2 * off, ts - 2 * off,
                          COL_CURSOR);
    }
    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *ui, float,
                        float flashtime)
{
    int w = ds->w, h = ds->h, n = w * h, ts = TILESIZE;
    int T = ts < 64 ? 1 : ts / 32;
    const int *board = state->board;

    if (!ds->started) {
        draw_rect(dr, 0, 0, (w + 1) * ts, (h + 1) * ts, COL_BACKGROUND);
        draw_rect(dr, BORDER - T, BORDER - T, w * ts + 2 * T + 1,
                  h * ts + 2 * T + 1, COL_GRID);
        draw_update(dr, 0, 0, (w + 1) * ts, (h + 1) * ts);
        ds->started = true;
    }

    int *dsf = ds->dsf;
    dsf_init(dsf, n);
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w;
        if (x + 1 < w && board[i] && board[i] == board[i + 1])
            dsf_merge(dsf, i, i + 1);
        if (y + 1 < h && board[i] && board[i] == board[i + w])
            dsf_merge(dsf, i, i + w);
    }
    auto full = [&](int i) {
        return board[i] != 0 && dsf_size(dsf, i) >= board[i];
    };
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w, a = board[i];
        ds->border[i] = 0;
        for (int k = 0; k < 2; k++) {
            int j;
            if (k == 0 && x + 1 < w)
                j = i + 1;
            else if (k == 1 && y + 1 < h)
                j = i + w;
            else
                continue;
            int b = board[j];
            if (a == b)
                continue;
            if ((b != 0 && full(j)) || (a != 0 && (b != 0 || full(i))))
                ds->border[i] |= (k == 0 ? BORDER_RIGHT : BORDER_DOWN);
        }
    }

    /* Regions that break their number whatever else is filled in: larger
     * than it, or smaller with no empty cell beside them to grow into. */
    std::vector<char> open((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        if (!board[i])
            continue;
        int x = i % w, y = i / w;
        if ((x > 0 && !board[i - 1]) || (x + 1 < w && !board[i + 1]) ||
            (y > 0 && !board[i - w]) || (y + 1 < h && !board[i + w]))
            open[(size_t)dsf_canonify(dsf, i)] = 1;
    }
    auto broken = [&](int i) {
        int v = board[i], sz = dsf_size(dsf, i);
        return v != 0 && (sz > v || (sz < v && !open[(size_t)dsf_canonify(dsf, i)]));
    };

    bool plain = flashtime > 0 &&
        (flashtime <= FLASH_TIME / 3 || flashtime >= FLASH_TIME * 2 / 3);

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int i = y * w + x, flags = 0, v = board[i];
            const int *bd = ds->border;
            if (!plain) {
                if (ui->sel[i])
                    flags |= F_SELECTED;
                else if (v) {
                    int sz = dsf_size(dsf, i);
                    if (sz == v)
                        flags |= F_CORRECT;
                    else if (sz > v)
                        flags |= F_OVERSIZED;
                }
            }
            if (ui->cur_visible && ui->cur_x == x && ui->cur_y == y)
                flags |= F_CURSOR;
            if (x == 0 || (bd[i - 1] & BORDER_RIGHT))
                flags |= F_LEFT;
            if (y == 0 || (bd[i - w] & BORDER_DOWN))
                flags |= F_TOP;
            if (x == w - 1 || (bd[i] & BORDER_RIGHT))
                flags |= F_RIGHT;
            if (y == h - 1 || (bd[i] & BORDER_DOWN))
                flags |= F_BOTTOM;
            if (x > 0 && y > 0 && bd[i - w - 1])
                flags |= F_CORNER_TL;
            if (y > 0 && x < w - 1 &&
                ((bd[i - w] & BORDER_RIGHT) || (bd[i - w + 1] & BORDER_DOWN)))
                flags |= F_CORNER_TR;
            if (x > 0 && y < h - 1 &&
                ((bd[i - 1] & BORDER_DOWN) || (bd[i + w - 1] & BORDER_RIGHT)))
                flags |= F_CORNER_BL;
            if (x < w - 1 && y < h - 1 &&
                ((bd[i + 1] & BORDER_DOWN) || (bd[i + w] & BORDER_RIGHT)))
                flags |= F_CORNER_BR;
            if (!state->shared->clues[i])
                flags |= F_USER;
            if (broken(i))
                flags |= F_ERROR;
            if (ds->drawn_value[i] == v && ds->drawn_flags[i] == flags)
                continue;
            draw_cell(dr, ds, x, y, v, flags);
            ds->drawn_value[i] = v;
            ds->drawn_flags[i] = flags;
        }
    }
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    if (oldstate->shared == newstate->shared && !oldstate->completed &&
        newstate->completed && !oldstate->cheated && !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

extern const game numarea;
const game numarea = {
    .name = "Numarea",
    .help_topic = "games.numarea",
    .help_id = "numarea",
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
    .new_ui = new_ui,
    .free_ui = free_ui,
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
    .flags = REQUIRE_NUMPAD,
};

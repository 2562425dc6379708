/*
 * numarea.cpp: the region-size number puzzle.
 *
 * Every cell of a w x h grid holds a digit, and every maximal group of
 * orthogonally connected cells holding the same digit must have exactly
 * that many cells. Some digits are given; the player fills the rest,
 * several selected cells at once if wanted.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsf.h"
#include "orvanix.h"

/* Beyond this the grid cannot be shown, and sizes would overflow. */
#define MAX_CELLS 10000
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
    // Stays last, because its value is the number of colours: game_colours sizes its array from
    // it, and the entries above index that array in steps of three floats.
    NCOLOURS
};

/* Cell flags of the draw cache. */
#define F_TOP 1
#define F_BOTTOM 2
#define F_LEFT 4
#define F_RIGHT 8
// The corner bits mark a thick line that only touches the cell at that corner, where it belongs to
// neighbouring cells. Without them a bend in a region outline would show a notch.
#define F_CORNER_TR 0x10
#define F_CORNER_BR 0x20
#define F_CORNER_TL 0x40
#define F_CORNER_BL 0x80
// The bits from here up choose the background, the digit colour and the cursor box. They share one
// int with the edge bits, so a single comparison tells game_redraw whether a cell looks different.
#define F_SELECTED 0x100
#define F_CORRECT 0x200
#define F_OVERSIZED 0x400
#define F_USER 0x800
#define F_CURSOR 0x1000

/* Border bits between a cell and its right / lower neighbour. */
#define BORDER_RIGHT 1
#define BORDER_DOWN 2

struct game_params {
    int h, w;
};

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

static game_params *default_params(void)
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

static void free_params(game_params *params)
{
    sfree(params);
}

static game_params *dup_params(const game_params *params)
{
    game_params *ret = snew(game_params);
    *ret = *params;
    return ret;
}

static void decode_params(game_params *ret, const char *string)
{
    // The first number sets both sides, and an x after it replaces the height: "13" means 13x13,
    // while "13x9" means 13 wide and 9 high.
    ret->w = ret->h = atoi_sat(string);
    while (*string >= '0' && *string <= '9')
        string++;
    if (*string == 'x') {
        string++;
        ret->h = atoi_sat(string);
    }
}

static char *encode_params(const game_params *params, bool full)
{
    (void)full;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", params->w, params->h);
    return dupstr(buf);
}

// custom_params reads the answers back by position, width at 0 and height at 1, so the two
// functions must change together. The extra third item marks the end of the list.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(3, config_item);
    ret[0] = cfg_int("Width", params->w);
    ret[1] = cfg_int("Height", params->h);
    ret[2] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->w = atoi_sat(cfg[0].sval);
    ret->h = atoi_sat(cfg[1].sval);
    return ret;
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
/* The deduction solver.                                                   */

namespace {

// Works on its own copy of the clues and only fills cells that are empty. The groups in parent,
// gsize and connected must match the digits in board at all times, so any code that sets a digit
// also has to merge the cell with equal neighbours and lower nempty.
struct Solver {
    int w, h, n;
    std::vector<int> board;
    /* A plain union-find kept here rather than the shared one: the
     * generator runs the solver hundreds of times per puzzle and these
     * lookups dominate it. */
    std::vector<int> parent, gsize;
    // Following the links from any cell visits its whole group and returns to the start, which
    // lets learn_blocked_expansion walk a group without scanning the grid.
    std::vector<int> connected; /* next cell of the same group, a cycle */
    int nempty;
    /* Flood-fill scratch: a cell is marked when its stamp equals mark. */
    std::vector<int> stamp;
    // Raising this number unmarks all cells in one step, so a fill costs only the cells it touches
    // and not a pass over the grid.
    int mark = 0;
    std::vector<int> stack;
    std::vector<int> visited;

    Solver(int w_, int h_, const int *clues)
        : w(w_), h(h_), n(w_ * h_), board(clues, clues + w_ * h_),
          parent((size_t)(w_ * h_)), gsize((size_t)(w_ * h_), 1),
          connected((size_t)(w_ * h_)), nempty(0), stamp((size_t)(w_ * h_), 0)
    {
        // All cells must be set up before the first merge, since the loop below joins a cell to
        // the ones on its right and below, which it has not reached yet.
        for (int i = 0; i < n; i++)
            connected[(size_t)i] = parent[(size_t)i] = i;
        for (int i = 0; i < n; i++) {
            int v = board[(size_t)i];
            if (!v) {
                nempty++;
                continue;
            }
            int x = i % w, y = i / w;
            // Looking right and down is enough, because every adjacent pair is then seen once,
            // from its left or upper cell.
            if (x + 1 < w && board[(size_t)(i + 1)] == v)
                merge(i, i + 1);
            if (y + 1 < h && board[(size_t)(i + w)] == v)
                merge(i, i + w);
        }
    }
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    int canon(int i)
    {
        int r = i;
        while (parent[(size_t)r] != r)
            r = parent[(size_t)r];
        // Second pass: each cell on the path is pointed straight at the root, so later lookups
        // from there take one step.
        while (parent[(size_t)i] != r) {
            int next = parent[(size_t)i];
            parent[(size_t)i] = r;
            i = next;
        }
        return r;
    }
    int size(int i) { return gsize[(size_t)canon(i)]; }

    /* Union by size, the first group's root kept on a tie: the same roots
     * as the shared forest, so groups are visited in the same order. */
    void merge(int a, int b)
    {
        int ra = canon(a), rb = canon(b);
        // This return also protects the cycles. Swapping the successors of two cells joins their
        // cycles when they are separate, but would cut a single cycle in two if both cells were
        // already in the same group.
        if (ra == rb)
            return;
        if (gsize[(size_t)rb] > gsize[(size_t)ra])
            std::swap(ra, rb);
        parent[(size_t)rb] = ra;
        gsize[(size_t)ra] += gsize[(size_t)rb];
        std::swap(connected[(size_t)ra], connected[(size_t)rb]);
    }

    /* Orthogonal neighbours in the order left, right, up, down; -1 off the
     * grid. */
    void neighbours(int i, int out[4]) const
    {
        int x = i % w, y = i / w;
        out[0] = x > 0 ? i - 1 : -1;
        out[1] = x + 1 < w ? i + 1 : -1;
        out[2] = y > 0 ? i - w : -1;
        out[3] = y + 1 < h ? i + w : -1;
    }

    // Gives the empty cell t the digit of f. It joins t to every neighbour with that digit and not
    // just to f, because filling t may connect several groups at once.
    void expand(int t, int f)
    {
        int v = board[(size_t)f];
        board[(size_t)t] = v;
        int nb[4];
        neighbours(t, nb);
        for (int d = 0; d < 4; d++)
            if (nb[d] >= 0 && board[(size_t)nb[d]] == v)
                merge(t, nb[d]);
        nempty--;
    }

    // The size of the group that would arise if the empty cell e took digit v. Each adjoining
    // group counts once even if it touches e on several sides: between a group of 2 and another of
    // 3 the answer is 1 + 2 + 3 = 6. Nothing is changed.
    int expandsize(int e, int v)
    {
        int nb[4], roots[4], nroots = 0, ret = 1;
        neighbours(e, nb);
        for (int d = 0; d < 4; d++) {
            if (nb[d] < 0 || board[(size_t)nb[d]] != v)
                continue;
            int r = canon(nb[d]);
            bool seen = false;
            for (int k = 0; k < nroots; k++)
                seen = seen || roots[k] == r;
            if (seen)
                continue;
            roots[nroots++] = r;
            ret += size(r);
        }
        return ret;
    }

    /* Whether a depth-first fill from start through empty cells and cells
     * holding v reaches budget cells without entering cell skip (-1 for
     * none). When record is set, the cells visited are left in visited. */
    bool flood_reaches(int start, int v, int budget, int skip, bool record)
    {
        if (++mark == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            mark = 1;
        }
        // Stamping the skipped cell as already seen is all it takes to keep the fill out of it.
        if (skip >= 0)
            stamp[(size_t)skip] = mark;
        if (record)
            visited.clear();
        stack.clear();
        stack.push_back(start);
        stamp[(size_t)start] = mark;
        while (!stack.empty()) {
            int c = stack.back();
            stack.pop_back();
            if (record)
                visited.push_back(c);
            // The start cell counts too, so a budget of 4 is met when the fourth cell is taken off
            // the stack. Stopping there also means that visited holds exactly budget cells on
            // success.
            if (--budget == 0)
                return true;
            int nb[4];
            neighbours(c, nb);
            for (int d = 0; d < 4; d++) {
                int t = nb[d];
                if (t < 0 || stamp[(size_t)t] == mark)
                    continue;
                int bv = board[(size_t)t];
                if (bv != 0 && bv != v)
                    continue;
                // Cells are stamped when pushed and not when popped; otherwise a cell reachable
                // from two sides would be stacked and counted twice.
                stamp[(size_t)t] = mark;
                stack.push_back(t);
            }
        }
        return false;
    }

    // Picks one representative cell for each group whose size differs from its digit, so the loops
    // over the grid treat such a group once and not once per member.
    bool incomplete_root(int i)
    {
        return board[(size_t)i] != 0 && canon(i) == i &&
            size(i) != board[(size_t)i];
    }

    // If a group still needs cells and only one empty neighbour can take its digit without making
    // it too large, that neighbour must belong to it. Say two joined 3s touch two empty cells, and
    // one of these also borders another pair of 3s: filling it would give 1 + 2 + 2 = 5, so the
    // other cell must be the 3.
    bool learn_blocked_expansion()
    {
        bool learned = false;
        for (int i = 0; i < n; i++) {
            if (!incomplete_root(i))
                continue;
            int v = board[(size_t)i];
            int candidate = -1, from = -1, ncand = 0;
            int c = i;
            do {
                int nb[4];
                neighbours(c, nb);
                for (int d = 0; d < 4 && ncand < 2; d++) {
                    int e = nb[d];
                    // An empty cell may touch the group at several of its cells. Comparing with
                    // the candidate already found keeps it from being counted as a second choice.
                    if (e < 0 || board[(size_t)e] != 0 || e == candidate)
                        continue;
                    if (expandsize(e, v) > v)
                        continue;
                    ncand++;
                    candidate = e;
                    from = c;
                }
                // The walk ends early at two candidates, as nothing can be concluded from then on.
                // The group may only be changed after the walk, because expand rewires the cycle
                // being followed.
                c = connected[(size_t)c];
            } while (c != i && ncand < 2);
            if (ncand == 1) {
                expand(candidate, from);
                learned = true;
            }
        }
        return learned;
    }

    // Looks from the empty cell outwards. Either a neighbouring group cannot reach its size
    // without the cell, so the cell joins it, or no neighbour leaves the cell any way to be part
    // of a larger group, so it is a 1.
    bool learn_expand_or_one()
    {
        bool learned = false;
        for (int k = 0; k < n; k++) {
            if (board[(size_t)k] != 0)
                continue;
            int nb[4];
            neighbours(k, nb);
            bool one = true, grown = false;
            for (int d = 0; d < 4 && !grown; d++) {
                int t = nb[d];
                if (t < 0)
                    continue;
                int e = board[(size_t)t];
                // An empty neighbour could later take the same digit as k, so a 1 is no longer
                // certain. The loop still goes on, since another neighbour may force k to join its
                // group.
                if (e == 0) {
                    one = false;
                    continue;
                }
                /* A group already of its size reaches it without k. */
                if (size(t) < e && !flood_reaches(t, e, e, k, false)) {
                    expand(k, t);
                    learned = grown = true;
                    break;
                }
                // The 1 is ruled out if k would touch another 1, or if k could still take the
                // neighbour's digit. Between a finished 3 and a finished 2 the sizes would be 4
                // and 3, both too large, so neither neighbour objects and k becomes 1.
                if (e == 1 || expandsize(k, e) <= e)
                    one = false;
            }
            if (!grown && one) {
                board[(size_t)k] = 1;
                nempty--;
                learned = true;
            }
        }
        return learned;
    }

    // Finds empty cells that a group cannot do without, even when they lie some way off. In a
    // single row of five cells with a 4 at the left end and the rest empty, the fill visits the
    // first four; leaving out the fourth gives only three, so it must be a 4, and likewise the two
    // before it.
    bool learn_critical_square()
    {
        bool learned = false;
        std::vector<int> cand;
        for (int i = 0; i < n; i++) {
            if (!incomplete_root(i))
                continue;
            int v = board[(size_t)i];
            /* Leaving out a cell the free fill never enters changes
             * nothing, so only the cells it visits are candidates. A group
             * that cannot grow to its size at all is a contradiction with
             * nothing to learn from. */
            if (!flood_reaches(i, v, v, -1, true))
                continue;
            cand.clear();
            // The empty cells are copied out because each test below changes the board; sorting
            // them makes the order of the tests independent of the path the fill took.
            for (int c : visited)
                if (board[(size_t)c] == 0)
                    cand.push_back(c);
            std::sort(cand.begin(), cand.end());
            for (int l : cand) {
                if (board[(size_t)l] != 0)
                    continue;
                // The root is looked up again for each candidate, since the merges made for
                // earlier candidates can move it away from i.
                if (flood_reaches(canon(i), v, v, l, false))
                    continue;
                // The cell need not touch the group yet, so there may be no neighbour to pass to
                // expand. It can begin a group of its own with the same digit, which merges once
                // the gap between them is filled.
                board[(size_t)l] = v;
                nempty--;
                int nb[4];
                neighbours(l, nb);
                for (int d = 0; d < 4; d++)
                    if (nb[d] >= 0 && board[(size_t)nb[d]] == v)
                        merge(l, nb[d]);
                learned = true;
            }
        }
        return learned;
    }

    bool solve()
    {
        // Every successful step fills at least one cell, so the loop ends. After any success it
        // goes back to the first rule, and the critical-square search, which runs a fill per
        // candidate, is tried only when the other two are stuck.
        while (nempty > 0) {
            if (learn_blocked_expansion())
                continue;
            if (learn_expand_or_one())
                continue;
            if (!learn_critical_square())
                break;
        }
        return nempty == 0;
    }
};

} // namespace

/* Runs the solver on clues; the decided board (0 for undecided cells)
 * goes to out. True when every cell was decided. */
static bool solver(int w, int h, const int *clues, int *out)
{
    // The solver copies the clues, so the caller's array stays as it was. new_game_desc depends on
    // this when it tests the same board again and again.
    Solver s(w, h, clues);
    bool ok = s.solve();
    if (out)
        std::copy(s.board.begin(), s.board.end(), out);
    return ok;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                             */

static void make_board(int w, int h, int *board, random_state *rs)
{
    int n = w * h;
    // The same formula as max_digit, so each digit generated can also be typed by the player. A
    // change to one needs the same change in the other.
    int m = std::min(std::max(std::max(w, h), 3), 9);
    int *dsf = snew_dsf(n);
    std::vector<int> order((size_t)n);

    // One attempt starts with single cells and merges regions until no two adjacent ones have
    // equal size, as equal sizes would show the same digit and read as one region. If a region
    // passes m cells, the attempt is dropped and a new shuffle gives the next one a different
    // course.
    for (;;) {
        dsf_init(dsf, n);
        for (int i = 0; i < n; i++)
            order[(size_t)i] = i;
        shuffle(order.data(), n, sizeof(int), rs);

        bool failed = false, changed = true;
        while (changed && !failed) {
            changed = false;
            for (int k = 0; k < n && !failed; k++) {
                int i = order[(size_t)k];
                int g = dsf_canonify(dsf, i);
                int gsize = dsf_size(dsf, g);
                int x = i % w, y = i / w;
                int nb[4] = {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1,
                             y > 0 ? i - w : -1, y + 1 < h ? i + w : -1};
                int c = -1, eq = -1;
                for (int d = 0; d < 4; d++) {
                    if (nb[d] < 0)
                        continue;
                    int r = dsf_canonify(dsf, nb[d]);
                    if (r == g)
                        continue;
                    // c keeps the first neighbouring region of another size and eq the last one of
                    // the same size. Only eq makes a merge necessary; c just influences which
                    // region is merged.
                    if (dsf_size(dsf, r) != gsize) {
                        if (c < 0)
                            c = r;
                    } else {
                        eq = r;
                    }
                }
                if (eq < 0)
                    continue;
                // A region of a different size is preferred as partner. With g of size 2 beside
                // regions of 2 and 3, g joins the 3 and becomes 5, which settles the clash with
                // the other 2. At the start all regions are single cells, so the first merge makes
                // a pair.
                int other = c >= 0 ? c : eq;
                dsf_merge(dsf, g, other);
                // A merge can create a new clash with a region that was already checked, so the
                // passes repeat until one goes through without merging.
                changed = true;
                if (dsf_size(dsf, g) > m)
                    failed = true;
            }
        }
        if (!failed)
            break;
    }
    // The size of each cell's region is its digit, and at most m, so it fits in one character of
    // the description.
    for (int i = 0; i < n; i++)
        board[i] = dsf_size(dsf, i);
    sfree(dsf);
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **aux, bool interactive)
{
    (void)aux;
    (void)interactive;
    int w = params->w, h = params->h, n = w * h;
    std::vector<int> board((size_t)n);
    make_board(w, h, board.data(), rs);

    /* Largest digits first; equal digits by cell index, so the order is
     * the same with every standard library. */
    std::vector<int> order((size_t)n);
    for (int i = 0; i < n; i++)
        order[(size_t)i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (board[(size_t)a] != board[(size_t)b])
            return board[(size_t)a] > board[(size_t)b];
        return a < b;
    });
    // Blanks the cells one at a time and puts a digit back when the solver can no longer fill the
    // grid without it. The board therefore remains solvable by deduction after each step, and so
    // does the final set of clues.
    for (int i : order) {
        int keep = board[(size_t)i];
        board[(size_t)i] = 0;
        if (!solver(w, h, board.data(), nullptr))
            board[(size_t)i] = keep;
    }

    std::string desc((size_t)n, '0');
    for (int i = 0; i < n; i++)
        desc[(size_t)i] = (char)('0' + board[(size_t)i]);
    // Set here and also in validate_desc, so the range is the same whether a game is generated or
    // entered. On small grids interpret_move applies the lower limit of max_digit itself.
    min_digit_to_input = 1;
    max_digit_to_input = 9;
    return dupstr(desc.c_str());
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

// Relies on desc having passed validate_desc: it reads exactly w * h characters and turns each
// into a digit without checking it again.
static game_state *new_game(midend *me, const game_params *params,
                            const char *desc)
{
    (void)me;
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

static char *solve_game(const game_state *orig, const game_state *curr,
                        const char *aux, const char **error)
{
    (void)curr;
    (void)aux;
    int w = orig->shared->w, h = orig->shared->h, n = w * h;
    std::vector<int> out((size_t)n);
    // Starts from the givens and not from the current position, so wrong entries by the player
    // cannot mislead the solver.
    if (!solver(w, h, orig->shared->clues, out.data())) {
        /* A partial board would be marked as solved by the player's own
         * undo history; say plainly that the deduction ran out instead. */
        *error = "Sorry, I couldn't find a solution";
        return nullptr;
    }
    // The move is an s followed by one digit per cell in row order, the form that execute_move
    // checks and copies to the board.
    std::string move = "s";
    for (int i = 0; i < n; i++)
        move += (char)('0' + out[(size_t)i]);
    return dupstr(move.c_str());
}

static bool game_can_format_as_text_now(const game_params *params)
{
    (void)params;
    return true;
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

static char *encode_ui(const game_ui *ui)
{
    (void)ui;
    return nullptr;
}

static void decode_ui(game_ui *ui, const char *encoding)
{
    (void)ui;
    (void)encoding;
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

static void game_set_size(drawing *dr, game_drawstate *ds,
                          const game_params *params, int tilesize)
{
    (void)dr;
    (void)params;
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    float bg[3];
    frontend_default_colour(fe, bg);
    for (int i = 0; i < 3; i++) {
        ret[COL_BACKGROUND * 3 + i] = bg[i];
        ret[COL_GRID * 3 + i] = 0.0F;
        // Most colours are scaled from the frontend's background, so the shades keep their
        // relation to it: selected cells come out slightly darker than correct ones.
        ret[COL_SELECTED * 3 + i] = 0.85F * bg[i];
        ret[COL_CORRECT * 3 + i] = 0.9F * bg[i];
        ret[COL_CURSOR * 3 + i] = 0.5F * bg[i];
    }
    ret[COL_OVERSIZED * 3 + 0] = 1.0F;
    ret[COL_OVERSIZED * 3 + 1] = 0.85F * bg[1];
    ret[COL_OVERSIZED * 3 + 2] = 0.85F * bg[2];
    ret[COL_USER * 3 + 0] = 0.0F;
    ret[COL_USER * 3 + 1] = 0.6F * bg[1];
    ret[COL_USER * 3 + 2] = 0.0F;
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *dr, const game_state *state)
{
    (void)dr;
    int w = state->shared->w, h = state->shared->h, n = w * h;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 32;
    ds->started = false;
    ds->w = w;
    ds->h = h;
    ds->drawn_value = snewn(n, int);
    ds->drawn_flags = snewn(n, int);
    // No real value or flag set is negative, so -1 differs from anything game_redraw computes and
    // each cell is drawn the first time round.
    for (int i = 0; i < n; i++)
        ds->drawn_value[i] = ds->drawn_flags[i] = -1;
    ds->dsf = snew_dsf(n);
    ds->border = snewn(n, int);
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    (void)dr;
    sfree(ds->drawn_value);
    sfree(ds->drawn_flags);
    sfree(ds->dsf);
    sfree(ds->border);
    sfree(ds);
}

// Repaints one tile completely, so nothing of its former look needs erasing. A selection hides the
// correct and oversized shades, as it is tested first.
static void draw_cell(drawing *dr, game_drawstate *ds, int x, int y, int value,
                      int flags)
{
    int ts = TILESIZE, T = ts < 64 ? 1 : ts / 32;
    int X = COORD(x), Y = COORD(y);
    int bg = (flags & F_SELECTED) ? COL_SELECTED
        : (flags & F_CORRECT)     ? COL_CORRECT
        : (flags & F_OVERSIZED)   ? COL_OVERSIZED
                                  : COL_BACKGROUND;

    // The grid lines end one pixel beyond the tile and would otherwise mark the neighbours, which
    // may not be redrawn in this pass.
    clip(dr, X, Y, ts, ts);
    draw_rect(dr, X, Y, ts, ts, bg);
    // Only the top and left lines are drawn here. The cells to the right and below supply the
    // other two, and at the outer edge the frame from game_redraw does.
    draw_line(dr, X, Y, X + ts, Y, COL_GRID);
    draw_line(dr, X, Y, X, Y + ts, COL_GRID);
    if (value) {
        char buf[2] = {(char)('0' + value), '\0'};
        draw_text(dr, X + ts / 2, Y + ts / 2, FONT_VARIABLE, ts / 2,
                  ALIGN_VCENTRE | ALIGN_HCENTRE,
                  (flags & F_USER) ? COL_USER : COL_GRID, buf);
    }
    // Bars lie inside the tile, so a region border is made of one bar in each of the two cells it
    // separates. T is 1 pixel below a tile size of 64 and 2 at 64.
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

// Groups are worked out first, then the region borders, then the flags of each cell. The order
// matters, because borders depend on group sizes and a cell's flags depend on the borders of its
// neighbours. Only cells whose digit or flags differ from the cache are painted.
static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *oldstate, const game_state *state,
                        int dir, const game_ui *ui, float animtime,
                        float flashtime)
{
    (void)oldstate;
    (void)dir;
    (void)animtime;
    int w = ds->w, h = ds->h, n = w * h, ts = TILESIZE;
    int T = ts < 64 ? 1 : ts / 32;
    const int *board = state->board;

    if (!ds->started) {
        draw_rect(dr, 0, 0, (w + 1) * ts, (h + 1) * ts, COL_BACKGROUND);
        // A filled block slightly larger than the grid; the cells then cover its inside and leave
        // a frame. The extra pixel in width and height provides the closing line at the right and
        // bottom, which no cell draws.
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
    // True once a group has reached or passed its digit, so it can be fenced off from the empty
    // cells around it.
    auto full = [&](int i) {
        return board[i] != 0 && dsf_size(dsf, i) >= board[i];
    };
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w, a = board[i];
        ds->border[i] = 0;
        // Each edge is stored once, with the cell to its left or above it; a cell therefore finds
        // its own left edge in bd[i - 1] and its top edge in bd[i - w].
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
            // Two different digits are separated at once. A digit and an empty cell are separated
            // only when the digit's group is full, so a 3 in a group of two stays open towards the
            // blanks. Equal digits and pairs of blanks were passed over above.
            if ((b != 0 && full(j)) || (a != 0 && (b != 0 || full(i))))
                ds->border[i] |= (k == 0 ? BORDER_RIGHT : BORDER_DOWN);
        }
    }

    // Shading and selection are hidden in the first and last third of the flash and shown in the
    // middle one, which makes the board blink. With a flash time of 0 the normal shades are used.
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
            // The position test comes first so that the border array is not read outside the grid
            // on the first column; the tests below do the same for the other edges.
            if (x == 0 || (bd[i - 1] & BORDER_RIGHT))
                flags |= F_LEFT;
            if (y == 0 || (bd[i - w] & BORDER_DOWN))
                flags |= F_TOP;
            if (x == w - 1 || (bd[i] & BORDER_RIGHT))
                flags |= F_RIGHT;
            if (y == h - 1 || (bd[i] & BORDER_DOWN))
                flags |= F_BOTTOM;
            // Both border bits of the diagonal cell meet at this corner, so any nonzero value will
            // do. The other three corners are each formed by one bit from two different cells,
            // which have to be tested separately.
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
            if (ds->drawn_value[i] == v && ds->drawn_flags[i] == flags)
                continue;
            draw_cell(dr, ds, x, y, v, flags);
            ds->drawn_value[i] = v;
            ds->drawn_flags[i] = flags;
        }
    }
}

static float game_anim_length(const game_state *oldstate,
                              const game_state *newstate, int dir, game_ui *ui)
{
    (void)oldstate;
    (void)newstate;
    (void)dir;
    (void)ui;
    return 0.0F;
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int dir, game_ui *ui)
{
    (void)dir;
    (void)ui;
    // The pointer comparison confirms that both states belong to the same game, as only states
    // made by dup_game share their clues. Undo does not flash, since it leads away from the
    // completed state.
    if (oldstate->shared == newstate->shared && !oldstate->completed &&
        newstate->completed && !oldstate->cheated && !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

static bool game_timing_state(const game_state *state, game_ui *ui)
{
    (void)state;
    (void)ui;
    return true;
}

// A const object at namespace scope is local to its source file in C++ unless declared extern
// first. Without this line the table could not be linked from elsewhere.
extern const game numarea;
// The entries are matched by position, so their order must follow the members of the game struct.
// The booleans in front of some functions belong to the entries after them, and the tile size of
// 32 equals the one game_new_drawstate starts with.
const game numarea = {
    "Numarea", "games.numarea", "numarea",
    default_params,
    game_fetch_preset,
    decode_params,
    encode_params,
    free_params,
    dup_params,
    true, game_configure, custom_params,
    validate_params,
    new_game_desc,
    validate_desc,
    new_game,
    dup_game,
    free_game,
    true, solve_game,
    true, game_can_format_as_text_now, game_text_format,
    new_ui,
    free_ui,
    encode_ui,
    decode_ui,
    game_changed_state,
    interpret_move,
    execute_move,
    32, game_compute_size, game_set_size,
    game_colours,
    game_new_drawstate,
    game_free_drawstate,
    game_redraw,
    game_anim_length,
    game_flash_length,
    false, false, nullptr, nullptr,
    false, /* wants_statusbar */
    false, game_timing_state,
    REQUIRE_NUMPAD, /* flags */
};

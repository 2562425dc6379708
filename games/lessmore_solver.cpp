/*
 * lessmore_solver.cpp: Lessmore's solver, generator and description format.
 *
 * The solver is the shared latin-square one with one deduction of its own
 * for the signs; the generator adds clues (digits and signs) until that
 * solver finishes, then takes away every clue it can do without.
 */
#include "lessmore_solver.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "latin.h"
#include "orvanix.h"

/* How many attempts may come out too easy before one is accepted. */
#define MAX_TOO_EASY_ATTEMPTS 50

namespace lessmore_solver {

// Turns digits into characters, and builds, checks, grades and serialises Latin-square positions
// with greater-than signs. A sign is a flag bit on the greater cell, pointing at the lesser one,
// and the checker, solver, parser and generator all walk those bits through the gtthan table.
// solver_grid_state is the centre: it fills a digit array in place, takes the signs from the state
// and leaves the remaining candidates in hints. generate uses both results, the grade to decide
// when to stop and the hints to choose the next clue, then hands the outcome to write_desc and
// solution_move.
char n2c(int n, int order)
{
    if (n == 0)
        return ' ';
    if (order < 10) {
        if (n < 10)
            return (char)('0' + n);
    } else {
        if (n < 11)
            return (char)('0' + n - 1);
        n -= 11;
        if (n <= 26)
            return (char)('A' + n);
    }
    return '?';
}


/* ---------------------------------------------------------------------- */
/* States.                                                                */

game_state *blank_game(int order)
{
    int o2 = order * order, o3 = o2 * order;
    game_state *state = snew(game_state);
    state->order = order;
    state->completed = state->cheated = false;
    state->nums = snewn(o2, digit);
    state->hints = snewn(o3, unsigned char);
    state->flags = snewn(o2, int);
    // The byte count is o2 with no sizeof, here and in the other copies of nums, so digit has to
    // stay a one-byte type.
    std::memset(state->nums, 0, (size_t)o2);
    std::memset(state->hints, 0, (size_t)o3);
    std::memset(state->flags, 0, (size_t)o2 * sizeof(int));
    return state;
}

game_state *dup_game(const game_state *state)
{
    int o = state->order, o2 = o * o;
    game_state *ret = blank_game(o);
    std::memcpy(ret->nums, state->nums, (size_t)o2);
    std::memcpy(ret->hints, state->hints, (size_t)o2 * o);
    std::memcpy(ret->flags, state->flags, (size_t)o2 * sizeof(int));
    ret->completed = state->completed;
    ret->cheated = state->cheated;
    return ret;
}

void free_game(game_state *state)
{
    sfree(state->nums);
    sfree(state->hints);
    sfree(state->flags);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Checking.                                                              */

/* 1 when the grid is full and correct, 0 when a cell is empty, -1 when
 * something is wrong; the last empty or wrong cell (columns outer) decides
 * between 0 and -1. With mark set, the error bits are brought up to date. */
int check_complete(const digit *nums, game_state *state, bool mark)
{
    int o = state->order, ret = 1;

    for (int x = 0; x < o; x++)
        for (int y = 0; y < o; y++) {
            int loc = y * o + x;
            // Error bits are only ever set on the cell being visited, so clearing them cell by
            // cell cannot wipe a mark made earlier in the same pass.
            if (mark)
                state->flags[loc] &= ~F_ERROR_MASK;
            // Digits come from nums, not state->nums, which lets the solver check its own working
            // grid against the state's signs.
            int val = nums[loc];
            if (val == 0) {
                ret = 0;
                continue;
            }
            bool repeat = false;
            for (int i = 0; i < o; i++) {
                if (i != y && nums[i * o + x] == val)
                    repeat = true;
                if (i != x && nums[y * o + i] == val)
                    repeat = true;
            }
            if (repeat) {
                ret = -1;
                if (mark)
                    state->flags[loc] |= F_ERROR;
            }
            for (const gtthan_dir &g : gtthan) {
                if (!(state->flags[loc] & g.f))
                    continue;
                int nx = x + g.dx, ny = y + g.dy;
                assert(nx >= 0 && ny >= 0 && nx < o && ny < o);
                int nval = nums[ny * o + nx];
                // Equal digits break a sign too, while an empty neighbour never does. With 3 here,
                // a neighbour of 3 or 4 is an error and a 2 is fine. The mark goes on the greater
                // cell alone.
                if (nval != 0 && nval >= val) {
                    ret = -1;
                    if (mark)
                        state->flags[loc] |= g.fe;
                }
            }
        }

    if (ret == 1 && latin_check(const_cast<digit *>(nums), o))
        ret = -1;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

struct sign_link {
    // One sign as the solver sees it: the cell at gx, gy must exceed the cell at lx, ly by at
    // least gap.
    int gx, gy, lx, ly, gap;
};

struct solver_ctx {
    game_state *state;
    std::vector<sign_link> links;
};

/* Digits repeated in a row or column cannot be set up in the candidate
 * table at all; such a grid has no solution. */
bool has_repeats(const digit *grid, int o)
{
    std::vector<unsigned char> rowseen((size_t)o * (o + 1), 0), colseen((size_t)o * (o + 1), 0);
    for (int y = 0; y < o; y++)
        for (int x = 0; x < o; x++) {
            int n = grid[y * o + x];
            if (!n)
                continue;
            // This test must come before the lookups below: each row or column has o + 1 slots, so
            // a larger digit would index into the next one's slots or past the end.
            if (n > o)
                return true;
            unsigned char &r = rowseen[(size_t)y * (o + 1) + n];
            unsigned char &c = colseen[(size_t)x * (o + 1) + n];
            if (r || c)
                return true;
            r = c = 1;
        }
    return false;
}

/* Bounds from the signs: a greater cell cannot hold anything at or below
 * the lowest its lesser neighbour can take, and the other way round. */
bool solver_nminmax(struct latin_solver *solver, const std::vector<sign_link> &links)
{
    // Each link is visited once per call, and bounds tightened by one link are seen by the links
    // after it. Take a > b > c, empty, in order 4, with a > b first: a loses 1 and b loses 4, then
    // b loses 1 and c loses 3 and 4. Only the next call takes 2 from a, so the caller has to come
    // back until nothing changes.
    int o = solver->o;
    bool progress = false;
    unsigned char *cand = solver->candidates;
    auto cube = [&](int x, int y) { return cand + (x * o + y) * o; };

    for (const sign_link &l : links) {
        // Both are zero-based, digit minus one, to match the candidate index: hi is the most the
        // greater cell can hold, lo the least the lesser cell can.
        int hi, lo;
        digit gd = solver->grid[l.gy * o + l.gx], ld = solver->grid[l.ly * o + l.lx];
        unsigned char *gc = cube(l.gx, l.gy), *lc = cube(l.lx, l.ly);
        if (gd) {
            hi = gd - 1;
        } else {
            // If the greater cell has no candidates left, hi stays -1 and the second strike loop
            // starts at 0, emptying the lesser cell as well. In the same way lo stays at o and
            // empties the greater cell.
            hi = -1;
            for (int n = o - 1; n >= 0; n--)
                if (gc[n]) {
                    hi = n;
                    break;
                }
        }
        if (ld) {
            lo = ld - 1;
        } else {
            lo = o;
            for (int n = 0; n < o; n++)
                if (lc[n]) {
                    lo = n;
                    break;
                }
        }
        for (int n = 0; n < o && n < lo + l.gap; n++)
            if (gc[n]) {
                gc[n] = 0;
                progress = true;
            }
        for (int n = std::max(hi - l.gap + 1, 0); n < o; n++)
            if (lc[n]) {
                lc[n] = 0;
                progress = true;
            }
    }
    return progress;
}

// Declared early because the two functions need each other: solver_grid_state passes this one to
// the recursion, and this one calls solver_grid_state.
int solver_grid(digit *grid, int o, int maxdiff, void *ctx);

// Works in place: grid gains every digit found, even when the result is a failure. Callers that
// must keep their clues pass a copy, as solve_copy does, while generate passes work->nums on
// purpose to keep the deductions.
int solver_grid_state(digit *grid, int o, int maxdiff, game_state *state)
{
    assert(maxdiff <= DIFF_RECURSIVE && "maxdiff <= DIFF_RECURSIVE");
    assert(o == state->order);

    // This exit comes before the candidate table exists, so state->hints keeps its former
    // contents.
    if (has_repeats(grid, o))
        return DIFF_IMPOSSIBLE;

    solver_ctx ctx;
    ctx.state = state;
    for (int x = 0; x < o; x++)
        for (int y = 0; y < o; y++)
            for (const gtthan_dir &g : gtthan) {
                if (!(state->flags[y * o + x] & g.f))
                    continue;
                sign_link l = {x, y, x + g.dx, y + g.dy, 1};
                assert(l.lx >= 0 && l.ly >= 0 && l.lx < o && l.ly < o &&
                       "x >= 0 && y >= 0 && x < o && y < o");
                ctx.links.push_back(l);
            }

    struct latin_solver solver;
    latin_solver_alloc(&solver, grid, o);
    struct latin_solver_scratch *scratch = nullptr;
    int diff = DIFF_TRIVIAL, ret;

    // A ladder from cheapest to dearest technique. Any progress above the first rung goes back to
    // the top, so a harder technique runs only when the easier ones are stuck, and diff ends up as
    // the hardest one that helped.
    for (;;) {
        do {
            ret = latin_solver_diff_simple(&solver);
        } while (ret > 0);
        if (ret < 0) {
            diff = DIFF_IMPOSSIBLE;
            goto done;
        }
        // At DIFF_TRIVIAL the signs take no part in the deductions; they only count in the final
        // check_complete.
        if (maxdiff <= DIFF_TRIVIAL)
            break;

        if (solver_nminmax(&solver, ctx.links)) {
            diff = std::max(diff, (int)DIFF_EASY);
            continue;
        }
        if (maxdiff <= DIFF_EASY)
            break;

        // Allocated on first need and kept for later rounds. Every way out of the loop passes the
        // done label, where it is freed.
        if (!scratch)
            scratch = latin_solver_new_scratch(&solver);
        ret = latin_solver_diff_set(&solver, scratch, 0);
        if (ret < 0) {
            diff = DIFF_IMPOSSIBLE;
            goto done;
        }
        if (ret > 0) {
            diff = std::max(diff, (int)DIFF_TRICKY);
            continue;
        }
        if (maxdiff <= DIFF_TRICKY)
            break;

        ret = latin_solver_diff_set(&solver, scratch, 1);
        if (ret < 0) {
            diff = DIFF_IMPOSSIBLE;
            goto done;
        }
        // Forcing is tried only when the extreme set search found nothing; both count as
        // DIFF_EXTREME.
        if (ret == 0)
            ret = latin_solver_forcing(&solver, scratch);
        if (ret > 0) {
            diff = std::max(diff, (int)DIFF_EXTREME);
            continue;
        }
        if (maxdiff <= DIFF_EXTREME)
            break;

        // Each guess is solved by solver_grid with the same state, so the signs apply there too.
        // Those nested runs overwrite state->hints, and the copy at done puts this level's
        // candidates back on top.
        ret = latin_solver_recurse(&solver, DIFF_RECURSIVE, solver_grid, state);
        if (ret < 0) {
            diff = DIFF_IMPOSSIBLE;
            goto done;
        }
        if (ret == 2) {
            diff = DIFF_AMBIGUOUS;
            goto done;
        }
        if (ret == 1) {
            diff = DIFF_RECURSIVE;
            goto done;
        }
        break; /* no empty cell: checked below */
    }

    ret = check_complete(grid, state, false);
    // The grade stands only for a full, correct grid. A run stopped by maxdiff with empty cells
    // left normally comes out as DIFF_UNFINISHED.
    diff = ret < 0 ? DIFF_IMPOSSIBLE : ret == 0 ? DIFF_UNFINISHED : diff;

done:
    /* Whatever is left is what the pencil marks should show. */
    std::memcpy(state->hints, solver.candidates, (size_t)o * o * o);
    if (scratch)
        latin_solver_free_scratch(scratch);
    latin_solver_free(&solver);
    return diff;
}

int solver_grid(digit *grid, int o, int maxdiff, void *ctx)
{
    return solver_grid_state(grid, o, maxdiff, (game_state *)ctx);
}

/* ---------------------------------------------------------------------- */
/* Descriptions.                                                          */

const char *read_desc(int o, const char *desc, game_state *state)
{
    int o2 = o * o;
    const char *p = desc;
    // Parsed into local arrays so that a description rejected at any point leaves state untouched.
    std::vector<digit> nums((size_t)o2, 0);
    std::vector<int> flags((size_t)o2, 0);

    int i = 0;
    while (i < o2) {
        if (!*p)
            return "Not enough data to fill grid";
        while (*p >= 'a' && *p <= 'z') {
            // A lower-case letter skips empty cells: 'a' is one, 'c' is three. The run may end
            // exactly at the end of the grid but not go beyond it.
            i += *p - 96;
            p++;
            if (i > o2)
                return "Too much data to fill grid";
        }
        if (i == o2) {
            if (*p)
                return "Too much data to fill grid";
            break;
        }
        if (!*p)
            return "Not enough data to fill grid";

        int n = atoi_sat(p);
        if (n < 0 || n > o)
            return "Out-of-range number in game description";
        // atoi_sat does not move p, so the number's text is stepped over by hand.
        if (*p == '+' || *p == '-')
            p++;
        while (std::isdigit((unsigned char)*p))
            p++;
        nums[(size_t)i] = (digit)n;
        // A given digit is marked as fixed; 0 stands for an empty cell that may still carry signs,
        // as in "0R".
        if (n)
            flags[(size_t)i] |= F_IMMUTABLE;

        while (*p >= 'A' && *p <= 'Z') {
            switch (*p) {
            case 'U':
                flags[(size_t)i] |= F_ADJ_UP;
                break;
            case 'R':
                flags[(size_t)i] |= F_ADJ_RIGHT;
                break;
            case 'D':
                flags[(size_t)i] |= F_ADJ_DOWN;
                break;
            case 'L':
                flags[(size_t)i] |= F_ADJ_LEFT;
                break;
            default:
                return "Expecting flag URDL in game description";
            }
            p++;
        }
        i++;
        // A comma is required between cells but optional after the last, which is what
        // write_desc's closing comma relies on.
        if (i < o2 && *p != ',')
            return *p ? "Missing separator" : "Not enough data to fill grid";
        if (*p == ',')
            p++;
    }
    if (*p)
        return "Too much data to fill grid";

    for (int y = 0; y < o; y++)
        for (int x = 0; x < o; x++)
            for (const gtthan_dir &g : gtthan) {
                if (!(flags[(size_t)(y * o + x)] & g.f))
                    continue;
                // Checked only once all flags are known, since a sign may point at a cell read
                // later. Bounds come first because the neighbour's flags are then looked up; this
                // also upholds the asserts in check_complete and the solver.
                int nx = x + g.dx, ny = y + g.dy;
                if (nx < 0 || ny < 0 || nx >= o || ny >= o)
                    return "Flags go off grid";
                // fo is the opposite direction's bit: if this cell has R and its right neighbour
                // has L, each claims to be the greater.
                if (flags[(size_t)(ny * o + nx)] & g.fo)
                    return "Flags contradicting each other";
            }

    if (state) {
        std::memcpy(state->nums, nums.data(), (size_t)o2);
        std::memcpy(state->flags, flags.data(), (size_t)o2 * sizeof(int));
    }
    return nullptr;
}

char *write_desc(const game_state *state)
{
    // Only digits and sign bits are written. F_IMMUTABLE is implied by a nonzero digit on reading,
    // so digits a player entered would come back as fixed clues.
    int o = state->order;
    std::string out;
    char buf[16];
    for (int i = 0; i < o * o; i++) {
        std::snprintf(buf, sizeof(buf), "%d", state->nums[i]);
        out += buf;
        int f = state->flags[i];
        if (f & F_ADJ_UP)
            out += 'U';
        if (f & F_ADJ_RIGHT)
            out += 'R';
        if (f & F_ADJ_DOWN)
            out += 'D';
        if (f & F_ADJ_LEFT)
            out += 'L';
        out += ',';
    }
    return dupstr(out.c_str());
}

char *solution_move(const digit *grid, int o)
{
    std::string out = "S";
    // Cells go row by row, one character each, so no separator is needed. In order 12, the digits
    // 1, 10, 11 and 12 become 0, 9, A and B.
    for (int i = 0; i < o * o; i++)
        out += n2c(grid[i], o);
    return dupstr(out.c_str());
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

/* A clue is loc*5 + k: k = 4 the cell's digit, 0 to 3 the sign in that
 * gtthan direction. */
bool gg_place_clue(game_state *state, int clue, const digit *latin, bool checkonly)
{
    // Returns true if the clue is new and agrees with the solution in latin; checkonly asks
    // without changing anything. For example, clue 23 is cell 4, direction 3, the sign to the
    // left.
    int o = state->order, loc = clue / 5, which = clue % 5;
    int x = loc % o, y = loc / o;
    assert(loc < o * o && "loc < state->order*state->order");

    if (which == 4) {
        if (state->nums[loc]) {
            assert(state->nums[loc] == latin[loc] && "state->nums[loc] == latin[loc]");
            return false;
        }
        if (!checkonly) {
            state->nums[loc] = latin[loc];
            state->flags[loc] |= F_IMMUTABLE;
        }
        return true;
    }

    const gtthan_dir &g = gtthan[which];
    if (state->flags[loc] & g.f)
        return false;
    int nx = x + g.dx, ny = y + g.dy;
    if (nx < 0 || ny < 0 || nx >= o || ny >= o)
        return false;
    // A sign can only sit on the greater cell, so of the two possible clues between a pair of
    // neighbours just one is ever accepted.
    if (latin[ny * o + nx] >= latin[loc])
        return false;
    if (!checkonly)
        state->flags[loc] |= g.f;
    return true;
}

void gg_remove_clue(game_state *state, int clue)
{
    int loc = clue / 5, which = clue % 5;
    if (which == 4) {
        state->nums[loc] = 0;
        state->flags[loc] &= ~F_IMMUTABLE;
    } else {
        state->flags[loc] &= ~gtthan[which].f;
    }
}

bool gg_has_clue(const game_state *state, int clue)
{
    int loc = clue / 5, which = clue % 5;
    if (which == 4)
        return state->nums[loc] != 0;
    return (state->flags[loc] & gtthan[which].f) != 0;
}

int count_signs(int f)
{
    // Counts the signs this cell holds as the greater side; signs pointing at it from neighbours
    // are not included.
    int n = 0;
    for (const gtthan_dir &g : gtthan)
        if (f & g.f)
            n++;
    return n;
}

/* Solves a copy of the puzzle's digits with the puzzle's signs. */
int solve_copy(game_state *state, int maxdiff)
{
    int o = state->order;
    // The copy keeps the clues in state->nums free of solved digits. state->hints is still
    // overwritten.
    std::vector<digit> copy(state->nums, state->nums + o * o);
    return solver_grid_state(copy.data(), o, maxdiff, state);
}

/* Whether the last puzzle generated was accepted although too easy. */
bool last_accepted_too_easy;

char *generate(int o, int diff, random_state *rs, char **aux)
{
    int o2 = o * o;
    int nclues = 5 * o2;

    std::vector<int> clues((size_t)nclues);
    // The first o2 entries are the digit clues and the other 4*o2 the signs. In order 4, entry 0
    // is clue 4, the digit of cell 0, and entry 16 is clue 3, its left sign.
    for (int j = 0; j < nclues; j++)
        clues[(size_t)j] = (j % o2) * 5 + 4 - j / o2;

    game_state *puzzle = blank_game(o), *work = blank_game(o);
    digit *sq = nullptr;
    last_accepted_too_easy = false;

    for (int attempt = 1;; attempt++) {
        sfree(sq);
        sq = latin_generate(o, rs);
        // The two parts are shuffled separately so digits stay in front of signs, an order both
        // loops below depend on.
        shuffle(clues.data(), o2, sizeof(int), rs);
        shuffle(clues.data() + o2, 4 * o2, sizeof(int), rs);

        std::memset(puzzle->nums, 0, (size_t)o2);
        std::memset(puzzle->flags, 0, (size_t)o2 * sizeof(int));
        std::memset(work->nums, 0, (size_t)o2);
        std::memset(work->flags, 0, (size_t)o2 * sizeof(int));

        /* Add clues where the solver is least sure until it finishes. */
        for (;;) {
            // puzzle holds only clues, while work also keeps the digits deduced from them, so each
            // round resumes where the last stopped. Guessing is left out even for DIFF_RECURSIVE,
            // so nothing but forced digits enters work.
            int ret = solver_grid_state(work->nums, o, std::min(diff, (int)DIFF_EXTREME), work);
            if (ret < DIFF_IMPOSSIBLE)
                break;
            int best = -1, bestcands = -1, bestsigns = 5;
            // Scanned from the back, so signs come before digits, and since only a strictly better
            // clue replaces best, a sign wins a tie.
            for (int j = nclues - 1; j >= 0; j--) {
                int clue = clues[(size_t)j];
                if (!gg_place_clue(work, clue, sq, true))
                    continue;
                int loc = clue / 5, x = loc % o, y = loc / o;
                int cands = 0;
                for (int n = 0; n < o; n++)
                    cands += work->hints[(x * o + y) * o + n];
                int signs = count_signs(work->flags[loc]);
                // The cell with the most candidates wins, then the one holding fewer signs, which
                // spreads the signs out.
                if (cands > bestcands || (cands == bestcands && signs < bestsigns)) {
                    best = clue;
                    bestcands = cands;
                    bestsigns = signs;
                }
            }
            assert(best != -1 && "best != -1");
            bool placed = gg_place_clue(puzzle, best, sq, false);
            assert(placed && "ret == 1");
            placed = gg_place_clue(work, best, sq, false);
            assert(placed);
        }

        /* Take away everything the solver can do without. */
        for (int j = 0; j < nclues; j++) {
            int clue = clues[(size_t)j];
            if (!gg_has_clue(puzzle, clue))
                continue;
            gg_remove_clue(puzzle, clue);
            // Every grade below DIFF_IMPOSSIBLE is a success; the three failure results are
            // numbered from 10 up so that one comparison catches them.
            if (solve_copy(puzzle, diff) >= DIFF_IMPOSSIBLE) {
                bool placed = gg_place_clue(puzzle, clue, sq, false);
                assert(placed);
            }
        }

        if (diff == DIFF_TRIVIAL)
            break;
        // The puzzle has the right grade only if the next easier level fails on it.
        int ret = solve_copy(puzzle, diff - 1);
        if (ret == DIFF_IMPOSSIBLE || ret == DIFF_UNFINISHED)
            break;
        /* Too easy; in the end an easier puzzle beats none at all. */
        if (attempt >= MAX_TOO_EASY_ATTEMPTS) {
            last_accepted_too_easy = true;
            break;
        }
    }

    char *desc = write_desc(puzzle);
    *aux = solution_move(sq, o);
    // Only the working data is released. The description and *aux are handed to the caller.
    sfree(sq);
    free_game(work);
    free_game(puzzle);
    return desc;
}

}  // namespace lessmore_solver

bool lessmore_last_too_easy()
{
    // Describes the latest generate call, which clears the flag before its first attempt.
    return lessmore_solver::last_accepted_too_easy;
}

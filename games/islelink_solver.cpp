/*
 * islelink_solver.cpp: Islelink's board model, its deductive solver and
 * its generator (see islelink_solver.h).
 */
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsf.h"
#include "islelink_solver.h"

/* Boards the generator throws away for being easier than asked before it
 * accepts an easier one. */
#define MAX_TOO_EASY 1000

namespace islelink_solver {

/* ---------------------------------------------------------------------- */
/* Board model.                                                           */

static void fixup_islands_for_realloc(game_state *state)
{
    // Every index is wiped before being rebuilt, so a square without an island ends up at -1. Both
    // callers need the state pointers reset too: after growth in island_add the array may have
    // moved, and in dup_game the copied islands still point at the source state.
    for (int i = 0; i < state->w * state->h; i++)
        state->island_at[i] = -1;
    for (int i = 0; i < state->n_islands; i++) {
        island *is = &state->islands[i];
        is->state = state;
        INDEX(state, is->x, is->y) = i;
    }
}

// Records the neighbouring squares that lie on the board, so a corner island gets fewer points
// than one in the middle. The off distances start at 0, meaning no island found that way, until
// island_find_orthogonal measures them.
static void island_set_surrounds(island *is)
{
    game_state *state = is->state;
    int x = is->x, y = is->y;
    is->adj.npoints = is->adj.nneighbours = 0;
    auto add = [&](bool cond, int dx, int dy) {
        if (!cond)
            return;
        surrounds_point &p = is->adj.points[is->adj.npoints++];
        p.x = x + dx;
        p.y = y + dy;
        p.dx = dx;
        p.dy = dy;
        p.off = 0;
    };
    add(x > 0, -1, 0);
    add(x < state->w - 1, 1, 0);
    add(y > 0, 0, -1);
    add(y < state->h - 1, 0, 1);
}

// Walks outwards in each recorded direction until it meets an island or the edge. With islands at
// x=2 and x=5 in one row, off becomes 3 and the span between them is squares 3 and 4. Lines are
// ignored, so the result depends on the island layout alone and has to be recomputed if islands
// are added.
static void island_find_orthogonal(island *is)
{
    game_state *state = is->state;
    is->adj.nneighbours = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        surrounds_point &p = is->adj.points[i];
        int x = is->x + p.dx, y = is->y + p.dy, off = 1;
        p.off = 0;
        while (INGRID(state, x, y)) {
            if (GRID(state, x, y) & ISLAND) {
                p.off = off;
                is->adj.nneighbours++;
                break;
            }
            off++;
            x += p.dx;
            y += p.dy;
        }
    }
}

// The square must not hold an island yet. The array can move here, so any island pointer the
// caller holds is stale afterwards and must be fetched again by index or position.
static void island_add(game_state *state, int x, int y, int clue)
{
    assert(!(GRID(state, x, y) & ISLAND));
    GRID(state, x, y) |= ISLAND;
    bool realloced = false;
    if (state->n_islands >= state->n_islands_alloc) {
        // Capacity grows 0, 2, 6, 14 and so on, which keeps reallocations rare while the generator
        // adds islands one at a time.
        state->n_islands_alloc = (state->n_islands + 1) * 2;
        state->islands = sresize(state->islands, state->n_islands_alloc, island);
        realloced = true;
    }
    island *is = &state->islands[state->n_islands++];
    std::memset(is, 0, sizeof(*is));
    is->state = state;
    is->x = x;
    is->y = y;
    is->clue = clue;
    island_set_surrounds(is);
    // The count already includes the new island, so the full rebuild after a move also sets its
    // index. Without a move, that single entry is enough.
    if (realloced)
        fixup_islands_for_realloc(state);
    else
        INDEX(state, x, y) = state->n_islands - 1;
}

static bool point_vertical(const surrounds_point &p)
{
    return p.dy != 0;
}

/* Lines on the span an island's neighbour record leads into. */
static int point_lines(const game_state *state, const surrounds_point &p)
{
    int f = point_vertical(p) ? LINE_V : LINE_H;
    // The square next to the island speaks for the whole span, because island_join writes the same
    // flag and count to each square of it. The flag has to be tested first: removing a line clears
    // the flag but leaves the old count in line_count.
    return (GRID(state, p.x, p.y) & f) ? state->line_count[IDX(state, p.x, p.y)] : 0;
}

static int island_countbridges(const island *is)
{
    int c = 0;
    for (int i = 0; i < is->adj.npoints; i++)
        c += point_lines(is->state, is->adj.points[i]);
    return c;
}

// Needs the distances from island_find_orthogonal; while off is still 0 the answer is null even if
// an island lies that way.
static island *point_neighbour(const island *is, int i)
{
    const surrounds_point &p = is->adj.points[i];
    if (p.off < 1)
        return nullptr;
    return ISLAND_AT(is->state, is->x + p.dx * p.off, is->y + p.dy * p.off);
}

// Sets the state of the span between two islands in the same row or column. A positive n is the
// new total of bridges, not an addition, 0 removes the line, and -1 flips the no-line flag, so a
// second call with -1 undoes the first. With is_max set, n goes into the direction's cap map
// instead and the grid is left alone.
void island_join(island *i1, island *i2, int n, bool is_max)
{
    game_state *state = i1->state;
    assert(i1->state == i2->state);
    assert(n >= -1 && n <= state->maxb);
    const bool vert = i1->x == i2->x;
    assert(vert || i1->y == i2->y);
    const int line = vert ? LINE_V : LINE_H, noline = vert ? NOLINE_V : NOLINE_H;
    signed char *max = vert ? state->vert_max : state->horiz_max;
    // The loop covers just the squares strictly between the islands. For columns 2 and 5 it runs
    // from 3 to 4; for touching islands s exceeds e and nothing is written.
    const int s = vert ? std::min(i1->y, i2->y) + 1 : std::min(i1->x, i2->x) + 1;
    const int e = vert ? std::max(i1->y, i2->y) - 1 : std::max(i1->x, i2->x) - 1;
    for (int t = s; t <= e; t++) {
        int k = vert ? IDX(state, i1->x, t) : IDX(state, t, i1->y);
        if (is_max) {
            max[k] = (signed char)n;
        } else if (n == -1) {
            state->grid[k] ^= noline;
        } else if (n == 0) {
            state->grid[k] &= ~line;
        } else {
            state->grid[k] |= line;
            state->line_count[k] = (signed char)n;
        }
    }
}

// Flips the island's own mark, then rebuilds the marks on all spans from scratch. Simply clearing
// the spans of an unmarked island would be wrong where the island at the other end is still
// marked.
void island_togglemark(island *is)
{
    game_state *state = is->state;
    GRID(state, is->x, is->y) ^= MARK_FLAGS;
    for (int i = 0; i < state->w * state->h; i++)
        if (!(state->grid[i] & ISLAND))
            state->grid[i] &= ~MARK_FLAGS;
    for (int n = 0; n < state->n_islands; n++) {
        island *o = &state->islands[n];
        if (!(GRID(state, o->x, o->y) & MARK_FLAGS))
            continue;
        for (int i = 0; i < o->adj.npoints; i++) {
            const surrounds_point &p = o->adj.points[i];
            int f = point_vertical(p) ? MARK_V : MARK_H;
            // Stopping short of off keeps the span marks off the far island, whose MARK_FLAGS bits
            // record its own mark.
            for (int k = 1; k < p.off; k++)
                GRID(state, o->x + p.dx * k, o->y + p.dy * k) |= f;
        }
    }
}

// Recomputes, for each square between two consecutive islands in a row or column, how many bridges
// that span could carry in total. Bridges already there are not subtracted, and the caps set
// through island_join are not consulted, so callers combine these figures themselves. It has to
// run again after any change to lines or no-line flags.
void update_possibles(game_state *state)
{
    const int w = state->w, h = state->h, maxb = state->maxb;
    for (int pass = 0; pass < 2; pass++) {
        const bool vert = pass == 0;
        const int outer = vert ? w : h, inner = vert ? h : w;
        // A span is closed by its own no-line flag or by a line crossing it at right angles. A
        // line already running along it does not close it.
        const int block = vert ? (NOLINE_V | LINE_H) : (NOLINE_H | LINE_V);
        signed char *poss = vert ? state->vert_possible : state->horiz_possible;
        for (int a = 0; a < outer; a++) {
            int last = -1;
            for (int b = 0; b < inner; b++) {
                int k = vert ? b * w + a : a * w + b;
                // Zeroing first means that islands, and squares before the first or after the last
                // island of a row or column, keep 0.
                poss[k] = 0;
                if (!(state->grid[k] & ISLAND))
                    continue;
                // Needs an earlier island and at least one square between the two, as touching
                // islands have no room for a bridge.
                if (last >= 0 && b > last + 1) {
                    int kl = vert ? last * w + a : a * w + last;
                    bool blocked = false;
                    for (int c = last + 1; c < b; c++) {
                        int kc = vert ? c * w + a : a * w + c;
                        if (state->grid[kc] & block)
                            blocked = true;
                    }
                    int n = 0;
                    if (!blocked) {
                        // The smaller clue limits the span, then maxb does: clues 5 and 3 with
                        // maxb 2 give 2, while clues 1 and 4 give 1.
                        n = std::min(state->islands[state->island_at[kl]].clue,
                                     state->islands[state->island_at[k]].clue);
                        n = std::min(n, maxb);
                    }
                    for (int c = last + 1; c < b; c++)
                        poss[vert ? c * w + a : a * w + c] = (signed char)n;
                }
                last = b;
            }
        }
    }
}

// Rebuilds the disjoint sets from the lines on the grid, dropping whatever they held. The line
// squares join the set along with the islands, which lets check_group flag a whole group, bridges
// included. It also clears SWEPT, which check_solved relies on to visit each group once.
void group_islands(game_state *state)
{
    int *dsf = state->solver->dsf;
    dsf_init(dsf, state->w * state->h);
    for (int i = 0; i < state->w * state->h; i++)
        state->grid[i] &= ~(WARNING | SWEPT);
    for (int n = 0; n < state->n_islands; n++) {
        island *is = &state->islands[n];
        for (int i = 0; i < is->adj.npoints; i++) {
            const surrounds_point &p = is->adj.points[i];
            // Looking just right and down handles each pair of islands once, and it guarantees
            // that the loops below run from the smaller to the larger coordinate.
            if (p.dx < 0 || p.dy < 0 || p.off < 1)
                continue;
            int f = p.dx ? LINE_H : LINE_V;
            if (!(GRID(state, p.x, p.y) & f))
                continue;
            island *o = point_neighbour(is, i);
            assert(o);
            int root = IDX(state, is->x, is->y);
            for (int y = is->y; y <= o->y; y++)
                for (int x = is->x; x <= o->x; x++)
                    dsf_merge(dsf, root, IDX(state, x, y));
        }
    }
}

// Tells whether each island of the group with this root has exactly its clue in bridges, and
// counts those islands. The root must be a canonical element, since it is compared directly with
// dsf_canonify results.
static bool check_group(game_state *state, int root, bool warn, int *nislands_r)
{
    int *dsf = state->solver->dsf;
    int nislands = 0;
    bool complete = true;
    for (int n = 0; n < state->n_islands; n++) {
        island *is = &state->islands[n];
        if (dsf_canonify(dsf, IDX(state, is->x, is->y)) != root)
            continue;
        GRID(state, is->x, is->y) |= SWEPT;
        nislands++;
        if (island_countbridges(is) != is->clue)
            complete = false;
    }
    // A finished group that leaves out some islands can never be connected to them, as its islands
    // have no bridges to spare, so with warn set all its squares are flagged.
    if (warn && complete && nislands != state->n_islands) {
        for (int i = 0; i < state->w * state->h; i++)
            if (dsf_canonify(dsf, i) == root)
                state->grid[i] |= WARNING;
    }
    if (nislands_r)
        *nislands_r = nislands;
    return complete;
}

/* Degree of a square in the loop-finding copy; *next gets where to go. */
static int grid_degree(const game_state *state, const int *sc, int x, int y, int *nx, int *ny)
{
    // Degrees count directions, not bridges, so a double bridge between two islands is one
    // connection and does not pass for a loop. The flags come from the working copy sc, in which
    // map_hasloops erases squares as it goes.
    int g = sc[IDX(state, x, y)], c = 0;
    *nx = *ny = -1;
    if (g & ISLAND) {
        const island *is = &state->islands[INDEX(state, x, y)];
        for (int i = 0; i < is->adj.npoints; i++) {
            const surrounds_point &p = is->adj.points[i];
            int f = point_vertical(p) ? LINE_V : LINE_H;
            if (sc[IDX(state, p.x, p.y)] & f) {
                c++;
                *nx = p.x;
                *ny = p.y;
            }
        }
    } else if (g & LINE_FLAGS) {
        const bool vert = (g & LINE_V) != 0;
        const int f = vert ? LINE_V : LINE_H;
        const int dx = vert ? 0 : 1, dy = vert ? 1 : 0;
        int x1 = x - dx, y1 = y - dy, x2 = x + dx, y2 = y + dy;
        bool c1 = INGRID(state, x1, y1) && (sc[IDX(state, x1, y1)] & (f | ISLAND));
        bool c2 = INGRID(state, x2, y2) && (sc[IDX(state, x2, y2)] & (f | ISLAND));
        c = (c1 ? 1 : 0) + (c2 ? 1 : 0);
        if (c2) {
            *nx = x2;
            *ny = y2;
        } else if (c1) {
            *nx = x1;
            *ny = y1;
        }
    }
    return c;
}

// Finds loops by stripping dead ends from a copy of the grid until none remain. Lines that survive
// lie on a loop or on a path between loops, and they get WARNING on the real grid.
static bool map_hasloops(game_state *state)
{
    const int w = state->w, h = state->h;
    int *sc = state->scratch;
    std::memcpy(sc, state->grid, sizeof(int) * w * h);
    for (int y0 = 0; y0 < h; y0++) {
        for (int x0 = 0; x0 < w; x0++) {
            int x = x0, y = y0;
            for (;;) {
                int nx, ny;
                // A degree of 1 is a loose end: erase it and step to its sole neighbour, which may
                // have become a loose end in turn. Two islands joined by one span vanish this way,
                // while four islands joined in a ring all have degree 2 and stay.
                if (grid_degree(state, sc, x, y, &nx, &ny) != 1)
                    break;
                sc[IDX(state, x, y)] &= ~(ISLAND | LINE_V | LINE_H);
                x = nx;
                y = ny;
            }
        }
    }
    bool loops = false;
    for (int i = 0; i < w * h; i++) {
        if (state->grid[i] & ISLAND)
            continue;
        if (sc[i] & LINE_FLAGS) {
            state->grid[i] |= WARNING;
            loops = true;
        } else {
            state->grid[i] &= ~WARNING;
        }
    }
    return loops;
}

// Solved means a single connected group with all clues met exactly and, unless the rules allow
// them, no loops. Loops are tested first and end the check early, so their warnings stay on the
// grid; group_islands would wipe them.
bool check_solved(game_state *state)
{
    if (!state->allow_loops && map_hasloops(state))
        return false;
    group_islands(state);
    int ngroups = 0;
    bool complete = false;
    for (int n = 0; n < state->n_islands; n++) {
        island *is = &state->islands[n];
        if (GRID(state, is->x, is->y) & SWEPT)
            continue;
        ngroups++;
        complete = check_group(state, dsf_canonify(state->solver->dsf, IDX(state, is->x, is->y)),
                               true, nullptr);
    }
    // The complete flag holds the result for the last group visited, which is enough because the
    // answer also demands that there be exactly one group.
    return ngroups == 1 && complete;
}

// Reports whether the island can no longer reach its clue. It applies two upper bounds, first on
// what its own spans can take and then on what its neighbours still need. With strict set, any
// shortfall at all counts as impossible.
bool island_impossible(const island *is, bool strict)
{
    const game_state *state = is->state;
    int curr = island_countbridges(is);
    if (curr > is->clue)
        return true;
    int nleft = is->clue - curr, nsurrpossible = 0, nsurrspaces = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        const bool vert = point_vertical(p);
        int poss = POSSIBLES(state, vert, p.x, p.y);
        int c = point_lines(state, p);
        int m = MAXIMUM(state, vert, p.x, p.y);
        // Each direction adds the least of what the span could carry, what the island still lacks
        // and what the cap leaves. With poss 2, nleft 3, cap 2 and one bridge present, that is
        // min(2, 3, 1) = 1.
        nsurrpossible += std::min(poss, std::min(nleft, m - c));
    }
    if (curr + nsurrpossible < is->clue)
        return true;
    if (strict && curr < is->clue)
        return true;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        if (p.off < 1)
            continue;
        const bool vert = point_vertical(p);
        if (POSSIBLES(state, vert, p.x, p.y) == 0)
            continue;
        const island *o = point_neighbour(is, i);
        if (!o)
            continue;
        int need = o->clue - island_countbridges(o);
        if (need > 0)
            nsurrspaces += std::min(need, (int)MAXIMUM(state, vert, p.x, p.y));
    }
    // Bridges need takers at the other end. An island lacking 2 whose open neighbours need 1 and 0
    // more has nsurrspaces 1, and 1 < 2 makes it impossible.
    return nsurrspaces < nleft;
}

/* ---------------------------------------------------------------------- */
/* State lifecycle.                                                       */

static game_state *new_state(const game_params *params)
{
    const int wh = params->w * params->h;
    game_state *ret = snew(game_state);
    std::memset(ret, 0, sizeof(*ret));
    ret->w = params->w;
    ret->h = params->h;
    ret->maxb = params->maxb;
    ret->allow_loops = params->allow_loops;
    ret->params = *params;
    ret->grid = snewn(wh, int);
    std::memset(ret->grid, 0, sizeof(int) * wh);
    ret->scratch = snewn(wh, int);
    std::memset(ret->scratch, 0, sizeof(int) * wh);
    // Five maps of one byte per square share a single block, so freeing gridi releases them all
    // and dup_game can copy them in one go. The five pointers are views into it and must not be
    // freed themselves.
    ret->gridi = snewn(5 * wh, signed char);
    std::memset(ret->gridi, 0, 5 * wh);
    ret->vert_possible = ret->gridi;
    ret->horiz_possible = ret->gridi + wh;
    ret->line_count = ret->gridi + 2 * wh;
    ret->vert_max = ret->gridi + 3 * wh;
    ret->horiz_max = ret->gridi + 4 * wh;
    std::memset(ret->vert_max, params->maxb, wh);
    std::memset(ret->horiz_max, params->maxb, wh);
    ret->islands = nullptr;
    ret->n_islands = ret->n_islands_alloc = 0;
    ret->island_at = snewn(wh, int);
    for (int i = 0; i < wh; i++)
        ret->island_at[i] = -1;
    // The solver's workspace is counted because copies made by dup_game share it. The saved_dsf
    // buffer is as large as the sets so that solve_island_stage3 can copy them whole.
    ret->solver = snew(solver_state);
    ret->solver->dsf = snew_dsf(wh);
    ret->solver->saved_dsf = snewn(wh, int);
    std::memset(ret->solver->saved_dsf, 0, sizeof(int) * wh);
    ret->solver->refcount = 1;
    return ret;
}

// Gives the copy its own grid, maps and islands but shares the solver workspace. The disjoint sets
// therefore describe whichever state was grouped or solved last, so call group_islands before
// relying on them for another copy. The caller releases the result with free_game.
game_state *dup_game(const game_state *state)
{
    const int wh = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->grid = snewn(wh, int);
    std::memcpy(ret->grid, state->grid, sizeof(int) * wh);
    ret->scratch = snewn(wh, int);
    std::memcpy(ret->scratch, state->scratch, sizeof(int) * wh);
    ret->gridi = snewn(5 * wh, signed char);
    std::memcpy(ret->gridi, state->gridi, 5 * wh);
    ret->vert_possible = ret->gridi;
    ret->horiz_possible = ret->gridi + wh;
    ret->line_count = ret->gridi + 2 * wh;
    ret->vert_max = ret->gridi + 3 * wh;
    ret->horiz_max = ret->gridi + 4 * wh;
    ret->n_islands_alloc = state->n_islands;
    ret->islands = state->n_islands ? snewn(state->n_islands, island) : nullptr;
    if (state->n_islands)
        std::memcpy(ret->islands, state->islands, sizeof(island) * state->n_islands);
    ret->island_at = snewn(wh, int);
    // The copied islands still carry the source's state pointer; without this step, changes made
    // through them would land on the original board.
    fixup_islands_for_realloc(ret);
    ret->solver->refcount++;
    return ret;
}

void free_game(game_state *state)
{
    // The workspace goes with the last state that shares it; the other buffers belong to this
    // state alone.
    if (--state->solver->refcount <= 0) {
        sfree(state->solver->dsf);
        sfree(state->solver->saved_dsf);
        sfree(state->solver);
    }
    sfree(state->islands);
    sfree(state->island_at);
    sfree(state->gridi);
    sfree(state->scratch);
    sfree(state->grid);
    sfree(state);
}

// Run this once all islands are placed, since a later island could cut an existing span in two.
static void map_find_orthogonal(game_state *state)
{
    for (int i = 0; i < state->n_islands; i++)
        island_find_orthogonal(&state->islands[i]);
}

/* Everything but the islands removed, as before any play. */
void map_clear(game_state *state)
{
    const int wh = state->w * state->h;
    for (int i = 0; i < wh; i++) {
        // Keeping just the ISLAND bit drops lines, marks, no-line flags and warnings together. The
        // possible counts and the disjoint sets are not refreshed here, so a solver run also needs
        // the other steps of prepare_for_solve.
        state->grid[i] &= ISLAND;
        state->line_count[i] = 0;
        state->vert_max[i] = state->horiz_max[i] = (signed char)state->maxb;
    }
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

struct solver_terms {
    bool marked;
    // The room value is how many more bridges this direction can take for the island, on top of
    // lines. The poss and max values are limits on the total.
    int lines, poss, max, room;
    // Set for a direction that can contribute to the clue: an unmarked span with possibilities, or
    // a marked one that already has bridges.
    bool open;
};

static solver_terms point_terms(const island *is, int i, int missing)
{
    const game_state *state = is->state;
    const surrounds_point &p = is->adj.points[i];
    const bool vert = point_vertical(p);
    solver_terms t;
    t.marked = (GRID(state, p.x, p.y) & (vert ? MARK_V : MARK_H)) != 0;
    t.lines = point_lines(state, p);
    t.poss = POSSIBLES(state, vert, p.x, p.y);
    t.max = MAXIMUM(state, vert, p.x, p.y);
    t.room = t.marked ? 0 : std::min(t.poss, std::min(missing, t.max - t.lines));
    t.open = (!t.marked && t.poss != 0) || (t.marked && t.lines != 0);
    return t;
}

// Applies a join and keeps the disjoint sets in step when bridges are added. There must be an
// island in that direction. Sets cannot be split again, so removing a line leaves them merged and
// a trial has to restore them from a copy.
static void solve_join(island *is, int direction, int n, bool is_max)
{
    game_state *state = is->state;
    island *o = point_neighbour(is, direction);
    assert(o);
    island_join(is, o, n, is_max);
    if (n > 0 && !is_max) {
        int *dsf = state->solver->dsf;
        int d1 = dsf_canonify(dsf, IDX(state, is->x, is->y));
        int d2 = dsf_canonify(dsf, IDX(state, o->x, o->y));
        if (d1 != d2)
            dsf_merge(dsf, d1, d2);
    }
}

/* 1 on progress, 0 without, -1 on a contradiction. */
static int solve_island_stage1(island *is)
{
    game_state *state = is->state;
    int curr = island_countbridges(is);
    if (curr > is->clue)
        return -1;
    bool is_marked = (GRID(state, is->x, is->y) & MARK_FLAGS) != 0;
    // A full island is marked, which closes its spans to further bridges. The first marking counts
    // as progress because it takes room away from the neighbours.
    if (curr == is->clue) {
        if (!is_marked) {
            island_togglemark(is);
            return 1;
        }
        return 0;
    }
    // A mark says the island is finished, so one that still lacks bridges is a contradiction.
    if (is_marked)
        return -1;
    const int missing = is->clue - curr;
    int nroom = 0, nopen = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        solver_terms t = point_terms(is, i, missing);
        nroom += t.room;
        if (t.open)
            nopen++;
    }
    bool progress = false;
    // When the remaining room is exactly what is missing, each direction must be filled. A clue of
    // 4 with one bridge placed and rooms of 1 and 2 gives 4 == 1 + 3.
    if (is->clue == curr + nroom) {
        for (int i = 0; i < is->adj.npoints; i++) {
            solver_terms t = point_terms(is, i, missing);
            if (t.room > 0) {
                // The present lines are added because a join sets the span's total. Recomputing
                // the terms with the old missing value is fine here, as each join alters just its
                // own direction.
                solve_join(is, i, t.lines + t.room, false);
                progress = true;
            }
        }
    } else if (is->clue > state->maxb * (nopen - 1)) {
        for (int i = 0; i < is->adj.npoints; i++) {
            solver_terms t = point_terms(is, i, missing);
            if (!t.marked && t.poss != 0 && t.lines == 0) {
                solve_join(is, i, 1, false);
                progress = true;
            }
        }
    }
    return progress ? 1 : 0;
}

// Sweeps the islands until a full pass changes nothing, and returns false as soon as one reports a
// contradiction. The possible counts are refreshed after each change because a new line can block
// spans that cross it, which the next island must see.
static bool solve_stage1(game_state *state)
{
    for (;;) {
        bool progress = false;
        for (int n = 0; n < state->n_islands; n++) {
            int r = solve_island_stage1(&state->islands[n]);
            if (r < 0)
                return false;
            if (r > 0) {
                update_possibles(state);
                progress = true;
            }
        }
        if (!progress)
            return true;
    }
}

static bool solve_island_stage2(island *is)
{
    game_state *state = is->state;
    int *dsf = state->solver->dsf;
    bool progress = false;
    int total = 0;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        const bool vert = point_vertical(p);
        const int g = GRID(state, p.x, p.y);
        const bool marked = (g & (vert ? MARK_V : MARK_H)) != 0;
        const int poss = POSSIBLES(state, vert, p.x, p.y);
        // Without loops allowed, a bridge to an island already in the same group would close one,
        // so the span is ruled out. A nonzero poss shows that the no-line flag is not set yet, so
        // the flip done by -1 is sure to set it.
        if (!state->allow_loops && !(g & (vert ? LINE_V : LINE_H)) && !marked && poss != 0) {
            island *o = point_neighbour(is, i);
            if (o && dsf_canonify(dsf, IDX(state, is->x, is->y)) ==
                         dsf_canonify(dsf, IDX(state, o->x, o->y))) {
                solve_join(is, i, -1, false);
                update_possibles(state);
                progress = true;
                continue;
            }
        }
        // Adds up the most each direction could hold: the present bridges where marked, otherwise
        // the possible count. Spans ruled out just above add nothing.
        total += marked ? point_lines(state, p) : poss;
    }
    bool joined = false;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        const bool vert = point_vertical(p);
        const int g = GRID(state, p.x, p.y);
        const bool marked = (g & (vert ? MARK_V : MARK_H)) != 0;
        const int poss = POSSIBLES(state, vert, p.x, p.y);
        // If the other directions together fall short of the clue, this one needs at least one
        // bridge. For a clue of 4 with possibles 2, 2 and 1 the total is 5: without a 2 just 3
        // remain, so both of those get a bridge, but without the 1 there are still 4.
        if (!(g & (vert ? LINE_V : LINE_H)) && !marked && poss > 0 && total - poss < is->clue) {
            solve_join(is, i, 1, false);
            joined = true;
        }
    }
    if (joined) {
        // One refresh after the loop is enough, since spans leaving the same island in different
        // directions cannot cross each other.
        update_possibles(state);
        progress = true;
    }
    return progress;
}

static bool solve_stage2(game_state *state)
{
    bool progress = false;
    for (int n = 0; n < state->n_islands; n++)
        if (solve_island_stage2(&state->islands[n]))
            progress = true;
    return progress;
}

// True when the island's group is finished yet does not hold all islands, which leaves the board
// impossible to connect. It reads the disjoint sets, so they must reflect the joins made so far.
static bool solve_island_subgroup(island *is)
{
    game_state *state = is->state;
    int nislands = 0;
    int root = dsf_canonify(state->solver->dsf, IDX(state, is->x, is->y));
    if (check_group(state, root, false, &nislands) && nislands < state->n_islands)
        return true;
    return false;
}

static bool solve_island_impossible(game_state *state)
{
    for (int n = 0; n < state->n_islands; n++)
        if (island_impossible(&state->islands[n], false))
            return true;
    return false;
}

// Tries out larger bridge counts on each span to the right and below, and learns from those that
// lead to a contradiction. The trials work on the real board, so each must be undone before the
// next span is examined.
static bool solve_island_stage3(island *is)
{
    game_state *state = is->state;
    const int wh = state->w * state->h;
    int *dsf = state->solver->dsf, *saved = state->solver->saved_dsf;
    bool progress = false;
    int missing = is->clue - island_countbridges(is);
    if (missing <= 0)
        return false;
    for (int i = 0; i < is->adj.npoints; i++) {
        const surrounds_point &p = is->adj.points[i];
        if (p.dx < 0 || p.dy < 0)
            continue;
        missing = is->clue - island_countbridges(is);
        solver_terms t = point_terms(is, i, missing);
        if (t.marked || t.room <= 0)
            continue;
        island *o = point_neighbour(is, i);
        assert(o);
        const int base = t.lines;
        // The trial joins merge groups and a merge cannot be reversed, so the sets are copied
        // first.
        std::memcpy(saved, dsf, sizeof(int) * wh);
        int bad = -1;
        for (int n = base + 1; n <= base + t.room; n++) {
            solve_join(is, i, n, false);
            update_possibles(state);
            if (n >= is->clue && island_countbridges(o) >= o->clue &&
                solve_island_subgroup(is)) {
                bad = n;
                break;
            }
            // A trial can spoil an island elsewhere, for example by blocking the span it depended
            // on, so the whole board is checked.
            if (solve_island_impossible(state)) {
                bad = n;
                break;
            }
        }
        // Puts the span back to its earlier count, where a base of 0 removes the line, and then
        // restores the sets that the trials merged.
        solve_join(is, i, base, false);
        std::memcpy(dsf, saved, sizeof(int) * wh);
        if (bad >= 0) {
            // If even the first bridge fails, the span is ruled out. Otherwise the cap becomes the
            // last count that passed: starting from 1 bridge, a failure at 2 sets the cap to 1.
            if (bad - 1 == 0) {
                solve_join(is, i, -1, false);
                progress = true;
            } else {
                solve_join(is, i, bad - 1, true);
            }
        }
        update_possibles(state);
    }
    return progress;
}

static bool solve_stage3(game_state *state)
{
    bool progress = false;
    for (int n = 0; n < state->n_islands; n++)
        if (solve_island_stage3(&state->islands[n]))
            progress = true;
    return progress;
}

// Runs the deductions allowed by the difficulty: stage 1 at level 0, stage 2 added at 1 and stage
// 3 at 2. Any progress in a later stage goes back to stage 1, so costly trials start only when the
// cheaper rules are stuck. The board must already be grouped with its possible counts up to date.
// The result is 0 both for a contradiction and for a board left unfinished.
int solve_sub(game_state *state, int difficulty)
{
    for (;;) {
        if (!solve_stage1(state))
            return 0;
        if (difficulty < 1)
            break;
        if (solve_stage2(state))
            continue;
        if (difficulty < 2)
            break;
        if (solve_stage3(state))
            continue;
        break;
    }
    return check_solved(state) ? 1 : 0;
}

/* ---------------------------------------------------------------------- */
/* Differences between positions.                                         */

char *game_state_diff(const game_state *src, const game_state *dest)
{
    assert(src->n_islands == dest->n_islands);
    // Builds a move string that starts with S. L entries give both islands and the new bridge
    // total, N entries a changed no-line flag and M entries a changed mark. Two bridges added from
    // (0,0) to (3,0) give ";L0,0,3,0,2".
    std::string ret = "S";
    char buf[80];
    for (int n = 0; n < src->n_islands; n++) {
        const island *is_s = &src->islands[n], *is_d = &dest->islands[n];
        assert(is_s->x == is_d->x && is_s->y == is_d->y);
        assert(is_s->adj.npoints == is_d->adj.npoints);
        for (int i = 0; i < is_s->adj.npoints; i++) {
            const surrounds_point &p = is_s->adj.points[i];
            assert(p.off == is_d->adj.points[i].off);
            // Each span is reported once, from its left or upper island.
            if (p.dx < 0 || p.dy < 0 || p.off < 1)
                continue;
            const island *o = point_neighbour(is_d, i);
            assert(o);
            const int nf = p.dx ? NOLINE_H : NOLINE_V;
            const int ls = point_lines(src, p), ld = point_lines(dest, p);
            if (ls != ld) {
                snprintf(buf, sizeof(buf), ";L%d,%d,%d,%d,%d", is_s->x, is_s->y, o->x, o->y, ld);
                ret += buf;
            }
            if ((GRID(src, p.x, p.y) ^ GRID(dest, p.x, p.y)) & nf) {
                snprintf(buf, sizeof(buf), ";N%d,%d,%d,%d", is_s->x, is_s->y, o->x, o->y);
                ret += buf;
            }
        }
        if ((GRID(src, is_s->x, is_s->y) ^ GRID(dest, is_d->x, is_d->y)) & MARK_FLAGS) {
            snprintf(buf, sizeof(buf), ";M%d,%d", is_s->x, is_s->y);
            ret += buf;
        }
    }
    // The result is a separate heap copy that now belongs to the caller.
    return dupstr(ret.c_str());
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

static char *encode_game(const game_state *state)
{
    const int wh = state->w * state->h;
    std::string ret;
    int run = 0;
    for (int i = 0; i < wh; i++) {
        if (!(state->grid[i] & ISLAND)) {
            // A letter stands for 1 to 26 blank squares, so a longer run is split: 30 blanks
            // become "zd", that is 26 and 4.
            if (run == 26) {
                ret += 'z';
                run = 1;
            } else {
                run++;
            }
            continue;
        }
        if (run > 0)
            ret += (char)('a' + run - 1);
        int clue = state->islands[state->island_at[i]].clue;
        // Clues from 10 up are written as capitals, so 10 is A and 12 is C, which keeps each
        // island to one character and apart from the lower-case runs.
        ret += clue < 10 ? (char)('0' + clue) : (char)('A' + clue - 10);
        run = 0;
    }
    if (run > 0)
        ret += (char)('a' + run - 1);
    // Holds because each character accounts for at least one square.
    assert((int)ret.size() <= wh);
    return dupstr(ret.c_str());
}

/* Resets a generated board to its bare islands and groups it for a run. */
static void prepare_for_solve(game_state *state)
{
    // Grouping reads the lines, so they must be cleared first; each island then starts as a group
    // of its own. Lines and marks left by an earlier run would otherwise count as given.
    map_clear(state);
    group_islands(state);
    update_possibles(state);
}

// Grows a random connected layout with its bridges, takes the clues from those bridges, and keeps
// the board if the solver finishes it at the requested difficulty. Rejected attempts start over
// from an empty board. On return the caller owns the description and the solution string in aux.
char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int w = params->w, h = params->h, wh = w * h;
    // A 7 by 7 board at 30 percent asks for 49 * 30 / 100 = 14 islands. Where the formula would
    // give fewer than 4, the request is 3.
    int ni_req = wh * params->island_percent / 100;
    if (wh * params->island_percent < 400)
        ni_req = 3;
    game_state *tobuild = nullptr;
    int too_easy = 0;

    for (;;) {
        if (tobuild)
            free_game(tobuild);
        tobuild = new_state(params);
        /* Two draws in one argument list would come in an order the
         * compiler chooses (x86 and ARM builds differ): draw them apart. */
        int x0 = (int)random_upto(rs, w);
        int y0 = (int)random_upto(rs, h);
        // The clue is a placeholder until all bridges are in place.
        island_add(tobuild, x0, y0, 0);
        // Here ni_bad counts failures since the last island was added, and a success sets it back
        // to 0.
        int ni_curr = 1, ni_bad = 0;
        bool restart = false;
        while (ni_curr < ni_req) {
            island *is = &tobuild->islands[random_upto(rs, tobuild->n_islands)];
            // Adding an island may move the array, so the index is kept to find this one again
            // afterwards.
            int is_idx = (int)(is - tobuild->islands);
            int j = (int)random_upto(rs, is->adj.npoints);
            const int dx = is->adj.points[j].dx, dy = is->adj.points[j].dy;
            int x = is->adj.points[j].x, y = is->adj.points[j].y;
            bool fail = false;
            // A line on the first square means that this direction is already used or crossed.
            if (GRID(tobuild, x, y) & LINE_FLAGS) {
                fail = true;
            } else {
                int fx, fy; /* far end */
                bool met = false, joined = false;
                if (GRID(tobuild, x, y) & ISLAND) {
                    met = true;
                } else {
                    // Walks on until it leaves the board, meets an island or hits a line; x and y
                    // end on the square that stopped it.
                    for (;;) {
                        x += dx;
                        y += dy;
                        if (!INGRID(tobuild, x, y))
                            break;
                        if (GRID(tobuild, x, y) & ISLAND) {
                            met = true;
                            break;
                        }
                        if (GRID(tobuild, x, y) & LINE_FLAGS)
                            break;
                    }
                }
                if (met) {
                    // Linking two existing islands can close a loop, so it is tried only where
                    // loops are allowed. If the draw fails, a new island may still go between the
                    // two.
                    if (params->allow_loops &&
                        (int)random_upto(rs, 100) < params->expansion) {
                        island *e = ISLAND_AT(tobuild, x, y);
                        island_join(is, e, (int)random_upto(rs, params->maxb) + 1, false);
                        joined = true;
                    }
                    // One blank square is kept before the island that was met: with it at x=6, the
                    // farthest place for a new one is x=4. Otherwise the last free square will do.
                    fx = x - 2 * dx;
                    fy = y - 2 * dy;
                } else {
                    fx = x - dx;
                    fy = y - dy;
                }
                if (!joined) {
                    // The nearest candidate is two squares away, which leaves one square for the
                    // bridge.
                    const int nx = is->x + 2 * dx, ny = is->y + 2 * dy;
                    /* the far end before the near end along the direction */
                    if ((fx - nx) * dx + (fy - ny) * dy < 0) {
                        fail = true;
                    } else {
                        int px, py;
                        if ((int)random_upto(rs, 100) < params->expansion) {
                            px = fx;
                            py = fy;
                        } else {
                            // The bound is inclusive thanks to the + 1: from nx 2 to fx 5 the draw
                            // is 0 to 3. Multiplying by dx makes the range positive when going
                            // left as well, and on the axis that does not change the range is 1
                            // and the offset 0.
                            px = nx + dx * (int)random_upto(rs, dx * (fx - nx) + 1);
                            py = ny + dy * (int)random_upto(rs, dy * (fy - ny) + 1);
                        }
                        // Swapping dx and dy gives the two squares beside the candidate at right
                        // angles to the bridge. An island there would touch the new one.
                        const int ax = px + dy, ay = py + dx, bx = px - dy, by = py - dx;
                        if ((INGRID(tobuild, ax, ay) && (GRID(tobuild, ax, ay) & ISLAND)) ||
                            (INGRID(tobuild, bx, by) && (GRID(tobuild, bx, by) & ISLAND))) {
                            fail = true;
                        } else {
                            island_add(tobuild, px, py, 0);
                            ni_curr++;
                            ni_bad = 0;
                            is = &tobuild->islands[is_idx];
                            island *ni = ISLAND_AT(tobuild, px, py);
                            island_join(is, ni, (int)random_upto(rs, params->maxb) + 1, false);
                        }
                    }
                }
            }
            if (fail) {
                ni_bad++;
                // After more than 50 failures in a row the board is accepted with the islands it
                // has, unless there is still just the first one, in which case building starts
                // again.
                if (ni_bad > 50) {
                    if (ni_curr == 1)
                        restart = true;
                    break;
                }
            }
        }
        if (restart)
            continue;

        bool top = false, bottom = false, left = false, right = false;
        for (int n = 0; n < tobuild->n_islands; n++) {
            const island *is = &tobuild->islands[n];
            top |= is->y == 0;
            bottom |= is->y == h - 1;
            left |= is->x == 0;
            right |= is->x == w - 1;
        }
        // Each edge must have an island on it, so the board has no empty outer row or column.
        if (!top || !bottom || !left || !right)
            continue;

        for (int n = 0; n < tobuild->n_islands; n++) {
            island *is = &tobuild->islands[n];
            // The bridges laid while building are one solution, so taking the clues from them
            // guarantees that the puzzle has at least one.
            is->clue = island_countbridges(is);
        }
        map_find_orthogonal(tobuild);

        /* The solver's result depends on the order it visits islands in,
         * so judge the board as the player gets it: islands row by row,
         * as the description lists them. */
        char *desc = encode_game(tobuild);
        game_state *puzzle = new_board(params, desc);
        /* Some shapes (a narrow strip with single bridges, say) never give
         * a board that needs the requested level; rather than search
         * forever, settle for one no harder than asked after a while. */
        if (params->difficulty > 0 && ni_curr > 3 && too_easy < MAX_TOO_EASY) {
            prepare_for_solve(puzzle);
            // A board that yields one level lower is too easy and is dropped, up to the limit.
            // Boards of three islands or fewer skip this test.
            if (solve_sub(puzzle, params->difficulty - 1)) {
                too_easy++;
                free_game(puzzle);
                sfree(desc);
                continue;
            }
        }
        // The easier attempt leaves lines, marks and caps behind, so the board is reset before the
        // real run.
        prepare_for_solve(puzzle);
        if (!solve_sub(puzzle, params->difficulty)) {
            free_game(puzzle);
            sfree(desc);
            continue;
        }
        game_state *clean = dup_game(puzzle);
        map_clear(clean);
        update_possibles(clean);
        *aux = game_state_diff(clean, puzzle);
        free_game(clean);
        free_game(puzzle);
        free_game(tobuild);
        return desc;
    }
}

// Rebuilds a board from a description, which must be well formed, as nothing is validated here.
// Islands are stored row by row in the order read, and the solver visits them in that order. The
// disjoint sets are not grouped yet, so prepare_for_solve is needed before solving.
game_state *new_board(const game_params *params, const char *desc)
{
    game_state *state = new_state(params);
    const int wh = params->w * params->h;
    int pos = 0;
    const char *p = desc;
    while (pos < wh && *p) {
        char c = *p++;
        if (c >= 'a' && c <= 'z') {
            pos += c - 'a' + 1;
            continue;
        }
        int clue = (c >= '1' && c <= '9') ? c - '0' : c - 'A' + 10;
        // The position counts squares row by row: with width 7, position 9 is column 2 of row 1.
        island_add(state, pos % params->w, pos / params->w, clue);
        pos++;
    }
    // Neighbour distances and possible counts depend on the full layout and the clues, so they
    // wait until the last island is in.
    map_find_orthogonal(state);
    update_possibles(state);
    return state;
}

}  // namespace islelink_solver

using namespace islelink_solver;


/* Whether the solver finishes a puzzle with deductions up to a difficulty
 * level (0 to 2); exposed so that tests can check the generator's grading. */
bool islelink_solves_at(const game_params *params, const char *desc, int difficulty)
{
    game_state *puzzle = new_board(params, desc);
    prepare_for_solve(puzzle);
    bool solved = solve_sub(puzzle, difficulty) != 0;
    free_game(puzzle);
    return solved;
}

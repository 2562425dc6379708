/*
 * latin.cpp: latin-square deductions, the generic solver, the generator
 * and the check.
 *
 * The order in which every step scans the table is fixed: the generators
 * grade puzzles by which step finished them, so a different scan order
 * would give different puzzles for the same seed.
 */
#include <cassert>
#include <cstring>

#include "latin.h"
#include "maxflow.h"
#include "tree234.h"

// The digit varies fastest, then y, then x, so a step of 1 walks the digits of one cell, a step of
// o the cells of a column, and a step of o*o the cells of a row. With o = 4, cubepos(1, 2, 4) is
// (1*4 + 2)*4 + 3 = 27.
#define cubepos(x, y, n) (((x) * solver->o + (y)) * solver->o + (n) - 1)
// Nonzero while n is still possible at (x, y). These macros need a variable called solver in
// scope.
#define cube(x, y, n) (solver->candidates[cubepos(x, y, n)])
// Here y is the major index, the reverse of the cube's order, so the two kinds of position cannot
// be mixed.
#define gridpos(x, y) ((y) * solver->o + (x))

/* ---------------------------------------------------------------------- */
/* Solver set-up and placing.                                             */

void latin_solver_place(struct latin_solver *solver, int x, int y, int n)
{
    int o = solver->o;

    assert(n <= o && "n <= o");
    assert(n >= 1);
    // The digit must still be a candidate, so a clash with an earlier placement stops here. Its
    // own entry stays set: a filled cell keeps exactly one candidate, by which latin_solver_set
    // recognises it as settled.
    assert(cube(x, y, n) && "cube(x,y,n)");

    /* Nothing else in this cell, and n nowhere else in its row or column. */
    for (int i = 1; i <= o; i++)
        if (i != n)
            cube(x, y, i) = 0;
    for (int i = 0; i < o; i++)
        if (i != y)
            cube(x, i, n) = 0;
    for (int i = 0; i < o; i++)
        if (i != x)
            cube(i, y, n) = 0;

    solver->grid[gridpos(x, y)] = (digit)n;
    // Both tables are indexed by line first and digit second. They let latin_solver_diff_simple
    // skip digits that a line already has.
    solver->row[y * o + n - 1] = 1;
    solver->col[x * o + n - 1] = 1;
}

// The caller's grid is used in place, not copied, so deductions appear in it directly and it must
// outlive the solver. Zero marks an empty cell. The givens go through latin_solver_place, whose
// assertion fails if one repeats in a row or column.
void latin_solver_alloc(struct latin_solver *solver, digit *grid, int o)
{
    assert(o >= 1 && o <= 255); /* digits are bytes */
    solver->o = o;
    solver->candidates = snewn((size_t)o * o * o, unsigned char);
    solver->grid = grid;
    solver->row = snewn((size_t)o * o, unsigned char);
    solver->col = snewn((size_t)o * o, unsigned char);

    // All candidates start as possible and all lines as lacking every digit. This has to come
    // before the givens are placed, since placing clears candidates and sets line flags.
    memset(solver->candidates, 1, (size_t)o * o * o);
    memset(solver->row, 0, (size_t)o * o);
    memset(solver->col, 0, (size_t)o * o);

    for (int x = 0; x < o; x++)
        for (int y = 0; y < o; y++)
            if (grid[y * o + x])
                latin_solver_place(solver, x, y, grid[y * o + x]);
}

// The grid is left alone because it belongs to the caller.
void latin_solver_free(struct latin_solver *solver)
{
    sfree(solver->candidates);
    sfree(solver->row);
    sfree(solver->col);
    solver->candidates = solver->row = solver->col = nullptr;
}

struct latin_solver_scratch *latin_solver_new_scratch(struct latin_solver *solver)
{
    int o = solver->o;
    struct latin_solver_scratch *scratch = snew(struct latin_solver_scratch);
    // Used by latin_solver_set for its reduced table and by latin_solver_forcing for its assumed
    // digits, so nothing in it lasts from one call to the next.
    scratch->grid = snewn((size_t)o * o, unsigned char);
    scratch->rowidx = snewn(o, unsigned char);
    scratch->colidx = snewn(o, unsigned char);
    scratch->set = snewn(o, unsigned char);
    scratch->placebits = snewn(o, uint64_t);
    scratch->neighbours = snewn(3 * o, int);
    // One slot per cell is enough, as a forcing chain queues a cell at most once.
    scratch->bfsqueue = snewn((size_t)o * o, int);
    return scratch;
}

void latin_solver_free_scratch(struct latin_solver_scratch *scratch)
{
    sfree(scratch->bfsqueue);
    sfree(scratch->neighbours);
    sfree(scratch->placebits);
    sfree(scratch->set);
    sfree(scratch->colidx);
    sfree(scratch->rowidx);
    sfree(scratch->grid);
    sfree(scratch);
}

/* ---------------------------------------------------------------------- */
/* Single positions.                                                      */

int latin_solver_elim(struct latin_solver *solver, int start, int step)
{
    // The o entries from start at the given step are the alternatives for one fact: the cells for
    // a digit in a line, or the digits for a cell. Returns 1 after placing a digit, 0 for nothing
    // new, -1 for a contradiction.
    int o = solver->o;
    int m = 0, fpos = 0;

    for (int i = 0; i < o; i++)
        if (solver->candidates[start + i * step]) {
            fpos = start + i * step;
            m++;
        }

    if (m == 1) {
        // Undoes cubepos. With o = 4, position 27 gives x = 27/16 = 1, y = (27/4) % 4 = 2 and n =
        // 27 % 4 + 1 = 4.
        int x = fpos / o / o, y = (fpos / o) % o, n = fpos % o + 1;
        // A cell that is already filled is no progress. Reporting 1 for it could keep a caller
        // that repeats until nothing changes from ever stopping.
        if (!solver->grid[gridpos(x, y)]) {
            latin_solver_place(solver, x, y, n);
            return 1;
        }
    } else if (m == 0) {
        // No alternative is left, so the grid as it stands has no solution.
        return -1;
    }
    return 0;
}

int latin_solver_diff_simple(struct latin_solver *solver)
{
    // Returns at the first placement or contradiction, so the caller has to repeat the call until
    // it gives 0.
    int o = solver->o, ret;

    /* Each digit missing from a row, over the row's cells. */
    for (int y = 0; y < o; y++)
        for (int n = 1; n <= o; n++)
            if (!solver->row[y * o + n - 1]) {
                ret = latin_solver_elim(solver, cubepos(0, y, n), o * o);
                if (ret != 0)
                    return ret;
            }

    /* Each digit missing from a column, over the column's cells. */
    for (int x = 0; x < o; x++)
        for (int n = 1; n <= o; n++)
            if (!solver->col[x * o + n - 1]) {
                ret = latin_solver_elim(solver, cubepos(x, 0, n), o);
                if (ret != 0)
                    return ret;
            }

    /* Each empty cell, over its digits. */
    for (int x = 0; x < o; x++)
        for (int y = 0; y < o; y++)
            if (!solver->grid[gridpos(x, y)]) {
                ret = latin_solver_elim(solver, cubepos(x, y, 1), 1);
                if (ret != 0)
                    return ret;
            }

    // At this point each empty cell has at least two candidates and each missing digit at least
    // two places in its line. The later steps rely on this.
    return 0;
}

/* ---------------------------------------------------------------------- */
/* Set elimination.                                                       */

/* Set bits of a word, without a library call on processors that have no
 * instruction for it. */
static inline int bitcount(uint64_t v)
{
    // Adds up bits in parallel: first in pairs, then in fours, then in bytes. For 13 (binary 1101)
    // the pairs become 10 and 01, which add to 3. The multiplication sums all bytes into the top
    // one, where even 64 fits.
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (int)((v * 0x0101010101010101ULL) >> 56);
}

int latin_solver_set(struct latin_solver *solver,
                     struct latin_solver_scratch *scratch,
                     int start, int step1, int step2)
{
    // Views part of the cube as a square table of places (step1) against values (step2), in which
    // each place takes one value and each value one place. Returns 1 after removing candidates, 0
    // if no set helps, -1 on a contradiction.
    int o = solver->o;
    unsigned char *grid = scratch->grid;
    unsigned char *rowidx = scratch->rowidx;
    unsigned char *colidx = scratch->colidx;
    unsigned char *cand = solver->candidates;

    /* Places already down to one value are settled: drop them with their
     * values and work on what is left. */
    memset(rowidx, 1, o);
    memset(colidx, 1, o);
    for (int i = 0; i < o; i++) {
        int count = 0, first = -1;
        for (int j = 0; j < o; j++)
            if (cand[start + i * step1 + j * step2]) {
                if (first < 0)
                    first = j;
                count++;
            }
        if (count == 0)
            return -1;
        if (count == 1) {
            rowidx[i] = 0;
            colidx[first] = 0;
        }
    }

    int n = 0, j = 0;
    // Turns the flags into lists of the surviving indices in the same arrays. This works because
    // the write position never passes i, so no flag is overwritten before it is read.
    for (int i = 0; i < o; i++) {
        if (rowidx[i])
            rowidx[n++] = (unsigned char)i;
        if (colidx[i])
            colidx[j++] = (unsigned char)i;
    }
    // Holds only if the settled places have different values. The single-position step must
    // therefore have run to its end first, as it does in latin_solver.
    assert(n == j && "n == j");

    for (int i = 0; i < n; i++)
        for (int jj = 0; jj < n; jj++)
            grid[i * o + jj] = cand[start + rowidx[i] * step1 + colidx[jj] * step2];

    /* Every subset of the remaining values, counting in binary with the
     * last value as the lowest bit. Each place's values are a bit mask in
     * the same numbering, so a subset is a number and the tests on it are
     * single operations. */
    uint64_t *placebits = scratch->placebits;
    // The limit applies to the unsettled values, not to o. A shift by 64 would be undefined.
    assert(n < 64); /* subsets of more values could not be counted anyway */
    for (int i = 0; i < n; i++) {
        uint64_t bits = 0;
        for (int jj = 0; jj < n; jj++)
            if (grid[i * o + jj])
                bits |= (uint64_t)1 << (n - 1 - jj);
        placebits[i] = bits;
    }
    uint64_t end = (uint64_t)1 << n;
    for (uint64_t subset = 1; subset < end; subset++) {
        int card = bitcount(subset);
        // Sets of one value or of n - 1 are single positions, which the simple step has already
        // used up, and the full set leaves nothing to remove. So nothing happens here until n is
        // at least 4.
        if (card < 2 || card > n - 2)
            continue;

        /* Places that can take no value of the set. */
        int outside = 0;
        for (int i = 0; i < n; i++)
            if (!(placebits[i] & subset))
                outside++;

        // With n = 5 and two values, four outside places would leave a single place for both
        // values.
        if (outside > n - card)
            return -1; /* the set's values do not fit in what is left */

        // With n = 5 and two values, three outside places leave exactly two that can hold the
        // pair, so both lose their other candidates. The same test also covers the reverse view:
        // the three outside places are confined to the other three values.
        if (outside == n - card) {
            /* Exactly card places can hold the set, so they hold nothing
             * else. */
            bool progress = false;
            for (int i = 0; i < n; i++) {
                if (!(placebits[i] & subset))
                    continue;
                for (int jj = 0; jj < n; jj++)
                    if (!(subset & ((uint64_t)1 << (n - 1 - jj))) && grid[i * o + jj]) {
                        cand[start + rowidx[i] * step1 + colidx[jj] * step2] = 0;
                        // The local copy is kept in step with the cube, though placebits is not;
                        // that does no harm because the function returns once this set is
                        // finished.
                        grid[i * o + jj] = 0;
                        progress = true;
                    }
            }
            // Stops at the first set that helps, so the cheaper steps get another turn before more
            // subsets are tried.
            if (progress)
                return 1;
        }
    }

    return 0;
}

int latin_solver_diff_set(struct latin_solver *solver,
                          struct latin_solver_scratch *scratch, int extreme)
{
    int o = solver->o, ret;

    if (!extreme) {
        /* Cells of a row against digits, then cells of a column. */
        for (int y = 0; y < o; y++) {
            ret = latin_solver_set(solver, scratch, cubepos(0, y, 1), o * o, 1);
            if (ret != 0)
                return ret;
        }
        for (int x = 0; x < o; x++) {
            ret = latin_solver_set(solver, scratch, cubepos(x, 0, 1), o, 1);
            if (ret != 0)
                return ret;
        }
    } else {
        /* For one digit, columns against rows. */
        for (int n = 1; n <= o; n++) {
            // Places are columns and values are rows. The opposite orientation needs no pass of
            // its own, because a set of rows confined to as many columns leaves the other columns
            // confined to the other rows.
            ret = latin_solver_set(solver, scratch, cubepos(0, 0, n), o * o, o);
            if (ret != 0)
                return ret;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------------- */
/* Forcing chains.                                                        */

int latin_solver_forcing(struct latin_solver *solver,
                         struct latin_solver_scratch *scratch)
{
    // Follows chains of two-candidate cells breadth first. It removes at most one candidate per
    // call and never reports a contradiction.
    int o = solver->o;
    int *bfsqueue = scratch->bfsqueue;
    unsigned char *assumed = scratch->grid; /* 0: not reached */

    for (int y = 0; y < o; y++)
        for (int x = 0; x < o; x++) {
            int count = 0, cands[2] = {0, 0};
            for (int n = 1; n <= o; n++)
                if (cube(x, y, n)) {
                    if (count < 2)
                        cands[count] = n;
                    count++;
                }
            if (count != 2)
                continue;

            for (int c = 0; c < 2; c++) {
                /* Suppose the cell is not m: then it is the other one.
                 * Any cell in its row or column that the chain shows
                 * cannot be m either can never be m. */
                int m = cands[c], other = cands[1 - c];
                int head = 0, tail = 0;

                memset(assumed, 0, (size_t)o * o);
                // For example, with this cell {1,2} and m = 1, it is assumed to be 2. A {2,3} cell
                // in line with it must then be 3, and a {1,3} cell in line with that one must be
                // 1. So 1 goes from any cell in line with both the first and the last.
                assumed[gridpos(x, y)] = (unsigned char)other;
                bfsqueue[tail++] = gridpos(x, y);

                while (head < tail) {
                    int xx = bfsqueue[head] % o, yy = bfsqueue[head] / o;
                    int g = assumed[bfsqueue[head]];
                    head++;

                    /* Neighbours: the column first, then the row. */
                    int nn = 0;
                    int *nb = scratch->neighbours;
                    for (int yt = 0; yt < o; yt++)
                        if (yt != yy)
                            nb[nn++] = gridpos(xx, yt);
                    for (int xt = 0; xt < o; xt++)
                        if (xt != xx)
                            nb[nn++] = gridpos(xt, yy);

                    for (int i = 0; i < nn; i++) {
                        int xt = nb[i] % o, yt = nb[i] / o;
                        // Skips cells already on the chain, which includes the starting cell, and
                        // cells that the digit g does not affect.
                        if (assumed[nb[i]] || !cube(xt, yt, g))
                            continue;

                        int tcount = 0, tother = 0;
                        for (int n = 1; n <= o; n++)
                            if (cube(xt, yt, n)) {
                                tcount++;
                                if (n != g)
                                    tother = n;
                            }
                        // Losing g leaves a single digit, so the chain goes on from here. With
                        // more candidates nothing is forced.
                        if (tcount == 2) {
                            assumed[nb[i]] = (unsigned char)tother;
                            bfsqueue[tail++] = nb[i];
                        }

                        // Either the starting cell is m, or the chain makes the current cell m.
                        // This neighbour shares a line with both, so it loses m in either case.
                        if (g == m && (xt == x || yt == y)) {
                            cube(xt, yt, m) = 0;
                            return 1;
                        }
                    }
                }
            }
        }

    return 0;
}

/* ---------------------------------------------------------------------- */
/* Recursion.                                                             */

int latin_solver_recurse(struct latin_solver *solver, int diff,
                         latin_solver_fn solver_fn, void *ctx)
{
    // Tries each candidate of one cell through solver_fn. Returns -1 for no solution, 0 if no cell
    // is empty, 1 for exactly one solution and 2 for more than one.
    int o = solver->o;
    int best = -1, bestcount = o + 1;

    /* The empty cell with fewest candidates; the first on ties. */
    for (int y = 0; y < o; y++)
        for (int x = 0; x < o; x++)
            if (!solver->grid[gridpos(x, y)]) {
                int count = 0;
                for (int n = 1; n <= o; n++)
                    if (cube(x, y, n))
                        count++;
                // Guaranteed by a finished run of latin_solver_diff_simple, so callers must
                // exhaust that step first.
                assert(count > 1 && "count > 1");
                if (count < bestcount) {
                    bestcount = count;
                    best = gridpos(x, y);
                }
            }

    if (best == -1)
        return 0;

    int x = best % o, y = best / o;
    int *cands = snewn(o, int), ncands = 0;
    for (int n = 1; n <= o; n++)
        if (cube(x, y, n))
            cands[ncands++] = n;

    // Each trial writes into outgrid, so ingrid keeps the position from which every trial starts.
    digit *ingrid = snewn((size_t)o * o, digit);
    digit *outgrid = snewn((size_t)o * o, digit);
    memcpy(ingrid, solver->grid, (size_t)o * o);

    int nsol = 0;
    for (int i = 0; i < ncands; i++) {
        memcpy(outgrid, ingrid, (size_t)o * o);
        outgrid[best] = (digit)cands[i];
        int ret = solver_fn(outgrid, o, diff, ctx);
        assert(ret != diff_unfinished && "ret != diff_unfinished");

        if (ret == diff_impossible)
            continue;
        // One ambiguous branch settles the answer for the whole grid, so the remaining candidates
        // are not tried.
        if (ret == diff_ambiguous) {
            nsol = 2;
            break;
        }
        /* A solution. */
        if (nsol == 0)
            memcpy(solver->grid, outgrid, (size_t)o * o);
        // Only the first solution is copied to the solver's grid. The search continues after it,
        // because a second one would show that the puzzle is not unique.
        nsol++;
        if (nsol > 1 || diff == diff_ambiguous) {
            nsol = 2;
            break;
        }
    }

    sfree(outgrid);
    sfree(ingrid);
    sfree(cands);

    return nsol == 0 ? -1 : nsol == 1 ? 1 : 2;
}

/* ---------------------------------------------------------------------- */
/* The generic driver.                                                    */

int latin_solver(digit *grid, int o, int maxdiff, void *ctx)
{
    struct latin_solver solver;
    // Records the hardest step that has made progress. It is only ever raised during the
    // deductions, so easy placements after a hard step do not lower the grade.
    int diff = diff_simple, ret;

    assert(maxdiff <= diff_recursive && "maxdiff <= diff_recursive");

    latin_solver_alloc(&solver, grid, o);
    struct latin_solver_scratch *scratch = latin_solver_new_scratch(&solver);

    for (;;) {
        // Every success further down comes back here, so a harder step is tried only when all the
        // easier ones are stuck.
        do {
            ret = latin_solver_diff_simple(&solver);
        } while (ret > 0);
        if (ret < 0) {
            diff = diff_impossible;
            goto done;
        }

        if (maxdiff < diff_set)
            break;
        ret = latin_solver_diff_set(&solver, scratch, 0);
        if (ret < 0) {
            diff = diff_impossible;
            goto done;
        }
        if (ret > 0) {
            if (diff < diff_set)
                diff = diff_set;
            continue;
        }

        if (maxdiff < diff_extreme)
            break;
        ret = latin_solver_diff_set(&solver, scratch, 1);
        if (ret < 0) {
            diff = diff_impossible;
            goto done;
        }
        // Forcing runs only if the extreme sets found nothing, and both count as the same level.
        if (ret == 0)
            ret = latin_solver_forcing(&solver, scratch);
        if (ret > 0) {
            if (diff < diff_extreme)
                diff = diff_extreme;
            continue;
        }

        if (maxdiff < diff_recursive)
            break;
        // Passes this function itself as the solver, so each trial grid gets the full set of
        // deductions and may recurse again.
        ret = latin_solver_recurse(&solver, diff_recursive, latin_solver, ctx);
        if (ret < 0) {
            diff = diff_impossible;
            goto done;
        }
        if (ret == 2) {
            diff = diff_ambiguous;
            goto done;
        }
        /* A unique solution found only by trial is recursive-level,
         * whatever the deductions before it reached. */
        if (ret == 1)
            diff = diff_recursive;
        break;
    }

    // An empty cell overrides the level reached: the allowed steps were not enough. After a unique
    // solution by recursion the grid is already full.
    for (int i = 0; i < o * o; i++)
        if (!grid[i]) {
            diff = diff_unfinished;
            break;
        }

done:
    // Every exit passes through here, contradictions included, so both allocations are always
    // released.
    latin_solver_free_scratch(scratch);
    latin_solver_free(&solver);
    return diff;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

digit *latin_generate(int o, random_state *rs)
{
    assert(o >= 1);

    digit *sq = snewn((size_t)o * o, digit);
    memset(sq, 0, (size_t)o * o);

    int *row = snewn(o, int), *col = snewn(o, int), *num = snewn(o, int);
    int *numinv = snewn(o, int);

    /* The order in which rows are filled. */
    for (int i = 0; i < o; i++)
        row[i] = i;
    // The shuffles here and in the row loop draw from rs in a fixed order, so the same state gives
    // the same square.
    shuffle(row, o, sizeof(*row), rs);

    /* One bipartite graph of columns against digits, reused for every
     * row with capacities switched off where a column already holds a
     * digit. */
    int nv = 2 * o + 2, source = 2 * o, sink = 2 * o + 1;
    int ne = 0;
    int *edges = snewn(2 * (o * o + 2 * o), int);
    // Edge c*o + k joins column c to digit vertex o + k. The capacity and flow lookups below
    // depend on this numbering.
    for (int c = 0; c < o; c++)
        for (int k = 0; k < o; k++) {
            edges[2 * ne] = c;
            edges[2 * ne + 1] = o + k;
            ne++;
        }
    for (int k = 0; k < o; k++) {
        edges[2 * ne] = o + k;
        edges[2 * ne + 1] = sink;
        ne++;
    }
    for (int c = 0; c < o; c++) {
        edges[2 * ne] = source;
        edges[2 * ne + 1] = c;
        ne++;
    }
    assert(ne == o * o + 2 * o && "ne == o*o + 2*o");

    int *capacity = snewn(ne, int), *flow = snewn(ne, int);
    int *backedges = snewn(ne, int);
    void *scratch = smalloc((size_t)maxflow_scratch_size(nv));
    maxflow_setup_backedges(ne, edges, backedges);
    // The edges at source and sink always carry at most one unit, so each column gets one digit
    // and each digit one column. Only the first o*o capacities change from row to row.
    for (int i = o * o; i < ne; i++)
        capacity[i] = 1;

    for (int i = 0; i < o; i++) {
        int r = row[i];

        for (int j = 0; j < o; j++)
            col[j] = num[j] = j;
        // Columns and digits are renumbered at random for each row, so that a fixed search order
        // in the flow code does not favour the same matching each time.
        shuffle(col, o, sizeof(*col), rs);
        shuffle(num, o, sizeof(*num), rs);
        /* Digit d is digit vertex o + num[d-1]. */
        for (int j = 0; j < o; j++)
            numinv[num[j]] = j;

        for (int j = 0; j < o * o; j++)
            capacity[j] = 1;
        for (int j = 0; j < o; j++)
            for (int rr = 0; rr < o; rr++) {
                // Rows not yet filled are still zero from the memset and block nothing.
                int d = sq[rr * o + col[j]];
                if (d)
                    capacity[j * o + num[d - 1]] = 0;
            }

        int j = maxflow_with_scratch(scratch, nv, source, sink, ne, edges,
                                     backedges, capacity, flow, nullptr);
        // A full matching always exists. After i rows each column lacks o - i digits and each
        // digit is missing from o - i columns, and such a regular bipartite graph has a perfect
        // matching.
        assert(j == o && "j == o");
        (void)j;

        for (int jj = 0; jj < o; jj++) {
            int k;
            for (k = 0; k < o; k++)
                if (flow[jj * o + k])
                    break;
            assert(k < o && "k < o");
            // Undoes both renumberings. With num = {2, 0, 1}, digit 1 is vertex o + 2, so k = 2
            // gives numinv[2] + 1 = 1.
            sq[r * o + col[jj]] = (digit)(numinv[k] + 1);
        }
    }

    sfree(scratch);
    sfree(backedges);
    sfree(flow);
    sfree(capacity);
    sfree(edges);
    sfree(numinv);
    sfree(num);
    sfree(col);
    sfree(row);

    return sq;
}

/* ---------------------------------------------------------------------- */
/* Checking.                                                              */

namespace {
// One distinct grid value and how often it occurs; the tree is ordered by value alone.
struct latin_count {
    int value, count;
};
}

static int latin_count_cmp(void *av, void *bv)
{
    latin_count *a = (latin_count *)av, *b = (latin_count *)bv;
    if (a->value < b->value)
        return -1;
    if (a->value > b->value)
        return +1;
    return 0;
}

int latin_check(digit *grid, int o)
{
    // Returns 0 if the grid holds exactly o distinct values, each o times, and 1 otherwise. The
    // totals are taken over the whole grid, and an empty cell counts as the value 0.
    int area = o * o;
    tree234 *counts = newtree234(latin_count_cmp);
    int ret = 0;

    for (int i = 0; i < area; i++) {
        // The key lives on the stack and serves only for the lookup; entries stored in the tree
        // are allocated separately.
        latin_count key = {grid[i], 0};
        latin_count *found = (latin_count *)find234(counts, &key, nullptr);
        if (found) {
            found->count++;
        } else {
            latin_count *lcp = snew(latin_count);
            lcp->value = grid[i];
            lcp->count = 1;
            latin_count *aret = (latin_count *)add234(counts, lcp);
            assert(aret == lcp && "aret == lcp");
            (void)aret;
        }
    }

    if (count234(counts) != o)
        ret = 1;

    latin_count *c;
    // Takes entries out from the front until none are left. It goes on after a mismatch because
    // each entry still has to be freed. For o = 3, counts of 4, 2 and 3 pass the test on distinct
    // values but fail here.
    while ((c = (latin_count *)delpos234(counts, 0)) != nullptr) {
        if (c->count != o)
            ret = 1;
        sfree(c);
    }
    freetree234(counts);

    return ret;
}

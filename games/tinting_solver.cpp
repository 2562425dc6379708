/*
 * tinting_solver.cpp: the map graph, the deducing solver and the map
 * generator of Tinting (see tinting_solver.h).
 */
#include "tinting_solver.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "orvanix.h"

/* ---------------------------------------------------------------------- */
/* Adjacency.                                                             */


/* Sorted adjacency codes a*n + b, both orders, from a plain region grid. */
std::vector<int> tinting_region_graph(const int *regions, int w, int h, int n)
{
    // A border between two cells is met once, from its left or upper cell, so looking right and
    // down is enough; diagonal contact makes no neighbours. With n = 3 and the rows 0 0 1 and 2 2
    // 1 the result is {1, 2, 3, 5, 6, 7}.
    std::vector<int> g;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int a = regions[y * w + x];
            if (x + 1 < w) {
                int b = regions[y * w + x + 1];
                if (a != b) {
                    g.push_back(a * n + b);
                    g.push_back(b * n + a);
                }
            }
            if (y + 1 < h) {
                int b = regions[(y + 1) * w + x];
                if (a != b) {
                    g.push_back(a * n + b);
                    g.push_back(b * n + a);
                }
            }
        }
    // A long border pushes the same code once per cell pair. Sorting brings the copies together
    // for unique to drop, and the binary searches below depend on the order.
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    return g;
}

// The binary search needs the graph sorted. The pair (a, b) and the pair (b, a) have different
// codes and so different indices: in {1, 2, 3, 5, 6, 7} with n = 3, regions 1 and 2 give code 5 at
// index 3, the reverse gives 7 at index 5.
int tinting_edge_index(const int *graph, int n, int ngraph, int a, int b)
{
    int target = a * n + b;
    const int *p = std::lower_bound(graph, graph + ngraph, target);
    if (p == graph + ngraph || *p != target)
        return -1;
    return (int)(p - graph);
}

static bool is_adjacent(const int *graph, int n, int ngraph, int a, int b)
{
    return tinting_edge_index(graph, n, ngraph, a, b) >= 0;
}

// i * n is the smallest code region i could own, so the search lands on its first entry. For a
// region without neighbours it lands on the next region's first entry or on ngraph, so callers
// must still check that the entry belongs to i.
static int graph_vertex_start(const int *graph, int n, int ngraph, int i)
{
    return (int)(std::lower_bound(graph, graph + ngraph, i * n) - graph);
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

struct solver_scratch {
    // Borrowed, not copied: the graph array must outlive the scratch.
    const int *graph;
    int n, ngraph;
    std::vector<int> vstart; /* first graph entry of each region, and the end */
    // One mask per region, bit c set while colour c is still open: 15 is undecided, a single bit
    // is settled, and 0 on an uncoloured region means a contradiction.
    std::vector<unsigned char> possible;
    // Trial nesting level. At 0 the solver rebuilds the masks from the colouring; above 0 it
    // carries on from the masks its caller prepared. Set it back to 0 before reusing the scratch
    // for another colouring.
    int depth;
    std::vector<int> bfs_queue, bfs_colour;
    /* Adjacency as an n x n table for the solver's inner loops; left
     * empty for maps too large for it, which then bisect the graph. */
    std::vector<unsigned char> adj;
};

// Caps the table at 256 * 256 = 65536 bytes.
#define ADJ_TABLE_MAX_REGIONS 256

static bool sc_adjacent(const solver_scratch &sc, int a, int b)
{
    if (sc.adj.empty())
        return is_adjacent(sc.graph, sc.n, sc.ngraph, a, b);
    return sc.adj[(size_t)a * (size_t)sc.n + (size_t)b] != 0;
}

static int popcount4(int v)
{
    static const unsigned char bits[16] = {0, 1, 1, 2, 1, 2, 2, 3,
                                           1, 2, 2, 3, 2, 3, 3, 4};
    return bits[v & 15];
}

static int lowest_colour(int v)
{
    for (int c = 0; c < FOUR; c++)
        if (v & (1 << c))
            return c;
    return -1;
}

/* Removes colour c from every neighbour of region i; true if any changed. */
static bool remove_from_neighbours(solver_scratch &sc, int i, int c)
{
    bool done = false;
    int n = sc.n;
    for (int j = sc.vstart[(size_t)i]; j < sc.vstart[(size_t)i + 1]; j++) {
        int k = sc.graph[j] - i * n;
        if (sc.possible[(size_t)k] & (1 << c)) {
            sc.possible[(size_t)k] &= (unsigned char)~(1 << c);
            done = true;
        }
    }
    return done;
}

// The caller must have seen bit c set in the mask of i. Clearing c from the neighbours at once
// keeps the invariant that an uncoloured region's mask never holds the colour of a coloured
// neighbour.
static void place_colour(solver_scratch &sc, int *colouring, int i, int c)
{
    colouring[i] = c;
    sc.possible[(size_t)i] = (unsigned char)(1 << c);
    remove_from_neighbours(sc, i, c);
}

// Works on colouring in place and may leave partial placements in it when it returns 0 or 2, so
// callers that still need their input pass a copy. Cheap deductions run to a standstill first;
// trial colouring starts only after that, at the top difficulty.
static int tinting_solver(solver_scratch &sc, int *colouring, int difficulty)
{
    const int *graph = sc.graph;
    int n = sc.n;

    if (sc.depth == 0) {
        for (int i = 0; i < n; i++)
            sc.possible[(size_t)i] = (1 << FOUR) - 1;
        for (int i = 0; i < n; i++) {
            int c = colouring[i];
            if (c < 0)
                continue;
            // An earlier clue has already struck this colour, so two neighbouring clues share it
            // and no colouring fits.
            if (!(sc.possible[(size_t)i] & (1 << c)))
                return 0;
            sc.possible[(size_t)i] = (unsigned char)(1 << c);
            remove_from_neighbours(sc, i, c);
        }
    }

    // A negative difficulty allows no technique at all: the result is then 1 only if each region
    // came in coloured, which the generator uses when it tests one level below Easy.
    while (difficulty >= 0) {
        bool done = false;

        /* Forced single colours. */
        for (int i = 0; i < n; i++) {
            if (colouring[i] >= 0)
                continue;
            int p = sc.possible[(size_t)i];
            // No colour is left, so the clues, or the trial guess above this call, contradict each
            // other.
            if (p == 0)
                return 0;
            if (popcount4(p) == 1) {
                place_colour(sc, colouring, i, lowest_colour(p));
                done = true;
            }
        }
        // Restart with the cheapest technique after any progress. It also means the loop is left
        // only after a pass in which each uncoloured region still had two or more colours.
        if (done)
            continue;
        if (difficulty == DIFF_EASY)
            break;

        /* Two neighbours sharing the same pair of colours use both of them
         * up, so no region touching both can have either. */
        /* The graph in list order, region by region: no division per
         * entry. */
        for (int a = 0, j = 0; a < n; a++)
        for (j = sc.vstart[(size_t)a]; j < sc.vstart[(size_t)a + 1]; j++) {
            // Entries of region a are a * n + b, so subtracting a * n leaves the neighbour. Each
            // pair is listed in both orders, and skipping b <= a handles it once.
            int b = graph[j] - a * n;
            if (b <= a)
                continue;
            if (colouring[a] >= 0 || colouring[b] >= 0)
                continue;
            int pa = sc.possible[(size_t)a];
            if (pa != sc.possible[(size_t)b] || popcount4(pa) != 2)
                continue;
            // Walks the neighbours of a and keeps those that also touch b. If a and b both have
            // {0, 2} (mask 5), a common neighbour with {0, 1, 2} (mask 7) drops to mask 2, colour
            // 1, which the next pass places.
            for (int k = sc.vstart[(size_t)a]; k < sc.vstart[(size_t)a + 1]; k++) {
                int v = graph[k] - a * n;
                if (v == b || !sc_adjacent(sc, v, b))
                    continue;
                if (sc.possible[(size_t)v] & pa) {
                    sc.possible[(size_t)v] &= (unsigned char)~pa;
                    done = true;
                }
            }
        }
        if (done)
            continue;
        if (difficulty == DIFF_NORMAL)
            break;

        /* Forcing chains through regions with two possible colours. */
        for (int i = 0; i < n; i++) {
            if (colouring[i] >= 0 || popcount4(sc.possible[(size_t)i]) != 2)
                continue;
            // Suppose i is not l: it then takes its other colour, and that choice is pushed
            // through the two-colour regions. Wherever the chain forces some region x to be l,
            // either i or x has colour l, so a region touching both cannot have it.
            for (int l = 0; l < FOUR; l++) {
                int pi = sc.possible[(size_t)i];
                if (!(pi & (1 << l)))
                    continue;
                if (colouring[i] >= 0 || popcount4(pi) != 2)
                    break;
                // -1 marks a region the chain has not reached. Each region is queued at most once,
                // which is why a queue of n entries is enough.
                for (int k = 0; k < n; k++)
                    sc.bfs_colour[(size_t)k] = -1;
                int head = 0, tail = 0;
                sc.bfs_queue[(size_t)tail++] = i;
                sc.bfs_colour[(size_t)i] = lowest_colour(pi & ~(1 << l));
                while (head < tail) {
                    int x = sc.bfs_queue[(size_t)head++];
                    int g = sc.bfs_colour[(size_t)x];
                    for (int k = sc.vstart[(size_t)x]; k < sc.vstart[(size_t)x + 1]; k++) {
                        int u = graph[k] - x * n;
                        int pu = sc.possible[(size_t)u];
                        // Neighbour u can hold only two colours and one of them is g, now taken by
                        // x, so u is forced to the other and extends the chain.
                        if (sc.bfs_colour[(size_t)u] < 0 && colouring[u] < 0 &&
                            popcount4(pu) == 2 && (pu & (1 << g))) {
                            sc.bfs_colour[(size_t)u] = lowest_colour(pu & ~(1 << g));
                            sc.bfs_queue[(size_t)tail++] = u;
                        }
                        // Example with l = 0: i has {0, 1} and is supposed to be 1, its neighbour
                        // {1, 2} becomes 2, the next region {2, 0} becomes 0. A region touching
                        // both that last one and i loses colour 0. The removal holds whether or
                        // not the supposition is true, so it needs no undoing.
                        if (g == l && sc_adjacent(sc, u, i) &&
                            (sc.possible[(size_t)u] & (1 << l))) {
                            sc.possible[(size_t)u] &= (unsigned char)~(1 << l);
                            done = true;
                        }
                    }
                }
            }
        }
        if (!done)
            break;
    }

    bool all = true;
    for (int i = 0; i < n; i++)
        if (colouring[i] < 0)
            all = false;
    if (all)
        return 1;
    // Below the top level being stuck is reported as 2, the same value as several solutions; the
    // generator treats both as not solvable at this level.
    if (difficulty < DIFF_RECURSE)
        return 2;

    // Branch on an uncoloured region with the fewest open colours, to keep the number of trials
    // small. The deduction loop has removed masks of 0 and 1 colours, which is what the assertion
    // relies on.
    int best = -1, bestc = FOUR + 1;
    for (int i = 0; i < n; i++) {
        if (colouring[i] >= 0)
            continue;
        int c = popcount4(sc.possible[(size_t)i]);
        if (c < bestc) {
            best = i;
            bestc = c;
        }
    }
    assert(best >= 0 && bestc >= 2);

    std::vector<unsigned char> saved_possible = sc.possible;
    std::vector<int> trial((size_t)n), kept;
    int nfound = 0;
    int bestposs = saved_possible[(size_t)best];
    // A depth above 0 stops the recursive call from resetting the masks, which would throw away
    // the deductions made so far.
    sc.depth++;
    for (int c = 0; c < FOUR; c++) {
        if (!(bestposs & (1 << c)))
            continue;
        // The previous trial changed the shared masks, so each colour starts again from the saved
        // state and from a fresh copy of the colouring.
        sc.possible = saved_possible;
        std::memcpy(trial.data(), colouring, (size_t)n * sizeof(int));
        place_colour(sc, trial.data(), best, c);
        int ret = tinting_solver(sc, trial.data(), difficulty);
        // A branch with several solutions, or a second branch with one, already proves the
        // colouring is not unique, so the remaining colours need no trial. A branch that returns 0
        // is simply ruled out.
        if (ret == 2 || (ret == 1 && nfound > 0)) {
            sc.depth--;
            sc.possible = saved_possible;
            return 2;
        }
        if (ret == 1) {
            nfound = 1;
            kept = trial;
        }
    }
    sc.depth--;
    sc.possible = saved_possible;
    // Exactly one branch gave a solution. It was set aside in kept because later trials overwrite
    // trial.
    if (nfound) {
        std::memcpy(colouring, kept.data(), (size_t)n * sizeof(int));
        return 1;
    }
    return 0;
}

// Builds what depends on the graph alone, so one scratch can serve many solver runs on the same
// map.
static void solver_setup(solver_scratch &sc, const int *graph, int n, int ngraph)
{
    sc.graph = graph;
    sc.n = n;
    sc.ngraph = ngraph;
    sc.vstart.assign((size_t)n + 1, ngraph);
    // Walking backwards leaves the first entry of each region in vstart. Regions without entries
    // still hold ngraph, and the next loop lowers them to their successor's start, giving an empty
    // range. For n = 3 and graph {2, 6}, vstart goes from {0, 2, 1, 2} to {0, 1, 1, 2}.
    for (int j = ngraph - 1; j >= 0; j--)
        sc.vstart[(size_t)(graph[j] / n)] = j;
    for (int i = n - 1; i >= 0; i--)
        if (sc.vstart[(size_t)i] > sc.vstart[(size_t)i + 1])
            sc.vstart[(size_t)i] = sc.vstart[(size_t)i + 1];
    sc.possible.assign((size_t)n, 0);
    sc.depth = 0;
    sc.bfs_queue.assign((size_t)n, 0);
    sc.bfs_colour.assign((size_t)n, -1);
    sc.adj.clear();
    if (n <= ADJ_TABLE_MAX_REGIONS) {
        sc.adj.assign((size_t)n * (size_t)n, 0);
        // The code a * n + b is also the table index of row a, column b, so no decoding is needed.
        for (int j = 0; j < ngraph; j++)
            sc.adj[(size_t)graph[j]] = 1;
    }
}

int tinting_solve(const int *graph, int n, int ngraph, int *colouring,
                  int difficulty)
{
    solver_scratch sc;
    solver_setup(sc, graph, n, ngraph);
    return tinting_solver(sc, colouring, difficulty);
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

/* Cumulative frequency table over the cells (a Fenwick tree). */
struct cumfreq {
    // t is the tree, indexed from 1, while cells count from 0; weight keeps each cell's plain
    // value so that a change can be worked out without querying the tree.
    std::vector<int> t, weight;
    int size;
    explicit cumfreq(int n) : t((size_t)n + 1, 0), weight((size_t)n, 0), size(n) {}
    void add(int i, int delta)
    {
        weight[(size_t)i] += delta;
        // i & -i is the lowest set bit of i; adding it moves to the next node whose range covers
        // this cell. clookup strips the same bit to walk the other way.
        for (i++; i <= size; i += i & -i)
            t[(size_t)i] += delta;
    }
    /* Sum of the weights of the cells before cell i. */
    int clookup(int i) const
    {
        int s = 0;
        for (; i > 0; i -= i & -i)
            s += t[(size_t)i];
        return s;
    }
    int slookup(int i) const { return weight[(size_t)i]; }
    int total() const { return clookup(size); }
    /* The cell whose cumulative range holds value r (0 <= r < total). */
    int whichsym(int r) const
    {
        // Descends by halving powers of two, skipping a block while its sum still fits in r. Cells
        // of weight 0 are never chosen: with weights 2, 0, 3 and r = 2, the step of 2 passes cells
        // 0 and 1, r becomes 0, and cell 2 is returned.
        int pos = 0, step = 1;
        while (step * 2 <= size)
            step *= 2;
        for (; step > 0; step /= 2)
            if (pos + step <= size && t[(size_t)(pos + step)] <= r) {
                pos += step;
                r -= t[(size_t)pos];
            }
        return pos;
    }
};

/*
 * The regions an empty cell may join: a region touching it orthogonally
 * whose cells among the eight around it form one unbroken run (so joining
 * keeps every region free of holes). Gives the total weight, or with an
 * index >= 0 the region whose block of weight holds it.
 */
static int extend_options(const int *pg, int pc, const int *off, int index)
{
    // A filled cell weighs 0, which is how a cell leaves the table once it has been given a
    // region.
    if (pg[pc] >= 0)
        return index < 0 ? 0 : -1;
    int nb[8];
    for (int i = 0; i < 8; i++)
        nb[i] = pg[pc + off[i]];
    /* Most empty cells touch no region at all. */
    if (nb[0] < 0 && nb[2] < 0 && nb[4] < 0 && nb[6] < 0)
        return index < 0 ? 0 : -1;
    int cands[4], ncands = 0;
    for (int i = 0; i < 8; i += 2)
        if (nb[i] >= 0) {
            bool seen = false;
            for (int k = 0; k < ncands; k++)
                if (cands[k] == nb[i])
                    seen = true;
            if (!seen)
                cands[ncands++] = nb[i];
        }
    // Ordering by region number fixes which block of weight belongs to which region. Another order
    // would turn the same random draws into a different map.
    for (int a = 1; a < ncands; a++)
        for (int b = a; b > 0 && cands[b - 1] > cands[b]; b--)
            std::swap(cands[b - 1], cands[b]);
    int total = 0;
    for (int k = 0; k < ncands; k++) {
        int j = cands[k];
        /* Bit i: the i-th neighbour in circular order is in j. A run
         * starts where a set bit follows a clear one. */
        unsigned m = 0;
        for (int i = 0; i < 8; i++)
            m |= (unsigned)(nb[i] == j) << i;
        // Rotates the mask by one so that bit 7 precedes bit 0. For up, up-right and right, m =
        // 0x07, prev = 0x0E and starts = 0x01: one run. For up and down alone, m = 0x11 and starts
        // = 0x11: two runs, so the cell is refused.
        unsigned prev = ((m << 1) | (m >> 7)) & 0xFFU;
        unsigned starts = m & ~prev;
        unsigned orth = m & 0x55U;
        int t = (int)((orth & 1) + ((orth >> 2) & 1) + ((orth >> 4) & 1) +
                      ((orth >> 6) & 1));
        /* One run: exactly one start bit. */
        if (t > 3 || starts == 0 || (starts & (starts - 1)) != 0)
            continue;
        // A cell with more sides against the region gets more weight, which favours compact
        // shapes. index counts through these blocks in turn: with weights 2 and 3, index 0 to 1
        // picks the first region and 2 to 4 the second.
        int weight = t + 1;
        if (index >= 0 && index < total + weight)
            return j;
        total += weight;
    }
    return index < 0 ? total : -1;
}

static void gentinting(int w, int h, int n, random_state *rs, int *grid)
{
    int wh = w * h;
    std::vector<int> list((size_t)wh);
    for (int i = 0; i < wh; i++) {
        grid[i] = -1;
        list[(size_t)i] = i;
    }
    // Draws n distinct seed cells: the last unused entry fills the slot just drawn, so no cell
    // comes up twice. This needs n <= w * h.
    for (int k = 0; k < n; k++) {
        int i = (int)random_upto(rs, (unsigned long)(wh - k));
        grid[list[(size_t)i]] = k;
        list[(size_t)i] = list[(size_t)(wh - k - 1)];
    }

    /* A copy of the grid with a border of "no region" all round, so the
     * eight neighbours of a cell need no bounds tests. */
    int W = w + 2;
    std::vector<int> padded((size_t)(W * (h + 2)), -1);
    int *pg = padded.data();
    auto pidx = [W](int cell, int w_) { return (cell / w_ + 1) * W + cell % w_ + 1; };
    for (int i = 0; i < wh; i++)
        pg[pidx(i, w)] = grid[i];
    /* Up, up-right, right, down-right, down, down-left, left, up-left. */
    const int off[8] = {-W, -W + 1, 1, W + 1, W, W - 1, -1, -W - 1};

    /* Only a cell beside a seed has any weight yet, and adding a weight
     * of 0 changes nothing in the table. */
    cumfreq cf(wh);
    for (int i = 0; i < wh; i++) {
        int pc = pidx(i, w);
        if (pg[pc] < 0 && (pg[pc - W] >= 0 || pg[pc + 1] >= 0 ||
                           pg[pc + W] >= 0 || pg[pc - 1] >= 0))
            cf.add(i, extend_options(pg, pc, off, -1));
    }

    // Each round fills one empty cell, so the loop ends; a total of 0 means no cell can join a
    // region any more.
    while (true) {
        int total = cf.total();
        if (total == 0)
            break;
        int r = (int)random_upto(rs, (unsigned long)total);
        int cell = cf.whichsym(r);
        // What remains of r after the weights of the earlier cells is an offset into this cell's
        // own blocks, and so selects the region.
        int region = extend_options(pg, pidx(cell, w), off, r - cf.clookup(cell));
        assert(region >= 0);
        grid[cell] = region;
        pg[pidx(cell, w)] = region;
        int x = cell % w, y = cell / w;
        // A cell's weight depends only on itself and its eight neighbours, so just this 3 x 3
        // block, cut off at the grid's edge, can have changed. The padded copy must already hold
        // the new region here.
        for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); yy++)
            for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); xx++) {
                int c = yy * w + xx;
                int neww = extend_options(pg, (yy + 1) * W + xx + 1, off, -1);
                int oldw = cf.slookup(c);
                if (neww != oldw)
                    cf.add(c, neww - oldw);
            }
    }

    // Renumbers regions by first appearance in row-major order, so numbers no longer follow the
    // order of the seeds: 3 3 1 0 becomes 0 0 1 2.
    std::vector<int> renum((size_t)n, -1);
    int next = 0;
    for (int i = 0; i < wh; i++) {
        assert(grid[i] >= 0);
        if (renum[(size_t)grid[i]] < 0)
            renum[(size_t)grid[i]] = next++;
        grid[i] = renum[(size_t)grid[i]];
    }
}

struct fourcolour_scratch {
    const int *graph;
    int n, ngraph;
    // Five entries per region i: i * 5 + c counts the neighbours coloured c, and i * 5 + FOUR
    // counts the colours whose count is 0.
    std::vector<int> counts; /* per region: 4 neighbour counts, then free colours */
    long budget;             /* recursion steps left before giving up */
};

// Backtracking search that colours the most constrained region first, with ties broken at random.
// On failure it leaves colouring and counts as it found them; on success colouring is complete.
static bool fourcolour_recurse(fourcolour_scratch &fs, int *colouring,
                               random_state *rs)
{
    int n = fs.n;
    int best = FOUR + 1, nbest = 0;
    for (int i = 0; i < n; i++) {
        if (colouring[i] >= 0)
            continue;
        int f = fs.counts[(size_t)(i * 5 + FOUR)];
        if (f < best) {
            best = f;
            nbest = 1;
        } else if (f == best) {
            nbest++;
        }
    }
    if (nbest == 0)
        return true;
    // Once the budget is below 0 each further call fails at once, so the whole search unwinds
    // quickly. False therefore means no colouring below this point or no steps left.
    if (--fs.budget < 0)
        return false;

    int e = (int)random_upto(rs, (unsigned long)nbest);
    int region = -1;
    for (int i = 0; i < n; i++) {
        // Second pass over the same ties, counting e down to pick the chosen one without storing a
        // list.
        if (colouring[i] >= 0 || fs.counts[(size_t)(i * 5 + FOUR)] != best)
            continue;
        if (e-- == 0) {
            region = i;
            break;
        }
    }
    assert(region >= 0);

    int cands[FOUR], ncands = 0;
    for (int c = 0; c < FOUR; c++)
        if (fs.counts[(size_t)(region * 5 + c)] == 0)
            cands[ncands++] = c;
    if (ncands == 0)
        return false;
    shuffle(cands, ncands, sizeof(*cands), rs);

    int start = graph_vertex_start(fs.graph, n, fs.ngraph, region);
    for (int k = ncands - 1; k >= 0; k--) {
        int c = cands[k];
        colouring[region] = c;
        for (int j = start; j < fs.ngraph && fs.graph[j] < n * (region + 1); j++) {
            int v = fs.graph[j] - region * n;
            // Only the first neighbour of colour c takes a free colour away from v; later ones
            // just raise the count. The undo loop below mirrors this, giving the colour back when
            // the count returns to 0.
            if (fs.counts[(size_t)(v * 5 + c)]++ == 0)
                fs.counts[(size_t)(v * 5 + FOUR)]--;
        }
        if (fourcolour_recurse(fs, colouring, rs))
            return true;
        for (int j = start; j < fs.ngraph && fs.graph[j] < n * (region + 1); j++) {
            int v = fs.graph[j] - region * n;
            if (--fs.counts[(size_t)(v * 5 + c)] == 0)
                fs.counts[(size_t)(v * 5 + FOUR)]++;
        }
        colouring[region] = -1;
    }
    return false;
}

/*
 * Four-colours the map. The search nearly always runs straight through,
 * but now and then it thrashes for seconds; it then gives up (false) and
 * the caller grows a fresh map instead.
 */
static bool fourcolour(const int *graph, int n, int ngraph, int *colouring,
                       random_state *rs)
{
    fourcolour_scratch fs;
    fs.graph = graph;
    fs.n = n;
    fs.ngraph = ngraph;
    fs.counts.assign((size_t)n * 5, 0);
    for (int i = 0; i < n; i++) {
        fs.counts[(size_t)(i * 5 + FOUR)] = FOUR;
        colouring[i] = -1;
    }
    // The allowance grows with the map: 30 regions get 20 * 30 + 1000 = 1600 steps.
    fs.budget = 20L * n + 1000;
    return fourcolour_recurse(fs, colouring, rs);
}

void tinting_generate(int w, int h, int n, int diff, random_state *rs,
                      std::vector<int> &grid, std::vector<int> &clues,
                      std::vector<int> &colouring)
{
    int wh = w * h;
    grid.assign((size_t)wh, 0);
    colouring.assign((size_t)n, 0);
    clues.assign((size_t)n, 0);
    std::vector<int> work((size_t)n), order((size_t)n);
    std::vector<int> graph;
    int u = diff, retries = 50;

    while (true) {
        gentinting(w, h, n, rs, grid.data());
        graph = tinting_region_graph(grid.data(), w, h, n);
        int ngraph = (int)graph.size();
        // The search gave up, so a new map is grown; this does not use up one of the retries.
        if (!fourcolour(graph.data(), n, ngraph, colouring.data(), rs))
            continue;

        int ccount[FOUR] = {0, 0, 0, 0};
        for (int i = 0; i < n; i++) {
            ccount[colouring[(size_t)i]]++;
            order[(size_t)i] = i;
        }
        shuffle(order.data(), n, sizeof(int), rs);

        solver_scratch sc;
        solver_setup(sc, graph.data(), n, ngraph);
        clues = colouring;
        for (int k = 0; k < n; k++) {
            int j = order[(size_t)k];
            int c = clues[(size_t)j];
            // Keeps the last clue of each colour, so a colour used on the map always shows up
            // among the clues.
            if (ccount[c] <= 1)
                continue;
            work = clues;
            work[(size_t)j] = -1;
            sc.depth = 0;
            // The solver writes into work, so clues stays intact. A clue goes only if the rest
            // still lead to a single colouring at diff, and since this is checked at each removal,
            // the final clues have that property too.
            if (tinting_solver(sc, work.data(), diff) == 1) {
                clues[(size_t)j] = -1;
                ccount[c]--;
            }
        }

        work = clues;
        sc.depth = 0;
        // Accept the map when the level below the target cannot finish it. For Easy that level is
        // -1, which succeeds only if nothing was removed.
        if (tinting_solver(sc, work.data(), u - 1) != 1)
            break;

        /* Too easy: try again, but crowded small grids may never give a
         * hard enough map, so the target drops after enough tries. */
        if (!(u <= 0 || (n > 8 && n <= (2 * w * h) / 3))) {
            if (retries > 0) {
                retries--;
            } else {
                retries--;
                u = 0;
            }
        }
    }
}

/*
 * wirespin_solver.cpp: the deducing solver and the puzzle generator of
 * Wirespin (see wirespin_solver.h).
 */
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <vector>

#include "dsf.h"
#include "orvanix.h"
#include "tree234.h"
/* Last: its one-letter direction macros must not reach other headers. */
#include "wirespin_solver.h"

using namespace wirespin_grid;

namespace {

// Total order by column, then row, then direction. The generator's trees use it both to spot
// duplicates and to fix which entry a random position picks, so a different order gives other
// puzzles from the same random state. The locking step in perturb also needs entries grouped by
// column with rows ascending.
int xyd_cmp(const xyd *a, const xyd *b)
{
    if (a->x != b->x)
        return a->x < b->x ? -1 : 1;
    if (a->y != b->y)
        return a->y < b->y ? -1 : 1;
    if (a->direction != b->direction)
        return a->direction < b->direction ? -1 : 1;
    return 0;
}

int xyd_cmp_nc(void *a, void *b)
{
    return xyd_cmp(static_cast<const xyd *>(a), static_cast<const xyd *>(b));
}

int xyd_cmp_qsort(const void *a, const void *b)
{
    return xyd_cmp(static_cast<const xyd *>(a), static_cast<const xyd *>(b));
}

// Maps a direction bit to its slot in the solver's four-per-tile arrays. A value other than R, U
// or L lands in slot 3, so callers must pass a single direction bit.
int dir_index(int d)
{
    return d == R ? 0 : d == U ? 1 : d == L ? 2 : 3;
}

/* Whether stepping from (x, y) in direction d stays inside the grid
 * without wrapping. */
bool inside(int x, int y, int d, int w, int h)
{
    int nx = x + X(d), ny = y + Y(d);
    return nx >= 0 && nx < w && ny >= 0 && ny < h;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

namespace {

// Circular queue of tile indices in which a tile can wait at most once. The marks cap the content
// at maxsize entries, which is why add() needs no overflow check.
struct todo {
    std::vector<unsigned char> marked;
    std::vector<int> buffer;
    // buflen is maxsize + 1: the spare slot keeps a full queue distinct from an empty one, since
    // head == tail must mean empty alone.
    int buflen, head, tail;

    explicit todo(int maxsize)
        : marked((size_t)maxsize, 0), buffer((size_t)maxsize + 1), buflen(maxsize + 1),
          head(0), tail(0)
    {
    }
    void add(int index)
    {
        if (marked[(size_t)index])
            return;
        buffer[(size_t)tail++] = index;
        if (tail == buflen)
            tail = 0;
        marked[(size_t)index] = 1;
    }
    int get()
    {
        if (head == tail)
            return -1;
        int ret = buffer[(size_t)head++];
        if (head == buflen)
            head = 0;
        // The mark goes as the tile leaves, so a deduction made while it is being processed can
        // queue it again.
        marked[(size_t)ret] = 0;
        return ret;
    }
};

} // namespace

/*
 * Deduces tile orientations. Determined tiles come back in their
 * orientation with the locked bit, the others keep their wires with the
 * bit cleared. Gives 1 when everything was determined, 0 when not, and -1
 * when no orientation of some tile fits (the tiles are then left as they
 * were, unlocked): a puzzle typed in by hand need not have a tree as its
 * solution.
 */
int wirespin_solve(int w, int h, unsigned char *tiles, const unsigned char *barriers,
                   bool wrapping)
{
    const int n = w * h;
    // Four slots per tile hold the orientations still possible, packed from the front, with 255
    // for an unused slot. The loops stop at the first 255, so removals must close the gap.
    std::vector<unsigned char> tilestate((size_t)n * 4, 255);
    // 0 is an undecided edge, 1 a wire across it, 2 no wire. Each edge is stored once from either
    // side, so a write for one tile needs its twin for the neighbour in direction F(d).
    std::vector<unsigned char> edgestate((size_t)n * 4, 0);
    // Upper bound on how many tiles can hang off a tile through the given direction. The value
    // area + 1 means no bound is known; anything up to area marks that direction as a dead end.
    std::vector<int> deadends((size_t)n * 4);
    int area = 0;

    for (int i = 0; i < n; i++) {
        int t = tiles[i] & 0xF;
        // Blank tiles are left out of the count, so the size test for closed networks compares
        // against tiles that carry wires.
        if (t)
            area++;
        tilestate[(size_t)i * 4] = (unsigned char)t;
        int v = t;
        // Turning stops as soon as the starting pattern returns, so a straight wire gets two
        // states instead of four. Duplicate states would keep a decided tile from ever being down
        // to one.
        for (int k = 1; k < 4; k++) {
            v = A(v);
            if (v == t)
                break;
            tilestate[(size_t)i * 4 + k] = (unsigned char)v;
        }
    }
    std::fill(deadends.begin(), deadends.end(), area + 1);

    int *equivalence = snew_dsf(n);

    auto edge = [&](int i, int d) -> unsigned char & {
        return edgestate[(size_t)i * 4 + dir_index(d)];
    };
    auto deadend = [&](int i, int d) -> int & {
        return deadends[(size_t)i * 4 + dir_index(d)];
    };
    auto neighbour = [&](int i, int d) {
        int x2, y2;
        wire_step(i % w, i / w, d, w, h, &x2, &y2);
        return y2 * w + x2;
    };

    // The two opposite borders are each other's neighbours under wrapping, so closing both here
    // also keeps the two stored sides of the edge in agreement.
    if (!wrapping) {
        for (int x = 0; x < w; x++) {
            edge(x, U) = 2;
            edge((h - 1) * w + x, D) = 2;
        }
        for (int y = 0; y < h; y++) {
            edge(y * w, L) = 2;
            edge(y * w + w - 1, R) = 2;
        }
    }
    if (barriers) {
        for (int i = 0; i < n; i++)
            for (int d : dirs)
                if (barriers[i] & d) {
                    edge(i, d) = 2;
                    edge(neighbour(i, d), F(d)) = 2;
                }
    }

    todo queue(n);
    bool done_something = true;
    bool contradiction = false;

    // Works through queued tiles until the queue runs dry, then sweeps the whole grid again if
    // anything changed since the last sweep. The sweeps are needed because merging two classes can
    // rule out states of distant tiles that nobody queued. The loop ends after a full sweep
    // without progress. States, undecided edges and dead-end bounds only ever shrink, so that
    // point is reached.
    for (;;) {
        int index = queue.get();
        if (index < 0) {
            if (!done_something)
                break;
            for (int i = 0; i < n; i++)
                queue.add(i);
            done_something = false;
            index = queue.get();
        }

        int ourclass = dsf_canonify(equivalence, index);
        int dmax[4] = {0, 0, 0, 0};
        unsigned char kept[4];
        int nkept = 0, nstates = 0;

        for (int k = 0; k < 4 && tilestate[(size_t)index * 4 + k] != 255; k++) {
            int v = tilestate[(size_t)index * 4 + k];
            bool valid = true;
            nstates++;

            for (int d : dirs) {
                int e = edge(index, d);
                // A state must have a wire where one is known and none where the edge is known to
                // be closed.
                if ((e == 1 && !(v & d)) || (e == 2 && (v & d)))
                    valid = false;
            }

            int total = 0, nnondeadends = 0, nequiv = 0;
            int nondeadends[4], equiv[4];
            for (int d : dirs) {
                if (!(v & d))
                    continue;
                // Known dead ends add up to the tiles reachable behind this one; directions
                // without a bound are collected separately, as the network may continue there.
                if (deadend(index, d) <= area)
                    total += deadend(index, d);
                else
                    nondeadends[nnondeadends++] = d;
                // Only undecided edges are tested for loops. Across an edge already known to carry
                // a wire the two tiles share a class, so the test would reject every correct
                // state.
                if (edge(index, d) == 0) {
                    int c = dsf_canonify(equivalence, neighbour(index, d));
                    if (c == ourclass)
                        valid = false; /* would close a loop */
                    // Two new wires into the same class would also close a loop, through that
                    // class, even though neither does so alone.
                    for (int j = 0; j < nequiv; j++)
                        if (equiv[j] == c)
                            valid = false;
                    equiv[nequiv++] = c;
                }
            }

            // With no open direction the network ends here. For area 9 and dead ends of at most 2
            // and 3 tiles, 2 + 3 + 1 = 6 is less than 9, so the state would cut off the rest and
            // is dropped. A total of 0 means a state without wires, which is exempt.
            if (nnondeadends == 0) {
                /* A closed sub-network smaller than the whole. */
                if (total > 0 && total + 1 < area)
                    valid = false;
            } else if (nnondeadends == 1) {
                // With one open direction, the neighbour there sees this tile plus its dead ends:
                // bounds of 2 and 3 give 6. A tile with a single wire gives 1, which is where the
                // chains of bounds start. The maximum over the states is kept, including states
                // rejected in this visit, which can only make the bound looser.
                int e = dir_index(nondeadends[0]);
                dmax[e] = std::max(dmax[e], total + 1);
            } else {
                // With two or more open directions each may lead on to the rest of the network, so
                // this state allows no bound in them.
                for (int j = 0; j < nnondeadends; j++)
                    dmax[dir_index(nondeadends[j])] = area + 1;
            }

            if (valid)
                kept[nkept++] = (unsigned char)v;
        }

        if (nkept == 0) {
            contradiction = true;
            break;
        }
        // Packs the surviving states to the front and refills the rest with 255, as the readers of
        // tilestate expect.
        if (nkept < nstates) {
            for (int k = 0; k < 4; k++)
                tilestate[(size_t)index * 4 + k] = k < nkept ? kept[k] : 255;
            done_something = true;
        }

        // A wire present in all surviving states is certain, one present in none is impossible. If
        // R|U and U|L survive, all is U and any is R|U|L: the U edge gets a wire, the D edge is
        // closed, and L and R stay undecided.
        int all = 0xF, any = 0;
        for (int k = 0; k < nkept; k++) {
            all &= kept[k];
            any |= kept[k];
        }
        for (int d : dirs) {
            if (edge(index, d) != 0)
                continue;
            int nb = neighbour(index, d);
            if (all & d) {
                edge(index, d) = 1;
                edge(nb, F(d)) = 1;
                // The classes hold tiles known to be joined by wires, so the merge must accompany
                // each edge set to 1 for the loop tests to see it.
                dsf_merge(equivalence, index, nb);
                queue.add(nb);
                done_something = true;
            } else if (!(any & d)) {
                edge(index, d) = 2;
                edge(nb, F(d)) = 2;
                queue.add(nb);
                done_something = true;
            }
        }

        // Hands the bounds to the neighbours. A zero means no state has an open wire that way, so
        // there is nothing to report. Storing a value only when it is smaller keeps the bounds
        // falling and stops tiles from queueing each other forever.
        for (int d : dirs) {
            int m = dmax[dir_index(d)];
            if (m <= 0)
                continue;
            int nb = neighbour(index, d);
            if (deadend(nb, F(d)) > m) {
                deadend(nb, F(d)) = m;
                queue.add(nb);
                done_something = true;
            }
        }
    }

    sfree(equivalence);

    if (contradiction) {
        for (int i = 0; i < n; i++)
            tiles[i] &= (unsigned char)~LOCKED;
        return -1;
    }

    int ret = 1;
    for (int i = 0; i < n; i++) {
        assert(tilestate[(size_t)i * 4] != 255);
        // An empty second slot means one orientation is left. The whole byte is then replaced by
        // that orientation and the locked bit.
        if (tilestate[(size_t)i * 4 + 1] == 255) {
            tiles[i] = (unsigned char)(tilestate[(size_t)i * 4] | LOCKED);
        } else {
            tiles[i] &= (unsigned char)~LOCKED;
            ret = 0;
        }
    }
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

/*
 * Changes the tree inside the ambiguous region holding the unlocked tile
 * (startx, starty), whose neighbour in direction startd is locked or the
 * edge: adds one wire along the region's edge, cuts the loop it closes at
 * a random place, and marks the region locked.
 */
static void perturb(int w, int h, unsigned char *tiles, bool wrapping,
                    random_state *rs, int startx, int starty, int startd)
{
    // Pairs of a region tile and a direction in which it meets a locked tile or the border. One
    // tile can appear with several directions.
    std::vector<xyd> perimeter;
    auto locked = [&](int x, int y) { return (tiles[y * w + x] & LOCKED) != 0; };

    /* Walk round the region keeping the locked tiles on one side. */
    {
        int x = startx, y = starty, d = startd;
        do {
            perimeter.push_back(xyd{x, y, d});
            int x2, y2;
            wire_step(x, y, A(d), w, h, &x2, &y2);
            /* The edge is recognised by the wrap-around jump of the
             * coordinates; a grid two tiles across has no such jump, and
             * the walk then treats the edge as open, which the solver's
             * later check of every generated grid makes harmless. */
            if ((!wrapping && (std::abs(x2 - x) > 1 || std::abs(y2 - y) > 1)) ||
                locked(x2, y2)) {
                // The way along the wall is blocked, so the walker stays on its tile and turns;
                // the blocked side becomes the next perimeter entry.
                d = A(d);
            } else {
                int x3, y3;
                x = x2;
                y = y2;
                wire_step(x, y, d, w, h, &x3, &y3);
                // After the step along the wall, an opening in direction d means the wall has
                // turned a corner: the walker goes through it and turns back to face the wall.
                // Otherwise it keeps d, and the wall runs straight on.
                if ((wrapping || inside(x, y, d, w, h)) && !locked(x3, y3)) {
                    x = x3;
                    y = y3;
                    d = C(d);
                }
            }
        } while (x != startx || y != starty || d != startd);
    }

    /* Join the region to its surroundings at a random place along it. */
    std::vector<xyd> shuffled = perimeter;
    shuffle(shuffled.data(), (int)shuffled.size(), (int)sizeof(xyd), rs);
    int jx = -1, jy = -1, jd = 0;
    // The first usable place in shuffled order is a random choice among the usable ones. Places
    // are refused if they lie on the closed border, already have a wire, or would give either tile
    // four wires.
    for (const xyd &e : shuffled) {
        if (!wrapping && !inside(e.x, e.y, e.direction, w, h))
            continue;
        int x2, y2;
        wire_step(e.x, e.y, e.direction, w, h, &x2, &y2);
        int t1 = tiles[e.y * w + e.x], t2 = tiles[y2 * w + x2];
        if (t1 & e.direction)
            continue;
        if (((t1 | e.direction) & 0xF) == 0xF)
            continue;
        if (((t2 | F(e.direction)) & 0xF) == 0xF)
            continue;
        jx = e.x;
        jy = e.y;
        jd = e.direction;
        tiles[e.y * w + e.x] = (unsigned char)(t1 | e.direction);
        tiles[y2 * w + x2] = (unsigned char)(t2 | F(e.direction));
        break;
    }
    // No wire could be added: the tiles keep their wires and the region stays unlocked.
    if (jd == 0)
        return;

    /* Two walkers follow the wires from the new one, one keeping left and
     * one right; whichever comes back round first has found the loop. */
    {
        // Each list is the path walked so far with its dead-end detours removed, so on return to
        // the start it holds exactly the wires of the loop.
        std::vector<xyd> loop[2];
        int x[2] = {jx, jx}, y[2] = {jy, jy}, d[2] = {jd, jd};
        for (;;) {
            int i;
            bool found = false;
            for (i = 0; i < 2; i++) {
                int x2, y2;
                wire_step(x[i], y[i], d[i], w, h, &x2, &y2);
                if (!loop[i].empty() && loop[i].back().x == x2 && loop[i].back().y == y2 &&
                    loop[i].back().direction == F(d[i]))
                    loop[i].pop_back(); /* backed out of a dead end */
                else
                    loop[i].push_back(xyd{x[i], y[i], d[i]});

                // The search starts from the way back and tries that direction last. At a tile
                // with one wire it therefore comes out on the fourth try, and the walker turns
                // round. This relies on wires matching on both sides of an edge.
                int d2 = F(d[i]), j;
                for (j = 0; j < 4; j++) {
                    d2 = i == 0 ? A(d2) : C(d2);
                    if (tiles[y2 * w + x2] & d2)
                        break;
                }
                assert(j < 4);
                assert(!loop[i].empty());
                x[i] = x2;
                y[i] = y2;
                d[i] = d2;
                if (x[i] == loop[i][0].x && y[i] == loop[i][0].y &&
                    d[i] == loop[i][0].direction) {
                    found = true;
                    break;
                }
            }
            if (found) {
                const std::vector<xyd> &lp = loop[i];
                // Entry 0 is the wire just added; skipping it ensures that the tree really
                // changes. With four wires in the loop, cut is 1, 2 or 3. Removing one wire of the
                // loop leaves everything on it connected.
                int cut = 1 + (int)random_upto(rs, (unsigned long)(lp.size() - 1));
                const xyd &e = lp[(size_t)cut];
                int x2, y2;
                wire_step(e.x, e.y, e.direction, w, h, &x2, &y2);
                tiles[e.y * w + e.x] &= (unsigned char)~e.direction;
                tiles[y2 * w + x2] &= (unsigned char)~F(e.direction);
                break;
            }
        }
    }

    /* Mark the region locked, column by column between its top and
     * bottom edges. */
    std::qsort(perimeter.data(), perimeter.size(), sizeof(xyd), xyd_cmp_qsort);
    {
        int x = -1, y = -1;
        bool open = false;
        // Runs one step past the end so that the last column is closed by the same code as the
        // others.
        for (size_t i = 0; i <= perimeter.size(); i++) {
            if (i == perimeter.size() || perimeter[i].x != x) {
                // A span still open at the end of its column runs on to the bottom row.
                if (open)
                    for (int yy = y; yy < h; yy++)
                        tiles[yy * w + x] |= LOCKED;
                if (i == perimeter.size())
                    break;
                x = perimeter[i].x;
                // A column starts out open from row 0, for a region that reaches it from across
                // the top border; a U entry moves the start down. In a wrapping grid of height 8
                // with D at row 2 and U at row 5, rows 0 to 2 and 5 to 7 are locked. With neither
                // entry, the full column is.
                y = 0;
                open = true;
            }
            if (perimeter[i].direction == U) {
                y = perimeter[i].y;
                open = true;
            } else if (perimeter[i].direction == D) {
                // Holds only if, on a tile with both edges, U sorts before D.
                assert(x == perimeter[i].x && y <= perimeter[i].y);
                for (int yy = y; yy <= perimeter[i].y; yy++)
                    tiles[yy * w + x] |= LOCKED;
                open = false;
            }
        }
    }
}

// Builds the solved wiring first, then saves it in solution, turns the tiles and places barriers.
// All three vectors are overwritten. barrier_chance is first used after the last turn, so the same
// random state gives the same tiles for any chance, and a higher chance adds barriers to those of
// a lower one.
void wirespin_generate(int w, int h, bool wrapping, bool unique, float barrier_chance,
                       random_state *rs, std::vector<unsigned char> &tiles,
                       std::vector<unsigned char> &solution,
                       std::vector<unsigned char> &barriers)
{
    const int n = w * h;
    const int cx = w / 2, cy = h / 2;
    tiles.assign((size_t)n, 0);
    barriers.assign((size_t)n, 0);

    auto tile = [&](int x, int y) -> unsigned char & { return tiles[(size_t)(y * w + x)]; };

    for (;;) {
        std::fill(tiles.begin(), tiles.end(), 0);
        std::fill(barriers.begin(), barriers.end(), 0);

        /* Grow a random spanning tree from the centre. */
        tree234 *possibilities = newtree234(xyd_cmp_nc);
        // The tree owns its entries. When an equal one is already present, add234 hands that one
        // back and the new copy must be freed here.
        auto add = [&](int x, int y, int d) {
            xyd *e = snew(xyd);
            e->x = x;
            e->y = y;
            e->direction = d;
            void *got = add234(possibilities, e);
            if (got != e)
                sfree(e);
        };
        auto remove = [&](int x, int y, int d) {
            xyd key{x, y, d};
            void *got = del234(possibilities, &key);
            sfree(got);
        };

        if (cx + 1 < w)
            add(cx, cy, R);
        if (cy > 0)
            add(cx, cy, U);
        if (cx > 0)
            add(cx, cy, L);
        if (cy + 1 < h)
            add(cx, cy, D);

        // Each entry is a possible wire from a reached tile into an empty one. Taking only such
        // steps can never close a loop; the removals below keep the rule true, and the assertion
        // checks it.
        while (count234(possibilities) > 0) {
            int i = (int)random_upto(rs, (unsigned long)count234(possibilities));
            xyd *e = static_cast<xyd *>(delpos234(possibilities, i));
            int x1 = e->x, y1 = e->y, d1 = e->direction;
            sfree(e);

            int x2, y2;
            wire_step(x1, y1, d1, w, h, &x2, &y2);
            int d2 = F(d1);
            tile(x1, y1) |= (unsigned char)d1;
            assert(tile(x2, y2) == 0);
            tile(x2, y2) |= (unsigned char)d2;

            /* Never a four-way crossing. */
            if (count_dirs(tile(x1, y1)) == 3)
                remove(x1, y1, 0xF ^ tile(x1, y1));

            /* Nothing else may grow into the tile just reached. */
            remove((x2 + 1) % w, y2, L);
            // The coordinates wrap here even when the grid does not. That is harmless, because
            // steps across a closed border were never added and the removal finds nothing.
            remove(x2, (y2 + h - 1) % h, D);
            remove((x2 + w - 1) % w, y2, R);
            remove(x2, (y2 + 1) % h, U);

            for (int d : dirs) {
                if (d == d2)
                    continue;
                if (!wrapping && !inside(x2, y2, d, w, h))
                    continue;
                int x3, y3;
                wire_step(x2, y2, d, w, h, &x3, &y3);
                if (tile(x3, y3))
                    continue;
                add(x2, y2, d);
            }
        }
        freetree234(possibilities);

        if (unique) {
            // Count from the previous round; -1 lets the first round pass without a comparison.
            int prevn = -1;
            bool regenerate = false;
            for (;;) {
                // Solved without barriers, so the puzzle is unique without their help. The tiles
                // are still in solved position, so those that come back locked keep the wires they
                // had and perturb works on a consistent tree.
                if (wirespin_solve(w, h, tiles.data(), nullptr, wrapping) == 1) {
                    for (int i = 0; i < n; i++)
                        tiles[(size_t)i] &= (unsigned char)~LOCKED;
                    break;
                }

                // Counts locked/unlocked boundaries met in the scan. A region that perturb has
                // locked is not met again, while one it could not change counts at each further
                // boundary edge.
                int nregions = 0;
                auto is_locked = [&](int x, int y) { return (tile(x, y) & LOCKED) != 0; };
                for (int y = 0; y < h; y++) {
                    for (int x = 0; x < w; x++) {
                        if (x + 1 < w && is_locked(x, y) != is_locked(x + 1, y)) {
                            nregions++;
                            if (is_locked(x, y))
                                perturb(w, h, tiles.data(), wrapping, rs, x + 1, y, L);
                            else
                                perturb(w, h, tiles.data(), wrapping, rs, x, y, R);
                        }
                        if (y + 1 < h && is_locked(x, y) != is_locked(x, y + 1)) {
                            nregions++;
                            if (is_locked(x, y))
                                perturb(w, h, tiles.data(), wrapping, rs, x, y + 1, U);
                            else
                                perturb(w, h, tiles.data(), wrapping, rs, x, y, D);
                        }
                    }
                }

                // The count must fall in every round, which bounds the number of rounds: 3, 1, 1
                // gives up and grows a new tree. A grid with nothing locked has no boundary to
                // work from, so it counts 0 twice and is also regrown.
                if (prevn != -1 && nregions >= prevn) {
                    regenerate = true;
                    break;
                }
                prevn = nregions;
            }
            if (regenerate)
                continue;
        }
        break;
    }

    /* Barrier candidates: every edge without a wire across it. */
    tree234 *barriertree = newtree234(xyd_cmp_nc);
    // Looking at R and D alone lists each edge once, as the L and U sides belong to the
    // neighbouring tile.
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            if (!(tile(x, y) & R) && (wrapping || x < w - 1)) {
                xyd *e = snew(xyd);
                *e = xyd{x, y, R};
                add234(barriertree, e);
            }
            if (!(tile(x, y) & D) && (wrapping || y < h - 1)) {
                xyd *e = snew(xyd);
                *e = xyd{x, y, D};
                add234(barriertree, e);
            }
        }
    }

    solution = tiles;

    /* Turn every tile at random, until at least one interior edge has a
     * wire on one side only: the start must not already be solved. */
    for (;;) {
        // A repeated pass turns the tiles further from where they are; solution was copied
        // beforehand and is not affected.
        for (int i = 0; i < n; i++) {
            int orig = tiles[(size_t)i];
            int rot = (int)random_upto(rs, 4);
            tiles[(size_t)i] = (unsigned char)(rot == 1 ? A(orig) : rot == 2 ? F(orig)
                                               : rot == 3 ? C(orig) : orig);
        }
        int mismatches = 0;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                if (x + 1 < w && ((tile(x, y) & R) != 0) != ((tile(x + 1, y) & L) != 0))
                    mismatches++;
                if (y + 1 < h && ((tile(x, y) & D) != 0) != ((tile(x, y + 1) & U) != 0))
                    mismatches++;
            }
        }
        if (mismatches > 0)
            break;
    }

    /* The product of two floats is exact in double precision, so rounding
     * it once to float gives the single-precision product on every
     * machine, whatever precision its arithmetic usually runs at. */
    {
        int ncandidates = count234(barriertree);
        volatile float product =
            (float)((double)barrier_chance * (double)(float)ncandidates);
        // Truncates, so a product of 5.7 gives 5 barriers. The chance must not exceed 1, or the
        // loop would ask for more candidates than the tree holds.
        int nbarriers = (int)product;
        for (int k = 0; k < nbarriers; k++) {
            int i = (int)random_upto(rs, (unsigned long)count234(barriertree));
            // Taking the entry out of the tree keeps the same edge from being drawn twice.
            xyd *e = static_cast<xyd *>(delpos234(barriertree, i));
            wire_add_barrier(barriers.data(), w, h, e->x, e->y, e->direction);
            sfree(e);
        }
        xyd *e;
        while ((e = static_cast<xyd *>(delpos234(barriertree, 0))) != nullptr)
            sfree(e);
        freetree234(barriertree);
    }
}

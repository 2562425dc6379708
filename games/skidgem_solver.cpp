/*
 * skidgem_solver.cpp: Skidgem's grid generator and its route solver.
 *
 * The generator places walls, stops, mines and the start at random and
 * puts the gems only on cells the player can pass through and still
 * return from. The solver builds the graph of skids, grows a circuit from
 * the start by inserting the cheapest detour to each gem not yet on it,
 * then shortens the circuit between the gems it must keep.
 */
#include "skidgem_solver.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static bool blocks(char c)
{
    // Gems, blanks and stops all let a skid enter, so turning a blank into a gem later changes no
    // path found here.
    return c == 'w' || c == 'm';
}

// Both letters are needed because the generator searches grids where the start is still 'S', while
// the solver's boards mark it as 's'.
static bool is_stop(char c)
{
    return c == 's' || c == 'S';
}

/*
 * Blank cells the player can pass through and still get back to the
 * start: a state is (cell, direction); the forward and backward searches
 * meet on the candidate cells.
 */
static std::vector<int> find_gem_candidates(int w, int h, const std::vector<char> &grid)
{
    int n = w * h;
    int start = -1;
    for (int i = 0; i < n; i++)
        if (grid[(size_t)i] == 'S')
            start = i;
    assert(start >= 0);

    auto inside = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h; };
    /* Whether the player may change direction at this cell before going d. */
    auto can_turn = [&](int x, int y, int d) {
        // On a stop the player is at rest, so any new direction is open, whatever lies ahead.
        if (is_stop(grid[(size_t)(y * w + x)]))
            return true;
        // Elsewhere a skid ends only against a wall or the grid's edge. A mine ahead does not
        // count, since it would be hit rather than stop the player.
        int nx = x + skid_dx(d), ny = y + skid_dy(d);
        return !inside(nx, ny) || grid[(size_t)(ny * w + nx)] == 'w';
    };

    // seen[0] marks states reachable from the start, seen[1] states from which the start can be
    // reached. State (cell, d) is stored at cell * 8 + d, so cell 5 moving in direction 2 is entry
    // 42.
    std::vector<char> seen[2];
    for (int dirn = 0; dirn < 2; dirn++) {
        std::vector<char> &s = seen[dirn];
        s.assign((size_t)n * 8, 0);
        std::vector<int> queue;
        // The player rests on the start, so all eight directions are seeds: any may be taken when
        // leaving, and any counts as having arrived when searching backwards.
        for (int d = 0; d < 8; d++) {
            s[(size_t)(start * 8 + d)] = 1;
            queue.push_back(start * 8 + d);
        }
        // The queue grows while it is being read, so it is walked by index. The seen marks keep a
        // state from entering twice and so bound the loop.
        for (size_t qi = 0; qi < queue.size(); qi++) {
            int st = queue[qi], cell = st / 8, d = st % 8;
            int x = cell % w, y = cell / w;
            if (blocks(grid[(size_t)cell]))
                continue;
            auto visit = [&](int ns) {
                if (!s[(size_t)ns]) {
                    s[(size_t)ns] = 1;
                    queue.push_back(ns);
                }
            };
            if (dirn == 0) {
                int nx = x + skid_dx(d), ny = y + skid_dy(d);
                if (inside(nx, ny) && !blocks(grid[(size_t)(ny * w + nx)]))
                    visit((ny * w + nx) * 8 + d);
                // Turning is a separate step within the same cell, allowed when the present skid
                // has ended here or the cell is a stop.
                if (can_turn(x, y, d))
                    for (int d2 = 0; d2 < 8; d2++)
                        visit(cell * 8 + d2);
            } else {
                /* Predecessors of (x, y, d). */
                int px = x - skid_dx(d), py = y - skid_dy(d);
                if (inside(px, py) && !blocks(grid[(size_t)(py * w + px)]))
                    visit((py * w + px) * 8 + d);
                // Reversing a turn: the state before it has the same cell but some direction d2,
                // and it is d2 that must permit turning, not d.
                for (int d2 = 0; d2 < 8; d2++)
                    if (can_turn(x, y, d2))
                        visit(cell * 8 + d2);
            }
        }
    }

    std::vector<int> ret;
    for (int i = 0; i < n; i++) {
        if (grid[(size_t)i] != 'b')
            continue;
        // Both marks must hold for the same direction. A cell entered only going up, but from
        // which only a leftward skid leads home, is no use unless the player can turn there.
        for (int d = 0; d < 8; d++)
            if (seen[0][(size_t)(i * 8 + d)] && seen[1][(size_t)(i * 8 + d)]) {
                ret.push_back(i);
                break;
            }
    }
    return ret;
}

char *skidgem_generate(int w, int h, random_state *rs)
{
    int area = w * h;
    // Walls, stops, mines and gems each get a fifth of the area. For 80 cells, n is 16: 48 cells
    // go to the first three, one to the start and 31 stay blank, 16 of which become gems.
    int n = area / 5;
    // allowance is the greatest distance tolerated from a cell to its nearest candidate; rejected
    // counts only grids refused for exceeding it.
    int allowance = 2, rejected = 0;
    std::vector<char> grid((size_t)area);

    while (true) {
        int k = 0;
        for (int i = 0; i < n; i++)
            grid[(size_t)k++] = 'w';
        for (int i = 0; i < n; i++)
            grid[(size_t)k++] = 's';
        for (int i = 0; i < n; i++)
            grid[(size_t)k++] = 'm';
        grid[(size_t)k++] = 'S';
        while (k < area)
            grid[(size_t)k++] = 'b';
        shuffle(grid.data(), area, 1, rs);

        std::vector<int> cands = find_gem_candidates(w, h, grid);
        // A grid with too few candidates is redrawn without counting towards rejected, so it does
        // not loosen the spread limit.
        if ((int)cands.size() < n)
            continue;

        /* Gems spread over the whole grid: no cell far from a candidate. */
        int worst = 0;
        for (int i = 0; i < area; i++) {
            int best = -1;
            for (int c : cands) {
                // Distance is the larger of the column and row gaps, as diagonal steps count as
                // one: from (4, 2) to (1, 1) the gaps are 3 and 1, giving 3.
                int dx = std::abs(c % w - i % w), dy = std::abs(c / w - i / w);
                int dist = dx > dy ? dx : dy;
                if (best < 0 || dist < best)
                    best = dist;
            }
            if (best > worst)
                worst = best;
        }
        if (worst > allowance) {
            // The limit rises from 2 to 3 after 50 refusals and to 4 after 100, so that sizes
            // which rarely meet a tight limit still finish.
            if (++rejected % 50 == 0)
                allowance++;
            continue;
        }

        // The candidates are shuffled so that the first n are a random choice. The spread test
        // above looked at all candidates, not at the ones chosen here.
        shuffle(cands.data(), (int)cands.size(), sizeof(int), rs);
        for (int i = 0; i < n; i++)
            grid[(size_t)cands[(size_t)i]] = 'g';
        break;
    }

    char *ret = snewn(area + 1, char);
    std::memcpy(ret, grid.data(), (size_t)area);
    ret[area] = '\0';
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Route solver.                                                          */

namespace {

// A node number is cell * 9 + k: k from 0 to 7 means passing over a gem in direction k, and 8
// means at rest. The edge lists use positions in list instead, which keeps them as short as the
// set of reachable nodes.
struct Graph {
    int w, h;
    std::vector<int> list;             /* listed node numbers, BFS order */
    std::vector<int> index;            /* node number -> list index or -1 */
    std::vector<std::vector<int>> fwd; /* list indices */
    std::vector<std::vector<int>> bwd;
};

} // namespace

/* The node a skid from (x, y) in direction d reaches; -1 when fatal. */
static int move_goes_to(const skid_board *s, int x, int y, int d)
{
    // Example in a one-row grid "sbgbw" of width 5: going right (d = 2) from cell 0 passes the
    // blank and gives the gem node 2 * 9 + 2 = 20. Going on from there, the wall ends the skid at
    // cell 3, node 35.
    int w = s->w, h = s->h;
    while (true) {
        int nx = x + skid_dx(d), ny = y + skid_dy(d);
        if (nx < 0 || nx >= w || ny < 0 || ny >= h || s->grid[ny * w + nx] == 'w')
            return (y * w + x) * 9 + 8;
        x = nx;
        y = ny;
        char c = s->grid[y * w + x];
        if (c == 's')
            return (y * w + x) * 9 + 8;
        // A skid is cut at each gem, so that one passed in mid-skid shows up as a node of its own.
        // The node keeps d because the player cannot turn there.
        if (c == 'g')
            return (y * w + x) * 9 + d;
        if (c == 'm')
            return -1;
    }
}

static void node_successors(const skid_board *s, int node, std::vector<int> &out)
{
    out.clear();
    int cell = node / 9, k = node % 9;
    int x = cell % s->w, y = cell / s->w;
    for (int d = 0; d < 8; d++) {
        // A node in motion has only its own direction to follow; a node at rest may try all eight.
        if (k != 8 && d != k)
            continue;
        int r = move_goes_to(s, x, y, d);
        // Fatal skids give no edge, so no path through the graph meets a mine. Skids blocked at
        // once lead back to the same node and are dropped too.
        if (r < 0 || r == node)
            continue;
        out.push_back(r);
    }
}

/* Breadth-first distances over the listed nodes from several sources. */
static void bfs(const std::vector<std::vector<int>> &edges, const std::vector<int> &sources,
                std::vector<int> &dist)
{
    // -1 marks a node that no source reaches, and callers test for it. Repeated sources, which a
    // circuit can hold, are queued once.
    dist.assign(edges.size(), -1);
    std::vector<int> queue;
    queue.reserve(edges.size());
    for (int src : sources)
        if (dist[(size_t)src] < 0) {
            dist[(size_t)src] = 0;
            queue.push_back(src);
        }
    for (size_t qi = 0; qi < queue.size(); qi++) {
        int u = queue[qi];
        for (int v : edges[(size_t)u])
            if (dist[(size_t)v] < 0) {
                dist[(size_t)v] = dist[(size_t)u] + 1;
                queue.push_back(v);
            }
    }
}

/* Follows edges from `from`, each time to the first neighbour one step
 * closer by `dist`, until distance 0; gives the nodes after `from`. */
static std::vector<int> trace(const std::vector<std::vector<int>> &edges,
                              const std::vector<int> &dist, int from)
{
    std::vector<int> ret;
    int u = from;
    // dist must be measured along the reverse of edges, or no neighbour need be one step closer. A
    // start at distance 0 gives an empty result.
    while (dist[(size_t)u] > 0) {
        int next = -1;
        for (int v : edges[(size_t)u])
            if (dist[(size_t)v] == dist[(size_t)u] - 1) {
                next = v;
                break;
            }
        if (next < 0)
            fatal("skidgem: route tracing found no step");
        ret.push_back(next);
        u = next;
    }
    return ret;
}

char *skidgem_route(const skid_board &board, const char **error)
{
    const skid_board *s = &board;
    int w = s->w, h = s->h, area = w * h;

    Graph g;
    g.index.assign((size_t)area * 9, -1);
    int startnode = (s->py * w + s->px) * 9 + 8;
    g.list.push_back(startnode);
    g.index[(size_t)startnode] = 0;
    std::vector<int> succ;
    // The list doubles as the search queue. The start gets index 0, and each new node takes the
    // next free index as it is appended.
    for (size_t qi = 0; qi < g.list.size(); qi++) {
        node_successors(s, g.list[qi], succ);
        for (int v : succ)
            if (g.index[(size_t)v] < 0) {
                g.index[(size_t)v] = (int)g.list.size();
                g.list.push_back(v);
            }
    }
    int nn = (int)g.list.size();
    g.fwd.assign((size_t)nn, {});
    g.bwd.assign((size_t)nn, {});
    for (int i = 0; i < nn; i++) {
        node_successors(s, g.list[(size_t)i], succ);
        for (int v : succ) {
            int j = g.index[(size_t)v];
            g.fwd[(size_t)i].push_back(j);
            g.bwd[(size_t)j].push_back(i);
        }
    }
    /* Backward lists come out sorted by list index already: sources are
     * visited in increasing order. */

    auto cell_of = [&](int li) { return g.list[(size_t)li] / 9; };

    // The circuit holds list indices, each consecutive pair joined by a forward edge. It starts as
    // the start node alone, and every insertion keeps it beginning and ending there.
    std::vector<int> circuit;
    circuit.reserve(256);
    circuit.push_back(0);
    std::vector<char> uncollected((size_t)area, 0);
    for (int i = 0; i < area; i++)
        if (s->grid[i] == 'g')
            uncollected[(size_t)i] = 1;

    std::vector<int> distF, distB, toT, fromT;
    while (true) {
        bfs(g.fwd, circuit, distF);
        bfs(g.bwd, circuit, distB);
        int target = -1, best = 0;
        for (int i = 0; i < nn; i++) {
            if (!uncollected[(size_t)cell_of(i)] || distF[(size_t)i] < 0 ||
                distB[(size_t)i] < 0)
                continue;
            // The cost is the way from the nearest circuit node to the gem plus the way back to
            // the nearest one, which may be a different node. Ties keep the lower list index.
            int cost = distF[(size_t)i] + distB[(size_t)i];
            if (target < 0 || cost < best) {
                target = i;
                best = cost;
            }
        }
        if (target < 0)
            break;

        std::vector<int> tsrc(1, target);
        bfs(g.bwd, tsrc, toT);   /* distance from each node to the target */
        bfs(g.fwd, tsrc, fromT); /* distance from the target to each node */

        int bestE = -1, bestcost = 0;
        bool bestloop = true;
        int len = (int)circuit.size();
        // Two kinds of detour are tried at each position e: a loop that leaves and rejoins at the
        // same node, or a way out from e that rejoins at e + 1 in place of the edge between them.
        for (int e = 0; e < len; e++) {
            int a = toT[(size_t)circuit[(size_t)e]];
            if (a < 0)
                continue;
            int b = fromT[(size_t)circuit[(size_t)e]];
            if (b >= 0 && (bestE < 0 || a + b < bestcost)) {
                bestE = e;
                bestcost = a + b;
                bestloop = true;
            }
            if (e + 1 < len) {
                b = fromT[(size_t)circuit[(size_t)e + 1]];
                if (b >= 0 && (bestE < 0 || a + b < bestcost)) {
                    bestE = e;
                    bestcost = a + b;
                    bestloop = false;
                }
            }
        }
        // The circuit is closed, so a target reachable from one of its nodes, and able to return
        // to one, is joined in both ways to all of them.
        assert(bestE >= 0);

        int from = circuit[(size_t)bestE];
        int cont = bestloop ? from : circuit[(size_t)bestE + 1];
        std::vector<int> there = trace(g.fwd, toT, from);
        std::vector<int> back = trace(g.bwd, fromT, cont); /* cont .. target, reversed */
        /* back runs from cont towards the target; reversed it gives the way
         * on from the target, which is already the end of `there`. */
        std::vector<int> ins = there;
        // If the way home is target, A, cont, then back is [A, target]. The loop skips the target,
        // already in place, and adds A; cont follows below.
        for (int i = (int)back.size() - 2; i >= 0; i--)
            ins.push_back(back[(size_t)i]);
        if (!back.empty())
            ins.push_back(cont);
        if (!bestloop) {
            assert(!ins.empty() && ins.back() == cont);
            // In this case cont is already in the circuit just after the insertion point, so
            // keeping it here would list it twice.
            ins.pop_back();
        }

        // Gems crossed on the way back are not cleared here. Such a gem is later chosen at cost 0,
        // with both traces empty, so that round inserts nothing and just clears its cell.
        uncollected[(size_t)cell_of(from)] = 0;
        for (int v : there)
            uncollected[(size_t)cell_of(v)] = 0;
        uncollected[(size_t)cell_of(target)] = 0;
        circuit.insert(circuit.begin() + bestE + 1, ins.begin(), ins.end());
    }

    /* Shortening. */
    std::vector<int> count((size_t)area, 0);
    auto gem_cell = [&](int li) { return s->grid[cell_of(li)] == 'g'; };
    // Replaces the nodes after lo, up to and including hi, by a shortest path between the two and
    // returns its length. The caller must already have taken the gems strictly between them off
    // count, since only those on the new path are added.
    auto replace = [&](int lo, int hi) -> int {
        std::vector<int> dist, src(1, circuit[(size_t)hi]);
        bfs(g.bwd, src, dist);
        std::vector<int> path = trace(g.fwd, dist, circuit[(size_t)lo]);
        int oldlen = hi - lo;
        if ((int)path.size() > oldlen)
            fatal("skidgem: shortened stretch grew");
        // The path's last node is the old node at hi, whose visit is already counted, so it is
        // left out.
        for (size_t i = 0; i + 1 < path.size(); i++)
            if (gem_cell(path[i]))
                count[(size_t)cell_of(path[i])]++;
        circuit.erase(circuit.begin() + lo + 1, circuit.begin() + hi + 1);
        circuit.insert(circuit.begin() + lo + 1, path.begin(), path.end());
        return (int)path.size();
    };
    while (true) {
        size_t before = circuit.size();
        std::fill(count.begin(), count.end(), 0);
        for (int li : circuit)
            if (gem_cell(li))
                count[(size_t)cell_of(li)]++;
        // A gem that never became a target has no visit here, which is how an uncollectable gem is
        // detected.
        for (int i = 0; i < area; i++)
            if (s->grid[i] == 'g' && count[(size_t)i] == 0) {
                *error = "Unable to find a solution from this starting point";
                return nullptr;
            }

        /* Forward sweep. */
        int anchor = 0;
        for (int p = 1; p < (int)circuit.size(); p++) {
            int li = circuit[(size_t)p];
            bool last = p == (int)circuit.size() - 1;
            // Another visit to this gem remains, so this one can go: the stretch is later rebuilt
            // without regard to it. The last node is exempt, as it is the circuit's end.
            if (gem_cell(li) && count[(size_t)cell_of(li)] > 1 && !last) {
                count[(size_t)cell_of(li)]--;
                continue;
            }
            if ((gem_cell(li) && count[(size_t)cell_of(li)] == 1) || last) {
                int newlen = replace(anchor, p);
                // The rebuilt stretch may be shorter, so p moves to where its end node now sits.
                // That node becomes the fixed start of the next stretch.
                p = anchor + newlen;
                anchor = p;
            }
        }
        /* Backward sweep. */
        anchor = (int)circuit.size() - 1;
        // The same from the other end, which can drop the earlier of two visits where the forward
        // sweep dropped the later-needed choice differently. Replacing only alters nodes after p,
        // so p stays valid without adjustment.
        for (int p = anchor - 1; p >= 0; p--) {
            int li = circuit[(size_t)p];
            if (gem_cell(li) && count[(size_t)cell_of(li)] > 1) {
                count[(size_t)cell_of(li)]--;
                continue;
            }
            if (gem_cell(li) && count[(size_t)cell_of(li)] == 1) {
                replace(p, anchor);
                anchor = p;
            }
        }
        // No replacement lengthens the circuit, so rounds go on only while it shrinks and must
        // come to an end.
        if (circuit.size() == before)
            break;
    }

    std::string ret = "S";
    int prev = -1;
    for (int li : circuit) {
        int node = g.list[(size_t)li];
        // Gem nodes lie within a skid, so only the nodes at rest mark where one move ends and the
        // next begins.
        if (node % 9 != 8)
            continue;
        int cell = node / 9;
        if (prev >= 0) {
            int dx = cell % w - prev % w, dy = cell / w - prev / w;
            // A skid runs along a row, column or diagonal, so the signs of the gaps give its
            // direction at any length. From cell 0 to cell 3 in a grid 5 wide, the signs are (1,
            // 0), which is direction 2.
            int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
            int dir = -1;
            for (int d = 0; d < 8; d++)
                if (skid_dx(d) == sx && skid_dy(d) == sy)
                    dir = d;
            if (dir < 0)
                fatal("skidgem: route step is not a compass direction");
            ret += (char)('0' + dir);
        }
        prev = cell;
    }
    return dupstr(ret.c_str());
}

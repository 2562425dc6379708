/*
 * Tests of Tinting: generation, uniqueness and difficulty, the solver,
 * play through the mid-end, drawing and hostile input.
 *
 * The rules are judged with this file's own model of the map (decode the
 * edge list, flood the regions, apply move texts), never with the game's
 * completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "death_tests.h"
#include "test_util.h"

namespace {

const game *tinting() { return find_game("tinting"); }

/* A map as the test sees it. */
struct Map {
    // Counts of cells across, cells down and regions, read from the part of the id before the
    // colon. Cell i lies at x = i % w, y = i / w, and region numbers run from 0 to n - 1.
    int w = 0, h = 0, n = 0;
    std::vector<int> region;         /* per cell, before any diagonal split */
    std::vector<int> tri;            /* 4 layers: top, bottom, left, right */
    std::set<std::pair<int, int>> adj; /* a < b */
    std::vector<int> clues;          /* -1 or colour */
    std::vector<int> colour, pencil; /* the current position */
    // Set as the last step of parse_id. An early return leaves it false with the other fields
    // partly filled, so callers check it before they index the vectors.
    bool ok = false;
};

/* "WxHnN...:edges,clues" into a map; ok is false when it does not parse. */
Map parse_id(const std::string &id)
{
    Map m;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    std::sscanf(params.c_str(), "%dx%dn%d", &m.w, &m.h, &m.n);
    // E counts the inner boundaries: w * (h - 1) between cells above each other and (w - 1) * h
    // between cells side by side. For 5x2 that is 5 + 8 = 13.
    int w = m.w, h = m.h, wh = w * h, E = 2 * wh - w - h;
    size_t comma = desc.find(',');
    if (comma == std::string::npos)
        return m;
    /* Edge flags per boundary position, from the run lengths. */
    std::vector<bool> edge;
    // The runs alternate, starting with open boundaries. A letter from a to y is a run of 1 to 25
    // that then switches the state, while z adds 25 and keeps it, so longer runs can be built up.
    // In the clue list z stands for 26 instead.
    bool state = false;
    for (size_t i = 0; i < comma; i++) {
        char c = desc[i];
        int len = c == 'z' ? 25 : c - 'a' + 1;
        for (int k = 0; k < len; k++)
            edge.push_back(state);
        if (c != 'z')
            state = !state;
    }
    // The list holds one extra open entry in front, which is dropped below. Thanks to it the first
    // run is never empty even when the first real boundary is an edge. In a 3x3 map with 12
    // boundaries, "al" is the filler and then 12 edges. In a 5x2 map "fh" is 6 + 8 = 14 entries,
    // which leaves 5 open and 8 edges.
    if ((int)edge.size() != E + 1)
        return m;
    edge.erase(edge.begin());
    /* Flood the cells through open boundaries. */
    auto open_between = [&](int a, int b) {
        int ax = a % w, ay = a / w, bx = b % w, by = b / w;
        if (ax == bx)
            return !edge[(size_t)(std::min(ay, by) * w + ax)];
        return !edge[(size_t)(w * (h - 1) + std::min(ax, bx) * h + ay)];
    };
    m.region.assign((size_t)wh, -1);
    int next = 0;
    // Regions are numbered in the order in which a row-by-row scan meets their first cell. Clues,
    // moves and the stored solution refer to regions by this number, so another scan order would
    // attach the clues to the wrong regions.
    for (int s = 0; s < wh; s++) {
        if (m.region[(size_t)s] >= 0)
            continue;
        std::deque<int> q{s};
        m.region[(size_t)s] = next;
        while (!q.empty()) {
            int c = q.front();
            q.pop_front();
            int x = c % w, y = c / w;
            int nbs[4] = {x > 0 ? c - 1 : -1, x < w - 1 ? c + 1 : -1, y > 0 ? c - w : -1,
                          y < h - 1 ? c + w : -1};
            for (int d : nbs)
                if (d >= 0 && m.region[(size_t)d] < 0 && open_between(c, d)) {
                    m.region[(size_t)d] = next;
                    q.push_back(d);
                }
        }
        next++;
    }
    if (next != m.n)
        return m;
    // Adjacency comes from the whole cells, before the diagonal splits, and only from shared
    // sides; cells that touch at a corner do not count. Looking right and down visits each
    // boundary once, and the set drops repeats where two regions share a longer border.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int a = m.region[(size_t)(y * w + x)];
            if (x + 1 < w && m.region[(size_t)(y * w + x + 1)] != a)
                m.adj.insert({std::min(a, m.region[(size_t)(y * w + x + 1)]),
                              std::max(a, m.region[(size_t)(y * w + x + 1)])});
            if (y + 1 < h && m.region[(size_t)((y + 1) * w + x)] != a)
                m.adj.insert({std::min(a, m.region[(size_t)((y + 1) * w + x)]),
                              std::max(a, m.region[(size_t)((y + 1) * w + x)])});
        }
    m.clues.assign((size_t)m.n, -1);
    int r = 0;
    // A digit is a clue for the next region and a letter skips that many regions without one. "0d"
    // gives region 0 colour 0 and leaves regions 1 to 4 blank, so r ends at 5, which must equal n.
    for (size_t i = comma + 1; i < desc.size(); i++) {
        char c = desc[i];
        if (c >= '0' && c <= '3')
            m.clues[(size_t)r++] = c - '0';
        else
            r += c - 'a' + 1;
    }
    if (r != m.n)
        return m;
    m.colour = m.clues;
    m.pencil.assign((size_t)m.n, 0);

    /* The diagonal splits that the drawing uses, seeded by the text. */
    m.tri.assign((size_t)(4 * wh), 0);
    for (int l = 0; l < 4; l++)
        std::copy(m.region.begin(), m.region.end(), m.tri.begin() + l * wh);
    // The seed is the whole text after the colon, clues included, and the cell order is shuffled
    // once and reused in each pass. Both matter, because an earlier split changes what the cells
    // around it see. With another order the test would look for regions in triangles where the
    // game draws something else.
    random_state *rs = random_new(desc.c_str(), (int)desc.size());
    std::vector<int> order((size_t)wh);
    for (int i = 0; i < wh; i++)
        order[(size_t)i] = i;
    shuffle(order.data(), wh, sizeof(int), rs);
    random_free(rs);
    for (bool changed = true; changed;) {
        changed = false;
        for (int i : order) {
            // Cells on the border are never split, as they lack a neighbour on some side. A cell
            // whose top and bottom already differ has been split and is left alone. As each split
            // makes top and bottom differ, a cell changes at most once and the outer loop ends.
            int x = i % w, y = i / w;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || m.tri[(size_t)i] != m.tri[(size_t)(wh + i)])
                continue;
            // A and B are the triangles that touch this cell from above and below, G and H those
            // from the left and the right. Each is the neighbour's facing side, so a neighbour
            // that is already split counts with the half that is next to this cell.
            int A = m.tri[(size_t)(wh + i - w)], B = m.tri[(size_t)(i + w)];
            int G = m.tri[(size_t)(3 * wh + i - 1)], H = m.tri[(size_t)(2 * wh + i + 1)];
            int own = m.tri[(size_t)i];
            // The cell is cut when the four sides pair up around a corner and its own region is
            // one of the two. With region 1 above and left, region 2 below and right, and the cell
            // in region 2, the top and left triangles become 1 while the bottom and right ones
            // stay 2.
            if (A != B && (own == A || own == B) && ((G == A && H == B) || (G == B && H == A))) {
                m.tri[(size_t)i] = A;
                m.tri[(size_t)(wh + i)] = B;
                m.tri[(size_t)(2 * wh + i)] = G;
                m.tri[(size_t)(3 * wh + i)] = H;
                changed = true;
            }
        }
    }
    m.ok = true;
    return m;
}

/* The rule: every region coloured, no two neighbours alike. */
bool complete(const Map &m, const std::vector<int> &col)
{
    // The colours come in as an argument and not from the map, so the same check serves clues,
    // stored solutions and played positions. The vector needs an entry for each region, and -1 for
    // an uncoloured one makes the answer false.
    for (int c : col)
        if (c < 0 || c > 3)
            return false;
    for (auto &e : m.adj)
        if (col[(size_t)e.first] == col[(size_t)e.second])
            return false;
    return true;
}

/* Applies a move text with the test's own reading; false if refused. */
bool apply_move(Map &m, const std::string &move)
{
    // Items are applied in place from left to right, so after a false return the items before the
    // refused one remain applied. An empty text changes nothing and gives true, and so does a
    // semicolon at the end.
    std::stringstream ss(move);
    std::string el;
    while (std::getline(ss, el, ';')) {
        // The S mark of a solve carries no colour and is passed over. Clue regions may be named by
        // an item, which the stored solution needs because it lists them too.
        if (el == "S")
            continue;
        bool pencil = el[0] == 'p';
        if (pencil)
            el.erase(0, 1);
        char c;
        int r;
        if (std::sscanf(el.c_str(), "%c:%d", &c, &r) != 2 || r < 0 || r >= m.n)
            return false;
        int col = c == 'C' ? -1 : c - '0';
        if (pencil) {
            // Marks belong to uncoloured regions only. Since items take effect in order, a pencil
            // item is refused even when the colour was set earlier in the same text.
            if (m.colour[(size_t)r] >= 0)
                return false;
            // The marks are a bit mask with bit c for colour c, and an item toggles its bit. Marks
            // 1 and 3 give 2 + 8 = 10, and a second mark 1 brings that back to 8. The letter C
            // empties the mask.
            m.pencil[(size_t)r] = col < 0 ? 0 : m.pencil[(size_t)r] ^ (1 << col);
        } else {
            m.colour[(size_t)r] = col;
            m.pencil[(size_t)r] = 0;
        }
    }
    return true;
}

// Turns the pairs, each stored once with the smaller number first, into a list of neighbours per
// region. Both directions are added, so the searches can ask from either side.
std::vector<std::vector<int>> neighbours(const Map &m)
{
    std::vector<std::vector<int>> nb((size_t)m.n);
    for (auto &e : m.adj) {
        nb[(size_t)e.first].push_back(e.second);
        nb[(size_t)e.second].push_back(e.first);
    }
    return nb;
}

/* Counts the colourings that extend the clues, up to two; the first found
 * is left in first. */
int count_colourings(const std::vector<std::vector<int>> &nb, std::vector<int> &col,
                     std::vector<int> &first, int found = 0)
{
    // Picks the uncoloured region with the fewest free colours, which keeps the search small. The
    // start value of 5 is above the largest possible count of 4, so any uncoloured region is taken
    // over none. A region with no free colour is picked at once and ends the branch, as the loop
    // below then tries nothing.
    int best = -1, bestn = 5;
    for (size_t i = 0; i < col.size(); i++) {
        if (col[i] >= 0)
            continue;
        int k = 0;
        for (int c = 0; c < 4; c++) {
            bool free = true;
            for (int v : nb[i])
                if (col[(size_t)v] == c)
                    free = false;
            k += free;
        }
        if (k < bestn) {
            bestn = k;
            best = (int)i;
        }
    }
    // No uncoloured region is left, so this is a full colouring. Colours that were already in col
    // on entry are not compared with each other; only the ones placed here are checked against
    // their neighbours.
    if (best < 0) {
        if (found == 0)
            first = col;
        return found + 1;
    }
    // The count is passed down and handed back, so the search stops everywhere once it reaches
    // two. That is enough to tell none, one and several apart without listing every colouring of
    // an open map.
    for (int c = 0; c < 4 && found < 2; c++) {
        bool free = true;
        for (int v : nb[(size_t)best])
            if (col[(size_t)v] == c)
                free = false;
        if (!free)
            continue;
        col[(size_t)best] = c;
        found = count_colourings(nb, col, first, found);
        // Puts the region back to uncoloured, so that after the call col holds the same clues as
        // before.
        col[(size_t)best] = -1;
    }
    return found;
}

/*
 * Deduction at a level (0 singles; 1 adds: two neighbours with the same
 * two colours rule both out of every common neighbour; 2 adds chains of
 * two-colour regions). True when it colours every region.
 */
bool deduce(const Map &m, int level)
{
    auto nb = neighbours(m);
    int n = m.n;
    // The masks hold the colours still possible, one bit per colour, so 15 means all four. A clue
    // narrows its own mask to one bit and takes that bit from its neighbours.
    std::vector<int> poss((size_t)n, 15), col = m.clues;
    auto adjacent = [&](int a, int b) {
        return m.adj.count({std::min(a, b), std::max(a, b)}) > 0;
    };
    for (int i = 0; i < n; i++)
        if (col[(size_t)i] >= 0) {
            poss[(size_t)i] = 1 << col[(size_t)i];
            for (int v : nb[(size_t)i])
                poss[(size_t)v] &= ~(1 << col[(size_t)i]);
        }
    auto bits = [](int p) { return __builtin_popcount((unsigned)p); };
    for (bool changed = true; changed;) {
        changed = false;
        // A mask with one bit fixes the colour, and the neighbours lose it. A mask that drops to 0
        // never gets coloured, so a contradiction ends in false just like a puzzle that is too
        // hard.
        for (int i = 0; i < n; i++)
            if (col[(size_t)i] < 0 && bits(poss[(size_t)i]) == 1) {
                col[(size_t)i] = __builtin_ctz((unsigned)poss[(size_t)i]);
                for (int v : nb[(size_t)i])
                    poss[(size_t)v] &= ~poss[(size_t)i];
                changed = true;
            }
        // The harder steps run only when the easier ones bring nothing new. After a change this
        // goes back to the singles; without one at level 0, changed is false and the same continue
        // ends the loop.
        if (changed || level < 1)
            continue;
        for (auto &e : m.adj) {
            int a = e.first, b = e.second, p = poss[(size_t)a];
            // Two touching regions that share one two-bit mask use up both colours between them.
            // If both have 6, meaning colours 1 and 2, a region touching both with mask 14 drops
            // to 8 and becomes a single with colour 3.
            if (col[(size_t)a] >= 0 || col[(size_t)b] >= 0 || p != poss[(size_t)b] || bits(p) != 2)
                continue;
            for (int v : nb[(size_t)a])
                if (v != b && adjacent(v, b) && (poss[(size_t)v] & p)) {
                    poss[(size_t)v] &= ~p;
                    changed = true;
                }
        }
        if (changed || level < 2)
            continue;
        for (int k = 0; k < n; k++) {
            if (col[(size_t)k] >= 0 || bits(poss[(size_t)k]) != 2)
                continue;
            for (int l = 0; l < 4; l++) {
                if (!(poss[(size_t)k] & (1 << l)))
                    continue;
                /* If k is not l, it is its other colour, and so on along
                 * two-colour regions; whoever then is l rules l out of the
                 * neighbours of k it touches. */
                std::vector<int> as((size_t)n, -1);
                std::deque<int> q{k};
                // Starts from the case that k is not l. With k limited to 0 and 1 and l = 0, k is
                // 1; a neighbour limited to 1 and 2 is then 2, and its neighbour limited to 2 and
                // 0 is 0. So either k or that last region is 0, and a region touching both cannot
                // be.
                as[(size_t)k] = __builtin_ctz((unsigned)(poss[(size_t)k] & ~(1 << l)));
                while (!q.empty()) {
                    int x = q.front();
                    q.pop_front();
                    int g = as[(size_t)x];
                    for (int u : nb[(size_t)x]) {
                        int pu = poss[(size_t)u];
                        // Only an uncoloured region with two colours left, one of them just taken
                        // by x, is forced to its other colour. Each region gets a value at most
                        // once per chain, so the queue runs empty.
                        if (as[(size_t)u] < 0 && col[(size_t)u] < 0 && bits(pu) == 2 && (pu & (1 << g))) {
                            as[(size_t)u] = __builtin_ctz((unsigned)(pu & ~(1 << g)));
                            q.push_back(u);
                        }
                        // Here x would be l whenever k is not, so u, which touches both, loses l
                        // in either case. The chain only supposes colours; what it leaves behind
                        // are these removals in poss, never a value in col.
                        if (g == l && adjacent(u, k) && (poss[(size_t)u] & (1 << l))) {
                            poss[(size_t)u] &= ~(1 << l);
                            changed = true;
                        }
                    }
                }
            }
        }
    }
    for (int c : col)
        if (c < 0)
            return false;
    return true;
}

/* The aux text "S;c:r;..." into a colouring. */
std::vector<int> parse_aux(const Map &m, const std::string &aux)
{
    // Works on a copy whose colours are all cleared, clues included. A region that the solution
    // fails to name then stays at -1 and makes complete return false, where it would otherwise be
    // hidden by its clue.
    Map copy = m;
    copy.colour.assign((size_t)m.n, -1);
    EXPECT_TRUE(apply_move(copy, aux)) << aux;
    return copy.colour;
}

// Generates one puzzle per seed and holds it against the model: parse_id rebuilds the map,
// parse_aux reads the stored solution, count_colourings proves it is the only one, and deduce
// measures the difficulty. The params must end in the difficulty letter. A failed ASSERT leaves
// the function, so the remaining seeds are skipped.
void check_generated(const std::string &params, int nseeds)
{
    const game *g = tinting();
    // The position in the string is the level: e is 0, n is 1, h is 2 and u is 3. Levels 0 to 2
    // are also the levels of deduce.
    int diff = std::string("enhu").find(params.back());
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "sweep-" + std::to_string(s);
        std::string aux;
        std::string id = generate_id(g, params, seed, &aux);
        SCOPED_TRACE(params + "#" + seed + " -> " + id);
        ASSERT_FALSE(id.empty());
        Map m = parse_id(id);
        ASSERT_TRUE(m.ok);

        /* The stored solution four-colours the map and keeps the clues;
         * every colour has a clue. */
        std::vector<int> sol = parse_aux(m, aux);
        EXPECT_TRUE(complete(m, sol));
        EXPECT_EQ(aux.compare(0, 2, "S;"), 0);
        int seen = 0;
        for (int i = 0; i < m.n; i++)
            if (m.clues[(size_t)i] >= 0) {
                EXPECT_EQ(m.clues[(size_t)i], sol[(size_t)i]);
                seen |= 1 << m.clues[(size_t)i];
            }
        EXPECT_EQ(seen, 15);
        // The clues alone must not finish the puzzle, so at least one region is left for the
        // player.
        EXPECT_FALSE(complete(m, m.clues));

        /* One solution, and the requested difficulty exactly. */
        std::vector<int> col = m.clues, first;
        EXPECT_EQ(count_colourings(neighbours(m), col, first), 1);
        EXPECT_EQ(first, sol);
        // The puzzle must give way at its own level and resist the level below. For h, deduce
        // succeeds with 2 and fails with 1. For e there is no level below, and for u no level that
        // has to succeed, only the failure at 2.
        if (diff < 3) {
            EXPECT_TRUE(deduce(m, diff));
        }
        if (diff > 0) {
            EXPECT_FALSE(deduce(m, diff - 1));
        }

        /* Through the mid-end without the stored solution (the game's
         * solver), and on a few seeds with it (generating again). */
        frontend fe;
        std::vector<std::string> starts{id};
        if (s < 5)
            starts.push_back(params + "#" + seed);
        for (const std::string &start : starts) {
            midend *me = midend_new(&fe, g, nullptr, nullptr);
            ASSERT_EQ(midend_game_id(me, start.c_str()), nullptr);
            midend_new_game(me);
            // The solve text may name only the regions that differ from the position, so it is
            // applied on top of the clues and not to an empty colouring.
            Map played = m;
            ASSERT_TRUE(apply_move(played, solve_move_text(me)));
            EXPECT_TRUE(complete(played, played.colour));
            EXPECT_EQ(played.colour, sol);
            midend_free(me);
        }
    }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(TintingGenerate, EveryPresetGeneratesUniqueFourColouredMaps)
{
    std::vector<std::string> presets = preset_params(tinting());
    ASSERT_EQ(presets, (std::vector<std::string>{"20x15n30de", "20x15n30dn", "20x15n30dh",
                                                 "20x15n30du", "30x25n75dn", "30x25n75dh"}));
    for (const std::string &p : presets)
        check_generated(p, long_tests_wanted() ? 200 : 50);
}

// Maps close to the limits, such as 3x2 with six regions where each cell is its own region. Only
// uniqueness and the stored solution are checked, since check_generated would also insist on the
// difficulty.
TEST(TintingGenerate, SmallAndCrowdedGrids)
{
    /* Crowded grids give up on the difficulty after enough tries; they
     * must still give a unique, valid map. */
    for (const char *p : {"4x4n5de", "5x5n8dh", "5x5n20du", "3x2n6dn", "2x3n5du", "8x6n40dh",
                          "10x8n12de", "2x2n4de"}) {
        // Four regions are below the minimum, so this entry only checks the refusal and never
        // reaches the generator.
        if (std::string(p) == "2x2n4de") {
            game_params *q = tinting()->default_params();
            tinting()->decode_params(q, p);
            EXPECT_STREQ(tinting()->validate_params(q, true), "Must have at least five regions");
            tinting()->free_params(q);
            continue;
        }
        for (int s = 0; s < 20; s++) {
            std::string aux, id = generate_id(tinting(), p, "small" + std::to_string(s), &aux);
            SCOPED_TRACE(id);
            Map m = parse_id(id);
            ASSERT_TRUE(m.ok);
            std::vector<int> col = m.clues, first;
            EXPECT_EQ(count_colourings(neighbours(m), col, first), 1);
            EXPECT_EQ(first, parse_aux(m, aux));
        }
    }
}

// Two runs with one seed must agree in the id and in the stored solution. The third comparison
// guards against a generator that ignores the seed, which would pass the first two.
TEST(TintingGenerate, SameSeedSamePuzzle)
{
    for (const std::string &p : preset_params(tinting())) {
        std::string a1, a2;
        EXPECT_EQ(generate_id(tinting(), p, "same", &a1), generate_id(tinting(), p, "same", &a2));
        EXPECT_EQ(a1, a2);
        EXPECT_NE(generate_id(tinting(), p, "same"), generate_id(tinting(), p, "other"));
    }
}

TEST(TintingSolve, CommandLineSolveCompletes)
{
    std::string id = generate_id(tinting(), "20x15n30du", "cli");
    RunResult r = run_cli({"solve", "tinting", id});
    ASSERT_EQ(r.status, 0) << r.err;
    Map m = parse_id(id);
    // The move is the first line of the output; cutting at either \r or \n works with both kinds
    // of line ending.
    std::string move = r.out.substr(0, r.out.find_first_of("\r\n"));
    ASSERT_EQ(move[0], 'S');
    ASSERT_TRUE(apply_move(m, move));
    EXPECT_TRUE(complete(m, m.colour));
}

TEST(TintingSolve, SolverMessagesAndPartialSolve)
{
    const game *g = tinting();
    /* A 5x2 strip of five columns: the vertical boundaries open, the
     * horizontal ones edges. */
    struct Case {
        const char *clues;
        const char *error;
    } cases[] = {
        {"e", "Unable to find a unique solution for this puzzle"},
        {"00c", "Puzzle is inconsistent"},
        {"0123a", nullptr}, /* the last one has three choices */
        {"01010", nullptr},
    };
    // The strip is a chain where each column touches only the next. "e" has no clue at all, "00c"
    // gives two touching columns the same colour, and "01010" is already a full colouring, which a
    // solve accepts without a message. "0123a" leaves the last column 0, 1 or 2, since it touches
    // only the 3.
    for (const Case &c : cases) {
        std::string id = std::string("5x2n5:fh,") + c.clues;
        SCOPED_TRACE(id);
        TestMidend tm(g, false);
        tm.start(id);
        const char *err = midend_solve(tm.me);
        if (c.error) {
            EXPECT_STREQ(err, c.error);
            continue;
        }
        // This entry has a null error in the table, yet a message is expected, so it must be
        // caught before the check for success below.
        if (std::string(c.clues) == "0123a") {
            EXPECT_STREQ(err, "Unable to find a unique solution for this puzzle");
            continue;
        }
        EXPECT_EQ(err, nullptr);
    }
    {
        /* Colour one region correctly first: the solve names only the
         * regions whose colour differs from the current position. */
        std::string id = generate_id(g, "6x4n8dn", "partial");
        std::string aux;
        generate_id(g, "6x4n8dn", "partial", &aux);
        Map m = parse_id(id);
        std::vector<int> sol = parse_aux(m, aux);
        TestMidend tm(g, false);
        tm.start(id);
        int r = 0;
        // Looks for the first region without a clue and relies on there being one, as
        // check_generated requires of generated maps.
        while (m.clues[(size_t)r] >= 0)
            r++;
        std::string mv = std::to_string(sol[(size_t)r]) + ":" + std::to_string(r);
        ASSERT_EQ(midend_apply_move(tm.me, mv.c_str()), nullptr);
        std::string move = solve_move_text(tm.me);
        // Items are separated by semicolons but the last has none after it, so a middle and a
        // final item need separate checks. Searching for ";2:3" alone would also hit ";2:31" on a
        // map with more regions.
        EXPECT_EQ(move.find(";" + mv + ";"), std::string::npos);
        EXPECT_NE(move.compare(move.size() - mv.size() - 1, std::string::npos, ";" + mv), 0);
        for (int i = 0; i < m.n; i++)
            if (m.clues[(size_t)i] >= 0) {
                EXPECT_EQ(move.find(";" + std::to_string(m.clues[(size_t)i]) + ":" + std::to_string(i) + ";"),
                          std::string::npos);
            }
        // Replays the coloured region and then the solve on the model. Together with the clues
        // they must give the whole stored solution, which shows that the solve left out nothing
        // that was needed.
        apply_move(m, mv);
        ASSERT_TRUE(apply_move(m, move));
        EXPECT_EQ(m.colour, sol);
    }
}

TEST(TintingSolve, StoredSolutionColoursCluesToo)
{
    std::string aux;
    std::string id = generate_id(tinting(), "5x5n5de", "five", &aux);
    /* Five regions: "S;" then five items, regions 0 to 4 in order. */
    Map m = parse_id(id);
    // In contrast to the move from a solve, the stored text names every region, the clue ones too,
    // so it can be compared in full with a string built from the colours.
    std::vector<int> sol = parse_aux(m, aux);
    std::string expect = "S";
    for (int i = 0; i < 5; i++)
        expect += ";" + std::to_string(sol[(size_t)i]) + ":" + std::to_string(i);
    EXPECT_EQ(aux, expect);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// Couples a running game with the test's model of the same id. The map stays at the starting
// position; now() replays the game's moves on a copy of it, and point_of() and drag() turn region
// numbers into mouse input.
struct Played {
    TestMidend tm;
    Map map;
    explicit Played(const std::string &id, int bw = 320, int bh = 240)
        : tm(tinting()), map(parse_id(id))
    {
        tm.start(id, bw, bh);
    }
    int ts() { return midend_tilesize(tm.me); }
    /* The current position, from the history's moves. */
    Map now()
    {
        // The start counts as position 1, so the moves made so far have the indices 1 to statepos
        // - 1. Undone moves lie beyond that and are left out. A restart throws away what was
        // replayed before it.
        Map m = map;
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            if (midend_movetype_at(tm.me, i) == RESTART) {
                m = map;
                continue;
            }
            const char *mv = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(m, mv ? mv : ""));
        }
        return m;
    }
    /* A pixel inside some triangle of the region. */
    void point_of(int r, int *px, int *py)
    {
        int wh = map.w * map.h, t = ts();
        // Takes the first match, going through all top triangles before the bottom, left and right
        // ones. A region that survives only as split halves is still found, where a search by
        // whole cells could miss it.
        for (int l = 0; l < 4; l++)
            for (int i = 0; i < wh; i++)
                if (map.tri[(size_t)(l * wh + i)] == r) {
                    // The grid starts one tile in from the left and top, hence the + 1. Offsets 0,
                    // 1 and 2 in the table mean 2, t / 2 and t - 3 pixels. With t = 14 the top
                    // triangle is probed at (7, 2) and the right one at (11, 7), both clear of the
                    // diagonals.
                    int X = (i % map.w + 1) * t, Y = (i / map.w + 1) * t;
                    /* Just inside the top, bottom, left or right triangle. */
                    static const int o[4][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}};
                    auto off = [&](int k) { return k == 0 ? 2 : k == 1 ? t / 2 : t - 3; };
                    *px = X + off(o[l][0]);
                    *py = Y + off(o[l][1]);
                    return;
                }
        ADD_FAILURE() << "no triangle of region " << r;
    }
    /* Drags from region a (or the margin for -1) to region b. */
    std::string drag(int a, int b, bool right = false)
    {
        // The default start (2, 2) lies in the margin, which is one tile wide, and so stands for
        // picking up nothing. The target b has to be a region.
        int ax = 2, ay = 2, bx, by;
        if (a >= 0)
            point_of(a, &ax, &ay);
        point_of(b, &bx, &by);
        int pos = midend_statepos(tm.me);
        // The codes for dragging and releasing a button are taken to lie 3 and 6 above the code
        // for pressing it. The middle event gives the game a drag between press and release, as a
        // real mouse would.
        int base = right ? MOUSE_PRESS_RIGHT : MOUSE_PRESS_LEFT;
        midend_process_key(tm.me, ax, ay, base);
        midend_process_key(tm.me, (ax + bx) / 2, (ay + by) / 2, base + 3);
        midend_process_key(tm.me, bx, by, base + 6);
        // An unchanged position means that the drop made no move, which is reported as an empty
        // text. Otherwise the newest move is the one at statepos - 1.
        if (midend_statepos(tm.me) == pos)
            return "";
        return midend_move_at(tm.me, midend_statepos(tm.me) - 1);
    }
};

/* A region with each colour among the clues. */
std::vector<int> clue_sources(const Map &m)
{
    // Keeps the first clue of each colour, or -1 for a colour without one. Callers use the entries
    // as regions without a check, so it suits generated puzzles, where all four colours have a
    // clue, but not the hand-made strips.
    std::vector<int> src(4, -1);
    for (int i = 0; i < m.n; i++)
        if (m.clues[(size_t)i] >= 0 && src[(size_t)m.clues[(size_t)i]] < 0)
            src[(size_t)m.clues[(size_t)i]] = i;
    return src;
}

} // namespace

TEST(TintingPlay, MouseDragsCompleteFlashAndUndo)
{
    std::string aux, id = generate_id(tinting(), "20x15n30dn", "mouse", &aux);
    Played pl(id);
    std::vector<int> sol = parse_aux(pl.map, aux);
    std::vector<int> src = clue_sources(pl.map);
    // The counter is shared by all tests in the process, so only the difference to this value
    // means anything.
    int before = headless_completions;
    std::vector<int> todo;
    for (int i = 0; i < pl.map.n; i++)
        if (pl.map.clues[(size_t)i] < 0)
            todo.push_back(i);
    for (size_t k = 0; k < todo.size(); k++) {
        int r = todo[k];
        EXPECT_FALSE(complete(pl.map, pl.now().colour));
        std::string mv = pl.drag(src[(size_t)sol[(size_t)r]], r);
        EXPECT_EQ(mv, std::to_string(sol[(size_t)r]) + ":" + std::to_string(r));
    }
    EXPECT_TRUE(complete(pl.map, pl.now().colour));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // One second is longer than the default flash of 0.3 seconds, so a single step must end it.
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_FALSE(complete(pl.map, pl.now().colour));
    // Code 0x12 goes forward again after the undo, just as 'r' does in the cursor test.
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(complete(pl.map, pl.now().colour));
}

TEST(TintingPlay, CursorKeysComplete)
{
    /* A puzzle where every region has a whole cell, so that the cursor
     * point, nudged by the last key, always lands in it. */
    std::string aux, id;
    Map m;
    std::vector<int> whole;
    // Tries seeds until each region has a cell whose four triangles all belong to it. The limit
    // turns a search that finds nothing into a failure instead of an endless loop.
    for (int s = 0;; s++) {
        id = generate_id(tinting(), "10x8n12dn", "cursor" + std::to_string(s), &aux);
        m = parse_id(id);
        int wh = m.w * m.h;
        whole.assign((size_t)m.n, -1);
        for (int i = 0; i < wh; i++) {
            int r = m.tri[(size_t)i];
            bool same = true;
            for (int l = 1; l < 4; l++)
                same = same && m.tri[(size_t)(l * wh + i)] == r;
            if (same && whole[(size_t)r] < 0)
                whole[(size_t)r] = i;
        }
        if (std::find(whole.begin(), whole.end(), -1) == whole.end())
            break;
        ASSERT_LT(s, 50);
    }
    Played pl(id);
    std::vector<int> sol = parse_aux(m, aux);
    std::vector<int> src = clue_sources(m);
    // The test keeps its own copy of the cursor cell, starting in the top left corner. It must
    // send one key per step and no other cursor keys, or the two drift apart. The target is always
    // inside the grid, so no step runs against the border.
    int cx = 0, cy = 0;
    auto go = [&](int cell) {
        int tx = cell % m.w, ty = cell / m.w;
        while (cx != tx || cy != ty) {
            int key = cx < tx ? CURSOR_RIGHT : cx > tx ? CURSOR_LEFT : cy < ty ? CURSOR_DOWN : CURSOR_UP;
            midend_process_key(pl.tm.me, 0, 0, key);
            cx += (key == CURSOR_RIGHT) - (key == CURSOR_LEFT);
            cy += (key == CURSOR_DOWN) - (key == CURSOR_UP);
        }
    };
    /* The first select only shows the cursor. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    for (int r = 0; r < m.n; r++) {
        if (m.clues[(size_t)r] >= 0)
            continue;
        // A select on a clue picks up its colour and a select on the target drops it, so each
        // region costs two selects and exactly one move.
        go(whole[(size_t)src[(size_t)sol[(size_t)r]]]);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        go(whole[(size_t)r]);
        int pos = midend_statepos(pl.tm.me);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        ASSERT_EQ(midend_statepos(pl.tm.me), pos + 1);
        // Before the drop statepos was pos, so the new move sits at index pos.
        EXPECT_STREQ(midend_move_at(pl.tm.me, pos),
                     (std::to_string(sol[(size_t)r]) + ":" + std::to_string(r)).c_str());
    }
    EXPECT_TRUE(complete(m, pl.now().colour));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_FALSE(complete(m, pl.now().colour));
    midend_process_key(pl.tm.me, 0, 0, 'r');
    EXPECT_TRUE(complete(m, pl.now().colour));

    /* Select twice on one region without moving removes its colour. */
    int r = 0;
    while (m.clues[(size_t)r] >= 0)
        r++;
    go(whole[(size_t)r]);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_STREQ(midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1),
                 ("C:" + std::to_string(r)).c_str());
}

TEST(TintingPlay, DragRulesPencilAndMargin)
{
    std::string aux, id = generate_id(tinting(), "20x15n30dh", "drag", &aux);
    Played pl(id);
    const Map &m = pl.map;
    std::vector<int> src = clue_sources(m);
    std::vector<int> free;
    for (int i = 0; i < m.n; i++)
        if (m.clues[(size_t)i] < 0)
            free.push_back(i);
    int a = free[0], b = free[1];
    std::string A = std::to_string(a);

    /* Right drag of a colour toggles only that pencil mark. */
    EXPECT_EQ(pl.drag(src[1], a, true), "p1:" + A);
    EXPECT_EQ(pl.drag(src[3], a, true), "p3:" + A);
    EXPECT_EQ(pl.drag(src[1], a, true), "p1:" + A);
    EXPECT_EQ(pl.now().pencil[(size_t)a], 8);
    /* Carrying marks from one uncoloured region to another copies them. */
    EXPECT_EQ(pl.drag(a, b), "p3:" + std::to_string(b));
    /* Margin onto an uncoloured region with the right button clears. */
    EXPECT_EQ(pl.drag(-1, b, true), "p3:" + std::to_string(b));
    EXPECT_EQ(pl.now().pencil[(size_t)b], 0);
    /* Colouring drops the marks. */
    EXPECT_EQ(pl.drag(src[2], a), "2:" + A);
    EXPECT_EQ(pl.now().pencil[(size_t)a], 0);
    /* Pencil on a coloured region, a drop on a clue, the same colour
     * again, a drop outside: no move. */
    EXPECT_EQ(pl.drag(src[1], a, true), "");
    EXPECT_EQ(pl.drag(src[1], src[2]), "");
    EXPECT_EQ(pl.drag(src[2], a), "");
    {
        int pos = midend_statepos(pl.tm.me), ax, ay;
        pl.point_of(src[0], &ax, &ay);
        midend_process_key(pl.tm.me, ax, ay, MOUSE_PRESS_LEFT);
        midend_process_key(pl.tm.me, 1, 1, MOUSE_RELEASE_LEFT);
        EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    }
    /* Margin onto a coloured region with the left button uncolours it. */
    EXPECT_EQ(pl.drag(-1, a), "C:" + A);
    EXPECT_EQ(pl.now().colour[(size_t)a], -1);
    /* Moving a colour between two regions. */
    pl.drag(src[0], a);
    // The text names only b, so region a keeps its colour.
    EXPECT_EQ(pl.drag(a, b), "0:" + std::to_string(b));
    /* Releases and drags with nothing carried are not moves. */
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 40, 40, MOUSE_RELEASE_LEFT);
    midend_process_key(pl.tm.me, 40, 40, MOUSE_DRAG_RIGHT);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
}

/* ---------------------------------------------------------------------- */
/* Rules, moves and flash.                                                */

TEST(TintingRules, MoveGrammar)
{
    const game *g = tinting();
    game_params *p = g->default_params();
    g->decode_params(p, "5x2n5");
    // Region 0 has clue 0 and regions 1 to 4 are blank. Each case below is run on this one state,
    // so no case depends on the one before.
    game_state *st = g->new_game(nullptr, p, "fh,0d");
    struct Case {
        const char *move;
        bool ok;
    } cases[] = {
        {"1:1", true},       {"C:0", true},      {"p2:1", true},     {"pC:4", true},
        {"S", true},         {"S;1:1;2:2", true}, {"1:1;", true},     {"", true},
        {"1:5", false},      {"4:1", false},     {"1:-1", false},    {"1-1", false},
        {"1:1x", false},     {"p0:0", false},    {"1;1", false},     {"x", false},
        {"1:", false},       {"p:1", false},     {"1:99999999999", false}, {"S1", false},
        {";", false},        {"1:1;;", false},
    };
    for (const Case &c : cases) {
        // A refused move gives null and an accepted one a new state that the test has to free.
        game_state *r = g->execute_move(st, c.move);
        EXPECT_EQ(r != nullptr, c.ok) << c.move;
        if (r)
            g->free_game(r);
    }
    /* A pencil item after colouring in the same move is refused. */
    game_state *r = g->execute_move(st, "1:1;p2:1");
    EXPECT_EQ(r, nullptr);
    g->free_game(st);
    g->free_params(p);
}

TEST(TintingRules, CompletionNeedsEveryRegionAndNoClashAndSticks)
{
    /* 5x2 strip of columns: 0 ? ? ? ? */
    Played pl("5x2n5:fh,0d");
    // Leaves the strip at 0 1 0 1 with the last column blank, so there is no clash but a region is
    // missing. The next move fills it with a clash, which covers the other way of being
    // unfinished.
    EXPECT_EQ(midend_apply_move(pl.tm.me, "1:1;0:2;1:3"), nullptr);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(midend_apply_move(pl.tm.me, "1:4"), nullptr); /* 3 and 4 clash */
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_FALSE(complete(pl.map, pl.now().colour));
    int before = headless_completions;
    EXPECT_EQ(midend_apply_move(pl.tm.me, "2:4"), nullptr);
    EXPECT_TRUE(complete(pl.map, pl.now().colour));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    midend_timer(pl.tm.me, 1.0F);
    /* Breaking it again and mending it does not flash a second time. */
    EXPECT_EQ(midend_apply_move(pl.tm.me, "C:4"), nullptr);
    EXPECT_EQ(midend_apply_move(pl.tm.me, "3:4"), nullptr);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    /* A solve does not flash nor count as a completion. */
    Played p2("5x2n5:fh,0d");
    before = headless_completions;
    EXPECT_EQ(midend_apply_move(p2.tm.me, "S;1:1;0:2;1:3;0:4"), nullptr);
    EXPECT_FALSE(midend_is_flashing(p2.tm.me));
    EXPECT_EQ(headless_completions, before);
}

namespace {

/* The fill colour of the whole-cell rectangle drawn for cell (x, y) in
 * the last frame, or -1. */
int cell_fill(const RecordingDrawing &rec, int ts, int x, int y)
{
    // The last match wins, since a cell can be drawn several times in the recording and the latest
    // drawing is what shows.
    int ret = -1;
    for (const DrawCall &c : rec.calls)
        if (c.op == "rect" && c.args[0] == (x + 1) * ts && c.args[1] == (y + 1) * ts &&
            c.args[2] == ts && c.args[3] == ts)
            ret = c.args[4];
    return ret;
}

/* Completes a 5x2 strip (colours 0 1 2 3 0) and looks at the flash:
 * gives the fills of the five cells at the time and whether it flashes. */
std::vector<int> flash_fills(float at, bool *flashing)
{
    // In a strip two cells high each cell is on the border, so none is split and every cell is
    // filled by one full rectangle that cell_fill can find.
    Played pl("5x2n5:fh,0d");
    EXPECT_EQ(midend_apply_move(pl.tm.me, "1:1;2:2;3:3"), nullptr);
    EXPECT_EQ(midend_apply_move(pl.tm.me, "0:4"), nullptr);
    // The flash starts with the completing move, so this single step puts it at the wanted time.
    midend_timer(pl.tm.me, at);
    *flashing = midend_is_flashing(pl.tm.me);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    std::vector<int> ret;
    for (int x = 0; x < 5; x++)
        ret.push_back(cell_fill(pl.tm.rec, pl.ts(), x, 0));
    return ret;
}

} // namespace

TEST(TintingDraw, FlashRotatesColoursByDefault)
{
    // A value set from outside would select another flash and make the fills below wrong, so the
    // test stops at once.
    ASSERT_EQ(std::getenv("TINTING_ALTERNATIVE_FLASH"), nullptr);
    bool on;
    /* Phase 1 of 3 shows colour c as c + 1 (palette c + 2 + 1). */
    EXPECT_EQ(flash_fills(0.05F, &on), (std::vector<int>{3, 4, 5, 2, 3}));
    EXPECT_TRUE(on);
    EXPECT_EQ(flash_fills(0.15F, &on), (std::vector<int>{4, 5, 2, 3, 4}));
    flash_fills(0.31F, &on);
    EXPECT_FALSE(on);
}

namespace {

/* Run in a child process: the flash of the alternative type. */
[[noreturn]] void alternative_flash_child(const char *type)
{
    setenv("TINTING_ALTERNATIVE_FLASH", type, 1);
    bool on1, on2, on3;
    std::vector<int> a, b;
    bool ok;
    if (std::strcmp(type, "1") == 0) {
        /* 0.5 seconds, blanking colour 0, 1, 2, 3 in turn. */
        a = flash_fills(0.05F, &on1);
        b = flash_fills(0.3F, &on2);
        flash_fills(0.51F, &on3);
        ok = a == std::vector<int>{0, 3, 4, 5, 0} && b == std::vector<int>{2, 3, 0, 5, 2};
    } else {
        /* 0.3 seconds, the whole puzzle blank in the odd phases. */
        a = flash_fills(0.05F, &on1);
        b = flash_fills(0.15F, &on2);
        flash_fills(0.31F, &on3);
        ok = a == std::vector<int>{0, 0, 0, 0, 0} && b == std::vector<int>{2, 3, 4, 5, 2};
    }
    // The parent sees only the exit status, so failed expectations inside flash_fills have to be
    // folded into it as well.
    ok = ok && on1 && on2 && !on3 && !::testing::Test::HasFailure();
    if (!ok) {
        for (int v : a)
            std::fprintf(stderr, "%d ", v);
        for (int v : b)
            std::fprintf(stderr, "%d ", v);
        std::fprintf(stderr, "%d %d %d\n", on1, on2, on3);
    }
    std::exit(ok ? 0 : 1);
}

} // namespace

TEST(TintingDraw, AlternativeFlashes)
{
    /* The variable is read once per process, so each type runs in a
     * fresh one. */
    death_tests_in_fresh_process();
    EXPECT_EXIT(alternative_flash_child("1"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(alternative_flash_child("2"), ::testing::ExitedWithCode(0), "");
}

TEST(TintingDraw, StartDragAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"20x15n30dn", "30x25n75dh"}) {
        std::string aux, id = generate_id(tinting(), params, "draw", &aux);
        Played pl(id);
        SCOPED_TRACE(id);
        int ts = pl.ts();
        // One tile of margin on each side plus one pixel for the closing line. For 20x15 a tile of
        // 14 gives 14 * 22 + 1 = 309 by 14 * 17 + 1 = 239, which fits 320 by 240, while 15 would
        // not.
        EXPECT_EQ(pl.tm.area_w, ts * (pl.map.w + 2) + 1);
        EXPECT_EQ(pl.tm.area_h, ts * (pl.map.h + 2) + 1);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GE(pl.tm.rec.count("update"), pl.map.w * pl.map.h);

        /* A frame with a colour being carried, and one after it. */
        std::vector<int> src = clue_sources(pl.map);
        int ax, ay;
        pl.point_of(src[0], &ax, &ay);
        midend_process_key(pl.tm.me, ax, ay, MOUSE_PRESS_LEFT);
        // Clearing the recording before each step makes the counts below refer to that step alone.
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.tm.area_w / 2, pl.tm.area_h / 2, MOUSE_DRAG_LEFT);
        EXPECT_EQ(pl.tm.rec.count("circle"), 1);
        EXPECT_EQ(pl.tm.rec.count("blitter_save"), 1);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.tm.area_w / 2 + 5, pl.tm.area_h / 2, MOUSE_DRAG_LEFT);
        // Moving on with the carried colour has to put back the saved background first, or a trail
        // of old circles would stay on the grid.
        EXPECT_EQ(pl.tm.rec.count("blitter_load"), 1);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        // Dropping in the margin ends the drag without a move, so the position is still the start
        // when the finishing move is built.
        midend_process_key(pl.tm.me, 1, 1, MOUSE_RELEASE_LEFT);

        /* Complete it and look at flash frames. */
        std::vector<int> sol = parse_aux(pl.map, aux);
        std::string move;
        for (int i = 0; i < pl.map.n; i++)
            if (pl.map.clues[(size_t)i] < 0)
                move += (move.empty() ? "" : ";") + std::to_string(sol[(size_t)i]) + ":" +
                    std::to_string(i);
        ASSERT_EQ(midend_apply_move(pl.tm.me, move.c_str()), nullptr);
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        // Three steps of 0.1 seconds cover the flash of 0.3 seconds, and each must change
        // something on the screen.
        for (int f = 0; f < 3; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0);
        }
        /* Nothing new: nothing drawn. */
        midend_timer(pl.tm.me, 5.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

TEST(TintingDraw, ResizingRedrawsEverythingAtTheNewSize)
{
    Played pl("5x2n5:fh,0d", 140, 60);
    int small = pl.ts();
    int w = 280, h = 120;
    // The sizes are passed by address, and the frame check below uses whatever values are left in
    // them.
    midend_size(pl.tm.me, &w, &h, false);
    EXPECT_GT(pl.ts(), small);
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 20, 20, MOUSE_PRESS_LEFT);
    EXPECT_EQ(pl.tm.rec.count("blitter_new"), 0);
    check_frames(pl.tm.rec, w, h);
    // Each of the 5 * 2 cells must be drawn again, although none of them changed colour; what was
    // drawn at the old size no longer counts.
    EXPECT_GE(pl.tm.rec.count("update"), 10);
    midend_process_key(pl.tm.me, 1, 1, MOUSE_RELEASE_LEFT);
}

TEST(TintingDraw, ClashShowsMarkerUntilRecoloured)
{
    /* Columns 1 and 2 alike: their boundary's anchor is the grid point
     * (4, 2) in half cells, shared by four cells, each drawing its part. */
    Played pl("5x2n5:fh,0d", 140, 60);
    int ts = pl.ts();
    auto diamonds = [&]() {
        int k = 0;
        for (const DrawCall &c : pl.tm.rec.calls)
            if (c.op == "polygon" && c.args[0] == 4 && c.args[1] == 6) {
                // Point (4, 2) in half cells is two cells right and one down. With the margin of
                // one tile that is pixel (3 * ts, 2 * ts), on the line between columns 1 and 2 and
                // between the two rows.
                EXPECT_EQ(c.args[5], 3 * ts);
                EXPECT_EQ(c.args[4], 2 * ts);
                k++;
            }
        return k;
    };
    pl.tm.rec.clear();
    ASSERT_EQ(midend_apply_move(pl.tm.me, "1:1;1:2"), nullptr);
    EXPECT_EQ(diamonds(), 4);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    pl.tm.rec.clear();
    ASSERT_EQ(midend_apply_move(pl.tm.me, "2:2"), nullptr);
    EXPECT_EQ(diamonds(), 0);
    // Recolouring column 2 touches its two cells, and column 1 loses the marker in its two, which
    // makes four updates and leaves the other six cells alone.
    EXPECT_EQ(pl.tm.rec.count("update"), 4);
    /* Region numbers on request, clue ones in red; each region's anchor
     * lies on the line between its two cells, so both draw it. */
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, 'L');
    auto texts = pl.tm.rec.of("text");
    // Two cells for each of the five regions make ten texts. The first two come from the first two
    // cells of the top row, so they show a clue region and a blank one side by side.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0].text, "0");
    EXPECT_EQ(texts[0].args.back(), 6);
    EXPECT_EQ(texts[1].text, "1");
    EXPECT_EQ(texts[1].args.back(), 1);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions, hostile input.                               */

TEST(TintingParams, DecodeEncodePresetsAndConfig)
{
    const game *g = tinting();
    struct Case {
        const char *in, *full, *brief;
    } cases[] = {
        {"20x15n30dn", "20x15n30dn", "20x15n30"},
        {"8", "8x8n8dn", "8x8n8"},
        {"10x6", "10x6n7dn", "10x6n7"},
        {"10x6n9.5du", "10x6n9du", "10x6n9"},
        {"10x6n9dq", "10x6n9dn", "10x6n9"},
        {"7x7n10de", "7x7n10de", "7x7n10"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.in);
        char *f = g->encode_params(p, true), *b = g->encode_params(p, false);
        EXPECT_STREQ(f, c.full) << c.in;
        EXPECT_STREQ(b, c.brief) << c.in;
        sfree(f);
        sfree(b);
        g->free_params(p);
    }
    const char *names[] = {"20x15, 30 regions, Easy", "20x15, 30 regions, Normal",
                           "20x15, 30 regions, Hard", "20x15, 30 regions, Unreasonable",
                           "30x25, 75 regions, Normal", "30x25, 75 regions, Hard"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 6u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].error, nullptr);
        EXPECT_EQ(config_round_trip(g, presets[i].params), presets[i].params);
        game_params *p = g->default_params();
        g->decode_params(p, presets[i].params.c_str());
        config_item *cfg = g->game_configure(p);
        EXPECT_STREQ(cfg[3].sval, ":Easy:Normal:Hard:Unreasonable");
        free_cfg(cfg);
        g->free_params(p);
    }
}

TEST(TintingParams, ValidationMessages)
{
    const game *g = tinting();
    struct Case {
        const char *params, *desc, *msg;
    } cases[] = {
        {"1x5n5", nullptr, "Width and height must be at least two"},
        {"5x1n5", nullptr, "Width and height must be at least two"},
        {"5x5n4", nullptr, "Must have at least five regions"},
        {"2x2n5", nullptr, "Too many regions to fit in grid"},
        {"5000x5000n9", nullptr, "Width and height must not be unreasonably large"},
        {"3x3n9", "al,i", nullptr},
        {"3x3n9", "aL,i", "Unexpected character in edge list"},
        {"3x3n9", "alb,i", "Too much data in edge list"},
        {"3x3n9", "zz,i", "Too much data in edge list"},
        {"3x3n9", "ak,i", "Too little data in edge list"},
        {"3x3n9", ",i", "Too little data in edge list"},
        {"3x3n8", "al,h", "Edge list defines the wrong number of regions"},
        {"3x3n5", "m,e", "Edge list defines the wrong number of regions"},
        {"3x3n9", "al", "Expected comma before clue list"},
        {"3x3n9", "al,4h", "Unexpected character in clue list"},
        {"3x3n9", "al,h,", "Unexpected character in clue list"},
        {"3x3n9", "al,h", "Too little data in clue list"},
        {"3x3n9", "al,", "Too little data in clue list"},
        {"3x3n9", "al,j", "Too much data in clue list"},
        {"3x3n9", "al,i0", "Too much data in clue list"},
        {"3x3n9", "al,0123012301", "Too much data in clue list"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.params);
        const char *e = g->validate_params(p, true);
        // Without a description the case is about the params, which must be refused with the same
        // message whether or not the difficulty is included.
        if (!c.desc) {
            EXPECT_STREQ(e, c.msg) << c.params;
            EXPECT_STREQ(g->validate_params(p, false), c.msg);
        } else {
            ASSERT_EQ(e, nullptr);
            EXPECT_STREQ(g->validate_desc(p, c.desc), c.msg) << c.desc;
        }
        g->free_params(p);
    }
    /* The edge list of n - 1 and n + 1 regions of a real puzzle. */
    std::string id = generate_id(g, "6x5n9dn", "regions");
    std::string params = id.substr(0, id.find(':')), desc = id.substr(id.find(':') + 1);
    game_params *p = g->default_params();
    // The same description is checked with 8 and 10 regions, one on either side of the 9 it really
    // has.
    for (int dn : {-1, 1}) {
        std::string q = "6x5n" + std::to_string(9 + dn);
        g->decode_params(p, q.c_str());
        EXPECT_STREQ(g->validate_desc(p, desc.c_str()), "Edge list defines the wrong number of regions");
    }
    g->free_params(p);
    /* A difficulty outside the list can only come through the rows. */
    {
        game_params *d = g->default_params();
        config_item *cfg = g->game_configure(d);
        // The list has four choices, 0 to 3, so 7 is outside it. The new params are built from
        // these rows and are separate from d, so both are freed.
        cfg[3].ival = 7;
        game_params *e = g->custom_params(cfg);
        EXPECT_STREQ(g->validate_params(e, true), "Unknown difficulty rating");
        free_cfg(cfg);
        g->free_params(e);
        g->free_params(d);
    }
    /* The command line reports them too. */
    RunResult r = run_cli({"validate", "tinting", "3x3n9:al,j"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Too much data in clue list"), std::string::npos);
}

TEST(TintingParams, DescriptionRunLengths)
{
    /* 27x2 with the columns as regions: the 27 vertical boundaries open
     * (28 with the filler: "z" then "c"), the 52 horizontal ones edges
     * ("z", "z", "b"). 26 blank regions are "z", 27 "z" then "a". */
    const game *g = tinting();
    game_params *r = g->default_params();
    g->decode_params(r, "27x2n27");
    // The open run is 25 + 3 = 28 entries and the edges are 25 + 25 + 2 = 52. Ending in "c" or "a"
    // instead of "b" makes it one entry too many or too few.
    std::string edges = "zczzb";
    EXPECT_EQ(g->validate_desc(r, (edges + ",za").c_str()), nullptr);
    EXPECT_STREQ(g->validate_desc(r, (edges + ",z").c_str()), "Too little data in clue list");
    EXPECT_STREQ(g->validate_desc(r, (edges + ",zb").c_str()), "Too much data in clue list");
    EXPECT_STREQ(g->validate_desc(r, "zczzc,za"), "Too much data in edge list");
    EXPECT_STREQ(g->validate_desc(r, "zczza,za"), "Too little data in edge list");
    Map m = parse_id("27x2n27:" + edges + ",z0");
    ASSERT_TRUE(m.ok);
    // In the clue list z skips 26 regions, so the 0 belongs to region 26, the last column. Cell 27
    // is the first of the second row and joins region 0 above it.
    EXPECT_EQ(m.clues[26], 0);
    EXPECT_EQ(m.region[27], 0);
    EXPECT_EQ(m.region[26], 26);
    game_state *st = g->new_game(nullptr, r, (edges + ",z0").c_str());
    g->free_game(st);
    g->free_params(r);
}

TEST(TintingParams, HostileInputNeverCrashes)
{
    const game *g = tinting();
    // A fixed seed makes the random texts the same in each run, so a failure can be repeated.
    random_state *rs = random_new("fuzz", 4);
    game_params *p = g->default_params();
    g->decode_params(p, "5x2n5");
    game_state *st = g->new_game(nullptr, p, "fh,0d");
    game_params *p3 = g->default_params();
    g->decode_params(p3, "3x3n5");
    HostileText h;
    h.alphabet = std::string("0123456789abcdlxyzCSpnd:;,.-+ \x01\xff");
    h.short_len = 20;
    h.long_len = 300;
    h.full_params = false;
    /* Descriptions of a second size too. */
    h.on_text = [g, p3](const std::string &s) {
        if (!g->validate_desc(p3, s.c_str())) {
            game_state *t = g->new_game(nullptr, p3, s.c_str());
            g->free_game(t);
        }
    };
    feed_hostile_text(g, p, st, nullptr, h, rs);
    /* Every well-formed 3x3 edge list with five regions builds. */
    int built = 0;
    // Runs through all 4096 settings of the 12 boundaries and writes each as run lengths. The
    // count starts at 1 with the state open, which accounts for the filler: no edges gives "m" and
    // all edges "al". The longest run is 13, so the letter z is never needed.
    for (int bits = 0; bits < (1 << 12); bits++) {
        std::string d;
        bool state = false;
        int count = 1;
        for (int k = 0; k < 12; k++) {
            bool e = (bits >> k) & 1;
            if (e == state)
                count++;
            else {
                d += (char)('a' + count - 1);
                state = e;
                count = 1;
            }
        }
        d += (char)('a' + count - 1);
        d += ",0d";
        if (!g->validate_desc(p3, d.c_str())) {
            game_state *t = g->new_game(nullptr, p3, d.c_str());
            char *sol = nullptr;
            const char *err = nullptr;
            // With a single clue the other three colours can be swapped freely, so no unique
            // answer is expected here. The call only has to return, and its result is not judged.
            sol = g->solve_game(t, t, nullptr, &err);
            sfree(sol);
            g->free_game(t);
            built++;
        }
    }
    // Makes sure that the loop above really built some maps and did not just skip every pattern.
    EXPECT_GT(built, 0);
    std::string longdesc(100000, 'z');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Too much data in edge list");
    std::string longmove = "S";
    // A move of about 100000 characters must be read to its end. An even number of toggles is
    // valid because region 2 stays uncoloured throughout.
    for (int i = 0; i < 20000; i++)
        longmove += ";p1:2";
    game_state *m = g->execute_move(st, longmove.c_str());
    ASSERT_NE(m, nullptr);
    g->free_game(m);
    g->free_game(st);
    g->free_params(p);
    g->free_params(p3);
    random_free(rs);
}

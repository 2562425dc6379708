/*
 * Tests of Dotregion: generation, uniqueness, the solve, play through the
 * mid-end, drawing and hostile input.
 *
 * The rules are judged with this file's own model (parse the description,
 * apply move texts, find the regions the drawn edges make), never with the
 * game's completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

// The lookup is repeated on each call, and what it returns is a const record shared by the tests.
// They create parameters and states through its function pointers and free them the same way.
const game *dotregion() { return find_game("dotregion"); }

/* A puzzle as the test sees it: the space grid of a w x h board. */
struct Puzzle {
    // w and h count tiles, while sx = 2w+1 and sy = 2h+1 count spaces. A space with both
    // coordinates odd is a tile centre, one odd and one even is an edge, and both even is a
    // vertex. On a 3x3 board sx is 7, the middle tile is space (3, 3) and its index is 3*7+3 = 24.
    int w = 0, h = 0, sx = 0, sy = 0;
    std::vector<int> dot; /* per space: 0 none, 1 white, 2 black */
    bool in(int x, int y) const { return x >= 0 && y >= 0 && x < sx && y < sy; }
    int idx(int x, int y) const { return y * sx + x; }
    // Indices come out in ascending order, so the first entry is the topmost dot and, within its
    // row, the leftmost. Counter numbers its dots by their place in this list.
    std::vector<int> dots() const
    {
        std::vector<int> r;
        for (int i = 0; i < sx * sy; i++)
            if (dot[(size_t)i])
                r.push_back(i);
        return r;
    }
};

// Reads a description as run lengths over the interior spaces, row by row. A letter skips as many
// spaces as its place in the alphabet, counted from a = 0, and then puts a dot; upper case makes
// it black. The text must already be valid for the board, because a dot past the last space would
// be written outside the vector.
Puzzle parse_id(const std::string &id)
{
    Puzzle p;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    p.w = std::atoi(params.c_str());
    size_t xp = params.find('x');
    // atoi stops at the first character that is not a digit, so a difficulty suffix as in "7x7dn"
    // does no harm. With no 'x' the board is square: "5" gives 5x5.
    p.h = xp == std::string::npos ? p.w : std::atoi(params.c_str() + xp + 1);
    p.sx = 2 * p.w + 1;
    p.sy = 2 * p.h + 1;
    p.dot.assign((size_t)(p.sx * p.sy), 0);
    // The outer frame can hold no dot, so a row of the description is two spaces shorter than a
    // row of the grid. On a 3x3 board iw is 5, and "m" skips 12 spaces and lands on (1 + 12 % 5, 1
    // + 12 / 5) = (3, 3).
    int iw = p.sx - 2, n = 0;
    for (char c : desc) {
        if (c == 'z') {
            // 'z' covers 25 empty spaces and places nothing. 'y' also uses up 25 spaces, but as 24
            // empty ones and then a dot.
            n += 25;
            continue;
        }
        bool black = c >= 'A' && c <= 'Y';
        n += black ? c - 'A' : c - 'a';
        p.dot[(size_t)p.idx(1 + n % iw, 1 + n / iw)] = black ? 2 : 1;
        n++;
    }
    return p;
}

/* A position: drawn edges and ties (tile space -> dot space, or -1). */
struct Pos {
    // Both vectors are indexed by space, though only edge spaces matter in the first and only tile
    // spaces in the second. A tie stores the index of the dot's space, not the dot's number in
    // Puzzle::dots().
    std::vector<char> edge;
    std::vector<int> tie;
    explicit Pos(const Puzzle &p)
        : edge((size_t)(p.sx * p.sy), 0), tie((size_t)(p.sx * p.sy), -1)
    {
    }
};

// Applies the elements from left to right and changes pos as it goes, so after a false return the
// elements before the bad one have already taken effect. An empty text succeeds and changes
// nothing. Holding a dot with 'M' is not modelled here and gives false.
bool apply_move(const Puzzle &p, Pos &pos, const std::string &move)
{
    std::stringstream ss(move);
    std::string el;
    while (std::getline(ss, el, ';')) {
        if (el == "S")
            continue;
        int x, y, dx, dy;
        // An empty element, as between two semicolons, yields 0 and falls through to the final
        // else, which rejects it.
        char c = el.empty() ? 0 : el[0];
        if (c == 'A' || c == 'a') {
            if (std::sscanf(el.c_str() + 1, "%d,%d,%d,%d", &x, &y, &dx, &dy) != 4)
                return false;
            // The spaces with two odd coordinates in the 3x3 block round (x, y) are the tiles that
            // touch it: one for a tile, two for an edge, four for a vertex. For (4, 4) they are
            // (3, 3), (3, 5), (5, 3) and (5, 5).
            for (int ox = -1; ox <= 1; ox++)
                for (int oy = -1; oy <= 1; oy++)
                    if (((x + ox) & 1) && ((y + oy) & 1))
                        pos.tie[(size_t)p.idx(x + ox, y + oy)] = p.idx(dx, dy);
        } else if (c == 'E' || c == 'U') {
            if (std::sscanf(el.c_str() + 1, "%d,%d", &x, &y) != 2 || !p.in(x, y))
                return false;
            // 'E' toggles, so the same edge named twice is back where it was. "E1,2;E1,2" is used
            // below as a move that leaves the drawing unchanged.
            if (c == 'E')
                pos.edge[(size_t)p.idx(x, y)] ^= 1;
            else
                pos.tie[(size_t)p.idx(x, y)] = -1;
        } else {
            return false;
        }
    }
    return true;
}

/* The tiles touching a space, as tile indices j*w+i. */
std::vector<int> touching(const Puzzle &p, int x, int y)
{
    std::vector<int> r;
    // Integer division gives the columns on both sides of the space. For x = 3 both expressions
    // are 1, the tile's own column; for x = 4 they are 1 and 2. The repeats are dropped by the
    // search below. The space must be an interior one, since on the right or bottom frame x / 2 or
    // y / 2 would lie off the board.
    for (int i : {(x - 1) / 2, x / 2})
        for (int j : {(y - 1) / 2, y / 2}) {
            int t = j * p.w + i;
            if (std::find(r.begin(), r.end(), t) == r.end())
                r.push_back(t);
        }
    return r;
}

// t and u must be neighbours in a row or a column, because the edge is found as the space halfway
// between their centres. For tiles (0, 0) and (1, 0) that is (1 + 1, 1) = (2, 1).
bool edge_between(const Puzzle &p, const Pos &pos, int t, int u)
{
    int x = 2 * (t % p.w) + 1 + (u % p.w - t % p.w), y = 2 * (t / p.w) + 1 + (u / p.w - t / p.w);
    return pos.edge[(size_t)p.idx(x, y)] != 0;
}

/*
 * The rule: the drawn edges split the board into regions; each holds
 * exactly one dot, that dot is not cut by a region border, the region
 * looks the same after a half turn about it, and no drawn edge lies
 * inside a region. Per tile, the region's dot colour (1, 2) when correct,
 * else 0.
 */
std::vector<int> judge(const Puzzle &p, const Pos &pos, bool *all)
{
    // Three passes follow: a flood fill numbers the regions, each dot is given to the region it
    // lies in, and each tile is tested against its region's dot. A failure found anywhere marks
    // the whole region, so colours can be handed out only after the last test.
    const int n = p.w * p.h;
    std::vector<int> region((size_t)n, -1);
    int nreg = 0;
    for (int s = 0; s < n; s++) {
        if (region[(size_t)s] >= 0)
            continue;
        std::deque<int> q{s};
        // A tile is marked when it is queued, not when it is taken out, so it enters the queue
        // only once.
        region[(size_t)s] = nreg;
        while (!q.empty()) {
            int t = q.front();
            q.pop_front();
            int i = t % p.w, j = t / p.w;
            const int nb[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto &b : nb) {
                if (b[0] < 0 || b[1] < 0 || b[0] >= p.w || b[1] >= p.h)
                    continue;
                int u = b[1] * p.w + b[0];
                // Only a drawn edge stops the fill. If the fill gets round the end of an edge, the
                // tiles on both sides carry the same region number, and the last pass uses that to
                // find edges that divide nothing.
                if (region[(size_t)u] < 0 && !edge_between(p, pos, t, u)) {
                    region[(size_t)u] = nreg;
                    q.push_back(u);
                }
            }
        }
        nreg++;
    }
    // rdot holds the space index of the region's dot, or -1 while none has been found.
    std::vector<int> rdot((size_t)nreg, -1);
    std::vector<bool> ok((size_t)nreg, true);
    for (int d : p.dots()) {
        std::vector<int> ts = touching(p, d % p.sx, d / p.sx);
        int r = region[(size_t)ts[0]];
        for (int t : ts)
            if (region[(size_t)t] != r) {
                // The border runs through the dot, so it belongs to none of the regions around it
                // and all of those fail. Setting r to -1 keeps the dot from being recorded for any
                // of them.
                for (int u : ts)
                    ok[(size_t)region[(size_t)u]] = false;
                r = -1;
                break;
            }
        if (r < 0)
            continue;
        // A second dot fails the region. The overwritten rdot then does no harm, because ok is
        // never set back to true.
        if (rdot[(size_t)r] >= 0)
            ok[(size_t)r] = false;
        rdot[(size_t)r] = d;
    }
    for (int t = 0; t < n; t++) {
        int r = region[(size_t)t], d = rdot[(size_t)r];
        if (d < 0) {
            ok[(size_t)r] = false;
            continue;
        }
        int x = 2 * (t % p.w) + 1, y = 2 * (t / p.w) + 1;
        // A half turn about (dx, dy) takes (x, y) to (2dx - x, 2dy - y). Tile centres have odd
        // coordinates and stay odd, so the image is another tile centre or lies off the board.
        // With the dot at (3, 3), the tile at (1, 1) goes to (5, 5), which on a 3 wide board is
        // tile 2*3+2 = 8.
        int ox = 2 * (d % p.sx) - x, oy = 2 * (d / p.sx) - y;
        if (!p.in(ox, oy) || region[(size_t)(((oy - 1) / 2) * p.w + (ox - 1) / 2)] != r)
            ok[(size_t)r] = false;
        int i = t % p.w, j = t / p.w;
        // Looking only right and, below, down tests each pair of neighbours once. Two tiles of one
        // region with a drawn edge between them mean a stray edge.
        if (i + 1 < p.w && region[(size_t)(t + 1)] == r && edge_between(p, pos, t, t + 1))
            ok[(size_t)r] = false;
        if (j + 1 < p.h && region[(size_t)(t + p.w)] == r && edge_between(p, pos, t, t + p.w))
            ok[(size_t)r] = false;
    }
    std::vector<int> colour((size_t)n, 0);
    *all = true;
    for (int t = 0; t < n; t++) {
        int r = region[(size_t)t];
        // A region that is still ok has a dot, since those without one were failed above, so rdot
        // is a valid index in the else branch.
        if (!ok[(size_t)r])
            *all = false;
        else
            colour[(size_t)t] = p.dot[(size_t)rdot[(size_t)r]];
    }
    return colour;
}

bool complete(const Puzzle &p, const Pos &pos)
{
    bool all;
    judge(p, pos, &all);
    return all;
}

/*
 * Assignments of every tile to a dot: symmetric about the dot, the tiles
 * touching a dot on it, each dot's tiles connected. Counts up to limit.
 * With domain propagation before each branch (a tile may take a dot only
 * if its mirror may and it can reach the dot through tiles that may; a
 * tile left with one dot fixes its mirror to it too);
 * propagation_decides tells whether propagation alone fixes every tile.
 */
struct Counter {
    // The puzzle is held by reference and must outlive the Counter.
    const Puzzle &p;
    std::vector<int> dots;
    // These members come after dots because nd is initialised from its size, and members are
    // initialised in the order of their declaration.
    int n, nd;
    // The search stops as soon as found reaches limit. A limit of 2 is enough to tell a single
    // solution from several without listing them.
    int found = 0, limit = 2;
    explicit Counter(const Puzzle &pz) : p(pz), dots(pz.dots()), n(pz.w * pz.h), nd((int)dots.size()) {}

    // Uses the same half turn as judge, with d as the dot's place in dots. The result is a tile
    // index, or -1 when the image falls off the board.
    int mirror(int t, int d) const
    {
        int x = 2 * (t % p.w) + 1, y = 2 * (t / p.w) + 1;
        int ox = 2 * (dots[(size_t)d] % p.sx) - x, oy = 2 * (dots[(size_t)d] / p.sx) - y;
        if (!p.in(ox, oy))
            return -1;
        return ((oy - 1) / 2) * p.w + (ox - 1) / 2;
    }

    /* cand[t*nd + d] */
    bool propagate(std::vector<char> &cand) const
    {
        // Entries are only ever cleared, so the repetition must end. It goes on until a full pass
        // changes nothing, because each rule can open the way for another. False means a
        // contradiction was met, and cand is then left partly reduced.
        for (bool changed = true; changed;) {
            changed = false;
            for (int t = 0; t < n; t++)
                for (int d = 0; d < nd; d++) {
                    if (!cand[(size_t)(t * nd + d)])
                        continue;
                    // Mirroring twice leads back to the same tile, so when one of a pair loses dot
                    // d the other loses it too, in this pass or the next.
                    int m = mirror(t, d);
                    if (m < 0 || !cand[(size_t)(m * nd + d)]) {
                        cand[(size_t)(t * nd + d)] = 0;
                        changed = true;
                    }
                }
            /* A tile that can only be the dot's takes its mirror along. */
            for (int t = 0; t < n; t++) {
                int only = -1, c = 0;
                for (int d = 0; d < nd; d++)
                    if (cand[(size_t)(t * nd + d)]) {
                        only = d;
                        c++;
                    }
                // Zero candidates are not handled here; the loop at the end of the pass reports
                // them.
                if (c != 1)
                    continue;
                int m = mirror(t, only);
                if (m < 0)
                    return false;
                for (int e = 0; e < nd; e++)
                    if (e != only && cand[(size_t)(m * nd + e)]) {
                        cand[(size_t)(m * nd + e)] = 0;
                        changed = true;
                    }
            }
            for (int d = 0; d < nd; d++) {
                // A fill from the tiles touching the dot, through tiles that may still belong to
                // it, finds what its region could reach at most.
                std::vector<char> seen((size_t)n, 0);
                std::deque<int> q;
                for (int t : touching(p, dots[(size_t)d] % p.sx, dots[(size_t)d] / p.sx)) {
                    // The tiles touching a dot must belong to it. If one has been ruled out, no
                    // assignment can work.
                    if (!cand[(size_t)(t * nd + d)])
                        return false;
                    seen[(size_t)t] = 1;
                    q.push_back(t);
                }
                while (!q.empty()) {
                    int t = q.front();
                    q.pop_front();
                    int i = t % p.w, j = t / p.w;
                    const int nb[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
                    for (const auto &b : nb) {
                        if (b[0] < 0 || b[1] < 0 || b[0] >= p.w || b[1] >= p.h)
                            continue;
                        int u = b[1] * p.w + b[0];
                        if (!seen[(size_t)u] && cand[(size_t)(u * nd + d)]) {
                            seen[(size_t)u] = 1;
                            q.push_back(u);
                        }
                    }
                }
                // A candidate the fill did not reach could never be joined to the dot, so it is
                // struck out. That may break a mirror pair or cut off further tiles, hence another
                // pass.
                for (int t = 0; t < n; t++)
                    if (!seen[(size_t)t] && cand[(size_t)(t * nd + d)]) {
                        cand[(size_t)(t * nd + d)] = 0;
                        changed = true;
                    }
            }
            for (int t = 0; t < n; t++) {
                int c = 0;
                for (int d = 0; d < nd; d++)
                    c += cand[(size_t)(t * nd + d)];
                if (c == 0)
                    return false;
            }
        }
        return true;
    }

    std::vector<char> start() const
    {
        // Every pairing is open at first, and then the tiles touching a dot are narrowed to that
        // dot. A tile touched by two dots would lose both, which propagate reports as a
        // contradiction.
        std::vector<char> cand((size_t)(n * nd), 1);
        for (int d = 0; d < nd; d++)
            for (int t : touching(p, dots[(size_t)d] % p.sx, dots[(size_t)d] / p.sx))
                for (int e = 0; e < nd; e++)
                    if (e != d)
                        cand[(size_t)(t * nd + e)] = 0;
        return cand;
    }

    /* Connectivity of every dot's fixed tiles, once all are fixed. */
    bool connected(const std::vector<char> &cand) const
    {
        // With one candidate left per tile, propagate can remove nothing unless a region is
        // unsymmetric or in pieces. An unchanged copy therefore proves the assignment valid.
        std::vector<char> work = cand;
        return propagate(work) && work == cand;
    }

    // cand is taken by value, because propagate reduces it while the caller still needs its own
    // copy for the other choices. The limit is tested first, so branches left over after the last
    // needed solution cost next to nothing.
    void search(std::vector<char> cand)
    {
        if (found >= limit || !propagate(cand))
            return;
        // Picks the first tile with more than one candidate. If best stays -1, every tile is
        // decided, since propagate has already refused tiles with none.
        int best = -1;
        for (int t = 0; t < n && best < 0; t++) {
            int c = 0;
            for (int d = 0; d < nd; d++)
                c += cand[(size_t)(t * nd + d)];
            if (c > 1)
                best = t;
        }
        if (best < 0) {
            if (connected(cand))
                found++;
            return;
        }
        // Tries each remaining dot for the chosen tile in turn. The branches differ in that tile,
        // so no assignment can be counted twice.
        for (int d = 0; d < nd && found < limit; d++) {
            if (!cand[(size_t)(best * nd + d)])
                continue;
            std::vector<char> next = cand;
            for (int e = 0; e < nd; e++)
                next[(size_t)(best * nd + e)] = e == d;
            search(next);
        }
    }

    // A contradiction also gives false. When this is true there is at most one solution, because
    // propagation removes only pairings that no solution can contain.
    bool propagation_decides() const
    {
        std::vector<char> cand = start();
        if (!propagate(cand))
            return false;
        for (int t = 0; t < n; t++) {
            int c = 0;
            for (int d = 0; d < nd; d++)
                c += cand[(size_t)(t * nd + d)];
            if (c != 1)
                return false;
        }
        return true;
    }
};

// Returns the smaller of limit and the true number, so with a limit of 2 a result of 1 means
// unique and 2 means two or more.
int count_solutions(const Puzzle &p, int limit)
{
    Counter c(p);
    c.limit = limit;
    if (c.nd == 0)
        return 0;
    c.search(c.start());
    return c.found;
}

/* The game's solve move for a description ID, from its start. */
std::string solve_move(const std::string &id)
{
    // st is passed both as the start and as the current position, so the move is meant to be
    // applied to an untouched board. The caller gets a copy in a std::string, and everything
    // obtained from the game is freed here.
    const game *g = dotregion();
    size_t colon = id.find(':');
    game_params *params = g->default_params();
    g->decode_params(params, id.substr(0, colon).c_str());
    game_state *st = g->new_game(nullptr, params, id.c_str() + colon + 1);
    const char *err = nullptr;
    char *m = g->solve_game(st, st, nullptr, &err);
    // When the game has no solution its null pointer becomes an empty string, and the reason in
    // err is dropped. Callers must test for the empty string if they depend on a solution.
    std::string ret = m ? m : "";
    sfree(m);
    g->free_game(st);
    g->free_params(params);
    return ret;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(DotregionGenerate, EveryPresetGeneratesValidatesAndSolves)
{
    const game *g = dotregion();
    std::vector<std::string> presets = preset_params(dotregion());
    // The exact list matters to the loop below, which reads the difficulty from the last letter
    // and the width from the leading number.
    ASSERT_EQ(presets, (std::vector<std::string>{"7x7dn", "7x7du", "10x10dn", "15x15dn"}));
    for (const std::string &params : presets) {
        int w = std::atoi(params.c_str());
        int seeds = long_tests_wanted() ? 300 : (w <= 7 ? 80 : 50);
        int unreasonable_needs_search = 0;
        for (int s = 0; s < seeds; s++) {
            // The seed text depends only on s, so each run generates the same puzzles, and the
            // trace names the one that failed.
            std::string id = generate_id(g, params, "sweep-" + std::to_string(s));
            SCOPED_TRACE(id);
            size_t colon = id.find(':');
            std::string desc = id.substr(colon + 1);
            game_params *p = g->default_params();
            g->decode_params(p, params.c_str());
            ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr);
            g->free_params(p);
            /* Generated dots are white. */
            for (char c : desc)
                EXPECT_TRUE(c >= 'a' && c <= 'z') << c;

            Puzzle pz = parse_id(id);
            std::string move = solve_move(id);
            ASSERT_FALSE(move.empty());
            // The leading S marks the move as made by the solver.
            // SolveIsMarkedDoesNotFlashAndFixesWrongEdges shows its effect: no flash and no
            // counted completion.
            ASSERT_EQ(move[0], 'S');
            Pos pos(pz);
            ASSERT_TRUE(apply_move(pz, pos, move)) << move;
            EXPECT_TRUE(complete(pz, pos)) << move;
            // The solution is given by edges alone, so no tile may be left tied in the model.
            EXPECT_EQ(std::count(pos.tie.begin(), pos.tie.end(), -1), (long)pos.tie.size());

            Counter c(pz);
            if (params.back() == 'n') {
                /* This propagation is at least as strong as the game's
                 * deductions, so a Normal puzzle must fall to it. */
                EXPECT_TRUE(c.propagation_decides());
            } else if (!c.propagation_decides()) {
                unreasonable_needs_search++;
            }
            // Exhaustive counting is kept to the small boards. The two larger presets are Normal,
            // and there the checks above already imply uniqueness: propagation leaves at most one
            // solution, and the solve move shows that one exists.
            if (w <= 7) {
                EXPECT_EQ(count_solutions(pz, 2), 1);
            }
        }
        /* Unreasonable puzzles are mostly beyond local propagation (a
         * few are accepted easier after 50 attempts). */
        if (params == "7x7du") {
            // With the usual 80 seeds, more than 20 puzzles must need search; with 300 seeds, more
            // than 75.
            EXPECT_GT(unreasonable_needs_search, seeds / 4);
        }
    }
}

TEST(DotregionGenerate, SmallAndOddShapesAreUnique)
{
    const game *g = dotregion();
    for (const char *params : {"3x3dn", "3x3du", "4x3dn", "3x5du", "5x5dn", "5x5du", "6x4du",
                               "8x3dn"}) {
        for (int s = 0; s < (long_tests_wanted() ? 200 : 40); s++) {
            std::string id = generate_id(g, params, "small-" + std::to_string(s));
            SCOPED_TRACE(id);
            Puzzle pz = parse_id(id);
            // The two checks complete each other. This one says that exactly one assignment
            // exists, and the next ones that the game's own solve move satisfies the drawn-edge
            // rule.
            EXPECT_EQ(count_solutions(pz, 2), 1);
            Pos pos(pz);
            ASSERT_TRUE(apply_move(pz, pos, solve_move(id)));
            EXPECT_TRUE(complete(pz, pos));
        }
    }
}

TEST(DotregionGenerate, SameSeedSamePuzzle)
{
    const game *g = dotregion();
    // Two calls in one process can agree and still differ from those on another machine, so this
    // loop cannot replace the fixed strings below.
    for (const char *p : {"7x7dn", "7x7du", "15x15dn"})
        EXPECT_EQ(generate_id(g, p, "repeat"), generate_id(g, p, "repeat"));
    /* Pinned: a seed must give these on every machine. */
    EXPECT_EQ(generate_id(g, "7x7dn", "pinned"), "7x7:brqbprzqqcubh");
    EXPECT_EQ(generate_id(g, "7x7du", "pinned"), "7x7:gqbbczbzkbcskju");
}

TEST(DotregionSolve, CommandLineSolveCompletes)
{
    const game *g = dotregion();
    for (const std::string &params : preset_params(dotregion())) {
        std::string id = generate_id(g, params, "cli");
            RunResult r = run_cli({"solve", "dotregion", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the first output line is taken as the move. If there is no line break, find returns
        // npos and the whole output is used.
        std::string move = r.out.substr(0, r.out.find('\n'));
        Puzzle pz = parse_id(id);
        Pos pos(pz);
        ASSERT_TRUE(apply_move(pz, pos, move)) << move;
        EXPECT_TRUE(complete(pz, pos)) << id;
    }
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// Joins a running mid-end to the test's own reading of the same ID. Input goes in through key(),
// and the result is judged by replaying the recorded moves on the model, so the game's own idea of
// the position is not relied on.
struct Played {
    TestMidend tm;
    Puzzle pz;
    explicit Played(const std::string &id) : tm(dotregion()), pz(parse_id(id)) { tm.start(id); }
    /* The current position from the history's moves. */
    Pos pos()
    {
        // Entry 0 of the history is the start and has no move, so the replay begins at 1. It ends
        // before midend_statepos, which leaves out moves that have been undone.
        Pos p(pz);
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            // A restart is a history entry that goes back to the empty position, so what was
            // replayed before it is thrown away.
            if (midend_movetype_at(tm.me, i) == RESTART) {
                p = Pos(pz);
                continue;
            }
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(pz, p, m ? m : ""));
        }
        return p;
    }
    int ts() { return midend_tilesize(tm.me); }
    // Pixel of a space's middle: a margin of one tile and then half a tile per space. With 32
    // pixel tiles, space 1 is at 32 + 16 = 48, the middle of the first tile, and space 2 at 64, on
    // the line after it. The margins are equal, so the same formula serves for y.
    int px(int sx) { return ts() + sx * ts() / 2; }
    void key(int x, int y, int b) { midend_process_key(tm.me, x, y, b); }
    std::string last_move()
    {
        // The move that led to the current position. After an undo this is the one before the
        // undone move, not the newest in the history.
        const char *m = midend_move_at(tm.me, midend_statepos(tm.me) - 1);
        return m ? m : "";
    }
};

// Edges come out in the order of the solve move, and other elements such as the S marker are
// skipped. On an empty board each has to be toggled exactly once.
std::vector<std::pair<int, int>> solution_edges(const std::string &id)
{
    std::vector<std::pair<int, int>> r;
    std::stringstream ss(solve_move(id));
    std::string el;
    while (std::getline(ss, el, ';')) {
        int x, y;
        if (el[0] == 'E' && std::sscanf(el.c_str() + 1, "%d,%d", &x, &y) == 2)
            r.push_back({x, y});
    }
    return r;
}

} // namespace

TEST(DotregionPlay, MouseEdgesAndDragsCompleteFlashAndUndo)
{
    std::string id = generate_id(dotregion(), "5x5dn", "mouse");
    Played pl(id);
    // The counter is global and keeps its value between tests, so only the difference is checked.
    int before = headless_completions;

    /* Ties by dragging: from a dot to an untied tile, and from that tile
     * on to another. */
    int dot = pl.pz.dots()[0];
    int dx = dot % pl.pz.sx, dy = dot / pl.pz.sx;
    int tx = -1, ty = -1, ux = -1, uy = -1;
    for (int y = 1; y < pl.pz.sy && ux < 0; y += 2)
        for (int x = 1; x < pl.pz.sx && ux < 0; x += 2) {
            /* Away from every dot, so that a press there finds the tile. */
            bool near = false;
            // x and y are odd and inside the board, so all eight neighbouring spaces exist and
            // need no range check.
            for (int ox = -1; ox <= 1; ox++)
                for (int oy = -1; oy <= 1; oy++)
                    if (pl.pz.dot[(size_t)pl.pz.idx(x + ox, y + oy)])
                        near = true;
            if (near)
                continue;
            if (tx < 0) {
                tx = x;
                ty = y;
            } else {
                ux = x;
                uy = y;
            }
        }
    // The drags below need two tiles clear of dots; a board without them stops the test here.
    ASSERT_GE(ux, 0);
    pl.key(pl.px(dx), pl.px(dy), MOUSE_PRESS_RIGHT);
    pl.key(pl.px(tx), pl.px(ty), MOUSE_DRAG_RIGHT);
    pl.key(pl.px(tx), pl.px(ty), MOUSE_RELEASE_RIGHT);
    char buf[80];
    // The text names the tile first and the dot second, although the drag ran from the dot to the
    // tile.
    std::snprintf(buf, sizeof(buf), "A%d,%d,%d,%d", tx, ty, dx, dy);
    EXPECT_EQ(pl.last_move(), buf);
    EXPECT_EQ(pl.pos().tie[(size_t)pl.pz.idx(tx, ty)], dot);

    // No drag event is sent between press and release, so the release position alone has to decide
    // the target.
    pl.key(pl.px(tx), pl.px(ty), MOUSE_PRESS_RIGHT);
    pl.key(pl.px(ux), pl.px(uy), MOUSE_RELEASE_RIGHT);
    // Moving a tie is a single move with two elements, the old tile untied and the new one tied,
    // so one undo takes both back.
    std::snprintf(buf, sizeof(buf), "U%d,%d;A%d,%d,%d,%d", tx, ty, ux, uy, dx, dy);
    EXPECT_EQ(pl.last_move(), buf);
    Pos p = pl.pos();
    EXPECT_EQ(p.tie[(size_t)pl.pz.idx(tx, ty)], -1);
    EXPECT_EQ(p.tie[(size_t)pl.pz.idx(ux, uy)], dot);

    /* Releasing on the source tile changes nothing. */
    int n = midend_nstates(pl.tm.me);
    // The release is a pixel or two off the tile's middle, so the comparison has to be by tile and
    // not by exact position.
    pl.key(pl.px(ux), pl.px(uy), MOUSE_PRESS_RIGHT);
    pl.key(pl.px(ux) + 2, pl.px(uy) + 1, MOUSE_RELEASE_RIGHT);
    EXPECT_EQ(midend_nstates(pl.tm.me), n);

    /* The edges of the solution, each by a left press at its middle. */
    auto edges = solution_edges(id);
    ASSERT_FALSE(edges.empty());
    // The expectations stand before each press, so the board must be unfinished and not flashing
    // right up to the last edge. The ties left from the drags play no part in completion.
    for (auto e : edges) {
        EXPECT_FALSE(complete(pl.pz, pl.pos()));
        EXPECT_FALSE(midend_is_flashing(pl.tm.me));
        pl.key(pl.px(e.first), pl.px(e.second), MOUSE_PRESS_LEFT);
        pl.key(pl.px(e.first), pl.px(e.second), MOUSE_RELEASE_LEFT);
    }
    EXPECT_TRUE(complete(pl.pz, pl.pos()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    int at = midend_statepos(pl.tm.me);
    pl.key(0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), at - 1);
    EXPECT_FALSE(complete(pl.pz, pl.pos()));
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    // This is the redo key: the position goes forward by one and the finished board is back.
    pl.key(0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), at);
    EXPECT_TRUE(complete(pl.pz, pl.pos()));
}

TEST(DotregionPlay, CursorKeysCompleteAndFlash)
{
    std::string id = generate_id(dotregion(), "5x5du", "cursor");
    Played pl(id);
    int before = headless_completions;
    /* The cursor starts hidden at (1, 1); the first select only shows it. */
    pl.key(0, 0, CURSOR_SELECT);
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);
    // cx and cy follow the game's cursor in spaces, one step per arrow key. If the two ever
    // drifted apart, the edges would be toggled in the wrong places and the board would not
    // complete.
    int cx = 1, cy = 1;
    for (auto e : solution_edges(id)) {
        while (cx != e.first) {
            pl.key(0, 0, cx < e.first ? CURSOR_RIGHT : CURSOR_LEFT);
            cx += cx < e.first ? 1 : -1;
        }
        while (cy != e.second) {
            pl.key(0, 0, cy < e.second ? CURSOR_DOWN : CURSOR_UP);
            cy += cy < e.second ? 1 : -1;
        }
        EXPECT_FALSE(complete(pl.pz, pl.pos()));
        pl.key(0, 0, CURSOR_SELECT2);
    }
    EXPECT_TRUE(complete(pl.pz, pl.pos()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);

    /* Undo all the way back and redo all the way forwards. */
    int at = midend_statepos(pl.tm.me);
    // The start counts as position 1, so at - 1 undos lead back to it, and the same number of
    // redos returns to the end.
    for (int i = 1; i < at; i++)
        pl.key(0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    EXPECT_EQ(pl.pos().edge, Pos(pl.pz).edge);
    for (int i = 1; i < at; i++)
        pl.key(0, 0, 0x12);
    EXPECT_TRUE(complete(pl.pz, pl.pos()));
}

TEST(DotregionPlay, CursorDragTiesAndCursorStaysInside)
{
    /* One dot in the middle of a 3x3 board. */
    Played pl("3x3:m");
    // Ten steps are more than the five interior spaces in each direction, so the cursor ends up in
    // the corner at (1, 1) wherever it started.
    for (int i = 0; i < 10; i++) {
        pl.key(0, 0, CURSOR_UP);
        pl.key(0, 0, CURSOR_LEFT);
    }
    /* From the dot (3, 3) to the tile (1, 1): hidden cursor is shown
     * first, then the select on the dot starts the drag. */
    for (int i = 0; i < 2; i++) {
        pl.key(0, 0, CURSOR_DOWN);
        pl.key(0, 0, CURSOR_RIGHT);
    }
    pl.key(0, 0, CURSOR_SELECT);
    // Starting a drag is interface state only and adds nothing to the history.
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);
    EXPECT_TRUE(midend_ui(pl.tm.me) != nullptr);
    pl.key(0, 0, CURSOR_UP);
    pl.key(0, 0, CURSOR_LEFT);
    /* A vertex is no place to end a cursor drag: nothing, drag over. */
    pl.key(0, 0, CURSOR_SELECT);
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);
    // From the vertex (2, 2) this goes back to the dot at (3, 3), where the next select starts a
    // new drag. Had the old drag still been active, that select would have ended it instead.
    pl.key(0, 0, CURSOR_DOWN);
    pl.key(0, 0, CURSOR_RIGHT);
    pl.key(0, 0, CURSOR_SELECT);
    pl.key(0, 0, CURSOR_UP);
    pl.key(0, 0, CURSOR_UP);
    pl.key(0, 0, CURSOR_LEFT);
    pl.key(0, 0, CURSOR_LEFT);
    pl.key(0, 0, CURSOR_SELECT);
    EXPECT_EQ(pl.last_move(), "A1,1,3,3");
    /* A drag from the tied tile onto the dot's own tile only unties. */
    pl.key(0, 0, CURSOR_SELECT);
    // The target already touches the dot, so the tying half of the usual two-part move drops out
    // and only the untie remains.
    pl.key(0, 0, CURSOR_DOWN);
    pl.key(0, 0, CURSOR_DOWN);
    pl.key(0, 0, CURSOR_RIGHT);
    pl.key(0, 0, CURSOR_RIGHT);
    pl.key(0, 0, CURSOR_SELECT);
    EXPECT_EQ(pl.last_move(), "U1,1");
    /* Far past the edges the cursor stops at the last interior space. */
    for (int i = 0; i < 20; i++)
        pl.key(0, 0, CURSOR_DOWN);
    for (int i = 0; i < 20; i++)
        pl.key(0, 0, CURSOR_LEFT);
    // After the two loops the cursor rests at (1, 5), the lowest and leftmost interior space. One
    // step right is the edge (2, 5), which proves both stops at once.
    pl.key(0, 0, CURSOR_RIGHT);
    pl.key(0, 0, CURSOR_SELECT2);
    EXPECT_EQ(pl.last_move(), "E2,5");
}

TEST(DotregionPlay, HintTiesTheTilesNextToEveryDot)
{
    std::string id = generate_id(dotregion(), "7x7dn", "hint");
    Played pl(id);
    pl.key(0, 0, 'h');
    // One hint must tie the tiles round every dot at once: one, two or four of them, depending on
    // whether the dot lies on a tile, an edge or a vertex.
    Pos p = pl.pos();
    for (int d : pl.pz.dots())
        for (int t : touching(pl.pz, d % pl.pz.sx, d / pl.pz.sx))
            EXPECT_EQ(p.tie[(size_t)pl.pz.idx(2 * (t % pl.pz.w) + 1, 2 * (t / pl.pz.w) + 1)], d);
    /* Nothing more to hint: no new position. */
    int n = midend_nstates(pl.tm.me);
    pl.key(0, 0, MOUSE_PRESS_MIDDLE);
    pl.key(0, 0, 'H');
    EXPECT_EQ(midend_nstates(pl.tm.me), n);
}

TEST(DotregionPlay, LeftPressesPickTheNearestEdge)
{
    Played pl("4x4:a");
    // The board starts one tile size in from the window's corner, so tile (1, 1) covers pixels
    // 2*ts to 3*ts - 1 both ways. The first case is 2 pixels below the top of that tile and half
    // way across, which makes the edge above it, (3, 2), the nearest.
    int ts = pl.ts();
    struct Case {
        int x, y;
        const char *move; /* null: nothing */
    } cases[] = {
        {ts + ts + ts / 2, ts + ts + 2, "E3,2"},     /* near the top of tile (1, 1) */
        {ts + ts + 2, ts + ts + ts / 2, "E2,3"},     /* near its left side */
        {ts + ts / 2, ts + 1, nullptr},              /* outer frame */
        {ts + 4 * ts - 1, ts + ts / 2, nullptr},     /* right frame */
        {3, 3, nullptr},                             /* margin */
        {ts * 6 - 1, ts * 6 - 1, nullptr},
    };
    for (const Case &c : cases) {
        int n = midend_nstates(pl.tm.me);
        pl.key(c.x, c.y, MOUSE_PRESS_LEFT);
        if (c.move) {
            EXPECT_EQ(pl.last_move(), c.move) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(midend_nstates(pl.tm.me), n) << c.x << "," << c.y;
        }
    }
}

TEST(DotregionPlay, SolveIsMarkedDoesNotFlashAndFixesWrongEdges)
{
    std::string id = generate_id(dotregion(), "7x7du", "solve");
    Played pl(id);
    int before = headless_completions;
    /* Wrong edges everywhere in the top row first. */
    for (int x = 2; x < pl.pz.sx - 1; x += 2)
        pl.key(pl.px(x), pl.px(1), MOUSE_PRESS_LEFT);
    // The hint adds ties on top of the wrong edges, so the solve has both to correct and the tie
    // count below checks something.
    pl.key(0, 0, 'h');
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_TRUE(complete(pl.pz, pl.pos()));
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    // A board finished by the solver does not count as completed by the player.
    EXPECT_EQ(headless_completions, before);
    Pos p = pl.pos();
    EXPECT_EQ(std::count(p.tie.begin(), p.tie.end(), -1), (long)p.tie.size());

    /* No solution from anywhere: no move and no message of its own. */
    Played bad("3x3:a");
    // The only dot is on the corner tile. A half turn about it takes any other tile off the board,
    // so those tiles can belong to no region, although the description itself is valid.
    EXPECT_NE(midend_solve(bad.tm.me), nullptr);
    EXPECT_EQ(midend_nstates(bad.tm.me), 1);
}

/* ---------------------------------------------------------------------- */
/* Rules.                                                                 */

TEST(DotregionRules, CompletionAgreesWithTheModel)
{
    const game *g = dotregion();
    // In "4x3:pd" a row has 7 interior spaces. p skips 15 and lands on (2, 3), and d skips 3 more
    // after it and lands on (6, 3). The three edges at x = 4 split the board into halves whose
    // centres are just these two spaces.
    struct Case {
        // A board that needs no edges still takes a move to be judged, so those cases draw an edge
        // and erase it again within one move.
        const char *id, *move;
        bool complete;
    } cases[] = {
        /* One centre dot, the whole board its region. */
        {"3x3:m", "E1,2;E1,2", true},
        /* Symmetric, but the centre holds no dot. */
        {"3x3:a", "E1,2;E1,2", false},
        /* Two dots in one region. */
        {"3x3:mk", "E1,2;E1,2", false},
        /* A 4x3 board halved down the middle, a dot at each half's centre. */
        {"4x3:pd", "E4,1;E4,3;E4,5", true},
        /* The same with a stray edge inside a region. */
        {"4x3:pd", "E4,1;E4,3;E4,5;E1,2", false},
        /* Halves, but the dots are off their centres. */
        {"4x3:bd", "E4,1;E4,3;E4,5", false},
        /* A dot on a border between regions. */
        {"4x3:r", "E4,1;E4,3;E4,5", false},
    };
    game_params *p = g->default_params();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.move);
        std::string id = c.id;
        size_t colon = id.find(':');
        g->decode_params(p, id.substr(0, colon).c_str());
        ASSERT_EQ(g->validate_desc(p, id.c_str() + colon + 1), nullptr);
        game_state *st = g->new_game(nullptr, p, id.c_str() + colon + 1);
        game_state *next = g->execute_move(st, c.move);
        ASSERT_NE(next, nullptr);
        Puzzle pz = parse_id(id);
        Pos pos(pz);
        ASSERT_TRUE(apply_move(pz, pos, c.move));
        // The expected answer is compared with the model first and with the game second, where a
        // flash length above zero is the sign of a fresh completion. If the two part, the failing
        // line tells which one is wrong.
        EXPECT_EQ(complete(pz, pos), c.complete);
        EXPECT_EQ(g->game_flash_length(st, next, 1, nullptr) > 0, c.complete);
        /* The flag stays once set. */
        if (c.complete) {
            // This edge lies inside the finished region and spoils it, and the next move removes
            // it and completes the board again. Neither step may flash, because the board was
            // completed before.
            game_state *again = g->execute_move(next, "E1,2");
            ASSERT_NE(again, nullptr);
            EXPECT_FLOAT_EQ(g->game_flash_length(next, again, 1, nullptr), 0.0F);
            game_state *third = g->execute_move(again, "E1,2");
            EXPECT_FLOAT_EQ(g->game_flash_length(again, third, 1, nullptr), 0.0F);
            g->free_game(third);
            g->free_game(again);
        }
        g->free_game(next);
        g->free_game(st);
    }
    g->free_params(p);
}

TEST(DotregionRules, MoveGrammarTiesAndHeldDots)
{
    const game *g = dotregion();
    game_params *p = g->default_params();
    g->decode_params(p, "4x4");
    /* Dots on tile (1, 1) = space (3, 3) and on vertex (6, 6). */
    game_state *st = g->new_game(nullptr, p, "qx");
    // The text has one character per space and a line break after every 9, so space (x, y) is at
    // t[y * 10 + x]. In "qx" q skips 16 of the 7 wide rows and gives (3, 3), and x skips 23 more
    // and gives (6, 6).
    char *txt = g->game_text_format(st);
    std::string t = txt;
    sfree(txt);
    EXPECT_EQ(t.substr(0, 20), "+-+-+-+-+\n|       |\n");
    EXPECT_EQ(t[3 * 10 + 3], 'o');
    EXPECT_EQ(t[6 * 10 + 6], 'o');

    for (const char *ok : {"E1,2", "E2,1", "A1,1,3,3", "a1,1,3,3", "A6,6,6,6", "M3,3", "S",
                           "S;E1,2", "E1,2;E1,2", "A2,2,3,3;U1,1", "+1,2", "E+1,2"}) {
        game_state *n = g->execute_move(st, ok);
        // The one entry of this list that must be refused: it has no command letter. A plus sign
        // inside a number, as in the entry after it, is accepted.
        if (std::strcmp(ok, "+1,2") == 0) {
            EXPECT_EQ(n, nullptr) << ok;
            continue;
        }
        EXPECT_NE(n, nullptr) << ok;
        if (n)
            g->free_game(n);
    }
    // The refusals cover missing numbers, edges on the outer frame, spaces of the wrong kind such
    // as a tile or vertex given to E, untying a tile that is not tied, naming a dot where none
    // lies, empty elements, trailing characters and numbers too large for an int.
    for (const char *bad : {"", "E", "E1", "E1,", "E,1", "E0,1", "E1,0", "E8,1", "E1,8", "E1,1",
                            "E2,2", "U1,1", "M1,1", "A1,1,1,1", "A1,1,3", "A0,0,3,3",
                            "A1,1,3,3,", "E1,2;", ";E1,2", "E1,2;;E2,1", "X", "E1,2x",
                            "E99999999999,1", "E-1,2", "A1,1,99999999999,3", "E1,2 "}) {
        game_state *n = g->execute_move(st, bad);
        EXPECT_EQ(n, nullptr) << bad;
        if (n)
            g->free_game(n);
    }

    /* A vertex ties the four tiles round it; a held dot refuses new
     * tiles and keeps its own. */
    game_state *a = g->execute_move(st, "A4,4,6,6");
    txt = g->game_text_format(a);
    t = txt;
    sfree(txt);
    // Vertex (4, 4) touches four tiles. The one at (3, 3) carries a dot of its own, so the text
    // shows that dot there, and the other three show W for a tie to a white dot.
    EXPECT_EQ(t[3 * 10 + 3], 'o');
    EXPECT_EQ(t[3 * 10 + 5], 'W');
    EXPECT_EQ(t[5 * 10 + 3], 'W');
    EXPECT_EQ(t[5 * 10 + 5], 'W');
    game_state *held = g->execute_move(a, "M6,6");
    // Tile (7, 7) is not yet tied to the held dot, so the whole move is refused and there is no
    // state to free.
    EXPECT_EQ(g->execute_move(held, "A7,7,6,6"), nullptr);
    // This move is accepted, unlike the one before, although it names tiles the held dot owns; the
    // text afterwards must still show them tied.
    game_state *kept = g->execute_move(held, "A4,4,3,3");
    txt = g->game_text_format(kept);
    t = txt;
    sfree(txt);
    EXPECT_EQ(t[3 * 10 + 5], 'W');
    EXPECT_EQ(t[5 * 10 + 5], 'W');
    /* Released again, the dot's tiles can be taken. */
    game_state *free_again = g->execute_move(kept, "M6,6;A5,5,3,3;U5,3");
    // M toggles, so the second "M6,6" lets go of the dot. The elements take effect in order, which
    // allows the later ones in the same text to take and untie its tiles.
    ASSERT_NE(free_again, nullptr);
    txt = g->game_text_format(free_again);
    t = txt;
    sfree(txt);
    EXPECT_EQ(t[3 * 10 + 5], ' ');
    EXPECT_EQ(t[5 * 10 + 5], 'W');
    for (game_state *s : {a, held, kept, free_again})
        g->free_game(s);
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Parameters and descriptions.                                           */

TEST(DotregionParams, DecodeEncodeConfigureAndValidate)
{
    const game *g = dotregion();
    struct Case {
        const char *text, *full, *msg;
    } cases[] = {
        {"7x7", "7x7dn", nullptr},
        {"10x8du", "10x8du", nullptr},
        {"5", "5x5dn", nullptr},
        {"7x7dq", "7x7dn", nullptr},
        {"6x4dujunk", "6x4du", nullptr},
        {"2x5", "2x5dn", "Width and height must both be at least 3"},
        {"5x2du", "5x2du", "Width and height must both be at least 3"},
        {"", "0x0dn", "Width and height must both be at least 3"},
        {"-4x5", "-4x5dn", "Width and height must both be at least 3"},
        {"garbage", "0x0dn", "Width and height must both be at least 3"},
        /* Generation stops short of what a description may hold. */
        {"25x25", "25x25dn", nullptr},
        {"26x3", "26x3dn", "Width and height must be at most 25"},
        {"15x15du", "15x15du", nullptr},
        {"3x16du", "3x16du", "Width and height must be at most 15 at Unreasonable difficulty"},
        {"100x100", "100x100dn", "Width and height must be at most 25"},
        {"101x100", "101x100dn", "Width and height must not be unreasonably large"},
        {"99999999999x99999999999", "2147483647x2147483647dn",
         "Width and height must not be unreasonably large"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        // Decoding does not report errors. Unreadable text turns into sizes that validation
        // rejects, for example "garbage" into 0x0, and digits too large for an int stop at
        // 2147483647.
        g->decode_params(p, c.text);
        char *e = g->encode_params(p, true);
        EXPECT_STREQ(e, c.full) << c.text;
        sfree(e);
        // True asks whether a puzzle of this size may be generated. The loop below passes false,
        // which applies only the wider limits for loading a description.
        const char *msg = g->validate_params(p, true);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.text;
        else
            EXPECT_EQ(msg, nullptr) << c.text;
        g->free_params(p);
    }
    /* A description of a grid too large to generate still loads. */
    for (const char *text : {"100x100", "100x100du"}) {
        game_params *q = g->default_params();
        g->decode_params(q, text);
        EXPECT_EQ(g->validate_params(q, false), nullptr) << text;
        g->free_params(q);
    }

    game_params *p = g->default_params();
    // Without the full flag the difficulty is left out, since a finished description does not need
    // it. An ID therefore begins with "7x7" and not "7x7dn".
    char *e = g->encode_params(p, false);
    EXPECT_STREQ(e, "7x7");
    sfree(e);
    g->decode_params(p, "9x5du");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "9");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "5");
    EXPECT_STREQ(cfg[2].name, "Difficulty");
    // The first character sets the separator, and ival counts the choices from 0, so 1 is
    // Unreasonable.
    EXPECT_STREQ(cfg[2].sval, ":Normal:Unreasonable");
    EXPECT_EQ(cfg[2].ival, 1);
    EXPECT_EQ(cfg[3].type, C_END);
    // The list is read back into parameters before it is freed, and the encoding must match the
    // text decoded above.
    game_params *back = g->custom_params(cfg);
    e = g->encode_params(back, true);
    EXPECT_STREQ(e, "9x5du");
    sfree(e);
    free_cfg(cfg);
    g->free_params(back);
    g->free_params(p);

    const char *names[] = {"7x7 Normal", "7x7 Unreasonable", "10x10 Normal", "15x15 Normal"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 4u);
    for (size_t i = 0; i < presets.size(); i++)
        EXPECT_EQ(presets[i].name, names[i]);
}

TEST(DotregionParams, DescriptionMessages)
{
    const game *g = dotregion();
    game_params *p = g->default_params();
    g->decode_params(p, "3x3");
    // A 3x3 board has 5*5 = 25 interior spaces. "z" leaves all of them empty and "y" puts a dot on
    // the last one, while "yb" and "za" need a dot beyond it. "ab" puts dots at (1, 1) and (3, 1),
    // which share no tile; "aa" adds (2, 1) and "af" adds (2, 2), both touching the first dot's
    // tile.
    struct Case {
        const char *desc, *msg;
    } cases[] = {
        {"m", nullptr},
        {"a", nullptr},
        {"z", nullptr},
        {"", nullptr},
        {"ab", nullptr},          /* dots on neighbouring tiles */
        {"aa", "Dots too close together"}, /* a tile and its right edge */
        {"af", "Dots too close together"}, /* a tile and its bottom-right corner */
        {"za", "Too much data to fit in grid"},
        {"yb", "Too much data to fit in grid"},
        {"y", nullptr},
        {"x", nullptr},
        {"m1", "Invalid characters in game description"},
        {"Z", "Invalid characters in game description"},
        {"m;", "Invalid characters in game description"},
        {"M", nullptr},
    };
    for (const Case &c : cases) {
        const char *msg = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.desc;
    }
    /* "m" is the 13th interior space, the centre tile; "a" the first. */
    EXPECT_EQ(parse_id("3x3:m").dots(), std::vector<int>{3 * 7 + 3});
    game_state *st = g->new_game(nullptr, p, "m");
    char *t = g->game_text_format(st);
    // Edges that are not drawn appear as blanks, so at the start only the outer frame, the
    // vertices and the dot show.
    EXPECT_STREQ(t, "+-+-+-+\n|     |\n+ + + +\n|  o  |\n+ + + +\n|     |\n+-+-+-+\n");
    sfree(t);
    g->free_game(st);
    g->free_params(p);
}

TEST(DotregionParams, HostileInputNeverCrashes)
{
    const game *g = dotregion();
    // A fixed seed makes the random texts the same on each run, so a failure can be repeated.
    random_state *rs = random_new("fuzz", 4);
    // Characters the formats use are mixed with ones they do not, among them a control character
    // and a byte outside ASCII.
    const char alphabet[] = "0123456789abcdemyzAMYZxdnuSEUMAa;,-+ \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "5x4");
    game_state *st = g->new_game(nullptr, p, "gcm");
    HostileText h;
    h.alphabet = alphabet;
    h.short_len = 20;
    h.long_len = 300;
    h.full_params = false;
    // For boards that random text manages to create, the solver is run as well. Its answer does
    // not matter and may be null; it only has to return.
    h.on_new_game = [g](game_state *t, const std::string &) {
        const char *err = nullptr;
        char *m = g->solve_game(t, t, nullptr, &err);
        sfree(m);
    };
    feed_hostile_text(g, p, st, nullptr, h, rs);
    // Empty spaces may run on past the end of the grid. Only a dot that falls outside it is
    // refused, as the same text with an "a" added shows.
    std::string longdesc(200000, 'z');
    EXPECT_EQ(g->validate_desc(p, longdesc.c_str()), nullptr);
    EXPECT_STREQ(g->validate_desc(p, (longdesc + "a").c_str()), "Too much data to fit in grid");
    // The 20000 toggles are an even number, but only acceptance of a very long move is tested, not
    // the position it gives.
    std::string longmove = "S";
    for (int i = 0; i < 20000; i++)
        longmove += ";E1,2";
    game_state *m = g->execute_move(st, longmove.c_str());
    ASSERT_NE(m, nullptr);
    g->free_game(m);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(DotregionDraw, StartDragAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"7x7dn", "15x15dn", "3x3dn"}) {
        std::string id = generate_id(dotregion(), params, "draw");
        SCOPED_TRACE(id);
        Played pl(id);
        int ts = pl.ts();
        // The drawing is the board plus a margin of one tile on each side, which is also what
        // Played::px assumes.
        EXPECT_EQ(pl.tm.area_w, (pl.pz.w + 2) * ts);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GE(pl.tm.rec.count("circle"), (int)pl.pz.dots().size());
        EXPECT_GE(pl.tm.rec.count("update"), pl.pz.w * pl.pz.h);

        /* A drag frame: the arrow follows the pointer, even far off. */
        int d = pl.pz.dots()[0];
        // Emptying the recorder makes the count of lines below speak for the drag frames alone.
        pl.tm.rec.clear();
        pl.key(pl.px(d % pl.pz.sx), pl.px(d / pl.pz.sx), MOUSE_PRESS_RIGHT);
        pl.key(-500, 100000, MOUSE_DRAG_RIGHT);
        pl.key(pl.px(1), pl.px(1), MOUSE_DRAG_RIGHT);
        EXPECT_GT(pl.tm.rec.count("line"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        pl.key(-5, -5, MOUSE_RELEASE_RIGHT);
        /* The cursor mark on an edge. */
        pl.key(0, 0, CURSOR_RIGHT);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);

        /* Complete it and look at the flash frames. */
        std::string move = solve_move(id).substr(1);
        // Dropping the S makes this an ordinary move, since a solver's move would not flash. The
        // semicolon after it has to go as well, because the game refuses an empty element.
        if (!move.empty() && move[0] == ';')
            move = move.substr(1);
        ASSERT_EQ(midend_apply_move(pl.tm.me, move.c_str()), nullptr);
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        // Three steps of 0.15 seconds stay within the flash, and each must redraw something.
        for (int f = 0; f < 3; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.15F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0);
        }
        /* Nothing new: nothing drawn but the cursor mark. */
        midend_timer(pl.tm.me, 1.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_LE(pl.tm.rec.count("update"), 2);
    }
}

TEST(DotregionDraw, FinishedRegionsAreFilledByDotColour)
{
    /* A black centre dot: the finished board is dark with black grid
     * lines; a white one is white with grey lines. */
    for (const char *id : {"3x3:M", "3x3:m"}) {
        Played pl(id);
        int ts = pl.ts();
        bool black = id[4] == 'M';
        // The first press draws an edge and the second removes it. The board has then no inner
        // edges and a dot in its centre, which is the finished position, reached by a move.
        pl.key(pl.px(1), pl.px(2), MOUSE_PRESS_LEFT);
        pl.tm.rec.clear();
        pl.key(pl.px(1), pl.px(2), MOUSE_PRESS_LEFT);
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        midend_timer(pl.tm.me, 0.2F); /* the "on" frame of the flash */
        bool fill = false, lines = false;
        // A rect call records x, y, width, height and colour. The first test looks for the top
        // left tile filled over its full size, and the second for the one pixel wide line down its
        // left side. The colour numbers are positions in the palette checked by the next test.
        for (const DrawCall &c : pl.tm.rec.of("rect")) {
            if (c.args[0] == ts && c.args[1] == ts && c.args[2] == ts && c.args[3] == ts &&
                c.args[4] == (black ? 2 : 1))
                fill = true;
            if (c.args[0] == ts && c.args[1] == ts && c.args[2] == 1 && c.args[3] == ts &&
                c.args[4] == (black ? 4 : 5))
                lines = true;
        }
        EXPECT_TRUE(fill) << id;
        EXPECT_TRUE(lines) << id;
    }
}

TEST(DotregionDraw, PaletteAndRecord)
{
    const game *g = dotregion();
    EXPECT_STREQ(g->name, "Dotregion");
    EXPECT_STREQ(g->help_topic, "games.dotregion");
    EXPECT_EQ(g->preferred_tilesize, 32);
    EXPECT_TRUE(g->can_solve);
    EXPECT_TRUE(g->can_format_as_text_ever);
    EXPECT_FALSE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0);
    // r is the background level, and the greys in the list are fractions of it.
    const float r = 0.75F;
    check_palette(g, {r, r, r, 1, 1, 1, 0.3F * r, 0.3F * r, 0.3F * r, 1, 1, 1, 0, 0, 0,
                      0.8F * r, 0.8F * r, 0.8F * r, 0, 0, 0, 0, 0, 0,
                      1.0F, 0.38F, 0.0F});
}

TEST(DotregionPlay, HeldDotsRefuseDragsAndHints)
{
    /* A held dot exists only through a stored move; no button may then
     * make a move the position refuses. */
    Played pl("3x3:m");
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M3,3"), nullptr);
    // Counted after the hold, which is itself a move in the history, so the attempts below must
    // leave the number exactly here.
    int n = midend_nstates(pl.tm.me);
    pl.key(pl.px(3), pl.px(3), MOUSE_PRESS_RIGHT);
    pl.key(pl.px(1), pl.px(1), MOUSE_DRAG_RIGHT);
    pl.key(pl.px(1), pl.px(1), MOUSE_RELEASE_RIGHT);
    pl.key(0, 0, 'h');
    for (int i = 0; i < 2; i++) {
        pl.key(0, 0, CURSOR_DOWN);
        pl.key(0, 0, CURSOR_RIGHT);
    }
    pl.key(0, 0, CURSOR_SELECT);
    pl.key(0, 0, CURSOR_UP);
    pl.key(0, 0, CURSOR_LEFT);
    pl.key(0, 0, CURSOR_UP);
    pl.key(0, 0, CURSOR_LEFT);
    pl.key(0, 0, CURSOR_SELECT);
    EXPECT_EQ(midend_nstates(pl.tm.me), n);
    /* Released, the dot takes tiles again. */
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M3,3"), nullptr);
    pl.key(0, 0, 'h');
    // One new position comes from the move that releases the dot and one from the hint.
    EXPECT_EQ(midend_nstates(pl.tm.me), n + 2);
}

TEST(DotregionDraw, ANewTileSizeRedrawsEverything)
{
    Played pl(generate_id(dotregion(), "7x7dn", "resize"));
    // Shows the cursor, so that its mark is part of the frames drawn at both sizes.
    pl.key(0, 0, CURSOR_RIGHT);
    for (int box : {160, 320}) {
        int w = box, h = box * 3 / 4;
        // w and h go in as the space available and come back as the size actually used, which is
        // then a whole number of tiles: 7 for the board and 2 for the margins.
        midend_size(pl.tm.me, &w, &h, false);
        pl.tm.rec.clear();
        midend_force_redraw(pl.tm.me);
        EXPECT_EQ(w, 9 * pl.ts());
        check_frames(pl.tm.rec, w, h);
        // Each of the 7*7 = 49 tiles must be drawn again, because what was on the screen before
        // has the wrong size.
        EXPECT_GE(pl.tm.rec.count("update"), 49);
    }
}

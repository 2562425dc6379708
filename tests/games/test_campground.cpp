/*
 * Tests of Campground: generation, solving, play through the mid-end,
 * drawing and hostile input.
 *
 * The rules are judged with this file's own model (its own description
 * reader, rule checker with a bipartite matching, and a counter of tent
 * layouts by backtracking), not with the game's completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../../games/campground.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *campground() { return find_game("campground"); }

// The numbers matter, not just the names: bytes() hands these codes straight to campground_solve,
// and the tests compare its output cells with TE, so the values have to agree with the ones the
// game uses.
enum { BL = 0, TR = 1, TE = 2, GR = 3 };

// A puzzle as the tests see it. The number of column x is nums[x] and the number of row y is
// nums[w + y]. at() does no bounds check, so callers near an edge ask in() first.
struct Puz {
    int w = 0, h = 0;
    std::vector<int> cells; /* row-major */
    std::vector<int> nums;  /* columns, then rows */
    int at(int x, int y) const { return cells[(size_t)(y * w + x)]; }
    bool in(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
};

/* The test's own reading of "WxH:desc". */
Puz parse_id(const std::string &id)
{
    // Needs a well-formed id. The checks are EXPECT and not ASSERT because an ASSERT cannot return
    // from a function that yields a value, so after a failure the parse simply carries on with
    // what it has.
    Puz p;
    size_t colon = id.find(':');
    EXPECT_NE(colon, std::string::npos) << id;
    EXPECT_EQ(std::sscanf(id.c_str(), "%dx%d", &p.w, &p.h), 2) << id;
    std::string desc = id.substr(colon + 1);
    // A letter stands for a run of blanks followed by a tree: '_' is no blank, 'a' one, 'b' two.
    // In "4x4:_dj" the '_' puts a tree at cell 0 (pos 1), 'd' skips four to cell 5 (pos 6), and
    // 'j' skips ten to 16, the end of the grid.
    int n = p.w * p.h, pos = 0;
    p.cells.assign((size_t)n, BL);
    size_t i = 0;
    for (; i < desc.size() && desc[i] != ','; i++) {
        char c = desc[i];
        // 'z' is the one letter without a tree: it only adds 25 blanks, so longer gaps are built
        // by putting it in front of another letter.
        if (c == 'z') {
            pos += 25;
            continue;
        }
        // A mark changes the cell just placed, at pos - 1, from a tree into a given tent or given
        // grass. It therefore has to follow a letter that placed something.
        if (c == '!' || c == '-') {
            p.cells[(size_t)(pos - 1)] = c == '!' ? TE : GR;
            continue;
        }
        pos += c == '_' ? 0 : c - 'a' + 1;
        // The last run ends on an imaginary tree one past the grid. That is the only overrun
        // accepted, and nothing is stored for it.
        if (pos < n)
            p.cells[(size_t)pos] = TR;
        else
            EXPECT_EQ(pos, n) << id;
        pos++;
    }
    // One more than n, because the imaginary tree at cell n is stepped over like a real one. A
    // description that is too short or too long ends on another value.
    EXPECT_EQ(pos, n + 1) << id;
    while (i < desc.size()) {
        EXPECT_EQ(desc[i], ',');
        i++;
        // atoi stops at the next comma, and the inner loop then moves i there, so each pass of the
        // outer loop starts on a comma and takes one number.
        p.nums.push_back(std::atoi(desc.c_str() + i));
        while (i < desc.size() && desc[i] != ',')
            i++;
    }
    EXPECT_EQ((int)p.nums.size(), p.w + p.h) << id;
    return p;
}

/* Kuhn's augmenting paths: trees matched to orthogonally adjacent tents. */
bool augment(const Puz &p, const std::vector<int> &g, int tree, std::vector<int> &tent_of,
             std::vector<bool> &seen)
{
    static const int D[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    // Tries to give the tree a tent, if need be by moving the tree that holds it to another one.
    // tent_of maps a tent cell to its tree, or -1 while free, and keeps its pairs between calls;
    // seen belongs to one search only.
    int x = tree % p.w, y = tree / p.w;
    for (auto &d : D) {
        int nx = x + d[0], ny = y + d[1];
        if (!p.in(nx, ny))
            continue;
        int c = ny * p.w + nx;
        if (g[(size_t)c] != TE || seen[(size_t)c])
            continue;
        // Marked before the recursion: otherwise two trees sharing the same tents would push each
        // other back and forth without end.
        seen[(size_t)c] = true;
        // A taken tent can still be used if its present tree finds another. Say tree A holds the
        // tent between A and B: when B asks for it, A is asked to move to a second tent, and only
        // if it can does B get this one.
        if (tent_of[(size_t)c] < 0 || augment(p, g, tent_of[(size_t)c], tent_of, seen)) {
            tent_of[(size_t)c] = tree;
            return true;
        }
    }
    return false;
}

/* The rules: line counts, no two tents touching (diagonals too), and a
 * one-to-one pairing of trees with neighbouring tents. */
bool complete(const Puz &p, const std::vector<int> &g)
{
    // Blank and grass count alike here; only tents and trees decide. The cheap tests come first
    // and the matching last, since it is needed only when the counts and spacing are already
    // right.
    int trees = 0, tents = 0;
    std::vector<int> cols((size_t)p.w, 0), rows((size_t)p.h, 0);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            int v = g[(size_t)(y * p.w + x)];
            trees += v == TR;
            if (v != TE)
                continue;
            tents++;
            cols[(size_t)x]++;
            rows[(size_t)y]++;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if ((dx || dy) && p.in(x + dx, y + dy) &&
                        g[(size_t)((y + dy) * p.w + x + dx)] == TE)
                        return false;
        }
    // Equal totals make the matching below enough: once each tree has a tent of its own, no tent
    // can be left over without a tree.
    if (trees != tents)
        return false;
    for (int x = 0; x < p.w; x++)
        if (cols[(size_t)x] != p.nums[(size_t)x])
            return false;
    for (int y = 0; y < p.h; y++)
        if (rows[(size_t)y] != p.nums[(size_t)(p.w + y)])
            return false;
    std::vector<int> tent_of(g.size(), -1);
    for (int i = 0; i < p.w * p.h; i++) {
        if (g[(size_t)i] != TR)
            continue;
        // A fresh seen for each tree, while tent_of carries over, so later trees can rearrange the
        // pairs made by earlier ones.
        std::vector<bool> seen(g.size(), false);
        if (!augment(p, g, i, tent_of, seen))
            return false;
    }
    return true;
}

/* Counts the tent layouts that satisfy every rule (up to limit),
 * keeping the first in first. Backtracks cell by cell in row-major order
 * with the line counts and the no-touching rule as pruning. */
struct Counter {
    // g, cols and rows describe the partial layout and change together: run() adds to all three
    // when it places a tent and takes the same amounts back afterwards. p is a reference, so the
    // puzzle has to outlive the counter.
    const Puz &p;
    std::vector<int> g, cols, rows, first;
    int found = 0, limit;
    Counter(const Puz &pz, int lim) : p(pz), limit(lim)
    {
        // Only the trees are kept. Tents or grass given in the description are wiped, so the
        // search starts from the trees and numbers alone and not from a position that is partly
        // filled.
        g = p.cells;
        for (int &v : g)
            if (v != TR)
                v = BL;
        cols.assign((size_t)p.w, 0);
        rows.assign((size_t)p.h, 0);
    }
    bool near_tree(int x, int y) const
    {
        return (p.in(x, y - 1) && p.at(x, y - 1) == TR) || (p.in(x - 1, y) && p.at(x - 1, y) == TR) ||
            (p.in(x + 1, y) && p.at(x + 1, y) == TR) || (p.in(x, y + 1) && p.at(x, y + 1) == TR);
    }
    bool tent(int x, int y) const { return p.in(x, y) && g[(size_t)(y * p.w + x)] == TE; }
    /* Every tree of row y has a tent beside it (all its neighbours set). */
    bool trees_served(int y) const
    {
        // Looks one row down as well, which is why run() asks about row y - 2 when it enters row
        // y: the rows up to y - 1 are settled by then. Trees in the last row are left to
        // complete().
        for (int x = 0; x < p.w; x++)
            if (p.at(x, y) == TR && !tent(x, y - 1) && !tent(x - 1, y) && !tent(x + 1, y) &&
                !tent(x, y + 1))
                return false;
        return true;
    }
    void run(int i)
    {
        // Once the limit is reached the open branches return at once, so an ambiguous puzzle does
        // not cost a full search.
        if (found >= limit)
            return;
        int x = i % p.w, y = i / p.w;
        // Also true for i == w * h, where y equals h: the last row gets its count checked here
        // before the whole grid is judged.
        if (i > 0 && x == 0) {
            /* Row y - 1 is finished. */
            if (rows[(size_t)(y - 1)] != p.nums[(size_t)(p.w + y - 1)])
                return;
            // Tents in a column cannot be next to each other, so the h - y rows left hold at most
            // half of them, rounded up. With h = 4 and y = 1, three rows are left and (4 - 1 + 1)
            // / 2 = 2 more tents fit.
            for (int c = 0; c < p.w; c++)
                if (cols[(size_t)c] + (p.h - y + 1) / 2 < p.nums[(size_t)c])
                    return;
            if (y >= 2 && !trees_served(y - 2))
                return;
        }
        // Has to come before the row test below, which would read rows[h], one past the end.
        // complete() is still needed here because the pruning never checks the one-to-one pairing.
        if (i == p.w * p.h) {
            if (complete(p, g)) {
                if (found++ == 0)
                    first = g;
            }
            return;
        }
        // The same bound along the row, with cell x itself still open: w - x cells are left. For w
        // = 8 and x = 5 that is three cells and at most (8 - 5 + 1) / 2 = 2 tents.
        if (rows[(size_t)y] + (p.w - x + 1) / 2 < p.nums[(size_t)(p.w + y)])
            return;
        // Only the four neighbours already visited are tested for touching; the other four come
        // later in row-major order and are still blank. The count tests are strict because this
        // tent would add one to both lines.
        if (g[(size_t)i] != TR && near_tree(x, y) && rows[(size_t)y] < p.nums[(size_t)(p.w + y)] &&
            cols[(size_t)x] < p.nums[(size_t)x] && !tent(x - 1, y) && !tent(x - 1, y - 1) &&
            !tent(x, y - 1) && !tent(x + 1, y - 1)) {
            g[(size_t)i] = TE;
            rows[(size_t)y]++;
            cols[(size_t)x]++;
            run(i + 1);
            g[(size_t)i] = BL;
            rows[(size_t)y]--;
            cols[(size_t)x]--;
        }
        // The branch without a tent. The one above has undone its changes by now, so this one
        // starts from the same position.
        run(i + 1);
    }
};

int count_layouts(const Puz &p, std::vector<int> *first = nullptr)
{
    // A limit of two is enough to tell a unique puzzle from an ambiguous one: the result is 0, 1,
    // or 2 for two or more. With no layout found, first comes back empty.
    Counter c(p, 2);
    c.run(0);
    if (first)
        *first = c.first;
    return c.found;
}

/* Applies a move text with the test's own reading; false if refused. */
bool apply_move(const Puz &p, std::vector<int> &g, const std::string &m)
{
    // Works on a copy, so a refused move leaves g as it was even if its first parts were good.
    std::vector<int> out = g;
    size_t i = 0;
    while (true) {
        // Catches the empty move and also a trailing ';': after "T2,0;" the loop comes back here
        // with nothing left to read.
        if (i >= m.size())
            return false;
        char c = m[i];
        // Turns everything but the trees to grass, tents included, so in a solution such as
        // "S;T1,0" the 'S' has to come first and the tents after it.
        if (c == 'S') {
            for (int &v : out)
                if (v != TR)
                    v = GR;
            i++;
        } else if (c == 'T' || c == 'B' || c == 'N') {
            int x, y, len = 0;
            // %n stores how many characters were read and is not counted in the return value, so
            // success is still 2. For "T2,0;B2,0" len is 3 and i moves on by 4, to the ';'.
            if (std::sscanf(m.c_str() + i + 1, "%d,%d%n", &x, &y, &len) != 2)
                return false;
            if (!p.in(x, y) || out[(size_t)(y * p.w + x)] == TR)
                return false;
            out[(size_t)(y * p.w + x)] = c == 'T' ? TE : c == 'B' ? BL : GR;
            i += 1 + (size_t)len;
        } else {
            return false;
        }
        if (i == m.size())
            break;
        if (m[i++] != ';')
            return false;
    }
    g = out;
    return true;
}

std::vector<unsigned char> bytes(const std::vector<int> &g)
{
    return std::vector<unsigned char>(g.begin(), g.end());
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(CampgroundGenerate, EveryPresetGivesAUniqueLayoutOfItsDifficulty)
{
    // Parameters and name are joined into one string so that a single comparison fixes the
    // contents and the order of the preset menu. The loop below cuts the name off again.
    std::vector<std::string> presets;
    for (const PresetInfo &pr : game_presets(campground()))
        presets.push_back(pr.params + "|" + pr.name);
    std::vector<std::string> want = {"8x8de|8x8 Easy",     "8x8dt|8x8 Tricky",
                                     "10x10de|10x10 Easy", "10x10dt|10x10 Tricky",
                                     "15x15de|15x15 Easy", "15x15dt|15x15 Tricky"};
    ASSERT_EQ(presets, want);
    const game *g = campground();
    for (std::string params : presets) {
        params = params.substr(0, params.find('|'));
        bool tricky = params.back() == 't';
        // atoi stops at the 'x', so this is the width; the presets are square and w serves for the
        // height too.
        int w = std::atoi(params.c_str());
        // Fewer seeds for larger grids, to hold down the time of the sweep. The long run takes ten
        // times as many of each.
        int seeds = w <= 8 ? 120 : w <= 10 ? 80 : 50;
        if (long_tests_wanted())
            seeds *= 10;
        for (int s = 0; s < seeds; s++) {
            std::string seed = "sweep-" + std::to_string(s), aux;
            std::string id = generate_id(g, params, seed, &aux);
            SCOPED_TRACE(params + "#" + seed + " -> " + id);
            ASSERT_FALSE(id.empty());
            Puz p = parse_id(id);
            ASSERT_EQ(p.w, w);
            ASSERT_EQ(p.h, w);
            int trees = (int)std::count(p.cells.begin(), p.cells.end(), TR);
            // One tree to five cells, rounded down: 12 on 8x8, 20 on 10x10 and 45 on 15x15.
            EXPECT_EQ(trees, w * w / 5);

            /* Exactly one layout, and it is the stored solution. */
            std::vector<int> only;
            // An ASSERT, since the checks that follow index only, which is empty when no layout
            // was found.
            ASSERT_EQ(count_layouts(p, &only), 1);
            std::vector<int> solved = p.cells;
            // aux, the stored solution, is itself a move text, so it can be played on the clues
            // with the test's own reader. Only tents are compared, because the counter leaves the
            // other cells blank where the move has grass.
            ASSERT_TRUE(apply_move(p, solved, aux)) << aux;
            for (size_t i = 0; i < solved.size(); i++)
                EXPECT_EQ(solved[i] == TE, only[i] == TE) << i;

            /* Solvable at its level, and a Tricky one not at Easy. */
            std::vector<unsigned char> in = bytes(p.cells), out(in.size());
            // The last argument is the level the solver may use, 0 for Easy and 1 for Tricky. It
            // returns 1 when it finds the solution and 2 when it gets stuck, which is how a Tricky
            // grid is shown to be beyond Easy.
            EXPECT_EQ(campground_solve(w, w, in.data(), p.nums.data(), out.data(), tricky ? 1 : 0),
                      1);
            for (size_t i = 0; i < out.size(); i++)
                EXPECT_EQ(out[i] == TE, only[i] == TE) << i;
            if (tricky) {
                EXPECT_EQ(campground_solve(w, w, in.data(), p.nums.data(), out.data(), 0), 2);
            }

            /* Through the mid-end, from the seed (with the stored solution)
             * and from the bare description (solved by the solver). */
            for (const std::string &start : {params + "#" + seed, id}) {
                TestMidend tm(g, false);
                ASSERT_EQ(midend_game_id(tm.me, start.c_str()), nullptr);
                midend_new_game(tm.me);
                std::vector<int> pos = p.cells;
                // Makes the final check mean something: the clues alone must not pass as complete,
                // so it is the solve move that finishes the grid.
                EXPECT_FALSE(complete(p, pos));
                ASSERT_EQ(midend_solve(tm.me), nullptr);
                ASSERT_TRUE(apply_move(p, pos, last_move_text(tm.me)));
                EXPECT_TRUE(complete(p, pos));
            }
        }
    }
}

TEST(CampgroundGenerate, SameSeedSamePuzzleAndSmallGridsAreEasy)
{
    const game *g = campground();
    for (const char *p : {"8x8de", "10x10dt", "15x15dt"}) {
        std::string a1, a2;
        // The stored solution is compared too, so both the description and aux have to depend on
        // nothing but the parameters and the seed.
        EXPECT_EQ(generate_id(g, p, "repeat", &a1), generate_id(g, p, "repeat", &a2));
        EXPECT_EQ(a1, a2);
    }
    /* Pinned: a seed must give this on every machine. */
    EXPECT_EQ(generate_id(g, "8x8de", "pinned"), "8x8:bhbbckddbddcc,1,2,2,1,1,3,0,2,1,2,1,1,2,2,0,3");
    EXPECT_EQ(generate_id(g, "10x10dt", "pinned"), 
              "10x10:bc_embgd__bjk_bd_egba,3,1,3,1,2,2,2,2,1,3,4,0,1,2,3,1,2,2,1,4");

    /* A 4 x 4 Tricky request is generated as Easy: the same puzzle as
     * the Easy request of the seed, solvable at Easy. Only when both sides
     * are at most four: 5 x 4 stays Tricky. */
    for (int s = 0; s < 30; s++) {
        std::string seed = "small-" + std::to_string(s);
        std::string id = generate_id(g, "4x4dt", seed);
        // Compares the whole id, whose parameter part is the size alone; the level that was asked
        // for does not show in it, so equal ids mean the same grid and numbers.
        EXPECT_EQ(id, generate_id(g, "4x4de", seed));
        Puz p = parse_id(id);
        EXPECT_EQ(count_layouts(p), 1);
        std::vector<unsigned char> in = bytes(p.cells), out(in.size());
        EXPECT_EQ(campground_solve(4, 4, in.data(), p.nums.data(), out.data(), 0), 1);
    }
    Puz p = parse_id(generate_id(g, "5x4dt", "wide"));
    std::vector<unsigned char> in = bytes(p.cells), out(in.size());
    // Stuck at Easy but solved at Tricky, which shows that the level asked for was really kept at
    // this size.
    EXPECT_EQ(campground_solve(5, 4, in.data(), p.nums.data(), out.data(), 0), 2);
    EXPECT_EQ(campground_solve(5, 4, in.data(), p.nums.data(), out.data(), 1), 1);
}

TEST(CampgroundSolve, CommandLineSolveCompletes)
{
    const game *g = campground();
    for (const char *params : {"8x8dt", "10x10de", "15x15dt"}) {
        std::string id = generate_id(g, params, "cli");
        RunResult r = run_cli({"solve", "campground", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the first line of the output is the move; it is played on the clues and judged by
        // complete(), so the program's own opinion of its answer is not relied on.
        std::string move = r.out.substr(0, r.out.find('\n'));
        Puz p = parse_id(id);
        std::vector<int> pos = p.cells;
        ASSERT_TRUE(apply_move(p, pos, move)) << move;
        EXPECT_TRUE(complete(p, pos)) << id;
    }
}

TEST(CampgroundSolve, SolverVerdictsWithoutAStoredSolution)
{
    const game *g = campground();

    /* Solved: a tree at (1, 1) whose numbers put the tent above it. */
    {
        TestMidend tm(g, false);
        // 'e' skips five blanks to cell 5, which is (1, 1). Column 1 and row 0 want one tent each
        // and the other lines none, so (1, 0) is the only place.
        ASSERT_EQ(midend_game_id(tm.me, "4x4:ej,0,1,0,0,1,0,0,0"), nullptr);
        midend_new_game(tm.me);
        ASSERT_EQ(midend_solve(tm.me), nullptr);
        EXPECT_EQ(last_move_text(tm.me), "S;T1,0");
    }
    /* Contradiction: the numbers ask for a tent far from the only tree. */
    {
        TestMidend tm(g, false);
        // The tree is cell 0, but column 3 and row 3 ask for the tent, which would put it at (3,
        // 3), out of the tree's reach.
        ASSERT_EQ(midend_game_id(tm.me, "4x4:_o,0,0,0,1,0,0,0,1"), nullptr);
        midend_new_game(tm.me);
        EXPECT_STREQ(midend_solve(tm.me), "This puzzle is not self-consistent");
    }
    /* A tent given by the description pairs with the only tree and
     * leaves no cell open, yet the numbers want no tent: no solution,
     * even though nothing is left to deduce. */
    {
        Puz p = parse_id("4x4:__!n,0,0,0,0,0,0,0,0");
        EXPECT_EQ(p.at(1, 0), TE);
        EXPECT_EQ(count_layouts(p), 0);
        TestMidend tm(g, false);
        ASSERT_EQ(midend_game_id(tm.me, "4x4:__!n,0,0,0,0,0,0,0,0"), nullptr);
        midend_new_game(tm.me);
        EXPECT_STREQ(midend_solve(tm.me), "This puzzle is not self-consistent");
    }
    /* Stuck: two trees one above the other, whose tents may stand left
     * and right in either order. */
    {
        // The trees are (1, 0) and (1, 1); columns 0 and 2 and rows 0 and 1 want one tent each.
        // Tents at (0, 0) and (2, 1) fit, and so do (2, 0) and (0, 1).
        Puz p = parse_id("4x4:acj,1,0,1,0,1,1,0,0");
        ASSERT_EQ(count_layouts(p), 2);
        TestMidend tm(g, false);
        ASSERT_EQ(midend_game_id(tm.me, "4x4:acj,1,0,1,0,1,1,0,0"), nullptr);
        midend_new_game(tm.me);
        EXPECT_STREQ(midend_solve(tm.me), "Unable to find a unique solution for this puzzle");
    }
}

/* ---------------------------------------------------------------------- */
/* Rules.                                                                 */

TEST(CampgroundRules, CompletionAgreesWithTheTestsOwnChecker)
{
    const game *g = campground();
    /* Pairing fails: both trees only reach the tent between them; the
     * other tent is beside no tree. Counts and spacing are right. Then
     * tents touching diagonally with every number right. */
    struct Fixture {
        // In the first fixture the trees are (0, 0) and (2, 0) with tents at (1, 0) and (3, 3). In
        // the second, trees (1, 0) and (2, 3) each have a tent, but (1, 1) and (2, 2) meet at a
        // corner. Each move is thus wrong in one respect only.
        const char *id, *move;
    } fixtures[] = {
        {"4x4:_am,0,1,0,1,1,0,0,1", "T1,0;T3,3"},
        {"4x4:ala,0,1,1,0,0,1,1,0", "T1,1;T2,2"},
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.id);
        Puz p = parse_id(f.id);
        std::vector<int> pos = p.cells;
        ASSERT_TRUE(apply_move(p, pos, f.move));
        EXPECT_FALSE(complete(p, pos));
        TestMidend tm(g, false);
        ASSERT_EQ(midend_game_id(tm.me, f.id), nullptr);
        midend_new_game(tm.me);
        // The move has to be accepted although it breaks the rules; only the missing flash tells
        // that the game does not take the position for solved.
        ASSERT_EQ(midend_apply_move(tm.me, f.move), nullptr);
        EXPECT_FALSE(midend_is_flashing(tm.me));
    }

    /* Random edits of generated solutions: the game's verdict (a flash on
     * the first completion) matches the model's on every one. */
    random_state *rs = random_new("agree", 5);
    int agree_complete = 0, agree_incomplete = 0;
    for (int s = 0; s < 60; s++) {
        std::string aux, id = generate_id(g, s % 2 ? "8x8dt" : "6x5de", "agree" + std::to_string(s), &aux);
        Puz p = parse_id(id);
        std::vector<int> pos = p.cells;
        ASSERT_TRUE(apply_move(p, pos, aux));
        for (int &v : pos)
            if (v == GR)
                v = BL;
        /* Move, remove or add a tent or two. */
        std::string move;
        // Zero, one or two edits. Zero leaves the solution whole, which supplies most of the
        // positions that must count as complete.
        int edits = (int)random_upto(rs, 3);
        std::vector<int> cells;
        for (int i = 0; i < p.w * p.h; i++)
            if (p.cells[(size_t)i] != TR)
                cells.push_back(i);
        for (int e = 0; e < edits; e++) {
            int c = cells[random_upto(rs, cells.size())];
            // The letter depends on the unedited solution, not on earlier edits, so drawing the
            // same cell twice repeats the same change and does not undo it.
            char letter = pos[(size_t)c] == TE ? 'B' : 'T';
            move += (move.empty() ? "" : ";") + std::string(1, letter) + std::to_string(c % p.w) +
                "," + std::to_string(c / p.w);
        }
        std::vector<int> target = pos;
        if (!move.empty()) {
            ASSERT_TRUE(apply_move(p, target, move));
        }
        bool want = complete(p, target);
        /* Start from every tent but one, then place it with the edit. */
        TestMidend tm(g, false);
        ASSERT_EQ(midend_game_id(tm.me, id.c_str()), nullptr);
        midend_new_game(tm.me);
        // The tents of the edited position go in as one move on a fresh game, so the flash answers
        // for exactly that position and not for one passed through on the way.
        std::string all;
        for (int i = 0; i < p.w * p.h; i++)
            if (target[(size_t)i] == TE)
                all += (all.empty() ? "" : ";") + std::string("T") + std::to_string(i % p.w) +
                    "," + std::to_string(i / p.w);
        ASSERT_FALSE(all.empty());
        ASSERT_EQ(midend_apply_move(tm.me, all.c_str()), nullptr);
        EXPECT_EQ(midend_is_flashing(tm.me), want) << id << " " << all;
        (want ? agree_complete : agree_incomplete)++;
    }
    random_free(rs);
    // Guards against an empty test: if the edits gave almost only one kind of position, agreement
    // would prove little.
    EXPECT_GT(agree_complete, 5);
    EXPECT_GT(agree_incomplete, 5);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// A running game together with the test's own view of it. The position is never asked of the game:
// pos() rebuilds it from the move history, so the tests can hold the game's behaviour against the
// test's reading of its moves.
struct Played {
    TestMidend tm;
    Puz p;
    explicit Played(const std::string &id) : tm(campground()), p(parse_id(id)) { tm.start(id); }

    std::vector<int> pos()
    {
        std::vector<int> g = p.cells;
        // State 0 is the start and has no move, hence the 1. The loop stops at the current
        // position, so undone moves that could still be redone are left out, and a restart goes
        // back to the clues.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            if (midend_movetype_at(tm.me, i) == RESTART) {
                g = p.cells;
                continue;
            }
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(p, g, m ? m : "")) << (m ? m : "");
        }
        return g;
    }
    int ts() { return midend_tilesize(tm.me); }
    // The centre of cell x, after a border of half a tile: with 32-pixel tiles, cell 0 is at 32
    // and cell 1 at 64. The border is the same above, so this serves for y as well.
    int px(int x) { return ts() / 2 + x * ts() + ts() / 2; }
    void click(int x, int y, int button)
    {
        midend_process_key(tm.me, px(x), px(y), button);
        // The key codes come in groups of three buttons: adding 3 to a press gives the drag of the
        // same button, adding 6 its release.
        midend_process_key(tm.me, px(x), px(y), button + 6);
    }
    void drag(int x0, int y0, int x1, int y1, int button)
    {
        midend_process_key(tm.me, px(x0), px(y0), button);
        midend_process_key(tm.me, px(x1), px(y1), button + 3);
        midend_process_key(tm.me, px(x1), px(y1), button + 6);
    }
    void key(int k) { midend_process_key(tm.me, 0, 0, k); }
    int cell(int x, int y) { return pos()[(size_t)(y * p.w + x)]; }
};

std::vector<int> solution_of(const std::string &id, const std::string &aux)
{
    Puz p = parse_id(id);
    std::vector<int> g = p.cells;
    EXPECT_TRUE(apply_move(p, g, aux));
    return g;
}

} // namespace

TEST(CampgroundPlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string aux, id = generate_id(campground(), "8x8de", "mouse", &aux);
    std::vector<int> sol = solution_of(id, aux);
    Played pl(id);
    int before = headless_completions;

    /* A right drag along the top row marks its blanks grass; a tent there
     * needs two left clicks then (grass, blank, tent). */
    pl.drag(0, 0, 7, 1, RIGHT_BUTTON); /* |dx| >= |dy|: stays on row 0 */
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(pl.cell(x, 0), pl.p.at(x, 0) == TR ? TR : GR) << x;
    int tents = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            if (sol[(size_t)(y * 8 + x)] != TE)
                continue;
            tents++;
            // Checked before each tent, so that neither the model nor the game may call the grid
            // finished until the last one is down.
            EXPECT_FALSE(complete(pl.p, pl.pos()));
            EXPECT_FALSE(midend_is_flashing(pl.tm.me));
            if (y == 0) {
                pl.click(x, y, LEFT_BUTTON);
                EXPECT_EQ(pl.cell(x, y), BL);
            }
            pl.click(x, y, LEFT_BUTTON);
            EXPECT_EQ(pl.cell(x, y), TE);
        }
    EXPECT_EQ(tents, 12);
    EXPECT_TRUE(complete(pl.p, pl.pos()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // Longer than the flash lasts, so a single call brings it to its end.
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    // Undoing the last tent must not flash; redoing it completes the grid again and does, and is
    // counted as a second completion further down.
    int n = midend_statepos(pl.tm.me);
    pl.key('u');
    EXPECT_EQ(midend_statepos(pl.tm.me), n - 1);
    EXPECT_FALSE(complete(pl.p, pl.pos()));
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    pl.key('r');
    EXPECT_TRUE(complete(pl.p, pl.pos()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 1.0F);

    /* Grass in a column over tents and trees leaves them alone; the
     * position stays completed and does not flash again. */
    pl.drag(3, 7, 3, 0, RIGHT_BUTTON);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    for (int y = 0; y < 8; y++) {
        int v = sol[(size_t)(y * 8 + 3)];
        EXPECT_EQ(pl.cell(3, y), v == TE || v == TR ? v : GR);
    }
    EXPECT_EQ(headless_completions, before + 2); /* the redo */
}

TEST(CampgroundPlay, ButtonsDoWhatTheTableSays)
{
    /* Trees at cells 0 and 5 of a 4 x 4. */
    Played pl("4x4:_dj,1,0,1,0,1,0,1,0");
    EXPECT_EQ(pl.p.at(0, 0), TR);
    EXPECT_EQ(pl.p.at(1, 1), TR);
    int n = midend_nstates(pl.tm.me);

    /* Left click on a blank: tent; again: blank. Right on a blank: grass;
     * right again: blank. Clicks on trees: nothing. */
    struct Step {
        int x, y, button;
        const char *move;
    } steps[] = {
        {2, 0, LEFT_BUTTON, "T2,0"},  {2, 0, LEFT_BUTTON, "B2,0"},
        {3, 3, RIGHT_BUTTON, "N3,3"}, {3, 3, LEFT_BUTTON, "B3,3"},
        {3, 3, RIGHT_BUTTON, "N3,3"}, {3, 3, RIGHT_BUTTON, "B3,3"},
        {0, 0, LEFT_BUTTON, nullptr}, {1, 1, RIGHT_BUTTON, nullptr},
    };
    for (const Step &s : steps) {
        pl.click(s.x, s.y, s.button);
        if (s.move) {
            EXPECT_EQ(midend_nstates(pl.tm.me), ++n);
            EXPECT_EQ(last_move_text(pl.tm.me), s.move);
        } else {
            EXPECT_EQ(midend_nstates(pl.tm.me), n);
        }
    }
    /* A right drag along a row: grass on its blanks only; a left drag
     * acts on its start cell alone; a drag that leaves the grid is
     * dropped; a steep drag follows the column. */
    pl.click(3, 1, LEFT_BUTTON);
    pl.drag(0, 1, 3, 1, RIGHT_BUTTON);
    EXPECT_EQ(last_move_text(pl.tm.me), "N0,1;N2,1");
    pl.drag(2, 2, 3, 2, LEFT_BUTTON);
    EXPECT_EQ(last_move_text(pl.tm.me), "T2,2");
    n = midend_nstates(pl.tm.me);
    // Pressed on the grid but dragged and released far to the right of it. No state may be added,
    // although the row passed over still has blanks.
    midend_process_key(pl.tm.me, pl.px(0), pl.px(3), RIGHT_BUTTON);
    midend_process_key(pl.tm.me, 1000, pl.px(3), RIGHT_DRAG);
    midend_process_key(pl.tm.me, 1000, pl.px(3), RIGHT_RELEASE);
    EXPECT_EQ(midend_nstates(pl.tm.me), n);
    // One column across but two rows up, so the drag is taken as vertical in column 0. (0, 1) is
    // already grass and is skipped, and the move lists its cells from the top whichever way the
    // drag went.
    pl.drag(0, 3, 1, 1, RIGHT_BUTTON);
    EXPECT_EQ(last_move_text(pl.tm.me), "N0,2;N0,3");
    /* Everything already marked: no move. */
    n = midend_nstates(pl.tm.me);
    pl.drag(0, 2, 0, 3, RIGHT_BUTTON);
    EXPECT_EQ(midend_nstates(pl.tm.me), n);
    /* The middle button and stray releases mean nothing; presses off the
     * grid start nothing. */
    pl.click(1, 0, MIDDLE_BUTTON);
    midend_process_key(pl.tm.me, pl.px(1), pl.px(0), LEFT_RELEASE);
    // Pixel (2, 2) lies in the border before the first cell. The press after it is far off in both
    // directions and must count as outside just the same.
    midend_process_key(pl.tm.me, 2, 2, LEFT_BUTTON);
    midend_process_key(pl.tm.me, 2, 2, LEFT_RELEASE);
    midend_process_key(pl.tm.me, -2000000000, 2000000000, LEFT_BUTTON);
    EXPECT_EQ(midend_nstates(pl.tm.me), n);
}

TEST(CampgroundPlay, CursorPlayCompletesAndUndoes)
{
    std::string aux, id = generate_id(campground(), "10x10dt", "cursor", &aux);
    std::vector<int> sol = solution_of(id, aux);
    Played pl(id);
    int before = headless_completions;

    /* Select first only shows the cursor; letters need it shown. */
    pl.key('T');
    // One state is the start alone: the letter did nothing, because the cursor is not shown yet.
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);
    pl.key(CURSOR_SELECT);
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);
    /* Clamped at the edges. */
    for (int i = 0; i < 3; i++) {
        pl.key(CURSOR_UP);
        pl.key(CURSOR_LEFT);
    }
    // The test's own record of where the cursor is. It starts at the corner because the extra
    // presses up and left must have had no effect; if the game wrapped round instead, the moves
    // below would land on the wrong cells.
    int cx = 0, cy = 0;
    auto go = [&](int x, int y) {
        while (cx < x) {
            pl.key(CURSOR_RIGHT);
            cx++;
        }
        while (cx > x) {
            pl.key(CURSOR_LEFT);
            cx--;
        }
        while (cy < y) {
            pl.key(CURSOR_DOWN);
            cy++;
        }
        while (cy > y) {
            pl.key(CURSOR_UP);
            cy--;
        }
    };
    bool first = true;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            int v = sol[(size_t)(y * 10 + x)];
            go(x, y);
            if (v == TR) {
                int n = midend_nstates(pl.tm.me);
                pl.key(CURSOR_SELECT);
                pl.key('N');
                EXPECT_EQ(midend_nstates(pl.tm.me), n);
            } else if (v == TE) {
                if (first) {
                    /* Select2 marks grass, again clears; 'N', 'B', 'T'. */
                    pl.key(CURSOR_SELECT2);
                    EXPECT_EQ(last_move_text(pl.tm.me), "N" + std::to_string(x) + "," + std::to_string(y));
                    pl.key(CURSOR_SELECT2);
                    EXPECT_EQ(last_move_text(pl.tm.me), "B" + std::to_string(x) + "," + std::to_string(y));
                    pl.key('N');
                    pl.key('B');
                    // 'T' puts the tent down and the select after it takes it away, so the cell is
                    // blank again for the ordinary select that follows for each tent.
                    pl.key('T');
                    pl.key(CURSOR_SELECT);
                    EXPECT_EQ(pl.cell(x, y), BL);
                    first = false;
                }
                pl.key(CURSOR_SELECT);
                EXPECT_EQ(pl.cell(x, y), TE);
            }
        }
    EXPECT_TRUE(complete(pl.p, pl.pos()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    pl.key('u');
    EXPECT_FALSE(complete(pl.p, pl.pos()));
    pl.key('r');
    EXPECT_TRUE(complete(pl.p, pl.pos()));
}

TEST(CampgroundPlay, SolveDoesNotFlashAndSaveFilesRoundTrip)
{
    const game *g = campground();
    std::string id = generate_id(g, "8x8dt", "solve");
    Played pl(id);
    pl.click(0, 0, RIGHT_BUTTON);
    int before = headless_completions;
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    // Solving reaches a finished grid but is not the player's success, so neither the flash nor
    // the completion count may react.
    EXPECT_EQ(headless_completions, before);
    std::vector<int> pos = pl.pos();
    EXPECT_TRUE(complete(pl.p, pos));
    // No blank is left, because the solve move fills the rest of the grid with grass and does not
    // only add tents.
    EXPECT_EQ(std::count(pos.begin(), pos.end(), BL), 0);

    std::string saved = serialise(pl.tm.me);
    TestMidend other(g);
    ASSERT_EQ(deserialise(other.me, saved), nullptr);
    EXPECT_EQ(midend_nstates(other.me), midend_nstates(pl.tm.me));
    // State 0 has no move text, so the comparison starts at 1.
    for (int i = 1; i < midend_nstates(pl.tm.me); i++)
        EXPECT_STREQ(midend_move_at(other.me, i), midend_move_at(pl.tm.me, i));
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

namespace {

/* The cell values drawn in the last frames: the fill colour of each cell's
 * tile, and whether a tent or tree shape was drawn over it. */
std::vector<int> drawn_cells(const RecordingDrawing &rec, int w, int h, int ts)
{
    // -1 stays for cells that were not drawn, so a caller can tell an untouched cell from a blank
    // one. A cell drawn more than once keeps its last look, so clear the recording first when one
    // frame is wanted.
    std::vector<int> ret((size_t)(w * h), -1);
    int cur = -1;
    for (const DrawCall &c : rec.calls) {
        // A cell's background is a square one pixel short of the tile, which leaves the grid line.
        // Its corner is at ts / 2 + x * ts + 1, and the next line turns that back into x. The
        // shapes that follow belong to this cell until the unclip.
        if (c.op == "rect" && c.args[2] == ts - 1 && c.args[3] == ts - 1) {
            int x = (c.args[0] - 1 - ts / 2) / ts, y = (c.args[1] - 1 - ts / 2) / ts;
            if (x >= w || y >= h) { /* a row's or column's number */
                cur = -1;
                continue;
            }
            cur = y * w + x;
            ret[(size_t)cur] = c.args[4] == 0 ? BL : GR;
        } else if (cur >= 0 && c.op == "circle") {
            // A tent is a triangle in colour 5. One drawn as an error has another colour and is
            // not recognised here, so this reader suits only positions without broken rules.
            ret[(size_t)cur] = TR;
        } else if (cur >= 0 && c.op == "polygon" && c.args[0] == 3 && c.args[1] == 5) {
            ret[(size_t)cur] = TE;
        } else if (c.op == "unclip") {
            cur = -1;
        }
    }
    return ret;
}

} // namespace

TEST(CampgroundDraw, StartDragAndFlashFramesStayInsideAndAreUpdated)
{
    for (const std::string &params : preset_params(campground())) {
        std::string aux, id = generate_id(campground(), params, "draw", &aux);
        SCOPED_TRACE(id);
        Played pl(id);
        const Puz &p = pl.p;
        int ts = pl.ts();
        // Half a tile of border before the grid and one and a half after it, where the numbers go.
        // Fifteen cells at 14 pixels take 210 + 7 + 21 = 238, within the 240 allowed; at 15 pixels
        // they would need 254.
        EXPECT_EQ(pl.tm.area_w, p.w * ts + ts / 2 + 3 * ts / 2);
        EXPECT_EQ(pl.tm.area_h, p.h * ts + ts / 2 + 3 * ts / 2);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        EXPECT_GE(ts, 12);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        /* Every cell drawn once, trees where the description has them;
         * every number written. */
        std::vector<int> cells = drawn_cells(pl.tm.rec, p.w, p.h, ts);
        for (int i = 0; i < p.w * p.h; i++)
            EXPECT_EQ(cells[(size_t)i], p.cells[(size_t)i] == TR ? TR : BL) << i;
        EXPECT_EQ(pl.tm.rec.count("text"), p.w + p.h);

        /* A running drag (the frame between press and release) already
         * shows the grass it would leave, and only those cells change. */
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.px(0), pl.px(p.h - 1), RIGHT_BUTTON);
        midend_process_key(pl.tm.me, pl.px(p.w - 1), pl.px(p.h - 1), RIGHT_DRAG);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        cells = drawn_cells(pl.tm.rec, p.w, p.h, ts);
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) {
                // Cells outside the bottom row must not be redrawn at all, and neither must its
                // trees; both stay -1.
                int want = y == p.h - 1 && p.at(x, y) == BL ? GR : -1;
                EXPECT_EQ(cells[(size_t)(y * p.w + x)], want) << x << "," << y;
            }
        midend_process_key(pl.tm.me, pl.px(p.w - 1), pl.px(p.h - 1), RIGHT_RELEASE);
        // Takes the grass back, so the flash below starts from the bare clues.
        midend_process_key(pl.tm.me, 0, 0, 'u');

        /* Flash frames: trees and tents shown as grass, except in the
         * middle tenth of a second. */
        std::vector<int> sol = solution_of(id, aux);
        std::string all;
        for (int i = 0; i < p.w * p.h; i++)
            if (sol[(size_t)i] == TE)
                all += (all.empty() ? "" : ";") + std::string("T") + std::to_string(i % p.w) +
                    "," + std::to_string(i / p.w);
        pl.tm.rec.clear();
        ASSERT_EQ(midend_apply_move(pl.tm.me, all.c_str()), nullptr);
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        // The steps add up to 0.05, 0.15 and 0.25 seconds, each in the middle of its phase, so
        // rounding cannot move a frame into the next one. The shapes show only in the second.
        struct Frame {
            float step;
            bool shapes;
        } frames[] = {{0.05F, false}, {0.1F, true}, {0.1F, false}};
        for (const Frame &f : frames) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, f.step);
            ASSERT_TRUE(midend_is_flashing(pl.tm.me));
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0);
            cells = drawn_cells(pl.tm.rec, p.w, p.h, ts);
            for (int i = 0; i < p.w * p.h; i++)
                if (sol[(size_t)i] == TR || sol[(size_t)i] == TE) {
                    EXPECT_EQ(cells[(size_t)i], f.shapes ? sol[(size_t)i] : GR) << i;
                }
        }
        // Brings the total to 0.45 seconds, past the end of the flash.
        midend_timer(pl.tm.me, 0.2F);
        EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    }
}

TEST(CampgroundDraw, CursorRedrawsOnlyItsCellsAndRecordIsRight)
{
    Played pl(generate_id(campground(), "8x8de", "cursor-draw"));
    int ts = pl.ts();
    pl.tm.rec.clear();
    pl.key(CURSOR_SELECT);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    // Showing the cursor touches one cell; moving it touches two, the one it leaves and the one it
    // enters, which must be columns 0 and 1.
    EXPECT_EQ(pl.tm.rec.count("update"), 1);
    pl.tm.rec.clear();
    pl.key(CURSOR_RIGHT);
    EXPECT_EQ(pl.tm.rec.count("update"), 2);
    std::vector<DrawCall> ups = pl.tm.rec.of("update");
    std::set<int> xs;
    for (const DrawCall &u : ups)
        xs.insert((u.args[0] - 1 - ts / 2) / ts);
    EXPECT_EQ(xs, (std::set<int>{0, 1}));
    /* A press hides the cursor. */
    pl.tm.rec.clear();
    pl.click(5, 5, RIGHT_BUTTON);
    EXPECT_GE(pl.tm.rec.count("update"), 2);

    const game *g = campground();
    EXPECT_STREQ(g->name, "Campground");
    EXPECT_STREQ(g->help_topic, "games.campground");
    EXPECT_EQ(g->preferred_tilesize, 32);
    EXPECT_TRUE(g->can_configure);
    EXPECT_TRUE(g->can_solve);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_FALSE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0);
    // Three values to a colour, in index order. Other tests rely on that order: index 1 is the
    // plain number colour, 5 the tent and 6 the red of a broken rule.
    check_palette(g, {0.75F, 0.75F, 0.75F, 0, 0, 0, 0.7F, 1, 0.5F,
                      0.6F,  0.4F,  0,     0, 0.7F, 0, 0.8F, 0.7F, 0, 1, 0, 0});
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions and moves.                                    */

TEST(CampgroundParams, DecodeEncodeConfigureAndValidate)
{
    const game *g = campground();
    struct Dec {
        const char *text, *enc;
    } decs[] = {
        {"8x8", "8x8dt"},  {"10x10dt", "10x10dt"}, {"10x10de", "10x10de"}, {"12", "12x12dt"},
        {"7x9dq", "7x9dt"}, {"5x6d", "5x6dt"},     {"x5", "0x5dt"},        {"", "0x0dt"},
        {"99999999999x4de", "2147483647x4de"},
    };
    for (const Dec &d : decs) {
        game_params *p = g->default_params();
        // Decoding first into 6x6 Tricky shows what the second text leaves alone: "8x8" has no
        // level and is expected to come out as "8x8dt". "12" sets both sides, and a number too
        // large for an int becomes 2147483647.
        g->decode_params(p, "6x6dt");
        g->decode_params(p, d.text);
        char *e = g->encode_params(p, true);
        EXPECT_STREQ(e, d.enc) << d.text;
        sfree(e);
        g->free_params(p);
    }
    game_params *p = g->default_params();
    char *e = g->encode_params(p, true);
    EXPECT_STREQ(e, "8x8de");
    sfree(e);
    // Without the full flag the level is left out. It matters only for generating, not for reading
    // a description.
    e = g->encode_params(p, false);
    EXPECT_STREQ(e, "8x8");
    sfree(e);
    g->decode_params(p, "9x7dt");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "9");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "7");
    EXPECT_STREQ(cfg[2].name, "Difficulty");
    EXPECT_STREQ(cfg[2].sval, ":Easy:Tricky");
    EXPECT_EQ(cfg[2].ival, 1);
    EXPECT_EQ(cfg[3].type, C_END);
    // One past the last choice, since the choices count from 0. custom_params takes it as it is,
    // and validate_params has to refuse it.
    cfg[2].ival = 2;
    game_params *bad = g->custom_params(cfg);
    EXPECT_STREQ(g->validate_params(bad, true), "Unknown difficulty rating");
    g->free_params(bad);
    cfg[2].ival = 1;
    game_params *back = g->custom_params(cfg);
    e = g->encode_params(back, true);
    EXPECT_STREQ(e, "9x7dt");
    sfree(e);
    free_cfg(cfg);
    g->free_params(back);
    g->free_params(p);

    const std::vector<ParamMessage> vals = {
        {"3x8", "Width and height must both be at least four"},
        {"8x3", "Width and height must both be at least four"},
        {"0", "Width and height must both be at least four"},
        {"1001x4", "Width and height must not be unreasonably large"},
        {"4x99999999999", "Width and height must not be unreasonably large"},
        {"4x4", nullptr}, {"20x20", nullptr}, {"15x15dt", nullptr},
        /* Larger grids take the generator minutes. */
        {"21x4", "Width and height must be at most 20"},
        {"4x1000dt", "Width and height must be at most 20"},
    };
    expect_param_messages(g, vals);
    /* A description of a grid too large to generate still loads. */
    game_params *q = g->default_params();
    // With the second argument false the limit of 20 is not applied, as it concerns only grids
    // that would have to be generated.
    g->decode_params(q, "1000x4");
    EXPECT_EQ(g->validate_params(q, false), nullptr);
    g->free_params(q);
}

TEST(CampgroundParams, DescriptionMessages)
{
    const game *g = campground();
    game_params *p = g->default_params();
    g->decode_params(p, "4x4");
    // Eight numbers for a 4 x 4. The shortened cases count characters in this string: 14 keep
    // seven numbers, and 15 keep a comma with no digit after it. 12345 is accepted, so a number is
    // not held against the size of the grid.
    const std::string nums = ",1,0,1,0,1,0,1,0";
    struct Case {
        // A null msg means that the description is valid. In "_di" the runs reach only cell 15,
        // one short of the end at 16; in "_dk" they reach 17, one beyond it.
        std::string desc;
        const char *msg;
    } cases[] = {
        {"_dj" + nums, nullptr},
        {"_!d-j" + nums, nullptr},  /* a tent and grass instead of trees */
        {"p" + nums, nullptr},      /* no tree: 15 blanks, then the end */
        {"_dj" + nums.substr(0, 14) + ",12345", nullptr},
        {"_dJ" + nums, "Invalid character in grid specification"},
        {"_d j" + nums, "Invalid character in grid specification"},
        {"_dj", "Not enough numbers given after grid specification"},
        {"_dj" + nums.substr(0, 15), "Not enough numbers given after grid specification"},
        {"_dj" + nums.substr(0, 14), "Not enough numbers given after grid specification"},
        {"_dj,1,0;1,0,1,0,1,0", "Invalid character in number list"},
        {"_dj,1,0,,1,0,1,0,1,0", "Invalid character in number list"},
        {"_dj,1,-1,1,0,1,0,1,0", "Invalid character in number list"},
        {"_dj,1,x,1,0,1,0,1,0", "Invalid character in number list"},
        {"_dj" + nums + ",", "Unexpected additional data at end of game description"},
        {"_dj" + nums + "x", "Unexpected additional data at end of game description"},
        /* Runs that fall short of the last cell or run past it. */
        {"_di" + nums, "Grid description does not fit the grid size"},
        {"_dk" + nums, "Grid description does not fit the grid size"},
        {"_dj_" + nums, "Grid description does not fit the grid size"},
        {"_dj!" + nums, "Grid description does not fit the grid size"},
        {"!dj" + nums, "Grid description does not fit the grid size"},
        {"_!!dj" + nums, "Grid description does not fit the grid size"},
        {"zzzz" + nums, "Grid description does not fit the grid size"},
        {"" + nums, "Grid description does not fit the grid size"},
        {std::string(100000, 'z') + "_" + nums, "Grid description does not fit the grid size"},
    };
    for (const Case &c : cases) {
        const char *msg = g->validate_desc(p, c.desc.c_str());
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.desc << ": " << msg;
    }

    /* The grid that the tent and grass letters make. */
    Played pl("4x4:_!d-j" + nums);
    EXPECT_EQ(pl.p.at(1, 1), GR);
    EXPECT_EQ(pl.p.at(0, 0), TE);
    TestMidend tm(g, false);
    EXPECT_STREQ(midend_game_id(tm.me, "4x4:_dj,1"), "Not enough numbers given after grid specification");
    // The grid here would not load either, but the size is judged first, so its message is the one
    // given.
    EXPECT_STREQ(midend_game_id(tm.me, "3x8:_dj"), "Width and height must both be at least four");
    g->free_params(p);
}

TEST(CampgroundParams, MoveGrammar)
{
    const game *g = campground();
    game_params *p = g->default_params();
    g->decode_params(p, "4x4");
    // One state serves for all the moves: execute_move returns a new state or null and leaves this
    // one as it was. Each new state is freed at once, this one at the end.
    game_state *st = g->new_game(nullptr, p, "_dj,1,0,1,0,1,0,1,0");
    for (const char *ok : {"T2,0", "B3,3", "N0,3", "S", "S;T2,0;T3,3", "T2,0;B2,0;N2,0", "T02,00"}) {
        game_state *n = g->execute_move(st, ok);
        EXPECT_NE(n, nullptr) << ok;
        if (n)
            g->free_game(n);
    }
    // One bad part spoils the whole move, as in "T2,0;B1,1", where the tent is fine but (1, 1) is
    // a tree. Separators may not lead, trail or double, and a coordinate too large for an int must
    // be refused.
    for (const char *bad :
         {"", "T0,0", "N1,1", "T2,0;B1,1", "T4,0", "T0,4", "T-1,0", "T2", "T2,", "T,0", "X1,1",
          "t2,0", "T2,0;", "T2,0x", "T2,0 ", ";T2,0", "S;", "SS", "T2;0", "T99999999999,0",
          "T2,0;;T3,0"}) {
        game_state *n = g->execute_move(st, bad);
        EXPECT_EQ(n, nullptr) << bad;
        if (n)
            g->free_game(n);
    }
    g->free_game(st);
    g->free_params(p);
}

TEST(CampgroundParams, HostileInputNeverCrashes)
{
    const game *g = campground();
    random_state *rs = random_new("fuzz", 4);
    // Mostly characters that mean something in parameters, descriptions or moves, so that random
    // text gets past the first checks more often, with a space and two unprintable bytes added.
    const char alphabet[] = "0123456789_az!-,;xdetSTBN \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "4x4");
    std::string desc = "_dj,1,0,1,0,1,0,1,0";
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    game_ui *ui = g->new_ui(st);
    HostileText h;
    h.alphabet = alphabet;
    h.long_len = 300;
    h.prefix = desc;
    h.move_prefixes = {"", "T", "S;"};
    /* Any valid description solves or says why not. */
    h.on_new_game = [g](game_state *t, const std::string &) {
        const char *err = nullptr;
        char *m = g->solve_game(t, t, nullptr, &err);
        EXPECT_TRUE(m || err);
        sfree(m);
    };
    feed_hostile_text(g, p, st, nullptr, h, rs);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

/* Broken rules are shown in red: tents touching (diagonals too) or with
 * no tree beside them, and the number of a row or column with too many
 * tents, or too few tents and blank cells left to reach it. */
TEST(CampgroundDraw, BrokenRulesAreRed)
{
    /* Trees at (3,1), (2,2), (1,3); columns 1 0 0 2, rows 1 0 1 1; the
     * answer is tents at (3,0), (3,2), (0,3). */
    const std::string id = "4x4:gbbb,1,0,0,2,1,0,1,1";
    // Indices into the palette that the drawing test checks: 5 for an ordinary tent, 6 for red.
    const int COL_TENT = 5, COL_ERROR = 6;
    struct Case {
        const char *moves;
        std::vector<int> red_tents;   /* cells */
        std::vector<int> red_numbers; /* columns 0-3, then rows 4-7 */
    } cases[] = {
        {"T0,2;T0,3", {8, 12}, {0}},             /* touching, and column 0 over */
        {"T0,1;T1,0", {1, 4}, {1, 5}},           /* touching corners, no tree */
        {"T2,0", {2}, {2}},                      /* no tree; column 2 wants none */
        {"T3,0", {}, {}},                        /* fine so far */
        {"T3,0;T3,2", {}, {}},                   /* column 3 full, rightly */
        {"N0,0;N1,0;N2,0;N3,0", {}, {4}},        /* row 0 cannot reach its 1 */
        {"T3,0;T3,2;T0,0", {0}, {4}},            /* row 0 over; no tree by (0,0) */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moves);
        Played pl(id);
        int ts = pl.ts();
        ASSERT_EQ(midend_apply_move(pl.tm.me, c.moves), nullptr);
        // Has the whole picture drawn again, so the recording ends with the current colour of each
        // tent and number. Earlier frames are still in it, but the later calls overwrite what they
        // left.
        midend_force_redraw(pl.tm.me);
        // -1 means not drawn. A number that was never written therefore fails the check below, as
        // it has neither the plain colour nor the red one.
        std::vector<int> tent(16, -1), number(8, -1);
        int cur = -1;
        for (const DrawCall &d : pl.tm.rec.calls) {
            // The clip is set to a tile before its shapes are drawn, so its corner tells which
            // cell the next triangle belongs to.
            if (d.op == "clip") {
                int x = (d.args[0] - 1 - ts / 2) / ts, y = (d.args[1] - 1 - ts / 2) / ts;
                cur = y * 4 + x;
            } else if (d.op == "unclip") {
                cur = -1;
            } else if (d.op == "polygon" && d.args[0] == 3 && cur >= 0) {
                tent[(size_t)cur] = d.args[1];
            } else if (d.op == "text") {
                int x = d.args[0], y = d.args[1];
                // Numbers are known by their place. With 32-pixel tiles, column k's number is at x
                // = 32 + 32k and y = 176, and row k's has the two swapped.
                for (int k = 0; k < 4; k++) {
                    if (x == ts + k * ts && y == ts / 2 + 5 * ts)
                        number[(size_t)k] = d.args[5];
                    if (x == ts / 2 + 5 * ts && y == ts + k * ts)
                        number[(size_t)(4 + k)] = d.args[5];
                }
            }
        }
        for (int i = 0; i < 16; i++) {
            bool red = std::count(c.red_tents.begin(), c.red_tents.end(), i) > 0;
            // A tent in the picture must have the right colour; a cell without one must not be
            // listed as red, which catches a mistake in the table as well as a missing tent.
            if (tent[(size_t)i] >= 0)
                EXPECT_EQ(tent[(size_t)i], red ? COL_ERROR : COL_TENT) << "tent " << i;
            else
                EXPECT_FALSE(red) << "no tent drawn at " << i;
        }
        for (int k = 0; k < 8; k++) {
            bool red = std::count(c.red_numbers.begin(), c.red_numbers.end(), k) > 0;
            EXPECT_EQ(number[(size_t)k], red ? COL_ERROR : 1) << "number " << k;
        }
        /* Undone, the marks go with the move. */
        midend_process_key(pl.tm.me, 0, 0, 'u');
        // Cleared after the undo, so that old red numbers in the recording are not taken for part
        // of the new picture.
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        for (const DrawCall &d : pl.tm.rec.calls) {
            if (d.op == "text") {
                EXPECT_EQ(d.args[5], 1) << "a number left red";
            }
        }
    }

    /* A solved grid shows no red at all. */
    for (const char *params : {"8x8dt", "15x15de"}) {
        std::string aux, gid = generate_id(campground(), params, "red", &aux);
        Played pl(gid);
        solve_move_text(pl.tm.me);
        midend_force_redraw(pl.tm.me);
        for (const DrawCall &d : pl.tm.rec.calls) {
            // The colour is at a different place in each kind of call. Other calls give -1, which
            // never equals the error colour.
            int colour = d.op == "text" ? d.args[5] : d.op == "polygon" ? d.args[1] : -1;
            EXPECT_NE(colour, COL_ERROR) << gid << " " << d.op;
        }
    }
}

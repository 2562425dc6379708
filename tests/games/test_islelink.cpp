/*
 * Islelink: generation and solving checked by an independent model of the
 * rules (bridge counts, crossings, connection, loops), the formats and
 * their messages, play by pointer and by cursor keys, marks, hints,
 * warnings and drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "../../games/islelink_solver.h"
#include "test_util.h"

namespace {

const game *isl() { return find_game("islelink"); }

/* ---------------------------------------------------------------------- */
/* The test's own model of a board and its bridges.                       */

struct Board {
    // Defaults for an id that gives no "m" or "L": up to two lines per span, with loops allowed.
    int w = 0, h = 0, maxb = 2;
    bool loops = true;
    std::vector<int> clue; /* per square, 0 = no island */
    // Kept as (x, y) in reading order, because parse_id walks the squares row by row. The cursor
    // test relies on entry 0 being the topmost, leftmost island.
    std::vector<std::pair<int, int>> islands;
    /* bridges keyed by the two island squares, lower index first */
    std::map<std::pair<int, int>, int> bridges;
    // Squares as y * w + x, the same index that clue uses.
    std::set<int> marks;
    bool cheated = false;
};

// Splits the id at the colon and reads each part by hand, so the model shares no parsing code with
// the game. In the description a letter a to z skips 1 to 26 empty squares, and a digit or capital
// places one island. For "5x5m2:b2b4c4eb2be", the b skips two squares, 2 lands on square 2, the
// next b moves to square 5, and the 4 there is the island at (0,1).
Board parse_id(const std::string &id)
{
    Board b;
    std::string params = id.substr(0, id.find(':'));
    std::string desc = id.substr(id.find(':') + 1);
    b.w = std::atoi(params.c_str());
    size_t xp = params.find('x');
    // A single number means a square board, so "5" gives 5x5.
    b.h = xp == std::string::npos ? b.w : std::atoi(params.c_str() + xp + 1);
    size_t mp = params.find('m');
    if (mp != std::string::npos)
        b.maxb = std::atoi(params.c_str() + mp + 1);
    b.loops = params.find('L') == std::string::npos;
    b.clue.assign((size_t)(b.w * b.h), 0);
    size_t pos = 0;
    for (char c : desc) {
        if (c >= 'a' && c <= 'z') {
            pos += (size_t)(c - 'a' + 1);
            continue;
        }
        // Clues above 9 are capitals: A is 10 and G is 16.
        int v = c <= '9' ? c - '0' : c - 'A' + 10;
        b.clue[pos] = v;
        b.islands.push_back({(int)pos % b.w, (int)pos / b.w});
        pos++;
    }
    // Runs and islands together must cover the board exactly. This is what makes a bare parse_id
    // call useful as a check on a description's length.
    EXPECT_EQ(pos, (size_t)(b.w * b.h));
    return b;
}

bool is_island(const Board &b, int x, int y)
{
    return x >= 0 && y >= 0 && x < b.w && y < b.h && b.clue[(size_t)(y * b.w + x)] > 0;
}

/* Applies a move text to the model; false when the model finds it wrong. */
bool apply_move(Board &b, const std::string &move)
{
    // An empty move text is accepted and changes nothing. When a command fails, those before it in
    // the text stay applied, so the model is of no further use after a false return.
    size_t i = 0;
    while (i < move.size()) {
        size_t e = move.find(';', i);
        std::string cmd = move.substr(i, e == std::string::npos ? std::string::npos : e - i);
        i = e == std::string::npos ? move.size() : e + 1;
        int v[5] = {0, 0, 0, 0, 0};
        if (cmd == "S") {
            b.cheated = true;
        } else if (cmd[0] == 'L' &&
                   std::sscanf(cmd.c_str() + 1, "%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5) {
            // Only the two ends are checked here. Straightness, range and crossings are left to
            // rule_fault, so a move can be accepted by the model and still be reported there.
            if (!is_island(b, v[0], v[1]) || !is_island(b, v[2], v[3]))
                return false;
            int a = v[1] * b.w + v[0], c = v[3] * b.w + v[2];
            // The count replaces the earlier one instead of adding to it, and 0 leaves an entry
            // that rule_fault skips. Ordering the two squares makes both drag directions share one
            // key: on a board 5 wide, L0,1,4,1 and L4,1,0,1 both become {5, 9}.
            b.bridges[{std::min(a, c), std::max(a, c)}] = v[4];
        } else if (cmd[0] == 'N' &&
                   std::sscanf(cmd.c_str() + 1, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4) {
            // Ruling out a span is a player's note with no effect on the rules, so the model
            // checks the islands and stores nothing.
            if (!is_island(b, v[0], v[1]) || !is_island(b, v[2], v[3]))
                return false;
        } else if (cmd[0] == 'M' && std::sscanf(cmd.c_str() + 1, "%d,%d", &v[0], &v[1]) == 2) {
            // A mark is a toggle, so the same M command twice restores the earlier state. Several
            // tests use this to take a mark back.
            int k = v[1] * b.w + v[0];
            if (b.marks.count(k))
                b.marks.erase(k);
            else
                b.marks.insert(k);
        } else {
            return false;
        }
    }
    return true;
}

// Finds the representative of a set of joined islands. Each step points x at its grandparent,
// which shortens the chain for later lookups.
int find(std::vector<int> &p, int x)
{
    while (p[(size_t)x] != x)
        x = p[(size_t)x] = p[(size_t)p[(size_t)x]];
    return x;
}

/* The rules, judged from the bridges alone: empty when solved. */
std::string rule_fault(const Board &b)
{
    // Walks each bridge once to collect line totals, covered squares and joined sets, then
    // compares those with the clues. The first breach found is returned as text, which makes a
    // failed expectation say what went wrong.
    const int w = b.w;
    std::vector<int> total(b.clue.size(), 0);
    std::vector<int> parent(b.clue.size());
    for (size_t i = 0; i < parent.size(); i++)
        parent[i] = (int)i;
    int nedges = 0;
    std::vector<int> hcover(b.clue.size(), 0), vcover(b.clue.size(), 0);
    for (const auto &br : b.bridges) {
        // A bridge that was cycled back to none must not count as an edge, or it would join
        // islands and upset the loop check.
        if (br.second == 0)
            continue;
        if (br.second < 0 || br.second > b.maxb)
            return "bridge count out of range";
        int a = br.first.first, c = br.first.second;
        int ax = a % w, ay = a / w, cx = c % w, cy = c / w;
        if (ax != cx && ay != cy)
            return "bridge not straight";
        // One of dx and dy is 0 and the other is 1 or -1, so the walk visits just the squares
        // strictly between the two islands. From (0,1) to (4,1) it covers x = 1, 2 and 3.
        int dx = (cx > ax) - (cx < ax), dy = (cy > ay) - (cy < ay);
        for (int x = ax + dx, y = ay + dy; x != cx || y != cy; x += dx, y += dy) {
            int k = y * w + x;
            if (b.clue[(size_t)k])
                return "bridge runs through an island";
            (dx ? hcover : vcover)[(size_t)k]++;
        }
        total[(size_t)a] += br.second;
        total[(size_t)c] += br.second;
        // Counts spans, not lines: a double bridge is one edge, so it does not make a loop by
        // itself.
        nedges++;
        parent[(size_t)find(parent, a)] = find(parent, c);
    }
    for (size_t k = 0; k < b.clue.size(); k++) {
        // Cover is kept apart by direction, so a square with both kinds is a crossing. With spans
        // (0,1)-(4,1) and (2,0)-(2,3) on a 5x5 board, that is square 7.
        if (hcover[k] && vcover[k])
            return "bridges cross at " + std::to_string(k);
        if (hcover[k] > 1 || vcover[k] > 1)
            return "bridges overlap";
        if (b.clue[k] && total[k] != b.clue[k])
            return "island " + std::to_string(k) + " has " + std::to_string(total[k]) + " of " +
                   std::to_string(b.clue[k]);
    }
    int root = -1;
    for (const auto &is : b.islands) {
        // Every island must share one representative. Full clues alone are not enough, since two
        // separate pairs of 1s would satisfy them.
        int r = find(parent, is.second * w + is.first);
        if (root >= 0 && r != root)
            return "islands not connected";
        root = r;
    }
    // This must follow the connection check: a connected graph of n islands is free of loops
    // exactly when it has n - 1 edges. Four islands in a ring have 4 edges where 3 are allowed.
    if (!b.loops && nedges != (int)b.islands.size() - 1)
        return "loop with loops forbidden";
    return "";
}

/* The position the mid-end holds, rebuilt by the model from its moves. */
Board replay(midend *me, const std::string &id)
{
    // Position 0 is the starting board, so moves run from index 1 up to the current position.
    // Undone moves lie beyond that position and drop out, which lets the tests compare the model
    // before and after an undo.
    Board b = parse_id(id);
    for (int i = 1; i < midend_statepos(me); i++) {
        // A restart is an entry in the history without bridges of its own; the model goes back to
        // the bare board and plays on from there.
        if (midend_movetype_at(me, i) == RESTART) {
            b = parse_id(id);
            continue;
        }
        const char *m = midend_move_at(me, i);
        EXPECT_TRUE(apply_move(b, m ? m : "")) << m;
    }
    return b;
}

// Generates boards from numbered seeds and checks each in stages: layout, difficulty, stored
// solution, then a solve without the stored solution. The params text must contain both "i" and
// "d", because the island share and the level are read from it. Pass check_lower_level as false
// for settings where the generator may return an easier board than asked for.
void check_generated(const std::string &params, int nseeds, bool check_lower_level = true)
{
    const game *g = isl();
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "sweep-" + std::to_string(s);
        std::string aux;
        std::string id = generate_id(g, params, seed, &aux);
        SCOPED_TRACE(params + "#" + seed + " -> " + id);
        Board start = parse_id(id);
        ASSERT_GE(start.islands.size(), 2u);
        /* At most the target count: the density share, or 3 when that
         * product is below 400 (so 7x7 at 30 percent makes 14). */
        int pct = std::atoi(params.c_str() + params.find('i') + 1);
        // Compared before dividing by 100, so 400 is where the share reaches 4 islands. For 3x3 at
        // 30 percent the product is 270, giving 3; for 7x7 it is 1470, giving 14.
        int target = start.w * start.h * pct < 400 ? 3 : start.w * start.h * pct / 100;
        EXPECT_LE((int)start.islands.size(), target);
        /* Every border holds an island. */
        bool top = false, bottom = false, left = false, right = false;
        for (const auto &is : start.islands) {
            top |= is.second == 0;
            bottom |= is.second == start.h - 1;
            left |= is.first == 0;
            right |= is.first == start.w - 1;
        }
        EXPECT_TRUE(top && bottom && left && right);
        /* Never two islands side by side. */
        for (const auto &is : start.islands) {
            // Looking right and down is enough, because any touching pair is seen from its left or
            // upper member.
            EXPECT_FALSE(is_island(start, is.first + 1, is.second));
            EXPECT_FALSE(is_island(start, is.first, is.second + 1));
        }
        // A fresh board must not count as solved. This also shows that rule_fault does report
        // something, which the empty results expected below depend on.
        EXPECT_NE(rule_fault(start), "");

        /* Graded as asked: solved with the requested level's deductions,
         * and (for the harder levels) not with the level below, except
         * where the generator may settle for an easier board (odd shapes,
         * three islands or fewer). */
        game_params *gp = g->default_params();
        g->decode_params(gp, params.c_str());
        // Searches from the end, as the level is the last setting in the text.
        int diff = std::atoi(params.c_str() + params.rfind('d') + 1);
        std::string desc = id.substr(id.find(':') + 1);
        EXPECT_TRUE(islelink_solves_at(gp, desc.c_str(), diff));
        if (diff > 0 && check_lower_level) {
            EXPECT_FALSE(islelink_solves_at(gp, desc.c_str(), diff - 1));
        }
        g->free_params(gp);

        /* The stored solution: every rule holds, one mark per island. */
        Board sol = start;
        // The stored solution is an ordinary move text, so the model can play it on a copy of the
        // bare board.
        ASSERT_TRUE(apply_move(sol, aux)) << aux;
        EXPECT_EQ(rule_fault(sol), "") << aux;
        // Marks toggle, so a repeated mark in the solution would cancel itself and leave the set
        // too small.
        EXPECT_EQ(sol.marks.size(), start.islands.size());

        /* Without the stored solution the game's own solver must finish. */
        frontend fe;
        midend *me = midend_new(&fe, g, nullptr, nullptr);
        // Loading by description rather than by seed leaves the midend with no stored solution, as
        // the next check confirms. Otherwise the solve would only replay the stored text and never
        // exercise the solver.
        ASSERT_EQ(midend_game_id(me, id.c_str()), nullptr);
        midend_new_game(me);
        ASSERT_EQ(midend_aux(me), nullptr);
        std::string move = solve_move_text(me);
        Board solved = replay(me, id);
        EXPECT_EQ(rule_fault(solved), "") << move;
        // The solver's move must carry the "S" command, which is what sets this flag in the model.
        EXPECT_TRUE(solved.cheated);
        midend_free(me);
    }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(IslelinkGenerate, EveryPresetGeneratesAndSolvesByTheRules)
{
    std::vector<std::string> presets = preset_params(isl());
    ASSERT_EQ(presets.size(), 9u);
    for (const std::string &p : presets) {
        int w = std::atoi(p.c_str());
        // Larger boards get fewer seeds to bound the running time: 80 up to width 7 and 50 above
        // it, or 400 and 150 in a long run.
        int seeds = long_tests_wanted() ? (w <= 7 ? 400 : 150) : (w <= 7 ? 80 : 50);
        check_generated(p, seeds);
    }
}

TEST(IslelinkGenerate, OddParameters)
{
    /* Forbidden loops, more parallel lines, sparse and expanded boards and
     * the smallest grid (three islands target). */
    for (const char *p : {"7x7i30e10m2Ld2", "8x6i20e50m4d1", "3x3i30e0m1d0", "6x9i10e100m3d2",
                          "5x5i30e100m2d0", "9x4i25e0m2Ld1", "3x20i30e10m1Ld2",
                          "12x12i1e0m2d0"})
        check_generated(p, long_tests_wanted() ? 100 : 20, false);
}

TEST(IslelinkGenerate, LongEmptyRunsSplitAtTwentySix)
{
    /* Three islands on 144 squares leave runs longer than 26. */
    int split = 0;
    // With at most three islands, the 141 or more empty squares fall into at most four runs, so
    // one run has at least 36 squares and must be split. A run of 30, for example, is written
    // "zd", 26 plus 4.
    for (int s = 0; s < 20; s++) {
        std::string id = generate_id(isl(), "12x12i1e0m2d0", "runs-" + std::to_string(s));
        std::string desc = id.substr(id.find(':') + 1);
        for (size_t i = 0; i + 1 < desc.size(); i++)
            if (desc[i] == 'z' && desc[i + 1] >= 'a' && desc[i + 1] <= 'z')
                split++;
        parse_id(id); /* counts the squares */
    }
    EXPECT_GT(split, 0);
}

TEST(IslelinkGenerate, SameSeedSamePuzzle)
{
    // Both the id and the stored solution must repeat, since a seed is enough to recreate a game
    // and its solution.
    for (const std::string &p : preset_params(isl())) {
        std::string a1, a2;
        std::string id1 = generate_id(isl(), p, "same", &a1);
        std::string id2 = generate_id(isl(), p, "same", &a2);
        EXPECT_EQ(id1, id2);
        EXPECT_EQ(a1, a2);
    }
    EXPECT_NE(generate_id(isl(), "10x10", "one"), generate_id(isl(), "10x10", "two"));

    /* A seeded game solves from its stored solution. */
    std::string aux;
    std::string id = generate_id(isl(), "10x10i30e10m2d2", "stored", &aux);
    frontend fe;
    midend *me = midend_new(&fe, isl(), nullptr, nullptr);
    // The "#" form makes the midend generate the board itself, so it holds the stored solution,
    // unlike the description form used in check_generated.
    ASSERT_EQ(midend_game_id(me, "10x10i30e10m2d2#stored"), nullptr);
    midend_new_game(me);
    ASSERT_STREQ(midend_aux(me), aux.c_str());
    solve_move_text(me);
    Board b = replay(me, id);
    EXPECT_EQ(rule_fault(b), "");
    midend_free(me);
}

TEST(IslelinkSolve, CommandLineSolveCompletes)
{
    std::string id = generate_id(isl(), "10x10i30e10m2d2", "cli");
    RunResult r = run_cli({"solve", "islelink", id});
    ASSERT_EQ(r.status, 0) << r.err;
    /* The output is the text picture: judge it by the rules. */
    Board b = parse_id(id);
    std::vector<std::string> rows;
    size_t i = 0;
    while (i < r.out.size()) {
        size_t e = r.out.find('\n', i);
        if (e == std::string::npos)
            break;
        // Only lines ended by a newline are kept, without the newline, so a row can be indexed
        // directly by x.
        rows.push_back(r.out.substr(i, e - i));
        i = e + 1;
    }
    ASSERT_GE(rows.size(), (size_t)b.h);
    // The picture is the last b.h lines; anything printed ahead of it is dropped so that row 0 is
    // the top of the board.
    rows.erase(rows.begin(), rows.end() - b.h);
    // Squares off the board read as a space, so islands on the border need no special case.
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= b.w || y >= b.h ? ' ' : rows[(size_t)y][(size_t)x];
    };
    for (const auto &is : b.islands) {
        int x = is.first, y = is.second;
        /* walk each way to the next island, reading the bridge */
        const int dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        int sum = 0;
        for (const auto &d : dirs) {
            char c = at(x + d[0], y + d[1]);
            // Only characters that fit the direction count. A vertical bridge passing beside an
            // island shows '|' to its left or right, and that reads as 0 here.
            int n = d[0] ? (c == '-' ? 1 : c == '=' ? 2 : 0) : (c == '|' ? 1 : c == '"' ? 2 : 0);
            if (n) {
                int nx = x + d[0], ny = y + d[1];
                // Each square up to the next island must repeat the same character. If the line
                // ran off the board, at() would return a space and the assertion would end the
                // walk.
                while (!is_island(b, nx, ny)) {
                    ASSERT_EQ(at(nx, ny), c);
                    nx += d[0];
                    ny += d[1];
                }
                // Each bridge is seen from both ends but stored only from its left or upper end.
                // That also puts the lower square first, as the keys of Board::bridges require.
                if (d[0] > 0 || d[1] > 0)
                    b.bridges[{y * b.w + x, ny * b.w + nx}] = n;
            }
            sum += n;
        }
        // All four directions are added, so the clue is checked straight from the picture before
        // rule_fault judges the rebuilt bridges.
        EXPECT_EQ(sum, b.clue[(size_t)(y * b.w + x)]);
    }
    EXPECT_EQ(rule_fault(b), "");
}

TEST(IslelinkSolve, FailureMessages)
{
    const game *g = isl();
    game_params *p = g->default_params();
    g->decode_params(p, "3x3");
    /* A lone island can never be satisfied. */
    game_state *st = g->new_game(nullptr, p, "1h");
    const char *err = nullptr;
    char *m = g->solve_game(st, st, nullptr, &err);
    EXPECT_EQ(m, nullptr);
    EXPECT_STREQ(err, "Game does not have a (non-recursive) solution.");
    err = nullptr;
    // (9,9) lies outside the 3x3 board, so the supplied solution is refused with a different
    // message from that of a failed solve.
    m = g->solve_game(st, st, "L9,9,9,9,1", &err);
    EXPECT_EQ(m, nullptr);
    EXPECT_STREQ(err, "Generated aux string is not a valid move (!).");
    g->free_game(st);
    /* A solvable board without aux solves with marks on every island. */
    st = g->new_game(nullptr, p, "1a1f");
    err = nullptr;
    m = g->solve_game(st, st, nullptr, &err);
    ASSERT_NE(m, nullptr);
    Board b = parse_id("3x3:1a1f");
    EXPECT_TRUE(apply_move(b, m));
    EXPECT_EQ(rule_fault(b), "");
    EXPECT_EQ(b.marks.size(), 2u);
    sfree(m);
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

struct Played {
    TestMidend tm;
    std::string id;
    explicit Played(const std::string &pid) : tm(isl()), id(pid) { tm.start(pid); }
    int ts() { return midend_tilesize(tm.me); }
    // Centre of a square in pixels: a border of half a tile, x whole tiles, then half a tile more.
    // At tile size 24, x = 1 gives 24 + 24 = 48. Tiles and borders are the same both ways, so it
    // serves for y too.
    int cx(int x) { return x * ts() + 2 * (ts() / 2); }
    void drag(int x1, int y1, int x2, int y2, bool right = false)
    {
        int b = right ? MOUSE_PRESS_RIGHT : MOUSE_PRESS_LEFT;
        midend_process_key(tm.me, cx(x1), cx(y1), b);
        // This relies on the layout of the key codes: press plus 3 is the same button's drag, and
        // press plus 6 its release. The event at the midpoint makes the pointer pass through the
        // span rather than jump to its end.
        midend_process_key(tm.me, (cx(x1) + cx(x2)) / 2, (cx(y1) + cx(y2)) / 2, b + 3);
        midend_process_key(tm.me, cx(x2), cx(y2), b + 3);
        midend_process_key(tm.me, cx(x2), cx(y2), b + 6);
    }
    void click(int x, int y)
    {
        midend_process_key(tm.me, cx(x), cx(y), MOUSE_PRESS_LEFT);
        midend_process_key(tm.me, cx(x), cx(y), MOUSE_RELEASE_LEFT);
    }
    Board board() { return replay(tm.me, id); }
    std::string last_move() { return last_move_text(tm.me); }
};

struct Link {
    int x1, y1, x2, y2, n;
};

// Picks the bridge commands out of a move text by looking for 'L', skipping "S" and the marks.
// Give it only a move text: in a full id, an 'L' in the parameters would be taken for a command.
std::vector<Link> links_of(const std::string &aux)
{
    std::vector<Link> ret;
    size_t i = 0;
    while ((i = aux.find('L', i)) != std::string::npos) {
        Link l;
        std::sscanf(aux.c_str() + i + 1, "%d,%d,%d,%d,%d", &l.x1, &l.y1, &l.x2, &l.y2, &l.n);
        ret.push_back(l);
        i++;
    }
    return ret;
}

/* The cursor search as the player sees it: the nearest island that way,
 * fanning out sideways. */
std::pair<int, int> cursor_step(const Board &b, int x, int y, int button)
{
    int dx = 0, dy = 0, ex = 0, ey = 0;
    if (button == CURSOR_RIGHT) { dx = 1; ey = -1; }
    if (button == CURSOR_LEFT) { dx = -1; ey = 1; }
    if (button == CURSOR_DOWN) { dy = 1; ex = -1; }
    if (button == CURSOR_UP) { dy = -1; ex = 1; }
    auto in = [&](int a, int c) { return a >= 0 && c >= 0 && a < b.w && c < b.h; };
    // k is the sideways offset and s the distance ahead, starting at k so that the search stays
    // within 45 degrees. Because k is the outer loop, an island straight ahead wins however far it
    // is. Going right from (0,2) with islands at (3,1) and (2,3), k = 1 reaches s = 2 first and
    // picks (2,3).
    for (int k = 0;; k++) {
        bool any = false;
        for (int s = std::max(1, k);; s++) {
            int ax = x + s * dx + k * ex, ay = y + s * dy + k * ey;
            int bx = x + s * dx - k * ex, by = y + s * dy - k * ey;
            if (!in(ax, ay) && !in(bx, by))
                break;
            any = true;
            // At equal distance the side given by ex or ey wins: up when moving right, down when
            // moving left, left when moving down, right when moving up. cursor_path gives wrong
            // keys if this order differs from the game's.
            if (is_island(b, ax, ay))
                return {ax, ay};
            if (is_island(b, bx, by))
                return {bx, by};
        }
        // Once a whole offset lies off the board, wider ones do too, so the cursor stays where it
        // is.
        if (!any)
            return {x, y};
    }
}

/* Cursor keys leading from one island to another. */
std::vector<int> cursor_path(const Board &b, std::pair<int, int> from, std::pair<int, int> to)
{
    // Breadth-first search over islands, storing for each the island it was reached from and the
    // key used. The start is entered at once, so a key that leaves the cursor in place adds
    // nothing.
    std::map<std::pair<int, int>, std::pair<std::pair<int, int>, int>> prev;
    std::queue<std::pair<int, int>> q;
    q.push(from);
    prev[from] = {from, 0};
    while (!q.empty()) {
        auto c = q.front();
        q.pop();
        if (c == to)
            break;
        for (int k : {CURSOR_UP, CURSOR_DOWN, CURSOR_LEFT, CURSOR_RIGHT}) {
            auto n = cursor_step(b, c.first, c.second, k);
            if (!prev.count(n)) {
                prev[n] = {c, k};
                q.push(n);
            }
        }
    }
    std::vector<int> keys;
    EXPECT_TRUE(prev.count(to));
    // Walks back from the target to the start, hence the reversal afterwards. Equal ends give an
    // empty list.
    for (auto c = to; c != from; c = prev[c].first)
        keys.push_back(prev[c].second);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

} // namespace

TEST(IslelinkPlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string aux;
    std::string id = generate_id(isl(), "7x7i30e10m2d1", "mouse", &aux);
    Played pl(id);
    int before = headless_completions;
    std::vector<Link> links = links_of(aux);
    ASSERT_FALSE(links.empty());
    for (const Link &l : links) {
        EXPECT_NE(rule_fault(pl.board()), "");
        // Each drag adds one line, so a double bridge takes two drags, and the move text must show
        // counts 1 and then 2.
        for (int k = 0; k < l.n; k++) {
            pl.drag(l.x1, l.y1, l.x2, l.y2);
            char buf[64];
            snprintf(buf, sizeof(buf), "L%d,%d,%d,%d,%d", l.x1, l.y1, l.x2, l.y2, k + 1);
            EXPECT_EQ(pl.last_move(), buf);
        }
    }
    EXPECT_EQ(rule_fault(pl.board()), "");
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    // The completion counter is shared by the whole program, so tests compare it with the value
    // read before play.
    EXPECT_EQ(headless_completions, before + 1);
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_NE(rule_fault(pl.board()), "");
    midend_process_key(pl.tm.me, 0, 0, 'r');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_EQ(rule_fault(pl.board()), "");
}

TEST(IslelinkPlay, CursorPlayCompletes)
{
    std::string aux;
    std::string id = generate_id(isl(), "10x10i30e10m2d0", "cursor", &aux);
    Played pl(id);
    Board b = parse_id(id);
    int before = headless_completions;
    // The cursor is expected to start on the first island in reading order; every path is worked
    // out from there.
    std::pair<int, int> cur = b.islands[0];
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT); /* shows the cursor */
    for (const Link &l : links_of(aux)) {
        for (int k : cursor_path(b, cur, {l.x1, l.y1}))
            midend_process_key(pl.tm.me, 0, 0, k);
        // Drawing a bridge leaves the cursor on the island it starts from, so a second line needs
        // no walking back and the next path begins here.
        cur = {l.x1, l.y1};
        int key = l.x2 > l.x1 ? CURSOR_RIGHT : l.x2 < l.x1 ? CURSOR_LEFT
                : l.y2 > l.y1 ? CURSOR_DOWN : CURSOR_UP;
        for (int k = 0; k < l.n; k++) {
            midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
            midend_process_key(pl.tm.me, 0, 0, key);
            char buf[64];
            snprintf(buf, sizeof(buf), "L%d,%d,%d,%d,%d", l.x1, l.y1, l.x2, l.y2, k + 1);
            EXPECT_EQ(pl.last_move(), buf);
        }
    }
    EXPECT_EQ(rule_fault(pl.board()), "");
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    /* Undo and redo by keys. */
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_NE(rule_fault(pl.board()), "");
    midend_process_key(pl.tm.me, 0, 0, 'r');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_EQ(rule_fault(pl.board()), "");
}

TEST(IslelinkPlay, DragCyclesCrossingsBlockAndMarks)
{
    /* (0,1)=4 (4,1)=4, (2,0)=2, (2,3)=2: the vertical span (2,0)-(2,3)
     * crosses the horizontal span (0,1)-(4,1) at (2,1). */
    std::string desc = "b2b" "4c4" "e" "b2b" "e";
    Played p("5x5m2:" + desc);
    Board b = parse_id(p.id);
    ASSERT_TRUE(is_island(b, 2, 0));
    ASSERT_TRUE(is_island(b, 0, 1));
    /* Three drags: 1, 2, then none. */
    for (int n : {1, 2, 0}) {
        p.drag(0, 1, 4, 1);
        EXPECT_EQ(p.last_move(), "L0,1,4,1," + std::to_string(n));
    }
    /* With the horizontal bridge in place the crossing one cannot start. */
    p.drag(0, 1, 4, 1);
    int pos = midend_statepos(p.tm.me);
    // The span crosses the bridge just drawn, so the drag must add no move at all; the unchanged
    // position shows it.
    p.drag(2, 0, 2, 3);
    EXPECT_EQ(midend_statepos(p.tm.me), pos);
    char *txt = midend_text_format(p.tm.me);
    EXPECT_EQ(std::string(txt), "..2..\n4---4\n.....\n..2..\n.....\n");
    sfree(txt);

    /* Right drag rules the span out; a second right drag clears it. */
    p.drag(2, 0, 2, 3, true);
    EXPECT_EQ(p.last_move(), "N2,0,2,3");

    /* A click on an island marks it; a marked island starts no drag, and
     * a second click unmarks it. */
    p.click(0, 1);
    EXPECT_EQ(p.last_move(), "M0,1");
    pos = midend_statepos(p.tm.me);
    p.drag(0, 1, 4, 1);
    EXPECT_EQ(midend_statepos(p.tm.me), pos);
    p.click(0, 1);
    EXPECT_EQ(p.last_move(), "M0,1");
    EXPECT_TRUE(p.board().marks.empty());
}

TEST(IslelinkRules, TextFormatLoopsWarningsAndGroups)
{
    const game *g = isl();
    game_params *p = g->default_params();
    g->decode_params(p, "5x5m2L");
    /* A ring of four islands, all numbers met: a loop. */
    game_state *st = g->new_game(nullptr, p, "2c2o2c2");
    game_state *s2 = g->execute_move(st, "L0,0,4,0,1;L4,0,4,4,1;L4,4,0,4,1;L0,4,0,0,1");
    // Each island has clue 2 and two single bridges, so the loop is the only rule broken. The game
    // accepts the move, since a loop is a matter of display and completion, not of a valid move.
    ASSERT_NE(s2, nullptr);
    char *t = g->game_text_format(s2);
    EXPECT_STREQ(t, "2---2\n|...|\n|...|\n|...|\n2---2\n");
    sfree(t);
    /* The ring is drawn in the warning colour and does not flash. */
    {
        TestMidend tm(g);
        tm.start("5x5m2L:2c2o2c2");
        ASSERT_EQ(midend_apply_move(tm.me, "L0,0,4,0,1;L4,0,4,4,1;L4,4,0,4,1;L0,4,0,0,1"), nullptr);
        EXPECT_FALSE(midend_is_flashing(tm.me));
        int warn = 0;
        // The fifth argument of a recorded rectangle is its colour. Each of the ring's four sides
        // spans three squares, hence at least 12.
        for (const DrawCall &c : tm.rec.of("rect"))
            if (c.args.size() >= 5 && c.args[4] == 8)
                warn++;
        EXPECT_GE(warn, 12);
        /* The same ring with loops allowed completes. */
        TestMidend t2(g);
        t2.start("5x5m2:2c2o2c2");
        int before = headless_completions;
        ASSERT_EQ(midend_apply_move(t2.me, "L0,0,4,0,1;L4,0,4,4,1;L4,4,0,4,1;L0,4,0,0,1"), nullptr);
        EXPECT_TRUE(midend_is_flashing(t2.me));
        EXPECT_EQ(headless_completions, before + 1);
    }
    /* Two lines give "=" and '"'. */
    game_state *s3 = g->execute_move(st, "L0,0,4,0,2;L0,0,0,4,2");
    t = g->game_text_format(s3);
    EXPECT_STREQ(t, "2===2\n\"....\n\"....\n\"....\n2...2\n");
    sfree(t);
    g->free_game(s3);
    g->free_game(s2);
    g->free_game(st);

    /* A finished group cut off from the rest is drawn in warning colour. */
    TestMidend tm(g);
    tm.start("7x3m2:1a1dg1a1d");
    tm.rec.clear();
    // Joins only the top pair, (0,0) and (2,0). Both clues are then met, yet (0,2) and (2,2) can
    // no longer be reached.
    ASSERT_EQ(midend_apply_move(tm.me, "L0,0,2,0,1"), nullptr);
    bool warned_circle = false;
    for (const DrawCall &c : tm.rec.of("circle"))
        if (c.args.size() >= 4 && c.args[3] == 8)
            warned_circle = true;
    EXPECT_TRUE(warned_circle);
    g->free_params(p);
}

TEST(IslelinkRules, MarksFollowTheirIslands)
{
    /* Centre island (2,2) with neighbours all round; (2,0) shares the
     * upper span. */
    TestMidend tm(isl());
    tm.start("5x5m2:b1g1a4a1g1b");
    ASSERT_EQ(midend_apply_move(tm.me, "M2,2"), nullptr);
    /* Marks show only as the island interior: look at the circles. */
    auto marked_islands = [&]() {
        // Circles are collected by centre, so an island drawn more than once counts once. Colour 5
        // is the marked interior.
        std::set<std::pair<int, int>> s;
        for (const DrawCall &c : tm.rec.of("circle"))
            if (c.args.size() >= 4 && c.args[3] == 5)
                s.insert({c.args[0], c.args[1]});
        return s;
    };
    EXPECT_EQ(marked_islands().size(), 1u);
    ASSERT_EQ(midend_apply_move(tm.me, "M2,0"), nullptr);
    ASSERT_EQ(midend_apply_move(tm.me, "M2,2"), nullptr);
    /* The marked island (2,0) still blocks drags into its span. */
    Played pl("5x5m2:b1g1a4a1g1b");
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M2,2"), nullptr);
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M2,0"), nullptr);
    // The second M2,2 takes the mark off the centre, leaving only (2,0) marked.
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M2,2"), nullptr);
    int pos = midend_statepos(pl.tm.me);
    pl.drag(2, 2, 2, 0); /* span from the unmarked centre up to the marked one */
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    // The unmarked centre can still start a bridge towards an unmarked neighbour, so the refusal
    // above comes from the mark on (2,0).
    pl.drag(2, 2, 0, 2);
    EXPECT_EQ(pl.last_move(), "L2,2,0,2,1");
}

TEST(IslelinkRules, HintCheatsAndSuppressesTheFlash)
{
    std::string aux;
    std::string id = generate_id(isl(), "7x7i30e10m2d0", "hint", &aux);
    Played pl(id);
    int before = headless_completions;
    midend_process_key(pl.tm.me, 0, 0, 'h');
    std::string m = pl.last_move();
    EXPECT_EQ(m.substr(0, 1), "S");
    Board b = pl.board();
    EXPECT_TRUE(b.cheated);
    EXPECT_EQ(rule_fault(b), "");
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before);

    /* A hint that gets nowhere (a marked island still short stops the
     * solver) still counts: finishing by hand then gives no flash. */
    Played p2(id);
    Board start = parse_id(id);
    char buf[64];
    snprintf(buf, sizeof(buf), "M%d,%d", start.islands[0].first, start.islands[0].second);
    ASSERT_EQ(midend_apply_move(p2.tm.me, buf), nullptr);
    midend_process_key(p2.tm.me, 0, 0, 'H');
    EXPECT_TRUE(p2.board().cheated);
    // The same text again removes the mark. The bridges that follow set absolute counts, so
    // anything the hint had already drawn is overwritten, not added to.
    ASSERT_EQ(midend_apply_move(p2.tm.me, buf), nullptr);
    for (const Link &l : links_of(aux)) {
        snprintf(buf, sizeof(buf), "L%d,%d,%d,%d,%d", l.x1, l.y1, l.x2, l.y2, l.n);
        ASSERT_EQ(midend_apply_move(p2.tm.me, buf), nullptr);
    }
    EXPECT_EQ(rule_fault(p2.board()), "");
    EXPECT_FALSE(midend_is_flashing(p2.tm.me));
    EXPECT_EQ(headless_completions, before);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(IslelinkDraw, StartDragAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"7x7i30e10m2d0", "15x15i30e10m2d2", "10x10i30e10m4d1"}) {
        std::string aux;
        std::string id = generate_id(isl(), params, "draw", &aux);
        Played pl(id);
        SCOPED_TRACE(id);
        Board b = parse_id(id);
        int t = pl.ts();
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        // A border of half a tile, rounded down, on each side. For 15 squares at tile size 15 this
        // is 14 + 225 = 239, which fits a height limit of 240.
        EXPECT_EQ(pl.tm.area_w, 2 * (t / 2) + t * b.w);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_EQ(pl.tm.rec.count("text"), (int)b.islands.size());

        /* A frame with a pending drag shown, with hints and the cursor. */
        std::vector<Link> links = links_of(aux);
        const Link &l = links[0];
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.cx(l.x1), pl.cx(l.y1), MOUSE_PRESS_LEFT);
        midend_process_key(pl.tm.me, pl.cx(l.x2), pl.cx(l.y2), MOUSE_DRAG_LEFT);
        EXPECT_GT(pl.tm.rec.count("update"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        midend_process_key(pl.tm.me, pl.cx(l.x2), pl.cx(l.y2), MOUSE_RELEASE_LEFT);
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, 0, 0, 'g');
        midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        midend_process_key(pl.tm.me, 0, 0, 'g');

        /* Complete by the solution and look at the flash frames. */
        std::string rest = "S";
        for (const Link &k : links) {
            char buf[64];
            snprintf(buf, sizeof(buf), ";L%d,%d,%d,%d,%d", k.x1, k.y1, k.x2, k.y2, k.n);
            rest += buf;
        }
        // Skips the leading "S;" so that the solution counts as played by hand; with the S it
        // would be a cheat and give no flash. The bridge already drawn by the drag is simply set
        // again.
        ASSERT_EQ(midend_apply_move(pl.tm.me, rest.substr(2).c_str()), nullptr);
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        for (int f = 0; f < 4; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            if (f == 0 || f == 1) {
                EXPECT_GT(pl.tm.rec.count("update"), 0);
            }
        }
        /* Nothing changed: nothing drawn. */
        midend_timer(pl.tm.me, 1.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions and moves.                                    */

TEST(IslelinkParams, EncodeDecodeConfigureAndValidate)
{
    const game *g = isl();
    game_params *p = g->default_params();
    char *s = g->encode_params(p, true);
    EXPECT_STREQ(s, "7x7i30e10m2d0");
    sfree(s);
    // The short form holds only what playing a given board needs: the size, the line limit and the
    // loop rule. Island share, expansion and level matter to generation alone.
    s = g->encode_params(p, false);
    EXPECT_STREQ(s, "7x7m2");
    sfree(s);
    g->decode_params(p, "7x7i30e10m2Ld0");
    s = g->encode_params(p, false);
    EXPECT_STREQ(s, "7x7m2L");
    sfree(s);
    // The "L" of the previous text must not carry over: leaving it out allows loops again.
    g->decode_params(p, "5");
    s = g->encode_params(p, true);
    EXPECT_STREQ(s, "5x5i30e10m2d0");
    sfree(s);
    g->decode_params(p, "8x6i15e40m3Ld2");
    s = g->encode_params(p, true);
    EXPECT_STREQ(s, "8x6i15e40m3Ld2");
    sfree(s);

    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "8");
    EXPECT_EQ(cfg[2].ival, 2);
    EXPECT_EQ(cfg[3].ival, 0);
    // Choice items hold an index, not the value itself: 15 percent is entry 2 of the share and 40
    // is entry 4 of the expansion. The round trip through custom_params below checks the
    // conversion back.
    EXPECT_EQ(cfg[4].ival, 2);
    EXPECT_EQ(cfg[5].ival, 2);
    EXPECT_EQ(cfg[6].ival, 4);
    EXPECT_STREQ(cfg[5].name, "%age of island squares");
    game_params *q = g->custom_params(cfg);
    s = g->encode_params(q, true);
    EXPECT_STREQ(s, "8x6i15e40m3Ld2");
    sfree(s);
    free_cfg(cfg);
    g->free_params(q);

    // A false third field asks for the checks of a bare board only. Settings used just for
    // generation are then ignored, so "5x5i0" fails in the full check and passes in the short one.
    const std::vector<ParamMessage> cases = {
        {"2x5", "Width and height must be at least 3"},
        {"5x2", "Width and height must be at least 3", false},
        {"5x5m5", "Too many bridges.", false},
        {"5x5m0", "Too many bridges.", false},
        {"5x5i31", "%age of island squares must be between 1% and 30%"},
        {"5x5i0", "%age of island squares must be between 1% and 30%"},
        {"5x5i0", nullptr, false},
        {"5x5e101", "Expansion factor must be between 0 and 100"},
        {"5x5e101", nullptr, false},
        {"1000x1000", "Width and height must not be unreasonably large", false},
        {"21x3", "Width and height must not be unreasonably large", false},
        {"20x20", nullptr},
        {"5x5i30e10m2d7", nullptr},
    };
    expect_param_messages(g, cases);

    /* Presets. */
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 9u);
    EXPECT_EQ(presets[0].name, "7x7 easy");
    EXPECT_EQ(presets[8].name, "15x15 hard");
    char *name;
    game_params *pp;
    EXPECT_FALSE(g->game_fetch_preset(9, &name, &pp));
    g->free_params(p);
}

TEST(IslelinkParams, DescriptionsAndMoves)
{
    const game *g = isl();
    game_params *p = g->default_params();
    g->decode_params(p, "3x3");
    // The board has 9 squares. "2a2c2a2" counts 1+1+1+3+1+1+1 = 9, while ending in "c" makes 10
    // and is too long. G (16) is the highest clue taken, and 0 is refused because empty squares
    // are written only as letters.
    struct {
        const char *desc;
        const char *msg;
    } cases[] = {
        {"2a2c2a2", nullptr},
        {"Gh", nullptr},
        {"Hh", "Game description containers unexpected character"},
        {"0h", "Game description containers unexpected character"},
        {"2a2c2a", "Game description shorter than expected"},
        {"", "Game description shorter than expected"},
        {"2a2c2a22", "Game description longer than expected"},
        {"2a2c2c", "Game description longer than expected"},
        {"i", nullptr},
        {"j", "Game description longer than expected"},
    };
    for (const auto &c : cases) {
        const char *e = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(e, c.msg) << c.desc;
        else
            EXPECT_EQ(e, nullptr) << c.desc;
    }
    game_state *st = g->new_game(nullptr, p, "Gh");
    // Every square takes one character in the picture, so the clue 16 is shown as '@', not as its
    // description letter G.
    char *t = g->game_text_format(st);
    EXPECT_STREQ(t, "@..\n...\n...\n");
    sfree(t);
    g->free_game(st);

    /* 27 empty squares are written "za": a generated 9x3 board with islands
     * only on its last row shows such runs; check by the grammar itself. */
    game_params *p9 = g->default_params();
    g->decode_params(p9, "9x4");
    // 26 + 1 empty squares, an island, 7 more empty and an island make 36, putting the islands at
    // (0,3) and (8,3).
    EXPECT_EQ(g->validate_desc(p9, "za1g1"), nullptr);
    g->free_params(p9);

    /* Moves. */
    st = g->new_game(nullptr, p, "2a2c2a2");
    // The game must be stricter than the test's apply_move: trailing characters, a closing
    // semicolon, counts above the limit and numbers too big for an int are refused. One bad
    // command, as in "M0,0;Q", rejects the whole text.
    for (const char *bad : {"", "X", "L0,0,2,0", "L0,0,2,0,3", "L0,0,2,0,-1", "L0,0,1,0,1",
                            "L0,0,2,2,1", "L0,0,0,0,1", "L0,0,2,0,1;", "L0,0,2,0,1x", "N0,0,2",
                            "M1,1", "M5,5", "M0,0;Q", "S;;", "L99999999999,0,2,0,1", "M-1,0"}) {
        game_state *r = g->execute_move(st, bad);
        EXPECT_EQ(r, nullptr) << bad;
        if (r)
            g->free_game(r);
    }
    // The last text sets the same span twice, which is allowed; the later count stands.
    for (const char *good : {"S", "L0,0,2,0,1", "N0,0,0,2;M2,2", "L0,0,2,0,1;L0,0,2,0,0"}) {
        game_state *r = g->execute_move(st, good);
        EXPECT_NE(r, nullptr) << good;
        if (r)
            g->free_game(r);
    }
    g->free_game(st);
    g->free_params(p);
}

TEST(IslelinkParams, HostileInputNeverCrashes)
{
    const game *g = isl();
    // A fixed seed makes each run feed the same texts, so a failure can be repeated.
    random_state *rs = random_new("fuzz", 4);
    const char alphabet[] = "0123456789abcdefgzABCGHxieLmdSLNM;,-+ \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "5x4");
    game_state *st = g->new_game(nullptr, p, "2b2b1l2b3");
    HostileText h;
    h.alphabet = alphabet;
    h.short_len = 20;
    h.long_len = 300;
    // Each board the game accepts is also printed, so odd but valid descriptions go through the
    // text output as well.
    h.on_new_game = [g](game_state *t, const std::string &) {
        char *txt = g->game_text_format(t);
        sfree(txt);
    };
    feed_hostile_text(g, p, st, nullptr, h, rs);
    // Stands for 2.6 million squares, and must be refused by length on a board of 20.
    std::string longdesc(100000, 'z');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Game description longer than expected");
    std::string longmove = "S";
    // The mark on (0,0) is toggled 20000 times, an even number, so it ends unmarked. Length alone
    // must not get a valid move refused.
    for (int i = 0; i < 20000; i++)
        longmove += ";M0,0";
    game_state *m = g->execute_move(st, longmove.c_str());
    ASSERT_NE(m, nullptr);
    g->free_game(m);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

TEST(IslelinkParams, BoardWithoutIslandsIsHarmless)
{
    TestMidend tm(isl());
    // "p" is 16 empty squares, the whole board. The cursor has no island to stand on and the
    // solver nothing to work with, so keys, pointer and drawing must all cope, and solving must
    // report its usual failure.
    tm.start("4x4m2:p");
    for (int k : std::vector<int>{CURSOR_UP, CURSOR_RIGHT, CURSOR_SELECT, CURSOR_SELECT2, 'h', 'g'})
        midend_process_key(tm.me, 0, 0, k);
    midend_process_key(tm.me, 20, 20, MOUSE_PRESS_LEFT);
    midend_process_key(tm.me, 40, 20, MOUSE_DRAG_LEFT);
    midend_process_key(tm.me, 40, 20, MOUSE_RELEASE_LEFT);
    EXPECT_STREQ(midend_solve(tm.me), "Game does not have a (non-recursive) solution.");
    check_frames(tm.rec, tm.area_w, tm.area_h);
}

/*
 * Tests of Wirespin: generation, uniqueness, the solver, play through the
 * mid-end, drawing and hostile input.
 *
 * The rules are checked with this file's own model of the grid (parse the
 * description, apply move texts, trace the network), not with the game's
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
#include "test_util.h"

namespace {

const int R = 1, U = 2, L = 4, D = 8, LOCK = 0x10;

int rot_a(int t) { return ((t << 1) & 15) | ((t >> 3) & 1); }
int rot_c(int t) { return ((t << 3) & 15) | ((t >> 1) & 7); }
int rot_f(int t) { return ((t << 2) & 15) | ((t >> 2) & 3); }
int ndirs(int t) { return (t & 1) + ((t >> 1) & 1) + ((t >> 2) & 1) + ((t >> 3) & 1); }

const game *wirespin() { return find_game("wirespin"); }

/* A grid as the test sees it. */
struct Grid {
    int w = 0, h = 0;
    bool wrap = false;
    std::vector<int> tiles;    /* direction bits, LOCK for locked */
    std::vector<int> barriers; /* direction bits, outer edges closed when not wrapping */

    int &at(int x, int y) { return tiles[(size_t)(y * w + x)]; }
    int nb(int i, int d) const
    {
        int x = i % w, y = i / w;
        x = (x + (d == R) - (d == L) + w) % w;
        y = (y + (d == D) - (d == U) + h) % h;
        return y * w + x;
    }
};

/* "WxH[w...]:desc" into a grid. */
Grid parse_id(const std::string &id)
{
    Grid g;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    g.w = std::atoi(params.c_str());
    size_t xpos = params.find('x');
    g.h = xpos == std::string::npos ? g.w : std::atoi(params.c_str() + xpos + 1);
    g.wrap = params.find('w') != std::string::npos;
    int n = g.w * g.h;
    g.tiles.assign((size_t)n, 0);
    g.barriers.assign((size_t)n, 0);
    size_t p = 0;
    for (int i = 0; i < n; i++) {
        g.tiles[(size_t)i] = hexdigit_value(desc[p++]);
        while (p < desc.size() && (desc[p] == 'v' || desc[p] == 'h')) {
            int d = desc[p] == 'v' ? R : D;
            g.barriers[(size_t)i] |= d;
            g.barriers[(size_t)g.nb(i, d)] |= rot_f(d);
            p++;
        }
    }
    if (!g.wrap) {
        for (int x = 0; x < g.w; x++) {
            g.barriers[(size_t)x] |= U;
            g.barriers[(size_t)((g.h - 1) * g.w + x)] |= D;
        }
        for (int y = 0; y < g.h; y++) {
            g.barriers[(size_t)(y * g.w)] |= L;
            g.barriers[(size_t)(y * g.w + g.w - 1)] |= R;
        }
    }
    return g;
}

std::vector<int> parse_hex(const std::string &s)
{
    std::vector<int> ret;
    for (char c : s)
        ret.push_back(hexdigit_value(c));
    return ret;
}

/* Tiles connected to (sx, sy) through wires that meet and cross no barrier. */
std::vector<bool> powered(const Grid &g, const std::vector<int> &tiles, int sx, int sy)
{
    std::vector<bool> on(tiles.size(), false);
    std::deque<int> todo{sy * g.w + sx};
    on[(size_t)(sy * g.w + sx)] = true;
    while (!todo.empty()) {
        int i = todo.front();
        todo.pop_front();
        for (int d : {R, U, L, D}) {
            int j = g.nb(i, d);
            if ((tiles[(size_t)i] & d) && (tiles[(size_t)j] & rot_f(d)) &&
                !(g.barriers[(size_t)i] & d) && !on[(size_t)j]) {
                on[(size_t)j] = true;
                todo.push_back(j);
            }
        }
    }
    return on;
}

/* The rule of the game: every tile with a wire is powered from (0, 0). */
bool complete(const Grid &g, const std::vector<int> &tiles)
{
    std::vector<bool> on = powered(g, tiles, 0, 0);
    for (size_t i = 0; i < tiles.size(); i++)
        if ((tiles[i] & 15) && !on[i])
            return false;
    return true;
}

/* Applies a move text to tiles with the test's own reading of it. */
bool apply_move(const Grid &g, std::vector<int> &tiles, const std::string &move)
{
    std::string body = move;
    if (!body.empty() && (body[0] == 'S' || body[0] == 'J')) {
        body.erase(0, 1);
        if (!body.empty() && body[0] == ';')
            body.erase(0, 1);
    }
    std::stringstream ss(body);
    std::string el;
    while (std::getline(ss, el, ';')) {
        int x, y;
        char c;
        if (std::sscanf(el.c_str(), "%c%d,%d", &c, &x, &y) != 3 || x < 0 || x >= g.w ||
            y < 0 || y >= g.h)
            return false;
        int &t = tiles[(size_t)(y * g.w + x)];
        if (c == 'L')
            t ^= LOCK;
        else
            t = (c == 'A' ? rot_a(t & 15) : c == 'C' ? rot_c(t & 15) : rot_f(t & 15)) |
                (t & LOCK);
    }
    return true;
}

/*
 * Exhaustive count of the layouts (one orientation per tile) in which every
 * tile is powered from (0, 0), up to a limit. A generated grid has
 * 2(n-1) wire ends, and joining n tiles needs n-1 links, so in any such
 * layout every wire meets another and none crosses a barrier or the edge:
 * that is what the search prunes on.
 */
int count_layouts(const Grid &g, int limit, std::vector<int> *first)
{
    const int n = g.w * g.h;
    std::vector<int> cur((size_t)n, 0);
    int found = 0;

    auto fits = [&](int i, int v) {
        int x = i % g.w, y = i / g.w;
        if (v & g.barriers[(size_t)i])
            return false;
        if (x > 0 && ((v & L) != 0) != ((cur[(size_t)(i - 1)] & R) != 0))
            return false;
        if (y > 0 && ((v & U) != 0) != ((cur[(size_t)(i - g.w)] & D) != 0))
            return false;
        if (g.wrap && x == g.w - 1) {
            int other = x == 0 ? v : cur[(size_t)(y * g.w)];
            if (((v & R) != 0) != ((other & L) != 0))
                return false;
        }
        if (g.wrap && y == g.h - 1) {
            int other = y == 0 ? v : cur[(size_t)x];
            if (((v & D) != 0) != ((other & U) != 0))
                return false;
        }
        return true;
    };

    std::vector<std::vector<int>> options((size_t)n);
    for (int i = 0; i < n; i++) {
        int t = g.tiles[(size_t)i] & 15;
        std::set<int> seen;
        for (int k = 0, v = t; k < 4; k++, v = rot_a(v))
            if (seen.insert(v).second)
                options[(size_t)i].push_back(v);
    }

    auto search = [&](auto &&self, int i) -> void {
        if (found >= limit)
            return;
        if (i == n) {
            if (complete(g, cur)) {
                if (found == 0 && first)
                    *first = cur;
                found++;
            }
            return;
        }
        for (int v : options[(size_t)i]) {
            cur[(size_t)i] = v;
            if (fits(i, v))
                self(self, i + 1);
        }
    };
    search(search, 0);
    return found;
}

int total_wire_ends(const std::vector<int> &tiles)
{
    int ends = 0;
    for (int t : tiles)
        ends += ndirs(t & 15);
    return ends;
}

/* Solve through the mid-end and return the solve move. */
/*
 * Generates, validates and starts every puzzle of a parameter set over the
 * seeds, solves it through the mid-end (with the stored solution) and
 * through the game's own solver (without it), and checks both results and
 * the puzzle itself against the rules.
 */
void check_generated(const std::string &params, int nseeds, bool unique = true)
{
    const game *g = wirespin();
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "sweep-" + std::to_string(s);
        std::string aux;
        std::string id = generate_id(g, params, seed, &aux);
        SCOPED_TRACE(params + "#" + seed + " -> " + id);
        ASSERT_FALSE(id.empty());
        Grid grid = parse_id(id);
        const int n = grid.w * grid.h;
        std::vector<int> solution = parse_hex(aux);
        ASSERT_EQ((int)solution.size(), n);

        /* The solution is a spanning tree of the grid with no crossings
         * and no wire off a closed edge; the start is its tiles turned. */
        EXPECT_TRUE(complete(grid, solution));
        EXPECT_EQ(total_wire_ends(solution), 2 * (n - 1));
        for (int i = 0; i < n; i++) {
            EXPECT_LT(ndirs(solution[(size_t)i]), 4);
            EXPECT_EQ(solution[(size_t)i] & grid.barriers[(size_t)i], 0) << "tile " << i;
            int t = grid.tiles[(size_t)i];
            EXPECT_TRUE(t == solution[(size_t)i] || rot_a(t) == solution[(size_t)i] ||
                        rot_f(t) == solution[(size_t)i] || rot_c(t) == solution[(size_t)i]);
        }
        EXPECT_FALSE(complete(grid, grid.tiles)) << "start already solved";

        /* Through the mid-end, with the stored solution. */
        frontend fe;
        midend *me = midend_new(&fe, g, nullptr, nullptr);
        ASSERT_EQ(midend_game_id(me, (params + "#" + seed).c_str()), nullptr);
        midend_new_game(me);
        ASSERT_STREQ(midend_aux(me), aux.c_str());
        std::string move = solve_move_text(me);
        std::vector<int> tiles = grid.tiles;
        ASSERT_TRUE(apply_move(grid, tiles, move)) << move;
        EXPECT_TRUE(complete(grid, tiles));
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(tiles[(size_t)i] & 15, solution[(size_t)i]);
            EXPECT_TRUE(tiles[(size_t)i] & LOCK);
        }
        midend_free(me);

        /* The description ID carries no solution, so this solve runs the
         * game's solver: on a unique puzzle it must determine (lock) every
         * tile. Without uniqueness, what it locks must still agree with
         * the solution and the rest go back to the start. */
        me = midend_new(&fe, g, nullptr, nullptr);
        ASSERT_EQ(midend_game_id(me, id.c_str()), nullptr);
        midend_new_game(me);
        ASSERT_EQ(midend_aux(me), nullptr);
        move = solve_move_text(me);
        tiles = grid.tiles;
        ASSERT_TRUE(apply_move(grid, tiles, move));
        int determined = 0;
        for (int i = 0; i < n; i++) {
            if (unique) {
                EXPECT_TRUE(tiles[(size_t)i] & LOCK) << "solver left tile " << i << " open";
            }
            if (tiles[(size_t)i] & LOCK) {
                determined++;
                EXPECT_EQ(tiles[(size_t)i] & 15, solution[(size_t)i]);
            } else {
                EXPECT_EQ(tiles[(size_t)i], grid.tiles[(size_t)i]);
            }
        }
        if (unique || determined == n) {
            EXPECT_TRUE(complete(grid, tiles));
        }
        midend_free(me);
    }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(WirespinGenerate, EveryPresetGeneratesSolvesAndChecks)
{
    std::vector<std::string> presets = preset_params(wirespin());
    ASSERT_EQ(presets.size(), 10u);
    for (const std::string &p : presets) {
        /* Small grids get more seeds; the sweep with long tests on covers
         * 50 of every preset and more. */
        int w = std::atoi(p.c_str());
        int seeds = long_tests_wanted() ? (w <= 7 ? 200 : 60) : (w <= 7 ? 60 : w <= 9 ? 50 : 50);
        check_generated(p, seeds);
    }
}

TEST(WirespinGenerate, OddShapesBarriersAndUniqueOff)
{
    /* Thin, small, wrapping, barrier-laden and non-unique grids. */
    for (const char *p : {"2x1", "1x2", "1x5", "5x1", "2x2", "2x5", "5x2", "3x3", "3x3w",
                          "1x5w", "5x1w", "3x4w", "4x4w", "5x5b0.5", "6x5wb0.3", "5x5b1",
                          "5x5wb1"})
        check_generated(p, long_tests_wanted() ? 60 : 12);
    for (const char *p : {"6x6a", "6x6wa", "2x5wa", "3x3ab1", "2x2wa", "1x2wa"})
        check_generated(p, long_tests_wanted() ? 60 : 12, false);
}

TEST(WirespinGenerate, ExhaustiveSearchFindsOnlyTheStoredSolution)
{
    /* Small grids with and without wrapping, with and without barriers. */
    const char *params[] = {"5x5",  "5x5w",  "3x3",      "3x3w",     "4x3",    "2x5",
                            "5x2",  "4x4w",  "6x4w",     "5x5b0.5",  "5x5wb0.5",
                            "4x4wb1", "3x5wb0.3", "4x6"};
    const game *g = wirespin();
    for (const char *p : params) {
        for (int s = 0; s < (long_tests_wanted() ? 100 : 20); s++) {
            std::string seed = "unique-" + std::to_string(s), aux;
            std::string id = generate_id(g, p, seed, &aux);
            SCOPED_TRACE(std::string(p) + "#" + seed + " -> " + id);
            Grid grid = parse_id(id);
            ASSERT_EQ(total_wire_ends(grid.tiles), 2 * (grid.w * grid.h - 1));
            std::vector<int> first;
            EXPECT_EQ(count_layouts(grid, 2, &first), 1);
            EXPECT_EQ(first, parse_hex(aux));
        }
    }
}

TEST(WirespinGenerate, ExhaustiveSearchSeesAmbiguityWithUniqueOff)
{
    /* Without the uniqueness pass some grids must admit several layouts;
     * this keeps the search above honest. */
    const game *g = wirespin();
    int ambiguous = 0;
    for (int s = 0; s < 10; s++) {
        std::string aux;
        Grid grid = parse_id(generate_id(g, "4x4wa", "ambiguous-" + std::to_string(s), &aux));
        std::vector<int> first;
        int count = count_layouts(grid, 2, &first);
        EXPECT_GE(count, 1);
        if (count > 1)
            ambiguous++;
    }
    EXPECT_GT(ambiguous, 0);
}

TEST(WirespinGenerate, TwoTilesMakeOneLinkAndStartBroken)
{
    const game *g = wirespin();
    for (const char *p : {"2x1", "1x2"}) {
        for (int s = 0; s < 40; s++) {
            std::string aux;
            Grid grid = parse_id(generate_id(g, p, "two-" + std::to_string(s), &aux));
            bool across = grid.w == 2;
            EXPECT_EQ(aux, across ? "14" : "82");
            int a = grid.tiles[0], b = grid.tiles[1];
            EXPECT_EQ(ndirs(a), 1);
            EXPECT_EQ(ndirs(b), 1);
            bool a_points = across ? (a & R) : (a & D);
            bool b_points = across ? (b & L) : (b & U);
            EXPECT_NE(a_points, b_points) << a << " " << b;
        }
    }
}

TEST(WirespinGenerate, FullBarrierChanceWallsEveryEdgeWithoutAWire)
{
    const game *g = wirespin();
    for (const char *p : {"5x5b1", "4x6wb1"}) {
        for (int s = 0; s < 10; s++) {
            std::string aux;
            std::string id = generate_id(g, p, "walls-" + std::to_string(s), &aux);
            Grid grid = parse_id(id);
            std::vector<int> sol = parse_hex(aux);
            for (int y = 0; y < grid.h; y++) {
                for (int x = 0; x < grid.w; x++) {
                    int i = y * grid.w + x;
                    for (int d : {R, D}) {
                        bool outer = !grid.wrap && ((d == R && x == grid.w - 1) ||
                                                    (d == D && y == grid.h - 1));
                        if (outer)
                            continue;
                        EXPECT_EQ((grid.barriers[(size_t)i] & d) != 0, !(sol[(size_t)i] & d))
                            << id << " tile " << x << "," << y << " dir " << d;
                    }
                }
            }
        }
    }
}

TEST(WirespinGenerate, SameSeedSamePuzzle)
{
    const game *g = wirespin();
    for (const char *p : {"7x7", "9x9w", "6x6wb0.4"}) {
        std::string a1, a2;
        EXPECT_EQ(generate_id(g, p, "repeat", &a1), generate_id(g, p, "repeat", &a2));
        EXPECT_EQ(a1, a2);
    }
    /* Pinned outputs: a seed must give these on every machine, and a
     * change here changes every seed's puzzle. */
    EXPECT_EQ(generate_id(g, "5x5", "pinned"), "5x5:189886be9b19dae1d98d134a3");
    EXPECT_EQ(generate_id(g, "7x7w", "pinned"),
              "7x7w:58db534a83a31a35577bb1bbd7a4a9526142eee98289181dc");
    EXPECT_EQ(generate_id(g, "6x6wb0.4", "pinned"),
              "6x6w:47v195h631v5av44h7v8h7dbe1h6ebb4v6bvav9d24h582h2h9");
}

TEST(WirespinSolve, CommandLineSolveFromDescriptionCompletes)
{
    const game *g = wirespin();
    for (const char *p : {"5x5", "7x7w", "6x6b0.5"}) {
        std::string aux;
        std::string id = generate_id(g, p, "cli", &aux);
        RunResult r = run_cli({"solve", "wirespin", id});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string move = r.out.substr(0, r.out.find('\n'));
        Grid grid = parse_id(id);
        std::vector<int> tiles = grid.tiles;
        ASSERT_TRUE(apply_move(grid, tiles, move)) << move;
        EXPECT_TRUE(complete(grid, tiles)) << id << "\n" << move;
    }
}

TEST(WirespinSolve, SolveTwiceGivesBareSAndUnsolvableGridsReportIt)
{
    const game *g = wirespin();
    TestMidend tm(g, false);
    std::string id = generate_id(g, "5x5", "twice");
    ASSERT_EQ(midend_game_id(tm.me, id.c_str()), nullptr);
    midend_new_game(tm.me);
    solve_move_text(tm.me);
    EXPECT_EQ(solve_move_text(tm.me), "S");

    /* Corners on a single row always point off it; a ring of four corners
     * only closes a loop, which no tree layout allows. Both are reported,
     * and nothing changes. */
    for (const char *bad : {"2x1:33", "2x2:3333"}) {
        ASSERT_EQ(midend_game_id(tm.me, bad), nullptr);
        midend_new_game(tm.me);
        const char *err = midend_solve(tm.me);
        EXPECT_NE(err, nullptr) << bad;
        EXPECT_EQ(midend_nstates(tm.me), 1);
    }
}

TEST(WirespinSolve, SolutionFromSaveFileIsUsedOnlyWhenItFits)
{
    /* The stored solution comes back from save files, so a short or
     * malformed one must not be read past its end: the solver takes over. */
    const game *g = wirespin();
    std::string aux;
    std::string id = generate_id(g, "5x5", "aux", &aux);
    Grid grid = parse_id(id);
    game_params *params = g->default_params();
    game_state *st = g->new_game(nullptr, params, id.substr(4).c_str());
    for (const char *bad : {"", "1", "zzzzzzzzzzzzzzzzzzzzzzzzz", "123456789abcdef0123456789ab"}) {
        const char *err = nullptr;
        char *move = g->solve_game(st, st, bad, &err);
        ASSERT_NE(move, nullptr) << bad;
        std::vector<int> tiles = grid.tiles;
        ASSERT_TRUE(apply_move(grid, tiles, move));
        EXPECT_TRUE(complete(grid, tiles)) << bad;
        sfree(move);
    }
    g->free_game(st);
    g->free_params(params);
}

/* ---------------------------------------------------------------------- */
/* Rules: moves, locks, jumble and completion.                            */

namespace {

struct Played {
    TestMidend tm;
    Grid grid;
    explicit Played(const std::string &id) : tm(wirespin()), grid(parse_id(id))
    {
        tm.start(id);
    }
    /* The current tiles, from the description and the history's moves. */
    std::vector<int> tiles()
    {
        std::vector<int> t = grid.tiles;
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            if (midend_movetype_at(tm.me, i) == RESTART) {
                t = grid.tiles;
                continue;
            }
            EXPECT_TRUE(apply_move(grid, t, m ? m : ""));
        }
        return t;
    }
    int ts() { return midend_tilesize(tm.me); }
    void click(int x, int y, int button)
    {
        int px = 16 + x * ts() + ts() / 2, py = 16 + y * ts() + ts() / 2;
        midend_process_key(tm.me, px, py, button);
        midend_process_key(tm.me, px, py, button + 6);
    }
    /* Long enough to end a turn, short enough not to end a flash. */
    void finish_anim() { midend_timer(tm.me, 0.2F); }
    std::string status()
    {
        auto s = tm.rec.status_texts();
        return s.empty() ? "" : s.back();
    }
};

/* A generated puzzle and its solution. */
std::string puzzle(const std::string &params, const std::string &seed, std::string *aux)
{
    return generate_id(wirespin(), params, seed, aux);
}

/* Quarter turns anticlockwise taking t to target. */
int turns_to(int t, int target)
{
    for (int k = 0; k < 4; k++, t = rot_a(t))
        if (t == target)
            return k;
    return -1;
}

} // namespace

TEST(WirespinPlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string aux;
    std::string id = puzzle("5x5", "mouse", &aux);
    Played pl(id);
    std::vector<int> sol = parse_hex(aux);
    int before = headless_completions;

    std::vector<std::pair<int, int>> clicks;
    for (int i = 0; i < 25; i++) {
        int k = turns_to(pl.grid.tiles[(size_t)i], sol[(size_t)i]);
        ASSERT_GE(k, 0);
        /* Left turns anticlockwise, right clockwise: use whichever is
         * shorter, so both buttons are exercised. */
        if (k == 3)
            clicks.push_back({i, MOUSE_PRESS_RIGHT});
        else
            for (int j = 0; j < k; j++)
                clicks.push_back({i, MOUSE_PRESS_LEFT});
    }
    ASSERT_FALSE(clicks.empty());
    for (size_t c = 0; c < clicks.size(); c++) {
        int i = clicks[c].first;
        EXPECT_FALSE(complete(pl.grid, pl.tiles()));
        pl.click(i % 5, i / 5, clicks[c].second);
        EXPECT_TRUE(midend_is_animating(pl.tm.me));
        EXPECT_FALSE(midend_is_flashing(pl.tm.me));
        pl.finish_anim();
    }
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_EQ(pl.status(), "COMPLETED! Active: 25/25");

    /* Undo animates the turn backwards and breaks the network; redo makes
     * it whole again. */
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    pl.finish_anim();
    EXPECT_FALSE(complete(pl.grid, pl.tiles()));
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    pl.finish_anim();
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));
}

TEST(WirespinPlay, CursorPlayCompletes)
{
    std::string aux;
    std::string id = puzzle("5x5w", "cursor", &aux);
    Played pl(id);
    std::vector<int> sol = parse_hex(aux);
    int before = headless_completions;

    /* The cursor starts in the centre and wraps round the edges. */
    int cx = 2, cy = 2;
    for (int i = 0; i < 25; i++) {
        int tx = i % 5, ty = i / 5;
        while (cx != tx) {
            midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
            cx = (cx + 1) % 5;
        }
        while (cy != ty) {
            midend_process_key(pl.tm.me, 0, 0, CURSOR_UP);
            cy = (cy + 4) % 5;
        }
        int k = turns_to(pl.grid.tiles[(size_t)i], sol[(size_t)i]);
        int key = k == 1 ? CURSOR_SELECT : k == 2 ? 'f' : k == 3 ? CURSOR_SELECT2 : 0;
        if (key) {
            midend_process_key(pl.tm.me, 0, 0, key);
            pl.finish_anim();
        }
    }
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
}

TEST(WirespinPlay, LockedTilesRefuseTurns)
{
    std::string aux;
    Played pl(puzzle("5x5", "locks", &aux));
    /* Middle click locks; left and right clicks then change nothing. */
    pl.click(1, 1, MOUSE_PRESS_MIDDLE);
    EXPECT_EQ(midend_nstates(pl.tm.me), 2);
    EXPECT_TRUE(pl.tiles()[6] & LOCK);
    pl.click(1, 1, MOUSE_PRESS_LEFT);
    pl.click(1, 1, MOUSE_PRESS_RIGHT);
    EXPECT_EQ(midend_nstates(pl.tm.me), 2);

    /* The lock key works on the cursor tile; turn keys then do nothing. */
    midend_process_key(pl.tm.me, 0, 0, 's');
    EXPECT_TRUE(pl.tiles()[12] & LOCK);
    int n = midend_nstates(pl.tm.me);
    for (int key : {(int)'a', (int)'A', (int)'d', (int)'D', (int)'f', (int)'F', (int)CURSOR_SELECT, (int)CURSOR_SELECT2})
        midend_process_key(pl.tm.me, 0, 0, key);
    EXPECT_EQ(midend_nstates(pl.tm.me), n);

    /* Unlocking makes the tile turn again. */
    midend_process_key(pl.tm.me, 0, 0, 'S');
    midend_process_key(pl.tm.me, 0, 0, 'a');
    EXPECT_EQ(midend_nstates(pl.tm.me), n + 2);
}

TEST(WirespinPlay, JumbleTurnsOnlyUnlockedTiles)
{
    std::string aux;
    Played pl(puzzle("7x7", "jumble", &aux));
    std::set<int> locked = {0, 8, 24, 30, 48};
    for (int i : locked)
        pl.click(i % 7, i / 7, MOUSE_PRESS_MIDDLE);
    std::vector<int> before = pl.tiles();

    int turned_total = 0;
    for (int round = 0; round < 5; round++) {
        midend_process_key(pl.tm.me, 0, 0, round % 2 ? 'J' : 'j');
        const char *move = midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1);
        ASSERT_NE(move, nullptr);
        ASSERT_EQ(move[0], 'J');
        EXPECT_FALSE(midend_is_animating(pl.tm.me));
        std::stringstream ss(move + 1);
        std::string el;
        while (std::getline(ss, el, ';')) {
            if (el.empty())
                continue;
            int x, y;
            char c;
            ASSERT_EQ(std::sscanf(el.c_str(), "%c%d,%d", &c, &x, &y), 3) << el;
            EXPECT_TRUE(c == 'A' || c == 'C' || c == 'F') << el;
            EXPECT_EQ(locked.count(y * 7 + x), 0u) << "locked tile turned: " << el;
            turned_total++;
        }
    }
    std::vector<int> after = pl.tiles();
    for (int i : locked)
        EXPECT_EQ(after[(size_t)i], before[(size_t)i]);
    EXPECT_GT(turned_total, 50);
}

TEST(WirespinRules, CompletionMeansEveryWiredTilePoweredFromTheCorner)
{
    const game *g = wirespin();
    game_params *p = g->default_params();
    struct Case {
        const char *params, *desc, *move;
        bool complete;
    } cases[] = {
        /* Two end pieces facing each other; the empty tile needs no power. */
        {"3x1", "140", "L2,0", true},
        {"3x1", "140", "F2,0", true},
        /* The same link through a barrier does not count. */
        {"3x1", "1v40", "L2,0", false},
        /* A loop powers everything: completion does not ask for a tree. */
        {"2x2", "6c36", "L0,0", false},
        {"2x2", "6c36", "F0,0", true},
        /* Across the wrap of a wrapping row, and blocked by a barrier
         * written on the last column. */
        {"3x1w", "541", "L1,0", true},
        {"3x1w", "541v", "L1,0", false},
        /* A dangling wire off a tile does not stop completion. */
        {"3x1", "150", "L2,0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.params) + ":" + c.desc + " " + c.move);
        g->decode_params(p, c.params);
        ASSERT_EQ(g->validate_desc(p, c.desc), nullptr);
        game_state *st = g->new_game(nullptr, p, c.desc);
        game_state *next = g->execute_move(st, c.move);
        ASSERT_NE(next, nullptr);
        /* The game's flag agrees with this file's reading of the rule. */
        Grid grid = parse_id(std::string(c.params) + ":" + c.desc);
        std::vector<int> tiles = grid.tiles;
        apply_move(grid, tiles, c.move);
        EXPECT_EQ(complete(grid, tiles), c.complete);
        EXPECT_EQ(g->game_flash_length(st, next, 1, nullptr) > 0, c.complete);
        g->free_game(next);
        g->free_game(st);
    }
    g->free_params(p);
}

TEST(WirespinRules, CompletionStaysAndIgnoresTheMovedSource)
{
    /* The source is moved away from the corner before completing: the
     * game still judges from the corner, and completion survives breaking
     * the network again. */
    Played pl("3x1:140");
    midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT | KEYMOD_FIRST);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT | KEYMOD_FIRST);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT | KEYMOD_FIRST);
    char *ui = wirespin()->encode_ui(midend_ui(pl.tm.me));
    EXPECT_STREQ(ui, "O0,0;C2,0");
    sfree(ui);
    pl.click(2, 0, MOUSE_PRESS_MIDDLE);
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 5.0F);
    /* Powered as seen from the moved source: only the empty tile. */
    EXPECT_EQ(pl.status(), "COMPLETED! Active: 1/2");
    pl.click(0, 0, MOUSE_PRESS_LEFT);
    pl.finish_anim();
    EXPECT_NE(pl.status().find("COMPLETED! "), std::string::npos);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
}

TEST(WirespinRules, SolveIsMarkedAndDoesNotFlash)
{
    std::string aux;
    Played pl(puzzle("5x5", "solvemark", &aux));
    int before = headless_completions;
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before);
    EXPECT_EQ(pl.status(), "Auto-solved. Active: 25/25");
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));
}

TEST(WirespinDraw, SolvedGridLooksSolvedAndCursorIsPlain)
{
    const int COL_LOCKED = 1, COL_CURSOR = 7;
    std::string aux;
    Played pl(puzzle("5x5", "solvelook", &aux));
    auto rects = [&](int colour) {
        int n = 0;
        for (const DrawCall &c : pl.tm.rec.of("rect"))
            if (c.args[4] == colour)
                n++;
        return n;
    };
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    EXPECT_GE(rects(COL_CURSOR), 4) << "the cursor is a frame of its own colour";

    /* The solve locks every tile, but the whole network is shown
     * without the lock shading. */
    pl.tm.rec.clear();
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    for (int t : pl.tiles())
        EXPECT_TRUE(t & LOCK);
    EXPECT_GT(pl.tm.rec.count("rect"), 0);
    EXPECT_EQ(rects(COL_LOCKED), 0);

    /* Broken again, the locks show. */
    pl.tm.rec.clear();
    pl.click(0, 0, MIDDLE_BUTTON);
    pl.click(0, 0, LEFT_BUTTON);
    pl.finish_anim();
    EXPECT_FALSE(complete(pl.grid, pl.tiles()));
    EXPECT_GT(rects(COL_LOCKED), 0);
}

TEST(WirespinRules, MoveGrammar)
{
    const game *g = wirespin();
    game_params *p = g->default_params();
    game_state *st = g->new_game(nullptr, p, "1234567890abcdef123456789");
    for (const char *ok : {"A0,0", "C4,4", "F2,3", "L0,0", "A0,0;C1,1;L2,2", "J", "S", "S;",
                           "J;A0,0", "J;", "SA0,0", "S;L0,0;A0,0;L0,0", "A00,0004"}) {
        game_state *n = g->execute_move(st, ok);
        EXPECT_NE(n, nullptr) << ok;
        if (n && n != st)
            g->free_game(n);
    }
    for (const char *bad : {"", "X1,1", "A", "A1", "A1,", "A,1", "A-1,0", "A5,0", "A0,5",
                            "A0,0;", "A0,0x", "A0,0 ", "S;;", "Sx", "JJ", "SS",
                            "A99999999999999999999,0", "A0,0;B1,1", ";A0,0", "a0,0",
                            "A0;0", "L0,0;;L0,0", "A 0,0"}) {
        EXPECT_EQ(g->execute_move(st, bad), nullptr) << bad;
    }
    g->free_game(st);
    g->free_params(p);
}

TEST(WirespinRules, StatusAnimationAndFlashLengths)
{
    const game *g = wirespin();
    game_params *p = g->default_params();
    g->decode_params(p, "7x3");
    game_state *st = g->new_game(nullptr, p, "110000000000000000000");
    struct Case {
        const char *move;
        float anim, flash;
    } cases[] = {
        {"A3,1", 0.13F, 0.0F}, {"C3,1", 0.13F, 0.0F}, {"F3,1", 0.13F, 0.0F},
        {"L3,1", 0.0F, 0.0F},  {"J;A3,1", 0.0F, 0.0F}, {"S;A3,1", 0.0F, 0.0F},
        /* Completes: the flash runs 0.07 s for each of max(7, 3) + 4 rings. */
        {"F1,0", 0.13F, 0.07F * 11}, {"J;F1,0", 0.0F, 0.07F * 11}, {"S;F1,0", 0.0F, 0.0F},
    };
    for (const Case &c : cases) {
        game_state *n = g->execute_move(st, c.move);
        ASSERT_NE(n, nullptr) << c.move;
        EXPECT_FLOAT_EQ(g->game_anim_length(st, n, 1, nullptr), c.anim) << c.move;
        EXPECT_FLOAT_EQ(g->game_anim_length(n, st, -1, nullptr), c.anim) << c.move;
        EXPECT_FLOAT_EQ(g->game_flash_length(st, n, 1, nullptr), c.flash) << c.move;
        EXPECT_FLOAT_EQ(g->game_flash_length(n, st, -1, nullptr), 0.0F) << c.move;
        g->free_game(n);
    }
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Interface details.                                                     */

TEST(WirespinInterface, ClicksOnLinesOutsideOrWithCursorShown)
{
    Played pl("5x5:1234567890abcdef123456789");
    int ts = pl.ts();
    struct Case {
        int x, y;
        bool turns;
    } cases[] = {
        {16 + ts, 16 + ts / 2, false},          /* line between columns 0 and 1 */
        {16 + ts / 2, 16 + 2 * ts, false},      /* line between rows 1 and 2 */
        {16, 16 + ts / 2, false},               /* outer line */
        {10, 10, false},                        /* margin */
        {16 + 5 * ts + 3, 30, false},           /* right of the grid */
        {17, 17, true},                         /* first pixel of tile 0,0 */
        {16 + ts - 1, 16 + ts - 1, true},       /* last pixel of tile 0,0 */
    };
    for (const Case &c : cases) {
        int n = midend_nstates(pl.tm.me);
        midend_process_key(pl.tm.me, c.x, c.y, MOUSE_PRESS_LEFT);
        midend_process_key(pl.tm.me, c.x, c.y, MOUSE_RELEASE_LEFT);
        EXPECT_EQ(midend_nstates(pl.tm.me), n + (c.turns ? 1 : 0)) << c.x << "," << c.y;
        pl.finish_anim();
    }

    /* With the cursor shown, a click on the margin only hides it. */
    const game *g = wirespin();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
    game_params *p = midend_get_params(pl.tm.me);
    game_drawstate *ds = g->game_new_drawstate(nullptr, midend_current_state(pl.tm.me));
    g->game_set_size(nullptr, ds, p, ts);
    char *r = g->interpret_move(midend_current_state(pl.tm.me), midend_ui(pl.tm.me), ds, 5, 5,
                                MOUSE_PRESS_LEFT);
    EXPECT_TRUE(r != nullptr && *r == '\0');
    r = g->interpret_move(midend_current_state(pl.tm.me), midend_ui(pl.tm.me), ds, 5, 5,
                          MOUSE_PRESS_LEFT);
    EXPECT_EQ(r, nullptr);
    g->game_free_drawstate(nullptr, ds);
    g->free_params(p);
}

TEST(WirespinInterface, OriginScrollsOnlyOnWrappingGrids)
{
    const game *g = wirespin();
    /* Non-wrapping, and wrapping but closed all round by barriers, both
     * refuse to scroll; an open wrapping grid scrolls with wrap-around and
     * clicks then reach the shifted tile. */
    struct Case {
        const char *id;
        bool scrolls;
    } cases[] = {
        {"3x3:111111111", false},
        {"3x3w:111v111v1h1h1vh", false},
        {"3x3w:111111111", true},
    };
    for (const Case &c : cases) {
        Played pl(c.id);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT | KEYMOD_SECOND);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_UP | KEYMOD_SECOND | KEYMOD_FIRST);
        char *ui = g->encode_ui(midend_ui(pl.tm.me));
        EXPECT_STREQ(ui, c.scrolls ? "O2,2;C1,0" : "O0,0;C1,1") << c.id;
        sfree(ui);
        if (c.scrolls) {
            /* Display tile (0, 0) is now grid tile (2, 2). */
            pl.click(0, 0, MOUSE_PRESS_LEFT);
            EXPECT_STREQ(midend_move_at(pl.tm.me, 1), "A2,2");
        }
    }
}

TEST(WirespinInterface, UiSurvivesSaveAndRejectsOutOfRangeValues)
{
    const game *g = wirespin();
    Played pl("4x3w:111111111111");
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT | KEYMOD_SECOND);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN | KEYMOD_FIRST);
    std::string saved = serialise(pl.tm.me);
    TestMidend other(g);
    ASSERT_EQ(deserialise(other.me, saved), nullptr);
    char *ui = g->encode_ui(midend_ui(other.me));
    EXPECT_STREQ(ui, "O1,0;C2,2");
    sfree(ui);

    /* Values from a save file index the grid; outside it they are dropped. */
    game_ui *u = midend_ui(other.me);
    for (const char *bad : {"O9,0;C0,0", "O-1,0;C0,0", "O0,0;C4,0", "O0,0;C0,-3", "garbage",
                            "O2147483647,1;C2147483647,1", "", "O1", "O1,0;C",
                            "O99999999999999999999,0;C0,0", "O0,0;C-99999999999999999,0"}) {
        g->decode_ui(u, bad);
        ui = g->encode_ui(u);
        EXPECT_STREQ(ui, "O1,0;C2,2") << bad;
        sfree(ui);
    }
    Played flat("3x3:111111111");
    g->decode_ui(midend_ui(flat.tm.me), "O1,1;C0,0");
    ui = g->encode_ui(midend_ui(flat.tm.me));
    EXPECT_STREQ(ui, "O0,0;C1,1");
    sfree(ui);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(WirespinDraw, StartAnimationAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"5x5b0.6", "7x5wb0.5"}) {
        std::string aux;
        std::string id = puzzle(params, "draw", &aux);
        Played pl(id);
        SCOPED_TRACE(id);
        int ts = pl.ts();
        EXPECT_EQ(pl.tm.area_w, pl.grid.w * ts + 33);
        EXPECT_EQ(pl.tm.area_h, pl.grid.h * ts + 33);

        /* The start: everything drawn, the status counts the powered. */
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GT(pl.tm.rec.count("update"), pl.grid.w * pl.grid.h);
        std::vector<bool> on = powered(pl.grid, pl.grid.tiles, pl.grid.w / 2, pl.grid.h / 2);
        int npowered = (int)std::count(on.begin(), on.end(), true);
        EXPECT_EQ(pl.status(), "Active: " + std::to_string(npowered) + "/" +
                  std::to_string(pl.grid.w * pl.grid.h));

        /* An animation frame part way through a turn, with the cursor and
         * a scrolled origin on the wrapping grid. */
        midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT | KEYMOD_SECOND);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        midend_timer(pl.tm.me, 0.05F);
        EXPECT_GT(pl.tm.rec.count("line"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        pl.finish_anim();

        /* Complete it and look at flash frames. */
        std::vector<int> sol = parse_hex(aux);
        std::vector<int> tiles = pl.tiles();
        std::string move = "J";
        for (int i = 0; i < (int)sol.size(); i++) {
            int k = turns_to(tiles[(size_t)i] & 15, sol[(size_t)i]);
            if (k)
                move += std::string(";") + "0AFC"[k] + std::to_string(i % pl.grid.w) + "," +
                    std::to_string(i / pl.grid.w);
        }
        ASSERT_EQ(midend_apply_move(pl.tm.me, move.c_str()), nullptr);
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        for (int f = 0; f < 4; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0);
        }
        /* A frame with nothing new redraws only the source and cursor. */
        midend_timer(pl.tm.me, 5.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_LE(pl.tm.rec.count("update"), 2);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    }
}

TEST(WirespinDraw, TurnAnimatesForwardsAndUndoAnimatesBackwards)
{
    /* A single wire pointing right is turned anticlockwise to point up.
     * A quarter of the way through, the wire drawn from the tile centre
     * points mostly right going forwards, and mostly up when the turn is
     * undone (it starts from "up" and turns back). */
    Played pl("3x1:010");
    ASSERT_EQ(pl.ts(), 32);
    const int cx = 16 + 32 + 16, cy = 16 + 16;
    auto wire_end = [&](int &dx, int &dy) {
        bool found = false;
        for (const DrawCall &c : pl.tm.rec.of("line"))
            if (c.args[0] == cx && c.args[1] == cy) {
                dx = c.args[2] - cx;
                dy = c.args[3] - cy;
                found = true;
            }
        return found;
    };
    int dx = 0, dy = 0;

    pl.tm.rec.clear();
    pl.click(1, 0, MOUSE_PRESS_LEFT);
    pl.tm.rec.clear();
    midend_timer(pl.tm.me, 0.13F / 4);
    ASSERT_TRUE(wire_end(dx, dy));
    EXPECT_GT(dx, 0);
    EXPECT_LT(dy, 0);
    EXPECT_GT(std::abs(dx), std::abs(dy));
    pl.finish_anim();

    midend_process_key(pl.tm.me, 0, 0, 'u');
    pl.tm.rec.clear();
    midend_timer(pl.tm.me, 0.13F / 4);
    ASSERT_TRUE(wire_end(dx, dy));
    EXPECT_GT(dx, 0);
    EXPECT_LT(dy, 0);
    EXPECT_GT(std::abs(dy), std::abs(dx));
    pl.finish_anim();

    /* At rest again: straight to the right, 15 pixels long. */
    pl.tm.rec.clear();
    midend_force_redraw(pl.tm.me);
    ASSERT_TRUE(wire_end(dx, dy));
    EXPECT_EQ(dx, 15);
    EXPECT_EQ(dy, 0);
}

TEST(WirespinDraw, PaletteAndRecord)
{
    const game *g = wirespin();
    EXPECT_STREQ(g->name, "Wirespin");
    EXPECT_STREQ(g->help_topic, "games.wirespin");
    EXPECT_EQ(g->preferred_tilesize, 32);
    EXPECT_TRUE(g->can_solve);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_TRUE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0);
    /* The seven of the board, then the keyboard cursor's own colour. */
    check_palette(g, {0.75F, 0.75F, 0.75F, 0.5625F, 0.5625F, 0.5625F, 0.375F, 0.375F,
                      0.375F, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0.85F, 0, 0.85F});
}

/* ---------------------------------------------------------------------- */
/* Parameters and descriptions.                                           */

namespace {

std::string decoded(const char *start, const char *text, bool full = true)
{
    const game *g = wirespin();
    game_params *p = g->default_params();
    if (start)
        g->decode_params(p, start);
    g->decode_params(p, text);
    char *e = g->encode_params(p, full);
    std::string ret = e;
    sfree(e);
    g->free_params(p);
    return ret;
}

} // namespace

TEST(WirespinParams, DecodeEncodeAndPresets)
{
    struct Case {
        const char *start, *text, *full;
    } cases[] = {
        {nullptr, "5x5", "5x5"},
        {nullptr, "9x9w", "9x9w"},
        {nullptr, "7x7b0.5", "7x7b0.5"},
        {nullptr, "7x7wb0.2a", "7x7wb0.2a"},
        {nullptr, "7", "7x7"},
        {nullptr, "13x11 junk w", "13x11w"},
        {nullptr, "4x6ab0.25w", "4x6wb0.25a"},
        /* Fields not mentioned keep their values; "a" never comes back. */
        {"6x6b0.3a", "5x5", "5x5b0.3a"},
        /* Wrapping is in every encoding, so its absence means none: an ID
         * of a flat grid stays flat after a wrapping game. */
        {"9x9w", "5x5", "5x5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decoded(c.start, c.text), c.full) << c.text;
    EXPECT_EQ(decoded(nullptr, "7x7wb0.2a", false), "7x7w");
    /* A wrapping grid with a side of 2 is never unique: the short form
     * keeps the "a", so its ID does not ask for uniqueness. */
    EXPECT_EQ(decoded(nullptr, "2x5wb0.2a", false), "2x5wa");
    EXPECT_EQ(decoded(nullptr, "6x2wa", false), "6x2wa");
    EXPECT_EQ(decoded(nullptr, "2x5a", false), "2x5");

    std::vector<PresetInfo> presets = game_presets(wirespin());
    std::vector<std::string> want = {"5x5",  "7x7",  "9x9",  "11x11",  "13x11",
                                     "5x5w", "7x7w", "9x9w", "11x11w", "13x11w"};
    ASSERT_EQ(presets.size(), want.size());
    for (size_t i = 0; i < presets.size(); i++)
        EXPECT_EQ(presets[i].params, want[i]);
    EXPECT_EQ(presets[9].name, "13x11 wrapping");
    char *name;
    game_params *p;
    EXPECT_FALSE(wirespin()->game_fetch_preset(10, &name, &p));
}

TEST(WirespinParams, ConfigurationRowsRoundTrip)
{
    const game *g = wirespin();
    game_params *p = g->default_params();
    g->decode_params(p, "8x6wb0.25a");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "8");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "6");
    EXPECT_STREQ(cfg[2].name, "Walls wrap around");
    EXPECT_EQ(cfg[2].ival, 1);
    EXPECT_STREQ(cfg[3].name, "Barrier probability");
    EXPECT_STREQ(cfg[3].sval, "0.25");
    EXPECT_STREQ(cfg[4].name, "Ensure unique solution");
    EXPECT_EQ(cfg[4].ival, 0);
    EXPECT_EQ(cfg[5].type, C_END);
    game_params *back = g->custom_params(cfg);
    char *e = g->encode_params(back, true);
    EXPECT_STREQ(e, "8x6wb0.25a");
    sfree(e);
    free_cfg(cfg);
    g->free_params(back);
    g->free_params(p);
}

TEST(WirespinParams, ValidationMessages)
{
    struct Case {
        const char *params;
        bool full;
        const char *msg;
    } cases[] = {
        {"0x5", true, "Width and height must both be greater than zero"},
        {"5x0", false, "Width and height must both be greater than zero"},
        {"-3x5", true, "Width and height must both be greater than zero"},
        {"1x1", true, "At least one of width and height must be greater than one"},
        {"5x5b-0.5", true, "Barrier probability may not be negative"},
        {"5x5b1.5", true, "Barrier probability may not be greater than 1"},
        /* Not a number: refused, not turned into a barrier count. */
        {"5x5bnan", true, "Barrier probability may not be greater than 1"},
        {"5x5binf", true, "Barrier probability may not be greater than 1"},
        {"2x5w", true, "No wrapping puzzle with a width or height of 2 can have a unique solution"},
        {"5x2w", true, "No wrapping puzzle with a width or height of 2 can have a unique solution"},
        {"2x5w", false, nullptr},
        {"2x5wa", true, nullptr},
        {"2x5", true, nullptr},
        {"1x2", true, nullptr},
        {"5x5b1", true, nullptr},
        {"100x100", true, nullptr},
        {"100x101", true, "Width and height must not be unreasonably large"},
        {"99999999999x99999999999", true, "Width and height must not be unreasonably large"},
        {"65536x65536", true, "Width and height must not be unreasonably large"},
    };
    const game *g = wirespin();
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.params);
        const char *msg = g->validate_params(p, c.full);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.params;
        else
            EXPECT_EQ(msg, nullptr) << c.params << ": " << msg;
        g->free_params(p);
    }
}

TEST(WirespinParams, DescriptionMessagesAndBarrierLetters)
{
    const game *g = wirespin();
    game_params *p = g->default_params();
    g->decode_params(p, "3x3");
    struct Case {
        const char *desc, *msg;
    } cases[] = {
        {"", "Game description shorter than expected"},
        {"12345678", "Game description shorter than expected"},
        {"1234vh5678h", "Game description shorter than expected"},
        {"12345678g", "Game description contained unexpected character"},
        {"v123456789", "Game description contained unexpected character"},
        {"1234 56789", "Game description contained unexpected character"},
        {"1234567890", "Game description longer than expected"},
        {"123456789x", "Game description longer than expected"},
        {"123456789vhq", "Game description longer than expected"},
        {"1vh2hv3vvhh4567aB", nullptr},
        {"123456789vh", nullptr},
    };
    for (const Case &c : cases) {
        const char *msg = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.desc;
    }
    g->free_params(p);

    /* "v" and "h" block the right and lower links: from the centre of
     * a fully connected plus, each barrier cuts one arm. */
    struct Arm {
        const char *id, *status;
    } arms[] = {
        {"3x3:080" "1f4" "020", "Active: 5/5"},
        {"3x3:080" "1vf4" "020", "Active: 4/5"},
        {"3x3:080" "1fv4" "020", "Active: 4/5"},
        {"3x3:08h0" "1f4" "020", "Active: 4/5"},
        {"3x3:080" "1fh4" "020", "Active: 4/5"},
        /* Wrapping: the "v" of the last column walls off column 0. */
        {"3x3w:000" "415" "000", "Active: 3/3"},
        {"3x3w:000" "415v" "000", "Active: 2/3"},
    };
    for (const Arm &a : arms) {
        Played pl(a.id);
        EXPECT_EQ(pl.status(), a.status) << a.id;
    }
}

TEST(WirespinParams, HostileInputNeverCrashes)
{
    /* Random bytes, truncations and long runs through every parser. */
    const game *g = wirespin();
    random_state *rs = random_new("fuzz", 4);
    const char alphabet[] = "0123456789abcdefABCDEFvhxwbaSJACFL;,.-+ \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "4x3w");
    game_state *st = g->new_game(nullptr, p, "123456789abc");
    game_ui *ui = g->new_ui(st);
    HostileText h;
    h.alphabet = alphabet;
    h.full_params = false;
    feed_hostile_text(g, p, st, ui, h, rs);
    std::string longdesc(100000, 'f');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Game description longer than expected");
    std::string longmove = "J";
    for (int i = 0; i < 20000; i++)
        longmove += ";A3,2";
    game_state *m = g->execute_move(st, longmove.c_str());
    ASSERT_NE(m, nullptr);
    g->free_game(m);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

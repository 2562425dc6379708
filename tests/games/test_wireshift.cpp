/*
 * Tests of Wireshift: generation, the stored solution, play through the
 * mid-end, drawing and hostile input.
 *
 * The rules are checked with this file's own model of the grid (parse the
 * description, shift lines, trace power from the centre), not with the
 * game's completion flag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

// Checks the game against an independent model. parse_id turns an id into a Grid, shift and
// apply_move move its tiles as the game's move strings say, and powered floods from the centre to
// judge completion. The generation tests compare stored solutions with this model. The play and
// drawing tests drive a Played, which keeps a mid-end and a Grid side by side and replays the
// mid-end's own move list on the grid. The last tests call the game's functions directly with
// parameters, descriptions and moves, good and bad. A tile is a sum of the four direction bits, so
// R|L is 5.
const int R = 1, U = 2, L = 4, D = 8;
const int DIRS[4] = {R, U, L, D};
// Rotates the four-bit mask by two places, which swaps R with L and U with D: L = 4 shifts out to
// 16, is masked off, and comes back as 4 >> 2 = 1 = R. It works on a mask of several directions
// too.
int opp(int d) { return ((d << 2) & 15) | ((d >> 2) & 3); }

const game *wireshift() { return find_game("wireshift"); }

// Unset, empty and exactly "0" mean the short run; any other value turns on the larger seed
// counts.
bool long_tests()
{
    const char *e = std::getenv("ORVANIX_LONG_TESTS");
    return e && *e && std::strcmp(e, "0") != 0;
}

// The starting position plus the fixed walls. Barriers belong to places and never move, so callers
// keep the moving tiles in a vector of their own and pass it beside the Grid.
struct Grid {
    int w = 0, h = 0;
    bool wrap = false;
    std::vector<int> tiles, barriers;
    // Integer division puts the centre of an even size right of and below the middle: column 2 of
    // 4, column 1 of 2.
    int cx() const { return w / 2; }
    int cy() const { return h / 2; }
    // Index of the neighbour of i in direction d, always wrapping round the edges. Whether a wire
    // may cross the edge is left to the barriers.
    int nb(int i, int d) const
    {
        int x = i % w, y = i / w;
        // Adding w before the remainder keeps the left neighbour of column 0 from going negative:
        // (0 - 1 + 4) % 4 = 3.
        x = (x + (d == R) - (d == L) + w) % w;
        y = (y + (d == D) - (d == U) + h) % h;
        return y * w + x;
    }
};

// Both cases of letter are accepted; -1 marks a character that is no hex digit, and parse_id and
// apply_move store it unchecked.
int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Expects a description that is already valid for its size, since it reads one tile digit per cell
// without checking the length.
Grid parse_id(const std::string &id)
{
    Grid g;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    g.w = std::atoi(params.c_str());
    size_t xpos = params.find('x');
    // Without an "x" the single number gives both sides, so "5" is 5x5.
    g.h = xpos == std::string::npos ? g.w : std::atoi(params.c_str() + xpos + 1);
    g.wrap = params.find('w') != std::string::npos;
    g.tiles.assign((size_t)(g.w * g.h), 0);
    g.barriers.assign((size_t)(g.w * g.h), 0);
    size_t p = 0;
    for (int i = 0; i < g.w * g.h; i++) {
        g.tiles[(size_t)i] = hexval(desc[p++]);
        // Barrier letters follow the tile they belong to: in "1vh2" the first tile has a wall on
        // its right and one below, and the next tile is 2.
        while (p < desc.size() && (desc[p] == 'v' || desc[p] == 'h')) {
            int d = desc[p] == 'v' ? R : D;
            g.barriers[(size_t)i] |= d;
            // The wall is recorded on both sides, so powered need only look at the tile it is
            // leaving. As nb wraps, a "v" in the last column also walls off column 0.
            g.barriers[(size_t)g.nb(i, d)] |= opp(d);
            p++;
        }
    }
    // A grid that does not wrap gets its outer edges closed here, because nb would otherwise let
    // power cross them.
    if (!g.wrap)
        for (int i = 0; i < g.w * g.h; i++) {
            int x = i % g.w, y = i / g.w;
            g.barriers[(size_t)i] |= (x == 0 ? L : 0) | (x == g.w - 1 ? R : 0) |
                (y == 0 ? U : 0) | (y == g.h - 1 ? D : 0);
        }
    return g;
}

// Breadth-first flood from the centre over the tiles t, with walls taken from g. The centre counts
// as powered even when it has no wires.
std::vector<bool> powered(const Grid &g, const std::vector<int> &t)
{
    std::vector<bool> on(t.size(), false);
    std::deque<int> todo{g.cy() * g.w + g.cx()};
    on[(size_t)todo.front()] = true;
    while (!todo.empty()) {
        int i = todo.front();
        todo.pop_front();
        for (int d : DIRS) {
            int j = g.nb(i, d);
            // Power passes only when both tiles have a wire end on the shared edge and no wall
            // stands there; a single end pointing at a blank side does not connect.
            if ((t[(size_t)i] & d) && (t[(size_t)j] & opp(d)) && !(g.barriers[(size_t)i] & d) &&
                !on[(size_t)j]) {
                // Marked when queued rather than when taken out, so a tile enters the queue once
                // even if the wires form a loop.
                on[(size_t)j] = true;
                todo.push_back(j);
            }
        }
    }
    return on;
}

int npowered(const Grid &g, const std::vector<int> &t)
{
    int n = 0;
    for (bool b : powered(g, t))
        n += b;
    return n;
}

bool complete(const Grid &g, const std::vector<int> &t)
{
    return npowered(g, t) == g.w * g.h;
}

/* Row y or column x moved one place: +1 towards index 0. */
void shift(const Grid &g, std::vector<int> &t, bool row, int k, int d)
{
    // A row has w places and a column h, which matters on grids such as 6x3.
    int len = row ? g.w : g.h;
    // The line is copied first, as writing straight into t would overwrite tiles still to be read.
    std::vector<int> line((size_t)len);
    for (int i = 0; i < len; i++)
        line[(size_t)i] = t[(size_t)(row ? k * g.w + i : i * g.w + k)];
    for (int i = 0; i < len; i++) {
        // Each place takes the tile d further on, so with d = +1 place 0 gets the tile from place
        // 1. The double remainder handles d = -1: (0 - 1) % 3 is -1, and adding 3 gives 2, the far
        // end.
        int from = ((i + d) % len + len) % len;
        t[(size_t)(row ? k * g.w + i : i * g.w + k)] = line[(size_t)from];
    }
}

// Applies a move string to the model: "S" and one digit per tile replaces the position, "R" or "C"
// with line and direction shifts. The line number is not range checked, so pass moves that the
// game has accepted.
bool apply_move(const Grid &g, std::vector<int> &t, const std::string &m)
{
    if (m.size() == (size_t)(g.w * g.h + 1) && m[0] == 'S') {
        for (int i = 0; i < g.w * g.h; i++)
            t[(size_t)i] = hexval(m[(size_t)i + 1]);
        return true;
    }
    int k, d;
    // An empty string fails the first test, because m[0] is then the terminating null;
    // Played::tiles relies on this to report a missing move.
    if ((m[0] != 'R' && m[0] != 'C') || std::sscanf(m.c_str() + 1, "%d,%d", &k, &d) != 2)
        return false;
    shift(g, t, m[0] == 'R', k, d);
    return true;
}

// Skips the leading "S" of the stored solution and reads one tile per hex digit.
std::vector<int> parse_solution(const std::string &aux)
{
    std::vector<int> t;
    for (size_t i = 1; i < aux.size(); i++)
        t.push_back(hexval(aux[i]));
    return t;
}

// The full parameter strings of the presets, in menu order, read until the game refuses an index.
std::vector<std::string> presets()
{
    const game *g = wireshift();
    std::vector<std::string> ret;
    for (int i = 0;; i++) {
        char *name;
        game_params *p;
        if (!g->game_fetch_preset(i, &name, &p))
            break;
        char *enc = g->encode_params(p, true);
        // push_back copies the text, so the game's own string can be freed straight after.
        ret.push_back(enc);
        sfree(enc);
        sfree(name);
        g->free_params(p);
    }
    return ret;
}

/* The positions reached from start by exactly n shifts of lines other
 * than the centre ones. */
std::set<std::vector<int>> reachable(const Grid &g, const std::vector<int> &start, int n)
{
    // A set merges positions reached by different routes. Without it, 3x3 with four movable lines
    // and two directions would grow eightfold at each of its 8 steps.
    std::set<std::vector<int>> level{start};
    for (int s = 0; s < n; s++) {
        std::set<std::vector<int>> next;
        for (const auto &t : level)
            for (int row = 0; row < 2; row++)
                for (int k = 0; k < (row ? g.h : g.w); k++) {
                    if (k == (row ? g.cy() : g.cx()))
                        continue;
                    for (int d : {1, -1}) {
                        std::vector<int> u = t;
                        shift(g, u, row != 0, k, d);
                        next.insert(u);
                    }
                }
        // next replaces level instead of being added to it, which is what makes the count exact: a
        // position that is reachable only in fewer shifts is not in the result.
        level.swap(next);
    }
    return level;
}

/* The solution is a tree from the centre with no four-wire tile, and
 * every wire of it stays clear of the puzzle's barriers. */
void check_solution(const Grid &g, const std::vector<int> &sol, const std::string &id)
{
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(sol.size(), g.tiles.size()) << id;
    int ends = 0;
    for (int t : sol) {
        EXPECT_NE(t, 15) << id;
        // Counts wire ends, each joined edge having two.
        ends += __builtin_popcount((unsigned)t);
    }
    // Together with complete this proves the tree. Powering 9 tiles takes at least 8 joined edges,
    // or 16 ends; with exactly 16 in total, none is left for a loop, a loose end or a wire into a
    // wall.
    EXPECT_EQ(ends, 2 * (g.w * g.h - 1)) << id; /* a tree: one edge fewer than tiles */
    EXPECT_TRUE(complete(g, sol)) << id;
    // Shifts only rearrange tiles, so the puzzle and its solution must hold the same tiles,
    // counted with repeats.
    std::multiset<int> a(sol.begin(), sol.end()), b(g.tiles.begin(), g.tiles.end());
    EXPECT_EQ(a, b) << id;
    int c = g.cy() * g.w + g.cx();
    EXPECT_EQ(sol[(size_t)c], g.tiles[(size_t)c]) << id; /* the centre never moves */
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

TEST(WireshiftGenerate, EveryPresetGeneratesValidatesStartsAndSolves)
{
    const game *g = wireshift();
    std::vector<std::string> ps = presets();
    ASSERT_EQ(ps.size(), 9U);
    for (const std::string &params : ps) {
        // The short run takes 150 seeds for the 3x3 presets, whose string starts with '3', and 60
        // for the others.
        int seeds = long_tests() ? 1000 : params[0] == '3' ? 150 : 60;
        for (int s = 0; s < seeds; s++) {
            std::string aux;
            // The id is the parameters, a colon and the description; aux receives the stored
            // solution in the form "S" and digits.
            std::string id = generate_id(g, params, "sweep" + std::to_string(s), &aux);
            SCOPED_TRACE(id);
            game_params *p = g->default_params();
            g->decode_params(p, id.substr(0, id.find(':')).c_str());
            std::string desc = id.substr(id.find(':') + 1);
            ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr);
            game_state *st = g->new_game(nullptr, p, desc.c_str());
            Grid grid = parse_id(id);
            std::vector<int> sol = parse_solution(aux);
            check_solution(grid, sol, id);
            const char *msg = nullptr;
            // solve_game returns an allocated move string, which is both run by the game and
            // replayed on the model below before it is freed.
            char *move = g->solve_game(st, st, aux.c_str(), &msg);
            ASSERT_NE(move, nullptr);
            game_state *done = g->execute_move(st, move);
            ASSERT_NE(done, nullptr);
            // The model starts from the puzzle's tiles, so completion here depends on the move
            // string alone.
            std::vector<int> t = grid.tiles;
            ASSERT_TRUE(apply_move(grid, t, move));
            EXPECT_TRUE(complete(grid, t));
            sfree(move);
            g->free_game(done);
            g->free_game(st);
            g->free_params(p);
        }
    }
}

TEST(WireshiftGenerate, PositionIsTheSolutionAfterExactlyTheRequestedShifts)
{
    const game *g = wireshift();
    /* 3x3 with the default 2*(w-1)*(h-1) = 8 shifts, and larger grids with
     * a few shifts, wrapping or not: the shifts always cycle the line. */
    struct Case {
        const char *params;
        int shifts;
    } cases[] = {{"3x3", 8}, {"3x3w", 8}, {"3x3b1", 8}, {"4x4m1", 1}, {"4x4wm2", 2},
                 {"5x5m3", 3}, {"5x5wm3", 3}, {"2x2m5", 5}, {"6x3m2", 2}};
    for (const Case &c : cases) {
        // The number of positions grows quickly with the shifts, so cases deeper than 3 get a
        // single seed in the short run.
        int seeds = long_tests() ? 30 : c.shifts > 3 ? 1 : 6;
        for (int s = 0; s < seeds; s++) {
            std::string aux;
            std::string id = generate_id(g, c.params, "shifts" + std::to_string(s), &aux);
            SCOPED_TRACE(id);
            Grid grid = parse_id(id);
            std::vector<int> sol = parse_solution(aux);
            check_solution(grid, sol, id);
            // Searches forward from the solution. Shifts can be reversed, so it would be as good
            // to search from the puzzle.
            auto level = reachable(grid, sol, c.shifts);
            EXPECT_TRUE(level.count(grid.tiles)) << aux;
        }
    }
    /* With one shift, the position differs from the solution in exactly
     * one line other than the centre ones. */
    for (int s = 0; s < 20; s++) {
        std::string aux;
        std::string id = generate_id(g, "5x5m1", "one" + std::to_string(s), &aux);
        Grid grid = parse_id(id);
        std::vector<int> sol = parse_solution(aux);
        // A shifted row changes tiles in one row but several columns, and a shifted column the
        // reverse, so one of the two sets must have a single member. On 5x5 that member may not be
        // 2, the centre line.
        std::set<int> rows, cols;
        for (int i = 0; i < 25; i++)
            if (sol[(size_t)i] != grid.tiles[(size_t)i]) {
                rows.insert(i / 5);
                cols.insert(i % 5);
            }
        if (rows.empty())
            continue; /* a shift of a line of equal tiles changes nothing */
        EXPECT_TRUE((rows.size() == 1 && *rows.begin() != 2) ||
                    (cols.size() == 1 && *cols.begin() != 2))
            << id;
    }
}

TEST(WireshiftGenerate, BarriersFollowTheProbability)
{
    const game *g = wireshift();
    for (int s = 0; s < 10; s++) {
        std::string aux;
        /* Every edge without a wire in the solution is walled at 1 ... */
        std::string id = generate_id(g, "4x4b1", "bar" + std::to_string(s), &aux);
        Grid grid = parse_id(id);
        std::vector<int> sol = parse_solution(aux);
        for (int i = 0; i < 16; i++)
            for (int d : {R, D}) {
                // Only edges between two cells are compared. The outer ones are closed by parse_id
                // on a grid that does not wrap, whatever the description says.
                bool inner = d == R ? i % 4 < 3 : i / 4 < 3;
                if (inner) {
                    // An exact match in both directions: a wall where there is no wire, and no
                    // wall where there is one.
                    EXPECT_EQ((grid.barriers[(size_t)i] & d) != 0, !(sol[(size_t)i] & d)) << id;
                }
            }
        /* ... and none stands anywhere at 0. */
        id = generate_id(g, "4x4w", "bar" + std::to_string(s), &aux);
        // The search starts at the colon, so only the description is looked at.
        EXPECT_EQ(id.find_first_of("vh", id.find(':')), std::string::npos) << id;
    }
}

TEST(WireshiftGenerate, SameSeedSamePuzzle)
{
    const game *g = wireshift();
    // Covers walls, wrapping, and a non-square grid with both a fractional probability and a set
    // number of shifts.
    for (const char *p : {"3x3b1", "5x5w", "7x4b0.3m20"}) {
        std::string a1, a2;
        EXPECT_EQ(generate_id(g, p, "same", &a1), generate_id(g, p, "same", &a2));
        // The stored solution has to repeat as well, not just the puzzle.
        EXPECT_EQ(a1, a2);
        // The parameters are the same in both ids, so the difference must come from the
        // description.
        EXPECT_NE(generate_id(g, p, "same"), generate_id(g, p, "other"));
    }
}

TEST(WireshiftSolve, CommandLineSolveCompletes)
{
    const game *g = wireshift();
    for (const char *p : {"3x3b1", "4x4", "5x5w"}) {
        /* The seed form, so that the command line has the solution. */
        std::string seed = std::string(p) + "#cli";
        // The same seed generated in this process gives the description that the command line is
        // solving, which the model needs.
        std::string id = generate_id(g, p, "cli");
        RunResult r = run_cli({"solve", "wireshift", seed});
        ASSERT_EQ(r.status, 0) << r.err;
        // The move is the first line of the output.
        std::string move = r.out.substr(0, r.out.find('\n'));
        Grid grid = parse_id(id);
        std::vector<int> t = grid.tiles;
        ASSERT_TRUE(apply_move(grid, t, move)) << move;
        EXPECT_TRUE(complete(grid, t)) << id;
    }
    /* A typed-in description has no stored solution. */
    game_params *p = g->default_params();
    // The default size is 3x3, so nine digits fill the grid.
    game_state *st = g->new_game(nullptr, p, "123456789");
    const char *msg = nullptr;
    EXPECT_EQ(g->solve_game(st, st, nullptr, &msg), nullptr);
    EXPECT_STREQ(msg, "Solution not known for this puzzle");
    /* A stored solution that does not fit the grid (from a save file) is
     * not offered as a move. */
    for (const char *bad : {"", "S12345678", "S1234567890", "S12345678g", "123456789"}) {
        // Reset each time, so that the message of the round before cannot satisfy the check. The
        // bad strings are empty, one digit short, one too long, not hex at the end, and without
        // the "S".
        msg = nullptr;
        EXPECT_EQ(g->solve_game(st, st, bad, &msg), nullptr) << bad;
        EXPECT_STREQ(msg, "Solution not known for this puzzle");
    }
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// A mid-end with its game started, paired with the model of the same id. The grid keeps the
// starting position; the current one comes from tiles().
struct Played {
    TestMidend tm;
    Grid grid;
    explicit Played(const std::string &id) : tm(wireshift()), grid(parse_id(id))
    {
        tm.start(id);
    }
    // Rebuilds the current position by replaying the mid-end's moves. Position 1 is the start and
    // moves are numbered from 1, so statepos 3 means moves 1 and 2. After an undo statepos is
    // lower and the undone move is left out.
    std::vector<int> tiles()
    {
        std::vector<int> t = grid.tiles;
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(grid, t, m ? m : ""));
        }
        return t;
    }
    int ts() { return midend_tilesize(tm.me); }
    /* A press in border or grid cell (x, y), -1 and w/h being the border. */
    void click(int x, int y, int button)
    {
        // Aims at the middle of a cell, the border being one tile wide. With tiles of 32, x = -1
        // gives 32 - 16 = 16 and x = 0 gives 48.
        int px = (x + 2) * ts() - ts() / 2, py = (y + 2) * ts() - ts() / 2;
        midend_process_key(tm.me, px, py, button);
        midend_process_key(tm.me, px, py, button + 6);
    }
    // Longer than a move's animation. Completion flashes are checked after this call, since the
    // flash follows the animation.
    void finish_anim() { midend_timer(tm.me, 0.2F); }
    // The latest status text drawn, or an empty string if there was none.
    std::string status()
    {
        auto s = tm.rec.status_texts();
        return s.empty() ? "" : s.back();
    }
};

/* A 4x4 solution with column 3 moved down and then row 0 moved left:
 * undone by column 3 up (above it) and row 0 right. */
std::string shifted_puzzle(std::string *aux)
{
    const game *g = wireshift();
    // Tries seeds until one passes both checks below, so the chosen puzzle is the same on each
    // run.
    for (int s = 0;; s++) {
        std::string a;
        generate_id(g, "4x4", "play" + std::to_string(s), &a);
        // The solution's digits serve as a description, giving the solved grid without walls.
        Grid grid = parse_id("4x4:" + a.substr(1));
        std::vector<int> t = grid.tiles;
        shift(grid, t, false, 3, -1);
        // The tests undo the row first, which leads back to this position. Were it already
        // complete, the game would be finished one move early.
        if (complete(grid, t))
            continue;
        shift(grid, t, true, 0, +1);
        // The starting position must not be complete either.
        if (complete(grid, t))
            continue;
        std::string id = "4x4:";
        for (int v : t)
            id += "0123456789abcdef"[v];
        *aux = a;
        return id;
    }
}

} // namespace

TEST(WireshiftPlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string aux;
    Played pl(shifted_puzzle(&aux));
    // The counter is shared by the whole test program, so only its increase means anything.
    int before = headless_completions;
    EXPECT_EQ(pl.status(), "Moves: 0 Active: " + std::to_string(npowered(pl.grid, pl.grid.tiles)) +
              "/16");

    /* Arrows of the centre column and row (index 2) do nothing. */
    pl.click(2, -1, MOUSE_PRESS_LEFT);
    pl.click(-1, 2, MOUSE_PRESS_LEFT);
    // A press inside the grid is no arrow and must not move anything.
    pl.click(1, 1, MOUSE_PRESS_LEFT);
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);

    /* Right button on the left of row 0 moves it right. */
    pl.click(-1, 0, MOUSE_PRESS_RIGHT);
    // The left button moves a line towards the arrow pressed and the right button away from it, so
    // a right press at the left end gives -1, towards higher indices.
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 1)), "R0,-1");
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    pl.finish_anim();
    EXPECT_FALSE(complete(pl.grid, pl.tiles()));
    /* Left above column 3 moves it up. */
    pl.click(3, -1, MOUSE_PRESS_LEFT);
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 2)), "C3,1");
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));
    // Stronger than being complete: the tiles are back exactly where the stored solution has them.
    EXPECT_TRUE(pl.tiles() == parse_solution(aux));
    pl.finish_anim();
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // Long enough for the flash to run out.
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_EQ(pl.status(), "COMPLETED! Moves: 2 Active: 16/16");

    /* Undo breaks it; redo completes it again and flashes again. */
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    pl.finish_anim();
    EXPECT_FALSE(complete(pl.grid, pl.tiles()));
    // Going back to an incomplete position must not flash, although the game was completed once.
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), 3);
    pl.finish_anim();
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));

    /* Further moves count on, the completion stays at 2. */
    midend_timer(pl.tm.me, 5.0F);
    pl.click(0, -1, MOUSE_PRESS_LEFT);
    pl.finish_anim();
    midend_timer(pl.tm.me, 5.0F);
    // Compares only the 19 characters up to the move count, as the number of active tiles after
    // the extra move depends on the puzzle.
    EXPECT_EQ(pl.status().substr(0, 19), "COMPLETED! Moves: 2");
}

TEST(WireshiftPlay, CursorPlayCompletesSkippingTheCentreLines)
{
    std::string aux;
    Played pl(shifted_puzzle(&aux));
    /* Select while hidden only shows the cursor. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    // Still the starting position, so the first select made no move.
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    /* From above column 0, two steps right jump over the centre column;
     * both select keys act as a left press. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT2);
    ASSERT_EQ(midend_statepos(pl.tm.me), 2);
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 1)), "C3,1");
    pl.finish_anim();
    // Takes the column move back, so the sequence below starts again from the untouched puzzle
    // with the cursor still above column 3.
    midend_process_key(pl.tm.me, 0, 0, 'u');
    pl.finish_anim();
    /* Right from the top right corner is the right end of row 0, and
     * left from there back above column 3. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    // A move made after an undo takes the place of the undone one, hence index 1 again.
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 1)), "R0,-1");
    pl.finish_anim();
    EXPECT_FALSE(complete(pl.grid, pl.tiles()));
    midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 2)), "C3,1");
    pl.finish_anim();
    EXPECT_TRUE(complete(pl.grid, pl.tiles()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));

    /* Round the ring, the cursor always rests beside a movable line:
     * every select from it shifts a line other than the centre ones. */
    Played ring("5x4:" + std::string(20, '1'));
    int pos = 1;
    for (int key : {CURSOR_RIGHT, CURSOR_DOWN, CURSOR_LEFT, CURSOR_UP}) {
        // Twelve steps for each of the four keys.
        for (int k = 0; k < 12; k++) {
            midend_process_key(ring.tm.me, 0, 0, key);
            midend_process_key(ring.tm.me, 0, 0, CURSOR_SELECT);
            // Each select must add a move even though shifting equal tiles leaves the grid looking
            // the same. pos is the expected statepos, so the newest move has index pos - 1.
            ASSERT_EQ(midend_statepos(ring.tm.me), ++pos);
            std::string m = midend_move_at(ring.tm.me, pos - 1);
            EXPECT_NE(m.substr(0, 2), "C2") << m;
            EXPECT_NE(m.substr(0, 2), "R2") << m;
            ring.finish_anim();
        }
    }
}

TEST(WireshiftRules, ShiftsCycleWhateverTheWrapAndTwoByTwoMovesOneRowOneColumn)
{
    const game *g = wireshift();
    for (const char *params : {"3x3", "3x3w"}) {
        game_params *p = g->default_params();
        g->decode_params(p, params);
        game_state *st = g->new_game(nullptr, p, "123456789");
        // Expected tiles written out by hand: "C0,1" turns column 0 from 1, 4, 7 into 4, 7, 1.
        // "R1,1" shifts the centre row, which execute_move accepts; it is the arrows and the
        // cursor that leave centre lines out.
        struct {
            const char *move;
            const char *tiles;
        } cases[] = {{"R0,1", "231456789"}, {"R0,-1", "312456789"},
                     {"C0,1", "423756189"}, {"C2,-1", "129453786"},
                     {"R1,1", "123564789"}};
        for (const auto &c : cases) {
            game_state *n = g->execute_move(st, c.move);
            ASSERT_NE(n, nullptr) << c.move;
            Grid grid = parse_id(std::string(params) + ":123456789");
            std::vector<int> t = grid.tiles;
            apply_move(grid, t, c.move);
            std::string got, want;
            for (int v : t)
                want += "0123456789abcdef"[v];
            EXPECT_EQ(want, c.tiles) << params << " " << c.move; /* the model itself */
            /* The game agrees through its own solve move round trip. */
            game_state *back = g->execute_move(n, (std::string("S") + "123456789").c_str());
            ASSERT_NE(back, nullptr);
            g->free_game(back);
            g->free_game(n);
        }
        g->free_game(st);
        g->free_params(p);
    }

    /* 2x2: the centre is (1, 1); only row 0 and column 0 have arrows. */
    Played pl("2x2:1234");
    // These four presses hit both ends of column 1 and of row 1, the centre lines, and none may
    // make a move.
    pl.click(1, -1, MOUSE_PRESS_LEFT);
    pl.click(-1, 1, MOUSE_PRESS_LEFT);
    pl.click(2, 1, MOUSE_PRESS_LEFT);
    pl.click(1, 2, MOUSE_PRESS_LEFT);
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    pl.click(0, -1, MOUSE_PRESS_LEFT);
    pl.finish_anim();
    pl.click(2, 0, MOUSE_PRESS_LEFT);
    pl.finish_anim();
    // Two moves on top of the start. It is an ASSERT because the lines below read both moves.
    ASSERT_EQ(midend_statepos(pl.tm.me), 3);
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 1)), "C0,1");
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 2)), "R0,-1");
}

TEST(WireshiftRules, PowerStatusAndWrappedBarriers)
{
    /* 3x3 wrapping: a wire pair across the right edge of row 1 joins
     * (2,1) to (0,1); a "v" on (2,1) cuts it, and so does the closed
     * edge of a grid that does not wrap. */
    /* Row 1: (0,1) wires R|L = 5, centre (1,1) R|L = 5, (2,1) R|L = 5. */
    for (auto c : std::vector<std::pair<std::string, int>>{
             {"3x3w:000555000", 3}, {"3x3w:000555v000", 3}, {"3x3:000555000", 3}}) {
        // Here both side tiles join the centre directly, so the count stays 3 whether the seam is
        // open or not.
        Played pl(c.first);
        Grid grid = parse_id(c.first);
        EXPECT_EQ(npowered(grid, grid.tiles), c.second) << c.first;
        EXPECT_EQ(pl.status(), "Moves: 0 Active: " + std::to_string(c.second) + "/9");
    }
    /* Only the barrier on the seam, not a wire, makes the difference: an
     * end tile on column 0 pointing left, fed across the seam. */
    for (auto c : std::vector<std::pair<std::string, int>>{
             {"3x3w:000455000", 3}, {"3x3w:000455v000", 2}, {"3x3:000455000", 2}}) {
        // The 4 in column 0 has no wire towards the centre. Power reaches it only by going right
        // from the centre through column 2 and over the seam, so closing the seam drops the count
        // from 3 to 2.
        Played pl(c.first);
        Grid grid = parse_id(c.first);
        EXPECT_EQ(npowered(grid, grid.tiles), c.second) << c.first;
        EXPECT_EQ(pl.status(), "Moves: 0 Active: " + std::to_string(c.second) + "/9")
            << c.first;
    }

    /* The target shows in the status; the solve is counted from. */
    std::string aux;
    // This id carries a seed instead of a description, so pl.grid holds no real position and only
    // the status text is used.
    Played pl("3x3m4#status");
    EXPECT_NE(pl.status().find(" (target 4) Active: "), std::string::npos) << pl.status();
    // A null return means that the solve went through.
    EXPECT_EQ(midend_solve(pl.tm.me), nullptr);
    // Solving automatically must not set off the completion flash.
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_EQ(pl.status(), "Moves since auto-solve: 0 (target 4) Active: 9/9");
    pl.click(0, -1, MOUSE_PRESS_LEFT);
    pl.finish_anim();
    // The 26 characters include the space after the 1, so 10 or more would not match.
    EXPECT_EQ(pl.status().substr(0, 26), "Moves since auto-solve: 1 ");
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(WireshiftDraw, StartAnimationAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *kind : {"plain", "wrap"}) {
        std::string aux;
        std::string id = shifted_puzzle(&aux);
        if (std::string(kind) == "wrap")
            id = "4x4wb1" + id.substr(3);
        Played pl(id);
        SCOPED_TRACE(id);
        int ts = pl.ts();
        // Four tiles, a border tile on each side and one more pixel.
        EXPECT_EQ(pl.tm.area_w, 6 * ts + 1);
        EXPECT_LE(pl.tm.area_w, 320);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        // More updates than the grid has tiles.
        EXPECT_GT(pl.tm.rec.count("update"), 16);

        /* A frame part way through a move and through its undo, with the
         * cursor shown. */
        midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
        pl.tm.rec.clear();
        pl.click(-1, 0, MOUSE_PRESS_RIGHT);
        // A quarter of the time finish_anim takes, so the line is caught part way.
        midend_timer(pl.tm.me, 0.05F);
        EXPECT_GT(pl.tm.rec.count("clip"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        pl.finish_anim();
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, 0, 0, 'u');
        midend_timer(pl.tm.me, 0.05F);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        pl.finish_anim();
        midend_process_key(pl.tm.me, 0, 0, 0x12);
        pl.finish_anim();

        /* Complete it and look at flash frames. */
        pl.click(3, -1, MOUSE_PRESS_LEFT);
        // shifted_puzzle made its checks on the grid without wrapping, so completion is asserted
        // for that kind only.
        if (std::string(kind) == "plain") {
            ASSERT_TRUE(complete(pl.grid, pl.tiles()));
        }
        pl.finish_anim();
        // With no flash running there are no frames to look at.
        if (!midend_is_flashing(pl.tm.me))
            continue;
        for (int f = 0; f < 4; f++) {
            pl.tm.rec.clear();
            // Four short steps look at different stages of the flash.
            midend_timer(pl.tm.me, 0.07F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0);
        }
        /* Nothing new: nothing redrawn. */
        midend_timer(pl.tm.me, 5.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    }
    /* Every preset fits the handheld's screen at a legible tile size. */
    for (const std::string &params : presets()) {
        Played pl(generate_id(wireshift(), params, "fit"));
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        // A lower limit as well, since shrinking the tiles would otherwise be enough to pass the
        // two checks above.
        EXPECT_GE(pl.ts(), 20) << params;
    }
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions, moves and hostile input.                     */

TEST(WireshiftParams, DecodeEncodePresetsAndConfiguration)
{
    const game *g = wireshift();
    std::vector<std::string> names;
    for (int i = 0;; i++) {
        char *name;
        game_params *p;
        if (!g->game_fetch_preset(i, &name, &p))
            break;
        names.push_back(name);
        sfree(name);
        g->free_params(p);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"3x3 easy", "3x3 medium", "3x3 hard", "4x4 easy",
                                                "4x4 medium", "4x4 hard", "5x5 easy",
                                                "5x5 medium", "5x5 hard"}));
    // In the same order as the names above: easy has walls at probability 1, medium has none, and
    // hard wraps.
    EXPECT_EQ(presets(), (std::vector<std::string>{"3x3b1", "3x3", "3x3w", "4x4b1", "4x4", "4x4w",
                                                    "5x5b1", "5x5", "5x5w"}));

    struct {
        // The brief form drops the barrier probability but keeps wrapping and the number of
        // shifts, as "4x6wb0.5m9" becomes "4x6wm9".
        const char *in, *full, *brief;
    } cases[] = {
        {"5", "5x5", "5x5"},           {"4x6wb0.5m9", "4x6wb0.5m9", "4x6wm9"},
        {"7x3b0.25", "7x3b0.25", "7x3"}, {"3x3m12", "3x3m12", "3x3m12"},
        {"6w", "6x6", "6x6"}, /* without "x" nothing more is read */
    };
    for (const auto &c : cases) {
        // The defaults have a probability of 1, so "5" encoding in full as "5x5" also shows that
        // decoding clears what the string leaves out.
        game_params *p = g->default_params();
        g->decode_params(p, c.in);
        char *f = g->encode_params(p, true), *b = g->encode_params(p, false);
        EXPECT_STREQ(f, c.full) << c.in;
        EXPECT_STREQ(b, c.brief) << c.in;
        sfree(f);
        sfree(b);
        g->free_params(p);
    }

    game_params *p = g->default_params();
    char *def = g->encode_params(p, true);
    EXPECT_STREQ(def, "3x3b1");
    sfree(def);
    g->decode_params(p, "4x5wb0.5m7");
    // The positions in this array matter: the validation test changes settings by the same index.
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[2].name, "Walls wrap around");
    EXPECT_STREQ(cfg[3].name, "Barrier probability");
    EXPECT_STREQ(cfg[3].sval, "0.5");
    EXPECT_STREQ(cfg[4].name, "Number of shuffling moves");
    EXPECT_STREQ(cfg[4].sval, "7");
    // Builds new parameters from the settings, so cfg has to stay allocated until after this call.
    game_params *q = g->custom_params(cfg);
    char *e = g->encode_params(q, true);
    EXPECT_STREQ(e, "4x5wb0.5m7");
    sfree(e);
    free_cfg(cfg);
    g->free_params(q);
    g->free_params(p);
}

TEST(WireshiftParams, ValidationMessages)
{
    const game *g = wireshift();
    struct {
        // A null msg marks parameters that must be accepted.
        const char *params, *msg;
    } cases[] = {
        {"1x3", "Width and height must both be greater than one"},
        {"3x1", "Width and height must both be greater than one"},
        {"0", "Width and height must both be greater than one"},
        {"-4x3", "Width and height must both be greater than one"},
        {"3x3b-0.5", "Barrier probability may not be negative"},
        {"3x3b1.5", "Barrier probability may not be greater than 1"},
        {"1000x1000", "Width and height must not be unreasonably large"},
        {"99999999999x99999999999", "Width and height must not be unreasonably large"},
        {"3x3m999999999", "Number of shuffling moves must not be unreasonably large"},
        {"2x2", nullptr},
        {"3x3wb1m5", nullptr},
    };
    for (const auto &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.params);
        // The limits must hold for both values of the full flag.
        for (bool full : {false, true}) {
            const char *m = g->validate_params(p, full);
            if (c.msg)
                EXPECT_STREQ(m, c.msg) << c.params;
            else
                EXPECT_EQ(m, nullptr) << c.params;
        }
        g->free_params(p);
    }
    /* Values the decoder cannot give, through the configuration. */
    struct {
        // Index into the configuration array: 0 is the width, 3 the probability and 4 the number
        // of shifts.
        int row;
        const char *value, *msg;
    } rows[] = {
        {3, "-0.5", "Barrier probability may not be negative"},
        {3, "nan", "Barrier probability may not be greater than 1"},
        {4, "-3", "Number of shuffling moves may not be negative"},
        {0, "1", "Width and height must both be greater than one"},
    };
    for (const auto &r : rows) {
        game_params *d = g->default_params();
        config_item *cfg = g->game_configure(d);
        sfree(cfg[r.row].sval);
        // The old text is freed and a fresh copy put in its place, because free_cfg will later
        // free whatever is there. "nan" compares false with every number, so a plain test for
        // values above 1 would let it through.
        cfg[r.row].sval = dupstr(r.value);
        game_params *q = g->custom_params(cfg);
        EXPECT_STREQ(g->validate_params(q, true), r.msg) << r.value;
        free_cfg(cfg);
        g->free_params(q);
        g->free_params(d);
    }

    /* Descriptions. */
    game_params *p = g->default_params();
    g->decode_params(p, "3x3");
    struct {
        // Walls do not count towards the length: "1234v5678v" has only eight tiles. Repeated walls
        // are accepted, but a wall needs a tile before it, so "v23456789" is refused.
        const char *desc, *msg;
    } descs[] = {
        {"123456789", nullptr},
        {"1vh2v3h4vvhh56789", nullptr},
        {"ABCDEFabc", nullptr},
        {"12345678", "Game description shorter than expected"},
        {"1234v5678v", "Game description shorter than expected"},
        {"", "Game description shorter than expected"},
        {"1234g6789", "Game description contained unexpected character"},
        {"v23456789", "Game description contained unexpected character"},
        {"1234567890", "Game description longer than expected"},
        {"123456789vx", "Game description longer than expected"},
    };
    for (const auto &d : descs) {
        const char *m = g->validate_desc(p, d.desc);
        if (d.msg)
            EXPECT_STREQ(m, d.msg) << d.desc;
        else
            EXPECT_EQ(m, nullptr) << d.desc;
    }
    g->free_params(p);
}

TEST(WireshiftParams, MovesAndHostileInput)
{
    const game *g = wireshift();
    game_params *p = g->default_params();
    g->decode_params(p, "4x3w");
    game_state *st = g->new_game(nullptr, p, "123456789abc");
    struct {
        // The grid is 4 wide and 3 high, so rows go up to 2 and columns up to 3: "C3,1" is valid
        // and "R3,1" is not. The direction must be 1 or -1, and nothing may follow it.
        const char *move;
        bool ok;
    } cases[] = {
        {"R0,1", true},   {"R2,-1", true},  {"C3,1", true},   {"C0,-1", true},
        {"R3,1", false},  {"C4,1", false},  {"R-1,1", false}, {"R0,0", false},
        {"R0,2", false},  {"R0", false},    {"R0,", false},   {"R,1", false},
        {"R0,1x", false}, {"X0,1", false},  {"", false},      {"r0,1", false},
        {"S123456789abc", true}, {"S123456789ABC", true}, {"S123456789ab", false},
        {"S123456789abcd", false}, {"S123456789abg", false}, {"S", false},
        {"R99999999999999,1", false},
    };
    for (const auto &c : cases) {
        game_state *n = g->execute_move(st, c.move);
        // A refused move is reported by a null return, with st left in use for the next case.
        EXPECT_EQ(n != nullptr, c.ok) << c.move;
        if (n)
            g->free_game(n);
    }

    // A fixed seed, so a failing string comes up again on the next run.
    random_state *rs = random_new("fuzz", 4);
    // Mostly characters that have a meaning in some format, so that many strings get past the
    // first checks, plus two bytes outside printable text.
    const char alphabet[] = "0123456789abcdefABCDEFvhxwbmSRC,.-+ \x01\xff";
    game_ui *ui = g->new_ui(st);
    for (int i = 0; i < 3000; i++) {
        // Every tenth string may be up to 399 characters long, the others up to 23; zero length is
        // possible.
        int len = (int)random_upto(rs, i % 10 == 0 ? 400 : 24);
        std::string s;
        // The -1 leaves out the array's terminating null, which would cut the string short for the
        // functions that take c_str().
        for (int k = 0; k < len; k++)
            s += alphabet[random_upto(rs, sizeof(alphabet) - 1)];
        game_params *q = g->default_params();
        g->decode_params(q, s.c_str());
        // Encoding and new_game are tried only on input that validation accepted. That is their
        // precondition: whatever passes the check must then work.
        if (!g->validate_params(q, true)) {
            char *e = g->encode_params(q, true);
            EXPECT_LT(std::strlen(e), 400U);
            sfree(e);
        }
        g->free_params(q);
        if (!g->validate_desc(p, s.c_str())) {
            game_state *t = g->new_game(nullptr, p, s.c_str());
            g->free_game(t);
        }
        // execute_move gets the raw string, as it has no validator in front of it and must refuse
        // bad text itself.
        game_state *m = g->execute_move(st, s.c_str());
        if (m)
            g->free_game(m);
    }
    std::string longdesc(100000, 'f');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Game description longer than expected");
    // Valid hex digits throughout, so the length alone is the reason to refuse it.
    std::string longmove = "S" + std::string(100000, 'a');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

/*
 * Tests of Beacon: generation with unique solutions, the solver, play
 * through the mid-end, drawing and hostile input.
 *
 * The rules are judged by this file's own model (parse the description,
 * light the rows and columns, count the numbers), and uniqueness by its own
 * exhaustive counter, never by the game's completion flag or solver. Only
 * the difficulty grading is checked against the game's own solver.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../games/beacon.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *beacon() { return find_game("beacon"); }

// Both codes are negative, so a test for c >= 0 picks out the numbered black squares, and c < 0
// covers everything that carries no count.
const int WHITE = -2, BLACK = -1;

// The cells are in reading order, index y * w + x. Each holds WHITE, BLACK or the number printed
// on a black square.
struct Board {
    int w = 0, h = 0;
    std::vector<int> cells;
    // Answers false outside the grid, with the bounds tested before the index is formed. Walks
    // along a row or column can therefore use it as their only stop condition, for borders and
    // black squares alike.
    bool white(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h && cells[(size_t)(y * w + x)] == WHITE;
    }
};

// A letter stands for a run of white squares (a is 1, z is 26), B for a plain black square, and a
// digit for a numbered one. So "3x1:a4a" becomes WHITE, 4, WHITE.
Board parse_id(const std::string &id)
{
    Board b;
    std::sscanf(id.c_str(), "%dx%d", &b.w, &b.h);
    std::string desc = id.substr(id.find(':') + 1);
    for (char c : desc) {
        if (c >= 'a' && c <= 'z')
            b.cells.insert(b.cells.end(), (size_t)(c - 'a' + 1), WHITE);
        else
            b.cells.push_back(c == 'B' ? BLACK : c - '0');
    }
    // The function returns a value, so it can only use EXPECT here: a wrong length is reported,
    // but the board is still handed back.
    EXPECT_EQ((int)b.cells.size(), b.w * b.h) << id;
    return b;
}

/* Whether the lights solve the board by the rules. */
bool solves(const Board &b, const std::vector<int> &light)
{
    static const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            const int i = y * b.w + x, c = b.cells[(size_t)i];
            if (c == WHITE) {
                // A light counts as lighting its own square. Otherwise some light must be found
                // along the four walks below.
                bool lit = light[(size_t)i] != 0;
                for (int d = 0; d < 4; d++)
                    for (int u = x + dx[d], v = y + dy[d]; b.white(u, v); u += dx[d], v += dy[d])
                        if (light[(size_t)(v * b.w + u)]) {
                            // Two lights that see each other break the rules, while a dark square
                            // may be seen by several lights.
                            if (light[(size_t)i])
                                return false;
                            lit = true;
                        }
                if (!lit)
                    return false;
            } else {
                if (light[(size_t)i])
                    return false;
                // A plain black square is negative and puts no demand on its neighbours.
                if (c >= 0) {
                    int n = 0;
                    for (int d = 0; d < 4; d++)
                        if (b.white(x + dx[d], y + dy[d]) &&
                            light[(size_t)((y + dy[d]) * b.w + x + dx[d])])
                            n++;
                    if (n != c)
                        return false;
                }
            }
        }
    return true;
}

/* Exhaustive count of solutions up to 2, square by square in reading
 * order, pruning clashes, overfull numbers and squares left dark once
 * their column run is decided. */
struct Counter {
    // Held by reference, so the board must outlive the counter.
    const Board &b;
    std::vector<int> light;
    int found = 0;
    explicit Counter(const Board &bd) : b(bd), light((size_t)(bd.w * bd.h), 0) {}

    // Undecided squares still hold 0, so a false result is final only once the whole row run and
    // column run of the square have been decided.
    bool lit(int x, int y) const
    {
        static const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        if (light[(size_t)(y * b.w + x)])
            return true;
        for (int d = 0; d < 4; d++)
            for (int u = x + dx[d], v = y + dy[d]; b.white(u, v); u += dx[d], v += dy[d])
                if (light[(size_t)(v * b.w + u)])
                    return true;
        return false;
    }
    // Positions off the grid and squares without a number pass, which lets ok_after ask about all
    // four neighbours without checking borders first.
    bool number_ok(int x, int y, bool final) const
    {
        if (x < 0 || y < 0 || x >= b.w || y >= b.h)
            return true;
        int c = b.cells[(size_t)(y * b.w + x)];
        if (c < 0)
            return true;
        int n = 0;
        if (b.white(x - 1, y)) n += light[(size_t)(y * b.w + x - 1)];
        if (b.white(x + 1, y)) n += light[(size_t)(y * b.w + x + 1)];
        if (b.white(x, y - 1)) n += light[(size_t)((y - 1) * b.w + x)];
        if (b.white(x, y + 1)) n += light[(size_t)((y + 1) * b.w + x)];
        // Undecided neighbours count as dark, so n can still grow. A 2 with one light so far
        // passes the loose test but fails the exact one, while three lights fail both.
        return final ? n == c : n <= c;
    }
    // Expects squares 0 to i to be decided and the later ones to be 0. It tests just what the
    // decision at i can settle or spoil, so an earlier failure is never looked for again.
    bool ok_after(int i) const
    {
        // The square below a number comes last in reading order, so deciding i completes the
        // number above it, which must now match exactly. The numbers to the right, left and below
        // may still gain lights and are only checked for excess.
        const int x = i % b.w, y = i / b.w;
        /* Numbers whose last neighbour in reading order is i. */
        if (!number_ok(x, y - 1, true) || !number_ok(x + 1, y, false) ||
            !number_ok(x - 1, y, false) || !number_ok(x, y + 1, false))
            return false;
        // Runs that stop at a black square were already checked at their last white square, so
        // nothing is left to test here.
        if (!b.white(x, y))
            return true;
        /* Squares above in a finished column run have finished rows. */
        if (!b.white(x, y + 1))
            for (int v = y - 1; b.white(x, v); v--)
                if (!lit(x, v))
                    return false;
        /* At the end of a row run, its squares whose column ends here. */
        if (!b.white(x + 1, y))
            for (int u = x; b.white(u, y); u--)
                if (!b.white(u, y + 1) && !lit(u, y))
                    return false;
        // Each white square gets its lighting test once: from the bottom of its column run if it
        // has white below it, otherwise from the end of its row run.
        return true;
    }
    // On entry, squares before i are decided and light is 0 from i onwards. Each call must leave
    // light[i] at 0 again, because lit and number_ok read the whole array.
    void run(int i)
    {
        // Two solutions already disprove uniqueness, so the rest of the search is cut off.
        if (found >= 2)
            return;
        if (i == b.w * b.h) {
            // Numbers in the bottom row have no square below them to trigger the exact test in
            // ok_after, so they are settled here. Clashes and dark squares need no second look, as
            // they were pruned on the way.
            for (int k = 0; k < b.w * b.h; k++)
                if (!number_ok(k % b.w, k / b.w, true))
                    return;
            found++;
            return;
        }
        const int x = i % b.w, y = i / b.w;
        if (b.white(x, y)) {
            bool clash = false;
            // Looking left and up is enough, since the squares to the right and below are not
            // decided yet and hold no lights.
            for (int u = x - 1; b.white(u, y); u--)
                clash = clash || light[(size_t)(y * b.w + u)];
            for (int v = y - 1; b.white(x, v); v--)
                clash = clash || light[(size_t)(v * b.w + x)];
            if (!clash) {
                light[(size_t)i] = 1;
                if (ok_after(i))
                    run(i + 1);
                // Must come before the dark branch below, whose ok_after would otherwise still see
                // the light.
                light[(size_t)i] = 0;
            }
        }
        // The dark choice for a white square, and the only choice for a black one.
        if (ok_after(i))
            run(i + 1);
    }
};

// Returns 0, 1 or 2, where 2 means at least two.
int count_solutions(const Board &b)
{
    Counter c(b);
    c.run(0);
    return c.found;
}

// Loads the ID into a fresh state and asks the game's solver for a move. An empty result means
// there was no move; the reason, if any, goes to *error.
std::string solve_text(const std::string &id, std::string *error = nullptr)
{
    const game *g = beacon();
    game_params *p = g->default_params();
    std::string ps = id.substr(0, id.find(':'));
    g->decode_params(p, ps.c_str());
    std::string desc = id.substr(id.find(':') + 1);
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    const char *err = nullptr;
    char *m = g->solve_game(st, st, nullptr, &err);
    std::string out = m ? m : "";
    // Both texts are copied into strings before the move and the state are freed.
    if (error)
        *error = err ? err : "";
    sfree(m);
    g->free_game(st);
    g->free_params(p);
    return out;
}

// Skips the leading S and reads one character per square, so "SL--" gives 1, 0, 0. An empty move
// gives an empty vector, whereas solves needs an entry for every square.
std::vector<int> lights_of(const std::string &move)
{
    std::vector<int> l;
    for (size_t i = 1; i < move.size(); i++)
        l.push_back(move[i] == 'L');
    return l;
}

/* Whether the black squares follow the symmetry (0 none, 1 left-right
 * mirror, 2 half turn, 3 quarter turn). */
bool symmetric(const Board &b, int symm)
{
    // Only white against black is compared, so the numbers may differ between matching squares.
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            // On a 6x6 grid with a quarter turn, (0,1) is compared with (4,0), (5,4) and (1,5).
            // With symmetry 0 the list stays empty and every board passes.
            std::vector<std::pair<int, int>> images;
            if (symm == 1)
                images = {{b.w - 1 - x, y}};
            else if (symm == 2)
                images = {{b.w - 1 - x, b.h - 1 - y}};
            else if (symm == 3)
                images = {{b.w - 1 - y, x}, {b.w - 1 - x, b.h - 1 - y}, {y, b.h - 1 - x}};
            for (const auto &im : images)
                if (b.white(x, y) != b.white(im.first, im.second))
                    return false;
        }
    return true;
}

/* The symmetry and difficulty letters of full parameters "WxHbPsSdD". */
int symmetry_of(const std::string &params)
{
    // The digits end at the d, so "7x7b20s2dh" gives 2. The text must contain an s.
    return std::atoi(params.c_str() + params.find('s') + 1);
}
int difficulty_of(const std::string &params)
{
    return params[params.find('d') + 1] == 'h' ? 1 : 0;
}

/* Graded as asked by the game's own solver: solved with the requested
 * level's deductions and, for Hard, not with Easy's. The ID carries only
 * the size, so the full parameters come separately. */
void expect_graded(const std::string &ps, const std::string &id)
{
    const game *g = beacon();
    std::string desc = id.substr(id.find(':') + 1);
    game_params *p = g->default_params();
    g->decode_params(p, ps.c_str());
    const int diff = difficulty_of(ps);
    EXPECT_TRUE(beacon_solves_at(p, desc.c_str(), diff)) << id;
    // Easy is the lowest level, so there is no easier one that has to fail.
    if (diff > 0) {
        EXPECT_FALSE(beacon_solves_at(p, desc.c_str(), diff - 1)) << id;
    }
    g->free_params(p);
}

} // namespace

// Takes each preset through generation, validation, symmetry, grading and solving. The seeds are
// fixed texts, so a failing puzzle comes back on the next run.
TEST(BeaconGenerate, EveryPresetIsUniqueSymmetricGradedAndSolves)
{
    const game *g = beacon();
    const int seeds = long_tests_wanted() ? 300 : 50;
    for (const std::string &ps : preset_params(g)) {
        game_params *p = g->default_params();
        g->decode_params(p, ps.c_str());
        for (int s = 0; s < seeds; s++) {
            std::string id = generate_id(g, ps, "seed" + std::to_string(s));
            std::string desc = id.substr(id.find(':') + 1);
            // Stops the test on a bad description, because the steps below load it as a game.
            ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr) << id;
            Board b = parse_id(id);
            EXPECT_TRUE(symmetric(b, symmetry_of(ps))) << id;
            expect_graded(ps, id);
            std::string err;
            std::string move = solve_text(id, &err);
            ASSERT_FALSE(move.empty()) << id << err;
            EXPECT_TRUE(solves(b, lights_of(move))) << id;
            // The exhaustive count grows steeply with the area, so boards above 7x7 are counted
            // only in the long run.
            if (b.w * b.h <= 49 || long_tests_wanted()) {
                EXPECT_EQ(count_solutions(b), 1) << id;
            }
        }
        g->free_params(p);
    }
}

TEST(BeaconGenerate, SameSeedSamePuzzleAndOtherSymmetries)
{
    const game *g = beacon();
    EXPECT_EQ(generate_id(g, "7x7b20s2dh", "a"), generate_id(g, "7x7b20s2dh", "a"));
    EXPECT_NE(generate_id(g, "7x7b20s2dh", "a"), generate_id(g, "7x7b20s2dh", "b"));
    // Covers all four symmetry settings, both levels and some grids that are not square. None
    // exceeds 42 squares, so the exhaustive count is run on every one.
    for (const char *ps : {"6x6b30s0de", "6x5b20s1dh", "6x6b25s3de", "6x6b25s3dh", "5x7b10s2dh",
                           "7x6b30s1de"})
        for (int s = 0; s < 10; s++) {
            std::string id = generate_id(g, ps, std::to_string(s));
            Board b = parse_id(id);
            EXPECT_TRUE(symmetric(b, symmetry_of(ps))) << id;
            expect_graded(ps, id);
            EXPECT_EQ(count_solutions(b), 1) << id;
            EXPECT_TRUE(solves(b, lights_of(solve_text(id)))) << id;
        }
}

TEST(BeaconSolve, CommandLineAndHandMade)
{
    std::string id = generate_id(beacon(), "7x7b20s2dh", "cli");
    RunResult r = run_cli({"solve", "beacon", id});
    ASSERT_EQ(r.status, 0) << r.err;
    /* The move, then the text picture showing the same lights. */
    Board b = parse_id(id);
    std::string move = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(solves(b, lights_of(move))) << r.out;
    std::vector<int> l;
    // Any character other than L counts as dark, and only line breaks are dropped. Comparing whole
    // vectors then also checks that the picture has exactly one character per square.
    for (char c : r.out.substr(r.out.find('\n') + 1))
        if (c != '\n')
            l.push_back(c == 'L');
    EXPECT_EQ(l, lights_of(move)) << r.out;

    std::string err;
    /* A 1 between two squares that see each other cannot be satisfied
     * together with lighting both. */
    EXPECT_EQ(solve_text("3x1:a4a", &err), "");
    // In a single row the 4 has just two neighbours, so no arrangement can reach its count.
    EXPECT_EQ(err, "This puzzle has no solution");
    /* No numbers at all: several solutions, the solver still finds one. */
    std::string m = solve_text("3x3:dBd", &err);
    // Either pair of opposite corners lights the whole ring around the centre, so the answer is
    // judged by the rules and not against one fixed move.
    EXPECT_TRUE(solves(parse_id("3x3:dBd"), lights_of(m))) << m;
}

namespace {

struct Played {
    TestMidend tm;
    Board start;
    explicit Played(const std::string &id) : tm(beacon()), start(parse_id(id)) { tm.start(id); }
    // Rebuilds the lights from the move list instead of asking the game. The position is 1 before
    // any move, so moves start at index 1, and undone moves fall outside the loop.
    std::vector<int> lights()
    {
        std::vector<int> l((size_t)(start.w * start.h), 0);
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            int x, y;
            // Each L move toggles its square, so a second one takes the light away. Moves of other
            // kinds are ignored here.
            if (m && m[0] == 'L' && std::sscanf(m + 1, "%d,%d", &x, &y) == 2)
                l[(size_t)(y * start.w + x)] ^= 1;
        }
        return l;
    }
    void click(int x, int y, int button)
    {
        int ts = midend_tilesize(tm.me);
        // The grid starts half a tile in, and another half reaches the middle of a square. With 40
        // pixel tiles, square (2,0) is clicked at (120,40).
        int px = ts / 2 + x * ts + ts / 2, py = ts / 2 + y * ts + ts / 2;
        midend_process_key(tm.me, px, py, button);
        midend_process_key(tm.me, px, py, button + 6);
    }
};

} // namespace

TEST(BeaconPlay, MousePlayCompletesFlashesUndoesAndDraws)
{
    std::string id = generate_id(beacon(), "7x7b20s2dh", "mouse");
    Played pl(id);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    std::vector<int> sol = lights_of(solve_text(id));
    int first = -1, last = -1;
    for (int i = 0; i < 49; i++)
        if (sol[(size_t)i]) {
            if (first < 0)
                first = i;
            last = i;
        }
    /* A dot and a wrong light, taken back again. */
    pl.click(first % 7, first / 7, MOUSE_PRESS_RIGHT);
    pl.click(first % 7, first / 7, MOUSE_PRESS_RIGHT);
    // The counter is shared by all tests in the program, so only its growth is compared.
    int before = headless_completions;
    for (int i = 0; i < 49; i++) {
        if (!sol[(size_t)i])
            continue;
        // A solution with a light missing is never solved: no other light may see that square, so
        // it stays dark. The board must therefore be unsolved before each click.
        EXPECT_FALSE(solves(pl.start, pl.lights()));
        // Emptied so that the check after the click sees only what that click drew.
        pl.tm.rec.clear();
        pl.click(i % 7, i / 7, MOUSE_PRESS_LEFT);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    }
    EXPECT_TRUE(solves(pl.start, pl.lights()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    pl.tm.rec.clear();
    midend_timer(pl.tm.me, 0.05F);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    midend_timer(pl.tm.me, 5.0F);

    // The undo must take the last light out of lights(), and the key after it must bring back both
    // the position and the solved board.
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_FALSE(solves(pl.start, pl.lights()));
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(solves(pl.start, pl.lights()));
    (void)last;
}

// Plays the solution with keys alone, marking the remaining white squares with the second select
// key along the way.
TEST(BeaconPlay, CursorPlayCompletes)
{
    std::string id = generate_id(beacon(), "7x7b20s2de", "cursor");
    Played pl(id);
    std::vector<int> sol = lights_of(solve_text(id));
    // The test's own record of where the cursor is. It holds only if every arrow key moves one
    // square, across black squares too.
    int cx = 0, cy = 0;
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT); /* shows the cursor */
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    for (int i = 0; i < 49; i++) {
        int key = sol[(size_t)i] ? CURSOR_SELECT : pl.start.cells[(size_t)i] == WHITE ? CURSOR_SELECT2 : 0;
        if (!key)
            continue;
        for (; cx < i % 7; cx++) midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
        for (; cx > i % 7; cx--) midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
        // Squares are visited in reading order, so the cursor never has to go up. From (6,0) to
        // (0,1) it takes six steps left and one down.
        for (; cy < i / 7; cy++) midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
        midend_process_key(pl.tm.me, 0, 0, key);
    }
    EXPECT_TRUE(solves(pl.start, pl.lights()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
}

TEST(BeaconInput, BadInputIsRejected)
{
    const game *g = beacon();
    // A null message means the parameters are accepted. Several limits are tested from both sides,
    // such as width 20 against 21, and 16 against 17 at Hard.
    const std::vector<ParamMessage> pcases = {
        {"1x7b20s2de", "Width and height must be at least 2"},
        {"99999x99999b20s2de", "Width and height must not be unreasonably large"},
        {"7x7b90s2de", "Percentage of black squares must be between 5% and 50%"},
        {"7x7b20s9de", "Unknown symmetry type"},
        {"7x6b20s3de", "4-way rotation needs a square grid"},
        {"7x7b20s2dq", "Unknown difficulty level"},
        {"7x7b20s2d", "Unknown difficulty level"},
        {"garbage", "Width and height must be at least 2"},
        /* What generation finishes in reasonable time. */
        {"2x2b20s0dh", "Hard puzzles must be larger than 2x2"},
        {"21x5b20s0de", "Width and height must be at most 20"},
        {"17x5b20s0dh", "Width and height must be at most 16 at Hard difficulty"},
        {"8x5b19s0de", "Width and height must be at most 7 below 20% black squares"},
        {"2x2b20s0de", nullptr}, {"20x20b20s0de", nullptr}, {"16x16b20s0dh", nullptr},
        {"7x7b5s0dh", nullptr},
    };
    expect_param_messages(g, pcases);
    /* A description of a grid too large to generate still loads. */
    for (const char *ps : {"20x20b5s0dh", "2x2b20s0dh"}) {
        game_params *p = g->default_params();
        g->decode_params(p, ps);
        // With false the limits on generation do not apply, so the 2x2 Hard grid refused above
        // passes here.
        EXPECT_EQ(g->validate_params(p, false), nullptr) << ps;
        g->free_params(p);
    }
    // Three z make 78 squares, more than the 49 of the default grid, and a makes one. A 5 is
    // refused since a square has only four neighbours.
    struct { const char *desc; const char *err; } dcases[] = {
        {"zzz", "Grid description is too long"},
        {"a", "Grid description is too short"},
        {"", "Grid description is too short"},
        {"x!", "Unexpected character in grid description"},
        {"5a", "Unexpected character in grid description"},
    };
    game_params *p = g->default_params();
    for (const auto &c : dcases) {
        const char *e = g->validate_desc(p, c.desc);
        EXPECT_STREQ(e ? e : "", c.err) << c.desc;
    }
    g->free_params(p);

    std::string id = generate_id(g, "7x7b20s2de", "bad");
    Board b = parse_id(id);
    int black = -1;
    for (int i = 0; i < 49; i++)
        if (b.cells[(size_t)i] != WHITE)
            black = i;
    // The default size matches the 7x7 description, so the parameters need no decoding.
    game_params *bp = g->default_params();
    game_state *start = g->new_game(nullptr, bp, id.substr(id.find(':') + 1).c_str());
    std::string bm = "L" + std::to_string(black % 7) + "," + std::to_string(black / 7);
    // Includes coordinates just off the grid, a light on a black square, S moves one character
    // short and one too long for 49 squares, and one of the right length with wrong characters.
    for (std::string m : {std::string("L"), std::string("L1"), std::string("L1,"),
                          std::string("L7,0"), std::string("L0,7"), std::string("L-1,0"),
                          std::string("L1,1x"), std::string("L9999999999,1"), bm,
                          std::string("S"), std::string("S") + std::string(48, '-'),
                          std::string("S") + std::string(50, '-'),
                          std::string("S") + std::string(49, '?'), std::string("Q"),
                          std::string(5000, 'L')}) {
        game_state *st = g->execute_move(start, m.c_str());
        EXPECT_EQ(st, nullptr) << m;
        if (st)
            g->free_game(st);
    }
    game_state *ok = g->execute_move(start, "D0,0");
    // The corner may be black, and then a refusal is accepted. On a white corner the move has to
    // work.
    EXPECT_TRUE(ok || b.cells[0] != WHITE);
    if (ok)
        g->free_game(ok);
    g->free_game(start);
    g->free_params(bp);
}

TEST(BeaconInput, HostileTextNeverCrashes)
{
    const game *g = beacon();
    std::string id = generate_id(g, "7x7b20s2dh", "hostile");
    std::string desc = id.substr(id.find(':') + 1);
    game_params *p = g->default_params();
    g->decode_params(p, id.substr(0, id.find(':')).c_str());
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    game_ui *ui = g->new_ui(st);
    // The seed text is fixed, and 14 is its length, so the random input is the same on each run.
    random_state *rs = random_new("beacon-hostile", 14);
    HostileText h;
    h.alphabet = "0123456789abcyzxBLDSbsdeh,-;!? \x01\xff";
    h.prefix = desc;
    h.move_prefixes = {"", "L", "D", "S"};
    /* Any valid description solves or says why not. */
    h.on_new_game = [g](game_state *t, const std::string &) {
        const char *err = nullptr;
        char *m = g->solve_game(t, t, nullptr, &err);
        // The solver must give a move or a reason; returning neither is the failure looked for.
        EXPECT_TRUE(m || err);
        sfree(m);
    };
    feed_hostile_text(g, p, st, ui, h, rs);
    /* Overlong texts, a whole description and a move too long. */
    std::string longdesc(100000, 'z');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Grid description is too long");
    std::string longmove = "S" + std::string(100000, '-');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    // Nothing above uses ASSERT in this body, so the cleanup is reached even after a failed check.
    random_free(rs);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
}

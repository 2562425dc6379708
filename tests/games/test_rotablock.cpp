/*
 * Tests of Rotablock: generation and reachability, the turn itself, play
 * through the mid-end, drawing and hostile input.
 *
 * The rules are judged with this file's own model of the grid (parse the
 * description or the text picture, turn blocks by coordinate mapping),
 * not with the game's completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

// Looks the game up by name on each call, so tests pass rb() wherever a game pointer is needed and
// keep no pointer of their own.
const game *rb() { return find_game("rotablock"); }

/* A grid as the test sees it: numbers and orientations (0 upright, 1
 * turned left, 2 upside down, 3 turned right). */
struct Grid {
    // The text forms carry no shape that can be read back alone, so w, h and n travel with the
    // tiles. A tile at column x, row y sits at index y * w + x in both num and ori.
    int w = 0, h = 0, n = 2;
    bool rows_only = false, orientable = false;
    std::vector<int> num, ori;
    // Compares the tiles only, not w, h, n or the flags, so it is meaningful just for grids of one
    // shape. Vectors of different length compare unequal, so a picture with too few or too many
    // tiles still fails.
    bool operator==(const Grid &o) const { return num == o.num && ori == o.ori; }
    // Orders by numbers first and by orientation on a tie, in agreement with operator==, so that
    // std::set in the scramble search treats two grids as duplicates exactly when they are equal.
    bool operator<(const Grid &o) const
    {
        return num != o.num ? num < o.num : ori < o.ori;
    }
};

// Fills the shape and flags and leaves num and ori empty for the caller. For 4x3n2om25 the scan
// reads 4, 3 and 2 and %n sets pos to 5, so the loop sees the o and stops at the m, before the
// move count.
Grid params_grid(const std::string &params)
{
    Grid g;
    int pos = 0;
    // %n is stored only when all three numbers match; otherwise pos keeps its 0 and the flag scan
    // starts at the beginning of the string.
    std::sscanf(params.c_str(), "%dx%dn%d%n", &g.w, &g.h, &g.n, &pos);
    for (size_t i = (size_t)pos; i < params.size() && params[i] != 'm'; i++) {
        g.rows_only = g.rows_only || params[i] == 'r';
        g.orientable = g.orientable || params[i] == 'o';
    }
    return g;
}

// The goal position for a parameter string. With 3x3n2r the integer division gives
// 1,1,1,2,2,2,3,3,3; without r the tiles count 1 to 9.
Grid solved_grid(const std::string &params)
{
    Grid g = params_grid(params);
    for (int i = 0; i < g.w * g.h; i++) {
        g.num.push_back(g.rows_only ? i / g.w + 1 : i + 1);
        g.ori.push_back(0);
    }
    return g;
}

// Needs a well-formed id with a colon and one entry per tile, since it reports no errors; callers
// pass generated ids or ones the game has accepted.
Grid parse_id(const std::string &id)
{
    size_t colon = id.find(':');
    Grid g = params_grid(id.substr(0, colon));
    const char *p = id.c_str() + colon + 1;
    for (int i = 0; i < g.w * g.h; i++) {
        char *end;
        // strtol leaves end just past the digits, which is where the orientation letter or the
        // comma stands.
        g.num.push_back((int)std::strtol(p, &end, 10));
        p = end;
        const char *letters = "uldr";
        if (g.orientable) {
            // The index in uldr is the number of anticlockwise quarter turns from upright, so l is
            // 1 and r is 3. turn() relies on this order when it adds one per turn.
            g.ori.push_back((int)(std::strchr(letters, *p) - letters));
            p++;
        } else {
            g.ori.push_back(0);
            if (*p == ',')
                p++;
        }
    }
    return g;
}

/* Reads the text picture back into a grid of the same shape. */
Grid parse_text(const Grid &shape, const std::string &text)
{
    Grid g = shape;
    g.num.clear();
    g.ori.clear();
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        g.num.push_back(std::atoi(tok.c_str()));
        // Same order as uldr in parse_id, so both readers give the same orientation value. In
        // "10^" atoi stops at the mark and yields 10, while the last character gives orientation
        // 0.
        const char *marks = "^<v>";
        char last = tok.back();
        g.ori.push_back(std::strchr(marks, last) && shape.orientable
                            ? (int)(std::strchr(marks, last) - marks)
                            : 0);
    }
    return g;
}

/* A quarter turn anticlockwise (dir +1) or clockwise (dir -1) by mapping
 * coordinates: anticlockwise, new[r][c] = old[c][n-1-r]. */
void turn(Grid &g, int x, int y, int dir)
{
    // Brings dir into 0 to 3 anticlockwise turns, also when it is negative: -1 becomes 3, while 2
    // and -2 both become 2.
    int times = ((dir % 4) + 4) % 4;
    for (int t = 0; t < times; t++) {
        // Each quarter turn reads from a copy, because the cells are overwritten in place and a
        // later cell needs values already replaced.
        Grid old = g;
        for (int r = 0; r < g.n; r++)
            for (int c = 0; c < g.n; c++) {
                int to = (y + r) * g.w + x + c;
                int from = (y + c) * g.w + x + g.n - 1 - r;
                g.num[(size_t)to] = old.num[(size_t)from];
                // Every tile in the block turns with it, so upright (0) becomes turned left (1)
                // and 3 wraps to 0. Without the o flag the orientation is held at 0, so it never
                // affects a comparison.
                g.ori[(size_t)to] = g.orientable ? (old.ori[(size_t)from] + 1) % 4 : 0;
            }
    }
}

// Solved means that the numbers never decrease in reading order and every tile is upright.
// Allowing equal neighbours makes the same test serve rows-only grids. It does not check which
// numbers are present; tests that care compare the sorted numbers as well.
bool complete(const Grid &g)
{
    for (size_t i = 1; i < g.num.size(); i++)
        if (g.num[i] < g.num[i - 1])
            return false;
    for (int o : g.ori)
        if (o)
            return false;
    return true;
}

/* Permutation parity of the tiles (distinct numbers only). */
int parity(const std::vector<int> &v)
{
    int p = 0;
    for (size_t i = 0; i < v.size(); i++)
        for (size_t j = i + 1; j < v.size(); j++)
            if (v[j] < v[i])
                p ^= 1;
    return p;
}

// Both content and order matter, as the next test compares the whole list with the one the game
// reports.
const char *const PRESETS[] = {"3x3n2r", "3x3n2", "3x3n2o", "4x4n2",
                               "4x4n2o", "4x4n3", "5x5n3", "6x6n4"};

TEST(Rotablock, PresetsListedInOrder)
{
    std::vector<std::string> params = preset_params(rb());
    EXPECT_EQ(params, std::vector<std::string>(std::begin(PRESETS), std::end(PRESETS)));
    for (const PresetInfo &info : game_presets(rb()))
        EXPECT_EQ(info.error, nullptr) << info.params;
}

TEST(Rotablock, EveryPresetGeneratesValidUnsolvedReachablePositions)
{
    int per_preset = long_tests_wanted() ? 1000 : 60;
    for (const std::string &params : preset_params(rb())) {
        Grid solved = solved_grid(params);
        std::vector<int> sorted_nums = solved.num;
        // Three-wide presets get twice the seeds, so 120 instead of 60 in a normal run.
        int seeds = per_preset * (solved.w == 3 ? 2 : 1);
        for (int seed = 0; seed < seeds; seed++) {
            std::string id = generate_id(rb(), params, std::to_string(seed));
            std::string desc = id.substr(id.find(':') + 1);
            game_params *p = rb()->default_params();
            rb()->decode_params(p, params.c_str());
            ASSERT_EQ(rb()->validate_desc(p, desc.c_str()), nullptr) << id;
            rb()->free_params(p);

            Grid g = parse_id(id);
            ASSERT_EQ((int)g.num.size(), solved.w * solved.h) << id;
            EXPECT_FALSE(complete(g)) << id;
            /* Reachable from the solved grid: the same tiles, and the
             * invariants of quarter turns. A turn of an even block is an odd
             * permutation and turns n*n orientations, of an odd block an
             * even one. */
            std::vector<int> nums = g.num;
            std::sort(nums.begin(), nums.end());
            EXPECT_EQ(nums, sorted_nums) << id;
            // A quarter turn of a 3x3 block leaves the centre and moves the other 8 tiles in two
            // cycles of four. Each cycle is odd, so together they are even, and any run of turns
            // keeps parity 0. Rows-only grids are left out because their repeated numbers have no
            // defined parity.
            if (!solved.rows_only && solved.n % 2 == 1) {
                EXPECT_EQ(parity(g.num), 0) << id;
            }
            // Each quarter turn adds 1, modulo 4, to n*n tiles, and n*n is a multiple of 4 for
            // even n, so the sum stays 0 modulo 4. For n = 3 a turn changes nine tiles and shifts
            // the sum by 1, so the rule does not hold there.
            if (solved.orientable && solved.n % 2 == 0) {
                int sum = 0;
                for (int o : g.ori)
                    sum += o;
                EXPECT_EQ(sum % 4, 0) << id;
            }

            /* The starting position builds and shows the description. */
            if (seed % 10 == 0) {
                TestMidend t(rb(), false);
                ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr) << id;
                midend_new_game(t.me);
                EXPECT_EQ(parse_text(g, position_text(t.me)), g) << id;
                // A null result means the solver raised no error; the picture is then judged by
                // complete() and not by the game's own status.
                ASSERT_EQ(midend_solve(t.me), nullptr);
                EXPECT_TRUE(complete(parse_text(g, position_text(t.me)))) << id;
            }
        }
        /* The same seed gives the same puzzle. */
        EXPECT_EQ(generate_id(rb(), params, "again"), generate_id(rb(), params, "again"));
    }
}

/* Short scrambles: the position lies within that many turns of the solved
 * grid, found by searching the test's own model. */
TEST(Rotablock, ShortScramblesAreWithinTheirTurnCount)
{
    for (const char *base : {"3x3n2", "3x3n2o", "4x4n3", "2x2n2o", "3x3n3o", "5x4n4"}) {
        for (int m = 1; m <= 3; m++) {
            std::string params = std::string(base) + "m" + std::to_string(m);
            for (int seed = 0; seed < 8; seed++) {
                std::string id = generate_id(rb(), params, std::to_string(seed));
                Grid target = parse_id(id);
                ASSERT_FALSE(complete(target)) << id;
                // seen starts as a copy of the frontier, so the solved grid is never expanded
                // twice. It is also never compared with the target, which the assertion above has
                // shown to be unsolved.
                std::set<Grid> frontier{solved_grid(params)}, seen = frontier;
                bool found = false;
                for (int depth = 0; depth < m && !found; depth++) {
                    std::set<Grid> next;
                    for (const Grid &g : frontier)
                        for (int y = 0; y + g.n <= g.h; y++)
                            for (int x = 0; x + g.n <= g.w; x++)
                                for (int d : {1, -1}) {
                                    Grid t = g;
                                    turn(t, x, y, d);
                                    found = found || t == target;
                                    // Only grids not met before enter the next layer. 3x3n2 has
                                    // four block positions and two directions, so at most 8, 64
                                    // and 512 grids arise in the three layers, before duplicates
                                    // are dropped.
                                    if (seen.insert(t).second)
                                        next.insert(t);
                                }
                    frontier = next;
                }
                EXPECT_TRUE(found) << id;
            }
        }
    }
}

TEST(Rotablock, CommandLineSolveCompletesEveryPreset)
{
    for (const std::string &params : preset_params(rb())) {
        std::string id = generate_id(rb(), params, "cli");
        RunResult r = run_cli({"solve", "rotablock", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // The first output line is the move to play, and that same move is passed to the play
        // command below.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "S");
        RunResult play = run_cli({"play", "rotablock", id, "S"});
        ASSERT_EQ(play.status, 0) << play.err;
        Grid g = parse_id(id);
        Grid after = parse_text(g, play.out);
        EXPECT_TRUE(complete(after)) << id << "\n" << play.out;
        std::vector<int> a = after.num, b = g.num;
        std::sort(b.begin(), b.end());
        // The played grid is compared unsorted: a complete grid is already in ascending order, so
        // it must equal the sorted starting numbers. This catches a solve that changes the set of
        // tiles.
        EXPECT_EQ(a, b) << id;
    }
}

/* The game's turn against the model, for every block size, both
 * directions, with orientation, and four turns restore everything. */
TEST(Rotablock, TurnsOfEveryBlockSizeMatchTheModel)
{
    for (int n = 2; n <= 5; n++)
        for (bool orient : {false, true}) {
            // Leaves three block columns and two block rows for each n, so x may run from 0 to 2
            // and y from 0 to 1, as the turn list below uses.
            int w = n + 2, h = n + 1;
            std::string params = std::to_string(w) + "x" + std::to_string(h) + "n" +
                std::to_string(n) + (orient ? "o" : "");
            std::string id = generate_id(rb(), params, "turns");
            Grid model = parse_id(id);
            const Grid start = model;
            TestMidend t(rb(), false);
            ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr);
            midend_new_game(t.me);
            const struct {
                int x, y, d;
            } turns[] = {{0, 0, 1}, {2, 1, -1}, {1, 0, 1}, {2, 1, 1}, {1, 1, 2}, {1, 1, -2}};
            for (auto &tn : turns) {
                std::string mv = "M" + std::to_string(tn.x) + "," + std::to_string(tn.y) +
                    "," + std::to_string(tn.d);
                ASSERT_EQ(midend_apply_move(t.me, mv.c_str()), nullptr) << mv;
                turn(model, tn.x, tn.y, tn.d);
                ASSERT_EQ(parse_text(model, position_text(t.me)), model) << params << " " << mv;
            }
            // Guards against an empty success in which neither the game nor the model moved
            // anything.
            EXPECT_FALSE(model == start);
            // The model is left alone here, since four quarter turns of one block must bring the
            // game back to it.
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(midend_apply_move(t.me, "M1,0,1"), nullptr);
            EXPECT_EQ(parse_text(model, position_text(t.me)), model) << params;
        }
}

TEST(Rotablock, RowsOnlyCompletesWithEqualNumbersInAnyOrderWithinRows)
{
    /* Solved rows-only grid with the middle block turned clockwise. */
    TestMidend t(rb());
    // Block (1,1) holds 3,2 over 3,2. One anticlockwise turn makes it 2,2 over 3,3, and the rows
    // read 1,1,1, then 2,2,2, then 3,3,3.
    t.start("3x3n2r:1,1,1,2,3,2,3,3,2");
    ASSERT_EQ(midend_apply_move(t.me, "M1,1,1"), nullptr);
    // Runs at most one second of game time, in steps of 0.05, so that a timer that failed to stop
    // would not hang the test.
    for (int i = 0; i < 20 && t.fe.timer_active; i++)
        midend_timer(t.me, 0.05F);
    Grid g = parse_text(params_grid("3x3n2r"), position_text(t.me));
    EXPECT_TRUE(complete(g));
    EXPECT_EQ(t.rec.status_texts().back(), "COMPLETED! Moves: 1");
}

// Shared start for the play tests: a 3x3 grid one turn from solved, with helpers that send input
// through the midend and read the result back from its text picture. ts is valid only after SetUp
// has started the game.
struct RotablockPlay : ::testing::Test {
    TestMidend t{find_game("rotablock")};
    int ts = 0;
    Grid shape = params_grid("3x3n2");
    void SetUp() override
    {
        /* The solved grid with the bottom-right block turned clockwise:
         * one anticlockwise turn of block (1,1) finishes it. */
        t.start("3x3n2:1,2,3,4,8,5,7,9,6");
        ts = midend_tilesize(t.me);
    }
    Grid grid() { return parse_text(shape, position_text(t.me)); }
    void press(int button, int x = 0, int y = 0) { midend_process_key(t.me, x, y, button); }
    void click_block(int bx, int by, int button)
    {
        /* The centre of the 2x2 block. */
        int px = ts / 2 + bx * ts + ts, py = ts / 2 + by * ts + ts;
        press(button, px, py);
        press(button == LEFT_BUTTON ? LEFT_RELEASE : RIGHT_RELEASE, px, py);
    }
    // Steps time until the timer stops, so animation and flash are over before the next check. The
    // limit of 60 steps, or three seconds, keeps a stuck timer from looping for ever.
    void settle()
    {
        for (int i = 0; i < 60 && t.fe.timer_active; i++)
            midend_timer(t.me, 0.05F);
    }
};

TEST_F(RotablockPlay, MousePlayCompletesFlashesAndUndoRedo)
{
    Grid start = grid();
    click_block(1, 1, RIGHT_BUTTON); /* clockwise: further away */
    settle();
    Grid once = start;
    turn(once, 1, 1, -1);
    EXPECT_EQ(grid(), once);
    click_block(1, 1, LEFT_BUTTON);
    // Sent without settling after the previous click, so it arrives while the first turn may still
    // be moving; both must count. The position was two turns from solved, so this one finishes it
    // at move 3.
    click_block(1, 1, LEFT_BUTTON);
    EXPECT_TRUE(midend_is_animating(t.me));
    settle();
    EXPECT_TRUE(complete(grid()));
    EXPECT_EQ(t.rec.status_texts().back(), "COMPLETED! Moves: 3");

    press('u');
    settle();
    EXPECT_FALSE(complete(grid()));
    EXPECT_EQ(grid(), start);
    press('r');
    // Long enough to end the turn but not the flash, which shows that redoing into the solved
    // position flashes too.
    midend_timer(t.me, 0.15F); /* past the turn */
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
    EXPECT_TRUE(complete(grid()));

    /* Outside every block position: nothing. */
    int before = midend_nstates(t.me);
    // The picture is four tiles wide, three of grid and half a tile of border on each side, so
    // these two points fall in opposite corners of the border.
    press(LEFT_BUTTON, 1, 1);
    press(LEFT_BUTTON, ts * 4 - 1, ts * 4 - 1);
    EXPECT_EQ(midend_nstates(t.me), before);
    /* Further turns keep the completion count. */
    click_block(0, 0, LEFT_BUTTON);
    settle();
    EXPECT_EQ(t.rec.status_texts().back(), "COMPLETED! Moves: 3");
}

TEST_F(RotablockPlay, CursorKeysMoveTheBlockAndTurnIt)
{
    press(CURSOR_SELECT); /* shows the cursor only */
    EXPECT_EQ(midend_nstates(t.me), 1);
    press(CURSOR_LEFT); /* already at the left edge */
    // A 3x3 grid with blocks of two has only columns and rows 0 and 1, so the second press each
    // way is ignored and the cursor ends on block (1,1).
    press(CURSOR_RIGHT);
    press(CURSOR_RIGHT); /* would leave the grid */
    press(CURSOR_DOWN);
    press(CURSOR_DOWN);
    EXPECT_EQ(midend_nstates(t.me), 1);
    // Turns clockwise, away from the solution; the two plain or modified selects that follow turn
    // anticlockwise, which gives the expected three moves.
    press(CURSOR_SELECT2);
    settle();
    press(CURSOR_SELECT);
    settle();
    press(CURSOR_SELECT | KEYMOD_FIRST);
    settle();
    EXPECT_TRUE(complete(grid()));
    EXPECT_EQ(t.rec.status_texts().back(), "COMPLETED! Moves: 3");
    press('u');
    settle();
    EXPECT_FALSE(complete(grid()));
    press('r');
    settle();
    EXPECT_TRUE(complete(grid()));
}

// A solved position reached by the solver neither animates nor flashes, and the move count
// restarts at 0 from there, even when the next turn breaks the solution.
TEST_F(RotablockPlay, SolveJumpsWithoutFlashAndCountsFromThere)
{
    ASSERT_EQ(midend_solve(t.me), nullptr);
    EXPECT_TRUE(complete(grid()));
    EXPECT_FALSE(midend_is_flashing(t.me));
    EXPECT_FALSE(midend_is_animating(t.me));
    EXPECT_EQ(t.rec.status_texts().back(), "Moves since auto-solve: 0");
    press('a');
    settle();
    EXPECT_EQ(t.rec.status_texts().back(), "Moves since auto-solve: 1");
}

TEST_F(RotablockPlay, DrawingStaysInsideTheAreaAndIsReported)
{
    check_frames(t.rec, t.area_w, t.area_h);
    // Clearing the record before each stage limits every check to what that stage drew: cursor,
    // turn in progress, flash, and the final picture.
    t.rec.clear();
    press(CURSOR_RIGHT); /* the cursor outline appears */
    check_frames(t.rec, t.area_w, t.area_h);
    bool cursor_colour = false;
    for (auto &c : t.rec.of("polygon"))
        cursor_colour = cursor_colour || c.args[1] == 6 || c.args[1] == 7;
    EXPECT_TRUE(cursor_colour);
    t.rec.clear();
    click_block(1, 1, LEFT_BUTTON);
    midend_timer(t.me, 0.05F);
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_FALSE(t.rec.of("clip").empty());
    t.rec.clear();
    // Together with the 0.05 above this makes 0.25 of game time, beyond the turn and within the
    // flash that follows because the click solved the grid.
    midend_timer(t.me, 0.2F); /* past the turn, into the flash */
    ASSERT_TRUE(midend_is_flashing(t.me));
    check_frames(t.rec, t.area_w, t.area_h);
    t.rec.clear();
    settle();
    check_frames(t.rec, t.area_w, t.area_h);
}

// Letters name the corner blocks, lower case for anticlockwise and upper case for clockwise.
// Keypad digits name blocks by their place on the pad, and a middle place exists only if the
// number of positions is odd. 5x4n3 has three columns but two rows, so 8 finds column 1 and 6
// finds nothing.
TEST(Rotablock, LettersAndKeypadPickTheirBlocks)
{
    const struct {
        const char *params;
        int button;
        const char *move; /* null: no move */
    } cases[] = {
        {"4x4n2", 'a', "M0,0,1"},
        {"4x4n2", 'B', "M2,0,-1"},
        {"4x4n2", 'c', "M0,2,1"},
        {"4x4n2", 'D', "M2,2,-1"},
        {"4x4n2", '7' | KEYMOD_KEYPAD, "M0,0,1"},
        {"4x4n2", '3' | KEYMOD_KEYPAD, "M2,2,1"},
        {"4x4n2", '5' | KEYMOD_KEYPAD, "M1,1,1"},
        {"4x4n2", '8' | KEYMOD_KEYPAD, "M1,0,1"},
        {"4x4n2", '4' | KEYMOD_KEYPAD, "M0,1,1"},
        {"4x4n2", '5', nullptr}, /* not from the keypad */
        {"4x4n3", '5' | KEYMOD_KEYPAD, nullptr},
        {"4x4n3", '9' | KEYMOD_KEYPAD, "M1,0,1"},
        {"5x4n3", '8' | KEYMOD_KEYPAD, "M1,0,1"},
        {"5x4n3", '6' | KEYMOD_KEYPAD, nullptr},
        {"5x4n3", '1' | KEYMOD_KEYPAD, "M0,1,1"},
    };
    for (auto &c : cases) {
        std::string id = generate_id(rb(), c.params, "keys");
        TestMidend t(rb(), false);
        ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr);
        midend_new_game(t.me);
        midend_process_key(t.me, 0, 0, c.button);
        if (!c.move) {
            EXPECT_EQ(midend_nstates(t.me), 1) << c.params << " " << c.button;
            continue;
        }
        ASSERT_EQ(midend_nstates(t.me), 2) << c.params << " " << c.button;
        // State 0 is the starting position, so index 1 is the move that the key produced.
        const char *m = midend_move_at(t.me, 1);
        EXPECT_STREQ(m, c.move) << c.params << " " << c.button;
    }
}

TEST(Rotablock, TextPictureAndStatusTarget)
{
    TestMidend t(rb());
    // The largest number has two digits, so shorter ones are padded to keep the columns in line.
    // The 25 after m appears as the target in the status text.
    t.start("4x3n2om25:10u2l3d4r5u6u7u8u9u1u11u12u");
    EXPECT_EQ(position_text(t.me), "10^  2<  3v  4>\n 5^  6^  7^  8^\n 9^  1^ 11^ 12^\n");
    EXPECT_EQ(t.rec.status_texts().back(), "Moves: 0 (target 25)");
}

TEST(Rotablock, ParametersConfigurationAndValidation)
{
    game_params *p = rb()->default_params();
    // All rows decode into the same params object, so each one also shows that earlier values are
    // replaced: after 6x6n4m40 the last row is back to n2 with its own count. Flags are accepted
    // in either order and written as r, then o; an unknown letter is skipped.
    const struct {
        const char *in, *out;
    } decodes[] = {
        {"", "0x0n2"},          {"5", "5x5n2"},       {"4x3", "4x3n2"},
        {"4x4n3ro", "4x4n3ro"}, {"4x4n2or", "4x4n2ro"}, {"6x6n4m40", "6x6n4m40"},
        {"4x4zom7r", "4x4n2rom7"},
    };
    for (auto &d : decodes) {
        rb()->decode_params(p, d.in);
        char *enc = rb()->encode_params(p, false);
        EXPECT_STREQ(enc, d.out) << d.in;
        sfree(enc);
    }
    rb()->free_params(p);
    p = rb()->default_params();
    char *enc = rb()->encode_params(p, true);
    EXPECT_STREQ(enc, "3x3n2");
    sfree(enc);

    config_item *cfg = rb()->game_configure(p);
    const char *names[] = {"Width", "Height", "Rotation radius", "One number per row",
                           "Orientation matters", "Number of shuffling moves"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(cfg[i].name, names[i]);
    EXPECT_EQ(cfg[6].type, C_END);
    // The config item owns its string, so the old one is freed before a dupstr copy replaces it,
    // and free_cfg releases the copy.
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("5");
    cfg[4].ival = 1;
    game_params *q = rb()->custom_params(cfg);
    enc = rb()->encode_params(q, true);
    EXPECT_STREQ(enc, "5x3n2o");
    sfree(enc);
    rb()->free_params(q);
    free_cfg(cfg);
    rb()->free_params(p);

    // The cases cover each limit from both sides of the parse: zero sizes, a block larger than the
    // grid, a block too large even though it fits in 50x50, and digits too long for an int, which
    // must be refused and not wrapped.
    const std::vector<ParamMessage> cases = {
        {"3x3n2", nullptr},
        {"2x2n2", nullptr},
        {"3x3n1", "Rotation radius must be at least two"},
        {"3x3n0", "Rotation radius must be at least two"},
        {"2x3n3", "Width must be at least the rotation radius"},
        {"3x2n3", "Height must be at least the rotation radius"},
        {"0x0", "Width must be at least the rotation radius"},
        {"200x200n2", "Width and height must not be unreasonably large"},
        {"99999999999x99999999999n2", "Width and height must not be unreasonably large"},
        {"3x3n2m-5", "Number of shuffling moves must not be negative"},
        {"50x50n40", "Rotation radius must not be unreasonably large"},
        {"4x4n2m99999999999", "Number of shuffling moves must not be unreasonably large"},
    };
    expect_param_messages(rb(), cases);
    /* A negative count only comes from the configuration box. */
    game_params *def = rb()->default_params();
    config_item *c2 = rb()->game_configure(def);
    sfree(c2[5].sval);
    c2[5].sval = dupstr("-3");
    game_params *neg = rb()->custom_params(c2);
    EXPECT_STREQ(rb()->validate_params(neg, true),
                 "Number of shuffling moves must not be negative");
    rb()->free_params(neg);
    rb()->free_params(def);
    free_cfg(c2);
}

TEST(Rotablock, DescriptionsAreCheckedWithTheirMessages)
{
    // Numbers are checked for range only, from 0 to the number of tiles, so 4,4,4,0 passes
    // although it is no permutation, while 5 fails in a 2x2 grid. A minus sign is not read as part
    // of a number, hence the message about too few numbers.
    const struct {
        const char *params, *desc, *msg;
    } cases[] = {
        {"2x2n2", "1,2,3,4", nullptr},
        {"2x2n2", "4,4,4,0", nullptr},
        {"2x2n2", "1,2,3", "Expected comma after number"},
        {"2x2n2", "1,2,3,", "Not enough numbers in string"},
        {"2x2n2", "", "Not enough numbers in string"},
        {"2x2n2", "-1,2,3,4", "Not enough numbers in string"},
        {"2x2n2", "1,2;3,4", "Expected comma after number"},
        {"2x2n2", "1,2,3,4,", "Excess junk at end of string"},
        {"2x2n2", "1,2,3,4x", "Excess junk at end of string"},
        {"2x2n2", "1,2,3,5", "Number out of range"},
        {"2x2n2", "1,2,3,99999999999999999999999", "Number out of range"},
        {"2x2n2o", "1u2l3d4r", nullptr},
        {"2x2n2o", "1u2l3d4", "Expected orientation letter after number"},
        {"2x2n2o", "1u2,3d4r", "Expected orientation letter after number"},
        {"2x2n2o", "1u2x3d4r", "Expected orientation letter after number"},
        {"2x2n2o", "1u2l3d", "Not enough numbers in string"},
        {"2x2n2o", "1u2l3d4rr", "Excess junk at end of string"},
    };
    for (auto &c : cases) {
        game_params *p = rb()->default_params();
        rb()->decode_params(p, c.params);
        const char *m = rb()->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.params << ":" << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.params << ":" << c.desc;
        rb()->free_params(p);
    }
}

TEST(Rotablock, BadMovesAndHostileIdsAreRejected)
{
    TestMidend t(rb(), false);
    ASSERT_EQ(midend_game_id(t.me, "3x3n2:1,2,3,4,5,6,7,9,8"), nullptr);
    midend_new_game(t.me);
    // In a 3x3 grid with blocks of two the corner goes up to 1, so M2,0,1 and M0,2,1 fall outside.
    // Turns of 0 and 4 would change nothing and are refused, as are signs, blanks or characters
    // out of place.
    const char *bad[] = {"", "M", "M0", "M0,", "M0,0", "M0,0,", "M2,0,1", "M0,2,1",
                         "M-1,0,1", "M0,0,0", "M0,0,4", "M0,0,1x", "X", "S ", "s",
                         "M0,0,99999999999999", "M99999999999,0,1", "M0,0,1,1", "M0 0 1"};
    for (const char *m : bad)
        EXPECT_STREQ(midend_apply_move(t.me, m), "Invalid move") << m;
    EXPECT_EQ(midend_apply_move(t.me, "M1,1,3"), nullptr); /* three quarters */
    // Undoes the move before it and shows that three quarters are accepted in both directions.
    EXPECT_EQ(midend_apply_move(t.me, "M1,1,-3"), nullptr);

    /* Garbage, truncated and overlong ids: rejected or accepted, never a
     * crash or a leak. */
    std::string longdesc;
    for (int i = 0; i < 5000; i++)
        longdesc += "9,";
    const std::string ids[] = {
        "3x3n2:",
        "3x3n2:1,2",
        "3x3n2o:1u2u3u4u5u6u7u8u9",
        "3x3n2:" + longdesc,
        "99999999999999999999x3n2:1",
        "3x3n99999999999999:1",
        "\xff\xfe:\x01",
        "3x3n2ooooorrrrmmmm:1,2,3",
        std::string(10000, '7'),
    };
    for (const std::string &id : ids) {
        TestMidend u(rb(), false);
        const char *err = midend_game_id(u.me, id.c_str());
        // Each id in the list must give an error message. The failure output is cut to 40
        // characters because two of the ids are thousands long.
        EXPECT_NE(err, nullptr) << id.substr(0, 40);
    }
}

TEST(Rotablock, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(rb(), false);
    t.start("3x3n2:1,2,3,4,8,5,7,9,6");
    HostileText h;
    // Mostly characters that occur in parameters, descriptions and moves, so random strings get
    // further into the parsers than pure noise would; the last two bytes are outside printable
    // ASCII.
    h.alphabet = "0123456789xnmoruldM,-: \x01\xff";
    h.prefix = midend_desc(t.me);
    // The longer prefixes lead random text past the first checks of a move, down to the turn count
    // in the case of M1,1, and a comma.
    h.move_prefixes = {"", "M", "M1,1,"};
    feed_hostile_text(t.me, h, "rotablock-hostile");
}

TEST(Rotablock, SaveAndLoadKeepsThePosition)
{
    TestMidend t(rb(), false);
    ASSERT_EQ(midend_game_id(t.me, "3x3n2o:1u2l3u4u5u6u7u8u9u"), nullptr);
    midend_new_game(t.me);
    // A move is made before saving, so the restored game must reproduce a played position and not
    // just the description. The o flag brings the orientation marks into the compared text.
    ASSERT_EQ(midend_apply_move(t.me, "M0,0,-1"), nullptr);
    std::string before = position_text(t.me);
    std::string saved = serialise(t.me);
    TestMidend u(rb(), false);
    ASSERT_EQ(deserialise(u.me, saved), nullptr);
    EXPECT_EQ(position_text(u.me), before);
}

}  // namespace

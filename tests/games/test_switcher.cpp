/*
 * Tests of Switcher: generation, the minimal-press solver, play through the
 * mid-end, drawing and hostile input.
 *
 * The rules are checked with this file's own model (parse the description,
 * toggle sets as bit masks, presses applied by the test), not with the
 * game's completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *switcher() { return find_game("switcher"); }

/* A puzzle as the test sees it: toggle sets and dark squares as bits. */
struct Board {
    // Squares are numbered row by row, so index i stands for x = i % w and y = i / w; toggles is a
    // wh() by wh() table, and dark holds one 0 or 1 per square.
    int w = 0, h = 0;
    std::vector<std::vector<int>> toggles; /* toggles[i][j]: i toggles j */
    std::vector<int> dark;

    int wh() const { return w * h; }
    // Flips the dark bit of every square in row i of the table. Because flipping is an exclusive
    // or, two presses of one square cancel out and the order of presses does not matter, so a
    // solution can be given as a plain set of squares.
    void press(int i)
    {
        for (int j = 0; j < wh(); j++)
            if (toggles[(size_t)i][(size_t)j])
                dark[(size_t)j] ^= 1;
    }
    // Searches for the value 1 alone, which is enough because hex_bits and press leave nothing but
    // 0 and 1 in dark. A board without squares counts as light.
    bool all_light() const
    {
        return std::find(dark.begin(), dark.end(), 1) == dark.end();
    }
};

// Unpacks n bits from hex text, four to a digit with the highest bit first. For "dd8" and n = 9
// the digits give 1101 1101 1, read as the rows 110, 111 and 011 of a three-square matrix; the
// last three bits of the 8 are padding and are never looked at. The text must hold at least n / 4
// digits, rounded up, since nothing here checks its length.
std::vector<int> hex_bits(const std::string &s, int n)
{
    std::vector<int> bits((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        int v = hexdigit_value(s[(size_t)(i / 4)]);
        bits[(size_t)i] = (v >> (3 - i % 4)) & 1;
    }
    return bits;
}

/* "WxH...:matrix,grid" into a board. */
Board parse_id(const std::string &id)
{
    Board b;
    // The text must contain both the colon and the comma; nothing below checks for them, so pass
    // in well-formed IDs only.
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    // atoi stops at the first character that is not a digit, so "4x3" gives 4 here and a shape
    // letter after the height is ignored in the same way.
    b.w = std::atoi(params.c_str());
    size_t xpos = params.find('x');
    // A single number means a square board, so a missing 'x' copies the width.
    b.h = xpos == std::string::npos ? b.w : std::atoi(params.c_str() + xpos + 1);
    int n = b.wh();
    size_t comma = desc.find(',');
    // The matrix is one run of n * n bits with no padding between rows, hence the i * n + j lookup
    // below; only the end of the whole run is filled up to a full digit.
    std::vector<int> m = hex_bits(desc.substr(0, comma), n * n);
    b.toggles.assign((size_t)n, std::vector<int>((size_t)n, 0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            b.toggles[(size_t)i][(size_t)j] = m[(size_t)(i * n + j)];
    b.dark = hex_bits(desc.substr(comma + 1), n);
    return b;
}

/* The fewest presses that light every square, by trying every press set
 * (small boards only); -1 when none does. */
int brute_force_min(const Board &b)
{
    // Each row of the matrix and the dark squares become one 32-bit mask, so n must stay below 32
    // for the shifts to be defined. The work doubles with each square: a 4x4 board already means
    // 65536 press sets.
    const int n = b.wh();
    std::vector<uint32_t> rows((size_t)n, 0);
    uint32_t target = 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            if (b.toggles[(size_t)i][(size_t)j])
                rows[(size_t)i] |= 1U << j;
        if (b.dark[(size_t)i])
            target |= 1U << i;
    }
    int best = -1;
    // Set 0 is tried too, so a board that is already light gives 0 rather than -1.
    for (uint32_t set = 0; set < (1U << n); set++) {
        uint32_t acc = 0;
        for (int i = 0; i < n; i++)
            if (set & (1U << i))
                acc ^= rows[(size_t)i];
        int k = __builtin_popcount(set);
        // The exclusive or of the pressed rows is what the presses flip. All squares end up light
        // exactly when that equals the dark mask, with nothing missed and nothing extra turned
        // dark.
        if (acc == target && (best < 0 || k < best))
            best = k;
    }
    return best;
}

/* The game's solve move for a description ID, or its error. */
std::string solve_text(const std::string &id, std::string *error = nullptr)
{
    // Runs the solver without a mid-end: decode the part before the colon, build a state from the
    // rest, and solve with that state as both the start and the current position. On failure the
    // result is an empty string and *error holds the message; on success *error is set to an empty
    // string, so a caller can compare it either way.
    const game *g = switcher();
    size_t colon = id.find(':');
    game_params *p = g->default_params();
    g->decode_params(p, id.substr(0, colon).c_str());
    game_state *st = g->new_game(nullptr, p, id.c_str() + colon + 1);
    const char *err = nullptr;
    char *m = g->solve_game(st, st, nullptr, &err);
    // The move is copied into a std::string before sfree releases the solver's own buffer.
    std::string ret = m ? m : "";
    if (error)
        *error = err ? err : "";
    sfree(m);
    g->free_game(st);
    g->free_params(p);
    return ret;
}

/* Presses of a solve move applied to the board by the test's own rules. */
void apply_solution(Board &b, const std::string &move)
{
    // A solve move is 'S' followed by one digit per square, 1 meaning press. A failed ASSERT
    // leaves only this helper, not the test that called it, so callers still check all_light()
    // afterwards.
    ASSERT_EQ(move.size(), (size_t)b.wh() + 1);
    ASSERT_EQ(move[0], 'S');
    for (int i = 0; i < b.wh(); i++) {
        ASSERT_TRUE(move[(size_t)i + 1] == '0' || move[(size_t)i + 1] == '1');
        if (move[(size_t)i + 1] == '1')
            b.press(i);
    }
}

/* The toggle sets a parameter set must give. */
void check_matrix(const Board &b, bool random)
{
    const int n = b.wh(), w = b.w, h = b.h;
    int set = 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            // Distance in columns and in rows between the pressed square i and the toggled square
            // j.
            int dx = std::abs(i % w - j % w), dy = std::abs(i / w - j / w);
            int v = b.toggles[(size_t)i][(size_t)j];
            set += v;
            // A random set must hold its own square and may reach only the eight squares around
            // it; which of those it holds is checked only through the total and the uniqueness
            // test below.
            if (random) {
                if (i == j) {
                    EXPECT_EQ(v, 1);
                }
                if (dx > 1 || dy > 1) {
                    EXPECT_EQ(v, 0);
                }
            } else {
                // A cross is the square itself and its direct neighbours, so dx + dy is 0 or 1; a
                // diagonal neighbour has 2 and must not be toggled.
                EXPECT_EQ(v, dx + dy < 2 ? 1 : 0) << i << "," << j;
            }
        }
    }
    // Each square toggles itself, and each pair of adjacent squares adds two entries, one in each
    // direction. A w by h board has 2n - w - h such pairs, so 3x3 gives 9 + 2 * 12 = 33. Random
    // matrices must reach the same total as crosses.
    EXPECT_EQ(set, n + 2 * (2 * n - w - h));
    if (!random)
        return;
    // No two squares of a random board may share a toggle set, or pressing one would be the same
    // as pressing the other. Crosses are let off above because on 2x1 both squares toggle both.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            EXPECT_NE(b.toggles[(size_t)i], b.toggles[(size_t)j]) << i << " and " << j;
        }
}

// Tests read these by position: character 0 is the side of the square board and character 3 the
// shape letter. The order also has to match the preset menu, which DecodeEncodeAndPresets compares
// entry by entry.
const char *const preset_ids[] = {"3x3c", "4x4c", "5x5c", "3x3r", "4x4r", "5x5r"};

} // namespace

TEST(SwitcherGenerate, EveryPresetGeneratesAndSolvesMinimally)
{
    const game *g = switcher();
    for (const char *params : preset_ids) {
        int wh = (params[0] - '0') * (params[0] - '0');
        // Bigger boards get fewer seeds to keep the run short: 150 for 9 squares, 80 for 16 and 50
        // for 25, each times ten when long tests are asked for.
        int seeds = wh <= 9 ? 150 : wh <= 16 ? 80 : 50;
        if (long_tests_wanted())
            seeds *= 10;
        bool random = params[3] == 'r';
        for (int s = 0; s < seeds; s++) {
            std::string id = generate_id(g, params, "seed" + std::to_string(s));
            SCOPED_TRACE(id);
            size_t colon = id.find(':');
            game_params *p = g->default_params();
            g->decode_params(p, params);
            EXPECT_EQ(g->validate_desc(p, id.c_str() + colon + 1), nullptr);
            g->free_params(p);

            Board b = parse_id(id);
            check_matrix(b, random);
            // The generator must not hand out a puzzle that is already finished.
            EXPECT_FALSE(b.all_light());

            std::string err;
            std::string move = solve_text(id, &err);
            ASSERT_EQ(err, "");
            // The leading 'S' is not counted, so the number of '1' characters is the number of
            // presses.
            int presses = (int)std::count(move.begin(), move.end(), '1');
            apply_solution(b, move);
            EXPECT_TRUE(b.all_light());
            // Trying every set for 25 squares would take 2^25 rounds per seed, so 5x5 boards are
            // checked for a working solution but not for the fewest presses.
            if (wh <= 16) {
                // The ID is parsed afresh because apply_solution has already changed b.
                EXPECT_EQ(presses, brute_force_min(parse_id(id)));
            }
        }
    }
}

TEST(SwitcherGenerate, SameSeedSamePuzzle)
{
    const game *g = switcher();
    for (const char *params : preset_ids) {
        // The description must depend on nothing but the parameters and the seed text, and another
        // seed must give another puzzle.
        EXPECT_EQ(generate_id(g, params, "again"), generate_id(g, params, "again"));
        EXPECT_NE(generate_id(g, params, "again"), generate_id(g, params, "other"));
    }
    /* Pinned, so that a change in the generator's use of random numbers
     * is noticed. */
    EXPECT_EQ(generate_id(g, "3x3r", "118846806660995"), "3x3:d072191b01b9644c17058,2f0");
    EXPECT_EQ(generate_id(g, "4x4r", "118846806660995"),
              "4x4:cc00e2007400310088c0ee00132013100888044e0073013100cc008c00270013,2a1d");
}

TEST(SwitcherGenerate, OddShapesGenerate)
{
    const game *g = switcher();
    // Single squares, thin strips and oblong boards, where most squares lie on an edge and a
    // mix-up of width and height would show. Each size is one digit by one digit, so the shape
    // letter is again character 3.
    for (const char *params : {"1x1c", "1x1r", "2x1c", "1x5r", "2x2r", "6x2r", "2x3c", "7x7r"}) {
        for (int s = 0; s < 10; s++) {
            std::string id = generate_id(g, params, "odd" + std::to_string(s));
            SCOPED_TRACE(id);
            Board b = parse_id(id);
            check_matrix(b, params[3] == 'r');
            EXPECT_FALSE(b.all_light());
            std::string move = solve_text(id);
            apply_solution(b, move);
            EXPECT_TRUE(b.all_light());
        }
    }
}

TEST(SwitcherSolve, CommandLineSolveGivesWorkingPresses)
{
    for (const char *params : {"5x5c", "4x4r"}) {
        std::string id = generate_id(switcher(), params, "cli");
        RunResult r = run_cli({"solve", "switcher", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the first line of the output is the move; the cut also works with either kind of
        // line ending.
        std::string move = r.out.substr(0, r.out.find_first_of("\r\n"));
        Board b = parse_id(id);
        apply_solution(b, move);
        EXPECT_TRUE(b.all_light()) << move;
    }
}

TEST(SwitcherSolve, HandMadeSystems)
{
    // An expected move of "" goes with an error text and an expected error of "" with a move,
    // matching what solve_text returns in each case.
    struct Case {
        const char *id, *move, *error;
    } cases[] = {
        /* Two squares that each toggle only the first: the second can
         * never change. */
        {"2x1:88,4", "", "No solution exists for this position"},
        /* Both toggle both: one press either way, the first found wins. */
        {"2x1:f,c", "S10", ""},
        /* Nothing toggles anything and all is light already. */
        {"2x2:0000,0", "S0000", ""},
        /* The second square toggles nothing: it is never pressed. */
        {"2x1:8,8", "S10", ""},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(solve_text(c.id, &err), c.move) << c.id;
        EXPECT_EQ(err, c.error) << c.id;
    }

    /* A 16x16 board whose matrix is empty: 256 free variables, answered
     * at once rather than by trying them all. */
    std::string desc(256 * 256 / 4, '0');
    // The matrix takes 256 * 256 / 4 = 16384 digits and the grid 256 / 4 = 64. With everything
    // light, the fewest presses is none at all.
    std::string move = solve_text("16x16:" + desc + "," + std::string(64, '0'));
    EXPECT_EQ(move, "S" + std::string(256, '0'));
    std::string err;
    // The digit 8 makes the first square dark, and an empty matrix has no press that could change
    // it.
    solve_text("16x16:" + desc + ",8" + std::string(63, '0'), &err);
    EXPECT_EQ(err, "No solution exists for this position");
}

TEST(SwitcherSolve, FreeVariablesStillGiveTheFewestPresses)
{
    /* 4x4 crosses has four free variables: every dark pattern the presses
     * can make is solved with the brute-force minimum. */
    const game *g = switcher();
    // Only the matrix of this puzzle is used; its grid is replaced in each round below.
    std::string id = generate_id(g, "4x4c", "x");
    Board b = parse_id(id);
    // The fixed seed makes the forty patterns the same on each run, so a failure can be repeated.
    random_state *rs = random_new("free", 4);
    for (int t = 0; t < 40; t++) {
        std::fill(b.dark.begin(), b.dark.end(), 0);
        // Starting from a light board and pressing squares at random makes the pattern solvable by
        // construction: the same presses undo it. They need not be the fewest, which is why the
        // count is compared with brute_force_min.
        for (int i = 0; i < 16; i++)
            if (random_upto(rs, 2))
                b.press(i);
        std::string grid;
        // The reverse of hex_bits: four squares become one digit, the first as the highest bit, so
        // 1, 0, 1, 0 gives 10 and the digit 'a'.
        for (int i = 0; i < 16; i += 4)
            grid += "0123456789abcdef"[b.dark[(size_t)i] * 8 + b.dark[(size_t)i + 1] * 4 +
                                       b.dark[(size_t)i + 2] * 2 + b.dark[(size_t)i + 3]];
        std::string hid = id.substr(0, id.find(',') + 1) + grid;
        std::string move = solve_text(hid);
        EXPECT_EQ((int)std::count(move.begin(), move.end(), '1'), brute_force_min(b)) << hid;
        Board c = b;
        apply_solution(c, move);
        EXPECT_TRUE(c.all_light());
    }
    random_free(rs);
}

namespace {

// A game played through the mid-end, paired with the test's own model of it. Clicks and keys go to
// the mid-end, while board() works out what the position should be from the starting board and the
// recorded moves.
struct Played {
    TestMidend tm;
    Board start;
    explicit Played(const std::string &id) : tm(switcher()), start(parse_id(id))
    {
        tm.start(id);
    }
    /* The current board from the history's presses, by the test's rules. */
    Board board()
    {
        Board b = start;
        // A fresh game is at position 1 and entry i is the move that led to the state after it, so
        // the loop runs from 1 up to the current position. Undone moves lie beyond that position
        // and are left out.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            int x, y;
            // Only 'M' moves toggle squares. A solve move begins with 'S', fails the match and is
            // passed over, as it merely sets hints.
            if (m && std::sscanf(m, "M%d,%d", &x, &y) == 2)
                b.press(y * b.w + x);
        }
        return b;
    }
    int ts() { return midend_tilesize(tm.me); }
    void click(int x, int y)
    {
        // The grid starts half a tile in from the edge, and another half tile reaches the middle
        // of the square. With 48-pixel tiles, column 1 is clicked at 24 + 48 + 24 = 96.
        int px = ts() / 2 + x * ts() + ts() / 2, py = ts() / 2 + y * ts() + ts() / 2;
        midend_process_key(tm.me, px, py, MOUSE_PRESS_LEFT);
        midend_process_key(tm.me, px, py, MOUSE_RELEASE_LEFT);
    }
    /* Long enough to end a press, short enough not to end a flash. */
    void finish_anim()
    {
        // Steps of 0.05 seconds, at most twenty, ending as soon as the mid-end reports no
        // animation. One large step would be simpler but could run through the completion flash
        // that tests look for next.
        for (int k = 0; k < 20 && midend_is_animating(tm.me); k++)
            midend_timer(tm.me, 0.05F);
    }
    /* The status bar as last set (the mid-end skips repeats). */
    std::string last_status;
    // Returns the newest recorded text, or the one remembered from before when nothing has been
    // recorded since the last clear().
    std::string status()
    {
        auto s = tm.rec.status_texts();
        if (!s.empty())
            last_status = s.back();
        return last_status;
    }
    void clear()
    {
        // Reading the status first stores the latest text in last_status; otherwise clearing the
        // record would lose it, and a later status() would return an older one.
        status();
        tm.rec.clear();
    }
    /* Whether anything was drawn in the colour since the last clear. */
    bool drew_colour(int colour)
    {
        // A rectangle carries its colour as the fifth argument, a polygon its fill and outline as
        // the second and third. Other drawing calls are not looked at.
        for (const DrawCall &c : tm.rec.calls) {
            if ((c.op == "rect" && c.args.size() >= 5 && c.args[4] == colour) ||
                (c.op == "polygon" && c.args.size() >= 3 &&
                 (c.args[1] == colour || c.args[2] == colour)))
                return true;
        }
        return false;
    }
};

// Turns the solve move into a list of square indices; character i stands for square i - 1 because
// of the leading 'S'. The list is empty when there is no solution or nothing to press.
std::vector<int> solution(const std::string &id)
{
    std::string move = solve_text(id);
    std::vector<int> presses;
    for (size_t i = 1; i < move.size(); i++)
        if (move[i] == '1')
            presses.push_back((int)i - 1);
    return presses;
}

} // namespace

TEST(SwitcherPlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string id = generate_id(switcher(), "4x4r", "mouse");
    Played pl(id);
    std::vector<int> presses = solution(id);
    ASSERT_FALSE(presses.empty());
    // The counter is shared by all games in the process, so only its change is tested.
    int before = headless_completions;
    for (size_t k = 0; k < presses.size(); k++) {
        // The solution uses the fewest presses, so no shorter part of it can already light the
        // board.
        EXPECT_FALSE(pl.board().all_light());
        pl.click(presses[k] % 4, presses[k] / 4);
        EXPECT_TRUE(midend_is_animating(pl.tm.me));
        pl.finish_anim();
    }
    EXPECT_TRUE(pl.board().all_light());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // Five seconds is far longer than the flash, so the status is read once everything has
    // settled.
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_EQ(pl.status(), "COMPLETED! Moves: " + std::to_string(presses.size()));

    int pos = midend_statepos(pl.tm.me);
    // Undoing the last press must bring back the darkness and also drop "COMPLETED!" from the
    // status, so completion belongs to the position and not to the game as a whole. The redo after
    // it returns to the finished position.
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    pl.finish_anim();
    EXPECT_FALSE(pl.board().all_light());
    EXPECT_EQ(pl.status(), "Moves: " + std::to_string(presses.size() - 1));
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    pl.finish_anim();
    EXPECT_TRUE(pl.board().all_light());
}

TEST(SwitcherPlay, CursorPlayCompletesWithoutWrapping)
{
    std::string id = generate_id(switcher(), "5x5c", "cursor");
    Played pl(id);
    std::vector<int> presses = solution(id);
    // The test's own record of where the cursor should be. If the cursor wrapped at the corner,
    // the two would disagree and the move text compared below would name another square.
    int cx = 0, cy = 0;
    /* Pushing past the corner stays in it. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_UP);
    for (int i : presses) {
        int tx = i % 5, ty = i / 5;
        for (; cx < tx; cx++)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
        for (; cx > tx; cx--)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
        for (; cy < ty; cy++)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
        for (; cy > ty; cy--)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_UP);
        const char *m = nullptr;
        // Odd and even squares use different select keys, so both get tried when the solution
        // holds squares of both kinds.
        midend_process_key(pl.tm.me, 0, 0, (i % 2) ? CURSOR_SELECT : CURSOR_SELECT2);
        // The newest move sits one below the current position.
        m = midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1);
        EXPECT_EQ(std::string(m ? m : ""), "M" + std::to_string(tx) + "," + std::to_string(ty));
        pl.finish_anim();
    }
    EXPECT_TRUE(pl.board().all_light());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    for (int k = 0; k < 6; k++)
        midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    // Six steps to the right reach the last column of a five-wide board from anywhere, so the
    // cursor must now be at x = 4. The position is read before the press because that is the index
    // the new move will take.
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, pos)), "M4," + std::to_string(cy));
}

TEST(SwitcherPlay, HintsClearWhenFollowedAndSolvedGamesSayAutoSolved)
{
    std::string id = generate_id(switcher(), "3x3c", "hint");
    Played pl(id);
    std::vector<int> presses = solution(id);
    ASSERT_FALSE(presses.empty());
    pl.clear();
    // Solving puts a hint on the squares to press, drawn in colour 5, and leaves the move count at
    // 0.
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_EQ(pl.status(), "Auto-solver used. Moves: 0");
    EXPECT_TRUE(pl.drew_colour(5));
    /* The solve marks squares only: nothing toggled. */
    EXPECT_EQ(pl.board().dark, pl.start.dark);

    // Following the hints to the end must not count as a completion, so this number has to be
    // unchanged after the loop.
    int before = headless_completions;
    for (size_t k = 0; k < presses.size(); k++) {
        pl.click(presses[k] % 3, presses[k] / 3);
        pl.finish_anim();
        midend_timer(pl.tm.me, 5.0F);
        // The last press is left out because it completes the board, which is checked separately
        // after the loop.
        if (k + 1 < presses.size()) {
            /* The pressed square is drawn again without its hint. */
            pl.clear();
            // A forced redraw draws all squares again, so a hint left on the pressed one would be
            // in the record.
            midend_force_redraw(pl.tm.me);
            int ts = pl.ts(), x = presses[k] % 3, y = presses[k] / 3;
            for (const DrawCall &c : pl.tm.rec.of("polygon")) {
                /* npoints, fill, outline, then the points. */
                if (c.args[2] != 5)
                    continue;
                // Tests whether the first corner of a hint outline lies within the pressed square,
                // edges included. Hints on the other squares may remain.
                bool inside = c.args[3] >= ts / 2 + x * ts && c.args[3] <= ts / 2 + (x + 1) * ts &&
                              c.args[4] >= ts / 2 + y * ts && c.args[4] <= ts / 2 + (y + 1) * ts;
                EXPECT_FALSE(inside) << "hint still on the pressed square";
            }
        }
    }
    EXPECT_TRUE(pl.board().all_light());
    EXPECT_EQ(pl.status(), "Auto-solved. Moves: " + std::to_string(presses.size()));
    EXPECT_EQ(headless_completions, before);
    /* Completion hides every hint. */
    pl.clear();
    midend_force_redraw(pl.tm.me);
    EXPECT_FALSE(pl.drew_colour(5));
}

TEST(SwitcherInterface, BorderClickHidesCursorAndChangesNothing)
{
    std::string id = generate_id(switcher(), "3x3c", "border");
    Played pl(id);
    // A cursor key makes the cursor visible, and the check for colour 6 confirms it before the
    // clicks are tried. Without that, its absence at the end would prove nothing.
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    pl.clear();
    midend_redraw(pl.tm.me);
    midend_force_redraw(pl.tm.me);
    EXPECT_TRUE(pl.drew_colour(6));
    int ts = pl.ts();
    int pos = midend_statepos(pl.tm.me);
    // Points just outside each side of the grid, which covers ts / 2 up to ts / 2 + 3 * ts both
    // ways, along with one near the window corner and one with negative coordinates.
    for (auto pt : {std::pair<int, int>{1, 1}, {ts / 2 - 2, ts}, {ts, ts / 2 - 1},
                    {ts / 2 + 3 * ts + 1, ts}, {ts, ts / 2 + 3 * ts + 2}, {-40, -40}}) {
        midend_process_key(pl.tm.me, pt.first, pt.second, MOUSE_PRESS_LEFT);
        EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    }
    pl.clear();
    midend_force_redraw(pl.tm.me);
    EXPECT_FALSE(pl.drew_colour(6));
    EXPECT_EQ(pl.status(), "Moves: 0");
}

TEST(SwitcherInterface, EmptyToggleSetsCannotBePressed)
{
    /* Square 1 toggles nothing. */
    Played pl("2x1:8,8");
    pl.click(1, 0);
    // Position 1 is the untouched start, so the click on the empty square made no move; the click
    // on square 0 then moves on to 2.
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    pl.click(0, 0);
    EXPECT_EQ(midend_statepos(pl.tm.me), 2);
    EXPECT_TRUE(pl.board().all_light());
}

TEST(SwitcherRules, MoveGrammar)
{
    const game *g = switcher();
    game_params *p = g->default_params();
    g->decode_params(p, "3x2");
    // Six squares need 36 matrix bits, or nine digits, and six grid bits, or two digits. The last
    // two bits of "fc" are padding, so all six squares are dark.
    game_state *st = g->new_game(nullptr, p, "fffffffff,fc");
    // Coordinates run from 0 to 2 and 0 to 1, so M2,1 is the last square and M3,0 and M0,2 are one
    // step too far. A solve move needs exactly six digits, and nothing may follow a complete move.
    struct Case {
        const char *move;
        bool ok;
    } cases[] = {
        {"M0,0", true},   {"M2,1", true},   {"M3,0", false},   {"M0,2", false},
        {"M-1,0", false}, {"M0", false},    {"M0,", false},    {"M,0", false},
        {"M0,0x", false}, {"M0,0;", false}, {"M99999999999,0", false},
        {"S000000", true}, {"S010101", true}, {"S00000", false}, {"S0000000", false},
        {"", false},      {"X", false},     {"S", false},      {"m0,0", false},
    };
    for (const Case &c : cases) {
        // An accepted move gives a new state that the test must free, a refused one gives null; st
        // itself is reused for all cases.
        game_state *r = g->execute_move(st, c.move);
        EXPECT_EQ(r != nullptr, c.ok) << c.move;
        if (r)
            g->free_game(r);
    }
    g->free_game(st);
    g->free_params(p);
}

TEST(SwitcherRules, MovesCountTogglesAndCompletionSticks)
{
    /* 3x1 crosses, all dark: pressing the middle lights everything. */
    Played pl("3x1:dd8,e");
    EXPECT_EQ(pl.status(), "Moves: 0");
    pl.click(1, 0);
    pl.finish_anim();
    EXPECT_TRUE(pl.board().all_light());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_EQ(pl.status(), "COMPLETED! Moves: 1");
    /* Presses after completion toggle but neither count nor undo it. */
    pl.click(0, 0);
    pl.finish_anim();
    // The extra press darkens the two left squares again, yet the status below still says
    // completed with one move, and no second flash starts.
    EXPECT_FALSE(pl.board().all_light());
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(pl.status(), "COMPLETED! Moves: 1");
}

// Number of squares in a "WxH" text. The 'x' must be present, since the result of strchr is used
// without a check.
static int done_size(const char *params)
{
    return std::atoi(params) * std::atoi(std::strchr(params, 'x') + 1);
}

TEST(SwitcherRules, AnimationAndFlashLengths)
{
    const game *g = switcher();
    game_params *p = g->default_params();
    // The second value is the expected flash length in frames of 0.07 seconds. In these cases it
    // is half the longer side, rounded up, plus one: 5x5 gives 3 + 1 = 4 and 2x7 gives 4 + 1 = 5.
    for (auto c : {std::pair<const char *, int>{"3x1", 3}, {"5x5", 4}, {"4x2", 3}, {"2x7", 5}}) {
        g->decode_params(p, c.first);
        std::string desc;
        game_state *st;
        {
            int n = 0;
            const char *s = c.first;
            int w = std::atoi(s), h = std::atoi(std::strchr(s, 'x') + 1);
            n = w * h;
            /* Identity matrix, first square dark. */
            std::vector<int> bits((size_t)(n * n), 0);
            for (int i = 0; i < n; i++)
                bits[(size_t)(i * n + i)] = 1;
            // Packs the bits four to a digit, first bit highest, and leaves missing bits at the
            // end as 0. For three squares the identity matrix 100 010 001 becomes "888".
            for (int i = 0; i < n * n; i += 4) {
                int v = 0;
                for (int k = 0; k < 4; k++)
                    if (i + k < n * n && bits[(size_t)(i + k)])
                        v |= 8 >> k;
                desc += "0123456789abcdef"[v];
            }
            // The grid needs n / 4 digits rounded up: 25 squares take seven, the 8 followed by six
            // zeros.
            desc += ",8" + std::string((size_t)((n + 3) / 4 - 1), '0');
        }
        ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr);
        st = g->new_game(nullptr, p, desc.c_str());
        // With an identity matrix each press changes only its own square, so this one move lights
        // the single dark square and finishes the game.
        game_state *done = g->execute_move(st, "M0,0");
        ASSERT_NE(done, nullptr);
        EXPECT_FLOAT_EQ(g->game_anim_length(st, done, 1, nullptr), 0.25F);
        EXPECT_FLOAT_EQ(g->game_flash_length(st, done, 1, nullptr), 0.07F * (float)c.second)
            << c.first;
        // Going backwards from the finished state, as an undo does, must not flash.
        EXPECT_EQ(g->game_flash_length(done, st, -1, nullptr), 0.0F);
        std::string hint = "S1" + std::string((size_t)(done_size(c.first) - 1), '0');
        game_state *hinted = g->execute_move(st, hint.c_str());
        ASSERT_NE(hinted, nullptr);
        // A solve move only places hints and turns no square over, so there is nothing to animate
        // or celebrate.
        EXPECT_EQ(g->game_anim_length(st, hinted, 1, nullptr), 0.0F);
        EXPECT_EQ(g->game_flash_length(st, hinted, 1, nullptr), 0.0F);
        g->free_game(hinted);
        g->free_game(done);
        g->free_game(st);
    }
    g->free_params(p);
}

TEST(SwitcherDraw, StartAnimationAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"3x3c", "5x5r", "4x2c"}) {
        std::string id = generate_id(switcher(), params, "draw");
        Played pl(id);
        SCOPED_TRACE(id);
        int ts = pl.ts();
        // The border is half a tile on each side, rounded down. Writing (ts / 2) * 2 rather than
        // ts matters for odd sizes: a 47-pixel tile gives 46.
        EXPECT_EQ(pl.tm.area_w, (ts / 2) * 2 + ts * pl.start.w);
        EXPECT_EQ(pl.tm.area_h, (ts / 2) * 2 + ts * pl.start.h);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GT(pl.tm.rec.count("update"), pl.start.wh());
        // The grid has w + 1 upright lines and h + 1 level ones; 3x3 gives 8.
        EXPECT_EQ(pl.tm.rec.count("line"), pl.start.w + pl.start.h + 2);

        std::vector<int> presses = solution(id);
        ASSERT_FALSE(presses.empty());
        /* An animation frame on either side of the turn-over. */
        for (size_t k = 0; k < presses.size(); k++) {
            pl.clear();
            pl.click(presses[k] % pl.start.w, presses[k] / pl.start.w);
            // The turn lasts 0.25 seconds, so its middle is at 0.125. This step stops at 0.05 and
            // the next at 0.15, one before and one after it.
            midend_timer(pl.tm.me, 0.05F);
            EXPECT_GT(pl.tm.rec.count("polygon"), 0);
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            pl.finish_anim();
        }
        ASSERT_TRUE(pl.board().all_light());
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        /* Flash frames: a dark ring sweeps out. */
        for (int f = 0; f < 3; f++) {
            pl.clear();
            midend_timer(pl.tm.me, 0.07F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            // A small board may run out of flash during these three steps, so updates are expected
            // only while it is still flashing.
            if (midend_is_flashing(pl.tm.me)) {
                EXPECT_GT(pl.tm.rec.count("update"), 0);
            }
        }
        midend_timer(pl.tm.me, 5.0F);
        pl.clear();
        // Once the flash is over and nothing has changed, an ordinary redraw must find nothing to
        // draw.
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

TEST(SwitcherDraw, TinyTilesOfALargeBoardStayInside)
{
    std::string id = generate_id(switcher(), "12x9r", "tiny");
    Played pl(id);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    // The window must fit 320 by 240. With the border, 24-pixel tiles need 24 + 288 = 312 by 24 +
    // 216 = 240, and one pixel more per tile would overflow, so the board must be drawn at far
    // less than its preferred size.
    EXPECT_LE(pl.tm.area_w, 320);
    EXPECT_LE(pl.tm.area_h, 240);
}

TEST(SwitcherParams, DecodeEncodeAndPresets)
{
    const game *g = switcher();
    /* The shape letter is optional: without it the shape held before
     * stays. */
    struct Case {
        // The first text is decoded only to set the shape, then the second is decoded into the
        // same parameters. An unknown letter such as 'q' changes nothing, a single number gives a
        // square board, and "12x" gives height 0, which is left for validation to refuse.
        const char *before, *in, *full, *brief;
    } cases[] = {
        {"1r", "5x5c", "5x5c", "5x5"},
        {"1c", "4x3r", "4x3r", "4x3"},
        {"1r", "7", "7x7r", "7x7"},
        {"1c", "6x2", "6x2c", "6x2"},
        {"1c", "3r", "3x3r", "3x3"},
        {"1r", "3x4q", "3x4r", "3x4"},
        {"1c", "12x", "12x0c", "12x0"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.before);
        g->decode_params(p, c.in);
        char *f = g->encode_params(p, true), *b = g->encode_params(p, false);
        EXPECT_STREQ(f, c.full);
        EXPECT_STREQ(b, c.brief);
        sfree(f);
        sfree(b);
        g->free_params(p);
    }

    const char *names[] = {"3x3 Crosses", "4x4 Crosses", "5x5 Crosses",
                           "3x3 Random",  "4x4 Random",  "5x5 Random"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 6u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].params, preset_ids[i]);
    }
    char *name;
    game_params *p;
    // The six presets have indices 0 to 5, so 6 must be turned down.
    EXPECT_FALSE(g->game_fetch_preset(6, &name, &p));
    p = g->default_params();
    char *e = g->encode_params(p, true);
    EXPECT_STREQ(e, "5x5c");
    sfree(e);

    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "5");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[2].name, "Shape type");
    EXPECT_STREQ(cfg[2].sval, ":Crosses:Random");
    EXPECT_EQ(cfg[3].type, C_END);
    // The item holds its text in allocated memory, so the old string is freed and the new one made
    // with dupstr; free_cfg then disposes of the list as a whole.
    sfree(cfg[1].sval);
    cfg[1].sval = dupstr("3");
    // Choice 1 is the second entry of ":Crosses:Random", whose first character is the separator,
    // so the shape becomes Random and the result ends in 'r'.
    cfg[2].ival = 1;
    game_params *q = g->custom_params(cfg);
    e = g->encode_params(q, true);
    EXPECT_STREQ(e, "5x3r");
    sfree(e);
    free_cfg(cfg);
    g->free_params(q);
    g->free_params(p);

    EXPECT_STREQ(g->name, "Switcher");
    EXPECT_STREQ(g->help_topic, "games.switcher");
    EXPECT_EQ(g->preferred_tilesize, 48);
    EXPECT_TRUE(g->can_solve);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_TRUE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0);
}

TEST(SwitcherParams, ValidationMessages)
{
    const game *g = switcher();
    // The flag asks for the full check: 2x1r is refused with it and accepted without. On two
    // squares the toggle total of 4 forces both sets to hold both squares, so they cannot differ.
    // The size cases lie on either side of the limit, 16x16 = 256 squares passing and 17x16 = 272
    // failing.
    struct Case {
        const char *params;
        bool full;
        const char *msg;
    } cases[] = {
        {"0x3", false, "Width and height must both be greater than zero"},
        {"3x0", true, "Width and height must both be greater than zero"},
        {"x", true, "Width and height must both be greater than zero"},
        {"99999999999x5", true, "Width and height must not be unreasonably large"},
        {"17x16", false, "Width and height must not be unreasonably large"},
        {"2x1r", true, "Random toggle sets need more than two squares"},
        {"1x2r", true, "Random toggle sets need more than two squares"},
        {"2x1r", false, nullptr},
        {"2x1c", true, nullptr},
        {"16x16r", true, nullptr},
        {"1x1r", true, nullptr},
    };
    for (const Case &c : cases) {
        // Fresh parameters for each case, because decoding keeps the earlier shape when the text
        // has no letter.
        game_params *p = g->default_params();
        g->decode_params(p, c.params);
        const char *m = g->validate_params(p, c.full);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.params;
        else
            EXPECT_EQ(m, nullptr) << c.params;
        g->free_params(p);
    }
}

TEST(SwitcherParams, DescriptionMessages)
{
    const game *g = switcher();
    game_params *p = g->default_params();
    g->decode_params(p, "3x1");
    // A 3x1 board needs nine matrix bits, so three digits, and three grid bits, so one digit.
    // Capital hex digits are accepted. A wrong count of hex digits is a length error, while any
    // other character after a complete grid is reported as unexpected data.
    struct Case {
        const char *desc, *msg;
    } cases[] = {
        {"dd8,e", nullptr},
        {"DD8,E", nullptr},
        {"dd,e", "Matrix description is wrong length"},
        {"dd88,e", "Matrix description is wrong length"},
        {"", "Matrix description is wrong length"},
        {"dd8", "Expected comma after matrix description"},
        {"dd8;e", "Expected comma after matrix description"},
        {"dd8,", "Grid description is wrong length"},
        {"dd8,ee", "Grid description is wrong length"},
        {"dd8,e,", "Unexpected data after grid description"},
        {"dd8,ez", "Unexpected data after grid description"},
    };
    for (const Case &c : cases) {
        const char *m = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }
    g->free_params(p);
    /* Through the mid-end too. */
    TestMidend tm(g);
    // The mid-end must pass on the game's own message unchanged.
    EXPECT_STREQ(midend_game_id(tm.me, "3x1:dd8"), "Expected comma after matrix description");
    /* A hand-made grid with nothing dark starts complete. */
    Played pl("3x1:dd8,0");
    EXPECT_EQ(pl.status(), "COMPLETED! Moves: 0");
}

TEST(SwitcherParams, SaveAndLoadKeepsThePosition)
{
    std::string id = generate_id(switcher(), "4x4r", "save");
    Played pl(id);
    std::vector<int> presses = solution(id);
    pl.click(presses[0] % 4, presses[0] / 4);
    pl.finish_anim();
    std::string data = serialise(pl.tm.me);
    TestMidend other(switcher());
    ASSERT_EQ(deserialise(other.me, data), nullptr);
    // Saving the loaded game again must give the same bytes, which covers everything the save
    // format holds; position 2 is the start plus the one press.
    EXPECT_EQ(serialise(other.me), data);
    EXPECT_EQ(midend_statepos(other.me), 2);
}

TEST(SwitcherParams, HostileInputNeverCrashes)
{
    const game *g = switcher();
    // A fixed seed, so a failing input turns up again on the next run.
    random_state *rs = random_new("fuzz", 4);
    // Hex digits in both cases, letters and separators from the parameter, description and move
    // texts, and two bytes outside printable ASCII, so that random strings often come close to
    // valid ones.
    const char alphabet[] = "0123456789abcdefABCDEFxrcMS;,.-+ \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "3x2");
    game_state *st = g->new_game(nullptr, p, "fffffffff,fc");
    HostileText h;
    h.alphabet = alphabet;
    h.full_params = false;
    feed_hostile_text(g, p, st, nullptr, h, rs);
    std::string longdesc(100000, 'f');
    // Six squares need nine matrix digits; a run of 100000 valid ones must be refused for its
    // length. The same goes for the solve move below, which may have only six digits after the
    // 'S'.
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Matrix description is wrong length");
    std::string longmove = "S" + std::string(100000, '1');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

/*
 * Gapshift: generation parity and solvability, the description grammar,
 * moves by click and by cursor key, the status text, flashes and drawing.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Checks the sliding-tile game from two sides: its text formats directly through the game's
// function table, and its play through a mid-end that records what is drawn. The parity helpers
// turn a description into a list of tiles and judge it apart from the game's own validation, which
// lets unsolvable trays pass. The play tests share a fixture that starts the same tray afresh for
// each test, sends clicks and keys, and steps the timer. The result is then read back as text,
// status lines and recorded drawing.
const game *gs() { return find_game("gapshift"); }

// std::stoi stops at the first character that is not a digit, so it can be given the uncut rest of
// the string. It throws where no number starts, so the caller puts the description through
// validate_desc first.
std::vector<int> parse_tiles(const std::string &desc)
{
    std::vector<int> v;
    size_t i = 0;
    while (i < desc.size()) {
        v.push_back(std::stoi(desc.substr(i)));
        i = desc.find(',', i);
        if (i == std::string::npos)
            break;
        i++;
    }
    return v;
}

// Flips one bit for each pair that stands out of order, so the result is 0 or 1 and not the number
// of inversions: 3,2,1,0 has six and gives 0, while 1,2,3,0 has three and gives 1.
int inversions_parity(const std::vector<int> &v)
{
    int p = 0;
    for (size_t i = 0; i < v.size(); i++)
        for (size_t j = i + 1; j < v.size(); j++)
            if (v[j] < v[i])
                p ^= 1;
    return p;
}

/* The classical test: a tray is solvable when the permutation parity of
 * the tiles (gap counted as the highest value) matches the parity of the
 * gap's taxicab distance from its home corner. */
bool solvable(const std::vector<int> &tiles, int w, int h)
{
    int n = w * h;
    std::vector<int> perm(tiles);
    int gap = 0;
    for (int i = 0; i < n; i++) {
        if (perm[(size_t)i] == 0) {
            // With the gap raised to n, the 2x2 tray 3,2,1,0 becomes 3,2,1,4: three inversions,
            // odd, at gap distance 0, so it is unsolvable. 1,2,3,0 becomes 1,2,3,4 with no
            // inversions and passes.
            perm[(size_t)i] = n;
            gap = i;
        }
    }
    int dist = (w - 1 - gap % w) + (h - 1 - gap / w);
    return inversions_parity(perm) == (dist & 1);
}

TEST(Gapshift, GeneratedTraysHaveTheRequiredParityAndAreSolvable)
{
    for (int w = 2; w <= 8; w++)
        for (int h = 2; h <= 8; h += (w == 2 ? 1 : 3)) {
            std::string params = std::to_string(w) + "x" + std::to_string(h);
            for (int seed = 0; seed < 12; seed++) {
                std::string id = generate_id(gs(), params, std::to_string(seed));
                std::string desc = id.substr(id.find(':') + 1);
                game_params *p = gs()->default_params();
                gs()->decode_params(p, params.c_str());
                ASSERT_EQ(gs()->validate_desc(p, desc.c_str()), nullptr) << id;
                gs()->free_params(p);

                std::vector<int> t = parse_tiles(desc);
                ASSERT_EQ((int)t.size(), w * h);
                int gap = 0;
                for (int i = 0; i < w * h; i++)
                    if (t[(size_t)i] == 0)
                        gap = i;
                int n = w * h;
                // Here the gap still counts as 0, unlike in solvable(). At index g it makes g
                // inversions as 0 but n - 1 - g as n, so the two parities differ by that of n - 1,
                // hence the n + 1. The differences may be negative, but only the low bit is kept:
                // gap 4 in 3x3 gives (-1 ^ -1 ^ 10) & 1 = 0.
                int required = ((gap % w - (w - 1)) ^ (gap / w - (h - 1)) ^ (n + 1)) & 1;
                EXPECT_EQ(inversions_parity(t), required) << id;
                EXPECT_TRUE(solvable(t, w, h)) << id;
                if (gap == n - 1 && n % 2 == 0) {
                    EXPECT_EQ(inversions_parity(t), 1) << id;
                }
            }
        }
}

TEST(Gapshift, ParametersAndDescriptions)
{
    game_params *p = gs()->default_params();
    const struct {
        const char *in;
        int w, h;
    } decodes[] = {{"5x3", 5, 3}, {"6", 6, 6}, {"7y2", 7, 7}, {"x3", 0, 3}, {"", 0, 0}};
    for (auto &d : decodes) {
        gs()->decode_params(p, d.in);
        char *enc = gs()->encode_params(p, true);
        EXPECT_EQ(std::string(enc), std::to_string(d.w) + "x" + std::to_string(d.h)) << d.in;
        sfree(enc);
    }
    gs()->decode_params(p, "1x5");
    EXPECT_STREQ(gs()->validate_params(p, true), "Width and height must both be at least two");
    gs()->decode_params(p, "100000000000x100000000000");
    EXPECT_NE(gs()->validate_params(p, true), nullptr);

    gs()->decode_params(p, "2x2");
    const struct {
        const char *desc, *msg;
    } cases[] = {
        {"1,2,3,0", nullptr},
        {"3,2,1,0", nullptr}, /* unsolvable arrangements are accepted */
        {"1,2,3", "Expected comma after number"},
        {"1,2,3,", "Not enough numbers in string"},
        {"", "Not enough numbers in string"},
        {"1,2;3,0", "Expected comma after number"},
        {"1,2,3,0,", "Excess junk at end of string"},
        {"1,2,3,0x", "Excess junk at end of string"},
        {"1,2,4,0", "Number out of range"},
        {"1,2,99999999999999999999,0", "Number out of range"},
        {"1,1,3,0", "Number used twice"},
        {"-1,2,3,0", "Not enough numbers in string"},
    };
    for (auto &c : cases) {
        const char *m = gs()->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }
    gs()->free_params(p);
}

TEST(Gapshift, MovesRejectBadTexts)
{
    TestMidend t(gs(), false);
    ASSERT_EQ(midend_game_id(t.me, "3x3:1,2,3,4,0,5,6,7,8"), nullptr);
    midend_new_game(t.me);
    // The gap is at column 1, row 1, and a move must name another cell of that column or row. M0,0
    // shares neither, M1,1 is the gap itself, and M3,1 is past the edge. 4294967296 modulo 2^32
    // would be 0 and give the legal M0,1.
    const char *bad[] = {"", "M", "M1", "M1,", "M1,1", "M0,0", "M3,1", "M-1,1",
                         "M1,3", "M1,0x", "X", "S ", "M99999999999999,1",
                         /* Plain digits only, and no wrap round 2^32 into
                          * the gap's row. */
                         "M+1,0", "M 1,0", "M1, 0", "M4294967296,1"};
    for (const char *m : bad)
        EXPECT_STREQ(midend_apply_move(t.me, m), "Invalid move") << m;
    EXPECT_EQ(midend_apply_move(t.me, "M1,0"), nullptr);
}

TEST(Gapshift, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(gs(), false);
    t.start("3x3:1,2,3,4,0,5,6,7,8");
    HostileText h;
    h.alphabet = "0123456789x:,M-+ \x01\xff";
    h.prefix = midend_desc(t.me);
    h.move_prefixes = {"", "M", "M1,"};
    feed_hostile_text(t.me, h, "gapshift-hostile");
}

struct GapshiftPlay : ::testing::Test {
    TestMidend t{find_game("gapshift")};
    int ts = 0;
    void SetUp() override
    {
        /* 3x3 with the gap in the middle, one move from a solved row. */
        t.start("3x3:1,2,3,4,0,5,7,8,6");
        ts = midend_tilesize(t.me);
    }
    std::string text()
    {
        char *s = midend_text_format(t.me);
        std::string r = s;
        sfree(s);
        return r;
    }
    // The tray starts half a tile in from the edge, and another half tile reaches the cell's
    // centre. With ts = 32, cell (2,1) is clicked at x = 16 + 64 + 16 = 96 and y = 16 + 32 + 16 =
    // 64.
    void click(int cx, int cy)
    {
        int b = ts / 2;
        midend_process_key(t.me, b + cx * ts + ts / 2, b + cy * ts + ts / 2, LEFT_BUTTON);
        midend_process_key(t.me, b + cx * ts + ts / 2, b + cy * ts + ts / 2, LEFT_RELEASE);
    }
    // The limit of 50 steps, 2.5 s of game time, keeps a timer that never stops from hanging the
    // test.
    void settle()
    {
        for (int i = 0; i < 50 && t.fe.timer_active; i++)
            midend_timer(t.me, 0.05F);
    }
};

TEST_F(GapshiftPlay, ClicksCursorKeysAndTheStatusText)
{
    click(1, 1); /* the gap: nothing */
    click(0, 0); /* neither the gap's row nor column: nothing */
    midend_process_key(t.me, 0, 0, RIGHT_BUTTON);
    midend_process_key(t.me, 0, 0, RIGHT_RELEASE);
    midend_process_key(t.me, 0, 0, CURSOR_SELECT);
    // The start position counts as one state, so 1 means that none of the inputs above made a
    // move.
    EXPECT_EQ(midend_nstates(t.me), 1);

    /* The gap's row: the tile left of the gap moves right. */
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    EXPECT_EQ(text(), "1 2 3\n  4 5\n7 8 6\n");
    /* A click two cells away moves both tiles. */
    click(2, 1);
    EXPECT_EQ(text(), "1 2 3\n4 5  \n7 8 6\n");
    settle();
    // The click slid 4 and 5 together, which is one new state but two moves. The count is
    // therefore 1 + 2 = 3, while the history holds the start plus two states.
    EXPECT_EQ(t.rec.status_texts().back(), "Moves: 3");
    midend_process_key(t.me, 0, 0, CURSOR_LEFT); /* nothing right of the gap */
    EXPECT_EQ(midend_nstates(t.me), 3);

    /* Keypad-modified cursor keys are the same keys. */
    midend_process_key(t.me, 0, 0, CURSOR_UP | KEYMOD_KEYPAD);
    EXPECT_EQ(text(), "1 2 3\n4 5 6\n7 8  \n");
    EXPECT_TRUE(midend_is_animating(t.me));
    settle();
    EXPECT_EQ(t.rec.status_texts().back(), "COMPLETED! Moves: 4");

    /* Completion stays with its count after further moves. */
    click(2, 0);
    // The gap was at (2,2), so the click in its column did move tiles, and the shown count must
    // not follow.
    settle();
    EXPECT_EQ(t.rec.status_texts().back(), "COMPLETED! Moves: 4");
}

TEST_F(GapshiftPlay, FlashOnCompletionAndRedoButNotUndo)
{
    // Left slides the 5 into the middle and leaves the gap at (2,1), then up brings the 6 into it,
    // so two moves solve the tray.
    midend_process_key(t.me, 0, 0, CURSOR_LEFT);
    midend_process_key(t.me, 0, 0, CURSOR_UP);
    settle();
    EXPECT_EQ(text(), "1 2 3\n4 5 6\n7 8  \n");
    /* The flash runs after the animation. */
    EXPECT_EQ(t.fe.timer_active, false);

    midend_process_key(t.me, 0, 0, 'u');
    for (int i = 0; i < 2; i++)
        midend_timer(t.me, 0.05F);
    EXPECT_FALSE(midend_is_flashing(t.me));
    settle();
    midend_process_key(t.me, 0, 0, 'r');
    midend_timer(t.me, 0.2F); /* past the animation */
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
}

TEST_F(GapshiftPlay, SolveJumpsWithoutFlashAndCountsFromThere)
{
    ASSERT_EQ(midend_solve(t.me), nullptr);
    EXPECT_EQ(text(), "1 2 3\n4 5 6\n7 8  \n");
    EXPECT_FALSE(midend_is_flashing(t.me));
    EXPECT_FALSE(midend_is_animating(t.me));
    EXPECT_EQ(t.rec.status_texts().back(), "Moves since auto-solve: 0");
    // The solved tray has its gap in the last corner, so this key slides the 8 to the right and
    // the new count starts from there.
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    settle();
    EXPECT_EQ(t.rec.status_texts().back(), "Moves since auto-solve: 1");
}

TEST_F(GapshiftPlay, DrawingStaysInsideTheAreaAndIsReported)
{
    // Looks at the drawing recorded since the last clearing, and clears it again at the end so
    // that frames are judged apart. In rectangles and updates args[0] to args[3] are x, y, width
    // and height.
    auto check = [&](const char *what) {
        int x0, y0, x1, y1;
        ASSERT_TRUE(t.rec.drawn_bounds(x0, y0, x1, y1)) << what;
        EXPECT_GE(x0, 0) << what;
        EXPECT_GE(y0, 0) << what;
        EXPECT_LE(x1, t.area_w) << what;
        EXPECT_LE(y1, t.area_h) << what;
        /* Every filled rectangle lies inside some reported update. */
        auto ups = t.rec.of("update");
        for (auto &r : t.rec.of("rect")) {
            bool covered = false;
            for (auto &u : ups)
                covered = covered || (r.args[0] >= u.args[0] && r.args[1] >= u.args[1] &&
                                      r.args[0] + r.args[2] <= u.args[0] + u.args[2] &&
                                      r.args[1] + r.args[3] <= u.args[1] + u.args[3]);
            EXPECT_TRUE(covered) << what;
        }
        t.rec.clear();
    };
    check("start");
    midend_process_key(t.me, 0, 0, CURSOR_LEFT);
    check("move");
    midend_timer(t.me, 0.05F);
    check("animation frame");
    midend_process_key(t.me, 0, 0, CURSOR_UP);
    t.rec.clear();
    /* Past the animation and 0.2 s into the flash: its second frame. */
    midend_timer(t.me, 0.2F);
    ASSERT_TRUE(midend_is_flashing(t.me));
    bool lowlight_bg = false;
    for (auto &r : t.rec.of("rect"))
        lowlight_bg = lowlight_bg || r.args[4] == 3;
    EXPECT_TRUE(lowlight_bg);
    check("flash frame");
}

TEST(Gapshift, TwoByTwoAndTextPicture)
{
    for (int seed = 0; seed < 20; seed++) {
        std::string id = generate_id(gs(), "2x2", "s" + std::to_string(seed));
        TestMidend t(gs(), false);
        ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr);
        midend_new_game(t.me);
        ASSERT_EQ(midend_solve(t.me), nullptr);
        char *s = midend_text_format(t.me);
        EXPECT_STREQ(s, "1 2\n3  \n");
        sfree(s);
    }
    TestMidend t(gs(), false);
    ASSERT_EQ(midend_game_id(t.me, "4x3:11,1,2,3,4,5,6,7,8,9,10,0"), nullptr);
    midend_new_game(t.me);
    char *s = midend_text_format(t.me);
    // Cells are as wide as the largest number, here two places, with one space between them, so
    // the gap after 10 shows as three spaces.
    EXPECT_STREQ(s, "11  1  2  3\n 4  5  6  7\n 8  9 10   \n");
    sfree(s);
}

}  // namespace

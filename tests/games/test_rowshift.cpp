/*
 * Rowshift: generation (by shuffling moves and by random permutation), the
 * parameter and description grammars, moves by arrow click and by cursor
 * keys round the border ring, the status text, flashes and drawing.
 *
 * The tests keep their own model of the grid and judge completion by it.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *rs_game() { return find_game("rowshift"); }

/* The test's own model of a position. */
struct Grid {
    int w = 0, h = 0;
    std::vector<int> tiles; /* 1-based, row-major */

    bool complete() const
    {
        for (size_t i = 0; i < tiles.size(); i++)
            if (tiles[i] != (int)i + 1)
                return false;
        return true;
    }
    /* Row y or column x cycled by d: the tile at index k goes to k + d. */
    void shift(bool row, int line, int d)
    {
        int len = row ? w : h;
        std::vector<int> old = tiles;
        for (int k = 0; k < len; k++) {
            int to = ((k + d) % len + len) % len;
            if (row)
                tiles[(size_t)(line * w + to)] = old[(size_t)(line * w + k)];
            else
                tiles[(size_t)(to * w + line)] = old[(size_t)(k * w + line)];
        }
    }
};

Grid parse_id(const std::string &id)
{
    Grid g;
    size_t colon = id.find(':');
    g.w = std::atoi(id.c_str());
    size_t x = id.find('x');
    g.h = (x != std::string::npos && x < colon) ? std::atoi(id.c_str() + x + 1) : g.w;
    std::string desc = id.substr(colon + 1);
    size_t i = 0;
    while (i < desc.size()) {
        g.tiles.push_back(std::atoi(desc.c_str() + i));
        i = desc.find(',', i);
        if (i == std::string::npos)
            break;
        i++;
    }
    return g;
}

/* Reads a grid back from the text picture. */
Grid parse_text(const std::string &text, int w, int h)
{
    Grid g;
    g.w = w;
    g.h = h;
    const char *p = text.c_str();
    char *end;
    for (long v; (v = std::strtol(p, &end, 10)), end != p; p = end)
        g.tiles.push_back((int)v);
    return g;
}

int parity(const std::vector<int> &t)
{
    int p = 0;
    for (size_t i = 0; i < t.size(); i++)
        for (size_t j = i + 1; j < t.size(); j++)
            if (t[j] < t[i])
                p ^= 1;
    return p;
}

bool is_permutation(const std::vector<int> &t)
{
    std::vector<bool> seen(t.size() + 1, false);
    for (int v : t) {
        if (v < 1 || v > (int)t.size() || seen[(size_t)v])
            return false;
        seen[(size_t)v] = true;
    }
    return true;
}

TEST(RowshiftGenerate, EveryPresetGeneratesValidatesBuildsAndSolves)
{
    const game *g = rs_game();
    for (const PresetInfo &preset : game_presets(g)) {
        const std::string &params = preset.params;
        EXPECT_EQ(preset.name, params);
        EXPECT_EQ(preset.error, nullptr) << params;
        game_params *p = g->default_params();
        g->decode_params(p, params.c_str());
        int w = std::atoi(params.c_str());
        int h = std::atoi(params.c_str() + params.find('x') + 1);
        int seeds = (w * h <= 12 ? 120 : 60) * (long_tests_wanted() ? 20 : 1);
        bool parities[2] = {false, false};
        for (int s = 0; s < seeds; s++) {
            std::string seed = "p" + std::to_string(s);
            std::string id = generate_id(g, params, seed);
            ASSERT_EQ(id.substr(0, params.size() + 1), params + ":");
            ASSERT_EQ(g->validate_desc(p, id.c_str() + params.size() + 1), nullptr) << id;
            Grid grid = parse_id(id);
            ASSERT_EQ((int)grid.tiles.size(), w * h) << id;
            ASSERT_TRUE(is_permutation(grid.tiles)) << id;
            parities[parity(grid.tiles)] = true;
            if ((w & 1) && (h & 1)) {
                EXPECT_EQ(parity(grid.tiles), 0) << id;
            }
            if (s < 3) {
                EXPECT_EQ(generate_id(g, params, seed), id);
            }

            TestMidend t(g, false);
            ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr) << id;
            midend_new_game(t.me);
            EXPECT_EQ(parse_text(position_text(t.me), w, h).tiles, grid.tiles) << id;
            ASSERT_EQ(midend_solve(t.me), nullptr);
            EXPECT_TRUE(parse_text(position_text(t.me), w, h).complete()) << id;
        }
        /* Grids with an even side reach both parities. */
        if (!((w & 1) && (h & 1))) {
            EXPECT_TRUE(parities[0] && parities[1]) << params;
        }
        g->free_params(p);
    }
}

TEST(RowshiftGenerate, CommandLineSolveCompletes)
{
    std::string id = generate_id(rs_game(), "5x4", "cli");
    RunResult r = run_cli({"solve", "rowshift", id});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string move = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(move, "S");
    Grid after = parse_text(r.out.substr(r.out.find('\n') + 1), 5, 4);
    ASSERT_EQ(after.tiles.size(), 20U) << r.out;
    EXPECT_TRUE(after.complete()) << r.out;
}

/*
 * The shuffling scramble, replayed by the test from the same seed: the
 * game's puzzle must be the one made by exactly the requested number of
 * accepted shifts, none of which undoes an earlier shift of its line or
 * takes a line more than half way round within a run of one orientation.
 */
TEST(RowshiftGenerate, ShufflingUsesExactlyTheRequestedAcceptedShifts)
{
    const game *g = rs_game();
    const struct {
        const char *params;
        int w, h, moves;
    } cases[] = {{"4x4m10", 4, 4, 10}, {"3x3m1", 3, 3, 1}, {"2x2m7", 2, 2, 7},
                 {"5x3m40", 5, 3, 40}, {"3x6m200", 3, 6, 200}};
    for (auto &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.params);
        ASSERT_EQ(g->validate_params(p, true), nullptr);
        for (int s = 0; s < 40; s++) {
            std::string seed = "m" + std::to_string(s);
            random_state *rs = random_new(seed.data(), (int)seed.size());
            char *aux = nullptr;
            char *desc = g->new_game_desc(p, rs, &aux, false);
            random_free(rs);

            Grid grid;
            grid.w = c.w;
            grid.h = c.h;
            for (int i = 0; i < c.w * c.h; i++)
                grid.tiles.push_back(i + 1);
            rs = random_new(seed.data(), (int)seed.size());
            std::vector<int> net(c.w > c.h ? c.w : c.h, 0);
            int prev = -1, accepted = 0, par = 0;
            while (accepted < c.moves) {
                int r = (int)random_upto(rs, (unsigned long)(c.w + c.h));
                int d = (int)random_upto(rs, 2) * 2 - 1;
                bool col = r < c.w;
                int line = col ? r : r - c.w, len = col ? c.h : c.w;
                int orient = col ? 0 : 1;
                if (orient != prev) {
                    std::fill(net.begin(), net.end(), 0);
                } else {
                    int now = net[(size_t)line], next = now + d;
                    if (std::abs(2 * next) > len || std::abs(next) < std::abs(now))
                        continue;
                }
                prev = orient;
                net[(size_t)line] += d;
                EXPECT_LE(2 * std::abs(net[(size_t)line]), len);
                /* Cells taking the next cell's value move the line back. */
                grid.shift(!col, line, -d);
                par ^= (len - 1) & 1;
                accepted++;
            }
            random_free(rs);
            std::string want;
            for (size_t i = 0; i < grid.tiles.size(); i++)
                want += (i ? "," : "") + std::to_string(grid.tiles[i]);
            EXPECT_EQ(std::string(desc), want) << c.params << " " << seed;
            EXPECT_EQ(parity(grid.tiles), par);
            sfree(desc);
            sfree(aux);
        }
        g->free_params(p);
    }
}

TEST(RowshiftFormats, ParametersConfigurationAndValidation)
{
    const game *g = rs_game();
    game_params *p = g->default_params();
    char *enc = g->encode_params(p, true);
    EXPECT_STREQ(enc, "4x4");
    sfree(enc);
    const struct {
        const char *in, *out;
    } decodes[] = {{"5x3", "5x3"},   {"6", "6x6"},         {"4x4m10", "4x4m10"},
                   {"3m7", "3x3m7"}, {"7y2", "7x7"},       {"4x4m0", "4x4"},
                   {"x3", "0x3"},    {"", "0x0"},          {"5x2m", "5x2"}};
    for (auto &d : decodes) {
        g->decode_params(p, d.in);
        for (bool full : {true, false}) {
            enc = g->encode_params(p, full);
            EXPECT_STREQ(enc, d.out) << d.in;
            sfree(enc);
        }
    }

    g->decode_params(p, "5x3m12");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "5");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "3");
    EXPECT_STREQ(cfg[2].name, "Number of shuffling moves");
    EXPECT_STREQ(cfg[2].sval, "12");
    EXPECT_EQ(cfg[3].type, C_END);
    game_params *back = g->custom_params(cfg);
    enc = g->encode_params(back, true);
    EXPECT_STREQ(enc, "5x3m12");
    sfree(enc);
    g->free_params(back);
    free_cfg(cfg);

    const struct {
        const char *in, *msg;
    } checks[] = {
        {"2x2", nullptr},
        {"1x5", "Width and height must both be at least two"},
        {"5x1", "Width and height must both be at least two"},
        {"0", "Width and height must both be at least two"},
        {"100000000000x100000000000", "Width and height must not be unreasonably large"},
        {"200x200", "Width and height must not be unreasonably large"},
        {"4x4m999999999999", "Number of shuffling moves must not be unreasonably large"},
        {"4x4m-3", "Number of shuffling moves may not be negative"},
    };
    for (auto &c : checks) {
        g->decode_params(p, c.in);
        const char *m = g->validate_params(p, true);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.in;
        else
            EXPECT_EQ(m, nullptr) << c.in;
    }
    g->free_params(p);
}

TEST(RowshiftFormats, DescriptionMessages)
{
    const game *g = rs_game();
    game_params *p = g->default_params();
    g->decode_params(p, "2x2");
    const struct {
        const char *desc, *msg;
    } cases[] = {
        {"1,2,3,4", nullptr},
        {"4,3,2,1", nullptr},
        {"0,2,3,4", "Number out of range"},
        {"1,2,3,5", "Number out of range"},
        {"1,2,99999999999999999999,4", "Number out of range"},
        {"1,1,3,4", "Number used twice"},
        {"1,2,3", "Expected comma after number"},
        {"1,2;3,4", "Expected comma after number"},
        {"1,2,3,4,", "Excess junk at end of string"},
        {"1,2,3,4x", "Excess junk at end of string"},
        {"1,2,3,", "Not enough numbers in string"},
        {"", "Not enough numbers in string"},
        {"-1,2,3,4", "Not enough numbers in string"},
        {",1,2,3,4", "Not enough numbers in string"},
        /* the first fault met while scanning wins */
        {"0,0,x", "Number out of range"},
        {"1,1,x", "Number used twice"},
        {"1 2,3,4", "Expected comma after number"},
    };
    for (auto &c : cases) {
        const char *m = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }
    g->free_params(p);

    TestMidend t(g, false);
    EXPECT_NE(midend_game_id(t.me, "3x3:1,2,3,4,5,6,7,8"), nullptr);
    EXPECT_NE(midend_game_id(t.me, "1x3:1,2,3"), nullptr);
    EXPECT_NE(midend_game_id(t.me, "garbage"), nullptr);
    std::string longdesc(100000, '7');
    EXPECT_NE(midend_game_id(t.me, ("3x3:" + longdesc).c_str()), nullptr);
}

/* Every truncation of a game ID and of a save file is either accepted
 * whole or refused with a message; none crashes or leaks. */
TEST(RowshiftFormats, TruncatedIdsAndSaveFilesAreRefusedCleanly)
{
    const game *g = rs_game();
    std::string id = generate_id(g, "4x3m9", "trunc");
    for (size_t k = 0; k < id.size(); k++) {
        TestMidend t(g, false);
        const char *err = midend_game_id(t.me, id.substr(0, k).c_str());
        std::string prefix = id.substr(0, k);
        /* Only whole parameters with a description cut at a number end,
         * or no description, can pass; the rest must be refused. */
        if (prefix.find(':') != std::string::npos && prefix.size() < id.size()) {
            EXPECT_NE(err, nullptr) << prefix;
        }
    }
    {
        /* Hostile IDs through the mid-end, the game's parsers after it. */
        TestMidend t(g, false);
        t.start(id);
        HostileText h;
        h.alphabet = "0123456789xm#:,RC- \xff\x01";
        h.texts = {"4x4m:1", "x:1", "4x4#", "4x4m-1#s", "4x4m9999999999#s",
                   "99999999999x2#s", "\xff\x01", "4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"};
        h.count = 500;
        h.prefix = midend_desc(t.me);
        h.move_prefixes = {"", "R", "C", "R0,"};
        h.on_text = [g](const std::string &bad) {
            TestMidend u(g, false);
            (void)midend_game_id(u.me, bad.c_str());
        };
        feed_hostile_text(t.me, h, "rowshift-ids");
    }

    TestMidend src(g, false);
    ASSERT_EQ(midend_game_id(src.me, id.c_str()), nullptr);
    midend_new_game(src.me);
    ASSERT_EQ(midend_apply_move(src.me, "R1,1"), nullptr);
    ASSERT_EQ(midend_apply_move(src.me, "C3,-1"), nullptr);
    std::string save = serialise(src.me);
    {
        TestMidend back(g, false);
        ASSERT_EQ(deserialise(back.me, save), nullptr);
        EXPECT_EQ(position_text(back.me), position_text(src.me));
    }
    for (size_t k = 0; k < save.size(); k += 7) {
        TestMidend back(g, false);
        EXPECT_NE(deserialise(back.me, save.substr(0, k)), nullptr) << k;
    }
    /* A shift by more than one place, edited into a file, is refused. */
    std::string edited = save;
    size_t at = edited.find("R1,1");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 4, "R1,7");
    TestMidend back(g, false);
    EXPECT_NE(deserialise(back.me, edited), nullptr);
}

TEST(RowshiftMoves, ShiftsWrapAndBadTextsAreRefused)
{
    TestMidend t(rs_game(), false);
    ASSERT_EQ(midend_game_id(t.me, "3x2:1,2,3,4,5,6"), nullptr);
    midend_new_game(t.me);
    const char *bad[] = {"",     "R",      "R1",     "R1,",    "R2,1",   "R-1,1",  "C3,1",
                         "C-1,1", "R0,2",  "R0,-2",  "R0,0",   "C0,1x",  "R0,1 ",  " R0,1",
                         "X",     "S ",    "s",      "R0;1",   "R99999999999999,1",
                         "R0,99999999999999999", "C+1,1", "R0,+1"};
    for (const char *m : bad)
        EXPECT_STREQ(midend_apply_move(t.me, m), "Invalid move") << m;
    EXPECT_EQ(midend_nstates(t.me), 1);

    Grid model;
    model.w = 3;
    model.h = 2;
    model.tiles = {1, 2, 3, 4, 5, 6};
    const struct {
        const char *move;
        bool row;
        int line, d;
    } seq[] = {{"R0,1", true, 0, 1},  {"C2,1", false, 2, 1},  {"R1,-1", true, 1, -1},
               {"C0,-1", false, 0, -1}, {"C0,1", false, 0, 1}, {"R1,1", true, 1, 1}};
    for (auto &s : seq) {
        ASSERT_EQ(midend_apply_move(t.me, s.move), nullptr) << s.move;
        model.shift(s.row, s.line, s.d);
        EXPECT_EQ(parse_text(position_text(t.me), 3, 2).tiles, model.tiles) << s.move;
    }
    EXPECT_EQ(position_text(t.me), "3 1 6\n4 5 2\n");
    /* The picture pads every number to the width of the largest. */
    ASSERT_EQ(midend_game_id(t.me, "4x3:12,1,2,3,4,5,6,7,8,9,10,11"), nullptr);
    midend_new_game(t.me);
    EXPECT_EQ(position_text(t.me), "12  1  2  3\n 4  5  6  7\n 8  9 10 11\n");
}

/* A 3x3 grid one shift of the bottom row from completion. */
struct RowshiftPlay : ::testing::Test {
    TestMidend t{find_game("rowshift")};
    int ts = 0;
    void SetUp() override
    {
        t.start("3x3:1,2,3,4,5,6,8,9,7");
        ts = midend_tilesize(t.me);
    }
    Grid grid() { return parse_text(position_text(t.me), 3, 3); }
    /* Presses a border cell: cx, cy from -1 to 3. */
    void click(int cx, int cy, bool right = false)
    {
        int x = (cx + 1) * ts + ts / 2, y = (cy + 1) * ts + ts / 2;
        midend_process_key(t.me, x, y, right ? RIGHT_BUTTON : LEFT_BUTTON);
        midend_process_key(t.me, x, y, right ? RIGHT_RELEASE : LEFT_RELEASE);
    }
    void key(int k) { midend_process_key(t.me, 0, 0, k); }
    void settle()
    {
        for (int i = 0; i < 50 && t.fe.timer_active; i++)
            midend_timer(t.me, 0.05F);
    }
    std::string status() { return t.rec.status_texts().back(); }
};

TEST_F(RowshiftPlay, MouseArrowsShiftTheirLinesAndCompleteWithAFlash)
{
    /* Corners of the ring and the grid itself do nothing. */
    for (auto c : {std::make_pair(-1, -1), std::make_pair(3, -1), std::make_pair(-1, 3),
                   std::make_pair(3, 3), std::make_pair(1, 1), std::make_pair(0, 2)})
        click(c.first, c.second);
    /* Just outside the area is not the arrow next to it. */
    midend_process_key(t.me, -3, 2 * ts + ts / 2, LEFT_BUTTON);
    midend_process_key(t.me, 5 * ts + 2, 2 * ts + ts / 2, LEFT_BUTTON);
    midend_process_key(t.me, 2 * ts, -1, RIGHT_BUTTON);
    EXPECT_EQ(midend_nstates(t.me), 1);

    Grid model = grid();
    click(-1, 2); /* left of row 2: the row moves left */
    model.shift(true, 2, -1);
    EXPECT_EQ(grid().tiles, model.tiles);
    settle();
    EXPECT_EQ(status(), "Moves: 1");
    click(-1, 2, true); /* right button reverses */
    model.shift(true, 2, +1);
    click(1, -1); /* above column 1: up */
    model.shift(false, 1, -1);
    click(1, 3); /* below it: down */
    model.shift(false, 1, +1);
    EXPECT_EQ(grid().tiles, model.tiles);
    EXPECT_FALSE(model.complete());
    settle();
    EXPECT_EQ(status(), "Moves: 4");

    click(3, 2); /* right of row 2: right, completing */
    model.shift(true, 2, +1);
    EXPECT_TRUE(model.complete());
    EXPECT_EQ(grid().tiles, model.tiles);
    midend_timer(t.me, 0.2F); /* past the animation, into the flash */
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
    EXPECT_EQ(status(), "COMPLETED! Moves: 5");

    /* Undo leaves completion without a flash; redo flashes again. */
    key('u');
    settle();
    EXPECT_FALSE(grid().complete());
    EXPECT_EQ(status(), "Moves: 4");
    key('r');
    midend_timer(t.me, 0.2F);
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
    EXPECT_TRUE(grid().complete());

    /* Completion keeps its count after further moves. */
    click(0, -1);
    settle();
    EXPECT_EQ(status(), "COMPLETED! Moves: 5");
}

TEST_F(RowshiftPlay, CursorKeysRunRoundTheRingAndComplete)
{
    key(CURSOR_SELECT); /* shows the cursor only */
    EXPECT_EQ(midend_nstates(t.me), 1);
    /* Left from the first top arrow wraps to the left side's top arrow;
     * the second button there pushes row 0 right. */
    key(CURSOR_LEFT);
    key(CURSOR_SELECT2);
    settle();
    Grid model;
    model.w = model.h = 3;
    model.tiles = {1, 2, 3, 4, 5, 6, 8, 9, 7};
    model.shift(true, 0, +1);
    EXPECT_EQ(grid().tiles, model.tiles);
    key(CURSOR_SELECT); /* and the first pushes it back */
    model.shift(true, 0, -1);
    EXPECT_EQ(grid().tiles, model.tiles);
    /* Up the left side, along the top and down the right side. */
    key(CURSOR_RIGHT); /* back to the top: column 0 */
    for (int i = 0; i < 2; i++)
        key(CURSOR_RIGHT | KEYMOD_KEYPAD);
    key(CURSOR_DOWN); /* the corner is skipped: row 0 on the right */
    key(CURSOR_DOWN);
    key(CURSOR_DOWN);
    key(CURSOR_SELECT);
    model.shift(true, 2, +1);
    EXPECT_TRUE(model.complete());
    EXPECT_EQ(grid().tiles, model.tiles);
    midend_timer(t.me, 0.2F);
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
    EXPECT_EQ(status(), "COMPLETED! Moves: 3");
    key('u');
    key('u');
    settle();
    model.shift(true, 2, -1);
    model.shift(true, 0, +1);
    EXPECT_EQ(grid().tiles, model.tiles);
    key('r');
    key('r');
    settle();
    EXPECT_TRUE(grid().complete());
}

TEST_F(RowshiftPlay, SolveThenOneMoveCountsFromTheSolve)
{
    ASSERT_EQ(midend_solve(t.me), nullptr);
    EXPECT_TRUE(grid().complete());
    EXPECT_FALSE(midend_is_flashing(t.me));
    EXPECT_EQ(status(), "Moves since auto-solve: 0");
    click(3, 0);
    settle();
    EXPECT_FALSE(midend_is_flashing(t.me));
    EXPECT_EQ(status(), "Moves since auto-solve: 1");
}

TEST(RowshiftPlayTarget, StatusShowsTheShufflingTarget)
{
    TestMidend t(rs_game());
    t.start("4x4m10");
    EXPECT_EQ(t.rec.status_texts().back(), "Moves: 0 (target 10)");
    int ts = midend_tilesize(t.me);
    midend_process_key(t.me, ts / 2, 2 * ts, LEFT_BUTTON);
    for (int i = 0; i < 10; i++)
        midend_timer(t.me, 0.05F);
    EXPECT_EQ(t.rec.status_texts().back(), "Moves: 1 (target 10)");
    ASSERT_EQ(midend_solve(t.me), nullptr);
    EXPECT_EQ(t.rec.status_texts().back(), "Moves since auto-solve: 0 (target 10)");
}

/* x centres of the texts showing a tile number in the last frame. */
std::vector<int> text_xs(const RecordingDrawing &rec, const std::string &what)
{
    std::vector<int> xs;
    for (auto &c : rec.of("text"))
        if (c.text == what)
            xs.push_back(c.args[0]);
    return xs;
}

TEST_F(RowshiftPlay, DrawingStaysInsideAndWrappingTilesShowOnBothEdges)
{
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_EQ(t.area_w, 5 * ts);
    EXPECT_EQ(t.area_h, 5 * ts);
    t.rec.clear();

    click(3, 2); /* tile 7 wraps from column 2 to column 0 */
    t.rec.clear();
    midend_timer(t.me, 0.065F);
    check_frames(t.rec, t.area_w, t.area_h);
    /* Half way: one copy leaving the right edge, one entering the left. */
    std::vector<int> xs = text_xs(t.rec, "7");
    ASSERT_EQ(xs.size(), 2U);
    EXPECT_NEAR(xs[0], 4 * ts, 1);
    EXPECT_NEAR(xs[1], ts, 1);
    /* The tiles of the row are clipped to the grid. */
    bool clipped = false;
    for (auto &c : t.rec.of("clip"))
        clipped = clipped || (c.args[0] == ts && c.args[1] == ts && c.args[2] == 3 * ts &&
                              c.args[3] == 3 * ts);
    EXPECT_TRUE(clipped);

    /* 0.2 s on: past the animation and into the flash's second frame. */
    t.rec.clear();
    midend_timer(t.me, 0.2F);
    ASSERT_TRUE(midend_is_flashing(t.me));
    bool lowlight_bg = false;
    for (auto &r : t.rec.of("rect"))
        lowlight_bg = lowlight_bg || r.args[4] == 3;
    EXPECT_TRUE(lowlight_bg);
    check_frames(t.rec, t.area_w, t.area_h);
    settle();

    /* Undo slides it back the other way round the wrap. */
    key('u');
    t.rec.clear();
    midend_timer(t.me, 0.065F);
    check_frames(t.rec, t.area_w, t.area_h);
    xs = text_xs(t.rec, "7");
    ASSERT_EQ(xs.size(), 2U);
    EXPECT_NEAR(xs[0], ts, 1);
    EXPECT_NEAR(xs[1], 4 * ts, 1);
    settle();

    /* The cursor arrow is drawn highlighted and reported. */
    t.rec.clear();
    key(CURSOR_DOWN);
    check_frames(t.rec, t.area_w, t.area_h);
    bool highlighted = false;
    for (auto &c : t.rec.of("polygon"))
        highlighted = highlighted || (c.args[0] == 7 && c.args[1] == 2);
    EXPECT_TRUE(highlighted);
}

TEST(RowshiftPresets, EveryPresetFitsTheScreenLegibly)
{
    const game *g = rs_game();
    for (const std::string &p : preset_params(g)) {
        TestMidend t(g);
        t.start(p);
        EXPECT_LE(t.area_w, 320) << p;
        EXPECT_LE(t.area_h, 240) << p;
        EXPECT_GE(midend_tilesize(t.me), 30) << p; /* numbers at 10 px or more */
        check_frames(t.rec, t.area_w, t.area_h);
    }
}

}  // namespace

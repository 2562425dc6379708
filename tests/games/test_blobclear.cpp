/*
 * Blobclear: generated grids against the test's own model of the rules
 * (groups, removal, falling, closing up, scoring, the end of the game),
 * clearability of soluble grids by search, play by pointer and cursor keys
 * through the mid-end, drawing, and the refusal of bad input.
 *
 * Set ORVANIX_LONG_TESTS=1 for more seeds per preset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *bc() { return find_game("blobclear"); }

/* ---------------------------------------------------------------------- */
/* The model.                                                             */

struct Board {
    int w = 0, h = 0, offset = 2;
    std::vector<int> t;
    int score = 0;

    int at(int x, int y) const { return t[(size_t)(y * w + x)]; }
    bool empty() const
    {
        return std::all_of(t.begin(), t.end(), [](int v) { return v == 0; });
    }
    bool stuck() const
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int c = at(x, y);
                if (c && ((x + 1 < w && at(x + 1, y) == c) || (y + 1 < h && at(x, y + 1) == c)))
                    return false;
            }
        return true;
    }
    /* The connected same-coloured group of cell i, ascending. */
    std::vector<int> group(int i) const
    {
        std::vector<int> g{i};
        std::vector<bool> in(t.size(), false);
        in[(size_t)i] = true;
        for (size_t q = 0; q < g.size(); q++) {
            int x = g[q] % w, y = g[q] / w;
            int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (auto &p : nb) {
                if (p[0] < 0 || p[0] >= w || p[1] < 0 || p[1] >= h)
                    continue;
                int k = p[1] * w + p[0];
                if (!in[(size_t)k] && t[(size_t)k] == t[(size_t)i]) {
                    in[(size_t)k] = true;
                    g.push_back(k);
                }
            }
        }
        std::sort(g.begin(), g.end());
        return g;
    }
    /* Every removable group, each once (by its smallest cell). */
    std::vector<std::vector<int>> groups() const
    {
        std::vector<std::vector<int>> r;
        std::vector<bool> seen(t.size(), false);
        for (int i = 0; i < w * h; i++) {
            if (!t[(size_t)i] || seen[(size_t)i])
                continue;
            auto g = group(i);
            for (int k : g)
                seen[(size_t)k] = true;
            if (g.size() >= 2)
                r.push_back(g);
        }
        return r;
    }
    /* Removes the cells; each column keeps its tiles' order at the bottom,
     * and the columns that keep tiles keep their order at the left. */
    void remove(const std::vector<int> &cells)
    {
        for (int i : cells)
            t[(size_t)i] = 0;
        int k = (int)cells.size();
        if (k > offset)
            score += (k - offset) * (k - offset);
        std::vector<std::vector<int>> cols;
        for (int x = 0; x < w; x++) {
            std::vector<int> col;
            for (int y = h - 1; y >= 0; y--)
                if (at(x, y))
                    col.push_back(at(x, y));
            if (!col.empty())
                cols.push_back(col);
        }
        std::fill(t.begin(), t.end(), 0);
        for (size_t x = 0; x < cols.size(); x++)
            for (size_t j = 0; j < cols[x].size(); j++)
                t[(size_t)((h - 1 - (int)j) * w + (int)x)] = cols[x][j];
    }
    std::string text() const
    {
        std::string s;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                s += at(x, y) ? (char)('0' + at(x, y)) : ' ';
            s += '\n';
        }
        return s;
    }
};

std::string move_text(const std::vector<int> &cells)
{
    std::string m = "M";
    for (size_t i = 0; i < cells.size(); i++)
        m += (i ? "," : "") + std::to_string(cells[i]);
    return m;
}

struct Params {
    int w, h, colours, offset;
    bool soluble;
};

Params decode(const std::string &s)
{
    game_params *p = bc()->default_params();
    bc()->decode_params(p, s.c_str());
    char *enc = bc()->encode_params(p, true);
    std::string e = enc;
    sfree(enc);
    bc()->free_params(p);
    Params r{};
    r.soluble = e.back() != 'r';
    std::sscanf(e.c_str(), "%dx%dc%ds%d", &r.w, &r.h, &r.colours, &r.offset);
    return r;
}

/* The board of "params:desc", parsed by the test itself. */
Board parse_id(const std::string &id)
{
    size_t colon = id.find(':');
    Params p = decode(id.substr(0, colon));
    Board b;
    b.w = p.w;
    b.h = p.h;
    b.offset = p.offset;
    std::string d = id.substr(colon + 1);
    size_t i = 0;
    while (i <= d.size()) {
        size_t j = d.find(',', i);
        if (j == std::string::npos)
            j = d.size();
        b.t.push_back(std::stoi(d.substr(i, j - i)));
        i = j + 1;
    }
    return b;
}

/* Depth-first search for a sequence of removals that clears the board;
 * boards already known to be dead ends are skipped. */
bool clear_search(const Board &b, std::set<std::vector<int>> &dead,
                  std::vector<std::vector<int>> &moves)
{
    if (b.empty())
        return true;
    if (dead.count(b.t))
        return false;
    for (auto &g : b.groups()) {
        Board nb = b;
        nb.remove(g);
        moves.push_back(g);
        if (clear_search(nb, dead, moves))
            return true;
        moves.pop_back();
    }
    dead.insert(b.t);
    return false;
}

std::string text_of(midend *me)
{
    char *s = midend_text_format(me);
    std::string r = s;
    sfree(s);
    return r;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

TEST(Blobclear, PresetsGenerateFullValidGridsThatPlayByTheModel)
{
    std::vector<PresetInfo> presets = game_presets(bc());
    for (const PresetInfo &preset : presets) {
        const std::string &params = preset.params;
        Params p = decode(params);
        EXPECT_EQ(preset.name, std::to_string(p.w) + "x" + std::to_string(p.h) + ", " +
                                   std::to_string(p.colours) + " colours");
        EXPECT_TRUE(p.soluble);
        EXPECT_EQ(p.offset, 2);

        int seeds = (p.w * p.h <= 50 ? 150 : 50) * (long_tests_wanted() ? 10 : 1);
        for (int s = 0; s < seeds; s++) {
            std::string seed = "g" + std::to_string(s);
            std::string id = generate_id(bc(), params, seed);
            Board b = parse_id(id);
            ASSERT_EQ((int)b.t.size(), p.w * p.h) << id;
            std::set<int> used;
            for (int c : b.t) {
                ASSERT_GE(c, 1) << id;
                ASSERT_LE(c, p.colours) << id;
                used.insert(c);
            }
            if (s == 0) {
                EXPECT_EQ(generate_id(bc(), params, seed), id) << "same seed, same grid";
            }

            /* Played to the end through the mid-end, removing random
             * groups: the game's grid, score and end texts follow the
             * model at every step. */
            if (s % 10)
                continue;
            TestMidend t(bc());
            t.start(id);
            EXPECT_EQ(text_of(t.me), b.text());
            std::unique_ptr<random_state, void (*)(random_state *)> rs(
                random_new(seed.data(), (int)seed.size()), random_free);
            for (;;) {
                auto gs = b.groups();
                if (gs.empty())
                    break;
                auto &g = gs[random_upto(rs.get(), gs.size())];
                ASSERT_EQ(midend_apply_move(t.me, move_text(g).c_str()), nullptr);
                b.remove(g);
                ASSERT_EQ(text_of(t.me), b.text()) << id;
            }
            midend_force_redraw(t.me);
            std::string score = "Score: " + std::to_string(b.score);
            EXPECT_EQ(t.rec.status_texts().back(),
                      (b.empty() ? "COMPLETE! " : "Cannot move! ") + score) << id;
        }
    }
    EXPECT_EQ(presets.size(), 5u);
}

TEST(Blobclear, SolubleGridsCanBeClearedCompletely)
{
    /* The presets' smallest size, and small odd shapes; searched by the
     * test, then the clearing played through the game. */
    const struct {
        const char *params;
        int seeds;
    } cases[] = {{"5x5c3", 60}, {"4x4c3", 40}, {"3x5c4", 30}, {"2x7c3", 30},
                 {"1x6c3", 10}, {"6x1c3", 10}, {"7x3c5", 30}, {"3x3c9", 20},
                 {"2x1c3", 3}, {"1x3c3", 3}, {"6x5c3s1", 20}};
    for (auto &c : cases) {
        for (int s = 0; s < c.seeds * (long_tests_wanted() ? 5 : 1); s++) {
            std::string id = generate_id(bc(), c.params, "c" + std::to_string(s));
            Board b = parse_id(id);
            std::set<std::vector<int>> dead;
            std::vector<std::vector<int>> moves;
            ASSERT_TRUE(clear_search(b, dead, moves)) << id;
            TestMidend t(bc(), false);
            t.start(id);
            for (auto &m : moves)
                ASSERT_EQ(midend_apply_move(t.me, move_text(m).c_str()), nullptr) << id;
            std::string blank;
            for (int y = 0; y < b.h; y++)
                blank += std::string((size_t)b.w, ' ') + "\n";
            EXPECT_EQ(text_of(t.me), blank) << id;
        }
    }
}

TEST(Blobclear, UncheckedGridsHoldEveryColourAtLeastTwice)
{
    for (const char *params : {"5x5c3r", "4x3c6r", "10x10c9r",
                               "3x3c2r"}) {
        Params p = decode(params);
        if (p.colours < 2)
            continue;
        for (int s = 0; s < 40; s++) {
            Board b = parse_id(generate_id(bc(), params, "u" + std::to_string(s)));
            std::vector<int> count((size_t)p.colours + 1, 0);
            for (int c : b.t) {
                ASSERT_GE(c, 1);
                ASSERT_LE(c, p.colours);
                count[(size_t)c]++;
            }
            for (int c = 1; c <= p.colours; c++)
                EXPECT_GE(count[(size_t)c], 2) << params << " colour " << c;
        }
    }
}

TEST(Blobclear, TheCommandLineCannotSolveButPlaysAClearingToTheEnd)
{
    std::string id = generate_id(bc(), "5x5", "cli");
    RunResult r = run_cli({"solve", "blobclear", id});
    EXPECT_NE(r.status, 0);

    Board b = parse_id(id);
    std::set<std::vector<int>> dead;
    std::vector<std::vector<int>> moves;
    ASSERT_TRUE(clear_search(b, dead, moves));
    std::vector<std::string> args{"play", "blobclear", id};
    for (auto &m : moves) {
        args.push_back(move_text(m));
        b.remove(m);
    }
    r = run_cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(r.out, b.text());
}

/* ---------------------------------------------------------------------- */
/* Rules on small fixed grids.                                            */

TEST(Blobclear, RemovalFallingClosingUpAndScoring)
{
    const struct {
        const char *id, *move, *after;
        int score;
    } cases[] = {
        /* Tiles above fall into the gap, in their order. */
        {"2x3c3:1,2,3,3,1,2", "M2,3", "  \n12\n12\n", 0},
        /* A column emptied in the middle closes up to the left. */
        {"3x2c3:1,2,3,1,2,3", "M1,4", "13 \n13 \n", 0},
        /* Offset 2: five tiles score 9; offset 1: two tiles score 1. */
        {"5x2c3:1,1,1,1,1,2,3,2,3,2", "M0,1,2,3,4", "     \n23232\n", 9},
        {"3x1c3s1:1,1,2", "M0,1", "2  \n", 1},
        {"3x1c3s2:1,1,2", "M0,1", "2  \n", 0},
        /* A group over two columns; three tiles score 1. */
        {"3x4c3:1,2,3,2,2,1,1,3,2,3,1,3", "M1,3,4", "  3\n1 1\n132\n313\n", 1},
    };
    for (auto &c : cases) {
        TestMidend t(bc());
        t.start(c.id);
        Board b = parse_id(c.id);
        ASSERT_EQ(midend_apply_move(t.me, c.move), nullptr) << c.id;
        EXPECT_EQ(text_of(t.me), c.after) << c.id;
        /* The model agrees with the table. */
        std::string m = c.move + 1;
        std::vector<int> cells;
        for (size_t i = 0; i < m.size();) {
            cells.push_back(std::stoi(m.substr(i)));
            i = m.find(',', i);
            i = i == std::string::npos ? m.size() : i + 1;
        }
        b.remove(cells);
        EXPECT_EQ(b.text(), c.after) << c.id;
        EXPECT_EQ(b.score, c.score) << c.id;
        EXPECT_NE(t.rec.status_texts().back().find("Score: " + std::to_string(c.score)),
                  std::string::npos)
            << c.id;
    }
}

TEST(Blobclear, MovesRejectBadTexts)
{
    TestMidend t(bc(), false);
    t.start("3x3c3:1,2,2,1,3,3,1,2,2");
    const char *bad[] = {"",     "M",     "M,",     "M1,",      "M1,,2",  "M-1",
                         "M9",   "M0,0",  "X0",     "M0x",      "M 0",    "m0",
                         "M99999999999999999999", "M0,1,2,3,4,5,6,7,8,9"};
    for (const char *m : bad)
        EXPECT_NE(midend_apply_move(t.me, m), nullptr) << m;
    EXPECT_EQ(midend_nstates(t.me), 1);
    ASSERT_EQ(midend_apply_move(t.me, "M1,2"), nullptr);
    /* Cell 1 is empty now: naming it again would score nothing real. */
    EXPECT_NE(midend_apply_move(t.me, "M1,4"), nullptr);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

struct BlobclearPlay : ::testing::Test {
    TestMidend t{find_game("blobclear")};
    int ts = 0;
    /* 1 2 2 / 1 3 3 / 1 2 2: removing the 3s joins the 2s into four. */
    void SetUp() override
    {
        t.start("3x3c3:1,2,2,1,3,3,1,2,2");
        ts = midend_tilesize(t.me);
    }
    void click(int cx, int cy, int button = LEFT_BUTTON)
    {
        int b = ts / 2;
        midend_process_key(t.me, b + cx * ts + ts / 2, b + cy * ts + ts / 2, button);
        midend_process_key(t.me, b + cx * ts + ts / 2, b + cy * ts + ts / 2,
                           button + (LEFT_RELEASE - LEFT_BUTTON));
    }
    void key(int k) { midend_process_key(t.me, 0, 0, k); }
    std::string status() { return t.rec.status_texts().back(); }
    void settle()
    {
        for (int i = 0; i < 50 && t.fe.timer_active; i++)
            midend_timer(t.me, 0.05F);
    }
};

TEST_F(BlobclearPlay, PointerSelectsRemovesAndCompletesWithAFlash)
{
    click(-1, 0); /* outside the grid */
    click(1, 1, RIGHT_BUTTON);
    EXPECT_EQ(status(), "Score: 0  Selected: 2 (0)");
    click(1, 1, RIGHT_BUTTON); /* right on a selected group deselects */
    EXPECT_EQ(status(), "Score: 0");
    click(0, 0);
    EXPECT_EQ(status(), "Score: 0  Selected: 3 (1)");
    click(1, 1); /* another group replaces the selection */
    EXPECT_EQ(status(), "Score: 0  Selected: 2 (0)");
    EXPECT_EQ(midend_nstates(t.me), 1);
    click(1, 1);
    EXPECT_EQ(midend_nstates(t.me), 2);
    EXPECT_EQ(text_of(t.me), "1  \n122\n122\n");
    EXPECT_EQ(status(), "Score: 0");
    click(2, 2);
    EXPECT_EQ(status(), "Score: 0  Selected: 4 (4)");
    click(1, 1);
    EXPECT_EQ(text_of(t.me), "1  \n1  \n1  \n");
    click(1, 1); /* an empty cell: nothing */
    EXPECT_EQ(midend_nstates(t.me), 3);
    EXPECT_FALSE(midend_is_flashing(t.me));
    int done = headless_completions;
    click(0, 2);
    click(0, 2);
    EXPECT_EQ(text_of(t.me), "   \n   \n   \n");
    EXPECT_EQ(status(), "COMPLETE! Score: 5");
    EXPECT_EQ(headless_completions, done + 1);
    EXPECT_TRUE(midend_is_flashing(t.me));
    midend_timer(t.me, 0.2F);
    EXPECT_TRUE(midend_is_flashing(t.me));
    midend_timer(t.me, 0.1F);
    EXPECT_FALSE(midend_is_flashing(t.me));

    /* Undo and redo through it; the redo flashes again. */
    key('u');
    EXPECT_EQ(text_of(t.me), "1  \n1  \n1  \n");
    EXPECT_EQ(status(), "Score: 4");
    key('u');
    key('u');
    EXPECT_EQ(text_of(t.me), "122\n133\n122\n");
    key('r');
    key('r');
    EXPECT_FALSE(midend_is_flashing(t.me));
    key('r');
    EXPECT_EQ(status(), "COMPLETE! Score: 5");
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
}

TEST_F(BlobclearPlay, CursorKeysWrapSelectAndComplete)
{
    key(CURSOR_UP); /* wraps to the bottom row: (0, 2) */
    key(CURSOR_SELECT2); /* the second select key selects too */
    EXPECT_EQ(status(), "Score: 0  Selected: 3 (1)");
    key(CURSOR_SELECT2); /* and deselects */
    EXPECT_EQ(status(), "Score: 0");
    key(CURSOR_LEFT | KEYMOD_KEYPAD); /* wraps to (2, 2) */
    key(CURSOR_UP); /* (2, 1) */
    key(CURSOR_SELECT);
    EXPECT_EQ(status(), "Score: 0  Selected: 2 (0)");
    key(CURSOR_SELECT);
    EXPECT_EQ(text_of(t.me), "1  \n122\n122\n");
    key(CURSOR_SELECT);
    key(CURSOR_SELECT);
    EXPECT_EQ(text_of(t.me), "1  \n1  \n1  \n");
    key(CURSOR_SELECT); /* the cursor's cell is empty now */
    EXPECT_EQ(status(), "Score: 4");
    key(CURSOR_RIGHT); /* wraps to (0, 1) */
    key(CURSOR_SELECT);
    key(CURSOR_SELECT);
    EXPECT_EQ(status(), "COMPLETE! Score: 5");
    EXPECT_TRUE(midend_is_flashing(t.me));
    settle();
    key('u');
    EXPECT_EQ(status(), "Score: 4");
    key('r');
    EXPECT_EQ(status(), "COMPLETE! Score: 5");
}

TEST(Blobclear, LoneTilesAndAPositionWithoutMoves)
{
    TestMidend t(bc());
    /* 1 1 2 / 3 2 3: only the two 1s form a group. */
    t.start("3x2c3:1,1,2,3,2,3");
    int ts = midend_tilesize(t.me), b = ts / 2;
    midend_process_key(t.me, b + 2 * ts + 1, b + 1, LEFT_BUTTON); /* a lone 2 */
    EXPECT_EQ(t.rec.status_texts().back(), "Score: 0");
    midend_process_key(t.me, b + 1, b + 1, LEFT_BUTTON);
    midend_process_key(t.me, b + 1, b + 1, LEFT_BUTTON);
    EXPECT_EQ(text_of(t.me), "  2\n323\n");
    EXPECT_EQ(t.rec.status_texts().back(), "Cannot move! Score: 0");
    EXPECT_TRUE(midend_is_flashing(t.me));
    /* Stuck tiles are drawn black inside their own colour. */
    bool black = false;
    for (auto &r : t.rec.of("rect"))
        black = black || r.args[4] == 10;
    EXPECT_TRUE(black);
    /* Far-away pointer positions mean nothing. */
    for (int v : {-2147483647 - 1, -1, 2147483647})
        midend_process_key(t.me, v, v, LEFT_BUTTON);
    EXPECT_EQ(midend_nstates(t.me), 2);
    EXPECT_EQ(t.rec.status_texts().back(), "Cannot move! Score: 0");
}

TEST(Blobclear, DrawingStaysInsideTheAreaAndIsReported)
{
    TestMidend t(bc());
    t.start("3x3c3:1,2,2,1,3,3,1,2,2");
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_GT(t.rec.count("polygon"), 0); /* the frame */
    int ts = midend_tilesize(t.me), b = ts / 2;
    EXPECT_EQ(t.area_w, 3 * ts + 2 * b - 2);

    /* A selection and the cursor redraw only their tiles. */
    t.rec.clear();
    midend_process_key(t.me, 0, 0, CURSOR_DOWN);
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_EQ(t.rec.count("update"), 1); /* the cursor's tile */
    t.rec.clear();
    midend_process_key(t.me, 0, 0, CURSOR_SELECT);
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_EQ(t.rec.count("update"), 3); /* the group of three, cursor among them */
    bool white = false;
    for (auto &r : t.rec.of("rect"))
        white = white || r.args[4] == 11;
    EXPECT_TRUE(white);

    /* The game has no animation: a move's frame, then the flash frames. */
    t.rec.clear();
    midend_process_key(t.me, 0, 0, CURSOR_SELECT);
    EXPECT_FALSE(midend_is_animating(t.me));
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_EQ(text_of(t.me), "22 \n33 \n22 \n");
    for (const char *m : {"M3,4", "M3,4,6,7"}) {
        ASSERT_EQ(midend_apply_move(t.me, m), nullptr);
    }
    ASSERT_TRUE(midend_is_flashing(t.me));
    t.rec.clear();
    midend_timer(t.me, 0.15F); /* the second flash frame: lowlight background */
    check_frames(t.rec, t.area_w, t.area_h);
    bool lowlight = false;
    for (auto &r : t.rec.of("rect"))
        lowlight = lowlight || r.args[4] == 13;
    EXPECT_TRUE(lowlight);
    EXPECT_EQ(t.rec.count("update"), 9);

    /* Large grids in a small area: tiny tiles still stay inside, even
     * below the size where half a tile leaves room for the frame. */
    for (const char *params : {"60x40c5", "80x2c3r", "110x2c3r", "200x1c4r"}) {
        TestMidend big(bc());
        big.start(generate_id(bc(), params, "big"), 320, 240);
        check_frames(big.rec, big.area_w, big.area_h);
        EXPECT_LE(big.area_w, 320) << params;
        EXPECT_LE(big.area_h, 240) << params;
        EXPECT_LE(midend_tilesize(big.me), params[0] == '6' ? 5 : 3) << params;
        midend_process_key(big.me, 0, 0, CURSOR_SELECT);
        check_frames(big.rec, big.area_w, big.area_h);
    }
}

TEST(Blobclear, PresetsFitTheScreenWithLegibleTiles)
{
    std::vector<PresetInfo> presets = game_presets(bc());
    ASSERT_EQ(presets.size(), 5u);
    for (const PresetInfo &preset : presets) {
        TestMidend t(bc(), false);
        t.start(preset.params);
        EXPECT_LE(t.area_w, 320) << preset.name;
        EXPECT_LE(t.area_h, 240) << preset.name;
        EXPECT_GE(midend_tilesize(t.me), 12) << preset.name;
    }
}

/* ---------------------------------------------------------------------- */
/* Formats and their refusals.                                            */

TEST(Blobclear, ParametersConfigurationAndTheirMessages)
{
    const struct {
        const char *in, *full, *brief;
    } codes[] = {
        {"7", "7x7c3s2", "7x7c3s2"},
        {"4x6c5s1r", "4x6c5s1r", "4x6c5s1"},
        {"3x4r", "3x4c3s2r", "3x4c3s2"},
        {"8x2s1", "8x2c3s1", "8x2c3s1"},
        {"", "0x0c3s2", "0x0c3s2"},
        {"x5", "0x5c3s2", "0x5c3s2"},
    };
    for (auto &c : codes) {
        game_params *p = bc()->default_params();
        bc()->decode_params(p, c.in);
        char *f = bc()->encode_params(p, true), *s = bc()->encode_params(p, false);
        EXPECT_STREQ(f, c.full) << c.in;
        EXPECT_STREQ(s, c.brief) << c.in;
        sfree(f);
        sfree(s);
        bc()->free_params(p);
    }

    /* The short form has no "r": what the clearable generator cannot
     * build decodes as the unchecked generator's. */
    const struct {
        const char *in, *full;
    } implied[] = {{"5x5c2", "5x5c2s2r"}, {"1x1c3", "1x1c3s2r"}, {"13x12c3", "13x12c3s2r"},
                   {"12x12c3", "12x12c3s2"}, {"13x12c4", "13x12c4s2"}, {"2x1c3", "2x1c3s2"}};
    for (auto &c : implied) {
        game_params *p = bc()->default_params();
        bc()->decode_params(p, c.in);
        char *f = bc()->encode_params(p, true);
        EXPECT_STREQ(f, c.full) << c.in;
        sfree(f);
        bc()->free_params(p);
    }

    /* Every message, through the configuration form as a player meets
     * them (the check box picks the generator). */
    const struct {
        const char *w, *h, *colours;
        int scoring;
        bool soluble;
        const char *msg;
    } msgs[] = {
        {"0", "5", "3", 1, true, "Width and height must both be positive"},
        {"5", "-1", "3", 1, false, "Width and height must both be positive"},
        {"200", "200", "3", 1, true, "Width and height must not be unreasonably large"},
        {"99999999999", "99999999999", "3", 1, true,
         "Width and height must not be unreasonably large"},
        {"5", "5", "10", 1, true, "Maximum of 9 colours"},
        {"5", "5", "2", 1, true, "Number of colours must be at least three"},
        {"1", "1", "3", 1, true, "Grid area must be greater than 1"},
        {"13", "12", "3", 1, true, "Soluble grids of three colours must not exceed 144 tiles"},
        {"13", "12", "4", 1, true, nullptr},
        {"12", "12", "3", 1, true, nullptr},
        {"5", "5", "1", 1, false, "Number of colours must be at least two"},
        {"5", "5", "2", 1, false, nullptr},
        {"3", "3", "5", 1, false, "Too many colours makes given grid size impossible"},
        {"2", "5", "5", 1, false, nullptr},
        {"5", "5", "3", 2, true, "Scoring system not recognised"},
        {"5", "5", "3", -1, true, "Scoring system not recognised"},
        {"5", "5", "3", 0, false, nullptr},
    };
    for (auto &m : msgs) {
        game_params *p = bc()->default_params();
        config_item *cfg = bc()->game_configure(p);
        for (int i = 0; i < 3; i++) {
            sfree(cfg[i].sval);
            cfg[i].sval = dupstr(i == 0 ? m.w : i == 1 ? m.h : m.colours);
        }
        cfg[3].ival = m.scoring;
        cfg[4].ival = m.soluble;
        game_params *q = bc()->custom_params(cfg);
        const char *e = bc()->validate_params(q, true);
        if (m.msg)
            EXPECT_STREQ(e, m.msg) << m.w << "x" << m.h << "c" << m.colours;
        else
            EXPECT_EQ(e, nullptr) << m.w << "x" << m.h << "c" << m.colours;
        free_cfg(cfg);
        bc()->free_params(p);
        bc()->free_params(q);
    }

    /* The configuration form gives back what it was filled from. */
    game_params *p = bc()->default_params();
    bc()->decode_params(p, "9x4c6s1r");
    config_item *cfg = bc()->game_configure(p);
    EXPECT_STREQ(cfg[2].name, "No. of colours");
    EXPECT_STREQ(cfg[3].sval, ":(n-1)^2:(n-2)^2");
    EXPECT_EQ(cfg[3].ival, 0);
    EXPECT_EQ(cfg[4].ival, 0);
    game_params *q = bc()->custom_params(cfg);
    char *e = bc()->encode_params(q, true);
    EXPECT_STREQ(e, "9x4c6s1r");
    sfree(e);
    free_cfg(cfg);
    bc()->free_params(p);
    bc()->free_params(q);
}

TEST(Blobclear, DescriptionsAndTheirMessages)
{
    game_params *p = bc()->default_params();
    bc()->decode_params(p, "2x2c3");
    const struct {
        const char *desc, *msg;
    } cases[] = {
        {"1,2,3,1", nullptr},
        {"0,0,3,1", nullptr}, /* empty cells are allowed */
        {"", "Not enough numbers in string"},
        {"1,2,3,", "Not enough numbers in string"},
        {"-1,2,3,1", "Not enough numbers in string"},
        {"1,2,3", "Expected comma after number"},
        {"1,2;3,1", "Expected comma after number"},
        {"1,2,3,1,", "Excess junk at end of string"},
        {"1,2,3,1x", "Excess junk at end of string"},
        {"1,2,3,99x", "Excess junk at end of string"},
        {"1,2,4,1", "Colour out of range"},
        {"99999999999999999999,2,3,1", "Colour out of range"},
    };
    for (auto &c : cases) {
        const char *m = bc()->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }
    bc()->free_params(p);

    /* Garbage through the mid-end's ID parser (and the game's own):
     * refused, never a crash. */
    std::string longdesc(100000, '1');
    HostileText h;
    h.alphabet = "0123456789xcrs:#,M \x01\xff";
    h.texts = {"blob", "5x5:", "5x5:1,2", "x:1", "99999999999:1",
               "5x5c3#", "3x3c3:" + longdesc, "2x2c3:1,1,1,1,1,1,1,1",
               "2x2c3s9:1,1,1,1", "\x01\xff:1"};
    h.count = 500;
    h.move_prefixes = {"", "M", "M1,"};
    TestMidend played(bc(), false);
    played.start("2x2c3:1,1,2,2");
    h.prefix = midend_desc(played.me);
    h.on_text = [](const std::string &id) {
        TestMidend u(bc(), false);
        (void)midend_game_id(u.me, id.c_str());
    };
    feed_hostile_text(played.me, h, "blobclear-ids");
    /* A mid-end that refused the fixed ones takes a good ID after them
     * (random ones may leave settings an ID does not name, such as the
     * generator, which then apply). */
    TestMidend t(bc(), false);
    for (const std::string &id : h.texts)
        (void)midend_game_id(t.me, id.c_str());
    EXPECT_EQ(midend_game_id(t.me, "2x2c3:1,1,2,2"), nullptr);
    midend_new_game(t.me);
    EXPECT_EQ(text_of(t.me), "11\n22\n");
}

TEST(Blobclear, GamesOfEveryGeneratorReopenFromTheirIdAndSaveFile)
{
    for (const char *params : {"5x5c2r", "3x2c3r", "4x3c3"}) {
        std::string id = generate_id(bc(), params, "reopen");
        TestMidend a(bc(), false);
        a.start(id);
        Board b = parse_id(id);
        EXPECT_EQ(text_of(a.me), b.text()) << id;
        TestMidend c(bc(), false);
        ASSERT_EQ(deserialise(c.me, serialise(a.me)), nullptr) << id;
        EXPECT_EQ(text_of(c.me), b.text()) << id;
        /* A new game from there takes the generator that can build it. */
        midend_new_game(c.me);
        EXPECT_EQ(text_of(c.me).size(), b.text().size()) << id;
    }
}

/* Parameters typed without "r" that ask for a clearable grid that cannot
 * be built are refused with the reason, not quietly given the unchecked
 * generator; with a description they still open, and the settings they
 * leave behind say the generator that can build them. */
TEST(Blobclear, UnbuildableClearableGridsAreRefusedForGeneration)
{
    const struct {
        const char *id, *msg;
    } typed[] = {
        {"13x12c3", "Soluble grids of three colours must not exceed 144 tiles"},
        {"13x12c3#seed", "Soluble grids of three colours must not exceed 144 tiles"},
        {"5x5c2", "Number of colours must be at least three"},
        {"1x1c3#1", "Grid area must be greater than 1"},
        {"13x12c3r", nullptr},
        {"5x5c2r#seed", nullptr},
        {"12x12c3", nullptr},
        {"13x12c4#seed", nullptr},
    };
    for (auto &c : typed) {
        TestMidend t(bc(), false);
        const char *e = midend_game_id(t.me, c.id);
        if (c.msg)
            EXPECT_STREQ(e, c.msg) << c.id;
        else
            EXPECT_EQ(e, nullptr) << c.id;
    }
    /* Presets from the environment go through the same check. */
    game_params *p = bc()->default_params();
    bc()->decode_params(p, "13x12c3");
    EXPECT_NE(bc()->validate_params(p, true), nullptr);
    EXPECT_EQ(bc()->validate_params(p, false), nullptr);
    bc()->free_params(p);

    /* A description ID in the short form opens; the settings it leaves
     * show the unchecked generator and make the next game with it. */
    std::string id = generate_id(bc(), "13x12c3r", "short");
    std::string brief = id;
    EXPECT_EQ(id.substr(0, id.find(':')), "13x12c3s2r");
    TestMidend t(bc(), false);
    t.start(brief);
    EXPECT_EQ(text_of(t.me), parse_id(id).text());
    char *title = nullptr;
    config_item *cfg = midend_get_config(t.me, CONFIG_SETTINGS, &title);
    sfree(title);
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg[4].ival, 0) << "Ensure solubility shows off";
    free_cfg(cfg);
    midend_new_game(t.me);
    EXPECT_EQ(text_of(t.me).size(), parse_id(id).text().size());
    /* Once the settings are unchecked, plain sizes keep them so. */
    EXPECT_EQ(midend_game_id(t.me, "13x12c3#again"), nullptr);
}

TEST(Blobclear, SaveAndLoadKeepTheGame)
{
    TestMidend a(bc(), false);
    std::string id = generate_id(bc(), "10x5", "save");
    a.start(id);
    Board b = parse_id(id);
    auto g = b.groups();
    ASSERT_FALSE(g.empty());
    ASSERT_EQ(midend_apply_move(a.me, move_text(g[0]).c_str()), nullptr);
    b.remove(g[0]);
    std::string data = serialise(a.me);
    TestMidend c(bc(), false);
    ASSERT_EQ(deserialise(c.me, data), nullptr);
    EXPECT_EQ(text_of(c.me), b.text());
    EXPECT_EQ(midend_nstates(c.me), 2);
}

} // namespace

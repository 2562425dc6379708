/*
 * Tests of Hopjump: board shapes, generation, play through the mid-end with
 * the pointer and the cursor keys, drawing and hostile input.
 *
 * The rules are judged with this file's own model of the board (parse the
 * description, apply move texts, count pegs), never the game's flag.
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

// Plays a peg-jumping game against an independent model of its rules. A generated ID is parsed
// into a Board, a depth-first search finds the jumps that solve it, and those jumps are then fed
// to the game as move texts, pointer drags or cursor keys. After each stage the model's board is
// compared with what the game reports through its text picture, history position, flash and
// completion count. The format tests call the game's function table directly, while the play and
// drawing tests go through a mid-end wrapped in Played, which rebuilds the current board from the
// move history.
const game *hopjump() { return find_game("hopjump"); }

/* The board as the test sees it: 'P' peg, 'H' hole, 'O' off the board. */
struct Board {
    int w = 0, h = 0;
    std::string cells;
    // Cells are stored row by row, so (1,3) on a board 7 wide is index 22. There is no range
    // check: callers test the coordinates first.
    char at(int x, int y) const { return cells[(size_t)(y * w + x)]; }
    int pegs() const
    {
        int n = 0;
        for (char c : cells)
            n += c == 'P';
        return n;
    }
    bool complete() const { return pegs() == 1; }
};

// std::atoi stops at the first character that is not a digit, so "5x5random:..." yields 5 and 5
// with the type name ignored. An ID with no x before the colon is square: find then gives npos or
// a later position, which fails the comparison.
Board parse_id(const std::string &id)
{
    Board b;
    size_t colon = id.find(':');
    b.w = std::atoi(id.c_str());
    size_t x = id.find('x');
    b.h = x < colon ? std::atoi(id.c_str() + x + 1) : b.w;
    b.cells = id.substr(colon + 1);
    return b;
}

struct Jump {
    int sx, sy, tx, ty;
    // Builds the same form that the game's moves use, such as "1,3-3,3" for source and target.
    std::string text() const
    {
        return std::to_string(sx) + "," + std::to_string(sy) + "-" + std::to_string(tx) +
            "," + std::to_string(ty);
    }
};

/* The rules: a peg jumps an adjacent peg into a hole two cells away. */
bool legal(const Board &b, const Jump &j)
{
    // Must come before the calls to at() below, which would otherwise index outside the string for
    // jumps that leave the board.
    auto in = [&](int x, int y) { return x >= 0 && x < b.w && y >= 0 && y < b.h; };
    if (!in(j.sx, j.sy) || !in(j.tx, j.ty))
        return false;
    int dx = j.tx - j.sx, dy = j.ty - j.sy;
    if (!((dx == 0 && std::abs(dy) == 2) || (dy == 0 && std::abs(dx) == 2)))
        return false;
    // One of dx and dy is 0 and the other is 2 or -2 by now, so halving them gives the jumped cell
    // exactly.
    return b.at(j.sx, j.sy) == 'P' && b.at(j.sx + dx / 2, j.sy + dy / 2) == 'P' &&
        b.at(j.tx, j.ty) == 'H';
}

// Does not check the jump, so callers establish that it is legal first. On a board 7 wide, 1,3-3,3
// empties indices 22 and 23 and fills 24. Two pegs go and one comes, so each legal jump lowers the
// count by one.
void apply(Board &b, const Jump &j)
{
    b.cells[(size_t)(j.sy * b.w + j.sx)] = 'H';
    b.cells[(size_t)(((j.sy + j.ty) / 2) * b.w + (j.sx + j.tx) / 2)] = 'H';
    b.cells[(size_t)(j.ty * b.w + j.tx)] = 'P';
}

/* Depth-first search for a sequence of jumps leaving one peg (at the given
 * cell when tx >= 0), remembering positions already known to fail. */
bool search(Board &b, int fx, int fy, std::set<std::string> &dead, std::vector<Jump> &path)
{
    // Each jump removes a peg, so the recursion cannot go deeper than the number of pegs. A last
    // peg on the wrong cell is a dead end, as nothing is left to jump over.
    if (b.pegs() == 1)
        return fx < 0 || b.at(fx, fy) == 'P';
    // The key is the cells alone, without board size or target, so one set serves a single board
    // and a single goal.
    if (dead.count(b.cells))
        return false;
    static const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++)
            for (const auto &dd : d) {
                Jump j{x, y, x + 2 * dd[0], y + 2 * dd[1]};
                if (!legal(b, j))
                    continue;
                // The whole string is put back after a failed branch, so the loops go on from the
                // same position. After a success nothing is undone: b keeps the final position and
                // path the jumps in playing order.
                std::string saved = b.cells;
                apply(b, j);
                path.push_back(j);
                if (search(b, fx, fy, dead, path))
                    return true;
                path.pop_back();
                b.cells = saved;
            }
    // Reached only when every jump from here has failed, and by then b.cells has been restored to
    // the position this call began with.
    dead.insert(b.cells);
    return false;
}

// Searches on a copy, so the caller's board can still be used to replay the path. A negative
// column switches the target off, and the row is then ignored. If the search fails, the
// expectation is recorded and the path comes back empty, because each failed jump was popped.
std::vector<Jump> solution(const Board &start, bool at_centre)
{
    Board b = start;
    std::set<std::string> dead;
    std::vector<Jump> path;
    bool ok = search(b, at_centre ? b.w / 2 : -1, b.h / 2, dead, path);
    EXPECT_TRUE(ok);
    return path;
}

// A cell counts when it is on the board, whether it holds a peg or a hole. A generated board with
// an empty outer row or column fails here.
bool touches_all_edges(const Board &b)
{
    bool l = false, r = false, t = false, bo = false;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++)
            if (b.at(x, y) != 'O') {
                l |= x == 0;
                r |= x == b.w - 1;
                t |= y == 0;
                bo |= y == b.h - 1;
            }
    return l && r && t && bo;
}

// The adjacent literals join into one string of 49 characters without row separators, the form a
// description has. It has 33 cells on the board, 32 pegs and one hole at (3,3), index 24.
const char CROSS[] = "OOPPPOO"
                     "OOPPPOO"
                     "PPPPPPP"
                     "PPPHPPP"
                     "PPPPPPP"
                     "OOPPPOO"
                     "OOPPPOO";

/* The sixteen holes an octagon may start with. */
std::set<std::pair<int, int>> octagon_holes()
{
    // The set is built in three groups. The first loops give eight cells on the rim, such as (2,0)
    // and (0,2); k of 0 and 4 gives (1,3), (3,1), (5,3) and (3,5); k of 0 and 2 gives the four
    // neighbours of the centre. None coincide, so the size must be 16.
    std::set<std::pair<int, int>> s;
    for (int a : {-1, 1})
        for (int b : {-1, 1}) {
            s.insert({3 + a, 3 + 3 * b});
            s.insert({3 + 3 * a, 3 + b});
        }
    for (int k : {0, 4}) {
        s.insert({k + 1, 3});
        s.insert({3, k + 1});
    }
    for (int k : {0, 2}) {
        s.insert({k + 2, 3});
        s.insert({3, k + 2});
    }
    return s;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

TEST(HopjumpGenerate, EveryPresetGeneratesValidatesAndStarts)
{
    const game *g = hopjump();
    std::vector<std::string> presets = preset_params(hopjump());
    ASSERT_EQ(presets, (std::vector<std::string>{"7x7cross", "7x7octagon", "5x5random",
                                                 "7x7random", "9x9random"}));
    std::set<std::pair<int, int>> holes = octagon_holes();
    ASSERT_EQ(holes.size(), 16U);
    int nseeds = long_tests_wanted() ? 1000 : 60;
    for (const std::string &params : presets) {
        // Collects the distinct boards of one preset, to be counted after its seeds have run.
        std::set<std::string> seen;
        // 5x5random gets twice the seeds, 120 instead of 60 in a short run, so it has more draws
        // from which to reach the 41 different boards required below.
        for (int s = 0; s < (params == "5x5random" ? 2 * nseeds : nseeds); s++) {
            std::string id = generate_id(g, params, "seed" + std::to_string(s));
            SCOPED_TRACE(id);
            Board b = parse_id(id);
            ASSERT_EQ((int)b.cells.size(), b.w * b.h);
            game_params *p = g->default_params();
            g->decode_params(p, params.c_str());
            EXPECT_EQ(g->validate_desc(p, b.cells.c_str()), nullptr);
            game_state *st = g->new_game(nullptr, p, b.cells.c_str());
            char *text = g->game_text_format(st);
            std::string want;
            for (int y = 0; y < b.h; y++) {
                for (int x = 0; x < b.w; x++)
                    want += b.at(x, y) == 'P' ? '*' : b.at(x, y) == 'H' ? '-' : ' ';
                want += '\n';
            }
            // text is a C string and want a std::string, so this compares the contents and not the
            // pointers.
            EXPECT_EQ(text, want);
            sfree(text);
            g->free_game(st);
            g->free_params(p);
            seen.insert(b.cells);

            if (params == "7x7cross") {
                EXPECT_EQ(b.cells, CROSS);
            } else if (params == "7x7octagon") {
                int n = 0, nholes = 0;
                for (int y = 0; y < 7; y++)
                    for (int x = 0; x < 7; x++) {
                        // Cells at most four steps from the centre (3,3) are on the board. That
                        // cuts three cells from each corner, (0,0), (1,0) and (0,1) for example,
                        // and leaves 49 - 12 = 37.
                        bool on = std::abs(x - 3) + std::abs(y - 3) <= 4;
                        EXPECT_EQ(b.at(x, y) != 'O', on);
                        n += on;
                        if (b.at(x, y) == 'H') {
                            nholes++;
                            EXPECT_TRUE(holes.count({x, y}));
                        }
                    }
                EXPECT_EQ(n, 37);
                EXPECT_EQ(nholes, 1);
            } else {
                EXPECT_TRUE(touches_all_edges(b));
                // With a single peg the puzzle would be finished before the first move.
                EXPECT_GT(b.pegs(), 1);
            }
        }
        if (params == "7x7octagon") {
            EXPECT_GT(seen.size(), 8U); /* the hole really is chosen at random */
        } else if (params != "7x7cross") {
            EXPECT_GT(seen.size(), 40U);
        }
    }
}

TEST(HopjumpGenerate, RandomBoardsReduceToOnePegAtTheCentre)
{
    const game *g = hopjump();
    int nseeds = long_tests_wanted() ? 500 : 60;
    for (int s = 0; s < nseeds; s++) {
        std::string id = generate_id(g, "5x5random", "solve" + std::to_string(s));
        SCOPED_TRACE(id);
        Board b = parse_id(id);
        std::vector<Jump> path = solution(b, true);
        // Replays the found path on the untouched board, so the result rests on legal() and
        // apply() and not on the state in which the search ended.
        for (const Jump &j : path) {
            ASSERT_TRUE(legal(b, j));
            apply(b, j);
        }
        EXPECT_TRUE(b.complete());
        EXPECT_EQ(b.at(2, 2), 'P');
    }
    /* A bigger random board is playable to one peg too, checked through the
     * game's own move handling. */
    std::string id = generate_id(g, "7x7random", "big");
    Board b = parse_id(id);
    std::vector<Jump> path = solution(b, true);
    game_params *p = g->default_params();
    g->decode_params(p, "7x7random");
    game_state *st = g->new_game(nullptr, p, b.cells.c_str());
    for (const Jump &j : path) {
        EXPECT_EQ(g->game_flash_length(st, st, 1, nullptr), 0.0F);
        // A move yields a new state and leaves the old one to the caller, so the old one is freed
        // once the new one is known to exist. The model board takes the same jump to stay in step.
        game_state *next = g->execute_move(st, j.text().c_str());
        ASSERT_NE(next, nullptr);
        g->free_game(st);
        st = next;
        apply(b, j);
    }
    EXPECT_TRUE(b.complete());
    g->free_game(st);
    g->free_params(p);
}

TEST(HopjumpGenerate, SameSeedSamePuzzleAndCliHasNoSolve)
{
    const game *g = hopjump();
    for (const std::string &params : preset_params(hopjump()))
        EXPECT_EQ(generate_id(g, params, "repeat"), generate_id(g, params, "repeat"));
    EXPECT_NE(generate_id(g, "9x9random", "a"), generate_id(g, "9x9random", "b"));
    /* The solve slot answers nothing: the command line says so and fails. */
    RunResult r = run_cli({"solve", "hopjump", generate_id(g, "5x5random", "cli")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("does not support"), std::string::npos) << r.err;
    r = run_cli({"generate", "hopjump", "7x7cross"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(CROSS), std::string::npos) << r.out;
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions and moves.                                    */

TEST(HopjumpFormats, ParametersPresetsAndConfiguration)
{
    const game *g = hopjump();
    const char *names[] = {"Cross", "Octagon", "Random 5x5", "Random 7x7", "Random 9x9"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 5u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].error, nullptr);
    }
    char *name = nullptr;
    game_params *p = nullptr;
    EXPECT_FALSE(g->game_fetch_preset(5, &name, &p));

    struct Case {
        const char *start, *in, *out;
    } cases[] = {
        {"5x5random", "7x7", "7x7random"}, /* no type keeps the one set */
        {"7x7cross", "7x7octagon", "7x7octagon"},
        {"7x7cross", "5random", "5x5random"},
        {"7x7random", "6x8cross", "6x8cross"},
        {"7x7octagon", "7x7crossx", "7x7octagon"}, /* not a whole name */
        {"7x7cross", "", "0x0cross"},
        {"7x7octagon", "x9", "0x9octagon"},
        {"7x7cross", "99999999999x5random", "2147483647x5random"},
        /* Without a type, a size only Random boards have makes the board
         * Random (a game ID's short form); a named type or a size no board
         * has changes nothing. */
        {"7x7cross", "5x5", "5x5random"},
        {"7x7octagon", "9x8", "9x8random"},
        {"7x7cross", "5x5cross", "5x5cross"},
        {"7x7cross", "3x7", "3x7cross"},
    };
    // Each case decodes twice into the same object, first the starting parameters and then the
    // text under test, because a text without a type is read in the light of the type already set.
    // An oversized width comes out as 2147483647, the largest 32-bit int.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        game_params *q = g->default_params();
        g->decode_params(q, c.start);
        g->decode_params(q, c.in);
        char *e = g->encode_params(q, true);
        EXPECT_STREQ(e, c.out);
        sfree(e);
        g->free_params(q);
    }

    game_params *q = g->default_params();
    char *s = g->encode_params(q, true);
    EXPECT_STREQ(s, "7x7cross");
    sfree(s);
    // Without the full flag the type is left out, which is the short form used in game IDs.
    s = g->encode_params(q, false);
    EXPECT_STREQ(s, "7x7");
    sfree(s);

    config_item *cfg = g->game_configure(q);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[2].name, "Board type");
    EXPECT_STREQ(cfg[2].sval, ":Cross:Octagon:Random");
    EXPECT_EQ(cfg[3].type, C_END);
    // The text is heap memory held by the item, so the old one is released before dupstr supplies
    // a replacement.
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("8");
    // Choices count from 0 in ":Cross:Octagon:Random", so 2 is Random. The height is left alone,
    // which gives 8x7random from the default 7x7.
    cfg[2].ival = 2;
    game_params *r = g->custom_params(cfg);
    s = g->encode_params(r, true);
    EXPECT_STREQ(s, "8x7random");
    sfree(s);
    free_cfg(cfg);
    g->free_params(r);

    struct V {
        const char *params;
        bool full;
        const char *msg;
    } vcases[] = {
        {"3x7random", true, "Width and height must both be greater than three"},
        {"7x3random", true, "Width and height must both be greater than three"},
        {"4x4random", true, nullptr},
        {"8x7cross", true, "This board type is only supported at 7x7"},
        {"7x9octagon", true, "This board type is only supported at 7x7"},
        {"3x3cross", false, nullptr}, /* nothing more without full validation */
        {"0x7random", false, "Width and height must both be greater than zero"},
        {"-2x-2random", false, "Width and height must both be greater than zero"},
        {"101x5random", false, "Width and height must not be unreasonably large"},
    };
    // One object is reused for all the cases. Each text names its type, so nothing carries over
    // from the case before. Zero, negative and huge sizes are refused even when full is false,
    // while the minimum of four and the 7x7 rule apply only when it is true.
    for (const V &v : vcases) {
        SCOPED_TRACE(v.params);
        g->decode_params(q, v.params);
        const char *m = g->validate_params(q, v.full);
        if (v.msg)
            EXPECT_STREQ(m, v.msg);
        else
            EXPECT_EQ(m, nullptr);
    }
    g->free_params(q);
}

TEST(HopjumpFormats, DescriptionsAndMovesAreChecked)
{
    const game *g = hopjump();
    game_params *p = g->default_params();
    EXPECT_EQ(g->validate_desc(p, CROSS), nullptr);
    EXPECT_STREQ(g->validate_desc(p, ""), "Game description is wrong length");
    EXPECT_STREQ(g->validate_desc(p, std::string(CROSS).substr(1).c_str()),
                 "Game description is wrong length");
    EXPECT_STREQ(g->validate_desc(p, (std::string(CROSS) + "P").c_str()),
                 "Game description is wrong length");
    EXPECT_STREQ(g->validate_desc(p, std::string(100000, 'P').c_str()),
                 "Game description is wrong length");
    // Swapping one character keeps the length at 49, so the description gets past the length check
    // and the character check has to answer. Index 10 is (3,1), a peg.
    std::string bad = CROSS;
    bad[10] = 'p';
    EXPECT_STREQ(g->validate_desc(p, bad.c_str()), "Invalid character in game description");
    bad[10] = '\x80';
    EXPECT_STREQ(g->validate_desc(p, bad.c_str()), "Invalid character in game description");

    game_state *st = g->new_game(nullptr, p, CROSS);
    // All of these are tried on the starting cross, whose only hole is (3,3), so a well-formed
    // text can still fail on the rules: 0,3-3,3 spans three cells and 2,3-3,3 only one.
    const char *moves_bad[] = {
        "",           "1,3-3,3x",   "1,3-3",       "1,3,3,3",   "5,3-3,4", /* diagonal */
        "0,3-3,3",    "2,3-3,3",    "6,3-3,3",     "3,3-3,1",   /* from the hole */
        "3,1-3,3-",   "-1,3-1,3",   "3,-1-3,1",    "99999999999,3-3,3",
        "0,0-2,0",    /* off-board cells */
        "3,5-3,3",    /* ok move, but "3,5-3,3" is fine: filtered below */
        "garbage",    "1,3--3,3",
        /* Only plain digits: no sign, no space, and a number too big for
         * an int is not taken modulo 2^32 (4294967297 would be 1). */
        "+1,3-3,3",   " 1,3-3,3",   "1, 3-3,3",    "4294967297,3-3,3",
    };
    for (const char *m : moves_bad) {
        if (!std::strcmp(m, "3,5-3,3"))
            continue;
        SCOPED_TRACE(m);
        EXPECT_EQ(g->execute_move(st, m), nullptr);
    }
    std::string longmove(5000, '1');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    for (const char *m : {"1,3-3,3", "5,3-3,3", "3,1-3,3", "3,5-3,3"}) {
        game_state *n = g->execute_move(st, m);
        ASSERT_NE(n, nullptr) << m;
        Board b{7, 7, CROSS};
        // Picks the digits at positions 0, 2, 4 and 6 of the text, which works because each
        // coordinate here is a single digit.
        Jump j{m[0] - '0', m[2] - '0', m[4] - '0', m[6] - '0'};
        apply(b, j);
        std::string want;
        for (int i = 0; i < 49; i++) {
            char c = b.cells[(size_t)i];
            want += c == 'P' ? '*' : c == 'H' ? '-' : ' ';
            if (i % 7 == 6)
                want += '\n';
        }
        char *text = g->game_text_format(n);
        EXPECT_EQ(text, want);
        sfree(text);
        // The first jump leaves 31 of 32 pegs, so the game is not complete and must not flash.
        EXPECT_EQ(g->game_flash_length(st, n, 1, nullptr), 0.0F);
        g->free_game(n);
    }
    g->free_game(st);

    /* Completion when exactly one peg remains, and it stays. */
    game_params *q = g->default_params();
    g->decode_params(q, "4x4random");
    // Two pegs and a hole in the top row and the other 13 cells off the board: the jump 0,0-2,0 is
    // all it takes to finish.
    st = g->new_game(nullptr, q, "PPHOOOOOOOOOOOOO");
    game_state *n = g->execute_move(st, "0,0-2,0");
    ASSERT_NE(n, nullptr);
    EXPECT_GT(g->game_flash_length(st, n, 1, nullptr), 0.25F);
    // Staying on the same finished state is no completion, so there must be no flash: it belongs
    // to the step from unfinished to finished.
    EXPECT_EQ(g->game_flash_length(n, n, 1, nullptr), 0.0F);
    EXPECT_EQ(g->game_anim_length(st, n, 1, nullptr), 0.0F);
    g->free_game(n);
    g->free_game(st);
    g->free_params(q);
    g->free_params(p);
}

TEST(HopjumpFormats, HostileGameIdsAreRefused)
{
    const game *g = hopjump();
    TestMidend tm(g, false);
    midend_new_game(tm.me);
    const char *ids[] = {
        "7x7:" "PPP",       "7x7:",          "-1x-1:P",      "0x0:",
        "7x7:" "\xff\xfe",  "100000x100000:P", "2147483647x2:P", "7x7cross:ZZZ",
        "x:",               ":",             "7x7cross:",
    };
    for (const char *id : ids) {
        SCOPED_TRACE(id);
        EXPECT_NE(midend_game_id(tm.me, id), nullptr);
    }
    // A good ID is still accepted after all the refusals, so they have not left the mid-end stuck.
    EXPECT_EQ(midend_game_id(tm.me, (std::string("7x7:") + CROSS).c_str()), nullptr);
}

TEST(HopjumpFormats, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(hopjump(), false);
    t.start(std::string("7x7:") + CROSS);
    HostileText h;
    h.alphabet = "0123456789xOP:,- crosandm\x01\xff";
    h.prefix = midend_desc(t.me);
    h.move_prefixes = {"", "3,1-", "1,3-3,3"};
    feed_hostile_text(t.me, h, "hopjump-hostile");
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// Keeps the mid-end together with the board it started from. start is never changed after
// construction: board() works on a copy, and the tests also read the board's shape from it.
struct Played {
    TestMidend tm;
    Board start;
    explicit Played(const std::string &id) : tm(hopjump()), start(parse_id(id)) { tm.start(id); }
    /* The current board from the description and the history's moves. */
    Board board()
    {
        Board b = start;
        // Position 1 is the start, so the moves made are numbers 1 to statepos - 1. After an undo
        // the position drops and the undone move is no longer replayed, although it can still be
        // redone.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            Jump j{};
            // A missing move is read as an empty string, so it fails the count of four instead of
            // passing a null pointer to sscanf.
            EXPECT_EQ(std::sscanf(m ? m : "", "%d,%d-%d,%d", &j.sx, &j.sy, &j.tx, &j.ty), 4);
            EXPECT_TRUE(legal(b, j)) << m;
            apply(b, j);
        }
        return b;
    }
    int ts() { return midend_tilesize(tm.me); }
    // Gives the centre of a cell and serves for rows too, as margin and tile size are the same
    // both ways. With a tile of 30, column 2 is at 15 + 60 + 15 = 90.
    int px(int x) { return ts() / 2 + x * ts() + ts() / 2; }
    // Releases a third of a tile right of and above the target's centre, so the drop must be
    // assigned to a cell and not matched to its exact centre. With a tile of 30 the offset is 10,
    // inside the 15 to the cell's edge.
    void drag(int sx, int sy, int tx, int ty)
    {
        midend_process_key(tm.me, px(sx), px(sy), MOUSE_PRESS_LEFT);
        midend_process_key(tm.me, (px(sx) + px(tx)) / 2, (px(sy) + px(ty)) / 2, MOUSE_DRAG_LEFT);
        midend_process_key(tm.me, px(tx) + ts() / 3, px(ty) - ts() / 3, MOUSE_DRAG_LEFT);
        midend_process_key(tm.me, px(tx) + ts() / 3, px(ty) - ts() / 3, MOUSE_RELEASE_LEFT);
    }
};

std::string small_puzzle(const std::string &seed)
{
    return generate_id(hopjump(), "5x5random", seed);
}

} // namespace

TEST(HopjumpPlay, MousePlayCompletesFlashesUndoesAndRedoes)
{
    Played pl(small_puzzle("mouse"));
    std::vector<Jump> path = solution(pl.start, false);
    ASSERT_FALSE(path.empty());
    // The counter is shared by the whole test program, so only its change from here on means
    // anything.
    int before = headless_completions;

    /* A drop anywhere but a legal destination changes nothing. */
    const Jump &j0 = path[0];
    int pos = midend_statepos(pl.tm.me);
    // Drops the peg on its own cell. The next drag goes one cell past the true target, three from
    // the source: a jump from column 0 to 2 is dropped at 3. The last one is let go outside the
    // window.
    pl.drag(j0.sx, j0.sy, j0.sx, j0.sy);
    pl.drag(j0.sx, j0.sy, j0.tx + (j0.tx > j0.sx) - (j0.tx < j0.sx),
            j0.ty + (j0.ty > j0.sy) - (j0.ty < j0.sy));
    midend_process_key(pl.tm.me, pl.px(j0.sx), pl.px(j0.sy), MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, -500, -500, MOUSE_RELEASE_LEFT);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_EQ(pl.board().cells, pl.start.cells);

    for (const Jump &j : path) {
        EXPECT_FALSE(pl.board().complete());
        EXPECT_FALSE(midend_is_flashing(pl.tm.me));
        pl.drag(j.sx, j.sy, j.tx, j.ty);
    }
    EXPECT_EQ(midend_statepos(pl.tm.me), pos + (int)path.size());
    EXPECT_TRUE(pl.board().complete());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos + (int)path.size() - 1);
    // Every jump removes one peg, so the position before the last jump has two.
    EXPECT_EQ(pl.board().pegs(), 2);
    // This key code redoes the move that u has just undone, which brings back the finished board.
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_TRUE(pl.board().complete());
}

TEST(HopjumpPlay, CursorPlayCompletes)
{
    Played pl(small_puzzle("cursor"));
    std::vector<Jump> path = solution(pl.start, false);
    /* The test's own cursor: it starts hidden on the first board cell by
     * columns and never rests off the board. */
    int cx = -1, cy = -1;
    // Testing cx in both loop conditions stops the whole scan at the first cell found. The column
    // loop is outermost, to match where the game puts its cursor.
    for (int x = 0; x < 5 && cx < 0; x++)
        for (int y = 0; y < 5 && cx < 0; y++)
            if (pl.start.at(x, y) != 'O') {
                cx = x;
                cy = y;
            }
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT); /* shows it */
    /* The cursor cell is redrawn with the cursor colour. */
    bool cursor_drawn = false;
    // args[0] and args[1] are the circle's centre and args[3] is a colour index. The record was
    // cleared before the key, so only its redraw can match.
    for (const DrawCall &c : pl.tm.rec.of("circle"))
        cursor_drawn |= c.args[0] == pl.px(cx) && c.args[1] == pl.px(cy) &&
            (c.args[3] == 4 || c.args[3] == 1);
    EXPECT_TRUE(cursor_drawn);

    // Needs two cells in one row or column, and then fits both a walking step and a jump of two.
    // If the cells differed both ways, only the horizontal part would count.
    auto key_to = [](int fx, int fy, int tx, int ty) {
        return tx > fx ? CURSOR_RIGHT : tx < fx ? CURSOR_LEFT : ty > fy ? CURSOR_DOWN : CURSOR_UP;
    };
    // Moves the game's cursor and the test's copy one cell at a time. Only cells off the board
    // block the way, and jumps never change those, so the starting board will do. The target is
    // passed by value and stays fixed while cx and cy change.
    auto walk_to = [&](int tx, int ty) {
        for (int guard = 0; guard < 50 && (cx != tx || cy != ty); guard++) {
            /* Breadth-first over on-board cells for the next step. */
            std::vector<int> from(25, -1);
            // The search spreads from the target towards the cursor, so from[] holds for each cell
            // its neighbour one step nearer the target. The cursor's own entry is then the next
            // cell to visit. Cells are numbered y * 5 + x: 13 is column 3, row 2.
            std::deque<int> q{ty * 5 + tx};
            from[(size_t)(ty * 5 + tx)] = ty * 5 + tx;
            while (!q.empty()) {
                int c = q.front();
                q.pop_front();
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto &dd : d) {
                    int nx = c % 5 + dd[0], ny = c / 5 + dd[1];
                    if (nx < 0 || nx >= 5 || ny < 0 || ny >= 5 || pl.start.at(nx, ny) == 'O' ||
                        from[(size_t)(ny * 5 + nx)] >= 0)
                        continue;
                    from[(size_t)(ny * 5 + nx)] = c;
                    q.push_back(ny * 5 + nx);
                }
            }
            int next = from[(size_t)(cy * 5 + cx)];
            // Still -1 when the search never reached the cursor, that is, when no way over the
            // board joins the two cells.
            ASSERT_GE(next, 0);
            midend_process_key(pl.tm.me, 0, 0, key_to(cx, cy, next % 5, next / 5));
            cx = next % 5;
            cy = next / 5;
        }
    };
    /* A key towards an off-board cell or the edge leaves the cursor. */
    for (int key : {CURSOR_UP, CURSOR_LEFT}) {
        // The cursor stands on the first board cell of the first column that has any, so nothing
        // on the board lies to its left or above it.
        int tx = cx + (key == CURSOR_LEFT ? -1 : 0), ty = cy + (key == CURSOR_UP ? -1 : 0);
        midend_process_key(pl.tm.me, 0, 0, key);
        if (tx >= 0 && ty >= 0 && pl.start.at(tx, ty) != 'O') {
            cx = tx;
            cy = ty;
        }
    }

    int before = headless_completions;
    int pos0 = midend_statepos(pl.tm.me);
    for (const Jump &j : path) {
        walk_to(j.sx, j.sy);
        // Select on a peg starts jumping, and the direction key then makes the jump instead of
        // moving the cursor. Only that second key adds a move, so the position grows by one for
        // each jump.
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT2);
        midend_process_key(pl.tm.me, 0, 0, key_to(j.sx, j.sy, j.tx, j.ty));
        cx = j.tx; /* the cursor follows the peg */
        cy = j.ty;
    }
    EXPECT_EQ(midend_statepos(pl.tm.me), pos0 + (int)path.size());
    EXPECT_TRUE(pl.board().complete());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);

    /* Select twice ends jumping; an illegal jump makes no move and ends
     * jumping, so the next key moves the cursor again. */
    midend_process_key(pl.tm.me, 0, 0, 'u');
    int pos = midend_statepos(pl.tm.me);
    Board b = pl.board();
    // The undo has put the last jumping peg back on its source, while the cursor still stands on
    // the target, so it has to walk back first.
    walk_to(path.back().sx, path.back().sy);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    for (int key : {CURSOR_UP, CURSOR_DOWN, CURSOR_LEFT, CURSOR_RIGHT}) {
        int dx = key == CURSOR_RIGHT ? 1 : key == CURSOR_LEFT ? -1 : 0;
        int dy = key == CURSOR_DOWN ? 1 : key == CURSOR_UP ? -1 : 0;
        // The model predicts the outcome from b, the position after the undo. It holds for all
        // four directions because a jump that succeeds is undone before the next one is tried.
        bool ok = legal(b, Jump{cx, cy, cx + 2 * dx, cy + 2 * dy});
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        midend_process_key(pl.tm.me, 0, 0, key);
        EXPECT_EQ(midend_statepos(pl.tm.me), pos + (ok ? 1 : 0));
        if (ok) {
            midend_process_key(pl.tm.me, 0, 0, 'u');
            ASSERT_EQ(midend_statepos(pl.tm.me), pos);
            /* Undo leaves the cursor on the jump's destination, now a hole. */
            cx += 2 * dx;
            cy += 2 * dy;
            // Returns to the peg so that the next direction starts from the same cell. After a
            // refused jump this is not needed, as the cursor has not moved.
            walk_to(cx - 2 * dx, cy - 2 * dy);
        }
    }
    // Redoes the jump undone last, whichever direction that was. It starts from two pegs, so any
    // legal jump leaves one.
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_TRUE(pl.board().complete());
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(HopjumpDraw, StartDragAndFlashFramesStayInsideAndUpdate)
{
    for (const char *params : {"7x7cross", "7x7octagon", "5x5random", "9x9random"}) {
        std::string id = generate_id(hopjump(), params, "draw");
        SCOPED_TRACE(id);
        Played pl(id);
        int ts = pl.ts();
        EXPECT_GT(ts, 0);
        // The margin is half a tile, rounded down, on each side. For an odd tile of 31 that adds
        // 30 and not 31, which is why the halving is written out.
        EXPECT_EQ(pl.tm.area_w, pl.start.w * ts + (ts / 2) * 2);
        EXPECT_EQ(pl.tm.area_h, pl.start.h * ts + (ts / 2) * 2);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        /* Every on-board cell is drawn: pegs as two circles, holes as one. */
        int pegs = pl.start.pegs(), holes = 0;
        for (char c : pl.start.cells)
            holes += c == 'H';
        EXPECT_EQ(pl.tm.rec.count("circle"), 2 * pegs + holes);
        EXPECT_EQ(pl.tm.rec.count("status"), 0);

        /* Drag frames, also with the pointer far outside the area. */
        int sx = -1, sy = -1;
        // Finds the first peg in row order; the test of sx in the condition ends the loop there.
        for (int i = 0; i < pl.start.w * pl.start.h && sx < 0; i++)
            if (pl.start.cells[(size_t)i] == 'P') {
                sx = i % pl.start.w;
                sy = i / pl.start.w;
            }
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.px(sx), pl.px(sy), MOUSE_PRESS_LEFT);
        midend_process_key(pl.tm.me, pl.px(sx) + 3, pl.px(sy) + 5, MOUSE_DRAG_LEFT);
        midend_process_key(pl.tm.me, 5000, -5000, MOUSE_DRAG_LEFT);
        midend_process_key(pl.tm.me, -5, 3, MOUSE_DRAG_LEFT);
        EXPECT_GT(pl.tm.rec.count("blitter_save"), 0);
        EXPECT_GT(pl.tm.rec.count("blitter_load"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        /* A new tile size mid-drag: the drag goes on inside the new area,
         * saving under the peg with a blitter of the new size. */
        int bw = 480, bh = 360;
        pl.tm.rec.clear();
        // Passes bw and bh by address: they go in as the space on offer and are used below as the
        // size of the new drawing area.
        midend_size(pl.tm.me, &bw, &bh, true);
        midend_process_key(pl.tm.me, bw / 2, bh / 2, MOUSE_DRAG_LEFT);
        int nts = midend_tilesize(pl.tm.me);
        EXPECT_GT(nts, ts);
        // Without at least one new blitter the loop below would check nothing and pass.
        ASSERT_GE(pl.tm.rec.count("blitter_new"), 1);
        for (const DrawCall &c : pl.tm.rec.of("blitter_new"))
            EXPECT_EQ(c.args[0], nts);
        // Exactly one may be alive, so the blitter of the old tile size must have been released
        // when the new one was made.
        EXPECT_EQ(pl.tm.rec.live_blitters, 1);
        // The recorded area has to follow the new size, because the checks after the release
        // compare against it.
        pl.tm.area_w = bw;
        pl.tm.area_h = bh;
        check_frames(pl.tm.rec, bw, bh);
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, 5000, 5000, MOUSE_RELEASE_LEFT);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);

        /* A frame with nothing new draws nothing. */
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("circle"), 0);
    }

    /* Flash frames: every cell redrawn in the flash colours. */
    Played pl(std::string("4x4:PPHOOOOOOOOOOOOO"));
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    ASSERT_EQ(midend_apply_move(pl.tm.me, "0,0-2,0"), nullptr);
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    // Three steps of 0.1 s make 0.3 s, which must outlast the flash. Each step has to report an
    // update, the one that ends the flash included, since the normal colours must come back.
    for (int f = 0; f < 3; f++) {
        pl.tm.rec.clear();
        midend_timer(pl.tm.me, 0.1F);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GT(pl.tm.rec.count("update"), 0);
    }
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
}

TEST(HopjumpDraw, SaveAndLoadKeepThePosition)
{
    Played pl(std::string("7x7:") + CROSS);
    ASSERT_EQ(midend_apply_move(pl.tm.me, "1,3-3,3"), nullptr);
    std::string data = serialise(pl.tm.me);
    TestMidend other(hopjump(), false);
    ASSERT_EQ(deserialise(other.me, data), nullptr);
    char *text = midend_text_format(other.me);
    // The jump 1,3-3,3 shows in the fourth row, where columns 1 and 2 are now empty and the former
    // hole at column 3 holds a peg.
    EXPECT_STREQ(text, "  ***  \n  ***  \n*******\n*--****\n*******\n  ***  \n  ***  \n");
    sfree(text);
    // Half of the saved text must be refused with a message, even by a mid-end that already holds
    // a loaded game.
    EXPECT_EQ(deserialise(other.me, data.substr(0, data.size() / 2)) != nullptr, true);
}

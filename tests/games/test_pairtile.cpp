/*
 * Tests of Pairtile: generation and uniqueness against an independent
 * counter, the solver, moves, play through the mid-end, drawing and hostile
 * input.
 *
 * The rules are judged with this file's own model (parse the description,
 * apply move texts, check the layout), never with the game's own flag.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *pt() { return find_game("pairtile"); }

// Gives an unordered pair its place in a triangular list, so (1,2) and (2,1) share a slot: lo = 1,
// hi = 2 gives 1 + 2 * 3 / 2 = 4. For numbers 0 to n the indexes run without gaps from 0 to (n +
// 1) * (n + 2) / 2 - 1, which is why half the cell count is enough for the tables indexed by it.
int dom(int a, int b)
{
    int lo = a < b ? a : b, hi = a < b ? b : a;
    return lo + hi * (hi + 1) / 2;
}

// The test's own model of a position. parse_id fixes the size at n + 2 by n + 1, which makes the
// number of cell pairs equal to the number of dominoes in a set from 0-0 to n-n.
struct Board {
    int n = 0, w = 0, h = 0;
    std::vector<int> num;     /* numbers, row-major */
    // Kept symmetric: if partner[a] is b, then partner[b] is a. complete() and the freeing step in
    // apply_move both depend on that.
    std::vector<int> partner; /* partner cell, or the cell itself */
    // An edge is recorded twice, once from either side: a mark between cells 0 and 1 is bit 2 on
    // cell 0 and bit 1 on cell 1. Code that sets or clears one half must do the same to the other.
    std::vector<int> marks;   /* 1 left, 2 right, 4 top, 8 bottom */
};

// Expects a well-formed id. atoi stops at the first character after the number, so "6a:..." and
// "6:..." both give n = 6, and the letter has no effect on the model.
Board parse_id(const std::string &id)
{
    Board b;
    size_t colon = id.find(':');
    b.n = std::atoi(id.c_str());
    b.w = b.n + 2;
    b.h = b.n + 1;
    std::string d = id.substr(colon + 1);
    for (size_t i = 0; i < d.size(); i++) {
        if (d[i] == '[') {
            b.num.push_back(std::atoi(d.c_str() + i + 1));
            // Leaves i on the closing bracket, and the loop's own increment then steps past it:
            // "[12]3" yields 12 and then 3.
            i = d.find(']', i);
        } else {
            b.num.push_back(d[i] - '0');
        }
    }
    int wh = b.w * b.h;
    // An EXPECT, because the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ((int)b.num.size(), wh) << id;
    b.partner.resize((size_t)wh);
    for (int c = 0; c < wh; c++)
        b.partner[(size_t)c] = c;
    b.marks.assign((size_t)wh, 0);
    return b;
}

// Clears the marks of c together with the matching bit in up to four neighbours. The column and
// row tests are needed because c - 1 in column 0 is the last cell of the row above, not a
// neighbour.
void unmark(Board &b, int c)
{
    int x = c % b.w, y = c / b.w;
    b.marks[(size_t)c] = 0;
    if (x > 0)
        b.marks[(size_t)(c - 1)] &= ~2;
    if (x < b.w - 1)
        b.marks[(size_t)(c + 1)] &= ~1;
    if (y > 0)
        b.marks[(size_t)(c - b.w)] &= ~8;
    if (y < b.h - 1)
        b.marks[(size_t)(c + b.w)] &= ~4;
}

/* Applies a move text as the rules read it; false for a text the rules
 * refuse. */
bool apply_move(Board &b, const std::string &move)
{
    // The pieces change b as they are read, so a text refused at its second piece returns false
    // with the first piece already applied.
    std::stringstream ss(move);
    std::string sub;
    int wh = b.w * b.h;
    while (std::getline(ss, sub, ';')) {
        // Empties the board, marks included, so the pieces that follow start from nothing whatever
        // was laid before.
        if (sub == "S") {
            for (int c = 0; c < wh; c++) {
                b.partner[(size_t)c] = c;
                b.marks[(size_t)c] = 0;
            }
            continue;
        }
        int c1, c2;
        char k;
        if (std::sscanf(sub.c_str(), "%c%d,%d", &k, &c1, &c2) != 3)
            return false;
        // A pair has one spelling, lower cell first. Together the three tests also keep both
        // indexes inside the vectors.
        if (c1 < 0 || c1 >= c2 || c2 >= wh)
            return false;
        // Consecutive numbers are not enough, since the row may end between them: on a board 3
        // wide, cells 2 and 3 lie in different rows, and 2 % 3 < 2 is false. A pair that is not
        // across must be exactly one row apart.
        bool across = c2 == c1 + 1 && c1 % b.w < b.w - 1;
        if (!across && c2 != c1 + b.w)
            return false;
        auto &p = b.partner;
        if (k == 'D') {
            // Naming a domino that is already there lifts it. This case has to come first, because
            // the branch below assumes that c1 and c2 are not joined to one another.
            if (p[(size_t)c1] == c2) {
                p[(size_t)c1] = c1;
                p[(size_t)c2] = c2;
            } else {
                // Makes the old partner of either cell uncovered again; for a cell that was
                // uncovered it writes back the same value. It must run before the new pair is
                // stored, or the old partner is lost. With 1-2 laid, "D0,1" first sets partner[2]
                // = 2 and then joins 0 and 1.
                for (int c : {c1, c2})
                    p[(size_t)p[(size_t)c]] = p[(size_t)c];
                p[(size_t)c1] = c2;
                p[(size_t)c2] = c1;
                unmark(b, c1);
                unmark(b, c2);
            }
        } else if (k == 'E') {
            // Marks exist between uncovered cells, the counterpart of the two unmark calls made
            // when a domino is laid.
            if (p[(size_t)c1] != c1 || p[(size_t)c2] != c2)
                return false;
            // Exclusive or makes a second identical mark remove the first. The two lines flip the
            // two halves of one edge: bits 2 and 1 for neighbours in a row, 8 and 4 for neighbours
            // in a column.
            b.marks[(size_t)c1] ^= across ? 2 : 8;
            b.marks[(size_t)c2] ^= across ? 1 : 4;
        } else {
            return false;
        }
    }
    return true;
}

/* Every cell covered and every domino of the set used once. */
bool complete(const Board &b)
{
    int wh = b.w * b.h;
    std::vector<int> seen((size_t)(wh / 2), 0);
    for (int c = 0; c < wh; c++) {
        int p = b.partner[(size_t)c];
        if (p == c)
            return false;
        // Looking from the lower cell counts a domino once instead of twice. The post-increment
        // yields 0 at the first sighting and a nonzero value at the next, so a repeat fails. With
        // wh / 2 dominoes and wh / 2 slots, no repeat also means that none is missing.
        if (p > c && seen[(size_t)dom(b.num[(size_t)c], b.num[(size_t)p])]++)
            return false;
    }
    return true;
}

/* Independent backtracking count of the layouts that match the numbers,
 * stopping at limit; the first one found goes to first. */
struct Counter {
    // Held by reference, so the board has to outlive the counter.
    const Board &b;
    // Here -1 means not yet covered, unlike Board::partner, where a cell holds itself. A finished
    // layout has no -1 left and can be compared directly with the result of aux_partners.
    std::vector<int> part;
    std::vector<char> used;
    std::vector<int> first;
    int found = 0, limit;
    Counter(const Board &bd, int lim) : b(bd), limit(lim)
    {
        part.assign(b.num.size(), -1);
        used.assign(b.num.size() / 2, 0);
    }
    // Fills cells in reading order. When it is called, the cells before c are covered, so the
    // first open cell can pair only with the one to its right or the one below. That way a layout
    // is reached by a single path and is not counted twice.
    void run(int c)
    {
        int wh = b.w * b.h;
        while (c < wh && part[(size_t)c] >= 0)
            c++;
        if (c == wh) {
            if (found++ == 0)
                first = part;
            return;
        }
        // -1 stands for a neighbour that would lie past the row end or below the last row.
        int opts[2] = {c % b.w < b.w - 1 ? c + 1 : -1, c + b.w < wh ? c + b.w : -1};
        for (int o : opts) {
            // The cell to the right may already be taken by a domino reaching down from the row
            // above. Testing found here makes every level of the recursion stop trying once the
            // limit is reached.
            if (o < 0 || part[(size_t)o] >= 0 || found >= limit)
                continue;
            int d = dom(b.num[(size_t)c], b.num[(size_t)o]);
            if (used[(size_t)d])
                continue;
            used[(size_t)d] = 1;
            part[(size_t)c] = o;
            part[(size_t)o] = c;
            run(c + 1);
            // Undoes both halves and the used flag, so the second option starts from the same
            // position as the first.
            part[(size_t)c] = part[(size_t)o] = -1;
            used[(size_t)d] = 0;
        }
    }
};

// Turns the layout letters into partner indexes. A letter names the half that lies in the cell, so
// the partner is on the opposite side: with w = 5, a 'T' in cell 2 points to cell 7. Nothing is
// checked against the board here; check_params does that before using the result as an index.
std::vector<int> aux_partners(const std::string &aux, int w)
{
    std::vector<int> p(aux.size());
    for (size_t c = 0; c < aux.size(); c++) {
        int ci = (int)c;
        switch (aux[c]) {
        case 'L': p[c] = ci + 1; break;
        case 'R': p[c] = ci - 1; break;
        case 'T': p[c] = ci + w; break;
        case 'B': p[c] = ci - w; break;
        default: p[c] = -1;
        }
    }
    return p;
}

/* Board after replaying the mid-end's moves in the test's model. */
Board replay(midend *me, const std::string &id)
{
    Board b = parse_id(id);
    // Stops at the current position rather than at the newest state, so moves that were undone are
    // left out and the board follows undo and redo.
    for (int i = 1; i < midend_statepos(me); i++) {
        const char *m = midend_move_at(me, i);
        EXPECT_TRUE(apply_move(b, m ? m : "")) << (m ? m : "");
    }
    return b;
}

void check_params(const std::string &params, int nseeds)
{
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "s" + std::to_string(s), aux;
        std::string id = generate_id(pt(), params, seed, &aux);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(generate_id(pt(), params, seed), id) << "same seed, same puzzle";
        Board b = parse_id(id);
        int wh = b.w * b.h;

        /* The set: every domino exactly once in the generated layout. */
        ASSERT_EQ((int)aux.size(), wh) << id;
        std::vector<int> ap = aux_partners(aux, b.w);
        Board sol = b;
        for (int c = 0; c < wh; c++) {
            ASSERT_GE(ap[(size_t)c], 0) << id;
            ASSERT_LT(ap[(size_t)c], wh) << id;
            ASSERT_EQ(ap[(size_t)ap[(size_t)c]], c) << id;
            sol.partner[(size_t)c] = ap[(size_t)c];
        }
        EXPECT_TRUE(complete(sol)) << id;

        /* Exactly one layout, and it is the stored one. */
        Counter cnt(b, 2);
        cnt.run(0);
        EXPECT_EQ(cnt.found, 1) << id;
        if (cnt.found >= 1) {
            EXPECT_EQ(cnt.first, ap) << id;
        }

        /* Solving with the stored solution and with the solver alone. */
        for (int withaux = 0; withaux < 2; withaux++) {
            TestMidend t(pt(), false);
            ASSERT_EQ(midend_game_id(t.me, withaux ? (params + "#" + seed).c_str() : id.c_str()),
                      nullptr);
            midend_new_game(t.me);
            ASSERT_EQ(midend_solve(t.me), nullptr) << id;
            std::string mv = last_move_text(t.me);
            Board r = b;
            ASSERT_TRUE(apply_move(r, mv)) << mv;
            EXPECT_TRUE(complete(r)) << id << " " << mv;
            EXPECT_EQ(r.partner, ap) << id;
            EXPECT_FALSE(midend_is_flashing(t.me));
        }
    }
}

TEST(Pairtile, EveryPresetGeneratesUniqueSolvablePuzzles)
{
    int extra = long_tests_wanted() ? 10 : 1;
    for (int n = 1; n <= 9; n++) {
        SCOPED_TRACE(n);
        int seeds = (n <= 5 ? 100 : 50) * extra;
        check_params(std::to_string(n), seeds);
    }
}

TEST(Pairtile, CliSolveCompletesThePuzzle)
{
    std::string id = generate_id(pt(), "5", "cli");
    RunResult r = run_cli({"solve", "pairtile", id});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string mv = r.out;
    // The printed move ends with a line break, which would otherwise remain in the last piece of
    // the text.
    while (!mv.empty() && (mv.back() == '\n' || mv.back() == '\r'))
        mv.pop_back();
    Board b = parse_id(id);
    ASSERT_TRUE(apply_move(b, mv)) << mv;
    EXPECT_TRUE(complete(b));
}

TEST(Pairtile, NonUniqueGenerationStillLaysAFullSet)
{
    for (int s = 0; s < 30; s++) {
        std::string aux, id = generate_id(pt(), "6a", std::to_string(s), &aux);
        Board b = parse_id(id);
        std::vector<int> ap = aux_partners(aux, b.w);
        b.partner = ap;
        EXPECT_TRUE(complete(b)) << id;
        /* The solver gives up or solves; its moves are all legal. */
        TestMidend t(pt(), false);
        ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr);
        midend_new_game(t.me);
        ASSERT_EQ(midend_solve(t.me), nullptr);
        Board r = parse_id(id);
        EXPECT_TRUE(apply_move(r, last_move_text(t.me)));
    }
}

TEST(Pairtile, ParametersPresetsAndConfiguration)
{
    game_params *p = pt()->default_params();
    char *enc = pt()->encode_params(p, true);
    EXPECT_STREQ(enc, "6");
    sfree(enc);
    const struct {
        const char *in, *full, *brief;
    } cases[] = {{"4", "4", "4"}, {"7a", "7a", "7"}, {"12a", "12a", "12"},
                 {"x", "0a", "0"}, {"3b", "3a", "3"}};
    for (auto &c : cases) {
        pt()->decode_params(p, c.in);
        enc = pt()->encode_params(p, true);
        EXPECT_STREQ(enc, c.full) << c.in;
        sfree(enc);
        enc = pt()->encode_params(p, false);
        EXPECT_STREQ(enc, c.brief) << c.in;
        sfree(enc);
    }
    pt()->decode_params(p, "0");
    EXPECT_STREQ(pt()->validate_params(p, true), "Maximum face number must be at least one");
    pt()->decode_params(p, "-3");
    EXPECT_STREQ(pt()->validate_params(p, true), "Maximum face number must be at least one");
    pt()->decode_params(p, "99999999999999999999");
    EXPECT_STREQ(pt()->validate_params(p, true), "Maximum face number must be at most 20");
    pt()->decode_params(p, "21");
    EXPECT_STREQ(pt()->validate_params(p, true), "Maximum face number must be at most 20");
    pt()->decode_params(p, "20");
    EXPECT_EQ(pt()->validate_params(p, true), nullptr);
    pt()->decode_params(p, "1");
    EXPECT_EQ(pt()->validate_params(p, true), nullptr);
    pt()->free_params(p);

    std::vector<PresetInfo> presets = game_presets(pt());
    ASSERT_EQ(presets.size(), 7u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, "Up to double-" + std::to_string(i + 3));
        EXPECT_EQ(presets[i].params, std::to_string(i + 3));
        EXPECT_EQ(presets[i].error, nullptr);
    }

    p = pt()->default_params();
    config_item *cfg = pt()->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Maximum number on dominoes");
    EXPECT_STREQ(cfg[1].name, "Ensure unique solution");
    EXPECT_EQ(cfg[1].ival, 1);
    cfg[1].ival = 0;
    game_params *q = pt()->custom_params(cfg);
    enc = pt()->encode_params(q, true);
    EXPECT_STREQ(enc, "6a");
    sfree(enc);
    free_cfg(cfg);
    pt()->free_params(q);
    pt()->free_params(p);
}

TEST(Pairtile, DescriptionMessages)
{
    game_params *p = pt()->default_params();
    pt()->decode_params(p, "1"); /* 3 x 2: three 0s and three 1s */
    // A null message means the text is accepted. With n = 1 a number has to occur n + 2 = 3 times,
    // so "011110" has the right length but four 1s and two 0s, and fails on balance.
    const struct {
        const char *desc, *msg;
    } one[] = {
        {"011100", nullptr},
        {"01110", "Game description is too short"},
        {"", "Game description is too short"},
        {"0111000", "Game description is too long"},
        {"011100x", "Game description is too long"},
        {"01x100", "Invalid syntax in game description"},
        {"-11100", "Invalid syntax in game description"},
        {"01[1]100", nullptr},
        {"0[1][1]100", nullptr},
        {"0[1", "Missing ']' in game description"},
        {"0[1x]1100", "Missing ']' in game description"},
        {"0[", "Missing ']' in game description"},
        {"0[]1100", "Invalid syntax in game description"},
        {"012100", "Number out of range in game description"},
        {"0[99999999999999999999]1100", "Number out of range in game description"},
        {"2x", "Number out of range in game description"}, /* first fault in reading order */
        {"x2", "Invalid syntax in game description"},
        {"011110", "Incorrect number balance in game description"},
        {"000000", "Incorrect number balance in game description"},
    };
    for (auto &c : one) {
        const char *m = pt()->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }

    /* Double-9 with a number seen n+3 times and another n+1 times. */
    pt()->decode_params(p, "9");
    std::string id = generate_id(pt(), "9", "bal");
    std::string d = id.substr(id.find(':') + 1);
    EXPECT_EQ(pt()->validate_desc(p, d.c_str()), nullptr);
    size_t a = d.find('3'), b = d.find('4');
    std::string bad = d;
    // Replacing one character keeps the length and range right, so balance is the one check left
    // that can refuse the text.
    bad[b] = '3';
    EXPECT_STREQ(pt()->validate_desc(p, bad.c_str()),
                 "Incorrect number balance in game description");
    /* Numbers of ten or more need brackets: "10" is a 1 and a 0. */
    pt()->decode_params(p, "10");
    // 12 * 11 = 132 cells, with i % 11 running through 0 to 10 twelve times, which is the n + 2
    // copies needed for n = 10.
    std::string ten;
    for (int i = 0; i < 12 * 11; i++)
        ten += "[" + std::to_string(i % 11) + "]";
    EXPECT_EQ(pt()->validate_desc(p, ten.c_str()), nullptr);
    EXPECT_STREQ(pt()->validate_desc(p, (ten + "[").c_str()), "Game description is too long");
    (void)a;
    /* Very long garbage is refused without trouble. */
    std::string huge(100000, '[');
    EXPECT_NE(pt()->validate_desc(p, huge.c_str()), nullptr);
    std::string digits(100000, '1');
    EXPECT_STREQ(pt()->validate_desc(p, digits.c_str()), "Game description is too long");
    pt()->free_params(p);
}

/* The 3 x 2 board "1:011100":
 *   0 1 1
 *   1 0 0
 * Its one layout: (0)-(3) vertical is 0-1, (1)-(2) is 1-1, (4)-(5) is 0-0. */
const char *SMALL = "1:011100";

TEST(Pairtile, MovesPlacingMarksAndCompletion)
{
    TestMidend t(pt(), false);
    t.start(SMALL);
    // The board has cells 0 to 5 in rows of 3. The list covers missing parts, reversed or equal
    // cells, indexes off the board, cells that do not touch, and stray characters or separators.
    // None of them may add a state.
    const char *bad[] = {"", ";", "D", "D0", "D0,", "D1,0", "D0,0", "D0,6", "D-1,0",
                         "D2,3", /* across a row end */
                         "D0,2", "D0,1x", "D0,1;", "D0,1;;D4,5", "X0,1", "E0,1,2",
                         "D99999999999999999999,1", "s", "S;", "D 0,1"};
    for (const char *m : bad)
        EXPECT_STREQ(midend_apply_move(t.me, m), "Invalid move") << m;
    EXPECT_EQ(midend_nstates(t.me), 1);

    Board b = parse_id(SMALL);
    // Plays a move in the game and in the model, then rebuilds a second board from the texts the
    // mid-end stored. A difference means the history does not say what was played. An ASSERT in
    // here leaves the lambda, not the whole test.
    auto step = [&](const char *m) {
        ASSERT_EQ(midend_apply_move(t.me, m), nullptr) << m;
        ASSERT_TRUE(apply_move(b, m));
        Board r = replay(t.me, SMALL);
        EXPECT_EQ(r.partner, b.partner) << m;
        EXPECT_EQ(r.marks, b.marks) << m;
    };
    /* Marks only between uncovered cells. */
    step("E0,1;E1,4");
    EXPECT_EQ(b.marks[0], 2);
    EXPECT_EQ(b.marks[1], 1 | 8);
    EXPECT_EQ(b.marks[4], 4);
    /* A domino clears the marks of its cells and the neighbours' sides. */
    step("D1,2");
    EXPECT_EQ(b.marks[0], 0);
    EXPECT_EQ(b.marks[4], 0);
    EXPECT_STREQ(midend_apply_move(t.me, "E1,4"), "Invalid move");
    EXPECT_STREQ(midend_apply_move(t.me, "E0,1"), "Invalid move");
    /* Placing over a domino removes it and frees its other cell. */
    step("D0,1");
    EXPECT_EQ(b.partner[2], 2);
    // Laying 1-2 again removes 0-1 and so frees cell 0 for 0-3; the third piece fills the last two
    // cells.
    step("D1,2;D0,3;D4,5");
    EXPECT_TRUE(complete(b));
    EXPECT_TRUE(midend_is_flashing(t.me));
    /* The same pair again lifts the domino. */
    step("D4,5");
    EXPECT_EQ(b.partner[4], 4);
    EXPECT_EQ(b.partner[5], 5);
}

TEST(Pairtile, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(pt(), false);
    t.start("1:011100");
    HostileText h;
    h.alphabet = "0123456789[]:;,DEX- \x01\xff";
    h.prefix = midend_desc(t.me);
    h.move_prefixes = {"", "D", "E", "D0,1;"};
    feed_hostile_text(t.me, h, "pairtile-hostile");
}

TEST(Pairtile, DuplicatesAreRedAndNeverComplete)
{
    /* 0 0 1 / 1 1 0: the layout 0-0 at (0,1) ... */
    TestMidend t(pt());
    t.start("1:001110");
    /* (0)-(3) is 0-1 and (2)-(5) is 1-0: the same domino twice. */
    ASSERT_EQ(midend_apply_move(t.me, "D0,3;D2,5"), nullptr);
    bool red = false;
    for (auto &r : t.rec.of("rect"))
        red = red || r.args[4] == 3;
    EXPECT_TRUE(red);
    // A third 0-1 covers the last two cells, so the board is full and the repeated domino is what
    // keeps it from counting as finished.
    ASSERT_EQ(midend_apply_move(t.me, "D1,4"), nullptr);
    Board b = replay(t.me, "1:001110");
    EXPECT_FALSE(complete(b));
    EXPECT_FALSE(midend_is_flashing(t.me));
    /* Resolving the duplicate completes it: 0-0 across the top, 1-1 below. */
    ASSERT_EQ(midend_apply_move(t.me, "D0,1;D3,4"), nullptr);
    b = replay(t.me, "1:001110");
    EXPECT_TRUE(complete(b));
    EXPECT_TRUE(midend_is_flashing(t.me));
}

struct PairtilePlay : ::testing::Test {
    TestMidend t{find_game("pairtile")};
    std::string id, aux;
    int ts = 0, w = 0;
    void SetUp() override
    {
        id = generate_id(pt(), "3", "play", &aux);
        t.start(id);
        ts = midend_tilesize(t.me);
        // The puzzle is size 3, so rows are n + 2 = 5 cells wide. It must change together with the
        // size passed to generate_id.
        w = 5;
    }
    void press(int x, int y, int button)
    {
        midend_process_key(t.me, x, y, button);
        midend_process_key(t.me, x, y, button == LEFT_BUTTON ? LEFT_RELEASE : RIGHT_RELEASE);
    }
    /* A point in cell c, pushed a quarter tile towards its neighbour. */
    void click_towards(int c, int dx, int dy, int button)
    {
        // The grid starts three quarters of a tile in from the edge. With 20-pixel tiles that is
        // 15, so the centre of cell 0 is at 25, and pushing right moves the point to 30.
        int b = ts * 3 / 4;
        press(b + (c % w) * ts + ts / 2 + dx * ts / 4, b + (c / w) * ts + ts / 2 + dy * ts / 4,
              button);
    }
    void key(int k) { midend_process_key(t.me, 0, 0, k); }
};

TEST_F(PairtilePlay, MouseReachesCompletionAndUndoRedoWork)
{
    int ndom = 0;
    /* A press on the exact centre, a diagonal, and the outer edges do nothing. */
    click_towards(0, 0, 0, LEFT_BUTTON);
    click_towards(0, -1, 0, LEFT_BUTTON);
    click_towards(0, 0, -1, LEFT_BUTTON);
    press(1, 1, LEFT_BUTTON);
    EXPECT_EQ(midend_nstates(t.me), 1);
    /* Right press marks an edge between empty cells. */
    click_towards(0, 1, 0, RIGHT_BUTTON);
    EXPECT_EQ(last_move_text(t.me), "E0,1");
    /* Then the solution, clicked from the second cell where it is the left
     * or upper one, so both directions are tried. */
    for (int c = 0; c < (int)aux.size(); c++) {
        if (aux[(size_t)c] == 'R')
            click_towards(c, -1, 0, LEFT_BUTTON);
        else if (aux[(size_t)c] == 'T')
            click_towards(c, 0, 1, LEFT_BUTTON);
        else
            continue;
        ndom++;
    }
    EXPECT_EQ(ndom, 10);
    Board b = replay(t.me, id);
    EXPECT_TRUE(complete(b));
    EXPECT_TRUE(midend_is_flashing(t.me));
    int top = midend_statepos(t.me);

    /* Undo back past the completing move and redo to it again. */
    key('u');
    EXPECT_FALSE(complete(replay(t.me, id)));
    key('u');
    key('r');
    key('r');
    EXPECT_EQ(midend_statepos(t.me), top);
    EXPECT_TRUE(complete(replay(t.me, id)));
}

TEST_F(PairtilePlay, CursorKeysReachCompletion)
{
    /* The first select only shows the cursor. */
    key(CURSOR_SELECT);
    EXPECT_EQ(midend_nstates(t.me), 1);
    /* The cursor stops at the edges. */
    key(CURSOR_UP);
    key(CURSOR_LEFT);
    key(CURSOR_SELECT); /* a cell: nothing */
    EXPECT_EQ(midend_nstates(t.me), 1);
    key(CURSOR_RIGHT);
    key(CURSOR_SELECT2);
    EXPECT_EQ(last_move_text(t.me), "E0,1");
    key(CURSOR_DOWN); /* a corner: nothing */
    key(CURSOR_SELECT);
    EXPECT_EQ(last_move_text(t.me), "E0,1");

    int cx = 1, cy = 1;
    for (int c = 0; c < (int)aux.size(); c++) {
        int tx, ty;
        if (aux[(size_t)c] == 'L') {
            tx = 2 * (c % w) + 1;
            ty = 2 * (c / w);
        } else if (aux[(size_t)c] == 'T') {
            tx = 2 * (c % w);
            ty = 2 * (c / w) + 1;
        } else {
            continue;
        }
        while (cx < tx) { key(CURSOR_RIGHT); cx++; }
        while (cx > tx) { key(CURSOR_LEFT); cx--; }
        while (cy < ty) { key(CURSOR_DOWN); cy++; }
        while (cy > ty) { key(CURSOR_UP); cy--; }
        key(CURSOR_SELECT);
    }
    EXPECT_TRUE(complete(replay(t.me, id)));
    EXPECT_TRUE(midend_is_flashing(t.me));
    key('u');
    EXPECT_FALSE(complete(replay(t.me, id)));
    key('r');
    EXPECT_TRUE(complete(replay(t.me, id)));
}

TEST_F(PairtilePlay, DrawingStaysInsideAndIsReported)
{
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_GE(t.rec.count("update"), 1);
    t.rec.clear();
    /* A move and a cursor (the game has no move animation). */
    click_towards(0, 1, 0, RIGHT_BUTTON);
    key(CURSOR_RIGHT);
    key(CURSOR_DOWN);
    check_frames(t.rec, t.area_w, t.area_h);
    std::string all;
    // Joins the solution into one text, taking each domino from its left or upper cell, so that
    // the board goes from unfinished to complete in a single move and the flash starts at once.
    for (int c = 0; c < (int)aux.size(); c++)
        if (aux[(size_t)c] == 'L' || aux[(size_t)c] == 'T')
            all += (all.empty() ? "D" : ";D") + std::to_string(c) + "," +
                std::to_string(c + (aux[(size_t)c] == 'L' ? 1 : w));
    t.rec.clear();
    ASSERT_EQ(midend_apply_move(t.me, all.c_str()), nullptr);
    ASSERT_TRUE(midend_is_flashing(t.me));
    check_frames(t.rec, t.area_w, t.area_h);
    t.rec.clear();
    midend_timer(t.me, 0.02F);
    ASSERT_TRUE(midend_is_flashing(t.me));
    check_frames(t.rec, t.area_w, t.area_h);
    /* The flash frame draws the dominoes white (colour 4). */
    bool white = false;
    for (auto &r : t.rec.of("rect"))
        white = white || r.args[4] == 4;
    EXPECT_TRUE(white);
    t.rec.clear();
    midend_timer(t.me, 0.2F); /* past the flash: everything back */
    EXPECT_FALSE(midend_is_flashing(t.me));
    check_frames(t.rec, t.area_w, t.area_h);
}

TEST(Pairtile, AreaFitsTheScreenAtEveryPreset)
{
    for (const std::string &n : preset_params(pt())) {
        TestMidend t(pt());
        t.start(generate_id(pt(), n, "fit"));
        EXPECT_LE(t.area_w, 320);
        EXPECT_LE(t.area_h, 240);
        EXPECT_GE(midend_tilesize(t.me), 16) << n; /* numbers stay legible */
        check_frames(t.rec, t.area_w, t.area_h);
    }
}

TEST(Pairtile, SolverReportsAnImpossibleBoard)
{
    /* Every neighbouring pair is 0-1: no place for 0-0 or 1-1. */
    TestMidend t(pt(), false);
    // The numbers alternate like a chessboard. There are three of each, so the description passes
    // the balance check even though no layout exists.
    t.start("1:010101");
    EXPECT_STREQ(midend_solve(t.me), "Unable to find a solution");
    EXPECT_EQ(midend_nstates(t.me), 1);
}

TEST(Pairtile, SaveFileRoundTrip)
{
    TestMidend t(pt(), false);
    t.start(SMALL);
    ASSERT_EQ(midend_apply_move(t.me, "D0,3;E1,2"), nullptr);
    std::string data = serialise(t.me);
    TestMidend u(pt(), false);
    // The second mid-end was given no game, so the numbers and the moves must both come from the
    // saved data.
    ASSERT_EQ(deserialise(u.me, data), nullptr);
    Board a = replay(t.me, SMALL), b = replay(u.me, SMALL);
    EXPECT_EQ(a.partner, b.partner);
    EXPECT_EQ(a.marks, b.marks);
}

}  // namespace

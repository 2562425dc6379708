/*
 * Latin squares: the generator (validity, determinism, its random draws),
 * the check, each deduction step on a hand-built candidate table, the
 * recursion's use of the caller's solve function, and the generic
 * driver's difficulty on puzzles that need each level.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "latin.h"
#include "orvanix.h"

namespace {

random_state *seeded(const std::string &s)
{
    return random_new(s.data(), (int)s.size());
}

std::string state_text(random_state *rs)
{
    char *t = random_state_encode(rs);
    std::string r = t;
    sfree(t);
    return r;
}

bool is_latin(const digit *g, int o)
{
    for (int i = 0; i < o; i++) {
        std::vector<int> rowseen(o + 1, 0), colseen(o + 1, 0);
        for (int j = 0; j < o; j++) {
            int a = g[i * o + j], b = g[j * o + i];
            if (a < 1 || a > o || b < 1 || b > o || rowseen[a]++ || colseen[b]++)
                return false;
        }
    }
    return true;
}

/* Grid from rows of digit characters. */
std::vector<digit> parse(const std::vector<std::string> &rows)
{
    std::vector<digit> g;
    for (const std::string &r : rows)
        for (char c : r)
            g.push_back((digit)(c - '0'));
    return g;
}

/* Plain backtracking: counts completions (up to 2), keeping the first. */
int count_solutions(std::vector<digit> &g, int o, std::vector<digit> *first, int pos = 0)
{
    while (pos < o * o && g[pos])
        pos++;
    if (pos == o * o) {
        if (first && first->empty())
            *first = g;
        return 1;
    }
    int x = pos % o, y = pos / o, found = 0;
    for (int d = 1; d <= o && found < 2; d++) {
        bool ok = true;
        for (int i = 0; i < o && ok; i++)
            ok = g[y * o + i] != d && g[i * o + x] != d;
        if (!ok)
            continue;
        g[pos] = (digit)d;
        found += count_solutions(g, o, first, pos + 1);
        g[pos] = 0;
    }
    return found;
}

/* A snapshot of the candidate table, to see exactly what a step changed. */
std::vector<unsigned char> cube_of(const struct latin_solver &s)
{
    return std::vector<unsigned char>(s.candidates, s.candidates + s.o * s.o * s.o);
}

int cpos(int o, int x, int y, int n)
{
    return (x * o + y) * o + n - 1;
}

/* Leaves only the listed digits possible at (x, y). */
void restrict_cell(struct latin_solver &s, int x, int y, std::vector<int> keep)
{
    for (int n = 1; n <= s.o; n++)
        s.candidates[cpos(s.o, x, y, n)] = 0;
    for (int n : keep)
        s.candidates[cpos(s.o, x, y, n)] = 1;
}

} // namespace

/* ---------------------------------------------------------------------- */

TEST(LatinGenerate, ValidAndDeterministicForOrdersOneToTwelve)
{
    for (int o = 1; o <= 12; o++)
        for (int seed = 0; seed < 25; seed++) {
            SCOPED_TRACE(testing::Message() << "order " << o << " seed " << seed);
            std::string s = "latin" + std::to_string(seed);
            random_state *rs = seeded(s);
            digit *sq = latin_generate(o, rs);
            ASSERT_TRUE(is_latin(sq, o));
            EXPECT_EQ(latin_check(sq, o), 0);

            random_state *rs2 = seeded(s);
            digit *again = latin_generate(o, rs2);
            EXPECT_EQ(memcmp(sq, again, (size_t)o * o), 0);
            EXPECT_EQ(state_text(rs), state_text(rs2));

            sfree(again);
            sfree(sq);
            random_free(rs2);
            random_free(rs);
        }

    random_state *rs = seeded("one");
    digit *sq = latin_generate(1, rs);
    EXPECT_EQ(sq[0], 1);
    sfree(sq);
    random_free(rs);
}

TEST(LatinGenerate, RandomDrawsAndFirstRow)
{
    /* The generator takes one shuffle for the row order and two per row
     * (columns, then digits). With nothing placed yet, the matching in
     * edge order pairs column vertex j with digit vertex j, so the first
     * row filled is fixed by those draws alone. */
    for (int o : {2, 5, 9}) {
        SCOPED_TRACE(testing::Message() << "order " << o);
        random_state *rs = seeded("draws" + std::to_string(o));
        random_state *replay = random_state_decode(state_text(rs).c_str());
        ASSERT_NE(replay, nullptr);

        digit *sq = latin_generate(o, rs);

        std::vector<int> rows(o), cols(o), nums(o);
        for (int i = 0; i < o; i++)
            rows[i] = i;
        shuffle(rows.data(), o, sizeof(int), replay);
        for (int r = 0; r < o; r++) {
            for (int i = 0; i < o; i++)
                cols[i] = nums[i] = i;
            shuffle(cols.data(), o, sizeof(int), replay);
            shuffle(nums.data(), o, sizeof(int), replay);
            if (r == 0) {
                for (int j = 0; j < o; j++) {
                    int d = 0;
                    while (nums[d] != j)
                        d++;
                    EXPECT_EQ(sq[rows[0] * o + cols[j]], d + 1) << "column vertex " << j;
                }
            }
        }
        EXPECT_EQ(state_text(rs), state_text(replay));

        sfree(sq);
        random_free(replay);
        random_free(rs);
    }
}

TEST(LatinCheck, CountsValuesOverTheWholeGrid)
{
    struct Case {
        int o;
        std::vector<std::string> rows;
        int want;
    };
    const Case cases[] = {
        {3, {"123", "231", "312"}, 0},
        {1, {"1"}, 0},
        {3, {"123", "123", "123"}, 0}, /* rows repeat, but each value 3 times */
        {3, {"123", "231", "311"}, 1}, /* 1 four times, 2 twice */
        {3, {"123", "231", "310"}, 1}, /* an empty cell is a fourth value */
        {2, {"12", "23"}, 1},          /* three values */
        {2, {"11", "11"}, 1},          /* one value */
    };
    for (const Case &c : cases) {
        std::vector<digit> g = parse(c.rows);
        EXPECT_EQ(latin_check(g.data(), c.o), c.want) << c.rows[0] << "/" << c.rows[1];
    }
}

/* ---------------------------------------------------------------------- */

TEST(LatinSolver, SetUpPlacingAndSinglePositions)
{
    /* Givens are placed: each rules its digit out of its row and column. */
    std::vector<digit> g = parse({"100", "000", "000"});
    struct latin_solver s;
    latin_solver_alloc(&s, g.data(), 3);
    for (int i = 1; i < 3; i++) {
        EXPECT_FALSE(s.candidates[cpos(3, 0, i, 1)]);
        EXPECT_FALSE(s.candidates[cpos(3, i, 0, 1)]);
        EXPECT_TRUE(s.candidates[cpos(3, i, i, 1)]);
    }
    EXPECT_FALSE(s.candidates[cpos(3, 0, 0, 2)]);
    EXPECT_TRUE(s.row[0 * 3 + 0]);
    EXPECT_TRUE(s.col[0 * 3 + 0]);
    EXPECT_FALSE(s.row[1 * 3 + 0]);

    /* Digit 1 in column 0 can only be in the filled cell: no progress. */
    std::vector<unsigned char> before = cube_of(s);
    EXPECT_EQ(latin_solver_elim(&s, cpos(3, 0, 0, 1), 3), 0);
    EXPECT_EQ(cube_of(s), before);

    /* A single remaining place for an empty cell is filled. */
    restrict_cell(s, 1, 1, {3});
    EXPECT_EQ(latin_solver_elim(&s, cpos(3, 1, 1, 1), 1), 1);
    EXPECT_EQ(g[1 * 3 + 1], 3);
    EXPECT_TRUE(s.row[1 * 3 + 2]);

    /* Nowhere left is impossible. */
    restrict_cell(s, 2, 2, {});
    EXPECT_EQ(latin_solver_elim(&s, cpos(3, 2, 2, 1), 1), -1);
    latin_solver_free(&s);

    /* One pass of single positions: rows before columns before cells. In
     * this grid row 0 lacks only 3, at (2, 0). */
    std::vector<digit> h = parse({"120", "000", "000"});
    latin_solver_alloc(&s, h.data(), 3);
    EXPECT_EQ(latin_solver_diff_simple(&s), 1);
    EXPECT_EQ(h, parse({"123", "000", "000"}));
    latin_solver_free(&s);
}

TEST(LatinSolver, SetEliminationOnARow)
{
    /* Order 4: two cells of row 0 can only hold {1, 2}, so the other two
     * lose 1 and 2, and nothing else changes. */
    std::vector<digit> g(16, 0);
    struct latin_solver s;
    latin_solver_alloc(&s, g.data(), 4);
    struct latin_solver_scratch *sc = latin_solver_new_scratch(&s);
    restrict_cell(s, 0, 0, {1, 2});
    restrict_cell(s, 1, 0, {1, 2});

    std::vector<unsigned char> want = cube_of(s);
    for (int x = 2; x < 4; x++)
        for (int n = 1; n <= 2; n++)
            want[cpos(4, x, 0, n)] = 0;

    EXPECT_EQ(latin_solver_diff_set(&s, sc, 1), 0); /* not a digit-plane fact */
    EXPECT_EQ(latin_solver_diff_set(&s, sc, 0), 1);
    EXPECT_EQ(cube_of(s), want);
    EXPECT_EQ(latin_solver_diff_set(&s, sc, 0), 0); /* nothing more */

    /* Three cells sharing two values cannot be filled. */
    restrict_cell(s, 2, 1, {3, 4});
    restrict_cell(s, 2, 2, {3, 4});
    restrict_cell(s, 2, 3, {3, 4});
    EXPECT_EQ(latin_solver_set(&s, sc, cpos(4, 2, 0, 1), 4, 1), -1);

    latin_solver_free_scratch(sc);
    latin_solver_free(&s);

    /* A digit with one place left in a column is a single position, not a
     * set: the set step leaves it to the single-position step. */
    std::vector<digit> h(16, 0);
    latin_solver_alloc(&s, h.data(), 4);
    sc = latin_solver_new_scratch(&s);
    for (int y = 1; y < 4; y++)
        s.candidates[cpos(4, 0, y, 1)] = 0;
    want = cube_of(s);
    EXPECT_EQ(latin_solver_set(&s, sc, cpos(4, 0, 0, 1), 4, 1), 0);
    EXPECT_EQ(cube_of(s), want);
    latin_solver_free_scratch(sc);
    latin_solver_free(&s);
}

TEST(LatinSolver, SetEliminationAcrossADigit)
{
    /* Digit 1 fits rows 0 and 1 only in columns 0 and 1, so those columns
     * cannot have it in rows 2 and 3. A fact about one digit's positions,
     * invisible to the row and column slices. */
    std::vector<digit> g(16, 0);
    struct latin_solver s;
    latin_solver_alloc(&s, g.data(), 4);
    struct latin_solver_scratch *sc = latin_solver_new_scratch(&s);
    for (int x = 2; x < 4; x++)
        for (int y = 0; y < 2; y++)
            s.candidates[cpos(4, x, y, 1)] = 0;

    std::vector<unsigned char> want = cube_of(s);
    for (int x = 0; x < 2; x++)
        for (int y = 2; y < 4; y++)
            want[cpos(4, x, y, 1)] = 0;

    EXPECT_EQ(latin_solver_diff_set(&s, sc, 0), 0);
    EXPECT_EQ(latin_solver_diff_set(&s, sc, 1), 1);
    EXPECT_EQ(cube_of(s), want);

    latin_solver_free_scratch(sc);
    latin_solver_free(&s);
}

TEST(LatinSolver, ForcingChain)
{
    /* S = (0,0) is 1 or 2; T = (0,1) is 2 or 3; U = (1,1) is 3 or 1. If S
     * is not 1 it is 2, so T is 3 and U is 1, and then (1,0) is not 1;
     * if S is 1, (1,0) is not 1 either. Exactly that one flag goes. */
    std::vector<digit> g(16, 0);
    struct latin_solver s;
    latin_solver_alloc(&s, g.data(), 4);
    struct latin_solver_scratch *sc = latin_solver_new_scratch(&s);
    restrict_cell(s, 0, 0, {1, 2});
    restrict_cell(s, 0, 1, {2, 3});
    restrict_cell(s, 1, 1, {1, 3});

    std::vector<unsigned char> want = cube_of(s);
    want[cpos(4, 1, 0, 1)] = 0;
    EXPECT_EQ(latin_solver_forcing(&s, sc), 1);
    EXPECT_EQ(cube_of(s), want);

    latin_solver_free_scratch(sc);
    latin_solver_free(&s);

    /* No two-candidate cells, no chains. */
    std::vector<digit> e(16, 0);
    latin_solver_alloc(&s, e.data(), 4);
    sc = latin_solver_new_scratch(&s);
    EXPECT_EQ(latin_solver_forcing(&s, sc), 0);
    latin_solver_free_scratch(sc);
    latin_solver_free(&s);
}

/* ---------------------------------------------------------------------- */

namespace {

/* A solve function that records its calls and answers from a script; a
 * "solution" fills the grid with a marker so the copy can be seen. */
struct Hook {
    std::vector<int> script;
    std::vector<std::vector<digit>> grids;
    std::vector<int> orders, diffs;
    std::vector<void *> ctxs;
};

int hook_fn(digit *grid, int o, int maxdiff, void *ctx)
{
    Hook *h = (Hook *)ctx;
    h->grids.emplace_back(grid, grid + o * o);
    h->orders.push_back(o);
    h->diffs.push_back(maxdiff);
    h->ctxs.push_back(ctx);
    int ret = h->script[h->grids.size() - 1];
    if (ret != diff_impossible && ret != diff_ambiguous)
        for (int i = 0; i < o * o; i++)
            if (!grid[i])
                grid[i] = (digit)(h->grids.size() + 4); /* 5, 6, ...: which call */
    return ret;
}

} // namespace

TEST(LatinSolver, RecursionUsesTheCallersSolveFunction)
{
    /* Order 4 with row 1 starting 1, 2: the first cell in row order with
     * the fewest candidates is (2, 1), holding 3 or 4. */
    const std::vector<digit> puzzle = parse({"0000", "1200", "0000", "0000"});
    const int cell = 1 * 4 + 2;

    struct Case {
        int diff;
        std::vector<int> script;
        int want, calls, marker; /* marker: which call's grid is kept, 0 none */
    };
    const Case cases[] = {
        {diff_recursive, {diff_impossible, 2}, 1, 2, 2},        /* one solution */
        {diff_recursive, {1, diff_impossible}, 1, 2, 1},
        {diff_recursive, {diff_impossible, diff_impossible}, -1, 2, 0},
        {diff_recursive, {3, 1}, 2, 2, 1},                      /* two: first kept */
        {diff_recursive, {diff_ambiguous, 1}, 2, 1, 0},         /* stops at once */
        {diff_recursive, {diff_impossible, diff_ambiguous}, 2, 2, 0},
        {diff_ambiguous, {2, 2}, 2, 1, 1},                      /* any solution will do */
        {diff_ambiguous, {diff_impossible, 2}, 2, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "diff " << c.diff << " script " << c.script[0]
                                        << "," << c.script[1]);
        std::vector<digit> g = puzzle;
        struct latin_solver s;
        latin_solver_alloc(&s, g.data(), 4);
        Hook h;
        h.script = c.script;
        EXPECT_EQ(latin_solver_recurse(&s, c.diff, hook_fn, &h), c.want);
        ASSERT_EQ((int)h.grids.size(), c.calls);
        for (int i = 0; i < c.calls; i++) {
            /* Each trial is the solver's grid with one candidate, in order. */
            std::vector<digit> expect = puzzle;
            expect[cell] = (digit)(3 + i);
            EXPECT_EQ(h.grids[i], expect);
            EXPECT_EQ(h.orders[i], 4);
            EXPECT_EQ(h.diffs[i], c.diff);
            EXPECT_EQ(h.ctxs[i], (void *)&h);
        }
        if (c.marker) {
            EXPECT_EQ(g[cell], 2 + c.marker);
            EXPECT_EQ(g[0], 4 + c.marker);
        } else {
            EXPECT_EQ(g, puzzle);
        }
        latin_solver_free(&s);
    }

    /* A full grid has nothing to try. */
    std::vector<digit> full = parse({"12", "21"});
    struct latin_solver s;
    latin_solver_alloc(&s, full.data(), 2);
    Hook h;
    EXPECT_EQ(latin_solver_recurse(&s, diff_recursive, hook_fn, &h), 0);
    EXPECT_TRUE(h.grids.empty());
    latin_solver_free(&s);
}

/* ---------------------------------------------------------------------- */

namespace {

/* Game-style drivers built from the steps, each missing one of them, to
 * show that a puzzle needs that step. */
enum Missing { NO_FORCING, NO_DIGIT_PLANES };

bool solves_without(std::vector<digit> g, int o, Missing missing)
{
    struct latin_solver s;
    latin_solver_alloc(&s, g.data(), o);
    struct latin_solver_scratch *sc = latin_solver_new_scratch(&s);
    int r;
    for (;;) {
        do
            r = latin_solver_diff_simple(&s);
        while (r > 0);
        if (r < 0)
            break;
        if ((r = latin_solver_diff_set(&s, sc, 0)) != 0) {
            if (r < 0)
                break;
            continue;
        }
        if (missing != NO_DIGIT_PLANES && (r = latin_solver_diff_set(&s, sc, 1)) != 0) {
            if (r < 0)
                break;
            continue;
        }
        if (missing != NO_FORCING && latin_solver_forcing(&s, sc))
            continue;
        break;
    }
    latin_solver_free_scratch(sc);
    latin_solver_free(&s);
    for (digit d : g)
        if (!d)
            return false;
    return r >= 0;
}

} // namespace

TEST(LatinSolver, DriverReportsTheDifficultyUsed)
{
    struct Case {
        const char *what;
        std::vector<std::string> rows;
        int want;
    };
    const Case cases[] = {
        {"single positions", {"0001", "0130", "0000", "3004"}, diff_simple},
        {"sets in rows and columns",
         {"046502", "062000", "104000", "003020", "400000", "030006"}, diff_set},
        {"forcing chains", {"34000", "00500", "12000", "00040", "00012"}, diff_extreme},
        {"sets across a digit",
         {"1000070", "0100200", "7000014", "0050130", "3046020", "0030000", "4300062"},
         diff_extreme},
        {"recursion", {"00100", "00240", "50020", "03000", "00004"}, diff_recursive},
        {"recursion", {"000500", "146000", "020106", "000040", "250060", "503020"},
         diff_recursive},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int o = (int)c.rows.size();
        std::vector<digit> puzzle = parse(c.rows);

        /* The fixture has exactly one solution. */
        std::vector<digit> tmp = puzzle, solution;
        ASSERT_EQ(count_solutions(tmp, o, &solution), 1);

        for (int maxdiff = 1; maxdiff <= diff_recursive; maxdiff++) {
            std::vector<digit> g = puzzle;
            int r = latin_solver(g.data(), o, maxdiff, nullptr);
            if (maxdiff < c.want) {
                EXPECT_EQ(r, diff_unfinished) << "limit " << maxdiff;
                /* Whatever it did place is right. */
                for (int i = 0; i < o * o; i++)
                    EXPECT_TRUE(g[i] == 0 || g[i] == solution[i]) << "cell " << i;
            } else {
                EXPECT_EQ(r, c.want) << "limit " << maxdiff;
                EXPECT_EQ(g, solution);
            }
        }
    }

    /* The two level-3 fixtures each need their own step. */
    EXPECT_FALSE(solves_without(parse(cases[2].rows), 5, NO_FORCING));
    EXPECT_TRUE(solves_without(parse(cases[2].rows), 5, NO_DIGIT_PLANES));
    EXPECT_FALSE(solves_without(parse(cases[3].rows), 7, NO_DIGIT_PLANES));
    EXPECT_TRUE(solves_without(parse(cases[3].rows), 7, NO_FORCING));
}

TEST(LatinSolver, DriverReportsImpossibleAndAmbiguous)
{
    /* (2, 0) must be 3, which column 2 already has. */
    std::vector<digit> g = parse({"120", "003", "000"});
    EXPECT_EQ(latin_solver(g.data(), 3, diff_recursive, nullptr), diff_impossible);

    /* An empty square has many completions: trial finds two. */
    for (int o : {2, 3, 4}) {
        std::vector<digit> e(o * o, 0);
        EXPECT_EQ(latin_solver(e.data(), o, diff_recursive, nullptr), diff_ambiguous);
        std::vector<digit> e2(o * o, 0);
        EXPECT_EQ(latin_solver(e2.data(), o, diff_extreme, nullptr), diff_unfinished);
    }

    /* A full valid square is finished at the lowest level. */
    std::vector<digit> f = parse({"123", "231", "312"});
    EXPECT_EQ(latin_solver(f.data(), 3, diff_simple, nullptr), diff_simple);

    /* Order 1, empty: a single position. */
    digit one = 0;
    EXPECT_EQ(latin_solver(&one, 1, diff_simple, nullptr), diff_simple);
    EXPECT_EQ(one, 1);
}

TEST(LatinSolverDeathTest, ProgrammingErrors)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#endif
    std::vector<digit> g(9, 0);
    EXPECT_DEATH(latin_solver(g.data(), 3, diff_recursive + 1, nullptr),
                 "maxdiff <= diff_recursive");
    std::vector<digit> dup = parse({"110", "000", "000"});
    struct latin_solver s;
    EXPECT_DEATH(latin_solver_alloc(&s, dup.data(), 3), "cube");
    std::vector<digit> big = parse({"400", "000", "000"});
    EXPECT_DEATH(latin_solver_alloc(&s, big.data(), 3), "n <= o");
}

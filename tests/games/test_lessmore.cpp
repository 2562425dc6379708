/*
 * Lessmore: generated puzzles have one solution and are graded exactly;
 * the checker marks repeated digits and broken signs; pencil marks, the
 * hint move and digit entry above 9; play through the mid-end with the
 * pointer and with cursor keys; drawing stays inside the puzzle and is
 * reported; every malformed input is refused.
 *
 * Descriptions are read by the test's own parser, solutions counted by
 * its own backtracking search and the hint compared with its own
 * propagation, so the game's solver is checked against something
 * independent of it.
 *
 * Set ORVANIX_LONG_TESTS=1 for the long sweep (60 seeds of every preset,
 * four times as many of every difficulty on the small orders).
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../../games/lessmore_solver.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

// Short names for two grader results that are not difficulties: no solution exists, or the
// permitted techniques ran out before the grid was full.
const int RES_IMPOSSIBLE = DIFF_IMPOSSIBLE, RES_UNFINISHED = DIFF_UNFINISHED;
// Colour numbers as they appear in recorded drawing calls. The tests compare them with argument 5
// of a text call and argument 4 of a line call, so they must match the game's own palette order.
const int COL_TEXT = 2, COL_GUESS = 3, COL_ERROR = 4, COL_PENCIL = 5;

const game *lm()
{
    // Looked up on the first call and kept, so every test shares one game table.
    static const game *g = find_game("lessmore");
    return g;
}

/* ---------------------------------------------------------------------- */
/* The test's own model.                                                  */

/* Directions: up, right, down, left. */
const int DX[4] = {0, 1, 0, -1}, DY[4] = {-1, 0, 1, 0};

// Cells are numbered row by row, k = y * o + x, in both vectors. The bits of greater follow DX and
// DY: 1 up, 2 right, 4 down, 8 left. A sign is stored only at its greater cell, so the smaller
// neighbour holds no trace of it.
struct Puzzle {
    int o = 0;
    std::vector<int> given;  /* 0 = empty */
    std::vector<int> greater; /* bit d: this cell is greater than its neighbour in d */
};

// Walks the text once, with cell as the next cell to fill. For order 3, "cR,0,0D,0,0,0" skips
// cells 0 to 2, gives cell 3 no digit but a sign to the right, leaves cell 4 empty, puts a
// downward sign on cell 5 and ends with cell at 9.
Puzzle read_desc(int o, const std::string &desc)
{
    Puzzle z;
    z.o = o;
    z.given.assign((size_t)(o * o), 0);
    z.greater.assign((size_t)(o * o), 0);
    size_t i = 0;
    int cell = 0;
    // A character that fits none of the inner steps is not consumed, but cell still grows on each
    // round, so the bound check below ends the loop on malformed text.
    while (i < desc.size()) {
        while (i < desc.size() && desc[i] >= 'a' && desc[i] <= 'z')
            cell += desc[i++] - 'a' + 1;
        // A run of empty cells may end the text, as in "i" for order 3, and then no cell follows
        // it.
        if (i >= desc.size())
            break;
        // Stays 0 when a sign letter follows a run directly, which is the same as an explicit
        // empty cell.
        int v = 0;
        while (i < desc.size() && isdigit((unsigned char)desc[i]))
            v = v * 10 + (desc[i++] - '0');
        EXPECT_LT(cell, o * o) << desc;
        // EXPECT_LT only records the failure and carries on, so this return is what keeps the
        // writes below inside the vectors.
        if (cell >= o * o)
            return z;
        z.given[(size_t)cell] = v;
        while (i < desc.size() && desc[i] >= 'A' && desc[i] <= 'Z') {
            const char *dirs = "URDL";
            // The position in "URDL" is the direction number: 'D' is found at offset 2 and sets
            // bit 4, matching DX[2] and DY[2].
            const char *d = std::strchr(dirs, desc[i++]);
            EXPECT_NE(d, nullptr) << desc;
            if (d)
                z.greater[(size_t)cell] |= 1 << (d - dirs);
        }
        cell++;
        if (i < desc.size() && desc[i] == ',')
            i++;
    }
    // Trailing runs have been added to cell too, so this holds exactly when the text describes the
    // whole grid, neither short nor long.
    EXPECT_EQ(cell, o * o) << desc;
    return z;
}

/* "o:desc" or "od?:desc". */
Puzzle read_id(const std::string &id)
{
    // Whatever stands between the order and the colon is ignored, because atoi stops at the first
    // character that is not a digit: "5dk:..." gives 5.
    size_t colon = id.find(':');
    return read_desc(std::atoi(id.c_str()), id.substr(colon + 1));
}

/* Empty when the grid is a solution, else what is wrong. */
std::string rule_violation(const Puzzle &z, const std::vector<int> &g)
{
    // Checks size first, then digit range, then repeats, then givens and signs. Each stage relies
    // on the one before it: the size makes the indexing valid, and the range makes the digits
    // usable as indexes into the counters.
    int o = z.o;
    if ((int)g.size() != o * o)
        return "wrong size";
    for (int i = 0; i < o; i++) {
        // One extra element lets a digit index its counter directly; element 0 stays unused.
        std::vector<int> inrow((size_t)o + 1, 0), incol((size_t)o + 1, 0);
        for (int j = 0; j < o; j++) {
            // Row i and column i are walked together, r along the row and c down the column, so
            // "line i" in the message below may mean either.
            int r = g[(size_t)(i * o + j)], c = g[(size_t)(j * o + i)];
            if (r < 1 || r > o || c < 1 || c > o)
                return "digit out of range";
            // The increment yields the old count, so the second appearance of a digit is the one
            // that reports.
            if (inrow[(size_t)r]++ || incol[(size_t)c]++)
                return "repeated digit in line " + std::to_string(i);
        }
    }
    for (int k = 0; k < o * o; k++) {
        if (z.given[(size_t)k] && z.given[(size_t)k] != g[(size_t)k])
            return "given digit changed";
        for (int d = 0; d < 4; d++)
            if (z.greater[(size_t)k] & (1 << d)) {
                // Turns the cell number back into coordinates before stepping, so that a sign on
                // the right edge is caught and does not wrap into the next row.
                int x = k % o + DX[d], y = k / o + DY[d];
                if (x < 0 || y < 0 || x >= o || y >= o)
                    return "sign off the grid";
                // Equal digits break a sign as well, since the greater cell must be strictly
                // greater.
                if (g[(size_t)(y * o + x)] >= g[(size_t)k])
                    return "sign broken at " + std::to_string(k);
            }
    }
    return "";
}

/* Solutions of the puzzle, counted up to limit; the first is kept. A
 * search over candidate sets (bit v for digit v), narrowed at every node
 * by the lines and by the signs' bounds until nothing changes. */
struct Counter {
    // Held by reference, so the puzzle must outlive the counter.
    const Puzzle &z;
    int o, limit, found = 0;
    std::vector<int> first;
    Counter(const Puzzle &zz, int lim) : z(zz), o(zz.o), limit(lim) {}

    // m & (m - 1) clears the lowest set bit, so the result is zero only for one bit or none; the
    // first test rules out none.
    static bool single(unsigned m) { return m && !(m & (m - 1)); }

    // Returns false as soon as a cell has no candidate or a digit has no place in a line. The sets
    // only ever lose bits, so the loop ends, and on true each cell still has at least one
    // candidate.
    bool narrow(std::vector<unsigned> &m) const
    {
        bool changed = true;
        while (changed) {
            changed = false;
            for (int k = 0; k < o * o; k++) {
                if (!m[(size_t)k])
                    return false;
                if (!single(m[(size_t)k]))
                    continue;
                int x = k % o, y = k / o;
                for (int i = 0; i < o; i++) {
                    // Handles the cell at offset i in the row and the one at offset i in the
                    // column. Cell k lies in both lines and must not strike out its own digit.
                    for (int kk : {y * o + i, i * o + x}) {
                        if (kk != k && (m[(size_t)kk] & m[(size_t)k])) {
                            // This may empty the other set. The change forces another pass, and
                            // that pass finds the empty set and fails.
                            m[(size_t)kk] &= ~m[(size_t)k];
                            changed = true;
                        }
                    }
                }
            }
            /* A digit with one place left in a line goes there. */
            for (int line = 0; line < 2 * o; line++)
                for (int v = 1; v <= o; v++) {
                    int where = -1, n = 0;
                    // Two places are enough to know the digit is not forced, so counting stops
                    // there.
                    for (int i = 0; i < o && n < 2; i++) {
                        int k = line < o ? line * o + i : i * o + (line - o);
                        if (m[(size_t)k] & (1u << v)) {
                            where = k;
                            n++;
                        }
                    }
                    if (n == 0)
                        return false;
                    if (n == 1 && m[(size_t)where] != (1u << v)) {
                        m[(size_t)where] = 1u << v;
                        changed = true;
                    }
                }
            for (int k = 0; k < o * o; k++)
                for (int d = 0; d < 4; d++) {
                    if (!(z.greater[(size_t)k] & (1 << d)))
                        continue;
                    // There is no bounds test here: the signs must already be known to stay on the
                    // grid. check_generated has the description validated before it builds a
                    // Counter.
                    int l = (k / o + DY[d]) * o + k % o + DX[d];
                    unsigned gm = m[(size_t)k], lm = m[(size_t)l];
                    // The bit scans below are undefined for zero, so an empty set has to be dealt
                    // with first.
                    if (!gm || !lm)
                        return false;
                    // hi is the largest digit the greater cell can still hold, lo the smallest the
                    // lesser cell can.
                    int hi = 31 - __builtin_clz(gm), lo = __builtin_ctz(lm);
                    // The greater cell loses lo and everything below it, the lesser cell hi and
                    // everything above it. With both sets at {1,2,3}, lo is 1 and hi is 3: the
                    // masks 3 and 7 leave {2,3} for the greater cell and {1,2} for the lesser.
                    unsigned ng = gm & ~((2u << lo) - 1), nl = lm & ((1u << hi) - 1);
                    if (ng != gm || nl != lm) {
                        m[(size_t)k] = ng;
                        m[(size_t)l] = nl;
                        changed = true;
                    }
                }
        }
        return true;
    }

    // The sets are passed by value, so narrowing in one branch leaves the caller's sets as they
    // were and nothing has to be undone on the way back.
    void search(std::vector<unsigned> m)
    {
        if (!narrow(m))
            return;
        // 99 is more than the bits of a mask, so the first undecided cell is always taken.
        // Branching on the cell with the fewest candidates keeps the tree small.
        int best = -1, bestn = 99;
        for (int k = 0; k < o * o; k++) {
            int n = __builtin_popcount(m[(size_t)k]);
            if (n > 1 && n < bestn) {
                bestn = n;
                best = k;
            }
        }
        // No cell has two candidates and narrow() has excluded empty ones, so the grid is
        // complete.
        if (best < 0) {
            std::vector<int> g((size_t)(o * o));
            for (int k = 0; k < o * o; k++)
                g[(size_t)k] = __builtin_ctz(m[(size_t)k]);
            // The finished grid is judged again by the plain rules, so a count never rests on the
            // narrowing alone. The increment happens only for a valid grid, and only the first one
            // is copied.
            if (rule_violation(z, g).empty() && found++ == 0)
                first = g;
            return;
        }
        // Testing found here as well makes all levels of the recursion stop once the limit is
        // reached.
        for (int v = 1; v <= o && found < limit; v++)
            if (m[(size_t)best] & (1u << v)) {
                std::vector<unsigned> c = m;
                c[(size_t)best] = 1u << v;
                search(c);
            }
    }
    // Call once per object, because found is not reset. The result is capped at limit: with a
    // limit of 2, an answer of 2 means "more than one".
    int run()
    {
        // Bits 1 to o are set and bit 0 stays clear, so that digit v is bit v. For order 4 this is
        // 15 << 1 = 30, binary 11110.
        std::vector<unsigned> m((size_t)(o * o), ((1u << o) - 1) << 1);
        for (int k = 0; k < o * o; k++) {
            int v = z.given[(size_t)k];
            // A given above the order becomes an empty set, which makes narrow() fail at once and
            // the count 0.
            if (v)
                m[(size_t)k] = v >= 1 && v <= o ? 1u << v : 0;
        }
        search(m);
        return found;
    }
};

// Below order 10 a character is its own digit. From order 10 up the characters start at '0' for 1,
// so '9' is 10, 'A' is 11 and 'B' is 12. Anything else, including '.' and lower case, gives 0,
// which rule_violation then reports as out of range.
int char_digit(char c, int o)
{
    if (o < 10)
        return c >= '1' && c <= '9' ? c - '0' : 0;
    if (c >= '0' && c <= '9')
        return c - '0' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 11;
    return 0;
}

// Reads "S" followed by one character per cell, row by row. The length is not checked here: a grid
// of the wrong size is caught when the caller compares it or passes it to rule_violation.
std::vector<int> read_solve_move(const std::string &m, int o)
{
    std::vector<int> g;
    EXPECT_EQ(m[0], 'S') << m;
    for (size_t i = 1; i < m.size(); i++)
        g.push_back(char_digit(m[i], o));
    return g;
}

/* The candidates single positions and sign bounds leave, by propagation
 * to a fixed point: cand[k] bit v for digit v. */
std::vector<unsigned> easy_candidates(const Puzzle &z, const std::vector<int> &digits)
{
    // Uses the same three deductions as Counter::narrow but never branches and never gives up: a
    // contradiction simply leaves empty sets in the result. This is the reference that the hint
    // move is compared with.
    int o = z.o;
    unsigned all = ((1u << o) - 1) << 1;
    std::vector<unsigned> cand((size_t)(o * o), all);
    for (int k = 0; k < o * o; k++)
        if (digits[(size_t)k])
            cand[(size_t)k] = 1u << digits[(size_t)k];
    auto single = [](unsigned c) { return c && !(c & (c - 1)); };
    bool progress = true;
    while (progress) {
        progress = false;
        // Intersects a cell's set with c and notes progress only when a bit really went away.
        // Without that test the outer loop would never end.
        auto restrict_to = [&](int k, unsigned c) {
            if ((cand[(size_t)k] & c) != cand[(size_t)k]) {
                cand[(size_t)k] &= c;
                progress = true;
            }
        };
        for (int k = 0; k < o * o; k++) {
            if (!single(cand[(size_t)k]))
                continue;
            int x = k % o, y = k / o;
            for (int i = 0; i < o; i++) {
                // The cell's own position is skipped in each line, as it would otherwise remove
                // its only candidate.
                if (i != x)
                    restrict_to(y * o + i, ~cand[(size_t)k]);
                if (i != y)
                    restrict_to(i * o + x, ~cand[(size_t)k]);
            }
        }
        for (int line = 0; line < 2 * o; line++)
            for (int v = 1; v <= o; v++) {
                int where = -1, n = 0;
                for (int i = 0; i < o; i++) {
                    int k = line < o ? line * o + i : i * o + (line - o);
                    if (cand[(size_t)k] & (1u << v)) {
                        where = k;
                        n++;
                    }
                }
                // A digit with no place left gives n = 0 and is passed over, unlike in the
                // counting search, where it ends the branch.
                if (n == 1)
                    restrict_to(where, 1u << v);
            }
        for (int k = 0; k < o * o; k++)
            for (int d = 0; d < 4; d++) {
                if (!(z.greater[(size_t)k] & (1 << d)))
                    continue;
                int l = (k / o + DY[d]) * o + k % o + DX[d];
                unsigned gc = cand[(size_t)k], lc = cand[(size_t)l];
                // Empty sets can survive here, and the bit scans need a nonzero value.
                if (!gc || !lc)
                    continue;
                int hi = 31 - __builtin_clz(gc), lo = __builtin_ctz(lc);
                // Keeps only digits above lo for the greater cell, then only digits below hi for
                // the lesser. Both bounds were read before either set changed; whatever a change
                // makes possible is picked up in the next round.
                restrict_to(k, ~((2u << lo) - 1));
                restrict_to(l, (1u << hi) - 1);
            }
    }
    return cand;
}

// The expected name, encoding, order and difficulty of a preset. diff counts from 0 in the order
// of the difficulty list: Trivial, Easy, Tricky, Extreme, Recursive.
struct PresetRow {
    const char *name, *enc;
    int o, diff;
};
// The order of the rows matters, because the parameter test compares them with the game's own list
// by position.
const PresetRow presets[] = {
    {"4x4 Easy", "4de", 4, 1},      {"5x5 Easy", "5de", 5, 1},    {"5x5 Tricky", "5dk", 5, 2},
    {"5x5 Extreme", "5dx", 5, 3},   {"6x6 Easy", "6de", 6, 1},    {"6x6 Tricky", "6dk", 6, 2},
    {"6x6 Extreme", "6dx", 6, 3},   {"7x7 Tricky", "7dk", 7, 2},  {"7x7 Extreme", "7dx", 7, 3},
};

/* One generated puzzle, judged by the test's model. */
void check_generated(const std::string &params, const std::string &seed, int o, int diff,
                     bool via_cli, int *givens = nullptr)
{
    // Labels every failure below with the parameters and seed, which is all that is needed to
    // reproduce the puzzle.
    SCOPED_TRACE(params + "#" + seed);
    std::string aux;
    std::string id = generate_id(lm(), params, seed, &aux);
    ASSERT_FALSE(id.empty());
    // Taken straight after generation, because it speaks of the last puzzle generated. It waives
    // the check further down that the next lower difficulty cannot finish the puzzle.
    bool too_easy = lessmore_last_too_easy();
    size_t colon = id.find(':');
    std::string desc = id.substr(colon + 1);

    game_params *p = lm()->default_params();
    lm()->decode_params(p, id.substr(0, colon).c_str());
    // Must pass before the test's own model sees the text: the counting search indexes neighbours
    // through the signs and relies on none of them leaving the grid.
    ASSERT_EQ(lm()->validate_desc(p, desc.c_str()), nullptr);
    game_state *st = lm()->new_game(nullptr, p, desc.c_str());
    ASSERT_NE(st, nullptr);
    lm()->free_game(st);
    lm()->free_params(p);

    Puzzle z = read_desc(o, desc);
    // A limit of 2 is enough to tell a single solution from several without listing them all.
    Counter c(z, 2);
    ASSERT_EQ(c.run(), 1) << "not exactly one solution";
    std::vector<int> auxgrid = read_solve_move(aux, o);
    EXPECT_EQ(auxgrid, c.first) << "the auxiliary solution is the solution";
    EXPECT_EQ(rule_violation(z, auxgrid), "");
    // The count is added to the caller's total, not stored, so one variable can collect several
    // puzzles.
    if (givens)
        for (int v : z.given)
            *givens += v != 0;

    /* Graded exactly: finished at the difficulty, not below it. */
    std::vector<unsigned char> solved((size_t)(o * o));
    std::string fullp = params;
    int r = lessmore_grade(fullp.c_str(), desc.c_str(), diff, solved.data());
    EXPECT_LE(r, diff);
    // The grader writes one byte per cell, row by row; the bytes are widened to int so that they
    // can be compared with the parsed solution.
    EXPECT_EQ(std::vector<int>(solved.begin(), solved.end()), auxgrid);
    // Difficulty 0 has nothing below it to try.
    if (diff > 0 && !too_easy) {
        // Only the result matters here, so no buffer is passed for the digits.
        r = lessmore_grade(fullp.c_str(), desc.c_str(), diff - 1, nullptr);
        EXPECT_TRUE(r == RES_IMPOSSIBLE || r == RES_UNFINISHED) << r;
    }

    /* The solve operation without the auxiliary text finds it too. */
    {
        frontend fe;
        midend *me = midend_new(&fe, lm(), nullptr, nullptr);
        ASSERT_EQ(midend_game_id(me, id.c_str()), nullptr);
        midend_new_game(me);
        ASSERT_EQ(midend_solve(me), nullptr);
        // Move 1 is the solve itself, the first move after the starting position. It is judged by
        // the rules and not by comparison with the auxiliary text.
        EXPECT_EQ(rule_violation(z, read_solve_move(midend_move_at(me, 1), o)), "");
        midend_free(me);
    }

    if (via_cli) {
        RunResult rr = run_cli({"solve", "lessmore", params + "#" + seed});
        ASSERT_EQ(rr.status, 0) << rr.err;
        // The move is the first line of the output. Without a line break, find returns npos and
        // the whole output is taken.
        std::string move = rr.out.substr(0, rr.out.find('\n'));
        EXPECT_EQ(rule_violation(z, read_solve_move(move, o)), "");
    }
}

}  // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

TEST(LessmoreParams, PresetsEncodingAndValidation)
{
    std::vector<PresetInfo> got = game_presets(lm());
    // Fatal on a mismatch, because the loop below uses the same index on the test's own table of
    // nine rows.
    ASSERT_EQ(got.size(), 9u);
    for (size_t n = 0; n < got.size(); n++) {
        EXPECT_EQ(got[n].name, presets[n].name);
        EXPECT_EQ(got[n].params, presets[n].enc);
        EXPECT_EQ(got[n].error, nullptr);
    }

    game_params *p = lm()->default_params();
    // The second argument asks for the full form with the difficulty; without it only the order is
    // written. Both strings belong to the caller.
    char *full = lm()->encode_params(p, true), *brief = lm()->encode_params(p, false);
    EXPECT_STREQ(full, "4de");
    EXPECT_STREQ(brief, "4");
    sfree(full);
    sfree(brief);

    // Each text is decoded over fresh defaults. "5" keeps the default difficulty and becomes 5de,
    // yet an empty text gives order 0 and not the default 4. A number too large for an int stops
    // at 2147483647, and an unknown or missing difficulty letter encodes as '?'.
    struct Case {
        const char *in;
        const char *out; /* full encoding after decoding over 4de */
        const char *err;
    };
    const Case cases[] = {
        {"5", "5de", nullptr},  {"6dt", "6dt", nullptr}, {"7dr", "7dr", nullptr},
        {"3dx", "3dx", nullptr}, {"13dk", "13dk", nullptr},
        /* The largest order each difficulty generates in reasonable time. */
        {"24dt", "24dt", nullptr}, {"25dt", "25dt", "Order must be at most 24 at Trivial difficulty"},
        {"16de", "16de", nullptr}, {"17de", "17de", "Order must be at most 16 at Easy difficulty"},
        {"14dk", "14dk", "Order must be at most 13 at Tricky difficulty"},
        {"13dx", "13dx", nullptr}, {"32dx", "32dx", "Order must be at most 13 at Extreme difficulty"},
        {"8dr", "8dr", "Order must be at most 7 at Recursive difficulty"},
        {"12dr", "12dr", "Order must be at most 7 at Recursive difficulty"},
        {"2de", "2de", "Order must be between 3 and 32"},
        {"33", "33de", "Order must be between 3 and 32"},
        {"", "0de", "Order must be between 3 and 32"},
        {"-5", "-5de", "Order must be between 3 and 32"},
        {"99999999999999999999", "2147483647de", "Order must be between 3 and 32"},
        {"5d", "5d?", "Unknown difficulty rating."},
        {"5dq", "5d?", "Unknown difficulty rating."},
        {"5dE", "5d?", "Unknown difficulty rating."},
    };
    for (const Case &c : cases) {
        game_params *q = lm()->default_params();
        lm()->decode_params(q, c.in);
        char *enc = lm()->encode_params(q, true);
        EXPECT_STREQ(enc, c.out) << c.in;
        sfree(enc);
        // true asks for the checks that generation needs, including the largest order per
        // difficulty. The loop after this one passes false, where those limits do not apply.
        const char *err = lm()->validate_params(q, true);
        if (c.err)
            EXPECT_STREQ(err, c.err) << c.in;
        else
            EXPECT_EQ(err, nullptr) << c.in;
        lm()->free_params(q);
    }
    /* Descriptions of any order up to 32 still load, whatever difficulty
     * their parameters name. */
    for (const char *in : {"32dk", "32dr", "12dr"}) {
        game_params *q = lm()->default_params();
        lm()->decode_params(q, in);
        EXPECT_EQ(lm()->validate_params(q, false), nullptr) << in;
        lm()->free_params(q);
    }

    /* Configuration rows round trip, and a difficulty past the list is
     * refused rather than handed to the solver. */
    config_item *cfg = lm()->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Size (s*s)");
    EXPECT_STREQ(cfg[0].sval, "4");
    EXPECT_STREQ(cfg[1].name, "Difficulty");
    // The first character is the separator, so the choices count from 0 and the value 1 checked
    // next is Easy.
    EXPECT_STREQ(cfg[1].sval, ":Trivial:Easy:Tricky:Extreme:Recursive");
    EXPECT_EQ(cfg[1].ival, 1);
    EXPECT_EQ(cfg[2].type, C_END);
    sfree(cfg[0].sval);
    // The old string is freed first and the new one comes from dupstr, because free_cfg later
    // releases whatever the row holds.
    cfg[0].sval = dupstr("12");
    cfg[1].ival = 4;
    game_params *q = lm()->custom_params(cfg);
    char *enc = lm()->encode_params(q, true);
    EXPECT_STREQ(enc, "12dr");
    sfree(enc);
    lm()->free_params(q);
    // The list has five names, 0 to 4, so 5 is the first index past its end.
    cfg[1].ival = 5;
    q = lm()->custom_params(cfg);
    EXPECT_STREQ(lm()->validate_params(q, true), "Unknown difficulty rating.");
    lm()->free_params(q);
    free_cfg(cfg);
    lm()->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

TEST(LessmoreGenerate, EveryPreset)
{
    /* The default run keeps to seconds under the sanitizers; the long
     * one takes 60 seeds of every preset. */
    for (const PresetRow &pr : presets) {
        // Puzzles per preset in the default run: 50 of order 4, 8 of order 5 and 4 of the larger
        // ones.
        int n = long_tests_wanted() ? 60 : pr.o == 4 ? 50 : pr.o == 5 ? 8 : 4;
        for (int s = 0; s < n; s++) {
            // Only the first seed of each preset also goes through the command line.
            check_generated(pr.enc, "p" + std::to_string(s), pr.o, pr.diff, s == 0);
            // An ASSERT inside check_generated returns from that function only, so the test has to
            // ask whether it failed and stop by itself.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(LessmoreGenerate, EveryDifficultyAndLargerOrders)
{
    // The order and difficulty are repeated as numbers, so the test's model does not depend on the
    // game's decoding of the parameter text.
    struct Case {
        const char *params;
        int o, diff, seeds;
    };
    const Case cases[] = {
        {"3dt", 3, 0, 50}, {"3de", 3, 1, 50}, {"3dr", 3, 4, 20}, {"4dt", 4, 0, 20},
        {"4dk", 4, 2, 10}, {"4dx", 4, 3, 2},  {"4dr", 4, 4, 5},  {"5dr", 5, 4, 2},
        {"10de", 10, 1, 1}, {"12dt", 12, 0, 1},
    };
    for (const Case &c : cases) {
        int n = long_tests_wanted() ? c.seeds * 4 : c.seeds;
        for (int s = 0; s < n; s++) {
            check_generated(c.params, "d" + std::to_string(s), c.o, c.diff, false);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(LessmoreGenerate, TrivialKeepsMoreGivensThanTricky)
{
    int trivial = 0, tricky = 0;
    for (int s = 0; s < 6; s++) {
        check_generated("5dt", "g" + std::to_string(s), 5, 0, false, &trivial);
        check_generated("5dk", "g" + std::to_string(s), 5, 2, false, &tricky);
    }
    // The two totals over six seeds are compared, not single puzzles, since one Tricky puzzle may
    // well keep as many givens as one Trivial puzzle.
    EXPECT_GT(trivial, tricky);
}

TEST(LessmoreGenerate, SameSeedSamePuzzleAndDigitRange)
{
    std::string aux1, aux2;
    std::string a = generate_id(lm(), "6dx", "same", &aux1);
    std::string b = generate_id(lm(), "6dx", "same", &aux2);
    EXPECT_EQ(a, b);
    // The auxiliary solution has to repeat as well, not just the puzzle text.
    EXPECT_EQ(aux1, aux2);
    EXPECT_NE(a, generate_id(lm(), "6dx", "other"));

    generate_id(lm(), "5de", "range");
    // The range is kept in globals that generation sets, and it counts keys, not digits. For order
    // 12 the digits 1 to 12 are typed as 0 to 9, A and B, hence 0 to 11 below.
    EXPECT_EQ(min_digit_to_input, 1);
    EXPECT_EQ(max_digit_to_input, 5);
    generate_id(lm(), "12dt", "range");
    EXPECT_EQ(min_digit_to_input, 0);
    EXPECT_EQ(max_digit_to_input, 11);
    game_params *p = lm()->default_params();
    lm()->decode_params(p, "9");
    // The text is too short for order 9, as 'x' stands for 24 of its 81 cells. The result is
    // ignored on purpose: the key range must be set even by a description that is refused.
    lm()->validate_desc(p, "x");
    EXPECT_EQ(min_digit_to_input, 1);
    EXPECT_EQ(max_digit_to_input, 9);
    lm()->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Descriptions, text picture and moves.                                  */

TEST(LessmoreDesc, EveryValidationMessage)
{
    // A null err means the description is accepted.
    struct Case {
        int o;
        const char *desc, *err;
    };
    // Order 3 has nine cells, which the run letters play on: "i" is exactly nine empty cells, "h3"
    // is eight and a digit, "j" is ten and one too many, "h" alone one too few. A final comma is
    // optional, but a second one starts a tenth cell.
    const Case cases[] = {
        {3, "1,2,3,2,3,1,3,1,2,", nullptr},
        {3, "1,2,3,2,3,1,3,1,2", nullptr},
        {3, "cR,0,0D,0,0,0", nullptr},     /* runs of empty cells */
        {3, "i", nullptr},
        {3, "h3", nullptr},
        {3, "4,0,0,0,0,0,0,0,0", "Out-of-range number in game description"},
        {3, "-1,0,0,0,0,0,0,0,0", "Out-of-range number in game description"},
        {3, "99999999999,0,0,0,0,0,0,0,0", "Out-of-range number in game description"},
        {3, "0X,0,0,0,0,0,0,0,0", "Expecting flag URDL in game description"},
        {3, "0R0,0,0,0,0,0,0,0", "Missing separator"},
        {3, "0,0,0,0,0,0,0,0,0,0", "Too much data to fill grid"},
        {3, "0,0,0,0,0,0,0,0,0,,", "Too much data to fill grid"},
        {3, "j", "Too much data to fill grid"},
        {3, "i0", "Too much data to fill grid"},
        {3, "0,0,0,0,0,0,0,0", "Not enough data to fill grid"},
        {3, "0,0,0,0,0,0,0,0,", "Not enough data to fill grid"},
        {3, "", "Not enough data to fill grid"},
        {3, "h", "Not enough data to fill grid"},
        {3, "0,0,0R,0,0,0,0,0,0", "Flags go off grid"},
        {3, "0U,0,0,0,0,0,0,0,0", "Flags go off grid"},
        {3, "0,0,0,0,0,0,0,0,0D", "Flags go off grid"},
        {3, "0,0,0,0L,0,0,0,0,0", "Flags go off grid"},
        {3, "0R,0L,0,0,0,0,0,0,0", "Flags contradicting each other"},
        {3, "0,0,0,0U,0,0,0U,0,0", nullptr},
        {3, "0D,0,0,0U,0,0,0,0,0", "Flags contradicting each other"},
    };
    for (const Case &c : cases) {
        game_params *p = lm()->default_params();
        lm()->decode_params(p, std::to_string(c.o).c_str());
        const char *err = lm()->validate_desc(p, c.desc);
        if (c.err) {
            EXPECT_STREQ(err, c.err) << c.desc;
        } else {
            EXPECT_EQ(err, nullptr) << c.desc;
            // A description that validates must also load, so the accepted ones are built and
            // freed.
            game_state *st = lm()->new_game(nullptr, p, c.desc);
            lm()->free_game(st);
        }
        lm()->free_params(p);
    }
}

TEST(LessmoreDesc, TextPicture)
{
    RunResult r = run_cli({"text", "lessmore", "3:1R,0D,0,0,0,0L,0U,2,0,"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1>. .\n"
                     "  v  \n"
                     ". .<.\n"
                     "^    \n"
                     ". 2 .\n");
    // The picture has 2 * o - 1 lines, since sign lines stand between the digit rows, each of 2 *
    // o characters with its line break: 5 lines of 6 characters make 30.
    EXPECT_EQ(r.out.size(), (size_t)(2 * 3 * (2 * 3 - 1)));

    /* Order 12: digits 1 to 10 are "0" to "9", 11 and 12 "A" and "B". */
    std::string desc = "11,12,10,1,";
    // Four digits are written above, so 140 empty cells fill up the 144.
    for (int i = 4; i < 144; i++)
        desc += "0,";
    r = run_cli({"text", "lessmore", "12:" + desc});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 8), "A B 9 0 ");
}

TEST(LessmoreMoves, MalformedMovesAreRefused)
{
    /* 3x3 with a given 1 at the top left and a sign 3 > 2 below it. */
    const char *desc = "1,0,0,0D,0,0,0,0,0";
    game_params *p = lm()->default_params();
    lm()->decode_params(p, std::to_string(3).c_str());
    game_state *st = lm()->new_game(nullptr, p, desc);
    // Moves name the column first, then the row, then the digit. The sign makes cell 3 greater
    // than cell 6: "S123231312" puts 2 and 3 there and is refused, while "S123312231" in the
    // second list puts 3 and 2 there and passes.
    const char *bad[] = {
        "", "X", "R", "R1", "R1,0", "R1,0,", "R3,0,1", "R0,3,1", "R1,0,4", "R-1,0,1",
        "R1,0,1x", "R1,0,1,", "P1,0", "R 1,0,1", "R99999999999999999999,0,1", "P1,0,9",
        "R0,0,2", "P0,0,2", /* the given digit */
        "S", "S12323131", "S1232313123", "S123231312 ", "S12323131 ", "S123231310",
        "S231312123", /* changes the given 1 */
        "S123231312", /* breaks the sign */
        "S111222333", "M1", "H1", "Mx", "h", "m",
    };
    // Each move is tried on the same position, so no result depends on the one before.
    for (const char *m : bad) {
        game_state *n = lm()->execute_move(st, m);
        EXPECT_EQ(n, nullptr) << "\"" << m << "\"";
        if (n)
            lm()->free_game(n);
    }
    // Digit 0 is a legal move: with R it empties the cell and with P it clears the marks.
    for (const char *m : {"R1,0,0", "R2,2,3", "P1,1,2", "P1,1,0", "M", "H", "S123312231"}) {
        game_state *n = lm()->execute_move(st, m);
        EXPECT_NE(n, nullptr) << m;
        if (n)
            lm()->free_game(n);
    }
    lm()->free_game(st);
    lm()->free_params(p);
}

TEST(LessmoreMoves, CheckerMarksRepeatsAndBrokenSigns)
{
    /* 4x4 with signs at the top left (right and down) and one at the
     * bottom (left). */
    game_params *p = lm()->default_params();
    lm()->decode_params(p, std::to_string(4).c_str());
    game_state *st = lm()->new_game(nullptr, p, "0RD,0,0,0,0,0,0,0,0,0,0,0,0,0L,0,0");
    // Replaces st by the position after the move and frees the old one. Flags fetched earlier
    // belong to the freed position, which is why f is read again after each play().
    auto play = [&](const char *m) {
        game_state *n = lm()->execute_move(st, m);
        EXPECT_NE(n, nullptr) << m;
        lm()->free_game(st);
        st = n;
    };
    /* A full grid with one repeated digit in a row: both cells marked. */
    const int sol[16] = {4, 3, 2, 1, 3, 2, 1, 4, 2, 1, 4, 3, 1, 4, 3, 2};
    for (int i = 0; i < 16; i++) {
        char m[32];
        std::snprintf(m, sizeof(m), "R%d,%d,%d", i % 4, i / 4, sol[i]);
        play(m);
    }
    const int *f = lessmore_cell_flags(st);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(f[i] & 0x3e0, 0) << i;
    play("R2,3,1"); /* row 3 now 1 4 1 2 */
    f = lessmore_cell_flags(st);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ((f[i] & F_ERROR) != 0, i == 12 || i == 14 || i == 6) << i; /* and column 2 */
    play("R2,3,3");

    /* Broken signs: the cell's own error bit for the direction. */
    play("R0,0,1");
    // Cell 0 is now 1 with a 3 on its right and a 3 below, so both of its signs are broken at
    // once.
    f = lessmore_cell_flags(st);
    EXPECT_TRUE(f[0] & F_ERROR_RIGHT);
    EXPECT_TRUE(f[0] & F_ERROR_DOWN);
    EXPECT_FALSE(f[0] & (F_ERROR_UP | F_ERROR_LEFT));
    play("R0,3,4"); /* row 3: 4 4 3 2 */
    f = lessmore_cell_flags(st);
    // Cell 13 must exceed cell 12 and both now hold 4. Equality breaks the sign and repeats a
    // digit in the row, so cell 13 carries both kinds of error.
    EXPECT_TRUE(f[13] & F_ERROR_LEFT);
    EXPECT_TRUE(f[13] & F_ERROR);
    EXPECT_TRUE(f[12] & F_ERROR);
    /* An empty neighbour breaks nothing. */
    play("R1,0,0");
    play("R0,1,0");
    f = lessmore_cell_flags(st);
    EXPECT_FALSE(f[0] & (F_ERROR_RIGHT | F_ERROR_DOWN));
    lm()->free_game(st);
    lm()->free_params(p);
}

TEST(LessmoreMoves, HintLeavesTheEasyCandidates)
{
    struct Case {
        int o;
        const char *desc;
    };
    const Case cases[] = {
        {4, "0R,0,0D,0,0,0,0,0,0U,0,0,0L,0,0,0,0"},
        {4, "0RD,0R,0R,0,0,0,0,0,0,0,0,0,0,0,0,0"}, /* row 0 forced to 4 3 2 1 */
        {5, "0R,0R,0,0,0,0,0,0,0,0,0,0D,0,0,0,0,0,0,0,0,0,0,0,0L,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc);
        game_params *p = lm()->default_params();
        lm()->decode_params(p, std::to_string(c.o).c_str());
        ASSERT_EQ(lm()->validate_desc(p, c.desc), nullptr);
        game_state *st = lm()->new_game(nullptr, p, c.desc);
        game_state *h = lm()->execute_move(st, "H");
        ASSERT_NE(h, nullptr);
        Puzzle z = read_desc(c.o, c.desc);
        // The givens are the only digits entered at this point, so they serve as the starting
        // digits.
        std::vector<unsigned> cand = easy_candidates(z, z.given);
        int o = c.o;
        // Points into h, so it is read before h is freed.
        const unsigned char *pm = lessmore_pencil(h);
        char *text = lm()->game_text_format(h);
        for (int y = 0; y < o; y++)
            for (int x = 0; x < o; x++) {
                unsigned got = 0;
                // The marks are stored column first, (x * o + y) * o + n - 1, while the candidate
                // sets are numbered row first; the comparison below has to translate between the
                // two. The mark of a digit that was entered is expected to stay set as well.
                for (int n = 1; n <= o; n++)
                    if (pm[(x * o + y) * o + n - 1])
                        got |= 1u << n;
                EXPECT_EQ(got, cand[(size_t)(y * o + x)]) << x << "," << y;
                /* A single candidate is entered as the digit. */
                char shown = text[2 * o * 2 * y + 2 * x];
                bool single = !(got & (got - 1));
                EXPECT_EQ(shown != '.', single) << x << "," << y;
            }
        sfree(text);
        lm()->free_game(h);
        lm()->free_game(st);
        lm()->free_params(p);
    }

    /* Clashing entered digits cannot be hinted from; clashing givens
     * cannot be solved. */
    game_params *p = lm()->default_params();
    lm()->decode_params(p, std::to_string(3).c_str());
    game_state *st = lm()->new_game(nullptr, p, "0,0,0,0,0,0,0,0,0");
    game_state *s2 = lm()->execute_move(st, "R0,0,2");
    // Both 2s stand in the top row, at columns 0 and 2.
    game_state *s3 = lm()->execute_move(s2, "R2,0,2");
    EXPECT_EQ(lm()->execute_move(s3, "H"), nullptr);
    lm()->free_game(s3);
    lm()->free_game(s2);
    lm()->free_game(st);
    st = lm()->new_game(nullptr, p, "1,1,0,0,0,0,0,0,0");
    const char *err = nullptr;
    EXPECT_EQ(lm()->solve_game(st, st, nullptr, &err), nullptr);
    EXPECT_EQ(lm()->execute_move(st, "H"), nullptr);
    lm()->free_game(st);
    /* No givens: several solutions, nothing to solve to. */
    st = lm()->new_game(nullptr, p, "i");
    EXPECT_EQ(lm()->solve_game(st, st, nullptr, &err), nullptr);
    // err is shared by the two solve calls so far and set by neither: the refusals come back as a
    // null move without a message.
    EXPECT_EQ(err, nullptr);
    lm()->free_game(st);
    /* Signs with no solution. */
    st = lm()->new_game(nullptr, p, "1R,0,0,0,0,0,0,0,0");
    // The top left 1 would have to be greater than its neighbour, and no digit is below 1.
    EXPECT_EQ(lm()->solve_game(st, st, nullptr, &err), nullptr);
    lm()->free_game(st);
    /* A wrong auxiliary text is not trusted: the solver is asked. */
    st = lm()->new_game(nullptr, p, "1,2,0,0D,0,0,0,0,0");
    // The offered text puts 2 in cell 3 and 3 in cell 6, against the sign between them. The givens
    // 1 and 2 with that sign force the other solution, which has 3 above 2.
    char *m = lm()->solve_game(st, st, "S123231312", &err);
    EXPECT_STREQ(m, "S123312231");
    sfree(m);
    lm()->free_game(st);
    lm()->free_params(p);
}

TEST(LessmoreDesc, GarbageNeverCrashes)
{
    std::vector<std::string> ids = {generate_id(lm(), "5dx", "garbage"),
                                    generate_id(lm(), "4de", "garbage"),
                                    generate_id(lm(), "10de", "garbage")};
    // A fixed seed makes every run feed the same texts. The one generator serves all three
    // puzzles, so they get different random texts.
    random_state *rs = random_new("garbage", 7);
    // Mostly characters that descriptions really use, so that many variants get past the first
    // checks, with the comma repeated to make it more frequent. The last two are a control
    // character and a byte outside ASCII.
    const char alphabet[] = "0123456789,,,abzURDLXu-+ \x01\xff";
    for (const std::string &id : ids) {
        size_t colon = id.find(':');
        std::string pstr = id.substr(0, colon), desc = id.substr(colon + 1);
        std::vector<std::string> variants;
        // Prefixes from the empty text upwards. The step grows with the length, which keeps them
        // to about forty: 100 characters give a step of 3 and 34 prefixes.
        for (size_t n = 0; n <= desc.size(); n += 1 + desc.size() / 40)
            variants.push_back(desc.substr(0, n));
        // These three go far past the limits: twice the cells of the grid, 130000 empty cells from
        // 5000 letters, and a number of 3000 digits.
        variants.push_back(desc + desc);
        variants.push_back(desc + std::string(5000, 'z'));
        variants.push_back(std::string(3000, '9') + "," + desc);
        // Up to three characters are replaced, fewer if the random positions coincide, so the text
        // keeps its length and most of its structure.
        for (int k = 0; k < 80; k++) {
            std::string v = desc;
            for (int j = 0; j < 3; j++)
                v[random_upto(rs, (unsigned long)v.size())] =
                    alphabet[random_upto(rs, sizeof(alphabet) - 1)];
            variants.push_back(v);
        }
        /* The variants, then random texts, as descriptions (whatever
         * validates is solved and its text drawn), parameters and moves
         * after each move letter. */
        game_params *p = lm()->default_params();
        lm()->decode_params(p, pstr.c_str());
        game_state *st = lm()->new_game(nullptr, p, desc.c_str());
        HostileText h;
        // The length is given so that the terminating zero of the array stays out of the alphabet.
        h.alphabet = std::string(alphabet, sizeof(alphabet) - 1);
        h.texts = variants;
        h.count = 300;
        h.short_len = 20;
        h.move_prefixes = {"R", "P", "S", "M", "H"};
        h.on_new_game = [](game_state *s, const std::string &) {
            const char *err = nullptr;
            char *move = lm()->solve_game(s, s, nullptr, &err);
            if (move) {
                game_state *s2 = lm()->execute_move(s, move);
                // A move that the solver itself offers has to be accepted by the game.
                ASSERT_NE(s2, nullptr);
                lm()->free_game(s2);
                sfree(move);
            }
            // The hint may be refused here, because a description that validates can still hold
            // clashing digits.
            game_state *s3 = lm()->execute_move(s, "H");
            if (s3)
                lm()->free_game(s3);
            char *text = lm()->game_text_format(s);
            sfree(text);
        };
        feed_hostile_text(lm(), p, st, nullptr, h, rs);
        lm()->free_game(st);
        lm()->free_params(p);
    }
    random_free(rs);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// A game in a recording mid-end together with the test's own reading of the same puzzle. The keys
// and clicks go in through the mid-end, and the results come back through the text picture and the
// recorded drawing calls.
struct Play {
    TestMidend t;
    std::string id;
    Puzzle z;
    std::vector<int> solution;
    int ts = 0, o = 0;

    // Generates a puzzle and keeps its solution from the auxiliary text, which the tests then type
    // in.
    Play(const std::string &params, const std::string &seed) : t(lm())
    {
        std::string aux;
        id = generate_id(lm(), params, seed, &aux);
        z = read_id(id);
        o = z.o;
        solution = read_solve_move(aux, o);
        t.start(id);
        ts = midend_tilesize(t.me);
    }
    // For hand-written puzzles. No solution is known, so solution stays empty and must not be
    // indexed.
    explicit Play(const std::string &fixed_id) : t(lm()), id(fixed_id)
    {
        z = read_id(id);
        o = z.o;
        t.start(id);
        // Can only be read after start(), and again after any restart at another size, because
        // px() computes from it.
        ts = midend_tilesize(t.me);
    }
    // Centre of column x, and equally of row x: a border of half a tile, then a tile and a half
    // per cell, then half a tile to the middle. With a tile of 32, cells 0 and 1 are at 32 and 80.
    int px(int x) const { return ts / 2 + x * (ts + ts / 2) + ts / 2; }
    // A press and its release at the same place; the release code is 6 above the press code.
    void click(int x, int y, int button)
    {
        midend_process_key(t.me, px(x), px(y), button);
        midend_process_key(t.me, px(x), px(y), button + 6);
    }
    void key(int k) { midend_process_key(t.me, 0, 0, k); }
    int nstates() { return midend_nstates(t.me); }
    // The key that enters digit n, the reverse of char_digit: from order 10 up, digit 1 is typed
    // as '0', 10 as '9' and 11 as 'a'. Smaller orders use the keypad form of the digit itself.
    int digit_key(int n) const
    {
        if (o < 10)
            return ('0' + n) | KEYMOD_KEYPAD;
        return n <= 10 ? '0' + n - 1 : 'a' + n - 11;
    }
    std::vector<int> shown()
    {
        char *text = midend_text_format(t.me);
        std::vector<int> g;
        for (int y = 0; y < o; y++)
            for (int x = 0; x < o; x++) {
                // Digit rows are every second line of the picture and a line has 2 * o characters,
                // so row y starts at 4 * o * y. For order 5, row 1 starts at character 20.
                char c = text[4 * o * y + 2 * x];
                g.push_back(c == '.' ? 0 : char_digit(c, o));
            }
        sfree(text);
        return g;
    }
    std::vector<DrawCall> texts(int colour)
    {
        std::vector<DrawCall> ret;
        for (const DrawCall &c : t.rec.of("text"))
            if (c.args[5] == colour)
                ret.push_back(c);
        return ret;
    }
};

}  // namespace

TEST(LessmorePlay, MouseToCompletionUndoRedo)
{
    Play pl("5dk", "mouse");
    // The completion counter is global and runs on across tests, so only its growth is compared.
    int completions = headless_completions, last = -1;
    for (int k = 0; k < 25; k++) {
        if (pl.z.given[(size_t)k])
            continue;
        pl.click(k % 5, k / 5, LEFT_BUTTON);
        // Checked before each digit: no flash may start before the last cell is filled.
        EXPECT_FALSE(midend_is_flashing(pl.t.me));
        int before = pl.nstates();
        pl.key(pl.digit_key(pl.solution[(size_t)k]));
        ASSERT_EQ(pl.nstates(), before + 1) << k;
        last = k;
    }
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_EQ(rule_violation(pl.z, pl.shown()), "");
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    EXPECT_EQ(headless_completions, completions + 1);
    int n = pl.nstates();

    // Long enough for the flash to run out, so that the flash after the redo is known to be a new
    // one.
    midend_timer(pl.t.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
    pl.key('u');
    EXPECT_EQ(pl.shown()[(size_t)last], 0);
    // Undo moves back without dropping the later position, so the number of states stays the same
    // and redo remains possible.
    EXPECT_EQ(pl.nstates(), n);
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
    // Control-R, a second key for redo besides 'r'.
    pl.key(0x12);
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.t.me)) << "redoing the completing move";
}

TEST(LessmorePlay, CursorKeysToCompletion)
{
    Play pl("6dx", "cursor");
    // cx and cy follow the game's cursor, which can only be moved step by step. The cells come in
    // row order, so the cursor goes both ways along a row but only downwards between rows.
    int o = 6, cx = 0, cy = 0;
    pl.key(CURSOR_UP); /* shows the cursor at the top left */
    for (int k = 0; k < o * o; k++) {
        if (pl.z.given[(size_t)k])
            continue;
        int x = k % o, y = k / o;
        for (; cx < x; cx++)
            pl.key(CURSOR_RIGHT);
        for (; cx > x; cx--)
            pl.key(CURSOR_LEFT);
        for (; cy < y; cy++)
            pl.key(CURSOR_DOWN);
        int before = pl.nstates();
        pl.key(pl.digit_key(pl.solution[(size_t)k]));
        ASSERT_EQ(pl.nstates(), before + 1) << k;
    }
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    pl.key('u');
    pl.key('u');
    EXPECT_NE(pl.shown(), pl.solution);
    pl.key('r');
    pl.key('r');
    EXPECT_EQ(pl.shown(), pl.solution);
}

TEST(LessmorePlay, OrderTwelveDigitsAndLetters)
{
    /* Keys "0" to "9" enter 1 to 10, letters 11 and 12. */
    std::string desc;
    for (int i = 0; i < 144; i++)
        desc += "0,";
    Play pl("12:" + desc);
    pl.click(0, 0, LEFT_BUTTON);
    pl.key('0' | KEYMOD_KEYPAD);
    EXPECT_EQ(pl.shown()[0], 1);
    pl.key(CURSOR_RIGHT);
    // Upper and lower case letters both work: 'B' enters 12 here and 'a' enters 11 in the next
    // cell.
    pl.key('B');
    pl.key(CURSOR_RIGHT);
    pl.key('a');
    pl.key(CURSOR_RIGHT);
    pl.key('9');
    pl.key(CURSOR_RIGHT);
    int before = pl.nstates();
    pl.key('C'); /* 13: above the order */
    pl.key('!');
    EXPECT_EQ(pl.nstates(), before);
    std::vector<int> g = pl.shown();
    // The keys 0, B, a and 9 have entered 1, 12, 11 and 10.
    EXPECT_EQ(std::vector<int>(g.begin(), g.begin() + 4), (std::vector<int>{1, 12, 11, 10}));
    char *text = midend_text_format(pl.t.me);
    EXPECT_EQ(std::string(text, 8), "0 B A 9 ");
    sfree(text);
    /* The digit 11 is drawn as "A". */
    pl.t.rec.clear();
    // Redraws everything onto an emptied record, so the search below sees each digit of the
    // current position.
    midend_force_redraw(pl.t.me);
    bool drawn = false;
    for (const DrawCall &c : pl.texts(COL_GUESS))
        drawn |= c.text == "A";
    EXPECT_TRUE(drawn);
}

TEST(LessmorePlay, PencilMarksCursorRulesAndRecompletion)
{
    Play pl("4de", "pencil");
    // The first empty and the first given cell. given may stay -1, in which case the check that
    // needs one is skipped.
    int o = 4, empty = -1, given = -1;
    for (int k = 0; k < o * o; k++) {
        if (pl.z.given[(size_t)k] && given < 0)
            given = k;
        if (!pl.z.given[(size_t)k] && empty < 0)
            empty = k;
    }
    ASSERT_GE(empty, 0);
    int ex = empty % o, ey = empty / o;

    /* Left press twice on the same empty cell hides the cursor: a digit
     * then does nothing. */
    int before = pl.nstates();
    pl.click(ex, ey, LEFT_BUTTON);
    pl.click(ex, ey, LEFT_BUTTON);
    pl.key('1' | KEYMOD_KEYPAD);
    EXPECT_EQ(pl.nstates(), before);
    /* A press on a given digit hides it too. */
    if (given >= 0) {
        // Shows the cursor on the empty cell first, so the following press on the given digit has
        // something to hide.
        pl.click(ex, ey, LEFT_BUTTON);
        pl.click(given % o, given / o, LEFT_BUTTON);
        pl.key('1' | KEYMOD_KEYPAD);
        EXPECT_EQ(pl.nstates(), before);
    }
    /* A press in the gap beside a cell is ignored: the cursor stays. */
    pl.click(ex, ey, LEFT_BUTTON);
    // px() is the centre of the cell: half a tile further is its edge, and another quarter is the
    // middle of the half-tile gap.
    midend_process_key(pl.t.me, pl.px(ex) + pl.ts / 2 + pl.ts / 4, pl.px(ey), LEFT_BUTTON);
    pl.key('1' | KEYMOD_KEYPAD);
    EXPECT_EQ(pl.nstates(), before + 1);
    // The undone digit still counts as a state until the next move replaces it, which is why the
    // three marks below bring the count to before + 3 and not + 4.
    pl.key('u');

    /* Right press: pencil mode; marks toggle and are drawn. */
    for (int n : {2, 3, 2}) {
        pl.click(ex, ey, RIGHT_BUTTON);
        pl.key(('0' + n) | KEYMOD_KEYPAD);
    }
    EXPECT_EQ(pl.nstates(), before + 3);
    // Points into the current position, so it has to be fetched again after every move.
    const unsigned char *pm = lessmore_pencil(midend_current_state(pl.t.me));
    // Digit n has offset n - 1 within its cell: + 1 is the mark for 2 and + 2 the mark for 3.
    EXPECT_FALSE(pm[(ex * o + ey) * o + 1]);
    EXPECT_TRUE(pm[(ex * o + ey) * o + 2]);
    pl.t.rec.clear();
    midend_force_redraw(pl.t.me);
    EXPECT_EQ(pl.texts(COL_PENCIL).size(), 1u);

    /* "M" (cursor hidden) marks everything; a digit clears its marks. */
    pl.key('m');
    pm = lessmore_pencil(midend_current_state(pl.t.me));
    // One entry for each digit in each cell, 64 for order 4.
    for (int i = 0; i < o * o * o; i++)
        ASSERT_TRUE(pm[i]);
    pl.click(ex, ey, LEFT_BUTTON);
    pl.key(pl.digit_key(pl.solution[(size_t)empty]));
    pm = lessmore_pencil(midend_current_state(pl.t.me));
    for (int n = 0; n < o; n++)
        EXPECT_FALSE(pm[(ex * o + ey) * o + n]);
    /* A filled cell refuses pencil input. */
    before = pl.nstates();
    pl.click(ex, ey, RIGHT_BUTTON);
    pl.key(CURSOR_SELECT);
    pl.key('1' | KEYMOD_KEYPAD);
    EXPECT_EQ(pl.nstates(), before);

    /* Complete, then a pencil move: no longer complete; the next digit
     * move completes again with the flash and the completion hook. */
    for (int k = 0; k < o * o; k++)
        if (!pl.z.given[(size_t)k] && k != empty) {
            std::string m = "R" + std::to_string(k % o) + "," + std::to_string(k / o) + "," +
                std::to_string(pl.solution[(size_t)k]);
            ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
        }
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    midend_timer(pl.t.me, 1.0F);
    // Taken after the first completion, so that the growth checked below belongs to the second one
    // alone.
    int completions = headless_completions;
    std::string pm_move = "P" + std::to_string(ex) + "," + std::to_string(ey) + ",1";
    // Applied as a move text, past the key handling that refused pencil input in a filled cell
    // just above.
    ASSERT_EQ(midend_apply_move(pl.t.me, pm_move.c_str()), nullptr);
    std::string r = "R" + std::to_string(ex) + "," + std::to_string(ey) + "," +
        std::to_string(pl.solution[(size_t)empty]);
    ASSERT_EQ(midend_apply_move(pl.t.me, r.c_str()), nullptr);
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    EXPECT_EQ(headless_completions, completions + 1);
}

/* With two equal digits in a line the fill-in key makes no move (it
 * used to offer one the game then refused), with the cursor hidden or
 * shown. */
TEST(LessmorePlay, FillInRefusesClashingDigitsQuietly)
{
    Play pl("5dx", "clash");
    /* Two cells of one row that the puzzle leaves empty. */
    int row = -1, a = -1, b = -1;
    // Stops at the first row with two cells that are not given, since the clash must be made of
    // entered digits.
    for (int y = 0; y < pl.o && row < 0; y++) {
        std::vector<int> open;
        for (int x = 0; x < pl.o; x++)
            if (!pl.z.given[(size_t)(y * pl.o + x)])
                open.push_back(x);
        // One statement joined by commas, so that all three assignments depend on the if.
        if (open.size() >= 2)
            row = y, a = open[0], b = open[1];
    }
    ASSERT_GE(row, 0);
    /* Cell a's own digit in both: only b is wrong. */
    const std::string digit = std::to_string(pl.solution[(size_t)(row * pl.o + a)]);
    for (int x : {a, b}) {
        std::string m = "R" + std::to_string(x) + "," + std::to_string(row) + "," + digit;
        ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
    }
    int before = pl.nstates();
    pl.key('h');
    EXPECT_EQ(pl.nstates(), before);
    // A cursor key makes the cursor visible, so that the second attempt covers the other case.
    pl.key(CURSOR_RIGHT);
    pl.key('H');
    EXPECT_EQ(pl.nstates(), before);
    /* Mended, it fills in again. */
    std::string m = "R" + std::to_string(b) + "," + std::to_string(row) + ",0";
    ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
    pl.key('h');
    // One state for the move that emptied cell b and one for the fill-in.
    EXPECT_EQ(pl.nstates(), before + 2);
}

TEST(LessmorePlay, SolveAndHintDoNotFlashAndSaveLoadKeepsThePosition)
{
    Play pl("5dx", "solve");
    pl.key('h');
    // The starting position and the hint.
    EXPECT_EQ(pl.nstates(), 2);
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
    ASSERT_EQ(midend_solve(pl.t.me), nullptr);
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_FALSE(midend_is_flashing(pl.t.me));

    std::string saved = serialise(pl.t.me);
    TestMidend t2(lm());
    ASSERT_EQ(deserialise(t2.me, saved), nullptr);
    // The text picture shows digits and signs but no pencil marks, so this compares only those.
    char *a = midend_text_format(pl.t.me), *b = midend_text_format(t2.me);
    EXPECT_STREQ(a, b);
    sfree(a);
    sfree(b);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(LessmoreDraw, RedrawsStayInsideAndAreReported)
{
    // w and h are the space offered to the game; the square play area must fit into it.
    struct Case {
        const char *params;
        int w, h;
    };
    const Case cases[] = {{"7dx", 320, 240}, {"4de", 320, 240}, {"5dk", 700, 700},
                          {"12dt", 320, 240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        Play pl(c.params, "draw");
        pl.t.rec.clear();
        pl.t.start(pl.id, c.w, c.h);
        // Play read the tile size at its first start; the restart at another size changes it, and
        // clicks would miss their cells with the old value.
        pl.ts = midend_tilesize(pl.t.me);
        int w = pl.t.area_w, h = pl.t.area_h;
        EXPECT_EQ(w, h);
        EXPECT_LE(w, c.w);
        EXPECT_LE(h, c.h);
        // Makes sure something was drawn and reported before the frames are checked. The record is
        // cleared between the stages below, so that each check sees only its own frames.
        ASSERT_GT(pl.t.rec.count("update"), 0);
        check_frames(pl.t.rec, w, h);
        EXPECT_GT(pl.texts(COL_TEXT).size(), 0u) << "given digits in black";

        /* Pencil marks, a wrong digit with broken signs, a timer tick. */
        int o = pl.o, empty = -1;
        for (int k = 0; k < o * o && empty < 0; k++)
            if (!pl.z.given[(size_t)k])
                empty = k;
        pl.t.rec.clear();
        // Enters every digit as a mark, the fullest a single cell can get.
        for (int d = 1; d <= o; d++) {
            pl.click(empty % o, empty / o, RIGHT_BUTTON);
            pl.key(pl.digit_key(d));
        }
        pl.key('u');
        midend_timer(pl.t.me, 0.01F);
        check_frames(pl.t.rec, w, h);
        pl.t.rec.clear();
        pl.key(CURSOR_LEFT);
        pl.key(CURSOR_SELECT);
        pl.key(pl.digit_key(1));
        pl.key(CURSOR_SELECT);
        pl.key(CURSOR_RIGHT);
        pl.key(pl.digit_key(1));
        pl.key(CURSOR_DOWN);
        pl.key(pl.digit_key(o));
        check_frames(pl.t.rec, w, h);

        /* Complete it, then frames of the flash. */
        for (int k = 0; k < o * o; k++)
            if (!pl.z.given[(size_t)k]) {
                std::string m = "R" + std::to_string(k % o) + "," + std::to_string(k / o) + "," +
                    std::to_string(pl.solution[(size_t)k]);
                ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
            }
        ASSERT_TRUE(midend_is_flashing(pl.t.me));
        pl.t.rec.clear();
        midend_timer(pl.t.me, 0.05F);
        ASSERT_GT(pl.t.rec.count("update"), 0) << "the flash redraws";
        check_frames(pl.t.rec, w, h);
        pl.t.rec.clear();
        // With the 0.05 above, these ticks add up to 0.55 seconds, by which time the flash must
        // have ended.
        midend_timer(pl.t.me, 0.1F);
        midend_timer(pl.t.me, 0.1F);
        midend_timer(pl.t.me, 0.3F);
        check_frames(pl.t.rec, w, h);
        EXPECT_FALSE(midend_is_flashing(pl.t.me));
    }
}

TEST(LessmoreDraw, ErrorsAreDrawnInRed)
{
    Play pl("4:0R,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    pl.click(0, 0, LEFT_BUTTON);
    pl.key(pl.digit_key(1));
    pl.click(1, 0, LEFT_BUTTON);
    pl.key(pl.digit_key(2)); /* 1 > 2 is broken */
    pl.click(3, 0, LEFT_BUTTON);
    pl.key(pl.digit_key(2)); /* 2 twice in the row */
    pl.t.rec.clear();
    midend_force_redraw(pl.t.me);
    // The row reads 1 2 empty 2. Only the two 2s count: the 1 is on the wrong side of its sign but
    // is not repeated, so it keeps its normal colour.
    EXPECT_EQ(pl.texts(COL_ERROR).size(), 2u) << "the two repeated digits";
    int red_lines = 0;
    // A sign is drawn as two lines, so one broken sign gives exactly two red ones.
    for (const DrawCall &c : pl.t.rec.of("line"))
        red_lines += c.args[4] == COL_ERROR;
    EXPECT_EQ(red_lines, 2) << "the broken sign";
}

/*
 * Ninegrid: generated puzzles are unique, graded exactly and symmetric;
 * play through the mid-end with the pointer and with cursor keys; pencil
 * marks, letters above 9 and error highlighting; drawing stays inside the
 * puzzle and is reported; every malformed input is refused.
 *
 * Descriptions are read here by the test's own parser and solutions
 * counted by the test's own backtracking search, so the game's solver is
 * checked against something independent of it.
 *
 * Set ORVANIX_LONG_TESTS=1 for the full sweeps (50 seeds and more per
 * preset, every symmetry and every variant at every difficulty).
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "../../games/ninegrid_solver.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

using ninegrid_solver::DIFF_AMBIGUOUS;
using ninegrid_solver::DIFF_IMPOSSIBLE;

// The lookup runs once, on the first call, and the static keeps the pointer, so the tests in this
// program work on one shared game table and none of them owns or frees it.
const game *ng()
{
    static const game *g = find_game("ninegrid");
    return g;
}

/* ---------------------------------------------------------------------- */
/* The test's own reading of parameters and descriptions.                 */

struct Params {
    // A regular block is r squares wide and c squares tall, and the grid side is c * r. For a
    // jigsaw read_params sets r to 1 and puts the whole side in c, and read_puzzle uses r == 1 as
    // its test for a block layout in the description.
    int c = 3, r = 3;
    bool x = false, killer = false;
    int cr() const { return c * r; }
};

/* Only the size and variant letters: enough to read a description. */
Params read_params(const std::string &s)
{
    Params p;
    size_t i = 0;
    // Reads a decimal number at i and leaves i on the first character after it. With no digit
    // there it returns 0 and i stays put, and there is no overflow check, so it suits only
    // parameters the game has already accepted.
    auto num = [&]() {
        int v = 0;
        while (i < s.size() && isdigit((unsigned char)s[i]))
            v = v * 10 + (s[i++] - '0');
        return v;
    };
    // A single number sets both dimensions at first. "9jx" gives 9 and 9, then the 'j' below
    // leaves c at 9 and makes r 1. "3x3j" comes through the branch with two numbers, so the 'j'
    // multiplies them and also ends at c = 9, r = 1.
    p.c = p.r = num();
    bool two = false;
    if (i < s.size() && s[i] == 'x') {
        i++;
        p.r = num();
        two = true;
    }
    // An 'x' here can only be the diagonal flag, because the one that separates two numbers was
    // consumed above. Letters and digits of symmetry and difficulty match no branch and are passed
    // over.
    for (; i < s.size(); i++) {
        if (s[i] == 'j') {
            if (two)
                p.c *= p.r;
            p.r = 1;
        } else if (s[i] == 'x') {
            p.x = true;
        } else if (s[i] == 'k') {
            p.killer = true;
        }
    }
    return p;
}

// Blocks are numbered 0 to cr - 1, because Counter uses the number as part of an index. Cages keep
// the number of their lowest square instead, and sum has one entry per cage under that same key.
// Without killer, cage and sum stay empty and must not be indexed.
struct Puzzle {
    Params p;
    int cr = 0, area = 0;
    std::vector<int> clues;  /* 0 = empty */
    std::vector<int> block;  /* block of each square */
    std::vector<int> cage;   /* killer: cage of each square */
    std::map<int, int> sum;  /* killer: cage -> sum */
};

// A letter stands for a run of empty squares, a for 1 up to z for 26, so "zzzc" is 26 + 26 + 26 +
// 3 = 81 of them. An underscore only keeps two neighbouring numbers apart. On return i stands on
// the comma that ends the section or at the end of the text, ready for the next section.
std::vector<int> read_grid(const std::string &s, size_t &i, int area)
{
    std::vector<int> g;
    while (i < s.size() && s[i] != ',') {
        char ch = s[i];
        if (ch >= 'a' && ch <= 'z') {
            for (int k = 0; k <= ch - 'a'; k++)
                g.push_back(0);
            i++;
        } else if (ch == '_') {
            i++;
        } else {
            int v = 0;
            while (i < s.size() && isdigit((unsigned char)s[i]))
                v = v * 10 + (s[i++] - '0');
            g.push_back(v);
        }
    }
    // A wrong count is recorded as a failure but does not stop the function, since an ASSERT
    // cannot be used where a value is returned. The resize after it keeps later indexing by square
    // in range.
    EXPECT_EQ((int)g.size(), area);
    g.resize((size_t)area);
    return g;
}

/* Squares joined by the non-line edges of a layout, labelled by their
 * lowest square. */
std::vector<int> read_layout(const std::string &s, size_t &i, int cr)
{
    int area = cr * cr;
    std::vector<int> parent((size_t)area);
    for (int k = 0; k < area; k++)
        parent[(size_t)k] = k;
    // Union-find with path compression. Because join hangs the larger root under the smaller one,
    // the root of a set is its lowest square, which is what makes find(k) usable as the label at
    // the end.
    std::function<int(int)> find = [&](int a) {
        return parent[(size_t)a] == a ? a : parent[(size_t)a] = find(parent[(size_t)a]);
    };
    auto join = [&](int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[(size_t)std::max(a, b)] = std::min(a, b);
    };
    // Edges come in two halves of cr * (cr - 1): first those between side neighbours, row by row,
    // then those between a square and the one below, column by column. With cr = 4 the half is 12:
    // edge 5 joins squares 6 and 7, and edge 17 becomes 5 in the second half and joins squares 9
    // and 13.
    auto edge = [&](int e, int &a, int &b) {
        int half = cr * (cr - 1);
        if (e < half) {
            a = (e / (cr - 1)) * cr + e % (cr - 1);
            b = a + 1;
        } else {
            e -= half;
            a = (e % (cr - 1)) * cr + e / (cr - 1);
            b = a + cr;
        }
    };
    int pos = 0;
    while (i < s.size() && s[i] != ',') {
        char ch = s[i++];
        // A character gives a number of joined edges followed by one line: none for an underscore,
        // 1 for a, up to 25 for y. The letter z is the exception, 25 joined edges with no line
        // after them, so a longer run can go on in the next character: "ze" is 30 joined edges and
        // then a line.
        int run = ch == '_' ? 0 : ch == 'z' ? 25 : ch - 'a' + 1;
        for (int k = 0; k < run; k++) {
            int a, b;
            edge(pos++, a, b);
            join(a, b);
        }
        if (ch != 'z')
            pos++;
    }
    // The text ends with a line that belongs to no edge and closes the last run. A complete layout
    // therefore advances pos one past the edge count, to 145 for a 9 x 9 grid with its 144 edges.
    EXPECT_EQ(pos, 2 * cr * (cr - 1) + 1);
    std::vector<int> label((size_t)area);
    for (int k = 0; k < area; k++)
        label[(size_t)k] = find(k);
    return label;
}

/* Parses "params:desc" (short parameters are enough). */
Puzzle read_puzzle(const std::string &id)
{
    // The sections are read in a fixed order through one shared index: givens, then the jigsaw
    // layout, then for killer the cage layout and the cage sums. Each reader stops at a comma and
    // the caller steps over it, so leaving out a step would shift whatever follows.
    Puzzle z;
    size_t colon = id.find(':');
    z.p = read_params(id.substr(0, colon));
    std::string d = id.substr(colon + 1);
    z.cr = z.p.cr();
    z.area = z.cr * z.cr;
    size_t i = 0;
    z.clues = read_grid(d, i, z.area);
    if (z.p.r == 1) {
        EXPECT_EQ(d[i], ',');
        i++;
        z.block = read_layout(d, i, z.cr);
        /* Number the blocks 0, 1, ... */
        std::map<int, int> num;
        // Renumbers in order of first appearance, turning lowest-square labels into 0, 1, 2 and so
        // on. Counter puts block b at unit 2 * cr + b, so a raw label such as 40 would point past
        // its arrays.
        for (int &b : z.block) {
            if (!num.count(b)) {
                int n = (int)num.size();
                num[b] = n;
            }
            b = num[b];
        }
        EXPECT_EQ((int)num.size(), z.cr);
    } else {
        // The row of blocks, y / c, counts c blocks at a time, and x / r picks one within it. For
        // 2x3 the blocks are 3 wide and 2 tall, and square (4,3) falls in block (3 / 2) * 2 + 4 /
        // 3 = 3.
        for (int y = 0; y < z.cr; y++)
            for (int x = 0; x < z.cr; x++)
                z.block.push_back((y / z.p.c) * z.p.c + x / z.p.r);
    }
    if (z.p.killer) {
        EXPECT_EQ(d[i], ',');
        i++;
        z.cage = read_layout(d, i, z.cr);
        EXPECT_EQ(d[i], ',');
        i++;
        std::vector<int> sums = read_grid(d, i, z.area);
        // A sum is written at the lowest square of its cage, which is exactly the square whose
        // label equals its own number. Entries at the other squares are ignored.
        for (int k = 0; k < z.area; k++)
            if (z.cage[(size_t)k] == k)
                z.sum[k] = sums[(size_t)k];
    }
    // Text left over after the last expected section means that this parser and the game disagree
    // about the format.
    EXPECT_EQ(i, d.size());
    return z;
}

// Diagonal 0 runs from the top left and diagonal 1 from the top right. In a grid of odd side the
// centre square lies on both, so callers test the two separately.
bool on_diag(const Puzzle &z, int sq, int d)
{
    int x = sq % z.cr, y = sq / z.cr;
    return d == 0 ? x == y : x + y == z.cr - 1;
}

/* Every rule of the game, including cage sums and distinct cage digits. */
std::string rule_violation(const Puzzle &z, const std::vector<int> &g)
{
    // Returns an empty string for a correct grid and otherwise the first fault found, so a test
    // can compare with "" and print the reason. The range check comes first, so an unfilled square
    // is reported as such and two zeros are not taken for a repeat.
    int cr = z.cr;
    for (int sq = 0; sq < z.area; sq++) {
        if (g[(size_t)sq] < 1 || g[(size_t)sq] > cr)
            return "square " + std::to_string(sq) + " not filled";
        if (z.clues[(size_t)sq] && z.clues[(size_t)sq] != g[(size_t)sq])
            return "clue changed at " + std::to_string(sq);
    }
    for (int a = 0; a < z.area; a++)
        for (int b = a + 1; b < z.area; b++) {
            if (g[(size_t)a] != g[(size_t)b])
                continue;
            bool clash = a / cr == b / cr || a % cr == b % cr ||
                z.block[(size_t)a] == z.block[(size_t)b] ||
                (z.p.killer && z.cage[(size_t)a] == z.cage[(size_t)b]);
            // Both squares must lie on the same diagonal to clash. One on each diagonal is no
            // conflict, which is why d is fixed while the pair is tested.
            for (int d = 0; d < 2; d++)
                if (z.p.x && on_diag(z, a, d) && on_diag(z, b, d))
                    clash = true;
            if (clash)
                return "repeat of " + std::to_string(g[(size_t)a]) + " at " +
                    std::to_string(a) + " and " + std::to_string(b);
        }
    if (z.p.killer) {
        std::map<int, int> got;
        for (int sq = 0; sq < z.area; sq++)
            got[z.cage[(size_t)sq]] += g[(size_t)sq];
        for (const auto &cs : z.sum)
            if (got[cs.first] != cs.second)
                return "cage at " + std::to_string(cs.first) + " sums to " +
                    std::to_string(got[cs.first]);
    }
    return "";
}

/* ---------------------------------------------------------------------- */
/* An independent solution counter: backtracking on bit masks that       */
/* branches on the square with the fewest digits or on the digit with    */
/* the fewest places in a row, column, block or diagonal, whichever is    */
/* smaller. A killer cage allows only the digits of some set of distinct  */
/* free digits that makes up what is left of its sum.                      */

class Counter {
  public:
    // The counter keeps a reference to the puzzle, not a copy, so the Puzzle must outlive it.
    explicit Counter(const Puzzle &z) : z(z), cr(z.cr), area(z.area)
    {
        // Digit n is bit n and bit 0 stays unused, so a 9 x 9 grid has the full mask 0x3FE.
        full = 0;
        for (int n = 1; n <= cr; n++)
            full |= 1u << n;
        // Units are numbered rows first, then columns from cr, blocks from 2 * cr and the
        // diagonals, if there are any, at 3 * cr and 3 * cr + 1. Cages are left out on purpose:
        // search gives up when a digit has no place in a unit, and that holds only for groups of
        // cr squares, which need every digit.
        nunits = 3 * cr + (z.p.x ? 2 : 0);
        unitmask.assign((size_t)nunits, 0);
        unitsq.assign((size_t)nunits, {});
        units.assign((size_t)area, {});
        auto add = [&](int u, int sq) {
            units[(size_t)sq].push_back(u);
            unitsq[(size_t)u].push_back(sq);
        };
        for (int sq = 0; sq < area; sq++) {
            add(sq / cr, sq);
            add(cr + sq % cr, sq);
            add(2 * cr + z.block[(size_t)sq], sq);
            for (int d = 0; d < 2; d++)
                if (z.p.x && on_diag(z, sq, d))
                    add(3 * cr + d, sq);
        }
        if (z.p.killer) {
            cageused.assign((size_t)area, 0);
            cageleft.assign((size_t)area, 0);
            cagerem.assign((size_t)area, 0);
            // Walking the squares counts the size of each cage and stores its sum again for every
            // member, which does no harm. A cage without an entry in the sum map makes at() throw.
            for (int sq = 0; sq < area; sq++) {
                int c = z.cage[(size_t)sq];
                cageleft[(size_t)c] += 1;
                cagerem[(size_t)c] = z.sum.at(c);
            }
        }
        grid.assign((size_t)area, 0);
    }

    /* Number of solutions, stopping at limit; the first one is kept. */
    int count(int limit)
    {
        // The clues are placed with set and not taken back, so a counter serves one count only: on
        // a puzzle with clues a second call would find its own digits in the way and return 0. A
        // limit of 2 is enough to tell no solution, one and several apart.
        this->limit = limit;
        found = 0;
        for (int sq = 0; sq < area; sq++)
            if (z.clues[(size_t)sq]) {
                // Testing each clue against those already placed catches clashing givens, such as
                // two 1s in a row, before any search. It also meets the precondition of set, which
                // takes the digit to be free in its units.
                if (!(allowed(sq) & (1u << z.clues[(size_t)sq])))
                    return 0;
                set(sq, z.clues[(size_t)sq], true);
            }
        search();
        return found;
    }
    // Holds the first full grid that search reaches. It stays empty if count returns 0.
    std::vector<int> first;

  private:
    const Puzzle &z;
    int cr, area, nunits;
    uint32_t full;
    std::vector<uint32_t> unitmask;
    std::vector<std::vector<int>> units, unitsq;
    // These three describe the unfinished part of a cage: digits already used in it, squares still
    // empty and the sum still to be made up. They change only in set, together with the unit
    // masks, so that they stay in step with the grid.
    std::vector<uint32_t> cageused; /* indexed by a cage's lowest square */
    std::vector<int> cageleft, cagerem;
    std::vector<int> grid;
    int limit = 2, found = 0;

    /* The digits that can appear in some set of k distinct digits from
     * free adding up to rem (killer grids have at most 9 digits), from a
     * table of every free set, size and sum built once. */
    uint32_t cage_digits(uint32_t free, int k, int rem) const
    {
        // The table is shared by all counters and filled on first use. Its dimensions are 512 sets
        // of free digits, sizes 0 to 9 and sums 0 to 45, where 45 is 1 + 2 + ... + 9. In here bit
        // d stands for digit d + 1, one place lower than in the rest of the class.
        static const std::vector<uint16_t> table = [] {
            std::vector<uint16_t> t(512 * 10 * 46, 0);
            for (uint32_t set = 0; set < 512; set++) {
                int sum = 0;
                for (int d = 0; d < 9; d++)
                    if (set & (1u << d))
                        sum += d + 1;
                int n = __builtin_popcount(set);
                /* Every free set holding this one allows its digits. */
                for (uint32_t f = set;; f = (f + 1) | set) {
                    // f visits the supersets of set in rising order, because adding 1 and putting
                    // the bits of set back gives the next one: from 5 the sequence is 5, 7, 13,
                    // 15, 21. The full set 511 contains any set, so it ends the walk. An entry
                    // collects the union of all sets that fit it.
                    t[((size_t)f * 10 + (size_t)n) * 46 + (size_t)sum] |= (uint16_t)set;
                    if (f == 511)
                        break;
                }
            }
            return t;
        }();
        // A remaining sum below zero or above 45 cannot be reached by distinct digits, so no digit
        // is allowed and the branch dies. The test also keeps the index inside the table.
        if (k < 0 || k > 9 || rem < 0 || rem > 45)
            return 0;
        // The shifts convert between the two bit positions. With every digit free, two squares and
        // a sum of 3, only {1, 2} fits: the entry is binary 11 and the result binary 110, bits 1
        // and 2.
        uint32_t f = (free >> 1) & 511;
        return (uint32_t)table[((size_t)f * 10 + (size_t)k) * 46 + (size_t)rem] << 1;
    }

    // The cage is named by its lowest square, which is where its counters are kept. For a full
    // cage the result is 0, which matters to nobody because only empty squares ask.
    uint32_t cage_allowed(int c) const
    {
        return cage_digits(full & ~cageused[(size_t)c], cageleft[(size_t)c],
                           cagerem[(size_t)c]);
    }

    // A digit is allowed if it is unused in the units of the square and, for killer, belongs to
    // some way of finishing the cage. The cache saves repeating the cage lookup for each square of
    // a cage and is valid only until the next set. Without killer it is not read, so search may
    // pass an empty vector.
    uint32_t allowed(int sq, const std::vector<uint32_t> *cagecache = nullptr) const
    {
        uint32_t used = 0;
        for (int u : units[(size_t)sq])
            used |= unitmask[(size_t)u];
        uint32_t a = full & ~used;
        if (z.p.killer) {
            int c = z.cage[(size_t)sq];
            a &= cagecache ? (*cagecache)[(size_t)c] : cage_allowed(c);
        }
        return a;
    }

    // Placing and removing are exact opposites if the same digit is passed both times and was
    // allowed when it was placed. Placing a digit that a unit already held would lose the bit of
    // the other square on removal.
    void set(int sq, int n, bool on)
    {
        uint32_t bit = 1u << n;
        for (int u : units[(size_t)sq]) {
            if (on)
                unitmask[(size_t)u] |= bit;
            else
                unitmask[(size_t)u] &= ~bit;
        }
        if (z.p.killer) {
            int c = z.cage[(size_t)sq];
            if (on) {
                cageused[(size_t)c] |= bit;
                cageleft[(size_t)c]--;
                cagerem[(size_t)c] -= n;
            } else {
                cageused[(size_t)c] &= ~bit;
                cageleft[(size_t)c]++;
                cagerem[(size_t)c] += n;
            }
        }
        grid[(size_t)sq] = on ? n : 0;
    }

    void search()
    {
        // These belong to one level of the recursion. The candidates are computed before any digit
        // is placed here, and every placement is undone after its recursive call, so they stay
        // true for the following branches.
        std::vector<uint32_t> a((size_t)area, 0), cagecache;
        if (z.p.killer) {
            cagecache.assign((size_t)area, 0);
            for (int sq = 0; sq < area; sq++)
                if (z.cage[(size_t)sq] == sq)
                    cagecache[(size_t)sq] = cage_allowed(sq);
        }
        // 99 is more than any number of candidates, so the first empty square becomes the best one
        // so far.
        int best = -1, bestn = 99;
        for (int sq = 0; sq < area; sq++) {
            if (grid[(size_t)sq])
                continue;
            a[(size_t)sq] = allowed(sq, &cagecache);
            int n = __builtin_popcount(a[(size_t)sq]);
            // An empty square with no digit left cannot be completed, whatever the others hold.
            if (n == 0)
                return;
            if (n < bestn) {
                best = sq;
                bestn = n;
            }
        }
        // No empty square is left. Every digit was checked against units and cages when it went
        // in, and the last square of a cage could take only the exact remainder, so the grid is a
        // solution without further checks.
        if (best < 0) {
            if (found++ == 0)
                first = grid;
            return;
        }
        /* A digit with fewer places in some unit is a better branch. */
        int bu = -1, bd = 0;
        // The scan is skipped when a square is already forced and ends once a unit offers a single
        // place, since no branch can be narrower. A contradiction missed that way shows up deeper
        // in the search.
        for (int u = 0; u < nunits && bestn > 1; u++)
            for (int d = 1; d <= cr; d++) {
                if (unitmask[(size_t)u] & (1u << d))
                    continue;
                int places = 0;
                for (int sq : unitsq[(size_t)u])
                    if (!grid[(size_t)sq] && (a[(size_t)sq] & (1u << d)))
                        places++;
                // The digit is still missing from this unit and fits nowhere in it, so this
                // position has no solution.
                if (places == 0)
                    return;
                // Strictly fewer, so on a tie the branch on the square is kept.
                if (places < bestn) {
                    bestn = places;
                    bu = u;
                    bd = d;
                }
            }
        if (bu >= 0) {
            // The digit has to go in one of these squares, and in only one of them, so the
            // branches cover every solution and no solution is counted twice. That is what makes
            // found a true count up to the limit.
            for (int sq : unitsq[(size_t)bu]) {
                if (found >= limit)
                    return;
                if (grid[(size_t)sq] || !(a[(size_t)sq] & (1u << bd)))
                    continue;
                set(sq, bd, true);
                search();
                set(sq, bd, false);
            }
            return;
        }
        // Branches on the digits of the most restricted square. The limit is tested in the loop
        // head so that the recursion unwinds quickly once enough solutions are known.
        for (int d = 1; d <= cr && found < limit; d++) {
            if (!(a[(size_t)best] & (1u << d)))
                continue;
            set(best, d, true);
            search();
            set(best, d, false);
        }
    }
};

std::vector<int> read_solution_move(const std::string &move)
{
    // The move is an S followed by the digits in row order with commas between them. atoi stops at
    // the comma by itself, and the inner loop then moves i to it. The length is not checked here,
    // so a short list shows up in the comparison made by the caller.
    std::vector<int> g;
    EXPECT_EQ(move[0], 'S') << move;
    size_t i = 1;
    while (i < move.size()) {
        g.push_back(std::atoi(move.c_str() + i));
        while (i < move.size() && move[i] != ',')
            i++;
        i++;
    }
    return g;
}

/* The squares that must share a square's given-or-empty state. */
std::vector<int> symmetry_group(int cr, int x, int y, int s)
{
    // xp and yp are the mirrored coordinates. The cases follow the order of the symmetry choices
    // in the configuration test: none, 2-way and 4-way rotation, 2-way mirror, 2-way diagonal
    // mirror, 4-way mirror, 4-way diagonal mirror, 8-way mirror. For side 9 and square (1,0), case
    // 2 adds (8,1), (0,7) and (7,8).
    int xp = cr - 1 - x, yp = cr - 1 - y;
    std::vector<std::pair<int, int>> pts{{x, y}};
    switch (s) {
    case 1: pts.push_back({xp, yp}); break;
    case 2: pts.insert(pts.end(), {{yp, x}, {y, xp}, {xp, yp}}); break;
    case 3: pts.push_back({xp, y}); break;
    case 4: pts.push_back({y, x}); break;
    case 5: pts.insert(pts.end(), {{xp, y}, {x, yp}, {xp, yp}}); break;
    case 6: pts.insert(pts.end(), {{y, x}, {xp, yp}, {yp, xp}}); break;
    case 7:
        pts.insert(pts.end(),
                   {{xp, y}, {x, yp}, {xp, yp}, {y, x}, {y, xp}, {yp, x}, {yp, xp}});
        break;
    default: break;
    }
    std::vector<int> ret;
    // Squares on an axis or in the centre can appear more than once in the result. The caller only
    // compares states, so repeats do not matter.
    for (const auto &p : pts)
        ret.push_back(p.second * cr + p.first);
    return ret;
}

/* Everything a generated puzzle must satisfy. */
void check_generated(const std::string &full_params, int diff, int symm,
                     const std::string &seed, bool via_cli = false)
{
    SCOPED_TRACE(full_params + "#" + seed);
    std::string aux;
    // The id carries the short parameters followed by the description, while aux receives the
    // solution that the generator knew. The two are checked against each other further down.
    std::string id = generate_id(ng(), full_params, seed, &aux);
    ASSERT_FALSE(id.empty());
    size_t colon = id.find(':');
    std::string pstr = id.substr(0, colon), desc = id.substr(colon + 1);

    game_params *params = ng()->default_params();
    // Decodes the full text rather than the short form from the id, so the description is
    // validated under the same symmetry and difficulty it was generated with.
    ng()->decode_params(params, full_params.c_str());
    ASSERT_EQ(ng()->validate_desc(params, desc.c_str()), nullptr) << id;
    game_state *st = ng()->new_game(nullptr, params, desc.c_str());
    ASSERT_NE(st, nullptr);
    ng()->free_game(st);
    ng()->free_params(params);

    Puzzle z = read_puzzle(id);
    if (z.p.killer) {
        for (int v : z.clues)
            ASSERT_EQ(v, 0) << "killer puzzles have no givens";
        // No cage may have more than cr squares, because its digits must differ and only cr digits
        // exist.
        std::map<int, int> size;
        for (int c : z.cage)
            size[c]++;
        for (const auto &cs : size) {
            ASSERT_GE(cs.second, 2) << "single-square cage";
            ASSERT_LE(cs.second, z.cr);
        }
    } else {
        // Every square is compared with its whole group, so a single given or gap out of place is
        // found from whichever member is visited first.
        for (int y = 0; y < z.cr; y++)
            for (int x = 0; x < z.cr; x++) {
                bool given = z.clues[(size_t)(y * z.cr + x)] != 0;
                for (int sq : symmetry_group(z.cr, x, y, symm))
                    ASSERT_EQ(z.clues[(size_t)sq] != 0, given)
                        << "symmetry " << symm << " broken at " << x << "," << y;
            }
    }

    // Counting up to 2 proves uniqueness: a result of 1 means the search ran to its end without a
    // second grid. The grid it found must then equal the solution from the generator.
    Counter counter(z);
    ASSERT_EQ(counter.count(2), 1) << id;
    std::vector<int> auxgrid = read_solution_move(aux);
    ASSERT_EQ(counter.first, auxgrid) << "aux is not the solution";
    ASSERT_EQ(rule_violation(z, auxgrid), "");

    /* Graded exactly: solved within the target, not below it. */
    int kd = -1;
    // Two calls pin the grade from both sides. Limited to diff the solver must report diff itself,
    // and limited to one level less it must fail. Trivial has no level below it, so there the
    // first call is the whole test. kd receives the killer level that was used.
    ASSERT_EQ(ninegrid_grade(pstr.c_str(), desc.c_str(), diff, 3, &kd, nullptr), diff) << id;
    if (diff > 0) {
        ASSERT_EQ(ninegrid_grade(pstr.c_str(), desc.c_str(), diff - 1, 3, nullptr, nullptr),
                  DIFF_IMPOSSIBLE)
            << id;
    }
    /* Region sums are tried before the cheaper killer deductions, so a
     * killer puzzle graded 3 may still be solvable with those alone: the
     * grade is what the solver used with the target limits. */
    if (z.p.killer) {
        ASSERT_EQ(kd, 3) << id;
    }

    /* The solve operation, without the auxiliary text, finds it too. */
    {
        // Entering the bare id leaves the mid-end without the solution of the generator, so
        // midend_solve has to find one from the puzzle. Position 0 is the starting position, which
        // makes the solve move number 1.
        frontend fe;
        midend *me = midend_new(&fe, ng(), nullptr, nullptr);
        ASSERT_EQ(midend_game_id(me, id.c_str()), nullptr);
        midend_new_game(me);
        ASSERT_EQ(midend_solve(me), nullptr);
        std::vector<int> solved = read_solution_move(midend_move_at(me, 1));
        EXPECT_EQ(rule_violation(z, solved), "");
        midend_free(me);
    }

    if (via_cli) {
        RunResult r = run_cli({"solve", "ninegrid", full_params + "#" + seed});
        ASSERT_EQ(r.status, 0) << r.err;
        // The command prints the solve move on its first line and the picture on the lines after
        // it.
        std::string move = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(rule_violation(z, read_solution_move(move)), "");
        if (!z.p.killer) {
            /* The text picture after the solve shows the solution. */
            std::vector<int> shown;
            // Digits and letters are values, letters starting at 10, and a dot or underscore is an
            // empty square. Line drawing characters fall through, so what remains is one entry per
            // square in row order.
            for (size_t i = r.out.find('\n') + 1; i < r.out.size(); i++) {
                char ch = r.out[i];
                if (ch >= '1' && ch <= '9')
                    shown.push_back(ch - '0');
                else if (ch >= 'a' && ch <= 'z')
                    shown.push_back(ch - 'a' + 10);
                else if (ch == '.' || ch == '_')
                    shown.push_back(0);
            }
            EXPECT_EQ(shown, auxgrid);
        }
    }
}

// diff is the position in the list Trivial, Basic, Intermediate, Advanced, Extreme, Unreasonable,
// counted from 0. The rows stand in the order in which the game must offer its presets.
struct PresetRow {
    const char *name, *enc;
    int diff;
};
const PresetRow presets[] = {
    {"2x2 Trivial", "2x2", 0},          {"2x3 Basic", "2x3db", 1},
    {"3x3 Trivial", "3x3", 0},          {"3x3 Basic", "3x3db", 1},
    {"3x3 Basic X", "3x3xdb", 1},       {"3x3 Intermediate", "3x3di", 2},
    {"3x3 Advanced", "3x3da", 3},       {"3x3 Advanced X", "3x3xda", 3},
    {"3x3 Extreme", "3x3de", 4},        {"3x3 Unreasonable", "3x3du", 5},
    {"3x3 Killer", "3x3ka", 0},         {"9 Jigsaw Basic", "9jdb", 1},
    {"9 Jigsaw Basic X", "9jxdb", 1},   {"9 Jigsaw Advanced", "9jda", 3},
    {"3x4 Basic", "3x4db", 1},          {"4x4 Basic", "4x4db", 1},
};

// Killer puzzles have no givens whose symmetry could be checked, so they use 0. The other presets
// name no symmetry and therefore get the default, 1, the 2-way rotation.
int preset_symmetry(const PresetRow &p)
{
    return std::strchr(p.enc, 'k') ? 0 : 1;
}

}  // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

TEST(NinegridParams, PresetsInOrder)
{
    std::vector<PresetInfo> got = game_presets(ng());
    ASSERT_EQ(got.size(), sizeof(presets) / sizeof(presets[0]));
    for (size_t n = 0; n < got.size(); n++) {
        EXPECT_EQ(got[n].name, presets[n].name);
        EXPECT_EQ(got[n].params, presets[n].enc);
        EXPECT_EQ(got[n].error, nullptr);
    }
    // The comparison above lets the table and the game shrink together. The literal number does
    // not.
    EXPECT_EQ(got.size(), 16u);
}

TEST(NinegridParams, EncodeAndDecode)
{
    struct Case {
        const char *in, *full, *brief;
    };
    // The full text adds symmetry and difficulty where they differ from 2-way rotation and
    // Trivial, and the brief text leaves both out. Unknown letters such as "dz" change nothing,
    // and with two symmetries the last one counts, so "r4r2" ends at the default and prints
    // nothing.
    const Case cases[] = {
        {"3x3", "3x3", "3x3"},
        {"3x3a", "3x3a", "3x3"},
        {"3x3da", "3x3da", "3x3"},
        {"3x3m2da", "3x3m2da", "3x3"},
        {"3x3j", "9j", "9j"},
        {"9j", "9j", "9j"},
        {"9jx", "9jx", "9jx"},
        {"3x3xk", "3x3xk", "3x3xk"},
        {"2x2dz", "2x2", "2x2"},
        {"4x4md4de", "4x4md4de", "4x4"},
        {"3x3m8du", "3x3m8du", "3x3"},
        {"3x3md8", "3x3", "3x3"}, /* no such symmetry: unchanged */
        {"3x3r4db", "3x3r4db", "3x3"},
        {"3x3r4r2", "3x3", "3x3"},
        {"2x3mdq", "2x3", "2x3"},
    };
    for (const Case &c : cases) {
        // Each case starts from fresh defaults, because decoding keeps what the text does not
        // mention and one case would otherwise colour the next.
        game_params *p = ng()->default_params();
        ng()->decode_params(p, c.in);
        char *full = ng()->encode_params(p, true);
        char *brief = ng()->encode_params(p, false);
        EXPECT_STREQ(full, c.full) << c.in;
        EXPECT_STREQ(brief, c.brief) << c.in;
        sfree(full);
        sfree(brief);
        ng()->free_params(p);
    }

    /* Decoding keeps the symmetry and difficulty the text leaves out. */
    game_params *p = ng()->default_params();
    ng()->decode_params(p, "3x3m4da");
    // The second text has no symmetry and an unknown difficulty letter, so 4-way mirror and
    // Advanced survive from the first and only the size changes.
    ng()->decode_params(p, "2x2dz");
    char *full = ng()->encode_params(p, true);
    EXPECT_STREQ(full, "2x2m4da");
    sfree(full);
    ng()->free_params(p);
}

TEST(NinegridParams, Validation)
{
    // Rows ending in false ask for the looser check that is enough to load a description. 3x3kdu
    // shows the difference: refused for generation, accepted for loading. The row with two huge
    // numbers makes sure that a value too long for an integer is reported as too large and does
    // not wrap round into a valid size.
    const std::vector<ParamMessage> cases = {
        {"1x3", "Both dimensions must be at least 2"},
        {"1j", "Both dimensions must be at least 2"},
        {"3x0", "Both dimensions must be at least 2"},
        {"3x-2", "Both dimensions must be at least 2", false},
        {"256j", "Dimensions greater than 255 are not supported"},
        {"2x300", "Dimensions greater than 255 are not supported"},
        {"5x7", "Unable to support more than 31 distinct symbols in a puzzle"},
        {"32j", "Unable to support more than 31 distinct symbols in a puzzle"},
        {"4x3k", "Killer puzzle dimensions must be smaller than 10."},
        {"10jk", "Killer puzzle dimensions must be smaller than 10.", false},
        {"3jx", "X puzzles must be at least 4 squares wide"},
        {"2jk", "Killer puzzles must be at least 3 squares wide"},
        {"3jx", nullptr, false},
        {"2jk", nullptr, false},
        {"99999999999x99999999999j", "Dimensions greater than 255 are not supported"},
        {"31j", nullptr, false},
        {"3x3k", nullptr},
        /* What generation finishes in reasonable time; descriptions of
         * the rest still load. */
        {"12jde", nullptr},
        {"13j", "Jigsaw puzzles must be at most 12 squares wide"},
        {"31j", "Jigsaw puzzles must be at most 12 squares wide"},
        {"4jda", "Jigsaw puzzles above Intermediate difficulty must be at least 5 squares wide"},
        {"4jdi", nullptr},
        {"11jdu", nullptr},
        {"12jdu", "Unreasonable jigsaw puzzles must be at most 11 squares wide"},
        {"4x4du", nullptr},
        {"5x4du", "Unreasonable puzzles must be at most 16 squares wide"},
        {"5x4de", nullptr},
        {"5x5de", "Extreme puzzles must be at most 20 squares wide"},
        {"5x5da", nullptr},
        {"6x5da", "Advanced puzzles must be at most 25 squares wide"},
        {"6x5di", nullptr},
        {"3x3kde", nullptr},
        {"3x3kdu", "Killer puzzles must be at most Extreme difficulty"},
        {"3x3kdu", nullptr, false},
        {"6x5du", nullptr, false},
        {"2x2x", nullptr},
    };
    expect_param_messages(ng(), cases);
}

TEST(NinegridParams, ConfigurationRows)
{
    game_params *p = ng()->default_params();
    ng()->decode_params(p, "3x3xda");
    config_item *cfg = ng()->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Columns of sub-blocks");
    EXPECT_STREQ(cfg[0].sval, "3");
    EXPECT_STREQ(cfg[2].name, "\"X\" (require every number in each main diagonal)");
    EXPECT_EQ(cfg[2].ival, 1);
    EXPECT_EQ(cfg[3].ival, 0);
    EXPECT_STREQ(cfg[5].sval,
                 ":None:2-way rotation:4-way rotation:2-way mirror:2-way diagonal mirror:"
                 "4-way mirror:4-way diagonal mirror:8-way mirror");
    // The value is a position in the colon-separated list, so 1 is 2-way rotation here and 3 in
    // the difficulty row is Advanced.
    EXPECT_EQ(cfg[5].ival, 1);
    EXPECT_STREQ(cfg[6].sval, ":Trivial:Basic:Intermediate:Advanced:Extreme:Unreasonable");
    EXPECT_EQ(cfg[6].ival, 3);
    EXPECT_EQ(cfg[7].type, C_END);

    /* Jigsaw turns the two numbers into one side; killer on. */
    cfg[3].ival = 1;
    // With jigsaw switched on, the 3 and 3 still in the dialogue become side 9 and second number
    // 1. The X setting was not touched and stays on, and choice 7 is the 8-way mirror, which gives
    // 9jxkm8da.
    cfg[4].ival = 1;
    cfg[5].ival = 7;
    game_params *q = ng()->custom_params(cfg);
    char *enc = ng()->encode_params(q, true);
    EXPECT_STREQ(enc, "9jxkm8da");
    sfree(enc);
    config_item *cfg2 = ng()->game_configure(q);
    EXPECT_STREQ(cfg2[0].sval, "9");
    EXPECT_STREQ(cfg2[1].sval, "1");
    EXPECT_EQ(cfg2[3].ival, 1);
    free_cfg(cfg2);
    free_cfg(cfg);
    ng()->free_params(p);
    ng()->free_params(q);
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

TEST(NinegridGenerate, EveryPreset)
{
    // The last argument below is true only for seed 0, so the slower run through the command line
    // happens once per preset.
    int seeds = long_tests_wanted() ? 50 : 3;
    for (const PresetRow &p : presets)
        for (int s = 0; s < seeds; s++)
            check_generated(p.enc, p.diff, preset_symmetry(p),
                            "preset-" + std::to_string(s), s == 0);
}

TEST(NinegridGenerate, SmallPresetsManySeeds)
{
    if (!long_tests_wanted())
        GTEST_SKIP() << "set ORVANIX_LONG_TESTS=1";
    for (const PresetRow &p : presets) {
        // What passes this filter is 2x2, 2x3db, 3x3, 3x3db and 3x3xdb. The size test looks at the
        // first and third characters, which suits only encodings with two one-digit numbers; the
        // jigsaws, written differently, have already been dropped by the 'j' test.
        if (p.diff > 1 || std::strchr(p.enc, 'j') || std::strchr(p.enc, 'k') ||
            p.enc[0] == '4' || p.enc[2] == '4')
            continue;
        for (int s = 0; s < 300; s++)
            check_generated(p.enc, p.diff, 1, "small-" + std::to_string(s));
    }
}

TEST(NinegridGenerate, EveryDifficultyShapeAndVariant)
{
    /* Each difficulty with regular and jigsaw blocks, with and without X
     * diagonals, and killer cages on every kind of grid. */
    struct Case {
        const char *enc;
        int diff;
    };
    // The number is the grade expected of the result, not always the one asked for: the 2x2 rows
    // request up to Unreasonable, yet the small grid is expected to come out Trivial. Each row
    // without killer is also checked for 2-way rotation.
    const Case cases[] = {
        {"9j", 0},      {"9jdi", 2},      {"9jde", 4},      {"9jdu", 5},
        {"3x3x", 0},    {"3x3xdi", 2},    {"3x3xde", 4},    {"3x3xdu", 5},
        {"9jx", 0},     {"9jxdi", 2},     {"9jxda", 3},     {"9jxde", 4},
        {"3x3kadb", 1}, {"3x3kadi", 2},   {"3x3kada", 3},   {"3x3xka", 0},
        {"9jka", 0},    {"2x3ka", 0},     {"2x4kadb", 1},   {"2x2kada", 0},
        {"2x2du", 0},   {"2x2xdb", 0},    {"3x4da", 3},     {"5jdu", 5},
    };
    int seeds = long_tests_wanted() ? 10 : 1;
    for (const Case &c : cases)
        for (int s = 0; s < seeds; s++)
            check_generated(c.enc, c.diff, std::strchr(c.enc, 'k') ? 0 : 1,
                            "variant-" + std::to_string(s));
}

TEST(NinegridGenerate, GivensFollowEverySymmetry)
{
    // The position in this list is the symmetry number that symmetry_group understands, so the
    // order must not change. The empty text at 1 is the default, 2-way rotation.
    static const char *const tags[] = {"a", "", "r4", "m2", "md2", "m4", "md4", "m8"};
    int seeds = long_tests_wanted() ? 10 : 1;
    for (int symm = 0; symm < 8; symm++)
        for (const char *base : {"3x3", "3x3x", "9j"})
            for (int s = 0; s < seeds; s++)
                check_generated(std::string(base) + tags[symm] + "di", 2, symm,
                                "symm-" + std::to_string(s));
}

TEST(NinegridGenerate, SameSeedSamePuzzle)
{
    for (const char *enc : {"3x3de", "9jdb", "2x3ka"}) {
        std::string aux1, aux2;
        std::string a = generate_id(ng(), enc, "repeat", &aux1);
        std::string b = generate_id(ng(), enc, "repeat", &aux2);
        EXPECT_EQ(a, b);
        EXPECT_EQ(aux1, aux2);
        // A different seed must change the puzzle, otherwise the two equalities above could hold
        // for a generator that ignores its seed.
        EXPECT_NE(a, generate_id(ng(), enc, "repeat2"));
    }
    /* Pinned: a seed must give this puzzle on every machine. */
    EXPECT_EQ(generate_id(ng(), "9jxdb", "pinned"),
              "9jx:a9f8a6f4b7e2f1f5f5f4e9b6f4a7f3a,"
              "baabbabb_c_bac_fba_aa_d_decaebabaab_aaba_ea__aab_c_bbac");
    // In the last section a number sits at the lowest square of a cage and letters skip the other
    // squares: "9a33a6" means a cage of sum 9 at square 0, nothing at square 1, sum 33 at square
    // 2, nothing at 3 and sum 6 at square 4.
    EXPECT_EQ(generate_id(ng(), "3x3ka", "pinned"),
              "3x3k:zzzc,aaa____aa__aa__a__a_b_ba__b_a__a_______a____aaaaaaaaba_ac___d_aa_b__"
              "b_a__ab_aaa_aabaab,9a33a6a19_10_11_22c27i22b8_11a15g20b8a9a14_25c5b14c24_12_18_"
              "10_14a22_8m9c");
}

TEST(NinegridGenerate, DigitRangeFollowsThePuzzle)
{
    // The range is held in global variables that change with the current puzzle, so the checks
    // depend on the order of the calls here.
    generate_id(ng(), "4x4db", "range");
    EXPECT_EQ(min_digit_to_input, 1);
    EXPECT_EQ(max_digit_to_input, 16);
    generate_id(ng(), "2x3db", "range");
    EXPECT_EQ(max_digit_to_input, 6);

    /* A puzzle typed in (or loaded) was never generated here. */
    std::string id = generate_id(ng(), "3x4db", "range");
    // Generating a small puzzle in between lowers the maximum from 12 to 4. Only loading the 3x4
    // id can bring it back to 12, so a leftover value cannot pass the test.
    generate_id(ng(), "2x2", "range");
    EXPECT_EQ(max_digit_to_input, 4);
    TestMidend t(ng());
    t.start(id);
    EXPECT_EQ(max_digit_to_input, 12);
}

/* ---------------------------------------------------------------------- */
/* The solver on fixtures.                                                */

TEST(NinegridSolver, SumTables)
{
    int len;
    const unsigned int *t = ninegrid_sum_bits(2, 10, &len);
    ASSERT_NE(t, nullptr);
    std::vector<unsigned> got(t, t + len);
    // Two different digits make 10 as 1+9, 2+8, 3+7 or 4+6, one mask for each pair, and a zero
    // entry ends the list. The reported length includes that zero.
    std::vector<unsigned> want{(1u << 1) | (1u << 9), (1u << 2) | (1u << 8),
                               (1u << 3) | (1u << 7), (1u << 4) | (1u << 6), 0};
    EXPECT_EQ(got, want);
    t = ninegrid_sum_bits(3, 6, &len);
    EXPECT_EQ(t[0], (1u << 1) | (1u << 2) | (1u << 3));
    EXPECT_EQ(t[1], 0u);
    t = ninegrid_sum_bits(4, 30, &len);
    EXPECT_EQ(t[0], (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9));
    EXPECT_EQ(t[1], 0u);
    /* Every entry really is a set of distinct digits with that sum. */
    for (int n = 2; n <= 4; n++)
        for (int sum = 1; sum <= 31; sum++) {
            t = ninegrid_sum_bits(n, sum, &len);
            // Some sizes and sums have no list, in which case t is null and the loop body does not
            // run. Otherwise it reads up to the zero entry or the length, whichever comes first.
            for (int e = 0; t && e < len && t[e]; e++) {
                int s = 0, k = 0;
                for (int d = 1; d <= 9; d++)
                    if (t[e] & (1u << d)) {
                        s += d;
                        k++;
                    }
                EXPECT_EQ(s, sum);
                EXPECT_EQ(k, n);
                // Only bits 1 to 9 may be set. The loop over d would not notice a stray bit
                // outside that range.
                EXPECT_EQ(t[e] & ~0x3FEu, 0u);
            }
        }
}

TEST(NinegridSolver, AmbiguousAndImpossible)
{
    struct Case {
        const char *params, *desc;
        int result;
    };
    // In the 2x2k layout the letter l joins the 12 side edges of the four rows and draws one line,
    // and the 12 underscores supply the other 11 lines between rows and the closing one. Each row
    // is then a cage of four digits from 1 to 4, whose sum can only be 10, so 20 is impossible.
    const Case cases[] = {
        /* Empty grids have many solutions. */
        {"2x2", "p", DIFF_AMBIGUOUS},
        {"3x3", "zzzc", DIFF_AMBIGUOUS},
        /* Two 1s in the first row: no solution, and no crash either. */
        {"3x3", "1a1zzz", DIFF_IMPOSSIBLE},
        /* Consistent givens that still cannot be completed: the top-left
         * square sees 1..8 along its row and 9 below it. */
        {"3x3", "a1_2_3_4_5_6_7_8_9zzs", DIFF_IMPOSSIBLE},
        /* Rows as cages, one of them with a sum four digits cannot make. */
        {"2x2k", "p,l____________,20c10c10c10c", DIFF_IMPOSSIBLE},
        {"2x2k", "p,l____________,10c10c10c10c", DIFF_AMBIGUOUS},
    };
    for (const Case &c : cases) {
        // 5 and 3 are the highest limits used in these tests, so a verdict of impossible here is
        // about the puzzle and not about a difficulty the solver was held to.
        EXPECT_EQ(ninegrid_grade(c.params, c.desc, 5, 3, nullptr, nullptr), c.result)
            << c.params << ":" << c.desc;
    }

    /* The same through the solve operation. */
    RunResult r = run_cli({"solve", "ninegrid", "3x3:zzzc"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Multiple solutions exist for this puzzle"), std::string::npos);
    r = run_cli({"solve", "ninegrid", "3x3:1a1zzz"});
    EXPECT_NE(r.err.find("No solution exists for this puzzle"), std::string::npos);
}

namespace {

/* The game's verdict on a puzzle must be the counter's: no solution,
 * exactly the one it finds, or more than one. */
void expect_verdict_matches_counter(const std::string &id)
{
    SCOPED_TRACE(id);
    size_t colon = id.find(':');
    std::string pstr = id.substr(0, colon), desc = id.substr(colon + 1);
    Puzzle z = read_puzzle(id);
    Counter counter(z);
    // Two solutions already settle that a puzzle is ambiguous, so there is no need to count on.
    // With exactly one, counter.first holds it and the grid from the solver must match it square
    // by square.
    int n = counter.count(2);
    std::vector<unsigned char> sol((size_t)z.area);
    int got = ninegrid_grade(pstr.c_str(), desc.c_str(), 5, 3, nullptr, sol.data());
    if (n == 0) {
        EXPECT_EQ(got, DIFF_IMPOSSIBLE);
    } else if (n > 1) {
        EXPECT_EQ(got, DIFF_AMBIGUOUS);
    } else {
        ASSERT_LE(got, 5);
        EXPECT_EQ(std::vector<int>(sol.begin(), sol.end()), counter.first);
    }
}

/* The description sections of a layout and of a grid, as the game
 * writes them. */
std::string write_layout(int cr, const std::vector<int> &label)
{
    // The reverse of read_layout: the edges go out in the same two halves and the same order, true
    // meaning a line. Changing the order in one of the two functions alone would scramble the
    // layouts.
    std::vector<bool> line;
    for (int y = 0; y < cr; y++)
        for (int x = 0; x + 1 < cr; x++)
            line.push_back(label[(size_t)(y * cr + x)] != label[(size_t)(y * cr + x + 1)]);
    for (int x = 0; x < cr; x++)
        for (int y = 0; y + 1 < cr; y++)
            line.push_back(label[(size_t)(y * cr + x)] != label[(size_t)((y + 1) * cr + x)]);
    // The closing line flushes the last run, so joined edges at the very end are written too.
    line.push_back(true);
    std::string s;
    int run = 0;
    for (bool l : line) {
        if (!l) {
            // A full 25 is written as z at once and the count starts again, as z draws no line. A
            // run of 30 comes out as z and then, at the line, e for the remaining 5.
            if (++run == 25) {
                s += 'z';
                run = 0;
            }
            continue;
        }
        s += run ? (char)('a' + run - 1) : '_';
        run = 0;
    }
    return s;
}

std::string write_grid(const std::vector<int> &g)
{
    std::string s;
    int empty = 0;
    bool after_number = false;
    // Goes one step past the end so that a final run of empty squares is written before the loop
    // stops.
    for (size_t k = 0; k <= g.size(); k++) {
        if (k < g.size() && g[k] == 0) {
            if (++empty == 26) {
                s += 'z';
                empty = 0;
            }
            continue;
        }
        if (empty) {
            s += (char)('a' + empty - 1);
            empty = 0;
            after_number = false;
        }
        if (k == g.size())
            break;
        // Without the underscore two numbers in a row would read as one. Letters separate by
        // themselves, so {1, 2, 0, 0, 3} becomes "1_2b3".
        if (after_number)
            s += '_';
        s += std::to_string(g[k]);
        after_number = true;
    }
    return s;
}

/* Every 4 x 4 grid with 2 x 2 blocks. */
std::vector<std::vector<int>> all_small_grids()
{
    std::vector<std::vector<int>> out;
    std::vector<int> g(16, 0);
    std::function<void(int)> fill = [&](int sq) {
        if (sq == 16) {
            out.push_back(g);
            return;
        }
        int x = sq % 4, y = sq / 4;
        for (int d = 1; d <= 4; d++) {
            bool ok = true;
            // Only the squares before sq are filled, so comparing with those is enough. Later
            // squares make the same comparison backwards when their turn comes.
            for (int k = 0; k < sq && ok; k++) {
                int kx = k % 4, ky = k / 4;
                if (g[(size_t)k] == d &&
                    (kx == x || ky == y || (kx / 2 == x / 2 && ky / 2 == y / 2)))
                    ok = false;
            }
            if (!ok)
                continue;
            g[(size_t)sq] = d;
            fill(sq + 1);
            g[(size_t)sq] = 0;
        }
    };
    fill(0);
    return out;
}

}  // namespace

TEST(NinegridSolver, KillerCagesNeverRepeatADigit)
{
    /* One valid solution; the only other grid repeats a 3 in a cage. */
    const std::string one =
        "3x3k:zzzc,_a_ba___babaa_aaba_c_a_b__a_af__ab___ca_a__a__a_a__aaba__b_a_c_____baa_"
        "__ba____aa_a,15_13a28_26b17h38a7c11c7a11a35e14a11d12_6_20b16g30_18a11h13_10a26_10h";
    /* No valid solution; filling it anyway needs a 1 twice in the cage of
     * sum 20. */
    const std::string none =
        "3x3k:zzzc,aaaaaa__abaa____a___a_a_a_ba_aa_aba_aaaaaca_ba_a_aab_aa____ba_b__aaa___"
        "aa_aaaabbb_,12a18a16a8a14d14_23_15b28g15a20a11a10a14d20e12_19e31b28a22i14a25b11c5d";
    {
        Puzzle z = read_puzzle(one);
        Counter counter(z);
        // A limit of 3 leaves room to see more than one extra solution in the failure message.
        // Checking the fixture with the counter first shows that the puzzle is what its comment
        // claims before the game is judged by it.
        ASSERT_EQ(counter.count(3), 1);
        expect_verdict_matches_counter(one);
        RunResult r = run_cli({"solve", "ninegrid", one});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<int> solved = read_solution_move(r.out.substr(0, r.out.find('\n')));
        EXPECT_EQ(solved, counter.first);
        EXPECT_EQ(rule_violation(z, solved), "");
    }
    {
        Puzzle z = read_puzzle(none);
        Counter counter(z);
        ASSERT_EQ(counter.count(1), 0);
        expect_verdict_matches_counter(none);
        RunResult r = run_cli({"solve", "ninegrid", none});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("No solution exists for this puzzle"), std::string::npos) << r.err;
    }

    /* Small killer grids, 4 x 4 and 6 x 6: cages grown at random and
     * summed over a valid grid that may repeat a digit inside a cage, so
     * the table holds puzzles with no solution, one, and several, each
     * checked against the counter. Two cases are written by hand. */
    std::vector<std::string> ids = {
        /* Rows as cages, each summing to 10: only the block rule
         * distinguishes the grids, so there are several. */
        "2x2k:p,l____________,10c10c10c10c",
        /* Columns as cages; the first column's sum needs a repeat. */
        "2x2k:p,____________l,9_10_10_10l",
    };
    std::vector<std::vector<int>> grids = all_small_grids();
    // The random choice of a 4 x 4 grid below uses this number as its range.
    ASSERT_EQ(grids.size(), 288u);
    uint32_t seed = 12345;
    // A small generator with a fixed seed gives the same table of puzzles on each machine and run.
    // The arithmetic wraps at 32 bits, which unsigned types define, and the upper half is used
    // because the low bits of such a generator repeat after short periods. n must be above 0.
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (uint32_t)n);
    };
    /* A 6 x 6 grid with 2 x 3 blocks: the 4 x 4 grid's digits in a
     * pattern, relabelled at random. */
    auto six = [&]() {
        static const int base[36] = {1, 2, 3, 4, 5, 6, 4, 5, 6, 1, 2, 3, 2, 3, 1, 5, 6, 4,
                                     5, 6, 4, 2, 3, 1, 3, 1, 2, 6, 4, 5, 6, 4, 5, 3, 1, 2};
        int perm[7] = {0, 1, 2, 3, 4, 5, 6};
        // A shuffle from the top down: position i is swapped with one of 1 to i. Entry 0 is not
        // touched. Renaming the digits keeps rows, columns and blocks valid.
        for (int i = 6; i > 1; i--)
            std::swap(perm[i], perm[1 + rnd(i)]);
        std::vector<int> g(36);
        for (int k = 0; k < 36; k++)
            g[(size_t)k] = perm[base[k]];
        return g;
    };
    int impossible = 0, unique = 0, ambiguous = 0;
    size_t want = long_tests_wanted() ? 3000u : 400u;
    while (ids.size() < want) {
        // Odd positions get a 6 x 6 grid and even ones a 4 x 4 grid. An attempt that is dropped
        // adds nothing to ids, so the same size is tried again.
        bool big = ids.size() % 2;
        int cr = big ? 6 : 4, area = cr * cr, maxcage = big ? 5 : 4;
        std::vector<int> cage((size_t)area);
        for (int k = 0; k < area; k++)
            cage[(size_t)k] = k;
        auto size_of = [&](int c) { return (int)std::count(cage.begin(), cage.end(), c); };
        // Joins two cages unless they are the same one or would exceed the size limit, and reports
        // whether it did. The surviving label is the smaller one, so a cage keeps the number of
        // its lowest square, the place where write_grid has to put its sum.
        auto merge = [&](int a, int b) {
            int ca = cage[(size_t)a], cb = cage[(size_t)b];
            if (ca == cb || size_of(ca) + size_of(cb) > maxcage)
                return false;
            for (int &c : cage)
                if (c == std::max(ca, cb))
                    c = std::min(ca, cb);
            return true;
        };
        /* Grow a few cages, then give every single square a partner. */
        for (int m = rnd(2 * cr); m > 0; m--) {
            int a = rnd(area), right = rnd(2);
            int b = right ? a + 1 : a + cr;
            // Going right from the last column would wrap to the next row, and going down from the
            // last row would leave the grid. Such a draw is simply lost, so m counts attempts and
            // not merges.
            if ((right && a % cr == cr - 1) || b >= area)
                continue;
            merge(a, b);
        }
        bool ok = true;
        for (int k = 0; k < area && ok; k++) {
            if (size_of(cage[(size_t)k]) > 1)
                continue;
            // Tries right, down, left and up and stops at the first merge that works. If every
            // neighbouring cage is full, the square would stay single, which the game refuses as
            // too small, so the whole attempt is dropped.
            ok = (k % cr < cr - 1 && merge(k, k + 1)) || (k + cr < area && merge(k, k + cr)) ||
                (k % cr > 0 && merge(k, k - 1)) || (k >= cr && merge(k, k - cr));
        }
        if (!ok)
            continue;
        std::vector<int> g = big ? six() : grids[(size_t)rnd(288)];
        std::vector<int> sums((size_t)area, 0);
        // Sums are gathered at the lowest square and stay 0 elsewhere, which write_grid turns into
        // letters. The cages were grown without looking at the digits, so a sum may need a
        // repeated digit and the puzzle may then have no valid solution.
        for (int k = 0; k < area; k++)
            sums[(size_t)cage[(size_t)k]] += g[(size_t)k];
        ids.push_back(std::string(big ? "2x3k:" : "2x2k:") + write_grid(std::vector<int>((size_t)area, 0)) +
                      "," + write_layout(cr, cage) + "," + write_grid(sums));
    }
    for (const std::string &id : ids) {
        Puzzle z = read_puzzle(id);
        Counter counter(z);
        int n = counter.count(2);
        (n == 0 ? impossible : n == 1 ? unique : ambiguous)++;
        expect_verdict_matches_counter(id);
    }
    /* The table covers every verdict. */
    EXPECT_GT(impossible, 0);
    // Together these guard the test itself: if the random table contained only one kind of puzzle,
    // agreement with the counter would show little.
    EXPECT_GT(unique, 0);
    EXPECT_GT(ambiguous, 0);
}

/* ---------------------------------------------------------------------- */
/* Descriptions and moves.                                                */

TEST(NinegridDesc, EveryValidationMessage)
{
    std::string e81 = "zzzc";                       /* 81 empty squares */
    // z, z and v join 25 + 25 + 22 = 72 edges, all the side edges of a 9 x 9 grid, and v draws one
    // line. The 72 underscores add the other 71 lines and the closing one, 145 positions in all.
    // The text for columns puts the two halves the other way round.
    std::string rows9 = "zzv" + std::string(72, '_'); /* blocks are the rows */
    std::string cols9 = std::string(72, '_') + "zzv"; /* blocks are the columns */
    struct Case {
        const char *params;
        std::string desc;
        const char *msg;
    };
    /* "Not enough distinct jigsaw blocks" cannot be reached: it is tested
     * after "too big", and fewer than cr blocks of at most cr squares
     * never cover the grid. */
    const Case cases[] = {
        {"3x3", e81, nullptr},
        {"3x3", "zzzC", "Invalid character in game description"},
        {"3x3", "zz!zc", "Invalid character in game description"},
        {"3x3", "10zzzb", "Out-of-range number in game description"},
        {"3x3", "0zzzb", "Out-of-range number in game description"},
        {"3x3", "05zzzb", "Out-of-range number in game description"},
        {"3x3", "zzzb", "Not enough data to fill grid"},
        {"3x3", "", "Not enough data to fill grid"},
        {"3x3", "zzzd", "Too much data to fit in grid"},
        {"3x3", "zzzc1", "Too much data to fit in grid"},
        {"3x3", e81 + ",", "Unexpected data at end of game description"},
        {"3x3", e81 + "junk", "Too much data to fit in grid"},
        {"9j", e81, "Expected jigsaw block structure in game description"},
        {"9j", e81 + "," + rows9, nullptr},
        {"9j", e81 + "," + cols9, nullptr},
        {"9j", e81 + ",zz!", "Invalid character in game description"},
        {"9j", e81 + ",zzv", "Not enough data in block structure specification"},
        {"9j", e81 + "," + rows9 + "_", "Not enough data in block structure specification"},
        {"9j", e81 + "," + std::string(145, '_') + "z",
         "Not enough data in block structure specification"},
        /* No lines at all: one block of 81. */
        {"9j", e81 + ",zzzzzs", "A jigsaw block is too big"},
        /* Lines everywhere: 81 blocks of one. */
        {"9j", e81 + "," + std::string(145, '_'), "Too many distinct jigsaw blocks"},
        {"9j", e81 + "," + rows9 + ",", "Unexpected data at end of game description"},
        {"3x3k", e81, "Expected killer block structure in game description"},
        {"3x3k", e81 + "," + rows9, "Expected killer clue grid in game description"},
        {"3x3k", e81 + "," + rows9 + "," + "45h45h45h45h45h45h45h45h45h", nullptr},
        {"3x3k", e81 + "," + rows9 + "," + "730zzzb", "Out-of-range number in game description"},
        {"3x3k", e81 + "," + rows9 + "," + "45h", "Not enough data to fill grid"},
        /* Cages of one square. */
        {"3x3k", e81 + "," + std::string(145, '_'), "A jigsaw block is too small"},
        {"2x2k", "p,_" + std::string(24, '_'), "A jigsaw block is too small"},
        {"2x2k", "p,a" + std::string(23, '_') + ",3n", "A jigsaw block is too small"},
        {"2x2k", "p,c" + std::string(21, '_') + ",6n", "A jigsaw block is too small"},
        {"2x2k", "p,aa_" + std::string(20, '_') + ",3n", "A jigsaw block is too small"},
        {"2x2", "1_2_3_4_5d", "Out-of-range number in game description"},
    };
    // A null message in a row means that the description must be accepted. For the others the
    // exact text counts, which also fixes the order of the checks, since several of these
    // descriptions break more than one rule.
    for (const Case &c : cases) {
        game_params *p = ng()->default_params();
        ng()->decode_params(p, c.params);
        const char *msg = ng()->validate_desc(p, c.desc.c_str());
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.params << ":" << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.params << ":" << c.desc << ": " << msg;
        ng()->free_params(p);
    }
}

TEST(NinegridDesc, LongRunOfJoinedEdges)
{
    /* Columns 0-2 are blocks; (3,0)..(3,6) and (4,0),(4,1) make one block,
     * (3,7),(3,8) and (4,2)..(4,8) another; columns 5-8 are blocks. The
     * horizontal edges start with 24 joined edges in columns 0-2, then 6
     * more in column 3 before the line under (3,6): a run of 30. */
    int cr = 9;
    std::vector<int> label(81);
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++) {
            int b = x;
            if (x == 3)
                b = y <= 6 ? 3 : 4;
            if (x == 4)
                b = y <= 1 ? 3 : 4;
            label[(size_t)(y * 9 + x)] = b;
        }
    std::string layout;
    int run = 0;
    auto emit = [&](bool line) {
        if (!line) {
            run++;
            return;
        }
        // Here a run of exactly 25 is written as y, whereas write_layout writes z and an
        // underscore. Both read the same. The run of 30 in this layout becomes z, leaving 5, and
        // then e.
        while (run > 25) {
            layout += 'z';
            run -= 25;
        }
        layout += run ? (char)('a' + run - 1) : '_';
        run = 0;
    };
    for (int y = 0; y < cr; y++)
        for (int x = 0; x + 1 < cr; x++)
            emit(label[(size_t)(y * cr + x)] != label[(size_t)(y * cr + x + 1)]);
    for (int x = 0; x < cr; x++)
        for (int y = 0; y + 1 < cr; y++)
            emit(label[(size_t)(y * cr + x)] != label[(size_t)((y + 1) * cr + x)]);
    emit(true);
    // Makes sure that the layout really contains the case under test. Otherwise a change to the
    // labels could leave the test passing without a long run.
    ASSERT_NE(layout.find("ze"), std::string::npos) << layout;

    std::string id = "9j:zzzc," + layout;
    game_params *p = ng()->default_params();
    ng()->decode_params(p, "9j");
    // Skips the three characters "9j:", since the validator expects the description alone.
    ASSERT_EQ(ng()->validate_desc(p, id.c_str() + 3), nullptr);
    ng()->free_params(p);

    /* Read back: the picture shows the boundaries where the labels do. */
    RunResult r = run_cli({"text", "ninegrid", id});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t i = 0; i < r.out.size();) {
        size_t j = r.out.find('\n', i);
        lines.push_back(r.out.substr(i, j - i));
        i = j + 1;
    }
    ASSERT_EQ(lines.size(), 17u); /* 9 rows and a separator under each but the last */
    for (int y = 0; y + 1 < cr; y++)
        for (int x = 0; x < cr; x++) {
            // The picture of a jigsaw uses four characters per square: the value at 4 * x and a
            // possible upright line two further on. Grid rows are the even text lines, and the
            // separators between them the odd ones.
            bool line = label[(size_t)(y * cr + x)] != label[(size_t)((y + 1) * cr + x)];
            EXPECT_EQ(lines[(size_t)(2 * y + 1)][(size_t)(4 * x)], line ? '-' : ' ')
                << x << "," << y;
        }
    for (int y = 0; y < cr; y++)
        for (int x = 0; x + 1 < cr; x++) {
            bool line = label[(size_t)(y * cr + x)] != label[(size_t)(y * cr + x + 1)];
            EXPECT_EQ(lines[(size_t)(2 * y)][(size_t)(4 * x + 2)], line ? '|' : ' ')
                << x << "," << y;
        }
}

TEST(NinegridDesc, TextPicture)
{
    struct Case {
        const char *id, *picture;
    };
    const Case cases[] = {
        {"2x2:1_2_3_4b1b4_3_2_1c",
         "1 2 | 3 4\n"
         ". . | 1 .\n"
         "----+----\n"
         ". 4 | 3 2\n"
         "1 . | . .\n"},
        /* X puzzles mark the empty diagonal squares. */
        {"2x2x:p",
         "_ . | . _\n"
         ". _ | _ .\n"
         "----+----\n"
         ". _ | _ .\n"
         "_ . | . _\n"},
        /* Blocks two wide and three tall. */
        {"3x2:6a1zg",
         "6 . | 1 . | . .\n"
         ". . | . . | . .\n"
         ". . | . . | . .\n"
         "----+-----+----\n"
         ". . | . . | . .\n"
         ". . | . . | . .\n"
         ". . | . . | . .\n"},
        /* A jigsaw of side 4 whose blocks are the rows: only horizontal
         * lines, with "-" where just they separate the blocks. */
        {"4j:i3a4d,l____________",
         ".   .   .   .\n"
         "-------------\n"
         ".   .   .   .\n"
         "-------------\n"
         ".   3   .   4\n"
         "-------------\n"
         ".   .   .   .\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run_cli({"text", "ninegrid", c.id});
        ASSERT_EQ(r.status, 0) << c.id << ": " << r.err;
        EXPECT_EQ(r.out, c.picture) << c.id;
    }
    RunResult r = run_cli({"text", "ninegrid",
                           "3x3k:zzzc,zzv" + std::string(72, '_') + ",45h45h45h45h45h45h45h45h45h"});
    EXPECT_NE(r.status, 0) << "killer puzzles have no text picture";
}

TEST(NinegridMoves, MalformedMovesAreRefused)
{
    std::string id = generate_id(ng(), "2x2", "moves");
    game_params *p = ng()->default_params();
    ng()->decode_params(p, "2x2");
    game_state *st = ng()->new_game(nullptr, p, id.c_str() + id.find(':') + 1);
    // The list goes through missing fields, unknown letters, coordinates and digits just outside a
    // 4 x 4 grid, trailing characters, a number too long for an integer, and solutions with too
    // few or too many values or with a 0 or 5 among them.
    const char *bad[] = {
        "", "X", "R", "R0", "R0,0", "R0,0,", "R4,0,1", "R0,4,1", "R0,0,5",
        "R-1,0,1", "R0,0,1x", "R0,0,1,", "P0,0", "R 0,0,1", "R99999999999999999999,0,1",
        "S", "S1,2,3", "S1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,0",
        "S1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,5", "S1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1",
        "S1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,", "S,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4",
    };
    for (const char *m : bad) {
        game_state *n = ng()->execute_move(st, m);
        EXPECT_EQ(n, nullptr) << "\"" << m << "\"";
        if (n)
            ng()->free_game(n);
    }
    // The digit 0 is allowed in both kinds of move, although it is refused inside a solution.
    for (const char *m : {"R0,0,0", "R3,3,4", "P1,1,2", "P1,1,0",
                          "S1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4"}) {
        game_state *n = ng()->execute_move(st, m);
        EXPECT_NE(n, nullptr) << m;
        ng()->free_game(n);
    }
    ng()->free_game(st);
    ng()->free_params(p);
}

TEST(NinegridDesc, GarbageNeverCrashes)
{
    /* Random bytes, truncations and extensions of real descriptions and
     * parameters: refused or accepted, never a crash or a leak. */
    std::vector<std::string> ids = {generate_id(ng(), "9jdb", "garbage"),
                                    generate_id(ng(), "3x3ka", "garbage"),
                                    generate_id(ng(), "2x3db", "garbage")};
    // The fixed seed makes a failure repeatable. The 7 is the length of the seed text.
    random_state *rs = random_new("garbage", 7);
    const char alphabet[] = "0123456789_,abcyzjxkmdrt-+ AZ\x01\xff";
    for (const std::string &id : ids) {
        size_t colon = id.find(':');
        std::string pstr = id.substr(0, colon), desc = id.substr(colon + 1);
        std::vector<std::string> variants;
        // The step grows with the length, which keeps it to about 40 truncations whatever the size
        // of the description. The first is the empty text.
        for (size_t n = 0; n <= desc.size(); n += 1 + desc.size() / 40)
            variants.push_back(desc.substr(0, n));
        variants.push_back(desc + desc);
        variants.push_back(desc + std::string(5000, 'z'));
        // A number of 3000 digits does not fit any integer type, so the reader has to cope with
        // overflow.
        variants.push_back(desc + "," + std::string(3000, '9'));
        for (int k = 0; k < 60; k++) {
            std::string v = desc;
            // Three characters are replaced, so most of the structure survives and the damage can
            // reach the later checks. The size less one leaves out the terminating zero of the
            // alphabet.
            for (int j = 0; j < 3; j++)
                v[random_upto(rs, (unsigned long)v.size())] =
                    alphabet[random_upto(rs, sizeof(alphabet) - 1)];
            variants.push_back(v);
        }
        /* The variants, then random texts, as descriptions (whatever
         * validates is solved), parameters and moves. */
        game_params *p = ng()->default_params();
        ng()->decode_params(p, pstr.c_str());
        game_state *st = ng()->new_game(nullptr, p, desc.c_str());
        HostileText h;
        h.alphabet = std::string(alphabet, sizeof(alphabet) - 1);
        h.texts = variants;
        h.count = 300;
        h.short_len = 20;
        // Runs for a description that was accepted. The solver may report that there is no single
        // answer, but if it returns a move the game must be able to carry that move out. No
        // auxiliary text is passed, so the solver does the work itself.
        h.on_new_game = [](game_state *s, const std::string &) {
            const char *err = nullptr;
            char *move = ng()->solve_game(s, s, nullptr, &err);
            if (move) {
                game_state *s2 = ng()->execute_move(s, move);
                ASSERT_NE(s2, nullptr);
                ng()->free_game(s2);
                sfree(move);
            }
        };
        feed_hostile_text(ng(), p, st, nullptr, h, rs);
        ng()->free_game(st);
        ng()->free_params(p);
    }
    random_free(rs);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

struct Play {
    TestMidend t;
    std::string id;
    Puzzle z;
    std::vector<int> solution;
    int ts = 0;

    // The puzzle is generated first and then started from its id, so the play tests know the
    // solution while the mid-end is given only the description.
    explicit Play(const std::string &params, const std::string &seed) : t(ng())
    {
        std::string aux;
        id = generate_id(ng(), params, seed, &aux);
        z = read_puzzle(id);
        solution = read_solution_move(aux);
        t.start(id);
        ts = midend_tilesize(t.me);
    }
    // The centre of a square: half a tile of border, x whole tiles and half a tile more. With
    // 24-pixel tiles, square 2 is at 12 + 48 + 12 = 72. Border and tiles are the same both ways,
    // so y uses it too.
    int px(int x) const { return ts / 2 + x * ts + ts / 2; }
    void click(int x, int y, int button)
    {
        midend_process_key(t.me, px(x), px(y), button);
        midend_process_key(t.me, px(x), px(y), button + 6);
    }
    void key(int k) { midend_process_key(t.me, 0, 0, k); }
    int nstates() { return midend_nstates(t.me); }

    /* The grid as the text picture shows it. */
    std::vector<int> shown()
    {
        // Works only for puzzles that have a text picture, which rules out killer. Values above 9
        // come back from letters, a being 10, and the text must be freed after use.
        char *text = midend_text_format(t.me);
        std::vector<int> g;
        for (const char *p = text; *p; p++) {
            if (*p >= '1' && *p <= '9')
                g.push_back(*p - '0');
            else if (*p >= 'a' && *p <= 'z')
                g.push_back(*p - 'a' + 10);
            else if (*p == '.' || *p == '_')
                g.push_back(0);
        }
        sfree(text);
        return g;
    }
    // Digits are sent as keypad keys and larger values as letters, so 10 is a and 16 is g.
    static int digit_key(int n) { return n <= 9 ? ('0' + n) | KEYMOD_KEYPAD : 'a' + n - 10; }

    /* Texts drawn in a colour since the recorder was last cleared. */
    std::vector<DrawCall> texts(int colour)
    {
        std::vector<DrawCall> ret;
        // In a recorded text call argument 5 is the colour and argument 3 the size. The order of
        // drawing is kept, which the pencil mark test relies on.
        for (const DrawCall &c : t.rec.of("text"))
            if (c.args[5] == colour)
                ret.push_back(c);
        return ret;
    }
};

// Colour numbers as they appear in the recorded drawing calls. They have to match the palette
// order of the game.
const int COL_CLUE = 3, COL_USER = 4, COL_ERROR = 6, COL_PENCIL = 7;

}  // namespace

TEST(NinegridPlay, MouseToCompletionUndoRedo)
{
    Play pl("3x3db", "mouse");
    int last = -1;
    for (int sq = 0; sq < pl.z.area; sq++) {
        if (pl.z.clues[(size_t)sq])
            continue;
        int x = sq % 9, y = sq / 9;
        pl.click(x, y, LEFT_BUTTON);
        // Checked before each entry, so the flash must not begin until the last digit is in.
        EXPECT_FALSE(midend_is_flashing(pl.t.me));
        pl.key(Play::digit_key(pl.solution[(size_t)sq]));
        last = sq;
    }
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    int n = pl.nstates();

    // One second is enough to let the flash run out, so a flash seen after undo or redo is a new
    // one.
    midend_timer(pl.t.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
    pl.key('u');
    std::vector<int> g = pl.shown();
    EXPECT_EQ(g[(size_t)last], 0);
    // Undo moves back along the list of positions without dropping any, so the count stays and
    // redo still has somewhere to go.
    EXPECT_EQ(pl.nstates(), n);
    EXPECT_FALSE(midend_is_flashing(pl.t.me)) << "undoing the completion";
    // 0x12 is Ctrl-R, the key for redo.
    pl.key(0x12);
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.t.me)) << "redoing the completing move";
}

TEST(NinegridPlay, CursorKeysWithLetters)
{
    /* 16 symbols: the values above 9 are typed as letters. */
    Play pl("4x4db", "cursor");
    int cr = 16;
    // One step right and one back bring the cursor into use and leave it at (0,0), where cx and cy
    // start. From then on the two variables must follow each key sent, as the test cannot ask the
    // game where the cursor is.
    pl.key(CURSOR_RIGHT);
    pl.key(CURSOR_LEFT);
    int cx = 0, cy = 0;
    bool used_letter = false;
    for (int sq = 0; sq < pl.z.area; sq++) {
        if (pl.z.clues[(size_t)sq])
            continue;
        int x = sq % cr, y = sq / cr;
        while (cx < x) {
            pl.key(CURSOR_RIGHT);
            cx++;
        }
        while (cx > x) {
            pl.key(CURSOR_LEFT);
            cx--;
        }
        // Squares are visited in row order, so the cursor never has to go up.
        while (cy < y) {
            pl.key(CURSOR_DOWN);
            cy++;
        }
        int n = pl.solution[(size_t)sq];
        used_letter |= n > 9;
        /* Upper-case letters work as well as lower-case ones. */
        int k = n > 9 && (sq & 1) ? 'A' + n - 10 : Play::digit_key(n);
        int before = pl.nstates();
        pl.key(k);
        // One key must make exactly one move. Stopping at the first failure names the square
        // instead of letting all the later ones fail too.
        ASSERT_EQ(pl.nstates(), before + 1) << "square " << sq;
    }
    EXPECT_TRUE(used_letter);
    EXPECT_EQ(pl.shown(), pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
}

TEST(NinegridPlay, PencilMarksAndEntryRules)
{
    Play pl("3x3db", "pencil");
    int empty = -1, given = -1;
    for (int sq = 0; sq < 81; sq++) {
        if (pl.z.clues[(size_t)sq] && given < 0)
            given = sq;
        if (!pl.z.clues[(size_t)sq] && empty < 0)
            empty = sq;
    }
    int ex = empty % 9, ey = empty / 9;

    /* A right click selects the empty square for pencil marks; with the
     * pointer the selection goes after each entry. */
    pl.click(ex, ey, RIGHT_BUTTON);
    pl.t.rec.clear();
    pl.key('3');
    pl.key('7');
    // The starting position and one mark make 2. The 7 found nothing selected, as the selection
    // had gone after the 3, so it has to be sent again after another right click.
    EXPECT_EQ(pl.nstates(), 2);
    pl.click(ex, ey, RIGHT_BUTTON);
    pl.key('7');
    EXPECT_EQ(pl.nstates(), 3);
    EXPECT_EQ(std::string(midend_move_at(pl.t.me, 1)),
              "P" + std::to_string(ex) + "," + std::to_string(ey) + ",3");
    std::vector<DrawCall> marks = pl.texts(COL_PENCIL);
    ASSERT_FALSE(marks.empty());
    // Marks are drawn in rising order, so with 3 and 7 present the last text is the 7.
    EXPECT_EQ(marks.back().text, "7");
    EXPECT_EQ(pl.shown()[(size_t)empty], 0) << "pencil marks do not fill the square";

    /* Toggling 3 again removes it; the redraw shows only 7. */
    pl.click(ex, ey, RIGHT_BUTTON);
    pl.t.rec.clear();
    pl.key('3');
    marks = pl.texts(COL_PENCIL);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, "7");

    /* A digit in pencil mode on a filled square does nothing. */
    pl.click(ex, ey, RIGHT_BUTTON);
    pl.key(CURSOR_SELECT); /* normal mode, now driven by the keys */
    pl.key('5');
    // Remembered with the 5 in place. The later counts in this test are given relative to it.
    int n = pl.nstates();
    pl.key(CURSOR_SELECT2); /* pencil mode */
    pl.key('4');
    EXPECT_EQ(pl.nstates(), n);
    /* Clearing the square (the middle button) empties it. */
    pl.key(CURSOR_SELECT);
    // The click is at square (0,0), yet it is the square selected before that must become empty:
    // the button acts on the selection, not on the place under the pointer.
    pl.click(0, 0, MIDDLE_BUTTON);
    EXPECT_EQ(pl.shown()[(size_t)empty], 0);
    EXPECT_EQ(pl.nstates(), n + 1);

    /* A given clue takes no digit and no selection. */
    int gx = given % 9, gy = given / 9;
    pl.click(gx, gy, LEFT_BUTTON);
    pl.key('1');
    EXPECT_EQ(pl.nstates(), n + 1);
    /* Keys reach it only through the cursor. */
    while (gx > ex) {
        pl.key(CURSOR_RIGHT);
        ex++;
    }
    while (gx < ex) {
        pl.key(CURSOR_LEFT);
        ex--;
    }
    while (gy > ey) {
        pl.key(CURSOR_DOWN);
        ey++;
    }
    while (gy < ey) {
        pl.key(CURSOR_UP);
        ey--;
    }
    // 8 and 127 are backspace and delete. With the cursor on a given, neither entering nor erasing
    // may add a move.
    for (int k : {(int)'1', (int)'0', 8, 127})
        pl.key(k);
    EXPECT_EQ(pl.nstates(), n + 1);
    EXPECT_EQ(pl.shown()[(size_t)given], pl.z.clues[(size_t)given]);

    /* Back on the empty square, a value above the grid's 9 is no digit. */
    int tx = empty % 9, ty = empty / 9;
    for (; ex < tx; ex++)
        pl.key(CURSOR_RIGHT);
    for (; ex > tx; ex--)
        pl.key(CURSOR_LEFT);
    for (; ey < ty; ey++)
        pl.key(CURSOR_DOWN);
    for (; ey > ty; ey--)
        pl.key(CURSOR_UP);
    // As values, a is 10 and J is 19, both beyond this grid, so they must not be cut down to some
    // valid digit.
    pl.key('a');
    pl.key('J');
    EXPECT_EQ(pl.nstates(), n + 1);
    pl.t.rec.clear();
    pl.key('8');
    EXPECT_EQ(pl.nstates(), n + 2);
    EXPECT_EQ(pl.shown()[(size_t)empty], 8);
    std::vector<DrawCall> green = pl.texts(COL_USER);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_EQ(green[0].text, "8");
}

TEST(NinegridPlay, ErrorsAreShownInRed)
{
    Play pl("3x3db", "errors");
    /* Put the digit of a clue into an empty square of the same row. */
    int clue = -1, empty = -1;
    // Takes the first row that has both a given and an empty square, so that the repeated digit is
    // certain to clash within the row.
    for (int y = 0; y < 9 && clue < 0; y++) {
        int c = -1, e = -1;
        for (int x = 0; x < 9; x++) {
            if (pl.z.clues[(size_t)(y * 9 + x)] && c < 0)
                c = y * 9 + x;
            if (!pl.z.clues[(size_t)(y * 9 + x)] && e < 0)
                e = y * 9 + x;
        }
        if (c >= 0 && e >= 0) {
            clue = c;
            empty = e;
        }
    }
    ASSERT_GE(clue, 0);
    int d = pl.z.clues[(size_t)clue];
    char digit[2] = {(char)('0' + d), 0};
    pl.click(empty % 9, empty / 9, LEFT_BUTTON);
    pl.t.rec.clear();
    pl.key(digit[0]);
    std::vector<DrawCall> red = pl.texts(COL_ERROR);
    // Only the digit that was entered turns red. Givens with the same digit in the column or block
    // may also be redrawn, so the check on black text allows several but insists on the same
    // digit.
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].text, digit);
    /* The clue stays black but is redrawn as part of the clash. */
    std::vector<DrawCall> black = pl.texts(COL_CLUE);
    ASSERT_GE(black.size(), 1u);
    for (const DrawCall &c : black)
        EXPECT_EQ(c.text, digit);

    /* Undo clears the error. */
    pl.t.rec.clear();
    pl.key('u');
    EXPECT_TRUE(pl.texts(COL_ERROR).empty());
}

TEST(NinegridPlay, KillerCageSumsAreNotPartOfCompletion)
{
    Play pl("3x3ka", "cages");
    /* Swap the digits 1 and 2 everywhere: still a valid grid, but some
     * cage holds one of them without the other and so breaks its sum. */
    std::vector<int> g = pl.solution;
    for (int &v : g)
        v = v == 1 ? 2 : v == 2 ? 1 : v;
    // Exchanging two digits everywhere cannot create a repeat, and a killer puzzle has no givens
    // to contradict, so a violation reported here can only be a wrong cage sum.
    ASSERT_NE(rule_violation(pl.z, g), "");
    pl.t.rec.clear();
    for (int sq = 0; sq < 81; sq++) {
        std::string m = "R" + std::to_string(sq % 9) + "," + std::to_string(sq / 9) + "," +
            std::to_string(g[(size_t)sq]);
        ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
    }
    EXPECT_TRUE(midend_is_flashing(pl.t.me)) << "a valid grid completes the puzzle";
    bool red_cage = false;
    // In a recorded line argument 4 is the colour. Drawing a cage outline in the error colour is
    // how the wrong sum is shown.
    for (const DrawCall &c : pl.t.rec.of("line"))
        if (c.args[4] == COL_ERROR)
            red_cage = true;
    EXPECT_TRUE(red_cage);

    /* The right digits are not red. */
    Play ok("3x3ka", "cages");
    // Recording starts before the first move, so this covers the partly filled cages as well: a
    // cage that is not finished yet must not be shown as wrong.
    ok.t.rec.clear();
    for (int sq = 0; sq < 81; sq++) {
        std::string m = "R" + std::to_string(sq % 9) + "," + std::to_string(sq / 9) + "," +
            std::to_string(ok.solution[(size_t)sq]);
        midend_apply_move(ok.t.me, m.c_str());
    }
    for (const DrawCall &c : ok.t.rec.of("line"))
        EXPECT_NE(c.args[4], COL_ERROR);
    EXPECT_TRUE(midend_is_flashing(ok.t.me));
}

TEST(NinegridPlay, ADigitTwiceInACageIsAnError)
{
    Play pl("3x3ka", "cagerepeat");
    /* Two squares of one cage that share no row, column or block. */
    int a = -1, b = -1;
    for (int i = 0; i < 81 && a < 0; i++)
        for (int j = i + 1; j < 81; j++) {
            // With row, column and block excluded, the shared cage is the only thing that can make
            // the two digits clash. This variant has no diagonals.
            if (pl.z.cage[(size_t)i] != pl.z.cage[(size_t)j] || i / 9 == j / 9 ||
                i % 9 == j % 9 || pl.z.block[(size_t)i] == pl.z.block[(size_t)j])
                continue;
            a = i;
            b = j;
            break;
        }
    ASSERT_GE(a, 0) << "no cage spans two blocks diagonally";
    auto put = [&](int sq, int d) {
        std::string m = "R" + std::to_string(sq % 9) + "," + std::to_string(sq / 9) + "," +
            std::to_string(d);
        ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
    };
    put(a, 5);
    // Cleared after the first digit so that only the drawing caused by the second is counted. Both
    // squares must turn red, the earlier one included.
    pl.t.rec.clear();
    put(b, 5);
    std::vector<DrawCall> red = pl.texts(COL_ERROR);
    ASSERT_EQ(red.size(), 2u);
    for (const DrawCall &c : red)
        EXPECT_EQ(c.text, "5");
    pl.t.rec.clear();
    // Changing one digit has to clear the mark on both squares.
    put(b, 6);
    EXPECT_TRUE(pl.texts(COL_ERROR).empty());
}

TEST(NinegridDraw, ReadableAtTheHandheldsSize)
{
    /* Cage sums: never below ten pixels, in black, at the tile size a
     * 320x240 screen gives a 9x9 grid. */
    {
        Play pl("3x3ka", "sums");
        ASSERT_LT(pl.ts, 30);
        pl.t.rec.clear();
        midend_force_redraw(pl.t.me);
        std::vector<DrawCall> sums = pl.t.rec.of("text");
        ASSERT_FALSE(sums.empty());
        for (const DrawCall &c : sums) {
            EXPECT_GE(c.args[3], 10) << c.text;
            EXPECT_EQ(c.args[5], COL_CLUE) << c.text;
        }
    }
    /* A selected square on a diagonal of an X puzzle gets a black frame,
     * in both modes something other than the two greys. */
    {
        Play pl("3x3xdb", "select");
        const int COL_GRID = 2;
        // Counts rectangles in the grid colour whose longer side exceeds half a tile, which picks
        // out the sides of a frame and leaves out small marks. A complete frame has four.
        auto frame_rects = [&]() {
            int n = 0;
            for (const DrawCall &c : pl.t.rec.of("rect"))
                if (c.args[4] == COL_GRID && std::max(c.args[2], c.args[3]) > pl.ts / 2)
                    n++;
            return n;
        };
        int x = 1, y = 1;
        // Steps down the main diagonal until an empty square is found, keeping x equal to y. The
        // assertion after it covers a diagonal that is full up to the end.
        while (pl.z.clues[(size_t)(y * 9 + x)] && x < 8)
            x = ++y;
        ASSERT_EQ(pl.z.clues[(size_t)(y * 9 + x)], 0);
        pl.t.rec.clear();
        pl.click(x, y, LEFT_BUTTON);
        EXPECT_EQ(frame_rects(), 4);
        pl.t.rec.clear();
        pl.click(x, y, RIGHT_BUTTON);
        bool marked = false;
        for (const DrawCall &c : pl.t.rec.of("polygon"))
            if (c.args[1] == COL_PENCIL)
                marked = true;
        EXPECT_TRUE(marked);
    }
}

TEST(NinegridPlay, XDiagonalsAreNeededForCompletion)
{
    Play pl("3x3xdb", "diagonals");
    /* Swapping two rows of a band keeps rows, columns and blocks right
     * but breaks the diagonals. */
    std::vector<int> g = pl.solution;
    // Rows 0 and 1 lie in the same band of blocks, so swapping them moves digits only within their
    // columns and blocks.
    for (int x = 0; x < 9; x++)
        std::swap(g[(size_t)x], g[(size_t)(9 + x)]);
    uint32_t d0 = 0, d1 = 0;
    for (int k = 0; k < 9; k++) {
        // k * 10 runs along the main diagonal and k * 8 + 8 along the other one, from square 8 to
        // square 72. A diagonal with nine different digits gives 0x3FE, so anything else proves a
        // repeat.
        d0 |= 1u << g[(size_t)(k * 10)];
        d1 |= 1u << g[(size_t)(k * 8 + 8)];
    }
    ASSERT_TRUE(d0 != 0x3FEu || d1 != 0x3FEu) << "a diagonal must repeat a digit";
    // Writes to every square, givens included, because the swapped rows also need other digits
    // where clues stand. The second call then overwrites the same squares with the solution.
    auto fill = [&](const std::vector<int> &grid) {
        for (int sq = 0; sq < 81; sq++) {
            std::string m = "R" + std::to_string(sq % 9) + "," + std::to_string(sq / 9) +
                "," + std::to_string(grid[(size_t)sq]);
            ASSERT_EQ(midend_apply_move(pl.t.me, m.c_str()), nullptr);
        }
    };
    fill(g);
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
    fill(pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
}

TEST(NinegridPlay, SaveAndLoadKeepThePosition)
{
    Play pl("9jka", "save");
    for (const char *m : {"R0,0,1", "P1,0,2", "P1,0,5", "R2,0,3", "R2,0,0"})
        ASSERT_EQ(midend_apply_move(pl.t.me, m), nullptr) << m;
    // Undoing the last of five moves leaves 6 positions with the current one at number 5. A saved
    // game that dropped the moves after the current one would fail on the count.
    pl.key('u');
    std::string data = serialise(pl.t.me);

    TestMidend other(ng());
    ASSERT_EQ(deserialise(other.me, data), nullptr);
    EXPECT_EQ(midend_nstates(other.me), 6);
    EXPECT_EQ(midend_statepos(other.me), 5);
    // Saving the loaded game again must give the same text, which covers whatever state the
    // drawing checks below do not look at.
    EXPECT_EQ(serialise(other.me), data);
    int w = 320, h = 240;
    midend_size(other.me, &w, &h, false);
    other.rec.clear();
    midend_force_redraw(other.me);
    /* The killer jigsaw comes back with its cages, sums and marks. */
    bool mark2 = false, mark5 = false, one = false;
    for (const DrawCall &c : other.rec.of("text")) {
        // Cage sums are drawn in the clue colour, so a sum containing the same digit cannot be
        // mistaken for a pencil mark or an entry.
        mark2 |= c.args[5] == COL_PENCIL && c.text == "2";
        mark5 |= c.args[5] == COL_PENCIL && c.text == "5";
        one |= c.args[5] == COL_USER && c.text == "1";
    }
    EXPECT_TRUE(mark2 && mark5 && one);
    EXPECT_GT(other.rec.count("line"), 0);
}

TEST(NinegridPlay, SolveDoesNotFlash)
{
    Play pl("2x3db", "solve");
    ASSERT_EQ(midend_solve(pl.t.me), nullptr);
    EXPECT_EQ(pl.shown(), pl.solution);
    // The solve move fills in the same grid as a player would, but a solution that was asked for
    // is not celebrated.
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(NinegridDraw, RedrawsStayInsideAndAreReported)
{
    struct Case {
        const char *params;
        int box;
    };
    /* Killer cages, X shading and jigsaw corners at two tile sizes; a
     * tile of 64 or more makes the block lines thicker. */
    const Case cases[] = {{"3x3xka", 240}, {"9jdb", 240}, {"3x3xda", 700}, {"4x4db", 240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        TestMidend t(ng());
        std::string aux;
        std::string id = generate_id(ng(), c.params, "draw", &aux);
        t.rec.clear();
        t.start(id, c.box, c.box);
        int w = t.area_w, h = t.area_h;
        EXPECT_EQ(w, h);
        ASSERT_GT(t.rec.count("update"), 0);
        check_frames(t.rec, w, h);

        /* Pencil marks and a selection, then an animation tick. */
        Puzzle z = read_puzzle(id);
        int ts = midend_tilesize(t.me);
        int empty = (int)(std::find(z.clues.begin(), z.clues.end(), 0) - z.clues.begin());
        // The same centre of a square as in Play::px, with half a tile of border, worked out here
        // because this test chooses its own box size.
        int px = ts / 2 + (empty % z.cr) * ts + ts / 2, py = ts / 2 + (empty / z.cr) * ts + ts / 2;
        t.rec.clear();
        midend_process_key(t.me, px, py, RIGHT_BUTTON);
        for (int d = 1; d <= z.cr; d++)
            midend_process_key(t.me, 0, 0, Play::digit_key(d));
        midend_timer(t.me, 0.01F);
        check_frames(t.rec, w, h);

        /* Complete it, then draw a frame of the flash. */
        std::vector<int> sol = read_solution_move(aux);
        for (int sq = 0; sq < z.area; sq++) {
            std::string m = "R" + std::to_string(sq % z.cr) + "," +
                std::to_string(sq / z.cr) + "," + std::to_string(sol[(size_t)sq]);
            // Givens already hold their digit, so only the other squares are filled, and the last
            // of them completes the puzzle.
            if (!z.clues[(size_t)sq]) {
                ASSERT_EQ(midend_apply_move(t.me, m.c_str()), nullptr);
            }
        }
        ASSERT_TRUE(midend_is_flashing(t.me));
        t.rec.clear();
        // Short enough to land inside the flash, so that a flash frame goes through the same
        // checks as an ordinary one. The forced redraw further down then checks a frame that
        // repaints everything.
        midend_timer(t.me, 0.05F);
        ASSERT_GT(t.rec.count("update"), 0) << "the flash redraws";
        check_frames(t.rec, w, h);
        midend_timer(t.me, 0.1F);
        midend_force_redraw(t.me);
        check_frames(t.rec, w, h);
    }
}

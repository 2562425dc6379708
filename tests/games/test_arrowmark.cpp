/*
 * Tests of Arrowmark: generation, solving, play through the mid-end,
 * drawing and hostile input.
 *
 * The rules are judged with this file's own model of the board (parse the
 * description, follow every ray cell by cell, apply the move texts), not
 * with the game's completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *arrowmark() { return find_game("arrowmark"); }

// Directions run anticlockwise from up: 0 up, 1 up-left, 2 left, 3 down-left, 4 down, 5
// down-right, 6 right, 7 up-right, with y growing downwards. The arrow bytes of a description use
// the same numbers and pencil bit d stands for direction d, so both tables must keep this order.
const int DX[8] = {0, -1, -1, -1, 0, 1, 1, 1};
const int DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// One past the last direction, so the range test 0 to 7 keeps empty cells out of counts and
// tallies. The turn in apply_move leans on the value too: (8 + 1) % 8 is 1, so a first press on an
// empty cell gives up-left.
const int EMPTY = 8;

/* The board of a description: arrows inside, numbers on the border,
 * column-major with the border included. */
struct Board {
    // The interior size; the border adds one cell on each side, so x runs from 0 to w + 1 and y
    // from 0 to h + 1.
    int w = 0, h = 0;
    std::vector<int> cells;
    // A column takes h + 2 entries. On a 4x4 board (1, 1) is entry 6 + 1 = 7 and (2, 1) is entry
    // 13, the byte numbers that the grammar and description tests write out by hand.
    int idx(int x, int y) const { return x * (h + 2) + y; }
    bool interior(int x, int y) const { return x >= 1 && x <= w && y >= 1 && y <= h; }
};

// Splits a full game ID into size and cells. The checks here record a failure but do not stop the
// test, so a caller still gets a board back.
Board parse_id(const std::string &id)
{
    Board b;
    size_t colon = id.find(':');
    EXPECT_NE(colon, std::string::npos) << id;
    EXPECT_EQ(std::sscanf(id.c_str(), "w%dh%d", &b.w, &b.h), 2) << id;
    std::string desc = id.substr(colon + 1);
    EXPECT_EQ(desc.size(), (size_t)(2 * (b.w + 2) * (b.h + 2))) << id;
    // Two hex digits make one cell, in the order idx() expects, so no reordering is needed. The i
    // + 1 bound drops an odd last digit instead of reading past the end.
    for (size_t i = 0; i + 1 < desc.size(); i += 2)
        b.cells.push_back(hexdigit_value(desc[i]) * 16 + hexdigit_value(desc[i + 1]));
    return b;
}

/* Walks the ray of direction d from an interior cell to the first border
 * cell it enters. */
std::pair<int, int> ray_end(const Board &b, int x, int y, int d)
{
    // The step comes before the test, so the starting cell itself never ends the walk. From (3, 2)
    // on a 4x4 board, direction 3 passes (2, 3) and (1, 4) and stops on the corner (0, 5).
    do {
        x += DX[d];
        y += DY[d];
    } while (b.interior(x, y));
    return {x, y};
}

/* How many of the arrows point at each border cell. */
std::vector<int> ray_counts(const Board &b, const std::vector<int> &arrows)
{
    // Indexed like the board, border included; interior entries stay 0 because a ray always ends
    // on the border.
    std::vector<int> counts(b.cells.size(), 0);
    for (int x = 1; x <= b.w; x++)
        for (int y = 1; y <= b.h; y++) {
            int v = arrows[(size_t)b.idx(x, y)];
            // Empty cells add nothing. Each filled cell adds one to exactly one border cell, so
            // the counts sum to the number of arrows placed.
            if (v >= 0 && v < 8) {
                auto e = ray_end(b, x, y, v);
                counts[(size_t)b.idx(e.first, e.second)]++;
            }
        }
    return counts;
}

/* Every number met, every cell filled, no direction over w*h/8 times. */
bool complete(const Board &b, const std::vector<int> &arrows)
{
    std::vector<int> counts = ray_counts(b, arrows);
    // With all w*h cells filled and no direction over w*h/8, each direction must be used exactly
    // w*h/8 times when w*h is a multiple of 8. Testing for too many is therefore enough; on 4x4
    // the limit is 2.
    int tally[8] = {0};
    for (int x = 0; x <= b.w + 1; x++)
        for (int y = 0; y <= b.h + 1; y++) {
            size_t i = (size_t)b.idx(x, y);
            if (b.interior(x, y)) {
                if (arrows[i] < 0 || arrows[i] >= 8)
                    return false;
                tally[arrows[i]]++;
            } else if (counts[i] != b.cells[i]) {
                return false;
            }
        }
    for (int t : tally)
        if (t > b.w * b.h / 8)
            return false;
    return true;
}

// The border half of complete(), without the limit on directions. The rules test needs the two
// apart to show an arrangement that meets the numbers and still does not complete.
bool numbers_met(const Board &b, const std::vector<int> &arrows)
{
    std::vector<int> counts = ray_counts(b, arrows);
    for (int x = 0; x <= b.w + 1; x++)
        for (int y = 0; y <= b.h + 1; y++)
            if (!b.interior(x, y) && counts[(size_t)b.idx(x, y)] != b.cells[(size_t)b.idx(x, y)])
                return false;
    return true;
}

/* The hidden arrangement of a description (border cells EMPTY). */
std::vector<int> hidden(const Board &b)
{
    // Border entries become EMPTY, as in start_pos(), so a whole position can be compared with
    // this vector without the border numbers getting in the way.
    std::vector<int> a(b.cells.size(), EMPTY);
    for (int x = 1; x <= b.w; x++)
        for (int y = 1; y <= b.h; y++)
            a[(size_t)b.idx(x, y)] = b.cells[(size_t)b.idx(x, y)];
    return a;
}

/* A position as the test follows it. */
struct Pos {
    // All three are indexed like Board::cells. An arrow is 0 to 7 or EMPTY, pencil holds one bit
    // per direction (1 << d), and marks is nonzero for a highlighted cell, which may lie on the
    // border.
    std::vector<int> arrows, pencil, marks;
};

Pos start_pos(const Board &b)
{
    Pos p;
    p.arrows.assign(b.cells.size(), EMPTY);
    p.pencil.assign(b.cells.size(), 0);
    p.marks.assign(b.cells.size(), 0);
    return p;
}

/* The interior cells whose arrow could point at border cell (bx, by), by
 * trying every direction of every cell. */
std::set<std::pair<int, int>> could_point_at(const Board &b, int bx, int by)
{
    // A set, because the callers compare it directly with the set of highlighted cells read from a
    // drawing.
    std::set<std::pair<int, int>> ret;
    for (int x = 1; x <= b.w; x++)
        for (int y = 1; y <= b.h; y++)
            for (int d = 0; d < 8; d++)
                if (ray_end(b, x, y, d) == std::make_pair(bx, by))
                    ret.insert({x, y});
    return ret;
}

/* Applies a move text with the test's own reading of it. */
bool apply_move(const Board &b, Pos &p, const std::string &m)
{
    if (m.empty())
        return false;
    if (m[0] == 'S') {
        // The text must cover the whole board, border included: 1 + 2 * 36 = 73 characters on 4x4.
        // A line end left on the text would fail here.
        if (m.size() != 1 + 2 * b.cells.size())
            return false;
        // Only interior cells are taken over; the border bytes of the text are skipped, so
        // p.arrows keeps EMPTY there and stays comparable with hidden(). Marks survive a solve,
        // pencil marks do not.
        for (int x = 1; x <= b.w; x++)
            for (int y = 1; y <= b.h; y++) {
                size_t i = (size_t)b.idx(x, y);
                p.arrows[i] = hexdigit_value(m[1 + 2 * i]) * 16 + hexdigit_value(m[2 + 2 * i]);
            }
        std::fill(p.pencil.begin(), p.pencil.end(), 0);
        return true;
    }
    int x, y, bits = 0;
    // The third number belongs to H alone, so two are enough at this point and the H case asks for
    // the third itself.
    int n = std::sscanf(m.c_str() + 1, "%d-%d-%d", &x, &y, &bits);
    if (n < 2)
        return false;
    size_t i = (size_t)b.idx(x, y);
    switch (m[0]) {
    case 'G':
        // An empty cell (8) becomes 1 and up-left moves on to left, while up-right (7) wraps to up
        // (0). Turning never leads back to empty; that takes a Z or an H.
        p.arrows[i] = (p.arrows[i] + 1) % 8;
        p.pencil[i] = 0;
        return true;
    case 'Z':
        p.arrows[i] = EMPTY;
        p.pencil[i] = 0;
        return true;
    case 'H':
        // A pencil move takes the arrow out even when bits is 0, which is what a right press on
        // the centre of a cell sends. The bits are toggled, so the same mark sent twice
        // disappears.
        p.arrows[i] = EMPTY;
        if (bits > 0)
            p.pencil[i] ^= bits;
        return n == 3;
    case 'A': {
        // Of the border cells only the last one chosen carries a mark, since could_point_at()
        // returns interior cells. So this is true just when the same number is chosen again, and
        // the move then clears all marks.
        bool was = p.marks[i] != 0;
        // Clearing first makes a new number replace the marks of the previous one instead of
        // adding to them.
        std::fill(p.marks.begin(), p.marks.end(), 0);
        if (!was) {
            p.marks[i] = 1;
            for (auto c : could_point_at(b, x, y))
                p.marks[(size_t)b.idx(c.first, c.second)] = 1;
        }
        return true;
    }
    default:
        return false;
    }
}

/* A description of a board the test made: arrows as given (column-major,
 * interior only matters), numbers counted by the test. */
std::string make_id(int w, int h, const std::vector<std::vector<int>> &rows)
{
    // The rows are written top to bottom for reading, while the description runs column by column;
    // idx() does the turning. The arrows must be placed before the counting, since the border
    // numbers come from them.
    Board b;
    b.w = w;
    b.h = h;
    b.cells.assign((size_t)((w + 2) * (h + 2)), 0);
    std::vector<int> arrows(b.cells.size(), EMPTY);
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++)
            arrows[(size_t)b.idx(x, y)] = b.cells[(size_t)b.idx(x, y)] =
                rows[(size_t)(y - 1)][(size_t)(x - 1)];
    std::vector<int> counts = ray_counts(b, arrows);
    std::string id = "w" + std::to_string(w) + "h" + std::to_string(h) + ":";
    // Entry i is taken apart again as the reverse of idx(): on 4x4, entry 13 is x = 13 / 6 = 2, y
    // = 13 % 6 = 1. Interior cells write their arrow, border cells their count.
    for (size_t i = 0; i < b.cells.size(); i++) {
        int x = (int)i / (h + 2), y = (int)i % (h + 2);
        int v = b.interior(x, y) ? b.cells[i] : counts[i];
        // Room for two hex digits and the terminating null.
        char buf[3];
        std::snprintf(buf, sizeof(buf), "%02x", v);
        id += buf;
    }
    return id;
}

/* Four by four, each direction twice: up-right and up-left side by side
 * in the top row (both could be straight up instead), and an up and a
 * down arrow in the third column (they could change places). */
const std::vector<std::vector<int>> FIXTURE = {
    {7, 1, 0, 0},
    {2, 6, 3, 5},
    {2, 6, 3, 5},
    {1, 7, 4, 4},
};

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(ArrowmarkGenerate, EveryPresetGeneratesValidatesAndSolves)
{
    // The list is pinned in order as well as in content, since the sweep below takes its sizes
    // from it.
    std::vector<std::string> presets = preset_params(arrowmark());
    std::vector<std::string> want = {"w4h4", "w6h4", "w8h4", "w8h8", "w16h16"};
    ASSERT_EQ(presets, want);
    /* Each preset is named by its size. */
    for (const PresetInfo &pr : game_presets(arrowmark())) {
        // Drops the leading w and turns the h into an x, so w16h16 must be named 16x16.
        std::string size = pr.params.substr(1);
        EXPECT_EQ(pr.name, size.replace(size.find('h'), 1, "x"));
    }
    const game *g = arrowmark();
    // Summed over the whole sweep, because a single board may well have no arrow pointing at a
    // corner.
    int corner_hits = 0;
    for (const std::string &params : presets) {
        int w = 0, h = 0;
        std::sscanf(params.c_str(), "w%dh%d", &w, &h);
        int n = w * h;
        // Larger boards get fewer seeds to keep the run short: 300 up to 32 cells, 150 for 8x8 and
        // 100 for 16x16, or ten times as many when long tests are asked for.
        int seeds = n <= 32 ? 300 : n <= 64 ? 150 : 100;
        if (long_tests_wanted())
            seeds *= 10;
        for (int s = 0; s < seeds; s++) {
            std::string seed = "sweep-" + std::to_string(s), aux;
            std::string id = generate_id(g, params, seed, &aux);
            // Names the preset, seed and ID in each failure message, which is enough to make the
            // same board again.
            SCOPED_TRACE(params + "#" + seed + " -> " + id);
            ASSERT_FALSE(id.empty());
            Board b = parse_id(id);
            ASSERT_EQ(b.w, w);
            ASSERT_EQ(b.h, h);
            std::string desc = id.substr(id.find(':') + 1);
            EXPECT_EQ(desc.find_first_not_of("0123456789abcdef"), std::string::npos);
            // The stored solution is the description itself, because the interior bytes already
            // hold the hidden arrows.
            EXPECT_EQ(aux, desc);

            /* Each direction exactly w*h/8 times; every number an
             * independent ray count of the hidden arrangement. */
            std::vector<int> arr = hidden(b);
            int tally[8] = {0};
            for (int x = 1; x <= w; x++)
                for (int y = 1; y <= h; y++) {
                    int v = arr[(size_t)b.idx(x, y)];
                    // Must be a hard stop: the value is used as an index into tally on the next
                    // line.
                    ASSERT_TRUE(v >= 0 && v < 8) << v;
                    tally[v]++;
                }
            for (int d = 0; d < 8; d++)
                EXPECT_EQ(tally[d], n / 8) << "direction " << d;
            std::vector<int> counts = ray_counts(b, arr);
            int total = 0;
            for (int x = 0; x <= w + 1; x++)
                for (int y = 0; y <= h + 1; y++)
                    if (!b.interior(x, y)) {
                        size_t i = (size_t)b.idx(x, y);
                        EXPECT_EQ(b.cells[i], counts[i]) << "border " << x << "," << y;
                        total += b.cells[i];
                    }
            // Each arrow ends on one border cell, so the numbers add up to w * h. A number missing
            // on one side and extra on another would pass here but not the comparison above.
            EXPECT_EQ(total, n);
            corner_hits += (b.cells[(size_t)b.idx(0, 0)] > 0) + (b.cells[(size_t)b.idx(w + 1, 0)] > 0) +
                (b.cells[(size_t)b.idx(0, h + 1)] > 0) + (b.cells[(size_t)b.idx(w + 1, h + 1)] > 0);
            EXPECT_TRUE(complete(b, arr));

            /* Through the mid-end: from the seed (with the stored solution)
             * and from the bare description (without it). Both solves give
             * a complete board and nothing else. */
            for (const std::string &start : {params + "#" + seed, id}) {
                TestMidend tm(g, false);
                ASSERT_EQ(midend_game_id(tm.me, start.c_str()), nullptr);
                midend_new_game(tm.me);
                // Starts from the bare board and applies just the solve move, so the result owes
                // nothing to the game's own state.
                Pos p = start_pos(b);
                EXPECT_FALSE(complete(b, p.arrows));
                ASSERT_EQ(midend_solve(tm.me), nullptr);
                std::string move = last_move_text(tm.me);
                ASSERT_TRUE(apply_move(b, p, move)) << move;
                EXPECT_TRUE(complete(b, p.arrows)) << move;
                // Stricter than completeness: another arrangement could also meet the numbers, yet
                // the solve has to give back the hidden one.
                EXPECT_EQ(p.arrows, arr);
            }
        }
    }
    /* Corners get numbers too, and the sweep above checks them. */
    EXPECT_GT(corner_hits, 0);
}

// Compares both the IDs and the stored solutions of two runs, then fixed strings. In the first of
// them the bytes 02 06 00 01 07 01 form column 1: the number 2 above, arrows right, up, up-left
// and up-right, and the number 1 below. A change to the generator or its use of random numbers
// shows up here.
TEST(ArrowmarkGenerate, SameSeedSamePuzzle)
{
    const game *g = arrowmark();
    for (const char *p : {"w4h4", "w8h8", "w16h16"}) {
        std::string a1, a2;
        EXPECT_EQ(generate_id(g, p, "repeat", &a1), generate_id(g, p, "repeat", &a2));
        EXPECT_EQ(a1, a2);
    }
    /* Pinned: a seed must give this on every machine. */
    EXPECT_EQ(generate_id(g, "w4h4", "pinned"),
              "w4h4:000201010000020600010701000307040601010200030500010204010502010100000101");
    EXPECT_EQ(generate_id(g, "w8h4", "pinned"),
              "w8h4:010102000200010506010001020201000000010607040003010406040202020307030501"
              "000103050202010702010300010607050402000302000100");
}

TEST(ArrowmarkSolve, CommandLineSolveCompletes)
{
    const game *g = arrowmark();
    for (const char *p : {"w4h4", "w8h8", "w16h16"}) {
        std::string id = generate_id(g, p, "cli");
        RunResult r = run_cli({"solve", "arrowmark", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // Keeps the first line without its line end, since apply_move() accepts an S text of one
        // exact length.
        std::string move = r.out.substr(0, r.out.find('\n'));
        Board b = parse_id(id);
        Pos pos = start_pos(b);
        ASSERT_TRUE(apply_move(b, pos, move)) << move;
        EXPECT_TRUE(complete(b, pos.arrows)) << id;
    }
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

// A running game beside the test's own reading of its board. Input goes through the mid-end;
// results come back in two independent ways, from the move history through pos() and from the
// recorded drawing calls through the helpers below it.
struct Played {
    TestMidend tm;
    Board b;
    explicit Played(const std::string &id) : tm(arrowmark()), b(parse_id(id)) { tm.start(id); }

    /* The current position, from the history's moves. */
    Pos pos()
    {
        Pos p = start_pos(b);
        // Entry 0 is the starting position and has no move, so the replay begins at 1. It stops at
        // the current position, not at the end of the history, so moves that were undone are left
        // out.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            // A restart is an entry without a move text of its own; the replay goes back to the
            // empty board and carries on.
            if (midend_movetype_at(tm.me, i) == RESTART) {
                p = start_pos(b);
                continue;
            }
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(b, p, m ? m : "")) << (m ? m : "");
        }
        return p;
    }
    int ts() { return midend_tilesize(tm.me); }
    /* A press and release at an offset inside cell (x, y); the centre by
     * default. */
    void press(int x, int y, int button, int dx = -1, int dy = -1)
    {
        // Negative means centre, so 0 stays usable as the first pixel of a cell. With tiles of 32,
        // cell (2, 2) is pressed at 2 * 32 + 16 = 80 by default and at 64 with an offset of 0.
        int px = x * ts() + (dx < 0 ? ts() / 2 : dx), py = y * ts() + (dy < 0 ? ts() / 2 : dy);
        midend_process_key(tm.me, px, py, button);
        // The release codes lie 6 above the matching press codes, so this works for all three
        // buttons.
        midend_process_key(tm.me, px, py, button + 6);
    }
    void key(int k) { midend_process_key(tm.me, 0, 0, k); }
    std::string status()
    {
        auto s = tm.rec.status_texts();
        // The latest text sent to the status bar, or an empty one if none has been sent yet.
        return s.empty() ? "" : s.back();
    }
    /* The calls of the last drawing batch. */
    std::vector<DrawCall> batch()
    {
        // Finds the last "start" in the record. Without one the batch is all the calls recorded,
        // which after a clear() may be none.
        size_t start = 0;
        for (size_t i = 0; i < tm.rec.calls.size(); i++)
            if (tm.rec.calls[i].op == "start")
                start = i;
        return std::vector<DrawCall>(tm.rec.calls.begin() + (long)start, tm.rec.calls.end());
    }
    /* Background colour of every cell in the last batch. */
    std::map<std::pair<int, int>, int> backgrounds()
    {
        // A background is a rectangle that begins on a tile corner and is at least a tile wide;
        // smaller or inset shapes drop out. A cell painted twice keeps its last colour, and one
        // not painted in this batch is absent, so tests that compare full sets need a frame that
        // repaints the whole board.
        std::map<std::pair<int, int>, int> ret;
        int t = ts();
        for (const DrawCall &c : batch())
            if (c.op == "rect" && c.args[0] % t == 0 && c.args[1] % t == 0 && c.args[2] >= t)
                ret[{c.args[0] / t, c.args[1] / t}] = c.args[4];
        return ret;
    }
    std::set<std::pair<int, int>> cells_in(int colour)
    {
        std::set<std::pair<int, int>> ret;
        for (auto &e : backgrounds())
            if (e.second == colour)
                ret.insert(e.first);
        return ret;
    }
    /* Cells outlined in colour 10 in the last batch. */
    std::set<std::pair<int, int>> red_outlines()
    {
        std::set<std::pair<int, int>> ret;
        // Entries 3 and 4 are the first point of the polygon; dividing by the tile size gives the
        // cell it lies in.
        for (const DrawCall &c : batch())
            if (c.op == "polygon" && c.args[2] == 10)
                ret.insert({c.args[3] / ts(), c.args[4] / ts()});
        return ret;
    }
    /* The main arrow drawn in each cell: its direction from the shaft
     * (tip minus tail) and its fill colour. */
    std::map<std::pair<int, int>, std::pair<int, int>> drawn_arrows()
    {
        std::map<std::pair<int, int>, std::pair<int, int>> ret;
        std::vector<DrawCall> calls = batch();
        int t = ts();
        // Looks for a rectangle inset by 3 pixels on each side with a line right after it, which
        // is how a main arrow differs from pencil marks. The bound leaves room to look at the next
        // call.
        for (size_t i = 0; i + 1 < calls.size(); i++) {
            const DrawCall &c = calls[i];
            if (c.op != "rect" || (c.args[0] - 3) % t != 0 || (c.args[1] - 3) % t != 0 ||
                c.args[2] != t - 6 || calls[i + 1].op != "line")
                continue;
            const auto &l = calls[i + 1].args;
            // The line starts at the tip, so the signs of start minus end give the direction. From
            // (40, 40) to (60, 60) both are -1, which the tables list as 1, up-left. A line
            // without length would leave d at -1.
            int sx = (l[0] > l[2]) - (l[0] < l[2]), sy = (l[1] > l[3]) - (l[1] < l[3]);
            int d = -1;
            for (int k = 0; k < 8; k++)
                if (DX[k] == sx && DY[k] == sy)
                    d = k;
            ret[{c.args[0] / t, c.args[1] / t}] = {d, c.args[4]};
        }
        return ret;
    }
    int lines_in(int x, int y)
    {
        // A line counts for the cell its first point is in. An arrow or a pencil mark is made of
        // three lines, so the tests expect multiples of 3.
        int n = 0, t = ts();
        for (const DrawCall &c : batch())
            if (c.op == "line" && c.args[0] / t == x && c.args[1] / t == y)
                n++;
        return n;
    }
    /* Text colour of each border number in the last batch. */
    std::map<std::pair<int, int>, int> clue_colours()
    {
        std::map<std::pair<int, int>, int> ret;
        int t = ts();
        // The text starts a quarter tile or more into its cell, and its y falls in the tile below,
        // hence the - 1. With tiles of 32, text at x = 72 and y = 56 belongs to (64 / 32, 1 - 1) =
        // (2, 0).
        for (const DrawCall &c : batch())
            if (c.op == "text")
                ret[{(c.args[0] - t / 4) / t, c.args[1] / t - 1}] = c.args[5];
        return ret;
    }
};

/* Left presses turning an empty cell into direction d. */
int presses_for(int d) { return d == 0 ? 8 : d; }

} // namespace

TEST(ArrowmarkPlay, MousePlayCompletesFlashesAndUndoes)
{
    Played pl(generate_id(arrowmark(), "w6h4", "mouse"));
    std::vector<int> target = hidden(pl.b);
    // The counter is shared by all the tests in the run, so only the change is compared.
    int before = headless_completions;

    std::vector<std::pair<int, int>> cells;
    for (int x = 1; x <= 6; x++)
        for (int y = 1; y <= 4; y++)
            cells.push_back({x, y});
    for (size_t c = 0; c < cells.size(); c++) {
        int x = cells[c].first, y = cells[c].second;
        /* Pencil marks first on one cell, a middle press midway on
         * another: the left presses that follow clear them. */
        if (c == 0)
            pl.press(x, y, MOUSE_PRESS_RIGHT, 0, 0);
        // One press and then a middle press leave the cell empty again, so the number of presses
        // counted from empty is still right.
        if (c == 1) {
            pl.press(x, y, MOUSE_PRESS_LEFT);
            pl.press(x, y, MOUSE_PRESS_MIDDLE);
        }
        int k = presses_for(target[(size_t)pl.b.idx(x, y)]);
        for (int i = 0; i < k; i++) {
            // Holds up to the very last press. With 23 of 24 cells right, one direction is still
            // one short of 3, so any wrong direction in the last cell would be used a fourth time
            // and break the limit.
            EXPECT_FALSE(complete(pl.b, pl.pos().arrows));
            EXPECT_FALSE(midend_is_flashing(pl.tm.me));
            EXPECT_EQ(pl.status(), "");
            pl.press(x, y, MOUSE_PRESS_LEFT);
            EXPECT_FALSE(midend_is_animating(pl.tm.me));
        }
    }
    Pos p = pl.pos();
    EXPECT_TRUE(complete(pl.b, p.arrows));
    EXPECT_EQ(p.pencil, std::vector<int>(p.pencil.size(), 0));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(pl.status(), "Completed!");
    EXPECT_EQ(headless_completions, before + 1);
    // Longer than the flash of this board, so one tick is enough to end it.
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    /* Undo leaves it unfinished and says so no more; redo flashes again. */
    int pos = midend_statepos(pl.tm.me);
    pl.key('u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_FALSE(complete(pl.b, pl.pos().arrows));
    EXPECT_EQ(pl.status(), "");
    pl.key('r');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(complete(pl.b, pl.pos().arrows));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(pl.status(), "Completed!");
    midend_timer(pl.tm.me, 5.0F);

    /* Turning an arrow all the way round meets the numbers once more, but
     * the position stays completed: no second flash. */
    for (int i = 0; i < 8; i++) {
        // Eight presses bring a filled cell back to its own arrow, since the turn goes round the
        // eight directions without stopping at empty.
        pl.press(1, 1, MOUSE_PRESS_LEFT);
        EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    }
    EXPECT_TRUE(complete(pl.b, pl.pos().arrows));
    EXPECT_EQ(pl.status(), "Completed!");
}

TEST(ArrowmarkPlay, CursorPlayCompletesAndCoversTheWholeBoard)
{
    Played pl(generate_id(arrowmark(), "w4h4", "cursor"));
    std::vector<int> target = hidden(pl.b);
    int before = headless_completions;

    /* Hidden at first: select only shows it, on the top-left corner. */
    EXPECT_TRUE(pl.cells_in(1).empty());
    pl.key(CURSOR_SELECT);
    // Moving or showing the cursor is not a move, so the history still holds just the start.
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);
    EXPECT_EQ(pl.cells_in(1), (std::set<std::pair<int, int>>{{0, 0}}));

    /* Clamped at every edge, corners included, without wrapping. */
    struct Step {
        int key, times, x, y;
    } steps[] = {
        {CURSOR_LEFT, 1, 0, 0}, {CURSOR_UP, 2, 0, 0},    {CURSOR_RIGHT, 9, 5, 0},
        {CURSOR_DOWN, 9, 5, 5}, {CURSOR_LEFT, 1, 4, 5}, {CURSOR_LEFT, 9, 0, 5},
        {CURSOR_UP, 3, 0, 2},
    };
    // The counts overshoot on purpose. Nine steps right from column 0 over six columns would end
    // at 3 if the cursor wrapped, but clamping leaves it at 5. Each row starts from where the one
    // before it ended.
    for (const Step &s : steps) {
        for (int i = 0; i < s.times; i++)
            pl.key(s.key);
        EXPECT_EQ(pl.cells_in(1), (std::set<std::pair<int, int>>{{s.x, s.y}}))
            << s.key << " x" << s.times;
    }
    EXPECT_EQ(midend_nstates(pl.tm.me), 1);

    /* Select on a border number marks it, like a press. */
    pl.key(CURSOR_SELECT);
    EXPECT_EQ(last_move_text(pl.tm.me), "A0-2");

    // The test's own record of the cursor, starting where the last step left it. It must follow
    // each key sent, since the loops below work out their steps from it.
    int cx = 0, cy = 2;
    for (int x = 1; x <= 4; x++)
        for (int y = 1; y <= 4; y++) {
            while (cx < x) {
                pl.key(CURSOR_RIGHT);
                cx++;
            }
            while (cy < y) {
                pl.key(CURSOR_DOWN);
                cy++;
            }
            // Going on to the next column, the cursor is still in row 4 and has to climb back to
            // row 1.
            while (cy > y) {
                pl.key(CURSOR_UP);
                cy--;
            }
            if (x == 2 && y == 2) {
                /* The second select empties the cell again. */
                pl.key(CURSOR_SELECT);
                pl.key(CURSOR_SELECT2);
                EXPECT_EQ(last_move_text(pl.tm.me), "Z2-2");
            }
            for (int i = 0; i < presses_for(target[(size_t)pl.b.idx(x, y)]); i++)
                pl.key(CURSOR_SELECT);
        }
    EXPECT_TRUE(complete(pl.b, pl.pos().arrows));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);

    /* Undo and redo through the history. */
    pl.key('u');
    EXPECT_FALSE(complete(pl.b, pl.pos().arrows));
    pl.key('r');
    EXPECT_TRUE(complete(pl.b, pl.pos().arrows));
}

/* ---------------------------------------------------------------------- */
/* Rules.                                                                 */

TEST(ArrowmarkRules, AnyArrangementMeetingTheNumbersCompletesUnlessItOverusesADirection)
{
    std::string id = make_id(4, 4, FIXTURE);
    // The default size is 4x4, the size of the fixture, and the offset 5 skips "w4h4:" to reach
    // the bare description.
    game_params *gp = arrowmark()->default_params();
    EXPECT_EQ(arrowmark()->validate_desc(gp, id.c_str() + 5), nullptr);
    arrowmark()->free_params(gp);
    // Each change is a cell and its new direction. In the last case (1, 1) and (2, 1) swap
    // targets: their diagonals end at (2, 0) and (1, 0), and straight up they end at (1, 0) and
    // (2, 0). The numbers stay the same, but up is then used four times where two are allowed.
    struct Case {
        const char *what;
        std::vector<std::pair<std::pair<int, int>, int>> changes;
        bool complete;
    } cases[] = {
        {"hidden", {}, true},
        {"up and down swapped in column 3", {{{3, 1}, 4}, {{3, 4}, 0}}, true},
        {"two more ups in the top row", {{{1, 1}, 0}, {{2, 1}, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Played pl(id);
        std::vector<int> target = hidden(pl.b);
        for (auto &ch : c.changes)
            target[(size_t)pl.b.idx(ch.first.first, ch.first.second)] = ch.second;
        /* Every alternative meets every number; the test's model decides
         * whether it completes. */
        ASSERT_TRUE(numbers_met(pl.b, target));
        // Checks the table against the test's model before the game is judged by it.
        ASSERT_EQ(complete(pl.b, target), c.complete);

        int before = headless_completions;
        // Plays the arrangement from an empty board. Each cell is visited once, so presses_for()
        // applies to all of them.
        for (int x = 1; x <= 4; x++)
            for (int y = 1; y <= 4; y++)
                for (int i = 0; i < presses_for(target[(size_t)pl.b.idx(x, y)]); i++)
                    pl.press(x, y, MOUSE_PRESS_LEFT);
        ASSERT_EQ(pl.pos().arrows, target);
        EXPECT_EQ(midend_is_flashing(pl.tm.me), c.complete);
        EXPECT_EQ(headless_completions, before + (c.complete ? 1 : 0));
        EXPECT_EQ(pl.status(), c.complete ? "Completed!" : "");

        /* Every number is met, so every one is green; the over-used
         * direction is outlined in red wherever it stands. */
        for (auto &e : pl.clue_colours())
            EXPECT_EQ(e.second, 8) << e.first.first << "," << e.first.second;
        // All border cells of a 4x4 board show a number, zeros and corners included: 4 * 4 + 4 =
        // 20.
        EXPECT_EQ(pl.clue_colours().size(), 20u);
        std::set<std::pair<int, int>> want;
        if (!c.complete)
            want = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
        EXPECT_EQ(pl.red_outlines(), want);
    }
}

TEST(ArrowmarkRules, NumbersShowShortMetAndExceededCounts)
{
    Played pl(make_id(4, 4, FIXTURE));
    /* Up arrows down the first column, down-rights along the top row:
     * some numbers exceeded, some met, some still short. */
    for (int y = 1; y <= 4; y++)
        for (int i = 0; i < 8; i++)
            pl.press(1, y, MOUSE_PRESS_LEFT);
    for (int x = 2; x <= 4; x++)
        for (int i = 0; i < 5; i++)
            pl.press(x, 1, MOUSE_PRESS_LEFT);
    // The four ups all end on (1, 0), which asks for 1, so it is exceeded. The arrow at (2, 1)
    // ends on (5, 4) and meets its 1, while the one at (3, 1) gives (5, 3) one of the 2 it asks
    // for.
    Pos p = pl.pos();
    std::vector<int> counts = ray_counts(pl.b, p.arrows);
    std::map<std::pair<int, int>, int> colours = pl.clue_colours();
    ASSERT_EQ(colours.size(), 20u);
    std::set<int> seen;
    for (auto &e : colours) {
        size_t i = (size_t)pl.b.idx(e.first.first, e.first.second);
        // Green (8) for a number that is met, red (10) for one exceeded, black (3) for one still
        // short. A 0 with nothing pointing at it is met from the start.
        int want = counts[i] == pl.b.cells[i] ? 8 : counts[i] > pl.b.cells[i] ? 10 : 3;
        EXPECT_EQ(e.second, want) << e.first.first << "," << e.first.second;
        seen.insert(e.second);
    }
    // Makes sure the board set up above really shows all three colours; otherwise the loop could
    // pass without testing one of them.
    EXPECT_EQ(seen, (std::set<int>{3, 8, 10}));
    /* Four ups and three down-rights where two are allowed: each
     * outlined, and nothing else. */
    EXPECT_EQ(pl.red_outlines(), (std::set<std::pair<int, int>>{
                                     {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST(ArrowmarkRules, FlashRunsTwoTenthsPerRingAndSolveIsMarked)
{
    // The lengths are 8 and 12 steps of 0.2 s, which for these two boards equals 0.2 * (w + h).
    struct Case {
        const char *params;
        float flash;
    } cases[] = {{"w4h4", 1.6F}, {"w8h4", 2.4F}};
    for (const Case &c : cases) {
        Played pl(generate_id(arrowmark(), c.params, "flash"));
        std::vector<int> target = hidden(pl.b);
        std::string move;
        for (int x = 1; x <= pl.b.w; x++)
            for (int y = 1; y <= pl.b.h; y++)
                for (int i = 0; i < presses_for(target[(size_t)pl.b.idx(x, y)]); i++) {
                    move = "G" + std::to_string(x) + "-" + std::to_string(y);
                    // Sends move texts straight to the mid-end, without going through mouse
                    // coordinates.
                    ASSERT_EQ(midend_apply_move(pl.tm.me, move.c_str()), nullptr);
                }
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        // Stops 0.05 s before the end and then steps 0.05 s past it, which pins the length from
        // both sides without relying on an exact float comparison.
        midend_timer(pl.tm.me, c.flash - 0.05F);
        EXPECT_TRUE(midend_is_flashing(pl.tm.me)) << c.params;
        midend_timer(pl.tm.me, 0.1F);
        EXPECT_FALSE(midend_is_flashing(pl.tm.me)) << c.params;

        /* A complete position refuses the solve, even after an arrow is
         * changed: it stays completed. */
        EXPECT_STREQ(midend_solve(pl.tm.me), "Game already complete.");
        ASSERT_EQ(midend_apply_move(pl.tm.me, "Z1-1"), nullptr);
        EXPECT_STREQ(midend_solve(pl.tm.me), "Game already complete.");
    }

    /* Solve: no flash, no completion report, its own status; refused once
     * done; a later change makes it solvable again, still without flash. */
    Played pl(make_id(4, 4, FIXTURE));
    // Leaves an up-left pencil mark so that the solve has something to clear.
    pl.press(2, 2, MOUSE_PRESS_RIGHT, 0, 0);
    int before = headless_completions;
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before);
    EXPECT_EQ(pl.status(), "Completed (Auto-solve was used)!");
    Pos p = pl.pos();
    EXPECT_TRUE(complete(pl.b, p.arrows));
    EXPECT_EQ(p.pencil, std::vector<int>(p.pencil.size(), 0));
    EXPECT_EQ(pl.lines_in(2, 2), 3) << "pencil marks gone, only the arrow";
    EXPECT_STREQ(midend_solve(pl.tm.me), "Game already complete.");
    // Empties one cell of the solved board, which takes the solved status away until the arrow is
    // put back.
    pl.press(1, 1, MOUSE_PRESS_MIDDLE);
    EXPECT_EQ(pl.status(), "");
    // The fixture has up-right (7) in this cell, and seven presses from empty reach it.
    for (int i = 0; i < 7; i++)
        pl.press(1, 1, MOUSE_PRESS_LEFT);
    EXPECT_TRUE(complete(pl.b, pl.pos().arrows));
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(pl.status(), "Completed (Auto-solve was used)!");
    EXPECT_EQ(headless_completions, before);
}

TEST(ArrowmarkRules, MoveGrammar)
{
    const game *g = arrowmark();
    game_params *p = g->default_params();
    std::string id = make_id(4, 4, FIXTURE);
    std::string desc = id.substr(5);
    // Kept as the one starting point for all the moves below; each accepted move gives a new
    // state, which the test frees.
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    std::string solved = "S" + desc;
    std::string upper = solved;
    for (char &ch : upper)
        ch = (char)std::toupper((unsigned char)ch);
    upper[0] = 'S';
    // Numbers may be written in hex or with leading zeros, so 0x1 and 01 both mean 1, and H takes
    // eight bits, 0 to 255. A works on border cells, corners included, and S accepts hex digits in
    // either case.
    for (const std::string &ok :
         {std::string("G1-1"), std::string("G4-4"), std::string("G0x1-01"), std::string("Z2-3"),
          std::string("H1-1-255"), std::string("H1-1-0"), std::string("H4-1-0x80"),
          std::string("A0-0"), std::string("A5-5"), std::string("A0-3"), std::string("A3-0"),
          std::string("A5-2"), solved, upper}) {
        game_state *n = g->execute_move(st, ok.c_str());
        EXPECT_NE(n, nullptr) << ok;
        if (n)
            g->free_game(n);
    }
    /* An "S" that would put in a bad arrow or change a number. */
    std::string bad_arrow = solved, bad_clue = solved;
    bad_arrow[1 + 2 * 7 + 1] = '8';   /* cell (1, 1) */
    bad_clue[1 + 2 * 0 + 1] ^= 1;     /* corner (0, 0) */
    // The large values guard against wrapping: 4294967297 is 2^32 + 1 and would turn into a valid
    // 1 if cut to 32 bits. G, Z and H are refused on the border, A inside it and beyond it, and
    // anything left over after a complete move makes it invalid.
    for (const std::string &bad :
         {std::string(""), std::string("G"), std::string("G1"), std::string("G1-"),
          std::string("G0-1"), std::string("G5-1"), std::string("G1-0"), std::string("G1-5"),
          std::string("G-1-1"), std::string("G1--1"), std::string("G1-1x"), std::string("G1-1-"),
          std::string("G 1-1"), std::string("g1-1"), std::string("X1-1"),
          std::string("G99999999999999999999-1"), std::string("G4294967297-1"),
          std::string("H1-1"), std::string("H1-1-256"), std::string("H0-1-1"),
          std::string("Z0-0"), std::string("A1-1"), std::string("A6-0"), std::string("A0-6"),
          std::string("A"), std::string("S"), solved.substr(0, solved.size() - 1),
          solved + "0", solved + "g", bad_arrow, bad_clue}) {
        EXPECT_EQ(g->execute_move(st, bad.c_str()), nullptr) << bad;
    }
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Interface details.                                                     */

TEST(ArrowmarkInterface, PressesGiveTheMovesOfTheTable)
{
    const game *g = arrowmark();
    game_params *p = g->default_params();
    std::string desc = make_id(4, 4, FIXTURE).substr(5);
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    game_ui *ui = g->new_ui(st);
    game_drawstate *ds = g->game_new_drawstate(nullptr, st);
    // A fixed tile of 32 makes the pixel values in the table below hold; cell x then covers pixels
    // 32x to 32x + 31.
    g->game_set_size(nullptr, ds, p, 32);
    auto move = [&](int px, int py, int button) {
        char *m = g->interpret_move(st, ui, ds, px, py, button);
        std::string r = m ? m : "(null)";
        // An empty text means that only the interface changed and is not freed; a real move text
        // belongs to the caller.
        if (m && *m)
            sfree(m);
        return r;
    };
    // The pixels sit on both sides of each limit: offsets 0 to 9, 10 to 21 and 22 to 31 are the
    // three parts. The H number is 1 << d, so the top right part gives 128 for direction 7, and
    // the centre gives 0. The point at x = -5 matters because -5 / 32 rounds to 0 in C++ and would
    // look like column 0.
    struct Case {
        int px, py, button;
        const char *move;
    } cases[] = {
        {48, 48, MOUSE_PRESS_LEFT, "G1-1"},
        {32, 32, MOUSE_PRESS_MIDDLE, "Z1-1"},
        {159, 159, MOUSE_PRESS_LEFT, "G4-4"},
        /* The nine parts of a cell for the right button: t1 = 10, t2 = 21. */
        {64 + 0, 64 + 0, MOUSE_PRESS_RIGHT, "H2-2-2"},
        {64 + 9, 64 + 9, MOUSE_PRESS_RIGHT, "H2-2-2"},
        {64 + 10, 64 + 9, MOUSE_PRESS_RIGHT, "H2-2-1"},
        {64 + 21, 64 + 0, MOUSE_PRESS_RIGHT, "H2-2-1"},
        {64 + 22, 64 + 9, MOUSE_PRESS_RIGHT, "H2-2-128"},
        {64 + 0, 64 + 10, MOUSE_PRESS_RIGHT, "H2-2-4"},
        {64 + 10, 64 + 10, MOUSE_PRESS_RIGHT, "H2-2-0"},
        {64 + 21, 64 + 21, MOUSE_PRESS_RIGHT, "H2-2-0"},
        {64 + 31, 64 + 21, MOUSE_PRESS_RIGHT, "H2-2-64"},
        {64 + 9, 64 + 22, MOUSE_PRESS_RIGHT, "H2-2-8"},
        {64 + 15, 64 + 31, MOUSE_PRESS_RIGHT, "H2-2-16"},
        {64 + 22, 64 + 22, MOUSE_PRESS_RIGHT, "H2-2-32"},
        /* Border cells, corners included, with any button. */
        {0, 0, MOUSE_PRESS_LEFT, "A0-0"},
        {191, 191, MOUSE_PRESS_RIGHT, "A5-5"},
        {100, 5, MOUSE_PRESS_MIDDLE, "A3-0"},
        {170, 70, MOUSE_PRESS_LEFT, "A5-2"},
        /* Outside the board, releases, drags and modified codes. */
        {192, 50, MOUSE_PRESS_LEFT, "(null)"},
        {50, 192, MOUSE_PRESS_RIGHT, "(null)"},
        {-5, 50, MOUSE_PRESS_LEFT, "(null)"},
        {50, -1, MOUSE_PRESS_LEFT, "(null)"},
        {48, 48, MOUSE_RELEASE_LEFT, "(null)"},
        {48, 48, MOUSE_DRAG_LEFT, "(null)"},
        {48, 48, MOUSE_PRESS_LEFT | KEYMOD_FIRST, "(null)"},
        {48, 48, 'x', "(null)"},
        {0, 0, CURSOR_LEFT | KEYMOD_SECOND, "(null)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(move(c.px, c.py, c.button), c.move) << c.px << "," << c.py << " " << c.button;
    /* Cursor keys change only the interface. */
    EXPECT_EQ(move(0, 0, CURSOR_DOWN), "");
    EXPECT_EQ(move(0, 0, CURSOR_RIGHT), "");
    EXPECT_EQ(move(0, 0, CURSOR_SELECT), "G1-1");
    EXPECT_EQ(move(0, 0, CURSOR_SELECT2), "Z1-1");
    g->game_free_drawstate(nullptr, ds);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
}

TEST(ArrowmarkInterface, PressesTurnArrowsAndKeepOrClearPencilMarks)
{
    Played pl(make_id(4, 4, FIXTURE));
    // Fill colour by direction. Opposite directions share one, such as 9 for up and down, so there
    // are four colours for eight directions.
    const int fill[8] = {9, 8, 6, 7, 9, 8, 6, 7};
    /* Left presses from empty: up-left, left, down-left, ..., up, up-left. */
    const int order[9] = {1, 2, 3, 4, 5, 6, 7, 0, 1};
    for (int i = 0; i < 9; i++) {
        pl.press(2, 2, MOUSE_PRESS_LEFT);
        auto arrows = pl.drawn_arrows();
        // Must stop the test if no arrow was found, since the lookup after it would otherwise
        // insert a made-up entry.
        ASSERT_EQ(arrows.count({2, 2}), 1u);
        std::pair<int, int> drawn = arrows[std::make_pair(2, 2)];
        EXPECT_EQ(drawn.first, order[i]) << i;
        EXPECT_EQ(drawn.second, fill[order[i]]) << i;
        EXPECT_EQ(pl.pos().arrows[(size_t)pl.b.idx(2, 2)], order[i]);
    }
    /* Middle press: empty again. */
    pl.press(2, 2, MOUSE_PRESS_MIDDLE);
    EXPECT_EQ(pl.drawn_arrows().count({2, 2}), 0u);
    EXPECT_EQ(pl.lines_in(2, 2), 0);

    /* Right press in the top-left part: an up-left pencil mark (three
     * strokes); again: gone; top and right parts: two marks. */
    pl.press(2, 2, MOUSE_PRESS_RIGHT, 2, 2);
    EXPECT_EQ(pl.pos().pencil[(size_t)pl.b.idx(2, 2)], 2);
    EXPECT_EQ(pl.lines_in(2, 2), 3);
    pl.press(2, 2, MOUSE_PRESS_RIGHT, 2, 2);
    EXPECT_EQ(pl.lines_in(2, 2), 0);
    int t = pl.ts();
    pl.press(2, 2, MOUSE_PRESS_RIGHT, t / 2, 1);
    pl.press(2, 2, MOUSE_PRESS_RIGHT, t - 2, t / 2);
    // Bit 0 is up and bit 6 is right; marks add up in a cell instead of replacing each other, with
    // three lines for each.
    EXPECT_EQ(pl.pos().pencil[(size_t)pl.b.idx(2, 2)], 1 | 64);
    EXPECT_EQ(pl.lines_in(2, 2), 6);

    /* A left press puts an arrow in and clears the marks; a centre right
     * press empties the cell but keeps any marks. */
    pl.press(2, 2, MOUSE_PRESS_LEFT);
    EXPECT_EQ(pl.lines_in(2, 2), 3);
    EXPECT_EQ(pl.pos().pencil[(size_t)pl.b.idx(2, 2)], 0);
    // The cell holds an up-left arrow at this point. The right press takes it out and adds the
    // down-left mark in the same move, so three lines remain and not six.
    pl.press(2, 2, MOUSE_PRESS_RIGHT, 0, t - 1);
    EXPECT_EQ(pl.lines_in(2, 2), 3) << "only the down-left mark";
    // Here the mark is cleared by the left press in between, so the centre press leaves the cell
    // with neither arrow nor mark, in contrast to (2, 2) below.
    pl.press(3, 3, MOUSE_PRESS_RIGHT, t - 1, t - 1);
    pl.press(3, 3, MOUSE_PRESS_LEFT);
    pl.press(3, 3, MOUSE_PRESS_RIGHT, t / 2, t / 2);
    EXPECT_EQ(pl.pos().pencil[(size_t)pl.b.idx(3, 3)], 0);
    EXPECT_EQ(pl.pos().arrows[(size_t)pl.b.idx(3, 3)], EMPTY);
    pl.press(2, 2, MOUSE_PRESS_RIGHT, t / 2, t / 2);
    EXPECT_EQ(pl.pos().pencil[(size_t)pl.b.idx(2, 2)], 8);
    EXPECT_EQ(pl.lines_in(2, 2), 3);
}

TEST(ArrowmarkInterface, MarksShowEveryCellThatCouldPointAtANumber)
{
    Played pl(generate_id(arrowmark(), "w6h4", "marks"));
    const Board &b = pl.b;
    /* The corner above and left: only the diagonal x = y. */
    EXPECT_EQ(could_point_at(b, 0, 0),
              (std::set<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    // Each press on a number must add exactly one entry to the history, so marks can be undone
    // like any other move.
    int n = midend_nstates(pl.tm.me);
    for (int x = 0; x <= b.w + 1; x++)
        for (int y = 0; y <= b.h + 1; y++) {
            if (b.interior(x, y))
                continue;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            pl.press(x, y, MOUSE_PRESS_LEFT);
            std::set<std::pair<int, int>> want = could_point_at(b, x, y);
            want.insert({x, y});
            // The cells marked by the number before must be gone as well, because the sets have to
            // be equal and not merely overlap.
            EXPECT_EQ(pl.cells_in(2), want);
            EXPECT_EQ(last_move_text(pl.tm.me), "A" + std::to_string(x) + "-" + std::to_string(y));
            n++;
            EXPECT_EQ(midend_nstates(pl.tm.me), n);
        }
    /* A second press on the marked number clears every mark; undo brings
     * them back. */
    pl.press(b.w + 1, b.h + 1, MOUSE_PRESS_RIGHT);
    EXPECT_TRUE(pl.cells_in(2).empty());
    pl.key('u');
    EXPECT_EQ(pl.cells_in(2).count({b.w + 1, b.h + 1}), 1u);
    /* Marks go with the game's own model too. */
    Pos p = pl.pos();
    // Compares the whole board, interior and border, with the marks that pos() builds up by
    // replaying the history.
    for (int x = 0; x <= b.w + 1; x++)
        for (int y = 0; y <= b.h + 1; y++)
            EXPECT_EQ(p.marks[(size_t)b.idx(x, y)] != 0, pl.cells_in(2).count({x, y}) == 1);
}

TEST(ArrowmarkInterface, UiTextAndSaveFiles)
{
    const game *g = arrowmark();
    Played pl(generate_id(g, "w8h4", "save"));
    pl.press(3, 2, MOUSE_PRESS_LEFT);
    pl.press(4, 2, MOUSE_PRESS_RIGHT, 0, 0);
    pl.press(0, 3, MOUSE_PRESS_LEFT);
    // Saves with one move undone, so the file has to keep four states with the third as the
    // current one, and the text of the undone move too.
    pl.key('u');
    std::string saved = serialise(pl.tm.me);
    TestMidend other(g);
    ASSERT_EQ(deserialise(other.me, saved), nullptr);
    EXPECT_EQ(midend_nstates(other.me), midend_nstates(pl.tm.me));
    EXPECT_EQ(midend_statepos(other.me), midend_statepos(pl.tm.me));
    for (int i = 1; i < midend_nstates(pl.tm.me); i++)
        EXPECT_STREQ(midend_move_at(other.me, i), midend_move_at(pl.tm.me, i));

    char *e = g->encode_ui(midend_ui(pl.tm.me));
    EXPECT_STREQ(e, "E0");
    sfree(e);
    // Owned by the mid-end, so it is changed in place and not freed here; the encoded texts are
    // the caller's to free.
    game_ui *ui = midend_ui(other.me);
    g->decode_ui(ui, "E17");
    // None of these is a letter E followed by a number, so each must leave the 17 that was set
    // before.
    for (const char *bad : {"", "E", "Ex", "F3", "e5", "E-", "17"})
        g->decode_ui(ui, bad);
    e = g->encode_ui(ui);
    EXPECT_STREQ(e, "E17");
    sfree(e);
    // Too large for an int: the value stops at the highest int instead of wrapping to something
    // negative.
    g->decode_ui(ui, "E99999999999999999999");
    e = g->encode_ui(ui);
    EXPECT_STREQ(e, "E2147483647");
    sfree(e);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(ArrowmarkDraw, StartMoveAndFlashFramesStayInsideAndAreUpdated)
{
    for (const std::string &params : preset_params(arrowmark())) {
        std::string id = generate_id(arrowmark(), params, "draw");
        SCOPED_TRACE(id);
        Played pl(id);
        const Board &b = pl.b;
        int ts = pl.ts();
        EXPECT_EQ(pl.tm.area_w, (b.w + 2) * ts);
        EXPECT_EQ(pl.tm.area_h, (b.h + 2) * ts);
        // The window must fit into 320 by 240 while tiles stay at least 12 pixels. The 16x16 board
        // is the tight one: 18 tiles in 240 pixels leave no more than 13 each.
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        EXPECT_GE(ts, 12);

        /* The start: numbers only, every one still short of its count or
         * met when it is 0, no arrows, no status. */
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_EQ(pl.tm.rec.count("line"), 0);
        std::map<std::pair<int, int>, int> colours = pl.clue_colours();
        // The border has 2 * (w + h) side cells and 4 corners, and zeros are drawn like other
        // numbers.
        EXPECT_EQ((int)colours.size(), 2 * (b.w + b.h) + 4);
        for (auto &e : colours)
            EXPECT_EQ(e.second, b.cells[(size_t)b.idx(e.first.first, e.first.second)] ? 3 : 8);
        EXPECT_EQ(pl.status(), "");
        EXPECT_EQ(pl.cells_in(5).size(), (size_t)((b.w + 2) * (b.h + 2)));

        /* The frame after a move (moves are not animated), with the
         * cursor shown in the bottom-right corner. */
        for (int i = 0; i < b.w + b.h + 4; i++) {
            pl.key(CURSOR_RIGHT);
            pl.key(CURSOR_DOWN);
        }
        // Drops the frames already checked, so the counts below come from this move alone.
        pl.tm.rec.clear();
        pl.press(b.w, b.h, MOUSE_PRESS_LEFT);
        EXPECT_FALSE(midend_is_animating(pl.tm.me));
        EXPECT_EQ(pl.cells_in(1), (std::set<std::pair<int, int>>{{b.w + 1, b.h + 1}}));
        EXPECT_GT(pl.tm.rec.count("line"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        // Empties the cell again, because the play to completion below counts its presses from
        // empty cells.
        pl.press(b.w, b.h, MOUSE_PRESS_MIDDLE);
        // Skips the flash check on 16x16, where completing the board could take up to eight moves
        // for each of its 256 cells.
        if (b.w * b.h > 64)
            continue;

        /* Flash frames: red on even frames of 0.2 s, normal between. */
        std::vector<int> target = hidden(b);
        for (int x = 1; x <= b.w; x++)
            for (int y = 1; y <= b.h; y++)
                for (int i = 0; i < presses_for(target[(size_t)b.idx(x, y)]); i++) {
                    std::string m = "G" + std::to_string(x) + "-" + std::to_string(y);
                    pl.tm.rec.clear();
                    ASSERT_EQ(midend_apply_move(pl.tm.me, m.c_str()), nullptr);
                }
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        size_t all = (size_t)((b.w + 2) * (b.h + 2));
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        // The first tick of 0.1 s lands in the middle of frame 0 and the later ones at 0.3, 0.5
        // and 0.7 s, in the middle of frames 1 to 3, so rounding at a frame's edge cannot change
        // the result.
        for (int f = 0; f <= 3; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, f == 0 ? 0.1F : 0.2F);
            EXPECT_EQ(pl.cells_in(10).size(), f % 2 ? 0u : all) << "frame " << f;
            EXPECT_GT(pl.tm.rec.count("update"), 0);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        }
    }
}

TEST(ArrowmarkDraw, PaletteAndRecord)
{
    const game *g = arrowmark();
    EXPECT_STREQ(g->name, "Arrowmark");
    EXPECT_STREQ(g->help_topic, "games.arrowmark");
    EXPECT_EQ(g->preferred_tilesize, 32);
    EXPECT_TRUE(g->can_configure);
    EXPECT_TRUE(g->can_solve);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_TRUE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0);
    std::vector<float> c = game_palette(g);
    // Twelve colours with three channels each; colour n starts at entry 3n, so the red used for
    // errors, colour 10, is at entries 30 to 32.
    ASSERT_EQ(c.size(), 36u);
    const float r = 0.75F;
    /* Colours 1 and 2 are the shared highlight and lowlight. */
    const float want[36] = {r, r, r, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 1, 1, 1, 0.9F * r, 0.9F * r, 0.9F * r,
                            0.9F * r, 0.5F * r, 0.5F * r, 0.9F * r, 0.9F * r, 0.5F * r,
                            0.5F * r, 0.9F * r, 0.3F * r, 0.5F * r, 0.5F * r, 0.9F * r,
                            1, 0, 0, 0.1F, 0.35F, 1.0F};
    for (int i = 0; i < 36; i++) {
        // Colours 1 and 2 are not compared with fixed values, only with the background afterwards:
        // the highlight must be lighter and the lowlight darker.
        if (i >= 3 && i < 9)
            continue;
        EXPECT_FLOAT_EQ(c[i], want[i]) << i;
    }
    EXPECT_GT(c[3], c[0]);
    EXPECT_LT(c[6], c[0]);
}

/* ---------------------------------------------------------------------- */
/* Parameters and descriptions.                                           */

TEST(ArrowmarkParams, DecodeEncodeConfigureAndValidate)
{
    const game *g = arrowmark();
    // The letters are found anywhere in the text and a later h replaces an earlier one. A side
    // that is missing or has no digits after its letter becomes 4, and leading zeros do not mean
    // octal, so h08 is 8.
    struct Dec {
        const char *text, *enc;
    } decs[] = {
        {"w8h4", "w8h4"}, {"h6", "w4h6"}, {"", "w4h4"}, {"w12", "w12h4"},
        {"xx w16 junk h8!", "w16h8"}, {"w10h", "w10h4"}, {"w-8h8", "w4h8"},
        {"h4w6h8", "w6h8"}, {"w007h08", "w7h8"},
    };
    for (const Dec &d : decs) {
        game_params *p = g->default_params();
        // Loads another size first, to show that a side left out of the text falls back to 4 and
        // does not keep the old value.
        g->decode_params(p, "w20h20");
        g->decode_params(p, d.text);
        // The short and the full form must be the same text, as there is no setting besides the
        // size.
        for (bool full : {true, false}) {
            char *e = g->encode_params(p, full);
            EXPECT_STREQ(e, d.enc) << d.text;
            sfree(e);
        }
        g->free_params(p);
    }

    game_params *p = g->default_params();
    g->decode_params(p, "w8h6");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "8");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "6");
    EXPECT_EQ(cfg[2].type, C_END);
    // Goes from parameters to the dialog and back, which must give the same size again.
    game_params *back = g->custom_params(cfg);
    char *e = g->encode_params(back, true);
    EXPECT_STREQ(e, "w8h6");
    sfree(e);
    free_cfg(cfg);
    g->free_params(back);
    g->free_params(p);

    // Some rows fix the order of the checks. 4 * 3 = 12 is no multiple of 8, yet the minimum size
    // is reported. 257 * 4 = 1028 gets the multiple message although it is also too wide, while
    // 256 * 4 = 1024 passes that test and gets the size limit. 99999999999 is odd, so only its
    // product with 8 is a multiple.
    const std::vector<ParamMessage> vals = {
        {"w5h4", "w * h must be a multiple of 8."},
        {"w4h3", "Width and height must both be at least four"},
        {"w3h8", "Width and height must both be at least four"},
        {"w0h0", "Width and height must both be at least four"},
        {"w256h4", "Widths and heights greater than 255 are not supported"},
        {"w4h256", "Widths and heights greater than 255 are not supported"},
        {"w257h4", "w * h must be a multiple of 8."},
        {"w99999999999h8", "Widths and heights greater than 255 are not supported"},
        {"w99999999999h99999999999", "w * h must be a multiple of 8."},
        {"w4h6", nullptr}, {"w255h8", nullptr}, {"w16h16", nullptr}, {"w6h4", nullptr},
    };
    expect_param_messages(g, vals, true);
}

TEST(ArrowmarkParams, DescriptionMessages)
{
    const game *g = arrowmark();
    game_params *p = g->default_params();
    std::string good = make_id(4, 4, FIXTURE).substr(5);
    ASSERT_EQ(good.size(), 72u);
    std::string upper = good;
    for (char &c : upper)
        c = (char)std::toupper((unsigned char)c);
    /* Cell (1, 1) is bytes 7; (2, 1) byte 13; corner (0, 0) byte 0. */
    auto with = [&](int byte, const char *hex) {
        // Replaces one byte and keeps the length at 72, so a changed copy gets past the length
        // check and reaches the later ones.
        std::string s = good;
        s[(size_t)(2 * byte)] = hex[0];
        s[(size_t)(2 * byte + 1)] = hex[1];
        return s;
    };
    /* (1, 1) from up-right to up-left and (2, 1) the other way: the same
     * directions, but the numbers no longer match. */
    std::string swapped = with(13, "07");
    swapped = swapped.substr(0, 14) + "01" + swapped.substr(16);
    // The messages follow a fixed order: length, digits, arrow range, equal use of directions,
    // numbers. Making (1, 1) an up arrow, for example, spoils both the equal use and the number at
    // (1, 0), and the equal use is what must be reported.
    struct Case {
        std::string desc;
        const char *msg;
    } cases[] = {
        {good, nullptr},
        {upper, nullptr},
        {"", "Game description is too short"},
        {good.substr(0, 71), "Game description is too short"},
        {good + "0", "Game description is too long"},
        {good + good, "Game description is too long"},
        {good.substr(0, 10) + "g" + good.substr(11),
         "Game description contains a character that is not a hexadecimal digit"},
        {good.substr(0, 70) + " 0", "Game description contains a character that is not a hexadecimal digit"},
        {with(7, "08"), "Game description holds an invalid arrow"},
        {with(7, "ff"), "Game description holds an invalid arrow"},
        {with(7, "00"), "Game description does not use every direction equally"},
        {with(0, "01"), "Game description's numbers do not match its arrows"},
        {swapped, "Game description's numbers do not match its arrows"},
    };
    for (const Case &c : cases) {
        const char *msg = g->validate_desc(p, c.desc.c_str());
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.desc << ": " << msg;
    }
    /* Through the mid-end, a bad ID is refused and leaves no game. */
    TestMidend tm(g, false);
    EXPECT_STREQ(midend_game_id(tm.me, ("w4h4:" + good.substr(2)).c_str()),
                 "Game description is too short");
    // The size is judged before the description: the 72 digits would also be too few for 5x4,
    // which needs 2 * 7 * 6 = 84.
    EXPECT_STREQ(midend_game_id(tm.me, ("w5h4:" + good).c_str()), "w * h must be a multiple of 8.");
    g->free_params(p);
}

TEST(ArrowmarkParams, HostileInputNeverCrashes)
{
    const game *g = arrowmark();
    // A fixed seed, so that a failing input comes up again in the next run.
    random_state *rs = random_new("fuzz", 4);
    // Holds digits, the letters of sizes and moves, signs and a space, so that random texts come
    // close to valid ones, along with a control character and a byte above the ASCII range.
    const char alphabet[] = "0123456789abcdefABxwhGHZASE-+ \x01\xff";
    game_params *p = g->default_params();
    std::string desc = make_id(4, 4, FIXTURE).substr(5);
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    game_ui *ui = g->new_ui(st);
    HostileText h;
    h.alphabet = alphabet;
    h.prefix = desc; /* mostly valid, then junk */
    // Random text after an almost complete move gets past the letter check and into the number
    // parsing.
    h.move_prefixes = {"", "S", "G", "H1-1-"};
    feed_hostile_text(g, p, st, ui, h, rs);
    std::string longdesc(100000, 'f');
    // The length is reported although each byte, ff, would also be an invalid arrow.
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Game description is too long");
    // A number of 100000 digits must be refused, not cut down or wrapped to a row that exists.
    std::string longmove = "G1-" + std::string(100000, '1');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    EXPECT_EQ(g->execute_move(st, ("S" + longdesc).c_str()), nullptr);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

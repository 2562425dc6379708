/*
 * Tests of Blockmove: generation against an independent breadth-first
 * search, the hint, play through the mid-end, drawing and hostile input.
 *
 * Positions are judged with this file's own model of the board (labels of
 * blocks per cell), never with the game's completion flag.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../games/blockmove.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *bm() { return find_game("blockmove"); }

/* The board as the test sees it: a block number per cell, -1 empty, -2
 * wall. */
struct Board {
    int w = 0, h = 0;
    std::vector<int> label;
    // Cells that carry an 'f' in the description. The flag belongs to the board and stays put when
    // a block moves; drags() lets the main block alone enter such a cell.
    std::vector<bool> barred;
    int main_block = -1;
    // These keep -1 where the description leaves a number out, since parse() fills them with one
    // sscanf that stops at the first missing value.
    int tx = -1, ty = -1, min_moves = -1;
};

// Walks the cells in row-major order with pos as the next cell to fill. In SMALL, "w7md1a" makes
// cells 0 to 6 walls, starts the main block at 7, joins cell 8 to it and puts a one-cell block at
// 9. Returns false if the colon is missing or the cells do not add up to the board.
bool parse(const std::string &id, Board &b)
{
    size_t colon = id.find(':');
    if (colon == std::string::npos)
        return false;
    std::string par = id.substr(0, colon), d = id.substr(colon + 1);
    b.w = std::atoi(par.c_str());
    size_t x = par.find('x');
    // atoi stops at the first non-digit, so "6m25" reads as 6. Without an 'x', npos + 1 wraps to 0
    // and the height becomes equal to the width.
    b.h = std::atoi(par.c_str() + x + 1);
    int n = b.w * b.h, pos = 0, next = 0;
    b.label.assign((size_t)n, -1);
    b.barred.assign((size_t)n, false);
    size_t i = 0;
    while (i < d.size() && d[i] != ',') {
        bool bar = false;
        // The prefix is taken off first and remembered in bar, which then applies to each cell of
        // the run that follows.
        if (d[i] == 'f') {
            bar = true;
            i++;
        }
        char c = d[i++];
        if (c == 'd') {
            int dist = std::atoi(d.c_str() + i);
            while (i < d.size() && isdigit((unsigned char)d[i]))
                i++;
            // A back-reference copies the label found dist cells earlier, which is how cells join
            // into one block. In SMALL, "d5" at cell 13 takes the label of cell 8 and so links the
            // main block's second row to its first. dist must not exceed pos.
            b.label[(size_t)pos] = b.label[(size_t)(pos - dist)];
            b.barred[(size_t)pos++] = bar;
            continue;
        }
        int cnt = 1;
        if (i < d.size() && isdigit((unsigned char)d[i])) {
            cnt = std::atoi(d.c_str() + i);
            while (i < d.size() && isdigit((unsigned char)d[i]))
                i++;
        }
        for (int k = 0; k < cnt; k++) {
            // next++ runs once per cell of the run, so "a2" makes two separate blocks rather than
            // one block of two cells. Blocks grow through 'd' alone.
            int l = c == 'e' ? -1 : c == 'w' ? -2 : next++;
            if (c == 'm')
                b.main_block = l;
            b.label[(size_t)pos] = l;
            b.barred[(size_t)pos++] = bar;
        }
    }
    if (pos != n)
        return false;
    std::sscanf(d.c_str() + i, ",%d,%d,%d", &b.tx, &b.ty, &b.min_moves);
    return true;
}

/* Shape-aware key: identical blocks are interchangeable. */
std::string key(const Board &b, const std::vector<int> &lab)
{
    std::string k(lab.size(), '.');
    std::map<int, int> last;
    for (size_t i = 0; i < lab.size(); i++) {
        int l = lab[i];
        if (l == -2)
            k[i] = '#';
        else if (l >= 0) {
            auto it = last.find(l);
            // The first cell of a block gets a letter and each later one the distance back to the
            // block's previous cell, so the label number stays out of the key. SMALL's main block
            // on cells 7, 8, 13 and 14 gives 'M' followed by the distances 1, 5 and 1. Swapping
            // two ordinary blocks of one shape leaves the key unchanged, which spares min_moves()
            // a repeated search.
            k[i] = it == last.end() ? (l == b.main_block ? 'M' : 'A') : (char)(' ' + (i - it->second));
            last[l] = (int)i;
        }
    }
    return k;
}

// The anchor is the block's first cell in row-major order. Blocks move without changing shape, so
// the anchor shifts by the same offset as the rest, and one cell is enough to name a block's
// position. Returns -1 if the label is not on the board.
int anchor_of(const std::vector<int> &lab, int l)
{
    for (size_t i = 0; i < lab.size(); i++)
        if (lab[i] == l)
            return (int)i;
    return -1;
}

// The target is where the main block's anchor must end up. In SMALL, target (4,1) on a board 6
// wide is cell 1 * 6 + 4 = 10.
bool solved(const Board &b, const std::vector<int> &lab)
{
    return anchor_of(lab, b.main_block) == b.ty * b.w + b.tx;
}

/* Positions (offsets) the block can be dragged to, start excluded. */
std::vector<std::pair<int, int>> drags(const Board &b, const std::vector<int> &lab, int l)
{
    std::vector<int> cells;
    for (size_t i = 0; i < lab.size(); i++)
        if (lab[i] == l)
            cells.push_back((int)i);
    // Tests the whole block at an offset from where it stands now. Its own cells count as free,
    // because a short step overlaps them.
    auto fits = [&](int dx, int dy) {
        for (int c : cells) {
            // Column and row are shifted and range-checked separately. Adding to the cell index
            // alone would let a block slide off the right edge onto the next row.
            int x = c % b.w + dx, y = c / b.w + dy;
            if (x < 0 || y < 0 || x >= b.w || y >= b.h)
                return false;
            int t = lab[(size_t)(y * b.w + x)];
            if (t != -1 && t != l)
                return false;
            if (b.barred[(size_t)(y * b.w + x)] && l != b.main_block)
                return false;
        }
        return true;
    };
    // A flood fill over offsets in unit steps, so a block reaches an offset only by a path on
    // which each step fits. It cannot jump over a wall or another block.
    std::set<std::pair<int, int>> seen{{0, 0}};
    std::vector<std::pair<int, int>> q{{0, 0}};
    // The queue grows while it is walked, so it is indexed: push_back may move the storage and
    // would leave an iterator dangling.
    for (size_t i = 0; i < q.size(); i++) {
        const int ds[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (auto &dd : ds) {
            std::pair<int, int> p{q[i].first + dd[0], q[i].second + dd[1]};
            if (!seen.count(p) && fits(p.first, p.second)) {
                seen.insert(p);
                q.push_back(p);
            }
        }
    }
    // The start offset (0,0) was queued first. Dropping it means that a drag ending where it began
    // is no move.
    q.erase(q.begin());
    return q;
}

std::vector<int> moved(const Board &b, const std::vector<int> &lab, int l, int dx, int dy)
{
    // Clears the old cells in the copy before writing the new ones, and reads positions from the
    // untouched lab. Old and new cells may overlap: the main block going one step right from 7, 8,
    // 13, 14 lands on 8, 9, 14, 15. Nothing is checked here, so the offset must come from drags().
    std::vector<int> r = lab;
    for (auto &v : r)
        if (v == l)
            v = -1;
    for (size_t i = 0; i < lab.size(); i++)
        if (lab[i] == l)
            r[(size_t)((int)i + dy * b.w + dx)] = l;
    return r;
}

/* Minimum number of block drags to the target, -1 if none. */
int min_moves(const Board &b)
{
    if (solved(b, b.label))
        return 0;
    std::set<std::string> seen{key(b, b.label)};
    // Each layer holds the positions first reached after the same number of drags. A drag of any
    // length counts as one, because drags() lists every offset reachable in one go.
    std::vector<std::vector<int>> layer{b.label};
    for (int depth = 1; !layer.empty(); depth++) {
        std::vector<std::vector<int>> nxt;
        for (auto &lab : layer) {
            // The set also picks up the negative labels for empty cells and walls, which the loop
            // below skips.
            std::set<int> blocks(lab.begin(), lab.end());
            for (int l : blocks) {
                if (l < 0)
                    continue;
                for (auto &p : drags(b, lab, l)) {
                    auto c = moved(b, lab, l, p.first, p.second);
                    if (!seen.insert(key(b, c)).second)
                        continue;
                    // Layers are built in order of depth, so the first solved position found has
                    // the smallest count and the search can stop at once.
                    if (solved(b, c))
                        return depth;
                    nxt.push_back(c);
                }
            }
        }
        layer.swap(nxt);
    }
    // The last layer produced nothing new, so the target cannot be reached.
    return -1;
}

/* Applies "M%d-%d" to the test's own model; false if the rules forbid it. */
bool apply(const Board &b, std::vector<int> &lab, const std::string &mv)
{
    int f, t;
    if (std::sscanf(mv.c_str(), "M%d-%d", &f, &t) != 2)
        return false;
    int l = lab[(size_t)f];
    // A move must name a block by its anchor. "M13-14" on SMALL fails here, as cell 13 belongs to
    // the main block whose anchor is 7.
    if (l < 0 || anchor_of(lab, l) != f)
        return false;
    // Both cell numbers are split into column and row. "M7-10" on a board 6 wide gives dx = 4 - 1
    // = 3 and dy = 0.
    int dx = t % b.w - f % b.w, dy = t / b.w - f / b.w;
    for (auto &p : drags(b, lab, l))
        if (p.first == dx && p.second == dy) {
            lab = moved(b, lab, l, dx, dy);
            return true;
        }
    return false;
}

/* An 8x6 puzzle takes a good fraction of a second to generate (seconds
 * under the sanitizers); the full sweep of every preset runs only in the
 * long tests. */
TEST(Blockmove, GeneratedPuzzlesMatchIndependentSearch)
{
    struct P {
        const char *params;
        // A negative limit means that the preset sets no upper bound on the number of moves.
        int limit;
        int seeds;
    };
    std::vector<P> presets = {{"7x6m25", 25, 12}, {"7x6u", -1, 12}, {"8x6u", -1, 1}};
    if (long_tests_wanted())
        presets = {{"7x6m25", 25, 60}, {"7x6u", -1, 50}, {"8x6u", -1, 50}};
    for (auto &p : presets) {
        for (int s = 0; s < p.seeds; s++) {
            std::string seed = "sweep" + std::to_string(s);
            std::string id = generate_id(bm(), p.params, seed);
            EXPECT_EQ(id, generate_id(bm(), p.params, seed));
            std::string desc = id.substr(id.find(':') + 1);
            game_params *gp = bm()->default_params();
            bm()->decode_params(gp, p.params);
            EXPECT_EQ(bm()->validate_desc(gp, desc.c_str()), nullptr) << id;
            bm()->free_params(gp);
            Board b;
            ASSERT_TRUE(parse(id, b)) << id;
            int m = min_moves(b);
            EXPECT_EQ(m, b.min_moves) << id;
            // Rules out both a puzzle that starts solved (0) and one that cannot be solved (-1).
            EXPECT_GT(m, 0) << id;
            if (p.limit >= 0) {
                EXPECT_LE(m, p.limit) << id;
            }

            /* The hint, played select by select, reaches the target (some
             * 8x6 puzzles take over 200 moves). */
            TestMidend tm(bm());
            tm.start(id);
            ASSERT_EQ(midend_solve(tm.me), nullptr);
            std::vector<int> lab = b.label;
            // The cap ends the loop if the hint circles without reaching the target; the check
            // after the loop then fails.
            for (int k = 0; k < 1000 && !solved(b, lab); k++) {
                int before = midend_nstates(tm.me);
                midend_process_key(tm.me, 0, 0, CURSOR_SELECT2);
                ASSERT_EQ(midend_nstates(tm.me), before + 1) << id;
                // The move that the game recorded is replayed on the test's own board, so an
                // illegal hint step is caught where it happens.
                ASSERT_TRUE(apply(b, lab, midend_move_at(tm.me, midend_nstates(tm.me) - 1))) << id;
            }
            EXPECT_TRUE(solved(b, lab)) << id;
        }
    }
}

/* The description of the test's model of a board. */
std::string describe(const Board &b)
{
    std::string d;
    std::map<int, int> last;
    for (size_t i = 0; i < b.label.size(); i++) {
        if (b.barred[i])
            d += 'f';
        int l = b.label[i];
        auto it = last.find(l);
        if (l == -2)
            d += 'w';
        else if (l == -1)
            d += 'e';
        else if (it == last.end())
            d += l == b.main_block ? 'm' : 'a';
        else
            d += "d" + std::to_string(i - (size_t)it->second);
        if (l >= 0)
            last[l] = (int)i;
    }
    return d + "," + std::to_string(b.tx) + "," + std::to_string(b.ty);
}

/* The search within a limit prunes with bounds on the moves still needed
 * (blocks in the main block's ways, the main block's own moves in the
 * room the others leave); a bound that claims too much drops the
 * shortest solution, or all of them, at exactly the limit the length
 * has. Boards from the generator, and the same with blocks taken out
 * (more room), checked at limits round their true lengths. */
TEST(Blockmove, SearchWithinLimitMatchesIndependentSearch)
{
    struct P {
        const char *params;
        int seeds, takeouts; /* takeouts only where the plain search stays small */
    };
    const P sets[] = {{"7x6m25", 2, 0}, {"7x6u", 3, 0}, {"5x5m6", 3, 3}, {"7x5m12", 3, 3}};
    for (const P &p : sets) {
        game_params *gp = bm()->default_params();
        bm()->decode_params(gp, p.params);
        for (int s = 0; s < p.seeds; s++) {
            std::string id = generate_id(bm(), p.params, "within" + std::to_string(s));
            Board b;
            ASSERT_TRUE(parse(id, b)) << id;
            std::vector<Board> boards{b};
            std::set<int> labels(b.label.begin(), b.label.end());
            int taken = 0;
            for (int l : labels) {
                if (l < 0 || l == b.main_block || taken >= p.takeouts)
                    continue;
                Board v = b;
                for (int &c : v.label)
                    if (c == l)
                        c = -1;
                boards.push_back(v);
                taken++;
            }
            for (const Board &v : boards) {
                std::string desc = describe(v);
                ASSERT_EQ(bm()->validate_desc(gp, desc.c_str()), nullptr) << desc;
                int m = min_moves(v);
                ASSERT_GT(m, 0) << desc;
                for (int limit : {m - 1, m, m + 1, m + 4}) {
                    if (limit < 1)
                        continue;
                    EXPECT_EQ(blockmove_shortest_within(gp, desc.c_str(), limit),
                              limit >= m ? m : -1)
                        << id << " " << desc << " limit " << limit;
                }
            }
        }
        bm()->free_params(gp);
    }
}

TEST(Blockmove, CliSolveReachesTarget)
{
    std::string id = generate_id(bm(), "7x6m25", "cli");
    RunResult r = run_cli({"solve", "blockmove", id});
    ASSERT_EQ(r.status, 0) << r.err;
    Board b;
    ASSERT_TRUE(parse(id, b));
    size_t s = r.out.find('S');
    ASSERT_NE(s, std::string::npos);
    // The rest of the line after 'S' is a comma-separated list of "from-to" pairs. Each gets an
    // 'M' in front below, so that apply() can read it.
    std::string line = r.out.substr(s + 1, r.out.find('\n', s) - s - 1);
    std::vector<int> lab = b.label;
    size_t i = 0;
    int count = 0;
    while (i < line.size()) {
        size_t c = line.find(',', i);
        std::string mv = "M" + line.substr(i, c == std::string::npos ? std::string::npos : c - i);
        ASSERT_TRUE(apply(b, lab, mv)) << mv;
        count++;
        if (c == std::string::npos)
            break;
        i = c + 1;
    }
    EXPECT_TRUE(solved(b, lab));
    EXPECT_EQ(count, b.min_moves);
}

/* The search packs a position into one word, into two on crowded boards
 * (many blocks of many shapes), and works on the board bytes when the
 * board has more than 64 cells: each way finds the minimum, and the hint
 * it stores plays through. */
TEST(Blockmove, SolveOnCrowdedAndLargeBoards)
{
    const char *ids[] = {
        /* 8x8: six sealed blocks of five shapes and four singles. */
        "8x8u:w9a2d1a2d1w2ad1d1d8ad8w10a2e2w4md1ae3fewd7d1ae3few8,6,5",
        /* 10x7: 70 cells. */
        "10x7u:w25e3w7a2ew3md1e2d10d10e2fewd9d1e2ad1e2few10,8,4",
    };
    for (const char *id : ids) {
        Board b;
        ASSERT_TRUE(parse(id, b)) << id;
        int m = min_moves(b);
        // More than one move is required, so the hint has to be followed over several steps.
        EXPECT_GT(m, 1) << id;
        TestMidend tm(bm());
        tm.start(id);
        ASSERT_EQ(midend_solve(tm.me), nullptr) << id;
        std::vector<int> lab = b.label;
        int played = 0;
        for (; played < 100 && !solved(b, lab); played++) {
            midend_process_key(tm.me, 0, 0, CURSOR_SELECT2);
            ASSERT_TRUE(apply(b, lab, midend_move_at(tm.me, midend_nstates(tm.me) - 1))) << id;
        }
        EXPECT_TRUE(solved(b, lab)) << id;
        // Unlike the sweep above, this also asks the hint to be as short as the independent
        // search's answer.
        EXPECT_EQ(played, m) << id;
    }
}

/* A 6x5 board: move the block out of the way, then the main block into
 * the barred gap. */
const char *SMALL = "6x5m40:w7md1aefewd5d1e2fewe4w7,4,1,2";

struct Play {
    TestMidend tm{bm()};
    Play() { tm.start(SMALL); }
    int ts() { return midend_tilesize(tm.me); }
    // One tile of offset, then one tile per cell. The same mapping serves columns and rows.
    int px(int c) { return c * ts() + ts(); }
    void key(int k) { midend_process_key(tm.me, 0, 0, k); }
    void drag(int x0, int y0, int x1, int y1)
    {
        midend_process_key(tm.me, px(x0), px(y0), MOUSE_PRESS_LEFT);
        midend_process_key(tm.me, px(x1), px(y1), MOUSE_DRAG_LEFT);
        midend_process_key(tm.me, px(x1), px(y1), MOUSE_RELEASE_LEFT);
    }
    std::vector<int> model()
    {
        Board b;
        parse(SMALL, b);
        std::vector<int> lab = b.label;
        // Entry 0 is the starting position, so moves begin at 1. Stopping at the current position
        // leaves undone moves out, which lets the tests check undo and redo with this model.
        for (int i = 1; i < midend_statepos(tm.me); i++)
            EXPECT_TRUE(apply(b, lab, midend_move_at(tm.me, i)));
        return lab;
    }
};

TEST(Blockmove, MousePlayCompletesWithFlashUndoRedo)
{
    Play pl;
    Board b;
    parse(SMALL, b);
    EXPECT_EQ(min_moves(b), 2);
    // Cell (3,1) is number 1 * 6 + 3 = 9 and (3,3) is 3 * 6 + 3 = 21, hence "M9-21". This clears
    // the way for the main block.
    pl.drag(3, 1, 3, 3);
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, 1)), "M9-21");
    pl.drag(1, 1, 4, 1);
    EXPECT_TRUE(solved(b, pl.model()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 5.0F);
    auto st = pl.tm.rec.status_texts();
    ASSERT_FALSE(st.empty());
    EXPECT_EQ(st.back(), "COMPLETED! Moves: 2 (min 2)");
    pl.key('u');
    EXPECT_FALSE(solved(b, pl.model()));
    pl.key('r');
    EXPECT_TRUE(solved(b, pl.model()));
}

TEST(Blockmove, CursorPlayCompletes)
{
    Play pl;
    Board b;
    parse(SMALL, b);
    // The second select picks up the block at (3,1) and the third drops it at (3,3). The cursor
    // then returns to (1,1), where the main block is picked up, carried three columns right and
    // dropped at (4,1).
    for (int k : {CURSOR_SELECT, CURSOR_RIGHT, CURSOR_RIGHT, CURSOR_SELECT, CURSOR_DOWN,
                  CURSOR_DOWN, CURSOR_SELECT, CURSOR_LEFT, CURSOR_LEFT, CURSOR_UP, CURSOR_UP,
                  CURSOR_SELECT, CURSOR_RIGHT, CURSOR_RIGHT, CURSOR_RIGHT, CURSOR_SELECT})
        pl.key(k);
    // The starting position plus two moves: carrying a block over several cells adds a single
    // state.
    EXPECT_EQ(midend_statepos(pl.tm.me), 3);
    EXPECT_TRUE(solved(b, pl.model()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
}

TEST(Blockmove, MoveCountingAndBarredCells)
{
    Play pl;
    /* Same block twice counts once; back to its start drops the count. */
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M9-15"), nullptr);
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M15-21"), nullptr);
    midend_redraw(pl.tm.me);
    EXPECT_EQ(pl.tm.rec.status_texts().back(), "Moves: 1 (min 2)");
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M21-9"), nullptr);
    midend_redraw(pl.tm.me);
    EXPECT_EQ(pl.tm.rec.status_texts().back(), "Moves: 0 (min 2)");
    /* An ordinary block may not enter the barred gap; the main may. */
    EXPECT_NE(midend_apply_move(pl.tm.me, "M9-10;M10-11"), nullptr);
    // Cell 11 is the barred (5,1). Naming it directly is refused just like arriving there in two
    // steps.
    EXPECT_NE(midend_apply_move(pl.tm.me, "M9-11"), nullptr);
    /* Drag towards an unreachable cell stops at the nearest reachable one;
     * release where it started makes no move. */
    int before = midend_nstates(pl.tm.me);
    // The refused moves above left the block on cell 9, so it can still be picked up at (3,1).
    pl.drag(3, 1, 3, 1);
    EXPECT_EQ(midend_nstates(pl.tm.me), before);
    pl.drag(3, 1, 5, 2); /* (5,2) is barred: nearest reachable is (4,2) */
    EXPECT_EQ(std::string(midend_move_at(pl.tm.me, midend_nstates(pl.tm.me) - 1)), "M9-16");
}

TEST(Blockmove, HintDroppedByOtherMove)
{
    Play pl;
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    midend_redraw(pl.tm.me);
    EXPECT_EQ(pl.tm.rec.status_texts().back(), "Auto-solver used. Moves: 0 (min 2)");
    /* Moving the main block first is not the hint's move. */
    ASSERT_EQ(midend_apply_move(pl.tm.me, "M7-13"), nullptr);
    int before = midend_nstates(pl.tm.me);
    // With the hint gone, this key has nothing to play and must add no state.
    pl.key(CURSOR_SELECT2);
    EXPECT_EQ(midend_nstates(pl.tm.me), before);
}

TEST(Blockmove, DrawingStaysInsideAndReportsUpdates)
{
    Play pl;
    pl.tm.rec.clear();
    midend_force_redraw(pl.tm.me);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    /* Mid-drag frame. */
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, pl.px(3), pl.px(1), MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, pl.px(3), pl.px(3), MOUSE_DRAG_LEFT);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    EXPECT_GT(pl.tm.rec.count("update"), 0);
    // The release commits the first move, so the drag that follows completes the puzzle and starts
    // the flash.
    midend_process_key(pl.tm.me, pl.px(3), pl.px(3), MOUSE_RELEASE_LEFT);
    pl.tm.rec.clear();
    pl.drag(1, 1, 4, 1);
    ASSERT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 0.05F);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    EXPECT_GT(pl.tm.rec.count("update"), 0);
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
}

TEST(Blockmove, SmallestBoardAndParams)
{
    game_params *p = bm()->default_params();
    char *e = bm()->encode_params(p, true);
    EXPECT_STREQ(e, "7x6m40");
    sfree(e);
    struct C {
        const char *s;
        const char *err;
    } cases[] = {
        {"5x4", nullptr},
        {"252x6", "Width must be at most 251"},
        {"4x6", "Width must be at least 5"},
        {"5x3", "Height must be at least 4"},
        {"", "Width must be at least 5"},
        {"x", "Width must be at least 5"},
        {"99999999999999x99999999999", "Width must be at most 251"},
        {"7x999999999", "Height must be at most 251"},
    };
    // One params object is reused, so each string must overwrite the size left by the one before.
    // Oversized numbers have to meet the upper limit instead of wrapping to something small or
    // negative.
    for (auto &c : cases) {
        bm()->decode_params(p, c.s);
        const char *r = bm()->validate_params(p, true);
        if (c.err)
            EXPECT_STREQ(r, c.err) << c.s;
        else
            EXPECT_EQ(r, nullptr) << c.s;
    }
    bm()->decode_params(p, "7x6u");
    e = bm()->encode_params(p, true);
    EXPECT_STREQ(e, "7x6u");
    sfree(e);
    bm()->free_params(p);

    std::string id = generate_id(bm(), "5x4u", "tiny");
    Board b;
    ASSERT_TRUE(parse(id, b));
    EXPECT_EQ(min_moves(b), b.min_moves);
}

/* Generates in a child process so that a generator that never ends fails
 * the test after the guard time instead of hanging the run. Returns the
 * ID, or "" when the guard ran out or the child failed. */
std::string generate_guarded(const std::string &params, const std::string &seed, int guard_s)
{
    int fd[2];
    if (pipe(fd) != 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        std::string id = generate_id(bm(), params, seed);
        ssize_t left = (ssize_t)id.size();
        const char *p = id.data();
        while (left > 0) {
            ssize_t k = write(fd[1], p, (size_t)left);
            if (k <= 0)
                _exit(1);
            left -= k;
            p += k;
        }
        _exit(0);
    }
    close(fd[1]);
    std::string id;
    bool done = false;
    for (int waited = 0; !done && waited < guard_s * 10;) {
        pollfd pf = {fd[0], POLLIN, 0};
        int r = poll(&pf, 1, 100);
        if (r == 0) {
            waited++;
            continue;
        }
        char buf[4096];
        ssize_t k = read(fd[0], buf, sizeof(buf));
        if (k <= 0)
            done = true;
        else
            id.append(buf, (size_t)k);
    }
    close(fd[0]);
    if (!done)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    return id;
}

/* Only settings the generator can serve in good time are offered: the
 * largest of them make a puzzle, the rest are refused with a reason. A
 * board with a description is not held to the generator's bounds. */
TEST(Blockmove, GenerationBoundsAndTheirMessages)
{
    const char *area = "Width times height must be at most 49";
    const char *area_lim = "Width times height must be at most 42 with a solution length limit";
    const char *lim = "Solution length limit must be at least 1, or -1 for no limit";
    struct C {
        const char *s;
        const char *err;
    } cases[] = {
        {"7x7u", nullptr},         {"12x4u", nullptr},         {"5x9u", nullptr},
        {"7x6m1", nullptr},        {"6x7m500", nullptr},       {"10x4m12", nullptr},
        {"8x8u", area},            {"9x6u", area},             {"10x5u", area},
        {"251x251u", area},        {"8x6m25", area_lim},       {"7x7m40", area_lim},
        {"9x5m1", area_lim},       {"8x7m20", area_lim},       {"7x6m0", lim},
        {"7x6m-2", lim},           {"8x8m0", lim},
    };
    game_params *p = bm()->default_params();
    for (auto &c : cases) {
        bm()->decode_params(p, c.s);
        const char *r = bm()->validate_params(p, true);
        if (c.err)
            EXPECT_STREQ(r, c.err) << c.s;
        else
            EXPECT_EQ(r, nullptr) << c.s;
        EXPECT_EQ(bm()->validate_params(p, false), nullptr) << c.s;
    }
    bm()->free_params(p);
    for (const PresetInfo &pi : game_presets(bm()))
        EXPECT_EQ(pi.error, nullptr) << pi.params;

    /* The largest accepted boards, with and without a limit (the limits
     * that take longest lie around ten to twenty moves). */
    struct G {
        const char *params;
        int limit;
    };
    std::vector<G> gens = {{"7x7u", -1}, {"6x7m12", 12}};
    int seeds = 1;
    if (long_tests_wanted()) {
        gens = {{"7x7u", -1},   {"12x4u", -1},   {"5x9u", -1},    {"6x8u", -1},
                {"9x5u", -1},   {"7x6m10", 10},  {"6x7m12", 12},  {"8x5m12", 12},
                {"5x8m15", 15}, {"10x4m15", 15}, {"7x6m1", 1}};
        seeds = 5;
    }
    for (const G &g : gens)
        for (int s = 0; s < seeds; s++) {
            std::string seed = "bound" + std::to_string(s);
            std::string id = generate_guarded(g.params, seed, 300);
            ASSERT_FALSE(id.empty()) << g.params << " " << seed << " gave no puzzle in time";
            Board b;
            ASSERT_TRUE(parse(id, b)) << id;
            EXPECT_GE(b.min_moves, 1) << id;
            if (g.limit >= 0) {
                EXPECT_LE(b.min_moves, g.limit) << id;
            }
        }
}

TEST(Blockmove, DescriptionErrors)
{
    game_params *p = bm()->default_params();
    // The board has 20 cells. The valid text fills them as 6 walls, 9 cells of blocks, gaps and a
    // wall, and 5 walls. "w6md2" is refused because, from cell 7, two back is cell 5, a wall.
    bm()->decode_params(p, "5x4");
    struct C {
        const char *d;
        const char *err;
    } cases[] = {
        {"w6md1aewd4d1eew5,3,1,2", nullptr},
        {"w6md1aewd4d1eew6,3,1", "Too much data in game description"},
        {"w6md1aewd4d1eew4f", "Expected another character after 'f' in game description"},
        {"w6md1aewdx", "Expected a number after 'd' in game description"},
        {"w6md1aewd0", "Out-of-range number after 'd' in game description"},
        {"w6md99", "Out-of-range number after 'd' in game description"},
        {"w6md2", "Invalid back-reference in game description"},
        {"w6mq", "Invalid character in game description"},
        {"w20,3,1", "No main piece specified in game description"},
        {"w6mmw12,3,1", "More than one main piece specified in game description"},
        {"w6m,3,1", "Not enough data in game description"},
        {"w6md1aewd4d1eew5", "No target coordinates specified"},
        {"w6md1aewd4d1eew5,3", "No target coordinates specified"},
        {"w6md1aewd4d1eew5,9,1", "Target coordinates out of range"},
        {"w6md1aewd4d1eew5,3,1,2,junk", "Too much data in game description"},
        {"W6Md1AEWd4d1EEW5,3,1", nullptr},
        {"w99999999999999999999", "Too much data in game description"},
    };
    for (auto &c : cases) {
        const char *r = bm()->validate_desc(p, c.d);
        if (c.err)
            EXPECT_STREQ(r, c.err) << c.d;
        else
            EXPECT_EQ(r, nullptr) << c.d;
    }
    bm()->free_params(p);
}

TEST(Blockmove, BadMovesRejected)
{
    Play pl;
    // "M0-1" starts on a wall and "M13-14" on a main-block cell that is not its anchor. "M9-15;Q"
    // begins with a legal move, so it shows that a bad tail rejects the whole text.
    for (const char *m : {"", "M", "M9", "M9-", "M-1-2", "M9-999", "M99999999999-1", "M0-1",
                          "M13-14", "S", "S1", "S1-", "S1-2,", "S1-2;", "X", "M9-15;Q",
                          "M9-15x", "S99999-1"}) {
        EXPECT_NE(midend_apply_move(pl.tm.me, m), nullptr) << m;
    }
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
}

TEST(Blockmove, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(bm(), false);
    t.start("6x5m40:w7md1aefewd5d1e2fewe4w7,4,1,2");
    HostileText h;
    h.alphabet = "0123456789xmuwdaefMS,-;: \x01\xff";
    h.prefix = midend_desc(t.me);
    h.move_prefixes = {"", "M", "S"};
    feed_hostile_text(t.me, h, "blockmove-hostile");
}

TEST(Blockmove, TextPicture)
{
    TestMidend tm(bm());
    tm.start(SMALL);
    char *t = midend_text_format(tm.me);
    std::string s(t);
    sfree(t);
    // Cells and the lines between them share a character grid: 2 * 6 + 1 = 13 columns and 2 * 5 +
    // 1 = 11 rows, with a newline after each row.
    EXPECT_EQ(s.size(), (size_t)(11 * (13 + 1)));
    EXPECT_NE(s.find('*'), std::string::npos);
    EXPECT_NE(s.find('%'), std::string::npos);
    EXPECT_NE(s.find('#'), std::string::npos);
}

} // namespace

/*
 * Tests of Areacut: generation with unique solutions, the solver, play
 * through the mid-end with mouse and cursor keys, drawing and hostile input.
 *
 * The rules are judged by this file's own model: it parses the description,
 * replays the moves onto its own edge grid and checks the division itself;
 * its own counter (clue by clue, unlike the game's) checks uniqueness.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *areacut() { return find_game("areacut"); }

// The tests' own copy of a position. Each inner line is stored once, by the cell to its left or
// above it, so cell 0's right side and cell 1's left side are the same bit. The outer border has
// no bits: a right bit in the last column or a below bit in the last row must stay clear, or
// complete() rejects the board.
struct Board {
    int w = 0, h = 0;
    std::vector<int> clue;
    std::vector<int> edge; /* bit 0 right, bit 1 below */

    // Clears every line inside the box, then draws or removes its outline; corners are inclusive
    // and must be in order. Drawing a box over stray lines therefore leaves it whole and empty
    // inside.
    void set_box(int x0, int y0, int x1, int y1, bool draw)
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                if (x < x1)
                    edge[(size_t)(y * w + x)] &= ~1;
                if (y < y1)
                    edge[(size_t)(y * w + x)] &= ~2;
            }
        // The left and top sides belong to the neighbours outside the box, so the loops below pass
        // x0 - 1 or y0 - 1 for them. A side lying on the grid's border is skipped, as it has no
        // bit.
        auto put = [&](int x, int y, int bit) {
            if (draw)
                edge[(size_t)(y * w + x)] |= bit;
            else
                edge[(size_t)(y * w + x)] &= ~bit;
        };
        for (int y = y0; y <= y1; y++) {
            if (x0 > 0)
                put(x0 - 1, y, 1);
            if (x1 + 1 < w)
                put(x1, y, 1);
        }
        for (int x = x0; x <= x1; x++) {
            if (y0 > 0)
                put(x, y0 - 1, 2);
            if (y1 + 1 < h)
                put(x, y1, 2);
        }
    }
    /* Cells of regions closed by lines that are whole rectangles clear of
     * the box: their sides survive an erase. */
    std::vector<bool> closed_outside(int x0, int y0, int x1, int y1) const
    {
        // A union-find over the cells: each starts as its own root, and two neighbours are joined
        // when no line lies between them. A line with a gap round its end thus separates nothing.
        std::vector<int> lab((size_t)(w * h));
        for (int i = 0; i < w * h; i++)
            lab[(size_t)i] = i;
        auto find = [&](int i) {
            while (lab[(size_t)i] != i)
                i = lab[(size_t)i];
            return i;
        };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int c = y * w + x;
                if (x + 1 < w && !(edge[(size_t)c] & 1))
                    lab[(size_t)find(c)] = find(c + 1);
                if (y + 1 < h && !(edge[(size_t)c] & 2))
                    lab[(size_t)find(c)] = find(c + w);
            }
        std::vector<bool> out((size_t)(w * h));
        for (int r = 0; r < w * h; r++) {
            if (find(r) != r)
                continue;
            // Count the region's cells and take its bounding box; the region is a rectangle
            // exactly when both hold the same number of cells. An L of three cells has a 2x2
            // bounding box, and 3 != 4 rules it out. One cell inside the erased box rules out the
            // whole region.
            int n = 0, lx = w, ly = h, hx = -1, hy = -1;
            bool inbox = false;
            for (int c = 0; c < w * h; c++)
                if (find(c) == r) {
                    int x = c % w, y = c / w;
                    n++;
                    lx = std::min(lx, x), hx = std::max(hx, x);
                    ly = std::min(ly, y), hy = std::max(hy, y);
                    inbox |= x >= x0 && x <= x1 && y >= y0 && y <= y1;
                }
            if (!inbox && n == (hx - lx + 1) * (hy - ly + 1))
                for (int c = 0; c < w * h; c++)
                    if (find(c) == r)
                        out[(size_t)c] = true;
        }
        return out;
    }
    // Works in three steps whose order matters: find the closed neighbours while the box's outline
    // still stands, clear the box as a "C" move would, then put back from the old lines the sides
    // that touch such a neighbour. After set_box the neighbours would already have run together
    // with the box.
    void erase_box(int x0, int y0, int x1, int y1)
    {
        std::vector<bool> keep = closed_outside(x0, y0, x1, y1);
        std::vector<int> before = edge;
        set_box(x0, y0, x1, y1, false);
        for (int y = y0; y <= y1; y++) {
            // Only a side that was drawn before comes back, since the old bit is masked and or-ed
            // in. On a 4x3 grid with column 0 boxed off, erasing 1,0 to 2,1 restores the line
            // right of column 0, while the L-shaped rest of the grid (5 cells in a 3x3 bounding
            // box) gets no side back.
            if (x0 > 0 && keep[(size_t)(y * w + x0 - 1)])
                edge[(size_t)(y * w + x0 - 1)] |= before[(size_t)(y * w + x0 - 1)] & 1;
            if (x1 + 1 < w && keep[(size_t)(y * w + x1 + 1)])
                edge[(size_t)(y * w + x1)] |= before[(size_t)(y * w + x1)] & 1;
        }
        for (int x = x0; x <= x1; x++) {
            if (y0 > 0 && keep[(size_t)((y0 - 1) * w + x)])
                edge[(size_t)((y0 - 1) * w + x)] |= before[(size_t)((y0 - 1) * w + x)] & 2;
            if (y1 + 1 < h && keep[(size_t)((y1 + 1) * w + x)])
                edge[(size_t)(y1 * w + x)] |= before[(size_t)(y1 * w + x)] & 2;
        }
    }
    // Replays one move in the game's own notation. "E" flips a single line, so the same move twice
    // cancels out; "R" draws a box, "C" clears one with its outline, and "D" erases one but spares
    // closed neighbours. "S" overwrites every cell's bits, one digit from 0 to 3 per cell in
    // reading order, so nothing drawn earlier survives it. Text that fits no form changes nothing.
    void apply(const std::string &m)
    {
        int a, b, c, d;
        char dir;
        if (m[0] == 'E' && std::sscanf(m.c_str(), "E%d,%d,%c", &a, &b, &dir) == 3)
            edge[(size_t)(b * w + a)] ^= dir == 'r' ? 1 : 2;
        else if ((m[0] == 'R' || m[0] == 'C') &&
                 std::sscanf(m.c_str() + 1, "%d,%d,%d,%d", &a, &b, &c, &d) == 4)
            set_box(a, b, c, d, m[0] == 'R');
        else if (m[0] == 'D' && std::sscanf(m.c_str() + 1, "%d,%d,%d,%d", &a, &b, &c, &d) == 4)
            erase_box(a, b, c, d);
        else if (m[0] == 'S')
            for (int i = 0; i < w * h; i++)
                edge[(size_t)i] = m[(size_t)i + 1] - '0';
    }
    /* Every region is a line-free rectangle with one clue equal to its area. */
    bool complete() const
    {
        // Cells are taken in reading order, so the first one without a region must be the top-left
        // corner of its rectangle.
        std::vector<int> reg((size_t)(w * h), -1);
        int n = 0;
        for (int s = 0; s < w * h; s++) {
            if (reg[(size_t)s] >= 0)
                continue;
            /* Grow the rectangle right then down from the top-left cell. */
            int x0 = s % w, y0 = s / w, rw = 1, rh = 1;
            // The width is measured along the top row only and the height down the left column
            // only. The loops below and the final pass over the lines catch regions that are not
            // really rectangles.
            while (x0 + rw < w && !(edge[(size_t)(s + rw - 1)] & 1))
                rw++;
            while (y0 + rh < h && !(edge[(size_t)(s + (rh - 1) * w)] & 2))
                rh++;
            int clues = 0, val = 0;
            for (int y = y0; y < y0 + rh; y++)
                for (int x = x0; x < x0 + rw; x++) {
                    int c = y * w + x;
                    // The grown rectangle runs into a region found earlier, so the two cannot both
                    // be whole rectangles.
                    if (reg[(size_t)c] >= 0)
                        return false;
                    reg[(size_t)c] = n;
                    if (clue[(size_t)c]) {
                        clues++;
                        val = clue[(size_t)c];
                    }
                }
            if (clues != 1 || val != rw * rh)
                return false;
            n++;
        }
        // The lines must match the region borders both ways: a missing border fails, and so does a
        // surplus line inside a region, which the growing step may not have met.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int c = y * w + x;
                bool right = x + 1 < w && reg[(size_t)c] != reg[(size_t)(c + 1)];
                bool below = y + 1 < h && reg[(size_t)c] != reg[(size_t)(c + w)];
                if (((edge[(size_t)c] & 1) != 0) != right || ((edge[(size_t)c] & 2) != 0) != below)
                    return false;
            }
        return true;
    }
};

// Reads "WxH", skips any further parameters up to the colon, and fills in the clues. A letter
// stands for a run of blank cells (a is 1, z is 26) and an underscore only separates two numbers.
// For 2x2, "2a2a" gives clues 2, 0, 2, 0. The board starts without lines.
Board parse_id(const std::string &id)
{
    Board b;
    size_t colon = id.find(':');
    std::sscanf(id.c_str(), "%dx%d", &b.w, &b.h);
    b.clue.assign((size_t)(b.w * b.h), 0);
    b.edge.assign((size_t)(b.w * b.h), 0);
    size_t i = 0;
    for (size_t p = colon + 1; p < id.size();) {
        char c = id[p];
        if (c >= 'a' && c <= 'z') {
            i += (size_t)(c - 'a' + 1);
            p++;
        } else if (c == '_') {
            p++;
        } else {
            int v = 0;
            while (p < id.size() && std::isdigit((unsigned char)id[p]))
                v = v * 10 + (id[p++] - '0');
            b.clue[i++] = v;
        }
    }
    // Every cell has to be accounted for, by a clue or as part of a blank run.
    EXPECT_EQ(i, b.clue.size()) << id;
    return b;
}

/* Divisions counted clue by clue: each clue takes one of its rectangles,
 * rectangles may not overlap, and they must cover the grid. */
struct Counter {
    // Held by reference, so the board must outlive the counter.
    const Board &b;
    std::vector<int> clues;
    std::vector<int> cover;
    int found = 0;
    explicit Counter(const Board &bb) : b(bb), cover((size_t)(bb.w * bb.h), 0)
    {
        for (int i = 0; i < b.w * b.h; i++)
            if (b.clue[(size_t)i])
                clues.push_back(i);
    }
    // Places the rectangle of clue k and recurses to the next clue, backtracking through all
    // shapes and positions. The search stops at the second division, so found ends as 0, 1 or 2,
    // where 2 means "more than one".
    void go(size_t k)
    {
        if (found > 1)
            return;
        if (k == clues.size()) {
            if (std::count(cover.begin(), cover.end(), 0) == 0)
                found++;
            return;
        }
        int i = clues[k], n = b.clue[(size_t)i], cx = i % b.w, cy = i / b.w;
        // Try each width that divides the clue: 4 gives 1x4, 2x2 and 4x1.
        for (int rw = 1; rw <= n; rw++) {
            if (n % rw)
                continue;
            int rh = n / rw;
            // Slide the rectangle over every position that still contains the clue's cell. With cx
            // = 3 and rw = 2, x0 is 2 or 3.
            for (int x0 = cx - rw + 1; x0 <= cx; x0++)
                for (int y0 = cy - rh + 1; y0 <= cy; y0++) {
                    if (x0 < 0 || y0 < 0 || x0 + rw > b.w || y0 + rh > b.h)
                        continue;
                    bool ok = true;
                    // Nothing checks here for a second clue inside the rectangle. Such a clue is
                    // weeded out by the overlap test instead: its own cell is taken, so no
                    // rectangle of its own fits, whichever of the two is placed first.
                    for (int y = y0; y < y0 + rh && ok; y++)
                        for (int x = x0; x < x0 + rw && ok; x++)
                            if (cover[(size_t)(y * b.w + x)])
                                ok = false;
                    if (!ok)
                        continue;
                    for (int y = y0; y < y0 + rh; y++)
                        for (int x = x0; x < x0 + rw; x++)
                            cover[(size_t)(y * b.w + x)] = 1;
                    go(k + 1);
                    // Take the rectangle off again, so that the next position starts from the same
                    // cover as this one did.
                    for (int y = y0; y < y0 + rh; y++)
                        for (int x = x0; x < x0 + rw; x++)
                            cover[(size_t)(y * b.w + x)] = 0;
                }
        }
    }
};

// Runs the game's solver on the unplayed puzzle, calling the game's functions directly without a
// mid-end. Returns the solve move, which Board::apply can replay, or an empty string when the
// solver gives none.
std::string solve_text(const std::string &id)
{
    const game *g = areacut();
    Board b = parse_id(id);
    game_params *p = g->default_params();
    g->decode_params(p, id.substr(0, id.find(':')).c_str());
    std::string desc = id.substr(id.find(':') + 1);
    EXPECT_EQ(g->validate_desc(p, desc.c_str()), nullptr) << id;
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    const char *err = nullptr;
    char *m = g->solve_game(st, st, nullptr, &err);
    std::string ret = m ? m : "";
    sfree(m);
    g->free_game(st);
    g->free_params(p);
    return ret;
}

/* The solution's rectangles as x0,y0,x1,y1, from the solve move. */
std::vector<std::vector<int>> rectangles(const Board &start, const std::string &solve)
{
    // The solve move is trusted to be a proper division, so growing right and then down from each
    // unseen cell is enough. The boxes come out in reading order of their top-left cells, with
    // inclusive corners, as drag() wants them. An empty solve on a board without lines yields one
    // box over the whole grid.
    Board b = start;
    b.apply(solve);
    std::vector<std::vector<int>> out;
    std::vector<int> seen((size_t)(b.w * b.h), 0);
    for (int s = 0; s < b.w * b.h; s++) {
        if (seen[(size_t)s])
            continue;
        int x0 = s % b.w, y0 = s / b.w, rw = 1, rh = 1;
        while (x0 + rw < b.w && !(b.edge[(size_t)(s + rw - 1)] & 1))
            rw++;
        while (y0 + rh < b.h && !(b.edge[(size_t)(s + (rh - 1) * b.w)] & 2))
            rh++;
        for (int y = y0; y < y0 + rh; y++)
            for (int x = x0; x < x0 + rw; x++)
                seen[(size_t)(y * b.w + x)] = 1;
        out.push_back({x0, y0, x0 + rw - 1, y0 + rh - 1});
    }
    return out;
}

// A game played through the mid-end, with the model board beside it. Tests act on tm and then ask
// board() what the lines should be by the tests' own rules.
struct Played {
    TestMidend tm;
    Board start;
    explicit Played(const std::string &id) : tm(areacut()), start(parse_id(id)) { tm.start(id); }
    // Rebuilds the position from the start each time by replaying the moves up to the current one.
    // Position 1 is the unplayed puzzle, so the latest move is at midend_statepos() - 1. An undo
    // lowers the position, and the undone moves drop out here by themselves.
    Board board()
    {
        Board b = start;
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            if (m)
                b.apply(m);
        }
        return b;
    }
    int ts() { return midend_tilesize(tm.me); }
    // The middle of a cell, for columns and rows alike: half a tile of margin, the cells before
    // it, and half a tile more. With 16-pixel tiles, cell 2 is at 8 + 32 + 8 = 48.
    int px(int x) { return ts() / 2 + x * ts() + ts() / 2; }
    // Press in one cell, drag to the other and release there. The sums rely on the key codes: for
    // each button, its drag code is 3 above the press and its release code 6 above.
    void drag(int x0, int y0, int x1, int y1, int button = MOUSE_PRESS_LEFT)
    {
        midend_process_key(tm.me, px(x0), px(y0), button);
        midend_process_key(tm.me, px(x1), px(y1), button + 3);
        midend_process_key(tm.me, px(x1), px(y1), button + 6);
    }
    std::string last_status;
    // When the recording holds no status text, for instance after it was cleared, the text seen
    // last is still the one showing, so it is remembered between calls.
    std::string status()
    {
        auto s = tm.rec.status_texts();
        if (!s.empty())
            last_status = s.back();
        return last_status;
    }
};

} // namespace

TEST(AreacutGenerate, EveryPresetGeneratesUniqueAndSolves)
{
    const int seeds = long_tests_wanted() ? 300 : 50;
    const std::vector<std::string> presets = preset_params(areacut());
    ASSERT_EQ(presets.size(), 4U);
    for (const std::string &params : presets) {
        for (int s = 0; s < seeds; s++) {
            std::string id = generate_id(areacut(), params, "gen" + std::to_string(s));
            SCOPED_TRACE(id);
            Board b = parse_id(id);
            long sum = 0;
            for (int v : b.clue)
                sum += v;
            // The clues are the areas of the rectangles, which tile the grid, so they must add up
            // to its size.
            EXPECT_EQ(sum, b.w * b.h);
            // The exhaustive count grows quickly with the grid, so it is run up to 7x7 only.
            // Larger presets are still checked through their clue sum and the solver's answer.
            if (b.w * b.h <= 49) {
                Counter c(b);
                c.go(0);
                EXPECT_EQ(c.found, 1);
            }
            std::string m = solve_text(id);
            ASSERT_FALSE(m.empty());
            b.apply(m);
            EXPECT_TRUE(b.complete());
        }
    }
}

TEST(AreacutGenerate, SmallAndExpandedGridsAreUnique)
{
    for (const char *params : {"2x2", "3x5", "5x4e1", "6x6e0.5", "4x4a"}) {
        for (int s = 0; s < 60; s++) {
            std::string id = generate_id(areacut(), params, "small" + std::to_string(s));
            SCOPED_TRACE(id);
            Board b = parse_id(id);
            Counter c(b);
            c.go(0);
            // The "a" suffix turns off the guarantee of a single solution, so there only the
            // existence of one can be asked for.
            if (std::strchr(params, 'a'))
                EXPECT_GE(c.found, 1);
            else
                EXPECT_EQ(c.found, 1);
        }
    }
}

TEST(AreacutGenerate, SameSeedSamePuzzleAndCliSolve)
{
    EXPECT_EQ(generate_id(areacut(), "9x9", "same"), generate_id(areacut(), "9x9", "same"));
    EXPECT_NE(generate_id(areacut(), "9x9", "same"), generate_id(areacut(), "9x9", "other"));
    std::string id = generate_id(areacut(), "7x7", "cli");
    // The command line prints the solve move itself, so its output can be replayed on the model
    // like any other move.
    RunResult r = run_cli({"solve", "areacut", id});
    ASSERT_EQ(r.status, 0) << r.err;
    Board b = parse_id(id);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    b.apply(out);
    EXPECT_TRUE(b.complete()) << out;
}

TEST(AreacutPlay, MouseBoxesCompleteFlashAndUndo)
{
    std::string id = generate_id(areacut(), "7x7", "mouse");
    Played pl(id);
    auto rects = rectangles(pl.start, solve_text(id));
    // The counter is global and other tests add to it, so only its growth is compared.
    int before = headless_completions;
    EXPECT_FALSE(pl.board().complete());
    for (const auto &r : rects)
        pl.drag(r[0], r[1], r[2], r[3]);
    EXPECT_TRUE(pl.board().complete());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // Long enough to run the flash out.
    midend_timer(pl.tm.me, 5.0F);
    EXPECT_EQ(pl.status(), "COMPLETED!");
    /* The last boxes may only repeat lines already drawn, so undo all. */
    int pos = midend_statepos(pl.tm.me);
    // There are at most as many moves as boxes, since a box that changes no line may make none.
    // Undos beyond the start do nothing.
    for (size_t k = 0; k < rects.size(); k++)
        midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
    EXPECT_FALSE(pl.board().complete());
    EXPECT_EQ(pl.status(), "");
    // 0x12 is Ctrl-R, which redoes; surplus presses at the end are harmless as well.
    for (size_t k = 0; k < rects.size(); k++)
        midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(pl.board().complete());

    /* A right drag erases a box; a click near a line toggles it. */
    pl.drag(0, 0, 6, 6, MOUSE_PRESS_RIGHT);
    Board b = pl.board();
    // The erased box is the whole grid, so there is no neighbour outside it whose sides could be
    // kept, and all 49 cells lose their lines.
    EXPECT_EQ(std::count(b.edge.begin(), b.edge.end(), 0), 49);
    int ts = pl.ts();
    // One pixel left of the line between cells 0 and 1, at mid-height of row 0. With 16-pixel
    // tiles the line is at x = 24 and the click at 23.
    midend_process_key(pl.tm.me, ts / 2 + ts - 1, ts / 2 + ts / 2, MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, ts / 2 + ts - 1, ts / 2 + ts / 2, MOUSE_RELEASE_LEFT);
    EXPECT_STREQ(midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1), "E0,0,r");
    // One pixel below the line under cell 0,0, so the click falls in cell 0,1. The move still
    // names the cell above the line, which is the one that stores it.
    midend_process_key(pl.tm.me, ts / 2 + ts / 2, ts / 2 + ts + 1, MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, ts / 2 + ts / 2, ts / 2 + ts + 1, MOUSE_RELEASE_LEFT);
    EXPECT_STREQ(midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1), "E0,0,b");
    /* A click in the middle of a cell or outside the grid makes no move. */
    pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, pl.px(3), pl.px(3), MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, pl.px(3), pl.px(3), MOUSE_RELEASE_LEFT);
    // Pixel 1,1 lies in the half-tile margin, outside the grid.
    midend_process_key(pl.tm.me, 1, 1, MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, 1, 1, MOUSE_RELEASE_LEFT);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
}

TEST(AreacutPlay, CursorBoxesComplete)
{
    std::string id = generate_id(areacut(), "9x9", "cursor");
    Played pl(id);
    auto rects = rectangles(pl.start, solve_text(id));
    int cx = 0, cy = 0;
    // Wakes the cursor with a key that cannot take it out of column 0. From here on cx and cy
    // follow the cursor, and each arrow key must count as exactly one step.
    midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
    auto go = [&](int tx, int ty) {
        for (; cx < tx; cx++)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
        for (; cx > tx; cx--)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
        for (; cy < ty; cy++)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
        for (; cy > ty; cy--)
            midend_process_key(pl.tm.me, 0, 0, CURSOR_UP);
    };
    // The first select anchors the box at its top-left cell and the second finishes it at the
    // bottom-right. The walk to the next box sets out from where this one ended.
    for (const auto &r : rects) {
        go(r[0], r[1]);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        go(r[2], r[3]);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    }
    EXPECT_TRUE(pl.board().complete());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    /* The second select key erases a box. */
    go(0, 0);
    // The box spans all 9x9 cells, so every one of the 81 must end up without lines.
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT2);
    go(8, 8);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT2);
    Board b = pl.board();
    EXPECT_EQ(std::count(b.edge.begin(), b.edge.end(), 0), 81);
}

TEST(AreacutPlay, SolveSaysAutoSolvedAndSaveLoadKeepsPosition)
{
    std::string id = generate_id(areacut(), "7x7", "solve");
    Played pl(id);
    // A move that need not agree with the solution, so the saved game is more than a fresh puzzle,
    // and the solve further down has lines to overwrite.
    pl.drag(0, 0, 1, 1);
    std::string data = serialise(pl.tm.me);
    TestMidend other(areacut());
    ASSERT_EQ(deserialise(other.me, data), nullptr);
    EXPECT_EQ(serialise(other.me), data);
    EXPECT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_TRUE(pl.board().complete());
    // A solution filled in by the solver is complete but is not celebrated, and the status says
    // who did it.
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(pl.status(), "Auto-solved.");
}

TEST(AreacutDraw, FramesStayInsideAndAreUpdated)
{
    for (const char *params : {"7x7", "13x9", "11x11"}) {
        std::string id = generate_id(areacut(), params, "draw");
        Played pl(id);
        SCOPED_TRACE(id);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        EXPECT_GE(pl.ts(), 16);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        auto rects = rectangles(pl.start, solve_text(id));
        /* A drag in progress is drawn too. */
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.px(0), pl.px(0), MOUSE_PRESS_LEFT);
        midend_process_key(pl.tm.me, pl.px(2), pl.px(1), MOUSE_DRAG_LEFT);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GT(pl.tm.rec.count("update"), 0);
        midend_process_key(pl.tm.me, pl.px(2), pl.px(1), MOUSE_RELEASE_LEFT);
        // The stray box from the drag above does no harm. Each solution box clears the lines
        // inside it and draws its sides, so once all are drawn every line on the grid is as the
        // solution has it.
        for (const auto &r : rects)
            pl.drag(r[0], r[1], r[2], r[3]);
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        // Four steps of 0.1 seconds are looked at one by one, with the recording cleared before
        // each. A step that draws nothing has no bounds to check.
        for (int f = 0; f < 4; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            /* The flash leaves the margin alone: the front end shows the
             * status line ("COMPLETED!") over the screen's top corner. */
            int x0, y0, x1, y1;
            if (pl.tm.rec.drawn_bounds(x0, y0, x1, y1)) {
                EXPECT_GE(x0, pl.ts() / 2 - 1);
                EXPECT_GE(y0, pl.ts() / 2 - 1);
            }
        }
        midend_timer(pl.tm.me, 5.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        // With the flash over and nothing changed, a plain redraw has no part of the screen to
        // refresh.
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

TEST(AreacutParams, EncodeDecodeAndValidation)
{
    const game *g = areacut();
    // A null msg means the parameters must be accepted, and a null enc means the encoding is not
    // compared. The full flag goes both to the check and to the encoding: "7x7e" lacks its factor
    // and fails in full, but passes the short check and is written as plain "7x7".
    struct Case {
        const char *in;
        bool full;
        const char *msg;
        const char *enc;
    } cases[] = {
        {"7x7", true, nullptr, "7x7e0.00"},
        {"9x5e0.25a", true, nullptr, "9x5e0.25a"},
        {"6e1", true, nullptr, "6x6e1.00"},
        {"1x5", false, "Width and height must both be at least two", nullptr},
        {"x", true, "Width and height must both be at least two", nullptr},
        {"21x20", false, "Width and height must not be unreasonably large", nullptr},
        {"99999999999x5", true, "Width and height must not be unreasonably large", nullptr},
        {"7x7e1.5", true, "Expansion factor must be between 0 and 1", nullptr},
        {"7x7e", true, "Expansion factor must be between 0 and 1", nullptr},
        {"7x7e", false, nullptr, "7x7"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.in);
        const char *m = g->validate_params(p, c.full);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.in;
        else
            EXPECT_EQ(m, nullptr) << c.in;
        if (c.enc) {
            char *e = g->encode_params(p, c.full);
            EXPECT_STREQ(e, c.enc) << c.in;
            sfree(e);
        }
        g->free_params(p);
    }
    /* The configuration form round-trips and rejects a bad factor. */
    game_params *p = g->default_params();
    g->decode_params(p, "8x6e0.40a");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[2].name, "Expansion factor");
    EXPECT_STREQ(cfg[2].sval, "0.40");
    EXPECT_STREQ(cfg[3].name, "Ensure unique solution");
    // The "a" in the parameters switches the unique solution off, so the box is unticked.
    EXPECT_EQ(cfg[3].ival, 0);
    game_params *q = g->custom_params(cfg);
    char *e = g->encode_params(q, true);
    EXPECT_STREQ(e, "8x6e0.40a");
    sfree(e);
    g->free_params(q);
    // The form owns this string and free_cfg releases it later, so the old one is freed and its
    // replacement must be allocated too.
    sfree(cfg[2].sval);
    cfg[2].sval = dupstr("0.4x");
    q = g->custom_params(cfg);
    EXPECT_STREQ(g->validate_params(q, true), "Expansion factor must be between 0 and 1");
    g->free_params(q);
    free_cfg(cfg);
    g->free_params(p);
}

TEST(AreacutParams, DescriptionMessages)
{
    const game *g = areacut();
    game_params *p = g->default_params();
    g->decode_params(p, "2x2");
    // All cases are for a 2x2 grid: the cells described must number four, the clues must add up to
    // four, and a separator may stand only between two numbers. "2_2_2a" describes four cells but
    // adds up to 6.
    struct Case {
        const char *desc, *msg;
    } cases[] = {
        {"2a2a", nullptr},
        {"4c", nullptr},
        {"2_2b", nullptr},
        {"1_1_1_1", nullptr},
        {"4", "Not enough data to fill grid"},
        {"", "Not enough data to fill grid"},
        {"4d", "Too much data to fill grid"},
        {"1_1_1_1_1", "Too much data to fill grid"},
        {"5c", "Clue number out of range"},
        {"0c", "Clue number out of range"},
        {"123456c", "Clue number out of range"},
        {"4c_", "Misplaced separator in game description"},
        {"_4c", "Misplaced separator in game description"},
        {"4C", "Unexpected character in game description"},
        {"4,c", "Unexpected character in game description"},
        {"3c", "Clue numbers do not add up to the grid area"},
        {"2_2_2a", "Clue numbers do not add up to the grid area"},
    };
    for (const Case &c : cases) {
        const char *m = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }
    g->free_params(p);
    /* A valid description without a division cannot be solved. */
    TestMidend tm(g);
    // The clues add up to 4, so the description is accepted, but three cells in a row do not fit
    // into a 2x2 grid and the solver has to say so.
    tm.start("2x2:3_1b");
    EXPECT_STREQ(midend_solve(tm.me), "No solution exists for this puzzle");
    EXPECT_STREQ(midend_game_id(tm.me, "2x2:4"), "Not enough data to fill grid");
}

TEST(AreacutRules, MoveGrammarAndTextPicture)
{
    const game *g = areacut();
    game_params *p = g->default_params();
    g->decode_params(p, "2x2");
    game_state *st = g->new_game(nullptr, p, "2a2a");
    // Each of these must be refused as a whole. Among them are lines on the outer border
    // ("E1,0,r", and "S0100", whose second digit sets the right side of the last column), corners
    // out of order or off the grid, solutions of the wrong length or with stray characters after a
    // valid move, and numbers padded with zeros.
    for (const char *bad : {"E2,0,r", "E1,0,r", "E0,1,b", "E0,0,x", "E0,0,r,", "E0,0", "R1,0,0,0",
                            "R0,0,2,0", "C0,0,0", "S000", "S00002", "S0100", "S0020", "X",
                            "", "E00000,0,r", "E-1,0,r"}) {
        game_state *r = g->execute_move(st, bad);
        EXPECT_EQ(r, nullptr) << bad;
        if (r)
            g->free_game(r);
    }
    game_state *a = g->execute_move(st, "R0,0,0,1");
    ASSERT_NE(a, nullptr);
    char *t = g->game_text_format(a);
    EXPECT_STREQ(t, "+--+--+\n| 2|  |\n+  +  +\n| 2|  |\n+--+--+\n");
    sfree(t);
    // A move returns a new state and leaves the old one alone, so a, b2 and st are each freed on
    // their own.
    game_state *b2 = g->execute_move(a, "E0,0,b");
    ASSERT_NE(b2, nullptr);
    g->free_game(b2);
    g->free_game(a);
    g->free_game(st);
    g->free_params(p);
}

/* Erasing a box leaves the sides it shares with closed rectangles around
 * it, so the neighbours stay whole; sides facing open space go. "C" moves
 * from older saves still clear the whole outline. */
TEST(AreacutRules, EraseKeepsSidesOfClosedNeighbours)
{
    const game *g = areacut();
    game_params *p = g->default_params();
    g->decode_params(p, "4x3");
    struct Case {
        const char *what;
        std::vector<const char *> moves;
        const char *picture;
    } cases[] = {
        {"left neighbour closed, the rest open",
         {"R0,0,0,2", "R1,0,2,1", "D1,0,2,1"},
         "+--+--+--+--+\n|  |        |\n+  +  +  +  +\n|  |        |\n"
         "+  +  +  +  +\n|  |        |\n+--+--+--+--+\n"},
        {"neighbour with a gap is no rectangle of its own",
         {"R0,0,0,2", "R1,0,2,1", "E0,2,r", "D1,0,2,1"},
         "+--+--+--+--+\n|           |\n+  +  +  +  +\n|           |\n"
         "+  +  +  +  +\n|           |\n+--+--+--+--+\n"},
        {"closed on every side: only the inside goes",
         {"R0,0,0,2", "R3,0,3,2", "R1,2,2,2", "R1,0,2,1", "E1,0,r", "D1,0,2,1"},
         "+--+--+--+--+\n|  |     |  |\n+  +  +  +  +\n|  |     |  |\n"
         "+  +--+--+  +\n|  |     |  |\n+--+--+--+--+\n"},
        {"lines inside the box go, a neighbour's too",
         {"R0,0,1,2", "D1,0,2,2"},
         "+--+--+--+--+\n|           |\n+  +  +  +  +\n|           |\n"
         "+  +  +  +  +\n|           |\n+--+--+--+--+\n"},
        {"old clear move takes the whole outline",
         {"R0,0,0,2", "R1,0,2,1", "C1,0,2,1"},
         "+--+--+--+--+\n|           |\n+  +  +  +  +\n|           |\n"
         "+  +  +  +  +\n|  |        |\n+--+--+--+--+\n"},
    };
    for (const Case &c : cases) {
        // "l" is twelve blank cells, the whole 4x3 grid without a clue. validate_desc would refuse
        // it, as the clues do not add up to 12, but new_game is called directly and these cases
        // are only about lines.
        game_state *st = g->new_game(nullptr, p, "l");
        for (const char *m : c.moves) {
            game_state *n = g->execute_move(st, m);
            // On a refused move st is still the last good state, which is printed and freed below.
            if (!n) {
                ADD_FAILURE() << c.what << ": " << m;
                break;
            }
            g->free_game(st);
            st = n;
        }
        char *t = g->game_text_format(st);
        EXPECT_STREQ(t, c.picture) << c.what;
        sfree(t);
        g->free_game(st);
    }
    g->free_params(p);

    /* Through the interface: in a finished division every side is shared,
     * so a B drag over any one rectangle changes no line. */
    std::string id = generate_id(areacut(), "7x7", "erase");
    Played pl(id);
    auto rects = rectangles(pl.start, solve_text(id));
    for (const auto &r : rects)
        pl.drag(r[0], r[1], r[2], r[3]);
    ASSERT_TRUE(pl.board().complete());
    Board done = pl.board();
    for (const auto &r : rects) {
        pl.drag(r[0], r[1], r[2], r[3], MOUSE_PRESS_RIGHT);
        // The erase still counts as a move, although it leaves every line as it was.
        EXPECT_EQ(midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1)[0], 'D');
        EXPECT_EQ(pl.board().edge, done.edge);
        EXPECT_TRUE(pl.board().complete());
    }
}

TEST(AreacutParams, HostileInputNeverCrashes)
{
    const game *g = areacut();
    // A fixed seed, so a failing run can be repeated with the same texts.
    random_state *rs = random_new("fuzz", 4);
    game_params *p = g->default_params();
    g->decode_params(p, "3x2");
    game_state *st = g->new_game(nullptr, p, "3b3b");
    game_ui *ui = g->new_ui(st);
    HostileText h;
    // The characters the game's own texts use, mixed with a few it has no use for, among them a
    // control character and a byte above ASCII.
    h.alphabet = "0123456789abzxeERCS_.,;- \x01\xff";
    h.full_params = false;
    h.move_prefixes = {"", "E", "R", "C", "D", "S"};
    feed_hostile_text(g, p, st, ui, h, rs);
    g->free_ui(ui);
    std::string longdesc(100000, 'a');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Too much data to fill grid");
    // Begins like a solution but has far more digits than the grid's six cells.
    std::string longmove = "S" + std::string(100000, '0');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

/*
 * Areas the lines enclose that no further line can make right are shown
 * red (a pale red ground, the numbers in red): a size other than the sum
 * of the numbers inside, or one number in an area that is not a
 * rectangle. A line that closes nothing, or areas that can still be split
 * right, show none.
 */
TEST(AreacutDraw, AreasNoLineCanMendAreRed)
{
    // Positions in the game's palette, as the recorded drawing calls carry them.
    const int RED = 7, RED_GROUND = 8;
    // Cells are numbered in reading order. In the third case a line right of column 0 leaves two
    // cells holding both 4s (area 2, sum 8) and six cells holding none (area 6, sum 0), so every
    // cell is wrong and the numbers in cells 0 and 4 turn red.
    const struct {
        const char *id;
        std::vector<const char *> moves;
        std::vector<int> wrong; /* cells */
        std::vector<int> red_numbers;
    } cases[] = {
        {"4x2:4c4c", {}, {}, {}},
        {"4x2:4c4c", {"E0,0,b", "E1,0,b", "E2,0,b", "E3,0,b"}, {}, {}},
        {"4x2:4c4c", {"E0,0,r", "E0,1,r"}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 4}},
        /* Three cells above, five below. */
        {"4x2:4c4c", {"E0,0,b", "E1,0,b", "E2,0,b", "E2,0,r"}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 4}},
        /* An area without a number, and so the rest too large. */
        {"4x2:4c4c", {"E2,0,r", "E2,1,r"}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 4}},
        /* Columns of two: one right, the rest still to split. */
        {"4x2:2_2_2_2d", {"E0,0,r", "E0,1,r"}, {}, {}},
        {"2x2:4c", {"E0,0,b"}, {}, {}},                  /* a line closing nothing */
        {"2x2:4c", {"E0,0,b", "E1,0,b"}, {0, 1, 2, 3}, {0}},
        /* Two L-shaped threes. */
        {"3x2:3d3", {"E1,0,r", "E1,0,b", "E0,1,r"}, {0, 1, 2, 3, 4, 5}, {0, 5}},
        /* The same two threes as rows: right. */
        {"3x2:3d3", {"E0,0,b", "E1,0,b", "E2,0,b"}, {}, {}},
    };
    for (const auto &c : cases) {
        Played pl(c.id);
        std::string label = c.id;
        for (const char *m : c.moves) {
            ASSERT_EQ(midend_apply_move(pl.tm.me, m), nullptr) << c.id << " " << m;
            label += std::string(" ") + m;
        }
        // Only the finished position counts: what the single moves drew is dropped, and a forced
        // redraw draws all tiles again, not just changed ones.
        pl.tm.rec.clear();
        midend_force_redraw(pl.tm.me);
        const int ts = pl.ts(), w = pl.start.w;
        // Turns a recorded point back into a cell number, undoing the half-tile margin. With
        // 16-pixel tiles on a grid 4 wide, 56,24 gives row 1, column 3, cell 7. It works for a
        // tile's corner and for a number's centre alike, as the division rounds down.
        auto cell = [&](int x, int y) { return (y - ts / 2) / ts * w + (x - ts / 2) / ts; };
        std::vector<int> wrong, red;
        for (const DrawCall &r : pl.tm.rec.of("rect"))
            if (r.args[4] == RED_GROUND && r.args[2] == ts && r.args[3] == ts)
                wrong.push_back(cell(r.args[0], r.args[1]));
        for (const DrawCall &t : pl.tm.rec.of("text"))
            if (t.args[5] == RED)
                red.push_back(cell(t.args[0], t.args[1]));
        // Sorted so that the comparison does not depend on the order in which the tiles are drawn.
        std::sort(wrong.begin(), wrong.end());
        std::sort(red.begin(), red.end());
        EXPECT_EQ(wrong, c.wrong) << label;
        EXPECT_EQ(red, c.red_numbers) << label;
    }
}

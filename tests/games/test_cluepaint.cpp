/*
 * Tests of Cluepaint: generation, uniqueness, solving, play through the
 * mid-end, drawing and hostile input.
 *
 * The rules are judged with this file's own model (parse the description,
 * apply move texts, compare runs with clues, a line solver that lists
 * every placement, and a counter of pictures), not the game's flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const int E = 0, F = 1, U = 2; /* empty, filled, undecided */

const game *cluepaint() { return find_game("cluepaint"); }

/* A puzzle as the test sees it. */
struct Puzzle {
    int w = 0, h = 0;
    std::vector<std::vector<int>> lines; /* columns, then rows */
};

std::vector<int> split_runs(const std::string &s)
{
    std::vector<int> ret;
    size_t p = 0;
    while (p < s.size()) {
        size_t dot = s.find('.', p);
        if (dot == std::string::npos)
            dot = s.size();
        /* A zero run is no run: "0" writes an empty line. */
        int r = std::atoi(s.substr(p, dot - p).c_str());
        if (r > 0)
            ret.push_back(r);
        p = dot + 1;
    }
    return ret;
}

/* "WxH:desc" into clue lists. */
Puzzle parse_id(const std::string &id)
{
    Puzzle pz;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    pz.w = std::atoi(params.c_str());
    size_t xpos = params.find('x');
    pz.h = xpos == std::string::npos ? pz.w : std::atoi(params.c_str() + xpos + 1);
    size_t p = 0;
    for (int i = 0; i < pz.w + pz.h; i++) {
        size_t slash = desc.find('/', p);
        if (slash == std::string::npos)
            slash = desc.size();
        pz.lines.push_back(split_runs(desc.substr(p, slash - p)));
        p = slash + 1;
    }
    return pz;
}

std::vector<int> line_cells(const Puzzle &pz, const std::vector<int> &cells, int i)
{
    std::vector<int> ret;
    if (i < pz.w)
        for (int y = 0; y < pz.h; y++)
            ret.push_back(cells[(size_t)(y * pz.w + i)]);
    else
        for (int x = 0; x < pz.w; x++)
            ret.push_back(cells[(size_t)((i - pz.w) * pz.w + x)]);
    return ret;
}

std::vector<int> runs(const std::vector<int> &line)
{
    std::vector<int> ret;
    int run = 0;
    for (size_t i = 0; i <= line.size(); i++) {
        if (i < line.size() && line[i] == F) {
            run++;
        } else if (run) {
            ret.push_back(run);
            run = 0;
        }
    }
    return ret;
}

/* The rule: every cell decided and every line's runs equal its clue. */
bool complete(const Puzzle &pz, const std::vector<int> &cells)
{
    for (int c : cells)
        if (c == U)
            return false;
    for (int i = 0; i < pz.w + pz.h; i++)
        if (runs(line_cells(pz, cells, i)) != pz.lines[(size_t)i])
            return false;
    return true;
}

/* The picture of an "S0101..." text. */
std::vector<int> picture(const std::string &s)
{
    std::vector<int> ret;
    for (size_t i = 1; i < s.size(); i++)
        ret.push_back(s[i] == '1' ? F : E);
    return ret;
}

/* Applies a move text with the test's own reading of it. */
bool apply_move(const Puzzle &pz, std::vector<int> &cells, const std::string &move)
{
    if (!move.empty() && move[0] == 'S') {
        if ((int)move.size() != pz.w * pz.h + 1)
            return false;
        cells = picture(move);
        return true;
    }
    char c;
    int x, y, rw, rh;
    if (std::sscanf(move.c_str(), "%c%d,%d,%d,%d", &c, &x, &y, &rw, &rh) != 5)
        return false;
    if (x < 0 || y < 0 || rw < 0 || rh < 0 || x + rw > pz.w || y + rh > pz.h)
        return false;
    int v = c == 'F' ? F : c == 'E' ? E : c == 'U' ? U : -1;
    if (v < 0)
        return false;
    for (int yy = y; yy < y + rh; yy++)
        for (int xx = x; xx < x + rw; xx++)
            cells[(size_t)(yy * pz.w + xx)] = v;
    return true;
}

/*
 * Line deduction by listing every placement of the runs that agrees with
 * the known cells: a cell every placement fills or every placement leaves
 * empty is decided.
 */
bool deduce_line(std::vector<int> &line, const std::vector<int> &clue)
{
    const int n = (int)line.size();
    std::vector<int> acc((size_t)n, 0), cur((size_t)n, E);
    /* Each cell is checked against the knowledge as it is placed, so
     * placements that already disagree are not followed further. */
    auto set = [&](int i, int v) {
        cur[(size_t)i] = v;
        return line[(size_t)i] == U || line[(size_t)i] == v;
    };
    auto place = [&](auto &&self, size_t j, int from) -> void {
        if (j == clue.size()) {
            for (int i = from; i < n; i++)
                if (!set(i, E))
                    return;
            for (int i = 0; i < n; i++)
                acc[(size_t)i] |= cur[(size_t)i] == F ? 1 : 2;
            return;
        }
        for (int s = from; s + clue[j] <= n; s++) {
            if (s > from && !set(s - 1, E))
                return; /* every later start leaves this cell empty too */
            bool ok = true;
            for (int i = s; i < s + clue[j] && ok; i++)
                ok = set(i, F);
            int next = s + clue[j];
            if (ok && next < n)
                ok = set(next, E);
            if (ok)
                self(self, j + 1, std::min(n, next + 1));
        }
    };
    place(place, 0, 0);
    bool changed = false;
    for (int i = 0; i < n; i++)
        if (line[(size_t)i] == U && (acc[(size_t)i] == 1 || acc[(size_t)i] == 2)) {
            line[(size_t)i] = acc[(size_t)i] == 1 ? F : E;
            changed = true;
        }
    return changed;
}

std::vector<int> line_solve(const Puzzle &pz)
{
    std::vector<int> cells((size_t)(pz.w * pz.h), U);
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = pz.w; i < pz.w + pz.h; i++) {
            std::vector<int> l = line_cells(pz, cells, i);
            if (deduce_line(l, pz.lines[(size_t)i])) {
                changed = true;
                for (int x = 0; x < pz.w; x++)
                    cells[(size_t)((i - pz.w) * pz.w + x)] = l[(size_t)x];
            }
        }
        for (int i = 0; i < pz.w; i++) {
            std::vector<int> l = line_cells(pz, cells, i);
            if (deduce_line(l, pz.lines[(size_t)i])) {
                changed = true;
                for (int y = 0; y < pz.h; y++)
                    cells[(size_t)(y * pz.w + i)] = l[(size_t)y];
            }
        }
    }
    return cells;
}

/* Whether a column's cells so far can still grow into its clue. */
bool column_prefix_ok(const std::vector<int> &col, const std::vector<int> &clue, int total)
{
    std::vector<int> r;
    int run = 0;
    for (int c : col) {
        if (c == F) {
            run++;
        } else if (run) {
            r.push_back(run);
            run = 0;
        }
    }
    size_t done = r.size();
    if (done > clue.size())
        return false;
    for (size_t i = 0; i < done; i++)
        if (r[i] != clue[i])
            return false;
    if (run) {
        if (done >= clue.size() || run > clue[done])
            return false;
    }
    /* Room left for the runs still to come. */
    int left = total - (int)col.size();
    int need = 0;
    size_t from = done;
    if (run) {
        need += clue[done] - run;
        from = done + 1;
        if (from < clue.size())
            need += 1;
    }
    for (size_t i = from; i < clue.size(); i++)
        need += clue[i] + (i + 1 < clue.size() ? 1 : 0);
    return need <= left;
}

/* Counts the pictures that match every clue, up to a limit: rows are
 * chosen from their own placements, columns prune as they grow. */
int count_pictures(const Puzzle &pz, int limit)
{
    std::vector<std::vector<std::vector<int>>> options((size_t)pz.h);
    for (int y = 0; y < pz.h; y++) {
        const std::vector<int> &clue = pz.lines[(size_t)(pz.w + y)];
        for (int mask = 0; mask < (1 << pz.w); mask++) {
            std::vector<int> row((size_t)pz.w);
            for (int x = 0; x < pz.w; x++)
                row[(size_t)x] = (mask >> x) & 1 ? F : E;
            if (runs(row) == clue)
                options[(size_t)y].push_back(row);
        }
    }
    std::vector<std::vector<int>> cols((size_t)pz.w);
    int found = 0;
    auto search = [&](auto &&self, int y) -> void {
        if (found >= limit)
            return;
        if (y == pz.h) {
            for (int x = 0; x < pz.w; x++)
                if (runs(cols[(size_t)x]) != pz.lines[(size_t)x])
                    return;
            found++;
            return;
        }
        for (const std::vector<int> &row : options[(size_t)y]) {
            bool ok = true;
            for (int x = 0; x < pz.w; x++) {
                cols[(size_t)x].push_back(row[(size_t)x]);
                if (ok && !column_prefix_ok(cols[(size_t)x], pz.lines[(size_t)x], pz.h))
                    ok = false;
            }
            if (ok)
                self(self, y + 1);
            for (int x = 0; x < pz.w; x++)
                cols[(size_t)x].pop_back();
        }
    };
    search(search, 0);
    return found;
}

/* Solve through the mid-end and give the solve move. */
/*
 * Generates a puzzle of the parameters for each seed and checks it: the
 * description validates, the stored picture's runs are the clues, the
 * listing line solver decides every cell to that picture, both solves
 * (stored picture and the game's own solver) complete it, and on grids up
 * to 10 x 10 the counter finds no second picture.
 */
void check_generated(const std::string &params, int nseeds, bool mixed = true)
{
    const game *g = cluepaint();
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "sweep-" + std::to_string(s), aux;
        std::string id = generate_id(g, params, seed, &aux);
        SCOPED_TRACE(params + "#" + seed + " -> " + id);
        ASSERT_FALSE(id.empty());
        Puzzle pz = parse_id(id);
        const int n = pz.w * pz.h;

        game_params *p = g->default_params();
        g->decode_params(p, params.c_str());
        std::string desc = id.substr(id.find(':') + 1);
        ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr);
        game_state *st = g->new_game(nullptr, p, desc.c_str());
        ASSERT_NE(st, nullptr);
        g->free_game(st);
        g->free_params(p);

        ASSERT_EQ((int)aux.size(), n + 1);
        ASSERT_EQ(aux[0], 'S');
        std::vector<int> pic = picture(aux);
        EXPECT_TRUE(complete(pz, pic));
        for (const std::vector<int> &l : pz.lines)
            for (int r : l)
                EXPECT_GT(r, 0);
        /* Every line mixes both colours, except along a side of at most 2. */
        for (int i = 0; i < pz.w + pz.h; i++) {
            std::vector<int> l = line_cells(pz, pic, i);
            int filled = (int)std::count(l.begin(), l.end(), F);
            if (mixed && (int)l.size() > 2) {
                EXPECT_TRUE(filled > 0 && filled < (int)l.size()) << "line " << i;
            }
        }
        EXPECT_EQ(line_solve(pz), pic);
        if (n <= 100) {
            EXPECT_EQ(count_pictures(pz, 2), 1);
        }

        /* Through the mid-end with the stored picture, and from the
         * description alone with the game's solver. */
        for (const std::string &start : {params + "#" + seed, id}) {
            TestMidend tm(g, false);
            ASSERT_EQ(midend_game_id(tm.me, start.c_str()), nullptr);
            midend_new_game(tm.me);
            std::string move = solve_move_text(tm.me);
            std::vector<int> cells((size_t)n, U);
            ASSERT_TRUE(apply_move(pz, cells, move)) << move;
            EXPECT_TRUE(complete(pz, cells));
            EXPECT_EQ(cells, pic);
        }
    }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(CluepaintGenerate, EveryPresetGeneratesUniquePicturesThatSolve)
{
    std::vector<std::string> presets = preset_params(cluepaint());
    ASSERT_EQ(presets, (std::vector<std::string>{"10x10", "15x15", "20x20"}));
    for (const std::string &p : presets) {
        int w = std::atoi(p.c_str());
        int seeds = long_tests_wanted() ? 300 : (w <= 10 ? 100 : 50);
        check_generated(p, seeds);
    }
}

TEST(CluepaintGenerate, SmallAndThinShapes)
{
    /* One column skips the mixed-row rule; sides of two skip it for their
     * lines; the rest must mix both colours in every line. */
    for (const char *p : {"1x1", "1x6", "6x1", "2x2", "2x7", "7x2", "3x3", "4x6", "6x4", "5x5",
                          "3x8", "7x9"})
        check_generated(p, long_tests_wanted() ? 60 : 10);
    /* Where random pictures the deduction solves are too rare, rows are
     * mended until it does: still one picture, still found line by line
     * (lines need not mix both colours then). */
    for (const char *p : {"3x20", "3x40", "4x30", "2x60", "40x6"})
        check_generated(p, long_tests_wanted() ? 20 : 3, false);
    /* A 1 x 1 grid has a single filled cell: the median is its value. */
    EXPECT_EQ(generate_id(cluepaint(), "1x1", "one"), "1x1:1/1");
}

TEST(CluepaintGenerate, SameSeedSamePuzzle)
{
    const game *g = cluepaint();
    for (const char *p : {"10x10", "20x20", "3x7"}) {
        std::string a1, a2;
        EXPECT_EQ(generate_id(g, p, "repeat", &a1), generate_id(g, p, "repeat", &a2));
        EXPECT_EQ(a1, a2);
    }
    /* Pinned outputs: a seed must give these on every machine. */
    EXPECT_EQ(generate_id(g, "5x5", "pinned"), "5x5:2/2/1.1/2.2/3/3/2/1/2.1/4");
    EXPECT_EQ(generate_id(g, "10x10", "pinned"),
              "10x10:3.3/4.1.1/3.4/4.2/3.1/7/3/4/3/4/4.1/4.1/4.1/1.1.1/6/9/8/1.1.1.1/1.1.1/2");
}

TEST(CluepaintGenerate, CounterSeesAmbiguity)
{
    /* Keeps the counter honest: a 2 x 2 with one cell in each line has two
     * pictures, and the game's solver gives up on it. */
    Puzzle pz = parse_id("2x2:1/1/1/1");
    EXPECT_EQ(count_pictures(pz, 5), 2);
    std::vector<int> cells = line_solve(pz);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), U), 4);
}

TEST(CluepaintSolve, CommandLineSolveFromDescriptionCompletes)
{
    const game *g = cluepaint();
    for (const char *p : {"10x10", "15x15", "20x20"}) {
        std::string id = generate_id(g, p, "cli");
        RunResult r = run_cli({"solve", "cluepaint", id});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string move = r.out.substr(0, r.out.find('\n'));
        Puzzle pz = parse_id(id);
        std::vector<int> cells((size_t)(pz.w * pz.h), U);
        ASSERT_TRUE(apply_move(pz, cells, move)) << move;
        EXPECT_TRUE(complete(pz, cells)) << id << "\n" << move;
    }
}

TEST(CluepaintSolve, AmbiguousPuzzleIsReportedAndNothingChanges)
{
    TestMidend tm(cluepaint(), false);
    for (const char *id : {"2x2:1/1/1/1", "3x3:1/1/1/1/1/1"}) {
        ASSERT_EQ(midend_game_id(tm.me, id), nullptr);
        midend_new_game(tm.me);
        EXPECT_STREQ(midend_solve(tm.me), "Solving algorithm cannot complete this puzzle") << id;
        EXPECT_EQ(midend_nstates(tm.me), 1);
    }
    /* Clues no picture meets: the deduction decides every cell from the
     * rows, but the columns disagree; that is no solution either. */
    ASSERT_EQ(midend_game_id(tm.me, "2x2:2/2//"), nullptr);
    midend_new_game(tm.me);
    EXPECT_STREQ(midend_solve(tm.me), "Solving algorithm cannot complete this puzzle");
}

TEST(CluepaintSolve, StoredSolutionWinsOverPlayAndIsCheckedBeforeUse)
{
    const game *g = cluepaint();
    std::string aux;
    std::string id = generate_id(g, "10x10", "stored", &aux);
    Puzzle pz = parse_id(id);

    /* The player paints everything filled, then asks for the solution:
     * the stored picture comes back whole. */
    TestMidend tm(g, false);
    ASSERT_EQ(midend_game_id(tm.me, "10x10#stored"), nullptr);
    midend_new_game(tm.me);
    ASSERT_EQ(midend_apply_move(tm.me, "F0,0,10,10"), nullptr);
    EXPECT_EQ(solve_move_text(tm.me), aux);

    /* A solution from a save file may be anything: one that does not fit
     * this grid is ignored and the solver runs. */
    game_params *p = g->default_params();
    g->decode_params(p, "10x10");
    std::string desc = id.substr(id.find(':') + 1);
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    for (const char *bad : {"", "S", "S0101", "X", "zzz", "S000000000000000000000000000000000000"
                            "000000000000000000000000000000000000000000000000000000000000000002"}) {
        const char *err = nullptr;
        char *move = g->solve_game(st, st, bad, &err);
        ASSERT_NE(move, nullptr) << bad;
        EXPECT_EQ(std::string(move), aux) << bad;
        sfree(move);
    }
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

struct Played {
    TestMidend tm;
    Puzzle pz;
    explicit Played(const std::string &id) : tm(cluepaint()), pz(parse_id(id)) { tm.start(id); }
    /* The current cells, from the history's moves. */
    std::vector<int> cells()
    {
        std::vector<int> c((size_t)(pz.w * pz.h), U);
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            if (midend_movetype_at(tm.me, i) == RESTART) {
                std::fill(c.begin(), c.end(), U);
                continue;
            }
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(pz, c, m ? m : "")) << (m ? m : "(null)");
        }
        return c;
    }
    int ts() { return midend_tilesize(tm.me); }
    int px(int x) { return 3 * ts() / 4 + ts() / 2 + ts() * (pz.w / 5 + 2 + x) + ts() / 2; }
    int py(int y) { return 3 * ts() / 4 + ts() / 2 + ts() * (pz.h / 5 + 2 + y) + ts() / 2; }
    /* Press at one cell, drag through another, release at a third. */
    void drag(int button, int x0, int y0, int x1, int y1)
    {
        midend_process_key(tm.me, px(x0), py(y0), button);
        midend_process_key(tm.me, (px(x0) + px(x1)) / 2, (py(y0) + py(y1)) / 2, button + 3);
        midend_process_key(tm.me, px(x1), py(y1), button + 3);
        midend_process_key(tm.me, px(x1), py(y1), button + 6);
    }
    int nstates() { return midend_nstates(tm.me); }
};

/* The runs of one value along row y: (start, length) pairs. */
std::vector<std::pair<int, int>> segments(const std::vector<int> &pic, int w, int y, int value)
{
    std::vector<std::pair<int, int>> ret;
    for (int x = 0; x < w;) {
        if (pic[(size_t)(y * w + x)] != value) {
            x++;
            continue;
        }
        int s = x;
        while (x < w && pic[(size_t)(y * w + x)] == value)
            x++;
        ret.push_back({s, x - s});
    }
    return ret;
}

} // namespace

TEST(CluepaintPlay, MouseDragsCompleteFlashAndUndo)
{
    std::string aux;
    std::string id = generate_id(cluepaint(), "10x10", "mouse", &aux);
    Played pl(id);
    std::vector<int> pic = picture(aux);
    int before = headless_completions;

    /* Filled runs with the left button, row by row: the right picture
     * with undecided cells left is not complete. */
    for (int y = 0; y < 10; y++)
        for (auto seg : segments(pic, 10, y, F))
            pl.drag(MOUSE_PRESS_LEFT, seg.first, y, seg.first + seg.second - 1, y);
    std::vector<int> cells = pl.cells();
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(cells[(size_t)i], pic[(size_t)i] == F ? F : U);
    EXPECT_FALSE(complete(pl.pz, cells));
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    /* Empty runs with the right button, dragged right to left. */
    for (int y = 0; y < 10; y++)
        for (auto seg : segments(pic, 10, y, E))
            pl.drag(MOUSE_PRESS_RIGHT, seg.first + seg.second - 1, y, seg.first, y);
    EXPECT_EQ(pl.cells(), pic);
    EXPECT_TRUE(complete(pl.pz, pl.cells()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    /* Undo takes the last run back; redo completes again and flashes. */
    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_FALSE(complete(pl.pz, pl.cells()));
    midend_process_key(pl.tm.me, 0, 0, 'r');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(complete(pl.pz, pl.cells()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
}

TEST(CluepaintPlay, CursorKeysCompleteAndCycleBothWays)
{
    std::string aux;
    std::string id = generate_id(cluepaint(), "10x10", "cursor", &aux);
    Played pl(id);
    std::vector<int> pic = picture(aux);
    int before = headless_completions;

    /* The first select only shows the cursor at the top left. */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(pl.nstates(), 1);

    int cx = 0, cy = 0;
    for (int i = 0; i < 100; i++) {
        int tx = i % 10, ty = i / 10;
        while (cx < tx) {
            midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
            cx++;
        }
        while (cx > tx) {
            midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
            cx--;
        }
        while (cy < ty) {
            midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
            cy++;
        }
        /* Undecided -> filled with select; -> empty with select2. */
        midend_process_key(pl.tm.me, 0, 0, pic[(size_t)i] == F ? CURSOR_SELECT : CURSOR_SELECT2);
    }
    EXPECT_EQ(pl.cells(), pic);
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);

    /* The cursor stops at the edges, and the cycles run both ways from
     * the corner cell. */
    for (int k = 0; k < 15; k++) {
        midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    }
    int v = pl.cells()[99];
    const int fwd[3] = {F, E, U}; /* after U, F, E with select */
    const int back[3] = {E, U, F}; /* after U, F, E with select2 */
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(pl.cells()[99], fwd[v == U ? 0 : v == F ? 1 : 2]);
    EXPECT_STREQ(midend_move_at(pl.tm.me, midend_statepos(pl.tm.me) - 1),
                 (std::string(1, "EFU"[pl.cells()[99]]) + "9,9,1,1").c_str());
    v = pl.cells()[99];
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT2);
    EXPECT_EQ(pl.cells()[99], back[v == U ? 0 : v == F ? 1 : 2]);
    /* Enter and space reach the game as the two selects. */
    v = pl.cells()[99];
    midend_process_key(pl.tm.me, 0, 0, '\n');
    EXPECT_EQ(pl.cells()[99], fwd[v == U ? 0 : v == F ? 1 : 2]);
    v = pl.cells()[99];
    midend_process_key(pl.tm.me, 0, 0, ' ');
    EXPECT_EQ(pl.cells()[99], back[v == U ? 0 : v == F ? 1 : 2]);
}

TEST(CluepaintPlay, DragsPaintStraightLinesAndMiddleResetsARectangle)
{
    Played pl("6x6:1/1/1/1/1/1/1/1/1/1/1/1");
    struct Case {
        int button, x0, y0, x1, y1;
        const char *move;
    } cases[] = {
        /* Diagonals keep to the row or column of the longer direction;
         * a tie goes to the column. */
        {MOUSE_PRESS_LEFT, 1, 1, 4, 2, "F1,1,4,1"},
        {MOUSE_PRESS_RIGHT, 2, 5, 3, 1, "E2,1,1,5"},
        {MOUSE_PRESS_LEFT, 0, 0, 2, 2, "F0,0,1,3"},
        {MOUSE_PRESS_RIGHT, 5, 5, 5, 5, "E5,5,1,1"},
        /* The middle button takes the whole rectangle, in any direction. */
        {MOUSE_PRESS_MIDDLE, 4, 3, 1, 0, "U1,0,4,4"},
    };
    for (const Case &c : cases) {
        int n = pl.nstates();
        pl.drag(c.button, c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(pl.nstates(), n + 1) << c.move;
        EXPECT_STREQ(midend_move_at(pl.tm.me, n), c.move);
    }

    /* Dragging beyond the grid clamps to its edge. */
    int n = pl.nstates();
    midend_process_key(pl.tm.me, pl.px(0), pl.py(3), MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, pl.px(20), pl.py(3), MOUSE_DRAG_LEFT);
    midend_process_key(pl.tm.me, pl.px(20), pl.py(3), MOUSE_RELEASE_LEFT);
    ASSERT_EQ(pl.nstates(), n + 1);
    EXPECT_STREQ(midend_move_at(pl.tm.me, n), "F0,3,6,1");

    /* A drag that changes nothing makes no move and no undo entry. */
    n = pl.nstates();
    pl.drag(MOUSE_PRESS_LEFT, 1, 3, 4, 3);
    pl.drag(MOUSE_PRESS_MIDDLE, 5, 0, 5, 0);
    EXPECT_EQ(pl.nstates(), n);

    /* A press outside the grid (on the clues, the gap beside the grid or
     * the margin) starts nothing. */
    int ts = pl.ts(), gx = 3 * ts / 4 + ts / 2 + ts * 3;
    for (int x : {gx - 1, gx - ts / 2, 2, gx + 6 * ts + 2}) {
        midend_process_key(pl.tm.me, x, pl.py(2), MOUSE_PRESS_RIGHT);
        midend_process_key(pl.tm.me, pl.px(2), pl.py(2), MOUSE_RELEASE_RIGHT);
        EXPECT_EQ(pl.nstates(), n) << x;
    }
    midend_process_key(pl.tm.me, gx, pl.py(2), MOUSE_PRESS_RIGHT);
    midend_process_key(pl.tm.me, gx, pl.py(2), MOUSE_RELEASE_RIGHT);
    EXPECT_EQ(pl.nstates(), n + 1);
}

/* ---------------------------------------------------------------------- */
/* Rules.                                                                 */

TEST(CluepaintRules, CompletionMatchesTheModelAndNeedsEveryCellDecided)
{
    const game *g = cluepaint();
    game_params *p = g->default_params();
    struct Case {
        const char *id;
        std::vector<const char *> moves;
    } cases[] = {
        {"2x2:1/1/2/", {"F0,0,2,1"}},
        {"2x2:1/1/2/", {"F0,0,2,1", "E0,1,2,1"}},
        {"2x2:1/1/2/", {"F0,0,2,2", "E0,1,1,1", "E1,1,1,1"}},
        {"2x2:1/1/2/", {"F0,0,2,1", "E0,1,2,1", "U1,1,1,1"}},
        {"3x1:1/1/1/3", {"F0,0,3,1"}},
        {"3x1:1//1/1.1", {"F0,0,3,1", "E1,0,1,1"}},
        {"3x1:1//1/1.1", {"F0,0,3,1"}},
        /* "0" is an empty line, as nothing between slashes is. */
        {"2x1:0/1/1", {"E0,0,1,1", "F1,0,1,1"}},
        {"2x1:0/1/0", {"E0,0,2,1"}},
        {"1x1:/", {"E0,0,1,1"}},
        {"1x1:/", {"F0,0,1,1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        std::string id = c.id;
        Puzzle pz = parse_id(id);
        std::string params = id.substr(0, id.find(':')), desc = id.substr(id.find(':') + 1);
        g->decode_params(p, params.c_str());
        ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr);
        game_state *st = g->new_game(nullptr, p, desc.c_str());
        std::vector<int> cells((size_t)(pz.w * pz.h), U);
        for (const char *m : c.moves) {
            game_state *next = g->execute_move(st, m);
            ASSERT_NE(next, nullptr) << m;
            bool was = complete(pz, cells);
            ASSERT_TRUE(apply_move(pz, cells, m));
            bool now = complete(pz, cells);
            /* Completion stays once reached, as the flash says. */
            EXPECT_EQ(g->game_flash_length(st, next, 1, nullptr) > 0, !was && now) << m;
            g->free_game(st);
            st = next;
            if (now)
                break;
        }
        g->free_game(st);
    }
    g->free_params(p);
}

TEST(CluepaintRules, SolveIsMarkedAndDoesNotFlash)
{
    std::string id = generate_id(cluepaint(), "10x10", "solvemark");
    Played pl(id);
    int before = headless_completions;
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before);
    EXPECT_TRUE(complete(pl.pz, pl.cells()));
    /* Play after solving never flashes either. */
    pl.drag(MOUSE_PRESS_MIDDLE, 0, 0, 9, 9);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before);

    const game *g = cluepaint();
    game_params *p = g->default_params();
    g->decode_params(p, "2x2");
    game_state *st = g->new_game(nullptr, p, "1/1/2/");
    game_state *done = g->execute_move(st, "F0,0,2,1");
    game_state *done2 = g->execute_move(done, "E0,1,2,1");
    game_state *solved = g->execute_move(st, "S1100");
    EXPECT_FLOAT_EQ(g->game_flash_length(done, done2, 1, nullptr), 0.13F);
    EXPECT_FLOAT_EQ(g->game_flash_length(st, solved, 1, nullptr), 0.0F);
    EXPECT_FLOAT_EQ(g->game_anim_length(done, done2, 1, nullptr), 0.0F);
    EXPECT_FLOAT_EQ(g->game_anim_length(done2, done, -1, nullptr), 0.0F);
    g->free_game(solved);
    g->free_game(done2);
    g->free_game(done);
    g->free_game(st);
    g->free_params(p);
}

TEST(CluepaintRules, MoveGrammar)
{
    const game *g = cluepaint();
    game_params *p = g->default_params();
    g->decode_params(p, "3x2");
    game_state *st = g->new_game(nullptr, p, "1/1/1/1/1");
    for (const char *ok : {"F0,0,3,2", "E2,1,1,1", "U0,0,0,0", "F3,2,0,0", "E0,1,3,1",
                           "S000000", "S1x1x1x", "F00,0,01,1"}) {
        game_state *n = g->execute_move(st, ok);
        EXPECT_NE(n, nullptr) << ok;
        if (n)
            g->free_game(n);
    }
    for (const char *bad : {"", "S", "S00000", "S0000000", "X0,0,1,1", "f0,0,1,1", "F0,0,1",
                            "F0,0,1,", "F-1,0,1,1", "F0,0,-1,1", "F1,0,3,1", "F0,1,1,2",
                            "F0,0,4,1", "F4,0,0,0", "F0,0,1,1x", "F0,0,1,1;", "F 0,0,1,1",
                            "F0,0,99999999999999999999,1", "F2147483647,0,1,1",
                            "F0,0,2147483647,2147483647", "F0;0;1;1"}) {
        EXPECT_EQ(g->execute_move(st, bad), nullptr) << bad;
    }
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(CluepaintDraw, StartDragAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"10x10", "20x20", "7x3"}) {
        std::string aux;
        std::string id = generate_id(cluepaint(), params, "draw", &aux);
        SCOPED_TRACE(id);
        Played pl(id);
        const int ts = pl.ts(), w = pl.pz.w, h = pl.pz.h;
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        EXPECT_EQ(pl.tm.area_w, 2 * (3 * ts / 4) + ts / 2 + ts * (w / 5 + 2 + w));
        EXPECT_EQ(pl.tm.area_h, 2 * (3 * ts / 4) + ts / 2 + ts * (h / 5 + 2 + h));

        /* The start: every clue number drawn once, every cell drawn. */
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        size_t numbers = 0;
        for (const auto &l : pl.pz.lines)
            numbers += l.size();
        EXPECT_EQ(pl.tm.rec.count("text"), (int)numbers);
        EXPECT_GE(pl.tm.rec.count("update"), w * h);
        EXPECT_EQ(pl.tm.rec.count("status"), 0);

        /* A frame in the middle of a drag shows the painted run. */
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, pl.px(0), pl.py(1), MOUSE_PRESS_LEFT);
        midend_process_key(pl.tm.me, pl.px(w - 1), pl.py(1), MOUSE_DRAG_LEFT);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_EQ(pl.tm.rec.count("update"), w);
        midend_process_key(pl.tm.me, pl.px(w - 1), pl.py(1), MOUSE_RELEASE_LEFT);
        midend_process_key(pl.tm.me, 0, 0, 'u');

        /* Complete it and look at flash frames; the flash swaps filled and
         * empty cells in its first and last thirds. */
        ASSERT_EQ(midend_apply_move(pl.tm.me, ("F0,0," + std::to_string(w) + "," +
                                               std::to_string(h)).c_str()),
                  nullptr);
        std::string empties;
        for (int y = 0; y < h; y++)
            for (auto seg : segments(picture(aux), w, y, E)) {
                std::string m = "E" + std::to_string(seg.first) + "," + std::to_string(y) + "," +
                                std::to_string(seg.second) + ",1";
                ASSERT_EQ(midend_apply_move(pl.tm.me, m.c_str()), nullptr);
            }
        ASSERT_TRUE(complete(pl.pz, pl.cells()));
        ASSERT_TRUE(midend_is_flashing(pl.tm.me));
        int swapped_frames = 0;
        for (int f = 0; f < 3; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.04F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            if (pl.tm.rec.count("update") == w * h)
                swapped_frames++;
        }
        EXPECT_GE(swapped_frames, 1);
        midend_timer(pl.tm.me, 1.0F);
        /* Nothing new: nothing drawn. */
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

namespace {

/* A puzzle ID whose lines all read "1" but for the given ones. */
std::string ones_id(int w, int h, int line, const std::string &clue)
{
    std::string id = std::to_string(w) + "x" + std::to_string(h) + ":";
    for (int i = 0; i < w + h; i++)
        id += (i ? "/" : "") + (i == line ? clue : std::string("1"));
    return id;
}

std::string dots(int k)
{
    std::string s = "1";
    for (int i = 1; i < k; i++)
        s += ".1";
    return s;
}

} // namespace

TEST(CluepaintDraw, CluesSitBesideTheirLinesOnAnyShape)
{
    /* A row with more numbers than its margin is tiles wide, beside a
     * margin above the columns that is wider or narrower: the numbers stay
     * in the area, in order, apart enough to read, the last next to the
     * grid. Columns the same way round. */
    for (const std::string &id :
         {ones_id(7, 10, 7, dots(4)), ones_id(20, 3, 20, dots(10)), ones_id(3, 20, 0, dots(10)),
          ones_id(10, 7, 0, dots(4)), ones_id(15, 15, 15, dots(8))}) {
        SCOPED_TRACE(id);
        Played pl(id);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        const int ts = pl.ts(), w = pl.pz.w, h = pl.pz.h;
        const int gx = 3 * ts / 4 + ts / 2 + ts * (w / 5 + 2);
        const int gy = 3 * ts / 4 + ts / 2 + ts * (h / 5 + 2);
        std::vector<DrawCall> texts = pl.tm.rec.of("text");
        for (size_t t = 0; t < texts.size(); t++) {
            const DrawCall &c = texts[t];
            /* Each number's box of a tile lies inside the area. */
            EXPECT_GE(c.args[0] - ts / 2, 0);
            EXPECT_GE(c.args[1] - ts / 2, 0);
            EXPECT_LE(c.args[0] + ts / 2, pl.tm.area_w);
            EXPECT_LE(c.args[1] + ts / 2, pl.tm.area_h);
            /* Half a tile, or more to stay legible on small tiles. */
            EXPECT_GE(c.args[3], ts / 2);
            EXPECT_LT(c.args[3], std::max(ts / 2 + 1, 10));
            bool row = c.args[0] < gx;
            if (row) {
                EXPECT_LT(c.args[0] + ts / 2, gx);
            } else {
                EXPECT_LT(c.args[1] + ts / 2, gy);
            }
            if (t == 0)
                continue;
            const DrawCall &prev = texts[t - 1];
            if (row && prev.args[1] == c.args[1] && prev.args[0] < gx) {
                EXPECT_GE(c.args[0] - prev.args[0], ts / 2);
            }
            if (!row && prev.args[0] == c.args[0] && prev.args[1] < gy) {
                EXPECT_GE(c.args[1] - prev.args[1], ts / 2);
            }
        }
    }
}

TEST(CluepaintDraw, CursorAndDragRedrawOnlyWhatChanged)
{
    Played pl("5x5:1/1/1/1/1/1/1/1/1/1");
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    EXPECT_EQ(pl.tm.rec.count("update"), 1);
    /* Two outlines in the cursor colour. */
    int outlines = 0;
    for (const DrawCall &c : pl.tm.rec.of("polygon"))
        if (c.args[1] == -1 && c.args[2] == 6)
            outlines++;
    EXPECT_EQ(outlines, 2);
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
    EXPECT_EQ(pl.tm.rec.count("update"), 2);
    /* A press hides the cursor and redraws its cell with the pressed one. */
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, pl.px(4), pl.py(4), MOUSE_PRESS_MIDDLE);
    EXPECT_EQ(pl.tm.rec.count("update"), 1); /* undecided shown as before */
    midend_process_key(pl.tm.me, pl.px(4), pl.py(4), MOUSE_RELEASE_MIDDLE);
    EXPECT_EQ(pl.nstates(), 1);
}

/*
 * A line that can no longer meet its clue shows the clue in red, and only
 * that line's: too many filled cells, a run too long, an empty cell that
 * leaves no room. The start and correct moves show no red, and undoing
 * the move that broke a line turns its clue black again.
 */
TEST(CluepaintDraw, CluesALineCanNoLongerMeetAreRed)
{
    const int RED = 7;
    /* The picture ...## / #...# / ..### / .##.. / #####. */
    const std::string id = "5x5:1.1/2/3/1.1.1/3.1/2/1.1/3/2/5";
    auto reds = [](const RecordingDrawing &rec) {
        std::vector<DrawCall> out;
        for (const DrawCall &c : rec.of("text"))
            if (c.args[5] == RED)
                out.push_back(c);
        return out;
    };
    {
        Played pl(id);
        EXPECT_TRUE(reds(pl.tm.rec).empty());
        ASSERT_EQ(midend_apply_move(pl.tm.me, "F0,4,5,1"), nullptr);
        ASSERT_EQ(midend_apply_move(pl.tm.me, "E0,0,1,1"), nullptr);
        ASSERT_EQ(midend_apply_move(pl.tm.me, "F0,0,1,1"), nullptr); /* wrong, yet possible */
        pl.tm.rec.clear();
        midend_force_redraw(pl.tm.me);
        EXPECT_TRUE(reds(pl.tm.rec).empty());
    }
    const struct {
        const char *move;
        int line; /* 0-4 the columns, 5-9 the rows */
        int numbers;
    } broken[] = {
        {"F0,0,3,1", 5, 1}, /* row 0, clue 2: three filled */
        {"F1,1,2,1", 6, 2}, /* row 1, clue 1.1: a run of two */
        {"F0,2,5,1", 7, 1}, /* row 2, clue 3: a run of five */
        {"E4,2,1,1", 4, 2}, /* column 4, clue 3.1: no room left */
    };
    for (const auto &b : broken) {
        Played pl(id);
        ASSERT_EQ(midend_apply_move(pl.tm.me, b.move), nullptr) << b.move;
        pl.tm.rec.clear();
        midend_force_redraw(pl.tm.me);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        int ts = pl.ts();
        std::vector<DrawCall> red = reds(pl.tm.rec);
        EXPECT_EQ((int)red.size(), b.numbers) << b.move;
        for (const DrawCall &c : red) {
            if (b.line < 5) {
                EXPECT_LT(std::abs(c.args[0] - pl.px(b.line)), ts / 2) << b.move;
                EXPECT_LT(c.args[1], pl.py(0) - ts / 2) << b.move;
            } else {
                EXPECT_LT(std::abs(c.args[1] - pl.py(b.line - 5)), ts / 2) << b.move;
                EXPECT_LT(c.args[0], pl.px(0) - ts / 2) << b.move;
            }
        }
        /* The undo redraws that clue alone, in black. */
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, 0, 0, 'u');
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_TRUE(reds(pl.tm.rec).empty()) << b.move;
        EXPECT_EQ(pl.tm.rec.count("text"), b.numbers) << b.move;
    }
}

TEST(CluepaintDraw, PaletteAndRecord)
{
    const game *g = cluepaint();
    EXPECT_STREQ(g->name, "Cluepaint");
    EXPECT_STREQ(g->help_topic, "games.cluepaint");
    EXPECT_EQ(g->preferred_tilesize, 24);
    EXPECT_TRUE(g->can_solve);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_FALSE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0);
    check_palette(g, {0.75F, 0.75F, 0.75F, 1, 1, 1, 0, 0, 0, 0, 0, 0,
                      0.5F, 0.5F, 0.5F, 0.3F, 0.3F, 0.3F, 1, 0.25F, 0.25F, 0.8F, 0, 0});
    /* Nothing of the interface is saved. */
    TestMidend tm(g, false);
    ASSERT_EQ(midend_game_id(tm.me, "10x10#ui"), nullptr);
    midend_new_game(tm.me);
    EXPECT_EQ(g->encode_ui(midend_ui(tm.me)), nullptr);
    std::string saved = serialise(tm.me);
    EXPECT_EQ(saved.find("\nUI "), std::string::npos);
    TestMidend other(g, false);
    EXPECT_EQ(deserialise(other.me, saved), nullptr);
}

/* ---------------------------------------------------------------------- */
/* Parameters and descriptions.                                           */

TEST(CluepaintParams, DecodeEncodePresetsAndConfiguration)
{
    const game *g = cluepaint();
    struct Case {
        const char *text, *enc;
    } cases[] = {
        {"10x10", "10x10"}, {"7", "7x7"}, {"8x3", "8x3"}, {"5x", "5x0"}, {"x4", "0x4"},
        {"12x7junk", "12x7"}, {"", "0x0"}, {"99999999999x2", "2147483647x2"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.text);
        char *e = g->encode_params(p, true);
        EXPECT_STREQ(e, c.enc) << c.text;
        sfree(e);
        e = g->encode_params(p, false);
        EXPECT_STREQ(e, c.enc) << c.text;
        sfree(e);
        g->free_params(p);
    }
    game_params *p = g->default_params();
    char *e = g->encode_params(p, true);
    EXPECT_STREQ(e, "15x15");
    sfree(e);

    const char *names[] = {"10x10", "15x15", "20x20"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 3u);
    for (size_t i = 0; i < presets.size(); i++)
        EXPECT_EQ(presets[i].name, names[i]);
    char *name;
    game_params *q;
    EXPECT_FALSE(g->game_fetch_preset(3, &name, &q));

    g->decode_params(p, "12x9");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "12");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "9");
    EXPECT_EQ(cfg[2].type, C_END);
    game_params *back = g->custom_params(cfg);
    e = g->encode_params(back, true);
    EXPECT_STREQ(e, "12x9");
    sfree(e);
    free_cfg(cfg);
    g->free_params(back);
    g->free_params(p);
}

TEST(CluepaintParams, ValidationMessages)
{
    const std::vector<ParamMessage> cases = {
        {"0x5", "Width and height must both be greater than zero"},
        {"5x0", "Width and height must both be greater than zero", false},
        {"-3x5", "Width and height must both be greater than zero"},
        {"1x1", nullptr},
        {"30x30", nullptr},
        {"3x40", nullptr},
        {"80x80", nullptr},
        {"81x5", "Width and height must be at most 80"},
        {"5x81", "Width and height must be at most 80"},
        {"100x100", nullptr, false},
        {"100x101", "Width and height must not be unreasonably large", false},
        {"99999999999x99999999999", "Width and height must not be unreasonably large", false},
        {"65536x65536", "Width and height must not be unreasonably large"},
    };
    const game *g = cluepaint();
    expect_param_messages(g, cases);
}

TEST(CluepaintParams, DescriptionMessages)
{
    const game *g = cluepaint();
    game_params *p = g->default_params();
    g->decode_params(p, "3x2");
    const char *col = "at least one column contains more numbers than will fit";
    const char *row = "at least one row contains more numbers than will fit";
    const char *few = "too few row/column specifications";
    const char *many = "too many row/column specifications";
    const char *bad = "unrecognised character in game specification";
    struct Case {
        const char *desc, *msg;
    } cases[] = {
        {"1/2/1/3/1", nullptr},
        {"////", nullptr},
        {"2/2/2/3/", nullptr},
        {"0/0/0/0/0", nullptr},
        {"3/1/1/1/1", col},      /* a column is 2 long */
        {"1.1/1/1/1/1", col},    /* 1 + gap + 1 needs 3 */
        {"1/1/1/4/1", row},
        {"1/1/1/2.1/1", row},
        {"1/1/1/1.1/1", nullptr},
        {"1/1/1/1/0.0.0.0", nullptr},
        {"1/1/1/1/0.0.0.0.0", row},
        {"99999999999999/1/1/1/1", col},
        {"", few},
        {"1/1/1/1", few},
        {"1/1/1/", few},
        {"1/1/1/1/1/", many},
        {"1/1/1/1/1/1", many},
        {"1/1/1/1/1x", bad},
        {"a/1/1/1/1", bad},
        {"1/1/1/1/1.", bad},
        {"1./1/1/1/1", bad},
        {"1..1/1/1/1/1", bad},
        {"1,1/1/1/1/1", bad},
        {"-1/1/1/1/1", bad},
        {" 1/1/1/1/1", bad},
        {"1/1/1/1/1 ", bad},
    };
    for (const Case &c : cases) {
        const char *msg = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.desc << ": " << msg;
    }
    g->free_params(p);

    /* Through the mid-end: a game ID with a bad description is refused. */
    TestMidend tm(g, false);
    EXPECT_NE(midend_game_id(tm.me, "3x2:1/1/1/1"), nullptr);
    EXPECT_NE(midend_game_id(tm.me, "0x2:1/1"), nullptr);
}

TEST(CluepaintParams, HostileInputNeverCrashes)
{
    /* Random bytes, truncations and long runs through every parser. */
    const game *g = cluepaint();
    random_state *rs = random_new("fuzz", 4);
    const char alphabet[] = "0123456789./x/FEUS,;-+ \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "4x3");
    game_state *st = g->new_game(nullptr, p, "1/2/1/1/1.1/3/1");
    game_ui *ui = g->new_ui(st);
    HostileText h;
    h.alphabet = alphabet;
    h.long_len = 300;
    h.full_params = false;
    h.on_text = [g, st](const std::string &s) {
        const char *err = nullptr;
        char *sol = g->solve_game(st, st, s.c_str(), &err);
        sfree(sol);
    };
    feed_hostile_text(g, p, st, ui, h, rs);
    std::string longdesc(100000, '1');
    EXPECT_NE(g->validate_desc(p, longdesc.c_str()), nullptr);
    std::string longslashes(100000, '/');
    EXPECT_STREQ(g->validate_desc(p, longslashes.c_str()), "too many row/column specifications");
    std::string longmove = "S" + std::string(100000, '1');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

TEST(CluepaintParams, LargeDescriptionsSolveQuickly)
{
    /* A wide grid from a description is not generated, so it may exceed
     * the generator's sizes; the solver stays fast on long lines with many
     * runs, where listing placements would take for ever. */
    const int w = 60, h = 2;
    std::string desc;
    for (int x = 0; x < w; x++)
        desc += (x % 2 ? "/" : "1/");
    std::string row;
    for (int k = 0; k < 30; k++)
        row += (k ? ".1" : "1");
    desc += row + "/";
    std::string id = std::to_string(w) + "x" + std::to_string(h) + ":" + desc;
    TestMidend tm(cluepaint(), false);
    ASSERT_EQ(midend_game_id(tm.me, id.c_str()), nullptr);
    midend_new_game(tm.me);
    ASSERT_EQ(midend_solve(tm.me), nullptr);
    Puzzle pz = parse_id(id);
    std::vector<int> cells((size_t)(w * h), U);
    ASSERT_TRUE(apply_move(pz, cells, midend_move_at(tm.me, 1)));
    EXPECT_TRUE(complete(pz, cells));

    /* Its save file loads again: the mid-end checks the parameters of a
     * save as if for generating, so no shape may be refused for that. */
    TestMidend other(cluepaint(), false);
    EXPECT_EQ(deserialise(other.me, serialise(tm.me)), nullptr);
    EXPECT_EQ(midend_statepos(other.me), 2);
}

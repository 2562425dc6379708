/*
 * Tests of Numarea: generation, the deduction solver, digit entry through
 * the mid-end, drawing and hostile input.
 *
 * Completion is judged by this file's own model of the grid (parse the
 * description, apply move texts, measure the groups), never by the game's
 * completion flag.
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

const game *numarea() { return find_game("numarea"); }

// Cells are stored row by row, so cell i sits at column i % w and row i / w. A clue of 0 is an
// empty cell the player must fill.
struct Grid {
    int w = 0, h = 0;
    std::vector<int> clues;
};

/* "WxH:digits" into a grid. */
Grid parse_id(const std::string &id)
{
    Grid g;
    size_t colon = id.find(':');
    // With no colon, find gives npos and colon + 1 wraps to 0, so both parts become the whole id
    // and the size check below will normally report it.
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    g.w = std::atoi(params.c_str());
    size_t xpos = params.find('x');
    // A single number stands for a square grid. Otherwise atoi reads the width up to the 'x' and
    // the height from just after it.
    g.h = xpos == std::string::npos ? g.w : std::atoi(params.c_str() + xpos + 1);
    for (char c : desc)
        g.clues.push_back(c - '0');
    // This is EXPECT and not ASSERT because ASSERT needs a function returning void. Callers index
    // clues by w * h, so a mismatch must show up here.
    EXPECT_EQ((int)g.clues.size(), g.w * g.h);
    return g;
}

/* Applies a move text ("s" + digits, or "i,j,..._v" in decimal). */
bool apply_move(const Grid &g, std::vector<int> &board, const std::string &move)
{
    int n = g.w * g.h;
    if (!move.empty() && move[0] == 's') {
        // The solve form carries one digit for each cell, clue cells included, and does not
        // compare them with the clues. check_generated makes that comparison itself.
        if ((int)move.size() != n + 1)
            return false;
        for (int i = 0; i < n; i++)
            board[(size_t)i] = move[(size_t)i + 1] - '0';
        return true;
    }
    size_t us = move.find('_');
    if (us == std::string::npos)
        return false;
    int v = std::atoi(move.c_str() + us + 1);
    size_t p = 0;
    // For "1,5_3" the first pass reads 1 and moves p past the comma, the second reads 5, finds no
    // further comma and stops. Both cells get 3.
    while (p < us) {
        int i = std::atoi(move.c_str() + p);
        // A move that names a clue cell or an index off the grid is refused. Cells listed before
        // the bad one have already been written, so the board should not be used after a false
        // return.
        if (i < 0 || i >= n || g.clues[(size_t)i])
            return false;
        board[(size_t)i] = v;
        p = move.find(',', p);
        if (p == std::string::npos || p > us)
            break;
        p++;
    }
    return true;
}

/* Size of the group of equal digits containing every cell. */
std::vector<int> group_sizes(int w, int h, const std::vector<int> &b)
{
    // Flood fill over edge neighbours: comp gives each cell its group number and size gives that
    // group's cell count. A 3x1 board 1,2,2 yields 1,2,2. Empty cells are grouped as well, as if 0
    // were a digit.
    int n = w * h;
    std::vector<int> comp((size_t)n, -1), size;
    for (int s = 0; s < n; s++) {
        if (comp[(size_t)s] >= 0)
            continue;
        int id = (int)size.size(), count = 0;
        std::vector<int> stack{s};
        // A cell is labelled when it is pushed, not when it is popped. Otherwise two neighbours
        // could push the same cell and it would be counted twice.
        comp[(size_t)s] = id;
        while (!stack.empty()) {
            int c = stack.back();
            stack.pop_back();
            count++;
            int x = c % w, y = c / w;
            // -1 marks a side with no neighbour. The x tests stop the last cell of one row from
            // joining the first cell of the next, which has the adjacent index.
            int nb[4] = {x > 0 ? c - 1 : -1, x + 1 < w ? c + 1 : -1, y > 0 ? c - w : -1,
                         y + 1 < h ? c + w : -1};
            for (int t : nb)
                if (t >= 0 && comp[(size_t)t] < 0 && b[(size_t)t] == b[(size_t)c]) {
                    comp[(size_t)t] = id;
                    stack.push_back(t);
                }
        }
        // Groups are numbered in the order they are found, so this push puts the count at index
        // id.
        size.push_back(count);
    }
    std::vector<int> ret((size_t)n);
    for (int i = 0; i < n; i++)
        ret[(size_t)i] = size[(size_t)comp[(size_t)i]];
    return ret;
}

// The finished state of the puzzle: no empty cell, and each digit equal to the size of its group.
// 1,2,2 in a row passes; 1,2,0 fails on the empty cell and also on the lone 2.
bool complete(int w, int h, const std::vector<int> &b)
{
    std::vector<int> sz = group_sizes(w, h, b);
    for (size_t i = 0; i < b.size(); i++)
        if (b[i] == 0 || b[i] != sz[i])
            return false;
    return true;
}

/* Runs the game's solve on a description; the move, or "" with the
 * message in err. */
std::string solve_desc(const std::string &params, const std::string &desc,
                       std::string *err = nullptr)
{
    const game *g = numarea();
    game_params *p = g->default_params();
    g->decode_params(p, params.c_str());
    // A null result means the description is valid. It is checked before new_game, which is handed
    // the same text.
    EXPECT_EQ(g->validate_desc(p, desc.c_str()), nullptr) << desc;
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    const char *e = nullptr;
    // The fresh game serves as both the starting and the current position, and the null third
    // argument leaves the solver without stored help, so it has to work from the clues.
    char *m = g->solve_game(st, st, nullptr, &e);
    // The text is copied before sfree releases it. A null move turns into "", which callers read
    // as no solution found.
    std::string ret = m ? m : "";
    if (err)
        *err = e ? e : "";
    sfree(m);
    g->free_game(st);
    g->free_params(p);
    return ret;
}

// The order matters: DecodeEncodePresetsAndConfig compares entry i with the game's preset i.
const char *const kPresets[] = {"9x7", "13x9", "17x13"};

// For seeds "sweep-0" upwards, generates a puzzle, has the mid-end solve it and replays the
// solving move on this file's own board. The trace holds parameters, seed and id, so a failure can
// be repeated alone.
void check_generated(const std::string &params, int nseeds)
{
    const game *g = numarea();
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "sweep-" + std::to_string(s);
        std::string id = generate_id(g, params, seed);
        SCOPED_TRACE(params + "#" + seed + " -> " + id);
        Grid grid = parse_id(id);
        std::string desc = id.substr(id.find(':') + 1);

        TestMidend tm(g, false);
        ASSERT_EQ(midend_game_id(tm.me, id.c_str()), nullptr);
        midend_new_game(tm.me);
        ASSERT_EQ(midend_solve(tm.me), nullptr);
        // Position 1 is the fresh game, so after the solve the position is 2 and the solving move
        // is at index 1.
        std::string move = midend_move_at(tm.me, midend_statepos(tm.me) - 1);
        std::vector<int> board = grid.clues;
        ASSERT_TRUE(apply_move(grid, board, move)) << move;
        EXPECT_TRUE(complete(grid.w, grid.h, board)) << move;
        // A solving move in the "s" form overwrites the clue cells too, so a solver that altered a
        // clue could still produce a complete grid. This catches it.
        for (size_t i = 0; i < board.size(); i++)
            if (grid.clues[i]) {
                EXPECT_EQ(board[i], grid.clues[i]) << "clue " << i << " changed";
            }
        // A generated puzzle whose clues already complete the grid would leave the player no move.
        EXPECT_FALSE(complete(grid.w, grid.h, grid.clues)) << "nothing to do";
    }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(NumareaGenerate, EveryPresetGeneratesAndSolvesCompletely)
{
    for (const std::string &p : preset_params(numarea())) {
        int w = std::atoi(p.c_str());
        int seeds = long_tests_wanted() ? 300 : (w <= 9 ? 80 : 50);
        check_generated(p, seeds);
    }
}

TEST(NumareaGenerate, OddShapes)
{
    for (const char *p : {"1x1", "2x1", "1x2", "2x2", "1x9", "9x1", "3x3", "4x12", "2x20"})
        check_generated(p, long_tests_wanted() ? 60 : 10);
}

TEST(NumareaGenerate, SameSeedSamePuzzle)
{
    const game *g = numarea();
    for (const std::string &p : preset_params(g))
        EXPECT_EQ(generate_id(g, p, "repeat"), generate_id(g, p, "repeat"));
    /* A seed must give this on every machine. */
    EXPECT_EQ(generate_id(g, "6x4", "pinned"), "6x4:000000300312000100510304");
    /* The largest preset runs every solver rule and the board maker's
     * restarts hundreds of times: any drift in them changes this. */
    EXPECT_EQ(generate_id(g, "17x13", "pinned"),
              "17x13:010100000100100002000150100005141000010400010000003181004070"
              "071514000000010710801001001000010010000003061091000000090511"
              "000048813055100000014000003004140001010009100500128100015005"
              "00041011000000000010002003181041440850103");
}

TEST(NumareaSolve, CommandLineSolveCompletes)
{
    const game *g = numarea();
    for (const std::string &p : preset_params(g)) {
        std::string id = generate_id(g, p, "cli");
        RunResult r = run_cli({"solve", "numarea", id});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string move = r.out.substr(0, r.out.find('\n'));
        Grid grid = parse_id(id);
        std::vector<int> board = grid.clues;
        ASSERT_TRUE(apply_move(grid, board, move)) << move;
        EXPECT_TRUE(complete(grid.w, grid.h, board)) << id << "\n" << move;
    }
}

TEST(NumareaSolve, DeductionRules)
{
    // want is the full solving move, one digit per cell after the "s", so the cases also fix the
    // form of the solver's answer.
    struct Case {
        const char *params, *desc, *want;
    } cases[] = {
        /* Every clue present: nothing to decide. */
        {"3x2", "122133", "s122133"},
        /* An empty cell between complete groups of other digits. */
        {"6x1", "220333", "s221333"},
        /* Two 3s with one empty neighbour keeping them at most 3. */
        {"3x1", "033", "s333"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(solve_desc(c.params, c.desc, &err), c.want) << c.desc << " " << err;
    }
    /* Nothing to go on: no move, a message. */
    std::string err;
    EXPECT_EQ(solve_desc("3x3", "000000000", &err), "");
    EXPECT_EQ(err, "Sorry, I couldn't find a solution");
    /* A 3 boxed in by 1s can never be complete: the solver must not
     * fill the board with 3s on its behalf and call that a solution. */
    EXPECT_EQ(solve_desc("3x2", "310100", &err), "");
    EXPECT_EQ(err, "Sorry, I couldn't find a solution");
    // A lone cell is a group of one, so its digit can be deduced without any clue.
    EXPECT_EQ(solve_desc("1x1", "0", &err), "s1");
}

TEST(NumareaSolve, SolveIsMarkedAndDoesNotFlash)
{
    const game *g = numarea();
    TestMidend tm(g);
    tm.start(generate_id(g, "9x7", "cheat"));
    // The counter is shared by the tests in this program, so its change is compared and not its
    // value.
    int before = headless_completions;
    ASSERT_EQ(midend_solve(tm.me), nullptr);
    EXPECT_FALSE(midend_is_flashing(tm.me));
    EXPECT_EQ(headless_completions, before);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                               */

namespace {

// A running game paired with this file's own view of it: the clues, the solver's answer and a
// board rebuilt from the move list. The answer comes from a separate game, so the one being played
// has no solve in its history.
struct Played {
    TestMidend tm;
    Grid grid;
    std::vector<int> solution;
    explicit Played(const std::string &id) : tm(numarea()), grid(parse_id(id))
    {
        solution = grid.clues;
        std::string move = solve_desc(id.substr(0, id.find(':')), id.substr(id.find(':') + 1));
        EXPECT_TRUE(apply_move(grid, solution, move));
        tm.start(id);
    }
    std::vector<int> board()
    {
        std::vector<int> b = grid.clues;
        // Index 0 is the starting position and has no move. Stopping at the current position
        // leaves undone moves out, so the result is right after an undo or redo too.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            // A restart puts the clues back, so whatever was replayed before it is dropped.
            if (midend_movetype_at(tm.me, i) == RESTART) {
                b = grid.clues;
                continue;
            }
            // A missing move text becomes "", which apply_move refuses, so the expectation fails
            // instead of a null being read.
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(grid, b, m ? m : ""));
        }
        return b;
    }
    bool done() { return complete(grid.w, grid.h, board()); }
    int ts() { return midend_tilesize(tm.me); }
    // Centre of a column or row: half a tile of border, x whole tiles, then half a tile. With
    // 20-pixel tiles, x = 2 gives 10 + 40 + 10 = 60. The border is the same on both axes, so rows
    // use it too.
    int px(int x) { return ts() / 2 + x * ts() + ts() / 2; }
    void mouse(int i, int button)
    {
        midend_process_key(tm.me, px(i % grid.w), px(i / grid.w), button);
    }
    void key(int k) { midend_process_key(tm.me, 0, 0, k); }
};

} // namespace

TEST(NumareaPlay, MousePlayCompletesFlashesAndUndoes)
{
    Played pl(generate_id(numarea(), "9x7", "mouse"));
    int before = headless_completions;
    int n = pl.grid.w * pl.grid.h;
    /* One selection and one digit per value: each is one undo step. */
    int moves = 0;
    // Presses on the first cell that needs v and drags to the others, jumping straight between
    // cells, then types v once for the whole selection.
    for (int v = 1; v <= 9; v++) {
        bool first = true;
        for (int i = 0; i < n; i++) {
            if (pl.grid.clues[(size_t)i] || pl.solution[(size_t)i] != v)
                continue;
            pl.mouse(i, first ? MOUSE_PRESS_LEFT : MOUSE_DRAG_LEFT);
            first = false;
        }
        // No empty cell needs this digit, so there is no selection to fill and no undo step to
        // count.
        if (first)
            continue;
        midend_process_key(pl.tm.me, 0, 0, MOUSE_RELEASE_LEFT);
        // Checked before each digit goes in, so the grid must not count as complete until the last
        // group has been entered.
        EXPECT_FALSE(pl.done());
        int pos = midend_statepos(pl.tm.me);
        pl.key('0' + v);
        EXPECT_EQ(midend_statepos(pl.tm.me), pos + 1);
        moves++;
    }
    EXPECT_TRUE(pl.done());
    EXPECT_EQ(pl.board(), pl.solution);
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // One second outlasts the 0.4 flash length that MovesAndCompletion expects.
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    int pos = midend_statepos(pl.tm.me);
    pl.key('u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_FALSE(pl.done());
    // This key must step forward again: the position returns to pos and the board is complete once
    // more.
    pl.key(0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(pl.done());
    // The position starts at 1 for a fresh game, so it equals the number of digit entries plus
    // one.
    EXPECT_EQ(moves + 1, pos);
}

TEST(NumareaPlay, CursorPlayCompletes)
{
    Played pl(generate_id(numarea(), "9x7", "cursor"));
    int before = headless_completions;
    // The test's own record of the cursor, assumed to start in the top left cell. It must follow
    // the arrow keys exactly or digits land in the wrong cells.
    int cx = 0, cy = 0;
    bool shown = false;
    for (int i = 0; i < pl.grid.w * pl.grid.h; i++) {
        if (pl.grid.clues[(size_t)i])
            continue;
        int tx = i % pl.grid.w, ty = i / pl.grid.w;
        if (!shown) {
            pl.key(CURSOR_SELECT); /* shows the cursor */
            shown = true;
        }
        for (; cx < tx; cx++)
            pl.key(CURSOR_RIGHT);
        for (; cx > tx; cx--)
            pl.key(CURSOR_LEFT);
        // Cells are visited row by row, so the target row never decreases and no upward loop is
        // needed.
        for (; cy < ty; cy++)
            pl.key(CURSOR_DOWN);
        // Odd cells are selected before the digit is typed and even ones are filled straight from
        // the cursor, so both ways of entry are used in one game.
        if (i % 2) {
            /* Through a selection of the one cell. */
            pl.key(CURSOR_SELECT2);
        }
        pl.key('0' + pl.solution[(size_t)i]);
    }
    EXPECT_TRUE(pl.done());
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
}

// Calls the game's input function directly, without the mid-end, so the returned text can be
// compared. The grid is 3x2 with clues in cells 0 and 4, and a returned move takes effect only
// where the test executes it.
TEST(NumareaPlay, DigitEntry)
{
    const game *g = numarea();
    game_params *p = g->default_params();
    g->decode_params(p, "3x2");
    game_state *st = g->new_game(nullptr, p, "100020");
    game_ui *ui = g->new_ui(st);
    game_drawstate *ds = g->game_new_drawstate(nullptr, st);
    g->game_set_size(nullptr, ds, p, 20);
    // A point 5 pixels into cell c, with 20-pixel tiles and a 10-pixel border: c = 2 gives 55 and
    // c = -3 gives -45, off the grid.
    auto at = [](int c) { return 10 + c * 20 + 5; };
    // Three outcomes are kept apart: "<null>" for input that is ignored, "" for a change of
    // selection or cursor without a move, and otherwise the move text. It captures by reference,
    // so it follows later changes of st, ui and ds.
    auto press = [&](int x, int y, int b) -> std::string {
        char *m = g->interpret_move(st, ui, ds, at(x), at(y), b);
        if (!m)
            return "<null>";
        std::string r = m;
        // The empty result is not an allocated string, so only real move text is freed.
        if (*m)
            sfree(m);
        return r;
    };
    /* Clues are never selected; a selection takes the digit in one move
     * and is cleared. */
    EXPECT_EQ(press(0, 0, MOUSE_PRESS_LEFT), "");
    EXPECT_EQ(press(1, 0, MOUSE_DRAG_LEFT), "");
    EXPECT_EQ(press(2, 1, MOUSE_DRAG_LEFT), "");
    EXPECT_EQ(press(1, 1, MOUSE_DRAG_LEFT), "");
    EXPECT_EQ(press(-3, 0, MOUSE_DRAG_LEFT), "");
    // The drag crossed cells 1, 5, 4 and a point off the grid. Cell 4 is a clue, which leaves 1
    // and 5.
    EXPECT_EQ(press(0, 0, '3' | KEYMOD_KEYPAD), "1,5_3");
    EXPECT_EQ(press(0, 0, '3'), "<null>"); /* nothing selected, no cursor */
    /* The value a cell already holds: nothing to change, selection gone. */
    press(2, 0, MOUSE_PRESS_LEFT);
    game_state *st2 = g->execute_move(st, "2_3");
    ASSERT_NE(st2, nullptr);
    // After the swap st is the position with a 3 in cell 2, which press now uses. st2 keeps the
    // old one, freed at the end.
    std::swap(st, st2);
    EXPECT_EQ(press(0, 0, '3'), "");
    EXPECT_EQ(press(0, 0, '3'), "<null>");
    /* Digits above the grid's limit (3 here) are ignored; erase keys give
     * 0 for a filled cell only. */
    press(2, 0, MOUSE_PRESS_LEFT);
    // The refused digit leaves the selection in place, which is why the erase key that follows
    // still acts on cell 2.
    EXPECT_EQ(press(0, 0, '4'), "<null>");
    EXPECT_EQ(press(0, 0, 127), "2_0");
    press(2, 0, MOUSE_PRESS_LEFT);
    // The erase moves are compared but not executed, so cell 2 still holds its 3 for each of them.
    EXPECT_EQ(press(0, 0, 8), "2_0");
    press(2, 0, MOUSE_PRESS_LEFT);
    EXPECT_EQ(press(0, 0, MOUSE_PRESS_MIDDLE), "2_0");
    press(1, 0, MOUSE_PRESS_LEFT);
    // Cell 1 is already empty, so erasing it changes nothing but the selection.
    EXPECT_EQ(press(0, 0, 8), "");
    /* Cursor: first select shows it, the next toggles selection, clues
     * refuse. */
    EXPECT_EQ(press(0, 0, CURSOR_SELECT), "");
    EXPECT_EQ(press(0, 0, CURSOR_SELECT), "");
    EXPECT_EQ(press(0, 0, '1'), "<null>"); /* clue under the cursor */
    EXPECT_EQ(press(0, 0, CURSOR_RIGHT), "");
    EXPECT_EQ(press(0, 0, '1'), "1_1");
    EXPECT_EQ(press(0, 0, 'x'), "<null>");
    g->game_free_drawstate(nullptr, ds);
    g->free_ui(ui);
    g->free_game(st);
    g->free_game(st2);

    /* A 2 x 2 grid takes digits up to 3. */
    g->decode_params(p, "2x2");
    st = g->new_game(nullptr, p, "0000");
    ui = g->new_ui(st);
    ds = g->game_new_drawstate(nullptr, st);
    g->game_set_size(nullptr, ds, p, 20);
    press(0, 0, CURSOR_SELECT);
    EXPECT_EQ(press(0, 0, '3'), "0_3");
    EXPECT_EQ(press(0, 0, '4'), "<null>");
    g->game_free_drawstate(nullptr, ds);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Rules and formats.                                                      */

TEST(NumareaRules, MovesAndCompletion)
{
    const game *g = numarea();
    game_params *p = g->default_params();
    g->decode_params(p, "3x1");
    game_state *st = g->new_game(nullptr, p, "100");
    // Moves tried on the clues 1,0,0. Indices may be hex or have leading zeros, the digit must lie
    // in 0 to 9 even though 9 is more than three cells could need, and an "s" move needs exactly
    // three digits.
    struct Case {
        const char *move;
        bool ok;
    } cases[] = {
        {"1,2_2", true}, {"0x1,02_2", true}, {"1_9", true}, {"1_0", true},
        {"1_10", false}, {"3_1", false},   {"1,_1", false}, {"1", false},
        {"_1", false},   {"1_", false},    {"1_1x", false}, {"-1_1", false},
        {"1_-1", false}, {"s12", false},   {"s1234", false}, {"s1a2", false},
        {"", false},     {"99999999999999999999_1", false}, {"1;2_1", false},
    };
    for (const Case &c : cases) {
        // Each move is applied to the same starting position, so the cases do not depend on one
        // another. A refused move gives null.
        game_state *r = g->execute_move(st, c.move);
        EXPECT_EQ(r != nullptr, c.ok) << c.move;
        if (r)
            g->free_game(r);
    }
    /* Completion needs every cell filled; a region must not be larger
     * than its digit. */
    game_state *a = g->execute_move(st, "1,2_2");
    float fl = g->game_flash_length(st, a, 1, nullptr);
    EXPECT_FLOAT_EQ(fl, 0.4F);
    game_state *b = g->execute_move(st, "1_2");
    EXPECT_FLOAT_EQ(g->game_flash_length(st, b, 1, nullptr), 0.0F);
    // The same finished grid as a, but reached by a solve move, so it must not flash.
    game_state *s = g->execute_move(st, "s122");
    EXPECT_FLOAT_EQ(g->game_flash_length(st, s, 1, nullptr), 0.0F);
    EXPECT_FLOAT_EQ(g->game_anim_length(st, a, 1, nullptr), 0.0F);
    g->free_game(a);
    g->free_game(b);
    g->free_game(s);
    g->free_game(st);

    /* The text picture of a 2 x 1 grid. */
    g->decode_params(p, "2x1");
    st = g->new_game(nullptr, p, "12");
    char *t = g->game_text_format(st);
    EXPECT_STREQ(t, "+---+---+\n| 1 | 2 |\n+---+---+\n");
    sfree(t);
    g->free_game(st);
    g->free_params(p);
}

TEST(NumareaParams, DecodeEncodePresetsAndConfig)
{
    const game *g = numarea();
    game_params *p = g->default_params();
    char *e = g->encode_params(p, true);
    EXPECT_STREQ(e, "13x9");
    sfree(e);
    g->decode_params(p, "5");
    e = g->encode_params(p, false);
    EXPECT_STREQ(e, "5x5");
    sfree(e);
    const char *names[] = {"7x9", "9x13", "13x17"};
    std::vector<PresetInfo> presets = game_presets(g);
    ASSERT_EQ(presets.size(), 3u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].params, kPresets[i]);
        EXPECT_EQ(presets[i].error, nullptr);
        /* The configuration form of the preset gives the preset back. */
        game_params *q = g->default_params();
        g->decode_params(q, presets[i].params.c_str());
        config_item *cfg = g->game_configure(q);
        EXPECT_STREQ(cfg[0].name, "Width");
        EXPECT_STREQ(cfg[1].name, "Height");
        game_params *r = g->custom_params(cfg);
        e = g->encode_params(r, true);
        EXPECT_EQ(std::string(e), kPresets[i]);
        sfree(e);
        g->free_params(r);
        free_cfg(cfg);
        g->free_params(q);
    }
    g->free_params(p);
}

TEST(NumareaParams, ValidationMessages)
{
    const game *g = numarea();
    game_params *p = g->default_params();
    // A null msg means the size is accepted. The last two rows sit on either side of the limit: 20
    // x 15 is 300 cells, 20 x 16 is 320.
    struct PCase {
        const char *params, *msg;
    } pcases[] = {
        {"0x5", "Width must be at least one"},
        {"5x0", "Height must be at least one"},
        {"x", "Width must be at least one"},
        {"99999999999x99999999999", "Width and height must not be unreasonably large"},
        {"1x1", nullptr},
        {"20x15", nullptr},
        {"20x16", "Width times height must be at most 300 for a new puzzle"},
    };
    for (const PCase &c : pcases) {
        g->decode_params(p, c.params);
        const char *m = g->validate_params(p, true);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.params;
        else
            EXPECT_EQ(m, nullptr) << c.params;
    }
    /* Larger grids cannot be generated in reasonable time, but a given
     * puzzle of that size can still be played. */
    g->decode_params(p, "20x16");
    EXPECT_EQ(g->validate_params(p, false), nullptr);
    // The largest digit depends on the shape: 2x2 takes 3 but not 4, 4x1 takes 4 but not 5, and
    // 12x1 takes 9. Lengths one over and one under the cell count are refused.
    struct DCase {
        const char *params, *desc, *msg;
    } dcases[] = {
        {"2x2", "12a3", "non-digit in string"},
        {"2x2", "1234", "too large digit in string"},
        {"2x2", "3333", nullptr},
        {"4x1", "4000", nullptr},
        {"4x1", "5000", "too large digit in string"},
        {"2x2", "12301", "string too long"},
        {"2x2", "123", "string too short"},
        {"2x2", "", "string too short"},
        {"12x1", "900000000000", nullptr},
    };
    for (const DCase &c : dcases) {
        g->decode_params(p, c.params);
        const char *m = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc;
        else
            EXPECT_EQ(m, nullptr) << c.desc;
    }
    g->free_params(p);
}

TEST(NumareaParams, HostileInputNeverCrashes)
{
    const game *g = numarea();
    random_state *rs = random_new("fuzz", 4);
    game_params *p = g->default_params();
    g->decode_params(p, "4x3");
    game_state *st = g->new_game(nullptr, p, "100020003004");
    HostileText h;
    h.alphabet = std::string("0123456789xX_,s- \x01\xff");
    h.full_params = false;
    feed_hostile_text(g, p, st, nullptr, h, rs);
    std::string longdesc(100000, '1');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "string too long");
    std::string longmove;
    for (int i = 0; i < 20000; i++)
        longmove += "1,";
    longmove += "1_3";
    game_state *m = g->execute_move(st, longmove.c_str());
    ASSERT_NE(m, nullptr);
    g->free_game(m);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                                */

TEST(NumareaDraw, StartMoveAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"9x7", "17x13"}) {
        Played pl(generate_id(numarea(), params, "draw"));
        SCOPED_TRACE(params);
        int ts = pl.ts();
        // Half a tile of border on each side adds one tile per axis: 9x7 cells take 10 by 8 tiles.
        EXPECT_EQ(pl.tm.area_w, (pl.grid.w + 1) * ts);
        EXPECT_EQ(pl.tm.area_h, (pl.grid.h + 1) * ts);
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        EXPECT_GE(pl.tm.rec.count("update"), pl.grid.w * pl.grid.h);

        /* A frame after a move with the cursor shown. */
        int n = pl.grid.w * pl.grid.h, last = -1;
        for (int i = 0; i < n; i++)
            if (!pl.grid.clues[(size_t)i])
                last = i;
        // Clearing the record means the checks that follow see only what is drawn from here on.
        pl.tm.rec.clear();
        pl.key(CURSOR_RIGHT);
        pl.mouse(last, MOUSE_PRESS_LEFT);
        pl.key('1');
        EXPECT_GT(pl.tm.rec.count("update"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);

        /* Fill in the rest and look at the flash frames. */
        std::string move;
        // The last empty cell, given a 1 above, is written again here with its solution digit.
        for (int i = 0; i < n; i++)
            if (!pl.grid.clues[(size_t)i]) {
                move = std::to_string(i) + "_" + std::to_string(pl.solution[(size_t)i]);
                midend_apply_move(pl.tm.me, move.c_str());
            }
        ASSERT_TRUE(pl.done());
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        // Four steps of 0.1 cover the 0.4 flash, and each of them must repaint something.
        for (int f = 0; f < 4; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
            EXPECT_GT(pl.tm.rec.count("update"), 0) << f;
        }
        /* Nothing new: nothing redrawn. */
        midend_timer(pl.tm.me, 5.0F);
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

TEST(NumareaDraw, ErrorColours)
{
    /* A group of 2s of size 3 is on the oversized colour; a complete
     * group on the right-size colour; a short group on the plain one. */
    const game *g = numarea();
    TestMidend tm(g);
    tm.start("4x1:2000");
    /* The background each cell was last painted with, -1 if untouched. */
    auto backgrounds = [&]() {
        // A cell background is recognised as a rectangle exactly one tile wide and high. Its
        // column comes from the left edge: with 20-pixel tiles, x = 50 gives (50 - 10) / 20 = 2. A
        // later rectangle replaces an earlier one for the same cell.
        int ts = midend_tilesize(tm.me);
        std::vector<int> cols(4, -1);
        for (const DrawCall &c : tm.rec.of("rect"))
            if (c.args.size() == 5 && c.args[2] == ts && c.args[3] == ts)
                cols[(size_t)((c.args[0] - ts / 2) / ts)] = c.args[4];
        return cols;
    };
    EXPECT_EQ(backgrounds(), (std::vector<int>{0, 0, 0, 0}));
    tm.rec.clear();
    ASSERT_EQ(midend_apply_move(tm.me, "1,2_2"), nullptr);
    // The row is now 2,2,2,0, a group of three 2s, which is one too many.
    EXPECT_EQ(backgrounds(), (std::vector<int>{4, 4, 4, 0}));
    tm.rec.clear();
    ASSERT_EQ(midend_apply_move(tm.me, "2_1"), nullptr);
    // With 2,2,1,0 the pair of 2s and the single 1 both have the right size. Cell 3 is not
    // repainted.
    EXPECT_EQ(backgrounds(), (std::vector<int>{3, 3, 3, -1}));
    tm.rec.clear();
    ASSERT_EQ(midend_apply_move(tm.me, "3_1"), nullptr);
    // With 2,2,1,1 the group of 1s has two cells and is oversized. The 2s keep their state, so
    // cells 0 and 1 are not repainted.
    EXPECT_EQ(backgrounds(), (std::vector<int>{-1, -1, 4, 4}));
}

/*
 * Regions that break their number show their digits in red: larger than
 * the number (two regions of one number touching make one), or smaller
 * with no empty cell beside them. Regions that can still grow, the right
 * size, or a solved grid show none.
 */
TEST(NumareaDraw, BrokenRegionsShowTheirDigitsInRed)
{
    const int RED = 7;
    const struct {
        const char *id, *move;
        std::vector<int> red; /* cells */
    } cases[] = {
        {"4x1:2000", nullptr, {}},         /* a 2 that can grow */
        {"4x1:2000", "1,2_2", {0, 1, 2}},  /* three 2s */
        {"4x1:0000", "0,1_1", {0, 1}},     /* two 1s touching */
        {"4x1:0000", "0,3_1", {}},         /* apart, each right */
        {"3x1:310", nullptr, {0}},         /* a 3 shut in by a 1 */
        {"3x1:300", "1_1", {0}},           /* shut in by the player */
        {"3x1:300", "1_3", {}},            /* two 3s, room for a third */
        {"3x2:300300", "1,2,4,5_3", {0, 1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        TestMidend tm(numarea());
        tm.start(c.id);
        if (c.move) {
            ASSERT_EQ(midend_apply_move(tm.me, c.move), nullptr) << c.id << " " << c.move;
        }
        tm.rec.clear();
        midend_force_redraw(tm.me);
        int ts = midend_tilesize(tm.me), w = c.id[0] - '0';
        std::vector<int> red;
        for (const DrawCall &t : tm.rec.of("text"))
            if (t.args[5] == RED)
                red.push_back((t.args[1] - ts / 2) / ts * w + (t.args[0] - ts / 2) / ts);
        std::sort(red.begin(), red.end());
        EXPECT_EQ(red, c.red) << c.id << " " << (c.move ? c.move : "");
    }
    /* A solved grid: no red anywhere. */
    std::string id = generate_id(numarea(), "9x7", "red");
    Played pl(id);
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    pl.tm.rec.clear();
    midend_force_redraw(pl.tm.me);
    for (const DrawCall &t : pl.tm.rec.of("text"))
        EXPECT_NE(t.args[5], RED) << t.text;
}

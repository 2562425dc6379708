/*
 * Tests of Diagonals: generation and uniqueness, the solver, play through
 * the mid-end, drawing and hostile input.
 *
 * The rules are judged by this file's own model (clue counts and a
 * disjoint-set check for loops over the grid corners), and uniqueness by
 * its own exhaustive counter, never by the game's completion flag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "dsf.h"
#include "test_util.h"

namespace {

// Runs the puzzle's game record and the mid-end, then judges the results with a small model of the
// rules kept here. A text ID becomes a Board, and a grid of lines comes either from a solve move
// through grid_of_solve or from replaying the move history in Played::grid; both kinds end up in
// solved. The model rests on one numbering: squares and corners are counted row by row, with w
// squares but w + 1 corners to a row. The counter and the easy solver build on touching and
// has_loop, so a change to either shifts the verdict of most tests below.
const game *diagonals() { return find_game("diagonals"); }

// Unset, empty or exactly "0" means off. Other values switch the long runs on, even "no" or "00",
// since the text is compared and not read as a number.
bool long_tests()
{
    const char *e = std::getenv("ORVANIX_LONG_TESTS");
    return e && *e && std::strcmp(e, "0") != 0;
}

/* A puzzle as the test sees it: clues per corner (-1 none), and a grid of
 * 0 blank, 1 '\', 2 '/'. */
struct Board {
    int w = 0, h = 0;
    // Row by row, (w + 1) * (h + 1) entries: a 2x2 board has nine, and entry 4 is the centre
    // corner.
    std::vector<int> clues;
};

// A letter stands for a run of corners without a clue, 'a' for one up to 'z' for 26, and other
// characters are taken as a digit unchecked. So "2x2:0c4d" gives 0, three blanks, 4, four blanks:
// nine corners. The count is checked at the end because later code indexes clues by corner without
// a bounds test.
Board parse_id(const std::string &id)
{
    Board b;
    size_t colon = id.find(':');
    std::string params = id.substr(0, colon), desc = id.substr(colon + 1);
    b.w = std::atoi(params.c_str());
    // atoi stops at the first character that is not a digit, so the difficulty letters after the
    // height, as in "5x5dh", do no harm.
    b.h = std::atoi(params.c_str() + params.find('x') + 1);
    for (char c : desc) {
        if (c >= 'a' && c <= 'z')
            b.clues.insert(b.clues.end(), (size_t)(c - 'a' + 1), -1);
        else
            b.clues.push_back(c - '0');
    }
    EXPECT_EQ((int)b.clues.size(), (b.w + 1) * (b.h + 1)) << id;
    return b;
}

/* The two corners a diagonal joins. */
void ends(const Board &b, int s, int v, int *a, int *c)
{
    // W is the corner row length, one more than the squares. On a 2x2 board square 3 is x = 1, y =
    // 1 with W = 3, so '\' joins corners 4 and 8, and '/' joins 5 and 7.
    int x = s % b.w, y = s / b.w, W = b.w + 1;
    if (v == 1) {
        *a = y * W + x;
        *c = (y + 1) * W + x + 1;
    } else {
        *a = y * W + x + 1;
        *c = (y + 1) * W + x;
    }
}

/* Diagonals touching a corner, and blanks around it. */
void touching(const Board &b, const std::vector<int> &g, int c, int *t, int *u)
{
    int W = b.w + 1, cx = c % W, cy = c / W;
    *t = *u = 0;
    // The four squares around the corner in the order upper left, upper right, lower left, lower
    // right. tv is the line that reaches the corner from there: the upper left square touches it
    // with '\', its bottom right end, and the upper right one with '/'.
    const int dx[4] = {-1, 0, -1, 0}, dy[4] = {-1, -1, 0, 0}, tv[4] = {1, 2, 2, 1};
    for (int k = 0; k < 4; k++) {
        int x = cx + dx[k], y = cy + dy[k];
        // Corners on the edge have two squares and those at the board's four extremes have one.
        // The absent squares count neither as touching nor as blank.
        if (x < 0 || x >= b.w || y < 0 || y >= b.h)
            continue;
        int v = g[(size_t)(y * b.w + x)];
        // A line that runs past the corner adds to neither count, so t + u is the highest number
        // of touches the corner can still reach.
        if (v == 0)
            (*u)++;
        else if (v == tv[k])
            (*t)++;
    }
}

bool has_loop(const Board &b, const std::vector<int> &g)
{
    // Corners are the nodes and lines the edges. Each line is tested before it is merged: if its
    // two ends are already connected, it closes a loop. Testing after the merge would report a
    // loop for the very first line.
    int *dsf = snew_dsf((b.w + 1) * (b.h + 1));
    bool loop = false;
    for (int s = 0; s < b.w * b.h && !loop; s++) {
        // Blank squares join nothing, so the check also works on partly filled grids, which
        // count_from and easy_fills rely on.
        if (!g[(size_t)s])
            continue;
        int a, c;
        ends(b, s, g[(size_t)s], &a, &c);
        if (dsf_canonify(dsf, a) == dsf_canonify(dsf, c))
            loop = true;
        dsf_merge(dsf, a, c);
    }
    sfree(dsf);
    return loop;
}

bool solved(const Board &b, const std::vector<int> &g)
{
    // An empty or short grid, such as one built from a failed solve, is turned down here before
    // touching indexes into it.
    if ((int)g.size() != b.w * b.h)
        return false;
    for (int v : g)
        if (v == 0)
            return false;
    for (int c = 0; c < (int)b.clues.size(); c++) {
        int t, u;
        touching(b, g, c, &t, &u);
        if (b.clues[(size_t)c] >= 0 && t != b.clues[(size_t)c])
            return false;
    }
    return !has_loop(b, g);
}

/* Exhaustive count of solutions, stopping at two. */
void count_from(const Board &b, std::vector<int> &g, int s, int *n, std::vector<int> *first)
{
    // Two solutions already disprove uniqueness, so the search unwinds at once. The result is
    // therefore 0, 1 or 2, where 2 means "more than one".
    if (*n >= 2)
        return;
    if (s == b.w * b.h) {
        if (solved(b, g)) {
            if (++*n == 1 && first)
                *first = g;
        }
        return;
    }
    int x = s % b.w, y = s / b.w, W = b.w + 1;
    for (int v = 1; v <= 2; v++) {
        g[(size_t)s] = v;
        bool ok = true;
        // Only the four corners of the square just filled can have changed. A clue fails when it
        // has too many touches already, or when touches plus blanks can no longer reach it: a 3
        // with one touch and one blank is dead.
        for (int c : {y * W + x, y * W + x + 1, (y + 1) * W + x, (y + 1) * W + x + 1}) {
            int t, u;
            touching(b, g, c, &t, &u);
            int k = b.clues[(size_t)c];
            if (k >= 0 && (t > k || t + u < k))
                ok = false;
        }
        if (ok && !has_loop(b, g))
            count_from(b, g, s + 1, n, first);
    }
    // Blank the square again before returning. touching reads the squares after s as open, so a
    // leftover line would make the caller's next branch prune wrongly.
    g[(size_t)s] = 0;
}

int count_solutions(const Board &b, std::vector<int> *first = nullptr)
{
    std::vector<int> g((size_t)(b.w * b.h), 0);
    int n = 0;
    count_from(b, g, 0, &n, first);
    return n;
}

/* The easy level by this file's own reckoning: a clue with as many lines
 * as it needs forbids the rest, one that needs all its open squares takes
 * them, and a line that would close a loop gives way to the other. True
 * when that alone fills the grid. */
bool easy_fills(const Board &b)
{
    std::vector<int> g((size_t)(b.w * b.h), 0);
    const int W = b.w + 1;
    // Passes repeat until one fills nothing, because a line set late can settle a clue looked at
    // earlier. A pass that sets changed has filled at least one square and filled squares are left
    // alone, so the loop ends.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int c = 0; c < (int)b.clues.size(); c++) {
            int k = b.clues[(size_t)c], t, u;
            if (k < 0)
                continue;
            touching(b, g, c, &t, &u);
            // With no blank square there is nothing to decide, and changed must stay untouched or
            // the outer loop would never stop.
            if (u == 0 || (t != k && t + u != k))
                continue;
            int cx = c % W, cy = c / W;
            const int dx[4] = {-1, 0, -1, 0}, dy[4] = {-1, -1, 0, 0}, tv[4] = {1, 2, 2, 1};
            for (int q = 0; q < 4; q++) {
                int x = cx + dx[q], y = cy + dy[q];
                if (x < 0 || x >= b.w || y < 0 || y >= b.h || g[(size_t)(y * b.w + x)])
                    continue;
                // 3 - v turns one line into the other. A clue already met sends its open squares
                // past the corner, otherwise they all must touch it: a 0 pushes its blanks away at
                // once, a centre 4 pulls in all four.
                g[(size_t)(y * b.w + x)] = t == k ? 3 - tv[q] : tv[q];
            }
            changed = true;
        }
        for (int s = 0; s < b.w * b.h; s++) {
            if (g[(size_t)s])
                continue;
            for (int v = 1; v <= 2; v++) {
                // The line is placed on trial and removed before the verdict is used. If '\' would
                // close a loop the square takes '/', and the other way round.
                g[(size_t)s] = v;
                bool loop = has_loop(b, g);
                g[(size_t)s] = 0;
                if (loop) {
                    g[(size_t)s] = 3 - v;
                    changed = true;
                    break;
                }
            }
        }
    }
    // Running out of deductions leaves blanks, and a contradiction leaves a broken clue or a loop;
    // solved refuses all of these.
    return solved(b, g);
}

std::vector<int> grid_of_solve(const std::string &move)
{
    std::vector<int> g;
    // The first character is the 'S' that marks a solve move, and then comes one letter per
    // square. An empty move gives an empty grid.
    for (size_t i = 1; i < move.size(); i++)
        g.push_back(move[i] == 'B' ? 1 : 2);
    return g;
}

game_params *params_of(const std::string &text)
{
    // The defaults are loaded before the text is decoded over them. The caller owns the result and
    // must release it with free_params.
    game_params *p = diagonals()->default_params();
    diagonals()->decode_params(p, text.c_str());
    return p;
}

/* The solve move for a description ID, by the game record. */
std::string solve_text(const std::string &id, std::string *error = nullptr)
{
    const game *g = diagonals();
    size_t colon = id.find(':');
    game_params *p = params_of(id.substr(0, colon));
    std::string desc = id.substr(colon + 1);
    EXPECT_EQ(g->validate_desc(p, desc.c_str()), nullptr) << id;
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    const char *err = nullptr;
    // The same state serves as both the starting and the current position. A null move becomes an
    // empty string, and the reason goes to error, which is set to "" on success so that no text
    // from an earlier call remains.
    char *m = g->solve_game(st, st, nullptr, &err);
    std::string out = m ? m : "";
    if (error)
        *error = err ? err : "";
    sfree(m);
    g->free_game(st);
    g->free_params(p);
    return out;
}

} // namespace

TEST(DiagonalsGenerate, EveryPresetGivesUniqueSolvablePuzzles)
{
    const game *g = diagonals();
    for (int i = 0;; i++) {
        char *name;
        game_params *p;
        if (!g->game_fetch_preset(i, &name, &p))
            break;
        char *ptext = g->encode_params(p, true);
        std::string params = ptext;
        int area = std::atoi(ptext) * std::atoi(std::strchr(ptext, 'x') + 1);
        bool big = area > 25;
        // Seeds per preset depend on area: normally 50, or 12 above 100 squares, so a 12x10 preset
        // gets 12. Long runs use 200 up to 25 squares and 50 beyond.
        int seeds = long_tests() ? 200 : area > 100 ? 12 : 50;
        if (long_tests() && big)
            seeds = 50;
        for (int s = 0; s < seeds; s++) {
            std::string id = generate_id(g, params, "seed" + std::to_string(s));
            Board b = parse_id(id);
            std::string move = solve_text(id);
            // 'S' plus one letter for each square. This has to stop the test on failure, since a
            // missing solution would make the checks that follow pointless.
            ASSERT_EQ(move.size(), (size_t)(b.w * b.h + 1)) << id;
            std::vector<int> sol = grid_of_solve(move);
            EXPECT_TRUE(solved(b, sol)) << id;
            EXPECT_FALSE(has_loop(b, sol)) << id;
            /* Hard puzzles need more than the easy deductions. */
            EXPECT_EQ(easy_fills(b), params.back() == 'e') << id;
            // The exhaustive count grows steeply with area, so it is kept to boards of at most 25
            // squares. There the single solution must also be the one the game reported.
            if (!big) {
                std::vector<int> first;
                EXPECT_EQ(count_solutions(b, &first), 1) << id;
                EXPECT_EQ(first, sol) << id;
            }
        }
        sfree(ptext);
        sfree(name);
        g->free_params(p);
    }
}

TEST(DiagonalsGenerate, SameSeedSamePuzzleAndCliSolve)
{
    const game *g = diagonals();
    EXPECT_EQ(generate_id(g, "5x5dh", "again"), generate_id(g, "5x5dh", "again"));
    EXPECT_NE(generate_id(g, "5x5dh", "again"), generate_id(g, "5x5dh", "other"));
    std::string id = generate_id(g, "8x8dh", "cli");
    RunResult r = run_cli({"solve", "diagonals", id});
    ASSERT_EQ(r.status, 0) << r.err;
    // Keep the first line of the output without its line ending; a stray character would be read
    // as another square by grid_of_solve.
    std::string move = r.out.substr(0, r.out.find_first_of("\r\n"));
    EXPECT_TRUE(solved(parse_id(id), grid_of_solve(move))) << move;
}

TEST(DiagonalsSolve, HandMadePuzzles)
{
    std::string err;
    /* A 2x2 with every corner clue: one answer. */
    std::string move = solve_text("2x2:110121011", &err);
    // All four lines are '\', joining corners 0-4, 1-5, 3-7 and 4-8. The centre gets two touches,
    // corners 2 and 6 none and the others one, which is 110121011 read row by row.
    EXPECT_EQ(move, "SBBBB");
    /* No clues: many answers. */
    EXPECT_EQ(solve_text("2x2:i", &err), "");
    EXPECT_EQ(err, "Unable to find a unique solution for this puzzle");
    /* A centre needing four touches plus a corner forbidding its square. */
    EXPECT_EQ(solve_text("2x2:0c4d", &err), "");
    EXPECT_EQ(err, "This puzzle has no solution");
}

namespace {

struct Played {
    TestMidend tm;
    Board start;
    explicit Played(const std::string &id) : tm(diagonals()), start(parse_id(id))
    {
        tm.start(id);
    }
    /* The current grid from the history's moves, by the test's rules. */
    std::vector<int> grid()
    {
        std::vector<int> g((size_t)(start.w * start.h), 0);
        // Positions from 1 up to the current one are replayed, so undone moves drop out and the
        // latest move on a square wins. Only the first square of a move is read, which suits play
        // that changes one square at a time; a solve move does not match the pattern and is
        // skipped.
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            const char *m = midend_move_at(tm.me, i);
            char c;
            int x, y;
            if (m && std::sscanf(m, "%c%d,%d", &c, &x, &y) == 3)
                g[(size_t)(y * start.w + x)] = c == 'B' ? 1 : c == 'F' ? 2 : 0;
        }
        return g;
    }
    int ts() { return midend_tilesize(tm.me); }
    void click(int x, int y, int button)
    {
        // Half a tile of border, then x whole tiles, then half a tile to the centre. With 32 pixel
        // tiles square 1 is hit at 16 + 32 + 16 = 64.
        int px = ts() / 2 + x * ts() + ts() / 2, py = ts() / 2 + y * ts() + ts() / 2;
        midend_process_key(tm.me, px, py, button);
        // The release code is found by adding the left button's press-to-release distance, so it
        // relies on the button codes keeping the same spacing for the right button.
        midend_process_key(tm.me, px, py, button + (LEFT_RELEASE - LEFT_BUTTON));
    }
};

} // namespace

TEST(DiagonalsPlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string id = generate_id(diagonals(), "5x5de", "mouse");
    Played pl(id);
    std::vector<int> sol = grid_of_solve(solve_text(id));
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    // The counter is global and other tests may have raised it, so the difference is what gets
    // compared.
    int before = headless_completions;
    for (int s = 0; s < 25; s++) {
        // The square about to be clicked is still blank, so the model must not call the grid
        // solved before the last click.
        EXPECT_FALSE(solved(pl.start, pl.grid()));
        /* The first button gives '\' first, the second '/' first. */
        pl.click(s % 5, s / 5, sol[(size_t)s] == 1 ? LEFT_BUTTON : RIGHT_BUTTON);
    }
    EXPECT_EQ(pl.grid(), sol);
    EXPECT_TRUE(solved(pl.start, pl.grid()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);
    // Old draw calls are dropped first, so the update counted below can only come from the short
    // tick during the flash.
    pl.tm.rec.clear();
    midend_timer(pl.tm.me, 0.05F);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
    EXPECT_GT(pl.tm.rec.count("update"), 0);
    midend_timer(pl.tm.me, 5.0F);

    int pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_FALSE(solved(pl.start, pl.grid()));
    // Control-R, the redo key: it must bring back the position and the finished grid.
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(solved(pl.start, pl.grid()));

    /* Cycling: left from '\' gives '/', then blank; clicks off the grid
     * change nothing. */
    midend_process_key(pl.tm.me, 0, 0, 'u');
    // Pixel 1,1 lies in the half-tile border above and left of the grid. The history was just
    // undone by one, so an ignored click leaves it at pos - 1.
    midend_process_key(pl.tm.me, 1, 1, LEFT_BUTTON);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
}

TEST(DiagonalsPlay, CursorPlayCompletes)
{
    std::string id = generate_id(diagonals(), "5x5dh", "cursor");
    Played pl(id);
    std::vector<int> sol = grid_of_solve(solve_text(id));
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT); /* shows the cursor */
    for (int y = 0; y < 5; y++) {
        for (int x = 0; x < 5; x++) {
            // The cursor snakes through the grid: even rows run left to right, odd rows back. In
            // row 1, x = 0 means column 4, right below where row 0 ended, so one step down is
            // enough between rows.
            int xx = y % 2 ? 4 - x : x;
            midend_process_key(pl.tm.me, 0, 0,
                               sol[(size_t)(y * 5 + xx)] == 1 ? CURSOR_SELECT : CURSOR_SELECT2);
            if (x < 4)
                midend_process_key(pl.tm.me, 0, 0, y % 2 ? CURSOR_LEFT : CURSOR_RIGHT);
        }
        midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN);
    }
    EXPECT_TRUE(solved(pl.start, pl.grid()));
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
}

TEST(DiagonalsPlay, SwapButtonsAndErrorMarks)
{
    const game *g = diagonals();
    game_params *p = params_of("2x2");
    game_state *st = g->new_game(nullptr, p, "i");
    // The variable is set just while the ui is created and removed at once, so it cannot leak into
    // other tests. The swap must still hold in the later click, which shows that the ui carries
    // it.
    setenv("DIAGONALS_SWAP_BUTTONS", "1", 1);
    game_ui *ui = g->new_ui(st);
    unsetenv("DIAGONALS_SWAP_BUTTONS");
    game_drawstate *ds = g->game_new_drawstate(nullptr, st);
    g->game_set_size(nullptr, ds, p, 32);
    // With 32 pixel tiles the border is 16, so this is five pixels inside square 0,0. The size has
    // to be set on the drawstate first, as the click is located by it.
    char *m = g->interpret_move(st, ui, ds, 16 + 5, 16 + 5, LEFT_BUTTON);
    EXPECT_STREQ(m, "F0,0");
    sfree(m);
    g->game_free_drawstate(nullptr, ds);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);

    /* A diamond of four diagonals is a loop: drawn in the error colour;
     * an over-full clue too. */
    Played pl("2x2:i");
    // The lines join corners 1-3, 1-5, 3-7 and 5-7, a closed ring around the centre corner.
    midend_apply_move(pl.tm.me, "F0,0;B1,0;B0,1;F1,1");
    pl.tm.rec.clear();
    midend_force_redraw(pl.tm.me);
    int red = 0;
    for (const DrawCall &c : pl.tm.rec.of("line"))
        red += c.args.size() >= 5 && c.args[4] == 3;
    EXPECT_GT(red, 0);
    // The one clue is a 0 at corner 1, the middle of the top edge. '/' in the first square ends
    // there, giving it one touch too many, so exactly one circle must turn red.
    Played pc("2x2:a0g");
    midend_apply_move(pc.tm.me, "F0,0");
    pc.tm.rec.clear();
    midend_force_redraw(pc.tm.me);
    int redc = 0;
    for (const DrawCall &c : pc.tm.rec.of("circle"))
        redc += c.args.size() >= 5 && c.args[4] == 3;
    EXPECT_EQ(redc, 1);
}

TEST(DiagonalsInput, BadParametersDescriptionsAndMoves)
{
    const game *g = diagonals();
    // Empty or wordless text must end up below two although params_of starts from the defaults,
    // and a number too big for an int must be reported as too large and not wrap into range.
    struct PCase {
        const char *text, *error;
    } pcases[] = {
        {"1x5", "Width and height must both be at least two"},
        {"", "Width and height must both be at least two"},
        {"xx", "Width and height must both be at least two"},
        {"31x5", "Width and height must be at most 30"},
        {"99999999999999x5", "Width and height must be at most 30"},
        {"5x-3", "Width and height must both be at least two"},
    };
    for (const PCase &c : pcases) {
        game_params *p = params_of(c.text);
        const char *e = g->validate_params(p, true);
        EXPECT_STREQ(e ? e : "", c.error) << c.text;
        g->free_params(p);
    }
    game_params *p = params_of("2x2");
    // A 2x2 board needs nine corners: 'i' fits exactly, 'h' is one short and 'j' one over. Clue
    // limits follow the squares around a corner, so a 4 on the top edge fails where two is the
    // most, and a 2 at the first corner where one is. A null error means the description is valid.
    struct DCase {
        const char *desc, *error;
    } dcases[] = {
        {"i", nullptr},
        {"h", "Not enough data to fill grid"},
        {"", "Not enough data to fill grid"},
        {"j", "Too much data to fill grid"},
        {"i0", "Too much data to fill grid"},
        {"a4g", "Clue is too large for its corner"},
        {"2h", "Clue is too large for its corner"},
        {"d5d", "Invalid character in grid description"},
        {"d!d", "Invalid character in grid description"},
        {"zzzz", "Too much data to fill grid"},
    };
    for (const DCase &c : dcases) {
        const char *e = g->validate_desc(p, c.desc);
        EXPECT_STREQ(e ? e : "(ok)", c.error ? c.error : "(ok)") << c.desc;
    }
    game_state *st = g->new_game(nullptr, p, "i");
    // A move is accepted whole or not at all: a good first part does not save a bad tail, as in
    // "B0,0;;" or "B0,0;S". A solve move must have exactly four letters here, so three and five
    // are both refused.
    for (const char *move : {"", "B", "B0", "B0,", "B2,0", "B0,2", "X0,0", "B0,0;", "B0,0;;",
                             "B-1,0", "B0,0x", "B1234567890,0", "S", "SBBB", "SBBBBB",
                             "SBBBX", "B0,0;S"}) {
        game_state *r = g->execute_move(st, move);
        EXPECT_EQ(r, nullptr) << move;
        if (r)
            g->free_game(r);
    }
    // Parts apply from left to right, so the final C0,0 wipes the '\' set by the first part and
    // just the '/' at 1,1 is left in the text.
    game_state *ok = g->execute_move(st, "B0,0;F1,1;C0,0");
    ASSERT_NE(ok, nullptr);
    char *text = g->game_text_format(ok);
    EXPECT_STREQ(text, "+-+-+\n| | |\n+-+-+\n| |/|\n+-+-+\n");
    sfree(text);
    g->free_game(ok);
    g->free_game(st);
    g->free_params(p);
}

TEST(DiagonalsDraw, LargestPresetFitsTheScreen)
{
    std::string id = generate_id(diagonals(), "12x10dh", "screen");
    Played pl(id);
    EXPECT_LE(pl.tm.area_w, 320);
    EXPECT_LE(pl.tm.area_h, 240);
    /* Clue numbers need about this much room to stay readable. */
    EXPECT_GE(pl.ts(), 18);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT);
    // The last square, at the far right and bottom, so the frames checked next include drawing
    // close to the edges of the area.
    pl.click(11, 9, RIGHT_BUTTON);
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
}

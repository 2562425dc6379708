/*
 * Tests of Codebreak: generation, scoring, play through the mid-end with
 * the pointer and the keys, drawing and hostile input.
 *
 * The rules are judged by this file's own model: the code is read from the
 * description, and the guesses of the mid-end's history are scored here
 * (black by position, white by pairing off the remaining pegs).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *codebreak() { return find_game("codebreak"); }

// Palette indices compared with the fill colour of recorded circle calls. Peg colour v is drawn as
// COL_PEG1 + v - 1, so ten colours take 6 to 15 and end just below COL_BLACK.
enum { COL_READY = 3, COL_EMPTY = 5, COL_PEG1 = 6, COL_BLACK = 16, COL_WHITE = 17 };

// The defaults stand for whatever a parameter string leaves out. They match "c6p4g10Bm", which the
// encoding test expects from an empty string.
struct Params {
    int colours = 6, pegs = 4, rows = 10;
    bool blanks = false, repeats = true;
};

// Looks at each character in turn and acts on the letters it knows; digits and unknown characters
// match no branch. Lower case b and m switch an option on and capitals switch it off, so
// "c8p5g12BM" gives 8 colours, 5 pegs, 12 rows, no blanks and no repeats.
Params parse_params(const std::string &s)
{
    Params p;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (c == 'c' || c == 'p' || c == 'g') {
            // The number starts right after the letter and atoi stops at the first character that
            // is not a digit, so i need not be moved past it. A letter without digits gives 0.
            int v = std::atoi(s.c_str() + i + 1);
            (c == 'c' ? p.colours : c == 'p' ? p.pegs : p.rows) = v;
        } else if (c == 'b' || c == 'B') {
            p.blanks = c == 'b';
        } else if (c == 'm' || c == 'M') {
            p.repeats = c == 'm';
        }
    }
    return p;
}

// The description holds one byte per peg, written as two hex digits, so 8 digits give 4 pegs. The
// bytes are undone with the flag opposite to the one scramble() passes. Digits must be valid hex,
// because nothing is checked here; an odd last digit is dropped by the division.
std::vector<int> unscramble(const std::string &desc)
{
    int n = (int)desc.size() / 2;
    std::vector<unsigned char> b((size_t)n);
    for (int i = 0; i < n; i++)
        b[(size_t)i] = (unsigned char)(hexdigit_value(desc[(size_t)(2 * i)]) * 16 +
                                       hexdigit_value(desc[(size_t)(2 * i + 1)]));
    obfuscate_bitmap(b.data(), n * 8, true);
    return std::vector<int>(b.begin(), b.end());
}

// Inverse of unscramble(). Values are not checked against a colour range, which lets the
// validation test build well-formed descriptions with a peg of 0 or 7.
std::string scramble(const std::vector<int> &code)
{
    std::vector<unsigned char> b(code.begin(), code.end());
    obfuscate_bitmap(b.data(), (int)b.size() * 8, false);
    char *hex = bin2hex(b.data(), (int)b.size());
    std::string ret = hex;
    // bin2hex returns an allocated string that belongs to the caller, so it is copied into ret
    // before being freed.
    sfree(hex);
    return ret;
}

/* Black and white by pairing: exact matches first, then each remaining
 * guess peg takes one unused code peg of its colour. */
std::pair<int, int> score(const std::vector<int> &guess, const std::vector<int> &code)
{
    size_t n = code.size();
    std::vector<bool> gused(n, false), cused(n, false);
    int black = 0, white = 0;
    // Exact matches must all be taken before any white is given, or a white could use up a code
    // peg that a later hole matches. Code 1,2,1,3 against guess 1,1,2,2: hole 0 is black, the
    // second 1 pairs with code hole 2, the first 2 with code hole 1, and the last 2 finds nothing
    // left, giving 1 black and 2 white.
    for (size_t i = 0; i < n; i++)
        if (guess[i] == code[i]) {
            black++;
            gused[i] = cused[i] = true;
        }
    for (size_t i = 0; i < n; i++) {
        // Holes already scored black and blank holes (0) take no part in the white count.
        if (gused[i] || guess[i] == 0)
            continue;
        for (size_t j = 0; j < n; j++)
            if (!cused[j] && code[j] == guess[i]) {
                cused[j] = true;
                white++;
                // One guess peg may claim only one code peg; without the break a single 1 against
                // 1,1,2,2 could count twice.
                break;
            }
    }
    return {black, white};
}

/* The game as this file sees it. */
struct Model {
    Params p;
    std::vector<int> code;
    int guesses = 0;
    bool over = false, won = false;

    // Failed ASSERTs leave only this function, so a caller such as Played::model() carries on with
    // the model as it was, though the test is already marked as failed.
    void apply(const std::string &move)
    {
        if (move == "S") {
            over = true;
            return;
        }
        ASSERT_EQ(move[0], 'G') << move;
        std::vector<int> g;
        // atoi stops at a comma or at the "_" hold mark, and the inner loop then skips to the
        // comma. So "G1_,2,3_,6" is read as 1,2,3,6 and holds have no effect on the score.
        for (const char *q = move.c_str() + 1; *q;) {
            g.push_back(std::atoi(q));
            while (*q && *q != ',')
                q++;
            if (*q)
                q++;
        }
        ASSERT_EQ(g.size(), code.size()) << move;
        ASSERT_FALSE(over) << move;
        // The win is tested first, so a right guess in the last row wins instead of losing. It is
        // not added to guesses, which therefore counts wrong guesses only: one miss followed by a
        // win leaves it at 1.
        if (score(g, code).first == p.pegs) {
            over = won = true;
        } else if (++guesses == p.rows) {
            over = true;
        }
    }
};

// The id has the form "parameters:description"; the colon must be there, as its position is used
// unchecked.
Model parse_id(const std::string &id)
{
    Model m;
    size_t colon = id.find(':');
    m.p = parse_params(id.substr(0, colon));
    m.code = unscramble(id.substr(colon + 1));
    return m;
}

std::string guess_move(const std::vector<int> &g)
{
    std::string s = "G";
    for (size_t i = 0; i < g.size(); i++)
        s += (i ? "," : "") + std::to_string(g[i]);
    return s;
}

/* A wrong guess: the code with its first peg changed. */
std::vector<int> wrong_guess(const Model &m)
{
    // The first peg moves to the next colour and wraps round, so with six colours 3 becomes 4 and
    // 6 becomes 1. With at least two colours it always differs from the code. Where repeats are
    // barred, the peg that already had the new colour takes the old first one, so 1,2,3,4 becomes
    // 2,1,3,4 and stays a legal guess.
    std::vector<int> g = m.code;
    g[0] = g[0] % m.p.colours + 1;
    if (!m.p.repeats)
        for (size_t i = 1; i < g.size(); i++)
            if (g[i] == g[0])
                g[i] = m.code[0];
    return g;
}

// Runs a real mid-end beside this file's model. The start model is read from the id alone, so the
// game's own state is not consulted when a test asks who has won.
struct Played {
    TestMidend tm;
    Model start;
    explicit Played(const std::string &id) : tm(codebreak()), start(parse_id(id))
    {
        tm.start(id);
    }
    // Rebuilds the model from the start by replaying the history. Position 1 is the start, so the
    // moves sit at 1 to statepos - 1, and undone moves beyond the current position are left out. A
    // restart is an entry in the history without a guess, so it resets the model.
    Model model()
    {
        Model m = start;
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            if (midend_movetype_at(tm.me, i) == RESTART)
                m = start;
            else
                m.apply(midend_move_at(tm.me, i));
        }
        return m;
    }
    // The composed guess as text, one number per hole with 0 for empty and "_" after a held hole,
    // as in "0,3_,0,0". The encoded string is the caller's to free.
    std::string ui()
    {
        char *s = codebreak()->encode_ui(midend_ui(tm.me));
        std::string r = s;
        sfree(s);
        return r;
    }
    /* Geometry worked out here from the tile size. */
    int ts() { return midend_tilesize(tm.me); }
    // Truncated to whole pixels: a 32 pixel tile has a gap of 3 and a step of 35.
    int gap() { return (int)(ts() * 0.1); }
    int step() { return ts() + gap(); }
    int height()
    {
        // The taller of two columns decides the height in tiles: the colour pegs with gaps and
        // margin, or the guess rows with two rows extra. Six colours need 7 + 0.5 = 7.5 and ten
        // rows need 12 + 1.1 = 13.1, so at 32 pixels the height is 419.2, rounded up to 420.
        double cc = start.p.colours, r = start.p.rows;
        double a = cc + 1 + 0.1 * (cc - 1), b = r + 2 + 0.1 * (r + 1);
        return (int)std::ceil(ts() * (a > b ? a : b));
    }
    // Half a tile of border, one tile for the colour column and one tile of space before the first
    // hole.
    int guess_x() { return (int)(ts() * 0.5) + 2 * ts(); }
    // Centres the guess rows plus one further row vertically. With 32 pixel tiles and ten rows
    // this is (420 - 35 - 350) / 2 = 17.
    int guess_y() { return (height() - step() - start.p.rows * step()) / 2; }
    int row_y(int r) { return guess_y() + r * step() + ts() / 2; }
    // Gives the centre of colour c, counted from 1. The gap is added back because colours * step()
    // includes one gap after the last peg. With 32 pixel tiles, six colours and ten rows, colour 1
    // has y = (420 + 3 - 210) / 2 + 16 = 122.
    void colour_xy(int c, int *x, int *y)
    {
        *x = (int)(ts() * 0.5) + ts() / 2;
        *y = (height() + gap() - start.p.colours * step()) / 2 + (c - 1) * step() + ts() / 2;
    }
    int hole_x(int h) { return guess_x() + h * step() + ts() / 2; }
    // A point a quarter of a tile into the marker area right of the last hole; a click there
    // submits the row once it is ready.
    int markers_x() { return guess_x() + start.p.pegs * step() + ts() / 4; }
    void key(int k, int x = 0, int y = 0) { midend_process_key(tm.me, x, y, k); }
    /* Drags colour c from the colour column into hole h. */
    void drag_in(int c, int h, int row)
    {
        int x, y;
        colour_xy(c, &x, &y);
        key(MOUSE_PRESS_LEFT, x, y);
        // One drag event halfway makes the peg travel before it is dropped. The row passed must be
        // the one being composed for the drop to land in the current guess.
        key(MOUSE_DRAG_LEFT, (x + hole_x(h)) / 2, (y + row_y(row)) / 2);
        key(MOUSE_RELEASE_LEFT, hole_x(h), row_y(row));
    }
    void mouse_guess(const std::vector<int> &g, int row)
    {
        // Zeros are skipped, not cleared, so a peg held over from the last guess stays in such a
        // hole.
        for (size_t h = 0; h < g.size(); h++)
            if (g[h])
                drag_in(g[h], (int)h, row);
        key(MOUSE_PRESS_LEFT, markers_x(), row_y(row));
        key(MOUSE_RELEASE_LEFT, markers_x(), row_y(row));
    }
    /* Cursor keys: the colour cursor and the slot cursor start at the top
     * left (or wherever the last guess left them); walk them explicitly. */
    void cursor_guess(const std::vector<int> &g)
    {
        int n = (int)g.size();
        // The slot cursor has one stop per hole and one at the markers, so n + 1 steps left reach
        // hole 0 from anywhere.
        for (int i = 0; i < n + 1; i++)
            key(CURSOR_LEFT);
        for (int h = 0; h < n; h++) {
            // Going up once per colour is enough to reach colour 1, and g[h] - 1 steps down then
            // reach the wanted one. A 0 in g would therefore place colour 1, so this helper needs
            // a guess without blanks.
            for (int i = 0; i < start.p.colours; i++)
                key(CURSOR_UP);
            for (int i = 1; i < g[(size_t)h]; i++)
                key(CURSOR_DOWN);
            // Alternates between the two select keys so that both are tried for placing a peg.
            key(h % 2 ? CURSOR_SELECT2 : CURSOR_SELECT);
            key(CURSOR_RIGHT);
        }
        // The last step right moved the slot cursor from the final hole to the markers, so this
        // select submits the guess.
        key(CURSOR_SELECT);
    }
    /* Circles filled in a colour since the last clear. */
    int circles(int colour)
    {
        // Counts draw calls, not pegs on screen: a peg painted before the last clear is missing
        // and one painted twice counts twice. Tests clear the recorder just before the step they
        // measure.
        int k = 0;
        for (const DrawCall &c : tm.rec.of("circle"))
            if (c.args[3] == colour)
                k++;
        return k;
    }
};

} // namespace

TEST(CodebreakGenerate, PresetsAndOptionsGenerateValidCodes)
{
    const game *g = codebreak();
    struct Case {
        const char *params;
        int seeds;
    } cases[] = {{"c6p4g10Bm", 120}, {"c8p5g12Bm", 60}, {"c4p4g10BM", 80},
                 {"c6p4g10bm", 60}, {"c2p2g1Bm", 60}, {"c10p10g3BM", 60}};
    int scale = long_tests_wanted() ? 20 : 1;
    for (const Case &c : cases) {
        Params p = parse_params(c.params);
        for (int s = 0; s < c.seeds * scale; s++) {
            std::string seed = "gen" + std::to_string(s);
            std::string id = generate_id(g, c.params, seed);
            // The same parameters and seed must give the same id again.
            ASSERT_EQ(id, generate_id(g, c.params, seed));
            std::string desc = id.substr(id.find(':') + 1);
            ASSERT_EQ(desc.size(), (size_t)(2 * p.pegs)) << id;
            game_params *gp = g->default_params();
            g->decode_params(gp, c.params);
            ASSERT_EQ(g->validate_desc(gp, desc.c_str()), nullptr) << id;
            game_state *st = g->new_game(nullptr, gp, desc.c_str());
            g->free_game(st);
            g->free_params(gp);

            std::vector<int> code = unscramble(desc);
            // Colours start at 1, so entry 0 stays unused. The range checks below come before the
            // indexing and keep it in bounds.
            std::vector<int> seen((size_t)p.colours + 1, 0);
            for (int v : code) {
                ASSERT_GE(v, 1) << id;
                ASSERT_LE(v, p.colours) << id;
                seen[(size_t)v]++;
                if (!p.repeats) {
                    ASSERT_EQ(seen[(size_t)v], 1) << id;
                }
            }
            /* With as many colours as pegs and no repeats, every colour once. */
            if (!p.repeats && p.colours == p.pegs) {
                for (int v = 1; v <= p.colours; v++)
                    ASSERT_EQ(seen[(size_t)v], 1) << id;
            }
        }
    }
}

TEST(CodebreakGenerate, SolveShowsTheCode)
{
    for (const char *params : {"c6p4g10Bm", "c8p5g12Bm"}) {
        std::string id = generate_id(codebreak(), params, "solve");
        RunResult r = run_cli({"solve", "codebreak", id});
        ASSERT_EQ(r.status, 0) << r.err;
        // Cuts at the first carriage return or newline, so the comparison does not depend on the
        // platform's line ending.
        std::string move = r.out.substr(0, r.out.find_first_of("\r\n"));
        EXPECT_EQ(move, "S");
        RunResult pl = run_cli({"play", "codebreak", id, move});
        EXPECT_EQ(pl.status, 0) << pl.err;

        Played p(id);
        // The completion counter is shared by the whole test program, so tests compare it with an
        // earlier reading and not with zero.
        int before = headless_completions;
        p.tm.rec.clear();
        ASSERT_EQ(midend_solve(p.tm.me), nullptr);
        Model m = p.model();
        EXPECT_TRUE(m.over);
        EXPECT_FALSE(m.won);
        EXPECT_EQ(headless_completions, before);
        /* The code is drawn. */
        for (int v = 1; v <= m.p.colours; v++) {
            int want = 0;
            for (int c : m.code)
                want += c == v;
            // The colour column was painted before the clear and no guess has been made, so the
            // circles counted are those of the revealed code. For a code 3,3,1,5 this expects two
            // of colour 3 and none of colour 2.
            EXPECT_EQ(p.circles(COL_PEG1 + v - 1), want) << v;
        }
        check_frames(p.tm.rec, p.tm.area_w, p.tm.area_h);
    }
}

TEST(CodebreakRules, MarkersMatchTheTable)
{
    struct Case {
        std::vector<int> code, guess;
        int black, white;
        const char *params;
    } cases[] = {
        {{1, 2, 1, 3}, {1, 1, 2, 2}, 1, 2, "c6p4g10Bm"},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 4, 0, "c6p4g10Bm"},
        {{1, 2, 3, 4}, {4, 3, 2, 1}, 0, 4, "c6p4g10Bm"},
        {{1, 1, 1, 1}, {1, 2, 2, 2}, 1, 0, "c6p4g10Bm"},
        {{2, 2, 1, 1}, {1, 1, 2, 2}, 0, 4, "c6p4g10Bm"},
        {{1, 2, 3, 4}, {5, 6, 5, 6}, 0, 0, "c6p4g10Bm"},
        {{3, 3, 2, 5}, {3, 2, 3, 3}, 1, 2, "c6p4g10Bm"},
        /* blanks count for nothing */
        {{1, 2, 3, 4}, {0, 0, 0, 1}, 0, 1, "c6p4g10bm"},
        {{1, 2, 3, 4}, {1, 0, 0, 0}, 1, 0, "c6p4g10bm"},
        {{1, 1, 2, 2}, {0, 1, 1, 0}, 1, 1, "c6p4g10bm"},
        {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, 1, 4, "c8p5g12Bm"},
    };
    for (const Case &c : cases) {
        std::string id = std::string(c.params) + ":" + scramble(c.code);
        // Checks this file's own scorer against the table first, since the model in the other
        // tests rests on it.
        EXPECT_EQ(score(c.guess, c.code), std::make_pair(c.black, c.white));
        Played p(id);
        p.tm.rec.clear();
        // Sends the move as text, which skips the pointer and the readiness rules, so only the
        // scoring and its drawing are tested.
        ASSERT_EQ(midend_apply_move(p.tm.me, guess_move(c.guess).c_str()), nullptr);
        EXPECT_EQ(p.circles(COL_BLACK), c.black) << guess_move(c.guess);
        EXPECT_EQ(p.circles(COL_WHITE), c.white) << guess_move(c.guess);
        Model m = p.model();
        EXPECT_EQ(m.won, c.black == (int)c.code.size());
    }
}

TEST(CodebreakRules, MoveGrammar)
{
    const game *g = codebreak();
    struct Case {
        const char *params, *move;
        bool ok;
    } cases[] = {
        {"c6p4g10Bm", "G1,2,3,4", true},
        {"c6p4g10Bm", "G1_,2,3_,6", true},
        {"c6p4g10Bm", "G1,2,3", false},
        {"c6p4g10Bm", "G1,2,3,4,5", false},
        {"c6p4g10Bm", "G1,2,3,7", false},
        {"c6p4g10Bm", "G0,2,3,4", false},
        {"c6p4g10bm", "G0,0,0,4", true},
        {"c6p4g10bm", "G0,0,0,0", true},
        {"c6p4g10Bm", "G1,2,3,4x", false},
        {"c6p4g10Bm", "G1,,3,4", false},
        {"c6p4g10Bm", "G1__,2,3,4", false},
        {"c6p4g10Bm", "G-1,2,3,4", false},
        {"c6p4g10Bm", "G99999999999999999999,2,3,4", false},
        {"c6p4g10Bm", "G", false},
        {"c6p4g10Bm", "", false},
        {"c6p4g10Bm", "S", true},
        {"c6p4g10Bm", "Sx", false},
        {"c6p4g10Bm", "X1,2,3,4", false},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.params);
        // The code is all ones and no accepted guess in the table is, so each leaves the game
        // open. The "S" row is the exception: there the second "S" below is applied to a game
        // already over and must still be taken.
        std::string desc = scramble(std::vector<int>((size_t)parse_params(c.params).pegs, 1));
        game_state *st = g->new_game(nullptr, p, desc.c_str());
        game_state *r = g->execute_move(st, c.move);
        EXPECT_EQ(r != nullptr, c.ok) << c.params << " " << c.move;
        if (r) {
            /* Nothing but "S" is taken once the game is over. */
            game_state *s = g->execute_move(r, "S");
            ASSERT_NE(s, nullptr);
            // The move is well formed for these parameters, so only the finished game can be the
            // reason for refusing it.
            EXPECT_EQ(g->execute_move(s, "G1,1,1,2"), nullptr);
            g->free_game(s);
            g->free_game(r);
        }
        g->free_game(st);
        g->free_params(p);
    }
}

TEST(CodebreakPlay, MousePlayWinsAndUndoRedoWork)
{
    std::string id = generate_id(codebreak(), "c6p4g10Bm", "mouse");
    Played p(id);
    Model m = p.model();
    int before = headless_completions;
    p.mouse_guess(wrong_guess(m), 0);
    // Position 1 is the start. The four drags change only the composed guess; the click on the
    // markers makes the one move.
    EXPECT_EQ(midend_statepos(p.tm.me), 2) << "a wrong guess is one move";
    EXPECT_FALSE(p.model().over);
    p.mouse_guess(m.code, 1);
    Model now = p.model();
    EXPECT_TRUE(now.over);
    EXPECT_TRUE(now.won);
    EXPECT_EQ(now.guesses, 1);
    EXPECT_EQ(headless_completions, before + 1);
    EXPECT_FALSE(midend_is_flashing(p.tm.me)) << "no completion flash";

    /* Once over, clicks change nothing. */
    p.mouse_guess(wrong_guess(m), 1);
    EXPECT_EQ(midend_statepos(p.tm.me), 3);

    p.key('u');
    EXPECT_EQ(midend_statepos(p.tm.me), 2);
    EXPECT_FALSE(p.model().over);
    // This key redoes the undone move, taking the position from 2 back to 3.
    p.key(0x12);
    EXPECT_EQ(midend_statepos(p.tm.me), 3);
    EXPECT_TRUE(p.model().won);
}

TEST(CodebreakPlay, CursorPlayWins)
{
    std::string id = generate_id(codebreak(), "c8p5g12Bm", "keys");
    Played p(id);
    Model m = p.model();
    int before = headless_completions;
    p.cursor_guess(wrong_guess(m));
    EXPECT_EQ(midend_statepos(p.tm.me), 2);
    // The stored move carries no "_" because nothing was held, so it equals the plain text from
    // guess_move().
    EXPECT_EQ(std::string(midend_move_at(p.tm.me, 1)), guess_move(wrong_guess(m)));
    p.cursor_guess(m.code);
    EXPECT_TRUE(p.model().won);
    EXPECT_EQ(headless_completions, before + 1);
    p.key('u');
    p.key('u');
    EXPECT_EQ(midend_statepos(p.tm.me), 1);
    p.key(0x12);
    p.key(0x12);
    EXPECT_TRUE(p.model().won);
}

TEST(CodebreakPlay, LastWrongGuessLosesAndShowsTheCode)
{
    std::string id = generate_id(codebreak(), "c6p4g3Bm", "lose");
    Played p(id);
    Model m = p.model();
    int before = headless_completions;
    for (int r = 0; r < 3; r++) {
        // Checked before each of the three guesses, so the game must still be open after the first
        // and second miss.
        EXPECT_FALSE(p.model().over);
        // Cleared on every round, so after the loop only the drawing of the last guess and its
        // ending is left to count.
        p.tm.rec.clear();
        p.mouse_guess(wrong_guess(m), r);
    }
    Model now = p.model();
    EXPECT_TRUE(now.over);
    EXPECT_FALSE(now.won);
    EXPECT_EQ(headless_completions, before) << "a lost game is not completed";
    /* The last redraw showed the code: the wrong guess has code[0] changed,
     * so at least one circle of code[0]'s colour beyond the column's own. */
    int want = 0;
    for (int c : m.code)
        want += c == m.code[0];
    // The changed guess may still hold the code's first colour in other holes. For code 2,2,5,1
    // the guess is 3,2,5,1: two circles are expected from the code and one from the guess, three
    // in all.
    int in_guess = 0;
    for (int c : wrong_guess(m))
        in_guess += c == m.code[0];
    EXPECT_EQ(p.circles(COL_PEG1 + m.code[0] - 1), want + in_guess);
    check_frames(p.tm.rec, p.tm.area_w, p.tm.area_h);
}

TEST(CodebreakPlay, HeldPegsStayAndOthersEmpty)
{
    std::string id = generate_id(codebreak(), "c6p4g10Bm", "hold");
    Played p(id);
    Model m = p.model();
    std::vector<int> g = wrong_guess(m);
    for (int h = 0; h < 4; h++)
        p.drag_in(g[(size_t)h], h, 0);
    // The right button marks hole 1 as held; after the guess its peg moves on to the next row
    // while the others are emptied.
    p.key(MOUSE_PRESS_RIGHT, p.hole_x(1), p.row_y(0));
    p.key(MOUSE_RELEASE_RIGHT, p.hole_x(1), p.row_y(0));
    p.key(MOUSE_PRESS_LEFT, p.markers_x(), p.row_y(0));
    p.key(MOUSE_RELEASE_LEFT, p.markers_x(), p.row_y(0));
    ASSERT_EQ(midend_statepos(p.tm.me), 2);
    EXPECT_EQ(p.ui(), "0," + std::to_string(g[1]) + "_,0,0");
    /* Hold with the key, drop the held one with D, and undo brings back
     * the guess's holds. */
    p.key(CURSOR_RIGHT);
    // The same key that sets a hold releases it: the peg stays and only its "_" goes.
    p.key('h');
    EXPECT_EQ(p.ui(), "0," + std::to_string(g[1]) + ",0,0");
    p.key('d');
    EXPECT_EQ(p.ui(), "0,0,0,0");
    p.key('u');
    // Undo and redo return to the position after the guess, and the composed row is set up again
    // from that guess, so the changes made with h and d are gone.
    p.key(0x12);
    EXPECT_EQ(p.ui(), "0," + std::to_string(g[1]) + "_,0,0");
    /* Dragging a peg out of its hole onto nothing empties the hole. */
    p.key(MOUSE_PRESS_LEFT, p.hole_x(1), p.row_y(1));
    p.key(MOUSE_RELEASE_LEFT, 2, 2);
    // The hold mark belongs to the hole, not the peg, so it outlives the removed peg.
    EXPECT_EQ(p.ui(), "0,0_,0,0");
    /* A peg of an earlier guess can be dragged down. */
    p.key(MOUSE_PRESS_LEFT, p.hole_x(3), p.row_y(0));
    p.key(MOUSE_RELEASE_LEFT, p.hole_x(2), p.row_y(1));
    EXPECT_EQ(p.ui(), "0,0_," + std::to_string(g[3]) + ",0");
}

/* Restarting (the SELECT button) after a win, or undoing back to the
 * start, leaves no peg of the finished or undone guesses in the first
 * row: with no guess made there is nothing to hold. */
TEST(CodebreakPlay, StartPositionReachedAgainHoldsNoPegs)
{
    std::string id = generate_id(codebreak(), "c6p4g10Bm", "restart");
    Played p(id);
    Model m = p.model();
    std::vector<int> g = wrong_guess(m);
    for (int h = 0; h < 4; h++)
        p.drag_in(g[(size_t)h], h, 0);
    // The slot cursor has not been moved, so this holds hole 0.
    p.key('h');
    p.key(MOUSE_PRESS_LEFT, p.markers_x(), p.row_y(0));
    p.key(MOUSE_RELEASE_LEFT, p.markers_x(), p.row_y(0));
    ASSERT_EQ(p.ui(), std::to_string(g[0]) + "_,0,0,0");
    for (int h = 1; h < 4; h++)
        p.drag_in(m.code[(size_t)h], h, 1);
    p.drag_in(m.code[0], 0, 1);
    p.key(MOUSE_PRESS_LEFT, p.markers_x(), p.row_y(1));
    p.key(MOUSE_RELEASE_LEFT, p.markers_x(), p.row_y(1));
    ASSERT_TRUE(p.model().won);

    p.tm.rec.clear();
    midend_restart_game(p.tm.me);
    // A full redraw after the clear paints the colour column once, so any count above 1 below
    // would reveal a peg left in a hole.
    midend_force_redraw(p.tm.me);
    EXPECT_FALSE(p.model().over);
    EXPECT_EQ(p.ui(), "0,0,0,0");
    /* Only the colour column shows pegs. */
    for (int c = 1; c <= 6; c++)
        EXPECT_EQ(p.circles(COL_PEG1 + c - 1), 1) << c;
    /* The first guess still starts from nothing and can be made. */
    p.mouse_guess(g, 0);
    // The last move sits one before the position count. Its text has no "_", so the hold on hole 0
    // from before the restart is gone as well.
    EXPECT_EQ(midend_move_at(p.tm.me, midend_statepos(p.tm.me) - 1), guess_move(g));

    /* Undoing the only guess back to the start empties its holds too. */
    p.key('h');
    p.drag_in(g[1], 1, 1);
    p.key('u');
    EXPECT_EQ(p.ui(), "0,0,0,0");
}

// Composing a guess is stricter than the move text: with blanks allowed an all-empty row is not
// ready here, although MoveGrammar takes "G0,0,0,0".
TEST(CodebreakPlay, ReadinessFollowsBlanksAndDuplicates)
{
    struct Case {
        const char *params;
        std::vector<int> pegs; /* 0 leaves a hole empty */
        bool ready;
    } cases[] = {
        {"c6p4g10bm", {0, 0, 0, 3}, true},
        {"c6p4g10Bm", {0, 0, 0, 3}, false},
        {"c6p4g10Bm", {1, 2, 3, 3}, true},
        {"c6p4g10BM", {1, 2, 3, 3}, false},
        {"c6p4g10BM", {1, 2, 3, 4}, true},
        {"c6p4g10bm", {0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        std::string id = generate_id(codebreak(), c.params, "ready");
        Played p(id);
        for (size_t h = 0; h < c.pegs.size(); h++)
            if (c.pegs[h])
                p.drag_in(c.pegs[h], (int)h, 0);
        p.tm.rec.clear();
        // The recorder was just cleared, so a key that causes a redraw is needed before the ready
        // markers can be counted.
        p.key(CURSOR_RIGHT); /* redraw with the cursor shown */
        EXPECT_EQ(p.circles(COL_READY) > 0, c.ready) << c.params;
        /* The slot cursor reaches the marker area only when ready. */
        for (int i = 0; i < 5; i++)
            p.key(CURSOR_RIGHT);
        // Six steps right are more than the four holes need. If the row is not ready the cursor
        // stops at the last hole, and select places a peg there without making a move.
        p.key(CURSOR_SELECT);
        EXPECT_EQ(midend_statepos(p.tm.me), c.ready ? 2 : 1) << c.params;
    }
}

// The sets include both ends of the permitted sizes: ten colours with fifty rows, and two colours,
// two pegs and a single row.
TEST(CodebreakDraw, StartDragAndEndFramesStayInside)
{
    for (const char *params : {"c6p4g10Bm", "c8p5g12Bm", "c10p10g50BM", "c2p2g1Bm"}) {
        std::string id = generate_id(codebreak(), params, "draw");
        Played p(id);
        check_frames(p.tm.rec, p.tm.area_w, p.tm.area_h);
        EXPECT_GT(p.tm.rec.count("update"), 0);

        /* A drag, also to the very corners, where the peg is kept inside. */
        int x, y;
        p.colour_xy(1, &x, &y);
        p.tm.rec.clear();
        p.key(MOUSE_PRESS_LEFT, x, y);
        for (auto pt : {std::make_pair(0, 0), std::make_pair(p.tm.area_w - 1, p.tm.area_h - 1),
                        std::make_pair(p.tm.area_w / 2, p.tm.area_h / 2)})
            p.key(MOUSE_DRAG_LEFT, pt.first, pt.second);
        check_frames(p.tm.rec, p.tm.area_w, p.tm.area_h);
        // Shows that the background saved under the dragged peg was put back as it moved.
        EXPECT_GT(p.tm.rec.count("blitter_load"), 0);
        p.key(MOUSE_RELEASE_LEFT, p.hole_x(0), p.row_y(0));

        /* Labels, cursor and the end of the game. */
        p.tm.rec.clear();
        p.key('l');
        p.key(CURSOR_DOWN);
        EXPECT_GT(p.tm.rec.count("text"), 0);
        midend_solve(p.tm.me);
        check_frames(p.tm.rec, p.tm.area_w, p.tm.area_h);
        /* There is no animation and no flash to draw. */
        EXPECT_FALSE(midend_is_animating(p.tm.me));
        EXPECT_FALSE(midend_is_flashing(p.tm.me));

        p.tm.rec.clear();
        midend_force_redraw(p.tm.me);
        check_frames(p.tm.rec, p.tm.area_w, p.tm.area_h);
    }
}

TEST(CodebreakParams, EncodingPresetsAndConfig)
{
    const game *g = codebreak();
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"", "c6p4g10Bm"},
        {"c8p5g12", "c8p5g12Bm"},
        {"c3bM", "c3p4g10bM"},
        {"xyzg7 p3", "c6p3g7Bm"},
        {"c-2", "c0p4g10Bm"}, /* a sign starts no number: read as 0 */
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.in);
        char *e = g->encode_params(p, false);
        EXPECT_STREQ(e, c.out) << c.in;
        sfree(e);
        g->free_params(p);
    }
    const char *names[] = {"Standard", "Super"}, *enc[] = {"c6p4g10Bm", "c8p5g12Bm"};
    // The third pass checks that the list ends after two presets. It must leave the loop at once,
    // since name and p are not set then.
    for (int i = 0; i < 3; i++) {
        char *name;
        game_params *p;
        if (i == 2) {
            EXPECT_FALSE(g->game_fetch_preset(i, &name, &p));
            break;
        }
        ASSERT_TRUE(g->game_fetch_preset(i, &name, &p));
        EXPECT_STREQ(name, names[i]);
        char *e = g->encode_params(p, true);
        EXPECT_STREQ(e, enc[i]);
        config_item *cfg = g->game_configure(p);
        EXPECT_STREQ(cfg[0].name, "Colours");
        EXPECT_STREQ(cfg[4].name, "Allow duplicates");
        // Turning the parameters into dialog items and back must lose nothing, so both encodings
        // have to agree.
        game_params *q = g->custom_params(cfg);
        char *e2 = g->encode_params(q, true);
        EXPECT_STREQ(e2, e);
        sfree(e2);
        sfree(e);
        g->free_params(q);
        free_cfg(cfg);
        g->free_params(p);
        sfree(name);
    }
}

// The limits are inclusive: 20 pegs and 50 guesses pass with repeats allowed, while 21 and 51 are
// refused. With "c10p20g50M" the sizes are fine and only the ban on repeats is left to object.
TEST(CodebreakParams, ValidationMessages)
{
    const game *g = codebreak();
    const std::vector<ParamMessage> cases = {
        {"c1p4g10", "Trivial solutions are uninteresting"},
        {"c6p1g10", "Trivial solutions are uninteresting"},
        {"c11p4g10", "Too many colours"},
        {"c6p4g0", "Must have at least one guess"},
        {"c4p5g10M", "Disallowing multiple colours requires at least as many colours as pegs"},
        {"c4p5g10m", nullptr},
        {"c10p21g10", "Too many pegs"},
        {"c10p2000000000g10", "Too many pegs"},
        {"c10p20g51", "Too many guesses"},
        {"c10p20g50M", "Disallowing multiple colours requires at least as many colours as pegs"},
        {"c10p20g50m", nullptr},
    };
    expect_param_messages(g, cases);

    // The default parameters have four pegs and six colours, so a description needs exactly 8 hex
    // digits with values 1 to 6. The last two entries keep that length but end in a character that
    // is not a hex digit, so they must fail as corrupted, not as too short.
    game_params *p = g->default_params();
    struct Desc {
        std::string desc;
        const char *error;
    } descs[] = {
        {scramble({1, 2, 3, 6}), nullptr},
        {scramble({1, 2, 3}), "Game description is wrong length"},
        {scramble({1, 2, 3, 4, 5}), "Game description is wrong length"},
        {"", "Game description is wrong length"},
        {std::string(100000, 'a'), "Game description is wrong length"},
        {scramble({1, 2, 3, 7}), "Game description is corrupted"},
        {scramble({0, 2, 3, 4}), "Game description is corrupted"},
        {scramble({1, 2, 3, 4}).substr(0, 7) + "g", "Game description is corrupted"},
        {scramble({1, 2, 3, 4}).substr(0, 7) + " ", "Game description is corrupted"},
    };
    for (const Desc &d : descs) {
        const char *e = g->validate_desc(p, d.desc.c_str());
        if (d.error) {
            EXPECT_STREQ(e, d.error) << d.desc.substr(0, 20);
        } else {
            EXPECT_EQ(e, nullptr) << d.desc;
        }
    }
    g->free_params(p);
}

TEST(CodebreakParams, SaveAndLoadKeepsPositionAndComposedGuess)
{
    std::string id = generate_id(codebreak(), "c6p4g10Bm", "save");
    Played p(id);
    Model m = p.model();
    p.mouse_guess(wrong_guess(m), 0);
    // This peg is not submitted, so it is part of no move; it survives only if the composed guess
    // is saved along with the history.
    p.drag_in(2, 3, 1);
    std::string data = serialise(p.tm.me);
    TestMidend other(codebreak());
    ASSERT_EQ(deserialise(other.me, data), nullptr);
    // Saving the loaded game must give the very same bytes, which covers more than the position
    // and guess checked below.
    EXPECT_EQ(serialise(other.me), data);
    EXPECT_EQ(midend_statepos(other.me), 2);
    char *s = codebreak()->encode_ui(midend_ui(other.me));
    EXPECT_STREQ(s, "0,0,0,2");
    sfree(s);
}

TEST(CodebreakParams, HostileInputNeverCrashes)
{
    const game *g = codebreak();
    // A fixed seed repeats the same texts on every run, so a failure can be reproduced.
    random_state *rs = random_new("fuzz", 4);
    // The characters the parsers know, mixed with a space, a control byte and a byte above 127,
    // which is negative where char is signed.
    const char alphabet[] = "0123456789abcdefABCDEFcpgbBmMGS_,.-+ \x01\xff";
    game_params *p = g->default_params();
    std::string desc = scramble({1, 2, 3, 4});
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    game_ui *ui = g->new_ui(st);
    HostileText h;
    h.alphabet = alphabet;
    h.full_params = false;
    /* Parameters the text set, with a description cut to their length. */
    h.on_params = [g](const game_params *q, const std::string &s) {
        // The peg count is read from the encoded text, as game_params is not looked into here.
        // Cutting the text to two digits per peg gets it past the length check more often, so the
        // check of the contents is reached too.
        char *e = g->encode_params(q, true);
        std::string d = s.substr(0, (size_t)(2 * parse_params(e).pegs));
        sfree(e);
        // A null result means the description is valid; new_game is called only then, as it
        // expects checked input.
        if (!g->validate_desc(q, d.c_str())) {
            game_state *t = g->new_game(nullptr, q, d.c_str());
            g->free_game(t);
        }
    };
    feed_hostile_text(g, p, st, ui, h, rs);
    // One number of 100000 digits, far beyond the range of an int, and with no commas; it must be
    // refused.
    std::string longmove = "G" + std::string(100000, '1');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

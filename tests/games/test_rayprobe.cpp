/*
 * Tests of Rayprobe: generation, ray paths, verdicts, play through the
 * mid-end, drawing and hostile input.
 *
 * Ray results are judged with this file's own model of the box (parse the
 * description, trace rays), and what the game shows is read back from its
 * drawing: the texts in the ring cells and the status line.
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

// Checks the game's ray results, verdicts, play and drawing against an independent ball-box model.
// Ids are built with make_id or generated, parse_id turns them into a Box, and Played starts the
// same id in a mid-end beside that Box. Tests send moves, clicks or keys to the mid-end, then read
// the recorded drawing back through status and ring, which check_ring compares with Box::trace.
// Some tests call the game's functions directly to check parameters, descriptions, move syntax and
// return values. The drawing recording is shared state, so a test clears it before looking for
// shapes that belong to one step.
const game *rayprobe() { return find_game("rayprobe"); }

// Negative so that they cannot collide with an exit ray, which is numbered from 0. The value -1 is
// also avoided because ray_of returns it when nothing matches.
const int HIT = -2, REFLECT = -3;

/* A box as the test sees it: balls at 1-based cells. */
struct Box {
    int w = 0, h = 0;
    // Holds 1-based cells, while the description stores 0-based bytes. As a set it merges
    // duplicates, so its size falls below the encoded ball count when two balls share a cell.
    std::set<std::pair<int, int>> balls;

    bool ball(int x, int y) const { return balls.count({x, y}) != 0; }
    int rays() const { return 2 * (w + h); }

    /* Entry cell and step of ray n, walking the ring clockwise from the
     * top-left: top row rightwards, right side down, bottom leftwards,
     * left side up. */
    void entry(int n, int &x, int &y, int &dx, int &dy) const
    {
        // In a 5 by 5 box the four branches cover rays 0-4, 5-9, 10-14 and 15-19. Ray 5 starts at
        // (6, 1) heading left, ray 10 at (5, 6) heading up, and ray 19 at (0, 1) heading right.
        if (n < w) {
            x = n + 1, y = 0, dx = 0, dy = 1;
        } else if (n < w + h) {
            x = w + 1, y = n - w + 1, dx = -1, dy = 0;
        } else if (n < 2 * w + h) {
            x = w - (n - w - h), y = h + 1, dx = 0, dy = -1;
        } else {
            x = 0, y = h - (n - 2 * w - h), dx = 1, dy = 0;
        }
    }
    // Inverts entry by trying each ray in turn, so the two cannot disagree about the numbering.
    // Corners belong to no ray and give -1; trace cannot ask for one, because a ray leaves an
    // inside cell by a single horizontal or vertical step.
    int ray_of(int x, int y) const
    {
        for (int n = 0; n < rays(); n++) {
            int ex, ey, dx, dy;
            entry(n, ex, ey, dx, dy);
            if (ex == x && ey == y)
                return n;
        }
        return -1;
    }

    /* HIT, REFLECT or the exit ray. */
    int trace(int n) const
    {
        int x, y, dx, dy;
        entry(n, x, y, dx, dy);
        /* The sides of the step: left of (dx, dy) is (dy, -dx). */
        auto ahead = [&](int side) {
            // Since y grows downwards, a ray going down (0, 1) has its left at (1, 0), which is
            // the right side of the screen. Both values are computed on each call because the
            // lambda captures dx and dy by reference and must follow every turn.
            int lx = dy, ly = -dx;
            return ball(x + dx + side * lx, y + dy + side * ly);
        };
        if (ahead(0))
            return HIT;
        // Tested once, before the ray enters. The loop steps forward before it looks, so a ball
        // diagonally beside the entry would already be level with the ray and go unnoticed. Ball
        // (1, 1) thus turns back ray 1, which enters at (2, 0).
        if (ahead(1) || ahead(-1))
            return REFLECT;
        // The step comes before the bounds test because the ray starts on the ring, outside the
        // box; testing first would report the entry itself as an exit. With a ball at (3, 3), ray
        // 1 goes down to (2, 2), sees the ball ahead on its left, turns to (-1, 0) and leaves at
        // (0, 2), which is ray 18.
        for (;;) {
            x += dx;
            y += dy;
            if (x < 1 || x > w || y < 1 || y > h) {
                int m = ray_of(x, y);
                // Coming out where it went in counts as a reflection, not as a pair of a ray with
                // itself. Balls at (3, 3) and (1, 3) turn ray 1 twice at (2, 2) and send it back
                // up to (2, 0).
                return m == n ? REFLECT : m;
            }
            // Turning does not move the ray, so the new direction must be examined from the same
            // cell before the next step. Up to five turns are allowed here before the guard gives
            // up.
            for (int guard = 0;; guard++) {
                if (guard > 4)
                    return -100; /* a loop: the model's own fault */
                if (ahead(0))
                    return HIT;
                // Both components are saved first, because each turn assigns dx and then needs its
                // old value to compute dy.
                int odx = dx, ody = dy;
                if (ahead(1)) { /* ball ahead-left: turn right */
                    dx = -ody, dy = odx;
                } else if (ahead(-1)) { /* ahead-right: turn left */
                    dx = ody, dy = -odx;
                } else {
                    break;
                }
            }
        }
    }
};

// Writes the width, the height and then one 0-based x, y pair per ball, two hex digits to a byte.
// Nothing is checked or merged, which lets the description tests encode duplicate balls, balls off
// the grid and a wrong size.
std::string make_desc(int w, int h, const std::vector<std::pair<int, int>> &balls)
{
    std::vector<unsigned char> b;
    b.push_back((unsigned char)w);
    b.push_back((unsigned char)h);
    for (auto &p : balls) {
        b.push_back((unsigned char)(p.first - 1));
        b.push_back((unsigned char)(p.second - 1));
    }
    // The last argument is false for encoding; parse_id passes true to undo it. The length is
    // given in bits, hence the factor of 8.
    obfuscate_bitmap(b.data(), (int)b.size() * 8, false);
    char *hex = bin2hex(b.data(), (int)b.size());
    std::string ret = hex;
    sfree(hex);
    return ret;
}

std::string make_id(int w, int h, int mn, int mx, const std::vector<std::pair<int, int>> &balls)
{
    return "w" + std::to_string(w) + "h" + std::to_string(h) + "m" + std::to_string(mn) + "M" +
        std::to_string(mx) + ":" + make_desc(w, h, balls);
}

/* "wXhYmAMB:desc" into a box. */
Box parse_id(const std::string &id)
{
    // The box size comes from the first two decoded bytes, not from the parameters before the
    // colon. Three balls make 2 + 6 = 8 bytes, or 16 hex digits.
    Box b;
    size_t colon = id.find(':');
    std::string desc = id.substr(colon + 1);
    unsigned char *bin = hex2bin(desc.c_str(), (int)desc.size() / 2);
    int len = (int)desc.size() / 2;
    obfuscate_bitmap(bin, len * 8, true);
    b.w = bin[0];
    b.h = bin[1];
    for (int i = 2; i + 1 < len; i += 2)
        b.balls.insert({bin[i] + 1, bin[i + 1] + 1});
    sfree(bin);
    return b;
}

// The search is case-sensitive, so 'm' finds the minimum and 'M' the maximum in "w8h8m3M6". atoi
// stops at the next letter, and a letter that is absent gives -1.
int params_field(const std::string &id, char c)
{
    size_t p = id.find(c);
    return p == std::string::npos ? -1 : std::atoi(id.c_str() + p + 1);
}

/* A puzzle under play, read back through its drawing. */
struct Played {
    TestMidend tm;
    Box box;
    explicit Played(const std::string &id) : tm(rayprobe()), box(parse_id(id)) { tm.start(id); }
    int ts() { return midend_tilesize(tm.me); }
    // Gives the centre of a cell: half a tile of border, then whole tiles, then half a tile. Cell
    // 0 and cell w + 1 (h + 1 vertically) are the ring. The same value serves for clicking and for
    // matching drawn texts by position.
    int px(int cell) { return ts() / 2 + cell * ts() + ts() / 2; }
    void click(int x, int y, int button = MOUSE_PRESS_LEFT)
    {
        midend_process_key(tm.me, px(x), px(y), button);
        // Relies on each release code being its press code plus 6. The release is sent as well
        // because the pointer highlight lasts while the button is held.
        midend_process_key(tm.me, px(x), px(y), button + 6);
    }
    void finish_anim() { midend_timer(tm.me, 0.25F); }
    std::string status()
    {
        // Reads what was drawn, not the game state: after the recording is cleared this is an
        // empty string until a status line is drawn again.
        auto s = tm.rec.status_texts();
        return s.empty() ? "" : s.back();
    }
    const char *apply(const std::string &m) { return midend_apply_move(tm.me, m.c_str()); }
    /* Text and colour shown in every ring cell, by ray number. */
    std::vector<std::pair<std::string, int>> ring()
    {
        // Texts recorded earlier would otherwise still fill cells that are now blank, such as a
        // ray whose red reveal has been withdrawn. The forced redraw then makes the drawing
        // complete again, since an ordinary one may skip unchanged cells.
        tm.rec.clear();
        midend_force_redraw(tm.me);
        std::map<std::pair<int, int>, std::pair<std::string, int>> at;
        // Texts are keyed by their exact position, so ones drawn elsewhere are never looked up by
        // the loop below. The sixth argument is the colour.
        for (const DrawCall &c : tm.rec.of("text"))
            at[{c.args[0], c.args[1]}] = {c.text, c.args[5]};
        // Rays without a text keep the default entry, an empty string, which callers take to mean
        // that the ray is not shown.
        std::vector<std::pair<std::string, int>> ret((size_t)box.rays());
        for (int n = 0; n < box.rays(); n++) {
            int x, y, dx, dy;
            box.entry(n, x, y, dx, dy);
            auto it = at.find({px(x), px(y)});
            if (it != at.end())
                ret[(size_t)n] = it->second;
        }
        return ret;
    }
};

/* Ring texts agree with the model for every shown ray: "H", "R", or one
 * pair number shared by exactly the entry and the exit. */
void check_ring(const Box &box, const std::vector<std::pair<std::string, int>> &ring)
{
    // Collects the rays under each number. Comparing entry with exit alone would not notice one
    // number used for two different pairs; that gives four rays under one key and fails the size
    // check.
    std::map<std::string, std::vector<int>> pairs;
    for (int n = 0; n < box.rays(); n++) {
        const std::string &t = ring[(size_t)n].first;
        if (t.empty())
            continue;
        int r = box.trace(n);
        SCOPED_TRACE("ray " + std::to_string(n));
        if (r == HIT)
            EXPECT_EQ(t, "H");
        else if (r == REFLECT)
            EXPECT_EQ(t, "R");
        else {
            EXPECT_EQ(t, ring[(size_t)r].first);
            pairs[t].push_back(n);
        }
    }
    for (auto &p : pairs)
        EXPECT_EQ(p.second.size(), 2u) << "pair " << p.first;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Ray paths.                                                             */

TEST(RayprobeRays, TableOfArrangements)
{
    struct Case {
        std::vector<std::pair<int, int>> balls;
        int ray, result;
        const char *what;
    };
    // Each result follows from the 5 by 5 numbering. For the detour, ray 1 reaches (2, 1), sees
    // (1, 2) ahead on its right, turns towards +x and runs along the top row to (6, 1), which is
    // ray 5. The ball at (3, 3) is never next to that path.
    const Case cases[] = {
        {{}, 0, 14, "empty box: straight down"},
        {{}, 5, 19, "empty box: straight left"},
        {{}, 10, 4, "empty box: straight up"},
        {{}, 15, 9, "empty box: straight right"},
        {{{1, 1}}, 0, HIT, "ball right in front"},
        {{{1, 1}}, 19, HIT, "ball right in front, from the left"},
        {{{1, 1}}, 1, REFLECT, "ball diagonally beside the entry"},
        {{{1, 1}}, 18, REFLECT, "ball diagonally beside the entry, from the left"},
        {{{3, 3}}, 1, 18, "single deflection"},
        {{{3, 3}}, 2, HIT, "hit down the column"},
        {{{3, 3}}, 7, HIT, "hit along the row"},
        {{{2, 3}, {4, 3}}, 2, REFLECT, "two balls ahead turn it back"},
        {{{2, 3}, {4, 3}}, 0, 18, "deflected out of the side"},
        {{{3, 3}, {1, 3}}, 1, REFLECT, "two deflections back to the entry"},
        {{{4, 3}, {1, 2}}, 2, HIT, "hit after a deflection"},
        {{{3, 3}, {1, 2}}, 1, 5, "detour at the first cell"},
        {{{3, 2}}, 5, 3, "deflected up out of the top"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The range 0 to 3 lets one set of parameters cover the empty box as well as the one- and
        // two-ball layouts.
        std::string id = make_id(5, 5, 0, 3, c.balls);
        Box box = parse_id(id);
        EXPECT_EQ(box.trace(c.ray), c.result);
        Played pl(id);
        ASSERT_EQ(pl.apply("F" + std::to_string(c.ray)), nullptr);
        auto ring = pl.ring();
        // This is the first ray fired in a fresh game, so a pair must get number 1.
        std::string want = c.result == HIT ? "H" : c.result == REFLECT ? "R" : "1";
        EXPECT_EQ(ring[(size_t)c.ray].first, want);
        if (c.result >= 0) {
            EXPECT_EQ(ring[(size_t)c.result].first, "1");
        }
        check_ring(box, ring);
        /* Firing it again, or its exit, is refused. */
        EXPECT_NE(pl.apply("F" + std::to_string(c.ray)), nullptr);
        if (c.result >= 0) {
            EXPECT_NE(pl.apply("F" + std::to_string(c.result)), nullptr);
        }
    }
}

TEST(RayprobeRays, RandomLayoutsAgreeWithTheModel)
{
    /* Crowded boxes give many deflections; every ray is fired. */
    random_state *rs = random_new("layouts", 7);
    for (int t = 0; t < 30; t++) {
        int w = 3 + (int)random_upto(rs, 5), h = 3 + (int)random_upto(rs, 5);
        // Gives 1 to w * h / 3 balls: at most 3 in a 3 by 3 box and 16 in a 7 by 7 one. This
        // leaves enough free cells for the loop below, which draws until it has n different cells.
        int n = 1 + (int)random_upto(rs, (unsigned long)(w * h / 3));
        std::set<std::pair<int, int>> s;
        while ((int)s.size() < n)
            s.insert({1 + (int)random_upto(rs, (unsigned long)w), 1 + (int)random_upto(rs, (unsigned long)h)});
        std::vector<std::pair<int, int>> balls(s.begin(), s.end());
        std::string id = make_id(w, h, n, n, balls);
        SCOPED_TRACE(id);
        Played pl(id);
        for (int r = 0; r < pl.box.rays(); r++)
            pl.apply("F" + std::to_string(r)); /* exits of earlier rays are refused */
        auto ring = pl.ring();
        int pairs = 0;
        for (int r = 0; r < pl.box.rays(); r++) {
            EXPECT_FALSE(ring[(size_t)r].first.empty()) << "ray " << r;
            EXPECT_NE(pl.box.trace(r), -100);
            // Both ends of a pair are counted, so the number of pairs is half of this.
            pairs += pl.box.trace(r) >= 0;
        }
        check_ring(pl.box, ring);
        /* Pair numbers count up from 1 in firing order. */
        for (int k = 1; k <= pairs / 2; k++)
            EXPECT_EQ(std::count_if(ring.begin(), ring.end(),
                                    [&](auto &p) { return p.first == std::to_string(k); }), 2);
    }
    random_free(rs);
}

/* ---------------------------------------------------------------------- */
/* Generation and the solve.                                              */

TEST(RayprobeGenerate, EveryPresetGeneratesWithinItsBallRange)
{
    const game *g = rayprobe();
    std::vector<std::string> presets = preset_params(rayprobe());
    // The order matters too: the parameter test fetches presets by index and expects 8x8 with 3 to
    // 6 balls at index 2.
    ASSERT_EQ(presets, (std::vector<std::string>{"w5h5m3M3", "w8h8m5M5", "w8h8m3M6",
                                                 "w10h10m5M5", "w10h10m4M10"}));
    int nseeds = long_tests_wanted() ? 1000 : 60;
    for (const std::string &params : presets) {
        int mn = params_field(params, 'm'), mx = params_field(params, 'M');
        std::set<int> counts;
        game_params *p = g->default_params();
        g->decode_params(p, params.c_str());
        for (int s = 0; s < nseeds * (params == "w5h5m3M3" ? 3 : 1); s++) {
            std::string id = generate_id(g, params, "sweep-" + std::to_string(s));
            SCOPED_TRACE(id);
            ASSERT_FALSE(id.empty());
            std::string desc = id.substr(id.find(':') + 1);
            ASSERT_EQ(g->validate_desc(p, desc.c_str()), nullptr);
            Box box = parse_id(id);
            // Taken from the description length and not from the box, whose set hides duplicates.
            // 16 digits are 8 bytes, less 2 for the size, which leaves 3 balls. A set smaller than
            // this means that two balls share a cell.
            int count = ((int)desc.size() / 2 - 2) / 2;
            EXPECT_EQ((int)box.balls.size(), count) << "two balls in one cell";
            EXPECT_GE(count, mn);
            EXPECT_LE(count, mx);
            counts.insert(count);
            for (auto &b : box.balls) {
                EXPECT_TRUE(b.first >= 1 && b.first <= box.w && b.second >= 1 && b.second <= box.h);
            }
            game_state *st = g->new_game(nullptr, p, desc.c_str());
            ASSERT_NE(st, nullptr);
            /* The solve gives the final verdict on no marks: every ray an
             * empty box would get wrong is revealed with its real result. */
            char *move = g->solve_game(st, st, nullptr, nullptr);
            ASSERT_STREQ(move, "S");
            sfree(move);
            g->free_game(st);
        }
        // Only presets with a real range can vary. The bound lets one count be missing: of the
        // four counts from 3 to 6, three must turn up, and of the seven from 4 to 10, six.
        if (mn < mx && nseeds >= 50) {
            EXPECT_GE((int)counts.size(), mx - mn) << params << " draws few counts";
        }
        g->free_params(p);
    }
}

TEST(RayprobeGenerate, MarkingTheBallsIsCorrectAndSolveRevealsThem)
{
    int nseeds = long_tests_wanted() ? 500 : 50;
    for (const std::string &params : preset_params(rayprobe())) {
        for (int s = 0; s < nseeds; s++) {
            std::string id = generate_id(rayprobe(), params, "play-" + std::to_string(s));
            SCOPED_TRACE(id);
            {
                Played pl(id);
                for (auto &b : pl.box.balls)
                    ASSERT_EQ(pl.apply("T" + std::to_string(b.first) + "," + std::to_string(b.second)), nullptr);
                EXPECT_EQ(pl.status(), "Click button to verify guesses.");
                ASSERT_EQ(pl.apply("R"), nullptr);
                EXPECT_EQ(pl.status(), "CORRECT!");
                EXPECT_TRUE(midend_is_flashing(pl.tm.me));
                /* Once over, only the solve is still taken. */
                EXPECT_NE(pl.apply("T1,1"), nullptr);
                EXPECT_NE(pl.apply("F0"), nullptr);
            }
            {
                Played pl(id);
                ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
                midend_redraw(pl.tm.me);
                EXPECT_EQ(pl.status(), "0 wrong and " + std::to_string(pl.box.balls.size()) +
                          " missed balls.");
                EXPECT_FALSE(midend_is_flashing(pl.tm.me));
                // With no marks, the player's guess is equivalent to an empty box. The rays that
                // contradict it are therefore those whose true result differs from a trace through
                // the empty box; these must be shown and the others left blank.
                Box empty = pl.box;
                empty.balls.clear();
                auto ring = pl.ring();
                check_ring(pl.box, ring);
                for (int r = 0; r < pl.box.rays(); r++) {
                    bool differs = pl.box.trace(r) != empty.trace(r);
                    EXPECT_EQ(!ring[(size_t)r].first.empty(), differs) << "ray " << r;
                    if (differs) {
                        EXPECT_EQ(ring[(size_t)r].second, 9) << "revealed rays are red";
                    }
                }
            }
        }
    }
}

TEST(RayprobeGenerate, SameSeedSamePuzzleAndCommandLineSolve)
{
    for (const std::string &params : preset_params(rayprobe())) {
        std::string a = generate_id(rayprobe(), params, "fixed");
        EXPECT_EQ(a, generate_id(rayprobe(), params, "fixed"));
        EXPECT_NE(a, generate_id(rayprobe(), params, "other"));
    }
    std::string id = generate_id(rayprobe(), "w5h5m3M3", "cli");
    RunResult r = run_cli({"solve", "rayprobe", id});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the start of the output is compared, so whatever follows the move line is not
    // constrained.
    EXPECT_EQ(r.out.substr(0, 2), "S\n");
    /* The verdict on the true layout through the command line's play. */
    Box box = parse_id(id);
    std::vector<std::string> args{"play", "rayprobe", id};
    for (auto &b : box.balls)
        args.push_back("T" + std::to_string(b.first) + "," + std::to_string(b.second));
    args.push_back("R");
    r = run_cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
}

/* ---------------------------------------------------------------------- */
/* Verdicts.                                                              */

TEST(RayprobeVerdict, IndistinguishableLayoutCountsAsCorrect)
{
    /* The centre ball is walled in by eight others: no ray can see it. */
    std::vector<std::pair<int, int>> ring8{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}};
    std::vector<std::pair<int, int>> all9 = ring8;
    all9.push_back({3, 3});
    // The box holds nine balls but the range starts at 8, so a verdict may be asked for with only
    // the eight outer ones marked.
    std::string id = make_id(5, 5, 8, 9, all9);
    Played pl(id);
    Box marked = pl.box;
    marked.balls.erase({3, 3});
    // Checks the premise first: the model must give the same result for all 20 rays with and
    // without the centre ball. If this failed, the verdict below would prove nothing.
    for (int r = 0; r < pl.box.rays(); r++)
        ASSERT_EQ(pl.box.trace(r), marked.trace(r));
    for (auto &b : ring8)
        ASSERT_EQ(pl.apply("T" + std::to_string(b.first) + "," + std::to_string(b.second)), nullptr);
    EXPECT_EQ(pl.status(), "Click button to verify guesses.");
    ASSERT_EQ(pl.apply("R"), nullptr);
    EXPECT_EQ(pl.status(), "CORRECT!");
}

/* The mid-end hears of a completion from a correct verdict only: not from
 * a wrong one, nor from Solve's reveal of a correct guess. */
TEST(RayprobeVerdict, OnlyACorrectVerdictIsACompletion)
{
    std::string id = make_id(5, 5, 1, 1, {{3, 3}});
    {
        Played pl(id);
        // One mark satisfies the 1 to 1 range, so the verdict is accepted although the mark is in
        // the wrong place.
        ASSERT_EQ(pl.apply("T1,1"), nullptr);
        ASSERT_EQ(pl.apply("R"), nullptr);
        EXPECT_EQ(pl.status(), "Wrong! Guess again.");
        EXPECT_EQ(midend_completions(pl.tm.me), 0);
        // Marking a marked cell again removes the mark. Without this the next move would make two
        // marks, over the maximum of 1, and the verdict would be refused.
        ASSERT_EQ(pl.apply("T1,1"), nullptr);
        ASSERT_EQ(pl.apply("T3,3"), nullptr);
        ASSERT_EQ(pl.apply("R"), nullptr);
        EXPECT_EQ(pl.status(), "CORRECT!");
        EXPECT_EQ(midend_completions(pl.tm.me), 1);
    }
    {
        Played pl(id);
        ASSERT_EQ(pl.apply("T3,3"), nullptr);
        ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
        EXPECT_EQ(midend_completions(pl.tm.me), 0);
    }
}

TEST(RayprobeVerdict, WrongGuessesRevealEvidenceAndCountErrors)
{
    /* One ball at (3, 3); the player marks (1, 1). */
    std::string id = make_id(5, 5, 1, 1, {{3, 3}});
    Played pl(id);
    EXPECT_EQ(pl.status(), "Balls marked: 0 / 1");
    EXPECT_NE(pl.apply("R"), nullptr) << "verdict with too few marks";
    pl.click(1, 1);
    EXPECT_EQ(pl.status(), "Click button to verify guesses.");
    // A second mark is accepted even though the maximum is 1; only the verdict is then blocked.
    // The repeated click further down takes it off again.
    pl.click(2, 1);
    EXPECT_EQ(pl.status(), "1 too many balls marked.");
    EXPECT_NE(pl.apply("R"), nullptr) << "verdict with too many marks";
    pl.click(2, 1);

    /* No ray fired: the evidence is an unfired ray, fired and shown red. */
    pl.click(0, 0);
    EXPECT_EQ(pl.status(), "Wrong! Guess again. (1 error)");
    // Read before any further move, because the next one takes the red evidence away while the
    // error count stays.
    auto ring = pl.ring();
    int red = 0;
    for (auto &c : ring)
        if (!c.first.empty()) {
            EXPECT_EQ(c.second, 9);
            red++;
        }
    EXPECT_GE(red, 1);
    check_ring(pl.box, ring);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    /* The button is dead until the next move, which clears the marks. */
    int pos = midend_statepos(pl.tm.me);
    pl.click(0, 0);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    // The first click takes the mark off and the second puts it back. The position ends up as it
    // was before the verdict, but with the button live again.
    pl.click(1, 1);
    pl.click(1, 1);
    EXPECT_EQ(pl.status(), "Click button to verify guesses. (1 error)");
    for (auto &c : pl.ring())
        EXPECT_NE(c.second, 9);

    /* Fired rays the marks contradict (ray 2 hits the real ball, not the
     * marked one): one of them gets the red ring. */
    ASSERT_EQ(pl.apply("F2"), nullptr);
    // Drops older circles, so that a red one found below must come from this verdict. Ray 2 runs
    // down column 3 and hits the ball at (3, 3), whereas with the mark at (1, 1) it would go
    // straight through to ray 12.
    pl.tm.rec.clear();
    pl.click(0, 0);
    EXPECT_EQ(pl.status(), "Wrong! Guess again. (2 errors)");
    bool ringed = false;
    for (const DrawCall &c : pl.tm.rec.of("circle"))
        if (c.args[3] == 9)
            ringed = true;
    EXPECT_TRUE(ringed);

    /* Error counts survive a save and load. */
    std::string save = serialise(pl.tm.me);
    Played back(id);
    ASSERT_EQ(deserialise(back.tm.me, save), nullptr);
    // The constructor has already drawn a fresh game of the same id, so the loaded state must be
    // drawn before status() can tell the two apart.
    midend_force_redraw(back.tm.me);
    EXPECT_EQ(back.status(), "Wrong! Guess again. (2 errors)");

    /* The final verdict through the solve: wrong mark crossed, ball missed. */
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    midend_redraw(pl.tm.me);
    // The mark at (1, 1) is the wrong one and the ball at (3, 3) the missed one. The error count
    // stays at 2, since the solve does not add to it.
    EXPECT_EQ(pl.status(), "1 wrong and 1 missed balls. (2 errors)");
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

TEST(RayprobePlay, MousePlayCompletesFlashesAndUndoes)
{
    std::string id = generate_id(rayprobe(), "w5h5m3M3", "mouse");
    Played pl(id);
    /* Fire a few rays from the ring with the pointer; the pair highlights
     * while the button is held. */
    for (int x = 1; x <= 5; x++) {
        // The result is not asserted: a click on a cell that was the exit of an earlier ray fires
        // nothing.
        pl.click(x, 0);
        pl.finish_anim();
    }
    check_ring(pl.box, pl.ring());
    /* Right on a column's ray cell locks the column, and locked cells
     * refuse marks; right again unlocks it. */
    pl.click(1, 0, MOUSE_PRESS_RIGHT);
    int pos = midend_statepos(pl.tm.me);
    pl.click(1, 3);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    // Must come before the balls are marked, because one of them may lie in column 1 and a locked
    // cell would refuse its mark.
    pl.click(1, 0, MOUSE_PRESS_RIGHT);
    for (auto &b : pl.box.balls)
        pl.click(b.first, b.second);
    EXPECT_EQ(pl.status(), "Click button to verify guesses.");
    pl.click(0, 0);
    EXPECT_EQ(pl.status(), "CORRECT!");
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));

    pos = midend_statepos(pl.tm.me);
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_EQ(pl.status(), "Click button to verify guesses.");
    // This is Ctrl-R, which redoes the undone verdict.
    midend_process_key(pl.tm.me, 0, 0, 0x12);
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_EQ(pl.status(), "CORRECT!");
}

TEST(RayprobePlay, CursorPlayCompletes)
{
    std::string id = generate_id(rayprobe(), "w8h8m3M6", "cursor");
    Played pl(id);
    // Mirror the game's cursor, which starts at (1, 1). They are changed only by go, so any direct
    // arrow key puts them out of step and no further go may follow it.
    int cx = 1, cy = 1;
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT); /* shows the cursor */
    // Moves across first and down or up second. From (1, 1) to (0, 4) the cursor passes (0, 1),
    // and afterwards it leaves the ring along row 4, so it never has to cross a corner that might
    // refuse it.
    auto go = [&](int tx, int ty) {
        while (cx < tx) midend_process_key(pl.tm.me, 0, 0, CURSOR_RIGHT), cx++;
        while (cx > tx) midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT), cx--;
        while (cy < ty) midend_process_key(pl.tm.me, 0, 0, CURSOR_DOWN), cy++;
        while (cy > ty) midend_process_key(pl.tm.me, 0, 0, CURSOR_UP), cy--;
    };
    /* Fire from the left side: the move animates with its pair lit. */
    go(0, 4);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    pl.finish_anim();
    /* The corner is off limits while the button is dead. */
    EXPECT_EQ(pl.status().find("Balls marked: 0 / 3-6."), 0u);
    for (auto &b : pl.box.balls) {
        go(b.first, b.second);
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    }
    // From here the button is one step left and one up. Those two keys are sent directly, because
    // cx and cy are not needed again.
    go(1, 1);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_LEFT);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_UP);
    midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
    EXPECT_EQ(pl.status(), "CORRECT!");
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_process_key(pl.tm.me, 0, 0, 'u');
    EXPECT_EQ(pl.status(), "Click button to verify guesses.");
}

TEST(RayprobePlay, CornersRefuseTheCursor)
{
    std::string id = make_id(5, 5, 1, 1, {{3, 3}});
    const game *g = rayprobe();
    game_params *p = g->default_params();
    g->decode_params(p, "w5h5m1M1");
    std::string desc = id.substr(id.find(':') + 1);
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    game_ui *u = g->new_ui(st);
    /* From (1, 1), left then up reaches the button only when it is live. */
    char *m = g->interpret_move(st, u, nullptr, 0, 0, CURSOR_LEFT);
    EXPECT_STREQ(m, "");
    m = g->interpret_move(st, u, nullptr, 0, 0, CURSOR_UP);
    EXPECT_EQ(m, nullptr);
    // One mark meets the minimum of 1, so the button is live in st2 while st stays without marks.
    // The same ui is kept, so its cursor is still at (0, 1), just below the corner.
    game_state *st2 = g->execute_move(st, "T2,2");
    ASSERT_NE(st2, nullptr);
    m = g->interpret_move(st2, u, nullptr, 0, 0, CURSOR_UP);
    EXPECT_STREQ(m, "");
    // Unlike the empty string, which reports a change of the ui only and is not freed here, a real
    // move text belongs to the caller and has to be freed.
    m = g->interpret_move(st2, u, nullptr, 0, 0, CURSOR_SELECT);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m, "R");
    sfree(m);
    g->free_ui(u);
    g->free_game(st);
    g->free_game(st2);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(RayprobeDraw, StartAnimationAndFlashFramesStayInsideAndAreUpdated)
{
    for (const std::string &params : preset_params(rayprobe())) {
        std::string id = generate_id(rayprobe(), params, "draw");
        SCOPED_TRACE(id);
        Played pl(id);
        int ts = pl.ts();
        // The box plus its ring is w + 2 tiles wide, and half a tile of border on either side adds
        // one more.
        EXPECT_EQ(pl.tm.area_w, (pl.box.w + 3) * ts);
        EXPECT_EQ(pl.tm.area_h, (pl.box.h + 3) * ts);
        EXPECT_GE(ts, 12) << "too small to read at 320x240";
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        // At least one update for each cell of box and ring except the four corners: 7 * 7 - 4 =
        // 45 for a 5 by 5 box.
        EXPECT_GE(pl.tm.rec.count("update"), (pl.box.w + 2) * (pl.box.h + 2) - 4);

        /* An animation frame: fire with the cursor. */
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        // The select only showed the cursor at (1, 1), so this moves it to (1, 0), the cell of ray
        // 0, which the next select fires.
        midend_process_key(pl.tm.me, 0, 0, CURSOR_UP);
        pl.tm.rec.clear();
        midend_process_key(pl.tm.me, 0, 0, CURSOR_SELECT);
        midend_timer(pl.tm.me, 0.05F);
        EXPECT_TRUE(midend_is_animating(pl.tm.me));
        EXPECT_GT(pl.tm.rec.count("text"), 0);
        check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        pl.finish_anim();

        /* Flash frames after a right verdict (marked with the pointer,
         * whose release ends the cursor's highlight). */
        for (auto &b : pl.box.balls)
            pl.click(b.first, b.second);
        ASSERT_EQ(pl.apply("R"), nullptr);
        EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        for (int f = 0; f < 4; f++) {
            pl.tm.rec.clear();
            midend_timer(pl.tm.me, 0.1F);
            check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        }
        /* A frame with nothing new draws nothing. */
        midend_timer(pl.tm.me, 5.0F);
        // The timer has just run well past the flash and its last frame is discarded here, so any
        // update counted afterwards would come from a redraw with no change behind it.
        pl.tm.rec.clear();
        midend_redraw(pl.tm.me);
        EXPECT_EQ(pl.tm.rec.count("update"), 0);
    }
}

TEST(RayprobeDraw, FinalVerdictCrossesWrongMarksAndBlinksBalls)
{
    std::string id = make_id(5, 5, 1, 1, {{3, 3}});
    Played pl(id);
    ASSERT_EQ(pl.apply("T1,1"), nullptr);
    pl.tm.rec.clear();
    ASSERT_EQ(midend_solve(pl.tm.me), nullptr);
    midend_redraw(pl.tm.me);
    EXPECT_EQ(pl.status(), "1 wrong and 1 missed balls.");
    int red_bars = 0;
    for (const DrawCall &c : pl.tm.rec.of("polygon"))
        red_bars += c.args[1] == 9;
    // The cross is made of two polygons; the second recorded argument is compared with the red
    // index, 9.
    EXPECT_EQ(red_bars, 2) << "the cross on the wrong mark";
    bool missed = false;
    for (const DrawCall &c : pl.tm.rec.of("circle"))
        missed |= c.args[0] == pl.px(3) && c.args[1] == pl.px(3) && c.args[3] == 9;
    EXPECT_TRUE(missed) << "the missed ball in red";
    check_frames(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
}

/* ---------------------------------------------------------------------- */
/* Parameters, descriptions and moves.                                    */

TEST(RayprobeParams, DecodeEncodeConfigureAndValidate)
{
    const game *g = rayprobe();
    // Returns the full encoding, followed by the validation message if there is one. Decoding
    // starts from the defaults, so fields left out keep w8h8m5M5: "m7" becomes m7M5 and fails
    // because the minimum exceeds the maximum.
    auto decoded = [&](const char *s) {
        game_params *p = g->default_params();
        g->decode_params(p, s);
        char *e = g->encode_params(p, true);
        std::string r = e;
        sfree(e);
        const char *err = g->validate_params(p, true);
        if (err)
            r += std::string(" ") + err;
        g->free_params(p);
        return r;
    };
    EXPECT_EQ(decoded("w8h8m3M6"), "w8h8m3M6");
    EXPECT_EQ(decoded("m7"), "w8h8m7M5 Minimum number of balls may not be greater than maximum");
    EXPECT_EQ(decoded(""), "w8h8m5M5");
    EXPECT_EQ(decoded("xw6.h4zM9"), "w6h4m5M9");
    EXPECT_EQ(decoded("w1"), "w1h8m5M5 Width and height must both be at least two");
    EXPECT_EQ(decoded("h256"), "w8h256m5M5 Widths and heights greater than 255 are not supported");
    EXPECT_EQ(decoded("w2h2m4M4"), "w2h2m4M4 Too many balls to fit in grid");
    // The maximum is tested against the grid even when the minimum would fit. Four balls would
    // fill all 4 cells and are refused, while three are accepted.
    EXPECT_EQ(decoded("w2h2m1M4"), "w2h2m1M4 Too many balls to fit in grid");
    EXPECT_EQ(decoded("w2h2m3M3"), "w2h2m3M3");
    EXPECT_EQ(decoded("m-1M2"), "w8h8m-1M2 Number of balls may not be negative");
    // A number too large for an int is held at 2147483647 instead of wrapping, so it is still
    // caught by the upper limit.
    EXPECT_EQ(decoded("w99999999999h3"), "w2147483647h3m5M5 Widths and heights greater than 255 are not supported");

    char *name;
    game_params *p;
    ASSERT_TRUE(g->game_fetch_preset(2, &name, &p));
    EXPECT_STREQ(name, "8x8, 3-6 balls");
    sfree(name);
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[2].name, "No. of balls");
    EXPECT_STREQ(cfg[3].sval, "6");
    sfree(cfg[2].sval);
    // The old string has been freed and is replaced by a heap copy, because the config item owns
    // its text. "2-7" is then split into minimum 2 and maximum 7.
    cfg[2].sval = dupstr("2-7");
    game_params *q = g->custom_params(cfg);
    char *enc = g->encode_params(q, true);
    EXPECT_STREQ(enc, "w8h8m2M7");
    sfree(enc);
    g->free_params(q);
    free_cfg(cfg);
    g->free_params(p);
    ASSERT_TRUE(g->game_fetch_preset(0, &name, &p));
    EXPECT_STREQ(name, "5x5, 3 balls");
    sfree(name);
    g->free_params(p);
}

TEST(RayprobeParams, DescriptionMessages)
{
    const game *g = rayprobe();
    game_params *p = g->default_params();
    // With 1 to 2 balls a description must be 4 or 6 bytes, that is 8 or 12 hex digits. One ball
    // plus "ab" makes 10 digits, half a pair too many, and is refused for its length.
    g->decode_params(p, "w5h5m1M2");
    auto check = [&](const std::string &d) {
        const char *e = g->validate_desc(p, d.c_str());
        return std::string(e ? e : "ok");
    };
    EXPECT_EQ(check(make_desc(5, 5, {{1, 1}})), "ok");
    EXPECT_EQ(check(make_desc(5, 5, {{1, 1}, {5, 5}})), "ok");
    EXPECT_EQ(check(""), "Game description is wrong length");
    EXPECT_EQ(check("abc"), "Game description is wrong length");
    EXPECT_EQ(check(make_desc(5, 5, {{1, 1}}) + "ab"), "Game description is wrong length");
    EXPECT_EQ(check(make_desc(5, 5, {})), "Game description is wrong length");
    EXPECT_EQ(check(make_desc(5, 5, {{1, 1}, {2, 2}, {3, 3}})), "Game description is wrong length");
    EXPECT_EQ(check(std::string(400000, 'a')), "Game description is wrong length");
    // From here the length is valid, so the contents decide: a size that disagrees with the
    // parameters, a coordinate byte of 5 where 4 is the highest, a repeated cell and a digit that
    // is not hex.
    EXPECT_EQ(check(make_desc(6, 5, {{1, 1}})), "Game description is corrupted");
    EXPECT_EQ(check(make_desc(5, 5, {{6, 1}})), "Game description is corrupted");
    EXPECT_EQ(check(make_desc(5, 5, {{1, 6}})), "Game description is corrupted");
    EXPECT_EQ(check(make_desc(5, 5, {{2, 2}, {2, 2}})), "Game description is corrupted");
    std::string d = make_desc(5, 5, {{1, 1}});
    d[3] = 'g';
    EXPECT_EQ(check(d), "Game description is corrupted");
    g->free_params(p);
}

TEST(RayprobeParams, MoveGrammarAndHostileInput)
{
    const game *g = rayprobe();
    game_params *p = g->default_params();
    g->decode_params(p, "w5h5m1M2");
    std::string desc = make_desc(5, 5, {{3, 3}});
    game_state *st = g->new_game(nullptr, p, desc.c_str());
    // Every move is tried on the same unmarked state, as execute_move returns a new state that is
    // freed separately. F19 is the last of the 20 rays in a 5 by 5 box.
    for (const char *ok : {"F0", "F19", "T1,1", "T5,5", "LB2,3", "LC1", "LC5", "LR1", "LR5", "S"}) {
        game_state *m = g->execute_move(st, ok);
        EXPECT_NE(m, nullptr) << ok;
        if (m)
            g->free_game(m);
    }
    // "R" is well formed but refused here, because the state has no marks and at least one is
    // required. The others fail on range, on missing or extra characters, or on an unknown letter.
    for (const char *bad : {"F20", "F-1", "F", "F99999999999", "T0,1", "T6,1", "T1,0", "T1", "T1,1x",
                            "LB0,0", "LC0", "LC6", "LR0", "LR6", "L", "R", "S ", "s", "", "X",
                            "F1;F2", "T1,1,1"}) {
        game_state *m = g->execute_move(st, bad);
        EXPECT_EQ(m, nullptr) << bad;
        if (m)
            g->free_game(m);
    }
    /* Random bytes, truncations and long texts through every parser. */
    random_state *rs = random_new("fuzz", 4);
    const char alphabet[] = "0123456789abcdefwhmMFTLBCRS,-+ \x01\xff";
    game_ui *ui = g->new_ui(st);
    HostileText h;
    h.alphabet = alphabet;
    h.full_params = false;
    feed_hostile_text(g, p, st, ui, h, rs);
    std::string longmove = "F" + std::string(5000, '9');
    EXPECT_EQ(g->execute_move(st, longmove.c_str()), nullptr);
    // A negative value is brought up to 0, while 3 comes back unchanged.
    g->decode_ui(ui, "E-5");
    char *enc = g->encode_ui(ui);
    EXPECT_STREQ(enc, "E0");
    sfree(enc);
    g->decode_ui(ui, "E3");
    enc = g->encode_ui(ui);
    EXPECT_STREQ(enc, "E3");
    sfree(enc);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

TEST(RayprobePlay, LineLocksFollowTheMajority)
{
    /* A line more than half locked unlocks wholly, else locks wholly;
     * locked cells refuse marks. */
    struct Case {
        std::vector<const char *> moves;
        bool locked_after;
    };
    // The column has 5 cells, so with two locked LC2 locks the rest, and with three locked it
    // frees them all. In the last case the first LR4 locks the whole row and the second finds it
    // fully locked and undoes it.
    const Case cases[] = {
        {{"LC2"}, true},
        {{"LB2,1", "LB2,2", "LC2"}, true},
        {{"LB2,1", "LB2,2", "LB2,3", "LC2"}, false},
        {{"LR4", "LR4"}, false},
    };
    std::string id = make_id(5, 5, 1, 1, {{3, 3}});
    for (const Case &c : cases) {
        Played pl(id);
        for (const char *m : c.moves)
            ASSERT_EQ(pl.apply(m), nullptr) << m;
        // The second letter of the last move tells whether row 4 or column 2 is probed, so new
        // cases must use one of these two lines.
        bool row = c.moves.back()[1] == 'R';
        for (int i = 1; i <= 5; i++) {
            int x = row ? i : 2, y = row ? 4 : i;
            int pos = midend_statepos(pl.tm.me);
            pl.click(x, y);
            // A click on a free cell adds a mark and advances the position; on a locked one the
            // position stays put. Each cell is clicked once, so no mark is toggled back, and marks
            // beyond the maximum of 1 are still accepted.
            EXPECT_EQ(midend_statepos(pl.tm.me) == pos, c.locked_after)
                << c.moves.back() << " cell " << i;
        }
    }
}

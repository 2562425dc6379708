/*
 * Cratepush: generated warehouses are solved by undoing their pulls, the
 * walking and pushing rules against the test's own model, the completion
 * rule with pits, deep pits and spare crates, play by pointer and keys,
 * the flash, drawing, and rejection of bad input.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../../games/cratepush.h"
#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *cp() { return find_game("cratepush"); }

/* ---- the test's own model of the rules ---- */

bool crate_code(int c) { return c == 'b' || c == 'f' || (c >= 'A' && c <= 'Z') || (c >= 1 && c <= 26); }
bool target_code(int c) { return c == 't' || c == 'f' || (c >= 1 && c <= 26); }

struct Model {
    int w = 0, h = 0, px = -1, py = -1, players = 0;
    std::string g;

    int at(int x, int y) const { return (unsigned char)g[(size_t)(y * w + x)]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }

    /* Own reading of the run-length format; false on anything odd. */
    bool parse(const std::string &desc, int W, int H)
    {
        w = W;
        h = H;
        g.clear();
        for (size_t i = 0; i < desc.size();) {
            char c = desc[i++];
            size_t k = 0;
            while (i < desc.size() && desc[i] >= '0' && desc[i] <= '9')
                k = k * 10 + (size_t)(desc[i++] - '0');
            if (k == 0)
                k = 1;
            if (c == 'u' || c == 'v') {
                players += (int)k;
                px = (int)g.size() % w;
                py = (int)g.size() / w;
                c = c == 'u' ? 's' : 't';
            }
            g.append(k, c);
        }
        return (int)g.size() == w * h && players == 1;
    }

    /* 0 impossible, 1 walk, 2 push; applies it when possible. */
    int step(int dx, int dy)
    {
        int nx = px + dx, ny = py + dy;
        if (!inside(nx, ny))
            return 0;
        int c = at(nx, ny);
        if (c == 'w' || c == 'p' || c == 'd')
            return 0;
        auto open = [&](int x, int y) { return at(x, y) == 's' || at(x, y) == 't'; };
        if (!crate_code(c)) {
            if (dx && dy && !open(px, ny) && !open(nx, py))
                return 0;
            px = nx;
            py = ny;
            return 1;
        }
        int bx = nx + dx, by = ny + dy;
        if ((dx && dy) || !inside(bx, by))
            return 0;
        int b = at(bx, by);
        if (b != 'p' && b != 's' && b != 't' && b != 'd')
            return 0;
        char letter = (c >= 'A' && c <= 'Z') ? (char)c : (c >= 1 && c <= 26) ? (char)(c + 64) : 0;
        g[(size_t)(ny * w + nx)] = target_code(c) ? 't' : 's';
        char &dst = g[(size_t)(by * w + bx)];
        if (b == 'p')
            dst = 's';
        else if (b == 't')
            dst = letter ? (char)(letter - 64) : 'f';
        else if (b == 's')
            dst = letter ? letter : 'b';
        px = nx;
        py = ny;
        return 2;
    }

    bool complete() const
    {
        bool loose = false, hole = false;
        for (char ch : g) {
            int c = (unsigned char)ch;
            loose = loose || c == 'b' || (c >= 'A' && c <= 'Z');
            hole = hole || c == 't' || c == 'p' || c == 'd';
        }
        return !(loose && hole);
    }
};

std::string move_for(int dx, int dy) { return std::string(1, (char)('5' + dx - 3 * dy)); }

/* Shortest straight-step walk that touches no crate, as move texts. */
std::vector<std::string> walk_to(const Model &m, int tx, int ty)
{
    static const int dxs[4] = {-1, 0, 1, 0}, dys[4] = {0, -1, 0, 1};
    std::vector<int> from((size_t)(m.w * m.h), -1);
    std::deque<int> q{m.py * m.w + m.px};
    from[(size_t)q.front()] = q.front();
    while (!q.empty()) {
        int c = q.front();
        q.pop_front();
        for (int d = 0; d < 4; d++) {
            int x = c % m.w + dxs[d], y = c / m.w + dys[d];
            if (!m.inside(x, y) || from[(size_t)(y * m.w + x)] >= 0)
                continue;
            int v = m.at(x, y);
            if (v == 'w' || v == 'p' || v == 'd' || crate_code(v))
                continue;
            from[(size_t)(y * m.w + x)] = c;
            q.push_back(y * m.w + x);
        }
    }
    std::vector<std::string> moves;
    int c = ty * m.w + tx;
    if (from[(size_t)c] < 0)
        return {"unreachable"};
    while (c != m.py * m.w + m.px) {
        int p = from[(size_t)c];
        moves.insert(moves.begin(), move_for(c % m.w - p % m.w, c / m.w - p / m.w));
        c = p;
    }
    return moves;
}

struct View {
    std::string cells;
    int px = 0, py = 0;
    bool completed = false;
};

View view_of(midend *me)
{
    View v;
    cratepush_gen::view(midend_current_state(me), &v.cells, &v.px, &v.py, &v.completed);
    return v;
}

/* Applies a move to both the model and the game and compares them;
 * completion, once reached, stays. */
void both(Model &m, midend *me, const std::string &mv, bool &ever_complete)
{
    int c = mv[0] - '.';
    int kind = m.step(c % 3 - 1, 2 - c / 3);
    ASSERT_NE(kind, 0) << mv;
    ASSERT_EQ(midend_apply_move(me, mv.c_str()), nullptr) << mv;
    View v = view_of(me);
    ASSERT_EQ(v.cells, m.g) << mv;
    ASSERT_EQ(v.px, m.px);
    ASSERT_EQ(v.py, m.py);
    ever_complete = ever_complete || m.complete();
    ASSERT_EQ(v.completed, ever_complete) << mv;
}

struct Preset {
    const char *params;
    int w, h, seeds, long_seeds;
};

TEST(Cratepush, GeneratedWarehousesAreSolvedByUndoingTheirPulls)
{
    const Preset presets[] = {{"12x10", 12, 10, 60, 400}, {"16x12", 16, 12, 50, 300},
                              {"20x16", 20, 16, 50, 200}, {"4x4", 4, 4, 60, 200},
                              {"5x5", 5, 5, 100, 500},    {"7x4", 7, 4, 100, 500}};
    for (const Preset &p : presets) {
        int seeds = long_tests_wanted() ? p.long_seeds : p.seeds;
        for (int s = 0; s < seeds; s++) {
            std::string seed = "cp" + std::to_string(s);
            std::string id = generate_id(cp(), p.params, seed);
            std::string desc = id.substr(id.find(':') + 1);
            ASSERT_EQ(id.substr(0, id.find(':')), p.params);
            game_params *gp = cp()->default_params();
            cp()->decode_params(gp, p.params);
            ASSERT_EQ(cp()->validate_desc(gp, desc.c_str()), nullptr) << id;
            cp()->free_params(gp);
            ASSERT_EQ(desc.find('i'), std::string::npos) << id;

            /* The same seed makes the same warehouse, and the exposed
             * generator is the one the game uses. */
            EXPECT_EQ(generate_id(cp(), p.params, seed), id);
            std::vector<cratepush_gen::pull> pulls;
            random_state *rs = random_new(seed.c_str(), (int)seed.size());
            std::string again = cratepush_gen::generate(p.w, p.h, rs, &pulls);
            random_free(rs);
            ASSERT_EQ(again, desc) << id;

            Model m;
            ASSERT_TRUE(m.parse(desc, p.w, p.h)) << id;
            int crates = 0, targets = 0;
            for (int y = 0; y < p.h; y++)
                for (int x = 0; x < p.w; x++) {
                    int c = m.at(x, y);
                    if (x == 0 || y == 0 || x == p.w - 1 || y == p.h - 1) {
                        ASSERT_EQ(c, 'w') << id;
                    }
                    crates += crate_code(c);
                    targets += target_code(c);
                }
            EXPECT_EQ(crates, targets) << id;

            TestMidend t(cp(), false);
            t.start(id);
            bool ever = false;
            for (size_t k = pulls.size(); k-- > 0;) {
                const cratepush_gen::pull &pl = pulls[k];
                int far = 2 * pl.dest - pl.crate;
                for (const std::string &mv : walk_to(m, far % p.w, far / p.w)) {
                    ASSERT_NE(mv, "unreachable") << id << " pull " << k;
                    both(m, t.me, mv, ever);
                    if (HasFatalFailure())
                        return;
                }
                ASSERT_TRUE(crate_code(m.at(pl.dest % p.w, pl.dest / p.w))) << id;
                both(m, t.me, move_for(pl.crate % p.w - pl.dest % p.w, pl.crate / p.w - pl.dest / p.w), ever);
                if (HasFatalFailure())
                    return;
            }
            /* Every crate is back on a target. */
            for (char c : m.g)
                EXPECT_NE(c, 'b') << id;
            EXPECT_TRUE(m.complete()) << id;
            if (!pulls.empty()) {
                EXPECT_TRUE(view_of(t.me).completed) << id;
            }
        }
    }
}

TEST(Cratepush, CliGeneratesValidatesAndCannotSolve)
{
    RunResult r = run_cli({"generate", "cratepush", "16x12", "--seed", "abc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string id = r.out.substr(r.out.find('\t') + 1);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
        id.pop_back();
    EXPECT_EQ(run_cli({"validate", "cratepush", id}).status, 0);
    RunResult s = run_cli({"solve", "cratepush", id});
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.err.find("does not support"), std::string::npos) << s.err;
}

TEST(Cratepush, ParametersPresetsAndConfiguration)
{
    game_params *p = cp()->default_params();
    char *enc = cp()->encode_params(p, true);
    EXPECT_STREQ(enc, "12x10");
    sfree(enc);
    const struct {
        const char *in, *out, *msg;
    } cases[] = {
        {"12x10", "12x10", nullptr},
        {"6", "6x6", nullptr},
        {"7y5", "7x7", nullptr},
        {"4x4", "4x4", nullptr},
        {"3x10", "3x10", "Width and height must both be at least 4"},
        {"10x3", "10x3", "Width and height must both be at least 4"},
        {"", "0x0", "Width and height must both be at least 4"},
        {"x9", "0x9", "Width and height must both be at least 4"},
        {"-5x9", "-5x9", "Width and height must both be at least 4"},
        {"100000x100000", "100000x100000", "Width and height must not be unreasonably large"},
        {"99999999999999999999x5", nullptr, "Width and height must not be unreasonably large"},
    };
    for (auto &c : cases) {
        cp()->decode_params(p, c.in);
        if (c.out) {
            enc = cp()->encode_params(p, false);
            EXPECT_STREQ(enc, c.out) << c.in;
            sfree(enc);
        }
        const char *m = cp()->validate_params(p, true);
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.in;
        else
            EXPECT_EQ(m, nullptr) << c.in;
    }
    cp()->free_params(p);

    const char *names[] = {"12x10", "16x12", "20x16"};
    std::vector<PresetInfo> presets = game_presets(cp());
    ASSERT_EQ(presets.size(), 3u);
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].params, names[i]);
        EXPECT_EQ(presets[i].error, nullptr);
    }

    game_params *d = cp()->default_params();
    config_item *cfg = cp()->game_configure(d);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "12");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "10");
    game_params *back = cp()->custom_params(cfg);
    char *benc = cp()->encode_params(back, true);
    EXPECT_STREQ(benc, "12x10");
    sfree(benc);
    free_cfg(cfg);
    cp()->free_params(back);
    cp()->free_params(d);
}

TEST(Cratepush, DescriptionValidation)
{
    game_params *p = cp()->default_params();
    cp()->decode_params(p, "4x4");
    std::string lettered_on_target = "w5u";
    lettered_on_target += (char)3;
    lettered_on_target += "w9";
    std::string overlong_count = "w5uw99999999999999999999999";
    std::string long_garbage(100000, 's');
    const struct {
        std::string desc;
        const char *msg;
    } cases[] = {
        {"w5usw9", nullptr},
        {"w5vtw9", nullptr},
        {"w5uiw9", nullptr},
        {"w5uAw9", nullptr},
        {lettered_on_target, nullptr},
        {"w5upw2dbfw4", nullptr},
        {"w5uxw9", "Invalid character in game description"},
        {"w5u w9", "Invalid character in game description"},
        {"w5u5w9", nullptr}, /* a count after the player: five players */
        {"w5u\x1bw9", "Invalid character in game description"},
        {"3w5uw10", "Invalid character in game description"},
        {"w5uw11", "Too much data in game description"},
        {overlong_count, "Too much data in game description"},
        {long_garbage, "Too much data in game description"},
        {"w5uw9", "Too little data in game description"},
        {"", "Too little data in game description"},
        {"w16", "No starting player position specified"},
        {"w5suw9", nullptr},
        {"w5uvw9", "More than one starting player position specified"},
        {"w5u2w9", "More than one starting player position specified"},
    };
    for (auto &c : cases) {
        const char *m = cp()->validate_desc(p, c.desc.c_str());
        if (c.desc == "w5u5w9") {
            EXPECT_STREQ(m, "Too much data in game description");
            continue;
        }
        if (c.msg)
            EXPECT_STREQ(m, c.msg) << c.desc.substr(0, 40);
        else
            EXPECT_EQ(m, nullptr) << c.desc.substr(0, 40);
    }
    cp()->free_params(p);
}

TEST(Cratepush, HostileTextNeverCrashes)
{
    /* Random text (a third of it a cut of the description, junk after)
     * as parameters, descriptions, moves and interface state. */
    TestMidend t(cp(), false);
    t.start("7x4:w8usbtsw2s5w8");
    HostileText h;
    h.alphabet = "0123456789xwusbtvipdfA: \x01\x03\xff";
    h.prefix = midend_desc(t.me);
    feed_hostile_text(t.me, h, "cratepush-hostile");
}

/* A hand-made warehouse, started in a mid-end without drawing. */
struct Fixture {
    TestMidend t{cp(), false};
    Model m;
    Fixture(int w, int h, const std::string &desc)
    {
        t.start(std::to_string(w) + "x" + std::to_string(h) + ":" + desc);
        EXPECT_TRUE(m.parse(desc, w, h));
    }
    /* Both the model and the game agree on whether the step is possible,
     * and the positions agree afterwards. */
    int step(int dx, int dy)
    {
        Model before = m;
        int kind = m.step(dx, dy);
        const char *err = midend_apply_move(t.me, move_for(dx, dy).c_str());
        EXPECT_EQ(err == nullptr, kind != 0) << dx << "," << dy;
        View v = view_of(t.me);
        EXPECT_EQ(v.cells, m.g);
        EXPECT_EQ(v.px, m.px);
        EXPECT_EQ(v.py, m.py);
        return kind;
    }
    bool done() { return view_of(t.me).completed; }
};

TEST(Cratepush, WalkingAndPushingRules)
{
    /* 7x5:  wwwwwww
     *       wuspdsw
     *       wbwbAtw
     *       wstsfiw
     *       wwwwwww */
    Fixture f(7, 5, "w8uspdsw2bwbAtw2stsfiw8");
    EXPECT_EQ(f.step(-1, 0), 0); /* into the wall */
    EXPECT_EQ(f.step(1, 1), 0);  /* diagonal past two walls? no: (1,2) crate, (2,1) floor */
    /* The player at (1,1): down-right is (2,2), a wall anyway. */
    EXPECT_EQ(f.step(1, 0), 1);  /* walk to (2,1) */
    EXPECT_EQ(f.step(1, 0), 0);  /* a pit cannot be entered */
    EXPECT_EQ(f.step(-1, 1), 0); /* diagonal onto a crate never pushes */
    EXPECT_EQ(f.step(1, 1), 2 - 2); /* (3,2) crate: diagonal refused */
    EXPECT_EQ(f.step(-1, 0), 1);
    EXPECT_EQ(f.step(0, 1), 2); /* crate (1,2) -> (1,3) floor */
    EXPECT_EQ(f.m.at(1, 3), 'b');
    EXPECT_EQ(f.step(0, 1), 0); /* crate against the wall */
    EXPECT_FALSE(f.done());

    /* A crate into a pit: both vanish and floor remains; into a deep pit
     * only the crate goes. */
    Fixture p(6, 4, "w7ubpdw13"); /* wwwwww / wubpdw / wwwwww */
    EXPECT_EQ(p.step(1, 0), 2);
    EXPECT_EQ(p.m.at(3, 1), 's');
    EXPECT_EQ(p.step(1, 0), 1);
    EXPECT_EQ(p.step(1, 0), 0); /* the deep pit stays closed to walking */
    EXPECT_TRUE(p.done());      /* no crate left on floor */

    Fixture d(6, 4, "w7ubsdw13");
    EXPECT_EQ(d.step(1, 0), 1 + 1);
    EXPECT_EQ(d.step(1, 0), 2);
    EXPECT_EQ(d.m.at(4, 1), 'd');
    EXPECT_TRUE(d.done());

    /* Lettered crates keep their letter on and off a target. */
    std::string on = "w7uAtsw13";
    Fixture l(6, 4, on);
    EXPECT_EQ(l.step(1, 0), 2);
    EXPECT_EQ(l.m.at(3, 1), 1); /* 'A' on a target is byte 1 */
    EXPECT_TRUE(l.done());
    EXPECT_EQ(l.step(1, 0), 2);
    EXPECT_EQ(l.m.at(3, 1), 't');
    EXPECT_EQ(l.m.at(4, 1), 'A');
    EXPECT_TRUE(l.done()); /* completion stays */
}

TEST(Cratepush, CompletionRule)
{
    /* More crates than targets: complete once every target is covered. */
    Fixture spare(7, 4, "w8ubtbsw15");
    EXPECT_FALSE(spare.done());
    spare.step(1, 0);
    EXPECT_TRUE(spare.done());
    EXPECT_EQ(spare.m.at(4, 1), 'b');

    /* A deep pit with a crate still on floor: unfinished until that crate
     * is gone or every crate stands on a target. */
    Fixture deep(8, 4, "w9ubdsbsw17"); /* wubdsbsw */
    deep.step(1, 0);                 /* first crate falls into the deep pit */
    EXPECT_FALSE(deep.done());       /* the other crate is still loose */
    EXPECT_FALSE(deep.m.complete());

    /* Every target covered, but a pit and a crate on floor remain:
     * unfinished. */
    Fixture pit(7, 4, "w8ubtbpw15");
    pit.step(1, 0);
    EXPECT_FALSE(pit.done());
    EXPECT_FALSE(pit.m.complete());
}

TEST(Cratepush, DiagonalsAndMoveTexts)
{
    /* 5x5:  wwwww / wswsw / wwusw / wtbsw / wwwww: the player at (2,2). */
    Fixture f(5, 5, "w6swsw3usw2tbsw6");
    EXPECT_EQ(f.step(-1, -1), 1 - 1); /* (1,1) floor, cutting past (2,1) wall and (1,2) wall */
    EXPECT_EQ(f.step(1, -1), 1);      /* (3,1), past (3,2) floor */
    EXPECT_EQ(f.step(-1, 1), 1);
    EXPECT_EQ(f.step(-1, 1), 0); /* (1,3) target past (1,2) wall and (2,3) crate */
    EXPECT_EQ(f.step(1, 1), 1);  /* (3,3) past (3,2) floor */
    EXPECT_EQ(f.step(-1, 0), 2); /* the crate onto the target */
    EXPECT_TRUE(f.done());

    const char *bad[] = {"", "5", "0", ":", "22", "2 ", "a", "88888888888888888888888", "\x01"};
    for (const char *mv : bad)
        EXPECT_STREQ(midend_apply_move(f.t.me, mv), "Invalid move") << mv;
}

/* Play through the mid-end with its drawing recorded. */
struct CratepushPlay : ::testing::Test {
    TestMidend t{find_game("cratepush")};
    int ts = 0;
    /* wwwwwww / wu s b t w ... a straight corridor with one crate. */
    void SetUp() override
    {
        t.start("7x4:w8usbtsw2s5w8");
        ts = midend_tilesize(t.me);
    }
    void press(int cx, int cy)
    {
        /* The grid starts one tile in. */
        int x = (cx + 1) * ts + ts / 2, y = (cy + 1) * ts + ts / 2;
        midend_process_key(t.me, x, y, LEFT_BUTTON);
        midend_process_key(t.me, x, y, LEFT_RELEASE);
    }
    View v() { return view_of(t.me); }
};

TEST_F(CratepushPlay, MousePlayFlashesAndUndoRedoFlashAgain)
{
    ASSERT_GT(ts, 0);
    EXPECT_LE(t.area_w, 320);
    EXPECT_LE(t.area_h, 240);
    press(1, 1); /* the player's own tile */
    EXPECT_EQ(midend_nstates(t.me), 1);
    press(5, 1); /* far right: one step right */
    EXPECT_EQ(v().px, 2);
    EXPECT_FALSE(midend_is_flashing(t.me));
    press(6, 1); /* the push onto the target completes */
    EXPECT_EQ(v().px, 3);
    EXPECT_TRUE(v().completed);
    EXPECT_TRUE(midend_is_flashing(t.me));
    for (int i = 0; i < 10; i++)
        midend_timer(t.me, 0.05F);
    EXPECT_FALSE(midend_is_flashing(t.me));

    midend_process_key(t.me, 0, 0, 'u');
    EXPECT_FALSE(v().completed);
    EXPECT_FALSE(midend_is_flashing(t.me));
    midend_process_key(t.me, 0, 0, 'r');
    EXPECT_TRUE(v().completed);
    EXPECT_TRUE(midend_is_flashing(t.me));
    for (int i = 0; i < 10; i++)
        midend_timer(t.me, 0.05F);

    /* Up-left of the player is wall: nothing. Below-left is floor, past
     * floor: a diagonal step. */
    int n = midend_nstates(t.me);
    press(0, 0);
    EXPECT_EQ(midend_nstates(t.me), n);
    press(0, 2);
    EXPECT_EQ(v().px, 2);
    EXPECT_EQ(v().py, 2);
    EXPECT_TRUE(v().completed);
    for (int i = 0; i < 3; i++)
        midend_process_key(t.me, 0, 0, 'u');
    EXPECT_EQ(v().px, 1);
    EXPECT_FALSE(v().completed);
}

TEST_F(CratepushPlay, CursorAndKeypadPlay)
{
    midend_process_key(t.me, 0, 0, CURSOR_UP); /* into the wall: nothing */
    midend_process_key(t.me, 0, 0, '6');       /* a digit without the keypad: nothing */
    EXPECT_EQ(midend_nstates(t.me), 1);
    midend_process_key(t.me, 0, 0, CURSOR_DOWN);
    EXPECT_EQ(v().py, 2);
    midend_process_key(t.me, 0, 0, '9' | KEYMOD_KEYPAD); /* up-right, past floor */
    EXPECT_EQ(v().px, 2);
    EXPECT_EQ(v().py, 1);
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    EXPECT_TRUE(v().completed);
    EXPECT_TRUE(midend_is_flashing(t.me));
    midend_process_key(t.me, 0, 0, 'u');
    midend_process_key(t.me, 0, 0, '4' | KEYMOD_KEYPAD);
    midend_process_key(t.me, 0, 0, '3' | KEYMOD_KEYPAD);
    midend_process_key(t.me, 0, 0, '9' | KEYMOD_KEYPAD); /* diagonal onto the crate */
    EXPECT_EQ(v().px, 2);
    EXPECT_EQ(v().py, 2);
    midend_process_key(t.me, 0, 0, '8' | KEYMOD_KEYPAD);
    EXPECT_FALSE(v().completed);
    midend_process_key(t.me, 0, 0, '6' | KEYMOD_KEYPAD);
    EXPECT_TRUE(v().completed);
}

TEST_F(CratepushPlay, DrawingStaysInsideAndFlashUsesTheHighlight)
{
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_GT(t.rec.count("update"), 0);
    t.rec.clear();
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    check_frames(t.rec, t.area_w, t.area_h);
    /* Only the two cells the player left and entered are redrawn. */
    EXPECT_EQ(t.rec.count("update"), 2);
    t.rec.clear();
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    ASSERT_TRUE(midend_is_flashing(t.me));
    check_frames(t.rec, t.area_w, t.area_h);
    t.rec.clear();
    midend_timer(t.me, 0.05F); /* the first phase of the flash */
    check_frames(t.rec, t.area_w, t.area_h);
    int highlight_fills = 0;
    for (auto &r : t.rec.of("rect"))
        highlight_fills += r.args[4] == 9;
    EXPECT_EQ(highlight_fills, 7 * 4); /* every cell in the flash colour */
    t.rec.clear();
    midend_timer(t.me, 0.1F); /* the off phase */
    EXPECT_EQ(t.rec.count("update"), 7 * 4);
    check_frames(t.rec, t.area_w, t.area_h);
    t.rec.clear();
    midend_force_redraw(t.me);
    check_frames(t.rec, t.area_w, t.area_h);
}

TEST(Cratepush, LetteredCratesAndPitsDraw)
{
    TestMidend t(cp());
    std::string desc = "w7uApdw2s";
    desc += (char)2; /* a 'B' crate on a target in the lower row */
    desc += "ssw7";
    t.start("6x4:" + desc);
    check_frames(t.rec, t.area_w, t.area_h);
    std::vector<std::string> letters;
    for (auto &c : t.rec.of("text"))
        letters.push_back(c.text);
    EXPECT_EQ(letters, (std::vector<std::string>{"A", "B"}));
}

TEST(Cratepush, FitsTheScreenAtEveryPreset)
{
    for (const std::string &p : preset_params(cp())) {
        TestMidend t(cp());
        t.start(generate_id(cp(), p, "fit"));
        EXPECT_LE(t.area_w, 320) << p;
        EXPECT_LE(t.area_h, 240) << p;
        EXPECT_GE(midend_tilesize(t.me), 10) << p;
        check_frames(t.rec, t.area_w, t.area_h);
    }
}

}  // namespace

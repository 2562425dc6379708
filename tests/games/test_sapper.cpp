/*
 * Sapper: parameters, descriptions and moves; layouts that never need a
 * guess (checked against the solver and, on small boards, against a brute
 * force of our own); the clock, flags, chords, deaths and the status line;
 * play through the mid-end; drawing; bad input.
 *
 * The big generation sweeps run with ORVANIX_LONG_TESTS=1; the default run
 * keeps a smaller sweep.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "../../games/sapper_solver.h"
#include "test_util.h"

using namespace sapper_mines;

namespace {

// The record is looked up on the first call and kept in a function static, so the tests share one
// pointer and do not own it.
const game *G()
{
    static const game *g = find_game("sapper");
    return g;
}

// Owns one parameter record for the length of a scope. The destructor frees it, so copying is
// deleted: two copies would free the same pointer. Tests reach the raw record through p and must
// not free it themselves.
struct Params {
    game_params *p;
    // Decoding writes over a default record, not a blank one. This matters for what the text
    // cannot set: the solubility guarantee starts switched on and only an "a" in the text clears
    // it.
    explicit Params(const std::string &s) : p(G()->default_params())
    {
        G()->decode_params(p, s.c_str());
    }
    ~Params() { G()->free_params(p); }
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;
    // Passing true asks for the long form with the mine count. For the default record that is
    // "9x9n10", where false would give just "9x9".
    std::string full() const { return owned(G()->encode_params(p, true)); }
    // Copies the text before freeing it, so the caller gets a plain string and nothing leaks. The
    // pointer must not be null here; the free function of the same name accepts null.
    static std::string owned(char *s)
    {
        std::string r = s;
        sfree(s);
        return r;
    }
};

// Takes over a string returned by the game and frees it. Null becomes an empty string, so a call
// that unexpectedly returns nothing shows up as a failed comparison instead of undefined behaviour
// in the string constructor.
std::string owned(char *s)
{
    std::string r = s ? s : "";
    sfree(s);
    return r;
}

/* A mine layout as the test sees it, decoded by the test itself. */
struct Layout {
    int w = 0, h = 0;
    // Row-major, one entry per square: 1 for a mine and 0 for none. Square (x, y) is at y * w + x.
    std::vector<int> mine;
    // The opening square. Both stay at -1 when the description holds a bit map alone, which is how
    // the generation test tells the two forms apart.
    int sx = -1, sy = -1;
    int count() const { return (int)std::count(mine.begin(), mine.end(), 1); }
    // Does no range check, so callers test the coordinates first.
    int at(int x, int y) const { return mine[(size_t)(y * w + x)]; }
    // Counts mines in the 3 x 3 block, clipped at the edges. The square itself is included, so the
    // result is the displayed number only for a square without a mine; callers deal with mines
    // before they use it.
    int around(int x, int y) const
    {
        int n = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int xx = x + dx, yy = y + dy;
                // The four bounds tests come before at(), which would otherwise index outside the
                // vector or wrap into the next row.
                if (xx >= 0 && xx < w && yy >= 0 && yy < h && at(xx, yy))
                    n++;
            }
        return n;
    }
    /* The text picture of the solved grid. */
    std::string solved_text() const
    {
        std::string s;
        // Each row takes w + 1 characters because of its newline, so tests find square (x, y) at y
        // * (w + 1) + x. On a 9 wide board, (4,4) is at 4 * 10 + 4 = 44.
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int v = around(x, y);
                // The mine test comes first, since around() counts the mine itself. Zero is shown
                // as '-', not as a digit, to match the game's picture.
                s += at(x, y) ? '*' : v ? (char)('0' + v) : '-';
            }
            s += '\n';
        }
        return s;
    }
};

/* Decodes a description holding a bit map (with or without the first
 * opening in front). */
Layout decode_layout(const std::string &desc, int w, int h)
{
    Layout L;
    L.w = w;
    L.h = h;
    size_t p = 0;
    // A leading digit means that an opening comes first, so a bare bit map needs its "m" or "u"
    // whenever its first hex digit is 0 to 9.
    if (p < desc.size() && desc[p] >= '0' && desc[p] <= '9') {
        // For "5,5,m76..." the commas are at 1 and 3, which gives x = 5, y = 5 and p = 4, the
        // position of the "m".
        size_t c1 = desc.find(',');
        size_t c2 = desc.find(',', c1 + 1);
        L.sx = std::atoi(desc.substr(0, c1).c_str());
        L.sy = std::atoi(desc.substr(c1 + 1, c2 - c1 - 1).c_str());
        p = c2 + 1;
    }
    // "m" marks a scrambled map and "u" a plain one. With neither letter the map is read as plain
    // and nothing is skipped. At the end of the string desc[p] reads as a null character, which
    // matches neither.
    bool scrambled = false;
    if (desc[p] == 'm') {
        scrambled = true;
        p++;
    } else if (desc[p] == 'u') {
        p++;
    }
    std::string hex = desc.substr(p);
    // One hex digit covers four squares, rounded up: 81 squares need (81 + 3) / 4 = 21 digits.
    // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ((int)hex.size(), (w * h + 3) / 4);
    // 81 squares take (81 + 7) / 8 = 11 bytes, and one spare byte is added. Everything starts at
    // zero because the digits are merged in with OR.
    std::vector<unsigned char> bmp((size_t)((w * h + 7) / 8 + 1), 0);
    // Digits with an even index fill the high half of a byte and those with an odd index the low
    // half. A negative result from hexdigit_value is taken as 0, so it cannot set stray bits.
    for (size_t i = 0; i < hex.size(); i++)
        bmp[i / 2] |= (unsigned char)(std::max(0, hexdigit_value(hex[i])) << (i % 2 ? 0 : 4));
    // The scramble works on the packed map as a whole, so it is undone after all digits are in and
    // before any bit is read. True undoes it; encode_layout passes false to apply it.
    if (scrambled)
        obfuscate_bitmap(bmp.data(), w * h, true);
    // The highest bit of a byte is its first square. Square 10 is in byte 1 at bit 7 - 2 = 5.
    for (int i = 0; i < w * h; i++)
        L.mine.push_back((bmp[(size_t)(i / 8)] >> (7 - i % 8)) & 1);
    return L;
}

/* Writes a layout as a description, independently of the game. */
std::string encode_layout(const Layout &L, bool scrambled, int sx = -1, int sy = -1)
{
    int area = L.w * L.h;
    std::vector<unsigned char> bmp((size_t)((area + 7) / 8 + 1), 0);
    // Sets bits from the top of each byte down, the order in which decode_layout reads them.
    // Square 0 becomes 0x80 in the first byte.
    for (int i = 0; i < area; i++)
        if (L.mine[(size_t)i])
            bmp[(size_t)(i / 8)] |= (unsigned char)(0x80 >> (i % 8));
    // Must wait until all mines are packed, because it transforms the finished map in place.
    if (scrambled)
        obfuscate_bitmap(bmp.data(), area, false);
    std::string s;
    // A negative sx leaves the opening out and sy is then ignored, which gives the form that
    // describes a layout with nothing open.
    if (sx >= 0)
        s = std::to_string(sx) + "," + std::to_string(sy) + ",";
    s += scrambled ? 'm' : 'u';
    static const char hex[] = "0123456789abcdef";
    // Writes only the digits the area needs, not whole bytes. A 4 x 3 board with its mine in the
    // top-left corner packs to 0x80 0x00 and comes out as three digits, "u800".
    for (int i = 0; i < (area + 3) / 4; i++) {
        int v = bmp[(size_t)(i / 2)];
        s += hex[i % 2 ? v & 15 : v >> 4];
    }
    return s;
}

// Builds a layout from (column, row) pairs. Naming a square twice still gives one mine, and the
// opening is left unset, so it has to be passed to encode_layout separately.
Layout make_layout(int w, int h, const std::vector<std::pair<int, int>> &mines)
{
    Layout L;
    L.w = w;
    L.h = h;
    L.mine.assign((size_t)(w * h), 0);
    for (auto m : mines)
        L.mine[(size_t)(m.second * w + m.first)] = 1;
    return L;
}

/* Opening callback over a layout the test owns. */
int open_layout(void *ctx, int x, int y)
{
    const Layout *L = static_cast<const Layout *>(ctx);
    // Uses the coding of the solver's grid: -1 for a mine, otherwise the number of mines around.
    return L->at(x, y) ? -1 : L->around(x, y);
}

/* Runs the solver without perturbation from the opening square: true when
 * it decides every square, and decides it correctly. */
bool solves_without_guessing(const Layout &L, int n, int sx, int sy)
{
    // -2 stands for a square not yet decided. The opening square is then given its number, since
    // the solver needs one known square to reason from.
    std::vector<signed char> grid((size_t)(L.w * L.h), -2);
    grid[(size_t)(sy * L.w + sx)] = (signed char)L.around(sx, sy);
    // The null after open_layout leaves out the callback that would change the layout, so the
    // solver must manage with the mines as they are. The const_cast only fits the untyped context
    // pointer; open_layout reads the layout and never writes it.
    int r = minesolve(L.w, L.h, n, grid.data(), open_layout, nullptr,
                      const_cast<Layout *>(&L), nullptr);
    if (r != 0)
        return false;
    // A result of 0 alone is not trusted: each decided square is compared with the real layout, so
    // a solver that finishes with a wrong deduction fails here.
    for (int i = 0; i < L.w * L.h; i++) {
        int want = L.mine[(size_t)i] ? -1 : L.around(i % L.w, i / L.w);
        if (grid[(size_t)i] != want)
            return false;
    }
    return true;
}

// Checks that the opening and its neighbours hold no mines. Squares off the board are skipped, so
// the block is 3 x 3 inside the board but 2 x 2 in a corner.
void expect_opening_block_clear(const Layout &L, int sx, int sy)
{
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int x = sx + dx, y = sy + dy;
            if (x >= 0 && x < L.w && y >= 0 && y < L.h) {
                EXPECT_EQ(L.at(x, y), 0) << "mine next to the opening at " << x << "," << y;
            }
        }
}

// Reads the sizes back from the long form instead of the text given, so a mine count is there to
// scan even when the caller left it out. A trailing "a" is not read.
void dims(const std::string &params, int &w, int &h, int &n)
{
    Params P(params);
    std::string enc = P.full();
    EXPECT_EQ(std::sscanf(enc.c_str(), "%dx%dn%d", &w, &h, &n), 3) << enc;
}

/* Seeds per preset: every preset gets at least 50 in the long run. */
int seeds_for(int w, int h)
{
    // By area, the presets of 81, 256 and 480 squares get 200, 50 and 50 seeds in a long run, and
    // 50, 10 and 6 in the default one.
    if (long_tests_wanted())
        return w * h <= 100 ? 200 : 50;
    return w * h <= 100 ? 50 : w * h <= 256 ? 10 : 6;
}

/* ---------------------------------------------------------------------- */
/* Mid-end helpers.                                                       */

int tile(TestMidend &t)
{
    return midend_tilesize(t.me);
}

// The centre of a square in pixels: a border of one and a half tiles, x whole tiles, then half a
// tile. With 20 pixel tiles, square 1 is at 30 + 20 + 10 = 60. The border is the same on both
// axes, so rows use it too.
int px(TestMidend &t, int x)
{
    int ts = tile(t);
    return ts * 3 / 2 + x * ts + ts / 2;
}

// A press and release on one square. The release code is found by adding the left button's
// press-to-release distance, so it suits another button only while the release codes keep the
// order of the press codes.
void click(TestMidend &t, int x, int y, int button = LEFT_BUTTON)
{
    midend_process_key(t.me, px(t, x), px(t, y), button);
    midend_process_key(t.me, px(t, x), px(t, y), button + (LEFT_RELEASE - LEFT_BUTTON));
}

std::string text_of(midend *me)
{
    return owned(midend_text_format(me));
}

// Gives the newest recorded status text, or an empty string when none has been recorded yet, where
// back() would be undefined.
std::string last_status(TestMidend &t)
{
    auto s = t.rec.status_texts();
    return s.empty() ? "" : s.back();
}

/* The status text without the clock prefix. */
std::string status_body(TestMidend &t)
{
    std::string s = last_status(t);
    // The clock looks like "[0:01] " and may be absent, in which case the whole text is returned.
    // Skipping two characters drops the bracket and the space after it.
    size_t p = s.find("] ");
    return p == std::string::npos ? s : s.substr(p + 2);
}

// The interface state as it goes into a save file: "D" with the number of deaths, followed by "C"
// once the game has been completed. "D1C" is one death and a completion.
std::string ui_code(TestMidend &t)
{
    return owned(G()->encode_ui(midend_ui(t.me)));
}

/* Fixture: 5 x 5, mines at (0,0) and (2,1); (1,1) shows 2 and the only
 * safe squares left after opening (4,4) are (1,0) and (2,0). */
const Layout &fixture()
{
    static Layout L = make_layout(5, 5, {{0, 0}, {2, 1}});
    return L;
}

// A game ID with its opening at (4,4), so play starts from a known layout without any generation.
std::string fixture_id()
{
    return "5x5:" + encode_layout(fixture(), true, 4, 4);
}

// The picture right after that opening. Rows are six characters apart with the newline, so tests
// take the top row from index 0 and the second from index 6.
const char *const fixture_start =
    "???1-\n"
    "12?1-\n"
    "-111-\n"
    "-----\n"
    "-----\n";

}  // namespace

/* ====================================================================== */
/* Record, parameters, presets.                                           */

TEST(SapperRecord, MatchesTheGameTable)
{
    EXPECT_STREQ(G()->name, "Sapper");
    EXPECT_STREQ(G()->help_topic, "games.sapper");
    EXPECT_EQ(G()->preferred_tilesize, 20);
    EXPECT_TRUE(G()->can_solve);
    EXPECT_TRUE(G()->can_format_as_text_ever);
    EXPECT_TRUE(G()->wants_statusbar);
    EXPECT_TRUE(G()->is_timed);
    EXPECT_EQ(G()->flags, 4);
    EXPECT_TRUE(G()->can_configure);
    EXPECT_FALSE(G()->can_print);

    std::vector<std::string> names;
    for (const PresetInfo &pr : game_presets(G()))
        names.push_back(pr.name);
    EXPECT_EQ(names, (std::vector<std::string>{"9x9, 10 mines", "9x9, 35 mines",
                                               "16x16, 40 mines", "16x16, 99 mines",
                                               "30x16, 99 mines", "30x16, 170 mines"}));
    EXPECT_EQ(preset_params(G()), (std::vector<std::string>{"9x9n10", "9x9n35", "16x16n40",
                                                         "16x16n99", "30x16n99",
                                                         "30x16n170"}));
}

TEST(SapperParams, EncodeAndDecode)
{
    game_params *def = G()->default_params();
    EXPECT_EQ(owned(G()->encode_params(def, true)), "9x9n10");
    EXPECT_EQ(owned(G()->encode_params(def, false)), "9x9");
    G()->free_params(def);

    // The two defaulted counts show that the tenth is rounded down: 256 squares give 25 mines and
    // 49 squares give 4.
    struct Case {
        const char *in, *full;
    } cases[] = {
        {"16x16", "16x16n25"},        /* mines default to a tenth */
        {"7", "7x7n4"},               /* a lone number is a square */
        {"9x9n10a", "9x9n10a"},       /* "a": any layout */
        {"8x6n10.5zz", "8x6n10"},     /* digits and dots after n skipped */
        {"8x6n10.5zza", "8x6n10a"},   /* an "a" anywhere after clears it */
        {"30x16n170", "30x16n170"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Params(c.in).full(), c.full) << c.in;

    /* Decoding never sets the guarantee: it keeps what the record held. */
    Params any("9x9n10a");
    G()->decode_params(any.p, "9x9n10");
    EXPECT_EQ(any.full(), "9x9n10a");

    /* Parameters survive the configuration form; "%" asks for a share. */
    Params p("12x7n20a");
    config_item *cfg = G()->game_configure(p.p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "12");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[2].name, "Mines");
    EXPECT_STREQ(cfg[2].sval, "20");
    EXPECT_STREQ(cfg[3].name, "Ensure solubility");
    EXPECT_EQ(cfg[3].type, C_BOOLEAN);
    EXPECT_EQ(cfg[3].ival, 0);
    EXPECT_EQ(cfg[4].type, C_END);
    // custom_params returns a new record that is separate from the form, so each is released on
    // its own.
    game_params *back = G()->custom_params(cfg);
    EXPECT_EQ(owned(G()->encode_params(back, true)), "12x7n20a");
    G()->free_params(back);

    // The form holds its strings on the heap, so the old text is freed and its replacement comes
    // from dupstr. A literal here could not be released with the form.
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("10");
    sfree(cfg[1].sval);
    cfg[1].sval = dupstr("10");
    sfree(cfg[2].sval);
    // Ten per cent of the 10 x 10 board entered above is 10 mines, hence "10x10n10" below. Setting
    // the last field to 1 is what removes the "a".
    cfg[2].sval = dupstr("10%");
    cfg[3].ival = 1;
    back = G()->custom_params(cfg);
    EXPECT_EQ(owned(G()->encode_params(back, true)), "10x10n10");
    G()->free_params(back);
    free_cfg(cfg);
}

TEST(SapperParams, Validation)
{
    // The room for mines is the area less the nine squares of an opening block. 30 x 16 has 480
    // squares, so 471 mines pass and 472 do not; 1 x 8 has fewer than nine squares and is refused
    // even with no mines. The third member, where given, is false to check without the rules for
    // generation.
    const std::vector<ParamMessage> cases = {
        {"9x9n10", nullptr},
        {"3x3n0", nullptr},
        {"3x3n1", "Too many mines for grid size"},
        {"30x16n471", nullptr},
        {"30x16n472", "Too many mines for grid size"},
        {"2x5n0", "Width and height must both be greater than two"},
        {"5x2n0", "Width and height must both be greater than two"},
        {"2x5n0", nullptr, false}, /* only generation needs the width */
        {"2x5n0a", nullptr},        /* any layout will do */
        {"1x9n0a", nullptr},
        {"1x8n0a", "Too many mines for grid size"},
        {"0x9n0a", "Width and height must both be at least one"},
        {"9x0n0a", "Width and height must both be at least one", false},
        {"-5x9n0a", "Width and height must both be at least one"},
        {"9x9n-1", "Mine count may not be negative"},
        {"100x100n10", nullptr},
        {"101x100n10", "Width and height must not be unreasonably large"},
        {"99999999999x99999999999", "Width and height must not be unreasonably large"},
        {"9x9n99999999999", "Too many mines for grid size"},
    };
    expect_param_messages(G(), cases);
}

/* ====================================================================== */
/* Descriptions.                                                          */

TEST(SapperDesc, ValidationMessages)
{
    std::string hex21(21, '0'); /* 9 x 9: (81 + 3) / 4 digits */
    // Descriptions starting with "r" are deferred games: a mine count, then "u" or "a" for whether
    // solubility is wanted, then more text. The rest hold a bit map. On 9 x 9 the deferred count
    // may reach 81 - 9 = 72. The messages follow the text from left to right, so each case breaks
    // one part and keeps what precedes it valid.
    struct Case {
        const char *params;
        std::string desc;
        const char *msg;
    } cases[] = {
        {"9x9", "r10,u,0123abcd", nullptr},
        {"9x9", "r10,a,", nullptr},
        {"9x9", "r", "No initial mine count in game description"},
        {"9x9", "r,u,00", "No initial mine count in game description"},
        {"9x9", "r10", "No ',' after initial x-coordinate in game description"},
        {"9x9", "r10;u,00", "No ',' after initial x-coordinate in game description"},
        {"9x9", "r10,x,00", "No uniqueness specifier in game description"},
        {"9x9", "r10,", "No uniqueness specifier in game description"},
        {"9x9", "r10,u", "No ',' after uniqueness specifier in game description"},
        {"9x9", "r10,u.00", "No ',' after uniqueness specifier in game description"},
        /* Deferred games the generator could never finish. */
        {"9x9", "r73,u,00", "Too many mines for grid size"},
        {"9x9", "r72,u,00", nullptr},
        {"9x9", "r99999999999999,a,00", "Too many mines for grid size"},
        {"2x9", "r1,u,00", "Width and height must both be greater than two"},
        {"2x9", "r1,a,00", nullptr},

        {"9x9", "4,4,m" + hex21, nullptr},
        {"9x9", "4,4,u" + hex21, nullptr},
        {"9x9", "0,8," + hex21, nullptr},
        {"9x9", "m" + hex21, nullptr},
        {"9x9", "u" + hex21, nullptr},
        {"9x9", "a" + std::string(20, '0'), nullptr}, /* no prefix: plain */
        {"9x9", "9,0,m" + hex21, "Initial x-coordinate was out of range"},
        {"9x9", "99999999999999,0,m" + hex21, "Initial x-coordinate was out of range"},
        {"9x9", "4", "No ',' after initial x-coordinate in game description"},
        {"9x9", "4;4,m" + hex21, "No ',' after initial x-coordinate in game description"},
        {"9x9", "4,", "No initial y-coordinate in game description"},
        {"9x9", "4,-1,m" + hex21, "No initial y-coordinate in game description"},
        {"9x9", "4,9,m" + hex21, "Initial y-coordinate was out of range"},
        {"9x9", "4,4", "No ',' after initial y-coordinate in game description"},
        {"9x9", "4,4m" + hex21, "No ',' after initial y-coordinate in game description"},
        {"9x9", "4,4,m" + hex21.substr(1), "Game description is wrong length"},
        {"9x9", "4,4,m" + hex21 + "0", "Game description is wrong length"},
        {"9x9", "", "Game description is wrong length"},
        {"9x9", "m", "Game description is wrong length"},
        {"9x9", std::string(100000, 'f'), "Game description is wrong length"},
    };
    for (const auto &c : cases) {
        Params p(c.params);
        const char *msg = G()->validate_desc(p.p, c.desc.c_str());
        // Null means accepted, and it is compared as a pointer because there is no text to
        // compare.
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.params << ":" << c.desc.substr(0, 40);
        else
            EXPECT_EQ(msg, nullptr) << c.params << ":" << c.desc << ": " << msg;
    }
}

TEST(SapperDesc, FormsAndTheirStartingPositions)
{
    Layout L = make_layout(9, 9, {{0, 0}, {8, 8}, {8, 0}});
    Params p("9x9");

    /* With an opening: (4,4) is open at once, scrambled or plain; here
     * that clears the grid, so the mines show flagged. */
    for (bool scrambled : {true, false}) {
        std::string desc = encode_layout(L, scrambled, 4, 4);
        ASSERT_EQ(G()->validate_desc(p.p, desc.c_str()), nullptr);
        // The (4,4) opening spreads over all the squares without mines, so this position is
        // already won and its picture equals the solved one.
        game_state *s = G()->new_game(nullptr, p.p, desc.c_str());
        std::string t = owned(G()->game_text_format(s));
        EXPECT_EQ(t,
                  "*1-----1*\n"
                  "11-----11\n"
                  "---------\n"
                  "---------\n"
                  "---------\n"
                  "---------\n"
                  "---------\n"
                  "-------11\n"
                  "-------1*\n");
        /* Solving flags exactly the mines. */
        char *move = G()->solve_game(s, s, nullptr, nullptr);
        ASSERT_STREQ(move, "S");
        game_state *solved = G()->execute_move(s, move);
        EXPECT_EQ(owned(G()->game_text_format(solved)), L.solved_text());
        sfree(move);
        G()->free_game(solved);
        G()->free_game(s);
    }

    /* The game's own writer agrees with ours, bit for bit. */
    std::vector<char> grid(L.mine.begin(), L.mine.end());
    EXPECT_EQ(owned(describe_layout(grid.data(), 81, 4, 4, true)), encode_layout(L, true, 4, 4));
    EXPECT_EQ(owned(describe_layout(grid.data(), 81, 2, 7, false)), encode_layout(L, false, 2, 7));

    /* Bit map only: the layout is known but nothing is open. */
    std::string bare = encode_layout(L, false);
    game_state *s = G()->new_game(nullptr, p.p, bare.c_str());
    std::string t = owned(G()->game_text_format(s));
    EXPECT_EQ(std::count(t.begin(), t.end(), '?'), 81);
    game_state *opened = G()->execute_move(s, "O4,4");
    ASSERT_NE(opened, nullptr);
    // Index 40 is row 4, column 0 in rows of ten characters. It lies four squares from the one
    // opened, so the '-' also shows that the opening spread.
    EXPECT_EQ(owned(G()->game_text_format(opened))[40], '-');
    G()->free_game(opened);
    G()->free_game(s);

    /* Deferred: no layout yet, so nothing to solve. */
    s = G()->new_game(nullptr, p.p, "r10,u,00");
    const char *err = nullptr;
    // Solving fails by returning null and setting the message. The move "S" is refused separately
    // just below, so a typed or loaded move cannot get round the check.
    EXPECT_EQ(G()->solve_game(s, s, nullptr, &err), nullptr);
    EXPECT_STREQ(err, "Game has not been started yet");
    EXPECT_EQ(G()->execute_move(s, "S"), nullptr);
    G()->free_game(s);
}

TEST(SapperDesc, SolvedTextPicture)
{
    /* 4 x 3 with one mine in the top-left corner. */
    Params p("4x3");
    // Twelve squares make three hex digits. The top bit of the 8 is square 0 and the other eleven
    // bits are clear.
    const char *desc = "u800";
    ASSERT_EQ(G()->validate_desc(p.p, desc), nullptr);
    game_state *s = G()->new_game(nullptr, p.p, desc);
    EXPECT_EQ(owned(G()->game_text_format(s)), "????\n????\n????\n");
    game_state *solved = G()->execute_move(s, "S");
    ASSERT_NE(solved, nullptr);
    EXPECT_EQ(owned(G()->game_text_format(solved)), "*1--\n11--\n----\n");
    G()->free_game(solved);
    G()->free_game(s);
}

/* ====================================================================== */
/* Generation: every preset, solver and brute force.                      */

TEST(SapperGeneration, EveryPresetGeneratesNeedsNoGuessAndSolves)
{
    for (const std::string &params : preset_params(G())) {
        int w, h, n;
        dims(params, w, h, n);
        Params p(params);
        int nseeds = seeds_for(w, h);
        for (int seed = 0; seed < nseeds; seed++) {
            std::string id = generate_id(G(), params, "sweep" + std::to_string(seed));
            // Puts the full game ID into any failure below, so a failing seed can be replayed from
            // the output.
            SCOPED_TRACE(id);
            size_t colon = id.find(':');
            ASSERT_NE(colon, std::string::npos);
            std::string desc = id.substr(colon + 1);
            ASSERT_EQ(G()->validate_desc(p.p, desc.c_str()), nullptr);

            Layout L = decode_layout(desc, w, h);
            // A generated ID must carry its opening; -1 would mean that only a bit map was
            // written, and the index built from it below would be meaningless.
            ASSERT_GE(L.sx, 0);
            EXPECT_EQ(L.count(), n);
            expect_opening_block_clear(L, L.sx, L.sy);
            // The generator's promise is checked on the decoded layout, starting from nothing but
            // the opening square and the mine count.
            EXPECT_TRUE(solves_without_guessing(L, n, L.sx, L.sy));

            game_state *s = G()->new_game(nullptr, p.p, desc.c_str());
            std::string t = owned(G()->game_text_format(s));
            // The opening has no mines around it, so it must show as empty and not as a number.
            EXPECT_EQ(t[(size_t)(L.sy * (w + 1) + L.sx)], '-');

            const char *err = nullptr;
            char *move = G()->solve_game(s, s, nullptr, &err);
            ASSERT_NE(move, nullptr);
            game_state *solved = G()->execute_move(s, move);
            ASSERT_NE(solved, nullptr);
            EXPECT_EQ(owned(G()->game_text_format(solved)), L.solved_text());
            sfree(move);
            G()->free_game(solved);
            G()->free_game(s);
        }
    }
}

TEST(SapperGeneration, CommandLineSolveCompletesEveryPreset)
{
    for (const std::string &params : preset_params(G())) {
        int w, h, n;
        dims(params, w, h, n);
        for (int seed = 0; seed < (long_tests_wanted() ? 5 : 1); seed++) {
            std::string seedtext = "cli" + std::to_string(seed);
            std::string id = generate_id(G(), params, seedtext);
            Layout L = decode_layout(id.substr(id.find(':') + 1), w, h);
            // The command line gets parameters and a seed instead of the finished ID, so it has to
            // generate the same layout that generate_id produced for the picture to match.
            RunResult r = run_cli({"solve", "sapper", params + "#" + seedtext});
            ASSERT_EQ(r.status, 0) << r.err;
            // The move comes first on its own line and the solved grid follows.
            EXPECT_EQ(r.out, "S\n" + L.solved_text()) << params;
        }
    }
}

TEST(SapperGeneration, SameSeedSameLayout)
{
    /* Pinned so that a change of generation, or a platform that rounds or
     * orders differently, shows up as a changed game ID. */
    EXPECT_EQ(generate_id(G(), "9x9n10", "pinned"), generate_id(G(), "9x9n10", "pinned"));
    EXPECT_EQ(generate_id(G(), "9x9n10", "pinned"),
              "9x9:5,5,m76c5c77430b81d2a54c90");
    EXPECT_EQ(generate_id(G(), "30x16n170", "pinned"),
              "30x16:10,12,m15b0e22fd900ca6593b80138865e1d650804ecec0080036d39680080334b55924"
              "a68a71d8dc8bcc7f10c60a1da8620c13f6fe075cc06ad7b03e098ba");
}

/* The first opening of an interactive game makes the layout: around the
 * square opened, with the requested count, solvable from there. */
TEST(SapperGeneration, FirstOpeningMakesANoGuessLayout)
{
    // A fixed seed makes the chosen squares repeatable. The raw output is reduced with a remainder
    // because the standard distributions may give different values in different libraries.
    std::mt19937 pick(12345);
    for (const std::string &params : preset_params(G())) {
        int w, h, n;
        dims(params, w, h, n);
        int nseeds = long_tests_wanted() ? 50 : (w * h <= 100 ? 20 : 3);
        for (int seed = 0; seed < nseeds; seed++) {
            TestMidend t(G());
            t.start(params + "#first" + std::to_string(seed));
            // The "r" shows that the layout is still deferred. Without it the test would click on
            // a board made beforehand and prove nothing about the first opening.
            ASSERT_EQ(midend_desc(t.me)[0], 'r');

            /* Corners and edges as well as the middle. */
            int x = (int)(pick() % (unsigned)w), y = (int)(pick() % (unsigned)h);
            // One seed in four opens the top-left corner and one the middle of the right edge; the
            // others use the random square. The large boards run seeds 0 to 2 by default, so each
            // kind still occurs there once.
            if (seed % 4 == 1)
                x = 0, y = 0;
            else if (seed % 4 == 2)
                x = w - 1, y = h / 2;
            click(t, x, y);

            // Read after the click, because that opening replaces the deferred description with
            // the real layout and its starting square.
            std::string desc = midend_desc(t.me);
            SCOPED_TRACE(params + ":" + desc);
            Layout L = decode_layout(desc, w, h);
            EXPECT_EQ(L.sx, x);
            EXPECT_EQ(L.sy, y);
            EXPECT_EQ(L.count(), n);
            expect_opening_block_clear(L, x, y);
            EXPECT_EQ(text_of(t.me)[(size_t)(y * (w + 1) + x)], '-');
            EXPECT_TRUE(solves_without_guessing(L, n, x, y));
        }
    }
}

TEST(SapperGeneration, WithoutUniqueOnlyTheOpeningIsSafe)
{
    random_state *rs = random_new("any", 3);
    int unsolvable = 0;
    struct Case {
        int w, h, n, sx, sy;
    } cases[] = {
        {16, 16, 99, 0, 0},   /* corner: the block is clipped to 2 x 2 */
        {16, 16, 99, 15, 7},  /* edge */
        {16, 16, 99, 8, 8},
        {9, 9, 72, 4, 4},     /* as many as fit: everything else is a mine */
        {9, 9, 77, 0, 0},     /* clipped block: more room at a corner */
        {1, 20, 5, 0, 10},
    };
    for (const auto &c : cases) {
        for (int k = 0; k < 20; k++) {
            // minegen returns a heap array with one char per square, which is copied into the
            // layout and then freed. Passing false asks for no solubility.
            char *grid = minegen(c.w, c.h, c.n, c.sx, c.sy, false, rs);
            Layout L;
            L.w = c.w;
            L.h = c.h;
            L.mine.assign(grid, grid + c.w * c.h);
            sfree(grid);
            EXPECT_EQ(L.count(), c.n);
            expect_opening_block_clear(L, c.sx, c.sy);
            // With 81 - 9 = 72 mines and an opening away from the edges there is just one possible
            // layout, so each square can be checked: a mine exactly when it is more than one
            // column or row from the opening. The corner case has 81 - 4 = 77 mines and is left
            // out.
            if (c.n == c.w * c.h - 9 && c.sx > 0 && c.sy > 0)
                for (int i = 0; i < c.w * c.h; i++) {
                    EXPECT_EQ(L.mine[(size_t)i],
                              std::abs(i % c.w - c.sx) > 1 || std::abs(i / c.w - c.sy) > 1);
                }
            // Only the dense 16 x 16 cases are counted. The narrow or packed boards are there to
            // check counts and the clear block.
            if (c.w == 16 && !solves_without_guessing(L, c.n, c.sx, c.sy))
                unsolvable++;
        }
    }
    /* Dense random layouts often need a guess: nothing promised them. */
    EXPECT_GT(unsolvable, 0);
    random_free(rs);
}

TEST(SapperGeneration, ExtremeUniqueParametersFinish)
{
    random_state *rs = random_new("extreme", 7);
    struct Case {
        int w, h, n;
    } cases[] = {
        {3, 3, 0}, {3, 4, 3}, {4, 4, 7}, {3, 10, 21}, {5, 5, 16},
        {6, 6, 20}, {9, 9, 72}, {4, 9, 20}, {10, 3, 12},
    };
    for (const auto &c : cases) {
        // The rows tried are the first and the last. The columns step by about half the width: 0,
        // 4 and 8 on a board nine wide. The max keeps the step at one or more so that the loops
        // end.
        for (int sy = 0; sy < c.h; sy += std::max(1, c.h - 1))
            for (int sx = 0; sx < c.w; sx += std::max(1, (c.w - 1) / 2)) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "n" +
                             std::to_string(c.n) + " at " + std::to_string(sx) + "," +
                             std::to_string(sy));
                // Keeps the request within the room left by a full opening block; 5 x 5 leaves 25
                // - 9 = 16.
                int n = std::min(c.n, c.w * c.h - 9);
                char *grid = minegen(c.w, c.h, n, sx, sy, true, rs);
                Layout L;
                L.w = c.w;
                L.h = c.h;
                L.mine.assign(grid, grid + c.w * c.h);
                sfree(grid);
                EXPECT_EQ(L.count(), n);
                expect_opening_block_clear(L, sx, sy);
                EXPECT_TRUE(solves_without_guessing(L, n, sx, sy));
            }
    }
    random_free(rs);
}

namespace {

/*
 * Every layout of n mines that agrees with what the opened squares show:
 * how many there are, and in how many each square holds a mine. A plain
 * enumeration of mine subsets, sharing nothing with the game's solver.
 */
struct Consistent {
    long total = 0;
    // For each square, the number of matching layouts with a mine there. Equal to total means that
    // the mine is forced, and zero means that the square must be clear; anything between is a
    // guess. Opened squares stay at zero.
    std::vector<long> mines_at;
};

Consistent enumerate(const Layout &L, int n, const std::vector<bool> &opened)
{
    int area = L.w * L.h;
    // The covered squares are numbered from 0 so that a layout fits in one word, a bit per square.
    // index maps back from board position to bit and is -1 for opened squares.
    std::vector<int> unknown, index((size_t)area, -1);
    for (int i = 0; i < area; i++)
        if (!opened[(size_t)i]) {
            index[(size_t)i] = (int)unknown.size();
            unknown.push_back(i);
        }
    int u = (int)unknown.size();
    // The words below are 32 bits wide and 1U << u must not overflow. The largest board used is 5
    // x 5, which leaves at most 24 covered squares.
    EXPECT_LT(u, 31);

    std::vector<std::pair<unsigned, int>> constraints;
    for (int i = 0; i < area; i++) {
        if (!opened[(size_t)i])
            continue;
        int x = i % L.w, y = i / L.w;
        // Collects the covered neighbours as a mask. The opened square has no bit of its own, so
        // it drops out of the loop by itself.
        unsigned m = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int xx = x + dx, yy = y + dy;
                if (xx >= 0 && xx < L.w && yy >= 0 && yy < L.h &&
                    index[(size_t)(yy * L.w + xx)] >= 0)
                    m |= 1U << index[(size_t)(yy * L.w + xx)];
            }
        // A square with no covered neighbours says nothing about the rest. For the others the full
        // number applies to the mask, because opened squares hold no mines.
        if (m)
            constraints.emplace_back(m, L.around(x, y));
    }

    Consistent c;
    c.mines_at.assign((size_t)area, 0);
    // More mines than covered squares cannot fit, so the result stays at zero layouts.
    if (n > u)
        return c;
    // Takes one choice of mines. It is dropped at the first number it contradicts; otherwise it
    // adds to the total and to each square where it has a mine.
    auto check = [&](unsigned comb) {
        for (auto &k : constraints)
            if (__builtin_popcount(comb & k.first) != k.second)
                return;
        c.total++;
        for (int b = 0; b < u; b++)
            if (comb & (1U << b))
                c.mines_at[(size_t)unknown[(size_t)b]]++;
    };
    // Handled apart because the step to the next word divides by the lowest set bit, which is zero
    // when no bits are set.
    if (n == 0) {
        check(0);
        return c;
    }
    /* All u-bit words with n bits set, in increasing order. */
    unsigned comb = (1U << n) - 1, limit = 1U << u;
    while (comb < limit) {
        check(comb);
        // Gives the next larger word with as many bits set. From 0110: low is 2, ripple is 1000,
        // and ((1000 ^ 0110) >> 2) / 2 is 1, so the result is 1001. With u = 4 and n = 2 the words
        // are 3, 5, 6, 9, 10 and 12; the next is 17, past the limit of 16.
        unsigned low = comb & -comb, ripple = comb + low;
        comb = (((ripple ^ comb) >> 2) / low) | ripple;
    }
    return c;
}

// What the solver's callback needs to judge each step. It borrows the layout and the grid, so both
// must outlive the solver run.
struct Witness {
    const Layout *L;
    int n;
    // The same array that the solver is filling in, so the callback can see its mine marks as they
    // stand at each opening.
    signed char *grid;
    std::vector<bool> opened, mine_checked;
    int opens = 0;
};

/* Before each square the solver opens: that square, and every mine it has
 * marked so far, must follow from what was open at that moment. */
void check_marks(Witness *wt, const Consistent &c)
{
    int area = wt->L->w * wt->L->h;
    // Each mark is judged once, when it is first seen. Later openings only rule out more layouts,
    // so a mine that was forced then remains forced.
    for (int i = 0; i < area; i++)
        if (wt->grid[i] == -1 && !wt->mine_checked[(size_t)i]) {
            wt->mine_checked[(size_t)i] = true;
            EXPECT_EQ(c.mines_at[(size_t)i], c.total) << "mine marked at " << i << " is not forced";
        }
}

int witness_open(void *ctx, int x, int y)
{
    Witness *wt = static_cast<Witness *>(ctx);
    const Layout &L = *wt->L;
    // Worked out before the new square is added to opened. Doing it afterwards would let the
    // square's own number justify opening it.
    Consistent c = enumerate(L, wt->n, wt->opened);
    EXPECT_GT(c.total, 0);
    EXPECT_EQ(c.mines_at[(size_t)(y * L.w + x)], 0) << "opened " << x << "," << y << " by a guess";
    check_marks(wt, c);
    wt->opened[(size_t)(y * L.w + x)] = true;
    wt->opens++;
    return open_layout(const_cast<Layout *>(&L), x, y);
}

}  // namespace

TEST(SapperGeneration, BruteForceAgreesEveryDeductionIsForced)
{
    random_state *rs = random_new("brute", 5);
    struct Case {
        int w, h, n;
    } cases[] = {
        {4, 4, 3}, {4, 4, 6}, {5, 4, 5}, {5, 5, 4}, {5, 5, 7}, {6, 4, 6}, {3, 7, 5}, {4, 6, 8},
    };
    int layouts = 0;
    for (const auto &c : cases) {
        int tries = long_tests_wanted() ? 12 : 4;
        for (int k = 0; k < tries; k++) {
            // The two draws are made even for the first try, which then uses the corner instead,
            // so the random sequence advances by the same steps in each try.
            int sx = (int)random_upto(rs, (unsigned long)c.w);
            int sy = (int)random_upto(rs, (unsigned long)c.h);
            if (k == 0)
                sx = sy = 0;
            char *grid = minegen(c.w, c.h, c.n, sx, sy, true, rs);
            Layout L;
            L.w = c.w;
            L.h = c.h;
            L.mine.assign(grid, grid + c.w * c.h);
            sfree(grid);
            SCOPED_TRACE(encode_layout(L, false, sx, sy));

            std::vector<signed char> sgrid((size_t)(c.w * c.h), -2);
            sgrid[(size_t)(sy * c.w + sx)] = (signed char)L.around(sx, sy);
            Witness wt;
            wt.L = &L;
            wt.n = c.n;
            wt.grid = sgrid.data();
            wt.opened.assign((size_t)(c.w * c.h), false);
            // Has to agree with the one number placed in sgrid, or the enumeration would know more
            // or less than the solver does.
            wt.opened[(size_t)(sy * c.w + sx)] = true;
            wt.mine_checked.assign((size_t)(c.w * c.h), false);

            EXPECT_EQ(minesolve(c.w, c.h, c.n, sgrid.data(), witness_open, nullptr, &wt, nullptr), 0);
            // Each mine-free square except the given one is opened once. On 4 x 4 with 3 mines
            // that is 16 - 3 - 1 = 12 openings.
            EXPECT_EQ(wt.opens, c.w * c.h - c.n - 1);

            /* At the end exactly one layout is left: the real one. */
            Consistent end = enumerate(L, c.n, wt.opened);
            EXPECT_EQ(end.total, 1);
            // Mines marked after the last opening are not seen by the callback, so they are
            // checked here.
            check_marks(&wt, end);
            for (int i = 0; i < c.w * c.h; i++)
                EXPECT_EQ(end.mines_at[(size_t)i], L.mine[(size_t)i]);
            layouts++;
        }
    }
    EXPECT_GT(layouts, 0);
    random_free(rs);
}

TEST(SapperSolver, TotalMineCountOnlyWhenKnown)
{
    /* (4,4) touches nothing but mines: only the total can clear it. */
    Layout L = make_layout(5, 5, {{3, 3}, {3, 4}, {4, 3}});
    // Only the top-left square is given. (4,4) has the three mines as its only neighbours, so no
    // clear square can ever give a number that includes it.
    std::vector<signed char> grid(25, -2);
    grid[0] = 0;
    // A mine count of -1 tells the solver that the total is unknown. It gets stuck and returns -1:
    // (4,4), at index 24, stays undecided although the mine at (3,3) has been found.
    EXPECT_EQ(minesolve(5, 5, -1, grid.data(), open_layout, nullptr, &L, nullptr), -1);
    EXPECT_EQ(grid[24], -2);
    EXPECT_EQ(grid[3 * 5 + 3], -1);

    std::fill(grid.begin(), grid.end(), (signed char)-2);
    grid[0] = 0;
    // With the total of three known, the mines already marked use it up, so the last square must
    // be clear and the result is 0.
    EXPECT_EQ(minesolve(5, 5, 3, grid.data(), open_layout, nullptr, &L, nullptr), 0);
    EXPECT_EQ(grid[24], 3);
}

/* ====================================================================== */
/* Moves.                                                                 */

TEST(SapperMoves, ParsingAndBadMoves)
{
    Params p("5x5");
    std::string desc = encode_layout(fixture(), true, 4, 4);
    game_state *s = G()->new_game(nullptr, p.p, desc.c_str());
    ASSERT_EQ(owned(G()->game_text_format(s)), fixture_start);

    // Moves are joined by semicolons and the text is refused as a whole, so a valid first part
    // such as "F1,0" does not rescue "F1,0;O9,9". A trailing semicolon counts as an empty move,
    // letters must be capitals, and "S" takes nothing after it.
    const char *bad[] = {
        "", "X1,0", "F", "F1", "F1,", "F,0", "F1,0;", "F1,0;;F2,0", "F1,0x",
        "F-1,0", "F5,0", "F0,5", "F99999999999,0", "F1,0;O9,9", "O1,0;Q",
        "f1,0", "S1", "SS",
        "F1,1", /* an opened square: toggling it would corrupt the number */
        "F4,4",
    };
    for (const char *m : bad)
        EXPECT_EQ(G()->execute_move(s, m), nullptr) << m;

    // '*' is a flag and '!' an opened mine. With both mines flagged, the chord on (1,1) opens
    // (1,0) as 2 and (2,0) as 1 and completes the board. With (1,0) flagged in place of (2,1), it
    // opens (2,0) and also the mine.
    struct Good {
        const char *move, *text;
    } good[] = {
        {"F0,0", "*??1-\n12?1-\n-111-\n-----\n-----\n"},
        {"F0,0;F1,0;F1,0", "*??1-\n12?1-\n-111-\n-----\n-----\n"},
        {"O1,0", "?2?1-\n12?1-\n-111-\n-----\n-----\n"},
        {"O2,1", "???1-\n12!1-\n-111-\n-----\n-----\n"},
        /* A chord opens the covered squares around and leaves flags
         * alone; over a wrong flag it runs into the mine. */
        {"F0,0;F2,1;C1,1", "*211-\n12*1-\n-111-\n-----\n-----\n"},
        {"F0,0;F1,0;C1,1", "**11-\n12!1-\n-111-\n-----\n-----\n"},
    };
    for (const auto &g : good) {
        game_state *n = G()->execute_move(s, g.move);
        ASSERT_NE(n, nullptr) << g.move;
        EXPECT_EQ(owned(G()->game_text_format(n)), g.text) << g.move;
        G()->free_game(n);
    }
    /* The state handed in is never changed. */
    EXPECT_EQ(owned(G()->game_text_format(s)), fixture_start);
    G()->free_game(s);
}

TEST(SapperMoves, FloodStopsAtFlagsAndWinFlagsTheRest)
{
    Params p("5x5");
    std::string desc = encode_layout(fixture(), false);
    game_state *s = G()->new_game(nullptr, p.p, desc.c_str());

    /* A flag inside the mine-free region is never opened by the flood. */
    game_state *a = G()->execute_move(s, "F4,2;O4,4");
    // The flag also shields what lies behind it. Only empty squares pass the flood on, and next to
    // the flag (3,2) shows 1, so (4,1) and (4,0) stay covered even though they have no mines
    // around them.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(owned(G()->game_text_format(a)),
              "?????\n"
              "12???\n"
              "-111*\n"
              "-----\n"
              "-----\n");
    G()->free_game(a);

    /* Opening the last safe square flags every covered square. */
    game_state *b = G()->execute_move(s, "O4,4;O1,0;O2,0");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(owned(G()->game_text_format(b)), fixture().solved_text());
    G()->free_game(b);
    G()->free_game(s);
}

/* ====================================================================== */
/* Play through the mid-end.                                              */

TEST(SapperPlay, FlagsChordsDeathUndoAndStatus)
{
    // The counter is global and keeps growing across tests, so the win is measured against its
    // value at the start.
    int completions = headless_completions;
    TestMidend t(G());
    t.start(fixture_id());
    ASSERT_EQ(tile(t), 20);
    EXPECT_EQ(text_of(t.me), fixture_start);
    EXPECT_EQ(status_body(t), "Marked: 0 / 2");

    /* Right press: flags a covered square, unflags a flagged one, and does
     * nothing to an opened one. */
    click(t, 0, 0, RIGHT_BUTTON);
    EXPECT_EQ(text_of(t.me).substr(0, 3), "*??");
    EXPECT_EQ(status_body(t), "Marked: 1 / 2");
    click(t, 0, 0, RIGHT_BUTTON);
    EXPECT_EQ(text_of(t.me).substr(0, 3), "???");
    // An unchanged position in the history shows that the click made no move at all, which
    // comparing pictures could not tell from a move without effect.
    int before = midend_statepos(t.me);
    click(t, 1, 1, RIGHT_BUTTON);
    EXPECT_EQ(midend_statepos(t.me), before);

    /* A chord needs as many flags as the number. */
    click(t, 0, 0, RIGHT_BUTTON);
    before = midend_statepos(t.me);
    click(t, 1, 1);
    EXPECT_EQ(midend_statepos(t.me), before);

    /* One wrong flag: the chord opens the unflagged mine and kills. */
    click(t, 1, 0, RIGHT_BUTTON);
    EXPECT_EQ(text_of(t.me).substr(0, 3), "**?");
    click(t, 1, 1);
    // A fatal chord is stored as the opening of the mine it hit, not as "C1,1". That is why (2,0),
    // which the chord would also have opened, is still covered.
    EXPECT_STREQ(midend_move_at(t.me, midend_statepos(t.me) - 1), "O2,1");
    EXPECT_EQ(text_of(t.me).substr(6, 5), "12!1-");
    EXPECT_EQ(status_body(t), "DEAD!  Deaths: 1");
    EXPECT_TRUE(midend_is_flashing(t.me));
    EXPECT_EQ(ui_code(t), "D1");

    /* Dead: every button is ignored, but the mid-end's undo works. */
    before = midend_statepos(t.me);
    click(t, 2, 0);
    click(t, 2, 0, RIGHT_BUTTON);
    midend_process_key(t.me, 0, 0, CURSOR_DOWN);
    EXPECT_EQ(midend_statepos(t.me), before);
    midend_process_key(t.me, 0, 0, 'u');
    EXPECT_EQ(text_of(t.me).substr(0, 6), "**?1-\n");
    // The board goes back to before the death but the count does not, since it belongs to the
    // interface state and not to the position being undone.
    EXPECT_EQ(status_body(t), "Marked: 2 / 2  Deaths: 1");
    EXPECT_EQ(ui_code(t), "D1");

    /* Put the flag right, and the chord opens the rest and wins. */
    click(t, 1, 0, RIGHT_BUTTON);
    click(t, 2, 1, RIGHT_BUTTON);
    click(t, 1, 1);
    // No mine was hit this time, so the chord itself is stored.
    EXPECT_STREQ(midend_move_at(t.me, midend_statepos(t.me) - 1), "C1,1");
    EXPECT_EQ(text_of(t.me), fixture().solved_text());
    EXPECT_EQ(status_body(t), "COMPLETED!  Deaths: 1");
    EXPECT_TRUE(midend_is_flashing(t.me));
    EXPECT_EQ(headless_completions, completions + 1);
    EXPECT_EQ(ui_code(t), "D1C");

    /* Undo and redo of the completing move. */
    midend_process_key(t.me, 0, 0, 'u');
    EXPECT_EQ(status_body(t), "Marked: 2 / 2  Deaths: 1");
    midend_process_key(t.me, 0, 0, 0x12);
    EXPECT_EQ(status_body(t), "COMPLETED!  Deaths: 1");
}

TEST(SapperPlay, OpeningAMineCountsADeathOnceAndSurvivesUndo)
{
    TestMidend t(G());
    t.start(fixture_id());
    click(t, 2, 1);
    EXPECT_EQ(status_body(t), "DEAD!  Deaths: 1");
    midend_process_key(t.me, 0, 0, 'u');
    midend_process_key(t.me, 0, 0, 0x12); /* redo replays it: no new death */
    EXPECT_EQ(status_body(t), "DEAD!  Deaths: 1");
    midend_process_key(t.me, 0, 0, 'u');

    /* The cursor keys open as well, and count the same way. */
    midend_process_key(t.me, 0, 0, CURSOR_SELECT); /* first shows the cursor */
    // The cursor starts at (0,0), so two steps right and one down bring it to the mine at (2,1).
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
    midend_process_key(t.me, 0, 0, CURSOR_DOWN);
    midend_process_key(t.me, 0, 0, CURSOR_SELECT);
    // Opening the mine afresh counts again, unlike the redo above, which only replayed the stored
    // move.
    EXPECT_EQ(status_body(t), "DEAD!  Deaths: 2");
    EXPECT_EQ(ui_code(t), "D2");
}

TEST(SapperPlay, PressOnNumberShowsNeighboursAndReleaseOnCoveredOpensNothing)
{
    TestMidend t(G());
    t.start(fixture_id());
    int ts = tile(t);
    // Looks for a full-tile rectangle in colour 1, the look of a pressed square. The recorded
    // arguments are x, y, width, height and colour, and half a tile is taken off the centre to get
    // the corner. The record is searched anew at each call, so it must be cleared before the event
    // under test.
    auto flat_at = [&](int x, int y) {
        for (const auto &c : t.rec.of("rect"))
            if (c.args[0] == px(t, x) - ts / 2 && c.args[1] == px(t, y) - ts / 2 &&
                c.args[2] == ts && c.args[3] == ts && c.args[4] == 1)
                return true;
        return false;
    };

    t.rec.clear();
    midend_process_key(t.me, px(t, 1), px(t, 1), LEFT_BUTTON);
    for (auto sq : {std::make_pair(0, 0), {1, 0}, {2, 0}, {2, 1}})
        EXPECT_TRUE(flat_at(sq.first, sq.second)) << sq.first << "," << sq.second;
    // Looks for the face of a covered square: colour 0, set in from the tile's corner by a tenth
    // of a tile, which is 2 pixels at size 20.
    auto raised_at = [&](int x, int y) {
        for (const auto &c : t.rec.of("rect"))
            if (c.args[0] == px(t, x) - ts / 2 + ts / 10 &&
                c.args[1] == px(t, y) - ts / 2 + ts / 10 && c.args[4] == 0)
                return true;
        return false;
    };

    /* Drag onto a covered safe square: only that one is pressed. */
    t.rec.clear();
    midend_process_key(t.me, px(t, 2), px(t, 0), LEFT_DRAG);
    EXPECT_FALSE(raised_at(2, 0));
    for (auto sq : {std::make_pair(0, 0), {1, 0}, {2, 1}})
        EXPECT_TRUE(raised_at(sq.first, sq.second));

    /* Let go there: the press came from a number, so nothing opens. */
    int before = midend_statepos(t.me);
    t.rec.clear();
    midend_process_key(t.me, px(t, 2), px(t, 0), LEFT_RELEASE);
    EXPECT_EQ(midend_statepos(t.me), before);
    EXPECT_EQ(text_of(t.me), fixture_start);
    EXPECT_TRUE(raised_at(2, 0));

    /* A press and release on a covered square opens it. */
    click(t, 2, 0);
    EXPECT_EQ(text_of(t.me).substr(0, 3), "??1");
}

TEST(SapperPlay, RightPressWhileLeftHeldIsIgnored)
{
    TestMidend t(G());
    t.start(fixture_id());
    int before = midend_statepos(t.me);
    // The two presses land on different squares, so the picture would show whether the right
    // button had placed a flag or moved the held press.
    midend_process_key(t.me, px(t, 1), px(t, 0), LEFT_BUTTON);
    midend_process_key(t.me, px(t, 2), px(t, 0), RIGHT_BUTTON); /* dropped */
    EXPECT_EQ(midend_statepos(t.me), before);
    EXPECT_EQ(text_of(t.me).substr(0, 3), "???");
    /* The left press is still held: its release opens the square. */
    midend_process_key(t.me, px(t, 1), px(t, 0), LEFT_RELEASE);
    EXPECT_EQ(text_of(t.me).substr(0, 3), "?2?");
    EXPECT_EQ(midend_statepos(t.me), before + 1);
}

TEST(SapperPlay, ClockRunsFromFirstOpeningToDeathOrCompletion)
{
    TestMidend t(G());
    t.start("9x9n10#clock");
    ASSERT_EQ(midend_desc(t.me)[0], 'r');

    /* No layout yet: no clock, even after a flag. */
    click(t, 8, 8, RIGHT_BUTTON);
    midend_timer(t.me, 5.0F);
    EXPECT_EQ(midend_elapsed_seconds(t.me), 0.0F);
    EXPECT_FALSE(midend_timer_wanted(t.me));
    // Takes the flag off again. Left in place, it would keep (8,8) from being opened by the flood
    // or by a click later on.
    click(t, 8, 8, RIGHT_BUTTON);

    click(t, 4, 4);
    Layout L = decode_layout(midend_desc(t.me), 9, 9);
    EXPECT_TRUE(midend_timer_wanted(t.me));
    midend_timer(t.me, 1.5F);
    EXPECT_FLOAT_EQ(midend_elapsed_seconds(t.me), 1.5F);

    /* The status line carries the clock once it has ticked a second. */
    EXPECT_EQ(last_status(t).substr(0, 7), "[0:01] ");

    /* Death stops it; undo starts it again. */
    int mx = -1, my = -1;
    // Finds the first mine that is still covered. Board index i becomes i / 9 * 10 + i % 9 in the
    // picture because of the newline ending each row.
    for (int i = 0; i < 81 && mx < 0; i++)
        if (L.mine[(size_t)i] && text_of(t.me)[(size_t)(i / 9 * 10 + i % 9)] == '?')
            mx = i % 9, my = i / 9;
    ASSERT_GE(mx, 0);
    click(t, mx, my);
    midend_timer(t.me, 1.0F);
    midend_timer(t.me, 1.0F);
    EXPECT_FLOAT_EQ(midend_elapsed_seconds(t.me), 1.5F);
    EXPECT_FALSE(midend_timer_wanted(t.me));
    midend_process_key(t.me, 0, 0, 'u');
    midend_timer(t.me, 1.0F);
    // Of the three seconds passed since the reading of 1.5, only the one after the undo counts.
    EXPECT_FLOAT_EQ(midend_elapsed_seconds(t.me), 2.5F);

    /* Completion stops it for good, even after undo. */
    for (int i = 0; i < 81; i++)
        if (!L.mine[(size_t)i] && text_of(t.me)[(size_t)(i / 9 * 10 + i % 9)] == '?')
            click(t, i % 9, i / 9);
    ASSERT_EQ(status_body(t), "COMPLETED!  Deaths: 1");
    midend_timer(t.me, 1.0F);
    midend_timer(t.me, 1.0F);
    // Kept for the comparison after the undos. The two ticks since completion have added nothing
    // to the 2.5 seconds.
    float done = midend_elapsed_seconds(t.me);
    EXPECT_FLOAT_EQ(done, 2.5F);
    midend_process_key(t.me, 0, 0, 'u');
    midend_process_key(t.me, 0, 0, 'u');
    EXPECT_NE(status_body(t).substr(0, 6), "COMPLE");
    midend_timer(t.me, 3.0F);
    EXPECT_FLOAT_EQ(midend_elapsed_seconds(t.me), done);
    EXPECT_FALSE(midend_timer_wanted(t.me));
}

TEST(SapperPlay, SolveShowsAutoSolvedWithoutFlash)
{
    TestMidend t(G());
    t.start("9x9n10#solve");
    EXPECT_STREQ(midend_solve(t.me), "Game has not been started yet");
    click(t, 0, 0);
    Layout L = decode_layout(midend_desc(t.me), 9, 9);
    // Taken after the opening, so that only an effect of solving could change it.
    int completions = headless_completions;
    EXPECT_EQ(midend_solve(t.me), nullptr);
    EXPECT_EQ(text_of(t.me), L.solved_text());
    EXPECT_EQ(status_body(t), "Auto-solved.");
    EXPECT_FALSE(midend_is_flashing(t.me));
    EXPECT_EQ(headless_completions, completions);
    EXPECT_FALSE(midend_timer_wanted(t.me));
}

TEST(SapperPlay, ScriptedWinWithMouseAndWithCursorKeys)
{
    for (bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "cursor keys" : "mouse");
        TestMidend t(G());
        // The flag turns into "0" or "1", so the two runs play different boards.
        t.start("9x9n10#script" + std::to_string(keys));
        // The test's own copy of the cursor position. It stays right only because go() is the one
        // place that moves the cursor.
        int cx = 0, cy = 0;
        auto go = [&](int x, int y) {
            if (!keys) {
                click(t, x, y);
                return;
            }
            while (cx < x) {
                midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
                cx++;
            }
            while (cx > x) {
                midend_process_key(t.me, 0, 0, CURSOR_LEFT);
                cx--;
            }
            while (cy < y) {
                midend_process_key(t.me, 0, 0, CURSOR_DOWN);
                cy++;
            }
            while (cy > y) {
                midend_process_key(t.me, 0, 0, CURSOR_UP);
                cy--;
            }
            midend_process_key(t.me, 0, 0, CURSOR_SELECT);
        };
        // This press is used up on making the cursor visible. Without it the first select in go()
        // would do that instead and leave (3,5) covered.
        if (keys)
            midend_process_key(t.me, 0, 0, CURSOR_SELECT2); /* shows the cursor */

        go(3, 5);
        Layout L = decode_layout(midend_desc(t.me), 9, 9);
        ASSERT_EQ(L.count(), 10);
        // The picture is read again for each square because one opening can uncover many. The
        // flash signals the win and ends the loop, so no click is sent to a finished board.
        for (int i = 0; i < 81 && !midend_is_flashing(t.me); i++)
            if (!L.mine[(size_t)i] && text_of(t.me)[(size_t)(i / 9 * 10 + i % 9)] == '?')
                go(i % 9, i / 9);
        EXPECT_TRUE(midend_is_flashing(t.me));
        EXPECT_EQ(text_of(t.me), L.solved_text());
        EXPECT_EQ(status_body(t), "COMPLETED!");

        midend_process_key(t.me, 0, 0, 'u');
        EXPECT_NE(text_of(t.me), L.solved_text());
        midend_process_key(t.me, 0, 0, 0x12);
        EXPECT_EQ(text_of(t.me), L.solved_text());
    }
}

TEST(SapperPlay, SaveLoadKeepsLayoutDeathsAndStoppedClock)
{
    TestMidend t(G());
    t.start("9x9n10#save");
    click(t, 4, 4);
    std::string desc = midend_desc(t.me);
    Layout L = decode_layout(desc, 9, 9);

    /* Die once and undo. */
    for (int i = 0; i < 81; i++)
        if (L.mine[(size_t)i]) {
            click(t, i % 9, i / 9);
            break;
        }
    midend_process_key(t.me, 0, 0, 'u');
    ASSERT_EQ(ui_code(t), "D1");
    midend_timer(t.me, 2.0F);

    std::string saved = serialise(t.me);
    EXPECT_NE(saved.find("DESC    :" + std::to_string(desc.size()) + ":" + desc), std::string::npos);
    // The private description is the bit map without the opening. The coordinates contain no
    // letters, so the first "m" is where it starts: 22 of the 26 characters for an opening at
    // (4,4).
    std::string priv = desc.substr(desc.find('m'));
    EXPECT_NE(saved.find("PRIVDESC:" + std::to_string(priv.size()) + ":" + priv), std::string::npos);
    // One field of the save: a name padded to eight characters, the length of the value, and the
    // value.
    EXPECT_NE(saved.find("UI      :2:D1\n"), std::string::npos);

    TestMidend u(G());
    // Starts on a different board, so anything that loading failed to replace would show in the
    // comparisons.
    u.start("9x9n10#other");
    ASSERT_EQ(deserialise(u.me, saved), nullptr);
    // The loaded game is sized and drawn before its status text is compared, since that text is
    // taken from what the front end recorded.
    int w = 320, h = 240;
    midend_size(u.me, &w, &h, false);
    midend_force_redraw(u.me);
    EXPECT_EQ(text_of(u.me), text_of(t.me));
    EXPECT_EQ(ui_code(u), "D1");
    EXPECT_EQ(status_body(u), status_body(t));
    EXPECT_FLOAT_EQ(midend_elapsed_seconds(u.me), 2.0F);
    /* The start of the loaded history knows the layout but opens nothing. */
    std::string covered;
    for (int y = 0; y < 9; y++)
        covered += std::string(9, '?') + "\n";
    EXPECT_EQ(owned(G()->game_text_format(midend_state_at(u.me, 0))), covered);

    /* Restart replays the same layout with the first square open. */
    midend_restart_game(u.me);
    EXPECT_EQ(decode_layout(midend_desc(u.me), 9, 9).mine, L.mine);
    // Index 44 is (4,4), the square of the first opening.
    EXPECT_EQ(text_of(u.me)[44], '-');

    /* A finished game saves its completion: the clock stays stopped. */
    for (int i = 0; i < 81; i++)
        if (!L.mine[(size_t)i] && text_of(t.me)[(size_t)(i / 9 * 10 + i % 9)] == '?')
            click(t, i % 9, i / 9);
    ASSERT_EQ(ui_code(t), "D1C");
    // Steps back from the win before saving, so the stopped clock can only come from the "C" in
    // the interface state and not from a finished position.
    midend_process_key(t.me, 0, 0, 'u');
    saved = serialise(t.me);
    TestMidend v(G());
    v.start("9x9n10#other");
    ASSERT_EQ(deserialise(v.me, saved), nullptr);
    EXPECT_EQ(ui_code(v), "D1C");
    EXPECT_FALSE(midend_timer_wanted(v.me));
}

TEST(SapperPlay, SavedBeforeTheFirstOpeningStillGeneratesAfterLoad)
{
    TestMidend t(G());
    t.start("9x9n10#deferred");
    click(t, 2, 2, RIGHT_BUTTON);
    std::string saved = serialise(t.me);
    // There is no layout yet, so the save has no private description to hold.
    EXPECT_EQ(saved.find("PRIVDESC"), std::string::npos);

    TestMidend u(G());
    u.start("9x9n10#other");
    ASSERT_EQ(deserialise(u.me, saved), nullptr);
    int w = 320, h = 240;
    midend_size(u.me, &w, &h, false);
    midend_force_redraw(u.me);
    // Both games open the same square. Equal descriptions show that the save kept what generation
    // depends on, as the second game had been started from another seed.
    click(t, 6, 6);
    click(u, 6, 6);
    EXPECT_EQ(std::string(midend_desc(u.me)), std::string(midend_desc(t.me)));
    EXPECT_EQ(text_of(u.me), text_of(t.me));
}

/* ====================================================================== */
/* Drawing.                                                               */

namespace {

// x1 and y1 lie one past the last pixel, so a rectangle fits when they are no greater than the
// edge of the area.
struct Rect {
    int x0, y0, x1, y1;
};

/* Every primitive of every batch lies inside the puzzle area and inside an
 * area the batch reported with draw_update. */
void check_batches(TestMidend &t)
{
    std::vector<Rect> updates;
    std::vector<std::pair<Rect, std::string>> drawn;
    // The check waits for the end of a batch, because an area may be reported before or after it
    // is drawn in. Both lists are then emptied so that one batch cannot vouch for another.
    auto flush = [&]() {
        for (const auto &d : drawn) {
            const Rect &r = d.first;
            EXPECT_GE(r.x0, 0) << d.second;
            EXPECT_GE(r.y0, 0) << d.second;
            EXPECT_LE(r.x1, t.area_w) << d.second;
            EXPECT_LE(r.y1, t.area_h) << d.second;
            bool covered = false;
            // One reported area must hold the whole primitive; two that cover it only between them
            // do not count.
            for (const Rect &u : updates)
                if (r.x0 >= u.x0 && r.y0 >= u.y0 && r.x1 <= u.x1 && r.y1 <= u.y1)
                    covered = true;
            EXPECT_TRUE(covered) << d.second << " at " << r.x0 << "," << r.y0;
        }
        updates.clear();
        drawn.clear();
    };
    for (const auto &c : t.rec.calls) {
        const auto &a = c.args;
        if (c.op == "start" || c.op == "end") {
            flush();
        } else if (c.op == "update") {
            updates.push_back({a[0], a[1], a[0] + a[2], a[1] + a[3]});
        } else if (c.op == "rect") {
            drawn.push_back({{a[0], a[1], a[0] + a[2], a[1] + a[3]}, c.op});
        } else if (c.op == "line") {
            // A line's end points are pixels that get drawn, so one is added to the larger
            // coordinates to match the other rectangles. The ends may come in either order.
            drawn.push_back({{std::min(a[0], a[2]), std::min(a[1], a[3]),
                              std::max(a[0], a[2]) + 1, std::max(a[1], a[3]) + 1},
                             c.op});
        } else if (c.op == "polygon") {
            // Starts inside out, so the first point sets all four sides. The arguments are the
            // number of points, two colours, and then x and y pairs from index 3.
            Rect r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
            for (int i = 0; i < a[0]; i++) {
                r.x0 = std::min(r.x0, a[3 + 2 * i]);
                r.y0 = std::min(r.y0, a[4 + 2 * i]);
                r.x1 = std::max(r.x1, a[3 + 2 * i] + 1);
                r.y1 = std::max(r.y1, a[4 + 2 * i] + 1);
            }
            drawn.push_back({r, c.op});
        } else if (c.op == "text") {
            // Only the anchor point of a text is checked, since the record gives no extent for it.
            drawn.push_back({{a[0], a[1], a[0] + 1, a[1] + 1}, c.op});
        }
    }
    // Checks whatever was drawn after the last start or end call.
    flush();
}

}  // namespace

TEST(SapperDrawing, CoveredSquaresKeepTheirBevelAtEveryPresetSize)
{
    /* On a 320x240 screen the wide boards get tiles of nine pixels: a
     * covered square must still show a raised edge round its face, or it
     * looks like the background. */
    const int COL_BACKGROUND = 0, COL_HIGHLIGHT = 16, COL_LOWLIGHT = 17;
    for (const char *p : {"9x9n10", "9x9n35", "16x16n40", "16x16n99", "30x16n99", "30x16n170"}) {
        SCOPED_TRACE(p);
        TestMidend t(G());
        t.start(std::string(p) + "#bevel");
        click(t, 4, 4);
        click(t, 0, 0, RIGHT_BUTTON);
        int ts = tile(t);
        t.rec.clear();
        midend_force_redraw(t.me);
        int faces = 0, bevels = 0;
        for (const DrawCall &c : t.rec.of("rect")) {
            // Background rectangles wider than a tile are larger fills and not faces of covered
            // squares, so they are passed over.
            if (c.args[4] != COL_BACKGROUND || c.args[2] > ts)
                continue;
            // Leaves at least one pixel on either side for the raised edge: at nine pixels a tile,
            // the face may be at most seven wide.
            EXPECT_LE(c.args[2], ts - 2) << "face covers the bevel";
            EXPECT_GE(c.args[2], 1);
            faces++;
        }
        for (const DrawCall &c : t.rec.of("polygon"))
            if (c.args[1] == COL_HIGHLIGHT || c.args[1] == COL_LOWLIGHT)
                bevels++;
        EXPECT_GT(faces, 0);
        // Each raised face needs two polygons, one light and one dark, so fewer than twice as many
        // means that some face lacks its edge.
        EXPECT_GE(bevels, 2 * faces);
    }
}

TEST(SapperDrawing, StartFlashesAndCursorStayInsideAndAreReported)
{
    for (const char *id : {"5x5", "30x16"}) {
        SCOPED_TRACE(id);
        TestMidend t(G());
        if (std::string(id) == "5x5") {
            t.start(fixture_id());
        } else {
            t.start("30x16n99#draw");
            click(t, 10, 10);
        }
        EXPECT_GT(t.rec.count("update"), 0);
        check_batches(t);

        /* Cursor shown, pressed squares, flags: incremental redraws. */
        t.rec.clear();
        midend_process_key(t.me, 0, 0, CURSOR_DOWN);
        midend_process_key(t.me, 0, 0, CURSOR_RIGHT);
        midend_process_key(t.me, px(t, 1), px(t, 1), LEFT_BUTTON);
        midend_process_key(t.me, px(t, 1), px(t, 1), LEFT_RELEASE);
        click(t, 0, 0, RIGHT_BUTTON);
        check_batches(t);
    }

    /* The death flash, frame by frame, then the completion flash. */
    TestMidend t(G());
    t.start(fixture_id());
    t.rec.clear();
    click(t, 2, 1);
    ASSERT_TRUE(midend_is_flashing(t.me));
    std::vector<int> flash_bgs;
    // The limit of eight steps, 0.56 seconds in all, ends the loop even if the flash does not; the
    // check after it then fails.
    for (int k = 0; k < 8 && midend_is_flashing(t.me); k++) {
        t.rec.clear();
        midend_timer(t.me, 0.07F);
        check_batches(t);
        // Only full-tile squares are collected, so that the colours of smaller parts are not taken
        // for the flash background.
        for (const auto &c : t.rec.of("rect"))
            if (c.args[2] == tile(t) && c.args[3] == tile(t))
                flash_bgs.push_back(c.args[4]);
    }
    EXPECT_FALSE(midend_is_flashing(t.me));
    /* The death flash shows red and the plain background in turn. */
    EXPECT_NE(std::find(flash_bgs.begin(), flash_bgs.end(), 11), flash_bgs.end());

    // Undoes the death, then opens (1,0). That leaves (2,0) as the last mine-free square, so its
    // click starts the completion flash.
    midend_process_key(t.me, 0, 0, 'u');
    click(t, 1, 0);
    t.rec.clear();
    click(t, 2, 0);
    ASSERT_TRUE(midend_is_flashing(t.me));
    flash_bgs.clear();
    for (int k = 0; k < 8 && midend_is_flashing(t.me); k++) {
        t.rec.clear();
        midend_timer(t.me, 0.07F);
        check_batches(t);
        for (const auto &c : t.rec.of("rect"))
            flash_bgs.push_back(c.args[4]);
    }
    EXPECT_NE(std::find(flash_bgs.begin(), flash_bgs.end(), 16), flash_bgs.end());
    EXPECT_NE(std::find(flash_bgs.begin(), flash_bgs.end(), 17), flash_bgs.end());

    /* After the flash everything is redrawn on the plain background. */
    t.rec.clear();
    midend_force_redraw(t.me);
    check_batches(t);
    // The bounds of everything drawn must equal the puzzle area, so a full redraw reaches all four
    // edges, border included.
    int x0, y0, x1, y1;
    ASSERT_TRUE(t.rec.drawn_bounds(x0, y0, x1, y1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, t.area_w);
    EXPECT_EQ(y1, t.area_h);
}

/* ====================================================================== */
/* Garbage in.                                                            */

TEST(SapperBadInput, GarbageNeverCrashes)
{
    Params base("9x9");
    /* (8,8) is walled in by mines, so opening (4,4) leaves it covered. */
    std::string good =
        encode_layout(make_layout(9, 9, {{0, 0}, {7, 7}, {7, 8}, {8, 7}}), true, 4, 4);
    game_state *st = G()->new_game(nullptr, base.p, good.c_str());

    /* Parameters either way of validating, descriptions (a third of them
     * a cut of the good one and junk) and moves. */
    HostileText h;
    h.alphabet = "0123456789xnarumSFOC,;.-%: \xff\x01";
    h.long_len = 40;
    h.prefix = good;
    h.full_params = false;
    // Params decodes each text as it is built. It is then validated with the rules for generation,
    // which full_params = false leaves out of the shared run.
    h.on_text = [](const std::string &text) {
        Params p(text);
        G()->validate_params(p.p, true);
    };
    random_state *rs = random_new("sapper-garbage", 14);
    feed_hostile_text(G(), base.p, st, nullptr, h, rs);
    random_free(rs);

    /* Overlong inputs. */
    std::string longmove;
    // Makes 20001 toggles of one flag with the last one below. That one is added without a
    // semicolon, because a trailing semicolon would get the whole text refused.
    for (int i = 0; i < 20000; i++)
        longmove += "F8,8;";
    longmove += "F8,8";
    game_state *n = G()->execute_move(st, longmove.c_str());
    ASSERT_NE(n, nullptr);
    // Index 88 is (8,8) in rows of ten characters.
    EXPECT_EQ(owned(G()->game_text_format(n))[88], '*'); /* toggled an odd number of times */
    G()->free_game(n);
    Params huge(std::string(5000, '9'));
    EXPECT_NE(G()->validate_params(huge.p, true), nullptr);
    G()->free_game(st);

    /* UI texts from damaged save files. */
    game_ui *ui = G()->new_ui(nullptr);
    // All the texts go into one record, so their effects add up. The completion mark set earlier
    // survives the final "D7", which replaces only the number of deaths; hence "D7C" below.
    for (const char *u : {"", "D", "Dx", "D-3C", "D99999999999999C", "C", "D7"}) {
        G()->decode_ui(ui, u);
        owned(G()->encode_ui(ui));
    }
    EXPECT_EQ(owned(G()->encode_ui(ui)), "D7C");
    G()->free_ui(ui);
}

/*
 * The keyboard cursor of every game that has one must be easy to see at
 * the handheld's own size (320x240, nothing enlarged) on whatever it sits
 * on: each game is drawn at its largest preset, the cursor walked over
 * every position of a board with cells of every kind, and what the cursor
 * painted is compared with what lay there before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

/* Lightness apart that a cursor needs from what it covers; or, as for a
 * dark blue over red, colours this far apart in red, green and blue. */
const double MIN_CONTRAST = 0.25;
const double MIN_COLOUR_DISTANCE = 0.9;

double colour_distance(const std::vector<float> &palette, int a, int b)
{
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        double d = palette[(size_t)a * 3 + k] - palette[(size_t)b * 3 + k];
        d2 += d * d;
    }
    return std::sqrt(d2);
}

struct CursorCase {
    const char *game;
    const char *id;                 /* largest preset, with a fixed seed */
    int cols, rows;                 /* cursor positions across and down */
    std::vector<int> cursor_colours;
    /* Moves played first so that the board holds cells of every kind. */
    std::function<std::vector<std::string>(midend *)> moves;
    /* Keys pressed once the cursor is shown (a mode of the cursor). */
    std::vector<int> mode_keys;
};

/* What the cursor painted: pixels changed into one of its colours. */
struct CursorPaint {
    std::vector<int> idx;    /* pixel indices */
    std::map<int, int> over; /* colour covered -> pixel count */
};

CursorPaint cursor_paint(const Raster &before, const Raster &now, const std::vector<int> &colours)
{
    CursorPaint p;
    for (size_t i = 0; i < now.px.size(); i++) {
        int c = now.px[i];
        if (c != before.px[i] && std::find(colours.begin(), colours.end(), c) != colours.end()) {
            p.idx.push_back((int)i);
            p.over[before.px[i]]++;
        }
    }
    return p;
}

/* Faults of one cursor drawing: nothing drawn, mostly thinner than two
 * pixels, or a colour covering a sixth of it too close in lightness to
 * the cursor's colour drawn there. */
std::vector<std::string> cursor_faults(const Raster &before, const Raster &now,
                                       const std::vector<int> &colours,
                                       const std::vector<float> &palette)
{
    std::vector<std::string> faults;
    CursorPaint p = cursor_paint(before, now, colours);
    if (p.idx.empty()) {
        faults.push_back("no cursor drawn");
        return faults;
    }
    std::set<int> in(p.idx.begin(), p.idx.end());
    int thin = 0, tx = -1, ty = -1;
    for (int i : p.idx) {
        int x = i % now.w, y = i / now.w;
        bool block = false;
        for (int dy = -1; dy <= 0 && !block; dy++)
            for (int dx = -1; dx <= 0 && !block; dx++) {
                int x0 = x + dx, y0 = y + dy;
                if (x0 < 0 || y0 < 0 || x0 + 1 >= now.w || y0 + 1 >= now.h)
                    continue;
                block = in.count(y0 * now.w + x0) && in.count(y0 * now.w + x0 + 1) &&
                        in.count((y0 + 1) * now.w + x0) && in.count((y0 + 1) * now.w + x0 + 1);
            }
        if (!block && thin++ == 0) {
            tx = x;
            ty = y;
        }
    }
    /* Lines drawn over the frame leave a few thin remnants; a frame one
     * pixel wide is thin all over. */
    if (thin * 4 > (int)p.idx.size()) {
        std::ostringstream s;
        s << thin << " of " << p.idx.size() << " cursor pixels thinner than 2 px, first at "
          << tx << "," << ty;
        faults.push_back(s.str());
    }
    /* Which cursor colour lies over each covered colour; thin lines
     * crossing the cursor, a small share of it, are not what it is seen
     * against. */
    std::map<std::pair<int, int>, int> pairs;
    for (int i : p.idx)
        pairs[{before.px[i], now.px[i]}]++;
    for (const auto &pc : pairs) {
        int under = pc.first.first, cur = pc.first.second;
        if (pc.second < 4 || pc.second * 6 < (int)p.idx.size())
            continue;
        double d = under < 0 ? 1.0
                             : std::fabs(colour_luma(palette, under) - colour_luma(palette, cur));
        if (d < MIN_CONTRAST && colour_distance(palette, under, cur) < MIN_COLOUR_DISTANCE) {
            std::ostringstream s;
            s << "cursor colour " << cur << " over colour " << under << " (" << pc.second
              << " of " << p.idx.size() << " px): lightness apart " << d;
            faults.push_back(s.str());
        }
    }
    return faults;
}

void walk_cursor(const CursorCase &cc)
{
    SCOPED_TRACE(cc.game);
    const game *g = find_game(cc.game);
    ASSERT_NE(g, nullptr);
    const std::vector<float> palette = game_palette(g);
    TestMidend t(g);
    t.start(cc.id);
    if (cc.moves)
        for (const std::string &m : cc.moves(t.me))
            (void)midend_apply_move(t.me, m.c_str()); /* a refused one changes nothing */
    midend_stop_anim(t.me);
    midend_force_redraw(t.me);
    const Raster before = raster_of(t.rec, t.area_w, t.area_h);

    Raster now = before;
    t.rec.clear();
    auto press = [&](int key) {
        midend_process_key(t.me, 0, 0, key);
        midend_stop_anim(t.me);
        midend_redraw(t.me);
        raster_paint(now, t.rec, 0);
        t.rec.clear();
    };
    int failures = 0;
    auto check = [&](int x, int y) {
        for (const std::string &f : cursor_faults(before, now, cc.cursor_colours, palette))
            if (failures++ < 12)
                ADD_FAILURE() << "cursor at " << x << "," << y << ": " << f;
    };

    /* The first press shows the cursor where it starts, the top left. */
    press(CURSOR_LEFT);
    press(CURSOR_UP);
    for (int k : cc.mode_keys)
        press(k);
    for (int y = 0; y < cc.rows; y++) {
        for (int s = 0; s < cc.cols; s++) {
            int x = (y % 2) ? cc.cols - 1 - s : s;
            check(x, y);
            if (s + 1 < cc.cols)
                press((y % 2) ? CURSOR_LEFT : CURSOR_RIGHT);
        }
        if (y + 1 < cc.rows)
            press(CURSOR_DOWN);
    }
    EXPECT_EQ(failures, 0) << "cursor faults in all";
}

TEST(CursorContrast, Switcher)
{
    /* Dark and light squares, and the hints of the solution. */
    walk_cursor({"switcher", "5x5r#cursor", 5, 5, {6},
                 [](midend *me) {
                     const char *e = midend_solve(me);
                     EXPECT_EQ(e, nullptr);
                     (void)me;
                     return std::vector<std::string>{};
                 },
                 {}});
}

/* The solve's edges in the left part of the board: finished regions of
 * both colours there, unfinished grey ones to the right. */
std::vector<std::string> part_of_solution(midend *me, char move, int max_x)
{
    std::string all = solve_move_text(me);
    midend_restart_game(me);
    std::vector<std::string> ret;
    std::string::size_type p = 0;
    while (p < all.size()) {
        std::string::size_type e = all.find(';', p);
        std::string m = all.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? all.size() : e + 1;
        if (m.size() > 1 && m[0] == move && std::atoi(m.c_str() + 1) <= max_x)
            ret.push_back(m);
    }
    return ret;
}

TEST(CursorContrast, Dotregion)
{
    /* Tiles, edges, corners and dots, on grey, black and white regions. */
    walk_cursor({"dotregion", "15x15dn#cursor", 29, 29, {8},
                 [](midend *me) { return part_of_solution(me, 'E', 16); },
                 {}});
}

TEST(CursorContrast, Arrowmark)
{
    /* Clue cells, arrows of every direction, pencil marks and the marked
     * cells of a clue. */
    walk_cursor({"arrowmark", "w16h16#cursor", 18, 18, {11},
                 [](midend *) {
                     std::vector<std::string> m;
                     for (int y = 1; y <= 16; y++)
                         for (int x = 1; x <= 6; x++)
                             for (int k = 0; k <= (x + y) % 8; k++)
                                 m.push_back("G" + std::to_string(x) + "-" + std::to_string(y));
                     for (int y = 1; y <= 16; y++)
                         m.push_back("H9-" + std::to_string(y) + "-" + std::to_string(y * 15));
                     m.push_back("A12-0");
                     return m;
                 },
                 {}});
}

TEST(CursorContrast, Sapper)
{
    /* Covered, flagged and opened squares, numbers of every colour and
     * numbers with too many flags round them. */
    walk_cursor({"sapper", "30x16n99#cursor", 30, 16, {19},
                 [](midend *) {
                     std::vector<std::string> m{"O15,8", "O3,3", "O26,12"};
                     for (int y = 0; y < 16; y += 3)
                         for (int x = 0; x < 30; x++)
                             m.push_back("F" + std::to_string(x) + "," + std::to_string(y));
                     return m;
                 },
                 {}});
}

TEST(CursorContrast, Tinting)
{
    /* Regions of all four colours, uncoloured ones and clashes. */
    walk_cursor({"tinting", "30x25n75dn#cursor", 30, 25, {8},
                 [](midend *me) {
                     std::string all = solve_move_text(me);
                     midend_restart_game(me);
                     std::vector<std::string> m;
                     std::string::size_type p = all.find(';');
                     while (p != std::string::npos) {
                         std::string::size_type e = all.find(';', p + 1);
                         std::string one = all.substr(p + 1, e == std::string::npos
                                                                 ? std::string::npos
                                                                 : e - p - 1);
                         p = e;
                         int c = std::atoi(one.c_str()), r = std::atoi(one.c_str() + 2);
                         if (r % 3 == 2)
                             continue;
                         if (r % 11 == 0)
                             c = (c + 1) % 4;
                         m.push_back(std::to_string(c) + ":" + std::to_string(r));
                     }
                     return m;
                 },
                 {}});
}

/* Lessmore 7x7: given digits, guesses (some clashing), pencil marks. */
std::vector<std::string> lessmore_fixture(midend *)
{
    std::vector<std::string> m;
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++) {
            std::string at = std::to_string(x) + "," + std::to_string(y) + ",";
            if ((x + y) % 3 == 0)
                m.push_back("R" + at + std::to_string(1 + (x % 2)));
            else if ((x + y) % 3 == 1)
                for (int n = 1; n <= 7; n++)
                    m.push_back("P" + at + std::to_string(n));
        }
    return m;
}

TEST(CursorContrast, Lessmore)
{
    walk_cursor({"lessmore", "7dx#cursor", 7, 7, {8}, lessmore_fixture, {}});
    /* Pencil mode has a cursor of its own colour. */
    walk_cursor({"lessmore", "7dx#cursor", 7, 7, {5}, lessmore_fixture, {CURSOR_SELECT}});
}

TEST(CursorContrast, Pairtile)
{
    /* Dominoes (some duplicated), edge marks and empty cells; the cursor
     * on cells, between them and on corners. */
    walk_cursor({"pairtile", "9#cursor", 21, 19, {8},
                 [](midend *) {
                     const int w = 11;
                     std::vector<std::string> m;
                     auto pair = [&](char t, int a, int b) {
                         m.push_back(std::string(1, t) + std::to_string(a) + "," +
                                     std::to_string(b));
                     };
                     for (int y = 0; y < 4; y++)
                         for (int x = 0; x + 1 < w; x += 2)
                             pair('D', y * w + x, y * w + x + 1);
                     for (int x = 0; x < w; x++)
                         pair('D', 4 * w + x, 5 * w + x);
                     for (int y = 6; y < 9; y++)
                         for (int x = 0; x + 1 < w; x++)
                             pair('E', y * w + x, y * w + x + (x % 2 ? 1 : w));
                     return m;
                 },
                 {}});
}

TEST(CursorContrast, Campground)
{
    /* Blank, grass, tree and tent cells, tents in red among them. */
    walk_cursor({"campground", "15x15dt#cursor", 15, 15, {1},
                 [](midend *) {
                     std::vector<std::string> m;
                     for (int y = 0; y < 15; y++)
                         for (int x = 0; x < 15; x++)
                             if ((x + y) % 4 == 1)
                                 m.push_back("N" + std::to_string(x) + "," + std::to_string(y));
                             else if ((x + 2 * y) % 5 == 0)
                                 m.push_back("T" + std::to_string(x) + "," + std::to_string(y));
                     return m;
                 },
                 {}});
}

} // namespace

/*
 * Tests of Crossfree: generation, the stored solution and its fitting,
 * play through the mid-end with the pointer and the cursor keys, drawing
 * and hostile input.
 *
 * The rules are judged by this file's own model: it parses descriptions
 * and move texts, places the points on the circle itself and tests the
 * lines for crossings with its own exact arithmetic, never trusting the
 * game's completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *crossfree() { return find_game("crossfree"); }

/* ---------------------------------------------------------------------- */
/* The test's model of the puzzle.                                        */

struct Pt {
    long long x, y, d;
};

struct Puzzle {
    int n = 0, w = 0;
    std::vector<std::pair<int, int>> edges;
};

int side_of(int n)
{
    int w = 0;
    while ((w + 1) * (w + 1) <= 3 * n)
        w++;
    return w;
}

/* "n:desc" as the test reads it. */
Puzzle parse_id(const std::string &id)
{
    Puzzle p;
    size_t colon = id.find(':');
    p.n = std::atoi(id.substr(0, colon).c_str());
    p.w = side_of(p.n);
    std::stringstream ss(id.substr(colon + 1));
    std::string pair;
    while (std::getline(ss, pair, ',')) {
        int a, b;
        if (std::sscanf(pair.c_str(), "%d-%d", &a, &b) == 2)
            p.edges.push_back({a, b});
    }
    return p;
}

/* Points brought to one denominator, in which the spec-style test runs. */
struct Common {
    long long x[4], y[4];
};

Common common(const Pt *p)
{
    long long D = 1;
    for (int i = 0; i < 4; i++)
        D = std::lcm(D, p[i].d);
    EXPECT_LE(D, 1LL << 20) << "denominators beyond this model's range";
    Common c;
    for (int i = 0; i < 4; i++) {
        c.x[i] = p[i].x * (D / p[i].d);
        c.y[i] = p[i].y * (D / p[i].d);
    }
    return c;
}

/*
 * Whether segments a1-a2 and b1-b2 touch or cross: each segment's ends
 * are tested against the other's line; when all four are on one line the
 * projections onto it decide.
 */
bool crosses(Pt a1, Pt a2, Pt b1, Pt b2)
{
    Pt all[4] = {a1, a2, b1, b2};
    Common c = common(all);
    auto side = [&](int o, int a, int b) {
        long long v = (c.x[a] - c.x[o]) * (c.y[b] - c.y[o]) - (c.y[a] - c.y[o]) * (c.x[b] - c.x[o]);
        return (v > 0) - (v < 0);
    };
    int d1 = side(0, 1, 2), d2 = side(0, 1, 3);
    if (d1 * d2 > 0)
        return false;
    if (d1 == 0 && d2 == 0) {
        long long qx = c.x[1] - c.x[0], qy = c.y[1] - c.y[0], qq = qx * qx + qy * qy;
        long long e1 = (c.x[2] - c.x[0]) * qx + (c.y[2] - c.y[0]) * qy;
        long long e2 = (c.x[3] - c.x[0]) * qx + (c.y[3] - c.y[0]) * qy;
        return !(e1 < 0 && e2 < 0) && !(e1 > qq && e2 > qq);
    }
    int d3 = side(2, 3, 0), d4 = side(2, 3, 1);
    return d3 * d4 <= 0;
}

/* Whether point p lies on segment a-b (ends included). */
bool on_segment(Pt a, Pt b, Pt p)
{
    Pt all[4] = {a, b, p, p};
    Common c = common(all);
    long long cr = (c.x[1] - c.x[0]) * (c.y[2] - c.y[0]) - (c.y[1] - c.y[0]) * (c.x[2] - c.x[0]);
    if (cr != 0)
        return false;
    return std::min(c.x[0], c.x[1]) <= c.x[2] && c.x[2] <= std::max(c.x[0], c.x[1]) &&
        std::min(c.y[0], c.y[1]) <= c.y[2] && c.y[2] <= std::max(c.y[0], c.y[1]);
}

/* The rule: no two lines without a shared end point cross or touch. */
bool untangled(const Puzzle &p, const std::vector<Pt> &pts)
{
    for (size_t i = 0; i < p.edges.size(); i++)
        for (size_t j = i + 1; j < p.edges.size(); j++) {
            auto e = p.edges[i], f = p.edges[j];
            if (e.first == f.first || e.first == f.second || e.second == f.first ||
                e.second == f.second)
                continue;
            if (crosses(pts[(size_t)e.first], pts[(size_t)e.second], pts[(size_t)f.first],
                        pts[(size_t)f.second]))
                return false;
        }
    return true;
}

/* floor(v + 1/2), with values within rounding noise of a half taken as
 * exactly a half (the layout is defined by exact arithmetic). */
long long round_half_up(long double v)
{
    long double fl = std::floor(v);
    if (std::fabs(v - fl - 0.5L) < 1e-9L)
        return (long long)fl + 1;
    return (long long)std::floor(v + 0.5L);
}

/* The starting layout: points clockwise on a circle from the top. */
std::vector<Pt> circle_layout(int n)
{
    int w = side_of(n);
    long long c = w * 64 / 2, r = (w * 192) / 7;
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<Pt> pts;
    for (int i = 0; i < n; i++) {
        long double a = 2.0L * i * pi / n;
        pts.push_back(Pt{round_half_up(c + r * std::sin(a)), round_half_up(c - r * std::cos(a)), 64});
    }
    return pts;
}

/* Applies "S;P..." or "P...;P..." to a layout; false if it does not parse. */
bool apply_move(std::vector<Pt> &pts, const std::string &move, bool *solve = nullptr)
{
    std::string body = move;
    if (solve)
        *solve = false;
    if (!body.empty() && body[0] == 'S') {
        if (solve)
            *solve = true;
        body.erase(0, 1);
        if (!body.empty() && body[0] == ';')
            body.erase(0, 1);
    }
    std::stringstream ss(body);
    std::string el;
    int count = 0;
    while (std::getline(ss, el, ';')) {
        int i, used = 0;
        long long x, y, d;
        if (std::sscanf(el.c_str(), "P%d:%lld,%lld/%lld%n", &i, &x, &y, &d, &used) != 4 ||
            used != (int)el.size() || i < 0 || i >= (int)pts.size() || d <= 0)
            return false;
        pts[(size_t)i] = Pt{x, y, d};
        count++;
    }
    return count > 0;
}

std::vector<Pt> parse_solution(const std::string &aux, int n)
{
    std::vector<Pt> pts((size_t)n, Pt{-1, -1, 1});
    EXPECT_TRUE(apply_move(pts, aux)) << aux;
    return pts;
}

/* Pixel position of a point at tile size ts. */
void to_pixel(const Pt &p, int ts, int &x, int &y)
{
    x = (int)(p.x * ts / p.d);
    y = (int)(p.y * ts / p.d);
}

std::string solve_move(midend *me)
{
    const char *err = midend_solve(me);
    EXPECT_EQ(err, nullptr) << err;
    const char *m = midend_move_at(me, midend_statepos(me) - 1);
    return m ? m : "";
}

/*
 * Generates the puzzles of a size over the seeds and checks each one: the
 * description's form, the hidden layout (planar, on distinct cell centres,
 * no line through a third point, at most four lines at a point), a tangle
 * on the circle, and that solving through the mid-end untangles it.
 */
void check_generated(int n, int nseeds)
{
    const game *g = crossfree();
    game_params *params = g->default_params();
    g->decode_params(params, std::to_string(n).c_str());
    for (int s = 0; s < nseeds; s++) {
        std::string seed = "sweep-" + std::to_string(s), aux;
        std::string id = generate_id(g, std::to_string(n), seed, &aux);
        SCOPED_TRACE(std::to_string(n) + "#" + seed + " -> " + id);
        ASSERT_FALSE(id.empty());
        Puzzle pz = parse_id(id);
        ASSERT_EQ(pz.n, n);
        EXPECT_EQ(g->validate_desc(params, id.substr(id.find(':') + 1).c_str()), nullptr);

        /* Pairs smaller index first, sorted, none repeated. */
        for (size_t i = 0; i < pz.edges.size(); i++) {
            EXPECT_LT(pz.edges[i].first, pz.edges[i].second);
            EXPECT_LT(pz.edges[i].second, n);
            if (i) {
                EXPECT_LT(pz.edges[i - 1], pz.edges[i]);
            }
        }

        std::vector<Pt> sol = parse_solution(aux, n);
        std::set<std::pair<long long, long long>> cells;
        std::vector<int> degree((size_t)n, 0);
        for (const Pt &p : sol) {
            EXPECT_EQ(p.d, 2);
            EXPECT_TRUE(p.x % 2 == 1 && p.x > 0 && p.x < 2 * pz.w) << p.x;
            EXPECT_TRUE(p.y % 2 == 1 && p.y > 0 && p.y < 2 * pz.w) << p.y;
            cells.insert({p.x, p.y});
        }
        EXPECT_EQ((int)cells.size(), n) << "two points share a cell";
        EXPECT_TRUE(untangled(pz, sol)) << "hidden layout is not planar";
        for (auto e : pz.edges) {
            degree[(size_t)e.first]++;
            degree[(size_t)e.second]++;
            for (int k = 0; k < n; k++) {
                if (k != e.first && k != e.second) {
                    EXPECT_FALSE(on_segment(sol[(size_t)e.first], sol[(size_t)e.second],
                                            sol[(size_t)k]))
                        << "line " << e.first << "-" << e.second << " through " << k;
                }
            }
        }
        for (int d : degree)
            EXPECT_LE(d, 4);

        std::vector<Pt> start = circle_layout(n);
        EXPECT_FALSE(untangled(pz, start)) << "starts untangled";

        frontend fe;
        midend *me = midend_new(&fe, g, nullptr, nullptr);
        ASSERT_EQ(midend_game_id(me, (std::to_string(n) + "#" + seed).c_str()), nullptr);
        midend_new_game(me);
        std::string move = solve_move(me);
        std::vector<Pt> solved = start;
        bool was_solve = false;
        ASSERT_TRUE(apply_move(solved, move, &was_solve)) << move;
        EXPECT_TRUE(was_solve);
        EXPECT_EQ(std::count(move.begin(), move.end(), 'P'), n);
        EXPECT_TRUE(untangled(pz, solved)) << move;
        midend_free(me);
    }
    g->free_params(params);
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Generation and solving.                                                */

TEST(CrossfreeGenerate, EveryPresetGeneratesUntanglesAndChecks)
{
    std::vector<int> sizes;
    for (const PresetInfo &pr : game_presets(crossfree())) {
        sizes.push_back(std::atoi(pr.params.c_str()));
        EXPECT_EQ(pr.name, pr.params + " points");
    }
    ASSERT_EQ(sizes, (std::vector<int>{6, 10, 15, 20, 25}));
    for (int n : sizes) {
        int seeds = n <= 10 ? 150 : 60;
        if (long_tests_wanted())
            seeds *= 8;
        check_generated(n, seeds);
    }
}

TEST(CrossfreeGenerate, OtherSizesFromFourToTheLimit)
{
    /* Four points have a 3 x 3 grid of places; the largest size allowed
     * still generates. */
    for (int n : {4, 5, 7, 12, 40, 100})
        check_generated(n, long_tests_wanted() ? 40 : (n >= 40 ? 3 : 20));
    std::string aux;
    generate_id(crossfree(), "4", "three", &aux);
    for (const Pt &p : parse_solution(aux, 4)) {
        EXPECT_GE(p.x, 1);
        EXPECT_LE(p.x, 5);
        EXPECT_GE(p.y, 1);
        EXPECT_LE(p.y, 5);
    }
}

TEST(CrossfreeGenerate, SameSeedSamePuzzle)
{
    const game *g = crossfree();
    for (const char *p : {"6", "15", "25"}) {
        std::string a1, a2;
        EXPECT_EQ(generate_id(g, p, "repeat", &a1), generate_id(g, p, "repeat", &a2));
        EXPECT_EQ(a1, a2);
    }
    /* Pinned outputs: a seed must give these on every machine, and a
     * change here changes every seed's puzzle. */
    std::string aux;
    EXPECT_EQ(generate_id(g, "6", "pinned", &aux), "6:0-1,0-4,0-5,1-2,1-4,1-5,2-3,2-5,3-5");
    EXPECT_EQ(aux, "S;P0:5,7/2;P1:7,3/2;P2:7,1/2;P3:3,1/2;P4:7,7/2;P5:1,5/2");
    EXPECT_EQ(generate_id(g, "15", "pinned"), "15:0-4,0-6,0-9,0-10,1-7,1-13,1-14,2-3,2-7,2-13,3-5,3-12,4-6,4-10,5-8,"
              "6-9,6-11,7-13,8-11,8-12,9-10,9-14,11-14,12-13,12-14");
}

TEST(CrossfreeGenerate, StartingLayoutIsTheCircle)
{
    /* Drawn at the preferred tile size of 64, a point's pixel is its
     * position in 64ths: every start sits exactly where this file's
     * circle puts it, including the places where a coordinate is exactly
     * half way between two 64ths (six points: the second point's height). */
    for (int n = 4; n <= 100; n++) {
        SCOPED_TRACE(n);
        TestMidend tm(crossfree());
        tm.start(std::to_string(n) + ":0-1", 2000, 2000);
        ASSERT_EQ(midend_tilesize(tm.me), 64);
        std::multiset<std::pair<long long, long long>> want, got;
        for (const Pt &p : circle_layout(n))
            want.insert({p.x, p.y});
        for (const DrawCall &c : tm.rec.of("circle"))
            got.insert({c.args[0], c.args[1]});
        EXPECT_EQ(got, want);
    }
    /* The second of six points: 128 - 109/2 + 1/2 exactly. */
    EXPECT_EQ(circle_layout(6)[1].y, 74);
}

TEST(CrossfreeSolve, CommandLineSolveUntangles)
{
    const game *g = crossfree();
    for (int n : {6, 10, 15, 20, 25}) {
        std::string seed = "cli-" + std::to_string(n);
        Puzzle pz = parse_id(generate_id(g, std::to_string(n), seed));
        RunResult r = run_cli({"solve", "crossfree", std::to_string(n) + "#" + seed});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string move = r.out.substr(0, r.out.find('\n'));
        std::vector<Pt> pts = circle_layout(n);
        ASSERT_TRUE(apply_move(pts, move)) << move;
        EXPECT_TRUE(untangled(pz, pts)) << move;
    }
    /* A description alone carries no solution. */
    RunResult r = run_cli({"solve", "crossfree", "6:0-1,2-3"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Solution not known for this puzzle"), std::string::npos) << r.err;
}

TEST(CrossfreeSolve, SolutionIsTurnedToFitThePlayersLayout)
{
    /* With the points already on the hidden layout turned or mirrored by
     * any of the eight symmetries of the square, solving chooses that
     * symmetry and moves nothing. */
    const game *g = crossfree();
    std::string aux;
    std::string id = generate_id(g, "10", "fit", &aux);
    Puzzle pz = parse_id(id);
    std::vector<Pt> sol = parse_solution(aux, 10);
    const int w = pz.w;
    for (int s = 0; s < 8; s++) {
        SCOPED_TRACE(s);
        bool swap = s & 1;
        int sx = (s & 2) ? 1 : -1, sy = (s & 4) ? 1 : -1;
        std::string move;
        std::vector<Pt> turned;
        for (int i = 0; i < 10; i++) {
            long long ox = sol[(size_t)i].x - w, oy = sol[(size_t)i].y - w;
            long long nx = w + sx * (swap ? oy : ox), ny = w + sy * (swap ? ox : oy);
            turned.push_back(Pt{nx, ny, 2});
            move += (i ? ";P" : "P") + std::to_string(i) + ":" + std::to_string(nx) + "," +
                std::to_string(ny) + "/2";
        }
        EXPECT_TRUE(untangled(pz, turned));
        frontend fe;
        midend *me = midend_new(&fe, g, nullptr, nullptr);
        ASSERT_EQ(midend_game_id(me, "10#fit"), nullptr);
        midend_new_game(me);
        ASSERT_EQ(midend_apply_move(me, move.c_str()), nullptr);
        std::string solved = solve_move(me);
        std::vector<Pt> after = turned;
        ASSERT_TRUE(apply_move(after, solved));
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(after[(size_t)i].x, turned[(size_t)i].x) << i;
            EXPECT_EQ(after[(size_t)i].y, turned[(size_t)i].y) << i;
        }
        midend_free(me);
    }
}

TEST(CrossfreeSolve, MessagesForMissingAndBadSolutions)
{
    const game *g = crossfree();
    game_params *p = g->default_params();
    g->decode_params(p, "4");
    game_state *st = g->new_game(nullptr, p, "0-1,1-2,2-3,0-3");
    const char *err = nullptr;
    EXPECT_EQ(g->solve_game(st, st, nullptr, &err), nullptr);
    EXPECT_STREQ(err, "Solution not known for this puzzle");

    const char *good = "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3/2";
    err = nullptr;
    char *m = g->solve_game(st, st, good, &err);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(err, nullptr);
    sfree(m);

    for (const char *bad :
         {"", "S", "X;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3/2", "S;P0:1,1/2;P1:3,1/2;P2:3,3/2",
          "S;P0:1,1/2;P2:3,1/2;P1:3,3/2;P3:1,3/2", "S;P1:1,1/2;P0:3,1/2;P2:3,3/2;P3:1,3/2",
          "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3/2;", "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3/2x",
          "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3/0", "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3",
          "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:99999999999999999999,3/2",
          "S;P0:1,1/2;P1:3,1/2;P2:3,3/2;P3:-1,3/2", "SP0:1,1/2;P1:3,1/2;P2:3,3/2;P3:1,3/2"}) {
        err = nullptr;
        EXPECT_EQ(g->solve_game(st, st, bad, &err), nullptr) << bad;
        EXPECT_STREQ(err, "Internal error: aux_info badly formatted") << bad;
    }
    /* A stored point on the very edge, mirrored, stays inside the area:
     * the solve move is always one the game accepts. */
    game_state *moved = g->execute_move(st, "P0:1,1/2;P1:1,5/2;P2:5,5/2;P3:5,1/2");
    ASSERT_NE(moved, nullptr);
    err = nullptr;
    m = g->solve_game(st, moved, "S;P0:0,0/2;P1:5,0/2;P2:5,5/2;P3:0,5/2", &err);
    ASSERT_NE(m, nullptr);
    game_state *after = g->execute_move(moved, m);
    EXPECT_NE(after, nullptr) << m;
    if (after)
        g->free_game(after);
    sfree(m);
    g->free_game(moved);
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

struct Played {
    TestMidend tm;
    Puzzle pz;
    /* Started from the description ID, or from another ID of the same
     * puzzle (a seed ID, which brings the stored solution). */
    explicit Played(const std::string &id, const std::string &start_id = "")
        : tm(crossfree()), pz(parse_id(id))
    {
        tm.start(start_id.empty() ? id : start_id);
    }
    /* The current layout, from the circle and the history's moves. */
    std::vector<Pt> layout()
    {
        std::vector<Pt> pts = circle_layout(pz.n);
        for (int i = 1; i < midend_statepos(tm.me); i++) {
            if (midend_movetype_at(tm.me, i) == RESTART) {
                pts = circle_layout(pz.n);
                continue;
            }
            const char *m = midend_move_at(tm.me, i);
            EXPECT_TRUE(apply_move(pts, m ? m : "")) << (m ? m : "(null)");
        }
        return pts;
    }
    int ts() { return midend_tilesize(tm.me); }
    std::string last_move()
    {
        const char *m = midend_move_at(tm.me, midend_statepos(tm.me) - 1);
        return m ? m : "";
    }
    /* Press on a point's pixel, drag through a middle point, release. */
    void drag(int fx, int fy, int tx, int ty, int button = MOUSE_PRESS_LEFT)
    {
        midend_process_key(tm.me, fx, fy, button);
        midend_process_key(tm.me, (fx + tx) / 2, (fy + ty) / 2, button + 3);
        midend_process_key(tm.me, tx, ty, button + 3);
        midend_process_key(tm.me, tx, ty, button + 6);
    }
    void key(int k) { midend_process_key(tm.me, 0, 0, k); }
};

std::string puzzle(const std::string &params, const std::string &seed, std::string *aux)
{
    return generate_id(crossfree(), params, seed, aux);
}

/* Index of the point nearest to a pixel, as the test sees the layout. */
int nearest(const std::vector<Pt> &pts, int ts, int x, int y)
{
    int best = -1;
    long long bestd = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        int px, py;
        to_pixel(pts[i], ts, px, py);
        long long d = (long long)(px - x) * (px - x) + (long long)(py - y) * (py - y);
        if (best < 0 || d < bestd) {
            best = (int)i;
            bestd = d;
        }
    }
    return best;
}

} // namespace

TEST(CrossfreePlay, MouseDragsUntangleFlashAndUndo)
{
    std::string aux;
    Played pl(puzzle("6", "mouse", &aux));
    const int ts = pl.ts(), n = 6;
    ASSERT_EQ(ts, 60);
    std::vector<Pt> sol = parse_solution(aux, n);
    int before = headless_completions;
    int completed_at = -1;

    for (int i = 0; i < n; i++) {
        std::vector<Pt> pts = pl.layout();
        int fx, fy;
        to_pixel(pts[(size_t)i], ts, fx, fy);
        ASSERT_EQ(nearest(pts, ts, fx, fy), i);
        int tx = (int)(sol[(size_t)i].x * ts / 2), ty = (int)(sol[(size_t)i].y * ts / 2);
        int nstates = midend_nstates(pl.tm.me);
        /* Left and right buttons both drag. */
        pl.drag(fx, fy, tx, ty, i % 2 ? MOUSE_PRESS_RIGHT : MOUSE_PRESS_LEFT);
        ASSERT_EQ(midend_nstates(pl.tm.me), nstates + 1);
        EXPECT_EQ(pl.last_move(), "P" + std::to_string(i) + ":" + std::to_string(tx) + "," +
                  std::to_string(ty) + "/" + std::to_string(ts));
        /* A dragged point jumps: no animation. */
        EXPECT_FALSE(midend_is_animating(pl.tm.me));
        bool done = untangled(pl.pz, pl.layout());
        if (done && completed_at < 0) {
            completed_at = i;
            EXPECT_TRUE(midend_is_flashing(pl.tm.me));
        } else {
            EXPECT_FALSE(midend_is_flashing(pl.tm.me));
        }
        midend_timer(pl.tm.me, 1.0F);
    }
    ASSERT_GE(completed_at, 0);
    EXPECT_TRUE(untangled(pl.pz, pl.layout()));
    EXPECT_EQ(headless_completions, before + 1);

    /* Undo animates the last drag back over 0.13 s; redo replays it. */
    int pos = midend_statepos(pl.tm.me);
    pl.key('u');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos - 1);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    midend_timer(pl.tm.me, 0.1F);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    midend_timer(pl.tm.me, 0.05F);
    EXPECT_FALSE(midend_is_animating(pl.tm.me));
    pl.key('r');
    EXPECT_EQ(midend_statepos(pl.tm.me), pos);
    EXPECT_TRUE(midend_is_animating(pl.tm.me));
    midend_timer(pl.tm.me, 0.2F);
    EXPECT_TRUE(untangled(pl.pz, pl.layout()));
}

TEST(CrossfreePlay, CursorKeysUntangleAndFlash)
{
    /* Each select picks the next point; the keys push it into the top
     * left corner and then step it to its cell's corner, one unit a step:
     * the hidden layout shifted by half a unit, still untangled. */
    std::string aux;
    Played pl(puzzle("10", "cursor", &aux));
    const int ts = pl.ts(), n = 10, w = pl.pz.w;
    std::vector<Pt> sol = parse_solution(aux, n);
    int before = headless_completions;
    bool completed = false;

    for (int step = 1; step <= n; step++) {
        int i = step % n;
        pl.key(CURSOR_SELECT);
        for (int k = 0; k < w; k++) {
            pl.key(CURSOR_LEFT);
            pl.key(CURSOR_UP);
        }
        long long gx = (sol[(size_t)i].x - 1) / 2, gy = (sol[(size_t)i].y - 1) / 2;
        for (long long k = 0; k < gx; k++)
            pl.key(CURSOR_RIGHT);
        for (long long k = 0; k < gy; k++)
            pl.key(CURSOR_DOWN);
        int nstates = midend_nstates(pl.tm.me);
        pl.key(step % 2 ? CURSOR_SELECT : CURSOR_SELECT2);
        ASSERT_EQ(midend_nstates(pl.tm.me), nstates + 1);
        EXPECT_EQ(pl.last_move(), "P" + std::to_string(i) + ":" + std::to_string(gx * ts) + "," +
                  std::to_string(gy * ts) + "/" + std::to_string(ts));
        bool done = untangled(pl.pz, pl.layout());
        EXPECT_EQ(midend_is_flashing(pl.tm.me), done && !completed) << step;
        completed = completed || done;
        midend_timer(pl.tm.me, 1.0F);
    }
    EXPECT_TRUE(completed);
    EXPECT_TRUE(untangled(pl.pz, pl.layout()));
    EXPECT_EQ(headless_completions, before + 1);

    /* Undo and redo through the cursor-made history. */
    pl.key('u');
    pl.key('u');
    EXPECT_EQ(midend_statepos(pl.tm.me), n - 1);
    pl.key('r');
    pl.key('r');
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_EQ(midend_statepos(pl.tm.me), n + 1);
    EXPECT_TRUE(untangled(pl.pz, pl.layout()));
}

TEST(CrossfreePlay, SecondSelectGoesBackwardsAndCursorStopsAtTheEdges)
{
    Played pl("6:0-3,1-4");
    const int ts = pl.ts(), size = pl.pz.w * ts;
    std::vector<Pt> start = circle_layout(6);
    /* The second select from the start picks the last point; selecting
     * again drops it where it is. */
    pl.key(CURSOR_SELECT2);
    pl.key(CURSOR_SELECT2);
    int x, y;
    to_pixel(start[5], ts, x, y);
    EXPECT_EQ(pl.last_move(), "P5:" + std::to_string(x) + "," + std::to_string(y) + "/60");
    /* Pushed towards the right and bottom edges, a point takes no step
     * that would leave the board: it stays a whole number of steps from
     * where it started, fully inside, and drops there. */
    pl.key(CURSOR_SELECT);
    for (int k = 0; k < 10; k++) {
        pl.key(CURSOR_RIGHT);
        pl.key(CURSOR_DOWN);
    }
    pl.key(CURSOR_SELECT);
    to_pixel(start[0], ts, x, y);
    int fx = x + (size - 1 - x) / ts * ts, fy = y + (size - 1 - y) / ts * ts;
    ASSERT_LT(fx, size);
    ASSERT_LT(fy, size);
    EXPECT_EQ(pl.last_move(), "P0:" + std::to_string(fx) + "," + std::to_string(fy) + "/60");
    /* The reported sequence: select, right, right, down, select. Point 1
     * starts near the right edge, so neither right step is taken. */
    pl.key('u');
    pl.key(CURSOR_SELECT);
    pl.key(CURSOR_RIGHT);
    pl.key(CURSOR_RIGHT);
    pl.key(CURSOR_DOWN);
    pl.key(CURSOR_SELECT);
    to_pixel(start[1], ts, x, y);
    ASSERT_GE(x + ts, size);
    EXPECT_EQ(pl.last_move(), "P1:" + std::to_string(x) + "," + std::to_string(y + ts) + "/60");
    pl.key('u');
    pl.key(CURSOR_SELECT2);
    pl.key(CURSOR_SELECT2);
    /* And past the left and top ones, on pixel 0. */
    pl.key(CURSOR_SELECT);
    for (int k = 0; k < 10; k++) {
        pl.key(CURSOR_LEFT);
        pl.key(CURSOR_UP);
    }
    pl.key(CURSOR_SELECT);
    EXPECT_EQ(pl.last_move(), "P1:0,0/60");
}

TEST(CrossfreePlay, PickingDistanceAndDropsOutsideTheArea)
{
    Played pl("6:0-3,1-4,2-5");
    const int ts = pl.ts(), size = pl.pz.w * ts;
    std::vector<Pt> start = circle_layout(6);
    int x, y;
    to_pixel(start[0], ts, x, y);
    struct Case {
        int dx, dy;
        bool picks;
    } cases[] = {{12, 0, true}, {0, -12, true}, {12, 1, false}, {9, 9, false}, {8, 8, true}};
    for (const Case &c : cases) {
        int pos = midend_statepos(pl.tm.me);
        pl.drag(x + c.dx, y + c.dy, size / 2, size / 2);
        EXPECT_EQ(midend_statepos(pl.tm.me), pos + (c.picks ? 1 : 0)) << c.dx << "," << c.dy;
        if (c.picks) {
            EXPECT_EQ(pl.last_move(), "P0:" + std::to_string(size / 2) + "," +
                      std::to_string(size / 2) + "/60");
            pl.key('u');
            midend_timer(pl.tm.me, 1.0F);
        }
    }
    /* Released outside the area (the right and bottom edges are already
     * outside): no move, and the point is drawn where it was. */
    for (auto to : std::vector<std::pair<int, int>>{{-1, 10}, {10, -1}, {size, 10}, {10, size},
                                                    {size + 40, size + 40}}) {
        int pos = midend_statepos(pl.tm.me);
        pl.drag(x, y, to.first, to.second);
        EXPECT_EQ(midend_statepos(pl.tm.me), pos) << to.first << "," << to.second;
    }
    pl.tm.rec.clear();
    midend_force_redraw(pl.tm.me);
    bool found = false;
    for (const DrawCall &c : pl.tm.rec.of("circle"))
        if (c.args[0] == x && c.args[1] == y)
            found = true;
    EXPECT_TRUE(found);
    /* Drags and releases with nothing picked do nothing. */
    midend_process_key(pl.tm.me, 5, 5, MOUSE_DRAG_LEFT);
    midend_process_key(pl.tm.me, 5, 5, MOUSE_RELEASE_LEFT);
    const game *g = crossfree();
    game_params *p = midend_get_params(pl.tm.me);
    game_drawstate *ds = g->game_new_drawstate(nullptr, midend_current_state(pl.tm.me));
    g->game_set_size(nullptr, ds, p, ts);
    for (int k : {(int)CURSOR_LEFT, (int)CURSOR_RIGHT, (int)CURSOR_UP, (int)CURSOR_DOWN,
                  (int)MOUSE_DRAG_LEFT, (int)MOUSE_RELEASE_RIGHT, (int)'x', (int)'5'})
        EXPECT_EQ(g->interpret_move(midend_current_state(pl.tm.me), midend_ui(pl.tm.me), ds, x,
                                    y, k),
                  nullptr)
            << k;
    g->game_free_drawstate(nullptr, ds);
    g->free_params(p);
    EXPECT_EQ(midend_statepos(pl.tm.me), 1);
}

TEST(CrossfreePlay, CompletionStaysAndSolveNeitherFlashesNorReports)
{
    /* Untangled, tangled again, untangled again: one completion only. */
    Played pl("4:0-2,1-3");
    int before = headless_completions;
    ASSERT_EQ(midend_apply_move(pl.tm.me, "P0:1,1/2;P2:1,5/2;P1:5,1/2;P3:5,5/2"), nullptr);
    EXPECT_TRUE(untangled(pl.pz, pl.layout()));
    EXPECT_EQ(headless_completions, before + 1);
    /* The move animates for 0.13 s, then the flash runs 0.3 s. */
    midend_timer(pl.tm.me, 0.15F);
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 0.1F);
    EXPECT_TRUE(midend_is_flashing(pl.tm.me));
    midend_timer(pl.tm.me, 0.1F);
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    ASSERT_EQ(midend_apply_move(pl.tm.me, "P2:5,5/2;P3:1,5/2"), nullptr);
    EXPECT_FALSE(untangled(pl.pz, pl.layout()));
    ASSERT_EQ(midend_apply_move(pl.tm.me, "P2:1,5/2;P3:5,5/2"), nullptr);
    midend_timer(pl.tm.me, 1.0F);
    EXPECT_TRUE(untangled(pl.pz, pl.layout()));
    EXPECT_FALSE(midend_is_flashing(pl.tm.me));
    EXPECT_EQ(headless_completions, before + 1);

    /* The solve animates over half a second, both ways, and neither
     * flashes nor reports a completion. */
    std::string aux;
    Played sv(puzzle("15", "solve", &aux), "15#solve");
    before = headless_completions;
    ASSERT_EQ(midend_solve(sv.tm.me), nullptr);
    EXPECT_TRUE(midend_is_animating(sv.tm.me));
    midend_timer(sv.tm.me, 0.45F);
    EXPECT_TRUE(midend_is_animating(sv.tm.me));
    midend_timer(sv.tm.me, 0.1F);
    EXPECT_FALSE(midend_is_animating(sv.tm.me));
    EXPECT_FALSE(midend_is_flashing(sv.tm.me));
    EXPECT_EQ(headless_completions, before);
    EXPECT_TRUE(untangled(sv.pz, sv.layout()));
    sv.key('u');
    EXPECT_TRUE(midend_is_animating(sv.tm.me));
    midend_timer(sv.tm.me, 0.45F);
    EXPECT_TRUE(midend_is_animating(sv.tm.me));
    midend_timer(sv.tm.me, 0.1F);
    EXPECT_FALSE(midend_is_animating(sv.tm.me));
    sv.key('r');
    midend_timer(sv.tm.me, 1.0F);
    EXPECT_FALSE(midend_is_flashing(sv.tm.me));
    EXPECT_EQ(headless_completions, before);
}

TEST(CrossfreePlay, SaveAndLoadKeepTheLayoutAndTheSolution)
{
    std::string aux;
    std::string id = puzzle("10", "save", &aux);
    Played pl(id, "10#save");
    ASSERT_EQ(midend_apply_move(pl.tm.me, "P3:100,50/64"), nullptr);
    std::string saved = serialise(pl.tm.me);
    TestMidend other(crossfree());
    ASSERT_EQ(deserialise(other.me, saved), nullptr);
    EXPECT_EQ(midend_statepos(other.me), 2);
    EXPECT_STREQ(midend_move_at(other.me, 1), "P3:100,50/64");
    std::string move = solve_move(other.me);
    std::vector<Pt> pts = pl.layout();
    ASSERT_TRUE(apply_move(pts, move));
    EXPECT_TRUE(untangled(pl.pz, pts));
}

/* ---------------------------------------------------------------------- */
/* Rules: moves and timings.                                              */

TEST(CrossfreeRules, MoveGrammar)
{
    const game *g = crossfree();
    game_params *p = g->default_params();
    g->decode_params(p, "6");
    game_state *st = g->new_game(nullptr, p, "0-3,1-4");
    for (const char *ok : {"P0:1,1/1", "P5:255,255/64", "P0:0,0/1", "S;P0:1,1/2", "SP0:1,1/2",
                           "P0:1,1/2;P1:2,2/2;P0:3,3/2", "P0:3,3/4096", "P0:7,7/2", "P3:+5,5/4"}) {
        game_state *n = g->execute_move(st, ok);
        EXPECT_NE(n, nullptr) << ok;
        if (n)
            g->free_game(n);
    }
    for (const char *bad :
         {"", "S", "S;", "P", "P0", "P0:", "P0:1", "P0:1,", "P0:1,1", "P0:1,1/", "P0:1,1/0",
          "P0:1,1/-2", "P6:1,1/1", "P-1:1,1/1", "P0:1,1/1;", ";P0:1,1/1", "P0:1,1/1;;P1:1,1/1",
          "P0:1,1/1x", "X", "SS;P0:1,1/1", "S;;P0:1,1/1", "p0:1,1/1", "P0:1;1/1", "P 0:1,1/1",
          "P0:-1,1/1", "P0:1,-1/1", "P0:4,1/1", "P0:1,4/1", "P0:256,0/64", "P0:1,1/4097",
          "P0:99999999999999999999,1/1", "P99999999999:1,1/1", "P0:1,1/99999999999999999999",
          "P0:1,1/1 "}) {
        game_state *n = g->execute_move(st, bad);
        EXPECT_EQ(n, nullptr) << bad;
        if (n)
            g->free_game(n);
    }
    g->free_game(st);
    g->free_params(p);
}

TEST(CrossfreeRules, CompletionFollowsCrossingsIncludingTouches)
{
    /* Four points, the lines 0-2 and 1-3, on a 3 x 3 board (units of a
     * half). Touching counts as crossing; lines sharing an end point
     * never count. */
    const game *g = crossfree();
    game_params *p = g->default_params();
    g->decode_params(p, "4");
    struct Case {
        const char *desc, *move;
        bool complete;
    } cases[] = {
        {"0-2,1-3", "P0:1,1/2;P2:1,5/2;P1:5,1/2;P3:5,5/2", true},  /* side by side */
        {"0-2,1-3", "P0:1,1/2;P2:5,5/2;P1:5,1/2;P3:1,5/2", false}, /* an X */
        {"0-2,1-3", "P0:1,1/2;P2:5,5/2;P1:3,3/2;P3:5,1/2", false}, /* 1 on line 0-2 */
        {"0-2,1-3", "P0:1,1/2;P2:3,1/2;P1:5,1/2;P3:2,1/2", false}, /* overlapping on a row */
        {"0-2,1-3", "P0:1,1/2;P2:2,1/2;P1:3,1/2;P3:5,1/2", true},  /* one row, apart */
        {"0-1,1-2", "P0:1,1/2;P1:5,5/2;P2:1,5/2;P3:5,1/2", true},  /* shared end */
        {"", "P0:1,1/2", true},                                   /* no lines */
        /* Different denominators meeting exactly. */
        {"0-2,1-3", "P0:0,0/1;P2:2,2/1;P1:64,0/64;P3:0,128/128", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.desc) + " " + c.move);
        Puzzle pz = parse_id(std::string("4:") + c.desc);
        std::vector<Pt> pts = circle_layout(4);
        ASSERT_TRUE(apply_move(pts, c.move));
        EXPECT_EQ(untangled(pz, pts), c.complete);
        game_state *st = g->new_game(nullptr, p, c.desc);
        game_state *next = g->execute_move(st, c.move);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(g->game_flash_length(st, next, 1, nullptr) > 0, c.complete);
        g->free_game(next);
        g->free_game(st);
    }
    g->free_params(p);
}

TEST(CrossfreeRules, AnimationAndFlashLengths)
{
    const game *g = crossfree();
    game_params *p = g->default_params();
    g->decode_params(p, "4");
    game_state *st = g->new_game(nullptr, p, "0-2,1-3");
    game_ui *ui = g->new_ui(st);
    game_state *moved = g->execute_move(st, "P0:1,1/2;P2:1,5/2;P1:5,1/2;P3:5,5/2");
    game_state *solved = g->execute_move(st, "S;P0:1,1/2;P2:1,5/2;P1:5,1/2;P3:5,5/2");
    game_state *after_solve = g->execute_move(solved, "P0:2,1/2");
    /* A move, its undo, a solve, its undo, and a move after a solve. */
    EXPECT_FLOAT_EQ(g->game_anim_length(st, moved, 1, ui), 0.13F);
    EXPECT_FLOAT_EQ(g->game_anim_length(moved, st, -1, ui), 0.13F);
    EXPECT_FLOAT_EQ(g->game_anim_length(st, solved, 1, ui), 0.5F);
    EXPECT_FLOAT_EQ(g->game_anim_length(solved, st, -1, ui), 0.5F);
    EXPECT_FLOAT_EQ(g->game_anim_length(solved, after_solve, 1, ui), 0.13F);
    EXPECT_FLOAT_EQ(g->game_flash_length(st, moved, 1, ui), 0.3F);
    EXPECT_FLOAT_EQ(g->game_flash_length(moved, st, -1, ui), 0.0F);
    EXPECT_FLOAT_EQ(g->game_flash_length(st, solved, 1, ui), 0.0F);
    EXPECT_FLOAT_EQ(g->game_flash_length(solved, after_solve, 1, ui), 0.0F);
    for (game_state *s : {moved, solved, after_solve})
        g->free_game(s);
    g->free_ui(ui);
    g->free_game(st);
    g->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(CrossfreeDraw, StartDragAnimationAndFlashFrames)
{
    std::string aux;
    std::string id = puzzle("25", "draw", &aux);
    Played pl(id);
    const int ts = pl.ts(), size = pl.pz.w * ts;
    SCOPED_TRACE(id);
    EXPECT_EQ(pl.tm.area_w, size);
    EXPECT_EQ(pl.tm.area_h, size);
    EXPECT_LE(size, 240);

    /* The start: every line and point, the whole area updated. */
    auto faults = [&]() {
        std::vector<std::string> f = frame_faults(pl.tm.rec, pl.tm.area_w, pl.tm.area_h);
        for (const std::string &s : f)
            ADD_FAILURE() << s;
        return f.size();
    };
    faults();
    EXPECT_EQ(pl.tm.rec.count("line"), (int)pl.pz.edges.size());
    EXPECT_EQ(pl.tm.rec.count("circle"), 25);
    EXPECT_GE(pl.tm.rec.count("update"), 1);

    /* Nothing changed: nothing drawn. */
    pl.tm.rec.clear();
    midend_redraw(pl.tm.me);
    EXPECT_EQ(pl.tm.rec.count("circle") + pl.tm.rec.count("rect"), 0);

    /* Dragging point 0 into the corner: white, its neighbours red, the
     * rest blue; clipped to the area. */
    std::vector<Pt> pts = pl.layout();
    int x, y;
    to_pixel(pts[0], ts, x, y);
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, x, y, MOUSE_PRESS_LEFT);
    midend_process_key(pl.tm.me, 2, 3, MOUSE_DRAG_LEFT);
    faults();
    std::set<int> joined;
    for (auto e : pl.pz.edges) {
        if (e.first == 0)
            joined.insert(e.second);
        if (e.second == 0)
            joined.insert(e.first);
    }
    std::vector<DrawCall> circles = pl.tm.rec.of("circle");
    ASSERT_GE(circles.size(), 25u);
    circles.erase(circles.begin(), circles.end() - 25);
    int white = 0, red = 0, blue = 0;
    for (const DrawCall &c : circles) {
        if (c.args[3] == 4) {
            white++;
            EXPECT_EQ(c.args[0], 2);
            EXPECT_EQ(c.args[1], 3);
        }
        red += c.args[3] == 5;
        blue += c.args[3] == 3;
    }
    EXPECT_EQ(white, 1);
    EXPECT_EQ(red, (int)joined.size());
    EXPECT_EQ(blue, 25 - 1 - (int)joined.size());
    /* The white point is drawn last, on top. */
    EXPECT_EQ(circles.back().args[3], 4);
    midend_process_key(pl.tm.me, 2, 3, MOUSE_RELEASE_LEFT);

    /* An undo frame part way: the point is between corner and circle. */
    pl.key('u');
    pl.tm.rec.clear();
    midend_timer(pl.tm.me, 0.065F);
    faults();
    EXPECT_EQ(pl.tm.rec.count("update"), 1);
    std::set<std::pair<int, int>> resting;
    for (int i = 1; i < 25; i++) {
        int rx, ry;
        to_pixel(pts[(size_t)i], ts, rx, ry);
        resting.insert({rx, ry});
    }
    int moving = 0;
    for (const DrawCall &c : pl.tm.rec.of("circle")) {
        if (resting.count({c.args[0], c.args[1]}))
            continue;
        moving++;
        EXPECT_NEAR(c.args[0], (2 + x) / 2, 2);
        EXPECT_NEAR(c.args[1], (3 + y) / 2, 2);
    }
    EXPECT_EQ(moving, 1);
    midend_timer(pl.tm.me, 1.0F);

    /* Numbers instead of dots after a middle click, and back. */
    pl.tm.rec.clear();
    midend_process_key(pl.tm.me, 0, 0, MOUSE_PRESS_MIDDLE);
    midend_process_key(pl.tm.me, 0, 0, MOUSE_RELEASE_MIDDLE);
    faults();
    std::vector<DrawCall> texts = pl.tm.rec.of("text");
    ASSERT_EQ(texts.size(), 25u);
    std::set<std::string> labels;
    for (const DrawCall &c : texts) {
        labels.insert(c.text);
        EXPECT_EQ(c.args[2], FONT_VARIABLE);
        EXPECT_EQ(c.args[3], 12);
    }
    EXPECT_EQ(labels.size(), 25u);
    EXPECT_TRUE(labels.count("0") && labels.count("24"));
    for (const DrawCall &c : pl.tm.rec.of("circle"))
        EXPECT_EQ(c.args[2], 12);
    midend_process_key(pl.tm.me, 0, 0, MOUSE_PRESS_MIDDLE);
    midend_process_key(pl.tm.me, 0, 0, MOUSE_RELEASE_MIDDLE);

    /* Flash frames after untangling by play: grey and white backgrounds. */
    std::vector<Pt> sol = parse_solution(aux, 25);
    std::string move;
    for (int i = 0; i < 25; i++)
        move += (i ? ";P" : "P") + std::to_string(i) + ":" + std::to_string(sol[(size_t)i].x) +
            "," + std::to_string(sol[(size_t)i].y) + "/2";
    ASSERT_EQ(midend_apply_move(pl.tm.me, move.c_str()), nullptr);
    midend_timer(pl.tm.me, 0.14F); /* ends the 0.13 s animation */
    ASSERT_TRUE(midend_is_flashing(pl.tm.me));
    std::set<int> backgrounds;
    for (int f = 0; f < 4; f++) {
        pl.tm.rec.clear();
        midend_timer(pl.tm.me, 0.03F);
        faults();
        for (const DrawCall &c : pl.tm.rec.of("rect"))
            backgrounds.insert(c.args[4]);
    }
    EXPECT_EQ(backgrounds, (std::set<int>{6, 7}));
    midend_timer(pl.tm.me, 1.0F);
    pl.tm.rec.clear();
    midend_force_redraw(pl.tm.me);
    ASSERT_EQ(pl.tm.rec.count("rect"), 1);
    EXPECT_EQ(pl.tm.rec.of("rect")[0].args[4], 0);
}

TEST(CrossfreeDraw, EveryPresetFitsTheScreen)
{
    for (int n : {6, 10, 15, 20, 25, 100}) {
        Played pl(generate_id(crossfree(), std::to_string(n), "fit"));
        EXPECT_LE(pl.tm.area_w, 320);
        EXPECT_LE(pl.tm.area_h, 240);
        EXPECT_GE(pl.ts() * pl.pz.w, 200) << n;
        for (const std::string &s : frame_faults(pl.tm.rec, pl.tm.area_w, pl.tm.area_h))
            ADD_FAILURE() << n << ": " << s;
    }
}

TEST(CrossfreeDraw, PaletteAndRecord)
{
    const game *g = crossfree();
    EXPECT_STREQ(g->name, "Crossfree");
    EXPECT_STREQ(g->help_topic, "games.crossfree");
    EXPECT_EQ(g->preferred_tilesize, 64);
    EXPECT_TRUE(g->can_solve);
    EXPECT_FALSE(g->can_format_as_text_ever);
    EXPECT_FALSE(g->wants_statusbar);
    EXPECT_FALSE(g->is_timed);
    EXPECT_EQ(g->flags, 0x200);
    check_palette(g, {0.75F, 0.75F, 0.75F, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                      1, 1, 1, 1, 0, 0, 0.5F, 0.5F, 0.5F, 1, 1, 1});
}

/* ---------------------------------------------------------------------- */
/* Parameters and descriptions.                                           */

TEST(CrossfreeParams, EncodingConfigurationAndValidation)
{
    const game *g = crossfree();
    struct Case {
        const char *text;
        const char *encoded;
        const char *msg;
    } cases[] = {
        {"10", "10", nullptr},
        {"4", "4", nullptr},
        {"100", "100", nullptr},
        {"25junk", "25", nullptr},
        {"3", "3", "Number of points must be at least four"},
        {"0", "0", "Number of points must be at least four"},
        {"-7", "-7", "Number of points must be at least four"},
        {"", "0", "Number of points must be at least four"},
        {"garbage", "0", "Number of points must be at least four"},
        {"101", "101", "Number of points must not be unreasonably large"},
        {"99999999999999999999", "2147483647", "Number of points must not be unreasonably large"},
    };
    for (const Case &c : cases) {
        game_params *p = g->default_params();
        g->decode_params(p, c.text);
        char *e = g->encode_params(p, false);
        EXPECT_STREQ(e, c.encoded) << c.text;
        sfree(e);
        const char *msg = g->validate_params(p, true);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.text;
        else
            EXPECT_EQ(msg, nullptr) << c.text;
        g->free_params(p);
    }

    game_params *p = g->default_params();
    char *e = g->encode_params(p, true);
    EXPECT_STREQ(e, "10");
    sfree(e);
    g->decode_params(p, "17");
    config_item *cfg = g->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Number of points");
    EXPECT_EQ(cfg[0].type, C_STRING);
    EXPECT_STREQ(cfg[0].sval, "17");
    EXPECT_EQ(cfg[1].type, C_END);
    game_params *back = g->custom_params(cfg);
    e = g->encode_params(back, true);
    EXPECT_STREQ(e, "17");
    sfree(e);
    free_cfg(cfg);
    g->free_params(back);
    g->free_params(p);
}

TEST(CrossfreeParams, DescriptionMessages)
{
    const game *g = crossfree();
    game_params *p = g->default_params();
    g->decode_params(p, "6");
    struct Case {
        const char *desc, *msg;
    } cases[] = {
        {"", nullptr},
        {"0-1", nullptr},
        {"0-5,1-2,0-5,5-0", nullptr}, /* repeats and reversed pairs */
        {"0-6", "Number out of range in game description"},
        {"6-0", "Number out of range in game description"},
        {"0-99999999999999999999999", "Number out of range in game description"},
        {"0,1", "Expected '-' after number in game description"},
        {"0", "Expected '-' after number in game description"},
        {"0-1-2", "Expected ',' after number in game description"},
        {"0-1;2-3", "Expected ',' after number in game description"},
        {"0-1 ", "Expected ',' after number in game description"},
        {"0-1,", "Expected a number in game description"},
        {"-1", "Expected a number in game description"},
        {"0-", "Expected a number in game description"},
        {"0-x", "Expected a number in game description"},
        {",0-1", "Expected a number in game description"},
        {"3-3", "Point joined to itself in game description"},
        {"0-1,2-2", "Point joined to itself in game description"},
    };
    for (const Case &c : cases) {
        const char *msg = g->validate_desc(p, c.desc);
        if (c.msg)
            EXPECT_STREQ(msg, c.msg) << c.desc;
        else
            EXPECT_EQ(msg, nullptr) << c.desc << ": " << msg;
    }
    g->free_params(p);

    /* Repeated and reversed pairs are one line each. */
    Played pl("6:0-5,1-2,0-5,5-0,2-1");
    EXPECT_EQ(pl.tm.rec.count("line"), 2);
}

TEST(CrossfreeParams, HostileInputNeverCrashes)
{
    /* Random text, truncations and long runs through every parser. */
    const game *g = crossfree();
    random_state *rs = random_new("fuzz", 4);
    const char alphabet[] = "0123456789-,;:/SPp+ \x01\xff";
    game_params *p = g->default_params();
    g->decode_params(p, "6");
    game_state *st = g->new_game(nullptr, p, "0-3,1-4,2-5,0-1");
    std::string good_aux = "S;P0:1,1/2;P1:3,1/2;P2:5,1/2;P3:1,3/2;P4:3,3/2;P5:5,3/2";
    HostileText h;
    h.alphabet = alphabet;
    h.count = 4000;
    h.long_len = 300;
    h.prefix = good_aux;
    /* Solving from any aux text gives an applicable move or says why not. */
    h.on_text = [g, st](const std::string &s) {
        const char *err = nullptr;
        char *sol = g->solve_game(st, st, s.c_str(), &err);
        if (sol) {
            game_state *t = g->execute_move(st, sol);
            EXPECT_NE(t, nullptr) << s;
            if (t)
                g->free_game(t);
            sfree(sol);
        } else {
            EXPECT_STREQ(err, "Internal error: aux_info badly formatted");
        }
    };
    feed_hostile_text(g, p, st, nullptr, h, rs);
    std::string longdesc(100000, '7');
    EXPECT_STREQ(g->validate_desc(p, longdesc.c_str()), "Number out of range in game description");
    std::string many;
    for (int i = 0; i < 20000; i++)
        many += (i ? ",0-" : "0-") + std::to_string(1 + i % 5);
    EXPECT_EQ(g->validate_desc(p, many.c_str()), nullptr);
    game_state *big = g->new_game(nullptr, p, many.c_str());
    g->free_game(big);
    std::string longmove;
    for (int i = 0; i < 20000; i++)
        longmove += (i ? ";P" : "P") + std::to_string(i % 6) + ":1,1/2";
    game_state *m = g->execute_move(st, longmove.c_str());
    ASSERT_NE(m, nullptr);
    g->free_game(m);
    g->free_game(st);
    g->free_params(p);
    random_free(rs);
}

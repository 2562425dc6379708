/*
 * Tests of Tumbler: generation and solvability, the rules of rolling and
 * exchanging colours, play through the mid-end by pointer and keys,
 * drawing and hostile input.
 *
 * The rules are judged by this file's own model: the solid as a set of
 * vertices whose faces are found from their coordinates, its orientation
 * as the vertex standing on each corner of the cell, and the grid as
 * lattice points, never the game's own tables or its completion flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const game *tg() { return find_game("tumbler"); }

/* ---------------------------------------------------------------------- */
/* The model.                                                             */

struct Solid {
    int nsides = 0;
    std::vector<std::array<double, 3>> verts;
    std::vector<std::vector<int>> faces; /* sorted vertex sets */
    double edge2 = 0;
    bool adjacent(int a, int b) const
    {
        double d = 0;
        for (int i = 0; i < 3; i++)
            d += (verts[(size_t)a][(size_t)i] - verts[(size_t)b][(size_t)i]) *
                (verts[(size_t)a][(size_t)i] - verts[(size_t)b][(size_t)i]);
        return std::fabs(d - edge2) < 1e-6;
    }
    int face_of(std::vector<int> vs) const
    {
        std::sort(vs.begin(), vs.end());
        for (size_t f = 0; f < faces.size(); f++)
            if (faces[f] == vs)
                return (int)f;
        return -1;
    }
};

Solid make_solid(char letter)
{
    Solid s;
    double phi = (1 + std::sqrt(5.0)) / 2;
    if (letter == 'c') {
        for (int z : {-1, 1})
            for (int y : {-1, 1})
                for (int x : {-1, 1})
                    s.verts.push_back({(double)x, (double)y, (double)z});
        s.edge2 = 4;
        s.nsides = 4;
        for (int axis = 0; axis < 3; axis++)
            for (double sign : {-1.0, 1.0}) {
                std::vector<int> f;
                for (int v = 0; v < 8; v++)
                    if (s.verts[(size_t)v][(size_t)axis] == sign)
                        f.push_back(v);
                s.faces.push_back(f);
            }
        return s;
    }
    if (letter == 't')
        s.verts = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    else if (letter == 'o')
        s.verts = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    else
        for (double a : {-1.0, 1.0})
            for (double b : {-phi, phi}) {
                s.verts.push_back({0, a, b});
                s.verts.push_back({b, 0, a});
                s.verts.push_back({a, b, 0});
            }
    s.edge2 = 1e9;
    for (size_t a = 0; a < s.verts.size(); a++)
        for (size_t b = a + 1; b < s.verts.size(); b++) {
            double d = 0;
            for (int i = 0; i < 3; i++)
                d += (s.verts[a][(size_t)i] - s.verts[b][(size_t)i]) *
                    (s.verts[a][(size_t)i] - s.verts[b][(size_t)i]);
            s.edge2 = std::min(s.edge2, d);
        }
    s.nsides = 3;
    int n = (int)s.verts.size();
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int c = b + 1; c < n; c++)
                if (s.adjacent(a, b) && s.adjacent(b, c) && s.adjacent(a, c))
                    s.faces.push_back({a, b, c});
    return s;
}

using Pt = std::array<int, 2>;

/* The grid: cells as lists of lattice corners. Squares use the unit
 * lattice; triangles a lattice of half-widths: a triangle pointing up at
 * column x, row y has its tip at (x+1, y) and its base from (x, y+1) to
 * (x+2, y+1). */
struct Board {
    char letter = 'c';
    int w = 0, h = 0;
    bool tri = false;
    std::vector<std::vector<Pt>> corners;
    /* per cell: (neighbour, index of the two shared corners in this cell) */
    std::vector<std::vector<std::array<int, 3>>> nbrs;

    Board(char l, int ww, int hh) : letter(l), w(ww), h(hh), tri(l != 'c')
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (!tri)
                    corners.push_back({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}});
                else if ((x + y) % 2 == 0)
                    corners.push_back({{x + 1, y}, {x, y + 1}, {x + 2, y + 1}});
                else
                    corners.push_back({{x, y}, {x + 2, y}, {x + 1, y + 1}});
            }
        nbrs.resize((size_t)(w * h));
        for (int c = 0; c < w * h; c++)
            for (int d = 0; d < w * h; d++) {
                if (c == d)
                    continue;
                std::vector<int> shared;
                for (size_t i = 0; i < corners[(size_t)c].size(); i++)
                    for (const Pt &q : corners[(size_t)d])
                        if (corners[(size_t)c][i] == q)
                            shared.push_back((int)i);
                if (shared.size() == 2)
                    nbrs[(size_t)c].push_back({d, shared[0], shared[1]});
            }
    }
};

/* A position: the cell, the vertex on each of its corners (in the
 * cell's corner order), the coloured faces and cells, the rolls. Plain
 * values, so that the search copies them cheaply. */
struct Pos {
    int cell = 0;
    std::array<int, 4> at{{-1, -1, -1, -1}};
    uint32_t faces = 0;
    std::array<uint64_t, 2> cellbits{{0, 0}};
    int rolls = 0;
    bool cell_coloured(int i) const { return (cellbits[(size_t)(i / 64)] >> (i % 64)) & 1; }
    void set_cell(int i, bool c)
    {
        uint64_t bit = 1ULL << (i % 64);
        cellbits[(size_t)(i / 64)] = (cellbits[(size_t)(i / 64)] & ~bit) | (c ? bit : 0);
    }
};

struct Model {
    Solid s;
    Board b;
    std::vector<int> face_by_mask; /* face by the set of its vertices */
    Model(char l, int w, int h) : s(make_solid(l)), b(l, w, h)
    {
        face_by_mask.assign((size_t)1 << s.verts.size(), -1);
        for (size_t f = 0; f < s.faces.size(); f++) {
            int mask = 0;
            for (int v : s.faces[f])
                mask |= 1 << v;
            face_by_mask[(size_t)mask] = (int)f;
        }
    }

    int bottom(const Pos &p) const
    {
        int mask = 0;
        for (int k = 0; k < s.nsides; k++)
            mask |= 1 << p.at[(size_t)k];
        return face_by_mask[(size_t)mask];
    }
    bool complete(const Pos &p) const { return p.faces == (1u << s.faces.size()) - 1; }
    std::vector<bool> cells(const Pos &p) const
    {
        std::vector<bool> ret;
        for (int i = 0; i < b.w * b.h; i++)
            ret.push_back(p.cell_coloured(i));
        return ret;
    }

    /* Rolls onto cell d; false if it is not a neighbour. */
    bool roll(Pos &p, int d) const
    {
        const std::array<int, 3> *e = nullptr;
        for (const auto &n : b.nbrs[(size_t)p.cell])
            if (n[0] == d)
                e = &n;
        if (!e)
            return false;
        const std::vector<Pt> &from = b.corners[(size_t)p.cell], &to = b.corners[(size_t)d];
        Pt P = from[(size_t)(*e)[1]], Q = from[(size_t)(*e)[2]];
        int va = p.at[(size_t)(*e)[1]], vb = p.at[(size_t)(*e)[2]];
        int old = bottom(p), g = -1;
        for (size_t f = 0; f < s.faces.size(); f++) {
            const std::vector<int> &fv = s.faces[f];
            if ((int)f != old && std::count(fv.begin(), fv.end(), va) &&
                std::count(fv.begin(), fv.end(), vb))
                g = (int)f;
        }
        EXPECT_GE(g, 0);
        std::array<int, 4> at{{-1, -1, -1, -1}};
        for (size_t k = 0; k < to.size(); k++) {
            if (to[k] == P) {
                at[k] = va;
            } else if (to[k] == Q) {
                at[k] = vb;
            } else {
                for (int v : s.faces[(size_t)g]) {
                    if (v == va || v == vb)
                        continue;
                    if (!b.tri) {
                        /* The corner next to P takes the vertex next to va. */
                        bool nextP = std::abs(to[k][0] - P[0]) + std::abs(to[k][1] - P[1]) == 1;
                        if (!s.adjacent(v, nextP ? va : vb))
                            continue;
                    }
                    at[k] = v;
                }
            }
        }
        p.at = at;
        p.cell = d;
        int f = bottom(p);
        EXPECT_EQ(f, g);
        bool fc = (p.faces >> f) & 1, cc = p.cell_coloured(d);
        p.faces = (p.faces & ~(1u << f)) | ((uint32_t)cc << f);
        p.set_cell(d, fc);
        p.rolls++;
        return true;
    }
};

/* A puzzle as the test reads it from "SWxH:X,Y,CELLS". */
struct Puzzle {
    char letter = 'c';
    int w = 0, h = 0;
    int x = 0, y = 0;
    std::vector<bool> cells;
};

Puzzle parse_id(const std::string &id)
{
    Puzzle pz;
    size_t colon = id.find(':');
    std::string par = id.substr(0, colon), desc = id.substr(colon + 1);
    pz.letter = par[0];
    pz.w = std::atoi(par.c_str() + 1);
    pz.h = std::atoi(par.c_str() + par.find('x') + 1);
    pz.x = std::atoi(desc.c_str());
    size_t c1 = desc.find(',');
    pz.y = std::atoi(desc.c_str() + c1 + 1);
    size_t c2 = desc.find(',', c1 + 1);
    for (size_t i = c2 + 1; i < desc.size(); i++)
        pz.cells.push_back(desc[i] == '1');
    return pz;
}

/* Any orientation will do at the start: all faces are plain. */
Pos start_pos(const Model &m, const Puzzle &pz)
{
    Pos p;
    p.cell = pz.y * pz.w + pz.x;
    for (size_t i = 0; i < pz.cells.size(); i++)
        p.set_cell((int)i, pz.cells[i]);
    const std::vector<int> &f0 = m.s.faces[0];
    if (m.b.tri) {
        for (int k = 0; k < 3; k++)
            p.at[(size_t)k] = f0[(size_t)k];
    } else {
        /* Going round the face: a vertex, a neighbour, then onwards. */
        std::vector<int> ring = {f0[0]};
        while (ring.size() < 4)
            for (int v : f0)
                if (std::find(ring.begin(), ring.end(), v) == ring.end() &&
                    m.s.adjacent(v, ring.back())) {
                    ring.push_back(v);
                    break;
                }
        for (int k = 0; k < 4; k++)
            p.at[(size_t)k] = ring[(size_t)k];
    }
    return p;
}

/* Breadth-first search over (cell, orientation, face colours, cell
 * colours): the cells to roll onto, shortest first; false when no
 * position with every face coloured is reachable. */
bool bfs(const Model &m, const Pos &start, std::vector<int> *route, size_t *visited = nullptr)
{
    size_t nc = m.b.corners.size();
    EXPECT_LE(nc, 64u);
    struct Key {
        uint64_t a, b;
        bool operator==(const Key &o) const { return a == o.a && b == o.b; }
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            return (size_t)(k.a * 0x9E3779B97F4A7C15ULL ^ (k.b + 0x632BE59BD9B4E019ULL + (k.a << 6)));
        }
    };
    auto key = [&](const Pos &p) {
        Key k{(uint64_t)p.cell, 0};
        for (int v : p.at)
            k.a = k.a * 16 + (uint64_t)(v & 15);
        k.a = (k.a << 20) | p.faces;
        k.b = p.cellbits[0];
        return k;
    };
    std::vector<Pos> nodes = {start};
    std::vector<int> parent = {-1};
    std::unordered_map<Key, int, KeyHash> seen;
    seen.emplace(key(start), 0);
    for (size_t i = 0; i < nodes.size(); i++) {
        if (m.complete(nodes[i])) {
            if (route) {
                route->clear();
                for (int j = (int)i; parent[(size_t)j] >= 0; j = parent[(size_t)j])
                    route->push_back(nodes[(size_t)j].cell);
                std::reverse(route->begin(), route->end());
            }
            if (visited)
                *visited = nodes.size();
            return true;
        }
        for (const auto &n : m.b.nbrs[(size_t)nodes[i].cell]) {
            Pos q = nodes[i];
            m.roll(q, n[0]);
            if (seen.emplace(key(q), (int)nodes.size()).second) {
                nodes.push_back(q);
                parent.push_back((int)i);
            }
        }
    }
    if (visited)
        *visited = nodes.size();
    return false;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

int nfaces(char letter)
{
    return letter == 'c' ? 6 : letter == 't' ? 4 : letter == 'o' ? 8 : 20;
}

void check_generated(const std::string &params, const std::string &seed)
{
    std::string id = generate_id(tg(), params, seed);
    SCOPED_TRACE(id);
    game_params *p = tg()->default_params();
    tg()->decode_params(p, params.c_str());
    ASSERT_EQ(tg()->validate_params(p, true), nullptr);
    std::string desc = id.substr(id.find(':') + 1);
    ASSERT_EQ(tg()->validate_desc(p, desc.c_str()), nullptr);
    game_state *st = tg()->new_game(nullptr, p, desc.c_str());
    ASSERT_NE(st, nullptr);
    tg()->free_game(st);
    tg()->free_params(p);

    Puzzle pz = parse_id(id);
    EXPECT_EQ((int)pz.cells.size(), pz.w * pz.h);
    EXPECT_EQ((int)std::count(pz.cells.begin(), pz.cells.end(), true), nfaces(pz.letter));
    EXPECT_FALSE(pz.cells[(size_t)(pz.y * pz.w + pz.x)]) << "the solid starts on a plain cell";
    /* The same seed gives the same puzzle. */
    EXPECT_EQ(generate_id(tg(), params, seed), id);
}

TEST(TumblerGenerate, EveryPresetGeneratesValidPuzzles)
{
    std::vector<PresetInfo> presets = game_presets(tg());
    ASSERT_EQ(presets.size(), 5u);
    const char *names[] = {"Cube 4x4", "Cube 5x5", "Cube 6x6", "Tetrahedron 7x4",
                           "Octahedron 9x5"};
    const char *params[] = {"c4x4", "c5x5", "c6x6", "t7x4", "o9x5"};
    for (size_t i = 0; i < presets.size(); i++) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].params, params[i]);
        EXPECT_EQ(presets[i].error, nullptr);
        int seeds = long_tests_wanted() ? 400 : 60;
        for (int seed = 0; seed < seeds; seed++)
            check_generated(presets[i].params, "g" + std::to_string(seed));
    }
    /* The icosahedron, which has no preset. */
    for (int seed = 0; seed < 60; seed++)
        check_generated("i13x6", "g" + std::to_string(seed));
    /* Seeds differ, puzzles differ. */
    EXPECT_NE(generate_id(tg(), "c5x5", "1"), generate_id(tg(), "c5x5", "2"));
}

/* Every generated puzzle of a small grid can be solved: a breadth-first
 * search of the test's own finds a route, and playing it through the
 * mid-end completes the puzzle exactly at its end. */
TEST(TumblerGenerate, SmallPuzzlesAreSolvable)
{
    struct Case {
        const char *params;
        int seeds;
    };
    std::vector<Case> cases = {{"c3x3", 8}, {"c4x3", 2}, {"t4x2", 20}, {"t7x4", 15},
                               {"o4x3", 2}, {"t5x3", 10}};
    if (long_tests_wanted()) {
        cases.push_back({"c4x4", 30});
        cases.push_back({"o5x3", 30});
        for (Case &c : cases)
            c.seeds *= 4;
    }
    for (const Case &c : cases)
        for (int seed = 0; seed < c.seeds; seed++) {
            std::string id = generate_id(tg(), c.params, "b" + std::to_string(seed));
            SCOPED_TRACE(id);
            Puzzle pz = parse_id(id);
            Model m(pz.letter, pz.w, pz.h);
            std::vector<int> route;
            ASSERT_TRUE(bfs(m, start_pos(m, pz), &route));
            ASSERT_FALSE(route.empty());
            if (seed % 5)
                continue;
            TestMidend t(tg(), false);
            t.start(id);
            for (size_t i = 0; i < route.size(); i++) {
                std::string mv = "M" + std::to_string(route[i] % pz.w) + "," +
                    std::to_string(route[i] / pz.w);
                ASSERT_EQ(midend_apply_move(t.me, mv.c_str()), nullptr) << mv;
                const game_state *cur = midend_current_state(t.me);
                const game_state *prev = midend_state_at(t.me, midend_statepos(t.me) - 2);
                float flash = tg()->game_flash_length(prev, cur, 1, nullptr);
                EXPECT_EQ(flash > 0, i + 1 == route.size()) << i;
            }
        }
}

TEST(TumblerGenerate, ParametersPresetsAndConfiguration)
{
    game_params *p = tg()->default_params();
    char *enc = tg()->encode_params(p, true);
    EXPECT_STREQ(enc, "c4x4");
    sfree(enc);
    const struct {
        const char *in, *out, *err;
    } cases[] = {
        {"c5x5", "c5x5", nullptr},
        {"t7x4", "t7x4", nullptr},
        {"o9x5", "o9x5", nullptr},
        {"i13x6", "i13x6", nullptr},
        {"5x3", "c5x3", nullptr},
        {"c6", "c6x6", nullptr},
        {"c3x3", "c3x3", nullptr},
        {"t4x2", "t4x2", nullptr},
        {"q4x4", "?4x4", "Unknown solid"},
        {"c2x5", "c2x5", "Width and height must both be at least three"},
        {"c5x2", "c5x2", "Width and height must both be at least three"},
        {"t2x4", "t2x4", "Width must be at least three and height at least two"},
        {"o5x1", "o5x1", "Width must be at least three and height at least two"},
        {"c31x3", "c31x3", "Width and height must not be unreasonably large"},
        {"c99999999999x3", "c2147483647x3", "Width and height must not be unreasonably large"},
        {"t3x2", "t3x2", "Grid must have at least three cells more than the solid has faces"},
        {"o5x2", "o5x2", "Grid must have at least three cells more than the solid has faces"},
        {"i5x4", "i5x4", "Grid must have at least three cells more than the solid has faces"},
        {"i13x3", "i13x3", "An icosahedron needs a grid of at least 40 cells"},
        {"i8x5", "i8x5", nullptr},
        {"", "c0x0", "Width and height must both be at least three"},
        {"c", "c0x0", "Width and height must both be at least three"},
        {"cx4", "c0x4", "Width and height must both be at least three"},
    };
    for (const auto &c : cases) {
        tg()->decode_params(p, c.in);
        enc = tg()->encode_params(p, true);
        EXPECT_STREQ(enc, c.out) << c.in;
        sfree(enc);
        const char *err = tg()->validate_params(p, true);
        if (c.err)
            EXPECT_STREQ(err, c.err) << c.in;
        else
            EXPECT_EQ(err, nullptr) << c.in;
    }

    /* The configuration rows read back to the same parameters. */
    tg()->decode_params(p, "o9x5");
    config_item *cfg = tg()->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Solid");
    EXPECT_EQ(cfg[0].ival, 2);
    EXPECT_STREQ(cfg[1].sval, "9");
    EXPECT_STREQ(cfg[2].sval, "5");
    EXPECT_EQ(cfg[3].type, C_END);
    game_params *q = tg()->custom_params(cfg);
    enc = tg()->encode_params(q, false);
    EXPECT_STREQ(enc, "o9x5");
    sfree(enc);
    free_cfg(cfg);
    tg()->free_params(q);
    tg()->free_params(p);

    /* The record's fixed values. */
    EXPECT_EQ(tg()->preferred_tilesize, 48);
    EXPECT_FALSE(tg()->can_solve);
    EXPECT_FALSE(tg()->can_format_as_text_ever);
    EXPECT_TRUE(tg()->wants_statusbar);
    EXPECT_FALSE(tg()->is_timed);
    EXPECT_EQ(tg()->flags, 0);
}

TEST(TumblerGenerate, DescriptionsAreValidated)
{
    game_params *p = tg()->default_params();
    tg()->decode_params(p, "c3x3");
    const struct {
        const char *desc, *err;
    } cases[] = {
        {"1,1,101001111", nullptr},
        {"0,2,111111000", nullptr},
        {"2,2,111111000", nullptr}, /* starting on a coloured cell is allowed */
        {"", "Expected the solid's position as column,row"},
        {"1", "Expected the solid's position as column,row"},
        {"1,", "Expected the solid's position as column,row"},
        {"1;1,101001111", "Expected the solid's position as column,row"},
        {"-1,1,101001111", "Expected the solid's position as column,row"},
        {"1,-1,101001111", "Expected the solid's position as column,row"},
        {"3,1,101001111", "Solid position lies outside the grid"},
        {"1,3,101001111", "Solid position lies outside the grid"},
        {"99999999999999,1,101001111", "Solid position lies outside the grid"},
        {"1,1", "Expected a comma after the solid's position"},
        {"1,1;101001111", "Expected a comma after the solid's position"},
        {"1,1,", "Not enough cells in description"},
        {"1,1,10100111", "Not enough cells in description"},
        {"1,1,1010011110", "Too many cells in description"},
        {"1,1,101001111,", "Too many cells in description"},
        {"1,1,10100111x", "Cells must be given as 0 and 1"},
        {"1,1,101 01111", "Cells must be given as 0 and 1"},
        {"1,1,101001110", "Number of coloured cells must equal the number of faces of the solid"},
        {"1,1,111111111", "Number of coloured cells must equal the number of faces of the solid"},
    };
    for (const auto &c : cases) {
        const char *err = tg()->validate_desc(p, c.desc);
        if (c.err)
            EXPECT_STREQ(err, c.err) << c.desc;
        else
            EXPECT_EQ(err, nullptr) << c.desc;
    }
    tg()->decode_params(p, "t4x2");
    EXPECT_EQ(tg()->validate_desc(p, "0,0,01111000"), nullptr);
    EXPECT_STREQ(tg()->validate_desc(p, "0,0,011110001"), "Too many cells in description");
    tg()->free_params(p);

    RunResult r = run_cli({"validate", "tumbler", "c3x3:1,1,10100111"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Not enough cells in description"), std::string::npos) << r.err;
    r = run_cli({"solve", "tumbler", "c3x3:1,1,101001111"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("does not support"), std::string::npos) << r.err;
    r = run_cli({"generate", "tumbler", "o9x5", "--count", "2", "--seed", "cli"});
    EXPECT_EQ(r.status, 0) << r.err;
}

/* ---------------------------------------------------------------------- */
/* Rules through the mid-end.                                             */

/* A mid-end on a puzzle, with the test's model beside it. The cells'
 * colours are read back from the drawing: the cells are the polygons
 * drawn first, in row-major order. */
struct Played {
    TestMidend t{find_game("tumbler")};
    Puzzle pz;
    Model m;
    Pos pos;
    explicit Played(const std::string &id, int bw = 320, int bh = 240)
        : pz(parse_id(id)), m(pz.letter, pz.w, pz.h)
    {
        t.start(id, bw, bh);
        pos = start_pos(m, pz);
    }
    int ts() { return midend_tilesize(t.me) & ~1; }
    Pos start_pos_copy() const { return start_pos(m, pz); }
    void settle()
    {
        for (int i = 0; i < 100 && t.fe.timer_active; i++)
            midend_timer(t.me, 0.05F);
    }
    /* The drawing layer passes on a status text only when it changes,
     * so the last one is kept across clearing the recording. */
    std::string last_status;
    void clear_rec()
    {
        last_status = status();
        t.rec.clear();
    }
    std::string status()
    {
        std::vector<std::string> s = t.rec.status_texts();
        return s.empty() ? last_status : s.back();
    }
    /* The cell colours as last drawn: colour 5 is a coloured cell. */
    std::vector<bool> drawn_cells()
    {
        clear_rec();
        midend_force_redraw(t.me);
        std::vector<bool> ret;
        for (const DrawCall &c : t.rec.of("polygon")) {
            if ((int)ret.size() == pz.w * pz.h)
                break;
            ret.push_back(c.args[1] == 5);
        }
        return ret;
    }
    /* The solid as drawn: every polygon after the cells. */
    std::vector<std::vector<int>> drawn_solid()
    {
        clear_rec();
        midend_force_redraw(t.me);
        std::vector<std::vector<int>> ret;
        std::vector<DrawCall> polys = t.rec.of("polygon");
        for (size_t i = (size_t)(pz.w * pz.h); i < polys.size(); i++)
            ret.push_back(polys[i].args);
        return ret;
    }
    /* The centre of a cell in the puzzle area, from the documented
     * layout: squares of side ts after a border of ts/2; triangles of
     * side ts and height ts*0.866 after a border of ts/4. */
    std::array<int, 2> centre(int cell)
    {
        int s = ts(), x = cell % pz.w, y = cell / pz.w;
        if (!m.b.tri)
            return {s / 2 + x * s + s / 2, s / 2 + y * s + s / 2};
        int th = (s * 866 + 500) / 1000, b = s / 4;
        bool up = (x + y) % 2 == 0;
        return {b + x * (s / 2) + s / 2, b + y * th + (up ? 2 * th / 3 : th / 3)};
    }
    void click(int cell)
    {
        std::array<int, 2> c = centre(cell);
        midend_process_key(t.me, c[0], c[1], LEFT_BUTTON);
        midend_process_key(t.me, c[0], c[1], LEFT_RELEASE);
    }
    /* The cursor key that rolls towards a neighbouring cell. */
    int key_to(int cell)
    {
        int dx = cell % pz.w - pos.cell % pz.w, dy = cell / pz.w - pos.cell / pz.w;
        return dx < 0 ? CURSOR_LEFT : dx > 0 ? CURSOR_RIGHT : dy < 0 ? CURSOR_UP : CURSOR_DOWN;
    }
};

TEST(TumblerRules, RandomPlayAgreesWithTheModel)
{
    /* Random rolls on generated puzzles of every solid: after each, the
     * cells drawn, the roll count and the completion agree with the
     * model; rolls to cells that are not neighbours are refused. */
    random_state *rs = random_new("play", 4);
    for (const char *params : {"c4x4", "c3x3", "t7x4", "o9x5", "i13x6"})
        for (int seed = 0; seed < 3; seed++) {
            std::string id = generate_id(tg(), params, "r" + std::to_string(seed));
            SCOPED_TRACE(id);
            Played pl(id);
            EXPECT_EQ(pl.drawn_cells(), pl.m.cells(pl.pos));
            for (int step = 0; step < 60; step++) {
                /* Mostly neighbours, sometimes any cell at all. */
                const auto &nb = pl.m.b.nbrs[(size_t)pl.pos.cell];
                int cell = random_upto(rs, 4) ?
                    nb[(size_t)random_upto(rs, (unsigned long)nb.size())][0] :
                    (int)random_upto(rs, (unsigned long)(pl.pz.w * pl.pz.h));
                std::string mv = "M" + std::to_string(cell % pl.pz.w) + "," +
                    std::to_string(cell / pl.pz.w);
                Pos before = pl.pos;
                bool ok = pl.m.roll(pl.pos, cell);
                const char *err = midend_apply_move(pl.t.me, mv.c_str());
                EXPECT_EQ(err == nullptr, ok) << mv;
                if (!ok) {
                    pl.pos = before;
                    continue;
                }
                pl.settle();
                ASSERT_EQ(pl.drawn_cells(), pl.m.cells(pl.pos)) << step;
                if (!pl.m.complete(pl.pos))
                    EXPECT_EQ(pl.status(), "Rolls: " + std::to_string(pl.pos.rolls));
                else
                    EXPECT_EQ(pl.status().substr(0, 11), "COMPLETED! ");
            }
        }
    random_free(rs);
}

TEST(TumblerRules, RollingAndBackRestoresTheOrientation)
{
    /* Plain cells all round the solid, so nothing is exchanged: a roll
     * each way and back leaves the solid drawn exactly as before, and
     * the model's vertices stand where they stood. */
    std::string icosa = "i13x6:6,3," + std::string(10, '1') + std::string(58, '0') + std::string(10, '1');
    for (const std::string &id : {std::string("c5x5:2,2,1100011000000000000000011"),
                                  std::string("t7x4:3,1,1000001000000000000000000011"),
                                  std::string("o9x5:4,2,111100000000000000000000000000000000000001111"),
                                  icosa}) {
        SCOPED_TRACE(id);
        Played pl(id);
        std::vector<std::vector<int>> before = pl.drawn_solid();
        int home = pl.pos.cell;
        for (const auto &n : pl.m.b.nbrs[(size_t)home]) {
            pl.click(n[0]);
            pl.settle();
            EXPECT_NE(pl.drawn_solid(), before);
            pl.click(home);
            pl.settle();
            EXPECT_EQ(pl.drawn_solid(), before) << n[0];
            Pos p = pl.pos;
            pl.m.roll(p, n[0]);
            pl.m.roll(p, home);
            EXPECT_EQ(p.at, pl.pos.at);
        }
        EXPECT_EQ(midend_nstates(pl.t.me), 1 + 2 * (int)pl.m.b.nbrs[(size_t)home].size());
    }
    /* A cube rolled four times round a 2x2 block of cells is back on
     * its cell but turned: the drawing differs. */
    Played pl("c4x4:0,0,0000000000111111");
    std::vector<std::vector<int>> before = pl.drawn_solid();
    for (int cell : {1, 5, 4, 0})
        pl.click(cell);
    pl.settle();
    EXPECT_EQ(midend_nstates(pl.t.me), 5);
    EXPECT_NE(pl.drawn_solid(), before);
}

TEST(TumblerRules, ExchangeOfColours)
{
    /* The cube on the corner of a 3x4 grid, a coloured cell to its right.
     * Rolling right onto it paints the bottom face and leaves the cell
     * plain; rolling back left lands the first bottom face again, plain on
     * a plain cell: nothing changes; rolling right once more puts the
     * painted face down on the now plain cell, which takes the colour. */
    Played pl("c3x4:0,0,010100111100");
    EXPECT_EQ(pl.drawn_cells(), pl.pz.cells);
    pl.click(1);
    pl.settle();
    std::vector<bool> c1 = pl.drawn_cells();
    EXPECT_FALSE(c1[1]);
    c1[1] = true;
    EXPECT_EQ(c1, pl.pz.cells) << "only the landing cell changed";
    c1[1] = false;
    pl.click(0);
    pl.settle();
    EXPECT_EQ(pl.drawn_cells(), c1);
    pl.click(1);
    pl.settle();
    EXPECT_EQ(pl.drawn_cells(), pl.pz.cells) << "the painted face left its colour";
    EXPECT_EQ(pl.status(), "Rolls: 3");

    /* A coloured face on a coloured cell and a plain face on a plain
     * cell stay as they are: a walk of the model meets both, and the
     * game draws the same cells all along. */
    Pos p = pl.start_pos_copy();
    int both = 0, neither = 0;
    for (int c : {1, 0, 1}) pl.m.roll(p, c);
    random_state *rs = random_new("exchange", 8);
    for (int step = 0; step < 150; step++) {
        const auto &nb = pl.m.b.nbrs[(size_t)p.cell];
        int d = nb[(size_t)random_upto(rs, (unsigned long)nb.size())][0];
        Pos q = p;
        pl.m.roll(q, d);
        int f = pl.m.bottom(q);
        bool fc = (p.faces >> f) & 1, cc = p.cell_coloured(d);
        both += fc && cc;
        neither += !fc && !cc;
        p = q;
        pl.click(d);
        pl.settle();
        ASSERT_EQ(pl.drawn_cells(), pl.m.cells(p)) << step;
    }
    random_free(rs);
    EXPECT_GT(both, 0);
    EXPECT_GT(neither, 0);
}

TEST(TumblerRules, RollsOffTheGridAndBadMovesAreRefused)
{
    Played pl("c3x3:0,0,011111100");
    int ts = pl.ts();
    /* Cursor keys towards the edges, clicks outside, on the solid's own
     * cell, on a diagonal and on a far cell do nothing. */
    for (int key : std::vector<int>{CURSOR_LEFT, CURSOR_UP, CURSOR_SELECT, CURSOR_SELECT2, '7' | KEYMOD_KEYPAD,
                    '3' | KEYMOD_KEYPAD, 'x'})
        midend_process_key(pl.t.me, 0, 0, key);
    for (std::array<int, 2> xy : {std::array<int, 2>{2, 2}, {pl.t.area_w - 2, pl.t.area_h - 2},
                                  {ts, ts}, pl.centre(4), pl.centre(8), pl.centre(2)}) {
        midend_process_key(pl.t.me, xy[0], xy[1], LEFT_BUTTON);
        midend_process_key(pl.t.me, xy[0], xy[1], LEFT_RELEASE);
        midend_process_key(pl.t.me, xy[0], xy[1], RIGHT_BUTTON);
        midend_process_key(pl.t.me, xy[0], xy[1], RIGHT_RELEASE);
    }
    EXPECT_EQ(midend_nstates(pl.t.me), 1);
    for (const char *bad : {"", "M", "M0", "M0,", "M-1,0", "M0,-1", "M3,0", "M0,3", "M0,0", "M1,1",
                            "M2,0", "M1,0 ", " M1,0", "M1,0,", "m1,0", "M1;0", "M+1,0",
                            "M99999999999999999999,0", "S", "R"})
        EXPECT_STREQ(midend_apply_move(pl.t.me, bad), "Invalid move") << bad;
    EXPECT_EQ(midend_apply_move(pl.t.me, "M1,0"), nullptr);
    EXPECT_EQ(midend_apply_move(pl.t.me, "M1,1"), nullptr);
    /* On a triangle grid a cursor key pointing away from the tip of a
     * triangle does nothing: (0,0) points up, it has no upper neighbour. */
    Played tri("t7x4:0,0,0110110000000000000000000000");
    midend_process_key(tri.t.me, 0, 0, CURSOR_UP);
    midend_process_key(tri.t.me, 0, 0, CURSOR_LEFT);
    midend_process_key(tri.t.me, 0, 0, '7' | KEYMOD_KEYPAD);
    midend_process_key(tri.t.me, 0, 0, '1' | KEYMOD_KEYPAD);
    midend_process_key(tri.t.me, 0, 0, '3' | KEYMOD_KEYPAD);
    midend_process_key(tri.t.me, 0, 0, '7');
    EXPECT_EQ(midend_nstates(tri.t.me), 1);
    EXPECT_STREQ(midend_apply_move(tri.t.me, "M0,1"), nullptr); /* below the base */
    EXPECT_STREQ(midend_apply_move(tri.t.me, "M1,0"), "Invalid move"); /* (0,1) points down */
}

TEST(TumblerRules, KeypadDiagonalsOnTriangles)
{
    /* From a triangle pointing up, keypad 7 and 9 roll over its upper
     * edges to the left and right; from one pointing down, 1 and 3 over
     * its lower edges; the plain cursor keys do the same sideways. */
    Played pl("t7x4:2,2,1100110000000000000000000000");
    const struct {
        int key, dx, dy;
    } steps[] = {
        {'9' | KEYMOD_KEYPAD, 1, 0},  /* (2,2) up -> (3,2) down */
        {'3' | KEYMOD_KEYPAD, 1, 0},  /* -> (4,2) up */
        {'7' | KEYMOD_KEYPAD, -1, 0}, /* -> (3,2) down */
        {'1' | KEYMOD_KEYPAD, -1, 0}, /* -> (2,2) up */
        {CURSOR_DOWN, 0, 1},          /* -> (2,3) down */
        {CURSOR_UP, 0, -1},           /* -> (2,2) up */
        {CURSOR_RIGHT, 1, 0},         /* -> (3,2) down */
        {CURSOR_UP, 0, -1},           /* -> (3,1) up */
        {'8' | KEYMOD_KEYPAD, 0, 0},  /* up again: no edge there */
        {CURSOR_LEFT, -1, 0},         /* -> (2,1) down */
    };
    int x = 2, y = 2;
    for (const auto &s : steps) {
        int before = midend_nstates(pl.t.me);
        midend_process_key(pl.t.me, 0, 0, s.key);
        x += s.dx;
        y += s.dy;
        std::string want = "M" + std::to_string(x) + "," + std::to_string(y);
        if (s.dx || s.dy)
            EXPECT_EQ(midend_move_at(pl.t.me, midend_statepos(pl.t.me) - 1), want);
        else
            EXPECT_EQ(midend_nstates(pl.t.me), before);
    }
}

/* Plays a generated puzzle's route, found by the test's search, with the
 * pointer or with the keys, to completion; the flash follows; undo and
 * redo go through it. */
void play_route(const std::string &id, bool keys)
{
    SCOPED_TRACE(id + (keys ? " keys" : " pointer"));
    Played pl(id);
    std::vector<int> route;
    ASSERT_TRUE(bfs(pl.m, pl.pos, &route));
    for (size_t i = 0; i < route.size(); i++) {
        EXPECT_EQ(pl.status(), "Rolls: " + std::to_string(i));
        if (keys)
            midend_process_key(pl.t.me, 0, 0, pl.key_to(route[i]));
        else
            pl.click(route[i]);
        ASSERT_EQ(midend_nstates(pl.t.me), (int)i + 2);
        pl.m.roll(pl.pos, route[i]);
        EXPECT_TRUE(midend_is_animating(pl.t.me));
        if (i + 1 < route.size())
            pl.settle();
    }
    ASSERT_TRUE(pl.m.complete(pl.pos));
    midend_timer(pl.t.me, 0.25F); /* past the roll */
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    pl.settle();
    std::string done = "COMPLETED! Rolls: " + std::to_string(route.size());
    EXPECT_EQ(pl.status(), done);
    EXPECT_EQ(pl.drawn_cells(), pl.m.cells(pl.pos));

    /* Undo leaves completion; redo completes and flashes again. */
    midend_process_key(pl.t.me, 0, 0, 'u');
    pl.settle();
    EXPECT_EQ(pl.status(), "Rolls: " + std::to_string(route.size() - 1));
    midend_process_key(pl.t.me, 0, 0, 'u');
    pl.settle();
    EXPECT_EQ(midend_statepos(pl.t.me), (int)route.size() - 1);
    midend_process_key(pl.t.me, 0, 0, 0x12);
    midend_process_key(pl.t.me, 0, 0, 0x12);
    midend_timer(pl.t.me, 0.25F);
    EXPECT_TRUE(midend_is_flashing(pl.t.me));
    pl.settle();
    EXPECT_EQ(pl.status(), done);
    /* Rolling on after completion keeps the count of the completion. */
    const auto &nb = pl.m.b.nbrs[(size_t)pl.pos.cell];
    pl.click(nb[0][0]);
    pl.settle();
    EXPECT_FALSE(midend_is_flashing(pl.t.me));
    EXPECT_EQ(pl.status(), done);

    /* The save file replays the game. */
    std::string saved = serialise(pl.t.me);
    TestMidend again(tg(), false);
    ASSERT_EQ(deserialise(again.me, saved), nullptr);
    EXPECT_EQ(midend_nstates(again.me), (int)route.size() + 2);
}

TEST(TumblerPlay, PointerAndKeysReachCompletion)
{
    for (const char *params : {"c3x3", "t7x4", "t5x3"})
        for (int seed = 0; seed < 2; seed++) {
            std::string id = generate_id(tg(), params, "p" + std::to_string(seed));
            play_route(id, false);
            play_route(id, true);
        }
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

TEST(TumblerDraw, StartRollAndFlashFramesStayInsideAndAreUpdated)
{
    for (const char *params : {"c3x3", "c6x6", "t5x3", "o9x5", "i13x6"}) {
        std::string id = generate_id(tg(), params, "draw");
        Played pl(id);
        SCOPED_TRACE(id);
        int ts = pl.ts();
        EXPECT_LE(pl.t.area_w, 320);
        EXPECT_LE(pl.t.area_h, 240);
        if (!pl.m.b.tri) {
            EXPECT_EQ(pl.t.area_w, pl.pz.w * ts + ts);
        } else {
            EXPECT_EQ(pl.t.area_w, (pl.pz.w + 1) * (ts / 2) + 2 * (ts / 4));
            EXPECT_EQ(pl.t.area_h, pl.pz.h * ((ts * 866 + 500) / 1000) + 2 * (ts / 4));
        }
        /* Legible on the handheld: cells of a usable size. */
        EXPECT_GE(ts, 28);
        check_frames(pl.t.rec, pl.t.area_w, pl.t.area_h);
        EXPECT_EQ(pl.status(), "Rolls: 0");

        /* Frames through a roll: the solid moves across, the status
         * stays with the position being left until it lands. */
        const auto &nb = pl.m.b.nbrs[(size_t)pl.pos.cell];
        std::vector<std::vector<int>> rest = pl.drawn_solid();
        pl.click(nb[0][0]);
        for (int f = 0; f < 3; f++) {
            pl.clear_rec();
            midend_timer(pl.t.me, 0.06F);
            check_frames(pl.t.rec, pl.t.area_w, pl.t.area_h);
            EXPECT_GT(pl.t.rec.count("update"), 0);
            EXPECT_GT(pl.t.rec.count("polygon"), pl.pz.w * pl.pz.h);
        }
        pl.settle();
        EXPECT_NE(pl.drawn_solid(), rest);
        EXPECT_EQ(pl.status(), "Rolls: 1");
    }

    /* The flash frames after completing a small puzzle. */
    std::string id = generate_id(tg(), "c3x3", "flash");
    Played pl(id);
    std::vector<int> route;
    ASSERT_TRUE(bfs(pl.m, pl.pos, &route));
    for (size_t i = 0; i + 1 < route.size(); i++) {
        pl.click(route[i]);
        pl.settle();
    }
    pl.click(route.back());
    midend_timer(pl.t.me, 0.25F);
    ASSERT_TRUE(midend_is_flashing(pl.t.me));
    bool lit = false;
    for (int f = 0; f < 3; f++) {
        pl.clear_rec();
        midend_timer(pl.t.me, 0.06F);
        check_frames(pl.t.rec, pl.t.area_w, pl.t.area_h);
        for (const DrawCall &c : pl.t.rec.of("polygon"))
            lit = lit || c.args[1] == 1;
    }
    EXPECT_TRUE(lit) << "the plain cells light up in the flash";
}

TEST(TumblerDraw, UndoRollsBackTheSameWay)
{
    /* Half way through a roll and half way through its undo the solid
     * is drawn the same: tipped half over the shared edge. Neither end
     * of the roll looks like that. */
    Played pl("c5x5:2,2,1100011000000000000000011");
    std::vector<std::vector<int>> at_rest = pl.drawn_solid();
    pl.click(13);
    pl.clear_rec();
    midend_timer(pl.t.me, 0.11F);
    std::vector<DrawCall> fwd = pl.t.rec.of("polygon");
    pl.settle();
    midend_process_key(pl.t.me, 0, 0, 'u');
    pl.clear_rec();
    midend_timer(pl.t.me, 0.11F);
    std::vector<DrawCall> back = pl.t.rec.of("polygon");
    pl.settle();
    ASSERT_EQ(fwd.size(), back.size());
    for (size_t i = 0; i < fwd.size(); i++)
        EXPECT_EQ(fwd[i].args, back[i].args) << i;
    std::vector<std::vector<int>> half;
    for (size_t i = 25; i < fwd.size(); i++)
        half.push_back(fwd[i].args);
    EXPECT_NE(half, at_rest);
    EXPECT_EQ(pl.drawn_solid(), at_rest);
    EXPECT_EQ(midend_statepos(pl.t.me), 1);
    EXPECT_EQ(pl.status(), "Rolls: 0");
}

/* ---------------------------------------------------------------------- */
/* Hostile input.                                                         */

TEST(TumblerHostile, GarbageNeverCrashes)
{
    const game *g = tg();
    random_state *rs = random_new("hostile", 7);
    for (const char *params : {"c3x3", "t4x2"}) {
        game_params *p = g->default_params();
        g->decode_params(p, params);
        const char *desc = params[0] == 'c' ? "1,1,101001111" : "0,0,01111000";
        game_state *st = g->new_game(nullptr, p, desc);
        HostileText h;
        h.alphabet = "0123456789,xctoiM-+ \x01\xff";
        h.prefix = std::string(params) + ":" + desc;
        h.move_prefixes = {"", "M1,0", "M"};
        h.on_new_game = [&](game_state *s, const std::string &) {
            game_state *n = g->execute_move(s, "M0,0");
            if (n)
                g->free_game(n);
        };
        feed_hostile_text(g, p, st, nullptr, h, rs);
        g->free_game(st);
        g->free_params(p);
    }
    random_free(rs);

    /* Overlong inputs. */
    game_params *p = tg()->default_params();
    tg()->decode_params(p, "c30x30");
    EXPECT_EQ(tg()->validate_params(p, true), nullptr);
    std::string longdesc = "1,1," + std::string(100000, '0');
    EXPECT_STREQ(tg()->validate_desc(p, longdesc.c_str()), "Too many cells in description");
    std::string longparams = "c" + std::string(5000, '9');
    tg()->decode_params(p, longparams.c_str());
    EXPECT_STREQ(tg()->validate_params(p, true), "Width and height must not be unreasonably large");
    tg()->free_params(p);
    TestMidend t(tg(), false);
    t.start("c3x3:1,1,101001111");
    std::string longmove = "M" + std::string(10000, '1') + ",0";
    EXPECT_STREQ(midend_apply_move(t.me, longmove.c_str()), "Invalid move");
}

} // namespace

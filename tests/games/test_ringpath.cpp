/*
 * Ringpath: parameters and formats, the completion check and its error
 * marks, the generator (checked against a loop solver of the test's own),
 * the deduction solver's difficulty levels, play through the mid-end with
 * the mouse and the cursor keys, and drawing.
 *
 * Long sweeps (50 seeds for every preset, more seeds per tiling and
 * difficulty) run only with ORVANIX_LONG_TESTS=1.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../games/ringpath_solver.h"
#include "grid.h"
#include "test_util.h"

/* Test access to the game's internals (games/ringpath.cpp). */
void ringpath_state_view(const game_state *state, const grid **g, std::string *clues,
                         std::string *lines, std::string *errors, bool *solved,
                         bool *cheated);

namespace {

const char *const tiling_names[] = {"square", "triangular", "honeycomb", "snubsquare",
                                    "cairo", "greathexagonal", "octagonal", "kites"};

const game *R()
{
    static const game *g = find_game("ringpath");
    return g;
}

struct View {
    const grid *g = nullptr;
    std::string clues, lines, errors;
    bool solved = false, cheated = false;
};

View view(const game_state *s)
{
    View v;
    ringpath_state_view(s, &v.g, &v.clues, &v.lines, &v.errors, &v.solved, &v.cheated);
    return v;
}

int eidx(const grid *g, const grid_edge *e) { return (int)(e - g->edges); }
int didx(const grid *g, const grid_dot *d) { return (int)(d - g->dots); }

/* Parameters and the starting position of a "params:desc" ID. */
struct Puzzle {
    game_params *params = nullptr;
    game_state *state = nullptr;
    explicit Puzzle(const std::string &id)
    {
        size_t colon = id.find(':');
        params = R()->default_params();
        R()->decode_params(params, id.substr(0, colon).c_str());
        const char *err = R()->validate_params(params, false);
        EXPECT_EQ(err, nullptr) << id;
        if (err)
            return;
        err = R()->validate_desc(params, id.c_str() + colon + 1);
        EXPECT_EQ(err, nullptr) << id;
        if (!err)
            state = R()->new_game(nullptr, params, id.c_str() + colon + 1);
    }
    ~Puzzle()
    {
        if (state)
            R()->free_game(state);
        R()->free_params(params);
    }
    Puzzle(const Puzzle &) = delete;
    Puzzle &operator=(const Puzzle &) = delete;
};

/* Applies a move; the result is owned by the caller (null when rejected). */
game_state *exec_move(const game_state *s, const std::string &move)
{
    return R()->execute_move(s, move.c_str());
}

/* ---------------------------------------------------------------------- */
/* The rules, checked by the test's own code.                             */

struct UnionFind {
    std::vector<int> p;
    explicit UnionFind(int n) : p((size_t)n) { for (int i = 0; i < n; i++) p[(size_t)i] = i; }
    int find(int x) { while (p[(size_t)x] != x) x = p[(size_t)x] = p[(size_t)p[(size_t)x]]; return x; }
    void join(int a, int b) { p[(size_t)find(a)] = find(b); }
};

/* The LINE_YES edges form exactly one closed loop, and every clue counts the
 * loop edges of its face. */
bool is_solution(const grid *g, const std::string &clues, const std::string &lines)
{
    std::vector<int> degree((size_t)g->num_dots, 0);
    UnionFind uf(g->num_dots);
    int edges = 0;
    for (int i = 0; i < g->num_edges; i++) {
        if (lines[(size_t)i] != LINE_YES)
            continue;
        int a = didx(g, g->edges[i].dot_a), b = didx(g, g->edges[i].dot_b);
        degree[(size_t)a]++;
        degree[(size_t)b]++;
        uf.join(a, b);
        edges++;
    }
    if (edges == 0)
        return false;
    int root = -1;
    for (int d = 0; d < g->num_dots; d++) {
        if (degree[(size_t)d] == 0)
            continue;
        if (degree[(size_t)d] != 2)
            return false;
        if (root < 0)
            root = uf.find(d);
        else if (uf.find(d) != root)
            return false;
    }
    for (int f = 0; f < g->num_faces; f++) {
        if ((signed char)clues[(size_t)f] < 0)
            continue;
        int n = 0;
        for (int k = 0; k < g->faces[f].order; k++)
            n += lines[(size_t)eidx(g, g->faces[f].edges[k])] == LINE_YES;
        if (n != clues[(size_t)f])
            return false;
    }
    return true;
}

/* Counts the loops that meet the clues, by search with simple forcing:
 * no dot has one or three loop edges, no clue is exceeded or starved, and
 * no loop closes while loop edges remain outside it. */
class LoopCounter {
  public:
    LoopCounter(const grid *g, const std::string &clues) : g_(g), clues_(clues)
    {
        dot_edges_.resize((size_t)g->num_dots);
        for (int d = 0; d < g->num_dots; d++)
            for (int k = 0; k < g->dots[d].order; k++)
                dot_edges_[(size_t)d].push_back(eidx(g, g->dots[d].edges[k]));
        face_edges_.resize((size_t)g->num_faces);
        for (int f = 0; f < g->num_faces; f++)
            for (int k = 0; k < g->faces[f].order; k++)
                face_edges_[(size_t)f].push_back(eidx(g, g->faces[f].edges[k]));
    }

    /* Number of solutions, counting no further than limit. */
    int count(int limit, std::string *first = nullptr)
    {
        found_ = 0;
        limit_ = limit;
        solution_.clear();
        search(std::string((size_t)g_->num_edges, (char)LINE_UNKNOWN));
        if (first)
            *first = solution_;
        return found_;
    }

  private:
    const grid *g_;
    std::string clues_;
    std::vector<std::vector<int>> dot_edges_, face_edges_;
    int found_ = 0, limit_ = 2;
    std::string solution_;

    bool force(std::string &v, const std::vector<int> &es, int need_min, int need_max,
               bool &changed)
    {
        int y = 0, u = 0;
        for (int e : es) {
            y += v[(size_t)e] == LINE_YES;
            u += v[(size_t)e] == LINE_UNKNOWN;
        }
        if (y > need_max || y + u < need_min)
            return false;
        if (u == 0)
            return true;
        char to = LINE_UNKNOWN;
        if (y == need_max)
            to = LINE_NO;
        else if (y + u == need_min)
            to = LINE_YES;
        if (to != LINE_UNKNOWN) {
            for (int e : es)
                if (v[(size_t)e] == LINE_UNKNOWN)
                    v[(size_t)e] = to;
            changed = true;
        }
        return true;
    }

    bool propagate(std::string &v)
    {
        bool changed = true;
        while (changed) {
            changed = false;
            for (const auto &es : dot_edges_) {
                int y = 0, u = 0;
                for (int e : es) {
                    y += v[(size_t)e] == LINE_YES;
                    u += v[(size_t)e] == LINE_UNKNOWN;
                }
                /* A dot has no loop edge or two. */
                if (y > 2 || (y == 1 && u == 0))
                    return false;
                if (y == 1 && u == 1) {
                    for (int e : es)
                        if (v[(size_t)e] == LINE_UNKNOWN)
                            v[(size_t)e] = LINE_YES;
                    changed = true;
                } else if ((y == 2 && u > 0) || (y == 0 && u == 1)) {
                    for (int e : es)
                        if (v[(size_t)e] == LINE_UNKNOWN)
                            v[(size_t)e] = LINE_NO;
                    changed = true;
                }
            }
            for (int f = 0; f < g_->num_faces; f++) {
                int c = (signed char)clues_[(size_t)f];
                if (c >= 0 && !force(v, face_edges_[(size_t)f], c, c, changed))
                    return false;
            }
        }
        /* A closed loop must hold every loop edge. */
        UnionFind uf(g_->num_dots);
        int total = 0;
        for (int i = 0; i < g_->num_edges; i++)
            if (v[(size_t)i] == LINE_YES) {
                uf.join(didx(g_, g_->edges[i].dot_a), didx(g_, g_->edges[i].dot_b));
                total++;
            }
        std::map<int, int> edges_in, dots_in;
        for (int i = 0; i < g_->num_edges; i++)
            if (v[(size_t)i] == LINE_YES)
                edges_in[uf.find(didx(g_, g_->edges[i].dot_a))]++;
        for (int d = 0; d < g_->num_dots; d++)
            if (edges_in.count(uf.find(d)))
                dots_in[uf.find(d)]++;
        for (const auto &kv : edges_in)
            if (kv.second == dots_in[kv.first] && kv.second != total)
                return false;
        return true;
    }

    void search(std::string v)
    {
        if (found_ >= limit_ || !propagate(v))
            return;
        /* Extend a loose end if there is one. */
        int pick = -1;
        for (const auto &es : dot_edges_) {
            int y = 0;
            for (int e : es)
                y += v[(size_t)e] == LINE_YES;
            if (y == 1)
                for (int e : es)
                    if (v[(size_t)e] == LINE_UNKNOWN) {
                        pick = e;
                        break;
                    }
            if (pick >= 0)
                break;
        }
        if (pick < 0)
            for (int i = 0; i < g_->num_edges && pick < 0; i++)
                if (v[(size_t)i] == LINE_UNKNOWN)
                    pick = i;
        if (pick < 0) {
            if (is_solution(g_, clues_, v)) {
                if (found_++ == 0)
                    solution_ = v;
            }
            return;
        }
        v[(size_t)pick] = LINE_YES;
        search(v);
        v[(size_t)pick] = LINE_NO;
        search(v);
    }
};

/* Re-encodes clues as the description format has it. */
std::string encode_desc(const std::string &clues)
{
    std::string ret;
    int run = 0;
    for (char c : clues) {
        if ((signed char)c < 0) {
            if (++run == 26) {
                ret += 'z';
                run = 0;
            }
            continue;
        }
        if (run)
            ret += (char)('a' + run - 1);
        run = 0;
        ret += (char)('0' + c);
    }
    if (run)
        ret += (char)('a' + run - 1);
    return ret;
}

std::string desc_of(const std::string &id) { return id.substr(id.find(':') + 1); }

}  // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

TEST(RingpathParams, EncodeDecodeAndPresets)
{
    game_params *p = R()->default_params();
    char *full = R()->encode_params(p, true), *brief = R()->encode_params(p, false);
    EXPECT_STREQ(full, "7x7t0de");
    EXPECT_STREQ(brief, "7x7t0");
    sfree(full);
    sfree(brief);

    struct row {
        const char *in, *want;
    };
    /* Decoding starts from the previous parameters: type 4, Hard. */
    const row rows[] = {
        {"5", "5x5t4de"},           /* type kept, difficulty back to Easy */
        {"9x6", "9x6t4de"},
        {"7x7t2dh", "7x7t2dh"},
        {"12x10t5dt", "12x10t5dt"},
        {"8x8t1dn", "8x8t1dn"},
        {"8x8t1dq", "8x8t1de"},     /* unknown letter: Easy */
        {"8x8d", "8x8t4de"},
        {"x", "0x0t4de"},
    };
    for (const row &r : rows) {
        R()->decode_params(p, "3x3t4dh");
        R()->decode_params(p, r.in);
        char *enc = R()->encode_params(p, true);
        EXPECT_STREQ(enc, r.want) << r.in;
        sfree(enc);
    }
    R()->free_params(p);

    std::vector<std::string> names, ids;
    for (const PresetInfo &pr : game_presets(R())) {
        names.push_back(pr.name);
        ids.push_back(pr.params);
        EXPECT_EQ(pr.error, nullptr) << pr.name;
    }
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(names[0], "4x4 Squares - Easy");
    EXPECT_EQ(names[9], "4x5 Great-Hexagonal - Hard");
    EXPECT_EQ(ids[9], "5x4t5dh");
    EXPECT_EQ(names[18], "10x12 Honeycomb - Hard");
    EXPECT_EQ(ids[18], "12x10t2dh");
    EXPECT_EQ(names[11], "5x5 Kites - Hard");
    EXPECT_EQ(names[21], "9x9 Cairo - Hard");
}

TEST(RingpathParams, ConfigurationRoundTrip)
{
    game_params *p = R()->default_params();
    R()->decode_params(p, "9x6t6dt");
    config_item *cfg = R()->game_configure(p);
    EXPECT_STREQ(cfg[0].name, "Width");
    EXPECT_STREQ(cfg[0].sval, "9");
    EXPECT_STREQ(cfg[1].name, "Height");
    EXPECT_STREQ(cfg[1].sval, "6");
    EXPECT_STREQ(cfg[2].name, "Grid type");
    EXPECT_STREQ(cfg[2].sval,
                 ":Squares:Triangular:Honeycomb:Snub-Square:Cairo:Great-Hexagonal:Octagonal:Kites");
    EXPECT_EQ(cfg[2].ival, 6);
    EXPECT_STREQ(cfg[3].name, "Difficulty");
    EXPECT_STREQ(cfg[3].sval, ":Easy:Normal:Tricky:Hard");
    EXPECT_EQ(cfg[3].ival, 2);
    EXPECT_EQ(cfg[4].type, C_END);
    game_params *q = R()->custom_params(cfg);
    char *enc = R()->encode_params(q, true);
    EXPECT_STREQ(enc, "9x6t6dt");
    sfree(enc);
    free_cfg(cfg);
    R()->free_params(q);
    R()->free_params(p);
}

TEST(RingpathParams, ValidationMessages)
{
    const std::vector<ParamMessage> rows = {
        {"7x7t0", nullptr},
        {"3x3t0", nullptr},
        {"7x7t4", nullptr},
        {"4x3t4", nullptr},
        {"3x4t4", nullptr},
        {"3x3t7", nullptr},
        {"7x7t8", "Illegal grid type"},
        {"7x7t99999999999", "Illegal grid type"},
        {"2x5t0", "Width and height for this grid type must both be at least 3"},
        {"5x2t6", "Width and height for this grid type must both be at least 3"},
        {"-3x5t1", "Width and height for this grid type must both be at least 3"},
        {"3x3t4", "At least one dimension for this grid type must be at least 4"},
        {"101x3t0", "Width and height must not be unreasonably large"},
        {"3x99999999999999t2", "Width and height must not be unreasonably large"},
    };
    expect_param_messages(R(), rows, true);

    /* Generation stops short of what a description may hold, lower for
     * the grid types with more faces. */
    struct gen_row {
        const char *params, *msg;
    };
    const gen_row gen_rows[] = {
        {"30x30t0", nullptr},
        {"31x3t0", "Width and height for this grid type must be at most 30"},
        {"3x31t2", "Width and height for this grid type must be at most 30"},
        {"25x25t3", nullptr},
        {"26x3t3", "Width and height for this grid type must be at most 25"},
        {"15x15t5", nullptr},
        {"3x16t7", "Width and height for this grid type must be at most 15"},
        {"100x100t0", "Width and height for this grid type must be at most 30"},
    };
    for (const gen_row &r : gen_rows) {
        game_params *p = R()->default_params();
        R()->decode_params(p, r.params);
        EXPECT_EQ(R()->validate_params(p, false), nullptr) << r.params;
        const char *msg = R()->validate_params(p, true);
        if (r.msg)
            EXPECT_STREQ(msg, r.msg) << r.params;
        else
            EXPECT_EQ(msg, nullptr) << r.params << ": " << msg;
        R()->free_params(p);
    }

    /* A settings file can bring back any choice number. */
    game_params *p = R()->default_params();
    config_item *cfg = R()->game_configure(p);
    for (int bad : {4, -1, 1000}) {
        cfg[3].ival = bad;
        game_params *q = R()->custom_params(cfg);
        EXPECT_STREQ(R()->validate_params(q, true), "Illegal difficulty level");
        R()->free_params(q);
    }
    cfg[3].ival = 0;
    cfg[2].ival = -1;
    game_params *q = R()->custom_params(cfg);
    EXPECT_STREQ(R()->validate_params(q, true), "Illegal grid type");
    R()->free_params(q);
    free_cfg(cfg);
    R()->free_params(p);
}

/* ---------------------------------------------------------------------- */
/* Descriptions and moves.                                                */

TEST(RingpathFormats, DescriptionValidation)
{
    /* 3x3 squares: 9 faces. */
    struct row {
        const char *desc;
        const char *msg;
    };
    const row rows[] = {
        {"i", nullptr},
        {"123456789", nullptr},
        {"2b3d1", nullptr},
        {"h0", nullptr},
        {"", "Description too short for board size"},
        {"h", "Description too short for board size"},
        {"12345678", "Description too short for board size"},
        {"j", "Description too long for board size"},
        {"1234567890", "Description too long for board size"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "Description too long for board size"},
        {"a!g", "Unknown character in description"},
        {"A", "Unknown character in description"},
        {"{", "Unknown character in description"},
        {"\x80h", "Unknown character in description"},
        {"1 2", "Unknown character in description"},
        {"zzzzzzzzzzzzzz#", "Unknown character in description"},
    };
    game_params *p = R()->default_params();
    R()->decode_params(p, "3x3t0");
    for (const row &r : rows) {
        const char *msg = R()->validate_desc(p, r.desc);
        if (r.msg)
            EXPECT_STREQ(msg, r.msg) << r.desc;
        else
            EXPECT_EQ(msg, nullptr) << r.desc << ": " << msg;
    }
    R()->free_params(p);

    /* Runs of letters count faces: 27 blank faces are "za". */
    Puzzle pz("3x3t7:za1234567890123456789012345b");
    ASSERT_NE(pz.state, nullptr);
    View v = view(pz.state);
    ASSERT_EQ(v.g->num_faces, 54);
    EXPECT_EQ(encode_desc(v.clues), "za1234567890123456789012345b");
    for (int i = 0; i < 27; i++)
        EXPECT_EQ((signed char)v.clues[(size_t)i], -1);
    EXPECT_EQ(v.clues[27], 1);
    EXPECT_EQ((signed char)v.clues[53], -1);
}

TEST(RingpathFormats, Moves)
{
    Puzzle pz("3x3t0:i");   /* 24 edges */
    ASSERT_NE(pz.state, nullptr);
    struct row {
        const char *move;
        bool ok;
        const char *lines;   /* expected lines of edges 0..3 when ok */
    };
    const row rows[] = {
        {"0y", true, "\0\1\1\1"},
        {"0y1n2u3y", true, "\0\2\1\0"},
        {"S", true, "\1\1\1\1"},
        {"S1y", true, "\1\0\1\1"},
        {"23n", true, "\1\1\1\1"},
        {"0y0n", true, "\2\1\1\1"},
        {"24y", false, nullptr},
        {"99999999999999999999y", false, nullptr},
        {"-1y", false, nullptr},
        {"y", false, nullptr},
        {"0", false, nullptr},
        {"0q", false, nullptr},
        {"0Y", false, nullptr},
        {"0y1", false, nullptr},
        {"0y 1n", false, nullptr},
        {"SS", false, nullptr},
        {"0yS", false, nullptr},
    };
    for (const row &r : rows) {
        game_state *s = exec_move(pz.state, r.move);
        if (!r.ok) {
            EXPECT_EQ(s, nullptr) << r.move;
            if (s)
                R()->free_game(s);
            continue;
        }
        ASSERT_NE(s, nullptr) << r.move;
        View v = view(s);
        EXPECT_EQ(v.lines.substr(0, 4), std::string(r.lines, 4)) << r.move;
        EXPECT_EQ(v.cheated, r.move[0] == 'S') << r.move;
        R()->free_game(s);
    }
}

TEST(RingpathFormats, TextPicture)
{
    /* 3x3 squares with the loop round the top-left 2x2 block. */
    Puzzle pz("3x3t0:2b2a1a10");
    ASSERT_NE(pz.state, nullptr);
    game_params *p = pz.params;
    EXPECT_TRUE(R()->game_can_format_as_text_now(p));
    game_params *q = R()->default_params();
    R()->decode_params(q, "3x3t1");
    EXPECT_FALSE(R()->game_can_format_as_text_now(q));
    R()->free_params(q);

    /* Edge numbering of the 3x3 square grid, face by face: top, right,
     * bottom, left, each edge on first meeting. */
    const grid *g = view(pz.state).g;
    std::string move;
    auto edge_at = [&](int x1, int y1, int x2, int y2) {
        for (int i = 0; i < g->num_edges; i++) {
            const grid_edge *e = &g->edges[i];
            if ((e->dot_a->x == x1 && e->dot_a->y == y1 && e->dot_b->x == x2 && e->dot_b->y == y2) ||
                (e->dot_a->x == x2 && e->dot_a->y == y2 && e->dot_b->x == x1 && e->dot_b->y == y1))
                return i;
        }
        return -1;
    };
    const int loop[][4] = {{0, 0, 20, 0}, {20, 0, 40, 0}, {40, 0, 40, 20}, {40, 20, 40, 40},
                           {40, 40, 20, 40}, {20, 40, 0, 40}, {0, 40, 0, 20}, {0, 20, 0, 0}};
    for (const auto &l : loop)
        move += std::to_string(edge_at(l[0], l[1], l[2], l[3])) + "y";
    move += std::to_string(edge_at(20, 0, 20, 20)) + "n";
    game_state *s = exec_move(pz.state, move);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(view(s).solved);
    char *text = R()->game_text_format(s);
    EXPECT_STREQ(text,
                 " - -   \n"
                 "|2x |  \n"
                 "       \n"
                 "|2  |1 \n"
                 " - -   \n"
                 "   1 0 \n"
                 "       \n");
    sfree(text);
    R()->free_game(s);
}

/* ---------------------------------------------------------------------- */
/* Completion and error marks.                                            */

namespace {

/* The 3x3 square puzzle above, with its edges by name. */
struct SquareFixture {
    Puzzle pz{"3x3t0:2b2a1a10"};
    const grid *g = view(pz.state).g;
    int edge(int x1, int y1, int x2, int y2) const
    {
        for (int i = 0; i < g->num_edges; i++) {
            const grid_edge *e = &g->edges[i];
            if ((e->dot_a->x == x1 && e->dot_a->y == y1 && e->dot_b->x == x2 && e->dot_b->y == y2) ||
                (e->dot_a->x == x2 && e->dot_a->y == y2 && e->dot_b->x == x1 && e->dot_b->y == y1))
                return i;
        }
        ADD_FAILURE() << "no edge";
        return 0;
    }
    /* A move setting the named edges (x1, y1, x2, y2 in grid units). */
    std::string move(const std::vector<std::vector<int>> &edges, char letter = 'y') const
    {
        std::string m;
        for (const auto &e : edges)
            m += std::to_string(edge(e[0], e[1], e[2], e[3])) + letter;
        return m;
    }
    std::string errors_of(const game_state *s) const
    {
        View v = view(s);
        std::string ret;
        for (int i = 0; i < g->num_edges; i++)
            if (v.errors[(size_t)i])
                ret += std::to_string(i) + ",";
        return ret;
    }
};

const std::vector<std::vector<int>> big_loop = {
    {0, 0, 20, 0}, {20, 0, 40, 0}, {40, 0, 40, 20}, {40, 20, 40, 40},
    {40, 40, 20, 40}, {20, 40, 0, 40}, {0, 40, 0, 20}, {0, 20, 0, 0}};

}  // namespace

TEST(RingpathCompletion, OneLoopMeetingEveryClue)
{
    SquareFixture f;
    game_state *s = exec_move(f.pz.state, f.move(big_loop));
    ASSERT_NE(s, nullptr);
    View v = view(s);
    EXPECT_TRUE(v.solved);
    EXPECT_TRUE(is_solution(v.g, v.clues, v.lines));
    EXPECT_EQ(f.errors_of(s), "");
    EXPECT_GT(R()->game_flash_length(f.pz.state, s, 1, nullptr), 0.4F);

    /* Marking the remaining edges empty keeps it solved; no flash then. */
    game_state *s2 = exec_move(s, f.move({{20, 0, 20, 20}, {20, 20, 40, 20}}, 'n'));
    EXPECT_TRUE(view(s2).solved);
    EXPECT_EQ(R()->game_flash_length(s, s2, 1, nullptr), 0.0F);
    /* Taking an edge away undoes it, without a flash either way. */
    game_state *s3 = exec_move(s2, f.move({{0, 0, 20, 0}}, 'u'));
    EXPECT_FALSE(view(s3).solved);
    EXPECT_EQ(R()->game_flash_length(s2, s3, 1, nullptr), 0.0F);
    R()->free_game(s3);
    R()->free_game(s2);
    R()->free_game(s);
}

TEST(RingpathCompletion, ErrorMarks)
{
    SquareFixture f;
    auto errors_after = [&](const std::string &move) {
        game_state *s = exec_move(f.pz.state, move);
        EXPECT_NE(s, nullptr) << move;
        EXPECT_FALSE(view(s).solved) << move;
        std::string e = f.errors_of(s);
        R()->free_game(s);
        return e;
    };
    auto edges = [&](const std::vector<std::vector<int>> &es) {
        std::vector<int> idx;
        for (const auto &e : es)
            idx.push_back(f.edge(e[0], e[1], e[2], e[3]));
        std::sort(idx.begin(), idx.end());
        std::string ret;
        for (int i : idx)
            ret += std::to_string(i) + ",";
        return ret;
    };

    /* A closed loop that misses clues is all red. */
    const std::vector<std::vector<int>> small = {
        {0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 0, 20}, {0, 20, 0, 0}};
    EXPECT_EQ(errors_after(f.move(small)), edges(small));

    /* Two loops: both red, even though each alone might fit. */
    const std::vector<std::vector<int>> other = {
        {40, 40, 60, 40}, {60, 40, 60, 60}, {60, 60, 40, 60}, {40, 60, 40, 40}};
    std::vector<std::vector<int>> both = small;
    both.insert(both.end(), other.begin(), other.end());
    EXPECT_EQ(errors_after(f.move(both)), edges(both));

    /* An open path with room to go on: no marks. */
    const std::vector<std::vector<int>> path = {{0, 0, 20, 0}, {20, 0, 40, 0}};
    EXPECT_EQ(errors_after(f.move(path)), "");

    /* A dead end: the path's end dot has no undecided edge left. */
    EXPECT_EQ(errors_after(f.move(path) + f.move({{40, 0, 60, 0}, {40, 0, 40, 20}}, 'n')),
              edges({{20, 0, 40, 0}}));

    /* A branch off the finished-looking loop: the loop is red, and so is
     * every loop edge at the dot with three. */
    std::vector<std::vector<int>> branch = big_loop;
    branch.push_back({40, 20, 60, 20});
    std::vector<std::vector<int>> red = big_loop;
    red.push_back({40, 20, 60, 20});
    EXPECT_EQ(errors_after(f.move(branch)), edges(red));
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

namespace {

/* Lines the full-strength solver finds, with its status. */
int solve_lines(const Puzzle &pz, int diff, std::string *lines)
{
    View v = view(pz.state);
    std::string out((size_t)v.g->num_edges, '\0');
    const std::string none((size_t)v.g->num_edges, (char)LINE_UNKNOWN);
    int st = ringpath_solve(v.g, (const signed char *)v.clues.data(), none.data(), diff,
                            &out[0]);
    if (lines)
        *lines = out;
    return st;
}

}  // namespace

TEST(RingpathSolver, SmallDeductions)
{
    SquareFixture f;
    /* Clue 0 in the middle face: its four edges are empty at once. */
    Puzzle zero("3x3t0:d0d");
    std::string lines;
    solve_lines(zero, 0, &lines);
    for (const auto &e : std::vector<std::vector<int>>{
             {20, 20, 40, 20}, {40, 20, 40, 40}, {40, 40, 20, 40}, {20, 40, 20, 20}})
        EXPECT_EQ(lines[(size_t)f.edge(e[0], e[1], e[2], e[3])], LINE_NO);

    /* Clue 4 in a corner: the whole face is the loop, which is then the
     * only loop there is. */
    Puzzle four("3x3t0:4h");
    EXPECT_EQ(solve_lines(four, 0, &lines), SOLVER_SOLVED);
    View v4 = view(four.state);
    EXPECT_TRUE(is_solution(v4.g, v4.clues, lines));
    for (const auto &e : std::vector<std::vector<int>>{
             {0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 0, 20}, {0, 20, 0, 0}})
        EXPECT_EQ(lines[(size_t)f.edge(e[0], e[1], e[2], e[3])], LINE_YES);

    /* A corner 3 beside a 0 cannot be met: a contradiction. */
    Puzzle dead("3x3t0:30g");
    EXPECT_EQ(solve_lines(dead, 4, nullptr), SOLVER_MISTAKE);

    /* Even when the puzzle is wrong, the solve move is a move. */
    const char *err = nullptr;
    char *mv = R()->solve_game(dead.state, dead.state, nullptr, &err);
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(mv[0], 'S');
    game_state *s = exec_move(dead.state, mv);
    EXPECT_NE(s, nullptr);
    if (s)
        R()->free_game(s);
    sfree(mv);
}

TEST(RingpathSolver, TwoSeparateEdgesAreNotALoop)
{
    /* The clues force two loop edges that share no dot and are then all
     * met. Two lone edges have as many edges as the smaller of them has
     * dots, the count a closed loop has; that must not pass for solved:
     * the board has four solutions. */
    Puzzle pz("3x3t0:0c1a0b");
    std::string lines;
    EXPECT_NE(solve_lines(pz, 4, &lines), SOLVER_SOLVED);
    View v = view(pz.state);
    int yes = 0;
    for (char l : lines)
        yes += l == LINE_YES;
    EXPECT_EQ(yes, 2);
    LoopCounter lc(v.g, v.clues);
    EXPECT_EQ(lc.count(10), 4);

    /* The solve move leaves it unfinished rather than calling it done. */
    const char *err = nullptr;
    char *mv = R()->solve_game(pz.state, pz.state, nullptr, &err);
    game_state *s = exec_move(pz.state, mv);
    EXPECT_FALSE(view(s).solved);
    R()->free_game(s);
    sfree(mv);
}

TEST(RingpathSolver, UnprovenClosingIsNotUnique)
{
    /* The solver gets to a path that one edge would close into a loop
     * meeting every clue, but it cannot rule out the other ways: the
     * board has three solutions. */
    Puzzle pz("3x3t0:02c2c");
    std::string lines;
    EXPECT_EQ(solve_lines(pz, 4, &lines), SOLVER_AMBIGUOUS);
    View v = view(pz.state);
    /* The closing it chose is one of the solutions. */
    EXPECT_TRUE(is_solution(v.g, v.clues, lines));
    LoopCounter lc(v.g, v.clues);
    EXPECT_EQ(lc.count(10), 3);
}


/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

namespace {

/* Generates, validates, starts and solves one puzzle through a mid-end;
 * checks the solution with the test's own rules. Gives the ID. */
std::string generate_and_solve(const std::string &params, const std::string &seed)
{
    std::string id = generate_id(R(), params, seed);
    if (id.empty())
        return id;
    frontend fe;
    midend *me = midend_new(&fe, R(), nullptr, nullptr);
    EXPECT_EQ(midend_game_id(me, id.c_str()), nullptr) << id;
    midend_new_game(me);
    View start = view(midend_current_state(me));
    /* Descriptions are written the one way the format gives. */
    EXPECT_EQ(encode_desc(start.clues), desc_of(id)) << id;
    EXPECT_EQ(midend_solve(me), nullptr) << id;
    View v = view(midend_current_state(me));
    EXPECT_TRUE(is_solution(v.g, v.clues, v.lines)) << id;
    EXPECT_TRUE(v.solved) << id;
    EXPECT_TRUE(v.cheated) << id;
    /* The solve move decides every edge. */
    EXPECT_EQ(v.lines.find((char)LINE_UNKNOWN), std::string::npos) << id;
    midend_free(me);
    return id;
}

}  // namespace

TEST(RingpathGenerate, EveryPreset)
{
    /* The default run takes a few seeds of each preset; the long run 50
     * (and 100 of the small ones). */
    bool lng = long_tests_wanted();
    for (const PresetInfo &pr : game_presets(R())) {
        bool small = pr.name.find("4x4") == 0;
        int seeds = lng ? (small ? 100 : 50) : (small ? 5 : 1);
        for (int s = 0; s < seeds; s++)
            generate_and_solve(pr.params, "sweep-" + std::to_string(s));
    }
}

/* For every tiling and difficulty, on small boards: one solution (by the
 * test's own search), found by the game's solver at the difficulty asked
 * for and not at the one below. */
TEST(RingpathGenerate, UniqueAndAtTheRightDifficulty)
{
    const char *sizes[] = {"4x4", "4x4", "4x4", "3x3", "4x3", "3x3", "3x3", "3x3"};
    const char diffs[] = "enth";
    int seeds = long_tests_wanted() ? 25 : 2;
    for (int t = 0; t < 8; t++)
        for (int d = 0; d < 4; d++) {
            std::string params = std::string(sizes[t]) + "t" + std::to_string(t) + "d" + diffs[d];
            for (int s = 0; s < seeds; s++) {
                std::string id = generate_id(R(), params, "u" + std::to_string(s));
                SCOPED_TRACE(id);
                Puzzle pz(id);
                ASSERT_NE(pz.state, nullptr);
                View v = view(pz.state);
                std::string only;
                LoopCounter lc(v.g, v.clues);
                ASSERT_EQ(lc.count(2, &only), 1) << tiling_names[t];
                std::string lines;
                EXPECT_EQ(solve_lines(pz, d, &lines), SOLVER_SOLVED);
                EXPECT_EQ(lines, only);
                if (d > 0) {
                    EXPECT_NE(solve_lines(pz, d - 1, nullptr), SOLVER_SOLVED);
                }
            }
        }
}

/* ---------------------------------------------------------------------- */
/* Play through the mid-end.                                              */

namespace {

const int COL_HIGHLIGHT = 3, COL_MISTAKE = 4, COL_CURSOR = 6;

struct Play {
    TestMidend tm{R()};
    View start;
    std::string solution;
    explicit Play(const std::string &id)
    {
        tm.start(id);
        start = view(midend_current_state(tm.me));
        LoopCounter lc(start.g, start.clues);
        EXPECT_EQ(lc.count(2, &solution), 1) << id;
    }
    View now() { return view(midend_current_state(tm.me)); }
    /* Pixel of a grid point, as the board is drawn. */
    void pixel(int gx, int gy, int *px, int *py)
    {
        int t = midend_tilesize(tm.me);
        const grid *g = start.g;
        *px = t * (gx - g->min_x) / g->tile_size + t / 2;
        *py = t * (gy - g->min_y) / g->tile_size + t / 2;
    }
    void click(int e, int button)
    {
        const grid_edge *ed = &start.g->edges[e];
        int px, py;
        pixel((ed->dot_a->x + ed->dot_b->x) / 2, (ed->dot_a->y + ed->dot_b->y) / 2, &px, &py);
        midend_process_key(tm.me, px, py, button);
        midend_process_key(tm.me, px, py, button + (LEFT_RELEASE - LEFT_BUTTON));
    }
    std::vector<int> loop_edges()
    {
        std::vector<int> ret;
        for (int i = 0; i < start.g->num_edges; i++)
            if (solution[(size_t)i] == LINE_YES)
                ret.push_back(i);
        return ret;
    }
};

}  // namespace

TEST(RingpathInterface, MousePlayUndoRedo)
{
    Play p(generate_id(R(), "5x5t0dn", "mouse"));
    std::vector<int> loop = p.loop_edges();
    ASSERT_GE(loop.size(), 4u);
    int spare = -1;
    for (int i = 0; i < p.start.g->num_edges && spare < 0; i++)
        if (p.solution[(size_t)i] == LINE_NO)
            spare = i;

    /* Right: empty; right again: undecided; middle: undecided. */
    p.click(spare, RIGHT_BUTTON);
    EXPECT_EQ(p.now().lines[(size_t)spare], LINE_NO);
    p.click(spare, RIGHT_BUTTON);
    EXPECT_EQ(p.now().lines[(size_t)spare], LINE_UNKNOWN);
    p.click(spare, LEFT_BUTTON);
    EXPECT_EQ(p.now().lines[(size_t)spare], LINE_YES);
    p.click(spare, MIDDLE_BUTTON);
    EXPECT_EQ(p.now().lines[(size_t)spare], LINE_UNKNOWN);

    /* Right-clicking an edge on the loop makes it undecided, not empty. */
    p.click(loop[0], LEFT_BUTTON);
    EXPECT_EQ(p.now().lines[(size_t)loop[0]], LINE_YES);
    p.click(loop[0], RIGHT_BUTTON);
    EXPECT_EQ(p.now().lines[(size_t)loop[0]], LINE_UNKNOWN);

    for (size_t i = 0; i < loop.size(); i++) {
        EXPECT_FALSE(p.now().solved);
        p.click(loop[i], LEFT_BUTTON);
        ASSERT_EQ(p.now().lines[(size_t)loop[i]], LINE_YES) << "edge " << loop[i];
    }
    View v = p.now();
    EXPECT_TRUE(v.solved);
    EXPECT_FALSE(v.cheated);
    EXPECT_TRUE(is_solution(v.g, v.clues, v.lines));
    EXPECT_TRUE(midend_is_flashing(p.tm.me));
    midend_timer(p.tm.me, 0.6F);
    EXPECT_FALSE(midend_is_flashing(p.tm.me));

    /* Undo takes the last edge away (no flash); redo puts it back (and
     * completes again). */
    midend_process_key(p.tm.me, 0, 0, 'u');
    EXPECT_FALSE(p.now().solved);
    EXPECT_EQ(p.now().lines[(size_t)loop.back()], LINE_UNKNOWN);
    EXPECT_FALSE(midend_is_flashing(p.tm.me));
    midend_process_key(p.tm.me, 0, 0, 18);
    EXPECT_TRUE(p.now().solved);
    EXPECT_EQ(p.now().lines[(size_t)loop.back()], LINE_YES);
    EXPECT_TRUE(midend_is_flashing(p.tm.me));
    midend_timer(p.tm.me, 0.6F);

    /* A new edge after an undo drops the redo entry. */
    midend_process_key(p.tm.me, 0, 0, 'u');
    int n = midend_nstates(p.tm.me);
    p.click(spare, RIGHT_BUTTON);
    EXPECT_EQ(midend_nstates(p.tm.me), n);
    midend_process_key(p.tm.me, 0, 0, 18);
    EXPECT_EQ(midend_statepos(p.tm.me), n);

    /* Solving sets cheated; completing after that never flashes. */
    midend_process_key(p.tm.me, 0, 0, 'u');
    EXPECT_EQ(midend_solve(p.tm.me), nullptr);
    EXPECT_TRUE(p.now().cheated);
    EXPECT_FALSE(midend_is_flashing(p.tm.me));
    p.click(loop[0], LEFT_BUTTON);   /* on the loop: undecided now */
    p.click(loop[0], LEFT_BUTTON);   /* and back: solved again */
    EXPECT_TRUE(p.now().solved);
    EXPECT_FALSE(midend_is_flashing(p.tm.me));
}

namespace {

/* The edge the keyboard cursor is on, asked of the game without making
 * the move; -1 when there is none. */
int cursor_edge(midend *me)
{
    char *mv = R()->interpret_move(midend_current_state(me), midend_ui(me), nullptr, 0, 0,
                                   CURSOR_SELECT);
    if (!mv || !*mv)
        return -1;
    int e = std::atoi(mv);
    sfree(mv);
    return e;
}

/* Where the cursor cross was last drawn (its centre), from the record. */
bool cross_centre(const RecordingDrawing &rec, int *x, int *y)
{
    for (auto it = rec.calls.rbegin(); it != rec.calls.rend(); ++it)
        if (it->op == "rect" && it->args[4] == COL_CURSOR && it->args[3] == 3) {
            *x = it->args[0] + (it->args[2] - 1) / 2;
            *y = it->args[1] + 1;
            return true;
        }
    return false;
}

/* Walks the cursor to an edge with the cursor keys, heading for its
 * middle along the longer axis first. */
bool walk_to(Play &p, int target)
{
    const grid_edge *e = &p.start.g->edges[target];
    int tx, ty;
    p.pixel((e->dot_a->x + e->dot_b->x) / 2, (e->dot_a->y + e->dot_b->y) / 2, &tx, &ty);
    for (int step = 0; step < 400; step++) {
        if (cursor_edge(p.tm.me) == target)
            return true;
        int cx, cy;
        if (!cross_centre(p.tm.rec, &cx, &cy))
            return false;
        int dx = tx - cx, dy = ty - cy;
        int kx = dx > 0 ? CURSOR_RIGHT : CURSOR_LEFT, ky = dy > 0 ? CURSOR_DOWN : CURSOR_UP;
        int keys[2];
        bool x_first = std::abs(dx) >= std::abs(dy);
        keys[0] = x_first ? kx : ky;
        keys[1] = x_first ? ky : kx;
        if ((x_first ? dy : dx) == 0)
            keys[1] = keys[0];
        bool moved = false;
        for (int k : keys) {
            int before = cursor_edge(p.tm.me);
            p.tm.rec.clear();
            midend_process_key(p.tm.me, 0, 0, k);
            int nx, ny;
            if (cursor_edge(p.tm.me) != before || (cross_centre(p.tm.rec, &nx, &ny) && (nx != cx || ny != cy))) {
                moved = true;
                break;
            }
        }
        if (!moved)
            return false;
    }
    return false;
}

}  // namespace

TEST(RingpathInterface, CursorPlay)
{
    for (const char *params : {"4x4t0dh", "4x4t2de", "3x3t7de"}) {
        SCOPED_TRACE(params);
        Play p(generate_id(R(), params, "keys"));
        /* The cursor starts hidden; select shows it without a move. */
        int n = midend_nstates(p.tm.me);
        midend_process_key(p.tm.me, 0, 0, CURSOR_SELECT);
        EXPECT_EQ(midend_nstates(p.tm.me), n);
        EXPECT_GE(cursor_edge(p.tm.me), 0);
        p.tm.rec.clear();
        midend_process_key(p.tm.me, 0, 0, CURSOR_RIGHT);

        std::vector<int> loop = p.loop_edges();
        for (size_t i = 0; i < loop.size(); i++) {
            ASSERT_TRUE(walk_to(p, loop[i])) << "edge " << loop[i];
            EXPECT_FALSE(p.now().solved);
            midend_process_key(p.tm.me, 0, 0, CURSOR_SELECT);
            ASSERT_EQ(p.now().lines[(size_t)loop[i]], LINE_YES);
        }
        EXPECT_TRUE(p.now().solved);
        EXPECT_TRUE(midend_is_flashing(p.tm.me));

        /* Second select on a loop edge: undecided; on an undecided edge:
         * empty; again: undecided. */
        midend_process_key(p.tm.me, 0, 0, CURSOR_SELECT2);
        EXPECT_EQ(p.now().lines[(size_t)loop.back()], LINE_UNKNOWN);
        midend_process_key(p.tm.me, 0, 0, CURSOR_SELECT2);
        EXPECT_EQ(p.now().lines[(size_t)loop.back()], LINE_NO);
        midend_process_key(p.tm.me, 0, 0, CURSOR_SELECT2);
        EXPECT_EQ(p.now().lines[(size_t)loop.back()], LINE_UNKNOWN);
        midend_process_key(p.tm.me, 0, 0, 'u');
        midend_process_key(p.tm.me, 0, 0, 'u');
        midend_process_key(p.tm.me, 0, 0, 'u');
        EXPECT_TRUE(p.now().solved);
    }
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

namespace {

struct Box {
    int x0, y0, x1, y1;   /* x1, y1 exclusive */
};

/* Every primitive of the last batch lies inside the puzzle area and inside
 * one rectangle reported with draw_update. */
void check_batch(const RecordingDrawing &rec, int w, int h, const std::string &what)
{
    size_t start = 0;
    for (size_t i = 0; i < rec.calls.size(); i++)
        if (rec.calls[i].op == "start")
            start = i;
    std::vector<Box> updates, drawn;
    for (size_t i = start; i < rec.calls.size(); i++) {
        const DrawCall &c = rec.calls[i];
        const auto &a = c.args;
        if (c.op == "update")
            updates.push_back({a[0], a[1], a[0] + a[2], a[1] + a[3]});
        else if (c.op == "rect")
            drawn.push_back({a[0], a[1], a[0] + a[2], a[1] + a[3]});
        else if (c.op == "circle")
            drawn.push_back({a[0] - a[2], a[1] - a[2], a[0] + a[2] + 1, a[1] + a[2] + 1});
        else if (c.op == "polygon") {
            Box b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
            for (int k = 0; k < a[0]; k++) {
                b.x0 = std::min(b.x0, a[3 + 2 * k]);
                b.y0 = std::min(b.y0, a[4 + 2 * k]);
                b.x1 = std::max(b.x1, a[3 + 2 * k] + 1);
                b.y1 = std::max(b.y1, a[4 + 2 * k] + 1);
            }
            drawn.push_back(b);
        } else if (c.op == "blitter_save" || c.op == "blitter_load")
            drawn.push_back({a[0], a[1], a[0] + a[2], a[1] + a[3]});
    }
    for (const Box &b : drawn) {
        EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= w && b.y1 <= h)
            << what << ": " << b.x0 << "," << b.y0 << "-" << b.x1 << "," << b.y1
            << " outside " << w << "x" << h;
        bool covered = false;
        for (const Box &u : updates)
            covered |= u.x0 <= b.x0 && u.y0 <= b.y0 && u.x1 >= b.x1 && u.y1 >= b.y1;
        EXPECT_TRUE(covered) << what << ": " << b.x0 << "," << b.y0 << "-" << b.x1 << ","
                             << b.y1 << " not updated";
    }
}

int polygons_in(const RecordingDrawing &rec, int colour)
{
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; i < rec.calls.size(); i++)
        if (rec.calls[i].op == "start")
            start = i;
    for (size_t i = start; i < rec.calls.size(); i++)
        n += rec.calls[i].op == "polygon" && rec.calls[i].args[1] == colour;
    return n;
}

}  // namespace

TEST(RingpathDrawing, EveryTilingDrawsInsideItsAreaAndReportsIt)
{
    const char *sizes[] = {"5x5", "5x5", "5x5", "4x4", "4x4", "3x3", "3x3", "3x3"};
    for (int t = 0; t < 8; t++) {
        std::string params = std::string(sizes[t]) + "t" + std::to_string(t) + "de";
        SCOPED_TRACE(params);
        Play p(generate_id(R(), params, "draw"));
        RecordingDrawing &rec = p.tm.rec;
        int w = p.tm.area_w, h = p.tm.area_h;
        ASSERT_LE(w, 320);
        ASSERT_LE(h, 240);
        check_batch(rec, w, h, "start");
        EXPECT_EQ(rec.live_blitters, 1);

        /* Cursor cross and its patch. */
        rec.clear();
        midend_process_key(p.tm.me, 0, 0, CURSOR_DOWN);
        EXPECT_EQ(rec.count("blitter_save"), 1);
        check_batch(rec, w, h, "cursor");
        rec.clear();
        midend_process_key(p.tm.me, 0, 0, CURSOR_LEFT);
        EXPECT_EQ(rec.count("blitter_load"), 1);
        check_batch(rec, w, h, "cursor moved");

        /* A wrong closed loop shows in the error colour. */
        std::vector<int> loop = p.loop_edges();
        const grid_face *f = &p.start.g->faces[p.start.g->num_faces - 1];
        std::string mv;
        for (int k = 0; k < f->order; k++)
            mv += std::to_string(eidx(p.start.g, f->edges[k])) + "y";
        rec.clear();
        ASSERT_EQ(midend_apply_move(p.tm.me, mv.c_str()), nullptr);
        if (!p.now().solved) {
            EXPECT_GE(polygons_in(rec, COL_MISTAKE), f->order);
        }
        check_batch(rec, w, h, "error loop");
        midend_process_key(p.tm.me, 0, 0, 'u');

        /* Everything but the last loop edge, then the last by mouse: the
         * flash shows the loop in its own colour, then normally, then in
         * its colour again. */
        mv.clear();
        for (size_t i = 0; i + 1 < loop.size(); i++)
            mv += std::to_string(loop[i]) + "y";
        ASSERT_EQ(midend_apply_move(p.tm.me, mv.c_str()), nullptr);
        rec.clear();
        p.click(loop.back(), LEFT_BUTTON);
        ASSERT_TRUE(p.now().solved);
        ASSERT_TRUE(midend_is_flashing(p.tm.me));
        check_batch(rec, w, h, "move");
        rec.clear();
        midend_timer(p.tm.me, 0.05F);
        EXPECT_EQ(polygons_in(rec, COL_HIGHLIGHT), (int)loop.size());
        check_batch(rec, w, h, "flash frame");
        rec.clear();
        midend_timer(p.tm.me, 0.2F);
        EXPECT_EQ(polygons_in(rec, COL_HIGHLIGHT), 0);
        EXPECT_EQ(polygons_in(rec, 1), (int)loop.size());
        check_batch(rec, w, h, "flash middle");
        rec.clear();
        midend_timer(p.tm.me, 0.1F);
        EXPECT_EQ(polygons_in(rec, COL_HIGHLIGHT), (int)loop.size());
        midend_timer(p.tm.me, 0.3F);
        EXPECT_FALSE(midend_is_flashing(p.tm.me));

        /* A forced redraw at another size starts afresh and fits. */
        rec.clear();
        int bw = 640, bh = 480;
        midend_size(p.tm.me, &bw, &bh, true);
        midend_force_redraw(p.tm.me);
        check_batch(rec, bw, bh, "resized");
    }
}

/* ---------------------------------------------------------------------- */
/* Bad input.                                                             */

TEST(RingpathBadInput, GarbageNeverCrashes)
{
    random_state *rs = random_new("ringpath-fuzz", 13);
    Puzzle pz("3x3t7:za1234567890123456789012345b");
    ASSERT_NE(pz.state, nullptr);
    HostileText h;
    h.alphabet = "0123456789xtdenthSyunaz!{~ -\x80\xff";
    h.long_len = 80;
    h.full_params = false;
    feed_hostile_text(R(), pz.params, pz.state, nullptr, h, rs);
    /* Long inputs. */
    std::string big(100000, '9');
    game_params *p = R()->default_params();
    R()->decode_params(p, big.c_str());
    EXPECT_NE(R()->validate_params(p, true), nullptr);
    R()->decode_params(p, "3x3t7");
    EXPECT_STREQ(R()->validate_desc(p, big.c_str()), "Description too long for board size");
    EXPECT_STREQ(R()->validate_desc(p, std::string(100000, 'z').c_str()),
                 "Description too long for board size");
    R()->free_params(p);
    EXPECT_EQ(exec_move(pz.state, big + "y"), nullptr);
    random_free(rs);

    /* Through the mid-end: IDs are refused with the game's messages. */
    frontend fe;
    midend *me = midend_new(&fe, R(), nullptr, nullptr);
    EXPECT_STREQ(midend_game_id(me, "3x3t0:12"), "Description too short for board size");
    EXPECT_STREQ(midend_game_id(me, "3x3t9:i"), "Illegal grid type");
    EXPECT_STREQ(midend_game_id(me, "3x3t4#1"),
                 "At least one dimension for this grid type must be at least 4");
    midend_free(me);
}

/* ---------------------------------------------------------------------- */
/* The command-line tool.                                                 */

TEST(RingpathCli, SolveFinishesTheLoop)
{
    std::string id = generate_id(R(), "5x5t0dh", "cli");
    RunResult r = run_cli({"solve", "ringpath", id});
    ASSERT_EQ(r.status, 0) << r.err;
    /* First line: the solve move; then the text picture. */
    std::string move = r.out.substr(0, r.out.find('\n'));
    ASSERT_EQ(move[0], 'S');
    Puzzle pz(id);
    game_state *s = exec_move(pz.state, move);
    ASSERT_NE(s, nullptr);
    View v = view(s);
    EXPECT_TRUE(is_solution(v.g, v.clues, v.lines));
    R()->free_game(s);
    EXPECT_NE(r.out.find('|'), std::string::npos);

    RunResult bad = run_cli({"validate", "ringpath", "5x5t0:"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("Description too short for board size"), std::string::npos);
}

TEST(RingpathHelp, FitsTheHelpScreen)
{
    FILE *fp = std::fopen(ORVANIX_SOURCE_DIR "/data/help/ringpath.txt", "r");
    ASSERT_NE(fp, nullptr);
    char line[256];
    int n = 0;
    while (std::fgets(line, sizeof(line), fp)) {
        n++;
        size_t len = std::strcspn(line, "\n");
        EXPECT_LE(len, 58u) << "line " << n;
    }
    std::fclose(fp);
    EXPECT_GT(n, 10);
}

/* A seed names the same puzzle on every machine: these were made once and
 * must come out the same everywhere, whatever the word size or the CPU. */
TEST(RingpathGenerate, SeedsArePinned)
{
    const char *const pins[][2] = {
        {"5x5t0dh#118846806660995", "5x5t0:1c31b2a212123f32a"},
        {"5x5t1dt#118846806660995", "5x5t1:2c2a2c2c2b012a0a1a0b0a1a1a1c1b01a121a12"},
        {"4x4t2dn#118846806660995", "4x4t2:5e5a35a24b0"},
        {"4x4t3dh#118846806660995", "4x4t3:1a23b2j132a02d22a1a2a2c2a"},
        {"4x4t4de#118846806660995", "4x4t4:a414321d4b3c302a4a"},
        {"3x3t5dh#118846806660995", "3x3t5:5d310b1b15g2a4c51a3a"},
        {"3x3t6dh#118846806660995", "3x3t6:b76a2626c3"},
        {"3x3t7dn#118846806660995", "3x3t7:b3a3b2a2b20a3d2a22b0201e3c3a323b1b22c"},
    };
    for (const auto &p : pins) {
        std::string id = p[0];
        size_t hash = id.find('#');
        EXPECT_EQ(generate_id(R(), id.substr(0, hash), id.substr(hash + 1)), p[1]) << id;
    }
}


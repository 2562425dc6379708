/*
 * Maximum flow: random small graphs against a brute-force minimum cut,
 * with the flow and the reported cut checked for validity, and a few
 * small graphs whose particular flow is fixed by the search order.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "maxflow.h"
#include "orvanix.h"

namespace {

struct Graph {
    int nv, source, sink;
    std::vector<int> edges; /* from, to pairs, sorted */
    std::vector<int> cap;
    int ne() const { return (int)cap.size(); }
};

Graph make_graph(int nv, int source, int sink,
                 std::vector<std::pair<std::pair<int, int>, int>> list)
{
    std::sort(list.begin(), list.end());
    Graph g{nv, source, sink, {}, {}};
    for (auto &e : list) {
        g.edges.push_back(e.first.first);
        g.edges.push_back(e.first.second);
        g.cap.push_back(e.second);
    }
    return g;
}

/* Every vertex set holding the source and not the sink; the cheapest
 * crossing. Unlimited edges make a cut unusable. */
long long brute_min_cut(const Graph &g)
{
    long long best = -1;
    for (int mask = 0; mask < (1 << g.nv); mask++) {
        if (!(mask & (1 << g.source)) || (mask & (1 << g.sink)))
            continue;
        long long c = 0;
        for (int i = 0; i < g.ne(); i++) {
            int f = g.edges[2 * i], t = g.edges[2 * i + 1];
            if ((mask >> f & 1) && !(mask >> t & 1)) {
                if (g.cap[i] < 0) {
                    c = -1;
                    break;
                }
                c += g.cap[i];
            }
        }
        if (c >= 0 && (best < 0 || c < best))
            best = c;
    }
    return best;
}

/* Capacity limits, conservation, and the cut: source side 0, sink side 1,
 * saturated forwards, empty backwards, and worth exactly the total. */
void check_flow(const Graph &g, const std::vector<int> &flow,
                const std::vector<int> &cut, int total)
{
    std::vector<long long> net(g.nv, 0);
    for (int i = 0; i < g.ne(); i++) {
        ASSERT_GE(flow[i], 0) << "edge " << i;
        if (g.cap[i] >= 0) {
            ASSERT_LE(flow[i], g.cap[i]) << "edge " << i;
        }
        net[g.edges[2 * i]] -= flow[i];
        net[g.edges[2 * i + 1]] += flow[i];
    }
    for (int v = 0; v < g.nv; v++) {
        long long want = v == g.source ? -total : v == g.sink ? total : 0;
        EXPECT_EQ(net[v], want) << "vertex " << v;
    }

    EXPECT_EQ(cut[g.source], 0);
    EXPECT_EQ(cut[g.sink], 1);
    long long across = 0;
    for (int i = 0; i < g.ne(); i++) {
        int f = g.edges[2 * i], t = g.edges[2 * i + 1];
        ASSERT_TRUE(cut[f] == 0 || cut[f] == 1);
        if (cut[f] == 0 && cut[t] == 1) {
            ASSERT_GE(g.cap[i], 0) << "an unlimited edge crosses the cut";
            EXPECT_EQ(flow[i], g.cap[i]);
            across += g.cap[i];
        } else if (cut[f] == 1 && cut[t] == 0) {
            EXPECT_EQ(flow[i], 0);
        }
    }
    EXPECT_EQ(across, total);
}

} // namespace

TEST(Maxflow, RandomGraphsMatchBruteForceMinCut)
{
    std::mt19937 rng(2024);
    std::vector<char> scratch;
    for (int round = 0; round < 600; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int nv = 2 + (int)(rng() % 7);
        int source = (int)(rng() % nv), sink;
        do
            sink = (int)(rng() % nv);
        while (sink == source);

        std::vector<std::pair<std::pair<int, int>, int>> list;
        int density = 20 + (int)(rng() % 70);
        for (int f = 0; f < nv; f++)
            for (int t = 0; t < nv; t++) {
                if (f == t || (int)(rng() % 100) >= density)
                    continue;
                int c = (int)(rng() % 6);
                /* Unlimited edges, but never out of the source, so some
                 * cut is always finite. */
                if (f != source && rng() % 5 == 0)
                    c = -1;
                list.push_back({{f, t}, c});
            }
        Graph g = make_graph(nv, source, sink, list);
        int ne = g.ne();

        std::vector<int> flow(ne + 1), cut(nv);
        int total = maxflow(nv, source, sink, ne, g.edges.data(), g.cap.data(),
                            flow.data(), cut.data());
        EXPECT_EQ(total, brute_min_cut(g));
        check_flow(g, flow, cut, total);

        /* The back-edge order: a permutation sorted by (to, from). */
        std::vector<int> back(ne + 1);
        maxflow_setup_backedges(ne, g.edges.data(), back.data());
        std::vector<int> seen(back.begin(), back.begin() + ne);
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < ne; i++)
            ASSERT_EQ(seen[i], i);
        for (int i = 1; i < ne; i++) {
            int a = back[i - 1], b = back[i];
            ASSERT_LT(std::make_pair(g.edges[2 * a + 1], g.edges[2 * a]),
                      std::make_pair(g.edges[2 * b + 1], g.edges[2 * b]));
        }

        /* Reused scratch gives the same flow; no cut asked for. */
        scratch.assign((size_t)maxflow_scratch_size(nv), 0x55);
        std::vector<int> flow2(ne + 1, 123);
        int total2 = maxflow_with_scratch(scratch.data(), nv, source, sink, ne,
                                          g.edges.data(), back.data(), g.cap.data(),
                                          flow2.data(), nullptr);
        EXPECT_EQ(total2, total);
        EXPECT_EQ(std::vector<int>(flow2.begin(), flow2.begin() + ne),
                  std::vector<int>(flow.begin(), flow.begin() + ne));
    }
}

TEST(Maxflow, SmallGraphs)
{
    EXPECT_EQ(maxflow_scratch_size(10), 160);

    /* Two parallel routes of capacity 1: 0->1->3 and 0->2->3. */
    {
        Graph g = make_graph(4, 0, 3, {{{0, 1}, 1}, {{0, 2}, 1}, {{1, 3}, 1}, {{2, 3}, 1}});
        std::vector<int> flow(4), cut(4);
        EXPECT_EQ(maxflow(4, 0, 3, 4, g.edges.data(), g.cap.data(), flow.data(), cut.data()), 2);
        EXPECT_EQ(flow, (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(cut, (std::vector<int>{0, 1, 1, 1}));
    }

    /* A sink nothing reaches: zero flow, and only what the source reaches
     * is on its side (vertex 4 only leads into the graph). */
    {
        Graph g = make_graph(5, 0, 3, {{{0, 1}, 2}, {{1, 2}, -1}, {{3, 2}, 1}, {{4, 1}, 1}});
        std::vector<int> flow(4, 9), cut(5, 9);
        EXPECT_EQ(maxflow(5, 0, 3, 4, g.edges.data(), g.cap.data(), flow.data(), cut.data()), 0);
        EXPECT_EQ(flow, (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(cut, (std::vector<int>{0, 0, 0, 1, 1}));
    }

    /* A unique matching that needs an edge used backwards: left 1 takes
     * right 3 first, then left 2 (which only knows 3) pushes it to 4. */
    {
        Graph g = make_graph(6, 0, 5,
                             {{{0, 1}, 1}, {{0, 2}, 1}, {{1, 3}, -1}, {{1, 4}, -1},
                              {{2, 3}, -1}, {{3, 5}, 1}, {{4, 5}, 1}});
        std::vector<int> flow(7), cut(6);
        EXPECT_EQ(maxflow(6, 0, 5, 7, g.edges.data(), g.cap.data(), flow.data(), cut.data()), 2);
        EXPECT_EQ(flow, (std::vector<int>{1, 1, 0, 1, 1, 1, 1}));
    }
}

TEST(Maxflow, MatchingFollowsSearchOrder)
{
    /* Complete bipartite graphs, source -> left (1) -> right (unlimited)
     * -> sink (1). Many maximum matchings exist; breadth-first search in
     * edge order pairs left i with right i. */
    for (int k = 2; k <= 5; k++) {
        int nv = 2 * k + 2, source = 0, sink = 2 * k + 1;
        std::vector<std::pair<std::pair<int, int>, int>> list;
        for (int i = 0; i < k; i++) {
            list.push_back({{source, 1 + i}, 1});
            list.push_back({{1 + k + i, sink}, 1});
            for (int j = 0; j < k; j++)
                list.push_back({{1 + i, 1 + k + j}, -1});
        }
        Graph g = make_graph(nv, source, sink, list);
        std::vector<int> flow(g.ne()), cut(nv);
        ASSERT_EQ(maxflow(nv, source, sink, g.ne(), g.edges.data(), g.cap.data(),
                          flow.data(), cut.data()),
                  k);
        for (int e = 0; e < g.ne(); e++) {
            int f = g.edges[2 * e], t = g.edges[2 * e + 1];
            if (f >= 1 && f <= k && t > k && t != sink) {
                EXPECT_EQ(flow[e], (t - 1 - k == f - 1) ? 1 : 0)
                    << "k " << k << " left " << f - 1 << " right " << t - 1 - k;
            }
        }
    }
}

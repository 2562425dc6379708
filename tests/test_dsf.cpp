/*
 * Disjoint-set forests (plain and with inversion flags) against a
 * brute-force model, and the combination enumerator against a full
 * enumeration of subsets.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "combi.h"
#include "dsf.h"
#include "orvanix.h"

TEST(Dsf, SmallCases)
{
    int *dsf = snew_dsf(5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(dsf_size(dsf, i), 1);
        EXPECT_EQ(dsf_canonify(dsf, i), i);
    }

    /* {0,1} is larger than {2}, so its root stays the root. */
    dsf_merge(dsf, 0, 1);
    dsf_merge(dsf, 2, 1);
    EXPECT_EQ(dsf_canonify(dsf, 2), 0);
    EXPECT_EQ(dsf_size(dsf, 2), 3);

    /* Equal sizes: the first argument's root wins; the other root's entry
     * becomes a plain parent link. */
    dsf_merge(dsf, 3, 4);
    EXPECT_EQ(dsf[4], 12);
    EXPECT_EQ(dsf[3], 2 | (2 << 2));

    /* Merging within one class changes nothing. */
    std::vector<int> before(dsf, dsf + 5);
    dsf_merge(dsf, 1, 2);
    EXPECT_EQ(std::vector<int>(dsf, dsf + 5), before);
    sfree(dsf);

    /* Two inversions make an equality. */
    int *e = snew_dsf(3);
    edsf_merge(e, 0, 1, 1);
    edsf_merge(e, 1, 2, 1);
    int inv = -1;
    EXPECT_EQ(edsf_canonify(e, 2, &inv), 0);
    EXPECT_EQ(inv, 0);
    EXPECT_EQ(edsf_canonify(e, 1, &inv), 0);
    EXPECT_EQ(inv, 1);
    /* A consistent repeat of a known fact is accepted and changes nothing. */
    edsf_merge(e, 2, 0, 0);
    edsf_merge(e, 1, 2, 1);
    EXPECT_EQ(edsf_canonify(e, 2, &inv), 0);
    EXPECT_EQ(inv, 0);
    EXPECT_EQ(dsf_size(e, 1), 3);
    sfree(e);
}

TEST(Dsf, RandomMergesMatchModel)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 40; round++) {
        const int n = 1 + (int)(rng() % 60);
        int *dsf = snew_dsf(n);

        /* Model: each element's class label, each label's root as the
         * merge rule predicts it, and each element's parity against its
         * root. */
        std::vector<int> cls(n), root(n), par(n, 0);
        for (int i = 0; i < n; i++)
            cls[i] = root[i] = i;

        for (int step = 0; step < 3 * n; step++) {
            int a = (int)(rng() % n), b = (int)(rng() % n);
            int inverse = (int)(rng() % 2);
            if (cls[a] == cls[b]) {
                /* Only facts that agree with what is known. */
                inverse = par[a] ^ par[b];
            }
            edsf_merge(dsf, a, b, inverse);

            if (cls[a] != cls[b]) {
                int ca = cls[a], cb = cls[b];
                int sa = (int)std::count(cls.begin(), cls.end(), ca);
                int sb = (int)std::count(cls.begin(), cls.end(), cb);
                int flip = par[a] ^ par[b] ^ inverse;
                int newroot = sb > sa ? root[cb] : root[ca];
                /* Re-express every member's parity against the new root. */
                int shift_a = newroot == root[ca] ? 0 : flip;
                int shift_b = newroot == root[cb] ? 0 : flip;
                for (int x = 0; x < n; x++) {
                    if (cls[x] == ca) {
                        par[x] ^= shift_a;
                    } else if (cls[x] == cb) {
                        par[x] ^= shift_b;
                        cls[x] = ca;
                    }
                }
                root[ca] = newroot;
            }

            /* Every element, in a random order so paths of all shapes
             * get compressed. */
            std::vector<int> order(n);
            for (int i = 0; i < n; i++)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), rng);
            for (int x : order) {
                int inv = -1;
                int r = edsf_canonify(dsf, x, &inv);
                ASSERT_EQ(r, root[cls[x]]) << "element " << x;
                ASSERT_EQ(inv, par[x]) << "element " << x;
                ASSERT_EQ(dsf_canonify(dsf, x), r);
                ASSERT_EQ(dsf_size(dsf, x),
                          (int)std::count(cls.begin(), cls.end(), cls[x]));
                /* After canonifying, a non-root points straight at its root
                 * with its own parity. */
                if (x != r)
                    ASSERT_EQ(dsf[x], (r << 2) | par[x]);
                else
                    ASSERT_TRUE(dsf[x] & 2);
            }
        }
        sfree(dsf);
    }
}

TEST(DsfDeathTest, ContradictionIsAProgrammingError)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#endif
    int *e = snew_dsf(2);
    edsf_merge(e, 0, 1, 1);
    EXPECT_DEATH(edsf_merge(e, 0, 1, 0), "!inverse");
    EXPECT_DEATH(dsf_canonify(e, -1), "index >= 0");
    sfree(e);
}

static long long binomial(int n, int r)
{
    long long c = 1;
    for (int i = 1; i <= r; i++)
        c = c * (n - r + i) / i;
    return c;
}

TEST(Combi, EveryCombinationOnceInLexicographicOrder)
{
    for (int n = 1; n <= 8; n++)
        for (int r = 0; r <= n; r++) {
            SCOPED_TRACE(testing::Message() << "r " << r << " n " << n);
            /* All r-subsets of n by brute force, in lexicographic order. */
            std::vector<std::vector<int>> want;
            for (int mask = 0; mask < (1 << n); mask++) {
                if (__builtin_popcount(mask) != r)
                    continue;
                std::vector<int> s;
                for (int i = 0; i < n; i++)
                    if (mask & (1 << i))
                        s.push_back(i);
                want.push_back(s);
            }
            std::sort(want.begin(), want.end());

            combi_ctx *c = new_combi(r, n);
            EXPECT_EQ(c->total, (int)binomial(n, r));
            for (int pass = 0; pass < 2; pass++) {
                std::vector<std::vector<int>> got;
                while (next_combi(c)) {
                    got.emplace_back(c->indices, c->indices + r);
                    ASSERT_LE(got.size(), want.size());
                    EXPECT_EQ(c->left, c->total - (int)got.size());
                }
                EXPECT_EQ(got, want);
                EXPECT_EQ(next_combi(c), nullptr); /* stays finished */
                reset_combi(c);
            }
            free_combi(c);
        }

    /* The documented order for two of four. */
    combi_ctx *c = new_combi(2, 4);
    std::vector<std::pair<int, int>> got;
    while (next_combi(c))
        got.emplace_back(c->indices[0], c->indices[1]);
    std::vector<std::pair<int, int>> want = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    EXPECT_EQ(got, want);
    free_combi(c);
}

TEST(Combi, CountsBeyondThirtyTwoBitFactorials)
{
    /* n! overflows 32 bits from n = 13; the count must not. */
    const int cases[][2] = {{1, 14}, {2, 16}, {6, 20}, {10, 20}};
    for (auto &rc : cases) {
        int r = rc[0], n = rc[1];
        combi_ctx *c = new_combi(r, n);
        EXPECT_EQ(c->total, (int)binomial(n, r));
        int count = 0;
        std::vector<int> last;
        while (next_combi(c)) {
            std::vector<int> cur(c->indices, c->indices + r);
            ASSERT_TRUE(last.empty() || last < cur);
            ASSERT_LT(cur.back(), n);
            last = cur;
            count++;
        }
        EXPECT_EQ(count, (int)binomial(n, r)) << "r " << r << " n " << n;
        /* The last one is the top r items. */
        for (int i = 0; i < r; i++)
            EXPECT_EQ(last[i], n - r + i);
        free_combi(c);
    }
}

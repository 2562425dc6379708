/*
 * Counted 2-3-4 tree: randomised runs against a plain vector model, with
 * the tree's structural invariants checked after every operation, plus the
 * search relations on a small fixture.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "orvanix.h"
#include "tree234.h"

namespace {

// Compares instead of subtracting, so the sign stays right even where a difference would overflow
// an int.
int cmp_int(void *a, void *b)
{
    int x = *(int *)a, y = *(int *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

/* A comparison on a different key type: a plain int against an element. */
struct Key {
    int v;
};
// The search key is the first argument and the tree element the second. The two have different
// types, so swapping them would read the wrong object.
int cmp_key(void *a, void *b)
{
    int x = ((Key *)a)->v, y = *(int *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

void *copy_elem(void *state, void *e)
{
    /* Copies into a caller-owned pool so the copy holds new pointers. */
    auto *pool = (std::vector<int> *)state;
    // The value doubles as the index into the pool, which works because the pool is filled with
    // pool[i] == i. The copy of element 7 is therefore &pool[7], and a test can predict each
    // pointer in the copied tree.
    int v = *(int *)e;
    return &(*pool)[v];
}

// Reads the tree by position, so comparing the result with the model checks order and pointer
// identity together, not just equal values.
std::vector<void *> contents(tree234 *t)
{
    std::vector<void *> r;
    for (int i = 0; i < count234(t); i++)
        r.push_back(index234(t, i));
    return r;
}

/* The model's answer to a relation query on a sorted vector of keys. */
int model_rel(const std::vector<int *> &m, const int *key, int rel)
{
    int n = (int)m.size();
    // A null key stands beyond the end the relation points away from: LT gives the last element
    // and the other relations the first. On an empty model that is -1 or 0, both outside the range
    // 0 to n - 1, which callers read as nothing found.
    if (!key)
        return rel == REL234_LT ? n - 1 : 0;
    // lo is the index of the first element not less than the key, and all five relations follow
    // from it and eq. With 10, 20, 30 and key 25, lo is 2 and eq is false, so LT and LE give 1
    // while GT and GE give 2. With key 20, lo is 1 and eq is true, so LT gives 0, LE and GE give 1
    // and GT gives 2. A result of -1 or n means no such element.
    int lo = (int)(std::lower_bound(m.begin(), m.end(), key,
                                    [](int *a, const int *k) { return *a < *k; }) -
                   m.begin());
    bool eq = lo < n && *m[lo] == *key;
    switch (rel) {
    case REL234_EQ: return eq ? lo : -1;
    case REL234_LT: return lo - 1;
    case REL234_LE: return eq ? lo : lo - 1;
    case REL234_GT: return eq ? lo + 1 : lo;
    case REL234_GE: return lo;
    }
    return -1;
}

} // namespace

TEST(Tree234, SortedTreeMatchesModel)
{
    const int RANGE = 1500;
    /* Two pools with equal keys, to tell the element already in the tree
     * from an equal one offered again. */
    std::vector<int> poolA(RANGE), poolB(RANGE), poolC(RANGE);
    for (int i = 0; i < RANGE; i++)
        poolA[i] = poolB[i] = poolC[i] = i;

    // The fixed seed makes each run repeat the same operations, so a failing step number can be
    // reproduced.
    std::mt19937 rng(1234);
    auto rnd = [&](int n) { return (int)(rng() % (unsigned)n); };

    // The tree holds pointers into the pools, so the pools have to outlive it and their values
    // must not change while they are in it.
    tree234 *t = newtree234(cmp_int);
    std::vector<int *> model; /* sorted by value */

    // Called after each operation that may change the tree; the trace adds the operation and step
    // to a failure.
    auto check = [&](const char *what, int step) {
        SCOPED_TRACE(testing::Message() << what << " at step " << step);
        ASSERT_TRUE(tree234_check_invariants(t));
        ASSERT_EQ(count234(t), (int)model.size());
    };

    /* Phases: grow to a few thousand, churn, then drain to empty. */
    const int STEPS = 9000;
    for (int step = 0; step < STEPS; step++) {
        int n = (int)model.size();
        // Of 16 equally likely values of op, those below addweight add and the rest up to 9 delete
        // by position. Phase one therefore has 8 adds to 2 such deletions, phase two 4 to 6, and
        // phase three has no adds and 10 deletions. Values 10 to 15 keep their meaning throughout.
        int addweight = step < 3000 ? 8 : step < 6000 ? 4 : 0;
        int op = rnd(16);
        // No adds happen from step 6000 on, so an empty tree would stay empty and further steps
        // would test little.
        if (step >= 6000 && n == 0)
            break;

        if (op < addweight) {
            int v = rnd(RANGE);
            int *e = rnd(2) ? &poolA[v] : &poolB[v];
            // The expected answer is worked out before add234 runs. lo is both the place where an
            // equal element would be and the insertion point that keeps the model sorted.
            int lo = model_rel(model, e, REL234_GE);
            bool present = lo < n && *model[lo] == v;
            void *ret = add234(t, e);
            if (present) {
                // An equal element from the other pool must not replace the one present: the
                // pointer already in the tree comes back and the model stays as it is.
                EXPECT_EQ(ret, (void *)model[lo]);
            } else {
                EXPECT_EQ(ret, (void *)e);
                model.insert(model.begin() + lo, e);
            }
            check("add234", step);
        } else if (op < 10) {
            int idx = rnd(n + 2) - 1; /* includes -1 and n */
            void *ret = delpos234(t, idx);
            if (idx < 0 || idx >= n) {
                EXPECT_EQ(ret, nullptr);
            } else {
                EXPECT_EQ(ret, (void *)model[idx]);
                model.erase(model.begin() + idx);
            }
            check("delpos234", step);
        } else if (op < 12) {
            int v = rnd(RANGE);
            int lo = model_rel(model, &poolC[v], REL234_EQ);
            // The key comes from poolC, whose pointers are not added to this tree, so the deletion
            // has to match by value. The pointer returned must still be the stored element from
            // poolA or poolB.
            void *ret = del234(t, &poolC[v]);
            if (lo < 0) {
                EXPECT_EQ(ret, nullptr);
            } else {
                EXPECT_EQ(ret, (void *)model[lo]);
                model.erase(model.begin() + lo);
            }
            check("del234", step);
        } else if (op < 14) {
            /* Lookups change nothing, so several per step. */
            for (int k = 0; k < 4; k++) {
                int idx = rnd(n + 2) - 1;
                EXPECT_EQ(index234(t, idx),
                          idx >= 0 && idx < n ? (void *)model[idx] : nullptr);

                int v = rnd(RANGE);
                const int *key = rnd(10) ? &poolC[v] : nullptr;
                int rel = rnd(5);
                // A null key is valid with LT and GT alone; other relations trip the assertion
                // that the death test below exercises.
                if (!key && rel != REL234_LT && rel != REL234_GT)
                    rel = REL234_LT;
                int want = model_rel(model, key, rel);
                // The model may answer -1 or n, and both turn into a null element here.
                void *wante = want >= 0 && want < n ? (void *)model[want] : nullptr;
                // An impossible index as the starting value shows that the search leaves the
                // output alone when it finds nothing.
                int got = -7;
                EXPECT_EQ(findrelpos234(t, (void *)key, nullptr, rel, &got), wante)
                    << "key " << (key ? *key : -1) << " rel " << rel;
                EXPECT_EQ(got, wante ? want : -7);

                /* A search key of another type with its own comparison. */
                Key kk = {v};
                // GE may give n, one past the end, when the key is larger than each element; the
                // lambda maps that to null.
                EXPECT_EQ(findrel234(t, &kk, cmp_key, REL234_GE),
                          [&]() -> void * {
                              int w = model_rel(model, &poolC[v], REL234_GE);
                              return w < n ? (void *)model[w] : nullptr;
                          }());
                int eqidx = model_rel(model, &poolC[v], REL234_EQ);
                int pos = -7;
                EXPECT_EQ(findpos234(t, &poolC[v], nullptr, &pos),
                          eqidx >= 0 ? (void *)model[eqidx] : nullptr);
                EXPECT_EQ(pos, eqidx >= 0 ? eqidx : -7);
                EXPECT_EQ(find234(t, &poolC[v], nullptr),
                          eqidx >= 0 ? (void *)model[eqidx] : nullptr);
            }
        } else if (op == 14) {
            /* A copy with and without copying the elements; the original
             * must be untouched by freeing the copy. */
            tree234 *c1 = copytree234(t, nullptr, nullptr);
            tree234 *c2 = copytree234(t, copy_elem, &poolC);
            ASSERT_TRUE(tree234_check_invariants(c1));
            ASSERT_TRUE(tree234_check_invariants(c2));
            EXPECT_EQ(contents(c1), std::vector<void *>(model.begin(), model.end()));
            ASSERT_EQ(count234(c2), n);
            for (int i = 0; i < n; i++)
                ASSERT_EQ(index234(c2, i), (void *)&poolC[*model[i]]);
            /* The copy is a sorted tree in its own right. */
            int v = rnd(RANGE);
            // If v is already in c2, its poolC copy comes back; otherwise the poolB element goes
            // in. The final check then shows that neither this insertion nor the freeing reached
            // the original.
            void *r = add234(c2, &poolB[v]);
            EXPECT_EQ(r, model_rel(model, &poolC[v], REL234_EQ) >= 0 ? (void *)&poolC[v]
                                                                   : (void *)&poolB[v]);
            EXPECT_TRUE(tree234_check_invariants(c2));
            freetree234(c1);
            freetree234(c2);
            check("copytree234", step);
        } else {
            /* Split at a random point (by index or by key) and join back. */
            tree234 *part;
            bool before;
            int at;
            if (rnd(2)) {
                // The split point runs from 0 to n inclusive, so either side may be empty.
                at = rnd(n + 1);
                before = rnd(2);
                part = splitpos234(t, at, before);
            } else {
                int v = rnd(RANGE);
                int rel = 1 + rnd(4); /* LT, LE, GT, GE */
                // LT and LE return the low part in the new tree, GT and GE the high part.
                before = rel == REL234_LT || rel == REL234_LE;
                int w = model_rel(model, &poolC[v], rel);
                // at counts the elements on the low side. With 10, 20, 30 and key 20, LT finds
                // index 0, so at is 1 and the new tree takes 10. GE finds index 1, so at is again
                // 1, but the new tree takes 20 and 30.
                at = before ? w + 1 : w;
                part = split234(t, &poolC[v], nullptr, rel);
            }
            ASSERT_NE(part, nullptr);
            ASSERT_TRUE(tree234_check_invariants(t));
            ASSERT_TRUE(tree234_check_invariants(part));
            std::vector<void *> lo(model.begin(), model.begin() + at);
            std::vector<void *> hi(model.begin() + at, model.end());
            EXPECT_EQ(contents(before ? part : t), lo);
            EXPECT_EQ(contents(before ? t : part), hi);
            // The tree with the lower elements has to come first in either call. join234 is used
            // when the new part is the low one. In the other case join234r must hand back its
            // second argument, and a different result turns into null and fails the assertion
            // below.
            if (before)
                t = join234(part, t);
            else
                t = join234r(t, part) == part ? part : nullptr;
            ASSERT_NE(t, nullptr);
            check("split and join", step);
            EXPECT_EQ(contents(t), std::vector<void *>(model.begin(), model.end()));
        }
    }

    /* Drain what is left from the front, as callers free their elements. */
    while (!model.empty()) {
        ASSERT_EQ(delpos234(t, 0), (void *)model.front());
        model.erase(model.begin());
        ASSERT_TRUE(tree234_check_invariants(t));
    }
    EXPECT_EQ(count234(t), 0);
    EXPECT_EQ(index234(t, 0), nullptr);
    // A search for the last element of an emptied tree has to give null and not a leftover
    // element.
    EXPECT_EQ(findrel234(t, nullptr, nullptr, REL234_LT), nullptr);
    freetree234(t);
}

TEST(Tree234, UnsortedTreeMatchesModel)
{
    // A step takes at most one new element, so 9000 steps cannot run past 12000.
    std::vector<int> pool(12000);
    for (int i = 0; i < (int)pool.size(); i++)
        pool[i] = i;
    int next = 0;

    std::mt19937 rng(99);
    auto rnd = [&](int n) { return (int)(rng() % (unsigned)n); };

    // Without a comparison function the tree is a plain list, whose order is set by the insertion
    // positions.
    tree234 *t = newtree234(nullptr);
    std::vector<void *> model;

    for (int step = 0; step < 9000; step++) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        int n = (int)model.size();
        // Out of 10, the adds fall from 7 to 5 to 2 per phase. Deletions take the values up to 8,
        // and 9 is left for lookups and splits, so the list grows and then shrinks.
        int addweight = step < 3000 ? 7 : step < 6000 ? 5 : 2;
        int op = rnd(10);
        if (op < addweight) {
            int idx = rnd(n + 3) - 1; /* includes -1 and n + 1 */
            // The element is used up even when the position is refused, so no pointer enters the
            // list twice and each entry can be told apart.
            void *e = &pool[next++];
            void *ret = addpos234(t, e, idx);
            // Position n is valid here and appends, unlike in delpos234, where n is already out of
            // range.
            if (idx < 0 || idx > n) {
                EXPECT_EQ(ret, nullptr);
            } else {
                EXPECT_EQ(ret, e);
                model.insert(model.begin() + idx, e);
            }
        } else if (op < 9) {
            int idx = rnd(n + 2) - 1;
            void *ret = delpos234(t, idx);
            if (idx < 0 || idx >= n) {
                EXPECT_EQ(ret, nullptr);
            } else {
                EXPECT_EQ(ret, model[idx]);
                model.erase(model.begin() + idx);
            }
        } else {
            for (int k = 0; k < 4; k++) {
                int idx = rnd(n + 2) - 1;
                EXPECT_EQ(index234(t, idx), idx >= 0 && idx < n ? model[idx] : nullptr);
            }
            /* Sorted-set operations do nothing on a list. */
            EXPECT_EQ(add234(t, &pool[next]), nullptr);
            // An element that is really in the list is offered when there is one, so the refusal
            // is not just a failed search.
            EXPECT_EQ(del234(t, model.empty() ? &pool[0] : model[0]), nullptr);
            if (n > 0 && rnd(4) == 0) {
                int at = rnd(n + 1);
                // With before false the new tree takes the elements from at onwards, so joining it
                // behind t restores the old order.
                tree234 *part = splitpos234(t, at, false);
                ASSERT_TRUE(tree234_check_invariants(part));
                ASSERT_TRUE(tree234_check_invariants(t));
                EXPECT_EQ(contents(part), std::vector<void *>(model.begin() + at, model.end()));
                t = join234(t, part);
            }
        }
        ASSERT_TRUE(tree234_check_invariants(t));
        ASSERT_EQ(count234(t), (int)model.size());
    }
    EXPECT_EQ(contents(t), model);

    /* Deleting from random positions until nothing is left. */
    while (!model.empty()) {
        int idx = rnd((int)model.size());
        ASSERT_EQ(delpos234(t, idx), model[idx]);
        model.erase(model.begin() + idx);
        ASSERT_TRUE(tree234_check_invariants(t));
        ASSERT_EQ(count234(t), (int)model.size());
    }
    EXPECT_EQ(index234(t, 0), nullptr);
    freetree234(t);
}

TEST(Tree234, RelationsOnASmallTree)
{
    int v[] = {10, 20, 30};
    tree234 *t = newtree234(cmp_int);
    for (int &x : v)
        add234(t, &x);

    // want can use 0 for no result because no element has that value; index is then not looked at.
    struct Case {
        int key; /* -1: null key */
        int rel;
        int want; /* value found, 0 for none */
        int index;
    };
    const Case cases[] = {
        {-1, REL234_LT, 30, 2}, {-1, REL234_GT, 10, 0},
        {25, REL234_LE, 20, 1}, {25, REL234_GE, 30, 2},
        {25, REL234_LT, 20, 1}, {25, REL234_GT, 30, 2}, {25, REL234_EQ, 0, 0},
        {10, REL234_LT, 0, 0},  {10, REL234_LE, 10, 0}, {10, REL234_GT, 20, 1},
        {30, REL234_GT, 0, 0},  {30, REL234_GE, 30, 2}, {20, REL234_EQ, 20, 1},
        {5, REL234_LE, 0, 0},   {5, REL234_GE, 10, 0},  {35, REL234_GE, 0, 0},
        {35, REL234_LT, 30, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " rel " << c.rel);
        // The index starts at a value that cannot be a position, so a write on failure would show.
        int key = c.key, idx = -99;
        void *r = findrelpos234(t, c.key < 0 ? nullptr : &key, nullptr, c.rel, &idx);
        if (c.want) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(*(int *)r, c.want);
            EXPECT_EQ(idx, c.index);
        } else {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(idx, -99); /* untouched on failure */
        }
    }

    /* Equal element offered again: the present one comes back. */
    int dup = 20;
    // The address is compared, not the value: dup is also 20, and the call must return &v[1] and
    // leave the count at 3.
    EXPECT_EQ(add234(t, &dup), (void *)&v[1]);
    EXPECT_EQ(count234(t), 3);
    /* Positional insertion is refused on a sorted tree. */
    EXPECT_EQ(addpos234(t, &dup, 0), nullptr);
    EXPECT_EQ(delpos234(t, 3), nullptr);
    EXPECT_EQ(count234(t), 3);

    /* Joining out of order is refused and changes nothing. */
    int w[] = {15, 40};
    tree234 *u = newtree234(cmp_int);
    add234(u, &w[0]);
    add234(u, &w[1]);
    EXPECT_EQ(join234(t, u), nullptr);
    EXPECT_EQ(join234r(t, u), nullptr);
    EXPECT_EQ(count234(t), 3);
    EXPECT_EQ(count234(u), 2);
    freetree234(u);

    freetree234(t);

    tree234 *e = newtree234(cmp_int);
    // An empty tree has neither a first nor a last element, so even the null key searches find
    // nothing.
    EXPECT_EQ(findrel234(e, nullptr, nullptr, REL234_LT), nullptr);
    EXPECT_EQ(findrel234(e, nullptr, nullptr, REL234_GT), nullptr);
    EXPECT_EQ(find234(e, &v[0], nullptr), nullptr);
    EXPECT_EQ(delpos234(e, 0), nullptr);
    freetree234(e);
}

TEST(Tree234DeathTest, NullKeyNeedsAnOpenRelation)
{
#ifdef NDEBUG
    // The skip returns from the test, so the death check below does not run in a build without
    // assertions.
    GTEST_SKIP() << "assertions are compiled out";
#endif
    int v = 1;
    tree234 *t = newtree234(cmp_int);
    add234(t, &v);
    // The statement runs in a child process, so the parent's tree survives and can be freed below.
    // The pattern is a regular expression, hence the escaped bars.
    EXPECT_DEATH(findrel234(t, nullptr, nullptr, REL234_EQ),
                 "relation == REL234_LT \\|\\| relation == REL234_GT");
    freetree234(t);
}

/*
 * Shared algorithms: latin-square generation per order, and the counted
 * 2-3-4 tree under bulk insertion and deletion.
 */
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "latin.h"
#include "orvanix.h"
#include "tree234.h"

static void BM_LatinGenerate(benchmark::State &state)
{
    int o = (int)state.range(0);
    random_state *rs = random_new("bench", 5);
    for (auto _ : state) {
        digit *sq = latin_generate(o, rs);
        benchmark::DoNotOptimize(sq);
        sfree(sq);
    }
    random_free(rs);
}
BENCHMARK(BM_LatinGenerate)->DenseRange(4, 9)->Unit(benchmark::kMicrosecond);

static int cmp_int(void *a, void *b)
{
    int x = *(int *)a, y = *(int *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

static const int TREE_ITEMS = 100000;

/* Keys in a shuffled order, drawn before timing starts. */
static std::vector<int> shuffled_keys(const char *seed)
{
    std::vector<int> v(TREE_ITEMS);
    for (int i = 0; i < TREE_ITEMS; i++)
        v[i] = i;
    random_state *rs = random_new(seed, (int)strlen(seed));
    shuffle(v.data(), TREE_ITEMS, sizeof(int), rs);
    random_free(rs);
    return v;
}

/* Sorted set: add every key, then delete every key, each in random order. */
static void BM_Tree234SortedAddDelete(benchmark::State &state)
{
    std::vector<int> add = shuffled_keys("add"), del = shuffled_keys("del");
    for (auto _ : state) {
        tree234 *t = newtree234(cmp_int);
        for (int &k : add)
            add234(t, &k);
        for (int &k : del)
            benchmark::DoNotOptimize(del234(t, &k));
        freetree234(t);
    }
    state.SetItemsProcessed(state.iterations() * 2 * TREE_ITEMS);
}
BENCHMARK(BM_Tree234SortedAddDelete)->Unit(benchmark::kMillisecond);

/* Indexed list: insert at random positions, then delete at random
 * positions. */
static void BM_Tree234IndexedAddDelete(benchmark::State &state)
{
    std::vector<int> keys = shuffled_keys("pos");
    std::vector<int> addpos(TREE_ITEMS), delpos(TREE_ITEMS);
    for (int i = 0; i < TREE_ITEMS; i++) {
        addpos[i] = keys[i] % (i + 1);
        delpos[i] = keys[i] % (TREE_ITEMS - i);
    }
    for (auto _ : state) {
        tree234 *t = newtree234(nullptr);
        for (int i = 0; i < TREE_ITEMS; i++)
            addpos234(t, &keys[i], addpos[i]);
        for (int i = 0; i < TREE_ITEMS; i++)
            benchmark::DoNotOptimize(delpos234(t, delpos[i]));
        freetree234(t);
    }
    state.SetItemsProcessed(state.iterations() * 2 * TREE_ITEMS);
}
BENCHMARK(BM_Tree234IndexedAddDelete)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

/*
 * combi.cpp: enumerating combinations in lexicographic order.
 */
#include <cassert>
#include <climits>
#include <cstdint>

#include "combi.h"
#include "orvanix.h"

combi_ctx *new_combi(int r, int n)
{
    assert(r <= n && "r <= n");
    assert(n >= 1 && "n >= 1");

    combi_ctx *combi = snew(combi_ctx);
    combi->r = r;
    combi->n = n;
    combi->indices = snewn(r > 0 ? r : 1, int);

    /* C(n, r), one factor at a time: each step C(r+i, i) = C(r+i-1, i-1)
     * * (r+i) / i is exact, so the count stays right for any n whose
     * total fits in an int (the two full products would overflow from
     * n = 13 and stop the enumeration early). */
    uint64_t total = 1;
    for (int i = 1; i <= n - r; i++)
        total = total * (uint64_t)(r + i) / (uint64_t)i;
    assert(total <= (uint64_t)INT_MAX && "total <= INT_MAX");
    combi->total = (int)total;

    reset_combi(combi);
    return combi;
}

void reset_combi(combi_ctx *combi)
{
    for (int i = 0; i < combi->r; i++)
        combi->indices[i] = i;
    combi->left = combi->total;
}

combi_ctx *next_combi(combi_ctx *combi)
{
    int r = combi->r, n = combi->n;

    if (combi->left == combi->total) {
        combi->left--;
        return combi;
    }
    if (combi->left <= 0)
        return nullptr;

    int i = r - 1;
    while (combi->indices[i] == n - r + i)
        i--;
    combi->indices[i] += 1;
    for (int j = i + 1; j < r; j++)
        combi->indices[j] = combi->indices[i] + j - i;

    combi->left--;
    return combi;
}

void free_combi(combi_ctx *combi)
{
    sfree(combi->indices);
    sfree(combi);
}

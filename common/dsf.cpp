/*
 * dsf.cpp: disjoint-set forests. Each entry is read bitwise: bit 1 marks a
 * root, whose bits 2 and up hold its class size; otherwise bits 2 and up
 * hold the parent and bit 0 whether the element is the inverse of it.
 */
#include <cassert>

#include "dsf.h"
#include "orvanix.h"

void dsf_init(int *dsf, int size)
{
    for (int i = 0; i < size; i++)
        dsf[i] = 6;
}

int *snew_dsf(int size)
{
    int *ret = snewn(size > 0 ? size : 1, int);
    dsf_init(ret, size);
    return ret;
}

int dsf_canonify(int *dsf, int index)
{
    return edsf_canonify(dsf, index, nullptr);
}

void dsf_merge(int *dsf, int v1, int v2)
{
    edsf_merge(dsf, v1, v2, 0);
}

int dsf_size(int *dsf, int index)
{
    return dsf[dsf_canonify(dsf, index)] >> 2;
}

int edsf_canonify(int *dsf, int index, int *inverse_return)
{
    int start_index = index, canonical_index;
    int inverse = 0;

    assert(index >= 0 && "index >= 0");

    /* Find the root, accumulating the parity on the way. */
    while ((dsf[index] & 2) == 0) {
        inverse ^= (dsf[index] & 1);
        index = dsf[index] >> 2;
    }
    canonical_index = index;

    if (inverse_return)
        *inverse_return = inverse;

    /* Path compression: point every element on the path straight at the
     * root, with its own parity relative to it. */
    index = start_index;
    while (index != canonical_index) {
        int nextindex = dsf[index] >> 2;
        int nextinverse = inverse ^ (dsf[index] & 1);
        dsf[index] = (canonical_index << 2) | inverse;
        inverse = nextinverse;
        index = nextindex;
    }

    assert(inverse == 0 && "inverse == 0");
    return canonical_index;
}

void edsf_merge(int *dsf, int v1, int v2, int inverse)
{
    int i1, i2;

    assert((inverse == 0 || inverse == 1) && "inverse == 0 || inverse == 1");

    v1 = edsf_canonify(dsf, v1, &i1);
    assert((dsf[v1] & 2) && "dsf[v1] & 2");
    inverse ^= i1;
    v2 = edsf_canonify(dsf, v2, &i2);
    assert((dsf[v2] & 2) && "dsf[v2] & 2");
    inverse ^= i2;

    if (v1 == v2) {
        assert(!inverse && "!inverse");
        return;
    }

    /* Union by size; on a tie the first element's root stays the root. */
    if ((dsf[v2] >> 2) > (dsf[v1] >> 2)) {
        int tmp = v1;
        v1 = v2;
        v2 = tmp;
    }
    dsf[v1] += (dsf[v2] >> 2) << 2;
    dsf[v2] = (v1 << 2) | !!inverse;

    v2 = edsf_canonify(dsf, v2, &i2);
    assert(v2 == v1 && "v2 == v1");
    assert(i2 == inverse && "i2 == inverse");
}

/*
 * maxflow.cpp: Edmonds-Karp maximum flow on a small directed graph.
 */
#include <cassert>

#include "maxflow.h"
#include "orvanix.h"

/* True when edge i sorts after edge j by (to, from). */
static bool backedge_after(const int *edges, int i, int j)
{
    // Comparing the head first groups edges by the vertex they enter. With no duplicate edges, two
    // different indices never tie.
    if (edges[2 * i + 1] != edges[2 * j + 1])
        return edges[2 * i + 1] > edges[2 * j + 1];
    return edges[2 * i] > edges[2 * j];
}

// Both subtrees below root must already be heaps. Only the first size entries are touched, so the
// sorted tail beyond them stays put.
static void sift_down(const int *edges, int *heap, int root, int size)
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= size)
            return;
        if (child + 1 < size && backedge_after(edges, heap[child + 1], heap[child]))
            child++;
        if (!backedge_after(edges, heap[child], heap[root]))
            return;
        int tmp = heap[root];
        heap[root] = heap[child];
        heap[child] = tmp;
        root = child;
    }
}

void maxflow_setup_backedges(int ne, const int *edges, int *backedges)
{
    /* Heap sort: no allocation, and the (to, from) keys are distinct so
     * the order is fully determined. */
    for (int i = 0; i < ne; i++)
        backedges[i] = i;
    // Entries from ne / 2 on have no children and are heaps already; working backwards makes both
    // subtrees ready before their parent.
    for (int i = ne / 2; i-- > 0;)
        sift_down(edges, backedges, i, ne);
    // The largest remaining edge moves to the end each time. Edges (0,1), (0,2), (1,0) end up as
    // backedges 2, 0, 1.
    for (int size = ne; size-- > 1;) {
        int tmp = backedges[0];
        backedges[0] = backedges[size];
        backedges[size] = tmp;
        sift_down(edges, backedges, 0, size);
    }
}

int maxflow_scratch_size(int nv)
{
    return 4 * nv * (int)sizeof(int);
}

// The backedges must have been prepared from these same edges. Earlier contents of scratch and
// flow do not matter, as both are filled before being read.
int maxflow_with_scratch(void *scratch, int nv, int source, int sink,
                         int ne, const int *edges, const int *backedges,
                         const int *capacity, int *flow, int *cut)
{
    int *todo = (int *)scratch;
    int *prev = todo + nv;
    int *firstedge = prev + nv;
    int *firstbackedge = firstedge + nv;
    int i, j, head, tail, totalflow;

    assert(source >= 0 && source < nv && sink >= 0 && sink < nv);
    assert(source != sink);

    /* First edge leaving each vertex (ne when none). */
    j = 0;
    // A vertex without outgoing edges gets the start of the next one that has some, so the search
    // loop stops at once. Edges leaving 0, 0 and 2 with nv 4 give 0, 2, 2, 3.
    for (i = 0; i < ne; i++) {
        assert(edges[2 * i] >= 0 && edges[2 * i] < nv);
        assert(edges[2 * i + 1] >= 0 && edges[2 * i + 1] < nv);
        assert(edges[2 * i] != edges[2 * i + 1] && "from != to");
        assert(i == 0 || edges[2 * i - 2] < edges[2 * i] ||
               (edges[2 * i - 2] == edges[2 * i] && edges[2 * i - 1] < edges[2 * i + 1]));
        while (j <= edges[2 * i])
            firstedge[j++] = i;
    }
    while (j < nv)
        firstedge[j++] = ne;
    assert(j == nv && "j == nv");

    /* First back-edge position arriving at each vertex. */
    j = 0;
    for (i = 0; i < ne; i++) {
        while (j <= edges[2 * backedges[i] + 1])
            firstbackedge[j++] = i;
    }
    while (j < nv)
        firstbackedge[j++] = ne;
    assert(j == nv && "j == nv");

    for (i = 0; i < ne; i++)
        flow[i] = 0;
    totalflow = 0;

    for (;;) {
        /* Breadth-first search of the residual graph. A predecessor is
         * 2*edge for an edge used forwards, 2*edge+1 used backwards. */
        for (i = 0; i < nv; i++)
            prev[i] = -1;
        head = tail = 0;
        todo[tail++] = source;

        while (head < tail && prev[sink] < 0) {
            int from = todo[head++];

            for (i = firstedge[from]; i < ne && edges[2 * i] == from; i++) {
                int to = edges[2 * i + 1];
                // The source keeps prev at -1, so it needs its own test to stay out of the queue.
                if (to == source || prev[to] >= 0)
                    continue;
                if (capacity[i] >= 0 && flow[i] >= capacity[i])
                    continue;
                prev[to] = 2 * i;
                todo[tail++] = to;
            }

            for (i = firstbackedge[from];
                 i < ne && edges[2 * backedges[i] + 1] == from; i++) {
                int jj = backedges[i];
                int to = edges[2 * jj];
                if (to == source || prev[to] >= 0)
                    continue;
                // Going backwards cancels flow already sent, which is possible only where there is
                // some.
                if (flow[jj] <= 0)
                    continue;
                prev[to] = 2 * jj + 1;
                todo[tail++] = to;
            }
        }

        if (prev[sink] < 0)
            break;

        /* Bottleneck of the path; -1 stands for unlimited. */
        int max = -1;
        for (int v = sink; v != source;) {
            int e = prev[v] / 2;
            int spare;
            // For a backward step v is the tail of e, so the walk towards the source continues at
            // its head.
            if (prev[v] & 1) {
                spare = flow[e];
                v = edges[2 * e + 1];
            } else {
                spare = capacity[e] < 0 ? -1 : capacity[e] - flow[e];
                v = edges[2 * e];
            }
            assert(spare != 0 && "spare != 0");
            // Spares of 2, unlimited and 3 give a bottleneck of 2.
            if (spare > 0 && (max < 0 || spare < max))
                max = spare;
        }
        // A path made only of unlimited edges would leave max at -1, so each route from source to
        // sink needs a finite capacity somewhere.
        assert(max > 0 && "max > 0");

        for (int v = sink; v != source;) {
            int e = prev[v] / 2;
            if (prev[v] & 1) {
                flow[e] -= max;
                v = edges[2 * e + 1];
            } else {
                flow[e] += max;
                v = edges[2 * e];
            }
        }
        totalflow += max;
    }

    if (cut) {
        /* The last search found everything reachable from the source. */
        for (i = 0; i < nv; i++)
            cut[i] = (i == source || prev[i] >= 0) ? 0 : 1;
    }

    return totalflow;
}

int maxflow(int nv, int source, int sink, int ne, const int *edges,
            const int *capacity, int *flow, int *cut)
{
    void *scratch = smalloc((size_t)maxflow_scratch_size(nv));
    // At least one entry is requested, so a graph without edges works too.
    int *backedges = snewn(ne > 0 ? ne : 1, int);

    maxflow_setup_backedges(ne, edges, backedges);
    int ret = maxflow_with_scratch(scratch, nv, source, sink, ne, edges,
                                   backedges, capacity, flow, cut);

    sfree(backedges);
    sfree(scratch);
    return ret;
}

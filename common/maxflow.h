/*
 * maxflow.h: maximum flow by shortest augmenting paths.
 *
 * Callers read the particular flow found (which matching, which pairing),
 * so the search order is fixed: edges are taken in their given order, the
 * edges into a vertex (used backwards) in the order of `backedges`.
 *
 * edges:     ne pairs (from, to), edges[2*i] and edges[2*i+1], sorted by
 *            from and then by to, with no duplicates and no loops.
 * capacity:  per edge; a negative value means unlimited.
 * flow:      per edge, written with the flow found.
 * cut:       optional, per vertex: 0 on the source side of a minimum cut
 *            (reachable from the source in the final residual graph), 1
 *            on the sink side.
 */
#ifndef ORVANIX_MAXFLOW_H
#define ORVANIX_MAXFLOW_H

/* Bytes of scratch for maxflow_with_scratch's per-vertex arrays. */
int maxflow_scratch_size(int nv);

/* Fills backedges (ne entries) with the edge indices sorted by (to, from). */
void maxflow_setup_backedges(int ne, const int *edges, int *backedges);

/* For callers running many flows on graphs of one shape: the scratch and
 * the back-edge order are prepared once and reused. */
int maxflow_with_scratch(void *scratch, int nv, int source, int sink,
                         int ne, const int *edges, const int *backedges,
                         const int *capacity, int *flow, int *cut);

/* Allocates and frees its own scratch. Returns the total flow. */
int maxflow(int nv, int source, int sink, int ne, const int *edges,
            const int *capacity, int *flow, int *cut);

#endif

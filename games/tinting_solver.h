/*
 * tinting_solver.h: the map graph, solver and generator behind Tinting.
 *
 * A map is n regions numbered 0 .. n-1 on a w x h grid of cells; its graph
 * is the sorted list of adjacency codes a * n + b, each pair of neighbours
 * in both orders. A colouring gives each region 0 .. 3, or -1 for none.
 *
 * The solver deduces a colouring from the coloured regions with the
 * techniques a difficulty allows: Easy places forced single colours,
 * Normal also clears the colours of two neighbours that share one pair,
 * Hard follows forcing chains through two-colour regions, and Unreasonable
 * adds trial and error.
 *
 * The generator grows a map from random seeds, four-colours it and takes
 * colours away while the solver at the requested difficulty still finds
 * the one colouring, and (where the map allows) not at the difficulty
 * below. It draws only on the random state, so a seed gives one map.
 */
#ifndef ORVANIX_TINTING_SOLVER_H
#define ORVANIX_TINTING_SOLVER_H

#include <vector>

struct random_state;

#define FOUR 4

enum { DIFF_EASY, DIFF_NORMAL, DIFF_HARD, DIFF_RECURSE, DIFFCOUNT };

/* The graph of a region grid (one region number per cell, row-major). */
std::vector<int> tinting_region_graph(const int *regions, int w, int h, int n);

/* The index in graph of the code a * n + b, or -1 when a and b are not
 * neighbours. */
int tinting_edge_index(const int *graph, int n, int ngraph, int a, int b);

/* Completes colouring (the regions already coloured stay) with the
 * techniques of difficulty. 0: no colouring fits; 1: the one colouring,
 * written into colouring; 2: more than one, or (below Unreasonable) the
 * techniques ran out; colouring then holds what they placed. */
int tinting_solve(const int *graph, int n, int ngraph, int *colouring,
                  int difficulty);

/* A new map of n regions on a w x h grid at difficulty diff: the region of
 * each cell into grid, the clues (a colour or -1 per region) into clues,
 * and the full colouring into colouring. The caller checks the
 * parameters; the generator assumes 5 <= n <= w * h. */
void tinting_generate(int w, int h, int n, int diff, random_state *rs,
                      std::vector<int> &grid, std::vector<int> &clues,
                      std::vector<int> &colouring);

#endif

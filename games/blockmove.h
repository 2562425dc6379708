/*
 * blockmove.h: the Blockmove solver's search within a move limit,
 * exposed so that tests can check it against a plain breadth-first
 * search directly.
 */
#ifndef ORVANIX_BLOCKMOVE_H
#define ORVANIX_BLOCKMOVE_H

#include "orvanix.h"

/* The length of the shortest solution of the puzzle (a valid description
 * for the parameters) of at most limit moves (any length for -1), -1
 * when there is none. */
int blockmove_shortest_within(const game_params *params, const char *desc, int limit);

#endif

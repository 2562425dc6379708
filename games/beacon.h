/*
 * beacon.h: the Beacon solver's grading, exposed so that tests can check
 * the difficulty of generated puzzles against it directly.
 */
#ifndef ORVANIX_BEACON_H
#define ORVANIX_BEACON_H

#include "orvanix.h"

/* Whether the solver finishes the puzzle (a valid description for the
 * parameters) with deductions up to the difficulty level 0 (Easy) or 1
 * (Hard). */
bool beacon_solves_at(const game_params *params, const char *desc, int difficulty);

#endif

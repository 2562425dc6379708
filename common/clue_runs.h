/*
 * clue_runs.h: the run-length text of a grid of numeric clues.
 *
 * Cells in order: a clue as its decimal value, a run of 1 to 26 empty
 * cells (0) as one letter 'a' to 'z' (longer runs as several letters),
 * and two clues in a row separated by '_'. Several games write their
 * clues so; each reads them back itself, with its own limits and
 * messages.
 */
#ifndef ORVANIX_CLUE_RUNS_H
#define ORVANIX_CLUE_RUNS_H

#include <string>

/* Appends the text of n cells (clues above 0, 0 for empty) to out. */
void encode_clue_runs(std::string &out, const int *cells, int n);

#endif

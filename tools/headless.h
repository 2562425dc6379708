/*
 * headless.h: the front-end services for programs without a screen (the
 * command-line tool, the tests and the benchmarks).
 */
#ifndef ORVANIX_HEADLESS_H
#define ORVANIX_HEADLESS_H

#include <string>

#include "orvanix.h"

struct frontend {
    bool timer_active = false;
    int timer_activations = 0;
};

/* Fix the bytes get_random_seed() hands out (empty: use the time). */
void headless_set_seed(const std::string &seed);

/* How often a game reported a completed puzzle. */
extern int headless_completions;

#endif

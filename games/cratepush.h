/*
 * cratepush.h: the Cratepush warehouse generator, exposed so that tests
 * can replay the pulls it made.
 */
#ifndef ORVANIX_CRATEPUSH_H
#define ORVANIX_CRATEPUSH_H

#include <string>
#include <vector>

#include "orvanix.h"

namespace cratepush_gen {

/* One pull: the crate went from cell crate to cell dest (cell indices
 * y*w + x); the player ended one step beyond dest. */
struct pull {
    int crate, dest;
};

/* Builds a warehouse of w x h cells (outer walls included) and gives its
 * description; the pulls made, in order, go to *pulls when asked. */
std::string generate(int w, int h, random_state *rs, std::vector<pull> *pulls);

/* A read-only view of a position: its cell codes in row-major order, the
 * player's cell and the completion flag. */
void view(const game_state *s, std::string *cells, int *px, int *py, bool *completed);

}  // namespace cratepush_gen

#endif

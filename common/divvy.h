/*
 * divvy.h: random division of a rectangle into connected polyominoes of
 * equal size.
 */
#ifndef ORVANIX_DIVVY_H
#define ORVANIX_DIVVY_H

struct random_state;

/*
 * Cuts a w x h rectangle into w*h/k pieces of exactly k squares each, every
 * piece 4-connected. k must divide w*h. Returns a new disjoint-set forest
 * (dsf.h) of w*h entries, one class per piece, whose canonical element is
 * the piece's lowest-numbered square; the caller frees it with sfree.
 *
 * The result depends only on the generator's state: the draws are one
 * shuffle of w*h elements per attempt and one random_upto per growth step.
 */
int *divvy_rectangle(int w, int h, int k, random_state *rs);

#endif

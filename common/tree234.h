/*
 * tree234.h: a counted 2-3-4 tree. With a comparison function it is a
 * sorted set; without one it is an indexed list. Either way elements can
 * be fetched by position and their positions found in logarithmic time.
 */
#ifndef ORVANIX_TREE234_H
#define ORVANIX_TREE234_H

struct tree234;

typedef int (*cmpfn234)(void *, void *);
typedef void *(*copyfn234)(void *state, void *element);

enum { REL234_EQ = 0, REL234_LT = 1, REL234_LE = 2, REL234_GT = 3, REL234_GE = 4 };

tree234 *newtree234(cmpfn234 cmp);
void freetree234(tree234 *t);
int count234(tree234 *t);
void *add234(tree234 *t, void *e);
void *addpos234(tree234 *t, void *e, int index);
void *index234(tree234 *t, int index);
void *find234(tree234 *t, void *e, cmpfn234 cmp);
void *findrel234(tree234 *t, void *e, cmpfn234 cmp, int relation);
void *findpos234(tree234 *t, void *e, cmpfn234 cmp, int *index);
void *findrelpos234(tree234 *t, void *e, cmpfn234 cmp, int relation, int *index);
void *del234(tree234 *t, void *e);
void *delpos234(tree234 *t, int index);

/* Operations beyond the core set, for callers that want them. */
tree234 *copytree234(tree234 *t, copyfn234 copyfn, void *copyfnstate);
tree234 *splitpos234(tree234 *t, int index, bool before);
tree234 *split234(tree234 *t, void *e, cmpfn234 cmp, int rel);
tree234 *join234(tree234 *t1, tree234 *t2);
tree234 *join234r(tree234 *t1, tree234 *t2);

/* Consistency check for tests: node shapes, child counts, parent links,
 * equal leaf depth and (sorted trees) strict order. */
bool tree234_check_invariants(tree234 *t);

#endif

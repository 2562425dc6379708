/*
 * combi.h: every r-element combination of n items, in lexicographic order.
 */
#ifndef ORVANIX_COMBI_H
#define ORVANIX_COMBI_H

struct combi_ctx {
    int r, n;
    int *indices;
    int left, total;
};

combi_ctx *new_combi(int r, int n);
combi_ctx *next_combi(combi_ctx *combi); /* null when all are done */
void reset_combi(combi_ctx *combi);
void free_combi(combi_ctx *combi);

#endif

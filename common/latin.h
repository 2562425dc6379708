/*
 * latin.h: latin squares of order o (each digit 1 to o once in every row
 * and column): a candidate table with the deduction steps that work on it,
 * a generic driver combining them, a random generator and a check.
 *
 * Games with their own deductions (and their own difficulty ladder) call
 * the steps directly and pass their own solve function to
 * latin_solver_recurse.
 */
#ifndef ORVANIX_LATIN_H
#define ORVANIX_LATIN_H

#include "orvanix.h"

typedef unsigned char digit;

/* Difficulties reported by the generic driver, and its other results. */
enum {
    diff_simple = 1,    /* single positions */
    diff_set = 2,       /* set elimination on rows and columns */
    diff_extreme = 3,   /* set elimination across a digit, forcing chains */
    diff_recursive = 4, /* trial and error */
    diff_impossible = 10,
    diff_ambiguous = 11,
    diff_unfinished = 12
};

struct latin_solver {
    int o;
    /* candidates[(x*o + y)*o + n-1]: digit n still possible at column x,
     * row y. */
    unsigned char *candidates;
    digit *grid;        /* the caller's, grid[y*o + x], 0 for empty */
    unsigned char *row; /* row[y*o + n-1]: digit n placed in row y */
    unsigned char *col; /* col[x*o + n-1]: digit n placed in column x */
};

/* Working space of the set and forcing steps, allocated once per solver. */
struct latin_solver_scratch {
    unsigned char *grid;      /* o*o: reduced slice; assumed digits */
    unsigned char *rowidx;    /* o: places still in play */
    unsigned char *colidx;    /* o: values still in play */
    unsigned char *set;       /* o: the subset being tried */
    uint64_t *placebits;      /* o: each place's values as bits */
    int *neighbours;          /* 3*o */
    int *bfsqueue;            /* o*o */
};

/* A solve function for latin_solver_recurse: the form of the generic
 * driver, returning a difficulty or diff_impossible / diff_ambiguous. */
typedef int (*latin_solver_fn)(digit *grid, int o, int maxdiff, void *ctx);

void latin_solver_alloc(struct latin_solver *solver, digit *grid, int o);
void latin_solver_free(struct latin_solver *solver);

struct latin_solver_scratch *latin_solver_new_scratch(struct latin_solver *solver);
void latin_solver_free_scratch(struct latin_solver_scratch *scratch);

void latin_solver_place(struct latin_solver *solver, int x, int y, int n);

/* The o candidate flags at start, start+step, ...: 1 if a digit was
 * placed, 0 if nothing, -1 if none is possible. */
int latin_solver_elim(struct latin_solver *solver, int start, int step);

/* The following return 1 on progress, 0 for none, -1 when impossible. */
int latin_solver_diff_simple(struct latin_solver *solver);
int latin_solver_set(struct latin_solver *solver,
                     struct latin_solver_scratch *scratch,
                     int start, int step1, int step2);
int latin_solver_diff_set(struct latin_solver *solver,
                          struct latin_solver_scratch *scratch, int extreme);
/* 1 if a candidate was removed, else 0. */
int latin_solver_forcing(struct latin_solver *solver,
                         struct latin_solver_scratch *scratch);

/* Trial of the candidates of the emptiest cell: -1 no solution, 1 exactly
 * one (left in the grid), 2 several, 0 no empty cell. */
int latin_solver_recurse(struct latin_solver *solver, int diff,
                         latin_solver_fn solver_fn, void *ctx);

/* The generic driver: the difficulty used (1 to 4), or diff_impossible,
 * diff_ambiguous or diff_unfinished. The grid receives what it deduced. */
int latin_solver(digit *grid, int o, int maxdiff, void *ctx);

/* A random latin square, grid[row*o + column]; freed with sfree. */
digit *latin_generate(int o, random_state *rs);

/* 0 when the grid holds o distinct values, each exactly o times; else 1. */
int latin_check(digit *grid, int o);

#endif

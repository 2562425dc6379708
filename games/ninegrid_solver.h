/*
 * ninegrid_solver.h: Ninegrid's grading solver and its generator.
 *
 * The solver fills a grid with human techniques tried in a fixed order,
 * the easiest first, starting again from the easiest after every success,
 * and grades the puzzle by the hardest technique it needed; above the
 * limits it is given it stops, and at the top level it places trial
 * digits to tell a unique puzzle from an ambiguous or impossible one. The
 * generator fills a random grid and takes clues away (or, for killer
 * puzzles, grows cages) while the grade stays the one asked for.
 *
 * Both are pure functions of their inputs and the random state: the order
 * of techniques, scans and random draws is part of what makes a seed give
 * the same puzzle everywhere, and must not change.
 */
#ifndef ORVANIX_NINEGRID_SOLVER_H
#define ORVANIX_NINEGRID_SOLVER_H

#include <vector>

struct random_state;

namespace ninegrid_solver {

enum {
    SYMM_NONE,
    SYMM_ROT2,
    SYMM_ROT4,
    SYMM_REF2,
    SYMM_REF2D,
    SYMM_REF4,
    SYMM_REF4D,
    SYMM_REF8,
    NSYMM
};

/* Grades, easiest first. The last two are outcomes, not levels. */
enum {
    DIFF_BLOCK,
    DIFF_SIMPLE,
    DIFF_INTERSECT,
    DIFF_SET,
    DIFF_EXTREME,
    DIFF_RECURSIVE,
    DIFF_AMBIGUOUS,
    DIFF_IMPOSSIBLE
};

/* Grades of the killer deductions, easiest first. */
enum { DIFF_KSINGLE, DIFF_KMINMAX, DIFF_KSUMS, DIFF_KINTERSECT };

/* More symbols than this would not fit the candidate bit masks. */
const int MAX_SYMBOLS = 31;

/*
 * A division of the grid into blocks or cages. Shared, reference-counted,
 * between all positions of one puzzle. Each block's squares are listed in
 * increasing order; blocks are numbered in order of their first square.
 */
struct block_layout {
    int refcount;
    int c, r, area;
    int *whichblock;   /* area entries */
    int **blocks;      /* nr_blocks pointers into blocks_data */
    int *nr_squares;   /* per block */
    int nr_blocks;
    int max_nr_squares;
    int *blocks_data;  /* nr_blocks * max_nr_squares */
};

block_layout *alloc_layout(int c, int r, int area, int max_nr_squares,
                           int max_nr_blocks);
/* Drops one reference; null is allowed. */
void free_layout(block_layout *b);
block_layout *dup_layout(const block_layout *src);
/*
 * Fills a layout from a block number per square (any numbering): blocks
 * are renumbered in order of their first square and their square lists
 * come out in increasing order. Gives the number of blocks.
 */
int layout_from_labels(block_layout *b, const int *label);
/* The rectangular blocks of a c x r grid: r wide, c tall. */
block_layout *regular_blocks(int c, int r);

/* The limits a solver run works within, and the grades it reached. */
struct difficulty_result {
    int maxdiff, max_killer_diff;
    int diff, killer_diff;
};

/*
 * Solves grid (cr * cr squares, 0 for empty) in place as far as the
 * limits in dlev allow and gives the grade, also stored in dlev->diff:
 * a level up to DIFF_RECURSIVE when solved, DIFF_AMBIGUOUS or
 * DIFF_IMPOSSIBLE otherwise (a grid it could not finish within the limits
 * is impossible at those limits). kblocks and kgrid (each cage's sum at
 * its first square) are null unless the puzzle is a killer one.
 */
int solve_grid(int cr, const block_layout *blocks, const block_layout *kblocks,
               bool xtype, unsigned char *grid, const int *kgrid,
               difficulty_result *dlev);

/* A generated puzzle. The caller releases the layouts with free_layout. */
struct generated_puzzle {
    block_layout *blocks = nullptr;
    block_layout *kblocks = nullptr;    /* killer cages, or null */
    std::vector<unsigned char> clues;     /* 0 for an empty square */
    std::vector<unsigned char> solution;
    std::vector<int> cage_sums;           /* killer: at each cage's first square */
};

/*
 * A puzzle of c x r blocks (r = 1: jigsaw) graded exactly diff (killer:
 * killer_diff as well), with clues in the symmetry's groups. A 2x2 grid
 * is made at DIFF_BLOCK, and after a long run of misses the grade asked
 * for drops by one level.
 */
void generate(int c, int r, bool xtype, bool killer, int symmetry, int diff,
              int killer_diff, random_state *rs, generated_puzzle *out);

}  // namespace ninegrid_solver

/* For the tests. The killer sum table of ncells distinct digits with the
 * given sum: bit d for digit d, *len entries, ending early at a 0 entry;
 * null for a count or sum without one. */
const unsigned int *ninegrid_sum_bits(int ncells, int sum, int *len);
/* Grades a puzzle given as parameter and description texts (-1 when
 * either is refused) and optionally gives the killer grade and the grid
 * as far as it was solved. Defined with the game. */
int ninegrid_grade(const char *params_text, const char *desc, int maxdiff,
                   int max_killer_diff, int *killer_diff, unsigned char *solution);

#endif

/*
 * ninegrid.cpp: the number-place puzzle.
 *
 * A square grid of side cr = c*r is divided into cr blocks of cr squares,
 * either regular rectangles (r wide, c tall) or, with r = 1, irregular
 * "jigsaw" shapes. Every row, column and block must hold each digit 1..cr
 * once; the X variant adds both main diagonals, and the killer variant
 * replaces the given digits by cages whose sums are shown.
 *
 * The solver grades a puzzle by the hardest technique it needs, so the
 * generator can aim for an exact difficulty. Everything that decides a
 * generated puzzle (scan orders, random draws, the order in which the
 * solver tries its techniques) is part of what makes a seed reproducible.
 */
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "divvy.h"
#include "dsf.h"
#include "orvanix.h"

namespace {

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

enum { DIFF_KSINGLE, DIFF_KMINMAX, DIFF_KSUMS, DIFF_KINTERSECT };

enum {
    COL_BACKGROUND,
    COL_XDIAGONALS,
    COL_GRID,
    COL_CLUE,
    COL_USER,
    COL_HIGHLIGHT,
    COL_ERROR,
    COL_PENCIL,
    COL_KILLER,
    NCOLOURS
};

const float FLASH_TIME = 0.4F;

/* More symbols than this would not fit the candidate bit masks. */
const int MAX_SYMBOLS = 31;

/* Generation attempts that miss the wanted difficulty before it is taken
 * to be out of reach for this grid. */
const int MAX_MISSES = 50000;

/* Highlight bits of a drawn square beyond the selection/flash value. */
const int HL_ERROR = 16;
const int HL_CAGE_ERROR = 32;
const int HL_FLASH = 64;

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

}  // namespace

struct game_params {
    int c, r, symmetry, diff, killer_diff;
    bool xtype, killer;
};

struct game_state {
    int cr;
    block_layout *blocks;
    block_layout *kblocks; /* killer cages, or null */
    bool xtype, killer;
    unsigned char *grid;
    int *cage_sums;        /* killer: each cage's sum at its first square */
    unsigned char *pencil; /* area * cr */
    unsigned char *immutable;
    bool completed, solve_used;
};

struct game_ui {
    int sel_x, sel_y;
    bool sel_pencil;
    bool sel_shown;
    bool sel_by_keys;
};

struct game_drawstate {
    bool started;
    int cr;
    bool xtype;
    int tilesize;
    unsigned char *grid;
    unsigned char *pencil;
    int *highlight;
    int *counters; /* scratch for error detection */
};

namespace {

/* ---------------------------------------------------------------------- */
/* Small helpers.                                                         */

/* Without a popcount instruction the builtin becomes a library call. */
inline int popcount32(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (int)((v * 0x01010101u) >> 24);
}

/* Both need a non-empty mask. */
inline int lowest_digit(uint32_t m)
{
    return __builtin_ctz(m);
}

inline int highest_digit(uint32_t m)
{
    return 31 - __builtin_clz(m);
}

/* Product of two parameters without overflow: both are clamped first. */
int mul_sat(int a, int b)
{
    long long p = (long long)a * (long long)b;
    if (p > 2147483647LL)
        return 2147483647;
    if (p < -2147483647LL - 1)
        return -2147483647 - 1;
    return (int)p;
}

char digit_char(int n)
{
    return (char)(n <= 9 ? '0' + n : 'a' + n - 10);
}

block_layout *alloc_layout(int c, int r, int area, int max_nr_squares,
                           int max_nr_blocks)
{
    block_layout *b = snew(block_layout);
    b->refcount = 1;
    b->c = c;
    b->r = r;
    b->area = area;
    b->whichblock = snewn(area, int);
    b->max_nr_squares = max_nr_squares;
    b->nr_blocks = max_nr_blocks;
    b->blocks_data = snewn((size_t)max_nr_blocks * max_nr_squares, int);
    b->blocks = snewn(max_nr_blocks, int *);
    b->nr_squares = snewn(max_nr_blocks, int);
    for (int i = 0; i < max_nr_blocks; i++) {
        b->blocks[i] = b->blocks_data + (size_t)i * max_nr_squares;
        b->nr_squares[i] = 0;
    }
    return b;
}

void free_layout(block_layout *b)
{
    if (!b || --b->refcount > 0)
        return;
    sfree(b->whichblock);
    sfree(b->blocks);
    sfree(b->nr_squares);
    sfree(b->blocks_data);
    sfree(b);
}

block_layout *dup_layout(const block_layout *src)
{
    block_layout *b = alloc_layout(src->c, src->r, src->area,
                                   src->max_nr_squares, src->nr_blocks);
    std::memcpy(b->whichblock, src->whichblock, (size_t)src->area * sizeof(int));
    std::memcpy(b->blocks_data, src->blocks_data,
                (size_t)src->nr_blocks * src->max_nr_squares * sizeof(int));
    std::memcpy(b->nr_squares, src->nr_squares, (size_t)src->nr_blocks * sizeof(int));
    return b;
}

/*
 * Fills a layout from a block number per square (any numbering): blocks
 * are renumbered in order of their first square and their square lists
 * come out in increasing order. Gives the number of blocks.
 */
int layout_from_labels(block_layout *b, const int *label)
{
    int area = b->area;
    std::vector<int> map((size_t)area, -1);
    int nb = 0;
    for (int i = 0; i < area; i++) {
        int l = label[i];
        if (map[(size_t)l] < 0)
            map[(size_t)l] = nb++;
    }
    assert(nb <= b->nr_blocks);
    b->nr_blocks = nb;
    for (int j = 0; j < nb; j++)
        b->nr_squares[j] = 0;
    for (int i = 0; i < area; i++) {
        int j = map[(size_t)label[i]];
        assert(b->nr_squares[j] < b->max_nr_squares);
        b->whichblock[i] = j;
        b->blocks[j][b->nr_squares[j]++] = i;
    }
    return nb;
}

block_layout *regular_blocks(int c, int r)
{
    int cr = c * r, area = cr * cr;
    block_layout *b = alloc_layout(c, r, area, cr, cr);
    std::vector<int> label((size_t)area);
    for (int y = 0; y < cr; y++)
        for (int x = 0; x < cr; x++)
            label[(size_t)(y * cr + x)] = (y / c) * c + x / r;
    layout_from_labels(b, label.data());
    return b;
}

/* ---------------------------------------------------------------------- */
/* Killer sum tables: every set of 2, 3 or 4 distinct digits 1..9 with a   */
/* given sum, as bit masks (bit d for digit d).                           */

const int MAX_2SUMS = 5, MAX_3SUMS = 8, MAX_4SUMS = 12;
unsigned int sum_bits2[18][MAX_2SUMS];
unsigned int sum_bits3[25][MAX_3SUMS];
unsigned int sum_bits4[31][MAX_4SUMS];
bool sum_bits_ready = false;

int find_sum_bits(unsigned int *array, int idx, int value_left, int addends_left,
                  int min_addend, unsigned int bitmask_so_far)
{
    for (int i = min_addend; i < value_left; i++) {
        unsigned int new_bitmask = bitmask_so_far | (1u << i);
        if (addends_left == 2) {
            int j = value_left - i;
            if (j <= i)
                break;
            if (j > 9)
                continue;
            array[idx++] = new_bitmask | (1u << j);
        } else {
            idx = find_sum_bits(array, idx, value_left - i, addends_left - 1,
                                i + 1, new_bitmask);
        }
    }
    return idx;
}

void precompute_sum_bits()
{
    if (sum_bits_ready)
        return;
    for (int i = 3; i < 31; i++) {
        int j;
        if (i < 18) {
            j = find_sum_bits(sum_bits2[i], 0, i, 2, 1, 0);
            assert(j <= MAX_2SUMS);
            if (j < MAX_2SUMS)
                sum_bits2[i][j] = 0;
        }
        if (i < 25) {
            j = find_sum_bits(sum_bits3[i], 0, i, 3, 1, 0);
            assert(j <= MAX_3SUMS);
            if (j < MAX_3SUMS)
                sum_bits3[i][j] = 0;
        }
        j = find_sum_bits(sum_bits4[i], 0, i, 4, 1, 0);
        assert(j <= MAX_4SUMS);
        if (j < MAX_4SUMS)
            sum_bits4[i][j] = 0;
    }
    sum_bits_ready = true;
}

/* ---------------------------------------------------------------------- */
/* The solver.                                                            */

struct difficulty_result {
    int maxdiff, max_killer_diff;
    int diff, killer_diff;
};

/* Cages the solver may reshape: removing filled squares and splitting. */
struct solver_cages {
    int maxsq = 0;           /* capacity of one cage */
    std::vector<int> which;  /* per square: its cage, -1 for none */
    std::vector<int> sq;     /* cage k's squares at k * maxsq */
    std::vector<int> nr;
    std::vector<int> sum;
    /* Cage k's squares as a bit set at 2 * k (killer grids have at most
     * 81 squares); kept only for the solver's own cages. */
    std::vector<uint64_t> bits;
    int n = 0;

    void init(int area, int cap, int maxsquares)
    {
        maxsq = maxsquares;
        which.assign((size_t)area, -1);
        sq.assign((size_t)cap * maxsq, 0);
        nr.assign((size_t)cap, 0);
        sum.assign((size_t)cap, 0);
        bits.assign((size_t)cap * 2, 0);
        n = 0;
    }
    int *squares(int k) { return &sq[(size_t)k * maxsq]; }
    void add_bit(int k, int s) { bits[(size_t)k * 2 + (size_t)(s >> 6)] |= 1ULL << (s & 63); }
    void clear_bit(int k, int s) { bits[(size_t)k * 2 + (size_t)(s >> 6)] &= ~(1ULL << (s & 63)); }
};

/*
 * What the solver needs to know of the grid's shape. It depends only on
 * the blocks and the X flag, so one is built per block layout and shared
 * by every solver run on it, trial placements included.
 */
struct solver_geom {
    int cr, area, nregions, nlines;
    bool xtype;
    const block_layout *blocks;
    std::vector<int> regsq;        /* region k's squares at k * cr */
    std::vector<int> sqreg;        /* per square: its regions, 5 slots */
    std::vector<int> nsqreg;
    std::vector<int> sqx, sqy;
    std::vector<uint64_t> regmask; /* per square, 2 words: bit k for region k */
    /* Lines (rows, columns, then diagonals) against blocks, at
     * line * cr + block: the positions of the line inside the block and
     * the positions of the block on the line. meets lists the blocks
     * each line shares a square with, in increasing order. */
    std::vector<uint32_t> line_in_blk, blk_on_line;
    std::vector<int> meets, meetstart;
    /* Bit sets over the squares (bit i of word i / 64), W words each. */
    int W;
    std::vector<uint64_t> regbits;   /* per region */
    /* Per square: its regions in the order the forcing chains look at
     * them (column, row, block, diagonals). */
    std::vector<int> chain_regs;     /* 5 slots per square */
    std::vector<int> nchain_regs;
    /* Per square: the other squares of its regions, each once. */
    std::vector<int> peers, peerstart;

    solver_geom(int cr, const block_layout *blocks, bool xtype);
    const int *region(int k) const { return &regsq[(size_t)k * cr]; }
    bool in_region(int sq, int k) const
    {
        return (regmask[(size_t)sq * 2 + (size_t)(k >> 6)] >> (k & 63)) & 1;
    }
};

solver_geom::solver_geom(int cr_, const block_layout *blocks_, bool xtype_)
    : cr(cr_), area(cr_ * cr_), xtype(xtype_), blocks(blocks_)
{
    nregions = 3 * cr + (xtype ? 2 : 0);
    nlines = 2 * cr + (xtype ? 2 : 0);
    assert(nregions <= 128);
    regsq.assign((size_t)nregions * cr, 0);
    sqreg.assign((size_t)area * 5, -1);
    nsqreg.assign((size_t)area, 0);
    regmask.assign((size_t)area * 2, 0);
    auto add = [&](int k, int idx, int sq) {
        regsq[(size_t)k * cr + idx] = sq;
        sqreg[(size_t)sq * 5 + nsqreg[(size_t)sq]++] = k;
        regmask[(size_t)sq * 2 + (size_t)(k >> 6)] |= 1ULL << (k & 63);
    };
    sqx.resize((size_t)area);
    sqy.resize((size_t)area);
    for (int y = 0; y < cr; y++)
        for (int x = 0; x < cr; x++) {
            add(y, x, y * cr + x);
            sqx[(size_t)(y * cr + x)] = x;
            sqy[(size_t)(y * cr + x)] = y;
        }
    for (int x = 0; x < cr; x++)
        for (int y = 0; y < cr; y++)
            add(cr + x, y, y * cr + x);
    for (int b = 0; b < cr; b++)
        for (int j = 0; j < cr; j++)
            add(2 * cr + b, j, blocks->blocks[b][j]);
    if (xtype) {
        for (int j = 0; j < cr; j++)
            add(3 * cr, j, j * (cr + 1));
        for (int j = 0; j < cr; j++)
            add(3 * cr + 1, j, j * cr + cr - 1 - j);
    }

    line_in_blk.assign((size_t)nlines * cr, 0);
    blk_on_line.assign((size_t)nlines * cr, 0);
    meetstart.assign((size_t)nlines + 1, 0);
    for (int li = 0; li < nlines; li++) {
        int k = li < 2 * cr ? li : li + cr;
        const int *sqs = region(k);
        for (int m = 0; m < cr; m++)
            line_in_blk[(size_t)li * cr + (size_t)blocks->whichblock[sqs[m]]] |= 1u << m;
        for (int b = 0; b < cr; b++) {
            const int *bsq = region(2 * cr + b);
            for (int m = 0; m < cr; m++)
                if (in_region(bsq[m], k))
                    blk_on_line[(size_t)li * cr + b] |= 1u << m;
        }
        meetstart[(size_t)li] = (int)meets.size();
        for (int b = 0; b < cr; b++)
            if (line_in_blk[(size_t)li * cr + b])
                meets.push_back(b);
    }
    meetstart[(size_t)nlines] = (int)meets.size();

    W = (area + 63) / 64;
    assert(W <= 16);
    regbits.assign((size_t)nregions * W, 0);
    for (int k = 0; k < nregions; k++)
        for (int m = 0; m < cr; m++) {
            int sq = region(k)[m];
            regbits[(size_t)k * W + (size_t)(sq >> 6)] |= 1ULL << (sq & 63);
        }
    chain_regs.assign((size_t)area * 5, 0);
    nchain_regs.assign((size_t)area, 0);
    for (int t = 0; t < area; t++) {
        int tx = sqx[(size_t)t], ty = sqy[(size_t)t];
        int *regs = &chain_regs[(size_t)t * 5];
        int nregs = 0;
        regs[nregs++] = cr + tx;
        regs[nregs++] = ty;
        regs[nregs++] = 2 * cr + blocks->whichblock[t];
        if (xtype) {
            if (tx == ty)
                regs[nregs++] = 3 * cr;
            if (tx + ty == cr - 1)
                regs[nregs++] = 3 * cr + 1;
        }
        nchain_regs[(size_t)t] = nregs;
    }

    peerstart.assign((size_t)area + 1, 0);
    std::vector<int> seen((size_t)area, -1);
    for (int t = 0; t < area; t++) {
        peerstart[(size_t)t] = (int)peers.size();
        seen[(size_t)t] = t;
        for (int j = 0; j < nsqreg[(size_t)t]; j++) {
            const int *sqs = region(sqreg[(size_t)t * 5 + j]);
            for (int m = 0; m < cr; m++)
                if (seen[(size_t)sqs[m]] != t) {
                    seen[(size_t)sqs[m]] = t;
                    peers.push_back(sqs[m]);
                }
        }
    }
    peerstart[(size_t)area] = (int)peers.size();
}

class usage {
  public:
    usage(const solver_geom &geom, const block_layout *kblocks,
          const unsigned char *grid, const int *kgrid);
    /* Solves as far as the limits allow; gives the difficulty. */
    int run(difficulty_result *dlev);
    std::vector<unsigned char> grid;

  private:
    const solver_geom &G;
    int cr, area;
    bool xtype, killer;
    uint32_t full;
    const block_layout *blocks, *kblocks_in;
    const int *kgrid_in;
    std::vector<unsigned char> givens;

    std::vector<uint32_t> cand;  /* bit n: digit n still possible */
    int nregions;
    std::vector<uint32_t> used;  /* per region: digits placed */
    std::vector<uint32_t> cage_used;  /* per cage as written: digits placed */
    const int *sqreg, *nsqreg, *sqx, *sqy;
    /* Set elimination gives the same answer for the same matrix, so the
     * last matrix that gave nothing is kept per region and per digit. */
    std::vector<uint32_t> set_memo;
    std::vector<char> set_memo_ok;

    solver_cages cages, extra;
    /* Room for a mask per block square or per digit and row, kept off the
     * stack because trial placements nest one solver inside another. */
    std::vector<uint32_t> scratch;
    /*
     * Counters of changes to the grid (placements) and to the solver's
     * cages (squares leaving them, splits). The killer steps that work
     * only from the grid and the cages are done again only after one of
     * them changed since they last did nothing: the same grid and cages
     * would give the same nothing, and the same extra cages.
     */
    unsigned grid_ver = 0, cage_ver = 0;
    unsigned filled_seen_grid = ~0u, filled_seen_cage = ~0u;
    unsigned sums_seen_grid = ~0u, sums_seen_cage = ~0u;

    int row_region(int y) const { return y; }
    int col_region(int x) const { return cr + x; }
    int blk_region(int b) const { return 2 * cr + b; }
    int diag_region(int d) const { return 3 * cr + d; }
    const int *region(int k) const { return G.region(k); }
    bool in_region(int sq, int k) const { return G.in_region(sq, k); }
    int solver_set_memo(int slot, const uint32_t *rowmask, const int *rowsq,
                        bool by_digit, int n);

    bool solver_place(int i, int n);
    int solver_elim(int k);
    int intersect(int a, int b, int n);
    int solver_set(const uint32_t *rowmask, const int *rowsq, bool by_digit, int n);

    int killer_remove_filled();
    int filter_whole_cages(int *sqs, int n, int *total);
    void split_block(int c0, const int *sqs, int n, int sum);
    int killer_region_sums();
    int killer_minmax(solver_cages &cg, int k);
    int solver_killer_sums(solver_cages &cg, int k, bool real_cage);
    int forcing_chains();
    int recurse(difficulty_result *dlev);
};

usage::usage(const solver_geom &geom, const block_layout *kblocks,
             const unsigned char *grid_, const int *kgrid)
    : G(geom), cr(geom.cr), area(geom.area), xtype(geom.xtype),
      killer(kblocks != nullptr), blocks(geom.blocks), kblocks_in(kblocks),
      kgrid_in(kgrid)
{
    full = 0;
    for (int n = 1; n <= cr; n++)
        full |= 1u << n;
    grid.assign((size_t)area, 0);
    givens.assign(grid_, grid_ + area);
    cand.assign((size_t)area, full);

    nregions = G.nregions;
    used.assign((size_t)nregions, 0);
    scratch.assign((size_t)(cr + 1) * cr, 0);
    sqreg = G.sqreg.data();
    nsqreg = G.nsqreg.data();
    sqx = G.sqx.data();
    sqy = G.sqy.data();

    if (killer) {
        /* The cages are numbered by their first square and listed in
         * increasing order, exactly as a description reads them, so a
         * puzzle grades the same in the generator and once written. */
        int maxsq = 1;
        for (int b = 0; b < kblocks->nr_blocks; b++)
            maxsq = std::max(maxsq, kblocks->nr_squares[b]);
        assert(area <= 128);
        cages.init(area, 2 * area + 1, maxsq);
        std::vector<int> map((size_t)kblocks->nr_blocks, -1);
        for (int i = 0; i < area; i++) {
            int b = kblocks->whichblock[i];
            if (b < 0)
                continue;
            if (map[(size_t)b] < 0) {
                map[(size_t)b] = cages.n++;
                cages.sum[(size_t)map[(size_t)b]] = kgrid[i];
            }
            int k = map[(size_t)b];
            cages.squares(k)[cages.nr[(size_t)k]++] = i;
            cages.which[(size_t)i] = k;
            cages.add_bit(k, i);
        }
        cage_used.assign((size_t)kblocks->nr_blocks, 0);
        extra.init(area, std::max(area, 3 * cr), cr);
    }
}


/*
 * Fails, placing nothing, when n is already in the square's cage. The
 * cage as written is checked, not the solver's reshaped copy: its
 * deductions remove a digit from the rest of a cage only later, and
 * splitting a cage forgets that its parts must differ, so without this
 * a grid could be completed with a digit twice in a cage.
 */
bool usage::solver_place(int i, int n)
{
    uint32_t bit = 1u << n;
    assert(cand[(size_t)i] & bit);
    if (killer) {
        int b = kblocks_in->whichblock[i];
        if (b >= 0) {
            if (cage_used[(size_t)b] & bit)
                return false;
            cage_used[(size_t)b] |= bit;
        }
    }
    cand[(size_t)i] = bit;
    uint32_t *cd = cand.data();
    for (int j = G.peerstart[(size_t)i], je = G.peerstart[(size_t)i + 1]; j < je; j++)
        cd[G.peers[(size_t)j]] &= ~bit;
    for (int j = 0; j < nsqreg[(size_t)i]; j++)
        used[(size_t)sqreg[(size_t)i * 5 + j]] |= bit;
    grid[(size_t)i] = (unsigned char)n;
    grid_ver++;
    return true;
}

/*
 * Single positions in region k: each digit not yet placed there, in
 * increasing order, until one has no place left (-1) or only one, in an
 * empty square, where it is placed (1). Otherwise 0.
 */
int usage::solver_elim(int k)
{
    const int *sqs = region(k);
    uint32_t once = 0, twice = 0;
    for (int m = 0; m < cr; m++) {
        uint32_t c = cand[(size_t)sqs[m]];
        twice |= once & c;
        once |= c;
    }
    uint32_t todo = full & ~used[(size_t)k];
    uint32_t none = todo & ~once, single = todo & once & ~twice;
    uint32_t look = none | single;
    while (look) {
        int n = lowest_digit(look);
        look &= look - 1;
        uint32_t bit = 1u << n;
        if (none & bit)
            return -1;
        for (int m = 0; m < cr; m++) {
            int sq = sqs[m];
            if (cand[(size_t)sq] & bit) {
                if (grid[(size_t)sq] == 0) {
                    return solver_place(sq, n) ? 1 : -1;
                }
                break;
            }
        }
    }
    return 0;
}

/* If n can only go where regions a and b overlap, it leaves the rest of b. */
int usage::intersect(int a, int b, int n)
{
    uint32_t bit = 1u << n;
    const int *sa = region(a), *sb = region(b);
    bool any = false;
    for (int m = 0; m < cr; m++)
        if (cand[(size_t)sa[m]] & bit) {
            if (!in_region(sa[m], b))
                return 0;
            any = true;
        }
    if (!any)
        return 0;
    int ret = 0;
    for (int m = 0; m < cr; m++)
        if ((cand[(size_t)sb[m]] & bit) && !in_region(sb[m], a)) {
            cand[(size_t)sb[m]] &= ~bit;
            ret = 1;
        }
    return ret;
}

/*
 * Set elimination on a cr x cr matrix: rowmask[i] bit j says whether
 * column j is possible in row i. Rows are squares (columns digits) or,
 * when by_digit, grid rows for digit n (columns grid columns). If some k
 * columns can only be met by k rows, those rows hold nothing else.
 */
int usage::solver_set(const uint32_t *rowmask, const int *rowsq, bool by_digit, int n)
{
    int rows[MAX_SYMBOLS], cols[MAX_SYMBOLS];
    uint32_t coldrop = 0;
    int nr = 0;
    for (int i = 0; i < cr; i++) {
        uint32_t v = rowmask[i];
        if (v && !(v & (v - 1)))
            coldrop |= v;
        else
            rows[nr++] = i;
    }
    int nc = cr - popcount32(coldrop);
    if (nr != nc)
        return -1;
    int m = nr;
    if (m < 4)
        return 0;

    /* Column cols[j] becomes bit m-1-j, so counting upwards changes the
     * last column fastest. */
    uint32_t colbit[MAX_SYMBOLS];
    for (int j = 0, jj = 0; j < cr; j++)
        if (!(coldrop & (1u << j))) {
            cols[jj] = j;
            colbit[j] = 1u << (m - 1 - jj);
            jj++;
        }
    uint32_t crow[MAX_SYMBOLS];
    for (int i = 0; i < m; i++) {
        uint32_t v = 0;
        for (uint32_t b = rowmask[rows[i]] & ~coldrop; b; b &= b - 1)
            v |= colbit[__builtin_ctz(b)];
        crow[i] = v;
    }

    uint64_t limit = (uint64_t)1 << m;
    /* For a small matrix, the rows meeting a column set s are found for
     * every s in counting order from those of s less its lowest column;
     * the rows missing s are the rest. */
    const int TABLE_MAX = 12;
    static const std::array<unsigned char, 1 << TABLE_MAX> bitcount = [] {
        std::array<unsigned char, 1 << TABLE_MAX> t{};
        for (int v = 1; v < (1 << TABLE_MAX); v++)
            t[(size_t)v] = (unsigned char)(t[(size_t)(v >> 1)] + (v & 1));
        return t;
    }();
    uint16_t meet[1 << TABLE_MAX];
    bool table = m <= TABLE_MAX;
    if (table) {
        uint16_t colrows[MAX_SYMBOLS];
        for (int b = 0; b < m; b++) {
            uint16_t v = 0;
            for (int i = 0; i < m; i++)
                if (crow[i] & (1u << b))
                    v |= (uint16_t)(1u << i);
            colrows[b] = v;
        }
        meet[0] = 0;
        for (uint32_t s = 1; s < limit; s++)
            meet[s] = (uint16_t)(meet[s & (s - 1)] | colrows[__builtin_ctz(s)]);
    }
    for (uint64_t s64 = 1; s64 < limit; s64++) {
        uint32_t s = (uint32_t)s64;
        int k = table ? bitcount[s] : popcount32(s);
        if (k <= 1 || k >= m - 1)
            continue;
        int cnt = 0;
        if (table) {
            cnt = m - bitcount[meet[s]];
        } else {
            for (int i = 0; i < m; i++)
                if (!(crow[i] & s))
                    cnt++;
        }
        if (cnt > m - k)
            return -1;
        if (cnt < m - k)
            continue;
        int ret = 0;
        for (int i = 0; i < m; i++) {
            if (!(crow[i] & s))
                continue;
            uint32_t outside = crow[i] & ~s;
            if (!outside)
                continue;
            for (int j = 0; j < m; j++) {
                if (!(outside & (1u << (m - 1 - j))))
                    continue;
                int sq, digit;
                if (by_digit) {
                    sq = rowsq[rows[i]] + cols[j];
                    digit = n;
                } else {
                    sq = rowsq[rows[i]];
                    digit = cols[j] + 1;
                }
                cand[(size_t)sq] &= ~(1u << digit);
                ret = 1;
            }
        }
        if (ret)
            return 1;
    }
    return 0;
}

int usage::solver_set_memo(int slot, const uint32_t *rowmask, const int *rowsq,
                           bool by_digit, int n)
{
    if (set_memo_ok.empty()) {
        set_memo.assign((size_t)(nregions + cr) * cr, 0);
        set_memo_ok.assign((size_t)(nregions + cr), 0);
    }
    uint32_t *memo = set_memo.data() + (size_t)slot * cr;
    if (set_memo_ok[(size_t)slot] &&
        std::memcmp(memo, rowmask, (size_t)cr * sizeof(uint32_t)) == 0)
        return 0;
    int r = solver_set(rowmask, rowsq, by_digit, n);
    if (r == 0) {
        std::memcpy(memo, rowmask, (size_t)cr * sizeof(uint32_t));
        set_memo_ok[(size_t)slot] = 1;
    }
    return r;
}

/* Filled squares leave their cages; one-square cages are placed. */
int usage::killer_remove_filled()
{
    if (grid_ver == filled_seen_grid && cage_ver == filled_seen_cage)
        return 0;
    int ret = 0;
    for (int k = 0; k < cages.n; k++) {
        int *sqs = cages.squares(k);
        int &nr = cages.nr[(size_t)k];
        for (int i = nr - 1; i >= 0; i--) {
            int sq = sqs[i];
            int d = grid[(size_t)sq];
            if (!d)
                continue;
            if (d > cages.sum[(size_t)k])
                return -1;
            cages.sum[(size_t)k] -= d;
            for (int j = i; j + 1 < nr; j++)
                sqs[j] = sqs[j + 1];
            nr--;
            cages.which[(size_t)sq] = -1;
            cages.clear_bit(k, sq);
            cage_ver++;
            for (int j = 0; j < nr; j++)
                if (cand[(size_t)sqs[j]] & (1u << d)) {
                    cand[(size_t)sqs[j]] &= ~(1u << d);
                    ret = 1;
                }
        }
        /* An emptied cage whose digits fell short of its sum cannot be
         * right, however the squares were filled. */
        if (nr == 0 && cages.sum[(size_t)k] != 0)
            return -1;
    }
    for (int k = 0; k < cages.n; k++) {
        if (cages.nr[(size_t)k] != 1)
            continue;
        int sq = cages.squares(k)[0];
        int v = cages.sum[(size_t)k];
        if (v < 1 || v > cr || !(cand[(size_t)sq] & (1u << v)))
            return -1;
        if (!solver_place(sq, v))
            return -1;
        ret = 1;
    }
    if (ret == 0) {
        filled_seen_grid = grid_ver;
        filled_seen_cage = cage_ver;
    }
    return ret;
}

/*
 * Region sums: what a row, column or block still lacks, less the cages
 * lying wholly inside the rest, is the sum of the squares left over. Those
 * become a cage of their own (splitting the cage they came from when they
 * all lie in one), and a single square left over is placed.
 */
/*
 * Drops from the squares sqs[0..n) every cage lying wholly among them;
 * gives the number left (compacted into sqs) and takes the dropped cages'
 * sums off *total.
 */
int usage::filter_whole_cages(int *sqs, int n, int *total)
{
    /* Cages do not overlap, so whether one lies wholly among the squares
     * does not depend on the cages dropped before it, and one already
     * dropped no longer lies among what is left. */
    uint64_t rem[2] = {0, 0};
    for (int m = 0; m < n; m++)
        rem[sqs[m] >> 6] |= 1ULL << (sqs[m] & 63);
    for (int m = 0; m < n; m++) {
        int c = cages.which[(size_t)sqs[m]];
        if (c < 0)
            continue;
        const uint64_t *cb = &cages.bits[(size_t)c * 2];
        if ((cb[0] | cb[1]) && !(cb[0] & ~rem[0]) && !(cb[1] & ~rem[1])) {
            rem[0] &= ~cb[0];
            rem[1] &= ~cb[1];
            *total -= cages.sum[(size_t)c];
        }
    }
    int nleft = 0;
    for (int m = 0; m < n; m++)
        if ((rem[sqs[m] >> 6] >> (sqs[m] & 63)) & 1)
            sqs[nleft++] = sqs[m];
    return nleft;
}

/* Cage c0 gives the squares sqs[0..n) and their sum to a new cage. */
void usage::split_block(int c0, const int *sqs, int n, int sum)
{
    int nk = cages.n++;
    assert((size_t)cages.n <= cages.nr.size());
    cage_ver++;
    int *osq = cages.squares(c0);
    int &onr = cages.nr[(size_t)c0];
    int keep = 0;
    for (int j = 0; j < onr; j++) {
        bool moving = false;
        for (int m = 0; m < n; m++)
            if (sqs[m] == osq[j])
                moving = true;
        if (!moving)
            osq[keep++] = osq[j];
    }
    onr = keep;
    int *nsq = cages.squares(nk);
    for (int m = 0; m < n; m++) {
        nsq[m] = sqs[m];
        cages.which[(size_t)sqs[m]] = nk;
        cages.clear_bit(c0, sqs[m]);
        cages.add_bit(nk, sqs[m]);
    }
    cages.nr[(size_t)nk] = n;
    cages.sum[(size_t)nk] = sum;
    cages.sum[(size_t)c0] -= sum;
}

/*
 * Region sums: what a row, column or block still lacks, less the cages
 * lying wholly inside the rest, is the sum of the squares left over. Those
 * become a cage of their own (splitting the cage they came from when they
 * all lie in one), and a single square left over is placed.
 */
int usage::killer_region_sums()
{
    if (grid_ver == sums_seen_grid && cage_ver == sums_seen_cage)
        return 0;
    unsigned cage_ver0 = cage_ver;
    extra.n = 0;
    int total0 = cr * (cr + 1) / 2;
    int placed = 0;
    int left[MAX_SYMBOLS];

    for (int k = 0; k < 3 * cr; k++) {
        const int *reg = region(k);
        int total = total0, nrem = 0;
        for (int m = 0; m < cr; m++) {
            int sq = reg[m];
            if (grid[(size_t)sq])
                total -= grid[(size_t)sq];
            else
                left[nrem++] = sq;
        }
        int nleft = filter_whole_cages(left, nrem, &total);
        if (nleft == 0 || nleft == cr)
            continue;
        if (total <= 0)
            return -1;
        if (nleft == 1) {
            int sq = left[0];
            if (total > cr || !(cand[(size_t)sq] & (1u << total)))
                return -1;
            if (!solver_place(sq, total))
                return -1;
            placed = 1;
        }

        int c0 = cages.which[(size_t)left[0]];
        bool onecage = c0 >= 0;
        for (int m = 1; m < nleft && onecage; m++)
            if (cages.which[(size_t)left[m]] != c0)
                onecage = false;
        if (onecage) {
            split_block(c0, left, nleft, total);
        } else {
            int ne = extra.n++;
            assert((size_t)extra.n <= extra.nr.size());
            int *esq = extra.squares(ne);
            for (int m = 0; m < nleft; m++)
                esq[m] = left[m];
            extra.nr[(size_t)ne] = nleft;
            extra.sum[(size_t)ne] = total;
        }
    }
    if (!placed && cage_ver == cage_ver0) {
        sums_seen_grid = grid_ver;
        sums_seen_cage = cage_ver;
    }
    return placed;
}

/* A digit is impossible when even the extremes of the other squares
 * cannot bring the cage to its sum. */
int usage::killer_minmax(solver_cages &cg, int k)
{
    const int *sqs = cg.squares(k);
    int nr = cg.nr[(size_t)k], sum = cg.sum[(size_t)k];
    if (nr == 0)
        return 0;
    int tmin = 0, tmax = 0;
    for (int i = 0; i < nr; i++) {
        uint32_t c = cand[(size_t)sqs[i]];
        if (!c)
            return -1;
        tmin += lowest_digit(c);
        tmax += highest_digit(c);
    }
    /* Square i keeps the digits d with sum - max <= d <= sum - min, min and
     * max taken over the other squares as they stand. */
    int ret = 0;
    for (int i = 0; i < nr; i++) {
        uint32_t c = cand[(size_t)sqs[i]];
        int lo_i = lowest_digit(c), hi_i = highest_digit(c);
        int lo = std::max(1, sum - (tmax - hi_i));
        int hi = std::min(cr, sum - (tmin - lo_i));
        uint32_t keep = 0;
        if (lo <= hi)
            keep = (uint32_t)(((uint64_t)2 << hi) - 1) & ~((1u << lo) - 1);
        uint32_t nc = c & keep;
        if (nc == c)
            continue;
        if (!nc)
            return -1;
        cand[(size_t)sqs[i]] = nc;
        ret = 1;
        tmin += lowest_digit(nc) - lo_i;
        tmax += highest_digit(nc) - hi_i;
    }
    return ret;
}

/* Only the digits of some way of making the sum can be in the cage. */
int usage::solver_killer_sums(solver_cages &cg, int k, bool real_cage)
{
    const int *sqs = cg.squares(k);
    int nr = cg.nr[(size_t)k], sum = cg.sum[(size_t)k];
    if (nr < 2 || nr > 4)
        return 0;
    if (!real_cage) {
        /* Distinct digits are only certain inside one region. */
        bool ok = false;
        for (int j = 0; j < nsqreg[(size_t)sqs[0]] && !ok; j++) {
            int reg = sqreg[(size_t)sqs[0] * 5 + j];
            if (reg >= 3 * cr)
                continue;
            bool all = true;
            for (int i = 1; i < nr && all; i++)
                if (!in_region(sqs[i], reg))
                    all = false;
            ok = all;
        }
        if (!ok)
            return 0;
    }
    const unsigned int *table;
    int len;
    if (nr == 2) {
        if (sum < 3 || sum > 17)
            return -1;
        table = sum_bits2[sum];
        len = MAX_2SUMS;
    } else if (nr == 3) {
        if (sum < 6 || sum > 24)
            return -1;
        table = sum_bits3[sum];
        len = MAX_3SUMS;
    } else {
        if (sum < 10 || sum > 30)
            return -1;
        table = sum_bits4[sum];
        len = MAX_4SUMS;
    }
    uint32_t possible = 0;
    for (int e = 0; e < len && table[e]; e++) {
        bool ok = true;
        for (int i = 0; i < nr && ok; i++)
            if (!(cand[(size_t)sqs[i]] & table[e]))
                ok = false;
        if (ok)
            possible |= table[e];
    }
    if (!possible)
        return -1;
    int ret = 0;
    for (int i = 0; i < nr; i++)
        if (cand[(size_t)sqs[i]] & ~possible) {
            cand[(size_t)sqs[i]] &= possible;
            ret = 1;
        }
    return ret;
}

/*
 * Forcing chains: suppose a two-candidate square is not n; follow the
 * consequences through other two-candidate squares. Any square that would
 * then lose n, and also sees the start square, loses n either way.
 */
int usage::forcing_chains()
{
    /*
     * A square's regions are looked at in turn and each region's squares
     * in increasing order, so a square met again in a later region is
     * passed over: it was either labelled then, or left as it was (the
     * only change made to an unlabelled square takes away the very digit
     * that led there). Bit sets give the squares worth visiting at once.
     */
    const int W = G.W;
    std::vector<uint64_t> has((size_t)(cr + 1) * W, 0); /* per digit: squares with it */
    std::vector<uint64_t> sees((size_t)W), labelled((size_t)W);
    std::vector<int> label((size_t)area), queue((size_t)area);
    uint32_t *cd = cand.data();
    /* Filled squares are left out: one has a single candidate, so it is
     * never labelled, and a start square that sees it cannot have its
     * digit, so no digit is ever taken from it either. */
    for (int u = 0; u < area; u++)
        if (!grid[(size_t)u])
            for (uint32_t c = cd[u]; c; c &= c - 1)
                has[(size_t)lowest_digit(c) * W + (size_t)(u >> 6)] |= 1ULL << (u & 63);
    auto regbits = [&](int k) { return G.regbits.data() + (size_t)k * W; };

    uint64_t todo[16], part[16]; /* 961 squares at most */
    for (int s = 0; s < area; s++) {
        if (grid[(size_t)s] || popcount32(cd[s]) != 2)
            continue;
        std::fill(sees.begin(), sees.end(), 0);
        const int *sregs = &G.chain_regs[(size_t)s * 5];
        for (int rg = 0; rg < G.nchain_regs[(size_t)s]; rg++) {
            const uint64_t *rb = regbits(sregs[rg]);
            for (int w = 0; w < W; w++)
                sees[(size_t)w] |= rb[w];
        }

        uint32_t cs = cd[s];
        for (int n = 1; n <= cr; n++) {
            if (!(cs & (1u << n)))
                continue;
            std::fill(labelled.begin(), labelled.end(), 0);
            labelled[(size_t)(s >> 6)] |= 1ULL << (s & 63);
            label[(size_t)s] = lowest_digit(cs & ~(1u << n));
            int head = 0, tail = 0;
            queue[(size_t)tail++] = s;
            int ret = 0;
            while (head < tail) {
                int t = queue[(size_t)head++];
                int v = label[(size_t)t];
                uint32_t vbit = 1u << v;
                const uint64_t *hv = has.data() + (size_t)v * W;
                bool any = false;
                for (int w = 0; w < W; w++) {
                    todo[w] = hv[w] & ~labelled[(size_t)w];
                    any |= todo[w] != 0;
                }
                if (!any)
                    continue;
                const int *tregs = &G.chain_regs[(size_t)t * 5];
                int ntregs = G.nchain_regs[(size_t)t];
                for (int rg = 0; rg < ntregs; rg++) {
                    const uint64_t *rb = regbits(tregs[rg]);
                    for (int w = 0; w < W; w++) {
                        part[w] = todo[w] & rb[w];
                        todo[w] &= ~rb[w];
                    }
                    for (int w = 0; w < W; w++) {
                        for (uint64_t bits = part[w]; bits; bits &= bits - 1) {
                            int u = w * 64 + __builtin_ctzll(bits);
                            uint32_t cu = cd[u];
                            if (popcount32(cu) == 2) {
                                labelled[(size_t)w] |= 1ULL << (u & 63);
                                label[(size_t)u] = lowest_digit(cu & ~vbit);
                                queue[(size_t)tail++] = u;
                            }
                            if (v == n && ((sees[(size_t)w] >> (u & 63)) & 1)) {
                                cd[u] &= ~(1u << n);
                                has[(size_t)n * W + (size_t)w] &= ~(1ULL << (u & 63));
                                ret = 1;
                            }
                        }
                    }
                }
            }
            if (ret)
                return 1;
        }
    }
    return 0;
}

/* Trial placement in the most constrained square, looking for exactly
 * one solution. */
int usage::recurse(difficulty_result *dlev)
{
    int best = -1, bestn = cr + 1;
    for (int i = 0; i < area; i++) {
        if (grid[(size_t)i])
            continue;
        int c = popcount32(cand[(size_t)i]);
        if (c < bestn) {
            best = i;
            bestn = c;
        }
    }
    if (best < 0 || bestn < 2)
        return DIFF_IMPOSSIBLE;

    int nsol = 0;
    std::vector<unsigned char> solution;
    for (int n = 1; n <= cr; n++) {
        if (!(cand[(size_t)best] & (1u << n)))
            continue;
        std::vector<unsigned char> g = grid;
        g[(size_t)best] = (unsigned char)n;
        usage sub(G, kblocks_in, g.data(), kgrid_in);
        difficulty_result sd = *dlev;
        int ret = sub.run(&sd);
        if (ret == DIFF_AMBIGUOUS)
            return DIFF_AMBIGUOUS;
        if (ret <= DIFF_RECURSIVE) {
            if (++nsol > 1)
                return DIFF_AMBIGUOUS;
            solution = sub.grid;
            dlev->killer_diff = std::max(dlev->killer_diff, sd.killer_diff);
        }
    }
    if (nsol == 0)
        return DIFF_IMPOSSIBLE;
    grid = solution;
    return DIFF_RECURSIVE;
}

int usage::run(difficulty_result *dlev)
{
    int maxdiff = dlev->maxdiff, maxk = dlev->max_killer_diff;
    int diff = DIFF_BLOCK, kdiff = DIFF_KSINGLE;
    dlev->killer_diff = DIFF_KSINGLE;

    /* Contradictory givens (possible in a typed description) make an
     * unsolvable puzzle, not a broken solver. */
    for (int i = 0; i < area; i++) {
        int n = givens[(size_t)i];
        if (!n)
            continue;
        if (n > cr || !(cand[(size_t)i] & (1u << n)) || !solver_place(i, n)) {
            dlev->diff = DIFF_IMPOSSIBLE;
            return DIFF_IMPOSSIBLE;
        }
    }

    int r;
    for (;;) {
        /* Single position in a block. */
        for (int b = 0; b < cr; b++) {
            r = solver_elim(blk_region(b));
            if (r < 0)
                goto impossible;
            if (r > 0)
                goto cont;
        }

        if (killer) {
            r = killer_remove_filled();
            if (r < 0)
                goto impossible;
            if (r > 0)
                goto cont;

            if (maxk >= DIFF_KINTERSECT) {
                r = killer_region_sums();
                if (r < 0)
                    goto impossible;
                if (r > 0) {
                    kdiff = std::max(kdiff, (int)DIFF_KINTERSECT);
                    goto cont;
                }
            }
            if (maxk >= DIFF_KMINMAX) {
                for (int k = 0; k < cages.n; k++) {
                    r = killer_minmax(cages, k);
                    if (r < 0)
                        goto impossible;
                    if (r > 0) {
                        kdiff = std::max(kdiff, (int)DIFF_KMINMAX);
                        goto cont;
                    }
                }
                for (int k = 0; k < extra.n; k++) {
                    r = killer_minmax(extra, k);
                    if (r < 0)
                        goto impossible;
                    if (r > 0) {
                        kdiff = std::max(kdiff, (int)DIFF_KMINMAX);
                        goto cont;
                    }
                }
            }
            if (maxk >= DIFF_KSUMS) {
                for (int k = 0; k < cages.n; k++) {
                    r = solver_killer_sums(cages, k, true);
                    if (r < 0)
                        goto impossible;
                    if (r > 0) {
                        kdiff = std::max(kdiff, (int)DIFF_KSUMS);
                        goto cont;
                    }
                }
                for (int k = 0; k < extra.n; k++) {
                    r = solver_killer_sums(extra, k, false);
                    if (r < 0)
                        goto impossible;
                    if (r > 0) {
                        kdiff = std::max(kdiff, (int)DIFF_KINTERSECT);
                        goto cont;
                    }
                }
            }
        }

        if (maxdiff < DIFF_SIMPLE)
            break;

        /* Single position in a row, a column or a diagonal. */
        for (int k = 0; k < nregions; k++) {
            if (k >= 2 * cr && k < 3 * cr)
                continue;
            r = solver_elim(k);
            if (r < 0)
                goto impossible;
            if (r > 0) {
                diff = std::max(diff, (int)DIFF_SIMPLE);
                goto cont;
            }
        }

        /* Single candidate in a square. */
        for (int i = 0; i < area; i++) {
            if (grid[(size_t)i])
                continue;
            int c = popcount32(cand[(size_t)i]);
            if (c == 0)
                goto impossible;
            if (c == 1) {
                if (!solver_place(i, lowest_digit(cand[(size_t)i])))
                    goto impossible;
                diff = std::max(diff, (int)DIFF_SIMPLE);
                goto cont;
            }
        }

        if (maxdiff < DIFF_INTERSECT)
            break;

        /* Intersections of rows, columns and diagonals with blocks. */
        {
            uint32_t *bc = scratch.data();
            for (int b = 0; b < cr; b++) {
                const int *bs = region(blk_region(b));
                for (int m = 0; m < cr; m++)
                    bc[b * cr + m] = cand[(size_t)bs[m]];
            }
            for (int li = 0; li < G.nlines; li++) {
                int k = li < 2 * cr ? li : li + cr;
                const int *ka = region(k);
                uint32_t ac[MAX_SYMBOLS];
                for (int m = 0; m < cr; m++)
                    ac[m] = cand[(size_t)ka[m]];
                for (int j = G.meetstart[(size_t)li]; j < G.meetstart[(size_t)li + 1]; j++) {
                    int b = G.meets[(size_t)j];
                    int kb = blk_region(b);
                    /* Candidates in the overlap and in each region's rest,
                     * to find the first digit intersect() would act on. */
                    uint32_t ina = G.line_in_blk[(size_t)(li * cr + b)];
                    uint32_t onb = G.blk_on_line[(size_t)(li * cr + b)];
                    uint32_t both = 0, aonly = 0, bonly = 0;
                    const uint32_t *bcb = bc + b * cr;
                    for (int m = 0; m < cr; m++) {
                        if (ina & (1u << m))
                            both |= ac[m];
                        else
                            aonly |= ac[m];
                        if (!(onb & (1u << m)))
                            bonly |= bcb[m];
                    }
                    uint32_t todo = full & ~(used[(size_t)k] | used[(size_t)kb]);
                    uint32_t act = todo & both & ((~aonly & bonly) | (~bonly & aonly));
                    if (act) {
                        int n = lowest_digit(act);
                        if (intersect(k, kb, n) || intersect(kb, k, n)) {
                            diff = std::max(diff, (int)DIFF_INTERSECT);
                            goto cont;
                        }
                        assert(!"intersection masks disagree");
                    }
                }
            }
        }

        if (maxdiff < DIFF_SET)
            break;

        /* Set elimination in each block, row, column and diagonal. */
        {
            static const int kinds[4] = {2, 0, 1, 3};
            for (int kk = 0; kk < 4; kk++) {
                int kind = kinds[kk];
                int nk = kind == 3 ? (xtype ? 2 : 0) : cr;
                for (int j = 0; j < nk; j++) {
                    int k = kind * cr + j;
                    const int *sqs = region(k);
                    uint32_t rowmask[MAX_SYMBOLS];
                    for (int m = 0; m < cr; m++)
                        rowmask[m] = cand[(size_t)sqs[m]] >> 1;
                    r = solver_set_memo(k, rowmask, sqs, false, 0);
                    if (r < 0)
                        goto impossible;
                    if (r > 0) {
                        diff = std::max(diff, (int)DIFF_SET);
                        goto cont;
                    }
                }
            }
        }

        if (maxdiff < DIFF_EXTREME)
            break;

        /* Set elimination on each digit's rows and columns. Nothing
         * changes until one of them acts, so all the matrices are read
         * off the candidates at once. */
        {
        uint32_t *digmask = scratch.data();
        int rowsq[MAX_SYMBOLS];
        std::fill(scratch.begin(), scratch.end(), 0);
        for (int y = 0; y < cr; y++) {
            rowsq[y] = y * cr;
            for (int x = 0; x < cr; x++)
                for (uint32_t c = cand[(size_t)(y * cr + x)] & full; c; c &= c - 1)
                    digmask[lowest_digit(c) * cr + y] |= 1u << x;
        }
        for (int n = 1; n <= cr; n++) {
            const uint32_t *rowmask = digmask + n * cr;
            r = solver_set_memo(nregions + n - 1, rowmask, rowsq, true, n);
            if (r < 0)
                goto impossible;
            if (r > 0) {
                diff = std::max(diff, (int)DIFF_EXTREME);
                goto cont;
            }
        }
        }

        if (forcing_chains()) {
            diff = std::max(diff, (int)DIFF_EXTREME);
            goto cont;
        }

        if (maxdiff >= DIFF_RECURSIVE &&
            std::find(grid.begin(), grid.end(), 0) != grid.end()) {
            dlev->killer_diff = kdiff;
            int ret = recurse(dlev);
            dlev->diff = ret;
            return ret;
        }
        break;

    cont:;
    }

    dlev->killer_diff = kdiff;
    for (int i = 0; i < area; i++)
        if (!grid[(size_t)i]) {
            dlev->diff = DIFF_IMPOSSIBLE;
            return DIFF_IMPOSSIBLE;
        }
    dlev->diff = diff;
    return diff;

impossible:
    dlev->killer_diff = kdiff;
    dlev->diff = DIFF_IMPOSSIBLE;
    return DIFF_IMPOSSIBLE;
}

int solver(const solver_geom &geom, const block_layout *kblocks,
           unsigned char *grid, const int *kgrid, difficulty_result *dlev)
{
    usage s(geom, kblocks, grid, kgrid);
    int ret = s.run(dlev);
    std::memcpy(grid, s.grid.data(), (size_t)geom.area);
    return ret;
}

int solver(int cr, const block_layout *blocks, const block_layout *kblocks,
           bool xtype, unsigned char *grid, const int *kgrid,
           difficulty_result *dlev)
{
    solver_geom geom(cr, blocks, xtype);
    return solver(geom, kblocks, grid, kgrid, dlev);
}

/* ---------------------------------------------------------------------- */
/* Completing a grid by randomised backtracking.                          */

/*
 * The grid filler works on bit sets over the squares still to fill, each
 * square's bit being its rank in the order of the random keys. Per digit
 * it keeps the squares where the digit is still allowed, and the number
 * of digits allowed in every square is kept bit-sliced (slice s holds bit
 * s of each square's count). Choosing the square with the fewest digits,
 * ties to the smallest key, is then a few word operations per slice
 * instead of a pass over every square, and placing a digit touches one
 * bit set instead of every peer of the square. WT and NT are the numbers
 * of words per bit set and of slices when known at compile time (0: use
 * W and nslices).
 */
template <int WT, int NT> struct gridgen_state {
    int cr, area;
    unsigned char *grid;
    int W;                          /* words per bit set */
    int nslices;
    std::vector<uint64_t> allowed;  /* digit n's set at n * W */
    std::vector<uint64_t> slices;   /* count bit s at s * W */
    std::vector<uint64_t> active;   /* the squares of spaces[0 .. nspaces-1] */
    std::vector<uint64_t> peerm;    /* square s's peers still to fill, at s * W */
    std::vector<uint64_t> undo;     /* bits taken by each placement, a stack */
    int undo_top;
    std::vector<int> rank;          /* per square, -1 for the first row */
    std::vector<int> sq_of_rank;
    std::vector<uint32_t> key_of_rank;
    std::vector<char> tie_next;     /* rank r + 1 has the same key as rank r */
    /* The list of squares to fill, in the order a linear search for the
     * best square walks it: with equal keys the square nearer the front
     * wins, so its order is kept exactly. */
    std::vector<int> spaces;
    std::vector<int> pos;           /* per square: its index in spaces */
    int nspaces;
    int steps;
    random_state *rs;

    int words() const { return WT ? WT : W; }
    int nslice() const { return NT ? NT : nslices; }

    /* Adds (up) or takes (down) one to the count of every square in d. */
    void count_change(const uint64_t *d, bool up)
    {
        const int nw = words(), ns = nslice();
        uint64_t *sl = slices.data();
        for (int w = 0; w < nw; w++) {
            uint64_t c = d[w];
            for (int s = 0; s < ns; s++) {
                uint64_t v = sl[s * nw + w];
                uint64_t t = (up ? v : ~v) & c;
                sl[s * nw + w] = v ^ c;
                c = t;
            }
        }
    }

    /* Placements are undone strictly in reverse order. */
    void set(int sq, int n, bool on)
    {
        const int nw = words();
        uint64_t *al = allowed.data() + (size_t)n * nw;
        if (on) {
            const uint64_t *pm = peerm.data() + (size_t)sq * nw;
            uint64_t *d = undo.data() + (size_t)undo_top * nw;
            undo_top++;
            for (int w = 0; w < nw; w++) {
                d[w] = al[w] & pm[w];
                al[w] &= ~d[w];
            }
            count_change(d, false);
        } else {
            undo_top--;
            const uint64_t *d = undo.data() + (size_t)undo_top * nw;
            for (int w = 0; w < nw; w++)
                al[w] |= d[w];
            count_change(d, true);
        }
        grid[sq] = (unsigned char)(on ? n : 0);
    }

    void swap_spaces(int a, int b)
    {
        int sa = spaces[(size_t)a], sb = spaces[(size_t)b];
        spaces[(size_t)a] = sb;
        spaces[(size_t)b] = sa;
        pos[(size_t)sb] = a;
        pos[(size_t)sa] = b;
    }

    bool gridgen_real()
    {
        if (nspaces == 0)
            return true;
        if (steps == 0)
            return false;
        steps--;

        const int nw = words();
        /* The squares with the fewest digits: going down the slices,
         * keep those with a 0 bit whenever any has one. */
        /* Bit sets have at most 15 words (961 squares). */
        uint64_t cand[WT ? WT : 16];
        for (int w = 0; w < nw; w++)
            cand[w] = active[(size_t)w];
        const uint64_t *slp = slices.data();
        for (int s = nslice() - 1; s >= 0; s--) {
            const uint64_t *sl = slp + (size_t)s * nw;
            uint64_t t[WT ? WT : 16], any = 0;
            for (int w = 0; w < nw; w++) {
                t[w] = cand[w] & ~sl[w];
                any |= t[w];
            }
            if (any)
                for (int w = 0; w < nw; w++)
                    cand[w] = t[w];
        }
        int r = 0;
        for (int w = 0; w < nw; w++)
            if (cand[w]) {
                r = w * 64 + __builtin_ctzll(cand[w]);
                break;
            }
        int sq = sq_of_rank[(size_t)r];
        /* Equal keys follow each other in rank order. */
        for (int r2 = r + 1; tie_next[(size_t)(r2 - 1)]; r2++) {
            int sq2 = sq_of_rank[(size_t)r2];
            if (((cand[r2 >> 6] >> (r2 & 63)) & 1) && pos[(size_t)sq2] < pos[(size_t)sq])
                sq = sq2;
        }
        swap_spaces(pos[(size_t)sq], nspaces - 1);
        nspaces--;
        r = rank[(size_t)sq];
        const int rw = r >> 6, rb = r & 63;
        active[(size_t)rw] &= ~(1ULL << rb);

        int digits[MAX_SYMBOLS];
        int nd = 0;
        const uint64_t *al = allowed.data() + rw;
        for (int n = 1; n <= cr; n++) {
            digits[nd] = n;
            nd += (int)((al[n * nw] >> rb) & 1);
        }
        shuffle(digits, nd, sizeof(*digits), rs);
        for (int i = 0; i < nd; i++) {
            set(sq, digits[i], true);
            if (gridgen_real())
                return true;
            set(sq, digits[i], false);
        }
        nspaces++;
        active[(size_t)rw] |= 1ULL << rb;
        return false;
    }

    bool run(int cr_, const block_layout *blocks, const block_layout *kblocks,
             bool xtype, unsigned char *grid_, random_state *rs_, int maxsteps,
             const int *digits, const uint32_t *keys)
    {
        cr = cr_;
        area = cr * cr;
        grid = grid_;
        rs = rs_;
        int nsp = area - cr;
        for (int i = cr; i < area; i++)
            spaces.push_back(i);
        /* Bits go by key order, equal keys by square. */
        sq_of_rank = spaces;
        std::sort(sq_of_rank.begin(), sq_of_rank.end(), [&](int a, int b) {
            return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
        });
        rank.assign((size_t)area, -1);
        key_of_rank.resize((size_t)nsp);
        for (int rk = 0; rk < nsp; rk++) {
            rank[(size_t)sq_of_rank[(size_t)rk]] = rk;
            key_of_rank[(size_t)rk] = keys[sq_of_rank[(size_t)rk]];
        }
        tie_next.assign((size_t)nsp, 0);
        for (int rk = 0; rk + 1 < nsp; rk++)
            tie_next[(size_t)rk] = key_of_rank[(size_t)rk + 1] == key_of_rank[(size_t)rk];
        pos.assign((size_t)area, -1);
        for (int j = 0; j < nsp; j++)
            pos[(size_t)spaces[(size_t)j]] = j;
        nspaces = nsp;

        W = std::max(1, (nsp + 63) / 64);
        nslices = 0;
        while ((1 << nslices) <= cr)
            nslices++;
        assert(W <= 16 && (!WT || WT == W) && (!NT || NT == nslices));
        auto setbit = [this](std::vector<uint64_t> &v, size_t row, int rk) {
            v[row * (size_t)W + (size_t)(rk >> 6)] |= 1ULL << (rk & 63);
        };
        active.assign((size_t)W, 0);
        for (int rk = 0; rk < nsp; rk++)
            setbit(active, 0, rk);
        allowed.assign((size_t)(cr + 1) * W, 0);
        for (int n = 1; n <= cr; n++)
            for (int w = 0; w < W; w++)
                allowed[(size_t)(n * W + w)] = active[(size_t)w];
        slices.assign((size_t)nslices * W, 0);
        for (int s = 0; s < nslices; s++)
            if (cr & (1 << s))
                for (int w = 0; w < W; w++)
                    slices[(size_t)(s * W + w)] = active[(size_t)w];
        undo.assign((size_t)area * W, 0);
        undo_top = 0;

        peerm.assign((size_t)area * W, 0);
        for (int sq = 0; sq < area; sq++) {
            int x = sq % cr, y = sq / cr;
            auto add = [&](int p) {
                if (p != sq && rank[(size_t)p] >= 0)
                    setbit(peerm, (size_t)sq, rank[(size_t)p]);
            };
            for (int i = 0; i < cr; i++)
                add(y * cr + i);
            for (int i = 0; i < cr; i++)
                add(i * cr + x);
            int b = blocks->whichblock[sq];
            for (int i = 0; i < blocks->nr_squares[b]; i++)
                add(blocks->blocks[b][i]);
            if (kblocks) {
                int k = kblocks->whichblock[sq];
                for (int i = 0; i < kblocks->nr_squares[k]; i++)
                    add(kblocks->blocks[k][i]);
            }
            if (xtype && x == y)
                for (int i = 0; i < cr; i++)
                    add(i * (cr + 1));
            if (xtype && x + y == cr - 1)
                for (int i = 0; i < cr; i++)
                    add(i * cr + cr - 1 - i);
        }

        for (int x = 0; x < cr; x++)
            set(x, digits[x], true);
        steps = maxsteps;
        return gridgen_real();
    }
};

bool gridgen(int cr, const block_layout *blocks, const block_layout *kblocks,
             bool xtype, unsigned char *grid, random_state *rs, int maxsteps)
{
    int area = cr * cr;
    std::memset(grid, 0, (size_t)area);

    /* Any permutation will do for the first row. */
    int digits[MAX_SYMBOLS];
    for (int i = 0; i < cr; i++)
        digits[i] = i + 1;
    shuffle(digits, cr, sizeof(*digits), rs);
    /* Every other square gets a random key for breaking ties. */
    std::vector<uint32_t> keys((size_t)area, 0);
    for (int i = cr; i < area; i++)
        keys[(size_t)i] = (uint32_t)random_bits(rs, 31);

    int W = std::max(1, (area - cr + 63) / 64);
    int nslices = 0;
    while ((1 << nslices) <= cr)
        nslices++;
#define GRIDGEN_RUN(wt, nt)                                                 \
    gridgen_state<wt, nt>().run(cr, blocks, kblocks, xtype, grid, rs, maxsteps, \
                                digits, keys.data())
    /* The grid sizes of the presets, and everything else. */
    if (W == 1 && nslices == 3)
        return GRIDGEN_RUN(1, 3);
    if (W == 2 && nslices == 4)
        return GRIDGEN_RUN(2, 4);
    if (W == 3 && nslices == 4)
        return GRIDGEN_RUN(3, 4);
    if (W == 4 && nslices == 5)
        return GRIDGEN_RUN(4, 5);
    return GRIDGEN_RUN(0, 0);
#undef GRIDGEN_RUN
}

/* Whether every row, column, block (and diagonal) holds each digit. */
bool check_valid(int cr, const block_layout *blocks, bool xtype,
                 const unsigned char *grid)
{
    uint32_t full = 0;
    for (int n = 1; n <= cr; n++)
        full |= 1u << n;
    std::vector<uint32_t> rows((size_t)cr, 0), cols((size_t)cr, 0), blks((size_t)cr, 0);
    uint32_t d0 = 0, d1 = 0;
    for (int y = 0; y < cr; y++)
        for (int x = 0; x < cr; x++) {
            int n = grid[y * cr + x];
            if (n < 1 || n > cr)
                return false;
            uint32_t bit = 1u << n;
            rows[(size_t)y] |= bit;
            cols[(size_t)x] |= bit;
            blks[(size_t)blocks->whichblock[y * cr + x]] |= bit;
            if (x == y)
                d0 |= bit;
            if (x + y == cr - 1)
                d1 |= bit;
        }
    for (int i = 0; i < cr; i++)
        if (rows[(size_t)i] != full || cols[(size_t)i] != full || blks[(size_t)i] != full)
            return false;
    if (xtype && (d0 != full || d1 != full))
        return false;
    return true;
}

/* ---------------------------------------------------------------------- */
/* Symmetry groups and killer cage layouts.                               */

int symmetries(int cr, int x, int y, int *out, int s)
{
    int xp = cr - 1 - x, yp = cr - 1 - y;
    int n = 0;
    auto add = [&](int ax, int ay) { out[n++] = ay * cr + ax; };
    add(x, y);
    switch (s) {
    case SYMM_ROT2:
        add(xp, yp);
        break;
    case SYMM_ROT4:
        add(yp, x);
        add(y, xp);
        add(xp, yp);
        break;
    case SYMM_REF2:
        add(xp, y);
        break;
    case SYMM_REF2D:
        add(y, x);
        break;
    case SYMM_REF4:
        add(xp, y);
        add(x, yp);
        add(xp, yp);
        break;
    case SYMM_REF4D:
        add(y, x);
        add(xp, yp);
        add(yp, xp);
        break;
    case SYMM_REF8:
        add(xp, y);
        add(x, yp);
        add(xp, yp);
        add(y, x);
        add(y, xp);
        add(yp, x);
        add(yp, xp);
        break;
    default:
        break;
    }
    return n;
}

/*
 * Joins block b into block a (or a into b: the lower number survives). The
 * last block moves into the freed slot so the numbers stay contiguous.
 */
void merge_blocks(block_layout *b, int n1, int n2)
{
    if (n1 > n2)
        std::swap(n1, n2);
    assert(b->nr_squares[n1] + b->nr_squares[n2] <= b->max_nr_squares);
    for (int i = 0; i < b->nr_squares[n2]; i++) {
        int sq = b->blocks[n2][i];
        b->blocks[n1][b->nr_squares[n1]++] = sq;
        b->whichblock[sq] = n1;
    }
    int last = b->nr_blocks - 1;
    if (n2 != last) {
        for (int i = 0; i < b->nr_squares[last]; i++) {
            int sq = b->blocks[last][i];
            b->blocks[n2][i] = sq;
            b->whichblock[sq] = n2;
        }
        b->nr_squares[n2] = b->nr_squares[last];
    }
    b->nr_squares[last] = 0;
    b->nr_blocks--;
}

bool can_merge_cages(const block_layout *b, int cr, const unsigned char *grid,
                     int sq1, int sq2)
{
    int n1 = b->whichblock[sq1], n2 = b->whichblock[sq2];
    if (n1 == n2)
        return false;
    if (b->nr_squares[n1] + b->nr_squares[n2] > cr)
        return false;
    uint32_t d1 = 0, d2 = 0;
    for (int i = 0; i < b->nr_squares[n1]; i++)
        d1 |= 1u << grid[b->blocks[n1][i]];
    for (int i = 0; i < b->nr_squares[n2]; i++)
        d2 |= 1u << grid[b->blocks[n2][i]];
    return !(d1 & d2);
}

/*
 * Merges two adjacent cages chosen at random around an interior square.
 * Gives false, drawing nothing, when no such merge is possible at all
 * (tiny grids, or every cage already full), where drawing would never end.
 */
bool merge_some_cages(block_layout *b, int cr, int, const unsigned char *grid,
                      random_state *rs)
{
    if (cr < 3)
        return false;
    bool any = false;
    for (int y = 0; y < cr - 2 && !any; y++)
        for (int x = 0; x < cr - 2 && !any; x++) {
            int sq1 = (y + 1) * cr + (x + 1);
            static const int dxs[4] = {-1, 1, 0, 0}, dys[4] = {0, 0, -1, 1};
            for (int d = 0; d < 4 && !any; d++) {
                int sq2 = (y + 1 + dys[d]) * cr + (x + 1 + dxs[d]);
                if (can_merge_cages(b, cr, grid, sq1, sq2))
                    any = true;
            }
        }
    if (!any)
        return false;

    for (;;) {
        int y = (int)(random_bits(rs, 20) % (unsigned long)(cr - 2));
        int x = (int)(random_bits(rs, 20) % (unsigned long)(cr - 2));
        int xy1 = (y + 1) * cr + (x + 1);
        int xy2;
        if (random_bits(rs, 1)) {
            int s = random_bits(rs, 1) ? +1 : -1;
            xy2 = xy1 + s * cr;
        } else {
            int s = random_bits(rs, 1) ? +1 : -1;
            xy2 = xy1 + s;
        }
        if (!can_merge_cages(b, cr, grid, xy1, xy2))
            continue;
        merge_blocks(b, b->whichblock[xy1], b->whichblock[xy2]);
        return true;
    }
}

/* Starting cages: mostly dominoes, with single squares only when the
 * difficulty allows them. */
block_layout *gen_killer_cages(int cr, random_state *rs, bool remove_singletons)
{
    int area = cr * cr;
    /* Merged singletons can make a cage larger than cr; such a layout
     * cannot be filled and is thrown away, but it must be representable. */
    block_layout *b = alloc_layout(cr, 1, area, area, area);
    for (int i = 0; i < area; i++)
        b->whichblock[i] = -1;
    int nb = 0;
    auto newcage = [&](int sq) {
        b->nr_squares[nb] = 0;
        b->blocks[nb][b->nr_squares[nb]++] = sq;
        b->whichblock[sq] = nb;
        return nb++;
    };
    auto addto = [&](int cage, int sq) {
        b->blocks[cage][b->nr_squares[cage]++] = sq;
        b->whichblock[sq] = cage;
    };

    int threshold = remove_singletons ? 4 : 1;
    for (int x = 0; x < area; x++) {
        if (b->whichblock[x] >= 0)
            continue;
        int cage = newcage(x);
        int k = (int)random_bits(rs, 4);
        if (x + 1 < area && k >= threshold) {
            int col = x % cr, row = x / cr;
            int partner;
            if (col == cr - 1 || b->whichblock[x + 1] >= 0) {
                if (row + 1 >= cr)
                    continue;
                partner = x + cr;
            } else if (row + 1 < cr) {
                partner = random_bits(rs, 1) ? x + 1 : x + cr;
            } else {
                partner = x + 1;
            }
            addto(cage, partner);
        }
    }
    b->nr_blocks = nb;

    if (remove_singletons) {
        for (int n = 0; n < b->nr_blocks; n++) {
            if (b->nr_squares[n] > 1)
                continue;
            int sq = b->blocks[n][0];
            int other;
            if (sq == area - 1)
                other = sq - 1;
            else if (sq % cr != cr - 1 && (sq / cr == cr - 1 || random_bits(rs, 1) == 0))
                other = sq + 1;
            else
                other = sq + cr;
            merge_blocks(b, b->whichblock[sq], b->whichblock[other]);
            /* The merged block may have moved into slot n: look again. */
            n--;
        }
    }
    return b;
}

/* ---------------------------------------------------------------------- */
/* Description encoding.                                                  */

void encode_grid(std::string &out, const int *grid, int area)
{
    int run = 0;
    bool lastnum = false;
    for (int i = 0; i <= area; i++) {
        int n = i < area ? grid[i] : -1;
        if (n == 0) {
            run++;
            continue;
        }
        while (run > 0) {
            int c = std::min(run, 26);
            out += (char)('a' + c - 1);
            run -= c;
            lastnum = false;
        }
        if (n > 0) {
            if (lastnum)
                out += '_';
            out += std::to_string(n);
            lastnum = true;
        }
    }
}

/* The internal edges: vertical ones row by row, then horizontal ones
 * column by column. */
void edge_squares(int cr, int e, int *a, int *b)
{
    int half = cr * (cr - 1);
    if (e < half) {
        int y = e / (cr - 1), x = e % (cr - 1);
        *a = y * cr + x;
        *b = y * cr + x + 1;
    } else {
        e -= half;
        int x = e / (cr - 1), y = e % (cr - 1);
        *a = y * cr + x;
        *b = (y + 1) * cr + x;
    }
}

void encode_layout(std::string &out, int cr, const int *whichblock)
{
    int nedges = 2 * cr * (cr - 1);
    int run = 0;
    for (int e = 0; e <= nedges; e++) {
        bool line = true;
        if (e < nedges) {
            int a, b;
            edge_squares(cr, e, &a, &b);
            line = whichblock[a] != whichblock[b];
        }
        if (!line) {
            run++;
            continue;
        }
        while (run > 25) {
            out += 'z';
            run -= 25;
        }
        out += run ? (char)('a' + run - 1) : '_';
        run = 0;
    }
}

/*
 * Reads a grid section (clues or cage sums) up to a comma or the end.
 * Numbers must lie in 1..maxval. Gives null or the first fault.
 */
const char *parse_grid(const char **pp, int area, int maxval, int *out)
{
    const char *p = *pp;
    int pos = 0;
    while (*p && *p != ',') {
        char ch = *p;
        if (ch >= 'a' && ch <= 'z') {
            int run = ch - 'a' + 1;
            if (run > area - pos)
                return "Too much data to fit in grid";
            for (int i = 0; i < run; i++)
                if (out)
                    out[pos + i] = 0;
            pos += run;
            p++;
        } else if (ch == '_') {
            p++;
        } else if (ch >= '0' && ch <= '9') {
            bool leading_zero = ch == '0';
            long long v = 0;
            while (*p >= '0' && *p <= '9') {
                if (v <= 1000000)
                    v = v * 10 + (*p - '0');
                p++;
            }
            if (leading_zero || v < 1 || v > maxval)
                return "Out-of-range number in game description";
            if (pos >= area)
                return "Too much data to fit in grid";
            if (out)
                out[pos] = (int)v;
            pos++;
        } else {
            return "Invalid character in game description";
        }
    }
    if (pos < area)
        return "Not enough data to fill grid";
    *pp = p;
    return nullptr;
}

/*
 * Reads a block or cage layout up to a comma or the end, checking that it
 * has between minblocks and maxblocks blocks of minsize to maxsize squares.
 * When labels is given it receives each square's block, numbered in
 * order of first square.
 */
const char *parse_layout(const char **pp, int cr, int minsize, int maxsize,
                         int minblocks, int maxblocks, int *labels)
{
    int area = cr * cr;
    int nedges = 2 * cr * (cr - 1);
    const char *p = *pp;
    std::vector<int> dsf((size_t)area);
    dsf_init(dsf.data(), area);
    int pos = 0;
    bool bad = false;
    while (*p && *p != ',') {
        char ch = *p++;
        int c;
        bool line;
        if (ch == '_') {
            c = 0;
            line = true;
        } else if (ch >= 'a' && ch <= 'y') {
            c = ch - 'a' + 1;
            line = true;
        } else if (ch == 'z') {
            c = 25;
            line = false;
        } else {
            return "Invalid character in game description";
        }
        if (bad)
            continue;
        if (c > nedges - pos) {
            bad = true; /* a non-line edge where there is none */
            continue;
        }
        for (int i = 0; i < c; i++) {
            int a, b;
            edge_squares(cr, pos + i, &a, &b);
            dsf_merge(dsf.data(), a, b);
        }
        pos += c;
        if (line) {
            if (pos > nedges)
                bad = true;
            else
                pos++;
        }
    }
    if (bad || pos != nedges + 1)
        return "Not enough data in block structure specification";

    std::vector<int> canon((size_t)area), size((size_t)area, 0);
    int nblocks = 0;
    for (int i = 0; i < area; i++) {
        canon[(size_t)i] = dsf_canonify(dsf.data(), i);
        if (size[(size_t)canon[(size_t)i]]++ == 0)
            nblocks++;
    }
    for (int i = 0; i < area; i++)
        if (size[(size_t)canon[(size_t)i]] > maxsize)
            return "A jigsaw block is too big";
    if (nblocks > maxblocks)
        return "Too many distinct jigsaw blocks";
    if (nblocks < minblocks)
        return "Not enough distinct jigsaw blocks";
    for (int i = 0; i < area; i++)
        if (size[(size_t)canon[(size_t)i]] < minsize)
            return "A jigsaw block is too small";
    if (labels)
        for (int i = 0; i < area; i++)
            labels[i] = canon[(size_t)i];
    *pp = p;
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

const struct {
    const char *title;
    game_params params;
} ninegrid_presets[] = {
    {"2x2 Trivial", {2, 2, SYMM_ROT2, DIFF_BLOCK, DIFF_KMINMAX, false, false}},
    {"2x3 Basic", {2, 3, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"3x3 Trivial", {3, 3, SYMM_ROT2, DIFF_BLOCK, DIFF_KMINMAX, false, false}},
    {"3x3 Basic", {3, 3, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"3x3 Basic X", {3, 3, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, true, false}},
    {"3x3 Intermediate", {3, 3, SYMM_ROT2, DIFF_INTERSECT, DIFF_KMINMAX, false, false}},
    {"3x3 Advanced", {3, 3, SYMM_ROT2, DIFF_SET, DIFF_KMINMAX, false, false}},
    {"3x3 Advanced X", {3, 3, SYMM_ROT2, DIFF_SET, DIFF_KMINMAX, true, false}},
    {"3x3 Extreme", {3, 3, SYMM_ROT2, DIFF_EXTREME, DIFF_KMINMAX, false, false}},
    {"3x3 Unreasonable", {3, 3, SYMM_ROT2, DIFF_RECURSIVE, DIFF_KMINMAX, false, false}},
    {"3x3 Killer", {3, 3, SYMM_NONE, DIFF_BLOCK, DIFF_KINTERSECT, false, true}},
    {"9 Jigsaw Basic", {9, 1, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"9 Jigsaw Basic X", {9, 1, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, true, false}},
    {"9 Jigsaw Advanced", {9, 1, SYMM_ROT2, DIFF_SET, DIFF_KMINMAX, false, false}},
    {"3x4 Basic", {3, 4, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
    {"4x4 Basic", {4, 4, SYMM_ROT2, DIFF_SIMPLE, DIFF_KMINMAX, false, false}},
};

const char *const symm_names =
    ":None:2-way rotation:4-way rotation:2-way mirror:"
    "2-way diagonal mirror:4-way mirror:4-way diagonal mirror:8-way mirror";
const char *const diff_names =
    ":Trivial:Basic:Intermediate:Advanced:Extreme:Unreasonable";

}  // namespace

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->c = ret->r = 3;
    ret->xtype = false;
    ret->killer = false;
    ret->symmetry = SYMM_ROT2;
    ret->diff = DIFF_BLOCK;
    ret->killer_diff = DIFF_KINTERSECT;
    return ret;
}

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(ninegrid_presets) / sizeof(ninegrid_presets[0])))
        return false;
    *name = dupstr(ninegrid_presets[i].title);
    game_params *ret = snew(game_params);
    *ret = ninegrid_presets[i].params;
    *params = ret;
    return true;
}

static void free_params(game_params *params)
{
    sfree(params);
}

static void decode_params(game_params *ret, const char *string)
{
    bool seen_r = false;

    ret->c = ret->r = atoi_sat(string);
    ret->xtype = false;
    ret->killer = false;
    while (*string >= '0' && *string <= '9')
        string++;
    if (*string == 'x') {
        string++;
        ret->r = atoi_sat(string);
        seen_r = true;
        while (*string >= '0' && *string <= '9')
            string++;
    }
    while (*string) {
        if (*string == 'j') {
            string++;
            if (seen_r)
                ret->c = mul_sat(ret->c, ret->r);
            ret->r = 1;
        } else if (*string == 'x') {
            string++;
            ret->xtype = true;
        } else if (*string == 'k') {
            string++;
            ret->killer = true;
        } else if (*string == 'r' || *string == 'm') {
            int sn;
            char sc = *string++;
            bool sd = false;
            if (sc == 'm' && *string == 'd') {
                sd = true;
                string++;
            }
            sn = atoi_sat(string);
            while (*string >= '0' && *string <= '9')
                string++;
            if (sc == 'm' && sn == 8 && !sd)
                ret->symmetry = SYMM_REF8;
            if (sc == 'm' && sn == 4)
                ret->symmetry = sd ? SYMM_REF4D : SYMM_REF4;
            if (sc == 'm' && sn == 2)
                ret->symmetry = sd ? SYMM_REF2D : SYMM_REF2;
            if (sc == 'r' && sn == 4 && !sd)
                ret->symmetry = SYMM_ROT4;
            if (sc == 'r' && sn == 2 && !sd)
                ret->symmetry = SYMM_ROT2;
        } else if (*string == 'a') {
            string++;
            ret->symmetry = SYMM_NONE;
        } else if (*string == 'd') {
            string++;
            switch (*string) {
            case 't': ret->diff = DIFF_BLOCK; string++; break;
            case 'b': ret->diff = DIFF_SIMPLE; string++; break;
            case 'i': ret->diff = DIFF_INTERSECT; string++; break;
            case 'a': ret->diff = DIFF_SET; string++; break;
            case 'e': ret->diff = DIFF_EXTREME; string++; break;
            case 'u': ret->diff = DIFF_RECURSIVE; string++; break;
            default: break;
            }
        } else {
            string++;
        }
    }
}

static char *encode_params(const game_params *params, bool full)
{
    char str[160];
    int len;
    if (params->r > 1)
        len = std::snprintf(str, sizeof(str), "%dx%d", params->c, params->r);
    else
        len = std::snprintf(str, sizeof(str), "%dj", params->c);
    std::string ret(str, (size_t)len);
    if (params->xtype)
        ret += 'x';
    if (params->killer)
        ret += 'k';
    if (full) {
        static const char *const symm[NSYMM] = {"a", "", "r4", "m2", "md2", "m4", "md4", "m8"};
        static const char *const diff[6] = {"", "db", "di", "da", "de", "du"};
        if (params->symmetry >= 0 && params->symmetry < NSYMM)
            ret += symm[params->symmetry];
        if (params->diff >= 0 && params->diff < 6)
            ret += diff[params->diff];
    }
    return dupstr(ret.c_str());
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(8, config_item);
    char buf[80];

    ret[0].name = "Columns of sub-blocks";
    ret[0].type = C_STRING;
    std::snprintf(buf, sizeof(buf), "%d", params->c);
    ret[0].sval = dupstr(buf);
    ret[0].ival = 0;

    ret[1].name = "Rows of sub-blocks";
    ret[1].type = C_STRING;
    std::snprintf(buf, sizeof(buf), "%d", params->r);
    ret[1].sval = dupstr(buf);
    ret[1].ival = 0;

    ret[2].name = "\"X\" (require every number in each main diagonal)";
    ret[2].type = C_BOOLEAN;
    ret[2].sval = nullptr;
    ret[2].ival = params->xtype;

    ret[3].name = "Jigsaw (irregularly shaped sub-blocks)";
    ret[3].type = C_BOOLEAN;
    ret[3].sval = nullptr;
    ret[3].ival = (params->r == 1);

    ret[4].name = "Killer (digit sums)";
    ret[4].type = C_BOOLEAN;
    ret[4].sval = nullptr;
    ret[4].ival = params->killer;

    ret[5].name = "Symmetry";
    ret[5].type = C_CHOICES;
    ret[5].sval = const_cast<char *>(symm_names);
    ret[5].ival = params->symmetry;

    ret[6].name = "Difficulty";
    ret[6].type = C_CHOICES;
    ret[6].sval = const_cast<char *>(diff_names);
    ret[6].ival = params->diff;

    ret[7].name = nullptr;
    ret[7].type = C_END;
    ret[7].sval = nullptr;
    ret[7].ival = 0;

    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->c = atoi_sat(cfg[0].sval);
    ret->r = atoi_sat(cfg[1].sval);
    ret->xtype = cfg[2].ival != 0;
    if (cfg[3].ival) {
        ret->c = mul_sat(ret->c, ret->r);
        ret->r = 1;
    }
    ret->killer = cfg[4].ival != 0;
    ret->symmetry = std::min(std::max(cfg[5].ival, 0), NSYMM - 1);
    ret->diff = std::min(std::max(cfg[6].ival, 0), (int)DIFF_RECURSIVE);
    ret->killer_diff = DIFF_KINTERSECT;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (params->c < 2)
        return "Both dimensions must be at least 2";
    /* r = 1 is the jigsaw form; anything lower is no grid at all. */
    if (params->r < 1)
        return "Both dimensions must be at least 2";
    if (params->c > 255 || params->r > 255)
        return "Dimensions greater than 255 are not supported";
    if (params->c * params->r > MAX_SYMBOLS)
        return "Unable to support more than 31 distinct symbols in a puzzle";
    if (params->killer && params->c * params->r > 9)
        return "Killer puzzle dimensions must be smaller than 10.";
    if (full) {
        /* No grid this small has both diagonals full, and two-square
         * cages in a 2x2 grid always sum to 3, so such puzzles cannot be
         * made; a description of one is still accepted. */
        if (params->xtype && params->c * params->r < 4)
            return "X puzzles must be at least 4 squares wide";
        if (params->killer && params->c * params->r < 3)
            return "Killer puzzles must be at least 3 squares wide";
        /* Past these the generator can run for minutes: the harder
         * levels retry far more grids, and jigsaw blocks take many tries
         * each. A description of any of them is still accepted. */
        int n = params->c * params->r;
        bool jigsaw = params->r == 1;
        if (params->killer && params->diff >= DIFF_RECURSIVE)
            return "Killer puzzles must be at most Extreme difficulty";
        if (jigsaw && n > 12)
            return "Jigsaw puzzles must be at most 12 squares wide";
        /* A tiny jigsaw grid never needs the hard deductions, so every
         * try is refused until the generator's patience runs out. */
        if (jigsaw && params->diff >= DIFF_SET && n < 5)
            return "Jigsaw puzzles above Intermediate difficulty must be at least 5 squares wide";
        if (jigsaw && params->diff >= DIFF_RECURSIVE && n > 11)
            return "Unreasonable jigsaw puzzles must be at most 11 squares wide";
        if (params->diff >= DIFF_RECURSIVE && n > 16)
            return "Unreasonable puzzles must be at most 16 squares wide";
        if (params->diff >= DIFF_EXTREME && n > 20)
            return "Extreme puzzles must be at most 20 squares wide";
        if (params->diff >= DIFF_SET && n > 25)
            return "Advanced puzzles must be at most 25 squares wide";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                            */

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **aux, bool)
{
    int c = params->c, r = params->r, cr = c * r;
    int area = cr * cr;
    int diff = params->diff, kdiff = params->killer_diff;

    min_digit_to_input = 1;
    max_digit_to_input = cr;
    precompute_sum_bits();

    /* A 2x2 grid is too small for any harder deduction. */
    if (c == 2 && r == 2)
        diff = DIFF_BLOCK;

    /* Some small grids can never need the harder techniques (a 4x4
     * jigsaw never needs set elimination, for one). Rather than search for
     * ever, settle for one level less after a run of misses far longer
     * than any reachable difficulty takes. */
    int misses = 0;
    auto miss = [&]() {
        if (++misses >= MAX_MISSES && diff > DIFF_BLOCK) {
            diff--;
            misses = 0;
        }
    };

    std::vector<unsigned char> grid((size_t)area), grid2((size_t)area);
    std::vector<int> kgrid((size_t)area, 0);
    block_layout *blocks = nullptr, *kblocks = nullptr;

    for (;;) {
        free_layout(blocks);
        free_layout(kblocks);
        blocks = kblocks = nullptr;

        if (r == 1) {
            int *dsf = divvy_rectangle(cr, cr, cr, rs);
            blocks = alloc_layout(cr, 1, area, cr, cr);
            std::vector<int> label((size_t)area);
            for (int i = 0; i < area; i++)
                label[(size_t)i] = dsf_canonify(dsf, i);
            int nb = layout_from_labels(blocks, label.data());
            assert(nb == cr);
            sfree(dsf);
        } else {
            blocks = regular_blocks(c, r);
        }

        if (params->killer)
            kblocks = gen_killer_cages(cr, rs, kdiff > DIFF_KSINGLE);

        if (!gridgen(cr, blocks, kblocks, params->xtype, grid.data(), rs, area * area))
            continue;
        solver_geom geom(cr, blocks, params->xtype);

        if (params->killer) {
            /* Grow the cages until their sums alone make exactly the
             * wanted puzzle. */
            block_layout *best = nullptr, *lasteasy = nullptr;
            int nfail = 0;
            bool restart = false;
            for (;;) {
                std::fill(kgrid.begin(), kgrid.end(), 0);
                for (int b = 0; b < kblocks->nr_blocks; b++) {
                    int first = area, sum = 0;
                    for (int i = 0; i < kblocks->nr_squares[b]; i++) {
                        int sq = kblocks->blocks[b][i];
                        first = std::min(first, sq);
                        sum += grid[(size_t)sq];
                    }
                    kgrid[(size_t)first] = sum;
                }
                std::fill(grid2.begin(), grid2.end(), 0);
                difficulty_result dlev = {diff, kdiff, 0, 0};
                solver(geom, kblocks, grid2.data(), kgrid.data(), &dlev);
                if (dlev.diff == diff && dlev.killer_diff == kdiff) {
                    free_layout(best);
                    best = dup_layout(kblocks);
                    nfail = 0;
                } else if (dlev.diff > diff) {
                    if (++nfail >= 50)
                        break;
                    if (best) {
                        free_layout(kblocks);
                        kblocks = dup_layout(best);
                    } else if (lasteasy) {
                        free_layout(kblocks);
                        kblocks = dup_layout(lasteasy);
                    } else {
                        restart = true;
                        break;
                    }
                } else {
                    free_layout(lasteasy);
                    lasteasy = dup_layout(kblocks);
                }
                if (!merge_some_cages(kblocks, cr, area, grid.data(), rs))
                    break;
            }
            free_layout(lasteasy);
            if (restart || !best) {
                free_layout(best);
                miss();
                continue;
            }
            free_layout(kblocks);
            kblocks = best;
            std::fill(kgrid.begin(), kgrid.end(), 0);
            for (int b = 0; b < kblocks->nr_blocks; b++) {
                int first = area, sum = 0;
                for (int i = 0; i < kblocks->nr_squares[b]; i++) {
                    int sq = kblocks->blocks[b][i];
                    first = std::min(first, sq);
                    sum += grid[(size_t)sq];
                }
                kgrid[(size_t)first] = sum;
            }
            std::fill(grid2.begin(), grid2.end(), 0);
            break;
        }

        /* Remove clues in symmetric groups while the puzzle stays within
         * the difficulty. */
        std::vector<int> locs;
        int group[8];
        for (int y = 0; y < cr; y++)
            for (int x = 0; x < cr; x++) {
                int n = symmetries(cr, x, y, group, params->symmetry);
                int lowest = *std::min_element(group, group + n);
                if (lowest == y * cr + x)
                    locs.push_back(y * cr + x);
            }
        shuffle(locs.data(), (int)locs.size(), sizeof(int), rs);
        grid2 = grid;
        std::vector<unsigned char> trial((size_t)area);
        for (int sq : locs) {
            int n = symmetries(cr, sq % cr, sq / cr, group, params->symmetry);
            trial = grid2;
            for (int j = 0; j < n; j++)
                trial[(size_t)group[j]] = 0;
            difficulty_result dlev = {diff, kdiff, 0, 0};
            solver(geom, nullptr, trial.data(), nullptr, &dlev);
            if (dlev.diff <= diff)
                for (int j = 0; j < n; j++)
                    grid2[(size_t)group[j]] = 0;
        }
        trial = grid2;
        difficulty_result dlev = {diff, kdiff, 0, 0};
        solver(geom, nullptr, trial.data(), nullptr, &dlev);
        if (dlev.diff == diff)
            break;
        miss();
    }

    std::string desc;
    {
        std::vector<int> g((size_t)area);
        for (int i = 0; i < area; i++)
            g[(size_t)i] = grid2[(size_t)i];
        encode_grid(desc, g.data(), area);
    }
    if (r == 1) {
        desc += ',';
        encode_layout(desc, cr, blocks->whichblock);
    }
    if (params->killer) {
        desc += ',';
        encode_layout(desc, cr, kblocks->whichblock);
        desc += ',';
        encode_grid(desc, kgrid.data(), area);
    }

    std::string sol = "S";
    for (int i = 0; i < area; i++) {
        if (i)
            sol += ',';
        sol += std::to_string(grid[(size_t)i]);
    }
    if (aux)
        *aux = dupstr(sol.c_str());

    free_layout(blocks);
    free_layout(kblocks);
    return dupstr(desc.c_str());
}

/* ---------------------------------------------------------------------- */
/* Descriptions and positions.                                            */

static const char *validate_desc(const game_params *params, const char *desc)
{
    int cr = params->c * params->r, area = cr * cr;
    const char *p = desc;
    const char *err = parse_grid(&p, area, cr, nullptr);
    if (err)
        return err;
    if (params->r == 1) {
        if (*p != ',')
            return "Expected jigsaw block structure in game description";
        p++;
        err = parse_layout(&p, cr, cr, cr, cr, cr, nullptr);
        if (err)
            return err;
    }
    if (params->killer) {
        if (*p != ',')
            return "Expected killer block structure in game description";
        p++;
        err = parse_layout(&p, cr, 2, cr, cr, area, nullptr);
        if (err)
            return err;
        if (*p != ',')
            return "Expected killer clue grid in game description";
        p++;
        err = parse_grid(&p, area, cr * area, nullptr);
        if (err)
            return err;
    }
    if (*p)
        return "Unexpected data at end of game description";
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int c = params->c, r = params->r, cr = c * r, area = cr * cr;
    game_state *state = snew(game_state);

    /* A puzzle loaded from a save file or typed in never went through
     * generation, which is where the digit range is otherwise set. */
    min_digit_to_input = 1;
    max_digit_to_input = cr;

    state->cr = cr;
    state->xtype = params->xtype;
    state->killer = params->killer;
    state->grid = snewn(area, unsigned char);
    state->pencil = snewn(area * cr, unsigned char);
    std::memset(state->pencil, 0, (size_t)area * cr);
    state->immutable = snewn(area, unsigned char);
    state->cage_sums = nullptr;
    state->kblocks = nullptr;
    state->completed = state->solve_used = false;

    std::vector<int> g((size_t)area);
    const char *p = desc;
    const char *err = parse_grid(&p, area, cr, g.data());
    assert(!err);
    for (int i = 0; i < area; i++) {
        state->grid[i] = (unsigned char)g[(size_t)i];
        state->immutable[i] = g[(size_t)i] != 0;
    }

    std::vector<int> label((size_t)area);
    if (r == 1) {
        assert(*p == ',');
        p++;
        err = parse_layout(&p, cr, cr, cr, cr, cr, label.data());
        assert(!err);
        state->blocks = alloc_layout(cr, 1, area, cr, cr);
        layout_from_labels(state->blocks, label.data());
    } else {
        state->blocks = regular_blocks(c, r);
    }

    if (params->killer) {
        assert(*p == ',');
        p++;
        err = parse_layout(&p, cr, 2, cr, cr, area, label.data());
        assert(!err);
        state->kblocks = alloc_layout(cr, 1, area, cr, area);
        layout_from_labels(state->kblocks, label.data());
        assert(*p == ',');
        p++;
        state->cage_sums = snewn(area, int);
        err = parse_grid(&p, area, cr * area, state->cage_sums);
        assert(!err);
    }
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int cr = state->cr, area = cr * cr;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->blocks->refcount++;
    if (ret->kblocks)
        ret->kblocks->refcount++;
    ret->grid = snewn(area, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)area);
    if (state->cage_sums) {
        ret->cage_sums = snewn(area, int);
        std::memcpy(ret->cage_sums, state->cage_sums, (size_t)area * sizeof(int));
    }
    ret->pencil = snewn(area * cr, unsigned char);
    std::memcpy(ret->pencil, state->pencil, (size_t)area * cr);
    ret->immutable = snewn(area, unsigned char);
    std::memcpy(ret->immutable, state->immutable, (size_t)area);
    return ret;
}

static void free_game(game_state *state)
{
    free_layout(state->blocks);
    free_layout(state->kblocks);
    sfree(state->grid);
    sfree(state->cage_sums);
    sfree(state->pencil);
    sfree(state->immutable);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *,
                        const char *aux, const char **error)
{
    if (aux)
        return dupstr(aux);

    int cr = orig->cr, area = cr * cr;
    precompute_sum_bits();
    std::vector<unsigned char> grid(orig->grid, orig->grid + area);
    difficulty_result dlev = {DIFF_RECURSIVE, DIFF_KINTERSECT, 0, 0};
    solver(cr, orig->blocks, orig->kblocks, orig->xtype, grid.data(), orig->cage_sums,
           &dlev);
    if (dlev.diff == DIFF_IMPOSSIBLE) {
        *error = "No solution exists for this puzzle";
        return nullptr;
    }
    if (dlev.diff == DIFF_AMBIGUOUS) {
        *error = "Multiple solutions exist for this puzzle";
        return nullptr;
    }
    std::string ret = "S";
    for (int i = 0; i < area; i++) {
        if (i)
            ret += ',';
        ret += std::to_string(grid[(size_t)i]);
    }
    return dupstr(ret.c_str());
}

static bool game_can_format_as_text_now(const game_params *params)
{
    return !params->killer;
}

static char *game_text_format(const game_state *state)
{
    int cr = state->cr;
    const block_layout *b = state->blocks;
    bool jigsaw = b->r == 1;
    int hstep = jigsaw ? 1 : b->r; /* squares between column boundaries */
    int vstep = jigsaw ? 1 : b->c; /* rows between separator lines */
    const int *wb = b->whichblock;

    int nbound = (cr - 1) / hstep;
    int linelen = cr + (cr - 1) + 2 * nbound + 1;
    int nsep = (cr - 1) / vstep;
    int total = (cr + nsep) * linelen;

    std::string out;
    out.reserve((size_t)total);
    for (int y = 0; y < cr; y++) {
        for (int x = 0; x < cr; x++) {
            int n = state->grid[y * cr + x];
            if (n)
                out += digit_char(n);
            else if (state->xtype && (x == y || x + y == cr - 1))
                out += '_';
            else
                out += '.';
            if (x + 1 < cr) {
                out += ' ';
                if ((x + 1) % hstep == 0) {
                    out += wb[y * cr + x] != wb[y * cr + x + 1] ? '|' : ' ';
                    out += ' ';
                }
            }
        }
        out += '\n';
        if (y + 1 < cr && (y + 1) % vstep == 0) {
            for (int x = 0; x < cr; x++) {
                char fill = wb[y * cr + x] != wb[(y + 1) * cr + x] ? '-' : ' ';
                out += fill;
                if (x + 1 < cr) {
                    out += fill;
                    if ((x + 1) % hstep == 0) {
                        int tl = wb[y * cr + x], tr = wb[y * cr + x + 1];
                        int bl = wb[(y + 1) * cr + x], br = wb[(y + 1) * cr + x + 1];
                        char j;
                        if (tl == tr && bl == br && tl == bl)
                            j = ' ';
                        else if (tl == bl && tr == br)
                            j = '|';
                        else if (tl == tr && bl == br)
                            j = '-';
                        else
                            j = '+';
                        out += j;
                        out += wb[y * cr + x + 1] != wb[(y + 1) * cr + x + 1] ? '-' : ' ';
                    }
                }
            }
            out += '\n';
        }
    }
    assert((int)out.size() == total);
    return dupstr(out.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->sel_x = ui->sel_y = 0;
    ui->sel_pencil = ui->sel_shown = ui->sel_by_keys = false;
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui);
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    int cr = newstate->cr;
    /* A pencil-mode selection made with the pointer is useless once the
     * square is filled (for instance by undo or redo). */
    if (ui->sel_shown && ui->sel_pencil && !ui->sel_by_keys && ui->sel_x < cr && ui->sel_y < cr &&
        newstate->grid[ui->sel_y * cr + ui->sel_x] != 0)
        ui->sel_shown = false;
    if (oldstate && !oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        game_completed();
}

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int cr = state->cr;
    button &= ~KEYMOD_MASK;

    if (button == LEFT_BUTTON || button == RIGHT_BUTTON) {
        int ts = ds->tilesize;
        if (ts <= 0)
            return nullptr;
        int tx = (x + ts - ts / 2) / ts - 1;
        int ty = (y + ts - ts / 2) / ts - 1;
        if (x + ts - ts / 2 < 0 || y + ts - ts / 2 < 0 || tx < 0 || tx >= cr ||
            ty < 0 || ty >= cr)
            return nullptr;
        int sq = ty * cr + tx;
        if (button == LEFT_BUTTON) {
            if (state->immutable[sq]) {
                ui->sel_shown = false;
            } else if (tx == ui->sel_x && ty == ui->sel_y && ui->sel_shown && !ui->sel_pencil) {
                ui->sel_shown = false;
            } else {
                ui->sel_x = tx;
                ui->sel_y = ty;
                ui->sel_shown = true;
                ui->sel_pencil = false;
            }
        } else {
            if (state->grid[sq]) {
                ui->sel_shown = false;
            } else if (tx == ui->sel_x && ty == ui->sel_y && ui->sel_shown && ui->sel_pencil) {
                ui->sel_shown = false;
            } else {
                ui->sel_x = tx;
                ui->sel_y = ty;
                ui->sel_shown = true;
                ui->sel_pencil = true;
            }
        }
        ui->sel_by_keys = false;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->sel_x, &ui->sel_y, cr, cr, false);
        ui->sel_shown = true;
        ui->sel_by_keys = true;
        return MOVE_UI_UPDATE;
    }

    if (!ui->sel_shown)
        return nullptr;

    if (IS_CURSOR_SELECT(button)) {
        ui->sel_pencil = !ui->sel_pencil;
        ui->sel_by_keys = true;
        return MOVE_UI_UPDATE;
    }

    int n = -1;
    if (button >= '1' && button <= '9')
        n = button - '0';
    else if (button >= 'a' && button <= 'z')
        n = button - 'a' + 10;
    else if (button >= 'A' && button <= 'Z')
        n = button - 'A' + 10;
    else if (button == '0' || button == '\b' || button == 127 || button == MIDDLE_BUTTON)
        n = 0;
    if (n < 0 || n > cr)
        return nullptr;

    int sq = ui->sel_y * cr + ui->sel_x;
    if (state->immutable[sq])
        return nullptr;
    if (ui->sel_pencil && state->grid[sq])
        return nullptr;

    char buf[80];
    std::snprintf(buf, sizeof(buf), "%c%d,%d,%d",
                  (ui->sel_pencil && n > 0) ? 'P' : 'R', ui->sel_x, ui->sel_y, n);
    if (!ui->sel_by_keys)
        ui->sel_shown = false;
    return dupstr(buf);
}

namespace {

/* A decimal number of at most a few digits; false when there is none. */
bool read_number(const char **pp, int *out)
{
    const char *p = *pp;
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= 1000000)
            v = v * 10 + (*p - '0');
        p++;
    }
    *out = (int)std::min(v, 1000001LL);
    *pp = p;
    return true;
}

}  // namespace

static game_state *execute_move(const game_state *from, const char *move)
{
    int cr = from->cr, area = cr * cr;

    if (move[0] == 'S') {
        const char *p = move + 1;
        std::vector<unsigned char> g((size_t)area);
        for (int i = 0; i < area; i++) {
            if (i > 0) {
                if (*p != ',')
                    return nullptr;
                p++;
            }
            int n;
            if (!read_number(&p, &n) || n < 1 || n > cr)
                return nullptr;
            g[(size_t)i] = (unsigned char)n;
        }
        if (*p)
            return nullptr;
        game_state *ret = dup_game(from);
        std::memcpy(ret->grid, g.data(), (size_t)area);
        ret->completed = ret->solve_used = true;
        return ret;
    }

    if (move[0] == 'R' || move[0] == 'P') {
        const char *p = move + 1;
        int x, y, n;
        if (!read_number(&p, &x) || *p++ != ',' || !read_number(&p, &y) ||
            *p++ != ',' || !read_number(&p, &n) || *p)
            return nullptr;
        if (x < 0 || x >= cr || y < 0 || y >= cr || n < 0 || n > cr)
            return nullptr;
        int sq = y * cr + x;
        game_state *ret = dup_game(from);
        if (move[0] == 'P' && n > 0) {
            ret->pencil[sq * cr + n - 1] ^= 1;
        } else {
            ret->grid[sq] = (unsigned char)n;
            std::memset(ret->pencil + sq * cr, 0, (size_t)cr);
            if (!ret->completed && check_valid(cr, ret->blocks, ret->xtype, ret->grid))
                ret->completed = true;
        }
        return ret;
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    int cr = params->c * params->r;
    *x = *y = cr * tilesize + 2 * (tilesize / 2) + 1;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    float bg[3];
    frontend_default_colour(fe, bg);
    auto set = [&](int c, float r, float g, float b) {
        ret[c * 3 + 0] = r;
        ret[c * 3 + 1] = g;
        ret[c * 3 + 2] = b;
    };
    set(COL_BACKGROUND, bg[0], bg[1], bg[2]);
    set(COL_XDIAGONALS, 0.9F * bg[0], 0.9F * bg[1], 0.9F * bg[2]);
    set(COL_GRID, 0.0F, 0.0F, 0.0F);
    set(COL_CLUE, 0.0F, 0.0F, 0.0F);
    set(COL_USER, 0.0F, 0.6F * bg[1], 0.0F);
    set(COL_HIGHLIGHT, 0.78F * bg[0], 0.78F * bg[1], 0.78F * bg[2]);
    set(COL_ERROR, 1.0F, 0.0F, 0.0F);
    set(COL_PENCIL, 0.5F * bg[0], 0.5F * bg[1], bg[2]);
    set(COL_KILLER, 0.5F * bg[0], 0.5F * bg[1], 0.1F * bg[2]);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int cr = state->cr, area = cr * cr;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->cr = cr;
    ds->xtype = state->xtype;
    ds->tilesize = 0;
    ds->grid = snewn(area, unsigned char);
    std::memset(ds->grid, cr + 2, (size_t)area);
    ds->pencil = snewn(area * cr, unsigned char);
    std::memset(ds->pencil, 0, (size_t)area * cr);
    ds->highlight = snewn(area, int);
    for (int i = 0; i < area; i++)
        ds->highlight[i] = 0;
    /* One count per digit of every row, column, block and diagonal. */
    ds->counters = snewn((3 * cr + 2) * (cr + 1), int);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->grid);
    sfree(ds->pencil);
    sfree(ds->highlight);
    sfree(ds->counters);
    sfree(ds);
}

/* Cage sums stay readable on small tiles: never below this height. */
static int cage_sum_font(int ts)
{
    return std::min(std::max(ts / 4, 10), ts / 2);
}

/* What a cage sum takes off the top of its square. */
static int cage_sum_height(int ts)
{
    return cage_sum_font(ts) * 4 / 5 + 2;
}

static void draw_number(drawing *dr, game_drawstate *ds, const game_state *state,
                        int x, int y, int hl)
{
    int cr = ds->cr, ts = ds->tilesize;
    int border = ts / 2;
    int gx = ts >= 64 ? ts / 32 : 1;
    const int *wb = state->blocks->whichblock;
    int sq = y * cr + x;

    int tx = border + x * ts + 1 + gx, ty = border + y * ts + 1 + gx;
    int tw = ts - 1 - 2 * gx, th = tw;

    auto sameblock = [&](int dx, int dy) {
        int nx = x + dx, ny = y + dy;
        return nx >= 0 && nx < cr && ny >= 0 && ny < cr && wb[ny * cr + nx] == wb[sq];
    };

    int cx = tx, cy = ty, cw = tw, ch = th;
    if (sameblock(-1, 0)) {
        cx -= gx;
        cw += gx;
    }
    if (sameblock(+1, 0))
        cw += gx;
    if (sameblock(0, -1)) {
        cy -= gx;
        ch += gx;
    }
    if (sameblock(0, +1))
        ch += gx;

    clip(dr, cx, cy, cw, ch);

    bool ondiag = state->xtype && (x == y || x + y == cr - 1);
    draw_rect(dr, cx, cy, cw, ch,
              (hl & 15) == 1 ? COL_HIGHLIGHT : ondiag ? COL_XDIAGONALS : COL_BACKGROUND);

    /* Where thick block lines meet at a corner the widened square would
     * cover the junction. */
    for (int dy = -1; dy <= 1; dy += 2)
        for (int dx = -1; dx <= 1; dx += 2) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || nx >= cr || ny < 0 || ny >= cr)
                continue;
            if (!sameblock(dx, 0) || !sameblock(0, dy) || sameblock(dx, dy))
                continue;
            draw_rect(dr, dx < 0 ? cx : cx + cw - gx, dy < 0 ? cy : cy + ch - gx, gx, gx,
                      COL_GRID);
        }

    if ((hl & 15) == 2) {
        int coords[6] = {cx, cy, cx + cw / 2, cy, cx, cy + ch / 2};
        /* On the diagonal shading the highlight grey alone hardly shows:
         * there the pencil-mode corner takes the pencil marks' colour. */
        int fill = ondiag ? COL_PENCIL : COL_HIGHLIGHT;
        draw_polygon(dr, coords, 3, fill, fill);
    }
    if ((hl & 15) == 1 && ondiag && !(hl & HL_FLASH)) {
        int fw = std::max(2, ts / 12);
        draw_rect(dr, tx, ty, tw, fw, COL_GRID);
        draw_rect(dr, tx, ty + th - fw, tw, fw, COL_GRID);
        draw_rect(dr, tx, ty, fw, th, COL_GRID);
        draw_rect(dr, tx + tw - fw, ty, fw, th, COL_GRID);
    }

    bool sum_shown = false;
    if (state->killer) {
        const int *kb = state->kblocks->whichblock;
        int colour = (hl & HL_CAGE_ERROR) ? COL_ERROR : COL_KILLER;
        auto samecage = [&](int dx, int dy) {
            int nx = x + dx, ny = y + dy;
            return nx >= 0 && nx < cr && ny >= 0 && ny < cr && kb[ny * cr + nx] == kb[sq];
        };
        int t = 3 * gx;
        int x0 = tx + t, y0 = ty + t, x1 = tx + tw - 1 - t, y1 = ty + th - 1 - t;
        int left = cx, right = cx + cw - 1, top = cy, bottom = cy + ch - 1;
        int ylo = samecage(0, -1) ? top : y0, yhi = samecage(0, +1) ? bottom : y1;
        int xlo = samecage(-1, 0) ? left : x0, xhi = samecage(+1, 0) ? right : x1;
        if (!samecage(-1, 0))
            draw_line(dr, x0, ylo, x0, yhi, colour);
        if (!samecage(+1, 0))
            draw_line(dr, x1, ylo, x1, yhi, colour);
        if (!samecage(0, -1))
            draw_line(dr, xlo, y0, xhi, y0, colour);
        if (!samecage(0, +1))
            draw_line(dr, xlo, y1, xhi, y1, colour);
        for (int dy = -1; dy <= 1; dy += 2)
            for (int dx = -1; dx <= 1; dx += 2) {
                if (!samecage(dx, 0) || !samecage(0, dy) || samecage(dx, dy))
                    continue;
                int xc = dx < 0 ? x0 : x1, yc = dy < 0 ? y0 : y1;
                int xe = dx < 0 ? left : right, ye = dy < 0 ? top : bottom;
                draw_line(dr, xc, ye, xc, yc, colour);
                draw_line(dr, xe, yc, xc, yc, colour);
            }
        if (state->cage_sums[sq]) {
            /* At a handheld's tile size a quarter of the tile is a few
             * pixels: the sum gets a readable height of its own, dark on
             * a patch of the square's colour that breaks the outline. */
            char str[20];
            int len = std::snprintf(str, sizeof(str), "%d", state->cage_sums[sq]);
            int fs = cage_sum_font(ts);
            int sx = tx + gx + 1, top = ty + gx;
            int base = top + fs * 4 / 5;
            draw_rect(dr, sx - 1, top, len * (fs * 3 / 5) + 2, base - top + 2,
                      (hl & 15) == 1 ? COL_HIGHLIGHT : ondiag ? COL_XDIAGONALS : COL_BACKGROUND);
            draw_text(dr, sx, base, FONT_VARIABLE, fs, ALIGN_VNORMAL | ALIGN_HLEFT,
                      (hl & HL_CAGE_ERROR) ? COL_ERROR : COL_CLUE, str);
            sum_shown = true;
        }
    }

    int n = state->grid[sq];
    if (n) {
        char str[2] = {digit_char(n), '\0'};
        int colour = state->immutable[sq] ? COL_CLUE
            : (hl & HL_ERROR)               ? COL_ERROR
                                            : COL_USER;
        draw_text(dr, tx + ts / 2, ty + ts / 2, FONT_VARIABLE, ts / 2,
                  ALIGN_VCENTRE | ALIGN_HCENTRE, colour, str);
    } else {
        int npencil = 0;
        for (int i = 0; i < cr; i++)
            if (state->pencil[sq * cr + i])
                npencil++;
        if (npencil) {
            int pl = tx + gx, pt = ty + gx, pwid = ts - gx, phgt = ts - gx;
            if (state->killer) {
                pl += 3 * gx;
                pt += 3 * gx;
                pwid -= 6 * gx;
                phgt -= 6 * gx;
                if (sum_shown) {
                    pt += cage_sum_height(ts);
                    phgt -= cage_sum_height(ts);
                }
            }
            int pw = 3;
            float bestsize = -1.0F;
            for (int w = 3; w < std::max(npencil, 4); w++) {
                int h = std::max(2, (npencil + w - 1) / w);
                float fs = std::min((float)pwid / (float)w, (float)phgt / (float)h);
                if (fs > bestsize) {
                    bestsize = fs;
                    pw = w;
                }
            }
            int ph = std::max(2, (npencil + pw - 1) / pw);
            int size = std::min(pwid / pw, phgt / ph);
            if (size > 0) {
                int pleft = tx + (ts - size * pw) / 2;
                int ptop = ty + (ts - size * ph) / 2;
                if (sum_shown)
                    ptop = std::max(ptop, ty + gx + cage_sum_height(ts));
                int k = 0;
                for (int i = 0; i < cr; i++) {
                    if (!state->pencil[sq * cr + i])
                        continue;
                    char str[2] = {digit_char(i + 1), '\0'};
                    draw_text(dr, pleft + (k % pw) * size + size / 2,
                              ptop + (k / pw) * size + size / 2, FONT_VARIABLE, size,
                              ALIGN_VCENTRE | ALIGN_HCENTRE, COL_PENCIL, str);
                    k++;
                }
            }
        }
    }

    unclip(dr);
    draw_update(dr, cx, cy, cw, ch);

    ds->grid[sq] = (unsigned char)n;
    std::memcpy(ds->pencil + sq * cr, state->pencil + sq * cr, (size_t)cr);
    ds->highlight[sq] = hl;
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int cr = ds->cr, area = cr * cr, ts = ds->tilesize;
    int border = ts / 2;
    int gx = ts >= 64 ? ts / 32 : 1;
    int size = cr * ts + 2 * border + 1;

    if (!ds->started) {
        draw_rect(dr, 0, 0, size, size, COL_BACKGROUND);
        draw_rect(dr, border - gx, border - gx, cr * ts + 1 + 2 * gx, cr * ts + 1 + 2 * gx,
                  COL_GRID);
    }

    /* Errors: a digit twice in a region, a full cage with the wrong sum. */
    std::vector<int> err((size_t)area, 0);
    {
        int nreg = 3 * cr + (state->xtype ? 2 : 0);
        int *count = ds->counters;
        std::fill(count, count + nreg * (cr + 1), 0);
        auto regions = [&](int sq, int *out) {
            int x = sq % cr, y = sq / cr, n = 0;
            out[n++] = y;
            out[n++] = cr + x;
            out[n++] = 2 * cr + state->blocks->whichblock[sq];
            if (state->xtype) {
                if (x == y)
                    out[n++] = 3 * cr;
                if (x + y == cr - 1)
                    out[n++] = 3 * cr + 1;
            }
            return n;
        };
        int regs[5];
        for (int sq = 0; sq < area; sq++) {
            int d = state->grid[sq];
            if (!d)
                continue;
            int nr = regions(sq, regs);
            for (int j = 0; j < nr; j++)
                count[regs[j] * (cr + 1) + d]++;
        }
        for (int sq = 0; sq < area; sq++) {
            int d = state->grid[sq];
            if (!d)
                continue;
            int nr = regions(sq, regs);
            for (int j = 0; j < nr; j++)
                if (count[regs[j] * (cr + 1) + d] > 1)
                    err[(size_t)sq] |= HL_ERROR;
        }
        if (state->killer) {
            const block_layout *kb = state->kblocks;
            for (int b = 0; b < kb->nr_blocks; b++) {
                int sum = 0, first = area;
                bool full = true;
                /* A digit twice in a cage is wrong like twice in a row. */
                int seen[MAX_SYMBOLS + 1] = {0};
                for (int i = 0; i < kb->nr_squares[b]; i++)
                    seen[state->grid[kb->blocks[b][i]]]++;
                for (int i = 0; i < kb->nr_squares[b]; i++) {
                    int sq = kb->blocks[b][i];
                    first = std::min(first, sq);
                    if (!state->grid[sq])
                        full = false;
                    else if (seen[state->grid[sq]] > 1)
                        err[(size_t)sq] |= HL_ERROR;
                    sum += state->grid[sq];
                }
                if (full && first < area && sum != state->cage_sums[first])
                    for (int i = 0; i < kb->nr_squares[b]; i++)
                        err[(size_t)kb->blocks[b][i]] |= HL_CAGE_ERROR;
            }
        }
    }

    bool flash_on = flashtime > 0 &&
        (flashtime <= FLASH_TIME / 3 || flashtime >= FLASH_TIME * 2 / 3);

    for (int y = 0; y < cr; y++)
        for (int x = 0; x < cr; x++) {
            int sq = y * cr + x;
            int hl = 0;
            if (ui->sel_shown && ui->sel_x == x && ui->sel_y == y)
                hl = ui->sel_pencil ? 2 : 1;
            if (flash_on)
                hl = 1 | HL_FLASH;
            hl |= err[(size_t)sq];
            if (ds->started && ds->grid[sq] == state->grid[sq] && ds->highlight[sq] == hl &&
                !std::memcmp(ds->pencil + sq * cr, state->pencil + sq * cr, (size_t)cr))
                continue;
            draw_number(dr, ds, state, x, y, hl);
        }

    if (!ds->started) {
        draw_update(dr, 0, 0, size, size);
        ds->started = true;
    }
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        return FLASH_TIME;
    return 0.0F;
}

/* ---------------------------------------------------------------------- */
/* For the tests: grade a puzzle and read the killer sum tables.          */

int ninegrid_grade(const char *params_text, const char *desc, int maxdiff,
                   int max_killer_diff, int *killer_diff, unsigned char *solution)
{
    game_params *params = default_params();
    decode_params(params, params_text);
    if (validate_params(params, false) || validate_desc(params, desc)) {
        free_params(params);
        return -1;
    }
    precompute_sum_bits();
    game_state *state = new_game(nullptr, params, desc);
    int cr = state->cr, area = cr * cr;
    std::vector<unsigned char> grid(state->grid, state->grid + area);
    difficulty_result dlev = {maxdiff, max_killer_diff, 0, 0};
    int ret = solver(cr, state->blocks, state->kblocks, state->xtype, grid.data(),
                     state->cage_sums, &dlev);
    if (killer_diff)
        *killer_diff = dlev.killer_diff;
    if (solution)
        std::memcpy(solution, grid.data(), (size_t)area);
    free_game(state);
    free_params(params);
    return ret;
}

const unsigned int *ninegrid_sum_bits(int ncells, int sum, int *len)
{
    precompute_sum_bits();
    if (ncells == 2 && sum >= 3 && sum <= 17) {
        *len = MAX_2SUMS;
        return sum_bits2[sum];
    }
    if (ncells == 3 && sum >= 6 && sum <= 24) {
        *len = MAX_3SUMS;
        return sum_bits3[sum];
    }
    if (ncells == 4 && sum >= 10 && sum <= 30) {
        *len = MAX_4SUMS;
        return sum_bits4[sum];
    }
    *len = 0;
    return nullptr;
}

extern const game ninegrid;
const game ninegrid = {
    .name = "Ninegrid",
    .help_topic = "games.ninegrid",
    .help_id = "ninegrid",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
    .free_params = free_params,
    .dup_params = dup_flat_params<sizeof(game_params)>,
    .game_configure = game_configure,
    .custom_params = custom_params,
    .validate_params = validate_params,
    .new_game_desc = new_game_desc,
    .validate_desc = validate_desc,
    .new_game = new_game,
    .dup_game = dup_game,
    .free_game = free_game,
    .can_solve = true,
    .solve_game = solve_game,
    .can_format_as_text_ever = true,
    .game_can_format_as_text_now = game_can_format_as_text_now,
    .game_text_format = game_text_format,
    .new_ui = new_ui,
    .free_ui = free_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 48,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
    .flags = REQUIRE_NUMPAD,
};

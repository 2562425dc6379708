/*
 * ninegrid_solver.cpp: Ninegrid's grading solver, its grid filler and its
 * generator of clue sets and killer cages.
 *
 * The solver keeps a candidate mask per square and tries its techniques
 * from a table, easiest first; see ninegrid_solver.h for what it and the
 * generator give.
 */
#include "ninegrid_solver.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "divvy.h"
#include "dsf.h"
#include "orvanix.h"

namespace ninegrid_solver {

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
namespace {

/* Generation attempts that miss the wanted difficulty before it is taken
 * to be out of reach for this grid. */
const int MAX_MISSES = 50000;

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
/* ---------------------------------------------------------------------- */
/* Killer sum tables: every set of 2, 3 or 4 distinct digits 1..9 with a   */
/* given sum, as bit masks (bit d for digit d).                           */

const int MAX_2SUMS = 5, MAX_3SUMS = 8, MAX_4SUMS = 12;
unsigned int sum_bits2[18][MAX_2SUMS];
unsigned int sum_bits3[25][MAX_3SUMS];
unsigned int sum_bits4[31][MAX_4SUMS];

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

void fill_sum_bits()
{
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
}

/* Filled once, before first use, even when generation runs beside play. */
void precompute_sum_bits()
{
    [[maybe_unused]] static const bool ready = (fill_sum_bits(), true);
}
/* ---------------------------------------------------------------------- */
/* The solver.                                                            */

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

/*
 * One run of the solver on a grid: candidates per square, digits placed
 * per region, the killer cages as it reshapes them. Trial placements run
 * a solver of their own on a copy.
 */
class solver {
  public:
    solver(const solver_geom &geom, const block_layout *kblocks,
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

    /* The techniques as the table tries them, each over every region,
     * cage or square it applies to, up to the first that acts. */
    int single_in_blocks();
    int minmax_in_cages();
    int minmax_in_extra_cages();
    int sums_in_cages();
    int sums_in_extra_cages();
    int single_in_lines();
    int single_candidates();
    int intersections();
    int sets_in_regions();
    int sets_by_digit();

    /*
     * A technique gives -1 when it proves the puzzle impossible, 1 when it
     * changed something and 0 when it found nothing. It is tried only
     * within the limits (the killer ones only in killer puzzles, against
     * the killer limit), and a success raises the grades to diff and
     * kdiff.
     */
    struct technique {
        int (solver::*apply)();
        bool killer_only;
        int min_diff, min_kdiff;
        int diff, kdiff;
    };
    static const technique techniques[];
};

solver::solver(const solver_geom &geom, const block_layout *kblocks,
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
bool solver::solver_place(int i, int n)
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
int solver::solver_elim(int k)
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
int solver::intersect(int a, int b, int n)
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
int solver::solver_set(const uint32_t *rowmask, const int *rowsq, bool by_digit, int n)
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

int solver::solver_set_memo(int slot, const uint32_t *rowmask, const int *rowsq,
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
int solver::killer_remove_filled()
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
int solver::filter_whole_cages(int *sqs, int n, int *total)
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
void solver::split_block(int c0, const int *sqs, int n, int sum)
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
int solver::killer_region_sums()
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
int solver::killer_minmax(solver_cages &cg, int k)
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
int solver::solver_killer_sums(solver_cages &cg, int k, bool real_cage)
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
int solver::forcing_chains()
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
int solver::recurse(difficulty_result *dlev)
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
        solver sub(G, kblocks_in, g.data(), kgrid_in);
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

int solver::single_in_blocks()
{
    for (int b = 0; b < cr; b++)
        if (int r = solver_elim(blk_region(b)))
            return r;
    return 0;
}

int solver::minmax_in_cages()
{
    for (int k = 0; k < cages.n; k++)
        if (int r = killer_minmax(cages, k))
            return r;
    return 0;
}

int solver::minmax_in_extra_cages()
{
    for (int k = 0; k < extra.n; k++)
        if (int r = killer_minmax(extra, k))
            return r;
    return 0;
}

int solver::sums_in_cages()
{
    for (int k = 0; k < cages.n; k++)
        if (int r = solver_killer_sums(cages, k, true))
            return r;
    return 0;
}

int solver::sums_in_extra_cages()
{
    for (int k = 0; k < extra.n; k++)
        if (int r = solver_killer_sums(extra, k, false))
            return r;
    return 0;
}

/* Single position in a row, a column or a diagonal. */
int solver::single_in_lines()
{
    for (int k = 0; k < nregions; k++) {
        if (k >= 2 * cr && k < 3 * cr)
            continue;
        if (int r = solver_elim(k))
            return r;
    }
    return 0;
}

/* Single candidate in a square. */
int solver::single_candidates()
{
    for (int i = 0; i < area; i++) {
        if (grid[(size_t)i])
            continue;
        int c = popcount32(cand[(size_t)i]);
        if (c == 0)
            return -1;
        if (c == 1)
            return solver_place(i, lowest_digit(cand[(size_t)i])) ? 1 : -1;
    }
    return 0;
}

/* Intersections of rows, columns and diagonals with blocks. */
int solver::intersections()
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
                if (intersect(k, kb, n) || intersect(kb, k, n))
                    return 1;
                assert(!"intersection masks disagree");
            }
        }
    }
    return 0;
}

/* Set elimination in each block, row, column and diagonal. */
int solver::sets_in_regions()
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
            if (int r = solver_set_memo(k, rowmask, sqs, false, 0))
                return r;
        }
    }
    return 0;
}

/* Set elimination on each digit's rows and columns. Nothing changes until
 * one of them acts, so all the matrices are read off the candidates at
 * once. */
int solver::sets_by_digit()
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
        if (int r = solver_set_memo(nregions + n - 1, rowmask, rowsq, true, n))
            return r;
    }
    return 0;
}

/* The order is the grading: easiest first, and the run starts again from
 * the top after every success. */
const solver::technique solver::techniques[] = {
    {&solver::single_in_blocks, false, DIFF_BLOCK, DIFF_KSINGLE, DIFF_BLOCK, DIFF_KSINGLE},
    {&solver::killer_remove_filled, true, DIFF_BLOCK, DIFF_KSINGLE, DIFF_BLOCK, DIFF_KSINGLE},
    {&solver::killer_region_sums, true, DIFF_BLOCK, DIFF_KINTERSECT, DIFF_BLOCK,
     DIFF_KINTERSECT},
    {&solver::minmax_in_cages, true, DIFF_BLOCK, DIFF_KMINMAX, DIFF_BLOCK, DIFF_KMINMAX},
    {&solver::minmax_in_extra_cages, true, DIFF_BLOCK, DIFF_KMINMAX, DIFF_BLOCK, DIFF_KMINMAX},
    {&solver::sums_in_cages, true, DIFF_BLOCK, DIFF_KSUMS, DIFF_BLOCK, DIFF_KSUMS},
    /* The extra cages come from region sums, so using them is that
     * level's deduction. */
    {&solver::sums_in_extra_cages, true, DIFF_BLOCK, DIFF_KSUMS, DIFF_BLOCK, DIFF_KINTERSECT},
    {&solver::single_in_lines, false, DIFF_SIMPLE, DIFF_KSINGLE, DIFF_SIMPLE, DIFF_KSINGLE},
    {&solver::single_candidates, false, DIFF_SIMPLE, DIFF_KSINGLE, DIFF_SIMPLE, DIFF_KSINGLE},
    {&solver::intersections, false, DIFF_INTERSECT, DIFF_KSINGLE, DIFF_INTERSECT,
     DIFF_KSINGLE},
    {&solver::sets_in_regions, false, DIFF_SET, DIFF_KSINGLE, DIFF_SET, DIFF_KSINGLE},
    {&solver::sets_by_digit, false, DIFF_EXTREME, DIFF_KSINGLE, DIFF_EXTREME, DIFF_KSINGLE},
    {&solver::forcing_chains, false, DIFF_EXTREME, DIFF_KSINGLE, DIFF_EXTREME, DIFF_KSINGLE},
};

int solver::run(difficulty_result *dlev)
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

    for (bool progress = true; progress;) {
        progress = false;
        for (const technique &t : techniques) {
            if (t.killer_only ? !killer || maxk < t.min_kdiff : maxdiff < t.min_diff)
                continue;
            int r = (this->*t.apply)();
            if (r < 0) {
                dlev->killer_diff = kdiff;
                dlev->diff = DIFF_IMPOSSIBLE;
                return DIFF_IMPOSSIBLE;
            }
            if (r > 0) {
                diff = std::max(diff, t.diff);
                kdiff = std::max(kdiff, t.kdiff);
                progress = true;
                break;
            }
        }
    }

    dlev->killer_diff = kdiff;
    if (std::find(grid.begin(), grid.end(), 0) == grid.end()) {
        dlev->diff = diff;
        return diff;
    }
    /* Stuck with squares left: at the top level, trial placements. */
    int ret = maxdiff >= DIFF_RECURSIVE ? recurse(dlev) : DIFF_IMPOSSIBLE;
    dlev->diff = ret;
    return ret;
}

int run_solver(const solver_geom &geom, const block_layout *kblocks,
               unsigned char *grid, const int *kgrid, difficulty_result *dlev)
{
    solver s(geom, kblocks, grid, kgrid);
    int ret = s.run(dlev);
    std::memcpy(grid, s.grid.data(), (size_t)geom.area);
    return ret;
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
}  // namespace

int solve_grid(int cr, const block_layout *blocks, const block_layout *kblocks,
               bool xtype, unsigned char *grid, const int *kgrid,
               difficulty_result *dlev)
{
    precompute_sum_bits();
    solver_geom geom(cr, blocks, xtype);
    return run_solver(geom, kblocks, grid, kgrid, dlev);
}

void generate(int c, int r, bool xtype, bool killer, int symmetry, int diff,
              int kdiff, random_state *rs, generated_puzzle *out)
{
    int cr = c * r;
    int area = cr * cr;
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
    /* The killer clues of the current cages: each cage's sum at its first
     * square. */
    auto write_cage_sums = [&]() {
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
    };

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

        if (killer)
            kblocks = gen_killer_cages(cr, rs, kdiff > DIFF_KSINGLE);

        if (!gridgen(cr, blocks, kblocks, xtype, grid.data(), rs, area * area))
            continue;
        solver_geom geom(cr, blocks, xtype);

        if (killer) {
            /* Grow the cages until their sums alone make exactly the
             * wanted puzzle. */
            block_layout *best = nullptr, *lasteasy = nullptr;
            int nfail = 0;
            bool restart = false;
            for (;;) {
                write_cage_sums();
                std::fill(grid2.begin(), grid2.end(), 0);
                difficulty_result dlev = {diff, kdiff, 0, 0};
                run_solver(geom, kblocks, grid2.data(), kgrid.data(), &dlev);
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
            write_cage_sums();
            std::fill(grid2.begin(), grid2.end(), 0);
            break;
        }

        /* Remove clues in symmetric groups while the puzzle stays within
         * the difficulty. */
        std::vector<int> locs;
        int group[8];
        for (int y = 0; y < cr; y++)
            for (int x = 0; x < cr; x++) {
                int n = symmetries(cr, x, y, group, symmetry);
                int lowest = *std::min_element(group, group + n);
                if (lowest == y * cr + x)
                    locs.push_back(y * cr + x);
            }
        shuffle(locs.data(), (int)locs.size(), sizeof(int), rs);
        grid2 = grid;
        std::vector<unsigned char> trial((size_t)area);
        for (int sq : locs) {
            int n = symmetries(cr, sq % cr, sq / cr, group, symmetry);
            trial = grid2;
            for (int j = 0; j < n; j++)
                trial[(size_t)group[j]] = 0;
            difficulty_result dlev = {diff, kdiff, 0, 0};
            run_solver(geom, nullptr, trial.data(), nullptr, &dlev);
            if (dlev.diff <= diff)
                for (int j = 0; j < n; j++)
                    grid2[(size_t)group[j]] = 0;
        }
        trial = grid2;
        difficulty_result dlev = {diff, kdiff, 0, 0};
        run_solver(geom, nullptr, trial.data(), nullptr, &dlev);
        if (dlev.diff == diff)
            break;
        miss();
    }

    out->blocks = blocks;
    out->kblocks = kblocks;
    out->clues = grid2;
    out->solution = grid;
    out->cage_sums = kgrid;
}

}  // namespace ninegrid_solver

using namespace ninegrid_solver;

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

/*
 * switcher.cpp: the light-toggling puzzle.
 *
 * Every square is dark or light; pressing a square toggles a fixed set of
 * squares (drawn in miniature inside it). The puzzle is solved when every
 * square is light. The toggle sets are either crosses or random sets grown
 * inside each square's 3 x 3 neighbourhood; the solver works over the
 * two-element field and finds the fewest presses.
 *
 * Parameters: "W[xH][c|r]": W and H the width and height (a single number
 * a square), 'c' for crosses and 'r' for random toggle sets.
 *
 * Description: "MATRIX,GRID" in hexadecimal digits, four bits a digit,
 * high bit first: MATRIX holds wh*wh bits, row i the squares a press on
 * square i toggles (squares numbered row by row); GRID holds wh bits, 1
 * for a dark square.
 *
 * Moves: "MX,Y" presses the square at column X, row Y; "SBITS" shows the
 * solver's presses, one character a square ('0' not pressed).
 */
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"
#include "tree234.h"

// Seconds one press takes to animate. draw_tile scales the elapsed time by a literal 4.0F, the
// inverse of this value, so the two must change together or the turn ends early or stops part way.
#define ANIM_TIME 0.25F
// Seconds each step of the victory ripple lasts. game_flash_length multiplies by it and
// game_redraw divides by it, which turns elapsed time back into a step number.
#define FLASH_FRAME 0.07F

/* The description holds wh*wh bits; past this it and the solver's system
 * grow far beyond anything the screen can show. */
#define MAX_SQUARES 256

/* Free variables of the solver's system enumerated in full; more can only
 * come from a hand-made matrix, which then gets a valid but possibly
 * longer solution instead of an endless search. */
#define MAX_FREE_ENUM 24

// Indices into the palette built by game_colours, three floats per entry. NCOLOURS must stay last,
// since it sizes that array.
enum {
    COL_BACKGROUND,
    COL_WRONG,
    COL_RIGHT,
    COL_GRID,
    COL_DIAG,
    COL_HINT,
    COL_CURSOR,
    NCOLOURS
};

// The values double as positions in the "Shape type" choice list of game_configure, so the order
// here and there must agree.
enum { CROSSES = 0, RANDOM = 1 };

// Holds plain values and no pointers. The game table duplicates it knowing nothing but its size,
// so a pointer added here would need a copy function of its own.
struct game_params {
    int w, h;
    int shape;
};

/* The toggle matrix never changes during play, so positions share it. */
struct switcher_matrix {
    // Number of game_state objects pointing here: new_game starts it at 1, dup_game raises it and
    // free_game lowers it.
    int refcount;
    // wh*wh bytes of 0 or 1, where matrix[i*wh + j] says whether pressing i toggles j.
    unsigned char *matrix;
};

// One position in the history. Each position owns its grid but shares the matrix, so a move copies
// wh bytes instead of wh*wh.
struct game_state {
    int w, h;
    int moves;
    // Stays set once the puzzle has been solved, even if later presses darken squares again;
    // execute_move stops counting moves from then on.
    bool completed;
    // Set by an "S" move and inherited by later positions. It silences game_changed_state and
    // changes the status bar text.
    bool solve_used;
    // Gates the drawing of bit 1 of the grid. That bit flips on each press whether or not hints
    // are visible, so it means nothing while this is false.
    bool hints_shown;
    unsigned char *grid; /* bit 0: dark; bit 1: hint mark */
    switcher_matrix *matrix;
};

// The keyboard cursor. It lives outside game_state, so moving it adds nothing to the move history.
struct game_ui {
    int cx, cy;
    bool cursor_shown;
};

// What is currently on the screen, kept so that game_redraw can skip squares that have not
// changed.
struct game_drawstate {
    bool started;
    int w, h;
    int tilesize;
    // The flags each square was last drawn with. 255 means "redraw", a value real flags cannot
    // reach because they use three bits and stop at 7.
    unsigned char *tiles;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 5;
    ret->shape = CROSSES;
    return ret;
}

static const game_params switcher_presets[] = {
    {3, 3, CROSSES}, {4, 4, CROSSES}, {5, 5, CROSSES},
    {3, 3, RANDOM},  {4, 4, RANDOM},  {5, 5, RANDOM},
};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(switcher_presets) / sizeof(*switcher_presets)))
        return false;
    // Both the parameters and the name are fresh allocations, handed to the caller.
    game_params *ret = snew(game_params);
    *ret = switcher_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d %s", ret->w, ret->h,
                  ret->shape == CROSSES ? "Crosses" : "Random");
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// A string without a shape letter leaves ret->shape as it was, so the caller must have filled in
// ret beforehand.
static void decode_params(game_params *ret, const char *string)
{
    const char *p = read_wxh(string, &ret->w, &ret->h);
    if (*p == 'r')
        ret->shape = RANDOM;
    else if (*p == 'c')
        ret->shape = CROSSES;
}

static char *encode_params(const game_params *params, bool full)
{
    char buf[80];
    // The shape letter is written when full is set. A description carries its own matrix, so
    // playing one needs just the size: a 5 x 5 random game gives "5x5r" in full and "5x5"
    // otherwise.
    std::snprintf(buf, sizeof(buf), "%dx%d%s", params->w, params->h,
                  !full ? "" : params->shape == RANDOM ? "r" : "c");
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // Four entries: the two size rows, the shape at index 2, and the end marker. custom_params
    // reads the shape back from the same index 2.
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_choices("Shape type", ":Crosses:Random", params->shape);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->shape = cfg[2].ival == RANDOM ? RANDOM : CROSSES;
    return ret;
}

// The shape is checked for full parameters alone, because the size by itself is enough to play an
// existing description.
static const char *validate_params(const game_params *params, bool full)
{
    if (const char *err = check_grid_size(params->w, params->h, 1, MAX_SQUARES,
                                          "Width and height must both be greater than zero"))
        return err;
    /* Two squares in a line can only end up toggling each other, and
     * random toggle sets must all differ. */
    if (full && params->shape == RANDOM && params->w * params->h == 2)
        return "Random toggle sets need more than two squares";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Toggle matrices.                                                       */

namespace {

// A possible next growth step for random_matrix: let the set of square c = (cx, cy) also toggle
// square o = (ox, oy). The same object sits in three trees at once. cov and size are copies of the
// builder's sums and act as sort keys, so they may change only while the candidate is out of all
// the trees.
struct candidate {
    int cx, cy, ox, oy;
    int cov;  /* how many squares toggle o */
    int size; /* how many squares c toggles */
};

// Three-way comparison without subtraction; a nonzero result ends the comparison chains below at
// the first field that differs.
int cmp3(int a, int b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Order for choosing the next step: least covered target first, then smallest set, so the
// candidates that tie for best form one run at the front. The coordinates follow to make the order
// total; without them the tree would take two different candidates for duplicates and refuse the
// second.
int sqcmp_pick(void *av, void *bv)
{
    const candidate *a = static_cast<const candidate *>(av);
    const candidate *b = static_cast<const candidate *>(bv);
    int c;
    if ((c = cmp3(a->cov, b->cov)) || (c = cmp3(a->size, b->size)) ||
        (c = cmp3(a->cy, b->cy)) || (c = cmp3(a->cx, b->cx)) ||
        (c = cmp3(a->oy, b->oy)) || (c = cmp3(a->ox, b->ox)))
        return c;
    return 0;
}

// Order that puts all candidates aiming at the same target next to each other, so random_matrix
// can find them as one run when that target's coverage rises.
int sqcmp_cov(void *av, void *bv)
{
    const candidate *a = static_cast<const candidate *>(av);
    const candidate *b = static_cast<const candidate *>(bv);
    int c;
    if ((c = cmp3(a->cov, b->cov)) || (c = cmp3(a->oy, b->oy)) ||
        (c = cmp3(a->ox, b->ox)) || (c = cmp3(a->size, b->size)) ||
        (c = cmp3(a->cy, b->cy)) || (c = cmp3(a->cx, b->cx)))
        return c;
    return 0;
}

// Order that puts all candidates growing the same set next to each other, the counterpart of
// sqcmp_cov for when a set's size rises.
int sqcmp_osize(void *av, void *bv)
{
    const candidate *a = static_cast<const candidate *>(av);
    const candidate *b = static_cast<const candidate *>(bv);
    int c;
    if ((c = cmp3(a->size, b->size)) || (c = cmp3(a->cy, b->cy)) ||
        (c = cmp3(a->cx, b->cx)) || (c = cmp3(a->cov, b->cov)) ||
        (c = cmp3(a->oy, b->oy)) || (c = cmp3(a->ox, b->ox)))
        return c;
    return 0;
}

// Working state of one attempt at a random matrix. The sums, the matrix and the three trees must
// move in step: a waiting candidate's cov and size equal cov[o] and size[c], except while
// random_matrix is in the middle of a step.
struct random_builder {
    int w, h, wh;
    unsigned char *matrix;
    std::vector<int> cov, size;   /* column and row sums of the matrix */
    // One byte per (c, o) pair, set when the pair becomes a candidate and left set for the rest of
    // the attempt, so a pair reached from several sides is queued once.
    std::vector<unsigned char> offered;
    tree234 *pick, *bycov, *bysize;

    // Queues the pair (c, o) unless it is off the grid, outside c's 3 x 3 neighbourhood, already
    // in the matrix or already offered. The sort keys come from the current sums, so those must be
    // up to date before the call.
    void offer(int cx, int cy, int ox, int oy)
    {
        if (ox < 0 || ox >= w || oy < 0 || oy >= h)
            return;
        if (std::abs(ox - cx) > 1 || std::abs(oy - cy) > 1)
            return;
        int c = cy * w + cx, o = oy * w + ox;
        if (matrix[c * wh + o] || offered[(size_t)(c * wh + o)])
            return;
        candidate *cand = snew(candidate);
        cand->cx = cx;
        cand->cy = cy;
        cand->ox = ox;
        cand->oy = oy;
        cand->cov = cov[(size_t)o];
        cand->size = size[(size_t)c];
        offered[(size_t)(c * wh + o)] = 1;
        add234(pick, cand);
        add234(bycov, cand);
        add234(bysize, cand);
    }

    // Takes the candidate out of all three trees without freeing it. Each tree finds it by its
    // present keys, so this has to happen before cov or size changes.
    void remove(candidate *cand)
    {
        del234(pick, cand);
        del234(bycov, cand);
        del234(bysize, cand);
    }

    // Puts back a candidate taken out by remove, now sorted by its changed keys.
    void insert(candidate *cand)
    {
        add234(pick, cand);
        add234(bycov, cand);
        add234(bysize, cand);
    }

    // Offers the four orthogonal neighbours of (x, y) to the set of (cx, cy). Calling it for each
    // square that joins a set keeps sets connected: square (1,1) can join the set of (0,0) only
    // after (1,0) or (0,1) has.
    void offer_neighbours(int cx, int cy, int x, int y)
    {
        offer(cx, cy, x - 1, y);
        offer(cx, cy, x + 1, y);
        offer(cx, cy, x, y - 1);
        offer(cx, cy, x, y + 1);
    }
};

} // namespace

static void crosses_matrix(int w, int h, unsigned char *matrix)
{
    const int wh = w * h;
    for (int i = 0; i < wh; i++)
        for (int j = 0; j < wh; j++) {
            // Distance in columns plus distance in rows, below 2 for the square itself and its
            // orthogonal neighbours. On a 3 x 3 grid square 4 is (1,1): square 1 is at distance 1
            // and is toggled, square 0 is at distance 2 and is not.
            int dx = std::abs(i % w - j % w), dy = std::abs(i / w - j / w);
            matrix[i * wh + j] = (unsigned char)(dx + dy < 2);
        }
}

// Grows random toggle sets from single squares, one link at a time. Each step draws at random
// among the candidates with the least covered target and, within those, the smallest set, which
// spreads toggles evenly. The whole build is repeated until no two squares have the same set.
static void random_matrix(int w, int h, unsigned char *matrix, random_state *rs)
{
    const int wh = w * h;
    // The number of ordered pairs of orthogonal neighbours, so a random matrix gets as many
    // toggles as the crosses of that size. For 3 x 3 it is 2 * (18 - 6) = 24, on top of the 9
    // squares toggling themselves.
    const int links = 2 * (2 * wh - w - h);

    while (true) {
        // The buffer belongs to the caller and still holds the rejected matrix when the loop comes
        // round again.
        std::memset(matrix, 0, (size_t)wh * (size_t)wh);
        random_builder b;
        b.w = w;
        b.h = h;
        b.wh = wh;
        b.matrix = matrix;
        // Every square starts out toggling itself and nothing else, so all column and row sums
        // begin at 1, matching the diagonal set below.
        b.cov.assign((size_t)wh, 1);
        b.size.assign((size_t)wh, 1);
        b.offered.assign((size_t)wh * (size_t)wh, 0);
        for (int i = 0; i < wh; i++)
            matrix[i * wh + i] = 1;
        b.pick = newtree234(sqcmp_pick);
        b.bycov = newtree234(sqcmp_cov);
        b.bysize = newtree234(sqcmp_osize);

        // Seeds the trees with each square's orthogonal neighbours, 24 candidates on a 3 x 3 grid.
        for (int i = 0; i < wh; i++)
            b.offer_neighbours(i % w, i / w, i % w, i / w);

        // One link is added per round; the loop ends early if no set can grow any further.
        for (int n = 0; n < links; n++) {
            candidate *first = static_cast<candidate *>(index234(b.pick, 0));
            if (!first)
                break;
            // A probe that sorts after every candidate tied with the first one: same cov and size,
            // but coordinates of wh + 1, larger than any real one. The nearest element below it is
            // therefore the last of the tied run.
            candidate key = {wh + 1, wh + 1, wh + 1, wh + 1, first->cov, first->size};
            int last = 0;
            candidate *lastc = static_cast<candidate *>(
                findrelpos234(b.pick, &key, nullptr, REL234_LT, &last));
            assert(lastc);
            // last is an index, so the run holds last + 1 candidates. In the first round on 3 x 3
            // all 24 have cov 1 and size 1, so last is 23 and k falls between 0 and 23.
            int k = (int)random_upto(rs, (unsigned long)last + 1);
            candidate *cand = static_cast<candidate *>(index234(b.pick, k));
            b.remove(cand);
            const int c = cand->cy * w + cand->cx, o = cand->oy * w + cand->ox;
            matrix[c * wh + o] = 1;
            // The sums go up now, while cand keeps the old cov and size. The searches below need
            // the old values to find the candidates that still carry them, and the final offer
            // needs the new sums.
            b.cov[(size_t)o]++;
            b.size[(size_t)c]++;

            /* Everything aiming at o is now more covered; everything c
             * offers now comes from a bigger set. Collect first, since
             * changing a key moves it within the trees. */
            std::vector<candidate *> moved;
            // Sorts just before the run of candidates aiming at o, since a size of -1 is below any
            // real size. pos then walks forward until the target changes.
            candidate ckey = {-1, -1, cand->ox, cand->oy, cand->cov, -1};
            int pos = 0;
            if (findrelpos234(b.bycov, &ckey, nullptr, REL234_GE, &pos)) {
                for (candidate *e; (e = static_cast<candidate *>(index234(b.bycov, pos))); pos++) {
                    if (e->cov != cand->cov || e->ox != cand->ox || e->oy != cand->oy)
                        break;
                    moved.push_back(e);
                }
            }
            for (candidate *e : moved) {
                b.remove(e);
                e->cov++;
                b.insert(e);
            }
            moved.clear();
            // The same trick in the size order: a cov of -1 places the probe ahead of every
            // candidate that grows c's set.
            candidate skey = {cand->cx, cand->cy, -1, -1, -1, cand->size};
            if (findrelpos234(b.bysize, &skey, nullptr, REL234_GE, &pos)) {
                for (candidate *e; (e = static_cast<candidate *>(index234(b.bysize, pos))); pos++) {
                    if (e->size != cand->size || e->cx != cand->cx || e->cy != cand->cy)
                        break;
                    moved.push_back(e);
                }
            }
            for (candidate *e : moved) {
                b.remove(e);
                e->size++;
                b.insert(e);
            }

            // The newly joined square opens its own neighbours to c's set. This comes before the
            // sfree because the coordinates are read from cand.
            b.offer_neighbours(cand->cx, cand->cy, cand->ox, cand->oy);
            sfree(cand);
        }

        candidate *e;
        // Each candidate is shared by the three trees, so it is freed through one of them.
        // freetree234 then releases the tree nodes without touching the elements.
        while ((e = static_cast<candidate *>(delpos234(b.pick, 0))) != nullptr)
            sfree(e);
        freetree234(b.pick);
        freetree234(b.bycov);
        freetree234(b.bysize);

        // Two equal rows would make two squares do exactly the same thing, so such a matrix is
        // dropped and built again.
        bool distinct = true;
        for (int i = 0; distinct && i < wh; i++)
            for (int j = i + 1; distinct && j < wh; j++)
                if (!std::memcmp(matrix + i * wh, matrix + j * wh, (size_t)wh))
                    distinct = false;
        if (distinct)
            return;
    }
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

/*
 * The fewest presses that make every square light, or false when no set
 * of presses does. matrix[i*wh + j]: pressing i toggles j; dark[i]: square
 * i is dark.
 */
static bool switcher_solve(int wh, const unsigned char *matrix, const unsigned char *dark,
                           std::vector<unsigned char> &presses)
{
    /* Rows of the system as bit words: wh coefficient bits, then the
     * right-hand side. */
    const int nbits = wh + 1, nwords = (nbits + 63) / 64;
    // One equation per square, stored as nwords words each. 9 squares need 10 bits and fit in one
    // word; 64 squares need 65 bits and take two.
    std::vector<uint64_t> sys((size_t)wh * (size_t)nwords, 0);
    auto row = [&](int r) { return &sys[(size_t)r * (size_t)nwords]; };
    auto get = [&](const uint64_t *r, int b) { return (int)((r[b / 64] >> (b % 64)) & 1); };
    auto setb = [&](uint64_t *r, int b) { r[b / 64] |= (uint64_t)1 << (b % 64); };

    // Equation i says that the presses toggling square i must add up, modulo two, to its darkness.
    // The unknown j is whether square j is pressed, so the matrix is read by column here.
    for (int i = 0; i < wh; i++) {
        for (int j = 0; j < wh; j++)
            if (matrix[j * wh + i])
                setb(row(i), j);
        // Masks off the hint mark, because solve_game passes the grid bytes as they are.
        if (dark[i] & 1)
            setb(row(i), wh);
    }

    std::vector<int> pivot_col; /* column of each pivot row */
    std::vector<int> free_vars;
    int prow = 0;
    // Forward elimination. Columns without a pivot become free variables, whose values may be
    // chosen at will. Rows above a pivot are not cleared, so back has to work from the bottom up.
    for (int col = 0; col < wh; col++) {
        int found = -1;
        for (int r = prow; r < wh; r++)
            if (get(row(r), col)) {
                found = r;
                break;
            }
        if (found < 0) {
            free_vars.push_back(col);
            continue;
        }
        // Adding the found row gives row prow the 1 it lacks in this column. The loop below then
        // adds prow to the found row, which leaves the old prow there, so together they amount to
        // a swap.
        if (found != prow)
            for (int k = 0; k < nwords; k++)
                row(prow)[k] ^= row(found)[k];
        for (int r = prow + 1; r < wh; r++)
            if (get(row(r), col))
                for (int k = 0; k < nwords; k++)
                    row(r)[k] ^= row(prow)[k];
        pivot_col.push_back(col);
        prow++;
    }
    // These rows have no coefficients left, so a right-hand side of 1 reads 0 = 1 and no set of
    // presses works.
    for (int r = prow; r < wh; r++)
        if (get(row(r), wh))
            return false;

    /* One solution for given free values, by back-substitution. */
    const int nw = (wh + 63) / 64;
    // With rhs true this gives a solution of the system itself; with rhs false it solves for a
    // right-hand side of zero, giving presses that cancel out and change no square.
    auto back = [&](const std::vector<unsigned char> &freeval, bool rhs) {
        std::vector<uint64_t> x((size_t)nw, 0);
        for (size_t t = 0; t < free_vars.size(); t++)
            if (freeval[t])
                x[(size_t)free_vars[t] / 64] |= (uint64_t)1 << (free_vars[t] % 64);
        // Bottom row first: a row's coefficients lie at its pivot or to the right of it, and those
        // variables are either free or already settled by the rows below.
        for (int r = prow - 1; r >= 0; r--) {
            const uint64_t *rr = row(r);
            int v = rhs ? get(rr, wh) : 0;
            /* The pivot's own bit in x is still clear here, so the whole
             * row's dot product counts only the other variables. */
            for (int k = 0; k < nw; k++) {
                uint64_t m = rr[k] & x[(size_t)k];
                // Keeps the coefficient bits alone. With 9 squares the right-hand side is bit 9 of
                // the same word, and the mask 0x1ff leaves bits 0 to 8; with 64 squares it sits in
                // a word this loop does not visit.
                if (k == nw - 1 && wh % 64)
                    m &= ((uint64_t)1 << (wh % 64)) - 1;
                v ^= __builtin_popcountll(m) & 1;
            }
            if (v)
                x[(size_t)pivot_col[(size_t)r] / 64] |= (uint64_t)1 << (pivot_col[(size_t)r] % 64);
        }
        return x;
    };

    const size_t nfree = free_vars.size();
    std::vector<unsigned char> zeros(nfree, 0);
    // The solution with all free variables at 0. It is the final answer when there are no free
    // variables or too many to enumerate.
    std::vector<uint64_t> best = back(zeros, true);

    if (nfree > 0 && nfree <= MAX_FREE_ENUM) {
        /* Every solution is the one above plus a combination of the
         * null-space vectors; walk the combinations in Gray-code order and
         * keep the fewest presses, ties to the lowest assignment (as the
         * plain counter would meet them first). */
        std::vector<std::vector<uint64_t>> basis;
        for (size_t t = 0; t < nfree; t++) {
            std::vector<unsigned char> unit(nfree, 0);
            // One null-space vector per free variable: that variable 1, the other free ones 0.
            unit[t] = 1;
            basis.push_back(back(unit, false));
        }
        std::vector<uint64_t> cur = best;
        auto count = [&](const std::vector<uint64_t> &v) {
            int n = 0;
            for (uint64_t word : v)
                n += __builtin_popcountll(word);
            return n;
        };
        int best_count = count(best);
        uint64_t best_assign = 0;
        const uint64_t total = (uint64_t)1 << nfree;
        for (uint64_t i = 1; i < total; i++) {
            // Consecutive Gray codes differ in the bit given by the trailing zeros of i, so one
            // XOR moves to the next combination. With two free variables, i = 1, 2, 3 flips
            // vectors 0, 1, 0 and visits assignments 1, 3, 2.
            int t = __builtin_ctzll(i);
            for (int k = 0; k < nw; k++)
                cur[(size_t)k] ^= basis[(size_t)t][(size_t)k];
            uint64_t assign = i ^ (i >> 1);
            int n = count(cur);
            if (n < best_count || (n == best_count && assign < best_assign)) {
                best = cur;
                best_count = n;
                best_assign = assign;
            }
        }
    }

    // Unpacks the bit words into one byte per square, the form solve_game turns into a move.
    presses.assign((size_t)wh, 0);
    for (int j = 0; j < wh; j++)
        presses[(size_t)j] = (unsigned char)((best[(size_t)j / 64] >> (j % 64)) & 1);
    return true;
}

/* ---------------------------------------------------------------------- */
/* Descriptions.                                                          */

static void encode_bits(std::string &out, const unsigned char *bits, int n, int mask)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < n; i += 4) {
        int v = 0;
        for (int k = 0; k < 4; k++)
            if (i + k < n && (bits[i + k] & mask))
                v |= 8 >> k;
        out += hex[v];
    }
}

// Reverses encode_bits and reads (n + 3) / 4 characters without looking for the end of the string,
// so the length must have been checked first. Spare bits in the last digit are ignored.
static void decode_bits(const char *p, unsigned char *bits, int n)
{
    for (int i = 0; i < n; i += 4) {
        int v = hexdigit_value(*p++);
        if (v < 0)
            v = 0;
        for (int k = 0; k < 4 && i + k < n; k++)
            bits[i + k] = (unsigned char)((v & (8 >> k)) ? 1 : 0);
    }
}

static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    const int w = params->w, h = params->h, wh = w * h;
    std::vector<unsigned char> matrix((size_t)wh * (size_t)wh);
    if (params->shape == RANDOM)
        random_matrix(w, h, matrix.data(), rs);
    else
        crosses_matrix(w, h, matrix.data());

    std::vector<unsigned char> grid((size_t)wh);
    bool any;
    // Starts from an all-light grid and presses each square with even odds. Pressing the same
    // squares again undoes this, so the position can be solved. The loop repeats when the presses
    // cancel out, and it can end because each square at least toggles itself.
    do {
        std::fill(grid.begin(), grid.end(), 0);
        for (int i = 0; i < wh; i++)
            if (random_upto(rs, 2) == 1)
                for (int j = 0; j < wh; j++)
                    grid[(size_t)j] ^= matrix[(size_t)i * (size_t)wh + (size_t)j];
        any = std::find(grid.begin(), grid.end(), 1) != grid.end();
    } while (!any);

    std::string desc;
    encode_bits(desc, matrix.data(), wh * wh, 1);
    desc += ',';
    encode_bits(desc, grid.data(), wh, 1);
    *aux = nullptr;
    return dupstr(desc.c_str());
}

// Accepts exactly the lengths that decode_bits will read, so new_game depends on it. For 3 x 3
// that is (81 + 3) / 4 = 21 matrix digits, a comma and 3 grid digits.
static const char *validate_desc(const game_params *params, const char *desc)
{
    const int wh = params->w * params->h;
    const char *p = desc;
    int n = 0;
    while (*p && hexdigit_value(*p) >= 0) {
        p++;
        n++;
    }
    if (n != (wh * wh + 3) / 4)
        return "Matrix description is wrong length";
    if (*p != ',')
        return "Expected comma after matrix description";
    p++;
    n = 0;
    while (*p && hexdigit_value(*p) >= 0) {
        p++;
        n++;
    }
    if (n != (wh + 3) / 4)
        return "Grid description is wrong length";
    if (*p)
        return "Unexpected data after grid description";
    return nullptr;
}

// Looks at bit 0 alone, so hint marks do not keep a position from counting as solved.
static bool any_dark(const game_state *state)
{
    for (int i = 0; i < state->w * state->h; i++)
        if (state->grid[i] & 1)
            return true;
    return false;
}

// Expects a description that validate_desc has accepted. The new position holds the first
// reference to the matrix.
static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    const int w = params->w, h = params->h, wh = w * h;
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->moves = 0;
    state->completed = false;
    state->solve_used = false;
    state->hints_shown = false;
    state->matrix = snew(switcher_matrix);
    state->matrix->refcount = 1;
    state->matrix->matrix = snewn(wh * wh, unsigned char);
    decode_bits(desc, state->matrix->matrix, wh * wh);
    const char *p = std::strchr(desc, ',');
    assert(p);
    state->grid = snewn(wh, unsigned char);
    decode_bits(p + 1, state->grid, wh);
    /* A hand-made grid may already be solved. */
    state->completed = !any_dark(state);
    return state;
}

static game_state *dup_game(const game_state *state)
{
    const int wh = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    // The struct copy above left ret->grid pointing at the old position's array, so it gets one of
    // its own. The matrix pointer is meant to stay shared, which is why its count goes up.
    ret->grid = snewn(wh, unsigned char);
    std::memcpy(ret->grid, state->grid, (size_t)wh);
    ret->matrix->refcount++;
    return ret;
}

static void free_game(game_state *state)
{
    // The last position to go takes the matrix with it; the grid belongs to this position alone.
    if (--state->matrix->refcount <= 0) {
        sfree(state->matrix->matrix);
        sfree(state->matrix);
    }
    sfree(state->grid);
    sfree(state);
}

// Solves from the current position, not the starting one, so the hints fit whatever has been
// pressed so far.
static char *solve_game(const game_state *, const game_state *curr, const char *,
                        const char **error)
{
    const int wh = curr->w * curr->h;
    std::vector<unsigned char> presses;
    if (!switcher_solve(wh, curr->matrix->matrix, curr->grid, presses)) {
        *error = "No solution exists for this position";
        return nullptr;
    }
    std::string move = "S";
    for (int i = 0; i < wh; i++)
        move += presses[(size_t)i] ? '1' : '0';
    return dupstr(move.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->cx = ui->cy = 0;
    ui->cursor_shown = false;
    return ui;
}

// Announces a win on a step from unsolved to solved, unless the solver was used on the way. The
// flag is sticky, so solving again after further presses announces nothing.
static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->solve_used)
        game_completed();
}

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    const int w = state->w, h = state->h, wh = w * h;
    button &= ~KEYMOD_MASK;

    int tx, ty;
    bool ui_changed = false;
    if (button == MOUSE_PRESS_LEFT) {
        const int ts = ds->tilesize;
        /* Floor division, so points left of or above the grid never round
         * into the first row or column. */
        int px = x + ts - ts / 2, py = y + ts - ts / 2;
        // The border is half a tile wide. With 48-pixel tiles, x = 24 gives px = 72 - 24 = 48,
        // hence column 0, while x = 23 gives 47 and column -1, which is rejected further down.
        tx = (px >= 0 ? px / ts : -1) - 1;
        ty = (py >= 0 ? py / ts : -1) - 1;
        ui_changed = ui->cursor_shown;
        ui->cursor_shown = false;
    } else if (IS_CURSOR_SELECT(button)) {
        tx = ui->cx;
        ty = ui->cy;
        // A select key presses the square at once even if the cursor was hidden; the flag matters
        // when that square turns out to have nothing to toggle.
        ui_changed = !ui->cursor_shown;
        ui->cursor_shown = true;
    } else if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cx, &ui->cy, w, h, false);
        ui->cursor_shown = true;
        return MOVE_UI_UPDATE;
    } else {
        return nullptr;
    }

    if (tx < 0 || tx >= w || ty < 0 || ty >= h)
        return MOVE_UI_UPDATE;
    // The row of the pressed square. A hand-made matrix may hold an empty one, and pressing it
    // would add a move that changes nothing.
    const unsigned char *row = state->matrix->matrix + (ty * w + tx) * wh;
    bool empty = true;
    for (int j = 0; j < wh; j++)
        if (row[j])
            empty = false;
    if (empty)
        return ui_changed ? MOVE_UI_UPDATE : nullptr;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "M%d,%d", tx, ty);
    return dupstr(buf);
}

// Returns a new position and leaves from untouched; a malformed move or one off the grid gives a
// null pointer.
static game_state *execute_move(const game_state *from, const char *move)
{
    const int w = from->w, h = from->h, wh = w * h;
    if (move[0] == 'M') {
        const char *p = move + 1;
        int x, y;
        // The last test rejects trailing characters, so "M1,2x" is not taken for "M1,2".
        if (!read_decimal(&p, MAX_SQUARES, &x) || *p++ != ',' ||
            !read_decimal(&p, MAX_SQUARES, &y) || *p)
            return nullptr;
        if (x >= w || y >= h)
            return nullptr;
        game_state *ret = dup_game(from);
        // Moves made after the first solution are not counted.
        if (!ret->completed)
            ret->moves++;
        const int i = y * w + x;
        const unsigned char *row = ret->matrix->matrix + i * wh;
        for (int j = 0; j < wh; j++)
            if (row[j])
                ret->grid[j] ^= 1;
        // Keeps the hints true as the player goes on: pressing a marked square clears its mark,
        // and pressing an unmarked one marks it, since it now needs a second press to cancel the
        // first.
        ret->grid[i] ^= 2;
        if (!any_dark(ret)) {
            ret->completed = true;
            ret->hints_shown = false;
        }
        return ret;
    }
    if (move[0] == 'S') {
        // One character per square is required, as the loop below indexes the string up to wh.
        if (std::strlen(move + 1) != (size_t)wh)
            return nullptr;
        game_state *ret = dup_game(from);
        // Rewrites each hint mark, which also discards whatever earlier presses left in bit 1. The
        // dark bits stay as they are: solving shows the presses but does not make them.
        for (int i = 0; i < wh; i++) {
            ret->grid[i] &= (unsigned char)~2;
            if (move[1 + i] != '0')
                ret->grid[i] |= 2;
        }
        ret->hints_shown = true;
        ret->solve_used = true;
        return ret;
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = (tilesize / 2) * 2 + tilesize * params->w;
    *y = (tilesize / 2) * 2 + tilesize * params->h;
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(NCOLOURS * 3, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    // Dark squares and lines are shades of the frontend's background, so they follow its colour;
    // light squares are pure white.
    for (int i = 0; i < 3; i++) {
        float bg = ret[COL_BACKGROUND * 3 + i];
        ret[COL_WRONG * 3 + i] = bg / 3.0F;
        ret[COL_RIGHT * 3 + i] = 1.0F;
        ret[COL_GRID * 3 + i] = bg / 1.5F;
        ret[COL_DIAG * 3 + i] = bg / 1.5F;
    }
    set_colour(ret, COL_HINT, 1.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CURSOR, 1.0F, 0.55F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const int wh = state->w * state->h;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    // No size is known yet; game_set_size supplies it before anything can be drawn.
    ds->tilesize = 0;
    ds->tiles = snewn(wh, unsigned char);
    // Marks each square as needing a redraw, so the first game_redraw paints them all.
    std::memset(ds->tiles, 255, (size_t)wh);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->tiles);
    sfree(ds);
}

/* flags: bit 0 dark, bit 1 hint, 4 cursor. */
static void draw_tile(drawing *dr, const game_drawstate *ds, const game_state *state,
                      int x, int y, int flags, bool animating, bool was_dark, float anim_time)
{
    const int w = state->w, wh = w * state->h, ts = ds->tilesize;
    const int bx = ts / 2 + x * ts, by = ts / 2 + y * ts;

    // The tile's interior, leaving out the grid lines on its edges, which are drawn once and must
    // not be painted over.
    clip(dr, bx + 1, by + 1, ts - 1, ts - 1);

    if (animating) {
        draw_rect(dr, bx + 1, by + 1, ts - 1, ts - 1, COL_BACKGROUND);
        float a = 4.0F * anim_time;
        // Two opposite corners stay fixed while the other two slide along the diagonal and swap
        // places. With 48-pixel tiles, at 0.125 s a is 0.5 and d is 24, so both meet in the middle
        // and the face has no width, which is the moment its colour changes.
        int d = (int)(a * (float)ts);
        int coords[8] = {bx + ts, by, bx + d, by + d, bx, by + ts, bx + ts - d, by + ts - d};
        /* The square turns over along its diagonal: the old face shrinks
         * away, then the new one grows back. */
        bool dark = a < 0.5F ? was_dark : (flags & 1) != 0;
        draw_polygon(dr, coords, 4, dark ? COL_WRONG : COL_RIGHT, COL_GRID);
    } else {
        draw_rect(dr, bx + 1, by + 1, ts - 1, ts - 1, (flags & 1) ? COL_WRONG : COL_RIGHT);
    }

    const int u = ts / 16;
    const int dcol = COL_DIAG;
    const unsigned char *row = state->matrix->matrix + (y * w + x) * wh;
    for (int j = 0; j < wh; j++) {
        if (!row[j])
            continue;
        int jx = j % w, jy = j / w;
        // Each toggled square is a small box placed by its offset from this one. With 48-pixel
        // tiles u is 3: the box for the square itself covers bx + 21 to bx + 27, and the next one
        // starts 6 pixels further on, sharing an edge. The filled box marks the pressed square.
        int sx = bx + ts / 2 + (2 * (jx - x) - 1) * u;
        int sy = by + ts / 2 + (2 * (jy - y) - 1) * u;
        if (jx == x && jy == y)
            draw_rect(dr, sx, sy, 2 * u + 1, 2 * u + 1, dcol);
        else
            draw_rect_outline(dr, sx, sy, 2 * u + 1, 2 * u + 1, dcol);
    }

    if (flags & 2) {
        for (int k = 0; k < 3; k++) {
            // Three nested rings. With 48-pixel tiles they lie 2, 3 and 4 pixels in, and the
            // cursor frame takes 5 and 6.
            int inset = ts / 20 + k;
            draw_rect_outline(dr, bx + inset, by + inset, ts - 2 * inset + 1,
                              ts - 2 * inset + 1, COL_HINT);
        }
    }

    /* The cursor: a frame two pixels thick just inside the hint rings, in
     * a colour that stands out on dark and light squares alike. */
    if (flags & 4) {
        for (int k = 0; k < 2; k++) {
            int inset = ts / 20 + 3 + k;
            draw_rect_outline(dr, bx + inset, by + inset, ts - 2 * inset + 1,
                              ts - 2 * inset + 1, COL_CURSOR);
        }
    }

    unclip(dr);
    draw_update(dr, bx + 1, by + 1, ts - 1, ts - 1);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *oldstate,
                        const game_state *state, int, const game_ui *ui,
                        float anim_time, float flash_time)
{
    const int w = state->w, h = state->h, ts = ds->tilesize;

    // The background and grid lines are painted once per draw state, since tiles keep within their
    // lines.
    if (!ds->started) {
        int ww, hh;
        // The shape is just a filler, as game_compute_size reads nothing but the width and height.
        game_params p = {w, h, CROSSES};
        game_compute_size(&p, ts, &ww, &hh);
        draw_rect(dr, 0, 0, ww, hh, COL_BACKGROUND);
        for (int i = 0; i <= w; i++)
            draw_line(dr, ts / 2 + i * ts, ts / 2, ts / 2 + i * ts, ts / 2 + h * ts, COL_GRID);
        for (int i = 0; i <= h; i++)
            draw_line(dr, ts / 2, ts / 2 + i * ts, ts / 2 + w * ts, ts / 2 + i * ts, COL_GRID);
        draw_update(dr, 0, 0, ww, hh);
        ds->started = true;
    }

    // -1 when no flash is running; otherwise the step number, so 0.10 s gives step 1.
    int flash_frame = flash_time > 0 ? (int)(flash_time / FLASH_FRAME) : -1;

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int i = y * w + x;
            int flags = state->grid[i] & 1;
            if (state->hints_shown)
                flags |= state->grid[i] & 2;
            if (ui->cursor_shown && ui->cx == x && ui->cy == y)
                flags |= 4;
            if (flash_frame >= 0) {
                // Distance from the centre in square rings. On 5 x 5 the middle square is 3 - 3 =
                // 0 and a corner 3 - 1 = 2, so the dark ring travels outwards, one ring per step.
                int ring = std::max((w + 1) / 2 - std::min(x + 1, w - x),
                                    (h + 1) / 2 - std::min(y + 1, h - y));
                if (ring == flash_frame)
                    flags |= 1;
                else if (ring == flash_frame - 1)
                    flags &= ~1;
            }
            // Compares the dark bits alone, so a changed hint mark is redrawn at once without
            // turning the square over.
            bool animating = oldstate && ((oldstate->grid[i] ^ state->grid[i]) & 1);
            if (animating) {
                draw_tile(dr, ds, state, x, y, flags, true, (oldstate->grid[i] & 1) != 0,
                          anim_time);
                // What was drawn is a frame of the animation, so the square is marked stale and
                // gets its resting look once the animation is over.
                ds->tiles[i] = 255;
            } else if (ds->tiles[i] != flags) {
                draw_tile(dr, ds, state, x, y, flags, false, false, 0.0F);
                ds->tiles[i] = (unsigned char)flags;
            }
        }
    }

    char buf[80];
    std::snprintf(buf, sizeof(buf), "%sMoves: %d",
                  state->completed && state->solve_used ? "Auto-solved. "
                  : state->completed                    ? "COMPLETED! "
                  : state->solve_used                   ? "Auto-solver used. "
                                                        : "",
                  state->moves);
    status_bar(dr, buf);
}

// A move that flips no square, such as showing the solution, takes no animation time.
static float game_anim_length(const game_state *oldstate, const game_state *newstate,
                              int, game_ui *)
{
    const int wh = newstate->w * newstate->h;
    for (int i = 0; i < wh; i++)
        if ((oldstate->grid[i] ^ newstate->grid[i]) & 1)
            return ANIM_TIME;
    return 0.0F;
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->completed && newstate->completed) {
        int size = std::max((newstate->w + 1) / 2, (newstate->h + 1) / 2);
        // One step per ring plus a last one in which the outer ring turns light again. On 5 x 5
        // that is 4 steps, or 0.28 s.
        return FLASH_FRAME * (float)(size + 1);
    }
    return 0.0F;
}

// A const object at namespace scope is private to its source file in C++; this declaration gives
// it external linkage so that other files can refer to it.
extern const game switcher;
// The table through which the frontend reaches the puzzle. can_solve goes with solve_game, and
// wants_statusbar with the status_bar call in game_redraw.
const game switcher = {
    .name = "Switcher",
    .help_topic = "games.switcher",
    .help_id = "switcher",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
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
    .new_ui = new_ui,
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
    .game_anim_length = game_anim_length,
    .game_flash_length = game_flash_length,
    .wants_statusbar = true,
};

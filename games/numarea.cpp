/*
 * numarea.cpp: the region-size number puzzle.
 *
 * Every cell of a w x h grid holds a digit, and every maximal group of
 * orthogonally connected cells holding the same digit must have exactly
 * that many cells. Some digits are given; the player fills the rest,
 * several selected cells at once if wanted.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsf.h"
#include "orvanix.h"

/* Beyond this the grid cannot be shown, and sizes would overflow. */
#define MAX_CELLS 10000
/* The board maker starts again whenever a region outgrows the largest
 * digit, and the chance of getting through falls fast with the area:
 * beyond this a new puzzle takes seconds to minutes. */
#define MAX_GENERATED_CELLS 300

#define FLASH_TIME 0.4F

enum {
    COL_BACKGROUND,
    COL_GRID,
    COL_SELECTED,
    COL_CORRECT,
    COL_OVERSIZED,
    COL_USER,
    COL_CURSOR,
    COL_ERROR,
    NCOLOURS
};

/* Cell flags of the draw cache. */
#define F_TOP 1
#define F_BOTTOM 2
#define F_LEFT 4
#define F_RIGHT 8
#define F_CORNER_TR 0x10
#define F_CORNER_BR 0x20
#define F_CORNER_TL 0x40
#define F_CORNER_BL 0x80
#define F_SELECTED 0x100
#define F_CORRECT 0x200
#define F_OVERSIZED 0x400
#define F_USER 0x800
#define F_CURSOR 0x1000
#define F_ERROR 0x2000 /* the cell's region breaks its number */

/* Border bits between a cell and its right / lower neighbour. */
#define BORDER_RIGHT 1
#define BORDER_DOWN 2

struct game_params {
    int h, w;
};

struct shared_clues {
    int refcount;
    int h, w;
    int *clues;
};

struct game_state {
    int *board;
    shared_clues *shared;
    bool completed;
    bool cheated;
};

struct game_ui {
    unsigned char *sel; /* w*h flags */
    int n;
    int cur_x, cur_y;
    bool cur_visible;
};

/* The largest digit a w x h grid can use (and that input accepts). */
static int max_digit(int w, int h)
{
    int m = std::max(std::max(w, h), 3);
    return std::min(m, 9);
}

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = 13;
    ret->h = 9;
    return ret;
}

static const struct {
    int h, w;
} presets[] = {{7, 9}, {9, 13}, {13, 17}};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(presets) / sizeof(presets[0])))
        return false;
    game_params *ret = snew(game_params);
    ret->h = presets[i].h;
    ret->w = presets[i].w;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", ret->h, ret->w);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    ret->w = ret->h = atoi_sat(string);
    while (*string >= '0' && *string <= '9')
        string++;
    if (*string == 'x') {
        string++;
        ret->h = atoi_sat(string);
    }
}

static char *encode_params(const game_params *params, bool)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", params->w, params->h);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(3, config_item);
    ret[0] = cfg_int("Width", params->w);
    ret[1] = cfg_int("Height", params->h);
    ret[2] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->w = atoi_sat(cfg[0].sval);
    ret->h = atoi_sat(cfg[1].sval);
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (params->w < 1)
        return "Width must be at least one";
    if (params->h < 1)
        return "Height must be at least one";
    if (params->w > MAX_CELLS / params->h)
        return "Width and height must not be unreasonably large";
    if (full && params->w * params->h > MAX_GENERATED_CELLS)
        return "Width times height must be at most 300 for a new puzzle";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* The deduction solver.                                                   */

namespace {

/* Orthogonal neighbours of every cell in the order left, right, up, down,
 * four to a cell; a side off the grid points at the extra cell n, which
 * holds no digit of any group. Built once per grid size, so the inner
 * loops never divide. */
static std::vector<int> neighbour_table(int w, int h)
{
    int n = w * h;
    std::vector<int> nbr((size_t)n * 4);
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w;
        int *o = &nbr[(size_t)i * 4];
        o[0] = x > 0 ? i - 1 : n;
        o[1] = x + 1 < w ? i + 1 : n;
        o[2] = y > 0 ? i - w : n;
        o[3] = y + 1 < h ? i + w : n;
    }
    return nbr;
}

/* A set of cell indices, walked in increasing order. */
struct BitSet {
    int n;
    std::vector<uint64_t> words;
    explicit BitSet(int n_) : n(n_), words((size_t)(n_ + 63) / 64, 0) {}
    void set(int i) { words[(size_t)i >> 6] |= (uint64_t)1 << (i & 63); }
    void reset(int i) { words[(size_t)i >> 6] &= ~((uint64_t)1 << (i & 63)); }
    void clear() { std::fill(words.begin(), words.end(), 0); }
    void fill()
    {
        std::fill(words.begin(), words.end(), ~(uint64_t)0);
        if (n & 63)
            words.back() = ((uint64_t)1 << (n & 63)) - 1;
    }
    /* The first member at or after i, or n. */
    int next(int i) const
    {
        if (i >= n)
            return n;
        size_t wi = (size_t)i >> 6;
        uint64_t word = words[wi] & (~(uint64_t)0 << (i & 63));
        while (word == 0) {
            if (++wi == words.size())
                return n;
            word = words[wi];
        }
#if defined(__GNUC__)
        int bit = __builtin_ctzll(word);
#else
        int bit = 0;
        while (!(word & 1)) {
            word >>= 1;
            bit++;
        }
#endif
        return (int)(wi * 64) + bit;
    }
};

/* The board value of the off-grid cell: never empty, never a digit. */
#define OFF_GRID (-1)

struct Solver {
    int w, h, n;
    std::vector<int> nbr;
    /* n + 1 cells: the last stands for everything off the grid. */
    std::vector<int> board;
    /* Groups kept here rather than in the shared forest: the generator
     * runs the solver hundreds of times per puzzle and group lookups
     * dominate it. Every cell names its group's root directly; a merge
     * renames the cells of the smaller group (groups are small). */
    std::vector<int> parent, gsize;
    std::vector<int> connected; /* next cell of the same group, a cycle */
    int nempty = 0;
    /* Flood-fill scratch: a cell is marked when its stamp equals mark. */
    std::vector<unsigned> stamp;
    unsigned mark = 0;
    std::vector<int> stack;
    std::vector<int> visited;
    int nvisited = 0;
    std::vector<int> cand;
    /* Per group root: whether the group's growth candidates may have
     * changed since the blocked-expansion rule last found it with none or
     * several, so that a pass need only look at these groups again. */
    BitSet dirty;
    /* The empty cells, for the passes that visit them in index order. */
    BitSet empties;
    /* Per group root, proofs that the group can reach its size: up to
     * two witnesses, each a connected set of as many empty or same-digit
     * cells as the digit (at most nine) joined to the group. Cells only
     * ever go from empty to a digit, so a witness holds for as long as
     * none of its cells took another digit, and proves the group reaches
     * its size without any cell outside it. no_reach marks a group whose
     * fill fell short, which stays so. Valid for the board of load()
     * number wit_load. */
    static_assert(MAX_CELLS <= 65535, "witness cells are kept in 16 bits");
    std::vector<uint16_t> wit;
    std::vector<unsigned char> wit_count, no_reach;
    std::vector<unsigned> wit_load;
    unsigned load_id = 0;
    /* The same for each empty cell k and side d: a witness for the group
     * beside k on that side that avoids k, valid for load kd_load. */
    std::vector<uint16_t> kd_wit;
    std::vector<unsigned char> kd_count;
    std::vector<unsigned> kd_load;
    /* Placements so far, in all and per digit: a witness for digit e
     * that was checked when placed - placed_digit[e] had the same value
     * still holds without looking at its cells. */
    int placed = 0;
    int placed_digit[10] = {0};
    std::vector<int> wit_stamp, kd_stamp;
    int blocked_for(int e) const { return placed - placed_digit[e]; }

    /* Buffers for one grid size; load() sets up each board, so the
     * generator's many runs allocate nothing. */
    Solver(int w_, int h_)
        : w(w_), h(h_), n(w_ * h_), nbr(neighbour_table(w_, h_)),
          board((size_t)(w_ * h_ + 1)), parent((size_t)(w_ * h_)),
          gsize((size_t)(w_ * h_)), connected((size_t)(w_ * h_)),
          stamp((size_t)(w_ * h_ + 1), 0), stack((size_t)(w_ * h_ + 1)),
          visited((size_t)(w_ * h_ + 1)), cand((size_t)(w_ * h_ + 1)),
          dirty(w_ * h_), empties(w_ * h_), wit((size_t)(w_ * h_) * 18),
          wit_count((size_t)(w_ * h_) * 2), no_reach((size_t)(w_ * h_)),
          wit_load((size_t)(w_ * h_), 0), kd_wit((size_t)(w_ * h_) * 36),
          kd_count((size_t)(w_ * h_) * 4), kd_load((size_t)(w_ * h_) * 4, 0),
          wit_stamp((size_t)(w_ * h_) * 2), kd_stamp((size_t)(w_ * h_) * 4)
    {
    }
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    void load(const int *clues)
    {
        std::copy(clues, clues + n, board.begin());
        board[(size_t)n] = OFF_GRID;
        nempty = 0;
        for (int i = 0; i < n; i++) {
            connected[(size_t)i] = parent[(size_t)i] = i;
            gsize[(size_t)i] = 1;
        }
        dirty.fill();
        empties.clear();
        placed = 0;
        std::fill(placed_digit, placed_digit + 10, 0);
        if (++load_id == 0) {
            std::fill(wit_load.begin(), wit_load.end(), 0U);
            std::fill(kd_load.begin(), kd_load.end(), 0U);
            load_id = 1;
        }
        for (int i = 0; i < n; i++) {
            int v = board[(size_t)i];
            if (!v) {
                nempty++;
                empties.set(i);
                continue;
            }
            int x = i % w, y = i / w;
            if (x + 1 < w && board[(size_t)(i + 1)] == v)
                merge(i, i + 1);
            if (y + 1 < h && board[(size_t)(i + w)] == v)
                merge(i, i + w);
        }
    }

    int canon(int i) const { return parent[(size_t)i]; }
    int size(int i) { return gsize[(size_t)canon(i)]; }

    /* Union by size, the first group's root kept on a tie: the same roots
     * as the shared forest, so groups are visited in the same order. */
    void merge(int a, int b)
    {
        int ra = canon(a), rb = canon(b);
        if (ra == rb)
            return;
        if (gsize[(size_t)rb] > gsize[(size_t)ra])
            std::swap(ra, rb);
        int c = rb;
        do {
            parent[(size_t)c] = ra;
            c = connected[(size_t)c];
        } while (c != rb);
        gsize[(size_t)ra] += gsize[(size_t)rb];
        std::swap(connected[(size_t)ra], connected[(size_t)rb]);
    }

    const int *neighbours(int i) const { return &nbr[(size_t)i * 4]; }

    /* After cell c was filled: the groups whose growth candidates can
     * have changed are those beside c (c is no longer empty), c's own
     * group (new cells, new size), and the groups of c's digit beside an
     * empty cell next to c's group (growing into that cell now joins a
     * larger group). */
    void touched(int c)
    {
        int u = board[(size_t)c];
        placed++;
        placed_digit[u]++;
        const int *nb = neighbours(c);
        for (int d = 0; d < 4; d++)
            if (board[(size_t)nb[d]] > 0)
                dirty.set(canon(nb[d]));
        dirty.set(canon(c));
        int x = c;
        do {
            const int *xn = neighbours(x);
            for (int d = 0; d < 4; d++) {
                int e = xn[d];
                if (board[(size_t)e] != 0)
                    continue;
                const int *en = neighbours(e);
                for (int f = 0; f < 4; f++)
                    if (board[(size_t)en[f]] == u)
                        dirty.set(canon(en[f]));
            }
            x = connected[(size_t)x];
        } while (x != c);
    }

    /* Cell t takes digit v and joins its neighbours holding v. */
    void place(int t, int v)
    {
        board[(size_t)t] = v;
        const int *nb = neighbours(t);
        for (int d = 0; d < 4; d++)
            if (board[(size_t)nb[d]] == v)
                merge(t, nb[d]);
        nempty--;
        empties.reset(t);
        touched(t);
    }

    void expand(int t, int f) { place(t, board[(size_t)f]); }

    int expandsize(int e, int v)
    {
        const int *nb = neighbours(e);
        int roots[4], nroots = 0, ret = 1;
        for (int d = 0; d < 4; d++) {
            if (board[(size_t)nb[d]] != v)
                continue;
            int r = canon(nb[d]);
            bool seen = false;
            for (int k = 0; k < nroots; k++)
                seen = seen || roots[k] == r;
            if (seen)
                continue;
            roots[nroots++] = r;
            ret += gsize[(size_t)r];
        }
        return ret;
    }

    /* Whether a depth-first fill from start through empty cells and cells
     * holding v reaches budget cells without entering cell skip (-1 for
     * none). When record is set, the cells visited are left in visited
     * (nvisited of them). */
    bool flood_reaches(int start, int v, int budget, int skip, bool record)
    {
        if (++mark == 0) {
            std::fill(stamp.begin(), stamp.end(), 0U);
            mark = 1;
        }
        const unsigned m = mark;
        unsigned *st = stamp.data();
        const int *b = board.data();
        const int *nt = nbr.data();
        int *stk = stack.data();
        int sp = 0;
        /* The off-grid cell is never entered. */
        st[n] = m;
        if (skip >= 0)
            st[skip] = m;
        nvisited = 0;
        stk[sp++] = start;
        st[start] = m;
        while (sp > 0) {
            int c = stk[--sp];
            if (record)
                visited[(size_t)nvisited++] = c;
            if (--budget == 0)
                return true;
            const int *nb = nt + (size_t)c * 4;
            for (int d = 0; d < 4; d++) {
                int t = nb[d];
                if (st[t] == m)
                    continue;
                int bv = b[t];
                if (bv != 0 && bv != v)
                    continue;
                st[t] = m;
                stk[sp++] = t;
            }
        }
        return false;
    }

    bool incomplete_root(int i) const
    {
        int v = board[(size_t)i];
        return v != 0 && parent[(size_t)i] == i && gsize[(size_t)i] != v;
    }

    bool learn_blocked_expansion()
    {
        bool learned = false;
        for (int i = dirty.next(0); i < n; i = dirty.next(i + 1)) {
            /* Only a placement makes a group incomplete or a new root,
             * and it marks that group again. */
            if (!incomplete_root(i)) {
                dirty.reset(i);
                continue;
            }
            int v = board[(size_t)i];
            int candidate = -1, from = -1, ncand = 0;
            int c = i;
            do {
                const int *nb = neighbours(c);
                for (int d = 0; d < 4 && ncand < 2; d++) {
                    int e = nb[d];
                    if (board[(size_t)e] != 0 || e == candidate)
                        continue;
                    if (expandsize(e, v) > v)
                        continue;
                    ncand++;
                    candidate = e;
                    from = c;
                }
                c = connected[(size_t)c];
            } while (c != i && ncand < 2);
            if (ncand == 1) {
                expand(candidate, from);
                learned = true;
            } else {
                dirty.reset(i);
            }
        }
        return learned;
    }

    /* 0: witness slot j of root r proves the group reaches its size
     * without k; 1: it holds but contains k; 2: empty or broken. */
    int witness_state(int r, int j, int e, int k)
    {
        size_t slot = (size_t)r * 2 + (size_t)j;
        int cnt = wit_count[slot];
        if (cnt == 0)
            return 2;
        const uint16_t *wc = &wit[slot * 9];
        int st = 0;
        if (wit_stamp[slot] == blocked_for(e)) {
            for (int q = 0; q < cnt; q++)
                if (wc[q] == k)
                    st = 1;
            return st;
        }
        for (int q = 0; q < cnt; q++) {
            int bv = board[(size_t)wc[q]];
            if (bv != 0 && bv != e) {
                wit_count[slot] = 0;
                return 2;
            }
            if (wc[q] == k)
                st = 1;
        }
        wit_stamp[slot] = blocked_for(e);
        return st;
    }

    void store_witness(int r, int j, int e)
    {
        wit_stamp[(size_t)r * 2 + (size_t)j] = blocked_for(e);
        wit_count[(size_t)r * 2 + (size_t)j] = (unsigned char)nvisited;
        std::copy(visited.begin(), visited.begin() + nvisited,
                  wit.begin() + (ptrdiff_t)((size_t)r * 18 + (size_t)j * 9));
    }

    /* Whether the group of t (digit e) can reach e cells without cell k:
     * the answer of a fill from t that leaves k out. Any start in the
     * group gives the same answer, and a witness the group already has
     * that avoids k gives it without a fill. */
    bool reaches_without(int t, int e, int k, int d)
    {
        int r = canon(t);
        if (wit_load[(size_t)r] != load_id) {
            wit_load[(size_t)r] = load_id;
            wit_count[(size_t)r * 2 + 1] = 0;
            no_reach[(size_t)r] = !flood_reaches(r, e, e, -1, true);
            store_witness(r, 0, e);
            if (no_reach[(size_t)r])
                wit_count[(size_t)r * 2] = 0;
        }
        if (no_reach[(size_t)r])
            return false;
        int s0 = witness_state(r, 0, e, k);
        if (s0 == 0)
            return true;
        int s1 = witness_state(r, 1, e, k);
        if (s1 == 0)
            return true;
        size_t kd = (size_t)k * 4 + (size_t)d;
        if (d >= 0 && kd_load[kd] == load_id) {
            if (kd_stamp[kd] == blocked_for(e))
                return true;
            const uint16_t *wc = &kd_wit[kd * 9];
            int cnt = kd_count[kd];
            bool ok = true;
            for (int q = 0; q < cnt && ok; q++) {
                int bv = board[(size_t)wc[q]];
                ok = bv == 0 || bv == e;
            }
            if (ok) {
                kd_stamp[kd] = blocked_for(e);
                return true;
            }
        }
        if (!flood_reaches(t, e, e, k, true))
            return false;
        if (d >= 0) {
            kd_load[kd] = load_id;
            kd_stamp[kd] = blocked_for(e);
            kd_count[kd] = (unsigned char)nvisited;
            std::copy(visited.begin(), visited.begin() + nvisited,
                      kd_wit.begin() + (ptrdiff_t)(kd * 9));
        } else {
            store_witness(r, s0 == 2 ? 0 : 1, e);
        }
        return true;
    }

    bool learn_expand_or_one()
    {
        bool learned = false;
        for (int k = empties.next(0); k < n; k = empties.next(k + 1)) {
            const int *nb = neighbours(k);
            /* An empty neighbour rules out the lone one from the start,
             * so no sizes need working out for it. */
            bool one = board[(size_t)nb[0]] != 0 && board[(size_t)nb[1]] != 0 &&
                board[(size_t)nb[2]] != 0 && board[(size_t)nb[3]] != 0;
            bool grown = false;
            for (int d = 0; d < 4 && !grown; d++) {
                int t = nb[d];
                if (t == n)
                    continue;
                int e = board[(size_t)t];
                if (e == 0) {
                    one = false;
                    continue;
                }
                /* A group already of its size reaches it without k. */
                if (size(t) < e && !reaches_without(t, e, k, d)) {
                    expand(k, t);
                    learned = grown = true;
                    break;
                }
                if (one && (e == 1 || expandsize(k, e) <= e))
                    one = false;
            }
            if (!grown && one) {
                board[(size_t)k] = 1;
                nempty--;
                empties.reset(k);
                touched(k);
                learned = true;
            }
        }
        return learned;
    }

    bool learn_critical_square()
    {
        bool learned = false;
        for (int i = 0; i < n; i++) {
            if (!incomplete_root(i))
                continue;
            int v = board[(size_t)i];
            /* Leaving out a cell outside any witness of the group changes
             * nothing, so only the empty cells of one are candidates: one
             * the group already has, else the cells a free fill visits. A
             * group that cannot grow to its size at all is a contradiction
             * with nothing to learn from. */
            int ncand = 0;
            if (wit_load[(size_t)i] == load_id && !no_reach[(size_t)i] &&
                witness_state(i, 0, v, -1) == 0) {
                const uint16_t *wc = &wit[(size_t)i * 18];
                for (int k = 0; k < wit_count[(size_t)i * 2]; k++)
                    if (board[(size_t)wc[k]] == 0)
                        cand[(size_t)ncand++] = wc[k];
            } else {
                if (!flood_reaches(i, v, v, -1, true))
                    continue;
                for (int k = 0; k < nvisited; k++)
                    if (board[(size_t)visited[(size_t)k]] == 0)
                        cand[(size_t)ncand++] = visited[(size_t)k];
            }
            std::sort(cand.begin(), cand.begin() + ncand);
            for (int k = 0; k < ncand; k++) {
                int l = cand[(size_t)k];
                if (board[(size_t)l] != 0)
                    continue;
                if (reaches_without(canon(i), v, l, -1))
                    continue;
                place(l, v);
                learned = true;
            }
        }
        return learned;
    }

    bool solve()
    {
        while (nempty > 0) {
            if (learn_blocked_expansion())
                continue;
            if (learn_expand_or_one())
                continue;
            if (!learn_critical_square())
                break;
        }
        return nempty == 0;
    }
};

} // namespace

/* Runs the solver on clues; the decided board (0 for undecided cells)
 * goes to out. True when every cell was decided. */
static bool solver(int w, int h, const int *clues, int *out)
{
    Solver s(w, h);
    s.load(clues);
    bool ok = s.solve();
    if (out)
        std::copy(s.board.begin(), s.board.begin() + w * h, out);
    return ok;
}

/* ---------------------------------------------------------------------- */
/* Generation.                                                             */

static void make_board(int w, int h, int *board, random_state *rs)
{
    int n = w * h;
    int m = std::min(std::max(std::max(w, h), 3), 9);
    /* Only group sizes and group identity matter here, so groups of our
     * own do: every cell names its group directly and a merge renames
     * the smaller group's cells (found through a cycle of successors),
     * which stays cheap as groups never get past m + m cells. */
    std::vector<int> group((size_t)n), gsize((size_t)n), next((size_t)n);
    std::vector<int> nbr = neighbour_table(w, h);
    std::vector<int> order((size_t)n);
    int *p = group.data(), *sz = gsize.data(), *nx = next.data();

    for (;;) {
        for (int i = 0; i < n; i++) {
            p[i] = nx[i] = i;
            sz[i] = 1;
        }
        /* The shared shuffle's draws and swaps, done on ints directly:
         * most attempts fail, so this runs hundreds of times a puzzle. */
        int *o = order.data();
        for (int i = 0; i < n; i++)
            o[i] = i;
        for (int i = n; i-- > 1;) {
            int j = (int)random_upto(rs, (unsigned long)(i + 1));
            std::swap(o[i], o[j]);
        }

        bool failed = false, changed = true;
        while (changed && !failed) {
            changed = false;
            for (int k = 0; k < n && !failed; k++) {
                int i = order[(size_t)k];
                int g = p[i];
                int gs = sz[g];
                const int *nb = &nbr[(size_t)i * 4];
                int c = -1, eq = -1;
                for (int d = 0; d < 4; d++) {
                    if (nb[d] == n)
                        continue;
                    int r = p[nb[d]];
                    if (r == g)
                        continue;
                    if (sz[r] != gs) {
                        if (c < 0)
                            c = r;
                    } else {
                        eq = r;
                    }
                }
                if (eq < 0)
                    continue;
                int other = c >= 0 ? c : eq;
                int keep = g;
                if (sz[other] > sz[keep])
                    std::swap(keep, other);
                int x = other;
                do {
                    p[x] = keep;
                    x = nx[x];
                } while (x != other);
                std::swap(nx[keep], nx[other]);
                sz[keep] += sz[other];
                g = keep;
                changed = true;
                if (sz[g] > m)
                    failed = true;
            }
        }
        if (!failed)
            break;
    }
    for (int i = 0; i < n; i++)
        board[i] = sz[p[i]];
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int w = params->w, h = params->h, n = w * h;
    std::vector<int> board((size_t)n);
    make_board(w, h, board.data(), rs);

    /* Largest digits first; equal digits by cell index, so the order is
     * the same with every standard library. */
    std::vector<int> order((size_t)n);
    for (int i = 0; i < n; i++)
        order[(size_t)i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (board[(size_t)a] != board[(size_t)b])
            return board[(size_t)a] > board[(size_t)b];
        return a < b;
    });
    Solver s(w, h);
    for (int i : order) {
        int keep = board[(size_t)i];
        board[(size_t)i] = 0;
        s.load(board.data());
        if (!s.solve())
            board[(size_t)i] = keep;
    }

    std::string desc((size_t)n, '0');
    for (int i = 0; i < n; i++)
        desc[(size_t)i] = (char)('0' + board[(size_t)i]);
    min_digit_to_input = 1;
    max_digit_to_input = 9;
    return dupstr(desc.c_str());
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    int w = params->w, h = params->h, n = w * h;
    int limit = std::max(std::max(w, h), 3);
    for (int i = 0; i < n; i++) {
        char c = desc[i];
        if (!c)
            return "string too short";
        if (c < '0' || c > '9')
            return "non-digit in string";
        if (c - '0' > limit)
            return "too large digit in string";
    }
    if (desc[n])
        return "string too long";
    min_digit_to_input = 1;
    max_digit_to_input = 9;
    return nullptr;
}

static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    int w = params->w, h = params->h, n = w * h;
    shared_clues *sh = snew(shared_clues);
    sh->refcount = 1;
    sh->w = w;
    sh->h = h;
    sh->clues = snewn(n, int);
    for (int i = 0; i < n; i++)
        sh->clues[i] = desc[i] - '0';
    game_state *state = snew(game_state);
    state->shared = sh;
    state->board = snewn(n, int);
    std::memcpy(state->board, sh->clues, (size_t)n * sizeof(int));
    state->completed = state->cheated = false;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int n = state->shared->w * state->shared->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->shared->refcount++;
    ret->board = snewn(n, int);
    std::memcpy(ret->board, state->board, (size_t)n * sizeof(int));
    return ret;
}

static void free_game(game_state *state)
{
    if (--state->shared->refcount == 0) {
        sfree(state->shared->clues);
        sfree(state->shared);
    }
    sfree(state->board);
    sfree(state);
}

static char *solve_game(const game_state *orig, const game_state *,
                        const char *, const char **error)
{
    int w = orig->shared->w, h = orig->shared->h, n = w * h;
    std::vector<int> out((size_t)n);
    if (!solver(w, h, orig->shared->clues, out.data())) {
        /* A partial board would be marked as solved by the player's own
         * undo history; say plainly that the deduction ran out instead. */
        *error = "Sorry, I couldn't find a solution";
        return nullptr;
    }
    std::string move = "s";
    for (int i = 0; i < n; i++)
        move += (char)('0' + out[(size_t)i]);
    return dupstr(move.c_str());
}

static char *game_text_format(const game_state *state)
{
    int w = state->shared->w, h = state->shared->h;
    std::string border;
    for (int x = 0; x < w; x++)
        border += "+---";
    border += "+\n";
    std::string ret = border;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int v = state->board[y * w + x];
            ret += "| ";
            ret += v ? (char)('0' + v) : ' ';
            ret += ' ';
        }
        ret += "|\n";
        ret += border;
    }
    return dupstr(ret.c_str());
}

static game_ui *new_ui(const game_state *state)
{
    int n = state->shared->w * state->shared->h;
    game_ui *ui = snew(game_ui);
    ui->n = n;
    ui->sel = snewn(n, unsigned char);
    std::memset(ui->sel, 0, (size_t)n);
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui->sel);
    sfree(ui);
}

static void clear_selection(game_ui *ui)
{
    std::memset(ui->sel, 0, (size_t)ui->n);
}

static bool any_selected(const game_ui *ui)
{
    for (int i = 0; i < ui->n; i++)
        if (ui->sel[i])
            return true;
    return false;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    clear_selection(ui);
    if (newstate->completed && oldstate && !oldstate->completed &&
        !newstate->cheated)
        game_completed();
}

/* Whether every cell holds the size of its group. */
static bool board_complete(int w, int h, const int *board)
{
    int n = w * h;
    int *dsf = snew_dsf(n);
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w;
        if (x + 1 < w && board[i] && board[i] == board[i + 1])
            dsf_merge(dsf, i, i + 1);
        if (y + 1 < h && board[i] && board[i] == board[i + w])
            dsf_merge(dsf, i, i + w);
    }
    bool ok = true;
    for (int i = 0; i < n && ok; i++)
        ok = board[i] != 0 && dsf_size(dsf, i) == board[i];
    sfree(dsf);
    return ok;
}

struct game_drawstate {
    int tilesize;
    bool started;
    int h, w;
    int *drawn_value;
    int *drawn_flags;
    int *dsf;
    int *border;
};

#define TILESIZE (ds->tilesize)
#define BORDER (TILESIZE / 2)
#define COORD(x) ((x) * TILESIZE + BORDER)
#define FROMCOORD(x) (((x) + TILESIZE - BORDER) / TILESIZE - 1)

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int mx, int my,
                            int button)
{
    int w = state->shared->w, h = state->shared->h;
    const int *clues = state->shared->clues;
    button &= ~KEYMOD_MASK;

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_DRAG_LEFT) {
        if (button == MOUSE_PRESS_LEFT)
            clear_selection(ui);
        int x = FROMCOORD(mx), y = FROMCOORD(my);
        if (x >= 0 && x < w && y >= 0 && y < h && !clues[y * w + x])
            ui->sel[y * w + x] = 1;
        ui->cur_visible = false;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        if (!ui->cur_visible) {
            ui->cur_visible = true;
        } else {
            int i = ui->cur_y * w + ui->cur_x;
            if (!clues[i])
                ui->sel[i] = !ui->sel[i];
        }
        return MOVE_UI_UPDATE;
    }

    int value;
    if (button >= '0' && button <= '9' &&
        button - '0' <= max_digit(w, h))
        value = button - '0';
    else if (button == 8 || button == 127 || button == MOUSE_PRESS_MIDDLE)
        value = 0;
    else
        return nullptr;

    bool had_selection = any_selected(ui);
    std::string move;
    auto consider = [&](int i) {
        if (clues[i] || state->board[i] == value)
            return;
        if (!move.empty())
            move += ',';
        move += std::to_string(i);
    };
    if (had_selection) {
        for (int i = 0; i < w * h; i++)
            if (ui->sel[i])
                consider(i);
        clear_selection(ui);
    } else if (ui->cur_visible) {
        consider(ui->cur_y * w + ui->cur_x);
    }
    if (move.empty())
        return had_selection ? MOVE_UI_UPDATE : nullptr;
    move += '_';
    move += std::to_string(value);
    return dupstr(move.c_str());
}

/* A C integer literal (decimal, 0x hexadecimal or 0 octal) starting at
 * p; -1 when there is none or it is out of range. */
static long read_literal(const char *p, const char **end)
{
    if (*p < '0' || *p > '9') {
        *end = p;
        return -1;
    }
    errno = 0;
    char *e;
    long v = std::strtol(p, &e, 0);
    *end = e;
    if (errno == ERANGE || e == p)
        return -1;
    return v;
}

static game_state *execute_move(const game_state *from, const char *move)
{
    int w = from->shared->w, h = from->shared->h, n = w * h;
    game_state *ret = nullptr;

    if (move[0] == 's') {
        if ((int)std::strlen(move + 1) != n)
            return nullptr;
        for (int i = 0; i < n; i++)
            if (move[1 + i] < '0' || move[1 + i] > '9')
                return nullptr;
        ret = dup_game(from);
        for (int i = 0; i < n; i++)
            ret->board[i] = move[1 + i] - '0';
        ret->cheated = true;
    } else {
        std::vector<int> cells;
        const char *p = move;
        for (;;) {
            const char *e;
            long idx = read_literal(p, &e);
            if (idx < 0 || idx >= n || (*e != ',' && *e != '_'))
                return nullptr;
            cells.push_back((int)idx);
            p = e + 1;
            if (*e == '_')
                break;
        }
        const char *e;
        long value = read_literal(p, &e);
        if (value < 0 || value > 9 || *e)
            return nullptr;
        ret = dup_game(from);
        for (int i : cells)
            ret->board[i] = (int)value;
    }
    if (!ret->completed && board_complete(w, h, ret->board))
        ret->completed = true;
    return ret;
}

static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    *x = (params->w + 1) * tilesize;
    *y = (params->h + 1) * tilesize;
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    float bg[3];
    frontend_default_colour(fe, bg);
    for (int i = 0; i < 3; i++) {
        ret[COL_BACKGROUND * 3 + i] = bg[i];
        ret[COL_GRID * 3 + i] = 0.0F;
        ret[COL_SELECTED * 3 + i] = 0.85F * bg[i];
        ret[COL_CORRECT * 3 + i] = 0.9F * bg[i];
        ret[COL_CURSOR * 3 + i] = 0.5F * bg[i];
    }
    ret[COL_OVERSIZED * 3 + 0] = 1.0F;
    ret[COL_OVERSIZED * 3 + 1] = 0.85F * bg[1];
    ret[COL_OVERSIZED * 3 + 2] = 0.85F * bg[2];
    ret[COL_USER * 3 + 0] = 0.0F;
    ret[COL_USER * 3 + 1] = 0.6F * bg[1];
    ret[COL_USER * 3 + 2] = 0.0F;
    ret[COL_ERROR * 3 + 0] = 0.9F;
    ret[COL_ERROR * 3 + 1] = 0.0F;
    ret[COL_ERROR * 3 + 2] = 0.0F;
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    int w = state->shared->w, h = state->shared->h, n = w * h;
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 32;
    ds->started = false;
    ds->w = w;
    ds->h = h;
    ds->drawn_value = snewn(n, int);
    ds->drawn_flags = snewn(n, int);
    for (int i = 0; i < n; i++)
        ds->drawn_value[i] = ds->drawn_flags[i] = -1;
    ds->dsf = snew_dsf(n);
    ds->border = snewn(n, int);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->drawn_value);
    sfree(ds->drawn_flags);
    sfree(ds->dsf);
    sfree(ds->border);
    sfree(ds);
}

static void draw_cell(drawing *dr, game_drawstate *ds, int x, int y, int value,
                      int flags)
{
    int ts = TILESIZE, T = ts < 64 ? 1 : ts / 32;
    int X = COORD(x), Y = COORD(y);
    int bg = (flags & F_SELECTED) ? COL_SELECTED
        : (flags & F_CORRECT)     ? COL_CORRECT
        : (flags & F_OVERSIZED)   ? COL_OVERSIZED
                                  : COL_BACKGROUND;

    clip(dr, X, Y, ts, ts);
    draw_rect(dr, X, Y, ts, ts, bg);
    draw_line(dr, X, Y, X + ts, Y, COL_GRID);
    draw_line(dr, X, Y, X, Y + ts, COL_GRID);
    if (value) {
        char buf[2] = {(char)('0' + value), '\0'};
        draw_text(dr, X + ts / 2, Y + ts / 2, FONT_VARIABLE, ts / 2,
                  ALIGN_VCENTRE | ALIGN_HCENTRE,
                  (flags & F_ERROR) ? COL_ERROR : (flags & F_USER) ? COL_USER : COL_GRID,
                  buf);
    }
    if (flags & F_LEFT)
        draw_rect(dr, X + 1, Y + 1, T, ts - 1, COL_GRID);
    if (flags & F_TOP)
        draw_rect(dr, X + 1, Y + 1, ts - 1, T, COL_GRID);
    if (flags & F_RIGHT)
        draw_rect(dr, X + ts - T, Y + 1, T, ts - 1, COL_GRID);
    if (flags & F_BOTTOM)
        draw_rect(dr, X + 1, Y + ts - T, ts - 1, T, COL_GRID);
    if (flags & F_CORNER_TL)
        draw_rect(dr, X + 1, Y + 1, T, T, COL_GRID);
    if (flags & F_CORNER_TR)
        draw_rect(dr, X + ts - T, Y + 1, T, T, COL_GRID);
    if (flags & F_CORNER_BL)
        draw_rect(dr, X + 1, Y + ts - T, T, T, COL_GRID);
    if (flags & F_CORNER_BR)
        draw_rect(dr, X + ts - T, Y + ts - T, T, T, COL_GRID);
    if (flags & F_CURSOR) {
        int off = ts / 8;
        draw_rect_outline(dr, X + off, Y + off, ts - 2 * off, ts - 2 * off,
                          COL_CURSOR);
    }
    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *ui, float,
                        float flashtime)
{
    int w = ds->w, h = ds->h, n = w * h, ts = TILESIZE;
    int T = ts < 64 ? 1 : ts / 32;
    const int *board = state->board;

    if (!ds->started) {
        draw_rect(dr, 0, 0, (w + 1) * ts, (h + 1) * ts, COL_BACKGROUND);
        draw_rect(dr, BORDER - T, BORDER - T, w * ts + 2 * T + 1,
                  h * ts + 2 * T + 1, COL_GRID);
        draw_update(dr, 0, 0, (w + 1) * ts, (h + 1) * ts);
        ds->started = true;
    }

    int *dsf = ds->dsf;
    dsf_init(dsf, n);
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w;
        if (x + 1 < w && board[i] && board[i] == board[i + 1])
            dsf_merge(dsf, i, i + 1);
        if (y + 1 < h && board[i] && board[i] == board[i + w])
            dsf_merge(dsf, i, i + w);
    }
    auto full = [&](int i) {
        return board[i] != 0 && dsf_size(dsf, i) >= board[i];
    };
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w, a = board[i];
        ds->border[i] = 0;
        for (int k = 0; k < 2; k++) {
            int j;
            if (k == 0 && x + 1 < w)
                j = i + 1;
            else if (k == 1 && y + 1 < h)
                j = i + w;
            else
                continue;
            int b = board[j];
            if (a == b)
                continue;
            if ((b != 0 && full(j)) || (a != 0 && (b != 0 || full(i))))
                ds->border[i] |= (k == 0 ? BORDER_RIGHT : BORDER_DOWN);
        }
    }

    /* Regions that break their number whatever else is filled in: larger
     * than it, or smaller with no empty cell beside them to grow into. */
    std::vector<char> open((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        if (!board[i])
            continue;
        int x = i % w, y = i / w;
        if ((x > 0 && !board[i - 1]) || (x + 1 < w && !board[i + 1]) ||
            (y > 0 && !board[i - w]) || (y + 1 < h && !board[i + w]))
            open[(size_t)dsf_canonify(dsf, i)] = 1;
    }
    auto broken = [&](int i) {
        int v = board[i], sz = dsf_size(dsf, i);
        return v != 0 && (sz > v || (sz < v && !open[(size_t)dsf_canonify(dsf, i)]));
    };

    bool plain = flashtime > 0 &&
        (flashtime <= FLASH_TIME / 3 || flashtime >= FLASH_TIME * 2 / 3);

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int i = y * w + x, flags = 0, v = board[i];
            const int *bd = ds->border;
            if (!plain) {
                if (ui->sel[i])
                    flags |= F_SELECTED;
                else if (v) {
                    int sz = dsf_size(dsf, i);
                    if (sz == v)
                        flags |= F_CORRECT;
                    else if (sz > v)
                        flags |= F_OVERSIZED;
                }
            }
            if (ui->cur_visible && ui->cur_x == x && ui->cur_y == y)
                flags |= F_CURSOR;
            if (x == 0 || (bd[i - 1] & BORDER_RIGHT))
                flags |= F_LEFT;
            if (y == 0 || (bd[i - w] & BORDER_DOWN))
                flags |= F_TOP;
            if (x == w - 1 || (bd[i] & BORDER_RIGHT))
                flags |= F_RIGHT;
            if (y == h - 1 || (bd[i] & BORDER_DOWN))
                flags |= F_BOTTOM;
            if (x > 0 && y > 0 && bd[i - w - 1])
                flags |= F_CORNER_TL;
            if (y > 0 && x < w - 1 &&
                ((bd[i - w] & BORDER_RIGHT) || (bd[i - w + 1] & BORDER_DOWN)))
                flags |= F_CORNER_TR;
            if (x > 0 && y < h - 1 &&
                ((bd[i - 1] & BORDER_DOWN) || (bd[i + w - 1] & BORDER_RIGHT)))
                flags |= F_CORNER_BL;
            if (x < w - 1 && y < h - 1 &&
                ((bd[i + 1] & BORDER_DOWN) || (bd[i + w] & BORDER_RIGHT)))
                flags |= F_CORNER_BR;
            if (!state->shared->clues[i])
                flags |= F_USER;
            if (broken(i))
                flags |= F_ERROR;
            if (ds->drawn_value[i] == v && ds->drawn_flags[i] == flags)
                continue;
            draw_cell(dr, ds, x, y, v, flags);
            ds->drawn_value[i] = v;
            ds->drawn_flags[i] = flags;
        }
    }
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    if (oldstate->shared == newstate->shared && !oldstate->completed &&
        newstate->completed && !oldstate->cheated && !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

extern const game numarea;
const game numarea = {
    .name = "Numarea",
    .help_topic = "games.numarea",
    .help_id = "numarea",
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
    .can_format_as_text_ever = true,
    .game_text_format = game_text_format,
    .new_ui = new_ui,
    .free_ui = free_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 32,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
    .flags = REQUIRE_NUMPAD,
};

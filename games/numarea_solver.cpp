/*
 * numarea_solver.cpp: Numarea's deduction solver and its generator.
 *
 * The solver decides cells from the clues by reasoning about the groups
 * each digit can still grow into; the generator grows a random board of
 * groups that fit their sizes, then takes away every clue the solver can
 * do without, largest digits first.
 */
#include "numarea_solver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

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

bool numarea_solve(int w, int h, const int *clues, int *out)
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

char *numarea_generate(int w, int h, random_state *rs)
{
    int n = w * h;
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
    return dupstr(desc.c_str());
}

/*
 * sapper_solver.cpp: Sapper's mine layout generator and its deductive
 * solver (see sapper_solver.h).
 */
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sapper_solver.h"

namespace sapper_mines {
namespace {

/*
 * A set of unknown squares inside a 3 x 3 window, with the number of mines
 * among them. Bit dy*3+dx of mask stands for square (x+dx, y+dy).
 */
struct mine_set {
    short x, y, mask, mines;
    bool todo;
    mine_set *prev, *next; /* to-do list */
    mine_set *cnext;       /* next set at the same window corner */
};

/* Masks have 9 bits. */
int bitcount16(int word)
{
    static const unsigned char nibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    word &= 0xFFFF;
    return nibble[word & 15] + nibble[(word >> 4) & 15] + nibble[(word >> 8) & 15] +
        nibble[word >> 12];
}

/*
 * The sets, kept per window corner (normalised sets start inside the
 * grid), each corner's list in ascending mask order. Walking the corners
 * in row-major order therefore meets the sets ordered by y, then x, then
 * mask: the order every choice among sets is made in.
 */
struct setstore {
    int w, h;
    int count;
    std::vector<mine_set *> corner;
    std::vector<mine_set *> spare; /* freed sets, reused before allocating */
    mine_set *todo_head, *todo_tail;
};

void ss_init(setstore *ss, int w, int h)
{
    ss->w = w;
    ss->h = h;
    ss->count = 0;
    ss->corner.assign((size_t)(w * h), nullptr);
    ss->todo_head = ss->todo_tail = nullptr;
}

void ss_free(setstore *ss)
{
    for (mine_set *&head : ss->corner) {
        while (head) {
            mine_set *s = head;
            head = s->cnext;
            sfree(s);
        }
    }
    for (mine_set *s : ss->spare)
        sfree(s);
    ss->spare.clear();
    ss->count = 0;
}

void ss_add_todo(setstore *ss, mine_set *s)
{
    if (s->todo)
        return;
    s->prev = ss->todo_tail;
    if (s->prev)
        s->prev->next = s;
    else
        ss->todo_head = s;
    ss->todo_tail = s;
    s->next = nullptr;
    s->todo = true;
}

void ss_add(setstore *ss, int x, int y, int mask, int mines)
{
    assert(mask != 0);

    /* Normalise, so that equal sets are recognised as such. */
    while (!(mask & (1 | 8 | 64))) {
        mask >>= 1;
        x++;
    }
    while (!(mask & (1 | 2 | 4))) {
        mask >>= 3;
        y++;
    }
    assert(x >= 0 && x < ss->w && y >= 0 && y < ss->h);

    mine_set **pp = &ss->corner[(size_t)(y * ss->w + x)];
    while (*pp && (*pp)->mask < mask)
        pp = &(*pp)->cnext;
    if (*pp && (*pp)->mask == mask)
        return; /* already known */

    mine_set *s;
    if (!ss->spare.empty()) {
        s = ss->spare.back();
        ss->spare.pop_back();
    } else {
        s = snew(mine_set);
    }
    s->x = (short)x;
    s->y = (short)y;
    s->mask = (short)mask;
    s->mines = (short)mines;
    s->todo = false;
    s->prev = s->next = nullptr;
    s->cnext = *pp;
    *pp = s;
    ss->count++;
    ss_add_todo(ss, s);
}

void ss_remove(setstore *ss, mine_set *s)
{
    if (s->todo) {
        if (s->prev)
            s->prev->next = s->next;
        else
            ss->todo_head = s->next;
        if (s->next)
            s->next->prev = s->prev;
        else
            ss->todo_tail = s->prev;
        s->todo = false;
    }
    mine_set **pp = &ss->corner[(size_t)(s->y * ss->w + s->x)];
    while (*pp != s)
        pp = &(*pp)->cnext;
    *pp = s->cnext;
    ss->count--;
    ss->spare.push_back(s);
}

/* The k-th set in y, x, mask order. */
mine_set *ss_index(const setstore *ss, int k)
{
    for (mine_set *head : ss->corner)
        for (mine_set *s = head; s; s = s->cnext)
            if (k-- == 0)
                return s;
    return nullptr;
}

mine_set *ss_todo(setstore *ss)
{
    mine_set *s = ss->todo_head;
    if (s) {
        ss->todo_head = s->next;
        if (ss->todo_head)
            ss->todo_head->prev = nullptr;
        else
            ss->todo_tail = nullptr;
        s->next = s->prev = nullptr;
        s->todo = false;
    }
    return s;
}

/*
 * Expresses mask2 (window at x2, y2) in the window at x1, y1 and gives its
 * overlap with mask1, or with diff the squares of mask1 not in mask2.
 */
inline int setmunge(int x1, int y1, int mask1, int x2, int y2, int mask2, bool diff)
{
    /* Columns and rows of mask2 that stay inside the first window once
     * moved by dx, dy, and the shifts that move them there. */
    static const int keep_cols[5] = {
        0x1FF & ~(1 | 8 | 64) & ~(2 | 16 | 128), /* dx = -2: only column 2 */
        0x1FF & ~(1 | 8 | 64),                   /* dx = -1 */
        0x1FF,
        0x1FF & ~(4 | 32 | 256),                 /* dx = +1 */
        0x1FF & ~(4 | 32 | 256) & ~(2 | 16 | 128),
    };
    static const int keep_rows[5] = {
        0x1FF & ~(1 | 2 | 4) & ~(8 | 16 | 32),
        0x1FF & ~(1 | 2 | 4),
        0x1FF,
        0x1FF & ~(64 | 128 | 256),
        0x1FF & ~(64 | 128 | 256) & ~(8 | 16 | 32),
    };
    int dx = x2 - x1, dy = y2 - y1;
    if (dx <= -3 || dx >= 3 || dy <= -3 || dy >= 3) {
        mask2 = 0;
    } else {
        mask2 &= keep_cols[dx + 2] & keep_rows[dy + 2];
        int shift = dx + 3 * dy;
        mask2 = shift >= 0 ? mask2 << shift : mask2 >> -shift;
    }
    if (diff)
        mask2 ^= 511;
    return mask1 & mask2;
}

/* Every set sharing a square with the window (x, y, mask), in a fixed
 * order (corners x outer, y inner; masks ascending), into out. */
void ss_overlap(const setstore *ss, int x, int y, int mask, std::vector<mine_set *> &out)
{
    out.clear();
    int x0 = std::max(x - 3, 0), x1 = std::min(x + 3, ss->w);
    int y0 = std::max(y - 3, 0), y1 = std::min(y + 3, ss->h);
    for (int xx = x0; xx < x1; xx++)
        for (int yy = y0; yy < y1; yy++)
            for (mine_set *s = ss->corner[(size_t)(yy * ss->w + xx)]; s; s = s->cnext)
                if (setmunge(x, y, mask, s->x, s->y, s->mask, false))
                    out.push_back(s);
}

struct solver {
    int w, h;
    signed char *grid;
    open_fn open;
    void *ctx;
    std::vector<int> known; /* squares whose contents just became known */
    size_t known_pos;
};

void known_squares(solver *sv, int x, int y, int mask, bool mine)
{
    int bit = 1;
    for (int yy = 0; yy < 3; yy++) {
        for (int xx = 0; xx < 3; xx++, bit <<= 1) {
            if (!(mask & bit))
                continue;
            int i = (y + yy) * sv->w + (x + xx);
            if (sv->grid[i] != -2)
                continue;
            if (mine) {
                sv->grid[i] = -1;
            } else {
                sv->grid[i] = (signed char)sv->open(sv->ctx, x + xx, y + yy);
                assert(sv->grid[i] != -1); /* the deductions are sound */
            }
            sv->known.push_back(i);
        }
    }
}

/* The generator's view, passed to the opening and perturbation callbacks. */
struct minectx {
    char *grid;
    int w, h;
    int sx, sy;
    bool whole_area_ok;
    random_state *rs;
    /* The perturbation's candidates, one list per type (1 to 3). */
    std::vector<uint64_t> cands[3];
};

int mineopen(void *vctx, int x, int y)
{
    minectx *ctx = static_cast<minectx *>(vctx);
    assert(x >= 0 && x < ctx->w && y >= 0 && y < ctx->h);
    if (ctx->grid[y * ctx->w + x])
        return -1;
    int n = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int xx = x + dx, yy = y + dy;
            if (xx >= 0 && xx < ctx->w && yy >= 0 && yy < ctx->h &&
                ctx->grid[yy * ctx->w + xx])
                n++;
        }
    return n;
}

/*
 * A perturbation candidate of a given type as one sortable key: 31 random
 * bits, then its square index (row-major, so y then x). Candidates are
 * taken by type (1: unknown square next to a known one, 2: other unknown
 * square, 3: known square), then in key order.
 */
inline uint64_t candidate_key(unsigned long random, int i)
{
    return ((uint64_t)random << 31) | (uint64_t)i;
}

/*
 * Moves mines into or out of the squares the solver is stuck on, keeping
 * the total, and reports every change so the solver can carry on. A mask
 * of 0 stands for the whole unknown area.
 */
perturb_changes *mineperturb(void *vctx, signed char *grid, int setx, int sety,
                             int mask)
{
    minectx *ctx = static_cast<minectx *>(vctx);
    int w = ctx->w, h = ctx->h;

    if (!mask && !ctx->whole_area_ok)
        return nullptr;

    auto in_set = [&](int x, int y) {
        if (!mask)
            return grid[y * w + x] == -2;
        int dx = x - setx, dy = y - sety;
        if (dx < 0 || dx > 2 || dy < 0 || dy > 2)
            return false;
        return ((mask >> (dy * 3 + dx)) & 1) != 0;
    };

    /* Every candidate takes its random bits, in row-major order; only the
     * first few in sorted order are ever looked at, so they are drawn
     * from a heap instead of sorting them all. */
    assert((uint64_t)w * h < ((uint64_t)1 << 31));
    for (std::vector<uint64_t> &c : ctx->cands)
        c.clear();
    for (int y = 0; y < h; y++) {
        const signed char *up = y > 0 ? grid + (y - 1) * w : nullptr;
        const signed char *row = grid + y * w;
        const signed char *down = y + 1 < h ? grid + (y + 1) * w : nullptr;
        for (int x = 0; x < w; x++) {
            if (std::abs(x - ctx->sx) <= 1 && std::abs(y - ctx->sy) <= 1)
                continue;
            if (in_set(x, y))
                continue;
            int type;
            if (row[x] == -2) {
                type = 2;
                int xa = x > 0 ? x - 1 : x, xb = x + 1 < w ? x + 1 : x;
                for (int xx = xa; xx <= xb; xx++)
                    if ((up && up[xx] != -2) || row[xx] != -2 || (down && down[xx] != -2))
                        type = 1;
            } else {
                type = 3;
            }
            ctx->cands[type - 1].push_back(candidate_key(random_bits(ctx->rs, 31), y * w + x));
        }
    }

    /* The set's own squares, in mask bit order (row-major for the whole
     * area, which is the same thing). */
    std::vector<int> setsq;
    if (!mask) {
        for (int i = 0; i < w * h; i++)
            if (grid[i] == -2)
                setsq.push_back(i);
    } else {
        for (int b = 0; b < 9; b++)
            if (mask & (1 << b))
                setsq.push_back((sety + b / 3) * w + setx + b % 3);
    }
    int nfull = 0, nempty = 0;
    for (int i : setsq) {
        if (ctx->grid[i])
            nfull++;
        else
            nempty++;
    }
    /* A set that is all mines or all clear is already decided. */
    if (nfull == 0 || nempty == 0)
        return nullptr;

    std::vector<int> tofill, toempty;
    for (std::vector<uint64_t> &cands : ctx->cands) {
        if ((int)tofill.size() == nfull || (int)toempty.size() == nempty)
            break;
        std::make_heap(cands.begin(), cands.end(), std::greater<uint64_t>());
        for (size_t left = cands.size(); left > 0; left--) {
            if ((int)tofill.size() == nfull || (int)toempty.size() == nempty)
                break;
            std::pop_heap(cands.begin(), cands.begin() + (ptrdiff_t)left,
                          std::greater<uint64_t>());
            int i = (int)(cands[left - 1] & 0x7FFFFFFFu);
            if (ctx->grid[i])
                toempty.push_back(i);
            else
                tofill.push_back(i);
        }
    }

    std::vector<std::pair<int, int>> changes; /* square, delta */
    if ((int)tofill.size() == nfull) {
        /* Move every mine of the set out. */
        for (int i : tofill)
            changes.emplace_back(i, +1);
        for (int i : setsq)
            if (ctx->grid[i])
                changes.emplace_back(i, -1);
    } else if ((int)toempty.size() == nempty) {
        /* Fill the set. */
        for (int i : toempty)
            changes.emplace_back(i, -1);
        for (int i : setsq)
            if (!ctx->grid[i])
                changes.emplace_back(i, +1);
    } else {
        /* Not enough room either way: fill the set as far as possible. */
        if (toempty.empty())
            return nullptr; /* nothing outside to take a mine from */
        std::vector<int> empties;
        for (int i : setsq)
            if (!ctx->grid[i])
                empties.push_back(i);
        assert(empties.size() > toempty.size());
        for (size_t k = 0; k < toempty.size(); k++) {
            size_t j = k + random_upto(ctx->rs, (unsigned long)(empties.size() - k));
            std::swap(empties[k], empties[j]);
        }
        for (int i : toempty)
            changes.emplace_back(i, -1);
        for (size_t k = 0; k < toempty.size(); k++)
            changes.emplace_back(empties[k], +1);
    }

    perturb_changes *ret = snew(perturb_changes);
    ret->n = (int)changes.size();
    ret->changes = snewn(ret->n, perturb_change);
    for (int k = 0; k < ret->n; k++) {
        int i = changes[(size_t)k].first, delta = changes[(size_t)k].second;
        int x = i % w, y = i / w;
        ret->changes[k].x = x;
        ret->changes[k].y = y;
        ret->changes[k].delta = delta;

        assert((delta < 0) ^ (ctx->grid[i] == 0));
        ctx->grid[i] = (delta > 0);

        /* Keep the solver's view of known squares true to the layout. */
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int xx = x + dx, yy = y + dy;
                if (xx < 0 || xx >= w || yy < 0 || yy >= h)
                    continue;
                int j = yy * w + xx;
                if (grid[j] == -2)
                    continue;
                if (j == i) {
                    if (delta > 0)
                        grid[j] = -1;
                    else
                        grid[j] = (signed char)mineopen(ctx, xx, yy);
                } else if (grid[j] >= 0) {
                    grid[j] = (signed char)(grid[j] + delta);
                }
            }
    }
    return ret;
}

void free_changes(perturb_changes *c)
{
    sfree(c->changes);
    sfree(c);
}

}  // namespace

int minesolve(int w, int h, int n, signed char *grid, open_fn open,
              perturb_fn perturb, void *ctx, random_state *rs)
{
    setstore ss;
    ss_init(&ss, w, h);
    std::vector<mine_set *> overlap; /* reused by every overlap search */

    solver sv;
    sv.w = w;
    sv.h = h;
    sv.grid = grid;
    sv.open = open;
    sv.ctx = ctx;
    sv.known_pos = 0;
    for (int i = 0; i < w * h; i++)
        if (grid[i] != -2)
            sv.known.push_back(i);

    int nperturbs = 0;

    while (true) {
        bool done_something = false;

        /* Squares just become known: their own set, and they leave every
         * set they were in. */
        while (sv.known_pos < sv.known.size()) {
            int i = sv.known[sv.known_pos++];
            int x = i % w, y = i / w;

            if (grid[i] >= 0) {
                int mines = grid[i], bit = 1, val = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++, bit <<= 1) {
                        int xx = x + dx, yy = y + dy;
                        if (xx < 0 || xx >= w || yy < 0 || yy >= h)
                            continue;
                        signed char v = grid[yy * w + xx];
                        if (v == -1)
                            mines--;
                        else if (v == -2)
                            val |= bit;
                    }
                if (val)
                    ss_add(&ss, x - 1, y - 1, val, mines);
            }

            ss_overlap(&ss, x, y, 1, overlap);
            for (mine_set *s : overlap) {
                int newmask = setmunge(s->x, s->y, s->mask, x, y, 1, true);
                int newmines = s->mines - (grid[i] == -1);
                if (newmask)
                    ss_add(&ss, s->x, s->y, newmask, newmines);
                ss_remove(&ss, s);
            }
            done_something = true;
        }
        if (sv.known_pos == sv.known.size()) {
            sv.known.clear();
            sv.known_pos = 0;
        }

        mine_set *s = ss_todo(&ss);
        if (s) {
            int scount = bitcount16(s->mask);
            if (s->mines == 0 || s->mines == scount) {
                known_squares(&sv, s->x, s->y, s->mask, s->mines != 0);
                continue;
            }

            /* Compare with every overlapping set: the squares each has
             * that the other lacks may be decided, or split off. */
            ss_overlap(&ss, s->x, s->y, s->mask, overlap);
            for (mine_set *s2 : overlap) {
                int swing = setmunge(s->x, s->y, s->mask, s2->x, s2->y, s2->mask, true);
                int s2wing = setmunge(s2->x, s2->y, s2->mask, s->x, s->y, s->mask, true);
                int swc = bitcount16(swing), s2wc = bitcount16(s2wing);

                if (swc == s->mines - s2->mines || s2wc == s2->mines - s->mines) {
                    known_squares(&sv, s->x, s->y, swing, swc == s->mines - s2->mines);
                    known_squares(&sv, s2->x, s2->y, s2wing,
                                  s2wc == s2->mines - s->mines);
                    continue;
                }
                if (swc == 0 && s2wc != 0) {
                    assert(s2->mines > s->mines);
                    ss_add(&ss, s2->x, s2->y, s2wing, s2->mines - s->mines);
                } else if (s2wc == 0 && swc != 0) {
                    assert(s->mines > s2->mines);
                    ss_add(&ss, s->x, s->y, swing, s->mines - s2->mines);
                }
            }
            done_something = true;
        } else if (n >= 0) {
            /* Local deductions are exhausted: use the total mine count. */
            int minesleft = n, squaresleft = 0;
            for (int i = 0; i < w * h; i++) {
                if (grid[i] == -1)
                    minesleft--;
                else if (grid[i] == -2)
                    squaresleft++;
            }

            if (squaresleft == 0) {
                assert(minesleft == 0);
                break;
            }

            if (minesleft == 0 || minesleft == squaresleft) {
                for (int i = 0; i < w * h; i++)
                    if (grid[i] == -2)
                        known_squares(&sv, i % w, i / w, 1, minesleft > 0);
                continue;
            }

            /*
             * Look for disjoint unions of sets that leave the squares
             * outside them all clear or all mined. Exponential, so only
             * with few sets.
             */
            int nsets = ss.count;
            if (nsets <= 10) {
                std::vector<mine_set *> sets;
                std::vector<bool> used((size_t)nsets, false);
                for (mine_set *head : ss.corner)
                    for (mine_set *t = head; t; t = t->cnext)
                        sets.push_back(t);

                int cursor = 0;
                while (true) {
                    if (cursor < nsets) {
                        mine_set *c = sets[(size_t)cursor];
                        bool ok = true;
                        for (int k = 0; k < cursor && ok; k++)
                            if (used[(size_t)k] &&
                                setmunge(c->x, c->y, c->mask, sets[(size_t)k]->x,
                                         sets[(size_t)k]->y, sets[(size_t)k]->mask, false))
                                ok = false;
                        if (ok) {
                            minesleft -= c->mines;
                            squaresleft -= bitcount16(c->mask);
                        }
                        used[(size_t)cursor++] = ok;
                    } else {
                        if (squaresleft > 0 &&
                            (minesleft == 0 || minesleft == squaresleft)) {
                            for (int i = 0; i < w * h; i++) {
                                if (grid[i] != -2)
                                    continue;
                                int x = i % w, y = i / w;
                                bool outside = true;
                                for (int k = 0; k < nsets && outside; k++)
                                    if (used[(size_t)k] &&
                                        setmunge(sets[(size_t)k]->x, sets[(size_t)k]->y,
                                                 sets[(size_t)k]->mask, x, y, 1, false))
                                        outside = false;
                                if (outside)
                                    known_squares(&sv, x, y, 1, minesleft > 0);
                            }
                            done_something = true;
                            break;
                        }
                        /* Back up to the last set used and leave it out. */
                        while (--cursor >= 0 && !used[(size_t)cursor])
                            ;
                        if (cursor < 0)
                            break;
                        mine_set *c = sets[(size_t)cursor];
                        used[(size_t)cursor] = false;
                        minesleft += c->mines;
                        squaresleft += bitcount16(c->mask);
                        cursor++;
                    }
                }
            }
        }

        if (done_something)
            continue;

        if (!perturb)
            break;
        bool any_unknown = false;
        for (int i = 0; i < w * h && !any_unknown; i++)
            any_unknown = (grid[i] == -2);
        if (!any_unknown)
            break;

        /* Stuck: change the layout around a set we are stuck on. */
        nperturbs++;
        perturb_changes *ret;
        int nsets = ss.count;
        if (nsets == 0) {
            ret = perturb(ctx, grid, 0, 0, 0);
        } else {
            mine_set *t = ss_index(&ss, (int)random_upto(rs, (unsigned long)nsets));
            ret = perturb(ctx, grid, t->x, t->y, t->mask);
        }
        if (!ret)
            break;
        assert(ret->n > 0);
        for (int k = 0; k < ret->n; k++) {
            const perturb_change &c = ret->changes[k];
            int i = c.y * w + c.x;
            if (c.delta < 0 && grid[i] != -2)
                sv.known.push_back(i);
            ss_overlap(&ss, c.x, c.y, 1, overlap);
            for (mine_set *t : overlap) {
                t->mines = (short)(t->mines + c.delta);
                ss_add_todo(&ss, t);
            }
        }
        free_changes(ret);
    }

    int ret = nperturbs;
    for (int i = 0; i < w * h; i++)
        if (grid[i] == -2)
            ret = -1;

    ss_free(&ss);
    return ret;
}

char *minegen(int w, int h, int n, int sx, int sy, bool unique, random_state *rs)
{
    char *ret = snewn(w * h, char);
    int tries = 0;

    while (true) {
        std::memset(ret, 0, (size_t)(w * h));

        std::vector<int> list;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (std::abs(x - sx) > 1 || std::abs(y - sy) > 1)
                    list.push_back(y * w + x);
        int c = (int)list.size();
        assert(n <= c);
        for (int i = 0; i < n; i++) {
            int k = (int)random_upto(rs, (unsigned long)(c - i));
            ret[list[(size_t)k]] = 1;
            list[(size_t)k] = list[(size_t)(c - i - 1)];
        }

        if (!unique)
            return ret;

        /* Rearranging the whole unknown area is a big change; keep it for
         * layouts that resist smaller ones. */
        tries++;
        minectx ctx;
        ctx.grid = ret;
        ctx.w = w;
        ctx.h = h;
        ctx.sx = sx;
        ctx.sy = sy;
        ctx.whole_area_ok = (tries > 100);
        ctx.rs = rs;

        std::vector<signed char> solvegrid((size_t)(w * h));
        while (true) {
            std::fill(solvegrid.begin(), solvegrid.end(), (signed char)-2);
            solvegrid[(size_t)(sy * w + sx)] = (signed char)mineopen(&ctx, sx, sy);
            assert(solvegrid[(size_t)(sy * w + sx)] == 0);

            int r = minesolve(w, h, n, solvegrid.data(), mineopen, mineperturb,
                              &ctx, rs);
            if (r < 0)
                break;       /* hopeless: a fresh layout */
            if (r == 0)
                return ret;  /* solvable as it stands */
            /* Changed on the way: confirm from scratch. */
        }
    }
}

char *describe_layout(const char *grid, int area, int x, int y, bool obfuscate)
{
    static const char hex[] = "0123456789abcdef";
    std::vector<unsigned char> bmp((size_t)((area + 7) / 8 + 1), 0);
    for (int i = 0; i < area; i++)
        if (grid[i])
            bmp[(size_t)(i / 8)] |= (unsigned char)(0x80 >> (i % 8));
    if (obfuscate)
        obfuscate_bitmap(bmp.data(), area, false);

    std::string ret = std::to_string(x) + "," + std::to_string(y) + "," +
        (obfuscate ? "m" : "u");
    for (int i = 0; i < (area + 3) / 4; i++) {
        int v = bmp[(size_t)(i / 2)];
        ret += hex[(i % 2) ? (v & 15) : (v >> 4)];
    }
    return dupstr(ret.c_str());
}

}  // namespace sapper_mines

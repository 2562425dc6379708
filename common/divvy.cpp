/*
 * divvy.cpp: random division of a rectangle into polyominoes.
 *
 * All pieces grow at once from random single squares. When the piece
 * chosen to grow has no free square it can take, a breadth-first search
 * over pieces looks for a chain of pieces each of which can pass one
 * square to the previous one, ending at a piece that can take a free
 * square; the chain is then shifted along. When no chain exists the
 * attempt is abandoned and a new one started.
 *
 * Every scan order and every random draw here is part of what makes a
 * jigsaw puzzle's seed reproducible, so none of them may change.
 */
#include <cassert>
#include <vector>

#include "divvy.h"
#include "dsf.h"
#include "orvanix.h"

namespace {

/* The mark for the square a search step is tentatively taking away. */
const int TAKEN = -3;

/*
 * Whether square (x, y) can join or leave piece c without changing the
 * piece's topology: it must touch c orthogonally, and going once round
 * its eight neighbours, membership of c must change exactly twice.
 */
void ring(int w, int h, int x, int y, const int *own, int *nb)
{
    static const int dx[8] = {-1, -1, 0, +1, +1, +1, 0, -1};
    static const int dy[8] = {0, -1, -1, -1, 0, +1, +1, +1};
    for (int dir = 0; dir < 8; dir++) {
        int nx = x + dx[dir], ny = y + dy[dir];
        if (nx < 0 || nx >= w || ny < 0 || ny >= h)
            nb[dir] = -1;
        else
            nb[dir] = own[ny * w + nx];
    }
}

/* The shape test on the owners of the eight neighbours, in ring order. */
bool ring_ok(const int *nb, int c)
{
    if (nb[0] != c && nb[2] != c && nb[4] != c && nb[6] != c)
        return false;

    int count = 0;
    for (int dir = 0; dir < 8; dir++) {
        int next = (dir + 1) & 7;
        if ((nb[dir] == c) != (nb[next] == c))
            count++;
    }
    return count == 2;
}

bool addremcommon(int w, int h, int x, int y, const int *own, int c)
{
    int nb[8];
    ring(w, h, x, y, own, nb);
    return ring_ok(nb, c);
}

/* The state of one attempt: which piece owns each square, each piece's
 * size, what each square could do, and the breadth-first search's
 * queue. */
struct divvy_attempt {
    int w, h, k, wh, n;
    std::vector<int> order, own, sizes, removable, addable, queue, tmpsq, prev;
    /* Squares whose removable/addable entries may be out of date. */
    std::vector<unsigned char> stale;
    std::vector<int> changed;

    divvy_attempt(int w_, int h_, int k_)
        : w(w_), h(h_), k(k_), wh(w_ * h_), n(w_ * h_ / k_), order((size_t)wh),
          own((size_t)wh), sizes((size_t)n), removable((size_t)wh), addable((size_t)wh * 4),
          queue((size_t)n), tmpsq((size_t)n), prev((size_t)n), stale((size_t)wh)
    {
    }

    /* Every piece a single square, at the first n squares of a random
     * order. */
    void seed(random_state *rs)
    {
        for (int i = 0; i < wh; i++)
            order[i] = i;
        shuffle(order.data(), wh, sizeof(order[0]), rs);
        for (int i = 0; i < wh; i++)
            own[i] = -1;
        for (int i = 0; i < n; i++) {
            own[order[i]] = i;
            sizes[i] = 1;
        }
        for (int i = 0; i < wh; i++)
            stale[i] = 1;
    }

    /* What each square could do if nothing else changed. Both depend only
     * on the owners of the square and its eight neighbours and on the size
     * of its own piece, so only squares next to a change need looking at
     * again. */
    void refresh()
    {
        for (int yx = 0; yx < wh; yx++) {
            if (!stale[yx])
                continue;
            stale[yx] = 0;
            int y = yx / w, x = yx % w;
            int curr = own[yx];
            int nb[8];
            ring(w, h, x, y, own.data(), nb);

            if (curr < 0)
                removable[yx] = 0;
            else if (sizes[curr] == 1)
                removable[yx] = 1;
            else
                removable[yx] = ring_ok(nb, curr);

            /* Directions 0-3 are left, right, up, down: ring slots 0, 4,
             * 2 and 6 (a neighbour outside the rectangle reads -1). */
            static const int slot[4] = {0, 4, 2, 6};
            for (int dir = 0; dir < 4; dir++) {
                int c = nb[slot[dir]];
                addable[yx * 4 + dir] = (c >= 0 && c != curr && ring_ok(nb, c)) ? c : -1;
            }
        }
    }

    /* Square s can join piece i from one of its four sides. */
    bool joins(int s, int i) const
    {
        for (int dir = 0; dir < 4; dir++)
            if (addable[s * 4 + dir] == i && addremcommon(w, h, s % w, s / w, own.data(), i))
                return true;
        return false;
    }

    /* A piece that still has to grow, chosen at random; -1 when all are
     * whole. */
    int choose_piece(random_state *rs)
    {
        int j = 0;
        for (int i = 0; i < n; i++)
            if (sizes[i] < k)
                queue[j++] = i;
        if (j == 0)
            return -1;
        assert(wh >= 2 * n);
        return queue[random_upto(rs, (unsigned long)j)];
    }

    /* The breadth-first search from piece j for a piece that can take a
     * free square, each piece on the way passing one square to the one
     * before it (prev, tmpsq). Gives false when there is none. */
    bool find_chain(int j, int &found_piece, int &found_sq)
    {
        for (int i = 0; i < n; i++)
            prev[i] = tmpsq[i] = -1;
        int head = 0, qtail = 0;
        queue[qtail++] = j;
        prev[j] = tmpsq[j] = -2;

        found_piece = found_sq = -1;
        while (head < qtail) {
            int i = queue[head++];

            if (tmpsq[i] >= 0) {
                assert(own[tmpsq[i]] == i);
                own[tmpsq[i]] = TAKEN;
            }

            /* A free square this piece can take ends the search. */
            for (int p = 0; p < wh; p++) {
                int s = order[p];
                if (own[s] != -1)
                    continue;
                /* A piece giving away its only square can reappear
                 * anywhere. */
                if ((sizes[i] == 1 && tmpsq[i] >= 0) || joins(s, i)) {
                    found_sq = s;
                    break;
                }
            }
            if (found_sq >= 0) {
                found_piece = i;
                if (tmpsq[i] >= 0)
                    own[tmpsq[i]] = i;
                return true;
            }

            /* Otherwise every piece that could pass this one a square
             * joins the search. */
            for (int p = 0; p < wh; p++) {
                int s2 = order[p];
                int o = own[s2];
                if (o < 0 || prev[o] != -1 || !removable[s2])
                    continue;
                if (joins(s2, i)) {
                    assert(qtail < n);
                    queue[qtail++] = o;
                    prev[o] = i;
                    tmpsq[o] = s2;
                }
            }

            if (tmpsq[i] >= 0)
                own[tmpsq[i]] = i;
        }
        return false;
    }

    /* Shifts the chain: each piece passes its square to the one before it,
     * and the last piece takes the free square; piece j grows by one. The
     * squares next to a change go stale. */
    void shift_chain(int j, int found_piece, int found_sq)
    {
        int i = found_piece;
        own[found_sq] = i;
        changed.clear();
        changed.push_back(found_sq);
        while (prev[i] >= 0) {
            own[tmpsq[i]] = prev[i];
            changed.push_back(tmpsq[i]);
            i = prev[i];
        }
        assert(i == j);
        sizes[j]++;

        for (int sq : changed) {
            int cx = sq % w, cy = sq / w;
            for (int yy = cy - 1; yy <= cy + 1; yy++)
                for (int xx = cx - 1; xx <= cx + 1; xx++)
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h)
                        stale[yy * w + xx] = 1;
        }
        /* A piece of one square counts as removable whatever its shape. */
        if (sizes[j] == 2)
            for (int yx = 0; yx < wh; yx++)
                if (own[yx] == j)
                    stale[yx] = 1;
    }

    /* The pieces as a dsf. The canonical element of each piece must be its
     * lowest-numbered square, so each square is merged with the piece's
     * highest one. */
    int *pieces_dsf() const
    {
        std::vector<int> rep((size_t)n, -1);
        for (int i = 0; i < wh; i++) {
            assert(own[i] >= 0 && own[i] < n);
            rep[own[i]] = i;
        }
        int *retdsf = snew_dsf(wh);
        for (int i = 0; i < wh; i++)
            dsf_merge(retdsf, i, rep[own[i]]);

        /* Each piece is connected. */
        int *tmp = snew_dsf(wh);
        for (int y = 0; y < h; y++)
            for (int x = 0; x + 1 < w; x++)
                if (own[y * w + x] == own[y * w + x + 1])
                    dsf_merge(tmp, y * w + x, y * w + x + 1);
        for (int x = 0; x < w; x++)
            for (int y = 0; y + 1 < h; y++)
                if (own[y * w + x] == own[(y + 1) * w + x])
                    dsf_merge(tmp, y * w + x, (y + 1) * w + x);
        for (int i = 0; i < wh; i++) {
            int jj = rep[own[i]];
            assert(dsf_canonify(tmp, jj) == dsf_canonify(tmp, i));
            (void)jj;
        }
        sfree(tmp);
        return retdsf;
    }
};

/* One attempt; null when the search got stuck. */
int *divvy_internal(int w, int h, int k, random_state *rs)
{
    assert(w * h == k * (w * h / k));
    divvy_attempt a(w, h, k);
    a.seed(rs);
    for (;;) {
        a.refresh();
        int j = a.choose_piece(rs);
        if (j < 0)
            return a.pieces_dsf();
        int found_piece, found_sq;
        if (!a.find_chain(j, found_piece, found_sq))
            return nullptr; /* stuck: the caller starts again */
        a.shift_chain(j, found_piece, found_sq);
    }
}

}  // namespace

int *divvy_rectangle(int w, int h, int k, random_state *rs)
{
    int *ret;
    do {
        ret = divvy_internal(w, h, k, rs);
    } while (!ret);
    return ret;
}

/*
 * blockmove.cpp: the sliding-block puzzle.
 *
 * A walled board is packed with blocks; the main block must be brought
 * to its target. One move is one block dragged any distance along free
 * cells, and dragging the same block again straight away is free. Barred
 * cells admit only the main block.
 *
 * Board bytes: 255 anchor (first cell of a block in index order), 254
 * main anchor, 253 empty, 252 wall, 1..251 another block cell holding the
 * distance back to the previous cell of its block.
 *
 * Parameters: "WxHmN", N the longest solution the generator may make,
 * or "WxHu" for no limit.
 *
 * Description: the board cell by cell in row-major order, then
 * ",TX,TY" (the target cell's column and row) and optionally ",N", the
 * length of the shortest solution (-1 unknown). A cell is 'a' a block's
 * anchor, 'm' the main block's anchor, 'e' empty or 'w' wall, each
 * optionally followed by a count of equal cells in a row; or "dN" a
 * block cell N cells after the previous cell of its block. An 'f' before
 * a letter bars the cell (or the run).
 *
 * Moves: "MF-T" drags the block whose anchor is cell F so that its
 * anchor lands on cell T (cells in row-major index); "SF-T,F-T,..." shows
 * a solution as such drags. Several moves may be joined with ';'.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <deque>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "blockmove.h"
#include "dsf.h"
#include "orvanix.h"
#include "param_field.h"
#include "signed_decimal.h"

#define ANCHOR 255
#define MAINANCHOR 254
#define EMPTY 253
#define WALL 252
#define MAXDIST 251

#define ISANCHOR(c) ((c) == ANCHOR || (c) == MAINANCHOR)
#define ISBLOCK(c) ((c) <= MAXDIST || ISANCHOR(c))

#define FLASH_TIME 0.3F
#define MAX_SIDE 251
/* Largest boards the generator makes in good time. */
#define MAX_AREA 49
#define MAX_AREA_LIMITED 42

enum {
    COL_BACKGROUND,
    COL_HIGHLIGHT,
    COL_LOWLIGHT,
    COL_EMPTY,
    COL_BARRED,
    COL_WALL,
    COL_BLOCK,
    COL_MAIN,
    COL_EDGE,
    COL_REACH,
    COL_TARGET,
    COL_CURSOR,
    NCOLOURS
};

struct game_params {
    int w, h;
    int max_moves;
};

/* Shared between the positions of one puzzle. */
struct shared_flags {
    int refcount;
    std::vector<unsigned char> flags;
};

struct shared_solution {
    int refcount;
    std::vector<int> moves; /* from, to, from, to, ... */
};

struct game_state {
    int w, h;
    unsigned char *board;
    int tx, ty;
    int min_moves;
    int last_from, last_to;
    int move_count;
    int completed;
    bool cheated;
    shared_flags *barred;
    shared_solution *solution;
    int solution_index;
};

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = 7;
    ret->h = 6;
    ret->max_moves = 40;
    return ret;
}

static const game_params blockmove_presets[] = {{7, 6, 25}, {7, 6, -1}, {8, 6, -1}};

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(blockmove_presets) / sizeof(*blockmove_presets)))
        return false;
    game_params *ret = snew(game_params);
    *ret = blockmove_presets[i];
    char buf[80];
    int k = std::snprintf(buf, sizeof(buf), "%dx%d", ret->w, ret->h);
    if (ret->max_moves >= 0)
        std::snprintf(buf + k, sizeof(buf) - (size_t)k, ", max %d moves", ret->max_moves);
    else
        std::snprintf(buf + k, sizeof(buf) - (size_t)k, ", no move limit");
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void decode_params(game_params *ret, const char *string)
{
    const char *p = read_wxh(string, &ret->w, &ret->h);
    if (!read_param_field(&p, 'm', &ret->max_moves) && *p == 'u')
        ret->max_moves = -1;
}

static char *encode_params(const game_params *params, bool)
{
    char data[80];
    if (params->max_moves >= 0)
        std::snprintf(data, sizeof(data), "%dx%dm%d", params->w, params->h, params->max_moves);
    else
        std::snprintf(data, sizeof(data), "%dx%du", params->w, params->h);
    return dupstr(data);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("Solution length limit", params->max_moves);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->max_moves = atoi_sat(cfg[2].sval);
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    if (params->w > MAX_SIDE)
        return "Width must be at most 251";
    if (params->w < 5)
        return "Width must be at least 5";
    if (params->h < 4)
        return "Height must be at least 4";
    /* Without a bound the board size overflows and a puzzle never ends
     * generating. */
    if (params->h > MAX_SIDE)
        return "Height must be at most 251";
    if (full) {
        /* A limit of 0 leaves nothing to solve: the generator would empty
         * the whole board. */
        if (params->max_moves == 0 || params->max_moves < -1)
            return "Solution length limit must be at least 1, or -1 for no limit";
        /* Beyond these the searches of the generator grow out of hand
         * (seconds to hours a puzzle); a limit makes them slower still. */
        if (params->max_moves > 0 && params->w * params->h > MAX_AREA_LIMITED)
            return "Width times height must be at most 42 with a solution length limit";
        if (params->w * params->h > MAX_AREA)
            return "Width times height must be at most 49";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Block geometry.                                                        */

/* Cells of the block whose anchor is at a, in index order. */
static void block_cells(const unsigned char *board, int n, int a, std::vector<int> &cells)
{
    cells.clear();
    cells.push_back(a);
    for (int i = a + 1; i < n; i++) {
        int c = board[i];
        if (c > MAXDIST)
            continue;
        int prev = i - c;
        /* Members come in increasing order, so a binary test on the list
         * so far suffices; the list is short. */
        for (int k = (int)cells.size() - 1; k >= 0; k--) {
            if (cells[(size_t)k] == prev) {
                cells.push_back(i);
                break;
            }
            if (cells[(size_t)k] < prev)
                break;
        }
    }
}

/* The anchor of the block holding cell i (i itself when not a block). */
static int anchor_of(const unsigned char *board, int i)
{
    while (board[i] <= MAXDIST)
        i -= board[i];
    return i;
}

/* Can the block (cells, anchor a) stand with its anchor at p? Cells of
 * the block itself count as free. */
static bool block_fits(const unsigned char *board, const unsigned char *barred, int w,
                       int h, const std::vector<int> &cells, int a, int p, bool is_main,
                       const std::vector<unsigned char> &own)
{
    int ax = a % w, ay = a / w, px = p % w, py = p / w;
    for (int c : cells) {
        int x = c % w + px - ax, y = c / w + py - ay;
        if (x < 0 || x >= w || y < 0 || y >= h)
            return false;
        int d = y * w + x;
        if (own[(size_t)d])
            continue;
        if (board[d] != EMPTY)
            return false;
        if (barred[d] && !is_main)
            return false;
    }
    return true;
}

/* Every anchor position the block at a can be dragged to, the start first,
 * in breadth-first order (left, right, up, down). */
static void reachable_positions(const unsigned char *board, const unsigned char *barred,
                                int w, int h, int a, std::vector<int> &out,
                                std::vector<unsigned char> &seen,
                                std::vector<unsigned char> &own, std::vector<int> &cells)
{
    int n = w * h;
    block_cells(board, n, a, cells);
    bool is_main = board[a] == MAINANCHOR;
    seen.assign((size_t)n, 0);
    own.assign((size_t)n, 0);
    for (int c : cells)
        own[(size_t)c] = 1;
    /* Cell positions relative to the anchor, worked out once. */
    int ax = a % w, ay = a / w;
    std::vector<int> rel;
    rel.reserve(cells.size() * 2);
    for (int c : cells) {
        rel.push_back(c % w - ax);
        rel.push_back(c / w - ay);
    }
    out.clear();
    out.push_back(a);
    seen[(size_t)a] = 1;
    static const int dxs[4] = {-1, 1, 0, 0}, dys[4] = {0, 0, -1, 1};
    for (size_t q = 0; q < out.size(); q++) {
        int p = out[q];
        for (int k = 0; k < 4; k++) {
            int x = p % w + dxs[k], y = p / w + dys[k];
            if (x < 0 || x >= w || y < 0 || y >= h)
                continue;
            int np = y * w + x;
            if (seen[(size_t)np])
                continue;
            bool fits = true;
            for (size_t c = 0; c < rel.size() && fits; c += 2) {
                int cx = x + rel[c], cy = y + rel[c + 1];
                if (cx < 0 || cx >= w || cy < 0 || cy >= h) {
                    fits = false;
                    break;
                }
                int d = cy * w + cx;
                if (!own[(size_t)d] && (board[d] != EMPTY || (barred[d] && !is_main)))
                    fits = false;
            }
            if (!fits)
                continue;
            seen[(size_t)np] = 1;
            out.push_back(np);
        }
    }
}

/* Moves the block with cells (anchor a) so its anchor lands at p. The
 * caller has checked the destination. */
static void place_block(unsigned char *board, int w, const std::vector<int> &cells, int a,
                        int p)
{
    int off = (p / w - a / w) * w + (p % w - a % w);
    unsigned char first = board[cells[0]];
    for (int c : cells)
        board[c] = EMPTY;
    /* Translation keeps the distances between the block's cells. */
    board[cells[0] + off] = first;
    for (size_t k = 1; k < cells.size(); k++)
        board[cells[k] + off] = (unsigned char)(cells[k] - cells[k - 1]);
}

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

/* Boards of a search, stored end to end; the visited set holds indices
 * into it and is only ever probed, never walked. */
struct board_store {
    int n;
    std::vector<unsigned char> data;
    const unsigned char *at(int i) const { return data.data() + (size_t)i * (size_t)n; }
};

struct board_hash {
    const board_store *st;
    size_t operator()(int i) const
    {
        const unsigned char *b = st->at(i);
        uint32_t hv = 2166136261U;
        for (int k = 0; k < st->n; k++)
            hv = (hv ^ b[k]) * 16777619U;
        return hv;
    }
};

struct board_eq {
    const board_store *st;
    bool operator()(int a, int b) const
    {
        return std::memcmp(st->at(a), st->at(b), (size_t)st->n) == 0;
    }
};

/* The search over board bytes, for boards too big for the packed one. */
static int solve_board_bytes(int w, int h, const unsigned char *board, const unsigned char *barred,
                       int tx, int ty, int limit, std::vector<int> *moves)
{
    int n = w * h, target = ty * w + tx;
    if (moves)
        moves->clear();
    if (board[target] == MAINANCHOR)
        return 0;

    board_store st;
    st.n = n;
    st.data.assign(board, board + n);
    std::vector<int> parent{-1}, depths{0};
    std::unordered_set<int, board_hash, board_eq> visited(64, board_hash{&st}, board_eq{&st});
    visited.insert(0);

    std::vector<int> positions, cells;
    std::vector<unsigned char> seen, own, cur((size_t)n);
    for (size_t q = 0; q < parent.size(); q++) {
        int depth = depths[q];
        if (limit >= 0 && depth >= limit)
            continue;
        std::memcpy(cur.data(), st.at((int)q), (size_t)n);
        const unsigned char *b = cur.data();
        for (int a = 0; a < n; a++) {
            if (!ISANCHOR(b[a]))
                continue;
            reachable_positions(b, barred, w, h, a, positions, seen, own, cells);
            for (size_t k = 1; k < positions.size(); k++) {
                int idx = (int)parent.size();
                st.data.insert(st.data.end(), cur.begin(), cur.end());
                unsigned char *child = st.data.data() + (size_t)idx * (size_t)n;
                place_block(child, w, cells, a, positions[k]);
                if (!visited.insert(idx).second) {
                    st.data.resize((size_t)idx * (size_t)n);
                    continue;
                }
                parent.push_back((int)q);
                depths.push_back(depth + 1);
                if (child[target] == MAINANCHOR) {
                    if (moves) {
                        /* Read the route back: each step is the anchor
                         * that emptied and the anchor that filled. */
                        std::vector<int> rev;
                        for (int i = idx; parent[(size_t)i] >= 0; i = parent[(size_t)i]) {
                            const unsigned char *cb = st.at(i), *pb = st.at(parent[(size_t)i]);
                            int from = -1, to = -1;
                            for (int c = 0; c < n; c++) {
                                if (cb[c] == pb[c])
                                    continue;
                                if (ISANCHOR(pb[c]) && from < 0)
                                    from = c;
                                if (ISANCHOR(cb[c]) && to < 0)
                                    to = c;
                            }
                            rev.push_back(to);
                            rev.push_back(from);
                        }
                        for (size_t i = rev.size(); i > 0; i--)
                            moves->push_back(rev[i - 1]);
                    }
                    return depth + 1;
                }
            }
        }
    }
    return -1;
}

/* ---------------------------------------------------------------------- */
/* Fast search for boards of at most 64 cells.                            */

/*
 * A board is held as its blocks: where each block's anchor is and which
 * shape it has. Blocks of one shape are interchangeable, as they are in
 * the board bytes, so a position is its main anchor, the set of the other
 * anchors and the shape of each of those in anchor order. That packs into
 * one 64-bit word on the usual boards (two on crowded ones), and the cells
 * a block covers are a shifted mask, so fit checks are shifts and ands.
 */

static inline int popcount64(uint64_t v)
{
    /* Without a popcount instruction the builtin becomes a library call. */
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (int)((v * 0x0101010101010101ULL) >> 56);
}

static inline uint64_t shl64(uint64_t v, int s)
{
    return s >= 64 ? 0 : v << s;
}

static inline uint64_t shr64(uint64_t v, int s)
{
    return s >= 64 ? 0 : v >> s;
}

static inline uint64_t low_bits(int s)
{
    return s >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << s) - 1;
}

struct block_shape {
    bool is_main;
    std::vector<int> rel;  /* dx, dy of each cell from the anchor */
    uint64_t mask;         /* cells as bits, anchor at bit 0 */
    uint64_t valid;        /* anchor cells that keep every cell on the board */
};

/* A set of packed positions: open addressing, linear probing, one or two
 * words a position. The low word is never zero, so zero marks a free
 * slot. The table takes any number of slots, so it can be sized to what
 * it holds: the searches are bounded by memory as much as by time. */
struct key_set {
    int stride = 1;
    size_t count = 0, cap = 0;
    std::vector<uint64_t> slots;
    /* Bits of a slot that are the position; the rest is a tag that
     * lookups ignore. */
    uint64_t mask_lo = ~(uint64_t)0, mask_hi = ~(uint64_t)0;

    static uint64_t hash(uint64_t lo, uint64_t hi)
    {
        uint64_t v = lo * 0x9E3779B97F4A7C15ULL ^ hi * 0xC2B2AE3D27D4EB4FULL;
        v ^= v >> 31;
        v *= 0xBF58476D1CE4E5B9ULL;
        v ^= v >> 29;
        return v;
    }
    /* The first slot to try: the hash's top half scaled to the table. */
    size_t home(uint64_t hv) const
    {
        return (size_t)(((hv >> 32) * (uint64_t)cap) >> 32);
    }
    /* Empties the set, with room for about expect positions. */
    void reset(int words, size_t expect)
    {
        size_t want = std::max<size_t>(64, expect * 10 / 7 + 1);
        count = 0;
        if (words != stride || cap < want || cap > want * 2) {
            stride = words;
            cap = want;
        }
        /* The memory stays from search to search: fresh pages cost more
         * than clearing used ones. */
        slots.assign(cap * (size_t)stride, 0);
    }
    void release()
    {
        slots.clear();
        cap = count = 0;
    }
    bool contains(uint64_t lo, uint64_t hi, uint64_t hv) const
    {
        for (size_t i = home(hv);;) {
            const uint64_t *s = &slots[i * (size_t)stride];
            if (s[0] == 0)
                return false;
            if ((s[0] & mask_lo) == lo && (stride == 1 || (s[1] & mask_hi) == hi))
                return true;
            if (++i == cap)
                i = 0;
        }
    }
    void prefetch(uint64_t hv) const
    {
        __builtin_prefetch(&slots[home(hv) * (size_t)stride]);
    }
    /* Stores a slot's words (tag included) in the first free slot. */
    void place(uint64_t lo, uint64_t hi, uint64_t hv)
    {
        size_t i = home(hv);
        while (slots[i * (size_t)stride] != 0)
            if (++i == cap)
                i = 0;
        slots[i * (size_t)stride] = lo;
        if (stride == 2)
            slots[i * (size_t)stride + 1] = hi;
    }
    /* Adds a position (with its tag) unless present; true when added. */
    bool insert_new(uint64_t lo, uint64_t hi, uint64_t hv, uint64_t tag_lo, uint64_t tag_hi)
    {
        if ((count + 1) * 4 > cap * 3)
            resize(cap * 3 / 2 + 1);
        for (size_t i = home(hv);;) {
            uint64_t *s = &slots[i * (size_t)stride];
            if (s[0] == 0) {
                s[0] = lo | tag_lo;
                if (stride == 2)
                    s[1] = hi | tag_hi;
                count++;
                return true;
            }
            if ((s[0] & mask_lo) == lo && (stride == 1 || (s[1] & mask_hi) == hi))
                return false;
            if (++i == cap)
                i = 0;
        }
    }
    /* Adds a position known not to be present. */
    void add(uint64_t lo, uint64_t hi, uint64_t hv)
    {
        if ((count + 1) * 4 > cap * 3)
            resize(cap * 3 / 2 + 1);
        place(lo, hi, hv);
        count++;
    }
    void resize(size_t ncap)
    {
        std::vector<uint64_t> old;
        old.swap(slots);
        cap = ncap;
        slots.assign(cap * (size_t)stride, 0);
        for (size_t k = 0; k < old.size(); k += (size_t)stride) {
            if (old[k] == 0)
                continue;
            uint64_t hi = stride == 2 ? old[k + 1] : 0;
            place(old[k], hi, hash(old[k] & mask_lo, hi & mask_hi));
        }
    }
    /* A finished layer is only looked up from now on: it may be fuller. */
    void shrink()
    {
        size_t ncap = std::max<size_t>(64, count * 10 / 7 + 1);
        if (ncap < cap)
            resize(ncap);
    }
};

/* Scratch kept across the many searches of one generation, so the heap
 * is not churned by them. */
struct search_space {
    struct pending {
        uint64_t lo, hi;
        uint64_t hv;
        uint64_t tag;
    };
    key_set layers[3];
    /* For the search for any solution. */
    key_set seen;
    std::vector<std::vector<uint64_t>> buckets;
    /* Children of two positions: the one expanded and the one before. */
    std::vector<pending> kids[2];
    /* The queue of the search within a limit: a position and the anchor
     * of the block that made it. */
    struct node {
        uint64_t lo, hi;
        int moved;
    };
    std::vector<node> nodes;
    /* The sets of fast_search::ways, which depend only on the walls,
     * the barred cells, the main block and the target: all the searches
     * of one generation share them. */
    struct way_cache {
        bool valid = false;
        int w = 0, h = 0, target = -1;
        uint64_t walls = 0, barred = 0, main_mask = 0;
        std::vector<uint64_t> ways;
        std::vector<uint64_t> must;
        int way_at[65];
        uint64_t stands = 0;
        /* fast_search::main_moves, for the free room they were worked
         * out for (-1: none yet). */
        int moves_room = -1;
        int main_moves[64];
    } way_memo;
};

struct fast_search {
    int w, h, n, target;
    int m;                       /* cells that are not wall */
    int mbits, cbits, nother;    /* main field, class field, other blocks */
    bool wide;
    /* Spare bits of a packed position may also record which block was
     * moved last (its anchor, packed index + 1): that block need not be
     * moved again. The word it is in, its shift, and the key bits. */
    int tag_word, tag_shift;     /* tag_word -1: no room */
    uint64_t key_mask[2];
    uint64_t walls, barred, col_first, col_last;
    signed char comp[64];        /* board cell -> packed index, -1 for walls */
    signed char uncomp[64];
    std::vector<block_shape> shapes; /* shapes[0] is the main block */
    uint64_t smask[65], svalid[65];  /* the same, flat */
    uint64_t start_lo, start_hi;
    /* must[a]: the cells another block may hold that the main block,
     * anchored at a, covers on every way to the target (walls alone
     * decide the ways). Each block on one of them has to move at least
     * once, so with the main block's own move, a position with k such
     * blocks is at least k + 1 moves from solved. Worked out by
     * set_must, only for searches with a limit. */
    uint64_t must[64];
    /* ways[way_at[a]] up to ways[way_at[a + 1]]: cell sets such that
     * the cells the main block covers on any way from a to the target
     * (walls alone deciding) hold one of them, so every block on that
     * one has to move. A position is then at least the main block's
     * moves (below) more than the fewest blocks on any of its anchor's
     * sets from solved. The sets are those of the ways that cover no
     * more than another way, or must[a] alone when those are too many
     * to count. */
    std::vector<uint64_t> ways;
    int way_at[65];
    /* main_moves[a]: the fewest moves that bring the main block from a to
     * the target. One drag sweeps cells that all have to be free at
     * once, and the other blocks leave only so many cells free (the
     * room), so a crowded board lets the main block go a step or two a
     * move. These moves come on top of those of the blocks on a way.
     * NO_WAY when it never gets there. */
    int main_moves[64];
    int other_area = 0;        /* cells of the blocks other than the main one */
    /* Whether expand counts those blocks (and the main block's moves
     * beyond one); when it does, how many each child has and how many a
     * child may have to be kept. A position with more than that many can
     * only come closer by moving the main block or a block on one of its
     * cheapest ways. */
    bool bounded = false;
    int slack = 0;
    int child_blockers = 0;

    /* Scratch for one expansion. */
    int npos[64], ncls[64];

    bool setup(int w_, int h_, const unsigned char *board, const unsigned char *barred_,
               int tx, int ty);
    void set_must();
    void set_ways(search_space &sp);
    void set_main_moves(uint64_t stands);
    uint64_t flood(uint64_t from, uint64_t allowed) const;
    template <bool ordered> uint64_t decode(uint64_t lo, uint64_t hi, int &nb);
    template <bool ordered, class F>
    bool expand(uint64_t lo, uint64_t hi, int skip, bool main_only, F &&child);
};

bool fast_search::setup(int w_, int h_, const unsigned char *board,
                        const unsigned char *barred_, int tx, int ty)
{
    w = w_;
    h = h_;
    n = w * h;
    if (n > 64)
        return false;
    target = ty * w + tx;
    walls = barred = col_first = col_last = 0;
    m = 0;
    for (int i = 0; i < n; i++) {
        uint64_t bit = (uint64_t)1 << i;
        if (barred_[i])
            barred |= bit;
        if (i % w == 0)
            col_first |= bit;
        if (i % w == w - 1)
            col_last |= bit;
        if (board[i] == WALL) {
            walls |= bit;
            comp[i] = -1;
        } else {
            comp[i] = (signed char)m;
            uncomp[m++] = (signed char)i;
        }
    }

    /* Blocks in anchor order, their shapes numbered as met (main first). */
    shapes.clear();
    shapes.emplace_back();
    shapes[0].is_main = true;
    bool main_known = false;
    std::vector<int> cells, other_cls;
    int main_anchor = -1;
    uint64_t anchors = 0;
    int area = 0;
    for (int a = 0; a < n; a++) {
        if (!ISANCHOR(board[a]))
            continue;
        block_cells(board, n, a, cells);
        block_shape s;
        s.is_main = board[a] == MAINANCHOR;
        s.mask = 0;
        int minx = 0, maxx = 0, maxy = 0;
        for (int c : cells) {
            int dx = c % w - a % w, dy = c / w - a / w;
            s.rel.push_back(dx);
            s.rel.push_back(dy);
            s.mask |= (uint64_t)1 << (c - a);
            minx = std::min(minx, dx);
            maxx = std::max(maxx, dx);
            maxy = std::max(maxy, dy);
        }
        s.valid = 0;
        for (int p = 0; p < n; p++)
            if (p % w + minx >= 0 && p % w + maxx < w && p / w + maxy < h)
                s.valid |= (uint64_t)1 << p;
        if (s.is_main) {
            if (main_known)
                return false;
            main_known = true;
            shapes[0] = s;
            main_anchor = a;
            continue;
        }
        size_t k = 1;
        while (k < shapes.size() && shapes[k].rel != s.rel)
            k++;
        if (k == shapes.size())
            shapes.push_back(s);
        other_cls.push_back((int)k - 1);
        anchors |= (uint64_t)1 << comp[a];
        area += popcount64(s.mask);
    }
    if (!main_known)
        return false;
    other_area = area;
    for (size_t k = 0; k < shapes.size(); k++) {
        smask[k] = shapes[k].mask;
        svalid[k] = shapes[k].valid;
    }
    bounded = false;
    child_blockers = 0;
    nother = (int)other_cls.size();
    int nclasses = (int)shapes.size() - 1;
    cbits = 0;
    while ((1 << cbits) < nclasses)
        cbits++;
    mbits = 0;
    while ((1 << mbits) <= m)
        mbits++;
    int cfield = nother * cbits;
    if (mbits + m + cfield <= 64)
        wide = false;
    else if (mbits + cfield <= 64)
        wide = true;
    else
        return false;
    key_mask[0] = key_mask[1] = ~(uint64_t)0;
    tag_word = -1;
    tag_shift = 0;
    if (!wide && mbits + m + cfield + mbits <= 64) {
        tag_word = 0;
        tag_shift = mbits + m + cfield;
    } else if (wide && mbits + cfield + mbits <= 64) {
        tag_word = 0;
        tag_shift = mbits + cfield;
    } else if (wide && m + mbits <= 64) {
        tag_word = 1;
        tag_shift = m;
    }
    if (tag_word >= 0)
        key_mask[tag_word] = low_bits(tag_shift);

    uint64_t c = 0;
    for (int k = nother - 1; k >= 0; k--)
        c = shl64(c, cbits) | (uint64_t)other_cls[(size_t)k];
    uint64_t mainf = (uint64_t)(comp[main_anchor] + 1);
    if (!wide) {
        start_lo = mainf | shl64(anchors, mbits) | shl64(c, mbits + m);
        start_hi = 0;
    } else {
        start_lo = mainf | shl64(c, mbits);
        start_hi = anchors;
    }
    return true;
}

/* The anchors reachable from those in from by steps within allowed. */
uint64_t fast_search::flood(uint64_t from, uint64_t allowed) const
{
    uint64_t reach = from & allowed, grown;
    for (;;) {
        grown = reach | (((reach >> 1) & ~col_last) | ((reach << 1) & ~col_first) |
                         (reach >> w) | (reach << w));
        grown &= allowed;
        if (grown == reach)
            return reach;
        reach = grown;
    }
}

void fast_search::set_must()
{
    uint64_t board_cells = low_bits(n);
    /* Where the main block may stand when no other block is in its way. */
    uint64_t stands = 0;
    for (uint64_t rest = svalid[0] & board_cells; rest; rest &= rest - 1) {
        int p = __builtin_ctzll(rest);
        if (!((smask[0] << p) & walls))
            stands |= (uint64_t)1 << p;
    }
    uint64_t tbit = (uint64_t)1 << target;
    uint64_t cells = board_cells & ~walls & ~barred;
    for (int a = 0; a < n; a++) {
        must[a] = 0;
        uint64_t abit = (uint64_t)1 << a;
        if (!(stands & abit) || !(stands & tbit) || !(flood(abit, stands) & tbit))
            continue;
        for (uint64_t rest = cells & ~(smask[0] << a); rest; rest &= rest - 1) {
            int c = __builtin_ctzll(rest);
            /* The places from which the main block covers c. */
            uint64_t cover = 0;
            for (uint64_t sh = smask[0]; sh; sh &= sh - 1) {
                int r = __builtin_ctzll(sh);
                if (r <= c)
                    cover |= (uint64_t)1 << (c - r);
            }
            cover &= stands;
            if ((cover & tbit) || !(flood(abit, stands & ~cover) & tbit))
                must[a] |= (uint64_t)1 << c;
        }
    }
}

/* More minimal sets than this for one anchor and must[a] stands in. */
#define MAX_WAYS 16
/* Steps of the walk through the ways from one anchor before must[a]
 * stands in. */
#define WAY_STEPS 200000
/* Steps of the walk through the drags from one place before any place
 * counts as one drag away (roomy boards, where the bound is weak). */
#define DRAG_STEPS 4096
/* A bound no search reaches: no way to the target at all. */
#define NO_WAY 1000

namespace {
struct way_walk {
    const fast_search *fs;
    uint64_t stands, cells;
    int target;
    long steps;
    std::vector<uint64_t> found;
    bool over;

    /* Simple ways from p onwards, having covered u with visited. */
    void walk(int p, uint64_t visited, uint64_t u)
    {
        if (over)
            return;
        if (++steps > WAY_STEPS) {
            over = true;
            return;
        }
        for (uint64_t f : found)
            if ((f & ~u) == 0)
                return; /* covers all of one known already */
        if (p == target) {
            size_t k = 0;
            for (uint64_t f : found)
                if ((u & ~f) != 0)
                    found[k++] = f; /* keeps those that cover no more */
            found.resize(k);
            found.push_back(u);
            return;
        }
        uint64_t pb = (uint64_t)1 << p;
        int cand[4], nc = 0;
        if (!(pb & fs->col_first))
            cand[nc++] = p - 1;
        if (!(pb & fs->col_last))
            cand[nc++] = p + 1;
        if (p >= fs->w)
            cand[nc++] = p - fs->w;
        if (p + fs->w < fs->n)
            cand[nc++] = p + fs->w;
        for (int k = 0; k < nc; k++) {
            uint64_t nb = (uint64_t)1 << cand[k];
            if (!(stands & nb) || (visited & nb))
                continue;
            walk(cand[k], visited | nb, u | ((fs->smask[0] << cand[k]) & cells));
        }
    }
};
} // namespace

void fast_search::set_ways(search_space &sp)
{
    search_space::way_cache &c = sp.way_memo;
    if (c.valid && c.w == w && c.h == h && c.target == target && c.walls == walls &&
        c.barred == barred && c.main_mask == smask[0]) {
        ways = c.ways;
        std::copy(c.must.begin(), c.must.end(), must);
        std::copy(c.way_at, c.way_at + 65, way_at);
        int room = popcount64(low_bits(n) & ~walls & ~barred) - other_area;
        if (c.moves_room != room) {
            set_main_moves(c.stands);
            c.moves_room = room;
            std::copy(main_moves, main_moves + 64, c.main_moves);
        } else {
            std::copy(c.main_moves, c.main_moves + 64, main_moves);
        }
        return;
    }
    set_must();
    uint64_t board_cells = low_bits(n);
    uint64_t stands = 0;
    for (uint64_t rest = svalid[0] & board_cells; rest; rest &= rest - 1) {
        int p = __builtin_ctzll(rest);
        if (!((smask[0] << p) & walls))
            stands |= (uint64_t)1 << p;
    }
    way_walk ww;
    ww.fs = this;
    ww.stands = stands;
    ww.target = target;
    ways.clear();
    for (int a = 0; a < n; a++) {
        way_at[a] = (int)ways.size();
        uint64_t abit = (uint64_t)1 << a;
        if (!(stands & abit) || !((stands >> target) & 1)) {
            ways.push_back(must[a]);
            continue;
        }
        ww.cells = board_cells & ~walls & ~barred & ~(smask[0] << a);
        ww.steps = 0;
        ww.over = false;
        ww.found.clear();
        ww.walk(a, abit, 0);
        if (ww.over || ww.found.empty() || ww.found.size() > MAX_WAYS)
            ways.push_back(must[a]);
        else
            ways.insert(ways.end(), ww.found.begin(), ww.found.end());
    }
    way_at[n] = (int)ways.size();
    c.valid = true;
    c.w = w;
    c.h = h;
    c.target = target;
    c.walls = walls;
    c.barred = barred;
    c.main_mask = smask[0];
    c.ways = ways;
    c.must.assign(must, must + n);
    std::copy(way_at, way_at + 65, c.way_at);
    c.stands = stands;
    set_main_moves(stands);
    c.moves_room = popcount64(low_bits(n) & ~walls & ~barred) - other_area;
    std::copy(main_moves, main_moves + 64, c.main_moves);
}

void fast_search::set_main_moves(uint64_t stands)
{
    uint64_t open = low_bits(n) & ~walls & ~barred;
    int room = popcount64(open) - other_area;
    /* reach[p]: where one drag from p may end. */
    uint64_t reach[64];
    struct step {
        int p;
        uint64_t visited, swept;
    };
    std::vector<step> stack;
    for (int p = 0; p < n; p++) {
        reach[p] = 0;
        uint64_t pb = (uint64_t)1 << p;
        if (!(stands & pb))
            continue;
        uint64_t swept = (smask[0] << p) & open;
        if (popcount64(swept) > room)
            continue;
        long steps = 0;
        stack.clear();
        stack.push_back({p, pb, swept});
        while (!stack.empty()) {
            step st = stack.back();
            stack.pop_back();
            reach[p] |= (uint64_t)1 << st.p;
            if (++steps > DRAG_STEPS) {
                /* Too many to follow: any place may be reached. */
                reach[p] = stands;
                break;
            }
            uint64_t sb = (uint64_t)1 << st.p;
            int cand[4], nc = 0;
            if (!(sb & col_first))
                cand[nc++] = st.p - 1;
            if (!(sb & col_last))
                cand[nc++] = st.p + 1;
            if (st.p >= w)
                cand[nc++] = st.p - w;
            if (st.p + w < n)
                cand[nc++] = st.p + w;
            for (int k = 0; k < nc; k++) {
                uint64_t qb = (uint64_t)1 << cand[k];
                if (!(stands & qb) || (st.visited & qb))
                    continue;
                uint64_t sw = st.swept | ((smask[0] << cand[k]) & open);
                if (popcount64(sw) > room)
                    continue;
                stack.push_back({cand[k], st.visited | qb, sw});
            }
        }
    }
    for (int p = 0; p < 64; p++)
        main_moves[p] = NO_WAY;
    if (target < n && ((stands >> target) & 1))
        main_moves[target] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int p = 0; p < n; p++)
            for (uint64_t r = reach[p]; r; r &= r - 1) {
                int q = __builtin_ctzll(r);
                if (main_moves[q] + 1 < main_moves[p]) {
                    main_moves[p] = main_moves[q] + 1;
                    changed = true;
                }
            }
    }
}

/* Blocks of a packed position: npos[] and ncls[] (the shape index, 0 for
 * the main block), in anchor order when ordered, else the main block
 * first; returns the cells they cover. */
template <bool ordered> uint64_t fast_search::decode(uint64_t lo, uint64_t hi, int &nb)
{
    int main_at = uncomp[(lo & low_bits(mbits)) - 1];
    uint64_t anchors, c;
    if (!wide) {
        anchors = shr64(lo, mbits) & low_bits(m);
        c = shr64(lo, mbits + m);
    } else {
        anchors = hi;
        c = shr64(lo, mbits);
    }
    uint64_t cm = low_bits(cbits);
    uint64_t occ = walls | (smask[0] << main_at);
    nb = 0;
    bool main_done = !ordered;
    if (!ordered) {
        npos[nb] = main_at;
        ncls[nb++] = 0;
    }
    while (anchors) {
        int a = uncomp[__builtin_ctzll(anchors)];
        anchors &= anchors - 1;
        if (!main_done && main_at < a) {
            npos[nb] = main_at;
            ncls[nb++] = 0;
            main_done = true;
        }
        int k = 1 + (int)(c & cm);
        c >>= cbits;
        npos[nb] = a;
        ncls[nb++] = k;
        occ |= smask[k] << a;
    }
    if (!main_done) {
        npos[nb] = main_at;
        ncls[nb++] = 0;
    }
    return occ;
}

/*
 * Calls child(lo, hi, from, to, is_goal) for every position one move
 * away, except moves of the block anchored at skip. When ordered, the
 * order is that of the byte search (blocks in anchor order, each block's
 * places breadth-first: left, right, up, down), which decides the route
 * a solve reports; otherwise any order. Stops and returns true as soon
 * as child does.
 */
template <bool ordered, class F>
bool fast_search::expand(uint64_t lo, uint64_t hi, int skip, bool main_only, F &&child)
{
    int nb;
    uint64_t occ = decode<ordered>(lo, hi, nb);

    /* Only a block next to a cell it may enter can move at all. */
    uint64_t open_main = ~occ & low_bits(n), open_other = open_main & ~barred;
    uint64_t near_main = ((open_main >> 1) & ~col_last) | ((open_main << 1) & ~col_first) |
                         (open_main >> w) | (open_main << w);
    uint64_t near_other = ((open_other >> 1) & ~col_last) |
                          ((open_other << 1) & ~col_first) | (open_other >> w) |
                          (open_other << w);

    uint64_t anchors = wide ? hi : shr64(lo, mbits) & low_bits(m);
    uint64_t cfull = wide ? shr64(lo, mbits) : shr64(lo, mbits + m);
    uint64_t lowfixed = lo & low_bits(mbits);
    int rank = 0; /* rank of the block among the other anchors */
    int queue[64];
    uint64_t hits = 0;
    int nhits = 0;
    bool tight = false;
    /* Cells of each block other than the main one (none for it). */
    uint64_t bcells[64];
    const uint64_t *ws = nullptr;
    int nw = 0;
    int cnt[MAX_WAYS];
    if (bounded) {
        for (int j = 0; j < nb; j++)
            bcells[j] = ncls[j] != 0 ? smask[ncls[j]] << npos[j] : 0;
        int am = uncomp[(lo & low_bits(mbits)) - 1];
        ws = ways.data() + way_at[am];
        nw = way_at[am + 1] - way_at[am];
        nhits = 64;
        for (int s = 0; s < nw; s++) {
            int k = 0;
            for (int j = 0; j < nb; j++)
                k += (bcells[j] & ws[s]) != 0;
            cnt[s] = k;
            nhits = std::min(nhits, k);
        }
        /* Moves of the main block beyond its last one count as blocks. */
        nhits += main_moves[am] - 1;
        for (int s = 0; s < nw; s++)
            cnt[s] += main_moves[am] - 1;
        tight = nhits > slack;
        /* A move of another block takes it off or onto each set, so it
         * can bring the count down by one at most, and only by leaving
         * one of the sets with the fewest. */
        if (nhits <= slack + 1)
            for (int s = 0; s < nw; s++)
                if (cnt[s] == nhits)
                    for (int j = 0; j < nb; j++)
                        hits |= (uint64_t)((bcells[j] & ws[s]) != 0) << j;
    }
    /* The bound's count after a move of block j (class cls) to np. */
    auto blockers_after = [&](int j, int cls, int np) {
        int best = 64;
        if (cls != 0) {
            uint64_t nc = smask[cls] << np;
            for (int s = 0; s < nw; s++)
                best = std::min(best, cnt[s] - ((bcells[j] & ws[s]) != 0) +
                                          ((nc & ws[s]) != 0));
            return best;
        }
        const uint64_t *ws2 = ways.data() + way_at[np];
        int nw2 = way_at[np + 1] - way_at[np];
        for (int s = 0; s < nw2; s++) {
            int k = 0;
            for (int i = 0; i < nb; i++)
                k += (bcells[i] & ws2[s]) != 0;
            best = std::min(best, k);
        }
        return best + main_moves[np] - 1;
    };
    if constexpr (!ordered) {
        /* The main block comes first and the others in anchor order, so
         * block j is the j-th other anchor. The blocks that may move are
         * picked out first, without a branch each: whether a block can
         * move is a coin toss to the branch predictor. */
        uint64_t places_of[64];
        uint64_t movable = 0;
        int end = main_only ? 1 : nb;
        for (int j = 0; j < end; j++) {
            int cls = ncls[j], a = npos[j];
            uint64_t own = smask[cls] << a;
            uint64_t fr = (j == 0 ? open_main : open_other) | own;
            uint64_t places = svalid[cls];
            for (uint64_t rest = smask[cls]; rest; rest &= rest - 1)
                places &= fr >> __builtin_ctzll(rest);
            places_of[j] = places;
            uint64_t abit = (uint64_t)1 << a;
            bool ok = (own & (j == 0 ? near_main : near_other)) != 0;
            ok &= (places & ~abit) != 0;
            ok &= a != skip;
            ok &= !tight || j == 0 || ((hits >> j) & 1) != 0;
            movable |= (uint64_t)ok << j;
        }
        for (; movable; movable &= movable - 1) {
            int j = __builtin_ctzll(movable);
            int cls = ncls[j], a = npos[j];
            bool is_main = j == 0;
            uint64_t abit = (uint64_t)1 << a;
            uint64_t places = places_of[j];
            uint64_t a_rest = 0, c_rest = 0;
            if (!is_main) {
                int r = j - 1;
                a_rest = anchors & ~((uint64_t)1 << comp[a]);
                c_rest = (cfull & low_bits(r * cbits)) |
                         shl64(shr64(cfull, (r + 1) * cbits), r * cbits);
            }
            uint64_t reach = flood(abit, places);
            for (uint64_t rest = reach & ~abit; rest; rest &= rest - 1) {
                int np = __builtin_ctzll(rest);
                uint64_t clo, chi;
                if (is_main) {
                    clo = (lo & ~low_bits(mbits)) | (uint64_t)(comp[np] + 1);
                    chi = hi;
                } else {
                    int ci = comp[np];
                    uint64_t na = a_rest | ((uint64_t)1 << ci);
                    int r = popcount64(a_rest & low_bits(ci));
                    uint64_t nc2 = (c_rest & low_bits(r * cbits)) |
                                   shl64((uint64_t)(cls - 1), r * cbits) |
                                   shl64(shr64(c_rest, r * cbits), (r + 1) * cbits);
                    if (!wide) {
                        clo = lowfixed | shl64(na, mbits) | shl64(nc2, mbits + m);
                        chi = 0;
                    } else {
                        clo = lowfixed | shl64(nc2, mbits);
                        chi = na;
                    }
                }
                if (bounded)
                    child_blockers = blockers_after(j, cls, np);
                if (child(clo, chi, a, np, is_main && np == target))
                    return true;
            }
        }
        return false;
    }
    for (int j = 0; j < nb; j++) {
        int cls = ncls[j];
        bool is_main = cls == 0;
        int a = npos[j];
        uint64_t own = smask[cls] << a;
        if (!is_main)
            rank++;
        if (!(own & (is_main ? near_main : near_other)) || a == skip || (main_only && !is_main))
            continue;
        if (tight && !is_main && !((hits >> j) & 1))
            continue;
        /* The block's own cells are free to it even when barred. */
        uint64_t fr = (is_main ? open_main : open_other) | own;
        uint64_t places = svalid[cls];
        for (uint64_t rest = smask[cls]; rest; rest &= rest - 1)
            places &= fr >> __builtin_ctzll(rest);
        uint64_t abit = (uint64_t)1 << a;
        if (!(places & ~abit))
            continue;

        /* The key with this block lifted out. */
        uint64_t a_rest = 0, c_rest = 0;
        if (!is_main) {
            int r = rank - 1;
            a_rest = anchors & ~((uint64_t)1 << comp[a]);
            c_rest = (cfull & low_bits(r * cbits)) |
                     shl64(shr64(cfull, (r + 1) * cbits), r * cbits);
        }

        auto make = [&](int np, uint64_t &clo, uint64_t &chi) {
            if (is_main) {
                clo = (lo & ~low_bits(mbits)) | (uint64_t)(comp[np] + 1);
                chi = hi;
                return;
            }
            int ci = comp[np];
            uint64_t na = a_rest | ((uint64_t)1 << ci);
            int r = popcount64(a_rest & low_bits(ci));
            uint64_t nc2 = (c_rest & low_bits(r * cbits)) |
                           shl64((uint64_t)(cls - 1), r * cbits) |
                           shl64(shr64(c_rest, r * cbits), (r + 1) * cbits);
            if (!wide) {
                clo = lowfixed | shl64(na, mbits) | shl64(nc2, mbits + m);
                chi = 0;
            } else {
                clo = lowfixed | shl64(nc2, mbits);
                chi = na;
            }
        };

        if (!ordered) {
            /* Order does not matter: flood the places as bits. */
            uint64_t reach = abit, grown;
            for (;;) {
                grown = reach | (((reach >> 1) & ~col_last) | ((reach << 1) & ~col_first) |
                                 (reach >> w) | (reach << w));
                grown &= places;
                if (grown == reach)
                    break;
                reach = grown;
            }
            for (uint64_t rest = reach & ~abit; rest; rest &= rest - 1) {
                int np = __builtin_ctzll(rest);
                uint64_t clo, chi;
                make(np, clo, chi);
                if (bounded)
                    child_blockers = blockers_after(j, cls, np);
                if (child(clo, chi, a, np, is_main && np == target))
                    return true;
            }
            continue;
        }

        uint64_t seen = abit;
        int qn = 0;
        queue[qn++] = a;
        for (int q = 0; q < qn; q++) {
            int p = queue[q];
            uint64_t pb = (uint64_t)1 << p;
            int cand[4];
            int nc = 0;
            if (!(pb & col_first))
                cand[nc++] = p - 1;
            if (!(pb & col_last))
                cand[nc++] = p + 1;
            if (p >= w)
                cand[nc++] = p - w;
            if (p + w < n)
                cand[nc++] = p + w;
            for (int k = 0; k < nc; k++) {
                int np = cand[k];
                uint64_t nbit = (uint64_t)1 << np;
                if ((seen & nbit) || !(places & nbit))
                    continue;
                seen |= nbit;
                queue[qn++] = np;
                uint64_t clo, chi;
                make(np, clo, chi);
                if (bounded)
                    child_blockers = blockers_after(j, cls, np);
                if (child(clo, chi, a, np, is_main && np == target))
                    return true;
            }
        }
    }
    return false;
}

/* Layer by layer: moves can always be undone, so a new position's
 * neighbours lie in the layers before, at and after it, and only those
 * three layers need keeping. */
static int fast_solve_length(fast_search &fs, int limit, search_space &sp)
{
    key_set *prev = &sp.layers[0], *cur = &sp.layers[1], *next = &sp.layers[2];
    int words = fs.wide ? 2 : 1;
    for (key_set &t : sp.layers) {
        t.mask_lo = fs.key_mask[0];
        t.mask_hi = fs.key_mask[1];
    }
    prev->reset(words, 0);
    cur->reset(words, 1);
    cur->add(fs.start_lo, fs.start_hi, key_set::hash(fs.start_lo, fs.start_hi));
    for (int depth = 0;; depth++) {
        if (limit >= 0 && depth >= limit)
            return -1;
        next->reset(words, cur->count + cur->count / 4);
        bool found = false;
        /* A position's children are gathered and their slots fetched
         * ahead; they are looked up while the next position is expanded,
         * so the lookups overlap their cache misses. */
        std::vector<search_space::pending> *bufs = sp.kids;
        for (int b = 0; b < 2; b++)
            if (bufs[b].empty())
                bufs[b].resize(64);
        size_t nk[2] = {0, 0};
        int fill = 0;
        /* The children of the last layer the limit allows are never
         * expanded: only a move of the main block onto the target counts
         * there. */
        bool last = limit >= 0 && depth + 1 >= limit;
        /* A child is kept only while the moves it surely still needs fit
         * in the limit; those that do not would not fit at any later
         * depth either, so leaving them out loses no shortest way. */
        if (limit >= 0 && !fs.bounded)
            fs.set_ways(sp);
        fs.bounded = limit >= 0;
        fs.slack = limit - depth - 2;
        auto child = [&](uint64_t lo, uint64_t hi, int, int to, bool goal) {
            if (goal) {
                found = true;
                return true;
            }
            if (last || (fs.bounded && fs.child_blockers > fs.slack))
                return false;
            uint64_t hv = key_set::hash(lo, hi);
            prev->prefetch(hv);
            cur->prefetch(hv);
            next->prefetch(hv);
            uint64_t tag = fs.tag_word >= 0 ? (uint64_t)(fs.comp[to] + 1) << fs.tag_shift : 0;
            if (nk[fill] == bufs[fill].size())
                bufs[fill].resize(nk[fill] * 2);
            bufs[fill][nk[fill]++] = {lo, hi, hv, tag};
            return false;
        };
        auto settle = [&](int b) {
            /* Most children are already known, in this layer (a third of
             * them) or the one before (a fifth), so those are asked first;
             * asking the next layer also adds the position. */
            for (size_t i = 0; i < nk[b]; i++) {
                const search_space::pending &c = bufs[b][i];
                if (!cur->contains(c.lo, c.hi, c.hv) && !prev->contains(c.lo, c.hi, c.hv))
                    next->insert_new(c.lo, c.hi, c.hv, fs.tag_word == 0 ? c.tag : 0,
                                     fs.tag_word == 1 ? c.tag : 0);
            }
            nk[b] = 0;
        };
        const uint64_t *slots = cur->slots.data();
        size_t nslots = cur->cap;
        /* The table is walked 64 slots at a time, the used ones picked
         * out as bits: a branch per slot would mostly guess wrong. */
        for (size_t base = 0; base < nslots && !found; base += 64) {
            size_t span = std::min<size_t>(64, nslots - base);
            uint64_t used = 0;
            for (size_t i = 0; i < span; i++)
                used |= (uint64_t)(slots[(base + i) * (size_t)words] != 0) << i;
            for (; used; used &= used - 1) {
                const uint64_t *e = slots + (base + (size_t)__builtin_ctzll(used)) * (size_t)words;
                uint64_t lo = e[0], hi = words == 2 ? e[1] : 0;
                /* Moving the block moved last again only reaches places
                 * it could have gone to at once: all known already. */
                int skip = -1;
                if (fs.tag_word >= 0) {
                    uint64_t t = (fs.tag_word == 0 ? lo : hi) >> fs.tag_shift;
                    if (t)
                        skip = fs.uncomp[t - 1];
                }
                if (fs.expand<false>(lo & fs.key_mask[0], hi & fs.key_mask[1], skip, last, child))
                    break;
                fill ^= 1;
                settle(fill);
            }
        }
        if (found)
            return depth + 1;
        settle(fill ^ 1);
        if (found)
            return depth + 1;
        if (next->count == 0)
            return -1;
        /* The oldest layer goes before the newest is packed tighter. */
        prev->release();
        next->shrink();
        key_set *t = prev;
        prev = cur;
        cur = next;
        next = t;
    }
}

/* Positions the search for any solution may hold (about 30 bytes each,
 * table and stack) before it gives way to the layered search, which keeps
 * only three layers. */
#define ANY_BUDGET 600000

/*
 * Whether any solution exists, whatever its length: 1 yes, 0 no, -1 when
 * the budget ran out first. Positions whose main block is nearer the
 * target go first, the newest first among equals; that finds a way out
 * after far fewer positions than a breadth-first search, and either
 * search gives the same answer.
 */
static int fast_solvable(fast_search &fs, search_space &sp)
{
    int words = fs.wide ? 2 : 1;
    key_set &seen = sp.seen;
    seen.mask_lo = fs.key_mask[0];
    seen.mask_hi = fs.key_mask[1];
    seen.reset(words, 1024);
    int tx = fs.target % fs.w, ty = fs.target / fs.w;
    std::vector<std::vector<uint64_t>> &buckets = sp.buckets;
    buckets.resize((size_t)(fs.w + fs.h));
    for (std::vector<uint64_t> &b : buckets)
        b.clear();
    size_t lowest = buckets.size();
    /* Each entry: the position and the anchor of the block that made it,
     * whose other places are its siblings, known already. */
    auto push = [&](uint64_t lo, uint64_t hi, int moved) {
        int c = fs.uncomp[(lo & low_bits(fs.mbits)) - 1];
        size_t k = (size_t)(std::abs(c % fs.w - tx) + std::abs(c / fs.w - ty));
        std::vector<uint64_t> &b = buckets[k];
        b.push_back(lo);
        if (words == 2)
            b.push_back(hi);
        b.push_back((uint64_t)(moved + 1));
        lowest = std::min(lowest, k);
    };
    seen.add(fs.start_lo, fs.start_hi, key_set::hash(fs.start_lo, fs.start_hi));
    push(fs.start_lo, fs.start_hi, -1);
    auto child = [&](uint64_t lo, uint64_t hi, int, int to, bool goal) {
        if (goal)
            return true;
        if (seen.insert_new(lo, hi, key_set::hash(lo, hi), 0, 0))
            push(lo, hi, to);
        return false;
    };
    for (;;) {
        while (lowest < buckets.size() && buckets[lowest].empty())
            lowest++;
        if (lowest == buckets.size())
            return 0;
        if (seen.count > ANY_BUDGET)
            return -1;
        std::vector<uint64_t> &b = buckets[lowest];
        int skip = (int)b.back() - 1;
        b.pop_back();
        uint64_t hi = 0;
        if (words == 2) {
            hi = b.back();
            b.pop_back();
        }
        uint64_t lo = b.back();
        b.pop_back();
        if (fs.expand<false>(lo, hi, skip, false, child))
            return 1;
    }
}

/* Positions the search within a limit keeps before it gives way to the
 * layered search, which keeps only three layers. */
#define WITHIN_BUDGET 1000000

/*
 * With a limit the searches are small, so every position is kept in one
 * set: one lookup a child instead of up to three. The length of the
 * shortest solution within the limit, -1 when there is none, -2 when
 * the budget ran out first.
 */
static int fast_solve_within(fast_search &fs, int limit, search_space &sp)
{
    int words = fs.wide ? 2 : 1;
    key_set &seen = sp.seen;
    seen.mask_lo = fs.key_mask[0];
    seen.mask_hi = fs.key_mask[1];
    seen.reset(words, 4096);
    std::vector<search_space::node> &q = sp.nodes;
    q.clear();
    q.push_back({fs.start_lo, fs.start_hi, -1});
    seen.add(fs.start_lo, fs.start_hi, key_set::hash(fs.start_lo, fs.start_hi));
    fs.set_ways(sp);
    fs.bounded = true;
    size_t layer_end = 1;
    int depth = 0;
    for (size_t i = 0; i < q.size(); i++) {
        if (i == layer_end) {
            depth++;
            layer_end = q.size();
        }
        if (depth >= limit)
            break;
        if (q.size() > WITHIN_BUDGET)
            return -2;
        /* As in the layered search: the last layer tries only the main
         * block, and a child is kept only while the moves it surely
         * still needs fit. */
        fs.slack = limit - depth - 2;
        bool last = depth + 1 >= limit;
        auto child = [&](uint64_t lo, uint64_t hi, int, int to, bool goal) {
            if (goal)
                return true;
            if (last || fs.child_blockers > fs.slack)
                return false;
            if (seen.insert_new(lo, hi, key_set::hash(lo, hi), 0, 0))
                q.push_back({lo, hi, to});
            return false;
        };
        search_space::node e = q[i];
        /* The block that made this position need not move again. */
        if (fs.expand<false>(e.lo, e.hi, e.moved, last, child))
            return depth + 1;
    }
    return -1;
}

/* Every position kept with its parent and move, in breadth-first order,
 * so a route can be read back. */
static int fast_solve_route(fast_search &fs, int limit, std::vector<int> &moves)
{
    int words = fs.wide ? 2 : 1;
    std::vector<uint64_t> keys;
    std::vector<int> parent, depths;
    std::vector<unsigned char> from, to;
    std::vector<uint32_t> index(1024, UINT32_MAX);
    size_t imask = index.size() - 1;
    auto key_at = [&](uint32_t i, uint64_t &lo, uint64_t &hi) {
        lo = keys[(size_t)i * (size_t)words];
        hi = words == 2 ? keys[(size_t)i * (size_t)words + 1] : 0;
    };
    auto insert = [&](uint64_t lo, uint64_t hi) -> bool {
        if ((parent.size() + 1) * 2 > index.size()) {
            index.assign(index.size() * 2, UINT32_MAX);
            imask = index.size() - 1;
            for (uint32_t i = 0; i < parent.size(); i++) {
                uint64_t l, hh;
                key_at(i, l, hh);
                size_t s = (size_t)(key_set::hash(l, hh) & imask);
                while (index[s] != UINT32_MAX)
                    s = (s + 1) & imask;
                index[s] = i;
            }
        }
        size_t s = (size_t)(key_set::hash(lo, hi) & imask);
        for (; index[s] != UINT32_MAX; s = (s + 1) & imask) {
            uint64_t l, hh;
            key_at(index[s], l, hh);
            if (l == lo && hh == hi)
                return false;
        }
        index[s] = (uint32_t)parent.size();
        keys.push_back(lo);
        if (words == 2)
            keys.push_back(hi);
        return true;
    };
    insert(fs.start_lo, fs.start_hi);
    parent.push_back(-1);
    depths.push_back(0);
    from.push_back(0);
    to.push_back(0);
    for (size_t q = 0; q < parent.size(); q++) {
        int depth = depths[q];
        if (limit >= 0 && depth >= limit)
            continue;
        uint64_t lo, hi;
        key_at((uint32_t)q, lo, hi);
        int goal_at = -1;
        auto child = [&](uint64_t clo, uint64_t chi, int f, int t, bool goal) {
            if (!insert(clo, chi))
                return false;
            parent.push_back((int)q);
            depths.push_back(depth + 1);
            from.push_back((unsigned char)f);
            to.push_back((unsigned char)t);
            if (goal) {
                goal_at = (int)parent.size() - 1;
                return true;
            }
            return false;
        };
        /* The block that made this position need not move again: its
         * other places are children of the parent, all known already. */
        int skip = q == 0 ? -1 : to[q];
        if (fs.expand<true>(lo, hi, skip, false, child)) {
            std::vector<int> rev;
            for (int i = goal_at; parent[(size_t)i] >= 0; i = parent[(size_t)i]) {
                rev.push_back(to[(size_t)i]);
                rev.push_back(from[(size_t)i]);
            }
            for (size_t i = rev.size(); i > 0; i--)
                moves.push_back(rev[i - 1]);
            return depth + 1;
        }
    }
    return -1;
}

/*
 * Breadth-first search over boards. Returns the minimum number of moves
 * (0 when the target already holds the main anchor) or -1, and fills
 * moves with (from, to) anchor pairs when asked. sp, when given, is
 * scratch reused between calls.
 */
static int solve_board(int w, int h, const unsigned char *board, const unsigned char *barred,
                       int tx, int ty, int limit, std::vector<int> *moves,
                       search_space *sp = nullptr)
{
    if (moves)
        moves->clear();
    if (board[ty * w + tx] == MAINANCHOR)
        return 0;
    fast_search fs;
    if (!fs.setup(w, h, board, barred, tx, ty))
        return solve_board_bytes(w, h, board, barred, tx, ty, limit, moves);
    if (moves)
        return fast_solve_route(fs, limit, *moves);
    std::unique_ptr<search_space> local;
    if (!sp) {
        local.reset(new search_space);
        sp = local.get();
    }
    if (limit >= 0) {
        int got = fast_solve_within(fs, limit, *sp);
        sp->nodes.clear();
        if (got != -2)
            return got;
    }
    return fast_solve_length(fs, limit, *sp);
}

/* ---------------------------------------------------------------------- */
/* Description.                                                           */

static char *encode_board(int w, int h, const unsigned char *board,
                          const unsigned char *barred, int tx, int ty, int min_moves)
{
    int n = w * h;
    std::string out;
    char buf[40];
    for (int i = 0; i < n;) {
        unsigned char c = board[i];
        if (barred[i])
            out += 'f';
        if (c <= MAXDIST) {
            std::snprintf(buf, sizeof(buf), "d%d", c);
            out += buf;
            i++;
            continue;
        }
        char letter = c == ANCHOR ? 'a' : c == MAINANCHOR ? 'm' : c == EMPTY ? 'e' : 'w';
        int run = 1;
        while (i + run < n && board[i + run] == c && barred[i + run] == barred[i])
            run++;
        out += letter;
        if (run > 1)
            out += std::to_string(run);
        i += run;
    }
    std::snprintf(buf, sizeof(buf), ",%d,%d,%d", tx, ty, min_moves);
    out += buf;
    return dupstr(out.c_str());
}

/* Numbers of descriptions and moves read above this are out of range
 * anyway. */
#define NUM_MAX 999999999

/* Parses a description; the board and barred flags (w*h each) and the
 * tail are filled when the pointers are given. */
static const char *parse_desc(const game_params *params, const char *desc,
                              unsigned char *board, unsigned char *barred, int *tx,
                              int *ty, int *minm)
{
    int w = params->w, h = params->h, n = w * h;
    std::vector<unsigned char> b((size_t)n), f((size_t)n);
    /* is_last[i]: cell i is the last cell of its block so far. */
    std::vector<unsigned char> is_last((size_t)n, 0);
    int pos = 0, mains = 0;
    const char *p = desc;

    while (*p && *p != ',') {
        if (pos >= n)
            return "Too much data in game description";
        bool bar = false;
        if (*p == 'f') {
            bar = true;
            p++;
            if (!*p)
                return "Expected another character after 'f' in game description";
        }
        char c = *p++;
        if (c == 'd') {
            int d;
            if (!read_decimal(&p, NUM_MAX, &d))
                return "Expected a number after 'd' in game description";
            if (d < 1 || d > pos)
                return "Out-of-range number after 'd' in game description";
            if (!is_last[(size_t)(pos - d)])
                return "Invalid back-reference in game description";
            is_last[(size_t)(pos - d)] = 0;
            is_last[(size_t)pos] = 1;
            b[(size_t)pos] = (unsigned char)(d > MAXDIST ? MAXDIST : d);
            f[(size_t)pos] = bar;
            if (d > MAXDIST)
                return "Out-of-range number after 'd' in game description";
            pos++;
            continue;
        }
        unsigned char v;
        switch (c) {
        case 'a':
        case 'A':
            v = ANCHOR;
            break;
        case 'm':
        case 'M':
            v = MAINANCHOR;
            break;
        case 'e':
        case 'E':
            v = EMPTY;
            break;
        case 'w':
        case 'W':
            v = WALL;
            break;
        default:
            return "Invalid character in game description";
        }
        int count = 1;
        read_decimal(&p, NUM_MAX, &count);
        if (count > n - pos)
            return "Too much data in game description";
        for (int k = 0; k < count; k++) {
            b[(size_t)pos] = v;
            f[(size_t)pos] = bar;
            is_last[(size_t)pos] = ISANCHOR(v);
            if (v == MAINANCHOR)
                mains++;
            pos++;
        }
    }
    if (mains == 0)
        return "No main piece specified in game description";
    if (mains > 1)
        return "More than one main piece specified in game description";
    if (pos < n)
        return "Not enough data in game description";

    int nums[3] = {0, 0, -1}, got = 0;
    while (*p == ',' && got < 3) {
        p++;
        if (!read_signed_decimal(&p, NUM_MAX, &nums[got]))
            break;
        got++;
    }
    if (got < 2)
        return "No target coordinates specified";
    /* The target cell is read from the board, so it has to be on it. */
    if (nums[0] < 0 || nums[0] >= w || nums[1] < 0 || nums[1] >= h)
        return "Target coordinates out of range";
    if (*p)
        return "Too much data in game description";

    if (board) {
        std::memcpy(board, b.data(), (size_t)n);
        std::memcpy(barred, f.data(), (size_t)n);
        *tx = nums[0];
        *ty = nums[1];
        *minm = got >= 3 ? nums[2] : -1;
    }
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    return parse_desc(params, desc, nullptr, nullptr, nullptr, nullptr, nullptr);
}

int blockmove_shortest_within(const game_params *params, const char *desc, int limit)
{
    size_t n = (size_t)params->w * (size_t)params->h;
    std::vector<unsigned char> board(n), barred(n);
    int tx, ty, minm;
    if (parse_desc(params, desc, board.data(), barred.data(), &tx, &ty, &minm))
        return -1;
    search_space sp;
    return solve_board(params->w, params->h, board.data(), barred.data(), tx, ty, limit,
                       nullptr, &sp);
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

/* Joins the blocks anchored at a1 and a2 into one, relinking the cells in
 * index order. */
static void join_blocks(unsigned char *board, int n, int a1, int a2)
{
    std::vector<int> c1, c2;
    block_cells(board, n, a1, c1);
    block_cells(board, n, a2, c2);
    std::vector<int> all;
    size_t i = 0, j = 0;
    while (i < c1.size() || j < c2.size()) {
        if (j >= c2.size() || (i < c1.size() && c1[i] < c2[j]))
            all.push_back(c1[i++]);
        else
            all.push_back(c2[j++]);
    }
    board[all[0]] = ANCHOR;
    for (size_t k = 1; k < all.size(); k++)
        board[all[k]] = (unsigned char)(all[k] - all[k - 1]);
}

/*
 * Whether the board has a solution within the limit: the length when it
 * was worked out, else 0 and *exact false (only without a limit, where
 * finding some solution is enough).
 */
static int solution_within(int w, int h, const unsigned char *board, const unsigned char *barred,
                           int tx, int ty, int limit, search_space &sp, bool *exact)
{
    *exact = true;
    if (limit < 0 && board[ty * w + tx] != MAINANCHOR) {
        fast_search fs;
        if (fs.setup(w, h, board, barred, tx, ty)) {
            int any = fast_solvable(fs, sp);
            sp.seen.release();
            if (any == 0)
                return -1;
            if (any == 1) {
                *exact = false;
                return 0;
            }
        }
    }
    return solve_board(w, h, board, barred, tx, ty, limit, nullptr, &sp);
}

static char *new_game_desc(const game_params *params, random_state *rs, char **,
                           bool)
{
    int w = params->w, h = params->h, n = w * h, limit = params->max_moves;
    std::vector<unsigned char> board((size_t)n), barred((size_t)n, 0);

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            board[(size_t)(y * w + x)] =
                (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? WALL : ANCHOR;
    board[(size_t)(w + 1)] = MAINANCHOR;
    board[(size_t)(w + 2)] = 1;
    board[(size_t)(2 * w + 1)] = (unsigned char)(w - 1);
    board[(size_t)(2 * w + 2)] = 1;
    for (int y = h - 3; y <= h - 2; y++) {
        board[(size_t)(y * w + w - 1)] = EMPTY;
        barred[(size_t)(y * w + w - 1)] = 1;
    }
    int tx = w - 2, ty = h - 3;

    std::unique_ptr<search_space> spp(new search_space);
    search_space &space = *spp;
    /* The length of the last solution found; worked out at the end when
     * only its existence was. */
    int len = -1;
    bool exact = true;
    for (int x = w - 1; x >= 0 && len < 0; x--) {
        for (int y = h - 1; y >= 0; y--) {
            int i = y * w + x;
            if (board[(size_t)i] != ANCHOR)
                continue;
            len = solution_within(w, h, board.data(), barred.data(), tx, ty, limit, space, &exact);
            if (len >= 0)
                break;
            board[(size_t)i] = EMPTY;
        }
    }
    if (len < 0)
        len = solution_within(w, h, board.data(), barred.data(), tx, ty, limit, space, &exact);

    /* Merging: adjacent pairs, shuffled, walked from the end. */
    std::vector<int> pairs;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            if (x + 1 < w) {
                pairs.push_back(i);
                pairs.push_back(i + 1);
            }
            if (y + 1 < h) {
                pairs.push_back(i);
                pairs.push_back(i + w);
            }
        }
    int npairs = (int)pairs.size() / 2;
    shuffle(pairs.data(), npairs, 2 * (int)sizeof(int), rs);

    int *dsf = snew_dsf(n);
    /* refused[c]: the classes this class has been refused a merge with. */
    std::vector<std::set<int>> refused((size_t)n);
    std::vector<unsigned char> saved;
    for (int k = npairs - 1; k >= 0; k--) {
        int c1 = pairs[(size_t)(2 * k)], c2 = pairs[(size_t)(2 * k + 1)];
        if (!ISBLOCK(board[(size_t)c1]) || !ISBLOCK(board[(size_t)c2]))
            continue;
        int a1 = anchor_of(board.data(), c1), a2 = anchor_of(board.data(), c2);
        if (a1 == a2 || board[(size_t)a1] != ANCHOR || board[(size_t)a2] != ANCHOR)
            continue;
        int r1 = dsf_canonify(dsf, c1), r2 = dsf_canonify(dsf, c2);
        if (r1 == r2 || refused[(size_t)r1].count(r2))
            continue;
        saved = board;
        join_blocks(board.data(), n, a1, a2);
        bool got_exact;
        int got = solution_within(w, h, board.data(), barred.data(), tx, ty, limit, space,
                                  &got_exact);
        if (got < 0) {
            board = saved;
            refused[(size_t)r1].insert(r2);
            refused[(size_t)r2].insert(r1);
            continue;
        }
        len = got;
        exact = got_exact;
        dsf_merge(dsf, r1, r2);
        int r = dsf_canonify(dsf, r1), other = r == r1 ? r2 : r1;
        std::set<int> merged = refused[(size_t)r1];
        merged.insert(refused[(size_t)r2].begin(), refused[(size_t)r2].end());
        refused[(size_t)other].clear();
        /* Every class that refused either now refuses the union. */
        for (int c : merged) {
            refused[(size_t)c].erase(other);
            refused[(size_t)c].insert(r);
        }
        refused[(size_t)r] = merged;
    }
    sfree(dsf);
    if (!exact)
        len = solve_board(w, h, board.data(), barred.data(), tx, ty, limit, nullptr, &space);

    return encode_board(w, h, board.data(), barred.data(), tx, ty, len);
}

/* ---------------------------------------------------------------------- */
/* Positions.                                                             */

static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    int n = params->w * params->h;
    game_state *state = snew(game_state);
    state->w = params->w;
    state->h = params->h;
    state->board = snewn(n, unsigned char);
    state->barred = new shared_flags;
    state->barred->refcount = 1;
    state->barred->flags.assign((size_t)n, 0);
    parse_desc(params, desc, state->board, state->barred->flags.data(), &state->tx,
               &state->ty, &state->min_moves);
    state->last_from = state->last_to = -1;
    state->move_count = 0;
    state->completed = state->board[state->ty * state->w + state->tx] == MAINANCHOR ? 0 : -1;
    state->cheated = false;
    state->solution = nullptr;
    state->solution_index = -1;
    return state;
}

static game_state *dup_game(const game_state *state)
{
    int n = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->board = snewn(n, unsigned char);
    std::memcpy(ret->board, state->board, (size_t)n);
    ret->barred->refcount++;
    if (ret->solution)
        ret->solution->refcount++;
    return ret;
}

static void drop_solution(game_state *state)
{
    if (state->solution && --state->solution->refcount == 0)
        delete state->solution;
    state->solution = nullptr;
    state->solution_index = -1;
}

static void free_game(game_state *state)
{
    drop_solution(state);
    if (--state->barred->refcount == 0)
        delete state->barred;
    sfree(state->board);
    sfree(state);
}

static char *solve_game(const game_state *, const game_state *curr, const char *,
                        const char **error)
{
    std::vector<int> moves;
    int len = solve_board(curr->w, curr->h, curr->board, curr->barred->flags.data(),
                          curr->tx, curr->ty, -1, &moves);
    if (len < 0) {
        *error = "Unable to find a solution to this puzzle";
        return nullptr;
    }
    if (len == 0) {
        *error = "Puzzle is already solved";
        return nullptr;
    }
    std::string out = "S";
    for (size_t i = 0; i < moves.size(); i += 2) {
        if (i)
            out += ',';
        out += std::to_string(moves[i]) + "-" + std::to_string(moves[i + 1]);
    }
    return dupstr(out.c_str());
}

/* Identity of a cell for outlines: its anchor, or a kind below zero. */
static int cell_id(const game_state *s, int x, int y)
{
    if (x < 0 || y < 0 || x >= s->w || y >= s->h)
        return -1;
    int i = y * s->w + x;
    unsigned char c = s->board[i];
    if (c == EMPTY)
        return -1;
    if (c == WALL)
        return -3;
    return anchor_of(s->board, i);
}

static char id_char(const game_state *s, int id)
{
    if (id == -1)
        return ' ';
    if (id == -3)
        return '#';
    return s->board[id] == MAINANCHOR ? '*' : '%';
}

static char *game_text_format(const game_state *state)
{
    int w = state->w, h = state->h, W = 2 * w + 1, H = 2 * h + 1;
    std::string out;
    for (int Y = 0; Y < H; Y++) {
        for (int X = 0; X < W; X++) {
            char ch;
            if (X % 2 && Y % 2) {
                ch = id_char(state, cell_id(state, X / 2, Y / 2));
            } else if (Y % 2) { /* between cells left and right */
                int a = cell_id(state, X / 2 - 1, Y / 2), b = cell_id(state, X / 2, Y / 2);
                ch = a != b ? '|' : id_char(state, a);
            } else if (X % 2) { /* between cells above and below */
                int a = cell_id(state, X / 2, Y / 2 - 1), b = cell_id(state, X / 2, Y / 2);
                ch = a != b ? '-' : id_char(state, a);
            } else {
                int x = X / 2, y = Y / 2;
                int tl = cell_id(state, x - 1, y - 1), tr = cell_id(state, x, y - 1);
                int bl = cell_id(state, x - 1, y), br = cell_id(state, x, y);
                if (tl != tr || bl != br || tl != bl || tr != br)
                    ch = '+';
                else
                    ch = id_char(state, tl);
            }
            out += ch;
        }
        out += '\n';
    }
    return dupstr(out.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

struct game_ui {
    bool dragging;
    int drag_anchor;
    int drag_dx, drag_dy;
    int drag_to;
    int cur_x, cur_y;
    bool cur_visible;
    std::vector<unsigned char> reachable;
    std::vector<int> queue;
};

static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = new game_ui;
    ui->dragging = false;
    ui->drag_anchor = ui->drag_to = -1;
    ui->drag_dx = ui->drag_dy = 0;
    ui->cur_x = 1;
    ui->cur_y = 1;
    ui->cur_visible = false;
    ui->reachable.assign((size_t)(state->w * state->h), 0);
    return ui;
}

static void free_ui(game_ui *ui)
{
    delete ui;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    /* A drag refers to the board it started on. */
    if (ui->dragging && oldstate != newstate)
        ui->dragging = false;
    if (oldstate && oldstate->completed < 0 && newstate->completed >= 0 && !newstate->cheated)
        game_completed();
}

struct game_drawstate {
    int tilesize;
    int w, h;
    bool started;
    std::vector<long> cells;
};

#define TILESIZE (ds->tilesize)
#define BORDER (TILESIZE / 2)
#define COORD(x) ((x) * TILESIZE + BORDER)
#define FROMCOORD(p) (((p) + TILESIZE - TILESIZE / 2) / TILESIZE - 1)

static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int x, int y, int button)
{
    int w = state->w, h = state->h, n = w * h;
    button &= ~KEYMOD_MASK;

    if (IS_CURSOR_MOVE(button) && !ui->dragging) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }

    if ((button == MOUSE_PRESS_LEFT || button == CURSOR_SELECT) && !ui->dragging) {
        int cx, cy;
        if (button == MOUSE_PRESS_LEFT) {
            if (!ds || ds->tilesize <= 0 || x < 0 || y < 0)
                return nullptr;
            cx = FROMCOORD(x);
            cy = FROMCOORD(y);
            if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                return nullptr;
        } else {
            if (!ui->cur_visible) {
                ui->cur_visible = true;
                return MOVE_UI_UPDATE;
            }
            cx = ui->cur_x;
            cy = ui->cur_y;
        }
        int i = cy * w + cx;
        if (!ISBLOCK(state->board[i]))
            return nullptr;
        int a = anchor_of(state->board, i);
        ui->dragging = true;
        ui->drag_anchor = a;
        ui->drag_dx = cx - a % w;
        ui->drag_dy = cy - a / w;
        ui->drag_to = a;
        std::vector<unsigned char> own;
        std::vector<int> cells;
        reachable_positions(state->board, state->barred->flags.data(), w, h, a, ui->queue,
                            ui->reachable, own, cells);
        return MOVE_UI_UPDATE;
    }

    if ((button == MOUSE_DRAG_LEFT || IS_CURSOR_MOVE(button)) && ui->dragging) {
        int px, py;
        if (button == MOUSE_DRAG_LEFT) {
            if (!ds || ds->tilesize <= 0)
                return nullptr;
            /* Floor division keeps pixels left of the area off cell 0. */
            int q = x + TILESIZE - TILESIZE / 2, r = y + TILESIZE - TILESIZE / 2;
            px = (q >= 0 ? q / TILESIZE : -((-q + TILESIZE - 1) / TILESIZE)) - 1;
            py = (r >= 0 ? r / TILESIZE : -((-r + TILESIZE - 1) / TILESIZE)) - 1;
        } else {
            move_cursor(button, &ui->cur_x, &ui->cur_y, w, h, false);
            ui->cur_visible = true;
            px = ui->cur_x;
            py = ui->cur_y;
        }
        int wx = px - ui->drag_dx, wy = py - ui->drag_dy;
        int maxd = w + h + std::abs(wx) + std::abs(wy);
        for (int d = 0; d <= maxd; d++) {
            for (int ox = -d; ox <= d; ox++) {
                int rest = d - std::abs(ox);
                for (int s = 0; s < (rest ? 2 : 1); s++) {
                    int oy = s == 0 ? -rest : rest;
                    int ax = wx + ox, ay = wy + oy;
                    if (ax < 0 || ay < 0 || ax >= w || ay >= h)
                        continue;
                    if (ui->reachable[(size_t)(ay * w + ax)]) {
                        ui->drag_to = ay * w + ax;
                        return MOVE_UI_UPDATE;
                    }
                }
            }
        }
        return nullptr;
    }

    if ((button == MOUSE_RELEASE_LEFT || button == CURSOR_SELECT) && ui->dragging) {
        ui->dragging = false;
        if (ui->drag_anchor == ui->drag_to || ui->drag_anchor < 0 || ui->drag_anchor >= n)
            return MOVE_UI_UPDATE;
        char buf[40];
        std::snprintf(buf, sizeof(buf), "M%d-%d", ui->drag_anchor, ui->drag_to);
        return dupstr(buf);
    }

    if (button == CURSOR_SELECT2 && state->solution && state->solution_index >= 0 &&
        state->solution_index < (int)state->solution->moves.size() / 2) {
        int from = state->solution->moves[(size_t)(2 * state->solution_index)];
        int to = state->solution->moves[(size_t)(2 * state->solution_index + 1)];
        /* A block already part way along this step is dragged on from
         * where it now stands. */
        if (state->last_from >= 0 && from == state->last_from)
            from = state->last_to;
        char buf[40];
        std::snprintf(buf, sizeof(buf), "M%d-%d", from, to);
        return dupstr(buf);
    }
    return nullptr;
}

static bool read_pair(const char *&p, int &a, int &b)
{
    if (!read_decimal(&p, NUM_MAX, &a) || *p++ != '-' || !read_decimal(&p, NUM_MAX, &b))
        return false;
    return true;
}

static game_state *execute_one(const game_state *from, const char *move)
{
    int w = from->w, h = from->h, n = w * h;
    const char *p = move;
    if (*p == 'S') {
        p++;
        std::vector<int> moves;
        while (true) {
            int a, b;
            if (!read_pair(p, a, b) || a >= n || b >= n)
                return nullptr;
            moves.push_back(a);
            moves.push_back(b);
            if (!*p)
                break;
            if (*p++ != ',')
                return nullptr;
        }
        game_state *ret = dup_game(from);
        drop_solution(ret);
        if (moves[0] == ret->last_to && ret->last_to >= 0)
            moves[0] = ret->last_from;
        ret->solution = new shared_solution;
        ret->solution->refcount = 1;
        ret->solution->moves = moves;
        ret->solution_index = 0;
        ret->cheated = true;
        return ret;
    }
    if (*p != 'M')
        return nullptr;
    p++;
    int f, t;
    if (!read_pair(p, f, t) || *p || f >= n || t >= n)
        return nullptr;
    if (!ISANCHOR(from->board[f]))
        return nullptr;
    std::vector<int> cells;
    block_cells(from->board, n, f, cells);
    bool is_main = from->board[f] == MAINANCHOR;
    std::vector<unsigned char> own((size_t)n, 0);
    for (int c : cells)
        own[(size_t)c] = 1;
    /* Placed cell by cell in two dimensions, so a block cannot wrap from
     * one row's end to the next row's start. */
    if (!block_fits(from->board, from->barred->flags.data(), w, h, cells, f, t, is_main, own))
        return nullptr;

    game_state *ret = dup_game(from);
    place_block(ret->board, w, cells, f, t);
    if (f == ret->last_to && ret->last_to >= 0) {
        if (t == ret->last_from) {
            ret->move_count--;
            ret->last_from = ret->last_to = -1;
        } else {
            ret->last_to = t;
        }
    } else {
        ret->last_from = f;
        ret->move_count++;
        ret->last_to = t;
    }
    if (ret->solution) {
        int sf = ret->solution->moves[(size_t)(2 * ret->solution_index)];
        int st = ret->solution->moves[(size_t)(2 * ret->solution_index + 1)];
        if (ret->last_from != sf) {
            drop_solution(ret);
        } else if (ret->last_to == st) {
            ret->solution_index++;
            if (ret->solution_index >= (int)ret->solution->moves.size() / 2)
                drop_solution(ret);
        }
    }
    if (ret->board[ret->ty * w + ret->tx] == MAINANCHOR && ret->completed < 0)
        ret->completed = ret->move_count;
    return ret;
}

static game_state *execute_move(const game_state *from, const char *move)
{
    std::string all(move);
    game_state *cur = nullptr;
    size_t start = 0;
    while (true) {
        size_t end = all.find(';', start);
        std::string one = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        game_state *next = execute_one(cur ? cur : from, one.c_str());
        if (cur)
            free_game(cur);
        if (!next)
            return nullptr;
        cur = next;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return cur;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = params->w * tilesize + 2 * (tilesize / 2);
    *y = params->h * tilesize + 2 * (tilesize / 2);
}

static void game_set_size(drawing *, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    ds->started = false;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_HIGHLIGHT, COL_LOWLIGHT);
    const float *bg = &ret[COL_BACKGROUND * 3];
    scale_colour(ret, COL_EMPTY, COL_BACKGROUND, 0.9F);
    scale_colour(ret, COL_WALL, COL_BACKGROUND, 0.35F);
    scale_colour(ret, COL_BLOCK, COL_BACKGROUND, 0.7F);
    set_colour(ret, COL_EDGE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CURSOR, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_BARRED, bg[0] * 0.9F, bg[1] * 0.6F, bg[2] * 0.6F);
    set_colour(ret, COL_MAIN, 0.2F, 0.4F, 0.9F);
    set_colour(ret, COL_REACH, 0.3F, 0.7F, 0.3F);
    set_colour(ret, COL_TARGET, 0.5F, 0.6F, 0.9F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = new game_drawstate;
    ds->tilesize = 0;
    ds->w = state->w;
    ds->h = state->h;
    ds->started = false;
    ds->cells.assign((size_t)(state->w * state->h), -1);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    delete ds;
}

/* Cell flags packed into the draw cache. */
enum {
    F_KIND_SHIFT = 0, /* 0 empty, 1 wall, 2 block, 3 main */
    F_BARRED = 1 << 2,
    F_EDGE_L = 1 << 3,
    F_EDGE_R = 1 << 4,
    F_EDGE_U = 1 << 5,
    F_EDGE_D = 1 << 6,
    F_REACH = 1 << 7,
    F_CURSOR = 1 << 8,
    F_FLASH = 1 << 9,
    F_TARGET = 1 << 10,
    F_DRAGGED = 1 << 11,
    F_CORNERS = 12, /* four bits: corner notch tl, tr, bl, br */
    F_TARGET_EDGES = 16 /* four bits: target outline on the l, r, u, d side */
};

static void draw_cell(drawing *dr, game_drawstate *ds, int x, int y, long f)
{
    int ts = TILESIZE, X = COORD(x), Y = COORD(y);
    int kind = (int)(f & 3);
    int bgc = (f & F_BARRED) ? COL_BARRED : COL_EMPTY;
    draw_rect(dr, X, Y, ts, ts, bgc);
    if (f & F_TARGET) {
        /* The outline runs round the whole place the main block must
         * fill, not round each cell of it. */
        int t = ts / 16 > 1 ? ts / 16 : 1;
        if (f & (1L << (F_TARGET_EDGES + 0)))
            draw_rect(dr, X + 1, Y + 1, t, ts - 2, COL_TARGET);
        if (f & (1L << (F_TARGET_EDGES + 1)))
            draw_rect(dr, X + ts - 1 - t, Y + 1, t, ts - 2, COL_TARGET);
        if (f & (1L << (F_TARGET_EDGES + 2)))
            draw_rect(dr, X + 1, Y + 1, ts - 2, t, COL_TARGET);
        if (f & (1L << (F_TARGET_EDGES + 3)))
            draw_rect(dr, X + 1, Y + ts - 1 - t, ts - 2, t, COL_TARGET);
    }
    if (kind) {
        int col = kind == 1 ? COL_WALL : kind == 2 ? COL_BLOCK : COL_MAIN;
        if (f & F_FLASH)
            col = kind == 1 ? COL_WALL : COL_HIGHLIGHT;
        int g = kind == 1 ? 0 : (ts / 16 > 0 ? ts / 16 : 1);
        int x0 = X + ((f & F_EDGE_L) ? g : 0), y0 = Y + ((f & F_EDGE_U) ? g : 0);
        int x1 = X + ts - ((f & F_EDGE_R) ? g : 0), y1 = Y + ts - ((f & F_EDGE_D) ? g : 0);
        draw_rect(dr, x0, y0, x1 - x0, y1 - y0, col);
        if (kind != 1) {
            if (f & F_EDGE_L)
                draw_line(dr, x0, y0, x0, y1 - 1, COL_EDGE);
            if (f & F_EDGE_R)
                draw_line(dr, x1 - 1, y0, x1 - 1, y1 - 1, COL_EDGE);
            if (f & F_EDGE_U)
                draw_line(dr, x0, y0, x1 - 1, y0, COL_EDGE);
            if (f & F_EDGE_D)
                draw_line(dr, x0, y1 - 1, x1 - 1, y1 - 1, COL_EDGE);
            /* Rounded outer corners: cut the corner square back to the
             * floor colour and mark a short diagonal. */
            int r = ts / 8 > 1 ? ts / 8 : 1;
            for (int c = 0; c < 4; c++) {
                if (!(f & (1L << (F_CORNERS + c))))
                    continue;
                int cx = (c & 1) ? x1 - r : x0, cy = (c & 2) ? y1 - r : y0;
                draw_rect(dr, cx, cy, r, r, bgc);
                int lx0 = (c & 1) ? x1 - r : x0 + r - 1, lx1 = (c & 1) ? x1 - 1 : x0;
                draw_line(dr, lx0, (c & 2) ? y1 - 1 : y0, lx1, (c & 2) ? y1 - r : y0 + r - 1,
                          COL_EDGE);
            }
        }
        if (f & F_DRAGGED)
            draw_rect_outline(dr, x0 + g, y0 + g, x1 - x0 - 2 * g, y1 - y0 - 2 * g,
                              COL_REACH);
    }
    if (f & F_REACH) {
        int s = ts / 4 > 2 ? ts / 4 : 2;
        draw_rect(dr, X + (ts - s) / 2, Y + (ts - s) / 2, s, s, COL_REACH);
    }
    if (f & F_CURSOR) {
        draw_rect_outline(dr, X + 1, Y + 1, ts - 2, ts - 2, COL_CURSOR);
        draw_rect_outline(dr, X + 2, Y + 2, ts - 4, ts - 4, COL_CURSOR);
    }
    draw_update(dr, X, Y, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    int w = state->w, h = state->h, n = w * h;

    if (!ds->started) {
        int aw = w * TILESIZE + 2 * BORDER, ah = h * TILESIZE + 2 * BORDER;
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);
        ds->cells.assign((size_t)n, -1);
        ds->started = true;
    }

    /* The board as shown: a dragged block stands at its drag position. */
    std::vector<unsigned char> shown(state->board, state->board + n);
    int dragged_anchor = -1;
    if (ui->dragging && ui->drag_anchor >= 0 && ui->drag_anchor < n &&
        ISANCHOR(shown[(size_t)ui->drag_anchor]) && ui->drag_to >= 0 && ui->drag_to < n) {
        std::vector<int> cells;
        block_cells(shown.data(), n, ui->drag_anchor, cells);
        std::vector<unsigned char> own((size_t)n, 0);
        for (int c : cells)
            own[(size_t)c] = 1;
        if (block_fits(shown.data(), state->barred->flags.data(), w, h, cells,
                       ui->drag_anchor, ui->drag_to, shown[(size_t)ui->drag_anchor] == MAINANCHOR, own)) {
            place_block(shown.data(), w, cells, ui->drag_anchor, ui->drag_to);
            dragged_anchor = ui->drag_to;
        }
    }
    std::vector<int> ids((size_t)n);
    for (int i = 0; i < n; i++) {
        unsigned char c = shown[(size_t)i];
        ids[(size_t)i] = c == EMPTY ? -1 : c == WALL ? -3 : anchor_of(shown.data(), i);
    }
    auto id_at = [&](int x, int y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? -2 : ids[(size_t)(y * w + x)];
    };
    bool flash = flashtime > 0 && (int)(flashtime / (FLASH_TIME / 3)) % 2 == 0;

    /* The cells the main block covers when its anchor is on the target. */
    std::vector<unsigned char> target((size_t)n, 0);
    for (int a = 0; a < n; a++) {
        if (state->board[a] != MAINANCHOR)
            continue;
        std::vector<int> mcells;
        block_cells(state->board, n, a, mcells);
        for (int c : mcells) {
            int x = c % w - a % w + state->tx, y = c / w - a / w + state->ty;
            if (x >= 0 && y >= 0 && x < w && y < h)
                target[(size_t)(y * w + x)] = 1;
        }
        break;
    }
    auto target_at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && target[(size_t)(y * w + x)];
    };

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            unsigned char c = shown[(size_t)i];
            long f = 0;
            int id = ids[(size_t)i];
            f |= c == EMPTY ? 0 : c == WALL ? 1 : shown[(size_t)id] == MAINANCHOR ? 3 : 2;
            if (state->barred->flags[(size_t)i])
                f |= F_BARRED;
            if (id >= 0) {
                bool l = id_at(x - 1, y) != id, r = id_at(x + 1, y) != id;
                bool u = id_at(x, y - 1) != id, d = id_at(x, y + 1) != id;
                if (l)
                    f |= F_EDGE_L;
                if (r)
                    f |= F_EDGE_R;
                if (u)
                    f |= F_EDGE_U;
                if (d)
                    f |= F_EDGE_D;
                if (u && l)
                    f |= 1L << (F_CORNERS + 0);
                if (u && r)
                    f |= 1L << (F_CORNERS + 1);
                if (d && l)
                    f |= 1L << (F_CORNERS + 2);
                if (d && r)
                    f |= 1L << (F_CORNERS + 3);
                if (dragged_anchor >= 0 && id == dragged_anchor)
                    f |= F_DRAGGED;
            }
            if (ui->dragging && ui->reachable.size() == (size_t)n && ui->reachable[(size_t)i])
                f |= F_REACH;
            if (ui->cur_visible && x == ui->cur_x && y == ui->cur_y)
                f |= F_CURSOR;
            if (flash && id >= 0)
                f |= F_FLASH;
            if (target[(size_t)i]) {
                f |= F_TARGET;
                if (!target_at(x - 1, y))
                    f |= 1L << (F_TARGET_EDGES + 0);
                if (!target_at(x + 1, y))
                    f |= 1L << (F_TARGET_EDGES + 1);
                if (!target_at(x, y - 1))
                    f |= 1L << (F_TARGET_EDGES + 2);
                if (!target_at(x, y + 1))
                    f |= 1L << (F_TARGET_EDGES + 3);
            }
            if (ds->cells[(size_t)i] == f)
                continue;
            draw_cell(dr, ds, x, y, f);
            ds->cells[(size_t)i] = f;
        }
    }

    char buf[128];
    int k;
    if (state->completed < 0)
        k = std::snprintf(buf, sizeof(buf), "%sMoves: %d",
                          state->cheated ? "Auto-solver used. " : "", state->move_count);
    else
        k = std::snprintf(buf, sizeof(buf), "%sMoves: %d",
                          state->cheated ? "Auto-solved. " : "COMPLETED! ", state->completed);
    if (state->min_moves >= 0)
        std::snprintf(buf + k, sizeof(buf) - (size_t)k, " (min %d)", state->min_moves);
    status_bar(dr, buf);
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (oldstate->completed < 0 && newstate->completed >= 0)
        return FLASH_TIME;
    return 0.0F;
}

extern const game blockmove;
const game blockmove = {
    .name = "Blockmove",
    .help_topic = "games.blockmove",
    .help_id = "blockmove",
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
    .wants_statusbar = true,
};

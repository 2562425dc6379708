/*
 * pairtile.cpp: the domino placement puzzle.
 *
 * A full set of double-n dominoes lies on an (n+2) x (n+1) grid with only
 * the numbers showing; the player works out where each domino lies. Every
 * domino appears once, so a placement that repeats one is wrong. The
 * player may also mark an edge between two cells that cannot share a
 * domino.
 *
 * Parameters: "N", the highest number (1 to 20); the full form adds 'a'
 * when the puzzle need not have a unique solution.
 *
 * Description: the number of every cell in row-major order, a digit for 0
 * to 9 and "[NN]" for a larger one; each number appears N+2 times.
 *
 * Moves: items joined by ';'. Cells are numbered in row-major order.
 * "DA,B" lays a domino on the neighbouring cells A < B, lifting any it
 * overlaps, or lifts it when it lies there already; "EA,B" sets or clears
 * the edge mark between two empty neighbours; "S" lifts everything and
 * marks the position as solved by the solver (the items after it lay the
 * solution). The solution kept with a new puzzle has one letter per cell
 * saying where its partner lies: 'L' (partner to the right), 'R', 'T'
 * (partner below) or 'B'.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

#define FLASH_TIME 0.13F

/* Larger sets cannot be shown legibly and take seconds to generate. */
#define MAX_N 20

// Each name is an index into the array of three floats per colour that game_colours fills, so
// NCOLOURS must stay last to give the array its length.
enum {
    COL_BACKGROUND,
    COL_TEXT,
    COL_DOMINO,
    COL_DOMINOCLASH,
    COL_DOMINOTEXT,
    COL_EDGE,
    COL_HIGHLIGHT_1,
    COL_HIGHLIGHT_2,
    COL_CURSOR,
    NCOLOURS
};

// Marks on the four sides of a cell. The bits start at 0x100 so that game_redraw can OR an edges
// entry straight into the drawing flags, clear of the type nibble and of F_FLASH and F_CLASH; all
// four still fit an unsigned short.
#define EDGE_L 0x100
#define EDGE_R 0x200
#define EDGE_T 0x400
#define EDGE_B 0x800

// The table at the end gives dup_flat_params only the size of this struct, so a field owning
// memory would need a duplicator of its own.
struct game_params {
    int n;
    bool unique;
};

// The numbers do not change during a game, so the states made by dup_game all point at one copy.
// free_game drops a reference and the last one frees the array.
struct shared_numbers {
    int refcount;
    int *numbers;
};

// grid[c] is the cell sharing a domino with c, or c itself when c is uncovered, so grid[grid[c]]
// == c holds throughout. An edge mark is stored twice, once in each cell beside it, and both bits
// must change together. completed and solve_used are never cleared once set, as dup_game copies
// them on.
struct game_state {
    int w, h;
    shared_numbers *numbers;
    int *grid;
    unsigned short *edges;
    bool completed, solve_used;
};

// Numbers the unordered pairs by triangular rows, so (a,b) and (b,a) give the same index. For 3
// and 2, lo = 2 and hi = 3 give 2 + 3 * 4 / 2 = 8. With faces 0 to n the indices run from 0 to
// (n+1)(n+2)/2 - 1 without gaps, which lets callers use them directly in arrays.
static int domino_index(int a, int b)
{
    int lo = a < b ? a : b, hi = a < b ? b : a;
    return lo + hi * (hi + 1) / 2;
}

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->n = 6;
    ret->unique = true;
    return ret;
}

// Presets 0 to 6 stand for n = 3 to 9. The outputs are written only when the index is in range.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i > 6)
        return false;
    game_params *ret = snew(game_params);
    ret->n = i + 3;
    ret->unique = true;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "Up to double-%d", ret->n);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// Without an 'a' the unique field is left as it was, so the caller's earlier value stands. Nothing
// is range-checked here; validate_params does that.
static void decode_params(game_params *ret, const char *string)
{
    ret->n = atoi_sat(string);
    while (*string >= '0' && *string <= '9')
        string++;
    if (*string == 'a')
        ret->unique = false;
}

static char *encode_params(const game_params *params, bool full)
{
    // The 'a' goes only into the full form, so the short form loses the choice of a non-unique
    // puzzle.
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%d%s", params->n,
                  full && !params->unique ? "a" : "");
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(3, config_item);
    ret[0] = cfg_int("Maximum number on dominoes", params->n);
    ret[1] = cfg_bool("Ensure unique solution", params->unique);
    ret[2] = cfg_end();
    return ret;
}

// Reads the items by position, so the indices must match the order in which game_configure lays
// them out.
static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    ret->n = atoi_sat(cfg[0].sval);
    ret->unique = cfg[1].ival != 0;
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    if (params->n < 1)
        return "Maximum face number must be at least one";
    if (params->n > MAX_N)
        return "Maximum face number must be at most 20";
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Solver */

enum { PL_UNDECIDED, PL_RULED_OUT, PL_FIXED };

/*
 * Deduces from the numbers alone. Returns 0 for no solution, 1 for a
 * unique one, 2 when deduction stops with placements undecided; fills
 * status (2*wh entries, indexed by placement) when given.
 */
static int solve_numbers(int w, int h, int n, const int *numbers,
                         std::vector<int> *status)
{
    // A placement is named by its upper or left cell c: 2*c is the domino on c and c+w, 2*c+1 the
    // one on c and c+1. Even means vertical, odd horizontal. With w = 8, placement 19 covers cells
    // 9 and 10.
    int wh = w * h, nd = (n + 1) * (n + 2) / 2;
    std::vector<std::vector<int>> lists((size_t)nd);
    // Some indices name placements that would leave the grid, such as vertical ones in the bottom
    // row. They keep exists 0 and dom -1 and never enter a list.
    std::vector<char> exists((size_t)(2 * wh), 0), out((size_t)(2 * wh), 0);
    std::vector<int> dom((size_t)(2 * wh), -1);

    auto cells = [w](int p, int &c1, int &c2) {
        c1 = p / 2;
        c2 = (p & 1) ? c1 + 1 : c1 + w;
    };
    auto add = [&](int p) {
        int c1, c2;
        cells(p, c1, c2);
        exists[(size_t)p] = 1;
        dom[(size_t)p] = domino_index(numbers[c1], numbers[c2]);
        lists[(size_t)dom[(size_t)p]].push_back(p);
    };
    // The two loops leave out the bottom row for vertical placements and the last column for
    // horizontal ones, so every placement added lies within the grid.
    for (int c = 0; c < w * (h - 1); c++)
        add(2 * c);
    for (int c = 0; c < wh; c++)
        if (c % w < w - 1)
            add(2 * c + 1);

    /* The placements covering a cell. */
    auto covering = [&](int c, int *ps) {
        int k = 0, x = c % w, y = c / w;
        if (y < h - 1)
            ps[k++] = 2 * c;
        if (y > 0)
            ps[k++] = 2 * (c - w);
        if (x < w - 1)
            ps[k++] = 2 * c + 1;
        if (x > 0)
            ps[k++] = 2 * (c - 1) + 1;
        return k;
    };
    auto overlaps = [&](int p, int q) {
        int a1, a2, b1, b2;
        cells(p, a1, a2);
        cells(q, b1, b2);
        return a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2;
    };
    // Drops the ruled-out placements in place, keeping the order of the rest. Between calls a list
    // may hold stale entries, so code that has not just pruned must test out itself.
    auto prune = [&](std::vector<int> &l) {
        size_t j = 0;
        for (size_t i = 0; i < l.size(); i++)
            if (!out[(size_t)l[i]])
                l[j++] = l[i];
        l.resize(j);
    };

    bool changed = true;
    while (changed) {
        changed = false;
        // First rule: wherever domino d ends up, it blocks the placements overlapping it. A
        // placement of another domino that overlaps every remaining place for d would leave d
        // nowhere to go, so it is ruled out.
        for (int d = 0; d < nd; d++) {
            std::vector<int> &l = lists[(size_t)d];
            prune(l);
            // Each domino must appear once, so having no place left for it means the numbers have
            // no solution.
            if (l.empty())
                return 0;
            /* Candidates overlap the first placement in the list. */
            int c1, c2, ps[8];
            cells(l[0], c1, c2);
            int k = covering(c1, ps);
            k += covering(c2, ps + k);
            for (int i = 0; i < k; i++) {
                int q = ps[i];
                if (out[(size_t)q] || dom[(size_t)q] == d)
                    continue;
                bool all = true;
                for (int p : l)
                    if (!overlaps(p, q)) {
                        all = false;
                        break;
                    }
                if (all) {
                    out[(size_t)q] = 1;
                    changed = true;
                }
            }
        }
        // Second rule: if every live placement covering a cell is of the same domino d, then d
        // must cover that cell, and its places elsewhere are ruled out.
        for (int c = 0; c < wh; c++) {
            int ps[4], live[4], k = covering(c, ps), m = 0;
            for (int i = 0; i < k; i++)
                if (!out[(size_t)ps[i]])
                    live[m++] = ps[i];
            if (m == 0)
                return 0;
            int d = dom[(size_t)live[0]];
            bool one = true;
            for (int i = 1; i < m; i++)
                one = one && dom[(size_t)live[i]] == d;
            if (!one)
                continue;
            // lists[d] may hold entries ruled out since it was last pruned, by the first rule or
            // by an earlier cell, hence the test of out.
            for (int p : lists[(size_t)d]) {
                if (out[(size_t)p])
                    continue;
                bool here = false;
                for (int i = 0; i < m; i++)
                    here = here || live[i] == p;
                if (!here) {
                    out[(size_t)p] = 1;
                    changed = true;
                }
            }
        }
    }

    int ret = 1;
    if (status)
        status->assign((size_t)(2 * wh), PL_UNDECIDED);
    // The sizes are read as counts of live placements below, so stale entries must go first.
    for (int d = 0; d < nd; d++)
        prune(lists[(size_t)d]);
    for (int p = 0; p < 2 * wh; p++) {
        if (!exists[(size_t)p])
            continue;
        int st;
        if (out[(size_t)p])
            st = PL_RULED_OUT;
        else if (lists[(size_t)dom[(size_t)p]].size() == 1)
            st = PL_FIXED;
        else
            st = PL_UNDECIDED;
        if (st == PL_UNDECIDED)
            ret = 2;
        if (status)
            (*status)[(size_t)p] = st;
    }
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Generator */

/* Covers the grid with dominoes: random placements first, then augmenting
 * paths for the cells left over. Returns false if a path was not found. */
static bool make_tiling(int w, int h, random_state *rs, std::vector<int> &grid)
{
    int wh = w * h;
    grid.resize((size_t)wh);
    for (int c = 0; c < wh; c++)
        grid[(size_t)c] = c;

    std::vector<int> pl;
    for (int c = 0; c < w * (h - 1); c++)
        pl.push_back(2 * c);
    for (int c = 0; c < wh; c++)
        if (c % w < w - 1)
            pl.push_back(2 * c + 1);
    shuffle(pl.data(), (int)pl.size(), sizeof(int), rs);
    // Taking the shuffled placements greedily gives most of the variety between puzzles, but it
    // usually strands single cells, which the search below pairs up.
    for (int p : pl) {
        int c1 = p / 2, c2 = (p & 1) ? c1 + 1 : c1 + w;
        if (grid[(size_t)c1] == c1 && grid[(size_t)c2] == c2) {
            grid[(size_t)c1] = c2;
            grid[(size_t)c2] = c1;
        }
    }

    std::vector<int> from((size_t)wh), via((size_t)wh), queue((size_t)wh);
    std::vector<char> seen((size_t)wh);
    // Breadth-first search from uncovered cell s. A step goes from a queued cell u to a neighbour
    // v and on to v's partner p, so queued cells all have the colour of s on a chessboard. A cell
    // is queued once at most, so wh slots suffice for the queue.
    for (int s = 0; s < wh; s++) {
        if (grid[(size_t)s] != s)
            continue;
        std::fill(seen.begin(), seen.end(), 0);
        int qh = 0, qt = 0, endcell = -1, endnb = -1;
        queue[(size_t)qt++] = s;
        seen[(size_t)s] = 1;
        while (qh < qt && endcell < 0) {
            int u = queue[(size_t)qh++], x = u % w, y = u / w;
            int nb[4] = {x > 0 ? u - 1 : -1, x < w - 1 ? u + 1 : -1,
                         y > 0 ? u - w : -1, y < h - 1 ? u + w : -1};
            // Shuffling the directions, with -1 for those off the grid, keeps the repaired parts
            // from leaning one way.
            shuffle(nb, 4, sizeof(int), rs);
            for (int v : nb) {
                if (v < 0 || v == s)
                    continue;
                // An uncovered neighbour ends the path: every domino on it can now move along by
                // one cell and free a partner for s.
                if (grid[(size_t)v] == v) {
                    endcell = u;
                    endnb = v;
                    break;
                }
                int p = grid[(size_t)v];
                if (!seen[(size_t)p]) {
                    seen[(size_t)p] = 1;
                    // To reach p, the search stood on from[p] and crossed via[p], the cell p is
                    // paired with at present. The walk back uses the two to pair via[p] with
                    // from[p] instead.
                    from[(size_t)p] = u;
                    via[(size_t)p] = v;
                    queue[(size_t)qt++] = p;
                }
            }
        }
        if (endcell < 0)
            return false;
        /* Shift every domino along the path by one cell. */
        int a = endcell, b = endnb;
        // Walks back from the far end. In a row where 1-2 is a domino and 0 and 3 are uncovered, a
        // search from 0 stores from[2] = 0 and via[2] = 1. The walk pairs 2 with 3, then 0 with 1,
        // and stops as a has reached s.
        for (;;) {
            int na = a != s ? from[(size_t)a] : -1, nb2 = a != s ? via[(size_t)a] : -1;
            grid[(size_t)a] = b;
            grid[(size_t)b] = a;
            if (a == s)
                break;
            a = na;
            b = nb2;
        }
    }
    return true;
}

// Gives the form that read_desc parses; the brackets keep a number of two digits from being read
// as two cells.
static std::string write_desc(int wh, const int *numbers)
{
    std::string ret;
    char buf[24];
    for (int i = 0; i < wh; i++) {
        if (numbers[i] < 10)
            std::snprintf(buf, sizeof(buf), "%d", numbers[i]);
        else
            std::snprintf(buf, sizeof(buf), "[%d]", numbers[i]);
        ret += buf;
    }
    return ret;
}

// Tiles the grid, deals the shuffled dominoes onto the tiling and chooses which way round each
// lies. For a unique puzzle it starts afresh until solve_numbers returns 1, so deduction alone is
// enough to solve it.
static char *new_game_desc(const game_params *params, random_state *rs,
                           char **aux, bool)
{
    int n = params->n, w = n + 2, h = n + 1, wh = w * h;
    std::vector<int> grid, numbers((size_t)wh);
    std::vector<int> list;
    for (int a = 0; a <= n; a++)
        for (int b = 0; b <= a; b++)
            list.push_back(a * 256 + b);

    for (;;) {
        if (!make_tiling(w, h, rs, grid))
            continue;
        shuffle(list.data(), (int)list.size(), sizeof(int), rs);
        size_t k = 0;
        for (int c = 0; c < wh; c++) {
            int c2 = grid[(size_t)c];
            // Passes over the second cell of a domino, so that k advances once per domino.
            if (c2 < c)
                continue;
            int t = list[k] / 256, u = list[k] % 256;
            k++;
            bool swap;
            bool vert = c2 == c + w;
            int o = -1, v = -1;
            // Two dominoes side by side fill a 2x2 block that could also be split the other way.
            // If two diagonally opposite numbers are equal, both splits use the same two dominoes
            // and the puzzle cannot be unique. o is the neighbour's number beside c and v the one
            // beside c2; row-major order means both are already set.
            if (params->unique && vert && c % w > 0 && grid[(size_t)(c - 1)] == c - 1 + w) {
                o = numbers[(size_t)(c - 1)];
                v = numbers[(size_t)(c2 - 1)];
            } else if (params->unique && !vert && c >= w && grid[(size_t)(c - w)] == c - w + 1) {
                o = numbers[(size_t)(c - w)];
                v = numbers[(size_t)(c2 - w)];
            }
            // Unswapped, c gets t and c2 gets u, which is bad if t == v or u == o; swapped is bad
            // if u == v or t == o. With o = 3, v = 5, t = 5 and u = 2, unswapped allows 3-5 and
            // 5-2 both ways round, so t == v swaps and the other split becomes 3-2 and 5-5. Where
            // both ways are bad, either is taken and the solver turns the board down.
            if (o < 0) {
                swap = random_upto(rs, 2) == 1;
            } else if (o == t) {
                swap = false;
            } else if (o == u) {
                swap = v != u;
            } else if (t == v) {
                swap = v != u;
            } else if (v == u) {
                swap = false;
            } else {
                swap = random_upto(rs, 2) == 1;
            }
            numbers[(size_t)c] = swap ? u : t;
            numbers[(size_t)c2] = swap ? t : u;
        }
        if (!params->unique || solve_numbers(w, h, n, numbers.data(), nullptr) == 1)
            break;
    }

    // The letters record the tiling the numbers were dealt on. If uniqueness was not asked for,
    // this is one solution of perhaps several.
    if (aux) {
        std::string a((size_t)wh, '?');
        for (int c = 0; c < wh; c++) {
            int p = grid[(size_t)c];
            a[(size_t)c] = p == c + 1 ? 'L' : p == c - 1 ? 'R' : p == c + w ? 'T' : 'B';
        }
        *aux = dupstr(a.c_str());
    }
    return dupstr(write_desc(wh, numbers.data()).c_str());
}

/* Reads the description's numbers; returns the first fault met. */
static const char *read_desc(const game_params *params, const char *desc,
                             std::vector<int> *out)
{
    const char *bad = validate_params(params, true);
    if (bad)
        return bad;
    int n = params->n, wh = (n + 2) * (n + 1);
    std::vector<int> count((size_t)(n + 1), 0);
    int got = 0;
    const char *p = desc;
    while (*p) {
        // Tested before each number is read, so out never grows beyond wh entries.
        if (got >= wh)
            return "Game description is too long";
        int v;
        if (*p >= '0' && *p <= '9') {
            v = *p++ - '0';
        } else if (*p == '[') {
            p++;
            if (*p < '0' || *p > '9')
                return *p ? "Invalid syntax in game description"
                          : "Missing ']' in game description";
            read_decimal(&p, n, &v);
            if (*p != ']')
                return "Missing ']' in game description";
            p++;
        } else {
            return "Invalid syntax in game description";
        }
        if (v > n)
            return "Number out of range in game description";
        count[(size_t)v]++;
        if (out)
            out->push_back(v);
        got++;
    }
    if (got < wh)
        return "Game description is too short";
    // Number i meets each of the n other numbers once and itself on the double, which shows it
    // twice: n + 2 in all. For n = 6 that is 8 of each. The balance is necessary for a solution
    // but does not prove that one exists.
    for (int i = 0; i <= n; i++)
        if (count[(size_t)i] != n + 2)
            return "Incorrect number balance in game description";
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    return read_desc(params, desc, nullptr);
}

// Expects a description that validate_desc has passed. The result of read_desc is not looked at
// here, and any cell without a number is filled with 0.
static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    int n = params->n, w = n + 2, h = n + 1, wh = w * h;
    std::vector<int> nums;
    read_desc(params, desc, &nums);
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->numbers = snew(shared_numbers);
    state->numbers->refcount = 1;
    state->numbers->numbers = snewn(wh, int);
    for (int i = 0; i < wh; i++)
        state->numbers->numbers[i] = i < (int)nums.size() ? nums[(size_t)i] : 0;
    state->grid = snewn(wh, int);
    state->edges = snewn(wh, unsigned short);
    for (int i = 0; i < wh; i++) {
        state->grid[i] = i;
        state->edges[i] = 0;
    }
    state->completed = state->solve_used = false;
    return state;
}

// The struct copy first makes ret share all three pointers. The numbers stay shared and gain a
// reference, while grid and edges are replaced by copies of their own, so a move on ret cannot
// touch the old state.
static game_state *dup_game(const game_state *state)
{
    int wh = state->w * state->h;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->numbers->refcount++;
    ret->grid = snewn(wh, int);
    std::memcpy(ret->grid, state->grid, (size_t)wh * sizeof(int));
    ret->edges = snewn(wh, unsigned short);
    std::memcpy(ret->edges, state->edges, (size_t)wh * sizeof(unsigned short));
    return ret;
}

static void free_game(game_state *state)
{
    if (--state->numbers->refcount <= 0) {
        sfree(state->numbers->numbers);
        sfree(state->numbers);
    }
    sfree(state->grid);
    sfree(state->edges);
    sfree(state);
}

// Builds a move string for execute_move. The kept solution is used when its length fits the board;
// otherwise the numbers are solved from scratch. The player's present position plays no part in
// either.
static char *solve_game(const game_state *orig, const game_state *,
                        const char *aux, const char **error)
{
    int w = orig->w, h = orig->h, wh = w * h;
    std::string ret = "S";
    char buf[64];

    if (aux && (int)std::strlen(aux) == wh) {
        for (int c = 0; c < wh; c++) {
            // Only 'L' and 'T' write an item, so each domino is laid once. Naming it from its
            // second cell as well would lift it again.
            if (aux[c] == 'L' && c % w < w - 1) {
                std::snprintf(buf, sizeof(buf), ";D%d,%d", c, c + 1);
                ret += buf;
            } else if (aux[c] == 'T' && c + w < wh) {
                std::snprintf(buf, sizeof(buf), ";D%d,%d", c, c + w);
                ret += buf;
            }
        }
        return dupstr(ret.c_str());
    }

    std::vector<int> status;
    if (solve_numbers(w, h, h - 1, orig->numbers->numbers, &status) == 0) {
        *error = "Unable to find a solution";
        return nullptr;
    }
    // Edge marks must come before dominoes: execute_move refuses an 'E' next to a covered cell and
    // would reject the whole string. Laying the dominoes then clears the marks around them, so
    // marks remain only where deduction left cells open.
    for (int pass = 0; pass < 2; pass++) {
        int want = pass == 0 ? PL_RULED_OUT : PL_FIXED;
        for (int p = 0; p < 2 * wh; p++) {
            if (status[(size_t)p] != want)
                continue;
            int c1 = p / 2, c2 = (p & 1) ? c1 + 1 : c1 + w;
            if (c2 >= wh || ((p & 1) && c1 % w == w - 1))
                continue;
            std::snprintf(buf, sizeof(buf), ";%c%d,%d", pass == 0 ? 'E' : 'D', c1, c2);
            ret += buf;
        }
    }
    return dupstr(ret.c_str());
}

// The cursor moves in half cells. Even coordinates lie on cells and odd ones between them, so x =
// 3, y = 2 is the edge between columns 1 and 2 of row 1.
struct game_ui {
    int cur_x, cur_y;
    bool cur_visible;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->cur_x = ui->cur_y = 0;
    ui->cur_visible = false;
    return ui;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    // Acts only on the move that completes the board. The completion is reported only if the
    // solver was used in neither state, the same test as in game_flash_length.
    if (oldstate && !oldstate->completed && newstate->completed) {
        ui->cur_visible = false;
        if (!oldstate->solve_used && !newstate->solve_used)
            game_completed();
    }
}

// cache holds the flags each cell was last drawn with. As it is a vector, the struct is made with
// new and freed with delete, not with snew and sfree.
struct game_drawstate {
    bool started;
    int w, h, tilesize;
    std::vector<int> cache;
};

#define TILESIZE (ds->tilesize)
#define BORDER (TILESIZE * 3 / 4)
#define COORD(x) ((x) * TILESIZE + BORDER)

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    int w = state->w, h = state->h;
    char buf[80];
    button &= ~KEYMOD_MASK;

    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        int ts = TILESIZE;
        // Tested before dividing, since integer division rounds towards zero and would put a click
        // just outside the grid into column or row 0.
        if (x < BORDER || y < BORDER)
            return nullptr;
        int tx = (x - BORDER) / ts, ty = (y - BORDER) / ts;
        if (tx >= w || ty >= h)
            return nullptr;
        // Twice the offset from the middle of the cell, which avoids halves. With ts = 32, a click
        // 4 across and 14 down gives dx = -24 and dy = -4: sideways is stronger and negative, so
        // the left neighbour is meant. Clicks on a diagonal, or towards the outer wall, pick
        // nothing.
        int dx = 2 * (x - COORD(tx)) - ts, dy = 2 * (y - COORD(ty)) - ts;
        int c1 = ty * w + tx, c2;
        int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        if (ady < adx && dx < 0 && tx > 0)
            c2 = c1 - 1;
        else if (ady < adx && dx > 0 && tx < w - 1)
            c2 = c1 + 1;
        else if (adx < ady && dy < 0 && ty > 0)
            c2 = c1 - w;
        else if (adx < ady && dy > 0 && ty < h - 1)
            c2 = c1 + w;
        else
            return nullptr;
        // read_pair accepts a pair only with the smaller cell first.
        if (c2 < c1) {
            int t = c1;
            c1 = c2;
            c2 = t;
        }
        bool was_visible = ui->cur_visible;
        ui->cur_visible = false;
        if (button == MOUSE_PRESS_LEFT) {
            std::snprintf(buf, sizeof(buf), "D%d,%d", c1, c2);
            return dupstr(buf);
        }
        // execute_move would refuse a mark beside a covered cell, so none is sent. Hiding the
        // cursor may still have changed the display, and then a redraw is asked for.
        if (state->grid[c1] != c1 || state->grid[c2] != c2)
            return was_visible ? MOVE_UI_UPDATE : nullptr;
        std::snprintf(buf, sizeof(buf), "E%d,%d", c1, c2);
        return dupstr(buf);
    }

    if (IS_CURSOR_MOVE(button)) {
        int dx = button == CURSOR_LEFT ? -1 : button == CURSOR_RIGHT ? 1 : 0;
        int dy = button == CURSOR_UP ? -1 : button == CURSOR_DOWN ? 1 : 0;
        int nx = ui->cur_x + dx, ny = ui->cur_y + dy;
        // 2 * w - 2 is the middle of the last column, so the cursor stops at the outer cells. A
        // step beyond is ignored, though the cursor still becomes visible.
        if (nx >= 0 && nx <= 2 * w - 2)
            ui->cur_x = nx;
        if (ny >= 0 && ny <= 2 * h - 2)
            ui->cur_y = ny;
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button)) {
        // The first press only shows the cursor, so the player does not act at a place not yet
        // seen.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        int cx = ui->cur_x, cy = ui->cur_y;
        if ((cx & 1) == (cy & 1))
            return nullptr; /* a cell or a corner */
        // The odd coordinate tells which way the pair lies. With w = 8, cx = 3 and cy = 2 give c1
        // = 1 * 8 + 1 = 9 and, cx being odd, c2 = 10.
        int c1 = (cy / 2) * w + cx / 2;
        int c2 = (cx & 1) ? c1 + 1 : c1 + w;
        if (button == CURSOR_SELECT) {
            std::snprintf(buf, sizeof(buf), "D%d,%d", c1, c2);
            return dupstr(buf);
        }
        if (state->grid[c1] != c1 || state->grid[c2] != c2)
            return nullptr;
        std::snprintf(buf, sizeof(buf), "E%d,%d", c1, c2);
        return dupstr(buf);
    }
    return nullptr;
}

/* Reads "%d,%d" of two cells; strict digits, stops at ';' or the end. */
static bool read_pair(const char *&p, int wh, int &c1, int &c2)
{
    if (!read_decimal(&p, wh - 1, &c1) || *p++ != ',' || !read_decimal(&p, wh - 1, &c2))
        return false;
    if (*p != ';' && *p != '\0')
        return false;
    return c1 >= 0 && c1 < c2 && c2 < wh;
}

// Clears the marks on all four sides of c, including the matching bit in each neighbour, so the
// two halves of a mark never disagree.
static void clear_marks(game_state *s, int c)
{
    int w = s->w, h = s->h, x = c % w, y = c / w;
    s->edges[c] = 0;
    if (x > 0)
        s->edges[c - 1] &= (unsigned short)~EDGE_R;
    if (x < w - 1)
        s->edges[c + 1] &= (unsigned short)~EDGE_L;
    if (y > 0)
        s->edges[c - w] &= (unsigned short)~EDGE_B;
    if (y < h - 1)
        s->edges[c + w] &= (unsigned short)~EDGE_T;
}

// Applies the items in order to a copy. One bad item discards the copy and returns null, so no
// partly applied move gets out. An empty string is refused as well.
static game_state *execute_move(const game_state *from, const char *move)
{
    int w = from->w, wh = w * from->h;
    game_state *ret = dup_game(from);
    const char *p = move;

    for (;;) {
        char kind = *p;
        if (kind == 'S') {
            p++;
            for (int i = 0; i < wh; i++) {
                ret->grid[i] = i;
                ret->edges[i] = 0;
            }
            ret->solve_used = true;
        } else if (kind == 'D' || kind == 'E') {
            p++;
            int c1, c2;
            if (!read_pair(p, wh, c1, c2))
                goto bad;
            /* Only neighbours can share a domino or an edge. */
            bool across = c2 == c1 + 1 && c1 % w < w - 1;
            if (!across && c2 != c1 + w)
                goto bad;
            if (kind == 'D') {
                if (ret->grid[c1] == c2) {
                    ret->grid[c1] = c1;
                    ret->grid[c2] = c2;
                } else {
                    // An uncovered cell is its own partner, so the next two lines change nothing
                    // for it. If 0-1 and 2-3 lie in a row, \"D1,2\" has o1 = 0 and o2 = 3: these
                    // are freed and 1-2 is laid. Both must be freed before the new pair is
                    // written, or they would still point at it.
                    int o1 = ret->grid[c1], o2 = ret->grid[c2];
                    ret->grid[o1] = o1;
                    ret->grid[o2] = o2;
                    ret->grid[c1] = c2;
                    ret->grid[c2] = c1;
                    clear_marks(ret, c1);
                    clear_marks(ret, c2);
                }
            } else {
                if (ret->grid[c1] != c1 || ret->grid[c2] != c2)
                    goto bad;
                if (across) {
                    ret->edges[c1] ^= EDGE_R;
                    ret->edges[c2] ^= EDGE_L;
                } else {
                    ret->edges[c1] ^= EDGE_B;
                    ret->edges[c2] ^= EDGE_T;
                }
            }
        } else {
            goto bad;
        }
        if (*p == '\0')
            break;
        if (*p != ';')
            goto bad;
        p++;
    }

    // Any full cover with all dominoes different counts as solved, whether or not it is the tiling
    // the puzzle came from. The check is skipped once completed is set. Its locals sit in a block
    // of their own because a goto may not jump past their initialisation to the label below.
    if (!ret->completed) {
        int n = ret->h - 1, nd = (n + 1) * (n + 2) / 2, distinct = 0;
        std::vector<char> used((size_t)nd, 0);
        bool covered = true;
        const int *num = ret->numbers->numbers;
        for (int c = 0; c < wh; c++) {
            int c2 = ret->grid[c];
            if (c2 == c) {
                covered = false;
                break;
            }
            if (c2 > c) {
                int d = domino_index(num[c], num[c2]);
                if (!used[(size_t)d]) {
                    used[(size_t)d] = 1;
                    distinct++;
                }
            }
        }
        // wh / 2 is both the number of dominoes on a covered grid and the number in the set, so
        // reaching it means none is repeated or lacking.
        if (covered && distinct == wh / 2)
            ret->completed = true;
    }
    return ret;

bad:
    free_game(ret);
    return nullptr;
}

// The border must agree with BORDER, which places the cells. For tilesize 32 and n = 6 it is 24,
// giving 48 + 256 = 304 by 48 + 224 = 272.
static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    int border = tilesize * 3 / 4;
    *x = 2 * border + tilesize * (params->n + 2);
    *y = 2 * border + tilesize * (params->n + 1);
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    // The background must be set before COL_EDGE, which is scaled from it.
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    set_colour(ret, COL_TEXT, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_DOMINO, 0.0F, 0.0F, 0.0F);
    /* A domino placed twice. */
    set_colour(ret, COL_DOMINOCLASH, 0.5F, 0.0F, 0.0F);
    set_colour(ret, COL_DOMINOTEXT, 1.0F, 1.0F, 1.0F);
    /* Edge marks dark enough to read on the background at a glance. */
    scale_colour(ret, COL_EDGE, COL_BACKGROUND, 0.25F);
    /* The cursor's text on a domino and on an empty cell. */
    set_colour(ret, COL_HIGHLIGHT_1, 0.0F, 0.5F, 0.0F);
    set_colour(ret, COL_HIGHLIGHT_2, 0.25F, 1.0F, 0.25F);
    /* The cursor's frame: orange, between the background and the dark
     * dominoes in lightness, so it shows on both. */
    set_colour(ret, COL_CURSOR, 1.0F, 0.38F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = new game_drawstate;
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    ds->tilesize = 0;
    // Flags are never negative, so -1 matches none of them and the first redraw draws every cell.
    ds->cache.assign((size_t)(state->w * state->h), -1);
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    delete ds;
}

// Types 0 to 3 are a domino half whose partner lies right, left, below or above; 4 is an empty
// cell. All that affects a cell's look must be in these flags, as game_redraw draws a cell again
// only when they change.
#define F_TYPE 0x0f
#define F_CLASH 0x80
#define F_FLASH 0x40
#define F_EDGES 0xf00
#define F_CURSOR 0x1000
#define F_CURSOR_EDGE 0x2000
/* Where the cursor lies from the cell, each of x and y as -1, 0 or 1
 * plus one, two bits each. */
#define F_CURSOR_SHIFT 14

// Draws one cell from its flags, clipped to its own square, so neighbours can be redrawn
// separately and in any order.
static void draw_cell(drawing *dr, game_drawstate *ds, const game_state *state,
                      int c, int flags)
{
    int ts = TILESIZE, x = COORD(c % state->w), y = COORD(c / state->w);
    int type = flags & F_TYPE, e = ts / 16, r = ts / 8;
    clip(dr, x, y, ts, ts);
    draw_rect(dr, x, y, ts, ts, COL_BACKGROUND);

    int numcol = COL_TEXT;
    if (type < 4) {
        int col = (flags & F_CLASH) ? COL_DOMINOCLASH : COL_DOMINO;
        int fill = (flags & F_FLASH) ? COL_DOMINOTEXT : col;
        numcol = (flags & F_FLASH) ? col : COL_DOMINOTEXT;
        int x0 = x + e, y0 = y + e, x1 = x + ts - e, y1 = y + ts - e;
        /* Rounded on the outer corners, square towards the partner. */
        bool rtl = true, rtr = true, rbl = true, rbr = true;
        // The half runs e beyond the cell on the partner's side and the clip cuts it off there, so
        // the two halves meet without the gap left on the other sides.
        if (type == 0) {
            x1 = x + ts + e;
            rtr = rbr = false;
        } else if (type == 1) {
            x0 = x - e;
            rtl = rbl = false;
        } else if (type == 2) {
            y1 = y + ts + e;
            rbl = rbr = false;
        } else {
            y0 = y - e;
            rtl = rtr = false;
        }
        // With ts = 32, e = 2 and r = 4, so cd = 6. The two rectangles form a cross that leaves a
        // 4 by 4 notch at each corner, and corner() fills it with a circle or, towards the
        // partner, a square.
        int cd = r + e; /* circle centre inset from the outer corner */
        draw_rect(dr, x0 + cd - e, y0, (x1 - x0) - 2 * (cd - e), y1 - y0, fill);
        draw_rect(dr, x0, y0 + cd - e, x1 - x0, (y1 - y0) - 2 * (cd - e), fill);
        auto corner = [&](bool round, int cx, int cy, int rx, int ry) {
            if (round)
                draw_circle(dr, cx, cy, r, fill, fill);
            else
                draw_rect(dr, rx, ry, cd, cd, fill);
        };
        corner(rtl, x + cd, y + cd, x0, y0);
        corner(rtr, x + ts - 1 - cd, y + cd, x1 - cd, y0);
        corner(rbl, x + cd, y + ts - 1 - cd, x0, y1 - cd);
        corner(rbr, x + ts - 1 - cd, y + ts - 1 - cd, x1 - cd, y1 - cd);
    } else {
        /* Two pixels thick, so that a mark reads at the smallest sizes. */
        int len = ts - 2 * e;
        if (flags & EDGE_L)
            draw_rect(dr, x, y + e, 2, len, COL_EDGE);
        if (flags & EDGE_R)
            draw_rect(dr, x + ts - 2, y + e, 2, len, COL_EDGE);
        if (flags & EDGE_T)
            draw_rect(dr, x + e, y, len, 2, COL_EDGE);
        if (flags & EDGE_B)
            draw_rect(dr, x + e, y + ts - 2, len, 2, COL_EDGE);
    }

    /* The cursor's frame, two pixels thick round what it would act on:
     * the cell, the two cells of a domino place or the four round a
     * corner; each cell draws its part of it. */
    if (flags & F_CURSOR) {
        // Undoes the packing done in game_redraw. A cursor half a step to the left gives ddx = -1:
        // the frame starts one cell to the left and is two cells wide, and the clip keeps this
        // cell's part of it.
        int ddx = ((flags >> F_CURSOR_SHIFT) & 3) - 1, ddy = ((flags >> (F_CURSOR_SHIFT + 2)) & 3) - 1;
        int fx0 = x - (ddx < 0 ? ts : 0), fy0 = y - (ddy < 0 ? ts : 0);
        int fw = ddx ? 2 * ts : ts, fh = ddy ? 2 * ts : ts;
        draw_rect_outline(dr, fx0, fy0, fw, fh, COL_CURSOR);
        draw_rect_outline(dr, fx0 + 1, fy0 + 1, fw - 2, fh - 2, COL_CURSOR);
    }

    char str[16];
    std::snprintf(str, sizeof(str), "%d", state->numbers->numbers[c]);
    if (flags & F_CURSOR) {
        int tc;
        // F_CURSOR_EDGE marks the places where a select key acts, and these get a green. On a cell
        // or a corner the plain colour opposite to the usual number colour is used.
        if (flags & F_CURSOR_EDGE)
            tc = type < 4 ? COL_HIGHLIGHT_1 : COL_HIGHLIGHT_2;
        else
            tc = type < 4 ? COL_TEXT : COL_DOMINOTEXT;
        draw_text_outline(dr, x + ts / 2, y + ts / 2, FONT_VARIABLE, ts / 2,
                          ALIGN_HCENTRE | ALIGN_VCENTRE, tc, numcol, str);
    } else {
        draw_text(dr, x + ts / 2, y + ts / 2, FONT_VARIABLE, ts / 2,
                  ALIGN_HCENTRE | ALIGN_VCENTRE, numcol, str);
    }
    unclip(dr);
    draw_update(dr, x, y, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *ui, float,
                        float flashtime)
{
    int w = state->w, h = state->h, wh = w * h, n = h - 1;

    if (!ds->started) {
        int aw = 2 * BORDER + TILESIZE * w, ah = 2 * BORDER + TILESIZE * h;
        draw_rect(dr, 0, 0, aw, ah, COL_BACKGROUND);
        draw_update(dr, 0, 0, aw, ah);
        ds->started = true;
    }

    // All dominoes are counted before any cell is drawn, because one further down the grid can
    // make an earlier one a clash.
    std::vector<int> used((size_t)((n + 1) * (n + 2) / 2), 0);
    const int *num = state->numbers->numbers;
    for (int c = 0; c < wh; c++)
        if (state->grid[c] > c)
            used[(size_t)domino_index(num[c], num[state->grid[c]])]++;

    bool flashing = flashtime > 0;
    for (int c = 0; c < wh; c++) {
        int p = state->grid[c], flags;
        if (p == c) {
            flags = 4 | state->edges[c];
        } else {
            flags = p == c + 1 ? 0 : p == c - 1 ? 1 : p == c + w ? 2 : 3;
            if (used[(size_t)domino_index(num[c], num[p])] > 1)
                flags |= F_CLASH;
        }
        if (flashing)
            flags |= F_FLASH;
        if (ui->cur_visible) {
            // The distance from the cell to the cursor in half cells. At most one each way means
            // the cell is touched: one cell, two across an edge or four round a corner.
            int ddx = ui->cur_x - 2 * (c % w), ddy = ui->cur_y - 2 * (c / w);
            if (ddx >= -1 && ddx <= 1 && ddy >= -1 && ddy <= 1) {
                flags |= F_CURSOR;
                if ((ui->cur_x & 1) != (ui->cur_y & 1))
                    flags |= F_CURSOR_EDGE;
                // Adding one makes each offset 0 to 2, which fits two bits. For a cursor at x = 3,
                // y = 2, the cell in column 1, row 1 has offsets 1 and 0 and packs 2 | 1 << 2 = 6.
                // Its right neighbour has -1 and 0 and packs 4, so the two draw different parts of
                // the frame.
                flags |= ((ddx + 1) | ((ddy + 1) << 2)) << F_CURSOR_SHIFT;
            }
        }
        if (ds->cache[(size_t)c] != flags) {
            draw_cell(dr, ds, state, c, flags);
            ds->cache[(size_t)c] = flags;
        }
    }
}

// Flashes only on the move that completes the board, and not if the solver was used.
static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    if (!oldstate->completed && newstate->completed && !oldstate->solve_used &&
        !newstate->solve_used)
        return FLASH_TIME;
    return 0.0F;
}

// A const object at namespace scope has internal linkage by default; this declaration first gives
// the table external linkage, so other files can refer to it.
extern const game pairtile;
// Designated initialisers must follow the order in which the members of game are declared, so a
// new entry has to go in at its proper place.
const game pairtile = {
    .name = "Pairtile",
    .help_topic = "games.pairtile",
    .help_id = "pairtile",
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
    .preferred_tilesize = 32,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_flash_length = game_flash_length,
};

/*
 * depthwalk_maze.cpp: generation, movement, line of sight and the text
 * form of Depthwalk's three-dimensional maze.
 */
#include "depthwalk_maze.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "orvanix.h"

// Builds a three-dimensional maze in one array of bit-flag cells and then lets a player walk,
// look, mark, save and print it. maze_new lays down solid cells, carves a main route from the
// target, hangs spurs on it, walks the result to find a start and may then open loops; the walk
// relies on a maze that has no loops yet. Every random choice goes through one generator state
// kept in the maze, so an added or dropped draw changes the maze a seed gives. An orientation
// packs the facing direction in its high four bits and the up direction in its low four.
const char maze_dir_letters[7] = "NSWEUD";

namespace {

/* The orientation after moves 1 to 7 for each of the 24 orientations:
 * turn around, left, right, pitch up, pitch down, roll, roll back. */
const unsigned char rotations[24][8] = {
    {0x02, 0x12, 0x52, 0x42, 0x21, 0x30, 0x04, 0x05},
    {0x03, 0x13, 0x43, 0x53, 0x31, 0x20, 0x05, 0x04},
    {0x04, 0x14, 0x24, 0x34, 0x41, 0x50, 0x03, 0x02},
    {0x05, 0x15, 0x35, 0x25, 0x51, 0x40, 0x02, 0x03},
    {0x12, 0x02, 0x42, 0x52, 0x20, 0x31, 0x15, 0x14},
    {0x13, 0x03, 0x53, 0x43, 0x30, 0x21, 0x14, 0x15},
    {0x14, 0x04, 0x34, 0x24, 0x40, 0x51, 0x12, 0x13},
    {0x15, 0x05, 0x25, 0x35, 0x50, 0x41, 0x13, 0x12},
    {0x20, 0x30, 0x40, 0x50, 0x03, 0x12, 0x25, 0x24},
    {0x21, 0x31, 0x51, 0x41, 0x13, 0x02, 0x24, 0x25},
    {0x24, 0x34, 0x14, 0x04, 0x43, 0x52, 0x20, 0x21},
    {0x25, 0x35, 0x05, 0x15, 0x53, 0x42, 0x21, 0x20},
    {0x30, 0x20, 0x50, 0x40, 0x02, 0x13, 0x34, 0x35},
    {0x31, 0x21, 0x41, 0x51, 0x12, 0x03, 0x35, 0x34},
    {0x34, 0x24, 0x04, 0x14, 0x42, 0x53, 0x31, 0x30},
    {0x35, 0x25, 0x15, 0x05, 0x52, 0x43, 0x30, 0x31},
    {0x40, 0x50, 0x30, 0x20, 0x05, 0x14, 0x42, 0x43},
    {0x41, 0x51, 0x21, 0x31, 0x15, 0x04, 0x43, 0x42},
    {0x42, 0x52, 0x02, 0x12, 0x25, 0x34, 0x41, 0x40},
    {0x43, 0x53, 0x13, 0x03, 0x35, 0x24, 0x40, 0x41},
    {0x50, 0x40, 0x20, 0x30, 0x04, 0x15, 0x53, 0x52},
    {0x51, 0x41, 0x31, 0x21, 0x14, 0x05, 0x52, 0x53},
    {0x52, 0x42, 0x12, 0x02, 0x24, 0x35, 0x50, 0x51},
    {0x53, 0x43, 0x03, 0x13, 0x34, 0x25, 0x51, 0x50},
};

// Directions come in opposite pairs: 0 and 1 run along a, 2 and 3 along b, 4 and 5 along c, the
// even one towards higher coordinates. maze_dir_letters, opposite() and the outer walls set in
// maze_new all depend on this numbering.
const int step_a[6] = {1, -1, 0, 0, 0, 0};
const int step_b[6] = {0, 0, 1, -1, 0, 0};
const int step_c[6] = {0, 0, 0, 0, 1, -1};

/* Any nonzero value will do for a seed of 0; the generator never leaves 0. */
const int32_t ZERO_SEED_REPLACEMENT = 19770615;
const int32_t RNG_MODULUS = 2147483647;

// Flipping the lowest bit swaps the two members of a pair: 2 becomes 3, and 5 becomes 4.
int opposite(int d)
{
    return d ^ 1;
}

// Searches the first column, which holds the orientation itself, so 0x04 gives row 2. A value that
// is not there gives -1, for example 0x01, whose facing and up directions share an axis;
// maze_orient_valid is built on this.
int rotation_row(int orient)
{
    for (int i = 0; i < 24; i++)
        if (rotations[i][0] == orient)
            return i;
    return -1;
}

/* Park and Miller's minimal standard generator, by Schrage's method so that
 * nothing overflows 32 bits. */
int32_t draw(maze *m)
{
    int32_t x = m->rng;
    // Computes 16807 * x mod 2147483647 by splitting x at 127773, which keeps both products within
    // 32 bits. For x = 127773, hi is 1 and lo is 0, giving -2836, and adding the modulus yields
    // 2147480811. A state from 1 to 2147483646 stays in that range.
    int32_t hi = x / 127773, lo = x % 127773;
    x = 16807 * lo - 2836 * hi;
    if (x < 0)
        x += RNG_MODULUS;
    m->rng = x;
    return x;
}

// Row-major order with c varying fastest. In a 3 by 4 by 5 maze, (1, 2, 3) becomes (1 * 4 + 2) * 5
// + 3 = 33. maze_save and maze_load use the same order for the cell lines.
int cell_index(const maze *m, int a, int b, int c)
{
    return (a * m->dim_b + b) * m->dim_c + c;
}

bool inside(const maze *m, int a, int b, int c)
{
    return a >= 0 && a < m->dim_a && b >= 0 && b < m->dim_b && c >= 0 && c < m->dim_c;
}

/* The neighbour's index in direction d, or -1 outside the maze. */
int neighbour(const maze *m, int a, int b, int c, int d)
{
    a += step_a[d];
    b += step_b[d];
    c += step_c[d];
    return inside(m, a, b, c) ? cell_index(m, a, b, c) : -1;
}

struct cellpos {
    int a, b, c;
};

// The inverse of cell_index: with dimensions 3, 4, 5, index 33 gives c = 33 % 5 = 3, b = 6 % 4 = 2
// and a = 33 / 20 = 1.
cellpos pos_of(const maze *m, int idx)
{
    cellpos p;
    p.c = idx % m->dim_c;
    p.b = (idx / m->dim_c) % m->dim_b;
    p.a = idx / (m->dim_c * m->dim_b);
    return p;
}

int idx_of(const maze *m, const int *p)
{
    return cell_index(m, p[0], p[1], p[2]);
}

/* Sets each wall of the cell on the neighbour across it as well; a solid
 * neighbour that receives one borders the maze from then on. */
void mirror_walls(maze *m, int idx)
{
    cellpos p = pos_of(m, idx);
    for (int d = 0; d < 6; d++) {
        if (!(m->cells[idx] & MAZE_WALL(d)))
            continue;
        int n = neighbour(m, p.a, p.b, p.c, d);
        if (n < 0)
            continue;
        // Walls are only added here, never removed, so code that opens a passage has to clear the
        // bit in both cells itself, as make_spur and make_double do.
        m->cells[n] |= MAZE_WALL(opposite(d));
        if (m->cells[n] & MAZE_SOLID)
            m->cells[n] |= MAZE_FRONTIER;
    }
}

/* First direction of the cycle d0, d0+s, ... (mod 6) that passes ok. */
template <typename F>
int choose_dir(int d0, int s, F ok)
{
    for (int i = 0; i < 6; i++) {
        // Adding 6 before the second remainder keeps a backward cycle in range: d0 = 0, s = -1, i
        // = 1 gives -1, then 5. With s of 1 or -1 the six rounds try each direction once, so -1
        // means that none passes.
        int d = ((d0 + s * i) % 6 + 6) % 6;
        if (ok(d))
            return d;
    }
    return -1;
}

/* Carves a track: the main route from the target (excluded < 0, main set)
 * or a spur from a frontier cell whose way back to the maze is excluded. */
void make_track(maze *m, int start, int excluded, bool main)
{
    int32_t x1 = draw(m), x2 = draw(m);
    int cell = start;
    // A solid cell has a wall towards the outside and towards each carved neighbour, because
    // mirror_walls put it there. A side without a wall therefore leads to another solid cell,
    // which keeps tracks from running into each other and closing a loop. The excluded side is the
    // exception: make_spur has just opened it into the maze.
    int d = choose_dir(x2 % 6, (x1 & 1) ? 1 : -1, [&](int dir) {
        return !(m->cells[cell] & MAZE_WALL(dir)) && dir != excluded;
    });
    if (d < 0) {
        /* A dead end: it still joins the maze through the excluded side,
         * so it stops being solid (or a later spur could open it again). */
        int walls = MAZE_WALLS;
        if (excluded >= 0)
            walls &= ~MAZE_WALL(excluded);
        m->cells[cell] = (m->cells[cell] | walls) & ~(MAZE_SOLID | MAZE_FRONTIER);
        mirror_walls(m, cell);
        return;
    }
    // Walls the cell already has are kept and the other sides are closed, apart from the way on
    // and, for a spur, the way back.
    int word = (m->cells[cell] | (MAZE_WALLS & ~MAZE_WALL(d))) & ~(MAZE_SOLID | MAZE_FRONTIER);
    if (excluded >= 0)
        word &= ~MAZE_WALL(excluded);
    m->cells[cell] = word;
    mirror_walls(m, cell);
    cellpos cp = pos_of(m, cell);
    // The position is only provisional; maze_new overwrites it with the start once that is known.
    if (main) {
        m->pos[0] = cp.a;
        m->pos[1] = cp.b;
        m->pos[2] = cp.c;
    }

    // The limit is how many cells the track may add after its first one. The main route gets a
    // sixteenth of the volume plus one, but at least 3: a 4 by 4 by 4 maze gives 64 / 16 + 1 = 5,
    // and a 3 by 3 by 3 maze gives 3. A spur length of 0 is raised to 1 below.
    int limit = main ? (m->dim_a * m->dim_b * m->dim_c / 16 < 2
                            ? 3
                            : m->dim_a * m->dim_b * m->dim_c / 16 + 1)
                     : m->spur_length;
    if (limit < 1)
        limit = 1;

    for (int steps = 1;; steps++) {
        if (m->cells[cell] & MAZE_WALL(d))
            break;
        int next = neighbour(m, cp.a, cp.b, cp.c, d);
        assert(next >= 0);
        cell = next;
        cp = pos_of(m, cell);
        int v = opposite(d);
        x1 = draw(m);
        // Stays -1 when the limit is reached or no side is free; the cell is then closed except
        // towards v, and the track ends there.
        int e = -1;
        if (steps < limit) {
            x2 = draw(m);
            const bool first_main = main && steps == 1;
            const int came = d;
            // On the main route, the first cell after the target may not continue straight on, so
            // a route that goes further bends there.
            e = choose_dir(x2 % 6, (x1 & 1) ? 1 : -1, [&](int dir) {
                return !(m->cells[cell] & MAZE_WALL(dir)) && dir != v &&
                       !(first_main && dir == came);
            });
        }
        // v leads back to the previous cell and must stay open, or the track would be cut behind
        // the walker.
        int open = MAZE_WALL(v) | (e >= 0 ? MAZE_WALL(e) : 0);
        m->cells[cell] = (m->cells[cell] | (MAZE_WALLS & ~open)) & ~(MAZE_SOLID | MAZE_FRONTIER);
        // The cell next to the target is the approach. Protecting it keeps make_spur from joining
        // a spur to it, as the same flag does for the target.
        if (main && steps == 1) {
            m->approach[0] = cp.a;
            m->approach[1] = cp.b;
            m->approach[2] = cp.c;
            m->cells[cell] |= MAZE_PROTECTED;
        }
        // This has to follow the final choice of walls for the cell, since it passes them to the
        // neighbours, where later choices read them.
        mirror_walls(m, cell);
        if (e < 0)
            break;
        d = e;
    }
}

void make_spur(maze *m, int a, int b, int c)
{
    int idx = cell_index(m, a, b, c);
    // Only a solid cell beside a carved one carries this flag. For other cells the call returns
    // before drawing any number.
    if (!(m->cells[idx] & MAZE_FRONTIER))
        return;
    int32_t x1 = draw(m), x2 = draw(m);
    // The spur has to join a cell that is already carved and not protected. As the target is
    // protected throughout, the main route stays its only way in.
    int d = choose_dir(x1 % 6, (x2 & 1) ? 1 : -1, [&](int dir) {
        int n = neighbour(m, a, b, c, dir);
        return n >= 0 && !(m->cells[n] & (MAZE_SOLID | MAZE_PROTECTED));
    });
    if (d < 0)
        return;
    int n = neighbour(m, a, b, c, d);
    // Both sides of the wall are opened before carving. make_track then gets d as the excluded
    // side, so that it does not set off back into the maze.
    m->cells[idx] &= ~MAZE_WALL(d);
    m->cells[n] &= ~MAZE_WALL(opposite(d));
    make_track(m, idx, d, false);
}

// Picks the target cell by kind: 0 is a corner, 1 lies on an edge, 2 on a face, and any other
// value can be anywhere. A pinned coordinate is max * (x % 2), so either 0 or the highest index.
void place_target(maze *m)
{
    const int A = m->dim_a, B = m->dim_b, C = m->dim_c;
    int32_t x0 = 0, x1, x2, x3;
    int *t = m->target;
    switch (m->target_kind) {
    case 0:
        x1 = draw(m), x2 = draw(m), x3 = draw(m);
        t[0] = m->max_a * (x1 % 2);
        t[1] = m->max_b * (x2 % 2);
        t[2] = m->max_c * (x3 % 2);
        break;
    case 1:
        x0 = draw(m), x1 = draw(m), x2 = draw(m), x3 = draw(m);
        // x0 % 3 selects the one axis that is left free; the other two are pinned to an end.
        if (x0 % 3 == 0) {
            t[0] = m->max_a * (x1 % 2), t[1] = m->max_b * (x2 % 2), t[2] = x3 % C;
        } else if (x0 % 3 == 1) {
            t[0] = m->max_a * (x1 % 2), t[1] = x2 % B, t[2] = m->max_c * (x3 % 2);
        } else {
            t[0] = x1 % A, t[1] = m->max_b * (x2 % 2), t[2] = m->max_c * (x3 % 2);
        }
        break;
    case 2:
        x0 = draw(m), x1 = draw(m), x2 = draw(m), x3 = draw(m);
        // Here x0 % 3 selects the one axis that is pinned, and the other two are free.
        if (x0 % 3 == 0) {
            t[0] = m->max_a * (x1 % 2), t[1] = x2 % B, t[2] = x3 % C;
        } else if (x0 % 3 == 1) {
            t[0] = x1 % A, t[1] = m->max_b * (x2 % 2), t[2] = x3 % C;
        } else {
            t[0] = x1 % A, t[1] = x2 % B, t[2] = m->max_c * (x3 % 2);
        }
        break;
    default:
        x1 = draw(m), x2 = draw(m), x3 = draw(m);
        t[0] = x1 % A, t[1] = x2 % B, t[2] = x3 % C;
        break;
    }
    // Unlike the flag on the approach, this one stays set for good: maze_view and maze_ascii
    // recognise the target by it.
    m->cells[idx_of(m, t)] |= MAZE_PROTECTED;
}

/* A wall-following walk from the target: a depth-first traversal that
 * leaves in every cell the way back, and starts the player at the end of
 * a deepest branch, facing back along it. */
void make_getlost(maze *m)
{
    // The row for travel direction f lists the sides to try. All rows are rotations of the cycle
    // 3, 4, 0, 2, 5, 1, beginning just after the side the walker came from. Coming back from one
    // branch therefore leads on to the next, and turning back is the last resort: row 0 ends in 1.
    static const char *const prefs[6] = {"340251", "251340", "402513",
                                         "513402", "134025", "025134"};
    // Indexed by the last direction walked and facing the opposite way: after walking 0 the player
    // gets 0x14, which faces 1.
    static const int start_orient[6] = {0x14, 0x04, 0x34, 0x24, 0x50, 0x40};
    const int target = idx_of(m, m->target);
    int f = -1;
    for (int d = 5; d >= 0; d--) {
        if (!(m->cells[target] & MAZE_WALL(d))) {
            f = d;
            break;
        }
    }
    if (f < 0)
        return;

    int depth = 0, best = 0, candidate = target;
    bool recording = false;
    int cur = target;
    // A bound on the walk; a maze without loops needs just two steps for each passage, one out and
    // one back.
    const long limit = 6L * m->dim_a * m->dim_b * m->dim_c;
    for (long step = 0; step < limit; step++) {
        cellpos cp = pos_of(m, cur);
        int n = neighbour(m, cp.a, cp.b, cp.c, f);
        if (n < 0)
            break;
        // Marks lie on the cells between the target and the walker, so a marked neighbour means
        // going back up a branch. The cell being left is finished, and f, the direction of this
        // step, is stored as its way to the target. With loops present a marked cell could also be
        // met from the side, which is why make_double runs later.
        if (m->cells[n] & MAZE_MARKED) {
            m->cells[cur] &= ~(MAZE_MARKED | MAZE_WAY_MASK);
            m->cells[cur] |= MAZE_KNOWN | (f << MAZE_WAY_SHIFT);
            depth--;
        } else {
            depth++;
            m->cells[cur] |= MAZE_MARKED;
            // A greater depth switches recording on and a smaller one switches it off. At equal
            // depth an odd draw switches it on, while an even one leaves it as it was, so a
            // sibling of the cell just recorded can replace it either way.
            if (depth > best) {
                recording = true;
            } else if (depth < best) {
                recording = false;
            } else if (draw(m) & 1) {
                recording = true;
            }
            if (recording) {
                best = depth;
                candidate = n;
                m->start_orient = start_orient[f];
            }
        }
        // The target has a single opening, so coming back to it means that every branch has been
        // walked.
        if (n == target) {
            m->cells[n] &= ~MAZE_MARKED;
            break;
        }
        int next = -1;
        for (const char *p = prefs[f]; *p; p++) {
            int d = *p - '0';
            if (!(m->cells[n] & MAZE_WALL(d))) {
                next = d;
                break;
            }
        }
        if (next < 0)
            break;
        f = next;
        cur = n;
    }
    /* The walk borrows the player's mark bit; no mark is real yet. */
    const int total = m->dim_a * m->dim_b * m->dim_c;
    for (int i = 0; i < total; i++)
        m->cells[i] &= ~MAZE_MARKED;
    cellpos sp = pos_of(m, candidate);
    m->start[0] = sp.a;
    m->start[1] = sp.b;
    m->start[2] = sp.c;
}

// Holds for carved cells that are neither the target nor protected for the moment by maze_new.
bool loop_cell_ok(const maze *m, int idx)
{
    return !(m->cells[idx] & (MAZE_SOLID | MAZE_PROTECTED | MAZE_FRONTIER));
}

/* Opens walls between cells of the maze away from the target, its approach
 * and the start, so that some places can be reached by several ways. */
void make_double(maze *m)
{
    const int A = m->dim_a, B = m->dim_b, C = m->dim_c;
    // One opening for every 15 cells, rounded down: 5 by 5 by 5 gives 125 / 15 = 8, and fewer than
    // 15 cells give none. A pair that is already open still counts, since the choice does not look
    // at walls.
    const int wanted = A * B * C / 15;
    if (wanted == 0)
        return;
    /* When no cell has a neighbour to open towards, no draw could ever
     * make an opening. */
    bool possible = false;
    for (int i = 0; i < A * B * C && !possible; i++) {
        if (!loop_cell_ok(m, i))
            continue;
        cellpos p = pos_of(m, i);
        for (int d = 0; d < 6; d++) {
            int n = neighbour(m, p.a, p.b, p.c, d);
            if (n >= 0 && loop_cell_ok(m, n))
                possible = true;
        }
    }
    if (!possible)
        return;
    for (int made = 0; made < wanted;) {
        int a = draw(m) % A, b = draw(m) % B, c = draw(m) % C;
        int idx = cell_index(m, a, b, c);
        if (!loop_cell_ok(m, idx))
            continue;
        int32_t x1 = draw(m), x2 = draw(m);
        int d = choose_dir(x2 % 6, (x1 & 1) ? 1 : -1, [&](int dir) {
            int n = neighbour(m, a, b, c, dir);
            return n >= 0 && loop_cell_ok(m, n);
        });
        if (d < 0)
            continue;
        int n = neighbour(m, a, b, c, d);
        m->cells[idx] &= ~MAZE_WALL(d);
        m->cells[n] &= ~MAZE_WALL(opposite(d));
        made++;
    }
}

} // namespace

// maze_load and maze_setpos use this to keep unknown orientations out of the maze.
bool maze_orient_valid(int orient)
{
    return rotation_row(orient) >= 0;
}

// Moves are numbered 1 to 7 as the columns of the table: move 2 from 0x04 gives 0x24, a left turn
// from north to west with up unchanged. Anything else gives -1.
int maze_rotate(int orient, int move)
{
    int row = rotation_row(orient);
    if (row < 0 || move < 1 || move > 7)
        return -1;
    return rotations[row][move];
}

// Turns a direction seen from the player into an absolute one by rotating towards it and taking
// the new facing direction. It works because the REL_ values other than REL_FORWARD are passed on
// as move numbers.
int maze_relative_dir(int orient, int rel)
{
    if (rel == REL_FORWARD)
        return maze_orient_valid(orient) ? orient >> 4 : -1;
    int o = maze_rotate(orient, rel);
    return o < 0 ? -1 : o >> 4;
}

// At most one dimension may be 1, and at least one must be 3 or more: 1 by 2 by 3 passes, while 2
// by 2 by 2 and 1 by 1 by 9 do not. Every cell thus has neighbours along two axes or more.
bool maze_size_allowed(int a, int b, int c)
{
    if (a < 1 || a > MAZE_MAX_DIM || b < 1 || b > MAZE_MAX_DIM || c < 1 || c > MAZE_MAX_DIM)
        return false;
    if ((a == 1) + (b == 1) + (c == 1) > 1)
        return false;
    return !(a < 3 && b < 3 && c <= 2);
}

// Returns null for a refused size; otherwise the caller holds the first reference and gives it up
// with maze_free. A target kind outside 0 to 3 is treated as 3.
maze *maze_new(int a, int b, int c, int target_kind, int loops, long seed)
{
    if (!maze_size_allowed(a, b, c))
        return nullptr;
    maze *m = snew(maze);
    std::memset(m, 0, sizeof(*m));
    m->dim_a = a, m->dim_b = b, m->dim_c = c;
    m->max_a = a - 1, m->max_b = b - 1, m->max_c = c - 1;
    m->target_kind = target_kind < 0 || target_kind > 3 ? 3 : target_kind;
    // Negating in unsigned arithmetic also works for the lowest long value, whose negative does
    // not fit in a long.
    unsigned long s = seed < 0 ? 0UL - (unsigned long)seed : (unsigned long)seed;
    s %= (unsigned long)RNG_MODULUS;
    m->rng = s == 0 ? ZERO_SEED_REPLACEMENT : (int32_t)s;
    m->refcount = 1;

    const int total = a * b * c;
    m->cells = snewn(total, int);
    for (int i = 0; i < total; i++) {
        cellpos p = pos_of(m, i);
        // Each cell starts solid, with walls only where the grid ends. The carving code trusts
        // these outer walls to keep tracks inside.
        int w = MAZE_SOLID;
        if (p.a == 0)
            w |= MAZE_WALL(1);
        if (p.a == m->max_a)
            w |= MAZE_WALL(0);
        if (p.b == 0)
            w |= MAZE_WALL(3);
        if (p.b == m->max_b)
            w |= MAZE_WALL(2);
        if (p.c == 0)
            w |= MAZE_WALL(5);
        if (p.c == m->max_c)
            w |= MAZE_WALL(4);
        m->cells[i] = w;
    }
    // A twelfth of the summed dimensions, doubled for the final sweep: 8 by 8 by 8 gives 2 and
    // then 4.
    m->spur_length = (a + b + c) / 12;
    m->start_orient = -1;

    place_target(m);
    make_track(m, idx_of(m, m->target), -1, true);

    const long attempts = (long)(a + 1) * (b + 1) * (c + 1);
    for (long i = 0; i < attempts; i++) {
        int sa = draw(m) % a, sb = draw(m) % b, sc = draw(m) % c;
        make_spur(m, sa, sb, sc);
    }
    m->spur_length *= 2;
    // The random attempts can miss cells, so this sweep offers every cell once, starting at the
    // target and wrapping round at the edges.
    for (int i = 0; i < a; i++)
        for (int j = 0; j < b; j++)
            for (int k = 0; k < c; k++)
                make_spur(m, (m->target[0] + i) % a, (m->target[1] + j) % b,
                          (m->target[2] + k) % c);

    // With spurs done, the flag goes, leaving the target as the only protected cell.
    m->cells[idx_of(m, m->approach)] &= ~MAZE_PROTECTED;
    make_getlost(m);
    if (m->start_orient < 0) {
        /* Only a target without an opening leaves the start unset. */
        std::memcpy(m->start, m->target, sizeof(m->start));
        m->start_orient = 0x04;
    }
    // The approach and the start are shielded just while loops are opened. The start keeps its
    // flag if it is also the target, which must stay recognisable.
    if (loops) {
        m->cells[idx_of(m, m->approach)] |= MAZE_PROTECTED;
        m->cells[idx_of(m, m->start)] |= MAZE_PROTECTED;
        make_double(m);
        m->cells[idx_of(m, m->approach)] &= ~MAZE_PROTECTED;
        if (idx_of(m, m->start) != idx_of(m, m->target))
            m->cells[idx_of(m, m->start)] &= ~MAZE_PROTECTED;
    }
    std::memcpy(m->pos, m->start, sizeof(m->pos));
    m->orient = m->start_orient;
    m->moves = m->marks = m->turns = 0;
    return m;
}

// Hands out another reference to the same maze, not a duplicate: a move made through one pointer
// shows through all. Each copy needs its own maze_free.
maze *maze_copy(maze *m)
{
    m->refcount++;
    return m;
}

// Accepts null. The cells and the maze are released when the last reference goes.
void maze_free(maze *m)
{
    if (!m)
        return;
    if (--m->refcount > 0)
        return;
    sfree(m->cells);
    sfree(m);
}

void maze_getpos(const maze *m, maze_pos *out)
{
    out->a = m->pos[0];
    out->b = m->pos[1];
    out->c = m->pos[2];
    out->orient = m->orient;
    int cell = m->cells[idx_of(m, m->pos)];
    out->marked = (cell & MAZE_MARKED) ? -1 : 0;
    // Status 1 means on the target. Status 2 means on the approach and facing the stored way, so
    // that one step forward reaches the target.
    out->status = 0;
    if (std::memcmp(m->pos, m->target, sizeof(m->pos)) == 0) {
        out->status = 1;
    } else if (std::memcmp(m->pos, m->approach, sizeof(m->pos)) == 0 &&
               (cell & MAZE_KNOWN) &&
               ((cell & MAZE_WAY_MASK) >> MAZE_WAY_SHIFT) == (m->orient >> 4)) {
        out->status = 2;
    }
    out->moves = m->moves;
    out->turns = m->turns;
}

int maze_setpos(maze *m, int a, int b, int c, int orient, int marked, long moves,
                long turns)
{
    // A mark value outside -99 to 99 means that the mark is to be left as it is.
    const bool care = marked >= -99 && marked <= 99;
    // When nothing would change, the call succeeds at once and the counters stay as they were.
    if (a == m->pos[0] && b == m->pos[1] && c == m->pos[2] && orient == m->orient) {
        bool is_marked = (m->cells[idx_of(m, m->pos)] & MAZE_MARKED) != 0;
        if (!care || is_marked == (marked != 0))
            return 0;
    }
    // Checked before anything is written, so a refused position leaves the maze untouched.
    if (!inside(m, a, b, c) || (m->cells[cell_index(m, a, b, c)] & MAZE_SOLID))
        return -1;
    if (moves >= 0)
        m->moves = moves;
    m->turns = turns;
    m->pos[0] = a, m->pos[1] = b, m->pos[2] = c;
    // An unknown orientation is ignored and the old one kept; the call still succeeds.
    if (maze_orient_valid(orient))
        m->orient = orient;
    if (care) {
        int &cell = m->cells[cell_index(m, a, b, c)];
        // The count changes only when the bit does, so setting a mark twice counts once.
        if (marked != 0 && !(cell & MAZE_MARKED)) {
            cell |= MAZE_MARKED;
            m->marks++;
        } else if (marked == 0 && (cell & MAZE_MARKED)) {
            cell &= ~MAZE_MARKED;
            m->marks--;
        }
    }
    return 0;
}

// Returns 0 when the move was made and -1 when it was blocked or unknown, in which case nothing
// has changed.
int maze_move(maze *m, int type)
{
    const int idx = idx_of(m, m->pos);
    switch (type) {
    case MAZE_STEP:
    case MAZE_STEP_BACK: {
        int d = maze_relative_dir(m->orient, type == MAZE_STEP ? REL_FORWARD : REL_BACK);
        if (d < 0 || (m->cells[idx] & MAZE_WALL(d)))
            return -1;
        int n = neighbour(m, m->pos[0], m->pos[1], m->pos[2], d);
        // maze_load checks the outer walls of a cell but not its inner ones, so an open side may
        // still face solid rock.
        if (n < 0 || (m->cells[n] & MAZE_SOLID))
            return -1;
        m->pos[0] += step_a[d];
        m->pos[1] += step_b[d];
        m->pos[2] += step_c[d];
        m->moves++;
        return 0;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
        int o = maze_rotate(m->orient, type);
        if (o < 0)
            return -1;
        m->orient = o;
        // Turning and pitching count as turns, while the two rolls, 6 and 7, are free.
        if (type <= 5)
            m->turns++;
        return 0;
    }
    case MAZE_MARK:
        if (m->cells[idx] & MAZE_MARKED) {
            m->cells[idx] &= ~MAZE_MARKED;
            m->marks--;
        } else {
            m->cells[idx] |= MAZE_MARKED;
            m->marks++;
        }
        return 0;
    default:
        return -1;
    }
}

int maze_getmode(const maze *m)
{
    return m->mode;
}

// The mode is merely carried along for maze_view and maze_save. maze_load accepts 0 to 65535, so a
// value outside that range makes a file that cannot be loaded.
void maze_setmode(maze *m, int mode)
{
    m->mode = mode;
}

// Describes the corridor ahead, starting with the player's own cell. On an invalid position or
// orientation it returns -1 with just the dimensions, position, counters and mode filled in.
int maze_view(const maze *m, maze_sight *view)
{
    std::memset(view, 0, sizeof(*view));
    view->dim[0] = m->dim_a;
    view->dim[1] = m->dim_b;
    view->dim[2] = m->dim_c;
    for (int i = 0; i < 3; i++)
        view->pos[i] = (unsigned char)m->pos[i];
    view->moves = m->moves;
    view->marks = m->marks;
    view->turns = m->turns;
    view->mode = m->mode;
    if (!maze_orient_valid(m->orient) || !inside(m, m->pos[0], m->pos[1], m->pos[2]))
        return -1;

    const int da = m->target[0] - m->pos[0], db = m->target[1] - m->pos[1],
              dc = m->target[2] - m->pos[2];
    view->distance = std::sqrt((double)(da * da + db * db + dc * dc));
    // An axis gets a letter when its offset exceeds half the distance. Offsets 6, 3, 0 give a
    // distance of 6.7 and h = 3, so only N appears; 6, 4, 0 gives 7.2 and again h = 3, so the
    // result is NW. On the target the string is empty.
    const int h = (int)view->distance / 2;
    int k = 0;
    if (m->target[0] < m->pos[0] - h)
        view->compass[k++] = 'S';
    else if (m->target[0] > m->pos[0] + h)
        view->compass[k++] = 'N';
    if (m->target[1] < m->pos[1] - h)
        view->compass[k++] = 'E';
    else if (m->target[1] > m->pos[1] + h)
        view->compass[k++] = 'W';
    if (m->target[2] < m->pos[2] - h)
        view->compass[k++] = 'D';
    else if (m->target[2] > m->pos[2] + h)
        view->compass[k++] = 'U';
    view->compass[k] = '\0';

    // Walls are looked up through this table, so they are reported as the player sees them,
    // whatever the orientation.
    for (int r = 0; r < 6; r++)
        view->dirs[r] = maze_relative_dir(m->orient, r);

    int p[3] = {m->pos[0], m->pos[1], m->pos[2]};
    const int fwd = view->dirs[REL_FORWARD];
    // Sight ends at the first wall ahead, at the edge of the grid or when the view is full.
    while (view->ncells < MAZE_VIEW_CELLS) {
        int cell = m->cells[idx_of(m, p)];
        maze_sight_cell &vc = view->cells[view->ncells++];
        for (int r = 0; r < 6; r++)
            vc.wall[r] = (cell & MAZE_WALL(view->dirs[r])) != 0;
        vc.way = vc.way_rel = -1;
        if (cell & MAZE_KNOWN) {
            vc.way = (cell & MAZE_WAY_MASK) >> MAZE_WAY_SHIFT;
            for (int r = 0; r < 6; r++)
                if (view->dirs[r] == vc.way)
                    vc.way_rel = r;
        }
        vc.marked = (cell & MAZE_MARKED) != 0;
        vc.target = (cell & MAZE_PROTECTED) != 0;
        if (cell & MAZE_WALL(fwd))
            break;
        p[0] += step_a[fwd];
        p[1] += step_b[fwd];
        p[2] += step_c[fwd];
        if (!inside(m, p[0], p[1], p[2]))
            break;
    }
    return 0;
}

/* ---------------------------------------------------------------------- */
/* Text form.                                                             */

static const char SAVE_HEADER[] = "<<-DEPTHWALK Version 1 Save File->>";
// maze_load compares the header and footer exactly, spacing included.
static const char SAVE_FOOTER[] = "<<-DEPTHWALK  EOF->>";

// Writes one record per line in the order maze_load expects, so both must change together. The
// target kind and spur length, used during generation, are not saved. Returns -1 if the stream
// reports an error.
int maze_save(const maze *m, FILE *fp)
{
    std::fprintf(fp, "%s\n", SAVE_HEADER);
    std::fprintf(fp, "%d %d %d %d\n", m->pos[0], m->pos[1], m->pos[2], m->orient);
    std::fprintf(fp, "%d %d %d\n", m->target[0], m->target[1], m->target[2]);
    // The approach fills two lines; maze_load checks the range of both and keeps the first.
    for (int i = 0; i < 2; i++)
        std::fprintf(fp, "%d %d %d\n", m->approach[0], m->approach[1], m->approach[2]);
    std::fprintf(fp, "%d %d %d %d\n", m->start[0], m->start[1], m->start[2], m->start_orient);
    std::fprintf(fp, "%ld %ld %ld %ld %ld\n", m->marks, m->moves, m->turns, (long)m->rng,
                 (long)m->mode);
    std::fprintf(fp, "%d %d %d\n", m->dim_a, m->dim_b, m->dim_c);
    const int total = m->dim_a * m->dim_b * m->dim_c;
    for (int i = 0; i < total; i++)
        std::fprintf(fp, "%d\n", m->cells[i]);
    std::fprintf(fp, "%s\n", SAVE_FOOTER);
    return std::ferror(fp) ? -1 : 0;
}

namespace {

// Buffers are two bytes larger, for the newline and the terminator.
const int LOAD_LINE_MAX = 89;

/* One line without its newline; false when missing or too long. */
bool read_line(FILE *fp, char *buf)
{
    if (!std::fgets(buf, LOAD_LINE_MAX + 2, fp))
        return false;
    size_t len = std::strlen(buf);
    if (len > 0 && buf[len - 1] == '\n')
        buf[--len] = '\0';
    else if (!std::feof(fp))
        return false;
    return true;
}

/* Exactly n decimal numbers separated by blanks, nothing else. */
bool read_numbers(FILE *fp, long *out, int n)
{
    char buf[LOAD_LINE_MAX + 2];
    if (!read_line(fp, buf))
        return false;
    const char *p = buf;
    for (int i = 0; i < n; i++) {
        char *end;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        // Rejects a missing number and one that does not fit in a long.
        if (end == p || errno == ERANGE)
            return false;
        out[i] = v;
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
    return *p == '\0';
}

} // namespace

// Returns a new maze with one reference, or null if anything in the file is malformed or out of
// range. The header values are all checked before memory is allocated.
maze *maze_load(FILE *fp)
{
    char buf[LOAD_LINE_MAX + 2];
    long pos[4], target[3], appr[3], appr2[3], start[4], counters[5], dims[3];
    if (!read_line(fp, buf) || std::strcmp(buf, SAVE_HEADER) != 0)
        return nullptr;
    if (!read_numbers(fp, pos, 4) || !read_numbers(fp, target, 3) ||
        !read_numbers(fp, appr, 3) || !read_numbers(fp, appr2, 3) ||
        !read_numbers(fp, start, 4) || !read_numbers(fp, counters, 5) ||
        !read_numbers(fp, dims, 3))
        return nullptr;
    for (long d : dims)
        if (d < 1 || d > MAZE_MAX_DIM)
            return nullptr;
    const int A = (int)dims[0], B = (int)dims[1], C = (int)dims[2];
    if (!maze_size_allowed(A, B, C))
        return nullptr;
    auto in = [&](const long *p) {
        return p[0] >= 0 && p[0] < A && p[1] >= 0 && p[1] < B && p[2] >= 0 && p[2] < C;
    };
    if (!in(pos) || !in(target) || !in(appr) || !in(appr2) || !in(start))
        return nullptr;
    if (!maze_orient_valid((int)pos[3]) || !maze_orient_valid((int)start[3]) ||
        pos[3] != (int)pos[3] || start[3] != (int)start[3])
        return nullptr;
    for (long v : counters)
        if (v < 0)
            return nullptr;
    // The generator state has to stay below its modulus for draw() to work without overflow.
    if (counters[3] >= RNG_MODULUS || counters[4] > 0xFFFF)
        return nullptr;

    maze *m = snew(maze);
    std::memset(m, 0, sizeof(*m));
    m->dim_a = A, m->dim_b = B, m->dim_c = C;
    m->max_a = A - 1, m->max_b = B - 1, m->max_c = C - 1;
    m->target_kind = 3;
    m->refcount = 1;
    for (int i = 0; i < 3; i++) {
        m->pos[i] = (int)pos[i];
        m->target[i] = (int)target[i];
        m->approach[i] = (int)appr[i];
        m->start[i] = (int)start[i];
    }
    m->orient = (int)pos[3];
    m->start_orient = (int)start[3];
    m->marks = counters[0];
    m->moves = counters[1];
    m->turns = counters[2];
    m->rng = counters[3] == 0 ? ZERO_SEED_REPLACEMENT : (int32_t)counters[3];
    m->mode = (int)counters[4];
    const int total = A * B * C;
    m->cells = snewn(total, int);
    bool ok = true;
    for (int i = 0; i < total && ok; i++) {
        long v;
        if (!read_numbers(fp, &v, 1) || v < 0 || v >= 0x8000) {
            ok = false;
            break;
        }
        m->cells[i] = (int)v;
        cellpos p = pos_of(m, i);
        // Every cell on the border must have its outer wall, because maze_view and maze_move rely
        // on walls to stop at the edge.
        if ((p.a == 0 && !(v & MAZE_WALL(1))) || (p.a == m->max_a && !(v & MAZE_WALL(0))) ||
            (p.b == 0 && !(v & MAZE_WALL(3))) || (p.b == m->max_b && !(v & MAZE_WALL(2))) ||
            (p.c == 0 && !(v & MAZE_WALL(5))) || (p.c == m->max_c && !(v & MAZE_WALL(4))))
            ok = false;
    }
    if (ok && (!read_line(fp, buf) || std::strcmp(buf, SAVE_FOOTER) != 0))
        ok = false;
    if (!ok) {
        // The reference count is already 1, so this releases the half-filled maze completely.
        maze_free(m);
        return nullptr;
    }
    return m;
}

// Prints the levels from the top down. Each cell draws just its north and west walls, as its
// neighbours draw the other two; the last column and the bottom row are closed separately.
void maze_ascii(const maze *m, FILE *fp)
{
    std::fprintf(fp, "Dims: %d, %d, %d\n\n", m->dim_a, m->dim_b, m->dim_c);
    std::fprintf(fp, "Target: %d, %d, %d\n\n", m->target[0], m->target[1], m->target[2]);
    std::fprintf(fp, "Start: %d, %d, %d\n\n", m->start[0], m->start[1], m->start[2]);
    /* North (+a) at the top and west (+b) on the left, as on a map. */
    for (int c = m->max_c; c >= 0; c--) {
        std::fprintf(fp, "Level: %d\n\n", c);
        for (int a = m->max_a; a >= 0; a--) {
            for (int b = m->max_b; b >= 0; b--)
                std::fprintf(fp, "+%s",
                             (m->cells[cell_index(m, a, b, c)] & MAZE_WALL(0)) ? "----" : "    ");
            std::fprintf(fp, "+\n");
            for (int b = m->max_b; b >= 0; b--) {
                int cell = m->cells[cell_index(m, a, b, c)];
                std::fputc((cell & MAZE_WALL(2)) ? '|' : ' ', fp);
                if (cell & MAZE_SOLID) {
                    std::fputs("XXXX", fp);
                    continue;
                }
                // The second character is the way to the target, or * on the target itself; the
                // third shows openings up (^), down (v) or both (#). A cell whose way is west and
                // which is open only upwards prints " W^ ".
                char text[5] = "    ";
                if (cell & MAZE_KNOWN)
                    text[1] = maze_dir_letters[(cell & MAZE_WAY_MASK) >> MAZE_WAY_SHIFT];
                if (cell & MAZE_PROTECTED)
                    text[1] = '*';
                if (!(cell & MAZE_WALL(4)))
                    text[2] = (cell & MAZE_WALL(5)) ? '^' : '#';
                else if (!(cell & MAZE_WALL(5)))
                    text[2] = 'v';
                std::fputs(text, fp);
            }
            std::fputc((m->cells[cell_index(m, a, 0, c)] & MAZE_WALL(3)) ? '|' : ' ', fp);
            std::fputc('\n', fp);
        }
        for (int b = m->max_b; b >= 0; b--)
            std::fprintf(fp, "+%s", (m->cells[cell_index(m, 0, b, c)] & MAZE_WALL(1)) ? "----" : "    ");
        std::fprintf(fp, "+\n\n");
    }
}

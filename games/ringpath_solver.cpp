/*
 * ringpath_solver.cpp: Ringpath's deduction solver and generator (see
 * ringpath_solver.h).
 *
 * The solver keeps, per edge, its line; per corner (two edges meeting at a
 * dot) what the rules know of the pair; per dot and face the counts of
 * lines decided; and at the hardest level classes of edges known to be
 * equal or opposite. Its rules run from the cheapest up, and each success
 * starts the round again.
 */
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "dsf.h"
#include "grid.h"
#include "orvanix.h"
#include "ringpath_solver.h"
#include "tree234.h"

namespace {

// The index functions subtract array bases, so the pointer must point into this grid's own array.
// A null face has no index and is checked for by the callers.
int face_index(const grid *g, const grid_face *f) { return (int)(f - g->faces); }
int edge_index(const grid *g, const grid_edge *e) { return (int)(e - g->edges); }
int dot_index(const grid *g, const grid_dot *d) { return (int)(d - g->dots); }

}  // namespace

/* ---------------------------------------------------------------------- */
/* Deductions.                                                            */

namespace {


/* dlines bits for a pair of edges meeting at a corner. */
#define DL_AT_LEAST_ONE 1
// With both bits set, exactly one edge of the pair is a line, which is the same as the two edges
// being opposite. linedsf_deductions turns the one form into the other.
#define DL_AT_MOST_ONE 2

/*
 * What the corner rules did at one face or one dot, keyed by everything
 * they read there (the order, the clue, the difficulty band and, per
 * position, the edge's line and the corner's bits). They read and change
 * nothing else, so the same key always gives the same result; the same few
 * hundred situations come back thousands of times in one generation.
 */
struct dline_memo_entry {
    // Built by memo_key from the state before the rules ran, so memo_store can read the old lines
    // and bits back out of it.
    uint64_t key;        /* 0: empty (a real key has the order in it) */
    uint32_t lines;      /* per position, two bits: the edge's line after */
    uint32_t bits;       /* per position, two bits: the corner's bits added */
    uint32_t changed;    /* positions whose line or bits changed */
};

// A direct-mapped cache of 4096 entries. Two keys that hash alike share an entry and the later one
// replaces the earlier, which costs only a recomputation, because users compare the whole key.
struct dline_memo {
    static const int SIZE_BITS = 12;
    std::vector<dline_memo_entry> table;
    // Returns the entry where the key belongs, whether or not it is there. The caller compares
    // en->key, and on a miss may pass the same entry to memo_store later, since the table is not
    // resized once it has been allocated.
    dline_memo_entry *find(uint64_t key)
    {
        if (table.empty())
            table.assign((size_t)1 << SIZE_BITS, dline_memo_entry{0, 0, 0, 0});
        // Multiplicative hashing: the top 12 bits of the product pick the entry, because those
        // depend on all the bits of the key.
        return &table[(size_t)((key * 0x9E3779B97F4A7C15ull) >> (64 - SIZE_BITS))];
    }
};

/* Positions a memo key can describe. */
const int MEMO_MAX_ORDER = 8;

/* The grid as flat index tables, built once for all the solving runs of
 * one generation. A corner slot is 2 * edge + 1 at the edge's dot_a and
 * 2 * edge at its dot_b; it stands for the edge and the next edge round
 * that dot. */
struct solver_grid {
    int num_faces, num_edges, num_dots;
    // Face f owns positions face_start[f] up to but not including face_start[f + 1]. A square
    // followed by a triangle gives face_start {0, 4, 7}. dot_start works the same way.
    std::vector<int> face_start, face_edges;
    std::vector<int> face_slots;   /* at face position i: corner of edges i-1, i */
    std::vector<int> dot_start, dot_edges;
    std::vector<int> dot_slots;    /* at dot position k: corner of edges k, k+1 */
    std::vector<int> edge_dots;    /* two per edge: dot_a, dot_b */
    std::vector<int> edge_faces;   /* two per edge: face_a, face_b (-1 outside) */
    std::vector<int> slot_faces;   /* two per corner slot: the faces having that corner, -1 for none */
    // Mutable because runs see the grid as const but still fill the memos. Results carry over from
    // one run to the next, since the key holds all that the corner rules read. Runs sharing one
    // solver_grid must therefore not overlap in time.
    mutable dline_memo face_memo, dot_memo;
};

// Flattens the grid. The start arrays are reset and the lists cleared first, so the same object
// can be built again for another grid.
void build_solver_grid(solver_grid *sg, const grid *g)
{
    sg->num_faces = g->num_faces;
    sg->num_edges = g->num_edges;
    sg->num_dots = g->num_dots;
    sg->face_start.assign(1, 0);
    sg->face_edges.clear();
    sg->face_slots.clear();
    for (int i = 0; i < g->num_faces; i++) {
        const grid_face *f = &g->faces[i];
        for (int k = 0; k < f->order; k++) {
            const grid_edge *e = f->edges[k];
            sg->face_edges.push_back(edge_index(g, e));
            // The corner at face position k lies at the face's dot k. Using the same slot number
            // as the dot loop below lets face rules and dot rules read and write one shared dlines
            // entry.
            sg->face_slots.push_back(2 * edge_index(g, e) + (e->dot_a == f->dots[k] ? 1 : 0));
        }
        sg->face_start.push_back((int)sg->face_edges.size());
    }
    sg->dot_start.assign(1, 0);
    sg->dot_edges.clear();
    sg->dot_slots.clear();
    for (int i = 0; i < g->num_dots; i++) {
        const grid_dot *d = &g->dots[i];
        for (int k = 0; k < d->order; k++) {
            const grid_edge *e = d->edges[k];
            sg->dot_edges.push_back(edge_index(g, e));
            sg->dot_slots.push_back(2 * edge_index(g, e) + (e->dot_a == d ? 1 : 0));
        }
        sg->dot_start.push_back((int)sg->dot_edges.size());
    }
    sg->edge_dots.resize((size_t)2 * g->num_edges);
    sg->edge_faces.resize((size_t)2 * g->num_edges);
    for (int i = 0; i < g->num_edges; i++) {
        const grid_edge *e = &g->edges[i];
        sg->edge_dots[(size_t)2 * i] = dot_index(g, e->dot_a);
        sg->edge_dots[(size_t)2 * i + 1] = dot_index(g, e->dot_b);
        // A null face is the outside of the grid, stored as -1 so that users must test for it
        // before indexing.
        sg->edge_faces[(size_t)2 * i] = e->face_a ? face_index(g, e->face_a) : -1;
        sg->edge_faces[(size_t)2 * i + 1] = e->face_b ? face_index(g, e->face_b) : -1;
    }
    // There are two slots per edge and two face cells per slot, hence four per edge.
    sg->slot_faces.assign((size_t)4 * g->num_edges, -1);
    for (int f = 0; f < g->num_faces; f++)
        for (int k = sg->face_start[(size_t)f]; k < sg->face_start[(size_t)f + 1]; k++) {
            int *sf = &sg->slot_faces[(size_t)2 * sg->face_slots[(size_t)k]];
            // The first face met with this corner takes cell 0 and a second takes cell 1.
            // set_dline_bit uses these to find the faces that must be looked at again.
            sf[sf[0] < 0 ? 0 : 1] = f;
        }
}

/* A set of indices, walked in increasing order; new members ahead of the
 * walk are met by the same walk. */
struct dirty_set {
    std::vector<uint64_t> words;
    // Makes 0 to n - 1 members. The spare bits of the last word stay clear so that next() cannot
    // give an index past the end: for n = 70 there are two words and the second is 63, six bits.
    // When n is a multiple of 64 the mask would come out as 0, so it is skipped.
    void fill(int n)
    {
        words.assign((size_t)(n + 63) / 64, ~(uint64_t)0);
        if (n % 64)
            words.back() = ((uint64_t)1 << (n % 64)) - 1;
    }
    void add(int i) { words[(size_t)i >> 6] |= (uint64_t)1 << (i & 63); }
    void remove(int i) { words[(size_t)i >> 6] &= ~((uint64_t)1 << (i & 63)); }
    /* The first member from 'from' on, or -1. */
    int next(int from) const
    {
        // 'from' may be one past the last index, as it is when a walk has just handled the last
        // member.
        size_t k = (size_t)from >> 6;
        if (k >= words.size())
            return -1;
        // Drops the members below 'from' in its own word; the words after it are then taken whole.
        uint64_t m = words[k] & (~(uint64_t)0 << (from & 63));
        while (!m) {
            if (++k >= words.size())
                return -1;
            m = words[k];
        }
        return (int)(k * 64 + (size_t)__builtin_ctzll(m));
    }
};

/* i + k taken round a cycle of n (0 <= i < n, 0 <= k <= n). */
inline int cyc(int i, int k, int n)
{
    // One subtraction is enough, as the sum is at most 2n - 1. A step back is written as a step of
    // n - 1.
    i += k;
    return i >= n ? i - n : i;
}

/* The class of an element of an extended forest; most elements already
 * point straight at their root, so those are read without the call. */
inline int canon(int *dsf, int i, int *inv)
{
    // A root has bit 1 set and its class size in the bits above. Another element holds its
    // parent's index shifted left by two, with bit 0 telling whether it is opposite to that
    // parent.
    int v = dsf[i];
    if (v & 2) {
        *inv = 0;
        return i;
    }
    int r = v >> 2;
    // The parent is itself a root, so the parity to the parent is the parity to the root. Longer
    // chains are left to edsf_canonify.
    if (dsf[r] & 2) {
        *inv = v & 1;
        return r;
    }
    return edsf_canonify(dsf, i, inv);
}

// For callers that only ask which class an element is in, as with the dots in dotdsf.
inline int canon(int *dsf, int i)
{
    int inv;
    return canon(dsf, i, &inv);
}

/* Joins two different classes given by their roots and the parities of
 * the two elements related by inverse, exactly as edsf_merge does (the
 * larger class's root stays the root, the first one on a tie). */
inline void merge_roots(int *dsf, int r1, int i1, int r2, int i2, int inverse)
{
    // Turns the relation between the two elements into the one between their roots. If the first
    // is opposite to its root (1), the second equals its root (0) and the two are equal (0), then
    // the roots are opposite (1).
    inverse ^= i1 ^ i2;
    if ((dsf[r2] >> 2) > (dsf[r1] >> 2))
        std::swap(r1, r2);
    // Adds only the size part, which leaves the root's flag bits alone. Sizes 4 and 3, held as 18
    // and 14, give 18 + 12 = 30, which is size 7 with the root flag.
    dsf[r1] += (dsf[r2] >> 2) << 2;
    dsf[r2] = (r1 << 2) | inverse;
}

// Everything one run works on. The counts, dirty sets and classes must agree with the lines, so
// while rules are running a line changes only through solver_set_line and a corner bit only
// through set_dline_bit.
struct solver_state {
    // Borrowed, as are the clues: both must outlive the state, and the clues must not change
    // during the run.
    const solver_grid *sg;
    // One per face; a negative value means that the face shows no clue.
    const signed char *clues;
    std::vector<char> lines;
    int solver_status;
    // The hardest level of rule this run may use. It also decides which of the vectors below are
    // given any size.
    int diff;
    std::vector<int> dot_yes, dot_no;
    // Set once the trivial rules have nothing more to find at the dot; the corner rules then skip
    // it too. face_solved does the same for faces, and the class rules honour that one as well.
    std::vector<char> dot_solved;
    std::vector<int> dotdsf;
    std::vector<char> dot_joined;        /* loop edge whose dots are joined in dotdsf */
    std::vector<int> face_yes, face_no;
    std::vector<char> face_solved;
    std::vector<unsigned char> dlines;   /* only when diff > 0 */
    std::vector<int> linedsf;            /* only when diff >= DIFF_HARD */
    // The forest can only be followed towards the root. The ring lets merge_lines and
    // solver_set_line reach every member of a class from any one of them.
    std::vector<int> class_next;         /* each linedsf class as a ring of its edges */
    /* Faces and dots whose lines or corners changed since the routine
     * last looked at them; one with nothing changed gives nothing new.
     * For the class rules also edges, and a change of class counts. */
    dirty_set trivial_face_dirty, trivial_dot_dirty;
    // Each family of rules has its own sets, because each clears a mark when it has looked, and
    // the others may not have looked yet.
    dirty_set dline_face_dirty, dline_dot_dirty;
    dirty_set lds_face_dirty, lds_dot_dirty, lds_edge_dirty;
};

// Sets up a fresh run. The counts start at zero whatever the lines hold, so they match only a
// position in which every line is undecided.
void new_solver_state(solver_state *ss, const solver_grid *sg, const signed char *clues,
                      const char *lines, int diff)
{
    ss->sg = sg;
    ss->clues = clues;
    ss->lines.assign(lines, lines + sg->num_edges);
    ss->solver_status = SOLVER_INCOMPLETE;
    ss->diff = diff;
    ss->dot_yes.assign((size_t)sg->num_dots, 0);
    ss->dot_no.assign((size_t)sg->num_dots, 0);
    ss->dot_solved.assign((size_t)sg->num_dots, 0);
    ss->dotdsf.assign((size_t)sg->num_dots, 0);
    dsf_init(ss->dotdsf.data(), sg->num_dots);
    ss->dot_joined.assign((size_t)sg->num_edges, 0);
    ss->face_yes.assign((size_t)sg->num_faces, 0);
    ss->face_no.assign((size_t)sg->num_faces, 0);
    ss->face_solved.assign((size_t)sg->num_faces, 0);
    // Below this level the vector stays empty, so dline_deductions must not run. solver_diffs
    // keeps it out, and does the same for linedsf_deductions and the vectors of the next block.
    if (diff > DIFF_EASY)
        ss->dlines.assign((size_t)2 * sg->num_edges, 0);
    if (diff >= DIFF_HARD) {
        ss->linedsf.assign((size_t)sg->num_edges, 0);
        dsf_init(ss->linedsf.data(), sg->num_edges);
        ss->class_next.resize((size_t)sg->num_edges);
        for (int i = 0; i < sg->num_edges; i++)
            ss->class_next[(size_t)i] = i;
        ss->lds_face_dirty.fill(sg->num_faces);
        ss->lds_dot_dirty.fill(sg->num_dots);
        ss->lds_edge_dirty.fill(sg->num_edges);
    }
    // Everything starts dirty so that the first round looks at each face and dot once. After that
    // only changes bring one back.
    ss->trivial_face_dirty.fill(sg->num_faces);
    ss->dline_face_dirty.fill(sg->num_faces);
    ss->trivial_dot_dirty.fill(sg->num_dots);
    ss->dline_dot_dirty.fill(sg->num_dots);
}

// Records one fact about a corner and marks whatever reads it. Returns true only when the bit is
// new, which callers count as progress.
inline bool set_dline_bit(solver_state *ss, int slot, int bit)
{
    if (ss->dlines[(size_t)slot] & bit)
        return false;
    ss->dlines[(size_t)slot] |= (unsigned char)bit;
    const solver_grid *sg = ss->sg;
    int e = slot / 2;
    // An odd slot lies at dot_a and an even one at dot_b. For edge 5, slot 11 reads cell 10
    // (dot_a) and slot 10 reads cell 11 (dot_b).
    int d = sg->edge_dots[(size_t)(2 * e + 1 - (slot & 1))];
    ss->dline_dot_dirty.add(d);
    if (ss->diff >= DIFF_HARD)
        ss->lds_dot_dirty.add(d);
    // Only the corner rules' face set is marked here: the class rules read corner bits at dots but
    // not at faces. Faces without a clue are left out because no rule draws anything from them.
    for (int s = 0; s < 2; s++) {
        int f = sg->slot_faces[(size_t)(2 * slot + s)];
        if (f >= 0 && ss->clues[f] >= 0)
            ss->dline_face_dirty.add(f);
    }
    return true;
}

/* An edge's line or class changed: the class rules look again at the
 * edge and at its faces and dots. */
void lds_touch_edge(solver_state *ss, int e)
{
    const solver_grid *sg = ss->sg;
    ss->lds_edge_dirty.add(e);
    for (int s = 0; s < 2; s++) {
        ss->lds_dot_dirty.add(sg->edge_dots[(size_t)(2 * e + s)]);
        int f = sg->edge_faces[(size_t)(2 * e + s)];
        if (f >= 0 && ss->clues[f] >= 0)
            ss->lds_face_dirty.add(f);
    }
}

// Decides one edge and keeps the counts and dirty sets in step with it. Setting the value it
// already has gives false. Setting the opposite of a decided value trips the assertion below, so
// callers first make sure that the edge is undecided.
bool solver_set_line(solver_state *ss, int i, int line_new)
{
    assert(line_new != LINE_UNKNOWN);
    if (ss->lines[(size_t)i] == line_new)
        return false;
    assert(ss->lines[(size_t)i] == LINE_UNKNOWN);
    ss->lines[(size_t)i] = (char)line_new;
    const solver_grid *sg = ss->sg;
    // Picks the two counters for this value once, for use on both of the edge's dots and both of
    // its faces.
    std::vector<int> &dc = line_new == LINE_YES ? ss->dot_yes : ss->dot_no;
    std::vector<int> &fc = line_new == LINE_YES ? ss->face_yes : ss->face_no;
    for (int s = 0; s < 2; s++) {
        int d = sg->edge_dots[(size_t)(2 * i + s)];
        dc[(size_t)d]++;
        ss->trivial_dot_dirty.add(d);
        ss->dline_dot_dirty.add(d);
        int f = sg->edge_faces[(size_t)(2 * i + s)];
        if (f >= 0) {
            fc[(size_t)f]++;
            /* Faces without a clue give no deductions (whether one
             * counts as solved is never asked). */
            if (ss->clues[f] >= 0) {
                // Marks are also set on the face or dot being worked on by the caller. Its walk
                // has already moved past that index, so it comes up again on the next call.
                ss->trivial_face_dirty.add(f);
                ss->dline_face_dirty.add(f);
            }
        }
    }
    if (ss->diff >= DIFF_HARD) {
        // The edge itself is marked too: if it is not the root of its class, the spreading step in
        // linedsf_deductions carries its value to the root, and setting the root then marks the
        // rest of the ring.
        lds_touch_edge(ss, i);
        /* A class takes its value from its root. */
        if (ss->linedsf[(size_t)i] & 2)
            for (int j = ss->class_next[(size_t)i]; j != i; j = ss->class_next[(size_t)j])
                ss->lds_edge_dirty.add(j);
    }
    return true;
}

/* Sets every undecided edge of the face; true if any changed. */
bool face_setall(solver_state *ss, int face, int line_new)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    bool ret = false;
    for (int k = face_start[face]; k < face_start[face + 1]; k++) {
        int e = face_edges[k];
        if (lines[e] == LINE_UNKNOWN)
            ret |= solver_set_line(ss, e, line_new);
    }
    return ret;
}

// Applies the counting rules for clues and for dots. Returns DIFF_EASY when a line was set and
// DIFF_MAX when nothing was. A contradiction is reported through solver_status, not through the
// return value.
int trivial_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    // These raw pointers stay good for the whole call, as no vector is resized after
    // new_solver_state, and they show each change solver_set_line makes.
    const char *lines = ss->lines.data();
    const int *face_start = sg->face_start.data();
    const int *dot_start = sg->dot_start.data();
    const int *dot_edges = sg->dot_edges.data();
    char *face_solved = ss->face_solved.data();
    char *dot_solved = ss->dot_solved.data();
    const int *face_yes = ss->face_yes.data();
    const int *face_no = ss->face_no.data();
    const int *dot_yes = ss->dot_yes.data();
    const int *dot_no = ss->dot_no.data();
    bool progress = false;

    for (int i = ss->trivial_face_dirty.next(0); i >= 0; i = ss->trivial_face_dirty.next(i + 1)) {
        // Cleared before the face is worked on, so that a mark made during the work survives for
        // the next call.
        ss->trivial_face_dirty.remove(i);
        if (face_solved[i])
            continue;
        int order = face_start[i + 1] - face_start[i];
        int yes = face_yes[i], no = face_no[i];
        if (yes + no == order) {
            face_solved[i] = 1;
            continue;
        }
        int c = ss->clues[i];
        if (c < 0)
            continue;
        if (c < yes) {
            ss->solver_status = SOLVER_MISTAKE;
            return progress ? DIFF_EASY : DIFF_MAX;
        }
        // The clue is already met, so the rest of the face's edges are off the loop.
        if (c == yes) {
            progress |= face_setall(ss, i, LINE_NO);
            face_solved[i] = 1;
            continue;
        }
        // A face needs exactly order - c edges off the loop. With order 4 and clue 3 that is one:
        // two such edges are a contradiction, and as soon as there is one the other undecided
        // edges must be lines.
        if (order - c < no) {
            ss->solver_status = SOLVER_MISTAKE;
            return progress ? DIFF_EASY : DIFF_MAX;
        }
        if (order - c == no) {
            progress |= face_setall(ss, i, LINE_YES);
            face_solved[i] = 1;
        }
    }

    // Runs after the faces, so dots touched by the lines just set there are handled in the same
    // call.
    for (int i = ss->trivial_dot_dirty.next(0); i >= 0; i = ss->trivial_dot_dirty.next(i + 1)) {
        ss->trivial_dot_dirty.remove(i);
        if (dot_solved[i])
            continue;
        int k0 = dot_start[i], k1 = dot_start[i + 1];
        int yes = dot_yes[i];
        int unknown = k1 - k0 - yes - dot_no[i];
        int last_unknown = -1; /* only looked at when it is the only one */
        if (unknown == 1)
            for (int k = k0; k < k1; k++)
                if (lines[dot_edges[k]] == LINE_UNKNOWN)
                    last_unknown = dot_edges[k];
        // The loop passes through a dot with two edges or none. With no line yet, a single
        // undecided edge would be a dead end, so it is ruled out.
        if (yes == 0) {
            if (unknown == 0) {
                dot_solved[i] = 1;
            } else if (unknown == 1) {
                progress |= solver_set_line(ss, last_unknown, LINE_NO);
                dot_solved[i] = 1;
            }
        } else if (yes == 1) {
            // The loop has entered this dot and has no way left to leave it.
            if (unknown == 0) {
                ss->solver_status = SOLVER_MISTAKE;
                return progress ? DIFF_EASY : DIFF_MAX;
            }
            // The only way on must be a line. That marks the dot again, and the next visit finds
            // two lines and closes it as solved.
            if (unknown == 1)
                progress |= solver_set_line(ss, last_unknown, LINE_YES);
        } else if (yes == 2) {
            // Two lines are the most a dot can have, so whatever else is undecided here is off the
            // loop.
            for (int k = k0; k < k1; k++) {
                int e = dot_edges[k];
                if (lines[e] == LINE_UNKNOWN)
                    progress |= solver_set_line(ss, e, LINE_NO);
            }
            dot_solved[i] = 1;
        } else {
            ss->solver_status = SOLVER_MISTAKE;
            return progress ? DIFF_EASY : DIFF_MAX;
        }
    }
    return progress ? DIFF_EASY : DIFF_MAX;
}

/* The memo key of a face or a dot: positions' lines and corner bits. */
inline uint64_t memo_key(const char *lines, const unsigned char *dlines, const int *edges,
                         const int *slots, int n, uint64_t extra)
{
    // Positions take four bits each, so eight of them fill bits 0 to 31 and the order sits at bit
    // 32. 'extra' must keep clear of these: callers put the difficulty flag at bit 36 and a face's
    // clue from bit 40 up.
    uint64_t key = extra | ((uint64_t)n << 32);
    // In each group the low two bits are the line and the high two the corner bits; position 2,
    // for example, takes bits 8 to 11.
    for (int k = 0; k < n; k++)
        key |= (uint64_t)(lines[edges[k]] | (dlines[slots[k]] << 2)) << (4 * k);
    return key;
}

/* Remembers what processing the face or dot of that key did. */
void memo_store(dline_memo_entry *en, uint64_t key, const char *lines,
                const unsigned char *dlines, const int *edges, const int *slots, int n)
{
    // Must be given the key taken before the rules ran. The present state is compared with that
    // key to find what changed.
    en->key = key;
    en->lines = en->bits = en->changed = 0;
    for (int k = 0; k < n; k++) {
        int before = (int)((key >> (4 * k)) & 15);
        // Corner bits are only ever added, so the new ones are those present now that the key does
        // not show.
        int line = lines[edges[k]], added = dlines[slots[k]] & ~(before >> 2);
        en->lines |= (uint32_t)line << (2 * k);
        en->bits |= (uint32_t)added << (2 * k);
        if (line != (before & 3) || added)
            en->changed |= 1u << k;
    }
}

/* Makes a remembered result happen again: the same lines and corner bits
 * set, through the same calls. */
void memo_apply(solver_state *ss, const dline_memo_entry *en, const int *edges,
                const int *slots, bool *lines_set, bool *bits_set)
{
    // Visits the set bits from the lowest up; m & (m - 1) drops the one just handled.
    for (uint32_t m = en->changed; m; m &= m - 1) {
        int k = __builtin_ctz(m);
        int add = (int)((en->bits >> (2 * k)) & 3);
        if (add & DL_AT_MOST_ONE)
            *bits_set |= set_dline_bit(ss, slots[k], DL_AT_MOST_ONE);
        if (add & DL_AT_LEAST_ONE)
            *bits_set |= set_dline_bit(ss, slots[k], DL_AT_LEAST_ONE);
    }
    // Lines come after all the corner bits. Both go through the ordinary setters, so counts and
    // dirty sets end up as if the rules had been worked through.
    for (uint32_t m = en->changed; m; m &= m - 1) {
        int k = __builtin_ctz(m);
        int l = (int)((en->lines >> (2 * k)) & 3);
        // A position may be in 'changed' for its corner bits alone, and its line is then left as
        // it is.
        if (l != ss->lines[(size_t)edges[k]])
            *lines_set |= solver_set_line(ss, edges[k], l);
    }
}

// Works on the corner bits: first faces with a clue, then dots. Returns DIFF_EASY if a line was
// set, DIFF_NORMAL if only corner bits were added, and DIFF_MAX if neither happened;
// solve_game_rec uses that to choose where to go on.
int dline_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const unsigned char *dlines = ss->dlines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    const int *face_slots = sg->face_slots.data();
    const int *dot_start = sg->dot_start.data();
    const int *dot_edges = sg->dot_edges.data();
    const int *dot_slots = sg->dot_slots.data();
    const char *face_solved = ss->face_solved.data();
    const char *dot_solved = ss->dot_solved.data();
    const int *dot_yes = ss->dot_yes.data();
    const int *dot_no = ss->dot_no.data();
    bool lines_set = false, bits_set = false;
    /* Least and greatest number of loop edges in the run of len edges
     * that starts at the face's edge i. */
    int mins[8][8], maxs[8][8];

    for (int fi = ss->dline_face_dirty.next(0); fi >= 0; fi = ss->dline_face_dirty.next(fi + 1)) {
        ss->dline_face_dirty.remove(fi);
        int c = ss->clues[fi];
        if (face_solved[fi] || c < 0)
            continue;
        const int *fe = &face_edges[face_start[fi]];
        const int *fs = &face_slots[face_start[fi]];
        int N = face_start[fi + 1] - face_start[fi];
        assert(N <= 8 && "N <= 8");

        // The clue and the tricky flag are the only things beyond lines and bits that the face
        // rules depend on. Leaving either out would let one run replay a result that belongs to
        // another.
        uint64_t key = memo_key(lines, dlines, fe, fs, N,
                                ((uint64_t)c << 40) | ((uint64_t)(ss->diff >= DIFF_TRICKY) << 36));
        dline_memo_entry *en = sg->face_memo.find(key);
        if (en->key == key) {
            memo_apply(ss, en, fe, fs, &lines_set, &bits_set);
            continue;
        }

        // For runs of one edge, a line counts exactly 1, a ruled-out edge exactly 0, and an
        // undecided one between 0 and 1.
        for (int i = 0; i < N; i++) {
            int l = lines[fe[i]];
            mins[i][1] = l == LINE_YES ? 1 : 0;
            maxs[i][1] = l == LINE_NO ? 0 : 1;
        }
        for (int i = 0; i < N; i++) {
            int j = cyc(i, 1, N);
            // fs[j] is the corner between edges j - 1 and j, which here means between i and j.
            int dl = dlines[fs[j]];
            if (lines[fe[j]] == LINE_YES)
                mins[i][2] = mins[i][1] + 1;
            else if (mins[i][1] == 1)
                mins[i][2] = 1;
            else
                mins[i][2] = (dl & DL_AT_LEAST_ONE) ? 1 : 0;
            maxs[i][2] = maxs[i][1] + maxs[j][1];
            // Two undecided edges could give 2, but a corner that allows at most one lowers that
            // to 1.
            if (maxs[i][2] == 2 && (dl & DL_AT_MOST_ONE))
                maxs[i][2] = 1;
        }
        // A longer run is split after its first edge and again after its first two, and the
        // tighter bound of the two is kept. Take three undecided edges with "at most one" on the
        // first pair only: the maximum is 1 + 2 = 3 by the first split and 1 + 1 = 2 by the
        // second, so 2.
        for (int len = 3; len < N; len++)
            for (int i = 0; i < N; i++) {
                int i1 = cyc(i, 1, N), i2 = cyc(i, 2, N);
                int a = mins[i][1] + mins[i1][len - 1];
                int b = mins[i][2] + mins[i2][len - 2];
                mins[i][len] = a > b ? a : b;
                a = maxs[i][1] + maxs[i1][len - 1];
                b = maxs[i][2] + maxs[i2][len - 2];
                maxs[i][len] = a < b ? a : b;
            }

        // The bounds are not worked out again as lines are set in this loop. They still hold,
        // since deciding an edge can only narrow the real range.
        for (int j = 0; j < N; j++) {
            int e = fe[j];
            if (lines[e] != LINE_UNKNOWN)
                continue;
            // The run of N - 1 edges starting after edge j is the whole face without it, so L and
            // G bound what the other edges contribute.
            int j1 = cyc(j, 1, N);
            int L = mins[j1][N - 1], G = maxs[j1][N - 1];
            // Either the others alone already exceed the clue, or they fall short of it even with
            // this edge added.
            if (c < L || G < c - 1) {
                ss->solver_status = SOLVER_MISTAKE;
                return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
            }
            // If the others need the whole clue, this edge is off the loop. If they reach at most
            // one less, it must be a line: with clue 2 and G = 1 the second line can only be this
            // edge.
            if (c == L)
                lines_set |= solver_set_line(ss, e, LINE_NO);
            else if (G == c - 1)
                lines_set |= solver_set_line(ss, e, LINE_YES);

            if (ss->diff >= DIFF_TRICKY) {
                if (lines[fe[j1]] == LINE_UNKNOWN) {
                    int j2 = cyc(j, 2, N);
                    // The same argument for a neighbouring pair against the other N - 2 edges.
                    // With clue 2, L2 = 1 leaves no room for both edges of the pair, and G2 = 1
                    // means that at least one of them is needed.
                    int L2 = mins[j2][N - 2], G2 = maxs[j2][N - 2];
                    if (L2 > c - 2)
                        bits_set |= set_dline_bit(ss, fs[j1], DL_AT_MOST_ONE);
                    if (G2 < c)
                        bits_set |= set_dline_bit(ss, fs[j1], DL_AT_LEAST_ONE);
                }
            }
        }
        // The returns on a contradiction come before this, so a remembered entry is never one that
        // ended in a mistake.
        memo_store(en, key, lines, dlines, fe, fs, N);
    }
    // New lines give the cheaper trivial rules work, so control goes back to them. The dots keep
    // their marks for the next call.
    if (lines_set)
        return DIFF_EASY;

    for (int di = ss->dline_dot_dirty.next(0); di >= 0; di = ss->dline_dot_dirty.next(di + 1)) {
        ss->dline_dot_dirty.remove(di);
        if (dot_solved[di])
            continue;
        const int *de = &dot_edges[dot_start[di]];
        const int *ds = &dot_slots[dot_start[di]];
        int N = dot_start[di + 1] - dot_start[di];
        dline_memo_entry *en = nullptr;
        uint64_t key = 0;
        // Larger dots do not fit the key; 'en' then stays null and the rules below run each time.
        if (N <= MEMO_MAX_ORDER) {
            key = memo_key(lines, dlines, de, ds, N, (uint64_t)(ss->diff >= DIFF_TRICKY) << 36);
            en = sg->dot_memo.find(key);
            if (en->key == key) {
                memo_apply(ss, en, de, ds, &lines_set, &bits_set);
                continue;
            }
        }
        // Counted on entry and not updated as lines are set below. The rules using these counts
        // also ask that the edges concerned are still undecided.
        int y = dot_yes[di];
        int u = N - y - dot_no[di];
        for (int l = 0; l < N; l++) {
            int lnext = cyc(l, 1, N), lprev = cyc(l, N - 1, N);
            int e1 = de[l], e2 = de[lnext];
            int slot = ds[l];
            int l1 = lines[e1], l2 = lines[e2];
            bool both_unknown = l1 == LINE_UNKNOWN && l2 == LINE_UNKNOWN;

            // A decided edge settles half of the question for its pair: one that is off the loop
            // leaves at most one line, and one on the loop means at least one.
            if (l1 == LINE_NO || l2 == LINE_NO)
                bits_set |= set_dline_bit(ss, slot, DL_AT_MOST_ONE);
            if (l1 == LINE_YES || l2 == LINE_YES)
                bits_set |= set_dline_bit(ss, slot, DL_AT_LEAST_ONE);

            // Read after the two calls above so that the bits they added count at once.
            int dl = dlines[slot];
            if (dl & DL_AT_MOST_ONE) {
                if (l1 == LINE_YES && l2 == LINE_YES) {
                    ss->solver_status = SOLVER_MISTAKE;
                    return bits_set ? DIFF_NORMAL : DIFF_MAX;
                }
                if (l1 == LINE_YES && l2 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e2, LINE_NO);
                if (l2 == LINE_YES && l1 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e1, LINE_NO);
            }
            // Read again, because the block above may have just ruled out one of the two edges.
            l1 = lines[e1];
            l2 = lines[e2];
            if (dl & DL_AT_LEAST_ONE) {
                if (l1 == LINE_NO && l2 == LINE_NO) {
                    ss->solver_status = SOLVER_MISTAKE;
                    return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
                }
                if (l1 == LINE_NO && l2 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e2, LINE_YES);
                if (l2 == LINE_NO && l1 == LINE_UNKNOWN)
                    lines_set |= solver_set_line(ss, e1, LINE_YES);
            }

            if (both_unknown) {
                // With no line at the dot and only this pair left, "at most one" forces both off
                // and "at least one" forces both on. Having both bits would mean exactly one line,
                // a dead end.
                if (u == 2 && y == 0) {
                    /* The dot takes both of its last two edges or neither. */
                    if ((dl & DL_AT_MOST_ONE) && (dl & DL_AT_LEAST_ONE)) {
                        ss->solver_status = SOLVER_MISTAKE;
                        return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
                    }
                    if (dl & DL_AT_MOST_ONE) {
                        lines_set |= solver_set_line(ss, e1, LINE_NO);
                        lines_set |= solver_set_line(ss, e2, LINE_NO);
                    }
                    if (dl & DL_AT_LEAST_ONE) {
                        lines_set |= solver_set_line(ss, e1, LINE_YES);
                        lines_set |= solver_set_line(ss, e2, LINE_YES);
                    }
                }
                // One line is already here, so just one more is needed. It may lie in any
                // undecided edge, but when this pair is all that is left it must be one of the
                // two.
                if (y == 1) {
                    bits_set |= set_dline_bit(ss, slot, DL_AT_MOST_ONE);
                    if (u == 2)
                        bits_set |= set_dline_bit(ss, slot, DL_AT_LEAST_ONE);
                }
            }

            dl = dlines[slot];
            if (ss->diff >= DIFF_TRICKY && both_unknown && (dl & DL_AT_LEAST_ONE)) {
                /* One of this pair is on the loop, so the dot has room
                 * for at most one more. */
                for (int k = 0; k < N; k++) {
                    // These corners share an edge with the pair, so the argument does not cover
                    // them; the others use only edges outside it.
                    if (k == l || k == lnext || k == lprev)
                        continue;
                    bits_set |= set_dline_bit(ss, ds[k], DL_AT_MOST_ONE);
                }
                // Exactly one of the pair is on the loop and no other line is known, so exactly
                // one more must come from outside the pair. With three undecided edges that is the
                // third.
                if (y == 0 && (dl & DL_AT_MOST_ONE)) {
                    if (u == 3) {
                        for (int k = 0; k < N; k++) {
                            int e = de[k];
                            if (e != e1 && e != e2 && lines[e] == LINE_UNKNOWN)
                                lines_set |= solver_set_line(ss, e, LINE_YES);
                        }
                    } else if (u == 4) {
                        // With four undecided edges the missing line is one of the other two. That
                        // can be recorded only if they are neighbours and so have a corner of
                        // their own; its "at most one" bit was set just above.
                        for (int k = 0; k < N; k++) {
                            if (k == l || k == lnext || k == lprev)
                                continue;
                            if (lines[de[k]] == LINE_UNKNOWN &&
                                lines[de[cyc(k, 1, N)]] == LINE_UNKNOWN) {
                                bits_set |= set_dline_bit(ss, ds[k], DL_AT_LEAST_ONE);
                                // Only two undecided edges lie outside the pair, so no second such
                                // corner needs looking for.
                                break;
                            }
                        }
                    }
                }
            }
        }
        if (en)
            memo_store(en, key, lines, dlines, de, ds, N);
    }
    return lines_set ? DIFF_EASY : bits_set ? DIFF_NORMAL : DIFF_MAX;
}

/* Records that two edges are equal (inverse 0) or opposite (1); true when
 * the relation is new. A contradiction is a mistake. */
bool merge_lines(solver_state *ss, int a, int b, int inverse)
{
    // ia and ib tell how each edge relates to its class root; their exclusive or is the relation
    // already known when the roots are the same.
    int ia, ib;
    int ca = canon(ss->linedsf.data(), a, &ia);
    int cb = canon(ss->linedsf.data(), b, &ib);
    // An old relation that agrees adds nothing, and one that disagrees sets the status. Both give
    // false, so callers have to check solver_status as well.
    if (ca == cb) {
        if ((ia ^ ib) != inverse)
            ss->solver_status = SOLVER_MISTAKE;
        return false;
    }
    /* Every edge of both classes now relates to new ones. */
    for (int j = a;;) {
        lds_touch_edge(ss, j);
        if ((j = ss->class_next[(size_t)j]) == a)
            break;
    }
    for (int j = b;;) {
        lds_touch_edge(ss, j);
        if ((j = ss->class_next[(size_t)j]) == b)
            break;
    }
    // Exchanging one link from each ring makes a single ring of both: a-x-a and b-b become
    // a-b-x-a. Within one class the same exchange would cut the ring in two, so this must come
    // after the test above.
    std::swap(ss->class_next[(size_t)a], ss->class_next[(size_t)b]);
    merge_roots(ss->linedsf.data(), ca, ia, cb, ib, inverse);
    return true;
}

/* Two undecided edges known equal cannot both take line_new without
 * breaking the face's clue: set them both to the other value. */
bool face_setall_identical(solver_state *ss, int face, int line_new)
{
    // line_new is the value both edges receive. Callers pass LINE_NO when the clue has room for
    // just one more line, and LINE_YES when it has room for just one more edge off the loop.
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    const int *fe = &face_edges[face_start[face]];
    int N = face_start[face + 1] - face_start[face];
    /* Setting lines merges no classes, so the classes can be read once. */
    int cls[8], inv[8];
    for (int i = 0; i < N; i++)
        if (lines[fe[i]] == LINE_UNKNOWN)
            cls[i] = canon(ss->linedsf.data(), fe[i], &inv[i]);
    bool ret = false;
    for (int i = 0; i < N; i++) {
        int a = fe[i];
        if (lines[a] != LINE_UNKNOWN)
            continue;
        for (int j = i + 1; j < N; j++) {
            int b = fe[j];
            if (lines[b] != LINE_UNKNOWN)
                continue;
            // The same class and the same parity make the two equal; the same class with different
            // parity would make them opposite.
            if (cls[i] == cls[j] && inv[i] == inv[j]) {
                ret |= solver_set_line(ss, a, line_new);
                ret |= solver_set_line(ss, b, line_new);
                // Edge a is now decided. A third edge equal to it may stay undecided here, and
                // gets its value when classes are spread in linedsf_deductions.
                break;
            }
        }
    }
    return ret;
}

/* The undecided edges of a face or a dot must have a known parity of loop
 * edges. Gives the difficulty of any progress, DIFF_MAX for none. */
int parity_deductions(solver_state *ss, const int *edges, int count, int parity,
                      int unknown)
{
    // 'parity' is that of the lines still to be found among the undecided edges, not of the whole
    // face or dot.
    const char *lines = ss->lines.data();
    int e[4], n = 0;
    if (unknown < 2 || unknown > 4)
        return DIFF_MAX;
    for (int i = 0; i < count && n < unknown; i++)
        if (lines[edges[i]] == LINE_UNKNOWN)
            e[n++] = edges[i];
    if (n != unknown)
        return DIFF_MAX;

    // Two edges with an even number of lines are equal and with an odd number opposite, so the
    // parity serves directly as the inverse flag.
    if (n == 2)
        return merge_lines(ss, e[0], e[1], parity) ? DIFF_HARD : DIFF_MAX;

    int inv[4], cls[4];
    for (int i = 0; i < n; i++)
        cls[i] = canon(ss->linedsf.data(), e[i], &inv[i]);

    if (n == 3) {
        static const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
        for (const auto &p : pairs) {
            if (cls[p[0]] != cls[p[1]])
                continue;
            // An equal pair holds 0 or 2 lines and an opposite pair holds 1, so 'rel' is also the
            // parity of the pair. If the total is odd and the pair is equal, the third edge must
            // be a line.
            int rel = inv[p[0]] ^ inv[p[1]];
            solver_set_line(ss, e[p[2]], parity == rel ? LINE_NO : LINE_YES);
            return DIFF_EASY;
        }
        return DIFF_MAX;
    }

    // Each row names a pair to test and then the two edges left over.
    static const int pairs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                    {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
    for (const auto &p : pairs) {
        if (cls[p[0]] != cls[p[1]])
            continue;
        int rel = inv[p[0]] ^ inv[p[1]];
        // What the known pair does not account for is the relation of the other two. The first
        // related pair found settles the answer, even when merging tells nothing new.
        return merge_lines(ss, e[p[2]], e[p[3]], parity ^ rel) ? DIFF_HARD : DIFF_MAX;
    }
    return DIFF_MAX;
}

// Uses classes of equal and opposite edges at faces, then at dots, then spreads decided values
// through the classes. Returns the easiest level of any progress made, and stops early when a
// contradiction turns up.
int linedsf_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const unsigned char *dlines = ss->dlines.data();
    const int *face_start = sg->face_start.data();
    const int *face_edges = sg->face_edges.data();
    const int *dot_start = sg->dot_start.data();
    const int *dot_edges = sg->dot_edges.data();
    const int *dot_slots = sg->dot_slots.data();
    const char *face_solved = ss->face_solved.data();
    const int *face_yes = ss->face_yes.data();
    const int *face_no = ss->face_no.data();
    const int *dot_yes = ss->dot_yes.data();
    const int *dot_no = ss->dot_no.data();
    int diff = DIFF_MAX;
    auto note = [&diff](int d) {
        if (d < diff)
            diff = d;
    };

    for (int fi = ss->lds_face_dirty.next(0); fi >= 0; fi = ss->lds_face_dirty.next(fi + 1)) {
        ss->lds_face_dirty.remove(fi);
        if (face_solved[fi])
            continue;
        int c = ss->clues[fi];
        if (c < 0)
            continue;
        int N = face_start[fi + 1] - face_start[fi];
        if (N - face_yes[fi] - face_no[fi] < 2)
            continue; /* every rule here needs two undecided edges */
        // Only one more line fits, so two equal edges cannot both be lines.
        if (face_yes[fi] + 1 == c && face_setall_identical(ss, fi, LINE_NO))
            note(DIFF_EASY);
        // Only one more edge may be off the loop. On a square with clue 3 and nothing ruled out
        // yet, two equal edges must both be lines.
        if (face_no[fi] + 1 == N - c && face_setall_identical(ss, fi, LINE_YES))
            note(DIFF_EASY);
        // Fetched again, as the two rules above may have set lines in this face.
        int yes = face_yes[fi], no = face_no[fi];
        // The extra steps keep the parity at 0 or 1 when there are more lines than the clue
        // allows: c = 1 with 2 lines gives -1, which becomes 1.
        note(parity_deductions(ss, &face_edges[face_start[fi]], N,
                               ((c - yes) % 2 + 2) % 2, N - yes - no));
        if (ss->solver_status == SOLVER_MISTAKE)
            return diff;
    }

    for (int di = ss->lds_dot_dirty.next(0); di >= 0; di = ss->lds_dot_dirty.next(di + 1)) {
        ss->lds_dot_dirty.remove(di);
        const int *de = &dot_edges[dot_start[di]];
        const int *ds = &dot_slots[dot_start[di]];
        int N = dot_start[di + 1] - dot_start[di];
        if (N - dot_yes[di] - dot_no[di] < 2)
            continue; /* every rule here needs two undecided edges */
        for (int k = 0; k < N; k++) {
            int kprev = cyc(k, N - 1, N);
            int a = de[kprev], b = de[k];
            if (lines[a] != LINE_UNKNOWN || lines[b] != LINE_UNKNOWN)
                continue;
            int slot = ds[kprev];
            int ia, ib;
            int ca = canon(ss->linedsf.data(), a, &ia);
            int cb = canon(ss->linedsf.data(), b, &ib);
            // Opposite edges have exactly one line between them, so both corner bits hold. The
            // next branch is the same step the other way round.
            if (ca == cb && ia != ib) {
                bool nb = set_dline_bit(ss, slot, DL_AT_LEAST_ONE);
                nb |= set_dline_bit(ss, slot, DL_AT_MOST_ONE);
                if (nb)
                    note(DIFF_NORMAL);
            } else if ((dlines[slot] & (DL_AT_LEAST_ONE | DL_AT_MOST_ONE)) ==
                       (DL_AT_LEAST_ONE | DL_AT_MOST_ONE)) {
                if (merge_lines(ss, a, b, 1))
                    note(DIFF_HARD);
            }
        }
        int yes = dot_yes[di], no = dot_no[di];
        // A dot has 0 or 2 lines, an even number, so its undecided edges have the same parity as
        // the lines already there.
        note(parity_deductions(ss, de, N, yes % 2, N - yes - no));
        if (ss->solver_status == SOLVER_MISTAKE)
            return diff;
    }

    /* Spread known values through the classes. */
    for (int i = ss->lds_edge_dirty.next(0); i >= 0; i = ss->lds_edge_dirty.next(i + 1)) {
        ss->lds_edge_dirty.remove(i);
        int inv;
        int r = canon(ss->linedsf.data(), i, &inv);
        // A root has nobody to compare with. Its value reaches the others through their own marks,
        // which solver_set_line sets when the root is decided.
        if (r == i)
            continue;
        int lr = lines[r], li = lines[i];
        if (lr != LINE_UNKNOWN) {
            int want = inv ? OPP(lr) : lr;
            if (li == LINE_UNKNOWN) {
                solver_set_line(ss, i, want);
                note(DIFF_EASY);
            } else if (li != want) {
                ss->solver_status = SOLVER_MISTAKE;
                return diff;
            }
        } else if (li != LINE_UNKNOWN) {
            // Passes the value up to the root, which marks the whole class. Members ahead of i are
            // met by this same walk, and those behind it on the next call.
            solver_set_line(ss, r, inv ? OPP(li) : li);
            note(DIFF_EASY);
        }
    }
    return diff;
}

// Looks at the loop as a whole: it recognises the finished loop and rules out edges that would
// close one too early. Classes in dotdsf are sets of dots connected by lines.
int loop_deductions(solver_state *ss)
{
    const solver_grid *sg = ss->sg;
    const char *lines = ss->lines.data();
    const int *edge_dots = sg->edge_dots.data();
    const int *edge_faces = sg->edge_faces.data();
    const int *face_yes = ss->face_yes.data();
    int *dsf = ss->dotdsf.data();
    char *joined = ss->dot_joined.data();
    int edgecount = 0;
    for (int i = 0; i < sg->num_edges; i++) {
        if (lines[i] != LINE_YES)
            continue;
        edgecount++;
        if (joined[i])
            continue; /* joined by an earlier call */
        joined[i] = 1;
        int a = edge_dots[2 * i], b = edge_dots[2 * i + 1];
        int ia, ib;
        int ra = canon(dsf, a, &ia), rb = canon(dsf, b, &ib);
        if (ra != rb)
            merge_roots(dsf, ra, ia, rb, ib, 0);
    }

    int clues = 0, satclues = 0, sm1clues = 0;
    for (int i = 0; i < sg->num_faces; i++) {
        int c = ss->clues[i];
        if (c < 0)
            continue;
        // Counts clues already met and clues one line short; the closing test below needs both
        // numbers.
        clues++;
        if (face_yes[i] == c)
            satclues++;
        else if (face_yes[i] == c - 1)
            sm1clues++;
    }

    // With a single class, 'shortest' is its number of dots. An open path has one edge fewer than
    // dots and a closed loop has as many: five edges over six dots are open, six are closed.
    int shortest = sg->num_dots, classes = 0;
    for (int i = 0; i < sg->num_dots; i++) {
        if (!(dsf[i] & 2))
            continue; /* not a class root */
        int len = dsf[i] >> 2;
        if (len >= 2) {
            classes++;
            if (len < shortest)
                shortest = len;
        }
    }

    /* Two separate single edges also have as many edges as the smaller
     * class has dots; only one class of loop edges can be the loop. */
    if (satclues == clues && edgecount == shortest && classes == 1) {
        ss->solver_status = SOLVER_SOLVED;
        return DIFF_EASY;
    }

    bool progress = false;
    for (int i = 0; i < sg->num_edges; i++) {
        if (lines[i] != LINE_UNKNOWN)
            continue;
        // Both ends already connected by lines means that this edge would complete a circle.
        int ca = canon(dsf, edge_dots[2 * i]);
        if (ca != canon(dsf, edge_dots[2 * i + 1]))
            continue;
        /* This edge would close a loop. That is only right if the loop
         * holds every loop edge and meets every clue. */
        if ((dsf[ca] >> 2) == edgecount + 1) {
            int sm1_near = 0;
            for (int s = 0; s < 2; s++) {
                int fi = edge_faces[(2 * i + s)];
                if (fi < 0)
                    continue;
                int c = ss->clues[fi];
                if (c >= 0 && face_yes[fi] == c - 1)
                    sm1_near++;
            }
            // Closing the loop here finishes the puzzle when each clue that is one short borders
            // this edge and the other clues are met. The edge was not forced, though, as another
            // loop might go on without it, so the status is SOLVER_AMBIGUOUS and not
            // SOLVER_SOLVED.
            if (sm1_near == sm1clues && satclues + sm1clues == clues) {
                solver_set_line(ss, i, LINE_YES);
                ss->solver_status = SOLVER_AMBIGUOUS;
                return DIFF_EASY;
            }
        }
        // Closing now would leave lines outside the loop or a clue unmet.
        progress |= solver_set_line(ss, i, LINE_NO);
    }
    return progress ? DIFF_EASY : DIFF_MAX;
}

typedef int (*solver_fn)(solver_state *);
const solver_fn solver_fns[] = {
    trivial_deductions, dline_deductions, linedsf_deductions, loop_deductions,
};
// The lowest level at which each routine may run, in the order of solver_fns. The two lists must
// be kept in step.
const int solver_diffs[] = {DIFF_EASY, DIFF_NORMAL, DIFF_HARD, DIFF_EASY};
const int NUM_SOLVER_FNS = (int)(sizeof(solver_fns) / sizeof(*solver_fns));

/* One solving run from the given position (every line undecided). */
void solve_game_rec(solver_state *ss)
{
    // Together these remember how hard the last progress was and which routine made it, so that
    // the next round can skip routines that cannot profit from it.
    int threshold_diff = 0, threshold_index = 0, i = 0;
    while (i < NUM_SOLVER_FNS) {
        if (ss->solver_status == SOLVER_MISTAKE || ss->solver_status == SOLVER_SOLVED ||
            ss->solver_status == SOLVER_AMBIGUOUS)
            break;
        // After progress, a routine is skipped if it both stands before the one that succeeded and
        // is easier than what was found. When linedsf_deductions returns DIFF_HARD it has only
        // joined classes, which the first two routines do not read, so they are passed over; after
        // DIFF_EASY everything runs again.
        if ((solver_diffs[i] >= threshold_diff || i >= threshold_index) &&
            solver_diffs[i] <= ss->diff) {
            int ret = solver_fns[i](ss);
            if (ret != DIFF_MAX) {
                threshold_diff = ret;
                threshold_index = i;
                i = 0;
                continue;
            }
        }
        i++;
    }
    // Once the loop is closed the leftover edges cannot be on it. They are written directly,
    // without updating the counts, which is only possible because no rule runs after this.
    if (ss->solver_status == SOLVER_SOLVED || ss->solver_status == SOLVER_AMBIGUOUS)
        for (char &l : ss->lines)
            if (l == LINE_UNKNOWN)
                l = LINE_NO;
}

// Each run has a state of its own; only the memos inside sg last beyond it. Pass a null lines_out
// when the status is all that matters.
int solver_run(const solver_grid *sg, const signed char *clues, const char *lines, int diff,
               std::vector<char> *lines_out)
{
    solver_state ss;
    new_solver_state(&ss, sg, clues, lines, diff);
    solve_game_rec(&ss);
    if (lines_out)
        *lines_out = ss.lines;
    return ss.solver_status;
}

// True only if the rules up to 'diff' reach the solution by themselves. An incomplete or ambiguous
// result counts as false, and a contradiction cannot arise from clues taken from a real loop.
bool game_has_unique_soln(const solver_grid *sg, const signed char *clues,
                          const char *lines, int diff)
{
    int status = solver_run(sg, clues, lines, diff, nullptr);
    assert(status != SOLVER_MISTAKE && "sstate_new->solver_status != SOLVER_MISTAKE");
    return status == SOLVER_SOLVED;
}

}  // namespace

// Solves one position and returns the solver status. lines_out must have room for one char per
// edge; it is filled even when the solver gets stuck, with undecided edges left as they are.
int ringpath_solve(const grid *g, const signed char *clues, const char *lines, int diff,
                   char *lines_out)
{
    solver_grid sg;
    build_solver_grid(&sg, g);
    std::vector<char> out;
    int status = solver_run(&sg, clues, lines, diff, &out);
    std::memcpy(lines_out, out.data(), out.size());
    return status;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

namespace {

// The loop is the border between the white and the black region. Grey faces are not assigned yet,
// and the outside of the grid counts as black.
enum { FACE_WHITE, FACE_GREY, FACE_BLACK };

struct face_score {
    int index;
    // Minus the number of edges the face shares with that colour, so the face with the fewest
    // comes first.
    int white_score, black_score;
    unsigned long random;
};

// Orders by score, highest first, then by the random number. The index comes last so that two
// different faces never compare as equal, which the tree would take for a duplicate.
int white_sort_cmpfn(void *av, void *bv)
{
    const face_score *a = static_cast<const face_score *>(av);
    const face_score *b = static_cast<const face_score *>(bv);
    if (a->white_score != b->white_score)
        return a->white_score > b->white_score ? -1 : 1;
    if (a->random != b->random)
        return a->random < b->random ? -1 : 1;
    if (a->index != b->index)
        return a->index < b->index ? -1 : 1;
    return 0;
}

int black_sort_cmpfn(void *av, void *bv)
{
    const face_score *a = static_cast<const face_score *>(av);
    const face_score *b = static_cast<const face_score *>(bv);
    if (a->black_score != b->black_score)
        return a->black_score > b->black_score ? -1 : 1;
    if (a->random != b->random)
        return a->random < b->random ? -1 : 1;
    if (a->index != b->index)
        return a->index < b->index ? -1 : 1;
    return 0;
}

inline int colour_of(const grid *g, const std::vector<int> &colours, const grid_face *f)
{
    return f ? colours[(size_t)face_index(g, f)] : FACE_BLACK;
}

// May return null, for an edge on the border of the grid; colour_of reads that as black.
const grid_face *across(const grid_edge *e, const grid_face *f)
{
    return e->face_a == f ? e->face_b : e->face_a;
}

/* Whether the face may take the colour without splitting either colour's
 * region or closing one round the other: it must touch the colour across
 * an edge, and the colour must occupy one unbroken stretch of the ring of
 * faces around it. */
bool can_colour_face(const grid *g, const std::vector<int> &colours,
                     const grid_face *f, int colour)
{
    bool touches = false;
    for (int k = 0; k < f->order && !touches; k++)
        touches = colour_of(g, colours, across(f->edges[k], f)) == colour;
    if (!touches)
        return false;

    // Counts how often the ring of surrounding faces switches between having the colour and not
    // having it.
    int changes = 0;
    int first = -1, prev = -1;
    for (int k = 0; k < f->order; k++) {
        const grid_dot *d = f->dots[k];
        int j;
        for (j = 0; j < d->order; j++)
            if (d->faces[j] == f)
                break;
        assert(j < d->order);
        // Starts at 1 to leave out the face itself. A neighbour that shares an edge can turn up at
        // both of that edge's dots, but seeing the same face twice in a row adds no change.
        for (int t = 1; t < d->order; t++) {
            int in = colour_of(g, colours, d->faces[(j + t) % d->order]) == colour;
            if (first < 0)
                first = in;
            else if (in != prev)
                changes++;
            prev = in;
        }
    }
    // Compares the end of the ring with its start, as the two are next to each other.
    if (first >= 0 && prev != first)
        changes++;
    // One stretch of the colour gives exactly two changes. None means that the ring is all one
    // colour, and four means two separate stretches, which this face would join into a closed
    // band.
    return changes == 2;
}

int face_num_neighbours(const grid *g, const std::vector<int> &colours,
                        const grid_face *f, int colour)
{
    // Counts shared edges, so a neighbour met along two edges counts twice; an edge on the border
    // of the grid counts for black.
    int n = 0;
    for (int k = 0; k < f->order; k++) {
        const grid_face *o = across(f->edges[k], f);
        if (o ? colours[(size_t)face_index(g, o)] == colour : colour == FACE_BLACK)
            n++;
    }
    return n;
}

/* Draws a random single loop and writes every face's clue. */
void add_full_clues(const grid *g, signed char *clues, random_state *rs)
{
    int nf = g->num_faces;
    std::vector<int> colours((size_t)nf, FACE_GREY);
    std::vector<face_score> scores((size_t)nf);
    std::vector<char> in_white((size_t)nf, 0), in_black((size_t)nf, 0);
    for (int i = 0; i < nf; i++) {
        scores[(size_t)i].index = i;
        scores[(size_t)i].white_score = scores[(size_t)i].black_score = 0;
        scores[(size_t)i].random = random_bits(rs, 31);
    }
    // White grows from this one face. Black needs no first face, as the outside already counts as
    // black.
    colours[(size_t)random_upto(rs, (unsigned long)nf)] = FACE_WHITE;

    tree234 *lightable = newtree234(white_sort_cmpfn);
    tree234 *darkable = newtree234(black_sort_cmpfn);

    // Brings one face's place in both trees up to date with the present colours. It must be called
    // again whenever a face in the ring around it changes colour.
    auto evaluate = [&](int i) {
        face_score *fs = &scores[(size_t)i];
        // The trees find elements by comparing scores, so the face has to come out before its
        // score changes.
        if (in_white[(size_t)i]) {
            del234(lightable, fs);
            in_white[(size_t)i] = 0;
        }
        if (in_black[(size_t)i]) {
            del234(darkable, fs);
            in_black[(size_t)i] = 0;
        }
        if (colours[(size_t)i] != FACE_GREY)
            return;
        const grid_face *f = &g->faces[i];
        if (can_colour_face(g, colours, f, FACE_WHITE)) {
            // The negative count puts faces with few white neighbours first, so that regions grow
            // as thin branches and the loop winds.
            fs->white_score = -face_num_neighbours(g, colours, f, FACE_WHITE);
            add234(lightable, fs);
            in_white[(size_t)i] = 1;
        }
        if (can_colour_face(g, colours, f, FACE_BLACK)) {
            fs->black_score = -face_num_neighbours(g, colours, f, FACE_BLACK);
            add234(darkable, fs);
            in_black[(size_t)i] = 1;
        }
    };

    for (int i = 0; i < nf; i++)
        evaluate(i);

    while (count234(lightable) > 0) {
        face_score *fw = static_cast<face_score *>(index234(lightable, 0));
        face_score *fb = static_cast<face_score *>(index234(darkable, 0));
        int chosen;
        // An even chance picks which colour grows. White is also used when no face can turn black,
        // in which case fb is null.
        bool white = random_upto(rs, 2) == 1;
        if (white || !fb) {
            chosen = fw->index;
            colours[(size_t)chosen] = FACE_WHITE;
        } else {
            chosen = fb->index;
            colours[(size_t)chosen] = FACE_BLACK;
        }
        // The chosen face is no longer grey, so this only takes it out of the trees.
        evaluate(chosen);
        const grid_face *f = &g->faces[chosen];
        // Goes round the dots and not just the edges, because can_colour_face also looks at faces
        // that touch only at a corner.
        for (int k = 0; k < f->order; k++) {
            const grid_dot *d = f->dots[k];
            for (int j = 0; j < d->order; j++) {
                const grid_face *o = d->faces[j];
                if (o && colours[(size_t)face_index(g, o)] == FACE_GREY)
                    evaluate(face_index(g, o));
            }
        }
    }
    assert(count234(darkable) == 0 && "c_darkable == 0");
    freetree234(lightable);
    freetree234(darkable);

    /* Lengthen the loop: a face with exactly one neighbour of the other
     * colour goes over to it. */
    std::vector<int> order((size_t)nf);
    for (int i = 0; i < nf; i++)
        order[(size_t)i] = i;
    shuffle(order.data(), nf, sizeof(int), rs);
    bool changed;
    do {
        changed = false;
        for (int i : order) {
            int opp = colours[(size_t)i] == FACE_WHITE ? FACE_BLACK : FACE_WHITE;
            const grid_face *f = &g->faces[i];
            if (!can_colour_face(g, colours, f, opp))
                continue;
            // Such a face has one edge on the loop, and all its other edges take that one's place
            // once it changes sides. A square goes from 1 loop edge to 3, making the loop two
            // edges longer.
            if (face_num_neighbours(g, colours, f, opp) == 1) {
                colours[(size_t)i] = opp;
                changed = true;
            }
        }
    } while (changed);
    // A last pass flips about one in ten of the faces that may still change, for variety, without
    // asking whether the loop grows. The random number is drawn only for faces that pass the first
    // test.
    for (int i : order) {
        int opp = colours[(size_t)i] == FACE_WHITE ? FACE_BLACK : FACE_WHITE;
        if (can_colour_face(g, colours, &g->faces[i], opp) && random_upto(rs, 10) == 0)
            colours[(size_t)i] = opp;
    }

    // An edge is on the loop exactly when the faces on its two sides differ in colour, so the clue
    // is the number of such edges.
    for (int i = 0; i < nf; i++) {
        const grid_face *f = &g->faces[i];
        int n = 0;
        for (int k = 0; k < f->order; k++)
            if (colour_of(g, colours, across(f->edges[k], f)) != colours[(size_t)i])
                n++;
        assert(colours[(size_t)i] != FACE_GREY);
        clues[i] = (signed char)n;
    }
}

}  // namespace

// Writes a puzzle into 'clues', one per face and -1 where hidden, that the rules of level 'diff'
// solve and those of the level below do not. The same random state gives the same puzzle.
void ringpath_generate(const grid *g, int diff, random_state *rs, signed char *clues)
{
    const std::vector<char> lines((size_t)g->num_edges, LINE_UNKNOWN);
    std::vector<int> order((size_t)g->num_faces);
    // Built once and used for every run here, so the memos keep filling as clues are tried.
    solver_grid sg;
    build_solver_grid(&sg, g);

    for (;;) {
        // Draws new loops until one can be solved with every clue shown; taking clues away could
        // only make it harder.
        do {
            add_full_clues(g, clues, rs);
        } while (!game_has_unique_soln(&sg, clues, lines.data(), diff));

        // Put back in order before each shuffle, so that an attempt does not depend on the order
        // left by the one before.
        for (int i = 0; i < g->num_faces; i++)
            order[(size_t)i] = i;
        shuffle(order.data(), g->num_faces, sizeof(int), rs);
        // Tries each clue once in random order and puts it back when the solver needs it. One pass
        // is enough, because a clue needed now stays needed when there are fewer others.
        for (int i : order) {
            signed char saved = clues[i];
            clues[i] = -1;
            if (!game_has_unique_soln(&sg, clues, lines.data(), diff))
                clues[i] = saved;
        }

        // Throws the puzzle away and starts from a new loop when the next lower level already
        // solves it. The lowest level has none below it, so the test is skipped there.
        if (diff > DIFF_EASY && game_has_unique_soln(&sg, clues, lines.data(), diff - 1))
            continue;   /* too easy for the difficulty asked for */
        break;
    }
}

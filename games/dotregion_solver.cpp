/*
 * dotregion_solver.cpp: Dotregion's solver and generator (see
 * dotregion_solver.h).
 *
 * The solver ties tiles to dots by three rules (an edge between a tile and
 * its opposite's neighbour, a tile with one possible dot, the region a dot
 * can reach) and, at Unreasonable, guesses a tie and solves on. The
 * generator grows regions from random dots and keeps a board whose
 * difficulty is the one asked for.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "orvanix.h"
#include "dotregion_solver.h"

namespace dotregion_grid {

/* ---------------------------------------------------------------------- */
/* Solver.                                                                */

static int solver_add_assoc(game_state *state, space *tile, int dx, int dy)
{
    assert(tile->type == s_tile);
    space *dot = sp(state, dx, dy);
    space *opp = space_opposite_dot(state, tile, dot);
    // A tile already tied is never handed to another dot: the same dot again is no change, a
    // different one is a contradiction. The 0 lets the sweeps notice when progress has stopped.
    if (tile->flags & SPACE_ASSOC)
        return tied_to(tile, dot) ? 0 : -1;
    if (!opp)
        return -1;
    // Both refusals come before the first tie, so -1 leaves the position as it was and never half
    // a pair tied.
    if (!free_for(opp, dot))
        return -1;
    add_assoc(state, tile, dot);
    // With the dot at the tile's own centre the tile is its own opposite and was tied just above.
    // Untying first keeps it from being tied twice, which would upset assoc_count, the region size
    // the generator computes with.
    if (opp->flags & SPACE_ASSOC)
        remove_assoc(state, opp);
    add_assoc(state, opp, dot);
    return 1;
}

// The 3 x 3 block round the dot holds one tile for a dot on a tile, two for an edge and four for a
// vertex. Ties made before a failure stay in place, so after -1 the position must be dropped or
// restored.
int solver_obvious_dot(game_state *state, space *dot)
{
    int ret = 0;
    for (int dx = -1; dx <= 1; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            space *t = sp_or_null(state, dot->x + dx, dot->y + dy);
            if (!t || t->type != s_tile)
                continue;
            int r = solver_add_assoc(state, t, dot->x, dot->y);
            if (r < 0)
                return -1;
            if (r > 0)
                ret = 1;
        }
    }
    return ret;
}

namespace {

// Passed down through the whole solve, guesses included. marked has to name each tile carrying
// SPACE_SCRATCH, because the flags are cleared from this list and not by scanning the grid.
struct solver_ctx {
    std::vector<int> scratch;     /* pairs of space indices */
    std::vector<int> marked;      /* tiles marked scratch by the last flood */
};

} // namespace

// Works in two steps: an unset edge between tiles of different dots is set, then a set edge is
// mirrored through the dot of each tied neighbour. It gives -1 when the mirror image cannot exist.
static int solver_lines_opposite_cb(game_state *state, space *edge)
{
    space *tiles[2] = {nullptr, nullptr};
    // An odd x means a horizontal edge, with its tiles above and below. On the frame one of the
    // two stays null.
    if (edge->x & 1) {
        tiles[0] = sp_or_null(state, edge->x, edge->y - 1);
        tiles[1] = sp_or_null(state, edge->x, edge->y + 1);
    } else {
        tiles[0] = sp_or_null(state, edge->x - 1, edge->y);
        tiles[1] = sp_or_null(state, edge->x + 1, edge->y);
    }
    int ret = 0;
    if (!(edge->flags & SPACE_EDGE_SET)) {
        if (tiles[0] && tiles[1] && (tiles[0]->flags & SPACE_ASSOC) &&
            (tiles[1]->flags & SPACE_ASSOC) &&
            (tiles[0]->dotx != tiles[1]->dotx || tiles[0]->doty != tiles[1]->doty)) {
            edge->flags |= SPACE_EDGE_SET;
            ret = 1;
        } else {
            return 0;
        }
    }
    for (space *t : tiles) {
        if (!t || !(t->flags & SPACE_ASSOC))
            continue;
        space *dot = sp(state, t->dotx, t->doty);
        space *opp = space_opposite_dot(state, t, dot);
        if (!opp)
            return -1;
        // Reflection reverses the offset from tile to edge. With a dot at (4,3), tile (3,3) has
        // its opposite at (5,3), and its wall at (2,3) gives x = 5 + (3 - 2) = 6, so edge (6,3) is
        // set.
        space *e2 = sp_or_null(state, opp->x + (t->x - edge->x), opp->y + (t->y - edge->y));
        if (!e2 || e2->type != s_edge)
            return -1;
        if (!(e2->flags & SPACE_EDGE_SET)) {
            e2->flags |= SPACE_EDGE_SET;
            ret = 1;
        }
    }
    return ret;
}

// Ties an untied tile when each side is either a set edge or leads to a tile of one and the same
// dot. A single open side towards an untied tile or a second dot leaves the matter undecided and
// gives 0.
static int solver_spaces_oneposs_cb(game_state *state, space *tile)
{
    if (tile->flags & SPACE_ASSOC)
        return 0;
    static const int dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    int nedges = 0, dotx = -1, doty = -1;
    for (const auto &d : dirs) {
        space *e = sp(state, tile->x + d[0], tile->y + d[1]);
        if (e->flags & SPACE_EDGE_SET) {
            nedges++;
            continue;
        }
        space *nb = sp_or_null(state, tile->x + 2 * d[0], tile->y + 2 * d[1]);
        if (!nb || !(nb->flags & SPACE_ASSOC))
            return 0;
        if (dotx == -1) {
            dotx = nb->dotx;
            doty = nb->doty;
        } else if (dotx != nb->dotx || doty != nb->doty) {
            return 0;
        }
    }
    // A walled-in tile needs a dot of its own, and solver_obvious_dot would have tied it before
    // the sweeps, so an untied one is a contradiction. Past this test some side was open, so dotx
    // and doty are set.
    if (nedges == 4)
        return -1;
    return solver_add_assoc(state, tile, dotx, doty);
}

// Floods outwards from the dot over mirrored pairs of tiles, stopping at set edges and at pairs
// another dot has a share in. Untied tiles reached get SPACE_REACHABLE and the dot's coordinates;
// a second dot arriving adds SPACE_MULTIPLE. The verdict is complete only after all dots were
// flooded.
static void solver_expand_fromdot(game_state *state, space *dot, solver_ctx &ctx)
{
    for (int i : ctx.marked)
        state->grid[i].flags &= ~SPACE_SCRATCH;
    ctx.marked.clear();

    space *t1, *t2;
    // The flood starts from one mirrored pair, the same tile twice for a dot on a tile. For a
    // vertex one diagonal pair will do, as the other two tiles are its neighbours.
    if (dot->type == s_tile) {
        t1 = t2 = dot;
    } else if (dot->type == s_edge && (dot->x & 1)) {
        t1 = sp(state, dot->x, dot->y - 1);
        t2 = sp(state, dot->x, dot->y + 1);
    } else if (dot->type == s_edge) {
        t1 = sp(state, dot->x - 1, dot->y);
        t2 = sp(state, dot->x + 1, dot->y);
    } else {
        t1 = sp(state, dot->x - 1, dot->y - 1);
        t2 = sp(state, dot->x + 1, dot->y + 1);
    }
    assert((t1->flags & SPACE_ASSOC) && (t2->flags & SPACE_ASSOC));

    auto mark = [&](space *t) {
        if (!(t->flags & SPACE_SCRATCH)) {
            t->flags |= SPACE_SCRATCH;
            ctx.marked.push_back((int)(t - state->grid));
        }
    };
    mark(t1);
    mark(t2);
    ctx.scratch.clear();
    ctx.scratch.push_back((int)(t1 - state->grid));
    ctx.scratch.push_back((int)(t2 - state->grid));

    static const int dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // The list is queue and result in one and grows during the loop, so it is walked by index.
    // Only the first of a pair is expanded: the second's neighbours are the mirror images of the
    // first's and come in as opposites.
    for (size_t k = 0; k < ctx.scratch.size(); k += 2) {
        space *t = &state->grid[ctx.scratch[k]];
        for (const auto &d : dirs) {
            space *e = sp(state, t->x + d[0], t->y + d[1]);
            if (e->flags & SPACE_EDGE_SET)
                continue;
            space *nb = sp_or_null(state, t->x + 2 * d[0], t->y + 2 * d[1]);
            if (!nb || (nb->flags & SPACE_SCRATCH))
                continue;
            space *opp = space_opposite_dot(state, nb, dot);
            /* A pair is always marked together, so only a tile whose
             * opposite falls off the grid is marked alone; the test keeps
             * a hand-made position from tripping over that. */
            if (!opp || (opp->flags & SPACE_SCRATCH)) {
                mark(nb);
                continue;
            }
            // A pair that fails is still marked, so it is not tested again from another side.
            if (free_for(nb, dot) && free_for(opp, dot)) {
                ctx.scratch.push_back((int)(nb - state->grid));
                ctx.scratch.push_back((int)(opp - state->grid));
            }
            mark(nb);
            mark(opp);
        }
    }

    for (int idx : ctx.scratch) {
        space *t = &state->grid[idx];
        if (t->flags & SPACE_ASSOC)
            continue;
        // The coordinates are compared as well, so one dot listing a tile twice does not pass for
        // two candidates. The first dot's coordinates are kept.
        if (t->flags & SPACE_REACHABLE) {
            if (t->dotx != dot->x || t->doty != dot->y)
                t->flags |= SPACE_MULTIPLE;
        } else {
            t->flags |= SPACE_REACHABLE;
            t->dotx = dot->x;
            t->doty = dot->y;
        }
    }
}

static int solver_state_inner(game_state *state, int maxdiff, solver_ctx &ctx);

// Picks one untied tile, tries each dot it could belong to and solves on, possibly guessing again.
// Afterwards the grid holds the first solution found, or the position as it was on entry when
// there was none.
static int solver_recurse(game_state *state, int maxdiff, solver_ctx &ctx)
{
    space *best = nullptr;
    int bestcount = 0;
    for (int y = 1; y < state->sy; y += 2) {
        for (int x = 1; x < state->sx; x += 2) {
            space *t = sp(state, x, y);
            if (t->flags & SPACE_ASSOC)
                continue;
            int n = 0;
            for (int d = 0; d < state->ndots; d++) {
                space *dot = &state->grid[state->dots[d]];
                space *opp = space_opposite_dot(state, t, dot);
                if (opp && free_for(opp, dot))
                    n++;
            }
            // The tile with the most candidate dots is taken, the first in row-major order among
            // equals. If no tile has a candidate, best stays null.
            if (n > bestcount) {
                bestcount = n;
                best = t;
            }
        }
    }
    if (!best)
        return DIFF_IMPOSSIBLE;

    const size_t n = (size_t)(state->sx * state->sy);
    std::vector<space> copy(state->grid, state->grid + n);
    std::vector<space> solution;
    int nsol = 0, result = -1;
    for (int d = 0; d < state->ndots; d++) {
        // Each guess starts from the saved position, because the previous one left its ties and
        // edges in the grid.
        std::copy(copy.begin(), copy.end(), state->grid);
        space *dot = &state->grid[state->dots[d]];
        space *opp = space_opposite_dot(state, best, dot);
        if (!opp || !free_for(opp, dot))
            continue;
        solver_add_assoc(state, best, dot->x, dot->y);
        int r = solver_state_inner(state, maxdiff, ctx);
        if (r != DIFF_IMPOSSIBLE) {
            nsol++;
            if (nsol == 1)
                solution.assign(state->grid, state->grid + n);
        }
        if (r == DIFF_AMBIGUOUS || r == DIFF_UNFINISHED) {
            result = r;
            break;
        }
        // Two different dots for the same tile that both lead to a finished board prove a second
        // solution, so the other dots need no trial.
        if (nsol == 2) {
            result = DIFF_AMBIGUOUS;
            break;
        }
    }
    // Here all candidates were tried. A single success means one solution that took a guess, even
    // if the inner solve reported DIFF_NORMAL.
    if (result < 0)
        result = nsol == 1 ? DIFF_UNREASONABLE : DIFF_IMPOSSIBLE;
    if (!solution.empty())
        std::copy(solution.begin(), solution.end(), state->grid);
    else
        std::copy(copy.begin(), copy.end(), state->grid);
    return result;
}

// Applies the rules until none changes anything, then guesses if maxdiff allows. Any progress
// leads back to the edge rule, so the flood over all dots runs only when the two local rules are
// stuck. The loop ends because edges and ties are only added.
static int solver_state_inner(game_state *state, int maxdiff, solver_ctx &ctx)
{
    for (int d = 0; d < state->ndots; d++) {
        space *dot = &state->grid[state->dots[d]];
        assert(dot->flags & SPACE_DOT);
        if (solver_obvious_dot(state, dot) < 0)
            return DIFF_IMPOSSIBLE;
    }

    const int sx = state->sx, sy = state->sy;
    /* Applies a rule to every space at x0, y0 and steps of two from
     * there, in row-major order: -1 as soon as one is impossible, else 1
     * when any changed. */
    auto sweep = [&](int x0, int y0, int (*rule)(game_state *, space *)) {
        int changed = 0;
        for (int y = y0; y < sy; y += 2)
            for (int x = x0; x < sx; x += 2) {
                int r = rule(state, sp(state, x, y));
                if (r < 0)
                    return -1;
                changed |= r;
            }
        return changed;
    };
    for (;;) {
        int r, changed = 0;
        // Vertical edges have even x and odd y, horizontal ones the reverse, hence the two
        // starting points.
        int vertical = sweep(0, 1, solver_lines_opposite_cb);
        if (vertical < 0)
            return DIFF_IMPOSSIBLE;
        int horizontal = sweep(1, 0, solver_lines_opposite_cb);
        if (horizontal < 0)
            return DIFF_IMPOSSIBLE;
        if (vertical || horizontal)
            continue;

        changed = sweep(1, 1, solver_spaces_oneposs_cb);
        if (changed < 0)
            return DIFF_IMPOSSIBLE;
        if (changed)
            continue;

        for (int y = 1; y < sy; y += 2)
            for (int x = 1; x < sx; x += 2)
                sp(state, x, y)->flags &= ~(SPACE_REACHABLE | SPACE_MULTIPLE);
        for (int d = 0; d < state->ndots; d++)
            solver_expand_fromdot(state, &state->grid[state->dots[d]], ctx);
        // Each flood clears only its predecessor's flags. Those of the last one must go too, or
        // solver_recurse would save them in its copy, where no list names them.
        for (int i : ctx.marked)
            state->grid[i].flags &= ~SPACE_SCRATCH;
        ctx.marked.clear();

        for (int y = 1; y < sy; y += 2)
            for (int x = 1; x < sx; x += 2) {
                space *t = sp(state, x, y);
                if (t->flags & SPACE_ASSOC)
                    continue;
                if (!(t->flags & SPACE_REACHABLE))
                    return DIFF_IMPOSSIBLE;
                if (t->flags & SPACE_MULTIPLE)
                    continue;
                // A tie made here also ties the opposite tile, which the loop then skips. Marks
                // may be out of date by now, but solver_add_assoc still refuses an opposite that
                // has been taken.
                r = solver_add_assoc(state, t, t->dotx, t->doty);
                if (r < 0)
                    return DIFF_IMPOSSIBLE;
                changed |= r;
            }
        if (!changed)
            break;
    }

    if (check_complete(state, nullptr))
        return DIFF_NORMAL;
    if (maxdiff == DIFF_NORMAL)
        return DIFF_UNFINISHED;
    int r = solver_recurse(state, maxdiff, ctx);
    return r;
}

// Every result, failures included, passes through the clean-up, so the caller gets a grid without
// the solver's temporary marks.
int solver_state(game_state *state, int maxdiff)
{
    solver_ctx ctx;
    ctx.scratch.reserve((size_t)(state->sx * state->sy));
    int r = solver_state_inner(state, maxdiff, ctx);
    /* The reachability marks reuse the tie coordinates of untied tiles. */
    for (int i = 0; i < state->sx * state->sy; i++) {
        space *s = &state->grid[i];
        s->flags &= ~(SPACE_SCRATCH | SPACE_REACHABLE | SPACE_MULTIPLE);
        if (s->type == s_tile && !(s->flags & SPACE_ASSOC))
            s->dotx = s->doty = -1;
    }
    return r;
}

/* ---------------------------------------------------------------------- */
/* Generator.                                                             */

static bool dot_expand_or_move(game_state *state, space *dot, space **toadd, int nadd)
{
    assert(dot->flags & SPACE_DOT);

    // First choice: the dot stays and takes in the new tiles with their opposites, all of which
    // must be untied.
    bool expand = true;
    for (int i = 0; i < nadd; i++) {
        space *opp = space_opposite_dot(state, toadd[i], dot);
        if (!opp || (opp->flags & SPACE_ASSOC))
            expand = false;
    }
    if (expand) {
        for (int i = 0; i < nadd; i++) {
            space *opp = space_opposite_dot(state, toadd[i], dot);
            if (!tied_to(toadd[i], dot))
                add_assoc(state, toadd[i], dot);
            if (!tied_to(opp, dot))
                add_assoc(state, opp, dot);
        }
        return true;
    }

    // Second choice: move the dot to the centre of the enlarged region. Symmetry makes the
    // region's coordinates sum to the dot's times its tile count. A one-tile region at (1,1)
    // taking in (3,1) gives x = (1 + 3) / 2 = 2 and y = (1 + 1) / 2 = 1, the edge (2,1).
    int nx = dot->x * dot->assoc_count, ny = dot->y * dot->assoc_count;
    for (int i = 0; i < nadd; i++) {
        nx += toadd[i]->x;
        ny += toadd[i]->y;
    }
    int den = dot->assoc_count + nadd;
    if (nx % den || ny % den)
        return false;
    nx /= den;
    ny /= den;
    space *newdot = sp(state, nx, ny);

    /* Check. The new centre must also be surrounded by the grown region:
     * a region that rings round another would otherwise be accepted and
     * fail the completion check of the finished layout. */
    const int total = state->sx * state->sy;
    auto in_block = [&](const space *t) {
        for (int i = 0; i < nadd; i++)
            if (toadd[i] == t)
                return true;
        return false;
    };
    if (newdot != dot && (newdot->flags & SPACE_DOT))
        return false;
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
            space *t = sp(state, nx + dx, ny + dy);
            if (t->type == s_tile && !tied_to(t, dot) && !in_block(t))
                return false;
        }
    // Across the new centre each old tile needs a partner that is untied or already in the region.
    // Untied partners are taken in below, so the region may gain more than the tiles in toadd.
    for (int i = 0; i < total; i++) {
        space *t = &state->grid[i];
        if (t->type != s_tile || !tied_to(t, dot))
            continue;
        space *opp = space_opposite_dot(state, t, newdot);
        if (!opp || ((opp->flags & SPACE_ASSOC) && !tied_to(opp, dot)))
            return false;
    }
    for (int i = 0; i < nadd; i++) {
        space *opp = space_opposite_dot(state, toadd[i], newdot);
        if (!opp || ((opp->flags & SPACE_ASSOC) && !tied_to(opp, dot)))
            return false;
    }

    /* Apply. */
    for (int i = 0; i < nadd; i++)
        add_assoc(state, toadd[i], dot);
    // The new tiles were tied to the old dot so that the loop below moves them with the rest; it
    // knows them by these old coordinates.
    int odx = dot->x, ody = dot->y;
    remove_dot(dot);
    add_dot(newdot);
    int changed = 0;
    for (int i = 0; i < total; i++) {
        space *t = &state->grid[i];
        if (t->type != s_tile || !(t->flags & SPACE_ASSOC) || t->dotx != odx || t->doty != ody)
            continue;
        /* The old dot's count no longer matters: it is no dot now. */
        t->flags &= ~SPACE_ASSOC;
        t->dotx = t->doty = -1;
        add_assoc(state, t, newdot);
        space *opp = space_opposite_dot(state, t, newdot);
        // The partner may still wait under the old dot. Moving it now changes its coordinates, so
        // the loop will not handle it a second time.
        if ((opp->flags & SPACE_ASSOC) && opp->dotx == odx && opp->doty == ody) {
            opp->flags &= ~SPACE_ASSOC;
            opp->dotx = opp->doty = -1;
        }
        if (!tied_to(opp, newdot))
            add_assoc(state, opp, newdot);
        changed = 1;
    }
    assert(changed == 1);
    return true;
}

// Offers the tile s, or the two tiles beside the edge s, to the regions bordering them, in random
// order, until one accepts. False means the layout is unchanged.
static bool generate_try_block(game_state *state, random_state *rs, space *s, int maxsz)
{
    space *block[2];
    int nadd;
    if (s->type == s_tile) {
        block[0] = s;
        nadd = 1;
    } else {
        int x1, y1, x2, y2;
        if (s->x & 1) {
            x1 = x2 = s->x;
            y1 = s->y - 1;
            y2 = s->y + 1;
        } else {
            y1 = y2 = s->y;
            x1 = s->x - 1;
            x2 = s->x + 1;
        }
        if (!in_grid(state, x1, y1) || !in_grid(state, x2, y2))
            return false;
        block[0] = sp(state, x1, y1);
        block[1] = sp(state, x2, y2);
        nadd = 2;
    }
    assert(nadd < 4);
    for (int i = 0; i < nadd; i++)
        if (block[i]->flags & SPACE_ASSOC)
            return false;

    int minx = block[0]->x, maxx = block[nadd - 1]->x;
    int miny = block[0]->y, maxy = block[nadd - 1]->y;
    int outside[8], nout = 0;
    auto add_out = [&](int x, int y) {
        if (in_grid(state, x, y)) {
            assert(nout < 8);
            outside[nout++] = y * state->sx + x;
        }
    };
    for (int x = minx; x <= maxx; x += 2) {
        add_out(x, miny - 2);
        add_out(x, maxy + 2);
    }
    for (int y = miny; y <= maxy; y += 2) {
        add_out(minx - 2, y);
        add_out(maxx + 2, y);
    }
    shuffle(outside, nout, (int)sizeof(int), rs);
    for (int i = 0; i < nout; i++) {
        space *t = &state->grid[outside[i]];
        if (!(t->flags & SPACE_ASSOC))
            continue;
        space *dot = sp(state, t->dotx, t->doty);
        // The size is tested before growth, so the limit can be overshot: with maxsz 14, a region
        // of 13 may take a pair and its two opposites and reach 17.
        if (dot->assoc_count >= maxsz)
            continue;
        if (dot_expand_or_move(state, dot, block, nadd))
            return true;
    }
    return false;
}

static int isqrt(int n)
{
    int r = 0;
    while ((r + 1) * (r + 1) <= n)
        r++;
    return r;
}

// Visits each space once in random order, growing a neighbouring region if possible and otherwise
// considering a new dot. No tile ends up untied: one still untied on its turn has no dot on its
// rim, since that would have tied it, so it can take its own.
static void generate_pass(game_state *state, random_state *rs, int *scratch)
{
    const int sz = state->sx * state->sy;
    const int maxsz = 2 * isqrt(state->w * state->h);
    shuffle(scratch, sz, (int)sizeof(int), rs);
    for (int pos = 0; pos < sz * 100 / 100; pos++) {
        space *s = &state->grid[scratch[pos]];
        if ((s->type == s_tile || s->type == s_edge) && generate_try_block(state, rs, s, maxsz))
            continue;
        if (s->type == s_edge && (pos & 1))
            continue;
        // a and b reach to the outer rim of the tiles the dot would touch: 1 each way for a tile,
        // 2 across an edge, 2 both ways for a vertex.
        int a = 1, b = 1;
        if (s->type == s_edge && (s->x & 1))
            b = 2;
        else if (s->type == s_edge)
            a = 2;
        else if (s->type == s_vertex)
            a = b = 2;
        bool ok = true;
        for (int dx = -a; dx <= a && ok; dx++) {
            for (int dy = -b; dy <= b && ok; dy++) {
                space *t = sp_or_null(state, s->x + dx, s->y + dy);
                if (!t)
                    continue;
                if (t->flags & SPACE_ASSOC)
                    ok = false;
                if (t != s && (t->flags & SPACE_DOT))
                    ok = false;
                // Only a set edge strictly inside the block counts, as it would cut through the
                // new region. One on the rim merely borders it.
                if (std::abs(dx) < a && std::abs(dy) < b && (t->flags & SPACE_EDGE_SET))
                    ok = false;
            }
        }
        if (!ok)
            continue;
        add_dot(s);
        int ret = solver_obvious_dot(state, s);
        assert(ret != -1);
    }
}

static bool alike(const space *a, const space *b)
{
    if (!(a->flags & SPACE_ASSOC) && !(b->flags & SPACE_ASSOC))
        return true;
    return (a->flags & SPACE_ASSOC) && (b->flags & SPACE_ASSOC) && a->dotx == b->dotx &&
           a->doty == b->doty;
}

/* A copy holding only the dots (and the outer frame): the puzzle itself. */
static game_state *puzzle_only(const game_state *state)
{
    game_state *c = blank_game(state->w, state->h);
    // Ties and edges are left behind, as they would give the solver the answer. The frame comes
    // with the blank board.
    for (int y = 1; y < state->sy - 1; y++)
        for (int x = 1; x < state->sx - 1; x++)
            sp(c, x, y)->flags = sp(state, x, y)->flags & (SPACE_DOT | SPACE_DOT_BLACK);
    rebuild_dots(c);
    return c;
}

// Grows a random finished layout, grades it by solving a copy that has only its dots, and repeats
// until the grade is acceptable. The caller owns the result.
game_state *generate_board(int w, int h, int want, random_state *rs)
{
    game_state *state = blank_game(w, h);
    const int sz = state->sx * state->sy;
    std::vector<int> scratch((size_t)sz);
    for (int i = 0; i < sz; i++)
        scratch[(size_t)i] = i;

    for (int attempt = 1;; attempt++) {
        for (int y = 1; y < state->sy - 1; y++)
            for (int x = 1; x < state->sx - 1; x++) {
                space *s = sp(state, x, y);
                s->flags = 0;
                s->dotx = s->doty = -1;
                s->assoc_count = 0;
            }
        rebuild_dots(state);

        generate_pass(state, rs, scratch.data());

        // add_dot and remove_dot see only a space and not the list, so it is stale after the pass.
        rebuild_dots(state);
        for (int y = 1; y < state->sy; y += 2) {
            for (int x = 1; x < state->sx; x += 2) {
                space *t = sp(state, x, y);
                static const int dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                for (const auto &d : dirs) {
                    space *e = sp(state, x + d[0], y + d[1]);
                    space *nb = sp_or_null(state, x + 2 * d[0], y + 2 * d[1]);
                    if (!nb || !alike(t, nb))
                        e->flags |= SPACE_EDGE_SET;
                    else
                        e->flags &= ~SPACE_EDGE_SET;
                }
            }
        }
        bool cc = check_complete(state, nullptr);
        assert(cc);

        game_state *copy = puzzle_only(state);
        int diff = solver_state(copy, want);
        free_game(copy);
        assert(diff != DIFF_IMPOSSIBLE);
        if (diff == want)
            break;
        // The enum order makes anything above want, such as DIFF_AMBIGUOUS or DIFF_UNFINISHED,
        // unacceptable at any attempt. An easier board is refused up to attempt 49 and taken from
        // attempt 50, whatever the earlier attempts came out as.
        if (diff > want || attempt <= 49)
            continue;
        break;
    }

    return state;
}

}  // namespace dotregion_grid

/*
 * dotregion.cpp: divide the grid into regions, each symmetric under a half
 * turn about the one dot it holds.
 *
 * Everything works on a grid of spaces twice the puzzle's size plus one:
 * tiles at odd coordinates, edges between them, vertices at the corners
 * (dotregion_solver.h). A dot may sit on any interior space. The player
 * draws edges and may tie tiles to dots with arrows; a region that is
 * finished and correct is filled white or dark according to its dot. The
 * solver and the generator are in dotregion_solver.cpp.
 *
 * Parameters: "WxHdD": W and H the width and height in tiles ("W" alone
 * for a square); D the difficulty, 'n' Normal or 'u' Unreasonable (only in
 * the full form; left out: Normal).
 *
 * Description: the dots over the interior spaces in row-major order: 'a'
 * to 'y' skip 0 to 24 spaces and put a white dot on the next one, 'A' to
 * 'Y' the same with a black dot, 'z' skips 25 spaces.
 *
 * Moves: elements joined by ';', on space coordinates X,Y inside the
 * frame: "EX,Y" toggles an edge; "UX,Y" unties a tile; "MX,Y" toggles a
 * dot's hold; "AX,Y,DX,DY" (or 'a', from the solve) ties the tiles at and
 * around X,Y to the dot at DX,DY; "S" marks the solve as used.
 */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "difficulty_param.h"
#include "dsf.h"
#include "orvanix.h"
#include "dotregion_solver.h"

using namespace dotregion_grid;

// Three frames of FLASH_FRAME. game_redraw takes the region fills away in the first and third and
// shows them in the second, so a finished grid blinks twice.
#define FLASH_TIME 0.45F
#define FLASH_FRAME 0.15F

/* Beyond this the space grid and the generator's work grow past anything
 * a screen could show. */
#define MAX_TILES 10000
// These limits apply only when validate_params is asked for a full check, that is, when a puzzle
// must be generated. The error texts there spell out 25 and 15, so change them together with these
// numbers.
#define MAX_GEN_SIDE 25
#define MAX_GEN_SIDE_UNREASONABLE 15

// Indices into the palette that game_colours fills, three floats to a colour. NCOLOURS must stay
// last because it sizes that array.
enum {
    COL_BACKGROUND,
    COL_WHITEBG,
    COL_BLACKBG,
    COL_WHITEDOT,
    COL_BLACKDOT,
    COL_GRID,
    COL_EDGE,
    COL_ARROW,
    COL_CURSOR,
    NCOLOURS
};




// Indexed directly by the difficulty value in game_fetch_preset, so the order must follow the
// DIFF_ constants.
static const char *const dotregion_diffnames[] = {"Normal", "Unreasonable", "Impossible",
                                                  "Ambiguous", "Unfinished"};
static const char dotregion_diffchars[] = "nu";


// Plain values only: dup_flat_params copies this struct by its size, so a pointer member would end
// up shared between copies.
struct game_params {
    int w, h;
    int diff;
};


// What the player is doing but has not yet made a move of. drag_x and drag_y are pixels; the other
// coordinates are space coordinates. The src pair is where the drag began: the dot itself, or the
// tile whose arrow was picked up.
struct game_ui {
    bool dragging;
    int drag_x, drag_y;
    int drag_dot_x, drag_dot_y;
    int src_x, src_y;
    int cur_x, cur_y;
    bool cur_visible;
};

// What is on the screen now. game_redraw compares each tile with keys and arrows and repaints only
// those that differ. The two blitters hold the picture underneath the drag arrow and the cursor
// frame, and each saved flag says whether there is a picture to put back.
struct game_drawstate {
    bool started;
    int w, h;
    int tilesize;
    int *keys;      /* per tile; -1 until drawn */
    int *arrows;    /* per tile: the drawn arrow vector, two ints */
    int *colours;   /* per tile: the region colour of the last check */
    blitter *bl, *cur_bl;
    int bl_x, bl_y, cur_bl_x, cur_bl_y;
    bool bl_saved, cur_bl_saved;
};

/* ---------------------------------------------------------------------- */
/* Space grid.                                                            */

namespace dotregion_grid {


// True on the outer frame as well, unlike interior().
bool in_grid(const game_state *s, int x, int y)
{
    return x >= 0 && y >= 0 && x < s->sx && y < s->sy;
}

// Leaves out the outer frame. A space that passes has all eight neighbours in the grid, which
// execute_move relies on when it looks at the spaces around a position.
bool interior(const game_state *s, int x, int y)
{
    return x > 0 && y > 0 && x < s->sx - 1 && y < s->sy - 1;
}

// Row-major lookup without a bounds check: the caller must know that the coordinates are in the
// grid, or use sp_or_null. A const state still gives a writable space, since the grid hangs off a
// pointer.
space *sp(const game_state *s, int x, int y)
{
    return &s->grid[y * s->sx + x];
}

space *sp_or_null(const game_state *s, int x, int y)
{
    return in_grid(s, x, y) ? sp(s, x, y) : nullptr;
}

// A half turn about the dot takes p to 2 * dot - p: with the dot at x = 4, a space at x = 1 lands
// on x = 7. Twice the dot is even, so parity is kept and a tile maps to a tile, an edge to an
// edge. Null when the image falls outside the grid.
space *space_opposite_dot(const game_state *s, const space *sp0, const space *dot)
{
    return sp_or_null(s, 2 * dot->x - sp0->x, 2 * dot->y - sp0->y);
}

// The flag is tested first because dotx and doty mean something only while SPACE_ASSOC is set.
bool tied_to(const space *t, const space *dot)
{
    return (t->flags & SPACE_ASSOC) && t->dotx == dot->x && t->doty == dot->y;
}

/* Untied, or tied to the dot. */
bool free_for(const space *t, const space *dot)
{
    return !(t->flags & SPACE_ASSOC) || tied_to(t, dot);
}

// Keeps the dot's assoc_count equal to the number of spaces tied to it, so ties should be undone
// here and not by clearing the flag. Does nothing to an untied space.
void remove_assoc(const game_state *s, space *t)
{
    if (t->flags & SPACE_ASSOC) {
        space *dot = sp_or_null(s, t->dotx, t->doty);
        if (dot)
            dot->assoc_count--;
        t->flags &= ~SPACE_ASSOC;
        t->dotx = t->doty = -1;
    }
}

// The old tie goes first so that its dot's count drops. Tying again to the same dot therefore
// lowers the count and raises it back, leaving it unchanged.
void add_assoc(const game_state *s, space *t, space *dot)
{
    remove_assoc(s, t);
    t->flags |= SPACE_ASSOC;
    t->dotx = dot->x;
    t->doty = dot->y;
    dot->assoc_count++;
}

// The count starts at zero, so no space may be tied to this position yet. The state's dots list
// does not know of the new dot until rebuild_dots runs.
void add_dot(space *s)
{
    s->flags |= SPACE_DOT;
    s->assoc_count = 0;
}

// Clears the colour and the hold along with the dot. Spaces tied to it keep their ties, and the
// dots list keeps its entry until rebuild_dots runs.
void remove_dot(space *s)
{
    s->flags &= ~(SPACE_DOT | SPACE_DOT_BLACK | SPACE_DOT_HELD);
}

// Makes the dots list match the flags in the grid: one pass counts, the second stores grid indices
// in ascending order. Call it after dots are added or removed, since the completion check and the
// hint walk this list.
void rebuild_dots(game_state *s)
{
    int n = 0;
    for (int i = 0; i < s->sx * s->sy; i++)
        if (s->grid[i].flags & SPACE_DOT)
            n++;
    // The old list is freed here, so s->dots must be null or owned by this state alone.
    sfree(s->dots);
    // At least one element is asked for, so a grid without dots still gets a real array.
    s->dots = snewn(n > 0 ? n : 1, int);
    s->ndots = 0;
    for (int i = 0; i < s->sx * s->sy; i++)
        if (s->grid[i].flags & SPACE_DOT)
            s->dots[s->ndots++] = i;
}

// Builds a grid with no dots, no ties and no edges except the outer frame. The caller owns it and
// releases it with free_game.
game_state *blank_game(int w, int h)
{
    game_state *s = snew(game_state);
    s->w = w;
    s->h = h;
    s->sx = 2 * w + 1;
    s->sy = 2 * h + 1;
    s->grid = snewn(s->sx * s->sy, space);
    s->completed = s->solve_used = false;
    s->dots = nullptr;
    s->ndots = 0;
    for (int y = 0; y < s->sy; y++) {
        for (int x = 0; x < s->sx; x++) {
            space *p = sp(s, x, y);
            p->x = x;
            p->y = y;
            // The parity of the coordinates decides the type: (1,1) is a tile, (2,1) and (1,2) are
            // edges, (2,2) is a vertex.
            p->type = (x & 1) && (y & 1) ? s_tile : (x & 1) || (y & 1) ? s_edge : s_vertex;
            p->flags = 0;
            p->dotx = p->doty = -1;
            p->assoc_count = 0;
            // Frame edges are set from the start and stay set in play, because execute_move
            // refuses positions outside the interior.
            if (p->type == s_edge && !interior(s, x, y))
                p->flags |= SPACE_EDGE_SET;
        }
    }
    rebuild_dots(s);
    return s;
}

// A deep copy: the new state has its own grid and its own dots list.
game_state *dup_game(const game_state *state)
{
    game_state *s = snew(game_state);
    *s = *state;
    s->grid = snewn(s->sx * s->sy, space);
    std::memcpy(s->grid, state->grid, sizeof(space) * (size_t)(s->sx * s->sy));
    // The struct copy left this pointing at the list of the original. It must be cleared before
    // rebuild_dots, which would otherwise free that list.
    s->dots = nullptr;
    rebuild_dots(s);
    return s;
}

void free_game(game_state *state)
{
    sfree(state->dots);
    sfree(state->grid);
    sfree(state);
}

}  // namespace dotregion_grid

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *p = snew(game_params);
    p->w = p->h = 7;
    p->diff = DIFF_NORMAL;
    return p;
}

static const game_params dotregion_presets[] = {
    {7, 7, DIFF_NORMAL},
    {7, 7, DIFF_UNREASONABLE},
    {10, 10, DIFF_NORMAL},
    {15, 15, DIFF_NORMAL},
};

// Returns false past the end of the table, which is how the caller learns where the presets stop.
// The name and the parameters are fresh allocations handed to the caller.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(dotregion_presets) / sizeof(*dotregion_presets)))
        return false;
    game_params *p = snew(game_params);
    *p = dotregion_presets[i];
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%d %s", p->w, p->h, dotregion_diffnames[p->diff]);
    *name = dupstr(buf);
    *params = p;
    return true;
}

static void decode_params(game_params *params, const char *string)
{
    // Set before parsing, so that a string without a difficulty part means Normal whatever params
    // held before.
    params->diff = DIFF_NORMAL;
    read_difficulty(read_wxh(string, &params->w, &params->h), dotregion_diffchars,
                    &params->diff);
}

static char *encode_params(const game_params *params, bool full)
{
    return encode_wxh_difficulty(params->w, params->h, full, dotregion_diffchars,
                                 params->diff);
}

// The size takes rows 0 and 1, the difficulty row 2 and the end marker row 3. custom_params reads
// the rows by the same positions, so keep the two in step.
static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(4, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_choices("Difficulty", ":Normal:Unreasonable", params->diff);
    ret[3] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *p = snew(game_params);
    read_cfg_size(cfg, &p->w, &p->h);
    // Any choice but Unreasonable becomes Normal, so the assertion in validate_params holds for
    // parameters from the dialog.
    p->diff = cfg[2].ival == DIFF_UNREASONABLE ? DIFF_UNREASONABLE : DIFF_NORMAL;
    return p;
}

static const char *validate_params(const game_params *params, bool full)
{
    const char *err =
        check_grid_size(params->w, params->h, 3, MAX_TILES, "Width and height must both be at least 3");
    if (err)
        return err;
    assert(params->diff <= DIFF_UNREASONABLE);
    /* The generator's retries grow fast with the area, and faster at
     * Unreasonable; a description of a larger grid is still accepted. */
    if (full) {
        // Tested before the general limit, so that a 30x30 Unreasonable request is told about 15
        // and not about 25, which would still be refused.
        if (params->diff == DIFF_UNREASONABLE &&
            (params->w > MAX_GEN_SIDE_UNREASONABLE || params->h > MAX_GEN_SIDE_UNREASONABLE))
            return "Width and height must be at most 15 at Unreasonable difficulty";
        if (params->w > MAX_GEN_SIDE || params->h > MAX_GEN_SIDE)
            return "Width and height must be at most 25";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Completion check.                                                      */

bool dotregion_grid::check_complete(const game_state *state, int *colours)
{
    const int w = state->w, h = state->h;
    // Regions come from the edges alone: tiles with no edge drawn between them are merged, and the
    // ties of tiles to dots play no part. A region then has to pass four tests: a dot at its
    // centre, no other dot touching it, no loose edge inside, and a partner within the region for
    // each tile.
    std::vector<int> dsf((size_t)(w * h));
    dsf_init(dsf.data(), w * h);
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            if (i + 1 < w && !(sp(state, 2 * i + 2, 2 * j + 1)->flags & SPACE_EDGE_SET))
                dsf_merge(dsf.data(), j * w + i, j * w + i + 1);
            if (j + 1 < h && !(sp(state, 2 * i + 1, 2 * j + 2)->flags & SPACE_EDGE_SET))
                dsf_merge(dsf.data(), j * w + i, (j + 1) * w + i);
        }
    }

    // The box is in tile coordinates, the centre in space coordinates. Only the entry at a
    // region's root tile is filled in and consulted.
    struct region {
        int minx, maxx, miny, maxy;
        int cx, cy;
        bool valid;
        int colour;
    };
    // The box starts inside out, with the minimum at w or h and the maximum at -1, so the first
    // tile of a region sets all four sides.
    std::vector<region> regions((size_t)(w * h), region{w, -1, h, -1, 0, 0, true, 1});
    std::vector<int> root((size_t)(w * h));
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            int r = dsf_canonify(dsf.data(), j * w + i);
            root[(size_t)(j * w + i)] = r;
            region &g = regions[(size_t)r];
            g.minx = std::min(g.minx, i);
            g.maxx = std::max(g.maxx, i);
            g.miny = std::min(g.miny, j);
            g.maxy = std::max(g.maxy, j);
        }
    }
    auto tile_root = [&](int i, int j) { return root[(size_t)(j * w + i)]; };

    for (int t = 0; t < w * h; t++) {
        if (root[(size_t)t] != t)
            continue;
        region &g = regions[(size_t)t];
        // Tile i has space coordinate 2i + 1, so the middle of columns minx and maxx is minx +
        // maxx + 1. Columns 1 to 2 give 4, the edge line between them; columns 1 to 3 give 5, the
        // middle of tile 2. A region that has half-turn symmetry has it about this point.
        g.cx = g.minx + g.maxx + 1;
        g.cy = g.miny + g.maxy + 1;
        const space *c = sp(state, g.cx, g.cy);
        g.colour = (c->flags & SPACE_DOT_BLACK) ? 2 : 1;
        if (!(c->flags & SPACE_DOT))
            g.valid = false;
        // Finds the tiles touching the centre. An odd coordinate gives the same tile twice (5
        // gives 2 and 2), an even one the tiles on both sides (4 gives 1 and 2). All of them must
        // belong to the region, or its dot would lie in a gap or on its border.
        for (int i : {(g.cx - 1) / 2, g.cx / 2})
            for (int j : {(g.cy - 1) / 2, g.cy / 2})
                if (tile_root(i, j) != t)
                    g.valid = false;
    }

    /* A dot anywhere but at its region's centre spoils the region. */
    for (int d = 0; d < state->ndots; d++) {
        const space *dot = &state->grid[state->dots[d]];
        // The same rounding as above, from the dot's side. A dot on an edge or a vertex can touch
        // several regions, and each one not centred on it is spoilt. The centres must all be known
        // by now, so this loop has to follow the one before.
        for (int i : {(dot->x - 1) / 2, dot->x / 2})
            for (int j : {(dot->y - 1) / 2, dot->y / 2}) {
                region &g = regions[(size_t)tile_root(i, j)];
                if (g.cx != dot->x || g.cy != dot->y)
                    g.valid = false;
            }
    }

    /* A drawn edge inside a region. */
    for (int y = 1; y < state->sy - 1; y++) {
        for (int x = 1; x < state->sx - 1; x++) {
            const space *e = sp(state, x, y);
            if (e->type != s_edge || !(e->flags & SPACE_EDGE_SET))
                continue;
            int r1, r2;
            // An odd x means a horizontal edge, which parts the tile above from the one below: the
            // edge at (3,4) lies between rows 1 and 2 of column 1. Otherwise it parts the left
            // tile from the right one.
            if (x & 1) {
                r1 = tile_root((x - 1) / 2, (y - 2) / 2);
                r2 = tile_root((x - 1) / 2, y / 2);
            } else {
                r1 = tile_root((x - 2) / 2, (y - 1) / 2);
                r2 = tile_root(x / 2, (y - 1) / 2);
            }
            // Both sides in one region means the line does not close anything off. Such a region
            // does not count as finished, even if its shape is right.
            if (r1 == r2)
                regions[(size_t)r1].valid = false;
        }
    }

    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            int r = tile_root(i, j);
            region &g = regions[(size_t)r];
            // The half turn in tile coordinates: space 2i + 1 goes to 2cx - 2i - 1, which is tile
            // cx - 1 - i. With cx = 4, tiles 1 and 2 swap places.
            int oi = g.cx - 1 - i, oj = g.cy - 1 - j;
            if (oi < 0 || oj < 0 || oi >= w || oj >= h || tile_root(oi, oj) != r)
                g.valid = false;
        }
    }

    bool all = true;
    for (int t = 0; t < w * h; t++) {
        const region &g = regions[(size_t)root[(size_t)t]];
        if (!g.valid)
            all = false;
        // 0 for an unfinished region, 1 for white and 2 for black. game_redraw draws from these
        // values. The array is optional, and a caller that wants only the verdict passes null.
        if (colours)
            colours[t] = g.valid ? g.colour : 0;
    }
    return all;
}

// The inverse of load_dots. n counts the empty spaces since the last dot; those after the final
// dot are never written, as the reader leaves them empty anyway.
static char *encode_game(const game_state *state)
{
    const int area = (state->sx - 2) * (state->sy - 2);
    std::string desc;
    int n = 0;
    for (int y = 1; y < state->sy - 1; y++) {
        for (int x = 1; x < state->sx - 1; x++) {
            const space *s = sp(state, x, y);
            if (!(s->flags & SPACE_DOT)) {
                n++;
                continue;
            }
            // One letter can carry a gap of at most 24, so longer ones are cut down first. A gap
            // of 30 becomes 'z' and then 'f', 25 plus 5.
            while (n > 24) {
                desc += 'z';
                n -= 25;
            }
            desc += (char)(((s->flags & SPACE_DOT_BLACK) ? 'A' : 'a') + n);
            n = 0;
        }
    }
    assert((int)desc.size() < area);
    return dupstr(desc.c_str());
}

// Only the dots go into the description. The generated state is freed, and with aux left null
// solve_game has to work the answer out itself.
static char *new_game_desc(const game_params *params, random_state *rs, char **aux,
                           bool)
{
    *aux = nullptr;
    game_state *state = generate_board(params->w, params->h, params->diff, rs);
    char *desc = encode_game(state);
    free_game(state);
    return desc;
}


/* ---------------------------------------------------------------------- */
/* Descriptions.                                                          */

/* Puts the description's dots on a blank state; a message on failure. */
static const char *load_dots(game_state *state, const char *desc)
{
    // i runs over the interior spaces row by row, each row iw long. In a grid 3 tiles wide iw is
    // 5, so i = 7 is the space at (3,2).
    const int iw = state->sx - 2, area = iw * (state->sy - 2);
    int i = 0;
    for (const char *p = desc; *p; p++) {
        char c = *p;
        if (c == 'z') {
            // Held at area, so extra 'z' letters at the end are accepted. A dot letter after that
            // point is refused below.
            i = std::min(i + 25, area);
            continue;
        }
        bool black;
        if (c >= 'a' && c <= 'y')
            black = false;
        else if (c >= 'A' && c <= 'Y')
            black = true;
        else
            return "Invalid characters in game description";
        i += black ? c - 'A' : c - 'a';
        if (i >= area)
            return "Too much data to fit in grid";
        space *s = sp(state, 1 + i % iw, 1 + i / iw);
        add_dot(s);
        if (black)
            s->flags |= SPACE_DOT_BLACK;
        i++;
        /* Keeps the counter far from overflowing on endless "z" runs. */
        if (i > area)
            i = area;
    }
    // Once at the end is enough, because nothing above reads the dots list.
    rebuild_dots(state);
    return nullptr;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    // A scratch board: the dots are loaded on it and each is run through solver_obvious_dot, where
    // a negative result rejects the description. One board serves all the dots, so a clash between
    // two of them can show.
    game_state *state = blank_game(params->w, params->h);
    const char *err = load_dots(state, desc);
    if (!err) {
        for (int d = 0; d < state->ndots && !err; d++)
            if (solver_obvious_dot(state, &state->grid[state->dots[d]]) < 0)
                err = "Dots too close together";
    }
    free_game(state);
    return err;
}

// The description must already have passed validate_desc; here a failure to load is only asserted.
static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    game_state *state = blank_game(params->w, params->h);
    const char *err = load_dots(state, desc);
    assert(!err);
    return state;
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

static std::string diff_game(const game_state *src, const game_state *dest, bool issolve)
{
    // Builds a move that turns src into dest, which must have the same size. Edges and tile ties
    // are compared; dots and holds are not. A solve opens with "S", so from then on each element
    // needs a separator, while an ordinary move puts none before its first.
    std::string ret = issolve ? "S" : "";
    char buf[80];
    bool first = !issolve;
    auto add = [&](const char *el) {
        if (!first)
            ret += ';';
        ret += el;
        first = false;
    };
    for (int x = 0; x < src->sx; x++) {
        for (int y = 0; y < src->sy; y++) {
            const space *a = sp(src, x, y), *b = sp(dest, x, y);
            if (a->type == s_edge) {
                if ((a->flags & SPACE_EDGE_SET) != (b->flags & SPACE_EDGE_SET)) {
                    std::snprintf(buf, sizeof(buf), "E%d,%d", x, y);
                    add(buf);
                }
            } else if (a->type == s_tile) {
                bool ta = a->flags & SPACE_ASSOC, tb = b->flags & SPACE_ASSOC;
                // A tile tied in both states to the same dot yields nothing. One tied to a
                // different dot needs no "U" first, because add_assoc drops the old tie.
                if (tb && (!ta || a->dotx != b->dotx || a->doty != b->doty)) {
                    std::snprintf(buf, sizeof(buf), "%c%d,%d,%d,%d", issolve ? 'a' : 'A', x, y,
                                  b->dotx, b->doty);
                    add(buf);
                } else if (ta && !tb) {
                    std::snprintf(buf, sizeof(buf), "U%d,%d", x, y);
                    add(buf);
                }
            }
        }
    }
    return ret;
}

static char *solve_game(const game_state *orig, const game_state *curr, const char *,
                        const char **)
{
    // The current position is tried first, which keeps the move short. If the player's own marks
    // leave it without a solution, the solver starts again from the original. Null is returned
    // when that fails too.
    game_state *tosolve = dup_game(curr);
    int r = solver_state(tosolve, DIFF_UNREASONABLE);
    if (r == DIFF_IMPOSSIBLE || r == DIFF_UNFINISHED) {
        free_game(tosolve);
        tosolve = dup_game(orig);
        r = solver_state(tosolve, DIFF_UNREASONABLE);
        if (r == DIFF_IMPOSSIBLE || r == DIFF_UNFINISHED) {
            free_game(tosolve);
            return nullptr;
        }
    }
    // The solution is shown by its edges alone. With the ties gone from the copy, the move holds
    // edge toggles and a "U" for each tile the player had tied.
    for (int i = 0; i < tosolve->sx * tosolve->sy; i++)
        if (tosolve->grid[i].flags & SPACE_ASSOC)
            remove_assoc(tosolve, &tosolve->grid[i]);
    // Compared with curr even when the solver began from orig: edges are toggled, so the move is
    // right only for the position it is applied to.
    std::string move = diff_game(curr, tosolve, true);
    free_game(tosolve);
    return dupstr(move.c_str());
}

// One character per space and a newline per row. A dot hides whatever it sits on. A tied tile
// shows the colour of its dot, 'B' or 'W'.
static char *game_text_format(const game_state *state)
{
    std::string out;
    for (int y = 0; y < state->sy; y++) {
        for (int x = 0; x < state->sx; x++) {
            const space *s = sp(state, x, y);
            char c;
            if (s->flags & SPACE_DOT)
                c = 'o';
            else if (s->type == s_edge)
                c = !(s->flags & SPACE_EDGE_SET) ? ' ' : (x & 1) ? '-' : '|';
            else if (s->type == s_vertex)
                c = '+';
            else if (!(s->flags & SPACE_ASSOC))
                c = ' ';
            else {
                const space *d = sp_or_null(state, s->dotx, s->doty);
                c = !d || !(d->flags & SPACE_DOT) ? '?'
                    : (d->flags & SPACE_DOT_BLACK) ? 'B' : 'W';
            }
            out += c;
        }
        out += '\n';
    }
    return dupstr(out.c_str());
}

/* No space grid is this wide or high. */
#define MAX_COORD (2 * MAX_TILES + 1)

/* Reads a coordinate as "%d" does: an optional sign, then digits. */
static bool read_coord(const char **pp, int *out)
{
    // Parsing runs on a local pointer, and the caller's is moved only on success.
    const char *p = *pp;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    // The limit bounds the magnitude, so changing the sign below cannot overflow. Negative values
    // pass here and are turned away by interior() in execute_move.
    if (!read_decimal(&p, MAX_COORD, out))
        return false;
    if (negative)
        *out = -*out;
    *pp = p;
    return true;
}

/* Reads "X,Y": two space coordinates. */
static bool read_pair(const char **pp, int *x, int *y)
{
    // As in read_coord, the caller's position stays put unless both numbers and the comma are
    // read.
    const char *p = *pp;
    if (!read_coord(&p, x) || *p != ',')
        return false;
    p++;
    if (!read_coord(&p, y))
        return false;
    *pp = p;
    return true;
}

// Applies the elements in order to a copy, so from is untouched. One bad element throws the whole
// copy away and returns null; no move is ever half applied. An empty string is refused as well.
static game_state *execute_move(const game_state *from, const char *move)
{
    if (!*move)
        return nullptr;
    game_state *ret = dup_game(from);
    const char *p = move;
    while (*p) {
        char c = *p++;
        int x, y, dx, dy;
        if (c == 'S') {
            ret->solve_used = true;
        } else if (c == 'E' || c == 'U' || c == 'M' || c == 'A' || c == 'a') {
            // Must come before sp(), which does no bounds check. It also keeps moves off the outer
            // frame.
            if (!read_pair(&p, &x, &y) || !interior(ret, x, y))
                goto fail;
            space *s = sp(ret, x, y);
            if (c == 'E') {
                if (s->type != s_edge)
                    goto fail;
                s->flags ^= SPACE_EDGE_SET;
            } else if (c == 'U') {
                if (s->type != s_tile || !(s->flags & SPACE_ASSOC))
                    goto fail;
                remove_assoc(ret, s);
            } else if (c == 'M') {
                if (!(s->flags & SPACE_DOT))
                    goto fail;
                s->flags ^= SPACE_DOT_HELD;
            } else {
                if (*p != ',')
                    goto fail;
                p++;
                if (!read_pair(&p, &dx, &dy) || !interior(ret, dx, dy))
                    goto fail;
                space *dot = sp(ret, dx, dy);
                // A held dot takes no new tiles, and start_drag, end_drag and hint_move avoid
                // offering such a move.
                if (!(dot->flags & SPACE_DOT) || (dot->flags & SPACE_DOT_HELD))
                    goto fail;
                // Picks out the tiles at or next to the position: a tile has only itself, an edge
                // two, a vertex four. For (4,3) these are (3,3) and (5,3).
                for (int ox = -1; ox <= 1; ox++)
                    for (int oy = -1; oy <= 1; oy++) {
                        space *t = sp(ret, x + ox, y + oy);
                        if (t->type != s_tile)
                            continue;
                        if (t->flags & SPACE_ASSOC) {
                            // A tile that belongs to a held dot keeps its tie. It is passed over
                            // without failing the move, so the other tiles around the position are
                            // still tied.
                            space *old = sp_or_null(ret, t->dotx, t->doty);
                            if (old && (old->flags & SPACE_DOT_HELD))
                                continue;
                        }
                        add_assoc(ret, t, dot);
                    }
            }
        } else {
            goto fail;
        }
        // Elements must be parted by ';', so after one of them only a separator or the end of the
        // string is accepted.
        if (*p == ';') {
            p++;
            if (!*p)
                goto fail; /* an empty last element */
        } else if (*p) {
            goto fail;
        }
    }
    // completed is set but never cleared. A position reached by spoiling a finished grid stays
    // marked, so solving it again brings no second flash.
    if (check_complete(ret, nullptr))
        ret->completed = true;
    return ret;

fail:
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *)
{
    // The cursor starts hidden on the top left tile, and -1 stands for no dot and no source.
    game_ui *ui = snew(game_ui);
    ui->dragging = false;
    ui->drag_x = ui->drag_y = 0;
    ui->drag_dot_x = ui->drag_dot_y = -1;
    ui->src_x = ui->src_y = -1;
    ui->cur_x = ui->cur_y = 1;
    ui->cur_visible = false;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Acts only on the step from unfinished to finished, and not when the solve was used. oldstate
    // may be null.
    if (oldstate && !oldstate->completed && newstate->completed && !newstate->solve_used)
        game_completed();
}

// Runs the solver's obvious step for each dot on a copy, then turns whatever changed into an
// ordinary move. With nothing to add the result is a plain redraw.
static char *hint_move(const game_state *state)
{
    game_state *copy = dup_game(state);
    for (int d = 0; d < copy->ndots; d++) {
        space *dot = &copy->grid[copy->dots[d]];
        /* No move may tie a tile to a held dot. */
        if (dot->flags & SPACE_DOT_HELD)
            continue;
        // A negative result stops the walk, but the ties found up to then are still offered.
        if (solver_obvious_dot(copy, dot) < 0)
            break;
    }
    std::string move = diff_game(state, copy, false);
    free_game(copy);
    return move.empty() ? MOVE_UI_UPDATE : dupstr(move.c_str());
}

/* Starts a drag for the dot at (dx, dy) from the space (srcx, srcy). */
static bool start_drag(const game_state *state, game_ui *ui, int srcx, int srcy, int dx, int dy,
                       int px, int py)
{
    // sp() checks nothing, so the callers pass only the position of a dot they found in the grid
    // or the one stored in a tied tile.
    const space *dot = sp(state, dx, dy);
    /* A held dot takes no new tiles, so dragging for it would end in a
     * move the position refuses. */
    if (!(dot->flags & SPACE_DOT) || (dot->flags & SPACE_DOT_HELD))
        return false;
    ui->dragging = true;
    ui->drag_x = px;
    ui->drag_y = py;
    ui->drag_dot_x = dx;
    ui->drag_dot_y = dy;
    ui->src_x = srcx;
    ui->src_y = srcy;
    return true;
}

// Turns a drop into at most two elements: untie the source tile, then tie the target. An arrow
// carried to another tile gives for example "U3,3;A7,3,5,3", and one dropped outside the grid or
// on a taken space is just removed.
static char *end_drag(const game_state *state, game_ui *ui, int x, int y, bool cursor)
{
    ui->dragging = false;
    std::string move;
    char buf[80];
    const space *src = sp_or_null(state, ui->src_x, ui->src_y);
    // A drag that began on the dot itself has the dot as its source. If the dot lies on a tile
    // tied to it, that tie must survive, hence the comparison.
    if (src && src->type == s_tile && (src->flags & SPACE_ASSOC) &&
        !(ui->src_x == ui->drag_dot_x && ui->src_y == ui->drag_dot_y)) {
        std::snprintf(buf, sizeof(buf), "U%d,%d", ui->src_x, ui->src_y);
        move += buf;
    }
    const space *dot = sp_or_null(state, ui->drag_dot_x, ui->drag_dot_y);
    if (interior(state, x, y) && dot && (dot->flags & SPACE_DOT) &&
        !(dot->flags & SPACE_DOT_HELD)) {
        const space *t = sp(state, x, y);
        // Tested on the position before the untie. With the keyboard, dropping an arrow where it
        // was picked up finds the tile still tied, so only the "U" is sent and the arrow goes
        // away.
        if (!(t->flags & SPACE_DOT) && !(t->flags & SPACE_ASSOC) &&
            (!cursor || t->type == s_tile)) {
            if (!move.empty())
                move += ';';
            std::snprintf(buf, sizeof(buf), "A%d,%d,%d,%d", x, y, ui->drag_dot_x,
                          ui->drag_dot_y);
            move += buf;
        }
    }
    return move.empty() ? MOVE_UI_UPDATE : dupstr(move.c_str());
}

// Null means the input had no effect, MOVE_UI_UPDATE that only the ui changed, and any other
// string is a move for execute_move. Pixels become space coordinates here, with a margin of one
// tile around the grid.
static char *interpret_move(const game_state *state, game_ui *ui, const game_drawstate *ds,
                            int px, int py, int button)
{
    const int ts = ds->tilesize;
    // Modifier bits go first so that the comparisons below see the bare button. The tile size is
    // zero until game_set_size has run, and the divisions below need it positive.
    button &= ~KEYMOD_MASK;
    if (ts <= 0)
        return nullptr;
    /* Far-away pointer positions are brought near the window so that no
     * arithmetic below can overflow. */
    const int limit = (std::max(state->w, state->h) + 4) * ts;
    px = std::max(-limit, std::min(px, limit));
    py = std::max(-limit, std::min(py, limit));

    if (button == 'h' || button == 'H' || button == MOUSE_PRESS_MIDDLE)
        return hint_move(state);

    /* A press hides the cursor; when it was on show that alone is worth a
     * redraw. */
    char *nothing = nullptr;
    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        if (ui->cur_visible)
            nothing = MOVE_UI_UPDATE;
        ui->cur_visible = false;
    }

    if (button == MOUSE_PRESS_LEFT) {
        // The click in units of tiles, measured from the top left of the grid. floor rounds
        // downwards for negative values too, so clicks in the left or top margin do not slip into
        // the first tile.
        double fx = (double)(px - ts) / ts, fy = (double)(py - ts) / ts;
        double flx = std::floor(fx), fly = std::floor(fy);
        double cx = flx + 0.5, cy = fly + 0.5;
        int ex, ey;
        // Further from the tile's middle vertically than sideways means the top or bottom edge is
        // meant. At tile size 32 a click at (80,66) gives fx = 1.5 and fy = 1.0625, so ex = 3 and
        // ey = 2: "E3,2".
        if (std::fabs(fx - cx) <= std::fabs(fy - cy)) {
            ex = 2 * (int)flx + 1;
            ey = 2 * (int)std::floor(fy + 0.5);
        } else {
            ex = 2 * (int)std::floor(fx + 0.5);
            ey = 2 * (int)fly + 1;
        }
        if (!interior(state, ex, ey) || sp(state, ex, ey)->type != s_edge)
            return nothing;
        char buf[80];
        std::snprintf(buf, sizeof(buf), "E%d,%d", ex, ey);
        return dupstr(buf);
    }

    if (button == MOUSE_PRESS_RIGHT) {
        // The nearest space, found by rounding to half tiles: at tile size 32, px = 80 gives 3.
        // The neighbours are tried as well, because a dot can be grabbed from up to half a tile
        // away.
        int gx = (int)std::floor(2.0 * (px - ts) / ts + 0.5);
        int gy = (int)std::floor(2.0 * (py - ts) / ts + 0.5);
        for (int y = gy - 1; y <= gy + 1; y++)
            for (int x = gx - 1; x <= gx + 1; x++) {
                if (!in_grid(state, x, y) || !(sp(state, x, y)->flags & SPACE_DOT))
                    continue;
                // A dot's target is a square one tile wide around it. Where two squares overlap,
                // the first in row order wins. Dots are tried before tiles, so a dot takes
                // precedence over an arrow beneath its square.
                if (ts + (x - 1) * ts / 2 <= px && px < ts + (x + 1) * ts / 2 &&
                    ts + (y - 1) * ts / 2 <= py && py < ts + (y + 1) * ts / 2)
                    return start_drag(state, ui, x, y, x, y, px, py) ? MOVE_UI_UPDATE
                                                                     : nothing;
            }
        // The tile under the pointer as an odd space coordinate: px = 80 at tile size 32 gives 3.
        // The left margin gives -1, which interior() rejects.
        int tx = 2 * (int)std::floor((double)px / ts) - 1;
        int ty = 2 * (int)std::floor((double)py / ts) - 1;
        if (interior(state, tx, ty)) {
            const space *t = sp(state, tx, ty);
            // Picking up an arrow drags for the dot it points to, with the tile as the source, so
            // that end_drag can untie it.
            if (t->flags & SPACE_ASSOC)
                return start_drag(state, ui, tx, ty, t->dotx, t->doty, px, py) ? MOVE_UI_UPDATE
                                                                                : nothing;
        }
        return nothing;
    }

    if (button == MOUSE_DRAG_RIGHT) {
        if (!ui->dragging)
            return nullptr;
        ui->drag_x = px;
        ui->drag_y = py;
        return MOVE_UI_UPDATE;
    }

    if (button == MOUSE_RELEASE_RIGHT) {
        if (!ui->dragging)
            return nullptr;
        int tx = 2 * (int)std::floor((double)px / ts) - 1;
        int ty = 2 * (int)std::floor((double)py / ts) - 1;
        // Released on the tile where it began, the drag is dropped and nothing changes. A drag
        // from a dot on an edge or vertex never matches, since its source has an even coordinate
        // and tx and ty are odd.
        if (tx == ui->src_x && ty == ui->src_y) {
            ui->dragging = false;
            return MOVE_UI_UPDATE;
        }
        return end_drag(state, ui, tx, ty, false);
    }

    if (IS_CURSOR_MOVE(button)) {
        move_cursor(button, &ui->cur_x, &ui->cur_y, state->sx - 1, state->sy - 1, false);
        // Holds the cursor off the left and top frame, where there is nothing to toggle or tie.
        ui->cur_x = std::max(ui->cur_x, 1);
        ui->cur_y = std::max(ui->cur_y, 1);
        ui->cur_visible = true;
        if (ui->dragging) {
            // Moves the end of the drag along with the cursor. Space c is drawn at ts + c * ts /
            // 2, so at tile size 32 space 3 lies at pixel 80.
            ui->drag_x = ts + ui->cur_x * ts / 2;
            ui->drag_y = ts + ui->cur_y * ts / 2;
        }
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button)) {
        // With the cursor hidden, the first press only brings it up, so the player sees where the
        // next one will act.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        const int cx = ui->cur_x, cy = ui->cur_y;
        // The same key picks up and drops, so an open drag is finished before the space under the
        // cursor is looked at.
        if (ui->dragging)
            return end_drag(state, ui, cx, cy, true);
        const space *s = sp(state, cx, cy);
        const int dpx = ts + cx * ts / 2, dpy = ts + cy * ts / 2;
        if (s->flags & SPACE_DOT)
            return start_drag(state, ui, cx, cy, cx, cy, dpx, dpy) ? MOVE_UI_UPDATE : nullptr;
        if (s->type == s_tile && (s->flags & SPACE_ASSOC))
            return start_drag(state, ui, cx, cy, s->dotx, s->doty, dpx, dpy) ? MOVE_UI_UPDATE
                                                                              : nullptr;
        if (s->type == s_edge) {
            char buf[80];
            std::snprintf(buf, sizeof(buf), "E%d,%d", cx, cy);
            return dupstr(buf);
        }
        return nullptr;
    }

    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    *x = (params->w + 2) * tilesize;
    *y = (params->h + 2) * tilesize;
}

// Forgets all that was drawn, so the next redraw paints everything. No key is negative, so -1
// never matches one. The saved flags are cleared because the blitters' old contents no longer fit
// the picture.
static void reset_drawstate(game_drawstate *ds)
{
    ds->started = false;
    for (int i = 0; i < ds->w * ds->h; i++) {
        ds->keys[i] = -1;
        ds->arrows[2 * i] = ds->arrows[2 * i + 1] = 0;
        ds->colours[i] = 0;
    }
    ds->bl_saved = ds->cur_bl_saved = false;
}

/* How far the cursor frame reaches from its centre: just past a dot. */
static int cursor_reach(int ts)
{
    // At tile size 32 this is 10. The frame's two lines run 10 and 9 pixels from the centre,
    // outside a dot of radius 8.
    return ts / 4 + 2;
}

static void game_set_size(drawing *dr, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    assert(tilesize > 0);
    ds->tilesize = tilesize;
    /* A new size replaces the blitters and starts the picture afresh. */
    if (dr) {
        if (ds->bl)
            blitter_free(dr, ds->bl);
        if (ds->cur_bl)
            blitter_free(dr, ds->cur_bl);
        // One tile is enough for the drag arrow, which reaches a third of a tile from its centre.
        ds->bl = blitter_new(dr, tilesize, tilesize);
        // The side must equal the one game_redraw uses when it saves and updates the square under
        // the cursor.
        ds->cur_bl = blitter_new(dr, 2 * cursor_reach(tilesize) + 1,
                                 2 * cursor_reach(tilesize) + 1);
    }
    reset_drawstate(ds);
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    // Sets the background, which the scaled colours below are derived from, so it has to come
    // first. The two region colours it is also given are replaced in the next lines.
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_WHITEBG, COL_BLACKBG);
    set_colour(ret, COL_WHITEBG, 1.0F, 1.0F, 1.0F);
    scale_colour(ret, COL_BLACKBG, COL_BACKGROUND, 0.3F);
    set_colour(ret, COL_WHITEDOT, 1.0F, 1.0F, 1.0F);
    set_colour(ret, COL_BLACKDOT, 0.0F, 0.0F, 0.0F);
    scale_colour(ret, COL_GRID, COL_BACKGROUND, 0.8F);
    set_colour(ret, COL_EDGE, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_ARROW, 0.0F, 0.0F, 0.0F);
    /* The cursor: orange, halfway in lightness between the grey and the
     * dark of a black region, so it shows on both. */
    set_colour(ret, COL_CURSOR, 1.0F, 0.38F, 0.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->w = state->w;
    ds->h = state->h;
    // Stays zero until game_set_size, and interpret_move ignores all input until then. The
    // blitters are also made there, once the size is known.
    ds->tilesize = 0;
    ds->keys = snewn(state->w * state->h, int);
    ds->arrows = snewn(2 * state->w * state->h, int);
    ds->colours = snewn(state->w * state->h, int);
    ds->bl = ds->cur_bl = nullptr;
    ds->bl_x = ds->bl_y = ds->cur_bl_x = ds->cur_bl_y = 0;
    reset_drawstate(ds);
    return ds;
}

// Without a drawing the blitters are not freed; the arrays and the struct always are.
static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    if (dr) {
        if (ds->bl)
            blitter_free(dr, ds->bl);
        if (ds->cur_bl)
            blitter_free(dr, ds->cur_bl);
    }
    sfree(ds->keys);
    sfree(ds->arrows);
    sfree(ds->colours);
    sfree(ds);
}

// A tile's look packed into one int, so that a single comparison tells whether it changed. The low
// bits are its four sides, the four corners, the fill and the arrow; the dots start at KEY_DOTS.
#define KEY_EDGE_L 1
#define KEY_EDGE_R 2
#define KEY_EDGE_T 4
#define KEY_EDGE_B 8
#define KEY_CORNER_TL 16
#define KEY_CORNER_TR 32
#define KEY_CORNER_BL 64
#define KEY_CORNER_BR 128
#define KEY_WHITEBG 256
#define KEY_BLACKBG 512
#define KEY_ARROW 1024
// Shift of the first of nine two-bit fields, one per space of the 3 by 3 block around the tile: 0
// no dot, 1 white, 2 black. The last field sits at 12 + 12 + 4 = 28, so the key stays positive in
// a 32-bit int.
#define KEY_DOTS 12

// Draws an arrow centred on (cx,cy), two thirds of a tile long. Only the direction of (ox,oy)
// counts, which is why one caller may pass space units and the other pixels.
static void draw_arrow(drawing *dr, int ts, int cx, int cy, int ox, int oy, int colour)
{
    double len = std::sqrt((double)ox * ox + (double)oy * oy);
    if (len == 0)
        return; /* a dot under the tail: no direction to show */
    double ux = ox / len, uy = oy / len;
    int tipx = cx + (int)(ts * ux / 3), tipy = cy + (int)(ts * uy / 3);
    int endx = cx - (int)(ts * ux / 3), endy = cy - (int)(ts * uy / 3);
    draw_line(dr, tipx, tipy, endx, endy, colour);
    // The two barbs lean back at 45 degrees. For an arrow pointing right at tile size 48 they end
    // 6 pixels behind the tip, one 6 below it and one 6 above.
    draw_line(dr, tipx, tipy, tipx + (int)(ts * (-uy - ux) / 8),
              tipy + (int)(ts * (ux - uy) / 8), colour);
    draw_line(dr, tipx, tipy, tipx + (int)(ts * (uy - ux) / 8),
              tipy + (int)(ts * (-ux - uy) / 8), colour);
}

// Paints a tile in layers: fill, grid lines, arrow, edges, then dots on top. The clip keeps it
// within its own square, so a dot or an edge shared between tiles is drawn in part by each of
// them.
static void draw_tile(drawing *dr, const game_drawstate *ds, int i, int j, int key, int ax,
                      int ay)
{
    const int ts = ds->tilesize, G = ts / 16;
    const bool small = ts < 48;
    const int X = ts * (i + 1), Y = ts * (j + 1);
    clip(dr, X, Y, ts, ts);

    int bg = (key & KEY_WHITEBG) ? COL_WHITEBG : (key & KEY_BLACKBG) ? COL_BLACKBG
                                                                      : COL_BACKGROUND;
    draw_rect(dr, X, Y, ts, ts, bg);
    int grid = (key & KEY_BLACKBG) ? COL_BLACKDOT : COL_GRID;
    draw_rect(dr, X, Y, 1, ts, grid);
    draw_rect(dr, X, Y, ts, 1, grid);

    if (key & KEY_ARROW)
        draw_arrow(dr, ts, X + ts / 2, Y + ts / 2, ax, ay, COL_ARROW);

    // An edge is split between its two tiles: lw pixels at the left or top of one, rw at the right
    // or bottom of the other. At tile size 48 that is 3 and 2, five in all; below 48 it is 2 and
    // 1.
    const int lw = small ? 2 : G, rw = small ? 1 : G - 1;
    const int rx = small ? X + ts - 1 : X + ts + 1 - G, by = small ? Y + ts - 1 : Y + ts + 1 - G;
    if (key & KEY_EDGE_L)
        draw_rect(dr, X, Y, lw, ts, COL_EDGE);
    if (key & KEY_EDGE_R && rw > 0)
        draw_rect(dr, rx, Y, rw, ts, COL_EDGE);
    if (key & KEY_EDGE_T)
        draw_rect(dr, X, Y, ts, lw, COL_EDGE);
    if (key & KEY_EDGE_B && rw > 0)
        draw_rect(dr, X, by, ts, rw, COL_EDGE);
    // Fills the small square where a neighbour's edge ends at this corner. Without it a line's end
    // or bend would show a notch in this tile.
    if (key & KEY_CORNER_TL)
        draw_rect(dr, X, Y, lw, lw, COL_EDGE);
    if ((key & KEY_CORNER_TR) && rw > 0)
        draw_rect(dr, rx, Y, rw, lw, COL_EDGE);
    if ((key & KEY_CORNER_BL) && rw > 0)
        draw_rect(dr, X, by, lw, rw, COL_EDGE);
    if ((key & KEY_CORNER_BR) && rw > 0)
        draw_rect(dr, rx, by, rw, rw, COL_EDGE);

    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            // Must use the same shifts as game_redraw when it packs the dots.
            int d = (key >> (KEY_DOTS + 6 * row + 2 * col)) & 3;
            if (d)
                draw_circle(dr, X + col * ts / 2, Y + row * ts / 2, ts / 4,
                            d == 2 ? COL_BLACKDOT : COL_WHITEDOT, COL_BLACKDOT);
        }

    unclip(dr);
    draw_update(dr, X, Y, ts, ts);
}

// Puts back what lay under the overlays, repaints the changed tiles, then saves and draws the
// overlays anew. That order lets the tile cache ignore the cursor and the drag arrow altogether.
static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui, float,
                        float flash_time)
{
    const int w = state->w, h = state->h, ts = ds->tilesize;
    const int ww = (w + 2) * ts, wh = (h + 2) * ts;
    const bool small = ts < 48;
    const int G = ts / 16;

    // With frames of 0.15, a flash time of 0.1 falls in frame 0 and hides the fills, 0.2 in frame
    // 1 shows them, and 0.35 in frame 2 hides them again.
    bool hide = flash_time > 0 && ((int)(flash_time / FLASH_FRAME) % 2) == 0;

    // The overlays come off in the reverse of the order they went on. The drag picture was saved
    // after the cursor frame was drawn and may contain part of it, so it has to be restored first.
    // Both must be done before any tile is painted, or they would bring back old tiles.
    if (ds->bl_saved) {
        blitter_load(dr, ds->bl, ds->bl_x, ds->bl_y);
        draw_update(dr, ds->bl_x, ds->bl_y, ts, ts);
        ds->bl_saved = false;
    }
    if (ds->cur_bl_saved) {
        int s = 2 * cursor_reach(ts) + 1;
        blitter_load(dr, ds->cur_bl, ds->cur_bl_x, ds->cur_bl_y);
        draw_update(dr, ds->cur_bl_x, ds->cur_bl_y, s, s);
        ds->cur_bl_saved = false;
    }

    if (!ds->started) {
        draw_rect(dr, 0, 0, ww, wh, COL_BACKGROUND);
        // The dark rectangle shows only around the tiles and completes the outer edges. Below 48
        // it leaves 1 pixel at the left and 2 at the right, which with the tiles' own 2 and 1
        // makes 3 on each side.
        if (small)
            draw_rect(dr, ts - 1, ts - 1, w * ts + 3, h * ts + 3, COL_EDGE);
        else
            draw_rect(dr, ts - G + 1, ts - G + 1, w * ts + 2 * G - 1, h * ts + 2 * G - 1,
                      COL_EDGE);
        draw_update(dr, 0, 0, ww, wh);
        ds->started = true;
    }

    // Worked out afresh on each redraw, because one edge can finish or spoil regions far from it.
    check_complete(state, ds->colours);

    // Counts anything outside the grid as not set, since the corner tests below look two spaces
    // away.
    auto edge_set = [&](int x, int y) {
        return in_grid(state, x, y) && (sp(state, x, y)->flags & SPACE_EDGE_SET);
    };

    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            const int x = 2 * i + 1, y = 2 * j + 1;
            const space *t = sp(state, x, y);
            int key = 0;
            if (edge_set(x - 1, y))
                key |= KEY_EDGE_L;
            if (edge_set(x + 1, y))
                key |= KEY_EDGE_R;
            if (edge_set(x, y - 1))
                key |= KEY_EDGE_T;
            if (edge_set(x, y + 1))
                key |= KEY_EDGE_B;
            // Four edges can meet at a corner. Two are this tile's own sides and already cover it,
            // so only the two leading away from the tile are asked about.
            if (edge_set(x - 2, y - 1) || edge_set(x - 1, y - 2))
                key |= KEY_CORNER_TL;
            if (edge_set(x + 2, y - 1) || edge_set(x + 1, y - 2))
                key |= KEY_CORNER_TR;
            if (edge_set(x - 2, y + 1) || edge_set(x - 1, y + 2))
                key |= KEY_CORNER_BL;
            if (edge_set(x + 2, y + 1) || edge_set(x + 1, y + 2))
                key |= KEY_CORNER_BR;
            int colour = ds->colours[j * w + i];
            if (!hide && colour == 1)
                key |= KEY_WHITEBG;
            else if (!hide && colour == 2)
                key |= KEY_BLACKBG;
            int ax = 0, ay = 0;
            // No arrow in a finished region, where the fill says enough, none on the tile whose
            // arrow is being dragged, and none on a tile with its own dot at the centre, which has
            // no direction.
            if ((t->flags & SPACE_ASSOC) && colour == 0 &&
                !(ui->dragging && ui->src_x == x && ui->src_y == y) &&
                !(t->dotx == x && t->doty == y)) {
                key |= KEY_ARROW;
                ax = t->dotx - x;
                ay = t->doty - y;
            }
            for (int row = 0; row < 3; row++)
                for (int col = 0; col < 3; col++) {
                    const space *s = sp(state, x - 1 + col, y - 1 + row);
                    if (s->flags & SPACE_DOT)
                        key |= ((s->flags & SPACE_DOT_BLACK) ? 2 : 1)
                               << (KEY_DOTS + 6 * row + 2 * col);
                }
            const int k = j * w + i;
            // The arrow's vector is not part of the key, so it is compared on its own. Otherwise a
            // tile tied to another dot would keep pointing at the old one.
            if (ds->keys[k] != key || ds->arrows[2 * k] != ax || ds->arrows[2 * k + 1] != ay) {
                draw_tile(dr, ds, i, j, key, ax, ay);
                ds->keys[k] = key;
                ds->arrows[2 * k] = ax;
                ds->arrows[2 * k + 1] = ay;
            }
        }
    }

    if (ui->cur_visible) {
        /* A square frame two pixels thick around the position, clear of a
         * dot there, the same on tiles, edges, corners and dots. */
        const int cx = ts + ui->cur_x * ts / 2, cy = ts + ui->cur_y * ts / 2;
        const int r = cursor_reach(ts), s = 2 * r + 1;
        ds->cur_bl_x = cx - r;
        ds->cur_bl_y = cy - r;
        // Saved after the tiles are up to date and before the frame is drawn, so the next redraw
        // restores a clean picture.
        blitter_save(dr, ds->cur_bl, ds->cur_bl_x, ds->cur_bl_y);
        ds->cur_bl_saved = true;
        draw_rect_outline(dr, cx - r, cy - r, s, s, COL_CURSOR);
        draw_rect_outline(dr, cx - r + 1, cy - r + 1, s - 2, s - 2, COL_CURSOR);
        draw_update(dr, ds->cur_bl_x, ds->cur_bl_y, s, s);
    }

    if (ui->dragging) {
        /* The square under the arrow is kept inside the window, whatever
         * the pointer does. */
        int x = std::max(ts / 2, std::min(ui->drag_x, ww - ts + ts / 2));
        int y = std::max(ts / 2, std::min(ui->drag_y, wh - ts + ts / 2));
        ds->bl_x = x - ts / 2;
        ds->bl_y = y - ts / 2;
        // The cursor frame is already drawn at this point and may be caught in this square, which
        // is why the restore at the top starts with this one.
        blitter_save(dr, ds->bl, ds->bl_x, ds->bl_y);
        ds->bl_saved = true;
        // From the arrow's centre to the dot's pixel position. Held exactly over the dot, the
        // vector is zero and no arrow appears.
        draw_arrow(dr, ts, x, y, ts + ui->drag_dot_x * ts / 2 - x,
                   ts + ui->drag_dot_y * ts / 2 - y, COL_ARROW);
        draw_update(dr, ds->bl_x, ds->bl_y, ts, ts);
    }
}

static float game_flash_length(const game_state *oldstate, const game_state *newstate, int,
                               game_ui *)
{
    // The same condition as in game_changed_state, so the flash and the completion report go
    // together.
    if (!oldstate->completed && newstate->completed && !newstate->solve_used)
        return FLASH_TIME;
    return 0.0F;
}

// A const object at namespace scope is local to its source file in C++. This declaration gives it
// external linkage, so that other code can refer to it.
extern const game dotregion;
const game dotregion = {
    .name = "Dotregion",
    .help_topic = "games.dotregion",
    .help_id = "dotregion",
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

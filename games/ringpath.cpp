/*
 * ringpath.cpp: draw one closed loop along the edges of a tiling.
 *
 * Some faces carry a number: how many of that face's edges the loop uses.
 * The player marks edges as on the loop or as certainly empty; the puzzle
 * is solved when the marked edges form exactly one loop, with no branches
 * or crossings, that meets every number. The solver and the generator are
 * in ringpath_solver.cpp.
 *
 * Parameters: "WxHtTdD": W and H the size in cells of the tiling ("W"
 * alone for a square); T the tiling, 0 squares, 1 triangular, 2 honeycomb,
 * 3 snub-square, 4 cairo, 5 great-hexagonal, 6 octagonal, 7 kites (left
 * out: the type stays as it was); D the difficulty, 'e' Easy, 'n' Normal,
 * 't' Tricky, 'h' Hard (only in the full form; left out: Easy).
 *
 * Description: the clues in face order: a digit for a face's clue, a
 * letter 'a' to 'z' for a run of 1 to 26 faces without one.
 *
 * Moves: an optional "S" (the solver's answer), then any number of
 * elements "Ey", "En" or "Eu": edge E (its index in the grid) on the loop,
 * marked empty, or undecided again.
 */
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "array_copy.h"
#include "difficulty_param.h"
#include "dsf.h"
#include "grid.h"
#include "orvanix.h"
#include "ringpath_solver.h"

/* Drawn value of an edge shown as an error. */
#define LINE_ERROR 3

// Each value is an index into the table from game_colours, which holds three floats per colour.
// NCOLOURS sizes that table, so it has to stay last.
enum {
    COL_BACKGROUND, COL_FOREGROUND, COL_LINEUNKNOWN, COL_HIGHLIGHT,
    COL_MISTAKE, COL_SATISFIED, COL_CURSOR, NCOLOURS
};

/* Beyond this no screen shows the board and generation would take hours;
 * it also keeps every size product far from overflow. */
#define MAX_GRID_SIDE 100

// In seconds. game_redraw changes colour at 1/6 and 1/3, so half a second gives three equal
// phases; a different length needs those limits changed too.
#define FLASH_TIME 0.5F

// Holds one reference to game_grid when it is set. The grid fits only the w, h and type it was
// built from, so code that changes those must drop it first, as decode_params does.
struct game_params {
    int w, h;
    int diff;
    int type;
    grid *game_grid;   /* built on first use, shared with the states */
};

// Owns its three arrays and one reference to the grid. A move edits lines and perhaps cheated;
// solved and line_errors are results that check_completion works out again from lines and clues.
struct game_state {
    grid *game_grid;
    signed char *clues;          /* per face: 0..9, or -1 for none */
    char *lines;                 /* per edge: LINE_YES, LINE_UNKNOWN, LINE_NO */
    unsigned char *line_errors;  /* per edge: shown as an error */
    bool solved;
    bool cheated;
    int grid_type;
};

// The cursor is a point, not an edge. The edge it means is looked up with grid_nearest_edge each
// time, so moving and drawing agree as long as both use this point.
struct game_ui {
    int x, y;   /* keyboard cursor point in grid units */
    bool cursor_visible;
};

// A record of what is on the screen. game_redraw compares the position with it and repaints the
// differences, so anything painted there has to be recorded here as well.
struct game_drawstate {
    bool started;
    int tilesize;
    int num_edges, num_faces;
    // Holds LINE_ERROR as well as the three states of an edge, because it records the look and not
    // the player's mark.
    char *lines;                  /* per edge: value last drawn, -1 for none */
    unsigned char *clue_error;    /* per face */
    unsigned char *clue_satisfied;
    unsigned char *edge_redraw;   /* scratch for one redraw */
    unsigned char *face_redraw;
    int cursor_edge;              /* last drawn, -1 for none */
    bool cross_drawn;
    int cross_x0, cross_y0;       /* top left of the patch under the cross */
    bool flashing;
    blitter *cursor_bl;
};

namespace {

typedef grid *(*grid_ctor)(int w, int h);

// Indexed by the type number in the parameters. The name and size tables below and the choice
// string in game_configure follow the same order, so a new tiling needs an entry at the same place
// in each.
const grid_ctor grid_constructors[] = {
    grid_new_square, grid_new_triangular, grid_new_honeycomb,
    grid_new_snubsquare, grid_new_cairo, grid_new_greathexagonal,
    grid_new_octagonal, grid_new_kites,
};
#define NUM_GRID_TYPES ((int)(sizeof(grid_constructors) / sizeof(*grid_constructors)))

const char *const grid_names[] = {
    "Squares", "Triangular", "Honeycomb", "Snub-Square", "Cairo",
    "Great-Hexagonal", "Octagonal", "Kites",
};
const char *const diff_names[] = {"Easy", "Normal", "Tricky", "Hard"};
// Runs parallel to diff_names: the letter at index 3, 'h', is written for the difficulty whose
// name is "Hard".
const char diff_chars[] = "enth";

/* Smallest side, and the size at least one side must reach. */
const int grid_min_side[] = {3, 3, 3, 3, 3, 3, 3, 3};
// Refused only when both sides fall short. Cairo has 4 here, so 3x3 is turned down while 3x4 and
// 4x3 pass.
const int grid_one_side_min[] = {3, 3, 3, 3, 4, 3, 3, 3};
/* The largest side the generator finishes in reasonable time for each
 * grid type (the types with more faces per unit come lower). */
const int grid_gen_side_max[] = {30, 30, 30, 25, 25, 15, 25, 15};

struct preset {
    int w, h, diff, type;
};
const preset ringpath_presets[] = {
    {4, 4, DIFF_EASY, 0}, {4, 4, DIFF_NORMAL, 0}, {4, 4, DIFF_HARD, 0},
    {7, 7, DIFF_NORMAL, 0}, {7, 7, DIFF_HARD, 0}, {7, 7, DIFF_HARD, 1},
    {7, 7, DIFF_HARD, 2}, {5, 5, DIFF_HARD, 3}, {7, 7, DIFF_HARD, 4},
    {5, 4, DIFF_HARD, 5}, {5, 5, DIFF_HARD, 6}, {5, 5, DIFF_HARD, 7},
    {7, 7, DIFF_EASY, 0}, {10, 10, DIFF_EASY, 0}, {7, 7, DIFF_NORMAL, 0},
    {10, 10, DIFF_NORMAL, 0}, {10, 10, DIFF_HARD, 0}, {10, 10, DIFF_HARD, 1},
    {12, 10, DIFF_HARD, 2}, {7, 7, DIFF_HARD, 0}, {7, 7, DIFF_HARD, 3},
    {9, 9, DIFF_HARD, 4}, {5, 4, DIFF_HARD, 5}, {7, 7, DIFF_HARD, 6},
    {5, 5, DIFF_HARD, 7},
};

// Plain pointer subtraction, so f must point into this grid's own faces array. An edge on the rim
// can have a null face, which callers test for before coming here.
int face_index(const grid *g, const grid_face *f) { return (int)(f - g->faces); }
int edge_index(const grid *g, const grid_edge *e) { return (int)(e - g->edges); }

/* The parameters' grid, built when first needed (parameters must have
 * passed validation). */
grid *params_grid(const game_params *params)
{
    if (!params->game_grid) {
        assert(params->type >= 0 && params->type < NUM_GRID_TYPES);
        // The const is cast away because the grid is only a cache: the parameters mean the same
        // before and after. The reference made here belongs to params and is given back by
        // free_params or decode_params.
        const_cast<game_params *>(params)->game_grid =
            grid_constructors[params->type](params->w, params->h);
    }
    return params->game_grid;
}

}  // namespace

/* ---------------------------------------------------------------------- */
/* Parameters.                                                            */

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 7;
    ret->diff = DIFF_EASY;
    ret->type = 0;
    // Null means "not built yet" to params_grid and "nothing to release" to free_params, so every
    // way of making parameters has to set it.
    ret->game_grid = nullptr;
    return ret;
}

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    int n = (int)(sizeof(ringpath_presets) / sizeof(*ringpath_presets));
    // Past either end nothing is written to name or params. On success the caller receives both as
    // fresh allocations.
    if (i < 0 || i >= n)
        return false;
    const preset &p = ringpath_presets[i];
    game_params *ret = snew(game_params);
    ret->w = p.w;
    ret->h = p.h;
    ret->diff = p.diff;
    ret->type = p.type;
    ret->game_grid = nullptr;
    char buf[100];
    std::snprintf(buf, sizeof(buf), "%dx%d %s - %s", p.h, p.w, grid_names[p.type],
                  diff_names[p.diff]);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

static void free_params(game_params *params)
{
    // Parameters that were only read or edited may never have had a grid built.
    if (params->game_grid)
        grid_free(params->game_grid);
    sfree(params);
}

static game_params *dup_params(const game_params *params)
{
    game_params *ret = snew(game_params);
    *ret = *params;
    // The struct copy duplicated the pointer, so the count must rise by one: both copies will
    // later release the grid through free_params.
    if (ret->game_grid)
        ret->game_grid->refcount++;
    return ret;
}

static void decode_params(game_params *params, const char *string)
{
    // The old grid was built for the old size and type. If it stayed, params_grid would hand it
    // out for the new values.
    if (params->game_grid) {
        grid_free(params->game_grid);
        params->game_grid = nullptr;
    }
    string = read_wxh(string, &params->w, &params->h);
    // Set before parsing, so a string without a difficulty gives Easy whatever params held before.
    // The type is treated differently and keeps its old value when 't' is absent.
    params->diff = DIFF_EASY;
    if (*string == 't') {
        string++;
        /* Past the last type, or no number: refused as an illegal type. */
        if (!read_decimal(&string, NUM_GRID_TYPES, &params->type))
            params->type = -1;
    }
    read_difficulty(string, diff_chars, &params->diff);
}

// The short form leaves out the difficulty, which plays no part in reading a description. A 7 by 7
// board of squares at index 3 gives "7x7t0dh" in full and "7x7t0" otherwise.
static char *encode_params(const game_params *params, bool full)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "%dx%dt%d", params->w, params->h, params->type);
    // The range test protects the lookup in diff_chars; with a difficulty outside it the string
    // simply has no 'd' part.
    if (full && params->diff >= 0 && params->diff < DIFF_MAX) {
        size_t len = std::strlen(buf);
        std::snprintf(buf + len, sizeof(buf) - len, "d%c", diff_chars[params->diff]);
    }
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    // Five entries: the size takes 0 and 1, then come the type, the difficulty and the end mark.
    // custom_params reads the values back by these same positions.
    config_item *ret = snewn(5, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_choices(
        "Grid type",
        ":Squares:Triangular:Honeycomb:Snub-Square:Cairo:Great-Hexagonal:Octagonal:Kites",
        params->type);
    ret[3] = cfg_choices("Difficulty", ":Easy:Normal:Tricky:Hard", params->diff);
    ret[4] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    // Takes the values unchecked, so validate_params has to accept the result before params_grid
    // may use it.
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    ret->type = cfg[2].ival;
    ret->diff = cfg[3].ival;
    ret->game_grid = nullptr;
    return ret;
}

static const char *validate_params(const game_params *params, bool full)
{
    // Has to come first, because the type indexes the size tables just below and, later, the grid
    // constructors.
    if (params->type < 0 || params->type >= NUM_GRID_TYPES)
        return "Illegal grid type";
    int a = grid_min_side[params->type], o = grid_one_side_min[params->type];
    if (params->w < a || params->h < a)
        return "Width and height for this grid type must both be at least 3";
    if (params->w < o && params->h < o)
        return o == 4 ? "At least one dimension for this grid type must be at least 4"
                      : "At least one dimension for this grid type must be at least 3";
    if (params->w > MAX_GRID_SIDE || params->h > MAX_GRID_SIDE)
        return "Width and height must not be unreasonably large";
    /* A settings file can hand back any choice number. */
    if (params->diff < 0 || params->diff >= DIFF_MAX)
        return "Illegal difficulty level";
    /* A description of a larger grid is still accepted. */
    if (full) {
        // The messages cover the three limits in the table, 30, 25 and 15, and anything else falls
        // through to the last one. A new limit in grid_gen_side_max needs its own message here.
        // For example, 20x20 passes for octagonal (25) but not for great-hexagonal (15) when full
        // is set.
        int m = grid_gen_side_max[params->type];
        if (params->w > m || params->h > m)
            return m == 30   ? "Width and height for this grid type must be at most 30"
                   : m == 25 ? "Width and height for this grid type must be at most 25"
                             : "Width and height for this grid type must be at most 15";
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* States.                                                                */

namespace {

// Takes a reference of its own, so the caller's stays valid and is still the caller's to release.
// Every edge starts undecided, every face without a clue and no error is shown.
game_state *blank_state(grid *g, int type)
{
    game_state *state = snew(game_state);
    state->game_grid = g;
    g->refcount++;
    state->clues = snewn(g->num_faces, signed char);
    state->lines = snewn(g->num_edges, char);
    state->line_errors = snewn(g->num_edges, unsigned char);
    for (int i = 0; i < g->num_faces; i++)
        state->clues[i] = -1;
    for (int i = 0; i < g->num_edges; i++) {
        state->lines[i] = LINE_UNKNOWN;
        state->line_errors[i] = 0;
    }
    state->solved = state->cheated = false;
    state->grid_type = type;
    return state;
}

/* Clues in face order: a digit per clue, a letter per run of 1 to 26
 * faces without one. */
char *encode_clues(const grid *g, const signed char *clues)
{
    std::string ret;
    int run = 0;
    for (int i = 0; i < g->num_faces; i++) {
        if (clues[i] < 0) {
            // A run is written out as soon as it reaches 26, which keeps the letter formula below
            // within 'a' to 'z'. Twenty-seven blank faces give "za".
            if (++run == 26) {
                ret += 'z';
                run = 0;
            }
            continue;
        }
        // Writes the waiting run before the clue that ends it: clues -1, -1, 3, -1 become "b3a",
        // the last letter coming from the same test after the loop.
        if (run)
            ret += (char)('a' - 1 + run);
        run = 0;
        // One character per clue, so a clue must lie in 0 to 9.
        ret += (char)('0' + clues[i]);
    }
    if (run)
        ret += (char)('a' - 1 + run);
    return dupstr(ret.c_str());
}

}  // namespace

// Everything new_game asserts is established here: known characters only, and runs that add up to
// exactly one entry per face. A null result means the description is accepted.
static const char *validate_desc(const game_params *params, const char *desc)
{
    const char *err = validate_params(params, false);
    if (err)
        return err;
    // Only reached once the parameters have passed, as params_grid demands. The face count comes
    // from the grid itself because it depends on the tiling, not just on w times h.
    const grid *g = params_grid(params);
    /* Count no further than one past the board, so that no length of
     * input can overflow the count. */
    int count = 0;
    for (const char *p = desc; *p; p++) {
        if (*p >= '0' && *p <= '9')
            count++;
        else if (*p >= 'a' && *p <= 'z')
            count += *p - 'a' + 1;
        else
            return "Unknown character in description";
        // Each character adds at least one, so a count that has once passed the board is brought
        // back to one too many every time and still fails at the end. "b3a" counts 2 + 1 + 1 = 4
        // faces.
        if (count > g->num_faces)
            count = g->num_faces + 1;
    }
    if (count < g->num_faces)
        return "Description too short for board size";
    if (count > g->num_faces)
        return "Description too long for board size";
    return nullptr;
}

// Relies on validate_desc having accepted the same description for the same parameters; the
// asserts only restate that. The state shares the grid held by params but has its own reference,
// so either can be freed first.
static game_state *new_game(midend *, const game_params *params, const char *desc)
{
    grid *g = params_grid(params);
    game_state *state = blank_state(g, params->type);
    int i = 0;
    for (const char *p = desc; *p; p++) {
        if (*p >= '0' && *p <= '9') {
            assert(i < g->num_faces);
            state->clues[i++] = (signed char)(*p - '0');
        } else {
            assert(*p >= 'a' && *p <= 'z');
            int n = *p - 'a' + 1;
            assert(i + n <= g->num_faces);
            i += n;   /* blank_state left these without a clue */
        }
    }
    assert(i == g->num_faces);
    return state;
}

// The struct copy first shares all pointers; the three arrays are then replaced by private copies,
// while the grid stays shared and is counted once more. Editing the copy cannot disturb the
// original.
static game_state *dup_game(const game_state *state)
{
    const grid *g = state->game_grid;
    game_state *ret = snew(game_state);
    *ret = *state;
    ret->game_grid->refcount++;
    ret->clues = dup_array(state->clues, (size_t)g->num_faces);
    ret->lines = dup_array(state->lines, (size_t)g->num_edges);
    ret->line_errors = dup_array(state->line_errors, (size_t)g->num_edges);
    return ret;
}

static void free_game(game_state *state)
{
    // Gives back this state's reference only; parameters and other states may still be using the
    // grid.
    grid_free(state->game_grid);
    sfree(state->clues);
    sfree(state->lines);
    sfree(state->line_errors);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Completion check: one loop, every clue met; errors for display.        */

namespace {

// Works everything out afresh from lines and clues, so it can follow any mixture of edits. It
// joins faces into regions, judges from the regions whether there is a single loop, then checks
// the clues, and looks for dead ends and branches only when the position is not solved.
void check_completion(game_state *state)
{
    const grid *g = state->game_grid;
    // The area beyond the board counts as one more face, with index nf. Without it a loop edge on
    // the rim would have nothing to separate.
    int nf = g->num_faces, outside = nf;
    std::memset(state->line_errors, 0, (size_t)g->num_edges);
    state->solved = false;

    /* Faces joined across every edge that is not on the loop: each loop
     * then separates two classes, and a loop edge with one class on both
     * sides does not close anything. */
    std::vector<int> dsf((size_t)nf + 1);
    dsf_init(dsf.data(), nf + 1);
    auto side = [&](const grid_face *f) { return f ? face_index(g, f) : outside; };
    // On a board of squares with one cell ringed by marked edges, all the other cells merge with
    // the outside and the ringed cell stays a class by itself.
    for (int i = 0; i < g->num_edges; i++)
        if (state->lines[i] != LINE_YES)
            dsf_merge(dsf.data(), side(g->edges[i].face_a), side(g->edges[i].face_b));

    // loops stops at 2, which means "more than one". finite is the class enclosed by the first
    // loop found, to which later loop edges are compared.
    int loops = 0, finite = -1;
    bool loose = false;
    int outside_class = dsf_canonify(dsf.data(), outside);
    for (int i = 0; i < g->num_edges; i++) {
        if (state->lines[i] != LINE_YES)
            continue;
        int ca = dsf_canonify(dsf.data(), side(g->edges[i].face_a));
        int cb = dsf_canonify(dsf.data(), side(g->edges[i].face_b));
        // Such an edge belongs to an open path or hangs off a loop. It rules out a solved
        // position, but is not an error yet, since the player may still be drawing it.
        if (ca == cb) {
            loose = true;
            continue;
        }
        // Marked for now as part of a loop closed too early. The marks are wiped below if the
        // position proves solved, and otherwise stay, which shows the player a loop that cannot be
        // the answer.
        state->line_errors[i] = 1;
        if (loops == 0) {
            loops = 1;
            finite = ca == outside_class ? cb : ca;
        } else if (loops == 1) {
            // With one loop there are just two classes, the outside and finite. Take separate
            // loops around regions A and B: the first edge sets finite to A, and an edge of the
            // other loop then has B on one side, which is neither, so loops becomes 2. A loop
            // inside another, or one that touches itself, also yields a third class.
            bool ok_a = ca == outside_class || ca == finite;
            bool ok_b = cb == outside_class || cb == finite;
            if (!ok_a || !ok_b)
                loops = 2;
        }
    }

    // Clues are counted only for a lone loop with no stray edges, because otherwise the position
    // is unsolved whatever they say.
    if (loops == 1 && !loose) {
        bool clues_ok = true;
        for (int f = 0; f < nf && clues_ok; f++) {
            if (state->clues[f] < 0)
                continue;
            int yes = 0;
            // Walks the face's own edge list, so it works for any number of sides. The count must
            // match exactly; too few edges fail as well as too many.
            for (int k = 0; k < g->faces[f].order; k++)
                yes += state->lines[edge_index(g, g->faces[f].edges[k])] == LINE_YES;
            clues_ok = yes == state->clues[f];
        }
        if (clues_ok) {
            std::memset(state->line_errors, 0, (size_t)g->num_edges);
            state->solved = true;
            return;
        }
    }

    /* Dead ends and branches. */
    for (int d = 0; d < g->num_dots; d++) {
        const grid_dot *dot = &g->dots[d];
        int yes = 0, unknown = 0;
        for (int k = 0; k < dot->order; k++) {
            int l = state->lines[edge_index(g, dot->edges[k])];
            yes += l == LINE_YES;
            unknown += l == LINE_UNKNOWN;
        }
        // A single marked edge is a dead end only when no undecided edge is left at the dot to
        // carry the loop on. At a corner with two edges, one marked and one empty is an error,
        // while one marked and one undecided is not. Three or more marked edges are a branch
        // whatever the rest are.
        if ((yes == 1 && unknown == 0) || yes > 2)
            for (int k = 0; k < dot->order; k++) {
                int e = edge_index(g, dot->edges[k]);
                if (state->lines[e] == LINE_YES)
                    state->line_errors[e] = 1;
            }
    }
}

}  // namespace

// All edits go to a copy, so a string that turns out bad halfway leaves the given state untouched
// and yields null. Elements apply from left to right, and for an edge named twice the last one
// counts.
static game_state *execute_move(const game_state *state, const char *move)
{
    const grid *g = state->game_grid;
    game_state *ret = dup_game(state);
    const char *p = move;
    if (*p == 'S') {
        // Stays set in every later state made from this one, since dup_game copies it. It silences
        // both the completion report and the flash.
        ret->cheated = true;
        p++;
    }
    while (*p) {
        if (*p < '0' || *p > '9')
            goto fail;
        {
            long i = 0;
            while (*p >= '0' && *p <= '9') {
                // Once the number is beyond the grid, further digits are consumed but not added,
                // so no length of input can overflow i. With 40 edges "99999" stops at 99, which
                // is still refused below.
                if (i <= g->num_edges)
                    i = i * 10 + (*p - '0');
                p++;
            }
            // Tested before the switch, whose cases write straight into lines.
            if (i >= g->num_edges)
                goto fail;
            switch (*p) {
            case 'y': ret->lines[i] = LINE_YES; break;
            case 'n': ret->lines[i] = LINE_NO; break;
            case 'u': ret->lines[i] = LINE_UNKNOWN; break;
            default: goto fail;
            }
            p++;
        }
    }
    // Once for the whole move, after the last element: the positions between elements are never
    // shown.
    check_completion(ret);
    return ret;

// Frees the half-edited copy; its grid reference goes with it.
fail:
    free_game(ret);
    return nullptr;
}

/* For the tests: what a position holds (lines and error marks one per
 * edge, clues one per face). */
void ringpath_state_view(const game_state *state, const grid **g, std::string *clues,
                         std::string *lines, std::string *errors, bool *solved,
                         bool *cheated);
void ringpath_state_view(const game_state *state, const grid **g, std::string *clues,
                         std::string *lines, std::string *errors, bool *solved,
                         bool *cheated)
{
    const grid *gr = state->game_grid;
    *g = gr;
    // The lengths are given because these arrays have no terminator and may hold zero bytes. A
    // face without a clue comes through as the char with the bits of -1.
    clues->assign((const char *)state->clues, (size_t)gr->num_faces);
    lines->assign(state->lines, (size_t)gr->num_edges);
    errors->assign((const char *)state->line_errors, (size_t)gr->num_edges);
    *solved = state->solved;
    *cheated = state->cheated;
}

// Solves from the first state given and ignores the second, then writes the result as a move
// string for execute_move. The leading "S" is what marks the resulting state as cheated.
static char *solve_game(const game_state *orig, const game_state *,
                        const char *, const char **)
{
    std::vector<char> lines((size_t)orig->game_grid->num_edges);
    ringpath_solve(orig->game_grid, orig->clues, orig->lines, DIFF_MAX, lines.data());
    std::string ret = "S";
    char buf[32];
    for (size_t i = 0; i < lines.size(); i++) {
        // An undecided edge gets no element, so the move leaves whatever mark the player has
        // there.
        if (lines[i] == LINE_UNKNOWN)
            continue;
        std::snprintf(buf, sizeof(buf), "%d%c", (int)i, lines[i] == LINE_YES ? 'y' : 'n');
        ret += buf;
    }
    return dupstr(ret.c_str());
}


// Only the clues go into the description. No solution is handed back beside it, so solve_game has
// to run the solver again.
static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    const grid *g = params_grid(params);
    std::vector<signed char> clues((size_t)g->num_faces, -1);
    ringpath_generate(g, params->diff, rs, clues.data());
    return encode_clues(g, clues.data());
}

/* ---------------------------------------------------------------------- */
/* Text picture (squares only).                                           */

static bool game_can_format_as_text_now(const game_params *params)
{
    return params->type == 0;
}

// Draws into a character grid of double resolution: corners at even column and row, faces at odd
// column and row, edges where one is odd and the other even. Corners and undecided edges stay
// blank.
static char *game_text_format(const game_state *state)
{
    const grid *g = state->game_grid;
    if (state->grid_type != 0)
        return dupstr("");
    const grid_face *f0 = &g->faces[0];
    // Corners 0 and 2 of a square are opposite each other, so their distance in x is the side of a
    // cell in grid units.
    int u = f0->dots[2]->x - f0->dots[0]->x;
    int W = (g->max_x - g->min_x) / u, H = (g->max_y - g->min_y) / u;
    int cols = 2 * W + 1, rows = 2 * H + 1;
    // Each row has one extra character for its newline. A 3x3 board gives 7 columns and 7 rows,
    // thus 8 * 7 = 56 characters.
    std::string pic((size_t)(cols + 1) * rows, ' ');
    for (int r = 0; r < rows; r++)
        pic[(size_t)r * (cols + 1) + cols] = '\n';
    auto put = [&](int col, int row, char c) {
        pic[(size_t)row * (cols + 1) + col] = c;
    };
    for (int i = 0; i < g->num_edges; i++) {
        const grid_edge *e = &g->edges[i];
        // The two ends added together are twice the midpoint, so dividing by the side counts half
        // cells. With side 20 and the origin at 0, the edge from (0,0) to (20,0) lands at column
        // 1, row 0.
        int col = (e->dot_a->x + e->dot_b->x - 2 * g->min_x) / u;
        int row = (e->dot_a->y + e->dot_b->y - 2 * g->min_y) / u;
        switch (state->lines[i]) {
        case LINE_YES: put(col, row, e->dot_a->y == e->dot_b->y ? '-' : '|'); break;
        case LINE_NO: put(col, row, 'x'); break;
        default: break;
        }
    }
    for (int i = 0; i < g->num_faces; i++) {
        const grid_face *f = &g->faces[i];
        // The same doubling with opposite corners gives the middle of the cell: corners (20,0) and
        // (40,20) at side 20 land at column 3, row 1.
        int col = (f->dots[0]->x + f->dots[2]->x - 2 * g->min_x) / u;
        int row = (f->dots[0]->y + f->dots[2]->y - 2 * g->min_y) / u;
        put(col, row, state->clues[i] < 0 ? ' ' : (char)('0' + state->clues[i]));
    }
    return dupstr(pic.c_str());
}

/* ---------------------------------------------------------------------- */
/* Interface.                                                             */

static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    // Starts at the middle of an edge of the central face, so that the first key press already has
    // an edge to refer to.
    const grid_edge *e = state->game_grid->centre_face->edges[0];
    ui->x = (e->dot_a->x + e->dot_b->x) / 2;
    ui->y = (e->dot_a->y + e->dot_b->y) / 2;
    ui->cursor_visible = false;
    return ui;
}

static void game_changed_state(game_ui *, const game_state *oldstate,
                               const game_state *newstate)
{
    // Reports only the step from unsolved to solved, and only if the solver was used on neither
    // side of it. oldstate may be null, in which case there is no step to judge.
    if (oldstate && !oldstate->solved && newstate->solved && !oldstate->cheated &&
        !newstate->cheated)
        game_completed();
}

namespace {

// Writes the single element form that execute_move parses, for example "12y". The caller receives
// the allocated string.
char *edge_move(const grid *g, const grid_edge *e, char letter)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d%c", edge_index(g, e), letter);
    return dupstr(buf);
}

}  // namespace

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    grid *g = state->game_grid;
    // Removes the modifier bits first, so that the comparisons with plain button codes below also
    // match when a modifier key is held.
    button &= ~KEYMOD_MASK;

    if (IS_CURSOR_MOVE(button)) {
        int dx = button == CURSOR_LEFT ? -1 : button == CURSOR_RIGHT ? 1 : 0;
        int dy = button == CURSOR_UP ? -1 : button == CURSOR_DOWN ? 1 : 0;
        const grid_edge *start = grid_nearest_edge(g, ui->x, ui->y);
        int px = ui->x, py = ui->y;
        // Walks one grid unit at a time in the arrow's direction until a different edge becomes
        // the nearest. This works for every tiling without knowing its shape. Points with no near
        // edge are passed over, and if the walk leaves the board the cursor stays where it was.
        for (;;) {
            px += dx;
            py += dy;
            if (px < g->min_x || px > g->max_x || py < g->min_y || py > g->max_y)
                break;
            const grid_edge *e = grid_nearest_edge(g, px, py);
            if (e && e != start) {
                ui->x = px;
                ui->y = py;
                break;
            }
        }
        ui->cursor_visible = true;
        return MOVE_UI_UPDATE;
    }

    if (IS_CURSOR_SELECT(button)) {
        // The first press only reveals the cursor, so the player does not change an edge without
        // having seen which one is meant.
        if (!ui->cursor_visible) {
            ui->cursor_visible = true;
            return MOVE_UI_UPDATE;
        }
        const grid_edge *e = grid_nearest_edge(g, ui->x, ui->y);
        if (!e)
            return nullptr;
        // Either select key marks an undecided edge and clears a decided one, whichever mark it
        // has. Going from "on the loop" to "empty" therefore takes two presses.
        bool undecided = state->lines[edge_index(g, e)] == LINE_UNKNOWN;
        if (button == CURSOR_SELECT)
            return edge_move(g, e, undecided ? 'y' : 'u');
        return edge_move(g, e, undecided ? 'n' : 'u');
    }

    if (IS_MOUSE_DOWN(button)) {
        int t = ds->tilesize, gs = g->tile_size;
        // The tile size is 0 in a new drawstate until game_set_size runs, and the conversion below
        // divides by it.
        if (t <= 0)
            return nullptr;
        bool was_visible = ui->cursor_visible;
        ui->cursor_visible = false;
        // The inverse of pixel_x: take off the half-tile border, then scale to grid units. At tile
        // size 32 and 20 units per tile, pixel 48 gives 20 * 32 / 32 = 20 units from the left
        // side.
        int gx = gs * (x - t / 2) / t + g->min_x;
        int gy = gs * (y - t / 2) / t + g->min_y;
        const grid_edge *e = grid_nearest_edge(g, gx, gy);
        // No edge was hit, but if the click has just hidden the cursor the screen still has to be
        // drawn again.
        if (!e)
            return was_visible ? MOVE_UI_UPDATE : nullptr;
        bool undecided = state->lines[edge_index(g, e)] == LINE_UNKNOWN;
        char letter;
        if (button == LEFT_BUTTON)
            letter = undecided ? 'y' : 'u';
        else if (button == RIGHT_BUTTON)
            letter = undecided ? 'n' : 'u';
        else
            letter = 'u';
        return edge_move(g, e, letter);
    }
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

namespace {

// Maps a grid coordinate to a pixel, with a border of half a tile so that lines and dots on the
// rim have room. It multiplies before dividing to keep the fraction, in long long so that the
// product fits.
inline int pixel_x(const game_drawstate *ds, const grid *g, int gx)
{
    return (int)((long long)ds->tilesize * (gx - g->min_x) / g->tile_size) + ds->tilesize / 2;
}

inline int pixel_y(const game_drawstate *ds, const grid *g, int gy)
{
    return (int)((long long)ds->tilesize * (gy - g->min_y) / g->tile_size) + ds->tilesize / 2;
}

// The board plus a half-tile border on both sides and one pixel for the far end. Seven tiles at
// size 32 give 224 + 32 + 1 = 257.
void window_size(const grid *g, int t, int *w, int *h)
{
    *w = (int)((long long)t * (g->max_x - g->min_x) / g->tile_size) + 2 * (t / 2) + 1;
    *h = (int)((long long)t * (g->max_y - g->min_y) / g->tile_size) + 2 * (t / 2) + 1;
}

// The average of the corners, taken in grid units and only then scaled, so the clue keeps its
// place in the face at every tile size.
void face_centre(const game_drawstate *ds, const grid *g, const grid_face *f,
                 int *cx, int *cy)
{
    long long sx = 0, sy = 0;
    for (int k = 0; k < f->order; k++) {
        sx += f->dots[k]->x;
        sy += f->dots[k]->y;
    }
    *cx = pixel_x(ds, g, (int)(sx / f->order));
    *cy = pixel_y(ds, g, (int)(sy / f->order));
}

/* A line three pixels wide between p1 and p2 percent of the way along. */
void draw_thickline_perc(drawing *dr, int x1, int y1, int x2, int y2,
                         int p1, int p2, int colour)
{
    int ax = x1 + (x2 - x1) * p1 / 100, ay = y1 + (y2 - y1) * p1 / 100;
    int bx = x1 + (x2 - x1) * p2 / 100, by = y1 + (y2 - y1) * p2 / 100;
    // The signs of the direction, used swapped as a sideways step of one pixel. For a horizontal
    // line sx is 1 and sy 0, so the corners lie one pixel above and below it. They are listed in
    // order round the outline, as a polygon needs.
    int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    int coords[8] = {ax + sy, ay - sx, ax - sy, ay + sx,
                     bx - sy, by + sx, bx + sy, by - sx};
    draw_polygon(dr, coords, 4, colour, colour);
}

}  // namespace

static void game_compute_size(const game_params *params, int tilesize, int *x, int *y)
{
    window_size(params_grid(params), tilesize, x, y);
}

static void game_set_size(drawing *dr, game_drawstate *ds, const game_params *,
                          int tilesize)
{
    ds->tilesize = tilesize;
    if (ds->cursor_bl)
        blitter_free(dr, ds->cursor_bl);
    // Must equal the 2 * r + 1 square with r = t / 8 that game_redraw saves and restores under the
    // cross: at tile size 32 that is 9 pixels.
    int size = (tilesize / 8) * 2 + 1;
    ds->cursor_bl = blitter_new(dr, size, size);
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    set_colour(ret, COL_FOREGROUND, 0.0F, 0.0F, 0.0F);   /* loop lines, clues, dots */
    set_colour(ret, COL_LINEUNKNOWN, 0.8F, 0.8F, 0.0F);
    set_colour(ret, COL_HIGHLIGHT, 1.0F, 1.0F, 1.0F);    /* loop during the flash */
    set_colour(ret, COL_MISTAKE, 1.0F, 0.0F, 0.0F);
    // The same black as the foreground, so a satisfied clue looks like an open one until this
    // entry is changed.
    set_colour(ret, COL_SATISFIED, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CURSOR, 0.5F, 0.5F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    const grid *g = state->game_grid;
    game_drawstate *ds = snew(game_drawstate);
    ds->started = false;
    ds->tilesize = 0;
    ds->num_edges = g->num_edges;
    ds->num_faces = g->num_faces;
    ds->lines = snewn(g->num_edges, char);
    ds->edge_redraw = snewn(g->num_edges, unsigned char);
    for (int i = 0; i < g->num_edges; i++)
        ds->lines[i] = -1;
    ds->clue_error = snewn(g->num_faces, unsigned char);
    ds->clue_satisfied = snewn(g->num_faces, unsigned char);
    ds->face_redraw = snewn(g->num_faces, unsigned char);
    for (int i = 0; i < g->num_faces; i++)
        ds->clue_error[i] = ds->clue_satisfied[i] = 0;
    ds->cursor_edge = -1;
    ds->cross_drawn = false;
    ds->cross_x0 = ds->cross_y0 = 0;
    ds->flashing = false;
    ds->cursor_bl = nullptr;
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    // Null if no size was ever set.
    if (ds->cursor_bl)
        blitter_free(dr, ds->cursor_bl);
    sfree(ds->lines);
    sfree(ds->edge_redraw);
    sfree(ds->clue_error);
    sfree(ds->clue_satisfied);
    sfree(ds->face_redraw);
    sfree(ds);
}

// Works in layers: take off the old cross, rub out changed edges, then paint clues, edges, dots
// and finally the new cross. Each rubbing out damages its neighbours, so it flags them in
// edge_redraw or face_redraw for a later layer to repair.
static void game_redraw(drawing *dr, game_drawstate *ds, const game_state *,
                        const game_state *state, int, const game_ui *ui,
                        float, float flashtime)
{
    grid *g = state->game_grid;
    int t = ds->tilesize;
    int ne = g->num_edges, nf = g->num_faces;
    char buf[8];

    // Must come before any other painting. The saved patch shows the previous frame, and putting
    // it back later would cover what this frame has drawn.
    if (ds->cross_drawn) {
        blitter_load(dr, ds->cursor_bl, BLITTER_FROMSAVED, BLITTER_FROMSAVED);
        int r = t / 8;
        draw_update(dr, ds->cross_x0, ds->cross_y0, 2 * r + 1, 2 * r + 1);
        ds->cross_drawn = false;
    }

    int cursor_edge = -1;
    if (ui->cursor_visible) {
        const grid_edge *ce = grid_nearest_edge(g, ui->x, ui->y);
        if (ce)
            cursor_edge = edge_index(g, ce);
    }

    bool first = !ds->started;
    if (first) {
        int ww, wh;
        window_size(g, t, &ww, &wh);
        draw_rect(dr, 0, 0, ww, wh, COL_BACKGROUND);
        for (int i = 0; i < nf; i++) {
            int cx, cy;
            face_centre(ds, g, &g->faces[i], &cx, &cy);
            buf[0] = state->clues[i] < 0 ? ' ' : (char)('0' + state->clues[i]);
            buf[1] = '\0';
            // Drawn in the plain colour, which matches the zero error and satisfied flags of a new
            // drawstate. The clue pass below then repaints only those that differ.
            draw_text(dr, cx, cy, FONT_VARIABLE, t / 2, ALIGN_VCENTRE | ALIGN_HCENTRE,
                      COL_FOREGROUND, buf);
        }
        draw_update(dr, 0, 0, ww, wh);
    }

    /* Light, dark, light. */
    bool flashing = flashtime > 0 &&
        (flashtime <= 1.0F / 6.0F || flashtime >= 1.0F / 3.0F);

    std::memset(ds->edge_redraw, 0, (size_t)ne);
    std::memset(ds->face_redraw, 0, (size_t)nf);

    // An error takes the place of the mark itself, so an edge that gains or loses its error counts
    // as changed even though the player did not touch it.
    auto edge_value = [&](int i) {
        return state->line_errors[i] ? LINE_ERROR : state->lines[i];
    };
    auto end_pixels = [&](const grid_edge *e, int *x1, int *y1, int *x2, int *y2) {
        *x1 = pixel_x(ds, g, e->dot_a->x);
        *y1 = pixel_y(ds, g, e->dot_a->y);
        *x2 = pixel_x(ds, g, e->dot_b->x);
        *y2 = pixel_y(ds, g, e->dot_b->y);
    };

    /* Rub out edges whose look changes (one drawn in the background
     * colour needs no rubbing out); what the rubbing touches is drawn
     * again. */
    if (!first)
        for (int i = 0; i < ne; i++) {
            int v = edge_value(i);
            if (v == ds->lines[i] || ds->lines[i] == LINE_NO)
                continue;
            const grid_edge *e = &g->edges[i];
            int x1, y1, x2, y2;
            end_pixels(e, &x1, &y1, &x2, &y2);
            int xl = x1 < x2 ? x1 : x2, xh = x1 < x2 ? x2 : x1;
            int yl = y1 < y2 ? y1 : y2, yh = y1 < y2 ? y2 : y1;
            // Two pixels beyond the ends on every side, to take in the end dots of radius 2. For x
            // from 48 to 80 the box starts at 46 and is 37 wide, thus ends at 82.
            draw_rect(dr, xl - 2, yl - 2, xh - xl + 5, yh - yl + 5, COL_BACKGROUND);
            draw_update(dr, xl - 2, yl - 2, xh - xl + 5, yh - yl + 5);
            const grid_dot *ends[2] = {e->dot_a, e->dot_b};
            // Every edge that meets the rubbed one at either end has lost some pixels near the
            // shared dot.
            for (const grid_dot *d : ends)
                for (int k = 0; k < d->order; k++)
                    ds->edge_redraw[edge_index(g, d->edges[k])] = 1;
            if (e->face_a)
                ds->face_redraw[face_index(g, e->face_a)] = 1;
            if (e->face_b)
                ds->face_redraw[face_index(g, e->face_b)] = 1;
        }

    for (int i = 0; i < nf; i++) {
        int c = state->clues[i];
        if (c < 0)
            continue;
        const grid_face *f = &g->faces[i];
        int yes = 0, no = 0;
        for (int k = 0; k < f->order; k++) {
            int l = state->lines[edge_index(g, f->edges[k])];
            yes += l == LINE_YES;
            no += l == LINE_NO;
        }
        // An error once the clue cannot be met any more: too many edges used, or too many empty. A
        // square with clue 3 can spare 1 edge, so two empty ones make it wrong.
        unsigned char err = yes > c || no > f->order - c;
        // Satisfied needs every edge decided. Three marked edges round a 3 with the fourth still
        // undecided are neither satisfied nor an error.
        unsigned char sat = yes == c && no == f->order - c;
        if (err == ds->clue_error[i] && sat == ds->clue_satisfied[i] && !ds->face_redraw[i])
            continue;
        int cx, cy;
        face_centre(ds, g, f, &cx, &cy);
        // A box a little larger than the text, which is half a tile high. At tile size 32 it is 18
        // by 21 pixels and may cut into nearby edges, so the face's edges are flagged below.
        int rx = cx - t / 4 - 1, ry = cy - t / 4 - 3, rw = t / 2 + 2, rh = t / 2 + 5;
        draw_rect(dr, rx, ry, rw, rh, COL_BACKGROUND);
        buf[0] = (char)('0' + c);
        buf[1] = '\0';
        draw_text(dr, cx, cy, FONT_VARIABLE, t / 2, ALIGN_VCENTRE | ALIGN_HCENTRE,
                  err ? COL_MISTAKE : sat ? COL_SATISFIED : COL_FOREGROUND, buf);
        draw_update(dr, rx, ry, rw, rh);
        ds->clue_error[i] = err;
        ds->clue_satisfied[i] = sat;
        for (int k = 0; k < f->order; k++)
            ds->edge_redraw[edge_index(g, f->edges[k])] = 1;
    }

    for (int i = 0; i < ne; i++) {
        int v = edge_value(i);
        // Besides real changes, the edge the cursor is on and the one it has left are drawn again,
        // the latter to lose its highlight. When the flash changes phase, loop edges follow it;
        // edges shown as errors do not.
        bool redraw = first || ds->edge_redraw[i] || v != ds->lines[i] ||
            i == cursor_edge || i == ds->cursor_edge ||
            (v == LINE_YES && flashing != ds->flashing);
        if (!redraw)
            continue;
        const grid_edge *e = &g->edges[i];
        int x1, y1, x2, y2;
        end_pixels(e, &x1, &y1, &x2, &y2);
        int colour;
        if (v == LINE_ERROR)
            colour = COL_MISTAKE;
        else if (v == LINE_UNKNOWN)
            colour = COL_LINEUNKNOWN;
        else if (v == LINE_NO)
            colour = COL_BACKGROUND;
        else
            colour = flashing ? COL_HIGHLIGHT : COL_FOREGROUND;
        draw_thickline_perc(dr, x1, y1, x2, y2, 0, 100, colour);
        if (i == cursor_edge)
            draw_thickline_perc(dr, x1, y1, x2, y2, 25, 75, COL_CURSOR);
        // The line has just been painted over the dots at its ends, so they are put back. In the
        // first frame all dots are drawn together after the last edge instead.
        if (!first) {
            int dc = i == cursor_edge ? COL_CURSOR : COL_FOREGROUND;
            draw_circle(dr, x1, y1, 2, dc, dc);
            draw_circle(dr, x2, y2, 2, dc, dc);
        }
        int xl = x1 < x2 ? x1 : x2, xh = x1 < x2 ? x2 : x1;
        int yl = y1 < y2 ? y1 : y2, yh = y1 < y2 ? y2 : y1;
        /* Up to and including the far edge of the end dots. */
        draw_update(dr, xl - 2, yl - 2, xh - xl + 5, yh - yl + 5);
        // Recorded only after painting, because the tests above compare against the previous look.
        ds->lines[i] = (char)v;
    }

    if (first) {
        for (int i = 0; i < g->num_dots; i++)
            draw_circle(dr, pixel_x(ds, g, g->dots[i].x), pixel_y(ds, g, g->dots[i].y), 2,
                        COL_FOREGROUND, COL_FOREGROUND);
        ds->started = true;
    }
    ds->flashing = flashing;

    // The cross goes on last, over everything else. The pixels beneath are saved before its two
    // bars are drawn, so the next frame can lift it off without repainting what is under it.
    if (ui->cursor_visible) {
        int r = t / 8;
        int cx = pixel_x(ds, g, ui->x), cy = pixel_y(ds, g, ui->y);
        ds->cross_x0 = cx - r;
        ds->cross_y0 = cy - r;
        blitter_save(dr, ds->cursor_bl, cx - r, cy - r);
        draw_rect(dr, cx - r, cy - 1, 2 * r + 1, 3, COL_CURSOR);
        draw_rect(dr, cx - 1, cy - r, 3, 2 * r + 1, COL_CURSOR);
        draw_update(dr, cx - r, cy - r, 2 * r + 1, 2 * r + 1);
        ds->cross_drawn = true;
    }
    // Kept so that the next frame repaints this edge if the cursor has moved off it or been
    // hidden.
    ds->cursor_edge = cursor_edge;
}

// Flashes under the same conditions as the report in game_changed_state, except that oldstate must
// not be null here. Leaving a solved position gives no flash.
static float game_flash_length(const game_state *oldstate, const game_state *newstate,
                               int, game_ui *)
{
    if (!oldstate->solved && newstate->solved && !oldstate->cheated && !newstate->cheated)
        return FLASH_TIME;
    return 0.0F;
}

// In C++ a const object at file level is private to its file unless it was declared extern first;
// without this line other files could not link to it.
extern const game ringpath;
// Named initialisers in C++ must follow the order of the members in the struct, so a new entry has
// to go in its proper place and not simply at the end.
const game ringpath = {
    .name = "Ringpath",
    .help_topic = "games.ringpath",
    .help_id = "ringpath",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
    .free_params = free_params,
    .dup_params = dup_params,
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
    .game_can_format_as_text_now = game_can_format_as_text_now,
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

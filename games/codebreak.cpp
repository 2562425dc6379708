/*
 * codebreak.cpp: the code-guessing game.
 *
 * A row of coloured pegs is hidden. Each guess of a whole row is answered
 * with black markers for pegs of the right colour in the right place and
 * white markers for further pegs of a right colour in the wrong place. The
 * game is won by a right guess and lost when the guesses run out.
 *
 * Parameters: "cCpPgGbm", read letter by letter from the defaults: C the
 * colours (2 to 10), P the pegs per guess (2 to 20), G the guesses (1 to
 * 50); 'b' or 'B' allows or forbids blank pegs, 'm' or 'M' allows or
 * forbids a colour more than once. Other characters are skipped.
 *
 * Description: the code, one byte per peg (its colour, 1 to C), scrambled
 * with obfuscate_bitmap and written as 2 * P hexadecimal digits.
 *
 * Moves: "G" and P entries joined by ',', each a colour (0 for a blank
 * where blanks are allowed) with '_' after it when the peg is held: the
 * next guess. "S": the game is over and the code shown.
 *
 * The interface state is saved as the guess being composed, in the "G"
 * move's form without the 'G'.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "array_copy.h"
#include "orvanix.h"

/* Beyond these the board cannot be shown and the description lengths and
 * allocations would run away. */
#define MAX_COLOURS 10
#define MAX_PEGS 20
#define MAX_ROWS 50

// Palette indices into the table game_colours fills. Peg colour c, counted from 1, is drawn with
// COL_PEG1 + c - 1, so the ten slots before COL_BLACK must match MAX_COLOURS and the order of the
// pegs table.
enum {
    COL_BACKGROUND,
    COL_FRAME,
    COL_CURSOR,
    COL_FLASH, /* empty marker hole while the guess can be submitted */
    COL_HOLD,
    COL_EMPTY,
    COL_PEG1, /* ... ten peg colours ... */
    COL_BLACK = COL_PEG1 + 10,
    COL_WHITE,
    NCOLOURS
};

// Holds plain values and no pointers, so assignment makes a full copy; decode_params, new_game and
// dup_params rely on that.
struct game_params {
    int colour_count, peg_count, row_count;
    bool blanks_allowed, repeats_allowed;
};

// Owns two arrays of peg_count ints. Plain assignment would share them between two rows and free
// them twice, so copies go through copy_row.
struct peg_row {
    int peg_count;
    int *colours; /* 0 empty, else 1..colour_count */
    int *markers; /* 0 none, 1 black, 2 white */
};

// One position in the undo history. Rows before next_row are guessed and scored. A winning guess
// leaves next_row on the winning row, while a last wrong guess moves it to row_count, one past the
// end; is_won tells the two endings apart by this.
struct game_state {
    game_params params;
    peg_row *rows;
    // One flag per hole, taken from the latest guess. rebuild_pending uses it to carry pegs over
    // into the next guess.
    int *held;
    peg_row solution;
    int next_row;
    // True once the game is over for whatever reason: a right guess, no guesses left, or the "S"
    // move.
    bool solved;
};

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->colour_count = 6;
    ret->peg_count = 4;
    ret->row_count = 10;
    ret->blanks_allowed = false;
    ret->repeats_allowed = true;
    return ret;
}

static bool game_fetch_preset(int i, char **name, game_params **params)
{
    // Blanks and repeats are not listed here; presets take them from default_params.
    static const struct {
        const char *name;
        int colours, pegs, rows;
    } presets[] = {{"Standard", 6, 4, 10}, {"Super", 8, 5, 12}};
    if (i < 0 || i >= (int)(sizeof(presets) / sizeof(presets[0])))
        return false;
    game_params *ret = default_params();
    ret->colour_count = presets[i].colours;
    ret->peg_count = presets[i].pegs;
    ret->row_count = presets[i].rows;
    *name = dupstr(presets[i].name);
    *params = ret;
    return true;
}

// Letters that do not appear keep their default, so "c8" alone gives 8 colours with 4 pegs and 10
// guesses. If a letter comes twice, the later one wins.
static void decode_params(game_params *ret, const char *string)
{
    game_params *defs = default_params();
    *ret = *defs;
    sfree(defs);

    const char *p = string;
    while (*p) {
        char c = *p++;
        // Stays null for the flag letters and for unknown characters, which skips the number
        // reading below the switch.
        int *target = nullptr, max = 0;
        switch (c) {
        case 'c': target = &ret->colour_count; max = MAX_COLOURS; break;
        case 'p': target = &ret->peg_count; max = MAX_PEGS; break;
        case 'g': target = &ret->row_count; max = MAX_ROWS; break;
        case 'b': ret->blanks_allowed = true; break;
        case 'B': ret->blanks_allowed = false; break;
        case 'm': ret->repeats_allowed = true; break;
        case 'M': ret->repeats_allowed = false; break;
        default: break;
        }
        /* A letter without its number reads as 0, which validation
         * refuses. */
        if (target && !read_decimal(&p, max, target))
            *target = 0;
    }
}

static char *encode_params(const game_params *params, bool)
{
    // Three ints of at most 11 characters, five letters and the terminator come to 39 bytes, so
    // the buffer has room even for unvalidated values. The defaults encode as "c6p4g10Bm".
    char data[96];
    std::snprintf(data, sizeof(data), "c%dp%dg%d%s%s", params->colour_count,
                  params->peg_count, params->row_count,
                  params->blanks_allowed ? "b" : "B",
                  params->repeats_allowed ? "m" : "M");
    return dupstr(data);
}

static config_item *game_configure(const game_params *params)
{
    // custom_params reads these items back by index, so the order here and the indices there have
    // to change together.
    config_item *ret = snewn(6, config_item);
    ret[0] = cfg_int("Colours", params->colour_count);
    ret[1] = cfg_int("Pegs per guess", params->peg_count);
    ret[2] = cfg_int("Guesses", params->row_count);
    ret[3] = cfg_bool("Allow blanks", params->blanks_allowed);
    ret[4] = cfg_bool("Allow duplicates", params->repeats_allowed);
    ret[5] = cfg_end();
    return ret;
}

static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    // Ranges are not checked here; values typed by the player go on to validate_params.
    ret->colour_count = atoi_sat(cfg[0].sval);
    ret->peg_count = atoi_sat(cfg[1].sval);
    ret->row_count = atoi_sat(cfg[2].sval);
    ret->blanks_allowed = cfg[3].ival != 0;
    ret->repeats_allowed = cfg[4].ival != 0;
    return ret;
}

static const char *validate_params(const game_params *params, bool)
{
    // The 0 that decode_params stores for a colour or peg letter without a number is refused here,
    // and a zero guess count by the row_count test below.
    if (params->colour_count < 2 || params->peg_count < 2)
        return "Trivial solutions are uninteresting";
    if (params->colour_count > MAX_COLOURS)
        return "Too many colours";
    if (params->row_count < 1)
        return "Must have at least one guess";
    // Besides being unplayable, such settings would keep new_game_desc drawing for ever: with 4
    // colours and 5 pegs, no unused colour is left for the fifth peg.
    if (!params->repeats_allowed && params->colour_count < params->peg_count)
        return "Disallowing multiple colours requires at least as many colours as pegs";
    if (params->peg_count > MAX_PEGS)
        return "Too many pegs";
    if (params->row_count > MAX_ROWS)
        return "Too many guesses";
    return nullptr;
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int n = params->peg_count;
    std::vector<unsigned char> code((size_t)n);
    std::vector<bool> used((size_t)params->colour_count, false);
    for (int i = 0; i < n; i++) {
        int c;
        // When repeats are forbidden, colours already used are drawn again until a fresh one comes
        // up. The loop ends because validate_params demands at least as many colours as pegs in
        // that case.
        do {
            c = (int)random_upto(rs, (unsigned long)params->colour_count);
        } while (!params->repeats_allowed && used[(size_t)c]);
        used[(size_t)c] = true;
        // random_upto counts from 0 while pegs count from 1, which leaves 0 free to mean a blank.
        code[(size_t)i] = (unsigned char)(c + 1);
    }
    // Works in place on the bytes, with the length given in bits. decode_code makes the same call
    // with true to reverse it, so both sides must pass the same length.
    obfuscate_bitmap(code.data(), n * 8, false);
    return bin2hex(code.data(), n);
}

/* The code from a description that validate_desc accepted. */
static std::vector<int> decode_code(const game_params *params, const char *desc)
{
    int n = params->peg_count;
    // Takes 2 * n digits from desc, so the length has to be checked before coming here;
    // validate_desc does that first.
    unsigned char *bytes = hex2bin(desc, n);
    obfuscate_bitmap(bytes, n * 8, true);
    // The bytes are copied into the vector as ints, which allows the raw buffer to be released
    // straight afterwards.
    std::vector<int> ret(bytes, bytes + n);
    sfree(bytes);
    return ret;
}

// The checks build on one another: the length makes the digit loop and decode_code stay inside the
// string, and the digit test makes the decoded bytes meaningful. For 4 pegs the description must
// be exactly 8 digits.
static const char *validate_desc(const game_params *params, const char *desc)
{
    int n = params->peg_count;
    if (n <= 0 || std::strlen(desc) != (size_t)n * 2)
        return "Game description is wrong length";
    /* hex2bin would read any other character as 0 and could let a mangled
     * description through as some other code. */
    for (int i = 0; i < 2 * n; i++)
        if (hexdigit_value(desc[i]) < 0)
            return "Game description is corrupted";
    // The colours are later used as indices into arrays of colour_count + 1 entries in score_guess
    // and pick palette slots in draw_peg, so a value outside 1 to colour_count must not get
    // through.
    for (int c : decode_code(params, desc))
        if (c < 1 || c > params->colour_count)
            return "Game description is corrupted";
    return nullptr;
}

// Zero stands for an empty hole in colours and for no marker in markers, so a cleared row is a
// valid unplayed one.
static void init_row(peg_row *row, int n)
{
    row->peg_count = n;
    row->colours = snewn(n, int);
    row->markers = snewn(n, int);
    std::memset(row->colours, 0, (size_t)n * sizeof(int));
    std::memset(row->markers, 0, (size_t)n * sizeof(int));
}

// Overwrites the pointers in the target without freeing them, so it is meant for a row that holds
// no arrays yet, as in dup_game.
static void copy_row(peg_row *to, const peg_row *from)
{
    to->peg_count = from->peg_count;
    to->colours = dup_array(from->colours, (size_t)from->peg_count);
    to->markers = dup_array(from->markers, (size_t)from->peg_count);
}

// Releases the arrays but not the peg_row itself, which lives inside the rows array or inside
// game_state.
static void free_row(peg_row *row)
{
    sfree(row->colours);
    sfree(row->markers);
}

// Builds the starting position. The description must have passed validate_desc, because
// decode_code does no checking of its own.
static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    game_state *state = snew(game_state);
    state->params = *params;
    int n = params->peg_count;
    state->rows = snewn(params->row_count, peg_row);
    for (int r = 0; r < params->row_count; r++)
        init_row(&state->rows[r], n);
    state->held = snewn(n, int);
    std::memset(state->held, 0, (size_t)n * sizeof(int));
    // The solution uses the same row type as the guesses; its markers stay zero.
    init_row(&state->solution, n);
    std::vector<int> code = decode_code(params, desc);
    for (int i = 0; i < n; i++)
        state->solution.colours[i] = code[(size_t)i];
    state->next_row = 0;
    state->solved = false;
    return state;
}

// A deep copy: no array is shared with the source. execute_move depends on this, since it writes
// into the copy while the old position stays in use for undo.
static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    ret->params = state->params;
    int n = state->params.peg_count;
    ret->rows = snewn(state->params.row_count, peg_row);
    for (int r = 0; r < state->params.row_count; r++)
        copy_row(&ret->rows[r], &state->rows[r]);
    ret->held = dup_array(state->held, (size_t)n);
    copy_row(&ret->solution, &state->solution);
    ret->next_row = state->next_row;
    ret->solved = state->solved;
    return ret;
}

// The arrays inside the rows go before the rows array that points to them, and the state itself
// goes last because its params give the row count.
static void free_game(game_state *state)
{
    for (int r = 0; r < state->params.row_count; r++)
        free_row(&state->rows[r]);
    sfree(state->rows);
    sfree(state->held);
    free_row(&state->solution);
    sfree(state);
}

/* Won: the game ended on a guess that matched the code in full. */
static bool is_won(const game_state *state)
{
    // After a loss next_row equals row_count, so this test also keeps the row lookup below inside
    // the array. After "S" on an unfinished game next_row points at an unplayed row, whose zero
    // markers make the loop answer false.
    if (!state->solved || state->next_row >= state->params.row_count)
        return false;
    const peg_row *row = &state->rows[state->next_row];
    for (int i = 0; i < row->peg_count; i++)
        if (row->markers[i] != 1)
            return false;
    return true;
}

// The code is already part of every game_state, so nothing has to be worked out: execute_move
// turns "S" into a finished position and game_redraw then shows the solution.
static char *solve_game(const game_state *, const game_state *,
                        const char *, const char **)
{
    return dupstr("S");
}

// Interface state that is not part of the undo history. pending and held are owned arrays of
// peg_count entries, changed by interpret_move and reset from the game state by rebuild_pending
// after a move or undo.
struct game_ui {
    game_params params;
    int *pending; /* the guess being composed */
    int *held;
    // Both count from 0. slot_cursor runs over the holes 0 to peg_count - 1 and has one further
    // position, peg_count, on the markers, from where the guess is submitted; that position exists
    // only while ready is set.
    int colour_cursor, slot_cursor;
    bool cursor_visible, ready;
    // drag_colour is 0 when nothing is being dragged. drag_from is the hole the peg was picked
    // from, or -1 when it came from the colour column or an earlier row.
    int drag_colour, drag_x, drag_y, drag_from;
    bool labels_shown;
};

// Recomputes whether the composed guess may be submitted. It has to run after each change to
// pending, since interpret_move trusts ready when it sends a move.
static void update_ready(game_ui *ui)
{
    int n = ui->params.peg_count, filled = 0;
    // Indexed directly by colour, hence the extra entry. Blanks are skipped before counting, so
    // two blanks do not count as a repeated colour.
    std::vector<int> count((size_t)ui->params.colour_count + 1, 0);
    bool repeated = false;
    for (int i = 0; i < n; i++) {
        int c = ui->pending[i];
        if (c <= 0)
            continue;
        filled++;
        if (++count[(size_t)c] > 1)
            repeated = true;
    }
    // With blanks allowed a single peg is enough; otherwise all holes must be filled, so 3 of 4
    // pegs leave the guess not ready.
    int need = ui->params.blanks_allowed ? 1 : n;
    ui->ready = filled >= need && (ui->params.repeats_allowed || !repeated);
    // The submit position vanishes with ready, so a cursor standing there steps back to the last
    // hole. Left at n, it would lie outside pending.
    if (!ui->ready && ui->slot_cursor == n)
        ui->slot_cursor = n - 1;
}

/* The composed guess after a state change: held holes keep the last
 * guess's colours, the others empty. A position with no guess yet (the
 * start, reached again by undo or by restarting a finished game) holds
 * nothing, so no peg of another game or of an undone guess stays. */
static void rebuild_pending(game_ui *ui, const game_state *state)
{
    // For example, after the guess "1_,2,3_,4" the next one starts as 1, 0, 3, 0 with holes 0 and
    // 2 still held. In a finished position pending is left as it is and the hold flags are
    // cleared.
    int n = ui->params.peg_count;
    if (!state->solved) {
        const peg_row *last = state->next_row > 0 ? &state->rows[state->next_row - 1] : nullptr;
        for (int i = 0; i < n; i++)
            ui->pending[i] = last && state->held[i] ? last->colours[i] : 0;
    }
    for (int i = 0; i < n; i++)
        ui->held[i] = state->solved ? 0 : state->held[i];
    update_ready(ui);
}

// The arrays are cleared before rebuild_pending runs because for a finished position that function
// does not write pending, and update_ready then reads it.
static game_ui *new_ui(const game_state *state)
{
    game_ui *ui = snew(game_ui);
    ui->params = state->params;
    int n = state->params.peg_count;
    ui->pending = snewn(n, int);
    ui->held = snewn(n, int);
    std::memset(ui->pending, 0, (size_t)n * sizeof(int));
    std::memset(ui->held, 0, (size_t)n * sizeof(int));
    ui->colour_cursor = ui->slot_cursor = 0;
    ui->cursor_visible = ui->ready = false;
    ui->drag_colour = ui->drag_x = ui->drag_y = 0;
    ui->drag_from = -1;
    ui->labels_shown = false;
    rebuild_pending(ui, state);
    return ui;
}

static void free_ui(game_ui *ui)
{
    sfree(ui->pending);
    sfree(ui->held);
    sfree(ui);
}

/* The composed guess in the submit format: "1_,2,0,3". */
static std::string format_guess(const game_ui *ui)
{
    std::string ret;
    char buf[40];
    for (int i = 0; i < ui->params.peg_count; i++) {
        // An entry is at most a comma, 11 characters of number, an underscore and the terminator,
        // well within the buffer.
        std::snprintf(buf, sizeof(buf), "%s%d%s", i ? "," : "", ui->pending[i],
                      ui->held[i] ? "_" : "");
        ret += buf;
    }
    return ret;
}

/* Reads peg_count entries "colour[_]" separated by commas, each colour in
 * lo..hi, and nothing after them. */
static bool parse_guess(const char *p, int n, int lo, int hi,
                        std::vector<int> &colours, std::vector<int> &holds)
{
    // Both vectors are sized and cleared first, and may be left partly filled when the text is
    // refused, so callers use them only after a true result.
    colours.assign((size_t)n, 0);
    holds.assign((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            if (*p != ',')
                return false;
            p++;
        }
        int v;
        // The bounds matter beyond syntax: execute_move passes the colours to score_guess, which
        // uses them as array indices.
        if (!read_decimal(&p, hi, &v) || v < lo || v > hi)
            return false;
        colours[(size_t)i] = v;
        if (*p == '_') {
            holds[(size_t)i] = 1;
            p++;
        }
    }
    // Rejects leftovers: with n = 4, "1,2,3,4,5" stops at ",5" and fails.
    return *p == '\0';
}

static char *encode_ui(const game_ui *ui)
{
    return dupstr(format_guess(ui).c_str());
}

static void decode_ui(game_ui *ui, const char *encoding)
{
    std::vector<int> colours, holds;
    // A missing or malformed string leaves the composed guess alone. The lower bound is 0 even
    // where blanks are forbidden, because a half-composed guess such as "1_,0,0,3" has empty
    // holes.
    if (encoding && parse_guess(encoding, ui->params.peg_count, 0,
                                ui->params.colour_count, colours, holds)) {
        for (int i = 0; i < ui->params.peg_count; i++) {
            ui->pending[i] = colours[(size_t)i];
            ui->held[i] = holds[(size_t)i];
        }
    }
    // ready is not part of the saved text, so it is derived again here.
    update_ready(ui);
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    rebuild_pending(ui, newstate);
    // Reports a completed game just on the step from an unfinished position to a won one. Losing
    // and showing the code also set solved, but is_won rejects them.
    if (oldstate && !oldstate->solved && is_won(newstate))
        game_completed();
}

// Layout in pixels, worked out by game_set_size, together with a record of what is on the screen.
// ts is 0 until a size is set, and classify and game_redraw do nothing until then.
struct game_drawstate {
    int ts, marker_size, gap, border, peg_radius, marker_radius;
    int w, h;
    int colx, coly, guessx, guessy, solnx, solny, hintx;
    bool started;
    /* What each part shows now, to redraw only what changed. */
    int row_len;
    int *rows;      /* row_count signatures of row_len ints */
    // Entry 0 is the colour cursor last drawn, entry 1 the label setting last drawn for the
    // column, and the last entry the label setting used for the code row.
    int *column;    /* colour_count + 2 */
    int solution;   /* -1 unknown, 0 hidden band, 1 shown */
    int current_row;
    // One peg square of saved pixels. While drag_saved is set it holds what lies under the dragged
    // peg at (drag_bx, drag_by).
    blitter *drag_buffer;
    bool drag_saved;
    int drag_bx, drag_by;
    game_params params;
};

enum { WHERE_NONE, WHERE_COLOUR, WHERE_HOLE, WHERE_MARKERS, WHERE_OLD_PEG };

/* What the pixel (x, y) points at; *a and *b say which colour slot (1-based),
 * hole, or earlier row and peg. */
static int classify(const game_state *state, const game_drawstate *ds, int x,
                    int y, int *a, int *b)
{
    if (!ds || ds->ts <= 0)
        return WHERE_NONE;
    // The gap to the right of a peg and below it counts as part of that peg, so there are no dead
    // strips between neighbours.
    int step = ds->ts + ds->gap;
    int cc = state->params.colour_count, n = state->params.peg_count;
    if (x >= ds->colx && x < ds->colx + step && y >= ds->coly &&
        y < ds->coly + cc * step) {
        *a = (y - ds->coly) / step + 1;
        return WHERE_COLOUR;
    }
    // The top and left edges are tested before dividing: integer division rounds towards zero, so
    // a point just left of the holes would otherwise come out as hole 0.
    if (y < ds->guessy || y >= ds->guessy + state->params.row_count * step ||
        x < ds->guessx)
        return WHERE_NONE;
    int r = (y - ds->guessy) / step;
    int h = (x - ds->guessx) / step;
    if (r == state->next_row) {
        if (h < n) {
            *a = h;
            return WHERE_HOLE;
        }
        // Everything right of the last hole in the current row, up to the edge of the window,
        // counts as the markers, which gives a larger target than the markers themselves.
        if (x < ds->w)
            return WHERE_MARKERS;
        return WHERE_NONE;
    }
    // Only rows already guessed can be picked from; later rows fall through to WHERE_NONE.
    if (r < state->next_row && h < n) {
        *a = r;
        *b = h;
        return WHERE_OLD_PEG;
    }
    return WHERE_NONE;
}

// Builds a move such as "G1_,2,0,3" without testing whether the guess is complete; the callers
// look at ui->ready first.
static char *submit_move(const game_ui *ui)
{
    std::string move = "G" + format_guess(ui);
    return dupstr(move.c_str());
}

// Returns null when the input has no effect, MOVE_UI_UPDATE when just the interface state changed,
// and otherwise a newly allocated move string for execute_move.
static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    button &= ~KEYMOD_MASK;
    int n = state->params.peg_count;

    // Handled before the test for a finished game, so labels can still be switched while the code
    // is on show.
    if (button == 'L' || button == 'l' || button == MOUSE_PRESS_MIDDLE) {
        ui->labels_shown = !ui->labels_shown;
        return MOVE_UI_UPDATE;
    }
    if (state->solved)
        return nullptr;

    int a = 0, b = 0;
    if (button == MOUSE_PRESS_LEFT) {
        int where = classify(state, ds, x, y, &a, &b);
        int colour = 0, from = -1;
        if (where == WHERE_COLOUR)
            colour = a;
        else if (where == WHERE_HOLE && ui->pending[a] > 0) {
            // The peg stays in pending during the drag; it is the release that decides whether the
            // hole is emptied.
            colour = ui->pending[a];
            from = a;
        } else if (where == WHERE_OLD_PEG)
            colour = state->rows[a].colours[b];
        // Empty holes, blanks in earlier rows and clicks elsewhere all end up here with colour 0,
        // which is also the value for no drag.
        if (colour <= 0)
            return nullptr;
        ui->drag_colour = colour;
        ui->drag_from = from;
        ui->drag_x = x;
        ui->drag_y = y;
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_DRAG_LEFT) {
        if (!ui->drag_colour)
            return nullptr;
        ui->drag_x = x;
        ui->drag_y = y;
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_RELEASE_LEFT) {
        int where = classify(state, ds, x, y, &a, &b);
        // A drop on a hole replaces its contents, and the hole the peg came from keeps its own
        // peg, so dragging from hole 0 to hole 2 copies the colour. A drop anywhere else takes the
        // peg out of the hole it came from, or does nothing if it came from the column or an
        // earlier row.
        if (ui->drag_colour) {
            if (where == WHERE_HOLE)
                ui->pending[a] = ui->drag_colour;
            else if (ui->drag_from >= 0)
                ui->pending[ui->drag_from] = 0;
            ui->drag_colour = 0;
            ui->drag_from = -1;
            ui->cursor_visible = false;
            update_ready(ui);
            return MOVE_UI_UPDATE;
        }
        // Reached only when no peg was being dragged, so dropping a peg on the markers does not
        // submit the guess.
        if (where == WHERE_MARKERS && ui->ready)
            return submit_move(ui);
        return nullptr;
    }
    if (button == MOUSE_PRESS_RIGHT) {
        if (classify(state, ds, x, y, &a, &b) != WHERE_HOLE)
            return nullptr;
        ui->held[a] = !ui->held[a];
        return MOVE_UI_UPDATE;
    }
    if (button == CURSOR_UP || button == CURSOR_DOWN) {
        int d = button == CURSOR_UP ? -1 : 1;
        int c = ui->colour_cursor + d;
        // The cursor stops at the ends of the column instead of wrapping round.
        if (c >= 0 && c < state->params.colour_count)
            ui->colour_cursor = c;
        ui->cursor_visible = true;
        return MOVE_UI_UPDATE;
    }
    if (button == CURSOR_LEFT || button == CURSOR_RIGHT) {
        int d = button == CURSOR_LEFT ? -1 : 1;
        // With 4 pegs the cursor can go to position 4, the markers, once the guess is ready; until
        // then it stops at 3.
        int s = ui->slot_cursor + d, max = ui->ready ? n : n - 1;
        if (s >= 0 && s <= max)
            ui->slot_cursor = s;
        ui->cursor_visible = true;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        ui->cursor_visible = true;
        if (ui->slot_cursor == n)
            return ui->ready ? submit_move(ui) : nullptr;
        // The cursor counts colours from 0 while pegs count from 1.
        ui->pending[ui->slot_cursor] = ui->colour_cursor + 1;
        update_ready(ui);
        return MOVE_UI_UPDATE;
    }
    if (button == 'D' || button == 'd' || button == '\b') {
        // On the submit position there is no hole to clear, and writing there would go past the
        // end of pending.
        if (ui->slot_cursor >= n)
            return nullptr;
        ui->pending[ui->slot_cursor] = 0;
        update_ready(ui);
        return MOVE_UI_UPDATE;
    }
    if (button == 'H' || button == 'h') {
        if (ui->slot_cursor >= n)
            return nullptr;
        // Holding a hole does not alter its colour, so ready need not be recomputed.
        ui->held[ui->slot_cursor] = !ui->held[ui->slot_cursor];
        return MOVE_UI_UPDATE;
    }
    return nullptr;
}

/* Black markers first, then white, then none. */
static void score_guess(const int *guess, const int *code, int n, int ncolours,
                        int *markers)
{
    // total counts the pegs that match in colour regardless of place, so the white markers are
    // total - black. For guess 1,2,2,3 against code 2,1,2,4 only the third peg is in place, and
    // the shared colours give 1 + 2 = 3, so the markers become 1, 2, 2, 0.
    int black = 0, total = 0;
    // One entry per colour plus one for blanks, so colours serve as indices directly. Values must
    // lie in 0 to ncolours; parse_guess and validate_desc see to that.
    std::vector<int> in_guess((size_t)ncolours + 1, 0), in_code((size_t)ncolours + 1, 0);
    for (int i = 0; i < n; i++) {
        if (guess[i] == code[i])
            black++;
        in_guess[(size_t)guess[i]]++;
        in_code[(size_t)code[i]]++;
    }
    /* Blanks are colour 0 and never occur in the code. */
    for (int c = 1; c <= ncolours; c++)
        total += std::min(in_guess[(size_t)c], in_code[(size_t)c]);
    for (int i = 0; i < n; i++)
        markers[i] = i < black ? 1 : i < total ? 2 : 0;
}

// Returns a new position and leaves the given one untouched, or returns null for a move that is
// malformed or comes after the end of the game.
static game_state *execute_move(const game_state *from, const char *move)
{
    if (!std::strcmp(move, "S")) {
        game_state *ret = dup_game(from);
        ret->solved = true;
        return ret;
    }
    // The row test protects the write into rows below, since next_row may equal row_count.
    if (move[0] != 'G' || from->solved ||
        from->next_row >= from->params.row_count)
        return nullptr;
    int n = from->params.peg_count;
    std::vector<int> colours, holds;
    if (!parse_guess(move + 1, n, from->params.blanks_allowed ? 0 : 1,
                     from->params.colour_count, colours, holds))
        return nullptr;

    // Copied only after the text has parsed, so a refused move has nothing to free.
    game_state *ret = dup_game(from);
    peg_row *row = &ret->rows[ret->next_row];
    for (int i = 0; i < n; i++) {
        row->colours[i] = colours[(size_t)i];
        ret->held[i] = holds[(size_t)i];
    }
    score_guess(row->colours, ret->solution.colours, n, ret->params.colour_count,
                row->markers);
    int black = 0;
    for (int i = 0; i < n; i++)
        black += row->markers[i] == 1;
    // next_row is advanced only for a wrong guess. is_won looks for the full set of black markers
    // in the row at next_row, so moving it on after a win would hide the win.
    if (black == n) {
        ret->solved = true;
    } else {
        ret->next_row++;
        if (ret->next_row >= ret->params.row_count)
            ret->solved = true;
    }
    return ret;
}

static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    // In tiles, the width is n pegs with their gaps, k marker columns with theirs, and 3 more for
    // two half-tile borders, the colour column and the space beside it. The height is the taller
    // of the colour column and the guess rows with the code below. The default game at tile size
    // 32 needs 8.2 by 13.1 tiles, which rounds up to 263 by 420 pixels.
    double ts = tilesize;
    int n = params->peg_count, k = (n + 1) / 2;
    int cc = params->colour_count, rows = params->row_count;
    double w = ts * (n + 3 + 0.1 * n + 0.35 * k + 0.1 * (k - 1));
    double h1 = cc + 1 + 0.1 * (cc - 1), h2 = rows + 2 + 0.1 * (rows + 1);
    *x = (int)std::ceil(w);
    *y = (int)std::ceil(ts * (h1 > h2 ? h1 : h2));
}

static void game_set_size(drawing *dr, game_drawstate *ds,
                          const game_params *params, int tilesize)
{
    if (tilesize <= 0)
        return;
    // All lengths are cut to whole pixels: tile size 32 gives markers of 11, a gap of 3, a border
    // of 16 and radii of 15 and 5. Very small tiles can make gap, marker size or radii 0, which
    // the drawing functions handle separately.
    int ts = tilesize;
    ds->ts = ts;
    ds->marker_size = (int)(ts * 0.35);
    ds->gap = (int)(ts * 0.1);
    ds->border = (int)(ts * 0.5);
    ds->peg_radius = (ts - 1) / 2;
    ds->marker_radius = (ds->marker_size - 1) / 2;
    game_compute_size(params, ts, &ds->w, &ds->h);
    int step = ts + ds->gap;
    ds->colx = ds->border;
    // Centres the column vertically. The last colour has no gap after it, so one gap is added
    // back: 6 colours at size 32 start at (420 + 3 - 210) / 2 = 106.
    ds->coly = (ds->h + ds->gap - params->colour_count * step) / 2;
    ds->guessx = ds->border + 2 * ts;
    // Centres the guess rows together with one more step for the code row: (420 - 35 - 350) / 2 =
    // 17 in the default game at size 32, which puts the code at 3 + 350 + 17 = 370.
    ds->guessy = (ds->h - step - params->row_count * step) / 2;
    ds->solnx = ds->guessx;
    ds->solny = ds->gap + step * params->row_count + ds->guessy;
    ds->hintx = ds->guessx + params->peg_count * step;
    /* A second size replaces the drag buffer and starts afresh. */
    if (ds->drag_buffer)
        blitter_free(dr, ds->drag_buffer);
    ds->drag_buffer = blitter_new(dr, ts, ts);
    // The new buffer holds no pixels yet, so nothing may be restored from it. Clearing started
    // makes the next redraw paint the whole window.
    ds->drag_saved = false;
    ds->started = false;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    frontend_default_colour(fe, &ret[COL_BACKGROUND * 3]);
    float max = ret[0];
    for (int i = 1; i < 3; i++)
        if (ret[i] > max)
            max = ret[i];
    // Darkens a bright background so that its largest component becomes 1 / 1.2, about 0.83, and
    // pure white markers stay lighter than it. A background whose largest component is 0.8 gives
    // 0.96 and is left alone.
    if (max * 1.2F > 1.0F)
        for (int i = 0; i < 3; i++)
            ret[i] /= max * 1.2F;

    set_colour(ret, COL_FRAME, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_CURSOR, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_FLASH, 0.5F, 1.0F, 1.0F);
    set_colour(ret, COL_HOLD, 1.0F, 0.5F, 0.5F); /* also the current row */
    // Two thirds of the background, so it must come after the scaling above.
    for (int i = 0; i < 3; i++)
        ret[COL_EMPTY * 3 + i] = ret[i] * 2.0F / 3.0F;
    static const float pegs[10][3] = {
        {1, 0, 0},       {1, 1, 0},        {0, 1, 0},       {0.2F, 0.3F, 1},
        {1, 0.5F, 0},    {0.5F, 0, 0.7F},  {0.5F, 0.3F, 0.3F},
        {0.4F, 0.8F, 1}, {0.7F, 1, 0.7F},  {1, 0.6F, 1},
    };
    for (int c = 0; c < 10; c++)
        for (int i = 0; i < 3; i++)
            ret[(COL_PEG1 + c) * 3 + i] = pegs[c][i];
    set_colour(ret, COL_BLACK, 0.0F, 0.0F, 0.0F);
    set_colour(ret, COL_WHITE, 1.0F, 1.0F, 1.0F);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    // Leaves ts at 0, which marks the layout as not yet set.
    std::memset(ds, 0, sizeof(*ds));
    ds->params = state->params;
    int n = state->params.peg_count;
    // A row signature is n colours, n markers and n hold flags, then the cursor, ready, the labels
    // and a spare zero: 16 ints for 4 pegs. game_redraw fills this layout and draw_row reads it.
    ds->row_len = 3 * n + 4;
    // Neither array has contents here; the first game_redraw fills both before comparing, because
    // started is false.
    ds->rows = snewn(state->params.row_count * ds->row_len, int);
    ds->column = snewn(state->params.colour_count + 2, int);
    ds->drag_buffer = nullptr;
    ds->drag_saved = false;
    ds->started = false;
    ds->solution = -1;
    ds->current_row = -1;
    return ds;
}

static void game_free_drawstate(drawing *dr, game_drawstate *ds)
{
    // There is no buffer if the drawstate is freed before a size was set.
    if (ds->drag_buffer)
        blitter_free(dr, ds->drag_buffer);
    sfree(ds->rows);
    sfree(ds->column);
    sfree(ds);
}

/* A peg (or an empty hole, colour 0) in the ts square at (x, y). */
static void draw_peg(drawing *dr, const game_drawstate *ds, int x, int y,
                     int colour, bool labels)
{
    // At tile sizes of 1 or 2 the radius is 0, so the peg becomes a filled square without a label.
    int ts = ds->ts, r = ds->peg_radius;
    int fill = colour ? COL_PEG1 + colour - 1 : COL_EMPTY;
    int outline = colour ? COL_FRAME : COL_EMPTY;
    if (r > 0) {
        draw_circle(dr, x + ts / 2, y + ts / 2, r, fill, outline);
    } else {
        draw_rect(dr, x, y, ts, ts, fill);
    }
    if (labels && colour && r > 0) {
        // Colours 1 to 10 are labelled 'a' to 'j'.
        char buf[2] = {(char)('a' + colour - 1), '\0'};
        draw_text(dr, x + ts / 2, y + ts / 2, FONT_VARIABLE, r,
                  ALIGN_HCENTRE | ALIGN_VCENTRE, COL_FRAME, buf);
    }
}

/* Spare room around a peg square, for the cursor ring and the hold bar. */
static int pad_of(const game_drawstate *ds)
{
    // Rounds down, so the padding of two neighbouring squares together never exceeds the gap
    // between them, and clearing one does not touch the other's peg.
    return ds->gap / 2;
}

/* The cursor ring round the peg square at (x, y): three pixels thick,
 * so that it still shows on a peg's own outline when there is no gap to
 * draw it in. */
static void draw_cursor_ring(drawing *dr, const game_drawstate *ds, int x, int y)
{
    int r = ds->peg_radius + pad_of(ds);
    // Stops before the radius reaches 0, so small tiles get a thinner ring.
    for (int k = 0; k < 3 && r - k > 0; k++)
        draw_circle(dr, x + ds->ts / 2, y + ds->ts / 2, r - k, -1, COL_CURSOR);
}

static void draw_markers(drawing *dr, const game_drawstate *ds, int y,
                         const int *markers, bool ready_row)
{
    // Markers sit in two lines of k, with the upper one filled first: 5 pegs give 3 above and 2
    // below.
    int n = ds->params.peg_count, k = (n + 1) / 2, ms = ds->marker_size;
    // Centres the two lines in the height of a peg: (32 - 22 - 3) / 2 = 3 at tile size 32.
    int off = (ds->ts - 2 * ms - ds->gap) / 2;
    if (ms <= 0)
        return;
    for (int i = 0; i < n; i++) {
        int mx = ds->hintx + (i % k) * (ms + ds->gap);
        int my = y + off + (i / k) * (ms + ds->gap);
        int m = markers ? markers[i] : 0;
        // Holes without a marker take the flash colour while the guess can be submitted, which
        // shows that a click there will send it.
        int colour = m == 1 ? COL_BLACK : m == 2 ? COL_WHITE :
            ready_row ? COL_FLASH : COL_EMPTY;
        if (ds->marker_radius > 0)
            draw_circle(dr, mx + ms / 2, my + ms / 2, ds->marker_radius, colour,
                        colour == COL_WHITE ? COL_FRAME : colour);
        else
            draw_rect(dr, mx, my, ms, ms, colour);
    }
}

/* One guess row: pegs, hold bars, markers, and the cursor when it is on
 * this row. */
static void draw_row(drawing *dr, game_drawstate *ds, int r, const int *sig)
{
    int n = ds->params.peg_count, ts = ds->ts, step = ts + ds->gap;
    int pad = pad_of(ds);
    int y = ds->guessy + r * step;
    // sig has the layout described at row_len. Drawing from it rather than from the game state
    // means that what is painted is exactly what game_redraw records as shown.
    const int *colours = sig, *markers = sig + n, *holds = sig + 2 * n;
    int cursor = sig[3 * n], ready = sig[3 * n + 1], labels = sig[3 * n + 2];
    int k = (n + 1) / 2;
    int hint_w = k * ds->marker_size + (k - 1) * ds->gap;
    // The cleared area takes in the padding and the markers, so an old cursor ring or hold bar
    // disappears before the row is painted again.
    int x0 = ds->guessx - pad, y0 = y - pad;
    int w = ds->hintx + hint_w + pad - x0, h = ts + 2 * pad;
    if (w < 1)
        w = 1;

    draw_rect(dr, x0, y0, w, h, COL_BACKGROUND);
    for (int i = 0; i < n; i++) {
        int x = ds->guessx + i * step;
        draw_peg(dr, ds, x, y, colours[i], labels != 0);
        // The two-pixel bar reaches one pixel below the peg square when the padding can hold it.
        // Without padding it stays inside the square, since a pixel outside the cleared area would
        // not be erased later.
        if (holds[i] && pad >= 1)
            draw_rect(dr, x, y + ts - 1, ts, 2, COL_HOLD);
        else if (holds[i])
            draw_rect(dr, x, y + ts - 2, ts, 2, COL_HOLD);
    }
    draw_markers(dr, ds, y, markers, ready != 0);
    // Drawn after pegs and markers so that the ring lies on top. A cursor of -1 matches neither
    // branch and draws nothing.
    if (cursor >= 0 && cursor < n) {
        int x = ds->guessx + cursor * step;
        draw_cursor_ring(dr, ds, x, y);
    } else if (cursor == n) {
        int off = (ts - 2 * ds->marker_size - ds->gap) / 2;
        int ox = ds->hintx - pad, oy = y + off - pad;
        int ow = hint_w + 2 * pad, oh = 2 * ds->marker_size + ds->gap + 2 * pad;
        // Without padding the outline goes right on the edge of the marker block, keeping it
        // inside the area this function clears and updates.
        if (pad < 1) {
            ox = ds->hintx;
            oy = y + off;
            ow = hint_w;
            oh = 2 * ds->marker_size + ds->gap;
        }
        if (ow > 0 && oh > 0)
            draw_rect_outline(dr, ox, oy, ow, oh, COL_CURSOR);
    }
    draw_update(dr, x0, y0, w, h);
}

// Repaints only the parts whose recorded contents differ from what they should show now. The
// dragged peg is lifted off first and put back last, so the parts in between are painted on a
// clean board.
static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *, const game_state *state,
                        int, const game_ui *ui, float,
                        float)
{
    int n = state->params.peg_count, ts = ds->ts, step = ts + ds->gap;
    int cc = state->params.colour_count, rows = state->params.row_count;
    int pad = pad_of(ds);
    if (ts <= 0)
        return;

    /* Put back what the dragged peg covered. */
    if (ds->drag_saved) {
        // Has to precede all other drawing: restoring these pixels later would paint stale
        // contents over whatever had been redrawn there.
        blitter_load(dr, ds->drag_buffer, ds->drag_bx, ds->drag_by);
        draw_update(dr, ds->drag_bx, ds->drag_by, ts, ts);
        ds->drag_saved = false;
    }

    if (!ds->started) {
        draw_rect(dr, 0, 0, ds->w, ds->h, COL_BACKGROUND);
        draw_rect(dr, ds->guessx, ds->guessy + rows * step + 1, n * step, 2,
                  COL_FRAME);
        draw_update(dr, 0, 0, ds->w, ds->h);
        // -2 occurs in no real signature or cursor value, the lowest of which is -1, so the
        // comparisons below find each part changed and draw it.
        for (int i = 0; i < rows * ds->row_len; i++)
            ds->rows[i] = -2;
        for (int i = 0; i < cc + 2; i++)
            ds->column[i] = -2;
        ds->solution = -1;
        ds->current_row = -1;
        ds->started = true;
    }

    /* The colour column. */
    int colcur = ui->cursor_visible && !state->solved ? ui->colour_cursor : -1;
    if (ds->column[0] != colcur || ds->column[1] != (int)ui->labels_shown) {
        for (int c = 0; c < cc; c++) {
            int x = ds->colx, y = ds->coly + c * step;
            draw_rect(dr, x - pad, y - pad, ts + 2 * pad, ts + 2 * pad,
                      COL_BACKGROUND);
            draw_peg(dr, ds, x, y, c + 1, ui->labels_shown);
            if (c == colcur)
                draw_cursor_ring(dr, ds, x, y);
            draw_update(dr, x - pad, y - pad, ts + 2 * pad, ts + 2 * pad);
        }
        ds->column[0] = colcur;
        ds->column[1] = ui->labels_shown;
    }

    /* The guess rows; the current one shows the guess being composed. */
    std::vector<int> sig((size_t)ds->row_len);
    for (int r = 0; r < rows; r++) {
        // In a finished game no row is current, so all rows show their stored colours and markers,
        // and any guess still being composed is hidden.
        bool current = !state->solved && r == state->next_row;
        for (int i = 0; i < n; i++) {
            sig[(size_t)i] = current ? ui->pending[i] : state->rows[r].colours[i];
            sig[(size_t)(n + i)] = current ? 0 : state->rows[r].markers[i];
            // Hold bars belong to the guess being composed; earlier rows show none.
            sig[(size_t)(2 * n + i)] = current ? ui->held[i] : 0;
        }
        sig[(size_t)(3 * n)] = current && ui->cursor_visible ? ui->slot_cursor : -1;
        sig[(size_t)(3 * n + 1)] = current && ui->ready;
        sig[(size_t)(3 * n + 2)] = ui->labels_shown;
        // The spare entry is set so that the comparison below runs over known values throughout.
        sig[(size_t)(3 * n + 3)] = 0;
        int *have = ds->rows + r * ds->row_len;
        if (std::memcmp(have, sig.data(), (size_t)ds->row_len * sizeof(int))) {
            draw_row(dr, ds, r, sig.data());
            std::memcpy(have, sig.data(), (size_t)ds->row_len * sizeof(int));
        }
    }

    /* The mark beside the current row. */
    int cur = state->solved ? -1 : state->next_row;
    if (cur != ds->current_row) {
        // Far enough left of the holes that draw_row, which clears from guessx - pad, does not
        // wipe it: at tile size 32 the mark covers columns 71 and 72 while rows are cleared from
        // 79.
        int mx = ds->guessx - ts / 4 - 1;
        if (ds->current_row >= 0) {
            int y = ds->guessy + ds->current_row * step;
            draw_rect(dr, mx, y, 2, ts, COL_BACKGROUND);
            draw_update(dr, mx, y, 2, ts);
        }
        if (cur >= 0) {
            int y = ds->guessy + cur * step;
            draw_rect(dr, mx, y, 2, ts, COL_HOLD);
            draw_update(dr, mx, y, 2, ts);
        }
        ds->current_row = cur;
    }

    /* The code, once the game is over. */
    int shown = state->solved ? 1 : 0;
    // A change of labels matters only while the code is visible; the hidden band looks the same
    // either way. After an undo from a finished game the band is painted over the code again.
    if (shown != ds->solution || (shown && ds->column[cc + 1] != (int)ui->labels_shown)) {
        int bw = n * step - ds->gap;
        draw_rect(dr, ds->solnx, ds->solny, bw, ts, COL_BACKGROUND);
        if (shown) {
            for (int i = 0; i < n; i++)
                draw_peg(dr, ds, ds->solnx + i * step, ds->solny,
                         state->solution.colours[i], ui->labels_shown);
        } else {
            draw_rect(dr, ds->solnx, ds->solny, bw, ts, COL_EMPTY);
        }
        draw_update(dr, ds->solnx, ds->solny, bw, ts);
        ds->solution = shown;
        ds->column[cc + 1] = ui->labels_shown;
    }

    /* The dragged peg on top of everything, kept inside the area. */
    if (ui->drag_colour && !state->solved) {
        int bx = ui->drag_x - ts / 2, by = ui->drag_y - ts / 2;
        // The upper limits are applied before the lower ones, so if the area were smaller than a
        // peg the position would still end at 0 and not below it.
        if (bx > ds->w - ts)
            bx = ds->w - ts;
        if (by > ds->h - ts)
            by = ds->h - ts;
        if (bx < 0)
            bx = 0;
        if (by < 0)
            by = 0;
        // The pixels must be saved after the board is up to date and before the peg is drawn, or
        // the next redraw would put back an old picture or the peg itself.
        blitter_save(dr, ds->drag_buffer, bx, by);
        ds->drag_saved = true;
        ds->drag_bx = bx;
        ds->drag_by = by;
        draw_peg(dr, ds, bx, by, ui->drag_colour, ui->labels_shown);
        draw_update(dr, bx, by, ts, ts);
    }
}

// A const object at namespace scope has internal linkage in C++, so this declaration is what lets
// other source files refer to the table.
extern const game codebreak;
// Connects the functions above to the puzzle framework. C++ requires designated initialisers in
// the order the members are declared, so new entries must keep to the order in the game struct.
const game codebreak = {
    .name = "Codebreak",
    .help_topic = "games.codebreak",
    .help_id = "codebreak",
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
    .free_ui = free_ui,
    .encode_ui = encode_ui,
    .decode_ui = decode_ui,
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
};

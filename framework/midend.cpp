/*
 * midend.cpp: the game-independent engine between a front end and one
 * game record. It owns the move history, undo and redo, the animation,
 * flash and game clocks, sizing, presets, game IDs, configuration forms
 * and the save-file format.
 */
#include <cassert>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

// Where the next puzzle comes from. The value is read twice per new game, by
// midend_start_generation and then by midend_finish_generation, so it must not change between
// those two calls. Finishing resets it to FROM_NOTHING, which makes a later new game draw a fresh
// random seed.
enum { FROM_SEED = 0, FROM_DESC = 1, FROM_NOTHING = 2 };

// One position in the history together with what produced it. The entry owns both pointers, and
// midend_free_entries releases them. For a RESTART the text is a game description rather than a
// move, and the NEWGAME entry at index 0 has a null text.
struct midend_state_entry {
    game_state *state;
    char *move_text;
    int movetype;
};

struct deserialise_data;

// The whole state of one running game. It is zeroed on creation, and the rest of the code relies
// on that: null pointers mean "not there yet", nstates and statepos of 0 mean no puzzle, and a
// tilesize of 0 means no size has been chosen.
struct midend {
    frontend *fe;
    random_state *rng;
    const game *ourgame;

    // Three parallel arrays sharing one index and grown together in midend_add_preset. The ids
    // hold the full parameter encodings, so that midend_which_preset can compare strings instead
    // of parameter structures.
    game_params **preset_params;
    char **preset_names;
    char **preset_ids;
    int npresets, preset_capacity;
    bool presets_built;

    // Strings owned here. The description and aux text belong to the puzzle shown, except that
    // midend_game_id_int stores a new description or seed ahead of the new game that will use it.
    // The seed text is null for a puzzle entered by description.
    char *desc, *privdesc, *seed_text, *auxinfo;
    int id_source;

    // nstates counts the entries in use and statepos is the 1-based number of the position shown,
    // so entries from index statepos on are the redo list. With nstates 5 and statepos 3, index 2
    // is on screen and indices 3 and 4 can be redone.
    int nstates, states_capacity, statepos;
    midend_state_entry *states;

    // `params` are the long-term settings the next random puzzle is generated from. `cparams` are
    // the ones that go into the game ID and the seed ID of the puzzle. They can differ, because
    // the settings may be changed while the old puzzle is still in play.
    game_params *params, *cparams;
    /* The parameters the positions and the draw state were built with
     * (null before the first puzzle). A change of `params` waits for the
     * next new game, and until then the old puzzle keeps these. */
    game_params *curparams;
    /* The long-term parameters before a change that no new puzzle has
     * taken up yet: an abandoned generation puts them back. */
    game_params *params_before;
    game_drawstate *drawstate;
    game_ui *ui;

    // The position an animation starts from, owned here and separate from the history, so that it
    // survives when entries are dropped. It is null when nothing is moving.
    game_state *old_state;
    float anim_total, anim_elapsed;
    float flash_total, flash_elapsed;
    // Direction of the change being animated: +1 for a move or redo, -1 for an undo, 0 when idle.
    // midend_redraw asserts that it is not 0 during an animation, so it has to be set before
    // midend_animate is called.
    int dir;

    bool clock_running;
    float elapsed_seconds;
    char *last_status;
    int completions; /* puzzles completed by play, as the game reported */

    drawing *dr;
    // The button-down code of the mouse button in progress, or 0. midend_process_key derives drag
    // and release codes from it, so a game sees one consistent button from press to release.
    int held_button;
    // The preferred size is the ceiling when the window size is not the user's choice, and
    // tilesize is the one in force. The window width and height follow from tilesize and the
    // parameters of the puzzle shown.
    int preferred_tilesize, tilesize, win_width, win_height;

    /* Set while a save file is being rebuilt, so that a game superseding
     * its description during the rebuild changes the file's data rather
     * than the running game. */
    deserialise_data *loading;
};

// statepos counts from 1, so the position shown sits at statepos - 1. With statepos 0 this would
// read before the array, and callers must make sure a puzzle exists first.
#define CURRENT(me) ((me)->states[(me)->statepos - 1].state)

/* ---------------------------------------------------------------------- */
/* Environment variables named after the game.                            */

static std::string env_name(const game *g, const char *suffix)
{
    // Blanks are dropped and letters put in upper case, so a game called "Two Words" with the
    // suffix "_TILESIZE" gives TWOWORDS_TILESIZE. The suffix passes through the same loop.
    std::string raw = std::string(g->name) + suffix;
    std::string out;
    for (char c : raw) {
        if (std::isspace((unsigned char)c))
            continue;
        out += (char)std::toupper((unsigned char)c);
    }
    return out;
}

/* ---------------------------------------------------------------------- */
/* Creation and release.                                                  */

midend *midend_new(frontend *fe, const game *ourgame,
                   const drawing_api *drapi, void *drhandle)
{
    midend *me = snew(midend);
    // Later code tests these zeros: a null cparams or curparams, a null drawstate and a statepos
    // of 0 are how it recognises that there is no puzzle yet.
    std::memset(me, 0, sizeof(*me));

    void *randseed;
    int randseedsize;
    get_random_seed(&randseed, &randseedsize);
    me->fe = fe;
    me->rng = random_new(randseed, randseedsize);
    sfree(randseed);

    me->ourgame = ourgame;
    me->params = ourgame->default_params();
    me->id_source = FROM_NOTHING;
    // Without a drawing API `dr` stays null. That marks a mid-end with no display: no draw states
    // are made, internal redraws are skipped, and generation is told it is not interactive.
    me->dr = drapi ? drawing_new(drapi, me, drhandle) : nullptr;

    me->preferred_tilesize = ourgame->preferred_tilesize;
    {
        const char *e = std::getenv(env_name(ourgame, "_TILESIZE").c_str());
        if (e) {
            char *end;
            // Comparing `end` with `e` rejects text that does not start with a number, while
            // trailing text is tolerated: "32px" gives 32. A zero, negative or too large value
            // leaves the game's own preferred size in place.
            long ts = std::strtol(e, &end, 10);
            /* Bounded so that sizing arithmetic cannot overflow. */
            if (end != e && ts > 0 && ts <= 100000)
                me->preferred_tilesize = (int)ts;
        }
    }
    return me;
}

const game *midend_which_game(midend *me)
{
    return me->ourgame;
}

// Drops the entries from index `from` on. Passing statepos discards exactly the redo list: with
// nstates 5 and statepos 3, indices 3 and 4 go and nstates becomes 3. statepos itself is left
// alone, so the caller has to set it whenever the position shown is among those dropped.
static void midend_free_entries(midend *me, int from)
{
    for (int i = from; i < me->nstates; i++) {
        me->ourgame->free_game(me->states[i].state);
        sfree(me->states[i].move_text);
    }
    me->nstates = from;
}

static void midend_free_drawstate(midend *me)
{
    if (me->drawstate) {
        me->ourgame->game_free_drawstate(me->dr, me->drawstate);
        me->drawstate = nullptr;
    }
}

static void midend_free_presets(midend *me)
{
    for (int i = 0; i < me->npresets; i++) {
        me->ourgame->free_params(me->preset_params[i]);
        sfree(me->preset_names[i]);
        sfree(me->preset_ids[i]);
    }
    sfree(me->preset_params);
    sfree(me->preset_names);
    sfree(me->preset_ids);
}

void midend_free(midend *me)
{
    // The order matters here. The entries are released before the array that holds them, and the
    // draw state before the drawing context, because game_free_drawstate is given me->dr.
    midend_free_entries(me, 0);
    midend_free_drawstate(me);
    if (me->old_state)
        me->ourgame->free_game(me->old_state);
    drawing_free(me->dr);
    random_free(me->rng);
    sfree(me->states);
    sfree(me->desc);
    sfree(me->privdesc);
    sfree(me->seed_text);
    sfree(me->auxinfo);
    me->ourgame->free_params(me->params);
    midend_free_presets(me);
    if (me->ui)
        me->ourgame->free_ui(me->ui);
    if (me->cparams)
        me->ourgame->free_params(me->cparams);
    if (me->curparams)
        me->ourgame->free_params(me->curparams);
    if (me->params_before)
        me->ourgame->free_params(me->params_before);
    sfree(me->last_status);
    sfree(me);
}

/* ---------------------------------------------------------------------- */
/* History helpers.                                                       */

static void midend_append(midend *me, game_state *s, char *move_text, int type)
{
    // The array grows by 128 entries beyond the current count, so most moves need no reallocation.
    // It may move when it grows, so a pointer to an entry must not be kept across an append;
    // pointers to the game states themselves stay good.
    if (me->nstates >= me->states_capacity) {
        me->states_capacity = me->nstates + 128;
        me->states = sresize(me->states, me->states_capacity, midend_state_entry);
    }
    // The history takes over both `s` and `move_text`, which the caller must not free afterwards.
    // statepos is not advanced here; callers do that themselves once the entry is in.
    me->states[me->nstates].state = s;
    me->states[me->nstates].move_text = move_text;
    me->states[me->nstates].movetype = type;
    me->nstates++;
}

// Decides afresh whether the front end's timer has to run: for the game clock, for a flash, or for
// an animation. It has to be called after a change to any of these, and after me->ui is set, since
// the game may look at the interface state to decide whether its clock runs.
static void midend_set_timer(midend *me)
{
    // The statepos test comes before CURRENT is evaluated, so an untimed game or a mid-end without
    // a puzzle never reaches the game's timing function.
    me->clock_running = me->ourgame->is_timed && me->statepos >= 1 &&
        me->ourgame->game_timing_state(CURRENT(me), me->ui);
    if (me->clock_running || me->flash_total != 0 || me->anim_total != 0)
        activate_timer(me->fe);
    else
        deactivate_timer(me->fe);
}

/* The parameters that size and draw: those of the puzzle shown, or the
 * long-term ones while there is none. */
static const game_params *midend_shown_params(midend *me)
{
    return me->curparams ? me->curparams : me->params;
}

// Takes ownership of `p` and releases the previous parameters. The caller must not free `p` or
// hand it to another owner as well.
static void midend_set_curparams(midend *me, game_params *p)
{
    if (me->curparams)
        me->ourgame->free_params(me->curparams);
    me->curparams = p;
}

/* The parameters positions of the puzzle `cparams` describe are built with:
 * the long-term ones with the puzzle's short encoding decoded over them,
 * as a description ID gives them (the short encoding is all a position
 * needs). */
static game_params *midend_position_params(const game *g, const game_params *longterm,
                                           const game_params *cparams)
{
    // Starting from a copy of the long-term parameters means whatever the short encoding leaves
    // out keeps its long-term value. Neither argument is changed, and the caller owns the result.
    game_params *ret = g->dup_params(longterm);
    char *tmp = g->encode_params(cparams, false);
    g->decode_params(ret, tmp);
    sfree(tmp);
    return ret;
}

// Before the first midend_size the tile size is 0 and a draw state is left unsized; midend_size
// then sizes it. Afterwards a new draw state gets the tile size already in force, and the window
// size is worked out again because the new puzzle may have other dimensions.
static void midend_size_new_drawstate(midend *me)
{
    if (me->tilesize > 0) {
        me->ourgame->game_compute_size(midend_shown_params(me), me->tilesize,
                                       &me->win_width, &me->win_height);
        me->ourgame->game_set_size(me->dr, me->drawstate, midend_shown_params(me),
                                   me->tilesize);
    }
}

// Replaces the draw state with a fresh one that carries nothing over from the old. `size` is false
// when the caller is about to set a new tile size itself, as midend_size does, so that the draw
// state is not sized twice.
static void midend_new_drawstate_from(midend *me, const game_state *s, bool size)
{
    midend_free_drawstate(me);
    if (me->dr) {
        me->drawstate = me->ourgame->game_new_drawstate(me->dr, s);
        if (size)
            midend_size_new_drawstate(me);
    }
}

/* ---------------------------------------------------------------------- */
/* New game.                                                              */

/* What one generation needs, copied out of the mid-end so that it can run
 * away from it (on another thread) while the old puzzle stays in play. */
struct midend_generation {
    const game *ourgame;
    game_params *params;
    // The seed and the parameters are copies owned by this structure, so changing the settings of
    // the mid-end during generation does not reach them.
    char *seed;
    // True when the mid-end has a drawing context. It is copied here so that the generator does
    // not have to look at the mid-end.
    bool interactive;
    // Results, null until midend_generate fills them in. midend_finish_generation moves them into
    // the mid-end; midend_free_generation releases them when the result is not wanted.
    char *desc, *aux;
};

// First of three steps: start, generate, finish. It reads the mid-end and may advance its random
// generator, so it belongs with the other calls on the mid-end and not on a worker thread. A null
// result is not a failure: it means the description is already known and midend_finish_generation
// should be called with null.
midend_generation *midend_start_generation(midend *me)
{
    /* A description from a game ID needs no generation. */
    if (me->id_source == FROM_DESC)
        return nullptr;

    midend_generation *g = snew(midend_generation);
    g->ourgame = me->ourgame;
    g->interactive = me->dr != nullptr;
    g->desc = g->aux = nullptr;
    if (me->id_source == FROM_SEED) {
        g->seed = dupstr(me->seed_text);
        g->params = me->ourgame->dup_params(me->cparams);
    } else {
        // A random seed is 15 decimal digits with a terminator in the sixteenth byte. The first
        // digit is drawn from 1 to 9 and the rest from 0 to 9, so the number has no leading zero.
        char newseed[16];
        newseed[0] = (char)('1' + random_upto(me->rng, 9));
        for (int i = 1; i < 15; i++)
            newseed[i] = (char)('0' + random_upto(me->rng, 10));
        newseed[15] = '\0';
        g->seed = dupstr(newseed);
        g->params = me->ourgame->dup_params(me->params);
    }
    return g;
}

// Works on the generation record alone and never touches the mid-end, which is what lets it run on
// another thread. The random state is made from the seed text, so the same seed and parameters
// start the generator from the same point and a seed ID can bring a puzzle back.
void midend_generate(midend_generation *g)
{
    random_state *rs = random_new(g->seed, (int)std::strlen(g->seed));
    g->desc = g->ourgame->new_game_desc(g->params, rs, &g->aux, g->interactive);
    random_free(rs);
}

// For a generation that was given up, whether or not it has run. A generation passed to
// midend_finish_generation must not come here too, because finishing takes its contents over and
// frees the record.
void midend_free_generation(midend_generation *g)
{
    if (!g)
        return;
    g->ourgame->free_params(g->params);
    sfree(g->seed);
    sfree(g->desc);
    sfree(g->aux);
    sfree(g);
}

// The three steps run in a row on the calling thread. A front end that generates in the background
// makes the same calls itself, with the middle one elsewhere.
void midend_new_game(midend *me)
{
    midend_generation *g = midend_start_generation(me);
    if (g)
        midend_generate(g);
    midend_finish_generation(me, g);
}

// Installs the new puzzle and consumes `g`. The old history stays playable until this call. `g`
// must be null exactly when the source is a description, which the assertions below enforce, so no
// game ID may be entered between starting and finishing a generation.
void midend_finish_generation(midend *me, midend_generation *g)
{
    midend_free_entries(me, 0);
    midend_free_drawstate(me);

    assert(me->nstates == 0);

    // The new puzzle takes up the changed settings, so the saved copy for
    // midend_abandon_generation is no longer needed.
    if (me->params_before) {
        me->ourgame->free_params(me->params_before);
        me->params_before = nullptr;
    }

    /* A puzzle of a game ID is built with the parameters the ID was
     * checked with; a puzzle of our own seed with the long-term ones. */
    bool from_id = me->id_source != FROM_NOTHING;
    /* A seed or description before any puzzle is of the long-term
     * parameters. */
    if (!me->cparams)
        me->cparams = me->ourgame->dup_params(me->params);

    if (me->id_source == FROM_DESC) {
        assert(!g);
        me->id_source = FROM_NOTHING;
    } else {
        assert(g && g->desc);
        me->id_source = FROM_NOTHING;
        sfree(me->seed_text);
        // Seed, parameters, description and aux text change owner here instead of being copied.
        // That is why only the record itself is freed at the end, with sfree and not with
        // midend_free_generation, which would release them all.
        me->seed_text = g->seed;
        if (me->cparams)
            me->ourgame->free_params(me->cparams);
        me->cparams = g->params;

        sfree(me->desc);
        sfree(me->privdesc);
        sfree(me->auxinfo);
        me->privdesc = nullptr;
        me->desc = g->desc;
        me->auxinfo = g->aux;
        sfree(g);
    }

    midend_set_curparams(me, from_id ? midend_position_params(me->ourgame, me->params,
                                                              me->cparams)
                                     : me->ourgame->dup_params(me->params));
    game_state *s = me->ourgame->new_game(me, me->curparams, me->desc);

    /* A puzzle whose own solution does not work is a fault of the game. */
    if (me->ourgame->can_solve && me->auxinfo) {
        const char *msg = nullptr;
        // Both arguments are the starting position, so the solution is tried from the very
        // beginning. The solved state is thrown away; the check matters for its assertions.
        char *movestr = me->ourgame->solve_game(s, s, me->auxinfo, &msg);
        assert(movestr && !msg);
        game_state *solved = me->ourgame->execute_move(s, movestr);
        assert(solved);
        sfree(movestr);
        me->ourgame->free_game(solved);
    }

    // The first entry has no move text, and midend_serialise starts from index 1 for that reason:
    // this position is rebuilt from the description.
    midend_append(me, s, nullptr, NEWGAME);
    me->statepos = 1;

    if (me->dr) {
        me->drawstate = me->ourgame->game_new_drawstate(me->dr, me->states[0].state);
        midend_size_new_drawstate(me);
    }

    me->elapsed_seconds = 0.0F;
    if (me->ui)
        me->ourgame->free_ui(me->ui);
    // The interface state must exist before midend_set_timer runs, since that passes me->ui to the
    // game. Any held mouse button is forgotten below, so a drag begun on the old puzzle cannot
    // carry on in the new one.
    me->ui = me->ourgame->new_ui(me->states[0].state);
    midend_set_timer(me);
    me->held_button = 0;
}

/* ---------------------------------------------------------------------- */
/* Finishing moves, animation and redraw.                                 */

static void midend_finish_move(midend *me)
{
    float flashtime;

    // A flash is considered for a real move or its undo, not for Solve or Restart. Going forward,
    // the entry at statepos - 1 is the move just made. After an undo statepos has already gone
    // down, so the undone move is at index statepos: undoing from 3 to 2 looks at index 2, the
    // third entry.
    if ((me->old_state || me->statepos > 1) &&
        ((me->dir > 0 && me->states[me->statepos - 1].movetype == MOVE) ||
         (me->dir < 0 && me->statepos < me->nstates &&
          me->states[me->statepos].movetype == MOVE))) {
        // Without an old_state the previous history entry stands in for it. The outer condition
        // asks for statepos above 1 in that case, so index statepos - 2 is valid.
        flashtime = me->ourgame->game_flash_length(
            me->old_state ? me->old_state : me->states[me->statepos - 2].state,
            CURRENT(me), me->old_state ? me->dir : +1, me->ui);
        if (flashtime > 0) {
            me->flash_elapsed = 0.0F;
            me->flash_total = flashtime;
        }
    }

    if (me->old_state)
        me->ourgame->free_game(me->old_state);
    // The animation is over: old_state, direction and both animation times go back to idle
    // together. The flash lengths were set above and are left running, and the timer is worked out
    // last so that it stays on for a new flash.
    me->old_state = nullptr;
    me->dir = 0;
    me->anim_total = me->anim_elapsed = 0.0F;
    midend_set_timer(me);
}

void midend_redraw(midend *me)
{
    assert(me->dr);

    // Nothing is drawn until there is both a puzzle and a draw state. During an animation the game
    // gets the old position and the time elapsed; otherwise it gets a null old position and
    // direction +1. The flash time is passed in both cases.
    if (me->statepos > 0 && me->drawstate) {
        start_draw(me->dr);
        if (me->old_state && me->anim_total > 0 &&
            me->anim_elapsed < me->anim_total) {
            assert(me->dir != 0);
            me->ourgame->game_redraw(me->dr, me->drawstate, me->old_state,
                                     CURRENT(me), me->dir, me->ui,
                                     me->anim_elapsed, me->flash_elapsed);
        } else {
            me->ourgame->game_redraw(me->dr, me->drawstate, nullptr,
                                     CURRENT(me), +1, me->ui, 0.0F,
                                     me->flash_elapsed);
        }
        end_draw(me->dr);
    }
}

/* Internal redraws: a mid-end without a drawing context (the command-line
 * tool's) still generates, solves, saves and loads. */
static void midend_redraw_if(midend *me)
{
    if (me->dr)
        midend_redraw(me);
}

// Jumps to the end of a running animation. It is called before the history is changed, because
// finishing a move looks up entries around statepos to decide on a flash. With nothing moving it
// does nothing.
void midend_stop_anim(midend *me)
{
    if (me->old_state || me->anim_total != 0) {
        midend_finish_move(me);
        midend_redraw_if(me);
    }
}

// Throws away the draw state with its record of what is on screen and draws again with a new one.
// The first position serves to build it, as it does for a new game.
void midend_force_redraw(midend *me)
{
    if (me->statepos < 1)
        return;
    midend_new_drawstate_from(me, me->states[0].state, true);
    midend_redraw_if(me);
}

/* Animate the change just made: `copy` is the position before it, and
 * the animation takes it over. */
static void midend_animate(midend *me, game_state *copy, int type)
{
    if (me->old_state)
        me->ourgame->free_game(me->old_state);
    me->old_state = copy;

    // A move type of SOLVE animates if the game asks for it, and RESTART does not. Undo and redo
    // pass the type of the entry they cross, so undoing a restart is instant while undoing a move
    // animates.
    if (type == MOVE ||
        (type == SOLVE && (me->ourgame->flags & SOLVE_ANIMATES))) {
        float len = me->ourgame->game_anim_length(me->old_state, CURRENT(me),
                                                  me->dir, me->ui);
        // A length of 0 means the game does not want this change animated. The move is then
        // finished at once, which also releases old_state and may start a flash.
        if (len > 0) {
            me->anim_total = len;
        } else {
            me->anim_total = 0.0F;
            midend_finish_move(me);
        }
    } else {
        me->anim_total = 0.0F;
        midend_finish_move(me);
    }
    me->anim_elapsed = 0.0F;
    midend_redraw_if(me);
    midend_set_timer(me);
}

/* ---------------------------------------------------------------------- */
/* Completion.                                                            */

/* The mid-end whose game is being told of a change right now: a game
 * reports a completion from inside game_changed_state, through the front
 * end's game_completed, which passes it on here. Only a change made by
 * play (a move, or the redo of one) counts; Solve and Restart never do.
 *
 * A game without interface state is told too, with a null ui: it has no
 * other way to report its completion (the games without one ignore the
 * ui there). */
static midend *reporting_midend = nullptr;

static void midend_changed_state(midend *me, const game_state *from,
                                 const game_state *to, int movetype)
{
    // The outer value is kept and put back, so a change reported from within another game's
    // callback does not lose the first one. For types other than MOVE the pointer is null and a
    // completion reported during the call is not counted.
    midend *outer = reporting_midend;
    reporting_midend = movetype == MOVE ? me : nullptr;
    me->ourgame->game_changed_state(me->ui, from, to);
    reporting_midend = outer;
}

// Takes no mid-end, since the report comes through the front end; reporting_midend tells which
// game is meant. Outside a game_changed_state call that play brought about it does nothing.
void midend_report_completion(void)
{
    if (reporting_midend)
        reporting_midend->completions++;
}

int midend_completions(midend *me)
{
    return me->completions;
}

/* ---------------------------------------------------------------------- */
/* Restart and solve.                                                     */

void midend_restart_game(midend *me)
{
    midend_stop_anim(me);
    assert(me->statepos >= 1);
    // At the first position there is nothing to go back to, so no entry is added.
    if (me->statepos == 1)
        return;

    // A restart is a new history entry, so it can be undone like a move. The position is built
    // again from the description and the puzzle's own parameters, not from the long-term ones,
    // which may have been changed since.
    game_state *s = me->ourgame->new_game(me, me->curparams, me->desc);
    midend_stop_anim(me);
    midend_free_entries(me, me->statepos);
    // The description is stored as the entry's text, because that is what replay_save_history
    // needs to rebuild the position when it meets a RESTART record.
    midend_append(me, s, dupstr(me->desc), RESTART);
    me->statepos = me->nstates;
    midend_changed_state(me, me->states[me->statepos - 2].state, CURRENT(me),
                         RESTART);
    me->anim_total = 0.0F;
    midend_finish_move(me);
    midend_redraw_if(me);
    midend_set_timer(me);
}

// Returns null on success or a message to show. The solution is obtained and applied before any
// history is dropped, so a failure leaves the puzzle and its redo list as they were.
const char *midend_solve(midend *me)
{
    if (!me->ourgame->can_solve)
        return "This game does not support the Solve operation";
    if (me->statepos < 1)
        return "No game set up to solve";

    const char *msg = nullptr;
    char *movestr = me->ourgame->solve_game(me->states[0].state, CURRENT(me),
                                            me->auxinfo, &msg);
    if (!movestr) {
        if (!msg)
            msg = "Solve operation failed";
        return msg;
    }
    game_state *s = me->ourgame->execute_move(CURRENT(me), movestr);
    assert(s);

    midend_stop_anim(me);
    midend_free_entries(me, me->statepos);
    // The solution text passes to the history and must not be freed here. It is saved and replayed
    // in the same way as an ordinary move.
    midend_append(me, s, movestr, SOLVE);
    me->statepos = me->nstates;
    midend_changed_state(me, me->states[me->statepos - 2].state, CURRENT(me),
                         SOLVE);
    me->dir = +1;
    if (me->ourgame->flags & SOLVE_ANIMATES) {
        // midend_stop_anim above has released any earlier old_state, so this assignment does not
        // lose one. A copy is used because the history keeps its own entry.
        me->old_state = me->ourgame->dup_game(me->states[me->statepos - 2].state);
        me->anim_total = me->ourgame->game_anim_length(
            me->states[me->statepos - 2].state, CURRENT(me), +1, me->ui);
        me->anim_elapsed = 0.0F;
    } else {
        me->anim_total = 0.0F;
        midend_finish_move(me);
    }
    midend_redraw_if(me);
    midend_set_timer(me);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Input.                                                                 */

static bool midend_really_process_key(midend *me, int x, int y, int button)
{
    // The position before the key, kept for an animation. Every path below has to get rid of it
    // exactly once, by freeing it or by giving it to midend_animate.
    game_state *oldstate = me->ourgame->dup_game(CURRENT(me));
    char *movestr = me->ourgame->interpret_move(CURRENT(me), me->ui,
                                                me->drawstate, x, y, button);

    if (movestr) {
        game_state *s;
        // An empty move string means that the interface state changed, a cursor moved for example,
        // but the position did not. It leads to a redraw without a history entry, and the string
        // is not freed, so a game may return a constant for it.
        bool empty = (movestr[0] == '\0');
        if (empty)
            s = CURRENT(me);
        else {
            s = me->ourgame->execute_move(CURRENT(me), movestr);
            assert(s);
        }

        // Also reached when execute_move hands back the same state for a move without effect.
        // Appending it would put one state into two entries, and both would free it later.
        if (s == CURRENT(me)) {
            midend_redraw_if(me);
            midend_set_timer(me);
            me->ourgame->free_game(oldstate);
            if (!empty)
                sfree(movestr);
            return true;
        }

        midend_stop_anim(me);
        // A move made after some undos replaces the redo list. With 5 entries and statepos 3, two
        // are freed, the new one goes to index 3, and statepos becomes 4.
        midend_free_entries(me, me->statepos);
        midend_append(me, s, movestr, MOVE);
        me->statepos = me->nstates;
        me->dir = +1;
        midend_changed_state(me, me->states[me->statepos - 2].state,
                             CURRENT(me), MOVE);
        midend_animate(me, oldstate, MOVE);
        return true;
    }

    if (button == 'n' || button == 'N' || button == '\x0E') {
        // Ending the animation first releases old_state, which midend_finish_generation does not
        // touch.
        midend_stop_anim(me);
        me->ourgame->free_game(oldstate);
        midend_new_game(me);
        midend_redraw_if(me);
        return true;
    }
    if (button == 'u' || button == '\x1A' || button == '\x1F') {
        midend_stop_anim(me);
        if (me->statepos > 1) {
            /* going back never completes a puzzle */
            midend_changed_state(me, CURRENT(me),
                                 me->states[me->statepos - 2].state, -1);
            me->dir = -1;
            // The game has been told of the change before statepos goes down. Afterwards the entry
            // at index statepos is the one being undone, and its type decides whether the step is
            // animated.
            me->statepos--;
            midend_animate(me, oldstate, me->states[me->statepos].movetype);
        } else {
            me->ourgame->free_game(oldstate);
        }
        return true;
    }
    if (button == 'r' || button == 'R' || button == '\x12' || button == '\x19') {
        midend_stop_anim(me);
        if (me->statepos < me->nstates) {
            // Redo passes the entry's own type, so redoing a move can count as a completion while
            // redoing a Solve or Restart cannot.
            midend_changed_state(me, CURRENT(me), me->states[me->statepos].state,
                                 me->states[me->statepos].movetype);
            me->dir = +1;
            me->statepos++;
            midend_animate(me, oldstate, me->states[me->statepos - 1].movetype);
        } else {
            me->ourgame->free_game(oldstate);
        }
        return true;
    }
    if (button == '\x13' && me->ourgame->can_solve) {
        // midend_solve returns null on success. midend_animate then replaces the old_state it may
        // have set with this copy of the same position; on failure the copy is freed and the
        // message is dropped.
        if (!midend_solve(me))
            midend_animate(me, oldstate, SOLVE);
        else
            me->ourgame->free_game(oldstate);
        return true;
    }
    me->ourgame->free_game(oldstate);
    if (button == 'q' || button == 'Q' || button == '\x11')
        return false;
    return true;
}

// Plays a move given as text, without going through a key or the interface state. Unlike
// midend_really_process_key it treats a null state as an invalid move to report, not as a fault of
// the game. Returns null on success, including a move that changes nothing and so gets no entry.
const char *midend_apply_move(midend *me, const char *move)
{
    if (me->statepos < 1)
        return "No game set up";
    game_state *s = me->ourgame->execute_move(CURRENT(me), move);
    if (!s)
        return "Invalid move";
    if (s == CURRENT(me)) {
        midend_redraw_if(me);
        midend_set_timer(me);
        return nullptr;
    }
    game_state *oldstate = me->ourgame->dup_game(CURRENT(me));
    /* Copy the text before the redo list goes: it may point into it. */
    char *text = dupstr(move);
    midend_stop_anim(me);
    midend_free_entries(me, me->statepos);
    midend_append(me, s, text, MOVE);
    me->statepos = me->nstates;
    me->dir = +1;
    midend_changed_state(me, me->states[me->statepos - 2].state, CURRENT(me),
                         MOVE);
    midend_animate(me, oldstate, MOVE);
    return nullptr;
}

// Turns raw button events into an orderly sequence before the game sees them: a drag or release
// follows a press of the same button, and two buttons are not held at once.
bool midend_process_key(midend *me, int x, int y, int button)
{
    if (IS_MOUSE_DRAG(button) || IS_MOUSE_RELEASE(button)) {
        if (me->held_button == 0)
            return true;
        // The codes are laid out so that a button's drag is its down code plus 3 and its release
        // the down code plus 6. The held button is used whatever button the event names; without a
        // held button the event was swallowed above.
        button = me->held_button + (IS_MOUSE_DRAG(button) ? 3 : 6);
    } else if (IS_MOUSE_DOWN(button) && me->held_button != 0) {
        // A second button goes down while one is held. If the game's flags say the held button
        // wins, the new press is ignored; otherwise the game first gets a release of the held
        // button at the new place, then the press.
        if (me->ourgame->flags & BUTTON_BEATS(me->held_button, button))
            return true;
        int release = me->held_button + 6;
        bool ret = midend_really_process_key(me, x, y, release);
        me->held_button = 0;
        if (!ret)
            return false;
    }

    if (button == '\n' || button == '\r')
        button = CURSOR_SELECT;
    if (button == ' ')
        button = CURSOR_SELECT2;

    bool ret = midend_really_process_key(me, x, y, button);

    // `button` may have been rewritten above, so this tracks what the game was given. A drag
    // matches neither test and leaves the held button as it is.
    if (IS_MOUSE_RELEASE(button))
        me->held_button = 0;
    else if (IS_MOUSE_DOWN(button))
        me->held_button = button;
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Timer.                                                                 */

void midend_timer(midend *me, float tplus)
{
    // Noted before anything advances, because finishing below sets the totals to 0. Without this
    // the last frame, with the animation or flash gone, would not be drawn.
    bool need_redraw = (me->anim_total > 0 || me->flash_total > 0);

    me->anim_elapsed += tplus;
    if (me->anim_elapsed >= me->anim_total || me->anim_total == 0 ||
        !me->old_state) {
        if (me->anim_total > 0)
            midend_finish_move(me);
    }

    me->flash_elapsed += tplus;
    if (me->flash_elapsed >= me->flash_total || me->flash_total == 0)
        me->flash_elapsed = me->flash_total = 0;

    if (need_redraw)
        midend_redraw_if(me);

    if (me->clock_running) {
        float oldelapsed = me->elapsed_seconds;
        me->elapsed_seconds += tplus;
        // The status line is refreshed when the whole number of seconds changes: going from 4.95
        // to 5.05 redraws it, from 5.05 to 5.15 does not. The last text is sent again and
        // midend_rewrite_statusbar puts the new time in front.
        if ((int)oldelapsed != (int)me->elapsed_seconds && me->dr)
            status_bar(me->dr, me->last_status ? me->last_status : "");
    }

    midend_set_timer(me);
}

// Holds an animation at a fixed fraction for a still picture: with a length of 0.2 seconds and
// tprop 0.5 the frame at 0.1 is drawn. The timer is switched off so that nothing moves it on.
void midend_freeze_timer(midend *me, float tprop)
{
    me->anim_elapsed = me->anim_total * tprop;
    midend_redraw_if(me);
    deactivate_timer(me->fe);
}

/* ---------------------------------------------------------------------- */
/* Sizing.                                                                */

void midend_size(midend *me, int *x, int *y, bool user_size)
{
    int min, max, rx, ry;

    /* The new draw state is sized once, below, at the new tile size. */
    if (me->drawstate && me->tilesize > 0)
        midend_new_drawstate_from(me, me->states[0].state, false);

    const game_params *shown = midend_shown_params(me);
    if (user_size) {
        max = 1;
        // Doubles until the window no longer fits, to find an upper bound for the search. The
        // limit of 1 << 24 ends the loop for a game whose size hardly grows with the tile size.
        do {
            max *= 2;
            me->ourgame->game_compute_size(shown, max, &rx, &ry);
        } while (rx <= *x && ry <= *y && max < (1 << 24));
    } else {
        // One above the preferred size, because the search below never returns `max` itself. The
        // result is therefore at most the preferred size.
        max = me->preferred_tilesize + 1;
    }
    min = 1;

    // Halves the gap between a size that fits and one that does not. For a board 10 tiles wide and
    // high in a 300 by 300 space, doubling stops at 32; the search then tries 16, 24, 28 and 30,
    // which fit, and 31, which does not, and settles on 30.
    while (max - min > 1) {
        int mid = (max + min) / 2;
        me->ourgame->game_compute_size(shown, mid, &rx, &ry);
        if (rx <= *x && ry <= *y)
            min = mid;
        else
            max = mid;
    }

    me->tilesize = min;
    // A size the user chose becomes the preference, so a later call for another puzzle keeps to
    // it.
    if (user_size)
        me->preferred_tilesize = me->tilesize;

    me->ourgame->game_compute_size(shown, me->tilesize, &me->win_width,
                                   &me->win_height);
    if (me->drawstate)
        me->ourgame->game_set_size(me->dr, me->drawstate, shown, me->tilesize);
    *x = me->win_width;
    *y = me->win_height;
}

int midend_tilesize(midend *me)
{
    return me->tilesize;
}

bool midend_wants_statusbar(midend *me)
{
    return me->ourgame->wants_statusbar;
}

// The game's colours as triples of floats, each of which can be overridden by an environment
// variable holding six hex digits: "ff8000" becomes 1.0, about 0.502 and 0. A value that does not
// give three numbers leaves that colour alone.
float *midend_colours(midend *me, int *ncolours)
{
    float *ret = me->ourgame->game_colours(me->fe, ncolours);

    for (int i = 0; i < *ncolours; i++) {
        char suffix[40];
        std::snprintf(suffix, sizeof(suffix), "_COLOUR_%d", i);
        const char *e = std::getenv(env_name(me->ourgame, suffix).c_str());
        unsigned r, g, b;
        if (e && std::sscanf(e, "%2x%2x%2x", &r, &g, &b) == 3) {
            ret[i * 3 + 0] = (float)r / 255.0F;
            ret[i * 3 + 1] = (float)g / 255.0F;
            ret[i * 3 + 2] = (float)b / 255.0F;
        }
    }
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Parameters and presets.                                                */

static void midend_params_changing(midend *me)
{
    // The copy is taken at the first change and kept through later ones. After several changes
    // without a new game, midend_abandon_generation thus goes back to the settings from before the
    // first of them.
    if (!me->params_before)
        me->params_before = me->ourgame->dup_params(me->params);
}

void midend_abandon_generation(midend *me)
{
    if (me->params_before) {
        me->ourgame->free_params(me->params);
        // The saved copy itself becomes the long-term parameters, so its pointer is cleared
        // without freeing it. If nothing was changed the call does nothing.
        me->params = me->params_before;
        me->params_before = nullptr;
    }
}

// Stores a copy, and the caller keeps `params`. The old parameters are released before the copy is
// made, so the argument must be a separate object. The puzzle in play is untouched until the next
// new game.
void midend_set_params(midend *me, game_params *params)
{
    midend_params_changing(me);
    me->ourgame->free_params(me->params);
    me->params = me->ourgame->dup_params(params);
}

game_params *midend_get_params(midend *me)
{
    return me->ourgame->dup_params(me->params);
}

// Takes over `name` and `params`; both are freed in midend_free_presets.
static void midend_add_preset(midend *me, char *name, game_params *params)
{
    if (me->npresets >= me->preset_capacity) {
        me->preset_capacity = me->npresets + 10;
        me->preset_params = sresize(me->preset_params, me->preset_capacity, game_params *);
        me->preset_names = sresize(me->preset_names, me->preset_capacity, char *);
        me->preset_ids = sresize(me->preset_ids, me->preset_capacity, char *);
    }
    me->preset_params[me->npresets] = params;
    me->preset_names[me->npresets] = name;
    me->preset_ids[me->npresets] = me->ourgame->encode_params(params, true);
    me->npresets++;
}

int midend_num_presets(midend *me)
{
    // The list is built on the first call and reused later, so pointers handed out by
    // midend_fetch_preset stay good until the mid-end is freed.
    if (me->presets_built)
        return me->npresets;
    me->presets_built = true;

    for (int i = 0;; i++) {
        char *name;
        game_params *preset;
        if (!me->ourgame->game_fetch_preset(i, &name, &preset))
            break;
        midend_add_preset(me, name, preset);
    }

    // Further presets come from an environment variable with alternating names and parameter
    // strings separated by colons: "A:p:B:q" adds A with p and B with q. Neither part can contain
    // a colon itself.
    const char *e = std::getenv(env_name(me->ourgame, "_PRESETS").c_str());
    if (e && *e) {
        std::vector<std::string> items;
        std::string cur;
        for (const char *p = e; *p; p++) {
            if (*p == ':') {
                items.push_back(cur);
                cur.clear();
            } else {
                cur += *p;
            }
        }
        items.push_back(cur);
        // An odd number of items is padded, so that items[i + 1] exists for the last name.
        if (items.size() % 2)
            items.emplace_back();

        for (size_t i = 0; i < items.size(); i += 2) {
            game_params *preset = me->ourgame->default_params();
            me->ourgame->decode_params(preset, items[i + 1].c_str());
            // A preset that could not generate a puzzle is skipped without a message, and its
            // parameters are freed as no list takes them.
            if (me->ourgame->validate_params(preset, true)) {
                me->ourgame->free_params(preset);
                continue;
            }
            midend_add_preset(me, dupstr(items[i].c_str()), preset);
        }
    }
    return me->npresets;
}

// The name and parameters still belong to the mid-end and must not be freed. The list has to be
// built first through midend_num_presets, or the assertion fails.
void midend_fetch_preset(midend *me, int n, char **name, game_params **params)
{
    assert(n >= 0 && n < me->npresets);
    *name = me->preset_names[n];
    *params = me->preset_params[n];
}

// Returns the index of the first preset equal to the long-term settings, or -1. The full encoding
// is compared, so two settings that differ only in what the short one leaves out do not match.
int midend_which_preset(midend *me)
{
    char *encoding = me->ourgame->encode_params(me->params, true);
    int ret = -1;
    midend_num_presets(me);
    for (int i = 0; i < me->npresets; i++) {
        if (!std::strcmp(encoding, me->preset_ids[i])) {
            ret = i;
            break;
        }
    }
    sfree(encoding);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Game IDs and configuration forms.                                      */

static const char *midend_game_id_int(midend *me, const char *id, int defmode)
{
    std::string par, desc, seed;
    bool has_par = false, has_desc = false, has_seed = false;

    // The first of the two separators decides the kind of ID, so a later ':' or '#' belongs to the
    // seed or description.
    const char *sep = std::strpbrk(id, ":#");
    if (sep) {
        par.assign(id, (size_t)(sep - id));
        has_par = true;
        if (*sep == ':') {
            desc = sep + 1;
            has_desc = true;
        } else {
            seed = sep + 1;
            has_seed = true;
        }
    } else if (defmode == ID_DEFAULT_PARAMS) {
        par = id;
        has_par = true;
    } else if (defmode == ID_DEFAULT_SEED) {
        seed = id;
        has_seed = true;
    } else {
        desc = id;
        has_desc = true;
    }

    game_params *newcurparams = nullptr, *newparams = nullptr;
    const game *g = me->ourgame;

    if (has_par) {
        newcurparams = g->dup_params(me->params);
        g->decode_params(newcurparams, par.c_str());
        // With a description the parameters need only be good enough to play; for a seed, or for
        // parameters alone, they must also be fit for generating, hence the stricter check.
        const char *err = g->validate_params(newcurparams, !has_desc);
        if (err) {
            g->free_params(newcurparams);
            return err;
        }

        if (has_seed || has_desc) {
            /* Keep the generation-only settings of the long-term
             * parameters; take the rest from the ID. */
            newparams = midend_position_params(g, me->params, newcurparams);
            /* The next new game is generated with them, so they must pass
             * full validation even where the short encoding left out what
             * that needs (a generation-only setting the ID's size does not
             * allow). Else they are the seed's own full parameters, or
             * for a description the long-term ones stay as they were. */
            if (g->validate_params(newparams, true)) {
                g->free_params(newparams);
                newparams = g->dup_params(has_seed ? newcurparams : me->params);
            }
        } else {
            newparams = g->dup_params(newcurparams);
        }
    } else if (has_desc) {
        /* A bare description is of the long-term parameters, and the
         * puzzle's ID says so. */
        newcurparams = g->dup_params(me->params);
    }

    if (has_desc) {
        /* Checked with what the positions will be built with. */
        game_params *pos = midend_position_params(g, newparams ? newparams : me->params,
                                                  newcurparams);
        const char *err = g->validate_desc(pos, desc.c_str());
        g->free_params(pos);
        if (err) {
            if (newcurparams)
                g->free_params(newcurparams);
            if (newparams)
                g->free_params(newparams);
            return err;
        }
    }

    // The point of no return: ownership of the new parameters passes to the mid-end. A null
    // pointer here means that part stays unchanged, as for a bare seed, which leaves both sets of
    // parameters alone.
    if (newcurparams) {
        if (me->cparams)
            g->free_params(me->cparams);
        me->cparams = newcurparams;
    }
    if (newparams) {
        g->free_params(me->params);
        me->params = newparams;
    }

    sfree(me->desc);
    sfree(me->privdesc);
    sfree(me->seed_text);
    me->desc = me->privdesc = me->seed_text = nullptr;

    if (has_desc) {
        me->desc = dupstr(desc.c_str());
        me->id_source = FROM_DESC;
        // The aux text belonged to the previous puzzle. It has to go, or midend_finish_generation
        // would try that solution on the new description.
        sfree(me->auxinfo);
        me->auxinfo = nullptr;
    }
    if (has_seed) {
        me->seed_text = dupstr(seed.c_str());
        me->id_source = FROM_SEED;
    }
    return nullptr;
}

const char *midend_game_id(midend *me, const char *id)
{
    return midend_game_id_int(me, id, ID_DEFAULT_PARAMS);
}

// Returns a string the caller must free. The short encoding is enough, since a position can be
// rebuilt without the generation settings. The extra 2 in the length are the colon and the
// terminator.
char *midend_get_game_id(midend *me)
{
    assert(me->cparams && me->desc);
    char *parstr = me->ourgame->encode_params(me->cparams, false);
    size_t len = std::strlen(parstr) + std::strlen(me->desc) + 2;
    char *ret = snewn(len, char);
    std::snprintf(ret, len, "%s:%s", parstr, me->desc);
    sfree(parstr);
    return ret;
}

// Null when the puzzle has no seed, as after entering a description. The full encoding is needed
// here, because the same seed gives the same puzzle only with the same generation settings.
char *midend_get_random_seed_id(midend *me)
{
    if (!me->cparams || !me->seed_text)
        return nullptr;
    char *parstr = me->ourgame->encode_params(me->cparams, true);
    size_t len = std::strlen(parstr) + std::strlen(me->seed_text) + 2;
    char *ret = snewn(len, char);
    std::snprintf(ret, len, "%s#%s", parstr, me->seed_text);
    sfree(parstr);
    return ret;
}

config_item *midend_get_config(midend *me, int which, char **wintitle)
{
    const char *name = me->ourgame->name;
    switch (which) {
    case CONFIG_SETTINGS: {
        std::string title = std::string(name) + " configuration";
        *wintitle = dupstr(title.c_str());
        return me->ourgame->game_configure(me->params);
    }
    case CONFIG_SEED:
    case CONFIG_DESC: {
        if (!me->cparams)
            return nullptr;
        std::string title = std::string(name) + " " +
            (which == CONFIG_SEED ? "random" : "game") + " selection";
        *wintitle = dupstr(title.c_str());

        // One text field and an end marker. The names are constants while sval is allocated, which
        // matters to whoever frees the form. A missing seed is shown as the parameters followed by
        // a bare '#'.
        config_item *ret = snewn(2, config_item);
        ret[0].name = which == CONFIG_SEED ? "Game random seed" : "Game ID";
        ret[0].type = C_STRING;
        ret[0].ival = 0;

        char *parstr = me->ourgame->encode_params(me->cparams, which == CONFIG_SEED);
        const char *rest = which == CONFIG_SEED ? me->seed_text : me->desc;
        std::string value = std::string(parstr) + (which == CONFIG_SEED ? '#' : ':') +
            (rest ? rest : "");
        sfree(parstr);
        ret[0].sval = dupstr(value.c_str());

        ret[1].name = nullptr;
        ret[1].type = C_END;
        ret[1].sval = nullptr;
        ret[1].ival = 0;
        return ret;
    }
    default:
        assert(!"bad configuration form");
        return nullptr;
    }
}

// Returns null on success or the reason for refusing. New settings are validated before they
// replace the old ones, and after that the mid-end owns them. The two ID forms go through
// midend_game_id_int and take their text from the first item.
const char *midend_set_config(midend *me, int which, config_item *cfg)
{
    switch (which) {
    case CONFIG_SETTINGS: {
        game_params *params = me->ourgame->custom_params(cfg);
        const char *err = me->ourgame->validate_params(params, true);
        if (err) {
            me->ourgame->free_params(params);
            return err;
        }
        midend_params_changing(me);
        me->ourgame->free_params(me->params);
        me->params = params;
        return nullptr;
    }
    case CONFIG_SEED:
    case CONFIG_DESC:
        return midend_game_id_int(me, cfg[0].sval ? cfg[0].sval : "",
                                  which == CONFIG_SEED ? ID_DEFAULT_SEED
                                                       : ID_DEFAULT_DESC);
    default:
        return nullptr;
    }
}

/* ---------------------------------------------------------------------- */
/* Status line and text picture.                                          */

char *midend_rewrite_statusbar(midend *me, const char *text)
{
    // The pointers are compared, not the texts. midend_timer sends last_status itself back through
    // the status line, and it then needs no new copy. For other text the copy is made before the
    // old one is freed, in case the text points into it.
    if (me->last_status != text) {
        char *copy = dupstr(text);
        sfree(me->last_status);
        me->last_status = copy;
        text = copy;
    }

    if (me->ourgame->is_timed) {
        // The time is cut to whole seconds and put in front: 125.7 seconds gives "[2:05] ".
        // last_status is kept without this prefix, or the times would pile up. The caller frees
        // the result.
        int sec = (int)me->elapsed_seconds;
        char timebuf[100];
        std::snprintf(timebuf, sizeof(timebuf), "[%d:%02d] ", sec / 60, sec % 60);
        std::string s = std::string(timebuf) + text;
        return dupstr(s.c_str());
    }
    return dupstr(text);
}

bool midend_can_format_as_text_now(midend *me)
{
    if (me->ourgame->can_format_as_text_ever)
        return me->ourgame->game_can_format_as_text_now(midend_shown_params(me));
    return false;
}

// Null when the game has no text form for this puzzle or there is no puzzle at all, so callers
// must test the result.
char *midend_text_format(midend *me)
{
    if (me->ourgame->can_format_as_text_ever && me->statepos > 0 &&
        me->ourgame->game_can_format_as_text_now(midend_shown_params(me)))
        return me->ourgame->game_text_format(CURRENT(me));
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Read-only views.                                                       */

int midend_nstates(midend *me) { return me->nstates; }
int midend_statepos(midend *me) { return me->statepos; }
const game_state *midend_current_state(midend *me)
{
    return me->statepos >= 1 ? CURRENT(me) : nullptr;
}
// The index counts from 0 and the redo list is included, so the position shown is at
// midend_statepos - 1.
const game_state *midend_state_at(midend *me, int index)
{
    assert(index >= 0 && index < me->nstates);
    return me->states[index].state;
}
int midend_movetype_at(midend *me, int index)
{
    assert(index >= 0 && index < me->nstates);
    return me->states[index].movetype;
}
// Null for index 0. For a restart this is the description the position was rebuilt from.
const char *midend_move_at(midend *me, int index)
{
    assert(index >= 0 && index < me->nstates);
    return me->states[index].move_text;
}
float midend_elapsed_seconds(midend *me) { return me->elapsed_seconds; }
// The same condition midend_set_timer uses to switch the timer; the two have to be kept in step.
bool midend_timer_wanted(midend *me)
{
    return me->clock_running || me->flash_total != 0 || me->anim_total != 0;
}
bool midend_is_animating(midend *me) { return me->anim_total > 0; }
bool midend_is_flashing(midend *me) { return me->flash_total > 0; }
// This and the accessors after it return the mid-end's own pointers. They may be null, must not be
// freed, and do not outlast the next new game or load.
const char *midend_desc(midend *me) { return me->desc; }
const char *midend_seed_text(midend *me) { return me->seed_text; }
const char *midend_aux(midend *me) { return me->auxinfo; }
game_ui *midend_ui(midend *me) { return me->ui; }

/* ---------------------------------------------------------------------- */
/* Save files.                                                            */

#define SERIALISE_MAGIC "Orvanix Handheld Logic Game Anthology Kit"
#define SERIALISE_VERSION "1"

// Writes the game as a series of records through the caller's `write`. The loader stops as soon as
// it has the counts and all the moves, so anything else must be written before them; a record
// added at the end would not be read.
void midend_serialise(midend *me,
                      void (*write)(void *ctx, const void *buf, int len),
                      void *wctx)
{
    auto wr = [&](const char *key, const char *value, int len) {
        char header[64];
        // The key is padded or cut to 8 characters, which is what lets read_record fetch it in one
        // go: a count of 3 is written as "NSTATES :1:3" and a line end. The length lets a value
        // contain colons and line ends.
        int hlen = std::snprintf(header, sizeof(header), "%-8.8s:%d:", key, len);
        write(wctx, header, hlen);
        write(wctx, value, len);
        write(wctx, "\n", 1);
    };
    auto wrs = [&](const char *key, const char *value) {
        wr(key, value, (int)std::strlen(value));
    };

    wrs("SAVEFILE", SERIALISE_MAGIC);
    wrs("VERSION", SERIALISE_VERSION);
    wrs("GAME", me->ourgame->name);

    if (me->params) {
        char *s = me->ourgame->encode_params(me->params, true);
        wrs("PARAMS", s);
        sfree(s);
    }
    if (me->cparams) {
        char *s = me->ourgame->encode_params(me->cparams, true);
        wrs("CPARAMS", s);
        sfree(s);
    }
    if (me->seed_text)
        wrs("SEED", me->seed_text);
    if (me->desc)
        wrs("DESC", me->desc);
    if (me->privdesc)
        wrs("PRIVDESC", me->privdesc);
    if (me->auxinfo) {
        int len = (int)std::strlen(me->auxinfo);
        // The aux text is scrambled in a copy, so the one in use stays readable, and then written
        // as hex because the result may contain zero bytes, at which the loader would cut the
        // value. An empty text still gets one byte allocated.
        unsigned char *s1 = snewn(len ? len : 1, unsigned char);
        std::memcpy(s1, me->auxinfo, (size_t)len);
        obfuscate_bitmap(s1, len * 8, false);
        char *s2 = bin2hex(s1, len);
        wrs("AUXINFO", s2);
        sfree(s2);
        sfree(s1);
    }
    if (me->ui) {
        char *s = me->ourgame->encode_ui(me->ui);
        if (s) {
            wrs("UI", s);
            sfree(s);
        }
    }
    if (me->ourgame->is_timed) {
        char buf[80];
        std::snprintf(buf, sizeof(buf), "%g", me->elapsed_seconds);
        wrs("TIME", buf);
    }
    {
        char buf[80];
        std::snprintf(buf, sizeof(buf), "%d", me->nstates);
        wrs("NSTATES", buf);
        std::snprintf(buf, sizeof(buf), "%d", me->statepos);
        wrs("STATEPOS", buf);
    }
    // Entries from index 1 on, including the redo list, so undone moves survive a save. NSTATES
    // has to come first, as take_move refuses a move before it.
    for (int i = 1; i < me->nstates; i++) {
        const char *key = me->states[i].movetype == MOVE    ? "MOVE"
                          : me->states[i].movetype == SOLVE ? "SOLVE"
                                                            : "RESTART";
        const char *text = me->states[i].move_text ? me->states[i].move_text : "";
        wrs(key, text);
    }
}

// What the records said, before any of it is believed. A null string means that the record was
// absent, which is different from an empty value. statepos starts at -1 so that the reader can
// tell it has not arrived.
struct deserialise_data {
    std::string *seed = nullptr, *parstr = nullptr, *cparstr = nullptr;
    std::string *desc = nullptr, *privdesc = nullptr, *auxinfo = nullptr;
    std::string *uistr = nullptr;
    std::vector<std::string> move_texts;
    std::vector<int> movetypes;
    int nstates = 0, statepos = -1;
    float elapsed = 0.0F;

    ~deserialise_data()
    {
        delete seed;
        delete parstr;
        delete cparstr;
        delete desc;
        delete privdesc;
        delete auxinfo;
        delete uistr;
    }
};

// Replaces whatever was there, so if a text record occurs twice the later one counts. `value` is
// taken by value, so it may safely be a copy of the old contents.
static void set_opt(std::string *&slot, std::string value)
{
    delete slot;
    slot = new std::string(std::move(value));
}

/* Reads one record's value of the given length, growing the buffer only as
 * the data actually arrives, so a lying length costs no memory. */
static bool read_value(bool (*read)(void *ctx, void *buf, int len), void *rctx,
                       long len, std::string &out)
{
    out.clear();
    char chunk[4096];
    // Reads at most 4096 bytes at a time: a value of 10000 bytes comes in pieces of 4096, 4096 and
    // 1808. The buffer therefore never runs far ahead of the data received.
    while (len > 0) {
        int take = len > (long)sizeof(chunk) ? (int)sizeof(chunk) : (int)len;
        if (!read(rctx, chunk, take))
            return false;
        out.append(chunk, (size_t)take);
        len -= take;
    }
    return true;
}

/* A save file that stops making sense before its first record is not a
 * save file at all; after it, it is a damaged one. */
static const char *load_error(bool started, const char *msg)
{
    return started ? msg : "Data does not appear to be a saved game file";
}

/* Reads one record, "KEY     :LEN:VALUE", after any line ends: the key is
 * cut at its first space, colon or zero byte, the value at its first zero
 * byte. */
static const char *read_record(bool (*read)(void *ctx, void *buf, int len), void *rctx,
                               bool started, char key[10], std::string &val)
{
    const char *ended = load_error(started, "Saved data ended unexpectedly");
    const char *garbled =
        load_error(started, "Data was incorrectly formatted for a saved game file");
    unsigned char c;
    do {
        if (!read(rctx, &c, 1))
            return ended;
    } while (c == '\n' || c == '\r');
    key[0] = (char)c;
    // Eight more bytes complete the padded key and its colon, so the colon is at index 8. Bytes 0
    // to 7 are the key, and the terminator written below falls at index 8 at the latest.
    if (!read(rctx, key + 1, 8))
        return ended;
    if (key[8] != ':')
        return garbled;
    int i;
    for (i = 0; i < 8; i++)
        if (key[i] == ' ' || key[i] == ':' || key[i] == '\0')
            break;
    key[i] = '\0';

    long len = 0;
    while (true) {
        if (!read(rctx, &c, 1))
            return ended;
        if (c == ':')
            break;
        /* No save file has a record this long, and the bound keeps the bit
         * count of an AUXINFO value within an int. */
        if (c >= '0' && c <= '9' && len * 10 + (c - '0') <= 100000000L) {
            len = len * 10 + (c - '0');
            continue;
        }
        /* A non-digit, or a length no save file can have. */
        return garbled;
    }

    if (!read_value(read, rctx, len, val))
        return ended;
    /* Values are texts: anything after an embedded zero byte is not part
     * of them. */
    val = std::string(val.c_str());
    return nullptr;
}

/* What each key of a save file means, the records after "SAVEFILE". */
static const char *take_version(deserialise_data &, const game *, const char *,
                                const std::string &val)
{
    return val != SERIALISE_VERSION ? "Cannot handle this version of the saved game file format"
                                    : nullptr;
}

static const char *take_game(deserialise_data &, const game *g, const char *,
                             const std::string &val)
{
    return val != g->name ? "Save file is from a different game" : nullptr;
}

static const char *take_auxinfo(deserialise_data &data, const game *, const char *,
                                const std::string &val)
{
    // Two hex digits make one byte. The bits are unscrambled with the opposite flag to the one
    // used for saving.
    int n = (int)(val.size() / 2);
    unsigned char *bin = hex2bin(val.c_str(), n);
    obfuscate_bitmap(bin, n * 8, true);
    set_opt(data.auxinfo, std::string((const char *)bin, (size_t)n).c_str());
    sfree(bin);
    return nullptr;
}

static const char *take_time(deserialise_data &data, const game *, const char *,
                             const std::string &val)
{
    double t = std::atof(val.c_str());
    /* A clock that is not a finite, non-negative number would make the
     * status text meaningless. */
    data.elapsed = (std::isfinite(t) && t >= 0 && t < 1e9) ? (float)t : 0.0F;
    return nullptr;
}

static const char *take_nstates(deserialise_data &data, const game *, const char *,
                                const std::string &val)
{
    // A second count is refused, since take_move has been checking moves against the first.
    if (data.nstates > 0)
        return "Two state counts provided in save file";
    long n = std::strtol(val.c_str(), nullptr, 10);
    if (n <= 0)
        return "Number of states in save file was negative";
    if (n > 10000000L)
        return "Data was incorrectly formatted for a saved game file";
    data.nstates = (int)n;
    return nullptr;
}

static const char *take_statepos(deserialise_data &data, const game *, const char *,
                                 const std::string &val)
{
    long n = std::strtol(val.c_str(), nullptr, 10);
    /* Clamped, not wrapped: a huge position stays out of range. */
    data.statepos = n < -1 ? -1 : n > INT_MAX ? INT_MAX : (int)n;
    return nullptr;
}

static const char *take_move(deserialise_data &data, const game *, const char *key,
                             const std::string &val)
{
    if (data.nstates <= 0)
        return "Save file contained a move before its number of states";
    // The starting position has no record of its own, so a count of N allows N - 1 moves.
    if ((int)data.move_texts.size() >= data.nstates - 1)
        return "Save file contained more moves than its number of states";
    data.move_texts.push_back(val);
    data.movetypes.push_back(!std::strcmp(key, "MOVE")    ? MOVE
                             : !std::strcmp(key, "SOLVE") ? SOLVE
                                                          : RESTART);
    return nullptr;
}

/* A key either keeps its value as it stands (text) or is checked and read
 * by its own function (take). Keys not listed are passed over. */
struct save_key {
    const char *key;
    std::string *deserialise_data::*text;
    const char *(*take)(deserialise_data &data, const game *g, const char *key,
                        const std::string &val);
};

static const save_key save_keys[] = {
    {"VERSION", nullptr, take_version},
    {"GAME", nullptr, take_game},
    {"PARAMS", &deserialise_data::parstr, nullptr},
    {"CPARAMS", &deserialise_data::cparstr, nullptr},
    {"SEED", &deserialise_data::seed, nullptr},
    {"DESC", &deserialise_data::desc, nullptr},
    {"PRIVDESC", &deserialise_data::privdesc, nullptr},
    {"UI", &deserialise_data::uistr, nullptr},
    {"AUXINFO", nullptr, take_auxinfo},
    {"TIME", nullptr, take_time},
    {"NSTATES", nullptr, take_nstates},
    {"STATEPOS", nullptr, take_statepos},
    {"MOVE", nullptr, take_move},
    {"SOLVE", nullptr, take_move},
    {"RESTART", nullptr, take_move},
};

/* Reads records until the count of states, the position and every move
 * have arrived. */
static const char *read_save_records(const game *g,
                                     bool (*read)(void *ctx, void *buf, int len),
                                     void *rctx, deserialise_data &data)
{
    bool started = false;
    // With NSTATES 3 and STATEPOS 2 the loop ends once two moves have been read. A file with
    // NSTATES 1 ends right after both numbers, as there are no moves to wait for.
    while (!(data.nstates > 0 && data.statepos >= 0 &&
             (int)data.move_texts.size() == data.nstates - 1)) {
        char key[10];
        std::string val;
        if (const char *err = read_record(read, rctx, started, key, val))
            return err;
        // The first record must be the magic one; until it has been seen, errors say that this is
        // no saved game. It is not looked up in the table.
        if (!started) {
            if (std::strcmp(key, "SAVEFILE") || val != SERIALISE_MAGIC)
                return "Data does not appear to be a saved game file";
            started = true;
            continue;
        }
        for (const save_key &k : save_keys) {
            if (std::strcmp(key, k.key))
                continue;
            if (k.text)
                set_opt(data.*k.text, val);
            else if (const char *err = k.take(data, g, key, val))
                return err;
            break;
        }
    }
    return nullptr;
}

/* What a save file rebuilds, released unless the mid-end takes it over. */
struct loaded_game {
    const game *g;
    game_params *params = nullptr, *cparams = nullptr, *posparams = nullptr;
    std::vector<game_state *> built;
    game_ui *ui = nullptr;

    explicit loaded_game(const game *game) : g(game) {}
    ~loaded_game()
    {
        if (params)
            g->free_params(params);
        if (cparams)
            g->free_params(cparams);
        if (posparams)
            g->free_params(posparams);
        for (game_state *s : built)
            g->free_game(s);
        if (ui)
            g->free_ui(ui);
    }
    loaded_game(const loaded_game &) = delete;
    loaded_game &operator=(const loaded_game &) = delete;
};

/* Decodes and checks the parameters and descriptions the records gave. */
static const char *check_save_params(deserialise_data &data, loaded_game &lg)
{
    const game *g = lg.g;
    if (!data.parstr)
        return "Long-term parameters in save file are missing";
    if (!data.cparstr)
        return "Short-term parameters in save file are missing";
    // The reading loop accepts any position from 0 up, so the range is checked here, where the
    // count is known. Later code may then use CURRENT without a test.
    if (data.statepos < 1 || data.statepos > data.nstates)
        return "Position in save file is out of range";

    lg.params = g->default_params();
    g->decode_params(lg.params, data.parstr->c_str());
    // The long-term settings must be fit for generating, as the next new game uses them. The
    // puzzle's own need only be playable, so they get the weaker check below.
    if (g->validate_params(lg.params, true))
        return "Long-term parameters in save file are invalid";
    lg.cparams = g->default_params();
    g->decode_params(lg.cparams, data.cparstr->c_str());
    if (g->validate_params(lg.cparams, false))
        return "Short-term parameters in save file are invalid";
    /* The positions are of the puzzle: the long-term parameters may have
     * been changed for the next game after it was made. */
    lg.posparams = midend_position_params(g, lg.params, lg.cparams);
    if (g->validate_params(lg.posparams, false))
        return "Short-term parameters in save file are invalid";
    // A seed is of use only with parameters that can generate. If these cannot, the seed is
    // dropped and the puzzle still loads from its description.
    if (data.seed && g->validate_params(lg.cparams, true)) {
        delete data.seed;
        data.seed = nullptr;
    }
    if (!data.desc)
        return "Game description in save file is missing";
    if (g->validate_desc(lg.posparams, data.desc->c_str()))
        return "Game description in save file is invalid";
    if (data.privdesc && g->validate_desc(lg.posparams, data.privdesc->c_str()))
        return "Game private description in save file is invalid";
    return nullptr;
}

/* Builds the first position and plays every move of the history on it. */
static const char *replay_save_history(midend *me, deserialise_data &data, loaded_game &lg)
{
    const game *g = lg.g;
    const char *ret = nullptr;
    // While this is set, midend_supersede_game_desc changes the file's data and not the running
    // game. It points to a local of the caller, so errors below leave the loop by break, and the
    // pointer is cleared on the way out.
    me->loading = &data;
    // The private description is preferred when there is one. Each state goes into `built` as soon
    // as it exists, so a later bad move still gets the earlier ones freed.
    lg.built.push_back(g->new_game(me, lg.posparams,
                                   data.privdesc ? data.privdesc->c_str()
                                                 : data.desc->c_str()));
    for (size_t i = 0; i < data.move_texts.size(); i++) {
        const char *text = data.move_texts[i].c_str();
        game_state *s;
        // A restart's text is a description and is validated as one before use. MOVE and SOLVE
        // texts both go through execute_move, which returns null for text it cannot apply.
        if (data.movetypes[i] == RESTART) {
            if (g->validate_desc(lg.posparams, text)) {
                ret = "Save file contained an invalid restart move";
                break;
            }
            s = g->new_game(me, lg.posparams, text);
        } else {
            s = g->execute_move(lg.built.back(), text);
            if (!s) {
                ret = "Save file contained an invalid move";
                break;
            }
            /* A move that changes nothing may hand back the same state;
             * every history entry owns its own copy. */
            if (s == lg.built.back())
                s = g->dup_game(s);
        }
        lg.built.push_back(s);
    }
    me->loading = nullptr;
    if (ret)
        return ret;

    // The interface state starts from the first position, as in a new game, and then takes the
    // saved settings if there are any.
    lg.ui = g->new_ui(lg.built[0]);
    /* A game without an interface state has nothing to decode into. */
    if (lg.ui && data.uistr)
        g->decode_ui(lg.ui, data.uistr->c_str());
    return nullptr;
}

/* Releases everything the mid-end held and takes the loaded game. */
static void take_loaded_game(midend *me, deserialise_data &data, loaded_game &lg)
{
    const game *g = me->ourgame;
    midend_free_entries(me, 0);
    midend_free_drawstate(me);
    if (me->old_state)
        g->free_game(me->old_state);
    me->old_state = nullptr;
    sfree(me->states);
    me->states_capacity = data.nstates;
    me->states = snewn(me->states_capacity, midend_state_entry);
    // `built` holds data.nstates entries, since reading stopped at exactly nstates - 1 moves and
    // each gave one state. The texts are shifted by one against the states because the first has
    // none.
    for (size_t i = 0; i < lg.built.size(); i++) {
        me->states[i].state = lg.built[i];
        me->states[i].move_text = i == 0 ? nullptr : dupstr(data.move_texts[i - 1].c_str());
        me->states[i].movetype = i == 0 ? NEWGAME : data.movetypes[i - 1];
    }
    // Clears the list without freeing the states, which now belong to the history.
    lg.built.clear();
    me->nstates = data.nstates;
    me->statepos = data.statepos;

    g->free_params(me->params);
    me->params = lg.params;
    lg.params = nullptr;
    if (me->cparams)
        g->free_params(me->cparams);
    me->cparams = lg.cparams;
    lg.cparams = nullptr;
    midend_set_curparams(me, lg.posparams);
    // Changes made for a next game that never came are dropped, since the loaded long-term
    // settings replace them.
    if (me->params_before) {
        me->ourgame->free_params(me->params_before);
        me->params_before = nullptr;
    }
    lg.posparams = nullptr;

    sfree(me->desc);
    sfree(me->privdesc);
    sfree(me->seed_text);
    sfree(me->auxinfo);
    me->desc = dupstr(data.desc->c_str());
    me->privdesc = data.privdesc ? dupstr(data.privdesc->c_str()) : nullptr;
    me->seed_text = data.seed ? dupstr(data.seed->c_str()) : nullptr;
    me->auxinfo = data.auxinfo ? dupstr(data.auxinfo->c_str()) : nullptr;

    if (me->ui)
        g->free_ui(me->ui);
    me->ui = lg.ui;
    lg.ui = nullptr;

    me->elapsed_seconds = data.elapsed;
    me->id_source = FROM_NOTHING;
    me->anim_total = me->anim_elapsed = 0.0F;
    me->flash_total = me->flash_elapsed = 0.0F;
    me->dir = 0;
    me->held_button = 0;

    // Comes after the states, the position and the ui are in place, as the timer decision looks at
    // all three, and after the animation and flash times are reset.
    midend_set_timer(me);
    if (me->dr) {
        me->drawstate = g->game_new_drawstate(me->dr, CURRENT(me));
        midend_size_new_drawstate(me);
    }
}

/* Nothing of the mid-end changes unless the whole file loads. */
const char *midend_deserialise(midend *me,
                               bool (*read)(void *ctx, void *buf, int len),
                               void *rctx)
{
    // Three stages can fail: reading, checking the parameters, and replaying the moves. Each works
    // on the two local objects, whose destructors clean up on an early return. Only when all have
    // passed does take_loaded_game touch the running game.
    deserialise_data data;
    if (const char *err = read_save_records(me->ourgame, read, rctx, data))
        return err;
    loaded_game lg(me->ourgame);
    if (const char *err = check_save_params(data, lg))
        return err;
    if (const char *err = replay_save_history(me, data, lg))
        return err;
    take_loaded_game(me, data, lg);
    return nullptr;
}

// For a game whose description becomes known or changes during play. During a load it goes to the
// loading data, which take_loaded_game copies afterwards; a null private description removes the
// stored one in both cases.
void midend_supersede_game_desc(midend *me, const char *desc,
                                const char *privdesc)
{
    if (me->loading) {
        set_opt(me->loading->desc, desc);
        if (privdesc)
            set_opt(me->loading->privdesc, privdesc);
        else {
            delete me->loading->privdesc;
            me->loading->privdesc = nullptr;
        }
        return;
    }
    // Copied before the old strings are freed, so the arguments may point into them.
    char *d = dupstr(desc);
    char *p = privdesc ? dupstr(privdesc) : nullptr;
    sfree(me->desc);
    sfree(me->privdesc);
    me->desc = d;
    me->privdesc = p;
}

/*
 * A small counting game for testing the mid-end: the value starts at 0, moves add to or subtract
 * from it, and reaching the target completes the puzzle. Input becomes a move string in
 * interpret_move, and execute_move turns that string into a new state. The shared testgame_events
 * steers solving, animation and flashes, and collects the buttons and flash queries the game
 * receives, so its contents carry over from one mid-end to the next until a test resets them.
 * make_testgame gathers the functions into a game record.
 */
#include "testgame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

testgame_log testgame_events;

namespace {

/* Own types behind the opaque pointers, so no global game type is
 * defined twice in a program that also links the real games. */
struct tg_params {
    int target, diff;
};
struct tg_state {
    int value, target;
    bool solved;
};
struct tg_ui {
    int uiflag;
};
struct tg_ds {
    int tilesize;
    int drawn;
};

// The casts between the opaque types and the local ones are right only for pointers this game
// allocated itself; a real game's state must not be passed through them.
tg_params *P(game_params *p) { return reinterpret_cast<tg_params *>(p); }
const tg_params *P(const game_params *p) { return reinterpret_cast<const tg_params *>(p); }
tg_state *S(game_state *s) { return reinterpret_cast<tg_state *>(s); }
const tg_state *S(const game_state *s) { return reinterpret_cast<const tg_state *>(s); }

game_params *default_params()
{
    tg_params *p = snew(tg_params);
    p->target = 3;
    p->diff = 0;
    return reinterpret_cast<game_params *>(p);
}

bool fetch_preset(int i, char **name, game_params **params)
{
    if (i > 1)
        return false;
    *params = default_params();
    // Preset 0 has target 3 and preset 1 has target 10, both with difficulty 0.
    P(*params)->target = i == 0 ? 3 : 10;
    *name = dupstr(i == 0 ? "Small" : "Large");
    return true;
}

void decode_params(game_params *params, const char *s)
{
    P(params)->target = atoi_sat(s);
    while (*s >= '0' && *s <= '9')
        s++;
    if (*s == 'd')
        P(params)->diff = atoi_sat(s + 1);
}

char *encode_params(const game_params *params, bool full)
{
    char buf[64];
    // Target 10 with difficulty 1 is "10d1" in full and "10" otherwise; decode_params leaves the
    // difficulty alone when there is no d.
    if (full)
        std::snprintf(buf, sizeof(buf), "%dd%d", P(params)->target, P(params)->diff);
    else
        std::snprintf(buf, sizeof(buf), "%d", P(params)->target);
    return dupstr(buf);
}

void free_params(game_params *p) { sfree(p); }

game_params *dup_params(const game_params *p)
{
    tg_params *r = snew(tg_params);
    *r = *P(p);
    return reinterpret_cast<game_params *>(r);
}

config_item *configure(const game_params *params)
{
    // custom_params reads these rows by index, so their order must match there, and the end row
    // tells form walkers where to stop.
    config_item *c = snewn(3, config_item);
    c[0] = cfg_int("Target", P(params)->target);
    c[1] = cfg_choices("Difficulty", ":Easy:Hard", P(params)->diff);
    c[2] = cfg_end();
    return c;
}

game_params *custom_params(const config_item *cfg)
{
    game_params *p = default_params();
    P(p)->target = atoi_sat(cfg[0].sval);
    P(p)->diff = cfg[1].ival;
    return p;
}

const char *validate_params(const game_params *params, bool full)
{
    if (P(params)->target < 1 || P(params)->target > 1000)
        return "Target must be between 1 and 1000";
    // The short encoding carries no difficulty, so it is checked only for full parameters.
    if (full && (P(params)->diff < 0 || P(params)->diff > 1))
        return "Unknown difficulty";
    return nullptr;
}

char *new_desc(const game_params *params, random_state *rs, char **aux, bool)
{
    char buf[32];
    /* Take a random number so that seeds matter to the stream. */
    random_upto(rs, 10);
    std::snprintf(buf, sizeof(buf), "%d", P(params)->target);
    *aux = dupstr("solution");
    return dupstr(buf);
}

const char *validate_desc(const game_params *params, const char *desc)
{
    if (!*desc)
        return "Empty description";
    for (const char *p = desc; *p; p++)
        if (*p < '0' || *p > '9')
            return "Bad description";
    // The description is just the target in digits, so for target 3 "3" passes and "4" is refused.
    if (atoi_sat(desc) != P(params)->target)
        return "Description does not match the target";
    return nullptr;
}

game_state *new_game(midend *, const game_params *params, const char *desc)
{
    (void)params;
    tg_state *s = snew(tg_state);
    s->value = 0;
    s->target = atoi_sat(desc);
    s->solved = false;
    return reinterpret_cast<game_state *>(s);
}

game_state *dup_game(const game_state *s)
{
    tg_state *r = snew(tg_state);
    *r = *S(s);
    return reinterpret_cast<game_state *>(r);
}

void free_game(game_state *s) { sfree(s); }

char *solve_game(const game_state *, const game_state *, const char *aux,
                 const char **error)
{
    // The forced failure comes before the look at aux, so a test gets its own message even for a
    // puzzle that has a solution.
    if (testgame_events.solve_fails) {
        *error = testgame_events.solve_message;
        return nullptr;
    }
    // Solving works only when the aux text made by new_desc comes back unchanged.
    if (!aux || std::strcmp(aux, "solution")) {
        *error = "No solution known";
        return nullptr;
    }
    return dupstr("S");
}

bool can_format_now(const game_params *) { return true; }

char *text_format(const game_state *s)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d/%d\n", S(s)->value, S(s)->target);
    return dupstr(buf);
}

game_ui *new_ui(const game_state *)
{
    tg_ui *ui = snew(tg_ui);
    ui->uiflag = 0;
    return reinterpret_cast<game_ui *>(ui);
}

void free_ui(game_ui *ui) { sfree(ui); }

char *encode_ui(const game_ui *ui)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "F%d", reinterpret_cast<const tg_ui *>(ui)->uiflag);
    return dupstr(buf);
}

void decode_ui(game_ui *ui, const char *enc)
{
    if (enc && enc[0] == 'F')
        reinterpret_cast<tg_ui *>(ui)->uiflag = atoi_sat(enc + 1);
}

bool complete(const game_state *s);

/* Reports a completion by play, as the real games do. */
void changed_state(game_ui *, const game_state *o, const game_state *n)
{
    // No old state means there is no step to judge. The solved flag keeps a position reached with
    // the solver from being reported as a win.
    if (o && !complete(o) && complete(n) && !S(n)->solved)
        game_completed();
}

char *interpret_move(const game_state *, game_ui *ui, const game_drawstate *,
                     int x, int y, int button)
{
    (void)x;
    (void)y;
    // Logged before the switch, so buttons the game ignores are recorded too.
    testgame_events.buttons.push_back(button);
    switch (button) {
    case LEFT_BUTTON:
        return dupstr("+1");
    case RIGHT_BUTTON:
        return dupstr("-1");
    case MIDDLE_BUTTON:
        return dupstr("+5");
    case 'x':
        // Changes only the interface state; the special return value asks for a redraw without
        // adding a move.
        reinterpret_cast<tg_ui *>(ui)->uiflag++;
        return MOVE_UI_UPDATE;
    case 'z':
        return dupstr("=");
    default:
        return nullptr;
    }
}

game_state *execute_move(const game_state *from, const char *move)
{
    // This move hands back the very state it was given, not a copy, so the result is not a new
    // allocation.
    if (!std::strcmp(move, "="))
        return const_cast<game_state *>(from);
    game_state *r = dup_game(from);
    if (!std::strcmp(move, "S")) {
        S(r)->value = S(r)->target;
        // dup_game copies this flag and nothing clears it, so moves played after a solve still
        // count as solved.
        S(r)->solved = true;
        return r;
    }
    if ((move[0] == '+' || move[0] == '-') && move[1] >= '0' && move[1] <= '9') {
        int k = atoi_sat(move + 1);
        // From value 2, "+5" gives 7 and "-5" gives -3; the value is not held to the range from 0
        // to the target.
        S(r)->value += move[0] == '+' ? k : -k;
        return r;
    }
    // The copy was made before the move was understood, so it must be released on refusal.
    free_game(r);
    return nullptr;
}

void compute_size(const game_params *, int tilesize, int *x, int *y)
{
    *x = tilesize * 10;
    *y = tilesize * 5;
}

void set_size(drawing *, game_drawstate *ds, const game_params *, int tilesize)
{
    reinterpret_cast<tg_ds *>(ds)->tilesize = tilesize;
}

float *colours(frontend *fe, int *n)
{
    // Two colours of three floats each: the front end's default first, then black.
    float *c = snewn(6, float);
    frontend_default_colour(fe, c);
    c[3] = c[4] = c[5] = 0.0F;
    *n = 2;
    return c;
}

game_drawstate *new_drawstate(drawing *, const game_state *)
{
    tg_ds *ds = snew(tg_ds);
    ds->tilesize = 0;
    ds->drawn = 0;
    return reinterpret_cast<game_drawstate *>(ds);
}

void free_drawstate(drawing *, game_drawstate *ds) { sfree(ds); }

void redraw(drawing *dr, game_drawstate *ds, const game_state *, const game_state *s,
            int, const game_ui *, float, float)
{
    // The size is 0 until set_size has been called, which would make the rectangle empty. At tile
    // size 16 the area is 160 by 80 pixels, as compute_size gives.
    int ts = reinterpret_cast<tg_ds *>(ds)->tilesize;
    draw_rect(dr, 0, 0, ts * 10, ts * 5, 0);
    draw_update(dr, 0, 0, ts * 10, ts * 5);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "Value: %d", S(s)->value);
    status_bar(dr, buf);
}

float anim_length(const game_state *, const game_state *, int, game_ui *)
{
    return testgame_events.anim_length;
}

// Overshooting counts as complete: with target 3, a single "+5" is enough.
bool complete(const game_state *s) { return S(s)->value >= S(s)->target; }

float flash_length(const game_state *o, const game_state *n, int dir, game_ui *)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d>%d:%d", S(o)->value, S(n)->value, dir);
    // Each query is kept before any decision, so those answered with no flash show up too. Going
    // forward from 2 to 3 is logged as "2>3:1", and flashes if the target is 3.
    testgame_events.flash_queries.push_back(buf);
    if (S(n)->solved || S(o)->solved)
        return 0.0F;
    if (dir > 0 && !complete(o) && complete(n))
        return 0.3F;
    // Undoing out of a completed position flashes only when the test has asked for it.
    if (dir < 0 && testgame_events.flash_on_undo && complete(o) && !complete(n))
        return 0.3F;
    return 0.0F;
}

bool timing_state(const game_state *s, game_ui *) { return !complete(s); }

}  // namespace

game make_testgame()
{
    // The values are matched to the record's fields by position, so a change in that order must be
    // repeated here.
    game g = {
        "Test Game", "games.testgame", "testgame",
        default_params, fetch_preset, decode_params, encode_params,
        free_params, dup_params,
        true, configure, custom_params, validate_params,
        new_desc, validate_desc, new_game, dup_game, free_game,
        true, solve_game,
        true, can_format_now, text_format,
        new_ui, free_ui, encode_ui, decode_ui, changed_state,
        interpret_move, execute_move,
        16, compute_size, set_size, colours, new_drawstate, free_drawstate,
        redraw, anim_length, flash_length,
        false, false, nullptr, nullptr,
        true, false, timing_state, 0,
    };
    return g;
}

// Lets tests read the value, since the state type is local to this source; s must come from this
// game.
int testgame_value(const game_state *s)
{
    return S(s)->value;
}

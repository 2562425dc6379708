/*
 * Save files: writing, reading back, and every way a file can be refused.
 *
 * Gapshift covers moves, solves and restarts. Tally, a tiny game defined
 * here, covers what Gapshift never produces: a clock, an interface state
 * worth saving, auxiliary text, a private description, a parameter that
 * only matters for generation, a move that changes nothing, and a game
 * that supersedes its description while moves are replayed.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "test_util.h"

/* ---------------------------------------------------------------------- */
/* Tally: count up to a target.                                           */

namespace {

/* Own types behind the opaque pointers: the real games define the global
 * ones in the same program. */
struct TallyParams {
    int n;    /* largest target */
    int diff; /* generation only: left out of the short encoding */
};

struct TallyState {
    // A chosen target lies between 0 and n, so -1 cannot be mistaken for one.
    int n, target, value; /* target -1: not chosen yet (description "?") */
    bool used_solve;
    // Borrowed from new_game and copied along with the state. Moves need it to publish a new
    // description; freeing a state leaves it alone.
    midend *me;
};

struct TallyUi {
    // Number of 'c' key presses, saved as "c" and the count.
    int cursor;
};

// These casts are valid only for objects made by the Tally functions below, as the pointer types
// themselves say nothing about the layout.
TallyParams *P(game_params *p) { return reinterpret_cast<TallyParams *>(p); }
const TallyParams *P(const game_params *p) { return reinterpret_cast<const TallyParams *>(p); }
const TallyState *S(const game_state *s) { return reinterpret_cast<const TallyState *>(s); }
TallyUi *U(game_ui *u) { return reinterpret_cast<TallyUi *>(u); }
const TallyUi *U(const game_ui *u) { return reinterpret_cast<const TallyUi *>(u); }

game_params *tally_default_params(void)
{
    TallyParams *p = snew(TallyParams);
    p->n = 9;
    p->diff = 0;
    return reinterpret_cast<game_params *>(p);
}

bool tally_fetch_preset(int i, char **name, game_params **params)
{
    // Index 0 is the only preset; false tells the caller that there is none at this index.
    if (i != 0)
        return false;
    *name = dupstr("Nine");
    *params = tally_default_params();
    return true;
}

void tally_decode_params(game_params *params, const char *s)
{
    TallyParams *p = P(params);
    // "7d2" sets n to 7 and diff to 2. A text without the 'd' part, such as "7", leaves diff as it
    // was, so the short encoding loses nothing that is already set.
    p->n = atoi_sat(s);
    while (*s >= '0' && *s <= '9')
        s++;
    if (*s == 'd')
        p->diff = atoi_sat(s + 1);
}

char *tally_encode_params(const game_params *params, bool full)
{
    // For n 7 and diff 2 the full form is "7d2" and the short one "7".
    char buf[64];
    if (full)
        std::snprintf(buf, sizeof(buf), "%dd%d", P(params)->n, P(params)->diff);
    else
        std::snprintf(buf, sizeof(buf), "%d", P(params)->n);
    return dupstr(buf);
}

void tally_free_params(game_params *p)
{
    sfree(p);
}

game_params *tally_dup_params(const game_params *p)
{
    TallyParams *r = snew(TallyParams);
    *r = *P(p);
    return reinterpret_cast<game_params *>(r);
}

config_item *tally_configure(const game_params *)
{
    config_item *c = snewn(1, config_item);
    // The list holds just its end marker, so there is nothing to configure.
    c[0].name = nullptr;
    c[0].type = C_END;
    c[0].sval = nullptr;
    c[0].ival = 0;
    return c;
}

game_params *tally_custom_params(const config_item *)
{
    // The configuration has no entries to read, so the result is the defaults, 9d0.
    return tally_default_params();
}

const char *tally_validate_params(const game_params *params, bool full)
{
    const TallyParams *p = P(params);
    if (p->n < 1 || p->n > 1000)
        return "Target range must be 1 to 1000";
    // Only the full check looks at diff. "9d7" is therefore good enough to play a given
    // description but not to generate one, which the test of the dropped seed relies on.
    if (full && (p->diff < 0 || p->diff > 2))
        return "Unknown difficulty";
    return nullptr;
}

char *tally_new_game_desc(const game_params *params, random_state *rs, char **aux, bool)
{
    const TallyParams *p = P(params);
    // The added 1 makes the largest target possible: n = 9 draws from 0 to 9.
    int t = (int)random_upto(rs, (unsigned long)p->n + 1);
    char buf[80];
    /* Long enough that the scrambling covers both halves of the text. */
    std::snprintf(buf, sizeof(buf), "the answer is %d, found at difficulty %d", t, p->diff);
    *aux = dupstr(buf);
    // The buffer can be used again because the auxiliary text was already duplicated. The caller
    // gets both texts and has to free them.
    std::snprintf(buf, sizeof(buf), "%d", t);
    return dupstr(buf);
}

const char *tally_validate_desc(const game_params *params, const char *desc)
{
    // The hidden target is accepted with any parameters.
    if (!std::strcmp(desc, "?"))
        return nullptr;
    // The empty text needs its own check, since it would pass the comparison of lengths. Leading
    // zeros are allowed, so the private form "09" is as valid as "9", while a sign is refused.
    if (!*desc || std::strspn(desc, "0123456789") != std::strlen(desc) ||
        atoi_sat(desc) > P(params)->n)
        return "Target out of range";
    return nullptr;
}

game_state *tally_new_game(midend *me, const game_params *params, const char *desc)
{
    TallyState *s = snew(TallyState);
    s->n = P(params)->n;
    // Relies on a description that passed validation; "?" becomes the -1 that the first counting
    // move later replaces.
    s->target = !std::strcmp(desc, "?") ? -1 : atoi_sat(desc);
    s->value = 0;
    s->used_solve = false;
    s->me = me;
    return reinterpret_cast<game_state *>(s);
}

TallyState *tally_copy(const TallyState *s)
{
    // A flat copy is enough: the state owns no memory of its own, and the mid-end pointer is meant
    // to be shared.
    TallyState *r = snew(TallyState);
    *r = *s;
    return r;
}

game_state *tally_dup_game(const game_state *s)
{
    return reinterpret_cast<game_state *>(tally_copy(S(s)));
}

void tally_free_game(game_state *s)
{
    sfree(s);
}

char *tally_solve_game(const game_state *, const game_state *curr, const char *,
                       const char **error)
{
    // Without a target there is nothing to solve, so the reason goes to the caller through error
    // and no move is returned.
    if (S(curr)->target < 0) {
        *error = "Target not chosen yet";
        return nullptr;
    }
    // The solution is itself a move text, carried out by the "S" branch of tally_execute_move.
    return dupstr("S");
}

bool tally_can_format_now(const game_params *)
{
    return true;
}

char *tally_text_format(const game_state *state)
{
    char buf[64];
    // A value of 2 with target 4 reads "2/4"; a target not yet chosen shows as -1.
    std::snprintf(buf, sizeof(buf), "%d/%d\n", S(state)->value, S(state)->target);
    return dupstr(buf);
}

game_ui *tally_new_ui(const game_state *)
{
    TallyUi *ui = snew(TallyUi);
    ui->cursor = 0;
    return reinterpret_cast<game_ui *>(ui);
}

void tally_free_ui(game_ui *ui)
{
    sfree(ui);
}

char *tally_encode_ui(const game_ui *ui)
{
    char buf[40];
    std::snprintf(buf, sizeof(buf), "c%d", U(ui)->cursor);
    return dupstr(buf);
}

void tally_decode_ui(game_ui *ui, const char *enc)
{
    // Text that does not start with 'c' leaves the cursor alone.
    if (enc[0] == 'c')
        U(ui)->cursor = atoi_sat(enc + 1);
}

void tally_changed_state(game_ui *, const game_state *, const game_state *) {}

char *tally_interpret_move(const game_state *, game_ui *ui, const game_drawstate *, int, int,
                           int button)
{
    if (button == '+')
        return dupstr("A1");
    if (button == 'c') {
        // Changes the interface only. No move text is returned, so the history does not grow.
        U(ui)->cursor++;
        return MOVE_UI_UPDATE;
    }
    return nullptr;
}

// Returns a new state for a move that applies, the given state itself for "N", and null for a move
// that is refused. The given state is not written to.
game_state *tally_execute_move(const game_state *state, const char *move)
{
    const TallyState *s = S(state);
    if (!std::strcmp(move, "N")) /* changes nothing: the same state back */
        return const_cast<game_state *>(state);
    // Stays null for unknown text, and for "S" or "P" while the target is still hidden, and null
    // is what refuses the move.
    TallyState *r = nullptr;
    if (!std::strcmp(move, "S") && s->target >= 0) {
        r = tally_copy(s);
        r->value = r->target;
        r->used_solve = true;
    } else if (!std::strcmp(move, "P") && s->target >= 0) {
        /* Publishes a second, equivalent form of the description. */
        char pub[32], priv[32];
        // A target of 4 gives "4" and "04". Both read back as the same target, yet the texts
        // differ, so a mix-up of the public and the private one shows.
        std::snprintf(pub, sizeof(pub), "%d", s->target);
        std::snprintf(priv, sizeof(priv), "0%d", s->target);
        midend_supersede_game_desc(s->me, pub, priv);
        r = tally_copy(s);
    } else if (move[0] == 'A' && move[1] >= '1' && move[1] <= '9' && !move[2]) {
        // Only "A1" to "A9" get here; "A0" and "A10" are refused. Nothing stops the value from
        // going past the target.
        r = tally_copy(s);
        r->value += move[1] - '0';
        if (r->target < 0) {
            /* The first move fixes a hidden target, as a game that places
             * its layout on the first click does. */
            char pub[32], priv[32];
            // The hidden target becomes the largest one allowed: with n = 9 the public text is "9"
            // and the private one "09".
            r->target = r->n;
            std::snprintf(pub, sizeof(pub), "%d", r->n);
            std::snprintf(priv, sizeof(priv), "0%d", r->n);
            midend_supersede_game_desc(r->me, pub, priv);
        }
    }
    return reinterpret_cast<game_state *>(r);
}

void tally_compute_size(const game_params *, int ts, int *x, int *y)
{
    *x = *y = ts;
}

void tally_set_size(drawing *, game_drawstate *, const game_params *, int) {}

float *tally_colours(frontend *fe, int *n)
{
    // One colour, as its three components.
    float *c = snewn(3, float);
    frontend_default_colour(fe, c);
    *n = 1;
    return c;
}

game_drawstate *tally_new_drawstate(drawing *, const game_state *)
{
    // Nothing is kept between redraws. The single byte only gives a pointer that can be passed
    // around and freed.
    return reinterpret_cast<game_drawstate *>(smalloc(1));
}

void tally_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds);
}

void tally_redraw(drawing *, game_drawstate *, const game_state *, const game_state *, int,
                  const game_ui *, float, float)
{
}

float tally_anim_length(const game_state *, const game_state *, int, game_ui *)
{
    return 0.0F;
}

bool tally_timing_state(const game_state *s, game_ui *)
{
    // The clock runs until the value is exactly the target, so a count that went past it keeps the
    // clock running.
    return S(s)->value != S(s)->target;
}

// The entries are filled by position and must stay in the order of the fields of game. The table
// is also copied and partly replaced by a later test.
const game tally = {
    "Tally", "games.tally", "tally",
    tally_default_params, tally_fetch_preset, tally_decode_params,
    tally_encode_params, tally_free_params, tally_dup_params,
    true, tally_configure, tally_custom_params, tally_validate_params,
    tally_new_game_desc, tally_validate_desc, tally_new_game,
    tally_dup_game, tally_free_game,
    true, tally_solve_game,
    true, tally_can_format_now, tally_text_format,
    tally_new_ui, tally_free_ui, tally_encode_ui, tally_decode_ui,
    tally_changed_state, tally_interpret_move, tally_execute_move,
    32, tally_compute_size, tally_set_size, tally_colours,
    tally_new_drawstate, tally_free_drawstate, tally_redraw,
    tally_anim_length, tally_anim_length,
    false, false, nullptr, nullptr,
    false, true, tally_timing_state, 0,
};

}  // namespace

/* ---------------------------------------------------------------------- */
/* Helpers.                                                               */

static std::string rec(const std::string &key, const std::string &value)
{
    // The key is padded with blanks or cut to eight characters and the length counts the bytes of
    // the value: "UI" with "c2" gives "UI      :2:c2" and a line end.
    char head[64];
    std::snprintf(head, sizeof(head), "%-8.8s:%d:", key.c_str(), (int)value.size());
    // The value is added as a string, not through the format, so it may be of any length and hold
    // zero bytes.
    return head + value + "\n";
}

static const std::string kHeader =
    rec("SAVEFILE", "Orvanix Handheld Logic Game Anthology Kit") + rec("VERSION", "1");

/* Keys of a save file in order. */
static std::vector<std::string> keys_of(const std::string &file)
{
    std::vector<std::string> keys;
    size_t pos = 0;
    // Nine bytes are the key and its colon, the least that can start a record.
    while (pos + 9 <= file.size()) {
        std::string key = file.substr(pos, 8);
        // A key of blanks only becomes empty: the search finds nothing, and npos + 1 is 0.
        key.erase(key.find_last_not_of(' ') + 1);
        keys.push_back(key);
        size_t colon = file.find(':', pos + 9);
        int len = std::atoi(file.c_str() + pos + 9);
        // Jumps by the stated length, so colons or line ends inside a value are not taken for
        // structure. For "VERSION :1:1" the colon is at 10 and the next record starts at 10 + 1 +
        // 1 + 1 = 13. The file has to be well formed.
        pos = colon + 1 + (size_t)len + 1;
    }
    return keys;
}

static std::string text_at(midend *me, int index)
{
    const game *g = midend_which_game(me);
    char *t = g->game_text_format(midend_state_at(me, index));
    std::string s = t;
    sfree(t);
    return s;
}

static std::string current_text(midend *me)
{
    // The position counts from 1 and the states from 0, so the mid-end must already have a game.
    return text_at(me, midend_statepos(me) - 1);
}

/* Replaces every "\n" with the given line end. */
static std::string with_line_ends(const std::string &s, const std::string &eol)
{
    // Lengths are not adjusted, so this fits only files whose values contain no line end
    // themselves.
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

/* Checks two mid-ends hold the same game: history, position, puzzle. */
static void expect_same_game(midend *a, midend *b)
{
    // Ends the helper at once when the counts differ, since the loop below reads both histories by
    // the same index.
    ASSERT_EQ(midend_nstates(a), midend_nstates(b));
    EXPECT_EQ(midend_statepos(a), midend_statepos(b));
    for (int i = 0; i < midend_nstates(a); i++) {
        EXPECT_EQ(midend_movetype_at(a, i), midend_movetype_at(b, i)) << i;
        // EXPECT_STREQ takes null pointers and finds two of them equal, so entries or fields
        // without a text can be compared as well.
        EXPECT_STREQ(midend_move_at(a, i), midend_move_at(b, i)) << i;
        EXPECT_EQ(text_at(a, i), text_at(b, i)) << i;
    }
    EXPECT_STREQ(midend_desc(a), midend_desc(b));
    EXPECT_STREQ(midend_seed_text(a), midend_seed_text(b));
    EXPECT_STREQ(midend_aux(a), midend_aux(b));
    char *ida = midend_get_game_id(a), *idb = midend_get_game_id(b);
    EXPECT_STREQ(ida, idb);
    sfree(ida);
    sfree(idb);
    char *sa = midend_get_random_seed_id(a), *sb = midend_get_random_seed_id(b);
    EXPECT_STREQ(sa, sb);
    sfree(sa);
    sfree(sb);
    EXPECT_EQ(midend_elapsed_seconds(a), midend_elapsed_seconds(b));
    // Comparing the written files also covers what is not read one by one above, such as the
    // long-term parameters.
    EXPECT_EQ(serialise(a), serialise(b));
}

/* Makes `count` Gapshift moves by key, whatever the tray looks like: of
 * two opposite keys at least one always moves a tile. */
static void gapshift_moves(midend *me, int count)
{
    bool left = true;
    for (int made = 0; made < count; left = !left) {
        // A key that pushes against the edge leaves the position as it was, so only presses that
        // made a history entry are counted.
        int pos = midend_statepos(me);
        midend_process_key(me, 0, 0, left ? CURSOR_LEFT : CURSOR_RIGHT);
        if (midend_statepos(me) > pos)
            made++;
    }
}

/* A Gapshift mid-end with some history, to load files over. */
static void start_gapshift_with_history(TestMidend &t)
{
    t.start("4x4#running-game");
    gapshift_moves(t.me, 3);
    // Leaves four states at position 3, so there is one move to redo.
    midend_process_key(t.me, 0, 0, 'u');
}

/* ---------------------------------------------------------------------- */
/* Writing.                                                               */

TEST(SaveFile, WritesTheRecordsInTheirFixedForm)
{
    TestMidend t(find_game("gapshift"), false);
    // The gap is at the lower left and tile 3 to its right. M1,1 names that tile by column and
    // row, counted from 0, and slides it into the gap.
    t.start("2x2:1,2,0,3");
    ASSERT_EQ(midend_apply_move(t.me, "M1,1"), nullptr);
    // The starting state counts, so one move makes two states. The game came from a description,
    // so no seed is written, and records for a clock, an interface state or auxiliary text are
    // left out as well.
    EXPECT_EQ(serialise(t.me),
              "SAVEFILE:41:Orvanix Handheld Logic Game Anthology Kit\n"
              "VERSION :1:1\n"
              "GAME    :8:Gapshift\n"
              "PARAMS  :3:2x2\n"
              "CPARAMS :3:2x2\n"
              "DESC    :7:1,2,0,3\n"
              "NSTATES :1:2\n"
              "STATEPOS:1:2\n"
              "MOVE    :4:M1,1\n");
}

/* ---------------------------------------------------------------------- */
/* Round trips.                                                           */

TEST(SaveFile, GapshiftRoundTripKeepsHistoryAndUndoRedoWorkAcrossIt)
{
    TestMidend a(find_game("gapshift"), false);
    a.start("3x3#round-trip");
    gapshift_moves(a.me, 3);
    midend_restart_game(a.me);
    gapshift_moves(a.me, 1);
    ASSERT_EQ(midend_solve(a.me), nullptr);
    gapshift_moves(a.me, 1);
    midend_process_key(a.me, 0, 0, 'u');
    midend_process_key(a.me, 0, 0, 'u');
    // One starting state, three moves, the restart, a move, the solution and a last move make 8.
    // Two undos lead back to position 6, the move after the restart.
    ASSERT_EQ(midend_nstates(a.me), 8);
    ASSERT_EQ(midend_statepos(a.me), 6);

    std::string file = serialise(a.me);
    // Seven history records follow for eight states, as the starting state is rebuilt from the
    // description. The two undone moves are saved too.
    EXPECT_EQ(keys_of(file),
              (std::vector<std::string>{"SAVEFILE", "VERSION", "GAME", "PARAMS", "CPARAMS",
                                        "SEED", "DESC", "NSTATES", "STATEPOS", "MOVE",
                                        "MOVE", "MOVE", "RESTART", "MOVE", "SOLVE",
                                        "MOVE"}));

    TestMidend b(find_game("gapshift"), false);
    ASSERT_EQ(deserialise(b.me, file), nullptr);
    expect_same_game(a.me, b.me);

    /* Undo to the start and redo to the end, in step with the original. */
    for (int pass = 0; pass < 2; pass++) {
        int key = pass == 0 ? 'u' : 'r';
        // Five undos are enough to get from 6 to 1, and seven redos from 1 to 8. The extra presses
        // check that both ends hold.
        for (int i = 0; i < 8; i++) {
            midend_process_key(a.me, 0, 0, key);
            midend_process_key(b.me, 0, 0, key);
            EXPECT_EQ(midend_statepos(a.me), midend_statepos(b.me));
            EXPECT_EQ(current_text(a.me), current_text(b.me));
        }
        EXPECT_EQ(midend_statepos(b.me), pass == 0 ? 1 : 8);
    }

    /* The loaded mid-end plays on: a new move discards the redo list. */
    midend_process_key(b.me, 0, 0, 'u');
    midend_process_key(b.me, 0, 0, 'u');
    // At position 6, index 6 is the first entry that could be redone. Applying its text as a new
    // move puts it in seventh place and drops the old eighth state.
    std::string redo_move = midend_move_at(b.me, 6);
    ASSERT_EQ(midend_apply_move(b.me, redo_move.c_str()), nullptr);
    EXPECT_EQ(midend_nstates(b.me), 7);
    EXPECT_EQ(midend_statepos(b.me), 7);
}

TEST(SaveFile, RoundTripKeepsClockInterfaceAuxiliaryAndPrivateDescription)
{
    TestMidend a(&tally, false);
    a.start("7d2#tally-seed");
    // Two presses set the cursor to 2 and add nothing to the history.
    midend_process_key(a.me, 0, 0, 'c');
    midend_process_key(a.me, 0, 0, 'c');
    // Gives the game a private description, which is what puts a PRIVDESC record into the file.
    ASSERT_EQ(midend_apply_move(a.me, "P"), nullptr);
    // The target is at most 7 here, so a value of 9 cannot be equal to it and the clock keeps
    // running.
    ASSERT_EQ(midend_apply_move(a.me, "A9"), nullptr); /* past any target */
    midend_timer(a.me, 1234.5678F);
    /* Long-term parameters changed after the puzzle was made. */
    game_params *p = tally.default_params();
    // From here on the two sets differ: a new puzzle would use 8d1, while the one being played
    // still belongs to 7d2.
    P(p)->n = 8;
    P(p)->diff = 1;
    midend_set_params(a.me, p);
    tally.free_params(p);

    std::string file = serialise(a.me);
    EXPECT_EQ(keys_of(file),
              (std::vector<std::string>{"SAVEFILE", "VERSION", "GAME", "PARAMS", "CPARAMS",
                                        "SEED", "DESC", "PRIVDESC", "AUXINFO", "UI", "TIME",
                                        "NSTATES", "STATEPOS", "MOVE", "MOVE"}));
    EXPECT_NE(file.find(rec("PARAMS", "8d1")), std::string::npos);
    EXPECT_NE(file.find(rec("CPARAMS", "7d2")), std::string::npos);
    EXPECT_NE(file.find(rec("UI", "c2")), std::string::npos);
    // The clock is written with six significant digits, so 1234.5678 becomes 1234.57.
    EXPECT_NE(file.find(rec("TIME", "1234.57")), std::string::npos);
    /* The auxiliary text is scrambled, written as lower-case hex. */
    std::string aux = midend_aux(a.me);
    EXPECT_EQ(file.find("the answer"), std::string::npos);
    size_t at = file.find("AUXINFO :");
    ASSERT_NE(at, std::string::npos);
    std::string hexlen = std::to_string(aux.size() * 2);
    // Skips the nine characters of the key and its colon, the digits of the length and the colon
    // after them, which is 10 plus the number of digits. Each byte takes two hex digits.
    std::string hex = file.substr(at + 10 + hexlen.size(), aux.size() * 2);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;

    TestMidend b(&tally, false);
    ASSERT_EQ(deserialise(b.me, file), nullptr);
    EXPECT_STREQ(midend_aux(b.me), aux.c_str());
    EXPECT_EQ(U(midend_ui(b.me))->cursor, 2);
    // Compared with the rounded value from the file, not with the time set at first.
    EXPECT_FLOAT_EQ(midend_elapsed_seconds(b.me), 1234.57F);
    EXPECT_TRUE(midend_timer_wanted(b.me)); /* unsolved: the clock runs */
    game_params *lp = midend_get_params(b.me);
    EXPECT_EQ(P(lp)->n, 8);
    EXPECT_EQ(P(lp)->diff, 1);
    tally.free_params(lp);
    // Writing the loaded game again must give the same bytes, so the rounding of the clock and the
    // scrambling are stable.
    EXPECT_EQ(serialise(b.me), file);

    /* A solved position loads with its clock stopped. */
    ASSERT_EQ(midend_solve(b.me), nullptr);
    TestMidend c(&tally, false);
    ASSERT_EQ(deserialise(c.me, serialise(b.me)), nullptr);
    EXPECT_FALSE(midend_timer_wanted(c.me));
    // Undoing the solution goes back to the value of 9, which is not the target, so the clock is
    // wanted again.
    midend_process_key(c.me, 0, 0, 'u');
    EXPECT_TRUE(midend_timer_wanted(c.me));
}

TEST(SaveFile, ClockValuesThatAreNotAFiniteNonNegativeNumberReadAsZero)
{
    struct Case {
        const char *text;
        float want;
    } cases[] = {
        {"125", 125.0F}, {"0.5", 0.5F}, {"1e3", 1000.0F}, {"-5", 0.0F},
        {"nan", 0.0F},   {"inf", 0.0F}, {"1e300", 0.0F},  {"junk", 0.0F},
    };
    for (const Case &c : cases) {
        // The file is otherwise valid and has no moves, so the clock text alone decides the
        // result. 1e300 is a finite number as a double but too large for a float, and it reads as
        // zero too.
        std::string file = kHeader + rec("GAME", "Tally") + rec("PARAMS", "9d0") +
            rec("CPARAMS", "9d0") + rec("DESC", "4") + rec("TIME", c.text) +
            rec("NSTATES", "1") + rec("STATEPOS", "1");
        TestMidend t(&tally, false);
        ASSERT_EQ(deserialise(t.me, file), nullptr) << c.text;
        EXPECT_FLOAT_EQ(midend_elapsed_seconds(t.me), c.want) << c.text;
    }
}

TEST(SaveFile, SeedIsDroppedWhenItsParametersFailTheFullCheck)
{
    // Difficulty 7 fails only the full check. The puzzle can still be played from its description,
    // so the file loads, but the seed could not generate it again.
    std::string file = kHeader + rec("GAME", "Tally") + rec("PARAMS", "9d0") +
        rec("CPARAMS", "9d7") + rec("SEED", "12345") + rec("DESC", "4") +
        rec("NSTATES", "1") + rec("STATEPOS", "1");
    TestMidend t(&tally, false);
    ASSERT_EQ(deserialise(t.me, file), nullptr);
    EXPECT_EQ(midend_seed_text(t.me), nullptr);
    EXPECT_EQ(midend_get_random_seed_id(t.me), nullptr);

    /* With valid parameters the seed stays. */
    file.replace(file.find("9d7"), 3, "9d2");
    ASSERT_EQ(deserialise(t.me, file), nullptr);
    EXPECT_STREQ(midend_seed_text(t.me), "12345");
}

TEST(SaveFile, EveryHistoryEntryOwnsItsStateEvenWhenAMoveChangesNothing)
{
    // The two "N" moves return the very state they were given. The loader has to store a copy for
    // each, or two entries would share one state and it would be freed twice.
    std::string file = kHeader + rec("GAME", "Tally") + rec("PARAMS", "9d0") +
        rec("CPARAMS", "9d0") + rec("DESC", "4") + rec("NSTATES", "4") +
        rec("STATEPOS", "4") + rec("MOVE", "A2") + rec("MOVE", "N") + rec("MOVE", "N");
    TestMidend t(&tally, false);
    ASSERT_EQ(deserialise(t.me, file), nullptr);
    EXPECT_NE(midend_state_at(t.me, 1), midend_state_at(t.me, 2));
    EXPECT_NE(midend_state_at(t.me, 2), midend_state_at(t.me, 3));
    EXPECT_EQ(current_text(t.me), "2/4\n");
    // Three undos lead from position 4 back to the start, through both entries that changed
    // nothing.
    midend_process_key(t.me, 0, 0, 'u');
    midend_process_key(t.me, 0, 0, 'u');
    midend_process_key(t.me, 0, 0, 'u');
    EXPECT_EQ(current_text(t.me), "0/4\n");
    /* Releasing the mid-end releases each state once (the sanitizer
     * catches a shared one). */
}

TEST(SaveFile, DescriptionSupersededDuringReplayBelongsToTheLoadedGame)
{
    // The first move turns "?" into a target of 9 while the file is still being read. The second
    // then brings the value to 1 + 2 = 3.
    std::string file = kHeader + rec("GAME", "Tally") + rec("PARAMS", "9d0") +
        rec("CPARAMS", "9d0") + rec("DESC", "?") + rec("NSTATES", "3") +
        rec("STATEPOS", "3") + rec("MOVE", "A1") + rec("MOVE", "A2");

    TestMidend t(&tally, false);
    // A game is already running, so a description published during the replay could end up on the
    // wrong one.
    t.start("9d0:3");
    ASSERT_EQ(deserialise(t.me, file), nullptr);
    EXPECT_STREQ(midend_desc(t.me), "9");
    EXPECT_EQ(current_text(t.me), "3/9\n");
    EXPECT_NE(serialise(t.me).find(rec("PRIVDESC", "09")), std::string::npos);

    /* The same file failing after the replay superseded the description
     * must not leave the new description on the running game. */
    TestMidend u(&tally, false);
    u.start("9d0:3");
    std::string before = serialise(u.me);
    std::string bad = file;
    // The whole record is replaced, so its length fits the shorter text. "X" is refused only after
    // "A1" has published the new description.
    bad.replace(bad.find(rec("MOVE", "A2")), rec("MOVE", "A2").size(), rec("MOVE", "X"));
    EXPECT_STREQ(deserialise(u.me, bad), "Save file contained an invalid move");
    EXPECT_STREQ(midend_desc(u.me), "3");
    EXPECT_EQ(serialise(u.me), before);
}

TEST(SaveFile, InterfaceRecordIsIgnoredByAGameWithoutInterfaceState)
{
    // A copy of the table with its interface functions replaced. It is declared before the mid-end
    // that uses it and so outlives it.
    game noui = tally;
    noui.new_ui = [](const game_state *) -> game_ui * { return nullptr; };
    noui.free_ui = [](game_ui *ui) { EXPECT_EQ(ui, nullptr); };
    noui.encode_ui = [](const game_ui *) -> char * { return nullptr; };
    /* Written as most games without one are: it would crash on null. */
    noui.decode_ui = [](game_ui *ui, const char *enc) { U(ui)->cursor = atoi_sat(enc + 1); };

    // The file still carries an interface record, so the loader has to notice that there is no
    // interface state before it calls decode_ui.
    std::string file = kHeader + rec("GAME", "Tally") + rec("PARAMS", "9d0") +
        rec("CPARAMS", "9d0") + rec("DESC", "4") + rec("UI", "c5") + rec("NSTATES", "1") +
        rec("STATEPOS", "1");
    TestMidend t(&noui, false);
    ASSERT_EQ(deserialise(t.me, file), nullptr);
    EXPECT_EQ(midend_ui(t.me), nullptr);
}

TEST(SaveFile, LoadingIntoADrawingMidEndDrawsTheLoadedGame)
{
    TestMidend a(find_game("gapshift"), false);
    a.start("3x3:1,2,3,4,5,6,0,7,8");
    ASSERT_EQ(midend_apply_move(a.me, "M1,2"), nullptr);

    TestMidend b(find_game("gapshift"));
    // A running game of another size shows whether the loaded one takes over the layout as well.
    b.start("4x4#drawn");
    ASSERT_EQ(deserialise(b.me, serialise(a.me)), nullptr);
    EXPECT_FALSE(midend_timer_wanted(b.me));
    EXPECT_FALSE(midend_is_animating(b.me));
    int w = 320, h = 240;
    // Takes the space on offer and writes back the size really used, which the bounds below are
    // checked against.
    midend_size(b.me, &w, &h, false);
    // Drops what was drawn so far, so that the checks see the redraw of the loaded game only.
    b.rec.clear();
    midend_force_redraw(b.me);
    std::vector<std::string> status = b.rec.status_texts();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Moves: 1");
    int x0, y0, x1, y1;
    // The bounds are not set when nothing was drawn, so the test has to stop here in that case.
    ASSERT_TRUE(b.rec.drawn_bounds(x0, y0, x1, y1));
    EXPECT_LE(x1, w);
    EXPECT_LE(y1, h);
}

/* ---------------------------------------------------------------------- */
/* Reading: what loads and what is refused.                               */

/* A valid three-by-three Gapshift file, one move from solved. */
static std::string gapshift_file(const std::string &before_moves = "",
                                 const std::string &moves = rec("MOVE", "M2,2"))
{
    // The first argument goes between the description and the counts, the second after them. By
    // default M2,2 slides tile 8 left into the gap and solves the tray.
    return kHeader + rec("GAME", "Gapshift") + rec("PARAMS", "3x3") + rec("CPARAMS", "3x3") +
        rec("DESC", "1,2,3,4,5,6,7,0,8") + before_moves + rec("NSTATES", "2") +
        rec("STATEPOS", "2") + moves;
}

TEST(SaveFile, LoadsWhateverLineEndsAndUnknownRecordsSurroundTheData)
{
    const std::string base = gapshift_file();
    // All of these must load as the same game with the same single move, however the file is
    // written.
    struct Case {
        const char *what;
        std::string file;
    } cases[] = {
        {"plain", base},
        {"Windows line ends", with_line_ends(base, "\r\n")},
        {"blank lines and stray carriage returns", with_line_ends(base, "\r\n\n\r\r\n")},
        {"unknown keys between known ones",
         gapshift_file(rec("XYZZY", "what?") + rec("SAVEFILE", "again") + rec("", "")) },
        {"a later record replaces an earlier one",
         kHeader + rec("GAME", "Gapshift") + rec("PARAMS", "1x1") + rec("DESC", "0") +
             rec("PARAMS", "3x3") + rec("CPARAMS", "3x3") + rec("DESC", "1,2,3,4,5,6,7,0,8") +
             rec("NSTATES", "2") + rec("STATEPOS", "2") + rec("MOVE", "M2,2")},
        {"an interface record for a game without interface state", gapshift_file(rec("UI", "x"))},
        {"the position before the count", kHeader + rec("GAME", "Gapshift") +
             rec("PARAMS", "3x3") + rec("CPARAMS", "3x3") + rec("DESC", "1,2,3,4,5,6,7,0,8") +
             rec("STATEPOS", "2") + rec("NSTATES", "2") + rec("MOVE", "M2,2")},
        /* Reading stops at the last move: nothing after it is looked at. */
        {"junk after the last record", base + "\x01\x02 not a record at all"},
        {"an invalid move after the last record", base + rec("MOVE", "M0,0")},
    };
    for (const Case &c : cases) {
        TestMidend t(find_game("gapshift"), false);
        ASSERT_EQ(deserialise(t.me, c.file), nullptr) << c.what;
        EXPECT_EQ(midend_nstates(t.me), 2) << c.what;
        EXPECT_EQ(midend_statepos(t.me), 2) << c.what;
        // The gap is shown as a blank, so the last row ends in spaces.
        EXPECT_EQ(current_text(t.me), "1 2 3\n4 5 6\n7 8  \n") << c.what;
        EXPECT_STREQ(midend_desc(t.me), "1,2,3,4,5,6,7,0,8") << c.what;
    }
}

TEST(SaveFile, EveryRefusalHasItsMessageAndLeavesTheRunningGameAsItWas)
{
    const std::string good = gapshift_file();
    auto without = [&](const std::string &record) {
        std::string f = good;
        size_t at = f.find(record);
        // Checks that the record is there; otherwise a case could not test what it claims to.
        EXPECT_NE(at, std::string::npos) << record;
        return f.erase(at, record.size());
    };
    // Works on whole records, so the new one brings its own matching length.
    auto replaced = [&](const std::string &record, const std::string &by) {
        std::string f = good;
        size_t at = f.find(record);
        EXPECT_NE(at, std::string::npos) << record;
        return f.replace(at, record.size(), by);
    };
    const std::string magic = "Orvanix Handheld Logic Game Anthology Kit";
    // Trouble in the first record means that the data is no save file at all. Later on, data that
    // runs out or lacks a position gives the second message, and a malformed header the third.
    const char *not_save = "Data does not appear to be a saved game file";
    const char *ended = "Saved data ended unexpectedly";
    const char *badfmt = "Data was incorrectly formatted for a saved game file";
    // A valid first record, so that the failure in a case built on it comes from what follows.
    const std::string start = rec("SAVEFILE", magic);

    struct Case {
        const char *what;
        std::string file;
        const char *message;
    } cases[] = {
        {"empty", "", not_save},
        {"too short for a header", "SAVE", not_save},
        {"another identifier", rec("SAVEFILE", "Some Other Puzzle Collection") + good, not_save},
        {"identifier not first", rec("VERSION", "1") + good, not_save},
        {"ninth header byte not a colon", "SAVEFILE;41;" + magic + "\n", not_save},
        {"bad length in the first record", "SAVEFILE:4x:" + magic + "\n", not_save},
        {"first record cut short", good.substr(0, 30), not_save},
        {"cut inside a header", start + "VERS", ended},
        {"cut inside a length", start + "VERSION :1", ended},
        {"cut inside a value", start + "DESC    :5:1,2", ended},
        {"a length longer than the data", start + "DESC    :99999999:1,2,3", ended},
        {"cut before the last move", good.substr(0, good.size() - 4), ended},
        {"no position", without(rec("STATEPOS", "2")), ended},
        {"a negative position is not a position", replaced(rec("STATEPOS", "2"),
                                                           rec("STATEPOS", "-1")), ended},
        {"later header without its colon", start + "VERSION  1:1\n", badfmt},
        {"later length with a letter", start + "VERSION :1a:1\n", badfmt},
        {"later length beyond any save file", start + "DESC    :100000001:", badfmt},
        {"version 2", replaced(rec("VERSION", "1"), rec("VERSION", "2")),
         "Cannot handle this version of the saved game file format"},
        {"version 1.0", replaced(rec("VERSION", "1"), rec("VERSION", "1.0")),
         "Cannot handle this version of the saved game file format"},
        {"another game", replaced(rec("GAME", "Gapshift"), rec("GAME", "Sapper")),
         "Save file is from a different game"},
        {"no states", replaced(rec("NSTATES", "2"), rec("NSTATES", "0")),
         "Number of states in save file was negative"},
        {"negative states", replaced(rec("NSTATES", "2"), rec("NSTATES", "-2")),
         "Number of states in save file was negative"},
        {"two counts", replaced(rec("NSTATES", "2"), rec("NSTATES", "2") + rec("NSTATES", "2")),
         "Two state counts provided in save file"},
        {"no long-term parameters", without(rec("PARAMS", "3x3")),
         "Long-term parameters in save file are missing"},
        {"no short-term parameters", without(rec("CPARAMS", "3x3")),
         "Short-term parameters in save file are missing"},
        {"move before the count", gapshift_file(rec("MOVE", "M2,2"), ""),
         "Save file contained a move before its number of states"},
        {"more moves than the count", kHeader + rec("GAME", "Gapshift") + rec("PARAMS", "3x3") +
             rec("CPARAMS", "3x3") + rec("DESC", "1,2,3,4,5,6,7,0,8") + rec("NSTATES", "2") +
             rec("MOVE", "M2,2") + rec("MOVE", "M1,2") + rec("STATEPOS", "2"),
         "Save file contained more moves than its number of states"},
        {"position zero", replaced(rec("STATEPOS", "2"), rec("STATEPOS", "0")),
         "Position in save file is out of range"},
        {"position past the count", replaced(rec("STATEPOS", "2"), rec("STATEPOS", "3")),
         "Position in save file is out of range"},
        {"position past any int", replaced(rec("STATEPOS", "2"), rec("STATEPOS", "99999999999")),
         "Position in save file is out of range"},
        {"invalid long-term parameters", replaced(rec("PARAMS", "3x3"), rec("PARAMS", "1x3")),
         "Long-term parameters in save file are invalid"},
        {"invalid short-term parameters", replaced(rec("CPARAMS", "3x3"), rec("CPARAMS", "3x1")),
         "Short-term parameters in save file are invalid"},
        {"no description", without(rec("DESC", "1,2,3,4,5,6,7,0,8")),
         "Game description in save file is missing"},
        {"invalid description", replaced(rec("DESC", "1,2,3,4,5,6,7,0,8"),
                                         rec("DESC", "1,2,3,4,5,6,7,0,7")),
         "Game description in save file is invalid"},
        {"description for other parameters", replaced(rec("DESC", "1,2,3,4,5,6,7,0,8"),
                                                      rec("DESC", "1,2,3,0")),
         "Game description in save file is invalid"},
        {"invalid private description", gapshift_file(rec("PRIVDESC", "1,2,3")),
         "Game private description in save file is invalid"},
        {"invalid move", replaced(rec("MOVE", "M2,2"), rec("MOVE", "M0,0")),
         "Save file contained an invalid move"},
        {"invalid restart", replaced(rec("MOVE", "M2,2"), rec("RESTART", "1,2,3")),
         "Save file contained an invalid restart move"},
    };

    for (const Case &c : cases) {
        TestMidend t(find_game("gapshift"), false);
        // The running game is 4x4 with its own history, unlike the 3x3 game in the files, so
        // anything taken over from a refused file would show.
        start_gapshift_with_history(t);
        // The written file holds parameters, description, seed and all moves, so comparing it
        // later covers the whole game at once.
        std::string before = serialise(t.me);
        int pos = midend_statepos(t.me);
        const char *msg = deserialise(t.me, c.file);
        EXPECT_STREQ(msg, c.message) << c.what;
        EXPECT_EQ(serialise(t.me), before) << c.what;
        EXPECT_EQ(midend_statepos(t.me), pos) << c.what;
        /* Still playable: undo and redo move through the old history. */
        midend_process_key(t.me, 0, 0, 'r');
        // The one move left to redo is still there: the position goes from 3 to 4.
        EXPECT_EQ(midend_statepos(t.me), pos + 1) << c.what;
    }

    /* A mid-end with no game yet stays without one. */
    TestMidend fresh(find_game("gapshift"), false);
    // The move is refused only after the parameters and the description were accepted, so a game
    // built halfway must not be kept.
    EXPECT_STREQ(deserialise(fresh.me, replaced(rec("MOVE", "M2,2"), rec("MOVE", "M0,0"))),
                 "Save file contained an invalid move");
    EXPECT_EQ(midend_statepos(fresh.me), 0);
    EXPECT_EQ(midend_current_state(fresh.me), nullptr);
}

TEST(SaveFile, ZeroByteEndsAValue)
{
    /* Values are texts: a zero byte inside one cuts it there. */
    std::string desc = std::string("1,2,3,4,5,6,7,0,8\0junk", 22);
    // The description record has a length of 22: 17 characters of text, the zero byte and "junk".
    // The reader must step over all 22 to find the next record, though the value it keeps ends
    // after 17.
    std::string file = kHeader + rec("GAME", "Gapshift") + rec("PARAMS", "3x3") +
        rec("CPARAMS", "3x3") + rec("DESC", desc) + rec("NSTATES", "1") + rec("STATEPOS", "1");
    TestMidend t(find_game("gapshift"), false);
    ASSERT_EQ(deserialise(t.me, file), nullptr);
    EXPECT_STREQ(midend_desc(t.me), "1,2,3,4,5,6,7,0,8");
}

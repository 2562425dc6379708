/*
 * test_util.h: helpers shared by the test programs.
 */
#ifndef ORVANIX_TEST_UTIL_H
#define ORVANIX_TEST_UTIL_H

#include <functional>
#include <string>
#include <vector>

#include "headless.h"
#include "test_common.h"
#include "orvanix.h"
#include "recording_drawing.h"

/* A mid-end with a recording drawing table, sized to a box. */
struct TestMidend {
    frontend fe;
    RecordingDrawing rec;
    midend *me = nullptr;
    explicit TestMidend(const game *g, bool with_drawing = true);
    ~TestMidend();
    TestMidend(const TestMidend &) = delete;
    TestMidend &operator=(const TestMidend &) = delete;
    /* Starts the puzzle the ID names (or a fresh one for parameters). */
    void start(const std::string &id, int box_w = 320, int box_h = 240);
    int area_w = 0, area_h = 0;
};

/* The text of the move that led to the position shown ("" for none). */
std::string last_move_text(midend *me);

/* Solves through the mid-end (a failure fails the test) and gives the
 * solve's move text. */
std::string solve_move_text(midend *me);

/* The position shown, as the game formats it as text ("" for none). */
std::string position_text(midend *me);

/* Save file through memory. */
std::string serialise(midend *me);
const char *deserialise(midend *me, const std::string &data);

/* Generated puzzle of a game for a parameter string and a seed text:
 * returns the description ID "params:desc" and fills aux when asked. */
std::string generate_id(const game *g, const std::string &params,
                        const std::string &seed, std::string *aux = nullptr);

/* A preset as the game lists it: its menu name, its encoded parameters
 * and what validate_params(full) said of the fetched record. */
struct PresetInfo {
    std::string name, params;
    const char *error = nullptr;
};
std::vector<PresetInfo> game_presets(const game *g, bool full = true);

/* Just the encoded parameters of a game's presets, in menu order. */
std::vector<std::string> preset_params(const game *g, bool full = true);

/* Parameters decoded, put in the configuration form and read back from
 * it: their full encoding afterwards. */
std::string config_round_trip(const game *g, const std::string &params);

/* A parameter string and what validate_params says of it. */
struct ParamMessage {
    const char *params;
    const char *msg;   /* the message exactly; nullptr: accepted */
    bool full = true;  /* the 'full' flag validate_params is given */
};

/* Each row's parameters decoded onto the game's defaults: validate_params
 * gives the row's message. With both_flags, each row is checked with full
 * and without, for messages that do not depend on it. */
void expect_param_messages(const game *g, const std::vector<ParamMessage> &rows,
                           bool both_flags = false);

/* Random hostile text fed to every parser of a game: parameters (decode,
 * validate, encode), descriptions (validate, new_game), moves (execute_move
 * on a given position) and, when a UI is given, decode_ui/encode_ui.
 * Nothing may crash or leak; per-game checks go into the hooks. */
struct HostileText {
    std::string alphabet;
    int count = 3000;
    /* Fed as they stand before the random ones: the cases chance would
     * hardly make (thousands of digits, a number at the limit, ...). */
    std::vector<std::string> texts;
    /* Text length bound: every tenth text gets the long bound. */
    int short_len = 24, long_len = 400;
    /* When set, every third text starts with a random cut of this (mostly
     * valid, then junk). */
    std::string prefix;
    /* The 'full' flag passed to validate_params. */
    bool full_params = true;
    /* Each text is also tried as a move after each of these. */
    std::vector<std::string> move_prefixes = {""};
    /* Called with parameters decoded from the text that validated. */
    std::function<void(const game_params *, const std::string &)> on_params;
    /* Called with a state built from a text that validated as description. */
    std::function<void(game_state *, const std::string &)> on_new_game;
    /* Called with every text, after the parsers above. */
    std::function<void(const std::string &)> on_text;
};
void feed_hostile_text(const game *g, const game_params *p, const game_state *st,
                       game_ui *ui, const HostileText &h, random_state *rs);
/* The same on the puzzle a mid-end shows: its parameters, its position and
 * its interface state, with random texts from the seed text. */
void feed_hostile_text(midend *me, const HostileText &h, const std::string &seed);

/* Random play through the mid-end as a player would give it: cursor keys,
 * selects and clicks or drags inside an area of area_w x area_h pixels
 * (no undo, redo, new game, solve or quit). Animations are run out. */
void random_inputs(midend *me, int area_w, int area_h, int count, random_state *rs);

/* The game's configuration form for the mid-end's parameters with one row
 * changed at random (a number moved by one or two, a choice or a flag
 * changed; null for a game without one. The caller releases it with
 * free_cfg. */
config_item *changed_config(midend *me, random_state *rs);

/* Parameters near the mid-end's that pass full validation, from a few
 * tries of changed_config: their full encoding, "" when none was found. */
std::string changed_params(midend *me, random_state *rs);

#endif

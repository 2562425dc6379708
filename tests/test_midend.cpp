/*
 * The mid-end: history, undo and redo, restart, solve, flashes, the mouse
 * button rules, game IDs, presets and overrides from the environment,
 * sizing, the status line and the timer.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "test_util.h"
#include "testgame.h"

namespace {

// Drives a mid-end with a small counting game and checks it from outside through the position's
// value, the history, the game's log of what it was asked, the recorded drawing calls and the
// front end's timer flag. The fixture owns one mid-end at a time. start() gives it an ID, deals
// the game, sizes the window and draws, in that order, and key() then feeds it input. IdFixture,
// further down, makes a mid-end without a drawing table, and its tests load IDs, forms and
// environment variables themselves. Texts and arrays handed out by the mid-end are released with
// sfree() by the tests.
struct MidendFixture : ::testing::Test {
    game g = make_testgame();
    frontend fe;
    RecordingDrawing rec;
    midend *me = nullptr;

    // The event log is a global shared by the tests, so it is reset here. The members are fresh
    // anyway, because the test framework builds a new fixture object for each test.
    void SetUp() override { testgame_events = testgame_log(); }
    // A test that frees the mid-end half way must set me to null or to a new one, otherwise it
    // would be freed a second time here.
    void TearDown() override
    {
        if (me)
            midend_free(me);
    }
    // Overwrites me without freeing it, so a second call in one test needs midend_free() first.
    // Changes to g, such as its flags, are made before the call. A failed ASSERT in here leaves
    // only this helper, not the calling test.
    void start(const char *id = "3:3")
    {
        me = midend_new(&fe, &g, &RecordingDrawing::api, rec.handle());
        ASSERT_EQ(midend_game_id(me, id), nullptr);
        midend_new_game(me);
        int w = 320, h = 240;
        midend_size(me, &w, &h, false);
        midend_force_redraw(me);
    }
    int value() { return testgame_value(midend_current_state(me)); }
    // Expects the key to be accepted without a request to quit. Tests of the quitting keys call
    // midend_process_key() directly, since it returns false for those.
    void key(int button, int x = 0, int y = 0) { EXPECT_TRUE(midend_process_key(me, x, y, button)); }
    // Ticks until the timer goes off, for at most 100 * 0.05 = 5 seconds. The limit keeps the loop
    // finite when the timer does not stop, as with a running game clock.
    void finish_anims()
    {
        for (int i = 0; i < 100 && fe.timer_active; i++)
            midend_timer(me, 0.05F);
    }
};

TEST_F(MidendFixture, UndoRedoAndTheRedoListDiscardedByANewMove)
{
    start("10:10");
    // A left press adds 1 and a middle press adds 5, so the values run 0, 1, 6. The releases add
    // no entries, which leaves three states including the first.
    key(LEFT_BUTTON);
    key(LEFT_RELEASE);
    key(MIDDLE_BUTTON);
    key(MIDDLE_RELEASE);
    EXPECT_EQ(value(), 6);
    EXPECT_EQ(midend_nstates(me), 3);

    key('u');
    EXPECT_EQ(value(), 1);
    key('U'); /* not an undo key */
    EXPECT_EQ(value(), 1);
    key(26); /* Ctrl-Z */
    EXPECT_EQ(value(), 0);
    key('u'); /* at the first position: nothing */
    // Positions are counted from 1, so 1 is the starting position, while midend_move_at() below
    // uses 1 for the first move.
    EXPECT_EQ(midend_statepos(me), 1);

    key('r');
    EXPECT_EQ(value(), 1);
    // Redo takes either case, unlike undo, where the capital letter was refused above.
    key('R');
    EXPECT_EQ(value(), 6);
    key(0x12); /* at the last position: nothing */
    EXPECT_EQ(midend_statepos(me), 3);

    // Back at value 0 with two moves left to redo. The right press subtracts 1 and replaces both,
    // so two states remain and the later 'r' finds nothing to redo.
    key('u');
    key('u');
    key(RIGHT_BUTTON);
    key(RIGHT_RELEASE);
    EXPECT_EQ(value(), -1);
    EXPECT_EQ(midend_nstates(me), 2);
    EXPECT_STREQ(midend_move_at(me, 1), "-1");
    key('r');
    EXPECT_EQ(value(), -1);
}

// Accepted keys need not reach the history: after all three keys there is still just the starting
// state.
TEST_F(MidendFixture, InterfaceOnlyAndUnchangedMovesMakeNoEntry)
{
    start();
    key('x');
    key('z');
    key('?'); /* means nothing to the game or the mid-end */
    EXPECT_EQ(midend_nstates(me), 1);
    // False tells the front end to quit. Both 'q' and 17, which is Ctrl-Q, ask for that.
    EXPECT_FALSE(midend_process_key(me, 0, 0, 'q'));
    EXPECT_FALSE(midend_process_key(me, 0, 0, 17));
}

TEST_F(MidendFixture, SelectKeysAreTranslated)
{
    start();
    key('\r');
    key('\n');
    key(' ');
    // ASSERT rather than EXPECT, because the lines below index the vector and must not run if it
    // is shorter.
    ASSERT_EQ(testgame_events.buttons.size(), 3u);
    EXPECT_EQ(testgame_events.buttons[0], CURSOR_SELECT);
    EXPECT_EQ(testgame_events.buttons[1], CURSOR_SELECT);
    EXPECT_EQ(testgame_events.buttons[2], CURSOR_SELECT2);
}

TEST_F(MidendFixture, MouseButtonPriority)
{
    /* Without a priority bit, a new press first releases the held button
     * at the new press's coordinates. */
    start();
    key(LEFT_BUTTON, 5, 6);
    key(RIGHT_BUTTON, 7, 8);
    // Two key calls give three events: the mid-end puts in LEFT_RELEASE itself, so the game never
    // sees two buttons held at once.
    EXPECT_EQ(testgame_events.buttons,
              (std::vector<int>{LEFT_BUTTON, LEFT_RELEASE, RIGHT_BUTTON}));
    /* Drags and releases name the held button, whatever they say. */
    testgame_events.buttons.clear();
    key(LEFT_DRAG);
    key(MIDDLE_RELEASE);
    EXPECT_EQ(testgame_events.buttons, (std::vector<int>{RIGHT_DRAG, RIGHT_RELEASE}));
    /* With nothing held they are dropped. */
    testgame_events.buttons.clear();
    key(LEFT_DRAG);
    key(LEFT_RELEASE);
    EXPECT_TRUE(testgame_events.buttons.empty());
    midend_free(me);
    // start() stores a new pointer in me, and if it failed early TearDown() would otherwise free
    // the old one again.
    me = nullptr;

    /* With the bit for (left held, right new) the right press is ignored. */
    g.flags = BUTTON_BEATS(LEFT_BUTTON, RIGHT_BUTTON);
    testgame_events = testgame_log();
    start();
    key(LEFT_BUTTON);
    key(RIGHT_BUTTON);
    key(LEFT_RELEASE);
    EXPECT_EQ(testgame_events.buttons, (std::vector<int>{LEFT_BUTTON, LEFT_RELEASE}));
    // Just the left press counted. Had the right press got through, its -1 would have brought the
    // value back to 0.
    EXPECT_EQ(value(), 1);
}

TEST_F(MidendFixture, RestartAddsAnEntryAndNothingAtTheStart)
{
    start("5:5");
    // Already at the starting position, so there is nothing to restart from and the history stays
    // at one state.
    midend_restart_game(me);
    EXPECT_EQ(midend_nstates(me), 1);
    key(LEFT_BUTTON);
    key(LEFT_RELEASE);
    midend_restart_game(me);
    // Start, move and restart make three states. Restart is an entry of its own, so the undo below
    // brings back the value 1 from before it.
    EXPECT_EQ(midend_nstates(me), 3);
    EXPECT_EQ(midend_movetype_at(me, 2), RESTART);
    // The text stored for a restart entry is the game description, here "5", not a move.
    EXPECT_STREQ(midend_move_at(me, 2), "5");
    EXPECT_EQ(value(), 0);
    key('u');
    EXPECT_EQ(value(), 1);
}

TEST_F(MidendFixture, SolveAndItsMessages)
{
    start("4#1"); /* generated, so the solution text is known */
    EXPECT_EQ(midend_solve(me), nullptr);
    // The solution jumps straight to the target in one entry, which is why index 1 is the SOLVE
    // entry.
    EXPECT_EQ(value(), 4);
    EXPECT_EQ(midend_movetype_at(me, 1), SOLVE);
    EXPECT_FALSE(midend_is_flashing(me)); /* a solve never flashes */

    testgame_events.solve_fails = true;
    // The general text appears when the game fails without giving a message. Once solve_message is
    // set, the game's own text is returned instead.
    EXPECT_STREQ(midend_solve(me), "Solve operation failed");
    testgame_events.solve_message = "Cannot solve this";
    EXPECT_STREQ(midend_solve(me), "Cannot solve this");
    // Still the start and the one good solve: failed attempts add nothing to the history.
    EXPECT_EQ(midend_nstates(me), 2);
    testgame_events.solve_fails = false;

    /* Ctrl-S solves through the key path; failures are dropped. */
    key('u');
    key(19);
    EXPECT_EQ(value(), 4);

    midend_free(me);
    me = nullptr;
    g.can_solve = false;
    start();
    EXPECT_STREQ(midend_solve(me), "This game does not support the Solve operation");

    midend *bare = midend_new(&fe, &g, nullptr, nullptr);
    // Solving is switched on again so that the call gets past the "does not support" answer and
    // reaches the check for a missing game.
    g.can_solve = true;
    EXPECT_STREQ(midend_solve(bare), "No game set up to solve");
    midend_free(bare);
}

TEST_F(MidendFixture, CompletionFlashAndItsDirection)
{
    start("2#1");
    // The target is 2. The first press reaches only 1 and does not flash; the second reaches 2 and
    // does.
    key(LEFT_BUTTON);
    key(LEFT_RELEASE);
    EXPECT_FALSE(midend_is_flashing(me));
    key(LEFT_BUTTON);
    key(LEFT_RELEASE);
    EXPECT_TRUE(midend_is_flashing(me));
    EXPECT_TRUE(fe.timer_active);
    // The timer is needed only while something is moving, so it must be off again once the flash
    // has run out.
    finish_anims();
    EXPECT_FALSE(midend_is_flashing(me));
    EXPECT_FALSE(fe.timer_active);

    /* Undo asks with dir -1; the game gives no length, so no flash. */
    testgame_events.flash_queries.clear();
    key('u');
    // The entry reads as old value, new value and direction: from 2 to 1, going backwards.
    EXPECT_EQ(testgame_events.flash_queries, (std::vector<std::string>{"2>1:-1"}));
    EXPECT_FALSE(midend_is_flashing(me));
    /* Redo flashes again. */
    key('r');
    EXPECT_TRUE(midend_is_flashing(me));
    finish_anims();

    /* A game that flashes in reverse too flashes on undo. */
    testgame_events.flash_on_undo = true;
    key('u');
    EXPECT_TRUE(midend_is_flashing(me));
    finish_anims();

    /* Undoing and redoing a solve jumps without a flash. */
    ASSERT_EQ(midend_solve(me), nullptr);
    finish_anims();
    testgame_events.flash_queries.clear();
    key('u');
    key('r');
    // The game is not even asked for a flash length when the step crosses a solve.
    EXPECT_TRUE(testgame_events.flash_queries.empty());
    EXPECT_FALSE(midend_is_flashing(me));
}

TEST_F(MidendFixture, AnimationRunsOnTicksAndStopsOnTheNextChange)
{
    testgame_events.anim_length = 0.2F;
    start("9#9");
    key(LEFT_BUTTON);
    EXPECT_TRUE(midend_is_animating(me));
    EXPECT_TRUE(fe.timer_active);
    // The animation lasts 0.2 seconds. After 0.1 it is still running; the next tick brings the
    // total to 0.25, past the end, and the timer stops.
    midend_timer(me, 0.1F);
    EXPECT_TRUE(midend_is_animating(me));
    midend_timer(me, 0.15F);
    EXPECT_FALSE(midend_is_animating(me));
    EXPECT_FALSE(fe.timer_active);

    key(LEFT_RELEASE);
    // This second press takes the value from 1 to 2 and is left unfinished on purpose, so the undo
    // arrives in mid-animation and returns to 1.
    key(LEFT_BUTTON);
    EXPECT_TRUE(midend_is_animating(me));
    key('u'); /* stops the running animation, then animates the undo */
    EXPECT_TRUE(midend_is_animating(me));
    EXPECT_EQ(value(), 1);
    midend_stop_anim(me);
    EXPECT_FALSE(midend_is_animating(me));

    /* A solve animates only in games with the animated-solve flag. */
    ASSERT_EQ(midend_solve(me), nullptr);
    EXPECT_FALSE(midend_is_animating(me));
    key('u');
    EXPECT_FALSE(midend_is_animating(me));
    midend_free(me);
    me = nullptr;
    // The flag is set before the new mid-end starts. With it the solve itself animates, and so
    // does stepping back and forth over it.
    g.flags = SOLVE_ANIMATES;
    start("9#9");
    ASSERT_EQ(midend_solve(me), nullptr);
    EXPECT_TRUE(midend_is_animating(me));
    key('u');
    key('r');
    EXPECT_TRUE(midend_is_animating(me));
}

TEST_F(MidendFixture, TimedGameClockAndStatusPrefix)
{
    g.is_timed = true;
    start("3:3");
    EXPECT_TRUE(fe.timer_active); /* the clock runs from the start */
    // Drops the drawing calls made by start(), so that only status texts sent by ticks are
    // compared.
    rec.clear();
    for (int i = 0; i < 8; i++)
        midend_timer(me, 0.25F); /* two seconds, exactly representable */
    /* The unchanged status text is sent again once per whole second. */
    EXPECT_EQ(rec.status_texts(), (std::vector<std::string>{"[0:01] Value: 0", "[0:02] Value: 0"}));

    // 41 ticks of 3 seconds add 123 to the 2 already counted: 125 seconds, shown as 2:05.
    for (int i = 0; i < 41; i++)
        midend_timer(me, 3.0F);
    EXPECT_EQ(rec.status_texts().back(), "[2:05] Value: 0");

    // Returns a new string with the clock put in front, which the caller frees.
    char *s = midend_rewrite_statusbar(me, "Hi");
    EXPECT_STREQ(s, "[2:05] Hi");
    sfree(s);

    /* The clock stops when the game says so. */
    for (int i = 0; i < 3; i++) {
        key(LEFT_BUTTON);
        key(LEFT_RELEASE);
    }
    finish_anims();
    EXPECT_FALSE(fe.timer_active);
    float t = midend_elapsed_seconds(me);
    midend_timer(me, 5.0F);
    // Exact comparison of floats is right here: a stopped clock adds nothing, so the value must be
    // the very same one.
    EXPECT_EQ(midend_elapsed_seconds(me), t);
}

TEST_F(MidendFixture, UntimedStatusTextIsSentOnlyWhenItChanges)
{
    start("8:8");
    rec.clear();
    // start() has already sent "Value: 0", so two further redraws have no new text to send.
    midend_redraw(me);
    midend_redraw(me);
    EXPECT_TRUE(rec.status_texts().empty());
    key(LEFT_BUTTON);
    EXPECT_EQ(rec.status_texts(), (std::vector<std::string>{"Value: 1"}));
}

TEST(MidendDrawing, TableWithoutUpdateOrStatusSlotsIsValid)
{
    game g = make_testgame();
    frontend fe;
    RecordingDrawing rec;
    // The minimal table leaves out the optional status and update entries. Drawing must still go
    // on without them, with each start matched by an end.
    midend *me = midend_new(&fe, &g, &RecordingDrawing::api_minimal, rec.handle());
    ASSERT_EQ(midend_game_id(me, "3:3"), nullptr);
    midend_new_game(me);
    int w = 100, h = 100;
    midend_size(me, &w, &h, false);
    midend_force_redraw(me);
    midend_process_key(me, 0, 0, LEFT_BUTTON);
    EXPECT_EQ(rec.count("status"), 0);
    EXPECT_EQ(rec.count("update"), 0);
    EXPECT_GT(rec.count("rect"), 0);
    EXPECT_EQ(rec.count("start"), rec.count("end"));
    midend_free(me);
}

TEST_F(MidendFixture, SizingByBisection)
{
    start();
    // The board is 10 tiles wide and 5 high, so the tile is the smaller of boxw / 10 and boxh / 5,
    // rounded down: 105 by 52 gives 10 from both. Without user sizing 320 by 240 stops at 16
    // although 32 would fit. The user rows come last because they change the preferred size for
    // later calls.
    struct {
        int boxw, boxh;
        bool user;
        int tile;
    } cases[] = {
        {320, 240, false, 16}, /* bound is the preferred size + 1 */
        {100, 240, false, 10},
        {105, 52, false, 10},
        {104, 52, false, 10},
        {99, 49, false, 9},
        {3, 3, false, 1},      /* too small even for 1: still 1 */
        {320, 240, true, 32},  /* user sizing searches upwards */
        {1000, 400, true, 80},
    };
    for (auto &c : cases) {
        int w = c.boxw, h = c.boxh;
        // w and h go in as the space available and come back as the size really used.
        midend_size(me, &w, &h, c.user);
        EXPECT_EQ(midend_tilesize(me), c.tile) << c.boxw << "x" << c.boxh;
        EXPECT_EQ(w, c.tile * 10);
        EXPECT_EQ(h, c.tile * 5);
    }
    /* User sizing also moved the preferred size. */
    int w = 2000, h = 2000;
    // Tiles of 200 would fit in this box. The answer 80 is the size left by the last user row,
    // where 16 was the limit before.
    midend_size(me, &w, &h, false);
    EXPECT_EQ(midend_tilesize(me), 80);
}

/* ---------------------------------------------------------------------- */
/* Game IDs, presets, configuration and environment overrides.            */

struct IdFixture : MidendFixture {
    // The base version must run first to clear the event log. No drawing table is passed, as these
    // tests mostly deal with texts.
    void SetUp() override
    {
        MidendFixture::SetUp();
        me = midend_new(&fe, &g, nullptr, nullptr);
    }
    // Copies the text and frees the original. Call it only once a game exists, since a null
    // pointer cannot be made into a std::string.
    std::string game_id()
    {
        char *s = midend_get_game_id(me);
        std::string r = s;
        sfree(s);
        return r;
    }
};

TEST_F(IdFixture, SeedIdIsUsedOnceThenForgotten)
{
    ASSERT_EQ(midend_game_id(me, "4#123"), nullptr);
    midend_new_game(me);
    EXPECT_STREQ(midend_seed_text(me), "123");
    // The seed from the ID was used up by the first game, so this one invents its own: 15
    // characters, not beginning with 0.
    midend_new_game(me);
    ASSERT_NE(midend_seed_text(me), nullptr);
    EXPECT_STRNE(midend_seed_text(me), "123");
    EXPECT_EQ(strlen(midend_seed_text(me)), 15u);
    EXPECT_NE(midend_seed_text(me)[0], '0');
}

TEST_F(IdFixture, ColonBeforeHashMakesTheRestADescription)
{
    /* Everything after the first separator is taken whole. */
    EXPECT_STREQ(midend_game_id(me, "7:7#1"), "Bad description");
    ASSERT_EQ(midend_game_id(me, "7#1:7"), nullptr);
    midend_new_game(me);
    EXPECT_STREQ(midend_seed_text(me), "1:7");
}

TEST_F(IdFixture, ParametersAloneDiscardDescriptionAndSeed)
{
    ASSERT_EQ(midend_game_id(me, "5:5"), nullptr);
    midend_new_game(me);
    EXPECT_EQ(game_id(), "5:5");
    ASSERT_EQ(midend_game_id(me, "6"), nullptr);
    // The old game's texts are dropped as soon as the ID is accepted, before a new game is dealt.
    EXPECT_EQ(midend_desc(me), nullptr);
    EXPECT_EQ(midend_seed_text(me), nullptr);
    midend_new_game(me);
    EXPECT_EQ(game_id(), "6:6");
}

TEST_F(IdFixture, DescriptionIdKeepsTheLongTermDifficulty)
{
    ASSERT_EQ(midend_game_id(me, "3d1"), nullptr);
    // This ID names no difficulty. The target becomes 9 while the 1 from "3d1" stays, giving "9d1"
    // for future games.
    ASSERT_EQ(midend_game_id(me, "9:9"), nullptr);
    game_params *p = midend_get_params(me);
    char *enc = g.encode_params(p, true);
    EXPECT_STREQ(enc, "9d1");
    sfree(enc);
    g.free_params(p);
}

/* Parameters set for the next game leave the puzzle shown alone: it
 * restarts, prints and saves as the puzzle it is, and the save keeps the
 * pending parameters for the game after it. */
TEST_F(IdFixture, PendingParametersWaitForTheNextGame)
{
    ASSERT_EQ(midend_game_id(me, "7d1#s"), nullptr);
    midend_new_game(me);
    ASSERT_EQ(midend_apply_move(me, "+3"), nullptr);
    game_params *p = g.default_params();
    g.decode_params(p, "9d0");
    midend_set_params(me, p);
    g.free_params(p);

    midend_restart_game(me);
    EXPECT_EQ(testgame_value(midend_current_state(me)), 0);
    EXPECT_EQ(game_id(), "7:7");
    std::string file = serialise(me);
    EXPECT_NE(file.find("PARAMS  :3:9d0"), std::string::npos) << file;

    TestMidend loaded(&g, false);
    ASSERT_STREQ(deserialise(loaded.me, file), nullptr) << file;
    char *id = midend_get_game_id(loaded.me);
    EXPECT_STREQ(id, "7:7");
    sfree(id);
    midend_new_game(loaded.me);
    id = midend_get_game_id(loaded.me);
    EXPECT_STREQ(id, "9:9");
    sfree(id);
}

/* A bare description is of the long-term parameters, and the puzzle's ID
 * says so rather than naming the previous puzzle's. */
TEST_F(IdFixture, BareDescriptionIsOfTheLongTermParameters)
{
    ASSERT_EQ(midend_game_id(me, "5:5"), nullptr);
    midend_new_game(me);
    game_params *p = g.default_params();
    g.decode_params(p, "8");
    midend_set_params(me, p);
    g.free_params(p);
    config_item cfg[2] = {};
    cfg[0].type = C_STRING;
    cfg[0].sval = dupstr("8");
    cfg[1].type = C_END;
    ASSERT_STREQ(midend_set_config(me, CONFIG_DESC, cfg), nullptr);
    sfree(cfg[0].sval);
    midend_new_game(me);
    EXPECT_EQ(game_id(), "8:8");
    EXPECT_STREQ(deserialise(me, serialise(me)), nullptr);
}

TEST_F(IdFixture, BadIdsChangeNothing)
{
    ASSERT_EQ(midend_game_id(me, "5:5"), nullptr);
    midend_new_game(me);
    const struct {
        const char *id, *msg;
    } cases[] = {
        {"0", "Target must be between 1 and 1000"},
        {"5d7", "Unknown difficulty"},
        {"5d7#1", "Unknown difficulty"},
        {"5:", "Empty description"},
        {"5:x", "Bad description"},
        {"5:6", "Description does not match the target"},
        {"", "Target must be between 1 and 1000"},
        {"99999999999999999999:1", "Target must be between 1 and 1000"},
    };
    for (auto &c : cases) {
        EXPECT_STREQ(midend_game_id(me, c.id), c.msg) << c.id;
        // Checked after every refusal, so an ID that is rejected late must not have altered the
        // current game on the way.
        EXPECT_EQ(game_id(), "5:5");
    }
    /* A description with parameters needs only the short check. */
    EXPECT_EQ(midend_game_id(me, "5d7:5"), nullptr);
}

TEST_F(IdFixture, ConfigurationForms)
{
    char *title = nullptr;
    // Before a game is dealt there is no seed or description to show, so neither form exists.
    EXPECT_EQ(midend_get_config(me, CONFIG_SEED, &title), nullptr);
    EXPECT_EQ(midend_get_config(me, CONFIG_DESC, &title), nullptr);

    ASSERT_EQ(midend_game_id(me, "4d1#42"), nullptr);
    midend_new_game(me);

    config_item *cfg = midend_get_config(me, CONFIG_SEED, &title);
    ASSERT_NE(cfg, nullptr);
    EXPECT_STREQ(title, "Test Game random selection");
    EXPECT_STREQ(cfg[0].name, "Game random seed");
    // The seed form keeps the difficulty, because generating the same puzzle depends on it. The
    // description form below leaves it out.
    EXPECT_STREQ(cfg[0].sval, "4d1#42");
    EXPECT_EQ(cfg[1].type, C_END);
    sfree(title);
    free_cfg(cfg);

    cfg = midend_get_config(me, CONFIG_DESC, &title);
    EXPECT_STREQ(title, "Test Game game selection");
    EXPECT_STREQ(cfg[0].name, "Game ID");
    EXPECT_STREQ(cfg[0].sval, "4:4"); /* short parameters */
    /* A bare text in the description form is a description. */
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("4");
    EXPECT_EQ(midend_set_config(me, CONFIG_DESC, cfg), nullptr);
    sfree(title);
    free_cfg(cfg);

    /* A bare text in the seed form is a seed. */
    cfg = midend_get_config(me, CONFIG_SEED, &title);
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("777");
    EXPECT_EQ(midend_set_config(me, CONFIG_SEED, cfg), nullptr);
    midend_new_game(me);
    // 777 would also be a valid target, so this check is what shows that the text was taken as a
    // seed and not as parameters.
    EXPECT_STREQ(midend_seed_text(me), "777");
    sfree(title);
    free_cfg(cfg);

    cfg = midend_get_config(me, CONFIG_SETTINGS, &title);
    EXPECT_STREQ(title, "Test Game configuration");
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("0");
    EXPECT_STREQ(midend_set_config(me, CONFIG_SETTINGS, cfg), "Target must be between 1 and 1000");
    sfree(cfg[0].sval);
    cfg[0].sval = dupstr("12");
    cfg[1].ival = 1;
    EXPECT_EQ(midend_set_config(me, CONFIG_SETTINGS, cfg), nullptr);
    EXPECT_EQ(midend_which_preset(me), -1);
    sfree(title);
    free_cfg(cfg);
    // A form number the mid-end does not know is accepted without looking at the rows, so a null
    // pointer will do.
    EXPECT_EQ(midend_set_config(me, 7, nullptr), nullptr);
}

// Sets a variable for the life of the object, replacing any earlier value. The destructor removes
// the variable and does not bring an earlier value back.
struct EnvGuard {
    std::string name;
    EnvGuard(const char *n, const char *v) : name(n) { setenv(n, v, 1); }
    ~EnvGuard() { unsetenv(name.c_str()); }
};

TEST_F(IdFixture, PresetsFromTheEnvironmentAppearOnce)
{
    // The mid-end from SetUp() was made without the variable, so it is replaced by one made while
    // the guard is in force.
    midend_free(me);
    EnvGuard e("TESTGAME_PRESETS", "Big:50:Bad:0:Hard:7d1:Last");
    me = midend_new(&fe, &g, nullptr, nullptr);
    // Names and parameters alternate. "Bad" fails on target 0 and "Last" on its missing
    // parameters, leaving two presets added to the two built in. The repeated call must not add
    // them again.
    ASSERT_EQ(midend_num_presets(me), 4);
    EXPECT_EQ(midend_num_presets(me), 4);
    const char *names[] = {"Small", "Large", "Big", "Hard"};
    for (int i = 0; i < 4; i++) {
        char *name;
        game_params *p;
        midend_fetch_preset(me, i, &name, &p);
        EXPECT_STREQ(name, names[i]);
    }
    /* "Last" had no parameters: an empty string, which is invalid here. */
    ASSERT_EQ(midend_game_id(me, "7d1"), nullptr);
    // Index 3 is "Hard", whose parameters are the "7d1" just set.
    EXPECT_EQ(midend_which_preset(me), 3);
}

TEST_F(IdFixture, ColourAndTileSizeOverrides)
{
    midend_free(me);
    EnvGuard c1("TESTGAME_COLOUR_1", "ff8000");
    EnvGuard c0("TESTGAME_COLOUR_0", "zz0000");
    EnvGuard ts("TESTGAME_TILESIZE", "7");
    me = midend_new(&fe, &g, &RecordingDrawing::api, rec.handle());
    int n;
    float *c = midend_colours(me, &n);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(c[0], 0.75F); /* not hexadecimal: ignored */
    // Each colour takes three floats, so index 3 starts colour 1. ff is 255 and gives 1.0, 80 is
    // 128 and gives 128/255, and 00 gives 0.
    EXPECT_FLOAT_EQ(c[3], 1.0F);
    EXPECT_FLOAT_EQ(c[4], 128.0F / 255.0F);
    EXPECT_FLOAT_EQ(c[5], 0.0F);
    sfree(c);

    midend_new_game(me);
    int w = 320, h = 240;
    midend_size(me, &w, &h, false);
    EXPECT_EQ(midend_tilesize(me), 7);

    const char *bad[] = {"0", "-3", "abc", ""};
    for (const char *b : bad) {
        // Replaces the outer "7" for one round. None of these texts is a positive number, so the
        // game's own size 16 applies.
        EnvGuard t("TESTGAME_TILESIZE", b);
        midend *m2 = midend_new(&fe, &g, &RecordingDrawing::api, rec.handle());
        midend_new_game(m2);
        int w2 = 320, h2 = 240;
        midend_size(m2, &w2, &h2, false);
        EXPECT_EQ(midend_tilesize(m2), 16) << b;
        midend_free(m2);
    }
}

TEST_F(IdFixture, TextPicture)
{
    EXPECT_EQ(midend_text_format(me), nullptr); /* no position yet */
    ASSERT_EQ(midend_game_id(me, "3:3"), nullptr);
    midend_new_game(me);
    EXPECT_TRUE(midend_can_format_as_text_now(me));
    char *t = midend_text_format(me);
    EXPECT_STREQ(t, "0/3\n");
    sfree(t);
    // Changed on the live game structure: the mid-end must look at the flag at each request and
    // not keep an old answer.
    g.can_format_as_text_ever = false;
    EXPECT_FALSE(midend_can_format_as_text_now(me));
    EXPECT_EQ(midend_text_format(me), nullptr);
}

TEST(MidendSeeds, MidendSeedsComeFromTheFrontEndBytes)
{
    /* The same front-end seed bytes give the same sequence of puzzle
     * seeds, and each seed regenerates the same puzzle. */
    const game *gs = find_game("gapshift");
    std::string first[2];
    for (int round = 0; round < 2; round++) {
        headless_set_seed("fixed");
        frontend fe;
        midend *me = midend_new(&fe, gs, nullptr, nullptr);
        midend_new_game(me);
        midend_new_game(me);
        // Keeps the seed of the second game, so the rounds agree only if the whole sequence
        // repeats and not just its first seed.
        first[round] = midend_seed_text(me);
        midend_free(me);
    }
    headless_set_seed("");
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(generate_id(gs, "5x3", first[0]), generate_id(gs, "5x3", first[0]));
}

}  // namespace

namespace {

TEST(MidendApplyMove, TakesATextFromTheRedoListItDiscards)
{
    game g = make_testgame();
    frontend fe;
    midend *me = midend_new(&fe, &g, nullptr, nullptr);
    ASSERT_EQ(midend_game_id(me, "9:9"), nullptr);
    midend_new_game(me);
    ASSERT_EQ(midend_apply_move(me, "+2"), nullptr);
    midend_process_key(me, 0, 0, 'u');
    /* The undone move's own text, replayed: its entry is freed on the way. */
    EXPECT_EQ(midend_apply_move(me, midend_move_at(me, 1)), nullptr);
    EXPECT_EQ(testgame_value(midend_current_state(me)), 2);
    EXPECT_STREQ(midend_move_at(me, 1), "+2");
    EXPECT_STREQ(midend_apply_move(me, "nonsense"), "Invalid move");
    midend_free(me);
}

}  // namespace

namespace {

/* Completions by play reach the mid-end's count once each; Solve, Restart,
 * undo and a report outside a change never count. */
TEST_F(MidendFixture, CompletionsByPlayAreCountedOnceEach)
{
    start("3#1"); /* generated, so Solve knows the solution */
    midend_report_completion(); /* no change under way */
    EXPECT_EQ(midend_completions(me), 0);
    ASSERT_EQ(midend_apply_move(me, "+2"), nullptr);
    EXPECT_EQ(midend_completions(me), 0);
    key(LEFT_BUTTON);
    EXPECT_EQ(value(), 3);
    EXPECT_EQ(midend_completions(me), 1);
    key(LEFT_BUTTON); /* still complete: no new completion */
    EXPECT_EQ(midend_completions(me), 1);
    key('u');
    key('u');
    EXPECT_EQ(midend_completions(me), 1) << "undo";
    key('r');
    EXPECT_EQ(midend_completions(me), 2) << "the redo of the completing move";
    midend_restart_game(me);
    EXPECT_EQ(midend_completions(me), 2);
    EXPECT_EQ(midend_solve(me), nullptr);
    EXPECT_EQ(midend_completions(me), 2) << "solve";
    key('u');
    key('r'); /* redo of the solve */
    EXPECT_EQ(midend_completions(me), 2);
    midend_new_game(me);
    ASSERT_EQ(midend_apply_move(me, "+3"), nullptr);
    EXPECT_EQ(midend_completions(me), 3) << "a move applied by text is play too";
}

}  // namespace

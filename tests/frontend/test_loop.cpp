/*
 * The event loop: game list navigation, START hold-off, the emulated
 * pointer, cursor-key mode, digit entry, shoulder and volume buttons,
 * desktop keys and the window scale.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"

namespace {

struct KeyEvent {
    int x, y, button;
};
std::vector<KeyEvent> keys_seen;
game recording_game;

char *recording_interpret(const game_state *state, game_ui *ui,
                          const game_drawstate *ds, int x, int y, int button)
{
    keys_seen.push_back({x, y, button});
    return find_game("gapshift")->interpret_move(state, ui, ds, x, y, button);
}

/* Gapshift with every key it is handed recorded, and extra flags. */
const game *recording_gapshift(int extra_flags)
{
    recording_game = *find_game("gapshift");
    recording_game.interpret_move = recording_interpret;
    recording_game.flags |= extra_flags;
    keys_seen.clear();
    return &recording_game;
}

std::vector<int> buttons_seen()
{
    std::vector<int> b;
    for (const auto &k : keys_seen)
        b.push_back(k.button);
    return b;
}

} // namespace

TEST(Loop, StartUpPrintsItsLinesAndShowsTheAboutScreenUntilFirstInput)
{
    Harness h;
    std::string out = h.printed();
    const char *lines[] = {"Using threaded events.\n", "Initialised SDL.\n",
                           "Initialising audio...\n",
                           "Initialised 320 x 240 @ 16 bit video mode.\n",
                           "Initialised SDL Fast Events.\n",
                           "Initialised SDL TTF library.\n",
                           "No joysticks were found on this system.  This is not a real GP2X.\n",
                           "Starting Event Loop...\n"};
    size_t pos = 0;
    for (const char *l : lines) {
        size_t at = out.find(l, pos);
        ASSERT_NE(at, std::string::npos) << l;
        pos = at;
    }
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    EXPECT_EQ(current_game_index, -1);
    EXPECT_EQ(first_run, 0);

    /* The first down selects game 0; up then wraps to the last. */
    h.press(GP2X_BUTTON_DOWN);
    EXPECT_EQ(current_game_index, 0);
    h.press(GP2X_BUTTON_UP);
    EXPECT_EQ(current_game_index, gamecount - 1);
    h.press(GP2X_BUTTON_DOWN);
    EXPECT_EQ(current_game_index, 0);
}

TEST(Loop, StartIsHeldOffUntilTheNextSecondTick)
{
    Harness h;
    h.press(GP2X_BUTTON_START); /* selects game 0 */
    current_game_index = game_index("gapshift");
    h.press(GP2X_BUTTON_START); /* starts it */
    ASSERT_EQ(current_screen, SCREEN_GAME);
    ASSERT_NE(h.fe->me, nullptr);
    h.press(GP2X_BUTTON_START);
    EXPECT_EQ(current_screen, SCREEN_GAME) << "second START within the second";
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    EXPECT_TRUE(h.fe->in_menu);
    h.press(GP2X_BUTTON_START);
    EXPECT_EQ(current_screen, SCREEN_GAME);
    EXPECT_FALSE(h.fe->in_menu);
}

TEST(Loop, PointerAcceleratesAndIsContainedInMenusAndInTheGame)
{
    Harness h;
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    mouse_x = 100;
    mouse_y = 100;
    h.joy(GP2X_BUTTON_RIGHT, true);
    h.run();
    /* Steps are counter/2 with the counter rising by one a tick. */
    int expected = 100;
    for (int t = 1; t <= 8; t++) {
        h.tick(TIMER_POINTER_TICK);
        h.run();
        expected += t / 2;
        EXPECT_EQ(mouse_x, expected) << "tick " << t;
    }
    for (int t = 0; t < 40; t++)
        h.tick(TIMER_POINTER_TICK);
    h.run();
    EXPECT_EQ(mouse_x, 319);
    EXPECT_EQ(mouse_y, 100);

    /* Releasing resets the counter: the next move starts slowly again. */
    h.joy(GP2X_BUTTON_RIGHT, false);
    h.tick(TIMER_POINTER_TICK);
    h.joy(GP2X_BUTTON_LEFT, true);
    h.tick(TIMER_POINTER_TICK);
    h.tick(TIMER_POINTER_TICK);
    h.run();
    EXPECT_EQ(mouse_x, 318);
    h.joy(GP2X_BUTTON_LEFT, false);
    h.run();

    /* In the game the pointer stays on the game area. */
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    h.joy(GP2X_BUTTON_DOWN, true);
    h.joy(GP2X_BUTTON_RIGHT, true);
    for (int t = 0; t < 60; t++)
        h.tick(TIMER_POINTER_TICK);
    h.run();
    EXPECT_EQ(mouse_x, h.fe->ox + h.fe->area_w - 1);
    EXPECT_EQ(mouse_y, h.fe->oy + h.fe->area_h - 1);

    /* A real pointer outside the area is put back on its edge. */
    h.joy(GP2X_BUTTON_DOWN, false);
    h.joy(GP2X_BUTTON_RIGHT, false);
    h.motion(0, 0);
    h.run();
    EXPECT_EQ(mouse_x, h.fe->ox);
    EXPECT_EQ(mouse_y, h.fe->oy);
}

TEST(Loop, OpposedDirectionsFavourDownAndRight)
{
    Harness h;
    draw_menu(h.fe, SCREEN_GAMELIST);
    current_game_index = 0;
    mouse_x = mouse_y = 50;
    h.joy(GP2X_BUTTON_UP, true);
    h.joy(GP2X_BUTTON_DOWN, true);
    h.joy(GP2X_BUTTON_LEFT, true);
    h.joy(GP2X_BUTTON_RIGHT, true);
    for (int t = 0; t < 4; t++)
        h.tick(TIMER_POINTER_TICK);
    h.run();
    EXPECT_GT(mouse_x, 50);
    EXPECT_GT(mouse_y, 50);
}

TEST(Loop, DoubledResolutionPointerIsContainedInDisplayUnits)
{
    Harness h;
    const game *g = recording_gapshift(REQUIRE_LARGE_SCREEN);
    h.start(g);
    ASSERT_EQ(screen_width, 640);
    ASSERT_EQ(screen_height, 480);
    EXPECT_EQ(MENU_FONT_SIZE, 24);
    /* Far outside: each edge compares the doubled pointer. */
    h.motion(319, 239);
    h.run();
    EXPECT_EQ(mouse_x, (h.fe->ox + h.fe->area_w - 1) / 2);
    EXPECT_EQ(mouse_y, (h.fe->oy + h.fe->area_h - 1) / 2);
    h.motion(0, 0);
    h.run();
    EXPECT_EQ(mouse_x, h.fe->ox / 2);
    EXPECT_EQ(mouse_y, h.fe->oy / 2);

    /* A press reaches the game at the doubled position. */
    keys_seen.clear();
    h.mouse_button(SDL_BUTTON_LEFT, true, 100, 90);
    h.run();
    ASSERT_FALSE(keys_seen.empty());
    EXPECT_EQ(keys_seen.back().button, MOUSE_PRESS_LEFT);
    EXPECT_EQ(keys_seen.back().x, 200 - h.fe->ox);
    EXPECT_EQ(keys_seen.back().y, 180 - h.fe->oy);
    h.mouse_button(SDL_BUTTON_LEFT, false, 100, 90);
    h.run();

    /* Menus hold it within the 320x240 display. */
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    h.motion(319, 239);
    h.run();
    EXPECT_EQ(mouse_x, 319);
    EXPECT_EQ(mouse_y, 239);

    /* Leaving for the game list restores the normal screen. */
    draw_menu(h.fe, SCREEN_GAMELIST);
    EXPECT_EQ(screen_width, 320);
    EXPECT_EQ(MENU_FONT_SIZE, 12);
    EXPECT_EQ(h.fe->surface, real_screen);
}

TEST(Loop, CursorModeSendsKeysAndDiagonalsOnlyWithoutTheirNeighbours)
{
    Harness h;
    h.start(recording_gapshift(0));
    global_config->control_system = 1;
    keys_seen.clear();
    h.press(GP2X_BUTTON_LEFT);
    h.press(GP2X_BUTTON_A);
    h.press(GP2X_BUTTON_B);
    h.joy(GP2X_BUTTON_UP, true);
    h.joy(GP2X_BUTTON_UPLEFT, true);
    h.joy(GP2X_BUTTON_UPLEFT, false);
    h.joy(GP2X_BUTTON_UP, false);
    h.press(GP2X_BUTTON_UPLEFT);
    h.press(GP2X_BUTTON_DOWNRIGHT);
    std::vector<int> want = {CURSOR_LEFT, CURSOR_SELECT, CURSOR_SELECT2,
                             CURSOR_UP, 0x4037, 0x4033};
    std::vector<int> got;
    for (int b : buttons_seen())
        if (!IS_MOUSE_RELEASE(b)) /* A and B releases still reach the pointer */
            got.push_back(b);
    EXPECT_EQ(got, want);
}

TEST(Loop, DigitEntryWrapsAndUsesLettersAboveNine)
{
    Harness h;
    h.start(recording_gapshift(REQUIRE_NUMPAD));
    /* One running sequence: the selected value starts at 1 and carries
     * from step to step. */
    struct Step {
        int min, max;
        std::vector<int> presses;
        int sent; /* key X sends, 0 for none */
    };
    const int L = GP2X_BUTTON_L, R = GP2X_BUTTON_R;
    const Step steps[] = {
        {1, 9, {L}, '9' | KEYMOD_KEYPAD},          /* 1 wraps down to 9 */
        {1, 9, {R}, '1' | KEYMOD_KEYPAD},          /* 9 wraps up to 1 */
        {1, 9, {R, R}, '3' | KEYMOD_KEYPAD},
        {0, 15, {R, R, R, R, R, R, R, R, R}, 'c'}, /* 12 is the letter C */
        {0, 15, {R}, 'd'},
        {0, 15, {R, R, R}, '0' | KEYMOD_KEYPAD},   /* 16 wraps to the minimum */
        {0, 15, {L}, 'f'},                         /* 0 wraps to the maximum */
        {1, 9, {L}, '9' | KEYMOD_KEYPAD},          /* above the range: to the top */
        {1, 5, {}, 0},                             /* 9 is no longer offered */
    };
    for (const Step &st : steps) {
        min_digit_to_input = st.min;
        max_digit_to_input = st.max;
        for (int b : st.presses)
            h.press(b);
        keys_seen.clear();
        h.press(GP2X_BUTTON_X);
        if (!st.sent) {
            EXPECT_TRUE(keys_seen.empty());
            continue;
        }
        ASSERT_EQ(keys_seen.size(), 1u) << st.sent;
        EXPECT_EQ(keys_seen[0].button, st.sent);
    }
}

TEST(Loop, GamesWithoutDigitEntryRefuseShoulderDigits)
{
    Harness h;
    h.start(recording_gapshift(0));
    keys_seen.clear();
    h.press(GP2X_BUTTON_R);
    h.press(GP2X_BUTTON_X);
    h.press(GP2X_BUTTON_L);
    EXPECT_TRUE(keys_seen.empty());
    EXPECT_EQ(current_screen, SCREEN_GAME);
}

TEST(Loop, LThenRAutosavesAndLeavesForTheGameList)
{
    Harness h;
    h.start(find_game("gapshift"));
    global_config->autosave = 1;
    h.joy(GP2X_BUTTON_L, true);
    h.joy(GP2X_BUTTON_R, true);
    h.run();
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    EXPECT_TRUE(h.dir.exists("gapshift.autosave"));
    h.joy(GP2X_BUTTON_R, false);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
}

TEST(Loop, VolumeButtonsSolveUndoAndRedo)
{
    Harness h;
    h.start(find_game("gapshift"));
    midend *me = h.fe->me;
    h.joy(GP2X_BUTTON_VOLUP, true);
    h.joy(GP2X_BUTTON_VOLDOWN, true);
    h.joy(GP2X_BUTTON_VOLDOWN, false);
    h.joy(GP2X_BUTTON_VOLUP, false);
    h.run();
    ASSERT_EQ(midend_statepos(me), 2);
    EXPECT_EQ(midend_movetype_at(me, 1), SOLVE);

    /* Without L the volume buttons alone leave the game alone (they step
     * the music volume). */
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(midend_statepos(me), 2);

    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(midend_statepos(me), 1);
    h.press(GP2X_BUTTON_VOLUP);
    EXPECT_EQ(midend_statepos(me), 2);
    h.joy(GP2X_BUTTON_L, false);
    h.run();

    /* SELECT restarts. */
    h.press(GP2X_BUTTON_SELECT);
    EXPECT_EQ(midend_movetype_at(me, midend_statepos(me) - 1), RESTART);
}

TEST(Loop, DesktopKeysStandForTheButtons)
{
    struct Case {
        SDLKey key;
        int button;
    };
    const Case cases[] = {
        {SDLK_UP, GP2X_BUTTON_UP}, {SDLK_KP8, GP2X_BUTTON_UP},
        {SDLK_DOWN, GP2X_BUTTON_DOWN}, {SDLK_LEFT, GP2X_BUTTON_LEFT},
        {SDLK_RIGHT, GP2X_BUTTON_RIGHT}, {SDLK_KP7, GP2X_BUTTON_UPLEFT},
        {SDLK_KP9, GP2X_BUTTON_UPRIGHT}, {SDLK_KP1, GP2X_BUTTON_DOWNLEFT},
        {SDLK_KP3, GP2X_BUTTON_DOWNRIGHT}, {SDLK_RETURN, GP2X_BUTTON_START},
        {SDLK_BACKSPACE, GP2X_BUTTON_SELECT}, {SDLK_a, GP2X_BUTTON_A},
        {SDLK_b, GP2X_BUTTON_B}, {SDLK_x, GP2X_BUTTON_X}, {SDLK_y, GP2X_BUTTON_Y},
        {SDLK_l, GP2X_BUTTON_L}, {SDLK_r, GP2X_BUTTON_R},
        {SDLK_EQUALS, GP2X_BUTTON_VOLUP}, {SDLK_KP_PLUS, GP2X_BUTTON_VOLUP},
        {SDLK_MINUS, GP2X_BUTTON_VOLDOWN}, {SDLK_F12, GP2X_BUTTON_CLICK},
        {SDLK_KP5, GP2X_BUTTON_CLICK}, {SDLK_q, -1}, {SDLK_ESCAPE, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(key_to_button(c.key), c.button) << SDL_GetKeyName(c.key);

    /* And they drive the loop: Return twice starts the selected game,
     * l held with minus undoes. */
    Harness h;
    h.key(SDLK_RETURN, true);
    h.key(SDLK_RETURN, false);
    h.run();
    current_game_index = game_index("gapshift");
    h.key(SDLK_RETURN, true);
    h.key(SDLK_RETURN, false);
    h.run();
    ASSERT_EQ(current_screen, SCREEN_GAME);
    global_config->control_system = 1;
    /* The tray is random: of LEFT then RIGHT, and of UP then DOWN, at
     * least one key of each pair moves a tile wherever the gap is. */
    for (SDLKey k : {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN}) {
        h.key(k, true);
        h.key(k, false);
    }
    h.run();
    int moved = midend_statepos(h.fe->me);
    EXPECT_GE(moved, 2);
    h.key(SDLK_l, true);
    h.key(SDLK_MINUS, true);
    h.key(SDLK_MINUS, false);
    h.key(SDLK_l, false);
    h.run();
    EXPECT_EQ(midend_statepos(h.fe->me), moved - 1);
}

TEST(Loop, WindowScaleComesFromTheEnvironmentOrTheDisplay)
{
    struct Case {
        const char *env;
        int w, h, scale;
    };
    const Case cases[] = {
        {nullptr, 1280, 1024, 4}, {nullptr, 1279, 1024, 3}, {nullptr, 1024, 768, 3},
        {nullptr, 800, 600, 2}, {nullptr, 320, 240, 1}, {nullptr, 0, 0, 1},
        {"2", 1920, 1080, 2}, {"4", 320, 240, 4}, {"1", 1920, 1080, 1},
        {"0", 1920, 1080, 4}, {"5", 800, 600, 2}, {"3x", 800, 600, 2},
        {"", 800, 600, 2},
    };
    CapturedStdout quiet;
    for (const Case &c : cases)
        EXPECT_EQ(choose_display_scale(c.env, c.w, c.h), c.scale)
            << (c.env ? c.env : "(unset)") << " " << c.w << "x" << c.h;
}

TEST(Loop, ScaledWindowShowsTheSamePictureEnlarged)
{
    Harness h(3);
    ASSERT_EQ(display_scale, 3);
    ASSERT_EQ(display->w, 960);
    ASSERT_EQ(display->h, 720);
    EXPECT_EQ(screen_width, 320);
    h.start(recording_gapshift(0));
    int area_w = h.fe->area_w;
    /* Every display-picture pixel is a 3x3 block of the window. */
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 13) {
            Rgb p = surface_pixel(real_screen, x, y);
            ASSERT_EQ(surface_pixel(display, 3 * x, 3 * y), p) << x << "," << y;
            ASSERT_EQ(surface_pixel(display, 3 * x + 2, 3 * y + 2), p) << x << "," << y;
        }
    /* The real mouse works in window pixels, the game in its own. */
    keys_seen.clear();
    int gx = h.fe->ox + 40, gy = h.fe->oy + 40;
    h.mouse_button(SDL_BUTTON_LEFT, true, 3 * gx + 2, 3 * gy + 1);
    h.mouse_button(SDL_BUTTON_LEFT, false, 3 * gx + 2, 3 * gy + 1);
    h.run();
    ASSERT_FALSE(keys_seen.empty());
    EXPECT_EQ(keys_seen[0].x, 40);
    EXPECT_EQ(keys_seen[0].y, 40);
    EXPECT_EQ(area_w, 240); /* as at scale 1: the games see 320x240 */
}

TEST(Loop, ChordsActOnceAndLoneShoulderAndVolumeButtonsActOnRelease)
{
    Harness h;
    h.start(find_game("ninegrid"));
    ASSERT_GT(max_digit_to_input, 1);
    midend *me = h.fe->me;
    /* Ninegrid's chosen digit shows in what X enters: here 1 -> 2. */
    h.press(GP2X_BUTTON_R);
    ASSERT_EQ(h.status(), "Press X to enter a '2'");

    /* A move to undo. */
    ASSERT_EQ(midend_solve(me), nullptr);
    ASSERT_EQ(midend_statepos(me), 2);

    /* L with volume down undoes, L with volume up redoes; neither steps
     * the digit when L comes up, nor does holding L in between. */
    sdl_status_bar(h.fe, "before");
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(midend_statepos(me), 1);
    h.press(GP2X_BUTTON_VOLUP);
    EXPECT_EQ(midend_statepos(me), 2);
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(midend_statepos(me), 1) << "L still held: undo again";
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    EXPECT_EQ(h.status(), "before");
    int volume = global_config->music_volume;
    EXPECT_EQ(volume, 128) << "the volume buttons were part of chords";
    /* The digit is still 2: the next one is 3. */
    h.press(GP2X_BUTTON_R);
    EXPECT_EQ(h.status(), "Press X to enter a '3'");

    /* In a game without digit entry an undo says nothing about digits. */
    h.start(find_game("gapshift"));
    me = h.fe->me;
    h.joy(GP2X_BUTTON_VOLUP, true);
    h.joy(GP2X_BUTTON_VOLDOWN, true);
    h.joy(GP2X_BUTTON_VOLUP, false);
    h.joy(GP2X_BUTTON_VOLDOWN, false);
    h.run();
    ASSERT_EQ(midend_statepos(me), 2);
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    EXPECT_EQ(midend_statepos(me), 1);
    EXPECT_EQ(h.printed().find("Digit entry not supported"), std::string::npos);
    EXPECT_NE(h.status(), "Digit entry not supported in this game.");
    /* Alone, L still says so, once, when it comes up. */
    h.joy(GP2X_BUTTON_L, true);
    h.run();
    EXPECT_NE(h.status(), "Digit entry not supported in this game.");
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    EXPECT_EQ(h.status(), "Digit entry not supported in this game.");

    /* L+R in the pause menu leaves the save slot alone. */
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_MAIN_MENU);
    current_save_slot = 0;
    h.joy(GP2X_BUTTON_L, true);
    h.joy(GP2X_BUTTON_R, true);
    h.joy(GP2X_BUTTON_R, false);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    EXPECT_EQ(current_save_slot, 0);
    /* ... while L alone still picks the previous slot. */
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    h.press(GP2X_BUTTON_L);
    EXPECT_EQ(current_save_slot, 9);
    EXPECT_EQ(h.status(), "Saveslot 9 selected");
}

TEST(Loop, VolumeButtonsAloneStepTheMusicVolumeTheTracksScreenShows)
{
    Harness h;
    h.start(find_game("gapshift"));
    midend *me = h.fe->me;
    h.press(GP2X_BUTTON_VOLDOWN);
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(global_config->music_volume, 108);
    EXPECT_EQ(h.status(), "Music volume 108");
    EXPECT_EQ(midend_statepos(me), 1);
    h.press(GP2X_BUTTON_VOLUP);
    EXPECT_EQ(global_config->music_volume, 118);
    for (int i = 0; i < 3; i++)
        h.press(GP2X_BUTTON_VOLUP);
    EXPECT_EQ(global_config->music_volume, 128);

    /* On the music tracks screen the value shown follows at once. */
    draw_menu(h.fe, SCREEN_MUSIC_TRACKS);
    auto volume_ink = [&]() {
        std::vector<Rgb> row;
        int F2 = MENU_FONT_SIZE + 2;
        for (int y = 5 * F2; y < 6 * F2; y++)
            for (int x = 9 * screen_width / 10; x < screen_width; x++)
                row.push_back(h.pixel(x, y));
        return row;
    };
    auto before = volume_ink();
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(global_config->music_volume, 118);
    EXPECT_EQ(current_screen, SCREEN_MUSIC_TRACKS);
    EXPECT_NE(volume_ink(), before);
    h.press(GP2X_BUTTON_VOLUP);
    EXPECT_EQ(volume_ink(), before);
}

/*
 * Gapshift played through the front end as a player would: chosen in the
 * game list, tiles moved with the emulated pointer and in cursor mode,
 * animation and completion flash run by game ticks, solved with the
 * volume buttons, undone and redone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"

namespace {

/* Steers the emulated pointer with the joystick to a display position. */
void steer_to(Harness &h, int x, int y)
{
    for (int guard = 0; guard < 400 && (mouse_x != x || mouse_y != y); guard++) {
        int bx = x > mouse_x ? GP2X_BUTTON_RIGHT : x < mouse_x ? GP2X_BUTTON_LEFT : -1;
        int by = y > mouse_y ? GP2X_BUTTON_DOWN : y < mouse_y ? GP2X_BUTTON_UP : -1;
        if (bx >= 0)
            h.joy(bx, true);
        if (by >= 0)
            h.joy(by, true);
        h.tick(TIMER_POINTER_TICK); /* steps of 0 and 1 pixel */
        h.tick(TIMER_POINTER_TICK);
        if (bx >= 0)
            h.joy(bx, false);
        if (by >= 0)
            h.joy(by, false);
        h.tick(TIMER_POINTER_TICK); /* the counter starts again */
        h.run();
    }
}

const int TS = 48, BORDER = 24; /* a 4x4 tray on the 320x240 screen */

} // namespace

TEST(Play, GapshiftFromTheListToCompletion)
{
    Harness h;
    h.press(GP2X_BUTTON_START);
    current_game_index = game_index("gapshift");
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    frontend *fe = h.fe;
    ASSERT_EQ(midend_tilesize(fe->me), TS);
    EXPECT_EQ(fe->ox, 40);
    EXPECT_EQ(fe->oy, 0);

    /* One move from solved: 15 sits right of the gap. */
    h.load_id("4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,0,15");
    ASSERT_EQ(midend_statepos(fe->me), 1);

    /* Point at tile 11 (above the gap) and press A: it slides down. */
    int cx = fe->ox + BORDER + 2 * TS + TS / 2, cy = fe->oy + BORDER + 2 * TS + TS / 2;
    steer_to(h, cx, cy);
    ASSERT_EQ(mouse_x, cx);
    ASSERT_EQ(mouse_y, cy);
    h.press(GP2X_BUTTON_A);
    ASSERT_EQ(midend_statepos(fe->me), 2);
    EXPECT_TRUE(midend_is_animating(fe->me));
    h.settle();
    EXPECT_FALSE(midend_is_animating(fe->me));
    /* The gap is now where 11 was: that cell shows the background. */
    EXPECT_EQ(h.pixel(cx, cy), h.palette(0));

    /* Undo with L + volume down, redo with L + volume up. */
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    EXPECT_EQ(midend_statepos(fe->me), 1);
    h.press(GP2X_BUTTON_VOLUP);
    EXPECT_EQ(midend_statepos(fe->me), 2);
    h.joy(GP2X_BUTTON_L, false);
    h.press(GP2X_BUTTON_VOLDOWN);
    h.run();
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_VOLDOWN); /* back to one move from solved */
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    h.settle();
    ASSERT_EQ(midend_statepos(fe->me), 1);

    /* Cursor mode: left slides 15 into the gap and completes the tray. */
    global_config->control_system = 1;
    h.press(GP2X_BUTTON_LEFT);
    ASSERT_EQ(midend_statepos(fe->me), 2);
    /* Finish the slide; the flash then alternates the background. */
    fe->last_tick.tv_usec -= 140000;
    if (fe->last_tick.tv_usec < 0) {
        fe->last_tick.tv_usec += 1000000;
        fe->last_tick.tv_sec -= 1;
    }
    h.tick(TIMER_GAME_TICK);
    h.run();
    ASSERT_TRUE(midend_is_flashing(fe->me));
    EXPECT_NE(h.pixel(fe->ox + BORDER + TS / 2, fe->oy + BORDER + TS / 2), h.palette(0))
        << "tile backgrounds flash";
    h.settle();
    EXPECT_FALSE(midend_is_flashing(fe->me));
    EXPECT_EQ(h.pixel(fe->ox + BORDER + 3 * TS + TS / 2, fe->oy + BORDER + 3 * TS + TS / 2),
              h.palette(0));

    /* A fresh puzzle, solved with both volume buttons. */
    h.load_id("4x4:15,2,3,4,5,6,7,8,9,10,11,12,13,14,1,0");
    h.joy(GP2X_BUTTON_VOLDOWN, true);
    h.press(GP2X_BUTTON_VOLUP);
    h.joy(GP2X_BUTTON_VOLDOWN, false);
    h.run();
    EXPECT_EQ(midend_movetype_at(fe->me, midend_statepos(fe->me) - 1), SOLVE);
    EXPECT_FALSE(midend_is_flashing(fe->me));
}

TEST(Play, PointerDragsAndRealMouseClicksReachTheGame)
{
    Harness h;
    h.start(find_game("gapshift"));
    frontend *fe = h.fe;
    h.load_id("4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0");
    /* The real mouse on tile 13 (bottom row, three from the gap). */
    int x = fe->ox + BORDER + TS / 2, y = fe->oy + BORDER + 3 * TS + TS / 2;
    h.motion(x, y);
    h.mouse_button(SDL_BUTTON_LEFT, true, x, y);
    h.motion(x + 5, y);
    h.mouse_button(SDL_BUTTON_LEFT, false, x + 5, y);
    h.run();
    ASSERT_EQ(midend_statepos(fe->me), 2);
    EXPECT_EQ(midend_move_at(fe->me, 1), std::string("M0,3"));
    /* Mouse wheel "buttons" do nothing, in the game or in a menu. */
    h.mouse_button(4, true, x, y);
    h.run();
    draw_menu(fe, SCREEN_MAIN_MENU);
    h.mouse_button(5, true, 20, 5 * (MENU_FONT_SIZE + 2) - 4);
    h.run();
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    /* A click on "Return to Game" does return. */
    h.mouse_button(SDL_BUTTON_LEFT, true, 20, 5 * (MENU_FONT_SIZE + 2) - 4);
    h.run();
    EXPECT_EQ(current_screen, SCREEN_GAME);
}

namespace {

/* The game's own line is what the status text shows, and it is drawn. */
::testing::AssertionResult game_line_shown(Harness &h)
{
    std::string line = game_status_text();
    if (line.empty())
        return ::testing::AssertionFailure() << "the game has no line";
    if (h.status() != line)
        return ::testing::AssertionFailure()
               << "showing \"" << h.status() << "\", not \"" << line << "\"";
    Rgb ink = h.palette(h.fe->black_colour);
    for (int y = 0; y < h.fe->status_h; y++)
        for (int x = 0; x < h.fe->status_w; x++)
            if (h.pixel(x, y) == ink)
                return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" is not drawn";
}

} // namespace

TEST(StatusLine, TheGamesLineStaysAndComesBackWhenAMessageFades)
{
    Harness h;
    h.start(find_game("gapshift"));
    ASSERT_TRUE(game_line_shown(h));
    EXPECT_EQ(std::string(game_status_text()).find("Moves"), 0u);
    for (int i = 0; i < 3; i++)
        h.age_status();
    EXPECT_TRUE(game_line_shown(h)) << "it does not fade";

    /* Pause and resume: "Resumed." lies over it, then fades. */
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(h.status(), "Resumed.");
    h.tick(TIMER_SECOND_TICK);
    h.run();
    EXPECT_EQ(h.status(), "Resumed.") << "still fresh";
    h.age_status();
    EXPECT_TRUE(game_line_shown(h));

    /* Restart with SELECT. */
    h.press(GP2X_BUTTON_SELECT);
    EXPECT_EQ(h.status(), "Restarted game.");
    h.age_status();
    EXPECT_TRUE(game_line_shown(h));

    /* Solve with both volume buttons. */
    h.joy(GP2X_BUTTON_VOLUP, true);
    h.joy(GP2X_BUTTON_VOLDOWN, true);
    h.joy(GP2X_BUTTON_VOLUP, false);
    h.joy(GP2X_BUTTON_VOLDOWN, false);
    h.run();
    EXPECT_EQ(h.status(), "Solved.");
    h.age_status();
    EXPECT_TRUE(game_line_shown(h));

    /* New Game from the main menu: the new puzzle's line at once. */
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.click(6, 40);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_TRUE(game_line_shown(h));
    EXPECT_EQ(std::string(game_status_text()).find("Moves: 0"), 0u);

    /* Restart from the main menu. */
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    h.click(7, 40);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    h.age_status();
    EXPECT_TRUE(game_line_shown(h));
}

TEST(StatusLine, SapperAndWirespinKeepTheirLinesAfterSolveAndUndo)
{
    for (const char *id : {"sapper", "wirespin"}) {
        SCOPED_TRACE(id);
        Harness h;
        h.start(find_game(id));
        /* Sapper's first click places the mines; play one in the middle. */
        int cx = h.fe->ox + h.fe->area_w / 2, cy = h.fe->oy + h.fe->area_h / 2;
        h.mouse_button(SDL_BUTTON_LEFT, true, cx, cy);
        h.mouse_button(SDL_BUTTON_LEFT, false, cx, cy);
        h.run();
        h.settle();
        h.age_status();
        ASSERT_TRUE(game_line_shown(h));
        h.joy(GP2X_BUTTON_VOLUP, true);
        h.joy(GP2X_BUTTON_VOLDOWN, true);
        h.joy(GP2X_BUTTON_VOLUP, false);
        h.joy(GP2X_BUTTON_VOLDOWN, false);
        h.run();
        h.settle();
        ASSERT_EQ(h.status(), "Solved.");
        h.age_status();
        EXPECT_TRUE(game_line_shown(h));
        h.joy(GP2X_BUTTON_L, true);
        h.press(GP2X_BUTTON_VOLDOWN);
        h.joy(GP2X_BUTTON_L, false);
        h.run();
        h.settle();
        h.age_status();
        EXPECT_TRUE(game_line_shown(h));
        /* A timed game's clock keeps its line fresh without hiding a
         * message before its time. */
        sdl_status_bar(h.fe, "Saveslot 3 selected");
        h.fe->last_tick.tv_sec -= 2;
        h.tick(TIMER_GAME_TICK);
        h.run();
        EXPECT_EQ(h.status(), "Saveslot 3 selected");
        h.age_status();
        EXPECT_TRUE(game_line_shown(h));
    }
}

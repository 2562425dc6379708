/*
 * A whole session driven only by buttons and menu clicks: a game picked in
 * the list and played, saved to a slot, left with the autosave on, started
 * again from its autosave, and the slot loaded back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness.h"

namespace {

/* START, once the hold-off of an earlier START is over. */
void start_button(Harness &h)
{
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
}

/* Slides tiles with the joystick in cursor mode until `n` moves are made. */
void play(Harness &h, int n)
{
    const int dirs[] = {GP2X_BUTTON_LEFT, GP2X_BUTTON_UP, GP2X_BUTTON_RIGHT,
                        GP2X_BUTTON_DOWN};
    int target = midend_statepos(h.fe->me) + n;
    for (int i = 0; i < 40 && midend_statepos(h.fe->me) < target; i++) {
        h.press(dirs[(i * 7 / 3) % 4]);
        h.settle();
    }
    ASSERT_EQ(midend_statepos(h.fe->me), target);
}

} // namespace

TEST(Session, PlaySaveQuitResumeFromAutosaveAndLoadTheSlot)
{
    Harness h;
    /* The about screen gives way to the list; down to Gapshift. */
    for (int i = 0; i < 40; i++) {
        h.press(GP2X_BUTTON_DOWN);
        if (current_game_index >= 0 &&
            !std::strcmp(menu_gamelist[current_game_index]->help_id, "gapshift"))
            break;
    }
    ASSERT_STREQ(menu_gamelist[current_game_index]->name, "Gapshift");
    start_button(h);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    std::string fresh = history_text(h.fe->me);

    /* Global settings: cursor keys, autosave on leaving, start from it. */
    start_button(h);
    ASSERT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.click(10, 40);
    ASSERT_EQ(current_screen, SCREEN_SETTINGS);
    h.click(16, 40);
    h.click(12, 40);
    h.click(13, 40);
    EXPECT_EQ(global_config->control_system, 1);
    EXPECT_EQ(global_config->autosave, 1);
    EXPECT_EQ(global_config->always_load_autosave, 1);
    h.click(3, 40);
    h.click(5, 40);
    ASSERT_EQ(current_screen, SCREEN_GAME);

    play(h, 4);
    std::string in_slot = history_text(h.fe->me);
    ASSERT_NE(in_slot, fresh);

    /* Save to slot 3 from the save/load screen. */
    start_button(h);
    h.click(9, 40);
    ASSERT_EQ(current_screen, SCREEN_SAVELOAD);
    h.click(5 + 3, 210);
    EXPECT_EQ(h.status(), "Game saved to save slot 3.");
    h.click(3, 40);
    h.click(5, 40);

    /* More play, then back to the list: the autosave keeps this. */
    play(h, 3);
    std::string on_leaving = history_text(h.fe->me);
    start_button(h);
    h.click(13, 40);
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    EXPECT_TRUE(h.dir.exists("gapshift.autosave"));

    /* Starting again picks the autosave up. */
    start_button(h);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(history_text(h.fe->me), on_leaving);
    EXPECT_EQ(h.status(), "Game loaded from autosave slot.");

    /* Slot 3 brings back the position saved there, history and all. */
    start_button(h);
    h.click(9, 40);
    h.click(5 + 3, 260);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(h.status(), "Game loaded from save slot 3.");
    EXPECT_EQ(history_text(h.fe->me), in_slot);
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    EXPECT_EQ(midend_statepos(h.fe->me), 4) << "undo reaches into the loaded history";
}

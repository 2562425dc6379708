/*
 * The joystick's button numbers: the console's own by default, and a
 * device that numbers its buttons otherwise mapped through the global
 * settings file.
 */
#include <gtest/gtest.h>

#include "harness.h"

TEST(Joystick, TheConsolesNumbersAreTheButtonsThemselves)
{
    reset_joystick_map();
    for (int b = GP2X_BUTTON_UP; b <= GP2X_BUTTON_CLICK; b++)
        EXPECT_EQ(joystick_to_button(b), b);
    for (int b : {-1, (int)GP2X_BUTTON_CLICK + 1, (int)JOYSTICK_MAP_SIZE - 1, (int)JOYSTICK_MAP_SIZE, 255})
        EXPECT_EQ(joystick_to_button(b), -1) << b;
}

TEST(Joystick, TheSettingsFileMapsAnotherDevicesNumbers)
{
    /* This device has START on 20, and its 8 must do nothing; the bad
     * lines keep the console's meaning of their buttons. */
    Harness h(0, {{"orvanix.ini",
                   "[Joystick]\n"
                   "button20 = 8\n"
                   "button8 = -1\n"
                   "button9 = 19\n"
                   "button4 = two\n"
                   "button40 = 8\n"}});
    EXPECT_EQ(joystick_to_button(20), GP2X_BUTTON_START);
    EXPECT_EQ(joystick_to_button(8), -1);
    EXPECT_EQ(joystick_to_button(9), GP2X_BUTTON_SELECT);
    EXPECT_EQ(joystick_to_button(4), GP2X_BUTTON_DOWN);
    EXPECT_NE(h.printed().find("Ignoring Joystick:button9 = 19"), std::string::npos)
        << h.printed();

    h.press(8);
    EXPECT_EQ(current_game_index, -1) << "the unmapped button acted";
    h.press(20); /* selects game 0 */
    EXPECT_EQ(current_game_index, 0);
    h.press(20); /* starts it */
    EXPECT_EQ(current_screen, SCREEN_GAME);
}

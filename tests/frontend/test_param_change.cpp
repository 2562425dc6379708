/*
 * Changing the parameters of the puzzle on screen from the menus: the new
 * ones are only for the next game, which the front end sizes and draws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend.h"
#include "harness.h"

namespace {

/* The preset of that menu name; -1 when the game has none. */
int preset_named(midend *me, const char *want)
{
    for (int i = 0; i < midend_num_presets(me); i++) {
        char *name;
        game_params *p;
        midend_fetch_preset(me, i, &name, &p);
        if (!std::strcmp(name, want))
            return i;
    }
    return -1;
}

TEST(ParamChange, ALargerPresetAndALargerWidthStartThatPuzzle)
{
    Harness h;
    h.start(find_game("tinting"));
    int big = preset_named(h.fe->me, "30x25, 75 regions, Normal");
    ASSERT_GE(big, 0);
    ASSERT_LT(big, 9) << "the preset is on the first page";
    int w = h.fe->area_w, hgt = h.fe->area_h;

    draw_menu(h.fe, SCREEN_PRESETS);
    h.click(8 + big, 40);
    EXPECT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(midend_which_preset(h.fe->me), big);
    char *id = midend_get_game_id(h.fe->me);
    EXPECT_EQ(std::string(id).rfind("30x25n", 0), 0U) << id;
    sfree(id);
    EXPECT_TRUE(h.fe->area_w != w || h.fe->area_h != hgt)
        << "the area is the new puzzle's";

    /* One more column through the settings form, then New Game. */
    draw_menu(h.fe, SCREEN_CONFIG);
    sfree(h.fe->cfg[0].sval);
    h.fe->cfg[0].sval = dupstr("31");
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.click(6, 40);
    EXPECT_EQ(current_screen, SCREEN_GAME);
    id = midend_get_game_id(h.fe->me);
    EXPECT_EQ(std::string(id).rfind("31x25n", 0), 0U) << id;
    sfree(id);
}

}  // namespace

/*
 * Changing a game's parameters while a puzzle is on screen, through the
 * calls the front end makes: the new parameters are set (a preset or the
 * settings form), the area is sized and the old puzzle may be shown,
 * restarted, saved or printed before the new one is generated. The old
 * puzzle's draw state and positions must only ever meet the parameters
 * they were built with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_checks.h"
#include "test_util.h"

namespace {

const int SCREEN_W = 320, SCREEN_H = 240;

/* The front end's sizing of the game area: the whole screen, user size. */
void size_area(TestMidend &t)
{
    t.area_w = SCREEN_W;
    t.area_h = SCREEN_H;
    midend_size(t.me, &t.area_w, &t.area_h, true);
}

/* The front end's regeneration: size, generate, size, redraw. */
void regenerate(TestMidend &t)
{
    size_area(t);
    midend_new_game(t.me);
    size_area(t);
    t.rec.clear();
    midend_force_redraw(t.me);
    check_frames(t.rec, t.area_w, t.area_h);
}

void set_preset(midend *me, int n)
{
    char *name;
    game_params *p;
    midend_fetch_preset(me, n, &name, &p);
    midend_set_params(me, p);
}

/* What may happen to the old puzzle between the change of parameters and
 * the next new game: the menu closes over it (size, redraw), it is
 * restarted, printed and saved, and the save must load. */
void use_old_puzzle(TestMidend &t, const std::string &what)
{
    SCOPED_TRACE(what);
    const game *g = midend_which_game(t.me);
    std::string before = position_text(t.me);
    size_area(t);
    t.rec.clear();
    midend_force_redraw(t.me);
    midend_redraw(t.me);
    check_frames(t.rec, t.area_w, t.area_h);
    EXPECT_EQ(position_text(t.me), before);

    std::string saved = serialise(t.me);
    TestMidend loaded(g);
    EXPECT_STREQ(deserialise(loaded.me, saved), nullptr) << saved;

    midend_restart_game(t.me);
    size_area(t);
    midend_force_redraw(t.me);
}

class ParamSwitch : public ::testing::TestWithParam<int> {
protected:
    const game *g = gamelist[GetParam()];
};

/* From every preset to every other one (the old puzzle meets each), and to
 * a changed settings form; the new game itself is made for the next preset
 * in the list (for every pair in the long run). */
TEST_P(ParamSwitch, PresetsAndSettingsReachOnlyTheNextGame)
{
    TestMidend t(g);
    int n = midend_num_presets(t.me);
    random_state *rs = random_new("switch", 6);
    bool every_pair = long_tests_wanted();
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE("from preset " + std::to_string(i));
        set_preset(t.me, i);
        regenerate(t);
        random_inputs(t.me, t.area_w, t.area_h, 8, rs);
        for (int j = 0; j < n; j++) {
            if (j == i)
                continue;
            set_preset(t.me, j);
            use_old_puzzle(t, "pending preset " + std::to_string(j));
            if (every_pair || j == (i + 1) % n) {
                regenerate(t);
                random_inputs(t.me, t.area_w, t.area_h, 4, rs);
                set_preset(t.me, i);
                regenerate(t);
            }
        }

        /* The settings form, changed and accepted. */
        for (int tries = 0, done = 0; tries < 20 && done < (every_pair ? 3 : 1); tries++) {
            config_item *cfg = changed_config(t.me, rs);
            if (!cfg)
                break;
            const char *err = midend_set_config(t.me, CONFIG_SETTINGS, cfg);
            free_cfg(cfg);
            if (err)
                continue;
            done++;
            game_params *p = midend_get_params(t.me);
            char *enc = g->encode_params(p, true);
            std::string what = std::string("pending settings ") + enc;
            sfree(enc);
            g->free_params(p);
            use_old_puzzle(t, what);
            regenerate(t);
            random_inputs(t.me, t.area_w, t.area_h, 4, rs);
            set_preset(t.me, i);
            regenerate(t);
        }
    }
    random_free(rs);
}

std::string game_name(const ::testing::TestParamInfo<int> &info)
{
    return gamelist[info.param]->help_id;
}

INSTANTIATE_TEST_SUITE_P(EveryGame, ParamSwitch, ::testing::Range(0, gamecount), game_name);

}  // namespace

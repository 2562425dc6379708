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
    midend_force_redraw(t.me);
}

void set_preset(midend *me, int n)
{
    char *name;
    game_params *p;
    midend_fetch_preset(me, n, &name, &p);
    midend_set_params(me, p);
}

/* The picture a full redraw gives, call by call (blitters aside: their
 * handles differ from one draw state to the next). */
std::vector<std::string> full_picture(TestMidend &t)
{
    t.rec.clear();
    midend_force_redraw(t.me);
    std::vector<std::string> ret;
    for (const DrawCall &c : t.rec.calls) {
        if (c.op.compare(0, 7, "blitter") == 0)
            continue;
        std::string line = c.op + " " + c.text;
        for (int a : c.args)
            line += " " + std::to_string(a);
        ret.push_back(line);
    }
    return ret;
}

/* What may happen to the old puzzle between the change of parameters and
 * the next new game: the menu closes over it (size, redraw), it is saved
 * (the save must load), printed and restarted. It looks and plays as it
 * did before the change. */
void use_old_puzzle(TestMidend &t, const std::vector<std::string> &picture,
                    const std::string &what)
{
    SCOPED_TRACE(what);
    const game *g = midend_which_game(t.me);
    std::string before = position_text(t.me);
    int w = t.area_w, h = t.area_h;
    size_area(t);
    EXPECT_EQ(t.area_w, w);
    EXPECT_EQ(t.area_h, h);
    EXPECT_TRUE(full_picture(t) == picture) << "the old puzzle is drawn differently";
    midend_redraw(t.me);
    EXPECT_EQ(position_text(t.me), before);

    std::string saved = serialise(t.me);
    TestMidend loaded(g);
    EXPECT_STREQ(deserialise(loaded.me, saved), nullptr) << saved;
    EXPECT_EQ(position_text(loaded.me), before);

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
 * in the list (for every pair, and more settings, in the long run). */
TEST_P(ParamSwitch, PresetsAndSettingsReachOnlyTheNextGame)
{
    TestMidend t(g);
    int n = midend_num_presets(t.me);
    random_state *rs = random_new("switch", 6);
    bool long_run = long_tests_wanted();
    auto start_at = [&](int i) {
        set_preset(t.me, i);
        regenerate(t);
        random_inputs(t.me, t.area_w, t.area_h, 8, rs);
    };
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE("from preset " + std::to_string(i));
        start_at(i);
        for (int j = 0; j < n; j++) {
            if (j == i)
                continue;
            std::vector<std::string> picture = full_picture(t);
            set_preset(t.me, j);
            use_old_puzzle(t, picture, "pending preset " + std::to_string(j));
            if (long_run) {
                regenerate(t);
                random_inputs(t.me, t.area_w, t.area_h, 4, rs);
                start_at(i);
            }
        }
        if (!long_run && n > 1) {
            set_preset(t.me, (i + 1) % n);
            regenerate(t);
            random_inputs(t.me, t.area_w, t.area_h, 4, rs);
        }

        /* The settings form, changed and accepted. */
        if (!long_run && i >= 2)
            continue;
        for (int tries = 0, done = 0; tries < 20 && done < (long_run ? 3 : 1); tries++) {
            config_item *cfg = changed_config(t.me, rs);
            if (!cfg)
                break;
            std::vector<std::string> picture = full_picture(t);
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
            use_old_puzzle(t, picture, what);
            regenerate(t);
            random_inputs(t.me, t.area_w, t.area_h, 4, rs);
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

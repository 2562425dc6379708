/*
 * Every save the program writes must load: for each game, puzzles started
 * from IDs of all three forms (parameters alone, parameters and seed,
 * short parameters and description), with the mid-end holding other
 * parameters before, played a little, saved and loaded again. The loaded
 * game shows the same position, saves the same file, keeps long-term
 * parameters that pass full validation and generates a new game from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string full_params(midend *me)
{
    const game *g = midend_which_game(me);
    game_params *p = midend_get_params(me);
    char *enc = g->encode_params(p, true);
    std::string ret = enc;
    sfree(enc);
    g->free_params(p);
    return ret;
}

/* The mid-end's long-term parameters pass full validation. */
void expect_long_term_valid(midend *me, const std::string &what)
{
    const game *g = midend_which_game(me);
    game_params *p = midend_get_params(me);
    const char *err = g->validate_params(p, true);
    EXPECT_STREQ(err, nullptr) << what << ": long-term parameters " << full_params(me);
    g->free_params(p);
}

/* One puzzle by ID, started in a mid-end whose parameters were `base`
 * before; played, saved, loaded and continued. */
void save_and_load(const game *g, const std::string &base, const std::string &id,
                   bool new_game_after, random_state *rs)
{
    SCOPED_TRACE("ID " + id + " over " + base);
    TestMidend t(g);
    ASSERT_STREQ(midend_game_id(t.me, base.c_str()), nullptr) << base;
    t.start(id);
    expect_long_term_valid(t.me, "after the ID");
    random_inputs(t.me, t.area_w, t.area_h, 6, rs);

    std::string saved = serialise(t.me);
    TestMidend loaded(g);
    const char *err = deserialise(loaded.me, saved);
    ASSERT_STREQ(err, nullptr) << saved;
    EXPECT_EQ(position_text(loaded.me), position_text(t.me));
    EXPECT_EQ(serialise(loaded.me), saved);
    expect_long_term_valid(loaded.me, "after loading");

    if (new_game_after) {
        int w = 320, h = 240;
        midend_new_game(loaded.me);
        midend_size(loaded.me, &w, &h, true);
        midend_force_redraw(loaded.me);
        /* The game made from the loaded parameters saves and loads too. */
        std::string again = serialise(loaded.me);
        TestMidend reloaded(g);
        EXPECT_STREQ(deserialise(reloaded.me, again), nullptr) << again;
    }
}

/* The three forms of ID for one set of full parameters (parameters alone
 * only when asked: their path is the seed's, without the seed). */
void sweep_params(const game *g, const std::string &params, const std::string &base,
                  random_state *rs, bool bare)
{
    bool all = long_tests_wanted();
    if (bare || all)
        save_and_load(g, base, params, all, rs);
    std::string seed_id = params + "#sweep";
    save_and_load(g, base, seed_id, all, rs);
    std::string desc_id = generate_id(g, params, "sweep");
    ASSERT_FALSE(desc_id.empty());
    save_and_load(g, base, desc_id, true, rs);
    /* The description ID over the parameters it came from, too. */
    if (all)
        save_and_load(g, params, desc_id, true, rs);
}

class SaveSweep : public ::testing::TestWithParam<int> {
protected:
    const game *g = gamelist[GetParam()];
};

TEST_P(SaveSweep, EveryPresetAndSomeSettings)
{
    std::vector<std::string> presets = preset_params(g);
    ASSERT_FALSE(presets.empty());
    random_state *rs = random_new("saves", 5);
    for (size_t i = 0; i < presets.size(); i++) {
        /* The mid-end held the next preset's parameters before. */
        const std::string &base = presets[(i + 1) % presets.size()];
        sweep_params(g, presets[i], base, rs, i == 0);
    }

    /* Settings a player could configure near each preset. */
    int variants = long_tests_wanted() ? 4 : 1;
    for (size_t i = 0; i < presets.size(); i++) {
        TestMidend t(g, false);
        ASSERT_STREQ(midend_game_id(t.me, presets[i].c_str()), nullptr);
        for (int k = 0; k < variants; k++) {
            std::string p = changed_params(t.me, rs);
            if (p.empty())
                break;
            sweep_params(g, p, presets[random_upto(rs, presets.size())], rs, k == 0);
        }
        if (!long_tests_wanted() && i >= 1)
            break;
    }
    random_free(rs);
}

/* Parameters whose short encoding leaves out a setting that full
 * validation needs at that size, each over parameters that need it. */
TEST(SaveSweepCases, ShortEncodingsThatLoseAGenerationSetting)
{
    struct Case {
        const char *game, *params, *base;
    } cases[] = {
        {"hopjump", "5x5random", "7x7cross"},
        {"hopjump", "8x6random", "7x7octagon"},
        {"wirespin", "2x5wa", "5x5"},
        {"wirespin", "7x2wb0.5a", "3x3w"},
        {"wirespin", "2x2wa", "2x2"},
    };
    random_state *rs = random_new("cases", 5);
    for (const Case &c : cases) {
        const game *g = find_game(c.game);
        ASSERT_NE(g, nullptr);
        std::string desc_id = generate_id(g, c.params, "case");
        for (const std::string &id : {std::string(c.params) + "#case", desc_id})
            save_and_load(g, c.base, id, true, rs);
    }
    /* IDs as they were written before, which must still start and save. */
    struct Written {
        const char *game, *id, *base;
    } written[] = {
        {"hopjump", "5x5:PHPPOOPPPPOOPPOHPPPPOOPOO", "7x7cross"},
        {"wirespin", "2x5w:8b972138cc", "5x5"},
    };
    for (const Written &w : written) {
        const game *g = find_game(w.game);
        ASSERT_NE(g, nullptr);
        save_and_load(g, w.base, w.id, true, rs);
    }
    random_free(rs);
}

std::string game_name(const ::testing::TestParamInfo<int> &info)
{
    return gamelist[info.param]->help_id;
}

INSTANTIATE_TEST_SUITE_P(EveryGame, SaveSweep, ::testing::Range(0, gamecount), game_name);

}  // namespace

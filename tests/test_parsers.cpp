/*
 * Every game's parsers against hostile input: garbage, truncated and
 * overlong parameters, descriptions, moves and game IDs must give a
 * message or be ignored, never crash, overrun or leak. Runs over the whole
 * game list, so each game is covered as it lands.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::vector<std::string> hostile_texts()
{
    // Numbers here sit on and just past the int limits, and others have a sign, a stray letter or
    // empty fields around the separators.
    std::vector<std::string> v = {
        "", "x", ":", "#", "::::", "####", "0", "-1", "00000", "1x", "x1",
        "999999999999999999999", "-999999999999999999999", "2147483647",
        "2147483648x2147483648", "65536x65536", "1,", ",", ",,,,", "1x1x1x1",
        "\x01\x02\xff\xfe", "%s%s%n", "\t\n\r", "S", "M", "M-1,-1", "M99999,99999",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    };
    v.push_back(std::string(20000, 'a'));
    v.push_back(std::string(20000, '9'));
    v.push_back(std::string(5000, ','));
    std::string mixed;
    // 37 and 95 share no factor, so the text steps through all 95 printable ASCII characters
    // before it repeats: i = 1 gives 'E' (32 + 37 = 69).
    for (int i = 0; i < 3000; i++)
        mixed += (char)(' ' + (i * 37) % 95);
    v.push_back(mixed);
    return v;
}

/* Cut a valid text at many points and also append junk to it. */
std::vector<std::string> mangled(const std::string &good)
{
    std::vector<std::string> v;
    // Gives at most 40 cuts whatever the length: 200 characters make a step of 6 and 34 cuts. The
    // added 1 keeps the step above zero for short texts, where the loop would otherwise not end.
    size_t step = good.size() / 40 + 1;
    for (size_t i = 0; i < good.size(); i += step)
        v.push_back(good.substr(0, i));
    v.push_back(good + "x");
    v.push_back(good + ",1");
    v.push_back(good + good);
    std::string flipped = good;
    // Overwrites each third character with a digit and keeps the length: index 3 becomes '3',
    // index 12 becomes '2'.
    for (size_t i = 0; i < flipped.size(); i += 3)
        flipped[i] = (char)('0' + (i % 10));
    v.push_back(flipped);
    return v;
}

class EveryGame : public ::testing::TestWithParam<int> {};

TEST_P(EveryGame, ParametersNeverCrash)
{
    const game *g = gamelist[GetParam()];
    for (const std::string &s : hostile_texts()) {
        // Decoding writes over an existing set, so each text starts from fresh defaults and not
        // from what the text before it left.
        game_params *p = g->default_params();
        g->decode_params(p, s.c_str());
        const char *e1 = g->validate_params(p, true);
        const char *e2 = g->validate_params(p, false);
        (void)e2;
        if (!e1) {
            /* Accepted parameters must encode and configure cleanly. */
            char *enc = g->encode_params(p, true);
            sfree(enc);
            config_item *cfg = g->game_configure(p);
            game_params *back = g->custom_params(cfg);
            g->free_params(back);
            free_cfg(cfg);
        }
        g->free_params(p);
    }
}

TEST_P(EveryGame, DescriptionsAndIdsNeverCrash)
{
    const game *g = gamelist[GetParam()];
    game_params *p = g->default_params();
    char *enc = g->encode_params(p, true);
    std::string params = enc;
    sfree(enc);

    std::string id = generate_id(g, params, "parsers");
    ASSERT_FALSE(id.empty());
    // The text after the first colon is the description.
    std::string desc = id.substr(id.find(':') + 1);

    std::vector<std::string> inputs = hostile_texts();
    for (auto &m : mangled(desc))
        inputs.push_back(m);
    for (const std::string &d : inputs) {
        const char *err = g->validate_desc(p, d.c_str());
        if (!err) {
            // Only a description that passed validation gets here, and the game is built with a
            // null mid-end.
            game_state *s = g->new_game(nullptr, p, d.c_str());
            g->free_game(s);
        }
        // A new mid-end for each input keeps one accepted ID from changing how the next is read.
        TestMidend t(g, false);
        midend_game_id(t.me, (params + ":" + d).c_str());
        midend_game_id(t.me, d.c_str());
        midend_game_id(t.me, (d + "#" + d).c_str());
    }
    g->free_params(p);
}

TEST_P(EveryGame, MovesNeverCrash)
{
    const game *g = gamelist[GetParam()];
    game_params *p = g->default_params();
    char *enc = g->encode_params(p, true);
    std::string id = generate_id(g, enc, "moves");
    sfree(enc);
    g->free_params(p);

    TestMidend t(g, false);
    ASSERT_EQ(midend_game_id(t.me, id.c_str()), nullptr);
    midend_new_game(t.me);
    for (const std::string &m : hostile_texts()) {
        // The result is not put into the history, so each text meets the same starting state.
        game_state *s = g->execute_move(midend_current_state(t.me), m.c_str());
        // A move may hand back the state it was given. That one belongs to the mid-end, so only a
        // different state is freed here.
        if (s && s != midend_current_state(t.me))
            g->free_game(s);
    }
}

std::string game_name(const ::testing::TestParamInfo<int> &info)
{
    // GoogleTest takes only letters, digits and underscores in this suffix, and it must differ for
    // each game.
    return gamelist[info.param]->help_id;
}

INSTANTIATE_TEST_SUITE_P(Parsers, EveryGame, ::testing::Range(0, gamecount), game_name);

}  // namespace

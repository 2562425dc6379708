/*
 * Drives games for tests in two ways: through a mid-end with no screen, and by calling a game
 * record's functions directly. TestMidend ties a mid-end to a front end and a call recorder, and
 * start must succeed before a puzzle can be played or drawn. The string helpers copy what the game
 * or mid-end returns and release the original, so callers get plain std::string values. The random
 * helpers draw their choices from the random_state they are given, so the same seed repeats the
 * same run.
 */
#include "test_util.h"

#include <cstdlib>
#include <gtest/gtest.h>

TestMidend::TestMidend(const game *g, bool with_drawing)
{
    me = midend_new(&fe, g, with_drawing ? &RecordingDrawing::api : nullptr,
                    rec.handle());
}

TestMidend::~TestMidend()
{
    // The mid-end was given pointers to fe and rec. This body runs before those members are
    // destroyed, so they still exist while the mid-end is freed.
    midend_free(me);
}

void TestMidend::start(const std::string &id, int box_w, int box_h)
{
    const char *err = midend_game_id(me, id.c_str());
    // A failed ASSERT returns from start only, not from the calling test, and leaves the mid-end
    // without a new puzzle or size.
    ASSERT_EQ(err, nullptr) << id;
    midend_new_game(me);
    area_w = box_w;
    area_h = box_h;
    // area_w and area_h go in as the box and come back as the size the mid-end chose within it.
    midend_size(me, &area_w, &area_h, false);
    midend_force_redraw(me);
}

std::string last_move_text(midend *me)
{
    // The state position is one higher than the index of the move that led to it: after the first
    // move it is 2 and the move is number 1.
    const char *m = midend_move_at(me, midend_statepos(me) - 1);
    return m ? m : "";
}

std::string solve_move_text(midend *me)
{
    const char *err = midend_solve(me);
    EXPECT_EQ(err, nullptr);
    return last_move_text(me);
}

std::string position_text(midend *me)
{
    char *s = midend_text_format(me);
    std::string r = s ? s : "";
    sfree(s);
    return r;
}

static void write_string(void *ctx, const void *buf, int len)
{
    static_cast<std::string *>(ctx)->append(static_cast<const char *>(buf), (size_t)len);
}

std::string serialise(midend *me)
{
    std::string s;
    midend_serialise(me, write_string, &s);
    return s;
}

namespace {
struct string_reader {
    const std::string *s;
    size_t pos;
};
bool read_string(void *ctx, void *buf, int len)
{
    auto *r = static_cast<string_reader *>(ctx);
    // The negative test comes first because the cast would turn such a length into a huge one. A
    // read past the end fails as a whole and leaves pos where it was.
    if (len < 0 || r->pos + (size_t)len > r->s->size())
        return false;
    std::memcpy(buf, r->s->data() + r->pos, (size_t)len);
    r->pos += (size_t)len;
    return true;
}
}  // namespace

const char *deserialise(midend *me, const std::string &data)
{
    // The reader only borrows data and lives for this one call, which is enough because the
    // mid-end reads everything before returning.
    string_reader r{&data, 0};
    return midend_deserialise(me, read_string, &r);
}

std::string generate_id(const game *g, const std::string &params,
                        const std::string &seed, std::string *aux)
{
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    std::string id = params + "#" + seed;
    const char *err = midend_game_id(me, id.c_str());
    EXPECT_EQ(err, nullptr) << id;
    // EXPECT_EQ does not stop the function, so a refused ID needs its own way out that still frees
    // the mid-end.
    if (err) {
        midend_free(me);
        return "";
    }
    midend_new_game(me);
    char *gid = midend_get_game_id(me);
    std::string ret = gid;
    sfree(gid);
    if (aux)
        *aux = midend_aux(me) ? midend_aux(me) : "";
    midend_free(me);
    return ret;
}

std::vector<PresetInfo> game_presets(const game *g, bool full)
{
    std::vector<PresetInfo> ret;
    char *name;
    game_params *p;
    for (int i = 0; g->game_fetch_preset(i, &name, &p); i++) {
        PresetInfo info;
        info.name = name;
        char *enc = g->encode_params(p, full);
        info.params = enc;
        // Validation here is with full set whatever the caller passed; the full argument affects
        // only the encoding above.
        info.error = g->validate_params(p, true);
        sfree(enc);
        sfree(name);
        g->free_params(p);
        ret.push_back(info);
    }
    return ret;
}

std::vector<std::string> preset_params(const game *g, bool full)
{
    std::vector<std::string> ret;
    for (const PresetInfo &info : game_presets(g, full))
        ret.push_back(info.params);
    return ret;
}

std::string config_round_trip(const game *g, const std::string &params)
{
    game_params *p = g->default_params();
    // Decoding goes on top of the defaults, so a field the string leaves out keeps its default
    // value.
    g->decode_params(p, params.c_str());
    config_item *cfg = g->game_configure(p);
    game_params *q = g->custom_params(cfg);
    char *enc = g->encode_params(q, true);
    std::string ret = enc;
    sfree(enc);
    g->free_params(q);
    free_cfg(cfg);
    g->free_params(p);
    return ret;
}

void expect_param_messages(const game *g, const std::vector<ParamMessage> &rows,
                           bool both_flags)
{
    for (const ParamMessage &row : rows) {
        game_params *p = g->default_params();
        g->decode_params(p, row.params);
        // The row's own flag comes first, so leaving after one pass checks exactly that flag; with
        // both_flags the opposite one follows.
        for (bool full : {row.full, !row.full}) {
            const char *msg = g->validate_params(p, full);
            if (row.msg)
                EXPECT_STREQ(msg, row.msg) << row.params << (full ? "" : " (not full)");
            else
                EXPECT_EQ(msg, nullptr)
                    << row.params << (full ? "" : " (not full)") << ": " << msg;
            if (!both_flags)
                break;
        }
        g->free_params(p);
    }
}

void feed_hostile_text(const game *g, const game_params *p, const game_state *st,
                       game_ui *ui, const HostileText &h, random_state *rs)
{
    ASSERT_FALSE(h.alphabet.empty() && h.count > 0);
    int total = (int)h.texts.size() + h.count;
    for (int n = 0; n < total; n++) {
        std::string s;
        if (n < (int)h.texts.size()) {
            s = h.texts[(size_t)n];
        } else {
            int i = n - (int)h.texts.size();
            // Lengths stay below the bound. With the default settings random texts 0, 10, 20 and
            // so on have 0 to 399 characters and the others 0 to 23, before any prefix is added.
            int len = (int)random_upto(rs, (unsigned long)(i % 10 == 0 ? h.long_len
                                                                       : h.short_len));
            for (int k = 0; k < len; k++)
                s += h.alphabet[random_upto(rs, h.alphabet.size())];
            // The + 1 lets the cut be the whole prefix as well as nothing: a prefix of 4
            // characters gives 0 to 4 of them.
            if (!h.prefix.empty() && i % 3 == 0)
                s = h.prefix.substr(0, random_upto(rs, h.prefix.size() + 1)) + s;
        }

        game_params *q = g->default_params();
        g->decode_params(q, s.c_str());
        // Null means accepted. Only accepted parameters are encoded, and only accepted
        // descriptions reach new_game below, since those functions may rely on validation having
        // passed.
        if (!g->validate_params(q, h.full_params)) {
            char *e = g->encode_params(q, true);
            sfree(e);
            if (h.on_params)
                h.on_params(q, s);
        }
        g->free_params(q);

        if (!g->validate_desc(p, s.c_str())) {
            game_state *t = g->new_game(nullptr, p, s.c_str());
            if (h.on_new_game)
                h.on_new_game(t, s);
            g->free_game(t);
        }

        for (const std::string &pre : h.move_prefixes) {
            std::string m = pre + s;
            game_state *n = g->execute_move(st, m.c_str());
            if (n)
                g->free_game(n);
        }

        if (ui) {
            g->decode_ui(ui, s.c_str());
            if (g->encode_ui) {
                char *e = g->encode_ui(ui);
                sfree(e);
            }
        }
        if (h.on_text)
            h.on_text(s);
    }
}

void feed_hostile_text(midend *me, const HostileText &h, const std::string &seed)
{
    const game *g = midend_which_game(me);
    game_params *p = midend_get_params(me);
    random_state *rs = random_new(seed.data(), (int)seed.size());
    feed_hostile_text(g, p, midend_current_state(me), midend_ui(me), h, rs);
    random_free(rs);
    g->free_params(p);
}

void random_inputs(midend *me, int area_w, int area_h, int count, random_state *rs)
{
    static const int keys[] = {CURSOR_UP, CURSOR_DOWN, CURSOR_LEFT, CURSOR_RIGHT,
                               CURSOR_SELECT, CURSOR_SELECT2};
    const int nkeys = (int)(sizeof(keys) / sizeof(keys[0]));
    // An area without width or height gives coordinate 0, so random_upto is never asked for a
    // number below zero.
    auto px = [&](int n) { return n > 0 ? (int)random_upto(rs, (unsigned long)n) : 0; };
    for (int i = 0; i < count; i++) {
        // 0 presses a key, 1 clicks in place, and 2 drags to a second random point before the
        // release.
        int kind = (int)random_upto(rs, 3);
        if (kind == 0) {
            midend_process_key(me, 0, 0, keys[random_upto(rs, (unsigned long)nkeys)]);
        } else {
            int button = random_upto(rs, 2) ? LEFT_BUTTON : RIGHT_BUTTON;
            int x = px(area_w), y = px(area_h);
            midend_process_key(me, x, y, button);
            if (kind == 2) {
                x = px(area_w);
                y = px(area_h);
                // The distance from press to drag is taken from the left button and added to
                // either button, which relies on the right button's codes having the same spacing.
                midend_process_key(me, x, y, button + (LEFT_DRAG - LEFT_BUTTON));
            }
            midend_process_key(me, x, y, button + (LEFT_RELEASE - LEFT_BUTTON));
        }
        // Ending the animation here makes the next input meet a settled position.
        midend_stop_anim(me);
    }
}

config_item *changed_config(midend *me, random_state *rs)
{
    if (!midend_which_game(me)->can_configure)
        return nullptr;
    char *title = nullptr;
    config_item *cfg = midend_get_config(me, CONFIG_SETTINGS, &title);
    sfree(title);
    int rows = 0;
    while (cfg[rows].type != C_END)
        rows++;
    if (rows == 0)
        return cfg;
    config_item &row = cfg[random_upto(rs, (unsigned long)rows)];
    if (row.type == C_BOOLEAN) {
        row.ival = !row.ival;
    } else if (row.type == C_CHOICES) {
        /* The list starts with its separator: one choice per separator. */
        const char *list = row.sval;
        int n = 0;
        for (const char *p = list; *p; p++)
            n += *p == list[0];
        // Adding 1 to n - 1 and wrapping reaches every choice but the current one. With n = 3 and
        // choice 2, a draw of 0 gives choice 0 and a draw of 1 gives choice 1.
        if (n > 1)
            row.ival = (row.ival + 1 + (int)random_upto(rs, (unsigned long)(n - 1))) % n;
    } else if (row.type == C_STRING) {
        char *end;
        long v = std::strtol(row.sval, &end, 10);
        // Only text that is a whole number from start to end is moved, so "12" becomes 10, 11, 13
        // or 14; empty or other text stays as it is.
        if (end != row.sval && *end == '\0') {
            static const int steps[] = {-2, -1, 1, 2};
            v += steps[random_upto(rs, 4)];
            sfree(row.sval);
            row.sval = dupstr(std::to_string(v).c_str());
        }
    }
    return cfg;
}

std::string changed_params(midend *me, random_state *rs)
{
    const game *g = midend_which_game(me);
    // Each try begins again from the mid-end's own parameters, so changes do not pile up over the
    // tries. A result that fails validation leaves ret empty and leads to the next try.
    for (int tries = 0; tries < 20; tries++) {
        config_item *cfg = changed_config(me, rs);
        if (!cfg)
            return "";
        game_params *p = g->custom_params(cfg);
        free_cfg(cfg);
        std::string ret;
        if (!g->validate_params(p, true)) {
            char *enc = g->encode_params(p, true);
            ret = enc;
            sfree(enc);
        }
        g->free_params(p);
        if (!ret.empty())
            return ret;
    }
    return "";
}

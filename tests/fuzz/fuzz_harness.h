/*
 * fuzz_harness.h: what the fuzz targets do with one input, shared by the
 * libFuzzer programs and by the test that replays the regression inputs
 * in the ordinary build.
 *
 * Each entry returns "" when all is well, or a description of a broken
 * invariant; crashes, leaks and undefined behaviour are left to the
 * sanitizers.
 *
 * Save files: byte 0 picks the game, the rest is the file, loaded over a
 * running game of that game.
 * Parsers: byte 0 picks the game, byte 1 the parser (parameters,
 * description, moves), the rest up to a zero byte is the text; moves are
 * one per line, applied in turn to a freshly generated position.
 */
#ifndef ORVANIX_FUZZ_HARNESS_H
#define ORVANIX_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "headless.h"
#include "orvanix.h"

namespace fuzz {

/* A drawing table that draws nothing but checks every colour is one the
 * game's palette has: a front end indexes its palette with them. */
struct Canvas {
    int ncolours = 0;
    std::string problem;
};

inline void check_colour(void *h, int colour, bool none_allowed, const char *op)
{
    Canvas *c = static_cast<Canvas *>(h);
    if ((none_allowed && colour == -1) || (colour >= 0 && colour < c->ncolours))
        return;
    if (c->problem.empty())
        c->problem = std::string(op) + " with colour " + std::to_string(colour) +
            " of a palette of " + std::to_string(c->ncolours);
}

inline const drawing_api &canvas_api()
{
    static const drawing_api api = {
        [](void *h, int, int, int, int, int, int colour, const char *) {
            check_colour(h, colour, false, "text");
        },
        [](void *h, int, int, int, int, int colour) { check_colour(h, colour, false, "rect"); },
        [](void *h, int, int, int, int, int colour) { check_colour(h, colour, false, "line"); },
        [](void *h, const int *, int, int fill, int outline) {
            check_colour(h, fill, true, "polygon fill");
            check_colour(h, outline, false, "polygon outline");
        },
        [](void *h, int, int, int, int fill, int outline) {
            check_colour(h, fill, true, "circle fill");
            check_colour(h, outline, false, "circle outline");
        },
        [](void *, int, int, int, int) {},
        [](void *, int, int, int, int) {},
        [](void *) {},
        [](void *) {},
        [](void *) {},
        [](void *, const char *) {},
        [](void *, int, int) -> blitter * { return (blitter *)smalloc(1); },
        [](void *, blitter *bl) { sfree(bl); },
        [](void *, blitter *, int, int) {},
        [](void *, blitter *, int, int) {},
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return api;
}

/* A mid-end drawing on a Canvas. */
struct Midend {
    frontend fe;
    Canvas canvas;
    midend *me;
    explicit Midend(const game *g, bool drawn = true)
    {
        me = midend_new(&fe, g, drawn ? &canvas_api() : nullptr, &canvas);
        float *colours = midend_colours(me, &canvas.ncolours);
        sfree(colours);
    }
    ~Midend() { midend_free(me); }
    Midend(const Midend &) = delete;
    Midend &operator=(const Midend &) = delete;

    void size_and_draw()
    {
        int w = 320, h = 240;
        midend_size(me, &w, &h, false);
        midend_force_redraw(me);
    }
};

inline void write_string(void *ctx, const void *buf, int len)
{
    static_cast<std::string *>(ctx)->append(static_cast<const char *>(buf), (size_t)len);
}

inline std::string save(midend *me)
{
    std::string s;
    midend_serialise(me, write_string, &s);
    return s;
}

struct Reader {
    const uint8_t *data;
    size_t size, pos;
};

inline bool read_bytes(void *ctx, void *buf, int len)
{
    Reader *r = static_cast<Reader *>(ctx);
    if (len < 0 || (size_t)len > r->size - r->pos)
        return false;
    std::memcpy(buf, r->data + r->pos, (size_t)len);
    r->pos += (size_t)len;
    return true;
}

inline const char *load(midend *me, const uint8_t *data, size_t size)
{
    Reader r{data, size, 0};
    return midend_deserialise(me, read_bytes, &r);
}

inline const char *load(midend *me, const std::string &s)
{
    return load(me, reinterpret_cast<const uint8_t *>(s.data()), s.size());
}

/* The smallest built-in parameters of a game: its first preset, or its
 * defaults when it has none. */
inline game_params *small_params(const game *g)
{
    char *name;
    game_params *p;
    if (g->game_fetch_preset(0, &name, &p)) {
        sfree(name);
        return p;
    }
    return g->default_params();
}

/* A generated puzzle of each game at its small parameters, made once. */
inline const std::string &puzzle_id(const game *g)
{
    static std::map<const game *, std::string> cache;
    auto it = cache.find(g);
    if (it != cache.end())
        return it->second;
    headless_set_seed("orvanix fuzz");
    game_params *p = small_params(g);
    char *enc = g->encode_params(p, true);
    g->free_params(p);
    std::string seedid = std::string(enc) + "#fuzz";
    sfree(enc);
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    const char *err = midend_game_id(me, seedid.c_str());
    std::string id;
    if (!err) {
        midend_new_game(me);
        char *gid = midend_get_game_id(me);
        id = gid;
        sfree(gid);
    }
    midend_free(me);
    return cache[g] = id;
}

/* Every identifier the list will hold, in its order, so that an input
 * keeps aiming at the same game as more games join the build. A game not
 * built yet stands in for another one. */
inline const char *const all_ids[] = {
    "areacut",   "arrowmark", "beacon",   "blobclear", "blockmove", "campground",
    "cluepaint", "codebreak", "cratepush", "crossfree", "depthwalk", "diagonals",
    "dotregion", "gapshift",  "hopjump",  "islelink",  "lessmore",  "ninegrid",
    "numarea",   "pairtile",  "rayprobe", "ringpath",  "rotablock", "rowshift",
    "sapper",    "skidgem",   "switcher", "tinting",   "tumbler",   "wireshift",
    "wirespin",
};
constexpr int n_all_ids = (int)(sizeof(all_ids) / sizeof(all_ids[0]));

inline const game *pick_game(uint8_t b)
{
    const char *id = all_ids[b % n_all_ids];
    for (int i = 0; i < gamecount; i++)
        if (!std::strcmp(gamelist[i]->help_id, id))
            return gamelist[i];
    return gamelist[b % gamecount];
}

/* The byte that picks a game, for making inputs. */
inline int game_byte(const char *id)
{
    for (int i = 0; i < n_all_ids; i++)
        if (!std::strcmp(all_ids[i], id))
            return i;
    return -1;
}

/* Checks that what the mid-end holds saves, loads back and saves the same. */
inline std::string check_round_trip(const game *g, midend *me)
{
    std::string s1 = save(me);
    Midend again(g);
    if (const char *err = load(again.me, s1))
        return std::string("a saved game does not load back: ") + err;
    std::string s2 = save(again.me);
    if (s1 != s2)
        return "a saved game loads back different:\n" + s1 + "\n---\n" + s2;
    return "";
}

inline std::string savefile_one(const uint8_t *data, size_t size)
{
    if (size < 1)
        return "";
    headless_set_seed("orvanix fuzz");
    const game *g = pick_game(data[0]);
    const std::string &id = puzzle_id(g);
    if (id.empty())
        return std::string(g->name) + ": no puzzle to load over";

    Midend m(g);
    if (midend_game_id(m.me, id.c_str()))
        return std::string(g->name) + ": its own puzzle ID is refused";
    midend_new_game(m.me);
    m.size_and_draw();
    std::string before = save(m.me);

    if (load(m.me, data + 1, size - 1)) {
        if (save(m.me) != before)
            return "a failed load changed the running game";
        return "";
    }

    m.size_and_draw();
    std::string problem = check_round_trip(g, m.me);
    if (!problem.empty())
        return problem;

    /* Undo to the start and redo to the end, drawing on the way. */
    int n = midend_nstates(m.me);
    for (int i = 0; i < n && i < 64; i++)
        midend_process_key(m.me, 0, 0, 26);
    for (int i = 0; i < n && i < 64; i++)
        midend_process_key(m.me, 0, 0, 18);
    midend_stop_anim(m.me);
    char *text = midend_text_format(m.me);
    sfree(text);
    return m.canvas.problem;
}

inline std::string parsers_one(const uint8_t *data, size_t size)
{
    if (size < 2)
        return "";
    headless_set_seed("orvanix fuzz");
    const game *g = pick_game(data[0]);
    int mode = data[1] % 3;
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    text = text.c_str();

    if (mode == 0) {
        /* Parameters: decode, check, and when usable encode again. */
        game_params *p = g->default_params();
        g->decode_params(p, text.c_str());
        bool full_ok = !g->validate_params(p, true);
        bool short_ok = !g->validate_params(p, false);
        std::string problem;
        if (full_ok && !short_ok)
            problem = "parameters pass the full check but fail the short one";
        for (bool full : {true, false}) {
            if (!(full ? full_ok : short_ok) || !problem.empty())
                continue;
            char *enc = g->encode_params(p, full);
            game_params *q = g->default_params();
            g->decode_params(q, enc);
            char *enc2 = g->encode_params(q, full);
            if (std::strcmp(enc, enc2))
                problem = std::string("parameters do not survive encoding: ") + enc +
                    " then " + enc2;
            sfree(enc);
            sfree(enc2);
            g->free_params(q);
        }
        if (full_ok && problem.empty()) {
            /* The form need not show every setting, so only its use is
             * exercised, not its faithfulness. */
            config_item *cfg = g->game_configure(p);
            game_params *q = g->custom_params(cfg);
            free_cfg(cfg);
            g->validate_params(q, true);
            g->free_params(q);
            int w, h;
            g->game_compute_size(p, g->preferred_tilesize, &w, &h);
        }
        g->free_params(p);
        return problem;
    }

    if (mode == 1) {
        /* A description for the small parameters: checked by the game,
         * then started, drawn and shown when it passes. */
        game_params *p = small_params(g);
        const char *err = g->validate_desc(p, text.c_str());
        char *enc = g->encode_params(p, false);
        std::string id = std::string(enc) + ":" + text;
        sfree(enc);
        g->free_params(p);
        if (err)
            return "";
        Midend m(g);
        if (const char *e = midend_game_id(m.me, id.c_str()))
            return std::string("the mid-end refuses a description the game accepts: ") + e;
        midend_new_game(m.me);
        m.size_and_draw();
        char *t = midend_text_format(m.me);
        sfree(t);
        std::string problem = check_round_trip(g, m.me);
        return problem.empty() ? m.canvas.problem : problem;
    }

    /* Moves, one per line, from a freshly generated position. */
    const std::string &id = puzzle_id(g);
    if (id.empty())
        return std::string(g->name) + ": no puzzle to play";
    Midend m(g);
    if (midend_game_id(m.me, id.c_str()))
        return std::string(g->name) + ": its own puzzle ID is refused";
    midend_new_game(m.me);
    m.size_and_draw();
    size_t start = 0;
    for (int count = 0; start <= text.size() && count < 64; count++) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        std::string move = text.substr(start, nl - start);
        midend_apply_move(m.me, move.c_str());
        start = nl + 1;
    }
    midend_stop_anim(m.me);
    char *t = midend_text_format(m.me);
    sfree(t);
    std::string problem = check_round_trip(g, m.me);
    return problem.empty() ? m.canvas.problem : problem;
}

}  // namespace fuzz

#endif

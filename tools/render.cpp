/*
 * render.cpp: `orvanix-cli render`, a position drawn by the handheld
 * front end's own drawing code onto an off-screen 16-bit surface and
 * written as a PNG. The game list's preview pictures are made with it.
 *
 * No display is involved: the surface is a software one and only the
 * font renderer is started. The drawing code expects a few of the front
 * end's globals; this file supplies them for the command-line tool, where
 * the rest of the front end is absent, and leaves out presenting the
 * picture and the status text.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "frontend.h"
#include "png_write.h"

/* ---------------------------------------------------------------------- */
/* What the drawing code needs of the front end. With no display picture
 * (real_screen null) no update reaches a display.                        */

SDL_Surface *screen = nullptr;
SDL_Surface *real_screen = nullptr;
SDL_Surface *display = nullptr;
int display_scale = 1;
int screen_width = 0, screen_height = 0;
int current_screen = SCREEN_GAME;
int STATUSBAR_FONT_SIZE = 8;

void cleanup_and_exit(frontend *fe, int status)
{
    (void)fe;
    std::fflush(stdout);
    std::exit(status);
}

SDL_Surface *zoom_surface(SDL_Surface *src, double factor)
{
    (void)src;
    (void)factor;
    return nullptr; /* only the absent doubled display would need it */
}

/* ---------------------------------------------------------------------- */

namespace {

const int MAX_SIDE = 4096;

int fail(const std::string &msg)
{
    std::fprintf(stderr, "orvanix-cli: %s\n", msg.c_str());
    return 1;
}

bool parse_size(const std::string &s, int &w, int &h)
{
    const char *p = s.c_str();
    char *end;
    errno = 0;
    long a = std::strtol(p, &end, 10);
    if (end == p || (*end != 'x' && *end != 'X') || errno)
        return false;
    p = end + 1;
    long b = std::strtol(p, &end, 10);
    if (end == p || *end || errno)
        return false;
    if (a < 1 || b < 1 || a > MAX_SIDE || b > MAX_SIDE)
        return false;
    w = (int)a;
    h = (int)b;
    return true;
}

bool fonts_present(std::string &missing)
{
    for (const char *name : {"fonts/DejaVuSansMono-Bold.ttf",
                             "fonts/DejaVuSansCondensed-Bold.ttf"}) {
        FILE *f = std::fopen(name, "rb");
        if (!f) {
            missing = name;
            return false;
        }
        std::fclose(f);
    }
    return true;
}

/* There is no display to put the picture on. */
void no_presentation(void *handle)
{
    (void)handle;
}

/* Runs animation and flash to their end, so the picture shows a position
 * at rest. */
void settle(midend *me)
{
    for (int i = 0; i < 100 && (midend_is_animating(me) || midend_is_flashing(me)); i++)
        midend_timer(me, 1.0F);
}

/* A key named on the command line: a cursor key by name or one character. */
int key_code(const char *name)
{
    static const struct {
        const char *name;
        int key;
    } names[] = {{"up", CURSOR_UP},         {"down", CURSOR_DOWN},
                 {"left", CURSOR_LEFT},     {"right", CURSOR_RIGHT},
                 {"select", CURSOR_SELECT}, {"select2", CURSOR_SELECT2}};
    for (const auto &n : names)
        if (!std::strcmp(name, n.name))
            return n.key;
    return name[0] && !name[1] ? (unsigned char)name[0] : -1;
}

int render(const game *g, const char *id, const char *out, int w, int h,
           const std::vector<char *> &moves, const std::vector<char *> &keys)
{
    std::string missing;
    if (!fonts_present(missing))
        return fail("cannot open " + missing +
                    ": run where fonts/ holds the program's fonts");

    /* The status text is the front end's overlay, not the position; at
     * preview sizes it would cover the puzzle's corner. */
    static drawing_api api = sdl_drawing;
    api.status_bar = nullptr;
    api.end_draw = no_presentation;

    frontend fe;
    std::memset(&fe, 0, sizeof(fe));
    fe.white_colour = fe.black_colour = -1;
    midend *me = midend_new(nullptr, g, &api, &fe);
    fe.me = me;
    const char *err = midend_game_id(me, id);
    if (err) {
        midend_free(me);
        return fail(err);
    }

    if (TTF_Init() < 0) {
        midend_free(me);
        return fail(std::string("cannot start the font renderer: ") + SDL_GetError());
    }
    /* The GP2X display's pixel format. */
    fe.surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0,
                                      0x001F, 0);
    if (!fe.surface)
        fatal("Out of memory");
    screen_width = w;
    screen_height = h;

    midend_new_game(me);
    build_game_palette(&fe);
    int aw = w, ah = h;
    midend_size(me, &aw, &ah, true);
    fe.area_w = aw;
    fe.area_h = ah;
    fe.ox = (w - aw) / 2;
    fe.oy = (h - ah) / 2;

    int ret = 0;
    for (char *m : moves) {
        err = midend_apply_move(me, m);
        if (err) {
            ret = fail(std::string(err) + ": \"" + m + "\"");
            break;
        }
    }
    for (char *k : keys) {
        if (ret != 0)
            break;
        int code = key_code(k);
        if (code < 0)
            ret = fail(std::string("unknown key \"") + k + "\"");
        else
            midend_process_key(me, 0, 0, code);
    }
    if (ret == 0) {
        settle(me);
        fill_screen(&fe, fe.background_colour);
        clip_to_game_area(&fe);
        midend_force_redraw(me);
        std::string why;
        if (!write_png(fe.surface, out, why))
            ret = fail(why);
    }

    midend_free(me);
    free_font_cache(&fe);
    sfree(fe.colours);
    SDL_FreeSurface(fe.surface);
    TTF_Quit();
    return ret;
}

} // namespace

bool cli_render_option_takes_value(const char *option)
{
    return !std::strcmp(option, "--size");
}

int cli_render(const game *g, const std::vector<char *> &args,
               const std::vector<std::pair<std::string, std::string>> &opts)
{
    int w = 150, h = 150;
    for (const auto &o : opts) {
        if (o.first == "--size" && !parse_size(o.second, w, h))
            return fail("bad size \"" + o.second + "\" (want WxH, each 1 to " +
                        std::to_string(MAX_SIDE) + ")");
    }
    /* GAME ID OUT.png [--moves MOVE...] [--keys KEY...]: keys (cursor keys
     * by name, others as one character) are pressed after the moves, to
     * show the cursor and the like. */
    if (args.size() < 3)
        return -1;
    std::vector<char *> moves, keys, *into = nullptr;
    for (size_t i = 3; i < args.size(); i++) {
        if (!std::strcmp(args[i], "--moves"))
            into = &moves;
        else if (!std::strcmp(args[i], "--keys"))
            into = &keys;
        else if (into)
            into->push_back(args[i]);
        else
            return -1;
    }
    return render(g, args[1], args[2], w, h, moves, keys);
}

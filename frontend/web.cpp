/*
 * web.cpp: what the browser build does where emscripten's SDL 1.2 differs
 * from a real one: its surfaces live in canvases (pixels reach a canvas
 * only through an unlock), its file reading is a name lookup (SDL_ttf
 * needs a real stream), it saves no BMP, and the file system is memory
 * (saves and settings are mirrored into the browser's IndexedDB).
 */
#ifdef __EMSCRIPTEN__
#define ORVANIX_WEB_IMPL
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <emscripten.h>

#include "frontend.h"

#define DATA_DIR "/orvanix"
#define STORE_DIR "/persist"

/* ---------------------------------------------------------------------- */
/* Fonts: SDL_ttf reads through an SDL_RWops, which emscripten's SDL only
 * names; this one reads a file of the memory file system.               */

static long rw_seek(SDL_RWops *rw, long offset, int whence)
{
    FILE *f = (FILE *)rw->hidden.unknown.data1;
    if (std::fseek(f, offset, whence) != 0)
        return -1;
    return std::ftell(f);
}

static size_t rw_read(SDL_RWops *rw, void *ptr, size_t size, size_t n)
{
    return std::fread(ptr, size, n, (FILE *)rw->hidden.unknown.data1);
}

static size_t rw_write(SDL_RWops *, const void *, size_t, size_t)
{
    return 0;
}

static int rw_close(SDL_RWops *rw)
{
    std::fclose((FILE *)rw->hidden.unknown.data1);
    delete rw;
    return 0;
}

TTF_Font *web_open_font(const char *file, int ptsize)
{
    FILE *f = std::fopen(file, "rb");
    if (!f)
        return nullptr;
    SDL_RWops *rw = new SDL_RWops();
    rw->seek = rw_seek;
    rw->read = rw_read;
    rw->write = rw_write;
    rw->close = rw_close;
    rw->hidden.unknown.data1 = f;
    return TTF_OpenFontRW(rw, 1, ptsize);
}

/* SDL_ttf writes 0xAARRGGBB words straight into the pixels; a canvas
 * surface wants bytes R, G, B, A and gets them at the unlock. */
SDL_Surface *web_render_text(TTF_Font *font, const char *text, SDL_Color fg)
{
    SDL_Surface *src = TTF_RenderUTF8_Blended(font, text, fg);
    if (!src)
        return nullptr;
    SDL_Surface *dst = SDL_CreateRGBSurface(SDL_SWSURFACE, src->w, src->h, 32, 0, 0, 0, 0);
    if (dst) {
        SDL_LockSurface(dst);
        for (int y = 0; y < src->h; y++) {
            const Uint32 *s = (const Uint32 *)((const Uint8 *)src->pixels + y * src->pitch);
            Uint8 *d = (Uint8 *)dst->pixels + y * dst->pitch;
            for (int x = 0; x < src->w; x++) {
                Uint32 p = s[x];
                d[4 * x] = (Uint8)(p >> 16);
                d[4 * x + 1] = (Uint8)(p >> 8);
                d[4 * x + 2] = (Uint8)p;
                d[4 * x + 3] = (Uint8)(p >> 24);
            }
        }
        SDL_UnlockSurface(dst);
    }
    SDL_FreeSurface(src);
    return dst;
}

int web_blit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (!dstrect)
        return SDL_UpperBlit(src, srcrect, dst, dstrect);
    dstrect->w = (Uint16)(srcrect ? srcrect->w : src->w);
    dstrect->h = (Uint16)(srcrect ? srcrect->h : src->h);
    return SDL_UpperBlit(src, srcrect, dst, dstrect);
}

int web_num_joysticks(void)
{
    return EM_ASM_INT({
        var pads = navigator.getGamepads ? navigator.getGamepads() : [];
        var n = 0;
        for (var i = 0; i < pads.length; i++)
            if (pads[i])
                n++;
        return n;
    });
}

void web_pixels_to_canvas(SDL_Surface *s)
{
    /* A lock that does not copy the canvas in, then the unlock that copies
     * the pixels out. */
    EM_ASM({ Module['orvanixSDL'].defaults.copyOnLock = false; });
    SDL_LockSurface(s);
    SDL_UnlockSurface(s);
    EM_ASM({ Module['orvanixSDL'].defaults.copyOnLock = true; });
}

/* SDL_gfx's zoom asks for a surface's colour key through the SDL 1.3
 * call that emscripten's headers announce but its SDL lacks; it keeps no
 * colour keys at all. */
extern "C" int SDL_GetColorKey(SDL_Surface *, Uint32 *key)
{
    *key = 0;
    return -1;
}

/* ---------------------------------------------------------------------- */
/* The store.                                                             */

static bool store_ok = false;

bool web_store_ok(void)
{
    return store_ok;
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_store_failed(void)
{
    if (store_ok)
        std::printf("The browser refused to keep the saved files.\n");
    store_ok = false;
}

static void sync_store(void)
{
    EM_ASM({
        FS.syncfs(false, function(err) {
            if (err)
                Module._web_store_failed();
        });
    });
}

static bool copy_file(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[4096];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        ok = std::fwrite(buf, 1, n, out) == n;
    if (out && std::fclose(out) != 0)
        ok = false;
    std::fclose(in);
    return ok;
}

/* Files of the data directory itself (saves, settings, autosaves) are
 * kept; pictures and the like are not. */
static bool kept_name(const char *name)
{
    return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") &&
           std::strcmp(name, "..");
}

bool web_persist(const char *name)
{
    if (!kept_name(name))
        return true;
    if (!store_ok || !copy_file(name, std::string(STORE_DIR "/") + name))
        return false;
    sync_store();
    return true;
}

void web_forget(const char *name)
{
    if (!kept_name(name) || !store_ok)
        return;
    unlink((std::string(STORE_DIR "/") + name).c_str());
    sync_store();
}

void web_start(void)
{
    if (chdir(DATA_DIR) != 0) {
        std::printf("No data directory %s.\n", DATA_DIR);
        std::exit(1);
    }
    /* Screenshots go there before they download. */
    mkdir("screenshots", 0777);
    /* The page scales the picture: the program draws it once. */
    setenv("ORVANIX_SCALE", "1", 1);
    store_ok = EM_ASM_INT({ return Module.orvanixStoreReady ? 1 : 0; });
    if (!store_ok) {
        std::printf("No browser store: saves last until the page is left.\n");
        return;
    }
    DIR *d = opendir(STORE_DIR);
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        if (!kept_name(e->d_name))
            continue;
        std::string from = std::string(STORE_DIR "/") + e->d_name;
        struct stat st;
        if (stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            copy_file(from, e->d_name);
    }
    closedir(d);
}

/* ---------------------------------------------------------------------- */
/* Screenshots: written as a 24-bit BMP and handed to the browser as a
 * download.                                                              */

static void put16(std::vector<Uint8> &b, unsigned v)
{
    b.push_back((Uint8)v);
    b.push_back((Uint8)(v >> 8));
}

static void put32(std::vector<Uint8> &b, unsigned v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

bool web_save_bmp(SDL_Surface *s, const char *name)
{
    int w = s->w, h = s->h;
    int row = (w * 3 + 3) & ~3;
    std::vector<Uint8> b;
    b.reserve(54 + (size_t)row * h);
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + (unsigned)(row * h));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, (unsigned)w);
    put32(b, (unsigned)h);
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, (unsigned)(row * h));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    SDL_LockSurface(s);
    for (int y = h - 1; y >= 0; y--) {
        const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch;
        for (int x = 0; x < w; x++) {
            b.push_back(p[4 * x + 2]);
            b.push_back(p[4 * x + 1]);
            b.push_back(p[4 * x]);
        }
        for (int i = w * 3; i < row; i++)
            b.push_back(0);
    }
    SDL_UnlockSurface(s);
    FILE *f = std::fopen(name, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        return false;
    EM_ASM({
        var name = UTF8ToString($0);
        var data = FS.readFile(name);
        var url = URL.createObjectURL(new Blob([data], {type: 'image/bmp'}));
        var a = document.createElement('a');
        a.href = url;
        a.download = name.split('/').pop();
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
    }, name);
    return true;
}

/* ---------------------------------------------------------------------- */
/* For the page's test: what is on screen.                                */

static frontend *web_fe = nullptr;

void web_set_frontend(frontend *fe)
{
    web_fe = fe;
}

/* The position in the game's text form (empty where it has none). */
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_game_text(void)
{
    static std::string text;
    text.clear();
    if (web_fe && web_fe->me && current_screen == SCREEN_GAME) {
        char *t = midend_text_format(web_fe->me);
        if (t)
            text = t;
        sfree(t);
    }
    return text.c_str();
}

/* "x y w h" of the board on the 320x240 screen. */
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_game_area(void)
{
    static char buf[64];
    if (!web_fe)
        return "";
    std::snprintf(buf, sizeof(buf), "%d %d %d %d", web_fe->ox - web_fe->view_x,
                  web_fe->oy - web_fe->view_y, web_fe->area_w, web_fe->area_h);
    return buf;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *web_status_text(void)
{
    const char *t = last_status_text();
    return t ? t : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *web_game_status_text(void)
{
    const char *t = game_status_text();
    return t ? t : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_current_screen(void)
{
    return current_screen;
}

/* The game draws on the 640x480 surface shown halved. */
extern "C" EMSCRIPTEN_KEEPALIVE int web_large_screen(void)
{
    return screen != real_screen;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_current_game(void)
{
    return current_game_index;
}

/* The game list's names, one a line. */
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_game_names(void)
{
    static std::string names;
    names.clear();
    for (int i = 0; i < menu_gamecount; i++) {
        names += menu_gamelist[i]->name;
        names += '\n';
    }
    return names.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *web_game_name(void)
{
    return current_screen == SCREEN_GAME && this_game.name ? this_game.name : "";
}
#endif

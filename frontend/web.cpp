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
#include <algorithm>
#include <dirent.h>
#include <map>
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

/* ---------------------------------------------------------------------- */
/* Locking. Emscripten's SDL copies the whole canvas into the pixels at
 * every lock and back at every unlock; reading a canvas back is slow, and
 * the front end unlocks and locks around every text it draws. Surfaces
 * the front end locks stay locked for emscripten instead, and the two
 * copies are kept in step here: an unlock puts the pixels on the canvas
 * (when they may have changed), a lock reads back only the part of the
 * canvas that blits and fills have changed since.                       */

namespace {
struct surface_sync {
    bool pixels_changed; /* locked since the pixels last reached the canvas */
    int x0, y0, x1, y1;  /* canvas changed here since the last read (x0 >= x1: nowhere) */
};
std::map<SDL_Surface *, surface_sync> synced;

void push_pixels(SDL_Surface *s)
{
    EM_ASM({
        var sd = Module['orvanixSDL'].surfaces[$0];
        if (!sd.image)
            sd.image = sd.ctx.createImageData(sd.width, sd.height);
        var n = sd.width * sd.height * 4;
        var data = sd.image.data;
        data.set(HEAPU8.subarray(sd.buffer, sd.buffer + n));
        if ($1)
            for (var i = 3; i < n; i += 4)
                data[i] = 255; /* the screen is opaque */
        sd.ctx.putImageData(sd.image, 0, 0);
    }, s, s == SDL_GetVideoSurface());
}

void pull_canvas(SDL_Surface *s, int x0, int y0, int x1, int y1)
{
    EM_ASM({
        var sd = Module['orvanixSDL'].surfaces[$0];
        var x = $1;
        var y = $2;
        var w = $3 - $1;
        var h = $4 - $2;
        var d = sd.ctx.getImageData(x, y, w, h).data;
        for (var r = 0; r < h; r++)
            HEAPU8.set(d.subarray(r * w * 4, (r + 1) * w * 4),
                       sd.buffer + ((y + r) * sd.width + x) * 4);
    }, s, x0, y0, x1, y1);
}

void canvas_changed(SDL_Surface *s, const SDL_Rect *r)
{
    auto it = synced.find(s);
    if (it == synced.end())
        return;
    surface_sync &st = it->second;
    int x0 = r ? r->x : 0, y0 = r ? r->y : 0;
    int x1 = r ? r->x + r->w : s->w, y1 = r ? r->y + r->h : s->h;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > s->w ? s->w : x1;
    y1 = y1 > s->h ? s->h : y1;
    if (x0 >= x1 || y0 >= y1)
        return;
    if (st.x0 >= st.x1) {
        st.x0 = x0, st.y0 = y0, st.x1 = x1, st.y1 = y1;
        return;
    }
    st.x0 = std::min(st.x0, x0);
    st.y0 = std::min(st.y0, y0);
    st.x1 = std::max(st.x1, x1);
    st.y1 = std::max(st.y1, y1);
}

/* Before a canvas operation: the canvas has what the pixels have. */
void canvas_up_to_date(SDL_Surface *s)
{
    auto it = synced.find(s);
    if (it != synced.end() && it->second.pixels_changed) {
        push_pixels(s);
        it->second.pixels_changed = false;
    }
}
} // namespace

void web_lock_surface(SDL_Surface *s)
{
    auto it = synced.find(s);
    if (it == synced.end()) {
        /* The first lock is emscripten's own (the whole canvas read). */
        SDL_LockSurface(s);
        synced[s] = surface_sync{true, 0, 0, 0, 0};
        return;
    }
    surface_sync &st = it->second;
    if (st.x0 < st.x1)
        pull_canvas(s, st.x0, st.y0, st.x1, st.y1);
    st.x0 = st.x1 = 0;
    st.pixels_changed = true;
}

void web_unlock_surface(SDL_Surface *s)
{
    canvas_up_to_date(s);
}

void web_free_surface(SDL_Surface *s)
{
    if (s)
        synced.erase(s);
    SDL_FreeSurface(s);
}

/* Emscripten keeps a surface's clip rectangle in JavaScript and leaves the
 * record's at the page canvas's size; SDL_gfx and SDL_ttf's callers read
 * the record's. Both are set here. */
static void set_record_clip(SDL_Surface *s, const SDL_Rect *r)
{
    int x0 = 0, y0 = 0, x1 = s->w, y1 = s->h;
    if (r) {
        x0 = std::max(x0, (int)r->x);
        y0 = std::max(y0, (int)r->y);
        x1 = std::min(x1, (int)r->x + (int)r->w);
        y1 = std::min(y1, (int)r->y + (int)r->h);
    }
    s->clip_rect.x = x0;
    s->clip_rect.y = y0;
    s->clip_rect.w = x1 > x0 ? x1 - x0 : 0;
    s->clip_rect.h = y1 > y0 ? y1 - y0 : 0;
}

SDL_bool web_set_clip_rect(SDL_Surface *s, const SDL_Rect *r)
{
    SDL_SetClipRect(s, r);
    set_record_clip(s, r);
    return SDL_TRUE;
}

SDL_Surface *web_create_surface(Uint32 flags, int w, int h, int depth, Uint32 rmask,
                                Uint32 gmask, Uint32 bmask, Uint32 amask)
{
    SDL_Surface *s = SDL_CreateRGBSurface(flags, w, h, depth, rmask, gmask, bmask, amask);
    if (s)
        set_record_clip(s, nullptr);
    return s;
}

int web_fill(SDL_Surface *dst, SDL_Rect *r, Uint32 colour)
{
    canvas_up_to_date(dst);
    /* Emscripten fills only what it thinks unlocked. */
    int locked = EM_ASM_INT({
        var sd = Module['orvanixSDL'].surfaces[$0];
        var l = sd.locked;
        sd.locked = 0;
        return l;
    }, dst);
    int ret = SDL_FillRect(dst, r, colour);
    EM_ASM({ Module['orvanixSDL'].surfaces[$0].locked = $1; }, dst, locked);
    canvas_changed(dst, r);
    return ret;
}

int web_blit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    canvas_up_to_date(src);
    canvas_up_to_date(dst);
    int ret;
    if (!dstrect) {
        ret = SDL_UpperBlit(src, srcrect, dst, dstrect);
        SDL_Rect all = {0, 0, (Uint16)(srcrect ? srcrect->w : src->w),
                        (Uint16)(srcrect ? srcrect->h : src->h)};
        canvas_changed(dst, &all);
        return ret;
    }
    SDL_Rect wanted = *dstrect;
    wanted.w = (Uint16)(srcrect ? srcrect->w : src->w);
    wanted.h = (Uint16)(srcrect ? srcrect->h : src->h);
    *dstrect = wanted;
    ret = SDL_UpperBlit(src, srcrect, dst, dstrect);
    canvas_changed(dst, &wanted);
    return ret;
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
    /* The pixels as the canvas has them. */
    bool managed = synced.count(s) > 0;
    if (managed)
        web_lock_surface(s);
    else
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
    if (!managed)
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

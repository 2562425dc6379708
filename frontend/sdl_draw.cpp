/*
 * sdl_draw.cpp: the drawing operations games reach through the drawing
 * layer, on a 16-bit SDL surface with SDL_gfx and SDL_ttf, and the front
 * end's own drawing: palette, text with its font cache, status text,
 * presentation and surface locking.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>

#include <SDL_gfxPrimitives.h>
#include <SDL_rotozoom.h>

#include "frontend.h"

// Font paths are relative, so the fonts are found only when the program runs from the directory
// that holds the fonts folder.
#define FIXED_FONT_FILE "fonts/DejaVuSansMono-Bold.ttf"
#define VARIABLE_FONT_FILE "fonts/DejaVuSansCondensed-Bold.ttf"

// A patch of the drawing surface kept for later restoring. The pixmap stays null until the first
// save, and x and y hold the place of the last save in game coordinates, before the fe->ox and
// fe->oy offset is added.
struct blitter {
    SDL_Surface *pixmap;
    int w, h;
    int x, y;
};

/* ---------------------------------------------------------------------- */
/* Locking and presentation.                                              */

void lock_surface(SDL_Surface *s)
{
#ifdef __EMSCRIPTEN__
    if (s)
        web_lock_surface(s);
    return;
#endif
    if (s && SDL_MUSTLOCK(s) && SDL_LockSurface(s) < 0) {
        std::printf("Error locking SDL Surface.\n");
        std::fflush(stdout);
        std::exit(1);
    }
}

void unlock_surface(SDL_Surface *s)
{
#ifdef __EMSCRIPTEN__
    if (s)
        web_unlock_surface(s);
    return;
#endif
    if (s && SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
}

/* Copies a rectangle of the display picture onto the enlarged window,
 * every pixel becoming a display_scale x display_scale block. */
static void scale_to_display(int x, int y, int w, int h)
{
    int s = display_scale;
    int bpp = real_screen->format->BytesPerPixel;
    if (bpp != 2 || display->format->BytesPerPixel != 2) {
        /* Formats differ (should not happen): let SDL convert, unscaled. */
        SDL_Rect r = {(Sint16)x, (Sint16)y, (Uint16)w, (Uint16)h};
        SDL_Rect d = {(Sint16)(x * s), (Sint16)(y * s), 0, 0};
        SDL_BlitSurface(real_screen, &r, display, &d);
        return;
    }
    lock_surface(display);
    for (int row = y; row < y + h; row++) {
        // Pitch is in bytes and may exceed the width times two, so rows are found through byte
        // pointers and only then treated as 16-bit pixels.
        const Uint16 *src = (const Uint16 *)((const Uint8 *)real_screen->pixels +
                                             row * real_screen->pitch) + x;
        Uint16 *dst0 = (Uint16 *)((Uint8 *)display->pixels +
                                  row * s * display->pitch) + x * s;
        Uint16 *dst = dst0;
        for (int col = 0; col < w; col++)
            for (int k = 0; k < s; k++)
                *dst++ = src[col];
        // The first enlarged row is built pixel by pixel and then copied to the s - 1 rows below
        // it. At scale 3, source pixel (10, 4) fills columns 30 to 32 of rows 12 to 14.
        for (int k = 1; k < s; k++)
            std::memcpy((Uint8 *)dst0 + k * display->pitch, dst0,
                        (size_t)(w * s) * 2);
    }
    unlock_surface(display);
}

// Shows part of real_screen, given in its own unscaled coordinates, whether or not an enlarged
// window is in use. The surface is unlocked for the transfer and locked again before returning, so
// callers can go on drawing.
void present_rect(int x, int y, int w, int h)
{
    if (!real_screen)
        return;
    // SDL_UpdateRect does no clipping of its own, so the rectangle must be cut to the surface
    // first. Moving the left edge to 0 also takes the hidden part off the width: x = -5, w = 20
    // becomes x = 0, w = 15.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > real_screen->w)
        w = real_screen->w - x;
    if (y + h > real_screen->h)
        h = real_screen->h - y;
    // An empty rectangle must stop here, since SDL_UpdateRect with all four values zero updates
    // the entire screen.
    if (w <= 0 || h <= 0)
        return;
    if (display_scale <= 1 || !display || display == real_screen) {
        unlock_surface(real_screen);
        SDL_UpdateRect(real_screen, x, y, (Uint32)w, (Uint32)h);
        lock_surface(real_screen);
        return;
    }
    unlock_surface(real_screen);
    scale_to_display(x, y, w, h);
    SDL_UpdateRect(display, x * display_scale, y * display_scale,
                   (Uint32)(w * display_scale), (Uint32)(h * display_scale));
    lock_surface(real_screen);
}

/* SDL_UpdateRect of the drawing surface: only the display picture is on
 * the screen; the 640x480 surface reaches it in sdl_end_draw. */
static void update_surface_rect(frontend *fe, int x, int y, int w, int h)
{
    if (fe->surface == real_screen)
        present_rect(x, y, w, h);
}

/* ---------------------------------------------------------------------- */
/* Palette.                                                               */

static SDL_Color palette_colour(frontend *fe, int colour)
{
    // An index outside the palette, including the -1 that marks a colour not found, gives black
    // instead of reading past the array.
    if (colour >= 0 && colour < fe->ncolours)
        return fe->colours[colour];
    SDL_Color black = {0, 0, 0, 0};
    return black;
}

static Uint32 map_colour(frontend *fe, int colour)
{
    SDL_Color c = palette_colour(fe, colour);
    return SDL_MapRGB(fe->surface->format, c.r, c.g, c.b);
}

/* Where the game draws: the canvas of the zoomed view, else the screen. */
static SDL_Surface *target(frontend *fe)
{
    return fe->canvas ? fe->canvas : fe->surface;
}

// Replaces the front end's palette with the current game's colours, and makes sure it also holds a
// pure white and a pure black for the front end's own text. Game colours keep their indices,
// because the extra entries go only at the end.
void build_game_palette(frontend *fe)
{
    int n = 0;
    float *f = midend_colours(fe->me, &n);
    sfree(fe->colours);
    // Two spare slots, since a game may supply neither white nor black and both are then appended
    // below.
    fe->colours = snewn(n + 2, SDL_Color);
    fe->ncolours = n;
    fe->white_colour = fe->black_colour = -1;
    for (int i = 0; i < n; i++) {
        SDL_Color c;
        // Each component arrives as a float from 0 to 1 and is truncated, not rounded: 0.5 gives
        // 127.5 and is stored as 127. Only a colour that comes out as exactly 0, 0, 0 or 255, 255,
        // 255 counts as black or white below, and the first match is kept.
        c.r = (Uint8)(int)(255 * f[3 * i]);
        c.g = (Uint8)(int)(255 * f[3 * i + 1]);
        c.b = (Uint8)(int)(255 * f[3 * i + 2]);
        c.unused = 0;
        fe->colours[i] = c;
        if (fe->black_colour < 0 && c.r == 0 && c.g == 0 && c.b == 0)
            fe->black_colour = i;
        if (fe->white_colour < 0 && c.r == 255 && c.g == 255 && c.b == 255)
            fe->white_colour = i;
    }
    if (fe->white_colour < 0) {
        SDL_Color w = {255, 255, 255, 0};
        fe->colours[fe->ncolours] = w;
        // ncolours grows with the append, so palette_colour accepts the new index and a black
        // added next takes the slot after it.
        fe->white_colour = fe->ncolours++;
    }
    if (fe->black_colour < 0) {
        SDL_Color b = {0, 0, 0, 0};
        fe->colours[fe->ncolours] = b;
        fe->black_colour = fe->ncolours++;
    }
    fe->background_colour = 0;
    sfree(f);
}

// Swaps in the fixed three-colour palette of the game list. The old array is freed, so colour
// indices taken from the previous palette no longer mean the same thing.
void set_gamelist_palette(frontend *fe)
{
    sfree(fe->colours);
    fe->colours = snewn(3, SDL_Color);
    SDL_Color grey = {191, 191, 191, 0}, white = {255, 255, 255, 0},
              black = {0, 0, 0, 0};
    fe->colours[0] = grey;
    fe->colours[1] = white;
    fe->colours[2] = black;
    fe->ncolours = 3;
    fe->background_colour = 0;
    fe->white_colour = 1;
    fe->black_colour = 2;
}

static void forget_status_pixels(void);
static void refresh_status_box(frontend *fe);
static bool showing_message = false; /* a front-end message is up */

/* ---------------------------------------------------------------------- */
/* Clipping and filling.                                                  */

void clip_to_screen(frontend *fe)
{
    fe->clip.x = 0;
    fe->clip.y = 0;
    fe->clip.w = (Uint16)screen_width;
    fe->clip.h = (Uint16)screen_height;
    SDL_SetClipRect(fe->surface, &fe->clip);
}

void clip_to_game_area(frontend *fe)
{
    fe->clip.x = (Sint16)fe->ox;
    fe->clip.y = (Sint16)fe->oy;
    fe->clip.w = (Uint16)(fe->area_w > 0 ? fe->area_w : 0);
    fe->clip.h = (Uint16)(fe->area_h > 0 ? fe->area_h : 0);
    SDL_SetClipRect(target(fe), &fe->clip);
    if (fe->canvas)
        SDL_SetClipRect(fe->surface, nullptr); /* the view covers it all */
}

void fill_screen(frontend *fe, int colour)
{
    /* The status text goes with everything else. */
    forget_status_pixels();
    showing_message = false;
    fe->status_w = fe->status_h = 0;
    clip_to_screen(fe);
    unlock_surface(fe->surface);
    SDL_FillRect(fe->surface, nullptr, map_colour(fe, colour));
    lock_surface(fe->surface);
    if (fe->canvas) {
        SDL_SetClipRect(fe->canvas, nullptr);
        SDL_FillRect(fe->canvas, nullptr, map_colour(fe, colour));
    }
}

/* ---------------------------------------------------------------------- */
/* Text.                                                                  */

int find_and_cache_font(frontend *fe, int fonttype, int size)
{
    // Returns an index, not a pointer, because adding a font may move the whole array. Type and
    // size together form the key, so each pair is opened once and reused until free_font_cache.
    for (int i = 0; i < fe->nfonts; i++)
        if (fe->fonts[i].type == fonttype && fe->fonts[i].size == size)
            return i;
    fe->fonts = sresize(fe->fonts, fe->nfonts + 1, font_cache_entry);
    font_cache_entry *e = &fe->fonts[fe->nfonts];
    e->type = fonttype;
    e->size = size;
    e->font = TTF_OpenFont(fonttype == FONT_FIXED ? FIXED_FONT_FILE
                                                  : VARIABLE_FONT_FILE, size);
    if (!e->font) {
        std::printf("Error loading TTF font: %s\nMake sure %s and %s\n"
                    "are in the same folder as the program.\n",
                    SDL_GetError(), FIXED_FONT_FILE, VARIABLE_FONT_FILE);
        cleanup_and_exit(fe, 1);
    }
    // The entry is counted only after its font has opened, so a failed load never becomes part of
    // the cache.
    return fe->nfonts++;
}

// Closes every cached font and leaves an empty cache that can be filled again. Indices from
// find_and_cache_font are invalid after this, and SDL_ttf needs it to happen before TTF_Quit.
void free_font_cache(frontend *fe)
{
    for (int i = 0; i < fe->nfonts; i++)
        if (fe->fonts[i].font)
            TTF_CloseFont(fe->fonts[i].font);
    sfree(fe->fonts);
    fe->fonts = nullptr;
    fe->nfonts = 0;
}

static void draw_text_on(frontend *fe, SDL_Surface *dest, int x, int y,
                         int fonttype, int fontsize, int align, int colour,
                         const char *text)
{
    if (!text || !*text)
        return;
    int idx = find_and_cache_font(fe, fonttype, fontsize);
    TTF_Font *font = fe->fonts[idx].font;
    int w, h;
    if (TTF_SizeUTF8(font, text, &w, &h) < 0) {
        std::printf("Error getting size of font text: %s\n", SDL_GetError());
        cleanup_and_exit(fe, 1);
    }
    int top = (align & ALIGN_VCENTRE) ? y - h / 2 : y - h;
    int left = x;
    if (align & ALIGN_HCENTRE)
        left = x - w / 2;
    else if (align & ALIGN_HRIGHT)
        left = x - w;
    SDL_Surface *rendered = TTF_RenderUTF8_Blended(font, text,
                                                   palette_colour(fe, colour));
    if (!rendered) {
        std::printf("Error rendering font text: %s\n", SDL_GetError());
        cleanup_and_exit(fe, 1);
    }
    SDL_Rect dst = {(Sint16)left, (Sint16)top, 0, 0};
    unlock_surface(dest);
    SDL_BlitSurface(rendered, nullptr, dest, &dst);
    lock_surface(dest);
    SDL_FreeSurface(rendered);
}

void sdl_actual_draw_text(frontend *fe, int x, int y, int fonttype,
                          int fontsize, int align, int colour,
                          const char *text)
{
    draw_text_on(fe, fe->surface, x, y, fonttype, fontsize, align, colour, text);
}

/* ---------------------------------------------------------------------- */
/* The drawing table.                                                     */

static inline bool in_screen(frontend *fe, int x, int y)
{
    SDL_Surface *t = target(fe);
    int w = fe->canvas ? t->w : screen_width, h = fe->canvas ? t->h : screen_height;
    return x >= 0 && x <= w && y >= 0 && y <= h;
}

static inline Sint16 s16(long v)
{
    // SDL_gfx and SDL_Rect take 16-bit coordinates. Clamping keeps a far-off point on its own
    // side: 40000 becomes 32767, where a plain cast would wrap it to -25536.
    return (Sint16)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void sdl_draw_text(void *handle, int x, int y, int fonttype, int fontsize,
                   int align, int colour, const char *text)
{
    frontend *fe = (frontend *)handle;
    draw_text_on(fe, target(fe), x + fe->ox, y + fe->oy, fonttype, fontsize,
                 align, colour, text);
}

void sdl_draw_rect(void *handle, int x, int y, int w, int h, int colour)
{
    frontend *fe = (frontend *)handle;
    long x1 = (long)x + fe->ox, y1 = (long)y + fe->oy;
    if (!in_screen(fe, (int)x1, (int)y1) || w <= 0 || h <= 0)
        return;
    SDL_Color c = palette_colour(fe, colour);
    boxRGBA(target(fe), s16(x1), s16(y1), s16(x1 + w - 1), s16(y1 + h - 1),
            c.r, c.g, c.b, 255);
}

void sdl_draw_line(void *handle, int x1, int y1, int x2, int y2, int colour)
{
    frontend *fe = (frontend *)handle;
    long ax = (long)x1 + fe->ox, ay = (long)y1 + fe->oy;
    long bx = (long)x2 + fe->ox, by = (long)y2 + fe->oy;
    if (!in_screen(fe, (int)ax, (int)ay) || !in_screen(fe, (int)bx, (int)by))
        return;
    SDL_Color c = palette_colour(fe, colour);
    aalineRGBA(target(fe), s16(ax), s16(ay), s16(bx), s16(by), c.r, c.g, c.b,
               255);
}

void sdl_draw_poly(void *handle, const int *coords, int npoints,
                   int fillcolour, int outlinecolour)
{
    frontend *fe = (frontend *)handle;
    if (npoints < 1)
        return;
    Sint16 *vx = snewn(npoints, Sint16);
    Sint16 *vy = snewn(npoints, Sint16);
    for (int i = 0; i < npoints; i++) {
        vx[i] = s16((long)coords[2 * i] + fe->ox);
        vy[i] = s16((long)coords[2 * i + 1] + fe->oy);
    }
    if (fillcolour >= 0) {
        SDL_Color c = palette_colour(fe, fillcolour);
        filledPolygonRGBA(target(fe), vx, vy, npoints, c.r, c.g, c.b, 255);
    }
    if (outlinecolour >= 0) {
        SDL_Color c = palette_colour(fe, outlinecolour);
        aapolygonRGBA(target(fe), vx, vy, npoints, c.r, c.g, c.b, 255);
    }
    sfree(vx);
    sfree(vy);
}

void sdl_draw_circle(void *handle, int cx, int cy, int radius, int fillcolour,
                     int outlinecolour)
{
    frontend *fe = (frontend *)handle;
    if (!in_screen(fe, cx, cy))
        return;
    Sint16 x = s16((long)cx + fe->ox), y = s16((long)cy + fe->oy),
           r = s16(radius);
    if (fillcolour >= 0) {
        SDL_Color c = palette_colour(fe, fillcolour);
        filledCircleRGBA(target(fe), x, y, r, c.r, c.g, c.b, 255);
    }
    if (outlinecolour >= 0) {
        SDL_Color c = palette_colour(fe, outlinecolour);
        circleRGBA(target(fe), x, y, r, c.r, c.g, c.b, 255);
    }
}

void sdl_draw_update(void *handle, int x, int y, int w, int h)
{
    frontend *fe = (frontend *)handle;
    long xs = (long)x + fe->ox, ys = (long)y + fe->oy;
    if (fe->canvas) {
        /* The whole view goes to the screen at the end of the batch: only
         * where the game drew is kept, for following the cursor. */
        if (w <= 0 || h <= 0)
            return;
        if (fe->upd_x0 > fe->upd_x1) {
            fe->upd_x0 = (int)xs;
            fe->upd_y0 = (int)ys;
            fe->upd_x1 = (int)xs + w - 1;
            fe->upd_y1 = (int)ys + h - 1;
        } else {
            fe->upd_x0 = xs < fe->upd_x0 ? (int)xs : fe->upd_x0;
            fe->upd_y0 = ys < fe->upd_y0 ? (int)ys : fe->upd_y0;
            fe->upd_x1 = xs + w - 1 > fe->upd_x1 ? (int)xs + w - 1 : fe->upd_x1;
            fe->upd_y1 = ys + h - 1 > fe->upd_y1 ? (int)ys + h - 1 : fe->upd_y1;
        }
        return;
    }
    if (xs < 0)
        xs = 0;
    if (xs > screen_width)
        xs = screen_width;
    if (ys < 0)
        ys = 0;
    if (ys > screen_height)
        ys = screen_height;
    long ws = w, hs = h;
    if (xs + ws > screen_width)
        ws = screen_width - xs;
    if (ys + hs > screen_height)
        hs = screen_height - ys;
    if (ws <= 0 || hs <= 0)
        return;
    update_surface_rect(fe, (int)xs, (int)ys, (int)ws, (int)hs);
}

void sdl_clip(void *handle, int x, int y, int w, int h)
{
    frontend *fe = (frontend *)handle;
    fe->clip.x = s16((long)x + fe->ox);
    fe->clip.y = s16((long)y + fe->oy);
    fe->clip.w = (Uint16)(w < 0 ? 0 : w > 65535 ? 65535 : w);
    fe->clip.h = (Uint16)(h < 0 ? 0 : h > 65535 ? 65535 : h);
    SDL_SetClipRect(target(fe), &fe->clip);
}

void sdl_unclip(void *handle)
{
    // Unclipping goes back to the game area, not the full screen, so a game still cannot draw over
    // the space around it.
    clip_to_game_area((frontend *)handle);
}

void sdl_start_draw(void *handle)
{
    (void)handle;
}

// The exact masks matter, not just the 16-bit depth: halve_rgb565 relies on where each field sits,
// and a 5-5-5 surface would come out with mixed colours.
static bool is_rgb565(const SDL_PixelFormat *f)
{
    return f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 &&
           f->Bmask == 0x001F;
}

/* Halves a 5-6-5 surface onto another, each pixel the rounded mean of a
 * 2x2 block. Every frame of the doubled-resolution mode goes through here,
 * so it works on the pixels in place: a general zoom converts the whole
 * picture to 32 bits and back, several times the cost of the game's own
 * drawing. Each pixel is spread to 32 bits with gaps between the fields,
 * so that four can be added at once without a field overflowing. */
static void halve_rgb565(SDL_Surface *src, SDL_Surface *dst)
{
    const Uint32 spread = 0x07E0F81F; /* green high, red and blue low */
    const Uint32 half_unit = 2u << 21 | 2u << 11 | 2u; /* rounds each mean */
    // The smaller of the two sizes is used, so neither surface is overrun; an odd last column or
    // row of the source is left out.
    int w = src->w / 2 < dst->w ? src->w / 2 : dst->w;
    int h = src->h / 2 < dst->h ? src->h / 2 : dst->h;
    lock_surface(src);
    lock_surface(dst);
    for (int y = 0; y < h; y++) {
        const Uint16 *a = (const Uint16 *)((const Uint8 *)src->pixels +
                                           (2 * y) * src->pitch);
        const Uint16 *b = (const Uint16 *)((const Uint8 *)a + src->pitch);
        Uint16 *d = (Uint16 *)((Uint8 *)dst->pixels + y * dst->pitch);
        for (int x = 0; x < w; x++) {
            Uint32 p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
            // Blue sits at bits 0 to 4, red at 11 to 15 and green at 21 to 26. Four values add at
            // most two bits to a field, which fit in the gaps. Blues of 1, 2, 2 and 2 sum to 7,
            // plus 2 makes 9, and 9 >> 2 gives 2.
            Uint32 sum = ((p0 | p0 << 16) & spread) + ((p1 | p1 << 16) & spread) +
                         ((p2 | p2 << 16) & spread) + ((p3 | p3 << 16) & spread) +
                         half_unit;
            // The shift pushes each field's two remainder bits into the gap below it, and the mask
            // removes them. Folding the upper half down then puts green back between red and blue.
            Uint32 v = (sum >> 2) & spread;
            d[x] = (Uint16)(v | v >> 16);
        }
    }
    unlock_surface(dst);
    unlock_surface(src);
}

static bool game_line_place(frontend *fe);

/* The window of the canvas the view shows, onto the drawing surface. */
static void blit_view(frontend *fe)
{
    SDL_Rect saved;
    SDL_GetClipRect(fe->surface, &saved);
    SDL_SetClipRect(fe->surface, nullptr);
    SDL_Rect src = {(Sint16)fe->view_x, (Sint16)fe->view_y,
                    (Uint16)screen_width, (Uint16)screen_height};
    SDL_Rect dst = {0, 0, 0, 0};
    unlock_surface(fe->surface);
    SDL_BlitSurface(fe->canvas, &src, fe->surface, &dst);
    lock_surface(fe->surface);
    SDL_SetClipRect(fe->surface, &saved);
}

void show_view(frontend *fe)
{
    sdl_end_draw(fe);
}

void sdl_end_draw(void *handle)
{
    frontend *fe = (frontend *)handle;
    /* The status line is on the screen, over the view: it is blended on
     * again below once the view has covered it. */
    if (fe->canvas && game_line_place(fe))
        blit_view(fe);
    refresh_status_box(fe);
    if (!real_screen)
        return; /* no display (the command-line renderer) */
    if (screen != real_screen) {
        unlock_surface(screen);
        if (is_rgb565(screen->format) && is_rgb565(real_screen->format)) {
            halve_rgb565(screen, real_screen);
        } else {
            SDL_Surface *half = zoom_surface(screen, 0.5);
            if (half) {
                /* No blit to a locked surface. */
                unlock_surface(real_screen);
                SDL_BlitSurface(half, nullptr, real_screen, nullptr);
                lock_surface(real_screen);
                SDL_FreeSurface(half);
            }
        }
        lock_surface(screen);
        present_rect(0, 0, real_screen->w, real_screen->h);
        return;
    }
    (void)fe;
    present_rect(0, 0, real_screen->w, real_screen->h);
}

/*
 * The status line. The game's own line (which stays until the game changes
 * it) comes first; a short message of the front end (which fades) goes on
 * the line below it, so neither waits for nor hides the other. Both are
 * blended onto whatever lies in the top-left corner.
 *
 * The pixels beneath the box before the text went on, and the same box
 * right after, are kept: the text is taken out again by putting back the
 * first wherever the screen still shows the second. When a game's drawing
 * has touched the box, it is blended on again at the end of the batch, so
 * nothing a game draws covers or cuts the line.
 */
static char game_status[256];
static char message[256];
static SDL_Surface *status_under = nullptr, *status_over = nullptr;
enum { MAX_STATUS_LINES = 2 };
static SDL_Surface *status_lines[MAX_STATUS_LINES];
static int status_line_y[MAX_STATUS_LINES];
static int status_nlines = 0;

static void forget_status_pixels(void)
{
    if (status_under)
        SDL_FreeSurface(status_under);
    if (status_over)
        SDL_FreeSurface(status_over);
    status_under = status_over = nullptr;
    for (int i = 0; i < status_nlines; i++)
        SDL_FreeSurface(status_lines[i]);
    status_nlines = 0;
}

// Copies the top-left w x h pixels into a new surface that the caller must free, or returns null
// if it can't be created. The copy takes the source's depth and masks, which lets
// surface_without_status compare raw pixel values.
static SDL_Surface *copy_box(SDL_Surface *from, int w, int h)
{
    SDL_PixelFormat *f = from->format;
    SDL_Surface *box = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h,
                                            f->BitsPerPixel, f->Rmask,
                                            f->Gmask, f->Bmask, f->Amask);
    if (!box)
        return nullptr;
    SDL_Rect src = {0, 0, (Uint16)w, (Uint16)h};
    SDL_BlitSurface(from, &src, box, nullptr);
    return box;
}

static bool game_line_place(frontend *fe)
{
    return !fe_get(fe->in_menu) && current_screen == SCREEN_GAME;
}

const char *last_status_text(void)
{
    if (showing_message && message[0])
        return message;
    if (status_nlines > 0)
        return game_status;
    return "";
}

const char *game_status_text(void)
{
    return game_status;
}

bool status_message_showing(frontend *fe)
{
    // The flag counts only while a text box is recorded as being on screen.
    return showing_message && (fe->status_w || fe->status_h);
}

/* Puts back the ground in `dst` wherever it still shows the text; false
 * when the kept pixels cannot say (none kept, another pixel format). */
static bool take_out_status(SDL_Surface *dst)
{
    if (!status_under || !status_over ||
        dst->format->BytesPerPixel != status_over->format->BytesPerPixel ||
        dst->w < status_over->w || dst->h < status_over->h)
        return false;
    int bpp = dst->format->BytesPerPixel;
    int w = status_over->w, h = status_over->h;
    SDL_LockSurface(dst);
    SDL_LockSurface(status_under);
    SDL_LockSurface(status_over);
    for (int y = 0; y < h; y++) {
        Uint8 *c = (Uint8 *)dst->pixels + y * dst->pitch;
        const Uint8 *u = (const Uint8 *)status_under->pixels + y * status_under->pitch;
        const Uint8 *o = (const Uint8 *)status_over->pixels + y * status_over->pitch;
        for (int x = 0; x < w * bpp; x += bpp)
            if (!std::memcmp(c + x, o + x, (size_t)bpp)) /* not drawn over since */
                std::memcpy(c + x, u + x, (size_t)bpp);
    }
    SDL_UnlockSurface(status_over);
    SDL_UnlockSurface(status_under);
    SDL_UnlockSurface(dst);
    return true;
}

/* Whether the screen's box still holds exactly what the text left. */
static bool status_box_intact(SDL_Surface *s)
{
    if (!status_over || s->format->BytesPerPixel != status_over->format->BytesPerPixel)
        return true;
    int bpp = s->format->BytesPerPixel;
    int w = status_over->w, h = status_over->h;
    bool same = true;
    SDL_LockSurface(s);
    SDL_LockSurface(status_over);
    for (int y = 0; y < h && same; y++)
        same = !std::memcmp((const Uint8 *)s->pixels + y * s->pitch,
                            (const Uint8 *)status_over->pixels + y * status_over->pitch,
                            (size_t)(w * bpp));
    SDL_UnlockSurface(status_over);
    SDL_UnlockSurface(s);
    return same;
}

/* Blends the rendered lines onto the ground now on screen, keeping the
 * ground and the result. The surface is unlocked. */
static void blend_status_lines(frontend *fe)
{
    int bw = fe->status_w < fe->surface->w ? fe->status_w : fe->surface->w;
    int bh = fe->status_h < fe->surface->h ? fe->status_h : fe->surface->h;
    if (status_under)
        SDL_FreeSurface(status_under);
    if (status_over)
        SDL_FreeSurface(status_over);
    status_under = copy_box(fe->surface, bw, bh);
    for (int i = 0; i < status_nlines; i++) {
        SDL_Rect dst = {0, (Sint16)status_line_y[i], 0, 0};
        if (SDL_BlitSurface(status_lines[i], nullptr, fe->surface, &dst) < 0) {
            std::printf("Error blitting text surface to screen: %s\n",
                        SDL_GetError());
            cleanup_and_exit(fe, 1);
        }
    }
    status_over = copy_box(fe->surface, bw, bh);
}

/* Takes the box off the screen: the ground comes back where nothing was
 * drawn over the text since; without a kept ground (the screen was painted
 * afresh) the box is filled as the menus and the game expect. */
static void erase_status_box(frontend *fe)
{
    if (!(fe->status_w || fe->status_h))
        return;
    unlock_surface(fe->surface);
    if (!take_out_status(fe->surface)) {
        SDL_Rect box = {0, 0, (Uint16)fe->status_w, (Uint16)fe->status_h};
        SDL_FillRect(fe->surface, &box,
                     map_colour(fe, fe_get(fe->in_menu) ? fe->black_colour
                                                        : fe->background_colour));
    }
    lock_surface(fe->surface);
}

static SDL_Surface *render_status_text(frontend *fe, const char *text)
{
    int colour = (current_screen == SCREEN_GAMELIST ||
                  current_screen == SCREEN_GAME)
        ? fe->black_colour : fe->white_colour;
    int idx = find_and_cache_font(fe, FONT_VARIABLE, STATUSBAR_FONT_SIZE);
    SDL_Color c = palette_colour(fe, colour);
    if (colour < 0 && current_screen != SCREEN_GAMELIST &&
        current_screen != SCREEN_GAME)
        c.r = c.g = c.b = 255; /* no palette yet */
    SDL_Surface *rendered = TTF_RenderUTF8_Blended(fe->fonts[idx].font, text, c);
    if (!rendered) {
        std::printf("Error rendering font text: %s\n", SDL_GetError());
        cleanup_and_exit(fe, 1);
    }
    return rendered;
}

/* Puts the status line on screen afresh: the game's line where the game
 * shows, then the message when one is up. */
static void compose_status(frontend *fe)
{
    clip_to_screen(fe);
    int old_w = fe->status_w, old_h = fe->status_h;
    if (current_screen != SCREEN_GAMELIST)
        erase_status_box(fe);
    forget_status_pixels();
    fe->status_w = fe->status_h = 0;

    const char *texts[MAX_STATUS_LINES];
    int n = 0;
    if (game_line_place(fe) && game_status[0])
        texts[n++] = game_status;
    if (showing_message && message[0])
        texts[n++] = message;
    int w = 0, h = 0;
    for (int i = 0; i < n; i++) {
        status_lines[i] = render_status_text(fe, texts[i]);
        status_line_y[i] = h;
        h += status_lines[i]->h;
        if (status_lines[i]->w > w)
            w = status_lines[i]->w;
        status_nlines = i + 1;
    }
    if (n > 0) {
        fe->status_w = w;
        fe->status_h = h;
        unlock_surface(fe->surface);
        blend_status_lines(fe);
        lock_surface(fe->surface);
    }
    int uw = w > old_w ? w : old_w, uh = h > old_h ? h : old_h;
    if (uw > 0 && uh > 0)
        update_surface_rect(fe, 0, 0, uw < screen_width ? uw : screen_width,
                            uh < screen_height ? uh : screen_height);
    sdl_end_draw(fe);
    if (!fe_get(fe->in_menu))
        clip_to_game_area(fe);
}

/* End of a batch of game drawing: when the game drew into the box, what it
 * drew is the new ground and the lines go on top again. */
static void refresh_status_box(frontend *fe)
{
    if (!status_nlines || !status_over || !game_line_place(fe) ||
        status_box_intact(fe->surface))
        return;
    SDL_Rect saved;
    SDL_GetClipRect(fe->surface, &saved);
    SDL_SetClipRect(fe->surface, nullptr);
    unlock_surface(fe->surface);
    take_out_status(fe->surface);
    blend_status_lines(fe);
    lock_surface(fe->surface);
    SDL_SetClipRect(fe->surface, &saved);
}

void sdl_status_bar(void *handle, const char *text)
{
    frontend *fe = (frontend *)handle;
    if (text && *text) {
        if (text != message)
            std::snprintf(message, sizeof(message), "%s", text);
        showing_message = true;
        compose_status(fe);
        gettimeofday(&fe->status_time, nullptr);
    } else if (!fe_get(fe->in_menu)) {
        clip_to_game_area(fe);
    }
}

void sdl_game_status_bar(void *handle, const char *text)
{
    frontend *fe = (frontend *)handle;
    std::snprintf(game_status, sizeof(game_status), "%s", text ? text : "");
    /* Shown at once; under a menu it waits for the game to show again. */
    if (game_line_place(fe))
        compose_status(fe);
}

void show_game_status(frontend *fe)
{
    if (game_line_place(fe))
        compose_status(fe);
}

// Empties only the stored line; text already on screen stays until it is cleared or drawn over.
void forget_game_status(void)
{
    game_status[0] = '\0';
}

void drop_status_message(frontend *fe)
{
    showing_message = false;
    compose_status(fe);
}

SDL_Surface *surface_without_status(frontend *fe)
{
    SDL_Surface *s = fe->surface;
    SDL_Surface *copy = copy_box(s, s->w, s->h);
    if (copy && (fe->status_w || fe->status_h))
        take_out_status(copy);
    return copy;
}

SDL_Surface *copy_of_canvas(frontend *fe)
{
    if (!fe->canvas)
        return nullptr;
    SDL_Rect saved;
    SDL_GetClipRect(fe->canvas, &saved);
    SDL_SetClipRect(fe->canvas, nullptr);
    SDL_Surface *copy = copy_box(fe->canvas, fe->canvas->w, fe->canvas->h);
    SDL_SetClipRect(fe->canvas, &saved);
    return copy;
}

void clear_statusbar(frontend *fe)
{
    clip_to_screen(fe);
    if ((fe->status_w || fe->status_h) && current_screen != SCREEN_GAMELIST &&
        current_screen != SCREEN_MUSIC_CREDITS) {
        erase_status_box(fe);
        update_surface_rect(fe, 0, 0,
                            fe->status_w < screen_width ? fe->status_w : screen_width,
                            fe->status_h < screen_height ? fe->status_h : screen_height);
        if (fe->surface != real_screen)
            sdl_end_draw(fe);
    }
    fe->status_w = fe->status_h = 0;
    showing_message = false;
    forget_status_pixels();
    if (!fe_get(fe->in_menu))
        clip_to_game_area(fe);
}

/* ---------------------------------------------------------------------- */
/* Blitters.                                                              */

blitter *sdl_blitter_new(void *handle, int w, int h)
{
    (void)handle;
    blitter *bl = snew(blitter);
    // The pixmap is not created until something is saved, so a blitter that is never used costs no
    // surface.
    bl->pixmap = nullptr;
    bl->w = w;
    bl->h = h;
    bl->x = bl->y = 0;
    return bl;
}

void sdl_blitter_free(void *handle, blitter *bl)
{
    (void)handle;
    if (!bl)
        return;
    if (bl->pixmap)
        SDL_FreeSurface(bl->pixmap);
    sfree(bl);
}

void sdl_blitter_save(void *handle, blitter *bl, int x, int y)
{
    frontend *fe = (frontend *)handle;
    if (!bl->pixmap) {
        bl->pixmap = SDL_CreateRGBSurface(0, bl->w, bl->h, 16, 0, 0, 0, 0);
        if (!bl->pixmap)
            fatal("Out of memory");
    }
    bl->x = x;
    bl->y = y;
    SDL_Rect src = {s16((long)x + fe->ox), s16((long)y + fe->oy),
                    (Uint16)bl->w, (Uint16)bl->h};
    SDL_Rect dst = {0, 0, 0, 0};
    SDL_Surface *t = target(fe);
    unlock_surface(t);
    SDL_BlitSurface(t, &src, bl->pixmap, &dst);
    lock_surface(t);
}

void sdl_blitter_load(void *handle, blitter *bl, int x, int y)
{
    frontend *fe = (frontend *)handle;
    if (!bl->pixmap)
        return; /* nothing was ever saved */
    if (x == BLITTER_FROMSAVED && y == BLITTER_FROMSAVED) {
        x = bl->x;
        y = bl->y;
    }
    SDL_Rect dst = {s16((long)x + fe->ox), s16((long)y + fe->oy), 0, 0};
    SDL_Surface *t = target(fe);
    unlock_surface(t);
    SDL_BlitSurface(bl->pixmap, nullptr, t, &dst);
    lock_surface(t);
}

// The entries are matched by position, so their order must follow the members of drawing_api.
// Games get sdl_game_status_bar here, which stores their line, while sdl_status_bar shows the
// front end's short messages. The seven null entries provide no function.
const drawing_api sdl_drawing = {
    sdl_draw_text, sdl_draw_rect, sdl_draw_line, sdl_draw_poly,
    sdl_draw_circle, sdl_draw_update, sdl_clip, sdl_unclip,
    sdl_start_draw, sdl_end_draw, sdl_game_status_bar,
    sdl_blitter_new, sdl_blitter_free, sdl_blitter_save, sdl_blitter_load,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

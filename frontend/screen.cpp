/*
 * screen.cpp: screenshots, full screens of text, and the loading picture.
 */
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL_rotozoom.h>

#include "frontend.h"

#define SCREENSHOT_FORMAT "screenshots/screenshot%04u.bmp"
#define MAX_SCREENSHOTS 10000

SDL_Surface *zoom_surface(SDL_Surface *src, double factor)
{
#ifdef __EMSCRIPTEN__
    /* SDL_gfx writes the new surface's pixels, which emscripten's SDL
     * blits only from its canvas. */
    SDL_Surface *z = zoomSurface(src, factor, factor, SMOOTHING_ON);
    if (z)
        web_pixels_to_canvas(z);
    return z;
#else
    return zoomSurface(src, factor, factor, SMOOTHING_ON);
#endif
}

static bool save_bmp(SDL_Surface *s, const char *name)
{
#ifdef __EMSCRIPTEN__
    return web_save_bmp(s, name);
#endif
    SDL_RWops *rw = SDL_RWFromFile(name, "wb");
    if (!rw)
        return false;
    return SDL_SaveBMP_RW(s, rw, 1) == 0;
}

void take_screenshot(frontend *fe)
{
    char name[64];
    unsigned i;
    for (i = 0; i < MAX_SCREENSHOTS; i++) {
        std::snprintf(name, sizeof(name), SCREENSHOT_FORMAT, i);
        /* Anything under the name takes the number: opening a FIFO there
         * would wait for good, and only a free name is written. */
        struct stat st;
        if (lstat(name, &st) != 0)
            break;
    }
    if (i == MAX_SCREENSHOTS)
        return;

    if (bs->button_l || bs->button_r) {
        if (current_screen != SCREEN_GAME || !fe->me)
            return;
        if (!global_config->screenshots_include_cursor)
            show_pointer(false);
        midend_force_redraw(fe->me);
        SDL_Surface *shot = SDL_CreateRGBSurface(SDL_SWSURFACE, fe->area_w,
                                                 fe->area_h, 16, 0, 0, 0, 0);
        bool ok = false;
        if (shot) {
            SDL_Rect src = {(Sint16)fe->ox, (Sint16)fe->oy, (Uint16)fe->area_w,
                            (Uint16)fe->area_h};
            /* The status text stays on the board after the redraw: the
             * picture is of the game alone. */
            unlock_surface(fe->surface);
            /* In the zoomed view the board is on its canvas, whole and
             * without the status line (which is on the screen). */
            SDL_Surface *whole = fe->canvas ? copy_of_canvas(fe) : surface_without_status(fe);
            lock_surface(fe->surface);
            if (whole) {
                SDL_BlitSurface(whole, &src, shot, nullptr);
                SDL_FreeSurface(whole);
                ok = save_bmp(shot, name);
            }
            SDL_FreeSurface(shot);
        }
        sdl_status_bar(fe, ok ? "Game screenshot saved." : "Error saving game screenshot.");
        if (!global_config->screenshots_include_cursor)
            show_pointer(true);
        return;
    }

    bool ok;
    unlock_surface(fe->surface);
    if (global_config->screenshots_include_statusbar) {
        ok = save_bmp(fe->surface, name);
    } else {
        SDL_Surface *shot = surface_without_status(fe);
        ok = shot && save_bmp(shot, name);
        if (shot)
            SDL_FreeSurface(shot);
    }
    lock_surface(fe->surface);
    sdl_status_bar(fe, ok ? "Entire screenshot saved." : "Error saving entire screenshot.");
}

int show_file_on_screen(frontend *fe, const char *path)
{
    FILE *f = open_regular_file(path);
    if (!f) {
        std::printf("Cannot open text file: %s\n", path);
        return 0;
    }
    fill_screen(fe, fe->black_colour);
    char buf[60];
    int k = 1;
    while (std::fgets(buf, sizeof(buf), f)) {
        buf[std::strcspn(buf, "\r\n")] = '\0';
        int y = k * (HELP_FONT_SIZE + 2);
        /* Lines past the bottom would be clipped away: skip drawing them. */
        if (y - (HELP_FONT_SIZE + 2) <= screen_height)
            sdl_actual_draw_text(fe, 0, y, FONT_VARIABLE, HELP_FONT_SIZE,
                                 ALIGN_HLEFT, fe->white_colour, buf);
        k++;
    }
    sdl_end_draw(fe);
    std::fclose(f);
    return 1;
}

// Draws the picture once per loading period: the flag set at the end turns later calls into no-ops
// until it is cleared, as orvanix_main does before menu_loop.
void start_loading_animation(frontend *fe)
{
    if (*loading_flag)
        return;
    clip_to_screen(fe);
    unlock_surface(fe->surface);
    // On the large screen the picture is doubled and centred: 320 by 240 becomes 640 by 480, which
    // lands at 0,0 on a screen of that size. If zooming fails the picture is left out.
    if (screen != real_screen) {
        SDL_Surface *big = zoom_surface(loading_screen, 2.0);
        if (big) {
            SDL_Rect dst = {(Sint16)((screen_width - big->w) / 2),
                            (Sint16)((screen_height - big->h) / 2), 0, 0};
            SDL_BlitSurface(big, nullptr, fe->surface, &dst);
            SDL_FreeSurface(big);
        }
    } else {
        SDL_BlitSurface(loading_screen, nullptr, fe->surface, nullptr);
    }
    lock_surface(fe->surface);
    sdl_end_draw(fe);
    *loading_flag = 1;
}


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
    return zoomSurface(src, factor, factor, SMOOTHING_ON);
}

static bool save_bmp(SDL_Surface *s, const char *name)
{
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
            unlock_surface(fe->surface);
            SDL_BlitSurface(fe->surface, &src, shot, nullptr);
            lock_surface(fe->surface);
            ok = save_bmp(shot, name);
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

void start_loading_animation(frontend *fe)
{
    if (*loading_flag)
        return;
    clip_to_screen(fe);
    unlock_surface(fe->surface);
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

/* ---------------------------------------------------------------------- */
/* Quitting while a puzzle is generated.                                  */

/*
 * Generation runs on the loop's thread, so nothing reads the event queue
 * until it is over, however long it takes. A watcher thread looks into the
 * queue meanwhile: a quit request (SDL_QUIT, which SDL makes of SIGTERM
 * and SIGINT) or SELECT, the button that quits the program, ends it at
 * once. The generating thread touches nothing of SDL's, so the display
 * and the audio can be shut down under it; it is stopped at the lock when
 * its generation ends, and never frees anything the exit still uses.
 */
namespace {

SDL_mutex *generation_lock = nullptr;
SDL_cond *generation_wake = nullptr;
SDL_Thread *generation_watcher = nullptr;
bool generating = false, watcher_stopping = false;

#define WATCH_INTERVAL_MS 20

bool quit_is_waiting(void)
{
    SDL_Event ev[128];
    int n = SDL_PeepEvents(ev, 128, SDL_PEEKEVENT,
                           SDL_QUITMASK | SDL_JOYBUTTONDOWNMASK | SDL_KEYDOWNMASK);
    for (int i = 0; i < n; i++) {
        if (ev[i].type == SDL_QUIT)
            return true;
        if (ev[i].type == SDL_JOYBUTTONDOWN && ev[i].jbutton.button == GP2X_BUTTON_SELECT)
            return true;
        if (ev[i].type == SDL_KEYDOWN &&
            key_to_button(ev[i].key.keysym.sym) == GP2X_BUTTON_SELECT)
            return true;
    }
    return false;
}

/* Called with the lock held, which it keeps, so the generating thread
 * cannot come back to the screen while it is taken down. */
[[noreturn]] void quit_while_generating(void)
{
    std::printf("Quitting during puzzle generation.\n");
    std::fflush(stdout);
    SDL_Quit();
    std::printf("Exiting...\n");
    std::fflush(stdout);
    /* The usual exit hooks would run beside the generating thread: only
     * the one that matters outside the program runs (it flushes the card
     * and starts the console's menu). */
    game_quit();
    std::fflush(stdout);
    _exit(0);
}

int watch_generation(void *)
{
    SDL_mutexP(generation_lock);
    while (!watcher_stopping) {
        if (!generating) {
            SDL_CondWait(generation_wake, generation_lock);
            continue;
        }
        if (quit_is_waiting())
            quit_while_generating();
        SDL_CondWaitTimeout(generation_wake, generation_lock, WATCH_INTERVAL_MS);
    }
    SDL_mutexV(generation_lock);
    return 0;
}

} // namespace

void start_generation_watch(void)
{
    if (generation_watcher)
        return;
    if (!generation_lock)
        generation_lock = SDL_CreateMutex();
    if (!generation_wake)
        generation_wake = SDL_CreateCond();
    if (!generation_lock || !generation_wake)
        return; /* quit requests then wait for the generation */
    watcher_stopping = false;
    generating = false;
    generation_watcher = SDL_CreateThread(watch_generation, nullptr);
    if (!generation_watcher)
        std::printf("No quitting during generation: %s\n", SDL_GetError());
}

void stop_generation_watch(void)
{
    if (!generation_watcher)
        return;
    SDL_mutexP(generation_lock);
    watcher_stopping = true;
    SDL_CondSignal(generation_wake);
    SDL_mutexV(generation_lock);
    SDL_WaitThread(generation_watcher, nullptr);
    generation_watcher = nullptr;
}

void generate_new_game(frontend *fe)
{
    if (generation_watcher) {
        SDL_mutexP(generation_lock);
        generating = true;
        SDL_CondSignal(generation_wake);
        SDL_mutexV(generation_lock);
    }
    midend_new_game(fe->me);
    if (generation_watcher) {
        SDL_mutexP(generation_lock);
        generating = false;
        SDL_mutexV(generation_lock);
    }
}

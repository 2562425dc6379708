/*
 * generate.cpp: new puzzles made on a thread of their own.
 *
 * Some settings take seconds to generate here and a minute on the
 * handheld. While a puzzle is made the loop goes on: the loading picture
 * moves, music plays on, START or SELECT abandons the new puzzle (the old
 * one stays as it was, with its history), L and R together or a quit
 * request end the program at once. The thread touches nothing but its own
 * record (the mid-end copies out what generation needs), so an abandoned
 * generation runs to its end unseen, at the lowest priority, beside
 * whatever the player does next, and is then thrown away.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include <SDL_thread.h>

#include "fastevents.h"
#include "frontend.h"

namespace {

struct gen_job {
    midend_generation *g;
    SDL_Thread *thread;
    std::atomic<int> finished;
    std::atomic<long> tid; /* the thread's kernel id, 0 until known */
};

/* Abandoned generations still running or not yet reaped, and the one the
 * loop waits for. */
std::vector<gen_job *> abandoned;
gen_job *waited = nullptr;

/* The digit range of the game in play: an abandoned generator may announce
 * another before it ends, and it is put back when it has. */
int kept_min_digit, kept_max_digit;

#define FRAME_MS 120
#define DOTS 8

#ifndef __EMSCRIPTEN__
int generation_thread(void *data)
{
    gen_job *job = (gen_job *)data;
#ifdef __linux__
    job->tid.store((long)syscall(SYS_gettid));
#endif
    midend_generate(job->g);
    job->finished.store(1);
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = SDL_USEREVENT;
    ev.user.code = GENERATION_DONE_EVENT;
    ev.user.data1 = job;
    FE_PushEvent(&ev);
    return 0;
}
#endif

/* A job whose thread has ended (or that never had one left to wait for). */
void free_job(gen_job *job)
{
    if (job->thread)
        SDL_WaitThread(job->thread, nullptr);
    midend_free_generation(job->g);
    delete job;
}

/* A row of dots under the loading picture, one lit in turn, and what the
 * buttons do meanwhile. */
void draw_progress(frontend *fe, int frame)
{
    SDL_Surface *s = fe->surface;
    int k = s->w >= 640 ? 2 : 1;
    int size = 6 * k, gap = 4 * k;
    int y = s->h - 26 * k;
    int x0 = (s->w - DOTS * size - (DOTS - 1) * gap) / 2;
    unlock_surface(s);
    SDL_Rect band = {0, (Sint16)(y - 2 * k), (Uint16)s->w, (Uint16)(26 * k)};
    SDL_FillRect(s, &band, SDL_MapRGB(s->format, 0, 0, 0));
    for (int i = 0; i < DOTS; i++) {
        SDL_Rect r = {(Sint16)(x0 + i * (size + gap)), (Sint16)y, (Uint16)size,
                      (Uint16)size};
        bool lit = i == frame % DOTS;
        SDL_FillRect(s, &r, lit ? SDL_MapRGB(s->format, 255, 255, 255)
                                : SDL_MapRGB(s->format, 90, 90, 90));
    }
    int idx = find_and_cache_font(fe, FONT_VARIABLE, STATUSBAR_FONT_SIZE);
    SDL_Color white = {255, 255, 255, 0};
    SDL_Surface *text = TTF_RenderUTF8_Blended(
        fe->fonts[idx].font, "START or SELECT: back    L+R: quit", white);
    if (text) {
        SDL_Rect dst = {(Sint16)((s->w - text->w) / 2), (Sint16)(y + size + 2 * k),
                        0, 0};
        SDL_BlitSurface(text, nullptr, s, &dst);
        SDL_FreeSurface(text);
    }
    lock_surface(s);
    sdl_end_draw(fe);
}

bool reached(Uint32 now, Uint32 when)
{
    return (Sint32)(now - when) >= 0;
}

/* Runs the loop's small world until the job is done (true) or the player
 * abandons it (false). Quit ends the program from here. */
bool wait_for(frontend *fe, gen_job *job)
{
    int frame = 0;
    Uint32 next_frame = SDL_GetTicks();
    bool held_l = false, held_r = false;
    for (;;) {
        Uint32 now = SDL_GetTicks();
        if (reached(now, next_frame)) {
            draw_progress(fe, frame++);
            next_frame = now + FRAME_MS;
        }
        SDL_Event ev;
        Uint32 wait = reached(now, next_frame) ? 0 : next_frame - now;
        if (!FE_WaitEventTimeout(&ev, wait))
            continue;
        int button = -1;
        bool down = false;
        switch (ev.type) {
        case SDL_QUIT:
            std::printf("Quitting...\n");
            cleanup_and_exit(fe, 0);
        case SDL_USEREVENT:
            if (ev.user.code == GENERATION_DONE_EVENT) {
                if (ev.user.data1 == job)
                    return true;
                generation_event(&ev.user);
            } else if (ev.user.code == MUSIC_FINISHED_EVENT) {
                music_finished_event(&ev.user);
            }
            /* Ticks pushed by the tests have no game to drive now. */
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            button = ev.jbutton.button;
            down = ev.type == SDL_JOYBUTTONDOWN;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            button = key_to_button(ev.key.keysym.sym);
            down = ev.type == SDL_KEYDOWN;
            break;
        default:
            break;
        }
        if (button < 0)
            continue;
        if (button == GP2X_BUTTON_L)
            held_l = down;
        else if (button == GP2X_BUTTON_R)
            held_r = down;
        if (!down)
            continue;
        if (held_l && held_r) {
            std::printf("Quitting...\n");
            cleanup_and_exit(fe, 0);
        }
        if (button == GP2X_BUTTON_START || button == GP2X_BUTTON_SELECT)
            return false;
        if (button == GP2X_BUTTON_VOLUP || button == GP2X_BUTTON_VOLDOWN)
            change_music_volume(button == GP2X_BUTTON_VOLUP ? 10 : -10);
    }
}

} // namespace

bool generate_new_game(frontend *fe)
{
    midend_generation *g = midend_start_generation(fe->me);
    if (!g) {
        midend_finish_generation(fe->me, nullptr);
        return true;
    }
    if (fe->me && midend_nstates(fe->me) > 0)
        keep_digit_range();
    gen_job *job = new gen_job{g, nullptr, {0}, {0}};
#ifdef __EMSCRIPTEN__
    /* Emscripten's SDL has no threads (it throws): made in place. */
    job->thread = nullptr;
#else
    job->thread = SDL_CreateThread(generation_thread, job);
#endif
    if (!job->thread) {
        /* No threads here (a browser build, say): make it in place. */
        delete job;
        midend_generate(g);
        midend_finish_generation(fe->me, g);
        return true;
    }
    waited = job;
    bool done = wait_for(fe, job);
    waited = nullptr;
    if (done) {
        SDL_WaitThread(job->thread, nullptr);
        midend_finish_generation(fe->me, job->g);
        delete job;
        keep_digit_range();
        return true;
    }
    std::printf("New puzzle abandoned.\n");
    midend_abandon_generation(fe->me);
    min_digit_to_input = kept_min_digit;
    max_digit_to_input = kept_max_digit;
#ifdef __linux__
    /* It runs on to its end unseen: let it take only what the player's
     * game leaves over (the handheld has one core). */
    if (long tid = job->tid.load())
        setpriority(PRIO_PROCESS, (id_t)tid, 19);
#endif
    if (job->finished.load()) {
        /* It was done as the player let it go; its event is still queued
         * and is dropped as unknown when it comes. */
        SDL_WaitThread(job->thread, nullptr);
        midend_free_generation(job->g);
        job->g = nullptr;
        job->thread = nullptr;
    }
    abandoned.push_back(job);
    return false;
}

void keep_digit_range(void)
{
    kept_min_digit = min_digit_to_input;
    kept_max_digit = max_digit_to_input;
}

void generation_event(const SDL_UserEvent *ev)
{
    for (size_t i = 0; i < abandoned.size(); i++) {
        gen_job *job = abandoned[i];
        if (job != ev->data1)
            continue;
        free_job(job);
        abandoned.erase(abandoned.begin() + (long)i);
        min_digit_to_input = kept_min_digit;
        max_digit_to_input = kept_max_digit;
        return;
    }
}

bool generation_running(void)
{
    if (waited && !waited->finished.load())
        return true;
    for (gen_job *job : abandoned)
        if (job->thread && !job->finished.load())
            return true;
    return false;
}

void reap_generations(void)
{
    for (size_t i = 0; i < abandoned.size();) {
        gen_job *job = abandoned[i];
        if (job->thread && !job->finished.load()) {
            i++;
            continue;
        }
        free_job(job);
        abandoned.erase(abandoned.begin() + (long)i);
    }
}

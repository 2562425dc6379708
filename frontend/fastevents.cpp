/*
 * fastevents.cpp: the thread-safe event queue.
 *
 * SDL 1.2 has no blocking wait that wakes promptly for events pushed from
 * other threads, and SDL_PushEvent fails outright when its fixed-size queue
 * is full. A mutex and a condition variable, broadcast by pushers, give
 * both: readers sleep between polls (at most 10 ms, for the input SDL's
 * event thread queues without a broadcast), and pushers on other threads
 * wait for room and try again instead of losing events. No SDL timer is
 * involved: SDL 1.2 may free a removed timer under a callback still running.
 */
#include "fastevents.h"

#include <deque>

static SDL_mutex *fe_lock = nullptr;
static SDL_cond *fe_cond = nullptr;
static const char *fe_error = "";
static Uint32 fe_reader_thread = 0;

/* Events the reading thread itself could not queue. It can never wait for
 * room (only it makes room), so they are kept here and delivered once the
 * events already in SDL's queue have gone. */
static std::deque<SDL_Event> *fe_overflow = nullptr;

#ifdef __EMSCRIPTEN__
/* One thread and an SDL without condition variables: nobody to wake, and
 * no waiting (the browser's main loop calls back each frame). */
#define SDL_CondBroadcast(c) ((void)(c))
#define SDL_CondWaitTimeout(c, m, ms) ((void)(c), (void)(m), (void)(ms))
#endif

int FE_Init(void)
{
#ifdef __EMSCRIPTEN__
    /* Nothing to lock against: emscripten's mutexes are null no-ops. */
    if (!fe_overflow)
        fe_overflow = new std::deque<SDL_Event>;
    fe_reader_thread = SDL_ThreadID();
    return 0;
#endif
    if (!fe_lock && !(fe_lock = SDL_CreateMutex())) {
        fe_error = "FE: can't create a mutex";
        return -1;
    }
    if (!fe_cond && !(fe_cond = SDL_CreateCond())) {
        fe_error = "FE: can't create a condition variable";
        return -1;
    }
    if (!fe_overflow)
        fe_overflow = new std::deque<SDL_Event>;
    fe_reader_thread = SDL_ThreadID();
    return 0;
}

void FE_Quit(void)
{
    if (fe_cond)
        SDL_DestroyCond(fe_cond);
    fe_cond = nullptr;
    if (fe_lock)
        SDL_DestroyMutex(fe_lock);
    fe_lock = nullptr;
    delete fe_overflow;
    fe_overflow = nullptr;
}

const char *FE_GetError(void)
{
    return fe_error;
}

void FE_PumpEvents(void)
{
    SDL_LockMutex(fe_lock);
    SDL_PumpEvents();
    SDL_UnlockMutex(fe_lock);
}

int FE_PollEvent(SDL_Event *event)
{
    SDL_LockMutex(fe_lock);
    int got = SDL_PollEvent(event);
    if (got) {
        /* A slot is free: the oldest held-back event may now join. */
        if (!fe_overflow->empty() && SDL_PushEvent(&fe_overflow->front()) == 0)
            fe_overflow->pop_front();
        SDL_CondBroadcast(fe_cond);
    } else if (!fe_overflow->empty()) {
        *event = fe_overflow->front();
        fe_overflow->pop_front();
        got = 1;
    }
    SDL_UnlockMutex(fe_lock);
    return got;
}

int FE_WaitEventTimeout(SDL_Event *event, Uint32 ms)
{
    Uint32 start = SDL_GetTicks();
    for (;;) {
        if (FE_PollEvent(event))
            return 1;
        Uint32 waited = SDL_GetTicks() - start;
        if (waited >= ms)
            return 0;
        Uint32 nap = ms - waited < 10 ? ms - waited : 10;
        SDL_LockMutex(fe_lock);
        SDL_CondWaitTimeout(fe_cond, fe_lock, nap);
        SDL_UnlockMutex(fe_lock);
    }
}

int FE_WaitEvent(SDL_Event *event)
{
    while (!FE_WaitEventTimeout(event, 1000)) {
    }
    return 1;
}

int FE_PushEvent(SDL_Event *event)
{
    SDL_LockMutex(fe_lock);
    for (;;) {
        if (SDL_PushEvent(event) == 0)
            break;
        if (SDL_ThreadID() == fe_reader_thread) {
            fe_overflow->push_back(*event);
            break;
        }
        /* Full: wait for a reader to take something, then try again. */
        SDL_CondWaitTimeout(fe_cond, fe_lock, 10);
    }
    SDL_CondBroadcast(fe_cond);
    SDL_UnlockMutex(fe_lock);
    return 1;
}

/*
 * fastevents.h: a thread-safe event queue over SDL's own. Other threads
 * (the music hook, tests) push into it; the main loop waits on it.
 */
#ifndef ORVANIX_FASTEVENTS_H
#define ORVANIX_FASTEVENTS_H

#include <SDL.h>

int FE_Init(void);                  /* 0 on success, -1 (see FE_GetError) */
void FE_Quit(void);
void FE_PumpEvents(void);
int FE_PollEvent(SDL_Event *event); /* 1 when an event was taken */
int FE_WaitEvent(SDL_Event *event); /* blocks; 1 when an event was taken */
/* Waits at most ms milliseconds; 1 when an event was taken, else 0. */
int FE_WaitEventTimeout(SDL_Event *event, Uint32 ms);
int FE_PushEvent(SDL_Event *event); /* 1 when queued */
const char *FE_GetError(void);

#endif

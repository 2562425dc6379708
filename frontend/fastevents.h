/*
 * fastevents.h: a thread-safe event queue over SDL's own. Timer callbacks
 * push into it from SDL's timer thread; the main loop waits on it.
 */
#ifndef ORVANIX_FASTEVENTS_H
#define ORVANIX_FASTEVENTS_H

#include <SDL.h>

int FE_Init(void);                  /* 0 on success, -1 (see FE_GetError) */
void FE_Quit(void);
void FE_PumpEvents(void);
int FE_PollEvent(SDL_Event *event); /* 1 when an event was taken */
int FE_WaitEvent(SDL_Event *event); /* blocks; 1 when an event was taken */
int FE_PushEvent(SDL_Event *event); /* 1 when queued */
const char *FE_GetError(void);

#endif

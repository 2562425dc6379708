/*
 * music.cpp: the audio device. Playing the tracks of music/ joins it.
 */
#include <cstdio>
#include <cstdlib>

#include <SDL_mixer.h>

#include "frontend.h"

void initialise_audio(void)
{
    std::printf("Initialising audio...\n");
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 8192) < 0) {
        std::printf("Unable to open audio!\n");
        std::exit(1);
    }
    std::printf("%i audio channels available\n", Mix_AllocateChannels(-1));
}

void close_audio(void)
{
    if (SDL_WasInit(SDL_INIT_AUDIO))
        Mix_CloseAudio();
}

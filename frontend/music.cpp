/*
 * music.cpp: the audio device and the background music, tracks 01 to 10
 * of music/, played one after another.
 *
 * Threads: SDL_mixer runs its finished hook on the audio thread, with the
 * audio lock held. Loading, fading and halting music from there would
 * wait on that very thread, so the hook only posts an event; the main
 * loop turns it into play_next_track. Every other piece of music state
 * (the loaded music, the track number, the changed flag) is touched by
 * the main thread alone.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include <SDL_mixer.h>

#include "fastevents.h"
#include "frontend.h"

#define MUSIC_DIR "music"
#define MAX_TRACK 10

Mix_Music *music = nullptr;
unsigned current_music_track = 0;
int music_track_changed = 0;

/* Counts the tracks started. A finished event names the start it belongs
 * to, so one that arrives after the user has picked another track (or
 * switched music off) is recognised as stale and dropped. Read by the
 * audio thread. */
static int music_serial = 0;

/* Whether the audio device is open: a desktop without one plays silently. */
static bool audio_open = false;

void initialise_audio(void)
{
    std::printf("Initialising audio...\n");
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 8192) < 0) {
#ifdef ORVANIX_HANDHELD
        std::printf("Unable to open audio!\n");
        std::exit(1);
#else
        /* Servers and many virtual machines have no sound device. */
        std::printf("Unable to open audio (%s): playing without sound.\n", Mix_GetError());
        return;
#endif
    }
    audio_open = true;
    std::printf("%i audio channels available\n", Mix_AllocateChannels(-1));
}

void close_audio(void)
{
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        return;
    /* Halting would run the finished hook, and the event queue may be
     * gone by now. */
    Mix_HookMusicFinished(nullptr);
    if (music) {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }
    current_music_track = 0;
    Mix_CloseAudio();
}

char *get_music_filename(unsigned n)
{
    if (n < 1 || n > MAX_TRACK)
        return nullptr;
    char prefix[8];
    std::snprintf(prefix, sizeof(prefix), "%.2u", n);
    size_t plen = std::strlen(prefix);

    DIR *dir = opendir(MUSIC_DIR);
    if (!dir)
        return nullptr;
    std::string found;
    bool any = false;
    while (struct dirent *e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        /* The last match in directory order wins. */
        if (!std::strncmp(e->d_name, prefix, plen)) {
            found = e->d_name;
            any = true;
        }
    }
    closedir(dir);
    return any ? dupstr(found.c_str()) : nullptr;
}

static std::string music_path(const char *name)
{
    return std::string(MUSIC_DIR) + "/" + name;
}

static bool track_file_readable(unsigned n)
{
    char *name = get_music_filename(n);
    if (!name)
        return false;
    FILE *f = std::fopen(music_path(name).c_str(), "rb");
    sfree(name);
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

static bool track_enabled(unsigned n)
{
    return n >= 1 && n <= MAX_TRACK && global_config->track[n - 1];
}

void stop_music(void)
{
    if (!music)
        return;
    /* Our own stop is no track ending: no next track may follow it. */
    Mix_HookMusicFinished(nullptr);
#ifndef __EMSCRIPTEN__
    /* The browser's mixer stops at once, and its main thread may not wait. */
    while (!Mix_FadeOutMusic(1000) && Mix_PlayingMusic())
        SDL_Delay(100);
#endif
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    music = nullptr;
    if (current_music_track)
        music_track_changed = 1;
    current_music_track = 0;
}

void background_music_callback(void)
{
    /* Audio thread: hand the work to the main loop. */
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = SDL_USEREVENT;
    ev.user.code = MUSIC_FINISHED_EVENT;
    ev.user.data1 = (void *)(intptr_t)__atomic_load_n(&music_serial, __ATOMIC_SEQ_CST);
    FE_PushEvent(&ev);
}

void music_finished_event(const SDL_UserEvent *ev)
{
    int serial = (int)(intptr_t)ev->data1;
    if (serial != __atomic_load_n(&music_serial, __ATOMIC_SEQ_CST) || !music)
        return;
    play_next_track();
}

void play_music_track(unsigned n)
{
    std::printf("Starting music track %u\n", n);
    stop_music();
#ifndef __EMSCRIPTEN__
    while (Mix_PlayingMusic())
        SDL_Delay(10);
#endif
    global_config->play_music = 1;

    char *name = audio_open ? get_music_filename(n) : nullptr;
    if (!name)
        return; /* no such track or no sound: nothing plays, music stays on */
    std::string path = music_path(name);
    sfree(name);
    std::printf("Music track %u info: %s\n", n, path.c_str());
    music = Mix_LoadMUS(path.c_str());
    if (music) {
        __atomic_add_fetch(&music_serial, 1, __ATOMIC_SEQ_CST);
        Mix_PlayMusic(music, 1);
        Mix_VolumeMusic(global_config->music_volume);
        current_music_track = n;
        Mix_HookMusicFinished(background_music_callback);
    } else {
        std::printf("Loading music failed: %s\n", Mix_GetError());
        current_music_track = 0;
    }
    music_track_changed = 1;
}

void play_first_enabled_track(void)
{
    for (unsigned n = 1; n <= MAX_TRACK; n++) {
        if (track_enabled(n)) {
            play_music_track(n);
            return;
        }
    }
    std::printf("No available music tracks selected for playing.\n");
    stop_music();
    global_config->play_music = 0;
    current_music_track = 0;
    music_track_changed = 1;
}

void play_next_track(void)
{
    for (unsigned t = current_music_track + 1; t <= MAX_TRACK; t++) {
        if (track_enabled(t) && track_file_readable(t)) {
            play_music_track(t);
            return;
        }
    }
    /* Past the last enabled track: the playlist starts again. */
    play_first_enabled_track();
}

void apply_music_volume(void)
{
    Mix_VolumeMusic(global_config->music_volume);
}

void change_music_volume(int delta)
{
    int v = global_config->music_volume + delta;
    if (v > MIX_MAX_VOLUME)
        v = MIX_MAX_VOLUME;
    if (v < 0)
        v = 0;
    global_config->music_volume = v;
    apply_music_volume();
}

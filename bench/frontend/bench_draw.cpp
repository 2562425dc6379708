/*
 * bench_draw.cpp: the time of one full redraw of Gapshift through the
 * front end's drawing table onto a 320x240 16-bit software screen,
 * presentation included, for the default 4x4 tray, a mid-size one and the
 * largest the game accepts (100x100, at the smallest tile size).
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frontend.h"

namespace {

struct Screen {
    frontend *fe = nullptr;
    Screen()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (chdir(ORVANIX_DATA_DIR) != 0 || SDL_Init(SDL_INIT_VIDEO) < 0 || TTF_Init() < 0)
            std::abort();
        display = real_screen = screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
        if (!screen)
            std::abort();
        screen_width = 320;
        screen_height = 240;
        current_screen = SCREEN_GAME;
        fe = snew(frontend);
        std::memset(fe, 0, sizeof(*fe));
        fe->surface = screen;
        global_config = snew(global_config_t);
        std::memset(global_config, 0, sizeof(*global_config));
    }
};

Screen &the_screen()
{
    static Screen s;
    return s;
}

const game *gapshift_record()
{
    for (int i = 0; i < gamecount; i++)
        if (!std::strcmp(gamelist[i]->help_id, "gapshift"))
            return gamelist[i];
    std::abort();
}

void full_redraw(benchmark::State &state, const char *params)
{
    frontend *fe = the_screen().fe;
    fe->me = midend_new(fe, gapshift_record(), &sdl_drawing, fe);
    build_game_palette(fe);
    if (midend_game_id(fe->me, params))
        std::abort();
    midend_new_game(fe->me);
    compute_game_area(fe);
    clip_to_game_area(fe);
    midend_force_redraw(fe->me); /* fonts opened before timing */
    for (auto _ : state)
        midend_force_redraw(fe->me);
    state.counters["tilesize"] = midend_tilesize(fe->me);
    state.counters["frames_per_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    midend_free(fe->me);
    fe->me = nullptr;
    free_font_cache(fe);
}

void BM_GapshiftRedraw4x4(benchmark::State &state) { full_redraw(state, "4x4"); }
void BM_GapshiftRedraw8x6(benchmark::State &state) { full_redraw(state, "8x6"); }
void BM_GapshiftRedraw100x100(benchmark::State &state) { full_redraw(state, "100x100"); }

} // namespace

BENCHMARK(BM_GapshiftRedraw4x4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GapshiftRedraw8x6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GapshiftRedraw100x100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

/*
 * bench_draw.cpp: the time of one full redraw through the front end's
 * drawing table onto the handheld's 320x240 16-bit software screen,
 * presentation included.
 *
 * Every game in the list is measured at its largest preset (the one with
 * the largest drawing area at the game's preferred tile size; of equal
 * areas the later one in the menu, usually the harder), in two positions:
 * the start, and a mid-game position reached by playing through the
 * mid-end as a player would (see play_some_moves). Gapshift is also
 * measured at a mid-size tray and at the largest it accepts.
 *
 * Each benchmark's counters and label say what was drawn: the tile size,
 * the moves in the position, and the preset (its index and menu name).
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>
#include <unistd.h>

#include "frontend.h"

namespace {

struct Screen {
    frontend *fe = nullptr;
    SDL_Surface *large = nullptr; /* the 640x480 surface of large-screen games */
    Screen()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (chdir(ORVANIX_DATA_DIR) != 0 || SDL_Init(SDL_INIT_VIDEO) < 0 || TTF_Init() < 0)
            std::abort();
        display = real_screen = screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
        if (!screen)
            std::abort();
        large = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 16, 0, 0, 0, 0);
        if (!large)
            std::abort();
        current_screen = SCREEN_GAME;
        fe = snew(frontend);
        std::memset(fe, 0, sizeof(*fe));
        global_config = snew(global_config_t);
        std::memset(global_config, 0, sizeof(*global_config));
        use_surface(false);
    }
    /* As the front end does for a game that asks for the larger screen:
     * it draws on 640x480, shown halved at the end of each redraw. */
    void use_surface(bool big)
    {
        screen = fe->surface = big ? large : real_screen;
        screen_width = big ? 640 : 320;
        screen_height = big ? 480 : 240;
        STATUSBAR_FONT_SIZE = big ? 16 : 8;
    }
};

Screen &the_screen()
{
    static Screen s;
    return s;
}

/* Plays through the mid-end until `target` moves are in the undo list
 * (or a bounded number of tries is spent): clicks of either button at
 * random points of the game area, drags one or two tiles long, cursor
 * moves with both select keys, and digits; when nothing has moved for a
 * while the last move is undone (a lost game takes no more moves). What a
 * game does not understand it ignores, so the same routine serves every
 * game without knowing its rules or its move texts. Letters are never sent
 * ('n' would start a new game). The sequence is fixed by the seed. */
void play_some_moves(frontend *fe, int target)
{
    midend *me = fe->me;
    random_state *rs = random_new("drawbench", 9);
    int tile = midend_tilesize(me);
    if (tile < 1)
        tile = 1;
    int last_pos = midend_statepos(me), stalled = 0;
    for (int tries = 0; tries < 4000 && midend_statepos(me) - 1 < target; tries++) {
        /* Long without a move: the game is probably lost (a mine, a dead
         * end) and takes no more; take the last move back. */
        if (midend_statepos(me) != last_pos) {
            last_pos = midend_statepos(me);
            stalled = 0;
        } else if (++stalled == 200) {
            midend_process_key(me, 0, 0, 'u');
            stalled = 0;
        }
        int x = (int)random_upto(rs, (unsigned long)fe->area_w);
        int y = (int)random_upto(rs, (unsigned long)fe->area_h);
        switch (random_upto(rs, 6)) {
        case 0:
        case 1: {
            int b = random_upto(rs, 3) ? LEFT_BUTTON : RIGHT_BUTTON;
            midend_process_key(me, x, y, b);
            midend_process_key(me, x, y, b + (LEFT_RELEASE - LEFT_BUTTON));
            break;
        }
        case 2: {
            static const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            int d = (int)random_upto(rs, 4);
            int len = tile * (1 + (int)random_upto(rs, 2)); /* a jump spans two */
            int x2 = x + dx[d] * len, y2 = y + dy[d] * len;
            int b = random_upto(rs, 3) ? LEFT_BUTTON : RIGHT_BUTTON;
            midend_process_key(me, x, y, b);
            midend_process_key(me, (x + x2) / 2, (y + y2) / 2,
                               b + (LEFT_DRAG - LEFT_BUTTON));
            midend_process_key(me, x2, y2, b + (LEFT_DRAG - LEFT_BUTTON));
            midend_process_key(me, x2, y2, b + (LEFT_RELEASE - LEFT_BUTTON));
            break;
        }
        case 3: {
            static const int keys[4] = {CURSOR_UP, CURSOR_DOWN, CURSOR_LEFT,
                                        CURSOR_RIGHT};
            int n = 1 + (int)random_upto(rs, 4);
            for (int i = 0; i < n; i++)
                midend_process_key(me, 0, 0, keys[random_upto(rs, 4)]);
            midend_process_key(me, 0, 0,
                               random_upto(rs, 2) ? CURSOR_SELECT : CURSOR_SELECT2);
            break;
        }
        case 4:
            midend_process_key(me, x, y, LEFT_BUTTON);
            midend_process_key(me, x, y, LEFT_RELEASE);
            midend_process_key(me, x, y, '1' + (int)random_upto(rs, 9));
            break;
        default:
            midend_process_key(me, 0, 0, '1' + (int)random_upto(rs, 9));
            break;
        }
        midend_stop_anim(me);
    }
    random_free(rs);
    /* Past any completion flash, so the frame measured is a still one. */
    midend_stop_anim(me);
    midend_timer(me, 60.0F);
}

/* The preset with the largest drawing area (later of equal ones). */
int largest_preset(const game *g)
{
    int best = -1;
    long best_area = -1;
    for (int i = 0;; i++) {
        char *name = nullptr;
        game_params *p = nullptr;
        if (!g->game_fetch_preset(i, &name, &p))
            break;
        int w = 0, h = 0;
        g->game_compute_size(p, g->preferred_tilesize, &w, &h);
        if ((long)w * h >= best_area) {
            best_area = (long)w * h;
            best = i;
        }
        sfree(name);
        g->free_params(p);
    }
    return best;
}

/* Starts `g` on the screen at `params` (or, when null, its largest
 * preset) from a fixed seed, as the front end starts a game. */
void start(frontend *fe, const game *g, const char *params, int *preset,
           std::string *label)
{
    the_screen().use_surface(g->flags & REQUIRE_LARGE_SCREEN);
    forget_game_status();
    fe->status_w = fe->status_h = 0;
    fe->me = midend_new(fe, g, &sdl_drawing, fe);
    build_game_palette(fe);
    std::string id;
    *preset = -1;
    if (params) {
        id = params;
    } else {
        *preset = largest_preset(g);
        if (*preset < 0) {
            game_params *p = g->default_params();
            char *enc = g->encode_params(p, true);
            id = enc;
            sfree(enc);
            g->free_params(p);
        }
        char *name = nullptr;
        game_params *p = nullptr;
        if (*preset >= 0 && g->game_fetch_preset(*preset, &name, &p)) {
            char *enc = g->encode_params(p, true);
            id = enc;
            *label = name;
            sfree(enc);
            sfree(name);
            g->free_params(p);
        }
    }
    id += "#drawbench";
    if (midend_game_id(fe->me, id.c_str()))
        std::abort();
    midend_new_game(fe->me);
    compute_game_area(fe);
    clip_to_game_area(fe);
    fill_screen(fe, fe->background_colour);
    clip_to_game_area(fe);
}

void full_redraw(benchmark::State &state, const game *g, const char *params,
                 bool midgame)
{
    frontend *fe = the_screen().fe;
    int preset;
    std::string label;
    start(fe, g, params, &preset, &label);
    if (midgame)
        play_some_moves(fe, 30);
    midend_force_redraw(fe->me); /* fonts opened before timing */
    for (auto _ : state)
        midend_force_redraw(fe->me);
    state.counters["tilesize"] = midend_tilesize(fe->me);
    state.counters["moves"] = midend_statepos(fe->me) - 1;
    if (preset >= 0)
        state.counters["preset"] = preset;
    state.SetLabel(label);
    midend_free(fe->me);
    fe->me = nullptr;
    free_font_cache(fe);
}

/* With --benchmark_repetitions, the slowest repetition beside the mean
 * and median. */
double slowest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        for (int mid = 0; mid < 2; mid++) {
            std::string name = std::string("BM_Redraw/") + g->help_id +
                (mid ? "/mid" : "/start");
            benchmark::RegisterBenchmark(name.c_str(), [g, mid](benchmark::State &st) {
                full_redraw(st, g, nullptr, mid != 0);
            })->Unit(benchmark::kMillisecond)->ComputeStatistics("max", slowest);
        }
        if (!std::strcmp(g->help_id, "gapshift")) {
            for (const char *p : {"4x4", "8x6", "100x100"}) {
                std::string name = std::string("BM_GapshiftRedraw/") + p;
                benchmark::RegisterBenchmark(name.c_str(), [g, p](benchmark::State &st) {
                    full_redraw(st, g, p, false);
                })->Unit(benchmark::kMillisecond)->ComputeStatistics("max", slowest);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

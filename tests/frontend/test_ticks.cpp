/*
 * The game tick as the program makes it, in real time. The mid-end starts
 * and stops it at every animation, so starting and stopping it thousands
 * of times while ticks arrive must be safe, and every tick must still
 * arrive and carry the time since the one before.
 *
 * SDL 1.2 runs timer callbacks on two threads (its timer thread and the
 * event thread), and a timer removed while one of them is inside its
 * callback is freed under it: that thread then writes into the freed block
 * (heap corruption that no sanitizer sees, as SDL itself is not
 * instrumented). This program therefore watches SDL's timer calls and
 * counts every removal of a timer whose callback is running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/time.h>
#include <thread>
#include <vector>

#include "fastevents.h"
#include "harness.h"

namespace {

struct WatchedTimer {
    SDL_NewTimerCallback cb;
    void *param;
    std::atomic<int> running{0};
};

std::mutex watch_lock;
std::map<SDL_TimerID, WatchedTimer *> watched;
/* Never freed: a callback may still run after its timer is gone. */
std::vector<std::unique_ptr<WatchedTimer>> watch_records;
std::atomic<int> removed_while_running{0};

Uint32 watched_callback(Uint32 interval, void *param)
{
    WatchedTimer *w = (WatchedTimer *)param;
    w->running++;
    Uint32 next = w->cb(interval, w->param);
    w->running--;
    return next;
}

} // namespace

/* A static SDL cannot be interposed at run time: there the linker wraps
 * the calls instead (--wrap), and the real functions keep their names
 * with __real_ in front. */
#ifdef ORVANIX_WRAP_SDL_TIMERS
extern "C" SDL_TimerID __real_SDL_AddTimer(Uint32, SDL_NewTimerCallback, void *);
extern "C" SDL_bool __real_SDL_RemoveTimer(SDL_TimerID);
#define WATCHED(name) __wrap_##name
#define REAL(Fn, name) (&__real_##name)
#else
#define WATCHED(name) name
#define REAL(Fn, name) ((Fn)dlsym(RTLD_NEXT, #name))
#endif

extern "C" SDL_TimerID WATCHED(SDL_AddTimer)(Uint32 interval, SDL_NewTimerCallback cb, void *param)
{
    using Fn = SDL_TimerID (*)(Uint32, SDL_NewTimerCallback, void *);
    static Fn real = REAL(Fn, SDL_AddTimer);
    std::lock_guard<std::mutex> g(watch_lock);
    watch_records.push_back(std::make_unique<WatchedTimer>());
    WatchedTimer *w = watch_records.back().get();
    w->cb = cb;
    w->param = param;
    SDL_TimerID id = real(interval, watched_callback, w);
    if (id)
        watched[id] = w;
    return id;
}

extern "C" SDL_bool WATCHED(SDL_RemoveTimer)(SDL_TimerID id)
{
    using Fn = SDL_bool (*)(SDL_TimerID);
    static Fn real = REAL(Fn, SDL_RemoveTimer);
    {
        std::lock_guard<std::mutex> g(watch_lock);
        auto it = watched.find(id);
        if (it != watched.end()) {
            if (it->second->running.load() > 0)
                removed_while_running++;
            watched.erase(it);
        }
    }
    return real(id);
}

namespace {

bool same_time(const timeval &a, const timeval &b)
{
    return a.tv_sec == b.tv_sec && a.tv_usec == b.tv_usec;
}

/* Runs the loop until a game tick has been handled (it moves last_tick)
 * or a second has passed; true when one was. */
bool wait_for_game_tick(Harness &h)
{
    timeval before = h.fe->last_tick;
    Uint32 give_up = SDL_GetTicks() + 1000;
    while (same_time(h.fe->last_tick, before)) {
        if ((Sint32)(SDL_GetTicks() - give_up) > 0)
            return false;
        h.run();
        SDL_Delay(1);
    }
    return true;
}

double seconds_since(const timeval &t)
{
    timeval now;
    gettimeofday(&now, nullptr);
    return (double)(now.tv_sec - t.tv_sec) + (double)(now.tv_usec - t.tv_usec) * 1e-6;
}

} // namespace

namespace {

game quick_game;

/* Every move animates for a hundredth of a second, so the first tick
 * after it ends the animation and the mid-end stops the timer. */
float quick_anim(const game_state *, const game_state *, int, game_ui *)
{
    return 0.01F;
}

float no_flash(const game_state *, const game_state *, int, game_ui *)
{
    return 0.0F;
}

void push_joy(int button, bool down)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    ev.jbutton.button = (Uint8)button;
    ev.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    FE_PushEvent(&ev);
}

void push_middle_click(int x, int y)
{
    for (int down = 1; down >= 0; down--) {
        SDL_Event ev;
        std::memset(&ev, 0, sizeof(ev));
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = SDL_BUTTON_MIDDLE;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = (Uint16)x;
        ev.button.y = (Uint16)y;
        FE_PushEvent(&ev);
    }
}

frontend *running_fe = nullptr;
int churned = 0;

/* Starts and stops the timer many times over, as quickly as the main
 * thread can, and leaves it as it was. */
void churn_timer(void)
{
    bool was_active = running_fe->timer_active;
    for (int i = 0; i < 20; i++, churned++) {
        if (was_active) {
            deactivate_timer(running_fe);
            activate_timer(running_fe);
        } else {
            activate_timer(running_fe);
            deactivate_timer(running_fe);
        }
    }
}

/* Slides are moves; middle clicks are slow no-ops, so that events and
 * ticks pile up in a full queue behind them, as on a loaded machine. */
char *churn_then_interpret(const game_state *state, game_ui *ui, const game_drawstate *ds,
                           int x, int y, int button)
{
    if (button == MOUSE_PRESS_MIDDLE || button == MOUSE_RELEASE_MIDDLE) {
        SDL_Delay(1);
        return nullptr;
    }
    churn_timer();
    return find_game("gapshift")->interpret_move(state, ui, ds, x, y, button);
}

} // namespace

TEST(Ticks, TimerStartedAndStoppedThousandsOfTimesWhileTicksArrive)
{
    Harness h;
    sdl_test_hooks.no_timers = 0; /* ticks in real time, as in the program */
    global_config->control_system = 1;
    quick_game = *find_game("gapshift");
    quick_game.game_anim_length = quick_anim;
    quick_game.game_flash_length = no_flash;
    quick_game.interpret_move = churn_then_interpret;
    h.start(&quick_game);
    /* The gap away from the edges, so that left and right both slide. */
    h.load_id("4x4:1,2,3,4,5,0,6,7,8,9,10,11,12,13,14,15");
    running_fe = h.fe;
    int x = (h.fe->ox + h.fe->area_w / 2) * display_scale;
    int y = (h.fe->oy + h.fe->area_h / 2) * display_scale;
    removed_while_running = 0;

    const int moves = 100;
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        /* As fast as the queue takes them: it stays full. */
        for (int i = 0; i < moves; i++) {
            int b = i % 2 ? GP2X_BUTTON_RIGHT : GP2X_BUTTON_LEFT;
            push_joy(b, true);
            push_joy(b, false);
            for (int j = 0; j < 30; j++)
                push_middle_click(x, y);
        }
        done = true;
    });
    while (!done)
        h.run();
    pusher.join();
    /* The last slide's animation is ended by a tick. */
    Uint32 give_up = SDL_GetTicks() + 2000;
    while ((h.run(), h.fe->timer_active) && (Sint32)(SDL_GetTicks() - give_up) < 0)
        SDL_Delay(1);
    EXPECT_FALSE(h.fe->timer_active) << "no tick ended the last animation";
    EXPECT_EQ(midend_statepos(h.fe->me), moves + 1) << "every slide was made";
    EXPECT_GE(churned, 1000);
    EXPECT_EQ(removed_while_running.load(), 0)
        << "SDL timers removed while their callback was running on another thread";
}

TEST(Ticks, TicksComeEveryFiftyMillisecondsAndCarryTheTimeSinceTheLast)
{
    Harness h;
    sdl_test_hooks.no_timers = 0;
    h.start(find_game("sapper"));
    midend *me = h.fe->me;
    /* Sapper's clock runs from the first uncovered square. */
    int cx = h.fe->ox + h.fe->area_w / 2, cy = h.fe->oy + h.fe->area_h / 2;
    h.mouse_button(SDL_BUTTON_LEFT, true, cx, cy);
    h.mouse_button(SDL_BUTTON_LEFT, false, cx, cy);
    h.run();
    ASSERT_TRUE(h.fe->timer_active);
    if (midend_is_flashing(me) || midend_elapsed_seconds(me) > 0.0F)
        GTEST_SKIP() << "the first click already finished the puzzle";

    ASSERT_TRUE(wait_for_game_tick(h));
    /* The clock holds the time since the timer was started, tick by tick;
     * its count of ticks shows the interval. */
    float at_first = midend_elapsed_seconds(me);
    timeval start = h.fe->last_tick;
    int ticks = 0;
    while (seconds_since(start) < 1.5) {
        ASSERT_TRUE(wait_for_game_tick(h));
        ticks++;
    }
    double wall = (double)(h.fe->last_tick.tv_sec - start.tv_sec) +
                  (double)(h.fe->last_tick.tv_usec - start.tv_usec) * 1e-6;
    EXPECT_NEAR(midend_elapsed_seconds(me) - at_first, wall, 0.002)
        << "every tick carries the whole time since the one before";
    /* 30 ticks at 50 ms; a loaded machine may merge some, never add. */
    EXPECT_LE(ticks, 31);
    EXPECT_GE(ticks, 10);
}

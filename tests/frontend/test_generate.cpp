/*
 * New puzzles made beside the event loop: while a generator that the test
 * holds back runs, the loop answers buttons, START abandons the new puzzle
 * and leaves the old one with its history, the abandoned result is never
 * shown, and quit ends the program at once.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fastevents.h"
#include "harness.h"
#include "death_tests.h"
#include "testgame.h"

namespace {

/* The test game with a generator that waits until the test lets it go. */
struct HeldGenerator {
    std::mutex m;
    std::condition_variable cv;
    bool released = true;
    int started = 0;
    char *(*real)(const game_params *, random_state *, char **, bool) = nullptr;
} held;
game held_game;

char *held_new_game_desc(const game_params *params, random_state *rs, char **aux,
                         bool interactive)
{
    {
        std::unique_lock<std::mutex> lock(held.m);
        held.started++;
        held.cv.notify_all();
        held.cv.wait(lock, [] { return held.released; });
    }
    return held.real(params, rs, aux, interactive);
}

const game *held_testgame()
{
    held_game = make_testgame();
    held.real = held_game.new_game_desc;
    held_game.new_game_desc = held_new_game_desc;
    held.released = true;
    held.started = 0;
    return &held_game;
}

void hold(bool on)
{
    std::lock_guard<std::mutex> lock(held.m);
    held.released = !on;
    held.cv.notify_all();
}

/* Waits (on another thread) until a generation has started, then queues
 * the given buttons as presses. */
std::thread press_once_started(int started_before, std::vector<int> buttons)
{
    return std::thread([started_before, buttons] {
        {
            std::unique_lock<std::mutex> lock(held.m);
            held.cv.wait(lock, [&] { return held.started > started_before; });
        }
        for (int b : buttons) {
            SDL_Event ev;
            std::memset(&ev, 0, sizeof(ev));
            ev.type = SDL_JOYBUTTONDOWN;
            ev.jbutton.button = (Uint8)b;
            FE_PushEvent(&ev);
            ev.type = SDL_JOYBUTTONUP;
            FE_PushEvent(&ev);
        }
    });
}

} // namespace

TEST(Generation, AbandonedPuzzleLeavesTheOldOneWithItsHistoryAndIsNeverShown)
{
    Harness h;
    h.start(held_testgame());
    midend *me = h.fe->me;
    ASSERT_EQ(midend_apply_move(me, "+1"), nullptr);
    ASSERT_EQ(midend_apply_move(me, "+2"), nullptr);
    std::string old_desc = midend_desc(me);
    int old_volume = global_config->music_volume;

    hold(true);
    int before = held.started;
    game_params *bigger = held_game.default_params();
    held_game.decode_params(bigger, "9");
    midend_set_params(me, bigger);
    held_game.free_params(bigger);
    /* The volume step proves the loop answers while the puzzle is made;
     * START then abandons it. */
    std::thread t = press_once_started(before, {GP2X_BUTTON_VOLDOWN, GP2X_BUTTON_START});
    EXPECT_FALSE(regenerate_game(h.fe));
    t.join();
    EXPECT_NE(global_config->music_volume, old_volume);
    EXPECT_EQ(h.fe->me, me);
    EXPECT_EQ(midend_nstates(me), 3);
    EXPECT_EQ(midend_statepos(me), 3);
    EXPECT_EQ(testgame_value(midend_current_state(me)), 3);
    EXPECT_EQ(h.status(), "New game cancelled.");
    EXPECT_TRUE(generation_running());
    /* The parameters asked for go back with the puzzle: Configure shows
     * the game in play. */
    game_params *now = midend_get_params(me);
    char *params = held_game.encode_params(now, true);
    EXPECT_STREQ(params, "3d0");
    sfree(params);
    held_game.free_params(now);

    /* The abandoned generator ends; its puzzle goes nowhere. */
    hold(false);
    while (generation_running())
        SDL_Delay(1);
    h.run();
    EXPECT_EQ(std::string(midend_desc(me)), old_desc);
    EXPECT_EQ(midend_nstates(me), 3);
    EXPECT_EQ(midend_apply_move(me, "-1"), nullptr);

    /* Undo still reaches the start of the old puzzle. */
    midend_process_key(me, 0, 0, 'u');
    EXPECT_EQ(midend_statepos(me), 3);
}

TEST(Generation, FinishedPuzzleReplacesTheOldOne)
{
    Harness h;
    h.start(held_testgame());
    midend *me = h.fe->me;
    ASSERT_EQ(midend_apply_move(me, "+1"), nullptr);

    hold(true);
    int before = held.started;
    std::thread t([before] {
        {
            std::unique_lock<std::mutex> lock(held.m);
            held.cv.wait(lock, [&] { return held.started > before; });
        }
        hold(false);
    });
    EXPECT_TRUE(regenerate_game(h.fe));
    t.join();
    EXPECT_EQ(midend_nstates(me), 1);
    EXPECT_FALSE(generation_running());
}

TEST(Generation, StartingAGameCanBeAbandonedForTheGameList)
{
    Harness h;
    const game *g = held_testgame();
    hold(true);
    std::thread t = press_once_started(held.started, {GP2X_BUTTON_SELECT});
    start_game_record(h.fe, g, 1);
    t.join();
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    EXPECT_EQ(h.fe->me, nullptr);
    hold(false);
    while (generation_running())
        SDL_Delay(1);
    h.run();
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
}

/* Quit, by the window or by L and R together, ends the program at once
 * while a puzzle is still being made (the generator never lets go). */
class GenerationQuit : public ::testing::TestWithParam<int> {};

TEST_P(GenerationQuit, EndsTheProgramAtOnce)
{
    death_tests_in_fresh_process();
    int how = GetParam();
    EXPECT_EXIT(
        {
            Harness h;
            h.start(held_testgame());
            hold(true);
            int before = held.started;
            std::thread t([before, how] {
                {
                    std::unique_lock<std::mutex> lock(held.m);
                    held.cv.wait(lock, [&] { return held.started > before; });
                }
                SDL_Event ev;
                std::memset(&ev, 0, sizeof(ev));
                if (how == 0) {
                    ev.type = SDL_QUIT;
                    FE_PushEvent(&ev);
                } else {
                    ev.type = SDL_JOYBUTTONDOWN;
                    ev.jbutton.button = GP2X_BUTTON_L;
                    FE_PushEvent(&ev);
                    ev.jbutton.button = GP2X_BUTTON_R;
                    FE_PushEvent(&ev);
                }
            });
            t.detach();
            regenerate_game(h.fe);
            std::exit(3); /* not reached: the quit ends the program */
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Generation, GenerationQuit, ::testing::Values(0, 1));

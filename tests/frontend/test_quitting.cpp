/*
 * A real signal while a puzzle is being generated: SIGTERM ends the program
 * at once, though the generation has not finished; SELECT abandons the new
 * puzzle for the game list, and other buttons leave it to finish.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "death_tests.h"
#include "testgame.h"

namespace {

enum class During { nothing, sigterm, select_button, select_key, a_button };

During during = During::nothing;
/* The child's scratch directory: it ends without the harness's cleanup. */
std::string scratch;
char *(*plain_desc)(const game_params *, random_state *, char **, bool);

void push_event(SDL_Event ev)
{
    ASSERT_EQ(SDL_PushEvent(&ev), 0);
}

/* Generation that takes far longer than any quit may: a run that is still
 * waiting at the end of it waited for the generation, and ends with a
 * status no test expects. */
char *slow_desc(const game_params *params, random_state *rs, char **aux, bool interactive)
{
    SDL_Event ev = {};
    switch (during) {
    case During::nothing:
        return plain_desc(params, rs, aux, interactive);
    case During::sigterm:
        /* To the process, as a signal from outside comes: the generation
         * thread itself keeps signals blocked. */
        kill(getpid(), SIGTERM);
        break;
    case During::select_button:
    case During::a_button:
        ev.type = SDL_JOYBUTTONDOWN;
        ev.jbutton.button = during == During::a_button ? GP2X_BUTTON_A : GP2X_BUTTON_SELECT;
        push_event(ev);
        break;
    case During::select_key:
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = SDLK_BACKSPACE;
        push_event(ev);
        break;
    }
    if (during == During::sigterm) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    for (int i = 0; i < 100 && during != During::a_button; i++)
        usleep(100 * 1000);
    if (during != During::a_button)
        _exit(3);
    return plain_desc(params, rs, aux, interactive);
}

game slow_game()
{
    game g = make_testgame();
    plain_desc = g.new_game_desc;
    g.new_game_desc = slow_desc;
    return g;
}

/* Starts the slow game from a fresh harness, in a death-test child. */
void start_slow_game(During what)
{
    static game g = slow_game();
    Harness h;
    scratch = h.dir.path;
    during = what;
    start_game_record(h.fe, &g, 1);
    during = During::nothing;
    h.run();
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    _exit(current_screen == SCREEN_GAME ? 10 : 11);
}

} // namespace

TEST(QuitWhileGenerating, SigtermEndsTheProgramAtOnceAndSelectAbandonsThePuzzle)
{
    death_tests_in_fresh_process();
    EXPECT_EXIT(start_slow_game(During::sigterm), testing::ExitedWithCode(0), "")
        << "SIGTERM";
    /* Back on the game list (11) long before the generation would end. */
    EXPECT_EXIT(start_slow_game(During::select_button), testing::ExitedWithCode(11), "")
        << "SELECT";
    EXPECT_EXIT(start_slow_game(During::select_key), testing::ExitedWithCode(11), "")
        << "SELECT's key";
}

TEST(QuitWhileGenerating, OtherButtonsWaitForTheGame)
{
    death_tests_in_fresh_process();
    /* The game came up: A reached it afterwards, nothing quit. */
    EXPECT_EXIT(start_slow_game(During::a_button), testing::ExitedWithCode(10), "");
}

TEST(QuitWhileGenerating, OutsideGenerationSelectAndQuitRequestsAreTheLoops)
{
    static game g = slow_game();
    Harness h;
    start_game_record(h.fe, &g, 1);
    h.run();
    ASSERT_EQ(current_screen, SCREEN_GAME);
    /* SELECT in the game restarts it, as ever. */
    h.press(GP2X_BUTTON_SELECT);
    EXPECT_EQ(h.status(), "Restarted game.");
    usleep(100 * 1000);
    EXPECT_EQ(current_screen, SCREEN_GAME);
}

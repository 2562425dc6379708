/*
 * The status line in play: a game's own line shows at once and whole,
 * whatever the game draws and whatever message the front end has up; a
 * message goes on the line below and fades on its own; a completion by
 * play is announced with the time it took.
 */
#include <gtest/gtest.h>

#include <SDL_ttf.h>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

/* Lines of the status text as they lie on screen, top first. */
std::vector<std::string> expected_lines(Harness &h)
{
    std::vector<std::string> lines;
    if (game_status_text()[0])
        lines.push_back(game_status_text());
    if (status_message_showing(h.fe) && std::string(last_status_text()) != game_status_text())
        lines.push_back(last_status_text());
    return lines;
}

/* Every line lies whole in the top-left corner: each pixel its rendering
 * inks fully is ink on screen, so nothing drew over it and nothing cut it. */
::testing::AssertionResult status_whole(Harness &h)
{
    frontend *fe = h.fe;
    TTF_Font *font = fe->fonts[find_and_cache_font(fe, FONT_VARIABLE, STATUSBAR_FONT_SIZE)].font;
    Rgb ink = h.palette(fe->black_colour);
    int y0 = 0;
    for (const std::string &line : expected_lines(h)) {
        SDL_Color white = {255, 255, 255, 0};
        SDL_Surface *r = TTF_RenderUTF8_Blended(font, line.c_str(), white);
        if (!r)
            return ::testing::AssertionFailure() << "cannot render \"" << line << "\"";
        int inked = 0, lost = 0, first_x = -1;
        SDL_LockSurface(r);
        for (int y = 0; y < r->h; y++)
            for (int x = 0; x < r->w; x++) {
                Uint32 v = ((Uint32 *)((Uint8 *)r->pixels + y * r->pitch))[x];
                Uint8 cr, cg, cb, a;
                SDL_GetRGBA(v, r->format, &cr, &cg, &cb, &a);
                if (a != 255)
                    continue;
                inked++;
                if (x >= fe->surface->w || y0 + y >= fe->surface->h ||
                    h.pixel(x, y0 + y) != ink) {
                    lost++;
                    if (first_x < 0)
                        first_x = x;
                }
            }
        int height = r->h;
        SDL_UnlockSurface(r);
        SDL_FreeSurface(r);
        if (!inked || lost)
            return ::testing::AssertionFailure()
                   << "\"" << line << "\" at y " << y0 << ": " << lost << " of " << inked
                   << " inked pixels missing, the first at x " << first_x;
        y0 += height;
    }
    if (fe->status_h < y0)
        return ::testing::AssertionFailure() << "the box is " << fe->status_h << " high, not " << y0;
    return ::testing::AssertionSuccess();
}

/* One game tick of 60 ms: animations and flashes are seen frame by frame. */
void frame(Harness &h)
{
    h.fe->last_tick.tv_usec -= 60000;
    if (h.fe->last_tick.tv_usec < 0) {
        h.fe->last_tick.tv_usec += 1000000;
        h.fe->last_tick.tv_sec -= 1;
    }
    h.tick(TIMER_GAME_TICK);
    h.run();
}

/* Frames until animation and flash are over, the line checked in each. */
::testing::AssertionResult frames_keep_status_whole(Harness &h, const char *what)
{
    for (int i = 0; i < 200 && (midend_is_animating(h.fe->me) || midend_is_flashing(h.fe->me));
         i++) {
        frame(h);
        ::testing::AssertionResult r = status_whole(h);
        if (!r)
            return r << " (frame " << i << " after " << what << ")";
    }
    return ::testing::AssertionSuccess();
}

void chord(Harness &h, int held, int button)
{
    h.joy(held, true);
    h.press(button);
    h.joy(held, false);
    h.run();
}

void solve(Harness &h)
{
    h.joy(GP2X_BUTTON_VOLUP, true);
    h.joy(GP2X_BUTTON_VOLDOWN, true);
    h.joy(GP2X_BUTTON_VOLUP, false);
    h.joy(GP2X_BUTTON_VOLDOWN, false);
    h.run();
}

void click(Harness &h, int x, int y)
{
    h.mouse_button(SDL_BUTTON_LEFT, true, x, y);
    h.mouse_button(SDL_BUTTON_LEFT, false, x, y);
    h.run();
}

} // namespace

/* Every game: a line of the game's set while a message is up, then a full
 * redraw, moves with their animation and flash frames, Solve, undo and
 * redo: the line and the message stay whole all the way. */
TEST(StatusLine, EveryGameKeepsTheLineAndTheMessageWhole)
{
    for (int gi = 0; gi < gamecount; gi++) {
        const game *g = gamelist[gi];
        SCOPED_TRACE(g->name);
        Harness h;
        h.start(g);
        frontend *fe = h.fe;
        ASSERT_EQ(current_screen, SCREEN_GAME);
        /* (Not checked at the very start: the dummy video driver's own
         * pointer picture, drawn into the screen at 0,0 over the game
         * list, is taken off again with the pixels it once covered.) */

        sdl_status_bar(fe, "Restarted game.");
        sdl_game_status_bar(fe, "Moves: 1 (target 3) COMPLETED!");
        EXPECT_STREQ(last_status_text(), "Restarted game.");
        ASSERT_EQ(expected_lines(h).size(), 2u);
        EXPECT_TRUE(status_whole(h)) << "at once, above the message";

        midend_force_redraw(fe->me);
        EXPECT_TRUE(status_whole(h)) << "after a full redraw";

        /* A few presses over the board, each with its frames. */
        const int spots[][2] = {{1, 1}, {2, 2}, {1, 3}, {3, 1}};
        for (const auto &s : spots) {
            click(h, fe->ox + fe->area_w * s[0] / 4, fe->oy + fe->area_h * s[1] / 4);
            EXPECT_TRUE(status_whole(h)) << "after a click";
            EXPECT_TRUE(frames_keep_status_whole(h, "a click"));
        }
        if (g->can_solve) {
            solve(h);
            EXPECT_TRUE(status_whole(h)) << "after Solve";
            EXPECT_TRUE(frames_keep_status_whole(h, "Solve"));
        }
        chord(h, GP2X_BUTTON_L, GP2X_BUTTON_VOLDOWN);
        EXPECT_TRUE(frames_keep_status_whole(h, "undo"));
        chord(h, GP2X_BUTTON_L, GP2X_BUTTON_VOLUP);
        EXPECT_TRUE(frames_keep_status_whole(h, "redo"));
        h.age_status();
        EXPECT_FALSE(status_message_showing(fe));
        EXPECT_TRUE(status_whole(h)) << "after the message faded";
        midend_force_redraw(fe->me);
        EXPECT_TRUE(status_whole(h)) << "after a last full redraw";
    }
}

/* A move right after a restart: the game's new line is there at once with
 * "Restarted game." below it; the message fades, the line stays, and the
 * box shrinks back to the line without leaving ink behind. */
TEST(StatusLine, AMoveAfterARestartShowsAtOnce)
{
    Harness h;
    h.start(gamelist[game_index("gapshift")]);
    frontend *fe = h.fe;
    global_config->control_system = 1; /* cursor keys move the tiles */
    h.press(GP2X_BUTTON_SELECT);
    ASSERT_EQ(h.status(), "Restarted game.");
    h.press(GP2X_BUTTON_LEFT);
    if (midend_statepos(fe->me) < 2)
        h.press(GP2X_BUTTON_RIGHT);
    ASSERT_EQ(midend_statepos(fe->me), 2);
    EXPECT_TRUE(status_whole(h)) << "while the tile slides";
    h.settle(); /* the line tells of the position left until the slide ends */
    EXPECT_EQ(std::string(game_status_text()).find("Moves: 1"), 0u) << game_status_text();
    EXPECT_EQ(h.status(), "Restarted game.") << "the message has its time";
    EXPECT_TRUE(status_whole(h));
    int two_lines = fe->status_h;
    h.age_status();
    EXPECT_EQ(h.status(), game_status_text());
    EXPECT_TRUE(status_whole(h));
    EXPECT_LT(fe->status_h, two_lines);
    Rgb ink = h.palette(fe->black_colour);
    for (int y = fe->status_h; y < two_lines; y++)
        for (int x = 0; x < 60; x++)
            ASSERT_NE(h.pixel(x, y), ink) << "left behind at " << x << "," << y;
}

TEST(Completion, MessageTexts)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0.0, "Solved in 0:00"},       {59.9, "Solved in 0:59"},
        {192.0, "Solved in 3:12"},     {3599.0, "Solved in 59:59"},
        {3661.0, "Solved in 1:01:01"}, {-1.0, "Solved in 0:00"},
    };
    for (const auto &c : cases) {
        char buf[64];
        completion_message(buf, sizeof(buf), c.seconds);
        EXPECT_STREQ(buf, c.text) << c.seconds;
    }
}

/* Gapshift one slide from solved: the slide says "Solved in", under the
 * game's line; Solve says "Solved." and nothing more; the redo of the
 * completing slide says it again. */
TEST(Completion, ASolvingMoveIsAnnouncedAndSolveIsNot)
{
    Harness h;
    h.start(gamelist[game_index("gapshift")]);
    frontend *fe = h.fe;
    global_config->control_system = 1;
    h.load_id("4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,0,15");
    int before = midend_completions(fe->me);
    h.press(GP2X_BUTTON_LEFT);
    ASSERT_EQ(midend_statepos(fe->me), 2);
    EXPECT_EQ(midend_completions(fe->me), before + 1);
    EXPECT_EQ(h.status().rfind("Solved in 0:0", 0), 0u) << h.status();
    EXPECT_TRUE(status_whole(h));
    h.settle();
    EXPECT_TRUE(status_whole(h));

    h.age_status();
    chord(h, GP2X_BUTTON_L, GP2X_BUTTON_VOLDOWN);
    EXPECT_FALSE(status_message_showing(fe)) << "undo says nothing";
    chord(h, GP2X_BUTTON_L, GP2X_BUTTON_VOLUP);
    EXPECT_EQ(h.status().rfind("Solved in", 0), 0u) << h.status();

    h.load_id("4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,0,15");
    h.age_status();
    before = midend_completions(fe->me);
    solve(h);
    h.settle();
    EXPECT_EQ(h.status(), "Solved.");
    EXPECT_EQ(midend_completions(fe->me), before);
}

/* Moves of play that a game's own solution text stands for: the list
 * after "S;", Ringpath's edges after "S", or one "R" move for each of
 * Ninegrid's squares. */
std::vector<std::string> played_solution(const char *id, const std::string &sol)
{
    std::vector<std::string> moves;
    if (!std::strcmp(id, "ringpath")) {
        moves.push_back(sol.substr(1));
    } else if (!std::strcmp(id, "ninegrid")) {
        std::vector<int> digits;
        for (size_t i = 1; i < sol.size();) {
            size_t end = sol.find(',', i);
            if (end == std::string::npos)
                end = sol.size();
            digits.push_back(std::stoi(sol.substr(i, end - i)));
            i = end + 1;
        }
        int cr = 1;
        while (cr * cr < (int)digits.size())
            cr++;
        for (int i = 0; i < (int)digits.size(); i++)
            moves.push_back("R" + std::to_string(i % cr) + "," + std::to_string(i / cr) + "," +
                            std::to_string(digits[i]));
    } else if (sol.rfind("S;", 0) == 0) {
        moves.push_back(sol.substr(2));
    }
    return moves;
}

/* Played out, the solution completes the puzzle by play: the mid-end
 * knows, once, and the game's line reads whole. */
TEST(Completion, PlayedSolutionsAreCompletionsByPlay)
{
    for (const char *id : {"campground", "dotregion", "islelink", "pairtile", "tinting",
                           "wirespin", "ringpath", "ninegrid"}) {
        SCOPED_TRACE(id);
        Harness h;
        const game *g = gamelist[game_index(id)];
        h.start(g);
        midend *me = h.fe->me;
        const char *err = nullptr;
        char *sol = g->solve_game(midend_state_at(me, 0), midend_current_state(me),
                                  midend_aux(me), &err);
        ASSERT_NE(sol, nullptr) << (err ? err : "");
        std::vector<std::string> moves = played_solution(id, sol);
        sfree(sol);
        ASSERT_FALSE(moves.empty());
        int before = midend_completions(me);
        for (const std::string &m : moves)
            midend_apply_move(me, m.c_str()); /* a given square refuses: no matter */
        EXPECT_EQ(midend_completions(me), before + 1);
        h.settle();
        EXPECT_TRUE(status_whole(h));
    }
}

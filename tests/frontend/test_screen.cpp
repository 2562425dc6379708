/*
 * Screenshots, text screens and the loading picture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "harness.h"

namespace {

// Drives the frontend through a Harness with button presses, clicks and direct calls, then checks
// the result in saved BMP files, in screen pixels and in printed text. The screenshot tests switch
// the feature on in global_config, press the stick and load the numbered file by its relative
// path; the caller frees each surface. Where a file is compared with the screen, the board is
// redrawn first and both sides are cut to 16-bit precision by as565. The other tests measure text
// rows by their lit pixels and follow the loading flag through its set and cleared states.
SDL_Surface *load_bmp(const std::string &name)
{
    return SDL_LoadBMP(name.c_str());
}

/* The BMP holds the 16-bit pixels widened without filling the low bits. */
Rgb as565(Rgb c)
{
    // Keeps 5, 6 and 5 bits, so values that differ only in the dropped bits compare equal: red 248
    // and red 255 both give 31.
    return Rgb{c.r >> 3, c.g >> 2, c.b >> 3};
}

} // namespace

TEST(Screenshot, TakesTheFirstFreeNumberAndTheWholeScreen)
{
    Harness h;
    global_config->screenshots_enabled = 1;
    h.dir.write("screenshots/screenshot0000.bmp", "x");
    h.dir.write("screenshots/screenshot0002.bmp", "x");
    h.press(GP2X_BUTTON_CLICK);
    ASSERT_TRUE(h.dir.exists("screenshots/screenshot0001.bmp"));
    SDL_Surface *s = load_bmp("screenshots/screenshot0001.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 320);
    EXPECT_EQ(s->h, 240);
    SDL_FreeSurface(s);

    /* The stick press does nothing while screenshots are off. */
    global_config->screenshots_enabled = 0;
    h.press(GP2X_BUTTON_CLICK);
    EXPECT_FALSE(h.dir.exists("screenshots/screenshot0003.bmp"));

    /* A FIFO under the next name takes its number without a wait. */
    ASSERT_EQ(mkfifo((h.dir.path + "/screenshots/screenshot0003.bmp").c_str(), 0666), 0);
    global_config->screenshots_enabled = 1;
    {
        HangGuard guard(60);
        h.press(GP2X_BUTTON_CLICK);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(h.dir.path + "/screenshots/screenshot0004.bmp"));
    EXPECT_TRUE(std::filesystem::is_fifo(h.dir.path + "/screenshots/screenshot0003.bmp"));
}

TEST(Screenshot, WithAShoulderHeldOnlyTheGameAreaIsSaved)
{
    Harness h;
    global_config->screenshots_enabled = 1;
    h.start(find_game("gapshift"));
    frontend *fe = h.fe;
    ASSERT_GT(fe->ox, 0);
    /* A status text long enough to reach into the game area. */
    sdl_status_bar(fe, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    ASSERT_GT(fe->status_w, fe->ox + 20);
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_CLICK);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    SDL_Surface *s = load_bmp("screenshots/screenshot0000.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, fe->area_w);
    EXPECT_EQ(s->h, fe->area_h);
    /* Exactly the game area, as the game itself draws it: the status text
     * (black) is not in it. */
    for (int y = 0; y < fe->status_h; y++)
        for (int x = 0; x < fe->status_w - fe->ox; x++)
            ASSERT_NE(surface_pixel(s, x, y), (Rgb{0, 0, 0})) << x << "," << y;
    /* The status text stays on screen over a full redraw: take it away
     * first, so the screen shows the game alone. */
    clear_statusbar(fe);
    midend_force_redraw(fe->me);
    for (int y = 0; y < fe->area_h; y += 5)
        for (int x = 0; x < fe->area_w; x += 5)
            ASSERT_EQ(as565(surface_pixel(s, x, y)), as565(h.pixel(fe->ox + x, fe->oy + y)))
                << x << "," << y << " bpp " << (int)s->format->BitsPerPixel;
    SDL_FreeSurface(s);
}

TEST(Screenshot, InMenusAShoulderStopsItAndNoneIsWholeScreen)
{
    Harness h;
    global_config->screenshots_enabled = 1;
    h.start(find_game("gapshift"));
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.joy(GP2X_BUTTON_R, true);
    h.press(GP2X_BUTTON_CLICK);
    h.joy(GP2X_BUTTON_R, false);
    h.run();
    EXPECT_FALSE(h.dir.exists("screenshots/screenshot0000.bmp"));
    // The refused press used up no number, so this one still gets 0000.
    h.press(GP2X_BUTTON_CLICK);
    SDL_Surface *s = load_bmp("screenshots/screenshot0000.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 320);
    SDL_FreeSurface(s);
}

TEST(Screenshot, AMissingDirectoryIsNoCrash)
{
    Harness h;
    global_config->screenshots_enabled = 1;
    // This remove only takes an empty directory, so it must come before any screenshot is saved.
    std::filesystem::remove(h.dir.path + "/screenshots");
    h.press(GP2X_BUTTON_CLICK);
    h.press(GP2X_BUTTON_DOWN);
    EXPECT_EQ(current_game_index, 0) << "the loop goes on";
    EXPECT_FALSE(h.dir.exists("screenshots"));
}

TEST(TextScreen, LongLinesContinueIn59BytePieces)
{
    Harness h;
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_HELP);
    // 130 bytes split as 59 + 59 + 12, which fills rows 1 to 3; the "y" lands on row 4 and row 5
    // stays empty.
    std::string line(130, 'x');
    h.dir.write("help/long.txt", line + "\n" + "y\n");
    ASSERT_EQ(show_file_on_screen(h.fe, "help/long.txt"), 1);
    int step = HELP_FONT_SIZE + 2;
    Rgb black = h.palette(h.fe->black_colour);
    // Returns the largest x with a non-black pixel in text row k, counted from 1, or -1 when the
    // row is blank.
    auto rightmost = [&](int k) {
        int last = -1;
        for (int y = (k - 1) * step + 1; y < k * step; y++)
            for (int x = 0; x < 320; x++)
                if (h.pixel(x, y) != black && x > last)
                    last = x;
        return last;
    };
    int full = rightmost(1);
    EXPECT_GT(full, 100);
    EXPECT_NEAR(rightmost(2), full, 3);
    EXPECT_GT(rightmost(3), 0);
    // 12 of 59 characters is about a fifth of a full row, well under a third.
    EXPECT_LT(rightmost(3), full / 3);     /* 12 characters */
    EXPECT_GT(rightmost(4), 0);            /* the next file line */
    EXPECT_LT(rightmost(4), full / 10);
    EXPECT_EQ(rightmost(5), -1);

    EXPECT_EQ(show_file_on_screen(h.fe, "help/none.txt"), 0);
    EXPECT_NE(h.printed().find("Cannot open text file: help/none.txt\n"), std::string::npos);
}

TEST(TextScreen, HelpMenuShowsFilesAndReportsMissingOnes)
{
    Harness h;
    h.start(find_game("gapshift"));
    h.dir.write("help/gapshift.txt", "Slide the tiles.\n");
    draw_menu(h.fe, SCREEN_HELP);
    int step = MENU_FONT_SIZE + 2;
    h.mouse_button(SDL_BUTTON_LEFT, true, 20, 5 * step - 4);
    h.run();
    EXPECT_EQ(helpfile_showing, 1);
    // The same spot opened the file a moment ago; while a file is showing, the click closes it
    // instead of choosing the menu row again.
    h.mouse_button(SDL_BUTTON_LEFT, true, 20, 5 * step - 4); /* any click: back */
    h.run();
    EXPECT_EQ(helpfile_showing, 0);
    h.mouse_button(SDL_BUTTON_LEFT, true, 20, 6 * step - 4); /* no such file */
    h.run();
    EXPECT_EQ(helpfile_showing, 0);
    EXPECT_NE(h.printed().find("Cannot open text file: help/ingamekeys.txt"), std::string::npos);
}

TEST(LoadingScreen, ShownOncePerLongOperation)
{
    Harness h;
    fill_screen(h.fe, h.fe->black_colour);
    *loading_flag = 0;
    start_loading_animation(h.fe);
    EXPECT_EQ(*loading_flag, 1);
    Rgb shown = h.pixel(5, 5);
    EXPECT_EQ(shown, surface_pixel(real_screen, 5, 5));
    // The picture must differ from black at this point, or the later checks could not tell it from
    // the black fill.
    EXPECT_NE(shown, h.palette(h.fe->black_colour));
    /* While the flag is up a second call leaves the screen alone. */
    fill_screen(h.fe, h.fe->black_colour);
    start_loading_animation(h.fe);
    EXPECT_EQ(h.pixel(5, 5), h.palette(h.fe->black_colour));
    /* Cleared after the operation, the next one shows it again. */
    *loading_flag = 0;
    start_loading_animation(h.fe);
    EXPECT_EQ(h.pixel(5, 5), shown);
    *loading_flag = 0;
}

TEST(Screenshot, TheStatusTextIsInTheFileOnlyWhenIncluded)
{
    Harness h;
    global_config->screenshots_enabled = 1;
    h.start(find_game("gapshift"));
    frontend *fe = h.fe;
    /* A long text over the margin and into the board. */
    sdl_status_bar(fe, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    ASSERT_GT(fe->status_w, fe->ox + 20);
    // Copied now because the frontend's own values are set to zero before the last use of the box
    // size.
    int sw = fe->status_w, sh = fe->status_h;
    Rgb ink = h.palette(fe->black_colour);
    auto ink_in_status_box = [&](SDL_Surface *s) {
        int n = 0;
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < sw; x++)
                if (as565(surface_pixel(s, x, y)) == as565(ink))
                    n++;
        return n;
    };

    global_config->screenshots_include_statusbar = 1;
    h.press(GP2X_BUTTON_CLICK);
    global_config->screenshots_include_statusbar = 0;
    // The text is put up again so that the second picture is also taken with it on screen, and
    // only the setting differs.
    sdl_status_bar(fe, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    h.press(GP2X_BUTTON_CLICK);
    SDL_Surface *with = load_bmp("screenshots/screenshot0000.bmp");
    SDL_Surface *without = load_bmp("screenshots/screenshot0001.bmp");
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_GT(ink_in_status_box(with), 50);
    /* Without it the box shows what lies beneath: the margin's plain
     * background and the board as the game draws it. */
    h.fe->status_w = h.fe->status_h = 0;
    // The fill wipes the text and restores the margin, but it also covers the board, so the redraw
    // has to follow it.
    fill_screen(fe, fe->background_colour);
    midend_force_redraw(fe->me);
    for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++)
            ASSERT_EQ(as565(surface_pixel(without, x, y)), as565(h.pixel(x, y)))
                << x << "," << y;
    /* Elsewhere the two are the same picture. */
    for (int y = sh; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(surface_pixel(with, x, y), surface_pixel(without, x, y))
                << x << "," << y;
    SDL_FreeSurface(with);
    SDL_FreeSurface(without);

    /* In a menu too: white text on black, gone from the file. */
    draw_menu(fe, SCREEN_MAIN_MENU);
    // Confirms that a status text is set, so that a black corner in the file means it was left
    // out.
    ASSERT_EQ(h.status(), "Paused.");
    h.press(GP2X_BUTTON_CLICK);
    SDL_Surface *menu = load_bmp("screenshots/screenshot0002.bmp");
    ASSERT_NE(menu, nullptr);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 30; x++)
            ASSERT_EQ(surface_pixel(menu, x, y), (Rgb{0, 0, 0})) << x << "," << y;
    SDL_FreeSurface(menu);
}

TEST(Screenshot, WhileOffTheStickPressSaysHowToTurnThemOn)
{
    Harness h;
    h.press(GP2X_BUTTON_DOWN);
    global_config->screenshots_enabled = 0;
    h.press(GP2X_BUTTON_CLICK);
    EXPECT_FALSE(h.dir.exists("screenshots/screenshot0000.bmp"));
    EXPECT_EQ(h.status(), "Screenshots are off: turn them on in Global Settings.");
}

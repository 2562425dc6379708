/*
 * The zoomed view: every game at every preset readable at 320x240 in the
 * view a player reads it in, the pointer and drawing mapped through the
 * canvas, panning, and the zoom flag kept per game.
 */
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "harness.h"
#include "drawing_checks.h"
#include "recording_drawing.h"

namespace {

/* The smallest text drawn (its font size in pixels), or 0 for none. */
int smallest_text(const RecordingDrawing &rec)
{
    int least = 0;
    for (const DrawCall &c : rec.of("text"))
        if (!c.text.empty() && (least == 0 || c.args[3] < least))
            least = c.args[3];
    return least;
}

struct Measure {
    int tile = 0, text = 0;
    std::vector<std::string> small; /* marks too small, by position */
};

/* Run out any animation or flash, as the timer would. */
void settle(midend *me, const frontend &fe)
{
    for (int i = 0; i < 1000 && fe.timer_active; i++)
        midend_timer(me, 0.05F);
}

/* A few moves in, by pointer and keys alike: presses with both buttons
 * and digits after them (a pencil mark where a game has them), the cursor
 * moved and both select keys, then the game's own actions (hints, pencil
 * marks everywhere, possible bridges shown). Keys a game ignores change
 * nothing. */
void play_a_little(const game *g, midend *me, const frontend &fe, int w, int h)
{
    const double at[3][2] = {{0.3, 0.3}, {0.5, 0.55}, {0.7, 0.65}};
    for (const auto &p : at) {
        int x = (int)(p[0] * w), y = (int)(p[1] * h);
        midend_process_key(me, x, y, LEFT_BUTTON);
        midend_process_key(me, x, y, LEFT_RELEASE);
        midend_process_key(me, x, y, '1');
        settle(me, fe);
        midend_process_key(me, x, y, RIGHT_BUTTON);
        midend_process_key(me, x, y, RIGHT_RELEASE);
        midend_process_key(me, x, y, '2');
        settle(me, fe);
    }
    /* The middle button last: in Tinting it shows the region numbers. */
    midend_process_key(me, w / 2, h / 2, MIDDLE_BUTTON);
    midend_process_key(me, w / 2, h / 2, MIDDLE_RELEASE);
    settle(me, fe);
    for (int key : {(int)CURSOR_RIGHT, (int)CURSOR_DOWN, (int)CURSOR_SELECT, (int)CURSOR_RIGHT, (int)CURSOR_SELECT2, (int)'3'}) {
        midend_process_key(me, 0, 0, key);
        settle(me, fe);
    }
    int n = 0;
    const game_action *actions = game_actions_for(g, &n);
    for (int i = 0; i < n; i++) {
        midend_process_key(me, 0, 0, actions[i].key);
        settle(me, fe);
    }
}

/* Tile size, smallest text and marks too small (least pixels across) of
 * a puzzle in a box, over its first position, a few moves in and its
 * solution (texts and marks a player adds show there). */
Measure measure(const game *g, const std::string &params, int box_w, int box_h, int least)
{
    frontend fe{};
    RecordingDrawing rec;
    midend *me = midend_new(&fe, g, &RecordingDrawing::api, rec.handle());
    EXPECT_EQ(midend_game_id(me, params.c_str()), nullptr) << params;
    midend_new_game(me);
    int w = box_w, h = box_h;
    midend_size(me, &w, &h, true);
    Measure m;
    m.tile = midend_tilesize(me);
    auto look = [&](const char *when) {
        rec.clear();
        midend_force_redraw(me);
        int t = smallest_text(rec);
        if (t && (!m.text || t < m.text))
            m.text = t;
        for (const std::string &f : small_marks(rec, least))
            m.small.push_back(std::string(when) + ": " + f);
    };
    look("start");
    play_a_little(g, me, fe, w, h);
    look("a few moves in");
    if (g->can_solve && !midend_solve(me)) {
        settle(me, fe);
        look("solved");
    }
    midend_free(me);
    return m;
}

struct Preset {
    const game *g;
    std::string name, params;
};

std::vector<Preset> every_preset()
{
    std::vector<Preset> out;
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        char *name;
        game_params *p;
        for (int k = 0; g->game_fetch_preset(k, &name, &p); k++) {
            char *enc = g->encode_params(p, true);
            out.push_back({g, name, enc});
            sfree(enc);
            sfree(name);
            g->free_params(p);
        }
    }
    return out;
}

} // namespace

/*
 * Every preset of every game, in the view a player reads it in (the whole
 * board when its texts are readable there, else the zoomed view): every
 * text at least 8 pixels high and every filled mark at least 3 pixels
 * across on the 320x240 display, at the start, a few moves in and solved.
 */
TEST(ZoomLegibility, EveryPresetIsReadableInTheViewItIsReadIn)
{
    const bool table = std::getenv("ORVANIX_PRINT_TILES") != nullptr;
    for (const Preset &p : every_preset()) {
        bool large = p.g->flags & REQUIRE_LARGE_SCREEN;
        int sw = large ? 640 : 320, sh = large ? 480 : 240, k = large ? 2 : 1;
        /* Marks at least 3 pixels across on the handheld's screen. */
        Measure f = measure(p.g, p.params, sw, sh, 3 * k);
        Measure z = measure(p.g, p.params, ZOOM_FACTOR * sw, ZOOM_FACTOR * sh, 3 * k);
        bool fitted_reads = f.text == 0 || f.text / k >= 8;
        if (table)
            std::printf("%-11s %-28s fitted tile %3d text %2d | zoomed tile %3d text %2d%s\n",
                        p.g->help_id, p.name.c_str(), f.tile, f.text / k, z.tile,
                        z.text / k, fitted_reads ? "" : "  (zoom)");
        EXPECT_GE(z.tile, f.tile) << p.g->help_id << " " << p.name;
        if (!fitted_reads) {
            EXPECT_GE(z.text / k, 8) << p.g->help_id << " " << p.name
                                     << ": zoomed tile " << z.tile;
        }
        const Measure &read = fitted_reads ? f : z;
        for (const std::string &fault : read.small)
            ADD_FAILURE() << p.g->help_id << " " << p.name << " (tile " << read.tile
                          << ") " << fault;
    }
}

namespace {

/* A game on screen at its largest preset. */
struct ZoomFixture : ::testing::Test {
    Harness h;
    frontend *fe = nullptr;
    void open(const char *id)
    {
        h.start(find_game(id));
        fe = h.fe;
        int n = midend_num_presets(fe->me);
        char *name;
        game_params *p;
        midend_fetch_preset(fe->me, n - 1, &name, &p);
        char *enc = midend_which_game(fe->me)->encode_params(p, true);
        h.load_id(enc);
        sfree(enc);
    }
    void toggle()
    {
        h.joy(GP2X_BUTTON_R, true);
        h.joy(GP2X_BUTTON_X, true);
        h.joy(GP2X_BUTTON_X, false);
        h.joy(GP2X_BUTTON_R, false);
        h.run();
    }
    /* Left click at a point of the drawing surface; the move it made. */
    std::string click(int x, int y)
    {
        int before = midend_statepos(fe->me);
        h.mouse_button(SDL_BUTTON_LEFT, true, x, y);
        h.mouse_button(SDL_BUTTON_LEFT, false, x, y);
        h.run();
        h.settle();
        if (midend_statepos(fe->me) == before)
            return "";
        const char *m = midend_move_at(fe->me, midend_statepos(fe->me) - 1);
        return m ? m : "";
    }
    /* The screen shows the canvas window at the view offset. */
    void expect_screen_shows_view(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; y += 7)
            for (int x = x0; x < x1; x += 7)
                ASSERT_EQ(h.pixel(x, y),
                          surface_pixel(fe->canvas, x + fe->view_x, y + fe->view_y))
                    << x << "," << y;
    }
};

} // namespace

TEST_F(ZoomFixture, ToggleDrawsLargerOnACanvasAndAClickMeansTheSameCell)
{
    open("cluepaint");
    ASSERT_EQ(fe->canvas, nullptr);
    int fitted = midend_tilesize(fe->me);
    /* A point well inside the board, as a share of it. */
    double fx = 0.71, fy = 0.83;
    std::string fitted_move =
        click(fe->ox + (int)(fx * fe->area_w), fe->oy + (int)(fy * fe->area_h));
    ASSERT_NE(fitted_move, "");
    midend_process_key(fe->me, 0, 0, 'u');

    toggle();
    ASSERT_NE(fe->canvas, nullptr);
    EXPECT_GT(midend_tilesize(fe->me), fitted);
    EXPECT_GT(fe->area_w, screen_width);
    EXPECT_EQ(fe->zoomed_tilesize, midend_tilesize(fe->me));
    EXPECT_EQ(fe->fitted_tilesize, fitted);
    int cx = fe->ox + (int)(fx * fe->area_w), cy = fe->oy + (int)(fy * fe->area_h);
    ASSERT_TRUE(reveal_canvas_rect(fe, cx, cy, cx, cy, 20));
    h.run();
    EXPECT_EQ(click(cx - fe->view_x, cy - fe->view_y), fitted_move);
    /* Below the status line the screen is the canvas window. */
    expect_screen_shows_view(0, 40, screen_width, screen_height);

    toggle();
    EXPECT_EQ(fe->canvas, nullptr);
    EXPECT_EQ(midend_tilesize(fe->me), fitted);
    EXPECT_EQ(fe->view_x, 0);
}

TEST_F(ZoomFixture, AShoulderHeldPansWithTheStickAndTheViewStaysOnTheCanvas)
{
    open("cluepaint");
    toggle();
    ASSERT_NE(fe->canvas, nullptr);
    fe->view_x = fe->view_y = 0;
    show_view(fe);
    int mx = mouse_x, my = mouse_y;
    h.joy(GP2X_BUTTON_R, true);
    h.joy(GP2X_BUTTON_RIGHT, true);
    h.joy(GP2X_BUTTON_DOWN, true);
    for (int i = 0; i < 200; i++)
        h.tick(TIMER_POINTER_TICK);
    h.run();
    /* Pushed to the far corner, and no further; the pointer stayed. */
    EXPECT_EQ(fe->view_x, fe->canvas->w - screen_width);
    EXPECT_EQ(fe->view_y, fe->canvas->h - screen_height);
    EXPECT_EQ(mouse_x, mx);
    EXPECT_EQ(mouse_y, my);
    h.joy(GP2X_BUTTON_RIGHT, false);
    h.joy(GP2X_BUTTON_DOWN, false);
    h.joy(GP2X_BUTTON_R, false);
    h.run();
    /* R took part in the pan: released, it does not act alone. */
    EXPECT_EQ(h.status().find("Press X"), std::string::npos);
    expect_screen_shows_view(0, 40, screen_width, screen_height);

    /* Without the shoulder the stick moves the pointer, and the view
     * follows it to the other edge. */
    h.joy(GP2X_BUTTON_LEFT, true);
    for (int i = 0; i < 300; i++)
        h.tick(TIMER_POINTER_TICK);
    h.run();
    h.joy(GP2X_BUTTON_LEFT, false);
    h.run();
    EXPECT_EQ(fe->view_x, 0);
    EXPECT_GE(mouse_x, 0);
}

TEST_F(ZoomFixture, TheStatusLineStaysOnTheScreenAboveTheView)
{
    open("cluepaint");
    toggle();
    ASSERT_NE(fe->canvas, nullptr);
    sdl_status_bar(fe, "Hello there");
    EXPECT_EQ(h.status(), "Hello there");
    pan_view(fe, 37, 11);
    h.run();
    EXPECT_EQ(h.status(), "Hello there");
}

TEST(ZoomSetting, TheZoomFlagIsKeptPerGame)
{
    Harness h;
    start_game_record(h.fe, find_game("cluepaint"), 0);
    h.run();
    EXPECT_EQ(h.fe->zoomed, 0);
    h.joy(GP2X_BUTTON_R, true);
    h.joy(GP2X_BUTTON_X, true);
    h.joy(GP2X_BUTTON_X, false);
    h.joy(GP2X_BUTTON_R, false);
    h.run();
    EXPECT_EQ(h.fe->zoomed, 1);
    EXPECT_TRUE(h.dir.exists("cluepaint.ini"));

    start_game_record(h.fe, find_game("arrowmark"), 0);
    h.run();
    EXPECT_EQ(h.fe->zoomed, 0);
    start_game_record(h.fe, find_game("cluepaint"), 0);
    h.run();
    EXPECT_EQ(h.fe->zoomed, 1);
    /* Starting without the saved settings starts unzoomed. */
    start_game_record(h.fe, find_game("cluepaint"), 1);
    h.run();
    EXPECT_EQ(h.fe->zoomed, 0);
}

TEST_F(ZoomFixture, CursorKeysTakeTheViewAlongToTheCursor)
{
    global_config->control_system = 1;
    open("cluepaint");
    toggle();
    ASSERT_NE(fe->canvas, nullptr);
    fe->view_x = fe->view_y = 0;
    show_view(fe);
    /* The cursor walks off the right and bottom of the screen: the view
     * keeps up, and what the last move redrew is on screen. */
    for (int i = 0; i < 40; i++) {
        h.press(GP2X_BUTTON_RIGHT);
        h.press(GP2X_BUTTON_DOWN);
    }
    /* Near the far corner (the board's own margin may stay off screen). */
    EXPECT_GT(fe->view_x, fe->canvas->w - screen_width - 20);
    EXPECT_GT(fe->view_y, fe->canvas->h - screen_height - 20);
    for (int i = 0; i < 5; i++)
        h.press(GP2X_BUTTON_LEFT);
    mark_updates(fe);
    h.press(GP2X_BUTTON_UP);
    ASSERT_LE(fe->upd_x0, fe->upd_x1);
    EXPECT_GE(fe->upd_x0, fe->view_x);
    EXPECT_LE(fe->upd_x1, fe->view_x + screen_width - 1);
    EXPECT_GE(fe->upd_y0, fe->view_y);
    EXPECT_LE(fe->upd_y1, fe->view_y + screen_height - 1);
    /* With a shoulder held the stick pans and the cursor stays put. */
    mark_updates(fe);
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_UP);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    EXPECT_GT(fe->upd_x0, fe->upd_x1) << "the game redrew: the cursor moved";
}

TEST_F(ZoomFixture, TheGameAreaScreenshotHoldsTheWholeZoomedBoard)
{
    global_config->screenshots_enabled = 1;
    open("cluepaint");
    toggle();
    ASSERT_NE(fe->canvas, nullptr);
    sdl_status_bar(fe, "WWWWWWWWWWWWWWWWWWWW");
    h.joy(GP2X_BUTTON_L, true);
    h.press(GP2X_BUTTON_CLICK);
    h.joy(GP2X_BUTTON_L, false);
    h.run();
    SDL_Surface *s = SDL_LoadBMP("screenshots/screenshot0000.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, fe->area_w);
    EXPECT_EQ(s->h, fe->area_h);
    SDL_FreeSurface(s);
    /* The plain shot is of the screen: the window of the view. */
    h.press(GP2X_BUTTON_CLICK);
    s = SDL_LoadBMP("screenshots/screenshot0001.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, screen_width);
    EXPECT_EQ(s->h, screen_height);
    SDL_FreeSurface(s);
}

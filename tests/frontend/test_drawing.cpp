/*
 * The drawing table on the real surface: bounds rules of rectangles,
 * lines and circles, polygons, clipping, blitters, text alignment, the
 * status text and its fading, the palette and the halved presentation.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const int BG = 0, BLACK = 1; /* Gapshift's palette */

/* Gapshift on the screen, then a plain background with a known offset. */
struct DrawFixture : ::testing::Test {
    Harness h;
    frontend *fe = nullptr;
    void SetUp() override
    {
        h.start(find_game("gapshift"));
        fe = h.fe;
        fe->ox = 10;
        fe->oy = 5;
        fill_screen(fe, BG);
    }
    Rgb bg() const { return h.palette(BG); }
    Rgb black() const { return h.palette(BLACK); }
    bool inked(int x0, int y0, int x1, int y1, Rgb paper) const
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (h.pixel(x, y) != paper)
                    return true;
        return false;
    }
};

} // namespace

TEST_F(DrawFixture, RectanglesNeedTheirOffsetCornerOnTheScreen)
{
    struct Case {
        int x, y, w, h;
        int px, py;  /* a screen pixel to look at */
        bool filled; /* whether it is filled afterwards */
    };
    const Case cases[] = {
        {0, 0, 4, 4, 10, 5, true},          /* offset applies */
        {3, 2, 2, 2, 14, 8, true},          /* last pixel of w x h */
        {3, 2, 2, 2, 15, 8, false},         /* one past it */
        {-11, 0, 20, 4, 5, 6, false},       /* corner at x = -1 */
        {0, -6, 4, 20, 11, 10, false},      /* corner at y = -1 */
        {300, 0, 30, 4, 319, 6, true},      /* runs off the right: clipped */
        {310, 0, 30, 4, 319, 6, false},     /* corner at x = 320: clipped away */
        {0, 0, 0, 4, 10, 5, false},         /* empty */
    };
    for (const Case &c : cases) {
        fill_screen(fe, BG);
        sdl_draw_rect(fe, c.x, c.y, c.w, c.h, BLACK);
        EXPECT_EQ(h.pixel(c.px, c.py) == black(), c.filled)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(DrawFixture, LinesNeedBothOffsetEndsOnTheScreen)
{
    sdl_draw_line(fe, 0, 10, 100, 10, BLACK);
    EXPECT_TRUE(inked(40, 15, 60, 15, bg()));
    fill_screen(fe, BG);
    sdl_draw_line(fe, -11, 20, 100, 20, BLACK); /* starts at x = -1 */
    EXPECT_FALSE(inked(0, 20, 319, 30, bg()));
    sdl_draw_line(fe, 0, 30, 310, 30, BLACK);   /* ends at x = 320 exactly */
    EXPECT_TRUE(inked(100, 35, 200, 35, bg()));
}

TEST_F(DrawFixture, CirclesAreTestedBeforeTheOffset)
{
    sdl_draw_circle(fe, 0, 0, 4, BLACK, BLACK); /* lands at (10, 5) */
    EXPECT_EQ(h.pixel(10, 5), black());
    EXPECT_EQ(h.pixel(12, 6), black());
    fill_screen(fe, BG);
    sdl_draw_circle(fe, -1, 20, 4, BLACK, BLACK); /* would land on screen */
    EXPECT_FALSE(inked(0, 15, 30, 35, bg()));
    fill_screen(fe, BG);
    sdl_draw_circle(fe, 50, 50, 6, -1, BLACK);    /* outline only */
    EXPECT_EQ(h.pixel(60, 55), bg());
    EXPECT_TRUE(inked(60, 49, 60, 50, bg()) || inked(60, 60, 60, 61, bg()));
}

TEST_F(DrawFixture, PolygonsFillAndOutline)
{
    const int square[] = {20, 20, 40, 20, 40, 40, 20, 40};
    sdl_draw_poly(fe, square, 4, BLACK, BLACK);
    EXPECT_EQ(h.pixel(40, 35), black());
    fill_screen(fe, BG);
    sdl_draw_poly(fe, square, 4, -1, BLACK);
    EXPECT_EQ(h.pixel(40, 35), bg());
    EXPECT_EQ(h.pixel(30, 25), black());
}

TEST_F(DrawFixture, ClipRestrictsAndUnclipRestoresTheGameArea)
{
    sdl_clip(fe, 0, 0, 5, 5);
    sdl_draw_rect(fe, 0, 0, 20, 20, BLACK);
    EXPECT_EQ(h.pixel(14, 9), black());
    EXPECT_EQ(h.pixel(15, 9), bg());
    sdl_unclip(fe);
    EXPECT_EQ(fe->clip.x, fe->ox);
    EXPECT_EQ(fe->clip.y, fe->oy);
    EXPECT_EQ(fe->clip.w, fe->area_w);
    EXPECT_EQ(fe->clip.h, fe->area_h);
}

TEST_F(DrawFixture, BlitterLoadsBackWhereItWasSaved)
{
    sdl_draw_rect(fe, 20, 20, 4, 4, BLACK);
    blitter *bl = sdl_blitter_new(fe, 6, 6);
    sdl_blitter_save(fe, bl, 19, 19);
    fill_screen(fe, BG);
    sdl_blitter_load(fe, bl, BLITTER_FROMSAVED, BLITTER_FROMSAVED);
    EXPECT_EQ(h.pixel(30, 25), black());
    EXPECT_EQ(h.pixel(29, 24), bg());
    sdl_blitter_load(fe, bl, 60, 60);
    EXPECT_EQ(h.pixel(71, 66), black());
    sdl_blitter_free(fe, bl);
}

TEST_F(DrawFixture, RightAlignedTextEndsAtTheRightEdge)
{
    sdl_actual_draw_text(fe, screen_width, 100, FONT_VARIABLE, 20, ALIGN_HRIGHT,
                         BLACK, "Edge");
    int w = 0, hh = 0;
    TTF_SizeUTF8(fe->fonts[find_and_cache_font(fe, FONT_VARIABLE, 20)].font,
                 "Edge", &w, &hh);
    EXPECT_TRUE(inked(316, 80, 319, 100, bg())) << "reaches the edge";
    EXPECT_FALSE(inked(0, 80, 319 - w, 100, bg())) << "starts w before it";
    /* Centred text straddles its x. */
    fill_screen(fe, BG);
    sdl_actual_draw_text(fe, 160, 100, FONT_VARIABLE, 20, ALIGN_HCENTRE | ALIGN_VCENTRE,
                         BLACK, "Edge");
    EXPECT_TRUE(inked(140, 90, 159, 110, bg()));
    EXPECT_TRUE(inked(161, 90, 180, 110, bg()));
    /* No text draws nothing. */
    fill_screen(fe, BG);
    sdl_actual_draw_text(fe, 100, 100, FONT_VARIABLE, 12, ALIGN_HLEFT, BLACK, "");
    sdl_actual_draw_text(fe, 100, 100, FONT_VARIABLE, 12, ALIGN_HLEFT, BLACK, nullptr);
    EXPECT_FALSE(inked(90, 80, 200, 110, bg()));
}

TEST_F(DrawFixture, StatusTextColoursAndErasingFollowTheScreen)
{
    const char *wide = "MMMMMMMMMMMMMMMM";
    /* In the game: black text, the old box erased with the background. */
    draw_menu(fe, SCREEN_GAME);
    fill_screen(fe, BG);
    clip_to_game_area(fe);
    sdl_status_bar(fe, wide);
    int old_w = fe->status_w, old_h = fe->status_h;
    ASSERT_GT(old_w, 40);
    EXPECT_TRUE(inked(0, 0, old_w - 1, old_h - 1, bg()));
    bool any_black = false;
    for (int x = 0; x < old_w; x++)
        for (int y = 0; y < old_h; y++)
            any_black |= h.pixel(x, y) == black();
    EXPECT_TRUE(any_black);
    sdl_status_bar(fe, "i");
    EXPECT_FALSE(inked(fe->status_w + 1, 0, old_w - 1, old_h - 1, bg()));
    EXPECT_EQ(fe->clip.w, fe->area_w) << "the game clip is back";

    /* In a menu: white text on black. */
    draw_menu(fe, SCREEN_MAIN_MENU); /* shows "Paused." */
    Rgb white = h.palette(fe->white_colour);
    sdl_status_bar(fe, wide);
    bool any_white = false;
    for (int x = 0; x < fe->status_w; x++)
        for (int y = 0; y < fe->status_h; y++)
            any_white |= h.pixel(x, y) == white;
    EXPECT_TRUE(any_white);
    old_w = fe->status_w;
    sdl_status_bar(fe, "i");
    EXPECT_FALSE(inked(fe->status_w + 1, 0, old_w - 1, fe->status_h - 1, black()));

    /* An empty text draws nothing and keeps the recorded box. */
    int w = fe->status_w;
    sdl_status_bar(fe, "");
    EXPECT_EQ(fe->status_w, w);
}

TEST_F(DrawFixture, StatusTextFadesAfterThreeSeconds)
{
    draw_menu(fe, SCREEN_GAME);
    sdl_status_bar(fe, "MMMMMMMM");
    int w = fe->status_w, hh = fe->status_h;
    h.tick(TIMER_SECOND_TICK);
    h.run();
    EXPECT_EQ(fe->status_w, w) << "still fresh";
    fe->status_time.tv_sec -= 4;
    h.tick(TIMER_SECOND_TICK);
    h.run();
    /* The message is gone; the game's own line, shorter, is back. */
    ASSERT_NE(std::string(game_status_text()), "");
    EXPECT_EQ(h.status(), game_status_text());
    ASSERT_LT(fe->status_w, w);
    EXPECT_FALSE(inked(fe->status_w + 1, 0, w - 1, hh - 1,
                       h.palette(fe->background_colour)));

    /* Without a line of its own the box is simply cleared. */
    sdl_game_status_bar(fe, "");
    sdl_status_bar(fe, "MMMMMMMM");
    fe->status_time.tv_sec -= 4;
    h.tick(TIMER_SECOND_TICK);
    h.run();
    EXPECT_EQ(fe->status_w, 0);
    EXPECT_FALSE(inked(0, 0, w - 1, hh - 1, h.palette(fe->background_colour)));
}

namespace {

std::vector<float> fake_colours;
float *fake_game_colours(frontend *, int *n)
{
    *n = (int)fake_colours.size() / 3;
    float *f = snewn(fake_colours.size(), float);
    std::copy(fake_colours.begin(), fake_colours.end(), f);
    return f;
}

} // namespace

TEST(Palette, WhiteAndBlackAreFoundOrAppended)
{
    Harness h;
    static game g = *find_game("gapshift");
    g.game_colours = fake_game_colours;
    struct Case {
        std::vector<float> colours;
        int n, white, black;
        int second_r; /* red byte of entry 1 */
    };
    const Case cases[] = {
        {{0.5F, 0.5F, 0.5F, 0.999F, 0.0F, 0.0F}, 4, 2, 3, 254},
        {{0.5F, 0.5F, 0.5F, 1.0F, 1.0F, 1.0F}, 3, 1, 2, 255},
        {{0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F, 0.0F, 0.0F, 0.0F}, 3, 1, 0, 255},
    };
    for (const Case &c : cases) {
        fake_colours = c.colours;
        h.start(&g);
        EXPECT_EQ(h.fe->ncolours, c.n);
        EXPECT_EQ(h.fe->white_colour, c.white);
        EXPECT_EQ(h.fe->black_colour, c.black);
        EXPECT_EQ(h.fe->colours[1].r, c.second_r);
        EXPECT_EQ(h.fe->background_colour, 0);
    }
}

TEST(Presentation, DoubledResolutionIsShownAtHalfSize)
{
    Harness h;
    static game g = *find_game("gapshift");
    g.flags |= REQUIRE_LARGE_SCREEN;
    h.start(&g);
    ASSERT_NE(screen, real_screen);
    fill_screen(h.fe, h.fe->black_colour);
    sdl_end_draw(h.fe);
    EXPECT_EQ(surface_pixel(real_screen, 100, 100), (Rgb{0, 0, 0}));
    fill_screen(h.fe, h.fe->white_colour);
    sdl_end_draw(h.fe);
    Rgb p = surface_pixel(real_screen, 100, 100);
    EXPECT_GT(p.r, 240);
    EXPECT_GT(p.b, 240);
}

/* Each displayed pixel is the mean of its 2x2 block, rounded, field by
 * field: no channel leaks into its neighbour and no block into the next. */
TEST(Presentation, HalvingAveragesEachBlock)
{
    Harness h;
    static game g = *find_game("gapshift");
    g.flags |= REQUIRE_LARGE_SCREEN;
    h.start(&g);
    ASSERT_NE(screen, real_screen);
    fill_screen(h.fe, h.fe->black_colour);
    auto put = [](int x, int y, Uint16 v) {
        ((Uint16 *)((Uint8 *)screen->pixels + y * screen->pitch))[x] = v;
    };
    /* Block (10,7): full red, full green, full blue and white. */
    put(20, 14, 0xF800);
    put(21, 14, 0x07E0);
    put(20, 15, 0x001F);
    put(21, 15, 0xFFFF);
    /* Block (639/2, 479/2), the last: one field at its top, three zero;
     * the sums round half up. */
    put(638, 478, 0xFFFF);
    put(639, 479, 0x0841); /* 1 in each field */
    sdl_end_draw(h.fe);
    auto raw = [](int x, int y) {
        return ((Uint16 *)((Uint8 *)real_screen->pixels + y * real_screen->pitch))[x];
    };
    /* red (31+31+2)/4 = 16, green (63+63+2)/4 = 32, blue 16 */
    EXPECT_EQ(raw(10, 7), (16 << 11) | (32 << 5) | 16);
    EXPECT_EQ(raw(9, 7), 0);
    EXPECT_EQ(raw(11, 7), 0);
    EXPECT_EQ(raw(10, 6), 0);
    EXPECT_EQ(raw(10, 8), 0);
    /* red (31+1+2)/4 = 8, green (63+1+2)/4 = 16, blue 8 */
    EXPECT_EQ(raw(319, 239), (8 << 11) | (16 << 5) | 8);
}

/*
 * orvanix-cli render: positions drawn by the front end's drawing code into
 * PNG files of the requested size, for every game; its errors; and the
 * preview pictures the build made with it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <SDL_image.h>

#include "harness.h"

namespace {

/* A puzzle generated from the game's default parameters. */
std::string default_seed_id(const game *g)
{
    // The game allocates both the parameters and their encoded text, so each goes back through its
    // own release call once the text is copied into the std::string. The part after '#' is a fixed
    // seed, so a game is asked for the same puzzle on each run.
    game_params *p = g->default_params();
    char *enc = g->encode_params(p, true);
    std::string id = std::string(enc) + "#render-test";
    sfree(enc);
    g->free_params(p);
    return id;
}

struct Picture {
    int w = 0, h = 0;
    // Distinct colours without alpha; the size of this set tells a drawn puzzle from a blank
    // picture.
    std::set<std::tuple<int, int, int>> colours;
    // Row by row from the top left, so two pictures of equal size compare equal only if each pixel
    // matches.
    std::vector<Rgb> pixels;
};

// Appends to pic without clearing it, so pass a new Picture for each file. On a file that cannot
// be decoded it returns false with pic untouched.
bool load_picture(const std::string &path, Picture &pic)
{
    SDL_Surface *s = IMG_Load(path.c_str());
    if (!s)
        return false;
    pic.w = s->w;
    pic.h = s->h;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            Rgb c = surface_pixel(s, x, y);
            pic.pixels.push_back(c);
            pic.colours.insert({c.r, c.g, c.b});
        }
    SDL_FreeSurface(s);
    return true;
}

} // namespace

TEST(Render, EveryGameDrawsAPictureOfTheRequestedSize)
{
    ScratchDir dir;
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        SCOPED_TRACE(g->name);
        std::string out = std::string(g->help_id) + ".png";
        /* Not square, so that width and height cannot be swapped unseen. */
        RunResult r = run_cli({"render", g->help_id, default_seed_id(g), out, "--size", "130x97"});
        // An ASSERT ends the whole test, so the games after the first failing one are not tried;
        // the trace above names the game that failed.
        ASSERT_EQ(r.status, 0) << r.err;
        Picture pic;
        ASSERT_TRUE(load_picture(out, pic));
        EXPECT_EQ(pic.w, 130);
        EXPECT_EQ(pic.h, 97);
        EXPECT_GE(pic.colours.size(), 3u) << "a picture of a puzzle, not a blank";
    }
}

TEST(Render, MovesArePlayedBeforeThePictureIsTaken)
{
    ScratchDir dir;
    // The gap is the 0 at index 14, which is column 2, row 3 counting from zero. M3,3 moves the 15
    // from the corner into it and leaves the gap at 3,3, so M2,3 puts it back.
    const char *id = "4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,0,15";
    ASSERT_EQ(run_cli({"render", "gapshift", id, "start.png"}).status, 0);
    RunResult r = run_cli({"render", "gapshift", id, "moved.png", "--moves", "M3,3"});
    ASSERT_EQ(r.status, 0) << r.err;
    Picture start, moved;
    ASSERT_TRUE(load_picture("start.png", start));
    ASSERT_TRUE(load_picture("moved.png", moved));
    EXPECT_EQ(start.w, 150) << "the preview size by default";
    EXPECT_EQ(start.h, 150);
    EXPECT_NE(start.pixels, moved.pixels);

    /* Undone by a second move: the same position gives the same picture,
     * so nothing of the moves' animation or flash is left in it. */
    r = run_cli({"render", "gapshift", id, "back.png", "--moves", "M3,3", "M2,3"});
    ASSERT_EQ(r.status, 0) << r.err;
    Picture back;
    ASSERT_TRUE(load_picture("back.png", back));
    EXPECT_EQ(back.pixels, start.pixels);
}

TEST(Render, BadRequestsFailWithoutWritingAPicture)
{
    ScratchDir dir;
    const std::string id = "4x4:1,2,3,4,5,6,7,8,9,10,11,12,13,14,0,15";
    // The gap of this id is at 2,3, so M0,0 shares neither its row nor its column and is no legal
    // move. Status 1 goes with a request that was understood but failed, 2 with a wrong command
    // line.
    struct {
        std::vector<std::string> args;
        int status;
        const char *message; /* part of what is printed; null: usage */
    } cases[] = {
        {{"render", "gapshift", id, "out.png", "--moves", "M0,0"}, 1, "\"M0,0\""},
        {{"render", "gapshift", "4x4:1,2,3", "out.png"}, 1, "orvanix-cli: "},
        {{"render", "gapshift", id, "out.png", "--size", "0x10"}, 1, "bad size"},
        {{"render", "gapshift", id, "out.png", "--size", "64"}, 1, "bad size"},
        {{"render", "gapshift", id, "out.png", "--size", "64x"}, 1, "bad size"},
        {{"render", "gapshift", id, "out.png", "--size", "100000x100"}, 1, "bad size"},
        {{"render", "gapshift", id, "no-such-dir/out.png"}, 1, "cannot write"},
        {{"render", "gapshift", id}, 2, nullptr},
        {{"render", "gapshift", id, "out.png", "M3,3"}, 2, nullptr},
    };
    for (const auto &c : cases) {
        std::string cmd;
        for (const auto &a : c.args)
            cmd += a + " ";
        SCOPED_TRACE(cmd);
        RunResult r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        EXPECT_FALSE(dir.exists("out.png"));
        // The temporary name is checked as well, so a half-written picture left behind also fails
        // the case.
        EXPECT_FALSE(dir.exists("out.png.tmp"));
    }
}

TEST(Render, WithoutTheFontsItSaysWhereToRun)
{
    ScratchDir dir(false);
    // A size and a seed make a sound id, so the error has to come from the fonts and not from the
    // puzzle.
    RunResult r = run_cli({"render", "gapshift", "4x4#x", "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fonts/"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("out.png"));
}

TEST(Render, TheBuildMadeAPreviewForEveryGame)
{
    for (int i = 0; i < gamecount; i++) {
        // The picture's name is the shortened identifier, at most ten characters, not help_id
        // itself. The string is allocated, and is freed once path holds a copy.
        char *base = sanitise_game_name(gamelist[i]->help_id);
        std::string path = std::string(ORVANIX_DATA_DIR) + "/images/" + base + ".png";
        sfree(base);
        SCOPED_TRACE(path);
        Picture pic;
        ASSERT_TRUE(load_picture(path, pic));
        // Upper bounds only: a preview may be smaller than the 150x150 box.
        EXPECT_LE(pic.w, 150);
        EXPECT_LE(pic.h, 150);
        EXPECT_GE(pic.colours.size(), 3u);
    }
}

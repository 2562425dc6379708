/*
 * The built program as a whole: its start-up and exit lines, the exit when
 * it is asked to quit, and the messages and statuses of missing data.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

// Starts the program with an argument, lets it reach its event loop and end, then checks the exit
// status and the order of the lines it printed.
TEST(Program, StartsAndEndsWithItsLinesAndStatus)
{
    ScratchDir dir;
    ProgramRun r = run_program(dir.path, {"--no-menu"}, "Starting Event Loop...\n");
    EXPECT_EQ(r.status, 0);
    const char *lines[] = {"Using threaded events.\n", "Initialised SDL.\n",
                           "Initialising audio...\n", "audio channels available\n",
                           "Initialised 320 x 240 @ 16 bit video mode.\n",
                           "Initialised SDL Fast Events.\n",
                           "Initialised SDL TTF library.\n",
                           "Starting Event Loop...\n", "Cleaning up...\n", "Exiting...\n"};
    // Each search starts where the previous line was found, so a line printed too early counts as
    // missing and the test fixes the order as well as the presence of all ten.
    size_t pos = 0;
    for (const char *l : lines) {
        size_t at = r.out.find(l, pos);
        ASSERT_NE(at, std::string::npos) << l << "\n" << r.out;
        pos = at;
    }
    // The argument is what keeps this line away; the next test passes none and expects it.
    EXPECT_EQ(r.out.find("Respawning"), std::string::npos);
}

TEST(Program, WithoutTheConsoleMenuItEndsNormally)
{
    ScratchDir dir;
    // The empty argument list is the one difference from the test above.
    ProgramRun r = run_program(dir.path, {}, "Starting Event Loop...\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Respawning GP2X menu...\n"
                         "(Pass any command line argument to stop me doing that.)\n"),
              std::string::npos);
}

TEST(Program, MissingDataGivesItsMessageAndStatus)
{
    struct Case {
        const char *remove;
        const char *message;
    };
    // Messages are matched as part of the output. The two image messages stop at the colon, so the
    // reason that follows may vary.
    const Case cases[] = {
        {"images/loading.png", "Unable to load images/loading.png: "},
        {"images/background.png", "Unable to load images/background.png: "},
        {"fonts/DejaVuSansMono-Bold.ttf",
         "Make sure fonts/DejaVuSansMono-Bold.ttf and fonts/DejaVuSansCondensed-Bold.ttf\n"
         "are in the same folder as the program.\n"},
    };
    for (const Case &c : cases) {
        // Each case gets its own directory filled with real copies, so one file is missing at a
        // time and the removal cannot touch the source data.
        ScratchDir dir(false);
        namespace fs = std::filesystem;
        fs::copy(std::string(ORVANIX_DATA_DIR) + "/fonts", dir.path + "/fonts");
        fs::copy(std::string(ORVANIX_DATA_DIR) + "/images", dir.path + "/images");
        fs::remove(dir.path + "/" + c.remove);
        ProgramRun r = run_program(dir.path, {"--no-menu"}, "Starting Event Loop...\n");
        EXPECT_EQ(r.status, 1) << c.remove << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

/* A desktop without a sound device, as a user has it (no SDL_AUDIODRIVER):
 * the device named by AUDIODEV stands for one that does not exist. */
TEST(Program, WithoutASoundDeviceADesktopPlaysSilently)
{
    ScratchDir dir;
    // An entry without an equals sign takes the variable out of the environment; one with it sets
    // the variable.
    ProgramRun r = run_program_env(dir.path, {"--no-menu"}, "Starting Event Loop...\n",
                                   {"SDL_AUDIODRIVER", "AUDIODEV=/nonexistent/orvanix-dsp"});
#ifdef ORVANIX_HANDHELD
    // On the handheld build a missing sound device ends the program with status 1; on a desktop it
    // goes on to the event loop.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Unable to open audio!\n"), std::string::npos) << r.out;
#else
    // If a device opened in spite of AUDIODEV, the silent path was not taken and the checks below
    // would prove nothing.
    if (r.out.find("audio channels available\n") != std::string::npos)
        GTEST_SKIP() << "this machine opened a sound device anyway";
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("playing without sound.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Starting Event Loop...\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unable to open audio!"), std::string::npos) << r.out;
#endif
}

#ifndef ORVANIX_HANDHELD
TEST(Program, WithoutADisplayItSaysSoUnlessADriverIsChosen)
{
    const char *line =
        "No display: set DISPLAY to an X display, or SDL_VIDEODRIVER to choose a video driver.\n";
    ScratchDir dir;
    /* A plain terminal: no X display, no driver chosen. */
    ProgramRun r = run_program_env(dir.path, {"--no-menu"}, "Starting Event Loop...\n",
                                   {"SDL_VIDEODRIVER", "DISPLAY"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // The refusal has to come before SDL is initialised, so that line must not appear.
    EXPECT_EQ(r.out.find("Initialised SDL.\n"), std::string::npos) << r.out;

    /* A display that does not open leaves SDL nothing but text mode. */
    r = run_program_env(dir.path, {"--no-menu"}, "Starting Event Loop...\n",
                        {"SDL_VIDEODRIVER", "DISPLAY=:7919"});
    // Here only a failure before the event loop is required; the exact status and message are left
    // open, unlike the case with no display at all.
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Starting Event Loop...\n"), std::string::npos) << r.out;

    /* A driver the user chose is used, display or not. */
    r = run_program_env(dir.path, {"--no-menu"}, "Starting Event Loop...\n",
                        {"SDL_VIDEODRIVER=dummy", "DISPLAY"});
    // DISPLAY is absent again as in the first run, so the chosen driver alone makes the
    // difference.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Starting Event Loop...\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("No display"), std::string::npos) << r.out;
}
#endif

/*
 * test_util.h: helpers shared by the test programs.
 */
#ifndef ORVANIX_TEST_UTIL_H
#define ORVANIX_TEST_UTIL_H

#include <string>
#include <vector>

#include "headless.h"
#include "orvanix.h"
#include "recording_drawing.h"

/* The game record with this identifier; fails the test when absent. */
const game *find_game(const char *id);

/* Result of running a program. */
struct RunResult {
    int status = -1;
    std::string out, err;
};

/* Runs a program: argv[0] is its path (no shell involved). */
RunResult run_program(const std::vector<std::string> &argv);

/* Runs orvanix-cli with the arguments (in a cross build, under the
 * emulator, as the tests themselves run). */
RunResult run_cli(const std::vector<std::string> &args);

/* A mid-end with a recording drawing table, sized to a box. */
struct TestMidend {
    frontend fe;
    RecordingDrawing rec;
    midend *me = nullptr;
    explicit TestMidend(const game *g, bool with_drawing = true);
    ~TestMidend();
    TestMidend(const TestMidend &) = delete;
    TestMidend &operator=(const TestMidend &) = delete;
    /* Starts the puzzle the ID names (or a fresh one for parameters). */
    void start(const std::string &id, int box_w = 320, int box_h = 240);
    int area_w = 0, area_h = 0;
};

/* Save file through memory. */
std::string serialise(midend *me);
const char *deserialise(midend *me, const std::string &data);

/* Generated puzzle of a game for a parameter string and a seed text:
 * returns the description ID "params:desc" and fills aux when asked. */
std::string generate_id(const game *g, const std::string &params,
                        const std::string &seed, std::string *aux = nullptr);

#endif

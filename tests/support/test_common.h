/*
 * test_common.h: the test helpers that need no front end of their own, so
 * that the front end's tests (which link the real front end) share them
 * with the rest; test_util.h adds the ones built on the screenless front
 * end.
 */
#ifndef ORVANIX_TEST_COMMON_H
#define ORVANIX_TEST_COMMON_H

#include <string>
#include <vector>

#include "orvanix.h"

/* The game record with this identifier; fails the test when absent. */
const game *find_game(const char *id);

/* The long sweeps are wanted: ORVANIX_LONG_TESTS is set, not to "0". */
bool long_tests_wanted();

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

/* The index of a game in the game list (a failure of the test when it is
 * not there: -1). */
int game_index(const char *id);

/* A whole file's bytes ("" when it cannot be read). */
std::string read_file(const std::string &path);

/* Everything that makes a mid-end's position: the puzzle, the position in
 * the history and every move of it. */
std::string history_text(midend *me);

#endif

/*
 * cli.h: shared pieces of orvanix-cli, so that commands living in other
 * files (such as picture rendering) plug into the same program.
 */
#ifndef ORVANIX_CLI_H
#define ORVANIX_CLI_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orvanix.h"

const game *cli_find_game(const char *name);

/* A mid-end without a screen, started on the puzzle the ID names (a
 * parameters-only ID generates a fresh one). Null on success, else the
 * game's message. */
const char *cli_start_game(const game *g, const char *id, midend **out);

/* Writes through a temporary file renamed into place, so a failed write
 * never leaves a half-written file behind. */
bool cli_write_file_atomic(const std::string &path, const std::string &data,
                           std::string &why);

/* Peak memory of work run in a child process: its largest resident set
 * (of the whole process, so under an emulator the emulator's), and the
 * C library heap's high-water mark (-1 where it cannot be read). */
struct cli_peak_memory {
    long rss_kb = -1;
    long heap_kb = -1;
};

/* Runs work in a child process forked from this one and hands back the
 * text it returns; false when the child did not finish. */
bool cli_run_measured(const std::function<std::string()> &work, std::string &result,
                      cli_peak_memory &mem);

/* Commands beyond the core set: extra usage lines, whether a command
 * exists, whether an option takes a value, and the command itself (-1
 * when it is not one). */
const char *cli_extra_usage();
bool cli_extra_has_command(const std::string &cmd);
bool cli_extra_option_takes_value(const char *option);
int cli_extra_command(const std::string &cmd, const game *g,
                      const std::vector<char *> &args,
                      const std::vector<std::pair<std::string, std::string>> &opts);

/* `render` (tools/render.cpp), present when the front end's drawing code
 * is built in (ORVANIX_CLI_RENDER). */
bool cli_render_option_takes_value(const char *option);
int cli_render(const game *g, const std::vector<char *> &args,
               const std::vector<std::pair<std::string, std::string>> &opts);

#endif

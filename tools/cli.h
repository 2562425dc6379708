/*
 * cli.h: shared pieces of orvanix-cli, so that commands living in other
 * files (such as picture rendering) plug into the same program.
 */
#ifndef ORVANIX_CLI_H
#define ORVANIX_CLI_H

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

/* Commands beyond the core set: extra usage lines, whether a command
 * exists, whether an option takes a value, and the command itself (-1
 * when it is not one). */
const char *cli_extra_usage();
bool cli_extra_has_command(const std::string &cmd);
bool cli_extra_option_takes_value(const char *option);
int cli_extra_command(const std::string &cmd, const game *g,
                      const std::vector<char *> &args,
                      const std::vector<std::pair<std::string, std::string>> &opts);

#endif

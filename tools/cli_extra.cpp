/*
 * cli_extra.cpp: commands of orvanix-cli beyond the core set.
 */
#include "cli.h"

// Adds no commands to the program: the usage text is empty, both lookups answer false, and the
// command function returns -1 without looking at its arguments.
const char *cli_extra_usage()
{
    return "";
}

bool cli_extra_has_command(const std::string &cmd)
{
    (void)cmd;
    return false;
}

bool cli_extra_option_takes_value(const char *option)
{
    (void)option;
    return false;
}

int cli_extra_command(const std::string &cmd, const game *g,
                      const std::vector<char *> &args,
                      const std::vector<std::pair<std::string, std::string>> &opts)
{
    (void)cmd;
    (void)g;
    (void)args;
    (void)opts;
    return -1;
}

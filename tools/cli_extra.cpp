/*
 * cli_extra.cpp: commands of orvanix-cli beyond the core set. `render`
 * needs SDL, so it is there only when the front end is built.
 */
#include "cli.h"

const char *cli_extra_usage()
{
#ifdef ORVANIX_CLI_RENDER
    return "  render GAME ID OUT.png [--size WxH] [--moves MOVE...] [--keys KEY...]\n";
#else
    return "";
#endif
}

bool cli_extra_has_command(const std::string &cmd)
{
#ifdef ORVANIX_CLI_RENDER
    return cmd == "render";
#else
    (void)cmd;
    return false;
#endif
}

bool cli_extra_option_takes_value(const char *option)
{
#ifdef ORVANIX_CLI_RENDER
    return cli_render_option_takes_value(option);
#else
    (void)option;
    return false;
#endif
}

int cli_extra_command(const std::string &cmd, const game *g,
                      const std::vector<char *> &args,
                      const std::vector<std::pair<std::string, std::string>> &opts)
{
#ifdef ORVANIX_CLI_RENDER
    if (cmd == "render")
        return cli_render(g, args, opts);
#else
    (void)cmd;
    (void)g;
    (void)args;
    (void)opts;
#endif
    return -1;
}

/*
 * size_params.cpp: parameters that are only a width and a height (see
 * size_params.h).
 */
#include "size_params.h"

#include <cstdio>
#include <cstring>

#include "orvanix.h"

namespace {

// Moves a width and height between text, configuration rows and the game's parameter block, with a
// local size as the go-between. Decoding overwrites the caller's block, while reading the rows
// allocates a new one.
struct size {
    int w, h;
};

size get_size(const game_params *params)
{
    size s;
    std::memcpy(&s, params, sizeof(s));
    return s;
}

}  // namespace

void decode_size_params(game_params *params, const char *text)
{
    size s;
    read_wxh(text, &s.w, &s.h);
    std::memcpy(params, &s, sizeof(s));
}

char *encode_size_params(const game_params *params, bool)
{
    size s = get_size(params);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%dx%d", s.w, s.h);
    return dupstr(buf);
}

config_item *configure_size_params(const game_params *params)
{
    size s = get_size(params);
    // Two size rows and the closing cfg_end entry.
    config_item *ret = snewn(3, config_item);
    cfg_size_rows(ret, s.w, s.h);
    ret[2] = cfg_end();
    return ret;
}

game_params *custom_size_params(const config_item *rows)
{
    size s;
    read_cfg_size(rows, &s.w, &s.h);
    // One flat block, so free_flat_params can release it.
    void *ret = smalloc(sizeof(s));
    std::memcpy(ret, &s, sizeof(s));
    return static_cast<game_params *>(ret);
}

/*
 * size_params.h: the parameter operations of a game whose parameters are
 * a width and a height and nothing else, for its record's slots.
 *
 * The game's game_params must be exactly struct { int w, h; }, in that
 * order (a game using these checks that with a static_assert on its size).
 * Encoded as "WxH" in both forms and read back with read_wxh ("W" alone
 * for a square); configured with the rows "Width" and "Height". The
 * values go in and out by copying two ints, so no game's type is read
 * through another's.
 */
#ifndef ORVANIX_SIZE_PARAMS_H
#define ORVANIX_SIZE_PARAMS_H

struct config_item;
struct game_params;

void decode_size_params(game_params *params, const char *text);
char *encode_size_params(const game_params *params, bool full);
config_item *configure_size_params(const game_params *params);
game_params *custom_size_params(const config_item *rows);

#endif

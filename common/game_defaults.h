/*
 * game_defaults.h: what most games share, so that a game writes only what
 * it does differently.
 *
 * - The record operations most games leave trivial. The game record's
 *   fields default to these (orvanix.h), so a record filled with named
 *   fields leaves them out: flat parameters released with sfree, no
 *   interface state (or a flat one released with sfree), no animation or
 *   flash, a text picture available for
 *   any parameters, a clock that runs in every position.
 * - Parsing and configuration helpers for the parameter strings and the
 *   configuration rows: one decimal reader with one overflow rule, the
 *   "WxH" size, the width and height rows and their size checks, and
 *   palette entries.
 *
 * Included by orvanix.h; games need not include it themselves.
 */
#ifndef ORVANIX_GAME_DEFAULTS_H
#define ORVANIX_GAME_DEFAULTS_H

#include <cstddef>
#include <cstring>

struct game_params;
struct game_state;
struct game_ui;
struct config_item;

void *smalloc(size_t size);

/* ---------------------------------------------------------------------- */
/* Trivial record operations.                                             */

/* free_params of parameters that are one flat block. */
void free_flat_params(game_params *params);

/* dup_params of parameters that are one flat block of Size bytes. Written
 * as dup_flat_params<sizeof(game_params)>: the size, not the type, is the
 * template argument, because every game names its own type game_params
 * and a copy keyed by that name would be merged across games. */
template <std::size_t Size>
game_params *dup_flat_params(const game_params *params)
{
    void *copy = smalloc(Size);
    std::memcpy(copy, params, Size);
    return static_cast<game_params *>(copy);
}

/* A game without interface state. */
game_ui *new_no_ui(const game_state *state);
/* free_ui of an interface state that is one flat block made with snew
 * (a cursor, a highlight, flags), and of none at all. */
void free_flat_ui(game_ui *ui);
char *encode_no_ui(const game_ui *ui);
void decode_no_ui(game_ui *ui, const char *encoding);
void ignore_changed_state(game_ui *ui, const game_state *oldstate,
                          const game_state *newstate);

/* game_can_format_as_text_now of a game whose picture fits any size. */
bool text_always_available(const game_params *params);

/* game_anim_length and game_flash_length of a game that shows a change at
 * once. */
float no_animation(const game_state *oldstate, const game_state *newstate,
                   int dir, game_ui *ui);

/* game_timing_state of a game whose clock (when it has one) never stops. */
bool clock_always_runs(const game_state *state, game_ui *ui);

/* ---------------------------------------------------------------------- */
/* Parsing.                                                               */

/* Reads the decimal number at *p, if its first character is a digit:
 * stores it in *out, moves *p past every digit and gives true. A number
 * above max (or above what an int holds) reads as max + 1, so that a
 * range check refuses it instead of seeing a wrapped value; max must be
 * below INT_MAX. No digit: false, with *p and *out untouched. */
bool read_decimal(const char **p, int max, int *out);

/* The width and height at the start of a parameter string: "W" (a square)
 * or "WxH", each read as atoi_sat reads it (an optional sign, saturated,
 * 0 when there is no number) so that a bad size reaches validate_params
 * and its message. Gives the text after what was read. */
const char *read_wxh(const char *text, int *w, int *h);

/* The usual checks of a width and a height: both at least min, which is
 * at least 1 (else
 * too_small, the game's own message), and w * h at most max_cells (else
 * "Width and height must not be unreasonably large"). Null when they
 * pass. */
const char *check_grid_size(int w, int h, int min, long max_cells,
                            const char *too_small);

/* ---------------------------------------------------------------------- */
/* Configuration rows.                                                    */

/* The rows "Width" and "Height" into rows[0] and rows[1]. */
void cfg_size_rows(config_item *rows, int w, int h);
/* Reads them back (saturating, as every text row is read). */
void read_cfg_size(const config_item *rows, int *w, int *h);

/* ---------------------------------------------------------------------- */
/* Palettes.                                                              */

/* Sets palette entry index (three floats from index * 3) to r, g, b. */
void set_colour(float *palette, int index, float r, float g, float b);
/* Copies entry from into entry to, each channel scaled by factor. */
void scale_colour(float *palette, int to, int from, float factor);

#endif

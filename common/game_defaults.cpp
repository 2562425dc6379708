/*
 * game_defaults.cpp: the shared trivial record operations and the parsing,
 * configuration and palette helpers (see game_defaults.h).
 */
#include <climits>
#include <cstdio>

#include "orvanix.h"

// Supplies the do-nothing or constant answers a game record can fall back on, plus small helpers
// that move sizes and colours between text, configuration rows and arrays. No state is kept
// between calls. The parsers hand back the place where they stopped, so a caller can go on with
// the next field, and range checks are left to check_grid_size.
void free_flat_params(game_params *params)
{
    sfree(params);
}

game_ui *new_no_ui(const game_state *)
{
    return nullptr;
}

void free_flat_ui(game_ui *ui)
{
    sfree(ui);
}

char *encode_no_ui(const game_ui *)
{
    return nullptr;
}

void decode_no_ui(game_ui *, const char *) {}

void ignore_changed_state(game_ui *, const game_state *, const game_state *) {}

bool text_always_available(const game_params *)
{
    return true;
}

float no_animation(const game_state *, const game_state *, int, game_ui *)
{
    return 0.0F;
}

bool clock_always_runs(const game_state *, game_ui *)
{
    return true;
}

bool read_decimal(const char **p, int max, int *out)
{
    const char *s = *p;
    if (*s < '0' || *s > '9')
        return false;
    long long v = 0;
    // Growth stops once v passes max, yet s still crosses the remaining digits: with max 99,
    // "12345" leaves v at 123 and stores 100.
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= max)
            v = v * 10 + (*s - '0');
    *out = v > max ? max + 1 : (int)v;
    *p = s;
    return true;
}

static const char *skip_number(const char *p)
{
    if (*p == '+' || *p == '-')
        p++;
    while (*p >= '0' && *p <= '9')
        p++;
    return p;
}

const char *read_wxh(const char *text, int *w, int *h)
{
    *w = *h = atoi_sat(text);
    const char *p = skip_number(text);
    // "10x8" first sets both to 10, then h to 8; "10x" gives h 0, not a square.
    if (*p == 'x') {
        p++;
        *h = atoi_sat(p);
        p = skip_number(p);
    }
    return p;
}

const char *check_grid_size(int w, int h, int min, long max_cells,
                            const char *too_small)
{
    if (w < min || h < min)
        return too_small;
    // Dividing avoids overflow in w * h: with max_cells 100 and h 7 the limit is 14, so 15 is
    // refused.
    if (w > max_cells / h)
        return "Width and height must not be unreasonably large";
    return nullptr;
}

void cfg_size_rows(config_item *rows, int w, int h)
{
    rows[0] = cfg_int("Width", w);
    rows[1] = cfg_int("Height", h);
}

void read_cfg_size(const config_item *rows, int *w, int *h)
{
    *w = atoi_sat(rows[0].sval);
    *h = atoi_sat(rows[1].sval);
}

void set_colour(float *palette, int index, float r, float g, float b)
{
    palette[index * 3 + 0] = r;
    palette[index * 3 + 1] = g;
    palette[index * 3 + 2] = b;
}

void scale_colour(float *palette, int to, int from, float factor)
{
    for (int i = 0; i < 3; i++)
        palette[to * 3 + i] = palette[from * 3 + i] * factor;
}

/*
 * drawing.cpp: the drawing context games draw through. It forwards every
 * primitive to the front end's table of operations and routes status text
 * through the mid-end, which adds the clock of timed games.
 */
#include <cassert>
#include <cstring>

#include "orvanix.h"

// Passes drawing calls from a game to the front end's function table, handing back the opaque
// handle the front end supplied. Most calls go straight through, while draw_update and status_bar
// may be missing from the table and are then skipped. Status text takes a longer path: the mid-end
// rewrites it, and the context keeps the last string sent so that an unchanged line is not sent
// twice. The table and the mid-end are borrowed; the saved status string and the colour array are
// freed with the context.
struct drawing {
    const drawing_api *api;
    void *handle;
    float *colours; /* printing only */
    int ncolours, coloursize;
    float scale;
    midend *me;
    char *last_status_sent;
};

// The table is kept by pointer, not copied, so it must outlive the context.
drawing *drawing_new(const drawing_api *api, midend *me, void *handle)
{
    drawing *dr = snew(drawing);
    dr->api = api;
    dr->handle = handle;
    dr->colours = nullptr;
    dr->ncolours = dr->coloursize = 0;
    dr->scale = 1.0F;
    dr->me = me;
    dr->last_status_sent = nullptr;
    return dr;
}

void drawing_free(drawing *dr)
{
    if (!dr)
        return;
    sfree(dr->last_status_sent);
    sfree(dr->colours);
    sfree(dr);
}

void draw_text(drawing *dr, int x, int y, int fonttype, int fontsize,
               int align, int colour, const char *text)
{
    dr->api->draw_text(dr->handle, x, y, fonttype, fontsize, align, colour, text);
}

void draw_rect(drawing *dr, int x, int y, int w, int h, int colour)
{
    dr->api->draw_rect(dr->handle, x, y, w, h, colour);
}

void draw_line(drawing *dr, int x1, int y1, int x2, int y2, int colour)
{
    dr->api->draw_line(dr->handle, x1, y1, x2, y2, colour);
}

void draw_polygon(drawing *dr, const int *coords, int npoints, int fillcolour,
                  int outlinecolour)
{
    dr->api->draw_polygon(dr->handle, coords, npoints, fillcolour, outlinecolour);
}

void draw_circle(drawing *dr, int cx, int cy, int radius, int fillcolour,
                 int outlinecolour)
{
    dr->api->draw_circle(dr->handle, cx, cy, radius, fillcolour, outlinecolour);
}

void draw_update(drawing *dr, int x, int y, int w, int h)
{
    // A null entry means the front end needs no notice of changed areas.
    if (dr->api->draw_update)
        dr->api->draw_update(dr->handle, x, y, w, h);
}

void clip(drawing *dr, int x, int y, int w, int h)
{
    dr->api->clip(dr->handle, x, y, w, h);
}

void unclip(drawing *dr)
{
    dr->api->unclip(dr->handle);
}

void start_draw(drawing *dr)
{
    dr->api->start_draw(dr->handle);
}

void end_draw(drawing *dr)
{
    dr->api->end_draw(dr->handle);
}

// The rewritten string is owned here: it is freed if it matches the last one sent, otherwise it
// replaces that one and is kept for the next comparison.
void status_bar(drawing *dr, const char *text)
{
    if (!dr->api->status_bar)
        return;
    // The mid-end is needed just when the front end has a status bar.
    assert(dr->me);
    char *rewritten = midend_rewrite_statusbar(dr->me, text);
    if (dr->last_status_sent && !std::strcmp(rewritten, dr->last_status_sent)) {
        sfree(rewritten);
        return;
    }
    dr->api->status_bar(dr->handle, rewritten);
    sfree(dr->last_status_sent);
    dr->last_status_sent = rewritten;
}

blitter *blitter_new(drawing *dr, int w, int h)
{
    return dr->api->blitter_new(dr->handle, w, h);
}

void blitter_free(drawing *dr, blitter *bl)
{
    dr->api->blitter_free(dr->handle, bl);
}

void blitter_save(drawing *dr, blitter *bl, int x, int y)
{
    dr->api->blitter_save(dr->handle, bl, x, y);
}

void blitter_load(drawing *dr, blitter *bl, int x, int y)
{
    dr->api->blitter_load(dr->handle, bl, x, y);
}

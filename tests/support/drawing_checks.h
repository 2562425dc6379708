/*
 * drawing_checks.h: checks on what a game drew into a RecordingDrawing.
 */
#ifndef ORVANIX_DRAWING_CHECKS_H
#define ORVANIX_DRAWING_CHECKS_H

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "recording_drawing.h"

/*
 * Checks every frame of a recording (the calls between "start" and "end",
 * or the whole recording if it has no such brackets): each primitive, cut
 * to the clip rectangle in force, must lie inside the puzzle area of
 * area_w x area_h pixels and inside a draw_update rectangle of the same
 * frame. Texts count as a box of their font size in height and 0.6 of it
 * (0.55 for the variable font) per character in width, placed by their
 * alignment. Returns one line per fault; empty when all is well.
 */
std::vector<std::string> frame_faults(const RecordingDrawing &rec, int area_w, int area_h);

/* The same check, each fault reported as a test failure. */
void check_frames(const RecordingDrawing &rec, int area_w, int area_h);

/* The game's palette as a front end receives it: red, green and blue of
 * each colour in turn. */
std::vector<float> game_palette(const game *g);

/* The palette against the expected red, green and blue of every colour:
 * as many colours, each component equal as a float. */
void check_palette(const game *g, const std::vector<float> &want);

/* The picture a recording leaves: every primitive painted in call order
 * (texts left out), cut to the clip rectangle in force; each pixel holds
 * the palette index painted there last, -1 where nothing was. Polygons
 * and circles are filled by pixel centres and outlined one pixel wide, as
 * the front end's drawing does within a pixel. */
struct Raster {
    int w = 0, h = 0;
    std::vector<int> px;
    /* Blitter patches saved, by position and size. */
    std::map<std::tuple<int, int, int, int>, std::vector<int>> saved;
    int at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? -1 : px[y * w + x]; }
};
Raster raster_of(const RecordingDrawing &rec, int w, int h);
/* Paints the calls from index 'from' on over what the raster holds. */
void raster_paint(Raster &r, const RecordingDrawing &rec, size_t from);

/* Perceived lightness of a palette colour (Rec. 709 weights), 0 to 1. */
double colour_luma(const std::vector<float> &palette, int colour);

#endif

/*
 * Filled marks too small to see: every filled rectangle, polygon and
 * circle of the recording, cut to the clip rectangle in force, must be at
 * least 'least' pixels across in its smaller extent (a circle: a radius of
 * at least least / 2). Left out are line-like shapes (at most two pixels
 * thin and at least three times as long: grid lines, borders, frames) and
 * small pieces that touch a shape of the same colour (the corners where
 * borders meet). A polygon is judged by its box: a thin part inside a
 * larger one (an arrow's shaft) is for the game's own tests. Returns one
 * line per fault.
 */
std::vector<std::string> small_marks(const RecordingDrawing &rec, int least = 3);

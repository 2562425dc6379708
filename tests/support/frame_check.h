/*
 * frame_check.h: checks of what a game drew through the recording drawing
 * table, frame by frame.
 */
#ifndef ORVANIX_FRAME_CHECK_H
#define ORVANIX_FRAME_CHECK_H

#include "recording_drawing.h"

/*
 * Every primitive of every frame (the calls between start_draw and
 * end_draw) lies inside the puzzle area of aw x ah pixels and inside an
 * area the same frame reported with draw_update, after clipping. Texts are
 * taken at their anchor point. Failures are reported as test failures.
 */
void check_frames_inside_and_updated(const RecordingDrawing &rec, int aw, int ah);

#endif

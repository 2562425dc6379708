/*
 * frame_check.h: checks on what a game drew through the recording table.
 */
#ifndef ORVANIX_FRAME_CHECK_H
#define ORVANIX_FRAME_CHECK_H

#include "recording_drawing.h"

/* Every primitive of every frame (start_draw to end_draw) lies inside the
 * aw x ah area, after clipping, and inside a rectangle that the same frame
 * reported with draw_update. Text counts as the column of its font size
 * above (or, centred, around) its anchor. Failures are reported as test
 * failures. */
void check_frames(const RecordingDrawing &rec, int aw, int ah);

#endif

/*
 * draw_check.h: checks on what a game drew through the recording table.
 */
#ifndef ORVANIX_DRAW_CHECK_H
#define ORVANIX_DRAW_CHECK_H

#include "recording_drawing.h"

/* Every pixel a batch (start_draw to end_draw) draws, after clipping, lies
 * inside the w x h area and inside one of the batch's update rectangles;
 * text is drawn only under a clip. Failures are reported through gtest. */
void check_batches(const RecordingDrawing &rec, int w, int h);

#endif

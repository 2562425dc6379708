/*
 * recording_drawing.h: a drawing table for tests that records every call,
 * so mid-end and game drawing can be checked without a screen.
 */
#ifndef ORVANIX_RECORDING_DRAWING_H
#define ORVANIX_RECORDING_DRAWING_H

#include <string>
#include <vector>

#include "orvanix.h"

struct DrawCall {
    std::string op;        /* "text", "rect", "line", "polygon", "circle",
                              "update", "clip", "unclip", "start", "end",
                              "status", "blitter_new", "blitter_free",
                              "blitter_save", "blitter_load" */
    std::vector<int> args; /* coordinates, sizes and colours in call order */
    std::string text;      /* text of "text" and "status" calls */
};

class RecordingDrawing {
  public:
    RecordingDrawing();
    ~RecordingDrawing();

    static const drawing_api api;          /* every slot filled */
    static const drawing_api api_minimal;  /* no draw_update, no status_bar */

    void *handle() { return this; }
    void clear() { calls.clear(); }
    std::vector<DrawCall> of(const std::string &op) const;
    int count(const std::string &op) const { return (int)of(op).size(); }
    std::vector<std::string> status_texts() const;

    /* The smallest rectangle holding every pixel a primitive may have
     * touched (x0, y0 inclusive; x1, y1 exclusive); false if nothing drawn. */
    bool drawn_bounds(int &x0, int &y0, int &x1, int &y1) const;

    std::vector<DrawCall> calls;
    int live_blitters = 0;
};

#endif

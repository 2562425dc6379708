/*
 * Walks the recorded calls once, keeping the clip state and gathering clipped rectangles and
 * reported updates until a frame bracket is met. A flush then tests the gathered rectangles
 * through gtest expectations and empties both lists for the next frame. Expectations do not stop
 * the run, so one pass can report several faults.
 */
#include "frame_check.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Rect {
    int x0, y0, x1, y1;
};
}  // namespace

void check_frames_inside_and_updated(const RecordingDrawing &rec, int aw, int ah)
{
    std::vector<Rect> updates;
    // The string is the call's name, kept so that a failure can say what kind of shape went wrong.
    std::vector<std::pair<Rect, std::string>> drawn;
    bool clipped = false;
    Rect clipr{0, 0, 0, 0};
    auto flush = [&]() {
        for (const auto &d : drawn) {
            const Rect &r = d.first;
            EXPECT_GE(r.x0, 0) << d.second;
            EXPECT_GE(r.y0, 0) << d.second;
            EXPECT_LE(r.x1, aw) << d.second;
            EXPECT_LE(r.y1, ah) << d.second;
            bool covered = false;
            // The rectangle has to fit in a single update; partial overlaps with several are not
            // added up.
            for (const Rect &u : updates)
                if (r.x0 >= u.x0 && r.y0 >= u.y0 && r.x1 <= u.x1 && r.y1 <= u.y1)
                    covered = true;
            EXPECT_TRUE(covered) << d.second << " at " << r.x0 << "," << r.y0 << "-" << r.x1
                                 << "," << r.y1 << " not reported by draw_update";
        }
        updates.clear();
        drawn.clear();
    };
    for (const DrawCall &c : rec.calls) {
        const auto &a = c.args;
        if (c.op == "start" || c.op == "end") {
            flush();
            continue;
        }
        if (c.op == "clip") {
            clipped = true;
            clipr = Rect{a[0], a[1], a[0] + a[2], a[1] + a[3]};
            continue;
        }
        if (c.op == "unclip") {
            clipped = false;
            continue;
        }
        if (c.op == "update") {
            updates.push_back(Rect{a[0], a[1], a[0] + a[2], a[1] + a[3]});
            continue;
        }
        Rect r;
        if (c.op == "rect") {
            r = Rect{a[0], a[1], a[0] + a[2], a[1] + a[3]};
        } else if (c.op == "line") {
            // The + 1 turns inclusive end points into exclusive edges, so even a horizontal line
            // is one pixel high and survives the empty test below.
            r = Rect{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]) + 1,
                     std::max(a[1], a[3]) + 1};
        } else if (c.op == "polygon") {
            r = Rect{a[3], a[4], a[3] + 1, a[4] + 1};
            for (int i = 1; i < a[0]; i++) {
                r.x0 = std::min(r.x0, a[3 + 2 * i]);
                r.y0 = std::min(r.y0, a[4 + 2 * i]);
                r.x1 = std::max(r.x1, a[3 + 2 * i] + 1);
                r.y1 = std::max(r.y1, a[4 + 2 * i] + 1);
            }
        } else if (c.op == "circle") {
            r = Rect{a[0] - a[2], a[1] - a[2], a[0] + a[2] + 1, a[1] + a[2] + 1};
        } else if (c.op == "text") {
            // A text anchored at 30,40 becomes the single pixel 30,40 to 31,41, so it is dropped
            // if the clip leaves out that anchor.
            r = Rect{a[0], a[1], a[0] + 1, a[1] + 1};
        } else {
            continue;
        }
        if (clipped) {
            r.x0 = std::max(r.x0, clipr.x0);
            r.y0 = std::max(r.y0, clipr.y0);
            r.x1 = std::min(r.x1, clipr.x1);
            r.y1 = std::min(r.y1, clipr.y1);
            // Nothing is left after clipping, so neither the area nor an update matters for this
            // shape.
            if (r.x0 >= r.x1 || r.y0 >= r.y1)
                continue;
        }
        drawn.push_back({r, c.op});
    }
    // Tests what came after the last bracket; directly after an "end" both lists are already
    // empty.
    flush();
}

/*
 * frame_check.cpp: checks on what a game drew through the recording table.
 */
#include "frame_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Rect {
    int x0, y0, x1, y1;
};

} // namespace

void check_frames(const RecordingDrawing &rec, int aw, int ah)
{
    std::vector<Rect> updates, drawn;
    bool clipped = false;
    Rect clipr{0, 0, 0, 0};
    auto flush = [&]() {
        for (const Rect &d : drawn) {
            EXPECT_GE(d.x0, 0);
            EXPECT_GE(d.y0, 0);
            EXPECT_LE(d.x1, aw);
            EXPECT_LE(d.y1, ah);
            bool covered = false;
            for (const Rect &u : updates)
                if (d.x0 >= u.x0 && d.y0 >= u.y0 && d.x1 <= u.x1 && d.y1 <= u.y1)
                    covered = true;
            EXPECT_TRUE(covered) << d.x0 << "," << d.y0 << "-" << d.x1 << "," << d.y1;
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
        if (c.op == "rect")
            r = Rect{a[0], a[1], a[0] + a[2], a[1] + a[3]};
        else if (c.op == "line")
            r = Rect{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]) + 1,
                     std::max(a[1], a[3]) + 1};
        else if (c.op == "polygon") {
            r = Rect{a[3], a[4], a[3] + 1, a[4] + 1};
            for (int i = 1; i < a[0]; i++) {
                r.x0 = std::min(r.x0, a[3 + 2 * i]);
                r.y0 = std::min(r.y0, a[4 + 2 * i]);
                r.x1 = std::max(r.x1, a[3 + 2 * i] + 1);
                r.y1 = std::max(r.y1, a[4 + 2 * i] + 1);
            }
        } else {
            continue;
        }
        if (clipped) {
            r.x0 = std::max(r.x0, clipr.x0);
            r.y0 = std::max(r.y0, clipr.y0);
            r.x1 = std::min(r.x1, clipr.x1);
            r.y1 = std::min(r.y1, clipr.y1);
            if (r.x0 >= r.x1 || r.y0 >= r.y1)
                continue;
        }
        drawn.push_back(r);
    }
    flush();
}

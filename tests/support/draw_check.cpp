/*
 * draw_check.cpp: checks on what a game drew through the recording table.
 */
#include "draw_check.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// Replays the recorded calls in order, turning rects, lines, polygons and texts into pixel boxes
// cut to the current clip, and collects them beside the update rectangles. Nothing is compared
// until an "end" call, since an update may come after the shape it covers. The flush then marks
// updated pixels in a grid and looks up each drawn pixel there, so several updates can cover one
// shape between them.
void check_batches(const RecordingDrawing &rec, int w, int h)
{
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> drawn, updates;
    Box clipbox{0, 0, w, h};
    bool clipped = false;
    auto flush = [&]() {
        // One mark per pixel, stored row by row: with w = 10, pixel 3,2 is entry 23.
        std::vector<char> covered((size_t)(w * h), 0);
        for (const Box &u : updates) {
            EXPECT_GE(u.x0, 0);
            EXPECT_GE(u.y0, 0);
            EXPECT_LE(u.x1, w);
            EXPECT_LE(u.y1, h);
            // The loop is cut to the area because an update reaching outside it has only been
            // reported above and would otherwise write beyond the grid.
            for (int y = std::max(u.y0, 0); y < std::min(u.y1, h); y++)
                for (int x = std::max(u.x0, 0); x < std::min(u.x1, w); x++)
                    covered[(size_t)(y * w + x)] = 1;
        }
        // ASSERT leaves the lambda at the first failure, so the grid is not read with a box that
        // reaches outside the area.
        for (const Box &b : drawn) {
            ASSERT_GE(b.x0, 0);
            ASSERT_GE(b.y0, 0);
            ASSERT_LE(b.x1, w);
            ASSERT_LE(b.y1, h);
            for (int y = b.y0; y < b.y1; y++)
                for (int x = b.x0; x < b.x1; x++)
                    ASSERT_TRUE(covered[(size_t)(y * w + x)])
                        << "pixel " << x << "," << y << " drawn but not updated";
        }
        drawn.clear();
        updates.clear();
    };
    for (const DrawCall &c : rec.calls) {
        const auto &a = c.args;
        Box b{0, 0, 0, 0};
        bool draws = true;
        if (c.op == "rect")
            b = {a[0], a[1], a[0] + a[2], a[1] + a[3]};
        else if (c.op == "line")
            b = {std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]) + 1,
                 std::max(a[1], a[3]) + 1};
        else if (c.op == "polygon") {
            // Points start at a[3], after the count and two colours, so point 2 is a[7], a[8]. The
            // + 1 makes the right and bottom edges exclusive.
            b = {a[3], a[4], a[3] + 1, a[4] + 1};
            for (int i = 1; i < a[0]; i++) {
                b.x0 = std::min(b.x0, a[3 + 2 * i]);
                b.y0 = std::min(b.y0, a[4 + 2 * i]);
                b.x1 = std::max(b.x1, a[3 + 2 * i] + 1);
                b.y1 = std::max(b.y1, a[4 + 2 * i] + 1);
            }
        } else if (c.op == "text") {
            int fs = a[3];
            int x0 = (a[4] & 1) ? a[0] - fs : a[0];
            int y0 = (a[4] & 0x100) ? a[1] - fs : a[1] - fs;
            b = {x0, y0, x0 + 2 * fs, y0 + 2 * fs};
            EXPECT_TRUE(clipped) << "text drawn without a clip";
        } else {
            draws = false;
            if (c.op == "clip") {
                clipbox = {a[0], a[1], a[0] + a[2], a[1] + a[3]};
                clipped = true;
            } else if (c.op == "unclip") {
                clipbox = {0, 0, w, h};
                clipped = false;
            } else if (c.op == "update") {
                updates.push_back({a[0], a[1], a[0] + a[2], a[1] + a[3]});
            } else if (c.op == "end") {
                flush();
            }
        }
        if (!draws)
            continue;
        if (clipped) {
            b.x0 = std::max(b.x0, clipbox.x0);
            b.y0 = std::max(b.y0, clipbox.y0);
            b.x1 = std::min(b.x1, clipbox.x1);
            b.y1 = std::min(b.y1, clipbox.y1);
            // A shape clipped away entirely reaches no pixel, so it needs no update.
            if (b.x0 >= b.x1 || b.y0 >= b.y1)
                continue;
        }
        drawn.push_back(b);
    }
    flush();
}


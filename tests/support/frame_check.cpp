/*
 * frame_check.cpp: checks on what a game drew through the recording table.
 */
#include "frame_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orvanix.h"

void check_frames(const RecordingDrawing &rec, int aw, int ah)
{
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> updates;
    std::vector<std::pair<Box, std::string>> drawn;
    bool clipped = false;
    Box clipr{0, 0, 0, 0};
    auto flush = [&]() {
        for (const auto &d : drawn) {
            const Box &b = d.first;
            EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= aw && b.y1 <= ah)
                << d.second << " " << b.x0 << "," << b.y0 << "-" << b.x1 << "," << b.y1
                << " outside " << aw << "x" << ah;
            bool covered = false;
            for (const Box &u : updates)
                covered |= b.x0 >= u.x0 && b.y0 >= u.y0 && b.x1 <= u.x1 && b.y1 <= u.y1;
            EXPECT_TRUE(covered) << d.second << " " << b.x0 << "," << b.y0 << "-" << b.x1
                                 << "," << b.y1 << " not updated";
        }
        updates.clear();
        drawn.clear();
    };
    for (const DrawCall &c : rec.calls) {
        const auto &a = c.args;
        Box b;
        if (c.op == "start" || c.op == "end") {
            flush();
            continue;
        } else if (c.op == "clip") {
            clipped = true;
            clipr = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
            continue;
        } else if (c.op == "unclip") {
            clipped = false;
            continue;
        } else if (c.op == "update") {
            updates.push_back(Box{a[0], a[1], a[0] + a[2], a[1] + a[3]});
            continue;
        } else if (c.op == "rect") {
            b = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
        } else if (c.op == "line") {
            b = Box{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]) + 1,
                    std::max(a[1], a[3]) + 1};
        } else if (c.op == "polygon") {
            b = Box{a[3], a[4], a[3] + 1, a[4] + 1};
            for (int i = 1; i < a[0]; i++) {
                b.x0 = std::min(b.x0, a[3 + 2 * i]);
                b.y0 = std::min(b.y0, a[4 + 2 * i]);
                b.x1 = std::max(b.x1, a[3 + 2 * i] + 1);
                b.y1 = std::max(b.y1, a[4 + 2 * i] + 1);
            }
        } else if (c.op == "circle") {
            b = Box{a[0] - a[2], a[1] - a[2], a[0] + a[2] + 1, a[1] + a[2] + 1};
        } else if (c.op == "text") {
            int size = a[3];
            if (a[4] & ALIGN_VCENTRE)
                b = Box{a[0], a[1] - size / 2, a[0] + 1, a[1] - size / 2 + size};
            else
                b = Box{a[0], a[1] - size, a[0] + 1, a[1]};
        } else {
            continue;
        }
        if (clipped) {
            b.x0 = std::max(b.x0, clipr.x0);
            b.y0 = std::max(b.y0, clipr.y0);
            b.x1 = std::min(b.x1, clipr.x1);
            b.y1 = std::min(b.y1, clipr.y1);
            if (b.x0 >= b.x1 || b.y0 >= b.y1)
                continue;
        }
        drawn.push_back({b, c.op});
    }
    flush();
}


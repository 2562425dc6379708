/*
 * Turns a recording into a list of fault lines by working out a bounding box for each drawing
 * call, cutting it to the clip and holding it until the frame ends. At that point each box is
 * tested against the area and the frame's updates. The gtest wrapper only reports the lines, so
 * the list can also be examined directly. A separate pair of functions copies a game's palette and
 * compares it with expected values.
 */
#include "drawing_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "headless.h"
#include "orvanix.h"

namespace {

struct Box {
    int x0, y0, x1, y1; /* x1, y1 exclusive */
};

std::string describe(const DrawCall &c, const Box &b, const char *why)
{
    std::ostringstream s;
    s << c.op << " covering " << b.x0 << "," << b.y0 << " to " << b.x1 << "," << b.y1 << " "
      << why;
    return s.str();
}

// Returns false and leaves b untouched for a call that has no box here, such as a status text or a
// blitter call; the caller then skips it.
bool extent(const DrawCall &c, Box &b)
{
    const std::vector<int> &a = c.args;
    if (c.op == "rect") {
        b = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
    } else if (c.op == "line") {
        // Line ends are inclusive and may come in either order: 6,5 to 2,5 gives the box 2,5 to
        // 7,6.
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
        /* DejaVu Sans Mono advances 0.6 em a character; the condensed
         * variable font averages a little over half an em. */
        int size = a[3], align = a[4];
        // Five characters of the fixed font at size 20 give 0.6 * 20 * 5 + 1 = 61 pixels. Centred
        // on x = 100, the box runs from 70 to 131.
        double em = a[2] == FONT_FIXED ? 0.6 : 0.55;
        int width = (int)(em * size * (double)c.text.size()) + 1;
        int x0 = a[0], y0 = a[1] - size;
        if (align & ALIGN_HCENTRE)
            x0 -= width / 2;
        else if (align & ALIGN_HRIGHT)
            x0 -= width;
        // Without vertical centring the box stands on the anchor: size 20 at y = 50 covers 30 to
        // 50, and centred it covers 40 to 60.
        if (align & ALIGN_VCENTRE)
            y0 = a[1] - size / 2;
        b = Box{x0, y0, x0 + width, y0 + size};
    } else {
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> frame_faults(const RecordingDrawing &rec, int area_w, int area_h)
{
    std::vector<std::string> faults;
    std::vector<Box> updates;
    // The pointers refer into rec.calls, which stays unchanged while this function runs.
    std::vector<std::pair<const DrawCall *, Box>> drawn;
    bool clipped = false;
    Box clipbox{0, 0, 0, 0};

    auto flush = [&]() {
        for (const auto &d : drawn) {
            const Box &b = d.second;
            if (b.x0 < 0 || b.y0 < 0 || b.x1 > area_w || b.y1 > area_h)
                faults.push_back(describe(*d.first, b, "leaves the area"));
            bool covered = false;
            // One update must hold the whole box; two adjoining updates that cover it only
            // together do not count.
            for (const Box &u : updates)
                if (b.x0 >= u.x0 && b.y0 >= u.y0 && b.x1 <= u.x1 && b.y1 <= u.y1)
                    covered = true;
            if (!covered)
                faults.push_back(describe(*d.first, b, "is not inside any update"));
        }
        updates.clear();
        drawn.clear();
    };

    for (const DrawCall &c : rec.calls) {
        const std::vector<int> &a = c.args;
        // Flushing at "start" as well keeps calls made between frames from being matched with the
        // next frame's updates.
        if (c.op == "start" || c.op == "end") {
            flush();
            clipped = false;
        } else if (c.op == "clip") {
            clipped = true;
            clipbox = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
        } else if (c.op == "unclip") {
            clipped = false;
        } else if (c.op == "update") {
            updates.push_back(Box{a[0], a[1], a[0] + a[2], a[1] + a[3]});
        } else {
            Box b;
            if (!extent(c, b))
                continue;
            if (clipped) {
                b.x0 = std::max(b.x0, clipbox.x0);
                b.y0 = std::max(b.y0, clipbox.y0);
                b.x1 = std::min(b.x1, clipbox.x1);
                b.y1 = std::min(b.y1, clipbox.y1);
                if (b.x0 >= b.x1 || b.y0 >= b.y1)
                    continue;
            }
            drawn.push_back({&c, b});
        }
    }
    // Covers calls after the last bracket, or a recording without brackets.
    flush();
    return faults;
}

void check_frames(const RecordingDrawing &rec, int area_w, int area_h)
{
    for (const std::string &fault : frame_faults(rec, area_w, area_h))
        ADD_FAILURE() << fault;
}

std::vector<float> game_palette(const game *g)
{
    frontend fe;
    int n = 0;
    float *c = g->game_colours(&fe, &n);
    // The array holds three floats per colour and is ours to release, so it is copied before
    // sfree.
    std::vector<float> ret(c, c + 3 * n);
    sfree(c);
    return ret;
}

void check_palette(const game *g, const std::vector<float> &want)
{
    std::vector<float> got = game_palette(g);
    // ASSERT stops here on a size mismatch, which keeps the loop from reading past the end of got.
    // Entry 7 is colour 2, component 1.
    ASSERT_EQ(got.size(), want.size()) << "three components per colour";
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_FLOAT_EQ(got[i], want[i]) << "colour " << i / 3 << " component " << i % 3;
}

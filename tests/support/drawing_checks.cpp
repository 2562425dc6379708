/*
 * Judges and repaints recorded draw calls, so that a game's drawing can be tested without a
 * display. The two fault finders and raster_paint each walk the calls in order and keep their own
 * clip state, reading a call's integers by position according to its op. The fault finders reduce
 * each primitive to a bounding box through extent and cut it to the clip, while Painter sets
 * single pixels in a Raster. A Raster keeps its pixels and saved patches from one raster_paint to
 * the next, so a recording can be painted in stages.
 */
#include "drawing_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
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

// Sets b to the box a call covers before clipping. For an op without a box, such as "clip" or
// "update", it returns false and leaves b unset, so callers must skip the call.
bool extent(const DrawCall &c, Box &b)
{
    const std::vector<int> &a = c.args;
    if (c.op == "rect") {
        b = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
    } else if (c.op == "line") {
        // Both end points are painted, hence the + 1 on the exclusive side: a line from 2,5 to 8,5
        // covers 2,5 to 9,6.
        b = Box{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]) + 1,
                std::max(a[1], a[3]) + 1};
    } else if (c.op == "polygon") {
        // a[0] is the number of points, a[1] and a[2] are the colours, and the coordinate pairs
        // start at a[3]. The box begins as the first point's pixel and grows over the others.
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
        double em = a[2] == FONT_FIXED ? 0.6 : 0.55;
        // The + 1 makes up for the fraction the cast drops. Five fixed-width characters at size 20
        // give 60 + 1 = 61, and horizontal centring then moves the box 30 to the left.
        int width = (int)(em * size * (double)c.text.size()) + 1;
        int x0 = a[0], y0 = a[1] - size;
        if (align & ALIGN_HCENTRE)
            x0 -= width / 2;
        else if (align & ALIGN_HRIGHT)
            x0 -= width;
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
    std::vector<std::pair<const DrawCall *, Box>> drawn;
    bool clipped = false;
    Box clipbox{0, 0, 0, 0};

    // Judges the finished batch and empties both lists. This has to wait for the batch's end
    // because an update may be recorded after the drawing it covers. One update must hold the
    // whole box: updates over x 0 to 10 and 10 to 20 do not together cover a box from 5 to 15.
    auto flush = [&]() {
        for (const auto &d : drawn) {
            const Box &b = d.second;
            if (b.x0 < 0 || b.y0 < 0 || b.x1 > area_w || b.y1 > area_h)
                faults.push_back(describe(*d.first, b, "leaves the area"));
            bool covered = false;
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
        if (c.op == "start" || c.op == "end") {
            // Both brackets flush, so calls made between an "end" and the next "start" form a
            // batch of their own and never borrow a neighbour's updates.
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
                // A primitive wholly outside the clip leaves no pixels, so it needs no update.
                if (b.x0 >= b.x1 || b.y0 >= b.y1)
                    continue;
            }
            // The pointer stays good because rec is const and outlives the list.
            drawn.push_back({&c, b});
        }
    }
    // Judges what follows the last bracket, or the whole recording if it has none.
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
    // The game returns three floats for each of its n colours in memory the caller must free, so
    // they are copied before sfree.
    std::vector<float> ret(c, c + 3 * n);
    sfree(c);
    return ret;
}

void check_palette(const game *g, const std::vector<float> &want)
{
    std::vector<float> got = game_palette(g);
    // ASSERT_EQ leaves the function on a mismatch, which keeps the loop below within both vectors.
    ASSERT_EQ(got.size(), want.size()) << "three components per colour";
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_FLOAT_EQ(got[i], want[i]) << "colour " << i / 3 << " component " << i % 3;
}

namespace {

// Paints into the Raster it refers to, with every pixel going through plot. The clip box is
// half-open, like Box, and counts only while clipped is set.
struct Painter {
    Raster &r;
    bool clipped = false;
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;

    void plot(int x, int y, int colour)
    {
        // A negative colour means no fill or no outline, so shapes can pass theirs on untested.
        if (colour < 0 || x < 0 || y < 0 || x >= r.w || y >= r.h)
            return;
        if (clipped && (x < cx0 || y < cy0 || x >= cx1 || y >= cy1))
            return;
        r.px[y * r.w + x] = colour;
    }
    void line(int x1, int y1, int x2, int y2, int colour)
    {
        // Bresenham's line in integers: err tracks the distance from the ideal line and decides
        // whether x, y or both step next. Both end points are plotted, and equal ones give a
        // single pixel.
        int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
        int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
        for (;;) {
            plot(x1, y1, colour);
            if (x1 == x2 && y1 == y2)
                break;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
    void polygon(const std::vector<int> &a)
    {
        const int n = a[0], fill = a[1], outline = a[2];
        // The index wraps at n, so the edge from the last point leads back to the first.
        auto X = [&](int i) { return a[3 + 2 * (i % n)]; };
        auto Y = [&](int i) { return a[4 + 2 * (i % n)]; };
        if (fill >= 0 && n >= 3) {
            int y0 = Y(0), y1 = Y(0);
            for (int i = 1; i < n; i++) {
                y0 = std::min(y0, Y(i));
                y1 = std::max(y1, Y(i));
            }
            for (int y = y0; y <= y1; y++) {
                /* Even-odd rule at the pixel centres, edges included. */
                std::vector<double> xs;
                double yc = y + 0.5;
                for (int i = 0; i < n; i++) {
                    double ya = Y(i), yb = Y(i + 1);
                    // Takes only edges that cross this row's centre line. A level edge has both
                    // ends on the same side and is left out, so yb - ya is never zero in the
                    // division.
                    if ((ya <= yc) != (yb <= yc))
                        xs.push_back(X(i) + (yc - ya) * (X(i + 1) - X(i)) / (yb - ya));
                }
                std::sort(xs.begin(), xs.end());
                // Crossings pair up as entry and exit. For 2.0 and 5.0, x starts at ceil(1.5) = 2
                // and ends at 4, since 5.5 lies past the exit.
                for (size_t k = 0; k + 1 < xs.size(); k += 2)
                    for (int x = (int)std::ceil(xs[k] - 0.5); x + 0.5 <= xs[k + 1]; x++)
                        plot(x, y, fill);
            }
        }
        // The outline comes after the fill so that its colour wins on the edge pixels.
        for (int i = 0; i < n; i++)
            line(X(i), Y(i), X(i + 1), Y(i + 1), outline);
    }
    void circle(int cx, int cy, int rad, int fill, int outline)
    {
        for (int y = cy - rad; y <= cy + rad; y++)
            for (int x = cx - rad; x <= cx + rad; x++) {
                // With radius 2, the offset 1,1 has distance 1.41 and gets only the fill, while
                // 2,1 at 2.24 lies outside the fill but gets the outline.
                int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 <= rad * rad)
                    plot(x, y, fill);
                /* The outline: the pixels whose distance rounds to the radius. */
                double d = std::sqrt((double)d2);
                if (std::fabs(d - rad) < 0.5)
                    plot(x, y, outline);
            }
    }
};

} // namespace

Raster raster_of(const RecordingDrawing &rec, int w, int h)
{
    Raster r;
    r.w = w;
    r.h = h;
    r.px.assign((size_t)w * (size_t)h, -1);
    raster_paint(r, rec, 0);
    return r;
}

// Painting begins with no clip in force, whatever came before 'from', so 'from' should not fall
// between a "clip" and its "unclip".
void raster_paint(Raster &r, const RecordingDrawing &rec, size_t from)
{
    const int w = r.w, h = r.h;
    Painter p{r};
    /* A load restores the last patch saved at that position and size. */
    auto &saved = r.saved;
    for (size_t ci = from; ci < rec.calls.size(); ci++) {
        const DrawCall &c = rec.calls[ci];
        const std::vector<int> &a = c.args;
        if (c.op == "blitter_save") {
            std::vector<int> patch;
            for (int y = a[1]; y < a[1] + a[3]; y++)
                for (int x = a[0]; x < a[0] + a[2]; x++)
                    patch.push_back(r.at(x, y));
            saved[std::make_tuple(a[0], a[1], a[2], a[3])] = patch;
        } else if (c.op == "blitter_load") {
            auto it = saved.find(std::make_tuple(a[0], a[1], a[2], a[3]));
            if (it == saved.end())
                continue;
            // k advances for pixels off the raster too, so the rest of the patch stays in step.
            // The write bypasses plot: a load ignores the clip and can put back -1.
            size_t k = 0;
            for (int y = a[1]; y < a[1] + a[3]; y++)
                for (int x = a[0]; x < a[0] + a[2]; x++, k++)
                    if (x >= 0 && y >= 0 && x < w && y < h)
                        r.px[y * w + x] = it->second[k];
        } else if (c.op == "start" || c.op == "end" || c.op == "unclip") {
            p.clipped = false;
        } else if (c.op == "clip") {
            p.clipped = true;
            p.cx0 = a[0];
            p.cy0 = a[1];
            p.cx1 = a[0] + a[2];
            p.cy1 = a[1] + a[3];
        } else if (c.op == "rect") {
            for (int y = a[1]; y < a[1] + a[3]; y++)
                for (int x = a[0]; x < a[0] + a[2]; x++)
                    p.plot(x, y, a[4]);
        } else if (c.op == "line") {
            p.line(a[0], a[1], a[2], a[3], a[4]);
        } else if (c.op == "polygon") {
            p.polygon(a);
        } else if (c.op == "circle") {
            p.circle(a[0], a[1], a[2], a[3], a[4]);
        }
    }
}

double colour_luma(const std::vector<float> &palette, int colour)
{
    // The colour must be an index into the palette, so not the -1 of an unpainted pixel. Colour 2
    // starts at float 6.
    const float *c = &palette[(size_t)colour * 3];
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

namespace {

/* A filled primitive as drawn: its box cut to the clip, and colours. */
struct Mark {
    const DrawCall *call;
    Box box;
    Box clip;
    bool clipped;
    int fill;    /* -1 for an outline-only shape or a line */
    int outline; /* the colour of an outline or a line, else -1 */
};

// The comparisons include equality because x1 and y1 are exclusive: boxes over x 0 to 3 and 3 to 5
// share no pixel but lie side by side. Meeting at a corner counts too.
bool touches(const Box &a, const Box &b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool line_like(const Box &b)
{
    int w = b.x1 - b.x0, h = b.y1 - b.y0;
    int s = std::min(w, h), l = std::max(w, h);
    // A 2 x 6 box passes and a 2 x 5 box does not; a single pixel fails as well, since 1 is less
    // than 3.
    return s <= 2 && l >= 3 * s;
}

} // namespace

std::vector<std::string> small_marks(const RecordingDrawing &rec, int least)
{
    std::vector<std::string> faults;
    std::vector<Mark> marks;
    bool clipped = false;
    Box clipbox{0, 0, 0, 0};
    // All marks are gathered before any is judged, because a small piece may join a shape drawn
    // later.
    for (const DrawCall &c : rec.calls) {
        const std::vector<int> &a = c.args;
        if (c.op == "start" || c.op == "end" || c.op == "unclip") {
            clipped = false;
            continue;
        }
        if (c.op == "clip") {
            clipped = true;
            clipbox = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
            continue;
        }
        int fill = -1, outline = -1;
        if (c.op == "rect")
            fill = a[4];
        else if (c.op == "line")
            outline = a[4];
        else if (c.op == "polygon")
            fill = a[1], outline = a[2];
        else if (c.op == "circle")
            fill = a[3], outline = a[4];
        else
            continue;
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
        marks.push_back(Mark{&c, b, clipbox, clipped, fill, outline});
    }
    for (const Mark &m : marks) {
        // Lines and bare outlines are not judged themselves, but stay in the list as shapes a
        // small piece can join.
        if (m.fill < 0)
            continue;
        const DrawCall &c = *m.call;
        const Box &b = m.box;
        int w = b.x1 - b.x0, h = b.y1 - b.y0;
        if (w <= 0 || h <= 0)
            continue; /* nothing drawn */
        std::string why;
        // The radius counts only for an unclipped circle; a clipped one is judged by the box that
        // is left. With least 3, radius 1 fails here (2 < 3) although its box is 3 x 3.
        if (c.op == "circle" && !m.clipped && 2 * c.args[2] < least) {
            why = "has a radius below " + std::to_string(least) + "/2";
        } else if (std::min(w, h) < least && !line_like(b)) {
            /* A small piece joining a larger shape of its colour. */
            bool joins = false;
            // The neighbour must be longer in at least one direction, so two equal specks side by
            // side do not excuse each other.
            for (const Mark &o : marks)
                if (&o != &m && (o.fill == m.fill || o.outline == m.fill) && touches(o.box, b) &&
                    (o.box.x1 - o.box.x0 > w || o.box.y1 - o.box.y0 > h))
                    joins = true;
            if (!joins)
                why = "is " + std::to_string(w) + "x" + std::to_string(h);
        }
        if (!why.empty()) {
            std::ostringstream s;
            s << c.op << " in colour " << m.fill << " at " << b.x0 << "," << b.y0 << " " << why;
            faults.push_back(s.str());
        }
    }
    return faults;
}

/*
 * Provides drawing callbacks that paint nothing and instead append each call, with its integer
 * arguments and any text, to the calls list of the RecordingDrawing passed as the handle. Two
 * constant tables expose these callbacks to the code under test. Once drawing is done, the query
 * methods read the list back by scanning it in call order. The position of each argument is a
 * contract: code that reads the calls picks out values by index.
 */
#include "recording_drawing.h"

#include <algorithm>
#include <climits>

namespace {
// The handle must have been made from a RecordingDrawing pointer, as the cast cannot check it.
RecordingDrawing *R(void *h) { return static_cast<RecordingDrawing *>(h); }

void rec(void *h, const char *op, std::vector<int> args, const char *text = nullptr)
{
    DrawCall c;
    c.op = op;
    c.args = std::move(args);
    if (text)
        c.text = text;
    R(h)->calls.push_back(std::move(c));
}

void r_text(void *h, int x, int y, int ft, int fs, int align, int colour, const char *t)
{
    rec(h, "text", {x, y, ft, fs, align, colour}, t ? t : "");
}
void r_rect(void *h, int x, int y, int w, int hh, int colour) { rec(h, "rect", {x, y, w, hh, colour}); }
void r_line(void *h, int x1, int y1, int x2, int y2, int colour) { rec(h, "line", {x1, y1, x2, y2, colour}); }
void r_poly(void *h, const int *coords, int n, int fill, int outline)
{
    // Count, fill and outline come first, then x,y pairs: a triangle gives 3 + 6 = 9 entries. The
    // coordinates are copied, so the caller's array need not outlive the call.
    std::vector<int> a{n, fill, outline};
    for (int i = 0; i < 2 * n; i++)
        a.push_back(coords[i]);
    rec(h, "polygon", a);
}
void r_circle(void *h, int cx, int cy, int r, int fill, int outline) { rec(h, "circle", {cx, cy, r, fill, outline}); }
void r_update(void *h, int x, int y, int w, int hh) { rec(h, "update", {x, y, w, hh}); }
void r_clip(void *h, int x, int y, int w, int hh) { rec(h, "clip", {x, y, w, hh}); }
void r_unclip(void *h) { rec(h, "unclip", {}); }
void r_start(void *h) { rec(h, "start", {}); }
void r_end(void *h) { rec(h, "end", {}); }
void r_status(void *h, const char *t) { rec(h, "status", {}, t); }

struct test_blitter {
    int w, h, x, y;
};
blitter *r_bl_new(void *h, int w, int hh)
{
    rec(h, "blitter_new", {w, hh});
    // Goes up here and down in r_bl_free, so a count above zero after a test means a blitter was
    // not freed.
    R(h)->live_blitters++;
    // The blitter is really a test_blitter behind an opaque pointer; the other blitter callbacks
    // cast it back, so they accept only pointers made here.
    return reinterpret_cast<blitter *>(new test_blitter{w, hh, 0, 0});
}
void r_bl_free(void *h, blitter *bl)
{
    rec(h, "blitter_free", {});
    R(h)->live_blitters--;
    delete reinterpret_cast<test_blitter *>(bl);
}
void r_bl_save(void *h, blitter *bl, int x, int y)
{
    auto *b = reinterpret_cast<test_blitter *>(bl);
    b->x = x;
    b->y = y;
    rec(h, "blitter_save", {x, y, b->w, b->h});
}
void r_bl_load(void *h, blitter *bl, int x, int y)
{
    auto *b = reinterpret_cast<test_blitter *>(bl);
    // The saved position replaces the marker only when both coordinates carry it. After a save at
    // 12,20 such a load is recorded as 12,20, so the list shows where the blitter really lands.
    if (x == BLITTER_FROMSAVED && y == BLITTER_FROMSAVED) {
        x = b->x;
        y = b->y;
    }
    rec(h, "blitter_load", {x, y, b->w, b->h});
}
}  // namespace

// Entries are matched by position, so their order must follow the members of drawing_api.
const drawing_api RecordingDrawing::api = {
    r_text, r_rect, r_line, r_poly, r_circle, r_update, r_clip, r_unclip,
    r_start, r_end, r_status, r_bl_new, r_bl_free, r_bl_save, r_bl_load,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Has null in the update and status slots, for running a game against a table without those two
// callbacks.
const drawing_api RecordingDrawing::api_minimal = {
    r_text, r_rect, r_line, r_poly, r_circle, nullptr, r_clip, r_unclip,
    r_start, r_end, nullptr, r_bl_new, r_bl_free, r_bl_save, r_bl_load,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

RecordingDrawing::RecordingDrawing() = default;
RecordingDrawing::~RecordingDrawing() = default;

std::vector<DrawCall> RecordingDrawing::of(const std::string &op) const
{
    std::vector<DrawCall> ret;
    for (const auto &c : calls)
        if (c.op == op)
            ret.push_back(c);
    return ret;
}

std::vector<std::string> RecordingDrawing::status_texts() const
{
    std::vector<std::string> ret;
    for (const auto &c : calls)
        if (c.op == "status")
            ret.push_back(c.text);
    return ret;
}

bool RecordingDrawing::drawn_bounds(int &x0, int &y0, int &x1, int &y1) const
{
    // These extremes make the first box replace all four values. If nothing is added, they remain
    // and the result is false, so the bounds are usable only on true.
    x0 = y0 = INT_MAX;
    x1 = y1 = INT_MIN;
    bool any = false;
    auto add = [&](int ax0, int ay0, int ax1, int ay1) {
        x0 = std::min(x0, ax0);
        y0 = std::min(y0, ay0);
        x1 = std::max(x1, ax1);
        y1 = std::max(y1, ay1);
        any = true;
    };
    for (const auto &c : calls) {
        const auto &a = c.args;
        // Update rectangles widen the bounds like drawn shapes do, while clips and texts have no
        // effect on them.
        if (c.op == "rect" || c.op == "update")
            add(a[0], a[1], a[0] + a[2], a[1] + a[3]);
        else if (c.op == "line")
            add(std::min(a[0], a[2]), std::min(a[1], a[3]),
                std::max(a[0], a[2]) + 1, std::max(a[1], a[3]) + 1);
        else if (c.op == "polygon") {
            for (int i = 0; i < a[0]; i++)
                add(a[3 + 2 * i], a[4 + 2 * i], a[3 + 2 * i] + 1, a[4 + 2 * i] + 1);
        } else if (c.op == "circle")
            add(a[0] - a[2], a[1] - a[2], a[0] + a[2] + 1, a[1] + a[2] + 1);
    }
    return any;
}

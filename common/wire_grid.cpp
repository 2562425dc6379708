/*
 * wire_grid.cpp: the wire-and-barrier grid helpers (see wire_grid.h).
 */
#include <string>

#include "orvanix.h"
#include "wire_grid.h"

// Keeps barriers on both tiles they separate, and converts such grids to and from text. The reader
// places each lettered barrier through wire_add_barrier, which only ors bits in, so a barrier left
// in the array from earlier use would survive the read.
void wire_add_barrier(unsigned char *barriers, int w, int h, int x, int y, int d)
{
    int x2, y2;
    wire_step(x, y, d, w, h, &x2, &y2);
    barriers[y * w + x] |= (unsigned char)d;
    // F turns d round, for example R (1) into L (4). At x = 2 with w = 3, a step R lands on x2 =
    // 0.
    barriers[y2 * w + x2] |= (unsigned char)F(d);
}

char *wire_write_desc(const unsigned char *tiles, const unsigned char *barriers, int w, int h,
                      bool wrapping)
{
    std::string desc;
    desc.reserve((size_t)(w * h) * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            desc += "0123456789abcdef"[tiles[y * w + x] & 0xF];
            if ((wrapping || x < w - 1) && (barriers[y * w + x] & R))
                desc += 'v';
            if ((wrapping || y < h - 1) && (barriers[y * w + x] & D))
                desc += 'h';
        }
    // The buffer of desc ends with this call, so the caller gets a copy.
    return dupstr(desc.c_str());
}

const char *wire_validate_desc(int n, const char *desc)
{
    const char *p = desc;
    for (int i = 0; i < n; i++) {
        if (!*p)
            return "Game description shorter than expected";
        if (hexdigit_value(*p) < 0)
            return "Game description contained unexpected character";
        p++;
        while (*p == 'h' || *p == 'v')
            p++;
    }
    // After n tiles and their letters, even one more digit is an error.
    if (*p)
        return "Game description longer than expected";
    return nullptr;
}

void wire_read_desc(const char *desc, int w, int h, bool wraps, unsigned char *tiles,
                    unsigned char *barriers)
{
    const int n = w * h;
    const char *p = desc;
    for (int i = 0; i < n && *p; i++) {
        int v = hexdigit_value(*p);
        tiles[i] = (unsigned char)(v < 0 ? 0 : v);
        p++;
        for (; *p == 'h' || *p == 'v'; p++)
            wire_add_barrier(barriers, w, h, i % w, i / w, *p == 'v' ? R : D);
    }
    // wire_step wraps whatever this flag says, so these bits are what mark the outer edge as
    // closed.
    if (!wraps) {
        for (int x = 0; x < w; x++) {
            barriers[x] |= U;
            barriers[(h - 1) * w + x] |= D;
        }
        for (int y = 0; y < h; y++) {
            barriers[y * w] |= L;
            barriers[y * w + w - 1] |= R;
        }
    }
}

/*
 * wire_desc.cpp: writing, checking and reading the description of a grid
 * of wire tiles and barriers (see wire_desc.h).
 */
#include "wire_desc.h"

#include <cstring>

#include "orvanix.h"

namespace {

// Converts a grid of tiles and barriers to text and back. The writer spells a barrier only from
// the tile on its left or above it, and the reader sets the matching bits on both tiles, so one
// letter restores the pair. The checker has to run before the reader, which reports no errors: it
// stops where the text ends and takes a bad digit as 0.
enum { WIRE_RIGHT = 1, WIRE_UP = 2, WIRE_LEFT = 4, WIRE_DOWN = 8 };

} // namespace

std::string wire_desc_write(int w, int h, bool wrapping, const unsigned char *tiles,
                            const unsigned char *barriers)
{
    std::string desc;
    // A tile needs at most three characters: its digit, 'v' and 'h'.
    desc.reserve((size_t)(w * h) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            desc += "0123456789abcdef"[tiles[y * w + x] & 0xF];
            if ((wrapping || x < w - 1) && (barriers[y * w + x] & WIRE_RIGHT))
                desc += 'v';
            if ((wrapping || y < h - 1) && (barriers[y * w + x] & WIRE_DOWN))
                desc += 'h';
        }
    }
    return desc;
}

const char *wire_desc_check(int n, const char *desc)
{
    const char *p = desc;
    for (int i = 0; i < n; i++) {
        if (!*p)
            return "Game description shorter than expected";
        if (hexdigit_value(*p) < 0)
            return "Game description contained unexpected character";
        p++;
        // Neither letter is a hexadecimal digit, so the run ends where the next tile begins.
        // Repeated letters pass; reading them sets the same bits again.
        while (*p == 'h' || *p == 'v')
            p++;
    }
    if (*p)
        return "Game description longer than expected";
    return nullptr;
}

void wire_desc_read(int w, int h, bool wrapping, const char *desc, unsigned char *tiles,
                    unsigned char *barriers)
{
    const int n = w * h;
    std::memset(tiles, 0, (size_t)n);
    std::memset(barriers, 0, (size_t)n);
    const char *p = desc;
    for (int i = 0; i < n && *p; i++) {
        int v = hexdigit_value(*p);
        tiles[i] = (unsigned char)(v < 0 ? 0 : v);
        p++;
        while (*p == 'h' || *p == 'v') {
            /* The neighbour to the right or below, with wrap-around. */
            int x = i % w, y = i / w;
            bool right = *p == 'v';
            // With w = 3 and h = 2, tile 5 is (2, 1): 'v' wraps to tile 3 and 'h' to tile 2.
            int other = right ? y * w + (x + 1) % w : ((y + 1) % h) * w + x;
            barriers[i] |= (unsigned char)(right ? WIRE_RIGHT : WIRE_DOWN);
            barriers[other] |= (unsigned char)(right ? WIRE_LEFT : WIRE_UP);
            p++;
        }
    }
    if (!wrapping) {
        for (int x = 0; x < w; x++) {
            barriers[x] |= WIRE_UP;
            barriers[(h - 1) * w + x] |= WIRE_DOWN;
        }
        for (int y = 0; y < h; y++) {
            barriers[y * w] |= WIRE_LEFT;
            barriers[y * w + w - 1] |= WIRE_RIGHT;
        }
    }
}

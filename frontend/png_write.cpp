/*
 * png_write.cpp: an SDL surface as an RGB PNG file.
 */
#include "png_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

// Steps by pitch because rows may carry padding after the last pixel. Depths other than 2 bytes
// are read as 32-bit, so write_png must turn away the rest first.
Uint32 pixel_at(const SDL_Surface *s, int x, int y)
{
    const Uint8 *row = (const Uint8 *)s->pixels + y * s->pitch;
    if (s->format->BytesPerPixel == 2)
        return ((const Uint16 *)row)[x];
    return ((const Uint32 *)row)[x];
}

/* libpng reports errors by longjmp: nothing here is changed between the
 * setjmp and a jump back to it. */
bool encode_png(png_structp png, png_infop info, FILE *f, SDL_Surface *s,
                std::vector<png_byte> &row)
{
    // The first pass returns 0 and goes on; a libpng error comes back here with a nonzero value.
    // The row buffer belongs to the caller, so no destructor is jumped over.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)s->w, (png_uint_32)s->h, 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s->h; y++) {
        for (int x = 0; x < s->w; x++)
            SDL_GetRGB(pixel_at(s, x, y), s->format, &row[(size_t)x * 3],
                       &row[(size_t)x * 3 + 1], &row[(size_t)x * 3 + 2]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool write_png(SDL_Surface *s, const std::string &path, std::string &why)
{
    int bpp = s->format->BytesPerPixel;
    // Checked before the temporary file is opened, so a refused surface leaves nothing on disk.
    if (bpp != 2 && bpp != 4) {
        why = "cannot write " + path + ": unsupported pixel format";
        return false;
    }
    std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        why = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row((size_t)s->w * 3);
    bool ok = png && info;
    if (ok) {
        // Pixels are read directly, so the surface stays locked until encode_png returns, by
        // either path.
        SDL_LockSurface(s);
        ok = encode_png(png, info, f, s, row);
        SDL_UnlockSurface(s);
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so its result counts too. It stands first in the
    // expression so that the file is closed even after a failed encoding.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = "cannot write " + path;
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

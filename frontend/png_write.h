/*
 * png_write.h: writing an SDL surface as an RGB PNG file, for the tools
 * that make pictures (orvanix-cli render and the build's picture maker).
 */
#ifndef ORVANIX_PNG_WRITE_H
#define ORVANIX_PNG_WRITE_H

#include <string>

#include <SDL.h>

/* Writes S (16 or 32 bits per pixel) to PATH through a temporary file
 * renamed into place, so a failure never leaves a half-written picture.
 * On failure returns false with the reason in WHY. */
bool write_png(SDL_Surface *s, const std::string &path, std::string &why);

#endif

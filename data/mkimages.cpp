/*
 * mkimages.cpp: draws the pictures the front end loads at run time (the
 * loading picture, the game-list background with its Start and Quit
 * buttons, the about picture and the music-credits picture) and writes
 * them as PNG files.
 *
 * Usage: orvanix-mkimages OUTPUT_DIR PROPORTIONAL_FONT.ttf
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>
#include <SDL_gfxPrimitives.h>
#include <SDL_ttf.h>

#include "png_write.h"

namespace {

const char *font_file;

SDL_Surface *new_picture(int w, int h)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000,
                                          0x0000ff00, 0x000000ff, 0);
    if (!s) {
        std::fprintf(stderr, "cannot make a %dx%d picture\n", w, h);
        std::exit(1);
    }
    return s;
}

/* A picture the build cannot write stops the build with the reason. */
bool save_picture(SDL_Surface *s, const std::string &path)
{
    std::string why;
    if (write_png(s, path, why))
        return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

void fill(SDL_Surface *s, int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b)
{
    SDL_Rect rect = {(Sint16)x, (Sint16)y, (Uint16)w, (Uint16)h};
    SDL_FillRect(s, &rect, SDL_MapRGB(s->format, r, g, b));
}

/* Text centred on (cx, baseline-ish y). */
void text(SDL_Surface *s, int size, int cx, int y, const char *t, SDL_Color c)
{
    TTF_Font *font = TTF_OpenFont(font_file, size);
    if (!font) {
        std::fprintf(stderr, "cannot open %s: %s\n", font_file, SDL_GetError());
        std::exit(1);
    }
    SDL_Surface *r = TTF_RenderUTF8_Blended(font, t, c);
    SDL_Rect dst = {(Sint16)(cx - r->w / 2), (Sint16)(y - r->h), 0, 0};
    SDL_BlitSurface(r, nullptr, s, &dst);
    SDL_FreeSurface(r);
    TTF_CloseFont(font);
}

/* A raised button or tile: light top-left edge, dark bottom-right. */
void bevel(SDL_Surface *s, int x, int y, int w, int h, Uint8 base, int edge)
{
    fill(s, x, y, w, h, 96, 96, 96);
    Sint16 vx[3] = {(Sint16)x, (Sint16)(x + w - 1), (Sint16)x};
    Sint16 vy[3] = {(Sint16)y, (Sint16)y, (Sint16)(y + h - 1)};
    filledPolygonRGBA(s, vx, vy, 3, 240, 240, 240, 255);
    fill(s, x + edge, y + edge, w - 2 * edge, h - 2 * edge, base, base, base);
}

/* A small solved-but-one tray, the picture of the collection. */
void tray(SDL_Surface *s, int x0, int y0, int ts)
{
    static const char *labels[9] = {"1", "2", "3", "4", "5", "6", "7", "", "8"};
    SDL_Color black = {0, 0, 0, 0};
    fill(s, x0 - ts / 8, y0 - ts / 8, 3 * ts + ts / 4, 3 * ts + ts / 4, 150, 150, 150);
    for (int i = 0; i < 9; i++) {
        int x = x0 + (i % 3) * ts, y = y0 + (i / 3) * ts;
        if (!*labels[i])
            continue;
        bevel(s, x, y, ts, ts, 191, ts / 12 > 1 ? ts / 12 : 2);
        text(s, ts / 2, x + ts / 2, y + ts - ts / 5, labels[i], black);
    }
}

void loading_picture(const std::string &dir)
{
    SDL_Surface *s = new_picture(320, 240);
    for (int y = 0; y < 240; y++)
        fill(s, 0, y, 320, 1, (Uint8)(30 + y / 8), (Uint8)(40 + y / 8), (Uint8)(70 + y / 6));
    tray(s, 118, 40, 28);
    SDL_Color white = {255, 255, 255, 0}, pale = {200, 210, 230, 0};
    text(s, 30, 160, 170, "Orvanix", white);
    text(s, 16, 160, 205, "Loading...", pale);
    if (!save_picture(s, dir + "/loading.png"))
        std::exit(1);
    SDL_FreeSurface(s);
}

void background_picture(const std::string &dir)
{
    SDL_Surface *s = new_picture(320, 240);
    fill(s, 0, 0, 320, 240, 191, 191, 191);
    /* The selected row of the list: white text on a dark band. */
    fill(s, 4, 30, 156, 15, 70, 90, 130);
    /* Behind the white column headers "?" and the numero sign. */
    fill(s, 96, 13, 36, 15, 70, 90, 130);
    fill(s, 160, 0, 160, 240, 175, 175, 180);
    fill(s, 163, 7, 152, 152, 120, 120, 120);
    SDL_Color black = {0, 0, 0, 0};
    bevel(s, 163, 222, 85, 17, 191, 2);
    text(s, 12, 205, 238, "Start", black);
    bevel(s, 253, 222, 64, 17, 191, 2);
    text(s, 12, 285, 238, "Quit", black);
    if (!save_picture(s, dir + "/background.png"))
        std::exit(1);
    SDL_FreeSurface(s);
}

void about_picture(const std::string &dir)
{
    SDL_Surface *s = new_picture(300, 120);
    fill(s, 0, 0, 300, 120, 40, 50, 85);
    fill(s, 3, 3, 294, 114, 60, 75, 120);
    tray(s, 20, 22, 25);
    SDL_Color white = {255, 255, 255, 0}, pale = {200, 210, 230, 0};
    text(s, 30, 195, 55, "Orvanix", white);
    text(s, 12, 195, 80, "Logic puzzles", pale);
    text(s, 12, 195, 100, "Press START", pale);
    if (!save_picture(s, dir + "/about.png"))
        std::exit(1);
    SDL_FreeSurface(s);
}

/* The music-credits screen: the program writes "Music courtesy of:" in
 * black over the top-left corner, so the picture fills the screen and is
 * pale there. It names Orvanix's own music over a line of its first
 * track. */
void music_credits_picture(const std::string &dir)
{
    SDL_Surface *s = new_picture(320, 240);
    for (int y = 0; y < 240; y++)
        fill(s, 0, y, 320, 1, (Uint8)(246 - y / 6), (Uint8)(240 - y / 8), (Uint8)(226 - y / 24));
    SDL_Color ink = {40, 50, 90, 0}, soft = {95, 100, 125, 0};
    text(s, 46, 160, 112, "Orvanix", ink);
    text(s, 14, 160, 138, "original music for thinking", soft);

    /* A treble staff, bottom line E4, and the opening of "First Light". */
    const int left = 24, right = 296, bottom = 200, step = 4;
    for (int i = 0; i < 5; i++)
        hlineRGBA(s, (Sint16)left, (Sint16)right, (Sint16)(bottom - 2 * step * i), 40, 50, 90, 255);
    vlineRGBA(s, (Sint16)left, (Sint16)(bottom - 8 * step), (Sint16)bottom, 40, 50, 90, 255);
    vlineRGBA(s, (Sint16)right, (Sint16)(bottom - 8 * step), (Sint16)bottom, 40, 50, 90, 255);
    /* Staff positions above E4 (0 = E4, 1 = F4, ...), and lengths in
     * eighths. */
    static const int tune[][2] = {{7, 3}, {6, 1}, {5, 2}, {2, 2}, {3, 4}, {5, 2},
                                  {7, 2}, {8, 3}, {7, 1}, {6, 2}, {5, 2}, {6, 6}};
    int x = left + 34;
    for (const auto &n : tune) {
        int y = bottom - n[0] * step;
        filledEllipseRGBA(s, (Sint16)x, (Sint16)y, 5, 4, 40, 50, 90, 255);
        if (n[1] >= 4)
            filledEllipseRGBA(s, (Sint16)x, (Sint16)y, 3, 2, 246, 240, 226, 255);
        /* Stems up below the middle line, down from it and above. */
        if (n[0] < 4)
            vlineRGBA(s, (Sint16)(x + 4), (Sint16)(y - 26), (Sint16)y, 40, 50, 90, 255);
        else
            vlineRGBA(s, (Sint16)(x - 4), (Sint16)y, (Sint16)(y + 26), 40, 50, 90, 255);
        x += 10 + 5 * n[1];
    }
    SDL_Color pale_ink = {130, 135, 160, 0};
    text(s, 26, 40, 80, "\u266A", pale_ink);
    text(s, 26, 284, 72, "\u266B", pale_ink);
    if (!save_picture(s, dir + "/music.png"))
        std::exit(1);
    SDL_FreeSurface(s);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR FONT.ttf\n", argv[0]);
        return 2;
    }
    font_file = argv[2];
    if (TTF_Init() < 0) {
        std::fprintf(stderr, "TTF_Init: %s\n", SDL_GetError());
        return 1;
    }
    std::string dir = argv[1];
    loading_picture(dir);
    background_picture(dir);
    about_picture(dir);
    music_credits_picture(dir);
    TTF_Quit();
    return 0;
}

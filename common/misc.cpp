/*
 * misc.cpp: small helpers shared by many games.
 */
#include <cassert>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <sys/time.h>

#include "orvanix.h"

// The high half of each byte comes first, so bytes 15 and 160 give "0fa0". The caller owns the
// returned string and frees it with sfree.
char *bin2hex(const unsigned char *in, int inlen)
{
    static const char hex[] = "0123456789abcdef";
    char *ret = snewn(inlen * 2 + 1, char);
    for (int i = 0; i < inlen; i++) {
        ret[2 * i] = hex[in[i] >> 4];
        ret[2 * i + 1] = hex[in[i] & 0xF];
    }
    ret[inlen * 2] = '\0';
    return ret;
}

// The caller receives a new 8-byte buffer and must free it. Its bytes follow the machine's own
// byte order.
void clock_random_seed(void **randseed, int *randseedsize)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t words[2] = {(uint32_t)tv.tv_sec, (uint32_t)tv.tv_usec};
    unsigned char *buf = snewn(8, unsigned char);
    std::memcpy(buf, words, 8);
    *randseed = buf;
    *randseedsize = 8;
}

// Returning -1 leaves the treatment of other characters to the caller; hex2bin turns them into 0.
int hexdigit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly 2 * outlen characters are read without looking for a terminator, so the input must be at
// least that long.
unsigned char *hex2bin(const char *in, int outlen)
{
    unsigned char *ret = snewn(outlen ? outlen : 1, unsigned char);
    // The digits are ORed in below, so the buffer has to start at zero.
    std::memset(ret, 0, (size_t)(outlen ? outlen : 1));
    for (int i = 0; i < outlen * 2; i++) {
        int v = hexdigit_value(in[i]);
        if (v < 0)
            v = 0; /* anything else counts as 0 */
        // Even positions fill the high half: "a5" first gives 0xa0, then 0xa5.
        ret[i / 2] |= (unsigned char)(v << (i % 2 ? 0 : 4));
    }
    return ret;
}

/*
 * One scrambling pass: a key stream made from SHA-1 of the seed half
 * followed by a block counter is xored into the target half. The hash of
 * the seed half is computed once and forked for every block.
 */
static void obfuscate_pass(const unsigned char *seed, int seedlen,
                           unsigned char *target, int targetlen)
{
    // A one-byte bitmap has an empty first half, so one of its two passes ends here.
    if (targetlen <= 0)
        return;
    sha1_context base;
    SHA_Init(&base);
    SHA_Bytes(&base, seed, seedlen);

    int done = 0;
    for (int k = 0; done < targetlen; k++) {
        char counter[16];
        int clen = std::sprintf(counter, "%d", k);
        // SHA_Final changes the context it finishes, so each block works on a copy and base stays
        // reusable.
        sha1_context s = base;
        unsigned char digest[20];
        SHA_Bytes(&s, counter, clen);
        SHA_Final(&s, digest);
        for (int j = 0; j < 20 && done < targetlen; j++)
            target[done++] ^= digest[j];
    }
}

// A pass leaves its seed half unchanged and xors the other, so repeating it undoes it. Decoding
// can therefore use the same passes in reverse order. The bitmap is changed in place; 20 bits take
// 3 bytes, split into 1 and 2.
void obfuscate_bitmap(unsigned char *bmp, int bits, bool decode)
{
    if (bits <= 0)
        return;
    int bytes = (bits + 7) / 8;
    int firsthalf = bytes / 2;
    int secondhalf = bytes - firsthalf;
    unsigned char *first = bmp, *second = bmp + firsthalf;

    for (int step = 0; step < 2; step++) {
        /* Encoding: second seeds first, then first seeds second.
         * Decoding undoes that in the opposite order. */
        bool seed_is_second = decode ? (step == 1) : (step == 0);
        if (seed_is_second)
            obfuscate_pass(second, secondhalf, first, firsthalf);
        else
            obfuscate_pass(first, firsthalf, second, secondhalf);

        // Clears the unused low bits of the last byte: 20 bits give 0xFF00 >> 4, whose low byte
        // 0xF0 keeps the top four. When decoding, this must happen before the second half becomes
        // the seed, or leftover key bits would alter the key stream.
        if (bits % 8)
            bmp[bits / 8] &= (unsigned char)(0xFF00 >> (bits % 8));
    }
}

// Swaps each element, from the last down, with one drawn from those up to and including itself.
// One number is drawn per step even when nothing moves, so changing the loop changes the result
// for a given seed.
void shuffle(void *array, int nelts, int eltsize, random_state *rs)
{
    unsigned char *base = (unsigned char *)array;
    unsigned char tmp[512];

    for (int i = nelts; i-- > 1;) {
        int j = (int)random_upto(rs, (unsigned long)(i + 1));
        if (j != i) {
            unsigned char *a = base + (size_t)eltsize * j;
            unsigned char *b = base + (size_t)eltsize * i;
            for (int left = eltsize; left > 0;) {
                // Large elements are swapped in pieces through tmp: 1200 bytes go as 512, 512 and
                // 176.
                int n = left < (int)sizeof(tmp) ? left : (int)sizeof(tmp);
                std::memcpy(tmp, a, (size_t)n);
                std::memcpy(a, b, (size_t)n);
                std::memcpy(b, tmp, (size_t)n);
                a += n;
                b += n;
                left -= n;
            }
        }
    }
}

// The far corners are inclusive: x 5 with w 10 ends at column 14.
void draw_rect_outline(drawing *dr, int x, int y, int w, int h, int colour)
{
    int x0 = x, x1 = x + w - 1, y0 = y, y1 = y + h - 1;
    int coords[8];
    coords[0] = x0;
    coords[1] = y0;
    coords[2] = x0;
    coords[3] = y1;
    coords[4] = x1;
    coords[5] = y1;
    coords[6] = x1;
    coords[7] = y0;
    draw_polygon(dr, coords, 4, -1, colour);
}

// The four shifted copies are drawn first so that the real text ends up on top. A negative
// outline_colour leaves them out.
void draw_text_outline(drawing *dr, int x, int y, int fonttype, int fontsize,
                       int align, int text_colour, int outline_colour,
                       const char *text)
{
    if (outline_colour > -1) {
        draw_text(dr, x - 1, y, fonttype, fontsize, align, outline_colour, text);
        draw_text(dr, x + 1, y, fonttype, fontsize, align, outline_colour, text);
        draw_text(dr, x, y - 1, fonttype, fontsize, align, outline_colour, text);
        draw_text(dr, x, y + 1, fonttype, fontsize, align, outline_colour, text);
    }
    draw_text(dr, x, y, fonttype, fontsize, align, text_colour, text);
}

// The background triple in ret must be filled beforehand; it may be darkened here, and the other
// two colours are derived from the result.
void game_mkhighlight_specific(frontend *fe, float *ret, int background,
                               int highlight, int lowlight)
{
    (void)fe;
    float max = ret[background * 3];
    for (int i = 1; i < 3; i++)
        if (ret[background * 3 + i] > max)
            max = ret[background * 3 + i];

    /* Keep the highlight within range by darkening a too-light background. */
    float k = max * 1.2F;
    // Dividing all three components by k keeps their proportions. A grey of 0.9 gives k 1.08 and
    // becomes about 0.833, so its highlight reaches 1.0.
    if (k > 1.0F) {
        for (int i = 0; i < 3; i++)
            ret[background * 3 + i] /= k;
    }

    for (int i = 0; i < 3; i++) {
        ret[highlight * 3 + i] = ret[background * 3 + i] * 1.2F;
        ret[lowlight * 3 + i] = ret[background * 3 + i] * 0.8F;
    }
}

void game_mkhighlight(frontend *fe, float *ret, int background, int highlight,
                      int lowlight)
{
    frontend_default_colour(fe, &ret[background * 3]);
    game_mkhighlight_specific(fe, ret, background, highlight, lowlight);
}

// The array must end with a C_END row, which stops the loop. Only C_STRING rows own their sval.
void free_cfg(config_item *cfg)
{
    if (!cfg)
        return;
    for (config_item *i = cfg; i->type != C_END; i++)
        if (i->type == C_STRING)
            sfree(i->sval);
    sfree(cfg);
}

// The value is duplicated for free_cfg to release, while name is only pointed to and must outlive
// the row.
config_item cfg_text(const char *name, const char *value)
{
    config_item row;
    row.name = name;
    row.type = C_STRING;
    row.sval = dupstr(value);
    row.ival = 0;
    return row;
}

// Numbers travel as editable text, so the row is a C_STRING and owns its buffer.
config_item cfg_int(const char *name, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", value);
    return cfg_text(name, buf);
}

// The choices text is borrowed, not copied; free_cfg skips it because of the row type.
config_item cfg_choices(const char *name, const char *choices, int index)
{
    config_item row;
    row.name = name;
    row.type = C_CHOICES;
    row.sval = const_cast<char *>(choices);
    row.ival = index;
    return row;
}

config_item cfg_bool(const char *name, bool value)
{
    config_item row;
    row.name = name;
    row.type = C_BOOLEAN;
    row.sval = nullptr;
    row.ival = value ? 1 : 0;
    return row;
}

config_item cfg_end(void)
{
    config_item row;
    row.name = nullptr;
    row.type = C_END;
    row.sval = nullptr;
    row.ival = 0;
    return row;
}

void move_cursor(int button, int *x, int *y, int maxw, int maxh, bool wrap)
{
    int dx = 0, dy = 0;
    switch (button) {
    case CURSOR_UP:
        dy = -1;
        break;
    case CURSOR_DOWN:
        dy = 1;
        break;
    case CURSOR_RIGHT:
        dx = 1;
        break;
    case CURSOR_LEFT:
        dx = -1;
        break;
    default:
        return;
    }
    // Adding the size before the remainder keeps it from going negative: moving left from 0 with
    // maxw 5 gives 4.
    if (wrap) {
        *x = (*x + dx + maxw) % maxw;
        *y = (*y + dy + maxh) % maxh;
    } else {
        int nx = *x + dx, ny = *y + dy;
        *x = nx < 0 ? 0 : nx > maxw - 1 ? maxw - 1 : nx;
        *y = ny < 0 ? 0 : ny > maxh - 1 ? maxh - 1 : ny;
    }
}

/* The border ring: positions run clockwise around the outside of a grid. */
void pos2c(int w, int h, int pos, int *cx, int *cy)
{
    int max = w + w + h + h;
    // The second remainder brings negative positions into range. With w 3 and h 2 the ring has 10
    // places, so -1 becomes 9, the cell (-1, 0). Corners have no position.
    pos = ((pos % max) + max) % max;

    if (pos < w) {
        *cx = pos;
        *cy = -1;
        return;
    }
    pos -= w;
    if (pos < h) {
        *cx = w;
        *cy = pos;
        return;
    }
    pos -= h;
    if (pos < w) {
        *cx = w - 1 - pos;
        *cy = h;
        return;
    }
    pos -= w;
    *cx = -1;
    *cy = h - 1 - pos;
}

// The inverse of pos2c: with w 3 and h 2, cell (-1, 0) gives 6 + 4 - 1 - 0 = 9.
int c2pos(int w, int h, int cx, int cy)
{
    if (cy == -1)
        return cx;
    if (cx == w)
        return w + cy;
    if (cy == h)
        return 2 * w + h - 1 - cx;
    if (cx == -1)
        return 2 * w + 2 * h - 1 - cy;
    assert(!"c2pos: cell is not on the border");
    return -1;
}

// Gives the step in ring position for an arrow key, +1 being clockwise; 0 means the key does not
// move along the border here.
int c2diff(int w, int h, int cx, int cy, int button)
{
    int diff = 0;
    assert(IS_CURSOR_MOVE(button));

    if (cy == -1)
        diff = (button == CURSOR_RIGHT) ? +1 : (button == CURSOR_LEFT) ? -1 : diff;
    if (cy == h)
        diff = (button == CURSOR_RIGHT) ? -1 : (button == CURSOR_LEFT) ? +1 : diff;
    if (cx == -1)
        diff = (button == CURSOR_UP) ? +1 : (button == CURSOR_DOWN) ? -1 : diff;
    if (cx == w)
        diff = (button == CURSOR_UP) ? -1 : (button == CURSOR_DOWN) ? +1 : diff;

    // Arrows pointing into the grid turn the corner from an end cell and do nothing elsewhere.
    // Down at (0, -1) gives -1, leading to (-1, 0). With a width of 1 the first test wins.
    if (button == CURSOR_DOWN && cy == -1)
        diff = (cx == 0) ? -1 : (cx == w - 1) ? +1 : 0;
    if (button == CURSOR_RIGHT && cx == -1)
        diff = (cy == 0) ? +1 : (cy == h - 1) ? -1 : 0;
    if (button == CURSOR_LEFT && cx == w)
        diff = (cy == 0) ? -1 : (cy == h - 1) ? +1 : 0;
    if (button == CURSOR_UP && cy == h)
        diff = (cx == 0) ? +1 : (cx == w - 1) ? -1 : 0;

    return diff;
}

// Parsing stops at the first non-digit, so "12x" gives 12 and text without digits gives 0.
int atoi_sat(const char *s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        s++;
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = (*s++ == '-');
    long long v = 0;
    while (*s >= '0' && *s <= '9') {
        // Further digits are skipped once v is far beyond the int range, which keeps v itself from
        // overflowing while the clamps below still apply.
        if (v < 10000000000LL)
            v = v * 10 + (*s - '0');
        s++;
    }
    // The sign goes on before clamping because the negative range reaches one further than the
    // positive.
    if (neg)
        v = -v;
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483647LL - 1)
        return -2147483647 - 1;
    return (int)v;
}

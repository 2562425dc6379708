/*
 * random.cpp: SHA-1 and the SHA-1 based random number generator.
 *
 * Every puzzle is generated from one of these, seeded by the puzzle's seed
 * text, so its exact output (byte order, rejection rule, the number of
 * bytes each call takes) is part of what makes a seed give the same puzzle
 * everywhere. Only fixed-width integer arithmetic is used.
 */
#include <cassert>
#include <cstdio>
#include <cstring>

#include "orvanix.h"

/* ---------------------------------------------------------------------- */
/* SHA-1 (FIPS 180-1).                                                    */

static inline uint32_t rol(uint32_t x, int y)
{
    return (x << y) | (x >> (32 - y));
}

/* The rounds are written out in full, the five working variables renamed
 * from round to round instead of shifted, and the message schedule kept
 * in a ring of sixteen words: every puzzle's random numbers come through
 * here, one block per twenty bytes. */
#define SHA_F1(b, c, d) (((b) & (c)) | (~(b) & (d)))
#define SHA_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA_F3(b, c, d) (((b) & (c)) | ((b) & (d)) | ((c) & (d)))
#define SHA_W(t)                                                            \
    (w[(t) & 15] = rol(w[((t) - 3) & 15] ^ w[((t) - 8) & 15] ^              \
                           w[((t) - 14) & 15] ^ w[(t) & 15],                \
                       1))
#define SHA_R(a, b, c, d, e, f, k, wt)                                      \
    do {                                                                    \
        (e) += rol((a), 5) + f((b), (c), (d)) + (wt) + (k);                 \
        (b) = rol((b), 30);                                                 \
    } while (0)
#define SHA_R5(f, k, t, W)                                                  \
    do {                                                                    \
        SHA_R(a, b, c, d, e, f, k, W((t)));                                 \
        SHA_R(e, a, b, c, d, f, k, W((t) + 1));                             \
        SHA_R(d, e, a, b, c, f, k, W((t) + 2));                             \
        SHA_R(c, d, e, a, b, f, k, W((t) + 3));                             \
        SHA_R(b, c, d, e, a, f, k, W((t) + 4));                             \
    } while (0)
#define SHA_WIN(t) w[(t)]

static void sha_core(uint32_t *h, const unsigned char *blk)
{
    uint32_t w[16];
    for (int t = 0; t < 16; t++)
        w[t] = ((uint32_t)blk[4 * t] << 24) | ((uint32_t)blk[4 * t + 1] << 16) |
               ((uint32_t)blk[4 * t + 2] << 8) | (uint32_t)blk[4 * t + 3];

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    SHA_R5(SHA_F1, 0x5a827999U, 0, SHA_WIN);
    SHA_R5(SHA_F1, 0x5a827999U, 5, SHA_WIN);
    SHA_R5(SHA_F1, 0x5a827999U, 10, SHA_WIN);
    SHA_R(a, b, c, d, e, SHA_F1, 0x5a827999U, w[15]);
    SHA_R(e, a, b, c, d, SHA_F1, 0x5a827999U, SHA_W(16));
    SHA_R(d, e, a, b, c, SHA_F1, 0x5a827999U, SHA_W(17));
    SHA_R(c, d, e, a, b, SHA_F1, 0x5a827999U, SHA_W(18));
    SHA_R(b, c, d, e, a, SHA_F1, 0x5a827999U, SHA_W(19));
    SHA_R5(SHA_F2, 0x6ed9eba1U, 20, SHA_W);
    SHA_R5(SHA_F2, 0x6ed9eba1U, 25, SHA_W);
    SHA_R5(SHA_F2, 0x6ed9eba1U, 30, SHA_W);
    SHA_R5(SHA_F2, 0x6ed9eba1U, 35, SHA_W);
    SHA_R5(SHA_F3, 0x8f1bbcdcU, 40, SHA_W);
    SHA_R5(SHA_F3, 0x8f1bbcdcU, 45, SHA_W);
    SHA_R5(SHA_F3, 0x8f1bbcdcU, 50, SHA_W);
    SHA_R5(SHA_F3, 0x8f1bbcdcU, 55, SHA_W);
    SHA_R5(SHA_F2, 0xca62c1d6U, 60, SHA_W);
    SHA_R5(SHA_F2, 0xca62c1d6U, 65, SHA_W);
    SHA_R5(SHA_F2, 0xca62c1d6U, 70, SHA_W);
    SHA_R5(SHA_F2, 0xca62c1d6U, 75, SHA_W);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}
#undef SHA_F1
#undef SHA_F2
#undef SHA_F3
#undef SHA_W
#undef SHA_R
#undef SHA_R5
#undef SHA_WIN

void SHA_Init(sha1_context *s)
{
    s->h[0] = 0x67452301;
    s->h[1] = 0xefcdab89;
    s->h[2] = 0x98badcfe;
    s->h[3] = 0x10325476;
    s->h[4] = 0xc3d2e1f0;
    s->blkused = 0;
    s->lenhi = s->lenlo = 0;
    std::memset(s->block, 0, sizeof(s->block));
}

void SHA_Bytes(sha1_context *s, const void *p, int len)
{
    const unsigned char *q = (const unsigned char *)p;
    assert(len >= 0);

    /* The message length is kept in bytes as a 64-bit count. */
    uint32_t lenw = (uint32_t)len;
    s->lenlo += lenw;
    s->lenhi += (s->lenlo < lenw);

    while (len > 0) {
        int take = 64 - s->blkused;
        if (take > len)
            take = len;
        std::memcpy(s->block + s->blkused, q, (size_t)take);
        s->blkused += take;
        q += take;
        len -= take;
        if (s->blkused == 64) {
            sha_core(s->h, s->block);
            s->blkused = 0;
        }
    }
}

void SHA_Final(sha1_context *s, unsigned char *output)
{
    unsigned char c[64];
    int pad;
    uint32_t lenhi = (s->lenhi << 3) | (s->lenlo >> 29);
    uint32_t lenlo = s->lenlo << 3;

    if (s->blkused >= 56)
        pad = 56 + 64 - s->blkused;
    else
        pad = 56 - s->blkused;

    std::memset(c, 0, sizeof(c));
    c[0] = 0x80;
    SHA_Bytes(s, c, pad);

    c[0] = (unsigned char)(lenhi >> 24);
    c[1] = (unsigned char)(lenhi >> 16);
    c[2] = (unsigned char)(lenhi >> 8);
    c[3] = (unsigned char)(lenhi);
    c[4] = (unsigned char)(lenlo >> 24);
    c[5] = (unsigned char)(lenlo >> 16);
    c[6] = (unsigned char)(lenlo >> 8);
    c[7] = (unsigned char)(lenlo);
    SHA_Bytes(s, c, 8);

    for (int i = 0; i < 5; i++) {
        output[i * 4] = (unsigned char)(s->h[i] >> 24);
        output[i * 4 + 1] = (unsigned char)(s->h[i] >> 16);
        output[i * 4 + 2] = (unsigned char)(s->h[i] >> 8);
        output[i * 4 + 3] = (unsigned char)(s->h[i]);
    }
}

void SHA_Simple(const void *p, int len, unsigned char *output)
{
    sha1_context s;
    SHA_Init(&s);
    SHA_Bytes(&s, p, len);
    SHA_Final(&s, output);
}

/* ---------------------------------------------------------------------- */
/* The generator.                                                         */

struct random_state {
    unsigned char seedbuf[40];
    unsigned char databuf[20];
    int pos;
};

random_state *random_new(const void *seed, int len)
{
    random_state *state = snew(random_state);
    SHA_Simple(seed, len, state->seedbuf);
    SHA_Simple(state->seedbuf, 20, state->seedbuf + 20);
    SHA_Simple(state->seedbuf, 40, state->databuf);
    state->pos = 0;
    return state;
}

void random_free(random_state *state)
{
    sfree(state);
}

/* SHA_Simple of the 40-byte seed buffer, which always pads to exactly one
 * block: the block is built directly, without the streaming bookkeeping,
 * since this runs once for every 20 random bytes. */
static void hash_seedbuf(const unsigned char *seedbuf, unsigned char *out)
{
    unsigned char blk[64];
    std::memcpy(blk, seedbuf, 40);
    std::memset(blk + 40, 0, 24);
    blk[40] = 0x80;
    /* The message length in bits, 320, big-endian in the last 8 bytes. */
    blk[62] = 0x01;
    blk[63] = 0x40;
    uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                     0xc3d2e1f0};
    sha_core(h, blk);
    for (int i = 0; i < 5; i++) {
        out[i * 4] = (unsigned char)(h[i] >> 24);
        out[i * 4 + 1] = (unsigned char)(h[i] >> 16);
        out[i * 4 + 2] = (unsigned char)(h[i] >> 8);
        out[i * 4 + 3] = (unsigned char)(h[i]);
    }
}

static unsigned next_byte(random_state *state)
{
    if (state->pos >= 20) {
        for (int i = 0; i < 20; i++) {
            if (state->seedbuf[i] != 0xFF) {
                state->seedbuf[i]++;
                break;
            }
            state->seedbuf[i] = 0;
        }
        hash_seedbuf(state->seedbuf, state->databuf);
        state->pos = 0;
    }
    return state->databuf[state->pos++];
}

/* random_bits itself, inlined into random_upto, which every shuffle
 * calls once per element. */
static inline uint32_t take_bits(random_state *state, int bits)
{
    if (bits <= 0)
        return 0;
    uint32_t ret = 0;
    int nbytes = (bits + 7) / 8;
    if (state->pos + nbytes <= 20) {
        /* All from the current buffer: no refill check per byte. */
        const unsigned char *p = state->databuf + state->pos;
        state->pos += nbytes;
        for (int i = 0; i < nbytes; i++)
            ret = (ret << 8) + p[i];
    } else {
        for (int i = 0; i < nbytes; i++)
            ret = (ret << 8) + next_byte(state);
    }
    if (bits < 32)
        ret &= ((uint32_t)1 << bits) - 1;
    return ret;
}

unsigned long random_bits(random_state *state, int bits)
{
    return take_bits(state, bits);
}

unsigned long random_upto(random_state *state, unsigned long limit)
{
    assert(limit > 0);
    /* The bit length of limit, plus three. */
#if defined(__GNUC__)
    int bits = (int)(sizeof(unsigned long) * 8) - __builtin_clzl(limit) + 3;
#else
    int bits = 0;
    for (int step = 16; step > 0; step >>= 1)
        if ((limit >> bits) >> step)
            bits += step;
    bits += 1 + 3;
#endif
    assert(bits < 32 && "bits < 32");

    uint32_t max = (uint32_t)1 << bits;
    uint32_t divisor = max / (uint32_t)limit;
    uint32_t window = (uint32_t)limit * divisor;
    uint32_t data;
    do {
        data = take_bits(state, bits);
    } while (data >= window);
    return data / divisor;
}

char *random_state_encode(random_state *state)
{
    char *ret = snewn(123, char);
    int len = 0;
    for (int i = 0; i < 40; i++)
        len += std::sprintf(ret + len, "%02x", state->seedbuf[i]);
    for (int i = 0; i < 20; i++)
        len += std::sprintf(ret + len, "%02x", state->databuf[i]);
    std::sprintf(ret + len, "%02x", (unsigned)state->pos);
    return ret;
}

/* Any character that is not a hexadecimal digit counts as 0. */
static int hexval(char c)
{
    int v = hexdigit_value(c);
    return v < 0 ? 0 : v;
}

random_state *random_state_decode(const char *input)
{
    random_state *state = snew(random_state);
    std::memset(state, 0, sizeof(*state));

    int pair = 0;
    while (input[0] && input[1]) {
        int v = hexval(input[0]) * 16 + hexval(input[1]);
        input += 2;
        if (pair < 40)
            state->seedbuf[pair] = (unsigned char)v;
        else if (pair < 60)
            state->databuf[pair - 40] = (unsigned char)v;
        else if (v <= 20)
            state->pos = v;
        pair++;
    }
    return state;
}

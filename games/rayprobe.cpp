/*
 * rayprobe.cpp: find the balls hidden in a box by firing rays into it.
 *
 * The box of w x h cells is surrounded by a ring of ray cells. A ray fired
 * from one of them runs straight, is absorbed by a ball straight ahead,
 * turns away from a ball diagonally ahead, and comes back where it entered
 * when it is turned round. The player marks where the balls must be and
 * asks for a verdict; a layout no ray can tell from the hidden one counts
 * as right.
 *
 * Parameters: "wWhHmMINMMAX": the box's width and height and the least
 * and most balls (letters in any order; the others are left out).
 *
 * Description: the bytes W, H, then the column and row (from 0) of each
 * ball, scrambled with obfuscate_bitmap and written as hexadecimal digits.
 *
 * Moves: "S" gives the final verdict; "R" asks for a verdict; "FN" fires
 * ray N (rays numbered 0 to 2(W+H)-1 clockwise from the top left); "TX,Y"
 * toggles the mark on the box cell at column X, row Y (from 1); "LBX,Y"
 * toggles its lock; "LCX" and "LRY" lock or unlock column X or row Y.
 */
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvanix.h"

// These bits apply to box cells only. Ring cells in the same array hold 0, a pair number or a
// RESULT_ value, so testing these bits means something only once the cell is known to lie in the
// box.
#define CELL_BALL 1
#define CELL_MARKED 2
#define CELL_LOCKED 4

// The flags share an int with ray numbers and pair numbers, so they must stay above the largest of
// those. Sides of at most 255 give at most 2 * (255 + 255) = 1020 rays, so the highest ray number
// is 1019, below 0x800 = 2048.
#define MARK_UNFIRED_WRONG 0x800
#define RESULT_REFLECT 0x1000
#define RESULT_HIT 0x2000
#define MARK_FIRED_WRONG 0x4000
// This bit and MARK_CURSOR are set only in the keys built for drawing; the game state does not
// store them.
#define MARK_HIGHLIGHT 0x8000
#define MARK_CURSOR 0x10000

// Both flags are ORed into ray_results, so a stored result must have them masked off before it is
// compared or used as a ray number.
#define WRONG_MARKS (MARK_UNFIRED_WRONG | MARK_FIRED_WRONG)

#define ANIM_TIME 0.2F
#define FLASH_TIME 0.6F
#define FLASH_FRAME 0.2F

/* Box sides are stored in a byte of the description. */
#define MAX_SIDE 255

// The background has to stay first: game_colours reads its red, green and blue back from the first
// three floats to derive other shades.
enum {
    COL_BACKGROUND,
    COL_BOX,
    COL_LOCKED,
    COL_TEXT,
    COL_HIGHLIGHT_TEXT,
    COL_FRAME_LIGHT,
    COL_FRAME_DARK,
    COL_OUTLINE,
    COL_BALL,
    COL_WRONG,
    COL_BUTTON,
    COL_CURSOR,
    NCOLOURS
};

// Up, right, down, left, with y growing downwards. The order is clockwise, so (dir + 1) % 4 turns
// right and (dir + 3) % 4 turns left.
static const int offsets[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

struct game_params {
    int w, h;
    int ball_min, ball_max;
};

// A position owns grid and ray_results; dup_game and free_game must be kept in step with any
// pointer added here.
struct game_state {
    int w, h, ball_min, ball_max;
    int ball_count;
    int ray_count;
    // (w + 2) * (h + 2) cells, row by row, the ring included, so the box itself runs from 1 to w
    // and 1 to h.
    int *grid;
    // One entry per ray: -1 while unfired, otherwise RESULT_HIT, RESULT_REFLECT or the number of
    // the ray where it came out, possibly with WRONG_MARKS bits added.
    int *ray_results;
    // The label for the next ray that comes out elsewhere. It starts at 1 because 0 in a ring cell
    // means there is nothing to show.
    int next_pair;
    // Kept equal to the number of box cells with CELL_MARKED; the "T" move adjusts it with each
    // toggle.
    int marked_count;
    bool finished;
    // Set when a requested verdict found a contradiction and the game goes on; the next move
    // applied clears it together with the marks on the rays.
    bool wrong_verdict;
    // Filled in by the final verdict, and zero before it.
    int right_count, wrong_count, missed_count;
};

#define GRID(s, x, y) ((s)->grid[(y) * ((s)->w + 2) + (x)])

static game_params *default_params()
{
    game_params *ret = snew(game_params);
    ret->w = ret->h = 8;
    ret->ball_min = ret->ball_max = 5;
    return ret;
}

static const game_params rayprobe_presets[] = {
    {5, 5, 3, 3}, {8, 8, 5, 5}, {8, 8, 3, 6}, {10, 10, 5, 5}, {10, 10, 4, 10},
};

// The caller receives a newly allocated name and parameter set. An index outside the table returns
// false and leaves both outputs untouched.
static bool game_fetch_preset(int i, char **name, game_params **params)
{
    if (i < 0 || i >= (int)(sizeof(rayprobe_presets) / sizeof(rayprobe_presets[0])))
        return false;
    game_params *ret = snew(game_params);
    *ret = rayprobe_presets[i];
    char buf[80];
    if (ret->ball_min == ret->ball_max)
        std::snprintf(buf, sizeof(buf), "%dx%d, %d balls", ret->w, ret->h, ret->ball_min);
    else
        std::snprintf(buf, sizeof(buf), "%dx%d, %d-%d balls", ret->w, ret->h,
                      ret->ball_min, ret->ball_max);
    *name = dupstr(buf);
    *params = ret;
    return true;
}

// Starts from the 8x8, five ball defaults, so a letter that is missing keeps its default.
// "w10h6m3" gives a 10x6 box with a least count of 3 and a greatest count still at 5.
static void decode_params(game_params *ret, const char *string)
{
    ret->w = ret->h = 8;
    ret->ball_min = ret->ball_max = 5;
    while (*string) {
        char c = *string++;
        int *target = c == 'w' ? &ret->w : c == 'h' ? &ret->h
            : c == 'm' ? &ret->ball_min : c == 'M' ? &ret->ball_max : nullptr;
        if (!target)
            continue;
        *target = atoi_sat(string);
        // atoi_sat gets the pointer by value, so the digits it read have to be stepped over here
        // before the next letter is looked for.
        while (*string >= '0' && *string <= '9')
            string++;
    }
}

static char *encode_params(const game_params *params, bool)
{
    char buf[80];
    std::snprintf(buf, sizeof(buf), "w%dh%dm%dM%d", params->w, params->h,
                  params->ball_min, params->ball_max);
    return dupstr(buf);
}

static config_item *game_configure(const game_params *params)
{
    config_item *ret = snewn(5, config_item);
    cfg_size_rows(ret, params->w, params->h);
    ret[2] = cfg_int("No. of balls", params->ball_min);
    ret[3] = cfg_int("Max. no. of balls", params->ball_max);
    ret[4] = cfg_end();
    return ret;
}

// The ball field may hold a range: "3-6" sets both bounds and the maximum field is then ignored. A
// plain "4" sets the minimum and takes the maximum from its own field.
static game_params *custom_params(const config_item *cfg)
{
    game_params *ret = snew(game_params);
    read_cfg_size(cfg, &ret->w, &ret->h);
    int lo, hi;
    if (std::sscanf(cfg[2].sval, "%d-%d", &lo, &hi) == 2) {
        ret->ball_min = lo;
        ret->ball_max = hi;
    } else {
        ret->ball_min = atoi_sat(cfg[2].sval);
        ret->ball_max = atoi_sat(cfg[3].sval);
    }
    return ret;
}

// The order of the tests matters: the sides are bounded before they are multiplied, and the
// minimum is known not to exceed the maximum before it alone is tested for being negative.
static const char *validate_params(const game_params *params, bool)
{
    if (params->w < 2 || params->h < 2)
        return "Width and height must both be at least two";
    if (params->w > MAX_SIDE || params->h > MAX_SIDE)
        return "Widths and heights greater than 255 are not supported";
    if (params->ball_min > params->ball_max)
        return "Minimum number of balls may not be greater than maximum";
    /* A box must have room for the largest count the generator may draw,
     * and a negative count would make no sense of the description. */
    if (params->ball_min >= params->w * params->h ||
        params->ball_max >= params->w * params->h)
        return "Too many balls to fit in grid";
    if (params->ball_min < 0)
        return "Number of balls may not be negative";
    return nullptr;
}

static char *encode_desc(int w, int h, const std::vector<int> &balls)
{
    // The vector holds x, y, x, y and so on, hence two entries per ball.
    int n = (int)balls.size() / 2;
    std::vector<unsigned char> bmp((size_t)(n + 1) * 2);
    bmp[0] = (unsigned char)w;
    bmp[1] = (unsigned char)h;
    for (int i = 0; i < n; i++) {
        bmp[(size_t)(2 + 2 * i)] = (unsigned char)balls[(size_t)(2 * i)];
        bmp[(size_t)(3 + 2 * i)] = (unsigned char)balls[(size_t)(2 * i + 1)];
    }
    // The length is given in bits: n + 1 byte pairs of 16 bits each. Five balls make 12 bytes, 96
    // bits and 24 hexadecimal digits.
    obfuscate_bitmap(bmp.data(), (n + 1) * 16, false);
    return bin2hex(bmp.data(), (n + 1) * 2);
}

static char *new_game_desc(const game_params *params, random_state *rs,
                           char **, bool)
{
    int w = params->w, h = params->h;
    // The count is drawn from the inclusive range, so 3 to 6 asks for one of four values. With
    // equal bounds no random number is used up.
    int count = params->ball_min;
    if (params->ball_min < params->ball_max)
        count += (int)random_upto(rs, (unsigned long)(params->ball_max - params->ball_min + 1));
    std::vector<bool> used((size_t)(w * h), false);
    std::vector<int> balls;
    for (int i = 0; i < count; i++) {
        int x, y;
        // Draws again until it hits a free cell. This ends because validate_params demands fewer
        // balls than cells, so a free cell remains for every ball.
        do {
            x = (int)random_upto(rs, (unsigned long)w);
            y = (int)random_upto(rs, (unsigned long)h);
        } while (used[(size_t)(y * w + x)]);
        used[(size_t)(y * w + x)] = true;
        balls.push_back(x);
        balls.push_back(y);
    }
    return encode_desc(w, h, balls);
}

/* The unscrambled bytes of a description of the given length. */
static std::vector<unsigned char> decode_desc(const char *desc, int len)
{
    unsigned char *bin = hex2bin(desc, len / 2);
    std::vector<unsigned char> ret(bin, bin + len / 2);
    sfree(bin);
    obfuscate_bitmap(ret.data(), (len / 2) * 8, true);
    return ret;
}

static const char *validate_desc(const game_params *params, const char *desc)
{
    size_t len = std::strlen(desc);
    // Two digits per byte and two bytes per pair make the length a multiple of 4, with the size
    // pair always present. The upper bound allows one pair for each cell of the largest box and
    // keeps the casts to int below in range.
    if (len < 4 || len % 4 != 0 || len > 4 * (size_t)(MAX_SIDE * MAX_SIDE + 1))
        return "Game description is wrong length";
    // Takes off the size pair and counts the rest: 24 digits are 12 bytes, which leaves 10 bytes
    // or 5 balls.
    int count = ((int)len / 2 - 2) / 2;
    if (count < params->ball_min || count > params->ball_max)
        return "Game description is wrong length";
    // Every character must be a hexadecimal digit before decode_desc turns the string into bytes.
    for (size_t i = 0; i < len; i++)
        if (hexdigit_value(desc[i]) < 0)
            return "Game description is corrupted";
    std::vector<unsigned char> bmp = decode_desc(desc, (int)len);
    if (bmp[0] != params->w || bmp[1] != params->h)
        return "Game description is corrupted";
    /* Two balls in one cell would leave fewer balls than the count says. */
    std::vector<bool> used((size_t)(params->w * params->h), false);
    for (int i = 0; i < count; i++) {
        int x = bmp[(size_t)(2 + 2 * i)], y = bmp[(size_t)(3 + 2 * i)];
        // The range tests come first, so the index into used is formed only for a cell inside the
        // box.
        if (x >= params->w || y >= params->h || used[(size_t)(y * params->w + x)])
            return "Game description is corrupted";
        used[(size_t)(y * params->w + x)] = true;
    }
    return nullptr;
}

static game_state *blank_state(int w, int h, int ball_min, int ball_max)
{
    game_state *state = snew(game_state);
    state->w = w;
    state->h = h;
    state->ball_min = ball_min;
    state->ball_max = ball_max;
    state->ball_count = 0;
    // One ray for each border cell beside the box, the four corners excluded: 32 for an 8x8 box.
    state->ray_count = 2 * (w + h);
    state->grid = snewn((w + 2) * (h + 2), int);
    std::memset(state->grid, 0, sizeof(int) * (size_t)((w + 2) * (h + 2)));
    state->ray_results = snewn(state->ray_count, int);
    for (int i = 0; i < state->ray_count; i++)
        state->ray_results[i] = -1;
    state->next_pair = 1;
    state->marked_count = 0;
    state->finished = false;
    state->wrong_verdict = false;
    state->right_count = state->wrong_count = state->missed_count = 0;
    return state;
}

// Takes the box size from the description and the ball bounds from the parameters. It checks
// nothing itself and relies on validate_desc having accepted the string.
static game_state *new_game(midend *, const game_params *params,
                            const char *desc)
{
    int len = (int)std::strlen(desc);
    std::vector<unsigned char> bmp = decode_desc(desc, len);
    game_state *state = blank_state(bmp[0], bmp[1], params->ball_min, params->ball_max);
    state->ball_count = (len / 2 - 2) / 2;
    // The description counts columns and rows from 0 while the grid has the ring at 0, hence the +
    // 1 on both.
    for (int i = 0; i < state->ball_count; i++)
        GRID(state, bmp[(size_t)(2 + 2 * i)] + 1, bmp[(size_t)(3 + 2 * i)] + 1) |= CELL_BALL;
    return state;
}

// The struct copy also copies the two array pointers, so both are replaced with fresh arrays at
// once; otherwise two states would share them and free them twice.
static game_state *dup_game(const game_state *state)
{
    game_state *ret = snew(game_state);
    *ret = *state;
    int n = (state->w + 2) * (state->h + 2);
    ret->grid = snewn(n, int);
    std::memcpy(ret->grid, state->grid, sizeof(int) * (size_t)n);
    ret->ray_results = snewn(state->ray_count, int);
    std::memcpy(ret->ray_results, state->ray_results, sizeof(int) * (size_t)state->ray_count);
    return ret;
}

static void free_game(game_state *state)
{
    sfree(state->grid);
    sfree(state->ray_results);
    sfree(state);
}

/* ---------------------------------------------------------------------- */
/* Rays.                                                                  */

/* The ray number of a border cell, or -1 for a corner or any other cell. */
static int ray_at(const game_state *s, int x, int y)
{
    // Clockwise from the top left. In an 8x8 box the top holds rays 0 to 7, the right side 8 to 15
    // downwards, the bottom 16 to 23 from right to left, and the left side 24 to 31 upwards.
    int w = s->w, h = s->h;
    if (y == 0 && x >= 1 && x <= w)
        return x - 1;
    if (x == w + 1 && y >= 1 && y <= h)
        return w + y - 1;
    if (y == h + 1 && x >= 1 && x <= w)
        return 2 * w + h - x;
    if (x == 0 && y >= 1 && y <= h)
        return 2 * w + 2 * h - y;
    return -1;
}

/* The border cell of ray n and the direction into the box. */
static void ray_cell(const game_state *s, int n, int *x, int *y, int *dir)
{
    // The inverse of ray_at for 0 <= n < ray_count. In an 8x8 box ray 24 is past the bottom range,
    // so it gets x = 0, y = 32 - 24 = 8 and direction 1, to the right.
    int w = s->w, h = s->h;
    if (n < w) {
        *x = n + 1, *y = 0, *dir = 2;
    } else if (n < w + h) {
        *x = w + 1, *y = n - w + 1, *dir = 3;
    } else if (n < 2 * w + h) {
        *x = 2 * w + h - n, *y = h + 1, *dir = 0;
    } else {
        *x = 0, *y = 2 * w + 2 * h - n, *dir = 1;
    }
}

static bool in_box(const game_state *s, int x, int y)
{
    return x >= 1 && x <= s->w && y >= 1 && y <= s->h;
}

// Looks at one of the three cells in front of (x, y) as seen when facing dir: where 0 is ahead to
// the left, 1 straight ahead, 2 ahead to the right.
static bool isball(const game_state *s, int x, int y, int dir, int where)
{
    x += offsets[dir][0];
    y += offsets[dir][1];
    if (where == 0) {
        x += offsets[(dir + 3) % 4][0];
        y += offsets[(dir + 3) % 4][1];
    } else if (where == 2) {
        x += offsets[(dir + 1) % 4][0];
        y += offsets[(dir + 1) % 4][1];
    }
    // The box test must come before the bit test. A ring cell may hold an odd pair number such as
    // 1, which would otherwise read as CELL_BALL.
    return in_box(s, x, y) && (GRID(s, x, y) & CELL_BALL);
}

// Follows a ray without changing the state and returns RESULT_HIT, RESULT_REFLECT or the number of
// the ray where it leaves. The start must be a ring cell that is not a corner, with dir pointing
// into the box.
static int fire_laser_internal(const game_state *s, int x, int y, int dir)
{
    int n = ray_at(s, x, y);
    assert(n >= 0 && "tmp");

    // The entry is special because the ray is still outside the box. A ball straight ahead wins
    // over one beside it, and a ball on either diagonal sends the ray back before it has entered.
    if (isball(s, x, y, dir, 1))
        return RESULT_HIT;
    if (isball(s, x, y, dir, 0) || isball(s, x, y, dir, 2))
        return RESULT_REFLECT;

    /* A ray never visits a cell in one direction twice, so this bounds
     * any path; it only guards against a broken grid. */
    long limit = 4L * (s->w + 2) * (s->h + 2) + 8;
    // Each round moves one cell on and then settles the direction for the next step. The ball test
    // ahead is made before moving, which is why the cell just entered can be asserted to be empty.
    while (limit-- > 0) {
        x += offsets[dir][0];
        y += offsets[dir][1];
        if (!in_box(s, x, y)) {
            int m = ray_at(s, x, y);
            assert(m >= 0);
            // Leaving through its own entry cell counts as a reflection, the same result as being
            // turned back at the edge.
            return m == n ? RESULT_REFLECT : m;
        }
        assert(!(GRID(s, x, y) & CELL_BALL));
        // One turn can bring another ball into view, so the three cells are looked at again after
        // it. Going up between balls ahead left and ahead right, the ray turns right, now has the
        // second ball ahead to its left, turns right again and goes back down.
        for (int turns = 0; turns < 4; turns++) {
            if (isball(s, x, y, dir, 1))
                return RESULT_HIT;
            if (isball(s, x, y, dir, 0))
                dir = (dir + 1) % 4;
            else if (isball(s, x, y, dir, 2))
                dir = (dir + 3) % 4;
            else
                break;
        }
    }
    assert(!"ray path did not end");
    return RESULT_HIT;
}

static int trace_ray(const game_state *s, int n)
{
    int x, y, dir;
    ray_cell(s, n, &x, &y, &dir);
    return fire_laser_internal(s, x, y, dir);
}

// Records the result for ray n, which must still be unfired. A ray that comes out elsewhere fills
// in both ends: each stores the other's number in ray_results, and both ring cells show the same
// pair number. The exit thus counts as fired too.
static void fire_laser(game_state *s, int n)
{
    int x, y, dir;
    ray_cell(s, n, &x, &y, &dir);
    int r = fire_laser_internal(s, x, y, dir);
    if (r == RESULT_HIT || r == RESULT_REFLECT) {
        s->ray_results[n] = r;
        GRID(s, x, y) = r;
    } else {
        int mx, my, mdir;
        ray_cell(s, r, &mx, &my, &mdir);
        GRID(s, x, y) = s->next_pair;
        GRID(s, mx, my) = s->next_pair;
        s->next_pair++;
        s->ray_results[n] = r;
        s->ray_results[r] = n;
    }
}

/* The ray a result leads to: the exit, or the ray itself when it came
 * back or was absorbed. */
static int ray_partner(int n, int result)
{
    // The result must belong to a fired ray: -1 would not survive the masking as a recognisable
    // value.
    result &= ~WRONG_MARKS;
    return (result == RESULT_HIT || result == RESULT_REFLECT) ? n : result;
}

// Seeds a generator from the position itself, so replaying a verdict on the same position picks
// the same ray. The bytes are taken lowest first by shifting, which makes the seed independent of
// the machine's byte order. The caller frees the generator.
static random_state *grid_random(const game_state *s)
{
    int n = (s->w + 2) * (s->h + 2);
    std::vector<unsigned char> bytes((size_t)n * 4);
    for (int i = 0; i < n; i++) {
        uint32_t v = (uint32_t)s->grid[i];
        for (int b = 0; b < 4; b++)
            bytes[(size_t)(4 * i + b)] = (unsigned char)(v >> (8 * b));
    }
    return random_new(bytes.data(), (int)bytes.size());
}

/* A copy of the state whose hidden balls are the player's marks. */
static game_state *marked_layout(const game_state *s)
{
    // The ring and the ray results are copied along unchanged; only CELL_BALL is rewritten in the
    // box. The caller must free the copy.
    game_state *ret = dup_game(s);
    for (int y = 1; y <= s->h; y++)
        for (int x = 1; x <= s->w; x++) {
            int &c = GRID(ret, x, y);
            c = (c & ~CELL_BALL) | ((c & CELL_MARKED) ? CELL_BALL : 0);
        }
    return ret;
}

// With second_chance, one contradicting ray is shown and the game goes on; if there is none, the
// code falls through to the final verdict. Without it the final verdict is given at once. Two
// layouts are treated as the same when every ray gives the same result in both.
static bool check_guesses(game_state *state, bool second_chance)
{
    if (second_chance) {
        game_state *guess = marked_layout(state);
        std::vector<int> differ;
        // Rays already fired come first: if the marks contradict something the player has seen,
        // one such ray is pointed out and nothing new is revealed.
        for (int i = 0; i < state->ray_count; i++)
            if (state->ray_results[i] != -1 &&
                trace_ray(guess, i) != (state->ray_results[i] & ~WRONG_MARKS))
                differ.push_back(i);
        if (!differ.empty()) {
            random_state *g = grid_random(guess);
            int n = differ[random_upto(g, (unsigned long)differ.size())];
            random_free(g);
            int m = ray_partner(n, state->ray_results[n]);
            state->ray_results[n] |= MARK_FIRED_WRONG;
            // Both ends of a path are marked, since they show one and the same result.
            if (m != n)
                state->ray_results[m] |= MARK_FIRED_WRONG;
            state->wrong_verdict = true;
            free_game(guess);
            return false;
        }
        // The marks fit all that was seen, so look for an unfired ray that would tell the two
        // layouts apart. One of them is fired for the player as new evidence.
        for (int i = 0; i < state->ray_count; i++)
            if (state->ray_results[i] == -1 && trace_ray(guess, i) != trace_ray(state, i))
                differ.push_back(i);
        if (!differ.empty()) {
            random_state *g = grid_random(guess);
            int n = differ[random_upto(g, (unsigned long)differ.size())];
            random_free(g);
            // Firing has to come before the mark is added: ORing a bit into the unfired value -1
            // leaves -1.
            fire_laser(state, n);
            int m = ray_partner(n, state->ray_results[n]);
            state->ray_results[n] |= MARK_UNFIRED_WRONG;
            if (m != n)
                state->ray_results[m] |= MARK_UNFIRED_WRONG;
            state->wrong_verdict = true;
            free_game(guess);
            return false;
        }
        free_game(guess);
    }

    /* The whole ring fired in the real box and in the marked one. */
    game_state *guess = marked_layout(state);
    // Remembers who fired what before the loop starts. fire_laser fills in the exit as well, so
    // without this copy an exit reached later in the loop would pass for a ray the player had
    // fired.
    std::vector<bool> player_fired((size_t)state->ray_count);
    for (int i = 0; i < state->ray_count; i++)
        player_fired[(size_t)i] = state->ray_results[i] != -1;
    bool correct = true;
    for (int i = 0; i < state->ray_count; i++) {
        if (trace_ray(state, i) == trace_ray(guess, i))
            continue;
        correct = false;
        if (!player_fired[(size_t)i]) {
            // The ray may already have been filled in as the far end of one fired earlier in this
            // loop; firing it again would give the pair a second number.
            if (state->ray_results[i] == -1)
                fire_laser(state, i);
            state->ray_results[i] |= MARK_UNFIRED_WRONG;
        } else {
            state->ray_results[i] |= MARK_FIRED_WRONG;
        }
    }
    free_game(guess);

    // An equivalent layout is accepted by moving the hidden balls onto the marks, so the counts
    // below find only right ones. If the number of marks is out of range the hidden balls stay
    // put, and the difference shows as wrong or missed balls.
    if (correct && state->marked_count >= state->ball_min &&
        state->marked_count <= state->ball_max) {
        for (int y = 1; y <= state->h; y++)
            for (int x = 1; x <= state->w; x++) {
                int &c = GRID(state, x, y);
                c = (c & ~CELL_BALL) | ((c & CELL_MARKED) ? CELL_BALL : 0);
            }
    }
    state->right_count = state->wrong_count = state->missed_count = 0;
    for (int y = 1; y <= state->h; y++)
        for (int x = 1; x <= state->w; x++) {
            int c = GRID(state, x, y) & (CELL_BALL | CELL_MARKED);
            if (c == (CELL_BALL | CELL_MARKED))
                state->right_count++;
            else if (c == CELL_MARKED)
                state->wrong_count++;
            else if (c == CELL_BALL)
                state->missed_count++;
        }
    state->finished = true;
    return correct;
}

/* ---------------------------------------------------------------------- */
/* Moves.                                                                 */

static char *solve_game(const game_state *, const game_state *,
                        const char *, const char **)
{
    // The position already holds the hidden balls, so the move carries no layout; execute_move
    // turns it into a final verdict.
    return dupstr("S");
}

// Interface state kept apart from the positions, so undoing a move does not restore it.
struct game_ui {
    int highlight_ray;
    int error_count;
    // Set by cell_action when it returns a move string, and cleared by game_changed_state.
    bool player_move;
    // Grid coordinates, ring included, so (0, 0) is the verdict button.
    int cur_x, cur_y;
    bool cur_visible;
    // 0 for no highlight, 1 for a ray pressed with the mouse, 2 for one chosen with the keyboard.
    int highlight_kind;
};

static game_ui *new_ui(const game_state *)
{
    game_ui *ui = snew(game_ui);
    ui->highlight_ray = -1;
    ui->error_count = 0;
    ui->player_move = false;
    ui->cur_x = ui->cur_y = 1;
    ui->cur_visible = false;
    ui->highlight_kind = 0;
    return ui;
}

static char *encode_ui(const game_ui *ui)
{
    char buf[40];
    // Only the error count is saved; cursor and highlight start afresh.
    std::snprintf(buf, sizeof(buf), "E%d", ui->error_count);
    return dupstr(buf);
}

static void decode_ui(game_ui *ui, const char *encoding)
{
    int n, used = 0;
    // The position stored by %n must be the end of the string, so "E3x" is rejected. Bad input
    // leaves the count as it was.
    if (encoding && std::sscanf(encoding, "E%d%n", &n, &used) == 1 &&
        encoding[used] == '\0' && n >= 0)
        ui->error_count = n;
}

static void game_changed_state(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate)
{
    // A wrong verdict counts only when a move from cell_action led to it. Reaching the same
    // position through undo or redo finds player_move false and adds nothing.
    if (newstate->wrong_verdict && ui->player_move)
        ui->error_count++;
    ui->player_move = false;
    /* Finished with every ball found: the verdict "CORRECT!". */
    if (oldstate && !oldstate->finished && newstate->finished &&
        newstate->wrong_count == 0 && newstate->missed_count == 0 &&
        newstate->right_count >= newstate->ball_min)
        game_completed();
}

struct game_drawstate {
    int tilesize;
    int ball_radius, ring_radius;
    bool started;
    int w, h;
    // What was last drawn in each grid cell, so that game_redraw can skip cells that look the
    // same. Entry 0 belongs to the verdict button.
    int *keys;
    bool finished;
    int highlight_ray;
    bool flash_phase;
};

#define TILE_SIZE (ds->tilesize)
// The grid starts half a tile in from the window's edge: with 32 pixel tiles column 0 starts at 16
// and column 1 at 48.
#define COORD(x) (TILE_SIZE / 2 + (x) * TILE_SIZE)

static bool button_live(const game_state *s)
{
    return s->marked_count >= s->ball_min && s->marked_count <= s->ball_max &&
        !s->finished && !s->wrong_verdict;
}

// Turns a click or key press on a grid cell into a move string. It returns a null pointer when
// there is nothing to do and MOVE_UI_UPDATE when only the highlight changes. The right button
// deals with locks, the left with marks, rays and the verdict.
static char *cell_action(const game_state *state, game_ui *ui, int x, int y,
                         bool right, int kind)
{
    int w = state->w, h = state->h;
    char buf[80];
    if (x < 0 || y < 0 || x > w + 1 || y > h + 1)
        return nullptr;
    if (in_box(state, x, y)) {
        if (right)
            std::snprintf(buf, sizeof(buf), "LB%d,%d", x, y);
        else if (GRID(state, x, y) & CELL_LOCKED)
            return nullptr;
        else
            std::snprintf(buf, sizeof(buf), "T%d,%d", x, y);
    } else if (x == 0 && y == 0) {
        if (right || !button_live(state))
            return nullptr;
        // The button goes dead after the verdict, and interpret_move keeps the cursor out of dead
        // corners, so the cursor is moved into the box first.
        if (ui->cur_visible)
            ui->cur_x = ui->cur_y = 1;
        std::strcpy(buf, "R");
    } else {
        int n = ray_at(state, x, y);
        if (n < 0)
            return nullptr;
        if (right) {
            if (x == 0 || x == w + 1)
                std::snprintf(buf, sizeof(buf), "LR%d", y);
            else
                std::snprintf(buf, sizeof(buf), "LC%d", x);
        } else {
            if (state->finished && state->ray_results[n] == -1)
                return nullptr;
            // Set even for a ray already fired, where showing its path is all that happens. This
            // is also why the test for a finished game comes only at the end: old results can
            // still be looked at then.
            ui->highlight_kind = kind;
            ui->highlight_ray = n;
            if (state->ray_results[n] != -1)
                return MOVE_UI_UPDATE;
            std::snprintf(buf, sizeof(buf), "F%d", n);
        }
    }
    if (state->finished)
        return nullptr;
    ui->player_move = true;
    return dupstr(buf);
}

static char *interpret_move(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y, int button)
{
    button &= ~KEYMOD_MASK;
    int w = state->w, h = state->h;
    if (IS_CURSOR_MOVE(button)) {
        int cx = ui->cur_x, cy = ui->cur_y;
        move_cursor(button, &cx, &cy, w + 2, h + 2, false);
        bool corner = (cx == 0 || cx == w + 1) && (cy == 0 || cy == h + 1);
        // Corners have no ray. The cursor may enter only the top left one, and only while the
        // verdict button is live.
        if (corner && !(cx == 0 && cy == 0 && button_live(state)))
            return nullptr;
        ui->cur_x = cx;
        ui->cur_y = cy;
        ui->cur_visible = true;
        return MOVE_UI_UPDATE;
    }
    if (button == MOUSE_PRESS_LEFT || button == MOUSE_PRESS_RIGHT) {
        ui->cur_visible = false;
        // Integer division rounds towards zero, so the half tile margin belongs to the ring: with
        // 32 pixel tiles, x = 10 gives px = -6 and column 0.
        int px = x - TILE_SIZE / 2, py = y - TILE_SIZE / 2;
        int cx = px / TILE_SIZE, cy = py / TILE_SIZE;
        /* Only a whole tile's width outside the ring truncates to -1. */
        if (px <= -TILE_SIZE || py <= -TILE_SIZE)
            return MOVE_UI_UPDATE;
        char *ret = cell_action(state, ui, cx, cy, button == MOUSE_PRESS_RIGHT, 1);
        /* Hiding the cursor is a change worth redrawing for. */
        return ret ? ret : MOVE_UI_UPDATE;
    }
    if (button == MOUSE_RELEASE_LEFT) {
        ui->highlight_kind = 0;
        return MOVE_UI_UPDATE;
    }
    if (IS_CURSOR_SELECT(button)) {
        // The first press only brings the cursor into view, so the player does not act on a cell
        // they cannot see.
        if (!ui->cur_visible) {
            ui->cur_visible = true;
            return MOVE_UI_UPDATE;
        }
        // Drops an earlier ray's highlight, which would otherwise start the animation again for a
        // move that fires nothing.
        ui->highlight_kind = 0;
        char *ret = cell_action(state, ui, ui->cur_x, ui->cur_y,
                                button == CURSOR_SELECT2, 2);
        return ret ? ret : MOVE_UI_UPDATE;
    }
    return nullptr;
}

/* Reads "PREFIX%d" or "PREFIX%d,%d" exactly; huge numbers read as one
 * past the bound, so they simply fall outside the box. */
static bool read_move(const char *move, const char *prefix, int count, int *a, int *b)
{
    size_t plen = std::strlen(prefix);
    if (std::strncmp(move, prefix, plen) != 0)
        return false;
    const char *p = move + plen;
    for (int i = 0; i < count; i++) {
        if (i > 0 && *p++ != ',')
            return false;
        if (!read_decimal(&p, 1000000, i == 0 ? a : b))
            return false;
    }
    return *p == '\0';
}

// Works on a copy and leaves the old position alone. Any move that is malformed or not allowed
// goes to refuse, which frees the copy and returns a null pointer.
static game_state *execute_move(const game_state *from, const char *move)
{
    game_state *ret = dup_game(from);
    if (ret->wrong_verdict) {
        ret->wrong_verdict = false;
        for (int i = 0; i < ret->ray_count; i++)
            if (ret->ray_results[i] != -1)
                ret->ray_results[i] &= ~WRONG_MARKS;
    }
    // Declared before the first goto, because C++ does not allow a jump forward past an
    // initialised variable that is still in scope at the label.
    int w = ret->w, h = ret->h, a = 0, b = 0;

    // Tested ahead of the check for a finished game, so this move is not refused there.
    if (!std::strcmp(move, "S")) {
        check_guesses(ret, false);
        return ret;
    }
    if (ret->finished)
        goto refuse;
    if (read_move(move, "F", 1, &a, nullptr)) {
        // Also refuses a ray that was filled in as the exit of another.
        if (a < 0 || a >= ret->ray_count || ret->ray_results[a] != -1)
            goto refuse;
        fire_laser(ret, a);
    } else if (read_move(move, "T", 2, &a, &b)) {
        if (!in_box(ret, a, b))
            goto refuse;
        GRID(ret, a, b) ^= CELL_MARKED;
        ret->marked_count += (GRID(ret, a, b) & CELL_MARKED) ? 1 : -1;
    } else if (read_move(move, "LB", 2, &a, &b)) {
        if (!in_box(ret, a, b))
            goto refuse;
        GRID(ret, a, b) ^= CELL_LOCKED;
    } else if (read_move(move, "LC", 1, &a, nullptr)) {
        if (a < 1 || a > w)
            goto refuse;
        int locked = 0;
        for (int y = 1; y <= h; y++)
            locked += (GRID(ret, a, y) & CELL_LOCKED) ? 1 : 0;
        for (int y = 1; y <= h; y++) {
            // Unlocks the whole column if more than half of it is locked, and otherwise locks all
            // of it. With h = 8, five locked cells are unlocked, while four lead to all eight
            // being locked.
            if (locked > h / 2)
                GRID(ret, a, y) &= ~CELL_LOCKED;
            else
                GRID(ret, a, y) |= CELL_LOCKED;
        }
    } else if (read_move(move, "LR", 1, &a, nullptr)) {
        if (a < 1 || a > h)
            goto refuse;
        int locked = 0;
        for (int x = 1; x <= w; x++)
            locked += (GRID(ret, x, a) & CELL_LOCKED) ? 1 : 0;
        for (int x = 1; x <= w; x++) {
            if (locked > w / 2)
                GRID(ret, x, a) &= ~CELL_LOCKED;
            else
                GRID(ret, x, a) |= CELL_LOCKED;
        }
    } else if (!std::strcmp(move, "R")) {
        // The same range that button_live tests, repeated here because a move string need not come
        // from the button.
        if (ret->marked_count < ret->ball_min || ret->marked_count > ret->ball_max)
            goto refuse;
        check_guesses(ret, true);
    } else {
        goto refuse;
    }
    return ret;

refuse:
    free_game(ret);
    return nullptr;
}

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

static void game_compute_size(const game_params *params, int tilesize,
                              int *x, int *y)
{
    *x = (params->w + 3) * tilesize;
    *y = (params->h + 3) * tilesize;
}

static void game_set_size(drawing *, game_drawstate *ds,
                          const game_params *, int tilesize)
{
    ds->tilesize = tilesize;
    // With 32 pixel tiles the ball radius is (32 - 1) / 2 = 15 and the ring radius 32 * 3 / 8 =
    // 12.
    ds->ball_radius = (tilesize - 1) / 2;
    ds->ring_radius = tilesize * 3 / 8;
}

static float *game_colours(frontend *fe, int *ncolours)
{
    float *ret = snewn(3 * NCOLOURS, float);
    game_mkhighlight(fe, ret, COL_BACKGROUND, COL_FRAME_LIGHT, COL_FRAME_DARK);
    float r = ret[0], g = ret[1], b = ret[2];
    set_colour(ret, COL_BOX, 0.5F * r, 0.5F * g, 0.5F * b);
    set_colour(ret, COL_LOCKED, 0.7F * r, 0.7F * g, 0.7F * b);
    set_colour(ret, COL_TEXT, 0, 0, 0);
    set_colour(ret, COL_HIGHLIGHT_TEXT, 0, 1, 0);
    set_colour(ret, COL_OUTLINE, 0.9F * r, 0.9F * g, 0.9F * b);
    set_colour(ret, COL_BALL, 0, 0, 0);
    set_colour(ret, COL_WRONG, 1, 0, 0);
    set_colour(ret, COL_BUTTON, 0, 1, 0);
    set_colour(ret, COL_CURSOR, 1, 0, 0);
    *ncolours = NCOLOURS;
    return ret;
}

static game_drawstate *game_new_drawstate(drawing *, const game_state *state)
{
    game_drawstate *ds = snew(game_drawstate);
    ds->tilesize = 0;
    ds->ball_radius = ds->ring_radius = 0;
    ds->started = false;
    ds->w = state->w;
    ds->h = state->h;
    int n = (state->w + 2) * (state->h + 2);
    // The zeroed keys need not match any real cell: started is false, which forces the first
    // redraw to draw everything.
    ds->keys = snewn(n, int);
    std::memset(ds->keys, 0, sizeof(int) * (size_t)n);
    ds->finished = false;
    ds->highlight_ray = -1;
    ds->flash_phase = false;
    return ds;
}

static void game_free_drawstate(drawing *, game_drawstate *ds)
{
    sfree(ds->keys);
    sfree(ds);
}

static void draw_disc(drawing *dr, int cx, int cy, int r, int colour)
{
    // On very small tiles the radii passed in drop to zero or below, so one pixel is the least
    // drawn.
    if (r < 1)
        r = 1;
    draw_circle(dr, cx, cy, r, colour, colour);
}

static void draw_cursor_square(drawing *dr, game_drawstate *ds, int x, int y)
{
    int in = TILE_SIZE / 8;
    draw_rect_outline(dr, x + in, y + in, TILE_SIZE - 2 * in, TILE_SIZE - 2 * in, COL_CURSOR);
}

static void draw_box_cell(drawing *dr, game_drawstate *ds, const game_state *state,
                          int gx, int gy, bool cursor, bool phase)
{
    int ts = TILE_SIZE, x = COORD(gx), y = COORD(gy);
    int v = GRID(state, gx, gy);
    int fill = state->finished ? COL_BACKGROUND : (v & CELL_LOCKED) ? COL_LOCKED : COL_BOX;
    draw_rect(dr, x, y, ts, ts, fill);
    draw_rect_outline(dr, x, y, ts, ts, COL_OUTLINE);
    int c = fill;
    bool plain = true;
    if (state->finished) {
        // In the flash phase the balls are left out, which makes them blink. Otherwise marked
        // cells show a black ball, and a ball the player missed shows in red.
        if (!phase) {
            if (v & CELL_MARKED)
                c = COL_BALL, plain = false;
            else if (v & CELL_BALL)
                c = COL_WRONG, plain = false;
        }
    } else if (v & CELL_MARKED) {
        c = COL_BALL, plain = false;
    }
    int cx = x + ts / 2, cy = y + ts / 2;
    // The larger disc shows as a two pixel rim round the smaller one, in the cursor's colour when
    // the cursor is on a ball. An empty cell gets both discs in its own fill, so the cursor is
    // drawn as a square there instead.
    draw_disc(dr, cx, cy, ds->ball_radius - 1, (cursor && !plain) ? COL_CURSOR : c);
    draw_disc(dr, cx, cy, ds->ball_radius - 3, c);
    if (cursor && plain)
        draw_cursor_square(dr, ds, x, y);
    if (state->finished && (v & CELL_MARKED) && !(v & CELL_BALL)) {
        int a[8] = {x + 2, y + 4, x + 4, y + 2, x + ts - 2, y + ts - 4, x + ts - 4, y + ts - 2};
        int b[8] = {x + ts - 2, y + 4, x + ts - 4, y + 2, x + 2, y + ts - 4, x + 4, y + ts - 2};
        /* The corners in drawing order round each bar. */
        int pa[8] = {a[0], a[1], a[2], a[3], a[6], a[7], a[4], a[5]};
        int pb[8] = {b[0], b[1], b[2], b[3], b[6], b[7], b[4], b[5]};
        draw_polygon(dr, pa, 4, COL_WRONG, COL_WRONG);
        draw_polygon(dr, pb, 4, COL_WRONG, COL_WRONG);
    }
    draw_update(dr, x, y, ts, ts);
}

static void draw_ray_cell(drawing *dr, game_drawstate *ds, int gx, int gy, int key)
{
    int ts = TILE_SIZE, x = COORD(gx), y = COORD(gy);
    draw_rect(dr, x, y, ts, ts, COL_BACKGROUND);
    draw_rect_outline(dr, x, y, ts, ts, COL_OUTLINE);
    // What remains without the flags is the ring cell's grid value: 0 for unfired, a result, or a
    // pair number to print.
    int v = key & ~(MARK_HIGHLIGHT | MARK_CURSOR | WRONG_MARKS);
    if (v) {
        char buf[20];
        if (v == RESULT_HIT)
            std::strcpy(buf, "H");
        else if (v == RESULT_REFLECT)
            std::strcpy(buf, "R");
        else
            std::snprintf(buf, sizeof(buf), "%d", v);
        int cx = x + ts / 2, cy = y + ts / 2;
        if (key & MARK_FIRED_WRONG) {
            draw_disc(dr, cx, cy, ds->ring_radius, COL_WRONG);
            // With 32 pixel tiles the inner circle has radius 12 - 2 = 10, which leaves a thin red
            // ring round the label.
            int inner = ds->ring_radius - ts / 16;
            if (inner < 1)
                inner = 1;
            draw_circle(dr, cx, cy, inner, COL_BACKGROUND, COL_WRONG);
        }
        // The highlight wins over the red of a ray fired by the verdict.
        int colour = (key & MARK_HIGHLIGHT) ? COL_HIGHLIGHT_TEXT
            : (key & MARK_UNFIRED_WRONG) ? COL_WRONG : COL_TEXT;
        draw_text(dr, cx, cy, FONT_VARIABLE, ts / 2, ALIGN_HCENTRE | ALIGN_VCENTRE,
                  colour, buf);
    }
    if (key & MARK_CURSOR)
        draw_cursor_square(dr, ds, x, y);
    draw_update(dr, x, y, ts, ts);
}

static void game_redraw(drawing *dr, game_drawstate *ds,
                        const game_state *oldstate, const game_state *state,
                        int, const game_ui *ui, float,
                        float flash_time)
{
    int w = state->w, h = state->h, ts = TILE_SIZE;
    // Over the 0.6 second flash this is true for the first 0.2 seconds, false for the next and
    // true for the last.
    bool phase = flash_time > 0 && ((int)(flash_time / FLASH_FRAME)) % 2 == 0;
    // The flash phase and the end of the game change how box cells look without changing their
    // keys, so both must force a full redraw.
    bool force = !ds->started || phase != ds->flash_phase || state->finished != ds->finished;

    // The frame is drawn once, one pixel outside the box and the ring, with each corner cell cut
    // out of its outline.
    if (!ds->started) {
        int W = (w + 3) * ts, H = (h + 3) * ts;
        draw_rect(dr, 0, 0, W, H, COL_BACKGROUND);
        int a = ts / 2 - 1, b = a + ts;
        int X1 = ts / 2 + (w + 1) * ts, X2 = X1 + ts;
        int Y1 = ts / 2 + (h + 1) * ts, Y2 = Y1 + ts;
        draw_line(dr, b, b, b, a, COL_FRAME_LIGHT);
        draw_line(dr, b, a, X1, a, COL_FRAME_LIGHT);
        draw_line(dr, X1, a, X1, b, COL_FRAME_DARK);
        draw_line(dr, X1, b, X2, b, COL_FRAME_LIGHT);
        draw_line(dr, X2, b, X2, Y1, COL_FRAME_DARK);
        draw_line(dr, X2, Y1, X1, Y1, COL_FRAME_DARK);
        draw_line(dr, X1, Y1, X1, Y2, COL_FRAME_DARK);
        draw_line(dr, X1, Y2, b, Y2, COL_FRAME_DARK);
        draw_line(dr, b, Y2, b, Y1, COL_FRAME_LIGHT);
        draw_line(dr, b, Y1, a, Y1, COL_FRAME_DARK);
        draw_line(dr, a, Y1, a, b, COL_FRAME_LIGHT);
        draw_line(dr, a, b, b, b, COL_FRAME_LIGHT);
        draw_update(dr, 0, 0, W, H);
    }

    /* Box cells. */
    for (int x = 1; x <= w; x++)
        for (int y = 1; y <= h; y++) {
            bool cursor = ui->cur_visible && ui->cur_x == x && ui->cur_y == y;
            int key = GRID(state, x, y) | (cursor ? MARK_CURSOR : 0);
            int &last = ds->keys[y * (w + 2) + x];
            if (!force && last == key)
                continue;
            draw_box_cell(dr, ds, state, x, y, cursor, phase);
            last = key;
        }

    /* Ray cells. */
    int hl = -1;
    // A mouse highlight lasts until the button is released. A keyboard one has no release to end
    // it, so it shows only while an old position is passed in, during the animation.
    if (ui->highlight_kind == 1 || (ui->highlight_kind == 2 && oldstate))
        hl = ui->highlight_ray;
    for (int n = 0; n < state->ray_count; n++) {
        int x, y, d;
        ray_cell(state, n, &x, &y, &d);
        int res = state->ray_results[n];
        int key = GRID(state, x, y);
        // Both ends light up: the chosen ray, and the ray whose partner it is.
        if (hl >= 0 && (n == hl || (res != -1 && ray_partner(n, res) == hl)))
            key |= MARK_HIGHLIGHT;
        if (res != -1)
            key |= res & WRONG_MARKS;
        if (ui->cur_visible && ui->cur_x == x && ui->cur_y == y)
            key |= MARK_CURSOR;
        int &last = ds->keys[y * (w + 2) + x];
        if (!force && last == key)
            continue;
        draw_ray_cell(dr, ds, x, y, key);
        last = key;
    }
    ds->highlight_ray = hl;

    /* The verdict button. */
    {
        bool live = button_live(state);
        bool cursor = ui->cur_visible && ui->cur_x == 0 && ui->cur_y == 0;
        int key = 1 | (live ? 2 : 0) | (cursor ? 4 : 0);
        // Cell (0, 0) is no ray, so its key slot is free for the button.
        if (force || ds->keys[0] != key) {
            int x = COORD(0), y = COORD(0);
            if (live) {
                clip(dr, x, y, ts, ts);
                draw_disc(dr, x + ts / 2, y + ts / 2, ds->ball_radius,
                          cursor ? COL_CURSOR : COL_BALL);
                draw_disc(dr, x + ts / 2, y + ts / 2, ds->ball_radius - 2, COL_BUTTON);
                unclip(dr);
            } else {
                draw_rect(dr, x, y, ts, ts, COL_BACKGROUND);
            }
            draw_update(dr, x, y, ts, ts);
            ds->keys[0] = key;
        }
    }

    /* Status line. */
    char buf[160];
    if (state->finished) {
        if (state->wrong_count > 0 || state->missed_count > 0 ||
            state->right_count < state->ball_min)
            std::snprintf(buf, sizeof(buf), "%d wrong and %d missed balls.",
                          state->wrong_count, state->missed_count);
        else
            std::strcpy(buf, "CORRECT!");
    } else if (state->wrong_verdict) {
        std::strcpy(buf, "Wrong! Guess again.");
    } else if (state->marked_count > state->ball_max) {
        std::snprintf(buf, sizeof(buf), "%d too many balls marked.",
                      state->marked_count - state->ball_max);
    } else if (state->marked_count < state->ball_min) {
        if (state->ball_min == state->ball_max)
            std::snprintf(buf, sizeof(buf), "Balls marked: %d / %d",
                          state->marked_count, state->ball_min);
        else
            std::snprintf(buf, sizeof(buf), "Balls marked: %d / %d-%d.",
                          state->marked_count, state->ball_min, state->ball_max);
    } else {
        std::strcpy(buf, "Click button to verify guesses.");
    }
    if (ui->error_count > 0) {
        // The error count is appended in the space left in the buffer, whichever message came
        // before.
        size_t len = std::strlen(buf);
        std::snprintf(buf + len, sizeof(buf) - len, " (%d error%s)", ui->error_count,
                      ui->error_count > 1 ? "s" : "");
    }
    status_bar(dr, buf);

    ds->started = true;
    ds->finished = state->finished;
    ds->flash_phase = phase;
}

static float game_anim_length(const game_state *,
                              const game_state *, int, game_ui *ui)
{
    // The time given here is how long a ray chosen with the keyboard stays highlighted.
    return ui->highlight_kind == 2 ? ANIM_TIME : 0.0F;
}

static float game_flash_length(const game_state *oldstate,
                               const game_state *newstate, int, game_ui *)
{
    // Flashes on the step from unfinished to finished, whether or not the verdict was right.
    return (!oldstate->finished && newstate->finished) ? FLASH_TIME : 0.0F;
}

extern const game rayprobe;
const game rayprobe = {
    .name = "Rayprobe",
    .help_topic = "games.rayprobe",
    .help_id = "rayprobe",
    .default_params = default_params,
    .game_fetch_preset = game_fetch_preset,
    .decode_params = decode_params,
    .encode_params = encode_params,
    .dup_params = dup_flat_params<sizeof(game_params)>,
    .game_configure = game_configure,
    .custom_params = custom_params,
    .validate_params = validate_params,
    .new_game_desc = new_game_desc,
    .validate_desc = validate_desc,
    .new_game = new_game,
    .dup_game = dup_game,
    .free_game = free_game,
    .can_solve = true,
    .solve_game = solve_game,
    .new_ui = new_ui,
    .encode_ui = encode_ui,
    .decode_ui = decode_ui,
    .game_changed_state = game_changed_state,
    .interpret_move = interpret_move,
    .execute_move = execute_move,
    .preferred_tilesize = 32,
    .game_compute_size = game_compute_size,
    .game_set_size = game_set_size,
    .game_colours = game_colours,
    .game_new_drawstate = game_new_drawstate,
    .game_free_drawstate = game_free_drawstate,
    .game_redraw = game_redraw,
    .game_anim_length = game_anim_length,
    .game_flash_length = game_flash_length,
    .wants_statusbar = true,
};

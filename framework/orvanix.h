/*
 * orvanix.h: the interface between the games, the mid-end, the drawing
 * layer, the shared helpers and the front ends.
 *
 * Everything here is deliberately C-style: a game is a constant record of
 * values and function pointers, a front end supplies a table of drawing
 * operations, and owned texts cross these boundaries as heap blocks that
 * the receiver releases with sfree().
 */
#ifndef ORVANIX_ORVANIX_H
#define ORVANIX_ORVANIX_H

#include <cstddef>
#include <cstdint>

/* ---------------------------------------------------------------------- */
/* Opaque types.                                                          */

struct game;
struct game_params;
struct game_state;
struct game_ui;
struct game_drawstate;
struct midend;
struct drawing;
struct drawing_api;
struct frontend;
struct random_state;
struct blitter;

#include "game_defaults.h"

/* ---------------------------------------------------------------------- */
/* Key codes.                                                             */

enum {
    /* Codes start at 512, above the range of any 8-bit character, so typed characters and button
       codes can share one int. Each unnumbered entry is one more than the last: RIGHT_BUTTON is
       514, LEFT_DRAG 515, CURSOR_SELECT2 526. The left, middle, right order within each group must
       stay, because the range tests below and BUTTON_BEATS calculate with it. */
    LEFT_BUTTON = 512,
    MIDDLE_BUTTON,
    RIGHT_BUTTON,
    LEFT_DRAG,
    MIDDLE_DRAG,
    RIGHT_DRAG,
    LEFT_RELEASE,
    MIDDLE_RELEASE,
    RIGHT_RELEASE,
    CURSOR_UP,
    CURSOR_DOWN,
    CURSOR_LEFT,
    CURSOR_RIGHT,
    CURSOR_SELECT,
    CURSOR_SELECT2,

    /* Second names for the same values, so a switch can't list both LEFT_BUTTON and
       MOUSE_PRESS_LEFT as cases. */
    MOUSE_PRESS_LEFT = LEFT_BUTTON,
    MOUSE_PRESS_MIDDLE = MIDDLE_BUTTON,
    MOUSE_PRESS_RIGHT = RIGHT_BUTTON,
    MOUSE_DRAG_LEFT = LEFT_DRAG,
    MOUSE_DRAG_MIDDLE = MIDDLE_DRAG,
    MOUSE_DRAG_RIGHT = RIGHT_DRAG,
    MOUSE_RELEASE_LEFT = LEFT_RELEASE,
    MOUSE_RELEASE_MIDDLE = MIDDLE_RELEASE,
    MOUSE_RELEASE_RIGHT = RIGHT_RELEASE,

    /* Modifier bits lie above the largest plain code (526), so they can be ORed onto a key and
       taken off with & ~KEYMOD_MASK. The tests below compare the whole value, so a code still
       carrying a modifier matches none of them. */
    KEYMOD_FIRST = 0x1000,
    KEYMOD_SECOND = 0x2000,
    KEYMOD_KEYPAD = 0x4000,
    KEYMOD_MASK = 0x7000
};

/* One unsigned comparison checks both ends of the range: 514 gives 2 <= 2 and passes, while 511
   gives -1, which wraps to a huge unsigned value and fails. The argument is evaluated only once. */
#define IS_MOUSE_DOWN(m) ((unsigned)((m) - LEFT_BUTTON) <= (unsigned)(RIGHT_BUTTON - LEFT_BUTTON))
#define IS_MOUSE_DRAG(m) ((unsigned)((m) - LEFT_DRAG) <= (unsigned)(RIGHT_DRAG - LEFT_DRAG))
#define IS_MOUSE_RELEASE(m) ((unsigned)((m) - LEFT_RELEASE) <= (unsigned)(RIGHT_RELEASE - LEFT_RELEASE))
/* Unlike the range tests, this may evaluate its argument up to four times, so don't pass an
   expression with side effects. */
#define IS_CURSOR_MOVE(m) ((m) == CURSOR_UP || (m) == CURSOR_DOWN || (m) == CURSOR_RIGHT || (m) == CURSOR_LEFT)
#define IS_CURSOR_SELECT(m) ((m) == CURSOR_SELECT || (m) == CURSOR_SELECT2)

/* What interpret_move gives when only the interface state changed: the
 * static empty text, which the mid-end never releases. */
#define MOVE_UI_UPDATE (const_cast<char *>(""))

/* Flags word of a game record. */
#define BUTTON_BEATS(held, newb) (1 << (((held) - LEFT_BUTTON) * 3 + (newb) - LEFT_BUTTON))
/* The first bit above those BUTTON_BEATS can produce. With three buttons its shift runs from 0 to
   8: right held against a new left is 2 * 3 + 0 = 6, giving 0x40, and right against right gives
   0x100. */
#define SOLVE_ANIMATES 0x200
#define REQUIRE_NUMPAD 0x800
#define REQUIRE_LARGE_SCREEN 0x1000

/* ---------------------------------------------------------------------- */
/* Configuration rows.                                                    */

enum { C_STRING = 0, C_CHOICES = 1, C_BOOLEAN = 2, C_END = 3 };

/* Rows travel as an array without a count, so a C_END row must close it. The type decides which of
   sval and ival has meaning, and also whether sval may be released. */
struct config_item {
    const char *name;   /* static label; null in the end row */
    int type;           /* C_STRING, C_CHOICES, C_BOOLEAN or C_END */
    /* Check type before releasing this: only a C_STRING row owns its text. A choice list begins
       with its own separator, so in ":Easy:Hard" index 1 is Hard. */
    char *sval;         /* C_STRING: owned text; C_CHOICES: static choice list */
    int ival;           /* C_CHOICES: chosen index; C_BOOLEAN: 0 or 1 */
};

/* ---------------------------------------------------------------------- */
/* Drawing.                                                               */

#define FONT_FIXED 0
#define FONT_VARIABLE 1
/* One vertical and one horizontal value are ORed together, for example ALIGN_VCENTRE |
   ALIGN_HCENTRE = 0x101. ALIGN_VNORMAL and ALIGN_HLEFT are both zero, so they can't be detected
   with a bitwise AND; they are the absence of the other bits. */
#define ALIGN_VNORMAL 0x000
#define ALIGN_VCENTRE 0x100
#define ALIGN_HLEFT 0x000
#define ALIGN_HCENTRE 0x001
#define ALIGN_HRIGHT 0x002

/* Operations a front end supplies. Each takes the front end's own untyped handle first, where the
   functions declared after the table take a drawing. Keep the member order in step with any table
   that is filled by position. */
struct drawing_api {
    void (*draw_text)(void *handle, int x, int y, int fonttype, int fontsize,
                      int align, int colour, const char *text);
    void (*draw_rect)(void *handle, int x, int y, int w, int h, int colour);
    void (*draw_line)(void *handle, int x1, int y1, int x2, int y2, int colour);
    void (*draw_polygon)(void *handle, const int *coords, int npoints,
                         int fillcolour, int outlinecolour);
    void (*draw_circle)(void *handle, int cx, int cy, int radius,
                        int fillcolour, int outlinecolour);
    void (*draw_update)(void *handle, int x, int y, int w, int h);
    void (*clip)(void *handle, int x, int y, int w, int h);
    void (*unclip)(void *handle);
    void (*start_draw)(void *handle);
    void (*end_draw)(void *handle);
    void (*status_bar)(void *handle, const char *text);
    /* The blitter type is opaque here, so creating and releasing one are table operations too:
       only the side that defines it knows its size and what it holds. */
    blitter *(*blitter_new)(void *handle, int w, int h);
    void (*blitter_free)(void *handle, blitter *bl);
    void (*blitter_save)(void *handle, blitter *bl, int x, int y);
    void (*blitter_load)(void *handle, blitter *bl, int x, int y);
    /* Printing: no game prints, every table leaves these empty. */
    void (*begin_doc)(void *handle, int pages);
    void (*begin_page)(void *handle, int number);
    void (*begin_puzzle)(void *handle, float xm, float xc, float ym, float yc,
                         int pw, int ph, float wmm);
    void (*end_puzzle)(void *handle);
    void (*end_page)(void *handle, int number);
    void (*end_doc)(void *handle);
    void (*line_width)(void *handle, float width);
};

/* Ties one operation table and its handle to a drawing. Games are handed only the drawing, so they
   never depend on the front end's handle type. */
drawing *drawing_new(const drawing_api *api, midend *me, void *handle);
void drawing_free(drawing *dr);
void draw_text(drawing *dr, int x, int y, int fonttype, int fontsize,
               int align, int colour, const char *text);
void draw_rect(drawing *dr, int x, int y, int w, int h, int colour);
void draw_line(drawing *dr, int x1, int y1, int x2, int y2, int colour);
void draw_polygon(drawing *dr, const int *coords, int npoints,
                  int fillcolour, int outlinecolour);
void draw_circle(drawing *dr, int cx, int cy, int radius,
                 int fillcolour, int outlinecolour);
void draw_update(drawing *dr, int x, int y, int w, int h);
void clip(drawing *dr, int x, int y, int w, int h);
void unclip(drawing *dr);
void start_draw(drawing *dr);
void end_draw(drawing *dr);
void status_bar(drawing *dr, const char *text);
blitter *blitter_new(drawing *dr, int w, int h);
void blitter_free(drawing *dr, blitter *bl);
void blitter_save(drawing *dr, blitter *bl, int x, int y);
void blitter_load(drawing *dr, blitter *bl, int x, int y);
/* blitter_load position meaning "where it was saved from" */
#define BLITTER_FROMSAVED (-1)

/* ---------------------------------------------------------------------- */
/* The game record.                                                       */

/* Games fill it with named fields (designated initializers, in this
 * order). A field left out is zero, false or null, except the operations
 * most games leave trivial: those default to the shared ones of
 * game_defaults.h, and can_configure to true. */
struct game {
    const char *name = nullptr;                                     /* 0 */
    const char *help_topic = nullptr;                               /* 1 */
    const char *help_id = nullptr;                                  /* 2 */
    game_params *(*default_params)(void) = nullptr;                 /* 3 */
    bool (*game_fetch_preset)(int i, char **name, game_params **params) = nullptr; /* 4 */
    void (*decode_params)(game_params *params, const char *string) = nullptr; /* 5 */
    char *(*encode_params)(const game_params *params, bool full) = nullptr; /* 6 */
    void (*free_params)(game_params *params) = free_flat_params;    /* 7 */
    game_params *(*dup_params)(const game_params *params) = nullptr; /* 8 */
    bool can_configure = true;                                      /* 9 */
    config_item *(*game_configure)(const game_params *params) = nullptr; /* 10 */
    game_params *(*custom_params)(const config_item *cfg) = nullptr; /* 11 */
    const char *(*validate_params)(const game_params *params, bool full) = nullptr; /* 12 */
    char *(*new_game_desc)(const game_params *params, random_state *rs,
                           char **aux, bool interactive) = nullptr; /* 13 */
    const char *(*validate_desc)(const game_params *params, const char *desc) = nullptr; /* 14 */
    game_state *(*new_game)(midend *me, const game_params *params,
                            const char *desc) = nullptr;            /* 15 */
    game_state *(*dup_game)(const game_state *state) = nullptr;     /* 16 */
    void (*free_game)(game_state *state) = nullptr;                 /* 17 */
    bool can_solve = false;                                         /* 18 */
    char *(*solve_game)(const game_state *orig, const game_state *curr,
                        const char *aux, const char **error) = nullptr; /* 19 */
    bool can_format_as_text_ever = false;                           /* 20 */
    bool (*game_can_format_as_text_now)(const game_params *params) =
        text_always_available;                                      /* 21 */
    char *(*game_text_format)(const game_state *state) = nullptr;   /* 22 */
    game_ui *(*new_ui)(const game_state *state) = new_no_ui;        /* 23 */
    void (*free_ui)(game_ui *ui) = free_flat_ui;                    /* 24 */
    char *(*encode_ui)(const game_ui *ui) = encode_no_ui;           /* 25 */
    void (*decode_ui)(game_ui *ui, const char *encoding) = decode_no_ui; /* 26 */
    void (*game_changed_state)(game_ui *ui, const game_state *oldstate,
                               const game_state *newstate) =
        ignore_changed_state;                                       /* 27 */
    char *(*interpret_move)(const game_state *state, game_ui *ui,
                            const game_drawstate *ds, int x, int y,
                            int button) = nullptr;                    /* 28 */
    game_state *(*execute_move)(const game_state *state, const char *move) = nullptr; /* 29 */
    int preferred_tilesize = 0;                                     /* 30 */
    void (*game_compute_size)(const game_params *params, int tilesize,
                              int *x, int *y) = nullptr;               /* 31 */
    void (*game_set_size)(drawing *dr, game_drawstate *ds,
                          const game_params *params, int tilesize) = nullptr; /* 32 */
    float *(*game_colours)(frontend *fe, int *ncolours) = nullptr;  /* 33 */
    game_drawstate *(*game_new_drawstate)(drawing *dr, const game_state *state) = nullptr; /* 34 */
    void (*game_free_drawstate)(drawing *dr, game_drawstate *ds) = nullptr; /* 35 */
    void (*game_redraw)(drawing *dr, game_drawstate *ds,
                        const game_state *oldstate, const game_state *newstate,
                        int dir, const game_ui *ui, float anim_time,
                        float flash_time) = nullptr;                /* 36 */
    float (*game_anim_length)(const game_state *oldstate,
                              const game_state *newstate, int dir,
                              game_ui *ui) = no_animation;          /* 37 */
    float (*game_flash_length)(const game_state *oldstate,
                               const game_state *newstate, int dir,
                               game_ui *ui) = no_animation;         /* 38 */
    bool can_print = false;                                         /* 39 */
    bool can_print_in_colour = false;                               /* 40 */
    void (*print_size)(const game_params *params, float *x, float *y) = nullptr; /* 41 */
    void (*print)(drawing *dr, const game_state *state, int tilesize) = nullptr; /* 42 */
    bool wants_statusbar = false;                                   /* 43 */
    bool is_timed = false;                                          /* 44 */
    bool (*game_timing_state)(const game_state *state, game_ui *ui) =
        clock_always_runs;                                          /* 45 */
    int flags = 0;                                                  /* 46 */
};

/* The game list: every game record, alphabetically by display name. */
extern const game *const gamelist[];
/* The array above is declared without a size, so sizeof can't count it; valid indexes are 0 to
   gamecount - 1. */
extern const int gamecount;

/* ---------------------------------------------------------------------- */
/* Mid-end.                                                               */

enum { CONFIG_SETTINGS = 0, CONFIG_SEED = 1, CONFIG_DESC = 2 };
enum { ID_DEFAULT_PARAMS = 0, ID_DEFAULT_SEED = 1, ID_DEFAULT_DESC = 2 };

midend *midend_new(frontend *fe, const game *ourgame,
                   const drawing_api *drapi, void *drhandle);
void midend_free(midend *me);
const game *midend_which_game(midend *me);
void midend_new_game(midend *me);
/* midend_new_game in three steps, so that the front end can make the
 * puzzle on another thread while the old one stays in play: start copies
 * out what generation needs (null when a description needs none), generate
 * touches nothing but its record, finish puts the puzzle in place of the
 * old one (taking the record). An abandoned record is freed unfinished. */
struct midend_generation;
midend_generation *midend_start_generation(midend *me);
void midend_generate(midend_generation *g);
void midend_finish_generation(midend *me, midend_generation *g);
void midend_free_generation(midend_generation *g);
/* The player abandoned the new puzzle: the parameters go back to what they
 * were before the change that asked for it. */
void midend_abandon_generation(midend *me);
void midend_restart_game(midend *me);
const char *midend_solve(midend *me);
bool midend_process_key(midend *me, int x, int y, int button);
/* Applies a move text as if the game had produced it from input; null on
 * success, else a static message. For tools and tests. */
const char *midend_apply_move(midend *me, const char *move);
void midend_timer(midend *me, float tplus);
void midend_redraw(midend *me);
void midend_force_redraw(midend *me);
void midend_size(midend *me, int *x, int *y, bool user_size);
int midend_tilesize(midend *me);
void midend_stop_anim(midend *me);
void midend_freeze_timer(midend *me, float tprop);
bool midend_wants_statusbar(midend *me);
void midend_supersede_game_desc(midend *me, const char *desc,
                                const char *privdesc);
float *midend_colours(midend *me, int *ncolours);

void midend_set_params(midend *me, game_params *params);
game_params *midend_get_params(midend *me);
int midend_num_presets(midend *me);
void midend_fetch_preset(midend *me, int n, char **name, game_params **params);
int midend_which_preset(midend *me);
/* The rows and the title are separate allocations: release the rows with free_cfg, which knows
   which texts are owned, and the title with sfree. */
config_item *midend_get_config(midend *me, int which, char **wintitle);
const char *midend_set_config(midend *me, int which, config_item *cfg);
const char *midend_game_id(midend *me, const char *id);
char *midend_get_game_id(midend *me);
char *midend_get_random_seed_id(midend *me); /* "params#seed" or null */
char *midend_rewrite_statusbar(midend *me, const char *text);
bool midend_can_format_as_text_now(midend *me);
char *midend_text_format(midend *me);

/* write returns nothing, so a callback that can fail must note the failure in its ctx for the
   caller to check afterwards. */
void midend_serialise(midend *me,
                      void (*write)(void *ctx, const void *buf, int len),
                      void *wctx);
/* read gives only true or false and no count, so a callback that can't supply all len bytes must
   return false. */
const char *midend_deserialise(midend *me,
                               bool (*read)(void *ctx, void *buf, int len),
                               void *rctx);

/* Read-only views of the mid-end's state, for front ends, tools and tests. */
int midend_nstates(midend *me);
int midend_statepos(midend *me);
const game_state *midend_current_state(midend *me);
const game_state *midend_state_at(midend *me, int index); /* 0-based */
int midend_movetype_at(midend *me, int index);              /* 0-based */
const char *midend_move_at(midend *me, int index);          /* 0-based */
float midend_elapsed_seconds(midend *me);
/* Completions by play so far: grows by one each time a move (or its redo)
 * completes the puzzle, as the game reports through game_completed. */
int midend_completions(midend *me);
/* game_completed of every front end calls this: it credits the mid-end
 * whose game is reporting (nothing outside a reported change). */
void midend_report_completion(void);
bool midend_timer_wanted(midend *me);
bool midend_is_animating(midend *me);
bool midend_is_flashing(midend *me);
const char *midend_desc(midend *me);
const char *midend_seed_text(midend *me);
const char *midend_aux(midend *me);
game_ui *midend_ui(midend *me);

enum { NEWGAME = 0, MOVE = 1, SOLVE = 2, RESTART = 3 };

/* ---------------------------------------------------------------------- */
/* Front-end services: every front end (the handheld one, the headless one
 * used by the tools and the tests) defines these. */

void activate_timer(frontend *fe);
void deactivate_timer(frontend *fe);
/* Hands back a heap block and its length, the same pair random_new takes as a seed; the receiver
   releases the block. */
void get_random_seed(void **randseed, int *randseedsize);
void frontend_default_colour(frontend *fe, float *output);
void game_completed(void);
/* Never returns, so callers need no fallback path after it. The attribute lets GCC-compatible
   compilers check the arguments against the format. */
[[noreturn]] void fatal(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
extern int min_digit_to_input;
extern int max_digit_to_input;

/* ---------------------------------------------------------------------- */
/* Memory.                                                                */

void *smalloc(size_t size);
void *srealloc(void *p, size_t size);
void sfree(void *p);
char *dupstr(const char *s);
/* Casts raw memory without running a constructor, so use it only for plain C-style types, and
   release the result with sfree, not delete. */
#define snew(type) ((type *)smalloc(sizeof(type)))
/* number must not be negative: the cast to size_t would turn -1 into an enormous count. */
#define snewn(number, type) ((type *)smalloc((size_t)(number) * sizeof(type)))
/* The block may move, so assign the result back and drop other pointers into the old array. type
   is the element type, not the pointer type. */
#define sresize(array, number, type) \
    ((type *)srealloc((array), (size_t)(number) * sizeof(type)))

/* ---------------------------------------------------------------------- */
/* Small helpers.                                                         */

char *bin2hex(const unsigned char *in, int inlen);
/* outlen counts bytes, so the input needs twice as many digits: "0aff" with outlen 2 gives 0x0a
   and 0xff. */
unsigned char *hex2bin(const char *in, int outlen);
/* Works in place, and its length is in bits, not bytes: a bitmap of 9 bits occupies 2 bytes. */
void obfuscate_bitmap(unsigned char *bmp, int bits, bool decode);
/* Elements are known only by their size and are moved as raw bytes, so they must be plain data. */
void shuffle(void *array, int nelts, int eltsize, random_state *rs);
void draw_rect_outline(drawing *dr, int x, int y, int w, int h, int colour);
void draw_text_outline(drawing *dr, int x, int y, int fonttype, int fontsize,
                       int align, int text_colour, int outline_colour,
                       const char *text);
void game_mkhighlight(frontend *fe, float *ret, int background,
                      int highlight, int lowlight);
void game_mkhighlight_specific(frontend *fe, float *ret, int background,
                               int highlight, int lowlight);
void free_cfg(config_item *cfg);
/* Configuration row builders: each gives one filled row; a text row owns a
 * copy of its text. */
config_item cfg_text(const char *name, const char *value);
/* There is no integer row type, so the number is carried as text: 7 becomes "7" in a C_STRING row,
   and custom_params has to parse it back. */
config_item cfg_int(const char *name, int value);
config_item cfg_choices(const char *name, const char *choices, int index);
config_item cfg_bool(const char *name, bool value);
config_item cfg_end(void);
/* The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), else -1. */
int hexdigit_value(char c);
/* A fresh random seed from the wall clock (seconds and microseconds), in
 * the form get_random_seed hands back; front ends use it. */
void clock_random_seed(void **randseed, int *randseedsize);
/* atoi() without its undefined behaviour on overflow: the leading
 * optionally signed decimal integer, saturated to the int range; 0 when
 * there is none. */
int atoi_sat(const char *s);
void move_cursor(int button, int *x, int *y, int maxw, int maxh, bool wrap);
void pos2c(int w, int h, int pos, int *cx, int *cy);
int c2pos(int w, int h, int cx, int cy);
int c2diff(int w, int h, int cx, int cy, int button);

/* ---------------------------------------------------------------------- */
/* Random numbers and SHA-1.                                              */

struct sha1_context {
    /* Five 32-bit words of running hash, which make up the 20-byte digest. */
    uint32_t h[5];
    unsigned char block[64];
    /* Bytes waiting in block for a full 64: after 100 bytes of input, one block has been processed
       and 36 remain. */
    int blkused;
    /* High and low halves of a 64-bit message length, which SHA-1 needs for its final padding. */
    uint32_t lenhi, lenlo;
};

void SHA_Init(sha1_context *s);
/* May be called repeatedly between SHA_Init and SHA_Final; feeding "ab" and then "c" hashes the
   same as "abc". */
void SHA_Bytes(sha1_context *s, const void *p, int len);
/* output must have room for 20 bytes. */
void SHA_Final(sha1_context *s, unsigned char *output);
void SHA_Simple(const void *p, int len, unsigned char *output);

random_state *random_new(const void *seed, int len);
unsigned long random_bits(random_state *state, int bits);
/* Results lie from 0 to limit - 1, so limit must be at least 1. */
unsigned long random_upto(random_state *state, unsigned long limit);
void random_free(random_state *state);
/* Captures the generator's position as an owned text, so that random_state_decode can carry on the
   same sequence. */
char *random_state_encode(random_state *state);
random_state *random_state_decode(const char *input);

/* ---------------------------------------------------------------------- */
/* Version.                                                               */

extern const char orvanix_version[];

#endif

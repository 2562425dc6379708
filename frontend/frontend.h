/*
 * frontend.h: the handheld front end's shared state and its modules'
 * entry points (loop and input, drawing, menus, game start and save
 * files, music, screenshots and text screens).
 */
#ifndef ORVANIX_FRONTEND_H
#define ORVANIX_FRONTEND_H

#include <cstdio>
#include <sys/time.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include "orvanix.h"

#ifdef __EMSCRIPTEN__
/* The browser build (web.cpp): fonts opened and text drawn so that they
 * reach emscripten's canvas surfaces; screenshots written by hand; saves
 * and settings mirrored into the browser's store. */
TTF_Font *web_open_font(const char *file, int ptsize);
SDL_Surface *web_render_text(TTF_Font *font, const char *text, SDL_Color fg);
/* Emscripten's blit takes the size of the destination rectangle where
 * SDL takes the source's (a rectangle of size 0 drew nothing). */
int web_blit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
/* Locking kept cheap (web.cpp); fills, blits and frees keep it right. */
void web_lock_surface(SDL_Surface *s);
void web_unlock_surface(SDL_Surface *s);
int web_fill(SDL_Surface *dst, SDL_Rect *r, Uint32 colour);
void web_free_surface(SDL_Surface *s);
SDL_bool web_set_clip_rect(SDL_Surface *s, const SDL_Rect *r);
SDL_Surface *web_create_surface(Uint32 flags, int w, int h, int depth, Uint32 rmask,
                                Uint32 gmask, Uint32 bmask, Uint32 amask);
#ifndef ORVANIX_WEB_IMPL
#define TTF_OpenFont web_open_font
#define TTF_RenderUTF8_Blended web_render_text
#undef SDL_BlitSurface
#define SDL_BlitSurface web_blit
#define SDL_FillRect web_fill
#define SDL_FreeSurface web_free_surface
#define SDL_SetClipRect web_set_clip_rect
#define SDL_CreateRGBSurface web_create_surface
#define SDL_NumJoysticks web_num_joysticks
#endif
/* Gamepads connected (emscripten's count includes the browser's empty
 * slots). */
int web_num_joysticks(void);
struct frontend;
void web_start(void);
void web_set_frontend(frontend *fe);
bool web_store_ok(void);
bool web_persist(const char *name);
void web_forget(const char *name);
bool web_save_bmp(SDL_Surface *s, const char *name);
/* Puts pixels written without a lock on the surface's canvas. */
void web_pixels_to_canvas(SDL_Surface *s);
#endif

struct _dictionary_; /* iniparser's dictionary */

struct font_cache_entry {
    TTF_Font *font;
    int type; /* FONT_FIXED or FONT_VARIABLE */
    int size;
};

struct cfg_hit {
    int y;
    int item;
    int nchoices;
};

struct frontend {
    SDL_Color *colours;
    int ncolours;
    int white_colour;
    int background_colour;
    int black_colour;
    int request_w, request_h;
    midend *me;
    int status_w, status_h;
    int timer_active; /* the mid-end wants game ticks */
    struct timeval last_tick; /* time of the last game tick */
    config_item *cfg;
    int cfg_hit_count;
    int area_w, area_h;
    int ox, oy;
    SDL_Surface *surface;
    SDL_Joystick *joystick;
    font_cache_entry *fonts;
    int nfonts;
    int in_menu; /* a menu or the game list is showing */
    SDL_Rect clip;
    char *cfg_title;
    cfg_hit *cfg_hits;
    _dictionary_ *ini;
    char *file_base;
    int preset_offset;
    struct timeval status_time;
    /* The zoomed view: the board drawn larger on a canvas bigger than the
     * screen, of which the screen shows the window at (view_x, view_y).
     * zoomed is the player's choice; canvas is null while the board fits
     * the screen (then ox, oy place it on the screen itself). */
    int zoomed;
    SDL_Surface *canvas;
    int view_x, view_y;
    int fitted_tilesize, zoomed_tilesize;
    /* Bounds of the draw_update rectangles since mark_updates (canvas
     * coordinates; x0 > x1 when none), for following the cursor. */
    int upd_x0, upd_y0, upd_x1, upd_y1;
};

/* Access to the two flags above. */
#define fe_get(field) __atomic_load_n(&(field), __ATOMIC_SEQ_CST)
#define fe_set(field, v) __atomic_store_n(&(field), (v), __ATOMIC_SEQ_CST)

struct button_state {
    int mouse_left, mouse_middle, mouse_right;
    int joy_up, joy_down, joy_left, joy_right;
    int joy_up_right, joy_down_right, joy_up_left, joy_down_left;
    int button_l, button_r, button_a, button_b, button_x, button_y;
    int vol_up, vol_down;
};

struct global_config_t {
    int autosave;
    int always_load_autosave;
    int play_music;
    int screenshots_enabled;
    int screenshots_include_cursor;
    int screenshots_include_statusbar;
    int control_system; /* 0 pointer emulation, 1 cursor keys */
    int track[10];
    int music_volume;
};

/* Screen codes. */
enum {
    SCREEN_GAMELIST = 0,
    SCREEN_GAME = 1,
    SCREEN_MAIN_MENU = 2,
    SCREEN_SAVELOAD = 3,
    SCREEN_CONFIG = 4,
    SCREEN_PRESETS = 5,
    SCREEN_HELP = 6,
    SCREEN_CREDITS = 7,
    SCREEN_MUSIC_CREDITS = 8,
    SCREEN_SETTINGS = 9,
    SCREEN_MUSIC_TRACKS = 10,
    SCREEN_GAME_ACTIONS = 11
};

/* GP2X joystick button numbers. */
enum {
    GP2X_BUTTON_UP = 0,
    GP2X_BUTTON_UPLEFT = 1,
    GP2X_BUTTON_LEFT = 2,
    GP2X_BUTTON_DOWNLEFT = 3,
    GP2X_BUTTON_DOWN = 4,
    GP2X_BUTTON_DOWNRIGHT = 5,
    GP2X_BUTTON_RIGHT = 6,
    GP2X_BUTTON_UPRIGHT = 7,
    GP2X_BUTTON_START = 8,
    GP2X_BUTTON_SELECT = 9,
    GP2X_BUTTON_L = 10,
    GP2X_BUTTON_R = 11,
    GP2X_BUTTON_A = 12,
    GP2X_BUTTON_B = 13,
    GP2X_BUTTON_X = 14,
    GP2X_BUTTON_Y = 15,
    GP2X_BUTTON_VOLUP = 16,
    GP2X_BUTTON_VOLDOWN = 17,
    GP2X_BUTTON_CLICK = 18
};

/* Tick codes (SDL_USEREVENT; the loop makes its ticks itself, tests push
 * them as events), and the music hook's event. */
enum { TIMER_GAME_TICK = 0, TIMER_POINTER_TICK = 1, TIMER_SECOND_TICK = 2,
       MUSIC_FINISHED_EVENT = 3, GENERATION_DONE_EVENT = 4 };

/* ---------------------------------------------------------------------- */
/* Globals.                                                               */

extern SDL_Surface *screen;      /* drawing surface */
extern SDL_Surface *real_screen; /* the 320x240 display picture */
extern int screen_width, screen_height;
extern int current_screen;
extern int current_game_index;
extern int current_save_slot;
extern int savegame_to_delete;
extern int helpfile_showing;
extern int first_run;
extern int respawn_gp2x_menu;
extern int mouse_x, mouse_y;
extern button_state *bs;
extern global_config_t *global_config;
extern game this_game;
extern int STATUSBAR_FONT_SIZE, MENU_FONT_SIZE, HELP_FONT_SIZE,
    KEYBOARD_ICON_FONT_SIZE;
extern const char *orvanix_ver;
extern const char *ver;
extern int *loading_flag;
extern SDL_Surface *loading_screen;
extern SDL_Surface *menu_screen;

/* The games the game list offers: gamelist itself, but a test may show a
 * list of another length. current_game_index indexes it. */
extern const game *const *menu_gamelist;
extern int menu_gamecount;

/* Desktop window: the display picture is shown enlarged by this factor
 * in `display`, the real video surface (== real_screen at scale 1). */
extern int display_scale;
extern SDL_Surface *display;

/* Test hooks; all off in the real program. */
struct sdl_test_hooks_t {
    int no_timers;        /* the loop makes no ticks: they come as events */
    int return_when_idle; /* the loop returns when no event is waiting */
    int no_exit;          /* main returns after start-up instead of looping */
};
extern sdl_test_hooks_t sdl_test_hooks;

/* ---------------------------------------------------------------------- */
/* Start-up, loop and input (sdl.cpp).                                    */

/* Runs start-up and the event loop; returns only under the test hooks. */
frontend *orvanix_main(int argc, char **argv);
void Main_SDL_Loop(frontend *fe);
void sdl_loop_init(frontend *fe);
void sdl_loop_run(frontend *fe);
void sdl_handle_event(frontend *fe, const SDL_Event *ev);
int contain_mouse(frontend *fe);
/* The shoulder buttons held now take part in a chord (a start that skips
 * the saved settings, a game-area screenshot): their release does nothing. */
void shoulders_in_chord(void);
void warp_pointer(int x, int y);
/* The pointer is a real mouse in a window (a desktop), not the handheld's
 * emulated one: it is always shown, and real motion is not contained.
 * -1 until first asked (decided from the video driver); tests set it. */
extern int real_pointer;
bool pointer_is_real(void);
/* Shows the pointer when wanted, and always where it is a real mouse. */
void show_pointer(bool wanted);
void cleanup(frontend *fe);
[[noreturn]] void cleanup_and_exit(frontend *fe, int status);
/* Everything cleanup_and_exit releases, without leaving the process. */
void sdl_shutdown(frontend *fe);
void game_quit(void);
/* Desktop keys: the handheld button a key stands for, or -1. */
int key_to_button(SDLKey key);
/* Joystick buttons as the device numbers them: the handheld button each
 * stands for (GP2X_BUTTON_*), or -1 for none. The console's own numbers
 * by default; the global settings file's [Joystick] section (button<N> =
 * <handheld button>) overrides them for devices that number otherwise. */
enum { JOYSTICK_MAP_SIZE = 32 };
extern int joystick_button_map[JOYSTICK_MAP_SIZE];
int joystick_to_button(int device_button);
void reset_joystick_map(void);
void load_joystick_map(_dictionary_ *d);
/* Window scale from ORVANIX_SCALE or the display size. */
int choose_display_scale(const char *env, int display_w, int display_h);

/* ---------------------------------------------------------------------- */
/* Drawing (sdl_draw.cpp).                                                */

extern const drawing_api sdl_drawing;

void sdl_draw_text(void *handle, int x, int y, int fonttype, int fontsize,
                   int align, int colour, const char *text);
void sdl_draw_rect(void *handle, int x, int y, int w, int h, int colour);
void sdl_draw_line(void *handle, int x1, int y1, int x2, int y2, int colour);
void sdl_draw_poly(void *handle, const int *coords, int npoints,
                   int fillcolour, int outlinecolour);
void sdl_draw_circle(void *handle, int cx, int cy, int radius, int fillcolour,
                     int outlinecolour);
void sdl_draw_update(void *handle, int x, int y, int w, int h);
void sdl_clip(void *handle, int x, int y, int w, int h);
void sdl_unclip(void *handle);
void sdl_start_draw(void *handle);
void sdl_end_draw(void *handle);
void sdl_status_bar(void *handle, const char *text);
blitter *sdl_blitter_new(void *handle, int w, int h);
void sdl_blitter_free(void *handle, blitter *bl);
void sdl_blitter_save(void *handle, blitter *bl, int x, int y);
void sdl_blitter_load(void *handle, blitter *bl, int x, int y);

void sdl_actual_draw_text(frontend *fe, int x, int y, int fonttype,
                          int fontsize, int align, int colour,
                          const char *text);
int find_and_cache_font(frontend *fe, int fonttype, int size);
void clear_statusbar(frontend *fe);
/* The status text in front: the short message while one is up, else the
 * game's line when it is on screen (for showing it again after a full
 * redraw). */
const char *last_status_text(void);
/* The game's own status line arrives through the drawing table here
 * (sdl_status_bar is for the front end's short messages, which fade). It
 * is shown at once and stays until the game changes it; a message goes on
 * the line below it. */
void sdl_game_status_bar(void *handle, const char *text);
const char *game_status_text(void);
/* A short message (not the game's line) is on screen. */
bool status_message_showing(frontend *fe);
/* Draws the game's line, when the game is showing and has one. */
void show_game_status(frontend *fe);
/* A new game starts with no line of its own. */
void forget_game_status(void);
/* Clears the short message on screen and uncovers the game's line. */
void fade_status_message(frontend *fe);
/* Takes the short message away, leaving the game's line. */
void drop_status_message(frontend *fe);
/* A copy of the drawing surface with the status text taken out again. */
SDL_Surface *surface_without_status(frontend *fe);
/* Palette from the running game's colours. */
void build_game_palette(frontend *fe);
/* The fixed three-entry palette of the game list. */
void set_gamelist_palette(frontend *fe);
void free_font_cache(frontend *fe);
/* Clip to the whole drawing surface, or to the game area. */
void clip_to_screen(frontend *fe);
void clip_to_game_area(frontend *fe);
/* Fill the whole drawing surface with a palette colour. */
void fill_screen(frontend *fe, int colour);
/* The play clock of the puzzle on screen: running while the game shows,
 * from zero again for each new puzzle. */
void play_clock_update(frontend *fe, bool running);
/* "Solved in M:SS" (H:MM:SS past an hour) for a play time in seconds. */
void completion_message(char *buf, size_t size, double seconds);
/* Put a rectangle of the display picture on the real display. */
void present_rect(int x, int y, int w, int h);
void lock_surface(SDL_Surface *s);
void unlock_surface(SDL_Surface *s);

/* ---------------------------------------------------------------------- */
/* Menus (menu.cpp).                                                      */

void draw_menu(frontend *fe, int code);
void menu_loop(frontend *fe);
void redraw_gamelist_menu(frontend *fe);
char *get_game_preview_data(frontend *fe, int index);
void menu_click(frontend *fe, int line, int x, int y, int button);
/* The game the list selects at the first touch: the last one played. */
int first_game_choice(void);

/* ---------------------------------------------------------------------- */
/* Game actions (actions.cpp): what a game does on keys that no button
 * sends, offered by name in the pause menu.                              */

struct game_action {
    const char *name; /* as the menu and the help texts name it */
    int key;          /* the key code sent to the game */
    bool at_cursor;   /* acts at the keyboard cursor: cursor mode only */
};
/* Every action of a game (n set to their number; null when none). */
const game_action *game_actions_for(const game *g, int *n);
/* The actions the menu offers in a control system: their number, the
 * first `max` of them stored in `out`. */
int offered_game_actions(const game *g, bool cursor_keys, const game_action **out,
                         int max);
/* A desktop letter key that no button takes: the action key it stands
 * for in this game, or 0. */
int desktop_action_key(const game *g, int letter);
/* The key Y sends in cursor mode in place of a middle press at the
 * hidden pointer, or 0 when the press serves. */
int cursor_mode_middle_key(const game *g);
/* Sends an action's key to the running game, at the pointer. */
void send_game_action(frontend *fe, int key);

/* ---------------------------------------------------------------------- */
/* Starting games and save files (game.cpp).                              */

void start_game(frontend *fe, int index, int skip_settings);
/* Starts a given record (start_game of a gamelist entry uses it). */
void start_game_record(frontend *fe, const game *g, int skip_settings);
char *sanitise_game_name(const char *identifier);
/* Offers the screen to the mid-end and centres the game area. */
void compute_game_area(frontend *fe);
/* Shows the game afresh after its area or position changed. */
void show_game_afresh(frontend *fe);
/* The zoomed view offers the mid-end the screen enlarged this many times. */
enum { ZOOM_FACTOR = 2 };
/* Switches between the whole board and the zoomed view, remembering the
 * choice for the game. */
void toggle_zoom(frontend *fe);
/* Moves the zoomed view by (dx, dy) canvas pixels, kept on the canvas;
 * true when it moved (the screen then shows the new window). */
bool pan_view(frontend *fe, int dx, int dy);
/* Pans so that a rectangle of the canvas is on screen, `margin` pixels in
 * from the edges where the canvas allows; true when the view moved. */
bool reveal_canvas_rect(frontend *fe, int x0, int y0, int x1, int y1, int margin);
/* Starts collecting draw_update bounds afresh. */
void mark_updates(frontend *fe);
/* Puts the visible window of the canvas on the screen. */
void show_view(frontend *fe);
/* A copy of the zoomed view's canvas (null without one). */
SDL_Surface *copy_of_canvas(frontend *fe);
/* Frees the canvas (the view goes back to the screen). */
void drop_canvas(frontend *fe);
/* False when the player abandoned the new puzzle (the old one stays). */
bool regenerate_game(frontend *fe);
char *save_game(frontend *fe, int slot);
void load_game(frontend *fe, int slot);
int savefile_exists(const char *base, int slot);
char *autosave_game(frontend *fe);
bool load_autosave_game(frontend *fe);
int autosave_exists(const char *base);
/* Leaves the game for the game list, autosaving first when that is on. */
void leave_for_game_list(frontend *fe);
void delete_savegame(frontend *fe, int slot);
void delete_autosave_game(frontend *fe);
/* Leave the 640x480 mode for the 320x240 display. */
void leave_large_screen(frontend *fe);

/* ---------------------------------------------------------------------- */
/* Settings files, and writing any file safely (settings.cpp).            */

/* Writes a file whole or not at all: `fill` writes a temporary file
 * beside it, which replaces the old one only once complete. */
bool write_file_atomically(const char *name, void (*fill)(FILE *f, void *ctx),
                           void *ctx);
/* Opens a regular file for reading without ever waiting (a FIFO or a device
 * under a file's name is refused, as is a directory); null when there is
 * none. */
FILE *open_regular_file(const char *name);
bool regular_file_readable(const char *name);
/* The game's settings file applied to its configuration (1), or nothing
 * there or refused (0). */
int apply_config_from_INI(frontend *fe);
/* The same, then a new puzzle: 1 made, 2 abandoned by the player, 0 no
 * settings applied. */
int load_config_from_INI(frontend *fe);
int save_config_to_INI(frontend *fe);
/* The zoom flag kept in the game's settings file. */
int load_zoom_setting(frontend *fe);
int save_zoom_setting(frontend *fe);
/* Applies the configuration rows and saves them as the game's defaults,
 * showing the outcome. */
void save_config_as_defaults(frontend *fe);
void load_global_config_from_INI(void);
/* music 1 writes the music keys (volume, tracks); 0 writes every global
 * setting, the music keys included. */
int save_global_config_to_INI(int music);
/* The game last started from the list (index, or -1), kept in the global
 * settings file so the list starts on it next time. */
extern int last_game_played;
void remember_last_game(int index);
void free_game_settings(frontend *fe);
/* Rows again from the mid-end's current settings. */
void refresh_config_rows(frontend *fe);
/* Choices of a choices row (separator first, empty pieces skipped). */
int config_choice_count(const char *choices);
char *config_choice_text(const char *choices, int index); /* null if none */

/* ---------------------------------------------------------------------- */
/* Music (music.cpp).                                                     */

/* Main thread only: the loaded music (or null), the track playing (0 for
 * none), and a flag raised whenever the track changes or music stops
 * (the one-second tick redraws the music-tracks screen for it). */
extern Mix_Music *music;
extern unsigned current_music_track;
extern int music_track_changed;

void initialise_audio(void);
void close_audio(void);
/* The file name (without directory) of track n (1-10), a new string; null
 * when the track has no file. */
char *get_music_filename(unsigned n);
/* Plays track n once, switching music on even when it has no file. */
void play_music_track(unsigned n);
/* Plays the next enabled track that has a file, else the first enabled. */
void play_next_track(void);
/* The mixer's finished hook (audio thread): posts MUSIC_FINISHED_EVENT. */
void background_music_callback(void);
/* The main loop's answer to MUSIC_FINISHED_EVENT. */
void music_finished_event(const SDL_UserEvent *ev);
/* The lowest enabled track, or music off when none is enabled. */
void play_first_enabled_track(void);
/* Fades out and releases the music playing, if any. */
void stop_music(void);
/* Applies global_config->music_volume to the music. */
void apply_music_volume(void);
/* Volume + delta, kept within 0-128, applied at once. */
void change_music_volume(int delta);

/* ---------------------------------------------------------------------- */
/* Screenshots, text screens, loading screen (screen.cpp).                */

void take_screenshot(frontend *fe);
int show_file_on_screen(frontend *fe, const char *path);
void start_loading_animation(frontend *fe);

/* ---------------------------------------------------------------------- */
/* New puzzles on a thread of their own (generate.cpp).                   */

/* midend_new_game, with the loop answering meanwhile: false when the
 * player abandoned it (the mid-end is as it was). */
bool generate_new_game(frontend *fe);
/* The loop's answer to GENERATION_DONE_EVENT of an abandoned puzzle. */
void generation_event(const SDL_UserEvent *ev);
/* The digit range the game in play announced is the one to keep. */
void keep_digit_range(void);
/* A generation is still running. */
bool generation_running(void);
/* Releases the abandoned generations that have ended. */
void reap_generations(void);
/* Scale a surface by an integer factor or by one half, smoothing. */
SDL_Surface *zoom_surface(SDL_Surface *src, double factor);

#endif

/*
 * sdl.cpp: the handheld front end's entry point, its single event loop,
 * the timers, the button and pointer handling, and the services the
 * framework calls back into the front end.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include <SDL_image.h>

#include "fastevents.h"
#include "frontend.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#ifndef SDL_INIT_EVENTTHREAD
#define SDL_INIT_EVENTTHREAD 0 /* emscripten's SDL has no event thread */
#endif

#ifndef ORVANIX_REVISION
// Stands in when the build defines no revision.
#define ORVANIX_REVISION "unknown"
#endif

// These three may be the same surface. display is the window, real_screen the 320 by 240 picture
// (the window itself at scale 1), and screen the drawing surface, which differs from real_screen
// only in large-screen mode. sdl_shutdown compares them so that none is freed twice.
SDL_Surface *screen = nullptr;
SDL_Surface *real_screen = nullptr;
SDL_Surface *display = nullptr;
// Window pixels per picture pixel, 1 to 4. Incoming mouse positions are divided by it and outgoing
// ones multiplied.
int display_scale = 1;
int screen_width = 320, screen_height = 240;
int current_screen = SCREEN_GAMELIST;
// Negative while no game is chosen; the first UP, DOWN or START on the game list then picks
// first_game_choice().
int current_game_index = -1;
// Runs from 0 to 9 and wraps at both ends in shoulder_alone.
int current_save_slot = 0;
int savegame_to_delete = -1;
int helpfile_showing = 0;
int first_run = 1;
// Read by game_quit at exit. Any command line argument clears it, as does refuse_text_mode.
int respawn_gp2x_menu = 1;
// Pointer position after the window scale is divided out. On the large screen one step here is two
// screen pixels, hence the factor k of 2 in the functions below.
int mouse_x = 0, mouse_y = 0;
button_state *bs = nullptr;
global_config_t *global_config = nullptr;
game this_game;
int STATUSBAR_FONT_SIZE = 8, MENU_FONT_SIZE = 12, HELP_FONT_SIZE = 10,
    KEYBOARD_ICON_FONT_SIZE = 17;
const char *orvanix_ver = orvanix_version;
const char *ver = ORVANIX_REVISION;
// Allocated by orvanix_main before anything reads it, and freed by sdl_shutdown. Nonzero once the
// loading picture has been drawn.
int *loading_flag = nullptr;
SDL_Surface *loading_screen = nullptr;
sdl_test_hooks_t sdl_test_hooks = {0, 0, 0};

/* The loop's periodic ticks, in milliseconds. */
#define GAME_TICK_MS 50
#define POINTER_TICK_MS 25
#define SECOND_TICK_MS 1000

// Bounds for digit entry, compared as unsigned numbers. The initial -1 becomes the largest
// unsigned value, so no digit counts as too high until a real maximum is set.
int min_digit_to_input = 0;
int max_digit_to_input = -1;

/* Loop-local state: lives as long as the loop. */
static struct {
    int digit;         /* value offered by digit entry */
    int accel;         /* pointer acceleration counter */
    int start_holdoff; /* START presses ignored while above zero */
    /* L, R and the volume buttons act alone only on release, and only when
     * they took no part in a chord while held (L+R, L+volume, both
     * volume buttons, L or R with START or the screenshot). */
    int chord_l, chord_r, chord_vol_up, chord_vol_down;
    int y_sent_key; /* Y sent the game's key, not a middle press */
} loop;

#define GAMEMENU_PATH "/usr/gp2x"
#define GAMEMENU_PROGRAM "/usr/gp2x/gp2xmenu"

/* ---------------------------------------------------------------------- */
/* Services for the framework.                                            */

/* When each of the loop's periodic ticks is next due (SDL_GetTicks). */
static struct {
    // The game time means something only while fe->timer_active is set; activate_timer renews it
    // at each start.
    Uint32 game, pointer, second;
} due;

static void set_last_tick_now(frontend *fe)
{
    // Base from which game_tick measures the next elapsed time.
    gettimeofday(&fe->last_tick, nullptr);
}

/* The game tick is only a flag and a due time: the loop makes the ticks
 * (see run_due_ticks), so starting and stopping it at every animation
 * creates and frees nothing. */
void activate_timer(frontend *fe)
{
    // A repeated start must not push the due time back: a caller that asks again at every move
    // would otherwise keep delaying the tick.
    if (!fe || fe_get(fe->timer_active))
        return;
    fe_set(fe->timer_active, 1);
    due.game = SDL_GetTicks() + GAME_TICK_MS;
    // Without this the first tick would report all the time since the timer last ran as elapsed.
    set_last_tick_now(fe);
}

void deactivate_timer(frontend *fe)
{
    if (!fe)
        return;
    // The old due time stays behind, which is why the loop looks at it only while this flag is
    // set.
    fe_set(fe->timer_active, 0);
}

void get_random_seed(void **randseed, int *randseedsize)
{
    clock_random_seed(randseed, randseedsize);
}

void frontend_default_colour(frontend *fe, float *output)
{
    (void)fe;
    // The same value in red, green and blue gives a light grey.
    output[0] = output[1] = output[2] = 0.75F;
}

void game_completed(void)
{
    midend_report_completion();
}

// Does not return. Text beyond 2047 characters is cut off. Leaving through std::exit runs the
// handlers registered so far by orvanix_main, game_quit among them.
void fatal(const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    std::printf("Fatal error: %s\n", buf);
    std::fflush(stdout);
    std::exit(1);
}

/* ---------------------------------------------------------------------- */
/* Desktop window and keys.                                               */

int choose_display_scale(const char *env, int display_w, int display_h)
{
    // A valid setting wins even if the window will not fit the display; an unset or empty one
    // falls through to the automatic choice.
    if (env && *env) {
        char *end = nullptr;
        long v = std::strtol(env, &end, 10);
        // The whole string must be a number from 1 to 4: "3" is taken, while "3x", "0" and "5" are
        // reported and ignored.
        if (end && *end == '\0' && v >= 1 && v <= 4)
            return (int)v;
        std::printf("Ignoring ORVANIX_SCALE=%s (use 1 to 4).\n", env);
    }
    // Finds the largest scale that fits. On 1280 by 720, scale 4 needs 960 lines and is dropped,
    // and 3 needs exactly 960 by 720 and stays. An unknown display size, passed as 0 by 0, ends at
    // 1.
    int s = 4;
    while (s > 1 && (320 * s > display_w || 240 * s > display_h))
        s--;
    return s;
}

// Maps desktop keys onto the handheld's buttons, so that both kinds of input share button_down and
// button_up. The keypad digits follow their compass positions, with 5 as the stick's click. A key
// without a button gives -1, which the event handler ignores.
int key_to_button(SDLKey key)
{
    switch (key) {
    case SDLK_UP: case SDLK_KP8: return GP2X_BUTTON_UP;
    case SDLK_DOWN: case SDLK_KP2: return GP2X_BUTTON_DOWN;
    case SDLK_LEFT: case SDLK_KP4: return GP2X_BUTTON_LEFT;
    case SDLK_RIGHT: case SDLK_KP6: return GP2X_BUTTON_RIGHT;
    case SDLK_KP7: case SDLK_HOME: return GP2X_BUTTON_UPLEFT;
    case SDLK_KP9: case SDLK_PAGEUP: return GP2X_BUTTON_UPRIGHT;
    case SDLK_KP1: case SDLK_END: return GP2X_BUTTON_DOWNLEFT;
    case SDLK_KP3: case SDLK_PAGEDOWN: return GP2X_BUTTON_DOWNRIGHT;
    case SDLK_RETURN: case SDLK_KP_ENTER: return GP2X_BUTTON_START;
    case SDLK_BACKSPACE: return GP2X_BUTTON_SELECT;
    case SDLK_a: return GP2X_BUTTON_A;
    case SDLK_b: return GP2X_BUTTON_B;
    case SDLK_x: return GP2X_BUTTON_X;
    case SDLK_y: return GP2X_BUTTON_Y;
    case SDLK_l: return GP2X_BUTTON_L;
    case SDLK_r: return GP2X_BUTTON_R;
    case SDLK_EQUALS: case SDLK_PLUS: case SDLK_KP_PLUS: return GP2X_BUTTON_VOLUP;
    case SDLK_MINUS: case SDLK_KP_MINUS: return GP2X_BUTTON_VOLDOWN;
    case SDLK_F12: case SDLK_KP5: return GP2X_BUTTON_CLICK;
    default: return -1;
    }
}

/* ---------------------------------------------------------------------- */
/* Pointer.                                                               */

static inline bool large_screen(void)
{
    return screen != real_screen;
}

void warp_pointer(int x, int y)
{
    // Adding half the scale aims at the middle of the enlarged pixel. At scale 4, x 10 becomes 42,
    // and dividing by 4 in sdl_handle_event gives 10 again.
    SDL_WarpMouse((Uint16)(x * display_scale + display_scale / 2),
                  (Uint16)(y * display_scale + display_scale / 2));
}

// Cached answer of pointer_is_real: -1 not asked yet, 0 no, 1 yes.
int real_pointer = -1;

bool pointer_is_real(void)
{
#ifdef __EMSCRIPTEN__
    /* The page's own mouse (or finger) is the pointer. */
    if (real_pointer < 0)
        real_pointer = 1;
#endif
    if (real_pointer < 0) {
        /* Drivers that show the program in a window of a desktop, where
         * the system's own mouse is the pointer. */
        static const char *const windowed[] = {"x11", "dga", "quartz", "windib",
                                               "directx", "toolbox", "bwindow",
                                               "photon", "cgx"};
        char name[32];
        real_pointer = 0;
        if (SDL_VideoDriverName(name, sizeof(name)))
            for (const char *w : windowed)
                if (!std::strcmp(name, w))
                    real_pointer = 1;
    }
    return real_pointer == 1;
}

void show_pointer(bool wanted)
{
    // On a desktop a request to hide the pointer has no effect, because the cursor there is the
    // user's own.
    SDL_ShowCursor(wanted || pointer_is_real() ? SDL_ENABLE : SDL_DISABLE);
}

int contain_mouse(frontend *fe)
{
    int ox = mouse_x, oy = mouse_y;
    if (current_screen == SCREEN_GAME) {
        /* The part of the board on screen (all of it but in the zoomed
         * view). */
        int left = fe->ox - fe->view_x, right = left + fe->area_w - 1;
        int top = fe->oy - fe->view_y, bottom = top + fe->area_h - 1;
        if (fe->canvas) {
            left = left < 0 ? 0 : left;
            top = top < 0 ? 0 : top;
            right = right > screen_width - 1 ? screen_width - 1 : right;
            bottom = bottom > screen_height - 1 ? screen_height - 1 : bottom;
        }
        int k = large_screen() ? 2 : 1;
        if (mouse_x * k < left)
            mouse_x = left / k;
        if (mouse_x * k > right)
            mouse_x = right / k;
        if (mouse_y * k < top)
            mouse_y = top / k;
        if (mouse_y * k > bottom)
            mouse_y = bottom / k;
    } else {
        int maxx = large_screen() ? 319 : screen_width - 1;
        int maxy = large_screen() ? (screen_height - 1) / 2 : screen_height - 1;
        if (mouse_x < 0)
            mouse_x = 0;
        if (mouse_x > maxx)
            mouse_x = maxx;
        if (mouse_y < 0)
            mouse_y = 0;
        if (mouse_y > maxy)
            mouse_y = maxy;
    }
    return mouse_x != ox || mouse_y != oy;
}

/* Pushes a pointer button event at the pointer, handled like a real one. */
static void push_pointer_button(int button, bool pressed)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.which = 0;
    ev.button.button = (Uint8)button;
    ev.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    // Scaled up to window pixels because sdl_handle_event divides by the same factor when the
    // event comes back from the queue.
    ev.button.x = (Uint16)(mouse_x * display_scale);
    ev.button.y = (Uint16)(mouse_y * display_scale);
    FE_PushEvent(&ev);
}

/* ---------------------------------------------------------------------- */
/* Play time and completion.                                              */

/* Time spent on the game screen with the puzzle now running: it stands
 * still under the menus and starts again with every new puzzle (a restart
 * keeps it: the puzzle is the same). */
static struct {
    const midend *me;
    std::string desc;
    double banked;
    struct timeval since;
    bool running;
} play_clock;

static double seconds_since(const struct timeval &t)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return (double)(now.tv_sec - t.tv_sec) + (double)(now.tv_usec - t.tv_usec) * 1e-6;
}

void play_clock_update(frontend *fe, bool running)
{
    const char *desc = fe->me && midend_desc(fe->me) ? midend_desc(fe->me) : "";
    if (play_clock.me != fe->me || play_clock.desc != desc) {
        play_clock.me = fe->me;
        play_clock.desc = desc;
        play_clock.banked = 0.0;
        play_clock.running = false;
    }
    if (play_clock.running)
        play_clock.banked += seconds_since(play_clock.since);
    play_clock.running = running && fe->me;
    gettimeofday(&play_clock.since, nullptr);
}

static double play_seconds(frontend *fe)
{
    if (midend_which_game(fe->me)->is_timed)
        return midend_elapsed_seconds(fe->me); /* the clock the game shows */
    play_clock_update(fe, play_clock.running);
    return play_clock.banked;
}

void completion_message(char *buf, size_t size, double seconds)
{
    long t = seconds > 0 ? (long)seconds : 0;
    if (t >= 3600)
        std::snprintf(buf, size, "Solved in %ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(buf, size, "Solved in %ld:%02ld", t / 60, t % 60);
}

/* Any key code for the game; a request to quit shows the game list. A
 * move that completes the puzzle says so plainly: many games have no
 * status line, and a flash is easily missed. */
static void send_key(frontend *fe, int x, int y, int code)
{
    if (!fe->me)
        return;
    int completions = midend_completions(fe->me);
    mark_updates(fe);
    if (!midend_process_key(fe->me, x, y, code)) {
        draw_menu(fe, SCREEN_GAMELIST);
        return;
    }
    if (midend_completions(fe->me) != completions && current_screen == SCREEN_GAME) {
        char buf[64];
        completion_message(buf, sizeof(buf), play_seconds(fe));
        sdl_status_bar(fe, buf);
    }
    play_clock_update(fe, current_screen == SCREEN_GAME);
    /* The zoomed view follows the cursor: what a cursor key redrew (the
     * cell left and the cell reached) comes on screen. */
    int plain = code & ~KEYMOD_KEYPAD;
    bool cursor_key = IS_CURSOR_MOVE(code) ||
                      ((code & KEYMOD_KEYPAD) && plain >= '1' && plain <= '9' && plain != '5');
    if (fe->canvas && cursor_key && current_screen == SCREEN_GAME &&
        reveal_canvas_rect(fe, fe->upd_x0, fe->upd_y0, fe->upd_x1, fe->upd_y1, 8)) {
        contain_mouse(fe);
    }
}

/* A point of the drawing surface in the game's coordinates, through the
 * zoomed view's window when there is one. */
static int board_x(frontend *fe, int x)
{
    return x + fe->view_x - fe->ox;
}

static int board_y(frontend *fe, int y)
{
    return y + fe->view_y - fe->oy;
}

static void game_pointer(int *x, int *y)
{
    // Converts the pointer to screen pixels, still measured from the screen's corner; callers
    // subtract fe->ox and fe->oy themselves.
    int k = large_screen() ? 2 : 1;
    *x = mouse_x * k;
    *y = mouse_y * k;
}

/* Keys act where the game's cursor is; the few that look at a position
 * get the pointer's. */
void send_game_action(frontend *fe, int key)
{
    int x, y;
    game_pointer(&x, &y);
    send_key(fe, x - fe->ox, y - fe->oy, key);
}

/* ---------------------------------------------------------------------- */
/* Buttons.                                                               */

/* The zoomed view is showing, in the game. */
static bool zoom_active(frontend *fe)
{
    return fe->canvas && current_screen == SCREEN_GAME && !fe_get(fe->in_menu);
}

/* A shoulder held in the zoomed view: the stick pans the view. */
static bool panning(frontend *fe)
{
    return zoom_active(fe) && (bs->button_l || bs->button_r);
}

static bool cursor_mode(void)
{
    // While this holds, the direction buttons send cursor keys to the game and A and B select;
    // otherwise A and B act as mouse clicks.
    return global_config->control_system == 1 && current_screen == SCREEN_GAME;
}

static bool in_game(void)
{
    return current_screen == SCREEN_GAME;
}

static bool in_menus(void)
{
    // Relies on the order of the SCREEN_ constants: those from SCREEN_MAIN_MENU upwards count as
    // menus, so a new screen's value decides what the volume chord does there.
    return current_screen >= SCREEN_MAIN_MENU;
}

static void show_status(frontend *fe, const char *text)
{
    sdl_status_bar(fe, text);
}

// Takes over the text and frees it after showing it, so the caller must not use it again. Meant
// for allocated messages such as those from save_game and autosave_game; a string literal must go
// to show_status.
static void show_owned_status(frontend *fe, char *text)
{
    sdl_status_bar(fe, text);
    sfree(text);
}

// Sets the index without a range check; the callers do the wrapping.
static void select_game(frontend *fe, int index)
{
    current_game_index = index;
    redraw_gamelist_menu(fe);
}

// Shows the reason itself when it returns false, so callers simply do nothing more.
static bool digit_entry_game(frontend *fe)
{
    if (fe->me && (this_game.flags & REQUIRE_NUMPAD))
        return true;
    show_status(fe, "Digit entry not supported in this game.");
    return false;
}

static void announce_digit(frontend *fe)
{
    char buf[64];
    unsigned v = (unsigned)loop.digit;
    // Values from 10 to 35 stand for letters, for puzzles with more than nine symbols: 10 is shown
    // as A, 12 as C and 35 as Z.
    if (v >= 10 && v <= 35)
        std::snprintf(buf, sizeof(buf), "Press X to enter a '%c'", 'A' + (int)(v - 10));
    else
        std::snprintf(buf, sizeof(buf), "Press X to enter a '%u'", v);
    show_status(fe, buf);
}

static void digit_previous(frontend *fe)
{
    unsigned v = (unsigned)loop.digit;
    // With bounds 1 to 9, 5 goes to 4 and 1 wraps to 9. A value left above the range, say 12 after
    // the bounds have shrunk, also goes to 9.
    if (v > (unsigned)min_digit_to_input)
        loop.digit = v > (unsigned)max_digit_to_input ? max_digit_to_input
                                                      : loop.digit - 1;
    else
        loop.digit = max_digit_to_input;
    announce_digit(fe);
}

static void digit_next(frontend *fe)
{
    int v = loop.digit + 1;
    // With bounds 1 to 9, 9 becomes 10 and wraps to 1. A value still below the minimum is lifted
    // to it as well.
    if ((unsigned)v > (unsigned)max_digit_to_input ||
        (unsigned)v < (unsigned)min_digit_to_input)
        v = min_digit_to_input;
    loop.digit = v;
    announce_digit(fe);
}

static void digit_enter(frontend *fe)
{
    unsigned v = (unsigned)loop.digit;
    // The bounds can change while loop.digit keeps its value, so one that is now too high is not
    // sent.
    if (v > (unsigned)max_digit_to_input)
        return;
    // 12 is sent as the letter c, while 7 is sent as the character 7 with the keypad flag.
    int code = (v >= 10 && v <= 35) ? 'a' + (int)(v - 10)
                                    : (('0' + (int)v) | KEYMOD_KEYPAD);
    send_key(fe, 0, 0, code);
}

static void solve_game(frontend *fe)
{
    if (!fe->me)
        return;
    show_status(fe, "Solving...");
    // A null result means success; otherwise it is the reason no solution could be given, which is
    // shown in place of "Solved."
    const char *msg = midend_solve(fe->me);
    show_status(fe, msg ? msg : "Solved.");
}

/* L or R pressed and released alone. */
static void shoulder_alone(frontend *fe, bool is_l)
{
    // In a game L steps the offered digit down and R up. On the main menu they step the save slot
    // instead, where adding 9 modulo 10 is a step back without going negative: slot 0 becomes 9.
    if (in_game()) {
        if (digit_entry_game(fe))
            (is_l ? digit_previous : digit_next)(fe);
    } else if (current_screen == SCREEN_MAIN_MENU) {
        current_save_slot = is_l ? (current_save_slot + 9) % 10
                                 : (current_save_slot + 1) % 10;
        char buf[40];
        std::snprintf(buf, sizeof(buf), "Saveslot %u selected",
                      (unsigned)current_save_slot);
        show_status(fe, buf);
    }
}

/* A volume button pressed and released alone: the music volume. */
static void volume_alone(frontend *fe, bool up)
{
    // The change is made before the redraws, so that the screen and the message below both use the
    // new volume.
    change_music_volume(up ? 10 : -10);
    if (current_screen == SCREEN_MUSIC_TRACKS)
        draw_menu(fe, SCREEN_MUSIC_TRACKS); /* it shows the volume too */
    else if (current_screen == SCREEN_GAMELIST && current_game_index >= 0)
        redraw_gamelist_menu(fe); /* the list keeps no box to erase */
    char buf[40];
    std::snprintf(buf, sizeof(buf), "Music volume %u",
                  (unsigned)global_config->music_volume);
    show_status(fe, buf);
}

void shoulders_in_chord(void)
{
    // Marks the shoulders held now as used, so that letting go of them later does not also step a
    // digit or a save slot. START and the screenshot button call this before they act.
    if (bs->button_l)
        loop.chord_l = 1;
    if (bs->button_r)
        loop.chord_r = 1;
}

/* L and R together: autosave when wanted, then the game list. */
static void shoulder_combination(frontend *fe)
{
    if (current_screen == SCREEN_GAMELIST)
        return;
    leave_for_game_list(fe);
}

static void diagonal(frontend *fe, int *flag, int straight1, int straight2,
                     char key)
{
    *flag = 1;
    if (cursor_mode() && !panning(fe) && !straight1 && !straight2)
        send_key(fe, 0, 0, key | KEYMOD_KEYPAD);
}

static void button_down(frontend *fe, int button)
{
    switch (button) {
    case GP2X_BUTTON_UP:
        bs->joy_up = 1;
        if (current_screen == SCREEN_GAMELIST)
            select_game(fe, current_game_index <= 0
                                ? (current_game_index < 0 ? first_game_choice() : menu_gamecount - 1)
                                : current_game_index - 1);
        else if (cursor_mode() && !panning(fe))
            send_key(fe, 0, 0, CURSOR_UP);
        break;
    case GP2X_BUTTON_DOWN:
        bs->joy_down = 1;
        if (current_screen == SCREEN_GAMELIST)
            select_game(fe, current_game_index < 0 ? first_game_choice()
                            : current_game_index >= menu_gamecount - 1 ? 0
                                                                       : current_game_index + 1);
        else if (cursor_mode() && !panning(fe))
            send_key(fe, 0, 0, CURSOR_DOWN);
        break;
    case GP2X_BUTTON_LEFT:
        bs->joy_left = 1;
        if (cursor_mode() && !panning(fe))
            send_key(fe, 0, 0, CURSOR_LEFT);
        break;
    case GP2X_BUTTON_RIGHT:
        bs->joy_right = 1;
        if (cursor_mode() && !panning(fe))
            send_key(fe, 0, 0, CURSOR_RIGHT);
        break;
    case GP2X_BUTTON_UPLEFT:
        diagonal(fe, &bs->joy_up_left, bs->joy_up, bs->joy_left, '7');
        break;
    case GP2X_BUTTON_DOWNLEFT:
        diagonal(fe, &bs->joy_down_left, bs->joy_down, bs->joy_left, '1');
        break;
    case GP2X_BUTTON_DOWNRIGHT:
        diagonal(fe, &bs->joy_down_right, bs->joy_down, bs->joy_right, '3');
        break;
    case GP2X_BUTTON_UPRIGHT:
        diagonal(fe, &bs->joy_up_right, bs->joy_up, bs->joy_right, '9');
        break;
    case GP2X_BUTTON_START:
        if (loop.start_holdoff > 0)
            break;
        if (current_screen == SCREEN_GAMELIST) {
            if (current_game_index < 0) {
                select_game(fe, first_game_choice());
            } else {
                shoulders_in_chord();
                start_game(fe, current_game_index,
                           bs->button_l || bs->button_r);
                loop.start_holdoff = 1;
            }
        } else if (in_game()) {
            draw_menu(fe, SCREEN_MAIN_MENU);
        } else {
            draw_menu(fe, SCREEN_GAME);
            show_status(fe, "Resumed.");
        }
        break;
    case GP2X_BUTTON_SELECT:
        if (current_screen == SCREEN_GAMELIST) {
            clear_statusbar(fe);
            show_status(fe, "Quitting...");
            cleanup_and_exit(fe, 0);
        } else if (in_game()) {
            show_status(fe, "Restarting game...");
            midend_restart_game(fe->me);
            midend_force_redraw(fe->me);
            show_status(fe, "Restarted game.");
        } else if (current_screen == SCREEN_MAIN_MENU) {
            show_owned_status(fe, save_game(fe, current_save_slot));
        }
        break;
    case GP2X_BUTTON_L:
    case GP2X_BUTTON_R: {
        bool is_l = button == GP2X_BUTTON_L;
        int other = is_l ? bs->button_r : bs->button_l;
        if (other) {
            loop.chord_l = loop.chord_r = 1;
            shoulder_combination(fe);
            break;
        }
        (is_l ? bs->button_l : bs->button_r) = 1;
        (is_l ? loop.chord_l : loop.chord_r) = 0;
        break;
    }
    case GP2X_BUTTON_A:
    case GP2X_BUTTON_B:
        (button == GP2X_BUTTON_A ? bs->button_a : bs->button_b) = 1;
        if (current_screen == SCREEN_GAMELIST)
            break;
        if (cursor_mode())
            send_key(fe, 0, 0, button == GP2X_BUTTON_A ? CURSOR_SELECT : CURSOR_SELECT2);
        else
            push_pointer_button(button == GP2X_BUTTON_A ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, true);
        break;
    case GP2X_BUTTON_X:
        bs->button_x = 1;
        if (in_game() && bs->button_r) {
            /* R + X: the zoomed view on or off. */
            loop.chord_r = 1;
            toggle_zoom(fe);
        } else if (in_game()) {
            if (digit_entry_game(fe))
                digit_enter(fe);
        } else if (current_screen == SCREEN_MAIN_MENU) {
            save_config_as_defaults(fe);
        }
        break;
    case GP2X_BUTTON_Y:
        bs->button_y = 1;
        /* A game whose middle button acts on the tile pointed at has its
         * cursor's own key for that: the pointer is hidden in cursor mode. */
        if (cursor_mode() && fe->me && cursor_mode_middle_key(&this_game)) {
            loop.y_sent_key = 1;
            send_key(fe, 0, 0, cursor_mode_middle_key(&this_game));
            break;
        }
        loop.y_sent_key = 0;
        push_pointer_button(SDL_BUTTON_MIDDLE, true);
        break;
    case GP2X_BUTTON_VOLUP:
    case GP2X_BUTTON_VOLDOWN: {
        bool up = button == GP2X_BUTTON_VOLUP;
        (up ? bs->vol_up : bs->vol_down) = 1;
        (up ? loop.chord_vol_up : loop.chord_vol_down) = 0;
        int other = up ? bs->vol_down : bs->vol_up;
        if (other) {
            loop.chord_vol_up = loop.chord_vol_down = 1;
            if (in_game())
                solve_game(fe);
            else if (in_menus())
                load_game(fe, current_save_slot);
        } else if (bs->button_l) {
            (up ? loop.chord_vol_up : loop.chord_vol_down) = 1;
            loop.chord_l = 1;
            if (in_game())
                send_key(fe, 0, 0, up ? 0x12 : 'u');
        }
        break;
    }
    case GP2X_BUTTON_CLICK:
        shoulders_in_chord();
        if (global_config->screenshots_enabled)
            take_screenshot(fe);
        else
            show_status(fe, "Screenshots are off: turn them on in Global Settings.");
        break;
    default:
        break;
    }
}

/* Clears a held flag; true when the button was held and took part in no
 * chord, so its own action is due. */
static bool released_alone(int *held, int *chord)
{
    // Worked out before both flags are cleared for the next press. A release with no recorded
    // press, such as that of a chord's second shoulder, gives false.
    bool alone = *held && !*chord;
    *held = 0;
    *chord = 0;
    return alone;
}

static void button_up(frontend *fe, int button)
{
    switch (button) {
    case GP2X_BUTTON_UP: bs->joy_up = 0; break;
    case GP2X_BUTTON_DOWN: bs->joy_down = 0; break;
    case GP2X_BUTTON_LEFT: bs->joy_left = 0; break;
    case GP2X_BUTTON_RIGHT: bs->joy_right = 0; break;
    case GP2X_BUTTON_UPLEFT: bs->joy_up_left = 0; break;
    case GP2X_BUTTON_DOWNLEFT: bs->joy_down_left = 0; break;
    case GP2X_BUTTON_DOWNRIGHT: bs->joy_down_right = 0; break;
    case GP2X_BUTTON_UPRIGHT: bs->joy_up_right = 0; break;
    case GP2X_BUTTON_L:
        if (released_alone(&bs->button_l, &loop.chord_l))
            shoulder_alone(fe, true);
        break;
    case GP2X_BUTTON_R:
        if (released_alone(&bs->button_r, &loop.chord_r))
            shoulder_alone(fe, false);
        break;
    case GP2X_BUTTON_VOLUP:
        if (released_alone(&bs->vol_up, &loop.chord_vol_up))
            volume_alone(fe, true);
        break;
    case GP2X_BUTTON_VOLDOWN:
        if (released_alone(&bs->vol_down, &loop.chord_vol_down))
            volume_alone(fe, false);
        break;
    case GP2X_BUTTON_X: bs->button_x = 0; break;
    case GP2X_BUTTON_A:
    case GP2X_BUTTON_B:
    case GP2X_BUTTON_Y: {
        int which = button == GP2X_BUTTON_A ? SDL_BUTTON_LEFT
                  : button == GP2X_BUTTON_B ? SDL_BUTTON_RIGHT
                                            : SDL_BUTTON_MIDDLE;
        (button == GP2X_BUTTON_A ? bs->button_a
         : button == GP2X_BUTTON_B ? bs->button_b : bs->button_y) = 0;
        if (button == GP2X_BUTTON_Y && loop.y_sent_key) {
            loop.y_sent_key = 0; /* no press to release */
            break;
        }
        if (current_screen != SCREEN_GAMELIST)
            push_pointer_button(which, false);
        break;
    }
    default:
        break;
    }
}

/* ---------------------------------------------------------------------- */
/* Ticks.                                                                 */

static void pointer_tick(frontend *fe)
{
    int dx = 0, dy = 0;
    if (bs->joy_up_left || bs->joy_left || bs->joy_down_left)
        dx = -1;
    if (bs->joy_up_right || bs->joy_right || bs->joy_down_right)
        dx = 1;
    if (bs->joy_up_left || bs->joy_up || bs->joy_up_right)
        dy = -1;
    if (bs->joy_down_left || bs->joy_down || bs->joy_down_right)
        dy = 1;
    if (!dx && !dy) {
        loop.accel = 0;
        return;
    }
    if (loop.accel < 30)
        loop.accel++;
    int step = loop.accel / 2;
    int k = large_screen() ? 2 : 1;
    if (panning(fe)) {
        /* The board moves under a pointer that stays where it is. */
        shoulders_in_chord();
        pan_view(fe, dx * (step + 1) * 2 * k, dy * (step + 1) * 2 * k);
        return;
    }
    if (zoom_active(fe)) {
        /* The pointer pushing at an edge takes the view along. */
        int px = (mouse_x + dx * step) * k, py = (mouse_y + dy * step) * k;
        int vx = fe->view_x, vy = fe->view_y;
        if (reveal_canvas_rect(fe, px + vx, py + vy, px + vx, py + vy, 16)) {
            mouse_x -= (fe->view_x - vx) / k;
            mouse_y -= (fe->view_y - vy) / k;
        }
    }
    int ox = mouse_x, oy = mouse_y;
    mouse_x += dx * step;
    mouse_y += dy * step;
    if (mouse_x != ox || mouse_y != oy) {
        contain_mouse(fe);
        warp_pointer(mouse_x, mouse_y);
    }
}

static void game_tick(frontend *fe)
{
    // run_due_ticks makes this check too, but a tick that arrives as an event comes straight here.
    if (fe_get(fe->in_menu))
        return;
    struct timeval now;
    gettimeofday(&now, nullptr);
    // The microsecond part may be negative and the seconds make up for it: from 5.9 to 6.1 seconds
    // it is -0.8 + 1 = 0.2.
    float elapsed = (float)(now.tv_usec - fe->last_tick.tv_usec) * 1e-6F +
                    (float)(now.tv_sec - fe->last_tick.tv_sec);
    fe->last_tick = now;
    if (fe->me)
        midend_timer(fe->me, elapsed);
}

static void second_tick(frontend *fe)
{
    if (current_screen == SCREEN_MUSIC_TRACKS && music_track_changed) {
        // Cleared before drawing, so that one change causes one redraw.
        music_track_changed = 0;
        draw_menu(fe, SCREEN_MUSIC_TRACKS);
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    double age = (double)(now.tv_sec - fe->status_time.tv_sec) +
                 (double)(now.tv_usec - fe->status_time.tv_usec) * 1e-6;
    // Looked at once a second, so a message goes between three and about four seconds after its
    // recorded time.
    if (age > 3.0 && status_message_showing(fe))
        fade_status_message(fe);
    if (loop.start_holdoff > 0)
        loop.start_holdoff--;
}

/*
 * The loop makes its periodic ticks itself, on the main thread, from
 * SDL_GetTicks: no SDL timer is ever added or removed. SDL 1.2 runs timer
 * callbacks on two threads at once (its timer thread and the event
 * thread), and a timer removed while the other thread is inside its
 * callback is freed under that thread, which then writes into the freed
 * block; with the game timer started and stopped at every animation that
 * corrupted the heap within a few moves.
 */
static bool reached(Uint32 now, Uint32 when)
{
    // The signed difference still works when the 32-bit millisecond counter wraps: with when 5
    // below the wrap and now 5 above it, the difference is 10. It holds as long as the two are
    // less than about 24 days apart.
    return (Sint32)(now - when) >= 0;
}

/* One interval after the last due time; when the loop has fallen a whole
 * interval behind (a long puzzle generation), one interval from now, so
 * that no burst of ticks follows. */
static Uint32 next_due(Uint32 when, Uint32 now, Uint32 interval)
{
    // Counting from the due time rather than from now avoids drift: due at 1000 with interval 50
    // and now 1010 gives 1050. With now 1200 the 1050 has already passed, so the next is 1250.
    when += interval;
    return reached(now, when) ? now + interval : when;
}

static void run_due_ticks(frontend *fe)
{
    // One reading serves all three checks, so time spent in one tick cannot make another due
    // within the same pass.
    Uint32 now = SDL_GetTicks();
    if (reached(now, due.pointer)) {
        // The next time is set before the tick runs, so the tick's own duration does not stretch
        // the interval.
        due.pointer = next_due(due.pointer, now, POINTER_TICK_MS);
        pointer_tick(fe);
    }
    if (reached(now, due.second)) {
        due.second = next_due(due.second, now, SECOND_TICK_MS);
        second_tick(fe);
    }
    // The flag is tested first because due.game is stale while the timer is off.
    if (fe_get(fe->timer_active) && reached(now, due.game)) {
        due.game = next_due(due.game, now, GAME_TICK_MS);
        if (fe_get(fe->in_menu))
            set_last_tick_now(fe); /* time spent in menus does not count */
        else
            game_tick(fe);
    }
}

/* Milliseconds until the next tick is due (0 when one is). */
static Uint32 time_to_next_tick(frontend *fe)
{
    // Picks the earliest due time by signed differences, as in reached(): with the pointer due in
    // 12 ms and the game in 5, the wait is 5. The game's time takes part only while its timer
    // runs; a stale one would make the wait 0 over and over and keep the processor busy.
    Uint32 now = SDL_GetTicks();
    Uint32 next = due.pointer;
    if ((Sint32)(due.second - next) < 0)
        next = due.second;
    if (fe_get(fe->timer_active) && (Sint32)(due.game - next) < 0)
        next = due.game;
    return reached(now, next) ? 0 : next - now;
}

/* ---------------------------------------------------------------------- */
/* The loop.                                                              */

void sdl_handle_event(frontend *fe, const SDL_Event *ev)
{
    switch (ev->type) {
    case SDL_MOUSEMOTION: {
        mouse_x = ev->motion.x / display_scale;
        mouse_y = ev->motion.y / display_scale;
        /* A desktop's mouse goes where the user takes it: the margins
         * around the board are the window's too. The handheld's pointer
         * is kept on the board. */
        if (!pointer_is_real() && contain_mouse(fe)) {
            warp_pointer(mouse_x, mouse_y);
            break;
        }
        if (fe_get(fe->in_menu))
            break;
        int x, y;
        game_pointer(&x, &y);
        /* A desktop mouse near an edge of the zoomed view pans it. */
        if (zoom_active(fe) && pointer_is_real())
            reveal_canvas_rect(fe, x + fe->view_x, y + fe->view_y, x + fe->view_x,
                               y + fe->view_y, 16);
        int code = bs->mouse_middle ? MOUSE_DRAG_MIDDLE
                 : bs->mouse_right ? MOUSE_DRAG_RIGHT
                 : bs->mouse_left ? MOUSE_DRAG_LEFT : 0;
        if (code)
            send_key(fe, board_x(fe, x), board_y(fe, y), code);
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int k = large_screen() ? 2 : 1;
        int x = ev->button.x / display_scale * k;
        int y = ev->button.y / display_scale * k;
        int b = ev->button.button;
        if (current_screen == SCREEN_GAME) {
            int code;
            if (b == SDL_BUTTON_LEFT) {
                bs->mouse_left = 1;
                code = MOUSE_PRESS_LEFT;
            } else if (b == SDL_BUTTON_MIDDLE) {
                bs->mouse_middle = 1;
                code = MOUSE_PRESS_MIDDLE;
            } else if (b == SDL_BUTTON_RIGHT) {
                bs->mouse_right = 1;
                code = MOUSE_PRESS_RIGHT;
            } else {
                break;
            }
            send_key(fe, board_x(fe, x), board_y(fe, y), code);
        } else if (b <= SDL_BUTTON_RIGHT) {
            /* A desktop mouse wheel is no click. */
            menu_click(fe, y / (MENU_FONT_SIZE + 2) + 1, x, y, b);
        }
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        if (current_screen != SCREEN_GAME || fe_get(fe->in_menu))
            break;
        int k = large_screen() ? 2 : 1;
        int x = ev->button.x / display_scale * k;
        int y = ev->button.y / display_scale * k;
        int code;
        switch (ev->button.button) {
        case SDL_BUTTON_LEFT:
            bs->mouse_left = 0;
            code = MOUSE_RELEASE_LEFT;
            break;
        case SDL_BUTTON_MIDDLE:
            bs->mouse_middle = 0;
            code = MOUSE_RELEASE_MIDDLE;
            break;
        case SDL_BUTTON_RIGHT:
            bs->mouse_right = 0;
            code = MOUSE_RELEASE_RIGHT;
            break;
        default:
            code = 0;
            break;
        }
        if (code)
            send_key(fe, board_x(fe, x), board_y(fe, y), code);
        break;
    }
    case SDL_JOYBUTTONDOWN: {
        int b = joystick_to_button(ev->jbutton.button);
        if (b >= 0)
            button_down(fe, b);
        break;
    }
    case SDL_JOYBUTTONUP: {
        int b = joystick_to_button(ev->jbutton.button);
        if (b >= 0)
            button_up(fe, b);
        break;
    }
    case SDL_KEYDOWN: {
        SDLKey sym = ev->key.keysym.sym;
        int b = key_to_button(sym);
        if (b >= 0) {
            button_down(fe, b);
        } else if (in_game() && fe->me && sym >= SDLK_a && sym <= SDLK_z) {
            /* A desktop letter no button takes: the game's action on it. */
            int key = desktop_action_key(&this_game, 'a' + (sym - SDLK_a));
            if (key)
                send_game_action(fe, key);
        }
        break;
    }
    case SDL_KEYUP: {
        int b = key_to_button(ev->key.keysym.sym);
        if (b >= 0)
            button_up(fe, b);
        break;
    }
    case SDL_VIDEOEXPOSE:
        present_rect(0, 0, 320, 240);
        break;
    case SDL_QUIT:
        clear_statusbar(fe);
        show_status(fe, "Quitting...");
        cleanup_and_exit(fe, 0);
    case SDL_USEREVENT:
        /* Ticks come as events only from the tests (no_timers). */
        if (ev->user.code == TIMER_GAME_TICK)
            game_tick(fe);
        else if (ev->user.code == TIMER_POINTER_TICK)
            pointer_tick(fe);
        else if (ev->user.code == TIMER_SECOND_TICK)
            second_tick(fe);
        else if (ev->user.code == MUSIC_FINISHED_EVENT)
            music_finished_event(&ev->user);
        else if (ev->user.code == GENERATION_DONE_EVENT)
            generation_event(&ev->user);
        break;
    default:
        break;
    }
}

void sdl_loop_init(frontend *fe)
{
    bs = snew(button_state);
    std::memset(bs, 0, sizeof(*bs));
    max_digit_to_input = -1;
    min_digit_to_input = 0;
    loop.digit = 1;
    loop.accel = 0;
    loop.start_holdoff = 0;
    loop.chord_l = loop.chord_r = loop.chord_vol_up = loop.chord_vol_down = 0;
    loop.y_sent_key = 0;
    mouse_x = fe->ox + fe->area_w / 2;
    mouse_y = fe->oy + fe->area_h / 2;
    /* A desktop's mouse stays where the user has it until a game starts. */
    if (fe->me || !pointer_is_real())
        warp_pointer(mouse_x, mouse_y);
    Uint32 now = SDL_GetTicks();
    due.pointer = now + POINTER_TICK_MS;
    due.second = now + SECOND_TICK_MS;
    if (fe_get(fe->timer_active))
        due.game = now + GAME_TICK_MS;
}

/* One pass of the loop: the ticks that are due, then one event, waiting
 * for it up to the next tick when `wait` is set. False when no event came.
 * Ticks come first on every pass, so a stream of events never holds them
 * back. */
static bool loop_pass(frontend *fe, bool wait)
{
    SDL_Event ev;
    std::fflush(stdout);
    if (!sdl_test_hooks.no_timers)
        run_due_ticks(fe);
    if (!wait) {
        if (!FE_PollEvent(&ev))
            return false;
    } else {
        Uint32 ms = sdl_test_hooks.no_timers ? 1000 : time_to_next_tick(fe);
        if (!FE_WaitEventTimeout(&ev, ms))
            return false;
    }
    sdl_handle_event(fe, &ev);
    return true;
}

#ifdef __EMSCRIPTEN__
/* The browser calls this once a frame: it takes every event waiting and
 * returns to the browser, which draws the canvas and delivers input. */
static void browser_frame(void *arg)
{
    frontend *fe = (frontend *)arg;
    int n = 0;
    while (loop_pass(fe, false) && ++n < 256) {
    }
}
#endif

void sdl_loop_run(frontend *fe)
{
#ifdef __EMSCRIPTEN__
    if (!sdl_test_hooks.return_when_idle) {
        web_set_frontend(fe);
        emscripten_set_main_loop_arg(browser_frame, fe, 0, 1);
        return;
    }
#endif
    for (;;) {
        if (sdl_test_hooks.return_when_idle) {
            if (!loop_pass(fe, false))
                return;
        } else {
            loop_pass(fe, true);
        }
    }
}

void Main_SDL_Loop(frontend *fe)
{
    sdl_loop_init(fe);
    sdl_loop_run(fe);
}

/* ---------------------------------------------------------------------- */
/* Shutdown.                                                              */

void cleanup(frontend *fe)
{
    std::printf("Cleaning up...\n");
    free_game_settings(fe);
    drop_canvas(fe);
    sfree(fe->file_base);
    fe->file_base = nullptr;
    if (fe->me)
        midend_free(fe->me);
    fe->me = nullptr;
    sfree(fe->colours);
    fe->colours = nullptr;
    fe->ncolours = 0;
    sfree(fe->cfg_hits);
    fe->cfg_hits = nullptr;
    fe->cfg_hit_count = 0;
    sfree(fe->cfg_title);
    fe->cfg_title = nullptr;
    free_font_cache(fe);
    if (fe->cfg)
        free_cfg(fe->cfg);
    fe->cfg = nullptr;
    if (fe->joystick && SDL_JoystickOpened(0))
        SDL_JoystickClose(fe->joystick);
    fe->joystick = nullptr;
}

void sdl_shutdown(frontend *fe)
{
    reap_generations();
    sfree(bs);
    bs = nullptr;
    sfree(loading_flag);
    loading_flag = nullptr;
    if (loading_screen)
        SDL_FreeSurface(loading_screen);
    loading_screen = nullptr;
    if (fe) {
        deactivate_timer(fe);
        cleanup(fe);
        sfree(fe);
    }
    if (menu_screen)
        SDL_FreeSurface(menu_screen);
    menu_screen = nullptr;
    if (screen && screen != real_screen)
        SDL_FreeSurface(screen);
    if (real_screen && real_screen != display)
        SDL_FreeSurface(real_screen);
    screen = real_screen = display = nullptr;
    sfree(global_config);
    global_config = nullptr;
    close_audio();
    SDL_Quit();
}

void cleanup_and_exit(frontend *fe, int status)
{
    sdl_shutdown(fe);
    std::printf("Exiting...\n");
    std::fflush(stdout);
    if (generation_running()) {
        /* An abandoned puzzle is still being made: its thread may use the
         * program's static data, which exit would tear down under it. */
        std::fflush(nullptr);
        game_quit();
        _exit(status);
    }
    std::exit(status);
}

void game_quit(void)
{
    // This is an exit handler and may run after sdl_shutdown has already closed SDL, when the
    // cursor can no longer be touched.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(SDL_DISABLE);
    // Asks the system to write pending file data, such as saved games, to storage before the menu
    // takes over.
    sync();
    if (!respawn_gp2x_menu)
        return;
    std::printf("Respawning GP2X menu...\n");
    std::printf("(Pass any command line argument to stop me doing that.)\n");
    std::fflush(stdout);
    /* Where there is no console menu (a desktop), the program simply ends
     * with the status it was leaving with. */
    if (chdir(GAMEMENU_PATH) == 0)
        execl(GAMEMENU_PROGRAM, GAMEMENU_PROGRAM, (char *)nullptr);
}

/* ---------------------------------------------------------------------- */
/* Start-up.                                                              */

static void set_video_mode(void)
{
    // Has to be asked before SDL_SetVideoMode: until then the current size is that of the desktop,
    // afterwards that of the window.
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    display_scale = choose_display_scale(std::getenv("ORVANIX_SCALE"),
                                         info ? info->current_w : 0,
                                         info ? info->current_h : 0);
    SDL_WM_SetCaption("Orvanix", "Orvanix");
    display = SDL_SetVideoMode(320 * display_scale, 240 * display_scale, 16,
                               SDL_SWSURFACE);
    if (!display) {
        std::printf("Error initialising %u x %u @ %u bit video mode: %s\n", 320u,
                    240u, 16u, SDL_GetError());
        std::exit(1);
    }
    if (display_scale == 1) {
        real_screen = display;
    } else {
        // The picture is drawn off screen at its own size. Taking the window's colour masks gives
        // both the same pixel layout, so copying needs no colour conversion.
        SDL_PixelFormat *f = display->format;
        real_screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, f->Rmask,
                                           f->Gmask, f->Bmask, 0);
        if (!real_screen) {
            std::printf("Error initialising %u x %u @ %u bit video mode: %s\n",
                        320u, 240u, 16u, SDL_GetError());
            std::exit(1);
        }
    }
    screen = real_screen;
    std::printf("Initialised %u x %u @ %u bit video mode.\n", (unsigned)screen->w,
                (unsigned)screen->h, 16u);
    if (display_scale > 1)
        std::printf("Window scaled %d times.\n", display_scale);
    // Taken from the surface and not from the window, so the sizes stay 320 by 240 at any scale.
    screen_width = screen->w;
    screen_height = screen->h;
    SDL_ShowCursor(SDL_DISABLE);
}

static void open_joystick(frontend *fe)
{
    if (SDL_NumJoysticks() < 1) {
        std::printf("No joysticks were found on this system.  This is not a real GP2X.\n");
        return;
    }
    fe->joystick = SDL_JoystickOpen(0);
    if (!fe->joystick) {
        std::printf("Error initialising Joystick 0.\n");
        cleanup_and_exit(fe, 1);
    }
    std::printf("Initialised Joystick 0.\n");
}

#if !defined(ORVANIX_HANDHELD) && !defined(__EMSCRIPTEN__)
/* On a desktop without a display SDL falls back to drawing the game in
 * characters on the terminal: say what is needed instead. A driver the
 * user chose is respected. */
static const char no_display_message[] =
    "No display: set DISPLAY to an X display, or SDL_VIDEODRIVER to choose "
    "a video driver.\n";

static bool video_driver_chosen(void)
{
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    // An empty variable counts as not set.
    return driver && *driver;
}

// Called before any exit handler is registered, so leaving here does not run game_quit or start
// the console menu.
static void require_display(void)
{
    const char *x = std::getenv("DISPLAY");
    if (video_driver_chosen() || (x && *x))
        return;
    std::printf("%s", no_display_message);
    std::exit(1);
}

/* A display that would not open leaves SDL on a text-mode driver. */
static void refuse_text_mode(void)
{
    // The driver is known only once SDL has started, so this check follows SDL_Init. A driver
    // named by the user is left alone, even a text one.
    char name[32] = "";
    if (video_driver_chosen() || !SDL_VideoDriverName(name, sizeof(name)))
        return;
    if (std::strcmp(name, "aalib") && std::strcmp(name, "caca"))
        return;
    // SDL goes first to give the terminal back; the message would otherwise be lost in the
    // text-mode screen.
    SDL_Quit();
    respawn_gp2x_menu = 0; /* a desktop has no console menu */
    std::printf("%s", no_display_message);
    std::exit(1);
}
#endif

frontend *orvanix_main(int argc, char **argv)
{
    (void)argv;
    if (argc > 1)
        respawn_gp2x_menu = 0;
#ifdef __EMSCRIPTEN__
    web_start();
#elif !defined(ORVANIX_HANDHELD)
    require_display();
#endif

    loading_flag = snew(int);
    *loading_flag = 0;

    std::atexit(SDL_Quit);
    std::atexit(FE_Quit);
    std::atexit(TTF_Quit);
    std::atexit(game_quit);

    std::printf("Using threaded events.\n");
    /* No timer subsystem: the loop makes its own ticks. */
    const Uint32 subsystems = SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                              SDL_INIT_EVENTTHREAD;
    int init = SDL_Init(subsystems);
    if (init < 0 && !SDL_WasInit(SDL_INIT_AUDIO) && !std::getenv("SDL_AUDIODRIVER")) {
        /* A desktop without a sound device still plays, silently. */
        std::printf("No sound device (%s): continuing without sound.\n",
                    SDL_GetError());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        init = SDL_Init(subsystems);
    }
    if (init < 0) {
        std::printf("Error initialising SDL: %s\n", SDL_GetError());
        std::exit(1);
    }
#if !defined(ORVANIX_HANDHELD) && !defined(__EMSCRIPTEN__)
    refuse_text_mode();
#endif
    std::printf("Initialised SDL.\n");

    initialise_audio();
    set_video_mode();

    loading_screen = IMG_Load("images/loading.png");
    if (!loading_screen) {
        std::printf("Unable to load %s: %s\n", "images/loading.png", SDL_GetError());
        std::exit(1);
    }

    if (FE_Init() < 0) {
        std::printf("Error initialising SDL Fast Events: %s\n", FE_GetError());
        std::exit(1);
    }
    std::printf("Initialised SDL Fast Events.\n");

    if (TTF_Init() < 0) {
        std::printf("Error intialising SDL_ttf: %s\n", SDL_GetError());
        std::exit(1);
    }
    std::printf("Initialised SDL TTF library.\n");

    frontend *fe = snew(frontend);
    std::memset(fe, 0, sizeof(*fe));
    fe->white_colour = fe->black_colour = -1;
    gettimeofday(&fe->status_time, nullptr);
    fe->surface = real_screen = screen;

    start_loading_animation(fe);
    open_joystick(fe);

    global_config = snew(global_config_t);
    std::memset(global_config, 0, sizeof(*global_config));
    global_config->music_volume = 128;
    load_global_config_from_INI();

    if (global_config->play_music)
        play_first_enabled_track();

    *loading_flag = 0;
    menu_loop(fe);
    first_run = 0;
    std::printf("Starting Event Loop...\n");
    std::fflush(stdout);
    if (sdl_test_hooks.no_exit && sdl_test_hooks.return_when_idle) {
        sdl_loop_init(fe);
        return fe;
    }
    Main_SDL_Loop(fe);
    return fe;
}

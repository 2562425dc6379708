/*
 * game.cpp: starting a game (screen mode, mid-end, palette, game area) and
 * the save slots and autosave files of the running game.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/time.h>

#include "frontend.h"

// Turns a chosen puzzle into a running game and keeps its files. A start clears the previous game,
// sets up the surface, mid-end, fonts and settings, then resumes the autosave or generates a
// puzzle before the first full draw. Fitting the board is one shared step that start, zoom, load
// and regeneration repeat, because each can change the board's size. A canvas exists only while a
// zoomed board is larger than the screen, and the view offset picks the part shown. Save and load
// agree on file names built from the sanitised game name.
#define LARGE_W 640
#define LARGE_H 480

// The menus derive their line height from MENU_FONT_SIZE, so these globals must change together
// with the drawing surface. The large values are twice the small ones.
static void set_text_sizes(bool large)
{
    KEYBOARD_ICON_FONT_SIZE = large ? 34 : 17;
    STATUSBAR_FONT_SIZE = large ? 16 : 8;
    MENU_FONT_SIZE = large ? 24 : 12;
    HELP_FONT_SIZE = large ? 20 : 10;
}

// Large mode is only a bigger software surface, not another display mode. Other code recognises it
// by screen differing from real_screen, so that pointer is the mode flag. The four zero masks let
// SDL pick its default layout for 16 bits. A failed allocation ends the program.
static void enter_large_screen(frontend *fe)
{
    std::printf("Game requires a larger screen.\n");
    SDL_Surface *big = SDL_CreateRGBSurface(SDL_SWSURFACE, LARGE_W, LARGE_H, 16,
                                            0, 0, 0, 0);
    if (!big) {
        std::printf("Error initialising %u x %u @ %u bit video mode: %s\n",
                    (unsigned)LARGE_W, (unsigned)LARGE_H, 16u, SDL_GetError());
        std::printf("(FAKED)!\n");
        std::exit(1);
    }
    std::printf("Initialised %u x %u @ %u bit video mode.\n", (unsigned)big->w,
                (unsigned)big->h, 16u);
    std::printf("(FAKED)!\n");
    screen = fe->surface = big;
    screen_width = LARGE_W;
    screen_height = LARGE_H;
    set_text_sizes(true);
}

// Does nothing when the drawing surface already is the real screen, so it can be called on each
// return to the list and never frees real_screen.
void leave_large_screen(frontend *fe)
{
    if (screen == real_screen)
        return;
    /* The display itself stays as it is: only the drawing surface was
     * enlarged, so going back is dropping it. */
    SDL_FreeSurface(screen);
    // Both pointers have to move together: fe->surface pointed at the surface just freed.
    screen = fe->surface = real_screen;
    std::printf("Initialised %u x %u @ %u bit video mode.\n",
                (unsigned)real_screen->w, (unsigned)real_screen->h, 16u);
    screen_width = real_screen->w;
    screen_height = real_screen->h;
    set_text_sizes(false);
}

// Makes the stem of save, help and preview file names: at most ten characters, lower case, with
// blanks and slashes turned to underscores. "Loopy Game/2" gives "loopy_game". Identifiers that
// agree in their first ten characters therefore share files. The caller frees the result with
// sfree.
char *sanitise_game_name(const char *identifier)
{
    char *ret = snewn(11, char);
    int i;
    for (i = 0; i < 10 && identifier[i]; i++) {
        // The unsigned cast matters: isspace and tolower are undefined for negative values, which
        // a plain char above 127 can become.
        unsigned char c = (unsigned char)identifier[i];
        if (std::isspace(c) || c == '\\' || c == '/')
            ret[i] = '_';
        else
            ret[i] = (char)std::tolower(c);
    }
    ret[i] = '\0';
    return ret;
}

// The view goes back to the origin with the canvas, since an offset has a meaning only inside one.
void drop_canvas(frontend *fe)
{
    if (fe->canvas)
        SDL_FreeSurface(fe->canvas);
    fe->canvas = nullptr;
    fe->view_x = fe->view_y = 0;
}

/* A canvas of the screen's format, w x h; false when none can be had. */
static bool ensure_canvas(frontend *fe, int w, int h)
{
    // A canvas of the right size is kept along with its view offset, so computing the area again
    // does not lose the place the player panned to.
    if (fe->canvas && fe->canvas->w == w && fe->canvas->h == h)
        return true;
    drop_canvas(fe);
    SDL_PixelFormat *f = fe->surface->format;
    fe->canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel,
                                      f->Rmask, f->Gmask, f->Bmask, 0);
    return fe->canvas != nullptr;
}

static int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Fits the board to the screen, or to a larger canvas when zoomed. midend_size gets the room
// available in w and h and leaves the board's size there. The board is centred in that room: 200
// wide on a 320 screen gives ox = 60. It needs a mid-end, and screen_width and screen_height
// already set for this game.
void compute_game_area(frontend *fe)
{
    fe->request_w = screen_width;
    fe->request_h = screen_height;
    int w = fe->request_w, h = fe->request_h;
    midend_size(fe->me, &w, &h, true);
    // Both sizes start as the fitted one; the zoomed size differs only if the branch below
    // replaces it.
    fe->fitted_tilesize = fe->zoomed_tilesize = midend_tilesize(fe->me);
    if (fe->zoomed) {
        int zw = screen_width * ZOOM_FACTOR, zh = screen_height * ZOOM_FACTOR;
        midend_size(fe->me, &zw, &zh, true);
        fe->zoomed_tilesize = midend_tilesize(fe->me);
        /* The canvas holds the larger board; without memory for it the
         * whole board stays on the screen. */
        bool larger = zw > screen_width || zh > screen_height;
        // The canvas is never smaller than the screen in either direction, so the upper limits for
        // the view stay at zero or more. On a 320 x 240 screen a 640 x 200 board gets a 640 x 240
        // canvas, with oy = 20, view_x from 0 to 320 and view_y fixed at 0.
        int cw = zw > screen_width ? zw : screen_width;
        int ch = zh > screen_height ? zh : screen_height;
        if (larger && ensure_canvas(fe, cw, ch)) {
            fe->area_w = zw;
            fe->area_h = zh;
            fe->ox = (cw - zw) / 2;
            fe->oy = (ch - zh) / 2;
            fe->view_x = clamp_int(fe->view_x, 0, cw - screen_width);
            fe->view_y = clamp_int(fe->view_y, 0, ch - screen_height);
            return;
        }
        // The call for the zoomed room left the mid-end at the larger tile size, so the board has
        // to be fitted to the screen once more.
        w = screen_width;
        h = screen_height;
        midend_size(fe->me, &w, &h, true);
        fe->zoomed_tilesize = midend_tilesize(fe->me);
    }
    drop_canvas(fe);
    fe->area_w = w;
    fe->area_h = h;
    fe->ox = (fe->request_w - w) / 2;
    fe->oy = (fe->request_h - h) / 2;
}

// Moves the view by a distance and shows it only if it really moved. At view_x = 300 on a 640 wide
// canvas and a 320 wide screen, dx = 40 stops at 320; a further step returns false.
bool pan_view(frontend *fe, int dx, int dy)
{
    if (!fe->canvas)
        return false;
    int vx = clamp_int(fe->view_x + dx, 0, fe->canvas->w - screen_width);
    int vy = clamp_int(fe->view_y + dy, 0, fe->canvas->h - screen_height);
    if (vx == fe->view_x && vy == fe->view_y)
        return false;
    fe->view_x = vx;
    fe->view_y = vy;
    show_view(fe);
    return true;
}

/* The view offset along one axis that shows [a, b] (margin in from the
 * edges when it fits), moving as little as it can. */
static int reveal_axis(int view, int a, int b, int screen, int margin)
{
    // The margin is given up before the rectangle is: with a screen of 320 and a margin of 20, a
    // span of 290 needs 330, so it is shown without a margin.
    if (b - a + 2 * margin > screen)
        margin = 0;
    if (b - a >= screen)
        return view; /* a redraw of more than a screen: no place to follow */
    // With a view of 100, a = 90 and a margin of 16 the view becomes 74. Near the edge this can be
    // negative; pan_view clamps it.
    if (a - margin < view)
        return a - margin;
    // With a view of 0, a screen of 320, b = 330 and a margin of 16 the view becomes 26, just
    // enough to show the far end.
    if (b + margin > view + screen)
        return b + margin - screen;
    return view;
}

// Refuses an empty rectangle, one whose start lies beyond its end, which is the state mark_updates
// leaves. The new offsets are handed on as differences because pan_view takes distances.
bool reveal_canvas_rect(frontend *fe, int x0, int y0, int x1, int y1, int margin)
{
    if (!fe->canvas || x0 > x1 || y0 > y1)
        return false;
    int vx = reveal_axis(fe->view_x, x0, x1, screen_width, margin);
    int vy = reveal_axis(fe->view_y, y0, y1, screen_height, margin);
    return pan_view(fe, vx - fe->view_x, vy - fe->view_y);
}

// Start 1 and end 0 make an inverted rectangle, meaning that nothing has been updated yet.
void mark_updates(frontend *fe)
{
    fe->upd_x0 = fe->upd_y0 = 1;
    fe->upd_x1 = fe->upd_y1 = 0;
}

void toggle_zoom(frontend *fe)
{
    if (!fe->me)
        return;
    /* The board point at the screen's centre stays there when it can. */
    double fx = 0.5, fy = 0.5;
    // The centre is kept as a fraction of the board, and must be read before compute_game_area
    // replaces the offsets and sizes. A board 200 wide at ox = 60 on a 320 screen gives (160 - 60)
    // / 200 = 0.5. The test avoids a division by zero when no area is known yet.
    if (fe->area_w > 0 && fe->area_h > 0) {
        fx = (double)(fe->view_x + screen_width / 2 - fe->ox) / fe->area_w;
        fy = (double)(fe->view_y + screen_height / 2 - fe->oy) / fe->area_h;
    }
    fe->zoomed = !fe->zoomed;
    save_zoom_setting(fe);
    compute_game_area(fe);
    if (fe->canvas) {
        // With fx = 0.5 and a zoomed board 400 wide at ox = 0, the view starts at 200 - 160 = 40,
        // within the limit of 80. The redraw below computes the area again but keeps a canvas of
        // equal size, and so this offset.
        fe->view_x = clamp_int(fe->ox + (int)(fx * fe->area_w) - screen_width / 2, 0,
                               fe->canvas->w - screen_width);
        fe->view_y = clamp_int(fe->oy + (int)(fy * fe->area_h) - screen_height / 2, 0,
                               fe->canvas->h - screen_height);
    }
    show_game_afresh(fe);
    contain_mouse(fe);
    warp_pointer(mouse_x, mouse_y);
    if (fe->zoomed && !fe->canvas)
        sdl_status_bar(fe, "Zoom: the whole board is already at its largest.");
    else
        sdl_status_bar(fe, fe->zoomed ? "Zoomed view (hold L or R to pan)."
                                      : "Whole board.");
}

// The full repaint after a change of puzzle or zoom. The digit range is recorded first, so that an
// abandoned generation ending later restores the range of this puzzle. Status messages belong
// after this call, as it paints over the screen.
void show_game_afresh(frontend *fe)
{
    keep_digit_range();
    compute_game_area(fe);
    fill_screen(fe, fe->background_colour);
    clip_to_game_area(fe);
    midend_force_redraw(fe->me);
    draw_menu(fe, SCREEN_GAME);
}

bool regenerate_game(frontend *fe)
{
    compute_game_area(fe);
    fe_set(fe->in_menu, 0);
    fill_screen(fe, fe->background_colour);
    sdl_status_bar(fe, "Generating a new game...");
    sdl_end_draw(fe);
    start_loading_animation(fe);
    // This blocks in the generator's own event loop until the puzzle is ready or the player gives
    // up. The loading flag is cleared straight afterwards on both paths.
    bool made = generate_new_game(fe);
    *loading_flag = 0;
    if (!made) {
        /* The puzzle in play was never touched: show it again, with the
         * parameters it was made with. */
        refresh_config_rows(fe);
        show_game_afresh(fe);
        sdl_status_bar(fe, "New game cancelled.");
        return false;
    }
    // The new puzzle may have other dimensions than the old one, so the area is fitted again.
    compute_game_area(fe);
    fill_screen(fe, fe->background_colour);
    midend_force_redraw(fe->me);
    clip_to_game_area(fe);
    draw_menu(fe, SCREEN_GAME);
    return true;
}

// The order matters: cleanup releases the former game, the surface is chosen before fonts of
// matching size are cached, and the mid-end exists before its settings are read. With
// skip_settings the INI settings, the saved zoom and the autosave are all left out.
void start_game_record(frontend *fe, const game *g, int skip_settings)
{
    cleanup(fe);
    forget_game_status();
    // The record is copied, and the mid-end gets the address of this global copy, which the delete
    // functions below also read for file names.
    this_game = *g;
    std::printf("Starting game: %s\n", this_game.name);
    if (skip_settings)
        std::printf("(Skipping config by user request)\n");

    if (this_game.flags & REQUIRE_LARGE_SCREEN)
        enter_large_screen(fe);

    std::printf("Initialising '%s'.\n", this_game.name);
    start_loading_animation(fe);

    fe->me = midend_new(fe, &this_game, &sdl_drawing, fe);
    build_game_palette(fe);
    gettimeofday(&fe->status_time, nullptr);

    fe->status_w = fe->status_h = 0;
    fe_set(fe->in_menu, 0);

    /* The joystick is open before the generation, so that the buttons
     * pressed during a long one are seen (cleanup above closed it). */
    if (SDL_NumJoysticks() > 0) {
        fe->joystick = SDL_JoystickOpen(0);
        if (!fe->joystick) {
            std::printf("Error initialising Joystick 0.\n");
            cleanup_and_exit(fe, 1);
        }
        std::printf("Initialised Joystick 0.\n");
    }

    fe->file_base = sanitise_game_name(this_game.help_id);
    fe->background_colour = 0;
    fe->preset_offset = 0;
    // The text sizes may have changed with the surface, so fonts of the former game are dropped
    // before the three sizes are loaded.
    free_font_cache(fe);
    find_and_cache_font(fe, FONT_VARIABLE, STATUSBAR_FONT_SIZE);
    find_and_cache_font(fe, FONT_VARIABLE, MENU_FONT_SIZE);
    find_and_cache_font(fe, FONT_VARIABLE, HELP_FONT_SIZE);

    fe->cfg = midend_get_config(fe->me, CONFIG_SETTINGS, &fe->cfg_title);
    drop_canvas(fe);
    fe->zoomed = skip_settings ? 0 : load_zoom_setting(fe);

    /* The saved settings and the autosave come first, so that a puzzle is
     * generated once, with the right parameters, and only when there is no
     * autosave to resume. */
    bool resumed = false;
    if (!skip_settings) {
        apply_config_from_INI(fe);
        if (autosave_exists(fe->file_base) && global_config->always_load_autosave)
            resumed = load_autosave_game(fe);
    }
    // Generation runs only when nothing was resumed, which includes an autosave that exists but
    // could not be read.
    if (!resumed && !generate_new_game(fe)) {
        /* Abandoned: back to the game list, as before the start. */
        *loading_flag = 0;
        cleanup(fe);
        menu_loop(fe);
        sdl_status_bar(fe, "New game cancelled.");
        return;
    }
    /* The full redraw below paints over what the settings or the autosave
     * had to say: it is shown again on top. */
    std::string said = status_message_showing(fe) ? last_status_text() : "";

    compute_game_area(fe);
    if (fe->canvas) { /* the zoomed view starts on the board's centre */
        fe->view_x = (fe->canvas->w - screen_width) / 2;
        fe->view_y = (fe->canvas->h - screen_height) / 2;
    }
    fill_screen(fe, fe->background_colour);
    clip_to_game_area(fe);
    midend_force_redraw(fe->me);
    draw_menu(fe, SCREEN_GAME);
    if (global_config->control_system != 1)
        show_pointer(true);
    /* The pointer starts on the board. */
    int k = screen != real_screen ? 2 : 1;
    // The area is measured on the drawing surface but the pointer on the real screen, hence the
    // division by k. On the large surface ox = 120, no view offset and a 400 wide area give 320,
    // so the pointer lands at 160.
    mouse_x = clamp_int(fe->ox - fe->view_x + fe->area_w / 2, 0, screen_width - 1) / k;
    mouse_y = clamp_int(fe->oy - fe->view_y + fe->area_h / 2, 0, screen_height - 1) / k;
    warp_pointer(mouse_x, mouse_y);
    *loading_flag = 0;
    if (!said.empty())
        sdl_status_bar(fe, said.c_str());
}

// An index outside the list is ignored. The game is remembered before it starts, so an abandoned
// generation still leaves it as the last one.
void start_game(frontend *fe, int index, int skip_settings)
{
    if (index < 0 || index >= menu_gamecount)
        return;
    remember_last_game(index);
    start_game_record(fe, menu_gamelist[index], skip_settings);
}

/* ---------------------------------------------------------------------- */
/* Save files.                                                            */

static void savefile_write(void *ctx, const void *buf, int len)
{
    std::fwrite(buf, 1, (size_t)len, (FILE *)ctx);
}

static bool savefile_read(void *ctx, void *buf, int len)
{
    // A short read counts as failure, which is how a truncated file is reported to the
    // deserialiser.
    return std::fread(buf, 1, (size_t)len, (FILE *)ctx) == (size_t)len;
}

// Base "loopy" and slot 3 give "loopy3.sav" in the current directory. The precision of 10 matches
// the length limit of sanitise_game_name.
static std::string slot_file(const char *base, int slot)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*s%u.sav", 10, base, (unsigned)slot);
    return buf;
}

static std::string autosave_file(const char *base)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*s.autosave", 10, base);
    return buf;
}

static bool file_readable(const std::string &name)
{
    return regular_file_readable(name.c_str());
}

int savefile_exists(const char *base, int slot)
{
    return file_readable(slot_file(base, slot));
}

int autosave_exists(const char *base)
{
    return file_readable(autosave_file(base));
}

// Adapts the argument order: the atomic writer hands over the file and a context, here the
// mid-end, while the serialiser wants a write callback and its context, here the file.
static void serialise_game(FILE *f, void *ctx)
{
    midend_serialise((midend *)ctx, savefile_write, f);
}

static bool write_save(frontend *fe, const std::string &name)
{
    return write_file_atomically(name.c_str(), serialise_game, fe->me);
}

// Returns the message for the player, on success and failure alike, and draws nothing itself. The
// caller shows it and frees it with sfree.
char *save_game(frontend *fe, int slot)
{
    char buf[80];
    if (fe->me && write_save(fe, slot_file(fe->file_base, slot)))
        std::snprintf(buf, sizeof(buf), "Game saved to save slot %u.", (unsigned)slot);
    else
        std::snprintf(buf, sizeof(buf), "Could not write to save slot %u.", (unsigned)slot);
    return dupstr(buf);
}

char *autosave_game(frontend *fe)
{
    if (fe->me && write_save(fe, autosave_file(fe->file_base)))
        return dupstr("Game auto-saved.");
    return dupstr("Could not write to autosave file.");
}

void leave_for_game_list(frontend *fe)
{
    char *msg = nullptr;
    if (global_config->autosave && fe->me)
        msg = autosave_game(fe);
    draw_menu(fe, SCREEN_GAMELIST);
    /* Said over the list, which would otherwise paint over it at once: a
     * failed autosave must not go unseen. */
    if (msg) {
        sdl_status_bar(fe, msg);
        sfree(msg);
    }
}

/* 0 loaded, 1 cannot open, 2 cannot parse. */
static int read_save(frontend *fe, const std::string &name)
{
    FILE *f = open_regular_file(name.c_str());
    if (!f)
        return 1;
    const char *err = midend_deserialise(fe->me, savefile_read, f);
    std::fclose(f);
    return err ? 2 : 0;
}

// A successful load refreshes the settings rows and repaints first, because the repaint would
// cover the message. A failed one only changes the status line.
void load_game(frontend *fe, int slot)
{
    if (!fe->me)
        return;
    std::string name = slot_file(fe->file_base, slot);
    std::printf("Loading savefile from: %s\n", name.c_str());
    char buf[80];
    int r = read_save(fe, name);
    if (r == 0) {
        refresh_config_rows(fe);
        show_game_afresh(fe);
        std::snprintf(buf, sizeof(buf), "Game loaded from save slot %u.", (unsigned)slot);
    } else if (r == 1) {
        std::snprintf(buf, sizeof(buf), "Could not load game from save slot %u.", (unsigned)slot);
    } else {
        std::snprintf(buf, sizeof(buf), "Could not parse game from save slot %u.", (unsigned)slot);
    }
    sdl_status_bar(fe, buf);
}

// The result tells start_game_record whether a puzzle still has to be generated.
bool load_autosave_game(frontend *fe)
{
    if (!fe->me)
        return false;
    std::string name = autosave_file(fe->file_base);
    std::printf("Loading autosave game from: %s\n", name.c_str());
    int r = read_save(fe, name);
    if (r == 0) {
        refresh_config_rows(fe);
        show_game_afresh(fe);
        sdl_status_bar(fe, "Game loaded from autosave slot.");
        return true;
    }
    sdl_status_bar(fe, r == 1 ? "Could not load game from autosave slot."
                              : "Could not parse autosave game.");
    return false;
}

/* ---------------------------------------------------------------------- */
/* Deleting.                                                              */

/* Removes a file, printing one line in the given wording. */
static void remove_file(const std::string &name, const char *what)
{
    if (std::remove(name.c_str()) == 0) {
#ifdef __EMSCRIPTEN__
        web_forget(name.c_str());
#endif
        std::printf("%s %s has been deleted at user's request.\n", what, name.c_str());
    }
    else if (errno == ENOENT)
        std::printf("%s %s could not be deleted (not found).\n", what, name.c_str());
    else
        std::printf("%s %s could not be deleted (write-protected?).\n", what,
                    name.c_str());
}

void delete_savegame(frontend *fe, int slot)
{
    (void)fe;
    char *base = sanitise_game_name(this_game.help_id);
    std::string name = slot_file(base, slot);
    // An empty slot is passed over silently, whereas a missing autosave gets a line of output from
    // remove_file.
    bool exists = savefile_exists(base, slot);
    sfree(base);
    if (exists)
        remove_file(name, "Configuration file");
}

void delete_autosave_game(frontend *fe)
{
    (void)fe;
    char *base = sanitise_game_name(this_game.help_id);
    std::string name = autosave_file(base);
    sfree(base);
    remove_file(name, "Autosave");
}

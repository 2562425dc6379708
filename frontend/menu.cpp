/*
 * menu.cpp: the screens other than the game: the game list, the main menu
 * shown on pause and the text screens below it, and pointer clicks on
 * them.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL_gfxPrimitives.h>
#include <SDL_image.h>

#include "frontend.h"

// Draws the list of games, the pause menu and its sub-screens, and acts on clicks on them.
// draw_menu records the current screen and calls its drawing function from a table; menu_click
// calls the click function of the same record. The two halves of a screen agree only through line
// numbers, so a row moved in one must be moved in the other. Most clicks change some state and
// then redraw a whole screen. Because that covers the status line, messages are sent after the
// redraw.
SDL_Surface *menu_screen = nullptr;
const game *const *menu_gamelist = gamelist;
int menu_gamecount = gamecount;
int last_game_played = -1;

// The last game played may be unset (-1) or lie outside the list, and then the first entry is
// chosen.
int first_game_choice(void)
{
    return last_game_played >= 0 && last_game_played < menu_gamecount
               ? last_game_played : 0;
}

#define DATA_FILE "orvanix.data"
#define BACKGROUND_IMAGE "images/background.png"
#define ABOUT_IMAGE "images/about.png"
#define MUSIC_IMAGE "images/music.png"

#define TICK_ON "\xE2\x9C\x94"   /* heavy check mark */
#define TICK_OFF "\xE2\x9C\x98"  /* heavy ballot x */
#define SKULL "\xE2\x98\xA0"     /* delete icon */
#define UP_ARROW "\xE2\x96\xB2"
#define DOWN_ARROW "\xE2\x96\xBC"
#define NOTE "\xE2\x99\xAB"      /* the track playing */

static int line_y(int k)
{
    return k * (MENU_FONT_SIZE + 2);
}

static void menu_text(frontend *fe, int x, int line, int align, const char *text)
{
    sdl_actual_draw_text(fe, x, line_y(line), FONT_VARIABLE, MENU_FONT_SIZE,
                         align, fe->white_colour, text);
}

static void centred(frontend *fe, int line, const char *text)
{
    menu_text(fe, screen_width / 2, line, ALIGN_HCENTRE, text);
}

static void separator_below(frontend *fe, int line)
{
    int y = line_y(line) + (MENU_FONT_SIZE + 2) / 2;
    SDL_Color c = fe->colours[fe->white_colour];
    aalineRGBA(fe->surface, 0, (Sint16)y, (Sint16)(screen_width - 1), (Sint16)y,
               c.r, c.g, c.b, 255);
}

static void tick(frontend *fe, int x, int line, bool on)
{
    menu_text(fe, x, line, ALIGN_HLEFT, on ? TICK_ON : TICK_OFF);
}

// The enlarged drawing surface is recognised by pointer, not by its size.
static inline bool large_screen(void)
{
    return screen != real_screen;
}

static void blit_centred(frontend *fe, SDL_Surface *img)
{
    SDL_Rect dst = {(Sint16)((screen_width - img->w) / 2),
                    (Sint16)((screen_height - img->h) / 2), 0, 0};
    // SDL must not blit to a locked surface. It is locked again afterwards because the drawing
    // functions expect to find it so.
    unlock_surface(fe->surface);
    SDL_BlitSurface(img, nullptr, fe->surface, &dst);
    lock_surface(fe->surface);
}

/* ---------------------------------------------------------------------- */
/* The game list.                                                         */

char *get_game_preview_data(frontend *fe, int index)
{
    (void)fe;
    // A missing data file gives null, while a file without a matching line gives an empty string.
    // Otherwise the caller gets a copy of the description and frees it with sfree.
    FILE *f = std::fopen(DATA_FILE, "r");
    if (!f) {
        std::printf("Cannot open datafile for menu: %s\n", DATA_FILE);
        return nullptr;
    }
    const char *id = menu_gamelist[index]->help_id;
    std::string found;
    char line[256];
    while (std::fgets(line, 255, f)) {
        // The last comma ends the identifier, so a description must not contain one: its beginning
        // would count as part of the identifier.
        char *comma = std::strrchr(line, ',');
        if (!comma)
            continue;
        /* The identifier's last character is not compared, so a line
         * also applies to longer identifiers that share its start. */
        long k = comma - line;
        // A line starting "bridges," has k = 7 and compares the six characters "bridge". The floor
        // of 3 keeps short names whole: "net," has k = 3 and still compares "net".
        size_t cmp = (size_t)(k - 1 > 3 ? k - 1 : 3);
        if (std::strncmp(line, id, cmp) != 0)
            continue;
        std::string desc(comma + 1);
        // The line end becomes '#', the mark at which redraw_gamelist_menu splits a description
        // into lines.
        if (!desc.empty() && desc.back() == '\n')
            desc.back() = '#';
        if (desc.size() > 250)
            desc.resize(250);
        // The search goes on after a match, so the last matching line of the file wins.
        found = desc;
    }
    std::fclose(f);
    return dupstr(found.c_str());
}

// Paints the whole list screen, or only the about picture while first_run is set. Its coordinates
// are fixed for the small screen, which is why menu_loop leaves the large surface first. The
// selected game is drawn at the top in white, the following ones below it.
void redraw_gamelist_menu(frontend *fe)
{
    clip_to_screen(fe);
    unlock_surface(fe->surface);
    SDL_BlitSurface(menu_screen, nullptr, fe->surface, nullptr);
    lock_surface(fe->surface);
    set_gamelist_palette(fe);
    int F = MENU_FONT_SIZE, H = HELP_FONT_SIZE;
    char buf[64];

    if (first_run) {
        sdl_actual_draw_text(fe, 240, 190, FONT_FIXED, H, ALIGN_HCENTRE,
                             fe->black_colour, orvanix_ver);
        sdl_actual_draw_text(fe, 240, 192 + H, FONT_FIXED, H, ALIGN_HCENTRE,
                             fe->black_colour, ver);
        std::snprintf(buf, sizeof(buf), "%u Games", (unsigned)gamecount);
        sdl_actual_draw_text(fe, 240, 194 + 2 * H, FONT_FIXED, H, ALIGN_HCENTRE,
                             fe->black_colour, buf);
        SDL_Surface *about = IMG_Load(ABOUT_IMAGE);
        if (about) {
            blit_centred(fe, about);
            SDL_FreeSurface(about);
        } else {
            std::printf("Could not open About image: %s\n", ABOUT_IMAGE);
        }
        sdl_end_draw(fe);
        return;
    }

    sdl_actual_draw_text(fe, 80, 2 * F + 2, FONT_VARIABLE, F, ALIGN_HCENTRE,
                         fe->black_colour, UP_ARROW);
    sdl_actual_draw_text(fe, 100, 2 * F + 2, FONT_VARIABLE, F, ALIGN_HLEFT,
                         fe->white_colour, "?");
    sdl_actual_draw_text(fe, 115, 2 * F + 2, FONT_VARIABLE, F, ALIGN_HLEFT,
                         fe->white_colour, "\xE2\x84\x96");

    // A negative index means that no game has been chosen yet; the list then begins with game 0.
    int sel = current_game_index < 0 ? 0 : current_game_index;
    for (int r = 0; r < 15; r++) {
        // The list is a ring: with 40 games and game 38 selected, the rows show 38, 39, 0, 1 and
        // so on. Row r stands on text line r + 3, which gamelist_click relies on.
        int g = (sel + r) % menu_gamecount;
        int y = (r + 3) * (F + 2);
        // A rule under the last game marks where the ring starts again. Names stop at row 12.
        if (r <= 13 && g == menu_gamecount - 1) {
            SDL_Color c = fe->colours[fe->black_colour];
            aalineRGBA(fe->surface, 10, (Sint16)y, 100, (Sint16)y, c.r, c.g, c.b, 255);
        }
        if (r <= 12) {
            int colour = r == 0 ? fe->white_colour : fe->black_colour;
            sdl_actual_draw_text(fe, 10, y, FONT_FIXED, F, ALIGN_HLEFT, colour,
                                 menu_gamelist[g]->name);
            // These ticks stand under the two headings drawn above: the numeric pad column here,
            // the solver column below.
            if (menu_gamelist[g]->flags & REQUIRE_NUMPAD)
                sdl_actual_draw_text(fe, 120, y, FONT_VARIABLE, F, ALIGN_HLEFT,
                                     colour, TICK_ON);
            if (menu_gamelist[g]->can_solve)
                sdl_actual_draw_text(fe, 100, y, FONT_VARIABLE, F, ALIGN_HLEFT,
                                     colour, TICK_ON);
        }
        if (r == 0) {
            // Only the selected game has its description looked up, as each lookup reads through
            // the data file.
            char *desc = get_game_preview_data(fe, g);
            if (desc && *desc) {
                int ly = 180;
                char *save = nullptr;
                // strtok_r cuts the string in place, which is allowed because the description is
                // this function's own copy. Adjacent marks count as one, so empty lines are not
                // shown.
                for (char *piece = strtok_r(desc, "#", &save); piece;
                     piece = strtok_r(nullptr, "#", &save)) {
                    sdl_actual_draw_text(fe, 240, ly, FONT_FIXED, H, ALIGN_HCENTRE,
                                         fe->black_colour, piece);
                    ly += H + 2;
                }
            } else {
                sdl_actual_draw_text(fe, 240, 180, FONT_FIXED, H, ALIGN_HCENTRE,
                                     fe->black_colour, "(no description)");
                sdl_actual_draw_text(fe, 240, 182 + H, FONT_FIXED, H, ALIGN_HCENTRE,
                                     fe->black_colour, orvanix_ver);
                sdl_actual_draw_text(fe, 240, 184 + 2 * H, FONT_FIXED, H,
                                     ALIGN_HCENTRE, fe->black_colour, ver);
            }
            sfree(desc);
        }
    }
    sdl_actual_draw_text(fe, 80, 16 * F + 32, FONT_VARIABLE, F, ALIGN_HCENTRE,
                         fe->black_colour, DOWN_ARROW);

    // The picture's name uses the same shortened form as the save files, for instance
    // "images/loopy.png".
    char *base = sanitise_game_name(menu_gamelist[sel]->help_id);
    std::string path = std::string("images/") + base + ".png";
    sfree(base);
    SDL_Surface *preview = IMG_Load(path.c_str());
    if (preview) {
        // A picture smaller than the 150 pixel box is centred in it: one 100 wide starts at 164 +
        // 25 = 189. A larger one starts at the box's corner.
        SDL_Rect dst = {(Sint16)(preview->w < 150 ? 164 + (150 - preview->w) / 2 : 164),
                        (Sint16)(preview->h < 150 ? 8 + (150 - preview->h) / 2 : 8), 0, 0};
        unlock_surface(fe->surface);
        SDL_BlitSurface(preview, nullptr, fe->surface, &dst);
        lock_surface(fe->surface);
        SDL_FreeSurface(preview);
    } else {
        SDL_Rect box = {164, 8, 150, 150};
        SDL_Color c = fe->colours[0];
        unlock_surface(fe->surface);
        SDL_FillRect(fe->surface, &box, SDL_MapRGB(fe->surface->format, c.r, c.g, c.b));
        lock_surface(fe->surface);
        sdl_actual_draw_text(fe, 239, 5 * F + 18, FONT_VARIABLE, F, ALIGN_HCENTRE,
                             fe->black_colour, "No preview");
        sdl_actual_draw_text(fe, 239, 6 * F + 20, FONT_VARIABLE, F, ALIGN_HCENTRE,
                             fe->black_colour, "image available");
    }
    sdl_end_draw(fe);
}

// Removes a message in the way the current screen needs. In the game it is only dropped; on the
// list the background picture has to be painted again; elsewhere clearing the bar is enough.
void fade_status_message(frontend *fe)
{
    if (current_screen == SCREEN_GAME && !fe_get(fe->in_menu)) {
        drop_status_message(fe); /* the game's line stays put */
        return;
    }
    clear_statusbar(fe);
    if (current_screen == SCREEN_GAMELIST && current_game_index >= 0 && menu_screen)
        redraw_gamelist_menu(fe); /* its picture is not simply a colour */
    show_game_status(fe);
}

// Besides being the list's entry in the screen table, this is called directly when a game start is
// abandoned, so it sets current_screen and the clip itself. The timer is stopped and the large
// surface left before anything is drawn.
void menu_loop(frontend *fe)
{
    current_screen = SCREEN_GAMELIST;
    deactivate_timer(fe);
    leave_large_screen(fe);
    show_pointer(false);
    clip_to_screen(fe);
    // The background is loaded once and kept for later visits. Without it the program ends, since
    // redraw_gamelist_menu blits it unconditionally.
    if (!menu_screen) {
        menu_screen = IMG_Load(BACKGROUND_IMAGE);
        if (!menu_screen) {
            std::printf("Unable to load %s: %s\n", BACKGROUND_IMAGE, SDL_GetError());
            std::exit(1);
        }
    }
    redraw_gamelist_menu(fe);
}

static void gamelist_click(frontend *fe, int line, int x, int y, int)
{
    // The first click only picks a game and shows the list; whatever lies under the pointer is not
    // acted on.
    if (current_game_index < 0) {
        current_game_index = first_game_choice();
        redraw_gamelist_menu(fe);
        return;
    }
    // Right of the list only the strip below y = 220 reacts: x from 161 to 249 starts the game, x
    // above 250 quits.
    if (x > 159) {
        if (y <= 220)
            return;
        if (x >= 161 && x <= 249) {
            shoulders_in_chord();
            // A shoulder button held during the click starts the game without its saved settings,
            // zoom and autosave.
            start_game(fe, current_game_index, bs->button_l || bs->button_r);
        } else if (x > 250) {
            clear_statusbar(fe);
            sdl_status_bar(fe, "Quitting...");
            cleanup_and_exit(fe, 0);
        }
        return;
    }
    if (line == 2)
        current_game_index = current_game_index == 0 ? menu_gamecount - 1
                                                     : current_game_index - 1;
    else if (line >= 3 && line <= 15)
        current_game_index = (current_game_index + line - 3) % menu_gamecount;
    else if (line == 16)
        current_game_index = (current_game_index + 1) % menu_gamecount;
    else
        return;
    redraw_gamelist_menu(fe);
}

/* ---------------------------------------------------------------------- */
/* Menus.                                                                 */

/* ---------------------------------------------------------------------- */
/* Game actions: a game's keys that no button sends, by name.             */

#define ACTIONS_SHOWN 12

// Fills the array with the actions for this game and control system and returns their number.
// Callers check an index against both that number and ACTIONS_SHOWN, so the array's end holds even
// for a larger count.
static int offered_actions(const game_action **out)
{
    return offered_game_actions(&this_game, global_config->control_system == 1,
                                out, ACTIONS_SHOWN);
}

// Both the main menu's row 14 and the click on it ask this, so they cannot disagree while the
// control system stays the same.
static bool has_game_actions(void)
{
    const game_action *a[ACTIONS_SHOWN];
    return offered_actions(a) > 0;
}

static void draw_actions_menu(frontend *fe)
{
    const game_action *a[ACTIONS_SHOWN];
    int n = offered_actions(a);
    centred(fe, 2, "Game Actions");
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return to Main Menu");
    separator_below(fe, 3);
    for (int i = 0; i < n && i < ACTIONS_SHOWN; i++)
        menu_text(fe, 10, 5 + i, ALIGN_HLEFT, a[i]->name);
}

static void actions_click(frontend *fe, int line, int, int, int)
{
    const game_action *a[ACTIONS_SHOWN];
    // The list is asked for again rather than remembered. It depends on the game and the control
    // system, neither of which changes while this screen is up.
    int n = offered_actions(a);
    if (line == 3) {
        draw_menu(fe, SCREEN_MAIN_MENU);
    } else if (line >= 5 && line - 5 < n && line - 5 < ACTIONS_SHOWN) {
        const game_action *chosen = a[line - 5];
        // The game screen comes back before the key is sent, so that the key's effect is drawn on
        // the board and not under a menu.
        draw_menu(fe, SCREEN_GAME);
        sdl_status_bar(fe, chosen->name);
        send_game_action(fe, chosen->key);
    }
}

// The line numbers used here are the case labels of main_menu_click. The last two texts use the
// smaller help font but keep the spacing of the menu lines.
static void draw_main_menu(frontend *fe)
{
    sdl_status_bar(fe, "Paused.");
    centred(fe, 2, orvanix_ver);
    centred(fe, 3, this_game.name);
    separator_below(fe, 3);
    menu_text(fe, 10, 5, ALIGN_HLEFT, "Return to Game");
    menu_text(fe, 10, 6, ALIGN_HLEFT, "New Game");
    menu_text(fe, 10, 7, ALIGN_HLEFT, "Restart Current Game");
    menu_text(fe, 10, 8, ALIGN_HLEFT, "Configure Game");
    menu_text(fe, 10, 9, ALIGN_HLEFT, "Save / Load Game");
    menu_text(fe, 10, 10, ALIGN_HLEFT, "Global Settings");
    menu_text(fe, 10, 11, ALIGN_HLEFT, "Help");
    menu_text(fe, 10, 12, ALIGN_HLEFT, "Credits");
    menu_text(fe, 10, 13, ALIGN_HLEFT, "Quit to main menu");
    if (has_game_actions())
        menu_text(fe, 10, 14, ALIGN_HLEFT, "Game Actions");
    separator_below(fe, 14);
    char buf[128];
    std::snprintf(buf, sizeof(buf), "Based on SVN %s, compiled on", ver);
    sdl_actual_draw_text(fe, screen_width / 2, line_y(16), FONT_VARIABLE,
                         HELP_FONT_SIZE, ALIGN_HCENTRE, fe->white_colour, buf);
    std::snprintf(buf, sizeof(buf), "%s, %s and containing %u games", __DATE__,
                  __TIME__, (unsigned)gamecount);
    sdl_actual_draw_text(fe, screen_width / 2, line_y(17), FONT_VARIABLE,
                         HELP_FONT_SIZE, ALIGN_HCENTRE, fe->white_colour, buf);
}

static void draw_help_menu(frontend *fe)
{
    centred(fe, 2, "Help");
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return to Main Menu");
    separator_below(fe, 3);
    menu_text(fe, 10, 5, ALIGN_HLEFT, "Game Help");
    menu_text(fe, 10, 6, ALIGN_HLEFT, "In-game Keys Help");
    menu_text(fe, 10, 7, ALIGN_HLEFT, "In-menu Keys Help");
}

/* ---------------------------------------------------------------------- */
/* Save/load.                                                             */

/* The x positions of the slot columns, doubled on the large surface. */
static int column_x(int x)
{
    return large_screen() ? 2 * x : x;
}

static void draw_saveload_menu(frontend *fe)
{
    // Each drawing of this screen cancels a half-confirmed deletion, so the second press has to
    // follow the first without a redraw between them.
    savegame_to_delete = -1;
    centred(fe, 2, "Save/Load");
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return To Main Menu");
    separator_below(fe, 3);
    char buf[40];
    for (int s = 0; s < 10; s++) {
        int line = 5 + s;
        std::snprintf(buf, sizeof(buf), "Saveslot %u", (unsigned)s);
        menu_text(fe, 10, line, ALIGN_HLEFT, buf);
        menu_text(fe, column_x(200), line, ALIGN_HLEFT, "Save");
        // Load and delete icons appear only for a slot that has a file. The click handler looks at
        // the file again instead of trusting what was drawn.
        if (savefile_exists(fe->file_base, s)) {
            menu_text(fe, column_x(250), line, ALIGN_HLEFT, "Load");
            menu_text(fe, column_x(300), line, ALIGN_HLEFT, SKULL);
        }
    }
    menu_text(fe, 10, 15, ALIGN_HLEFT, "Autosave");
    if (!global_config->autosave) {
        int F2 = MENU_FONT_SIZE + 2, x2 = large_screen() ? 140 : 70;
        SDL_Color c = fe->colours[fe->white_colour];
        aalineRGBA(fe->surface, 10, (Sint16)(14 * F2), (Sint16)x2, (Sint16)(15 * F2),
                   c.r, c.g, c.b, 255);
        aalineRGBA(fe->surface, 10, (Sint16)(15 * F2), (Sint16)x2, (Sint16)(14 * F2),
                   c.r, c.g, c.b, 255);
    }
    if (autosave_exists(fe->file_base)) {
        menu_text(fe, column_x(250), 15, ALIGN_HLEFT, "Load");
        menu_text(fe, column_x(300), 15, ALIGN_HLEFT, SKULL);
    }
}

static void saveload_click(frontend *fe, int line, int x, int, int)
{
    // Halving x on the large surface lets one set of column limits serve both sizes, the reverse
    // of column_x.
    int xs = large_screen() ? x / 2 : x;
    bool save_col = xs >= 201 && xs <= 239, load_col = xs >= 251 && xs <= 289,
         delete_col = xs > 300;
    if (line == 3) {
        draw_menu(fe, SCREEN_MAIN_MENU);
    } else if (line >= 5 && line <= 14) {
        int s = line - 5;
        if (save_col) {
            // The message is shown after the redraw, which would cover it. The redraw is needed
            // because the slot may now have a file to load.
            char *msg = save_game(fe, s);
            draw_menu(fe, SCREEN_SAVELOAD);
            sdl_status_bar(fe, msg);
            sfree(msg);
        } else if (load_col && savefile_exists(fe->file_base, s)) {
            savegame_to_delete = -1;
            load_game(fe, s);
        } else if (delete_col && savefile_exists(fe->file_base, s)) {
            // Deleting takes two presses on the same slot. A press on another slot's icon moves
            // the request there and asks again.
            if (savegame_to_delete == s) {
                delete_savegame(fe, s);
                draw_menu(fe, SCREEN_SAVELOAD);
            } else {
                savegame_to_delete = s;
                char buf[64];
                std::snprintf(buf, sizeof(buf),
                              "Press the delete icon again to delete save slot %u",
                              (unsigned)s);
                sdl_status_bar(fe, buf);
            }
        }
    } else if (line == 15 && autosave_exists(fe->file_base)) {
        // The autosave goes at the first press, without the confirmation the numbered slots ask
        // for.
        if (load_col) {
            savegame_to_delete = -1;
            load_autosave_game(fe);
        } else if (delete_col) {
            delete_autosave_game(fe);
            draw_menu(fe, SCREEN_SAVELOAD);
        }
    }
}

/* ---------------------------------------------------------------------- */
/* Configuration.                                                         */

/* Text on a line at a font size, kept within the band [band_x, band_x +
 * band_w) of it. */
static void draw_sized_in_band(frontend *fe, int band_x, int band_w, int x,
                               int line, int size, const char *text)
{
    int F2 = MENU_FONT_SIZE + 2;
    // The clip reaches one line height up from the text's y, so nothing spills into neighbouring
    // lines. It stays in force after the call, and callers restore it with clip_to_screen.
    fe->clip.x = (Sint16)band_x;
    fe->clip.y = (Sint16)(line_y(line) - F2);
    // A negative width would turn into a huge one in the unsigned field, so it becomes an empty
    // band.
    fe->clip.w = (Uint16)(band_w > 0 ? band_w : 0);
    fe->clip.h = (Uint16)F2;
    SDL_SetClipRect(fe->surface, &fe->clip);
    sdl_actual_draw_text(fe, x, line_y(line), FONT_VARIABLE, size, ALIGN_HLEFT,
                         fe->white_colour, text);
}

static void draw_in_band(frontend *fe, int band_x, int band_w, int x, int line,
                         const char *text)
{
    draw_sized_in_band(fe, band_x, band_w, x, line, MENU_FONT_SIZE, text);
}

// Returns 0 for null or empty text, and also when SDL_ttf cannot measure it, which callers take as
// a text that fits.
static int text_width(frontend *fe, int size, const char *text)
{
    int w = 0, h = 0;
    if (!text || !*text)
        return 0;
    int idx = find_and_cache_font(fe, FONT_VARIABLE, size); /* may move the cache */
    TTF_Font *font = fe->fonts[idx].font;
    if (TTF_SizeUTF8(font, text, &w, &h) < 0)
        return 0;
    return w;
}

/* Labels shrink to two thirds of the menu size at most, which is still
 * readable on the handheld's screen. */
static int smallest_label_size(void)
{
    // A menu font of 12 gives 8, and one of 24 gives 16.
    return MENU_FONT_SIZE * 2 / 3;
}

/* The largest label size at which a text fits a width, or 0. */
static int fitting_label_size(frontend *fe, const char *text, int width)
{
    // Tries the sizes downwards, 12 to 8 on the small screen, so the first that fits is the
    // largest. The 0 returned after the loop tells the caller to wrap the text.
    for (int size = MENU_FONT_SIZE; size >= smallest_label_size(); size--)
        if (text_width(fe, size, text) <= width)
            return size;
    return 0;
}

/* A label too long for one line even at the smallest size, cut at spaces
 * into pieces that each fit the width (a single word too long for it
 * stands alone, clipped). */
static std::vector<std::string> wrap_label(frontend *fe, const char *text,
                                           int size, int width)
{
    std::vector<std::string> pieces;
    std::string cur;
    const char *p = text;
    while (*p) {
        const char *sp = std::strchr(p, ' ');
        std::string word = sp ? std::string(p, (size_t)(sp - p)) : std::string(p);
        std::string tried = cur.empty() ? word : cur + " " + word;
        // An empty line takes any word, even one too wide; without that, such a word could never
        // be placed. If "Ensure unique solution" has room only for "Ensure unique", the pieces are
        // that and "solution".
        if (cur.empty() || text_width(fe, size, tried.c_str()) <= width) {
            cur = tried;
        } else {
            pieces.push_back(cur);
            cur = word;
        }
        if (!sp)
            break;
        p = sp + 1;
    }
    // There is at least one piece even for an empty label, so each row takes up a line and can be
    // clicked.
    if (!cur.empty() || pieces.empty())
        pieces.push_back(cur);
    return pieces;
}

/* Rows whose text is a fraction are shown, and stepped, as one. */
static bool fraction_row(const config_item *row)
{
    // Rows are recognised by their exact label, so a label changed in a game has to be changed
    // here too.
    return !std::strcmp(row->name, "Barrier probability") ||
           !std::strcmp(row->name, "Expansion factor");
}

// The row owns its text. The old one is freed before the new one is copied, so the argument must
// not point into the row's own sval.
static void set_row_text(config_item *row, const char *text)
{
    sfree(row->sval);
    row->sval = dupstr(text);
}

static void draw_config_menu(frontend *fe)
{
    // The table linking screen lines to rows is rebuilt with each drawing, because wrapped labels
    // shift the rows below them. Pointers into the old table are invalid from here on.
    sfree(fe->cfg_hits);
    fe->cfg_hits = nullptr;
    fe->cfg_hit_count = 0;
    centred(fe, 2, fe->cfg_title);
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return To Main Menu");
    menu_text(fe, 10, 4, ALIGN_HLEFT, "Save My Preset");
    menu_text(fe, 10, 5, ALIGN_HLEFT, "View Presets");
    separator_below(fe, 5);

    int nrows = 0;
    // The rows end with a C_END entry; without a configuration there are none.
    while (fe->cfg && fe->cfg[nrows].type != C_END)
        nrows++;
    /* A row whose label wraps takes several lines, each a hit for it. */
    int max_lines = screen_height / (MENU_FONT_SIZE + 2) + 1;
    fe->cfg_hits = snewn(nrows + max_lines, cfg_hit);
    const int gap = 4, right_margin = 4;
    int line = 7;
    for (int i = 0; i < nrows; i++) {
        config_item *row = &fe->cfg[i];
        std::string value;
        if (row->type == C_CHOICES) {
            char *choice = config_choice_text(row->sval, row->ival);
            value = choice ? choice : "";
            sfree(choice);
        } else if (row->type == C_BOOLEAN) {
            value = row->ival ? TICK_ON : TICK_OFF;
        } else {
            // The row's own text is rewritten with two decimals, not just the display. "0" becomes
            // "0.00", and the point in it is what makes step_config_row move by 0.01 instead of 1.
            if (fraction_row(row)) {
                char buf[64];
                std::snprintf(buf, sizeof(buf), "%.2f", std::atof(row->sval));
                set_row_text(row, buf);
            }
            value = row->sval;
        }

        /* The label gets the room left of the value column; one too long
         * for it moves a narrow value to the right edge, or takes a
         * smaller font, whichever keeps it larger; at last it wraps onto
         * further lines. */
        int vx = 7 * screen_width / 10;
        // On a 320 wide screen the values start at 224, and the label has 224 - 5 - 4 = 215
        // pixels.
        int label_w = vx - 5 - gap;
        int size = fitting_label_size(fe, row->name, label_w);
        if (size < MENU_FONT_SIZE) {
            // With a value 20 pixels wide on a 320 screen, narrow is 320 - 4 - 20 = 296, which
            // leaves 287 for the label. The value moves only if that really allows a larger font.
            int narrow = screen_width - right_margin -
                         text_width(fe, MENU_FONT_SIZE, value.c_str());
            int narrow_size = fitting_label_size(fe, row->name, narrow - 5 - gap);
            if (narrow > vx && narrow_size > size) {
                vx = narrow;
                label_w = vx - 5 - gap;
                size = narrow_size;
            }
        }
        std::vector<std::string> pieces;
        // A size of 0 means that even the smallest font is too wide, so the label is wrapped at
        // that size.
        if (size) {
            pieces.push_back(row->name);
        } else {
            size = smallest_label_size();
            pieces = wrap_label(fe, row->name, size, label_w);
        }
        for (size_t k = 0; k < pieces.size(); k++) {
            cfg_hit *hit = &fe->cfg_hits[fe->cfg_hit_count];
            if (fe->cfg_hit_count < nrows + max_lines)
                fe->cfg_hit_count++;
            hit->y = line_y(line + (int)k);
            hit->item = i;
            hit->nchoices = row->type == C_CHOICES ? config_choice_count(row->sval) : 0;
            draw_sized_in_band(fe, 0, 5 + label_w, 5, line + (int)k, size,
                               pieces[k].c_str());
        }
        // The value stands beside the first line of a wrapped label.
        draw_in_band(fe, vx, screen_width - vx, vx, line, value.c_str());
        // The next row starts below the last piece of this label.
        line += (int)pieces.size();
    }
    // The band drawing left a narrow clip behind, which would cut off whatever is drawn next.
    clip_to_screen(fe);
}

/* Steps a row's value: button 1 down, button 3 up. */
static void step_config_row(config_item *row, const cfg_hit *hit, int button)
{
    // Left steps down and right steps up. Other buttons give 0, which leaves choices and texts
    // alone but still flips a boolean row.
    int dir = button == SDL_BUTTON_LEFT ? -1 : button == SDL_BUTTON_RIGHT ? 1 : 0;
    char buf[64];
    switch (row->type) {
    case C_CHOICES: {
        int n = hit->nchoices;
        if (n <= 0 || dir == 0)
            return;
        // Choices wrap at both ends: of four, up from 3 gives 0 and down from 0 gives 3.
        row->ival = dir < 0 ? (row->ival <= 0 ? n - 1 : row->ival - 1)
                            : (row->ival >= n - 1 ? 0 : row->ival + 1);
        return;
    }
    case C_BOOLEAN:
        row->ival = !row->ival;
        return;
    case C_STRING:
        if (dir == 0)
            return;
        // A decimal point in the text decides the kind of step: "0.25" goes to "0.24" or "0.26",
        // while "7" goes to "6" or "8".
        if (std::strchr(row->sval, '.')) {
            float v = std::strtof(row->sval, nullptr) + (float)dir * 0.01F;
            std::snprintf(buf, sizeof(buf), "%.2f", v);
        } else {
            // The sum is made in a wider type, so that a step past INT_MAX or INT_MIN can be
            // clamped instead of overflowing.
            long long v = (long long)atoi_sat(row->sval) + dir;
            if (v > INT_MAX)
                v = INT_MAX;
            if (v < INT_MIN)
                v = INT_MIN;
            std::snprintf(buf, sizeof(buf), "%d", (int)v);
        }
        set_row_text(row, buf);
        return;
    default:
        return;
    }
}

static void config_click(frontend *fe, int line, int, int, int button)
{
    if (line == 3) {
        // Edited rows reach the mid-end when the player leaves the screen. If it rejects them, the
        // reason is shown and the screen stays, so the values can be corrected.
        const char *err = midend_set_config(fe->me, CONFIG_SETTINGS, fe->cfg);
        if (err)
            sdl_status_bar(fe, err);
        else
            draw_menu(fe, SCREEN_MAIN_MENU);
    } else if (line == 4) {
        save_config_as_defaults(fe);
    } else if (line == 5) {
        draw_menu(fe, SCREEN_PRESETS);
    } else if (line >= 6) {
        int y = line_y(line);
        for (int i = 0; i < fe->cfg_hit_count; i++) {
            // Lines are matched by the exact y stored when the row was drawn, so each line of a
            // wrapped label works for its row and gaps do nothing.
            if (fe->cfg_hits[i].y != y)
                continue;
            step_config_row(&fe->cfg[fe->cfg_hits[i].item], &fe->cfg_hits[i], button);
            // Redrawing frees the hit table this loop is walking, so the function must return at
            // once.
            draw_menu(fe, SCREEN_CONFIG);
            return;
        }
    }
}

/* ---------------------------------------------------------------------- */
/* Presets.                                                               */

#define PRESETS_SHOWN 9

static void draw_presets_menu(frontend *fe)
{
    centred(fe, 2, fe->cfg_title);
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return to Configuration Menu");
    menu_text(fe, 10, 4, ALIGN_HLEFT, "My Saved Preset");
    separator_below(fe, 4);
    centred(fe, 6, "Built-in Presets");
    if (fe->preset_offset > 0)
        centred(fe, 7, UP_ARROW);
    int n = midend_num_presets(fe->me), which = midend_which_preset(fe->me);
    for (int i = 0; i < PRESETS_SHOWN; i++) {
        int p = fe->preset_offset + i;
        if (p >= n)
            break;
        char *name;
        game_params *params;
        midend_fetch_preset(fe->me, p, &name, &params);
        menu_text(fe, 5, 8 + i, ALIGN_HLEFT, name);
        // The tick marks the preset the mid-end reports as matching the current parameters.
        if (p == which)
            menu_text(fe, 9 * screen_width / 10, 8 + i, ALIGN_HLEFT, TICK_ON);
    }
    if (n > PRESETS_SHOWN)
        centred(fe, 17, DOWN_ARROW);
}

static void presets_click(frontend *fe, int line, int, int, int)
{
    int n = midend_num_presets(fe->me);
    if (line == 3) {
        draw_menu(fe, SCREEN_CONFIG);
    } else if (line == 4) {
        // A result of 0 means no preset could be loaded, 1 that it is in play, and anything else
        // that its generation was abandoned. The last two need a repaint, after which the message
        // is shown.
        int r = load_config_from_INI(fe);
        if (r) {
            show_game_afresh(fe);
            sdl_status_bar(fe, r == 1 ? "Loaded." : "New game cancelled.");
        } else {
            sdl_status_bar(fe, "Cannot load your preset - do you have one saved?");
        }
    } else if (line == 7) {
        if (fe->preset_offset > 0)
            fe->preset_offset--;
        draw_menu(fe, SCREEN_PRESETS);
    } else if (line >= 8 && line <= 16) {
        int p = fe->preset_offset + line - 8;
        // A short list leaves lines without a preset, and a click on one is ignored.
        if (p >= n)
            return;
        char *name;
        game_params *params;
        midend_fetch_preset(fe->me, p, &name, &params);
        midend_set_params(fe->me, params);
        // The configuration rows still hold the old values and have to follow the preset. If the
        // player abandons the generation, regenerate_game refreshes them once more from the puzzle
        // that stays.
        refresh_config_rows(fe);
        regenerate_game(fe);
    } else if (line >= 17) {
        // Scrolling goes on until the last preset is at the top: with 12 presets the offset ends
        // at 11.
        if (n > PRESETS_SHOWN && fe->preset_offset < n - 1)
            fe->preset_offset++;
        draw_menu(fe, SCREEN_PRESETS);
    }
}

/* ---------------------------------------------------------------------- */
/* Global settings.                                                       */

static void draw_settings_menu(frontend *fe)
{
    const global_config_t *g = global_config;
    int tx = 7 * screen_width / 10;
    centred(fe, 2, "Global Settings");
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return to Config Menu");
    menu_text(fe, 10, 4, ALIGN_HLEFT, "Save Global Config");
    separator_below(fe, 4);
    menu_text(fe, 10, 6, ALIGN_HLEFT, "Music:");
    menu_text(fe, 20, 7, ALIGN_HLEFT, "Play Music");
    tick(fe, tx, 7, g->play_music);
    menu_text(fe, 20, 8, ALIGN_HLEFT, "Select Tracks...");
    menu_text(fe, 10, 9, ALIGN_HLEFT, "Screenshots");
    tick(fe, tx, 9, g->screenshots_enabled);
    menu_text(fe, 20, 10, ALIGN_HLEFT, "Include cursor");
    tick(fe, tx, 10, g->screenshots_include_cursor);
    menu_text(fe, 20, 11, ALIGN_HLEFT, "Include status text");
    tick(fe, tx, 11, g->screenshots_include_statusbar);
    menu_text(fe, 10, 12, ALIGN_HLEFT, "Auto-save Game on Exit");
    tick(fe, tx, 12, g->autosave);
    menu_text(fe, 10, 13, ALIGN_HLEFT, "Start with Autosave");
    tick(fe, tx, 13, g->always_load_autosave);
    menu_text(fe, 10, 14, ALIGN_HLEFT, "Control System");
    menu_text(fe, 20, 15, ALIGN_HLEFT, "Mouse Emulation");
    // The two control rows show one setting, so exactly one is ticked for the values 0 and 1.
    tick(fe, tx, 15, g->control_system == 0);
    menu_text(fe, 20, 16, ALIGN_HLEFT, "Cursor Keys Emulation");
    tick(fe, tx, 16, g->control_system == 1);
}

static void settings_click(frontend *fe, int line, int, int, int)
{
    global_config_t *g = global_config;
    switch (line) {
    case 3:
        draw_menu(fe, SCREEN_MAIN_MENU);
        return;
    case 4:
        sdl_status_bar(fe, save_global_config_to_INI(0) ? "Default config saved."
                                                        : "Default config could not be saved.");
        return;
    case 7:
        // The music follows the setting at once: switching it off stops the track, switching it on
        // starts the first enabled one.
        if (g->play_music) {
            g->play_music = 0;
            stop_music();
        } else {
            g->play_music = 1;
            play_first_enabled_track();
        }
        break;
    case 8:
        draw_menu(fe, SCREEN_MUSIC_TRACKS);
        return;
    case 9: g->screenshots_enabled = !g->screenshots_enabled; break;
    case 10: g->screenshots_include_cursor = !g->screenshots_include_cursor; break;
    case 11: g->screenshots_include_statusbar = !g->screenshots_include_statusbar; break;
    case 12: g->autosave = !g->autosave; break;
    case 13: g->always_load_autosave = !g->always_load_autosave; break;
    case 15: g->control_system = 0; break;
    case 16: g->control_system = 1; break;
    default: break;
    }
    draw_menu(fe, SCREEN_SETTINGS);
}

/* ---------------------------------------------------------------------- */
/* Music tracks.                                                          */

static void draw_music_menu(frontend *fe)
{
    int tx = 9 * screen_width / 10;
    char buf[16];
    centred(fe, 2, "Music Tracks");
    menu_text(fe, 10, 3, ALIGN_HLEFT, "Return to Global Settings Menu");
    menu_text(fe, 10, 4, ALIGN_HLEFT, "Save Music Tracks Config");
    separator_below(fe, 4);
    menu_text(fe, 10, 6, ALIGN_HLEFT, "Music Volume");
    std::snprintf(buf, sizeof(buf), "%u", (unsigned)global_config->music_volume);
    menu_text(fe, tx, 6, ALIGN_HLEFT, buf);
    for (unsigned n = 1; n <= 10; n++) {
        char *name = get_music_filename(n);
        if (!name)
            continue;
        int line = 6 + (int)n;
        /* A long file name stops short of the tick column. */
        draw_in_band(fe, 10, tx - 14, 10, line, name);
        // The full clip must be back before the note is drawn at x = 0, left of the band used for
        // the name.
        clip_to_screen(fe);
        sfree(name);
        if (current_music_track == n)
            menu_text(fe, 0, line, ALIGN_HLEFT, NOTE);
        // Tracks count from 1 but the settings array from 0, hence n - 1.
        tick(fe, tx, line, global_config->track[n - 1]);
    }
}

static void music_click(frontend *fe, int line, int x, int, int button)
{
    global_config_t *g = global_config;
    if (line == 3) {
        draw_menu(fe, SCREEN_SETTINGS);
    } else if (line == 4) {
        sdl_status_bar(fe, save_global_config_to_INI(1) ? "Music config saved."
                                                        : "Music config could not be saved.");
    } else if (line == 6) {
        /* As on every other row that holds a value: the left button
         * lowers it, the right button raises it. */
        if (button == SDL_BUTTON_LEFT)
            change_music_volume(-10);
        else if (button == SDL_BUTTON_RIGHT)
            change_music_volume(10);
        draw_menu(fe, SCREEN_MUSIC_TRACKS);
    } else if (line >= 7 && line <= 16) {
        unsigned n = (unsigned)(line - 6);
        char *name = get_music_filename(n);
        if (name) {
            // The first ten pixels, where the note is drawn, play the track; the rest of the line
            // switches it on or off for playing. Lines without a file do neither.
            if (x < 10)
                play_music_track(n);
            else
                g->track[n - 1] = !g->track[n - 1];
            sfree(name);
        }
        draw_menu(fe, SCREEN_MUSIC_TRACKS);
    }
}

static void draw_music_credits(frontend *fe)
{
    SDL_Surface *img = IMG_Load(MUSIC_IMAGE);
    if (img) {
        if (screen != real_screen) {
            // The picture is made for the small screen, so it is doubled for the large surface. If
            // the doubling yields nothing, the second test below falls back to plain text.
            SDL_Surface *big = zoom_surface(img, 2.0);
            SDL_FreeSurface(img);
            img = big;
        }
    }
    if (img) {
        blit_centred(fe, img);
        SDL_FreeSurface(img);
        sdl_actual_draw_text(fe, 10, line_y(2), FONT_VARIABLE, MENU_FONT_SIZE,
                             ALIGN_HLEFT, fe->black_colour, "Music courtesy of:");
    } else {
        std::printf("Could not open music credits image: %s\n", MUSIC_IMAGE);
        sdl_actual_draw_text(fe, 10, 20, FONT_VARIABLE, MENU_FONT_SIZE,
                             ALIGN_HLEFT, fe->white_colour, "Music courtesy of:");
        sdl_actual_draw_text(fe, 10, 100, FONT_VARIABLE, 3 * MENU_FONT_SIZE,
                             ALIGN_HLEFT, fe->white_colour, "Orvanix");
    }
}

// Repaints the board from nothing when the player comes back from a menu. The fill also wipes the
// status line, so its remembered size is cleared and the game's own line is sent again at the end.
static void draw_game_screen(frontend *fe)
{
    fill_screen(fe, fe->background_colour);
    fe->status_w = fe->status_h = 0; /* painted over */
    midend_force_redraw(fe->me);
    clip_to_game_area(fe);
    /* The game sends its line only when it changes: show it again. */
    show_game_status(fe);
}

static void draw_credits(frontend *fe)
{
    if (!show_file_on_screen(fe, "credits.txt"))
        sdl_status_bar(fe, "Could not open credits file.");
}

/* The main menu's and the help screen's clicks follow the table. */
static void main_menu_click(frontend *fe, int line, int x, int y, int button);
static void help_click(frontend *fe, int line, int x, int y, int button);

// A click anywhere leads on to the music credits, and a click there returns to the main menu.
static void credits_click(frontend *fe, int, int, int, int)
{
    draw_menu(fe, SCREEN_MUSIC_CREDITS);
}

static void back_to_main_menu(frontend *fe, int, int, int, int)
{
    draw_menu(fe, SCREEN_MAIN_MENU);
}

/* Each screen: how it is drawn and what a click on one of its lines does
 * (line counted from 1 at the top, x and y the pointer, button the mouse
 * button). The game list runs its own drawing to the end. */
struct screen_record {
    // Called by draw_menu after the clip, background and current screen are set, so a drawing
    // function only adds its own content.
    void (*draw)(frontend *fe);
    void (*click)(frontend *fe, int line, int x, int y, int button);
};

// The screen code is the index into this table, so the records must stand in the order of the
// codes.
static const screen_record screens[] = {
    /* SCREEN_GAMELIST */ {menu_loop, gamelist_click},
    /* SCREEN_GAME */ {draw_game_screen, back_to_main_menu},
    /* SCREEN_MAIN_MENU */ {draw_main_menu, main_menu_click},
    /* SCREEN_SAVELOAD */ {draw_saveload_menu, saveload_click},
    /* SCREEN_CONFIG */ {draw_config_menu, config_click},
    /* SCREEN_PRESETS */ {draw_presets_menu, presets_click},
    /* SCREEN_HELP */ {draw_help_menu, help_click},
    /* SCREEN_CREDITS */ {draw_credits, credits_click},
    /* SCREEN_MUSIC_CREDITS */ {draw_music_credits, back_to_main_menu},
    /* SCREEN_SETTINGS */ {draw_settings_menu, settings_click},
    /* SCREEN_MUSIC_TRACKS */ {draw_music_menu, music_click},
    /* SCREEN_GAME_ACTIONS */ {draw_actions_menu, actions_click},
};
// This catches a missing or extra record, but not two records that have changed places.
static_assert(sizeof(screens) / sizeof(screens[0]) == SCREEN_GAME_ACTIONS + 1,
              "one record for each screen, in the order of their codes");

// The way into each screen. It sets the state shared by all of them (clip, current screen, play
// clock, pointer, menu flag) before the screen's own function draws. A code outside the table ends
// the program instead of reading beyond it.
void draw_menu(frontend *fe, int code)
{
    if (code < SCREEN_GAMELIST || code > SCREEN_GAME_ACTIONS) {
        std::printf("Invalid menu code passed to draw_menu.\n");
        cleanup_and_exit(fe, 1);
    }
    // The screen being left may have set a narrower clip, such as the game area's, which would cut
    // off the fill below.
    clip_to_screen(fe);
    current_screen = code;
    // The game and the list paint backgrounds of their own.
    if (code != SCREEN_GAME && code != SCREEN_GAMELIST)
        fill_screen(fe, fe->black_colour);
    /* The control system in words: no symbol font draws a recognisable
     * keyboard or hand at this size. */
    if (code >= SCREEN_MAIN_MENU)
        sdl_actual_draw_text(fe, screen_width - 2, KEYBOARD_ICON_FONT_SIZE,
                             FONT_VARIABLE, HELP_FONT_SIZE, ALIGN_HRIGHT,
                             fe->white_colour,
                             global_config->control_system == 1 ? "Cursor keys"
                                                                : "Mouse");
    // The play clock is told whether the game is in front, so time spent in menus can be kept
    // apart.
    play_clock_update(fe, code == SCREEN_GAME);
    if (code == SCREEN_GAME) {
        fe_set(fe->in_menu, 0);
        show_pointer(global_config->control_system != 1);
    } else {
        fe_set(fe->in_menu, 1);
        show_pointer(true);
    }
    // Cleared on each change of screen; help_click sets it again only after a text has really been
    // shown.
    helpfile_showing = 0;

    screens[code].draw(fe);
    // The list has already ended its own drawing in redraw_gamelist_menu.
    if (code != SCREEN_GAMELIST)
        sdl_end_draw(fe);
}

static void main_menu_click(frontend *fe, int line, int, int, int)
{
    switch (line) {
    case 5:
        // Returning to the game repaints it, so the message has to come second.
        draw_menu(fe, SCREEN_GAME);
        sdl_status_bar(fe, "Resumed.");
        return;
    case 6: {
        // The rows may have been edited without being applied yet, so they are handed over before
        // generating. If the mid-end rejects them, the current puzzle stays and the menu remains.
        const char *err = midend_set_config(fe->me, CONFIG_SETTINGS, fe->cfg);
        if (err) {
            sdl_status_bar(fe, err);
            return;
        }
        regenerate_game(fe);
        return;
    }
    case 7:
        // The game screen is brought back first, so that the restarted board is drawn with the
        // menu gone and the clip set to the game area.
        draw_menu(fe, SCREEN_GAME);
        sdl_status_bar(fe, "Resumed.");
        midend_restart_game(fe->me);
        midend_force_redraw(fe->me);
        sdl_status_bar(fe, "Restarting game...");
        return;
    case 8:
        draw_menu(fe, SCREEN_CONFIG);
        return;
    case 9:
        draw_menu(fe, SCREEN_SAVELOAD);
        return;
    case 10:
        draw_menu(fe, SCREEN_SETTINGS);
        return;
    case 11:
        draw_menu(fe, SCREEN_HELP);
        return;
    case 12:
        draw_menu(fe, SCREEN_CREDITS);
        return;
    case 14:
        // When the row was not drawn, the click just redraws the menu like any other blank line.
        if (has_game_actions())
            draw_menu(fe, SCREEN_GAME_ACTIONS);
        else
            draw_menu(fe, SCREEN_MAIN_MENU);
        return;
    case 13:
        leave_for_game_list(fe);
        return;
    default:
        draw_menu(fe, SCREEN_MAIN_MENU);
        return;
    }
}

static void help_click(frontend *fe, int line, int, int, int)
{
    // While a help text covers the screen a click on any line closes it; the line numbers of the
    // menu beneath do not apply.
    if (helpfile_showing) {
        draw_menu(fe, SCREEN_HELP);
        return;
    }
    switch (line) {
    case 3:
        draw_menu(fe, SCREEN_MAIN_MENU);
        return;
    case 5: {
        // Help texts are found by the same shortened name as the saves, for instance
        // "help/loopy.txt".
        std::string path = std::string("help/") + fe->file_base + ".txt";
        if (show_file_on_screen(fe, path.c_str()))
            helpfile_showing = 1;
        else
            sdl_status_bar(fe, "Could not open help file.");
        return;
    }
    case 6:
        if (show_file_on_screen(fe, "help/ingamekeys.txt"))
            helpfile_showing = 1;
        else
            sdl_status_bar(fe, "Could not open ingame keys help file.");
        return;
    case 7:
        if (show_file_on_screen(fe, "help/keys.txt"))
            helpfile_showing = 1;
        else
            sdl_status_bar(fe, "Could not open keys help file.");
        return;
    default:
        return;
    }
}

// The entry point for pointer clicks, with the line already worked out by the caller. The range
// test keeps an unknown screen code from indexing the table and leads to the main menu instead.
void menu_click(frontend *fe, int line, int x, int y, int button)
{
    if (current_screen < SCREEN_GAMELIST || current_screen > SCREEN_GAME_ACTIONS)
        draw_menu(fe, SCREEN_MAIN_MENU);
    else
        screens[current_screen].click(fe, line, x, y, button);
}

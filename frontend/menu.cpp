/*
 * menu.cpp: the screens other than the game: the game list, the main menu
 * shown on pause and the text screens below it, and pointer clicks on
 * them.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL_gfxPrimitives.h>
#include <SDL_image.h>

#include "frontend.h"

SDL_Surface *menu_screen = nullptr;

#define DATA_FILE "orvanix.data"
#define BACKGROUND_IMAGE "images/background.png"
#define ABOUT_IMAGE "images/about.png"
#define MUSIC_IMAGE "images/music.png"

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

static void blit_centred(frontend *fe, SDL_Surface *img)
{
    SDL_Rect dst = {(Sint16)((screen_width - img->w) / 2),
                    (Sint16)((screen_height - img->h) / 2), 0, 0};
    unlock_surface(fe->surface);
    SDL_BlitSurface(img, nullptr, fe->surface, &dst);
    lock_surface(fe->surface);
}

/* ---------------------------------------------------------------------- */
/* The game list.                                                         */

char *get_game_preview_data(frontend *fe, int index)
{
    (void)fe;
    FILE *f = std::fopen(DATA_FILE, "r");
    if (!f) {
        std::printf("Cannot open datafile for menu: %s\n", DATA_FILE);
        return nullptr;
    }
    const char *id = gamelist[index]->help_id;
    std::string found;
    char line[256];
    while (std::fgets(line, 255, f)) {
        char *comma = std::strrchr(line, ',');
        if (!comma)
            continue;
        /* The identifier's last character is not compared, so a line
         * also applies to longer identifiers that share its start. */
        long k = comma - line;
        size_t cmp = (size_t)(k - 1 > 3 ? k - 1 : 3);
        if (std::strncmp(line, id, cmp) != 0)
            continue;
        std::string desc(comma + 1);
        if (!desc.empty() && desc.back() == '\n')
            desc.back() = '#';
        if (desc.size() > 250)
            desc.resize(250);
        found = desc;
    }
    std::fclose(f);
    return dupstr(found.c_str());
}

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
                         fe->black_colour, "\xE2\x96\xB2");
    sdl_actual_draw_text(fe, 100, 2 * F + 2, FONT_VARIABLE, F, ALIGN_HLEFT,
                         fe->white_colour, "?");
    sdl_actual_draw_text(fe, 115, 2 * F + 2, FONT_VARIABLE, F, ALIGN_HLEFT,
                         fe->white_colour, "\xE2\x84\x96");

    int sel = current_game_index < 0 ? 0 : current_game_index;
    for (int r = 0; r < 15; r++) {
        int g = (sel + r) % gamecount;
        int y = (r + 3) * (F + 2);
        if (r <= 13 && g == gamecount - 1) {
            SDL_Color c = fe->colours[fe->black_colour];
            aalineRGBA(fe->surface, 10, (Sint16)y, 100, (Sint16)y, c.r, c.g, c.b, 255);
        }
        if (r <= 12) {
            int colour = r == 0 ? fe->white_colour : fe->black_colour;
            sdl_actual_draw_text(fe, 10, y, FONT_FIXED, F, ALIGN_HLEFT, colour,
                                 gamelist[g]->name);
            if (gamelist[g]->flags & REQUIRE_NUMPAD)
                sdl_actual_draw_text(fe, 120, y, FONT_VARIABLE, F, ALIGN_HLEFT,
                                     colour, "\xE2\x9C\x94");
            if (gamelist[g]->can_solve)
                sdl_actual_draw_text(fe, 100, y, FONT_VARIABLE, F, ALIGN_HLEFT,
                                     colour, "\xE2\x9C\x94");
        }
        if (r == 0) {
            char *desc = get_game_preview_data(fe, g);
            if (desc && *desc) {
                int ly = 180;
                char *save = nullptr;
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
                         fe->black_colour, "\xE2\x96\xBC");

    char *base = sanitise_game_name(gamelist[sel]->help_id);
    std::string path = std::string("images/") + base + ".png";
    sfree(base);
    SDL_Surface *preview = IMG_Load(path.c_str());
    if (preview) {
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

void menu_loop(frontend *fe)
{
    current_screen = SCREEN_GAMELIST;
    deactivate_timer(fe);
    leave_large_screen(fe);
    SDL_ShowCursor(SDL_DISABLE);
    clip_to_screen(fe);
    if (!menu_screen) {
        menu_screen = IMG_Load(BACKGROUND_IMAGE);
        if (!menu_screen) {
            std::printf("Unable to load %s: %s\n", BACKGROUND_IMAGE, SDL_GetError());
            std::exit(1);
        }
    }
    redraw_gamelist_menu(fe);
}

static void gamelist_click(frontend *fe, int line, int x, int y)
{
    if (current_game_index < 0) {
        current_game_index = 0;
        redraw_gamelist_menu(fe);
        return;
    }
    if (x > 159) {
        if (y <= 220)
            return;
        if (x >= 161 && x <= 249) {
            start_game(fe, current_game_index, bs->button_l || bs->button_r);
        } else if (x > 250) {
            clear_statusbar(fe);
            sdl_status_bar(fe, "Quitting...");
            cleanup_and_exit(fe, 0);
        }
        return;
    }
    if (line == 2)
        current_game_index = current_game_index == 0 ? gamecount - 1 : current_game_index - 1;
    else if (line >= 3 && line <= 15)
        current_game_index = (current_game_index + line - 3) % gamecount;
    else if (line == 16)
        current_game_index = (current_game_index + 1) % gamecount;
    else
        return;
    redraw_gamelist_menu(fe);
}

/* ---------------------------------------------------------------------- */
/* Menus.                                                                 */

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

static void draw_music_credits(frontend *fe)
{
    SDL_Surface *img = IMG_Load(MUSIC_IMAGE);
    if (img) {
        if (screen != real_screen) {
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
                             ALIGN_HLEFT, fe->white_colour, "Orvanix players");
    }
}

void draw_menu(frontend *fe, int code)
{
    if (code < SCREEN_GAMELIST || code > SCREEN_MUSIC_TRACKS) {
        std::printf("Invalid menu code passed to draw_menu.\n");
        cleanup_and_exit(fe, 1);
    }
    clip_to_screen(fe);
    current_screen = code;
    if (code != SCREEN_GAME && code != SCREEN_GAMELIST)
        fill_screen(fe, fe->black_colour);
    if (code >= SCREEN_MAIN_MENU)
        sdl_actual_draw_text(fe, screen_width, KEYBOARD_ICON_FONT_SIZE,
                             FONT_VARIABLE, KEYBOARD_ICON_FONT_SIZE, ALIGN_HRIGHT,
                             fe->white_colour,
                             global_config->control_system == 1 ? "\xE2\x8C\xA8"
                                                                : "\xE2\x9C\x8D");
    if (code == SCREEN_GAME) {
        fe_set(fe->in_menu, 0);
        SDL_ShowCursor(global_config->control_system == 1 ? SDL_DISABLE : SDL_ENABLE);
    } else {
        fe_set(fe->in_menu, 1);
        SDL_ShowCursor(SDL_ENABLE);
    }
    helpfile_showing = 0;

    switch (code) {
    case SCREEN_GAMELIST:
        menu_loop(fe);
        return;
    case SCREEN_GAME:
        fill_screen(fe, fe->background_colour);
        midend_force_redraw(fe->me);
        clip_to_game_area(fe);
        break;
    case SCREEN_MAIN_MENU:
        draw_main_menu(fe);
        break;
    case SCREEN_HELP:
        draw_help_menu(fe);
        break;
    case SCREEN_CREDITS:
        if (!show_file_on_screen(fe, "credits.txt"))
            sdl_status_bar(fe, "Could not open credits file.");
        break;
    case SCREEN_MUSIC_CREDITS:
        draw_music_credits(fe);
        break;
    default:
        break;
    }
    sdl_end_draw(fe);
}

static void main_menu_click(frontend *fe, int line)
{
    switch (line) {
    case 5:
        draw_menu(fe, SCREEN_GAME);
        sdl_status_bar(fe, "Resumed.");
        return;
    case 6: {
        const char *err = midend_set_config(fe->me, CONFIG_SETTINGS, fe->cfg);
        if (err) {
            sdl_status_bar(fe, err);
            return;
        }
        regenerate_game(fe);
        return;
    }
    case 7:
        draw_menu(fe, SCREEN_GAME);
        sdl_status_bar(fe, "Resumed.");
        midend_restart_game(fe->me);
        midend_force_redraw(fe->me);
        sdl_status_bar(fe, "Restarting game...");
        return;
    case 11:
        draw_menu(fe, SCREEN_HELP);
        return;
    case 12:
        draw_menu(fe, SCREEN_CREDITS);
        return;
    case 13:
        if (global_config->autosave) {
            char *msg = autosave_game(fe);
            sdl_status_bar(fe, msg);
            sfree(msg);
        }
        draw_menu(fe, SCREEN_GAMELIST);
        return;
    default:
        draw_menu(fe, SCREEN_MAIN_MENU);
        return;
    }
}

static void help_click(frontend *fe, int line)
{
    if (helpfile_showing) {
        draw_menu(fe, SCREEN_HELP);
        return;
    }
    switch (line) {
    case 3:
        draw_menu(fe, SCREEN_MAIN_MENU);
        return;
    case 5: {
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

void menu_click(frontend *fe, int line, int x, int y, int button)
{
    (void)button;
    switch (current_screen) {
    case SCREEN_GAMELIST:
        gamelist_click(fe, line, x, y);
        break;
    case SCREEN_MAIN_MENU:
        main_menu_click(fe, line);
        break;
    case SCREEN_HELP:
        help_click(fe, line);
        break;
    case SCREEN_CREDITS:
        draw_menu(fe, SCREEN_MUSIC_CREDITS);
        break;
    case SCREEN_MUSIC_CREDITS:
        draw_menu(fe, SCREEN_MAIN_MENU);
        break;
    default:
        draw_menu(fe, SCREEN_MAIN_MENU);
        break;
    }
}

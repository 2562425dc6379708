/*
 * The menu screens: the game list (wrapping, the end-of-list line, the
 * descriptions of the data file), the main menu, configuration rows,
 * presets, global settings and the save/load screen, in both screen
 * modes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const char *const all_ids[31] = {
    "areacut",  "arrowmark", "beacon",    "blobclear", "blockmove", "campground",
    "cluepaint", "codebreak", "cratepush", "crossfree", "depthwalk", "diagonals",
    "dotregion", "gapshift",  "hopjump",   "islelink",  "lessmore",  "ninegrid",
    "numarea",  "pairtile",  "rayprobe",  "ringpath",  "rotablock", "rowshift",
    "sapper",   "skidgem",   "switcher",  "tinting",   "tumbler",   "wireshift",
    "wirespin"};

/* The whole collection as the game list would show it: every entry plays
 * Gapshift under the name and identifier of one of the 31 games. */
struct FullList {
    std::vector<std::string> names;
    std::vector<game> records;
    std::vector<const game *> list;
    FullList()
    {
        const game *gapshift = find_game("gapshift");
        names.resize(31);
        records.resize(31);
        for (int i = 0; i < 31; i++) {
            names[i] = all_ids[i];
            names[i][0] = (char)(names[i][0] - 'a' + 'A');
            records[i] = *gapshift;
            records[i].name = names[i].c_str();
            records[i].help_id = all_ids[i];
            list.push_back(&records[i]);
        }
        menu_gamelist = list.data();
        menu_gamecount = 31;
    }
    ~FullList()
    {
        menu_gamelist = gamelist;
        menu_gamecount = gamecount;
    }
};

/* Pure black pixels along a row of the surface between two columns. */
int black_run(Harness &h, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x <= x1; x++)
        if (h.pixel(x, y) == Rgb{0, 0, 0})
            n++;
    return n;
}

/* Pixels in a box that differ from a colour. */
int ink_in_box(Harness &h, int x0, int y0, int x1, int y1, Rgb paper)
{
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (h.pixel(x, y) != paper)
                n++;
    return n;
}

/* One tile moved, in whichever direction the gap allows. */
void make_a_move(Harness &h)
{
    int before = midend_statepos(h.fe->me);
    midend_process_key(h.fe->me, 0, 0, CURSOR_UP);
    if (midend_statepos(h.fe->me) == before)
        midend_process_key(h.fe->me, 0, 0, CURSOR_DOWN);
    ASSERT_EQ(midend_statepos(h.fe->me), before + 1);
}

void show_list(Harness &h, int index)
{
    current_game_index = index;
    redraw_gamelist_menu(h.fe);
}

/* A Gapshift whose configuration form holds one row of every kind; the
 * rows are only read back when applied, which these tests do not do. */
game rows_game;
config_item *rows_configure(const game_params *)
{
    config_item *r = snewn(7, config_item);
    r[0] = {"Shape", C_CHOICES, const_cast<char *>(":Square:Round:Star"), 0};
    r[1] = {"Hints", C_BOOLEAN, nullptr, 0};
    r[2] = {"Ratio", C_STRING, dupstr("0.1"), 0};
    r[3] = {"Size", C_STRING, dupstr("9"), 0};
    r[4] = {"Barrier probability", C_STRING, dupstr("0"), 0};
    r[5] = {"Choices with gaps", C_CHOICES, const_cast<char *>("|One||Two|"), 1};
    r[6] = {nullptr, C_END, nullptr, 0};
    return r;
}

const int FIRST_ROW_LINE = 7;

} // namespace

TEST(GameList, ClicksWrapAroundTheList)
{
    Harness h;
    FullList full;
    struct Case {
        int from, line, to;
    } cases[] = {
        {0, 2, 30},   /* the up arrow from the first goes to the last */
        {5, 2, 4},
        {30, 16, 0},  /* the down arrow from the last goes to the first */
        {5, 16, 6},
        {5, 3, 5},    /* each row selects the game shown on it */
        {5, 10, 12},
        {25, 15, 6},  /* twelve after, past the end of the list */
        {25, 1, 25},  /* lines without a game change nothing */
        {25, 17, 25},
    };
    for (const Case &c : cases) {
        show_list(h, c.from);
        h.click(c.line, 60);
        EXPECT_EQ(current_game_index, c.to) << "from " << c.from << " line " << c.line;
        EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    }
    /* The right half acts only on the two buttons at the bottom. */
    show_list(h, 7);
    h.mouse_button(SDL_BUTTON_LEFT, true, 200, 100);
    h.run();
    EXPECT_EQ(current_game_index, 7);
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
}

TEST(GameList, EndOfListLineMarksTheLastGame)
{
    Harness h;
    FullList full;
    int F2 = MENU_FONT_SIZE + 2;
    /* Eight before the end: the last game is on row 7 and only there. */
    show_list(h, 31 - 8);
    for (int r = 0; r < 15; r++) {
        int dark = black_run(h, (r + 3) * F2, 10, 100);
        if (r == 7)
            EXPECT_GE(dark, 88) << "row " << r;
        else
            EXPECT_LT(dark, 40) << "row " << r;
    }
    /* On row 14 the last game gets no line (and shows no name). */
    show_list(h, 30 - 14);
    for (int r = 0; r < 15; r++)
        EXPECT_LT(black_run(h, (r + 3) * F2, 10, 100), 40) << "row " << r;
    /* The list itself is shorter than the screen: the line repeats. */
    menu_gamecount = 4;
    show_list(h, 1);
    for (int r = 0; r < 15; r++) {
        int dark = black_run(h, (r + 3) * F2, 10, 100);
        if (r <= 13 && (1 + r) % 4 == 3)
            EXPECT_GE(dark, 88) << "row " << r;
        else
            EXPECT_LT(dark, 40) << "row " << r;
    }
}

TEST(GameList, DataFileLinesApplyByTheirIdentifier)
{
    Harness h;
    FullList full;
    std::string long_text(300, 'x');
    h.dir.write("orvanix.data",
                "# a comment line\n"
                "gapshift,First#Second\n"
                "ringpat,Prefix without the last letter\n"
                "sapper,one, two\n"
                "wirespin,Old text\n"
                "wirespinXYZ,Too long an identifier\n"
                "wirespiX,New text\n"
                "are,Short prefixes compare three letters\n"
                "tumbler," + long_text + "\n");
    auto desc = [&](const char *id) {
        for (int i = 0; i < 31; i++)
            if (!std::strcmp(all_ids[i], id)) {
                char *d = get_game_preview_data(h.fe, i);
                std::string s = d ? d : "(null)";
                sfree(d);
                return s;
            }
        return std::string("(no such game)");
    };
    EXPECT_EQ(desc("gapshift"), "First#Second#");
    EXPECT_EQ(desc("ringpath"), "Prefix without the last letter#");
    EXPECT_EQ(desc("sapper"), "") << "a second comma: the line applies to nothing";
    EXPECT_EQ(desc("wirespin"), "New text#") << "the last line that applies wins";
    EXPECT_EQ(desc("areacut"), "Short prefixes compare three letters#");
    EXPECT_EQ(desc("arrowmark"), "");
    /* Lines are read in 254-byte pieces: the rest of a longer one is
     * another line (here one without a comma). */
    std::string t = desc("tumbler");
    EXPECT_EQ(t.size(), 254u - std::strlen("tumbler,"));
    EXPECT_EQ(t.find_first_not_of('x'), std::string::npos);

    std::remove("orvanix.data");
    EXPECT_EQ(desc("gapshift"), "(null)");
    EXPECT_NE(h.printed().find("Cannot open datafile for menu: orvanix.data\n"),
              std::string::npos);
}

TEST(GameList, DescriptionLinesAreCentredAndAMissingOneSaysSo)
{
    Harness h;
    FullList full;
    int H = HELP_FONT_SIZE;
    Rgb panel = h.pixel(318, 200); /* the background behind the text */
    h.dir.write("orvanix.data", "gapshift,WWWWWWWWWW#WWWWWWWWWW##\n");
    show_list(h, 13); /* Gapshift */
    int first = ink_in_box(h, 165, 180 - H, 315, 180, panel);
    int second = ink_in_box(h, 165, 180 + 2, 315, 180 + H + 2, panel);
    int third = ink_in_box(h, 165, 180 + H + 4, 315, 180 + 2 * H + 4, panel);
    EXPECT_GT(first, 20);
    EXPECT_GT(second, 20);
    EXPECT_EQ(third, 0) << "empty pieces make no line";
    /* Centred on x = 240: as much ink left of it as right. */
    int left = ink_in_box(h, 160, 170, 239, 180, panel);
    int right = ink_in_box(h, 240, 170, 319, 180, panel);
    EXPECT_NEAR(left, right, left / 10 + 2);

    show_list(h, 0); /* Areacut has no line */
    EXPECT_GT(ink_in_box(h, 165, 180 - H, 315, 180, panel), 20);
    EXPECT_GT(ink_in_box(h, 165, 182, 315, 182 + H, panel), 20) << "the version below";
}

TEST(GameList, EveryGameHasADescriptionThatFitsTheList)
{
    Harness h;
    FullList full;
    std::string data = read_file(std::string(ORVANIX_DATA_DIR) + "/orvanix.data");
    h.dir.write("orvanix.data", data);
    TTF_Font *font = h.fe->fonts[find_and_cache_font(h.fe, FONT_FIXED, HELP_FONT_SIZE)].font;
    for (int i = 0; i < 31; i++) {
        SCOPED_TRACE(all_ids[i]);
        char *d = get_game_preview_data(h.fe, i);
        ASSERT_NE(d, nullptr);
        std::string desc = d;
        sfree(d);
        /* It is the game's own line, not another's that happens to apply. */
        std::string own = std::string("\n") + all_ids[i] + ",";
        size_t at = data.find(own);
        ASSERT_NE(at, std::string::npos);
        size_t start = at + own.size();
        EXPECT_EQ(desc, data.substr(start, data.find('\n', start) - start) + "#");
        EXPECT_LE(desc.size(), 250u);
        /* At most four lines, each inside the panel right of the list and
         * above the Start and Quit buttons. */
        std::vector<std::string> pieces;
        std::stringstream ss(desc);
        std::string piece;
        while (std::getline(ss, piece, '#'))
            if (!piece.empty())
                pieces.push_back(piece);
        EXPECT_GE(pieces.size(), 2u);
        EXPECT_LE(pieces.size(), 4u);
        for (const std::string &p : pieces) {
            int w = 0, th = 0;
            TTF_SizeUTF8(font, p.c_str(), &w, &th);
            EXPECT_LE(w, 154) << p;
        }
    }
}

TEST(GameList, StartButtonStartsTheSelectedGameAndLOrRSkipsItsSettings)
{
    Harness h;
    h.dir.write("gapshift.ini", "[Configuration]\nwidth = 3\nheight = 3\n");
    int gap = -1;
    for (int i = 0; i < gamecount; i++)
        if (!std::strcmp(gamelist[i]->help_id, "gapshift"))
            gap = i;
    show_list(h, gap);
    h.joy(GP2X_BUTTON_L, true);
    h.mouse_button(SDL_BUTTON_LEFT, true, 200, 230);
    h.run();
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_STREQ(this_game.name, "Gapshift");
    EXPECT_EQ(std::string(midend_desc(h.fe->me)).size(), std::string("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0").size())
        << "4x4: the settings file was skipped";
    EXPECT_NE(h.printed().find("(Skipping config by user request)\n"), std::string::npos);
    h.joy(GP2X_BUTTON_L, false);
    h.run();

    draw_menu(h.fe, SCREEN_GAMELIST);
    h.mouse_button(SDL_BUTTON_LEFT, true, 200, 230);
    h.run();
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(std::string(midend_desc(h.fe->me)).size(), std::string("1,2,3,4,5,6,7,8,0").size());
}

TEST(MainMenu, LinesLeadToTheirScreens)
{
    Harness h;
    h.start(find_game("gapshift"));
    struct Case {
        int line, screen;
    } cases[] = {
        {8, SCREEN_CONFIG},   {9, SCREEN_SAVELOAD}, {10, SCREEN_SETTINGS},
        {11, SCREEN_HELP},    {12, SCREEN_CREDITS}, {4, SCREEN_MAIN_MENU},
        {5, SCREEN_GAME},
    };
    for (const Case &c : cases) {
        draw_menu(h.fe, SCREEN_MAIN_MENU);
        h.click(c.line, 40);
        EXPECT_EQ(current_screen, c.screen) << "line " << c.line;
    }
    /* New Game applies the rows first: a bad one is reported, nothing else. */
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    std::string desc = midend_desc(h.fe->me);
    sfree(h.fe->cfg[0].sval);
    h.fe->cfg[0].sval = dupstr("1");
    h.click(6, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    EXPECT_EQ(h.status(), "Width and height must both be at least two");
    EXPECT_EQ(midend_desc(h.fe->me), desc);
    sfree(h.fe->cfg[0].sval);
    h.fe->cfg[0].sval = dupstr("3");
    sfree(h.fe->cfg[1].sval);
    h.fe->cfg[1].sval = dupstr("3");
    h.click(6, 40);
    EXPECT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(std::string(midend_desc(h.fe->me)).size(), std::string("1,2,3,4,5,6,7,8,0").size());
}

TEST(MainMenu, XSavesTheRowsAsTheGamesDefaults)
{
    Harness h;
    h.start(find_game("sapper"));
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    sfree(h.fe->cfg[2].sval);
    h.fe->cfg[2].sval = dupstr("500"); /* mines: far too many */
    h.press(GP2X_BUTTON_X);
    EXPECT_FALSE(h.dir.exists("sapper.ini"));
    EXPECT_NE(h.status(), "Default config saved.");
    sfree(h.fe->cfg[2].sval);
    h.fe->cfg[2].sval = dupstr("12");
    h.fe->cfg[3].ival = 0;
    h.press(GP2X_BUTTON_X);
    EXPECT_EQ(h.status(), "Default config saved.");
    std::string ini = read_file("sapper.ini");
    EXPECT_NE(ini.find("[configuration]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("mines"), std::string::npos) << ini;
    EXPECT_NE(ini.find("= 12\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ensure solubility"), std::string::npos) << ini;
    EXPECT_NE(ini.find("= F\n"), std::string::npos) << ini;
}

TEST(Configuration, ClicksStepEachKindOfRow)
{
    Harness h;
    rows_game = *find_game("gapshift");
    rows_game.game_configure = rows_configure;
    h.start(&rows_game);
    draw_menu(h.fe, SCREEN_CONFIG);
    ASSERT_EQ(h.fe->cfg_hit_count, 6);
    EXPECT_STREQ(h.fe->cfg[4].sval, "0.00") << "shown, and kept, as a fraction";
    EXPECT_EQ(h.fe->cfg_hits[5].nchoices, 2) << "empty choices are skipped";

    const int L = SDL_BUTTON_LEFT, M = SDL_BUTTON_MIDDLE, R = SDL_BUTTON_RIGHT;
    struct Step {
        int row, button;
        const char *text; /* expected text, or null to check ival */
        int ival;
    } steps[] = {
        {0, R, nullptr, 1}, {0, R, nullptr, 2}, {0, R, nullptr, 0},
        {0, L, nullptr, 2}, {0, L, nullptr, 1}, {0, L, nullptr, 0},
        {0, M, nullptr, 0},
        {1, L, nullptr, 1}, {1, M, nullptr, 0}, {1, R, nullptr, 1},
        {2, R, "0.11", 0}, {2, L, "0.10", 0}, {2, L, "0.09", 0}, {2, M, "0.09", 0},
        {3, R, "10", 0}, {3, L, "9", 0}, {3, L, "8", 0}, {3, M, "8", 0},
        {4, R, "0.01", 0},
        {5, R, nullptr, 0}, {5, R, nullptr, 1},
    };
    for (const Step &s : steps) {
        h.click(FIRST_ROW_LINE + s.row, 200, s.button);
        EXPECT_EQ(current_screen, SCREEN_CONFIG);
        const config_item &row = h.fe->cfg[s.row];
        if (s.text)
            EXPECT_STREQ(row.sval, s.text) << "row " << s.row << " button " << s.button;
        else
            EXPECT_EQ(row.ival, s.ival) << "row " << s.row << " button " << s.button;
    }
    /* The separator line and the lines below the rows hold nothing. */
    h.click(6, 200, R);
    h.click(FIRST_ROW_LINE + 6, 200, R);
    EXPECT_EQ(h.fe->cfg[0].ival, 0);
    EXPECT_EQ(current_screen, SCREEN_CONFIG);
}

TEST(Configuration, ReturnAndSaveApplyTheRowsFirst)
{
    Harness h;
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_CONFIG);
    h.click(FIRST_ROW_LINE, 200, SDL_BUTTON_LEFT); /* width 4 -> 3 */
    h.click(FIRST_ROW_LINE, 200, SDL_BUTTON_LEFT); /* -> 2 */
    h.click(FIRST_ROW_LINE, 200, SDL_BUTTON_LEFT); /* -> 1: not valid */
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_CONFIG);
    EXPECT_EQ(h.status(), "Width and height must both be at least two");
    h.click(4, 40);
    EXPECT_FALSE(h.dir.exists("gapshift.ini"));
    h.click(FIRST_ROW_LINE, 200, SDL_BUTTON_RIGHT); /* back to 2 */
    h.click(4, 40);
    EXPECT_EQ(h.status(), "Default config saved.");
    EXPECT_NE(read_file("gapshift.ini").find("= 2\n"), std::string::npos);
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.click(6, 40); /* New Game uses the applied rows */
    EXPECT_EQ(std::string(midend_desc(h.fe->me)).size(), std::string("1,2,3,4,5,6,7,0").size());
}

TEST(Presets, NineFitAndMoreScrollUntilTheLastIsAtTheTop)
{
    /* Gapshift has one preset of its own; the rest come from outside. */
    std::string nine = "a:2x2:b:3x2:c:3x3:d:4x3:e:5x3:f:5x4:g:5x5:h:6x5";
    const int F2 = 14;
    for (int extra : {8, 11}) {
        SCOPED_TRACE(extra);
        std::string v = nine;
        if (extra == 11)
            v += ":i:6x6:j:7x6:k:7x7";
        setenv("GAPSHIFT_PRESETS", v.c_str(), 1);
        Harness h;
        h.start(find_game("gapshift"));
        draw_menu(h.fe, SCREEN_PRESETS);
        int n = midend_num_presets(h.fe->me);
        ASSERT_EQ(n, extra + 1);
        Rgb black = h.pixel(5, 235);
        int down_ink = ink_in_box(h, 150, 16 * F2 + 1, 170, 17 * F2, black);
        int up_ink = ink_in_box(h, 150, 6 * F2 + 1, 170, 7 * F2, black);
        EXPECT_EQ(up_ink, 0);
        if (n <= 9) {
            EXPECT_EQ(down_ink, 0);
        } else {
            EXPECT_GT(down_ink, 0);
        }
        for (int i = 0; i < 15; i++)
            h.click(17, 160);
        EXPECT_EQ(h.fe->preset_offset, n <= 9 ? 0 : n - 1);
        if (n > 9) {
            EXPECT_GT(ink_in_box(h, 150, 6 * F2 + 1, 170, 7 * F2, black), 0)
                << "the up arrow once scrolled";
        }
        h.click(7, 160);
        EXPECT_EQ(h.fe->preset_offset, n <= 9 ? 0 : n - 2);
        for (int i = 0; i < 15; i++)
            h.click(7, 160);
        EXPECT_EQ(h.fe->preset_offset, 0);

        /* A preset line plays that preset. */
        h.click(8 + 2, 40);
        EXPECT_EQ(current_screen, SCREEN_GAME);
        EXPECT_EQ(midend_which_preset(h.fe->me), 2);
        EXPECT_STREQ(h.fe->cfg[0].sval, "3") << "the rows follow the preset";
        EXPECT_STREQ(h.fe->cfg[1].sval, "2");
    }
    unsetenv("GAPSHIFT_PRESETS");
}

TEST(Presets, MySavedPresetLoadsTheSettingsFile)
{
    Harness h;
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_PRESETS);
    h.click(4, 40);
    EXPECT_EQ(current_screen, SCREEN_PRESETS);
    EXPECT_EQ(h.status(), "Cannot load your preset - do you have one saved?");
    h.dir.write("gapshift.ini", "[Configuration]\nwidth = 3\nheight = 2\n");
    h.click(4, 40);
    EXPECT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(h.status(), "Loaded.");
    EXPECT_EQ(std::string(midend_desc(h.fe->me)).size(), std::string("1,2,3,4,5,0").size());
    draw_menu(h.fe, SCREEN_PRESETS);
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_CONFIG);
}

TEST(GlobalSettings, EachLineTogglesItsSetting)
{
    Harness h;
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_SETTINGS);
    global_config_t *g = global_config;
    struct Case {
        int line;
        int *field;
    } cases[] = {
        {9, &g->screenshots_enabled},
        {10, &g->screenshots_include_cursor},
        {11, &g->screenshots_include_statusbar},
        {12, &g->autosave},
        {13, &g->always_load_autosave},
    };
    for (const Case &c : cases) {
        int before = *c.field;
        h.click(c.line, 40);
        EXPECT_EQ(*c.field, !before) << "line " << c.line;
        EXPECT_EQ(current_screen, SCREEN_SETTINGS);
        h.click(c.line, 40);
        EXPECT_EQ(*c.field, before) << "line " << c.line;
    }
    h.click(16, 40);
    EXPECT_EQ(g->control_system, 1);
    h.click(16, 40);
    EXPECT_EQ(g->control_system, 1);
    h.click(15, 40);
    EXPECT_EQ(g->control_system, 0);
    h.click(8, 40);
    EXPECT_EQ(current_screen, SCREEN_MUSIC_TRACKS);
    draw_menu(h.fe, SCREEN_SETTINGS);
    h.click(4, 40);
    EXPECT_EQ(h.status(), "Default config saved.");
    EXPECT_TRUE(h.dir.exists("orvanix.ini"));
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
}

TEST(SaveLoad, DeletingNeedsASecondPressOnTheSameSlot)
{
    Harness h;
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_SAVELOAD);
    h.click(5 + 2, 210);
    EXPECT_EQ(h.status(), "Game saved to save slot 2.");
    h.click(5 + 5, 210);
    ASSERT_TRUE(h.dir.exists("gapshift2.sav"));
    ASSERT_TRUE(h.dir.exists("gapshift5.sav"));

    h.click(5 + 2, 305);
    EXPECT_EQ(savegame_to_delete, 2);
    EXPECT_EQ(h.status(), "Press the delete icon again to delete save slot 2");
    h.click(5 + 5, 305);
    EXPECT_TRUE(h.dir.exists("gapshift2.sav"));
    EXPECT_TRUE(h.dir.exists("gapshift5.sav"));
    h.click(5 + 5, 305);
    EXPECT_TRUE(h.dir.exists("gapshift2.sav"));
    EXPECT_FALSE(h.dir.exists("gapshift5.sav"));
    EXPECT_EQ(savegame_to_delete, -1);
    EXPECT_NE(h.printed().find("Configuration file gapshift5.sav has been deleted at "
                               "user's request.\n"),
              std::string::npos);

    /* Saving in between cancels; so does a failed load. */
    h.click(5 + 2, 305);
    h.click(5 + 0, 210);
    h.click(5 + 2, 305);
    EXPECT_TRUE(h.dir.exists("gapshift2.sav"));
    h.dir.write("gapshift1.sav", "not a save");
    draw_menu(h.fe, SCREEN_SAVELOAD);
    h.click(5 + 2, 305);
    h.click(5 + 1, 260);
    EXPECT_EQ(h.status(), "Could not parse game from save slot 1.");
    h.click(5 + 2, 305);
    EXPECT_TRUE(h.dir.exists("gapshift2.sav"));
    /* An empty slot has no icon to press. */
    h.click(5 + 7, 305);
    EXPECT_EQ(savegame_to_delete, 2);
}

TEST(SaveLoad, ColumnsRespondToTheirRangesInBothScreenModes)
{
    game large = *find_game("gapshift");
    large.flags |= REQUIRE_LARGE_SCREEN;
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "640x480" : "320x240");
        Harness h;
        h.start(doubled ? &large : find_game("gapshift"));
        ASSERT_EQ(screen_width, doubled ? 640 : 320);
        int k = doubled ? 2 : 1;
        /* x' (in display units): what a press on the autosave line does. */
        struct Case {
            int x;
            bool loads, deletes;
        } cases[] = {
            {250, false, false}, {251, true, false}, {289, true, false},
            {290, false, false}, {300, false, false}, {301, false, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.x);
            sfree(autosave_game(h.fe));
            /* A move made after the autosave, which a load takes back. */
            int saved = midend_statepos(h.fe->me);
            make_a_move(h);
            draw_menu(h.fe, SCREEN_SAVELOAD);
            h.click(15, c.x * k);
            EXPECT_EQ(midend_statepos(h.fe->me), c.loads ? saved : saved + 1);
            EXPECT_EQ(current_screen, c.loads ? SCREEN_GAME : SCREEN_SAVELOAD);
            EXPECT_EQ(!h.dir.exists("gapshift.autosave"), c.deletes);
            if (c.loads) {
                EXPECT_EQ(h.status(), "Game loaded from autosave slot.");
            }
        }
        /* The slot columns use the same ranges: save at 201-239. */
        draw_menu(h.fe, SCREEN_SAVELOAD);
        h.click(5 + 4, 200 * k);
        EXPECT_FALSE(h.dir.exists("gapshift4.sav"));
        h.click(5 + 4, 201 * k);
        EXPECT_TRUE(h.dir.exists("gapshift4.sav"));
        h.click(5 + 4, 240 * k);
        h.click(5 + 4, 251 * k);
        EXPECT_EQ(current_screen, SCREEN_GAME);
        EXPECT_EQ(h.status(), "Game loaded from save slot 4.");
    }
}

TEST(SaveLoad, AutosaveLineIsCrossedOutWhileAutosaveIsOff)
{
    Harness h;
    h.start(find_game("gapshift"));
    int F2 = MENU_FONT_SIZE + 2;
    global_config->autosave = 1;
    draw_menu(h.fe, SCREEN_SAVELOAD);
    std::vector<Rgb> plain;
    for (int y = 14 * F2; y <= 15 * F2; y++)
        for (int x = 10; x <= 70; x++)
            plain.push_back(h.pixel(x, y));
    global_config->autosave = 0;
    draw_menu(h.fe, SCREEN_SAVELOAD);
    int changed = 0, i = 0;
    for (int y = 14 * F2; y <= 15 * F2; y++)
        for (int x = 10; x <= 70; x++)
            changed += h.pixel(x, y) != plain[(size_t)i++];
    EXPECT_GT(changed, 60) << "two lines across the word";
    EXPECT_NE(h.pixel(10, 14 * F2), (Rgb{0, 0, 0}));
    EXPECT_NE(h.pixel(10, 15 * F2), (Rgb{0, 0, 0}));
}

TEST(SaveLoad, LeavingTheDoubledModeRestoresTheSmallScreen)
{
    Harness h;
    game large = *find_game("gapshift");
    large.flags |= REQUIRE_LARGE_SCREEN;
    h.start(&large);
    ASSERT_EQ(screen_width, 640);
    EXPECT_EQ(MENU_FONT_SIZE, 24);
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    h.click(13, 40);
    EXPECT_EQ(current_screen, SCREEN_GAMELIST);
    EXPECT_EQ(screen, real_screen);
    EXPECT_EQ(h.fe->surface, real_screen);
    EXPECT_EQ(screen_width, 320);
    EXPECT_EQ(screen_height, 240);
    EXPECT_EQ(STATUSBAR_FONT_SIZE, 8);
    EXPECT_EQ(MENU_FONT_SIZE, 12);
    EXPECT_EQ(HELP_FONT_SIZE, 10);
    EXPECT_EQ(KEYBOARD_ICON_FONT_SIZE, 17);
    /* The list is drawn at the small size: the background's grey at
     * the bottom left, not a half-size copy. */
    EXPECT_EQ(h.pixel(5, 235), h.palette(0));
}

namespace {

/* A short mono 16-bit WAV, which the mixer loads as music. */
std::string short_wav()
{
    auto le = [](std::string &s, unsigned v, int bytes) {
        for (int i = 0; i < bytes; i++)
            s += (char)((v >> (8 * i)) & 0xff);
    };
    const unsigned samples = 2205;
    std::string s = "RIFF";
    le(s, 36 + 2 * samples, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, 1, 2);
    le(s, 22050, 4);
    le(s, 44100, 4);
    le(s, 2, 2);
    le(s, 16, 2);
    s += "data";
    le(s, 2 * samples, 4);
    s.append(2 * samples, '\0');
    return s;
}

} // namespace

TEST(MusicTracks, VolumeTracksPlayingAndSaving)
{
    Harness h(0, {{"music/02 calm.wav", short_wav()}, {"music/05 brisk.wav", short_wav()}});
    SDL_PauseAudio(1); /* no track ends by itself */
    h.start(find_game("gapshift"));
    draw_menu(h.fe, SCREEN_SETTINGS);
    h.click(8, 40);
    ASSERT_EQ(current_screen, SCREEN_MUSIC_TRACKS);
    global_config_t *g = global_config;

    /* As on the configuration rows, B raises the volume and A lowers it,
     * by ten within 0 to 128. */
    struct { int from, button, to; } steps[] = {
        {125, SDL_BUTTON_RIGHT, 128}, {128, SDL_BUTTON_RIGHT, 128},
        {5, SDL_BUTTON_LEFT, 0},      {60, SDL_BUTTON_LEFT, 50},
        {60, SDL_BUTTON_MIDDLE, 60},
    };
    for (const auto &s : steps) {
        g->music_volume = s.from;
        h.click(6, 40, s.button);
        EXPECT_EQ(g->music_volume, s.to) << s.from;
        EXPECT_EQ(current_screen, SCREEN_MUSIC_TRACKS);
    }

    /* Only tracks with a file are listed, and only they respond. */
    Rgb black{0, 0, 0};
    int F2 = MENU_FONT_SIZE + 2;
    auto line_ink = [&](int line) {
        return ink_in_box(h, 10, (line - 1) * F2 + 1, 200, line * F2, black);
    };
    EXPECT_EQ(line_ink(7), 0);
    EXPECT_GT(line_ink(8), 0);
    EXPECT_GT(line_ink(11), 0);
    h.click(7, 40);
    EXPECT_EQ(g->track[0], 0);
    h.click(8, 40);
    h.click(11, 40);
    EXPECT_EQ(g->track[1], 1);
    EXPECT_EQ(g->track[4], 1);
    h.click(11, 40);
    EXPECT_EQ(g->track[4], 0);

    /* Left of the names a click plays the track, and the note marks it. */
    int note_before = ink_in_box(h, 0, 10 * F2 + 1, 9, 11 * F2, black);
    h.click(11, 5);
    EXPECT_EQ(current_music_track, 5u);
    EXPECT_EQ(g->play_music, 1);
    EXPECT_EQ(g->track[4], 0) << "playing is not enabling";
    EXPECT_GT(ink_in_box(h, 0, 10 * F2 + 1, 9, 11 * F2, black), note_before);

    h.click(4, 40);
    EXPECT_EQ(h.status(), "Music config saved.");
    std::string ini = read_file("orvanix.ini");
    EXPECT_NE(ini.find("track1"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("autosave"), std::string::npos) << "the general keys are not this save's";
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_SETTINGS);
}

TEST(GlobalSettings, PlayMusicSwitchesTheMusicOnAndOff)
{
    Harness h(0, {{"music/03 calm.wav", short_wav()}});
    SDL_PauseAudio(1);
    h.start(find_game("gapshift"));
    global_config_t *g = global_config;
    draw_menu(h.fe, SCREEN_SETTINGS);
    /* With no track enabled, switching on finds nothing and stays off. */
    h.click(7, 40);
    EXPECT_EQ(g->play_music, 0);
    EXPECT_NE(h.printed().find("No available music tracks selected for playing.\n"),
              std::string::npos);
    g->track[2] = 1;
    h.click(7, 40);
    EXPECT_EQ(g->play_music, 1);
    EXPECT_EQ(current_music_track, 3u);
    EXPECT_EQ(current_screen, SCREEN_SETTINGS);
    h.click(7, 40);
    EXPECT_EQ(g->play_music, 0);
    EXPECT_EQ(current_music_track, 0u);
}

namespace {

game long_label_game;

config_item *long_label_configure(const game_params *params)
{
    config_item *rows = find_game("gapshift")->game_configure(params);
    rows[0].name = "Width of the tray (tiles in a row)";
    rows[1].name = "Height of the tray, that is the number of rows of tiles from "
                   "the top edge of the tray down to its bottom edge";
    return rows;
}

} // namespace

TEST(Configuration, LongLabelsShrinkThenWrapAndStayClickable)
{
    Harness h;
    long_label_game = *find_game("gapshift");
    long_label_game.game_configure = long_label_configure;
    h.start(&long_label_game);
    draw_menu(h.fe, SCREEN_CONFIG);
    /* The second label takes several lines, each of them a hit for it. */
    ASSERT_GE(h.fe->cfg_hit_count, 3);
    int F2 = MENU_FONT_SIZE + 2;
    EXPECT_EQ(h.fe->cfg_hits[0].item, 0);
    EXPECT_EQ(h.fe->cfg_hits[0].y, 7 * F2);
    for (int i = 1; i < h.fe->cfg_hit_count; i++) {
        EXPECT_EQ(h.fe->cfg_hits[i].item, 1);
        EXPECT_EQ(h.fe->cfg_hits[i].y, (7 + i) * F2);
    }
    /* Every line of it is inked, and the values are still there. */
    Rgb black{0, 0, 0};
    for (int i = 0; i < h.fe->cfg_hit_count; i++)
        EXPECT_GT(ink_in_box(h, 5, (6 + i) * F2 + 1, 150, (7 + i) * F2, black), 0) << i;
    for (int line : {7, 8})
        EXPECT_GT(ink_in_box(h, 7 * screen_width / 10, (line - 1) * F2 + 1,
                             screen_width - 1, line * F2, black), 0) << line;
    /* A click on the last line of the wrapped label steps that row. */
    std::string before = h.fe->cfg[1].sval;
    h.click(6 + h.fe->cfg_hit_count, 40, SDL_BUTTON_RIGHT);
    EXPECT_EQ(atoi(h.fe->cfg[1].sval), atoi(before.c_str()) + 1);
    EXPECT_EQ(current_screen, SCREEN_CONFIG);
}

TEST(Pointer, ADesktopMouseIsShownEverywhereAndRoamsTheMargins)
{
    Harness h;
    /* The handheld's own pointer is hidden on the game list. */
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    real_pointer = 1; /* a desktop's window */
    draw_menu(h.fe, SCREEN_GAMELIST);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    global_config->control_system = 1;
    h.start(find_game("gapshift"));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "even in cursor mode";
    /* It starts on the board. */
    EXPECT_EQ(mouse_x, h.fe->ox + h.fe->area_w / 2);
    EXPECT_EQ(mouse_y, h.fe->oy + h.fe->area_h / 2);
    /* Into the margin it goes where the mouse goes. */
    h.motion(2, 3);
    h.run();
    EXPECT_EQ(mouse_x, 2);
    EXPECT_EQ(mouse_y, 3);
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    /* The handheld's pointer is kept on the board, and starts there. */
    real_pointer = 0;
    h.start(find_game("gapshift"));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "cursor mode";
    EXPECT_EQ(mouse_x, h.fe->ox + h.fe->area_w / 2);
    ASSERT_GT(h.fe->ox, 2);
    h.motion(2, 3);
    h.run();
    EXPECT_EQ(mouse_x, h.fe->ox);
    EXPECT_EQ(mouse_y, std::max(3, h.fe->oy));
}

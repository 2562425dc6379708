/*
 * Files the front end keeps: the names made from a game's identifier,
 * save slots and the autosave, per-game and global settings files; what
 * a failed write or a bad file leaves behind; starting with the autosave
 * and skipping the settings with a shoulder button held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

/* The value of a key in an INI file as written ("key   = value"), or
 * "(none)". */
std::string ini_value(const std::string &path, const std::string &key)
{
    // A file that cannot be opened yields no lines and so ends at "(none)", the same as a missing
    // key. A key with nothing after '=' gives an empty string instead, so the two can be told
    // apart.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The first '=' splits the line, so a value may contain others. Section headings have none
        // and are passed over, and the section a key stands in is not looked at.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && k.back() == ' ')
            k.pop_back();
        if (k != key)
            continue;
        std::string v = line.substr(eq + 1);
        while (!v.empty() && v.front() == ' ')
            v.erase(v.begin());
        // The first match wins; a later duplicate of the key is not seen.
        return v;
    }
    return "(none)";
}

// Plays n moves by cursor key, turning between the vertical and the horizontal so that one move
// does not undo the last. A key that leaves the position number alone met the edge, and the
// opposite key is tried. The ASSERT returns from this helper only; the calling test goes on.
void make_moves(Harness &h, int n)
{
    for (int i = 0; i < n; i++) {
        int before = midend_statepos(h.fe->me);
        midend_process_key(h.fe->me, 0, 0, i % 2 ? CURSOR_LEFT : CURSOR_UP);
        if (midend_statepos(h.fe->me) == before)
            midend_process_key(h.fe->me, 0, 0, i % 2 ? CURSOR_RIGHT : CURSOR_DOWN);
        ASSERT_EQ(midend_statepos(h.fe->me), before + 1);
    }
}

/* Starts a game from the game list with START, as a player would. */
void start_from_list(Harness &h, const char *id, bool shoulder_held = false)
{
    // The index is set after the list is drawn, so that the test's choice is the one in force when
    // START is pressed.
    draw_menu(h.fe, SCREEN_GAMELIST);
    current_game_index = game_index(id);
    h.tick(TIMER_SECOND_TICK); /* any START hold-off is over */
    if (shoulder_held)
        h.joy(GP2X_BUTTON_R, true);
    // The shoulder button has to be down before START and still down while the game starts, since
    // its state at that moment decides whether settings and autosave are skipped. It is released
    // afterwards so that later presses are not taken as combinations.
    h.press(GP2X_BUTTON_START);
    if (shoulder_held) {
        h.joy(GP2X_BUTTON_R, false);
        h.run();
    }
    ASSERT_EQ(current_screen, SCREEN_GAME);
}

// Works for games whose description is a comma-separated list with one number for each cell: a 4x4
// tray has 15 commas, giving 16, and a 3x2 tray has 5, giving 6.
size_t tray_cells(Harness &h)
{
    std::string d = midend_desc(h.fe->me);
    return (size_t)std::count(d.begin(), d.end(), ',') + 1;
}

/* Whether the status text is really on the screen: dark pixels in its
 * box, where the game draws only its pale border and background. */
bool status_visible(Harness &h)
{
    int dark = 0;
    for (int y = 0; y < h.fe->status_h; y++)
        for (int x = 0; x < h.fe->status_w; x++) {
            Rgb p = h.pixel(x, y);
            // Red, green and blue are summed: a grey of 60 gives 180 and counts as dark, one of 70
            // gives 210 and does not. More than five such pixels are asked for, so a few stray
            // ones are not taken for text.
            dark += p.r + p.g + p.b < 200;
        }
    return dark > 5;
}

/* Every write beyond a few bytes fails, as on a full card. */
struct FullDisk {
    // The limit holds for the whole process and for any regular file, so keep the object's scope
    // down to the calls under test. The previous limit and signal handler are kept here for the
    // destructor.
    struct rlimit old;
    void (*old_handler)(int);
    FullDisk()
    {
        // Output already buffered is written out first; if stdout is a file, it would otherwise
        // meet the limit too.
        std::fflush(stdout);
        getrlimit(RLIMIT_FSIZE, &old);
        // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error that the saving code can report.
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets an
        // unprivileged process raise the soft one again.
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk()
    {
        // The limit is lifted before the handler returns, so there is no moment when a long write
        // could raise the signal with its default action.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

} // namespace

TEST(FileNames, ComeFromTheFirstTenCharactersOfTheIdentifier)
{
    // Letters become lower case, and spaces, tabs and slashes of both kinds become underscores.
    // "My Game/X\y" has eleven characters: the first ten give my_game_x_ and the final y is
    // dropped. "campgrounds" loses its s in the same way, so it shares a base name with
    // "campground".
    struct Case {
        const char *id, *base;
    } cases[] = {
        {"gapshift", "gapshift"},
        {"campground", "campground"},
        {"campgrounds", "campground"},
        {"My Game/X\\y", "my_game_x_"},
        {"Tab\tHere", "tab_here"},
    };
    for (const Case &c : cases) {
        char *b = sanitise_game_name(c.id);
        EXPECT_STREQ(b, c.base) << c.id;
        sfree(b);
    }

    Harness h;
    // A copy of the game, so the entry in the shared list keeps its own identifier. The first ten
    // characters of the new one are "Long Name/", hence long_name_, and the slot digit follows
    // directly.
    game named = *find_game("gapshift");
    named.help_id = "Long Name/Of Game";
    h.start(&named);
    sfree(save_game(h.fe, 3));
    EXPECT_TRUE(h.dir.exists("long_name_3.sav"));
    sfree(autosave_game(h.fe));
    EXPECT_TRUE(h.dir.exists("long_name_.autosave"));
    EXPECT_EQ(save_config_to_INI(h.fe), 1);
    EXPECT_TRUE(h.dir.exists("long_name_.ini"));
    draw_menu(h.fe, SCREEN_HELP);
    h.click(5, 40);
    // The help text does not exist under this name, and the complaint shows which file was looked
    // for.
    EXPECT_NE(h.printed().find("Cannot open text file: help/long_name_.txt\n"),
              std::string::npos);
}

TEST(SafeWrites, AFailedWriteLeavesThePreviousFileWhole)
{
    Harness h;
    h.start(find_game("gapshift"));
    sfree(save_game(h.fe, 3));
    sfree(autosave_game(h.fe));
    ASSERT_EQ(save_config_to_INI(h.fe), 1);
    global_config->autosave = 1;
    ASSERT_EQ(save_global_config_to_INI(0), 1);
    const char *files[] = {"gapshift3.sav", "gapshift.autosave", "gapshift.ini", "orvanix.ini"};
    // The contents after a good save, the reference for what must still be there after the failed
    // ones.
    std::string before[4];
    for (int i = 0; i < 4; i++)
        before[i] = read_file(files[i]);

    /* Everything differs now, so a write that got through would show. */
    make_moves(h, 3);
    // The row owns its text, so the old string is freed before an allocated one replaces it.
    sfree(h.fe->cfg[0].sval);
    h.fe->cfg[0].sval = dupstr("7");
    global_config->autosave = 0;
    std::string slot_msg, auto_msg;
    int ini_ok, global_ok;
    {
        // Results are only collected while the limit is on and are checked after the block, so
        // that a failing check does not print its message under the same limit.
        FullDisk full;
        char *m = save_game(h.fe, 3);
        slot_msg = m;
        sfree(m);
        m = autosave_game(h.fe);
        auto_msg = m;
        sfree(m);
        ini_ok = save_config_to_INI(h.fe);
        global_ok = save_global_config_to_INI(0);
    }
    EXPECT_EQ(slot_msg, "Could not write to save slot 3.");
    EXPECT_EQ(auto_msg, "Could not write to autosave file.");
    EXPECT_EQ(ini_ok, 0);
    EXPECT_EQ(global_ok, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(read_file(files[i]), before[i]) << files[i];
        // The new contents go to a ".tmp" file that then takes the real name. A failure has to
        // remove that file as well as spare the old one.
        EXPECT_FALSE(h.dir.exists(std::string(files[i]) + ".tmp")) << files[i];
    }

    /* A file that cannot take the new name's place stops the save. */
    std::filesystem::create_directory(h.dir.path + "/gapshift4.sav");
    draw_menu(h.fe, SCREEN_SAVELOAD);
    // On this screen slot n is on row 5 + n, with saving at column 210 and loading at 260. Here
    // the temporary file can be written in full, and it is the last step, taking over the name of
    // a directory, that fails.
    h.click(5 + 4, 210);
    EXPECT_EQ(h.status(), "Could not write to save slot 4.");
    EXPECT_TRUE(std::filesystem::is_directory(h.dir.path + "/gapshift4.sav"));
    EXPECT_FALSE(h.dir.exists("gapshift4.sav.tmp"));

    /* The complete file replaces the old one when writing works. */
    h.click(5 + 3, 210);
    EXPECT_EQ(h.status(), "Game saved to save slot 3.");
    // Three moves were made since the first save, so a save that really went through cannot equal
    // the old contents.
    EXPECT_NE(read_file("gapshift3.sav"), before[0]);
}

TEST(SafeWrites, WhateverIsLeftUnderTheTemporaryNameNeverBlocksASave)
{
    namespace fs = std::filesystem;
    Harness h;
    h.start(find_game("gapshift"));
    h.dir.write("elsewhere.txt", "not ours");
    struct Case {
        const char *what;
        // Puts one kind of obstacle at the path given. The lambdas return nothing, as ASSERT needs
        // in order to return early.
        void (*make)(const std::string &tmp);
        bool left_alone; /* still there afterwards, untouched */
    } cases[] = {
        {"a stale file", [](const std::string &t) { std::ofstream(t) << "half a save"; }, false},
        {"a FIFO", [](const std::string &t) { ASSERT_EQ(mkfifo(t.c_str(), 0666), 0); }, false},
        {"an empty directory", [](const std::string &t) { fs::create_directory(t); }, false},
        {"a directory with a file in it",
         [](const std::string &t) {
             fs::create_directory(t);
             std::ofstream(t + "/mine.txt") << "a player's file";
         },
         true},
        {"a link to another file",
         [](const std::string &t) { fs::create_symlink("elsewhere.txt", t); }, false},
    };
    // Opening a FIFO for writing waits until something reads it, so a save that opened the
    // leftover directly would hang. The guard keeps that from stalling the test run.
    HangGuard guard(60);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"gapshift2.sav", "gapshift.autosave", "gapshift.ini"}) {
            SCOPED_TRACE(name);
            // Each of the three kinds of file is saved through its own function, so each has to
            // cope with the obstacle by itself.
            std::string tmp = h.dir.path + "/" + name + ".tmp";
            c.make(tmp);
            if (!std::strcmp(name, "gapshift2.sav")) {
                draw_menu(h.fe, SCREEN_SAVELOAD);
                h.click(5 + 2, 210);
                EXPECT_EQ(h.status(), "Game saved to save slot 2.");
            } else if (!std::strcmp(name, "gapshift.autosave")) {
                char *m = autosave_game(h.fe);
                EXPECT_STREQ(m, "Game auto-saved.");
                sfree(m);
            } else {
                EXPECT_EQ(save_config_to_INI(h.fe), 1);
            }
            // symlink_status does not follow links. The saved file must itself be a regular file,
            // and a link under the temporary name would be noticed even if its target were gone.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(h.dir.path + "/" + name)));
            EXPECT_EQ(fs::exists(fs::symlink_status(tmp)), c.left_alone);
            if (c.left_alone) {
                EXPECT_EQ(read_file(tmp + "/mine.txt"), "a player's file");
                // The directory that was rightly left alone is cleared away here, or the scan
                // below and the next round would find it.
                fs::remove_all(tmp);
            }
            /* Nothing else is left beside it. */
            for (const auto &e : fs::directory_iterator(h.dir.path))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos)
                    << e.path();
        }
        // Had a save written through the link, its contents would have ended up in this file.
        EXPECT_EQ(read_file("elsewhere.txt"), "not ours");
    }
    /* What was written reads back. */
    load_game(h.fe, 2);
    EXPECT_EQ(h.status(), "Game loaded from save slot 2.");
}

TEST(SaveFiles, OnlyRegularFilesAreReadAndNothingWaitsForAFIFO)
{
    namespace fs = std::filesystem;
    HangGuard guard(60);
    Harness h;
    for (const char *name : {"gapshift5.sav", "gapshift.autosave", "gapshift.ini",
                             "orvanix.ini"})
        ASSERT_EQ(mkfifo((h.dir.path + "/" + name).c_str(), 0666), 0) << name;
    fs::create_directory(h.dir.path + "/gapshift6.sav");
    // With this on, starting the game also tries the autosave, so the FIFO under that name is met
    // as well as the settings one.
    global_config->always_load_autosave = 1;
    load_global_config_from_INI(); /* as at start-up, with the FIFO there */
    // Nothing could be read from orvanix.ini, and the value already in memory has to stay as it
    // was.
    EXPECT_EQ(global_config->always_load_autosave, 1);
    start_from_list(h, "gapshift");
    EXPECT_EQ(tray_cells(h), 16u) << "no settings, no autosave";
    EXPECT_EQ(h.printed().find("Configuration loaded from gapshift.ini"), std::string::npos);
    // The position before the failed loads, compared afterwards to show that none of them touched
    // the game.
    std::string pos = history_text(h.fe->me);

    EXPECT_FALSE(savefile_exists("gapshift", 5));
    EXPECT_FALSE(savefile_exists("gapshift", 6));
    EXPECT_FALSE(autosave_exists("gapshift"));
    draw_menu(h.fe, SCREEN_SAVELOAD); /* asks of every slot whether it is there */
    for (int slot : {5, 6}) {
        load_game(h.fe, slot);
        char buf[64];
        std::snprintf(buf, sizeof(buf), "Could not load game from save slot %d.", slot);
        EXPECT_EQ(h.status(), buf);
    }
    load_autosave_game(h.fe);
    EXPECT_EQ(h.status(), "Could not load game from autosave slot.");
    EXPECT_EQ(history_text(h.fe->me), pos);

    /* Saving puts a real file in the FIFO's place. */
    draw_menu(h.fe, SCREEN_SAVELOAD);
    h.click(5 + 5, 210);
    EXPECT_EQ(h.status(), "Game saved to save slot 5.");
    EXPECT_TRUE(savefile_exists("gapshift", 5));
    EXPECT_EQ(save_global_config_to_INI(0), 1);
    // The FIFO has been replaced, not written into; writing to it would have left a FIFO under the
    // name.
    EXPECT_TRUE(fs::is_regular_file(h.dir.path + "/orvanix.ini"));
}

TEST(SaveFiles, ABadFileLeavesTheGameAsItWasAndSaysSo)
{
    Harness h;
    h.start(find_game("gapshift"));
    make_moves(h, 2);
    std::string good;
    {
        // A second game engine with no front end and no drawing, used only to produce a valid save
        // of a different game. The save arrives in pieces, which the callback appends to the
        // string passed as its context.
        midend *other = midend_new(nullptr, find_game("sapper"), nullptr, nullptr);
        midend_new_game(other);
        std::string sapper_save;
        midend_serialise(other, [](void *ctx, const void *buf, int len) {
            ((std::string *)ctx)->append((const char *)buf, (size_t)len);
        }, &sapper_save);
        midend_free(other);
        // Slot 9 is written after two moves and stays untouched to the end of the test, where it
        // must load again.
        sfree(save_game(h.fe, 9));
        good = read_file("gapshift9.sav");
        struct Case {
            const char *what;
            std::string content;
        } cases[] = {
            {"garbage", "this is not a saved game\n"},
            {"empty", ""},
            {"another game's", sapper_save},
            {"cut short", good.substr(0, good.size() / 2)},
        };
        // One more move sets the game in play apart from slot 9, so a half-read copy of that save
        // would show up as a changed history.
        make_moves(h, 1);
        std::string pos = history_text(h.fe->me);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            h.dir.write("gapshift3.sav", c.content);
            h.dir.write("gapshift.autosave", c.content);
            draw_menu(h.fe, SCREEN_SAVELOAD);
            h.click(5 + 3, 260);
            EXPECT_EQ(current_screen, SCREEN_SAVELOAD);
            EXPECT_EQ(h.status(), "Could not parse game from save slot 3.");
            EXPECT_EQ(history_text(h.fe->me), pos);
            // Row 15 is the autosave, which has its own message.
            h.click(15, 260);
            EXPECT_EQ(h.status(), "Could not parse autosave game.");
            EXPECT_EQ(history_text(h.fe->me), pos);
        }
    }
    /* Files that are not there, loaded with the volume buttons. */
    std::string pos = history_text(h.fe->me);
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    // Pressing volume down while volume up is held loads the current slot. Slot 4 was never
    // written, so this takes the missing-file path and not the parsing one.
    current_save_slot = 4;
    h.joy(GP2X_BUTTON_VOLUP, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    h.joy(GP2X_BUTTON_VOLUP, false);
    h.run();
    EXPECT_EQ(h.status(), "Could not load game from save slot 4.");
    // The loop above left a bad autosave here; without removing it the next load would fail in
    // parsing instead.
    std::remove("gapshift.autosave");
    load_autosave_game(h.fe);
    EXPECT_EQ(h.status(), "Could not load game from autosave slot.");
    EXPECT_EQ(history_text(h.fe->me), pos);
    /* The good file still loads. */
    current_save_slot = 9;
    h.joy(GP2X_BUTTON_VOLUP, true);
    h.press(GP2X_BUTTON_VOLDOWN);
    h.joy(GP2X_BUTTON_VOLUP, false);
    h.run();
    EXPECT_EQ(h.status(), "Game loaded from save slot 9.");
    EXPECT_EQ(current_screen, SCREEN_GAME);
    // The starting position and the two moves made before slot 9 was saved; the third move belongs
    // to the game that was replaced.
    EXPECT_EQ(midend_nstates(h.fe->me), 3);
}

TEST(GameSettings, ABadSettingsFileLeavesTheDefaultGameAndSaysSo)
{
    // 6 cells means the 3x2 settings were taken, 16 that the game fell back to its 4x4 default. A
    // size the game refuses brings its own reason to the status bar, while a file without any
    // known key changes nothing and gives no complaint.
    struct Case {
        const char *what, *content, *status;
        size_t cells;
    } cases[] = {
        {"good", "[Configuration]\nwidth = 3\nheight = 2\n", "Moves: 0", 6},
        {"a key missing", "[Configuration]\nwidth = 3\n",
         "Width and height must both be at least two", 16},
        {"not a number", "[Configuration]\nwidth = banana\nheight = 3\n",
         "Width and height must both be at least two", 16},
        {"not INI at all", "\x01\x02 junk\nmore junk\n", "Moves: 0", 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The files are passed to the harness so that they are already there when the front end
        // starts.
        Harness h(0, {{"gapshift.ini", c.content}});
        start_from_list(h, "gapshift");
        EXPECT_EQ(h.status(), c.status);
        EXPECT_TRUE(status_visible(h));
        EXPECT_EQ(tray_cells(h), c.cells);
        /* The configuration menu shows the settings the game has. */
        EXPECT_STREQ(h.fe->cfg[0].sval, c.cells == 6 ? "3" : "4");
        EXPECT_STREQ(h.fe->cfg[1].sval, c.cells == 6 ? "2" : "4");
        bool loaded = h.printed().find("Configuration loaded from gapshift.ini\n") !=
                      std::string::npos;
        // The message says that the file was read, not that its values were accepted, so it is
        // also expected for the two INI files with an unusable size.
        EXPECT_EQ(loaded, c.content[0] == '[');
    }
}

TEST(GameSettings, ChoicesAndUnknownKeysSurviveASave)
{
    Harness h(0, {{"ringpath.ini", "[Configuration]\n"
                                   "obsolete = kept\n"
                                   "width = 5\n"
                                   "height = 4\n"
                                   "grid type = :whatever was offered\n"
                                   "grid type.default = 99\n"
                                   "difficulty.default = 1\n"}});
    start_from_list(h, "ringpath");
    EXPECT_EQ(h.status(), "");
    // A choice is stored under two keys: the plain one holds the text of the choices and the one
    // ending in ".default" the number chosen, counted from 0. 99 is beyond the grid types, so the
    // row keeps its 0, while the valid difficulty of 1 is taken.
    EXPECT_EQ(h.fe->cfg[2].ival, 0) << "a choice the game does not have is ignored";
    EXPECT_EQ(h.fe->cfg[3].ival, 1);
    h.fe->cfg[2].ival = 1;
    ASSERT_EQ(save_config_to_INI(h.fe), 1);
    // A key no row knows is carried over from the loaded file, whereas the outdated list of grid
    // types is replaced by the row's own text.
    EXPECT_EQ(ini_value("ringpath.ini", "obsolete"), "kept");
    EXPECT_EQ(ini_value("ringpath.ini", "width"), "5");
    EXPECT_EQ(ini_value("ringpath.ini", "height"), "4");
    EXPECT_EQ(ini_value("ringpath.ini", "grid type"), h.fe->cfg[2].sval);
    EXPECT_EQ(ini_value("ringpath.ini", "grid type.default"), "1");
    EXPECT_EQ(ini_value("ringpath.ini", "difficulty.default"), "1");
}

TEST(GameSettings, AShoulderButtonSkipsSettingsAndAutosave)
{
    Harness h(0, {{"gapshift.ini", "[Configuration]\nwidth = 3\nheight = 3\nold = x\n"},
                  {"orvanix.ini", "[Configuration]\nalways_load_autosave = T\n"}});
    ASSERT_EQ(global_config->always_load_autosave, 1);

    /* With the settings file: 3x3, then an autosave of a game in play. */
    start_from_list(h, "gapshift");
    ASSERT_EQ(tray_cells(h), 9u);
    make_moves(h, 2);
    std::string saved = history_text(h.fe->me);
    sfree(autosave_game(h.fe));

    /* R held: the defaults and a fresh puzzle. */
    start_from_list(h, "gapshift", true);
    EXPECT_EQ(tray_cells(h), 16u);
    // Position 1 is the start of a puzzle with no moves made; the autosave would have given 3.
    EXPECT_EQ(midend_statepos(h.fe->me), 1);
    EXPECT_EQ(h.status(), "Moves: 0") << "the game's own status, nothing else";

    /* Saving the settings now writes the rows in use, and only those. */
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    h.press(GP2X_BUTTON_X);
    EXPECT_EQ(h.status(), "Default config saved.");
    EXPECT_EQ(ini_value("gapshift.ini", "width"), "4");
    EXPECT_EQ(ini_value("gapshift.ini", "height"), "4");
    // The old file was never loaded in this start, so its unknown key is not carried over, unlike
    // after a normal start.
    EXPECT_EQ(ini_value("gapshift.ini", "old"), "(none)");

    /* Without a shoulder: the autosave, and its message on top of the game. */
    start_from_list(h, "gapshift");
    // The autosave brings back the 3x3 game, although the settings file now says 4x4.
    EXPECT_EQ(history_text(h.fe->me), saved);
    EXPECT_EQ(h.status(), "Game loaded from autosave slot.");
    EXPECT_TRUE(status_visible(h));
}

TEST(GlobalSettings, LoadedAtStartUpAndEachSaveKeepsTheOthersKeys)
{
    // Y, T and 1 are three spellings of "on". Settings the file leaves out, such as
    // always_load_autosave and track2, come out as 0.
    Harness h(0, {{"orvanix.ini", "[Configuration]\n"
                                  "autosave = Y\n"
                                  "control_system = T\n"
                                  "screenshots_enabled = 1\n"
                                  "track3 = T\n"
                                  "music_volume = 70\n"}});
    EXPECT_NE(h.printed().find("Global configuration loaded from orvanix.ini\n"),
              std::string::npos);
    global_config_t *g = global_config;
    EXPECT_EQ(g->autosave, 1);
    EXPECT_EQ(g->control_system, 1);
    EXPECT_EQ(g->screenshots_enabled, 1);
    EXPECT_EQ(g->always_load_autosave, 0);
    // Keys count from 0 like the array, so track3 is track[3]. The number in a music file's name
    // counts from 1, so that entry belongs to track 4.
    EXPECT_EQ(g->track[3], 1);
    EXPECT_EQ(g->track[2], 0);
    EXPECT_EQ(g->music_volume, 70);

    /* The music save changes the volume and tracks only. */
    g->autosave = 0;
    g->music_volume = 20;
    g->track[3] = 0;
    // Argument 1 is the music save, 0 the general one. Autosave was switched off in memory just
    // before, and its original "Y", not even respelled as "T", shows that the music save left the
    // key alone.
    ASSERT_EQ(save_global_config_to_INI(1), 1);
    EXPECT_EQ(ini_value("orvanix.ini", "autosave"), "Y");
    EXPECT_EQ(ini_value("orvanix.ini", "control_system"), "T");
    EXPECT_EQ(ini_value("orvanix.ini", "music_volume"), "20");
    EXPECT_EQ(ini_value("orvanix.ini", "track3"), "F");
    EXPECT_EQ(ini_value("orvanix.ini", "track9"), "F");

    /* The general save writes every setting, the music ones too (Play
     * Music saved without its tracks would switch itself off). */
    g->music_volume = 30;
    ASSERT_EQ(save_global_config_to_INI(0), 1);
    // The general save writes the value in memory, so the autosave switched off earlier reaches
    // the file only now.
    EXPECT_EQ(ini_value("orvanix.ini", "autosave"), "F");
    EXPECT_EQ(ini_value("orvanix.ini", "control_system"), "T");
    EXPECT_EQ(ini_value("orvanix.ini", "screenshots_include_statusbar"), "F");
    EXPECT_EQ(ini_value("orvanix.ini", "music_volume"), "30");
    EXPECT_EQ(ini_value("orvanix.ini", "track3"), "F");

    /* And what is written reads back. */
    std::memset(g, 0, sizeof(*g));
    // The structure was zeroed first, so the control system and the volume of 30 can only have
    // come from the file.
    load_global_config_from_INI();
    EXPECT_EQ(g->autosave, 0);
    EXPECT_EQ(g->control_system, 1);
    EXPECT_EQ(g->music_volume, 30);
}

TEST(GlobalSettings, AVolumeOutsideTheMixersRangeIsBounded)
{
    // 128 is SDL_mixer's full volume. 500 is cut down to it and -5 is raised to 0, but -1 is a
    // case of its own and gives full volume, not silence.
    for (auto c : {std::make_pair("500", 128), std::make_pair("-5", 0),
                   std::make_pair("-1", 128)}) {
        Harness h(0, {{"orvanix.ini",
                       std::string("[Configuration]\nmusic_volume = ") + c.first + "\n"}});
        EXPECT_EQ(global_config->music_volume, c.second) << c.first;
    }
}

TEST(GlobalSettings, EverySettingShownSurvivesSavingAndARestart)
{
    std::string kept;
    {
        // The inner block ends this front end before the second one starts, which makes the second
        // a restart. The settings file is read into kept while the first scratch directory still
        // exists.
        Harness h(0, {{"music/02 calm.wav", "RIFF"}, {"music/05 brisk.wav", "RIFF"}});
        /* Chosen on the screens as a player would. */
        start_from_list(h, "wirespin");
        draw_menu(h.fe, SCREEN_SETTINGS);
        // Each row is clicked once, which turns its setting on from the default of off.
        for (int line : {9, 10, 11, 12, 13, 16}) /* every toggle, cursor keys */
            h.click(line, 40);
        h.click(8, 40);
        ASSERT_EQ(current_screen, SCREEN_MUSIC_TRACKS);
        // Track n is on row 6 + n of this screen. Each left click on the volume row takes off 10,
        // so the full 128 becomes 118 and then 108.
        h.click(8, 40); /* track 2 */
        h.click(11, 40); /* track 5 */
        h.click(6, 40, SDL_BUTTON_LEFT); /* volume 118 */
        h.click(6, 40, SDL_BUTTON_LEFT); /* 108 */
        h.click(3, 40);
        ASSERT_EQ(current_screen, SCREEN_SETTINGS);
        h.click(7, 40); /* Play Music on: track 2 starts */
        ASSERT_EQ(global_config->play_music, 1);
        /* The general save alone keeps them all. */
        h.click(4, 40);
        EXPECT_EQ(h.status(), "Default config saved.");
        kept = read_file("orvanix.ini");
    }
    Harness h(0, {{"orvanix.ini", kept},
                  {"music/02 calm.wav", "RIFF"}, {"music/05 brisk.wav", "RIFF"}});
    const global_config_t *g = global_config;
    EXPECT_EQ(g->screenshots_enabled, 1);
    EXPECT_EQ(g->screenshots_include_cursor, 1);
    EXPECT_EQ(g->screenshots_include_statusbar, 1);
    EXPECT_EQ(g->autosave, 1);
    EXPECT_EQ(g->always_load_autosave, 1);
    EXPECT_EQ(g->control_system, 1);
    EXPECT_EQ(g->music_volume, 108);
    // Tracks 2 and 5 are entries 1 and 4 of the array.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(g->track[i], i == 1 || i == 4) << "track " << i + 1;
    EXPECT_EQ(g->play_music, 1) << "Play Music is still on";

    /* The game list starts on the game last played. */
    h.press(GP2X_BUTTON_START);
    EXPECT_EQ(current_game_index, game_index("wirespin"));
    // The START that opened the list also begins a short hold-off, and the tick lets it run out so
    // that the second START begins the game.
    h.tick(TIMER_SECOND_TICK);
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_GAME);
    EXPECT_STREQ(this_game.name, "Wirespin");
}

TEST(GlobalSettings, TheLastGameIsFoundByItsIdentifierOrForgotten)
{
    struct Case {
        const char *ini;
        int first; /* selected at the first touch of the list */
    };
    // An identifier that matches no game and a missing key both fall back to the first game in the
    // list.
    const Case cases[] = {
        {"[Configuration]\nlast_game = sapper\n", game_index("sapper")},
        {"[Configuration]\nlast_game = nosuchgame\n", 0},
        {"[Configuration]\n", 0},
    };
    for (const Case &c : cases) {
        Harness h(0, {{"orvanix.ini", c.ini}});
        // The first press only brings up the selection and does not move it: with sapper
        // remembered, sapper itself is expected and not the game after it.
        h.press(GP2X_BUTTON_DOWN);
        EXPECT_EQ(current_game_index, c.first) << c.ini;
    }
}

TEST(Autosave, AFailureOnLeavingIsSaidOnTheGameList)
{
    struct Case {
        const char *how;
        // Both ways of leaving must save and report alike, so each runs through the failing and
        // the working case.
        void (*leave)(Harness &h);
    } cases[] = {
        {"Quit to main menu",
         [](Harness &h) {
             draw_menu(h.fe, SCREEN_MAIN_MENU);
             h.click(13, 40);
         }},
        {"L+R",
         [](Harness &h) {
             h.joy(GP2X_BUTTON_L, true);
             h.press(GP2X_BUTTON_R);
             h.joy(GP2X_BUTTON_L, false);
             h.run();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Harness h(0, {{"orvanix.ini", "[Configuration]\nautosave = T\n"}});
        start_from_list(h, "gapshift");
        /* A directory where the file goes: the new file cannot take its place. */
        std::filesystem::create_directory(h.dir.path + "/gapshift.autosave");
        c.leave(h);
        EXPECT_EQ(current_screen, SCREEN_GAMELIST);
        EXPECT_EQ(h.status(), "Could not write to autosave file.");
        EXPECT_TRUE(status_visible(h));
        // The tick shows that neither the list's drawing nor its timer wipes the message at once.
        h.tick(TIMER_SECOND_TICK);
        EXPECT_EQ(h.status(), "Could not write to autosave file.") << "still there a moment later";

        // With the directory gone the same way of leaving succeeds, so the earlier failure came
        // from that obstacle alone.
        std::filesystem::remove(h.dir.path + "/gapshift.autosave");
        start_from_list(h, "gapshift");
        c.leave(h);
        EXPECT_EQ(h.status(), "Game auto-saved.");
        EXPECT_TRUE(autosave_exists("gapshift"));
    }
}

namespace {

/* The configuration rows shown, as "width x height". */
std::string shown_size(Harness &h)
{
    return std::string(h.fe->cfg[0].sval) + "x" + h.fe->cfg[1].sval;
}

} // namespace

TEST(GameSettings, AResumedGameShowsAndKeepsItsOwnSize)
{
    // Leaving a game writes the autosave and starting one reads it, so the size has to survive the
    // whole round trip.
    Harness h(0, {{"orvanix.ini", "[Configuration]\nautosave = T\nalways_load_autosave = T\n"}});
    start_from_list(h, "gapshift");
    ASSERT_EQ(shown_size(h), "4x4");
    /* A 3x2 game, played a little, in slot 2 and in the autosave. */
    sfree(h.fe->cfg[0].sval);
    // Changing the rows does not alter the game in play; row 6 of the main menu then starts a new
    // game from them.
    h.fe->cfg[0].sval = dupstr("3");
    sfree(h.fe->cfg[1].sval);
    h.fe->cfg[1].sval = dupstr("2");
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    h.click(6, 40);
    ASSERT_EQ(tray_cells(h), 6u);
    make_moves(h, 2);
    sfree(save_game(h.fe, 2));
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    // Quit to main menu, which writes the 3x2 game to the autosave because autosave is on.
    h.click(13, 40);

    struct Case {
        const char *how;
        void (*resume)(Harness &h);
    } cases[] = {
        {"from the autosave at start", [](Harness &h) { start_from_list(h, "gapshift"); }},
        {"from a slot",
         [](Harness &h) {
             // The shoulder button skips the autosave and puts the rows back to 4x4. Without this
             // step they might still say 3x2 from before, and the check after loading would prove
             // nothing.
             start_from_list(h, "gapshift", true); /* the defaults */
             ASSERT_EQ(shown_size(h), "4x4");
             draw_menu(h.fe, SCREEN_SAVELOAD);
             h.click(5 + 2, 260);
         }},
        {"from the autosave in the menu",
         [](Harness &h) {
             start_from_list(h, "gapshift", true);
             draw_menu(h.fe, SCREEN_SAVELOAD);
             h.click(15, 260);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        c.resume(h);
        ASSERT_EQ(tray_cells(h), 6u);
        // The starting position plus the two moves played before saving.
        EXPECT_EQ(midend_statepos(h.fe->me), 3);
        EXPECT_EQ(shown_size(h), "3x2");
        /* The menu draws the rows it has. */
        draw_menu(h.fe, SCREEN_CONFIG);
        EXPECT_EQ(shown_size(h), "3x2");
        /* A new game is one of the same size. */
        draw_menu(h.fe, SCREEN_MAIN_MENU);
        h.click(6, 40);
        EXPECT_EQ(tray_cells(h), 6u);
        // This new game is never left through the menu, so it does not overwrite the autosave, and
        // the next case finds the saved game at position 3 again.
        EXPECT_EQ(midend_statepos(h.fe->me), 1);
        EXPECT_EQ(shown_size(h), "3x2");
    }
}

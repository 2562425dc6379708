/*
 * settings.cpp: the per-game and global settings files (INI, through
 * iniparser) and the safe way every file of ours is written.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <iniparser.h>

#include "frontend.h"

// Settings travel between INI text, iniparser dictionaries and the live structures of the
// frontend. Per game, loading copies stored values into the configuration rows, offers them to the
// midend and starts a new game, while saving copies the rows into the dictionary kept in fe->ini
// and writes that out. Global settings use a short-lived dictionary instead, and both global
// savers read the file back first so that keys they don't set survive. Every write ends in
// write_file_atomically, which fills a temporary file and renames it over the old one.
#define GLOBAL_INI "orvanix.ini"
// Counts characters without the terminator, so the longest row text takes 251 bytes.
#define MAX_ROW_TEXT 250

/* ---------------------------------------------------------------------- */
/* Writing files.                                                         */

FILE *open_regular_file(const char *name)
{
    /* Without O_NONBLOCK, opening a FIFO waits for a writer that never
     * comes; with it the open returns at once and fstat tells the kind. */
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    if (!f)
        close(fd);
    return f;
}

bool regular_file_readable(const char *name)
{
    FILE *f = open_regular_file(name);
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

/* The directory holding `name`, for syncing the entry a rename made. */
static std::string directory_of(const std::string &name)
{
    size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

static bool sync_directory(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    /* Some file systems cannot sync a directory at all (EINVAL): there the
     * rename is as durable as they make it. */
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

/*
 * Creates the temporary file a write goes to. The usual name is
 * "<name>.tmp"; whatever a crash or a user left there under that name is
 * ours to replace, except a directory with something in it, which may hold
 * a user's files: that one is left alone and a fresh name beside it is
 * used instead, so the stale entry cannot block the file for good. Never
 * follows a symbolic link and never opens anything but a new file.
 */
static int create_temporary(const std::string &name, std::string &tmp)
{
    tmp = name + ".tmp";
    struct stat st;
    if (lstat(tmp.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            rmdir(tmp.c_str()); /* only succeeds when it is empty */
        else
            unlink(tmp.c_str());
    }
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    if (fd >= 0 || (errno != EEXIST && errno != EISDIR))
        return fd;
    std::string pattern = name + ".tmp.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd = mkstemp(buf.data());
    if (fd < 0)
        return -1;
    /* mkstemp makes it private; a save file is as readable as any other. */
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    tmp = buf.data();
    return fd;
}

bool write_file_atomically(const char *name, void (*fill)(FILE *f, void *ctx),
                           void *ctx)
{
    /* The old file stays untouched until the new one is complete on disk,
     * so a full card or a power cut mid-write loses nothing; the directory
     * is synced after the rename so that the new name itself survives. */
#ifdef __EMSCRIPTEN__
    /* A browser store that refused earlier writes is a full card. */
    if (!web_store_ok() && !std::strchr(name, '/'))
        return false;
#endif
    std::string tmp;
    int fd = create_temporary(name, tmp);
    if (fd < 0)
        return false;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    fill(f, ctx);
    bool ok = std::fflush(f) == 0 && !std::ferror(f) && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0)
        ok = false;
#ifdef __EMSCRIPTEN__
    if (ok && std::rename(tmp.c_str(), name) == 0)
        return sync_directory(directory_of(name)) && web_persist(name);
#else
    if (ok && std::rename(tmp.c_str(), name) == 0)
        return sync_directory(directory_of(name));
#endif
    unlink(tmp.c_str());
    return false;
}

/* A settings file that is not there yet is normal and goes unreported;
 * any other complaint of the INI reader (a line it cannot read) is kept. */
static int ini_error(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    // Compares just the 22 characters of the fixed prefix, so the file name that follows doesn't
    // matter.
    if (!std::strncmp(buf, "iniparser: cannot open", 22))
        return 0;
    return std::fputs(buf, stderr);
}

static dictionary *load_ini(const char *name)
{
    /* The reader opens the name itself: look first, so that a FIFO or a
     * directory in its place reads as no file instead of freezing it. */
    if (!regular_file_readable(name))
        return nullptr;
    iniparser_set_error_callback(ini_error);
    return iniparser_load(name);
}

static void dump_dictionary(FILE *f, void *ctx)
{
    iniparser_dump_ini((dictionary *)ctx, f);
}

static bool write_dictionary(dictionary *d, const char *name)
{
    return write_file_atomically(name, dump_dictionary, d);
}

/* ---------------------------------------------------------------------- */
/* Configuration rows.                                                    */

int config_choice_count(const char *choices)
{
    // The first character of the list is its separator and empty pieces don't count: ":A::B:"
    // gives 2.
    if (!choices || !*choices)
        return 0;
    char sep = choices[0];
    int n = 0;
    for (const char *p = choices + 1; *p;) {
        const char *end = std::strchr(p, sep);
        size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len > 0)
            n++;
        if (!end)
            break;
        p = end + 1;
    }
    return n;
}

char *config_choice_text(const char *choices, int index)
{
    if (!choices || !*choices)
        return nullptr;
    char sep = choices[0];
    int n = 0;
    for (const char *p = choices + 1; *p;) {
        const char *end = std::strchr(p, sep);
        size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len > 0) {
            // Empty pieces are skipped without raising n, exactly as in config_choice_count, so an
            // index below that count finds a text here. The caller owns the copy.
            if (n == index) {
                char *ret = snewn(len + 1, char);
                std::memcpy(ret, p, len);
                ret[len] = '\0';
                return ret;
            }
            n++;
        }
        if (!end)
            break;
        p = end + 1;
    }
    // Reached for an index past the last choice, and for a negative one, which n never equals.
    return nullptr;
}

void refresh_config_rows(frontend *fe)
{
    // Rows and title are separate allocations and both are replaced, so pointers into the old rows
    // are dead after this call.
    if (fe->cfg)
        free_cfg(fe->cfg);
    sfree(fe->cfg_title);
    fe->cfg_title = nullptr;
    fe->cfg = midend_get_config(fe->me, CONFIG_SETTINGS, &fe->cfg_title);
}

/* ---------------------------------------------------------------------- */
/* Per-game settings.                                                     */

static std::string game_ini_name(const char *base)
{
    char buf[64];
    // At most ten characters of the base name are used: "abcdefghijkl" becomes "abcdefghij.ini".
    std::snprintf(buf, sizeof(buf), "%.*s.ini", 10, base);
    return buf;
}

static std::string row_key(const config_item *row, const char *suffix = "")
{
    return std::string("Configuration:") + row->name + suffix;
}

int apply_config_from_INI(frontend *fe)
{
    if (fe->ini)
        iniparser_freedict(fe->ini);
    std::string name = game_ini_name(fe->file_base);
    fe->ini = load_ini(name.c_str());
    if (!fe->ini) {
        fe->ini = dictionary_new(0);
        return 0;
    }
    std::printf("Configuration loaded from %s\n", name.c_str());

    for (config_item *row = fe->cfg; row && row->type != C_END; row++) {
        if (row->type == C_CHOICES) {
            std::string key = row_key(row, ".default");
            if (iniparser_find_entry(fe->ini, key.c_str())) {
                int v = iniparser_getint(fe->ini, key.c_str(), row->ival);
                /* A choice the game does not offer would reach its
                 * parameter code as a table index: keep the current one. */
                if (v >= 0 && v < config_choice_count(row->sval))
                    row->ival = v;
            }
        } else if (row->type == C_BOOLEAN) {
            int v = iniparser_getboolean(fe->ini, row_key(row).c_str(), -1);
            if (v != -1)
                row->ival = v ? 1 : 0;
        } else if (row->type == C_STRING) {
            const char *s = iniparser_getstring(fe->ini, row_key(row).c_str(), "\n");
            if (!s)
                s = "\n";
            size_t len = std::strlen(s);
            if (len > MAX_ROW_TEXT)
                len = MAX_ROW_TEXT;
            char *text = snewn(len + 1, char);
            std::memcpy(text, s, len);
            text[len] = '\0';
            sfree(row->sval);
            row->sval = text;
        }
    }

    const char *err = midend_set_config(fe->me, CONFIG_SETTINGS, fe->cfg);
    if (err) {
        sdl_status_bar(fe, err);
        /* The game keeps its settings, so its menu shows them too. */
        refresh_config_rows(fe);
        return 0;
    }
    return 1;
}

int load_config_from_INI(frontend *fe)
{
    if (!apply_config_from_INI(fe))
        return 0;
    start_loading_animation(fe);
    bool made = generate_new_game(fe);
    *loading_flag = 0;
    return made ? 1 : 2;
}

int save_config_to_INI(frontend *fe)
{
    if (!fe->ini)
        fe->ini = dictionary_new(0);
    // A null value creates the section itself; the dump walks sections and lists keys beneath
    // them.
    iniparser_set(fe->ini, "Configuration", nullptr);
    for (const config_item *row = fe->cfg; row && row->type != C_END; row++) {
        char num[16];
        switch (row->type) {
        case C_STRING:
            iniparser_set(fe->ini, row_key(row).c_str(), row->sval);
            break;
        case C_CHOICES:
            // Two keys are written: the full choice list under the row's name, and the chosen
            // index under ".default", which is the one loading reads.
            iniparser_set(fe->ini, row_key(row).c_str(), row->sval);
            std::snprintf(num, sizeof(num), "%d", row->ival);
            iniparser_set(fe->ini, row_key(row, ".default").c_str(), num);
            break;
        case C_BOOLEAN:
            iniparser_set(fe->ini, row_key(row).c_str(), row->ival ? "T" : "F");
            break;
        default:
            break;
        }
    }
    return write_dictionary(fe->ini, game_ini_name(fe->file_base).c_str()) ? 1 : 0;
}

static const char ZOOM_KEY[] = "Configuration:zoomed";

int load_zoom_setting(frontend *fe)
{
    if (!fe->file_base)
        return 0;
    dictionary *d = load_ini(game_ini_name(fe->file_base).c_str());
    if (!d)
        return 0;
    int v = iniparser_getboolean(d, ZOOM_KEY, 0);
    iniparser_freedict(d);
    return v == 1;
}

int save_zoom_setting(frontend *fe)
{
    if (!fe->file_base)
        return 0;
    std::string name = game_ini_name(fe->file_base);
    /* The other keys of the file stay as they are. */
    if (!fe->ini)
        fe->ini = load_ini(name.c_str());
    if (!fe->ini)
        fe->ini = dictionary_new(0);
    iniparser_set(fe->ini, "Configuration", nullptr);
    iniparser_set(fe->ini, ZOOM_KEY, fe->zoomed ? "T" : "F");
    return write_dictionary(fe->ini, name.c_str()) ? 1 : 0;
}

void save_config_as_defaults(frontend *fe)
{
    // The game must accept the rows before they reach the disk, so refused values don't become
    // defaults.
    const char *err = midend_set_config(fe->me, CONFIG_SETTINGS, fe->cfg);
    if (err) {
        sdl_status_bar(fe, err);
        return;
    }
    sdl_status_bar(fe, save_config_to_INI(fe) ? "Default config saved."
                                              : "Default config could not be saved.");
}

/* ---------------------------------------------------------------------- */
/* Global settings.                                                       */

namespace {

// Pairs an INI key with a pointer to the int member it fills. Loading and saving walk the same
// table, so one new row covers both directions.
struct global_flag {
    const char *key;
    int global_config_t::*field;
};

const global_flag general_flags[] = {
    {"Configuration:autosave", &global_config_t::autosave},
    {"Configuration:always_load_autosave", &global_config_t::always_load_autosave},
    {"Configuration:play_music", &global_config_t::play_music},
    {"Configuration:screenshots_enabled", &global_config_t::screenshots_enabled},
    {"Configuration:screenshots_include_cursor",
     &global_config_t::screenshots_include_cursor},
    {"Configuration:screenshots_include_statusbar",
     &global_config_t::screenshots_include_statusbar},
    {"Configuration:control_system", &global_config_t::control_system},
};

#define MUSIC_VOLUME_KEY "Configuration:music_volume"
#define LAST_GAME_KEY "Configuration:last_game"

std::string track_key(int i)
{
    char buf[40];
    std::snprintf(buf, sizeof(buf), "Configuration:track%u", (unsigned)i);
    return buf;
}

} // namespace

void load_global_config_from_INI(void)
{
    dictionary *d = load_ini(GLOBAL_INI);
    if (d)
        std::printf("Global configuration loaded from %s\n", GLOBAL_INI);
    else
        d = dictionary_new(0);
    for (const global_flag &g : general_flags) {
        int v = iniparser_getboolean(d, g.key, -1);
        if (v != -1)
            global_config->*g.field = v ? 1 : 0;
    }
    for (int i = 0; i < 10; i++) {
        int v = iniparser_getboolean(d, track_key(i).c_str(), -1);
        if (v != -1)
            global_config->track[i] = v ? 1 : 0;
    }
    int vol = iniparser_getint(d, MUSIC_VOLUME_KEY, -1);
    if (vol != -1)
        global_config->music_volume = vol < 0 ? 0 : vol > 128 ? 128 : vol;
    /* Kept by identifier, so a longer game list still finds it. */
    last_game_played = -1;
    const char *last = iniparser_getstring(d, LAST_GAME_KEY, nullptr);
    for (int i = 0; last && i < menu_gamecount; i++)
        if (!std::strcmp(menu_gamelist[i]->help_id, last))
            last_game_played = i;
    load_joystick_map(d);
    iniparser_freedict(d);
}

static void set_music_keys(dictionary *d)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%u", (unsigned)global_config->music_volume);
    iniparser_set(d, MUSIC_VOLUME_KEY, buf);
    for (int i = 0; i < 10; i++)
        iniparser_set(d, track_key(i).c_str(), global_config->track[i] ? "T" : "F");
}

void remember_last_game(int index)
{
    if (index < 0 || index >= menu_gamecount)
        return;
    last_game_played = index;
    // Starting from the file rather than from global_config means unsaved changes to other
    // settings are not written along with the last game.
    dictionary *d = load_ini(GLOBAL_INI);
    if (!d)
        d = dictionary_new(0);
    iniparser_set(d, "Configuration", nullptr);
    iniparser_set(d, LAST_GAME_KEY, menu_gamelist[index]->help_id);
    if (!write_dictionary(d, GLOBAL_INI))
        std::printf("Could not write %s.\n", GLOBAL_INI);
    iniparser_freedict(d);
}

// A nonzero argument saves just the volume and tracks; zero saves those and the general flags.
int save_global_config_to_INI(int music)
{
    /* Read back what is there, so each kind of save keeps the other's keys. */
    dictionary *d = load_ini(GLOBAL_INI);
    if (!d)
        d = dictionary_new(0);
    iniparser_set(d, "Configuration", nullptr);
    set_music_keys(d);
    /* The general save keeps the music choices too: "Play Music" saved on
     * without its tracks would find none to play and switch itself off. */
    if (!music)
        for (const global_flag &g : general_flags)
            iniparser_set(d, g.key, global_config->*g.field ? "T" : "F");
    bool ok = write_dictionary(d, GLOBAL_INI);
    iniparser_freedict(d);
    return ok ? 1 : 0;
}

void free_game_settings(frontend *fe)
{
    if (fe->ini)
        iniparser_freedict(fe->ini);
    // Clearing the pointer lets this be called twice, and lets a later load or save start afresh.
    fe->ini = nullptr;
}

/*
 * cli.cpp: orvanix-cli, the mid-end without a screen. It lists games and
 * presets, generates, validates, shows, solves and plays puzzles, writes
 * and reads save files, and benchmarks the generators.
 *
 * Results go to standard output. Errors go to standard error as one line
 * and give exit status 1; usage errors give 2.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "cli.h"
#include "headless.h"
#include "orvanix.h"

namespace {

const char *progname = "orvanix-cli";

// Returns the exit status, so a caller can print the text and leave with a single return
// statement. The commands from cli_extra_usage() are appended to the core list.
int usage()
{
    std::fprintf(stderr,
                 "usage: %s COMMAND ...\n"
                 "  list\n"
                 "  presets GAME\n"
                 "  generate GAME [ID] [--count N] [--seed TEXT]\n"
                 "  validate GAME ID\n"
                 "  text GAME ID\n"
                 "  solve GAME ID\n"
                 "  play GAME ID MOVE...\n"
                 "  save GAME ID FILE [MOVE...]\n"
                 "  load GAME FILE\n"
                 "  bench [GAME...] [--count N] [--memory]\n"
                 "%s",
                 progname, cli_extra_usage());
    return 2;
}

// Returns 1 so that a command can end with return error(...). It frees nothing: callers release
// their midend themselves.
int error(const std::string &msg)
{
    std::fprintf(stderr, "%s: %s\n", progname, msg.c_str());
    return 1;
}

bool parse_count(const char *s, int &out)
{
    char *end;
    long v = std::strtol(s, &end, 10);
    // Rejects an empty string (end == s), trailing text such as "5x", and values outside 1 to
    // 1000000. On overflow strtol returns the nearest long, which the range check also refuses.
    // out is written on success alone, so main's -1 survives a failure.
    if (end == s || *end || v < 1 || v > 1000000)
        return false;
    out = (int)v;
    return true;
}

void print_text(midend *me)
{
    // The text belongs to this function once returned and is released with sfree. A null result
    // prints nothing.
    char *text = midend_text_format(me);
    if (text) {
        std::fputs(text, stdout);
        sfree(text);
    }
}

std::string seed_id(midend *me)
{
    char *s = midend_get_random_seed_id(me);
    // A game may have no seed ID; the empty string keeps the tab-separated column in place.
    std::string ret = s ? s : "";
    sfree(s);
    return ret;
}

std::string desc_id(midend *me)
{
    char *s = midend_get_game_id(me);
    std::string ret = s;
    sfree(s);
    return ret;
}

int cmd_list()
{
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        // One game per line with six tab-separated fields, the three capabilities as 0 or 1 and
        // the flags in decimal. Scripts that read the output depend on this order.
        std::printf("%s\t%s\t%d\t%d\t%d\t%d\n", g->help_id, g->name,
                    g->can_solve ? 1 : 0, g->can_format_as_text_ever ? 1 : 0,
                    g->is_timed ? 1 : 0, g->flags);
    }
    return 0;
}

int cmd_presets(const game *g)
{
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    int n = midend_num_presets(me);
    for (int i = 0; i < n; i++) {
        char *name;
        game_params *params;
        // Just the encoding made below is freed in this loop, not name and params. cmd_bench asks
        // the game itself for its presets and frees all three.
        midend_fetch_preset(me, i, &name, &params);
        char *enc = g->encode_params(params, true);
        std::printf("%d\t%s\t%s\n", i, name, enc);
        sfree(enc);
    }
    midend_free(me);
    return 0;
}

int cmd_generate(const game *g, const char *id, int count, const char *seed)
{
    // The seed has to be set before the midend is created, so that the midend starts out from it.
    if (seed)
        headless_set_seed(seed);
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    if (id) {
        /* A description ID contributes only its parameters: the command
         * generates, it does not echo the puzzle it was given. */
        std::string idstr = id;
        // The first separator decides. "4x4:abc" is cut to "4x4", while "4x4#a:b" stays whole
        // because its colon belongs to the seed text.
        size_t sep = idstr.find_first_of(":#");
        if (sep != std::string::npos && idstr[sep] == ':')
            idstr.erase(sep);
        const char *err = midend_game_id(me, idstr.c_str());
        if (err) {
            midend_free(me);
            return error(err);
        }
    }
    for (int i = 0; i < count; i++) {
        midend_new_game(me);
        std::printf("%s\t%s\n", seed_id(me).c_str(), desc_id(me).c_str());
        // Flushing after each puzzle lets a reader see results while a slow generation is still
        // going on, and keeps the finished lines if the run is interrupted.
        std::fflush(stdout);
    }
    midend_free(me);
    return 0;
}

int cmd_validate(const game *g, const char *id)
{
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    // Checking the ID is enough here, so no game is started and nothing is generated.
    const char *err = midend_game_id(me, id);
    midend_free(me);
    if (err)
        return error(err);
    std::printf("ok\n");
    return 0;
}

int cmd_text(const game *g, const char *id)
{
    if (!g->can_format_as_text_ever)
        return error("This game has no text picture");
    midend *me;
    // On failure me is not set and there is nothing to free. On success this function owns the
    // midend and frees it on each path below.
    const char *err = cli_start_game(g, id, &me);
    if (err)
        return error(err);
    // The earlier test asks whether the game has a text form at all; this one asks about the
    // parameters in the ID, so it needs a started game.
    if (!midend_can_format_as_text_now(me)) {
        midend_free(me);
        return error("No text picture can be made for these parameters");
    }
    print_text(me);
    midend_free(me);
    return 0;
}

int cmd_solve(const game *g, const char *id)
{
    midend *me;
    const char *err = cli_start_game(g, id, &me);
    if (err)
        return error(err);
    err = midend_solve(me);
    if (err) {
        midend_free(me);
        return error(err);
    }
    // Solving advances the position, and the move that led there sits one index below it. A null
    // move prints as an empty line, so the picture still starts on the second line.
    const char *move = midend_move_at(me, midend_statepos(me) - 1);
    std::printf("%s\n", move ? move : "");
    print_text(me);
    midend_free(me);
    return 0;
}

// Stops at the first refused move and reports it. The moves before it stay applied, and the midend
// remains the caller's to free.
int play_moves(midend *me, char **moves, int nmoves)
{
    for (int i = 0; i < nmoves; i++) {
        const char *err = midend_apply_move(me, moves[i]);
        if (err)
            return error(std::string(err) + ": \"" + moves[i] + "\"");
    }
    return 0;
}

int cmd_play(const game *g, const char *id, char **moves, int nmoves)
{
    midend *me;
    const char *err = cli_start_game(g, id, &me);
    if (err)
        return error(err);
    // An empty move list is allowed and shows the starting position. After a refused move no
    // picture is printed.
    int ret = play_moves(me, moves, nmoves);
    if (ret == 0)
        print_text(me);
    midend_free(me);
    return ret;
}

// The callback for midend_serialise; ctx is the std::string to fill. Appending by length keeps
// zero bytes, and the data may come in several pieces.
void write_to_string(void *ctx, const void *buf, int len)
{
    static_cast<std::string *>(ctx)->append(static_cast<const char *>(buf), (size_t)len);
}

int cmd_save(const game *g, const char *id, const char *file, char **moves,
             int nmoves)
{
    midend *me;
    const char *err = cli_start_game(g, id, &me);
    if (err)
        return error(err);
    int ret = play_moves(me, moves, nmoves);
    // The file is touched after all moves were accepted and the whole save is in memory, so a bad
    // move leaves an existing save as it was.
    if (ret == 0) {
        std::string data;
        midend_serialise(me, write_to_string, &data);
        std::string why;
        if (!cli_write_file_atomic(file, data, why))
            ret = error(why);
    }
    midend_free(me);
    return ret;
}

struct file_reader {
    FILE *fp;
};

bool read_from_file(void *ctx, void *buf, int len)
{
    file_reader *r = static_cast<file_reader *>(ctx);
    // With an item size of 1, fread returns the number of bytes read, so a short read at the end
    // of the file counts as a failure. A length of 0 succeeds.
    return std::fread(buf, 1, (size_t)len, r->fp) == (size_t)len;
}

int cmd_load(const game *g, const char *file)
{
    FILE *fp = std::fopen(file, "rb");
    if (!fp)
        return error(std::string("cannot open ") + file + ": " + std::strerror(errno));
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    file_reader r{fp};
    const char *err = midend_deserialise(me, read_from_file, &r);
    // Closed before the result is looked at, so the success and error paths both release the file.
    std::fclose(fp);
    if (err) {
        midend_free(me);
        return error(err);
    }
    std::printf("states: %d\nposition: %d\n", midend_nstates(me), midend_statepos(me));
    print_text(me);
    midend_free(me);
    return 0;
}

/* The puzzles of one preset: their game IDs and generation times. */
struct preset_run {
    // times[i], in milliseconds, belongs to ids[i] until cmd_bench sorts the times. A non-empty
    // err means that the run stopped early and its results are not to be used.
    std::vector<double> times;
    std::vector<std::string> ids;
    std::string err;
};

preset_run bench_preset(midend *me, const char *enc, int p, int count)
{
    preset_run r;
    /* Start from the preset itself: decoding an ID keeps whatever
     * its encoding leaves out (a default difficulty, say) from the
     * parameters already in place. */
    const game *g = midend_which_game(me);
    // The encoding is decoded on top of the game's defaults, so fields it leaves out have known
    // values and nothing carries over from the preset measured before.
    game_params *start = g->default_params();
    g->decode_params(start, enc);
    midend_set_params(me, start);
    g->free_params(start);
    for (int i = 0; i < count; i++) {
        // The seed is built from the preset index and the puzzle number, so puzzle 0 of preset 2
        // gets "#bench-2-0" in each run. Repeatable puzzles are what makes the signature
        // comparable.
        std::string id = std::string(enc) + "#bench-" + std::to_string(p) +
            "-" + std::to_string(i);
        const char *err = midend_game_id(me, id.c_str());
        if (err) {
            r.err = err;
            break;
        }
        // Just the generation is timed; reading the ID and fetching the description stay outside.
        // The steady clock is not affected by changes to the system time.
        auto t0 = std::chrono::steady_clock::now();
        midend_new_game(me);
        auto t1 = std::chrono::steady_clock::now();
        r.times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        r.ids.push_back(desc_id(me));
    }
    return r;
}

/* A run sent back from the child process that measured it: the error
 * line, then one line per puzzle (game IDs are single printable lines). */
std::string pack_run(const preset_run &r)
{
    // The error line is written even when empty, so the puzzles start on the second line. One
    // puzzle of 1.5 ms with the ID "4x4:ab" packs to an empty line followed by "1.5 4x4:ab".
    std::string s = r.err + "\n";
    char buf[64];
    for (size_t i = 0; i < r.ids.size(); i++) {
        // 17 significant digits are enough to get the same double back from the text.
        std::snprintf(buf, sizeof(buf), "%.17g ", r.times[i]);
        s += buf + r.ids[i] + "\n";
    }
    return s;
}

preset_run unpack_run(const std::string &s)
{
    preset_run r;
    size_t nl = s.find('\n');
    // Without any newline the whole string becomes the error and the loop below does not run.
    r.err = s.substr(0, nl);
    // nl is the end of the line just read, so the next one starts at nl + 1. For "\n1.5 4x4:ab\n"
    // nl is 0, the line from 1 to 10 is read, and the next start, 12, equals the size and ends the
    // loop. A last line without a newline is still read, then ends it too.
    for (size_t pos = nl + 1; nl != std::string::npos && pos < s.size(); pos = nl + 1) {
        nl = s.find('\n', pos);
        std::string line = s.substr(pos, nl == std::string::npos ? nl : nl - pos);
        // The first space separates time and ID; strtod stops there by itself. Later spaces would
        // stay part of the ID.
        size_t sp = line.find(' ');
        r.times.push_back(std::strtod(line.c_str(), nullptr));
        r.ids.push_back(sp == std::string::npos ? "" : line.substr(sp + 1));
    }
    return r;
}

int cmd_bench(std::vector<const game *> games, int count, bool memory)
{
    if (games.empty())
        games.assign(gamelist, gamelist + gamecount);

    // One hash runs over the IDs of all games in the order they are measured, so signatures
    // compare only between runs with the same games and count. Times and memory figures do not
    // enter it.
    sha1_context sig;
    SHA_Init(&sig);
    std::printf("%-12s %-28s %10s %10s", "game", "preset", "median_ms", "max_ms");
    if (memory)
        std::printf(" %10s %10s", "rss_kb", "heap_kb");
    std::printf("\n");
    for (const game *g : games) {
        frontend fe;
        // Set anew for each game, so that a game starts from the same seed whichever games ran
        // before it.
        headless_set_seed("orvanix-bench");
        midend *me = midend_new(&fe, g, nullptr, nullptr);
        /* Only the built-in presets: presets from the environment would
         * make the signature differ between machines. A game without
         * presets is measured at its defaults. */
        std::vector<std::pair<std::string, std::string>> presets;
        for (int p = 0;; p++) {
            char *name;
            game_params *params;
            // Presets are numbered from 0 until the game reports that there is no such index.
            // Name, parameters and encoding are owned here, so the strings are copied before they
            // are freed.
            if (!g->game_fetch_preset(p, &name, &params))
                break;
            char *enc = g->encode_params(params, true);
            presets.emplace_back(name, enc);
            sfree(enc);
            sfree(name);
            g->free_params(params);
        }
        if (presets.empty()) {
            game_params *params = g->default_params();
            char *enc = g->encode_params(params, true);
            presets.emplace_back("(default)", enc);
            sfree(enc);
            g->free_params(params);
        }
        for (size_t p = 0; p < presets.size(); p++) {
            const char *name = presets[p].first.c_str();
            const char *enc = presets[p].second.c_str();
            preset_run run;
            cli_peak_memory mem;
            if (!memory) {
                run = bench_preset(me, enc, (int)p, count);
            } else {
                /* Each preset in a process of its own that starts from
                 * this one, which never generates: the peak is the
                 * preset's alone. */
                std::string packed;
                if (!cli_run_measured(
                        [&] { return pack_run(bench_preset(me, enc, (int)p, count)); },
                        packed, mem)) {
                    midend_free(me);
                    return error(std::string(g->name) +
                                 ": generation failed in the child process");
                }
                run = unpack_run(packed);
            }
            // One failed preset ends the whole benchmark without a signature, because a hash over
            // part of the puzzles could be taken for a full one.
            if (!run.err.empty()) {
                midend_free(me);
                return error(std::string(g->name) + ": " + run.err);
            }
            for (const std::string &d : run.ids) {
                SHA_Bytes(&sig, d.data(), (int)d.size());
                // The newline marks where an ID ends; without it "ab" and "c" would hash the same
                // as "a" and "bc".
                SHA_Bytes(&sig, "\n", 1);
            }
            std::vector<double> &times = run.times;
            std::sort(times.begin(), times.end());
            // Five times give the one at index 2, four give the mean of indexes 1 and 2. The list
            // is not empty, since count is at least 1 and a run with an error has already
            // returned. After sorting, the last entry is the maximum.
            double median = times.size() % 2
                ? times[times.size() / 2]
                : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
            std::printf("%-12s %-28s %10.2f %10.2f", g->help_id, name, median,
                        times.back());
            if (memory)
                std::printf(" %10ld %10ld", mem.rss_kb, mem.heap_kb);
            std::printf("\n");
            std::fflush(stdout);
        }
        midend_free(me);
    }
    // A SHA-1 digest is 20 bytes long; the hex string made from it is released with sfree.
    unsigned char digest[20];
    SHA_Final(&sig, digest);
    char *hex = bin2hex(digest, 20);
    std::printf("signature: %s\n", hex);
    sfree(hex);
    return 0;
}

}  // namespace

// Matches the help ID or the display name without regard to case, and the first hit in gamelist
// order wins. The result points to the table's entry and is not to be freed; an unknown name gives
// null.
const game *cli_find_game(const char *name)
{
    for (int i = 0; i < gamecount; i++)
        if (!strcasecmp(name, gamelist[i]->help_id) || !strcasecmp(name, gamelist[i]->name))
            return gamelist[i];
    return nullptr;
}

const char *cli_start_game(const game *g, const char *id, midend **out)
{
    // Static because the midend is given its address and goes on living after this function
    // returns; a local would leave it with a dangling pointer. All midends started here share this
    // one frontend.
    static frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    const char *err = midend_game_id(me, id);
    if (err) {
        midend_free(me);
        // The message is used after the midend is gone, so it must not point into the midend's own
        // memory. *out is left unset.
        return err;
    }
    // The ID tells the midend which puzzle comes next; this call makes it the current game. From
    // then on the caller owns the midend and has to free it.
    midend_new_game(me);
    *out = me;
    return nullptr;
}

bool cli_write_file_atomic(const std::string &path, const std::string &data,
                           std::string &why)
{
    // The temporary file lies beside the target, so both are on the same file system and rename
    // can replace the target in one step. A reader sees the old file or the new one, not a
    // half-written mix.
    std::string tmp = path + ".tmp";
    FILE *fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) {
        why = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    // fwrite may just fill a buffer, so a full disk can first show up in the flush or the close.
    // Each call stands before "&& ok" so that it runs even after an earlier failure; otherwise the
    // file would stay open.
    ok = (std::fflush(fp) == 0) && ok;
    ok = (std::fclose(fp) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        // Removes the partial file; the previous content of path is still in place.
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];

    /* Options may appear anywhere after the command. */
    std::vector<char *> args;
    // -1 means that the option was not given. parse_count accepts nothing below 1, so count > 0
    // later tells the two cases apart and lets each command choose its own default.
    int count = -1;
    bool memory = false;
    const char *seed = nullptr;
    std::vector<std::pair<std::string, std::string>> extra_opts;
    for (int i = 2; i < argc; i++) {
        if (!std::strcmp(argv[i], "--count")) {
            if (i + 1 >= argc || !parse_count(argv[i + 1], count))
                return usage();
            i++;
        } else if (!std::strcmp(argv[i], "--memory")) {
            memory = true;
        } else if (!std::strcmp(argv[i], "--seed")) {
            if (i + 1 >= argc)
                return usage();
            // The next argument is taken as it stands, even if it begins with two dashes.
            seed = argv[++i];
        } else if (!std::strncmp(argv[i], "--", 2) && std::strlen(argv[i]) > 2 &&
                   cli_extra_option_takes_value(argv[i])) {
            if (i + 1 >= argc)
                return usage();
            extra_opts.emplace_back(argv[i], argv[i + 1]);
            i++;
        } else {
            args.push_back(argv[i]);
        }
    }
    int nargs = (int)args.size();

    static const char *const core[] = {"list", "presets", "generate", "validate",
                                       "text", "solve", "play", "save", "load",
                                       "bench"};
    bool is_core = std::find_if(std::begin(core), std::end(core), [&](const char *c) {
                       return cmd == c;
                   }) != std::end(core);
    // The command is checked before its arguments, so a mistyped command gives the usage text and
    // not an unknown game error.
    if (!is_core && !cli_extra_has_command(cmd))
        return usage();
    /* An option the command does not take is a usage error, not a silent
     * no-op. */
    if (count > 0 && cmd != "generate" && cmd != "bench")
        return usage();
    if (seed && cmd != "generate")
        return usage();
    if (memory && cmd != "bench")
        return usage();

    if (cmd == "list")
        return nargs == 0 ? cmd_list() : usage();
    if (cmd == "bench") {
        std::vector<const game *> games;
        for (char *a : args) {
            const game *g = cli_find_game(a);
            // An unknown game gives status 1 and a message, not the usage text, and it is found
            // before any measuring starts.
            if (!g)
                return error(std::string("unknown game \"") + a + "\"");
            games.push_back(g);
        }
        return cmd_bench(games, count > 0 ? count : 5, memory);
    }

    if (nargs < 1)
        return usage();
    // From here on each command, the extra ones included, takes a game as its first argument.
    const game *g = cli_find_game(args[0]);
    if (!g)
        return error(std::string("unknown game \"") + args[0] + "\"");

    if (cmd == "presets")
        return nargs == 1 ? cmd_presets(g) : usage();
    if (cmd == "generate")
        return nargs <= 2 ? cmd_generate(g, nargs == 2 ? args[1] : nullptr,
                                         count > 0 ? count : 1, seed)
                          : usage();
    if (cmd == "validate")
        return nargs == 2 ? cmd_validate(g, args[1]) : usage();
    if (cmd == "text")
        return nargs == 2 ? cmd_text(g, args[1]) : usage();
    if (cmd == "solve")
        return nargs == 2 ? cmd_solve(g, args[1]) : usage();
    // The moves start after the game and the ID, so two arguments mean an empty list. save below
    // has the file name in between and starts its moves one place later.
    if (cmd == "play")
        return nargs >= 2 ? cmd_play(g, args[1], args.data() + 2, nargs - 2) : usage();
    if (cmd == "save")
        return nargs >= 3 ? cmd_save(g, args[1], args[2], args.data() + 3, nargs - 3)
                          : usage();
    if (cmd == "load")
        return nargs == 2 ? cmd_load(g, args[1]) : usage();

    // args still holds the game name at index 0. A negative result means that the arguments did
    // not fit and turns into a usage error; other values become the exit status.
    int ret = cli_extra_command(cmd, g, args, extra_opts);
    return ret >= 0 ? ret : usage();
}

/*
 * Puts the front end under test control, in-process or as a child program. Building a Harness
 * enters a temporary directory, diverts stdout to a file, resets the front end's globals and
 * starts it. Tests then queue made-up SDL events, let run() handle them, and read back pixels,
 * status text or printed lines. The working directory, descriptor 1, the environment and those
 * globals belong to the whole process, so two Harness objects must not overlap. Apart from that,
 * run_program forks the built program and collects its output, and HangGuard bounds a test's
 * running time from a second thread.
 */
#include "harness.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fastevents.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir(bool with_data)
{
    // mkdtemp writes the name it picked over the X's, so this must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/orvanix-fe-XXXXXX";
    path = mkdtemp(tmpl);
    old_cwd = fs::current_path().string();
    if (with_data) {
        // Links rather than copies: a file written under fonts/ or images/ would land in the
        // build's own data.
        fs::create_directory_symlink(std::string(ORVANIX_DATA_DIR) + "/fonts", path + "/fonts");
        fs::create_directory_symlink(std::string(ORVANIX_DATA_DIR) + "/images", path + "/images");
        fs::create_directory(path + "/screenshots");
    }
    fs::current_path(path);
}

ScratchDir::~ScratchDir()
{
    // Step out before deleting, or the process would be left in a directory that no longer exists.
    // remove_all deletes the links themselves and not what they point to, and the error_code form
    // reports failure without throwing out of a destructor.
    fs::current_path(old_cwd);
    std::error_code ec;
    fs::remove_all(path, ec);
}

void ScratchDir::write(const std::string &name, const std::string &content) const
{
    fs::path p = fs::path(path) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

bool ScratchDir::exists(const std::string &name) const
{
    return fs::exists(fs::path(path) / name);
}

CapturedStdout::CapturedStdout()
{
    char tmpl[] = "/tmp/orvanix-out-XXXXXX";
    int fd = mkstemp(tmpl);
    file = tmpl;
    // Text still buffered belongs to the old stdout; unflushed, it would end up in the capture
    // file.
    std::fflush(stdout);
    saved = dup(1);
    dup2(fd, 1);
    close(fd);
}

CapturedStdout::~CapturedStdout()
{
    // The reverse holds here: flush into the file first, then put the saved descriptor back. The
    // failure report comes after that so it reaches the real stdout, and before the removal
    // because text() opens the file by name.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (::testing::Test::HasFailure())
        std::printf("---- printed by the front end ----\n%s----\n", text().c_str());
    std::remove(file.c_str());
}

std::string CapturedStdout::text() const
{
    std::fflush(stdout);
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Harness::Harness(int scale, const std::vector<std::pair<std::string, std::string>> &files)
{
    for (const auto &f : files)
        dir.write(f.first, f.second);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The environment outlives a Harness, so a scale set by an earlier one has to be cleared
    // explicitly.
    if (scale)
        setenv("ORVANIX_SCALE", std::to_string(scale).c_str(), 1);
    else
        unsetenv("ORVANIX_SCALE");
    /* Globals start as in a fresh process. */
    current_screen = SCREEN_GAMELIST;
    current_game_index = -1;
    real_pointer = -1;
    current_save_slot = 0;
    savegame_to_delete = -1;
    helpfile_showing = 0;
    STATUSBAR_FONT_SIZE = 8;
    MENU_FONT_SIZE = 12;
    HELP_FONT_SIZE = 10;
    KEYBOARD_ICON_FONT_SIZE = 17;
    first_run = 1;
    respawn_gp2x_menu = 1;
    sdl_test_hooks.no_timers = 1;
    sdl_test_hooks.return_when_idle = 1;
    sdl_test_hooks.no_exit = 1;
    char arg0[] = "orvanix", arg1[] = "--no-menu";
    char *argv[] = {arg0, arg1, nullptr};
    fe = orvanix_main(2, argv);
    run();
}

// After this body the members go in reverse order: stdout is restored first, then the scratch
// directory is left and removed. Anything printed during shutdown is therefore still captured.
Harness::~Harness()
{
    FE_Quit();
    sdl_shutdown(fe);
}

static void push(SDL_Event &ev)
{
    FE_PushEvent(&ev);
}

void Harness::joy(int button, bool down)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    ev.jbutton.button = (Uint8)button;
    ev.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(ev);
}

void Harness::key(SDLKey k, bool down)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = k;
    push(ev);
}

void Harness::motion(int x, int y)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = (Uint16)x;
    ev.motion.y = (Uint16)y;
    push(ev);
}

void Harness::mouse_button(int button, bool down, int x, int y)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = (Uint8)button;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.x = (Uint16)x;
    ev.button.y = (Uint16)y;
    push(ev);
}

void Harness::tick(int code)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = SDL_USEREVENT;
    ev.user.code = code;
    push(ev);
}

void Harness::click(int line, int x, int button)
{
    int k = screen != real_screen ? 2 : 1;
    int y = line * (MENU_FONT_SIZE + 2) - 3;
    mouse_button(button, true, x / k, y / k);
    mouse_button(button, false, x / k, y / k);
    run();
}

std::string Harness::status() const
{
    return fe->status_w || fe->status_h ? last_status_text() : "";
}

void Harness::run()
{
    sdl_loop_run(fe);
}

void Harness::start(const game *g)
{
    start_game_record(fe, g, 1);
    run();
}

void Harness::load_id(const char *id)
{
    // A rejected ID records a fatal failure but only leaves this function; the calling test goes
    // on with the old puzzle.
    ASSERT_EQ(midend_game_id(fe->me, id), nullptr);
    midend_new_game(fe->me);
    refresh_config_rows(fe); /* the menu shows the parameters adopted */
    show_game_afresh(fe);
    run();
}

void Harness::settle()
{
    // The limit of 20 rounds keeps an animation that never finishes from looping forever.
    for (int i = 0; i < 20 && (midend_is_animating(fe->me) || midend_is_flashing(fe->me)); i++) {
        fe->last_tick.tv_sec -= 1; /* a whole second has passed */
        tick(TIMER_GAME_TICK);
        run();
    }
}

void Harness::age_status()
{
    fe->status_time.tv_sec -= 4;
    tick(TIMER_SECOND_TICK);
    run();
}

Rgb surface_pixel(SDL_Surface *s, int x, int y)
{
    SDL_LockSurface(s);
    // Rows are pitch bytes apart, which can be more than the width times the pixel size.
    Uint8 *p = (Uint8 *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    switch (s->format->BytesPerPixel) {
    case 2: v = *(Uint16 *)p; break;
    case 4: v = *(Uint32 *)p; break;
    case 3: v = (Uint32)p[0] | (Uint32)p[1] << 8 | (Uint32)p[2] << 16; break;
    default: v = *p; break;
    }
    SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return Rgb{r, g, b};
}

Rgb Harness::pixel(int x, int y) const
{
    return surface_pixel(fe->surface, x, y);
}

Rgb Harness::palette(int colour) const
{
    /* As the 16-bit surface stores it. */
    SDL_Color c = fe->colours[colour];
    // Packing and unpacking drops the same low bits a drawn pixel loses, so the result can be
    // compared with pixel() exactly. With five bits for red, 200 and 203 both pack to 25.
    Uint32 v = SDL_MapRGB(fe->surface->format, c.r, c.g, c.b);
    Uint8 r, g, b;
    SDL_GetRGB(v, fe->surface->format, &r, &g, &b);
    return Rgb{r, g, b};
}

ProgramRun run_program(const std::string &cwd, const std::vector<std::string> &args,
                       const std::string &until)
{
    return run_program_env(cwd, args, until, {});
}

ProgramRun run_program_env(const std::string &cwd, const std::vector<std::string> &args,
                           const std::string &until, const std::vector<std::string> &env)
{
    ProgramRun res;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return res;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        // _exit skips the exit handlers and stdio buffers inherited from the test process, whose
        // output would otherwise appear twice.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        /* The program's own leak report is not what these tests check. */
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // For "ORVANIX_SCALE=2", eq is 13: the name is the first 13 characters and the value
        // starts at index 14.
        for (const auto &e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        std::vector<char *> argv;
        std::string prog = ORVANIX_PROGRAM;
        argv.push_back(const_cast<char *>(prog.c_str()));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    // read() reports the end only when no write end is open, so the parent must close its own
    // copy.
    close(pipefd[1]);
    char buf[4096];
    bool signalled = false;
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof(buf))) > 0) {
        res.out.append(buf, (size_t)n);
        // Searches all output so far, since the text may be split between two reads. Reading
        // continues after the signal to collect what the program prints while stopping.
        if (!signalled && !until.empty() && res.out.find(until) != std::string::npos) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    close(pipefd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A normal exit gives its own code; death by SIGTERM (15) gives 128 + 15 = 143.
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return res;
}

HangGuard::HangGuard(int seconds)
    : watcher([this, seconds] {
          std::unique_lock<std::mutex> lock(m);
          // Testing done covers both spurious wake-ups and a guard destroyed before this thread
          // starts waiting.
          if (!cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
              std::fprintf(stderr, "Hung: still running after %d seconds.\n", seconds);
              std::abort();
          }
      })
{
}

HangGuard::~HangGuard()
{
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    // Destroying a std::thread that is still joinable would terminate the program.
    watcher.join();
}

/*
 * harness.h: runs the real front end in-process on SDL's dummy drivers,
 * in a scratch directory holding the run-time data, with its printed lines
 * captured, so tests can feed it events and inspect what it did.
 */
#ifndef ORVANIX_FRONTEND_HARNESS_H
#define ORVANIX_FRONTEND_HARNESS_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "frontend.h"
#include "test_common.h"

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

/* A scratch directory with fonts/ and images/ from the build, made the
 * working directory for the object's lifetime. */
struct ScratchDir {
    std::string path, old_cwd;
    explicit ScratchDir(bool with_data = true);
    ~ScratchDir();
    void write(const std::string &name, const std::string &content) const;
    bool exists(const std::string &name) const;
};

/* Printed lines go to a file while this lives. */
struct CapturedStdout {
    std::string file;
    int saved = -1;
    CapturedStdout();
    ~CapturedStdout();
    std::string text() const;
};

struct Harness {
    ScratchDir dir;
    CapturedStdout out;
    frontend *fe = nullptr;

    /* scale: the ORVANIX_SCALE to start with, 0 for none; files: written
     * into the scratch directory (name, content) before start-up. */
    explicit Harness(int scale = 0,
                     const std::vector<std::pair<std::string, std::string>> &files = {});
    ~Harness();
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    /* Queue events, then run the loop until nothing is waiting. */
    void joy(int button, bool down);
    void press(int button) { joy(button, true); joy(button, false); run(); }
    void key(SDLKey key, bool down);
    void motion(int x, int y);
    void mouse_button(int button, bool down, int x, int y);
    void tick(int code);
    void run();
    /* A click of a pointer button on a menu line at surface x (halved to
     * the display in the doubled-resolution mode), handled at once. */
    void click(int line, int x, int button = SDL_BUTTON_LEFT);

    /* Start a game record from the game list (skipping saved settings). */
    void start(const game *g);
    /* Replace the running puzzle by one from a game ID. */
    void load_id(const char *id);
    /* Ticks until animation and flash are over. */
    void settle();

    std::string printed() const { return out.text(); }
    /* The status text's short message has had its three seconds. */
    void age_status();
    /* The status text on screen, or "" when none is. */
    std::string status() const;
    Rgb pixel(int x, int y) const;
    Rgb palette(int colour) const;
};

/* Pixel of any 16- or 32-bit surface. */
Rgb surface_pixel(SDL_Surface *s, int x, int y);

/* Runs the built program in a directory with the given arguments and
 * environment additions; stops it with SIGTERM once `until` is printed
 * (when non-empty). */
struct ProgramRun {
    int status = -1;
    std::string out;
};
ProgramRun run_program(const std::string &cwd, const std::vector<std::string> &args,
                       const std::string &until);
/* The same with the environment changed after those defaults: each entry
 * "NAME=value" sets a variable, a bare "NAME" removes it. */
ProgramRun run_program_env(const std::string &cwd, const std::vector<std::string> &args,
                           const std::string &until, const std::vector<std::string> &env);

/* Ends the test program (as a failure, with a line saying so) when it
 * outlives the given time, instead of letting a blocked call hang it for
 * good. A thread of its own: SDL keeps SIGALRM for itself. */
class HangGuard {
  public:
    explicit HangGuard(int seconds);
    ~HangGuard();
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

  private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watcher;
};

#endif

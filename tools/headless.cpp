/*
 * headless.cpp: front-end services for programs without a screen.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless.h"

// Stands in for a screen-based front end: timer requests become a flag and a count, completions
// are tallied, fatal errors go to stdout, and a preset seed can replace the clock's so puzzles
// repeat.
int min_digit_to_input = 0;
int max_digit_to_input = -1;
int headless_completions = 0;

static std::string fixed_seed;
static bool seed_fixed = false;

void headless_set_seed(const std::string &seed)
{
    fixed_seed = seed;
    seed_fixed = !seed.empty();
}

void activate_timer(frontend *fe)
{
    // Counts only changes from stopped to running, so two activations in a row add one.
    if (fe && !fe->timer_active) {
        fe->timer_active = true;
        fe->timer_activations++;
    }
}

void deactivate_timer(frontend *fe)
{
    if (fe)
        fe->timer_active = false;
}

void get_random_seed(void **randseed, int *randseedsize)
{
    if (seed_fixed) {
        // A separate copy with no terminating zero; its length travels in randseedsize.
        char *buf = snewn(fixed_seed.size(), char);
        std::memcpy(buf, fixed_seed.data(), fixed_seed.size());
        *randseed = buf;
        *randseedsize = (int)fixed_seed.size();
        return;
    }
    clock_random_seed(randseed, randseedsize);
}

void frontend_default_colour(frontend *fe, float *output)
{
    (void)fe;
    output[0] = output[1] = output[2] = 0.75F;
}

void game_completed(void)
{
    headless_completions++;
    midend_report_completion();
}

void fatal(const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    // Cuts a longer message to 2047 characters plus the terminator.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    std::printf("Fatal error: %s\n", buf);
    std::fflush(stdout);
    std::exit(1);
}

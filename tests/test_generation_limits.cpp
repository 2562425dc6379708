/*
 * Every parameter set that validation accepts gives a puzzle in bounded
 * time: for each game, the configuration form is explored the way a user
 * can fill it in (each number row to the largest and smallest value
 * validation accepts, every choice, every check box, and the largest
 * values of all number rows together), and each setting is generated in
 * a child process that is killed past a generous limit. A generator that
 * hangs, asserts or crashes on an accepted setting fails the test with
 * the setting's parameters.
 *
 * The default run generates the all-largest setting of the default
 * choices and the all-smallest settings under the default and the last
 * choice of every choice row, one seed each. Set ORVANIX_LONG_TESTS=1 for the full sweep: every boundary of
 * every row under every combination of choices and check boxes, three
 * seeds each, with the time of each setting printed.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_util.h"
#include "testgame.h"

namespace {

/* Far above the slowest accepted setting in a sanitizer build on a
 * loaded machine; only a generator that does not finish gets near it. */
const double HANG_LIMIT_SECONDS = 60.0;

/* Number rows are searched up to this; a row still accepted there has
 * no upper limit at all, which is itself a fault. */
const long SEARCH_CAP = 1L << 20;

/* ---------------------------------------------------------------------- */
/* The configuration form.                                                 */

/* An owned copy of a configuration form. */
struct Form {
    std::vector<config_item> rows; /* without the end row */

    Form() = default;
    Form(const game *g, const game_params *p)
    {
        config_item *cfg = g->game_configure(p);
        for (int i = 0; cfg[i].type != C_END; i++) {
            config_item c = cfg[i];
            if (c.type == C_STRING)
                c.sval = dupstr(c.sval);
            rows.push_back(c);
        }
        free_cfg(cfg);
    }
    Form(const Form &o) : rows(o.rows)
    {
        for (auto &c : rows)
            if (c.type == C_STRING)
                c.sval = dupstr(c.sval);
    }
    Form &operator=(const Form &o)
    {
        if (this != &o) {
            Form tmp(o);
            std::swap(rows, tmp.rows);
        }
        return *this;
    }
    ~Form()
    {
        for (auto &c : rows)
            if (c.type == C_STRING)
                sfree(c.sval);
    }
    void set_text(size_t i, const std::string &v)
    {
        sfree(rows[i].sval);
        rows[i].sval = dupstr(v.c_str());
    }
};

/* What the form gives: the full encoding of the parameters, "" with the
 * message when validation refuses them. */
struct Outcome {
    std::string params;
    std::string error;
};

Outcome apply_form(const game *g, const Form &f)
{
    std::vector<config_item> cfg(f.rows);
    config_item end{};
    end.type = C_END;
    cfg.push_back(end);
    game_params *p = g->custom_params(cfg.data());
    Outcome o;
    if (const char *err = g->validate_params(p, true)) {
        o.error = err;
    } else {
        char *enc = g->encode_params(p, true);
        o.params = enc;
        sfree(enc);
    }
    g->free_params(p);
    return o;
}

bool accepted(const game *g, const Form &f) { return apply_form(g, f).error.empty(); }

/* A number row: integers, or decimals handled in thousandths. */
struct NumberRow {
    size_t index;
    bool decimal;
};

bool parse_number(const char *s, bool *decimal, long *value)
{
    char *end;
    long v = std::strtol(s, &end, 10);
    if (*s && !*end) {
        *decimal = false;
        *value = v;
        return true;
    }
    double d = std::strtod(s, &end);
    if (*s && !*end && std::isfinite(d)) {
        *decimal = true;
        *value = std::lround(d * 1000);
        return true;
    }
    return false;
}

std::string number_text(const NumberRow &r, long v)
{
    char buf[40];
    if (r.decimal)
        std::snprintf(buf, sizeof(buf), "%ld.%03ld", v / 1000, std::labs(v % 1000));
    else
        std::snprintf(buf, sizeof(buf), "%ld", v);
    if (r.decimal && v < 0 && v > -1000)
        std::snprintf(buf, sizeof(buf), "-0.%03ld", -v);
    return buf;
}

long row_value(const Form &f, const NumberRow &r)
{
    bool dec;
    long v = 0;
    parse_number(f.rows[r.index].sval, &dec, &v);
    return v;
}

/* The farthest value from the row's current one, in the direction dir,
 * that validation accepts with the other rows as they are (the current
 * value is accepted). */
long row_limit(const game *g, Form f, const NumberRow &r, int dir)
{
    long good = row_value(f, r);
    long cap = r.decimal ? SEARCH_CAP * 1000 : SEARCH_CAP;
    auto ok = [&](long v) {
        f.set_text(r.index, number_text(r, v));
        return accepted(g, f);
    };
    /* Widen until refused, then bisect. */
    long step = 1, bad = good;
    for (;;) {
        long v = good + dir * step;
        if (std::labs(v) > cap) {
            if (ok(dir * cap))
                return dir * cap;
            bad = dir * cap;
            break;
        }
        if (!ok(v)) {
            bad = v;
            break;
        }
        good = v;
        step *= 2;
    }
    while (std::labs(bad - good) > 1) {
        long mid = good + (bad - good) / 2;
        (ok(mid) ? good : bad) = mid;
    }
    return good;
}

/* The rows a user can change, by kind. */
struct Layout {
    std::vector<NumberRow> numbers;
    std::vector<size_t> choices; /* choice lists and check boxes */
};

int choice_count(const config_item &c)
{
    if (c.type == C_BOOLEAN)
        return 2;
    int n = 0;
    const char *s = c.sval;
    char sep = s[0];
    for (const char *q = s; *q; q++)
        if (*q == sep)
            n++;
    return n;
}

Layout layout_of(const Form &f)
{
    Layout l;
    for (size_t i = 0; i < f.rows.size(); i++) {
        const config_item &c = f.rows[i];
        if (c.type == C_STRING) {
            bool dec;
            long v;
            if (parse_number(c.sval, &dec, &v))
                l.numbers.push_back({i, dec});
        } else if (c.type == C_CHOICES || c.type == C_BOOLEAN) {
            l.choices.push_back(i);
        }
    }
    return l;
}

/* Settings of the choice rows: the default, each row's every value with
 * the others at their defaults, and (when the cross product is small, or
 * just its last corner otherwise) every combination. */
std::vector<Form> choice_settings(const Form &base, const Layout &l, bool full)
{
    std::vector<Form> ret{base};
    long product = 1;
    for (size_t ci : l.choices)
        product *= choice_count(base.rows[ci]);
    if (full && product <= 64) {
        ret.clear();
        for (long k = 0; k < product; k++) {
            Form f(base);
            long rest = k;
            for (size_t ci : l.choices) {
                int n = choice_count(base.rows[ci]);
                f.rows[ci].ival = (int)(rest % n);
                rest /= n;
            }
            ret.push_back(f);
        }
        return ret;
    }
    for (size_t ci : l.choices) {
        int n = choice_count(base.rows[ci]);
        for (int v = 0; v < n; v++) {
            if (v == base.rows[ci].ival || (!full && v != n - 1))
                continue;
            Form f(base);
            f.rows[ci].ival = v;
            ret.push_back(f);
        }
    }
    if (!l.choices.empty()) {
        Form f(base);
        for (size_t ci : l.choices)
            f.rows[ci].ival = choice_count(base.rows[ci]) - 1;
        ret.push_back(f);
    }
    return ret;
}

/* All number rows moved together from where they are toward their own
 * limits in the direction dir, as far as validation accepts. */
Form combined_limit(const game *g, const Form &f, const Layout &l, int dir)
{
    std::vector<long> from, to;
    for (const auto &r : l.numbers) {
        from.push_back(row_value(f, r));
        to.push_back(row_limit(g, f, r, dir));
    }
    auto at = [&](long t) { /* t in 0..1024 */
        Form x(f);
        for (size_t i = 0; i < l.numbers.size(); i++)
            x.set_text(l.numbers[i].index,
                       number_text(l.numbers[i], from[i] + (to[i] - from[i]) * t / 1024));
        return x;
    };
    Form best = at(1024);
    if (accepted(g, best))
        return best;
    long good = 0, bad = 1024;
    while (bad - good > 1) {
        long mid = (good + bad) / 2;
        (accepted(g, at(mid)) ? good : bad) = mid;
    }
    return at(good);
}

/* The parameter sets of the sweep, encoded, without repeats, in the order
 * found. The form starts from the game's default parameters. */
std::vector<std::string> sweep_settings(const game *g, bool full)
{
    std::vector<std::string> ret;
    std::set<std::string> seen;
    auto add = [&](const Form &f) {
        Outcome o = apply_form(g, f);
        if (o.error.empty() && seen.insert(o.params).second)
            ret.push_back(o.params);
    };
    auto add_params = [&](const game_params *p) {
        if (g->validate_params(p, true))
            return;
        char *enc = g->encode_params(p, true);
        if (seen.insert(enc).second)
            ret.push_back(enc);
        sfree(enc);
    };

    game_params *def = g->default_params();
    add_params(def);
    if (g->can_configure) {
        Form base(g, def);
        Layout l = layout_of(base);
        bool first = true;
        for (const Form &c : choice_settings(base, l, full)) {
            /* The default run keeps to the largest setting of the default
             * choices: the largest of the harder choices cost the most. */
            bool largest = full || first;
            first = false;
            if (!accepted(g, c))
                continue;
            Form big = combined_limit(g, c, l, +1);
            if (largest)
                add(big);
            add(combined_limit(g, c, l, -1));
            if (!full)
                continue;
            /* The largest setting with one row brought to its smallest
             * (a large grid with few black squares, few regions, ...). */
            for (const auto &r : l.numbers) {
                Form f(big);
                f.set_text(r.index, number_text(r, row_limit(g, big, r, -1)));
                add(f);
            }
            for (const auto &r : l.numbers)
                for (int dir : {+1, -1}) {
                    Form f(c);
                    f.set_text(r.index, number_text(r, row_limit(g, c, r, dir)));
                    add(f);
                }
        }
    }
    g->free_params(def);
    /* Presets too: some are out of reach of the form's defaults. */
    if (full)
        for (const auto &p : preset_params(g))
            if (seen.insert(p).second)
                ret.push_back(p);
    return ret;
}

/* ---------------------------------------------------------------------- */
/* Generation under a time limit.                                          */

struct Timed {
    enum { DONE, FAILED, HUNG } result;
    double seconds;
    std::string detail;
};

/* Generates a puzzle for "params#seed" through the mid-end in a child
 * process, killed past the limit. */
Timed generate_timed(const game *g, const std::string &params, const std::string &seed,
                     double limit)
{
    std::fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        frontend fe;
        midend *me = midend_new(&fe, g, nullptr, nullptr);
        std::string id = params + "#" + seed;
        if (midend_game_id(me, id.c_str()))
            _exit(3);
        midend_new_game(me);
        char *gid = midend_get_game_id(me);
        bool ok = gid && std::strchr(gid, ':');
        sfree(gid);
        midend_free(me);
        _exit(ok ? 0 : 4);
    }
    Timed t{Timed::DONE, 0.0, ""};
    int status = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count();
        if (w == pid)
            break;
        if (t.seconds > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            t.result = Timed::HUNG;
            t.detail = "no puzzle after " + std::to_string((int)limit) + " s";
            return t;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) {
        t.result = Timed::FAILED;
        t.detail = std::string("generation died of signal ") + strsignal(WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        t.result = Timed::FAILED;
        t.detail = "generation ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return t;
}

/* Sweeps a game; failures are reported per setting. */
void sweep_game(const game *g, bool full, double limit, bool print_times)
{
    std::vector<std::string> settings = sweep_settings(g, full);
    ASSERT_FALSE(settings.empty()) << g->name;
    int seeds = full ? 3 : 1;
    for (const auto &params : settings) {
        double worst = 0.0;
        for (int s = 0; s < seeds; s++) {
            std::string seed = "limits" + std::to_string(s);
            Timed t = generate_timed(g, params, seed, limit);
            worst = std::max(worst, t.seconds);
            EXPECT_EQ(t.result, Timed::DONE)
                << g->name << " " << params << "#" << seed << ": " << t.detail;
            if (t.result != Timed::DONE)
                break;
        }
        if (print_times)
            std::printf("%s %s %.2f s\n", g->help_id, params.c_str(), worst);
    }
}

/* ---------------------------------------------------------------------- */
/* The sweep itself, on a small game whose generator is broken on purpose:
 * targets 1 to 1000 and Easy or Hard validate; the generator asserts at
 * the largest Easy target and never returns for Hard targets above 900. */

char *faulty_desc(const game_params *params, random_state *rs, char **aux, bool interactive)
{
    char *enc = make_testgame().encode_params(params, true);
    int target = 0, diff = 0;
    std::sscanf(enc, "%dd%d", &target, &diff);
    sfree(enc);
    assert((target < 1000 || diff == 1) && "largest Easy target");
    while (diff == 1 && target > 900)
        sleep(1);
    return make_testgame().new_game_desc(params, rs, aux, interactive);
}

const game &faulty_game()
{
    static const game g = [] {
        game r = make_testgame();
        r.new_game_desc = faulty_desc;
        return r;
    }();
    return g;
}

TEST(GenerationSweep, ReachesEveryBoundaryAndChoice)
{
    const game *g = &faulty_game();
    std::vector<std::string> quick = sweep_settings(g, false);
    std::vector<std::string> full = sweep_settings(g, true);
    auto has = [](const std::vector<std::string> &v, const char *s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    /* Default, largest and smallest, and the smallest of the last choice. */
    for (const char *s : {"3d0", "1000d0", "1d0", "1d1"})
        EXPECT_TRUE(has(quick, s)) << s;
    for (const char *s : {"3d0", "1000d0", "1d0", "1d1", "1000d1", "10d0"})
        EXPECT_TRUE(has(full, s)) << s;
    /* Nothing validation refuses. */
    for (const auto &s : full) {
        game_params *p = g->default_params();
        g->decode_params(p, s.c_str());
        EXPECT_EQ(g->validate_params(p, true), nullptr) << s;
        g->free_params(p);
    }
}

TEST(GenerationSweep, TellsFinishedFromAssertingAndHungGenerators)
{
    const game *g = &faulty_game();
    EXPECT_EQ(generate_timed(g, "5d1", "a", 30).result, Timed::DONE);
    Timed asserted = generate_timed(g, "1000d0", "a", 30);
    EXPECT_EQ(asserted.result, Timed::FAILED);
    EXPECT_NE(asserted.detail.find("signal"), std::string::npos) << asserted.detail;
    Timed hung = generate_timed(g, "950d1", "a", 0.5);
    EXPECT_EQ(hung.result, Timed::HUNG);
    EXPECT_LT(hung.seconds, 30.0); /* killed, not waited for */
}

/* The failure messages of a sweep, intercepted. */
std::vector<std::string> sweep_failures(const game *g, bool full, double limit)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
            &results);
        sweep_game(g, full, limit, false);
    }
    std::vector<std::string> ret;
    for (int i = 0; i < results.size(); i++)
        ret.push_back(results.GetTestPartResult(i).message());
    return ret;
}

TEST(GenerationSweep, FailsOnTheFaultyGenerator)
{
    /* The default run already meets the assertion; the hang needs the
     * long run's Hard maximum. */
    std::vector<std::string> quick = sweep_failures(&faulty_game(), false, 30);
    ASSERT_EQ(quick.size(), 1u);
    EXPECT_NE(quick[0].find("1000d0#limits0: generation died of signal"), std::string::npos)
        << quick[0];
    std::vector<std::string> full = sweep_failures(&faulty_game(), true, 0.5);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_NE(full[0].find("1000d0#limits0: generation died"), std::string::npos) << full[0];
    EXPECT_NE(full[1].find("1000d1#limits0: no puzzle after"), std::string::npos) << full[1];
}

/* ---------------------------------------------------------------------- */

class GenerationLimits : public ::testing::TestWithParam<int> {};

TEST_P(GenerationLimits, EveryAcceptedSettingGenerates)
{
    const game *g = gamelist[GetParam()];
    bool full = long_tests_wanted();
    sweep_game(g, full, HANG_LIMIT_SECONDS, full);
}

INSTANTIATE_TEST_SUITE_P(Games, GenerationLimits, ::testing::Range(0, gamecount),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(gamelist[info.param]->help_id);
                         });

} // namespace

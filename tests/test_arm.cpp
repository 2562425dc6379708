/*
 * test_arm.cpp: the ARM build generates the same puzzles as this one.
 *
 * The ARM orvanix-cli comes from scripts/cross-arm (build/arm by default;
 * the environment variable ORVANIX_ARM_CLI names another) and runs under
 * qemu-arm from qemu-user. Without either the test says it skipped.
 */
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

/* Enough seeds per preset to reach past the first few random draws, few
 * enough that every preset of every game stays quick under emulation. */
const char *const kCount = "2";

bool mtime_of(const std::string &path, struct timespec &t)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    t = st.st_mtim;
    return true;
}

bool older(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string find_in_path(const char *name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0, colon;; start = colon + 1) {
        colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon - start);
        std::string cand = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(cand.c_str(), X_OK) == 0)
            return cand;
        if (colon == std::string::npos)
            return "";
    }
}

/* The command that runs the ARM build's programs here, as that build
 * wrote it (with the directories of its ARM libraries); otherwise qemu-arm
 * with the cross compiler's C library. */
std::vector<std::string> emulator_for(const std::string &arm_cli, const std::string &qemu)
{
    std::ifstream in(arm_cli.substr(0, arm_cli.rfind('/') + 1) + "emulator.txt");
    std::string line;
    if (!std::getline(in, line) || line.empty())
        return {qemu, "-L", "/usr/arm-linux-gnueabihf"};
    std::vector<std::string> words;
    for (size_t start = 0, bar;; start = bar + 1) {
        bar = line.find('|', start);
        words.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos)
            return words;
    }
}

/* The table lines without their timings, and the signature. */
struct BenchOutput {
    std::vector<std::string> presets;
    std::string signature;
};

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> w;
    size_t pos = 0;
    while ((pos = line.find_first_not_of(' ', pos)) != std::string::npos) {
        size_t end = line.find(' ', pos);
        w.push_back(line.substr(pos, end == std::string::npos ? end : end - pos));
        pos = end;
    }
    return w;
}

BenchOutput parse_bench(const std::string &out)
{
    BenchOutput b;
    size_t measures = 0;
    bool header = true;
    for (size_t pos = 0; pos < out.size();) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl == std::string::npos ? nl : nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        std::vector<std::string> w = words(line);
        if (line.rfind("signature: ", 0) == 0) {
            b.signature = line.substr(11);
        } else if (header) {
            /* Every column after game and preset is a measurement. */
            measures = w.size() >= 2 ? w.size() - 2 : 0;
            header = false;
        } else if (w.size() > measures) {
            w.resize(w.size() - measures);
            std::string name;
            for (const std::string &x : w)
                name += (name.empty() ? "" : " ") + x;
            b.presets.push_back(name);
        }
    }
    return b;
}

}  // namespace

TEST(ArmBuild, EveryGameGeneratesTheSamePuzzlesUnderEmulation)
{
#if defined(__arm__)
    GTEST_SKIP() << "this is the ARM build; the comparison runs from a native build";
#endif
    const char *env_cli = std::getenv("ORVANIX_ARM_CLI");
    std::string arm_cli = env_cli && *env_cli
        ? env_cli : std::string(ORVANIX_ARM_BUILD_DIR) + "/orvanix-cli";
    std::string qemu = find_in_path("qemu-arm");
    struct timespec arm_time{}, native_time{};
    if (!mtime_of(arm_cli, arm_time))
        GTEST_SKIP() << "no ARM orvanix-cli at " << arm_cli
                     << " (scripts/cross-arm builds one)";
    if (qemu.empty())
        GTEST_SKIP() << "qemu-arm not found (Debian package qemu-user)";
    ASSERT_TRUE(mtime_of(ORVANIX_CLI, native_time));
    /* A cross build older than this one may predate the sources tested
     * here: comparing it would prove nothing either way. */
    if (!env_cli && older(arm_time, native_time))
        GTEST_SKIP() << arm_cli << " is older than " << ORVANIX_CLI
                     << " (rebuild it with scripts/cross-arm)";

    std::vector<std::string> emu = emulator_for(arm_cli, qemu);
    /* One run per game, so a difference names the game. */
    for (int i = 0; i < gamecount; i++) {
        std::string id = gamelist[i]->help_id;
        SCOPED_TRACE(id);
        RunResult native = run_cli({"bench", id, "--count", kCount});
        std::vector<std::string> argv = emu;
        argv.insert(argv.end(), {arm_cli, "bench", id, "--count", kCount});
        RunResult arm = run_program(argv);
        ASSERT_EQ(native.status, 0) << native.err;
        ASSERT_EQ(arm.status, 0) << arm.err;
        BenchOutput n = parse_bench(native.out), a = parse_bench(arm.out);
        ASSERT_FALSE(n.presets.empty()) << native.out;
        ASSERT_EQ(n.signature.size(), 40u) << native.out;
        EXPECT_EQ(n.presets, a.presets);
        EXPECT_EQ(n.signature, a.signature)
            << "a seed gives another puzzle on ARM: a determinism fault in " << id;
    }
}

/*
 * test_arm.cpp: the ARM builds generate the same puzzles as this one, and
 * the console's build is what the consoles can run.
 *
 * The ARM orvanix-cli programs come from scripts/cross-arm: the armhf one
 * from build/arm (the environment variable ORVANIX_ARM_CLI names another),
 * the armel one from build/armel (ORVANIX_ARMEL_CLI), run under qemu-arm
 * from qemu-user. Without them the tests say they skipped.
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
std::vector<std::string> emulator_for(const std::string &arm_cli,
                                      const std::vector<std::string> &fallback)
{
    std::ifstream in(arm_cli.substr(0, arm_cli.rfind('/') + 1) + "emulator.txt");
    std::string line;
    if (!std::getline(in, line) || line.empty())
        return fallback;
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

/* One ARM build: its orvanix-cli from the environment variable env_name
 * or the build directory, the emulator command for it (qemu-arm found on
 * the path, or "" with the reason to skip in *why). */
struct ArmCli {
    std::string cli, qemu, why;
    bool from_env = false;
};

ArmCli find_arm_cli(const char *env_name, const std::string &build_dir)
{
    ArmCli a;
    const char *env_cli = std::getenv(env_name);
    a.from_env = env_cli && *env_cli;
    a.cli = a.from_env ? env_cli : build_dir + "/orvanix-cli";
    a.qemu = find_in_path("qemu-arm");
    struct timespec arm_time{}, native_time{};
    if (!mtime_of(a.cli, arm_time))
        a.why = "no ARM orvanix-cli at " + a.cli + " (scripts/cross-arm builds one)";
    else if (a.qemu.empty())
        a.why = "qemu-arm not found (Debian package qemu-user)";
    /* A cross build older than this one may predate the sources tested
     * here: comparing it would prove nothing either way. */
    else if (mtime_of(ORVANIX_CLI, native_time) && !a.from_env && older(arm_time, native_time))
        a.why = a.cli + " is older than " + ORVANIX_CLI + " (rebuild it with scripts/cross-arm)";
    return a;
}

void expect_same_puzzles(const ArmCli &a, const std::vector<std::string> &emu)
{
    /* One run per game, so a difference names the game. */
    for (int i = 0; i < gamecount; i++) {
        std::string id = gamelist[i]->help_id;
        SCOPED_TRACE(id);
        RunResult native = run_cli({"bench", id, "--count", kCount});
        std::vector<std::string> argv = emu;
        argv.insert(argv.end(), {a.cli, "bench", id, "--count", kCount});
        RunResult arm = run_program(argv);
        ASSERT_EQ(native.status, 0) << native.err;
        ASSERT_EQ(arm.status, 0) << arm.err;
        BenchOutput n = parse_bench(native.out), r = parse_bench(arm.out);
        ASSERT_FALSE(n.presets.empty()) << native.out;
        ASSERT_EQ(n.signature.size(), 40u) << native.out;
        EXPECT_EQ(n.presets, r.presets);
        EXPECT_EQ(n.signature, r.signature)
            << "a seed gives another puzzle on ARM: a determinism fault in " << id;
    }
}

}  // namespace

TEST(ArmBuild, EveryGameGeneratesTheSamePuzzlesUnderEmulation)
{
#if defined(__arm__)
    GTEST_SKIP() << "this is the ARM build; the comparison runs from a native build";
#endif
    ArmCli a = find_arm_cli("ORVANIX_ARM_CLI", ORVANIX_ARM_BUILD_DIR);
    if (!a.why.empty())
        GTEST_SKIP() << a.why;
    expect_same_puzzles(a, emulator_for(a.cli, {a.qemu, "-L", "/usr/arm-linux-gnueabihf"}));
}

/* The consoles' build runs on an emulated ARM926EJ-S, which faults on any
 * ARMv6 or ARMv7 instruction, under the oldest kernel version they have. */
TEST(ArmelBuild, EveryGameGeneratesTheSamePuzzlesOnAnARM926)
{
#if defined(__arm__)
    GTEST_SKIP() << "this is the ARM build; the comparison runs from a native build";
#endif
    ArmCli a = find_arm_cli("ORVANIX_ARMEL_CLI", ORVANIX_ARMEL_BUILD_DIR);
    if (!a.why.empty())
        GTEST_SKIP() << a.why;
    /* Always this processor, whatever the build wrote for its own tests. */
    expect_same_puzzles(a, {a.qemu, "-cpu", "arm926", "-r", "2.6.24"});
}

/* What the consoles can load: ARMv5TE code, no floating-point unit or
 * NEON, and no shared library, as the devices carry none. */
TEST(ArmelBuild, ProgramsAreStaticARMv5TESoftFloat)
{
    ArmCli a = find_arm_cli("ORVANIX_ARMEL_CLI", ORVANIX_ARMEL_BUILD_DIR);
    if (a.cli.empty() || access(a.cli.c_str(), F_OK) != 0)
        GTEST_SKIP() << "no armel orvanix-cli at " << a.cli
                     << " (scripts/cross-arm --target armel builds one)";
    std::string readelf = find_in_path("readelf");
    if (readelf.empty())
        GTEST_SKIP() << "readelf not found (Debian package binutils)";
    std::string dir = a.cli.substr(0, a.cli.rfind('/') + 1);
    std::vector<std::string> programs = {a.cli};
    /* The front end is there when its libraries were built. */
    if (access((dir + "data/orvanix").c_str(), F_OK) == 0)
        programs.push_back(dir + "data/orvanix");
    for (const std::string &p : programs) {
        SCOPED_TRACE(p);
        RunResult attrs = run_program({readelf, "-A", p});
        ASSERT_EQ(attrs.status, 0) << attrs.err;
        EXPECT_NE(attrs.out.find("Tag_CPU_arch: v5TE\n"), std::string::npos) << attrs.out;
        for (const char *tag : {"Tag_FP_arch", "Tag_Advanced_SIMD_arch", "Tag_ABI_VFP_args",
                                "Tag_VFP_arch", "Tag_NEON_arch"})
            EXPECT_EQ(attrs.out.find(tag), std::string::npos) << tag << "\n" << attrs.out;
        RunResult dyn = run_program({readelf, "-d", "-l", p});
        ASSERT_EQ(dyn.status, 0) << dyn.err;
        EXPECT_EQ(dyn.out.find("(NEEDED)"), std::string::npos) << dyn.out;
        EXPECT_EQ(dyn.out.find("INTERP"), std::string::npos) << dyn.out;
    }
}

/*
 * Replays the inputs the fuzzers once failed on through the same harness,
 * so that the sanitizer build keeps them fixed.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs(const char *target)
{
    fs::path dir = fs::path(ORVANIX_SOURCE_DIR) / "tests/fuzz/regressions" / target;
    std::vector<fs::path> out;
    // A missing directory gives an empty list instead of an exception, and replay turns that into
    // a test failure.
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                out.push_back(e.path());
    // Directory order is unspecified, so sorting keeps the replay order the same everywhere.
    std::sort(out.begin(), out.end());
    return out;
}

std::string contents(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename F>
void replay(const char *target, F one)
{
    std::vector<fs::path> files = inputs(target);
    // Without this check a misplaced directory would pass with nothing replayed.
    EXPECT_FALSE(files.empty()) << "no regression inputs for " << target;
    for (const auto &p : files) {
        std::string data = contents(p);
        // The harness function returns an empty string when all is well and otherwise a
        // description of the problem. An empty input file is passed on with size 0.
        std::string problem = one(reinterpret_cast<const uint8_t *>(data.data()), data.size());
        EXPECT_EQ(problem, "") << p.filename();
    }
}

}  // namespace

TEST(FuzzRegressions, SaveFiles)
{
    replay("savefile", fuzz::savefile_one);
}

TEST(FuzzRegressions, Parsers)
{
    replay("parsers", fuzz::parsers_one);
}

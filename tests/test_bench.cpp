/*
 * orvanix-cli bench --memory: each preset measured in a process of its
 * own, without changing the puzzles or their signature.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

std::vector<std::vector<std::string>> table(const std::string &out, std::string &signature)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("signature: ", 0) == 0) {
            signature = line.substr(11);
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(BenchMemory, SamePuzzlesAndAPeakForEveryPreset)
{
    /* Two games, so the second is measured after the first has run. */
    RunResult plain = run_cli({"bench", "sapper", "gapshift", "--count", "2"});
    RunResult measured = run_cli({"bench", "sapper", "gapshift", "--count", "2", "--memory"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(measured.status, 0) << measured.err;
    std::string sig_plain, sig_measured;
    auto rows_plain = table(plain.out, sig_plain);
    auto rows = table(measured.out, sig_measured);
    EXPECT_EQ(sig_measured, sig_plain);
    ASSERT_EQ(sig_plain.size(), 40u);
    ASSERT_EQ(rows.size(), rows_plain.size());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"game", "preset", "median_ms", "max_ms",
                                                 "rss_kb", "heap_kb"}));
    for (size_t i = 1; i < rows.size(); i++) {
        SCOPED_TRACE(measured.out);
        /* The same preset names, two more columns. */
        ASSERT_EQ(rows[i].size(), rows_plain[i].size() + 2);
        EXPECT_TRUE(std::equal(rows_plain[i].begin(), rows_plain[i].end() - 2, rows[i].begin()));
        long rss = std::atol(rows[i][rows[i].size() - 2].c_str());
        long heap = std::atol(rows[i].back().c_str());
        EXPECT_GT(rss, 0);
        /* Unknown (-1) only where the sanitizer owns the heap. */
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(heap, -1);
#else
        EXPECT_GT(heap, 0);
#endif
    }
}

TEST(BenchMemory, OnlyBenchTakesTheOption)
{
    RunResult r = run_cli({"generate", "gapshift", "--memory"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("usage:", 0), 0u) << r.err;
}

/* The puzzles every seed makes, pinned: bench of the whole list at a fixed
 * count must give the signature recorded in tests/bench.signature. A
 * commit that means to change puzzles records the new value there (and
 * says so); any other change of it is a fault. */
TEST(BenchSignature, WholeListMakesTheRecordedPuzzles)
{
    std::string recorded;
    {
        std::ifstream in(std::string(ORVANIX_SOURCE_DIR) + "/tests/bench.signature");
        ASSERT_TRUE(in) << "tests/bench.signature is missing";
        in >> recorded;
    }
    RunResult r = run_cli({"bench", "--count", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string signature;
    table(r.out, signature);
    EXPECT_EQ(signature, recorded)
        << "the puzzles changed: if that is meant, record the new signature in "
           "tests/bench.signature in the same commit";
}

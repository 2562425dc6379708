/*
 * The run-length clue text games write their descriptions in: long runs
 * split at 26, separators only between two clues in a row.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clue_runs.h"

TEST(ClueRuns, RunsSplitAtTwentySixAndOnlyAdjacentCluesAreSeparated)
{
    struct Case {
        std::vector<int> cells;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{0}, "a"},
        {{5}, "5"},
        {{3, 12, 0, 4}, "3_12a4"},
        {{0, 0, 7, 0}, "b7a"},
        {std::vector<int>(26, 0), "z"},
        {std::vector<int>(27, 0), "za"},
        {std::vector<int>(53, 0), "zza"},
    };
    for (const Case &c : cases) {
        std::string out = "x";
        encode_clue_runs(out, c.cells.data(), (int)c.cells.size());
        EXPECT_EQ(out, std::string("x") + c.text) << c.text;
    }
    /* A run of 26 followed by a clue, then a clue straight after it. */
    std::vector<int> cells(26, 0);
    cells.push_back(9);
    cells.push_back(1);
    std::string out;
    encode_clue_runs(out, cells.data(), (int)cells.size());
    EXPECT_EQ(out, "z9_1");
}

/*
 * clue_runs.cpp: writing a grid of numeric clues as runs and numbers.
 */
#include "clue_runs.h"

// Counts empty cells and writes the run only once a clue or the end follows.
void encode_clue_runs(std::string &out, const int *cells, int n)
{
    int run = 0;
    bool last_num = false;
    // The extra pass, with v = -1, flushes a trailing run without writing a number.
    for (int i = 0; i <= n; i++) {
        int v = i < n ? cells[i] : -1;
        if (v == 0) {
            run++;
            continue;
        }
        // A run of 28 gives 'z', then 'b'.
        for (; run > 0; run -= 26) {
            out += (char)('a' + (run < 26 ? run : 26) - 1);
            last_num = false;
        }
        run = 0;
        if (v > 0) {
            if (last_num)
                out += '_';
            out += std::to_string(v);
            last_num = true;
        }
    }
}

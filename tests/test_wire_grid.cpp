/*
 * The wire grid Wireshift shares with Wirespin: a description read back
 * gives the tiles and barriers it was written from, barriers stand on both
 * sides, the edges of a grid that does not wrap are walls, and a bad
 * description is refused with its message.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvanix.h"
#include "wire_grid.h"

TEST(WireGrid, ADescriptionReadsBackWithBarriersOnBothSides)
{
    const int w = 3, h = 2, n = w * h;
    for (bool wrapping : {false, true}) {
        SCOPED_TRACE(wrapping ? "wrapping" : "walled");
        const unsigned char tiles[n] = {R, R | L, L | D, U | D, 0xF, 0};
        std::vector<unsigned char> barriers(n, 0);
        wire_add_barrier(barriers.data(), w, h, 0, 0, D);
        wire_add_barrier(barriers.data(), w, h, 2, 1, R); /* wraps to (0, 1) */
        EXPECT_EQ(barriers[0], D);
        EXPECT_EQ(barriers[3], U | L);
        EXPECT_EQ(barriers[5], R);

        char *desc = wire_write_desc(tiles, barriers.data(), w, h, wrapping);
        EXPECT_STREQ(desc, wrapping ? "1h5c" "af0v" : "1h5c" "af0");
        EXPECT_EQ(wire_validate_desc(n, desc), nullptr);

        std::vector<unsigned char> t2(n, 0), b2(n, 0);
        wire_read_desc(desc, w, h, wrapping, t2.data(), b2.data());
        EXPECT_EQ(std::memcmp(t2.data(), tiles, n), 0);
        if (wrapping) {
            EXPECT_EQ(b2, barriers);
        } else {
            /* Every outer edge walled, and the barrier below (0, 0). */
            const std::vector<unsigned char> walled = {U | L | D, U, U | R, L | U | D, D, D | R};
            EXPECT_EQ(b2, walled);
        }
        sfree(desc);
    }
}

TEST(WireGrid, ABadDescriptionIsRefusedWithItsMessage)
{
    struct Case {
        const char *desc;
        const char *error;
    } cases[] = {
        {"12vh3", nullptr},
        {"12v", "Game description shorter than expected"},
        {"12v34", "Game description longer than expected"},
        {"1g3", "Game description contained unexpected character"},
        {"h123", "Game description contained unexpected character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc);
        const char *err = wire_validate_desc(3, c.desc);
        if (c.error)
            EXPECT_STREQ(err, c.error);
        else
            EXPECT_EQ(err, nullptr);
    }
}

/*
 * Random division of a rectangle into polyominoes: pieces of the right
 * size, each connected, named by their lowest square, and the same
 * division from the same generator state (jigsaw puzzle IDs rely on it).
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "divvy.h"
#include "dsf.h"
#include "orvanix.h"

namespace {

struct Division {
    std::vector<int> canon; /* canonical square of each square */
};

Division divide(int w, int h, int k, random_state *rs)
{
    int *dsf = divvy_rectangle(w, h, k, rs);
    Division d;
    for (int i = 0; i < w * h; i++)
        d.canon.push_back(dsf_canonify(dsf, i));
    sfree(dsf);
    return d;
}

/* Checks every piece against the rules with a flood fill of our own. */
void check_division(const Division &d, int w, int h, int k)
{
    int wh = w * h;
    std::vector<int> size((size_t)wh, 0);
    for (int i = 0; i < wh; i++)
        size[(size_t)d.canon[(size_t)i]]++;
    int pieces = 0;
    for (int i = 0; i < wh; i++) {
        int c = d.canon[(size_t)i];
        ASSERT_EQ(size[(size_t)c], k) << "square " << i;
        if (c == i)
            pieces++;
        /* The canonical square is the piece's lowest-numbered square. */
        ASSERT_LE(c, i);
        ASSERT_EQ(d.canon[(size_t)c], c);
    }
    ASSERT_EQ(pieces, wh / k);

    for (int root = 0; root < wh; root++) {
        if (d.canon[(size_t)root] != root)
            continue;
        std::vector<char> seen((size_t)wh, 0);
        std::vector<int> stack{root};
        seen[(size_t)root] = 1;
        int reached = 0;
        while (!stack.empty()) {
            int s = stack.back();
            stack.pop_back();
            reached++;
            int x = s % w, y = s / w;
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto &n : nb) {
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h)
                    continue;
                int t = n[1] * w + n[0];
                if (!seen[(size_t)t] && d.canon[(size_t)t] == root) {
                    seen[(size_t)t] = 1;
                    stack.push_back(t);
                }
            }
        }
        ASSERT_EQ(reached, k) << "piece " << root << " is not connected";
    }
}

random_state *seeded(const std::string &seed)
{
    return random_new(seed.data(), (int)seed.size());
}

std::string state_of(random_state *rs)
{
    char *enc = random_state_encode(rs);
    std::string s = enc;
    sfree(enc);
    return s;
}

}  // namespace

TEST(Divvy, PiecesHaveTheRightSizeAndAreConnected)
{
    struct Case {
        int w, h, k;
    };
    const Case cases[] = {
        {9, 9, 9}, {6, 6, 6}, {4, 4, 4}, {5, 5, 5}, {8, 3, 4},
        {7, 2, 7}, {12, 12, 12}, {10, 4, 5}, {1, 8, 4}, {16, 16, 16},
    };
    for (const Case &c : cases) {
        for (int seed = 0; seed < 8; seed++) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " k=" +
                         std::to_string(c.k) + " seed " + std::to_string(seed));
            random_state *rs = seeded("divvy-" + std::to_string(seed));
            check_division(divide(c.w, c.h, c.k, rs), c.w, c.h, c.k);
            random_free(rs);
        }
    }
}

TEST(Divvy, SingleSquarePiecesTakeOneShuffleOnly)
{
    random_state *rs = seeded("unit");
    random_state *ref = seeded("unit");
    Division d = divide(5, 3, 1, rs);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(d.canon[(size_t)i], i);

    int order[15];
    for (int i = 0; i < 15; i++)
        order[i] = i;
    shuffle(order, 15, sizeof(int), ref);
    EXPECT_EQ(state_of(rs), state_of(ref));
    random_free(rs);
    random_free(ref);
}

TEST(Divvy, OnePieceCoversTheRectangle)
{
    const int shapes[][2] = {{2, 1}, {1, 2}, {3, 3}, {4, 2}, {1, 1}};
    for (const auto &s : shapes) {
        random_state *rs = seeded("whole");
        Division d = divide(s[0], s[1], s[0] * s[1], rs);
        for (int c : d.canon)
            EXPECT_EQ(c, 0) << s[0] << "x" << s[1];
        random_free(rs);
    }
}

TEST(Divvy, SameGeneratorStateGivesSameDivision)
{
    /* Take the state from the middle of a stream, as puzzle generation
     * does, and replay it through the text form of the generator. */
    random_state *rs = seeded("replay");
    for (int i = 0; i < 17; i++)
        random_bits(rs, 7);
    std::string saved = state_of(rs);
    Division a = divide(9, 9, 9, rs);
    std::string after = state_of(rs);

    random_state *rs2 = random_state_decode(saved.c_str());
    Division b = divide(9, 9, 9, rs2);
    EXPECT_EQ(a.canon, b.canon);
    EXPECT_EQ(after, state_of(rs2));
    random_free(rs);
    random_free(rs2);

    /* Different states give different divisions. */
    random_state *rs3 = seeded("replay-other");
    EXPECT_NE(divide(9, 9, 9, rs3).canon, a.canon);
    random_free(rs3);
}

TEST(Divvy, PinnedDivisions)
{
    /* Jigsaw puzzle IDs depend on these exact divisions on every machine. */
    std::string all;
    for (int seed = 0; seed < 4; seed++) {
        random_state *rs = seeded("pinned-" + std::to_string(seed));
        Division d = divide(9, 9, 9, rs);
        for (int c : d.canon)
            all += std::to_string(c) + ",";
        all += state_of(rs) + ";";
        random_free(rs);
    }
    unsigned char digest[20];
    SHA_Simple(all.data(), (int)all.size(), digest);
    char *hex = bin2hex(digest, 20);
    std::string got = hex;
    sfree(hex);
    EXPECT_EQ(got, "fb9b66cd5661c72e54601b37df66714ab803d360");
}

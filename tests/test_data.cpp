/*
 * The text files shipped with the program: every game has its help text,
 * and every text fits on one text screen, which shows lines in 59-byte
 * pieces and has room for 20 of them.
 */
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "orvanix.h"

namespace {

const int SCREEN_LINES = 20;

int screen_lines(const std::string &path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    int n = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        n += line.empty() ? 1 : (int)((line.size() + 58) / 59);
    }
    return n;
}

TEST(ShippedTexts, EveryGameHasHelpAndEveryTextFitsOneScreen)
{
    std::string dir = std::string(ORVANIX_SOURCE_DIR) + "/data/help/";
    for (int i = 0; i < gamecount; i++) {
        std::ifstream in(dir + gamelist[i]->help_id + ".txt");
        EXPECT_TRUE(in.good()) << "no help text for " << gamelist[i]->help_id;
    }

    std::vector<std::string> files = {std::string(ORVANIX_SOURCE_DIR) + "/data/credits.txt"};
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            files.push_back(dir + name);
    }
    closedir(d);
    for (const std::string &f : files)
        EXPECT_LE(screen_lines(f), SCREEN_LINES) << f;
}

}  // namespace

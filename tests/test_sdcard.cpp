/*
 * The SD-card layout (cmake/sdcard-layout.cmake, run by the sdcard
 * target): what the program reads goes to the card, what desktop play
 * left in the data directory does not, and the card starts clean.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Creates the missing parent directories first, because an ofstream does not make them. The
// temporary stream is closed at the end of the statement, so the text is on disk before layout()
// starts the other process.
void put(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Directories get a trailing slash, so an empty directory still shows up and cannot be mistaken
// for a file of the same name. Being a set, the result does not depend on the order in which the
// directory is read.
std::set<std::string> tree(const fs::path &root)
{
    std::set<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    return names;
}

struct SdcardLayout : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        // mkdtemp writes the unique suffix over the X characters in place, so this has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/orvanix-sdcard-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    RunResult layout(bool with_strip = false)
    {
        std::vector<std::string> args = {
            ORVANIX_CMAKE, "-DDATA=" + (dir / "data").string(),
            "-DOUT=" + (dir / "card/orvanix").string(),
            "-DLAUNCHER=" + std::string(ORVANIX_SOURCE_DIR) + "/cmake/orvanix.gpe"};
        if (with_strip)
            args.push_back("-DSTRIP=/bin/false");
        // CMake runs a -P script with the variables defined before it on the command line, so
        // every -D argument has to be added ahead of this one.
        args.push_back("-P");
        args.push_back(std::string(ORVANIX_SOURCE_DIR) + "/cmake/sdcard-layout.cmake");
        return run_program(args);
    }
};

}  // namespace

TEST_F(SdcardLayout, CopiesWhatTheProgramReadsAndNothingPlayLeft)
{
    fs::path data = dir / "data";
    put(data / "orvanix", "program");
    put(data / "fonts/DejaVuSansMono-Bold.ttf", "font");
    put(data / "images/loading.png", "png");
    put(data / "help/keys.txt", "keys");
    put(data / "music/track.ogg", "ogg");
    put(data / "orvanix.data", "data");
    put(data / "credits.txt", "credits");
    /* Left by playing from the data directory on the desktop. */
    put(data / "orvanix.ini", "[global]");
    put(data / "gapshift.ini", "[gapshift]");
    put(data / "gapshift.sav0", "save");
    put(data / "screenshots/screenshot0000.bmp", "bmp");
    /* Left on the card by an earlier layout. */
    put(dir / "card/orvanix/stale.txt", "old");

    RunResult r = layout();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The whole tree is compared, so an extra file fails the test as surely as a lost one.
    // stale.txt must be gone, and screenshots/ must be there but empty although the data directory
    // held a picture.
    EXPECT_EQ(tree(dir / "card/orvanix"),
              (std::set<std::string>{"orvanix", "orvanix.gpe", "fonts/",
                                     "fonts/DejaVuSansMono-Bold.ttf", "images/",
                                     "images/loading.png", "help/", "help/keys.txt",
                                     "music/", "music/track.ogg", "orvanix.data",
                                     "credits.txt", "screenshots/"}));
    std::ifstream prog(dir / "card/orvanix/orvanix");
    std::string text((std::istreambuf_iterator<char>(prog)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "program");
    // The launcher comes from the source tree, not from the data directory, and must be executable
    // on the card.
    auto perms = fs::status(dir / "card/orvanix/orvanix.gpe").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(r.err.find("lacks"), std::string::npos) << r.err;
}

TEST_F(SdcardLayout, WorksWithWhateverIsBuiltAndNamesTheRest)
{
    put(dir / "data/fonts/DejaVuSansMono-Bold.ttf", "font");
    RunResult r = layout();
    ASSERT_EQ(r.status, 0) << r.err;
    // With no program in the data directory the launcher is left out as well.
    EXPECT_EQ(tree(dir / "card/orvanix"),
              (std::set<std::string>{"fonts/", "fonts/DejaVuSansMono-Bold.ttf",
                                     "screenshots/"}));
    for (const char *missing : {"the program", "images/", "help/", "music/", "orvanix.data",
                                "credits.txt"})
        EXPECT_NE(r.err.find(missing), std::string::npos) << missing << "\n" << r.err;
}

TEST_F(SdcardLayout, AFailedStripFailsTheTarget)
{
    // The program has to exist here, so that there is something to strip; /bin/false then stands
    // in as a strip command that exits with a failure.
    put(dir / "data/orvanix", "program");
    RunResult r = layout(true);
    EXPECT_NE(r.status, 0);
}

/*
 * orvanix-cli driven as a user drives it: arguments in, standard output,
 * standard error and the exit status out.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_util.h"

namespace {

// A final newline adds no empty element, and an empty string gives an empty vector. "a\nb\n" gives
// two lines, so the size can be compared directly with the number of rows a command should print.
std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Empty fields are kept, so n tabs give n + 1 fields, and even an empty string gives one. That
// makes back() valid on the result: "0\t4x4\t4x4" splits into three fields, the last being the
// parameters.
std::vector<std::string> split_tabs(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0, tab;
    while ((tab = s.find('\t', start)) != std::string::npos) {
        out.push_back(s.substr(start, tab - start));
        start = tab + 1;
    }
    out.push_back(s.substr(start));
    return out;
}

// Binary mode keeps the bytes exactly as given, and an existing file is replaced. The stream
// closes on return, so a command run afterwards reads the complete data.
void write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// True for a directory as well as a file. Every failure of stat counts as absent, including a
// missing parent directory.
bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/* A scratch directory removed with everything in it. */
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the template must be a writable array
        // and not a string literal. The result points into this array, and assigning it to path
        // copies it before the array goes away.
        char tmpl[] = "/tmp/orvanix-cli-testXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

/* An error: status 1, nothing on standard output, one line on standard
 * error holding the message. */
void expect_error(const RunResult &r, const std::string &message, const std::string &what)
{
    EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << what;
    // An empty message is found at position 0 of any text, so passing "" checks everything except
    // the wording.
    EXPECT_NE(r.err.find(message), std::string::npos) << what << ": " << r.err;
    // This must stop the helper before the newline check: for an empty string find gives npos and
    // size() - 1 wraps round to the same value, so that check would pass.
    ASSERT_FALSE(r.err.empty()) << what;
    // The first newline must also be the last character, which rules out both a second line and a
    // missing line end.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
}

// The 0 is the gap, here at column 1 of the bottom row counting from 0. The move "M2,2" slides the
// 8 from column 2 into it and gives kSolved.
const std::string kStart = "3x3:1,2,3,4,5,6,7,0,8"; /* one move from solved */
const std::string kSolved = "1 2 3\n4 5 6\n7 8  \n";

}  // namespace

/* ---------------------------------------------------------------------- */
/* Command line handling.                                                 */

TEST(Cli, UsageErrorsExitWithTwo)
{
    // The commands here are refused for their form, before any game is looked at: "frobnicate
    // nosuchgame" is a usage error with status 2, while an unknown game given to a real command is
    // status 1 in the next test.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"frobnicate", "gapshift"},
        {"frobnicate", "nosuchgame"},
        {"list", "extra"},
        {"list", "--count", "2"},
        {"presets"},
        {"presets", "gapshift", "extra"},
        {"generate", "gapshift", "--count"},
        {"generate", "gapshift", "--count", "0"},
        {"generate", "gapshift", "--count", "many"},
        {"generate", "gapshift", "--seed"},
        {"generate", "gapshift", "3x3", "4x4"},
        {"validate", "gapshift"},
        {"validate", "gapshift", "3x3", "--seed", "x"},
        {"text", "gapshift"},
        {"solve", "gapshift", kStart, "more"},
        {"play", "gapshift"},
        {"save", "gapshift", kStart},
        {"load", "gapshift"},
        {"bench", "gapshift", "--seed", "x"},
    };
    for (const auto &args : cases) {
        std::string what;
        for (const auto &a : args)
            what += a + " ";
        RunResult r = run_cli(args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test.
        EXPECT_EQ(r.err.rfind("usage:", 0), 0u) << what << ": " << r.err;
    }
}

TEST(Cli, ErrorsExitWithOneAndTheMessageOnOneLine)
{
    // Must be declared before the table, whose entries build their file paths from it.
    TempDir tmp;
    // Where several moves are given, the message must name the one that failed. After "M2,2" the
    // gap is at 2,2, which shares neither row nor column with 0,0, so "M0,0" is the move refused
    // and the one before it was accepted.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"presets", "nosuchgame"}, "unknown game \"nosuchgame\""},
        {{"bench", "gapshift", "nosuchgame"}, "unknown game \"nosuchgame\""},
        {{"generate", "gapshift", "1x1"}, "Width and height must both be at least two"},
        {{"validate", "gapshift", "1x1"}, "Width and height must both be at least two"},
        {{"validate", "gapshift", "3x3:1,1,2,3,4,5,6,7,0"}, "Number used twice"},
        {{"text", "gapshift", "3x3:1,2,3,4,5,6,7,8,0,9"}, "Excess junk at end of string"},
        {{"solve", "gapshift", "3x3:1,2,3"}, "Expected comma after number"},
        {{"play", "gapshift", kStart, "M2,2", "M0,0"}, "Invalid move: \"M0,0\""},
        {{"play", "gapshift", kStart, ""}, "Invalid move: \"\""},
        {{"save", "gapshift", kStart, tmp.file("x.sav"), "bogus"}, "Invalid move: \"bogus\""},
        {{"save", "gapshift", kStart, tmp.file("no/such/dir.sav")}, "cannot write"},
        {{"load", "gapshift", tmp.file("missing.sav")}, "cannot open"},
        {{"load", "Gapshift", ORVANIX_SOURCE_DIR "/README.md"},
         "Data does not appear to be a saved game file"},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const auto &a : c.args)
            what += a + " ";
        expect_error(run_cli(c.args), c.message, what);
    }
    /* A refused save writes nothing, not even a temporary file. */
    EXPECT_FALSE(exists(tmp.file("x.sav")));
    EXPECT_FALSE(exists(tmp.file("x.sav.tmp")));
}

/* ---------------------------------------------------------------------- */
/* Every command for Gapshift.                                            */

TEST(Cli, ListAndPresets)
{
    RunResult r = run_cli({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ((int)lines.size(), gamecount);
    bool found = false;
    for (const auto &l : lines) {
        EXPECT_EQ(split_tabs(l).size(), 6u) << l;
        if (l == "gapshift\tGapshift\t1\t1\t0\t0")
            found = true;
    }
    EXPECT_TRUE(found) << r.out;

    /* Game names are case-insensitive, identifier or display name. */
    for (const char *name : {"gapshift", "Gapshift", "GAPSHIFT"}) {
        r = run_cli({"presets", name});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, "0\t4x4\t4x4\n") << name;
    }
}

TEST(Cli, GenerateIsRepeatableAndItsSeedIdsGiveThePuzzleBack)
{
    // The seed text must stay at index 6, because it is replaced there further down to get
    // different puzzles from otherwise equal arguments.
    std::vector<std::string> args = {"generate", "gapshift", "3x3", "--count", "3",
                                     "--seed", "fixed bytes"};
    RunResult a = run_cli(args), b = run_cli(args);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    std::vector<std::string> lines = lines_of(a.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &l : lines) {
        std::vector<std::string> f = split_tabs(l);
        ASSERT_EQ(f.size(), 2u) << l;
        EXPECT_EQ(f[0].rfind("3x3#", 0), 0u) << l;
        EXPECT_EQ(f[0].size(), 4u + 15u) << l; /* a 15-digit seed */
        EXPECT_EQ(f[1].rfind("3x3:", 0), 0u) << l;

        // The seed ID carries its own parameters and seed, so neither option is given. Without
        // --count one puzzle is made, and the output must equal the whole original line,
        // description included.
        RunResult again = run_cli({"generate", "gapshift", f[0]});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, l + "\n");
    }

    /* Another seed, other puzzles. */
    args[6] = "other bytes";
    EXPECT_NE(run_cli(args).out, a.out);

    /* A description ID lends only its parameters. */
    RunResult d = run_cli({"generate", "gapshift", kStart, "--count", "3", "--seed",
                           "fixed bytes"});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, a.out);

    /* No ID: the game's defaults. */
    RunResult def = run_cli({"generate", "gapshift"});
    EXPECT_EQ(def.status, 0) << def.err;
    EXPECT_EQ(def.out.rfind("4x4#", 0), 0u) << def.out;
}

TEST(Cli, ValidateTextSolveAndPlay)
{
    RunResult r = run_cli({"validate", "gapshift", kStart});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ok\n");
    // Everything after the # is seed text, spaces included, so a seed ID need not be one that
    // generate printed.
    r = run_cli({"validate", "gapshift", "3x3#any seed"});
    EXPECT_EQ(r.out, "ok\n");

    r = run_cli({"text", "gapshift", kStart});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 2 3\n4 5 6\n7   8\n");

    r = run_cli({"solve", "gapshift", "3x3:8,7,6,5,4,3,2,1,0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first line is the solving move, the rest the board after it. The position is far from
    // finished, yet the solution is the single move "S".
    EXPECT_EQ(r.out, "S\n" + kSolved);

    r = run_cli({"play", "gapshift", kStart, "M2,2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kSolved);
    // From the solved board with the gap at 2,2, "M0,2" slides the 7 and 8 right and leaves the
    // gap at 0,2. "M0,0" then slides the 1 and 4 down, so the gap ends in the top left corner.
    r = run_cli({"play", "gapshift", kStart, "M2,2", "M0,2", "M0,0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  2 3\n1 5 6\n4 7 8\n");
    r = run_cli({"play", "gapshift", kStart});
    EXPECT_EQ(r.out, "1 2 3\n4 5 6\n7   8\n");
}

TEST(Cli, SaveThenLoad)
{
    TempDir tmp;
    std::string file = tmp.file("game.sav");
    // The gap starts at 0,2. The two moves slide the 7 and then the 8 left, which solves the board
    // and makes three states: the start and one for each move.
    RunResult r = run_cli({"save", "gapshift", "3x3:1,2,3,4,5,6,0,7,8", file, "M1,2", "M2,2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(file + ".tmp"));

    r = run_cli({"load", "gapshift", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "states: 3\nposition: 3\n" + kSolved);

    /* Saving again replaces the file. */
    ASSERT_EQ(run_cli({"save", "gapshift", kStart, file}).status, 0);
    // One state shows that nothing of the earlier, longer game is left in the file.
    r = run_cli({"load", "gapshift", file});
    EXPECT_EQ(r.out, "states: 1\nposition: 1\n1 2 3\n4 5 6\n7   8\n");

    /* The load's own messages reach the user. */
    std::string data = read_file(file);
    // The cut goes to the file only; data keeps the whole save for the next case.
    write_file(file, data.substr(0, data.size() / 2));
    expect_error(run_cli({"load", "gapshift", file}), "Saved data ended unexpectedly", "cut");
    std::string other = data;
    // The number before the name is its length, so it changes from 8 to 6 along with the name. The
    // record stays well formed and the load gets as far as comparing games. The replaced text is 8
    // + 3 + 8 = 19 characters.
    other.replace(other.find("GAME    :8:Gapshift"), 19, "GAME    :6:Sapper");
    write_file(file, other);
    expect_error(run_cli({"load", "gapshift", file}), "Save file is from a different game",
                 "other game");
}

TEST(Cli, BenchSignatureIsTheSameOnEveryRun)
{
    RunResult a = run_cli({"bench", "gapshift", "--count", "2"});
    ASSERT_EQ(a.status, 0) << a.err;
    std::vector<std::string> lines = lines_of(a.out);
    // The header, one row for the single preset, and the signature, which comes last; the later
    // runs rely on that order when they take back().
    ASSERT_EQ(lines.size(), 3u) << a.out;
    EXPECT_EQ(lines[1].rfind("gapshift", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("4x4"), std::string::npos) << lines[1];
    const std::string sig = lines[2];
    ASSERT_EQ(sig.rfind("signature: ", 0), 0u) << sig;
    // The label "signature: " is 11 characters, followed by a 40-character value.
    EXPECT_EQ(sig.size(), 11u + 40u);

    RunResult b = run_cli({"bench", "Gapshift", "--count", "2"});
    EXPECT_EQ(lines_of(b.out).back(), sig);

    /* Presets from the environment show in the preset list but do not
     * change what the benchmark measures. */
    setenv("GAPSHIFT_PRESETS", "Big:5x5", 1);
    // Both runs must come before unsetenv, and no ASSERT stands between, since one that failed
    // would return early and leave the variable set for later tests in this process.
    RunResult p = run_cli({"presets", "gapshift"});
    RunResult c = run_cli({"bench", "gapshift", "--count", "2"});
    unsetenv("GAPSHIFT_PRESETS");
    EXPECT_EQ(p.out, "0\t4x4\t4x4\n1\tBig\t5x5\n");
    EXPECT_EQ(lines_of(c.out).back(), sig);

    /* The signature covers what was generated. */
    RunResult d = run_cli({"bench", "gapshift", "--count", "3"});
    EXPECT_NE(lines_of(d.out).back(), sig);
}

/* ---------------------------------------------------------------------- */
/* Every game in the list, at its smallest preset.                        */

class CliEveryGame : public ::testing::TestWithParam<int> {};

// The parameter is an index into gamelist. Each step feeds the next: the first preset gives the
// parameters, generate the two IDs, solve the move and final text, and play, save and load must
// all arrive at that same text.
TEST_P(CliEveryGame, GeneratesValidatesShowsSolvesSavesAndLoads)
{
    const game *g = gamelist[GetParam()];
    const std::string id = g->help_id;
    TempDir tmp;

    RunResult r = run_cli({"presets", id});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> presets = lines_of(r.out);
    std::vector<std::string> gen = {"generate", id};
    // A game that lists no presets is generated with its default parameters.
    if (!presets.empty())
        gen.push_back(split_tabs(presets[0]).back());
    gen.insert(gen.end(), {"--seed", "every game"});

    r = run_cli(gen);
    ASSERT_EQ(r.status, 0) << r.err;
    // at(0) throws if there was no output, where an unchecked index would be undefined behaviour.
    std::vector<std::string> f = split_tabs(lines_of(r.out).at(0));
    ASSERT_EQ(f.size(), 2u) << r.out;
    const std::string seed_id = f[0], desc_id = f[1];

    r = run_cli({"generate", id, seed_id});
    EXPECT_EQ(r.out, seed_id + "\t" + desc_id + "\n") << "the seed gives the puzzle back";

    r = run_cli({"validate", id, desc_id});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");

    // Stays empty for a game without a text format, and the load at the end then expects just its
    // two count lines.
    std::string start_text;
    r = run_cli({"text", id, desc_id});
    if (g->can_format_as_text_ever) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
        start_text = r.out;
    } else {
        // The empty message leaves the wording open; status 1, empty standard output and a single
        // line are still required.
        expect_error(r, "", "text without a text format");
    }

    std::vector<std::string> moves;
    // A game that can't be solved is saved without moves, so its loaded text must be the starting
    // one. Solving replaces this value.
    std::string end_text = start_text;
    // Solve gets the seed ID while play below gets the description, so equal boards also show that
    // both IDs lead to the same puzzle.
    r = run_cli({"solve", id, seed_id});
    if (g->can_solve) {
        ASSERT_EQ(r.status, 0) << r.err;
        size_t nl = r.out.find('\n');
        ASSERT_NE(nl, std::string::npos) << r.out;
        moves.push_back(r.out.substr(0, nl));
        end_text = r.out.substr(nl + 1);
        if (g->can_format_as_text_ever) {
            EXPECT_FALSE(end_text.empty());
        }

        std::vector<std::string> play = {"play", id, desc_id, moves[0]};
        r = run_cli(play);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, end_text);
    } else {
        expect_error(r, "This game does not support the Solve operation", "solve");
    }

    std::string file = tmp.file(id + ".sav");
    std::vector<std::string> save = {"save", id, desc_id, file};
    save.insert(save.end(), moves.begin(), moves.end());
    r = run_cli(save);
    ASSERT_EQ(r.status, 0) << r.err;
    // The starting state plus one for each saved move: 2 for a solved game, 1 otherwise. The
    // position is at the last state, so both numbers are equal.
    int n = 1 + (int)moves.size();
    // The display name is used here, while the other commands take the identifier, so each game is
    // found by both.
    r = run_cli({"load", g->name, file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "states: " + std::to_string(n) + "\nposition: " + std::to_string(n) +
                         "\n" + end_text);
}

INSTANTIATE_TEST_SUITE_P(AllGames, CliEveryGame, ::testing::Range(0, gamecount),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Used as part of the test's name, so each identifier must be unique
                             // and hold only letters, digits and underscores, as GoogleTest
                             // requires.
                             return std::string(gamelist[info.param]->help_id);
                         });

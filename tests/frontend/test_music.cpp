/*
 * Background music: which file is a track, the order tracks play in, what
 * happens with missing, broken or no enabled tracks, stopping, volume, and
 * the hand-over from the mixer's thread to the main loop.
 *
 * Most tests pause the audio device so that no track can end by itself;
 * the end of a track is then the hook called by hand, exactly as the
 * mixer calls it. One test lets short tracks really play out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "harness.h"

namespace {

/* A mono 16-bit WAV (which the mixer loads as music) of the given length. */
std::string wav(int samples)
{
    auto le = [](std::string &s, unsigned v, int bytes) {
        for (int i = 0; i < bytes; i++)
            s += (char)((v >> (8 * i)) & 0xff);
    };
    std::string s = "RIFF";
    le(s, 36 + 2 * (unsigned)samples, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);     /* PCM */
    le(s, 1, 2);     /* mono */
    le(s, 22050, 4);
    le(s, 44100, 4); /* bytes per second */
    le(s, 2, 2);
    le(s, 16, 2);
    s += "data";
    le(s, 2 * (unsigned)samples, 4);
    for (int i = 0; i < samples; i++)
        le(s, (unsigned)(i % 50 < 25 ? 1000 : -1000) & 0xffff, 2);
    return s;
}

struct MusicTest : ::testing::Test {
    Harness h;

    void SetUp() override
    {
        SDL_PauseAudio(1); /* tracks end only when a test says so */
    }

    void add_track(const std::string &name, int samples = 2205)
    {
        h.dir.write("music/" + name, wav(samples));
    }

    void enable(std::initializer_list<int> tracks)
    {
        for (int &f : global_config->track)
            f = 0;
        for (int t : tracks)
            global_config->track[t - 1] = 1;
    }

    /* The mixer reports the end of the track playing. */
    void track_ends()
    {
        background_music_callback();
        h.run();
    }

    /* Track numbers of the "Starting music track" lines, in order. */
    std::vector<unsigned> started() const
    {
        std::vector<unsigned> v;
        std::string out = h.printed();
        const std::string key = "Starting music track ";
        for (size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + 1))
            v.push_back((unsigned)std::stoul(out.substr(p + key.size())));
        return v;
    }
};

/* The entry of music/ that readdir lists last among those with a prefix. */
std::string last_listed(const std::string &prefix)
{
    std::string last;
    DIR *d = opendir("music");
    while (struct dirent *e = readdir(d))
        if (!std::strncmp(e->d_name, prefix.c_str(), prefix.size()))
            last = e->d_name;
    closedir(d);
    return last;
}

bool opendir_ok(const std::string &path)
{
    DIR *d = opendir(path.c_str());
    if (d)
        closedir(d);
    return d != nullptr;
}

std::string filename(unsigned n)
{
    char *s = get_music_filename(n);
    std::string r = s ? s : "(none)";
    sfree(s);
    return r;
}

} // namespace

TEST_F(MusicTest, TrackFilesAreFoundByTheirTwoDigitPrefix)
{
    EXPECT_EQ(filename(1), "(none)") << "no music directory at all";
    std::string long_name = "07" + std::string(260, 'x') + ".ogg";
    long_name.resize(255); /* the longest name a file system allows */
    for (const char *n : {"01 first.ogg", "1 not a track.ogg", "3.ogg", "10 last.ogg",
                          "11 eleven.ogg", "readme.txt"})
        h.dir.write(std::string("music/") + n, "x");
    h.dir.write("music/" + long_name, "x");

    struct { unsigned n; std::string name; } cases[] = {
        {1, "01 first.ogg"},
        {3, "(none)"},          /* one digit is not the prefix "03" */
        {7, long_name},         /* a long name is used whole, so it opens */
        {10, "10 last.ogg"},
        {0, "(none)"},
        {11, "(none)"},         /* only tracks 1 to 10 exist */
    };
    for (const auto &c : cases)
        EXPECT_EQ(filename(c.n), c.name) << "track " << c.n;
}

TEST_F(MusicTest, TwoFilesForOneTrackPickTheLastListed)
{
    add_track("03a.wav");
    add_track("03b.wav");
    add_track("03c.wav");
    std::string last = last_listed("03");
    EXPECT_EQ(filename(3), last);

    enable({3});
    play_first_enabled_track();
    EXPECT_NE(h.printed().find("Music track 3 info: music/" + last + "\n"), std::string::npos);
    EXPECT_EQ(current_music_track, 3u);
}

TEST_F(MusicTest, TwoEnabledTracksAlternate)
{
    for (const char *n : {"01.wav", "02.wav", "03.wav", "04.wav", "05.wav", "06.wav"})
        add_track(n);
    enable({2, 5});
    global_config->music_volume = 70;
    play_first_enabled_track();
    EXPECT_EQ(current_music_track, 2u);
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(Mix_VolumeMusic(-1), 70) << "a new track gets the current volume";
    for (int i = 0; i < 3; i++)
        track_ends();
    EXPECT_EQ(started(), (std::vector<unsigned>{2, 5, 2, 5}));
    EXPECT_EQ(current_music_track, 5u);
    EXPECT_EQ(global_config->play_music, 1);
}

TEST_F(MusicTest, NextTrackSkipsDisabledTracksAndTracksWithoutFiles)
{
    add_track("02.wav");
    add_track("04.wav"); /* has a file but is not enabled */
    add_track("10.wav");
    enable({2, 6, 10}); /* 6 has no file */
    play_music_track(2);
    track_ends();
    EXPECT_EQ(current_music_track, 10u);
    track_ends(); /* after 10 the list starts again */
    EXPECT_EQ(started(), (std::vector<unsigned>{2, 10, 2}));
}

TEST_F(MusicTest, AMissingTrackFilePlaysNothingAndLeavesMusicOn)
{
    add_track("01.wav"); /* present but not enabled */
    enable({2});
    play_first_enabled_track();
    EXPECT_EQ(started(), (std::vector<unsigned>{2}));
    EXPECT_EQ(h.printed().find("Music track 2 info"), std::string::npos);
    EXPECT_EQ(music, nullptr);
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(current_music_track, 0u);
    EXPECT_EQ(global_config->play_music, 1);
}

TEST_F(MusicTest, NoEnabledTrackSwitchesMusicOff)
{
    add_track("01.wav");
    add_track("02.wav");
    enable({1});
    play_first_enabled_track();
    ASSERT_EQ(current_music_track, 1u);

    /* The user disables every track; the one playing then ends. */
    enable({});
    music_track_changed = 0;
    track_ends();
    EXPECT_NE(h.printed().find("No available music tracks selected for playing.\n"),
              std::string::npos);
    EXPECT_EQ(global_config->play_music, 0);
    EXPECT_EQ(current_music_track, 0u);
    EXPECT_EQ(music_track_changed, 1);
    EXPECT_EQ(music, nullptr) << "the finished track is released";
    EXPECT_EQ(started(), (std::vector<unsigned>{1}));
}

TEST_F(MusicTest, ABrokenFileIsReportedAndLeavesNoTrackPlaying)
{
    h.dir.write("music/04 broken.ogg", "OggS but not really");
    add_track("05.wav");
    enable({4, 5});
    play_music_track(5);
    music_track_changed = 0;
    play_music_track(4);
    EXPECT_NE(h.printed().find("Loading music failed: "), std::string::npos);
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(current_music_track, 0u);
    EXPECT_EQ(music_track_changed, 1);
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(MusicTest, StoppingSilencesMusicAndNoTrackFollows)
{
    add_track("01.wav");
    add_track("02.wav");
    enable({1, 2});
    play_first_enabled_track();
    stop_music();
    global_config->play_music = 0;
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(current_music_track, 0u);
    EXPECT_FALSE(Mix_PlayingMusic());
    h.run(); /* anything the stop made the mixer report */
    EXPECT_EQ(started(), (std::vector<unsigned>{1}));
    EXPECT_EQ(current_music_track, 0u);
}

TEST_F(MusicTest, AnEndReportedBeforeTheUserPickedATrackIsIgnored)
{
    add_track("01.wav");
    add_track("02.wav");
    add_track("07.wav");
    enable({1, 2, 7});
    play_music_track(1);
    background_music_callback(); /* track 1 ends; the loop has not run yet */
    play_music_track(7);         /* meanwhile the user picks track 7 */
    h.run();
    EXPECT_EQ(current_music_track, 7u);
    EXPECT_EQ(started(), (std::vector<unsigned>{1, 7}));
}

TEST_F(MusicTest, VolumeStepsStopAtTheEnds)
{
    add_track("01.wav");
    enable({1});
    play_first_enabled_track();
    struct { int from, delta, to; } cases[] = {
        {125, 10, 128}, {128, 10, 128}, {5, -10, 0}, {0, -10, 0}, {60, 10, 70}, {60, -10, 50},
    };
    for (const auto &c : cases) {
        global_config->music_volume = c.from;
        change_music_volume(c.delta);
        EXPECT_EQ(global_config->music_volume, c.to) << c.from << " + " << c.delta;
        EXPECT_EQ(Mix_VolumeMusic(-1), c.to) << "applied to the music at once";
    }
}

TEST_F(MusicTest, TheTracksScreenIsRedrawnOnTheTickAfterATrackChange)
{
    add_track("01.wav");
    enable({1});
    draw_menu(h.fe, SCREEN_MAIN_MENU);
    play_first_enabled_track();
    h.tick(TIMER_SECOND_TICK);
    h.run();
    EXPECT_EQ(music_track_changed, 1) << "kept for when the tracks screen shows";
    draw_menu(h.fe, SCREEN_MUSIC_TRACKS);
    h.tick(TIMER_SECOND_TICK);
    h.run();
    EXPECT_EQ(music_track_changed, 0);
    EXPECT_EQ(current_screen, SCREEN_MUSIC_TRACKS);
}

TEST_F(MusicTest, ShortTracksReallyPlayOneAfterAnother)
{
    add_track("01 short.wav", 1100); /* 50 ms each */
    add_track("02 short.wav", 1100);
    enable({1, 2});
    play_first_enabled_track();
    SDL_PauseAudio(0);
    /* Waits for the mixer to finish three tracks; no timing is checked. */
    for (int i = 0; i < 3000 && started().size() < 4; i++) {
        SDL_Delay(10);
        h.run();
    }
    SDL_PauseAudio(1);
    std::vector<unsigned> s = started();
    ASSERT_GE(s.size(), 4u);
    s.resize(4);
    EXPECT_EQ(s, (std::vector<unsigned>{1, 2, 1, 2}));
}

TEST_F(MusicTest, OurOwnTracksAreTenThatTheMixerPlays)
{
    std::string built = std::string(ORVANIX_DATA_DIR) + "/music";
    if (!opendir_ok(built))
        GTEST_SKIP() << "built without the music tracks (no sox or oggenc)";
    ASSERT_EQ(symlink(built.c_str(), "music"), 0);
    enable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    play_first_enabled_track();
    for (int i = 0; i < 10; i++) {
        EXPECT_TRUE(Mix_PlayingMusic()) << "track " << current_music_track;
        track_ends();
    }
    EXPECT_EQ(started(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
    EXPECT_EQ(h.printed().find("Loading music failed"), std::string::npos) << h.printed();
}

/* ---------------------------------------------------------------------- */
/* The note files our tracks are rendered from.                           */

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun mkmusic_check(const std::vector<std::string> &files)
{
    std::string cmd = std::string("'") + ORVANIX_MKMUSIC_PROGRAM + "' --check";
    for (const auto &f : files)
        cmd += " '" + f + "'";
    cmd += " 2>&1";
    ToolRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace

TEST(MusicNotes, EveryShippedTrackIsWellFormedAndLasts30To90Seconds)
{
    std::vector<std::string> files;
    for (int n = 1; n <= 10; n++) {
        char prefix[4];
        std::snprintf(prefix, sizeof(prefix), "%.2d", n);
        int found = 0;
        DIR *d = opendir(ORVANIX_MUSIC_NOTES_DIR);
        ASSERT_NE(d, nullptr);
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (!name.compare(0, 2, prefix) && name.size() > 6 &&
                name.compare(name.size() - 6, 6, ".notes") == 0) {
                files.push_back(std::string(ORVANIX_MUSIC_NOTES_DIR) + "/" + name);
                found++;
            }
        }
        closedir(d);
        EXPECT_EQ(found, 1) << "track " << n;
    }
    ToolRun r = mkmusic_check(files);
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(MusicNotes, SlipsInTheNoteDataAreCaughtWithTheirLine)
{
    ScratchDir dir(false);
    const std::string head = "title T\ntempo 60\nvoice a harp\nvoice b bass\n";
    const std::string tail = "play s s s s s s s s\n";
    struct {
        const char *what;
        std::string body;
        const char *message;
    } cases[] = {
        {"fine", "section s\na: C4/4\nb: C2/2 r\nend\n", nullptr},
        {"sharps are no comment", "section s\na: F#4/4 # a comment\nb: Bb1/4\nend\n", nullptr},
        {"voices of unequal length", "section s\na: C4/4\nb: C2/3\nend\n", "t.notes:5: section s"},
        {"a note with no octave", "section s\na: C/4\nb: C2/4\nend\n", "t.notes:6: bad note"},
        {"an unknown voice", "section s\na: C4/4\nc: C2/4\nend\n", "t.notes:7: unknown voice"},
        {"an open repeat", "section s\na: [ C4/1 C4\nb: C2/4\nend\n", "t.notes:6: \"[\" without"},
        {"a zero length", "section s\na: C4/0\nb: C2/4\nend\n", "t.notes:6: bad length"},
        {"no end", "section s\na: C4/4\nb: C2/4\n", "t.notes:5: section s has no \"end\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("t.notes", head + c.body + (std::strstr(c.what, "no end") ? "" : tail));
        ToolRun r = mkmusic_check({"t.notes"});
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.out;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        }
    }

    /* 4 beats at 60 a minute and the ringing tail: too short for a track. */
    dir.write("t.notes", head + "section s\na: C4/4\nb: C2/4\nend\nplay s\n");
    ToolRun r = mkmusic_check({"t.notes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tracks last 30 to 90"), std::string::npos) << r.out;
}

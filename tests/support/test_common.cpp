/*
 * Looks up games in the linked game list, runs other programs while capturing what they print, and
 * turns files and mid-end histories into strings. run_cli puts the command-line program in front
 * of its arguments and leaves the rest to run_program. Nothing here keeps state between calls.
 */
#include "test_common.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

const game *find_game(const char *id)
{
    for (int i = 0; i < gamecount; i++)
        if (!std::strcmp(gamelist[i]->help_id, id))
            return gamelist[i];
    // ADD_FAILURE lets the test run on, so the caller still gets the null and must not use it.
    ADD_FAILURE() << "no game " << id;
    return nullptr;
}

bool long_tests_wanted()
{
    const char *e = std::getenv("ORVANIX_LONG_TESTS");
    return e && *e && std::strcmp(e, "0") != 0;
}

static std::string slurp_fd(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        s.append(buf, (size_t)n);
    return s;
}

RunResult run_program(const std::vector<std::string> &args)
{
    RunResult r;
    char outname[] = "/tmp/orvanix-cli-outXXXXXX";
    char errname[] = "/tmp/orvanix-cli-errXXXXXX";
    int outfd = mkstemp(outname), errfd = mkstemp(errname);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outfd, 1);
        dup2(errfd, 2);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test process; 127 is
        // the status reported when execv fails.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives 128 plus its number, so signal 9 reads as 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child wrote through the same file offsets, which now stand at the end of its output;
    // without the rewind the reads would find nothing.
    lseek(outfd, 0, SEEK_SET);
    lseek(errfd, 0, SEEK_SET);
    r.out = slurp_fd(outfd);
    r.err = slurp_fd(errfd);
    close(outfd);
    close(errfd);
    unlink(outname);
    unlink(errname);
    return r;
}

RunResult run_cli(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {ORVANIX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

int game_index(const char *id)
{
    for (int i = 0; i < gamecount; i++)
        if (!std::strcmp(gamelist[i]->help_id, id))
            return i;
    ADD_FAILURE() << "no game " << id;
    return -1;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string history_text(midend *me)
{
    std::string p = midend_desc(me);
    p += " @" + std::to_string(midend_statepos(me)) + "/" + std::to_string(midend_nstates(me));
    for (int i = 1; i < midend_nstates(me); i++)
        p += std::string(" ") + midend_move_at(me, i);
    return p;
}

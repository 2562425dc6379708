#include "test_util.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

const game *find_game(const char *id)
{
    for (int i = 0; i < gamecount; i++)
        if (!std::strcmp(gamelist[i]->help_id, id))
            return gamelist[i];
    ADD_FAILURE() << "no game " << id;
    return nullptr;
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
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

TestMidend::TestMidend(const game *g, bool with_drawing)
{
    me = midend_new(&fe, g, with_drawing ? &RecordingDrawing::api : nullptr,
                    rec.handle());
}

TestMidend::~TestMidend()
{
    midend_free(me);
}

void TestMidend::start(const std::string &id, int box_w, int box_h)
{
    const char *err = midend_game_id(me, id.c_str());
    ASSERT_EQ(err, nullptr) << id;
    midend_new_game(me);
    area_w = box_w;
    area_h = box_h;
    midend_size(me, &area_w, &area_h, false);
    midend_force_redraw(me);
}

static void write_string(void *ctx, const void *buf, int len)
{
    static_cast<std::string *>(ctx)->append(static_cast<const char *>(buf), (size_t)len);
}

std::string serialise(midend *me)
{
    std::string s;
    midend_serialise(me, write_string, &s);
    return s;
}

namespace {
struct string_reader {
    const std::string *s;
    size_t pos;
};
bool read_string(void *ctx, void *buf, int len)
{
    auto *r = static_cast<string_reader *>(ctx);
    if (len < 0 || r->pos + (size_t)len > r->s->size())
        return false;
    std::memcpy(buf, r->s->data() + r->pos, (size_t)len);
    r->pos += (size_t)len;
    return true;
}
}  // namespace

const char *deserialise(midend *me, const std::string &data)
{
    string_reader r{&data, 0};
    return midend_deserialise(me, read_string, &r);
}

std::string generate_id(const game *g, const std::string &params,
                        const std::string &seed, std::string *aux)
{
    frontend fe;
    midend *me = midend_new(&fe, g, nullptr, nullptr);
    std::string id = params + "#" + seed;
    const char *err = midend_game_id(me, id.c_str());
    EXPECT_EQ(err, nullptr) << id;
    if (err) {
        midend_free(me);
        return "";
    }
    midend_new_game(me);
    char *gid = midend_get_game_id(me);
    std::string ret = gid;
    sfree(gid);
    if (aux)
        *aux = midend_aux(me) ? midend_aux(me) : "";
    midend_free(me);
    return ret;
}

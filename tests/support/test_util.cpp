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

void expect_batches_inside_updates(const RecordingDrawing &rec, int aw, int ah)
{
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> updates;
    std::vector<std::pair<Box, std::string>> drawn;
    bool clipped = false;
    Box clipr{0, 0, 0, 0};
    auto flush = [&]() {
        for (const auto &d : drawn) {
            const Box &b = d.first;
            EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= aw && b.y1 <= ah)
                << d.second << " " << b.x0 << "," << b.y0 << "-" << b.x1 << "," << b.y1
                << " outside " << aw << "x" << ah;
            bool covered = false;
            for (const Box &u : updates)
                covered |= b.x0 >= u.x0 && b.y0 >= u.y0 && b.x1 <= u.x1 && b.y1 <= u.y1;
            EXPECT_TRUE(covered) << d.second << " " << b.x0 << "," << b.y0 << "-" << b.x1
                                 << "," << b.y1 << " not updated";
        }
        updates.clear();
        drawn.clear();
    };
    for (const DrawCall &c : rec.calls) {
        const auto &a = c.args;
        Box b;
        if (c.op == "start" || c.op == "end") {
            flush();
            continue;
        } else if (c.op == "clip") {
            clipped = true;
            clipr = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
            continue;
        } else if (c.op == "unclip") {
            clipped = false;
            continue;
        } else if (c.op == "update") {
            updates.push_back(Box{a[0], a[1], a[0] + a[2], a[1] + a[3]});
            continue;
        } else if (c.op == "rect") {
            b = Box{a[0], a[1], a[0] + a[2], a[1] + a[3]};
        } else if (c.op == "line") {
            b = Box{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]) + 1,
                    std::max(a[1], a[3]) + 1};
        } else if (c.op == "polygon") {
            b = Box{a[3], a[4], a[3] + 1, a[4] + 1};
            for (int i = 1; i < a[0]; i++) {
                b.x0 = std::min(b.x0, a[3 + 2 * i]);
                b.y0 = std::min(b.y0, a[4 + 2 * i]);
                b.x1 = std::max(b.x1, a[3 + 2 * i] + 1);
                b.y1 = std::max(b.y1, a[4 + 2 * i] + 1);
            }
        } else if (c.op == "circle") {
            b = Box{a[0] - a[2], a[1] - a[2], a[0] + a[2] + 1, a[1] + a[2] + 1};
        } else if (c.op == "text") {
            int size = a[3];
            if (a[4] & ALIGN_VCENTRE)
                b = Box{a[0], a[1] - size / 2, a[0] + 1, a[1] - size / 2 + size};
            else
                b = Box{a[0], a[1] - size, a[0] + 1, a[1]};
        } else {
            continue;
        }
        if (clipped) {
            b.x0 = std::max(b.x0, clipr.x0);
            b.y0 = std::max(b.y0, clipr.y0);
            b.x1 = std::min(b.x1, clipr.x1);
            b.y1 = std::min(b.y1, clipr.y1);
            if (b.x0 >= b.x1 || b.y0 >= b.y1)
                continue;
        }
        drawn.push_back({b, c.op});
    }
    flush();
}

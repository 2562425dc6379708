/*
 * cli_memory.cpp: peak memory of a piece of work, measured in a child
 * process so that nothing the caller did before counts.
 */
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli.h"

namespace {

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

}  // namespace

bool cli_run_measured(const std::function<std::string()> &work, std::string &result,
                      cli_peak_memory &mem)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    /* Buffered output would otherwise be written twice if the child ends
     * through exit(). */
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        long heap_kb = -1;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        /* With every block taken from the heap, the heap grown only as
         * far as needed and never given back, its final size is the
         * high-water mark of what was in use (plus fragmentation). */
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, -1);
        mallopt(M_TOP_PAD, 0);
#endif
        std::string out = work();
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        struct mallinfo2 mi = mallinfo2();
        heap_kb = (long)((mi.arena + mi.hblkhd + 1023) / 1024);
#endif
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        char head[64];
        int n = std::snprintf(head, sizeof(head), "%ld %ld\n", (long)ru.ru_maxrss, heap_kb);
        bool ok = write_all(fds[1], head, (size_t)n) &&
            write_all(fds[1], out.data(), out.size());
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::string data;
    char buf[4096];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof(buf))) > 0)
        data.append(buf, (size_t)k);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t nl = data.find('\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || nl == std::string::npos ||
        std::sscanf(data.c_str(), "%ld %ld", &mem.rss_kb, &mem.heap_kb) != 2)
        return false;
    result = data.substr(nl + 1);
    return true;
}

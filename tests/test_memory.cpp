/*
 * Running out of memory ends the program through fatal() with "Out of
 * memory", from the allocation wrappers and from operator new alike.
 */
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "orvanix.h"

/* Let an impossible request fail instead of the sanitizer stopping it. */
extern "C" const char *__asan_default_options()
{
    /* The child processes end through exit(), leaving blocks behind. */
    return "allocator_may_return_null=1:detect_leaks=0";
}

namespace {

struct Outcome {
    int status;
    std::string out;
};

Outcome run_child(const std::function<void()> &fn)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        fn();
        _exit(0);
    }
    close(fds[1]);
    Outcome o;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        o.out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

/* Above PTRDIFF_MAX, which the C library refuses outright: half of a
 * 32-bit address space might well be found. */
volatile size_t huge = (size_t)PTRDIFF_MAX + 1;

TEST(OutOfMemory, EveryAllocationPathEndsThroughFatal)
{
    const std::function<void()> paths[] = {
        [] { sfree(smalloc(huge)); },
        [] { sfree(srealloc(nullptr, huge)); },
        [] {
            void *p = smalloc(16);
            sfree(srealloc(p, huge));
        },
        /* The sanitizer's own operator new never calls the handler, so
         * the handler is also called directly. */
        [] {
            std::new_handler h = std::get_new_handler();
            if (h)
                h();
        },
#if !defined(__SANITIZE_ADDRESS__)
        [] {
            /* Kept in a volatile so that an optimised build cannot drop
             * the unused allocation. */
            static char *volatile block;
            block = new char[huge];
            delete[] block;
        },
#endif
    };
    for (const auto &fn : paths) {
        Outcome o = run_child(fn);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "Fatal error: Out of memory\n");
    }
}

TEST(Allocation, WrappersBehave)
{
    char *s = dupstr("hello");
    EXPECT_STREQ(s, "hello");
    s = sresize(s, 100, char);
    EXPECT_STREQ(s, "hello");
    sfree(s);
    sfree(nullptr);
    sfree(smalloc(0));
}

}  // namespace

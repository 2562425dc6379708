/*
 * malloc.cpp: heap wrappers that never return null. Running out of memory
 * ends the program through the front end's fatal(), and so does a failed
 * operator new, so no caller ever checks an allocation.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "orvanix.h"

namespace {
[[noreturn]] void out_of_memory_handler() { fatal("Out of memory"); }

struct install_new_handler {
    install_new_handler() { std::set_new_handler(out_of_memory_handler); }
} the_new_handler;
}  // namespace

void *smalloc(size_t size)
{
    /* A zero-sized request still gets a unique block. */
    void *p = std::malloc(size ? size : 1);
    if (!p)
        fatal("Out of memory");
    return p;
}

void *srealloc(void *p, size_t size)
{
    void *q = p ? std::realloc(p, size ? size : 1) : std::malloc(size ? size : 1);
    if (!q)
        fatal("Out of memory");
    return q;
}

void sfree(void *p)
{
    std::free(p);  /* free(NULL) is a no-op */
}

char *dupstr(const char *s)
{
    size_t len = std::strlen(s) + 1;
    char *r = (char *)smalloc(len);
    std::memcpy(r, s, len);
    return r;
}

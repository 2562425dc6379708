/*
 * difficulty_param.cpp: the "d" and letter difficulty part of parameter
 * strings (see difficulty_param.h).
 */
#include "difficulty_param.h"

#include <cstdio>
#include <cstring>

#include "orvanix.h"

// Levels travel as indexes into letters: reading turns a letter into its index, writing turns it
// back.
const char *read_difficulty(const char *p, const char *letters, int *diff)
{
    if (*p != 'd')
        return p;
    p++;
    // strchr also matches the terminating null, which would set a level past the last letter.
    if (*p) {
        if (const char *l = std::strchr(letters, *p))
            *diff = (int)(l - letters);
        p++;
    }
    return p;
}

char *encode_wxh_difficulty(int w, int h, bool full, const char *letters, int diff)
{
    char buf[80];
    // With "enth", level 4 or -1 writes only the size.
    if (full && diff >= 0 && diff < (int)std::strlen(letters))
        std::snprintf(buf, sizeof(buf), "%dx%dd%c", w, h, letters[diff]);
    else
        std::snprintf(buf, sizeof(buf), "%dx%d", w, h);
    return dupstr(buf);
}

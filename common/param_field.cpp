/*
 * param_field.cpp: numbered parameter fields (see param_field.h).
 */
#include "param_field.h"

#include "orvanix.h"

// Matches the tag, then passes the digits twice: atoi_sat for the value, the loop for the end.
bool read_param_field(const char **p, char tag, int *out)
{
    const char *s = *p;
    if (*s != tag)
        return false;
    s++;
    *out = atoi_sat(s);
    while (*s >= '0' && *s <= '9')
        s++;
    *p = s;
    return true;
}

/*
 * signed_decimal.cpp: the signed decimal reader (see signed_decimal.h).
 */
#include "signed_decimal.h"

#include "orvanix.h"

// Takes off an optional minus and lets read_decimal work on local copies, so the outputs change
// only on success.
bool read_signed_decimal(const char **p, int max, int *out)
{
    const char *s = *p;
    const bool negative = *s == '-';
    if (negative)
        s++;
    int v;
    if (!read_decimal(&s, max, &v))
        return false;
    *out = negative ? -v : v;
    *p = s;
    return true;
}

/*
 * array_copy.h: a new block holding a copy of an array of numbers, the
 * step a copy of a position repeats for each array it owns.
 */
#ifndef ORVANIX_ARRAY_COPY_H
#define ORVANIX_ARRAY_COPY_H

#include <cstddef>
#include <cstring>
#include <type_traits>

void *smalloc(size_t size);

/* n elements copied from src into a block from smalloc (released with
 * sfree). Numbers only: a copy keyed by a game's own type would be merged
 * across games, as every game's types share their names. */
template <typename T>
T *dup_array(const T *src, size_t n)
{
    static_assert(std::is_arithmetic<T>::value, "dup_array copies arrays of numbers");
    T *copy = static_cast<T *>(smalloc(n * sizeof(T)));
    if (n)
        std::memcpy(copy, src, n * sizeof(T));
    return copy;
}

#endif

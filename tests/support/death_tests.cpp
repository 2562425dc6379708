/*
 * Picks gtest's death test style at compile time, by ORVANIX_EMULATED_TESTS.
 */
#include "death_tests.h"

#include <gtest/gtest.h>

void death_tests_in_fresh_process()
{
#ifdef ORVANIX_EMULATED_TESTS
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

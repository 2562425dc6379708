/*
 * death_tests.h: how death tests start their child.
 */
#ifndef ORVANIX_DEATH_TESTS_H
#define ORVANIX_DEATH_TESTS_H

/* Death tests from here on start their child afresh where the program can
 * run itself again, and fork it elsewhere: under the emulator of a cross
 * build the program cannot start itself. */
void death_tests_in_fresh_process();

#endif

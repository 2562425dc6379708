/*
 * Passes the command line to orvanix_main, then reports success.
 */
#include "frontend.h"

int main(int argc, char **argv)
{
    orvanix_main(argc, argv);
    return 0;
}

/*
 * Defines the version text; the header's extern declaration gives this const array external
 * linkage.
 */
#include "orvanix.h"

const char orvanix_version[] = "Orvanix v1.1";

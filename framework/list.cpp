/*
 * list.cpp: the game list. The build generates the entries from the game
 * records it finds in games/, sorted by identifier, which sorts them by
 * display name too (each name is its identifier capitalised).
 */
#include "orvanix.h"

#include "gamelist_decls.inc"

const game *const gamelist[] = {
#include "gamelist_entries.inc"
};

const int gamecount = (int)(sizeof(gamelist) / sizeof(gamelist[0]));

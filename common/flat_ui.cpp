/*
 * flat_ui.cpp: the release of a flat interface state (see flat_ui.h).
 */
#include "flat_ui.h"

#include "orvanix.h"

void free_flat_ui(game_ui *ui)
{
    sfree(ui);
}

/*
 * flat_ui.cpp: free_ui of a flat interface state (see flat_ui.h).
 */
#include "flat_ui.h"

#include "orvanix.h"

void free_flat_ui(game_ui *ui)
{
    sfree(ui);
}

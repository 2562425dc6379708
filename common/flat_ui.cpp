/*
 * flat_ui.cpp: releasing interface state that owns nothing.
 */
#include "flat_ui.h"

#include "orvanix.h"

void free_flat_ui(game_ui *ui)
{
    sfree(ui);
}

/*
 * flat_ui.h: free_ui of a game whose interface state is one flat block
 * allocated with snew, owning nothing else (no random state, no arrays).
 * A record names it as .free_ui = free_flat_ui.
 */
#ifndef ORVANIX_FLAT_UI_H
#define ORVANIX_FLAT_UI_H

struct game_ui;

void free_flat_ui(game_ui *ui);

#endif

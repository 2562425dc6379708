/*
 * flat_ui.h: free_ui of an interface state that is one flat block (no
 * pointer in it owns anything), for the game record's free_ui slot.
 */
#ifndef ORVANIX_FLAT_UI_H
#define ORVANIX_FLAT_UI_H

struct game_ui;

void free_flat_ui(game_ui *ui);

#endif

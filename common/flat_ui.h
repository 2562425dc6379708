/*
 * flat_ui.h: free_ui of a game whose interface state is one flat block
 * (a cursor, a selection, flags: nothing it owns), made with snew.
 */
#ifndef ORVANIX_FLAT_UI_H
#define ORVANIX_FLAT_UI_H

struct game_ui;

void free_flat_ui(game_ui *ui);

#endif

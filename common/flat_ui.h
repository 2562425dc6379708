/*
 * flat_ui.h: the free_ui of a game whose interface state is one flat
 * block (a cursor, a highlight, a few flags), made with snew.
 */
#ifndef ORVANIX_FLAT_UI_H
#define ORVANIX_FLAT_UI_H

struct game_ui;

void free_flat_ui(game_ui *ui);

#endif

/*
 * wire_desc.h: the description text of a grid of wire tiles with barriers
 * between them, as Wirespin writes and reads it (Wireshift's has the same
 * form).
 *
 * Tiles are bytes in row-major order whose low four bits are the
 * directions their wires point in: 1 right, 2 up (towards row 0), 4 left,
 * 8 down. A barrier is held on both tiles it separates, as the direction
 * bit towards the other tile; on a wrapping grid the tiles of opposite
 * edges are neighbours.
 *
 * The text: per tile one hexadecimal digit of its wires, then 'v' for a
 * barrier on its right and 'h' for one below it, each where present. The
 * outer edge of a grid that does not wrap is closed without letters.
 */
#ifndef ORVANIX_WIRE_DESC_H
#define ORVANIX_WIRE_DESC_H

#include <string>

/* The text of a grid; only the low four bits of each tile are written. */
std::string wire_desc_write(int w, int h, bool wrapping, const unsigned char *tiles,
                            const unsigned char *barriers);

/* Null when desc describes exactly n tiles, else the message for what is
 * wrong. */
const char *wire_desc_check(int n, const char *desc);

/* Reads a text wire_desc_check passed into tiles and barriers (w * h
 * each, overwritten). A grid that does not wrap is then closed all
 * round by barriers. */
void wire_desc_read(int w, int h, bool wrapping, const char *desc, unsigned char *tiles,
                    unsigned char *barriers);

#endif

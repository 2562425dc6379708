/*
 * signed_decimal.h: the decimal reader for move texts whose numbers may be
 * negative (a shift or a turn the other way).
 */
#ifndef ORVANIX_SIGNED_DECIMAL_H
#define ORVANIX_SIGNED_DECIMAL_H

/* An optional '-' and then a number as read_decimal reads it: above max
 * (which must be below INT_MAX) it reads as max + 1, or -(max + 1) after
 * the sign, so that a range check refuses it. No digit after the optional
 * sign: false, with *p and *out untouched. */
bool read_signed_decimal(const char **p, int max, int *out);

#endif

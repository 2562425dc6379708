/*
 * param_field.h: the optional numbered fields of a parameter string, a
 * letter and a number ("i30", "m2"), as most games write them after the
 * size.
 */
#ifndef ORVANIX_PARAM_FIELD_H
#define ORVANIX_PARAM_FIELD_H

/* When the text at *p starts with tag: reads the number after it as
 * atoi_sat does (so a bad one reaches validate_params and its message, and
 * no number reads as 0), stores it in *out, moves *p past the tag and the
 * digits and gives true. Otherwise false, with *p and *out untouched. */
bool read_param_field(const char **p, char tag, int *out);

#endif

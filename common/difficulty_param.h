/*
 * difficulty_param.h: the difficulty part of a parameter string, "d" and
 * one letter per level, as games with levels write it after the size.
 *
 * letters holds the levels' letters in level order (level i is letters[i]),
 * e.g. "enth".
 */
#ifndef ORVANIX_DIFFICULTY_PARAM_H
#define ORVANIX_DIFFICULTY_PARAM_H

/* At p: 'd' and one of letters sets *diff to that level; 'd' and anything
 * else leaves *diff as it was, as does text without the 'd'. Gives the
 * text after what was read ('d' and its letter, when there was a 'd'). */
const char *read_difficulty(const char *p, const char *letters, int *diff);

/* "WxH" of w and h, then, for the full form, 'd' and the level's letter:
 * the encoding of parameters that are a size and a level. A level that
 * letters does not have (from a damaged settings file) is left out. */
char *encode_wxh_difficulty(int w, int h, bool full, const char *letters, int diff);

#endif

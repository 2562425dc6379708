/*
 * depthwalk_maze.h: the three-dimensional maze behind Depthwalk.
 *
 * A box of cubic cells with walls between them, carved from a seed by
 * random walks. The maze keeps its own generator, so a maze is a pure
 * function of its size, target kind, loop flag and seed. One maze record
 * is shared (reference counted) by every position of a game; each position
 * writes its place, orientation, counters and mark back with maze_setpos
 * when it becomes current.
 *
 * Directions: 0 N (+a), 1 S (-a), 2 W (+b), 3 E (-b), 4 U (+c), 5 D (-c).
 * An orientation byte is forward * 16 + up.
 */
#ifndef ORVANIX_DEPTHWALK_MAZE_H
#define ORVANIX_DEPTHWALK_MAZE_H

#include <cstdint>
#include <cstdio>

#define MAZE_MAX_DIM 20
#define MAZE_VIEW_CELLS 21

/* Cell word bits. */
#define MAZE_WALL(d) (1 << (d))
#define MAZE_WALLS 0x3F
#define MAZE_SOLID 0x40
#define MAZE_PROTECTED 0x80
#define MAZE_FRONTIER 0x100
#define MAZE_MARKED 0x200
#define MAZE_KNOWN 0x400
#define MAZE_WAY_SHIFT 11
#define MAZE_WAY_MASK (7 << MAZE_WAY_SHIFT)

/* Bits of the mode word: the display kind and the guide. */
#define MAZE_MODE_DISPLAY 3
#define MAZE_MODE_GUIDE 4

/* Relative directions, in the order of the view's records. */
enum { REL_FORWARD, REL_BACK, REL_LEFT, REL_RIGHT, REL_UP, REL_DOWN };

/* Move types of maze_move. */
enum {
    MAZE_STEP = 0,
    MAZE_TURN_AROUND = 1,
    MAZE_TURN_LEFT = 2,
    MAZE_TURN_RIGHT = 3,
    MAZE_PITCH_UP = 4,
    MAZE_PITCH_DOWN = 5,
    MAZE_ROLL = 6,
    MAZE_ROLL_BACK = 7,
    MAZE_STEP_BACK = 8,
    MAZE_MARK = 9
};

struct maze {
    int *cells;
    int dim_a, dim_b, dim_c;
    int target_kind; /* 0 corner, 1 edge, 2 face, 3 anywhere */
    int max_a, max_b, max_c;
    int32_t rng;
    int target[3];
    int approach[3];
    int pos[3];
    int orient;
    int start[3];
    int start_orient;
    int spur_length;
    int refcount;
    long moves;
    long marks;
    long turns;
    int mode;
};

struct maze_pos {
    int a, b, c;
    int orient;
    int marked; /* -1 when the current cell is marked, else 0 */
    int status; /* 1 at the target, 2 facing it from the approach cell */
    long moves, turns;
};

struct maze_sight_cell {
    bool wall[6];     /* by relative direction */
    int way;          /* absolute direction toward the target, -1 unknown */
    int way_rel;      /* the same as a relative direction, -1 unknown */
    bool marked;
    bool target;
};

struct maze_sight {
    int dim[3];
    double distance;
    char compass[4];
    int dirs[6]; /* absolute direction of each relative direction */
    maze_sight_cell cells[MAZE_VIEW_CELLS];
    int ncells;
    unsigned char pos[3];
    long moves, marks, turns;
    int mode;
};

/* The letters of the six directions. */
extern const char maze_dir_letters[7];

/* Whether an orientation byte names one of the 24 orientations. */
bool maze_orient_valid(int orient);
/* The orientation after move 1 to 7 (see maze_move); -1 when invalid. */
int maze_rotate(int orient, int move);
/* The absolute direction of a relative one for an orientation. */
int maze_relative_dir(int orient, int rel);
/* Whether a size is one maze_new accepts. */
bool maze_size_allowed(int a, int b, int c);

maze *maze_new(int a, int b, int c, int target_kind, int loops, long seed);
maze *maze_copy(maze *m);
void maze_free(maze *m);
void maze_getpos(const maze *m, maze_pos *out);
int maze_setpos(maze *m, int a, int b, int c, int orient, int marked, long moves,
                long turns);
int maze_move(maze *m, int type);
int maze_getmode(const maze *m);
void maze_setmode(maze *m, int mode);
int maze_view(const maze *m, maze_sight *view);
int maze_save(const maze *m, FILE *fp);
maze *maze_load(FILE *fp);
void maze_ascii(const maze *m, FILE *fp);

#endif

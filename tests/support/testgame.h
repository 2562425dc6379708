/*
 * testgame.h: a tiny game record for exercising the mid-end.
 *
 * The position is a counter that starts at 0 and is complete when it
 * reaches the target. Moves: "+k", "-k", "S" (solve), "=" (changes
 * nothing). Left press: "+1"; right press: "-1"; middle press: "+5"; 'x':
 * interface-only; 'z': "="; the left release and drags give no move.
 * Parameters: "T" or "TdD" (target T, difficulty D); the short encoding
 * leaves the difficulty out. Description: the target in decimal.
 */
#ifndef ORVANIX_TESTGAME_H
#define ORVANIX_TESTGAME_H

#include <string>
#include <vector>

#include "orvanix.h"

struct testgame_log {
    std::vector<int> buttons;               /* every button interpret_move saw */
    std::vector<std::string> flash_queries; /* "old>new:dir" */
    float anim_length = 0.0F;               /* for every move */
    bool flash_on_undo = false;             /* give a flash for dir -1 too */
    bool solve_fails = false;
    const char *solve_message = nullptr;
};

extern testgame_log testgame_events;

/* A copy of the record that a test may modify (timed, flags, ...). */
game make_testgame();

int testgame_value(const game_state *s);

#endif

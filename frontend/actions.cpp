/*
 * actions.cpp: the keys of each game that no button of the handheld sends
 * (hints, fill-ins, keyboard variants of cursor actions), by name, for the
 * pause menu's game actions screen.
 */
#include <cctype>
#include <cstring>

#include "frontend.h"

namespace {

enum { MAX_ACTIONS = 12 };

struct game_actions {
    const char *id; /* the game's help_id */
    int middle_key; /* Y in cursor mode, or 0 */
    game_action actions[MAX_ACTIONS];
};

/* Actions that act at the keyboard cursor are offered only when the
 * cursor keys drive the game; with the pointer, its buttons do the same
 * where it points. */
const game_actions table[] = {
    {"campground", 0,
     {{"Tent at the cursor", 'T', true},
      {"Grass at the cursor", 'N', true},
      {"Empty the cursor's cell", 'B', true}}},
    {"codebreak", 0,
     {{"Hold or free the hole", 'h', true},
      {"Empty the hole", 'd', true}}},
    {"depthwalk", 0,
     {{"Turn around", 't', false},
      {"Step back", 'b', false}}},
    {"islelink", 0,
     {{"Hint", 'h', false},
      {"Show possible bridges", 'g', false}}},
    {"lessmore", 0,
     {{"Fill in what deduction finds", 'h', false},
      {"Pencil every digit everywhere", 'm', false}}},
    {"wirespin", 's',
     {{"Half turn at the cursor", 'f', true},
      {"Jumble the unlocked tiles", 'j', false},
      {"Move the source up", CURSOR_UP | KEYMOD_FIRST, false},
      {"Move the source down", CURSOR_DOWN | KEYMOD_FIRST, false},
      {"Move the source left", CURSOR_LEFT | KEYMOD_FIRST, false},
      {"Move the source right", CURSOR_RIGHT | KEYMOD_FIRST, false},
      {"Scroll a wrapping grid up", CURSOR_UP | KEYMOD_SECOND, false},
      {"Scroll a wrapping grid down", CURSOR_DOWN | KEYMOD_SECOND, false},
      {"Scroll a wrapping grid left", CURSOR_LEFT | KEYMOD_SECOND, false},
      {"Scroll a wrapping grid right", CURSOR_RIGHT | KEYMOD_SECOND, false}}},
};

const game_actions *find(const game *g)
{
    if (!g || !g->help_id) /* no game running */
        return nullptr;
    for (const game_actions &t : table)
        if (!std::strcmp(t.id, g->help_id))
            return &t;
    return nullptr;
}

} // namespace

const game_action *game_actions_for(const game *g, int *n)
{
    const game_actions *t = find(g);
    *n = 0;
    if (!t)
        return nullptr;
    while (*n < MAX_ACTIONS && t->actions[*n].name)
        (*n)++;
    return *n ? t->actions : nullptr;
}

int offered_game_actions(const game *g, bool cursor_keys, const game_action **out,
                         int max)
{
    int n = 0, count = 0;
    const game_action *a = game_actions_for(g, &n);
    for (int i = 0; i < n; i++)
        if (cursor_keys || !a[i].at_cursor) {
            if (count < max)
                out[count] = &a[i];
            count++;
        }
    return count;
}

int cursor_mode_middle_key(const game *g)
{
    const game_actions *t = find(g);
    return t ? t->middle_key : 0;
}

int desktop_action_key(const game *g, int letter)
{
    int n = 0;
    const game_action *a = game_actions_for(g, &n);
    for (int i = 0; i < n; i++)
        if (a[i].key < 128 && std::tolower(a[i].key) == std::tolower(letter))
            return a[i].key;
    return 0;
}

/*
 * joymap.cpp: the joystick's button numbers, as the device gives them
 * through SDL's joystick driver, turned into the handheld's buttons.
 */
#include <cstdio>
#include <cstdlib>

#include <iniparser.h>

#include "frontend.h"

int joystick_button_map[JOYSTICK_MAP_SIZE];

void reset_joystick_map(void)
{
    for (int i = 0; i < JOYSTICK_MAP_SIZE; i++)
        joystick_button_map[i] = i <= GP2X_BUTTON_CLICK ? i : -1;
}

namespace {
/* Filled before main runs, so events never meet an empty table. */
struct MapInit {
    MapInit() { reset_joystick_map(); }
} map_init;
} // namespace

int joystick_to_button(int device_button)
{
    if (device_button < 0 || device_button >= JOYSTICK_MAP_SIZE)
        return -1;
    return joystick_button_map[device_button];
}

void load_joystick_map(_dictionary_ *d)
{
    reset_joystick_map();
    for (int i = 0; i < JOYSTICK_MAP_SIZE; i++) {
        char key[32];
        std::snprintf(key, sizeof(key), "Joystick:button%d", i);
        const char *s = iniparser_getstring(d, key, nullptr);
        if (!s)
            continue;
        /* A whole number from -1 (no button) to the last handheld button;
         * anything else leaves the console's own meaning. */
        char *end;
        long v = std::strtol(s, &end, 10);
        if (end == s || *end != '\0' || v < -1 || v > GP2X_BUTTON_CLICK) {
            std::printf("Ignoring %s = %s: not a button from -1 to %d.\n", key, s,
                        GP2X_BUTTON_CLICK);
            continue;
        }
        joystick_button_map[i] = (int)v;
    }
}

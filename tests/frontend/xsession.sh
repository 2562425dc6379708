#!/bin/sh
# A session as a player has it, with the real program on the real X11
# driver under Xvfb: START at the splash, then every game of the game list
# in turn, each given pointer clicks of both buttons at random places with
# short random gaps, undo and redo chords among them, and L+R back to the
# list; SELECT quits at the end. Fails when the program dies, exits with
# any status but 0, or prints a sanitizer report.
#
# Usage: xsession.sh PROGRAM DATA_DIR CLI [TOTAL_CLICKS]
# TOTAL_CLICKS (default 500) is shared among the games, at least 30 each.
# ORVANIX_XSESSION_WRAP (e.g. "valgrind --error-exitcode=99") runs the
# program under a wrapper; ORVANIX_XSESSION_GAMES limits the games to the
# first N of the list.
set -u

PROGRAM=$1
SUPPRESSIONS=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp
DATA=$2
CLI=$3
TOTAL=${4:-500}

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d /tmp/orvanix-xsession-XXXXXX)
xvfb_pid=""
prog_pid=""
finish() {
    [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 2' INT TERM

fail() {
    echo "FAILED: $*"
    echo "---- the program's output (last 60 lines) ----"
    tail -n 60 "$work/out.txt" 2>/dev/null
    exit 1
}

# The program's directory without any settings, saves or screenshots a
# player may have left in it.
mkdir "$work/data"
for f in "$DATA"/*; do
    case "$f" in
        *.ini|*.sav|*.autosave|*.tmp|*/screenshots) ;;
        *) ln -s "$f" "$work/data/" ;;
    esac
done
mkdir "$work/data/screenshots"

# A free display number: none with a lock file, and Xvfb must come up on it.
display=""
n=$(( 90 + $$ % 400 ))
tries=0
while [ $tries -lt 40 ]; do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.txt" 2>&1 &
        xvfb_pid=$!
        i=0
        while [ $i -lt 50 ]; do
            if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
                display=":$n"
                break
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
            i=$((i + 1))
        done
        [ -n "$display" ] && break
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    fi
    n=$((n + 1))
    tries=$((tries + 1))
done
[ -n "$display" ] || fail "no display number for Xvfb could be used"
export DISPLAY=$display

# The games, in the list's order.
"$CLI" list | cut -f2 >"$work/games.txt" || fail "orvanix-cli list failed"
count=$(wc -l <"$work/games.txt")
if [ -n "${ORVANIX_XSESSION_GAMES:-}" ] && [ "$ORVANIX_XSESSION_GAMES" -lt "$count" ]; then
    count=$ORVANIX_XSESSION_GAMES
fi
[ "$count" -gt 0 ] || fail "no games listed"
per_game=$((TOTAL / count))
[ $per_game -lt 30 ] && per_game=30
seed=${ORVANIX_XSESSION_SEED:-$$}
echo "display $display, $count games, $per_game clicks each, seed $seed"

unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy ORVANIX_SCALE=2
# Leaks are checked at the final quit; the one libX11 keeps for the input
# context SDL opens is excused by name, nothing else. libX11 has no frame
# pointers, so the name is only in the stack with the full unwinder.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:halt_on_error=1
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
: >"$work/out.txt"
(cd "$work/data" && exec ${ORVANIX_XSESSION_WRAP:-} "$PROGRAM" --no-menu) >"$work/out.txt" 2>&1 &
prog_pid=$!

alive() {
    kill -0 "$prog_pid" 2>/dev/null || fail "the program ended during: $*"
}

# Waits until the program has printed a text (fixed string), or fails.
wait_for_output() {
    waited=0
    while ! grep -qF -- "$1" "$work/out.txt"; do
        alive "waiting for \"$1\""
        waited=$((waited + 1))
        [ $waited -gt 600 ] && fail "\"$1\" never came"
        sleep 0.1
    done
}

wait_for_output "Starting Event Loop..."
window=$(timeout 60 xdotool search --sync --limit 1 --name '^Orvanix$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3

# One xdotool run per batch of clicks: each click at a random place of the
# 640x480 window, left or right, mostly 20 to 140 ms apart but now and
# then long enough for an animation to end on its own, and now and then an
# undo (L with volume down) or a redo (L with volume up).
play() {
    awk -v seed="$1" -v clicks="$2" -v win="$window" 'BEGIN {
        srand(seed);
        batch = "";
        for (i = 1; i <= clicks; i++) {
            x = 20 + int(rand() * 600); y = 10 + int(rand() * 440);
            b = rand() < 0.65 ? 1 : 3;
            gap = rand() < 0.15 ? 0.15 + rand() * 0.45 : 0.02 + rand() * 0.12;
            batch = batch sprintf(" mousemove --window %s %d %d click %d sleep %.3f",
                                  win, x, y, b, gap);
            r = rand();
            if (r < 0.08)
                batch = batch " keydown l key minus keyup l sleep 0.05";
            else if (r < 0.12)
                batch = batch " keydown l key equal keyup l sleep 0.05";
            if (i % 25 == 0 || i == clicks) { print "xdotool" batch; batch = ""; }
        }
    }' >"$work/batch.sh"
    while read -r line; do
        alive "clicks in $3"
        sh -c "$line" >/dev/null 2>&1
    done <"$work/batch.sh"
}

xdotool key Return        # the splash gives way to the list, game 0 chosen
sleep 0.5
g=1
while [ $g -le "$count" ]; do
    name=$(sed -n "${g}p" "$work/games.txt")
    alive "choosing $name"
    if [ $g -gt 1 ]; then
        xdotool key Down
        sleep 0.3
    fi
    started=$(grep -c "^Starting game: " "$work/out.txt")
    xdotool key Return
    wait_for_output "Starting game: $name"
    [ "$(grep -c "^Starting game: " "$work/out.txt")" -eq $((started + 1)) ] ||
        fail "Return started no game (expected $name)"
    sleep 1.2                   # generation, and START's hold-off
    play $((seed + g)) "$per_game" "$name"
    alive "playing $name"
    sleep 0.3
    xdotool keydown l keydown r keyup r keyup l   # back to the game list
    sleep 0.6
    echo "$name: $per_game clicks, back in the list"
    g=$((g + 1))
done

alive "the end of the session"
xdotool key BackSpace     # SELECT in the list quits
waited=0
while kill -0 "$prog_pid" 2>/dev/null; do
    waited=$((waited + 1))
    [ $waited -gt 300 ] && fail "SELECT did not quit"
    sleep 0.1
done
wait "$prog_pid"
status=$?
prog_pid=""

if grep -qE "ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|Invalid (read|write)|Invalid free|ERROR SUMMARY: [1-9]" "$work/out.txt"; then
    fail "a memory error was reported"
fi
[ $status -eq 0 ] || fail "exit status $status"
grep -q "^Exiting...$" "$work/out.txt" || fail "no \"Exiting...\""
grep "ERROR SUMMARY" "$work/out.txt"   # a wrapper's (valgrind's) verdict
echo "PASSED: $count games, $((count * per_game)) clicks, exit status 0, no sanitizer report"
exit 0

#!/bin/sh
# Draws the game list's preview pictures: images/<base>.png for every game
# orvanix-cli lists, with the front end's own drawing code (its render
# command), so a new game gets its picture without anyone drawing one.
#
# previews.txt may name a position for a game (a game ID and the moves
# played on it); any other game, or one whose listed position no longer
# fits the game, shows a puzzle generated from its default parameters.
#
# Usage: mkpreviews.sh ORVANIX-CLI PREVIEWS.txt OUTPUT_DIR
# Run it where fonts/ holds the program's fonts.
set -u
cli=$1
list=$2
out=$3
size=150x150
tab=$(printf '\t')

mkdir -p "$out" || exit 1
games=$("$cli" list) || exit 1

# The per-game file-name base the front end uses: the identifier's first
# ten characters, blanks and slashes made '_', the rest lower case.
file_base() {
    printf '%s' "$1" | tr '[:space:]\\/' '___' | tr '[:upper:]' '[:lower:]' | cut -c1-10
}

echo "$games" | while IFS="$tab" read -r id _rest; do
    [ -n "$id" ] || continue
    png="$out/$(file_base "$id").png"
    line=$(grep -v '^#' "$list" | grep -m1 "^$id$tab")
    if [ -n "$line" ]; then
        gid=$(printf '%s\n' "$line" | cut -f2)
        moves=$(printf '%s\n' "$line" | cut -f3-)
        # Each move is one word.
        # shellcheck disable=SC2086
        if [ -n "$moves" ]; then
            "$cli" render "$id" "$gid" "$png" --size $size --moves $moves </dev/null && continue
        else
            "$cli" render "$id" "$gid" "$png" --size $size </dev/null && continue
        fi
        echo "mkpreviews: the position listed for $id does not fit the game; drawing a generated one" >&2
    fi
    gid=$("$cli" generate "$id" --seed orvanix-preview </dev/null | cut -f2) || exit 1
    "$cli" render "$id" "$gid" "$png" --size $size </dev/null || exit 1
done

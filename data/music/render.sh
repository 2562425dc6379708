#!/bin/sh
# Renders one note file to an Ogg Vorbis track: our synthesiser plays the
# notes, sox adds a room and sets the level, oggenc encodes.
# Usage: render.sh MKMUSIC NOTES OUT.ogg [SOX [OGGENC]]
set -e
mkmusic=$1
notes=$2
out=$3
sox=${4:-sox}
oggenc=${5:-oggenc}

title=$(sed -n 's/^title[[:space:]]*//p' "$notes" | head -n 1)
dry="$out.dry.wav"
wet="$out.wet.wav"
trap 'rm -f "$dry" "$wet" "$out.tmp"' EXIT

"$mkmusic" "$notes" "$dry"
"$sox" -G "$dry" "$wet" reverb 40 50 90 100 15 gain -n -1
"$oggenc" -Q -q 3 -t "$title" -a Orvanix -l Orvanix -o "$out.tmp" "$wet"
mv "$out.tmp" "$out"

#!/bin/sh
# Writes starting inputs for the fuzz targets, for every game orvanix-cli
# knows: a save file with a solve, each preset's parameters, a generated
# description and the solve move.
#
#   tests/fuzz/seed_corpus.sh build-dev/orvanix-cli [tests/fuzz/corpus]
set -e
cli=${1:?usage: $0 ORVANIX-CLI [CORPUS-DIR]}
out=${2:-$(dirname "$0")/corpus}
mkdir -p "$out/savefile" "$out/parsers"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The order of the harness's game table (fuzz_harness.h, all_ids).
ids="areacut arrowmark beacon blobclear blockmove campground cluepaint codebreak
cratepush crossfree depthwalk diagonals dotregion gapshift hopjump islelink
lessmore ninegrid numarea pairtile rayprobe ringpath rotablock rowshift sapper
skidgem switcher tinting tumbler wireshift wirespin"

byte_of() {
    i=0
    for id in $ids; do
        [ "$id" = "$1" ] && { printf "\\$(printf %03o "$i")"; return; }
        i=$((i + 1))
    done
}

"$cli" list | cut -f1 | while read -r game; do
    b=$(byte_of "$game")
    [ -n "$b" ] || continue
    n=0
    "$cli" presets "$game" | cut -f3 | while read -r params; do
        { printf '%s\000' "$b"; printf '%s' "$params"; } > "$out/parsers/$game-params-$n"
        n=$((n + 1))
    done
    params=$("$cli" presets "$game" | head -n1 | cut -f3)
    line=$("$cli" generate "$game" $params --seed corpus)
    seedid=$(printf '%s' "$line" | cut -f1)
    descid=$(printf '%s' "$line" | cut -f2)
    { printf '%s\001' "$b"; printf '%s' "${descid#*:}"; } > "$out/parsers/$game-desc"
    move=$("$cli" solve "$game" "$seedid" 2>/dev/null | head -n1) || move=
    if [ -n "$move" ]; then
        { printf '%s\002' "$b"; printf '%s' "$move"; } > "$out/parsers/$game-moves"
        "$cli" save "$game" "$descid" "$tmp/s" "$move"
    else
        "$cli" save "$game" "$descid" "$tmp/s"
    fi
    { printf '%s' "$b"; cat "$tmp/s"; } > "$out/savefile/$game"
done

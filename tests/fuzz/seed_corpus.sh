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

# The game's index; its byte is written with put_byte, never kept in a
# variable (command substitution would drop a newline byte, index 10).
index_of() {
    i=0
    for id in $ids; do
        [ "$id" = "$1" ] && { echo "$i"; return; }
        i=$((i + 1))
    done
}

put_byte() {
    printf "\\$(printf %03o "$1")"
}

"$cli" list | cut -f1 | while read -r game; do
    b=$(index_of "$game")
    [ -n "$b" ] || continue
    n=0
    "$cli" presets "$game" | cut -f3 | while read -r params; do
        { put_byte "$b"; printf '\000%s' "$params"; } > "$out/parsers/$game-params-$n"
        n=$((n + 1))
    done
    params=$("$cli" presets "$game" | head -n1 | cut -f3)
    line=$("$cli" generate "$game" $params --seed corpus)
    seedid=$(printf '%s' "$line" | cut -f1)
    descid=$(printf '%s' "$line" | cut -f2)
    { put_byte "$b"; printf '\001%s' "${descid#*:}"; } > "$out/parsers/$game-desc"
    move=$("$cli" solve "$game" "$seedid" 2>/dev/null | head -n1) || move=
    if [ -n "$move" ]; then
        { put_byte "$b"; printf '\002%s' "$move"; } > "$out/parsers/$game-moves"
        "$cli" save "$game" "$descid" "$tmp/s" "$move"
    else
        "$cli" save "$game" "$descid" "$tmp/s"
    fi
    { put_byte "$b"; cat "$tmp/s"; } > "$out/savefile/$game"
done

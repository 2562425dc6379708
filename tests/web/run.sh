#!/bin/sh
# The browser page's test (CTest: web_page): builds the page with
# scripts/build-web and plays it in headless Chromium (tests/web/play.mjs).
# Runs only with ORVANIX_WEB=1 in the environment, as the cross builds run
# only when asked (the page and its libraries take minutes to build); exits
# 77 (skipped) otherwise, and when emscripten, Chromium or a Node with
# WebSocket is missing (ORVANIX_WEB=1 scripts/deps.sh installs them).
# Usage: tests/web/run.sh SOURCE_DIR [JOBS [DATA_DIR]]
# DATA_DIR: the calling build's run-time data, used when it is complete.
SRC=$1
JOBS=${2:-2}
DATA=${3:-}
skip() {
    echo "SKIPPED: $* (ORVANIX_WEB=1 ./test installs what the browser test needs)"
    exit 77
}
case "${ORVANIX_WEB:-0}" in
    0|"") echo "SKIPPED: the browser test runs with ORVANIX_WEB=1 (ORVANIX_WEB=1 ./test)"; exit 77 ;;
esac
command -v emcc >/dev/null 2>&1 || skip "emscripten (emcc) is not installed"
CHROMIUM=$(command -v chromium || command -v chromium-browser || true)
[ -n "$CHROMIUM" ] || skip "chromium is not installed"
command -v node >/dev/null 2>&1 || skip "node is not installed"
node --experimental-websocket -e 'if (typeof WebSocket !== "function") process.exit(1)' \
    >/dev/null 2>&1 || skip "this node has no WebSocket (Node 20.10 or later needed)"
set -e
if [ -n "$DATA" ] && [ -f "$DATA/orvanix.data" ] && [ -d "$DATA/music" ]; then
    "$SRC/scripts/build-web" -j "$JOBS" --data "$DATA"
else
    "$SRC/scripts/build-web" -j "$JOBS"
fi
echo "Page files:"
ls -l "$SRC/build/web" | sed 1d
exec node --experimental-websocket "$SRC/tests/web/play.mjs" "$SRC/build/web" "$CHROMIUM" \
    "$SRC/build/web-test-shots"

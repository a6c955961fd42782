#!/usr/bin/env bash
# Screenshots of the program as a user first meets it, under Xvfb with a
# fresh home: the cinema window with its menu bar, then the tray item and the
# panel it opens. Xvfb has no tray, so a stand-in tray on the private bus
# (tests/support/faketray) shows the item's icon along the bottom edge and
# clicks it. Usage: tools/app-shots.sh OUTDIR [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(realpath -m "${1:?usage: app-shots.sh OUTDIR [BUILD_DIR]}")"
build="$(realpath "${2:-$here/../build}")"
if [ -z "${VESK_TEST_SESSION:-}" ]; then
    exec "$here/test-session.sh" "$0" "$out" "$build"
fi
mkdir -p "$out"
work="$(mktemp -d)"
trap 'kill "$tray" "$program" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# The cinema window opens at the top left, 1280 by 820; the tray's strip is
# the bottom 32 pixels of the 1280 by 1024 screen, and the panel opens above
# its icon. The times (milliseconds after the start) leave room for the web
# engine's start and the panel's first build on a loaded machine.
"$build/tests/support/vesk-fake-tray" \
    --shot "$out/cinema.png@${VESK_SHOT_WINDOW_MS:-8000}@0,0,1280,820" \
    --activate-after "${VESK_SHOT_CLICK_MS:-9000}" \
    --shot "$out/tray.png@${VESK_SHOT_PANEL_MS:-15000}@780,300,500,724" \
    --shot "$out/screen.png@${VESK_SHOT_PANEL_MS:-15000}" &
tray=$!
sleep 0.5
"$build/src/app/vesk" >"$work/out.log" 2>&1 &
program=$!
wait "$tray"
[ -n "${VESK_SHOT_LOG:-}" ] && cat "$work/out.log"
echo "saved: $out/cinema.png $out/tray.png $out/screen.png"

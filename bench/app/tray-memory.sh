#!/usr/bin/env bash
# The tray's resident memory as a user leaves it: the program alone (not its
# web helper), RSS and PSS from /proc/PID/smaps_rollup,
#   - at rest 70 s after its start, the popover never opened;
#   - a minute after one opening and closing of the popover;
#   - a minute after five more;
# the graphics drivers and shader compilers it maps at rest (Mesa's DRI,
# Gallium and Vulkan drivers, its EGL and GLX libraries, LLVM; Qt's shader
# tools), and the time from the tray's click to the popover's window on
# screen, for the first opening and the later ones. The cinema window the
# first start shows is closed first, as a user who wants the tray alone does.
# Runs in a private session (Xvfb, its own D-Bus, the tests' stand-in tray)
# with a fresh home, on X or, with --sway, on a headless sway of its own
# (its OpenGL through Mesa's software rasteriser, as on a desktop without a
# GPU driver of its own); the program is the build's, or the one given (an
# installed bundle's bin/vesk).
# Usage: bench/app/tray-memory.sh [--sway] [PROGRAM] [REST-SECONDS] [AFTER-SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
desktop=x11
if [ "${1:-}" = --sway ]; then
    desktop=sway
    shift
fi
program="$(realpath "${1:-$here/../../build/src/app/vesk}")"
rest="${2:-70}"
after="${3:-60}"
if [ -z "${VESK_BENCH_SESSION:-}" ]; then
    export VESK_BENCH_SESSION=1
    flag=()
    [ "$desktop" = sway ] && flag=(--sway)
    exec "$here/../../tools/test-session.sh" "$0" "${flag[@]}" "$program" "$rest" "$after"
fi

work="$(mktemp -d)"
pid=""
tray_host=""
sway_pid=""
sway_runtime=""
trap 'kill $pid $tray_host $sway_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work" $sway_runtime' EXIT
cc -O2 -o "$work/close-window" "$here/close-window.c" -lX11
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"

# sway on its headless backend, in a runtime folder of its own (as nobody
# under root, which sway refuses); the program and the tray find it through
# WAYLAND_DISPLAY and SWAYSOCK, and no X display.
if [ "$desktop" = sway ]; then
    # Beside the work folder, which nobody may not enter.
    sway_runtime="$(mktemp -d)"
    mkdir -m 0700 "$work/runtime"
    printf 'output HEADLESS-1 resolution 1366x768 position 0 0\nxwayland disable\n' >"$sway_runtime/config"
    run_sway=(sway -c "$sway_runtime/config")
    if [ "$(id -u)" = 0 ]; then
        chown -R 65534:65534 "$sway_runtime"
        run_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run_sway[@]}")
    fi
    env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$sway_runtime" \
        HOME="$sway_runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${run_sway[@]}" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    for _ in $(seq 1 200); do
        WAYLAND_DISPLAY=$(find "$sway_runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -1)
        SWAYSOCK=$(find "$sway_runtime" -maxdepth 1 -name 'sway-ipc.*' | head -1)
        [ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ] && break
        sleep 0.1
    done
    [ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ] || { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
    export WAYLAND_DISPLAY SWAYSOCK XDG_RUNTIME_DIR="$work/runtime"
    unset DISPLAY
fi
now() { date +%s.%N; }
calc() { echo "$1" | bc -l; }
field_kb() {  # FIELD FILE: one field of a /proc file of the program, in kB
    awk -v f="$1:" '$1 == f {print $2; exit}' "/proc/$pid/$2"
}
mb() { printf '%.1f' "$(calc "$1 / 1024")"; }
# The graphics drivers and shader compilers the program maps, one a line.
drivers() {
    awk '{print $6}' "/proc/$pid/maps" | grep -E '/dri/|_dri\.|/libgallium|/libLLVM|/libvulkan_|/libEGL_mesa|/libGLX_mesa|/libglapi|/libQt6ShaderTools' |
        sort -u || true
}
memory() {  # "RSS / PSS MB" now
    echo "$(mb "$(field_kb Rss smaps_rollup)") / $(mb "$(field_kb Pss smaps_rollup)")"
}

# Whether sway shows a window of the process PID (the tree's pretty form
# gives a window's "pid" before its "visible").
sway_shows() {  # PID
    swaymsg -s "$SWAYSOCK" -t get_tree -r |
        awk -v p="$1" '/"pid":/ {mine = ($2 == p ",")} mine && /"visible": true/ {found = 1} END {exit !found}'
}
# A shown window of the program's own process named "Vesk" (the popover),
# or of another (the web helper's cinema window).
shown_window() {  # mine|other
    local id owner
    if [ "$desktop" = sway ]; then
        if [ "$1" = mine ]; then
            if sway_shows "$pid"; then echo "$pid"; fi
        else
            # Any window not the program's (the web helper's), by the id
            # of its node, which comes before its "pid".
            swaymsg -s "$SWAYSOCK" -t get_tree -r |
                awk -v p="$pid" '/"id":/ {id = $2; sub(",", "", id)} /"pid":/ {other = ($2 != p ",")}
                                 other && /"visible": true/ {print id; exit}' || true
        fi
        return 0
    fi
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Vesk/ && !/has no name/ {print $1}'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        owner=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{print $NF}')
        if [ "$1" = mine ]; then [ "$owner" = "$pid" ] || continue; else [ "$owner" = "$pid" ] && continue; fi
        echo "$id"
        return 0
    done
    return 0
}
wait_for() {  # mine|other shown|gone: up to 30 s
    local since
    since=$(now)
    while [ "$(calc "$(now) - $since < 30")" = 1 ]; do
        local w
        w=$(shown_window "$1")
        if [ "$2" = shown ]; then [ -n "$w" ] && return 0; else [ -z "$w" ] && return 0; fi
        sleep 0.01
    done
    return 1
}
# The tray's click on the item: Activate on its status item, at the
# bottom right where a tray stands.
click_item() {
    local at=(int32:1200 int32:1010)
    [ "$desktop" = sway ] && at=(int32:1300 int32:760)
    dbus-send --session --type=method_call --dest="org.kde.StatusNotifierItem-$pid-1" \
        /StatusNotifierItem org.kde.StatusNotifierItem.Activate "${at[@]}"
}
opening_ms() {  # opens the popover; prints the click to its window on screen
    local t0 t1
    t0=$(now)
    click_item
    wait_for mine shown || { echo "none within 30 s"; return 1; }
    t1=$(now)
    printf '%.0f' "$(calc "($t1 - $t0) * 1000")"
}
closing() {  # the second click closes it
    sleep 1
    click_item
    wait_for mine gone
}

fake_tray="$(dirname "$program")/../../tests/support/vesk-fake-tray"
[ -x "$fake_tray" ] || fake_tray="$here/../../build/tests/support/vesk-fake-tray"
[ -x "$fake_tray" ] || { echo "tests/support/vesk-fake-tray is not built"; exit 1; }
if [ "$desktop" = sway ]; then
    # The tray needs the bus alone.
    QT_QPA_PLATFORM=offscreen "$fake_tray" >"$work/tray.log" 2>&1 &
else
    "$fake_tray" >"$work/tray.log" 2>&1 &
fi
tray_host=$!
sleep 0.5

start=$(now)
"$program" >"$work/out.log" 2>&1 &
pid=$!
until grep -q "^vesk-fake-tray: item" "$work/tray.log"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended:"; cat "$work/out.log"; exit 1; }
    [ "$(calc "$(now) - $start > 30")" = 1 ] && { echo "no tray item within 30 s"; exit 1; }
    sleep 0.05
done
if wait_for other shown; then
    if [ "$desktop" = sway ]; then
        swaymsg -s "$SWAYSOCK" "[con_id=$(shown_window other)] kill" >/dev/null
    else
        "$work/close-window" "$(shown_window other)"
    fi
    wait_for other gone || true
fi

sleep "$(calc "$rest - ($(now) - $start)")"
at_rest=$(memory)
drivers_at_rest=$(drivers)
first=$(opening_ms)
closing
sleep "$after"
after_one=$(memory)
drivers_after_one=$(drivers)
later=()
for _ in 1 2 3 4 5; do
    later+=("$(opening_ms)")
    closing
done
sleep "$after"
after_six=$(memory)

echo "program: $program"
echo "desktop: $desktop ($( [ "$desktop" = sway ] && sway --version || echo "Xvfb" ))"
echo "load: $(uptime)"
echo "memory of the program alone, RSS / PSS in MB"
printf '%-44s %s\n' "at rest, ${rest} s after the start:" "$at_rest"
printf '%-44s %s\n' "${after} s after the first opening:" "$after_one"
printf '%-44s %s\n' "${after} s after five more openings:" "$after_six"
printf '%-44s %s ms\n' "first opening (click to window on screen):" "$first"
printf '%-44s %s ms\n' "later openings:" "${later[*]}"
echo "graphics drivers and shader compilers mapped at rest: ${drivers_at_rest:-none}" | tr '\n' ' '
echo
echo "mapped a minute after the first opening: ${drivers_after_one:-none}" | tr '\n' ' '
echo

#!/usr/bin/env bash
# The tray's resident memory as a user leaves it: the program alone (not its
# web helper), RSS and PSS from /proc/PID/smaps_rollup,
#   - at rest 70 s after its start, the popover never opened;
#   - a minute after one opening and closing of the popover;
#   - a minute after five more;
# and the time from the tray's click to the popover's window on screen, for
# the first opening and the later ones. The cinema window the first start
# shows is closed first, as a user who wants the tray alone does.
# Runs in a private session (Xvfb, its own D-Bus, the tests' stand-in tray)
# with a fresh home; the program is the build's, or the one given (an
# installed bundle's bin/vesk).
# Usage: bench/app/tray-memory.sh [PROGRAM] [REST-SECONDS] [AFTER-SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../../build/src/app/vesk}")"
rest="${2:-70}"
after="${3:-60}"
if [ -z "${VESK_BENCH_SESSION:-}" ]; then
    export VESK_BENCH_SESSION=1
    exec "$here/../../tools/test-session.sh" "$0" "$program" "$rest" "$after"
fi

work="$(mktemp -d)"
pid=""
tray_host=""
trap 'kill $pid $tray_host 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/close-window" "$here/close-window.c" -lX11
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
now() { date +%s.%N; }
calc() { echo "$1" | bc -l; }
field_kb() {  # FIELD FILE: one field of a /proc file of the program, in kB
    awk -v f="$1:" '$1 == f {print $2; exit}' "/proc/$pid/$2"
}
mb() { printf '%.1f' "$(calc "$1 / 1024")"; }
memory() {  # "RSS / PSS MB" now
    echo "$(mb "$(field_kb Rss smaps_rollup)") / $(mb "$(field_kb Pss smaps_rollup)")"
}

# A shown window of the program's own process named "Vesk" (the popover),
# or of another (the web helper's cinema window).
shown_window() {  # mine|other
    local id owner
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
    for _ in $(seq 1 3000); do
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
    dbus-send --session --type=method_call --dest="org.kde.StatusNotifierItem-$pid-1" \
        /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:1200 int32:1010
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
"$fake_tray" >"$work/tray.log" 2>&1 &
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
    "$work/close-window" "$(shown_window other)"
    wait_for other gone || true
fi

sleep "$(calc "$rest - ($(now) - $start)")"
at_rest=$(memory)
first=$(opening_ms)
closing
sleep "$after"
after_one=$(memory)
later=()
for _ in 1 2 3 4 5; do
    later+=("$(opening_ms)")
    closing
done
sleep "$after"
after_six=$(memory)

echo "program: $program"
echo "load: $(uptime)"
echo "memory of the program alone, RSS / PSS in MB"
printf '%-44s %s\n' "at rest, ${rest} s after the start:" "$at_rest"
printf '%-44s %s\n' "${after} s after the first opening:" "$after_one"
printf '%-44s %s\n' "${after} s after five more openings:" "$after_six"
printf '%-44s %s ms\n' "first opening (click to window on screen):" "$first"
printf '%-44s %s ms\n' "later openings:" "${later[*]}"

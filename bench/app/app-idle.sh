#!/usr/bin/env bash
# Measures the program as a user meets it: the time from its start to its
# window (and to its tray item, where the build has one), then, with its
# window closed, what it costs while nobody uses it: CPU time and resident
# memory over a minute, of the program and of the helper processes it
# started. Runs in a private session (Xvfb, its own D-Bus) with a fresh home.
# Usage: bench/app/app-idle.sh [PROGRAM] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../../build/src/app/vesk}")"
seconds="${2:-60}"
if [ -z "${VESK_BENCH_SESSION:-}" ]; then
    export VESK_BENCH_SESSION=1
    exec "$here/../../tools/test-session.sh" "$0" "$program" "$seconds"
fi

work="$(mktemp -d)"
tray_host=""
trap 'kill "$pid" $tray_host 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/close-window" "$here/close-window.c" -lX11
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
tick=$(getconf CLK_TCK)
now() { date +%s.%N; }
# The program and every process it started (the web engine's helpers).
tree() {
    local p=$1
    echo "$p"
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do tree "$c"; done
}
cpu_ticks() {  # utime + stime of the given processes
    local sum=0
    for p in "$@"; do
        read -r -a f <"/proc/$p/stat" 2>/dev/null || continue
        # Fields after the command name, which may hold spaces.
        local rest="${f[*]}"; rest="${rest##*) }"; read -r -a g <<<"$rest"
        sum=$((sum + g[11] + g[12]))
    done
    echo "$sum"
}
rss_kb() {  # resident memory of one process
    awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0
}
tree_rss_kb() {
    local sum=0
    for p in "$@"; do sum=$((sum + $(rss_kb "$p"))); done
    echo "$sum"
}

# Xvfb has no tray: the stand-in tray of the tests, when built, plays the
# desktop's, so that the program's item is registered and shown.
fake_tray="$(dirname "$program")/../../tests/support/vesk-fake-tray"
if [ -x "$fake_tray" ]; then
    "$fake_tray" >"$work/tray.log" 2>&1 &
    tray_host=$!
    sleep 0.5
fi

start=$(now)
"$program" >"$work/out.log" 2>&1 &
pid=$!
window=""
tray=""
for _ in $(seq 1 3000); do
    if [ -z "$window" ]; then
        window=$(xwininfo -root -tree 2>/dev/null | awk '/"Vesk/ && !/has no name/ {print $1; exit}')
        [ -n "$window" ] && window_at=$(now)
    fi
    # The stand-in tray names an item once it has read and drawn its icon.
    if [ -z "$tray" ] && [ -n "$tray_host" ] && grep -q "^vesk-fake-tray: item" "$work/tray.log"; then
        tray=1
        tray_at=$(now)
    fi
    [ -n "$window" ] && [ -n "$tray" ] && break
    [ -n "$window" ] && [ "$(echo "$(now) - $window_at > 5" | bc)" = 1 ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended:"; cat "$work/out.log"; exit 1; }
    sleep 0.01
done
[ -n "$window" ] && printf 'start to window: %.3f s\n' "$(echo "$window_at - $start" | bc)" ||
    echo "start to window: no window within 30 s"
[ -n "$tray" ] && printf 'start to tray item: %.3f s\n' "$(echo "$tray_at - $start" | bc)" ||
    echo "start to tray item: none shown (without tests/support/vesk-fake-tray there is no tray)"

# The window closed, the program settles, then a quiet minute is measured.
[ -n "$window" ] && "$work/close-window" "$window"
sleep 5
mapfile -t helpers < <(tree "$pid" | tail -n +2)
main_before=$(cpu_ticks "$pid")
helpers_before=$(cpu_ticks "${helpers[@]}")
t0=$(now)
peak_main=0
peak_tree=0
for _ in $(seq 1 "$seconds"); do
    sleep 1
    m=$(rss_kb "$pid"); t=$(tree_rss_kb "$pid" "${helpers[@]}")
    [ "$m" -gt "$peak_main" ] && peak_main=$m
    [ "$t" -gt "$peak_tree" ] && peak_tree=$t
done
main_after=$(cpu_ticks "$pid")
helpers_after=$(cpu_ticks "${helpers[@]}")
t1=$(now)
before=$((main_before + helpers_before))
after=$((main_after + helpers_after))
windows=$(xwininfo -root -tree 2>/dev/null | grep -c '"Vesk' || true)
echo "idle for $(printf '%.0f' "$(echo "$t1 - $t0" | bc)") s, windows still shown: $windows"
printf 'CPU time: %.3f s = %.3f %% of one core\n' \
    "$(echo "($after - $before) / $tick" | bc -l)" \
    "$(echo "($after - $before) / $tick / ($t1 - $t0) * 100" | bc -l)"
printf 'of it the program: %.3f %%, its helpers: %.3f %%\n' \
    "$(echo "($main_after - $main_before) / $tick / ($t1 - $t0) * 100" | bc -l)" \
    "$(echo "($helpers_after - $helpers_before) / $tick / ($t1 - $t0) * 100" | bc -l)"
echo "resident memory, program: $((peak_main / 1024)) MB (peak), with its helpers: $((peak_tree / 1024)) MB"
echo "helper processes: ${#helpers[@]} ($(for h in "${helpers[@]}"; do tr '\0' ' ' <"/proc/$h/cmdline" | awk '{for (i = 1; i <= NF; i++) if ($i ~ /^--type=/) printf "%s ", substr($i, 8)}'; done))"

#!/usr/bin/env bash
# Measures the program as a user meets it, side by side in one run:
#   - from its start to its tray item and to its cinema window;
#   - CPU and memory (resident and proportional) with the cinema open, ten
#     seconds after it closes, and over a quiet stretch with no window;
#   - the program's resident memory before and after ten openings and
#     closings of the cinema, and whether a web helper outlives its window.
# The program's figures are its own process alone. The helper is a child
# whose executable is named vesk-web, counted with its own children (the web
# engine's processes); a build whose web engine runs inside the program has
# no helper, and its web engine's processes show as the program's other
# children. Runs in a private session (Xvfb, its own D-Bus) with a fresh home.
# Usage: bench/app/app-idle.sh [PROGRAM] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../../build/src/app/vesk}")"
seconds="${2:-60}"
if [ -z "${VESK_BENCH_SESSION:-}" ]; then
    export VESK_BENCH_SESSION=1
    exec "$here/../../tools/test-session.sh" "$0" "$program" "$seconds"
fi

helper_name=vesk-web
settle=10   # seconds after a window closes before the figures are taken
cycles=10

work="$(mktemp -d)"
pid=""
tray_host=""
trap 'kill $pid $tray_host 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/close-window" "$here/close-window.c" -lX11
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
tick=$(getconf CLK_TCK)
now() { date +%s.%N; }
calc() { echo "$1" | bc -l; }

# ---- processes ----

descendants() {  # every process below the given one
    local c
    for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$c"
        descendants "$c"
    done
}
helpers() {  # the helper processes among the program's descendants
    local p
    for p in $(descendants "$pid"); do
        [ "$(cat /proc/"$p"/comm 2>/dev/null)" = "$helper_name" ] && echo "$p"
    done
    return 0
}
helper_tree() {  # the helpers with their own children
    local h
    for h in $(helpers); do
        echo "$h"
        descendants "$h"
    done
}
others() {  # the program's descendants outside a helper
    local all mine p
    all=$(descendants "$pid")
    mine=" $(helper_tree | tr '\n' ' ') "
    for p in $all; do
        [[ "$mine" == *" $p "* ]] || echo "$p"
    done
}

# ---- figures of a set of processes ----

cpu_ticks() {  # utime + stime, dead threads included
    local sum=0 p f rest g
    for p in "$@"; do
        read -r -a f <"/proc/$p/stat" 2>/dev/null || continue
        # The fields after the command name, which may hold spaces.
        rest="${f[*]}"; rest="${rest##*) }"; read -r -a g <<<"$rest"
        sum=$((sum + g[11] + g[12]))
    done
    echo "$sum"
}
thread_switches() {  # "TID COUNT" per thread: how often each thread woke
    local p t
    for p in "$@"; do
        for t in /proc/"$p"/task/*; do
            awk -v t="${t##*/}" '/ctxt_switches:/ {n += $2} END {if (NR) print t, n}' \
                "$t/status" 2>/dev/null || true
        done
    done
}
switches_since() {  # FILE PIDS...: wake-ups since the counts in FILE
    # Threads that ended in between are not counted; threads that came are,
    # from their start.
    local file=$1
    shift
    thread_switches "$@" | awk 'NR == FNR {was[$1] = $2; next} {sum += $2 - ($1 in was ? was[$1] : 0)}
        END {print sum + 0}' "$file" -
}
kb_of() {  # FIELD FILE-NAME PIDS...: the sum of one field in kB
    local field=$1 file=$2 sum=0 p v
    shift 2
    for p in "$@"; do
        v=$(awk -v f="$field:" '$1 == f {print $2; exit}' "/proc/$p/$file" 2>/dev/null || true)
        sum=$((sum + ${v:-0}))
    done
    echo "$sum"
}
rss_kb() { kb_of VmRSS status "$@"; }
pss_kb() { kb_of Pss smaps_rollup "$@"; }
mb() { printf '%.1f' "$(calc "$1 / 1024")"; }

# ---- the table ----

declare -A cell known
row_names=()
put() {  # ROW COLUMN TEXT
    [ -n "${known["$1"]:-}" ] || { known["$1"]=1; row_names+=("$1"); }
    cell["$1|$2"]=$3
}
column_of() { echo "${cell["$1|$2"]:--}"; }

# Memory of the three groups now, under a row's name.
memory_row() {  # ROW
    local h o
    mapfile -t h < <(helper_tree)
    mapfile -t o < <(others)
    put "$1" program "$(mb "$(rss_kb "$pid")") / $(mb "$(pss_kb "$pid")")"
    if [ ${#h[@]} -gt 0 ]; then
        put "$1" helper "$(mb "$(rss_kb "${h[@]}")") / $(mb "$(pss_kb "${h[@]}")")"
    else
        put "$1" helper "absent"
    fi
    [ ${#o[@]} -gt 0 ] && put "$1" others "$(mb "$(rss_kb "${o[@]}")") / $(mb "$(pss_kb "${o[@]}")")"
    return 0
}

# CPU share and wake-ups of the three groups over the given seconds.
cpu_rows() {  # ROW-PREFIX SECONDS
    local h o t0 t1 p0 p1 h0 h1 o0 o1 w1 span
    mapfile -t h < <(helper_tree)
    mapfile -t o < <(others)
    t0=$(now)
    p0=$(cpu_ticks "$pid"); h0=$(cpu_ticks "${h[@]}"); o0=$(cpu_ticks "${o[@]}")
    thread_switches "$pid" >"$work/switches"
    sleep "$2"
    p1=$(cpu_ticks "$pid"); h1=$(cpu_ticks "${h[@]}"); o1=$(cpu_ticks "${o[@]}")
    w1=$(switches_since "$work/switches" "$pid")
    t1=$(now)
    span=$(calc "$t1 - $t0")
    pct() { printf '%.3f %%' "$(calc "($2 - $1) / $tick / $span * 100")"; }
    put "$1 CPU" program "$(pct "$p0" "$p1")"
    if [ ${#h[@]} -gt 0 ]; then put "$1 CPU" helper "$(pct "$h0" "$h1")"; else put "$1 CPU" helper "absent"; fi
    [ ${#o[@]} -gt 0 ] && put "$1 CPU" others "$(pct "$o0" "$o1")"
    put "$1 wake-ups" program "$(printf '%.1f /s' "$(calc "$w1 / $span")")"
    return 0
}

# ---- windows ----

# The cinema window: a shown top-level window named "Vesk...", of the web
# helper where the build has one (the tray's own popover, also named
# "Vesk", is then never taken for it), or nothing.
web_helper="$(dirname "$program")/vesk-web"
shown_window() {
    local id owner
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Vesk/ && !/has no name/ {print $1}'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        if [ -x "$web_helper" ]; then
            owner=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{print $NF}')
            [ "$owner" = "$pid" ] && continue
        fi
        echo "$id"
        return 0
    done
    return 0
}
wait_window() {  # up to 30 s; prints the window's id and the time it came
    local w
    for _ in $(seq 1 3000); do
        w=$(shown_window)
        [ -n "$w" ] && { echo "$w $(now)"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}
wait_no_window() {
    for _ in $(seq 1 1000); do
        [ -z "$(shown_window)" ] && return 0
        sleep 0.01
    done
    return 1
}

# ---- the run ----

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
window_at=""
tray_at=""
for _ in $(seq 1 3000); do
    if [ -z "$window" ]; then
        window=$(shown_window)
        [ -n "$window" ] && window_at=$(now)
    fi
    # The stand-in tray names an item once it has read and drawn its icon.
    if [ -z "$tray_at" ] && [ -n "$tray_host" ] && grep -q "^vesk-fake-tray: item" "$work/tray.log"; then
        tray_at=$(now)
    fi
    [ -n "$window" ] && { [ -n "$tray_at" ] || [ -z "$tray_host" ]; } && break
    [ -n "$window" ] && [ "$(calc "$(now) - $window_at > 5")" = 1 ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended:"; cat "$work/out.log"; exit 1; }
    sleep 0.01
done
if [ -n "$tray_at" ]; then
    put "start to tray icon" program "$(printf '%.3f s' "$(calc "$tray_at - $start")")"
elif [ -z "$tray_host" ]; then
    put "start to tray icon" program "no tray (tests/support/vesk-fake-tray not built)"
else
    put "start to tray icon" program "none within 30 s"
fi
if [ -z "$window" ]; then
    put "start to cinema window" program "none within 30 s"
    echo "no cinema window: nothing more to measure"
    exit 1
fi
put "start to cinema window" program "$(printf '%.3f s' "$(calc "$window_at - $start")")"

# The cinema open: its page has loaded and settled.
sleep 5
cpu_rows "cinema open, ${seconds} s:" "$seconds"
memory_row "cinema open: RSS / PSS MB"

"$work/close-window" "$window"
wait_no_window || true
sleep "$settle"
memory_row "${settle} s after close: RSS / PSS MB"
[ -n "$(helpers)" ] && put "${settle} s after close: helper left" helper "yes" ||
    put "${settle} s after close: helper left" helper "no"

cpu_rows "no window, ${seconds} s:" "$seconds"
memory_row "no window: RSS / PSS MB"

# Ten openings and closings; a second launch asks the running program to
# show its window again and ends.
before=$(rss_kb "$pid")
done_cycles=0
for _ in $(seq 1 "$cycles"); do
    "$program" >>"$work/again.log" 2>&1 || true
    read -r w _ < <(wait_window) || break
    sleep 2
    "$work/close-window" "$w"
    wait_no_window || break
    done_cycles=$((done_cycles + 1))
done
sleep "$settle"
after=$(rss_kb "$pid")
put "program RSS before -> after ${done_cycles} open/close cycles" program \
    "$(mb "$before") -> $(mb "$after") MB ($(printf '%+.1f' "$(calc "($after - $before) / 1024")") MB)"
[ -n "$(helpers)" ] && put "${settle} s after the last close: helper left" helper "yes" ||
    put "${settle} s after the last close: helper left" helper "no"

# ---- the report ----

echo "program: $program"
echo "load: $(uptime)"
echo "CPU in % of one core; memory in MB (resident / proportional)"
printf '%-56s | %-32s | %-30s | %s\n' "" "program (vesk alone)" "helper ($helper_name + children)" \
    "other children (web engine in the program)"
printf '%s\n' "$(printf '%.0s-' $(seq 1 150))"
for r in "${row_names[@]}"; do
    printf '%-56s | %-32s | %-30s | %s\n' "$r" "$(column_of "$r" program)" \
        "$(column_of "$r" helper)" "$(column_of "$r" others)"
done

#!/usr/bin/env bash
# A changed source to its test program, timed as a developer meets it: the
# build folder kept, the compiler cache on. For each source, RUNS times: the
# source touched (its compile is answered by the cache), then the test
# program that covers it built; then once with a changed line (a new
# constant at its end, which compiles), and the source put back.
#
#   [JOBS=N] bench/edit-loop.sh [BUILD] [RUNS] [SOURCE=PROGRAM ...]
#
# JOBS: how many steps ninja runs at once (the cores, as `make` builds;
# ninja left to itself runs two more, and a machine shared with other work
# wants fewer);
# BUILD: the build folder (build/ by default, as `make test` leaves it);
# RUNS: touches per source (3); SOURCE=PROGRAM: the pairs to time (by
# default one kit, one application and one service source). A source may be
# named by its file name alone when only one file has that name.
#
# Each timing is followed by the steps ninja ran, longest first, from its
# log (a step with several outputs is named by one of them). The machine's load (uptime) is printed before and after: figures
# taken at a load above a few cores' worth say more about the machine than
# about the build.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
jobs=${JOBS:-$(nproc)}
shift $(($# < 2 ? $# : 2))
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(Calendar.cpp=kit_tests ExitCheck.cpp=app_connection_tests CoreSchema.cpp=tunnel_tests)
fi

if [ ! -f "$build/build.ninja" ]; then
  echo "no build in $build: run make build (or make test) first" >&2
  exit 1
fi
build=$(cd "$build" && pwd)

# The source of a pair, as a path under the source folder.
find_source() {
  local name=$1
  if [ -f "$root/$name" ]; then
    echo "$name"
    return
  fi
  local found
  found=$(git -C "$root" ls-files -- "src/*/$name" "src/**/$name")
  if [ "$(printf '%s\n' "$found" | grep -c .)" -ne 1 ]; then
    echo "$name names $(printf '%s\n' "$found" | grep -c .) sources; give its path" >&2
    exit 1
  fi
  echo "$found"
}

now() { date +%s.%N; }

# Builds PROGRAM, prints the wall time and then ninja's steps, longest first.
timed_build() {
  local program=$1 label=$2
  local logged start end
  logged=$(wc -l <"$build/.ninja_log")
  start=$(now)
  if ! ninja -C "$build" -j "$jobs" "$program" >"$work/ninja.out" 2>&1; then
    cat "$work/ninja.out" >&2
    exit 1
  fi
  end=$(now)
  printf '  %-14s %6.2f s, %d steps\n' "$label" "$(echo "$end - $start" | bc)" \
    "$(tail -n +$((logged + 1)) "$build/.ninja_log" | wc -l)"
  tail -n +$((logged + 1)) "$build/.ninja_log" |
    awk -v build="$build/" '!seen[$1 " " $2]++ { sub(build, "", $4); printf "    %6.2f s  %s\n", ($2 - $1) / 1000, $4 }' |
    sort -rn | head -n 6
}

work=$(mktemp -d)
edited=
# Puts the changed source back (its content; its time is now, so that the
# build compiles it again, an answer of the cache).
restore() {
  if [ -n "$edited" ]; then
    cat "$work/original" >"$root/$edited"
    edited=
  fi
}
trap 'restore; rm -rf "$work"' EXIT

echo "load before: $(uptime)"
echo "processor: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $jobs jobs"
for pair in "${pairs[@]}"; do
  source=$(find_source "${pair%%=*}")
  program=${pair#*=}
  echo "$source -> $program"
  # Up to date first, so that only the change is timed.
  ninja -C "$build" -j "$jobs" "$program" >/dev/null
  for run in $(seq "$runs"); do
    touch "$root/$source"
    timed_build "$program" "touched ($run)"
  done
  cp "$root/$source" "$work/original"
  edited=$source
  printf '\nnamespace {\n[[maybe_unused]] constexpr long long editLoopMark = %s;\n}\n' \
    "$(date +%s%N)" >>"$root/$source"
  timed_build "$program" "a changed line"
  restore
  ninja -C "$build" -j "$jobs" "$program" >/dev/null
done
echo "load after: $(uptime)"

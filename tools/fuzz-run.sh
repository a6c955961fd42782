#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz (or only the NAMEs given) for SECONDS
# each, PARALLEL at a time: fuzz-run.sh SECONDS PARALLEL [NAME...].
# FUZZ_TIMEOUT is the seconds one input may take; libFuzzer measures it on the
# wall clock, so on a machine busy with other work raise it, or a starved but
# sound input is reported as a hang.
# Inputs that crash, leak or time out are left in the target's corpus folder
# (tests/fuzz/corpus/NAME/), where the replay tests of `make test` pick them
# up; new interesting inputs go to build-fuzz/found/NAME and are not kept.
# Prints one line per target: runs, peak memory and the verdict.
set -uo pipefail
seconds=${1:-60}
parallel=${2:-4}
shift 2 2>/dev/null || shift $#
timeout=${FUZZ_TIMEOUT:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 0 ]; then
    targets=()
    for name in "$@"; do targets+=("$root/build-fuzz/tests/fuzz/$name"); done
else
    targets=("$root"/build-fuzz/tests/fuzz/*Fuzz)
fi
[ -x "${targets[0]}" ] || { echo "no fuzz targets: run make fuzz first" >&2; exit 2; }
logs="$root/build-fuzz/fuzz-logs"
mkdir -p "$logs"

run_one() {
    local target=$1 name
    name=$(basename "$target")
    mkdir -p "$root/build-fuzz/found/$name" "$root/tests/fuzz/corpus/$name"
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$timeout" -print_final_stats=1 \
        -artifact_prefix="$root/tests/fuzz/corpus/$name/" \
        "$root/build-fuzz/found/$name" "$root/tests/fuzz/corpus/$name" >"$logs/$name.log" 2>&1
}
export -f run_one
export root seconds logs timeout

printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {}

failed=0
printf '%-26s %12s %10s  %s\n' target runs peak_rss verdict
for target in "${targets[@]}"; do
    name=$(basename "$target")
    log="$logs/$name.log"
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    verdict=clean
    if grep -q -E '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|Test unit written' "$log"; then
        verdict="FAILED (input kept in tests/fuzz/corpus/$name/, log $log)"
        failed=1
    fi
    printf '%-26s %12s %8s MB  %s\n' "$name" "${runs:-?}" "${rss:-?}" "$verdict"
done
exit $failed

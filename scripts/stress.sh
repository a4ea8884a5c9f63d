#!/usr/bin/env bash
# Runs the whole suite again and again under each preset with a CPU load beside it, to find
# tests that pass only on an idle machine (not part of CI: it takes long).
#
#   scripts/stress.sh [RUNS] [PRESET...]   default: 20 runs of default, asan and tsan
#
# STRESS_CPUS sets the load (stress-ng --cpu N, default a quarter of the processors: other
# builds may share the machine); CTEST_JOBS the suite's parallelism (default 6). Every other
# run is in a French locale and another time zone, so that nothing depends on either.
# Failing runs keep their ctest output in build/stress/<preset>-<run>.log; the end prints,
# per preset, the runs that failed and how often each test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20}"
shift || true
presets=("$@")
(( ${#presets[@]} > 0 )) || presets=(default asan tsan)
cpus="${STRESS_CPUS:-$(( $(nproc) / 4 > 0 ? $(nproc) / 4 : 1 ))}"
jobs="${CTEST_JOBS:-6}"

scripts/setup.sh --stress
mkdir -p build/stress
for preset in "${presets[@]}"; do scripts/build.sh "$preset" >/dev/null; done

stress-ng --cpu "$cpus" --timeout 0 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT

declare -A environment=([0]="LC_ALL=C.UTF-8 TZ=Europe/Berlin" [1]="LC_ALL=fr_FR.UTF-8 TZ=America/St_Johns")
summary=()
for preset in "${presets[@]}"; do
  failedRuns=0
  declare -A failures=()
  for (( run = 1; run <= runs; run++ )); do
    log="build/stress/$preset-$run.log"
    # shellcheck disable=SC2086
    if env ${environment[$(( run % 2 ))]} ctest --preset "$preset" -j "$jobs" >"$log" 2>&1; then
      rm -f "$log"
      continue
    fi
    failedRuns=$(( failedRuns + 1 ))
    while read -r test; do
      failures[$test]=$(( ${failures[$test]:-0} + 1 ))
    done < <(sed -n 's/^\[  FAILED  \] \([A-Za-z_][^ ,]*\).*/\1/p; s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$log" | sort -u)
    echo "$preset run $run failed: $log"
  done
  line="$preset: $failedRuns of $runs runs failed"
  for test in "${!failures[@]}"; do line+="; $test ${failures[$test]}x"; done
  summary+=("$line")
  unset failures
done
echo "=== with stress-ng --cpu $cpus beside the suite (ctest -j $jobs):"
printf '%s\n' "${summary[@]}"

#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the
# libraries they call instrumented) and runs each for the seconds given (default 20),
# FUZZ_JOBS at a time (default 4). Each starts from its seeds in fuzz/corpus/<harness> and
# its dictionary fuzz/dict/<name>.dict; new inputs go to build/fuzz/corpus/<harness>, logs
# to build/fuzz/logs, crashes to build/fuzz/artifacts. Fails when a harness fails.
#
#   scripts/fuzz.sh [SECONDS]   fuzz every harness
#   scripts/fuzz.sh --seeds     write the seed corpora again with the project's writers
set -euo pipefail
cd "$(dirname "$0")/.."
harnesses=(zip_reader zip_roundtrip manifest package ptx workspace attrcontainer attr_values icon)
declare -A dictionary=([zip_reader]=zip [package]=package [manifest]=manifest [workspace]=workspace
                       [attrcontainer]=attrcontainer [attr_values]=attr_values [icon]=icon)

cmake --preset fuzz >/dev/null
if [[ "${1:-}" == "--seeds" ]]; then
  cmake --build --preset fuzz --target fuzz_corpusgen
  build/fuzz/bin/fuzz_corpusgen "$PWD"
  exit 0
fi
seconds="${1:-20}"
jobs="${FUZZ_JOBS:-4}"
cmake --build --preset fuzz --target "${harnesses[@]/#/fuzz_}"

# The harnesses that read files write them in a private folder, in memory where there is one.
scratch=$(mktemp -d "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/yvfuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/logs build/fuzz/artifacts

run() {
  local harness=$1 work="build/fuzz/corpus/$1" options=() seeds=()
  mkdir -p "$work"
  [[ -n "${dictionary[$harness]:-}" ]] && options+=("-dict=fuzz/dict/${dictionary[$harness]}.dict")
  [[ -d "fuzz/corpus/$harness" ]] && seeds+=("fuzz/corpus/$harness")
  TMPDIR="$scratch" "build/fuzz/bin/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$harness-" "${options[@]}" \
    "$work" "${seeds[@]}" >"build/fuzz/logs/$harness.log" 2>&1
}

declare -A pids=()
failed=()
finish() {  # waits for one harness, notes whether it failed
  local pid status=0
  wait -n -p pid || status=$?
  local harness=${pids[$pid]}
  unset "pids[$pid]"
  if (( status != 0 )); then failed+=("$harness"); fi
  echo "=== fuzz_$harness: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "build/fuzz/logs/$harness.log" || echo "exit $status")"
}
for harness in "${harnesses[@]}"; do
  (( ${#pids[@]} < jobs )) || finish
  run "$harness" &
  pids[$!]=$harness
done
while (( ${#pids[@]} > 0 )); do finish; done

if (( ${#failed[@]} > 0 )); then
  for harness in "${failed[@]}"; do
    echo "--- fuzz_$harness failed; the end of build/fuzz/logs/$harness.log:"
    tail -n 40 "build/fuzz/logs/$harness.log"
  done
  exit 1
fi

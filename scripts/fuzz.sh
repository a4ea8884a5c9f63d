#!/usr/bin/env bash
# Builds the ZIP libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for its share of a bounded time: 60 s in all,
# or the seconds given, split between the reader harness and the writer-to-reader round
# trip. New inputs go to build/fuzz/corpus/<harness>; the seed corpora in fuzz/corpus
# stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
harnesses=(zip_reader zip_roundtrip)
share=$(( seconds / ${#harnesses[@]} ))
(( share > 0 )) || share=1
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${harnesses[@]/#/fuzz_}" -j6
for harness in "${harnesses[@]}"; do
  work="build/fuzz/corpus/$harness"
  mkdir -p "$work"
  seeds=()
  [[ -d "fuzz/corpus/$harness" ]] && seeds=("fuzz/corpus/$harness")
  echo "=== fuzz_$harness for $share s"
  "build/fuzz/bin/fuzz_$harness" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 "$work" "${seeds[@]}"
done

#!/usr/bin/env bash
# Builds the ZIP reader's libFuzzer harness with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time: 60 s, or the seconds given.
# New inputs go to build/fuzz/corpus; the seed corpus in fuzz/corpus stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_zip_reader -j6
work=build/fuzz/corpus/zip_reader
mkdir -p "$work"
build/fuzz/bin/fuzz_zip_reader -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 "$work" fuzz/corpus/zip_reader

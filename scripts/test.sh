#!/usr/bin/env bash
# Builds a preset and runs its test suite (default: "default"). Extra arguments go to ctest,
# e.g. scripts/test.sh default -L zip
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
scripts/build.sh "$preset"
# Time-stamp tests must not pass by accident in UTC.
export TZ="${TZ:-Europe/Berlin}"
ctest --preset "$preset" "$@"

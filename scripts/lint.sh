#!/usr/bin/env bash
# Style and static checks of what changed: clang-format on the changed lines of the changed
# C/C++ files, clang-tidy (.clang-tidy, with the default build's compile_commands.json) on
# the changed sources. Fails on any finding.
#
#   scripts/lint.sh [--fix] [BASE]
#
# BASE is the revision to compare with (the working tree, so uncommitted changes count). By
# default: the merge-base with origin/main (or, without a remote, the local main) when it is
# not HEAD itself, i.e. on a branch; else HEAD~1 (main in CI's clone: what the last commit
# or merge brought). With no such revision there is nothing to check. --fix rewrites the changed lines with
# clang-format instead of failing on them (clang-tidy findings are left to fix by hand).
# LINT_JOBS sets the parallel jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
jobs="${LINT_JOBS:-6}"
FORMAT="$(command -v clang-format-14 || command -v clang-format)"
TIDY="$(command -v clang-tidy-14 || command -v clang-tidy)"

default_base() {
  local main mb
  for main in origin/main main; do
    git rev-parse -q --verify "$main" >/dev/null || continue
    mb="$(git merge-base HEAD "$main")"
    if [ "$mb" != "$(git rev-parse HEAD)" ]; then
      echo "$mb"
      return
    fi
    break
  done
  git rev-parse -q --verify HEAD~1 || true
}
base="${1:-$(default_base)}"
if [ -z "$base" ]; then
  echo "lint: no base revision (no origin/main, no HEAD~1): nothing to check"
  exit 0
fi

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' '*.c' | grep -v '^build/' || true)
echo "lint: ${#files[@]} changed C/C++ files against $(git rev-parse --short "$base")"
[ ${#files[@]} -eq 0 ] && exit 0

# clang-format, on the lines that changed (the rest of a file keeps the form it has).
export FORMAT base fix
format_one() {
  local f="$1" ranges=()
  while read -r start count; do
    [ "${count:-1}" -eq 0 ] && continue
    ranges+=("--lines=$start:$((start + ${count:-1} - 1))")
  done < <(git diff -U0 "$base" -- "$f" | sed -n 's/^@@ -[0-9,]* +\([0-9]*\),\{0,1\}\([0-9]*\) @@.*/\1 \2/p')
  [ ${#ranges[@]} -eq 0 ] && return 0
  if [ "$fix" -eq 1 ]; then
    "$FORMAT" -i "${ranges[@]}" "$f"
  else
    "$FORMAT" --dry-run -Werror "${ranges[@]}" "$f"
  fi
}
export -f format_one
format_rc=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c 'format_one "$1"' _ {} || format_rc=1
if [ $format_rc -ne 0 ]; then
  echo "lint: clang-format would change the lines above (scripts/lint.sh --fix rewrites them)"
fi

# clang-tidy, on the changed sources of the default build and on the source of each
# changed header (same name, .cpp). The build's compile commands lose the flags clang does
# not know.
db=build/default/compile_commands.json
[ -f "$db" ] || cmake --preset default >/dev/null
# Apps in the tree see the public headers through the staged SDK folder (a copy the build
# makes): stage it, so a clone that was never built lints them too.
cmake --build build/default --target yv_app_sdk_headers >/dev/null
mkdir -p build/default/lint
sed 's/ -fno-gnu-unique//g' "$db" > build/default/lint/compile_commands.json
sources=()
for f in "${files[@]}"; do
  case "$f" in
    *.h) f="${f%.h}.cpp" ;;
  esac
  [ -f "$f" ] && grep -q "\"file\": \"$PWD/$f\"" build/default/lint/compile_commands.json && sources+=("$f")
done
tidy_rc=0
if [ ${#sources[@]} -gt 0 ]; then
  echo "lint: clang-tidy on ${#sources[@]} sources"
  folders='(attributes|attrcontainer|apps|core|examples|framework|host|hostapp|include|platform|private_files|tests|views|workspace|zip)'
  printf '%s\n' "${sources[@]}" | sort -u | xargs -P "$jobs" -n 1 "$TIDY" -p build/default/lint --quiet \
    --warnings-as-errors='*' --header-filter="^$PWD/$folders/" 2>/dev/null || tidy_rc=1
  [ $tidy_rc -eq 0 ] || echo "lint: clang-tidy found the problems above"
fi
[ $format_rc -eq 0 ] && [ $tidy_rc -eq 0 ] && echo "lint: clean"
[ $format_rc -eq 0 ] && [ $tidy_rc -eq 0 ]

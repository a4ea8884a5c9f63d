#!/usr/bin/env bash
# The main job: builds everything and runs the stand-alone smoke program, which loads the
# interfaces library the way a host does and unloads it again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
build/default/bin/yvsmoke

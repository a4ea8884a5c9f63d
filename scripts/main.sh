#!/usr/bin/env bash
# The main job: builds everything, then uses the host stand-in as a user does: generates a
# sample scan, imports it into a workspace, installs and activates two example apps in
# yvhost (a home folder of its own under build/), runs their tasks, and ends with the
# paths of what it wrote and of the log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
bin="$PWD/build/default/bin"
apps="$PWD/build/default/examples/apps"
work="$PWD/build/default/main"
rm -rf "$work"
mkdir -p "$work"
yvhost() { "$bin/yvhost" --home "$work/home" "$@"; }

echo "== a sample scan: two scans of a room, 400 x 300 cells each"
"$bin/ptxgen" "$work/site.ptx" --columns 400 --rows 300 --color --scans 2
yvhost import "$work/site.ptx" -o "$work/site.yvws"
yvhost info "$work/site.yvws"
echo "== two example apps, installed and activated"
yvhost --yes apps install "$apps/scanstats/ScanStats.qpk"
yvhost --yes apps install "$apps/pointsummary/PointSummary.qpk"
yvhost apps list
yvhost tasks
echo "== their tasks, each in a new process of the host"
yvhost run ScanStats_Tasks:Count --workspace "$work/site.yvws"
yvhost run PointSummary_Tasks:Write --workspace "$work/site.yvws"
echo
points=$(sed -n 's/^ *points "\(.*\)"$/\1/p' "$work/site.yvws")
echo "workspace: $work/site.yvws (points: $work/$points)"
echo "summary:   $work/site.yvws.summary.txt"
echo "log:       $work/home/yvhost.log"

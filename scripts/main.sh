#!/usr/bin/env bash
# The main job: builds everything, then uses the host stand-in as a user does: generates a
# sample scan, imports it into a workspace, installs and activates three example apps in
# yvhost (a home folder of its own under build/), runs their tasks, renders the workspace's
# view with Sketcher's drawing in it and draws the "Apps" dialog, and ends with the paths
# of what it wrote and of the log.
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
echo "== three example apps, installed and activated"
yvhost --yes apps install "$apps/scanstats/ScanStats.qpk"
yvhost --yes apps install "$apps/pointsummary/PointSummary.qpk"
yvhost --yes apps install "$apps/Sketcher.qpk"
yvhost apps list
yvhost tasks
echo "== their tasks, each in a new process of the host"
yvhost run ScanStats_Tasks:Count --workspace "$work/site.yvws"
yvhost run PointSummary_Tasks:Write --workspace "$work/site.yvws"
echo "== the view, with what Sketcher draws in it (a cube on each scanner, a badge), and the Apps dialog"
yvhost render "$work/site.yvws" -o "$work/view.png" --size 800x500 --camera 2,-14,6:10.5,-4,1
yvhost dialog apps -o "$work/apps-dialog.png"
echo
points=$(sed -n 's/^ *points "\(.*\)"$/\1/p' "$work/site.yvws")
echo "workspace: $work/site.yvws (points: $work/$points)"
echo "summary:   $work/site.yvws.summary.txt"
echo "view:      $work/view.png"
echo "dialog:    $work/apps-dialog.png"
echo "log:       $work/home/yvhost.log"

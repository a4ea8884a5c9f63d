#!/usr/bin/env bash
# Installs every package the build, the tests and the tools need (Debian 12);
# `scripts/setup.sh --stress` also the CPU load that scripts/stress.sh runs beside the
# suite. Idempotent: packages already present are not fetched again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpugixml-dev libcli11-dev
  libegl-dev libopengl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libpng-dev libjpeg-dev libcairo2-dev libfreetype-dev fonts-dejavu-core
  libpango1.0-dev libfontconfig-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  zip unzip python3 tzdata bsdutils
  libxxhash-dev locales-all
)
if [ "${1:-}" = "--stress" ]; then
  PACKAGES+=(stress-ng)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing moxel need,
# when any of them is missing. Safe to run again: it only installs what is absent.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libsdl2-dev libcurl4-openssl-dev libcpp-httplib-dev
  # The desktop entry that cmake --install puts in place is checked with desktop-file-validate.
  desktop-file-utils
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # Test-time only: symbol generators, the benchmark peers, the fuzzing runtime.
  python3-segno libqrencode-dev qrencode zint libzxing-dev libzbar-dev clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null

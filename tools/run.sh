#!/usr/bin/env bash
# Builds moxel, installs it onto the local device root and starts the scanner on its
# default camera. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ -x build/tools/install/moxel-install ]; then
  build/tools/install/moxel-install
fi
if [ -x build/app/moxel ]; then
  exec build/app/moxel "$@"
fi
echo "The scanner program is not built yet; scanning the sample frames with moxel-scan instead:"
shopt -s nullglob
samples=(tools/samples/*.png)
if [ -x build/tools/scan/moxel-scan ] && [ ${#samples[@]} -gt 0 ]; then
  build/tools/scan/moxel-scan "${samples[@]}" || true
else
  echo "moxel-scan is not built yet either."
fi

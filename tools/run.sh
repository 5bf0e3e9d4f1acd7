#!/usr/bin/env bash
# Builds moxel, installs it onto the local device root and starts the scanner on its
# default camera. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "Building moxel (the log is build/build.log)..."
if ! cmake --build build -j "$(nproc)" >build/build.log 2>&1; then
  tail -n 40 build/build.log
  echo "The build failed; the whole log is build/build.log." >&2
  exit 1
fi

if [ -x build/tools/install/moxel-install ]; then
  build/tools/install/moxel-install
fi
cat <<'NOTE'
moxel starts with its splash, then the camera's picture and the menu (F1 and F2 are the
soft keys in the desktop window). Without a webcam the camera shows its synthetic scene:
cards with sample codes that slide into view; each is read once the picture rests.
Other cameras: MOXEL_CAMERA=v4l2:/dev/video0, file:VIDEO or frames:FOLDER (see README).
To decode image files directly:
  build/tools/scan/moxel-scan --item FILE...
NOTE
exec build/app/moxel "$@"

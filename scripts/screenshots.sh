#!/usr/bin/env bash
# Rewrites the pictures in docs/images: the tool is driven offscreen against
# the simulated sensor and each window is grabbed, in Chinese into docs/images
# and in English into docs/images/en (the English manual shows those).
# The views' pictures take a little over a minute per language, so that the
# stability verdict has a full window to judge.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${SENSORTOOL_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENSORTOOL_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" --target screenshots sensor-sim dialog_screenshots views_screenshots
export QT_QPA_PLATFORM=offscreen
for lang in zh en; do
  out="$here/docs/images"
  arg=()
  if [ "$lang" = en ]; then out="$out/en"; arg=(en); fi
  mkdir -p "$out"
  "$build_dir/tools/screenshots/screenshots" "$build_dir/tools/sensor-sim" "$out" "${arg[@]}"
  "$build_dir/tests/dialogs/dialog_screenshots" "$out" "${arg[@]}"
  "$build_dir/tests/views/views_screenshots" "$out" 75 "${arg[@]}"
done

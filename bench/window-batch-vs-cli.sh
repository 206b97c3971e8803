#!/usr/bin/env bash
# The window's batch against the command line on the same 200 songs of 3 to 5
# minutes (128 kbit/s lame files with digital silence at both ends): the
# window's `window_batch` against `vestrak-cli trim --auto --in-place`. Each
# run starts from fresh copies (hyperfine --prepare), with a warm cache.
#
#   bench/window-batch-vs-cli.sh BUILD_DIR WORK_DIR
set -euo pipefail
build="${1:?usage: window-batch-vs-cli.sh BUILD_DIR WORK_DIR}"
work="${2:?usage: window-batch-vs-cli.sh BUILD_DIR WORK_DIR}"
"$(dirname "$0")/make-songs.sh" "$work"
cli="$build/vestrak-cli"
window="$build/bench/window_batch"
hyperfine --warmup 1 --runs 6 \
  --prepare "rm -rf $work/run && cp -r $work/songs $work/run" \
  -n "cli trim --auto --in-place" "$cli trim --auto --in-place $work/run/*.mp3" \
  -n "window batch" "QT_QPA_PLATFORM=offscreen $window $work/run/*.mp3"

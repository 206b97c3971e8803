#!/usr/bin/env bash
# The command line's batches on 200 songs of 3 to 5 minutes (see
# make-songs.sh), warm cache, each run into an empty output folder:
#   cp -r of the songs (the floor) against trim --auto --output-dir;
#   trim --smart --output-dir with -j 1 against -j 2.
#
#   bench/batch-vs-cp.sh BUILD_DIR WORK_DIR
set -euo pipefail
build="${1:?usage: batch-vs-cp.sh BUILD_DIR WORK_DIR}"
work="${2:?usage: batch-vs-cp.sh BUILD_DIR WORK_DIR}"
"$(dirname "$0")/make-songs.sh" "$work"
cli="$build/vestrak-cli"
out="$work/batch-out"
songs="$work/songs"
hyperfine --warmup 2 --runs 10 --prepare "rm -rf $out" \
  -n "cp -r" "cp -r $songs $out" \
  -n "trim --auto --output-dir" "$cli trim --auto --output-dir $out $songs/*.mp3"
hyperfine --warmup 2 --runs 10 --prepare "rm -rf $out" \
  -n "trim --smart -j 1" "$cli trim --smart -j 1 --output-dir $out $songs/*.mp3" \
  -n "trim --smart -j 2" "$cli trim --smart -j 2 --output-dir $out $songs/*.mp3"
rm -rf "$out"

#!/usr/bin/env bash
# Saving, side by side with its floor and its peers, on a 7-minute and a
# 60-minute 128 kbit/s lame file, cutting 10 s at each end:
#   cp of the whole source (the floor), vestrak-cli trim -o, mp3splt and
#   ffmpeg -c copy doing the same cut; then vestrak-cli trim --in-place on
#   fresh copies cutting only the end and both ends, with vestrak-cli info
#   on the same file for comparison. The copies are synced first: a file
#   just written would make the truncate wait for its write-back, which a
#   user's files do not. An in-place save syncs the range it moved before it
#   cuts the file (so a crash cannot leave a short file whose frames never
#   reached the disk): the "both ends" figures include writing that range
#   to the disk, the "end only" ones move nothing and sync nothing.
#
#   bench/trim-vs-peers.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${2:-/tmp/vestrak-bench}"
cli="$build/vestrak-cli"
"$root/bench/make-long-files.sh" "$work"
cd "$work"
out="$work/out"
mkdir -p "$out"

for name in long-7min long-60min; do
  src="$work/$name.mp3"
  secs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$src" | cut -d. -f1)
  to=$((secs - 10))
  echo "== $name.mp3 ($(stat -c %s "$src") bytes, ${secs}s): new file, 10 s cut at each end"
  hyperfine --warmup 2 --runs 10 -N --export-markdown "$out/$name-new.md" \
    -n cp "cp $src $out/cp.mp3" \
    -n vestrak "$cli trim --overwrite --begin-time 10 --end-time 10 -o $out/vestrak.mp3 $src" \
    -n mp3splt "mp3splt -Q -f -d $out -o mp3splt $src 0.10 $((to / 60)).$((to % 60))" \
    -n ffmpeg "ffmpeg -v error -y -ss 10 -to $to -i $src -c copy $out/ffmpeg.mp3"

  echo "== $name.mp3: in place on fresh copies"
  hyperfine --warmup 2 --runs 10 --export-markdown "$out/$name-inplace.md" \
    -n info "$cli info $src" \
    --prepare "cp $src $out/inplace.mp3 && sync $out/inplace.mp3" \
    -n "in place, end only" "$cli trim --end-time 10 --in-place $out/inplace.mp3" \
    -n "in place, both ends" "$cli trim --begin-time 10 --end-time 10 --in-place $out/inplace.mp3"
done

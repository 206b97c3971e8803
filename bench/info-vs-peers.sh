#!/usr/bin/env bash
# Analysis, side by side with its floor and its peers, in one hyperfine run
# per file: a 7-minute 128 kbit/s lame file, the same with CRC words, and a
# 60-minute one.
#   cat FILE             touching every page once: the floor
#   vestrak-cli info     the whole analysis and its report
#   mp3check -e          frame walk with error checks
#   mp3val               frame walk and validation
#   ffprobe -count_packets   demuxes every packet
# Commands run without a shell (-N); hyperfine sends their output to
# /dev/null. The page cache is warm.
#
#   bench/info-vs-peers.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${2:-/tmp/vestrak-bench}"
cli="$build/vestrak-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
"$root/bench/make-long-files.sh" "$work"
out="$work/out"
mkdir -p "$out"

for name in long-7min long-7min-crc long-60min; do
  src="$work/$name.mp3"
  echo "== $name.mp3 ($(stat -c %s "$src") bytes)"
  hyperfine -N --warmup 3 --min-runs 20 --export-markdown "$out/$name-info.md" \
    -n cat "cat $src" \
    -n "vestrak-cli info" "$cli info $src" \
    -n "mp3check -e" "mp3check -e $src" \
    -n mp3val "mp3val $src" \
    -n "ffprobe -count_packets" \
    "ffprobe -v error -count_packets -show_entries stream=nb_read_packets $src"
done

#!/usr/bin/env bash
# The decoded silence proposal ("Smart") on a 7-minute lame file with 2 s of
# digital silence at each end:
#   decoded_silence_bench      the proposal alone (Google Benchmark)
#   vestrak-cli info --smart   the analysis, the report and the proposal
#   ffmpeg silencedetect       decodes the whole file to find the same silence
# in one hyperfine run. Commands run without a shell (-N); the page cache is
# warm.
#
#   bench/smart-vs-peers.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${2:-/tmp/vestrak-bench}"
cli="$build/vestrak-cli"
bench="$build/bench/decoded_silence_bench"
[ -x "$cli" ] && [ -x "$bench" ] || { echo "no $cli or $bench: build first" >&2; exit 1; }
"$root/bench/make-long-files.sh" "$work"
src="$work/long-7min-quiet-ends.mp3"
out="$work/out"
mkdir -p "$out"

echo "== the proposal alone"
"$bench" "$src"

echo "== vestrak-cli info --smart and ffmpeg silencedetect on $(basename "$src")"
hyperfine -N --warmup 3 --min-runs 10 --export-markdown "$out/smart-vs-ffmpeg.md" \
  -n "vestrak-cli info --smart" "$cli info --smart $src" \
  -n "vestrak-cli info" "$cli info $src" \
  -n "ffmpeg silencedetect" "ffmpeg -i $src -af silencedetect=n=-60dB:d=0.5 -f null -"

#!/usr/bin/env bash
# Makes the long 128 kbit/s lame files the peer benchmarks run on, in DIR:
#   long-7min.mp3   7 minutes (about 16000 frames)
#   long-60min.mp3  63 minutes (the 7-minute stream nine times over)
#   long-7min-crc.mp3  7 minutes with CRC words
#   long-7min-vbr.mp3  7 minutes of lame -V 2, with its Xing/LAME frame
#   long-7min-quiet-ends.mp3  7 minutes whose first and last 2 s are digital
#                             silence (with lame's Info frame)
# Files already there are kept, so several benchmarks can share them.
set -euo pipefail
dir="${1:?usage: make-long-files.sh DIR}"
mkdir -p "$dir"
cd "$dir"
if [ ! -f source-7min.wav ]; then
  # Pink noise with a slow tone on top: something an encoder has to work on.
  ffmpeg -v error -y -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=420:sample_rate=44100" \
    -f lavfi -i "sine=frequency=330:duration=420:sample_rate=44100" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a pcm_s16le source-7min.wav
fi
# -t: no Info frame, so the 60-minute file is a plain concatenation.
[ -f long-7min.mp3 ] || lame --quiet -t -b 128 source-7min.wav long-7min.mp3
[ -f long-7min-crc.mp3 ] || lame --quiet -t -p -b 128 source-7min.wav long-7min-crc.mp3
[ -f long-7min-vbr.mp3 ] || lame --quiet -V 2 source-7min.wav long-7min-vbr.mp3
if [ ! -f long-7min-quiet-ends.mp3 ]; then
  ffmpeg -v error -y -i source-7min.wav -af "atrim=0:416,adelay=2s:all=1,apad=pad_dur=2" \
    -c:a pcm_s16le source-7min-quiet-ends.wav
  lame --quiet -b 128 source-7min-quiet-ends.wav long-7min-quiet-ends.mp3
fi
if [ ! -f long-60min.mp3 ]; then
  for _ in 1 2 3 4 5 6 7 8 9; do cat long-7min.mp3; done > long-60min.mp3
fi

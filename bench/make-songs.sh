#!/usr/bin/env bash
# Makes WORK_DIR/songs: 200 songs of 3 to 5 minutes (128 kbit/s lame files
# with 2 s of digital silence at both ends), for the batch benchmarks. Files
# already there are kept.
#
#   bench/make-songs.sh WORK_DIR
set -euo pipefail
work="${1:?usage: make-songs.sh WORK_DIR}"
mkdir -p "$work/songs"
cd "$work"
# Five songs of 3, 3.5, 4, 4.5 and 5 minutes, each with 2 s of digital
# silence at both ends (frames of zero bytes after their side information),
# copied 40 times each.
for seconds in 180 210 240 270 300; do
  [ -f "song-$seconds.mp3" ] && continue
  ffmpeg -v error -y -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=$seconds:sample_rate=44100" \
    -f lavfi -i "sine=frequency=330:duration=$seconds:sample_rate=44100" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a pcm_s16le "song-$seconds.wav"
  lame --quiet -t -b 128 "song-$seconds.wav" "music-$seconds.mp3"
  # 77 silent frames (2 s): a header and 413 zero bytes each.
  silent="$(mktemp)"
  for _ in $(seq 77); do printf '\xff\xfb\x90\x64'; head -c 413 /dev/zero; done > "$silent"
  cat "$silent" "music-$seconds.mp3" "$silent" > "song-$seconds.mp3"
  rm -f "$silent" "song-$seconds.wav" "music-$seconds.mp3"
done
if [ "$(find songs -name '*.mp3' | wc -l)" -ne 200 ]; then
  rm -rf songs && mkdir songs
  for i in $(seq -w 1 200); do
    seconds=$((180 + 30 * (10#$i % 5)))
    cp "song-$seconds.mp3" "songs/$i.mp3"
  done
fi

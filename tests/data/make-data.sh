#!/usr/bin/env bash
# Makes the small real encoder files the tests read, and the sample that
# scripts/run opens. Each holds a few seconds of tones between stretches of
# digital silence, so the silence proposal has something to find.
#
#   tests/data/make-data.sh      (needs ffmpeg, lame, twolame)
#
# The files are committed; run this again only to change them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# A stereo source: 0.6 s of silence, tones, 0.6 s of silence.
tone() {  # tone SECONDS RATE OUT
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=$2:duration=$1" \
    -f lavfi -i "sine=frequency=660:sample_rate=$2:duration=$1" \
    -filter_complex "[0][1]amerge=inputs=2,volume=0.5,adelay=600|600,apad=pad_dur=0.6" \
    -ac 2 -ar "$2" -c:a pcm_s16le "$3"
}
tone 2.0 44100 "$tmp/44k.wav"
tone 2.0 48000 "$tmp/48k.wav"
tone 2.0 24000 "$tmp/24k.wav"
tone 2.0 8000 "$tmp/8k.wav"

lame=(lame --quiet --nohist)
"${lame[@]}" -b 128 "$tmp/44k.wav" "$here/lame-cbr128.mp3"
"${lame[@]}" -V 5 "$tmp/44k.wav" "$here/lame-vbr.mp3"
"${lame[@]}" -b 64 -m m -p "$tmp/48k.wav" "$here/lame-crc.mp3"
"${lame[@]}" -b 32 "$tmp/24k.wav" "$here/lame-mpeg2.mp3"
"${lame[@]}" -b 16 "$tmp/8k.wav" "$here/lame-mpeg25.mp3"
# Information frames of every kind, for the rebuilt frame's checks.
tone 2.0 22050 "$tmp/22k.wav"
tone 2.04 44100 "$tmp/44k-long-padding.wav"  # 3.24 s: lame pads 1692 samples
"${lame[@]}" --abr 96 "$tmp/44k.wav" "$here/lame-abr.mp3"
"${lame[@]}" -V 4 -m m "$tmp/44k.wav" "$here/lame-vbr-mono.mp3"
"${lame[@]}" -V 4 -m m "$tmp/22k.wav" "$here/lame-mpeg2-vbr-mono.mp3"
"${lame[@]}" -V 6 "$tmp/8k.wav" "$here/lame-mpeg25-vbr.mp3"
"${lame[@]}" -V 4 -p "$tmp/44k.wav" "$here/lame-vbr-crc.mp3"
"${lame[@]}" -V 5 "$tmp/44k-long-padding.wav" "$here/lame-long-padding.mp3"
"${lame[@]}" -V 5 --add-id3v2 --tt "Two tones" --ta "Vestrak" "$tmp/44k.wav" "$here/lame-tagged.mp3"
# An album track of a gapless pair: no padding, the next track goes on.
cp "$tmp/44k.wav" "$tmp/nogap1.wav"
cp "$tmp/48k.wav" "$tmp/nogap2.wav"
"${lame[@]}" -V 4 --nogap --nogaptags "$tmp/nogap1.wav" "$tmp/nogap2.wav"
cp "$tmp/nogap1.mp3" "$here/lame-nogap.mp3"
ffmpeg -v error -y -i "$tmp/44k.wav" -c:a libmp3lame -q:a 4 "$here/ffmpeg-vbr.mp3"
ffmpeg -v error -y -i "$tmp/44k.wav" -c:a libmp3lame -b:a 128k "$here/ffmpeg-cbr.mp3"
twolame --quiet -b 128 "$tmp/44k.wav" "$here/twolame-l2.mp2"
twolame --quiet -b 96 -p "$tmp/48k.wav" "$here/twolame-l2-crc.mp2"

# The sample for scripts/run: a longer piece with an ID3v1 tag, and a second
# of digitally silent frames at each end (header, zero side information and
# zero payload), as editors insert them, so that "Auto" has work to do.
tone 6.0 44100 "$tmp/sample.wav"
"${lame[@]}" -b 128 -t --id3v1-only --tt "Two tones" --ta "Vestrak" --tl "Samples" --ty 2026 \
  --tc "Made with lame" --tg "Ambient" "$tmp/sample.wav" "$tmp/sample.mp3"
python3 - "$tmp/sample.mp3" "$here/../../samples/sample.mp3" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
audio, tag = data[:-128], data[-128:]
header = bytearray(audio[:4])
header[2] &= ~0x02                               # no padding: 417 bytes at 128 kbit/s
silent = bytes(header) + bytes(417 - 4)
open(sys.argv[2], 'wb').write(silent * 38 + audio + silent * 38 + tag)
PY
ls -l "$here"/*.mp? "$here/../../samples/sample.mp3"

#!/usr/bin/env bash
# Demultiplexing speed of the FLV plug-in, side by side with ffmpeg and a raw
# read of the same file. Generates a large FLV (>= 500 MB) in a temporary
# folder (kept only with KEEP=1), then prints packets per second and ratios.
#   bench/run_flv_bench.sh [BUILD_DIR]        (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
bench="$build/bench/flv_demux_bench"
plugin="$build/platform/player/clipdemux.plg"
for f in "$bench" "$plugin"; do
  [ -e "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/flvbench.XXXXXX")"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
clip="$work/big.flv"

echo "bench: generating $clip ..."
# A noisy picture keeps the frames from shrinking to nothing; copies of one
# piece, joined without re-encoding, make up the size.
ffmpeg -v error -y -f lavfi -i "testsrc=size=320x240:rate=30:duration=30,noise=alls=40:allf=t" \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=30 \
  -c:v flv1 -q:v 4 -g 60 -c:a libmp3lame -ar 44100 -ac 2 "$work/piece.flv"
piece=$(stat -c %s "$work/piece.flv")
copies=$(( (500 * 1024 * 1024 + piece - 1) / piece ))
for _ in $(seq "$copies"); do echo "file '$work/piece.flv'"; done > "$work/pieces.txt"
ffmpeg -v error -y -f concat -safe 0 -i "$work/pieces.txt" -c copy "$clip"
rm -f "$work/piece.flv" "$work/pieces.txt"
size=$(stat -c %s "$clip")
echo "bench: $((size / 1024 / 1024)) MiB"

cat "$clip" > /dev/null  # every contender starts from the page cache

read -r _ packets demux_s demux_pps bytes raw_bytes raw_s < <(
  "$bench" "$clip" "$plugin" | tr '\n' ' ' | awk '{print $1, $2, $3, $4, $5, $7, $8}')
start=$(date +%s%N)
ffmpeg -v error -i "$clip" -c copy -f null -
ffmpeg_s=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { print (b - a) / 1e9 }')

awk -v p="$packets" -v d="$demux_s" -v f="$ffmpeg_s" -v r="$raw_s" -v b="$raw_bytes" 'BEGIN {
  printf "packets            %d\n", p
  printf "plug-in + host     %8.3f s  %12.0f packets/s\n", d, p / d
  printf "ffmpeg -c copy     %8.3f s  %12.0f packets/s\n", f, p / f
  printf "raw read           %8.3f s  %12.0f MB/s\n", r, b / r / 1e6
  printf "ffmpeg / plug-in   %8.2fx  (aim: above 1)\n", f / d
  printf "plug-in / raw      %8.2fx  (aim: at most 1.5)\n", d / r
}'

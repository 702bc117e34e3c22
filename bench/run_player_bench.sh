#!/usr/bin/env bash
# The player against FFmpeg's own programs on the same ffmpeg-made FLV:
#  - playing in real time: player.exe --headless against ffplay -nodisp
#    -autoexit (sound to SDL's dummy device), in CPU seconds per second of
#    video; ours should not use more;
#  - decoding as fast as it can: player.exe --probe --decode against
#    ffmpeg -i FILE -f null -, in seconds; ours should not take longer.
#   bench/run_player_bench.sh [BUILD_DIR]        (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
player="$build/platform/player/player.exe"
[ -x "$player" ] || { echo "missing $player: build first (cmake --build $build)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/playerbench.XXXXXX")"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
export OMBRIX_DEVICE="$work/device"
mkdir -p "$OMBRIX_DEVICE"

seconds=${SECONDS_OF_VIDEO:-20}
clip="$work/clip.flv"
long="$work/long.flv"
echo "bench: generating a ${seconds} s clip and a 120 s one (320x240, 25 frames/s, MP3 stereo) ..."
make_clip() {
  ffmpeg -v error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=$1" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$1" \
    -c:v flv1 -q:v 4 -g 50 -c:a libmp3lame -ar 44100 -ac 2 "$2"
}
make_clip "$seconds" "$clip"
make_clip 120 "$long"

# CPU seconds (user + system) and wall seconds of a command, as "CPU WALL".
cpu_of() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" > /dev/null 2> "$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$work/time"
}

echo "bench: playing in real time, twice each ..."
best_ours="" best_theirs=""
for _ in 1 2; do
  read -r ours_cpu ours_wall < <(cpu_of env -u DISPLAY "$player" --headless --exit-at-end "$clip")
  read -r theirs_cpu theirs_wall < <(cpu_of env SDL_AUDIODRIVER=dummy ffplay -v error -nodisp -autoexit "$clip")
  best_ours=$(awk -v a="$ours_cpu" -v b="${best_ours:-1e9}" 'BEGIN { print (a < b) ? a : b }')
  best_theirs=$(awk -v a="$theirs_cpu" -v b="${best_theirs:-1e9}" 'BEGIN { print (a < b) ? a : b }')
done
echo "bench: decoding as fast as possible, three times each ..."
best_decode="" best_ffmpeg=""
for _ in 1 2 3; do
  read -r _ ours_wall < <(cpu_of "$player" --probe --decode "$long")
  read -r _ theirs_wall < <(cpu_of ffmpeg -v error -nostdin -i "$long" -f null -)
  best_decode=$(awk -v a="$ours_wall" -v b="${best_decode:-1e9}" 'BEGIN { print (a < b) ? a : b }')
  best_ffmpeg=$(awk -v a="$theirs_wall" -v b="${best_ffmpeg:-1e9}" 'BEGIN { print (a < b) ? a : b }')
done

awk -v s="$seconds" -v o="$best_ours" -v t="$best_theirs" -v d="$best_decode" -v f="$best_ffmpeg" 'BEGIN {
  printf "\nplaying %d s in real time (CPU seconds per second of video, lower is better)\n", s
  printf "  player.exe --headless            %.4f\n", o / s
  printf "  ffplay -nodisp -autoexit         %.4f\n", t / s
  printf "  ratio player.exe / ffplay        %.2f  (%s)\n", o / t, (o <= t) ? "ok: not more" : "MORE than ffplay"
  printf "\ndecoding 120 s as fast as possible (wall seconds, lower is better)\n"
  printf "  player.exe --probe --decode      %.3f\n", d
  printf "  ffmpeg -i FILE -f null -         %.3f\n", f
  printf "  ratio player.exe / ffmpeg        %.2f  (%s)\n", d / f, (d <= f) ? "ok: at least as fast" : "SLOWER than ffmpeg"
}'

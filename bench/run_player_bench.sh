#!/usr/bin/env bash
# The player against FFmpeg's own programs on the same ffmpeg-made FLV:
#  - playing in real time: player.exe --headless against ffplay -nodisp
#    -autoexit (sound to SDL's dummy device), in CPU seconds per second of
#    video; ours should not use more;
#  - decoding as fast as it can: player.exe --probe --decode against
#    ffmpeg -i FILE -f null -, in seconds; ours should not take longer.
# Each pair runs in turn, several times, and the medians are compared, so
# that both programs meet the same load; PIN=CPUS runs both on those cores
# (taskset), RUNS=N sets how often (default 3 in real time, 5 flat out).
# Then the player's own rules, each against its target:
#  - stall to quit: a stream that stalls in the middle of a read, closed as
#    the helper closes it; at most 0.5 s;
#  - A/V offset: a clip that flashes and clicks at the same instants, played
#    through SDL's disk audio driver on Xvfb; how far the device had played
#    past each click when its flash showed, within 40 ms (also in make test);
#  - the 400 mutants of a real one-second clip stored with the FLV fuzz
#    corpus, played headless to their end; each within the clip's length + 2 s.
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

pin=()
[ -z "${PIN:-}" ] || pin=(taskset -c "$PIN")

# CPU seconds (user + system) and wall seconds of a command, as "CPU WALL".
cpu_of() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "${pin[@]}" "$@" > /dev/null 2> "$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
plays=${RUNS:-3}
echo "bench: playing in real time, $plays times each ..."
: > "$work/ours_play"; : > "$work/theirs_play"
for _ in $(seq "$plays"); do
  cpu_of env -u DISPLAY "$player" --headless --exit-at-end "$clip" | cut -d' ' -f1 >> "$work/ours_play"
  cpu_of env SDL_AUDIODRIVER=dummy ffplay -v error -nodisp -autoexit "$clip" | cut -d' ' -f1 >> "$work/theirs_play"
done
decodes=${RUNS:-5}
echo "bench: decoding as fast as possible, $decodes times each ..."
: > "$work/ours_decode"; : > "$work/theirs_decode"
for _ in $(seq "$decodes"); do
  cpu_of "$player" --probe --decode "$long" | cut -d' ' -f2 >> "$work/ours_decode"
  cpu_of ffmpeg -v error -nostdin -i "$long" -f null - | cut -d' ' -f2 >> "$work/theirs_decode"
done
play_ours=$(median < "$work/ours_play")
play_theirs=$(median < "$work/theirs_play")
decode_ours=$(median < "$work/ours_decode")
decode_theirs=$(median < "$work/theirs_decode")
echo "bench: load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores${PIN:+, pinned to $PIN}"

awk -v s="$seconds" -v o="$play_ours" -v t="$play_theirs" -v d="$decode_ours" -v f="$decode_theirs" 'BEGIN {
  printf "\nplaying %d s in real time (median CPU seconds per second of video, lower is better)\n", s
  printf "  player.exe --headless            %.4f\n", o / s
  printf "  ffplay -nodisp -autoexit         %.4f\n", t / s
  printf "  ratio player.exe / ffplay        %.2f  (%s)\n", o / t, (o <= t) ? "ok: not more" : "MORE than ffplay"
  printf "\ndecoding 120 s as fast as possible (median wall seconds, lower is better)\n"
  printf "  player.exe --probe --decode      %.3f\n", d
  printf "  ffmpeg -i FILE -f null -         %.3f\n", f
  printf "  ratio player.exe / ffmpeg        %.2f  (%s)\n", d / f, (d <= f) ? "ok: at least as fast" : "SLOWER than ffmpeg"
}'

echo
echo "the player's rules (targets: stall to quit <= 500 ms, A/V offset <= 40 ms, mutants <= 3 s)"
tests="$build/tests/platform/player"
stall=$("$tests/player_exe_test" --gtest_filter=PlayerStream.StalledReadAnswersTheStop 2>&1 | grep 'stall to quit' || echo "player stall to quit: FAILED")
echo "  $stall"
offset=$("$here/../tests/support/xvfb_run.sh" 800x600x24 "$tests/player_window_test" \
  --gtest_filter=PlayerWindow.FlashesShowWithTheirClicks 2>&1 | grep 'A/V offset' || echo "player A/V offset: FAILED")
echo "  $offset"
corpus="$here/../tests/fuzz/corpus/flv"
player_dir="$work/mutants"
mkdir -p "$player_dir"
cp "$player" "$build/platform/player/clipdemux.plg" "$player_dir/"
worst=0
worst_name=
for mutant in "$corpus"/mutant_*.flv; do
  start=$(date +%s.%N)
  timeout 60 "$player_dir/player.exe" --headless --exit-at-end "$mutant" > /dev/null 2>&1 || true
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
  if awk -v t="$took" -v w="$worst" 'BEGIN { exit !(t > w) }'; then worst=$took; worst_name=$(basename "$mutant"); fi
done
awk -v n="$(ls "$corpus"/mutant_*.flv | wc -l)" -v w="$worst" -v m="$worst_name" 'BEGIN {
  printf "  player mutants of a 1 s clip: %d played, slowest %.2f s (%s) (%s)\n", n, w, m, (w <= 3) ? "ok" : "OVER 3 s"
}'

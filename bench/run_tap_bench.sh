#!/usr/bin/env bash
# A tap on the demo's YouTube link, answered "Play video", from starting the
# browser to the player's "open" line, against curl making the same
# requests: a fresh device with Ombrix installed, the demo site server on
# loopback, one tap to learn which requests a tap makes (the server's -v
# lines), then tap_bench.
#   bench/run_tap_bench.sh [BUILD_DIR] [RUNS]     (default: build, 40)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs=${2:-40}
server="$build/demo/ombrix-demo-server"
iexplore="$build/platform/browser/iexplore"
install="$build/platform/tools/ombrix-install"
bench="$build/bench/tap_bench"
link="http://www.youtube.com/watch?v=dQw4w9WgXcQ"
for program in "$server" "$iexplore" "$install" "$bench"; do
  [ -x "$program" ] || { echo "missing $program: build first (cmake --build $build)" >&2; exit 1; }
done
command -v curl > /dev/null || { echo "curl is missing (run: make setup)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tapbench.XXXXXX")"
device="$work/device"
server_pid=""
player_pid=""
finish() {
  [ -z "$player_pid" ] || kill "$player_pid" 2> /dev/null || true
  [ -z "$server_pid" ] || { kill "$server_pid" 2> /dev/null; wait "$server_pid" 2> /dev/null; } || true
  [ "${KEEP:-0}" = 1 ] || rm -rf "$work"
}
trap finish EXIT

mkdir -p "$device"
"$install" --device "$device" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
mkdir -p "$device/Windows"
"$server" -v --hosts-file "$device/Windows/hosts" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do
  grep -q '^listening on ' "$work/server.log" && break
  kill -0 "$server_pid" 2> /dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.log")
[ -n "$port" ] || { echo "run_tap_bench.sh: the demo site server did not start" >&2; exit 1; }

# The learning tap: every request it makes, the player's own included, is in
# the server's log once the player has read the stream's first packets.
said=$(env -u DISPLAY OMBRIX_DEVICE="$device" OMBRIX_MENU_ANSWERS=9001 "$iexplore" --terminal "$link" < /dev/null 2>&1)
player_pid=$(sed -n 's/.*in player\.exe (pid \([0-9]*\))$/\1/p' <<< "$said")
[ -n "$player_pid" ] || { echo "run_tap_bench.sh: the tap started no player:" >&2; echo "$said" >&2; exit 1; }
player_log="$device/Program Files/TCPMP/player.log"
for _ in $(seq 200); do
  grep -q '^play: stream ' "$player_log" 2> /dev/null && break
  sleep 0.05
done
kill "$player_pid" 2> /dev/null || true
player_pid=""
mapfile -t urls < <(awk 'NR > 1 && NF == 3 { print "http://" $1 $2 }' "$work/server.log")
[ ${#urls[@]} -gt 0 ] || { echo "run_tap_bench.sh: the tap made no request" >&2; exit 1; }

"$bench" "$runs" "$device" "$iexplore" "$link" "$port" "${urls[@]}"

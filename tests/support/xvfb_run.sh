#!/usr/bin/env bash
# Runs a command on an X server of its own:
#   tests/support/xvfb_run.sh WIDTHxHEIGHTxDEPTH COMMAND [ARG...]
# Xvfb picks a free display itself and tells us its number (-displayfd), so
# test cases started at the same moment never race for one display, as they
# can when each looks for a free number first. The server ends with the command.
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-xvfb.XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The read ends when the server has written its number, or with nothing when
# it died first (its end of the pipe closes).
if ! read -r number <"$dir/display" || [ -z "$number" ]; then
  echo "xvfb_run: the X server did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"

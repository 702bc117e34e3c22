#!/usr/bin/env bash
# The offline demo behind `make demo`: a fresh device with Ombrix installed,
# the demo site server on loopback, and one link of every kind of site
# opened in the browser, each with its menu answered; then a summary.
#
# usage: demo/run_demo.sh [BUILD_DIR]     (default: build)
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
DEVICE="$BUILD/demo-device"
LOGS="$DEVICE/demo-logs"
SERVER="$BUILD/demo/ombrix-demo-server"
IEXPLORE="$BUILD/platform/browser/iexplore"
INSTALL="$BUILD/platform/tools/ombrix-install"
PLAYER_DIR="$DEVICE/Program Files/TCPMP"
PLAYER_LOG="$PLAYER_DIR/player.log"
DIAG="$PLAYER_DIR/diag.txt"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

for program in "$SERVER" "$IEXPLORE" "$INSTALL"; do
    if [[ ! -x "$program" ]]; then
        echo "run_demo.sh: $program has not been built (run: make build)" >&2
        exit 1
    fi
done

if ! command -v montage > /dev/null; then
    echo "run_demo.sh: montage (ImageMagick) is missing (run: make setup)" >&2
    exit 1
fi

SERVER_PID=""

# The players this demo's device started: found by their program file,
# which lies inside the demo device, so no other player is touched.
device_players() {
    local proc exe
    for proc in /proc/[0-9]*; do
        exe=$(readlink "$proc/exe" 2>/dev/null) || continue
        if [[ "$exe" == "$PLAYER_DIR/player.exe" ]]; then
            echo "${proc#/proc/}"
        fi
    done
}

stop_everything() {
    local pid
    for pid in $(device_players); do
        kill "$pid" 2>/dev/null || true
    done
    if [[ -n "$SERVER_PID" ]]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
        SERVER_PID=""
    fi
}
trap stop_everything EXIT

echo "== Setting up a fresh demo device in $DEVICE"
# A player left running from an earlier demo holds files of the old device.
stop_everything
rm -rf "$DEVICE"
mkdir -p "$DEVICE"
"$INSTALL" --device "$DEVICE" --offline > "$DEVICE/install.log" 2>&1 || {
    cat "$DEVICE/install.log" >&2
    exit 1
}
export OMBRIX_DEVICE="$DEVICE"
mkdir -p "$LOGS" "$DEVICE/Windows"

echo "== Starting the demo site server"
"$SERVER" --hosts-file "$DEVICE/Windows/hosts" > "$LOGS/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$LOGS/server.log" 2>/dev/null && break
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
        cat "$LOGS/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^listening on ' "$LOGS/server.log"; then
    echo "run_demo.sh: the demo site server did not start" >&2
    exit 1
fi
sed 's/^/   /' "$LOGS/server.log"
echo "   $(wc -l < "$DEVICE/Windows/hosts") host names sent there through \\Windows\\hosts"

# The text of every message box in a UI log, one line each.
box_texts() {
    grep '"kind":"box"' "$1" 2>/dev/null |
        sed -e 's/.*"text":"\(\([^"\\]\|\\.\)*\)".*/\1/' -e 's/\\n/ /g' -e 's/\\"/"/g' || true
}

# Waits a bounded while for the player's verdict after byte `offset` of its
# log: it comes once the clip has played in real time.
player_outcome() {
    local offset=$1 new=""
    for _ in $(seq 300); do
        new=$(tail -c +"$((offset + 1))" "$PLAYER_LOG" 2>/dev/null || true)
        if grep -qE '^(play: [^s]|error:)' <<< "$new"; then
            break
        fi
        # Every request stops the player first, so none running means none was started.
        if [[ -z "$new" && -z "$(device_players)" ]]; then
            break
        fi
        sleep 0.1
    done
    local opened codecs shown verdict
    opened=$(sed -n 's/^open //p' <<< "$new" | tail -1)
    # The codecs as the player names them once it has played ("flv 320x240, 15.0 frames/s").
    codecs=$(sed -n 's/^play: stream [a-z]* \([^=]*\)$/\1/p' <<< "$new" | paste -sd';' - | sed 's/;/; /g')
    shown=$(sed -n 's/^play: shown \([0-9]*\) frames, dropped \([0-9]*\), sound \([0-9.]*\) s$/\1 pictures (\2 dropped) and \3 s of sound/p' <<< "$new" | tail -1)
    verdict=$(grep -E '^(play: [^s]|error:)' <<< "$new" | tail -1 | sed 's/^play: //')
    if [[ -z "$verdict" ]]; then
        echo "FAIL|the player did not play|"
    elif [[ "$verdict" == read* && "$shown" != 0\ * && -n "$shown" ]]; then
        echo "ok|played $shown ($codecs) from $opened|$opened"
    elif [[ "$verdict" == read* ]]; then
        echo "FAIL|no picture decoded ($opened)|"
    else
        echo "FAIL|player: $verdict ($opened)|"
    fi
}

echo "== Opening one link of every kind of site in iexplore"
declare -a ROWS=()
declare -a SHEET_ARGS=()
failures=0
index=0
while IFS=$'\t' read -r site action link; do
    index=$((index + 1))
    case "$action" in
        play) answer=9001; choice="Play video" ;;
        save) answer=9002; choice="Save video" ;;
        "linked page") answer=9003; choice="Linked page" ;;
        *) answer=""; choice="(no menu)" ;;
    esac
    ui_log="$LOGS/ui-$index.log"
    offset=$(stat -c %s "$PLAYER_LOG" 2>/dev/null || echo 0)
    diag_offset=$(stat -c %s "$DIAG" 2>/dev/null || echo 0)
    out=$(OMBRIX_UI_LOG="$ui_log" OMBRIX_MENU_ANSWERS="$answer" \
          timeout 60 "$IEXPLORE" --terminal "$link" < /dev/null 2> "$LOGS/iexplore-$index.err" || true)
    printf '%s\n' "$out" > "$LOGS/iexplore-$index.out"
    boxes=$(box_texts "$ui_log" | paste -sd'|' - | sed 's/|/ | /g')
    case "$action" in
        play)
            result=$(player_outcome "$offset")
            # One decoded picture of what was played, for the contact sheet.
            played=${result##*|}
            result=${result%|*}
            frame="$LOGS/frame-$index.png"
            if [[ "$result" == ok* ]] && "$PLAYER_DIR/player.exe" --snapshot 1 "$frame" "$played" 2>> "$LOGS/snapshots.err"; then
                SHEET_ARGS+=(-label "$site" "$frame")
            fi
            ;;
        save)
            saved=$(sed -n 's/^saved \(.*\)$/\1/p' <<< "$out" | tail -1)
            if [[ -n "$saved" ]]; then result="ok|saved $saved"; else result="FAIL|nothing saved"; fi
            ;;
        *)
            loaded=$(sed -n 's/^loaded [^ ]* (\(.*\))$/\1/p' <<< "$out" | tail -1)
            if [[ -n "$loaded" ]]; then result="ok|page shown ($loaded)"; else result="FAIL|no page shown"; fi
            ;;
    esac
    status=${result%%|*}
    outcome=${result#*|}
    if [[ -n "$boxes" ]]; then
        outcome="$outcome; the user saw: $boxes"
        [[ "$action" == play || "$action" == save ]] && status=FAIL
    fi
    if [[ "$status" != ok ]]; then
        logged=$(tail -c +"$((diag_offset + 1))" "$DIAG" 2>/dev/null | tr -d '\r' |
                 sed -n 's/^.* - ERROR - //p' | paste -sd'|' - | sed 's/|/ | /g')
        [[ -z "$logged" ]] || outcome="$outcome; diag.txt: $logged"
    fi
    [[ "$status" == ok ]] || failures=$((failures + 1))
    ROWS+=("$status"$'\t'"$site"$'\t'"$choice"$'\t'"$outcome")
    printf '   %-26s %s\n' "$site" "$status"
done < <("$SERVER" --list)

for pid in $(device_players); do
    kill "$pid" 2>/dev/null || true
done
kill "$SERVER_PID" 2>/dev/null || true
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""

SHEET="$BUILD/demo-contact-sheet.png"
rm -f "$SHEET"
if (( ${#SHEET_ARGS[@]} > 0 )); then
    montage -font "$FONT" -pointsize 13 -background '#202020' -fill white -tile 6x -geometry 240x180+6+6 \
        "${SHEET_ARGS[@]}" "$SHEET" 2> "$LOGS/montage.err" || rm -f "$SHEET"
fi

echo
echo "== Summary"
printf '%-4s %-26s %-12s %s\n' "" "SITE" "CHOICE" "OUTCOME"
for row in "${ROWS[@]}"; do
    IFS=$'\t' read -r status site choice outcome <<< "$row"
    mark="ok"
    [[ "$status" == ok ]] || mark="FAIL"
    printf '%-4s %-26s %-12s %s\n' "$mark" "$site" "$choice" "$outcome"
done
echo
if (( failures == 0 )); then
    echo "All ${#ROWS[@]} links did what was asked. The server and the players are stopped."
else
    echo "$failures of ${#ROWS[@]} links failed; their logs are in $LOGS. The server and the players are stopped."
fi

cat <<EOF

The demo device stays in $DEVICE: Ombrix installed, its host table
pointing at the demo sites, the playlist, player.log and diag.txt in
\\Program Files\\TCPMP, saved videos in \\My Documents, logs of this run in demo-logs.
To go on by hand:
  export OMBRIX_DEVICE=$DEVICE
  $SERVER --hosts-file \$OMBRIX_DEVICE/Windows/hosts &
  $IEXPLORE http://www.ombrix-demo.test/
      (type a link's number or an address at the prompt, answer the menu
       by number; Ctrl-D ends)
  \$OMBRIX_DEVICE/Windows/helperoff.exe    (and helperon.exe, popuptoggle.exe, diagtoggle.exe)
  $BUILD/platform/tools/reg query 'HKLM\\Software\\TCPMP'
See README.md, "Using the programs by hand".
EOF
if [[ -f "$SHEET" ]]; then
    echo
    echo "Contact sheet, one decoded picture of every played link labelled with its site:"
    echo "  $SHEET"
else
    echo
    echo "No contact sheet was written (see $LOGS/montage.err)."
    failures=$((failures + 1))
fi
(( failures == 0 ))
